#include "COmbrixMessageDataContainer.h"

#include "OmbrixLog.h"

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
    try {
        if (!COmbrixMessageBase::Serialize(storage)) {
            return false;
        }
        const std::uint32_t size = m_spData ? m_spData->GetSize() : 0;
        bool result = storage.WriteUInt32(m_nContainerType);
        result &= storage.WriteUInt32(size);
        if (size != 0) {
            result &= storage.WriteBuffer(m_spData->GetData(), size);
        }
        return result;
    }
    OMBRIX_CATCH_ALL(return false;)
}

bool COmbrixMessageDataContainer::Deserialize(COmbrixBaseStorage& storage)
{
    try {
        if (!COmbrixMessageBase::Deserialize(storage)) {
            return false;
        }
        if (!HasBody()) {
            return true;
        }
        std::uint32_t type = 0;
        std::uint32_t size = 0;
        bool result = storage.ReadUInt32(type);
        if (result) {
            m_nContainerType = type;
        }
        if (!storage.ReadUInt32(size)) {
            size = 0;
            result = false;
        }
        m_spData.reset();
        if (size == 0) {
            return result;
        }
        // The announced size is checked against the bytes present before any
        // buffer is made for it.
        const std::uint8_t* bytes = nullptr;
        if (!storage.ReadBufferInPlace(&bytes, size)) {
            return false;
        }
        auto buffer = std::make_shared<COmbrixMemoryBuffer>(size);
        m_spData = buffer;
        const bool appended = buffer->Append(bytes, size);
        return result && appended && buffer->GetSize() == size;
    }
    OMBRIX_CATCH_ALL(return false;)
}

void COmbrixMessageDataContainer::ToString(std::string& text) const
{
    COmbrixMessageBase::ToString(text);
    DumpField(text, "m_nType", m_nContainerType);
    DumpField(text, "m_DataSize", m_spData ? m_spData->GetSize() : 0u);
}
