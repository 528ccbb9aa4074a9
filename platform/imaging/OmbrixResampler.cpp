#include "platform/imaging/OmbrixResampler.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace ombrix::platform::imaging {

namespace {

// Weights are fixed point with this many fraction bits; one axis's weights
// for one output pixel always add up to exactly 1 << kWeightBits, and no
// single weight passes 1.3 of that (the largest lobe of the kernels plus what
// the edges fold in), so each fits 16 bits.
constexpr int kWeightBits = 14;
constexpr std::int32_t kWeightOne = 1 << kWeightBits;
// The vertical pass keeps 7 fraction bits per channel between the passes.
constexpr int kMiddleBits = 7;
constexpr int kMiddleShift = kWeightBits - kMiddleBits;
constexpr int kFinalShift = kWeightBits + kMiddleBits;
constexpr std::uint32_t kOpaque = 0xFF000000u;

static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "a BGRA pixel is read as one little-endian word");

// The taps of one axis: for output i, `taps` weights applied to the source
// pixels first[i], first[i] + 1, ... Every output has the same tap count, the
// unused ones weigh 0, and first[i] + taps never passes the source's end.
struct AxisFilter {
    std::uint32_t taps = 0;
    std::vector<std::uint32_t> first;
    std::vector<std::int32_t> weights;
};

double CatmullRom(double x)
{
    x = std::fabs(x);
    if (x < 1.0) {
        return (1.5 * x - 2.5) * x * x + 1.0;
    }
    if (x < 2.0) {
        return ((-0.5 * x + 2.5) * x - 4.0) * x + 2.0;
    }
    return 0.0;
}

// The real-valued weights of one output pixel over source pixels lo..hi,
// already clamped to the source's edges.
struct Span {
    std::int64_t lo = 0;
    std::vector<double> weights;

    void Add(std::int64_t index, std::int64_t sourceSize, double weight)
    {
        index = std::clamp<std::int64_t>(index, 0, sourceSize - 1);
        if (weights.empty()) {
            lo = index;
        }
        if (index < lo) {
            weights.insert(weights.begin(), static_cast<std::size_t>(lo - index), 0.0);
            lo = index;
        }
        const auto at = static_cast<std::size_t>(index - lo);
        if (at >= weights.size()) {
            weights.resize(at + 1, 0.0);
        }
        weights[at] += weight;
    }
};

Span SpanFor(std::uint32_t out, std::uint32_t sourceSize, double scale, OmbrixInterpolation how)
{
    Span span;
    const std::int64_t size = sourceSize;
    if (how == OmbrixInterpolation::AreaAverage) {
        // Output pixel `out` covers [out * scale, (out + 1) * scale) of the source.
        const double lo = out * scale;
        const double hi = (out + 1) * scale;
        for (auto j = static_cast<std::int64_t>(std::floor(lo)); j < hi; ++j) {
            const double covered = std::min<double>(hi, j + 1) - std::max<double>(lo, j);
            if (covered > 0) {
                span.Add(j, size, covered);
            }
        }
    } else {
        const bool widened = how == OmbrixInterpolation::HighQualityCubic && scale > 1.0;
        const double stretch = widened ? scale : 1.0;
        const double radius = (how == OmbrixInterpolation::Linear ? 1.0 : 2.0) * stretch;
        const double center = (out + 0.5) * scale - 0.5;
        const auto from = static_cast<std::int64_t>(std::floor(center - radius)) + 1;
        const auto to = static_cast<std::int64_t>(std::floor(center + radius));
        for (std::int64_t j = from; j <= to; ++j) {
            const double x = (j - center) / stretch;
            const double weight =
                how == OmbrixInterpolation::Linear ? std::max(0.0, 1.0 - std::fabs(x)) : CatmullRom(x);
            if (weight != 0.0) {
                span.Add(j, size, weight);
            }
        }
    }
    if (span.weights.empty()) {
        span.Add(static_cast<std::int64_t>((out + 0.5) * scale), size, 1.0);
    }
    return span;
}

AxisFilter MakeFilter(std::uint32_t sourceSize, std::uint32_t targetSize, OmbrixInterpolation how)
{
    const double scale = static_cast<double>(sourceSize) / targetSize;
    std::vector<Span> spans;
    spans.reserve(targetSize);
    std::size_t taps = 1;
    for (std::uint32_t i = 0; i < targetSize; ++i) {
        spans.push_back(SpanFor(i, sourceSize, scale, how));
        taps = std::max(taps, spans.back().weights.size());
    }

    AxisFilter filter;
    filter.taps = static_cast<std::uint32_t>(taps);
    filter.first.resize(targetSize);
    filter.weights.assign(std::size_t(targetSize) * taps, 0);
    for (std::uint32_t i = 0; i < targetSize; ++i) {
        const Span& span = spans[i];
        double sum = 0;
        for (double w : span.weights) {
            sum += w;
        }
        // The window slides left at the right edge so that it stays inside the source.
        const std::int64_t first = std::min<std::int64_t>(span.lo, std::int64_t(sourceSize) - std::int64_t(taps));
        filter.first[i] = static_cast<std::uint32_t>(first);
        std::int32_t* weights = &filter.weights[std::size_t(i) * taps];
        std::int32_t total = 0;
        std::size_t largest = 0;
        for (std::size_t k = 0; k < span.weights.size(); ++k) {
            const auto at = static_cast<std::size_t>(span.lo - first) + k;
            weights[at] = static_cast<std::int32_t>(std::lround(span.weights[k] / sum * kWeightOne));
            total += weights[at];
            if (std::abs(weights[at]) > std::abs(weights[largest])) {
                largest = at;
            }
        }
        weights[largest] += kWeightOne - total;  // rounding left over goes to the heaviest tap
    }
    return filter;
}

std::uint8_t ClampByte(std::int32_t value)
{
    return static_cast<std::uint8_t>(std::clamp(value, 0, 255));
}

void ResampleNearest(const OmbrixPixels& source, const OmbrixPixelTarget& target)
{
    std::vector<std::uint32_t> columns(target.width);
    for (std::uint32_t x = 0; x < target.width; ++x) {
        const std::uint64_t sx = ((2 * std::uint64_t(x) + 1) * source.width) / (2 * std::uint64_t(target.width));
        columns[x] = static_cast<std::uint32_t>(std::min<std::uint64_t>(sx, source.width - 1));
    }
    for (std::uint32_t y = 0; y < target.height; ++y) {
        const std::uint64_t sy = ((2 * std::uint64_t(y) + 1) * source.height) / (2 * std::uint64_t(target.height));
        const std::uint8_t* from = source.data + std::min<std::uint64_t>(sy, source.height - 1) * source.pitch;
        std::uint8_t* to = target.data + y * target.pitch;
        for (std::uint32_t x = 0; x < target.width; ++x) {
            std::uint32_t pixel;
            std::memcpy(&pixel, from + std::size_t(columns[x]) * 4, 4);
            pixel |= kOpaque;
            std::memcpy(to + std::size_t(x) * 4, &pixel, 4);
        }
    }
}

// Separable filtering: each output row is first blended from its source rows
// across the whole width (contiguous bytes, which the compiler vectorises),
// then blended across each output pixel's source columns.
void ResampleFiltered(const OmbrixPixels& source, const OmbrixPixelTarget& target, OmbrixInterpolation how)
{
    const AxisFilter columns = MakeFilter(source.width, target.width, how);
    const AxisFilter rows = MakeFilter(source.height, target.height, how);
    const std::size_t rowBytes = std::size_t(source.width) * 4;
    std::vector<std::int32_t> sum(rowBytes);
    std::vector<std::int16_t> middle(rowBytes);

    for (std::uint32_t y = 0; y < target.height; ++y) {
        const std::int32_t* weights = &rows.weights[std::size_t(y) * rows.taps];
        const std::uint8_t* from = source.data + std::uint64_t(rows.first[y]) * source.pitch;
        std::int32_t* acc = sum.data();
        // 16-bit factors with 32-bit products, which vectorise as multiply-adds.
        {
            const auto w = static_cast<std::int16_t>(weights[0]);
            for (std::size_t i = 0; i < rowBytes; ++i) {
                acc[i] = std::int32_t(w) * std::int16_t(from[i]);
            }
        }
        for (std::uint32_t k = 1; k < rows.taps; ++k) {
            const auto w = static_cast<std::int16_t>(weights[k]);
            if (w == 0) {
                continue;
            }
            const std::uint8_t* line = from + k * source.pitch;
            for (std::size_t i = 0; i < rowBytes; ++i) {
                acc[i] += std::int32_t(w) * std::int16_t(line[i]);
            }
        }
        std::int16_t* mid = middle.data();
        for (std::size_t i = 0; i < rowBytes; ++i) {
            const std::int32_t v = (acc[i] + (1 << (kMiddleShift - 1))) >> kMiddleShift;
            mid[i] = static_cast<std::int16_t>(std::clamp(v, 0, 32767));
        }

        std::uint8_t* to = target.data + y * target.pitch;
        for (std::uint32_t x = 0; x < target.width; ++x) {
            const std::int32_t* w = &columns.weights[std::size_t(x) * columns.taps];
            const std::int16_t* p = mid + std::size_t(columns.first[x]) * 4;
            std::int32_t b = 0;
            std::int32_t g = 0;
            std::int32_t r = 0;
            for (std::uint32_t k = 0; k < columns.taps; ++k, p += 4) {
                b += w[k] * p[0];
                g += w[k] * p[1];
                r += w[k] * p[2];
            }
            constexpr std::int32_t kHalf = 1 << (kFinalShift - 1);
            std::uint8_t* pixel = to + std::size_t(x) * 4;
            pixel[0] = b < 0 ? 0 : ClampByte((b + kHalf) >> kFinalShift);
            pixel[1] = g < 0 ? 0 : ClampByte((g + kHalf) >> kFinalShift);
            pixel[2] = r < 0 ? 0 : ClampByte((r + kHalf) >> kFinalShift);
            pixel[3] = 0xFF;
        }
    }
}

bool Usable(const std::uint8_t* data, std::uint32_t width, std::uint32_t height, std::uint64_t pitch)
{
    return data != nullptr && width != 0 && height != 0 && pitch >= std::uint64_t(width) * 4;
}

}  // namespace

OmbrixInterpolation InterpolationFromMode(std::int32_t mode)
{
    switch (mode) {
    case 0:
        return OmbrixInterpolation::Linear;
    case 1:
        return OmbrixInterpolation::Cubic;
    case 2:
        return OmbrixInterpolation::AreaAverage;
    case 3:
        return OmbrixInterpolation::HighQualityCubic;
    default:
        return OmbrixInterpolation::Nearest;
    }
}

bool ResampleBgra(const OmbrixPixels& source, const OmbrixPixelTarget& target, OmbrixInterpolation how)
{
    if (!Usable(source.data, source.width, source.height, source.pitch) ||
        !Usable(target.data, target.width, target.height, target.pitch)) {
        return false;
    }
    if (source.width == target.width && source.height == target.height) {
        CopyOpaque(source, target);
    } else if (how == OmbrixInterpolation::Nearest) {
        ResampleNearest(source, target);
    } else {
        ResampleFiltered(source, target, how);
    }
    return true;
}

void CopyOpaque(const OmbrixPixels& source, const OmbrixPixelTarget& target)
{
    if (source.data == nullptr || target.data == nullptr) {
        return;
    }
    const std::uint32_t width = std::min(source.width, target.width);
    const std::uint32_t height = std::min(source.height, target.height);
    for (std::uint32_t y = 0; y < height; ++y) {
        const std::uint8_t* from = source.data + y * source.pitch;
        std::uint8_t* to = target.data + y * target.pitch;
        for (std::uint32_t x = 0; x < width; ++x) {
            std::uint32_t pixel;
            std::memcpy(&pixel, from + std::size_t(x) * 4, 4);
            pixel |= kOpaque;
            std::memcpy(to + std::size_t(x) * 4, &pixel, 4);
        }
    }
}

}  // namespace ombrix::platform::imaging
