#pragma once
// A scripted teacher on loopback (127.0.0.1 unless told another address) for
// tests of the pupil's network code. It accepts one pupil connection on an
// ephemeral port (or the one given) and runs a script of literal byte steps
// on its own thread:
//
//   ombrix::test::CFakeTeacher teacher;
//   teacher.Expect(pdu::DomainConnectRequest(node, domain), "domain connect request")
//          .Send(pdu::DomainConnectResponse(7, domain), "domain connect response")
//          .Close();
//   ASSERT_TRUE(teacher.WaitDone()) << teacher.Failure();
//
// Steps can be appended at any time, also while earlier ones still run; they
// run in the order given. The first failing step stops the script and its
// reason is kept for Failure().
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/fake_teacher/OmbrixWireBytes.h"

namespace ombrix::test {

class CFakeTeacher {
public:
    // Each step waits this long at most for the pupil.
    static constexpr std::chrono::milliseconds kStepTimeout{10000};

    // nAddress first octet in the lowest-order byte; port 0 picks a free one.
    explicit CFakeTeacher(std::uint32_t nAddress = Address(), std::uint16_t nPort = 0);
    ~CFakeTeacher();
    CFakeTeacher(const CFakeTeacher&) = delete;
    CFakeTeacher& operator=(const CFakeTeacher&) = delete;

    // False when no listening socket could be made.
    bool IsListening() const { return m_listenFd >= 0; }
    std::uint16_t Port() const { return m_port; }
    // 127.0.0.1 as the system carries IPv4 addresses: first octet in the
    // lowest-order byte. The default listening address.
    static constexpr std::uint32_t Address() { return 0x0100007F; }
    std::uint32_t ListenAddress() const { return m_address; }

    // Reads exactly these bytes from the pupil.
    CFakeTeacher& Expect(const Bytes& bytes, const std::string& what);
    // Writes these bytes in one write call (several frames go in one segment).
    CFakeTeacher& Send(const Bytes& bytes, const std::string& what);
    // Closes the teacher's end at once.
    CFakeTeacher& Close();
    // Waits for the pupil to close its end with no further bytes.
    CFakeTeacher& ExpectClosed();
    // Reads one whole frame, whatever it holds, and keeps it for Frames():
    // for what the test learns only from the pupil (its node id).
    CFakeTeacher& ReadFrame(const std::string& what);
    // The frames ReadFrame steps kept so far, in order.
    std::vector<Bytes> Frames() const;

    // True once every step given so far has run; false when a step failed or
    // the wait ran out.
    bool WaitDone(std::chrono::milliseconds timeout = std::chrono::milliseconds(20000));
    std::string Failure() const;
    // Whether a pupil connected at all.
    bool Accepted() const;

private:
    enum class StepKind { Expect, Send, Close, ExpectClosed, ReadFrame };
    struct Step {
        StepKind kind;
        Bytes bytes;
        std::string what;
    };

    CFakeTeacher& Add(Step step);
    void Run();
    bool RunStep(const Step& step);
    // Reads exactly n bytes into out; false, with the reason kept, otherwise.
    bool ReadExactly(std::size_t n, Bytes& out, const std::string& what, std::chrono::steady_clock::time_point deadline,
                     const Bytes* pWanted = nullptr);
    bool EnsureAccepted(const std::string& what);
    // Waits until fd is readable or writable; false on deadline or stop.
    bool WaitFd(int fd, short events, std::chrono::steady_clock::time_point deadline);
    void Fail(const std::string& reason);

    int m_listenFd = -1;
    int m_connFd = -1;
    // m_connFd after a Close step: no pupil is accepted again.
    static constexpr int kClosedForGood = -2;
    int m_wakeFd = -1;  // eventfd that interrupts a waiting step on stop
    std::uint32_t m_address = Address();
    std::uint16_t m_port = 0;

    mutable std::mutex m_mutex;
    std::condition_variable m_cv;
    std::deque<Step> m_steps;
    std::size_t m_added = 0;
    std::size_t m_finished = 0;
    bool m_accepted = false;
    bool m_failed = false;
    bool m_stop = false;
    std::string m_failure;
    std::vector<Bytes> m_frames;
    std::thread m_thread;
};

// Listening TCP sockets that this process holds, from /proc.
int CountOwnListeningTcpSockets();

}  // namespace ombrix::test
