/*
 * Checks how a ValidationPresenter mirrors the validation state of the control it holds as
 * content: in its Result property, in the pseudo-classes invalid and pending, and in the text and
 * visibility of the PART_Message template part. PresenterScene builds a presenter around a plain
 * control, the tests change validation on that control or swap the content or template, and Read
 * gathers what is then shown into one Shown value to compare. No layout pass or event loop runs in
 * between, so an update must be complete when the call that caused it returns.
 */
#include "tests/support/CodeTemplate.h"
#include "tests/support/ExceptionMessage.h"
#include "tovalin/controls/Validation.h"
#include "tovalin/library/content/ValidationPresenter.h"
#include "tovalin/properties/PropertyChangedEventArgs.h"
#include "tovalin/text/TextBlock.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace Tovalin {
namespace {

using Testing::ApplyPartsTemplate;
using Testing::ExceptionMessageOf;
using Testing::MakeCodeTemplatePart;

// What the presenter shows, read back in one piece.
struct Shown {
    ValidationKind kind = ValidationKind::Valid;
    std::string result;
    bool invalid = false;
    bool pending = false;
    std::string message;
    bool messageVisible = false;

    // Compares the message text even when the part is hidden, so text left over from an earlier
    // result fails a test too.
    friend bool operator==(const Shown&, const Shown&) = default;
    // GoogleTest prints both sides of a failed EXPECT_EQ through this operator.
    friend std::ostream& operator<<(std::ostream& out, const Shown& shown)
    {
        return out << "{kind " << static_cast<int>(shown.kind) << ", result '" << shown.result << "', invalid " << shown.invalid
                   << ", pending " << shown.pending << ", message '" << shown.message << "', visible " << shown.messageVisible << "}";
    }
};

// Equals the field defaults: a valid result without a message, no pseudo-class, and a message part
// that is empty and hidden.
const Shown kNothingShown {};

// The message is expected twice, once in the result and once in the part. The part is always
// expected visible, so pass a message that isn't empty.
Shown InvalidShown(const std::string& message) { return { ValidationKind::Invalid, message, true, false, message, true }; }
// An empty message still sets the pending pseudo-class but keeps the part hidden: PendingShown("")
// differs from kNothingShown only in kind and pending.
Shown PendingShown(const std::string& message) { return { ValidationKind::Pending, message, false, true, message, !message.empty() }; }

// A presenter with a message part, showing a plain control as its content.
struct PresenterScene {
    PresenterScene()
    {
        // The template goes on before the content, so in each test the message part already exists
        // when the first validation result arrives.
        ApplyPartsTemplate(*presenter, { MakeCodeTemplatePart<TextBlock>("PART_Message") });
        presenter->SetContent(ContentValue(std::shared_ptr<Visual>(box)));
    }

    // Looks the part up on each call instead of caching it, because a test may apply another
    // template. Returns null when the current template has no such part.
    std::shared_ptr<TextBlock> MessagePart() const
    {
        return std::dynamic_pointer_cast<TextBlock>(presenter->FindTemplatePart("PART_Message"));
    }

    Shown Read() const
    {
        Shown shown;
        const ValidationResult result = presenter->GetResult();
        shown.kind = result.GetKind();
        shown.result = result.Message();
        shown.invalid = presenter->HasPseudoClass("invalid");
        shown.pending = presenter->HasPseudoClass("pending");
        // Without a part, message and messageVisible keep their defaults, so a missing part reads
        // the same as an empty, hidden one.
        if (const std::shared_ptr<TextBlock> part = MessagePart()) {
            shown.message = part->GetText();
            shown.messageVisible = part->GetIsVisible();
        }
        return shown;
    }

    std::shared_ptr<ValidationPresenter> presenter = std::make_shared<ValidationPresenter>();
    std::shared_ptr<Control> box = std::make_shared<Control>();
};

class ValidationPresenterTest : public ::testing::Test, public PresenterScene {};

TEST(ValidationPresenter, FollowsTheContentControlsValidation)
{
    struct Case {
        const char* name;
        // Receives the vector from the loop so that a registered source outlives the lambda and is
        // still held when Read runs.
        std::function<void(PresenterScene&, std::vector<ValidationSubscription>&)> act;
        Shown expected;
    };
    const Case cases[] = {
        { "nothing set", [](auto&, auto&) {}, kNothingShown },
        { "attached error", [](auto& t, auto&) { Validation::SetResult(*t.box, ValidationResult::Error("Hot key taken")); },
            InvalidShown("Hot key taken") },
        { "attached error cleared",
            [](auto& t, auto&) {
                Validation::SetResult(*t.box, ValidationResult::Error("Hot key taken"));
                Validation::ClearResult(*t.box);
            },
            kNothingShown },
        { "pending source", [](auto& t, auto& sources) {
              sources.push_back(Validation::RegisterSource(*t.box));
              sources.back().SetResult(ValidationResult(ValidationKind::Pending, "Checking"));
          },
            PendingShown("Checking") },
        { "pending without message", [](auto& t, auto&) { Validation::SetResult(*t.box, ValidationResult(ValidationKind::Pending, "")); },
            PendingShown("") },
        { "source error over attached pending",
            [](auto& t, auto& sources) {
                // The attached result and the source are both present at the end. The error has to
                // win over the pending state, and its own message is shown, not "Checking".
                Validation::SetResult(*t.box, ValidationResult(ValidationKind::Pending, "Checking"));
                sources.push_back(Validation::RegisterSource(*t.box));
                sources.back().SetResult(ValidationResult::Error("Reserved"));
            },
            InvalidShown("Reserved") },
        { "source released",
            [](auto& t, auto& sources) {
                sources.push_back(Validation::RegisterSource(*t.box));
                sources.back().SetResult(ValidationResult::Error("Reserved"));
                // The subscription object stays in the vector, so it is the explicit Release, not
                // its destruction, that has to take the error away.
                sources.back().Release();
            },
            kNothingShown },
        { "text content", [](auto& t, auto&) {
              // The error stays attached to the box, but the box is no longer the content. Plain
              // text has no validation of its own, so the presenter must drop what it showed.
              Validation::SetResult(*t.box, ValidationResult::Error("Hot key taken"));
              t.presenter->SetContent(ContentValue::FromData(std::string("text")));
          },
            kNothingShown },
        { "no content", [](auto& t, auto&) {
              Validation::SetResult(*t.box, ValidationResult::Error("Hot key taken"));
              t.presenter->ClearContent();
          },
            kNothingShown },
    };
    for (const Case& c : cases) {
        // A new scene for each case keeps results and content of one case out of the next.
        PresenterScene scene;
        std::vector<ValidationSubscription> sources;
        c.act(scene, sources);
        EXPECT_EQ(scene.Read(), c.expected) << c.name;
    }
}

TEST_F(ValidationPresenterTest, ReplacedContentNoLongerReachesThePresenter)
{
    // Both controls carry a result before the swap, so the presenter must pick up the state of the
    // new content at once instead of waiting for its next change.
    Validation::SetResult(*box, ValidationResult::Error("old"));
    auto next = std::make_shared<Control>();
    Validation::SetResult(*next, ValidationResult(ValidationKind::Pending, "new"));

    presenter->SetContent(ContentValue(std::shared_ptr<Visual>(next)));
    EXPECT_EQ(Read(), PendingShown("new"));
    // A write to the replaced control would show "old again" here if the presenter were still
    // listening to it.
    Validation::SetResult(*box, ValidationResult::Error("old again"));
    EXPECT_EQ(Read(), PendingShown("new"));
    // Clearing the current content's result must lead to nothing shown, not back to the error the
    // replaced control still has.
    Validation::ClearResult(*next);
    EXPECT_EQ(Read(), kNothingShown);
}

TEST_F(ValidationPresenterTest, ATemplateWithoutTheMessagePartStillSetsResultAndPseudoClasses)
{
    // Replaces the constructor's template with one that has no parts, while the content stays in
    // place.
    ApplyPartsTemplate(*presenter, {});
    Validation::SetResult(*box, ValidationResult::Error("Reserved"));
    EXPECT_EQ(Read(), (Shown { ValidationKind::Invalid, "Reserved", true, false, "", false }));

    // A message part of a later template shows the current message at once.
    ApplyPartsTemplate(*presenter, { MakeCodeTemplatePart<TextBlock>("PART_Message") });
    EXPECT_EQ(Read(), InvalidShown("Reserved"));
}

TEST_F(ValidationPresenterTest, AnUpdateAskedForDuringAnUpdateRunsAfterIt)
{
    int depth = 0;
    int deepest = 0;
    // The handler changes validation while the presenter is still announcing "first". If that ran
    // a nested update, the handler would be entered again before its decrement and depth would
    // reach 2. The subscription is held in a local so that it lasts for the whole test.
    Subscription onResult = presenter->SubscribePropertyChanged(ValidationPresenter::ResultProperty(), [&](const PropertyChangedEventArgs&) {
        ++depth;
        deepest = std::max(deepest, depth);
        // Limits the feedback to one round: the notification for "second" fails this check, so the
        // handler doesn't write again.
        if (presenter->GetResult().Message() == "first")
            Validation::SetResult(*box, ValidationResult::Error("second"));
        --depth;
    });

    Validation::SetResult(*box, ValidationResult::Error("first"));
    // A value of 1 shows both that the handler ran and that its calls never overlapped.
    EXPECT_EQ(deepest, 1);
    EXPECT_EQ(Read(), InvalidShown("second"));
}

TEST_F(ValidationPresenterTest, ResultIsReadOnlyAndThePresenterNamesItsPart)
{
    EXPECT_STREQ(ValidationPresenter::ResultProperty().QualifiedName(), "Tovalin::ValidationPresenter.Result");
    // Catches by the base class, so the test fixes the message but not the exact exception type.
    EXPECT_EQ(ExceptionMessageOf<std::exception>([&] {
        presenter->SetValue(ValidationPresenter::ResultProperty(), ValidationResult::Error("x"));
    }),
        "Read-only properties cannot be written by the value engine.");

    std::vector<std::string> names;
    // A part key holds an interned name, which has to be turned back into text before it can be
    // compared.
    auto collect = [&](const TemplatePartKey& key) { names.push_back(std::string(StringInterner::GetString(key.name))); };
    presenter->VisitTemplatePartNames(TemplatePartVisitor::For(collect));
    EXPECT_EQ(names, std::vector<std::string> { "PART_Message" });
    EXPECT_EQ(presenter->GetControlThemeKey(), Control::ControlThemeKey::ForType(typeid(ValidationPresenter)));
}

} // namespace
} // namespace Tovalin
