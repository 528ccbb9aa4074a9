#pragma once
// The handler of the broker pipe's requests: it writes the machine-hive
// settings, blocks and releases keyboard and mouse input, turns web filtering
// on and off, and hands sign-out requests and web addresses to open to the
// broker's main loop. Every request ends in a 32-bit Win32 result; none
// throws into the pipe server.
//
// Every program of the session's user reaches the pipe, so what undoes the
// teacher's controls (a release of input blocks, web filtering stopped), the
// machine's settings and the addresses to open are taken only from the tray
// application and root; anyone else gets 5.
//
// Requests come on the pipe server's thread, Start, Stop and StopBlocking on
// the main loop's; one lock is held around every call into the blocker and
// the filter, so the two never drive them at the same moment.
#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

#include "pipes/CServerNamedPipe.h"
#include "broker/IOmbrixBrokerLayers.h"
#include "pipes/IPipeMessageCallback.h"
#include "platform/base/OmbrixText.h"

namespace ombrix::broker {

class COmbrixStudentPipeBroker : public ombrix::pipes::IPipeMessageCallback,
                                 public std::enable_shared_from_this<COmbrixStudentPipeBroker> {
public:
    using WebFilterFactory = std::function<std::shared_ptr<IOmbrixWebFilter>()>;

    struct Parts {
        std::shared_ptr<IOmbrixInputBlock> inputBlock;
        // Makes the filter at Start once the session's user is known; may
        // give null, and the broker then serves without one.
        WebFilterFactory makeWebFilter;
        // The main loop; held weakly, its lifetime stays its own.
        std::weak_ptr<IOmbrixSignOutSink> signOut;
        // Where the teacher and student programs are; unset: the folder of
        // the running program.
        std::optional<ombrix::wstring> programFolder;
        // The login whose pipe it serves; unset: this process's own.
        std::optional<ombrix::platform::login::LoginIdentity> session;
        // Whether the requester is the tray application or root; unset: a
        // process of root, or one running the very file of the tray program
        // in the program folder.
        std::function<bool(pid_t peerProcess)> trustsPeer;
    };

    // Always made by std::make_shared: the pipe server holds it weakly.
    explicit COmbrixStudentPipeBroker(Parts parts);
    ~COmbrixStudentPipeBroker() override;

    // Starts listening and sets up the web filter; true at once while
    // started. The main loop calls it again after each failure.
    bool Start();
    // Closes the pipe server first (waiting for the request in hand), so no
    // request blocks again after the release; then releases all blocking and
    // filtering and drops the filter.
    bool Stop();
    // Releases all input blocks and lifts web filtering.
    void StopBlocking();
    // While web filtering: only the allowed programs themselves stay let
    // through, not what they started since.
    void KeepOnlyAllowedPrograms();

    std::uint32_t OnMessage(std::uint32_t id, std::uint32_t size, const std::uint8_t* data,
                            std::uint32_t received) override;
    std::uint32_t OnPeerMessage(std::uint32_t id, std::uint32_t size, const std::uint8_t* data,
                                std::uint32_t received, pid_t peerProcess) override;

private:
    std::uint32_t OnSetLoggingLevel(std::uint32_t size, const std::uint8_t* data, std::uint32_t received);
    std::uint32_t OnSetLanguage(std::uint32_t size, const std::uint8_t* data, std::uint32_t received);
    std::uint32_t OnSetStartupMode(std::uint32_t size, const std::uint8_t* data, std::uint32_t received);
    std::uint32_t OnSetInputBlockMode(std::uint32_t size, const std::uint8_t* data, std::uint32_t received,
                                      pid_t peerProcess);
    std::uint32_t OnSetWebFilterMode(std::uint32_t size, const std::uint8_t* data, std::uint32_t received,
                                     pid_t peerProcess);
    std::uint32_t OnSignOutApp(std::uint32_t size, const std::uint8_t* data, std::uint32_t received,
                               pid_t peerProcess);
    std::uint32_t OnOpenWebAddress(std::uint32_t size, const std::uint8_t* data, std::uint32_t received);

    // The folder of the teacher and student programs; nothing when it cannot
    // be found.
    std::optional<ombrix::wstring> ProgramFolder() const;
    // Whether request `id` may come from `peerProcess`; logs a refusal.
    bool TrustsPeer(std::uint32_t id, pid_t peerProcess) const;

    // Under m_layersLock.
    void SetWebFilteredPortsLocked();
    void SetWebFilterAllowedProcessLocked();
    void StopBlockingLocked();

    std::mutex m_startLock;  // serialises Start and Stop
    std::shared_ptr<ombrix::pipes::CServerNamedPipe> m_spServer;

    std::mutex m_layersLock;  // around every call into the blocker and the filter
    const std::shared_ptr<IOmbrixInputBlock> m_spInputBlock;
    std::shared_ptr<IOmbrixWebFilter> m_spWebFilter;  // while started, when one was made

    const WebFilterFactory m_makeWebFilter;
    const std::weak_ptr<IOmbrixSignOutSink> m_wpSignOut;
    const std::optional<ombrix::wstring> m_programFolder;
    const std::optional<ombrix::platform::login::LoginIdentity> m_session;
    std::function<bool(pid_t)> m_trustsPeer;
};

}  // namespace ombrix::broker
