#include "platform/process/OmbrixUserScope.h"

#include <systemd/sd-bus.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/process/OmbrixProcessList.h"

namespace ombrix::platform::process {

namespace {

constexpr char kManagerName[] = "org.freedesktop.systemd1";
constexpr char kManagerPath[] = "/org/freedesktop/systemd1";
constexpr char kManagerInterface[] = "org.freedesktop.systemd1.Manager";
constexpr char kSystemBus[] = "system";
// Of the program's name, so that a unit name stays far below systemd's 255.
constexpr std::size_t kMostNameInUnit = 64;

// One connection, closed with whatever is still queued on it.
class CBus {
public:
    ~CBus()
    {
        sd_bus_slot_unref(m_pJobs);
        if (m_pBus != nullptr) {
            sd_bus_flush_close_unref(m_pBus);
        }
    }

    int Open(const std::string& address)
    {
        if (address == kSystemBus) {
            return sd_bus_open_system(&m_pBus);
        }
        int r = sd_bus_new(&m_pBus);
        if (r < 0 || (r = sd_bus_set_address(m_pBus, address.c_str())) < 0 ||
            (r = sd_bus_set_bus_client(m_pBus, 1)) < 0) {
            return r;
        }
        return sd_bus_start(m_pBus);
    }

    sd_bus* Get() const { return m_pBus; }
    sd_bus_slot** JobsSlot() { return &m_pJobs; }

private:
    sd_bus* m_pBus = nullptr;
    sd_bus_slot* m_pJobs = nullptr;
};

// The jobs systemd reported finished on the connection, with their results.
struct FinishedJobs {
    std::vector<std::pair<std::string, std::string>> jobs;
};

int OnJobRemoved(sd_bus_message* message, void* userdata, sd_bus_error*)
{
    std::uint32_t id = 0;
    const char* job = nullptr;
    const char* unit = nullptr;
    const char* result = nullptr;
    if (sd_bus_message_read(message, "uoss", &id, &job, &unit, &result) >= 0) {
        static_cast<FinishedJobs*>(userdata)->jobs.emplace_back(job, result);
    }
    return 0;
}

std::string ErrorText(int r, const sd_bus_error& error)
{
    if (sd_bus_error_is_set(&error) && error.name != nullptr) {
        return std::string(error.name) + (error.message != nullptr ? std::string(": ") + error.message : "");
    }
    return std::strerror(r < 0 ? -r : r);
}

// Owns an sd_bus_error.
struct CBusError {
    ~CBusError() { sd_bus_error_free(&value); }
    sd_bus_error value = SD_BUS_ERROR_NULL;
};

// StartTransientUnit's arguments: the scope, with the process in it, in the
// user's slice. A scope that failed is dropped at once, so that its name never
// stands in a later one's way.
int AppendScopeRequest(sd_bus_message* call, const std::string& unit, const std::string& slice,
                       const std::string& description, pid_t pid)
{
    int r = sd_bus_message_append(call, "ss", unit.c_str(), "fail");
    if (r < 0 || (r = sd_bus_message_open_container(call, 'a', "(sv)")) < 0) {
        return r;
    }
    if ((r = sd_bus_message_append(call, "(sv)", "Description", "s", description.c_str())) < 0 ||
        (r = sd_bus_message_append(call, "(sv)", "Slice", "s", slice.c_str())) < 0 ||
        (r = sd_bus_message_append(call, "(sv)", "PIDs", "au", 1, static_cast<std::uint32_t>(pid))) < 0 ||
        (r = sd_bus_message_append(call, "(sv)", "CollectMode", "s", "inactive-or-failed")) < 0 ||
        (r = sd_bus_message_close_container(call)) < 0) {
        return r;
    }
    return sd_bus_message_append(call, "a(sa(sv))", 0);
}

std::uint64_t MicrosecondsOf(std::chrono::steady_clock::duration duration)
{
    const auto us = std::chrono::duration_cast<std::chrono::microseconds>(duration).count();
    return us > 0 ? static_cast<std::uint64_t>(us) : 0;
}

}  // namespace

bool SystemdIsInit()
{
    struct stat info {};
    return ::lstat("/run/systemd/system", &info) == 0 && S_ISDIR(info.st_mode);
}

std::string SystemdManagerBus()
{
    if (const char* address = std::getenv("OMBRIX_SYSTEMD_BUS"); address != nullptr && *address != '\0') {
        return address;
    }
    return SystemdIsInit() ? kSystemBus : std::string();
}

std::string UserScopeName(const std::string& program, pid_t pid)
{
    std::string name = "ombrix-";
    for (const char c : ProgramBaseName(program).substr(0, kMostNameInUnit)) {
        const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
        name += plain ? c : '_';
    }
    return name + "-" + std::to_string(pid) + ".scope";
}

int MoveIntoUserScope(const std::string& bus, pid_t pid, uid_t user, const std::string& program,
                      std::chrono::milliseconds wait, std::string& why)
{
    const auto end = std::chrono::steady_clock::now() + wait;
    const std::string unit = UserScopeName(program, pid);
    const std::string slice = "user-" + std::to_string(user) + ".slice";
    CBus connection;
    int r = connection.Open(bus);
    if (r < 0) {
        why = "no bus to systemd: " + std::string(std::strerror(-r));
        return -r;
    }
    sd_bus* b = connection.Get();
    // Listened for before the job exists, so that its end cannot be missed.
    FinishedJobs finished;
    r = sd_bus_match_signal(b, connection.JobsSlot(), kManagerName, kManagerPath, kManagerInterface, "JobRemoved",
                            OnJobRemoved, &finished);
    sd_bus_message* call = nullptr;
    if (r >= 0) {
        r = sd_bus_message_new_method_call(b, &call, kManagerName, kManagerPath, kManagerInterface,
                                           "StartTransientUnit");
    }
    if (r >= 0) {
        r = AppendScopeRequest(call, unit, slice, ProgramBaseName(program) + " of user " + std::to_string(user), pid);
    }
    CBusError error;
    sd_bus_message* reply = nullptr;
    if (r >= 0) {
        r = sd_bus_call(b, call, MicrosecondsOf(end - std::chrono::steady_clock::now()) + 1, &error.value, &reply);
    }
    sd_bus_message_unref(call);
    const char* jobPath = nullptr;
    if (r >= 0) {
        r = sd_bus_message_read(reply, "o", &jobPath);
    }
    const std::string job = r >= 0 && jobPath != nullptr ? jobPath : "";
    sd_bus_message_unref(reply);
    if (r < 0) {
        why = "systemd did not take the scope " + unit + ": " + ErrorText(r, error.value);
        return -r;
    }
    while (true) {
        for (const auto& [path, result] : finished.jobs) {
            if (path == job) {
                if (result == "done") {
                    return 0;
                }
                why = "systemd's job for the scope " + unit + " ended " + result;
                return EIO;
            }
        }
        const auto now = std::chrono::steady_clock::now();
        if (now >= end) {
            why = "systemd did not finish the scope " + unit + " in time";
            return ETIMEDOUT;
        }
        r = sd_bus_process(b, nullptr);
        if (r == 0) {
            r = sd_bus_wait(b, MicrosecondsOf(end - now));
        }
        if (r < 0) {
            why = "the bus to systemd failed: " + std::string(std::strerror(-r));
            return -r;
        }
    }
}

}  // namespace ombrix::platform::process
