// A text box edits text that comes from the keyboard, the clipboard and the
// input method, any of which may hand it arbitrary bytes. The input is read
// as a script of edits (replace, insert, select, move, undo, redo, outside
// writes); after every step the text must be well-formed UTF-8 and the caret
// and both selection ends must lie on caret stops of it. Refused text must
// change nothing; no step may throw anything but the designed refusal of an
// ill-formed outside write.

#include "tovalin/runtime/Utf8Validation.h"
#include "tovalin/styling/ControlTheme.h"
#include "tovalin/styling/ThemePackage.h"
#include "tovalin/text/TextBox.h"
#include "tovalin/text/UnicodeTextAnalysis.h"
#include "tovalin/themes/fluent/FluentResourceLookup.h"
#include "tovalin/themes/fluent/FluentTheme.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <typeinfo>

namespace {

using namespace Tovalin;

void Require(bool condition, int line = __builtin_LINE())
{
    if (condition)
        return;
    std::fprintf(stderr, "text-box-edits: check on line %d failed\n", line);
    std::abort();
}

class EditScript {
public:
    EditScript(const std::uint8_t* data, std::size_t size) noexcept
        : m_data(data)
        , m_size(size)
    {
    }

    bool AtEnd() const noexcept { return m_position >= m_size; }
    std::uint8_t Byte() noexcept { return AtEnd() ? 0 : m_data[m_position++]; }
    // Offsets reach a little past the text, and below 0, so clamping is exercised.
    std::int32_t Offset() noexcept { return static_cast<std::int32_t>(Byte()) - 8; }
    std::string Text()
    {
        // The length byte is read first: it moves the position the rest is measured from.
        const std::size_t wanted = Byte() % 24;
        const std::size_t length = std::min<std::size_t>(wanted, m_size - std::min(m_position, m_size));
        std::string text(reinterpret_cast<const char*>(m_data + m_position), length);
        m_position += length;
        return text;
    }

private:
    const std::uint8_t* m_data;
    std::size_t m_size;
    std::size_t m_position = 0;
};

// The Fluent theme's text box template, with its scroll viewer part, made once.
std::shared_ptr<IControlTemplate> FluentTextBoxTemplate()
{
    static const std::shared_ptr<IControlTemplate> found = [] {
        ThemePackage package;
        Themes::Fluent::FluentTheme().Build(std::nullopt, package);
        const std::shared_ptr<ControlTheme> theme
            = Themes::Fluent::GetControlThemeResource(package.GetResources(), ResourceKey<>::ForType(typeid(TextBox)));
        for (const StyleSetter& setter : theme->GetEffectiveSetters()) {
            if (&setter.GetProperty() == &TemplatedControl::TemplateProperty())
                return setter.GetConstantValue().Unbox<std::shared_ptr<IControlTemplate>>();
        }
        return std::shared_ptr<IControlTemplate>();
    }();
    Require(found != nullptr);
    return found;
}

std::shared_ptr<TextBox> MakeFuzzedTextBox()
{
    auto box = std::make_shared<TextBox>();
    box->SetTemplate(FluentTextBoxTemplate());
    box->ApplyTemplate();
    return box;
}

void CheckTextBoxInvariants(const TextBox& box)
{
    const std::string text = box.Text();
    Require(IsWellFormedUtf8(text));
    const UnicodeTextAnalysis analysis(text, 0, {});
    for (const std::int32_t offset : { box.CaretIndex(), box.SelectionStart(), box.SelectionEnd() }) {
        Require(offset >= 0 && static_cast<std::size_t>(offset) <= text.size());
        Require(static_cast<std::size_t>(offset) == text.size() || analysis.IsCaretStop(static_cast<std::size_t>(offset)));
    }
    Require(box.GetUndoRecords().size() <= TextBox::MaxUndoRecords);
}

// The text the undo history starts from: the last text written from outside.
void RunEdit(TextBox& box, EditScript& script, std::string& baseline)
{
    switch (script.Byte() % 12) {
    case 0: {
        const std::int32_t start = script.Offset();
        const std::int32_t end = script.Offset();
        box.ReplaceRange(start, end, script.Text(), false);
        break;
    }
    case 1:
        box.InsertText(script.Text(), true);
        break;
    case 2: {
        const std::int32_t caret = script.Offset();
        const std::int32_t start = script.Offset();
        box.SetCaretAndSelection({ caret, start, script.Offset() });
        break;
    }
    case 3:
        box.Undo();
        break;
    case 4:
        box.Redo();
        break;
    case 5:
        box.DeleteSelection();
        break;
    case 6: {
        const std::int32_t offset = script.Offset();
        box.MoveCaretTo(offset, (script.Byte() & 1) != 0);
        break;
    }
    case 7: {
        // An outside write: refused when ill-formed, and then nothing changes.
        const std::string before = box.Text();
        std::string text = script.Text();
        const bool valid = IsWellFormedUtf8(text);
        try {
            box.SetText(std::move(text));
            Require(valid);
            // Writing the same text changes nothing, so the history stays.
            if (box.Text() != before)
                baseline = box.Text();
        } catch (const std::invalid_argument&) {
            Require(!valid && box.Text() == before);
        }
        break;
    }
    case 8:
        box.SetValue(TextBox::CaretIndexProperty(), script.Offset());
        break;
    case 9:
        box.SetAcceptsReturn((script.Byte() & 1) != 0);
        box.SetMaxLength(script.Byte() % 8);
        break;
    case 10:
        box.SelectAll();
        break;
    case 11:
        box.SetComposition(script.Text(), script.Offset());
        box.CommitText(script.Text());
        break;
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    EditScript script(data, size);
    const std::shared_ptr<TextBox> box = MakeFuzzedTextBox();
    std::string baseline;
    for (int step = 0; step < 64 && !script.AtEnd(); ++step) {
        RunEdit(*box, script, baseline);
        CheckTextBoxInvariants(*box);
    }
    // The history holds every edit since the last outside write: undoing all
    // of it gives that text back, and redoing all of it the edited text.
    const std::string edited = box->Text();
    std::size_t undone = 0;
    while (box->CanUndo()) {
        ++undone;
        const std::size_t records = box->GetUndoRecords().size();
        box->Undo();
        Require(box->GetUndoRecords().size() < records);
        CheckTextBoxInvariants(*box);
    }
    Require(box->Text() == baseline);
    for (; undone > 0; --undone) {
        Require(box->CanRedo());
        box->Redo();
        CheckTextBoxInvariants(*box);
    }
    Require(box->Text() == edited);
    return 0;
}
