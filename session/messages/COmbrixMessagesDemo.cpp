#include "COmbrixMessagesDemo.h"

// --- DemoStart --------------------------------------------------------------

COmbrixMessageDemoStart::COmbrixMessageDemoStart() : COmbrixBodyMessage(50, 1) {}

std::string COmbrixMessageDemoStart::GetClassName() const { return "COmbrixMessageDemoStart"; }

// --- DemoStop ---------------------------------------------------------------

COmbrixMessageDemoStop::COmbrixMessageDemoStop() : COmbrixMessageBase(51, 1) {}

std::string COmbrixMessageDemoStop::GetClassName() const { return "COmbrixMessageDemoStop"; }

void COmbrixMessageDemoStop::ToString(std::string& text) const
{
    COmbrixMessageBase::ToString(text);
    DumpField(text, "m_nChannelId", m_nChannelId);
}

// --- DemoSetPreferences -----------------------------------------------------

COmbrixMessageDemoSetPreferences::COmbrixMessageDemoSetPreferences() : COmbrixBodyMessage(52, 1) {}

std::string COmbrixMessageDemoSetPreferences::GetClassName() const { return "COmbrixMessageDemoSetPreferences"; }

// --- DemoActivate -----------------------------------------------------------

COmbrixMessageDemoActivate::COmbrixMessageDemoActivate() : COmbrixBodyMessage(53, 1) {}

std::string COmbrixMessageDemoActivate::GetClassName() const { return "COmbrixMessageDemoActivate"; }

// --- DemoMoveCursor ---------------------------------------------------------

COmbrixMessageDemoMoveCursor::COmbrixMessageDemoMoveCursor() : COmbrixBodyMessage(54, 1) {}

std::string COmbrixMessageDemoMoveCursor::GetClassName() const { return "COmbrixMessageDemoMoveCursor"; }

// --- DemoFrameEnd -----------------------------------------------------------

COmbrixMessageDemoFrameEnd::COmbrixMessageDemoFrameEnd() : COmbrixMessageBase(55, 1) {}

std::string COmbrixMessageDemoFrameEnd::GetClassName() const { return "COmbrixMessageDemoFrameEnd"; }

// --- DemoTile ---------------------------------------------------------------

COmbrixMessageDemoTile::COmbrixMessageDemoTile() : COmbrixTileMessageBase(56) {}

std::string COmbrixMessageDemoTile::GetClassName() const { return "COmbrixMessageDemoTile"; }
