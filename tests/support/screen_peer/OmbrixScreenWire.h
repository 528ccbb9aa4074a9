#pragma once
// The screen-sharing messages as a teacher writes and reads them, byte by
// byte and without the project's message classes: thumbnails (41), live-view
// frames (44), tile updates (72), hook commands (73), the remote-control
// geometry (74) and the frame end (75); and the demo stream as a demo sender
// or a viewer writes and reads it: the connect request (94), the geometry
// (53), the cursor (54), the frame end (55) and the tiles (56).
#include <chrono>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "tests/support/fake_teacher/OmbrixWireBytes.h"

namespace ombrix::test::screen {

namespace type {
constexpr std::uint16_t FrameSend = 41;
constexpr std::uint16_t LiveViewFrameSend = 44;
constexpr std::uint16_t UpdateTiles = 72;
constexpr std::uint16_t HookCommand = 73;
constexpr std::uint16_t Activate = 74;
constexpr std::uint16_t FrameEnd = 75;
constexpr std::uint16_t DemoActivate = 53;
constexpr std::uint16_t DemoMoveCursor = 54;
constexpr std::uint16_t DemoFrameEnd = 55;
constexpr std::uint16_t DemoTile = 56;
constexpr std::uint16_t ConnectRequest = 94;
}  // namespace type

constexpr std::size_t kHeaderSize = 11;

// One message as it came off the wire.
struct CWireFrame {
    std::uint16_t nType = 0;
    std::uint8_t nVersion = 0;
    Bytes body;
    std::chrono::steady_clock::time_point arrival;
};

// Little-endian reads over one body; every read past the end fails, and
// Done() tells whether the body was read exactly.
class CWireReader {
public:
    explicit CWireReader(const Bytes& bytes) : m_bytes(bytes) {}

    template <typename T>
    bool Read(T& value)
    {
        std::uint64_t v = 0;
        if (m_pos + sizeof(T) > m_bytes.size()) {
            m_ok = false;
            return false;
        }
        for (std::size_t i = 0; i < sizeof(T); ++i) {
            v |= static_cast<std::uint64_t>(m_bytes[m_pos + i]) << (8 * i);
        }
        m_pos += sizeof(T);
        value = static_cast<T>(v);
        return true;
    }
    // A 32-bit length, then that many bytes.
    bool Block(Bytes& out)
    {
        std::uint32_t n = 0;
        if (!Read(n) || m_pos + n > m_bytes.size()) {
            m_ok = false;
            return false;
        }
        out.assign(m_bytes.begin() + static_cast<std::ptrdiff_t>(m_pos),
                   m_bytes.begin() + static_cast<std::ptrdiff_t>(m_pos + n));
        m_pos += n;
        return true;
    }
    bool Done() const { return m_ok && m_pos == m_bytes.size(); }

private:
    const Bytes& m_bytes;
    std::size_t m_pos = 0;
    bool m_ok = true;
};

struct CFrameSend {
    std::uint16_t nMCSId = 0;
    Bytes jpeg;
};

struct CLiveViewFrame {
    std::uint32_t nWidth = 0;
    std::uint32_t nHeight = 0;
    std::uint16_t nMCSId = 0;
    Bytes jpeg;
};

struct CTileUpdate {
    std::int8_t nRow = 0;
    std::int8_t nCol = 0;
    std::uint16_t nWidth = 0;
    std::uint16_t nHeight = 0;
    std::uint8_t nDepth = 0;
    Bytes jpeg;
};

struct CActivate {
    std::uint16_t nSourceWidth = 0;
    std::uint16_t nSourceHeight = 0;
    std::int32_t nOriginX = 0;
    std::int32_t nOriginY = 0;
    std::uint16_t nBitsPerPixel = 0;
    std::int16_t nLeft = 0;
    std::int16_t nTop = 0;
    std::int16_t nRight = 0;
    std::int16_t nBottom = 0;

    bool operator==(const CActivate& o) const
    {
        return nSourceWidth == o.nSourceWidth && nSourceHeight == o.nSourceHeight && nOriginX == o.nOriginX &&
               nOriginY == o.nOriginY && nBitsPerPixel == o.nBitsPerPixel && nLeft == o.nLeft && nTop == o.nTop &&
               nRight == o.nRight && nBottom == o.nBottom;
    }
};

// The demo stream's geometry: the desktop's size and origin in 32 bits, the
// visible part as a 16-bit rectangle.
struct CDemoActivate {
    std::uint32_t nWidth = 0;
    std::uint32_t nHeight = 0;
    std::uint32_t nOriginX = 0;
    std::uint32_t nOriginY = 0;
    std::uint16_t nBitsPerPixel = 0;
    std::int16_t nLeft = 0;
    std::int16_t nTop = 0;
    std::int16_t nRight = 0;
    std::int16_t nBottom = 0;

    bool operator==(const CDemoActivate& o) const
    {
        return nWidth == o.nWidth && nHeight == o.nHeight && nOriginX == o.nOriginX && nOriginY == o.nOriginY &&
               nBitsPerPixel == o.nBitsPerPixel && nLeft == o.nLeft && nTop == o.nTop && nRight == o.nRight &&
               nBottom == o.nBottom;
    }
};

// A demo tile: the body of a tile update under another type id.
struct CDemoTile : CTileUpdate {
    CDemoTile() = default;
    explicit CDemoTile(const CTileUpdate& tile) : CTileUpdate(tile) {}
};

struct CDemoMoveCursor {
    std::int16_t nX = 0;
    std::int16_t nY = 0;
};

// A viewer's first message: its MCS user id and the demo it asks for.
struct CConnectRequest {
    std::uint32_t nSourceId = 0;
    std::uint32_t nTargetId = 0;
};

struct CHookCommand {
    std::uint32_t nCommandType = 0;
    std::uint32_t nMousePos = 0;
    std::uint32_t nMouseFlags = 0;
    std::uint32_t nKeyScanCode = 0;
    std::uint32_t nVirtualKey = 0;
};

// --- builders -------------------------------------------------------------

inline Bytes Build(const CFrameSend& m)
{
    return CWireWriter()
        .U16(m.nMCSId)
        .U32(static_cast<std::uint32_t>(m.jpeg.size()))
        .Raw(m.jpeg)
        .Frame(type::FrameSend);
}

inline Bytes Build(const CLiveViewFrame& m)
{
    return CWireWriter()
        .U32(m.nWidth)
        .U32(m.nHeight)
        .U16(m.nMCSId)
        .U32(static_cast<std::uint32_t>(m.jpeg.size()))
        .Raw(m.jpeg)
        .Frame(type::LiveViewFrameSend);
}

inline Bytes BuildTile(const CTileUpdate& m, std::uint16_t nType)
{
    return CWireWriter()
        .U8(static_cast<std::uint8_t>(m.nRow))
        .U8(static_cast<std::uint8_t>(m.nCol))
        .U16(m.nWidth)
        .U16(m.nHeight)
        .U8(m.nDepth)
        .U32(static_cast<std::uint32_t>(m.jpeg.size()))
        .Raw(m.jpeg)
        .Frame(nType);
}

inline Bytes Build(const CTileUpdate& m)
{
    return BuildTile(m, type::UpdateTiles);
}

inline Bytes Build(const CDemoTile& m)
{
    return BuildTile(m, type::DemoTile);
}

inline Bytes Build(const CDemoActivate& m)
{
    return CWireWriter()
        .U32(m.nWidth)
        .U32(m.nHeight)
        .U32(m.nOriginX)
        .U32(m.nOriginY)
        .U16(m.nBitsPerPixel)
        .U16(static_cast<std::uint16_t>(m.nLeft))
        .U16(static_cast<std::uint16_t>(m.nTop))
        .U16(static_cast<std::uint16_t>(m.nRight))
        .U16(static_cast<std::uint16_t>(m.nBottom))
        .Frame(type::DemoActivate);
}

inline Bytes Build(const CDemoMoveCursor& m)
{
    return CWireWriter()
        .U16(static_cast<std::uint16_t>(m.nX))
        .U16(static_cast<std::uint16_t>(m.nY))
        .Frame(type::DemoMoveCursor);
}

inline Bytes Build(const CConnectRequest& m)
{
    return CWireWriter().U32(m.nSourceId).U32(m.nTargetId).Frame(type::ConnectRequest);
}

inline Bytes DemoFrameEnd()
{
    return CWireWriter().Frame(type::DemoFrameEnd);
}

inline Bytes Build(const CActivate& m)
{
    return CWireWriter()
        .U16(m.nSourceWidth)
        .U16(m.nSourceHeight)
        .I32(m.nOriginX)
        .I32(m.nOriginY)
        .U16(m.nBitsPerPixel)
        .U16(static_cast<std::uint16_t>(m.nLeft))
        .U16(static_cast<std::uint16_t>(m.nTop))
        .U16(static_cast<std::uint16_t>(m.nRight))
        .U16(static_cast<std::uint16_t>(m.nBottom))
        .Frame(type::Activate);
}

inline Bytes Build(const CHookCommand& m)
{
    return CWireWriter()
        .U32(m.nCommandType)
        .U32(m.nMousePos)
        .U32(m.nMouseFlags)
        .U32(m.nKeyScanCode)
        .U32(m.nVirtualKey)
        .Frame(type::HookCommand);
}

inline Bytes FrameEnd()
{
    return CWireWriter().Frame(type::FrameEnd);
}

// --- parsers: true only for a version-1 body of exactly the right length --

inline bool Parse(const CWireFrame& f, CFrameSend& m)
{
    CWireReader r(f.body);
    return f.nType == type::FrameSend && f.nVersion == 1 && r.Read(m.nMCSId) && r.Block(m.jpeg) && r.Done();
}

inline bool Parse(const CWireFrame& f, CLiveViewFrame& m)
{
    CWireReader r(f.body);
    return f.nType == type::LiveViewFrameSend && f.nVersion == 1 && r.Read(m.nWidth) && r.Read(m.nHeight) &&
           r.Read(m.nMCSId) && r.Block(m.jpeg) && r.Done();
}

inline bool ParseTile(const CWireFrame& f, std::uint16_t nType, CTileUpdate& m)
{
    CWireReader r(f.body);
    return f.nType == nType && f.nVersion == 1 && r.Read(m.nRow) && r.Read(m.nCol) && r.Read(m.nWidth) &&
           r.Read(m.nHeight) && r.Read(m.nDepth) && r.Block(m.jpeg) && r.Done();
}

inline bool Parse(const CWireFrame& f, CTileUpdate& m)
{
    return ParseTile(f, type::UpdateTiles, m);
}

inline bool Parse(const CWireFrame& f, CDemoTile& m)
{
    return ParseTile(f, type::DemoTile, m);
}

inline bool Parse(const CWireFrame& f, CDemoActivate& m)
{
    CWireReader r(f.body);
    return f.nType == type::DemoActivate && f.nVersion == 1 && r.Read(m.nWidth) && r.Read(m.nHeight) &&
           r.Read(m.nOriginX) && r.Read(m.nOriginY) && r.Read(m.nBitsPerPixel) && r.Read(m.nLeft) && r.Read(m.nTop) &&
           r.Read(m.nRight) && r.Read(m.nBottom) && r.Done();
}

inline bool Parse(const CWireFrame& f, CDemoMoveCursor& m)
{
    CWireReader r(f.body);
    return f.nType == type::DemoMoveCursor && f.nVersion == 1 && r.Read(m.nX) && r.Read(m.nY) && r.Done();
}

inline bool Parse(const CWireFrame& f, CConnectRequest& m)
{
    CWireReader r(f.body);
    return f.nType == type::ConnectRequest && f.nVersion == 1 && r.Read(m.nSourceId) && r.Read(m.nTargetId) &&
           r.Done();
}

inline bool IsDemoFrameEnd(const CWireFrame& f)
{
    return f.nType == type::DemoFrameEnd && f.nVersion == 1 && f.body.empty();
}

inline bool Parse(const CWireFrame& f, CActivate& m)
{
    CWireReader r(f.body);
    return f.nType == type::Activate && f.nVersion == 1 && r.Read(m.nSourceWidth) && r.Read(m.nSourceHeight) &&
           r.Read(m.nOriginX) && r.Read(m.nOriginY) && r.Read(m.nBitsPerPixel) && r.Read(m.nLeft) && r.Read(m.nTop) &&
           r.Read(m.nRight) && r.Read(m.nBottom) && r.Done();
}

inline bool IsFrameEnd(const CWireFrame& f)
{
    return f.nType == type::FrameEnd && f.body.empty();
}

// Cuts a byte stream into frames; false at the first header that cannot
// frame a message (bad magic, size below the header or above the cap).
inline bool SplitFrames(const Bytes& stream, std::vector<CWireFrame>& frames, std::size_t& consumed,
                        std::uint32_t nMaxSize = 64u * 1024u * 1024u)
{
    consumed = 0;
    while (stream.size() - consumed >= kHeaderSize) {
        const std::uint8_t* p = stream.data() + consumed;
        if (std::memcmp(p, "OMBM", 4) != 0) {
            return false;
        }
        const std::uint32_t nSize = static_cast<std::uint32_t>(p[4]) | static_cast<std::uint32_t>(p[5]) << 8 |
                                    static_cast<std::uint32_t>(p[6]) << 16 | static_cast<std::uint32_t>(p[7]) << 24;
        if (nSize < kHeaderSize || nSize > nMaxSize) {
            return false;
        }
        if (stream.size() - consumed < nSize) {
            break;
        }
        CWireFrame f;
        f.nType = static_cast<std::uint16_t>(p[8] | p[9] << 8);
        f.nVersion = p[10];
        f.body.assign(p + kHeaderSize, p + nSize);
        frames.push_back(std::move(f));
        consumed += nSize;
    }
    return true;
}

}  // namespace ombrix::test::screen
