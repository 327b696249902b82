/*
 * Checks the descriptors of styled, attached and direct properties: names, type checks, callbacks,
 * applicability and fixed traits. Values cross the interface as ValueBox or std::any, so many
 * cases compare what happens to a value of exactly the registered type with what happens to any
 * other. The accessor functions register their property on first call and share it between tests,
 * so its metadata must not be altered by one test. Registrations that a test makes for itself use
 * a unique name where they could collide.
 */
#include "DescriptorTestSupport.h"

#include "tovalin/properties/AttachedProperty.h"
#include "tovalin/properties/DirectProperty.h"
#include "tovalin/properties/StyledProperty.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <any>
#include <cmath>
#include <limits>
#include <string>

using namespace DescriptorTesting;
using Tovalin::AttachedProperty;
using Tovalin::DirectProperty;
using Tovalin::PropertyFlags;
using Tovalin::StyledProperty;
using Tovalin::StyledPropertyMetadata;
using Tovalin::ValueBox;

namespace {

// Being in an anonymous namespace matters to the qualified name test, which looks for the
// compiler's spelling of it.
class Sized : public Widget {
public:
    // The initial value differs from the int default of 0, so a getter result can be told from the
    // descriptor's default.
    int Extent = 7;
};

// Width: default 1, never negative, NaN normalised to 0, coerced to at most 100.
const StyledProperty<double>* DescriptorWidthProperty()
{
    // The function-local static makes registration happen once, however many tests ask. The
    // validator is written as a negation so that NaN passes it, since every ordered comparison
    // with NaN is false; value >= 0 would refuse NaN.
    static const auto* property = StyledProperty<double>::Register<Widget>("Width",
        StyledPropertyMetadata<double>(1.0, PropertyFlags { .AffectsMeasure = true })
            .SetValidator([](const double& value) { return !(value < 0); })
            .SetNormalizer([](double value) { return std::isnan(value) ? 0.0 : value; })
            .SetCoercer([](const Tovalin::PropertyObject&, double value) { return std::min(value, 100.0); }));
    return property;
}

const StyledProperty<int>* FontSizeProperty()
{
    // The read-only registration and the Inherits flag are what the traits test reads back.
    static const auto* property = StyledProperty<int>::RegisterReadOnly<Widget>("FontSize",
        StyledPropertyMetadata<int>(12, PropertyFlags { .Inherits = true }));
    return property;
}

const AttachedProperty<Grid, Widget, int>* RowProperty()
{
    // Grid declares the property and Widget is the host it can be set on, so the two types must be
    // reported separately.
    static const auto* property = AttachedProperty<Grid, Widget, int>::Register("Row", StyledPropertyMetadata<int>(0));
    return property;
}

const DirectProperty<Sized, int>* ExtentProperty()
{
    // The getter is the only source of the value; nothing is stored by the property itself.
    static const auto* property
        = DirectProperty<Sized, int>::Register("Extent", [](const Sized& sized) { return sized.Extent; });
    return property;
}

} // namespace

TEST(PropertyDescriptor, QualifiedNameIsOwnerTypeNameDotSimpleName)
{
    EXPECT_STREQ(DescriptorWidthProperty()->QualifiedName(), "DescriptorTesting::Widget.Width");
    EXPECT_STREQ(DescriptorWidthProperty()->SimpleName(), "Width");
    EXPECT_STREQ(RowProperty()->QualifiedName(), "DescriptorTesting::Grid.Row");
    EXPECT_EQ(Tovalin::Detail::CompilerTypeName<Tovalin::ValueBox>(), "Tovalin::ValueBox");
    // Compilers spell an unnamed namespace differently, with braces, parentheses or quotes, so
    // only the common word is looked for.
    EXPECT_NE(std::string(ExtentProperty()->QualifiedName()).find("anonymous"), std::string::npos)
        << "a class in an anonymous namespace keeps the compiler's form of it";
}

TEST(PropertyDescriptor, TypeNameIsCutFromEitherCompilersSignature)
{
    struct Case {
        const char* Signature;
        const char* Name;
    };
    // In the first form the name ends at a semicolon or at the closing bracket, and its own angle
    // brackets must survive, as in Ns::Box<int>. In the second form the return type may hold angle
    // brackets too, so the name must be taken after the function's name, and the leading class,
    // struct or enum is dropped.
    const Case cases[] = {
        { "std::string_view Tovalin::Detail::CompilerTypeName() [with T = Tovalin::StyledObject; "
          "std::string_view = std::basic_string_view<char>]",
            "Tovalin::StyledObject" },
        { "std::string_view Tovalin::Detail::CompilerTypeName() [with T = Ns::Box<int>]", "Ns::Box<int>" },
        { "class std::basic_string_view<char,struct std::char_traits<char> > __cdecl "
          "Tovalin::Detail::CompilerTypeName<class Tovalin::StyledObject>(void)",
            "Tovalin::StyledObject" },
        { "x CompilerTypeName<struct Ns::Point>(void)", "Ns::Point" },
        { "x CompilerTypeName<enum Ns::Mode>(void)", "Ns::Mode" },
    };
    for (const Case& c : cases)
        EXPECT_EQ(Tovalin::Detail::ExtractCompilerTypeName(c.Signature), c.Name) << c.Signature;
}

TEST(PropertyDescriptor, AccessorsReturnOneRegisteredDescriptor)
{
    // Equal pointers show that callers can compare descriptors by address.
    EXPECT_EQ(DescriptorWidthProperty(), DescriptorWidthProperty());
    EXPECT_NE(DescriptorWidthProperty()->Id(), 0u);
    EXPECT_EQ(DescriptorWidthProperty()->ValueType(), typeid(double));
}

TEST(PropertyDescriptor, RegistrationRefusesBadSimpleNames)
{
    // A dot separates the owner from the simple name in the qualified name, so it is refused at
    // the start, at the end and in the middle.
    for (const char* name : { "", ".Width", "Width.", "A.B" }) {
        EXPECT_EQ(ExceptionMessageOf([&] { StyledProperty<int>::Register<Gadget>(name, StyledPropertyMetadata<int>()); }),
            "Property registration requires a non-empty simple name.")
            << '"' << name << '"';
    }
    // Direct properties go through a different Register, which must refuse the same names.
    EXPECT_EQ(ExceptionMessageOf([] { DirectProperty<Sized, int>::Register("A.B", [](const Sized&) { return 0; }); }),
        "Property registration requires a non-empty simple name.");
}

TEST(PropertyDescriptor, DefaultMustPassTheValidator)
{
    const std::string name = UniqueName("Rejected");
    auto registerRejected = [&] {
        StyledProperty<int>::Register<Gadget>(name.c_str(),
            StyledPropertyMetadata<int>(-1).SetValidator([](const int& value) { return value >= 0; }));
    };
    EXPECT_EQ(ExceptionMessageOf(registerRejected), "Property default value failed validation.");
    // Reusing the rejected name is the point: had the failed call claimed it, this second
    // registration would collide.
    EXPECT_NO_THROW(StyledProperty<int>::Register<Gadget>(name.c_str(), StyledPropertyMetadata<int>(1)))
        << "nothing was registered under the name";
}

TEST(PropertyDescriptor, StyledValueOperationsApplyTheCallbacksToValuesOfItsType)
{
    const auto& width = *DescriptorWidthProperty();
    Widget widget;
    const double nan = std::numeric_limits<double>::quiet_NaN();

    EXPECT_EQ(width.GetDefaultValue().Unbox<double>(), 1.0);
    EXPECT_EQ(width.GetDefaultValueFor(widget).Unbox<double>(), 1.0);

    EXPECT_TRUE(width.IsValidValue(ValueBox::Box(5.0)));
    EXPECT_FALSE(width.IsValidValue(ValueBox::Box(-5.0)));
    // An int is refused even though 5 would convert to a valid double; the box must hold exactly
    // the registered type.
    EXPECT_FALSE(width.IsValidValue(ValueBox::Box(5)));
    EXPECT_FALSE(width.IsValidValue(ValueBox()));
    EXPECT_FALSE(width.IsValidValueFor(widget, ValueBox::Box(-5.0)));

    EXPECT_EQ(width.NormalizeValue(widget, ValueBox::Box(nan)).Unbox<double>(), 0.0);
    // The callbacks take a double, so a box of another type bypasses them and comes back with its
    // type and value intact.
    EXPECT_EQ(width.NormalizeValue(widget, ValueBox::Box(3)).Unbox<int>(), 3);

    EXPECT_EQ(width.Coerce(widget, ValueBox::Box(500.0)).Unbox<double>(), 100.0);
    // Widget has no added registration, so both coercion paths use the property's own callback and
    // cap 500 at 100.
    EXPECT_EQ(width.CoerceForOwner(widget, ValueBox::Box(500.0)).Unbox<double>(), 100.0);
    EXPECT_EQ(width.Coerce(widget, ValueBox::Box(500)).Unbox<int>(), 500) << "another type is copied unchanged";
}

TEST(PropertyDescriptor, AreEqualNeedsBothBoxesOfTheValueType)
{
    struct Case {
        const char* Name;
        ValueBox A;
        ValueBox B;
        bool Equal;
    };
    // Two empty boxes are equal, but two equal ints are not, because this property holds doubles.
    // NaN is unequal to itself, as with the built-in comparison.
    const Case cases[] = {
        { "both empty", ValueBox(), ValueBox(), true },
        { "empty and full", ValueBox(), ValueBox::Box(1.0), false },
        { "equal values", ValueBox::Box(2.0), ValueBox::Box(2.0), true },
        { "different values", ValueBox::Box(2.0), ValueBox::Box(3.0), false },
        { "another type", ValueBox::Box(2), ValueBox::Box(2), false },
        { "NaN", ValueBox::Box(std::nan("")), ValueBox::Box(std::nan("")), false },
    };
    for (const Case& c : cases)
        EXPECT_EQ(DescriptorWidthProperty()->AreEqual(c.A, c.B), c.Equal) << c.Name;

    // The direct property applies the same rule with int as its type, so the verdicts for 2 and
    // 2.0 are reversed.
    EXPECT_TRUE(ExtentProperty()->AreEqual(ValueBox(), ValueBox()));
    EXPECT_TRUE(ExtentProperty()->AreEqual(ValueBox::Box(2), ValueBox::Box(2)));
    EXPECT_FALSE(ExtentProperty()->AreEqual(ValueBox::Box(2.0), ValueBox::Box(2.0)));
}

TEST(PropertyDescriptor, TypeErasedValuesMustHoldExactlyTheValueType)
{
    const auto& width = *DescriptorWidthProperty();
    const auto& extent = *ExtentProperty();
    // The two calls run in opposite directions: UnboxExpressionResult turns a std::any into a box,
    // and CheckStoredType turns a box into a std::any.
    EXPECT_EQ(width.UnboxExpressionResult(std::any(2.5)).Unbox<double>(), 2.5);
    EXPECT_EQ(std::any_cast<double>(width.CheckStoredType(ValueBox::Box(2.5))), 2.5);
    EXPECT_EQ(std::any_cast<int>(extent.CheckStoredType(ValueBox::Box(4))), 4);

    struct Case {
        std::function<void()> Action;
        const char* Message;
    };
    // The literal 2 makes an int and 2.0 a double, so each mismatch is one of type alone. An empty
    // box also fails the stored type check.
    const Case cases[] = {
        { [&] { width.UnboxExpressionResult(std::any(2)); }, "Property value type does not match the property registration." },
        { [&] { width.CheckStoredType(ValueBox()); }, "Stored property value type does not match the property registration." },
        { [&] { extent.UnboxExpressionResult(std::any(2.0)); }, "Direct property value type does not match the registration." },
        { [&] { extent.CheckStoredType(ValueBox::Box(2.0)); }, "Direct property getter returned the wrong value type." },
    };
    // Both the exception type and the text are checked, as the styled and direct kinds report the
    // same mistake in different words.
    for (const Case& c : cases) {
        EXPECT_THROW(c.Action(), std::invalid_argument) << c.Message;
        EXPECT_EQ(ExceptionMessageOf(c.Action), c.Message);
    }
}

TEST(PropertyDescriptor, StyledPropertyAppliesToItsClassAndDerivedClasses)
{
    const auto& width = *DescriptorWidthProperty();
    Widget widget;
    Grid grid;
    Gadget gadget;
    EXPECT_TRUE(width.IsApplicableTo(widget));
    EXPECT_TRUE(width.IsApplicableTo(grid));
    EXPECT_FALSE(width.IsApplicableTo(gadget));
    EXPECT_FALSE(width.FindOwnerMetadata(gadget).IsOwnerInstance);
    EXPECT_EQ(width.FindOwnerMetadata(gadget).Registration, nullptr);
    // A null registration key matches wherever the property applies, so it is accepted for the
    // derived Grid and refused for the unrelated Gadget.
    EXPECT_TRUE(width.MatchesOwnerRegistration(grid, nullptr));
    EXPECT_FALSE(width.MatchesOwnerRegistration(gadget, nullptr));
}

TEST(PropertyDescriptor, KindsAnswerTheirFixedTraits)
{
    const auto& width = *DescriptorWidthProperty();
    const auto& fontSize = *FontSizeProperty();
    const auto& row = *RowProperty();
    const auto& extent = *ExtentProperty();
    Widget widget;

    EXPECT_FALSE(width.IsReadOnly());
    EXPECT_FALSE(width.IsInheritable());
    EXPECT_EQ(width.GetOwnerFlags(widget), (PropertyFlags { .AffectsMeasure = true }));
    EXPECT_TRUE(fontSize.IsReadOnly());
    EXPECT_TRUE(fontSize.IsInheritable());

    EXPECT_TRUE(row.IsAttached());
    EXPECT_EQ(row.OwnerType(), typeid(Grid));
    EXPECT_EQ(row.HostType(), typeid(Widget));
    // The widget is not a Grid; applicability follows the host type, while the owner type only
    // names the declaring class.
    EXPECT_TRUE(row.IsApplicableTo(widget)) << "applies to every host, not only the declaring class";
    EXPECT_FALSE(row.IsApplicableTo(Gadget()));

    EXPECT_TRUE(extent.IsDirect());
    EXPECT_TRUE(extent.IsReadOnly());
    EXPECT_FALSE(extent.IsAttached());
    // A direct property answers with empty flags even for a widget it does not apply to, instead
    // of throwing.
    EXPECT_EQ(extent.GetOwnerFlags(widget), PropertyFlags {});
    // The default is a value-initialised int, not the 7 that a new object's getter would return.
    EXPECT_EQ(extent.GetDefaultValue().Unbox<int>(), 0);
    EXPECT_EQ(extent.HostType(), typeid(Sized));
}

TEST(PropertyDescriptor, DirectValuesComeFromTheOwnersGetter)
{
    Sized sized;
    sized.Extent = 42;
    Widget widget;
    EXPECT_EQ(ExtentProperty()->GetDirectValue(sized).Unbox<int>(), 42);
    // Each runtime type is answered once and remembered; asking again, or for
    // a class derived from the owner, gives the same answers.
    class LargerSized : public Sized {};
    LargerSized larger;
    // The second round asks after each type has already been answered, with a refused type between
    // two accepted ones, so a remembered answer given for the wrong type would show up.
    for (int round = 0; round < 2; ++round) {
        EXPECT_TRUE(ExtentProperty()->IsApplicableTo(sized));
        EXPECT_FALSE(ExtentProperty()->IsApplicableTo(widget));
        EXPECT_TRUE(ExtentProperty()->IsApplicableTo(larger));
    }

    EXPECT_EQ(ExceptionMessageOf([&] { ExtentProperty()->GetDirectValue(widget); }),
        "Direct property cannot be read from this object type.");
    // The wrong object type is an invalid argument, while asking a styled property for a getter
    // value is a logic error whatever the object. Since std::invalid_argument derives from
    // std::logic_error, the message check is what tells the two apart.
    EXPECT_THROW(ExtentProperty()->GetDirectValue(widget), std::invalid_argument);
    EXPECT_EQ(ExceptionMessageOf([&] { DescriptorWidthProperty()->GetDirectValue(widget); }),
        "Only direct properties provide a getter-backed value.");
    EXPECT_THROW(DescriptorWidthProperty()->GetDirectValue(widget), std::logic_error);
}

TEST(PropertyDescriptor, DirectPropertyRequiresAGetter)
{
    const std::string name = UniqueName("NoGetter");
    // The empty braces make a getter with no target, which is refused at registration rather than
    // at the first read.
    EXPECT_EQ(ExceptionMessageOf([&] { DirectProperty<Sized, int>::Register(name.c_str(), {}); }), "DirectProperty requires a getter.");
}
