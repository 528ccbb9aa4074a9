#pragma once
// SHA-1 (FIPS 180-4) in place of the CryptoAPI hash; used only to derive the
// device id, never for security.
#include <array>
#include <cstddef>
#include <cstdint>

namespace ombrix::platform::system {

class COmbrixSha1 {
public:
    static constexpr std::size_t kDigestSize = 20;

    COmbrixSha1();
    void Update(const void* data, std::size_t size);
    // Ends the hash; the object starts over afterwards.
    std::array<std::uint8_t, kDigestSize> Final();

private:
    void Reset();
    void Block(const std::uint8_t* block);

    std::uint32_t m_state[5];
    std::uint64_t m_nBytes;
    std::uint8_t m_buffer[64];
    std::size_t m_nBuffered;
};

}  // namespace ombrix::platform::system
