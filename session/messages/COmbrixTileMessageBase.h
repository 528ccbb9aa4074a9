#pragma once
// The one-tile message body shared by the demo tile and the remote-control
// tile update: row, column, width, height, depth, the image length and the
// JPEG bytes. The two differ only in type id and class name.
#include <cstdint>
#include <memory>
#include <string>

#include "session/messages/COmbrixMessageBase.h"
#include "session/messages/IOmbrixTile.h"

namespace ombrix::messages {

class COmbrixTileMessageBase : public COmbrixMessageBase {
public:
    // Makes the message's tile a fresh JPEG tile before looking at the
    // version, so even a version-0 message holds an empty tile.
    bool Deserialize(COmbrixBaseStorage& storage) override;
    // Refused without a tile: there is nothing to describe.
    bool Serialize(COmbrixBaseStorage& storage) const override;
    void ToString(std::string& text) const override;

    std::shared_ptr<IOmbrixTile> m_spTile;

protected:
    explicit COmbrixTileMessageBase(std::int32_t type) : COmbrixMessageBase(type, 1) {}

private:
    bool ReadTile(COmbrixBaseStorage& storage, IOmbrixTile& tile);
};

}  // namespace ombrix::messages
