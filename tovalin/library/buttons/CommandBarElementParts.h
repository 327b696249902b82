#pragma once

#include "tovalin/properties/ContentValue.h"
#include "tovalin/controls/TemplatePartKey.h"
#include "tovalin/properties/StyledProperty.h"
#include "tovalin/tree/TemplateAppliedEventArgs.h"

#include <memory>
#include <string>

namespace Tovalin {

class ContentPresenter;
class TextBlock;

// The icon and label parts of the command-bar buttons, held weakly: the
// template instance owns them, and a part destroyed with an old template
// counts as absent. Both parts are optional.
class CommandBarElementParts {
public:
    static const TemplatePartKey& IconPresenterPartName();
    static const TemplatePartKey& LabelTextBlockPartName();

    void Take(const TemplateAppliedEventArgs& args);
    void Clear() noexcept;
    // Shows the icon part while the owner's icon holds a value, and the
    // label part while the owner is not compact and its label is not empty.
    // An absent part is skipped.
    void UpdateVisibility(const PropertyObject& owner, const StyledProperty<ContentValue>& icon,
        const StyledProperty<std::string>& label, const StyledProperty<bool>& isCompact) const;

private:
    std::weak_ptr<ContentPresenter> m_icon;
    std::weak_ptr<TextBlock> m_label;
};

} // namespace Tovalin
