#pragma once
// An image with its place in a tile grid.
#include <cstdint>
#include <memory>

#include "session/messages/IOmbrixImage.h"

namespace ombrix::messages {

class IOmbrixTile : public virtual IOmbrixImage {
public:
    virtual std::int8_t GetGridRow() const = 0;
    virtual void SetGridRow(std::int8_t row) = 0;
    virtual std::int8_t GetGridCol() const = 0;
    virtual void SetGridCol(std::int8_t col) = 0;
};

// A new JPEG tile at row and column 0 with no pixels, as the tile readers want it.
std::shared_ptr<IOmbrixTile> CreateTile();

}  // namespace ombrix::messages
