#pragma once
// Line building and the catch-all shared by every unit.
#include <cstddef>
#include <sstream>
#include <string>

#include "platform/logging/IOmbrixLogger.h"

namespace ombrix::platform::logging {

void WriteLogLine(const std::string& line, int severity);

// A place in the source. Here() taken as a default argument names the caller,
// so a catch-all shared by many classes can name the unit that called it.
struct SourceSpot {
    const char* file;
    int line;
    static constexpr SourceSpot Here(const char* file = __builtin_FILE(), int line = __builtin_LINE())
    {
        return {file, line};
    }
};

// Writes "Exception caught: {<unit>:<line>}" at level 3, where unit is
// SourceUnitName(file), followed by a space and what the exception being
// handled says (as LoggedText makes it). Every
// catch-all line of the system comes from here.
void LogCaughtException(const char* file, int line);

// Outside text made fit for one line of the log: control characters become
// '?', and text beyond `limit` bytes is cut and marked with "...".
std::string LoggedText(std::string text, std::size_t limit = 512);

// The unit a __FILE__ path names: its file name without folder and extension
// ("session/messages/OmbrixStringHelpers.cpp" gives "OmbrixStringHelpers").
std::string SourceUnitName(const char* file);

}  // namespace ombrix::platform::logging

// OMBRIX_LOG(3, "CClass::Method - failed [" << value << "]");
#define OMBRIX_LOG(severity, stream_expr)                                                    \
    do {                                                                                     \
        if (::ombrix::platform::logging::GetOmbrixLogger()->IsEnabled(severity)) {           \
            std::ostringstream ombrix_log_stream_;                                           \
            ombrix_log_stream_ << stream_expr;                                               \
            ::ombrix::platform::logging::WriteLogLine(ombrix_log_stream_.str(), (severity)); \
        }                                                                                    \
    } while (false)

// try { ... } OMBRIX_CATCH_ALL(return false;)
#define OMBRIX_CATCH_ALL(...) \
    OMBRIX_CATCH_ALL_AT((::ombrix::platform::logging::SourceSpot{__FILE__, __LINE__}), __VA_ARGS__)

// The same, naming another place (a SourceSpot) than the catch itself.
#define OMBRIX_CATCH_ALL_AT(spot, ...)                                             \
    catch (...)                                                                    \
    {                                                                              \
        ::ombrix::platform::logging::LogCaughtException((spot).file, (spot).line); \
        __VA_ARGS__                                                                \
    }
