#pragma once
// A timer on the I/O service whose ticks hand work on: the tick runs on an I/O
// thread and only posts into a queue (it must not block, wait or capture).
// Periodic ticks keep to their schedule (each one period after the last was
// due), so a slow tick makes the next come sooner rather than drift.
//
// Thread-safe: Start, Once and Stop may come from any thread, a tick among
// them. A tick already running when Stop returns may still finish; no new one
// starts. The tick holds nothing of the timer's owner but what it captured.
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>

// Only named here: the full I/O service is for the users that run one, and
// it costs every user of a timer seconds to compile.
namespace boost::asio {
class io_context;
}

namespace ombrix::runtime {

class COmbrixTimer {
public:
    using Tick = std::function<void()>;

    COmbrixTimer(boost::asio::io_context& ioService, Tick tick);
    // Stops: no tick starts after it.
    ~COmbrixTimer();
    COmbrixTimer(const COmbrixTimer&) = delete;
    COmbrixTimer& operator=(const COmbrixTimer&) = delete;

    // A tick every period (at least 1 ms) from now on, the first one period
    // from now; replaces whatever was armed.
    void Start(std::chrono::milliseconds period);
    // One tick after the delay (0: as soon as an I/O thread is free), to the
    // clock's own precision; replaces whatever was armed.
    void Once(std::chrono::steady_clock::duration delay);
    void Stop();
    // A tick is still to come.
    bool IsArmed() const;

private:
    struct CState;
    void Arm(std::chrono::steady_clock::duration delay, std::chrono::milliseconds period);

    std::shared_ptr<CState> m_spState;
};

}  // namespace ombrix::runtime
