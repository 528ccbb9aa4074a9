#pragma once
// The panel in which the pupil types the 8-character join code a teacher
// shows: a code that leads to a teacher PC of the local network makes the
// bridge ask that PC for an invitation; any other shows the error text until
// the pupil types again.
#include <cstdint>

#include "uikit/DialogEx.h"
#include "uikit/HoverButton.h"
#include "platform/window/OmbrixEdit.h"

namespace ombrix::student_app {

namespace entercode {
constexpr std::uint32_t kTemplate = 106;
constexpr std::uint32_t kConnect = 1002;
constexpr std::uint32_t kCode = 1014;
constexpr std::uint32_t kPrompt = 1015;
constexpr std::uint32_t kError = 1016;
constexpr std::size_t kCodeLength = 8;
constexpr ColorRef kBackground = 0x423A37;
constexpr ColorRef kButton = 0x544D47;
constexpr ColorRef kButtonHover = 0x5E5751;
constexpr ColorRef kButtonPushed = 0x4A433D;
constexpr ColorRef kDisabledText = 0x69686B;
constexpr ColorRef kText = 0xFFFFFF;
}  // namespace entercode

class CEnterCodeDlg : public ombrix::uikit::CDialogEx {
public:
    explicit CEnterCodeDlg(ombrix::platform::window::CWindow* parent = nullptr);
    ~CEnterCodeDlg() override;

    // The panel's height, for the main window's layout.
    int GetHeight() const { return m_nHeight; }
    ombrix::platform::window::CEdit& GetCodeEdit() { return m_editCode; }
    ombrix::uikit::CHoverButton& GetConnectButton() { return m_btnConnect; }
    bool IsErrorShown() const { return (m_stcError.GetStyle() & kWsVisible) != 0; }

    void OnEnChangeCode();
    void OnBnClickedConnect();

    void OnPaint(ombrix::platform::graphics::CCanvas& canvas) override;

protected:
    bool OnInitDialog() override;
    void OnOK() override { OnBnClickedConnect(); }
    void OnCancel() override {}
    bool OnCommand(WParam wParam, LParam lParam) override;
    ombrix::platform::window::CWindow* ControlFor(const ombrix::platform::resources::DialogControl& control) override;
    bool OnCtlColor(std::uint32_t message, ombrix::platform::window::CWindow* control, ColorQuery& colors) override;

private:
    ombrix::uikit::CStaticText m_stcPrompt;
    ombrix::uikit::CStaticText m_stcError;
    ombrix::platform::window::CEdit m_editCode;
    ombrix::uikit::CHoverButton m_btnConnect;
    ColorRef m_crBackground = entercode::kBackground;
    LogFont m_font;
    int m_nHeight = 0;
};

}  // namespace ombrix::student_app
