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

}  // namespace

COmbrixJsonStorage::COmbrixJsonStorage() = default;

COmbrixJsonStorage::~COmbrixJsonStorage() = default;

bool COmbrixJsonStorage::LoadFromString(const std::string& text)
{
    if (!OwnsTree()) {
        return false;
    }
    try {
        ReplaceDocument(ParseJson(text));
        return true;
    } OMBRIX_CATCH_ALL(return false;)
}

bool COmbrixJsonStorage::LoadFromFile(const std::string& path)
{
    if (!OwnsTree()) {
        return false;
    }
    try {
        ReplaceDocument(ParseJson(ombrix::ReadDocumentFile(path)));
        return true;
    } OMBRIX_CATCH_ALL(return false;)
}

bool COmbrixJsonStorage::SaveToString(std::string& text)
{
    try {
        text = WriteJson(Node());
        return true;
    } OMBRIX_CATCH_ALL(return false;)
}

bool COmbrixJsonStorage::SaveToFile(const std::string& path)
{
    try {
        ombrix::WriteDocumentFile(path, WriteJson(Node()));
        return true;
    } OMBRIX_CATCH_ALL(return false;)
}
