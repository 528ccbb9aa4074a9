#include "COmbrixMessagesRemoteControl.h"

#include "OmbrixLog.h"

// --- ShowcaseStart ----------------------------------------------------------

COmbrixMessageShowcaseStart::COmbrixMessageShowcaseStart() : COmbrixMessageBase(65, 1) {}

std::string COmbrixMessageShowcaseStart::GetClassName() const { return "COmbrixMessageShowcaseStart"; }

bool COmbrixMessageShowcaseStart::Serialize(COmbrixBaseStorage& storage) const
{
    try {
        if (!COmbrixMessageBase::Serialize(storage)) {
            return false;
        }
        bool ok = storage << m_nIpAddress;
        ok &= storage << m_nPort;
        ok &= storage << m_eDisplayOption;
        ok &= storage << m_nDemoId;
        ok &= storage << m_nSourceMCSId;
        return ok;
    }
    OMBRIX_CATCH_ALL(return false;)
}

bool COmbrixMessageShowcaseStart::Deserialize(COmbrixBaseStorage& storage)
{
    try {
        if (!COmbrixMessageBase::Deserialize(storage)) {
            return false;
        }
        if (!HasBody()) {
            return true;
        }
        bool ok = storage >> m_nIpAddress;
        ok &= storage >> m_nPort;
        std::uint32_t displayOption = 0;
        storage >> displayOption;
        m_eDisplayOption = displayOption;
        storage >> m_nDemoId;
        storage >> m_nSourceMCSId;
        return ok;
    }
    OMBRIX_CATCH_ALL(return false;)
}

void COmbrixMessageShowcaseStart::ToString(std::string& text) const
{
    COmbrixMessageBase::ToString(text);
    DumpField(text, "m_nIpAddress", m_nIpAddress);
    DumpField(text, "m_nPort", m_nPort);
    DumpField(text, "m_eDisplayOption", m_eDisplayOption);
    DumpField(text, "m_nDemoId", m_nDemoId);
    DumpField(text, "m_nSourceMCSId", m_nSourceMCSId);
}

// --- ShowcaseStop -----------------------------------------------------------

COmbrixMessageShowcaseStop::COmbrixMessageShowcaseStop() : COmbrixMessageBase(66, 1) {}

std::string COmbrixMessageShowcaseStop::GetClassName() const { return "COmbrixMessageShowcaseStop"; }

// --- RemoteControlStart -----------------------------------------------------

COmbrixMessageRemoteControlStart::COmbrixMessageRemoteControlStart() : COmbrixMessageBase(70, 1) {}

std::string COmbrixMessageRemoteControlStart::GetClassName() const { return "COmbrixMessageRemoteControlStart"; }

bool COmbrixMessageRemoteControlStart::Serialize(COmbrixBaseStorage& storage) const
{
    try {
        if (!COmbrixMessageBase::Serialize(storage)) {
            return false;
        }
        bool ok = storage << m_nIpAddress;
        ok &= storage << m_nPort;
        ok &= storage << m_eDisplayOption;
        ok &= storage << m_nDemoId;
        return ok;
    }
    OMBRIX_CATCH_ALL(return false;)
}

bool COmbrixMessageRemoteControlStart::Deserialize(COmbrixBaseStorage& storage)
{
    try {
        if (!COmbrixMessageBase::Deserialize(storage)) {
            return false;
        }
        if (!HasBody()) {
            return true;
        }
        bool ok = storage >> m_nIpAddress;
        ok &= storage >> m_nPort;
        std::uint32_t displayOption = 0;
        storage >> displayOption;
        m_eDisplayOption = displayOption;
        storage >> m_nDemoId;
        return ok;
    }
    OMBRIX_CATCH_ALL(return false;)
}

void COmbrixMessageRemoteControlStart::ToString(std::string& text) const
{
    COmbrixMessageBase::ToString(text);
    DumpField(text, "m_nIpAddress", m_nIpAddress);
    DumpField(text, "m_nPort", m_nPort);
    DumpField(text, "m_eDisplayOption", m_eDisplayOption);
    DumpField(text, "m_nDemoId", m_nDemoId);
}

// --- RemoteControlStop ------------------------------------------------------

COmbrixMessageRemoteControlStop::COmbrixMessageRemoteControlStop() : COmbrixMessageBase(71, 1) {}

std::string COmbrixMessageRemoteControlStop::GetClassName() const { return "COmbrixMessageRemoteControlStop"; }

// --- RemoteControlUpdateTiles -----------------------------------------------

COmbrixMessageRemoteControlUpdateTiles::COmbrixMessageRemoteControlUpdateTiles() : COmbrixTileMessageBase(72) {}

std::string COmbrixMessageRemoteControlUpdateTiles::GetClassName() const
{
    return "COmbrixMessageRemoteControlUpdateTiles";
}


// --- RemoteControlHookCommand -----------------------------------------------

COmbrixMessageRemoteControlHookCommand::COmbrixMessageRemoteControlHookCommand() : COmbrixMessageBase(73, 1) {}

std::string COmbrixMessageRemoteControlHookCommand::GetClassName() const
{
    return "COmbrixMessageRemoteControlHookCommand";
}

bool COmbrixMessageRemoteControlHookCommand::Serialize(COmbrixBaseStorage& storage) const
{
    try {
        if (!COmbrixMessageBase::Serialize(storage)) {
            return false;
        }
        bool ok = storage << m_eCommandType;
        ok &= storage << m_nMousePos;
        ok &= storage << m_nMouseFlags;
        ok &= storage << m_nKeyScanCode;
        ok &= storage << m_nVirtualKey;
        return ok;
    }
    OMBRIX_CATCH_ALL(return false;)
}

bool COmbrixMessageRemoteControlHookCommand::Deserialize(COmbrixBaseStorage& storage)
{
    try {
        if (!COmbrixMessageBase::Deserialize(storage)) {
            return false;
        }
        if (!HasBody()) {
            return true;
        }
        std::uint32_t commandType = 0;
        bool ok = storage >> commandType;
        m_eCommandType = commandType;
        ok &= storage >> m_nMousePos;
        ok &= storage >> m_nMouseFlags;
        ok &= storage >> m_nKeyScanCode;
        ok &= storage >> m_nVirtualKey;
        return ok;
    }
    OMBRIX_CATCH_ALL(return false;)
}

void COmbrixMessageRemoteControlHookCommand::ToString(std::string& text) const
{
    COmbrixMessageBase::ToString(text);
    DumpField(text, "m_eCommandType", m_eCommandType);
    DumpHexField(text, "m_nMousePos", m_nMousePos);
    DumpHexField(text, "m_nMouseFlags", m_nMouseFlags);
    DumpHexField(text, "m_nKeyScanCode", m_nKeyScanCode);
    DumpHexField(text, "m_nVirtualKey", m_nVirtualKey);
}

// --- RemoteControlActivate --------------------------------------------------

COmbrixMessageRemoteControlActivate::COmbrixMessageRemoteControlActivate() : COmbrixMessageBase(74, 1) {}

std::string COmbrixMessageRemoteControlActivate::GetClassName() const { return "COmbrixMessageRemoteControlActivate"; }

bool COmbrixMessageRemoteControlActivate::Serialize(COmbrixBaseStorage& storage) const
{
    try {
        if (!COmbrixMessageBase::Serialize(storage)) {
            return false;
        }
        bool ok = storage << m_nSourceDesktopWidth;
        ok &= storage << m_nSourceDesktopHeight;
        ok &= storage << m_nDesktopOriginX;
        ok &= storage << m_nDesktopOriginY;
        ok &= storage << m_nPreferredBitsPerPixel;
        ok &= storage << m_wLeftSourceClippedRect;
        ok &= storage << m_wTopSourceClippedRect;
        ok &= storage << m_wRightSourceClippedRect;
        ok &= storage << m_wBottomSourceClippedRect;
        return ok;
    }
    OMBRIX_CATCH_ALL(return false;)
}

bool COmbrixMessageRemoteControlActivate::Deserialize(COmbrixBaseStorage& storage)
{
    try {
        if (!COmbrixMessageBase::Deserialize(storage)) {
            return false;
        }
        if (!HasBody()) {
            return true;
        }
        bool ok = storage >> m_nSourceDesktopWidth;
        ok &= storage >> m_nSourceDesktopHeight;
        ok &= storage >> m_nDesktopOriginX;
        ok &= storage >> m_nDesktopOriginY;
        ok &= storage >> m_nPreferredBitsPerPixel;
        ok &= storage >> m_wLeftSourceClippedRect;
        ok &= storage >> m_wTopSourceClippedRect;
        ok &= storage >> m_wRightSourceClippedRect;
        ok &= storage >> m_wBottomSourceClippedRect;
        return ok;
    }
    OMBRIX_CATCH_ALL(return false;)
}

void COmbrixMessageRemoteControlActivate::ToString(std::string& text) const
{
    COmbrixMessageBase::ToString(text);
    DumpField(text, "m_nSourceDesktopWidth", m_nSourceDesktopWidth);
    DumpField(text, "m_nSourceDesktopHeight", m_nSourceDesktopHeight);
    DumpField(text, "m_nDesktopOriginX", m_nDesktopOriginX);
    DumpField(text, "m_nDesktopOriginY", m_nDesktopOriginY);
    DumpField(text, "m_nPreferredBitsPerPixel", m_nPreferredBitsPerPixel);
    DumpField(text, "m_wLeftSourceClippedRect", m_wLeftSourceClippedRect);
    DumpField(text, "m_wTopSourceClippedRect", m_wTopSourceClippedRect);
    DumpField(text, "m_wRightSourceClippedRect", m_wRightSourceClippedRect);
    DumpField(text, "m_wBottomSourceClippedRect", m_wBottomSourceClippedRect);
}

// --- RemoteControlFrameEnd --------------------------------------------------

COmbrixMessageRemoteControlFrameEnd::COmbrixMessageRemoteControlFrameEnd() : COmbrixMessageBase(75, 1) {}

std::string COmbrixMessageRemoteControlFrameEnd::GetClassName() const { return "COmbrixMessageRemoteControlFrameEnd"; }
