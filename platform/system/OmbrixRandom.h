#pragma once
// Bytes from the kernel's random source (getrandom), for keys, nonces, GUIDs
// and seeds.
#include <cstddef>

namespace ombrix::platform::system {

// Fills the whole buffer; false when the kernel gives no random bytes.
bool FillRandom(void* buffer, std::size_t size);

}  // namespace ombrix::platform::system
