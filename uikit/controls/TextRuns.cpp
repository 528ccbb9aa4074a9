#include "uikit/controls/TextRuns.h"

#include <vector>

#include "platform/base/OmbrixSurrogates.h"

using ombrix::platform::base::IsInsideSurrogatePair;

namespace ombrix::uikit::controls {

CTextLayout::CTextLayout(const TextRange& range, const wstring& text, const std::string& family, float size,
                         bool hitTest, ColorRef color, int weight, bool italic, bool underline, bool strikethrough)
    : m_strText(text),
      m_strFontFamily(family),
      m_fFontSize(size),
      m_bHitTestEnabled(hitTest),
      m_eFontWeight(weight),
      m_bItalic(italic),
      m_bUnderline(underline),
      m_bStrikethrough(strikethrough),
      m_range(range)
{
    SetBrush(color);
}

bool CTextLayout::SetBrush(ColorRef color)
{
    m_clrText = color;
    return color != kNoColor;
}

TextRange CTextRunList::Add(const wstring& text, const std::string& family, float size, bool hitTest, ColorRef color,
                            int weight, bool italic, bool underline, bool strikethrough)
{
    TextRange range;
    range.startPosition = static_cast<std::uint32_t>(GetText().size());
    range.length = static_cast<std::uint32_t>(text.size());
    m_runs.push_back(std::make_shared<CTextLayout>(range, text, family, size, hitTest, color, weight, italic,
                                                   underline, strikethrough));
    return range;
}

wstring CTextRunList::GetText() const
{
    wstring text;
    for (const auto& run : m_runs) {
        text += run->m_strText;
    }
    return text;
}

CTextRunList::RunPtr CTextRunList::Find(const TextRange& range) const
{
    RunPtr found;
    for (const auto& run : m_runs) {
        if (run->m_range == range) {
            found = run;
        }
    }
    return found;
}

std::size_t TrimmedLine::ShownIndex(std::size_t textIndex) const
{
    if (!trimmed || textIndex < headLength) {
        return textIndex;
    }
    if (textIndex >= tailStart) {
        return headLength + 1 + (textIndex - tailStart);
    }
    return wstring::npos;
}

TrimmedLine TrimToFit(const wstring& text, const Trimming& trimming, double maxWidth,
                      const std::function<double(const TrimmedLine&)>& width)
{
    TrimmedLine line;
    line.shown = text;
    line.headLength = line.tailStart = text.size();
    if (trimming.granularity == TrimmingGranularity::NoTrimming || width(line) <= maxWidth) {
        return line;
    }
    // The kept tail starts at the delimiterCount-th delimiter from the end.
    std::size_t tailStart = text.size();
    if (trimming.delimiter != 0 && trimming.delimiterCount > 0) {
        std::uint32_t seen = 0;
        for (std::size_t i = text.size(); i-- > 0;) {
            if (text[i] == trimming.delimiter && ++seen == trimming.delimiterCount) {
                tailStart = i;
                break;
            }
        }
    }
    // Where the head may end: between characters, or before a space with
    // word granularity (the start always may).
    std::vector<std::size_t> cuts{0};
    for (std::size_t i = 1; i <= tailStart; ++i) {
        if (IsInsideSurrogatePair(text, i)) {
            continue;
        }
        if (trimming.granularity == TrimmingGranularity::Word && i < tailStart && text[i] != u' ') {
            continue;
        }
        cuts.push_back(i);
    }
    auto make = [&](std::size_t head) {
        TrimmedLine candidate;
        candidate.trimmed = true;
        candidate.headLength = head;
        candidate.tailStart = tailStart;
        candidate.shown = text.substr(0, head) + wstring(1, kEllipsis) + text.substr(tailStart);
        return candidate;
    };
    // The longest head that fits; widths grow with the head.
    std::size_t low = 0;
    std::size_t high = cuts.size() - 1;
    if (cuts[high] == text.size() && high > 0) {
        --high;  // the whole text does not fit: something goes
    }
    while (low < high) {
        const std::size_t mid = (low + high + 1) / 2;
        if (width(make(cuts[mid])) <= maxWidth) {
            low = mid;
        } else {
            high = mid - 1;
        }
    }
    return make(cuts[low]);
}

}  // namespace ombrix::uikit::controls
