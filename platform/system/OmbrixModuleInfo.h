#pragma once
// Module paths and version blocks, in place of the module-file-name call and
// the version resources. A module is a handle from dlopen; null is the running
// program. Version blocks are embedded at build time, so only the running
// program carries one; the operating system's core library answers with the
// kernel's release.
#include <cstddef>
#include <string>

namespace ombrix::platform::system {

using OmbrixModule = void*;

// The name callers use for the operating system's core library.
extern const char* const kSystemLibrary;  // "kernel32.dll"

// Copies up to size bytes of the module's path into buffer, without a
// terminator. Answers the count copied, which equals size when the path may
// have been cut; 0 on failure, with error set to an errno value.
std::size_t GetModuleFileName(OmbrixModule module, char* buffer, std::size_t size, int& error);

// The whole path of the running program; 0 or an errno value.
int GetProgramPath(std::string& path);

enum class VersionBlockStatus {
    eNone,        // the file carries no version block
    eUnreadable,  // it has one that could not be read
    eRead,
};

// The version this build carries ("major.minor.patch.tweak"), as a program's
// --version shows it.
std::string ProductVersion();

// The product version of a file's version block ("major.minor.patch.tweak").
VersionBlockStatus ReadProductVersion(const std::string& path, std::string& version);

// The source commit the build was made from (an abbreviated name); empty
// where the build did not know it.
std::string BuildCommit();

}  // namespace ombrix::platform::system
