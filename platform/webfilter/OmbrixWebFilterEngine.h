#pragma once
// The broker's web filter: while blocking, the session user's TCP and UDP
// traffic to the blocked ports is rejected by one nftables table of that
// user's, except for sockets of the allowed programs (through a cgroup v2
// group, where one can be made). The table outlives a process that dies while
// blocking, so InitEngine removes one left behind. Every failure is a clear
// false with its reason in the log, never a silent success. Its calls may
// come from any thread.
#include <sys/types.h>

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>

#include "platform/webfilter/OmbrixNftRunner.h"

namespace ombrix::platform::webfilter {

class COmbrixExceptionGroup;

class CWebFilterEngine {
public:
    // With the runner $OMBRIX_WEBFILTER chooses (real nftables by default).
    CWebFilterEngine();
    // exceptionGroup names the cgroup; empty: "ombrix-webfilter-<uid>".
    explicit CWebFilterEngine(std::shared_ptr<IOmbrixNftRunner> runner, std::string exceptionGroup = {});
    // Lifts the filter if it is still on.
    ~CWebFilterEngine();
    CWebFilterEngine(const CWebFilterEngine&) = delete;
    CWebFilterEngine& operator=(const CWebFilterEngine&) = delete;

    // The session user; removes a table a former engine left for that user.
    void InitEngine(uid_t sessionUser);
    // False for a port outside 1-65535.
    bool AddBlockedPort(std::uint32_t port);
    // False unless an absolute path.
    bool AddExceptionApp(const std::string& programPath);
    bool Block();
    bool Unblock();
    // While blocking: every process let through that runs none of the allowed
    // programs (a child one started) goes back where it came from.
    void KeepOnlyAllowedPrograms();

private:
    bool ApplyLocked(const std::string& ruleset, const char* what);
    void ReleaseGroupLocked();

    std::mutex m_mutex;
    std::shared_ptr<IOmbrixNftRunner> m_spRunner;
    std::string m_strGroupName;
    std::optional<uid_t> m_user;
    std::set<std::uint16_t> m_ports;
    std::set<std::string> m_exceptions;
    std::unique_ptr<COmbrixExceptionGroup> m_spGroup;
    bool m_bBlocked = false;
};

}  // namespace ombrix::platform::webfilter
