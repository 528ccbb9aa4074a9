#pragma once
// systemd's manager played on a private bus by the stand-in program under
// tests/support/systemd_manager/: the bus's address goes where the program
// under test looks for the manager ($OMBRIX_SYSTEMD_BUS), and each call the
// stand-in got is read back as its line.
#include <string>

#include "tests/support/OmbrixChildProcess.h"
#include "tests/support/OmbrixPrivateBus.h"

namespace ombrix::test {

class CSystemdManager {
public:
    // Why the manager cannot be played here; empty when it can.
    static std::string Missing() { return CPrivateBus::Installed() ? "" : "no dbus-daemon (package dbus)"; }

    // The bus, and on it the stand-in (`program`) answering each job as
    // `answer` says ("done", "failed", "refuse"); without an answer, the bus
    // alone, where nobody has the manager's name.
    bool Start(const std::string& program, const char* answer)
    {
        if (!m_bus.Start()) {
            return false;
        }
        std::string line;
        return answer == nullptr ||
               (m_standIn.Start({program, m_bus.Address(), answer}) && m_standIn.ReadLine(line) && line == "ready");
    }

    const std::string& Address() const { return m_bus.Address(); }

    // The next call the stand-in got ("call UNIT MODE slice=... ..."); false
    // when none came in time.
    bool NextCall(std::string& line) { return m_standIn.ReadLine(line); }

private:
    CPrivateBus m_bus;
    CChildProcess m_standIn;
};

}  // namespace ombrix::test
