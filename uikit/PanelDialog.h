#pragma once
// A branded panel with OK and Cancel hover buttons, fonts that follow the
// monitor's DPI and branded control colours. OK and Cancel hide it and tell
// its parent (WM_PANEL_CLOSED, 1 after OK and 0 after Cancel); neither ends
// a dialog loop. OK asks ValidateInput first and does nothing when it fails.
#include <cstdint>

#include "uikit/DialogEx.h"
#include "uikit/HoverButton.h"
#include "uikit/OmbrixColorRef.h"

namespace ombrix::uikit {

// What a closed panel tells about its data.
class CPanelDialogData {
public:
    explicit CPanelDialogData(bool newData) : m_bNewData(newData) {}
    virtual ~CPanelDialogData() = default;
    bool IsNewData() const { return m_bNewData; }

private:
    bool m_bNewData;
};

class CPanelDialog : public CDialogEx {
public:
    ~CPanelDialog() override;

    // The panel's content from its data and back.
    virtual void LoadPanelData() = 0;
    virtual void SavePanelData() = 0;
    virtual void SetDpiAwareFonts();
    virtual bool ValidateInput() = 0;

    void Show();
    void Hide();
    // There is no animation here: these show and hide as Show and Hide do
    // (AnimatedShow activates, AnimatedHide does not).
    void AnimatedShow(std::uint32_t time, std::uint32_t flags);
    void AnimatedHide(std::uint32_t time, std::uint32_t flags);

    void SetMinClientRect(const ombrix::Rect& rect) { m_rcMinClient = rect; }
    const ombrix::LogFont& GetPanelFont() const { return m_font; }

    ombrix::LResult WindowProc(std::uint32_t message, ombrix::WParam wParam, ombrix::LParam lParam) override;

protected:
    // The subclass supplies the template.
    explicit CPanelDialog(const ombrix::platform::resources::ResourceId& idd,
                          ombrix::platform::window::CWindow* parent = nullptr);

    bool OnInitDialog() override;
    void OnOK() override;
    void OnCancel() override;
    ombrix::platform::window::CWindow* ControlFor(const ombrix::platform::resources::DialogControl& control) override;
    bool OnCtlColor(std::uint32_t message, ombrix::platform::window::CWindow* control,
                    ombrix::ColorQuery& colors) override;

    // A message box with the string messageId and the error icon, then the
    // edit gets the focus with all its text selected.
    void HandleInvalidText(ombrix::platform::window::CWindow& edit, std::uint32_t messageId);
    float GetDpi() const { return m_fDpi; }
    ombrix::LResult OnDpiChanged(ombrix::WParam wParam, ombrix::LParam lParam);

    CHoverButton m_btnCancel;
    CHoverButton m_btnOK;

private:
    void NotifyParent(ombrix::WParam confirmed);

    ombrix::LogFont m_font;
    float m_fDpi = 96.0f;
    ombrix::Rect m_rcMinClient;
    COLORREF m_crTileBrush = 0xF0F0F0;
    COLORREF m_crEditBrush = 0xFFFFFF;
    COLORREF m_crText = 0xFF0000;
    COLORREF m_crEditBack = 0xFF0000;
};

}  // namespace ombrix::uikit
