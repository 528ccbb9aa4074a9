#pragma once
// Named values at '.'-separated key paths over a property tree; every value is
// kept as text. A document storage (JSON, XML) owns its tree; a view looks at
// one node inside somebody else's tree and owns nothing.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <boost/property_tree/ptree.hpp>

#include "session/messages/COmbrixBaseStorage.h"
#include "session/messages/IOmbrixCollection.h"

namespace ombrix::messages {

class COmbrixTreeStorage : public COmbrixBaseStorage, public IOmbrixCollection {
public:
    using Tree = boost::property_tree::ptree;

    // A view onto node, which lies inside document. Holding the document keeps
    // a view that outlives its owner, or a reload of it, from touching freed
    // nodes; it then sees the document as it was.
    COmbrixTreeStorage(std::shared_ptr<Tree> document, Tree* node);
    ~COmbrixTreeStorage() override;

    COmbrixTreeStorage(const COmbrixTreeStorage&) = delete;
    COmbrixTreeStorage& operator=(const COmbrixTreeStorage&) = delete;

    bool SetWString(const std::string& key, const ombrix::wstring& value) override;
    bool SetString(const std::string& key, const std::string& value) override;
    bool SetDouble(const std::string& key, double value) override;
    bool SetFloat(const std::string& key, float value) override;
    bool SetUInt64(const std::string& key, std::uint64_t value) override;
    bool SetInt64(const std::string& key, std::int64_t value) override;
    bool SetUInt32(const std::string& key, std::uint32_t value) override;
    bool SetInt32(const std::string& key, std::int32_t value) override;
    bool SetUInt16(const std::string& key, std::uint16_t value) override;
    bool SetInt16(const std::string& key, std::int16_t value) override;
    bool SetUInt8(const std::string& key, std::uint8_t value) override;
    bool SetInt8(const std::string& key, std::int8_t value) override;
    bool SetBool(const std::string& key, bool value) override;

    // Looks only among the node's own children, for the whole key; never logs.
    bool HasKey(const std::string& key) override;

    bool GetWString(const std::string& key, ombrix::wstring& value) override;
    bool GetString(const std::string& key, std::string& value) override;
    bool GetDouble(const std::string& key, double& value) override;
    bool GetFloat(const std::string& key, float& value) override;
    bool GetUInt64(const std::string& key, std::uint64_t& value) override;
    bool GetInt64(const std::string& key, std::int64_t& value) override;
    bool GetUInt32(const std::string& key, std::uint32_t& value) override;
    bool GetInt32(const std::string& key, std::int32_t& value) override;
    bool GetUInt16(const std::string& key, std::uint16_t& value) override;
    bool GetInt16(const std::string& key, std::int16_t& value) override;
    bool GetUInt8(const std::string& key, std::uint8_t& value) override;
    bool GetInt8(const std::string& key, std::int8_t& value) override;
    bool GetBool(const std::string& key, bool& value) override;

    // The binary stream half is refused, as the base refuses it; a keyed
    // storage still says it keeps what is written to it.
    bool StoresData() override { return true; }

    // Views of the children of the node at key, in document order. A missing
    // key gives an empty list.
    std::vector<std::shared_ptr<IOmbrixStorage>> GetChildren(const std::string& key);

    // Views of the node's own children, in document order.
    std::vector<std::shared_ptr<IOmbrixCollection>> GetItems() override;

protected:
    // A document storage: a new, empty tree of its own.
    COmbrixTreeStorage();

    bool OwnsTree() const { return m_bOwner; }
    const Tree& Node() const { return *m_pNode; }
    // Takes a completely parsed document in place of the current one.
    void ReplaceDocument(Tree&& document);

private:
    Tree* m_pNode;
    bool m_bOwner;
    std::shared_ptr<Tree> m_spDocument;
};

}  // namespace ombrix::messages
