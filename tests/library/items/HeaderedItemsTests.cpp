/*
 * Tests how headered controls share one Header property, own a header element as a logical child
 * and find the presenter that shows it. The typed suite runs the same bodies for
 * HeaderedSelectingItemsControl and HeaderedSelectorItem, and HeaderedItemsTraits supplies the
 * refusal text in which they differ. Ownership is read from the logical parent: setting an element
 * as header makes the control its parent, and replacing it, clearing it or destroying the control
 * releases it. The plain tests cover property identity and an element used as header and content
 * at once.
 */
#include "tovalin/text/ContentPresenter.h"
#include "tovalin/library/content/HeaderedContentControl.h"
#include "tovalin/library/items/HeaderedItemsControl.h"
#include "tovalin/library/items/HeaderedSelectingItemsControl.h"
#include "tovalin/library/items/HeaderedSelectorItem.h"
#include "tovalin/properties/ExpressionHandle.h"
#include "tovalin/styling/TemplateBindingExpression.h"
#include "tovalin/styling/TemplateBuildContext.h"

#include "tests/controls/TemplatedTestSupport.h"
#include "tests/support/ExceptionMessage.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <stdexcept>
#include <string>

namespace Tovalin {
namespace {

using Testing::ExceptionMessageOf;
using Testing::TemplateElement;

// Makes content from data and not from an element, so a control that receives it gains no logical
// child.
ContentValue HeaderedItemsText(const char* text) { return ContentValue::FromData(std::string(text)); }

// The two headered items controls share their header rules; each names itself in the refusal.
template <class Control>
struct HeaderedItemsTraits;

// The primary template has no definition, so a type added to the suite without a refusal text of
// its own fails to compile.
template <>
struct HeaderedItemsTraits<HeaderedSelectingItemsControl> {
    static constexpr const char* Refusal = "HeaderedSelectingItemsControl header already has a logical parent.";
};

template <>
struct HeaderedItemsTraits<HeaderedSelectorItem> {
    static constexpr const char* Refusal = "HeaderedSelectorItem header already has a logical parent.";
};

// Holds no state; it exists to give the typed tests their TypeParam.
template <class Control>
class HeaderedItems : public ::testing::Test { };

using HeaderedItemsTypes = ::testing::Types<HeaderedSelectingItemsControl, HeaderedSelectorItem>;
TYPED_TEST_SUITE(HeaderedItems, HeaderedItemsTypes);

TEST(HeaderedItemsOwners, EveryHeaderedTypeSharesOneHeaderAndHeaderTemplate)
{
    // Addresses are compared because two properties could have equal names. The same object behind
    // the accessors means that a value written through one type's accessor is read through
    // another's.
    EXPECT_EQ(&HeaderedSelectingItemsControl::HeaderProperty(), &HeaderedContentControl::HeaderProperty());
    EXPECT_EQ(&HeaderedSelectorItem::HeaderProperty(), &HeaderedContentControl::HeaderProperty());
    EXPECT_EQ(&HeaderedSelectingItemsControl::HeaderTemplateProperty(), &HeaderedContentControl::HeaderTemplateProperty());
    EXPECT_EQ(&HeaderedSelectorItem::HeaderPresenterPartKey(), &HeaderedContentControl::HeaderPresenterPartKey());

    const auto& header = HeaderedContentControl::HeaderProperty();
    const std::shared_ptr<PropertyObject> owners[] = {
        std::make_shared<HeaderedContentControl>(),
        std::make_shared<HeaderedItemsControl>(),
        std::make_shared<HeaderedSelectingItemsControl>(),
        std::make_shared<HeaderedSelectorItem>(),
    };
    for (const auto& owner : owners) {
        EXPECT_TRUE(header.IsApplicableTo(*owner));
        EXPECT_TRUE(HeaderedContentControl::HeaderTemplateProperty().IsApplicableTo(*owner));
        owner->SetValue(header, HeaderedItemsText("Title"));
        EXPECT_EQ(owner->GetValue<ContentValue>(header), HeaderedItemsText("Title"));
    }
    // A plain items control or selector item is no owner.
    EXPECT_FALSE(header.IsApplicableTo(*std::make_shared<SelectingItemsControl>()));
    EXPECT_FALSE(header.IsApplicableTo(*std::make_shared<SelectorItem>()));
}

TYPED_TEST(HeaderedItems, HeaderElementsMoveAsLogicalChildren)
{
    auto control = std::make_shared<TypeParam>();
    IHeadered& headered = *control;
    auto first = std::make_shared<TemplateElement>();
    auto second = std::make_shared<TemplateElement>();
    // The control may have logical children of its own, so the later counts are relative to this
    // one.
    const std::size_t baseChildren = control->GetLogicalChildren().size();

    headered.SetHeader(HeaderedItemsText("Title"));
    EXPECT_EQ(control->GetLogicalChildren().size(), baseChildren) << "a text header adds no child";

    headered.SetHeader(ContentValue(first));
    EXPECT_EQ(first->GetLogicalParent(), control.get());
    // Replacing the header releases the first element and adopts the second in one write, so the
    // count stays one above the start.
    headered.SetHeader(ContentValue(second));
    EXPECT_EQ(first->GetLogicalParent(), nullptr);
    EXPECT_EQ(second->GetLogicalParent(), control.get());
    EXPECT_EQ(control->GetLogicalChildren().size(), baseChildren + 1);

    headered.ClearHeader();
    EXPECT_TRUE(headered.GetHeader().IsEmpty());
    EXPECT_EQ(second->GetLogicalParent(), nullptr);

    headered.SetHeader(ContentValue(first));
    // This drops the last reference, so headered dangles from here on and must not be used.
    control.reset();
    EXPECT_EQ(first->GetLogicalParent(), nullptr) << "destruction releases the header element";
}

// Whichever path writes "Header", an element of another parent is refused
// before it is stored.
TYPED_TEST(HeaderedItems, HeaderOfAnotherParentIsRefusedBeforeItIsStored)
{
    const std::string refusal = HeaderedItemsTraits<TypeParam>::Refusal;
    auto owner = std::make_shared<ContentControl>();
    auto foreign = std::make_shared<TemplateElement>();
    // Gives the element a logical parent, which is what the writes below must be refused for.
    owner->SetContent(ContentValue(foreign));
    auto control = std::make_shared<TypeParam>();
    auto previous = std::make_shared<TemplateElement>();
    // With a header already in place, a refused write that cleared or replaced it would be
    // noticed.
    control->SetHeader(ContentValue(previous));
    const auto& header = TypeParam::HeaderProperty();
    ExpressionHandle binding;

    struct Case {
        const char* path;
        std::function<void()> write;
    };
    const Case cases[] = {
        { "IHeadered", [&] { static_cast<IHeadered&>(*control).SetHeader(ContentValue(foreign)); } },
        { "plain write", [&] { control->SetValue(header, ContentValue(foreign)); } },
        { "style value", [&] {
              // The style value is written first and the local one cleared after it, so that
              // nothing would hide the style value. A refusal by either call leaves the lambda at
              // once, and the checks below then demand that the previous header is still there.
              control->SetValue(header, ValueBox::Box(ContentValue(foreign)), ValueSource::Style, ValueKind::Default, {});
              control->ClearValue(header, ValueSource::Local);
          } },
        { "binding", [&] {
              // The binding reads the owner's Content, which is the foreign element, so the
              // refused value comes from the expression and not from a direct write.
              control->AttachExpression(header, TemplateBindingExpression::Create(*owner, ContentControl::ContentProperty()),
                  ValueSource::Local, ValueKind::Binding, {}, binding);
          } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(ExceptionMessageOf<std::invalid_argument>(c.write), refusal);
        EXPECT_EQ(control->GetHeaderElement(), previous) << "nothing was stored";
        EXPECT_EQ(previous->GetLogicalParent(), control.get());
        EXPECT_EQ(foreign->GetLogicalParent(), owner.get());
    }
}

// Gives the test access to what the template builds: header is registered as the named part, while
// stray merely sits in the same tree.
struct HeaderedItemsPresenters {
    std::shared_ptr<ContentPresenter> header;
    std::shared_ptr<ContentPresenter> stray;
};

// The builder holds a reference to presenters and fills it while the template is built. The struct
// must therefore outlive any later build of this template; both members are set by the time this
// function returns.
template <class Control>
void ApplyHeaderedItemsTemplate(Control& control, HeaderedItemsPresenters& presenters)
{
    control.SetTemplate(ControlTemplate<Control>::Create([&presenters](Control&, TemplateBuildContext& context) {
        auto root = std::make_shared<TemplateElement>();
        presenters.header = std::make_shared<ContentPresenter>();
        presenters.stray = std::make_shared<ContentPresenter>();
        root->AddChild(presenters.header);
        root->AddChild(presenters.stray);
        context.RegisterPart("PART_HeaderPresenter", presenters.header);
        return std::static_pointer_cast<Visual>(root);
    }));
    control.ApplyTemplate();
}

TYPED_TEST(HeaderedItems, HeaderPresenterRegistersUntilTheTemplateChanges)
{
    auto control = std::make_shared<TypeParam>();
    auto outsider = std::make_shared<ContentPresenter>();
    EXPECT_FALSE(control->RegisterContentPresenter(outsider)) << "no template applied";
    // Before a template is applied there is no presenter to refresh, and the call must simply do
    // nothing.
    control->RefreshHeaderPresenter();

    HeaderedItemsPresenters presenters;
    ApplyHeaderedItemsTemplate(*control, presenters);
    // Belonging to the template's tree is not enough; the control accepts the presenter registered
    // under the part name and no other.
    EXPECT_FALSE(control->RegisterContentPresenter(presenters.stray));
    EXPECT_FALSE(control->RegisterContentPresenter(outsider));
    EXPECT_TRUE(control->RegisterContentPresenter(presenters.header));
    EXPECT_EQ(control->GetHeaderPresenter(), presenters.header);

    // The presenter has to be validly measured first, or finding it invalid after the refresh
    // would prove nothing.
    presenters.header->Measure(Size { 50, 50 });
    ASSERT_TRUE(presenters.header->IsMeasureValid());
    control->RefreshHeaderPresenter();
    EXPECT_FALSE(presenters.header->IsMeasureValid());

    // After a template change the old presenter is forgotten, though still alive.
    const std::shared_ptr<ContentPresenter> old = presenters.header;
    // Applying a null template takes the parts away. The test still holds the old presenter, so
    // the control has to forget it explicitly and cannot count on its destruction.
    control->SetTemplate(nullptr);
    control->ApplyTemplate();
    EXPECT_EQ(control->GetHeaderPresenter(), nullptr);
    // Measured again so that it starts out valid; a refresh that still reached it would make it
    // invalid.
    old->Measure(Size { 50, 50 });
    control->RefreshHeaderPresenter();
    EXPECT_TRUE(old->IsMeasureValid());
}

// An element that is content and header stays a child while either names it.
TEST(HeaderedSelectorItem, ElementSharedByHeaderAndContentStaysUntilNeitherNamesIt)
{
    struct Case {
        const char* name;
        std::function<void(HeaderedSelectorItem&)> releaseFirst;
        std::function<void(HeaderedSelectorItem&)> releaseSecond;
    };
    // The two roles are given up in both orders, since a release that looked at just one of them
    // would pass in one order and fail in the other.
    const Case cases[] = {
        { "content first", [](auto& item) { item.SetContent(HeaderedItemsText("body")); },
            [](auto& item) { item.SetHeader(HeaderedItemsText("title")); } },
        { "header first", [](auto& item) { item.SetHeader(HeaderedItemsText("title")); },
            [](auto& item) { item.ClearContent(); } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto item = std::make_shared<HeaderedSelectorItem>();
        auto shared = std::make_shared<TemplateElement>();
        item->SetHeader(ContentValue(shared));
        // The element already has this item as its logical parent through the header, and that
        // must not count as belonging to another parent.
        item->SetContent(ContentValue(shared));
        c.releaseFirst(*item);
        // One role still names the element, so the item must remain its parent until the second
        // release.
        EXPECT_EQ(shared->GetLogicalParent(), item.get());
        c.releaseSecond(*item);
        EXPECT_EQ(shared->GetLogicalParent(), nullptr);
    }
}

} // namespace
} // namespace Tovalin
