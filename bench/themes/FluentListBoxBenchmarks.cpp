// A Fluent-themed list box of 10,000 items in a Fluent window: the first
// frame (template application, realisation, layout and drawing) and one
// page scroll with its frame, beside the same list whose list and item
// templates are built in code, in the same window. Realised containers are
// reported, and the containers a page scroll makes.

#include "tests/support/FluentThemeWindow.h"
#include "tests/support/PlainListTemplate.h"
#include "tovalin/controls/Border.h"
#include "tovalin/text/ContentPresenter.h"
#include "tovalin/library/items/ItemsPresenter.h"
#include "tovalin/library/items/ListBox.h"
#include "tovalin/library/items/ListBoxItem.h"
#include "tovalin/library/scrolling/ScrollContentPresenter.h"
#include "tovalin/library/scrolling/ScrollViewer.h"
#include "tovalin/styling/ControlTemplate.h"
#include "tovalin/styling/TemplateBuildContext.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace Tovalin {
namespace {

constexpr std::int64_t FluentListItems = 10000;

// A list box that counts its containers and, for the code variant, gives
// each a template built in code instead of the theme's.
class FluentBenchListBox final : public ListBox {
public:
    explicit FluentBenchListBox(bool codeTemplates)
        : m_codeTemplates(codeTemplates)
    {
    }

    std::int64_t containersMade = 0;

protected:
    std::shared_ptr<Control> CreateContainerForItem(
        const ContentValue& item, std::uint64_t index, const ContainerPolicy& policy) override
    {
        ++containersMade;
        std::shared_ptr<Control> container = ListBox::CreateContainerForItem(item, index, policy);
        if (m_codeTemplates)
            static_cast<TemplatedControl&>(*container).SetTemplate(CodeItemTemplate());
        return container;
    }

private:
    // A border around a content presenter, as the theme's, without its rules.
    static std::shared_ptr<IControlTemplate> CodeItemTemplate()
    {
        static const std::shared_ptr<IControlTemplate> itemTemplate =
            ControlTemplate<ListBoxItem>::Create([](ListBoxItem&, TemplateBuildContext& context) {
                auto root = std::make_shared<Border>();
                auto presenter = std::make_shared<ContentPresenter>();
                context.RegisterPart("PART_Root", root);
                context.RegisterPart("PART_ContentPresenter", presenter);
                context.AddTemplateBinding(ContentControl::ContentProperty(), presenter, ContentPresenter::ContentProperty());
                root->SetChild(presenter);
                return std::static_pointer_cast<Visual>(root);
            });
        return itemTemplate;
    }

    bool m_codeTemplates;
};

// 10,000 text items in a 300 x 400 list; Arg 1 is the theme's look, 0 the code templates.
std::shared_ptr<FluentBenchListBox> MakeFluentBenchList(bool themed)
{
    auto list = std::make_shared<FluentBenchListBox>(!themed);
    if (!themed)
        list->SetTemplate(Testing::PlainListTemplate());
    list->SetWidth(300);
    list->SetHeight(400);
    std::vector<ContentValue> items;
    items.reserve(static_cast<std::size_t>(FluentListItems));
    for (std::int64_t index = 0; index < FluentListItems; ++index)
        items.push_back(ContentValue::FromData("Item " + std::to_string(index)));
    list->SetItems(std::move(items));
    return list;
}

ScrollViewer& FluentBenchViewerOf(ListBox& list)
{
    auto viewer = std::dynamic_pointer_cast<ScrollViewer>(list.FindTemplateElement("PART_ScrollViewer"));
    if (viewer == nullptr)
        throw std::logic_error("the list has no scroll viewer");
    return *viewer;
}

void BM_FluentListBoxFirstFrame(benchmark::State& state)
{
    const bool themed = state.range(0) != 0;
    Testing::FluentThemeWindow window(false);
    std::size_t realised = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const std::shared_ptr<FluentBenchListBox> list = MakeFluentBenchList(themed);
        state.ResumeTiming();
        window.Show(list);
        state.PauseTiming();
        realised = list->GetItemsPanel()->GetChildCount();
        window.Show(std::make_shared<Border>());
        state.ResumeTiming();
    }
    state.counters["realised"] = static_cast<double>(realised);
}
BENCHMARK(BM_FluentListBoxFirstFrame)->ArgName("themed")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// A page down (or, at the end, back to the top) and the frame that shows it.
void BM_FluentListBoxPageScroll(benchmark::State& state)
{
    const bool themed = state.range(0) != 0;
    Testing::FluentThemeWindow window(false);
    const std::shared_ptr<FluentBenchListBox> list = MakeFluentBenchList(themed);
    window.Show(list);
    ScrollViewer& viewer = FluentBenchViewerOf(*list);
    if (viewer.GetScrollableSize().height <= 0.0)
        throw std::logic_error("the list does not scroll");
    // Warm-up: a few pages fill the recycling pool.
    for (int page = 0; page < 4; ++page) {
        viewer.PageDown();
        window.Settle();
    }
    const std::int64_t madeBefore = list->containersMade;
    std::size_t realised = 0;
    std::int64_t pages = 0;
    for (auto _ : state) {
        if (viewer.GetOffset().y >= viewer.GetScrollableSize().height)
            viewer.SetOffset(Point {});
        else
            viewer.PageDown();
        window.Settle();
        realised = std::max(realised, list->GetItemsPanel()->GetChildCount());
        ++pages;
    }
    state.counters["realised"] = static_cast<double>(realised);
    state.counters["made_per_page"] =
        static_cast<double>(list->containersMade - madeBefore) / static_cast<double>(std::max<std::int64_t>(pages, 1));
}
BENCHMARK(BM_FluentListBoxPageScroll)->ArgName("themed")->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

} // namespace
} // namespace Tovalin
