#include "session/messages/COmbrixMessagesFileTransfer.h"

#include "session/messages/OmbrixMessageTypes.h"

namespace ombrix::messages {

// --- FileTransfer -----------------------------------------------------------

COmbrixMessageFileTransfer::COmbrixMessageFileTransfer() : COmbrixBodyMessage(ombrix::msg::FileTransfer, 1) {}

std::string COmbrixMessageFileTransfer::GetClassName() const { return "COmbrixMessageFileTransfer"; }

// --- FileTransferStart ------------------------------------------------------

COmbrixMessageFileTransferStart::COmbrixMessageFileTransferStart()
    : COmbrixBodyMessage(ombrix::msg::FileTransferStart, 1)
{
}

std::string COmbrixMessageFileTransferStart::GetClassName() const { return "COmbrixMessageFileTransferStart"; }

// --- FileTransferStop and FileTransferRequest -------------------------------

COmbrixMessageFileTransferStop::COmbrixMessageFileTransferStop()
    : COmbrixMessageFileNameBody(ombrix::msg::FileTransferStop)
{
}

std::string COmbrixMessageFileTransferStop::GetClassName() const { return "COmbrixMessageFileTransferStop"; }

COmbrixMessageFileTransferRequest::COmbrixMessageFileTransferRequest()
    : COmbrixMessageFileNameBody(ombrix::msg::FileTransferRequest)
{
}

std::string COmbrixMessageFileTransferRequest::GetClassName() const { return "COmbrixMessageFileTransferRequest"; }

}  // namespace ombrix::messages
