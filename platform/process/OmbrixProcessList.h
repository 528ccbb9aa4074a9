#pragma once
// The running processes of this machine, read from /proc. A process that ends
// while it is read is left out. Zombies and kernel threads (no program) are
// left out: neither runs a program any more.
#include <sys/types.h>

#include <optional>
#include <string>
#include <vector>

namespace ombrix::platform::process {

struct OmbrixProcessEntry {
    pid_t pid = 0;
    pid_t parent = 0;
    uid_t user = 0;        // the real user
    std::string program;  // the full path of the program it runs, from /proc/<pid>/exe
};

std::vector<OmbrixProcessEntry> ListProcesses();

// One process; nothing when it is gone, a zombie or a kernel thread.
std::optional<OmbrixProcessEntry> ReadProcess(pid_t pid);

// Whether the process runs the very file at `path`: the same file on the same
// device, so neither a copy nor another file shown under that path (as a
// process in a mount namespace of its own can show one) counts, and neither
// does a program replaced on disk since it started. False when either cannot
// be looked at.
bool RunsProgramFile(pid_t pid, const std::string& path);

// The last part of a path ("/usr/bin/OmbrixStudent" gives "OmbrixStudent").
std::string ProgramBaseName(const std::string& path);

// Whether the program at `path` has the file name `fileName`, compared
// without regard to ASCII case.
bool IsProgramNamed(const std::string& path, const std::string& fileName);

}  // namespace ombrix::platform::process
