#pragma once
// The bridge's broker requests, in the order the session's events asked for
// them, made one at a time on a worker thread of their own: a broker that is
// missing or slow holds up only the requests behind it, never the bridge's
// event handling. Each feature releases only the input block it was granted,
// so a windowed demo, or a feature whose block the broker refused, never gives
// back the block another feature holds; it holds its block until the broker
// has taken the release, so a release that failed is asked for again at the
// feature's next stop.
#include <chrono>
#include <cstdint>
#include <functional>
#include <future>
#include <memory>
#include <mutex>

#include "bridge/CBrokerCommands.h"
#include "session/runtime/COmbrixBaseQueue.h"

namespace ombrix::bridge {

class CBrokerCommandQueue {
public:
    CBrokerCommandQueue();
    // Makes the requests still queued before it returns.
    ~CBrokerCommandQueue();
    CBrokerCommandQueue(const CBrokerCommandQueue&) = delete;
    CBrokerCommandQueue& operator=(const CBrokerCommandQueue&) = delete;

    void AttentionStarted();
    void AttentionStopped();
    // Only a demo shown full screen blocks input.
    void DemoStarted(bool bExclusive);
    void DemoStopped();
    void WebFilterStarted();
    void WebFilterStopped();
    // Asks the broker to let go of every input block, whoever took it.
    void ReleaseAllBlocks();

    // True once every request queued before this call has been answered or
    // given up; false when the deadline passed first.
    bool Flush(std::chrono::milliseconds deadline);

    std::int32_t GetInputBlockCount() const;
    std::int32_t GetWebFilterCount() const;

private:
    // The blocks granted to each feature and not yet released.
    struct Holders {
        bool bAttention = false;
        bool bDemo = false;
    };

    // Runs on the worker, after everything queued before; inline when the
    // worker cannot take it, so that no release is ever dropped.
    void Queue(std::function<void()> work);
    // Ready once every request queued before it has been answered or given up.
    std::future<void> Answered();
    // The commands are used only by the work in the queue, one at a time.
    void Block(bool Holders::*holder);
    void Release(bool Holders::*holder);

    using Work = std::function<void()>;

    std::mutex m_runLock;  // one request at a time, also when one runs inline
    Holders m_holders;
    CInputBlockerCommand m_inputBlocker;
    CWebFilterCommand m_webFilter;
    // Last: its worker ends before what the requests use.
    ombrix::runtime::COmbrixBaseQueue<Work> m_queue;
};

}  // namespace ombrix::bridge
