#include "OmbrixDiscoveryMessages.h"

#include "OmbrixLog.h"

namespace {

const char kAppTypeLabel[] = "static_cast<ombrix::v_uint8_t>(m_eAppType)";

// The application type is kept only when its byte was there.
bool ReadAppType(COmbrixBaseStorage& storage, std::uint8_t& appType)
{
    std::uint8_t value = 0;
    if (!storage.ReadUInt8(value)) {
        return false;
    }
    appType = value;
    return true;
}

}  // namespace

bool COmbrixMessageTeacherAnnounce::Serialize(COmbrixBaseStorage& storage) const
{
    try {
        if (!COmbrixMessageBase::Serialize(storage)) {
            return false;
        }
        bool result = storage << m_nConnectionFlag;
        result &= storage.WriteString(m_strMachineId);
        result &= storage.WriteWString(m_strMachineName);
        result &= storage.WriteString(m_strClassroomId);
        result &= storage.WriteWString(m_strClassroomName);
        result &= storage.WriteString(m_strAppVersion);
        result &= storage << m_nAppBuild;
        result &= storage.WriteUInt8(m_eAppType);
        result &= storage << m_nSessionId;
        return result;
    }
    OMBRIX_CATCH_ALL(return false;)
}

bool COmbrixMessageTeacherAnnounce::Deserialize(COmbrixBaseStorage& storage)
{
    try {
        if (!COmbrixMessageBase::Deserialize(storage)) {
            return false;
        }
        if (!HasBody()) {
            return true;
        }
        bool result = storage >> m_nConnectionFlag;
        result &= storage.ReadString(m_strMachineId);
        result &= storage.ReadWString(m_strMachineName);
        result &= storage.ReadString(m_strClassroomId);
        result &= storage.ReadWString(m_strClassroomName);
        result &= storage.ReadString(m_strAppVersion);
        result &= storage >> m_nAppBuild;
        result &= ReadAppType(storage, m_eAppType);
        result &= storage >> m_nSessionId;
        return result;
    }
    OMBRIX_CATCH_ALL(return false;)
}

void COmbrixMessageTeacherAnnounce::ToString(std::string& text) const
{
    COmbrixMessageBase::ToString(text);
    DumpHexField(text, "m_nConnectionFlag", m_nConnectionFlag);
    DumpField(text, "m_strMachineId", m_strMachineId);
    DumpField(text, "m_strMachineName", m_strMachineName);
    DumpField(text, "m_strClassroomId", m_strClassroomId);
    DumpField(text, "m_strClassroomName", m_strClassroomName);
    DumpField(text, "m_strAppVersion", m_strAppVersion);
    DumpField(text, "m_nAppBuild", m_nAppBuild);
    DumpField(text, kAppTypeLabel, m_eAppType);
    DumpField(text, "m_nSessionId", m_nSessionId);
}

bool COmbrixMessageStudentAnnounce::Serialize(COmbrixBaseStorage& storage) const
{
    try {
        if (!COmbrixMessageBase::Serialize(storage)) {
            return false;
        }
        bool result = storage.WriteString(m_strMachineId);
        result &= storage.WriteWString(m_strMachineName);
        result &= storage.WriteString(m_strAppVersion);
        result &= storage << m_nAppBuild;
        result &= storage.WriteUInt8(m_eAppType);
        result &= storage << m_nSessionId;
        return result;
    }
    OMBRIX_CATCH_ALL(return false;)
}

bool COmbrixMessageStudentAnnounce::Deserialize(COmbrixBaseStorage& storage)
{
    try {
        if (!COmbrixMessageBase::Deserialize(storage)) {
            return false;
        }
        if (!HasBody()) {
            return true;
        }
        bool result = storage.ReadString(m_strMachineId);
        result &= storage.ReadWString(m_strMachineName);
        result &= storage.ReadString(m_strAppVersion);
        result &= storage >> m_nAppBuild;
        result &= ReadAppType(storage, m_eAppType);
        result &= storage >> m_nSessionId;
        return result;
    }
    OMBRIX_CATCH_ALL(return false;)
}

void COmbrixMessageStudentAnnounce::ToString(std::string& text) const
{
    COmbrixMessageBase::ToString(text);
    DumpField(text, "m_strMachineId", m_strMachineId);
    DumpField(text, "m_strMachineName", m_strMachineName);
    DumpField(text, "m_strAppVersion", m_strAppVersion);
    DumpField(text, "m_nAppBuild", m_nAppBuild);
    DumpField(text, kAppTypeLabel, m_eAppType);
    DumpField(text, "m_nSessionId", m_nSessionId);
}

bool COmbrixMessageTeacherLeaving::Serialize(COmbrixBaseStorage& storage) const
{
    try {
        if (!COmbrixMessageBase::Serialize(storage)) {
            return false;
        }
        bool result = storage.WriteString(m_strMachineId);
        result &= storage.WriteString(m_strClassroomId);
        return result;
    }
    OMBRIX_CATCH_ALL(return false;)
}

bool COmbrixMessageTeacherLeaving::Deserialize(COmbrixBaseStorage& storage)
{
    try {
        if (!COmbrixMessageBase::Deserialize(storage)) {
            return false;
        }
        if (!HasBody()) {
            return true;
        }
        bool result = storage.ReadString(m_strMachineId);
        result &= storage.ReadString(m_strClassroomId);
        return result;
    }
    OMBRIX_CATCH_ALL(return false;)
}

void COmbrixMessageTeacherLeaving::ToString(std::string& text) const
{
    COmbrixMessageBase::ToString(text);
    DumpField(text, "m_strMachineId", m_strMachineId);
    DumpField(text, "m_strClassroomId", m_strClassroomId);
}

bool COmbrixMessageStudentLeaving::Serialize(COmbrixBaseStorage& storage) const
{
    try {
        if (!COmbrixMessageBase::Serialize(storage)) {
            return false;
        }
        return storage.WriteString(m_strMachineId);
    }
    OMBRIX_CATCH_ALL(return false;)
}

bool COmbrixMessageStudentLeaving::Deserialize(COmbrixBaseStorage& storage)
{
    try {
        if (!COmbrixMessageBase::Deserialize(storage)) {
            return false;
        }
        if (!HasBody()) {
            return true;
        }
        return storage.ReadString(m_strMachineId);
    }
    OMBRIX_CATCH_ALL(return false;)
}

void COmbrixMessageStudentLeaving::ToString(std::string& text) const
{
    COmbrixMessageBase::ToString(text);
    DumpField(text, "m_strMachineId", m_strMachineId);
}

bool COmbrixMessageStudentConnectRequest::Serialize(COmbrixBaseStorage& storage) const
{
    try {
        if (!COmbrixMessageBase::Serialize(storage)) {
            return false;
        }
        bool result = storage.WriteString(m_strClassroomCode);
        result &= storage.WriteString(m_strMachineId);
        result &= storage.WriteWString(m_strMachineName);
        result &= storage.WriteString(m_strAppVersion);
        result &= storage << m_nAppBuild;
        result &= storage.WriteUInt8(m_eAppType);
        result &= storage << m_nSessionId;
        return result;
    }
    OMBRIX_CATCH_ALL(return false;)
}

bool COmbrixMessageStudentConnectRequest::Deserialize(COmbrixBaseStorage& storage)
{
    try {
        if (!COmbrixMessageBase::Deserialize(storage)) {
            return false;
        }
        if (!HasBody()) {
            return true;
        }
        bool result = storage.ReadString(m_strClassroomCode);
        result &= storage.ReadString(m_strMachineId);
        result &= storage.ReadWString(m_strMachineName);
        result &= storage.ReadString(m_strAppVersion);
        result &= storage >> m_nAppBuild;
        result &= ReadAppType(storage, m_eAppType);
        result &= storage >> m_nSessionId;
        return result;
    }
    OMBRIX_CATCH_ALL(return false;)
}

void COmbrixMessageStudentConnectRequest::ToString(std::string& text) const
{
    COmbrixMessageBase::ToString(text);
    DumpField(text, "m_strClassroomCode", m_strClassroomCode);
    DumpField(text, "m_strMachineId", m_strMachineId);
    DumpField(text, "m_strMachineName", m_strMachineName);
    DumpField(text, "m_strAppVersion", m_strAppVersion);
    DumpField(text, "m_nAppBuild", m_nAppBuild);
    DumpField(text, kAppTypeLabel, m_eAppType);
    DumpField(text, "m_nSessionId", m_nSessionId);
}

bool COmbrixMessageTeacherConnectRequest::Serialize(COmbrixBaseStorage& storage) const
{
    try {
        if (!COmbrixMessageBase::Serialize(storage)) {
            return false;
        }
        bool result = storage.WriteString(m_strMachineId);
        result &= storage.WriteWString(m_strMachineName);
        result &= storage.WriteString(m_strClassroomId);
        result &= storage.WriteWString(m_strClassroomName);
        result &= storage.WriteString(m_strUserMachineId);
        result &= storage.WriteWString(m_strUserMachineName);
        result &= storage.WriteString(m_strAppVersion);
        result &= storage << m_nAppBuild;
        result &= storage.WriteUInt8(m_eAppType);
        result &= storage << m_nSessionId;
        return result;
    }
    OMBRIX_CATCH_ALL(return false;)
}

bool COmbrixMessageTeacherConnectRequest::Deserialize(COmbrixBaseStorage& storage)
{
    try {
        if (!COmbrixMessageBase::Deserialize(storage)) {
            return false;
        }
        if (!HasBody()) {
            return true;
        }
        bool result = storage.ReadString(m_strMachineId);
        result &= storage.ReadWString(m_strMachineName);
        result &= storage.ReadString(m_strClassroomId);
        result &= storage.ReadWString(m_strClassroomName);
        result &= storage.ReadString(m_strUserMachineId);
        result &= storage.ReadWString(m_strUserMachineName);
        result &= storage.ReadString(m_strAppVersion);
        result &= storage >> m_nAppBuild;
        result &= ReadAppType(storage, m_eAppType);
        result &= storage >> m_nSessionId;
        return result;
    }
    OMBRIX_CATCH_ALL(return false;)
}

void COmbrixMessageTeacherConnectRequest::ToString(std::string& text) const
{
    COmbrixMessageBase::ToString(text);
    DumpField(text, "m_strMachineId", m_strMachineId);
    DumpField(text, "m_strMachineName", m_strMachineName);
    DumpField(text, "m_strClassroomId", m_strClassroomId);
    DumpField(text, "m_strClassroomName", m_strClassroomName);
    DumpField(text, "m_strUserMachineId", m_strUserMachineId);
    DumpField(text, "m_strUserMachineName", m_strUserMachineName);
    DumpField(text, "m_strAppVersion", m_strAppVersion);
    DumpField(text, "m_nAppBuild", m_nAppBuild);
    DumpField(text, kAppTypeLabel, m_eAppType);
    DumpField(text, "m_nSessionId", m_nSessionId);
}
