#include "platform/webfilter/OmbrixExceptionGroup.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <sstream>
#include <vector>

#include "platform/logging/OmbrixLog.h"
#include "platform/process/OmbrixProcessList.h"

using ombrix::platform::process::ListProcesses;
using ombrix::platform::process::ReadProcess;

namespace ombrix::platform::webfilter {

namespace {

constexpr char kNftCgroupBase[] = "/sys/fs/cgroup";
constexpr int kParentWalkLimit = 64;

struct CgroupMount {
    std::string mountPoint;
    std::uint32_t rootDepth = 0;  // the depth of the mounted root in the hierarchy
};

std::uint32_t Depth(const std::string& path)
{
    std::uint32_t depth = 0;
    bool inPart = false;
    for (const char c : path) {
        if (c == '/') {
            inPart = false;
        } else if (!inPart) {
            inPart = true;
            ++depth;
        }
    }
    return depth;
}

// The cgroup v2 mount at or below /sys/fs/cgroup, from this process's mount table.
std::optional<CgroupMount> FindCgroup2Mount()
{
    std::ifstream mounts("/proc/self/mountinfo");
    std::string line;
    const std::string base = kNftCgroupBase;
    while (std::getline(mounts, line)) {
        std::istringstream fields(line);
        std::string id, parent, device, root, mountPoint, word;
        fields >> id >> parent >> device >> root >> mountPoint;
        while (fields >> word && word != "-") {
        }
        std::string type;
        fields >> type;
        if (type == "cgroup2" && (mountPoint == base || mountPoint.compare(0, base.size() + 1, base + "/") == 0)) {
            return CgroupMount{mountPoint, Depth(root)};
        }
    }
    return std::nullopt;
}

bool WriteNumber(const std::string& path, long value)
{
    const int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    const std::string text = std::to_string(value);
    ssize_t n;
    do {
        n = ::write(fd, text.data(), text.size());
    } while (n < 0 && errno == EINTR);
    ::close(fd);
    return n == static_cast<ssize_t>(text.size());
}

// The process's group in the v2 hierarchy ("0::/path"), from its mount's root.
std::string CgroupOf(pid_t pid)
{
    std::ifstream groups("/proc/" + std::to_string(pid) + "/cgroup");
    std::string line;
    while (std::getline(groups, line)) {
        if (line.compare(0, 3, "0::") == 0) {
            const std::string path = line.substr(3);
            if (!path.empty() && path.front() == '/' && path.find("/..") == std::string::npos) {
                return path;
            }
        }
    }
    return {};
}

}  // namespace

std::string ExceptionGroupName(uid_t user)
{
    return "ombrix-webfilter-" + std::to_string(user);
}

bool IsInExceptionGroup(pid_t pid, const std::string& name)
{
    const std::string path = CgroupOf(pid);
    const std::size_t slash = path.rfind('/');
    return !name.empty() && slash != std::string::npos && path.compare(slash + 1, std::string::npos, name) == 0;
}

COmbrixExceptionGroup::COmbrixExceptionGroup(std::string name) : m_strName(std::move(name)) {}

COmbrixExceptionGroup::~COmbrixExceptionGroup()
{
    Release();
}

std::optional<OmbrixNftCgroup> COmbrixExceptionGroup::Prepare()
{
    if (m_strName.empty() || m_strName.find('/') != std::string::npos || !IsPlainCgroupPath(m_strName)) {
        return std::nullopt;
    }
    const auto mount = FindCgroup2Mount();
    if (!mount) {
        return std::nullopt;
    }
    const std::string base = kNftCgroupBase;
    const std::string below = mount->mountPoint.size() > base.size() ? mount->mountPoint.substr(base.size() + 1) : "";
    OmbrixNftCgroup group{below.empty() ? m_strName : below + "/" + m_strName, mount->rootDepth + 1};
    if (!IsPlainCgroupPath(group.path)) {
        return std::nullopt;
    }
    const std::string folder = mount->mountPoint + "/" + m_strName;
    if (::mkdir(folder.c_str(), 0755) != 0 && errno != EEXIST) {
        return std::nullopt;
    }
    if (::access((folder + "/cgroup.procs").c_str(), W_OK) != 0) {
        return std::nullopt;
    }
    m_strMount = mount->mountPoint;
    m_strFolder = folder;
    return group;
}

std::size_t COmbrixExceptionGroup::Admit(uid_t user, const std::set<std::string>& programs)
{
    if (m_strFolder.empty()) {
        return 0;
    }
    KeepOnly(programs);
    std::size_t moved = 0;
    for (const auto& process : ListProcesses()) {
        if (process.user != user || programs.count(process.program) == 0 || m_origins.count(process.pid) != 0) {
            continue;
        }
        const std::string origin = CgroupOf(process.pid);
        if (!origin.empty() && MoveTo(m_strFolder, process.pid)) {
            m_origins[process.pid] = origin;
            ++moved;
        }
    }
    return moved;
}

std::string COmbrixExceptionGroup::OriginOf(pid_t pid) const
{
    // A child born in the group goes where the admitted process it comes from was.
    for (int step = 0; step < kParentWalkLimit && pid > 1; ++step) {
        const auto found = m_origins.find(pid);
        if (found != m_origins.end()) {
            return found->second;
        }
        const auto entry = ReadProcess(pid);
        if (!entry) {
            break;
        }
        pid = entry->parent;
    }
    return "/";
}

std::size_t COmbrixExceptionGroup::KeepOnly(const std::set<std::string>& programs)
{
    std::size_t moved = 0;
    for (const pid_t pid : Members()) {
        const auto process = ReadProcess(pid);
        if (process && programs.count(process->program) == 0 && MoveBack(pid)) {
            ++moved;
        }
    }
    return moved;
}

bool COmbrixExceptionGroup::MoveTo(const std::string& cgroupFolder, pid_t pid) const
{
    return WriteNumber(cgroupFolder + "/cgroup.procs", pid);
}

bool COmbrixExceptionGroup::MoveBack(pid_t pid) const
{
    const std::string origin = OriginOf(pid);
    const std::string target = origin == "/" ? m_strMount : m_strMount + origin;
    if (MoveTo(target, pid) || MoveTo(m_strMount, pid)) {
        return true;
    }
    OMBRIX_LOG(3, "COmbrixExceptionGroup - could not move process " << pid << " out of the group");
    return false;
}

std::vector<pid_t> COmbrixExceptionGroup::Members() const
{
    // Read whole first: the list changes under a reader as processes leave.
    std::vector<pid_t> members;
    if (m_strFolder.empty()) {
        return members;
    }
    std::ifstream list(m_strFolder + "/cgroup.procs");
    pid_t member = 0;
    while (list >> member) {
        members.push_back(member);
    }
    return members;
}

void COmbrixExceptionGroup::Release()
{
    if (m_strFolder.empty()) {
        return;
    }
    for (const pid_t pid : Members()) {
        MoveBack(pid);
    }
    if (::rmdir(m_strFolder.c_str()) != 0 && errno != ENOENT) {
        OMBRIX_LOG(3, "COmbrixExceptionGroup::Release - the group " << m_strFolder << " could not be removed: errno "
                                                                    << errno);
    }
    m_origins.clear();
    m_strFolder.clear();
    m_strMount.clear();
}

}  // namespace ombrix::platform::webfilter
