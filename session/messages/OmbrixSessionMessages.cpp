#include "OmbrixSessionMessages.h"

#include "OmbrixLog.h"

bool COmbrixMessageHandShake::Serialize(COmbrixBaseStorage& storage) const
{
    try {
        if (!COmbrixMessageBase::Serialize(storage)) {
            return false;
        }
        return storage << m_nMCSId;
    }
    OMBRIX_CATCH_ALL(return false;)
}

bool COmbrixMessageHandShake::Deserialize(COmbrixBaseStorage& storage)
{
    try {
        if (!COmbrixMessageBase::Deserialize(storage)) {
            return false;
        }
        if (!HasBody()) {
            return true;
        }
        return storage >> m_nMCSId;
    }
    OMBRIX_CATCH_ALL(return false;)
}

void COmbrixMessageHandShake::ToString(std::string& text) const
{
    COmbrixMessageBase::ToString(text);
    DumpField(text, "m_nMCSId", m_nMCSId);
}

bool COmbrixMessageStudentData::Serialize(COmbrixBaseStorage& storage) const
{
    try {
        if (!COmbrixMessageBase::Serialize(storage)) {
            return false;
        }
        bool result = storage.WriteWString(m_strUsername);
        result &= storage.WriteWString(m_strNickname);
        result &= storage.WriteWString(m_strClassroomName);
        result &= storage << m_nMCSId;
        result &= storage.WriteWString(m_strMachineName);
        result &= storage.WriteString(m_strMachineId);
        result &= storage.WriteWString(m_strOSName);
        result &= storage.WriteString(m_strAppVersion);
        result &= storage << m_nAppBuild;
        result &= storage << m_nAppType;
        result &= storage << m_nMACAddress;
        return result;
    }
    OMBRIX_CATCH_ALL(return false;)
}

bool COmbrixMessageStudentData::Deserialize(COmbrixBaseStorage& storage)
{
    try {
        if (!COmbrixMessageBase::Deserialize(storage)) {
            return false;
        }
        if (!HasBody()) {
            return true;
        }
        bool result = storage.ReadWString(m_strUsername);
        result &= storage.ReadWString(m_strNickname);
        result &= storage.ReadWString(m_strClassroomName);
        result &= storage >> m_nMCSId;
        result &= storage.ReadWString(m_strMachineName);
        result &= storage.ReadString(m_strMachineId);
        result &= storage.ReadWString(m_strOSName);
        result &= storage.ReadString(m_strAppVersion);
        result &= storage >> m_nAppBuild;
        result &= storage >> m_nAppType;
        result &= storage >> m_nMACAddress;
        return result;
    }
    OMBRIX_CATCH_ALL(return false;)
}

void COmbrixMessageStudentData::ToString(std::string& text) const
{
    COmbrixMessageBase::ToString(text);
    DumpField(text, "m_strUsername", m_strUsername);
    DumpField(text, "m_strNickname", m_strNickname);
    DumpField(text, "m_strClassroomName", m_strClassroomName);
    DumpField(text, "m_nMCSId", m_nMCSId);
    DumpField(text, "m_strMachineName", m_strMachineName);
    DumpField(text, "m_strMachineId", m_strMachineId);
    DumpField(text, "m_strOSName", m_strOSName);
    DumpField(text, "m_strAppVersion", m_strAppVersion);
    DumpField(text, "m_nAppBuild", m_nAppBuild);
    DumpField(text, "m_nAppType", m_nAppType);
    DumpField(text, "m_nMACAddress", m_nMACAddress);
    DumpField(text, "m_nIPAddress", m_nIPAddress);
}

bool COmbrixMessageCommandConfirm::Serialize(COmbrixBaseStorage& storage) const
{
    try {
        if (!COmbrixMessageBase::Serialize(storage)) {
            return false;
        }
        return storage << m_nCommandId;
    }
    OMBRIX_CATCH_ALL(return false;)
}

bool COmbrixMessageCommandConfirm::Deserialize(COmbrixBaseStorage& storage)
{
    try {
        if (!COmbrixMessageBase::Deserialize(storage)) {
            return false;
        }
        if (!HasBody()) {
            return true;
        }
        return storage >> m_nCommandId;
    }
    OMBRIX_CATCH_ALL(return false;)
}

void COmbrixMessageCommandConfirm::ToString(std::string& text) const
{
    COmbrixMessageBase::ToString(text);
    DumpField(text, "m_nCommandId", m_nCommandId);
    DumpField(text, "m_nSendingNode", m_nSendingNode);
    DumpField(text, "m_nSenderId", m_nSenderId);
    DumpField(text, "m_nChannelId", m_nChannelId);
}

bool COmbrixMessageControl::Serialize(COmbrixBaseStorage& storage) const
{
    try {
        if (!COmbrixMessageBase::Serialize(storage)) {
            return false;
        }
        return storage << m_eControlCommand;
    }
    OMBRIX_CATCH_ALL(return false;)
}

bool COmbrixMessageControl::Deserialize(COmbrixBaseStorage& storage)
{
    try {
        if (!COmbrixMessageBase::Deserialize(storage)) {
            return false;
        }
        if (!HasBody()) {
            return true;
        }
        std::uint32_t command = 0;
        const bool result = storage >> command;
        m_eControlCommand = command;
        return result;
    }
    OMBRIX_CATCH_ALL(return false;)
}

void COmbrixMessageControl::ToString(std::string& text) const
{
    COmbrixMessageBase::ToString(text);
    DumpField(text, "m_eControlCommand", m_eControlCommand);
}

bool COmbrixMessageConnectRequest::Serialize(COmbrixBaseStorage& storage) const
{
    try {
        if (!COmbrixMessageBase::Serialize(storage)) {
            return false;
        }
        bool result = storage << m_nSourceId;
        result &= storage << m_nTargetId;
        return result;
    }
    OMBRIX_CATCH_ALL(return false;)
}

bool COmbrixMessageConnectRequest::Deserialize(COmbrixBaseStorage& storage)
{
    try {
        if (!COmbrixMessageBase::Deserialize(storage)) {
            return false;
        }
        if (!HasBody()) {
            return true;
        }
        bool result = storage >> m_nSourceId;
        result &= storage >> m_nTargetId;
        return result;
    }
    OMBRIX_CATCH_ALL(return false;)
}

void COmbrixMessageConnectRequest::ToString(std::string& text) const
{
    COmbrixMessageBase::ToString(text);
    DumpField(text, "m_nSourceId", m_nSourceId);
    DumpField(text, "m_nTargetId", m_nTargetId);
}
