#include "platform/resources/OmbrixResourceFormat.h"

namespace ombrix::platform::resources {

namespace {

bool IsConversion(wchar c)
{
    return c == u's' || c == u'd' || c == u'u';
}

}  // namespace

bool FormatConversions(const wstring& format, std::string& conversions)
{
    std::string found;
    for (std::size_t i = 0; i < format.size(); ++i) {
        if (format[i] != u'%') {
            continue;
        }
        if (i + 1 >= format.size()) {
            return false;
        }
        const wchar c = format[++i];
        if (c == u'%') {
            continue;
        }
        if (!IsConversion(c)) {
            return false;
        }
        found += static_cast<char>(c);
    }
    conversions = found;
    return true;
}

bool FormatText(const wstring& format, const std::vector<FormatArg>& args, wstring& out)
{
    std::string conversions;
    if (!FormatConversions(format, conversions) || conversions.size() != args.size()) {
        return false;
    }
    for (std::size_t i = 0; i < args.size(); ++i) {
        if (args[i].Kind() != conversions[i]) {
            return false;
        }
    }
    wstring text;
    std::size_t next = 0;
    for (std::size_t i = 0; i < format.size(); ++i) {
        if (format[i] != u'%') {
            text += format[i];
            continue;
        }
        const wchar c = format[++i];
        if (c == u'%') {
            text += u'%';
            continue;
        }
        const FormatArg& arg = args[next++];
        if (c == u's') {
            text += arg.TextValue();
        } else {
            const std::string digits =
                c == u'd' ? std::to_string(arg.SignedValue()) : std::to_string(arg.UnsignedValue());
            text.append(digits.begin(), digits.end());
        }
    }
    out = std::move(text);
    return true;
}

}  // namespace ombrix::platform::resources
