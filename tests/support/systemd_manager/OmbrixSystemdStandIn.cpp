// Plays systemd's manager on a private bus: it takes the manager's name and
// answers StartTransientUnit as systemd does (the job's path, then the job's
// end as JobRemoved), without making any scope. Each call is written to its
// standard output as one line, with what the processes named in it were
// running at that moment:
//   call UNIT MODE slice=SLICE collect=MODE pids=P1,P2 exe=PATH1,PATH2
//   OmbrixSystemdStandIn ADDRESS done|failed|refuse
// "failed" ends each job so, "refuse" answers each call with an error. It
// prints "ready" once it serves, and ends when its standard input closes.
#include <poll.h>
#include <systemd/sd-bus.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr char kManagerName[] = "org.freedesktop.systemd1";
constexpr char kManagerPath[] = "/org/freedesktop/systemd1";
constexpr char kManagerInterface[] = "org.freedesktop.systemd1.Manager";

std::string g_answer;
std::uint32_t g_jobs = 0;

std::string ExeOf(std::uint32_t pid)
{
    char path[4096] = {};
    const ssize_t got = ::readlink(("/proc/" + std::to_string(pid) + "/exe").c_str(), path, sizeof path - 1);
    return got > 0 ? std::string(path, static_cast<std::size_t>(got)) : "?";
}

// The properties this stand-in looks at; any other is skipped.
struct Properties {
    std::string slice;
    std::string collect;
    std::vector<std::uint32_t> pids;
};

int ReadProperties(sd_bus_message* m, Properties& properties)
{
    int r = sd_bus_message_enter_container(m, 'a', "(sv)");
    while (r >= 0 && (r = sd_bus_message_enter_container(m, 'r', "sv")) > 0) {
        const char* name = nullptr;
        if ((r = sd_bus_message_read(m, "s", &name)) < 0) {
            return r;
        }
        const char* text = nullptr;
        if (std::strcmp(name, "Slice") == 0 || std::strcmp(name, "CollectMode") == 0) {
            if ((r = sd_bus_message_read(m, "v", "s", &text)) < 0) {
                return r;
            }
            (std::strcmp(name, "Slice") == 0 ? properties.slice : properties.collect) = text;
        } else if (std::strcmp(name, "PIDs") == 0) {
            if ((r = sd_bus_message_enter_container(m, 'v', "au")) < 0 ||
                (r = sd_bus_message_enter_container(m, 'a', "u")) < 0) {
                return r;
            }
            std::uint32_t pid = 0;
            while ((r = sd_bus_message_read(m, "u", &pid)) > 0) {
                properties.pids.push_back(pid);
            }
            if (r < 0 || (r = sd_bus_message_exit_container(m)) < 0 || (r = sd_bus_message_exit_container(m)) < 0) {
                return r;
            }
        } else if ((r = sd_bus_message_skip(m, "v")) < 0) {
            return r;
        }
        r = sd_bus_message_exit_container(m);
    }
    return r < 0 ? r : sd_bus_message_exit_container(m);
}

int OnStartTransientUnit(sd_bus_message* m, void*, sd_bus_error*)
{
    const char* unit = nullptr;
    const char* mode = nullptr;
    Properties properties;
    int r = sd_bus_message_read(m, "ss", &unit, &mode);
    if (r < 0 || (r = ReadProperties(m, properties)) < 0 || (r = sd_bus_message_skip(m, "a(sa(sv))")) < 0) {
        return r;
    }
    std::string pids;
    std::string exes;
    for (const std::uint32_t pid : properties.pids) {
        pids += (pids.empty() ? "" : ",") + std::to_string(pid);
        exes += (exes.empty() ? "" : ",") + ExeOf(pid);
    }
    std::printf("call %s %s slice=%s collect=%s pids=%s exe=%s\n", unit, mode, properties.slice.c_str(),
                properties.collect.c_str(), pids.c_str(), exes.c_str());
    std::fflush(stdout);
    if (g_answer == "refuse") {
        return sd_bus_reply_method_errorf(m, "org.freedesktop.DBus.Error.AccessDenied", "refused by the stand-in");
    }
    const std::uint32_t id = ++g_jobs;
    const std::string job = std::string(kManagerPath) + "/job/" + std::to_string(id);
    if ((r = sd_bus_reply_method_return(m, "o", job.c_str())) < 0) {
        return r;
    }
    return sd_bus_emit_signal(sd_bus_message_get_bus(m), kManagerPath, kManagerInterface, "JobRemoved", "uoss", id,
                              job.c_str(), unit, g_answer == "failed" ? "failed" : "done");
}

const sd_bus_vtable kManagerVtable[] = {
    SD_BUS_VTABLE_START(0),
    SD_BUS_METHOD("StartTransientUnit", "ssa(sv)a(sa(sv))", "o", OnStartTransientUnit, SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_SIGNAL("JobRemoved", "uoss", 0),
    SD_BUS_VTABLE_END,
};

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: OmbrixSystemdStandIn ADDRESS done|failed|refuse\n");
        return 2;
    }
    g_answer = argv[2];
    sd_bus* bus = nullptr;
    sd_bus_slot* slot = nullptr;
    if (sd_bus_new(&bus) < 0 || sd_bus_set_address(bus, argv[1]) < 0 || sd_bus_set_bus_client(bus, 1) < 0 ||
        sd_bus_start(bus) < 0 ||
        sd_bus_add_object_vtable(bus, &slot, kManagerPath, kManagerInterface, kManagerVtable, nullptr) < 0 ||
        sd_bus_request_name(bus, kManagerName, 0) < 0) {
        std::fprintf(stderr, "OmbrixSystemdStandIn - can't serve on %s\n", argv[1]);
        return 1;
    }
    std::printf("ready\n");
    std::fflush(stdout);
    while (true) {
        int r;
        while ((r = sd_bus_process(bus, nullptr)) > 0) {
        }
        if (r < 0) {
            break;
        }
        pollfd fds[2] = {{STDIN_FILENO, POLLIN, 0}, {sd_bus_get_fd(bus), static_cast<short>(sd_bus_get_events(bus)), 0}};
        if (::poll(fds, 2, -1) < 0 && errno != EINTR) {
            break;
        }
        char byte;
        if ((fds[0].revents & (POLLIN | POLLHUP)) != 0 && ::read(STDIN_FILENO, &byte, 1) <= 0) {
            break;
        }
    }
    sd_bus_slot_unref(slot);
    sd_bus_flush_close_unref(bus);
    return 0;
}
