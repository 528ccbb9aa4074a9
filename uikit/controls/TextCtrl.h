#pragma once
// A line or paragraph of rich text made of runs, each with its own font,
// size, colour and style, laid out with pango. A click on a clickable run
// sends that run's message to the parent (wParam the control id, lParam the
// run, valid during the call); the hand cursor shows over clickable runs.
//
// Sizes are device-independent pixels; the text is laid out in them and
// drawn scaled to the DPI the control took when it was made. A line too long
// for the control (wrapping off) ends in an ellipsis followed by the kept
// tail of the trimming (the text after its last delimiter).
#include <memory>
#include <string>

#include "uikit/Direct2DWnd.h"
#include "uikit/controls/TextRuns.h"

namespace ombrix::uikit::controls {

class CTextCtrl : public ombrix::uikit::CDirect2DWnd {
public:
    CTextCtrl();
    ~CTextCtrl() override;

    // A static control with the text runs (in place of subclassing one of a
    // dialog's). False when it cannot be made.
    bool Create(std::uint32_t style, const Rect& rect, ombrix::platform::window::CWindow* parent, std::uint32_t id);

    // The new run's range, {0, 0} (and nothing added) without the window.
    TextRange AddText(const wstring& text, const std::string& fontFamily, float fontSize, bool hitTestEnabled,
                      ColorRef color, int fontWeight, bool italic, bool underline, bool strikethrough);
    void Clear();
    wstring GetText() const;

    void SetBackColor(ColorRef color);
    void SetFontSize(float size);
    void SetWordWrapping(WordWrapping wrapping);
    void SetTrimming(Trimming trimming);

    void SetTextRangeFontFamilyName(const TextRange& range, const std::string& family);
    void SetTextRangeFontSize(const TextRange& range, float size);
    void SetTextRangeHitTestEnabled(const TextRange& range, bool enabled);
    void SetTextRangeMessageID(const TextRange& range, ombrix::appmessages::OmbrixAppMessages message);
    void SetTextRangeColor(const TextRange& range, ColorRef color);
    void SetTextRangeWeight(const TextRange& range, int weight);
    void SetTextRangeItalic(const TextRange& range, bool italic);
    void SetTextRangeUnderline(const TextRange& range, bool underline);
    void SetTextRangeStrikethrough(const TextRange& range, bool strikethrough);

    float GetDpi() const { return m_fDpi; }
    // What the last draw showed (the text, or its trimmed form).
    wstring GetShownText() const;
    // The run under a point of the client area, by the last draw's layout.
    bool HitTest(const Point& point, std::shared_ptr<CTextLayout>& run) const;

    LResult Draw2D(ombrix::uikit::CHwndRenderTarget* target) override;

protected:
    int OnCreate() override;
    void OnMouseMove(WParam keys, Point point) override;
    void OnLButtonDown(WParam keys, Point point) override;

private:
    struct CLaidOut;
    bool Init();
    void RedrawControl();
    bool FindTextLayout(const TextRange& range, std::shared_ptr<CTextLayout>& run) const;
    void DrawBackground(ombrix::uikit::CHwndRenderTarget* target);
    void DrawTextW(ombrix::uikit::CHwndRenderTarget* target);

    CTextRunList m_lstTextLayouts;
    ColorRef m_clrBack;
    ColorRef m_clrText;
    std::string m_strFontFamily = "Segoe UI";
    float m_fFontSize = 13.0f;
    std::unique_ptr<CLaidOut> m_pTextLayout;
    float m_fDpi = 0;
    WordWrapping m_eWordWrapping = WordWrapping::Wrap;
    Trimming m_trimming;
};

}  // namespace ombrix::uikit::controls
