#pragma once
// The byte blocks that frame, chunk and tile messages carry: a 32-bit length,
// then exactly that many bytes with no prefix of their own.
#include <cstdint>
#include <memory>

namespace ombrix::messages {

class COmbrixBaseStorage;
class COmbrixMemoryBuffer;

// The block's length, 0 without a block.
std::uint32_t FrameSize(const std::shared_ptr<COmbrixMemoryBuffer>& frame);

// Writes the length and, when it is not 0, the bytes; every write is made.
bool WriteFrame(COmbrixBaseStorage& storage, const std::shared_ptr<COmbrixMemoryBuffer>& frame);

// Reads the length and the bytes into a new block that replaces `frame` (a
// length of 0 leaves no block). The announced length is checked against the
// bytes present before anything is allocated for it, so a hostile length
// costs nothing. `frame` is dropped as soon as the length is read.
bool ReadFrame(COmbrixBaseStorage& storage, std::shared_ptr<COmbrixMemoryBuffer>& frame);

}  // namespace ombrix::messages
