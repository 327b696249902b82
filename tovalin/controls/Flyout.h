#pragma once

#include "tovalin/controls/PopupFlyoutBase.h"
#include "tovalin/properties/StyledProperty.h"

#include <memory>

namespace Tovalin {

class Visual;

// A flyout that shows one visual, its Content. A new Content reaches the
// popup at once, open or closed.
class Flyout : public PopupFlyoutBase {
public:
    Flyout();
    ~Flyout() override;

    static const StyledProperty<std::shared_ptr<Visual>>& ContentProperty();

    std::shared_ptr<Visual> GetContent() const;
    void SetContent(std::shared_ptr<Visual> content);

protected:
    void OnPropertyChanged(const PropertyChangedEventArgs& args) override;
    std::shared_ptr<Visual> CreatePresenter() override;
};

} // namespace Tovalin
