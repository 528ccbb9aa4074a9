#include "platform/base/OmbrixJsonNesting.h"

namespace ombrix::platform::base {

std::size_t JsonNestingExcess(const std::string& text, std::size_t maxDepth)
{
    std::size_t depth = 0;
    bool inString = false;
    std::size_t line = 1;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '\n') {
            ++line;
        }
        if (inString) {
            if (c == '\\') {
                ++i;
            } else if (c == '"') {
                inString = false;
            }
        } else if (c == '"') {
            inString = true;
        } else if (c == '{' || c == '[') {
            if (++depth > maxDepth) {
                return line;
            }
        } else if ((c == '}' || c == ']') && depth > 0) {
            --depth;
        }
    }
    return 0;
}

}  // namespace ombrix::platform::base
