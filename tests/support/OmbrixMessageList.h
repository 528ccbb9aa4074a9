#pragma once
// Reading a list of recorded messages: their types, how many of one type,
// and those of one class.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "session/messages/COmbrixMessageBase.h"

namespace ombrix::test {

using MessageList = std::vector<std::shared_ptr<ombrix::messages::COmbrixMessageBase>>;

inline std::vector<std::uint32_t> TypesOf(const MessageList& messages)
{
    std::vector<std::uint32_t> types;
    for (const auto& spMessage : messages) {
        types.push_back(static_cast<std::uint32_t>(spMessage->GetType()));
    }
    return types;
}

inline std::size_t CountOfType(const MessageList& messages, std::uint32_t nType)
{
    std::size_t n = 0;
    for (const auto& spMessage : messages) {
        n += static_cast<std::uint32_t>(spMessage->GetType()) == nType ? 1 : 0;
    }
    return n;
}

template <class T>
std::vector<std::shared_ptr<T>> MessagesOf(const MessageList& messages)
{
    std::vector<std::shared_ptr<T>> out;
    for (const auto& spMessage : messages) {
        if (auto spTyped = std::dynamic_pointer_cast<T>(spMessage)) {
            out.push_back(spTyped);
        }
    }
    return out;
}

}  // namespace ombrix::test
