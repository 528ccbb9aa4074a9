#include "COmbrixXmlStorage.h"

#include <sstream>
#include <stdexcept>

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
    // The writer would put the root's text before the first element, where
    // no reader takes it back: refuse rather than write an unloadable file.
    // Top-level character data in a loaded document ends up there.
    if (!document.data().empty()) {
        throw std::runtime_error("text outside the document's elements");
    }
    std::ostringstream out;
    boost::property_tree::write_xml(out, document,
                                    boost::property_tree::xml_writer_settings<std::string>(' ', 0, "utf-8"));
    // The writer passes a zero byte through unescaped (a loaded "&#0;" or a
    // value set with one), and the reader stops at it.
    std::string text = out.str();
    if (text.find('\0') != std::string::npos) {
        throw std::runtime_error("a zero byte in the document");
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

COmbrixXmlStorage::COmbrixXmlStorage() = default;

COmbrixXmlStorage::~COmbrixXmlStorage() = default;

bool COmbrixXmlStorage::LoadFromString(const std::string& text)
{
    return OwnsTree() && Guarded([&] { ReplaceDocument(ParseXml(text)); });
}

bool COmbrixXmlStorage::LoadFromFile(const std::string& path)
{
    return OwnsTree() && Guarded([&] { ReplaceDocument(ParseXml(ombrix::ReadDocumentFile(path))); });
}

bool COmbrixXmlStorage::SaveToString(std::string& text)
{
    return Guarded([&] { text = WriteXml(Node()); });
}

bool COmbrixXmlStorage::SaveToFile(const std::string& path)
{
    return Guarded([&] { ombrix::WriteDocumentFile(path, WriteXml(Node())); });
}
