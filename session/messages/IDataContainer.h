#pragma once
// The typed-data face of the data container, handed to the bridge: type 1 is
// the pupil's nickname, type 2 a web address, both UTF-16 without terminator.
#include <cstdint>
#include <memory>
#include <string>

#include "session/messages/COmbrixMemoryBuffer.h"

namespace ombrix::messages {

class IDataContainer {
public:
    virtual ~IDataContainer() = default;

    virtual std::uint32_t GetType() = 0;
    virtual std::uint32_t GetDataSize() = 0;
    // Shares the container's buffer; false without data.
    virtual bool GetData(std::shared_ptr<COmbrixMemoryBuffer>& data) = 0;
    virtual std::string GetText() = 0;
};

}  // namespace ombrix::messages
