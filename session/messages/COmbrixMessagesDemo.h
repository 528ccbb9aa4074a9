#pragma once
// Demo messages (type ids 50 to 56): the teacher's demo commands and the
// picture stream between a demo sender and its receivers.
#include <cstdint>
#include <memory>
#include <string>

#include "COmbrixMessageBase.h"
#include "COmbrixTileMessageBase.h"

class COmbrixMessageDemoStart : public COmbrixMessageBase {
public:
    COmbrixMessageDemoStart();

    bool Deserialize(COmbrixBaseStorage& storage) override;
    bool Serialize(COmbrixBaseStorage& storage) const override;
    void ToString(std::string& text) const override;
    std::string GetClassName() const override;

    std::uint16_t m_nDisplayOption = 0;
    // Network byte order: its bytes in memory are the dotted parts in order.
    std::uint32_t m_nSenderIPAddress = 0;
    std::uint16_t m_nSenderPort = 0;
    std::uint32_t m_nDemoId = 0;
    // Not on the wire: filled from the carrying channel-send.
    std::uint16_t m_nSenderId = 0;
    std::uint8_t m_nDisplayIndex = 0;
};

class COmbrixMessageDemoStop : public COmbrixMessageBase {
public:
    COmbrixMessageDemoStop();

    void ToString(std::string& text) const override;
    std::string GetClassName() const override;

    // Not on the wire: the channel of the carrying channel-send.
    std::uint16_t m_nChannelId = 0;
};

class COmbrixMessageDemoSetPreferences : public COmbrixMessageBase {
public:
    COmbrixMessageDemoSetPreferences();

    bool Deserialize(COmbrixBaseStorage& storage) override;
    bool Serialize(COmbrixBaseStorage& storage) const override;
    void ToString(std::string& text) const override;
    std::string GetClassName() const override;

    std::uint16_t m_nDisplayOption = 0;
};

class COmbrixMessageDemoActivate : public COmbrixMessageBase {
public:
    COmbrixMessageDemoActivate();

    bool Deserialize(COmbrixBaseStorage& storage) override;
    bool Serialize(COmbrixBaseStorage& storage) const override;
    void ToString(std::string& text) const override;
    std::string GetClassName() const override;

    std::uint32_t m_nDesktopWidth = 0;
    std::uint32_t m_nDesktopHeight = 0;
    std::uint32_t m_nDesktopOriginX = 0;
    std::uint32_t m_nDesktopOriginY = 0;
    std::uint16_t m_nBitsPerPixel = 0;
    std::int16_t m_nClippedRectLeft = 0;
    std::int16_t m_nClippedRectTop = 0;
    std::int16_t m_nClippedRectRight = 0;
    std::int16_t m_nClippedRectBottom = 0;
};

class COmbrixMessageDemoMoveCursor : public COmbrixMessageBase {
public:
    COmbrixMessageDemoMoveCursor();

    bool Deserialize(COmbrixBaseStorage& storage) override;
    bool Serialize(COmbrixBaseStorage& storage) const override;
    void ToString(std::string& text) const override;
    std::string GetClassName() const override;

    std::int16_t m_nXPosition = 0;
    std::int16_t m_nYPosition = 0;
};

class COmbrixMessageDemoFrameEnd : public COmbrixMessageBase {
public:
    COmbrixMessageDemoFrameEnd();
    std::string GetClassName() const override;
};

class COmbrixMessageDemoTile : public COmbrixTileMessageBase {
public:
    COmbrixMessageDemoTile();
    std::string GetClassName() const override;
};
