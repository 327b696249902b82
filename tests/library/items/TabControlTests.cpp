/*
 * Runs a tab control on a hand-built template and checks that its content host follows the
 * selected tab. The scene attaches the control to a root, applies a template that registers the
 * items presenter and the host by name, and then starts logging changes of the selected content
 * and its template. Tabs come in through AddPage or SetItems, followed by a layout pass before
 * containers are looked at. From there a change of index, content or template has to travel
 * through the control to the host. The last tests reach the same selection through automation
 * peers.
 */
#include "tests/controls/TemplatedTestSupport.h"
#include "tests/library/items/TabTestSupport.h"

#include "tovalin/automation/AutomationPeer.h"
#include "tovalin/automation/ISelectionItemProvider.h"
#include "tovalin/text/ContentPresenter.h"
#include "tovalin/library/items/TabControl.h"
#include "tovalin/library/items/TabItem.h"
#include "tovalin/properties/PropertyChangedEventArgs.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace Tovalin::Testing {
namespace {

// Wraps the text as a data string and not as a visual. Values made from equal texts compare equal,
// which lets tests build the expected value afresh.
ContentValue TabPageText(const char* text) { return ContentValue::FromData(std::string(text)); }

// Accepts every value and builds nothing, because the tests only ask which template is in force
// and not what it produces.
class TabPageTemplate final : public IDataTemplate {
public:
    std::int32_t Priority() const override { return 0; }
    std::int32_t Match(const ValueBox&) const override { return 1; }
    DataTemplateInstance Build(const ValueBox&) override { return {}; }
    DataContextValue GetDataContext(const ValueBox&) const override { return {}; }
    std::int32_t GetRecyclePolicy() const override { return 0; }
    void Recycle(const std::shared_ptr<Visual>&, const ValueBox&, TemplateTeardownStack&) override {}
};

// A tab control whose template is its row of tabs above its content host
// (or the row alone), with a log of the two selected-content notifications.
struct TabControlScene {
    // The subscription comes last, so the log starts after the template has been applied. The
    // builder and the handler both hold a pointer to the scene, which must therefore stay where it
    // is.
    explicit TabControlScene(bool withHost = true)
    {
        root->AddChild(control);
        ApplyCodeTemplate<TabControl>(*control, [this, withHost](TabControl&, TemplateBuildContext& context) {
            auto panel = std::make_shared<StackPanel>();
            auto items = std::make_shared<ItemsPresenter>();
            context.RegisterPart("PART_ItemsPresenter", items);
            panel->AddChild(items);
            // Without a host the member stays null, so tests that pass false may not read through
            // it.
            if (withHost) {
                host = std::make_shared<ContentPresenter>();
                context.RegisterPart("PART_SelectedContentHost", host);
                panel->AddChild(host);
            }
            return std::static_pointer_cast<Visual>(panel);
        });
        // Properties are told apart by address; a change of any other property leaves no entry.
        changes = control->SubscribePropertyChanged([this](const PropertyChangedEventArgs& args) {
            if (args.property == &TabControl::SelectedContentProperty())
                log.push_back("SelectedContent");
            else if (args.property == &TabControl::SelectedContentTemplateProperty())
                log.push_back("SelectedContentTemplate");
        });
    }

    // Header and content are set before the tab is added, so a tab that gets selected on arrival
    // already has its page. The tab is passed as a visual and is thus the item itself.
    std::shared_ptr<TabItem> AddPage(const char* header, ContentValue content)
    {
        auto tab = std::make_shared<TabItem>();
        static_cast<IHeadered&>(*tab).SetHeader(TabPageText(header));
        tab->SetContent(std::move(content));
        control->AddItem(ContentValue(std::static_pointer_cast<Visual>(tab)));
        Layout();
        return tab;
    }

    // Nothing else in the scene asks for layout, so tests call this after a change that needs
    // containers or children in place. Measure comes before Arrange, with the same size for both.
    void Layout()
    {
        control->Measure(Size { 400, 300 });
        control->Arrange(Rect { 0, 0, 400, 300 });
    }

    std::shared_ptr<TabInputRoot> root = TabInputRoot::Create();
    std::shared_ptr<TabControl> control = std::make_shared<TabControl>();
    std::shared_ptr<ContentPresenter> host;
    std::vector<std::string> log;
    // Declared after the log and so destroyed before it, which means the handler can't write to a
    // log that is gone.
    Subscription changes;
};

TEST(TabControl, HostShowsTheSelectedTabsContentUnderTheTabAsLogicalParent)
{
    TabControlScene scene;
    const DataTemplateRef controlTemplate(std::make_shared<TabPageTemplate>());
    // Set before there are any tabs: the host takes the control's template even while nothing is
    // selected.
    scene.control->SetContentTemplate(controlTemplate);
    auto first = std::make_shared<TemplateElement>();
    auto second = std::make_shared<TemplateElement>();
    EXPECT_TRUE(scene.control->GetSelectedContent().IsEmpty()) << "no tabs, nothing selected";
    EXPECT_TRUE(scene.host->GetContent().IsEmpty());
    EXPECT_EQ(scene.host->GetContentTemplate(), controlTemplate);

    auto firstTab = scene.AddPage("one", ContentValue(first));
    auto secondTab = scene.AddPage("two", ContentValue(second));
    EXPECT_EQ(scene.control->GetSelectedIndex(), 0) << "a tab control always shows a page";
    EXPECT_EQ(scene.host->GetContent(), ContentValue(first));

    // Adding the pages has already selected the first one and logged it; clearing leaves only the
    // entries of the switch below.
    scene.log.clear();
    scene.control->SetSelectedIndex(1);
    EXPECT_EQ(scene.control->GetSelectedContent(), ContentValue(second));
    EXPECT_EQ(scene.host->GetContent(), ContentValue(second));
    // The page sits in the host visually but belongs to its tab logically, so anything looked up
    // along logical parents passes through the tab.
    EXPECT_EQ(scene.host->GetLogicalParentOverride(), secondTab.get());
    EXPECT_EQ(second->GetLogicalParent(), secondTab.get());
    // One entry and not two: neither tab has a template of its own, so the template in force is
    // the control's before and after the switch.
    EXPECT_EQ(scene.log, (std::vector<std::string> { "SelectedContent" }));

    // The selected tab's own template wins; clearing it falls back.
    const DataTemplateRef own(std::make_shared<TabPageTemplate>());
    secondTab->SetContentTemplate(DataTemplateRef(own));
    EXPECT_EQ(scene.control->GetSelectedContentTemplate(), own);
    EXPECT_EQ(scene.host->GetContentTemplate(), own);
    secondTab->ClearContentTemplate();
    EXPECT_EQ(scene.control->GetSelectedContentTemplate(), controlTemplate);

    // Content changes of the selected tab reach the host; of another tab they do not.
    auto replacement = std::make_shared<TemplateElement>();
    secondTab->SetContent(ContentValue(replacement));
    EXPECT_EQ(scene.host->GetContent(), ContentValue(replacement));
    // From here the second tab is no longer selected, so its next content change must stop short
    // of the host.
    scene.control->SetSelectedIndex(0);
    EXPECT_EQ(scene.host->GetContent(), ContentValue(first));
    secondTab->SetContent(TabPageText("later"));
    EXPECT_EQ(scene.host->GetContent(), ContentValue(first));
    EXPECT_EQ(scene.control->GetSelectedContent(), ContentValue(first));
}

// Tabs given as items are their own containers: the first one's page shows
// at once, and the tab itself never goes into the content host.
TEST(TabControl, TabsGivenAsItemsShowTheFirstPageFromTheStart)
{
    TabControlScene scene;
    auto page = std::make_shared<TemplateElement>();
    auto first = std::make_shared<TabItem>();
    first->SetContent(ContentValue(page));
    auto second = std::make_shared<TabItem>();
    second->SetContent(TabPageText("second"));

    // A tab is itself a visual, and only its page may go to the host. The checks below tell the
    // two apart: the page has the host as its visual parent and the tab does not.
    ASSERT_NO_THROW(scene.control->SetItems({ ContentValue(std::static_pointer_cast<Visual>(first)),
        ContentValue(std::static_pointer_cast<Visual>(second)) }));
    scene.Layout();
    EXPECT_EQ(scene.control->GetItemCount(), 2u);
    EXPECT_EQ(scene.control->GetSelectedIndex(), 0);
    EXPECT_EQ(scene.control->GetSelectedContent(), ContentValue(page));
    EXPECT_EQ(scene.host->GetContent(), ContentValue(page));
    EXPECT_EQ(page->GetVisualParent(), scene.host.get());
    EXPECT_EQ(scene.control->ContainerFromIndex(0), first);
    EXPECT_NE(first->GetVisualParent(), scene.host.get());

    // Changed while the tab is not selected, then selected. The host must show the content as it
    // is now, not as it was when the tab was added.
    second->SetContent(TabPageText("later"));
    scene.control->SetSelectedIndex(1);
    EXPECT_EQ(scene.host->GetContent(), TabPageText("later"));
}

// Items that are no tabs get a generated one. It takes the item twice, so "Shortcuts" is both the
// label in the row and the page in the host.
TEST(TabControl, PlainItemsGetTabsWhoseHeaderAndContentAreTheItem)
{
    TabControlScene scene;
    scene.control->SetItems({ TabPageText("General"), TabPageText("Shortcuts") });
    scene.Layout();
    // The container exists after the layout pass above. The cast gives null if it is of another
    // type, and the assertion then stops the test before it is read.
    auto tab = std::dynamic_pointer_cast<TabItem>(scene.control->ContainerFromIndex(1));
    ASSERT_NE(tab, nullptr);
    EXPECT_EQ(tab->GetHeader(), TabPageText("Shortcuts"));
    EXPECT_EQ(tab->GetContent(), TabPageText("Shortcuts"));

    scene.control->SetSelectedIndex(1);
    EXPECT_EQ(scene.control->GetSelectedContent(), TabPageText("Shortcuts"));
    EXPECT_EQ(scene.host->GetContent(), TabPageText("Shortcuts"));
}

// The selected content is the control's own state, so it must follow the index even when the
// template has nowhere to show it.
TEST(TabControl, WithoutAContentHostTheSelectedContentStillFollows)
{
    TabControlScene scene(false);
    auto page = std::make_shared<TemplateElement>();
    scene.AddPage("one", TabPageText("first"));
    scene.AddPage("two", ContentValue(page));
    scene.control->SetSelectedIndex(1);
    EXPECT_EQ(scene.control->GetContentHost(), nullptr);
    EXPECT_EQ(scene.control->GetSelectedContent(), ContentValue(page));
    scene.control->SetSelectedIndex(0);
    EXPECT_EQ(scene.control->GetSelectedContent(), TabPageText("first"));
}

// Switching pages moves the page elements in and out of the host; nothing is rebuilt.
TEST(TabControl, SwitchingPagesMovesThePageElements)
{
    TabControlScene scene;
    // Keeps every page alive and in index order, so the presented child can be compared by
    // identity; a rebuilt element would be a different pointer.
    std::vector<std::shared_ptr<TemplateElement>> pages;
    for (int index = 0; index < 3; ++index) {
        pages.push_back(std::make_shared<TemplateElement>());
        scene.AddPage("page", ContentValue(pages.back()));
    }
    // The second round matters most: by then each page has been shown and taken out once, and has
    // to go back in.
    for (int round = 0; round < 2; ++round) {
        for (int index = 0; index < 3; ++index) {
            scene.control->SetSelectedIndex(index);
            scene.Layout();
            EXPECT_EQ(scene.host->GetPresentedChild(), pages[static_cast<std::size_t>(index)]);
            EXPECT_EQ(pages[static_cast<std::size_t>(index)]->GetVisualParent(), scene.host.get());
        }
    }
    // Two of the three pages are out of the host at this point, and they must still have a logical
    // parent.
    for (const auto& page : pages)
        EXPECT_NE(page->GetLogicalParent(), nullptr);
}

TEST(TabControl, TabsAndTheControlCreateTheirPeers)
{
    TabControlScene scene;
    auto tab = scene.AddPage("one", TabPageText("first"));
    const std::shared_ptr<AutomationPeer> control = scene.control->GetAutomationPeer();
    const std::shared_ptr<AutomationPeer> item = tab->GetAutomationPeer();
    ASSERT_NE(control, nullptr);
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(control->GetAutomationControlType(), AutomationControlType::Tab);
    EXPECT_EQ(control->GetClassName(), "TabControl");
    EXPECT_EQ(item->GetAutomationControlType(), AutomationControlType::TabItem);
    EXPECT_EQ(item->GetClassName(), "TabItem");
    EXPECT_EQ(item->GetName(), "one") << "named by its header";
}

// Begins on the first tab, so the index can reach 1 only through the automation call.
TEST(TabControl, SelectingATabThroughAutomationMakesItTheOnlySelection)
{
    TabControlScene scene;
    scene.AddPage("one", TabPageText("first"));
    auto second = scene.AddPage("two", TabPageText("second"));
    scene.control->SetSelectedIndex(0);
    auto* item = dynamic_cast<ISelectionItemProvider*>(second->GetAutomationPeer()->GetPattern(AutomationPattern::SelectionItem));
    ASSERT_NE(item, nullptr);
    // The container is compared with a peer fetched again from the control, so repeated calls have
    // to return the same peer.
    EXPECT_EQ(item->GetSelectionContainer(), scene.control->GetAutomationPeer());
    // The request goes from the tab's peer to the control that owns the tab; an item without such
    // an owner throws here instead.
    item->Select();
    EXPECT_EQ(scene.control->GetSelectedIndex(), 1);
    EXPECT_TRUE(item->IsSelected());
}

} // namespace
} // namespace Tovalin::Testing
