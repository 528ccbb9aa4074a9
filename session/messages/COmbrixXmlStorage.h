#pragma once
// A keyed tree storage that owns its tree and loads or saves it as one
// XML document.
#include <string>

#include "session/messages/COmbrixDocumentStorage.h"

namespace ombrix::messages {

class COmbrixXmlStorage : public COmbrixDocumentStorage {
public:
    COmbrixXmlStorage();
    ~COmbrixXmlStorage() override;

protected:
    Tree Parse(const std::string& text) const override;
    std::string Write(const Tree& document) const override;
    ombrix::platform::logging::SourceSpot FailureSpot() const override;
};

}  // namespace ombrix::messages
