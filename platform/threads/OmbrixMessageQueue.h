#pragma once
// Inside the thread message layer: one queue per thread, shared by the thread
// part (OmbrixThreads.cpp) and the window part (OmbrixWindowMessages.cpp).
// Not for callers of the layer.
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/threads/OmbrixThreads.h"

namespace ombrix::platform::threads {

namespace detail {

using TimePoint = std::chrono::steady_clock::time_point;

// Now by the message clock (the steady clock unless a test put its own).
TimePoint MessageClockNow();

struct CTimer {
    WindowHandle m_hWindow;  // 0 for a thread timer
    std::uintptr_t m_nId;
    std::chrono::milliseconds m_interval;
    TimePoint m_due;
};

struct CMessageQueue {
    CMessageQueue();
    ~CMessageQueue();
    CMessageQueue(const CMessageQueue&) = delete;
    CMessageQueue& operator=(const CMessageQueue&) = delete;

    // Wakes a waiting GetMessage and makes the event descriptor readable.
    // The caller holds m_mutex.
    void WakeLocked();
    // Takes the next message: posted ones first, then a paint, then a due
    // timer. When nothing is there the event descriptor is drained, so that
    // it is readable exactly when something was added since. The caller
    // holds m_mutex.
    bool TakeLocked(ThreadMessage* message, bool remove);
    // When the next timer falls due; false when there is none.
    bool NextDueLocked(TimePoint* due) const;

    std::mutex m_mutex;
    std::condition_variable m_cv;
    std::deque<ThreadMessage> m_messages;
    std::vector<WindowHandle> m_paints;  // invalidated windows, in order
    std::vector<CTimer> m_timers;
    std::uintptr_t m_nNextTimerId = 1;
    bool m_bClosed = false;
    int m_nEventFd = -1;
};

// The queue of a thread; null when it has none open.
std::shared_ptr<CMessageQueue> FindQueue(ThreadId thread);
// The calling thread's queue, made on first use.
const std::shared_ptr<CMessageQueue>& CurrentQueue();
// Wakes every queue (the message clock moved).
void WakeAllQueues();

// Frees the payloads of messages that were dropped; called without locks.
void FreePayloads(const std::vector<ThreadMessage>& dropped);

// Hands a message to the dispatcher installed for unknown windows; false
// when none is installed.
bool DispatchToInstalled(const ThreadMessage& message);

// A descriptor the calling thread's GetMessage also waits on; service is
// called when it is readable and before each wait (for events a library
// has already read into its own buffer).
struct CLoopDescriptor {
    int m_nFd;
    std::function<void()> m_service;
};
std::vector<CLoopDescriptor>& ThreadLoopDescriptors();

// Set by the window part: destroys the windows of a thread whose queue is
// closing. Called on that thread without locks.
void DestroyThreadWindows(ThreadId thread);

}  // namespace detail

}  // namespace ombrix::platform::threads
