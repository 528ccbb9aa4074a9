#pragma once
// Threads and per-thread message queues, the model the system was designed
// around, kept in process: threads can start suspended, are named by an id for
// posting and by handles for waiting; every thread that posts, peeks or gets
// owns one first-in, first-out queue. The window layer of the user interface
// builds on this (OmbrixWindowMessages.h): a message carries the window it is
// for (0 for a thread message) and DispatchMessage hands it to that window's
// procedure, or to an installed dispatcher for windows the layer does not
// know. A message may carry a deleter for what its lParam points to: the
// queue owns that payload until the message is taken, and frees it exactly
// once when the post fails or the message is dropped.
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace ombrix::platform::threads {

using ThreadId = std::uint32_t;       // 0: no thread; ids are never reused
using ThreadHandle = std::uint64_t;   // 0: no handle; values are never reused
using WindowHandle = std::uintptr_t;  // 0: a thread message
using WParam = std::uintptr_t;
using LParam = std::intptr_t;

constexpr std::uint32_t kInfinite = 0xFFFFFFFFu;
constexpr std::uint32_t kCreateSuspended = 0x4;
constexpr std::uint32_t kStillActive = 259;

constexpr std::uint32_t kWmQuit = 0x0012;
constexpr std::uint32_t kWmPaint = 0x000F;
constexpr std::uint32_t kWmTimer = 0x0113;
constexpr std::uint32_t kWmUser = 0x0400;

// Frees a posted payload (what lParam points to).
using PayloadDeleter = void (*)(LParam);

// The deleter of a payload allocated with new T.
template <typename T>
void DeletePayload(LParam payload)
{
    delete reinterpret_cast<T*>(payload);
}

// The receiving side of a payload posted as a T (DeletePayload<T>,
// PostMessageWithPayload<T>): whoever gets the message owns the payload
// from here on, also when it returns early or throws.
template <typename T>
std::unique_ptr<T> TakePayload(LParam payload)
{
    return std::unique_ptr<T>(reinterpret_cast<T*>(payload));
}

struct ThreadMessage {
    WindowHandle window = 0;
    std::uint32_t message = 0;
    WParam wParam = 0;
    LParam lParam = 0;
    // Set while the queue owns the payload; whoever takes the message from
    // the queue takes the payload with it.
    PayloadDeleter deleter = nullptr;
    // A key read from the display, posted to its top-level window: the
    // control that has the focus when the message is taken from the queue
    // receives it (a click read in the same batch may move the focus first).
    bool toTheFocus = false;
};

enum class WaitResult { Signaled, TimedOut, Failed };

// ---- threads -------------------------------------------------------------

// Starts proc on a new thread whose queue exists before it runs, so posts to
// a suspended thread are kept. flags: 0 or kCreateSuspended. Returns a handle
// that the caller closes exactly once, or 0 on failure; *id gets the thread id.
ThreadHandle CreateOmbrixThread(std::function<std::uint32_t()> proc, std::uint32_t flags, ThreadId* id);

// Lets a thread created suspended run; false for an unknown handle or a
// thread that is not suspended.
bool ResumeOmbrixThread(ThreadHandle handle);

// Priority as the design knew it (0 normal, +1/+2 above, -1/-2 below, +15
// time-critical, -15 idle), applied as a nice value relative to the one the
// thread started with, so 0 leaves it as created. Raising needs the privilege
// to do so; without it the answer is false and nothing changes.
bool SetOmbrixThreadPriority(ThreadHandle handle, int priority);

// Waits until the thread has ended (its queue is closed by then) or timeoutMs
// passed; kInfinite waits without limit.
WaitResult WaitForOmbrixThread(ThreadHandle handle, std::uint32_t timeoutMs);

// kStillActive while the thread runs, then what its procedure returned.
bool GetOmbrixThreadExitCode(ThreadHandle handle, std::uint32_t* exitCode);

// A second handle to the same thread, closed on its own; 0 for an unknown one.
ThreadHandle DuplicateOmbrixThreadHandle(ThreadHandle handle);

// Closes a handle; false (and a log line) when it is unknown or already closed.
// A wait in progress on another thread is not disturbed by it. The last handle
// of a thread takes the thread with it: an ended thread is joined there, a
// running one (or one closed where waiting is not allowed) goes to the thread
// retirer, which joins it when it ends. No thread is detached.
bool CloseOmbrixThreadHandle(ThreadHandle handle);

ThreadId GetCurrentOmbrixThreadId();

// ---- message queues ------------------------------------------------------

// Appends a thread message to that thread's queue; false when the thread has
// no open queue (never had one, or it has ended). With a deleter the payload
// is the queue's from this call on: a failed post frees it at once.
bool PostThreadMessage(ThreadId thread, std::uint32_t message, WParam wParam, LParam lParam,
                       PayloadDeleter deleter = nullptr);

// Appends a message as it stands to a thread's queue (a failed post frees a
// payload that has a deleter). Windows are posted to with PostMessage.
bool PostQueueMessage(ThreadId thread, const ThreadMessage& message);

// Waits for the calling thread's next message: 1 for a message, 0 for a quit
// (kWmQuit), -1 when the queue has been closed. Posted messages come in
// posting order; then a paint for a window that was invalidated; a due timer
// is delivered only when neither is waiting.
int GetMessage(ThreadMessage* message);

// Like GetMessage without waiting: false when nothing is there. remove=false
// leaves the message in place. Either call creates the caller's queue.
bool PeekMessage(ThreadMessage* message, bool remove);

// Closes the calling thread's queue: later posts fail and the thread's
// windows are destroyed. Payloads with a deleter are freed here; what is
// returned are the messages without one, so that the owner can release what
// they point to.
std::vector<ThreadMessage> CloseMessageQueue();

// Hands a message with a window to that window's procedure (after the
// thread's mouse hooks, for mouse messages), or to the installed dispatcher
// when the handle is not one of the window layer's. False when it has no
// window, the window is gone (a payload with a deleter is then freed) or
// nothing took it.
bool DispatchMessage(const ThreadMessage& message);
void SetWindowMessageDispatcher(std::function<void(const ThreadMessage&)> dispatcher);

// ---- thread timers -------------------------------------------------------

// A timer on the calling thread's queue: kWmTimer with wParam = the timer id
// every intervalMs of the message clock (OmbrixWindowMessages.h). timerId 0
// makes a new timer; a live id set again keeps its id and starts over.
// Returns the id, or 0 on failure.
std::uintptr_t SetThreadTimer(std::uintptr_t timerId, std::uint32_t intervalMs);
bool KillThreadTimer(std::uintptr_t timerId);

}  // namespace ombrix::platform::threads

// Code in every folder names these as the system's own names, from the ombrix:: scope.
namespace ombrix {
using platform::threads::CloseMessageQueue;
using platform::threads::CloseOmbrixThreadHandle;
using platform::threads::CreateOmbrixThread;
using platform::threads::DeletePayload;
using platform::threads::DispatchMessage;
using platform::threads::DuplicateOmbrixThreadHandle;
using platform::threads::GetCurrentOmbrixThreadId;
using platform::threads::GetMessage;
using platform::threads::GetOmbrixThreadExitCode;
using platform::threads::kCreateSuspended;
using platform::threads::KillThreadTimer;
using platform::threads::kInfinite;
using platform::threads::kStillActive;
using platform::threads::kWmPaint;
using platform::threads::kWmQuit;
using platform::threads::kWmTimer;
using platform::threads::kWmUser;
using platform::threads::LParam;
using platform::threads::PayloadDeleter;
using platform::threads::PeekMessage;
using platform::threads::PostQueueMessage;
using platform::threads::PostThreadMessage;
using platform::threads::ResumeOmbrixThread;
using platform::threads::SetOmbrixThreadPriority;
using platform::threads::SetThreadTimer;
using platform::threads::SetWindowMessageDispatcher;
using platform::threads::TakePayload;
using platform::threads::ThreadHandle;
using platform::threads::ThreadId;
using platform::threads::ThreadMessage;
using platform::threads::WaitForOmbrixThread;
using platform::threads::WaitResult;
using platform::threads::WindowHandle;
using platform::threads::WParam;
}  // namespace ombrix
