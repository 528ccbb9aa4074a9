#include "platform/login/OmbrixLoginIdentity.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <unistd.h>

namespace ombrix::platform::login {

namespace {

constexpr std::uint32_t kUnset = 0xFFFFFFFFu;  // what the kernel shows for "never set"

constexpr char kToldVariable[] = "OMBRIX_LOGIN_IDENTITY";

int OpenAt(int folder, const char* name)
{
    int fd;
    do {
        fd = ::openat(folder, name, O_RDONLY | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    return fd;
}

// A read that an interrupting signal does not end.
ssize_t ReadSome(int fd, char* buffer, std::size_t size)
{
    ssize_t got;
    do {
        got = ::read(fd, buffer, size);
    } while (got < 0 && errno == EINTR);
    return got;
}

// Up to `size` - 1 bytes of a small file, as text; false when it cannot be read.
bool ReadSmallAt(int folder, const char* name, char* text, std::size_t size, std::size_t& length)
{
    const int fd = OpenAt(folder, name);
    if (fd < 0) {
        return false;
    }
    length = 0;
    bool ok = true;
    while (length < size - 1) {
        const ssize_t got = ReadSome(fd, text + length, size - 1 - length);
        if (got < 0) {
            ok = false;
        }
        if (got <= 0) {
            break;
        }
        length += static_cast<std::size_t>(got);
    }
    ::close(fd);
    text[length] = '\0';
    return ok;
}

// The decimal number in a /proc file; kUnset when the file is missing (a
// kernel without audit support) or holds anything else.
std::uint32_t ReadProcNumber(int folder, const char* name)
{
    char text[32];
    std::size_t length = 0;
    if (!ReadSmallAt(folder, name, text, sizeof text, length) || length == 0) {
        return kUnset;
    }
    char* end = nullptr;
    errno = 0;
    const unsigned long long value = std::strtoull(text, &end, 10);
    if (errno != 0 || end == text || (*end != '\0' && *end != '\n') || value > kUnset) {
        return kUnset;
    }
    return static_cast<std::uint32_t>(value);
}

// The real user from a process's status; false when it cannot be read.
bool ReadRealUser(int folder, uid_t& user)
{
    char text[4096];
    std::size_t length = 0;
    if (!ReadSmallAt(folder, "status", text, sizeof text, length)) {
        return false;
    }
    const char* line = std::strstr(text, "\nUid:");
    if (line == nullptr) {
        return false;
    }
    char* end = nullptr;
    errno = 0;
    const unsigned long value = std::strtoul(line + 5, &end, 10);
    if (errno != 0 || end == line + 5 || value >= kUnset) {
        return false;
    }
    user = static_cast<uid_t>(value);
    return true;
}

// The first $OMBRIX_LOGIN_IDENTITY in a process's environment, read as a
// stream of NUL-ended entries so that no environment, however large, is held
// whole; an entry too long to be an identity is passed over. False when the
// environment cannot be read.
bool ReadToldIdentity(int folder, std::optional<std::string>& told)
{
    const int fd = OpenAt(folder, "environ");
    if (fd < 0) {
        return false;
    }
    constexpr std::size_t kLongest = 64;
    const std::string prefix = std::string(kToldVariable) + "=";
    std::string entry;
    bool tooLong = false;
    bool ok = true;
    char chunk[4096];
    while (!told) {
        const ssize_t got = ReadSome(fd, chunk, sizeof chunk);
        if (got < 0) {
            ok = false;
        }
        if (got <= 0) {
            break;
        }
        for (ssize_t i = 0; i < got && !told; ++i) {
            if (chunk[i] != '\0') {
                if (entry.size() < kLongest) {
                    entry.push_back(chunk[i]);
                } else {
                    tooLong = true;
                }
                continue;
            }
            if (!tooLong && entry.compare(0, prefix.size(), prefix) == 0) {
                told = entry.substr(prefix.size());
            }
            entry.clear();
            tooLong = false;
        }
    }
    ::close(fd);
    return ok;
}

// The one rule for every process: what it was told, when that names its own
// real user, else its audit login (its real user and no session outside any).
LoginIdentity ResolveIdentity(uid_t realUser, const std::optional<std::string>& told, std::uint32_t loginUid,
                              std::uint32_t auditSession)
{
    LoginIdentity identity;
    if (told && ParseLoginIdentityText(*told, identity) && identity.uid == realUser) {
        return identity;
    }
    identity.uid = loginUid != kUnset ? static_cast<uid_t>(loginUid) : realUser;
    identity.session = loginUid != kUnset ? auditSession : kUnknownLoginSession;
    return identity;
}

}  // namespace

bool ParseLoginIdentityText(const std::string& text, LoginIdentity& identity)
{
    // Digits only, without leading zeros, so that one identity has one text.
    const auto number = [](const std::string& digits, std::uint32_t& value) {
        if (digits.empty() || digits.size() > 10 || (digits.size() > 1 && digits[0] == '0') ||
            digits.find_first_not_of("0123456789") != std::string::npos) {
            return false;
        }
        const unsigned long long parsed = std::stoull(digits);
        if (parsed >= kUnset) {
            return false;
        }
        value = static_cast<std::uint32_t>(parsed);
        return true;
    };
    if (text.size() < 2 || text[0] != 'u') {
        return false;
    }
    const auto dash = text.find("-s");
    std::uint32_t uid = 0;
    std::uint32_t session = kUnknownLoginSession;
    if (!number(text.substr(1, dash == std::string::npos ? std::string::npos : dash - 1), uid) ||
        (dash != std::string::npos && !number(text.substr(dash + 2), session))) {
        return false;
    }
    identity.uid = static_cast<uid_t>(uid);
    identity.session = session;
    return true;
}

LoginIdentity CurrentLoginIdentity()
{
    std::optional<std::string> told;
    if (const char* text = std::getenv(kToldVariable); text != nullptr) {
        told = text;
    }
    const std::uint32_t loginUid = ReadProcNumber(AT_FDCWD, "/proc/self/loginuid");
    const std::uint32_t session = loginUid != kUnset ? ReadProcNumber(AT_FDCWD, "/proc/self/sessionid") : kUnset;
    return ResolveIdentity(::getuid(), told, loginUid, session);
}

std::optional<LoginIdentity> LoginIdentityOfProcess(pid_t pid)
{
    if (pid <= 0) {
        return std::nullopt;
    }
    // Every file is read through one handle on the process's folder, so a
    // process id reused meanwhile gives errors, never a mix of two processes.
    const std::string path = "/proc/" + std::to_string(pid);
    const int folder = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder < 0) {
        return std::nullopt;
    }
    uid_t realUser = 0;
    std::optional<std::string> told;
    const bool read = ReadRealUser(folder, realUser) && ReadToldIdentity(folder, told);
    const std::uint32_t loginUid = ReadProcNumber(folder, "loginuid");
    const std::uint32_t session = ReadProcNumber(folder, "sessionid");
    // The status is read again last: a process that ended meanwhile has none.
    uid_t stillUser = 0;
    const bool stillThere = read && ReadRealUser(folder, stillUser) && stillUser == realUser;
    ::close(folder);
    if (!stillThere) {
        return std::nullopt;
    }
    return ResolveIdentity(realUser, told, loginUid, session);
}

std::string LoginIdentityText(const LoginIdentity& identity)
{
    std::string text = "u" + std::to_string(identity.uid);
    if (identity.session != kUnknownLoginSession) {
        text += "-s" + std::to_string(identity.session);
    }
    return text;
}

}  // namespace ombrix::platform::login
