/*
 * Converts a key's values to the bytes of its file and back, and compares names without regard to
 * ASCII case. The writer puts records one after another with no count, so the reader takes records
 * until the bytes run out and accepts only an end that falls between two of them.
 */
#include "platform/registry/OmbrixRegistryFormat.h"

#include <cstring>

#include "platform/base/OmbrixLittleEndian.h"

using ombrix::platform::base::GetU32;
using ombrix::platform::base::PutU32;

namespace ombrix::platform::registry {

namespace {

constexpr char kMark[8] = {'O', 'M', 'B', 'X', 'R', 'E', 'G', '1'};

void AppendU32(std::string& out, std::uint32_t v)
{
    std::uint8_t bytes[4];
    PutU32(bytes, v);
    out.append(reinterpret_cast<const char*>(bytes), sizeof bytes);
}

// A cursor over borrowed bytes. Each read compares with m_left before it moves, so the pointer
// cannot pass the end.
class CReader {
public:
    CReader(const std::uint8_t* bytes, std::size_t size) : m_p(bytes), m_left(size) {}

    bool U32(std::uint32_t& v)
    {
        if (m_left < 4) {
            return false;
        }
        v = GetU32(m_p);
        Skip(4);
        return true;
    }
    const std::uint8_t* Take(std::size_t n)
    {
        if (m_left < n) {
            return nullptr;
        }
        const std::uint8_t* at = m_p;
        Skip(n);
        return at;
    }
    bool AtEnd() const { return m_left == 0; }

private:
    void Skip(std::size_t n)
    {
        m_p += n;
        m_left -= n;
    }
    const std::uint8_t* m_p;
    std::size_t m_left;
};

// Does not use the locale, so the same names match in every process.
char Lower(char c)
{
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

}  // namespace

// Checks no limits; SetValue and WriteValues do. A value "A" with 4 data bytes takes 4 + 1 + 4 + 4
// + 4 = 17 bytes, 25 with the mark.
std::string EncodeValues(const std::vector<Value>& values)
{
    std::string out(kMark, sizeof kMark);
    for (const auto& v : values) {
        AppendU32(out, static_cast<std::uint32_t>(v.name.size()));
        out += v.name;
        AppendU32(out, v.type);
        AppendU32(out, static_cast<std::uint32_t>(v.data.size()));
        out.append(reinterpret_cast<const char*>(v.data.data()), v.data.size());
    }
    return out;
}

bool DecodeValues(const std::uint8_t* bytes, std::size_t size, std::vector<Value>& values)
{
    // On failure values may hold the records decoded so far, so callers must go by the result.
    values.clear();
    if (size > kMaxValuesFile) {
        return false;
    }
    CReader in(bytes, size);
    const std::uint8_t* mark = in.Take(sizeof kMark);
    if (mark == nullptr || std::memcmp(mark, kMark, sizeof kMark) != 0) {
        return false;
    }
    // One to three stray bytes after the last record fail in U32.
    while (!in.AtEnd()) {
        Value v;
        std::uint32_t nameSize = 0;
        std::uint32_t dataSize = 0;
        if (!in.U32(nameSize) || nameSize > kMaxValueName) {
            return false;
        }
        const std::uint8_t* name = in.Take(nameSize);
        if (name == nullptr || !in.U32(v.type) || !in.U32(dataSize) || dataSize > kMaxValueData) {
            return false;
        }
        const std::uint8_t* data = in.Take(dataSize);
        if (data == nullptr) {
            return false;
        }
        v.name.assign(reinterpret_cast<const char*>(name), nameSize);
        if (v.name.find('\0') != std::string::npos) {
            return false;
        }
        v.data.assign(data, data + dataSize);
        values.push_back(std::move(v));
    }
    return true;
}

bool EqualIgnoringCase(const std::string& a, const std::string& b)
{
    if (a.size() != b.size()) {
        return false;
    }
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (Lower(a[i]) != Lower(b[i])) {
            return false;
        }
    }
    return true;
}

}  // namespace ombrix::platform::registry
