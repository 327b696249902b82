#pragma once

#include "tovalin/controls/ScrollBarVisibility.h"
#include "tovalin/controls/TemplatedControl.h"
#include "tovalin/text/TextFormattingTypes.h"

#include <memory>

namespace Tovalin {

class Brush;
class IScrollViewerPart;
class PlainTextPresenter;

// A multi-line plain-text editor; its template shows a PlainTextPresenter in a
// scroll viewer that follows the two scroll-bar properties. The editor hands
// the presenter the part of it the scroll viewer shows, so that it lays out
// and draws only the lines in view.
class PlainTextEditor : public TemplatedControl {
public:
    PlainTextEditor();
    ~PlainTextEditor() override;

    static const StyledProperty<std::shared_ptr<Brush>>& CaretBrushProperty();
    static const StyledProperty<std::shared_ptr<Brush>>& SelectionBackgroundProperty();
    static const StyledProperty<TextWrapping>& TextWrappingProperty();
    // Reads Disabled while TextWrapping is Wrap: wrapped lines never overflow sideways.
    static const StyledProperty<ScrollBarVisibility>& HorizontalScrollBarVisibilityProperty();
    static const StyledProperty<ScrollBarVisibility>& VerticalScrollBarVisibilityProperty();

    void VisitTemplatePartNames(const TemplatePartVisitor& visitor) const override;

    // Template parts, or null.
    const std::shared_ptr<PlainTextPresenter>& GetTextPresenter() const noexcept { return m_textPresenter; }

protected:
    ControlThemeKey GetStyleKey() const override;
    void OnTemplateChanging() override;
    void OnApplyTemplate(TemplateAppliedEventArgs& args) override;

private:
    void UpdatePresenterViewport();

    std::shared_ptr<PlainTextPresenter> m_textPresenter;
    std::shared_ptr<IScrollViewerPart> m_scrollViewer;
};

} // namespace Tovalin
