#pragma once

#include "tovalin/controls/Control.h"
#include "tovalin/controls/IContentControl.h"
#include "tovalin/properties/DataContextValue.h"
#include "tovalin/properties/DataTemplateRef.h"
#include "tovalin/runtime/Subscription.h"
#include "tovalin/runtime/TemplateTeardownStack.h"
#include "tovalin/text/TextFormattingTypes.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace Tovalin {

class IContentPresenterHost;
class TemplatedControl;

// Turns one content value into one visual child: an element itself, text as
// a text block (an access text when access keys are recognised), other data
// through a data template, nothing otherwise. The child is built lazily at
// the next measure, arrange or render. What it presents counts logically as
// a child of its host (the templated parent, or an owner given as override)
// but always inherits from the presenter. Owner thread only.
class ContentPresenter : public Control, public IContentControl {
public:
    ContentPresenter();
    ~ContentPresenter() override;

    static const StyledProperty<ContentValue>& ContentProperty();
    // The same descriptor as ContentControl's.
    static const StyledProperty<DataTemplateRef>& ContentTemplateProperty();
    static const StyledProperty<Thickness>& PaddingProperty();
    static const StyledProperty<TextWrapping>& TextWrappingProperty();
    static const StyledProperty<bool>& RecognizesAccessKeyProperty();
    // Control's descriptors.
    static const StyledProperty<HorizontalContentAlignment>& HorizontalContentAlignmentProperty();
    static const StyledProperty<VerticalContentAlignment>& VerticalContentAlignmentProperty();

    // IContentControl
    void SetContent(ContentValue&& value) override;
    ContentValue GetContent() const override;
    void ClearContent() override;
    void SetContentTemplate(DataTemplateRef&& value) override;
    DataTemplateRef GetContentTemplate() const override;
    void ClearContentTemplate() override;
    void RefreshPresenter() override;

    Thickness GetPadding() const;
    void SetPadding(const Thickness& value);
    TextWrapping GetTextWrapping() const;
    void SetTextWrapping(TextWrapping value);
    bool GetRecognizesAccessKey() const;
    void SetRecognizesAccessKey(bool value);

    // The owner whose logical child the presented content becomes instead of
    // the templated parent; null returns to the default.
    void SetLogicalParentOverride(LogicalObject* parent);
    LogicalObject* GetLogicalParentOverride() const noexcept { return m_logicalParentOverride; }
    // The one visual child, or empty.
    std::shared_ptr<Visual> GetPresentedChild() const;
    // Marks the content for rebuild and builds it now.
    void RebuildContentNow();

    void OnPropertyChanged(const PropertyChangedEventArgs& args) override;
    void OnDataTemplatesChanged() override;
    void Render(DrawingContext& context) override;

protected:
    void OnTemplatedParentChanged(LogicalObject* oldParent, LogicalObject* newParent) override;
    void OnAttachedToVisualTree(const VisualTreeAttachmentArgs& args) override;
    void OnDetachedFromVisualTree(const VisualTreeAttachmentArgs& args) override;
    Size MeasureOverride(Size constraint) override;
    void ArrangeOverride(const Rect& finalRect) override;
    std::shared_ptr<AutomationPeer> OnCreateAutomationPeer() override;

    // Builds the child when the content is marked for rebuild; for derived
    // presenters that replace measure, arrange or render.
    void BuildPendingContent();

private:
    struct PresentedContent {
        std::shared_ptr<Visual> child;
        LogicalObject* logicalParent = nullptr;
        bool adopted = false;
        bool generated = false;
        DataContextValue dataContext;
        DataTemplateRef dataTemplate;
        std::shared_ptr<void> instanceState;
        std::vector<Subscription> instanceSubscriptions;
        std::unique_ptr<TemplateTeardownStack> teardown;
    };

    LogicalObject* GetLogicalParentTarget();
    void BuildContent();
    bool TryUpdateTextInPlace(const ContentValue& content);
    bool TryRecycleTemplateInstance(const ContentValue& content, const DataTemplateRef& chosen);
    DataTemplateRef ChooseTemplate(const ContentValue& content);
    PresentedContent CreatePresentedContent(const ContentValue& content, const DataTemplateRef& chosen);
    PresentedContent CreateElementContent(const std::shared_ptr<Visual>& element);
    PresentedContent CreateTextContent(const std::string& text, const ContentValue& content);
    void ApplyPresentedContent(PresentedContent&& record);
    void DetachOldContent(PresentedContent& old);
    void InstallContent(PresentedContent&& record);
    void ClearPresentedContent();
    void ResetContent() noexcept;
    void ReleaseContent() noexcept;
    void MoveContentLogicalParent(LogicalObject* oldParent, LogicalObject* newParent);
    void RefreshTemplateSubscriptions();
    void SubscribeScopePublication();
    void OnScopePublished(std::uint64_t generation);
    void MarkContentDirty();
    void ForgetHost() noexcept;
    void OnTemplatedParentReleased() noexcept;
    static void RunTemplatedParentReleasedHook(LogicalObject& element, LogicalObject& templatedParent,
        TemplatedParentBinding& binding);
    [[noreturn]] void ThrowLogicalParentConflict(const Visual& element);

    IContentPresenterHost* m_host = nullptr;
    TemplatedControl* m_hostControl = nullptr;
    LogicalObject* m_logicalParentOverride = nullptr;
    PresentedContent m_content;
    Subscription m_hostSubscription;
    Subscription m_themeSubscription;
    Subscription m_scopeSubscription;
    std::uint64_t m_scopeGeneration = 0;
    bool m_contentDirty = true;
    bool m_building = false;
};

} // namespace Tovalin
