/*
 * Exercises PathIcon's foreground brush, its automation peer, its template part and the way its
 * Data takes part in layout. Each test builds its own icon, so no state passes from one to the
 * next. One helper supplies a template whose root is a bare Path, registered under its part name
 * only on request, so that a single test can cover both forms. The other reduces a brush to its
 * colour, because brushes created separately are different objects even when they look the same.
 */
#include "tovalin/automation/RoleAutomationPeer.h"
#include "tovalin/controls/Decorator.h"
#include "tovalin/rendering/PathGeometry.h"
#include "tovalin/rendering/PathIcon.h"
#include "tovalin/rendering/Shape.h"
#include "tovalin/styling/ControlTemplate.h"
#include "tovalin/tree/SolidColorBrush.h"

#include <gtest/gtest.h>

#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace Tovalin {
namespace {

std::shared_ptr<ControlTemplate<PathIcon>> IconTemplate(bool withPart)
{
    // The flag is captured by value because the template keeps the lambda and runs it when it is
    // applied, after this function has returned.
    return ControlTemplate<PathIcon>::Create([withPart](PathIcon&, TemplateBuildContext& context) {
        auto path = std::make_shared<Path>();
        if (withPart)
            context.RegisterPart("PART_Path", path);
        return std::static_pointer_cast<Visual>(path);
    });
}

Color ColorOf(const std::shared_ptr<Brush>& brush)
{
    // A null brush or a brush of another type yields a default Color, so a wrong brush shows up as
    // a failed comparison and not as a null dereference.
    const auto* solid = dynamic_cast<const SolidColorBrush*>(brush.get());
    return solid != nullptr ? solid->GetColor() : Color {};
}

TEST(PathIcon, ForegroundDefaultsToBlackAndTransparentStoresNoBrush)
{
    auto icon = std::make_shared<PathIcon>();
    EXPECT_EQ(ColorOf(icon->GetForeground()), Color::FromArgb(255, 0, 0, 0));
    icon->SetForeground(Color::FromArgb(255, 10, 20, 30));
    EXPECT_EQ(ColorOf(icon->GetForeground()), Color::FromArgb(255, 10, 20, 30));
    // Only the alpha matters here: the colour channels are those of the call before, yet the
    // getter now returns null. Code that reads the foreground must therefore expect an absent
    // brush.
    icon->SetForeground(Color::FromArgb(0, 10, 20, 30));
    EXPECT_EQ(icon->GetForeground(), nullptr);
}

TEST(PathIcon, InheritsTheContainersForegroundUntilItSetsItsOwn)
{
    auto container = std::make_shared<Decorator>();
    auto icon = std::make_shared<PathIcon>();
    container->SetChild(icon);
    // The brush is set after the icon was attached, so the inherited value has to reach a child
    // that is already in the tree.
    const auto blue = SolidColorBrush::Create(Color::FromArgb(255, 0, 0, 255));
    container->SetValue(TextElement::ForegroundProperty(), blue);
    // Pointers are compared: the icon hands out the container's own brush object, not an equal
    // copy.
    EXPECT_EQ(icon->GetForeground(), blue);
    icon->SetForeground(Color::FromArgb(255, 255, 0, 0));
    EXPECT_EQ(ColorOf(icon->GetForeground()), Color::FromArgb(255, 255, 0, 0));
}

TEST(PathIcon, ReportsAnImagePeerAndItsOptionalPart)
{
    auto icon = std::make_shared<PathIcon>();
    const auto peer = std::dynamic_pointer_cast<RoleAutomationPeer>(icon->GetAutomationPeer());
    ASSERT_NE(peer, nullptr);
    EXPECT_EQ(peer->GetClassName(), "PathIcon");
    EXPECT_EQ(peer->GetAutomationControlType(), AutomationControlType::Image);

    std::vector<TemplatePartKey> keys;
    icon->VisitTemplatePartNames(TemplatePartVisitor(&keys, [](void* context, const TemplatePartKey& key) {
        static_cast<std::vector<TemplatePartKey>*>(context)->push_back(key);
    }));
    ASSERT_EQ(keys.size(), 1u);
    EXPECT_EQ(keys[0].name, StringInterner::Intern("PART_Path"));
    EXPECT_FALSE(keys[0].required);
}

TEST(PathIcon, AppliesTemplatesWithOrWithoutThePathPart)
{
    for (bool withPart : { true, false }) {
        SCOPED_TRACE(withPart);
        auto icon = std::make_shared<PathIcon>();
        icon->SetTemplate(IconTemplate(withPart));
        EXPECT_NO_THROW(icon->ApplyTemplate());
        EXPECT_NE(icon->GetTemplateRoot(), nullptr);
        // Without Data the template's path has no natural size; measured
        // unbounded, as the theme's Viewbox measures it, it wants nothing.
        const double unbounded = std::numeric_limits<double>::infinity();
        icon->Measure(Size { unbounded, unbounded });
        EXPECT_EQ(icon->GetDesiredSize(), Size {});
    }
}

TEST(PathIcon, DataAffectsMeasure)
{
    auto icon = std::make_shared<PathIcon>();
    auto data = std::make_shared<PathGeometry>(PathGeometry::ParseSvg("M 4.25 6.25 L 8 10 L 11.75 6.25", Rect { 0, 0, 16, 16 }));
    icon->SetData(data);
    EXPECT_EQ(icon->GetData(), data);
    // The flags are read from the property itself; no layout pass runs in this test.
    EXPECT_TRUE(PathIcon::DataProperty().Flags().AffectsMeasure);
    EXPECT_TRUE(PathIcon::DataProperty().Flags().AffectsRender);
}

} // namespace
} // namespace Tovalin
