// Arbitrary bytes against the codec: the factory's entry for received bytes,
// the stream framing peek, and every class's Deserialize behind a header that
// names it, so each body parser sees hostile input.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "session/messages/COmbrixMemStorage.h"
#include "session/messages/COmbrixMessageBase.h"
#include "session/messages/COmbrixMessageFactory.h"
#include "session/messages/COmbrixReadOnlyMemStorage.h"
#include "session/messages/OmbrixMessageTypes.h"

using namespace ombrix::messages;

namespace {

void Exercise(const COmbrixMessageBase& message)
{
    std::string text;
    message.ToString(text);
    std::uint32_t size = 0;
    if (message.GetSerializedSize(size)) {
        COmbrixMemStorage storage(COmbrixMemStorage::kSendGrowStep);
        if (message.Serialize(storage)) {
            std::uint32_t written = 0;
            storage.GetSize(written);
            if (written != size) {
                __builtin_trap();  // the header must carry the message's exact size
            }
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size > std::numeric_limits<std::uint32_t>::max() - COmbrixMessageBase::kHeaderSize) {
        return 0;
    }
    const auto count = static_cast<std::uint32_t>(size);

    COmbrixMessageFactory::GetMessageSize(data, count);
    if (auto message = COmbrixMessageFactory::CreateMessageFromBuffer(data, count)) {
        Exercise(*message);
    }
    {
        // Several messages back to back, as a stream delivers them.
        // A message that consumes nothing (an event that reads no header)
        // ends the walk.
        COmbrixReadOnlyMemStorage stream(data, count);
        std::uint32_t before = 0;
        std::uint32_t after = 0;
        while (stream.GetReadPosition(before)) {
            auto message = COmbrixMessageFactory::CreateMessage(stream);
            if (!message || !stream.GetReadPosition(after) || after == before) {
                break;
            }
            Exercise(*message);
        }
    }

    // Every class reads the bytes as they are, then behind a header of its own.
    std::vector<std::uint8_t> framed(COmbrixMessageBase::kHeaderSize + size);
    const std::uint32_t magic = COmbrixMessageBase::kMagic;
    const std::uint32_t total = static_cast<std::uint32_t>(framed.size());
    std::memcpy(&framed[0], &magic, 4);
    std::memcpy(&framed[4], &total, 4);
    framed[10] = 1;
    if (size != 0) {
        std::memcpy(&framed[COmbrixMessageBase::kHeaderSize], data, size);
    }
    for (std::uint32_t type = 1; type <= ombrix::msg::kHighestType; ++type) {
        auto message = COmbrixMessageFactory::Create(type);
        if (!message) {
            continue;
        }
        COmbrixReadOnlyMemStorage raw(data, count);
        message->Deserialize(raw);

        message = COmbrixMessageFactory::Create(type);
        framed[8] = static_cast<std::uint8_t>(type);
        framed[9] = static_cast<std::uint8_t>(type >> 8);
        COmbrixReadOnlyMemStorage storage(framed.data(), total);
        if (message->Deserialize(storage)) {
            Exercise(*message);
        }
    }
    return 0;
}
