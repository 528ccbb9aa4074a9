#include "session/messages/COmbrixMessagesAttention.h"

#include "session/messages/OmbrixMessageTypes.h"

namespace ombrix::messages {

COmbrixMessageLockKeyboard::COmbrixMessageLockKeyboard() : COmbrixMessageBase(ombrix::msg::LockKeyboard, 1) {}
std::string COmbrixMessageLockKeyboard::GetClassName() const { return "COmbrixMessageLockKeyboard"; }

COmbrixMessageLockKeyboardStop::COmbrixMessageLockKeyboardStop() : COmbrixMessageBase(ombrix::msg::LockKeyboardStop, 1)
{
}
std::string COmbrixMessageLockKeyboardStop::GetClassName() const { return "COmbrixMessageLockKeyboardStop"; }

COmbrixMessageBlankScreenStop::COmbrixMessageBlankScreenStop() : COmbrixMessageBase(ombrix::msg::BlankScreenStop, 1) {}
std::string COmbrixMessageBlankScreenStop::GetClassName() const { return "COmbrixMessageBlankScreenStop"; }

COmbrixMessageWebFilterStart::COmbrixMessageWebFilterStart() : COmbrixMessageBase(ombrix::msg::WebFilterStart, 1) {}
std::string COmbrixMessageWebFilterStart::GetClassName() const { return "COmbrixMessageWebFilterStart"; }

COmbrixMessageWebFilterStop::COmbrixMessageWebFilterStop() : COmbrixMessageBase(ombrix::msg::WebFilterStop, 1) {}
std::string COmbrixMessageWebFilterStop::GetClassName() const { return "COmbrixMessageWebFilterStop"; }

// ---------------------------------------------------------------------------

COmbrixMessageBlankScreenText::COmbrixMessageBlankScreenText() : COmbrixBodyMessage(ombrix::msg::BlankScreenText, 1) {}

std::string COmbrixMessageBlankScreenText::GetClassName() const { return "COmbrixMessageBlankScreenText"; }

// ---------------------------------------------------------------------------

COmbrixMessageBlankScreenImage::COmbrixMessageBlankScreenImage() : COmbrixBodyMessage(ombrix::msg::BlankScreenImage, 1)
{
}

std::string COmbrixMessageBlankScreenImage::GetClassName() const { return "COmbrixMessageBlankScreenImage"; }

}  // namespace ombrix::messages
