#pragma once
// A stand-in TCP connection, and the TCP socket's read loop replayed over a
// fuzzer's input on the calling thread: it asks the sink how many bytes the
// message still needs, reads at most that many (and at most receiveBound)
// into the buffer from its first byte, hands over a finished message, calls
// afterMessage and starts again; an answer of 0 with nothing read, the end of
// the input, or a closed connection ends reading.
#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>

#include "session/sockets/COmbrixAsioReadBuffer.h"
#include "session/sockets/COmbrixBaseSocket.h"
#include "session/sockets/OmbrixStorageBytes.h"

namespace fuzzing {

// Connected to the peer at nPeer until closed. The bytes of a message sent
// while open go to Take, which keeps nothing unless a target keeps them.
class CStandInStream : public ombrix::sockets::COmbrixBaseSocket {
public:
    explicit CStandInStream(std::uint32_t nPeer = 0x0100007F) : m_nPeer(nPeer) {}

    bool Close() override
    {
        m_bOpen = false;
        return true;
    }
    bool IsConnected() override { return m_bOpen; }
    bool Send(const std::shared_ptr<ombrix::messages::IOmbrixStorage>& spStorage) override
    {
        const std::uint8_t* pData = nullptr;
        std::uint32_t nSize = 0;
        return m_bOpen && ombrix::sockets::GetStorageBytes(spStorage, pData, nSize) && Take(spStorage, pData, nSize);
    }
    std::uint32_t GetIPAddress(bool) override { return m_nPeer; }

    std::atomic<bool> m_bOpen{true};

protected:
    virtual bool Take(const std::shared_ptr<ombrix::messages::IOmbrixStorage>&, const std::uint8_t*, std::uint32_t) { return true; }

private:
    const std::uint32_t m_nPeer;
};

template <class Sink, class AfterMessage>
void ReplayReads(const std::uint8_t* data, std::size_t size, std::size_t receiveBound, Sink& sink,
                 const std::shared_ptr<CStandInStream>& spSocket, AfterMessage afterMessage)
{
    ombrix::sockets::COmbrixAsioReadBuffer buffer;
    std::size_t nOffset = 0;
    std::size_t nHeld = 0;
    const std::shared_ptr<ombrix::sockets::COmbrixBaseSocket> spBase = spSocket;
    while (spSocket->m_bOpen) {
        std::size_t nWanted = sink.GetBytesNeeded(static_cast<std::uint32_t>(nHeld), buffer.GetBuffer());
        if (nWanted != 0 && nOffset < size) {
            // Room only for what the input can still give, so that a header
            // announcing megabytes costs no megabytes here.
            nWanted = std::min({nWanted, receiveBound, size - nOffset});
            const std::size_t nRoom = buffer.MakeRoom(nHeld, nWanted);
            std::memcpy(buffer.GetBuffer().data() + nHeld, data + nOffset, nRoom);
            nOffset += nRoom;
            nHeld += nRoom;
            if (nHeld < ombrix::sockets::COmbrixAsioReadBuffer::kSize) {
                continue;
            }
        } else if (nWanted != 0 || nHeld == 0) {
            return;  // the input ended inside a message, or the sink wants nothing
        }
        sink.OnDataReceived(static_cast<std::uint32_t>(nHeld), buffer.GetBuffer(), spBase);
        nHeld = 0;
        afterMessage();
    }
}

}  // namespace fuzzing
