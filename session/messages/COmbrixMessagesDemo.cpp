#include "COmbrixMessagesDemo.h"

#include "OmbrixLog.h"

// --- DemoStart --------------------------------------------------------------

COmbrixMessageDemoStart::COmbrixMessageDemoStart() : COmbrixMessageBase(50, 1) {}

std::string COmbrixMessageDemoStart::GetClassName() const { return "COmbrixMessageDemoStart"; }

bool COmbrixMessageDemoStart::Serialize(COmbrixBaseStorage& storage) const
{
    try {
        if (!COmbrixMessageBase::Serialize(storage)) {
            return false;
        }
        bool ok = storage << m_nDisplayOption;
        ok &= storage << m_nSenderIPAddress;
        ok &= storage << m_nSenderPort;
        ok &= storage << m_nDemoId;
        return ok;
    }
    OMBRIX_CATCH_ALL(return false;)
}

bool COmbrixMessageDemoStart::Deserialize(COmbrixBaseStorage& storage)
{
    try {
        if (!COmbrixMessageBase::Deserialize(storage)) {
            return false;
        }
        if (!HasBody()) {
            return true;
        }
        bool ok = storage >> m_nDisplayOption;
        ok &= storage >> m_nSenderIPAddress;
        ok &= storage >> m_nSenderPort;
        ok &= storage >> m_nDemoId;
        return ok;
    }
    OMBRIX_CATCH_ALL(return false;)
}

void COmbrixMessageDemoStart::ToString(std::string& text) const
{
    COmbrixMessageBase::ToString(text);
    DumpField(text, "m_nDisplayOption", m_nDisplayOption);
    DumpField(text, "m_nSenderIPAddress", m_nSenderIPAddress);
    DumpField(text, "m_nSenderPort", m_nSenderPort);
    DumpField(text, "m_nDemoId", m_nDemoId);
    DumpField(text, "m_nSenderId", m_nSenderId);
    DumpField(text, "m_nDisplayIndex", m_nDisplayIndex);
}

// --- DemoStop ---------------------------------------------------------------

COmbrixMessageDemoStop::COmbrixMessageDemoStop() : COmbrixMessageBase(51, 1) {}

std::string COmbrixMessageDemoStop::GetClassName() const { return "COmbrixMessageDemoStop"; }

void COmbrixMessageDemoStop::ToString(std::string& text) const
{
    COmbrixMessageBase::ToString(text);
    DumpField(text, "m_nChannelId", m_nChannelId);
}

// --- DemoSetPreferences -----------------------------------------------------

COmbrixMessageDemoSetPreferences::COmbrixMessageDemoSetPreferences() : COmbrixMessageBase(52, 1) {}

std::string COmbrixMessageDemoSetPreferences::GetClassName() const { return "COmbrixMessageDemoSetPreferences"; }

bool COmbrixMessageDemoSetPreferences::Serialize(COmbrixBaseStorage& storage) const
{
    try {
        if (!COmbrixMessageBase::Serialize(storage)) {
            return false;
        }
        return storage << m_nDisplayOption;
    }
    OMBRIX_CATCH_ALL(return false;)
}

bool COmbrixMessageDemoSetPreferences::Deserialize(COmbrixBaseStorage& storage)
{
    try {
        if (!COmbrixMessageBase::Deserialize(storage)) {
            return false;
        }
        if (!HasBody()) {
            return true;
        }
        return storage >> m_nDisplayOption;
    }
    OMBRIX_CATCH_ALL(return false;)
}

void COmbrixMessageDemoSetPreferences::ToString(std::string& text) const
{
    COmbrixMessageBase::ToString(text);
    DumpField(text, "m_nDisplayOption", m_nDisplayOption);
}

// --- DemoActivate -----------------------------------------------------------

COmbrixMessageDemoActivate::COmbrixMessageDemoActivate() : COmbrixMessageBase(53, 1) {}

std::string COmbrixMessageDemoActivate::GetClassName() const { return "COmbrixMessageDemoActivate"; }

bool COmbrixMessageDemoActivate::Serialize(COmbrixBaseStorage& storage) const
{
    try {
        if (!COmbrixMessageBase::Serialize(storage)) {
            return false;
        }
        bool ok = storage << m_nDesktopWidth;
        ok &= storage << m_nDesktopHeight;
        ok &= storage << m_nDesktopOriginX;
        ok &= storage << m_nDesktopOriginY;
        ok &= storage << m_nBitsPerPixel;
        ok &= storage << m_nClippedRectLeft;
        ok &= storage << m_nClippedRectTop;
        ok &= storage << m_nClippedRectRight;
        ok &= storage << m_nClippedRectBottom;
        return ok;
    }
    OMBRIX_CATCH_ALL(return false;)
}

bool COmbrixMessageDemoActivate::Deserialize(COmbrixBaseStorage& storage)
{
    try {
        if (!COmbrixMessageBase::Deserialize(storage)) {
            return false;
        }
        if (!HasBody()) {
            return true;
        }
        bool ok = storage >> m_nDesktopWidth;
        ok &= storage >> m_nDesktopHeight;
        ok &= storage >> m_nDesktopOriginX;
        ok &= storage >> m_nDesktopOriginY;
        ok &= storage >> m_nBitsPerPixel;
        ok &= storage >> m_nClippedRectLeft;
        ok &= storage >> m_nClippedRectTop;
        ok &= storage >> m_nClippedRectRight;
        ok &= storage >> m_nClippedRectBottom;
        return ok;
    }
    OMBRIX_CATCH_ALL(return false;)
}

void COmbrixMessageDemoActivate::ToString(std::string& text) const
{
    COmbrixMessageBase::ToString(text);
    DumpField(text, "m_nDesktopWidth", m_nDesktopWidth);
    DumpField(text, "m_nDesktopHeight", m_nDesktopHeight);
    DumpField(text, "m_nDesktopOriginX", m_nDesktopOriginX);
    DumpField(text, "m_nDesktopOriginY", m_nDesktopOriginY);
    DumpField(text, "m_nBitsPerPixel", m_nBitsPerPixel);
    DumpField(text, "m_nClippedRectLeft", m_nClippedRectLeft);
    DumpField(text, "m_nClippedRectTop", m_nClippedRectTop);
    DumpField(text, "m_nClippedRectRight", m_nClippedRectRight);
    DumpField(text, "m_nClippedRectBottom", m_nClippedRectBottom);
}

// --- DemoMoveCursor ---------------------------------------------------------

COmbrixMessageDemoMoveCursor::COmbrixMessageDemoMoveCursor() : COmbrixMessageBase(54, 1) {}

std::string COmbrixMessageDemoMoveCursor::GetClassName() const { return "COmbrixMessageDemoMoveCursor"; }

bool COmbrixMessageDemoMoveCursor::Serialize(COmbrixBaseStorage& storage) const
{
    try {
        if (!COmbrixMessageBase::Serialize(storage)) {
            return false;
        }
        bool ok = storage << m_nXPosition;
        ok &= storage << m_nYPosition;
        return ok;
    }
    OMBRIX_CATCH_ALL(return false;)
}

bool COmbrixMessageDemoMoveCursor::Deserialize(COmbrixBaseStorage& storage)
{
    try {
        if (!COmbrixMessageBase::Deserialize(storage)) {
            return false;
        }
        if (!HasBody()) {
            return true;
        }
        bool ok = storage >> m_nXPosition;
        ok &= storage >> m_nYPosition;
        return ok;
    }
    OMBRIX_CATCH_ALL(return false;)
}

void COmbrixMessageDemoMoveCursor::ToString(std::string& text) const
{
    COmbrixMessageBase::ToString(text);
    DumpField(text, "m_nXPosition", m_nXPosition);
    DumpField(text, "m_nYPosition", m_nYPosition);
}

// --- DemoFrameEnd -----------------------------------------------------------

COmbrixMessageDemoFrameEnd::COmbrixMessageDemoFrameEnd() : COmbrixMessageBase(55, 1) {}

std::string COmbrixMessageDemoFrameEnd::GetClassName() const { return "COmbrixMessageDemoFrameEnd"; }

// --- DemoTile ---------------------------------------------------------------

COmbrixMessageDemoTile::COmbrixMessageDemoTile() : COmbrixTileMessageBase(56) {}

std::string COmbrixMessageDemoTile::GetClassName() const { return "COmbrixMessageDemoTile"; }

