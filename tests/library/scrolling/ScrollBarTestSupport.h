/*
 * Builds a scroll bar template in code and records the scroll events that a bar raises.
 * ApplyScrollBarTemplate creates fresh parts inside the template callback and returns them, so a
 * test can raise events directly on a thumb or button and read the track's values. A
 * ScrollRecorder constructed after the setup then holds, in order, what the bar reported for those
 * events.
 */
#pragma once

#include "tovalin/controls/Panel.h"
#include "tovalin/library/buttons/ButtonBase.h"
#include "tovalin/library/ranges/Thumb.h"
#include "tovalin/library/ranges/Track.h"
#include "tovalin/library/scrolling/ScrollBar.h"

#include "tests/support/CodeTemplate.h"

#include <memory>
#include <vector>

namespace Tovalin::Testing {

// The parts of a scroll bar template built in code: a track with a thumb and
// two page buttons, and optionally two line buttons.
struct ScrollBarParts {
    // Parts left out by the flags of ApplyScrollBarTemplate stay null, so check the flags before
    // dereferencing one.
    std::shared_ptr<Track> track;
    std::shared_ptr<Thumb> thumb;
    std::shared_ptr<ButtonBase> decrease;
    std::shared_ptr<ButtonBase> increase;
    std::shared_ptr<ButtonBase> lineUp;
    std::shared_ptr<ButtonBase> lineDown;
};

// Applies a fresh template to the bar and hands back the parts it built.
inline ScrollBarParts ApplyScrollBarTemplate(ScrollBar& bar, bool withLineButtons = true, bool withTrack = true)
{
    ScrollBarParts parts;
    ApplyCodeTemplate<ScrollBar>(bar, [&parts, withLineButtons, withTrack](ScrollBar&, TemplateBuildContext& context) {
        auto root = std::make_shared<Panel>();
        auto addPart = [&](const char* name, std::shared_ptr<Visual> element) {
            root->AddChild(element);
            context.RegisterPart(name, std::move(element));
        };
        if (withLineButtons) {
            parts.lineUp = std::make_shared<ButtonBase>();
            addPart("PART_LineUpButton", parts.lineUp);
        }
        if (withTrack) {
            parts.track = std::make_shared<Track>();
            parts.thumb = std::make_shared<Thumb>();
            parts.decrease = std::make_shared<ButtonBase>();
            parts.increase = std::make_shared<ButtonBase>();
            // The thumb and page buttons are handed to the track and are not registered by name;
            // PART_Track is the one name that leads to them.
            parts.track->SetThumb(parts.thumb);
            parts.track->SetDecreaseButton(parts.decrease);
            parts.track->SetIncreaseButton(parts.increase);
            addPart("PART_Track", parts.track);
        }
        if (withLineButtons) {
            parts.lineDown = std::make_shared<ButtonBase>();
            addPart("PART_LineDownButton", parts.lineDown);
        }
        return std::static_pointer_cast<Visual>(root);
    });
    return parts;
}

// Records every "ScrollBar.Scroll" that reaches the bar.
struct ScrollRecorder {
    struct Entry {
        ScrollEventType type;
        double newValue;
    };

    // The handler captures this, so a recorder must stay at the address where it was constructed
    // and must not be copied or moved.
    explicit ScrollRecorder(ScrollBar& bar)
        : subscription(bar.SubscribeHandler(
              ScrollBar::ScrollEvent(),
              [this](LogicalObject&, RoutedEventArgs& args) {
                  const auto& scroll = static_cast<const ScrollEventArgs&>(args);
                  entries.push_back({ scroll.GetScrollType(), scroll.GetNewValue() });
              },
              nullptr, RoutingStrategies::Bubble, true))
    {
    }

    // Declared before the subscription, so it is constructed first and destroyed last, and the
    // handler has a live vector for as long as it is subscribed.
    std::vector<Entry> entries;
    Subscription subscription;
};

} // namespace Tovalin::Testing
