#pragma once
// The cgroup v2 group whose sockets the web filter lets through: the running
// processes of the allowed programs are moved into it while blocking is on
// (their children follow them there), and back where they came from after.
// Sockets are marked with the group of the process that makes them, so a
// socket made before the move stays filtered. Where no cgroup v2 hierarchy is
// mounted under /sys/fs/cgroup (where nftables looks for groups) or it cannot
// be written, there is no group and exceptions are not enforced.
#include <sys/types.h>

#include <map>
#include <optional>
#include <set>
#include <string>

#include "OmbrixNftRuleset.h"

namespace ombrix::platform {

class COmbrixExceptionGroup {
public:
    // The group `name` (letters, digits, '_', '-') at the top of the hierarchy.
    explicit COmbrixExceptionGroup(std::string name);
    ~COmbrixExceptionGroup();
    COmbrixExceptionGroup(const COmbrixExceptionGroup&) = delete;
    COmbrixExceptionGroup& operator=(const COmbrixExceptionGroup&) = delete;

    // Makes the group; nothing when it cannot be made or written here.
    std::optional<OmbrixNftCgroup> Prepare();
    // Moves the processes of `user` running one of `programs` (full paths)
    // into the group; how many were moved.
    std::size_t Admit(uid_t user, const std::set<std::string>& programs);
    // Moves every process in the group back and removes the group.
    void Release();

private:
    bool MoveTo(const std::string& cgroupFolder, pid_t pid) const;
    std::string OriginOf(pid_t pid) const;

    std::string m_strName;
    std::string m_strMount;  // where the hierarchy is mounted; empty before Prepare
    std::string m_strFolder;
    std::map<pid_t, std::string> m_origins;  // where each admitted process was
};

}  // namespace ombrix::platform
