// The fake teacher is the yardstick of the network tests, so it is checked on
// its own: its PDU builder against literal bytes, and its script runner
// against a plain socket client.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "tests/support/fake_teacher/OmbrixFakeTeacher.h"

using namespace ombrix::test;

namespace {

struct LiteralCase {
    const char* name;
    Bytes built;
    Bytes literal;
};

class CPlainClient {
public:
    explicit CPlainClient(std::uint16_t port)
    {
        m_fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        addr.sin_port = htons(port);
        m_connected = ::connect(m_fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
    }
    ~CPlainClient() { Close(); }
    bool Connected() const { return m_connected; }
    void Write(const Bytes& b) { ASSERT_EQ(::send(m_fd, b.data(), b.size(), MSG_NOSIGNAL), ssize_t(b.size())); }
    Bytes Read(std::size_t n)
    {
        Bytes out(n);
        std::size_t done = 0;
        while (done < n) {
            const ssize_t r = ::recv(m_fd, out.data() + done, n - done, 0);
            if (r <= 0) {
                break;
            }
            done += std::size_t(r);
        }
        out.resize(done);
        return out;
    }
    void Close()
    {
        if (m_fd >= 0) {
            ::close(m_fd);
            m_fd = -1;
        }
    }

private:
    int m_fd = -1;
    bool m_connected = false;
};

}  // namespace

TEST(FakeTeacherWireBytes, BuilderMatchesLiteralBytes)
{
    const LiteralCase cases[] = {
        {"header-only keyboard lock", pdu::LockKeyboard(), {0x4F, 0x4D, 0x42, 0x4D, 0x0B, 0, 0, 0, 0x1E, 0x00, 0x01}},
        {"user id request",
         pdu::UserIdRequest(0x0102030405060708, 0x5250454D),
         {0x4F, 0x4D, 0x42, 0x4D, 33, 0, 0, 0, 13, 0, 1,                    // header, 11 + 22
          0x08, 0x07, 0x06, 0x05, 0x04, 0x03, 0x02, 0x01,                   // requesting node
          0x4D, 0x45, 0x50, 0x52,                                           // domain
          0, 0, 0, 0,                                                       // user handle
          0, 0,                                                             // user id
          0, 0, 0, 0}},                                                     // reason
        {"channel send with sender 0x1234 on channel 1001, empty payload",
         pdu::ChannelSend(-2, 1, 0x1234, 1001, {}),
         {0x4F, 0x4D, 0x42, 0x4D, 33, 0, 0, 0, 20, 0, 1,
          0xFE, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,                   // sending node -2
          1, 0, 0, 0,                                                       // domain
          0x34, 0x12, 0xE9, 0x03,                                           // sender, channel
          0x00, 0xC0,                                                       // priority, segmentation
          0, 0, 0, 0}},                                                     // payload length
        {"delete list users with one entry",
         pdu::DeleteListUsers(7, {{1002, 5}}),
         {0x4F, 0x4D, 0x42, 0x4D, 29, 0, 0, 0, 18, 0, 1,
          7, 0, 0, 0, 1, 0, 0, 0,
          0xEA, 0x03, 5, 0, 0, 0, 0, 0, 0, 0}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(HexDump(c.built), HexDump(c.literal)) << c.name;
    }

    // An all-zero domain connect is 56 bytes: the header and 45 zero bytes.
    const Bytes zero = pdu::DomainConnect(10, 0, 0, 0, 0, 0, 0);
    ASSERT_EQ(zero.size(), 56u);
    EXPECT_EQ(Bytes(zero.begin(), zero.begin() + 11),
              (Bytes{0x4F, 0x4D, 0x42, 0x4D, 56, 0, 0, 0, 10, 0, 1}));
    EXPECT_EQ(Bytes(zero.begin() + 11, zero.end()), Bytes(45, 0));
}

TEST(FakeTeacherScript, RunsExpectSendAndClose)
{
    CFakeTeacher teacher;
    ASSERT_TRUE(teacher.IsListening());
    teacher.Expect({1, 2, 3}, "three bytes").Send({9, 8}, "reply").ExpectClosed();

    CPlainClient client(teacher.Port());
    ASSERT_TRUE(client.Connected());
    client.Write({1, 2});
    client.Write({3});
    EXPECT_EQ(client.Read(2), (Bytes{9, 8}));
    client.Close();
    EXPECT_TRUE(teacher.WaitDone()) << teacher.Failure();
    EXPECT_TRUE(teacher.Accepted());
}

TEST(FakeTeacherScript, ReportsWrongBytesAndEarlyClose)
{
    struct Case {
        const char* name;
        Bytes sent;
        bool closeAfter;
        const char* failureStart;
    } cases[] = {
        {"wrong byte", {1, 2, 4}, false, "wrong bytes for 'three bytes'"},
        {"closed early", {1}, true, "pupil closed while expecting 'three bytes'"},
    };
    for (const auto& c : cases) {
        CFakeTeacher teacher;
        teacher.Expect({1, 2, 3}, "three bytes");
        CPlainClient client(teacher.Port());
        client.Write(c.sent);
        if (c.closeAfter) {
            client.Close();
        }
        EXPECT_FALSE(teacher.WaitDone()) << c.name;
        EXPECT_EQ(teacher.Failure().rfind(c.failureStart, 0), 0u) << c.name << ": " << teacher.Failure();
    }
}

// After its own close the teacher takes no second connection: a step that
// follows fails at once instead of waiting for a pupil to come back.
TEST(FakeTeacherScript, StepAfterTheTeachersCloseFails)
{
    CFakeTeacher teacher;
    CPlainClient client(teacher.Port());
    teacher.Close();
    ASSERT_TRUE(teacher.WaitDone()) << teacher.Failure();
    CPlainClient second(teacher.Port());
    teacher.Send({1}, "after the close");
    EXPECT_FALSE(teacher.WaitDone());
    EXPECT_EQ(teacher.Failure(), "connection already closed before 'after the close'");
}

TEST(FakeTeacherScript, StepsAddedLaterRunInOrder)
{
    CFakeTeacher teacher;
    CPlainClient client(teacher.Port());
    teacher.Send({1}, "first");
    EXPECT_EQ(client.Read(1), Bytes{1});
    teacher.Expect({2}, "second").Send({3}, "third").Close();
    client.Write({2});
    EXPECT_EQ(client.Read(1), Bytes{3});
    EXPECT_EQ(client.Read(1), Bytes{});  // the teacher's close
    EXPECT_TRUE(teacher.WaitDone()) << teacher.Failure();
}
