#pragma once
// When a capture cycle is due. Cycles come a whole interval apart, as ever;
// but a cycle that found the screen still lets the next one start as soon as
// something is drawn, so a change after a quiet spell reaches the viewers at
// once instead of at the next tick.
#include <chrono>
#include <functional>
#include <memory>
#include <optional>

#include "platform/screen/OmbrixScreen.h"

namespace ombrix::screen {

class COmbrixCyclePacer {
public:
    using Clock = std::function<std::chrono::steady_clock::time_point()>;
    // Waits at most the duration for a stop; true once stopped.
    using StopWait = std::function<bool(std::chrono::milliseconds)>;
    enum class Wake { Tick, Damage, Stopped };

    // watch null: ticks only, as where the screen reports no drawing.
    explicit COmbrixCyclePacer(std::shared_ptr<ombrix::platform::screen::IOmbrixDamage> watch, Clock clock = nullptr);

    // A cycle starts now (at start, read from the same clock): notes whether
    // anything was drawn since the last. The first cycle counts as still.
    void CycleStarted();
    void CycleStarted(std::chrono::steady_clock::time_point start);
    // Waits until the next cycle is due: interval after the last start, or,
    // after a still cycle, the first drawing. A stop is heard within a short
    // slice while drawing is waited for. The clock is read once.
    Wake WaitNext(std::chrono::milliseconds interval, const StopWait& stopWait);

    // The same wait for an owner on a timer, without blocking. BeginWait
    // answers when to look first (the clock is read once), to the clock's
    // precision: rounded up to the millisecond, every cycle would start up to
    // a millisecond late and the cycles would drift away from changes that
    // come at their own rate. Each Look after the delay last answered says
    // whether the cycle is due (Tick, or Damage after a still cycle) and,
    // when it is not, sets the delay to the next look. Drawing is looked for
    // at least every kLookSlice.
    static constexpr std::chrono::milliseconds kLookSlice{10};
    std::chrono::steady_clock::duration BeginWait(std::chrono::milliseconds interval);
    std::optional<Wake> Look(std::chrono::milliseconds& next);

private:
    std::shared_ptr<ombrix::platform::screen::IOmbrixDamage> m_spWatch;
    Clock m_clock;
    // Where the interval counts from.
    std::chrono::steady_clock::time_point m_started{};
    bool m_bStill = false;
    bool m_bFirst = true;
    // Between BeginWait and the Look that finds the cycle due.
    std::chrono::milliseconds m_left{0};
    bool m_bWatching = false;
};

}  // namespace ombrix::screen
