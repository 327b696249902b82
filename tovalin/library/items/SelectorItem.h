#pragma once

#include "tovalin/controls/ContentControl.h"
#include "tovalin/library/items/ISelectable.h"

#include <memory>

namespace Tovalin {

class KeyboardEventArgs;
class PointerEventArgs;
class RoutedEventArgs;

// The container of one item of a selecting items control. It turns Enter,
// Space and pointer presses into selection requests addressed to the nearest
// selecting ancestor, keeps a pressed state of its own while the left button
// is held on it, and mirrors its states onto an optional "PART_Root" so a
// template can style one inner element instead of the whole container.
class SelectorItem : public ContentControl, public ISelectable {
public:
    SelectorItem();
    ~SelectorItem() override;

    static const StyledProperty<bool>& IsSelectedProperty();
    static const TemplatePartKey& RootPartKey();

    // ISelectable
    void SetIsSelected(bool value) override;
    bool GetIsSelected() const override;

    bool GetIsPressed() const noexcept { return m_isPressed; }
    std::shared_ptr<Control> GetRootPart() const { return m_rootPart.lock(); }

    void OnPropertyChanged(const PropertyChangedEventArgs& args) override;
    void VisitTemplatePartNames(const TemplatePartVisitor& visitor) const override;

protected:
    std::shared_ptr<AutomationPeer> OnCreateAutomationPeer() override;
    void OnPseudoClassChanged(std::string_view name, bool isSet) override;
    void OnApplyTemplate(TemplateAppliedEventArgs& args) override;

    // Virtual operation SelectorItem adds: hands the input event to the
    // nearest logical ancestor that is a SelectingItemsControl; false when
    // there is none or it did not select.
    virtual bool RequestSelection(RoutedEventArgs& args);

private:
    static void RegisterClassHandlers();
    void OnKeyDown(KeyboardEventArgs& args);
    void OnPointerPressed(PointerEventArgs& args);
    void OnPointerReleased(PointerEventArgs& args);
    void OnPointerCaptureLost();
    void FocusFromPointer(const PointerEventArgs& args);
    void SetPressed(bool value);
    void MirrorToRootPart();

    bool m_isPressed = false;
    std::weak_ptr<Control> m_rootPart;
};

} // namespace Tovalin
