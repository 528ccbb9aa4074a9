#include "session/messages/COmbrixMessageBase.h"

#include "session/messages/COmbrixFakeStorage.h"
#include "platform/logging/OmbrixLog.h"
#include "platform/base/OmbrixStringHelpers.h"

namespace ombrix::messages {

bool COmbrixSerializableObject::GetSerializedSize(std::uint32_t& size) const
{
    COmbrixFakeStorage counter;
    if (!Serialize(counter)) {
        return false;
    }
    return counter.GetSize(size);
}

bool COmbrixMessageBase::Serialize(COmbrixBaseStorage& storage) const
{
    std::uint32_t size = 0;
    // The counting dry run writes size 0 and starts no dry run of its own.
    if (storage.StoresData() && !GetSerializedSize(size)) {
        return false;
    }
    bool result = storage.WriteUInt32(kMagic);
    result &= storage.WriteUInt32(size);
    result &= storage.WriteUInt16(static_cast<std::uint16_t>(m_nType));
    result &= storage.WriteUInt8(m_nMsgVersion);
    return result;
}

bool COmbrixMessageBase::Deserialize(COmbrixBaseStorage& storage)
{
    std::uint32_t magic = 0;
    if (!storage.ReadUInt32(magic) || magic != kMagic) {
        return false;
    }
    std::uint32_t size = 0;
    if (!storage.ReadUInt32(size) || size == 0) {
        return false;
    }
    std::uint16_t type = 0;
    if (!storage.ReadUInt16(type) || type != m_nType) {
        return false;
    }
    std::uint8_t version = 0;
    if (!storage.ReadUInt8(version)) {
        return false;
    }
    // Both sides speak the older of the two versions.
    if (version < m_nMsgVersion) {
        m_nMsgVersion = version;
    }
    return true;
}

void COmbrixMessageBase::ToString(std::string& text) const
{
    text += "| MessageType: ";
    text += GetClassName();
    DumpField(text, "m_nMsgVersion", m_nMsgVersion);
}

bool COmbrixMessageBase::SerializeBody(COmbrixBaseStorage& storage, WriteBodyFn body,
                                       ombrix::platform::logging::SourceSpot where) const
{
    try {
        if (!COmbrixMessageBase::Serialize(storage)) {
            return false;
        }
        return body(*this, storage);
    }
    OMBRIX_CATCH_ALL_AT(where, return false;)
}

bool COmbrixMessageBase::DeserializeBody(COmbrixBaseStorage& storage, bool emptyBodyParses, ReadBodyFn body,
                                         ombrix::platform::logging::SourceSpot where)
{
    try {
        if (!COmbrixMessageBase::Deserialize(storage)) {
            return false;
        }
        if (!HasBody()) {
            return emptyBodyParses;
        }
        return body(*this, storage);
    }
    OMBRIX_CATCH_ALL_AT(where, return false;)
}

void COmbrixMessageBase::DumpBody(std::string& text, DumpStyle style, DumpBodyFn body,
                                  ombrix::platform::logging::SourceSpot where) const
{
    if (style == DumpStyle::kPlain) {
        COmbrixMessageBase::ToString(text);
        body(*this, text);
        return;
    }
    try {
        if (style == DumpStyle::kGuarded) {
            COmbrixMessageBase::ToString(text);
        }
        body(*this, text);
    }
    OMBRIX_CATCH_ALL_AT(where)
}

void COmbrixMessageBase::DumpField(std::string& text, const char* label, const std::string& value)
{
    text += "\n| \t";
    text += label;
    text += ": ";
    text += value;
}

void COmbrixMessageBase::DumpField(std::string& text, const char* label, const ombrix::wstring& value)
{
    DumpField(text, label, ombrix::platform::base::NarrowString(value));
}

void COmbrixMessageBase::DumpHexField(std::string& text, const char* label, std::uint32_t value)
{
    std::ostringstream stream;
    stream << "0x" << std::hex << value;
    DumpField(text, label, stream.str());
}

}  // namespace ombrix::messages
