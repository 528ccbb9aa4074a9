#pragma once
// A D-Bus daemon of the test's own: nothing is started on demand, anyone of
// this user may own any name and call anything. Its address goes where the
// program under test looks for its bus.
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <string>

#include "tests/support/OmbrixChildProcess.h"
#include "tests/support/OmbrixTempDir.h"

namespace ombrix::test {

class CPrivateBus {
public:
    static constexpr char kDaemon[] = "/usr/bin/dbus-daemon";

    static bool Installed() { return ::access(kDaemon, X_OK) == 0; }

    bool Start()
    {
        const auto config = m_dir.Path() / "session.conf";
        std::ofstream(config) << R"(<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:dir=)" << m_dir.Path().string() << R"(</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
)";
        if (!m_daemon.Start({kDaemon, "--config-file=" + config.string(), "--nofork", "--nopidfile",
                             "--print-address"})) {
            return false;
        }
        return m_daemon.ReadLine(m_address, std::chrono::seconds(20)) && !m_address.empty();
    }
    ~CPrivateBus() { Stop(); }
    // Ends the bus, as the end of the session does.
    void Stop()
    {
        if (m_daemon.Pid() > 0) {
            ::kill(m_daemon.Pid(), SIGTERM);
            m_daemon.Wait();
        }
    }
    const std::string& Address() const { return m_address; }

private:
    CTempDir m_dir;
    CChildProcess m_daemon;
    std::string m_address;
};

}  // namespace ombrix::test
