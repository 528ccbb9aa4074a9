#include "display_features/CAttentionDisplayFeature.h"

#include <pango/pangocairo.h>

#include <algorithm>

#include "uikit/CGdiplusWrapper.h"
#include "display_features/OmbrixFeatureDrawing.h"
#include "platform/logging/OmbrixLog.h"
#include "platform/resources/OmbrixResourceChain.h"
#include "platform/base/OmbrixStringHelpers.h"

using ombrix::Rect;
using ombrix::screen::CaptureResult;
using ombrix::screen::Display;
using ombrix::uikit::CGdiplusWrapper;
using ombrix::uikit::CHwndRenderTarget;

namespace ombrix::display_features {

namespace {

// Weights of the two text styles (semi-light and light).
constexpr int kBodyWeight = 350;
constexpr int kTitleWeight = 300;

guint16 Channel(std::uint8_t value)
{
    return static_cast<guint16>(value * 257);
}

PangoAttribute* Foreground(ombrix::ColorRef color, std::size_t start, std::size_t end)
{
    PangoAttribute* attribute =
        pango_attr_foreground_new(Channel(ombrix::RedOf(color)), Channel(ombrix::GreenOf(color)),
                                  Channel(ombrix::BlueOf(color)));
    attribute->start_index = static_cast<guint>(start);
    attribute->end_index = static_cast<guint>(end);
    return attribute;
}

}  // namespace

CAttentionDisplayFeature::CAttentionDisplayFeature(std::uint32_t iconId, std::uint32_t pngResId,
                                                   const ombrix::wstring& line1, const ombrix::wstring& line2)
    : CDisplayFeature(true, kWindowClass, iconId),
      m_strLine1(line1),
      m_strLine2(line2),
      m_nPngResId(pngResId),
      m_fnCapture([] { return Display(Display::kCapture).CaptureAll(); })
{
}

CAttentionDisplayFeature::~CAttentionDisplayFeature()
{
    End(ombrix::kInfinite);
    if (m_pPicture) {
        cairo_surface_destroy(m_pPicture);
    }
}

void CAttentionDisplayFeature::SetCaptureFunction(CaptureFunction capture)
{
    m_fnCapture = std::move(capture);
}

ombrix::wstring CAttentionDisplayFeature::GetName() const
{
    return u"Ombrix Attention";
}

bool CAttentionDisplayFeature::OnBeforeStart()
{
    // Before the windows cover the screens, so that the images show them as they were.
    CaptureAllDisplays();
    return InstallDesktopSwitchHook();
}

void CAttentionDisplayFeature::OnSwitchDesktop()
{
    if (m_vecImages.empty()) {
        CaptureAllDisplays();
    }
    InvalidateAll();
}

void CAttentionDisplayFeature::CaptureAllDisplays()
{
    CaptureResult images;
    if (m_fnCapture) {
        images = m_fnCapture();
    }
    m_vecImages.clear();
    for (auto& spImage : images) {
        if (spImage) {
            m_vecImages.push_back(std::move(spImage));
        }
    }
}

cairo_surface_t* CAttentionDisplayFeature::Picture()
{
    if (!m_bPictureTried) {
        m_bPictureTried = true;
        // The program's own picture, not one a language bundle might hold.
        ombrix::platform::resources::BundlePtr application =
            ombrix::platform::resources::CResourceChain::Process().GetApplication();
        CGdiplusWrapper bitmap;
        if (application && bitmap.LoadBitmapFromResource(m_nPngResId, application, "PNG")) {
            m_pPicture = cairo_surface_reference(bitmap.GetSurface());
        }
    }
    return m_pPicture;
}

AttentionTextGeometry CAttentionDisplayFeature::TextGeometry(const Rect& client)
{
    const float W = static_cast<float>(client.Width());
    const float H = static_cast<float>(client.Height());
    AttentionTextGeometry g;
    g.x = static_cast<float>(client.left) + W * 0.05625f;
    g.y = static_cast<float>(client.top) + H * 0.12962963f;
    g.width = static_cast<float>(client.left) + W * 0.9765625f - g.x;
    g.height = static_cast<float>(client.bottom) - g.y;
    g.bodySize = H * 0.047222223f;
    g.titleSize = H * 0.121296294f;
    return g;
}

std::size_t CAttentionDisplayFeature::TitleEndByte(const std::string& utf8)
{
    const std::size_t lineBreak = utf8.find('\n');
    return lineBreak == std::string::npos ? utf8.size() : lineBreak + 1;
}

bool CAttentionDisplayFeature::Draw(CHwndRenderTarget* target, const Rect& client, std::uint32_t index)
{
    cairo_t* cr = target ? target->GetCairo() : nullptr;
    if (!cr) {
        return false;
    }
    return DrawBackdrop(cr, client, index) && DrawText(cr, client);
}

bool CAttentionDisplayFeature::DrawBackdrop(cairo_t* cr, const Rect& client, std::uint32_t index)
{
    if (index >= m_vecImages.size()) {
        index = 0;
    }
    cairo_surface_t* picture = Picture();
    if (!picture) {
        OMBRIX_LOG(3, "CAttentionDisplayFeature::Draw - failed to create DirectX resource. Error: 0x80070716");
        return false;
    }
    if (index < m_vecImages.size() && !client.IsEmpty()) {
        // A captured image that does not hold its pixels is left out.
        ombrix::display_features::DrawFrame(cr, *m_vecImages[index], ombrix::display_features::ToRectF(client));
    }
    const OmbrixRectF crop = CalcRightBottomCropRect(
        client, ombrix::Size{cairo_image_surface_get_width(picture), cairo_image_surface_get_height(picture)});
    if (!crop.IsZero()) {
        ombrix::display_features::DrawPicture(cr, picture, crop);
    }
    return true;
}

namespace {

// The two lines laid out in the box, the first in the title's style; the
// caller frees it. Null when it cannot be made.
PangoLayout* TextLayout(cairo_t* cr, const AttentionTextGeometry& g, const std::string& text, std::size_t titleEnd)
{
    PangoLayout* layout = pango_cairo_create_layout(cr);
    if (!layout) {
        return nullptr;
    }
    PangoFontDescription* font = pango_font_description_new();
    pango_font_description_set_family(font, CAttentionDisplayFeature::kFontFamily);
    pango_font_description_set_absolute_size(font, g.bodySize * PANGO_SCALE);
    pango_font_description_set_weight(font, static_cast<PangoWeight>(kBodyWeight));
    pango_font_description_set_style(font, PANGO_STYLE_NORMAL);
    pango_font_description_set_stretch(font, PANGO_STRETCH_NORMAL);
    pango_layout_set_font_description(layout, font);
    pango_font_description_free(font);
    pango_layout_set_text(layout, text.c_str(), static_cast<int>(text.size()));
    pango_layout_set_width(layout, static_cast<int>(g.width * PANGO_SCALE));
    pango_layout_set_wrap(layout, PANGO_WRAP_WORD_CHAR);

    PangoAttrList* attributes = pango_attr_list_new();
    PangoAttribute* weight = pango_attr_weight_new(static_cast<PangoWeight>(kTitleWeight));
    weight->start_index = 0;
    weight->end_index = static_cast<guint>(titleEnd);
    pango_attr_list_insert(attributes, weight);
    PangoAttribute* size = pango_attr_size_new_absolute(static_cast<int>(g.titleSize * PANGO_SCALE));
    size->start_index = 0;
    size->end_index = static_cast<guint>(titleEnd);
    pango_attr_list_insert(attributes, size);
    pango_attr_list_insert(attributes, Foreground(CAttentionDisplayFeature::kTitleColor, 0, titleEnd));
    pango_attr_list_insert(attributes, Foreground(CAttentionDisplayFeature::kBodyColor, titleEnd, text.size()));
    pango_layout_set_attributes(layout, attributes);
    pango_attr_list_unref(attributes);
    return layout;
}

}  // namespace

bool CAttentionDisplayFeature::DrawText(cairo_t* cr, const Rect& client) const
{
    const AttentionTextGeometry g = TextGeometry(client);
    if (!(g.width > 0) || !(g.height > 0)) {
        return true;
    }
    const std::string text =
        ombrix::platform::base::Utf16ToUtf8(m_strLine1) + "\n" + ombrix::platform::base::Utf16ToUtf8(m_strLine2);
    PangoLayout* layout = TextLayout(cr, g, text, TitleEndByte(text));
    if (!layout) {
        OMBRIX_LOG(3, "CAttentionDisplayFeature::Draw - failed to create the text layout");
        return false;
    }
    cairo_save(cr);
    cairo_rectangle(cr, g.x, g.y, g.width, g.height);
    cairo_clip(cr);
    cairo_move_to(cr, g.x, g.y);
    pango_cairo_show_layout(cr, layout);
    cairo_restore(cr);
    g_object_unref(layout);
    return true;
}

std::vector<AttentionGlyphBox> CAttentionDisplayFeature::TextGlyphBoxes(cairo_t* cr, const Rect& client) const
{
    std::vector<AttentionGlyphBox> boxes;
    const AttentionTextGeometry g = TextGeometry(client);
    if (!(g.width > 0) || !(g.height > 0)) {
        return boxes;
    }
    const std::string text =
        ombrix::platform::base::Utf16ToUtf8(m_strLine1) + "\n" + ombrix::platform::base::Utf16ToUtf8(m_strLine2);
    const std::size_t titleEnd = TitleEndByte(text);
    PangoLayout* layout = TextLayout(cr, g, text, titleEnd);
    if (!layout) {
        return boxes;
    }
    // Cut as the drawing is: by the text's box.
    const Rect within{static_cast<int>(g.x), static_cast<int>(g.y), static_cast<int>(g.x + g.width),
                      static_cast<int>(g.y + g.height)};
    PangoLayoutIter* iter = pango_layout_get_iter(layout);
    do {
        PangoRectangle ink;
        pango_layout_iter_get_cluster_extents(iter, &ink, nullptr);
        pango_extents_to_pixels(&ink, nullptr);
        if (ink.width <= 0 || ink.height <= 0) {
            continue;
        }
        const int left = static_cast<int>(g.x) + ink.x;
        const int top = static_cast<int>(g.y) + ink.y;
        const Rect box{std::max(left, within.left), std::max(top, within.top),
                       std::min(left + ink.width, within.right), std::min(top + ink.height, within.bottom)};
        if (!box.IsEmpty()) {
            const auto index = static_cast<std::size_t>(pango_layout_iter_get_index(iter));
            boxes.push_back({box, index < titleEnd ? kTitleColor : kBodyColor});
        }
    } while (pango_layout_iter_next_cluster(iter));
    pango_layout_iter_free(iter);
    g_object_unref(layout);
    return boxes;
}

}  // namespace ombrix::display_features
