#pragma once
// Format strings from bundles. A format string is bundle text and never
// anything else: outside text (a classroom name, a nickname) only ever fills a
// conversion. The conversions are %s (text), %d (signed), %u (unsigned) and
// %% (a per cent sign); anything else makes the format unusable, and arguments
// that do not match the conversions, in number or in kind, are refused rather
// than guessed at.
#include <cstdint>
#include <string>
#include <vector>

#include "platform/base/OmbrixText.h"

namespace ombrix::platform::resources {

class FormatArg {
public:
    FormatArg(const wstring& text) : m_kind('s'), m_text(text) {}  // NOLINT: arguments pass as they are
    FormatArg(const wchar* text) : m_kind('s'), m_text(text != nullptr ? text : u"") {}  // NOLINT
    FormatArg(int value) : m_kind('d'), m_signed(value) {}                              // NOLINT
    FormatArg(long value) : m_kind('d'), m_signed(value) {}                             // NOLINT
    FormatArg(long long value) : m_kind('d'), m_signed(value) {}                        // NOLINT
    FormatArg(unsigned value) : m_kind('u'), m_unsigned(value) {}                       // NOLINT
    FormatArg(unsigned long value) : m_kind('u'), m_unsigned(value) {}                  // NOLINT
    FormatArg(unsigned long long value) : m_kind('u'), m_unsigned(value) {}             // NOLINT

    char Kind() const { return m_kind; }
    const wstring& TextValue() const { return m_text; }
    long long SignedValue() const { return m_signed; }
    unsigned long long UnsignedValue() const { return m_unsigned; }

private:
    char m_kind;
    wstring m_text;
    long long m_signed = 0;
    unsigned long long m_unsigned = 0;
};

// The conversions of `format` in order, one letter each ("sd" for "%s has %d");
// false for a conversion we do not know or a lone '%' at the end.
bool FormatConversions(const wstring& format, std::string& conversions);

// `format` filled with `args`; false, with `out` untouched, when the format is
// unusable or the arguments do not match its conversions.
bool FormatText(const wstring& format, const std::vector<FormatArg>& args, wstring& out);

}  // namespace ombrix::platform::resources
