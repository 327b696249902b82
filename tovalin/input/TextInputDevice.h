#pragma once

#include "tovalin/input/RawInputRecords.h"

namespace Tovalin {

class IInputRoot;

// One input-method report as the text input device receives it: the
// platform record with the root that received it, and whether a handler or
// the default action took it.
template <class Input>
struct TextDeviceRecord {
    IInputRoot* root = nullptr;
    Input input;
    // Written by the device.
    bool handled = false;
};

using TextInputRecord = TextDeviceRecord<PlatformTextInputEvent>;
using TextCompositionRecord = TextDeviceRecord<PlatformTextCompositionEvent>;
using TextCandidateRecord = TextDeviceRecord<TextCandidateEvent>;
using TextTransactionRecord = TextDeviceRecord<PlatformTextInputTransaction>;

// Raises "Control.TextInput", "Control.TextComposition" and
// "Control.TextCandidates" on the keyboard target for the reports of the
// window's current input-method session while the window is active; what no
// handler takes goes back to the window's text input method manager (or its
// default candidate list). A report that the focus or the window overtook
// is dropped. UI thread only.
class TextInputDevice {
public:
    // Each writes the record's handled flag and refuses a report delivered
    // from inside another one's handling with std::logic_error.
    void HandleTextInput(TextInputRecord& record);
    void HandleComposition(TextCompositionRecord& record);
    void HandleTextCandidates(TextCandidateRecord& record);
    // Clears the composition, deletes around the caret, commits text and
    // shows a new composition, in that order.
    void HandleTransaction(TextTransactionRecord& record);

private:
    class Report;

    template <class Work>
    void RunReport(IInputRoot* root, TextInputSessionId sessionId, Work&& work);

    bool m_processing = false;
};

} // namespace Tovalin
