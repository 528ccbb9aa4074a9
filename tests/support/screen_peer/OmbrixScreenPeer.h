#pragma once
// A teacher's end of the screen-sharing connections, on loopback: it accepts
// the pupil's thumbnail connection or connects to the pupil's remote-control
// port (from any 127.0.0.x address), and a thread of its own reads what the
// pupil sends into whole frames with their arrival times.
//
//   ombrix::test::screen::CScreenPeerListener teacher;
//   ... the engine connects to teacher.Port() ...
//   auto conn = teacher.Accept();
//   ASSERT_TRUE(conn->WaitFrames(1));
//   CFrameSend thumbnail;
//   ASSERT_TRUE(Parse(conn->Frames()[0], thumbnail));
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/screen_peer/OmbrixScreenWire.h"

namespace ombrix::test::screen {

constexpr std::chrono::milliseconds kPeerDeadline{10000};

class CScreenPeerConnection {
public:
    // Connects to 127.0.0.1:port from localAddress (any 127.0.0.x). A
    // receive buffer size other than 0 is set before connecting, so that a
    // peer that stops reading stops the pupil soon. Empty when it fails.
    static std::unique_ptr<CScreenPeerConnection> Connect(std::uint16_t port, const char* localAddress = "127.0.0.1",
                                                          int nReceiveBuffer = 0);
    // Takes the connected descriptor and starts reading.
    explicit CScreenPeerConnection(int fd);
    ~CScreenPeerConnection();
    CScreenPeerConnection(const CScreenPeerConnection&) = delete;
    CScreenPeerConnection& operator=(const CScreenPeerConnection&) = delete;

    bool Send(const Bytes& bytes);

    std::vector<CWireFrame> Frames() const;
    // Frames from..end-1 only: a reader that walks a long stream copies no
    // more than what it reads next.
    std::vector<CWireFrame> Frames(std::size_t from, std::size_t end) const;
    // True once pred holds over the frames received so far.
    template <typename Pred>
    bool WaitUntil(Pred pred, std::chrono::milliseconds deadline = kPeerDeadline) const
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        return m_cv.wait_for(lock, deadline, [&] { return pred(m_frames); });
    }
    bool WaitFrames(std::size_t n, std::chrono::milliseconds deadline = kPeerDeadline) const;
    // Waits for a frame of this type after the first `from` frames; its index.
    bool WaitType(std::uint16_t nType, std::size_t from, std::size_t& index,
                  std::chrono::milliseconds deadline = kPeerDeadline) const;

    // The pupil closed its end, or reset it.
    bool WaitClosed(std::chrono::milliseconds deadline = kPeerDeadline) const;
    bool IsClosed() const;
    // What was wrong with the pupil's bytes: a header that cannot frame a
    // message. Empty when nothing was.
    std::string Fault() const;
    std::uint64_t BytesReceived() const;
    // Frames received so far, kept or not; of one type, or of any for 0.
    std::size_t FramesSeen(std::uint16_t nType = 0) const;
    bool WaitFramesSeen(std::size_t n, std::chrono::milliseconds deadline = kPeerDeadline) const;
    bool WaitFramesSeen(std::uint16_t nType, std::size_t n, std::chrono::milliseconds deadline = kPeerDeadline) const;
    // While not kept, frames are only counted: a long stream costs no memory.
    void KeepFrames(bool bKeep);

    // While paused nothing is read: the pupil's bytes pile up.
    void PauseReading(bool bPaused);
    // Ends the connection with a reset instead of an orderly close.
    void Abort();

private:
    void Run();
    void Stop();

    int m_fd = -1;
    int m_wakeFd = -1;
    mutable std::mutex m_mutex;
    mutable std::condition_variable m_cv;
    std::vector<CWireFrame> m_frames;
    Bytes m_stream;
    std::uint64_t m_nBytes = 0;
    std::map<std::uint16_t, std::size_t> m_framesSeen;  // by type; 0 counts all
    bool m_bKeepFrames = true;
    bool m_bClosed = false;
    bool m_bPaused = false;
    bool m_bStop = false;
    std::string m_fault;
    std::thread m_thread;
};

// Accepts the pupil's connections on 127.0.0.1 (or another loopback address
// given first octet lowest) and an ephemeral port.
class CScreenPeerListener {
public:
    explicit CScreenPeerListener(std::uint32_t nAddress = Address());
    ~CScreenPeerListener();
    CScreenPeerListener(const CScreenPeerListener&) = delete;
    CScreenPeerListener& operator=(const CScreenPeerListener&) = delete;

    std::uint16_t Port() const { return m_port; }
    // 127.0.0.1 as the pupil carries IPv4 addresses: first octet lowest.
    static constexpr std::uint32_t Address() { return 0x0100007F; }
    // Empty when nobody connected in time.
    std::unique_ptr<CScreenPeerConnection> Accept(std::chrono::milliseconds deadline = kPeerDeadline);

private:
    int m_fd = -1;
    std::uint16_t m_port = 0;
};

// One update of a demo stream as a viewer receives it, up to its frame end:
// the geometries sent before it (one more for each viewer that joined
// meanwhile), the tiles and the cursor.
struct CDemoFrame {
    std::vector<CDemoActivate> activates;
    std::vector<CDemoTile> tiles;
    bool bCursor = false;
    CDemoMoveCursor cursor;
};

// Waits for the next demo frame end after frame index `from`, reads the
// update before it and moves `from` past it. False on a time-out, or on a
// message that has no place in a demo stream or comes out of order (a
// geometry after a tile, anything after the cursor).
bool NextDemoFrame(const CScreenPeerConnection& conn, std::size_t& from, CDemoFrame& frame,
                   std::chrono::milliseconds deadline = kPeerDeadline);

}  // namespace ombrix::test::screen
