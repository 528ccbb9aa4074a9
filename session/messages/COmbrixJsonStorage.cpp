#include "session/messages/COmbrixJsonStorage.h"

#include <sstream>
#include <stdexcept>

// Boost's JSON reader still pulls in the old global bind placeholders.
#ifndef BOOST_BIND_GLOBAL_PLACEHOLDERS
#define BOOST_BIND_GLOBAL_PLACEHOLDERS
#endif
#include <boost/property_tree/json_parser.hpp>

#include "session/messages/OmbrixDocumentText.h"
#include "platform/logging/OmbrixLog.h"
#include "platform/base/OmbrixStringHelpers.h"

namespace ombrix::messages {

namespace {

using Tree = COmbrixTreeStorage::Tree;

// JSON text is UTF-8, and the writer passes any other byte through: such a
// document would be refused by readers, its own or a peer's.
void CheckJsonText(const Tree& document)
{
    ombrix::messages::VisitTree(document, [](const std::string& key, const Tree& node) {
        if (!ombrix::platform::base::IsUtf8(key) || !ombrix::platform::base::IsUtf8(node.data())) {
            throw std::runtime_error("a key or value that is not UTF-8");
        }
        return true;
    });
}

}  // namespace

COmbrixJsonStorage::COmbrixJsonStorage() = default;

COmbrixJsonStorage::~COmbrixJsonStorage() = default;

COmbrixTreeStorage::Tree COmbrixJsonStorage::Parse(const std::string& text) const
{
    ombrix::messages::CheckJsonNesting(text);
    std::istringstream in(text);
    Tree document;
    boost::property_tree::read_json(in, document);
    return document;
}

// Pretty printed: one member per line, four spaces per level, a space after
// each colon, a final newline. A tree that JSON cannot represent throws.
std::string COmbrixJsonStorage::Write(const Tree& document) const
{
    CheckJsonText(document);
    std::ostringstream out;
    boost::property_tree::write_json(out, document, true);
    return out.str();
}

ombrix::platform::logging::SourceSpot COmbrixJsonStorage::FailureSpot() const
{
    return ombrix::platform::logging::SourceSpot::Here();
}

}  // namespace ombrix::messages
