#include "session/messages/COmbrixTileMessageBase.h"

#include "session/messages/COmbrixMemoryBuffer.h"
#include "platform/logging/OmbrixLog.h"

namespace ombrix::messages {

namespace {

std::uint32_t ImageSize(const IOmbrixTile& tile)
{
    const auto buffer = tile.GetBuffer();
    return buffer ? buffer->GetSize() : 0;
}

}  // namespace

bool COmbrixTileMessageBase::Serialize(COmbrixBaseStorage& storage) const
{
    try {
        if (!m_spTile) {
            OMBRIX_LOG(3, GetClassName() << "::Serialize - no tile.");
            return false;
        }
        if (!COmbrixMessageBase::Serialize(storage)) {
            return false;
        }
        const IOmbrixTile& tile = *m_spTile;
        bool ok = storage << tile.GetGridRow();
        ok &= storage << tile.GetGridCol();
        ok &= storage << tile.GetWidth();
        ok &= storage << tile.GetHeight();
        ok &= storage << tile.GetPixelDepth();
        const auto buffer = tile.GetBuffer();
        const std::uint32_t size = buffer ? buffer->GetSize() : 0;
        ok &= storage << size;
        if (size != 0) {
            ok &= storage.WriteBuffer(buffer->GetData(), size);
        }
        return ok;
    }
    OMBRIX_CATCH_ALL(return false;)
}

bool COmbrixTileMessageBase::Deserialize(COmbrixBaseStorage& storage)
{
    try {
        if (!COmbrixMessageBase::Deserialize(storage)) {
            return false;
        }
        m_spTile = ombrix::messages::CreateTile();
        if (!HasBody()) {
            return true;
        }
        return ReadTile(storage, *m_spTile);
    }
    OMBRIX_CATCH_ALL(return false;)
}

bool COmbrixTileMessageBase::ReadTile(COmbrixBaseStorage& storage, IOmbrixTile& tile)
{
    // Each value goes to the tile whatever its read gave.
    std::int8_t row = 0;
    bool ok = storage >> row;
    tile.SetGridRow(row);
    std::int8_t col = 0;
    ok &= storage >> col;
    tile.SetGridCol(col);
    std::uint16_t width = 0;
    ok &= storage >> width;
    tile.SetWidth(width);
    std::uint16_t height = 0;
    ok &= storage >> height;
    tile.SetHeight(height);
    std::uint8_t depth = 0;
    ok &= storage >> depth;
    tile.SetPixelDepth(depth);

    std::uint32_t size = 0;
    ok &= storage >> size;
    if (size == 0) {
        return ok;
    }
    // Taken in place: the length is checked against the bytes present before
    // the tile copies anything.
    const std::uint8_t* bytes = nullptr;
    if (!storage.ReadBufferInPlace(&bytes, size)) {
        return false;
    }
    const bool taken = tile.SetData(bytes, size);
    return ok && taken;
}

void COmbrixTileMessageBase::ToString(std::string& text) const
{
    COmbrixMessageBase::ToString(text);
    if (!m_spTile) {
        return;
    }
    DumpField(text, "m_spTile->GetGridRow()", m_spTile->GetGridRow());
    DumpField(text, "m_spTile->GetGridCol()", m_spTile->GetGridCol());
    DumpField(text, "m_spTile->GetWidth()", m_spTile->GetWidth());
    DumpField(text, "m_spTile->GetHeight()", m_spTile->GetHeight());
    DumpField(text, "m_spTile->GetPixelDepth()", m_spTile->GetPixelDepth());
    DumpField(text, "m_DataSize", ImageSize(*m_spTile));
}

}  // namespace ombrix::messages
