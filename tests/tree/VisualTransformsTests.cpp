#include "tovalin/tree/Visual.h"

#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <optional>

namespace Tovalin {
namespace {

// A chain of nested visuals, each 100 narrower than its parent and placed
// 10 from its left edge, so a mirrored level lands 90 from it instead.
constexpr int kChainDepth = 6;
constexpr double kChainWidth = 1000.0;

struct FlowChain {
    std::array<std::shared_ptr<Visual>, kChainDepth> levels;
    std::shared_ptr<Visual> outsider = std::make_shared<Visual>();

    explicit FlowChain(int visualOnlyLevel)
    {
        for (int level = 0; level < kChainDepth; ++level) {
            levels[level] = std::make_shared<Visual>();
            if (level == 0)
                continue;
            if (level == visualOnlyLevel)
                levels[level - 1]->AddVisualChild(levels[level]);
            else
                levels[level - 1]->AddChild(levels[level]);
        }
        for (int level = 0; level < kChainDepth; ++level)
            levels[level]->Arrange(Rect { level == 0 ? 0.0 : 10.0, 0, kChainWidth - 100.0 * level, 10 });
    }
};

// The climb to the root shares one inherited-value walk between the levels'
// flow-direction reads; it must answer what each level answers on its own.
TEST(VisualTransforms, TransformToRootMirrorsEachLevelByItsParentsOwnFlowDirection)
{
    struct Case {
        const char* name;
        std::optional<int> rightToLeftAt;
        std::optional<int> leftToRightAt;
        std::optional<int> inheritsFromOutsiderAt; // the outsider is right-to-left
        int visualOnlyLevel;                       // joined without a logical parent; 0: none
        std::array<bool, kChainDepth> mirrored;    // the level's parent reads right-to-left
    };
    const Case cases[] = {
        { "right-to-left at the top", 0, {}, {}, 0, { false, true, true, true, true, true } },
        { "left-to-right again lower", 0, 3, {}, 0, { false, true, true, true, false, false } },
        { "right-to-left from the middle", 2, {}, {}, 0, { false, false, false, true, true, true } },
        { "inheritance redirected", {}, {}, 3, 0, { false, false, false, false, true, true } },
        { "inheritance broken", 0, {}, {}, 3, { false, true, true, true, false, false } },
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        FlowChain chain(row.visualOnlyLevel);
        chain.outsider->SetFlowDirection(FlowDirection::RightToLeft);
        if (row.rightToLeftAt)
            chain.levels[*row.rightToLeftAt]->SetFlowDirection(FlowDirection::RightToLeft);
        if (row.leftToRightAt)
            chain.levels[*row.leftToRightAt]->SetFlowDirection(FlowDirection::LeftToRight);
        if (row.inheritsFromOutsiderAt)
            chain.levels[*row.inheritsFromOutsiderAt]->SetInheritanceParentOverride(chain.outsider.get());

        double expectedX = 0;
        Matrix levelByLevel = Matrix::Identity();
        for (int level = kChainDepth - 1; level >= 0; --level) {
            if (level > 0)
                expectedX += row.mirrored[level] ? kChainWidth - 100.0 * (level - 1) - 10.0 - (kChainWidth - 100.0 * level)
                                                 : 10.0;
            levelByLevel = levelByLevel * chain.levels[level]->GetTransformToParent();
        }
        Matrix toRoot;
        ASSERT_TRUE(chain.levels.back()->TryGetTransformToRoot(toRoot));
        EXPECT_EQ(toRoot, levelByLevel);
        EXPECT_EQ(toRoot.Transform(Point { 0, 0 }), (Point { expectedX, 0 }));
    }
}

} // namespace
} // namespace Tovalin
