/*
 * Registers the look of the candidate list: its sizes and brushes as named resources, and a
 * control theme whose template builds the visuals. The template reads the presenter's candidates
 * once while it runs, and makes one bordered text item for each candidate on the visible page.
 * Each item gets a press handler that reports its index back to the presenter. The handlers hold a
 * bare pointer to the presenter, so their subscriptions are handed to the template's build
 * context, which ends them in time.
 */
#include "tovalin/themes/fluent/FluentTextCandidatePresenterTheme.h"

#include "tovalin/controls/Border.h"
#include "tovalin/controls/StackPanel.h"
#include "tovalin/controls/TextElement.h"
#include "tovalin/input/PointerEventArgs.h"
#include "tovalin/styling/ControlTemplate.h"
#include "tovalin/styling/ControlTheme.h"
#include "tovalin/styling/TemplateBuildContext.h"
#include "tovalin/styling/ThemePackage.h"
#include "tovalin/text/TextBlock.h"
#include "tovalin/text/TextCandidatePresenter.h"
#include "tovalin/themes/fluent/FluentSolidBrushes.h"
#include "tovalin/themes/fluent/FluentThemeBuildContext.h"
#include "tovalin/themes/fluent/ThemeResourceWriter.h"

#include <cstdint>
#include <memory>
#include <typeinfo>

namespace Tovalin::Themes::Fluent {
namespace {

using CandidateBrush = std::shared_ptr<Brush>;

// The keys start with "TextCandidate" because the deferred group for this family claims its
// resources by that prefix. A key with another start would not lead to this family being built.
// The template below looks the same keys up by string, so a renamed key must change in both
// places.
void AddTextCandidatePresenterResources(const FluentThemeBuildContext& context)
{
    ThemeResourceWriter writer(context);
    writer.Add<double>("TextCandidateItemHeight", 28.0);
    writer.Add<double>("TextCandidateItemFontSize", 13.0);
    // A horizontal item may grow past this with its text, while a vertical item is held at exactly
    // the width below.
    writer.Add<double>("TextCandidateHorizontalItemMinWidth", 48.0);
    writer.Add<double>("TextCandidateVerticalItemWidth", 180.0);
    writer.AddThemed<Thickness>("TextCandidateItemPadding", Thickness { 10, 0, 10, 0 }, Thickness { 10, 0, 10, 0 });
    FluentSolidBrushRows brushes(writer, context.palette.Accent);
    // Background and foreground rows pair up column by column: 0xFFFAFAFA goes with 0xFF202020
    // text in one variant, and 0xFF202020 with 0xFFFFFFFF text in the other. Change them together
    // to keep the text readable.
    brushes.Themed("TextCandidateBackground", 0xFFFAFAFA, 0xFF202020);
    brushes.Themed("TextCandidateItemBackground", 0xFFFAFAFA, 0xFF202020);
    brushes.Accent("TextCandidateItemBackgroundSelected");
    brushes.Themed("TextCandidateItemForeground", 0xFF202020, 0xFFFFFFFF);
    // One value serves both variants, because this text lies on the accent fill and not on the
    // themed background.
    brushes.Same("TextCandidateItemForegroundSelected", 0xFFFFFFFF);
}

// A primary press on an item picks its candidate and stops there; other
// buttons pass through. The presenter outlives the handler: the template
// instance ends the subscription before the presenter goes.
class OnTextCandidateItemPressed {
public:
    // Taking a reference rules out a null presenter, and keeping it as a pointer leaves the
    // handler assignable.
    OnTextCandidateItemPressed(TextCandidatePresenter& presenter, std::int32_t index) noexcept
        : m_presenter(&presenter)
        , m_index(index)
    {
    }

    void operator()(LogicalObject&, RoutedEventArgs& args) const
    {
        // The cast is unchecked. It holds because the template subscribes this handler to the
        // pointer pressed event alone; subscribing it to an event with other arguments would break
        // it.
        auto& pointer = static_cast<PointerEventArgs&>(args);
        if (pointer.GetButton() != PointerButton::Left)
            return;
        // Locals: the selection callback may discard the presenter, and with
        // it this handler, before the call returns.
        TextCandidatePresenter* const presenter = m_presenter;
        const std::int32_t index = m_index;
        presenter->SelectCandidate(index);
        // Only the argument is used here, not a member, since the handler itself may be gone by
        // now.
        pointer.SetHandled();
    }

private:
    TextCandidatePresenter* m_presenter;
    // Position in the whole candidate list, not on the page: if the page begins at 5, its first
    // item carries 5.
    std::int32_t m_index;
};

// Builds a border around a stack panel, with one item per candidate on the visible page. Selection
// and text are fixed as the items are made, and nothing here changes them later, so a changed list
// needs the template to be built again.
std::shared_ptr<Visual> BuildTextCandidatePresenterTemplate(TextCandidatePresenter& presenter, TemplateBuildContext& context)
{
    const TextCandidateEvent& list = presenter.GetCandidates();
    const bool horizontal = TextCandidatePresenter::IsHorizontal(list);
    auto root = std::make_shared<Border>();
    root->SetResourceReference<CandidateBrush>(
        Border::BackgroundProperty(), FluentThemeResource("TextCandidateBackground"), ValueSource::Local);
    auto panel = std::make_shared<StackPanel>();
    panel->SetOrientation(horizontal ? Orientation::Horizontal : Orientation::Vertical);

    // The range is half open: begin 5 and end 10 give items 5 to 9. If begin equals end, the panel
    // stays empty.
    const TextCandidatePresenter::PageRange page = TextCandidatePresenter::GetVisiblePage(list);
    const std::int64_t selected = TextCandidatePresenter::SelectedIndex(list);
    for (std::size_t i = page.begin; i < page.end; ++i) {
        // Compared as signed 64-bit values, so that a negative selection matches no item instead
        // of turning into a large unsigned index.
        const bool isSelected = static_cast<std::int64_t>(i) == selected;
        auto item = std::make_shared<Border>();
        auto text = std::make_shared<TextBlock>();
        text->SetText(TextCandidatePresenter::GetItemText(list.candidates[i]));
        item->SetResourceReference<double>(Control::HeightProperty(), FluentThemeResource("TextCandidateItemHeight"), ValueSource::Local);
        if (horizontal) {
            item->SetResourceReference<double>(
                Control::MinWidthProperty(), FluentThemeResource("TextCandidateHorizontalItemMinWidth"), ValueSource::Local);
        } else {
            // Minimum and actual width read the same resource, so that the rows of a vertical list
            // are equally wide whatever their text.
            item->SetResourceReference<double>(
                Control::MinWidthProperty(), FluentThemeResource("TextCandidateVerticalItemWidth"), ValueSource::Local);
            item->SetResourceReference<double>(
                Control::WidthProperty(), FluentThemeResource("TextCandidateVerticalItemWidth"), ValueSource::Local);
        }
        item->SetResourceReference<Thickness>(
            Border::PaddingProperty(), FluentThemeResource("TextCandidateItemPadding"), ValueSource::Local);
        // The background and the foreground below switch on the same flag. Switching only one
        // would put the selected text colour on the plain background, or the reverse.
        item->SetResourceReference<CandidateBrush>(Border::BackgroundProperty(),
            FluentThemeResource(isSelected ? "TextCandidateItemBackgroundSelected" : "TextCandidateItemBackground"),
            ValueSource::Local);
        text->SetResourceReference<CandidateBrush>(TextElement::ForegroundProperty(),
            FluentThemeResource(isSelected ? "TextCandidateItemForegroundSelected" : "TextCandidateItemForeground"),
            ValueSource::Local);
        text->SetResourceReference<double>(
            TextElement::FontSizeProperty(), FluentThemeResource("TextCandidateItemFontSize"), ValueSource::Local);
        item->SetChild(text);
        // Bubbling is included so that a press landing on the text inside the border still reaches
        // this handler. The context must own the subscription, because the handler does not keep
        // the presenter alive.
        context.OwnSubscription(item->SubscribeHandler(Visual::PointerPressedEvent(),
            OnTextCandidateItemPressed(presenter, static_cast<std::int32_t>(i)), nullptr,
            RoutingStrategies::Direct | RoutingStrategies::Bubble, false));
        panel->AddChild(item);
    }
    root->SetChild(panel);
    return root;
}

std::shared_ptr<ControlTheme> MakeTextCandidatePresenterTheme()
{
    auto theme = std::make_shared<ControlTheme>();
    theme->SetTargetType(&typeid(TextCandidatePresenter));
    // The dynamic cast also accepts classes derived from the presenter, which a comparison with
    // the exact type above would not.
    theme->SetTargetTest(
        [](const Control& control) { return dynamic_cast<const TextCandidatePresenter*>(&control) != nullptr; });
    theme->AddSetter<std::shared_ptr<IControlTemplate>>(TemplatedControl::TemplateProperty(),
        ControlTemplate<TextCandidatePresenter>::Create(BuildTextCandidatePresenterTemplate));
    return theme;
}

} // namespace

void RegisterTextCandidatePresenterThemes(const FluentThemeBuildContext& context)
{
    AddTextCandidatePresenterResources(context);
    // The key must match the one the family's row in the registry declares, as that is the key
    // under which the theme is asked for.
    context.target.GetResources().AddControlTheme(
        ResourceKey<>::ForType(typeid(TextCandidatePresenter)), MakeTextCandidatePresenterTheme());
}

} // namespace Tovalin::Themes::Fluent
