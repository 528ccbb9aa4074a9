#pragma once
// The one-copy composition behind ComposeImages and the composed
// capture, and the task split of the capture.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

#include "session/messages/IOmbrixImage.h"

namespace ombrix::screen {

// One picture to place: rows of 4-byte pixels, pitch bytes apart. No data
// places zero bytes (the placeholder of a source that was not captured);
// opaque sets every alpha byte to 0xFF on the way.
struct ComposeCell {
    std::uint32_t width = 1;
    std::uint32_t height = 1;
    const std::uint8_t* data = nullptr;
    std::uint64_t pitch = 0;
    bool opaque = false;
};

// The hardware concurrency, kept to 1..255.
std::size_t TaskLimit();

// Runs work(k) for every k below count on at most TaskLimit() tasks of the
// process's task pool: task t takes t, t + n, t + 2n and so on; the calling
// thread runs tasks too. Returns once all are done; the first exception of any
// task is thrown again here.
void RunTasks(std::size_t count, const std::function<void(std::size_t)>& work);
// The same on at most maxTasks tasks (at least one).
void RunTasks(std::size_t count, std::size_t maxTasks, const std::function<void(std::size_t)>& work);

// Places the cells left to right, top-aligned, into out (a raw 32-bit image,
// its block reused when large enough), zero below the lower ones. False, with
// out Reset, for no cells or a picture beyond 65535 pixels a side.
bool ComposeCells(const std::vector<ComposeCell>& cells, ombrix::messages::IOmbrixImage& out, bool parallel);

}  // namespace ombrix::screen
