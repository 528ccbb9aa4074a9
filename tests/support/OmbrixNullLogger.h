#pragma once
// A logger that takes every call and writes nothing; a test that watches some
// of its calls overrides just those.
#include <cstdint>
#include <memory>
#include <string>

#include "platform/logging/IOmbrixLogger.h"

namespace ombrix::test {

class CNullLogger : public ombrix::platform::logging::IOmbrixLogger {
public:
    bool Init(int, const std::string&, std::uint64_t, std::uint64_t, std::uint64_t) override { return true; }
    void Shutdown() override {}
    void Write(const std::string&, int) override {}
    void SetLevel(int) override {}
    int GetLevel() const override { return 0; }
    bool IsEnabled(int) const override { return false; }
    void AddSink(const std::shared_ptr<ombrix::platform::logging::IOmbrixLogSink>&) override {}
    void RemoveSink(const std::shared_ptr<ombrix::platform::logging::IOmbrixLogSink>&) override {}
};

}  // namespace ombrix::test
