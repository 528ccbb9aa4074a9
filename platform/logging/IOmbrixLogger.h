#pragma once
// The process's logger, in place of the outside logging library. Every line of
// the system goes through Write; programs call Init once and Shutdown at exit,
// libraries only write.
#include <cstdint>
#include <memory>
#include <string>

namespace ombrix::platform::logging {

// 0 most verbose ... 4 start-up banner; lines below the set level are dropped.
enum log_severity_level : int {
    log_severity_trace = 0,
    log_severity_debug = 1,
    log_severity_info = 2,
    log_severity_error = 3,
    log_severity_banner = 4,
};

constexpr int kOmbrixDefaultLogLevel = 2;

// The three sizes every program passes to Init, in this order: a file is
// rotated at 10 MiB, rotated files are kept to 50 MiB together, and pruned
// while the disk has less than 100 MiB free.
constexpr std::uint64_t kOmbrixLogFileSize = 0xA00000;
constexpr std::uint64_t kOmbrixLogTotalSize = 0x3200000;
constexpr std::uint64_t kOmbrixLogMinFreeSpace = 0x6400000;

// Sees every line with its severity before level filtering; tests capture lines
// through it.
class IOmbrixLogSink {
public:
    virtual ~IOmbrixLogSink() = default;
    virtual void OnLogLine(const std::string& line, int severity) = 0;
};

class IOmbrixLogger {
public:
    virtual ~IOmbrixLogger() = default;

    // folder: where the files go (created when missing). size1: a file is rotated
    // once it reaches this many bytes; size2: rotated files are deleted, oldest
    // first, while together they exceed this; size3: likewise while the disk has
    // less free space than this.
    virtual bool Init(int level, const std::string& folder, std::uint64_t size1, std::uint64_t size2,
                      std::uint64_t size3) = 0;
    virtual void Shutdown() = 0;
    virtual void Write(const std::string& line, int severity) = 0;

    virtual void SetLevel(int level) = 0;
    virtual int GetLevel() const = 0;
    // True when a line of this severity would go anywhere; lets callers skip
    // formatting.
    virtual bool IsEnabled(int severity) const = 0;

    virtual void AddSink(const std::shared_ptr<IOmbrixLogSink>& sink) = 0;
    virtual void RemoveSink(const std::shared_ptr<IOmbrixLogSink>& sink) = 0;
};

// The process's one logger; never null, lives until the process ends.
IOmbrixLogger* GetOmbrixLogger();

}  // namespace ombrix::platform::logging
