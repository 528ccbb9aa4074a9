#include "broker/OmbrixServiceState.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/base/OmbrixUniqueFd.h"
#include "platform/files/OmbrixFileWriter.h"
#include "platform/localpipe/OmbrixLocalPipe.h"

using ombrix::platform::base::CUniqueFd;

namespace ombrix::broker {

namespace {

constexpr char kStateFileName[] = "OmbrixStudentService.state";
constexpr char kRunning[] = "running\n";
constexpr char kStopped[] = "stopped\n";

}  // namespace

std::string ServiceStatePath(const std::string& folder)
{
    return (folder.empty() ? ombrix::platform::localpipe::PipeRuntimeDirectory() : folder) + "/" + kStateFileName;
}

ServiceState ReadServiceState(const std::string& path)
{
    CUniqueFd file(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK));
    struct stat info {};
    if (!file.Valid() || ::fstat(file.Get(), &info) != 0 || !S_ISREG(info.st_mode) || info.st_uid != ::geteuid()) {
        return ServiceState::Missing;
    }
    char text[16] = {};
    ssize_t got;
    do {
        got = ::read(file.Get(), text, sizeof text - 1);
    } while (got < 0 && errno == EINTR);
    if (got <= 0) {
        return ServiceState::Missing;
    }
    const std::string state(text, static_cast<std::size_t>(got));
    if (state == kStopped) {
        return ServiceState::Stopped;
    }
    return state == kRunning ? ServiceState::Running : ServiceState::Missing;
}

bool WriteServiceState(const std::string& path, ServiceState state)
{
    const std::string text = state == ServiceState::Stopped ? kStopped : kRunning;
    return ombrix::platform::files::WriteFileReplacing(path, text, 0644);
}

}  // namespace ombrix::broker
