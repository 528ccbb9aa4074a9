#include "session/screen/OmbrixComposer.h"

#include <algorithm>
#include <cstring>

#include "session/messages/OmbrixImage.h"
#include "platform/logging/OmbrixLog.h"
#include "platform/imaging/OmbrixResampler.h"
#include "platform/threads/OmbrixTaskPool.h"

using ombrix::messages::IOmbrixImage;
using ombrix::messages::OmbrixImage;
using ombrix::platform::threads::COmbrixTaskPool;

namespace ombrix::screen {

std::size_t TaskLimit()
{
    return COmbrixTaskPool::HardwareTasks();
}

void RunTasks(std::size_t count, const std::function<void(std::size_t)>& work)
{
    RunTasks(count, TaskLimit(), work);
}

void RunTasks(std::size_t count, std::size_t maxTasks, const std::function<void(std::size_t)>& work)
{
    COmbrixTaskPool::Shared().RunTasks(count, maxTasks, work);
}

bool ComposeCells(const std::vector<ComposeCell>& cells, IOmbrixImage& out, bool parallel)
{
    std::uint64_t width = 0;
    std::uint32_t height = 0;
    for (const auto& cell : cells) {
        width += cell.width;
        height = std::max(height, cell.height);
    }
    if (width == 0 || height == 0) {
        out.Reset();
        return false;
    }
    if (width > 0xFFFF || height > 0xFFFF) {
        OMBRIX_LOG(3, "ombrix::ComposeImages - refused a picture of " << width << " x " << height);
        out.Reset();
        return false;
    }
    if (!OmbrixImage::PrepareRaw(out, static_cast<std::uint16_t>(width), static_cast<std::uint16_t>(height), false)) {
        return false;
    }
    std::uint8_t* base = out.GetBuffer()->GetData();
    const std::uint64_t pitch = width * 4;
    std::vector<std::uint64_t> offsets(cells.size());
    std::uint64_t x = 0;
    for (std::size_t k = 0; k < cells.size(); ++k) {
        const ComposeCell& cell = cells[k];
        offsets[k] = x * 4;
        // Zero what the cell's pixels do not cover: below it, and all of a placeholder.
        for (std::uint32_t y = cell.data != nullptr ? cell.height : 0; y < height; ++y) {
            std::memset(base + y * pitch + offsets[k], 0, std::size_t(cell.width) * 4);
        }
        x += cell.width;
    }
    auto copy = [&](std::size_t k) {
        const ComposeCell& cell = cells[k];
        if (cell.data == nullptr) {
            return;
        }
        if (cell.opaque) {
            ombrix::platform::imaging::CopyOpaque({cell.data, cell.width, cell.height, cell.pitch},
                                 {base + offsets[k], cell.width, cell.height, pitch});
            return;
        }
        for (std::uint32_t y = 0; y < cell.height; ++y) {
            std::memcpy(base + y * pitch + offsets[k], cell.data + y * cell.pitch, std::size_t(cell.width) * 4);
        }
    };
    if (parallel) {
        RunTasks(cells.size(), copy);
    } else {
        for (std::size_t k = 0; k < cells.size(); ++k) {
            copy(k);
        }
    }
    return true;
}

}  // namespace ombrix::screen
