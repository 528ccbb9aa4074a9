#pragma once
// One row of the classroom list: the class's name, its initials on a coloured
// square, its info text, a "joining" label and a join/leave button. A row
// starts not joined; the main window makes the joined class's row Connecting
// and then Connected, when its button becomes the leave button.
#include <cstdint>
#include <string>

#include "uikit/DialogEx.h"
#include "uikit/HoverButton.h"
#include "uikit/ToolTipCtrl.h"

namespace ombrix::student_app {

namespace classitem {
constexpr std::uint32_t kTemplate = 134;
constexpr std::uint32_t kName = 1000;
constexpr std::uint32_t kInfo = 1001;
constexpr std::uint32_t kConnect = 1002;
constexpr std::uint32_t kInitials = 1003;
constexpr std::uint32_t kConnecting = 1009;
constexpr std::uint32_t kLeaveText = 132;
constexpr ColorRef kAppBackground = 0x352A20;
constexpr ColorRef kItemHover = 0x423A37;
constexpr ColorRef kConnectedClass = 0x3A8E70;
constexpr ColorRef kConnectButtonHover = 0x544D47;
constexpr ColorRef kConnectButtonPushed = 0x7C736B;
constexpr ColorRef kConnectedButton = 0x65BA9D;
constexpr ColorRef kAppText = 0xFFFFFF;
constexpr int kToolTipWidth = 600;
// Between the connecting label and the button.
constexpr int kLabelGap = 8;
}  // namespace classitem

// Static text drawn centred both ways (the initials).
class CCentredText : public ombrix::uikit::CStaticText {
public:
    void OnPaint(ombrix::platform::graphics::CCanvas& canvas) override;
};

class CClassItemDlg : public ombrix::uikit::CDialogEx {
public:
    // The row's class; the window is made with CreateChild.
    CClassItemDlg(const std::string& id, const wstring& name, const wstring& info, ColorRef avatar);
    ~CClassItemDlg() override;

    std::string GetClassroomId() const { return m_strId; }
    const wstring& GetName() const { return m_strName; }
    const wstring& GetInitials() const { return m_strInitials; }
    const wstring& GetInfo() const { return m_strInfo; }
    ColorRef GetAvatarColor() const { return m_crAvatar; }

    // A COmbrixConnectionState value: Connected, Connecting, or Disconnected
    // for a row not joined.
    int GetState() const { return m_eState; }
    void SetState(int state);
    // Set for a class not open for enrolment: the button never shows.
    void SetHideButton(bool hide);
    bool IsButtonHidden() const { return m_bHideButton; }
    // The row of the class being joined: Connecting, the "joining" label
    // shown, and the button, once joined, hidden for good when hideButton.
    // While Connecting the button leaves: a join may wait long for a
    // teacher that does not answer.
    void SetConnecting(bool hideButton);
    // The class's lost session is being restored: Connecting, with that
    // label, and the leave button that ends the wait.
    void SetReconnecting(const wstring& label);
    // Joined: the button becomes the leave button and the label goes.
    void SetConnected();

    bool IsHover() const { return m_bHover; }
    bool IsHighlight() const { return m_bHighlight; }
    ombrix::uikit::CHoverButton& GetConnectButton() { return m_btnConnect; }
    ombrix::uikit::CToolTipCtrl& GetToolTip() { return m_toolTip; }

    void OnBnClickedConnectDisconnect();

    LResult WindowProc(std::uint32_t message, WParam wParam, LParam lParam) override;
    bool PreTranslateMessage(const ThreadMessage& message) override;
    void OnPaint(ombrix::platform::graphics::CCanvas& canvas) override;

    // The first two characters of a name (a character outside the Basic
    // Multilingual Plane counts as one), fewer for a shorter name.
    static wstring InitialsOf(const wstring& name);

protected:
    bool OnInitDialog() override;
    // A row is as wide as its list: the button keeps its distance from the
    // right edge.
    void OnSize(int width, int height) override;
    void OnOK() override {}
    void OnCancel() override {}
    bool OnCommand(WParam wParam, LParam lParam) override;
    ombrix::platform::window::CWindow* ControlFor(const ombrix::platform::resources::DialogControl& control) override;
    bool OnCtlColor(std::uint32_t message, ombrix::platform::window::CWindow* control, ColorQuery& colors) override;

private:
    bool IsOwnWindow(WindowHandle window) const;
    void SetHover(bool hover);
    // The button's look for the state: shown and enabled, or hidden and disabled.
    void UpdateButton();
    // The button leaves the class from here on.
    void MakeLeaveButton();
    // The connecting label in the info line's place, or the info line back.
    void ShowConnectingLabel(bool show);
    // Connecting or Connected: the row shows in the joined class's colour.
    bool IsJoined() const;
    ColorRef RowBackground() const;

    std::string m_strId;
    wstring m_strName;
    wstring m_strInitials;
    wstring m_strInfo;
    ombrix::uikit::CHoverButton m_btnConnect;
    ColorRef m_crBackground = classitem::kAppBackground;
    ColorRef m_crHover = classitem::kItemHover;
    ColorRef m_crConnected = classitem::kConnectedClass;
    ColorRef m_crAvatarBrush = 0;
    CCentredText m_stcInitials;
    ombrix::uikit::CStaticText m_stcName;
    ombrix::uikit::CStaticText m_stcInfo;
    ombrix::uikit::CStaticText m_stcConnecting;
    LogFont m_fontName;
    LogFont m_fontInfo;
    LogFont m_fontInitials;
    bool m_bHover = false;
    bool m_bHighlight = false;
    bool m_bHideButton = false;
    int m_eState;
    int m_nButtonRightMargin = -1;  // from the template, once made
    ColorRef m_crAvatar;
    ombrix::uikit::CToolTipCtrl m_toolTip;
};

}  // namespace ombrix::student_app
