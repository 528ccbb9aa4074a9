#include "session/messages/COmbrixDocumentStorage.h"

#include <stdexcept>

#include "session/messages/OmbrixDocumentText.h"

namespace ombrix::messages {

COmbrixDocumentStorage::COmbrixDocumentStorage() = default;

COmbrixDocumentStorage::~COmbrixDocumentStorage() = default;

// A writer checks little: a tree whose text would read back as another tree
// (or not at all) is refused here rather than written.
std::string COmbrixDocumentStorage::WriteVerified() const
{
    std::string text = Write(Node());
    if (Parse(text) != Node()) {
        throw std::runtime_error("the text would load as another document");
    }
    return text;
}

template <class Step>
bool COmbrixDocumentStorage::Guarded(Step step)
{
    try {
        step();
        return true;
    }
    OMBRIX_CATCH_ALL_AT(FailureSpot(), return false;)
}

bool COmbrixDocumentStorage::LoadFromString(const std::string& text)
{
    return OwnsTree() && Guarded([&] { ReplaceDocument(Parse(text)); });
}

bool COmbrixDocumentStorage::LoadFromFile(const std::string& path)
{
    return OwnsTree() && Guarded([&] { ReplaceDocument(Parse(ombrix::messages::ReadDocumentFile(path))); });
}

bool COmbrixDocumentStorage::SaveToString(std::string& text)
{
    return Guarded([&] { text = WriteVerified(); });
}

bool COmbrixDocumentStorage::SaveToFile(const std::string& path)
{
    return Guarded([&] { ombrix::messages::WriteDocumentFile(path, WriteVerified()); });
}

}  // namespace ombrix::messages
