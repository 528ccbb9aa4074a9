#include "platform/system/OmbrixSha1.h"

#include <cstring>

namespace ombrix::platform::system {

namespace {

std::uint32_t Rotl(std::uint32_t x, int n) { return (x << n) | (x >> (32 - n)); }

}  // namespace

COmbrixSha1::COmbrixSha1() { Reset(); }

void COmbrixSha1::Reset()
{
    m_state[0] = 0x67452301u;
    m_state[1] = 0xEFCDAB89u;
    m_state[2] = 0x98BADCFEu;
    m_state[3] = 0x10325476u;
    m_state[4] = 0xC3D2E1F0u;
    m_nBytes = 0;
    m_nBuffered = 0;
}

void COmbrixSha1::Block(const std::uint8_t* block)
{
    std::uint32_t w[80];
    for (int i = 0; i < 16; ++i) {
        w[i] = (std::uint32_t{block[4 * i]} << 24) | (std::uint32_t{block[4 * i + 1]} << 16) |
               (std::uint32_t{block[4 * i + 2]} << 8) | block[4 * i + 3];
    }
    for (int i = 16; i < 80; ++i) {
        w[i] = Rotl(w[i - 3] ^ w[i - 8] ^ w[i - 14] ^ w[i - 16], 1);
    }
    std::uint32_t a = m_state[0], b = m_state[1], c = m_state[2], d = m_state[3], e = m_state[4];
    for (int i = 0; i < 80; ++i) {
        std::uint32_t f;
        std::uint32_t k;
        if (i < 20) {
            f = (b & c) | (~b & d);
            k = 0x5A827999u;
        } else if (i < 40) {
            f = b ^ c ^ d;
            k = 0x6ED9EBA1u;
        } else if (i < 60) {
            f = (b & c) | (b & d) | (c & d);
            k = 0x8F1BBCDCu;
        } else {
            f = b ^ c ^ d;
            k = 0xCA62C1D6u;
        }
        std::uint32_t t = Rotl(a, 5) + f + e + k + w[i];
        e = d;
        d = c;
        c = Rotl(b, 30);
        b = a;
        a = t;
    }
    m_state[0] += a;
    m_state[1] += b;
    m_state[2] += c;
    m_state[3] += d;
    m_state[4] += e;
}

void COmbrixSha1::Update(const void* data, std::size_t size)
{
    const auto* in = static_cast<const std::uint8_t*>(data);
    m_nBytes += size;
    while (size > 0) {
        std::size_t take = sizeof(m_buffer) - m_nBuffered;
        if (take > size) {
            take = size;
        }
        std::memcpy(m_buffer + m_nBuffered, in, take);
        m_nBuffered += take;
        in += take;
        size -= take;
        if (m_nBuffered == sizeof(m_buffer)) {
            Block(m_buffer);
            m_nBuffered = 0;
        }
    }
}

std::array<std::uint8_t, COmbrixSha1::kDigestSize> COmbrixSha1::Final()
{
    const std::uint64_t nBits = m_nBytes * 8;
    const std::uint8_t pad = 0x80;
    Update(&pad, 1);
    const std::uint8_t zero = 0;
    while (m_nBuffered != 56) {
        Update(&zero, 1);
    }
    std::uint8_t length[8];
    for (int i = 0; i < 8; ++i) {
        length[i] = static_cast<std::uint8_t>(nBits >> (56 - 8 * i));
    }
    Update(length, sizeof(length));

    std::array<std::uint8_t, kDigestSize> digest{};
    for (int i = 0; i < 5; ++i) {
        digest[4 * i] = static_cast<std::uint8_t>(m_state[i] >> 24);
        digest[4 * i + 1] = static_cast<std::uint8_t>(m_state[i] >> 16);
        digest[4 * i + 2] = static_cast<std::uint8_t>(m_state[i] >> 8);
        digest[4 * i + 3] = static_cast<std::uint8_t>(m_state[i]);
    }
    Reset();
    return digest;
}

}  // namespace ombrix::platform::system
