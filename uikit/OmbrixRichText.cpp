/*
 * Turns RTF bytes into paragraphs of styled runs and marks the web addresses in them. CReader
 * makes one pass over the bytes with a stack of group states: an opening brace copies the current
 * state, control words change the copy, and the closing brace drops it, which brings the outer
 * style back. Visible characters pass through Character, which discards those of skipped groups
 * and starts a run when the style changes. Links are searched for after the pass, on each
 * paragraph's joined text. The entry points at the end add the size limit and leave an empty
 * document on failure.
 */
#include "uikit/OmbrixRichText.h"

#include <algorithm>
#include <climits>
#include <cstring>

#include "uikit/CResourceFind.h"

namespace ombrix::uikit {

namespace {

// Bytes 0x80 to 0x9F of code page 1252, the RTF's \ansi text; the rest of the
// upper half is Latin-1. Unassigned bytes stay as they are.
constexpr char16_t kCp1252High[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

// Bytes outside 0x80 to 0x9F already equal their Unicode value: 0xE9 becomes U+00E9 unchanged.
wchar FromCp1252(std::uint8_t byte)
{
    return byte >= 0x80 && byte <= 0x9F ? static_cast<wchar>(kCp1252High[byte - 0x80]) : static_cast<wchar>(byte);
}

// Groups whose words and text are not part of the document.
bool IsSkippedDestination(const std::string& word)
{
    static const char* const kSkipped[] = {
        "fonttbl",  "stylesheet", "info",     "pict",    "object",    "header",    "headerl",
        "headerr",  "headerf",    "footer",   "footerl", "footerr",   "footerf",   "footnote",
        "listtable", "listoverridetable", "rsidtbl", "generator", "filetbl", "revtbl", "pntext",
        "fldinst",  "bkmkstart",  "bkmkend",  "themedata", "colorschememapping", "latentstyles",
        "datastore", "xmlnstbl",
    };
    return std::any_of(std::begin(kSkipped), std::end(kSkipped), [&](const char* name) { return word == name; });
}

struct GroupState {
    RichTextStyle style;
    int unicodeSkip = 1;  // \uc: fallback characters after each \u
    bool skipped = false;
    bool colorTable = false;
};

struct ColorEntry {
    bool set = false;
    int red = 0, green = 0, blue = 0;
};

class CReader {
public:
    CReader(const std::uint8_t* data, std::size_t size) : m_data(data), m_size(size) {}

    bool Read(RichTextDocument& document, std::string& why)
    {
        if (m_size < 5 || std::memcmp(m_data, "{\\rtf", 5) != 0) {
            why = "not RTF";
            return false;
        }
        m_paragraphs.emplace_back();
        while (m_at < m_size) {
            const std::uint8_t c = m_data[m_at++];
            if (c == '{') {
                if (!OpenGroup(why)) {
                    return false;
                }
            } else if (c == '}') {
                m_pendingSkip = 0;
                if (m_groups.size() <= 1) {
                    break;  // the document's own group closed: the rest is not RTF
                }
                m_groups.pop_back();
            } else if (c == '\\') {
                ControlWord();
            } else if (c == '\r' || c == '\n') {
                continue;
            } else if (m_groups.empty()) {
                continue;
            } else if (c == ';' && Top().colorTable) {
                m_colors.push_back(m_entry);
                m_entry = ColorEntry{};
                if (m_colors.size() > kMaxRichTextColors) {
                    why = "more than " + std::to_string(kMaxRichTextColors) + " colours";
                    return false;
                }
            } else if (m_pendingSkip > 0) {
                --m_pendingSkip;  // the fallback of a \u character
            } else if (c == '\t' || c >= 0x20) {
                Character(FromCp1252(c));
            }
        }
        if (m_paragraphs.back().runs.empty()) {
            m_paragraphs.pop_back();
        }
        for (auto& paragraph : m_paragraphs) {
            paragraph.links = FindLinks(paragraph.Text());
        }
        document.paragraphs = std::move(m_paragraphs);
        return true;
    }

private:
    GroupState& Top() { return m_groups.back(); }

    bool OpenGroup(std::string& why)
    {
        m_pendingSkip = 0;
        if (m_groups.size() >= kMaxRichTextDepth) {
            why = "groups nest deeper than " + std::to_string(kMaxRichTextDepth);
            return false;
        }
        GroupState state = m_groups.empty() ? GroupState{} : Top();
        state.colorTable = false;
        // {\* ...}: a destination this reader may not know; left out whole.
        if (m_at + 1 < m_size && m_data[m_at] == '\\' && m_data[m_at + 1] == '*') {
            state.skipped = true;
        }
        m_groups.push_back(state);
        return true;
    }

    static bool IsLetter(std::uint8_t c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
    static bool IsDigit(std::uint8_t c) { return c >= '0' && c <= '9'; }

    void ControlWord()
    {
        if (m_at >= m_size) {
            return;
        }
        const std::uint8_t first = m_data[m_at];
        if (!IsLetter(first)) {
            ++m_at;
            if (m_pendingSkip > 0) {
                // The fallback of a \u character written as a symbol: \'hh counts as one.
                --m_pendingSkip;
                for (int i = 0; first == '\'' && i < 2 && m_at < m_size; ++i) {
                    ++m_at;
                }
                return;
            }
            ControlSymbol(first);
            return;
        }
        std::string word;
        while (m_at < m_size && IsLetter(m_data[m_at])) {
            if (word.size() < 32) {
                word += static_cast<char>(m_data[m_at]);
            }
            ++m_at;
        }
        bool hasParameter = false;
        long long parameter = 0;
        bool negative = false;
        if (m_at < m_size && m_data[m_at] == '-' && m_at + 1 < m_size && IsDigit(m_data[m_at + 1])) {
            negative = true;
            ++m_at;
        }
        while (m_at < m_size && IsDigit(m_data[m_at])) {
            hasParameter = true;
            parameter = std::min<long long>(parameter * 10 + (m_data[m_at] - '0'), INT_MAX);
            ++m_at;
        }
        if (m_at < m_size && m_data[m_at] == ' ') {
            ++m_at;  // the delimiter belongs to the word
        }
        const int value = static_cast<int>(negative ? -parameter : parameter);
        if (m_groups.empty()) {
            return;
        }
        if (m_pendingSkip > 0) {
            --m_pendingSkip;  // a fallback written as a control word
            return;
        }
        Word(word, hasParameter, value);
    }

    void ControlSymbol(std::uint8_t symbol)
    {
        if (symbol == '\'') {
            int byte = 0;
            for (int i = 0; i < 2; ++i) {
                const std::uint8_t c = m_at < m_size ? m_data[m_at] : 0;
                const int digit = IsDigit(c) ? c - '0' : (c >= 'a' && c <= 'f') ? c - 'a' + 10
                                                     : (c >= 'A' && c <= 'F') ? c - 'A' + 10
                                                                              : -1;
                if (digit < 0) {
                    return;
                }
                byte = byte * 16 + digit;
                ++m_at;
            }
            Character(FromCp1252(static_cast<std::uint8_t>(byte)));
        } else if (symbol == '\\' || symbol == '{' || symbol == '}') {
            Character(symbol);
        } else if (symbol == '~') {
            Character(0x00A0);
        } else if (symbol == '_') {
            Character(0x2011);
        } else if (symbol == '\r' || symbol == '\n') {
            Paragraph();
        }
        // \- (optional hyphen), \* (handled at the group) and any other symbol: nothing shown.
    }

    void Word(const std::string& word, bool hasParameter, int value)
    {
        GroupState& group = Top();
        if (word == "bin") {
            // Binary data of the given length follows: never text.
            m_at += std::min<std::size_t>(hasParameter && value > 0 ? static_cast<std::size_t>(value) : 0,
                                          m_size - m_at);
            return;
        }
        if (IsSkippedDestination(word)) {
            group.skipped = true;
            return;
        }
        if (word == "colortbl") {
            group.colorTable = true;
            m_entry = ColorEntry{};
            return;
        }
        if (group.colorTable) {
            const int component = std::clamp(value, 0, 255);
            if (word == "red") {
                m_entry.red = component, m_entry.set = true;
            } else if (word == "green") {
                m_entry.green = component, m_entry.set = true;
            } else if (word == "blue") {
                m_entry.blue = component, m_entry.set = true;
            }
            return;
        }
        RichTextStyle& style = group.style;
        const bool on = !hasParameter || value != 0;
        if (word == "par") {
            Paragraph();
        } else if (word == "line") {
            Character(u'\n');
        } else if (word == "tab") {
            Character(u'\t');
        } else if (word == "b") {
            style.bold = on;
        } else if (word == "i") {
            style.italic = on;
        } else if (word == "ul") {
            style.underline = on;
        } else if (word == "ulnone") {
            style.underline = false;
        } else if (word == "plain") {
            style = RichTextStyle{};
        } else if (word == "fs" && hasParameter) {
            style.halfPoints = std::clamp(value, 1, 1638);
        } else if (word == "cf") {
            const bool known = hasParameter && value >= 0 && static_cast<std::size_t>(value) < m_colors.size() &&
                               m_colors[value].set;
            style.hasColor = known;
            style.color = known ? static_cast<std::uint32_t>(m_colors[value].red | m_colors[value].green << 8 |
                                                             m_colors[value].blue << 16)
                                : 0;
        } else if (word == "uc" && hasParameter) {
            group.unicodeSkip = std::clamp(value, 0, 16);
        } else if (word == "u" && hasParameter) {
            Character(static_cast<wchar>(value < 0 ? value + 65536 : value));
            m_pendingSkip = group.unicodeSkip;
        } else if (word == "emdash") {
            Character(0x2014);
        } else if (word == "endash") {
            Character(0x2013);
        } else if (word == "bullet") {
            Character(0x2022);
        } else if (word == "lquote") {
            Character(0x2018);
        } else if (word == "rquote") {
            Character(0x2019);
        } else if (word == "ldblquote") {
            Character(0x201C);
        } else if (word == "rdblquote") {
            Character(0x201D);
        }
        // Any other word is skipped with its parameter.
    }

    void Character(wchar c)
    {
        if (m_groups.empty() || Top().skipped || Top().colorTable) {
            return;
        }
        auto& runs = m_paragraphs.back().runs;
        if (runs.empty() || runs.back().style != Top().style) {
            runs.push_back({{}, Top().style});
        }
        runs.back().text += c;
    }

    void Paragraph()
    {
        if (!m_groups.empty() && !Top().skipped) {
            m_paragraphs.emplace_back();
        }
    }

    const std::uint8_t* m_data;
    std::size_t m_size;
    std::size_t m_at = 0;
    std::vector<GroupState> m_groups;
    std::vector<ColorEntry> m_colors;
    ColorEntry m_entry;
    int m_pendingSkip = 0;
    std::vector<RichTextParagraph> m_paragraphs;
};

bool IsLinkEnd(wchar c)
{
    return c <= 0x20 || c == u'<' || c == u'>' || c == u'"' || c == 0x7F || c == 0x00A0;
}

bool IsWordCharacter(wchar c)
{
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') || c == u'_';
}

bool StartsWithNoCase(const wstring& text, std::size_t at, const char16_t* prefix)
{
    for (std::size_t i = 0; prefix[i] != 0; ++i) {
        if (at + i >= text.size()) {
            return false;
        }
        wchar c = text[at + i];
        if (c >= u'A' && c <= u'Z') {
            c = static_cast<wchar>(c - u'A' + u'a');
        }
        if (c != prefix[i]) {
            return false;
        }
    }
    return true;
}

}  // namespace

wstring RichTextParagraph::Text() const
{
    wstring text;
    for (const auto& run : runs) {
        text += run.text;
    }
    return text;
}

std::vector<RichTextLink> FindLinks(const wstring& text)
{
    std::vector<RichTextLink> links;
    std::size_t at = 0;
    while (at < text.size()) {
        std::size_t scheme = 0;
        if (StartsWithNoCase(text, at, u"https://")) {
            scheme = 8;
        } else if (StartsWithNoCase(text, at, u"http://")) {
            scheme = 7;
        }
        if (scheme == 0 || (at > 0 && IsWordCharacter(text[at - 1]))) {
            ++at;
            continue;
        }
        std::size_t end = at + scheme;
        while (end < text.size() && !IsLinkEnd(text[end])) {
            ++end;
        }
        // Punctuation that ends a sentence is not part of the address; a closing
        // bracket is, when the address opened one.
        const std::size_t paren = text.find(u'(', at);
        const std::size_t bracket = text.find(u'[', at);
        while (end > at + scheme) {
            const wchar last = text[end - 1];
            const bool unmatched = (last == u')' && !(paren < end)) || (last == u']' && !(bracket < end));
            if (last == u'.' || last == u',' || last == u';' || last == u':' || last == u'!' || last == u'?' ||
                last == u'\'' || unmatched) {
                --end;
            } else {
                break;
            }
        }
        const wchar host = at + scheme < text.size() ? text[at + scheme] : u'\0';
        if ((IsWordCharacter(host) && host != u'_') || host == u'[' || host >= 0x80) {
            links.push_back({at, end, text.substr(at, end - at)});
        }
        at = std::max(end, at + 1);
    }
    return links;
}

bool ReadRichText(const std::uint8_t* data, std::size_t size, RichTextDocument& document, std::string* why)
{
    document.paragraphs.clear();
    std::string reason;
    if (data == nullptr || size > kMaxRichTextBytes) {
        reason = data == nullptr ? "no text" : "larger than " + std::to_string(kMaxRichTextBytes) + " bytes";
    } else if (CReader(data, size).Read(document, reason)) {
        return true;
    }
    document.paragraphs.clear();
    if (why != nullptr) {
        *why = reason;
    }
    return false;
}

bool ReadRichTextResource(std::uint32_t id, const std::string& type, ombrix::platform::resources::BundlePtr module,
                          RichTextDocument& document, std::string* why)
{
    const CResourceFind resource(id, type, std::move(module));
    if (resource.GetBuffer() == nullptr) {
        document.paragraphs.clear();
        if (why != nullptr) {
            *why = "no such resource";
        }
        return false;
    }
    return ReadRichText(resource.GetBuffer(), resource.GetSize(), document, why);
}

}  // namespace ombrix::uikit
