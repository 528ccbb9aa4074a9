#pragma once
// Hands the demo's frames to the host window one at a time. At most one frame
// is in flight to the window; one that comes meanwhile waits here, in the
// place of any frame still waiting, whose changes it takes over (the window
// never saw that one). A main thread that stalls then holds one frame in its
// queue and one waits here, never a frame for each the receiver made.
//
// The frame in flight carries a receipt: it comes back when the window's
// handler has taken the frame (OmbrixChangedFrame::Received) or the frame is
// freed, whichever comes first, and the waiting frame goes. From any thread;
// nothing waits but for this object's own short lock.
#include <functional>
#include <memory>
#include <mutex>

#include "session/messages/IOmbrixImage.h"
#include "session/messages/OmbrixChangedFrame.h"

namespace ombrix::bridge {

class CDemoFrameHandOver : public std::enable_shared_from_this<CDemoFrameHandOver> {
public:
    // Posts a frame to the window, which owns it from then on, or frees it.
    using Post = std::function<void(std::unique_ptr<ombrix::messages::IOmbrixImage>)>;

    explicit CDemoFrameHandOver(Post post);
    CDemoFrameHandOver(const CDemoFrameHandOver&) = delete;
    CDemoFrameHandOver& operator=(const CDemoFrameHandOver&) = delete;

    // A frame that is no OmbrixChangedFrame goes at once, as it is.
    void Offer(std::unique_ptr<ombrix::messages::IOmbrixImage> frame);
    // Frees the frame waiting here: the demo ended.
    void DropWaiting();

private:
    // Outside the lock: the post may free the frame, and its receipt with it.
    void Send(std::unique_ptr<ombrix::messages::OmbrixChangedFrame> frame);
    void Received();

    const Post m_post;
    std::mutex m_mutex;
    bool m_bInFlight = false;
    std::unique_ptr<ombrix::messages::OmbrixChangedFrame> m_pWaiting;
};

}  // namespace ombrix::bridge
