#include "session/messages/OmbrixDocumentText.h"

#include "platform/files/OmbrixFileWriter.h"
#include "platform/base/OmbrixJsonNesting.h"
#include "platform/base/OmbrixStringHelpers.h"

#include <algorithm>
#include <cstring>
#include <fstream>
#include <initializer_list>
#include <iterator>
#include <stdexcept>
#include <utility>

using ombrix::platform::base::JsonNestingExcess;
using ombrix::platform::base::NextUtf8CodePoint;
using ombrix::platform::files::WriteFileReplacing;

namespace ombrix::messages {

namespace {

class CNestingBound {
public:
    void Enter()
    {
        if (++m_depth > kMaxDocumentNesting) {
            throw std::runtime_error("document nested too deeply");
        }
    }
    void Leave()
    {
        if (m_depth > 0) {
            --m_depth;
        }
    }

private:
    std::size_t m_depth = 0;
};

bool IsXmlSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// Position just past the first occurrence of terminator at or after from, or
// the end when there is none.
std::size_t PastNext(const std::string& text, std::size_t from, const char* terminator)
{
    const auto found = text.find(terminator, from);
    return found == std::string::npos ? text.size() : found + std::strlen(terminator);
}

bool StartsWithAt(const std::string& text, std::size_t at, const char* prefix)
{
    return text.compare(at, std::strlen(prefix), prefix) == 0;
}

// A document type declaration ends at the first '>' outside its bracketed
// internal subset.
std::size_t PastDoctype(const std::string& text, std::size_t at)
{
    std::size_t brackets = 0;
    for (; at < text.size(); ++at) {
        const char c = text[at];
        if (c == '[') {
            ++brackets;
        } else if (c == ']' && brackets > 0) {
            --brackets;
        } else if (c == '>' && brackets == 0) {
            return at + 1;
        }
    }
    return at;
}

bool InRanges(long code, std::initializer_list<std::pair<long, long>> ranges)
{
    return std::any_of(ranges.begin(), ranges.end(),
                       [code](const std::pair<long, long>& r) { return code >= r.first && code <= r.second; });
}

bool IsNameStartChar(long code)
{
    return InRanges(code, {{':', ':'},
                           {'A', 'Z'},
                           {'_', '_'},
                           {'a', 'z'},
                           {0xC0, 0xD6},
                           {0xD8, 0xF6},
                           {0xF8, 0x2FF},
                           {0x370, 0x37D},
                           {0x37F, 0x1FFF},
                           {0x200C, 0x200D},
                           {0x2070, 0x218F},
                           {0x2C00, 0x2FEF},
                           {0x3001, 0xD7FF},
                           {0xF900, 0xFDCF},
                           {0xFDF0, 0xFFFD},
                           {0x10000, 0xEFFFF}});
}

bool IsNameChar(long code)
{
    return IsNameStartChar(code) ||
           InRanges(code, {{'-', '-'}, {'.', '.'}, {'0', '9'}, {0xB7, 0xB7}, {0x300, 0x36F}, {0x203F, 0x2040}});
}

}  // namespace

std::string ReadDocumentFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in.is_open()) {
        throw std::runtime_error("cannot open the document file");
    }
    std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    if (in.bad()) {
        throw std::runtime_error("cannot read the document file");
    }
    return text;
}

void WriteDocumentFile(const std::string& path, const std::string& text)
{
    if (!WriteFileReplacing(path, text)) {
        throw std::runtime_error("cannot write the document file");
    }
}

void CheckJsonNesting(const std::string& text)
{
    if (JsonNestingExcess(text, kMaxDocumentNesting) != 0) {
        throw std::runtime_error("document nested too deeply");
    }
}

// Follows the reader's own reading of markup: declarations, processing
// instructions, comments and character data sections open no level, a closing
// tag or an empty-element tag closes its level, and quoted attribute values
// may hold any character. The reader stops at a zero byte, and so does this.
void CheckXmlNesting(const std::string& text)
{
    CNestingBound bound;
    const std::size_t end = std::min(text.find('\0'), text.size());
    std::size_t i = 0;
    while (i < end) {
        if (text[i] != '<') {
            ++i;
            continue;
        }
        if (StartsWithAt(text, i, "<?")) {
            i = PastNext(text, i + 2, "?>");
        } else if (StartsWithAt(text, i, "<!--")) {
            i = PastNext(text, i + 4, "-->");
        } else if (StartsWithAt(text, i, "<![CDATA[")) {
            i = PastNext(text, i + 9, "]]>");
        } else if (StartsWithAt(text, i, "<!DOCTYPE") && i + 9 < end && IsXmlSpace(text[i + 9])) {
            i = PastDoctype(text, i + 9);
        } else if (StartsWithAt(text, i, "<!")) {
            i = PastNext(text, i + 2, ">");
        } else if (StartsWithAt(text, i, "</")) {
            bound.Leave();
            i = PastNext(text, i + 2, ">");
        } else {
            char quote = 0;
            std::size_t j = i + 1;
            for (; j < end; ++j) {
                const char c = text[j];
                if (quote != 0) {
                    if (c == quote) {
                        quote = 0;
                    }
                } else if (c == '"' || c == '\'') {
                    quote = c;
                } else if (c == '>') {
                    break;
                }
            }
            if (j >= end || text[j - 1] != '/') {
                bound.Enter();
            }
            i = j + 1;
        }
    }
}

bool IsXmlName(const std::string& name)
{
    std::size_t at = 0;
    while (at < name.size()) {
        const bool first = at == 0;
        const long code = NextUtf8CodePoint(name, at, name.size());
        if (code < 0 || !(first ? IsNameStartChar(code) : IsNameChar(code))) {
            return false;
        }
    }
    return !name.empty();
}

}  // namespace ombrix::messages
