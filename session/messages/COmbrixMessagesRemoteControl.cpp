#include "session/messages/COmbrixMessagesRemoteControl.h"

#include "session/messages/OmbrixMessageTypes.h"

namespace ombrix::messages {

// --- ShowcaseStart ----------------------------------------------------------

COmbrixMessageShowcaseStart::COmbrixMessageShowcaseStart() : COmbrixBodyMessage(ombrix::msg::ShowcaseStart, 1) {}

std::string COmbrixMessageShowcaseStart::GetClassName() const { return "COmbrixMessageShowcaseStart"; }

// --- ShowcaseStop -----------------------------------------------------------

COmbrixMessageShowcaseStop::COmbrixMessageShowcaseStop() : COmbrixMessageBase(ombrix::msg::ShowcaseStop, 1) {}

std::string COmbrixMessageShowcaseStop::GetClassName() const { return "COmbrixMessageShowcaseStop"; }

// --- RemoteControlStart -----------------------------------------------------

COmbrixMessageRemoteControlStart::COmbrixMessageRemoteControlStart()
    : COmbrixBodyMessage(ombrix::msg::RemoteControlStart, 1)
{
}

std::string COmbrixMessageRemoteControlStart::GetClassName() const { return "COmbrixMessageRemoteControlStart"; }

// --- RemoteControlStop ------------------------------------------------------

COmbrixMessageRemoteControlStop::COmbrixMessageRemoteControlStop()
    : COmbrixMessageBase(ombrix::msg::RemoteControlStop, 1)
{
}

std::string COmbrixMessageRemoteControlStop::GetClassName() const { return "COmbrixMessageRemoteControlStop"; }

// --- RemoteControlUpdateTiles -----------------------------------------------

COmbrixMessageRemoteControlUpdateTiles::COmbrixMessageRemoteControlUpdateTiles()
    : COmbrixTileMessageBase(ombrix::msg::RemoteControlUpdateTiles)
{
}

std::string COmbrixMessageRemoteControlUpdateTiles::GetClassName() const
{
    return "COmbrixMessageRemoteControlUpdateTiles";
}

// --- RemoteControlHookCommand -----------------------------------------------

COmbrixMessageRemoteControlHookCommand::COmbrixMessageRemoteControlHookCommand()
    : COmbrixBodyMessage(ombrix::msg::RemoteControlHookCommand, 1)
{
}

std::string COmbrixMessageRemoteControlHookCommand::GetClassName() const
{
    return "COmbrixMessageRemoteControlHookCommand";
}

// --- RemoteControlActivate --------------------------------------------------

COmbrixMessageRemoteControlActivate::COmbrixMessageRemoteControlActivate()
    : COmbrixBodyMessage(ombrix::msg::RemoteControlActivate, 1)
{
}

std::string COmbrixMessageRemoteControlActivate::GetClassName() const { return "COmbrixMessageRemoteControlActivate"; }

// --- RemoteControlFrameEnd --------------------------------------------------

COmbrixMessageRemoteControlFrameEnd::COmbrixMessageRemoteControlFrameEnd()
    : COmbrixMessageBase(ombrix::msg::RemoteControlFrameEnd, 1)
{
}

std::string COmbrixMessageRemoteControlFrameEnd::GetClassName() const { return "COmbrixMessageRemoteControlFrameEnd"; }

}  // namespace ombrix::messages
