#pragma once
// TurboJPEG handles for the image type's JPEG coding. A handle serves one
// thread at a time: each thread that codes gets its own, made at its first use
// and destroyed when the thread ends, so steady coding never makes one.
#include <cstdint>

typedef void* tjhandle;  // as <turbojpeg.h> declares it

namespace ombrix::messages {

// Owns one compressor or decompressor.
class COmbrixJpegHandle {
public:
    static COmbrixJpegHandle MakeCompressor();
    static COmbrixJpegHandle MakeDecompressor();

    COmbrixJpegHandle() = default;
    ~COmbrixJpegHandle();
    COmbrixJpegHandle(COmbrixJpegHandle&& other) noexcept;
    COmbrixJpegHandle& operator=(COmbrixJpegHandle&& other) noexcept;
    COmbrixJpegHandle(const COmbrixJpegHandle&) = delete;
    COmbrixJpegHandle& operator=(const COmbrixJpegHandle&) = delete;

    tjhandle Get() const { return m_handle; }
    explicit operator bool() const { return m_handle != nullptr; }

private:
    explicit COmbrixJpegHandle(tjhandle handle) : m_handle(handle) {}

    tjhandle m_handle = nullptr;
};

// The calling thread's own handles; null when TurboJPEG cannot make one.
tjhandle ThreadJpegCompressor();
tjhandle ThreadJpegDecompressor();

}  // namespace ombrix::messages
