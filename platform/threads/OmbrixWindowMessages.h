#pragma once
// Window messages on the thread message layer: the core the window system and
// every window of the desktop stand on.
//
// A window handle names a procedure owned by the thread that made it. Handles
// carry a generation: once a window is destroyed its handle stays invalid
// even when its slot is used again, so a post to a window that is gone fails
// (and frees its payload) instead of reaching a newer window. Posts may come
// from any thread; sending, timers, hooks and destruction belong to the
// owner thread. Procedures are called without any lock of the layer held.
#include <poll.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "platform/threads/OmbrixThreads.h"

namespace ombrix::platform::threads {

using LResult = std::intptr_t;

// First of the ids RegisterWindowMessage hands out; the last is 0xFFFF.
constexpr std::uint32_t kFirstRegisteredMessage = 0xC000;

constexpr std::uint32_t kWmFirstMouse = 0x0200;  // WM_MOUSEMOVE
constexpr std::uint32_t kWmLastMouse = 0x020E;   // WM_MOUSEHWHEEL

// What a window does with its messages.
class IWindowProcedure {
public:
    virtual ~IWindowProcedure() = default;
    virtual LResult HandleMessage(WindowHandle window, std::uint32_t message, WParam wParam, LParam lParam) = 0;
};

// ---- window handles --------------------------------------------------------

// A new window owned by the calling thread; 0 when procedure is null.
WindowHandle CreateWindowHandle(std::shared_ptr<IWindowProcedure> procedure);

// Ends a window on its owner thread: its handle fails from now on; messages
// still queued for it, its timers, pending paint and properties go, queued
// payloads freed by their deleters. False for an unknown handle or another
// thread's window.
bool DestroyWindowHandle(WindowHandle window);

bool IsWindowHandle(WindowHandle window);
ThreadId GetWindowThread(WindowHandle window);  // 0 when the window is gone
std::shared_ptr<IWindowProcedure> GetWindowProcedure(WindowHandle window);

// ---- posting and sending -----------------------------------------------

// Queues a message for the window's thread. With a deleter the payload
// belongs to the queue from this call on: when the post fails (no such
// window, its thread has ended) it is freed before this returns; when the
// window dies with the message queued it is freed then.
bool PostMessage(WindowHandle window, std::uint32_t message, WParam wParam, LParam lParam,
                 PayloadDeleter deleter = nullptr);

// The same for a message made whole by the caller (to its window).
bool PostMessage(const ThreadMessage& message);

// Posts with a payload made by new: the unique pointer is released into the
// queue whatever the outcome. The window takes it back with TakePayload<T>.
template <typename T>
bool PostMessageWithPayload(WindowHandle window, std::uint32_t message, WParam wParam, std::unique_ptr<T> payload)
{
    return PostMessage(window, message, wParam, reinterpret_cast<LParam>(payload.release()), &DeletePayload<T>);
}

// Calls the window's procedure now, ahead of anything posted, then the
// thread's call-window-return hooks. Only for a window of the calling thread
// (0 and a log line otherwise, as for a window that is gone). Pointers in the
// parameters stay the sender's.
LResult SendMessage(WindowHandle window, std::uint32_t message, WParam wParam, LParam lParam);

// Posts kWmQuit with the exit code to the calling thread.
void PostQuitMessage(int exitCode);

// Receives the thread messages (no window) a loop gets, with their payloads.
using ThreadMessageHandler = std::function<void(const ThreadMessage& message)>;

// Gets and dispatches until a quit; returns its exit code (-1 when the queue
// closed). A loop run inside another one is a nested (modal) loop: when it
// meets a quit it posts the quit again, so every loop out to the outermost
// ends. Thread messages go to threadMessages; without one their payloads
// are freed.
int RunMessageLoop(const ThreadMessageHandler& threadMessages = nullptr);

// A nested loop that also ends as soon as done() is true, checked before
// each wait. Returns true when done() ended it, false on a quit (posted again
// for the loops outside) or a closed queue.
bool RunModalLoop(const std::function<bool()>& done, const ThreadMessageHandler& threadMessages = nullptr);

// ---- waiting on the queue and on descriptors ---------------------------------

// The calling thread's queue event: an eventfd that is readable whenever
// something was added to the queue since GetMessage or PeekMessage last
// found it empty. Timers make it readable by time alone: use
// GetQueueTimeoutMs for the wait. Owned by the queue; never closed by callers.
int GetQueueEventDescriptor();

// Milliseconds until the calling thread's next timer falls due (0 when one
// is due now), or -1 when it has no timer.
int GetQueueTimeoutMs();

enum class QueueWait { Message, Descriptor, TimedOut, Failed };

// One poll over the calling thread's queue and the given descriptors (a
// signalfd brings signals in): Message when a message or due timer waits
// (descriptors may be ready as well: their revents are set), Descriptor when
// only a descriptor is, TimedOut after timeoutMs (kInfinite: no limit).
QueueWait WaitForQueueOrDescriptors(pollfd* descriptors, std::size_t count, std::uint32_t timeoutMs);

// ---- timers ------------------------------------------------------------------

// kWmTimer for the window with wParam = timerId every intervalMs of the message
// clock. A live id set again keeps its id and starts its interval over. Only
// for a window of the calling thread and a non-zero id; returns the id, or 0.
std::uintptr_t SetWindowTimer(WindowHandle window, std::uintptr_t timerId, std::uint32_t intervalMs);
bool KillWindowTimer(WindowHandle window, std::uintptr_t timerId);

// The clock the timers of every queue run on.
class IMessageClock {
public:
    virtual ~IMessageClock() = default;
    virtual std::chrono::steady_clock::time_point Now() const = 0;
};

// Puts a clock in place (null: the steady clock again). Call
// NotifyMessageClockMoved whenever a clock of one's own moves, so that waits
// look again at what fell due.
void SetMessageClock(std::shared_ptr<IMessageClock> clock);
void NotifyMessageClockMoved();

// ---- registered messages -------------------------------------------------

// The same id for the same name (letters compared without case) in the
// whole process, from kFirstRegisteredMessage on; 0 for an empty name or when
// every id is taken.
std::uint32_t RegisterWindowMessage(const std::string& name);

// ---- hooks -------------------------------------------------------------------

using HookId = std::uint64_t;

// Called by DispatchMessage on the calling thread for each mouse message
// (kWmFirstMouse..kWmLastMouse) before the window's procedure; true swallows
// it. The newest hook runs first.
using MouseHook = std::function<bool(const ThreadMessage& message)>;
HookId SetThreadMouseHook(MouseHook hook);

// Called on the calling thread after a window's procedure has handled a sent
// message, with what it returned.
struct CallWindowReturn {
    WindowHandle window;
    std::uint32_t message;
    WParam wParam;
    LParam lParam;
    LResult result;
};
using CallWindowReturnHook = std::function<void(const CallWindowReturn& call)>;
HookId SetThreadCallWindowReturnHook(CallWindowReturnHook hook);

// The calling thread's message filter, run by the loops on every message
// they get before dispatching it; true consumes the message (the window
// system translates keys with it). Null removes it.
using MessageFilter = std::function<bool(const ThreadMessage& message)>;
void SetThreadMessageFilter(MessageFilter filter);
// Runs the filter, for loops of one's own: true when it consumed the message.
bool FilterThreadMessage(const ThreadMessage& message);

// A descriptor the calling thread's GetMessage (and so every loop) also
// waits on, such as a display connection: service runs on this thread when
// fd is readable and before each wait, and typically turns what arrived into
// posted messages.
void AddLoopDescriptor(int fd, std::function<void()> service);
void RemoveLoopDescriptor(int fd);

// Removes a hook of the calling thread; false when it has no such hook.
bool RemoveThreadHook(HookId hook);

// ---- window properties ---------------------------------------------------

// A value kept with a window under a name, readable from any thread; it goes
// with the window. Set fails (false) for a window that is gone.
bool SetWindowProperty(WindowHandle window, const std::string& name, std::uintptr_t value);
std::uintptr_t GetWindowProperty(WindowHandle window, const std::string& name);  // 0 when unset
std::uintptr_t RemoveWindowProperty(WindowHandle window, const std::string& name);

// ---- painting ----------------------------------------------------------------

// Asks for a kWmPaint from any thread: the owner's queue delivers one after
// the posted messages, however often it was asked for meanwhile. False when
// the window is gone.
bool InvalidateWindowHandle(WindowHandle window);

// Withdraws a paint that was asked for and not yet delivered.
void ValidateWindowHandle(WindowHandle window);

}  // namespace ombrix::platform::threads

// Code in every folder names these as the system's own names, from the ombrix:: scope.
namespace ombrix {
using platform::threads::AddLoopDescriptor;
using platform::threads::CallWindowReturn;
using platform::threads::CallWindowReturnHook;
using platform::threads::CreateWindowHandle;
using platform::threads::DestroyWindowHandle;
using platform::threads::FilterThreadMessage;
using platform::threads::GetQueueEventDescriptor;
using platform::threads::GetQueueTimeoutMs;
using platform::threads::GetWindowProcedure;
using platform::threads::GetWindowProperty;
using platform::threads::GetWindowThread;
using platform::threads::HookId;
using platform::threads::IMessageClock;
using platform::threads::InvalidateWindowHandle;
using platform::threads::IsWindowHandle;
using platform::threads::IWindowProcedure;
using platform::threads::kFirstRegisteredMessage;
using platform::threads::KillWindowTimer;
using platform::threads::kWmFirstMouse;
using platform::threads::kWmLastMouse;
using platform::threads::LResult;
using platform::threads::MessageFilter;
using platform::threads::MouseHook;
using platform::threads::NotifyMessageClockMoved;
using platform::threads::PostMessage;
using platform::threads::PostMessageWithPayload;
using platform::threads::PostQuitMessage;
using platform::threads::QueueWait;
using platform::threads::RegisterWindowMessage;
using platform::threads::RemoveLoopDescriptor;
using platform::threads::RemoveThreadHook;
using platform::threads::RemoveWindowProperty;
using platform::threads::RunMessageLoop;
using platform::threads::RunModalLoop;
using platform::threads::SendMessage;
using platform::threads::SetMessageClock;
using platform::threads::SetThreadCallWindowReturnHook;
using platform::threads::SetThreadMessageFilter;
using platform::threads::SetThreadMouseHook;
using platform::threads::SetWindowProperty;
using platform::threads::SetWindowTimer;
using platform::threads::ThreadMessageHandler;
using platform::threads::ValidateWindowHandle;
using platform::threads::WaitForQueueOrDescriptors;
}  // namespace ombrix
