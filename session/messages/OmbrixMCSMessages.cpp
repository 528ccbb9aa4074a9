#include "OmbrixMCSMessages.h"

#include "OmbrixLog.h"

// Every write and read is attempted; a step that fails only makes the result
// false. Lists append an element only when it was read whole, and stop at the
// first failed read, so a count never sizes anything by itself.

bool COmbrixMessageListNodes::Serialize(COmbrixBaseStorage& storage) const
{
    try {
        if (!COmbrixMessageBase::Serialize(storage)) {
            return false;
        }
        bool result = storage << m_domain;
        result &= storage << static_cast<std::uint32_t>(m_vecIds.size());
        for (std::int64_t id : m_vecIds) {
            result &= storage << static_cast<std::uint64_t>(id);
        }
        return result;
    }
    OMBRIX_CATCH_ALL(return false;)
}

bool COmbrixMessageListNodes::Deserialize(COmbrixBaseStorage& storage)
{
    try {
        if (!COmbrixMessageBase::Deserialize(storage)) {
            return false;
        }
        if (!HasBody()) {
            return true;
        }
        bool result = storage >> m_domain;
        std::uint32_t count = 0;
        result &= storage >> count;
        for (std::uint32_t i = 0; result && i < count; ++i) {
            std::uint64_t id = 0;
            result = storage >> id;
            if (result) {
                m_vecIds.push_back(static_cast<std::int64_t>(id));
            }
        }
        return result;
    }
    OMBRIX_CATCH_ALL(return false;)
}

void COmbrixMessageListNodes::ToString(std::string& text) const
{
    COmbrixMessageBase::ToString(text);
    DumpField(text, "m_domain", m_domain);
    for (std::int64_t id : m_vecIds) {
        DumpField(text, "m_vecIds[nIndex]", static_cast<std::uint64_t>(id));
    }
}

bool COmbrixMessageDeleteListUsers::GetUserInfo(std::size_t index, std::uint16_t& userId, std::int64_t& nodeId) const
{
    try {
        if (index >= m_vecUserInfo.size()) {
            OMBRIX_LOG(3, "COmbrixMessageDeleteListUsers::GetUserInfo - invalid index.");
            return false;
        }
        userId = m_vecUserInfo[index].nUserId;
        nodeId = m_vecUserInfo[index].nNodeId;
        return true;
    }
    OMBRIX_CATCH_ALL(return false;)
}

bool COmbrixMessageDeleteListUsers::Serialize(COmbrixBaseStorage& storage) const
{
    try {
        if (!COmbrixMessageBase::Serialize(storage)) {
            return false;
        }
        bool result = storage << m_domain;
        result &= storage << static_cast<std::uint32_t>(m_vecUserInfo.size());
        for (const auto& info : m_vecUserInfo) {
            result &= storage << info.nUserId;
            result &= storage << info.nNodeId;
        }
        return result;
    }
    OMBRIX_CATCH_ALL(return false;)
}

bool COmbrixMessageDeleteListUsers::Deserialize(COmbrixBaseStorage& storage)
{
    try {
        if (!COmbrixMessageBase::Deserialize(storage)) {
            return false;
        }
        if (!HasBody()) {
            return true;
        }
        bool result = storage >> m_domain;
        std::uint32_t count = 0;
        result &= storage >> count;
        for (std::uint32_t i = 0; result && i < count; ++i) {
            UserInfo info;
            result = (storage >> info.nUserId) && (storage >> info.nNodeId);
            if (result) {
                m_vecUserInfo.push_back(info);
            }
        }
        return result;
    }
    OMBRIX_CATCH_ALL(return false;)
}

void COmbrixMessageDeleteListUsers::ToString(std::string& text) const
{
    COmbrixMessageBase::ToString(text);
    DumpField(text, "m_domain", m_domain);
    for (const auto& info : m_vecUserInfo) {
        DumpField(text, "m_vecUserInfo[nIndex].nUserId", info.nUserId);
        DumpField(text, "m_vecUserInfo[nIndex].nNodeId", info.nNodeId);
    }
}

bool COmbrixMessageChannelSend::SetData(const void* data, std::uint32_t length)
{
    m_Data.Seek(0, COmbrixMemoryBuffer::kSeekBegin);
    if (length == 0) {
        return true;
    }
    return m_Data.Reserve(length) && m_Data.Append(data, length);
}

bool COmbrixMessageChannelSend::Serialize(COmbrixBaseStorage& storage) const
{
    try {
        if (!COmbrixMessageBase::Serialize(storage)) {
            return false;
        }
        const std::uint32_t size = m_Data.GetSize();
        bool result = storage << m_nSendingNode;
        result &= storage << m_nDomain;
        result &= storage << m_nSenderId;
        result &= storage << m_nChannelId;
        result &= storage << m_nPriority;
        result &= storage << m_nSegmentation;
        result &= storage << size;
        if (size != 0) {
            result &= storage.WriteBuffer(m_Data.GetData(), size);
        }
        return result;
    }
    OMBRIX_CATCH_ALL(return false;)
}

bool COmbrixMessageChannelSend::Deserialize(COmbrixBaseStorage& storage)
{
    try {
        if (!COmbrixMessageBase::Deserialize(storage)) {
            return false;
        }
        if (!HasBody()) {
            return true;
        }
        bool result = storage >> m_nSendingNode;
        result &= storage >> m_nDomain;
        result &= storage >> m_nSenderId;
        result &= storage >> m_nChannelId;
        result &= storage >> m_nPriority;
        result &= storage >> m_nSegmentation;
        std::uint32_t length = 0;
        result &= storage >> length;
        m_Data.Seek(0, COmbrixMemoryBuffer::kSeekBegin);
        if (length == 0) {
            return result;
        }
        // The bytes must be there before the payload grows for them.
        const std::uint8_t* payload = nullptr;
        if (!storage.ReadBufferInPlace(&payload, length)) {
            return false;
        }
        if (!m_Data.Reserve(length) || !m_Data.Append(payload, length)) {
            return false;
        }
        return result;
    }
    OMBRIX_CATCH_ALL(return false;)
}

void COmbrixMessageChannelSend::ToString(std::string& text) const
{
    COmbrixMessageBase::ToString(text);
    DumpField(text, "m_nSendingNode", m_nSendingNode);
    DumpField(text, "m_nDomain", m_nDomain);
    DumpField(text, "m_nSenderId", m_nSenderId);
    DumpField(text, "m_nChannelId", m_nChannelId);
    DumpField(text, "m_nPriority", m_nPriority);
    DumpField(text, "m_nSegmentation", m_nSegmentation);
    DumpField(text, "m_DataSize", m_Data.GetSize());
}

bool COmbrixMessageChannelAdmitExpel::Serialize(COmbrixBaseStorage& storage) const
{
    try {
        if (!COmbrixMessageBase::Serialize(storage)) {
            return false;
        }
        bool result = storage << m_Domain;
        result &= storage << m_owner_id;
        result &= storage << m_Channel_id;
        result &= storage << m_reason;
        result &= storage << static_cast<std::uint32_t>(m_vecUserIds.size());
        for (std::uint16_t id : m_vecUserIds) {
            result &= storage << id;
        }
        return result;
    }
    OMBRIX_CATCH_ALL(return false;)
}

bool COmbrixMessageChannelAdmitExpel::Deserialize(COmbrixBaseStorage& storage)
{
    try {
        if (!COmbrixMessageBase::Deserialize(storage)) {
            return false;
        }
        if (!HasBody()) {
            return true;
        }
        bool result = storage >> m_Domain;
        result &= storage >> m_owner_id;
        result &= storage >> m_Channel_id;
        result &= storage >> m_reason;
        std::uint32_t count = 0;
        result &= storage >> count;
        for (std::uint32_t i = 0; result && i < count; ++i) {
            std::uint16_t id = 0;
            result = storage >> id;
            if (result) {
                m_vecUserIds.push_back(id);
            }
        }
        return result;
    }
    OMBRIX_CATCH_ALL(return false;)
}

void COmbrixMessageChannelAdmitExpel::ToString(std::string& text) const
{
    COmbrixMessageBase::ToString(text);
    DumpField(text, "m_Domain", m_Domain);
    DumpField(text, "m_owner_id", m_owner_id);
    DumpField(text, "m_Channel_id", m_Channel_id);
    DumpField(text, "m_reason", m_reason);
    DumpField(text, "nCount", static_cast<std::uint32_t>(m_vecUserIds.size()));
    for (std::uint16_t id : m_vecUserIds) {
        DumpField(text, "m_vecUserIds[nIndex]", id);
    }
}
