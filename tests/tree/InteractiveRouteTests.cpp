/*
 * Checks the path an event follows from an element up to its last ancestor. The walk goes by
 * visual parents, except that an element with a route host continues at that host, as a popup does
 * at the element that opened it. Routes are cached and rebuilt after a visual or host change.
 * Cycles are refused when a host is set, and reported by the walk if a later visual change creates
 * one.
 */
#include "tests/tree/RoutingTestSupport.h"
#include "tovalin/tree/InteractiveRoute.h"
#include "tests/support/ExceptionMessage.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace Tovalin {
namespace {

using Testing::ExceptionMessageOf;

using Testing::NameOf;
using Testing::ProbeChain;
using Testing::RouteProbe;

// Lists the route from the element upwards. An entry whose lifetime has expired is named without
// touching its pointer, which would dangle.
std::vector<std::string> RouteNames(LogicalObject& element)
{
    std::vector<std::string> names;
    for (const WeakElementEntry& entry : GetInteractiveRoute(&element))
        names.push_back(entry.lifetime.expired() ? "<dead>" : NameOf(*entry.element));
    return names;
}

TEST(InteractiveRoute, FollowsVisualParentsAndEndsAtAnElementWithoutOne)
{
    ProbeChain chain;
    EXPECT_EQ(RouteNames(*chain.leaf), (std::vector<std::string>{"leaf", "middle", "root"}));
    RouteProbe lone("lone");
    EXPECT_EQ(RouteNames(lone), (std::vector<std::string>{"lone"}));
    // Logical parents play no part.
    auto logicalParent = std::make_shared<RouteProbe>("logical");
    auto child = std::make_shared<RouteProbe>("child");
    logicalParent->AddLogicalChild(child);
    // The child has a logical parent but no visual one, so its route holds only itself.
    EXPECT_EQ(RouteNames(*child), (std::vector<std::string>{"child"}));
}

TEST(InteractiveRoute, ABoundaryContinuesAtItsHostUntilTheHostDies)
{
    ProbeChain window;
    auto popupRoot = std::make_shared<RouteProbe>("popup");
    auto item = std::make_shared<RouteProbe>("item");
    popupRoot->AddVisualChild(item);
    // The popup has no visual parent; the host alone links it to the window, and the route goes on
    // through the host's own ancestors.
    popupRoot->SetInteractiveRouteHost(window.middle.get());
    EXPECT_EQ(RouteNames(*item), (std::vector<std::string>{"item", "popup", "middle", "root"}));

    auto host = std::make_shared<RouteProbe>("host");
    popupRoot->SetInteractiveRouteHost(host.get());
    EXPECT_EQ(RouteNames(*item), (std::vector<std::string>{"item", "popup", "host"}));
    // The boundary doesn't keep its host alive. After the death the route simply ends at the
    // popup, with no dead entry and no error.
    host.reset();
    EXPECT_EQ(RouteNames(*item), (std::vector<std::string>{"item", "popup"}));

    popupRoot->SetInteractiveRouteHost(nullptr);
    // Without a host the popup goes by its visual parent again, here the leaf.
    window.leaf->AddVisualChild(popupRoot);
    EXPECT_EQ(RouteNames(*item), (std::vector<std::string>{"item", "popup", "leaf", "middle", "root"}));
}

TEST(InteractiveRoute, RefusesAHostThatWouldLeadBackAndKeepsTheOldHost)
{
    ProbeChain chain;
    EXPECT_EQ(ExceptionMessageOf<std::invalid_argument>([&] { chain.middle->SetInteractiveRouteHost(chain.middle.get()); }),
        "An interactive route boundary cannot host itself.");
    // The route of leaf already passes through middle, so this host would lead back to where it
    // started.
    EXPECT_EQ(ExceptionMessageOf<std::invalid_argument>([&] { chain.middle->SetInteractiveRouteHost(chain.leaf.get()); }),
        "The interactive route host would create a cycle.");
    EXPECT_EQ(RouteNames(*chain.leaf), (std::vector<std::string>{"leaf", "middle", "root"}));

    RouteProbe first("first");
    RouteProbe second("second");
    first.SetInteractiveRouteHost(&second);
    // The check follows host links as well as visual parents: first already continues at second,
    // and the reverse link would close the loop.
    EXPECT_EQ(ExceptionMessageOf<std::invalid_argument>([&] { second.SetInteractiveRouteHost(&first); }),
        "The interactive route host would create a cycle.");
    // The refused call left second without a host, so its route still ends at itself.
    EXPECT_EQ(RouteNames(second), (std::vector<std::string>{"second"}));
}

TEST(InteractiveRoute, ACycleMadeByALaterVisualChangeIsReportedByWalkAndIterator)
{
    auto boundary = std::make_shared<RouteProbe>("boundary");
    auto host = std::make_shared<RouteProbe>("host");
    boundary->SetInteractiveRouteHost(host.get());
    // The host was accepted while the two were unrelated. Adding it as a child closes the loop
    // from host to boundary and back, and no exception comes from this call; the walk has to find
    // it.
    boundary->AddVisualChild(host);

    const std::string expected = "The interactive route contains a parent cycle.";
    EXPECT_EQ(ExceptionMessageOf<std::logic_error>([&] { GetInteractiveRoute(host.get()); }), expected);
    EXPECT_EQ(ExceptionMessageOf<std::logic_error>([&] {
        InteractiveRouteIterator iterator(host.get());
        // The loop has two elements, so eight steps go round it several times and leave the
        // iterator ample room to notice.
        for (int step = 0; step < 8; ++step)
            iterator.Next();
    }),
        expected);
    // A refused walk leaves nothing cached: the next call walks again.
    EXPECT_EQ(ExceptionMessageOf<std::logic_error>([&] { GetInteractiveRoute(host.get()); }), expected);
    boundary->SetInteractiveRouteHost(nullptr);
    EXPECT_EQ(RouteNames(*host), (std::vector<std::string>{"host", "boundary"}));
}

TEST(InteractiveRoute, AVisualChangeInvalidatesTheCachedRoute)
{
    ProbeChain chain;
    // The first call fills the cache; without it the removal below would have nothing to
    // invalidate.
    const InteractiveRoute& first = GetInteractiveRoute(chain.leaf.get());
    ASSERT_EQ(first.size(), 3u);
    chain.root->RemoveVisualChild(chain.middle);
    EXPECT_EQ(RouteNames(*chain.leaf), (std::vector<std::string>{"leaf", "middle"}));
    InteractiveRoute copy;
    CopyInteractiveRoute(chain.leaf.get(), copy);
    chain.root->AddVisualChild(chain.middle);
    // The copy is separate from the cache and keeps its two entries after the chain is whole
    // again.
    EXPECT_EQ(copy.size(), 2u);
    EXPECT_EQ(RouteNames(*chain.leaf), (std::vector<std::string>{"leaf", "middle", "root"}));
}

TEST(InteractiveRoute, TheIteratorYieldsEachParentThenNullForever)
{
    ProbeChain chain;
    InteractiveRouteIterator iterator(chain.leaf.get());
    // The iterator starts at the parent, not at the element it was given.
    EXPECT_EQ(iterator.Current(), chain.middle.get());
    EXPECT_EQ(iterator.Next(), chain.root.get());
    EXPECT_EQ(iterator.Next(), nullptr);
    // Moving on past the end is allowed and keeps giving null.
    EXPECT_EQ(iterator.Next(), nullptr);
}

} // namespace
} // namespace Tovalin
