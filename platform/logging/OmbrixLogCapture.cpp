#include "platform/logging/OmbrixLogCapture.h"

#include <algorithm>

namespace ombrix::platform::logging {

class CLogCapture::Sink final : public IOmbrixLogSink {
public:
    void OnLogLine(const std::string& line, int severity) override
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_records.push_back({line, severity});
    }
    std::vector<LogRecord> Records() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_records;
    }
    void Clear()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_records.clear();
    }

private:
    mutable std::mutex m_mutex;
    std::vector<LogRecord> m_records;
};

CLogCapture::CLogCapture() : m_spSink(std::make_shared<Sink>())
{
    GetOmbrixLogger()->AddSink(m_spSink);
}

CLogCapture::~CLogCapture()
{
    GetOmbrixLogger()->RemoveSink(m_spSink);
}

std::vector<LogRecord> CLogCapture::Records() const
{
    return m_spSink->Records();
}

void CLogCapture::Clear()
{
    m_spSink->Clear();
}

std::size_t CLogCapture::Count(const std::string& text, int severity) const
{
    const auto records = Records();
    return static_cast<std::size_t>(std::count_if(records.begin(), records.end(), [&](const LogRecord& r) {
        return r.line == text && (severity < 0 || r.severity == severity);
    }));
}

std::size_t CLogCapture::CountPrefix(const std::string& prefix, int severity) const
{
    const auto records = Records();
    return static_cast<std::size_t>(std::count_if(records.begin(), records.end(), [&](const LogRecord& r) {
        return r.line.rfind(prefix, 0) == 0 && (severity < 0 || r.severity == severity);
    }));
}

}  // namespace ombrix::platform::logging
