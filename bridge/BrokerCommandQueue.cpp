#include "bridge/CBrokerCommandQueue.h"

#include "platform/logging/OmbrixLog.h"

namespace ombrix::bridge {

CBrokerCommandQueue::CBrokerCommandQueue()
    : m_queue([this](const std::shared_ptr<Work>& spWork) {
          std::lock_guard<std::mutex> lock(m_runLock);
          (*spWork)();
      })
{
    m_queue.Start();
}

CBrokerCommandQueue::~CBrokerCommandQueue()
{
    try {
        // Requests still queued are made before the worker ends: a release
        // must reach the broker also when the bridge goes.
        Answered().wait();
        m_queue.Stop(true);
    }
    OMBRIX_CATCH_ALL()
}

void CBrokerCommandQueue::Queue(std::function<void()> work)
{
    try {
        auto spWork = std::make_shared<Work>(std::move(work));
        if (!m_queue.Push(spWork)) {
            std::lock_guard<std::mutex> lock(m_runLock);
            (*spWork)();
        }
    }
    OMBRIX_CATCH_ALL()
}

void CBrokerCommandQueue::Block(bool Holders::*holder)
{
    if (m_holders.*holder) {
        return;
    }
    m_holders.*holder = m_inputBlocker.Block();
}

void CBrokerCommandQueue::Release(bool Holders::*holder)
{
    // A release the broker did not take leaves the block with its holder, so
    // that the feature's next stop asks again.
    if (m_holders.*holder && m_inputBlocker.UnBlock(false)) {
        m_holders.*holder = false;
    }
}

void CBrokerCommandQueue::AttentionStarted()
{
    Queue([this] { Block(&Holders::bAttention); });
}

void CBrokerCommandQueue::AttentionStopped()
{
    Queue([this] { Release(&Holders::bAttention); });
}

void CBrokerCommandQueue::DemoStarted(bool bExclusive)
{
    if (bExclusive) {
        Queue([this] { Block(&Holders::bDemo); });
    }
}

void CBrokerCommandQueue::DemoStopped()
{
    Queue([this] { Release(&Holders::bDemo); });
}

void CBrokerCommandQueue::WebFilterStarted()
{
    Queue([this] { m_webFilter.Start(); });
}

void CBrokerCommandQueue::WebFilterStopped()
{
    Queue([this] { m_webFilter.Stop(); });
}

void CBrokerCommandQueue::ReleaseAllBlocks()
{
    Queue([this] {
        if (m_inputBlocker.UnBlock(true)) {
            m_holders = Holders();
        }
    });
}

std::future<void> CBrokerCommandQueue::Answered()
{
    auto done = std::make_shared<std::promise<void>>();
    std::future<void> answered = done->get_future();
    Queue([done] { done->set_value(); });
    return answered;
}

bool CBrokerCommandQueue::Flush(std::chrono::milliseconds deadline)
{
    try {
        return Answered().wait_for(deadline) == std::future_status::ready;
    }
    OMBRIX_CATCH_ALL(return false;)
}

std::int32_t CBrokerCommandQueue::GetInputBlockCount() const
{
    return m_inputBlocker.GetCount();
}

std::int32_t CBrokerCommandQueue::GetWebFilterCount() const
{
    return m_webFilter.GetCount();
}

}  // namespace ombrix::bridge
