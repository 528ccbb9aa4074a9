#pragma once
// What the engine tests share: a recording upward handler and a small
// concrete engine over the transport base that records what reaches it.
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "COmbrixEvents.h"
#include "COmbrixTransportEngine.h"
#include "COmbrixTransportObject.h"
#include "IOmbrixGlobalEvents.h"
#include "SocketTestSupport.h"

namespace enginetest {

using Bytes = std::vector<std::uint8_t>;
using MessagePtr = std::shared_ptr<COmbrixMessageBase>;

// Records what an engine passes up; waits take a deadline.
class CRecordingHandler : public IOmbrixGlobalEvents {
public:
    explicit CRecordingHandler(bool bAnswer = true) : m_bAnswer(bAnswer) {}

    bool OnGlobalEvent(const MessagePtr& spMessage) override
    {
        std::function<void(const MessagePtr&)> onEvent;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            onEvent = m_onEvent;
        }
        if (onEvent) {
            onEvent(spMessage);
        }
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_vMessages.push_back(spMessage);
        }
        m_cv.notify_all();
        return m_bAnswer;
    }

    // Runs inside OnGlobalEvent, on the raising thread.
    void OnEvent(std::function<void(const MessagePtr&)> action)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_onEvent = std::move(action);
    }

    // Forgets what was recorded so far.
    void Clear()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_vMessages.clear();
    }

    std::vector<MessagePtr> Messages()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_vMessages;
    }
    std::vector<std::shared_ptr<COmbrixEventNetworkError>> Errors()
    {
        std::vector<std::shared_ptr<COmbrixEventNetworkError>> errors;
        for (const MessagePtr& spMessage : Messages()) {
            if (auto spError = std::dynamic_pointer_cast<COmbrixEventNetworkError>(spMessage)) {
                errors.push_back(spError);
            }
        }
        return errors;
    }
    // True once pred holds over the messages received so far.
    template <typename Pred>
    bool WaitUntil(Pred pred, std::chrono::milliseconds deadline = sockettest::kDeadline)
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        return m_cv.wait_for(lock, deadline, [&] { return pred(m_vMessages); });
    }
    bool WaitCount(std::size_t n, std::chrono::milliseconds deadline = sockettest::kDeadline)
    {
        return WaitUntil([n](const std::vector<MessagePtr>& v) { return v.size() >= n; }, deadline);
    }

private:
    std::function<void(const MessagePtr&)> m_onEvent;
    const bool m_bAnswer;
    std::mutex m_mutex;
    std::condition_variable m_cv;
    std::vector<MessagePtr> m_vMessages;
};

// The transport base with the faces a concrete engine gives it, recording
// each received message, network error and queued item.
class CTestEngine : public COmbrixTransportEngine, public std::enable_shared_from_this<CTestEngine> {
public:
    explicit CTestEngine(std::uint16_t nMCSId = 7) : COmbrixTransportEngine(nMCSId) {}
    ~CTestEngine() override { ShutdownEngine(); }

    std::shared_ptr<IOmbrixTransportEvents> GetInterfaceTransportEvents() override { return shared_from_this(); }
    std::shared_ptr<IOmbrixAcceptorEvents> GetInterfaceAcceptorEvents() override { return shared_from_this(); }

    void OnReceivedEvent(std::uint32_t nBytes, const std::uint8_t* pBytes,
                         const std::shared_ptr<COmbrixTransportObject>& spObject) override
    {
        std::function<void(const std::shared_ptr<COmbrixTransportObject>&)> onReceived;
        Record([&] {
            m_vReceived.emplace_back(pBytes, pBytes + nBytes);
            onReceived = m_onReceived;
        });
        if (onReceived) {
            onReceived(spObject);
        }
    }
    void OnNetworkError(const std::shared_ptr<COmbrixEventNetworkError>& spEvent) override
    {
        Record([&] { m_vErrors.push_back(spEvent); });
    }
    void OnProcessMessage(const MessagePtr& spMessage) override
    {
        std::function<void(const MessagePtr&)> onProcess;
        Record([&] { onProcess = m_onProcess; });
        if (onProcess) {
            onProcess(spMessage);
        }
        Record([&] { m_vProcessed.push_back(spMessage); });
    }

    template <typename Pred>
    bool WaitUntil(Pred pred, std::chrono::milliseconds deadline = sockettest::kDeadline)
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        return m_cv.wait_for(lock, deadline, [&] { return pred(*this); });
    }
    template <typename F>
    auto Snapshot(F f)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return f(*this);
    }

    // Hooks, run on the calling thread.
    void OnReceived(std::function<void(const std::shared_ptr<COmbrixTransportObject>&)> action)
    {
        Record([&] { m_onReceived = std::move(action); });
    }
    void OnProcess(std::function<void(const MessagePtr&)> action)
    {
        Record([&] { m_onProcess = std::move(action); });
    }

    // Records, guarded by m_mutex.
    std::vector<Bytes> m_vReceived;
    std::vector<std::shared_ptr<COmbrixEventNetworkError>> m_vErrors;
    std::vector<MessagePtr> m_vProcessed;

protected:
    std::shared_ptr<void> KeepAlive() override { return weak_from_this().lock(); }

private:
    std::function<void(const std::shared_ptr<COmbrixTransportObject>&)> m_onReceived;
    std::function<void(const MessagePtr&)> m_onProcess;

    template <typename F>
    void Record(F f)
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            f();
        }
        m_cv.notify_all();
    }

    std::mutex m_mutex;
    std::condition_variable m_cv;
};

}  // namespace enginetest
