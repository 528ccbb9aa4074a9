#pragma once
// What the pipe broker drives, each behind a small interface so that the
// broker can be tried with stand-ins that record what they are asked.
#include <sys/types.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/login/OmbrixLoginIdentity.h"
#include "platform/process/OmbrixProcessList.h"
#include "platform/process/OmbrixUserProcess.h"

namespace ombrix::broker {

// Keyboard and mouse blocking. Results are Win32 codes, 0 for success,
// handed unchanged to the requester.
class IOmbrixInputBlock {
public:
    virtual ~IOmbrixInputBlock() = default;
    virtual std::uint32_t Start() = 0;    // adds one block
    virtual std::uint32_t Stop() = 0;     // removes one block
    virtual std::uint32_t StopAll() = 0;  // removes every block
};

// Web filtering of the session user's traffic.
class IOmbrixWebFilter {
public:
    virtual ~IOmbrixWebFilter() = default;
    virtual void InitEngine(uid_t sessionUser) = 0;
    virtual bool AddBlockedPort(std::uint32_t port) = 0;
    virtual bool AddExceptionApp(const std::string& programPath) = 0;
    virtual bool Block() = 0;
    virtual bool Unblock() = 0;
    // While blocking: moves every process let through that is not an allowed
    // program (a child one started) back where it came from.
    virtual void KeepOnlyAllowedPrograms() = 0;
};

// The broker's main loop, which ends the tray application that signs out and
// starts it again, and opens the web addresses the tray application hands
// over. Takes the request in hand and returns at once: 0 when it was handed
// over, else a Win32 code.
class IOmbrixSignOutSink {
public:
    virtual ~IOmbrixSignOutSink() = default;
    virtual std::uint32_t OnSignOutApp(pid_t process) = 0;
    // An http or https address, already checked.
    virtual std::uint32_t OnOpenWebAddress(const std::string& address) = 0;
};

// The machine's processes, as the broker finds, ends and starts the session
// user's programs among them.
class IOmbrixUserProcesses {
public:
    virtual ~IOmbrixUserProcesses() = default;
    virtual std::vector<ombrix::platform::process::OmbrixProcessEntry> List() = 0;
    // The login a process names for itself; nothing when it cannot be read.
    virtual std::optional<ombrix::platform::login::LoginIdentity> LoginOf(pid_t pid) = 0;
    // Ends the process, only when it is `user`'s.
    virtual bool Kill(pid_t pid, uid_t user) = 0;
    // The started process's id, or nothing with an errno in `error`.
    virtual std::optional<pid_t> Start(const ombrix::platform::process::OmbrixUserLaunch& launch, int& error) = 0;
};

// The platform's own blocker and filter behind those interfaces. The blocker
// works on the session's display (":N"), with the Xauthority file of its user
// (`owner`).
std::shared_ptr<IOmbrixInputBlock> MakePlatformInputBlock(const std::string& display,
                                                          const std::string& xauthorityPath, uid_t owner);
std::shared_ptr<IOmbrixWebFilter> MakePlatformWebFilter();
// /proc, SIGKILL and fork and execve; its list reaps the broker's own ended
// children first, so that none is left a zombie.
std::shared_ptr<IOmbrixUserProcesses> MakePlatformUserProcesses();

}  // namespace ombrix::broker
