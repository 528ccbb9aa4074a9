#pragma once
// Showcase and remote-control messages (type ids 65, 66 and 70 to 75).
#include <cstdint>
#include <memory>
#include <string>

#include "COmbrixMessageBase.h"
#include "COmbrixTileMessageBase.h"

class COmbrixMessageShowcaseStart : public COmbrixMessageBase {
public:
    COmbrixMessageShowcaseStart();

    // Accepted once the address and the port are read; later fields may be missing.
    bool Deserialize(COmbrixBaseStorage& storage) override;
    bool Serialize(COmbrixBaseStorage& storage) const override;
    void ToString(std::string& text) const override;
    std::string GetClassName() const override;

    // Network byte order: its bytes in memory are the dotted parts in order.
    std::uint32_t m_nIpAddress = 0;
    std::uint16_t m_nPort = 0;
    std::uint32_t m_eDisplayOption = 0;
    std::uint32_t m_nDemoId = 0;
    std::uint16_t m_nSourceMCSId = 0;
    // Not on the wire and not printed: the channel of the carrying channel-send.
    std::uint16_t m_nChannelId = 0;
};

class COmbrixMessageShowcaseStop : public COmbrixMessageBase {
public:
    COmbrixMessageShowcaseStop();
    std::string GetClassName() const override;

    // Not on the wire and not printed.
    std::uint16_t m_nChannelId = 0;
};

class COmbrixMessageRemoteControlStart : public COmbrixMessageBase {
public:
    COmbrixMessageRemoteControlStart();

    // Accepted once the address and the port are read; later fields may be missing.
    bool Deserialize(COmbrixBaseStorage& storage) override;
    bool Serialize(COmbrixBaseStorage& storage) const override;
    void ToString(std::string& text) const override;
    std::string GetClassName() const override;

    std::uint32_t m_nIpAddress = 0;
    // Network byte order, unlike every other port on the wire: the engine
    // converts it before listening.
    std::uint16_t m_nPort = 0;
    std::uint32_t m_eDisplayOption = 0;
    std::uint32_t m_nDemoId = 0;
};

class COmbrixMessageRemoteControlStop : public COmbrixMessageBase {
public:
    COmbrixMessageRemoteControlStop();
    std::string GetClassName() const override;
};

class COmbrixMessageRemoteControlUpdateTiles : public COmbrixTileMessageBase {
public:
    COmbrixMessageRemoteControlUpdateTiles();
    std::string GetClassName() const override;
};

class COmbrixMessageRemoteControlHookCommand : public COmbrixMessageBase {
public:
    COmbrixMessageRemoteControlHookCommand();

    bool Deserialize(COmbrixBaseStorage& storage) override;
    bool Serialize(COmbrixBaseStorage& storage) const override;
    void ToString(std::string& text) const override;
    std::string GetClassName() const override;

    std::uint32_t m_eCommandType = 0;
    std::uint32_t m_nMousePos = 0;
    std::uint32_t m_nMouseFlags = 0;
    std::uint32_t m_nKeyScanCode = 0;
    std::uint32_t m_nVirtualKey = 0;
};

class COmbrixMessageRemoteControlActivate : public COmbrixMessageBase {
public:
    COmbrixMessageRemoteControlActivate();

    bool Deserialize(COmbrixBaseStorage& storage) override;
    bool Serialize(COmbrixBaseStorage& storage) const override;
    void ToString(std::string& text) const override;
    std::string GetClassName() const override;

    std::uint16_t m_nSourceDesktopWidth = 0;
    std::uint16_t m_nSourceDesktopHeight = 0;
    std::int32_t m_nDesktopOriginX = 0;
    std::int32_t m_nDesktopOriginY = 0;
    std::uint16_t m_nPreferredBitsPerPixel = 0;
    std::int16_t m_wLeftSourceClippedRect = 0;
    std::int16_t m_wTopSourceClippedRect = 0;
    std::int16_t m_wRightSourceClippedRect = 0;
    std::int16_t m_wBottomSourceClippedRect = 0;
};

class COmbrixMessageRemoteControlFrameEnd : public COmbrixMessageBase {
public:
    COmbrixMessageRemoteControlFrameEnd();
    std::string GetClassName() const override;
};
