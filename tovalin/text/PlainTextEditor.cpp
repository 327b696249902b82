/*
 * Connects the text presenter and the scroll viewer of the control's template, and registers the
 * editor's styled properties. When a template is applied, OnApplyTemplate looks both parts up by
 * name, subscribes to scroll changes and pushes the visible rectangle to the presenter; each
 * scroll change pushes it again. OnTemplateChanging lets go of both parts. Either part may be
 * absent, in which case no viewport is passed on.
 */
#include "tovalin/text/PlainTextEditor.h"

#include "tovalin/controls/IScrollViewerPart.h"
#include "tovalin/controls/TemplatePartKey.h"
#include "tovalin/text/PlainTextPresenter.h"
#include "tovalin/text/TextBrushDefaults.h"
#include "tovalin/tree/NameScope.h"

#include <array>
#include <typeinfo>

namespace Tovalin {

namespace {

constexpr PropertyFlags kPlainTextEditorBrushFlags { .Inherits = true, .AffectsRender = true };
constexpr PropertyFlags kPlainTextEditorMeasureFlags { .AffectsMeasure = true };

const StyledProperty<std::shared_ptr<Brush>>& RegisterPlainTextEditorBrush(const char* name, Color color)
{
    return *StyledProperty<std::shared_ptr<Brush>>::Register<PlainTextEditor>(
        name, StyledPropertyMetadata<std::shared_ptr<Brush>>(Detail::MakeTextDefaultBrush(color), kPlainTextEditorBrushFlags));
}

// Reads TextWrapping on the object being coerced, which is why
// HorizontalScrollBarVisibilityProperty registers that property as a dependency. The requested
// value passes through unless wrapping is Wrap.
ScrollBarVisibility CoerceHorizontalScrollBarVisibility(const PropertyObject& object, ScrollBarVisibility requested)
{
    const TextWrapping wrapping = object.GetValue<TextWrapping>(PlainTextEditor::TextWrappingProperty());
    return wrapping == TextWrapping::Wrap ? ScrollBarVisibility::Disabled : requested;
}

// In the order VisitTemplatePartNames reports them; none is required.
const std::array<TemplatePartKey, 3>& PlainTextEditorPartKeys()
{
    // OnApplyTemplate finds the parts by index, 0 for the presenter and 2 for the scroll viewer,
    // so a reordered array needs those indices changed too.
    static const std::array<TemplatePartKey, 3> keys {
        TemplatePartKey::Make<PlainTextPresenter>("PART_TextPresenter", false),
        TemplatePartKey::Make<Control>("PART_Root", false),
        TemplatePartKey::Make<Control>("PART_ScrollViewer", false),
    };
    return keys;
}

} // namespace

PlainTextEditor::PlainTextEditor() = default;
PlainTextEditor::~PlainTextEditor() = default;

const StyledProperty<std::shared_ptr<Brush>>& PlainTextEditor::CaretBrushProperty()
{
    static const auto& property = RegisterPlainTextEditorBrush("CaretBrush", Detail::kTextCaretColor);
    return property;
}

const StyledProperty<std::shared_ptr<Brush>>& PlainTextEditor::SelectionBackgroundProperty()
{
    static const auto& property = RegisterPlainTextEditorBrush("SelectionBackground", Detail::kTextSelectionBackgroundColor);
    return property;
}

const StyledProperty<TextWrapping>& PlainTextEditor::TextWrappingProperty()
{
    static const auto& property = *StyledProperty<TextWrapping>::Register<PlainTextEditor>(
        "TextWrapping", StyledPropertyMetadata<TextWrapping>(TextWrapping::NoWrap, MeasureAndRenderFlags));
    return property;
}

const StyledProperty<ScrollBarVisibility>& PlainTextEditor::HorizontalScrollBarVisibilityProperty()
{
    static const auto& property = []() -> const StyledProperty<ScrollBarVisibility>& {
        PropertyBase::DependencyList dependencies;
        // Calling TextWrappingProperty() here also registers it first, so the dependency exists
        // before the property that names it.
        dependencies.push_back(&TextWrappingProperty());
        return *StyledProperty<ScrollBarVisibility>::Register<PlainTextEditor>("HorizontalScrollBarVisibility",
            StyledPropertyMetadata<ScrollBarVisibility>(ScrollBarVisibility::Auto, kPlainTextEditorMeasureFlags)
                .SetCoercer(&CoerceHorizontalScrollBarVisibility),
            std::move(dependencies));
    }();
    return property;
}

const StyledProperty<ScrollBarVisibility>& PlainTextEditor::VerticalScrollBarVisibilityProperty()
{
    static const auto& property = *StyledProperty<ScrollBarVisibility>::Register<PlainTextEditor>(
        "VerticalScrollBarVisibility",
        StyledPropertyMetadata<ScrollBarVisibility>(ScrollBarVisibility::Auto, kPlainTextEditorMeasureFlags));
    return property;
}

Control::ControlThemeKey PlainTextEditor::GetStyleKey() const
{
    return ControlThemeKey::ForType(typeid(PlainTextEditor));
}

void PlainTextEditor::VisitTemplatePartNames(const TemplatePartVisitor& visitor) const
{
    for (const TemplatePartKey& key : PlainTextEditorPartKeys())
        visitor(key.CheckedByControl());
}

void PlainTextEditor::OnTemplateChanging()
{
    TemplatedControl::OnTemplateChanging();
    // The shared pointers would otherwise keep the old template's parts alive, and
    // GetTextPresenter would go on returning one of them.
    m_textPresenter.reset();
    m_scrollViewer.reset();
}

void PlainTextEditor::OnApplyTemplate(TemplateAppliedEventArgs& args)
{
    TemplatedControl::OnApplyTemplate(args);
    const std::shared_ptr<NameScope> scope = args.GetNameScope();
    if (scope == nullptr)
        return;
    const std::array<TemplatePartKey, 3>& keys = PlainTextEditorPartKeys();
    m_textPresenter = TemplatePartKey::Find<PlainTextPresenter>(keys[0], *scope);
    const std::shared_ptr<Control> viewer = TemplatePartKey::Find<Control>(keys[2], *scope);
    auto* scrolling = dynamic_cast<IScrollViewerPart*>(viewer.get());
    // The aliasing constructor points at the interface while sharing ownership of the control, so
    // no second reference count arises. A missing part and a control without the interface both
    // end as null here.
    m_scrollViewer = scrolling != nullptr ? std::shared_ptr<IScrollViewerPart>(viewer, scrolling) : nullptr;
    if (m_scrollViewer == nullptr)
        return;
    // Ends with the template instance, before the parts it reads go.
    OwnTemplateSubscription(m_scrollViewer->SubscribeScrollChanged([this] { UpdatePresenterViewport(); }));
    // Passes on the present viewport at once instead of waiting for a scroll change.
    UpdatePresenterViewport();
}

// Builds a rectangle from the scroll offset and the viewport size: offset (0, 400) with a 300 by
// 200 viewport gives { 0, 400, 300, 200 }. SetViewport ignores a rectangle equal to the last one,
// so repeated calls cost no new measure.
void PlainTextEditor::UpdatePresenterViewport()
{
    if (m_textPresenter == nullptr || m_scrollViewer == nullptr)
        return;
    const Point offset = m_scrollViewer->GetOffset();
    const Size viewport = m_scrollViewer->GetViewport();
    m_textPresenter->SetViewport(Rect { offset.x, offset.y, viewport.width, viewport.height });
}

} // namespace Tovalin
