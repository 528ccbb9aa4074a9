#pragma once
// The application-defined messages of the system, from 0x8000 up. The tray
// program handles what the bridge library posts, so the values are part of
// the interface between deliverables and never change.
//
// Ownership of posted payloads: a heap payload (ClassroomItem, WebAddress, a
// demo frame) is made by the sender just before the post and posted with its
// deleter (PostMessageWithPayload). From then on the queue owns it: a failed
// post frees it at once, a window that dies with it queued frees it, and a
// receiver that takes the message owns it and frees it on every path. A sent
// message's pointers stay the sender's and are valid during the call only.
#include <cstdint>
#include <string>

#include "platform/base/OmbrixText.h"
#include "platform/threads/OmbrixThreads.h"

namespace ombrix::appmessages {

// Window messages.
enum OmbrixAppMessages : std::uint32_t {
    WM_APP = 0x8000,                        // sent by a text control for a range without a message of its own
    WM_CLASS_ITEM_HIGHLIGHT = 0x8001,       // sent by a hover button to its parent: the pointer entered
    WM_CLASS_ITEM_UNHIGHLIGHT = 0x8002,     // sent by a hover button to its parent: the pointer left
    WM_PANEL_CLOSED = 0x8004,               // sent by a panel dialog; wParam 1 after OK, 0 after Cancel
    WM_SEARCH_TEXT_CHANGED = 0x8006,        // sent by a search edit on every change
    WM_EDIT_SET_TEXT = 0x8008,              // sent by an in-place edit: committed
    WM_EDIT_CANCEL = 0x8009,                // sent by an in-place edit: cancelled
    WM_PARENT_WINDOW_POS_CHANGED = 0x800A,  // posted by an auto-complete edit to itself; parameters never read
    WM_PARENT_SHOW_WINDOW = 0x800B,         // posted by an auto-complete edit to itself; wParam shown or not
    WM_AUTOCOMPLETE_ITEM_REMOVED = 0x800C,  // sent; lParam the removed item during the call
    WM_HIDE_WINDOW = 0x800D,                // posted by a hide-on-deactivate dialog to itself
    WM_CLASSROOM_AVAILABLE = 0x8015,        // posted by the bridge; lParam a ClassroomItem the receiver owns
    WM_CLASSROOM_UNAVAILABLE = 0x8016,      // posted by the bridge; wParam 1, lParam a ClassroomItem (id only)
    WM_CLASSROOM_CONNECT_REQUESTED = 0x8017,
    WM_CLASSROOM_CONNECTED = 0x8018,
    WM_CLASSROOM_CONNECTING = 0x8019,       // posted by the bridge; wParam kClassroomJoining or kClassroomRestoring
    WM_CLASSROOM_DISCONNECTED = 0x801A,     // posted by the bridge; wParam why, kClassroomLeft and after
    WM_STUDENT_DISMISSED = 0x801B,
    WM_EDIT_NICKNAME = 0x801C,              // sent by a text control; lParam its layout during the call
    WM_URL_RECEIVED = 0x801D,               // posted by the bridge; lParam a WebAddress the receiver owns
    WM_SIGN_OUT_CLICKED = 0x801E,           // sent by a text control of the sign-in popup
    WM_SIGN_OUT = 0x801F,                   // posted by the sign-in popup to its parent
    WM_ATTENTION_START = 0x8020,
    WM_ATTENTION_STOP = 0x8021,
    WM_DEMO_START = 0x8022,                 // wParam 1: full screen on every monitor, 0: in a window
    WM_DEMO_STOP = 0x8023,
    WM_DEMO_CURSOR_POS = 0x8024,            // x in wParam, y in lParam, both sign-extended from 16 bits
    WM_DEMO_FRAME = 0x8025,                 // posted by the bridge; lParam an IOmbrixImage the receiver owns
    WM_DISPLAY_MESSAGE = 0x8026,            // posted by the bridge when a join failed; wParam 0
    WM_LIVE_VIEW_CLOSED = 0x802D,           // posted by the live view to the main window
    WM_APP_DPICHANGED = 0x8030,             // new DPI in the high word of wParam
};

// Thread messages, posted to a worker thread's queue. WM_DESKTOPSWITCH shares
// its value with WM_PANEL_CLOSED: the two never reach the same queue.
enum OmbrixThreadMessages : std::uint32_t {
    WM_DESKTOPSWITCH = 0x8004,   // to a display feature's own thread
    WM_SIGN_OUT_APP = 0x80C8,    // to the broker's main thread; wParam the tray program's process id
    WM_OPEN_WEB_ADDRESS = 0x80C9,  // to the broker's main thread; lParam a std::string the receiver owns
    WM_STOP_DISCOVERY = 0x80CA,  // to the classroom poller's thread
    WM_START_POLLING = 0x80CB,   // to the classroom poller's thread; wParam the last lookup's result or 0
};

// What WM_CLASSROOM_CONNECTING carries in wParam: a join, or the session of a
// class the pupil is in being restored after its connection was lost.
constexpr WParam kClassroomJoining = 0;
constexpr WParam kClassroomRestoring = 1;

// Why the pupil is out of the class, in wParam of WM_CLASSROOM_DISCONNECTED.
constexpr WParam kClassroomLeft = 0;              // the pupil left (or chose another class)
constexpr WParam kClassroomRemovedByTeacher = 1;  // the dismissal WM_STUDENT_DISMISSED tells of
constexpr WParam kClassroomClosedByTeacher = 2;   // the teacher ended the session otherwise
constexpr WParam kClassroomConnectionLost = 3;    // the session was up and could not be restored
constexpr WParam kClassroomJoinFailed = 4;        // the session never came up

// A classroom carried by WM_CLASSROOM_AVAILABLE and, with the id only, by
// WM_CLASSROOM_UNAVAILABLE.
struct ClassroomItem {
    std::string m_strId;
    wstring m_strName;  // the classroom's name; empty when unavailable
    wstring m_strInfo;  // the teacher computer's name, the row's second line; empty when unavailable
};

// The web address carried by WM_URL_RECEIVED.
using WebAddress = wstring;

// The teacher's cursor position as WM_DEMO_CURSOR_POS carries it: each
// coordinate is a signed 16-bit value, sign-extended, so that x = -5 arrives
// as -5 and not as 65531.
inline WParam DemoCursorWParam(std::int16_t x)
{
    return static_cast<WParam>(static_cast<LParam>(x));
}

inline LParam DemoCursorLParam(std::int16_t y)
{
    return static_cast<LParam>(y);
}

inline int DemoCursorX(WParam wParam)
{
    return static_cast<std::int16_t>(wParam & 0xFFFF);
}

inline int DemoCursorY(LParam lParam)
{
    return static_cast<std::int16_t>(static_cast<WParam>(lParam) & 0xFFFF);
}

// The DPI that WM_APP_DPICHANGED carries in the high word of wParam.
inline unsigned DpiFromWParam(WParam wParam)
{
    return static_cast<unsigned>((wParam >> 16) & 0xFFFF);
}

}  // namespace ombrix::appmessages
