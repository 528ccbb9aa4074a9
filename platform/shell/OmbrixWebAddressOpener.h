#pragma once
// Opens web addresses in the user's browser, in place of the shell's "open"
// verb: http and https addresses only (a scheme, "://" and a host), handed to
// xdg-open as one argument through posix_spawn, never through a shell. Any
// other address (file:, javascript:, smb:, a bare path) is refused: a link in
// a document or a teacher's command must not run or open anything else.
#include <sys/types.h>

#include <chrono>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "platform/base/OmbrixText.h"

namespace ombrix::platform::shell {

// The longest address taken, in bytes of UTF-8.
constexpr std::size_t kMaxWebAddressLength = 8192;

// True for an http or https address with a host that does not start with
// '-' and a port (where one is given) up to 65535, and nothing in it that a
// browser's address could not show as it is: white space, control characters
// (C0, DEL, C1), bidirectional controls, the line and paragraph separators,
// or bytes that are not UTF-8.
bool IsWebAddress(const std::string& address);

// Starts argv[0] (looked up in PATH) with the arguments; the child's id, or -1
// with errno set.
using SpawnFunction = std::function<pid_t(const std::vector<std::string>& argv)>;
pid_t SpawnProgram(const std::vector<std::string>& argv);

// The clock the opener counts its opens by; tests pass one they move.
using OpenerClock = std::function<std::chrono::steady_clock::time_point()>;

// An opener starts a browser for at most kMaxOpensPerSecond addresses within
// any second; the rest are logged and dropped, so that a burst of addresses
// (a teacher's, a link clicked over and over) cannot start a browser each.
class CWebAddressOpener {
public:
    static constexpr std::size_t kMaxOpensPerSecond = 3;

    // Tests pass a spawn that records instead of running.
    explicit CWebAddressOpener(SpawnFunction spawn = SpawnProgram, OpenerClock clock = std::chrono::steady_clock::now);
    ~CWebAddressOpener();
    CWebAddressOpener(const CWebAddressOpener&) = delete;
    CWebAddressOpener& operator=(const CWebAddressOpener&) = delete;

    // False, with a log line, for an address that is refused or a start that fails.
    bool Open(const std::string& address);
    bool Open(const wstring& address);

private:
    // Children that ended are collected at each open and at the end; none is
    // waited for.
    void ReapEnded();

    // True, counting it, when this open keeps within the rate.
    bool TakeOpen();

    SpawnFunction m_spawn;
    OpenerClock m_clock;
    std::mutex m_mutex;
    std::vector<pid_t> m_children;
    std::deque<std::chrono::steady_clock::time_point> m_recentOpens;
};

}  // namespace ombrix::platform::shell
