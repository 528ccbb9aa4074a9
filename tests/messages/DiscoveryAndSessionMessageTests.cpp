#include <gtest/gtest.h>

#include "tests/messages/MessageTestSupport.h"
#include "session/messages/OmbrixDiscoveryMessages.h"
#include "session/messages/OmbrixSessionMessages.h"

using namespace ombrix::messages;

using ombrix_test::Bytes;
using ombrix_test::CreateAs;
using ombrix_test::Dump;
using ombrix_test::Hex;
using ombrix_test::Parse;
using ombrix_test::Serialized;

namespace {

Bytes Body(const Bytes& message)
{
    return Bytes(message.begin() + 11, message.end());
}

}  // namespace

TEST(DiscoveryMessages, StudentLeavingWithAnEmptyIdIsTwelveBytes)
{
    EXPECT_EQ(Serialized(*COmbrixMessageFactory::Create(4)), Hex("4F 4D 42 4D 0C 00 00 00 04 00 01 00"));
}

TEST(DiscoveryMessages, TheJoinCodeComesFirstAndTheSourceAddressNeverTravels)
{
    auto request = CreateAs<COmbrixMessageStudentConnectRequest>(5);
    request->m_strClassroomCode = "ABC";
    request->m_strMachineId = "m";
    request->m_eAppType = 1;
    request->m_nIPAddress = 0x0A01A8C0;
    EXPECT_EQ(Body(Serialized(*request)), Hex("03 41 42 43 01 6D 00 00 00 00 00 00 01 00 00 00 00"));

    auto announce = CreateAs<COmbrixMessageTeacherAnnounce>(1);
    announce->m_nSenderIPAddress = 0x0A01A8C0;  // the other name of the same field
    EXPECT_EQ(announce->m_nIPAddress, 0x0A01A8C0u);
    EXPECT_EQ(Serialized(*announce), Serialized(*COmbrixMessageFactory::Create(1)));
    auto teacherRequest = CreateAs<COmbrixMessageTeacherConnectRequest>(6);
    teacherRequest->m_nIPAddress = 7;
    EXPECT_EQ(teacherRequest->m_nSenderIPAddress, 7u);
}

TEST(DiscoveryMessages, TeacherAnnounceDumpShowsTheFlagInHexAndNarrowsWideText)
{
    auto announce = CreateAs<COmbrixMessageTeacherAnnounce>(1);
    announce->m_nConnectionFlag = 0x8001;
    announce->m_strMachineId = "T1";
    announce->m_strMachineName = u"\u00E9\u4E2D";
    announce->m_strClassroomId = "C";
    announce->m_strClassroomName = u"Room";
    announce->m_strAppVersion = "1.2";
    announce->m_nAppBuild = 345;
    announce->m_eAppType = 2;
    announce->m_nSessionId = 6;
    announce->m_nIPAddress = 99;
    EXPECT_EQ(Dump(*announce), "| MessageType: COmbrixMessageTeacherAnnounce\n| \tm_nMsgVersion: 1"
                               "\n| \tm_nConnectionFlag: 0x8001\n| \tm_strMachineId: T1"
                               "\n| \tm_strMachineName: \xE9\x2D\n| \tm_strClassroomId: C"
                               "\n| \tm_strClassroomName: Room\n| \tm_strAppVersion: 1.2\n| \tm_nAppBuild: 345"
                               "\n| \tstatic_cast<ombrix::v_uint8_t>(m_eAppType): 2\n| \tm_nSessionId: 6");
    EXPECT_TRUE(announce->m_nConnectionFlag & COmbrixMessageTeacherAnnounce::kOpenEnrolment);
}

TEST(DiscoveryMessages, DumpsOfTheOtherFiveListTheirWireFields)
{
    struct Case {
        std::uint32_t type;
        const char* dump;
    };
    const Case cases[] = {
        {2, "| MessageType: COmbrixMessageStudentAnnounce\n| \tm_nMsgVersion: 1\n| \tm_strMachineId: \n| \tm_strMachineName: "
            "\n| \tm_strAppVersion: \n| \tm_nAppBuild: 0\n| \tstatic_cast<ombrix::v_uint8_t>(m_eAppType): 0"
            "\n| \tm_nSessionId: 0"},
        {3, "| MessageType: COmbrixMessageTeacherLeaving\n| \tm_nMsgVersion: 1\n| \tm_strMachineId: "
            "\n| \tm_strClassroomId: "},
        {4, "| MessageType: COmbrixMessageStudentLeaving\n| \tm_nMsgVersion: 1\n| \tm_strMachineId: "},
        {5, "| MessageType: COmbrixMessageStudentConnectRequest\n| \tm_nMsgVersion: 1\n| \tm_strClassroomCode: "
            "\n| \tm_strMachineId: \n| \tm_strMachineName: \n| \tm_strAppVersion: \n| \tm_nAppBuild: 0"
            "\n| \tstatic_cast<ombrix::v_uint8_t>(m_eAppType): 0\n| \tm_nSessionId: 0"},
        {6, "| MessageType: COmbrixMessageTeacherConnectRequest\n| \tm_nMsgVersion: 1\n| \tm_strMachineId: "
            "\n| \tm_strMachineName: \n| \tm_strClassroomId: \n| \tm_strClassroomName: \n| \tm_strUserMachineId: "
            "\n| \tm_strUserMachineName: \n| \tm_strAppVersion: \n| \tm_nAppBuild: 0"
            "\n| \tstatic_cast<ombrix::v_uint8_t>(m_eAppType): 0\n| \tm_nSessionId: 0"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Dump(*COmbrixMessageFactory::Create(c.type)), c.dump) << c.type;
    }
}

TEST(SessionMessages, HandShakeGoldenBytes)
{
    auto handShake = CreateAs<COmbrixMessageHandShake>(80);
    handShake->m_nMCSId = 1002;
    EXPECT_EQ(Serialized(*handShake), Hex("4F 4D 42 4D 0D 00 00 00 50 00 01 EA 03"));
    EXPECT_EQ(Dump(*handShake), "| MessageType: COmbrixMessageHandShake\n| \tm_nMsgVersion: 1\n| \tm_nMCSId: 1002");
}

TEST(SessionMessages, StudentDataPutsTheMachineNameBeforeItsId)
{
    auto data = CreateAs<COmbrixMessageStudentData>(90);
    EXPECT_EQ(Body(Serialized(*data)), Bytes(25, 0));
    data->m_strUsername = u"u";
    data->m_nMCSId = 0x0102;
    data->m_strMachineName = u"n";
    data->m_strMachineId = "i";
    data->m_nAppType = 1;
    data->m_nMACAddress = 0x0000665544332211;
    data->m_nIPAddress = 0x0100007F;
    EXPECT_EQ(Body(Serialized(*data)), Hex("01 75 00 00 00 02 01 01 6E 00 01 69 00 00 00 00 00 00 01 00 00 00"
                                           "11 22 33 44 55 66 00 00"));
    EXPECT_EQ(Dump(*data), "| MessageType: COmbrixMessageStudentData\n| \tm_nMsgVersion: 1\n| \tm_strUsername: u"
                           "\n| \tm_strNickname: \n| \tm_strClassroomName: \n| \tm_nMCSId: 258\n| \tm_strMachineName: n"
                           "\n| \tm_strMachineId: i\n| \tm_strOSName: \n| \tm_strAppVersion: \n| \tm_nAppBuild: 0"
                           "\n| \tm_nAppType: 1\n| \tm_nMACAddress: 112516402455057\n| \tm_nIPAddress: 16777343");
}

TEST(SessionMessages, CommandConfirmDumpsTheCarrierFieldsButSendsOnlyTheCommand)
{
    auto confirm = CreateAs<COmbrixMessageCommandConfirm>(91);
    confirm->m_nCommandId = 32;
    confirm->m_nSendingNode = -3;
    confirm->m_nSenderId = 5;
    confirm->m_nChannelId = 1001;
    EXPECT_EQ(Serialized(*confirm), Hex("4F 4D 42 4D 0F 00 00 00 5B 00 01 20 00 00 00"));
    EXPECT_EQ(Dump(*confirm), "| MessageType: COmbrixMessageCommandConfirm\n| \tm_nMsgVersion: 1\n| \tm_nCommandId: 32"
                              "\n| \tm_nSendingNode: -3\n| \tm_nSenderId: 5\n| \tm_nChannelId: 1001");

    auto control = CreateAs<COmbrixMessageControl>(93);
    control->m_eControlCommand = 7;
    EXPECT_EQ(Serialized(*control), Hex("4F 4D 42 4D 0F 00 00 00 5D 00 01 07 00 00 00"));
    EXPECT_EQ(Dump(*control), "| MessageType: COmbrixMessageControl\n| \tm_nMsgVersion: 1\n| \tm_eControlCommand: 7");

    auto connect = CreateAs<COmbrixMessageConnectRequest>(94);
    connect->m_nSourceId = 1002;
    connect->m_nTargetId = 9;
    EXPECT_EQ(Serialized(*connect), Hex("4F 4D 42 4D 13 00 00 00 5E 00 01 EA 03 00 00 09 00 00 00"));
    EXPECT_EQ(Dump(*connect),
              "| MessageType: COmbrixMessageConnectRequest\n| \tm_nMsgVersion: 1\n| \tm_nSourceId: 1002\n| \tm_nTargetId: 9");
}
