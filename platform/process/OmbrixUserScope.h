#pragma once
// Where a program started for a session user lives. A process forked from a
// root service stays in that service's control group: stopping or upgrading
// the service would kill it (and whatever it opened), and the user's login
// would not see it as the user's. Where systemd is the init, the program is
// moved, before it runs, into a transient scope of its own in the user's slice
// (user-<uid>.slice), through systemd's manager on the system bus; elsewhere
// it stays where it was forked.
#include <sys/types.h>

#include <chrono>
#include <string>

namespace ombrix::platform::process {

// True when systemd is the running init (/run/systemd/system is a folder).
bool SystemdIsInit();

// The bus on which systemd's manager is asked for scopes: $OMBRIX_SYSTEMD_BUS
// (a D-Bus address, for tests), else the system bus where systemd is the init;
// empty: no manager to ask.
std::string SystemdManagerBus();

// The transient scope's unit name for a program's process.
std::string UserScopeName(const std::string& program, pid_t pid);

// Asks the manager on `bus` ("system": the system bus) to start a transient
// scope holding `pid` in `user`'s slice, and waits up to `wait` until systemd
// has finished that job. 0, or an errno value with what systemd said in `why`.
int MoveIntoUserScope(const std::string& bus, pid_t pid, uid_t user, const std::string& program,
                      std::chrono::milliseconds wait, std::string& why);

}  // namespace ombrix::platform::process
