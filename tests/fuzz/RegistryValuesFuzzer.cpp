// Arbitrary bytes as a key's values file, the file another process (or a
// damaged disk) may have left: decoded within the limits, and a file that is
// accepted must be exactly what encoding its values writes back.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "platform/registry/OmbrixRegistryFormat.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    std::vector<ombrix::platform::registry::Value> values;
    if (!ombrix::platform::registry::DecodeValues(data, size, values)) {
        return 0;
    }
    for (const auto& value : values) {
        if (value.name.size() > ombrix::platform::registry::kMaxValueName ||
            value.data.size() > ombrix::platform::registry::kMaxValueData ||
            value.name.find('\0') != std::string::npos) {
            __builtin_trap();
        }
    }
    const std::string encoded = ombrix::platform::registry::EncodeValues(values);
    if (encoded.size() != size || std::memcmp(encoded.data(), data, size) != 0) {
        __builtin_trap();
    }
    return 0;
}
