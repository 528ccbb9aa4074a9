#include "COmbrixMessagesAttention.h"

COmbrixMessageLockKeyboard::COmbrixMessageLockKeyboard() : COmbrixMessageBase(30, 1) {}
std::string COmbrixMessageLockKeyboard::GetClassName() const { return "COmbrixMessageLockKeyboard"; }

COmbrixMessageLockKeyboardStop::COmbrixMessageLockKeyboardStop() : COmbrixMessageBase(31, 1) {}
std::string COmbrixMessageLockKeyboardStop::GetClassName() const { return "COmbrixMessageLockKeyboardStop"; }

COmbrixMessageBlankScreenStop::COmbrixMessageBlankScreenStop() : COmbrixMessageBase(34, 1) {}
std::string COmbrixMessageBlankScreenStop::GetClassName() const { return "COmbrixMessageBlankScreenStop"; }

COmbrixMessageWebFilterStart::COmbrixMessageWebFilterStart() : COmbrixMessageBase(35, 1) {}
std::string COmbrixMessageWebFilterStart::GetClassName() const { return "COmbrixMessageWebFilterStart"; }

COmbrixMessageWebFilterStop::COmbrixMessageWebFilterStop() : COmbrixMessageBase(36, 1) {}
std::string COmbrixMessageWebFilterStop::GetClassName() const { return "COmbrixMessageWebFilterStop"; }

// ---------------------------------------------------------------------------

COmbrixMessageBlankScreenText::COmbrixMessageBlankScreenText() : COmbrixBodyMessage(32, 1) {}

std::string COmbrixMessageBlankScreenText::GetClassName() const { return "COmbrixMessageBlankScreenText"; }

// ---------------------------------------------------------------------------

COmbrixMessageBlankScreenImage::COmbrixMessageBlankScreenImage() : COmbrixBodyMessage(33, 1) {}

std::string COmbrixMessageBlankScreenImage::GetClassName() const { return "COmbrixMessageBlankScreenImage"; }
