#include "COmbrixJsonStorage.h"

#include <sstream>

// Boost's JSON reader still pulls in the old global bind placeholders.
#ifndef BOOST_BIND_GLOBAL_PLACEHOLDERS
#define BOOST_BIND_GLOBAL_PLACEHOLDERS
#endif
#include <boost/property_tree/json_parser.hpp>

#include "OmbrixDocumentText.h"
#include "OmbrixLog.h"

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

// Pretty printed: one member per line, four spaces per level, a space after
// each colon, a final newline. A tree that JSON cannot represent throws.
std::string WriteJson(const Tree& document)
{
    std::ostringstream out;
    boost::property_tree::write_json(out, document, true);
    return out.str();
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
