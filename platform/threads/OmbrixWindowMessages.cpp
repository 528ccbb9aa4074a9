#include "platform/threads/OmbrixWindowMessages.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <map>
#include <mutex>
#include <unordered_map>
#include <vector>

#include "platform/logging/OmbrixLog.h"
#include "platform/threads/OmbrixMessageQueue.h"

namespace ombrix::platform::threads {

using detail::CMessageQueue;
using detail::CTimer;

namespace {

static_assert(sizeof(WindowHandle) == 8, "a handle holds a 32-bit slot and a 32-bit generation");

// One entry of the window table. A slot is used again after its window is
// destroyed, under a new generation.
struct CWindowSlot {
    std::uint32_t m_nGeneration = 1;
    bool m_bAlive = false;
    ThreadId m_nOwner = 0;
    std::shared_ptr<IWindowProcedure> m_spProcedure;
    std::map<std::string, std::uintptr_t> m_properties;
};

// The process's windows. Lock order: this table, then a queue.
class CWindowTable {
public:
    std::mutex m_mutex;

    // The live slot of a handle; null when the handle is stale or unknown.
    CWindowSlot* FindLocked(WindowHandle window)
    {
        const std::uint32_t generation = static_cast<std::uint32_t>(window >> 32);
        const std::uint64_t index = (window & 0xFFFFFFFFu);
        if (generation == 0 || index == 0 || index > m_slots.size()) {
            return nullptr;
        }
        CWindowSlot& slot = m_slots[index - 1];
        return slot.m_bAlive && slot.m_nGeneration == generation ? &slot : nullptr;
    }

    WindowHandle AddLocked(ThreadId owner, std::shared_ptr<IWindowProcedure> procedure)
    {
        std::size_t index;
        if (!m_free.empty()) {
            index = m_free.back();
            m_free.pop_back();
        } else {
            m_slots.emplace_back();
            index = m_slots.size() - 1;
        }
        CWindowSlot& slot = m_slots[index];
        slot.m_bAlive = true;
        slot.m_nOwner = owner;
        slot.m_spProcedure = std::move(procedure);
        return (static_cast<WindowHandle>(slot.m_nGeneration) << 32) | static_cast<WindowHandle>(index + 1);
    }

    // Frees the slot for a later window; what it held is handed out so that
    // it is released without the lock.
    void RemoveLocked(WindowHandle window, CWindowSlot* slot, std::shared_ptr<IWindowProcedure>* procedure)
    {
        *procedure = std::move(slot->m_spProcedure);
        slot->m_properties.clear();
        slot->m_bAlive = false;
        slot->m_nOwner = 0;
        if (++slot->m_nGeneration == 0) {
            slot->m_nGeneration = 1;
        }
        m_free.push_back(static_cast<std::size_t>((window & 0xFFFFFFFFu) - 1));
    }

    std::vector<WindowHandle> OwnedByLocked(ThreadId owner) const
    {
        std::vector<WindowHandle> owned;
        for (std::size_t i = 0; i < m_slots.size(); ++i) {
            if (m_slots[i].m_bAlive && m_slots[i].m_nOwner == owner) {
                owned.push_back((static_cast<WindowHandle>(m_slots[i].m_nGeneration) << 32) | (i + 1));
            }
        }
        return owned;
    }

private:
    std::vector<CWindowSlot> m_slots;
    std::vector<std::size_t> m_free;
};

// Lives for the whole process: threads may still end while statics go.
CWindowTable& Windows()
{
    static auto* const table = new CWindowTable();
    return *table;
}

// Drops what the queue holds for a window; the caller holds the table's lock.
void PurgeWindowLocked(CMessageQueue& queue, WindowHandle window, std::vector<ThreadMessage>* dropped)
{
    std::lock_guard<std::mutex> lock(queue.m_mutex);
    auto& messages = queue.m_messages;
    for (auto it = messages.begin(); it != messages.end();) {
        if (it->window == window) {
            dropped->push_back(*it);
            it = messages.erase(it);
        } else {
            ++it;
        }
    }
    queue.m_paints.erase(std::remove(queue.m_paints.begin(), queue.m_paints.end(), window), queue.m_paints.end());
    queue.m_timers.erase(std::remove_if(queue.m_timers.begin(), queue.m_timers.end(),
                                        [&](const CTimer& t) { return t.m_hWindow == window; }),
                         queue.m_timers.end());
}

// Ends a window: the caller has checked the owner. Returns false when the
// window was already gone.
bool EndWindow(WindowHandle window)
{
    std::vector<ThreadMessage> dropped;
    std::shared_ptr<IWindowProcedure> procedure;
    {
        CWindowTable& table = Windows();
        std::lock_guard<std::mutex> lock(table.m_mutex);
        CWindowSlot* slot = table.FindLocked(window);
        if (!slot) {
            return false;
        }
        if (auto queue = detail::FindQueue(slot->m_nOwner)) {
            PurgeWindowLocked(*queue, window, &dropped);
        }
        table.RemoveLocked(window, slot, &procedure);
    }
    detail::FreePayloads(dropped);
    return true;
}

// ---- clock ---------------------------------------------------------------

std::mutex& ClockMutex()
{
    static auto* const mutex = new std::mutex();
    return *mutex;
}

std::shared_ptr<IMessageClock>& ClockSlot()
{
    static auto* const clock = new std::shared_ptr<IMessageClock>();
    return *clock;
}

// ---- registered messages ---------------------------------------------------

struct CRegisteredMessages {
    std::mutex m_mutex;
    std::unordered_map<std::string, std::uint32_t> m_ids;
    std::uint32_t m_nNext = kFirstRegisteredMessage;
};

CRegisteredMessages& Registered()
{
    static auto* const registered = new CRegisteredMessages();
    return *registered;
}

// ---- per-thread hooks and loop depth -------------------------------------

struct CThreadHooks {
    std::vector<detail::CLoopDescriptor> m_descriptors;
    MessageFilter m_filter;
    std::vector<std::pair<HookId, MouseHook>> m_mouse;
    std::vector<std::pair<HookId, CallWindowReturnHook>> m_callReturn;
    int m_nLoopDepth = 0;
};

CThreadHooks& Hooks()
{
    thread_local CThreadHooks hooks;
    return hooks;
}

std::atomic<HookId> g_nNextHook{1};

bool IsMouseMessage(std::uint32_t message)
{
    return message >= kWmFirstMouse && message <= kWmLastMouse;
}

// The window's procedure when the calling thread owns it.
std::shared_ptr<IWindowProcedure> OwnProcedure(WindowHandle window)
{
    CWindowTable& table = Windows();
    std::lock_guard<std::mutex> lock(table.m_mutex);
    CWindowSlot* slot = table.FindLocked(window);
    if (!slot || slot->m_nOwner != GetCurrentOmbrixThreadId()) {
        return nullptr;
    }
    return slot->m_spProcedure;
}

// A handle the table could have given: generation in the upper half.
bool LooksLikeTableHandle(WindowHandle window)
{
    return (window >> 32) != 0;
}

// Counts a loop on this thread for as long as it runs.
class CLoopDepth {
public:
    CLoopDepth() { ++Hooks().m_nLoopDepth; }
    ~CLoopDepth() { --Hooks().m_nLoopDepth; }
    CLoopDepth(const CLoopDepth&) = delete;
    CLoopDepth& operator=(const CLoopDepth&) = delete;
    bool Nested() const { return Hooks().m_nLoopDepth > 1; }
};

}  // namespace

namespace detail {

TimePoint MessageClockNow()
{
    std::shared_ptr<IMessageClock> clock;
    {
        std::lock_guard<std::mutex> lock(ClockMutex());
        clock = ClockSlot();
    }
    return clock ? clock->Now() : std::chrono::steady_clock::now();
}

std::vector<CLoopDescriptor>& ThreadLoopDescriptors()
{
    return Hooks().m_descriptors;
}

void DestroyThreadWindows(ThreadId thread)
{
    std::vector<WindowHandle> owned;
    {
        CWindowTable& table = Windows();
        std::lock_guard<std::mutex> lock(table.m_mutex);
        owned = table.OwnedByLocked(thread);
    }
    for (WindowHandle window : owned) {
        EndWindow(window);
    }
}

}  // namespace detail

WindowHandle CreateWindowHandle(std::shared_ptr<IWindowProcedure> procedure)
{
    if (!procedure) {
        return 0;
    }
    const ThreadId owner = GetCurrentOmbrixThreadId();
    detail::CurrentQueue();  // the owner's queue exists before anything is posted to it
    CWindowTable& table = Windows();
    std::lock_guard<std::mutex> lock(table.m_mutex);
    return table.AddLocked(owner, std::move(procedure));
}

bool DestroyWindowHandle(WindowHandle window)
{
    if (GetWindowThread(window) != GetCurrentOmbrixThreadId()) {
        OMBRIX_LOG(3, "ombrix::DestroyWindowHandle - not a window of this thread [" << window << "]");
        return false;
    }
    return EndWindow(window);
}

bool IsWindowHandle(WindowHandle window)
{
    return GetWindowThread(window) != 0;
}

ThreadId GetWindowThread(WindowHandle window)
{
    CWindowTable& table = Windows();
    std::lock_guard<std::mutex> lock(table.m_mutex);
    CWindowSlot* slot = table.FindLocked(window);
    return slot ? slot->m_nOwner : 0;
}

std::shared_ptr<IWindowProcedure> GetWindowProcedure(WindowHandle window)
{
    CWindowTable& table = Windows();
    std::lock_guard<std::mutex> lock(table.m_mutex);
    CWindowSlot* slot = table.FindLocked(window);
    return slot ? slot->m_spProcedure : nullptr;
}

bool PostMessage(WindowHandle window, std::uint32_t message, WParam wParam, LParam lParam, PayloadDeleter deleter)
{
    return PostMessage(ThreadMessage{window, message, wParam, lParam, deleter});
}

bool PostMessage(const ThreadMessage& posted)
{
    {
        CWindowTable& table = Windows();
        // Held while the message goes in, so that the window cannot be
        // destroyed (and its queue purged) between the check and the push.
        std::lock_guard<std::mutex> lock(table.m_mutex);
        CWindowSlot* slot = table.FindLocked(posted.window);
        auto queue = slot ? detail::FindQueue(slot->m_nOwner) : nullptr;
        if (queue) {
            std::lock_guard<std::mutex> queueLock(queue->m_mutex);
            if (!queue->m_bClosed) {
                queue->m_messages.push_back(posted);
                queue->WakeLocked();
                return true;
            }
        }
    }
    detail::FreePayloads({posted});
    return false;
}

LResult SendMessage(WindowHandle window, std::uint32_t message, WParam wParam, LParam lParam)
{
    auto procedure = OwnProcedure(window);
    if (!procedure) {
        OMBRIX_LOG(2, "ombrix::SendMessage - no window of this thread [" << window << "] for message " << message);
        return 0;
    }
    const LResult result = procedure->HandleMessage(window, message, wParam, lParam);
    // A copy: a hook may add or remove hooks.
    const auto hooks = Hooks().m_callReturn;
    for (auto it = hooks.rbegin(); it != hooks.rend(); ++it) {
        it->second(CallWindowReturn{window, message, wParam, lParam, result});
    }
    return result;
}

bool DispatchMessage(const ThreadMessage& message)
{
    if (message.window == 0) {
        return false;
    }
    if (!LooksLikeTableHandle(message.window)) {
        return detail::DispatchToInstalled(message);
    }
    auto procedure = OwnProcedure(message.window);
    if (!procedure) {
        // Taken from the queue for a window that has gone since: the payload
        // has no receiver left.
        detail::FreePayloads({message});
        return false;
    }
    if (IsMouseMessage(message.message)) {
        const auto hooks = Hooks().m_mouse;
        for (auto it = hooks.rbegin(); it != hooks.rend(); ++it) {
            if (it->second(message)) {
                return true;
            }
        }
    }
    procedure->HandleMessage(message.window, message.message, message.wParam, message.lParam);
    return true;
}

void PostQuitMessage(int exitCode)
{
    detail::CurrentQueue();
    PostThreadMessage(GetCurrentOmbrixThreadId(), kWmQuit, static_cast<WParam>(static_cast<std::intptr_t>(exitCode)),
                      0);
}

namespace {

// Gets and dispatches until done() (when given), a quit or a closed queue.
// 1: done; 0: quit (its code in *exitCode); -1: closed.
int RunLoop(const std::function<bool()>& done, const ThreadMessageHandler& threadMessages, int* exitCode)
{
    CLoopDepth depth;
    ThreadMessage message;
    for (;;) {
        if (done && done()) {
            return 1;
        }
        const int got = GetMessage(&message);
        if (got < 0) {
            return -1;
        }
        if (got == 0) {
            *exitCode = static_cast<int>(static_cast<std::intptr_t>(message.wParam));
            if (depth.Nested()) {
                // Back at the front: the loop outside ends before anything
                // queued behind the quit, as it would have.
                CMessageQueue& queue = *detail::CurrentQueue();
                std::lock_guard<std::mutex> lock(queue.m_mutex);
                queue.m_messages.push_front(message);
                queue.WakeLocked();
            }
            return 0;
        }
        const MessageFilter filter = Hooks().m_filter;
        if (filter && filter(message)) {
            continue;
        }
        if (message.window != 0) {
            DispatchMessage(message);
        } else if (threadMessages) {
            threadMessages(message);
        } else {
            // A thread message reaching a loop that takes none has no receiver.
            detail::FreePayloads({message});
        }
    }
}

}  // namespace

int RunMessageLoop(const ThreadMessageHandler& threadMessages)
{
    int exitCode = -1;
    return RunLoop(nullptr, threadMessages, &exitCode) == 0 ? exitCode : -1;
}

bool RunModalLoop(const std::function<bool()>& done, const ThreadMessageHandler& threadMessages)
{
    int exitCode = 0;
    return RunLoop(done ? done : [] { return false; }, threadMessages, &exitCode) == 1;
}

int GetQueueEventDescriptor()
{
    return detail::CurrentQueue()->m_nEventFd;
}

int GetQueueTimeoutMs()
{
    CMessageQueue& queue = *detail::CurrentQueue();
    std::lock_guard<std::mutex> lock(queue.m_mutex);
    detail::TimePoint due;
    if (!queue.NextDueLocked(&due)) {
        return -1;
    }
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(due - detail::MessageClockNow()).count();
    return static_cast<int>(std::clamp<std::int64_t>(left, 0, 0x7FFFFFFF));
}

QueueWait WaitForQueueOrDescriptors(pollfd* descriptors, std::size_t count, std::uint32_t timeoutMs)
{
    CMessageQueue& queue = *detail::CurrentQueue();
    std::vector<pollfd> fds;
    fds.reserve(count + 1);
    // The caller's limit is real time; timers run on the message clock.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        int timerWait = -1;
        {
            std::lock_guard<std::mutex> lock(queue.m_mutex);
            if (queue.m_bClosed) {
                return QueueWait::Failed;
            }
            ThreadMessage next;
            // Drains the event when nothing waits, so the poll below wakes
            // only for what comes later.
            if (queue.TakeLocked(&next, false)) {
                for (std::size_t i = 0; i < count; ++i) {
                    descriptors[i].revents = 0;
                }
                if (count > 0) {
                    ::poll(descriptors, count, 0);
                }
                return QueueWait::Message;
            }
            detail::TimePoint due;
            if (queue.NextDueLocked(&due)) {
                timerWait = static_cast<int>(std::clamp<std::int64_t>(
                    std::chrono::ceil<std::chrono::milliseconds>(due - detail::MessageClockNow()).count(), 0,
                    0x7FFFFFFF));
            }
        }
        int wait = timerWait;
        if (timeoutMs != kInfinite) {
            const auto left =
                std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
            const int limit = static_cast<int>(std::clamp<std::int64_t>(left, 0, 0x7FFFFFFF));
            wait = wait < 0 ? limit : std::min(wait, limit);
        }
        fds.assign(descriptors, descriptors + count);
        fds.push_back(pollfd{queue.m_nEventFd, POLLIN, 0});
        if (::poll(fds.data(), fds.size(), wait) < 0 && errno != EINTR) {
            return QueueWait::Failed;
        }
        bool anyDescriptor = false;
        for (std::size_t i = 0; i < count; ++i) {
            descriptors[i].revents = fds[i].revents;
            anyDescriptor = anyDescriptor || fds[i].revents != 0;
        }
        if (anyDescriptor) {
            return QueueWait::Descriptor;
        }
        if (fds.back().revents == 0 && timeoutMs != kInfinite && std::chrono::steady_clock::now() >= deadline) {
            return QueueWait::TimedOut;
        }
        // The queue's event, a timer or an interruption: look again.
    }
}

std::uintptr_t SetWindowTimer(WindowHandle window, std::uintptr_t timerId, std::uint32_t intervalMs)
{
    if (timerId == 0 || !OwnProcedure(window)) {
        return 0;
    }
    CMessageQueue& queue = *detail::CurrentQueue();
    std::lock_guard<std::mutex> lock(queue.m_mutex);
    const std::chrono::milliseconds interval(intervalMs);
    const auto due = detail::MessageClockNow() + interval;
    auto it = std::find_if(queue.m_timers.begin(), queue.m_timers.end(),
                           [&](const CTimer& t) { return t.m_hWindow == window && t.m_nId == timerId; });
    if (it != queue.m_timers.end()) {
        it->m_interval = interval;
        it->m_due = due;
    } else {
        queue.m_timers.push_back(CTimer{window, timerId, interval, due});
    }
    queue.WakeLocked();
    return timerId;
}

bool KillWindowTimer(WindowHandle window, std::uintptr_t timerId)
{
    CMessageQueue& queue = *detail::CurrentQueue();
    std::lock_guard<std::mutex> lock(queue.m_mutex);
    auto it = std::find_if(queue.m_timers.begin(), queue.m_timers.end(),
                           [&](const CTimer& t) { return t.m_hWindow == window && t.m_nId == timerId; });
    if (it == queue.m_timers.end()) {
        return false;
    }
    queue.m_timers.erase(it);
    return true;
}

void SetMessageClock(std::shared_ptr<IMessageClock> clock)
{
    {
        std::lock_guard<std::mutex> lock(ClockMutex());
        ClockSlot() = std::move(clock);
    }
    NotifyMessageClockMoved();
}

void NotifyMessageClockMoved()
{
    detail::WakeAllQueues();
}

std::uint32_t RegisterWindowMessage(const std::string& name)
{
    if (name.empty()) {
        return 0;
    }
    std::string key = name;
    std::transform(key.begin(), key.end(), key.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    CRegisteredMessages& registered = Registered();
    std::lock_guard<std::mutex> lock(registered.m_mutex);
    auto it = registered.m_ids.find(key);
    if (it != registered.m_ids.end()) {
        return it->second;
    }
    if (registered.m_nNext > 0xFFFF) {
        OMBRIX_LOG(3, "ombrix::RegisterWindowMessage - every message id is taken");
        return 0;
    }
    const std::uint32_t id = registered.m_nNext++;
    registered.m_ids.emplace(std::move(key), id);
    return id;
}

void SetThreadMessageFilter(MessageFilter filter)
{
    Hooks().m_filter = std::move(filter);
}

bool FilterThreadMessage(const ThreadMessage& message)
{
    const MessageFilter filter = Hooks().m_filter;
    return filter && filter(message);
}

void AddLoopDescriptor(int fd, std::function<void()> service)
{
    RemoveLoopDescriptor(fd);
    Hooks().m_descriptors.push_back(detail::CLoopDescriptor{fd, std::move(service)});
}

void RemoveLoopDescriptor(int fd)
{
    auto& descriptors = Hooks().m_descriptors;
    descriptors.erase(std::remove_if(descriptors.begin(), descriptors.end(),
                                     [fd](const detail::CLoopDescriptor& d) { return d.m_nFd == fd; }),
                      descriptors.end());
}

HookId SetThreadMouseHook(MouseHook hook)
{
    if (!hook) {
        return 0;
    }
    const HookId id = g_nNextHook.fetch_add(1);
    Hooks().m_mouse.emplace_back(id, std::move(hook));
    return id;
}

HookId SetThreadCallWindowReturnHook(CallWindowReturnHook hook)
{
    if (!hook) {
        return 0;
    }
    const HookId id = g_nNextHook.fetch_add(1);
    Hooks().m_callReturn.emplace_back(id, std::move(hook));
    return id;
}

bool RemoveThreadHook(HookId hook)
{
    CThreadHooks& hooks = Hooks();
    auto removeFrom = [hook](auto& list) {
        auto it = std::find_if(list.begin(), list.end(), [hook](const auto& entry) { return entry.first == hook; });
        if (it == list.end()) {
            return false;
        }
        list.erase(it);
        return true;
    };
    return removeFrom(hooks.m_mouse) || removeFrom(hooks.m_callReturn);
}

bool SetWindowProperty(WindowHandle window, const std::string& name, std::uintptr_t value)
{
    CWindowTable& table = Windows();
    std::lock_guard<std::mutex> lock(table.m_mutex);
    CWindowSlot* slot = table.FindLocked(window);
    if (!slot) {
        return false;
    }
    slot->m_properties[name] = value;
    return true;
}

std::uintptr_t GetWindowProperty(WindowHandle window, const std::string& name)
{
    CWindowTable& table = Windows();
    std::lock_guard<std::mutex> lock(table.m_mutex);
    CWindowSlot* slot = table.FindLocked(window);
    if (!slot) {
        return 0;
    }
    auto it = slot->m_properties.find(name);
    return it == slot->m_properties.end() ? 0 : it->second;
}

std::uintptr_t RemoveWindowProperty(WindowHandle window, const std::string& name)
{
    CWindowTable& table = Windows();
    std::lock_guard<std::mutex> lock(table.m_mutex);
    CWindowSlot* slot = table.FindLocked(window);
    if (!slot) {
        return 0;
    }
    auto it = slot->m_properties.find(name);
    if (it == slot->m_properties.end()) {
        return 0;
    }
    const std::uintptr_t value = it->second;
    slot->m_properties.erase(it);
    return value;
}

bool InvalidateWindowHandle(WindowHandle window)
{
    CWindowTable& table = Windows();
    std::lock_guard<std::mutex> lock(table.m_mutex);
    CWindowSlot* slot = table.FindLocked(window);
    auto queue = slot ? detail::FindQueue(slot->m_nOwner) : nullptr;
    if (!queue) {
        return false;
    }
    std::lock_guard<std::mutex> queueLock(queue->m_mutex);
    if (queue->m_bClosed) {
        return false;
    }
    if (std::find(queue->m_paints.begin(), queue->m_paints.end(), window) == queue->m_paints.end()) {
        queue->m_paints.push_back(window);
        queue->WakeLocked();
    }
    return true;
}

void ValidateWindowHandle(WindowHandle window)
{
    ThreadId owner = GetWindowThread(window);
    auto queue = detail::FindQueue(owner);
    if (!queue) {
        return;
    }
    std::lock_guard<std::mutex> lock(queue->m_mutex);
    queue->m_paints.erase(std::remove(queue->m_paints.begin(), queue->m_paints.end(), window), queue->m_paints.end());
}

}  // namespace ombrix::platform::threads
