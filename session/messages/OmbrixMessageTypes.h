#pragma once
// Every message and local-event type id, named once. The factory, the MCS layer,
// the engines and the session control switch on these names, never on bare
// numbers. Ids missing from the list (7 to 9, 17, ...) have no class.
#include <cstdint>

namespace ombrix::msg {

enum Type : std::uint32_t {
    // discovery
    TeacherAnnounce = 1,
    StudentAnnounce = 2,
    TeacherLeaving = 3,
    StudentLeaving = 4,
    StudentConnectRequest = 5,
    TeacherConnectRequest = 6,
    // MCS PDUs
    DomainConnectRequest = 10,
    DomainConnectResponse = 11,
    ListNodes = 12,
    UserIdRequest = 13,
    UserIdResponse = 14,
    ChannelJoinRequest = 15,
    ChannelJoinResponse = 16,
    DeleteListUsers = 18,
    DomainDisconnect = 19,
    ChannelSend = 20,
    ChannelAdmit = 21,
    ChannelExpel = 22,
    // attention, keyboard lock and web filter
    LockKeyboard = 30,
    LockKeyboardStop = 31,
    BlankScreenText = 32,
    BlankScreenImage = 33,
    BlankScreenStop = 34,
    WebFilterStart = 35,
    WebFilterStop = 36,
    // thumbnails and live view
    FrameRequest = 40,
    FrameSend = 41,
    LiveViewStart = 42,
    LiveViewStop = 43,
    LiveViewFrameSend = 44,
    // demo
    DemoStart = 50,
    DemoStop = 51,
    DemoSetPreferences = 52,
    DemoActivate = 53,
    DemoMoveCursor = 54,
    DemoFrameEnd = 55,
    DemoTile = 56,
    // showcase and remote control
    ShowcaseStart = 65,
    ShowcaseStop = 66,
    RemoteControlStart = 70,
    RemoteControlStop = 71,
    RemoteControlUpdateTiles = 72,
    RemoteControlHookCommand = 73,
    RemoteControlActivate = 74,
    RemoteControlFrameEnd = 75,
    // session, file transfer and data
    HandShake = 80,
    FileTransfer = 81,
    FileTransferStart = 82,
    FileTransferStop = 83,
    FileTransferRequest = 84,
    StudentData = 90,
    CommandConfirm = 91,
    DataContainer = 92,
    Control = 93,
    ConnectRequest = 94,
    // local events, never on the wire
    EventGlobal = 200,
    EventLocal = 201,
    EventMemoryStorage = 202,
    EventNetworkError = 203,
    EventConnectionState = 204,
    EventMCSSendData = 205,
    EventStudentLeave = 206,
    EventStudentDismissed = 207,
    EventFileProgress = 208,
    EventFileTask = 209,
    EventUpdateFrame = 210,
    EventWakeOnLAN = 211,
};

// The highest id a header may carry.
constexpr std::uint32_t kHighestType = EventWakeOnLAN;

}  // namespace ombrix::msg
