#pragma once
// What the engine tests share: a recording upward handler and a small
// concrete engine over the transport base that records what reaches it.
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "tests/support/OmbrixTestSockets.h"
#include "session/messages/COmbrixEvents.h"
#include "session/engines/COmbrixTransportEngine.h"
#include "session/engines/COmbrixTransportObject.h"
#include "session/engines/IOmbrixGlobalEvents.h"
#include "tests/support/OmbrixMessageList.h"
#include "tests/support/OmbrixRecord.h"
#include "tests/sockets/SocketTestSupport.h"

namespace enginetest {

using Bytes = std::vector<std::uint8_t>;
using MessagePtr = std::shared_ptr<ombrix::messages::COmbrixMessageBase>;

// Records what an engine passes up; waits take a deadline.
class CRecordingHandler : public ombrix::engines::IOmbrixGlobalEvents {
public:
    explicit CRecordingHandler(bool bAnswer = true) : m_bAnswer(bAnswer) {}

    bool OnGlobalEvent(const MessagePtr& spMessage) override
    {
        std::function<void(const MessagePtr&)> onEvent;
        {
            std::lock_guard<std::mutex> lock(m_hookMutex);
            onEvent = m_onEvent;
        }
        if (onEvent) {
            onEvent(spMessage);
        }
        m_record.Add(spMessage);
        return m_bAnswer;
    }

    // Runs inside OnGlobalEvent, on the raising thread, before the message is recorded.
    void OnEvent(std::function<void(const MessagePtr&)> action)
    {
        std::lock_guard<std::mutex> lock(m_hookMutex);
        m_onEvent = std::move(action);
    }

    // Forgets what was recorded so far.
    void Clear() { m_record.Clear(); }

    std::vector<MessagePtr> Messages() const { return m_record.All(); }
    std::vector<std::shared_ptr<ombrix::messages::COmbrixEventNetworkError>> Errors() const
    {
        return ombrix::test::MessagesOf<ombrix::messages::COmbrixEventNetworkError>(Messages());
    }
    // True once pred holds over the messages received so far.
    template <typename Pred>
    bool WaitUntil(Pred pred, std::chrono::milliseconds deadline = sockettest::kDeadline) const
    {
        return m_record.WaitUntil(pred, deadline);
    }
    bool WaitCount(std::size_t n, std::chrono::milliseconds deadline = sockettest::kDeadline) const
    {
        return m_record.WaitCount(n, deadline);
    }

private:
    const bool m_bAnswer;
    std::mutex m_hookMutex;
    std::function<void(const MessagePtr&)> m_onEvent;
    ombrix::test::CRecord<MessagePtr> m_record;
};

// The transport base with the faces a concrete engine gives it, recording
// each received message, network error and queued item.
class CTestEngine : public ombrix::engines::COmbrixTransportEngine,
                    public std::enable_shared_from_this<CTestEngine>,
                    public ombrix::test::CLockedRecords<CTestEngine> {
public:
    explicit CTestEngine(std::uint16_t nMCSId = 7) : ombrix::engines::COmbrixTransportEngine(ombrix::test::TestSockets(), nMCSId) {}
    CTestEngine(std::shared_ptr<ombrix::sockets::COmbrixSocketFactory> spSockets, std::uint16_t nMCSId)
        : ombrix::engines::COmbrixTransportEngine(std::move(spSockets), nMCSId)
    {
    }
    ~CTestEngine() override { ShutdownEngine(); }

    std::shared_ptr<ombrix::engines::IOmbrixTransportEvents> GetInterfaceTransportEvents() override { return shared_from_this(); }
    std::shared_ptr<ombrix::sockets::IOmbrixAcceptorEvents> GetInterfaceAcceptorEvents() override { return shared_from_this(); }

    void OnReceivedEvent(std::uint32_t nBytes, const std::uint8_t* pBytes,
                         const std::shared_ptr<ombrix::engines::COmbrixTransportObject>& spObject) override
    {
        std::function<void(const std::shared_ptr<ombrix::engines::COmbrixTransportObject>&)> onReceived;
        Record([&] {
            m_vReceived.emplace_back(pBytes, pBytes + nBytes);
            onReceived = m_onReceived;
        });
        if (onReceived) {
            onReceived(spObject);
        }
    }
    void OnNetworkError(const std::shared_ptr<ombrix::messages::COmbrixEventNetworkError>& spEvent) override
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

    // Hooks, run on the calling thread.
    void OnReceived(std::function<void(const std::shared_ptr<ombrix::engines::COmbrixTransportObject>&)> action)
    {
        Record([&] { m_onReceived = std::move(action); });
    }
    void OnProcess(std::function<void(const MessagePtr&)> action)
    {
        Record([&] { m_onProcess = std::move(action); });
    }

    // Records, read through WaitUntil or Snapshot.
    std::vector<Bytes> m_vReceived;
    std::vector<std::shared_ptr<ombrix::messages::COmbrixEventNetworkError>> m_vErrors;
    std::vector<MessagePtr> m_vProcessed;

protected:
    std::shared_ptr<void> KeepAlive() override { return weak_from_this().lock(); }

private:
    std::function<void(const std::shared_ptr<ombrix::engines::COmbrixTransportObject>&)> m_onReceived;
    std::function<void(const MessagePtr&)> m_onProcess;
};

}  // namespace enginetest
