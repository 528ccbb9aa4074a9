/*
 * Turns four kinds of message into their stored form and back, and into text for reading. Each
 * Serialize gives SerializeBody a lambda without captures, which casts the base it receives to its
 * own type and writes the fields in a fixed order. The matching Deserialize works the same way
 * through DeserializeBody and has to read the same fields in the same order and widths, so a
 * change to one side needs the same change on the other. Lists travel as a 32-bit count followed
 * by their elements, and a payload as its length followed by its bytes.
 */
#include "session/messages/OmbrixMCSMessages.h"

#include "platform/logging/OmbrixLog.h"

namespace ombrix::messages {

// Every write and read is attempted; a step that fails only makes the result
// false. Lists append an element only when it was read whole, and stop at the
// first failed read, so a count never sizes anything by itself.

bool COmbrixMessageListNodes::Serialize(COmbrixBaseStorage& storage) const
{
    return SerializeBody(storage, [](const COmbrixMessageBase& base, COmbrixBaseStorage& out) {
        const auto& self = static_cast<const COmbrixMessageListNodes&>(base);
        bool result = out << self.m_domain;
        // The ids 5 and 9 go out as the domain, the count 2, then 5 and 9.
        result &= out << static_cast<std::uint32_t>(self.m_vecIds.size());
        for (std::int64_t id : self.m_vecIds) {
            // The cast keeps the bits, so a negative id survives the trip: -1 travels as 64 set
            // bits and Deserialize casts it back to -1.
            result &= out << static_cast<std::uint64_t>(id);
        }
        return result;
    });
}

bool COmbrixMessageListNodes::Deserialize(COmbrixBaseStorage& storage)
{
    return DeserializeBody(storage, true, [](COmbrixMessageBase& base, COmbrixBaseStorage& in) {
        auto& self = static_cast<COmbrixMessageListNodes&>(base);
        bool result = in >> self.m_domain;
        std::uint32_t count = 0;
        result &= in >> count;
        // Testing result first skips the loop when the domain or the count could not be read. With
        // a count of 1000 and only three ids present, three are kept, the fourth read fails and
        // the result is false.
        for (std::uint32_t i = 0; result && i < count; ++i) {
            std::uint64_t id = 0;
            result = in >> id;
            if (result) {
                self.m_vecIds.push_back(static_cast<std::int64_t>(id));
            }
        }
        return result;
    });
}

void COmbrixMessageListNodes::ToString(std::string& text) const
{
    COmbrixMessageBase::ToString(text);
    DumpField(text, "m_domain", m_domain);
    for (std::int64_t id : m_vecIds) {
        // The label is fixed text with no number in it, so an id's place shows only in the order
        // of the entries.
        DumpField(text, "m_vecIds[nIndex]", static_cast<std::uint64_t>(id));
    }
}

bool COmbrixMessageDeleteListUsers::GetUserInfo(std::size_t index, std::uint16_t& userId, std::int64_t& nodeId) const
{
    try {
        // Valid indexes run from 0 to size - 1, so an empty list refuses every index. A refusal
        // leaves userId and nodeId as they were.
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
    return SerializeBody(storage, [](const COmbrixMessageBase& base, COmbrixBaseStorage& out) {
        const auto& self = static_cast<const COmbrixMessageDeleteListUsers&>(base);
        bool result = out << self.m_domain;
        result &= out << static_cast<std::uint32_t>(self.m_vecUserInfo.size());
        for (const auto& info : self.m_vecUserInfo) {
            // The user id goes before the node id in each pair, and Deserialize depends on that
            // order.
            result &= out << info.nUserId;
            result &= out << info.nNodeId;
        }
        return result;
    });
}

bool COmbrixMessageDeleteListUsers::Deserialize(COmbrixBaseStorage& storage)
{
    return DeserializeBody(storage, true, [](COmbrixMessageBase& base, COmbrixBaseStorage& in) {
        auto& self = static_cast<COmbrixMessageDeleteListUsers&>(base);
        bool result = in >> self.m_domain;
        std::uint32_t count = 0;
        result &= in >> count;
        for (std::uint32_t i = 0; result && i < count; ++i) {
            UserInfo info;
            // A pair is read into a local first, so one cut off after its user id is dropped
            // whole, while the pairs before it stay in the list.
            result = (in >> info.nUserId) && (in >> info.nNodeId);
            if (result) {
                self.m_vecUserInfo.push_back(info);
            }
        }
        return result;
    });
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
    // Back to the start first, so that the new payload is not laid behind an earlier one;
    // Deserialize does the same before it fills the buffer.
    m_Data.Seek(0, COmbrixMemoryBuffer::kSeekBegin);
    // data is not used when length is 0, so it may be null then.
    if (length == 0) {
        return true;
    }
    return m_Data.Reserve(length) && m_Data.Append(data, length);
}

bool COmbrixMessageChannelSend::Serialize(COmbrixBaseStorage& storage) const
{
    return SerializeBody(storage, [](const COmbrixMessageBase& base, COmbrixBaseStorage& out) {
        const auto& self = static_cast<const COmbrixMessageChannelSend&>(base);
        // Taken once, so the length written and the number of bytes after it agree.
        const std::uint32_t size = self.m_Data.GetSize();
        bool result = out << self.m_nSendingNode;
        result &= out << self.m_nDomain;
        result &= out << self.m_nSenderId;
        result &= out << self.m_nChannelId;
        result &= out << self.m_nPriority;
        result &= out << self.m_nSegmentation;
        result &= out << size;
        // An empty payload is just the length 0 with nothing after it, which is where Deserialize
        // stops reading too.
        if (size != 0) {
            result &= out.WriteBuffer(self.m_Data.GetData(), size);
        }
        return result;
    });
}

bool COmbrixMessageChannelSend::Deserialize(COmbrixBaseStorage& storage)
{
    return DeserializeBody(storage, true, [](COmbrixMessageBase& base, COmbrixBaseStorage& in) {
        auto& self = static_cast<COmbrixMessageChannelSend&>(base);
        bool result = in >> self.m_nSendingNode;
        result &= in >> self.m_nDomain;
        result &= in >> self.m_nSenderId;
        result &= in >> self.m_nChannelId;
        result &= in >> self.m_nPriority;
        result &= in >> self.m_nSegmentation;
        std::uint32_t length = 0;
        result &= in >> length;
        self.m_Data.Seek(0, COmbrixMemoryBuffer::kSeekBegin);
        // No bytes follow a zero length. Returning result, not true, still reports a header field
        // that failed to read.
        if (length == 0) {
            return result;
        }
        // The bytes must be there before the payload grows for them.
        const std::uint8_t* payload = nullptr;
        // payload points at bytes held by the storage, not at a copy, so they are appended to
        // m_Data while the storage is still at hand.
        if (!in.ReadBufferInPlace(&payload, length)) {
            return false;
        }
        if (!self.m_Data.Reserve(length) || !self.m_Data.Append(payload, length)) {
            return false;
        }
        // Still false if an earlier field failed, even though the payload itself arrived.
        return result;
    });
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
    // Only the size is shown; the payload bytes stay out of the text.
    DumpField(text, "m_DataSize", m_Data.GetSize());
}

bool COmbrixMessageChannelAdmitExpel::Serialize(COmbrixBaseStorage& storage) const
{
    return SerializeBody(storage, [](const COmbrixMessageBase& base, COmbrixBaseStorage& out) {
        const auto& self = static_cast<const COmbrixMessageChannelAdmitExpel&>(base);
        bool result = out << self.m_Domain;
        result &= out << self.m_owner_id;
        result &= out << self.m_Channel_id;
        result &= out << self.m_reason;
        // The count comes after the four fixed fields and directly before the ids it counts.
        result &= out << static_cast<std::uint32_t>(self.m_vecUserIds.size());
        for (std::uint16_t id : self.m_vecUserIds) {
            result &= out << id;
        }
        return result;
    });
}

bool COmbrixMessageChannelAdmitExpel::Deserialize(COmbrixBaseStorage& storage)
{
    return DeserializeBody(storage, true, [](COmbrixMessageBase& base, COmbrixBaseStorage& in) {
        auto& self = static_cast<COmbrixMessageChannelAdmitExpel&>(base);
        bool result = in >> self.m_Domain;
        result &= in >> self.m_owner_id;
        result &= in >> self.m_Channel_id;
        result &= in >> self.m_reason;
        std::uint32_t count = 0;
        result &= in >> count;
        // The count only bounds the loop: the list grows by one for each id actually read, so a
        // count larger than the data ends in a failed read, not a large allocation.
        for (std::uint32_t i = 0; result && i < count; ++i) {
            std::uint16_t id = 0;
            result = in >> id;
            if (result) {
                self.m_vecUserIds.push_back(id);
            }
        }
        return result;
    });
}

void COmbrixMessageChannelAdmitExpel::ToString(std::string& text) const
{
    COmbrixMessageBase::ToString(text);
    DumpField(text, "m_Domain", m_Domain);
    DumpField(text, "m_owner_id", m_owner_id);
    DumpField(text, "m_Channel_id", m_Channel_id);
    DumpField(text, "m_reason", m_reason);
    // nCount is a label, not a member. It gives an empty list an entry of its own, with 0, where
    // the other two list messages show nothing for one.
    DumpField(text, "nCount", static_cast<std::uint32_t>(m_vecUserIds.size()));
    for (std::uint16_t id : m_vecUserIds) {
        DumpField(text, "m_vecUserIds[nIndex]", id);
    }
}

}  // namespace ombrix::messages
