#include "COmbrixMessagesRemoteControl.h"

// --- ShowcaseStart ----------------------------------------------------------

COmbrixMessageShowcaseStart::COmbrixMessageShowcaseStart() : COmbrixBodyMessage(65, 1) {}

std::string COmbrixMessageShowcaseStart::GetClassName() const { return "COmbrixMessageShowcaseStart"; }

// --- ShowcaseStop -----------------------------------------------------------

COmbrixMessageShowcaseStop::COmbrixMessageShowcaseStop() : COmbrixMessageBase(66, 1) {}

std::string COmbrixMessageShowcaseStop::GetClassName() const { return "COmbrixMessageShowcaseStop"; }

// --- RemoteControlStart -----------------------------------------------------

COmbrixMessageRemoteControlStart::COmbrixMessageRemoteControlStart() : COmbrixBodyMessage(70, 1) {}

std::string COmbrixMessageRemoteControlStart::GetClassName() const { return "COmbrixMessageRemoteControlStart"; }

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

COmbrixMessageRemoteControlHookCommand::COmbrixMessageRemoteControlHookCommand() : COmbrixBodyMessage(73, 1) {}

std::string COmbrixMessageRemoteControlHookCommand::GetClassName() const
{
    return "COmbrixMessageRemoteControlHookCommand";
}

// --- RemoteControlActivate --------------------------------------------------

COmbrixMessageRemoteControlActivate::COmbrixMessageRemoteControlActivate() : COmbrixBodyMessage(74, 1) {}

std::string COmbrixMessageRemoteControlActivate::GetClassName() const { return "COmbrixMessageRemoteControlActivate"; }

// --- RemoteControlFrameEnd --------------------------------------------------

COmbrixMessageRemoteControlFrameEnd::COmbrixMessageRemoteControlFrameEnd() : COmbrixMessageBase(75, 1) {}

std::string COmbrixMessageRemoteControlFrameEnd::GetClassName() const { return "COmbrixMessageRemoteControlFrameEnd"; }
