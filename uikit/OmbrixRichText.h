#pragma once
// The read-only rich text of the about window's pages: the RTF the bundles
// hold, read into paragraphs of styled runs with the web addresses in them
// found as links. Only what those documents use is understood (groups,
// paragraphs, bold, italic, underline, size, the colour table, escaped and
// Unicode characters); other control words are skipped, and destinations
// (font tables, pictures, \* groups) are left out whole.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/resources/OmbrixResourceBundle.h"
#include "platform/base/OmbrixText.h"

namespace ombrix::uikit {

// Limits on a document: it is read from a bundle a user can edit.
constexpr std::size_t kMaxRichTextBytes = 4u << 20;
constexpr std::size_t kMaxRichTextDepth = 64;
constexpr std::size_t kMaxRichTextColors = 256;

struct RichTextStyle {
    bool bold = false;
    bool italic = false;
    bool underline = false;
    int halfPoints = 24;          // \fs: the size in half points
    bool hasColor = false;        // false: the view's own text colour
    std::uint32_t color = 0;      // 0x00BBGGRR when hasColor
    bool operator==(const RichTextStyle& o) const
    {
        return bold == o.bold && italic == o.italic && underline == o.underline && halfPoints == o.halfPoints &&
               hasColor == o.hasColor && color == o.color;
    }
    bool operator!=(const RichTextStyle& o) const { return !(*this == o); }
};

struct RichTextRun {
    wstring text;
    RichTextStyle style;
};

// A web address found in a paragraph: UTF-16 offsets into the paragraph's text.
struct RichTextLink {
    std::size_t begin = 0;
    std::size_t end = 0;
    wstring address;
};

struct RichTextParagraph {
    std::vector<RichTextRun> runs;  // neighbours always differ in style
    std::vector<RichTextLink> links;
    // The runs' text end to end; links index into it.
    wstring Text() const;
};

struct RichTextDocument {
    std::vector<RichTextParagraph> paragraphs;
};

// False, with `why`, for text that is not RTF or breaks a limit; `document` is
// then left empty. Braces left open at the end are closed.
bool ReadRichText(const std::uint8_t* data, std::size_t size, RichTextDocument& document, std::string* why = nullptr);

// The RTF resource `id` of `type` read into `document`; a null module searches
// the process's resource chain. False when there is none or it is refused.
bool ReadRichTextResource(std::uint32_t id, const std::string& type, ombrix::platform::resources::BundlePtr module,
                          RichTextDocument& document, std::string* why = nullptr);

// The http and https addresses in a paragraph's text, each a link.
std::vector<RichTextLink> FindLinks(const wstring& text);

}  // namespace ombrix::uikit
