#include "common/OmbrixNetworkConverter.h"

#include "platform/logging/OmbrixLog.h"

using ombrix::platform::logging::log_severity_error;

namespace ombrix::common {

namespace {

constexpr std::size_t kMinCodeLength = 8;

}  // namespace

bool Base36IPDecode(const std::string& code, std::uint32_t& address)
{
    address = 0;
    try {
        if (code.size() < kMinCodeLength) {
            OMBRIX_LOG(log_severity_error, "ombrix::Base36IPDecode - invalid code parameter");
            return false;
        }
        std::string digits = code.substr(1);
        for (char& c : digits) {
            if (c >= 'a' && c <= 'z') {
                c = static_cast<char>(c - 'a' + 'A');
            }
        }
        std::size_t first = digits.find_first_not_of('0');
        if (first == std::string::npos) {
            first = digits.size();
        }

        // Codes already handed out decode this way, so characters outside the
        // alphabet keep the digit values the two rules give them.
        std::uint32_t value = 0;
        for (std::size_t i = first; i < digits.size(); ++i) {
            const int c = static_cast<signed char>(digits[i]);
            const int digit = c <= '9' ? c - 48 : c - 55;
            value = value * 36u + static_cast<std::uint32_t>(digit);
        }
        address = value;
        return true;
    }
    OMBRIX_CATCH_ALL(address = 0; return false;)
}

}  // namespace ombrix::common
