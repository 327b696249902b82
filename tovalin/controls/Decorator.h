#pragma once

#include "tovalin/controls/Control.h"

#include <memory>

namespace Tovalin {

// A control with one optional child, kept only as the value of "Child": it
// lays the child out over its whole area and draws it, and nothing of its
// own. A new child is checked before the change is committed and swapped in
// with the old one's removal as one step of that commit.
class Decorator : public Control {
public:
    Decorator();
    ~Decorator() override;

    static const StyledProperty<std::shared_ptr<Visual>>& ChildProperty();

    std::shared_ptr<Visual> GetChild() const;
    // Null removes the child.
    void SetChild(std::shared_ptr<Visual> child);

    bool RequiresPreparedChange(const PropertyBase& property) const override;
    void ValidatePropertyChange(const PropertyChangedEventArgs& args) override;
    std::unique_ptr<PreparedEffectiveValueChange> PrepareEffectiveValueChange(const PropertyChangedEventArgs& args) override;
    void Render(DrawingContext& context) override;

protected:
    Size MeasureOverride(Size constraint) override;
    void ArrangeOverride(const Rect& finalRect) override;

private:
    void VerifyChildCanBeAdopted(Visual& child) const;
};

} // namespace Tovalin
