#include "session/messages/COmbrixMessagesDemo.h"

#include "session/messages/OmbrixMessageTypes.h"

namespace ombrix::messages {

// --- DemoStart --------------------------------------------------------------

COmbrixMessageDemoStart::COmbrixMessageDemoStart() : COmbrixBodyMessage(ombrix::msg::DemoStart, 1) {}

std::string COmbrixMessageDemoStart::GetClassName() const { return "COmbrixMessageDemoStart"; }

// --- DemoStop ---------------------------------------------------------------

COmbrixMessageDemoStop::COmbrixMessageDemoStop() : COmbrixMessageBase(ombrix::msg::DemoStop, 1) {}

std::string COmbrixMessageDemoStop::GetClassName() const { return "COmbrixMessageDemoStop"; }

void COmbrixMessageDemoStop::ToString(std::string& text) const
{
    COmbrixMessageBase::ToString(text);
    DumpField(text, "m_nChannelId", m_nChannelId);
}

// --- DemoSetPreferences -----------------------------------------------------

COmbrixMessageDemoSetPreferences::COmbrixMessageDemoSetPreferences()
    : COmbrixBodyMessage(ombrix::msg::DemoSetPreferences, 1)
{
}

std::string COmbrixMessageDemoSetPreferences::GetClassName() const { return "COmbrixMessageDemoSetPreferences"; }

// --- DemoActivate -----------------------------------------------------------

COmbrixMessageDemoActivate::COmbrixMessageDemoActivate() : COmbrixBodyMessage(ombrix::msg::DemoActivate, 1) {}

std::string COmbrixMessageDemoActivate::GetClassName() const { return "COmbrixMessageDemoActivate"; }

// --- DemoMoveCursor ---------------------------------------------------------

COmbrixMessageDemoMoveCursor::COmbrixMessageDemoMoveCursor() : COmbrixBodyMessage(ombrix::msg::DemoMoveCursor, 1) {}

std::string COmbrixMessageDemoMoveCursor::GetClassName() const { return "COmbrixMessageDemoMoveCursor"; }

// --- DemoFrameEnd -----------------------------------------------------------

COmbrixMessageDemoFrameEnd::COmbrixMessageDemoFrameEnd() : COmbrixMessageBase(ombrix::msg::DemoFrameEnd, 1) {}

std::string COmbrixMessageDemoFrameEnd::GetClassName() const { return "COmbrixMessageDemoFrameEnd"; }

// --- DemoTile ---------------------------------------------------------------

COmbrixMessageDemoTile::COmbrixMessageDemoTile() : COmbrixTileMessageBase(ombrix::msg::DemoTile) {}

std::string COmbrixMessageDemoTile::GetClassName() const { return "COmbrixMessageDemoTile"; }

}  // namespace ombrix::messages
