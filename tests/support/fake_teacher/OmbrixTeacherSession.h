#pragma once
// The teacher's side of one classroom session, on top of the scripted
// teacher: the commands it sends inside channel-sends and the confirmations
// and student data it expects back, written byte by byte like the PDUs, and
// the whole join as literal steps.
//
//   CFakeTeacher teacher;
//   CTeacherSession session(teacher);
//   ASSERT_TRUE(session.Join(StudentDataFields{...})) << session.Failure();
//   teacher.Send(session.Command(cmd::Empty(34)), "attention stop")
//          .Expect(session.Confirm(34), "its confirmation");
#include <cstdint>
#include <string>
#include <vector>

#include "tests/support/fake_teacher/OmbrixFakeTeacher.h"
#include "tests/support/fake_teacher/OmbrixWireBytes.h"

namespace ombrix::test {

constexpr std::uint32_t kClassDomain = 0x5250454D;
constexpr std::uint16_t kClassChannel = 1001;
constexpr std::int64_t kTeacherNodeId = 0x0000123400005678;
// The teacher's own MCS user id, the sender of its commands.
constexpr std::uint16_t kTeacherUserId = 7;
constexpr std::int32_t kOwnLeaveReason = static_cast<std::int32_t>(0xC065006C);

// The inner messages of the classroom session.
namespace cmd {

// A message whose body is empty (30, 31, 34, 35, 36, 43, 51, 66, 71, ...).
inline Bytes Empty(std::uint16_t type)
{
    return CWireWriter().Frame(type);
}

inline Bytes CommandConfirm(std::uint32_t commandId)
{
    return CWireWriter().U32(commandId).Frame(91);
}

struct TextScreen {
    std::u16string text = u"Eyes on me";
    std::u16string font = u"Arial";
    std::int32_t size = 24;
    std::uint32_t textColor = 0x0000FF;
    std::uint32_t backColor = 0x00FF00;
    std::uint32_t align = 0x102;
    bool bold = true;
    bool underline = false;
    bool italic = true;
};

inline Bytes BlankScreenText(const TextScreen& t)
{
    return CWireWriter()
        .WString(t.text)
        .WString(t.font)
        .I32(t.size)
        .U32(t.textColor)
        .U32(t.backColor)
        .U32(t.align)
        .U8(t.bold ? 1 : 0)
        .U8(t.underline ? 1 : 0)
        .U8(t.italic ? 1 : 0)
        .Frame(32);
}

inline Bytes BlankScreenImage(const std::u16string& file)
{
    return CWireWriter().WString(file).Frame(33);
}

inline Bytes FrameRequest(std::uint32_t cx, std::uint32_t cy, std::uint16_t quality)
{
    return CWireWriter().U32(cx).U32(cy).U16(quality).Frame(40);
}

inline Bytes LiveViewStart(std::uint32_t compression, std::uint32_t maxFps)
{
    return CWireWriter().U32(compression).U32(maxFps).Frame(42);
}

// The sender's address and id are the receiver's to fill; the address goes
// on the wire all the same.
inline Bytes DemoStart(std::uint16_t option, std::uint32_t address, std::uint16_t port, std::uint32_t demoId)
{
    return CWireWriter().U16(option).U32(address).U16(port).U32(demoId).Frame(50);
}

inline Bytes DemoSetPreferences(std::uint16_t option)
{
    return CWireWriter().U16(option).Frame(52);
}

inline Bytes DemoMoveCursor(std::int16_t x, std::int16_t y)
{
    return CWireWriter().U16(static_cast<std::uint16_t>(x)).U16(static_cast<std::uint16_t>(y)).Frame(54);
}

// The address as it lies in memory (first octet lowest); the port in host
// order, as every port but the remote-control one.
inline Bytes ShowcaseStart(std::uint32_t address, std::uint16_t port, std::uint32_t option, std::uint32_t demoId,
                           std::uint16_t sourceUserId)
{
    return CWireWriter().U32(address).U16(port).U32(option).U32(demoId).U16(sourceUserId).Frame(65);
}

// The port travels in network byte order.
inline Bytes RemoteControlStart(std::uint32_t address, std::uint16_t portNetworkOrder, std::uint32_t option,
                                std::uint32_t demoId)
{
    return CWireWriter().U32(address).U16(portNetworkOrder).U32(option).U32(demoId).Frame(70);
}

inline Bytes HookCommand(std::uint32_t type, std::uint32_t mousePos, std::uint32_t mouseFlags, std::uint32_t scanCode,
                         std::uint32_t virtualKey = 0)
{
    return CWireWriter().U32(type).U32(mousePos).U32(mouseFlags).U32(scanCode).U32(virtualKey).Frame(73);
}

inline Bytes DataContainer(std::uint32_t type, const Bytes& data)
{
    return CWireWriter().U32(type).U32(static_cast<std::uint32_t>(data.size())).Raw(data).Frame(92);
}

// UTF-16LE without a terminator, as a web address or a nickname travels.
inline Bytes Utf16(const std::u16string& text)
{
    CWireWriter w;
    for (char16_t c : text) {
        w.U16(static_cast<std::uint16_t>(c));
    }
    return w.Body();
}

inline Bytes Control(std::uint32_t command)
{
    return CWireWriter().U32(command).Frame(93);
}

// What the pupil says about itself once it has its user id.
struct StudentDataFields {
    std::u16string userName = u"pupil";
    std::u16string nickname;  // the user name goes when it is empty
    std::u16string classroomName = u"Room";
    std::uint16_t userId = 0;
    std::u16string machineName = u"PC";
    std::string machineId = "PUPIL";
    std::u16string osName = u"Linux";
    std::string appVersion = "1.2";
    std::uint32_t appBuild = 0x01020304;
    std::uint32_t appType = 1;
    std::uint64_t mac = 0;
};

inline Bytes StudentData(const StudentDataFields& f)
{
    return CWireWriter()
        .WString(f.userName)
        .WString(f.nickname.empty() ? f.userName : f.nickname)
        .WString(f.classroomName)
        .U16(f.userId)
        .WString(f.machineName)
        .String(f.machineId)
        .WString(f.osName)
        .String(f.appVersion)
        .U32(f.appBuild)
        .U32(f.appType)
        .U64(f.mac)
        .Frame(90);
}

}  // namespace cmd

class CTeacherSession {
public:
    explicit CTeacherSession(CFakeTeacher& teacher, std::uint16_t userId = 1005) : m_teacher(teacher), m_userId(userId)
    {
    }

    std::uint16_t UserId() const { return m_userId; }
    std::int64_t PupilNode() const { return m_pupilNode; }
    const std::string& Failure() const { return m_failure; }

    // Reads the pupil's domain connect request and learns its node id from
    // it; the rest of the request must be as the pupil always writes it.
    bool ReadConnectRequest()
    {
        const std::size_t before = m_teacher.Frames().size();
        m_teacher.ReadFrame("domain connect request");
        if (!m_teacher.WaitDone()) {
            return Fail(m_teacher.Failure());
        }
        const std::vector<Bytes> frames = m_teacher.Frames();
        if (frames.size() != before + 1 || frames.back().size() < 19) {
            return Fail("no domain connect request");
        }
        const Bytes& request = frames.back();
        std::uint64_t node = 0;
        for (int i = 0; i < 8; ++i) {
            node |= static_cast<std::uint64_t>(request[11 + i]) << (8 * i);
        }
        m_pupilNode = static_cast<std::int64_t>(node);
        if (request != pdu::DomainConnectRequest(m_pupilNode, kClassDomain)) {
            return Fail("unexpected domain connect request " + HexDump(request));
        }
        return true;
    }

    // The whole join up to the confirmation of the pupil's channel, every
    // PDU checked byte for byte; student data with the granted user id.
    bool Join(cmd::StudentDataFields studentData)
    {
        studentData.userId = m_userId;
        return JoinWith(&studentData);
    }
    // The same for a pupil whose student data the test cannot know: the
    // student data is read whole and must come on the class channel.
    bool JoinReadingStudentData() { return JoinWith(nullptr); }

    // The student data of the last join that read it: its ChannelSend frame.
    const Bytes& StudentDataFrame() const { return m_studentData; }

    // A command from the teacher on the pupil's own channel.
    Bytes Command(const Bytes& inner) const
    {
        return pdu::ChannelSend(kTeacherNodeId, kClassDomain, kTeacherUserId, m_userId, inner);
    }
    // What the pupil sends, as the teacher reads it.
    Bytes FromPupil(std::uint16_t channel, const Bytes& inner) const
    {
        return pdu::ChannelSend(m_pupilNode, kClassDomain, m_userId, channel, inner);
    }
    Bytes Confirm(std::uint32_t commandId, std::uint16_t channel = kClassChannel) const
    {
        return FromPupil(channel, cmd::CommandConfirm(commandId));
    }
    // The pupil's leave: its user goes, then its domain disconnect with the
    // reason, then it closes.
    void ExpectLeave(std::int32_t reason)
    {
        m_teacher.Expect(pdu::DeleteListUsers(kClassDomain, {{m_userId, m_pupilNode}}), "delete list users")
            .Expect(pdu::DomainDisconnect(m_pupilNode, kClassDomain, reason), "domain disconnect")
            .ExpectClosed();
    }

private:
    bool JoinWith(const cmd::StudentDataFields* pStudentData)
    {
        if (!ReadConnectRequest()) {
            return false;
        }
        m_teacher.Send(pdu::DomainConnectResponse(kTeacherNodeId, kClassDomain), "domain connect response")
            .Expect(pdu::ListNodes(kClassDomain, {m_pupilNode}), "list nodes")
            .Expect(pdu::UserIdRequest(m_pupilNode, kClassDomain), "user id request")
            .Send(pdu::UserIdResponse(m_pupilNode, kClassDomain, m_userId), "user id response")
            .Expect(pdu::ChannelJoinRequest(kClassDomain, m_pupilNode, m_userId, m_userId), "channel join request");
        const std::size_t nFrames = m_teacher.Frames().size();
        if (pStudentData != nullptr) {
            m_teacher.Expect(FromPupil(kClassChannel, cmd::StudentData(*pStudentData)), "student data");
        } else {
            m_teacher.ReadFrame("student data");
        }
        m_teacher.Send(pdu::ChannelJoinResponse(kClassDomain, m_pupilNode, m_userId, m_userId), "channel join response")
            .Expect(Confirm(16, m_userId), "confirmation of the joined channel");
        if (!m_teacher.WaitDone()) {
            return Fail(m_teacher.Failure());
        }
        if (pStudentData == nullptr) {
            const std::vector<Bytes> frames = m_teacher.Frames();
            // ChannelSend header, its fixed fields, then the inner frame.
            const std::size_t inner = 11 + 8 + 4 + 2 + 2 + 1 + 1 + 4;
            if (frames.size() != nFrames + 1 || frames.back().size() < inner + 11 || frames.back()[8] != 20 ||
                frames.back()[25] != (kClassChannel & 0xFF) || frames.back()[26] != (kClassChannel >> 8) ||
                frames.back()[inner + 8] != 90) {
                return Fail("no student data on the class channel");
            }
            m_studentData = frames.back();
        }
        return true;
    }

    bool Fail(const std::string& reason)
    {
        m_failure = reason;
        return false;
    }

    CFakeTeacher& m_teacher;
    const std::uint16_t m_userId;
    std::int64_t m_pupilNode = 0;
    std::string m_failure;
    Bytes m_studentData;
};

}  // namespace ombrix::test
