#include <gtest/gtest.h>

#include <string>

#include "platform/logging/OmbrixLogCapture.h"
#include "common/OmbrixUtilsHelpers.h"

using ombrix::platform::logging::log_severity_debug;
using ombrix::platform::logging::log_severity_error;
using ombrix::platform::logging::log_severity_info;

namespace {

const std::string kDecoded = "ombrix::VerifyCode - decoded IP address is ";
const std::string kTooShort = "ombrix::Base36IPDecode - invalid code parameter";

struct Case {
    const char* code;
    bool bAccepted;
    const char* address;  // the logged address; nullptr: no line of its own
};

// Seven base-36 digits after a free first character; the comments give the
// address each code carries.
const Case kCases[] = {
    {"X02RY9Q8", true, "192.168.1.10"},
    {"702ry9q8", true, "192.168.1.10"},
    {"-02Ry9Q8", true, "192.168.1.10"},
    {"A1Z141SA", true, "10.255.255.255"},
    {"A009ZLE2", true, "10.0.0.1"},
    {"A00003AK", true, "172.16.0.0"},
    {"A1Z12TNW", true, "172.31.255.255"},
    {"a1z12tnw", true, "172.31.255.255"},
    {"A009ZOH8", false, "172.15.0.1"},
    {"A009ZRU4", false, "172.32.0.1"},
    {"A00A0IWW", false, "192.169.0.1"},
    {"A009ZLE3", false, "11.0.0.1"},
    {"A009ZLHB", true, "127.0.0.1"},
    {"A1Z141Z3", false, "255.255.255.255"},
    {"Z0000000", false, nullptr},
};

}  // namespace

TEST(VerifyCode, AcceptsLocalNetworkAddressesAndLogsTheAddress)
{
    for (const Case& c : kCases) {
        ombrix::platform::logging::CLogCapture log;
        EXPECT_EQ(ombrix::common::VerifyCode(c.code), c.bAccepted) << c.code;
        if (c.address == nullptr) {
            EXPECT_TRUE(log.Empty()) << c.code;
            continue;
        }
        const int severity = c.bAccepted ? log_severity_debug : log_severity_info;
        EXPECT_TRUE(log.Has(kDecoded + c.address, severity)) << c.code;
        EXPECT_EQ(log.Records().size(), 1u) << c.code;
    }
}

TEST(VerifyCode, ShortCodeHasOnlyTheDecoderLine)
{
    for (const char* code : {"", "X02RY9Q", "1234567"}) {
        ombrix::platform::logging::CLogCapture log;
        EXPECT_FALSE(ombrix::common::VerifyCode(code)) << code;
        EXPECT_TRUE(log.Has(kTooShort, log_severity_error)) << code;
        EXPECT_EQ(log.Records().size(), 1u) << code;
    }
}
