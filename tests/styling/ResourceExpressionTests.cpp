#include "tovalin/styling/ResourceExpression.h"

#include <gtest/gtest.h>

using namespace Tovalin;

TEST(ResourceExpression, CreateKeepsTheReferenceAndKnowsItsOwner)
{
    const auto reference = StyleResourceReference::FromNamedReference<double>({ "ResourceExpressionTests.Size", 1 });
    const std::shared_ptr<ResourceExpression> expression = ResourceExpression::Create(reference);
    ASSERT_NE(expression, nullptr);
    EXPECT_EQ(expression->GetReference().key, ResourceKey<>("ResourceExpressionTests.Size"));
    EXPECT_EQ(*expression->GetReference().valueType, typeid(double));
    EXPECT_EQ(expression->GetReference().dynamic, 1);
    EXPECT_EQ(expression->weak_from_this().lock(), expression);
    EXPECT_TRUE(expression->ProvidesValue());
    EXPECT_FALSE(expression->UpdateSource());
}
