#pragma once

#include "tovalin/properties/ContentValue.h"
#include "tovalin/controls/IContentControl.h"
#include "tovalin/controls/IContentPresenterHost.h"
#include "tovalin/controls/TemplatedControl.h"
#include "tovalin/properties/FrameHandle.h"

#include <memory>

namespace Tovalin {

class ContentPresenter;

// A templated control that shows one content through a content presenter:
// the template's "PART_ContentPresenter", or one a host gives it and whose
// properties it then binds itself. Element content is adopted as a logical
// child of the control, wherever it is shown.
class ContentControl : public TemplatedControl, public IContentControl, public IContentPresenterHost {
public:
    ContentControl();
    ~ContentControl() override;

    static const StyledProperty<ContentValue>& ContentProperty();
    static const StyledProperty<DataTemplateRef>& ContentTemplateProperty();
    static const StyledProperty<HorizontalContentAlignment>& HorizontalContentAlignmentProperty();
    static const StyledProperty<VerticalContentAlignment>& VerticalContentAlignmentProperty();
    static const TemplatePartKey& ContentPresenterPartKey();

    // IContentControl
    void SetContent(ContentValue&& value) override;
    ContentValue GetContent() const override;
    void ClearContent() override;
    void SetContentTemplate(DataTemplateRef&& value) override;
    DataTemplateRef GetContentTemplate() const override;
    void ClearContentTemplate() override;
    void RefreshPresenter() override;

    // IContentPresenterHost
    bool RegisterContentPresenter(const std::shared_ptr<ContentPresenter>& presenter) override;

    std::shared_ptr<Visual> GetContentElement() const;
    // Boxes the element as the content and sets it through IContentControl.
    void SetContentElement(std::shared_ptr<Visual> element);
    std::shared_ptr<ContentPresenter> GetPresenter() const;
    // For hosts that make their own presenter (top levels, popups, overlays).
    void SetPresenter(std::shared_ptr<ContentPresenter>&& presenter);
    void ResetPresenter();

    bool RequiresPreparedChange(const PropertyBase& property) const override;
    void ValidatePropertyChange(const PropertyChangedEventArgs& args) override;
    void OnPropertyChanged(const PropertyChangedEventArgs& args) override;

protected:
    // For a control that presents its content through a presenter of its own
    // (overlays, popups, top levels): made, bound, adopted as a logical child
    // and, when asked, as the visual child.
    std::shared_ptr<ContentPresenter> AdoptOwnPresenter(bool asVisualChild);
    // Undoes AdoptOwnPresenter during teardown and releases the presenter.
    void ReleaseOwnPresenter(std::shared_ptr<ContentPresenter>& presenter) noexcept;
    ControlThemeKey GetStyleKey() const override;

private:
    void ActivatePresenterBindings(ContentPresenter& presenter);
    void DropPresenterBindings();
    void ReleaseExplicitPresenter();
    void VerifyContentChange(const std::shared_ptr<Visual>& oldElement, const std::shared_ptr<Visual>& newElement);
    void AdoptContent(const PropertyChangedEventArgs& args);

    std::weak_ptr<ContentPresenter> m_presenter;
    bool m_explicitPresenter = false;
    FrameHandle m_presenterBindings;
};

} // namespace Tovalin
