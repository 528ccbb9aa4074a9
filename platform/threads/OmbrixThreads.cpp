#include "platform/threads/OmbrixThreads.h"

#include <sys/eventfd.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <unordered_map>

#include "platform/logging/OmbrixLog.h"
#include "platform/threads/OmbrixMessageQueue.h"
#include "platform/threads/OmbrixWindowMessages.h"
#include "platform/threads/OmbrixThreadRetirer.h"

namespace ombrix::platform::threads {

using detail::CMessageQueue;
using detail::CTimer;

namespace {

// What a thread handle refers to; the thread itself and every open handle
// share it, so a wait never outlives what it waits on.
struct CThreadRecord {
    std::mutex m_mutex;
    std::condition_variable m_cv;
    bool m_bStarted = false;    // the thread has stored its system id
    bool m_bSuspended = false;
    bool m_bFinished = false;
    std::uint32_t m_nExitCode = kStillActive;
    pid_t m_nSystemId = 0;
    int m_nBaseNice = 0;  // inherited from the creator; priorities are relative to it
    // The thread itself, until its last handle is closed: then joined, or,
    // while it still runs or where waiting is not allowed, handed to the
    // retirer, which joins it once it has ended.
    std::thread m_thread;
    std::size_t m_nOpenHandles = 0;
};

// Registries live for the whole process: threads on their way out may still
// reach them while statics are destroyed at exit.
template <typename Key, typename Value>
class CRegistry {
public:
    std::shared_ptr<Value> Find(Key key)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        auto it = m_map.find(key);
        return it == m_map.end() ? nullptr : it->second;
    }
    void Add(Key key, std::shared_ptr<Value> value)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_map[key] = std::move(value);
    }
    bool Remove(Key key) { return Take(key) != nullptr; }
    std::shared_ptr<Value> Take(Key key)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        auto it = m_map.find(key);
        if (it == m_map.end()) {
            return nullptr;
        }
        std::shared_ptr<Value> value = std::move(it->second);
        m_map.erase(it);
        return value;
    }
    std::vector<std::shared_ptr<Value>> All()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        std::vector<std::shared_ptr<Value>> all;
        for (auto& entry : m_map) {
            all.push_back(entry.second);
        }
        return all;
    }

private:
    std::mutex m_mutex;
    std::unordered_map<Key, std::shared_ptr<Value>> m_map;
};

CRegistry<ThreadHandle, CThreadRecord>& Handles()
{
    static auto* const handles = new CRegistry<ThreadHandle, CThreadRecord>();
    return *handles;
}

CRegistry<ThreadId, CMessageQueue>& Queues()
{
    static auto* const queues = new CRegistry<ThreadId, CMessageQueue>();
    return *queues;
}

std::atomic<ThreadId> g_nNextThreadId{1};
std::atomic<ThreadHandle> g_nNextHandle{1};

std::mutex& DispatcherMutex()
{
    static auto* const mutex = new std::mutex();
    return *mutex;
}

std::function<void(const ThreadMessage&)>& Dispatcher()
{
    static auto* const dispatcher = new std::function<void(const ThreadMessage&)>();
    return *dispatcher;
}

ThreadId NewThreadId()
{
    ThreadId id = g_nNextThreadId.fetch_add(1);
    while (id == 0) {
        id = g_nNextThreadId.fetch_add(1);
    }
    return id;
}

ThreadHandle NewHandle(std::shared_ptr<CThreadRecord> record)
{
    {
        std::lock_guard<std::mutex> lock(record->m_mutex);
        ++record->m_nOpenHandles;
    }
    const ThreadHandle handle = g_nNextHandle.fetch_add(1);
    Handles().Add(handle, std::move(record));
    return handle;
}

// Closes a queue; the messages still in it are handed to the caller.
std::vector<ThreadMessage> CloseQueue(const std::shared_ptr<CMessageQueue>& queue)
{
    std::lock_guard<std::mutex> lock(queue->m_mutex);
    queue->m_bClosed = true;
    queue->m_timers.clear();
    queue->m_paints.clear();
    std::vector<ThreadMessage> remaining(queue->m_messages.begin(), queue->m_messages.end());
    queue->m_messages.clear();
    queue->WakeLocked();
    return remaining;
}

// Closes the queue of a thread that is ending: its windows go first (they
// could not be painted or posted to any more), then every payload left.
void EndQueue(ThreadId id, const std::shared_ptr<CMessageQueue>& queue)
{
    detail::DestroyThreadWindows(id);
    detail::FreePayloads(CloseQueue(queue));
    Queues().Remove(id);
}

// The calling thread's id and queue. Threads started here get both before
// they run; any other thread gets them on first use. The queue closes when the
// thread ends.
class CCurrentThread {
public:
    ~CCurrentThread()
    {
        if (m_spQueue) {
            EndQueue(m_nId, m_spQueue);
        }
    }
    void Adopt(ThreadId id, std::shared_ptr<CMessageQueue> queue)
    {
        m_nId = id;
        m_spQueue = std::move(queue);
    }
    ThreadId Id()
    {
        if (m_nId == 0) {
            m_nId = NewThreadId();
        }
        return m_nId;
    }
    const std::shared_ptr<CMessageQueue>& Queue()
    {
        if (!m_spQueue) {
            m_spQueue = std::make_shared<CMessageQueue>();
            Queues().Add(Id(), m_spQueue);
        }
        return m_spQueue;
    }
    void Release()
    {
        if (m_spQueue) {
            EndQueue(m_nId, m_spQueue);
            m_spQueue.reset();
        }
    }

private:
    ThreadId m_nId = 0;
    std::shared_ptr<CMessageQueue> m_spQueue;
};

CCurrentThread& Current()
{
    thread_local CCurrentThread current;
    return current;
}

// The change of nice value for a priority.
int PriorityToNice(int priority, bool* valid)
{
    *valid = true;
    switch (priority) {
    case 15: return -20;
    case 2: return -10;
    case 1: return -5;
    case 0: return 0;
    case -1: return 5;
    case -2: return 10;
    case -15: return 19;
    default: *valid = false; return 0;
    }
}

}  // namespace

namespace detail {

CMessageQueue::CMessageQueue() : m_nEventFd(::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)) {}

CMessageQueue::~CMessageQueue()
{
    if (m_nEventFd >= 0) {
        ::close(m_nEventFd);
    }
}

void CMessageQueue::WakeLocked()
{
    m_cv.notify_all();
    if (m_nEventFd >= 0) {
        const std::uint64_t one = 1;
        // Only fails when the counter is already enormous, which keeps it readable.
        [[maybe_unused]] const ssize_t written = ::write(m_nEventFd, &one, sizeof(one));
    }
}

bool CMessageQueue::NextDueLocked(TimePoint* due) const
{
    auto next = std::min_element(m_timers.begin(), m_timers.end(),
                                 [](const CTimer& a, const CTimer& b) { return a.m_due < b.m_due; });
    if (next == m_timers.end()) {
        return false;
    }
    *due = next->m_due;
    return true;
}

bool CMessageQueue::TakeLocked(ThreadMessage* message, bool remove)
{
    if (!m_messages.empty()) {
        *message = m_messages.front();
        if (remove) {
            m_messages.pop_front();
        }
        return true;
    }
    if (!m_paints.empty()) {
        *message = ThreadMessage{m_paints.front(), kWmPaint, 0, 0};
        if (remove) {
            m_paints.erase(m_paints.begin());
        }
        return true;
    }
    const auto now = MessageClockNow();
    auto due = std::min_element(m_timers.begin(), m_timers.end(),
                                [](const CTimer& a, const CTimer& b) { return a.m_due < b.m_due; });
    if (due != m_timers.end() && due->m_due <= now) {
        *message = ThreadMessage{due->m_hWindow, kWmTimer, due->m_nId, 0};
        if (remove) {
            due->m_due = now + due->m_interval;
        }
        return true;
    }
    if (m_nEventFd >= 0) {
        std::uint64_t count = 0;
        [[maybe_unused]] const ssize_t got = ::read(m_nEventFd, &count, sizeof(count));
    }
    return false;
}

std::shared_ptr<CMessageQueue> FindQueue(ThreadId thread)
{
    return thread != 0 ? Queues().Find(thread) : nullptr;
}

const std::shared_ptr<CMessageQueue>& CurrentQueue()
{
    return Current().Queue();
}

void WakeAllQueues()
{
    for (auto& queue : Queues().All()) {
        std::lock_guard<std::mutex> lock(queue->m_mutex);
        queue->WakeLocked();
    }
}

void FreePayloads(const std::vector<ThreadMessage>& dropped)
{
    for (const auto& message : dropped) {
        if (message.deleter) {
            message.deleter(message.lParam);
        }
    }
}

}  // namespace detail

ThreadHandle CreateOmbrixThread(std::function<std::uint32_t()> proc, std::uint32_t flags, ThreadId* id)
{
    try {
        if (!proc) {
            return 0;
        }
        auto record = std::make_shared<CThreadRecord>();
        record->m_bSuspended = (flags & kCreateSuspended) != 0;
        auto queue = std::make_shared<CMessageQueue>();
        const ThreadId threadId = NewThreadId();
        Queues().Add(threadId, queue);

        try {
            std::thread thread([record, queue, threadId, proc = std::move(proc)]() mutable {
                Current().Adopt(threadId, queue);
                {
                    std::unique_lock<std::mutex> lock(record->m_mutex);
                    record->m_nSystemId = static_cast<pid_t>(::syscall(SYS_gettid));
                    errno = 0;
                    const int nice = ::getpriority(PRIO_PROCESS, 0);
                    record->m_nBaseNice = errno == 0 ? nice : 0;
                    record->m_bStarted = true;
                    record->m_cv.notify_all();
                    record->m_cv.wait(lock, [&] { return !record->m_bSuspended; });
                }
                std::uint32_t exitCode = kInfinite;
                try {
                    exitCode = proc();
                }
                OMBRIX_CATCH_ALL()
                proc = nullptr;
                // Closed before the end is signalled: once a wait returns, a
                // post to this thread fails.
                Current().Release();
                std::lock_guard<std::mutex> lock(record->m_mutex);
                record->m_nExitCode = exitCode;
                record->m_bFinished = true;
                record->m_cv.notify_all();
            });
            std::lock_guard<std::mutex> lock(record->m_mutex);
            record->m_thread = std::move(thread);
        } catch (...) {
            Queues().Remove(threadId);
            throw;
        }

        {
            std::unique_lock<std::mutex> lock(record->m_mutex);
            record->m_cv.wait(lock, [&] { return record->m_bStarted; });
        }
        if (id) {
            *id = threadId;
        }
        return NewHandle(std::move(record));
    } OMBRIX_CATCH_ALL(return 0;)
}

bool ResumeOmbrixThread(ThreadHandle handle)
{
    auto record = Handles().Find(handle);
    if (!record) {
        return false;
    }
    std::lock_guard<std::mutex> lock(record->m_mutex);
    if (!record->m_bSuspended) {
        return false;
    }
    record->m_bSuspended = false;
    record->m_cv.notify_all();
    return true;
}

bool SetOmbrixThreadPriority(ThreadHandle handle, int priority)
{
    auto record = Handles().Find(handle);
    bool valid = false;
    const int offset = PriorityToNice(priority, &valid);
    if (!record || !valid) {
        return false;
    }
    std::lock_guard<std::mutex> lock(record->m_mutex);
    if (record->m_bFinished) {
        return false;
    }
    const int nice = std::clamp(record->m_nBaseNice + offset, -20, 19);
    return ::setpriority(PRIO_PROCESS, static_cast<id_t>(record->m_nSystemId), nice) == 0;
}

WaitResult WaitForOmbrixThread(ThreadHandle handle, std::uint32_t timeoutMs)
{
    auto record = Handles().Find(handle);
    if (!record) {
        return WaitResult::Failed;
    }
    std::unique_lock<std::mutex> lock(record->m_mutex);
    auto finished = [&] { return record->m_bFinished; };
    if (timeoutMs == kInfinite) {
        record->m_cv.wait(lock, finished);
        return WaitResult::Signaled;
    }
    return record->m_cv.wait_for(lock, std::chrono::milliseconds(timeoutMs), finished) ? WaitResult::Signaled
                                                                                        : WaitResult::TimedOut;
}

bool GetOmbrixThreadExitCode(ThreadHandle handle, std::uint32_t* exitCode)
{
    auto record = Handles().Find(handle);
    if (!record || !exitCode) {
        return false;
    }
    std::lock_guard<std::mutex> lock(record->m_mutex);
    *exitCode = record->m_nExitCode;
    return true;
}

ThreadHandle DuplicateOmbrixThreadHandle(ThreadHandle handle)
{
    auto record = Handles().Find(handle);
    return record ? NewHandle(std::move(record)) : 0;
}

bool CloseOmbrixThreadHandle(ThreadHandle handle)
{
    if (std::shared_ptr<CThreadRecord> record = Handles().Take(handle)) {
        std::thread thread;
        bool bFinished = false;
        {
            std::lock_guard<std::mutex> lock(record->m_mutex);
            if (--record->m_nOpenHandles == 0) {
                thread = std::move(record->m_thread);
                bFinished = record->m_bFinished;
            }
        }
        // A finished thread has only its last steps left; a running one
        // leaves the join to the retirer.
        if (bFinished) {
            JoinOrRetire(std::move(thread));
        } else {
            COmbrixThreadRetirer::Shared().Retire(std::move(thread));
        }
        return true;
    }
    OMBRIX_LOG(3, "ombrix::CloseOmbrixThreadHandle - not an open handle [" << handle << "]");
    return false;
}

ThreadId GetCurrentOmbrixThreadId()
{
    return Current().Id();
}

bool PostQueueMessage(ThreadId thread, const ThreadMessage& message)
{
    auto queue = detail::FindQueue(thread);
    if (queue) {
        std::lock_guard<std::mutex> lock(queue->m_mutex);
        if (!queue->m_bClosed) {
            queue->m_messages.push_back(message);
            queue->WakeLocked();
            return true;
        }
    }
    detail::FreePayloads({message});
    return false;
}

bool PostThreadMessage(ThreadId thread, std::uint32_t message, WParam wParam, LParam lParam, PayloadDeleter deleter)
{
    return PostQueueMessage(thread, ThreadMessage{0, message, wParam, lParam, deleter});
}

namespace {

// GetMessage for a thread whose loop also serves descriptors: one poll over
// the queue's event and them.
int GetMessageServingDescriptors(ThreadMessage* message)
{
    CMessageQueue& queue = *Current().Queue();
    for (;;) {
        // A copy: a service may add or remove descriptors.
        const auto loopDescriptors = detail::ThreadLoopDescriptors();
        for (const auto& descriptor : loopDescriptors) {
            descriptor.m_service();
        }
        {
            std::lock_guard<std::mutex> lock(queue.m_mutex);
            if (queue.m_bClosed) {
                return -1;
            }
            if (queue.TakeLocked(message, true)) {
                return message->message == kWmQuit ? 0 : 1;
            }
        }
        std::vector<pollfd> fds;
        for (const auto& descriptor : loopDescriptors) {
            fds.push_back(pollfd{descriptor.m_nFd, POLLIN, 0});
        }
        if (WaitForQueueOrDescriptors(fds.data(), fds.size(), kInfinite) == QueueWait::Failed) {
            return -1;
        }
    }
}

}  // namespace

int GetMessage(ThreadMessage* message)
{
    if (!message) {
        return -1;
    }
    if (!detail::ThreadLoopDescriptors().empty()) {
        return GetMessageServingDescriptors(message);
    }
    CMessageQueue& queue = *Current().Queue();
    std::unique_lock<std::mutex> lock(queue.m_mutex);
    for (;;) {
        if (queue.m_bClosed) {
            return -1;
        }
        if (queue.TakeLocked(message, true)) {
            return message->message == kWmQuit ? 0 : 1;
        }
        detail::TimePoint due;
        if (!queue.NextDueLocked(&due)) {
            queue.m_cv.wait(lock);
        } else {
            // The message clock may be a test's own: wait for the time left
            // by it, and again when it moves (every queue is woken then).
            queue.m_cv.wait_for(lock, due - detail::MessageClockNow());
        }
    }
}

bool PeekMessage(ThreadMessage* message, bool remove)
{
    CMessageQueue& queue = *Current().Queue();
    ThreadMessage ignored;
    std::lock_guard<std::mutex> lock(queue.m_mutex);
    return !queue.m_bClosed && queue.TakeLocked(message ? message : &ignored, remove);
}

std::vector<ThreadMessage> CloseMessageQueue()
{
    const ThreadId id = Current().Id();
    const auto queue = Current().Queue();
    detail::DestroyThreadWindows(id);
    std::vector<ThreadMessage> remaining;
    for (const auto& message : CloseQueue(queue)) {
        if (message.deleter) {
            message.deleter(message.lParam);
        } else {
            remaining.push_back(message);
        }
    }
    return remaining;
}

namespace detail {

// The dispatcher for windows the window layer does not know.
bool DispatchToInstalled(const ThreadMessage& message)
{
    std::function<void(const ThreadMessage&)> dispatcher;
    {
        std::lock_guard<std::mutex> lock(DispatcherMutex());
        dispatcher = Dispatcher();
    }
    if (!dispatcher) {
        return false;
    }
    dispatcher(message);
    return true;
}

}  // namespace detail

void SetWindowMessageDispatcher(std::function<void(const ThreadMessage&)> dispatcher)
{
    std::lock_guard<std::mutex> lock(DispatcherMutex());
    Dispatcher() = std::move(dispatcher);
}

std::uintptr_t SetThreadTimer(std::uintptr_t timerId, std::uint32_t intervalMs)
{
    CMessageQueue& queue = *Current().Queue();
    std::lock_guard<std::mutex> lock(queue.m_mutex);
    if (queue.m_bClosed) {
        return 0;
    }
    const std::chrono::milliseconds interval(intervalMs);
    const auto now = detail::MessageClockNow();
    for (auto& timer : queue.m_timers) {
        if (timer.m_hWindow == 0 && timer.m_nId == timerId) {
            timer.m_interval = interval;
            timer.m_due = now + interval;
            queue.WakeLocked();
            return timerId;
        }
    }
    auto inUse = [&](std::uintptr_t id) {
        return std::any_of(queue.m_timers.begin(), queue.m_timers.end(),
                           [&](const CTimer& t) { return t.m_hWindow == 0 && t.m_nId == id; });
    };
    while (timerId == 0 || inUse(timerId)) {
        timerId = queue.m_nNextTimerId++;
    }
    queue.m_timers.push_back(CTimer{0, timerId, interval, now + interval});
    queue.WakeLocked();
    return timerId;
}

bool KillThreadTimer(std::uintptr_t timerId)
{
    CMessageQueue& queue = *Current().Queue();
    std::lock_guard<std::mutex> lock(queue.m_mutex);
    auto it = std::find_if(queue.m_timers.begin(), queue.m_timers.end(),
                           [&](const CTimer& t) { return t.m_hWindow == 0 && t.m_nId == timerId; });
    if (it == queue.m_timers.end()) {
        return false;
    }
    queue.m_timers.erase(it);
    return true;
}

}  // namespace ombrix::platform::threads
