#pragma once
// Opens web addresses in the user's browser, in place of the shell's "open"
// verb: http and https addresses only (a scheme, "://" and a host), handed to
// xdg-open as one argument through posix_spawn, never through a shell. Any
// other address (file:, javascript:, smb:, a bare path) is refused: a link in
// a document or a teacher's command must not run or open anything else.
#include <sys/types.h>

#include <cstddef>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "OmbrixText.h"

namespace ombrix::shell {

// The longest address taken, in bytes of UTF-8.
constexpr std::size_t kMaxWebAddressLength = 8192;

// True for an http or https address with a host, and nothing in it that a
// browser's address could not hold (white space, control characters).
bool IsWebAddress(const std::string& address);

// Starts argv[0] (looked up in PATH) with the arguments; the child's id, or -1
// with errno set.
using SpawnFunction = std::function<pid_t(const std::vector<std::string>& argv)>;
pid_t SpawnProgram(const std::vector<std::string>& argv);

class CWebAddressOpener {
public:
    // Tests pass a spawn that records instead of running.
    explicit CWebAddressOpener(SpawnFunction spawn = SpawnProgram);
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

    SpawnFunction m_spawn;
    std::mutex m_mutex;
    std::vector<pid_t> m_children;
};

}  // namespace ombrix::shell
