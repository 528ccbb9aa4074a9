#include "session/messages/COmbrixMessagesThumbnail.h"

#include "session/messages/OmbrixMessageTypes.h"

namespace ombrix::messages {

// --- FrameRequest -----------------------------------------------------------

COmbrixMessageFrameRequest::COmbrixMessageFrameRequest() : COmbrixBodyMessage(ombrix::msg::FrameRequest, 1) {}

std::string COmbrixMessageFrameRequest::GetClassName() const { return "COmbrixMessageFrameRequest"; }

// --- FrameSend --------------------------------------------------------------

COmbrixMessageFrameSend::COmbrixMessageFrameSend() : COmbrixBodyMessage(ombrix::msg::FrameSend, 1) {}

std::string COmbrixMessageFrameSend::GetClassName() const { return "COmbrixMessageFrameSend"; }

// --- LiveViewStart ----------------------------------------------------------

COmbrixMessageLiveViewStart::COmbrixMessageLiveViewStart() : COmbrixBodyMessage(ombrix::msg::LiveViewStart, 1) {}

std::string COmbrixMessageLiveViewStart::GetClassName() const { return "COmbrixMessageLiveViewStart"; }

// --- LiveViewStop -----------------------------------------------------------

COmbrixMessageLiveViewStop::COmbrixMessageLiveViewStop() : COmbrixMessageBase(ombrix::msg::LiveViewStop, 1) {}

std::string COmbrixMessageLiveViewStop::GetClassName() const { return "COmbrixMessageLiveViewStop"; }

// --- LiveViewFrameSend ------------------------------------------------------

COmbrixMessageLiveViewFrameSend::COmbrixMessageLiveViewFrameSend()
    : COmbrixBodyMessage(ombrix::msg::LiveViewFrameSend, 1)
{
}

std::string COmbrixMessageLiveViewFrameSend::GetClassName() const { return "COmbrixMessageLiveViewFrameSend"; }

}  // namespace ombrix::messages
