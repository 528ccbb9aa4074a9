#include "session/messages/OmbrixFrameCodec.h"

#include "session/messages/COmbrixBaseStorage.h"
#include "session/messages/COmbrixMemoryBuffer.h"

namespace ombrix::messages {

std::uint32_t FrameSize(const std::shared_ptr<COmbrixMemoryBuffer>& frame)
{
    return frame ? frame->GetSize() : 0;
}

bool WriteFrame(COmbrixBaseStorage& storage, const std::shared_ptr<COmbrixMemoryBuffer>& frame)
{
    const std::uint32_t size = FrameSize(frame);
    bool ok = storage << size;
    if (size != 0) {
        ok &= storage.WriteBuffer(frame->GetData(), size);
    }
    return ok;
}

bool ReadFrame(COmbrixBaseStorage& storage, std::shared_ptr<COmbrixMemoryBuffer>& frame)
{
    std::uint32_t size = 0;
    const bool sizeRead = storage >> size;
    frame.reset();
    if (size == 0) {
        return sizeRead;
    }
    const std::uint8_t* bytes = nullptr;
    if (!storage.ReadBufferInPlace(&bytes, size)) {
        return false;
    }
    auto buffer = std::make_shared<COmbrixMemoryBuffer>(size);
    frame = buffer;
    const bool appended = buffer->Append(bytes, size);
    return sizeRead && appended && buffer->GetSize() == size;
}

}  // namespace ombrix::messages
