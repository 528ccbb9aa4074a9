#pragma once
// The operating system's name, in place of the Windows edition: the
// distribution's own words from os-release.
#include <string>

namespace ombrix::platform::system {

// The name an os-release file gives: PRETTY_NAME, else NAME and VERSION_ID
// (NAME alone without one), else "Linux", the file format's own default.
// Values are read as the format quotes them (double or single quotes, or
// none, with backslash escapes); one that holds a control character is
// taken as not set.
std::string OsReleaseName(const std::string& contents);

// OsReleaseName of /etc/os-release, else of /usr/lib/os-release.
std::string OperatingSystemName();

}  // namespace ombrix::platform::system
