#include "OmbrixFeatureDrawing.h"

#include <limits>

#include "OmbrixImage.h"
#include "OmbrixJpeg.h"
#include "OmbrixLog.h"

namespace ombrix {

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

}  // namespace

bool DrawPixels(cairo_t* cr, const std::uint8_t* pixels, int width, int height, int pitch, const OmbrixRectF& dest)
{
    if (!pixels || width <= 0 || height <= 0 || pitch < cairo_format_stride_for_width(CAIRO_FORMAT_RGB24, width)) {
        return false;
    }
    // RGB24 takes the fourth byte for padding: frames without alpha are opaque.
    cairo_surface_t* surface = cairo_image_surface_create_for_data(const_cast<std::uint8_t*>(pixels),
                                                                   CAIRO_FORMAT_RGB24, width, height, pitch);
    const bool drawn = cairo_surface_status(surface) == CAIRO_STATUS_SUCCESS &&
                       DrawSurface(cr, surface, width, height, dest);
    cairo_surface_destroy(surface);
    return drawn;
}

bool DrawFrame(cairo_t* cr, const IOmbrixImage& image, const OmbrixRectF& dest)
{
    if (!IsDrawableFrame(image)) {
        return false;
    }
    return DrawPixels(cr, image.GetBuffer()->GetData(), image.GetWidth(), image.GetHeight(), image.GetWidth() * 4,
                      dest);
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
    out = DecodedPicture{};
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
        out = DecodedPicture{};
        return false;
    }
    out.width = width;
    out.height = height;
    return true;
}

}  // namespace ombrix
