#pragma once
// The window system's messages, styles and structures, with the values the
// desktop code was written against.
#include <cstdint>
#include <string>

#include "platform/graphics/OmbrixCanvas.h"
#include "platform/graphics/OmbrixGeometry.h"
#include "platform/threads/OmbrixThreads.h"

namespace ombrix::platform::window {

// Messages.
constexpr std::uint32_t kWmCreate = 0x0001;
constexpr std::uint32_t kWmDestroy = 0x0002;
constexpr std::uint32_t kWmMove = 0x0003;
constexpr std::uint32_t kWmSize = 0x0005;
constexpr std::uint32_t kWmActivate = 0x0006;
constexpr std::uint32_t kWmSetFocus = 0x0007;
constexpr std::uint32_t kWmKillFocus = 0x0008;
constexpr std::uint32_t kWmEnable = 0x000A;
constexpr std::uint32_t kWmClose = 0x0010;
constexpr std::uint32_t kWmShowWindow = 0x0018;
constexpr std::uint32_t kWmSetCursor = 0x0020;
constexpr std::uint32_t kWmGetMinMaxInfo = 0x0024;
constexpr std::uint32_t kWmDrawItem = 0x002B;
constexpr std::uint32_t kWmSetFont = 0x0030;
constexpr std::uint32_t kWmGetFont = 0x0031;
constexpr std::uint32_t kWmWindowPosChanged = 0x0047;
constexpr std::uint32_t kWmContextMenu = 0x007B;
constexpr std::uint32_t kWmKeyDown = 0x0100;
constexpr std::uint32_t kWmKeyUp = 0x0101;
constexpr std::uint32_t kWmChar = 0x0102;
constexpr std::uint32_t kWmInitDialog = 0x0110;
constexpr std::uint32_t kWmCommand = 0x0111;
constexpr std::uint32_t kWmSysCommand = 0x0112;
constexpr std::uint32_t kWmHScroll = 0x0114;
constexpr std::uint32_t kWmVScroll = 0x0115;
constexpr std::uint32_t kWmCtlColorEdit = 0x0133;
constexpr std::uint32_t kWmCtlColorBtn = 0x0135;
constexpr std::uint32_t kWmCtlColorDlg = 0x0136;
constexpr std::uint32_t kWmCtlColorStatic = 0x0138;
constexpr std::uint32_t kWmMouseMove = 0x0200;
constexpr std::uint32_t kWmLButtonDown = 0x0201;
constexpr std::uint32_t kWmLButtonUp = 0x0202;
constexpr std::uint32_t kWmRButtonDown = 0x0204;
constexpr std::uint32_t kWmRButtonUp = 0x0205;
constexpr std::uint32_t kWmMouseWheel = 0x020A;
constexpr std::uint32_t kWmMouseLeave = 0x02A3;
constexpr std::uint32_t kBmClick = 0x00F5;
constexpr std::uint32_t kEmSetSel = 0x00B1;
constexpr std::uint32_t kEmScrollCaret = 0x00B7;

constexpr std::uint32_t kBnClicked = 0;
constexpr int kWheelDelta = 120;

// Window styles.
constexpr std::uint32_t kWsPopup = 0x80000000u;
constexpr std::uint32_t kWsChild = 0x40000000u;
constexpr std::uint32_t kWsVisible = 0x10000000u;
constexpr std::uint32_t kWsDisabled = 0x08000000u;
constexpr std::uint32_t kWsBorder = 0x00800000u;
constexpr std::uint32_t kWsVScroll = 0x00200000u;
constexpr std::uint32_t kWsHScroll = 0x00100000u;
constexpr std::uint32_t kWsTabStop = 0x00010000u;
constexpr std::uint32_t kBsOwnerDraw = 0x0000000Bu;
constexpr std::uint32_t kBsTypeMask = 0x0000000Fu;

// Extended styles of top-level windows.
constexpr std::uint32_t kWsExTopmost = 0x00000008u;
constexpr std::uint32_t kWsExNoActivate = 0x08000000u;
// Ours: a window that covers a monitor without the window manager (override-redirect).
constexpr std::uint32_t kWsExCovering = 0x00000001u;

// ShowWindow commands.
constexpr int kSwHide = 0;
constexpr int kSwShowNormal = 1;
constexpr int kSwShowMinimized = 2;
constexpr int kSwShowNoActivate = 4;
constexpr int kSwShow = 5;
constexpr int kSwMinimize = 6;
constexpr int kSwRestore = 9;

// System commands (wParam of kWmSysCommand; its low four bits are not the
// command's: compare SysCommandOf(wParam)).
constexpr WParam kScMinimize = 0xF020;
constexpr WParam kScClose = 0xF060;

inline WParam SysCommandOf(WParam wParam)
{
    return wParam & 0xFFF0;
}

// WM_ACTIVATE.
constexpr WParam kWaInactive = 0;
constexpr WParam kWaActive = 1;

// Keys.
constexpr std::uint32_t kVkBack = 0x08;
constexpr std::uint32_t kVkTab = 0x09;
constexpr std::uint32_t kVkReturn = 0x0D;
constexpr std::uint32_t kVkShift = 0x10;
constexpr std::uint32_t kVkControl = 0x11;
constexpr std::uint32_t kVkEscape = 0x1B;
constexpr std::uint32_t kVkSpace = 0x20;
constexpr std::uint32_t kVkPrior = 0x21;
constexpr std::uint32_t kVkNext = 0x22;
constexpr std::uint32_t kVkEnd = 0x23;
constexpr std::uint32_t kVkHome = 0x24;
constexpr std::uint32_t kVkLeft = 0x25;
constexpr std::uint32_t kVkUp = 0x26;
constexpr std::uint32_t kVkRight = 0x27;
constexpr std::uint32_t kVkDown = 0x28;
constexpr std::uint32_t kVkDelete = 0x2E;

// Mouse key state in a mouse message's wParam.
constexpr WParam kMkLButton = 0x0001;
constexpr WParam kMkShift = 0x0004;
constexpr WParam kMkControl = 0x0008;

// Owner draw.
constexpr std::uint32_t kOdtButton = 4;
constexpr std::uint32_t kOdtListView = 102;
constexpr std::uint32_t kOdaDrawEntire = 1;
constexpr std::uint32_t kOdsSelected = 0x0001;
constexpr std::uint32_t kOdsDisabled = 0x0004;
constexpr std::uint32_t kOdsFocus = 0x0010;

// What WM_DRAWITEM points to (lParam), valid during the call.
struct DrawItemStruct {
    std::uint32_t ctlType = 0;
    std::uint32_t ctlId = 0;
    std::uint32_t itemAction = 0;
    std::uint32_t itemState = 0;
    WindowHandle window = 0;
    ombrix::platform::graphics::CCanvas* canvas = nullptr;
    Rect rect;
    std::uint32_t itemId = 0;     // a list's row
    std::uintptr_t itemData = 0;  // and the value kept with it
};

// What a colour query (WM_CTLCOLORBTN, WM_CTLCOLORSTATIC) points to in its
// wParam; lParam is the control. A parent that answers sets the colours and
// returns non-zero.
struct ColorQuery {
    ColorRef text = 0;
    ColorRef background = 0;
    bool transparent = false;
};

// The sizes a top-level window may take, asked of it with WM_GETMINMAXINFO
// when it is made (lParam points to this, filled with the defaults, during
// the call). Every size it is given afterwards is kept within them, and the
// window manager is told.
struct MinMaxInfo {
    Size minTrackSize{0, 0};
    Size maxTrackSize{32767, 32767};
};

// A window's font, as WM_SETFONT hands it over (wParam points to it during
// the call; the window keeps a copy) and WM_GETFONT returns it (a pointer to
// the window's copy, 0 when it has none). The height is in pixels, negative
// for the height of the characters alone, as a LOGFONT's.
struct LogFont {
    std::string face = "Sans";
    int height = -12;
    bool bold = false;
    bool italic = false;
};

enum class PointerShape { Arrow, Hand, IBeam, Wait, Cross };

inline LParam MakePointLParam(Point p)
{
    return static_cast<LParam>((static_cast<std::uint32_t>(p.y & 0xFFFF) << 16) | (p.x & 0xFFFF));
}

inline Point PointFromLParam(LParam l)
{
    return Point{static_cast<std::int16_t>(l & 0xFFFF), static_cast<std::int16_t>((l >> 16) & 0xFFFF)};
}

inline WParam MakeWParam(std::uint32_t low, std::uint32_t high)
{
    return static_cast<WParam>((high & 0xFFFF) << 16 | (low & 0xFFFF));
}

}  // namespace ombrix::platform::window

// Code in every folder names these as the system's own names, from the ombrix:: scope.
namespace ombrix {
using platform::window::ColorQuery;
using platform::window::DrawItemStruct;
using platform::window::kBmClick;
using platform::window::kBnClicked;
using platform::window::kBsOwnerDraw;
using platform::window::kBsTypeMask;
using platform::window::kEmScrollCaret;
using platform::window::kEmSetSel;
using platform::window::kMkControl;
using platform::window::kMkLButton;
using platform::window::kMkShift;
using platform::window::kOdaDrawEntire;
using platform::window::kOdsDisabled;
using platform::window::kOdsFocus;
using platform::window::kOdsSelected;
using platform::window::kOdtButton;
using platform::window::kOdtListView;
using platform::window::kScClose;
using platform::window::kScMinimize;
using platform::window::kSwHide;
using platform::window::kSwMinimize;
using platform::window::kSwRestore;
using platform::window::kSwShow;
using platform::window::kSwShowMinimized;
using platform::window::kSwShowNoActivate;
using platform::window::kSwShowNormal;
using platform::window::kVkBack;
using platform::window::kVkControl;
using platform::window::kVkDelete;
using platform::window::kVkDown;
using platform::window::kVkEnd;
using platform::window::kVkEscape;
using platform::window::kVkHome;
using platform::window::kVkLeft;
using platform::window::kVkNext;
using platform::window::kVkPrior;
using platform::window::kVkReturn;
using platform::window::kVkRight;
using platform::window::kVkShift;
using platform::window::kVkSpace;
using platform::window::kVkTab;
using platform::window::kVkUp;
using platform::window::kWaActive;
using platform::window::kWaInactive;
using platform::window::kWheelDelta;
using platform::window::kWmActivate;
using platform::window::kWmChar;
using platform::window::kWmClose;
using platform::window::kWmCommand;
using platform::window::kWmContextMenu;
using platform::window::kWmCreate;
using platform::window::kWmCtlColorBtn;
using platform::window::kWmCtlColorDlg;
using platform::window::kWmCtlColorEdit;
using platform::window::kWmCtlColorStatic;
using platform::window::kWmDestroy;
using platform::window::kWmDrawItem;
using platform::window::kWmEnable;
using platform::window::kWmGetFont;
using platform::window::kWmGetMinMaxInfo;
using platform::window::kWmHScroll;
using platform::window::kWmInitDialog;
using platform::window::kWmKeyDown;
using platform::window::kWmKeyUp;
using platform::window::kWmKillFocus;
using platform::window::kWmLButtonDown;
using platform::window::kWmLButtonUp;
using platform::window::kWmMouseLeave;
using platform::window::kWmMouseMove;
using platform::window::kWmMouseWheel;
using platform::window::kWmMove;
using platform::window::kWmRButtonDown;
using platform::window::kWmRButtonUp;
using platform::window::kWmSetCursor;
using platform::window::kWmSetFocus;
using platform::window::kWmSetFont;
using platform::window::kWmShowWindow;
using platform::window::kWmSize;
using platform::window::kWmSysCommand;
using platform::window::kWmVScroll;
using platform::window::kWmWindowPosChanged;
using platform::window::kWsBorder;
using platform::window::kWsChild;
using platform::window::kWsDisabled;
using platform::window::kWsExCovering;
using platform::window::kWsExNoActivate;
using platform::window::kWsExTopmost;
using platform::window::kWsHScroll;
using platform::window::kWsPopup;
using platform::window::kWsTabStop;
using platform::window::kWsVisible;
using platform::window::kWsVScroll;
using platform::window::LogFont;
using platform::window::MakePointLParam;
using platform::window::MakeWParam;
using platform::window::MinMaxInfo;
using platform::window::PointerShape;
using platform::window::PointFromLParam;
using platform::window::SysCommandOf;
}  // namespace ombrix
