#pragma once
// The discovery datagrams as a teacher writes them and as it expects the
// pupil's, byte by byte, without the project's message classes.
#include <cstdint>
#include <string>

#include "tests/support/fake_teacher/OmbrixWireBytes.h"

namespace ombrix::test::discovery {

// The sending application's description that ends the announces and the
// connect requests.
struct App {
    std::string strVersion;
    std::uint32_t nBuild = 0;
    std::uint8_t nType = 0;
};

inline CWireWriter& AppTail(CWireWriter& w, const App& app)
{
    return w.String(app.strVersion).U32(app.nBuild).U8(app.nType).U32(0);
}

inline const App kTeacherApp{"9.9", 7, 2};

inline Bytes TeacherAnnounce(std::uint32_t nFlags, const std::string& strClassroomId,
                             const std::u16string& strClassroomName = u"Room")
{
    CWireWriter w;
    w.U32(nFlags).String("TEACHER-1").WString(u"Teacher PC").String(strClassroomId).WString(strClassroomName);
    return AppTail(w, kTeacherApp).Frame(1);
}

inline Bytes TeacherConnectRequest(const std::string& strClassroomId, const std::string& strUserMachineId,
                                   const std::u16string& strUserMachineName = u"")
{
    CWireWriter w;
    w.String("TEACHER-1").WString(u"Teacher PC").String(strClassroomId).WString(u"Room");
    w.String(strUserMachineId).WString(strUserMachineName);
    return AppTail(w, kTeacherApp).Frame(6);
}

// What the pupil sends: its announce, and with a join code its connect request.
inline Bytes StudentAnnounce(const std::string& strMachineId, const std::u16string& strMachineName, const App& app)
{
    CWireWriter w;
    w.String(strMachineId).WString(strMachineName);
    return AppTail(w, app).Frame(2);
}

inline Bytes StudentConnectRequest(const std::string& strCode, const std::string& strMachineId,
                                   const std::u16string& strMachineName, const App& app)
{
    CWireWriter w;
    w.String(strCode).String(strMachineId).WString(strMachineName);
    return AppTail(w, app).Frame(5);
}

}  // namespace ombrix::test::discovery
