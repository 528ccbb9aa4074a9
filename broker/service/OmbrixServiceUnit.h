#pragma once
// The systemd unit of the student service, and its installation. Nothing of
// a path reaches systemd unquoted: the program's path is one quoted word with
// systemd's own escapes, and a path it cannot hold (a control character) is
// refused.
#include <optional>
#include <string>

namespace ombrix::broker {

constexpr char kServiceUnitName[] = "ombrix-student.service";
constexpr char kServiceProgram[] = "OmbrixStudentService";
constexpr char kDefaultUnitFolder[] = "/etc/systemd/system";

// One word of an ExecStart line for `path`; nothing when it cannot be one.
std::optional<std::string> QuoteForSystemd(const std::string& path);

// The unit that runs `program`; nothing when the path cannot be written.
std::optional<std::string> ServiceUnitText(const std::string& program);

// $OMBRIX_SYSTEMD_UNIT_DIR (tests), else the default folder.
std::string UnitFolder();

// True when systemd is the running init: only then does daemon-reload or
// enable mean anything, and only for the default unit folder.
bool SystemdRuns();

}  // namespace ombrix::broker
