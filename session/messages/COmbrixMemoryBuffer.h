#pragma once
// An owned, growable block of bytes: payloads, frames, tiles and container
// data. The block grows by exactly what is asked, never by a factor.
#include <cstdint>

namespace ombrix::messages {

class COmbrixMemoryBuffer {
public:
    // Origins of Seek.
    static constexpr std::uint8_t kSeekBegin = 0;
    static constexpr std::uint8_t kSeekCurrent = 1;
    static constexpr std::uint8_t kSeekEnd = 2;

    // A failed first allocation leaves the buffer empty, unreported.
    explicit COmbrixMemoryBuffer(std::uint32_t capacity = 0);
    // All zeros from the start: a large block is then the system's zero
    // pages, touched only where it is written, rather than cleared by hand.
    static COmbrixMemoryBuffer Zeroed(std::uint32_t capacity);
    ~COmbrixMemoryBuffer();
    COmbrixMemoryBuffer(const COmbrixMemoryBuffer&) = delete;
    COmbrixMemoryBuffer& operator=(const COmbrixMemoryBuffer&) = delete;
    COmbrixMemoryBuffer(COmbrixMemoryBuffer&& other) noexcept;
    COmbrixMemoryBuffer& operator=(COmbrixMemoryBuffer&& other) noexcept;

    bool Append(const void* data, std::uint32_t length);
    bool Reserve(std::uint32_t capacity);
    bool GrowBy(std::uint32_t length);
    // Moves the end of the valid bytes (the append position); bytes are untouched.
    bool Seek(std::int32_t offset, std::uint8_t origin);

    std::uint8_t* GetData() const { return m_pData; }
    std::uint32_t GetCapacity() const { return m_nCapacity; }
    std::uint32_t GetSize() const { return m_nSize; }

private:
    bool Resize(std::uint64_t capacity);

    std::uint8_t* m_pData = nullptr;
    std::uint32_t m_nCapacity = 0;
    std::uint32_t m_nSize = 0;
};

}  // namespace ombrix::messages
