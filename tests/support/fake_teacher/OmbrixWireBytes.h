#pragma once
// The teacher's side of the wire, written byte by byte and on purpose without
// the project's own message classes: a fault shared by the codec and the code
// under test would otherwise pass unseen.
#include <cstdint>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

namespace ombrix::test {

using Bytes = std::vector<std::uint8_t>;

// Little-endian field writer for one message body.
class CWireWriter {
public:
    CWireWriter& U8(std::uint8_t v)
    {
        m_bytes.push_back(v);
        return *this;
    }
    CWireWriter& U16(std::uint16_t v) { return Le(v, 2); }
    CWireWriter& U32(std::uint32_t v) { return Le(v, 4); }
    CWireWriter& I32(std::int32_t v) { return Le(static_cast<std::uint32_t>(v), 4); }
    CWireWriter& I64(std::int64_t v) { return Le(static_cast<std::uint64_t>(v), 8); }
    CWireWriter& U64(std::uint64_t v) { return Le(v, 8); }
    CWireWriter& Raw(const Bytes& b)
    {
        m_bytes.insert(m_bytes.end(), b.begin(), b.end());
        return *this;
    }
    // A narrow string: its length prefix, then the bytes.
    CWireWriter& String(const std::string& text)
    {
        Length(text.size());
        for (char c : text) {
            U8(static_cast<std::uint8_t>(c));
        }
        return *this;
    }
    // A wide string: its length in UTF-16 units, then the units.
    CWireWriter& WString(const std::u16string& text)
    {
        Length(text.size());
        for (char16_t c : text) {
            U16(static_cast<std::uint16_t>(c));
        }
        return *this;
    }

    const Bytes& Body() const { return m_bytes; }

    // "OMBM", total size (header included), type id, version; then the body.
    Bytes Frame(std::uint16_t type, std::uint8_t version = 1) const
    {
        return FrameWithSize(type, static_cast<std::uint32_t>(11 + m_bytes.size()), version);
    }
    // For frames that lie about their size.
    Bytes FrameWithSize(std::uint16_t type, std::uint32_t totalSize, std::uint8_t version = 1) const
    {
        CWireWriter header;
        header.U8('O').U8('M').U8('B').U8('M').U32(totalSize).U16(type).U8(version);
        Bytes out = header.m_bytes;
        out.insert(out.end(), m_bytes.begin(), m_bytes.end());
        return out;
    }

private:
    // One byte below 255; else 255 and 16 bits below 65535; else 255, 65535
    // and 32 bits.
    void Length(std::size_t n)
    {
        if (n < 0xFF) {
            U8(static_cast<std::uint8_t>(n));
        } else if (n < 0xFFFF) {
            U8(0xFF).U16(static_cast<std::uint16_t>(n));
        } else {
            U8(0xFF).U16(0xFFFF).U32(static_cast<std::uint32_t>(n));
        }
    }

    CWireWriter& Le(std::uint64_t v, int n)
    {
        for (int i = 0; i < n; ++i) {
            m_bytes.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
        }
        return *this;
    }

    Bytes m_bytes;
};

inline Bytes Concat(std::initializer_list<Bytes> parts)
{
    Bytes out;
    for (const auto& p : parts) {
        out.insert(out.end(), p.begin(), p.end());
    }
    return out;
}

// "4F 4D 42 4D ..." for failure messages.
std::string HexDump(const Bytes& bytes);

// The classroom session's PDUs as the teacher writes and expects them.
namespace pdu {

inline Bytes DomainConnect(std::uint16_t type, std::int64_t callingNode, std::uint32_t callingDomain,
                           std::uint32_t calledDomain, std::int32_t upConnection, std::int32_t result,
                           std::uint8_t segmentation)
{
    return CWireWriter()
        .I64(callingNode)
        .U32(callingDomain)
        .U32(calledDomain)
        .I32(upConnection)
        .U16(0)   // maximum channels
        .U16(0)   // maximum users
        .U16(0)   // maximum tokens
        .U16(0)   // number of priorities
        .U32(0)   // minimum throughput
        .U16(0)   // maximum domain height
        .U32(0)   // maximum pdu size
        .U16(0)   // protocol version
        .I32(result)
        .U8(segmentation)
        .Frame(type);
}

inline Bytes DomainConnectRequest(std::int64_t node, std::uint32_t domain)
{
    return DomainConnect(10, node, domain, domain, 1, 0, 0xC0);
}

inline Bytes DomainConnectResponse(std::int64_t teacherNode, std::uint32_t domain, std::int32_t result = 0)
{
    return DomainConnect(11, teacherNode, domain, domain, 1, result, 0xC0);
}

inline Bytes ListNodes(std::uint32_t domain, const std::vector<std::int64_t>& nodes)
{
    CWireWriter w;
    w.U32(domain).U32(static_cast<std::uint32_t>(nodes.size()));
    for (auto n : nodes) {
        w.I64(n);
    }
    return w.Frame(12);
}

inline Bytes UserId(std::uint16_t type, std::int64_t node, std::uint32_t domain, std::uint32_t handle,
                    std::uint16_t userId, std::int32_t reason)
{
    return CWireWriter().I64(node).U32(domain).U32(handle).U16(userId).I32(reason).Frame(type);
}

inline Bytes UserIdRequest(std::int64_t node, std::uint32_t domain) { return UserId(13, node, domain, 0, 0, 0); }

inline Bytes UserIdResponse(std::int64_t node, std::uint32_t domain, std::uint16_t userId)
{
    return UserId(14, node, domain, 0, userId, 0);
}

inline Bytes ChannelJoin(std::uint16_t type, std::uint32_t domain, std::int64_t node, std::uint16_t user,
                         std::uint16_t channel, std::int32_t result = 0, std::uint16_t owner = 0)
{
    return CWireWriter().U32(domain).I64(node).U16(user).U16(channel).I32(result).U16(owner).Frame(type);
}

inline Bytes ChannelJoinRequest(std::uint32_t domain, std::int64_t node, std::uint16_t user, std::uint16_t channel)
{
    return ChannelJoin(15, domain, node, user, channel);
}

inline Bytes ChannelJoinResponse(std::uint32_t domain, std::int64_t node, std::uint16_t user, std::uint16_t channel)
{
    return ChannelJoin(16, domain, node, user, channel);
}

inline Bytes DeleteListUsers(std::uint32_t domain, const std::vector<std::pair<std::uint16_t, std::int64_t>>& users)
{
    CWireWriter w;
    w.U32(domain).U32(static_cast<std::uint32_t>(users.size()));
    for (const auto& u : users) {
        w.U16(u.first).I64(u.second);
    }
    return w.Frame(18);
}

inline Bytes DomainDisconnect(std::int64_t node, std::uint32_t domain, std::int32_t reason)
{
    return CWireWriter().I64(node).U32(domain).I32(reason).Frame(19);
}

inline Bytes ChannelSend(std::int64_t node, std::uint32_t domain, std::uint16_t sender, std::uint16_t channel,
                         const Bytes& payload, std::uint8_t priority = 0, std::uint8_t segmentation = 0xC0)
{
    return CWireWriter()
        .I64(node)
        .U32(domain)
        .U16(sender)
        .U16(channel)
        .U8(priority)
        .U8(segmentation)
        .U32(static_cast<std::uint32_t>(payload.size()))
        .Raw(payload)
        .Frame(20);
}

inline Bytes ChannelUsers(std::uint16_t type, std::uint32_t domain, std::uint16_t owner, std::uint16_t channel,
                          const std::vector<std::uint16_t>& users, std::int32_t reason = 0)
{
    CWireWriter w;
    w.U32(domain).U16(owner).U16(channel).I32(reason).U32(static_cast<std::uint32_t>(users.size()));
    for (auto u : users) {
        w.U16(u);
    }
    return w.Frame(type);
}

inline Bytes ChannelAdmit(std::uint32_t domain, std::uint16_t owner, std::uint16_t channel,
                          const std::vector<std::uint16_t>& users)
{
    return ChannelUsers(21, domain, owner, channel, users);
}

inline Bytes ChannelExpel(std::uint32_t domain, std::uint16_t owner, std::uint16_t channel,
                          const std::vector<std::uint16_t>& users)
{
    return ChannelUsers(22, domain, owner, channel, users);
}

// A few inner messages that ride in a channel-send.
inline Bytes LockKeyboard() { return CWireWriter().Frame(30); }
inline Bytes DemoStop() { return CWireWriter().Frame(51); }

}  // namespace pdu
}  // namespace ombrix::test
