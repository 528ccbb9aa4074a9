#include "session/messages/COmbrixXmlStorage.h"

#include <sstream>
#include <stdexcept>

#include <boost/property_tree/xml_parser.hpp>

#include "session/messages/OmbrixDocumentText.h"
#include "platform/logging/OmbrixLog.h"

namespace ombrix::messages {

namespace {

using Tree = COmbrixTreeStorage::Tree;

// Every key the writer turns into an element or attribute name must be one.
void CheckXmlNames(const Tree& document)
{
    using boost::property_tree::xml_parser::xmlattr;
    using boost::property_tree::xml_parser::xmlcomment;
    using boost::property_tree::xml_parser::xmltext;
    ombrix::messages::VisitTree(document, [](const std::string& key, const Tree& node) {
        if (key == xmlattr<std::string>()) {
            for (const auto& attribute : node) {
                if (!ombrix::messages::IsXmlName(attribute.first)) {
                    throw std::runtime_error("an attribute key that is not an XML name");
                }
            }
            return false;
        }
        if (key == xmlcomment<std::string>() || key == xmltext<std::string>()) {
            return false;
        }
        if (!ombrix::messages::IsXmlName(key)) {
            throw std::runtime_error("a key that is not an XML name");
        }
        return true;
    });
}

}  // namespace

COmbrixXmlStorage::COmbrixXmlStorage() = default;

COmbrixXmlStorage::~COmbrixXmlStorage() = default;

COmbrixTreeStorage::Tree COmbrixXmlStorage::Parse(const std::string& text) const
{
    ombrix::messages::CheckXmlNesting(text);
    std::istringstream in(text);
    Tree document;
    // No reader flags: comments are kept and white space in texts is not
    // trimmed.
    boost::property_tree::read_xml(in, document, 0);
    return document;
}

// The declaration naming "utf-8" and a newline, then the elements with no
// indentation or line breaks between them. The writer checks nothing: a key
// that is not a name throws here, and a tree whose text would not load back
// as the same tree is refused by the save. Text at the top level (written
// before the first element, where no reader takes it) and a zero byte (the
// reader stops there) are such trees.
std::string COmbrixXmlStorage::Write(const Tree& document) const
{
    CheckXmlNames(document);
    std::ostringstream out;
    boost::property_tree::write_xml(out, document,
                                    boost::property_tree::xml_writer_settings<std::string>(' ', 0, "utf-8"));
    return out.str();
}

ombrix::platform::logging::SourceSpot COmbrixXmlStorage::FailureSpot() const
{
    return ombrix::platform::logging::SourceSpot::Here();
}

}  // namespace ombrix::messages
