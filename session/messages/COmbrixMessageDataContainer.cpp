#include "session/messages/COmbrixMessageDataContainer.h"

namespace ombrix::messages {

bool COmbrixMessageDataContainer::GetData(std::shared_ptr<COmbrixMemoryBuffer>& data)
{
    if (!m_spData) {
        return false;
    }
    data = m_spData;
    return true;
}

bool COmbrixMessageDataContainer::SetData(std::uint32_t length, const void* data)
{
    if (length == 0 || data == nullptr) {
        return false;
    }
    auto buffer = std::make_shared<COmbrixMemoryBuffer>(length);
    if (!buffer->Append(data, length) || buffer->GetSize() != length) {
        return false;
    }
    m_spData = buffer;
    return true;
}

bool COmbrixMessageDataContainer::Serialize(COmbrixBaseStorage& storage) const
{
    return SerializeBody(storage, [](const COmbrixMessageBase& base, COmbrixBaseStorage& out) {
        const auto& self = static_cast<const COmbrixMessageDataContainer&>(base);
        const std::uint32_t size = self.m_spData ? self.m_spData->GetSize() : 0;
        bool result = out.WriteUInt32(self.m_nContainerType);
        result &= out.WriteUInt32(size);
        if (size != 0) {
            result &= out.WriteBuffer(self.m_spData->GetData(), size);
        }
        return result;
    });
}

bool COmbrixMessageDataContainer::Deserialize(COmbrixBaseStorage& storage)
{
    return DeserializeBody(storage, true, [](COmbrixMessageBase& base, COmbrixBaseStorage& in) {
        auto& self = static_cast<COmbrixMessageDataContainer&>(base);
        std::uint32_t type = 0;
        std::uint32_t size = 0;
        bool result = in.ReadUInt32(type);
        if (result) {
            self.m_nContainerType = type;
        }
        if (!in.ReadUInt32(size)) {
            size = 0;
            result = false;
        }
        self.m_spData.reset();
        if (size == 0) {
            return result;
        }
        // The announced size is checked against the bytes present before any
        // buffer is made for it.
        const std::uint8_t* bytes = nullptr;
        if (!in.ReadBufferInPlace(&bytes, size)) {
            return false;
        }
        auto buffer = std::make_shared<COmbrixMemoryBuffer>(size);
        self.m_spData = buffer;
        const bool appended = buffer->Append(bytes, size);
        return result && appended && buffer->GetSize() == size;
    });
}

void COmbrixMessageDataContainer::ToString(std::string& text) const
{
    COmbrixMessageBase::ToString(text);
    DumpField(text, "m_nType", m_nContainerType);
    DumpField(text, "m_DataSize", m_spData ? m_spData->GetSize() : 0u);
}

}  // namespace ombrix::messages
