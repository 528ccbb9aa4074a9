#include "display_features/OmbrixFeatureDrawing.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "session/messages/OmbrixImage.h"
#include "session/messages/OmbrixJpeg.h"
#include "platform/logging/OmbrixLog.h"

using namespace ombrix::messages;

namespace ombrix::display_features {

bool IsDrawableFrame(const IOmbrixImage& image)
{
    if (image.GetFormat() != eRaw || image.GetPixelDepth() != 32 || image.GetWidth() == 0 ||
        image.GetHeight() == 0) {
        return false;
    }
    const std::shared_ptr<COmbrixMemoryBuffer> spBuffer = image.GetBuffer();
    const std::uint64_t needed = std::uint64_t(image.GetWidth()) * image.GetHeight() * 4;
    return spBuffer && spBuffer->GetData() && spBuffer->GetSize() >= needed;
}

OmbrixRectF ToRectF(const Rect& rect)
{
    return OmbrixRectF{static_cast<float>(rect.left), static_cast<float>(rect.top), static_cast<float>(rect.right),
                       static_cast<float>(rect.bottom)};
}

namespace {

bool DrawSurface(cairo_t* cr, cairo_surface_t* surface, int width, int height, const OmbrixRectF& dest)
{
    if (!cr || !surface || width <= 0 || height <= 0 || !(dest.Width() > 0) || !(dest.Height() > 0)) {
        return false;
    }
    cairo_save(cr);
    cairo_rectangle(cr, dest.left, dest.top, dest.Width(), dest.Height());
    cairo_clip(cr);
    cairo_translate(cr, dest.left, dest.top);
    cairo_scale(cr, dest.Width() / width, dest.Height() / height);
    cairo_set_source_surface(cr, surface, 0, 0);
    // Linear, as the frames were drawn where this was designed; cairo copies
    // the pixels as they are when the scale is one.
    cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_BILINEAR);
    cairo_pattern_set_extend(cairo_get_source(cr), CAIRO_EXTEND_PAD);
    cairo_paint(cr);
    cairo_restore(cr);
    return true;
}

// A scaled picture composed block by block (kScaledFrameBlock); a picture at
// its own size, or under a transformation other than a move, in one go.
bool DrawSurfaceInBlocks(cairo_t* cr, cairo_surface_t* surface, int width, int height, const OmbrixRectF& dest)
{
    cairo_matrix_t m;
    cairo_get_matrix(cr, &m);
    const bool bScaled = dest.Width() != static_cast<float>(width) || dest.Height() != static_cast<float>(height);
    if (!bScaled || m.xx != 1 || m.yy != 1 || m.xy != 0 || m.yx != 0) {
        return DrawSurface(cr, surface, width, height, dest);
    }
    double left = 0;
    double top = 0;
    double right = 0;
    double bottom = 0;
    cairo_clip_extents(cr, &left, &top, &right, &bottom);
    left = std::max<double>(left, dest.left);
    top = std::max<double>(top, dest.top);
    right = std::min<double>(right, dest.right);
    bottom = std::min<double>(bottom, dest.bottom);
    if (!(left < right) || !(top < bottom)) {
        return true;  // nothing of it lies in the clip
    }
    // Blocks from the surface's origin, which the move m.x0, m.y0 places.
    const double block = kScaledFrameBlock;
    bool drawn = true;
    for (double y = std::floor((top + m.y0) / block) * block; y < bottom + m.y0; y += block) {
        for (double x = std::floor((left + m.x0) / block) * block; x < right + m.x0; x += block) {
            cairo_save(cr);
            cairo_rectangle(cr, x - m.x0, y - m.y0, block, block);
            cairo_clip(cr);
            drawn = DrawSurface(cr, surface, width, height, dest) && drawn;
            cairo_restore(cr);
        }
    }
    return drawn;
}

// Whole frames shown at their own size are the common case (a teacher's
// screen on a pupil's screen of the same size, a captured monitor on its own
// window): their rows are copied as they are, which is faster than cairo's
// general blit. Only onto an image surface of opaque pixels, with nothing but
// a whole-pixel offset between the frame and it; false, copying nothing, for
// anything else.
bool CopyUnscaled(cairo_t* cr, const std::uint8_t* pixels, int width, int height, int pitch,
                  const OmbrixRectF& dest)
{
    cairo_surface_t* target = cairo_get_target(cr);
    if (cairo_get_group_target(cr) != target || cairo_surface_get_type(target) != CAIRO_SURFACE_TYPE_IMAGE ||
        cairo_image_surface_get_format(target) != CAIRO_FORMAT_RGB24 ||
        (cairo_get_operator(cr) != CAIRO_OPERATOR_OVER && cairo_get_operator(cr) != CAIRO_OPERATOR_SOURCE)) {
        return false;
    }
    double offsetX = 0;
    double offsetY = 0;
    cairo_surface_get_device_offset(target, &offsetX, &offsetY);
    double scaleX = 1;
    double scaleY = 1;
    cairo_surface_get_device_scale(target, &scaleX, &scaleY);
    cairo_matrix_t m;
    cairo_get_matrix(cr, &m);
    const auto whole = [](double v) { return v == std::floor(v) && std::fabs(v) < 1e6; };
    if (offsetX != 0 || offsetY != 0 || scaleX != 1 || scaleY != 1 || m.xx != 1 || m.yy != 1 || m.xy != 0 ||
        m.yx != 0 || !whole(m.x0) || !whole(m.y0) || !whole(dest.left) || !whole(dest.top) ||
        dest.Width() != static_cast<float>(width) || dest.Height() != static_cast<float>(height)) {
        return false;
    }
    cairo_rectangle_list_t* clips = cairo_copy_clip_rectangle_list(cr);
    if (clips->status != CAIRO_STATUS_SUCCESS) {
        cairo_rectangle_list_destroy(clips);
        return false;
    }
    const int surfaceWidth = cairo_image_surface_get_width(target);
    const int surfaceHeight = cairo_image_surface_get_height(target);
    const int stride = cairo_image_surface_get_stride(target);
    cairo_surface_flush(target);
    std::uint8_t* data = cairo_image_surface_get_data(target);
    // The frame's place on the surface.
    const int frameX = static_cast<int>(dest.left + m.x0);
    const int frameY = static_cast<int>(dest.top + m.y0);
    for (int i = 0; data && i < clips->num_rectangles; ++i) {
        const cairo_rectangle_t& c = clips->rectangles[i];
        // Clip rectangles are in user space; the parts of whole pixels they hold.
        const int left = std::max({frameX, static_cast<int>(std::ceil(c.x + m.x0)), 0});
        const int top = std::max({frameY, static_cast<int>(std::ceil(c.y + m.y0)), 0});
        const int right = std::min({frameX + width, static_cast<int>(std::floor(c.x + c.width + m.x0)), surfaceWidth});
        const int bottom =
            std::min({frameY + height, static_cast<int>(std::floor(c.y + c.height + m.y0)), surfaceHeight});
        if (left >= right || top >= bottom) {
            continue;
        }
        if (left == frameX && right - left == width && stride == pitch && left == 0 && right == surfaceWidth) {
            // Rows that follow each other on both sides: one copy, which the
            // C library does best for a whole screen.
            std::memcpy(data + std::size_t(top) * stride, pixels + std::size_t(top - frameY) * pitch,
                        std::size_t(bottom - top) * stride);
            cairo_surface_mark_dirty_rectangle(target, left, top, right - left, bottom - top);
            continue;
        }
        for (int y = top; y < bottom; ++y) {
            std::memcpy(data + std::size_t(y) * stride + std::size_t(left) * 4,
                        pixels + std::size_t(y - frameY) * pitch + std::size_t(left - frameX) * 4,
                        std::size_t(right - left) * 4);
        }
        cairo_surface_mark_dirty_rectangle(target, left, top, right - left, bottom - top);
    }
    cairo_rectangle_list_destroy(clips);
    return data != nullptr;
}

bool DrawPixelsOf(cairo_t* cr, const std::uint8_t* pixels, int width, int height, int pitch, const OmbrixRectF& dest,
                  bool inBlocks)
{
    if (!pixels || width <= 0 || height <= 0 || pitch < cairo_format_stride_for_width(CAIRO_FORMAT_RGB24, width)) {
        return false;
    }
    if (!cr || !(dest.Width() > 0) || !(dest.Height() > 0)) {
        return false;
    }
    if (CopyUnscaled(cr, pixels, width, height, pitch, dest)) {
        return true;
    }
    // RGB24 takes the fourth byte for padding: frames without alpha are opaque.
    cairo_surface_t* surface = cairo_image_surface_create_for_data(const_cast<std::uint8_t*>(pixels),
                                                                   CAIRO_FORMAT_RGB24, width, height, pitch);
    const bool drawn = cairo_surface_status(surface) == CAIRO_STATUS_SUCCESS &&
                       (inBlocks ? DrawSurfaceInBlocks(cr, surface, width, height, dest)
                                 : DrawSurface(cr, surface, width, height, dest));
    cairo_surface_destroy(surface);
    return drawn;
}

}  // namespace

bool DrawPixels(cairo_t* cr, const std::uint8_t* pixels, int width, int height, int pitch, const OmbrixRectF& dest)
{
    return DrawPixelsOf(cr, pixels, width, height, pitch, dest, false);
}

bool DrawFrame(cairo_t* cr, const IOmbrixImage& image, const OmbrixRectF& dest)
{
    return IsDrawableFrame(image) && DrawPixelsOf(cr, image.GetBuffer()->GetData(), image.GetWidth(),
                                                  image.GetHeight(), image.GetWidth() * 4, dest, false);
}

bool DrawFrameInBlocks(cairo_t* cr, const IOmbrixImage& image, const OmbrixRectF& dest)
{
    return IsDrawableFrame(image) && DrawPixelsOf(cr, image.GetBuffer()->GetData(), image.GetWidth(),
                                                  image.GetHeight(), image.GetWidth() * 4, dest, true);
}

bool DrawPicture(cairo_t* cr, cairo_surface_t* picture, const OmbrixRectF& dest)
{
    if (!picture || cairo_surface_get_type(picture) != CAIRO_SURFACE_TYPE_IMAGE) {
        return false;
    }
    return DrawSurface(cr, picture, cairo_image_surface_get_width(picture), cairo_image_surface_get_height(picture),
                       dest);
}

bool DecodeJpeg(const std::uint8_t* data, std::size_t size, DecodedPicture& out)
{
    // The pixels' storage is kept: frames of one size decode into it without
    // clearing or allocating it again.
    out.width = 0;
    out.height = 0;
    if (!data || size == 0 || size > std::numeric_limits<std::uint32_t>::max()) {
        return false;
    }
    tjhandle decompressor = ThreadJpegDecompressor();
    if (!decompressor) {
        return false;
    }
    OmbrixImage jpeg(eJPEG);
    if (!jpeg.SetData(data, static_cast<std::uint32_t>(size))) {
        return false;
    }
    std::uint16_t width = 0;
    std::uint16_t height = 0;
    // The size read from the JPEG's own header, within the picture limits.
    if (!ReadJpegSize(decompressor, jpeg, width, height) || width == 0 || height == 0) {
        return false;
    }
    out.pixels.resize(std::size_t(width) * height * 4);
    if (!DecompressJpegPixels(decompressor, jpeg, out.pixels.data(), width, height, std::uint32_t(width) * 4)) {
        out.pixels.clear();
        return false;
    }
    out.width = width;
    out.height = height;
    return true;
}

}  // namespace ombrix::display_features
