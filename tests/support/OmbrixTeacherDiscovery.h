#pragma once
// The teacher's side of classroom discovery on loopback: a datagram socket of
// its own address on the pupil's discovery port, which announces classrooms,
// waits for the pupil's connect request and invites the pupil, byte by byte.
#include <chrono>
#include <cstdint>
#include <string>

#include "tests/support/OmbrixDiscoveryWire.h"
#include "tests/support/OmbrixUdpTestPeer.h"

namespace ombrix::test {

class CTeacherDiscovery {
public:
    // The pupil listens on any address; the teacher sits on nTeacherAddress.
    CTeacherDiscovery(std::uint32_t nTeacherAddress, std::uint16_t nDiscoveryPort,
                      std::uint32_t nPupilAddress = LoopbackAddress(1))
        : m_peer(nTeacherAddress, nDiscoveryPort), m_nPort(nDiscoveryPort), m_nPupil(nPupilAddress)
    {
    }

    bool IsBound() const { return m_peer.IsBound(); }

    bool Announce(std::uint32_t nFlags, const std::string& strClassroomId,
                  const std::u16string& strClassroomName = u"Room")
    {
        return m_peer.SendTo(discovery::TeacherAnnounce(nFlags, strClassroomId, strClassroomName), m_nPupil, m_nPort);
    }

    // Waits for a connect request carrying the code, passing over announces
    // and whatever else comes; the request's bytes in `request`.
    bool WaitConnectRequest(const std::string& strCode, Bytes& request,
                            std::chrono::milliseconds deadline = std::chrono::seconds(10))
    {
        const auto end = std::chrono::steady_clock::now() + deadline;
        for (;;) {
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
            CDatagram datagram;
            if (left.count() <= 0 || !m_peer.Receive(datagram, left)) {
                return false;
            }
            // Type 5 and the code first in its body.
            if (datagram.bytes.size() > 12 + strCode.size() && datagram.bytes[8] == 5 && datagram.bytes[9] == 0 &&
                datagram.bytes[11] == strCode.size() &&
                std::string(datagram.bytes.begin() + 12, datagram.bytes.begin() + 12 + strCode.size()) == strCode) {
                request = datagram.bytes;
                return true;
            }
        }
    }

    // Asks the pupil whose machine id this is (empty: every pupil) to join.
    bool Invite(const std::string& strClassroomId, const std::string& strPupilMachineId)
    {
        return m_peer.SendTo(discovery::TeacherConnectRequest(strClassroomId, strPupilMachineId), m_nPupil, m_nPort);
    }

private:
    CUdpTestPeer m_peer;
    const std::uint16_t m_nPort;
    const std::uint32_t m_nPupil;
};

}  // namespace ombrix::test
