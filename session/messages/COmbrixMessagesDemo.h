#pragma once
// Demo messages (type ids 50 to 56): the teacher's demo commands and the
// picture stream between a demo sender and its receivers.
#include <cstdint>
#include <memory>
#include <string>

#include "session/messages/COmbrixBodyMessage.h"
#include "session/messages/COmbrixMessageBase.h"
#include "session/messages/COmbrixTileMessageBase.h"

namespace ombrix::messages {

class COmbrixMessageDemoStart : public COmbrixBodyMessage<COmbrixMessageDemoStart> {
public:
    COmbrixMessageDemoStart();

    std::string GetClassName() const override;

    std::uint16_t m_nDisplayOption = 0;
    // Network byte order: its bytes in memory are the dotted parts in order.
    std::uint32_t m_nSenderIPAddress = 0;
    std::uint16_t m_nSenderPort = 0;
    std::uint32_t m_nDemoId = 0;
    // Not on the wire: filled from the carrying channel-send.
    std::uint16_t m_nSenderId = 0;
    std::uint8_t m_nDisplayIndex = 0;

    template <class Self, class V>
    static void VisitBody(Self& self, V& v)
    {
        v.Field("m_nDisplayOption", self.m_nDisplayOption);
        v.Field("m_nSenderIPAddress", self.m_nSenderIPAddress);
        v.Field("m_nSenderPort", self.m_nSenderPort);
        v.Field("m_nDemoId", self.m_nDemoId);
        v.Local("m_nSenderId", self.m_nSenderId);
        v.Local("m_nDisplayIndex", self.m_nDisplayIndex);
    }
};

class COmbrixMessageDemoStop : public COmbrixMessageBase {
public:
    COmbrixMessageDemoStop();

    void ToString(std::string& text) const override;
    std::string GetClassName() const override;

    // Not on the wire: the channel of the carrying channel-send.
    std::uint16_t m_nChannelId = 0;
};

class COmbrixMessageDemoSetPreferences : public COmbrixBodyMessage<COmbrixMessageDemoSetPreferences> {
public:
    COmbrixMessageDemoSetPreferences();

    std::string GetClassName() const override;

    std::uint16_t m_nDisplayOption = 0;

    template <class Self, class V>
    static void VisitBody(Self& self, V& v)
    {
        v.Field("m_nDisplayOption", self.m_nDisplayOption);
    }
};

class COmbrixMessageDemoActivate : public COmbrixBodyMessage<COmbrixMessageDemoActivate> {
public:
    COmbrixMessageDemoActivate();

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

    template <class Self, class V>
    static void VisitBody(Self& self, V& v)
    {
        v.Field("m_nDesktopWidth", self.m_nDesktopWidth);
        v.Field("m_nDesktopHeight", self.m_nDesktopHeight);
        v.Field("m_nDesktopOriginX", self.m_nDesktopOriginX);
        v.Field("m_nDesktopOriginY", self.m_nDesktopOriginY);
        v.Field("m_nBitsPerPixel", self.m_nBitsPerPixel);
        v.Field("m_nClippedRectLeft", self.m_nClippedRectLeft);
        v.Field("m_nClippedRectTop", self.m_nClippedRectTop);
        v.Field("m_nClippedRectRight", self.m_nClippedRectRight);
        v.Field("m_nClippedRectBottom", self.m_nClippedRectBottom);
    }
};

class COmbrixMessageDemoMoveCursor : public COmbrixBodyMessage<COmbrixMessageDemoMoveCursor> {
public:
    COmbrixMessageDemoMoveCursor();

    std::string GetClassName() const override;

    std::int16_t m_nXPosition = 0;
    std::int16_t m_nYPosition = 0;

    template <class Self, class V>
    static void VisitBody(Self& self, V& v)
    {
        v.Field("m_nXPosition", self.m_nXPosition);
        v.Field("m_nYPosition", self.m_nYPosition);
    }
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

}  // namespace ombrix::messages
