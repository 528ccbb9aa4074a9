#include "COmbrixMessagesFileTransfer.h"

// --- FileTransfer -----------------------------------------------------------

COmbrixMessageFileTransfer::COmbrixMessageFileTransfer() : COmbrixBodyMessage(81, 1) {}

std::string COmbrixMessageFileTransfer::GetClassName() const { return "COmbrixMessageFileTransfer"; }

// --- FileTransferStart ------------------------------------------------------

COmbrixMessageFileTransferStart::COmbrixMessageFileTransferStart() : COmbrixBodyMessage(82, 1) {}

std::string COmbrixMessageFileTransferStart::GetClassName() const { return "COmbrixMessageFileTransferStart"; }

// --- FileTransferStop and FileTransferRequest -------------------------------

COmbrixMessageFileTransferStop::COmbrixMessageFileTransferStop() : COmbrixMessageFileNameBody(83) {}

std::string COmbrixMessageFileTransferStop::GetClassName() const { return "COmbrixMessageFileTransferStop"; }

COmbrixMessageFileTransferRequest::COmbrixMessageFileTransferRequest() : COmbrixMessageFileNameBody(84) {}

std::string COmbrixMessageFileTransferRequest::GetClassName() const { return "COmbrixMessageFileTransferRequest"; }
