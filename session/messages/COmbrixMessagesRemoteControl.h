#pragma once
// Showcase and remote-control messages (type ids 65, 66 and 70 to 75).
#include <cstdint>
#include <memory>
#include <string>

#include "session/messages/COmbrixBodyMessage.h"
#include "session/messages/COmbrixMessageBase.h"
#include "session/messages/COmbrixTileMessageBase.h"

namespace ombrix::messages {

// Where and how the viewer shows the screen: the whole remote-control start,
// and the start of a showcase start. Accepted once the address and the port
// are read; later fields may be missing.
template <class Self, class V>
void VisitViewerStart(Self& self, V& v)
{
    v.Field("m_nIpAddress", self.m_nIpAddress);
    v.Field("m_nPort", self.m_nPort);
    v.Field("m_eDisplayOption", self.m_eDisplayOption,
            COmbrixMessageBase::kOptional | COmbrixMessageBase::kZeroWhenMissing);
    v.Field("m_nDemoId", self.m_nDemoId, COmbrixMessageBase::kOptional);
}

class COmbrixMessageShowcaseStart : public COmbrixBodyMessage<COmbrixMessageShowcaseStart> {
public:
    COmbrixMessageShowcaseStart();

    std::string GetClassName() const override;

    // Network byte order: its bytes in memory are the dotted parts in order.
    std::uint32_t m_nIpAddress = 0;
    std::uint16_t m_nPort = 0;
    std::uint32_t m_eDisplayOption = 0;
    std::uint32_t m_nDemoId = 0;
    std::uint16_t m_nSourceMCSId = 0;
    // Not on the wire and not printed: the channel of the carrying channel-send.
    std::uint16_t m_nChannelId = 0;

    template <class Self, class V>
    static void VisitBody(Self& self, V& v)
    {
        ombrix::messages::VisitViewerStart(self, v);
        v.Field("m_nSourceMCSId", self.m_nSourceMCSId, kOptional);
    }
};

class COmbrixMessageShowcaseStop : public COmbrixMessageBase {
public:
    COmbrixMessageShowcaseStop();
    std::string GetClassName() const override;

    // Not on the wire and not printed.
    std::uint16_t m_nChannelId = 0;
};

class COmbrixMessageRemoteControlStart : public COmbrixBodyMessage<COmbrixMessageRemoteControlStart> {
public:
    COmbrixMessageRemoteControlStart();

    std::string GetClassName() const override;

    std::uint32_t m_nIpAddress = 0;
    // Network byte order, unlike every other port on the wire: the engine
    // converts it before listening.
    std::uint16_t m_nPort = 0;
    std::uint32_t m_eDisplayOption = 0;
    std::uint32_t m_nDemoId = 0;

    template <class Self, class V>
    static void VisitBody(Self& self, V& v)
    {
        ombrix::messages::VisitViewerStart(self, v);
    }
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

class COmbrixMessageRemoteControlHookCommand : public COmbrixBodyMessage<COmbrixMessageRemoteControlHookCommand> {
public:
    COmbrixMessageRemoteControlHookCommand();

    std::string GetClassName() const override;

    std::uint32_t m_eCommandType = 0;
    std::uint32_t m_nMousePos = 0;
    std::uint32_t m_nMouseFlags = 0;
    std::uint32_t m_nKeyScanCode = 0;
    std::uint32_t m_nVirtualKey = 0;

    template <class Self, class V>
    static void VisitBody(Self& self, V& v)
    {
        v.Field("m_eCommandType", self.m_eCommandType, kZeroWhenMissing);
        v.Hex("m_nMousePos", self.m_nMousePos);
        v.Hex("m_nMouseFlags", self.m_nMouseFlags);
        v.Hex("m_nKeyScanCode", self.m_nKeyScanCode);
        v.Hex("m_nVirtualKey", self.m_nVirtualKey);
    }
};

class COmbrixMessageRemoteControlActivate : public COmbrixBodyMessage<COmbrixMessageRemoteControlActivate> {
public:
    COmbrixMessageRemoteControlActivate();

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

    template <class Self, class V>
    static void VisitBody(Self& self, V& v)
    {
        v.Field("m_nSourceDesktopWidth", self.m_nSourceDesktopWidth);
        v.Field("m_nSourceDesktopHeight", self.m_nSourceDesktopHeight);
        v.Field("m_nDesktopOriginX", self.m_nDesktopOriginX);
        v.Field("m_nDesktopOriginY", self.m_nDesktopOriginY);
        v.Field("m_nPreferredBitsPerPixel", self.m_nPreferredBitsPerPixel);
        v.Field("m_wLeftSourceClippedRect", self.m_wLeftSourceClippedRect);
        v.Field("m_wTopSourceClippedRect", self.m_wTopSourceClippedRect);
        v.Field("m_wRightSourceClippedRect", self.m_wRightSourceClippedRect);
        v.Field("m_wBottomSourceClippedRect", self.m_wBottomSourceClippedRect);
    }
};

class COmbrixMessageRemoteControlFrameEnd : public COmbrixMessageBase {
public:
    COmbrixMessageRemoteControlFrameEnd();
    std::string GetClassName() const override;
};

}  // namespace ombrix::messages
