/*
 * Checks how boxed content becomes a data context, for an empty box, a string and an observable
 * object, and when two contexts are equal.
 */
#include "tovalin/properties/DataContextValue.h"
#include "tovalin/runtime/ObservableObject.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <typeinfo>

namespace Tovalin {
namespace {

class ContextModel final : public ObservableObject {};

TEST(DataContextValue, FromContentKeepsACopyAndNamesTheObservableObjectItHolds)
{
    EXPECT_TRUE(DataContextValue::FromContent(ValueBox {}).IsEmpty());

    const DataContextValue text = DataContextValue::FromContent(ValueBox::Box(std::string("text")));
    ASSERT_NE(text.value, nullptr);
    EXPECT_EQ(text.value->Unbox<std::string>(), "text");
    EXPECT_EQ(text.owner, nullptr);
    EXPECT_EQ(*text.type, typeid(std::string));
    // With no owner, the identity is the address of this context's own copy.
    EXPECT_EQ(text.identity, text.value.get());

    auto model = std::make_shared<ContextModel>();
    // The box holds a pointer to the base class, yet the type reported below is that of the object
    // itself, ContextModel.
    const ValueBox boxed = ValueBox::Box(std::static_pointer_cast<ObservableObject>(model));
    const DataContextValue first = DataContextValue::FromContent(boxed);
    EXPECT_EQ(first.owner, model);
    EXPECT_EQ(*first.type, typeid(ContextModel));
    EXPECT_EQ(first.identity, model.get());
    EXPECT_EQ(first, DataContextValue::FromContent(boxed)) << "the same object through two copies";
    EXPECT_FALSE(text == DataContextValue::FromContent(ValueBox::Box(std::string("text"))))
        << "equal text in two copies is not the same context";
}

} // namespace
} // namespace Tovalin
