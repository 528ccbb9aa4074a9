#include "COmbrixJsonStorage.h"

#include <sstream>
#include <stdexcept>

// Boost's JSON reader still pulls in the old global bind placeholders.
#ifndef BOOST_BIND_GLOBAL_PLACEHOLDERS
#define BOOST_BIND_GLOBAL_PLACEHOLDERS
#endif
#include <boost/property_tree/json_parser.hpp>

#include "OmbrixDocumentText.h"
#include "OmbrixLog.h"
#include "platform/base/OmbrixStringHelpers.h"

namespace {

using Tree = COmbrixTreeStorage::Tree;

Tree ParseJson(const std::string& text)
{
    ombrix::CheckJsonNesting(text);
    std::istringstream in(text);
    Tree document;
    boost::property_tree::read_json(in, document);
    return document;
}

// JSON text is UTF-8, and the writer passes any other byte through: such a
// document would be refused by readers, its own or a peer's.
void CheckJsonText(const Tree& document)
{
    ombrix::VisitTree(document, [](const std::string& key, const Tree& node) {
        if (!ombrix::IsUtf8(key) || !ombrix::IsUtf8(node.data())) {
            throw std::runtime_error("a key or value that is not UTF-8");
        }
        return true;
    });
}

// Pretty printed: one member per line, four spaces per level, a space after
// each colon, a final newline. A tree that JSON cannot represent throws, and
// so does one whose text would not load back as the same tree.
std::string WriteJson(const Tree& document)
{
    CheckJsonText(document);
    std::ostringstream out;
    boost::property_tree::write_json(out, document, true);
    std::string text = out.str();
    if (ParseJson(text) != document) {
        throw std::runtime_error("the text would load as another document");
    }
    return text;
}

// Runs one load or save step. The one catch of this unit, so that a failure
// is logged under this format's name.
template <class Step>
bool Guarded(Step step)
{
    try {
        step();
        return true;
    } OMBRIX_CATCH_ALL(return false;)
}

}  // namespace

COmbrixJsonStorage::COmbrixJsonStorage() = default;

COmbrixJsonStorage::~COmbrixJsonStorage() = default;

bool COmbrixJsonStorage::LoadFromString(const std::string& text)
{
    return OwnsTree() && Guarded([&] { ReplaceDocument(ParseJson(text)); });
}

bool COmbrixJsonStorage::LoadFromFile(const std::string& path)
{
    return OwnsTree() && Guarded([&] { ReplaceDocument(ParseJson(ombrix::ReadDocumentFile(path))); });
}

bool COmbrixJsonStorage::SaveToString(std::string& text)
{
    return Guarded([&] { text = WriteJson(Node()); });
}

bool COmbrixJsonStorage::SaveToFile(const std::string& path)
{
    return Guarded([&] { ombrix::WriteDocumentFile(path, WriteJson(Node())); });
}
