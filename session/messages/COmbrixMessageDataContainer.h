#pragma once
// Message 92: application data between the pupil's and the teacher's
// applications, a container type and one byte block.
#include <cstdint>
#include <memory>
#include <string>

#include "session/messages/COmbrixMessageBase.h"
#include "session/messages/IDataContainer.h"
#include "session/messages/OmbrixMessageTypes.h"

namespace ombrix::messages {

class COmbrixMessageDataContainer : public COmbrixMessageBase, public IDataContainer {
public:
    static constexpr std::int32_t kTypeId = ombrix::msg::DataContainer;

    COmbrixMessageDataContainer() : COmbrixMessageBase(kTypeId, 1) {}

    bool Deserialize(COmbrixBaseStorage& storage) override;
    bool Serialize(COmbrixBaseStorage& storage) const override;
    void ToString(std::string& text) const override;
    std::string GetClassName() const override { return "COmbrixMessageDataContainer"; }

    // The base's type id keeps its own accessor; this one is the container's.
    std::uint32_t GetType() override { return m_nContainerType; }
    std::uint32_t GetDataSize() override { return m_spData ? m_spData->GetSize() : 0; }
    bool GetData(std::shared_ptr<COmbrixMemoryBuffer>& data) override;
    std::string GetText() override { return m_strText; }

    void SetType(std::uint32_t type) { m_nContainerType = type; }
    // Keeps the earlier data unless the new copy is complete.
    bool SetData(std::uint32_t length, const void* data);

    std::uint32_t m_nContainerType = 0;
    std::shared_ptr<COmbrixMemoryBuffer> m_spData;
    std::string m_strText;
};

}  // namespace ombrix::messages
