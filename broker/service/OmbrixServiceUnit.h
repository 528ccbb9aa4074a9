#pragma once
// The systemd unit of the student service, and its installation. Nothing of
// a path reaches systemd unquoted: the program's path is one quoted word, its
// specifier sign doubled, and a path that would need systemd's quoting or
// escapes (a quote, an apostrophe, a backslash, a control character) is
// refused rather than trusted to them.
#include <optional>
#include <string>

namespace ombrix::broker::service {

constexpr char kServiceUnitName[] = "ombrix-student.service";
constexpr char kServiceProgram[] = "OmbrixStudentService";
constexpr char kDefaultUnitFolder[] = "/etc/systemd/system";

// One word of an ExecStart line for `path`; nothing when it cannot be one.
std::optional<std::string> QuoteForSystemd(const std::string& path);

// The unit that runs `program`; nothing when the path cannot be written.
std::optional<std::string> ServiceUnitText(const std::string& program);

// $OMBRIX_SYSTEMD_UNIT_DIR (tests), else the default folder.
std::string UnitFolder();

}  // namespace ombrix::broker::service
