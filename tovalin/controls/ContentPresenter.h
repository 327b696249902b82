#pragma once

#include "tovalin/controls/Control.h"
#include "tovalin/controls/IContentControl.h"

namespace Tovalin {

// Presents a content value inside a control template. This form keeps the
// presented properties and offers itself to its templated parent; building
// the presented element from the content is not done here.
class ContentPresenter : public Control, public IContentControl {
public:
    ContentPresenter();
    ~ContentPresenter() override;

    static const StyledProperty<ContentValue>& ContentProperty();
    static const StyledProperty<Thickness>& PaddingProperty();
    // The same descriptor as ContentControl's.
    static const StyledProperty<DataTemplateRef>& ContentTemplateProperty();

    void SetContent(ContentValue&& value) override;
    ContentValue GetContent() const override;
    void ClearContent() override;
    void SetContentTemplate(DataTemplateRef&& value) override;
    DataTemplateRef GetContentTemplate() const override;
    void ClearContentTemplate() override;
    void RefreshPresenter() override;
    Thickness GetPadding() const;
    // The content element while it is this presenter's visual child, or empty.
    std::shared_ptr<Visual> GetPresentedChild() const;

    // Element content becomes the presenter's one visual child; the content
    // control it presents for stays the element's logical parent.
    void OnPropertyChanged(const PropertyChangedEventArgs& args) override;
    void Render(DrawingContext& context) override;

protected:
    void OnTemplatedParentChanged(LogicalObject* oldParent, LogicalObject* newParent) override;
    Size MeasureOverride(Size constraint) override;
    void ArrangeOverride(const Rect& finalRect) override;
};

} // namespace Tovalin
