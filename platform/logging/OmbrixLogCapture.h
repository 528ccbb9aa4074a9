#pragma once
// Records every line written while it lives; tests use it to check exact log
// lines and their levels.
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/logging/IOmbrixLogger.h"

namespace ombrix::platform::logging {

struct LogRecord {
    std::string line;
    int severity;
    bool operator==(const LogRecord& o) const { return line == o.line && severity == o.severity; }
};

class CLogCapture {
public:
    CLogCapture();
    ~CLogCapture();
    CLogCapture(const CLogCapture&) = delete;
    CLogCapture& operator=(const CLogCapture&) = delete;

    std::vector<LogRecord> Records() const;
    void Clear();

    // Lines equal to text (any level when severity < 0).
    std::size_t Count(const std::string& text, int severity = -1) const;
    bool Has(const std::string& text, int severity = -1) const { return Count(text, severity) > 0; }
    // Lines that start with prefix.
    std::size_t CountPrefix(const std::string& prefix, int severity = -1) const;
    bool HasPrefix(const std::string& prefix, int severity = -1) const { return CountPrefix(prefix, severity) > 0; }
    bool Empty() const { return Records().empty(); }

private:
    class Sink;
    std::shared_ptr<Sink> m_spSink;
};

}  // namespace ombrix::platform::logging
