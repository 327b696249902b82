#pragma once

#include "tovalin/controls/Control.h"
#include "tovalin/controls/TemplatePartKey.h"
#include "tovalin/controls/TextElement.h"
#include "tovalin/runtime/Subscription.h"
#include "tovalin/runtime/Color.h"
#include "tovalin/tree/TemplateAppliedEventArgs.h"

#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

namespace Tovalin {

class IControlTemplate;
class NameScope;
class TemplateInstance;

// A control whose visual subtree is built by the control template in its
// "Template" property. The template is applied lazily, by the next measure or
// the style pass; an application ends with the new template fully applied,
// the old one reinstated, or none. Lays out and renders through the template
// root. Owner thread only.
class TemplatedControl : public Control {
public:
    TemplatedControl();
    ~TemplatedControl() override;

    // Properties
    static const StyledProperty<std::shared_ptr<Brush>>& BackgroundProperty();
    static const StyledProperty<std::shared_ptr<Brush>>& BorderBrushProperty();
    static const StyledProperty<Thickness>& BorderThicknessProperty();
    static const StyledProperty<CornerRadius>& CornerRadiusProperty();
    static const StyledProperty<Thickness>& PaddingProperty();
    static const StyledProperty<std::shared_ptr<IControlTemplate>>& TemplateProperty();
    static const AttachedProperty<TemplatedControl, Control, bool>& IsTemplateFocusTargetProperty();
    static const TextElement::Property<FontFamily>& FontFamilyProperty();
    static const TextElement::Property<std::vector<FontFeature>>& FontFeaturesProperty();
    static const TextElement::Property<double>& FontSizeProperty();
    static const TextElement::Property<FontStretch>& FontStretchProperty();
    static const TextElement::Property<FontStyle>& FontStyleProperty();
    static const TextElement::Property<FontWeight>& FontWeightProperty();
    static const TextElement::Property<std::shared_ptr<Brush>>& ForegroundProperty();
    static const TextElement::Property<double>& LetterSpacingProperty();
    static RoutedEvent<TemplatedControl, TemplateAppliedEventArgs>* TemplateAppliedEvent();

    std::shared_ptr<Brush> GetBackground() const;
    void SetBackground(std::shared_ptr<Brush> value);
    // A fully transparent colour clears the background.
    void SetBackground(Color color);
    std::shared_ptr<Brush> GetBorderBrush() const;
    void SetBorderBrush(std::shared_ptr<Brush> value);
    Thickness GetBorderThickness() const;
    void SetBorderThickness(const Thickness& value);
    CornerRadius GetCornerRadius() const;
    void SetCornerRadius(const CornerRadius& value);
    Thickness GetPadding() const;
    void SetPadding(const Thickness& value);
    std::shared_ptr<IControlTemplate> GetTemplate() const;
    void SetTemplate(std::shared_ptr<IControlTemplate> value);
    static bool GetIsTemplateFocusTarget(const Control& control);
    static void SetIsTemplateFocusTarget(Control& control, bool value);
    FontFamily GetFontFamily() const;
    std::vector<FontFeature> GetFontFeatures() const;
    double GetFontSize() const;
    FontStretch GetFontStretch() const;
    FontStyle GetFontStyle() const;
    FontWeight GetFontWeight() const;
    std::shared_ptr<Brush> GetForeground() const;
    double GetLetterSpacing() const;
    void SetFontFamily(FontFamily value);
    void SetFontSize(double value);
    void SetFontStyle(FontStyle value);
    void SetFontWeight(FontWeight value);

    // Template queries
    std::shared_ptr<NameScope> GetTemplateNameScope() const;
    std::shared_ptr<Visual> GetTemplateRoot() const;
    // Whether the current "Template" is the applied one.
    bool IsTemplateCurrent() const;
    // The element the applied template registered under the name, or empty.
    std::shared_ptr<LogicalObject> FindTemplateElement(std::string_view name) const;
    // The name lookup of expressions; answers FindTemplateElement unless a
    // subclass resolves names elsewhere.
    virtual std::shared_ptr<LogicalObject> FindTemplatePart(std::string_view name) const;
    // Set only while this control's template builder runs.
    TemplateInstance* GetInstanceUnderConstruction() const noexcept { return m_instanceUnderConstruction; }
    // The applied instance (set from OnApplyTemplate on), or null.
    TemplateInstance* GetActiveTemplateInstance() const noexcept { return m_activeInstance.get(); }
    bool HasRetiredTemplateInstances() const noexcept { return m_retiredInstances != nullptr; }

    // The part of the applied template as a T, empty when it is missing or of
    // another type; a required key throws std::logic_error instead.
    template <class T>
    static std::shared_ptr<T> GetTemplatePart(const TemplateAppliedEventArgs& args, const TemplatePartKey& key)
    {
        const std::shared_ptr<NameScope> scope = args.GetNameScope();
        std::shared_ptr<T> part = scope != nullptr ? TemplatePartKey::Find<T>(key, *scope) : nullptr;
        if (part == nullptr && key.required)
            ThrowMissingTemplatePart(key);
        return part;
    }
    [[noreturn]] static void ThrowMissingTemplatePart(const TemplatePartKey& key);

    // Template application
    void ApplyTemplate();
    // For the style pass: applies unless the control or a visual ancestor is hidden.
    void ApplyTemplateIfNeeded();
    // Sets (or, with null, clears) the templated parent of the logical subtree.
    static void PropagateTemplatedParent(LogicalObject& root, TemplatedControl* templatedParent);
    // The subscription ends when the applied instance's additions are rolled back.
    void OwnTemplateSubscription(Subscription&& subscription);
    // Quiet teardown, once; for subclasses whose hooks need them alive.
    void DetachTemplate();

    // Template-update scope of the style pass.
    void BeginTemplateUpdate();
    void EndTemplateUpdate();

    // Overrides
    bool RequiresPreparedChange(const PropertyBase& property) const override;
    void ValidatePropertyChange(const PropertyChangedEventArgs& args) override;
    void OnPropertyChanged(const PropertyChangedEventArgs& args) override;
    void Render(DrawingContext& context) override;

    // Virtual operations TemplatedControl adds, in slot order.
    // The template part keys the class declares, in order.
    virtual void VisitTemplatePartNames(const TemplatePartVisitor& visitor) const;
    // Whether a local value may set "Template".
    virtual bool AcceptsCustomTemplate() const;

protected:
    Size MeasureOverride(Size constraint) override;
    void ArrangeOverride(const Rect& finalRect) override;

    // Runs at the start of every application request.
    virtual void OnTemplateApplying();
    // Drop every reference to parts of the current template here.
    virtual void OnTemplateChanging();
    // Find the parts of a newly attached (or reinstated) template here.
    virtual void OnApplyTemplate(TemplateAppliedEventArgs& args);

private:
    friend class IControlTemplate;
    friend class TemplateApplication;
    using InstanceSlot = std::unique_ptr<TemplateInstance>;

    void ReleaseTemplateOnDestruction() noexcept;

    std::shared_ptr<IControlTemplate> m_appliedTemplate;
    InstanceSlot m_activeInstance;
    InstanceSlot m_retiredInstances;
    TemplateInstance* m_instanceUnderConstruction = nullptr;
    std::int32_t m_templateUpdateDepth = 0;
    bool m_templateChangePending = false;
    bool m_applying = false;
    bool m_instanceTransition = false;
    bool m_tornDown = false;
};

} // namespace Tovalin
