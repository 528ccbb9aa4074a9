#pragma once
// The runs of a text control without any window: each run's text, style and
// range in the whole text, found again by that range; and the trimming of a
// line too long for its box to a head, an ellipsis and a kept tail.
//
// Ranges count UTF-16 units, as everything the window system hands over does,
// so a character outside the Basic Multilingual Plane takes two of them and
// a range is never split inside one.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <list>
#include <memory>
#include <string>

#include "appmessages/OmbrixAppMessages.h"
#include "platform/graphics/OmbrixColor.h"
#include "platform/base/OmbrixText.h"

namespace ombrix::uikit::controls {

struct TextRange {
    std::uint32_t startPosition = 0;
    std::uint32_t length = 0;
    bool operator==(const TextRange& o) const { return startPosition == o.startPosition && length == o.length; }
};

enum class WordWrapping { Wrap = 0, NoWrap = 1 };
enum class TrimmingGranularity { NoTrimming = 0, Character = 1, Word = 2 };

struct Trimming {
    TrimmingGranularity granularity = TrimmingGranularity::Character;
    wchar delimiter = 0;               // the text from the delimiterCount-th last one on is kept
    std::uint32_t delimiterCount = 0;  // 0: nothing is kept
};

constexpr int kFontWeightNormal = 400;
constexpr int kFontWeightBold = 700;

// A run's colour meaning "none of its own": the control's text colour applies.
constexpr ColorRef kNoColor = 0xFFFFFFFF;

// One run. Made only by the control, read by the parent during a click
// notification (lParam).
class CTextLayout {
public:
    CTextLayout(const TextRange& range, const wstring& text, const std::string& family, float size, bool hitTest,
                ColorRef color, int weight, bool italic, bool underline, bool strikethrough);

    // The run's own colour; kNoColor removes it. True when it has one.
    bool SetBrush(ColorRef color);
    bool HasBrush() const { return m_clrText != kNoColor; }

    TextRange GetRange() const { return m_range; }

    wstring m_strText;
    std::string m_strFontFamily;
    float m_fFontSize;
    bool m_bHitTestEnabled;
    ombrix::appmessages::OmbrixAppMessages m_eMessageID = ombrix::appmessages::WM_APP;
    int m_eFontWeight;
    bool m_bItalic;
    bool m_bUnderline;
    bool m_bStrikethrough;
    TextRange m_range;
    ColorRef m_clrText = kNoColor;
};

class CTextRunList {
public:
    using RunPtr = std::shared_ptr<CTextLayout>;

    // Appends a run after the whole text and returns its range.
    TextRange Add(const wstring& text, const std::string& family, float size, bool hitTest, ColorRef color,
                  int weight, bool italic, bool underline, bool strikethrough);
    void Clear() { m_runs.clear(); }
    wstring GetText() const;
    // The run with exactly this range; with several, the last one added.
    RunPtr Find(const TextRange& range) const;
    const std::list<RunPtr>& Runs() const { return m_runs; }

private:
    std::list<RunPtr> m_runs;
};

// A line cut to fit: the head of the text, an ellipsis, then the tail kept
// from the delimiterCount-th last delimiter on. Indexes map back to the text.
struct TrimmedLine {
    wstring shown;
    bool trimmed = false;
    std::size_t headLength = 0;  // units of the text shown before the ellipsis
    std::size_t tailStart = 0;   // where the kept tail starts in the text
    // Where a unit of the text is shown, or npos when it was cut away.
    std::size_t ShownIndex(std::size_t textIndex) const;
};

// The ellipsis a trimmed line shows.
constexpr wchar kEllipsis = 0x2026;

// Fits text into maxWidth as measured by width(shown): unchanged when it
// fits or trimming is off; else as much of the head as fits, cut between
// characters (never inside a surrogate pair), or between words with word
// granularity. When not even the ellipsis and the tail fit, they are shown
// all the same (the tail is what the caller asked to keep).
TrimmedLine TrimToFit(const wstring& text, const Trimming& trimming, double maxWidth,
                      const std::function<double(const TrimmedLine&)>& width);

}  // namespace ombrix::uikit::controls
