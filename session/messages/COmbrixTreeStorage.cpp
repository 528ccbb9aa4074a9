#include "session/messages/COmbrixTreeStorage.h"

#include <cctype>
#include <limits>
#include <locale>
#include <sstream>
#include <stdexcept>
#include <type_traits>

#include "platform/logging/OmbrixLog.h"
#include "platform/base/OmbrixStringHelpers.h"

namespace ombrix::messages {

namespace {

using Tree = COmbrixTreeStorage::Tree;

// Thrown inside the keyed operations so that a missing key or a text that does
// not convert ends in the catch-all line, like any other failure.
class CKeyedValueError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

std::vector<std::string> SplitKey(const std::string& key)
{
    std::vector<std::string> names;
    if (key.empty()) {
        return names;
    }
    std::string::size_type start = 0;
    for (;;) {
        const auto dot = key.find('.', start);
        if (dot == std::string::npos) {
            names.push_back(key.substr(start));
            return names;
        }
        names.push_back(key.substr(start, dot - start));
        start = dot + 1;
    }
}

// Children are only ever appended, so the name index yields the first of
// several equally named siblings in document order.
Tree* FirstChild(Tree& node, const std::string& name)
{
    const auto found = node.find(name);
    return found == node.not_found() ? nullptr : &found->second;
}

Tree* FindPath(Tree& root, const std::string& key)
{
    Tree* node = &root;
    for (const auto& name : SplitKey(key)) {
        node = FirstChild(*node, name);
        if (node == nullptr) {
            return nullptr;
        }
    }
    return node;
}

Tree& ExistingPath(Tree& root, const std::string& key)
{
    Tree* node = FindPath(root, key);
    if (node == nullptr) {
        throw CKeyedValueError("key not found");
    }
    return *node;
}

Tree& ForcePath(Tree& root, const std::string& key)
{
    Tree* node = &root;
    for (const auto& name : SplitKey(key)) {
        Tree* child = FirstChild(*node, name);
        if (child == nullptr) {
            child = &node->push_back(Tree::value_type(name, Tree()))->second;
        }
        node = child;
    }
    return *node;
}

template <class T>
std::string ToText(T value, std::streamsize precision = 6)
{
    std::ostringstream out;
    out.imbue(std::locale::classic());
    out.precision(precision);
    out << std::boolalpha << value;
    return out.str();
}

bool OnlySpaceLeft(std::istream& in)
{
    in >> std::ws;
    return in.eof();
}

template <class T>
bool ParseWith(const std::string& text, T& out, std::ios_base::fmtflags flags)
{
    std::istringstream in(text);
    in.imbue(std::locale::classic());
    in.setf(flags);
    T value{};
    in >> value;
    if (in.fail() || !OnlySpaceLeft(in)) {
        return false;
    }
    out = value;
    return true;
}

bool StartsNegative(const std::string& text)
{
    for (char c : text) {
        if (!std::isspace(static_cast<unsigned char>(c))) {
            return c == '-';
        }
    }
    return false;
}

std::string Trimmed(const std::string& text)
{
    const auto isSpace = [](char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; };
    std::string::size_type begin = 0;
    std::string::size_type end = text.size();
    while (begin < end && isSpace(text[begin])) {
        ++begin;
    }
    while (end > begin && isSpace(text[end - 1])) {
        --end;
    }
    return text.substr(begin, end - begin);
}

// The stream writes infinities and NaN as words that its own extraction does
// not read; taking them back keeps every stored float or double loadable.
template <class T>
bool ParseSpecialFloat(const std::string& text, T& out)
{
    const std::string word = Trimmed(text);
    if (word == "inf") {
        out = std::numeric_limits<T>::infinity();
    } else if (word == "-inf") {
        out = -std::numeric_limits<T>::infinity();
    } else if (word == "nan") {
        out = std::numeric_limits<T>::quiet_NaN();
    } else if (word == "-nan") {
        out = -std::numeric_limits<T>::quiet_NaN();
    } else {
        return false;
    }
    return true;
}

template <class T>
T ToNumber(const std::string& text)
{
    T value{};
    if constexpr (std::is_floating_point<T>::value) {
        if (ParseWith(text, value, {}) || ParseSpecialFloat(text, value)) {
            return value;
        }
        throw CKeyedValueError("not a number");
    } else {
        // The stream would wrap "-1" to the type's maximum.
        if (std::is_unsigned<T>::value && StartsNegative(text)) {
            throw CKeyedValueError("negative text for an unsigned value");
        }
        if (!ParseWith(text, value, {})) {
            throw CKeyedValueError("not a number of this type");
        }
        return value;
    }
}

// 8-bit values go through a 32-bit number so that they are never read as a
// character.
template <class T>
T ToSmallNumber(const std::string& text)
{
    const auto wide = ToNumber<std::int32_t>(text);
    if (std::is_unsigned<T>::value && StartsNegative(text)) {
        throw CKeyedValueError("negative text for an unsigned value");
    }
    if (wide < std::numeric_limits<T>::min() || wide > std::numeric_limits<T>::max()) {
        throw CKeyedValueError("number out of range");
    }
    return static_cast<T>(wide);
}

bool ToBool(const std::string& text)
{
    bool value = false;
    if (ParseWith(text, value, {}) || ParseWith(text, value, std::ios_base::boolalpha)) {
        return value;
    }
    throw CKeyedValueError("not a bool");
}

}  // namespace

COmbrixTreeStorage::COmbrixTreeStorage()
    : m_pNode(nullptr), m_bOwner(true), m_spDocument(std::make_shared<Tree>())
{
    m_pNode = m_spDocument.get();
}

COmbrixTreeStorage::COmbrixTreeStorage(std::shared_ptr<Tree> document, Tree* node)
    : m_pNode(node), m_bOwner(false), m_spDocument(std::move(document))
{
}

COmbrixTreeStorage::~COmbrixTreeStorage() = default;

void COmbrixTreeStorage::ReplaceDocument(Tree&& document)
{
    // A new root object rather than new contents in the old one: views into
    // the old document keep their nodes alive. The tree has no move
    // constructor, and a swap spares a deep copy.
    auto replacement = std::make_shared<Tree>();
    replacement->swap(document);
    m_spDocument = std::move(replacement);
    m_pNode = m_spDocument.get();
}

bool COmbrixTreeStorage::SetWString(const std::string& key, const ombrix::wstring& value)
{
    try {
        ForcePath(*m_pNode, key).data() = ombrix::platform::base::Utf16ToUtf8(value);
        return true;
    } OMBRIX_CATCH_ALL(return false;)
}

bool COmbrixTreeStorage::SetString(const std::string& key, const std::string& value)
{
    try {
        ForcePath(*m_pNode, key).data() = value;
        return true;
    } OMBRIX_CATCH_ALL(return false;)
}

bool COmbrixTreeStorage::SetDouble(const std::string& key, double value)
{
    try {
        ForcePath(*m_pNode, key).data() = ToText(value, 17);
        return true;
    } OMBRIX_CATCH_ALL(return false;)
}

bool COmbrixTreeStorage::SetFloat(const std::string& key, float value)
{
    try {
        ForcePath(*m_pNode, key).data() = ToText(value, 9);
        return true;
    } OMBRIX_CATCH_ALL(return false;)
}

bool COmbrixTreeStorage::SetUInt64(const std::string& key, std::uint64_t value)
{
    try {
        ForcePath(*m_pNode, key).data() = ToText(value);
        return true;
    } OMBRIX_CATCH_ALL(return false;)
}

bool COmbrixTreeStorage::SetInt64(const std::string& key, std::int64_t value)
{
    try {
        ForcePath(*m_pNode, key).data() = ToText(value);
        return true;
    } OMBRIX_CATCH_ALL(return false;)
}

bool COmbrixTreeStorage::SetUInt32(const std::string& key, std::uint32_t value)
{
    try {
        ForcePath(*m_pNode, key).data() = ToText(value);
        return true;
    } OMBRIX_CATCH_ALL(return false;)
}

bool COmbrixTreeStorage::SetInt32(const std::string& key, std::int32_t value)
{
    try {
        ForcePath(*m_pNode, key).data() = ToText(value);
        return true;
    } OMBRIX_CATCH_ALL(return false;)
}

bool COmbrixTreeStorage::SetUInt16(const std::string& key, std::uint16_t value)
{
    try {
        ForcePath(*m_pNode, key).data() = ToText(value);
        return true;
    } OMBRIX_CATCH_ALL(return false;)
}

bool COmbrixTreeStorage::SetInt16(const std::string& key, std::int16_t value)
{
    try {
        ForcePath(*m_pNode, key).data() = ToText(value);
        return true;
    } OMBRIX_CATCH_ALL(return false;)
}

bool COmbrixTreeStorage::SetUInt8(const std::string& key, std::uint8_t value)
{
    try {
        ForcePath(*m_pNode, key).data() = ToText(static_cast<std::int32_t>(value));
        return true;
    } OMBRIX_CATCH_ALL(return false;)
}

bool COmbrixTreeStorage::SetInt8(const std::string& key, std::int8_t value)
{
    try {
        ForcePath(*m_pNode, key).data() = ToText(static_cast<std::int32_t>(value));
        return true;
    } OMBRIX_CATCH_ALL(return false;)
}

bool COmbrixTreeStorage::SetBool(const std::string& key, bool value)
{
    try {
        ForcePath(*m_pNode, key).data() = ToText(value);
        return true;
    } OMBRIX_CATCH_ALL(return false;)
}

bool COmbrixTreeStorage::HasKey(const std::string& key)
{
    try {
        return m_pNode->find(key) != m_pNode->not_found();
    } catch (...) {
        return false;
    }
}

bool COmbrixTreeStorage::GetWString(const std::string& key, ombrix::wstring& value)
{
    try {
        // Text that is not UTF-8 converts to an empty string and still answers
        // true; stored documents and their readers rely on that.
        value = ombrix::platform::base::Utf8ToUtf16(ExistingPath(*m_pNode, key).data());
        return true;
    } OMBRIX_CATCH_ALL(return false;)
}

bool COmbrixTreeStorage::GetString(const std::string& key, std::string& value)
{
    try {
        value = ExistingPath(*m_pNode, key).data();
        return true;
    } OMBRIX_CATCH_ALL(return false;)
}

bool COmbrixTreeStorage::GetDouble(const std::string& key, double& value)
{
    try {
        value = ToNumber<double>(ExistingPath(*m_pNode, key).data());
        return true;
    } OMBRIX_CATCH_ALL(return false;)
}

bool COmbrixTreeStorage::GetFloat(const std::string& key, float& value)
{
    try {
        value = ToNumber<float>(ExistingPath(*m_pNode, key).data());
        return true;
    } OMBRIX_CATCH_ALL(return false;)
}

bool COmbrixTreeStorage::GetUInt64(const std::string& key, std::uint64_t& value)
{
    try {
        value = ToNumber<std::uint64_t>(ExistingPath(*m_pNode, key).data());
        return true;
    } OMBRIX_CATCH_ALL(return false;)
}

bool COmbrixTreeStorage::GetInt64(const std::string& key, std::int64_t& value)
{
    try {
        value = ToNumber<std::int64_t>(ExistingPath(*m_pNode, key).data());
        return true;
    } OMBRIX_CATCH_ALL(return false;)
}

bool COmbrixTreeStorage::GetUInt32(const std::string& key, std::uint32_t& value)
{
    try {
        value = ToNumber<std::uint32_t>(ExistingPath(*m_pNode, key).data());
        return true;
    } OMBRIX_CATCH_ALL(return false;)
}

bool COmbrixTreeStorage::GetInt32(const std::string& key, std::int32_t& value)
{
    try {
        value = ToNumber<std::int32_t>(ExistingPath(*m_pNode, key).data());
        return true;
    } OMBRIX_CATCH_ALL(return false;)
}

bool COmbrixTreeStorage::GetUInt16(const std::string& key, std::uint16_t& value)
{
    try {
        value = ToNumber<std::uint16_t>(ExistingPath(*m_pNode, key).data());
        return true;
    } OMBRIX_CATCH_ALL(return false;)
}

bool COmbrixTreeStorage::GetInt16(const std::string& key, std::int16_t& value)
{
    try {
        value = ToNumber<std::int16_t>(ExistingPath(*m_pNode, key).data());
        return true;
    } OMBRIX_CATCH_ALL(return false;)
}

bool COmbrixTreeStorage::GetUInt8(const std::string& key, std::uint8_t& value)
{
    try {
        value = ToSmallNumber<std::uint8_t>(ExistingPath(*m_pNode, key).data());
        return true;
    } OMBRIX_CATCH_ALL(return false;)
}

bool COmbrixTreeStorage::GetInt8(const std::string& key, std::int8_t& value)
{
    try {
        value = ToSmallNumber<std::int8_t>(ExistingPath(*m_pNode, key).data());
        return true;
    } OMBRIX_CATCH_ALL(return false;)
}

bool COmbrixTreeStorage::GetBool(const std::string& key, bool& value)
{
    try {
        value = ToBool(ExistingPath(*m_pNode, key).data());
        return true;
    } OMBRIX_CATCH_ALL(return false;)
}

std::vector<std::shared_ptr<IOmbrixStorage>> COmbrixTreeStorage::GetChildren(const std::string& key)
{
    std::vector<std::shared_ptr<IOmbrixStorage>> children;
    try {
        Tree* node = FindPath(*m_pNode, key);
        if (node == nullptr) {
            OMBRIX_LOG(1, "Key <" << key << "> not found");
            return children;
        }
        for (auto& child : *node) {
            children.push_back(std::make_shared<COmbrixTreeStorage>(m_spDocument, &child.second));
        }
    } OMBRIX_CATCH_ALL()
    return children;
}

std::vector<std::shared_ptr<IOmbrixCollection>> COmbrixTreeStorage::GetItems()
{
    std::vector<std::shared_ptr<IOmbrixCollection>> items;
    try {
        for (auto& child : *m_pNode) {
            items.push_back(std::make_shared<COmbrixTreeStorage>(m_spDocument, &child.second));
        }
    } OMBRIX_CATCH_ALL()
    return items;
}

}  // namespace ombrix::messages
