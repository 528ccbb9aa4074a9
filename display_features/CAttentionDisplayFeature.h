#pragma once
// The attention screen: every monitor covered by a window that cannot be
// closed, showing a still image of what that monitor showed when the feature
// started, the program's picture over it and two lines of text.
#include <cairo.h>

#include <functional>
#include <memory>
#include <vector>

#include "display_features/CDisplayFeature.h"
#include "session/screen/PlatformDisplay.h"

namespace ombrix::display_features {

// Where the two lines go in a client rectangle, and their sizes, in pixels.
struct AttentionTextGeometry {
    float x = 0;
    float y = 0;
    float width = 0;
    float height = 0;
    float titleSize = 0;  // the first line
    float bodySize = 0;   // the rest
};

// One glyph of the two lines as they are drawn: its ink box in the client
// area, and the colour it is drawn in.
struct AttentionGlyphBox {
    ombrix::Rect box;
    ombrix::ColorRef color = 0;
};

class CAttentionDisplayFeature : public CDisplayFeature {
public:
    static constexpr const char* kWindowClass = "[Ombrix] DISPLAY FEATURE";
    static constexpr ombrix::ColorRef kTitleColor = 0x3AEBFF;
    static constexpr ombrix::ColorRef kBodyColor = 0xFFFFFF;
    static constexpr const char* kFontFamily = "Segoe UI";

    // Captures every monitor, one image each, in monitor order.
    using CaptureFunction = std::function<ombrix::screen::CaptureResult()>;

    CAttentionDisplayFeature(std::uint32_t iconId, std::uint32_t pngResId, const ombrix::wstring& line1,
                             const ombrix::wstring& line2);
    ~CAttentionDisplayFeature() override;

    // Replaces the screen capture (tests); call before Begin.
    void SetCaptureFunction(CaptureFunction capture);

    static AttentionTextGeometry TextGeometry(const ombrix::Rect& client);
    // The bytes of the layout text where the first line's style ends: one past
    // the first line break, or the whole text when there is none.
    static std::size_t TitleEndByte(const std::string& utf8);

protected:
    bool OnBeforeStart() override;
    void OnSwitchDesktop() override;
    ombrix::wstring GetName() const override;
    bool Draw(ombrix::uikit::CHwndRenderTarget* target, const ombrix::Rect& client, std::uint32_t index) override;
    // What lies under the text: the captured screen and the picture over it;
    // false, drawing nothing, without the picture.
    bool DrawBackdrop(cairo_t* cr, const ombrix::Rect& client, std::uint32_t index);
    bool DrawText(cairo_t* cr, const ombrix::Rect& client) const;
    // The glyphs DrawText draws, where and in which colour.
    std::vector<AttentionGlyphBox> TextGlyphBoxes(cairo_t* cr, const ombrix::Rect& client) const;

    void CaptureAllDisplays();

private:
    cairo_surface_t* Picture();

    // Touched on the feature thread only.
    std::vector<std::unique_ptr<ombrix::messages::IOmbrixImage>> m_vecImages;
    ombrix::wstring m_strLine1;
    ombrix::wstring m_strLine2;
    std::uint32_t m_nPngResId;
    CaptureFunction m_fnCapture;
    cairo_surface_t* m_pPicture = nullptr;
    bool m_bPictureTried = false;
};

}  // namespace ombrix::display_features
