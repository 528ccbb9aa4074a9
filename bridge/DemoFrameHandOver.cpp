#include "bridge/CDemoFrameHandOver.h"

#include <utility>

#include "platform/logging/OmbrixLog.h"

using ombrix::messages::IOmbrixImage;
using ombrix::messages::OmbrixChangedFrame;

namespace ombrix::bridge {

CDemoFrameHandOver::CDemoFrameHandOver(Post post) : m_post(std::move(post)) {}

void CDemoFrameHandOver::Offer(std::unique_ptr<IOmbrixImage> frame)
{
    try {
        if (!frame) {
            return;
        }
        auto* pChanged = dynamic_cast<OmbrixChangedFrame*>(frame.get());
        if (pChanged == nullptr) {
            // Nothing to tell it from the others by: it goes as it is.
            m_post(std::move(frame));
            return;
        }
        frame.release();
        std::unique_ptr<OmbrixChangedFrame> changed(pChanged);
        std::unique_ptr<OmbrixChangedFrame> replaced;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            if (m_bInFlight) {
                if (m_pWaiting) {
                    changed->Absorb(*m_pWaiting);
                    replaced = std::move(m_pWaiting);
                }
                m_pWaiting = std::move(changed);
            } else {
                m_bInFlight = true;
            }
        }
        if (changed) {
            Send(std::move(changed));
        }
        // The replaced frame goes here, outside the lock.
    }
    OMBRIX_CATCH_ALL()
}

void CDemoFrameHandOver::DropWaiting()
{
    std::unique_ptr<OmbrixChangedFrame> dropped;
    std::lock_guard<std::mutex> lock(m_mutex);
    dropped = std::move(m_pWaiting);
}

void CDemoFrameHandOver::Send(std::unique_ptr<OmbrixChangedFrame> frame)
{
    frame->SetReceipt(std::shared_ptr<void>(nullptr, [wpThis = weak_from_this()](void*) {
        if (const std::shared_ptr<CDemoFrameHandOver> spThis = wpThis.lock()) {
            spThis->Received();
        }
    }));
    m_post(std::move(frame));
}

void CDemoFrameHandOver::Received()
{
    try {
        std::unique_ptr<OmbrixChangedFrame> next;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            next = std::move(m_pWaiting);
            m_bInFlight = next != nullptr;
        }
        if (next) {
            Send(std::move(next));
        }
    }
    OMBRIX_CATCH_ALL()
}

}  // namespace ombrix::bridge
