#include "COmbrixXmlStorage.h"

#include <sstream>

#include <boost/property_tree/xml_parser.hpp>

#include "OmbrixDocumentText.h"
#include "OmbrixLog.h"

namespace {

using Tree = COmbrixTreeStorage::Tree;

Tree ParseXml(const std::string& text)
{
    ombrix::CheckXmlNesting(text);
    std::istringstream in(text);
    Tree document;
    // No reader flags: comments are kept and white space in texts is not
    // trimmed.
    boost::property_tree::read_xml(in, document, 0);
    return document;
}

// The declaration naming "utf-8" and a newline, then the elements with no
// indentation or line breaks between them.
std::string WriteXml(const Tree& document)
{
    std::ostringstream out;
    boost::property_tree::write_xml(out, document,
                                    boost::property_tree::xml_writer_settings<std::string>(' ', 0, "utf-8"));
    return out.str();
}

}  // namespace

COmbrixXmlStorage::COmbrixXmlStorage() = default;

COmbrixXmlStorage::~COmbrixXmlStorage() = default;

bool COmbrixXmlStorage::LoadFromString(const std::string& text)
{
    if (!OwnsTree()) {
        return false;
    }
    try {
        ReplaceDocument(ParseXml(text));
        return true;
    } OMBRIX_CATCH_ALL(return false;)
}

bool COmbrixXmlStorage::LoadFromFile(const std::string& path)
{
    if (!OwnsTree()) {
        return false;
    }
    try {
        ReplaceDocument(ParseXml(ombrix::ReadDocumentFile(path)));
        return true;
    } OMBRIX_CATCH_ALL(return false;)
}

bool COmbrixXmlStorage::SaveToString(std::string& text)
{
    try {
        text = WriteXml(Node());
        return true;
    } OMBRIX_CATCH_ALL(return false;)
}

bool COmbrixXmlStorage::SaveToFile(const std::string& path)
{
    try {
        ombrix::WriteDocumentFile(path, WriteXml(Node()));
        return true;
    } OMBRIX_CATCH_ALL(return false;)
}
