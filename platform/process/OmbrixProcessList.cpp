#include "platform/process/OmbrixProcessList.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace ombrix::platform::process {

namespace {

// A /proc/<pid>/status is a few kilobytes; what we need is near its top.
constexpr std::size_t kStatusLimit = 8192;

std::string ReadSmallFile(const std::string& path, std::size_t limit)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return {};
    }
    std::string text;
    char chunk[1024];
    while (text.size() < limit) {
        const ssize_t got = ::read(fd, chunk, sizeof chunk);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got <= 0) {
            break;
        }
        text.append(chunk, static_cast<std::size_t>(got));
    }
    ::close(fd);
    return text;
}

// The text after "<name>:" on its line of a status file, whose first line is
// always "Name:", so every field we read follows a newline.
std::string StatusField(const std::string& status, const char* name)
{
    const std::string key = std::string("\n") + name + ":";
    const std::size_t found = status.find(key);
    if (found == std::string::npos) {
        return {};
    }
    const std::size_t at = found + key.size();
    const std::size_t end = status.find('\n', at);
    return status.substr(at, end == std::string::npos ? std::string::npos : end - at);
}

bool ParseNumber(const std::string& text, unsigned long& value)
{
    const char* begin = text.c_str();
    while (*begin == ' ' || *begin == '\t') {
        ++begin;
    }
    char* end = nullptr;
    errno = 0;
    value = std::strtoul(begin, &end, 10);
    return errno == 0 && end != begin;
}

}  // namespace

std::optional<OmbrixProcessEntry> ReadProcess(pid_t pid)
{
    if (pid <= 0) {
        return std::nullopt;
    }
    const std::string folder = "/proc/" + std::to_string(pid);
    const std::string status = ReadSmallFile(folder + "/status", kStatusLimit);
    const std::string state = StatusField(status, "State");
    unsigned long user = 0;
    unsigned long parent = 0;
    const std::size_t letter = state.find_first_not_of(" \t");
    // Z: a zombie, X: dead; neither runs its program any more.
    if (letter == std::string::npos || state[letter] == 'Z' || state[letter] == 'X' ||
        !ParseNumber(StatusField(status, "Uid"), user) || !ParseNumber(StatusField(status, "PPid"), parent)) {
        return std::nullopt;
    }
    char target[4096];
    const ssize_t length = ::readlink((folder + "/exe").c_str(), target, sizeof target);
    if (length <= 0 || static_cast<std::size_t>(length) >= sizeof target) {
        return std::nullopt;
    }
    std::string program(target, static_cast<std::size_t>(length));
    // A program replaced on disk (an upgrade) while it runs is still that program.
    const std::string deleted = " (deleted)";
    if (program.size() > deleted.size() &&
        program.compare(program.size() - deleted.size(), deleted.size(), deleted) == 0) {
        program.resize(program.size() - deleted.size());
    }
    OmbrixProcessEntry entry;
    entry.pid = pid;
    entry.parent = static_cast<pid_t>(parent);
    entry.user = static_cast<uid_t>(user);
    entry.program = std::move(program);
    return entry;
}

std::vector<OmbrixProcessEntry> ListProcesses()
{
    std::vector<OmbrixProcessEntry> processes;
    DIR* dir = ::opendir("/proc");
    if (dir == nullptr) {
        return processes;
    }
    while (const dirent* item = ::readdir(dir)) {
        char* end = nullptr;
        const unsigned long pid = std::strtoul(item->d_name, &end, 10);
        if (end == item->d_name || *end != '\0' || pid == 0 || pid > 0x7FFFFFFFul) {
            continue;
        }
        if (auto entry = ReadProcess(static_cast<pid_t>(pid))) {
            processes.push_back(std::move(*entry));
        }
    }
    ::closedir(dir);
    return processes;
}

bool RunsProgramFile(pid_t pid, const std::string& path)
{
    if (pid <= 0 || path.empty()) {
        return false;
    }
    // Followed, /proc/<pid>/exe is the file the process runs, wherever it
    // shows it.
    struct stat running {};
    struct stat named {};
    return ::stat(("/proc/" + std::to_string(pid) + "/exe").c_str(), &running) == 0 &&
           ::stat(path.c_str(), &named) == 0 && running.st_dev == named.st_dev && running.st_ino == named.st_ino;
}

std::string ProgramBaseName(const std::string& path)
{
    const std::size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

bool IsProgramNamed(const std::string& path, const std::string& fileName)
{
    const std::string name = ProgramBaseName(path);
    if (name.size() != fileName.size()) {
        return false;
    }
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    for (std::size_t i = 0; i < name.size(); ++i) {
        if (lower(name[i]) != lower(fileName[i])) {
            return false;
        }
    }
    return true;
}

}  // namespace ombrix::platform::process
