#pragma once

#include "tovalin/input/PointerEventArgs.h"
#include "tovalin/platform/Thickness.h"
#include "tovalin/properties/Point.h"
#include "tovalin/properties/Rect.h"
#include "tovalin/properties/Size.h"
#include "tovalin/text/TextLayout.h"

#include <string>

namespace Tovalin {
class TemplatedControl;
class TextBox;
}

namespace Scrivlet {

// Laid-out size of a text in the control's font; wrap breaks lines at maxWidth.
Tovalin::Size MeasureNoteText(const Tovalin::TemplatedControl& control, std::string text, double maxWidth, bool wrap);

// Height of one line in the control's font.
double MeasureNoteLineHeight(const Tovalin::TemplatedControl& control);

// The layout request a note's box measures its text with, at the widest the
// box may grow (its maximum width, padding included).
Tovalin::TextLayoutRequest NoteMeasuringRequest(const Tovalin::TextBox& box, std::string text, double maximumWidth);

// The size a note's box should have for its text plus the input method's
// uncommitted text at the caret, padding included, within the given bounds
// (the maximum wins over the minimum).
Tovalin::Size MeasureNoteBox(
    const Tovalin::TextBox& box, const std::string& compositionText, Tovalin::Size minimum, Tovalin::Size maximum);

// The size of a note's box around content of the given size (the text's
// width, 0 for none, and its height), within the given bounds.
Tovalin::Size NoteBoxSize(
    const Tovalin::Thickness& padding, Tovalin::Size content, Tovalin::Size minimum, Tovalin::Size maximum) noexcept;

// Whether a press ends the note: a left or right press off the box. Edges count as inside.
bool IsOutsidePress(const Tovalin::Rect& box, Tovalin::Point point, Tovalin::PointerButton button) noexcept;

} // namespace Scrivlet
