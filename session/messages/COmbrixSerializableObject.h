#pragma once
// Root of every message and local event: read from and written to a binary
// storage, dumped as text, and sized by a counting dry run.
#include <cstdint>
#include <string>

namespace ombrix::messages {

class COmbrixBaseStorage;

class COmbrixSerializableObject {
public:
    virtual ~COmbrixSerializableObject() = default;

    virtual bool Deserialize(COmbrixBaseStorage& storage) = 0;
    virtual bool Serialize(COmbrixBaseStorage& storage) const = 0;
    // Appends to text; never clears it.
    virtual void ToString(std::string& text) const = 0;
    // The bytes Serialize would write, learnt by serialising into a counter.
    virtual bool GetSerializedSize(std::uint32_t& size) const;
};

}  // namespace ombrix::messages
