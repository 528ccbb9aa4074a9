#include <sys/statvfs.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <exception>
#include <filesystem>
#include <mutex>
#include <vector>

#include "platform/logging/IOmbrixLogger.h"
#include "platform/logging/OmbrixLog.h"

namespace fs = std::filesystem;

namespace ombrix::platform::logging {

namespace {

constexpr const char* kActiveName = "ombrix.log";
constexpr const char* kRotatedPrefix = "ombrix.";

std::string TimeStamp(bool forFileName)
{
    using namespace std::chrono;
    const auto now = system_clock::now();
    const std::time_t secs = system_clock::to_time_t(now);
    const long micros = static_cast<long>(duration_cast<microseconds>(now.time_since_epoch()).count() % 1000000);
    std::tm tmv{};
    localtime_r(&secs, &tmv);
    char buf[64];
    if (forFileName) {
        std::snprintf(buf, sizeof buf, "%04d%02d%02d-%02d%02d%02d.%06ld", tmv.tm_year + 1900, tmv.tm_mon + 1,
                      tmv.tm_mday, tmv.tm_hour, tmv.tm_min, tmv.tm_sec, micros);
    } else {
        std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d.%06ld", tmv.tm_year + 1900, tmv.tm_mon + 1,
                      tmv.tm_mday, tmv.tm_hour, tmv.tm_min, tmv.tm_sec, micros);
    }
    return buf;
}

class COmbrixLogger final : public IOmbrixLogger {
public:
    bool Init(int level, const std::string& folder, std::uint64_t size1, std::uint64_t size2,
              std::uint64_t size3) override
    {
        std::lock_guard<std::mutex> lock(m_fileMutex);
        m_fileOpen.store(false, std::memory_order_release);
        CloseFile();
        SetLevel(level);
        std::error_code ec;
        fs::path dir(folder);
        fs::create_directories(dir, ec);
        if (ec && !fs::is_directory(dir)) {
            return false;
        }
        m_folder = dir;
        m_rotateSize = size1;
        m_maxTotal = size2;
        m_minFree = size3;
        const bool opened = OpenFile();
        m_fileOpen.store(opened, std::memory_order_release);
        return opened;
    }

    void Shutdown() override
    {
        std::lock_guard<std::mutex> lock(m_fileMutex);
        m_fileOpen.store(false, std::memory_order_release);
        CloseFile();
    }

    void Write(const std::string& line, int severity) override
    {
        if (m_sinkCount.load(std::memory_order_acquire) > 0) {
            std::vector<std::shared_ptr<IOmbrixLogSink>> sinks;
            {
                std::lock_guard<std::mutex> lock(m_sinkMutex);
                sinks = m_sinks;
            }
            for (const auto& sink : sinks) {
                sink->OnLogLine(line, severity);
            }
        }
        if (severity < m_level.load(std::memory_order_relaxed) || !m_fileOpen.load(std::memory_order_acquire)) {
            return;
        }
        std::string text = TimeStamp(false);
        text += " [";
        text += std::to_string(static_cast<long>(::syscall(SYS_gettid)));
        text += "] <";
        text += std::to_string(severity);
        text += "> ";
        text += line;
        text += '\n';

        std::lock_guard<std::mutex> lock(m_fileMutex);
        if (m_file == nullptr) {
            return;
        }
        std::fwrite(text.data(), 1, text.size(), m_file);
        std::fflush(m_file);
        m_written += text.size();
        if (m_rotateSize != 0 && m_written >= m_rotateSize) {
            Rotate();
        }
    }

    void SetLevel(int level) override { m_level.store(std::clamp(level, 0, 4), std::memory_order_relaxed); }
    int GetLevel() const override { return m_level.load(std::memory_order_relaxed); }

    bool IsEnabled(int severity) const override
    {
        return m_sinkCount.load(std::memory_order_acquire) > 0 ||
               (m_fileOpen.load(std::memory_order_acquire) && severity >= m_level.load(std::memory_order_relaxed));
    }

    void AddSink(const std::shared_ptr<IOmbrixLogSink>& sink) override
    {
        if (!sink) {
            return;
        }
        std::lock_guard<std::mutex> lock(m_sinkMutex);
        m_sinks.push_back(sink);
        m_sinkCount.store(m_sinks.size(), std::memory_order_release);
    }

    void RemoveSink(const std::shared_ptr<IOmbrixLogSink>& sink) override
    {
        std::lock_guard<std::mutex> lock(m_sinkMutex);
        m_sinks.erase(std::remove(m_sinks.begin(), m_sinks.end(), sink), m_sinks.end());
        m_sinkCount.store(m_sinks.size(), std::memory_order_release);
    }

private:
    bool OpenFile()
    {
        const fs::path path = m_folder / kActiveName;
        m_file = std::fopen(path.c_str(), "ae");
        if (m_file == nullptr) {
            return false;
        }
        std::error_code ec;
        const auto size = fs::file_size(path, ec);
        m_written = ec ? 0 : size;
        return true;
    }

    void CloseFile()
    {
        if (m_file != nullptr) {
            std::fclose(m_file);
            m_file = nullptr;
        }
    }

    // Runs under the file mutex and leaves m_fileOpen set: writers that come
    // meanwhile wait on the mutex and write to the new file, none is turned away.
    void Rotate()
    {
        CloseFile();
        std::error_code ec;
        fs::rename(m_folder / kActiveName, m_folder / (kRotatedPrefix + TimeStamp(true) + ".log"), ec);
        PruneRotated();
        if (!OpenFile()) {
            m_fileOpen.store(false, std::memory_order_release);
        }
    }

    // Oldest rotated files go first; the active file is never removed.
    void PruneRotated()
    {
        std::vector<fs::path> rotated;
        std::uint64_t total = 0;
        std::error_code ec;
        for (const auto& entry : fs::directory_iterator(m_folder, ec)) {
            const std::string name = entry.path().filename().string();
            if (name != kActiveName && name.rfind(kRotatedPrefix, 0) == 0 && entry.is_regular_file(ec)) {
                rotated.push_back(entry.path());
                total += entry.file_size(ec);
            }
        }
        std::sort(rotated.begin(), rotated.end());
        for (const auto& path : rotated) {
            if (!TooMuch(total)) {
                break;
            }
            const auto size = fs::file_size(path, ec);
            if (fs::remove(path, ec)) {
                total -= ec ? 0 : size;
            }
        }
    }

    bool TooMuch(std::uint64_t total) const
    {
        if (m_maxTotal != 0 && total > m_maxTotal) {
            return true;
        }
        struct statvfs st {};
        if (m_minFree != 0 && ::statvfs(m_folder.c_str(), &st) == 0) {
            return static_cast<std::uint64_t>(st.f_bavail) * st.f_frsize < m_minFree;
        }
        return false;
    }

    std::atomic<int> m_level{kOmbrixDefaultLogLevel};
    std::atomic<bool> m_fileOpen{false};
    std::atomic<std::size_t> m_sinkCount{0};

    std::mutex m_fileMutex;
    std::FILE* m_file = nullptr;
    fs::path m_folder;
    std::uint64_t m_written = 0;
    std::uint64_t m_rotateSize = 0;
    std::uint64_t m_maxTotal = 0;
    std::uint64_t m_minFree = 0;

    std::mutex m_sinkMutex;
    std::vector<std::shared_ptr<IOmbrixLogSink>> m_sinks;
};

}  // namespace

IOmbrixLogger* GetOmbrixLogger()
{
    // Never destroyed: lines may be written from other statics' destructors and
    // from threads still winding down at exit.
    static IOmbrixLogger* const logger = new COmbrixLogger();
    return logger;
}

void WriteLogLine(const std::string& line, int severity)
{
    GetOmbrixLogger()->Write(line, severity);
}

std::string SourceUnitName(const char* file)
{
    const char* name = file;
    for (const char* p = file; *p != '\0'; ++p) {
        if (*p == '/' || *p == '\\') {
            name = p + 1;
        }
    }
    const char* end = std::strrchr(name, '.');
    return end != nullptr && end != name ? std::string(name, end) : std::string(name);
}

std::string LoggedText(std::string text, std::size_t limit)
{
    if (text.size() > limit) {
        text.resize(limit);
        text += "...";
    }
    for (char& c : text) {
        const auto unit = static_cast<unsigned char>(c);
        if (unit < 0x20 || unit == 0x7F) {
            c = '?';
        }
    }
    return text;
}

namespace {

// What the exception being handled says; empty outside a handler. It may
// quote outside input (a parser's complaint), so it is logged as such.
std::string CaughtExceptionText()
{
    if (const std::exception_ptr current = std::current_exception()) {
        try {
            std::rethrow_exception(current);
        } catch (const std::exception& e) {
            return LoggedText(e.what());
        } catch (...) {
            return "an exception of no standard type";
        }
    }
    return {};
}

}  // namespace

void LogCaughtException(const char* file, int line)
{
    try {
        std::string text = "Exception caught: {";
        text += SourceUnitName(file);
        text += ':';
        text += std::to_string(line);
        text += '}';
        const std::string what = CaughtExceptionText();
        if (!what.empty()) {
            text += ' ';
            text += what;
        }
        WriteLogLine(text, log_severity_error);
    } catch (...) {
        // Out of memory while reporting: nothing left to do.
    }
}

}  // namespace ombrix::platform::logging
