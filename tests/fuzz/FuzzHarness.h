#pragma once
// What the fuzz targets share: an expectation that fails ends the run as a
// crash libFuzzer keeps the input of, and the receive bound that a stream
// target's first input byte gives.
#include <cstddef>
#include <cstdint>
#include <limits>

namespace fuzzing {

inline void Require(bool condition)
{
    if (!condition) {
        __builtin_trap();
    }
}

// 0: a receive gets all that is asked for; n: at most n bytes, as a slow
// network delivers them.
inline std::size_t ReceiveBound(std::uint8_t byte)
{
    return byte == 0 ? std::numeric_limits<std::size_t>::max() : byte;
}

}  // namespace fuzzing
