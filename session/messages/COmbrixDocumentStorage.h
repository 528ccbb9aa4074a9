#pragma once
// A keyed tree storage that owns its tree and loads or saves it as one
// document of a text format. The format brings its reader and its writer; the
// rules every format keeps are here: a load replaces the tree only once the
// whole text has been read, a save hands out only a text that loads back as
// the same tree, and a failure is one catch-all line in the format's own unit.
#include <string>

#include "session/messages/COmbrixTreeStorage.h"
#include "session/messages/IOmbrixSerialization.h"
#include "platform/logging/OmbrixLog.h"

namespace ombrix::messages {

class COmbrixDocumentStorage : public COmbrixTreeStorage, public IOmbrixSerialization {
public:
    ~COmbrixDocumentStorage() override;

    bool LoadFromString(const std::string& text) final;
    bool LoadFromFile(const std::string& path) final;
    bool SaveToString(std::string& text) final;
    bool SaveToFile(const std::string& path) final;

protected:
    COmbrixDocumentStorage();

    // The whole text as a tree; throws for a text this format does not read.
    virtual Tree Parse(const std::string& text) const = 0;
    // The text of a tree; throws for a tree this format cannot write.
    virtual std::string Write(const Tree& document) const = 0;
    // The place a failure is logged at: ombrix::SourceSpot::Here() in the
    // format's unit.
    virtual ombrix::platform::logging::SourceSpot FailureSpot() const = 0;

private:
    // The text of this storage's tree, known to load back as that tree.
    std::string WriteVerified() const;
    template <class Step>
    bool Guarded(Step step);
};

}  // namespace ombrix::messages
