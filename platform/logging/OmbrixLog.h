#pragma once
// Line building and the catch-all shared by every unit.
#include <sstream>
#include <string>

#include "IOmbrixLogger.h"

namespace ombrix {

void WriteLogLine(const std::string& line, int severity);

// Writes "Exception caught: {<unit>:<line>}" at level 3; unit is the source
// file's name without its folder.
void LogCaughtException(const char* file, int line);

// The file name part of a __FILE__ path.
const char* SourceUnitName(const char* file);

}  // namespace ombrix

// OMBRIX_LOG(3, "CClass::Method - failed [" << value << "]");
#define OMBRIX_LOG(severity, stream_expr)                                     \
    do {                                                                      \
        if (::GetOmbrixLogger()->IsEnabled(severity)) {                       \
            std::ostringstream ombrix_log_stream_;                            \
            ombrix_log_stream_ << stream_expr;                                \
            ::ombrix::WriteLogLine(ombrix_log_stream_.str(), (severity));     \
        }                                                                     \
    } while (false)

// try { ... } OMBRIX_CATCH_ALL(return false;)
#define OMBRIX_CATCH_ALL(...)                                  \
    catch (...) {                                              \
        ::ombrix::LogCaughtException(__FILE__, __LINE__);      \
        __VA_ARGS__                                            \
    }
