#include "COmbrixMessagesThumbnail.h"

// --- FrameRequest -----------------------------------------------------------

COmbrixMessageFrameRequest::COmbrixMessageFrameRequest() : COmbrixBodyMessage(40, 1) {}

std::string COmbrixMessageFrameRequest::GetClassName() const { return "COmbrixMessageFrameRequest"; }

// --- FrameSend --------------------------------------------------------------

COmbrixMessageFrameSend::COmbrixMessageFrameSend() : COmbrixBodyMessage(41, 1) {}

std::string COmbrixMessageFrameSend::GetClassName() const { return "COmbrixMessageFrameSend"; }

// --- LiveViewStart ----------------------------------------------------------

COmbrixMessageLiveViewStart::COmbrixMessageLiveViewStart() : COmbrixBodyMessage(42, 1) {}

std::string COmbrixMessageLiveViewStart::GetClassName() const { return "COmbrixMessageLiveViewStart"; }

// --- LiveViewStop -----------------------------------------------------------

COmbrixMessageLiveViewStop::COmbrixMessageLiveViewStop() : COmbrixMessageBase(43, 1) {}

std::string COmbrixMessageLiveViewStop::GetClassName() const { return "COmbrixMessageLiveViewStop"; }

// --- LiveViewFrameSend ------------------------------------------------------

COmbrixMessageLiveViewFrameSend::COmbrixMessageLiveViewFrameSend() : COmbrixBodyMessage(44, 1) {}

std::string COmbrixMessageLiveViewFrameSend::GetClassName() const { return "COmbrixMessageLiveViewFrameSend"; }
