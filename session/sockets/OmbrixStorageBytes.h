#pragma once
#include <cstdint>
#include <memory>

namespace ombrix::messages { class IOmbrixStorage; }

namespace ombrix::sockets {

// The written bytes of a binary storage. False when the storage keeps no
// bytes to send (not a binary storage, or no buffer behind a non-zero size).
bool GetStorageBytes(const std::shared_ptr<ombrix::messages::IOmbrixStorage>& spStorage, const std::uint8_t*& pData,
                     std::uint32_t& nSize);

}  // namespace ombrix::sockets
