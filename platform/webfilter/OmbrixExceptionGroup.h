#pragma once
// The cgroup v2 group whose sockets the web filter lets through: the running
// processes of the allowed programs are moved into it while blocking is on,
// and back where they came from after. Sockets are marked with the group of
// the process that makes them, so a socket made before the move stays
// filtered. A process born in the group stays there while it runs the
// allowed program (a browser's helper processes); once it runs another
// program (whatever an allowed program starts, a browser opened for a link)
// it is moved back out where its admitted ancestor came from, at the next
// admission or tidying, so that only the allowed programs themselves get
// past the filter. Where no cgroup v2 hierarchy is mounted under
// /sys/fs/cgroup (where nftables looks for groups) or it cannot be written,
// there is no group and exceptions are not enforced.
#include <sys/types.h>

#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/webfilter/OmbrixNftRuleset.h"

namespace ombrix::platform::webfilter {

// The group's name for a session user: "ombrix-webfilter-<uid>".
std::string ExceptionGroupName(uid_t user);

// Whether the process is in the group of that name (a group of that name at
// any depth of the hierarchy).
bool IsInExceptionGroup(pid_t pid, const std::string& name);

class COmbrixExceptionGroup {
public:
    // The group `name` (letters, digits, '_', '-') at the top of the hierarchy.
    explicit COmbrixExceptionGroup(std::string name);
    ~COmbrixExceptionGroup();
    COmbrixExceptionGroup(const COmbrixExceptionGroup&) = delete;
    COmbrixExceptionGroup& operator=(const COmbrixExceptionGroup&) = delete;

    // Makes the group; nothing when it cannot be made or written here.
    std::optional<OmbrixNftCgroup> Prepare();
    // Moves the members that run none of `programs` (full paths) back out,
    // then the processes of `user` running one of them into the group; how
    // many were moved in.
    std::size_t Admit(uid_t user, const std::set<std::string>& programs);
    // Moves the members that run none of `programs` back out; how many.
    std::size_t KeepOnly(const std::set<std::string>& programs);
    // Moves every process in the group back and removes the group.
    void Release();

private:
    bool MoveTo(const std::string& cgroupFolder, pid_t pid) const;
    // Back where it (or the admitted process it comes from) was.
    bool MoveBack(pid_t pid) const;
    std::string OriginOf(pid_t pid) const;
    std::vector<pid_t> Members() const;

    std::string m_strName;
    std::string m_strMount;  // where the hierarchy is mounted; empty before Prepare
    std::string m_strFolder;
    std::map<pid_t, std::string> m_origins;  // where each admitted process was
};

}  // namespace ombrix::platform::webfilter
