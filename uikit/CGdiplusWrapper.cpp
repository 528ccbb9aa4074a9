/*
 * Decodes PNG pictures into a cairo image surface and draws with it, or with plain colours, on a
 * caller's context. The file and resource loaders gather bytes and pass them to
 * LoadBitmapFromBuffer, where the size check and the decoding take place. The object owns one
 * surface at a time: each load releases the old one first, so a failed load leaves no bitmap. The
 * drawing methods keep nothing between calls and report success from the context's own status.
 */
#include "uikit/CGdiplusWrapper.h"

#include <algorithm>
#include <cstring>
#include <fstream>
#include <vector>

#include "uikit/CResourceFind.h"
#include "platform/graphics/OmbrixCanvas.h"
#include "platform/logging/OmbrixLog.h"

namespace ombrix::uikit {

namespace {

constexpr std::size_t kMaxFileBytes = 16u << 20;
constexpr std::uint8_t kPngSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};

// PNG stores its integers with the highest byte first, so 00 00 01 00 reads as 256. The casts come
// before the shifts because a byte would otherwise be promoted to int, and one of 0x80 or more
// shifted by 24 does not fit there.
std::uint32_t BigEndian32(const std::uint8_t* at)
{
    return static_cast<std::uint32_t>(at[0]) << 24 | static_cast<std::uint32_t>(at[1]) << 16 |
           static_cast<std::uint32_t>(at[2]) << 8 | at[3];
}

// A PNG's size from its header chunk, which must come first: checked before
// the decoder allocates anything for it.
bool PngSizeAllowed(const std::uint8_t* data, std::size_t size)
{
    // The size is tested first because the reads below reach byte 23: the signature fills bytes 0
    // to 7, the chunk's length 8 to 11, its type 12 to 15, the width 16 to 19 and the height 20 to
    // 23.
    if (size < 24 || std::memcmp(data, kPngSignature, 8) != 0 || std::memcmp(data + 12, "IHDR", 4) != 0) {
        return false;
    }
    const std::uint64_t width = BigEndian32(data + 16);
    const std::uint64_t height = BigEndian32(data + 20);
    // Both limits matter: 8192 by 8192 passes the side limit but has 67108864 pixels, twice
    // kMaxPixels, while 8192 by 4096 just fits. The product is taken in 64 bits, so it cannot
    // wrap.
    return width > 0 && height > 0 && width <= CGdiplusWrapper::kMaxSide && height <= CGdiplusWrapper::kMaxSide &&
           width * height <= CGdiplusWrapper::kMaxPixels;
}

// The unread rest of a buffer that the caller owns; ReadBytes moves it forward.
struct ReadCursor {
    const std::uint8_t* data;
    std::size_t left;
};

cairo_status_t ReadBytes(void* closure, unsigned char* out, unsigned int length)
{
    auto* cursor = static_cast<ReadCursor*>(closure);
    // Cairo's read callback must deliver the whole length or fail, so data cut short ends the
    // decoding with an error.
    if (length > cursor->left) {
        return CAIRO_STATUS_READ_ERROR;
    }
    std::memcpy(out, cursor->data, length);
    cursor->data += length;
    cursor->left -= length;
    return CAIRO_STATUS_SUCCESS;
}

void SetColor(cairo_t* dc, COLORREF color)
{
    cairo_set_source_rgb(dc, ombrix::RedOf(color) / 255.0, ombrix::GreenOf(color) / 255.0,
                         ombrix::BlueOf(color) / 255.0);
}

// A cairo context keeps its first error and ignores later drawing, so one look after a group of
// calls covers them all. An error from before the group shows up here too.
bool Succeeded(cairo_t* dc)
{
    return dc != nullptr && cairo_status(dc) == CAIRO_STATUS_SUCCESS;
}

}  // namespace

CGdiplusWrapper::~CGdiplusWrapper()
{
    DestroyBitmap();
}

void CGdiplusWrapper::DestroyBitmap()
{
    if (m_pBitmap != nullptr) {
        cairo_surface_destroy(m_pBitmap);
        // Clearing the pointer lets a later load or the destructor come here again without
        // releasing the same surface twice.
        m_pBitmap = nullptr;
    }
}

bool CGdiplusWrapper::IsValid() const
{
    // Cairo reports a failed creation with a surface in an error state, not with null, so both are
    // tested.
    return m_pBitmap != nullptr && cairo_surface_status(m_pBitmap) == CAIRO_STATUS_SUCCESS;
}

int CGdiplusWrapper::GetWidth() const
{
    return IsValid() ? cairo_image_surface_get_width(m_pBitmap) : 0;
}

int CGdiplusWrapper::GetHeight() const
{
    return IsValid() ? cairo_image_surface_get_height(m_pBitmap) : 0;
}

bool CGdiplusWrapper::LoadBitmapFromBuffer(const std::uint8_t* data, std::size_t size)
{
    DestroyBitmap();
    if (data == nullptr || !PngSizeAllowed(data, size)) {
        OMBRIX_LOG(2, "CGdiplusWrapper::LoadBitmapFromBuffer - not a PNG picture of an allowed size");
        return false;
    }
    ReadCursor cursor{data, size};
    // The cursor can live on the stack because cairo reads the stream to its end before it
    // returns.
    m_pBitmap = cairo_image_surface_create_from_png_stream(ReadBytes, &cursor);
    if (!IsValid()) {
        OMBRIX_LOG(2, "CGdiplusWrapper::LoadBitmapFromBuffer - the picture cannot be read : "
                          << cairo_status_to_string(cairo_surface_status(m_pBitmap)));
        // The failed surface still has to be released, and only after its status has been logged.
        // GetSurface then returns null.
        DestroyBitmap();
        return false;
    }
    return true;
}

bool CGdiplusWrapper::LoadBitmapFromFile(const std::string& path)
{
    DestroyBitmap();
    std::ifstream in(path, std::ios::binary);
    std::vector<std::uint8_t> bytes;
    char buffer[65536];
    // The last block is usually short, which makes read fail; the gcount test still takes its
    // bytes, and the stream's state ends the next round.
    while (in && (in.read(buffer, sizeof buffer) || in.gcount() > 0)) {
        if (bytes.size() + static_cast<std::size_t>(in.gcount()) > kMaxFileBytes) {
            OMBRIX_LOG(2, "CGdiplusWrapper::LoadBitmapFromFile - the file is larger than " << kMaxFileBytes << " bytes");
            return false;
        }
        bytes.insert(bytes.end(), buffer, buffer + in.gcount());
    }
    // A file that cannot be opened arrives here with no bytes and fails the size check.
    return LoadBitmapFromBuffer(bytes.data(), bytes.size());
}

bool CGdiplusWrapper::LoadBitmapFromResource(std::uint32_t id, ombrix::platform::resources::BundlePtr module,
                                             const std::string& type)
{
    DestroyBitmap();
    // This local keeps the bundle's bytes alive while they are decoded; the surface has its own
    // pixels afterwards.
    const CResourceFind resource(id, type, std::move(module));
    if (resource.GetBuffer() == nullptr) {
        return false;
    }
    return LoadBitmapFromBuffer(resource.GetBuffer(), resource.GetSize());
}

bool CGdiplusWrapper::DrawBitmap(cairo_t* dc, int x, int y) const
{
    return DrawBitmap(dc, ombrix::Rect{0, 0, GetWidth(), GetHeight()}, ombrix::Point{x, y});
}

bool CGdiplusWrapper::DrawBitmap(cairo_t* dc, const ombrix::Rect& source, const ombrix::Point& at) const
{
    if (!IsValid() || dc == nullptr) {
        return false;
    }
    cairo_save(dc);
    // Shifts the bitmap so that its pixel (source.left, source.top) lands on `at`: with
    // source.left 10 and at.x 100 the bitmap starts at 90, and its column 10 falls on 100. The
    // rectangle below then limits what is painted.
    cairo_set_source_surface(dc, m_pBitmap, at.x - source.left, at.y - source.top);
    // Pixels outside the bitmap are left as they are, never drawn as transparent.
    cairo_pattern_set_extend(cairo_get_source(dc), CAIRO_EXTEND_NONE);
    cairo_rectangle(dc, at.x, at.y, source.Width(), source.Height());
    cairo_fill(dc);
    cairo_restore(dc);
    return Succeeded(dc);
}

bool CGdiplusWrapper::FillRectangle(cairo_t* dc, const ombrix::Rect& rect, COLORREF color)
{
    if (dc == nullptr) {
        return false;
    }
    ombrix::platform::graphics::CCanvas(dc).FillRect(rect, color);
    return Succeeded(dc);
}

bool CGdiplusWrapper::DrawFrame(cairo_t* dc, const ombrix::Rect& rect, COLORREF color, unsigned width)
{
    if (dc == nullptr) {
        return false;
    }
    // Save and restore give the caller its own colour and line width back.
    cairo_save(dc);
    SetColor(dc, color);
    cairo_set_line_width(dc, width);
    cairo_rectangle(dc, rect.left, rect.top, rect.Width(), rect.Height());
    cairo_stroke(dc);
    cairo_restore(dc);
    return Succeeded(dc);
}

bool CGdiplusWrapper::DrawDialogFrame(cairo_t* dc, const ombrix::Rect& client, COLORREF frameColor,
                                      COLORREF backColor, COLORREF headerColor, unsigned frameWidth,
                                      unsigned headerHeight, bool fillBack)
{
    // The back is painted first because the header and the frame lie on top of it.
    if (fillBack && !FillRectangle(dc, client, backColor)) {
        return false;
    }
    // Sizes beyond any screen are cut down before the arithmetic.
    const ombrix::Rect inner = client.Deflated(static_cast<int>(std::min(frameWidth, 32767u)));
    const int header = static_cast<int>(std::min(headerHeight, 32767u));
    // The band goes before the frame, whose pen is centred on the edges of `inner` and so covers
    // part of the band. A frame 4 wide is painted from 2 to 6 pixels inside the client area.
    return FillRectangle(dc, ombrix::Rect{inner.left, inner.top, inner.right, inner.top + header}, headerColor) &&
           DrawFrame(dc, inner, frameColor, frameWidth);
}

}  // namespace ombrix::uikit
