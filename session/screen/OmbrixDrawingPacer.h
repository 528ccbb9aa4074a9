#pragma once
// When the next capture cycle of an owner that follows the drawing is due.
// Captures (cycles that read drawing) keep at least an interval apart, the
// most frames a second there may be; drawing reported when the last capture
// is an interval ago or more is captured as soon as it is done, else at the
// end of that interval. Done means no more reported for kSettle: the server
// reports a large drawing in pieces as it carries out its requests (a whole
// screen put is dozens of them), and a capture at the first piece would show
// a torn picture and leave the rest for an interval later; a drawing that
// never pauses is captured kMaxSettle after its capture was due. While nothing is drawn a cycle still comes an interval after the
// last one (the viewers get the pointer), and it holds up no capture: a
// change drawn just after it is read at once. No grid: how soon a change is
// read depends on when it is drawn, never on the phase of earlier cycles.
//
// The owner asks Due whenever it is woken (by its timer or by the drawing)
// and starts a cycle once the answer is not later than now. Used from one
// thread; the clock is the owner's.
#include <chrono>
#include <memory>
#include <optional>

#include "platform/screen/OmbrixScreen.h"

namespace ombrix::screen {

class COmbrixDrawingPacer {
public:
    using TimePoint = std::chrono::steady_clock::time_point;
    static constexpr std::chrono::milliseconds kSettle{3};
    static constexpr std::chrono::milliseconds kMaxSettle{40};

    // watch null: the screen reports no drawing; every cycle is then a
    // capture, an interval apart.
    COmbrixDrawingPacer(std::shared_ptr<ombrix::platform::screen::IOmbrixDamage> watch,
                        std::chrono::milliseconds interval);

    // Whether drawing waits to be read, without waiting; always true without
    // a watch.
    bool Drawn();
    // When the next cycle is due, at now or later: the next capture when
    // drawn, else the next cycle without drawing. Remembered as the time the
    // next cycle was due. Once a capture is due, each call looks whether the
    // drawing goes on (and takes what it reported, for the capture).
    TimePoint Due(TimePoint now, bool drawn);
    // A cycle starts at start: takes what was drawn from the watch (a
    // capture when anything was, or everything may have been, and always the
    // first). A cycle that starts late for its due time (a timer's delay, a
    // busy worker) counts from that time, so lateness does not add up.
    void CycleStarted(TimePoint start);

private:
    // A capture is due at now: when the drawing is done.
    TimePoint Settled(TimePoint now);

    std::shared_ptr<ombrix::platform::screen::IOmbrixDamage> m_spWatch;
    const std::chrono::milliseconds m_interval;
    bool m_bFirst = true;
    TimePoint m_lastCycle{};
    TimePoint m_lastCapture{};
    std::optional<TimePoint> m_due;
    // While a due capture waits for the drawing to be done: since when it is
    // due, when to look again, and whether drawing was taken meanwhile.
    std::optional<TimePoint> m_settleSince;
    std::optional<TimePoint> m_nextLook;
    bool m_bHeld = false;
};

}  // namespace ombrix::screen
