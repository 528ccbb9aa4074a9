#include <gtest/gtest.h>

#include "session/messages/COmbrixMessagesDemo.h"
#include "session/messages/COmbrixMessagesRemoteControl.h"
#include "tests/messages/MessageTestSupport.h"

using namespace ombrix::messages;

using namespace ombrix_test;

TEST(RemoteControlMessages, Dumps)
{
    COmbrixMessageShowcaseStart showcase;
    showcase.m_nIpAddress = 0x0700000A;
    showcase.m_nPort = 5000;
    showcase.m_eDisplayOption = 1;
    showcase.m_nDemoId = 42;
    showcase.m_nSourceMCSId = 1003;
    showcase.m_nChannelId = 1001;  // not printed
    EXPECT_EQ(Dump(showcase),
              "| MessageType: COmbrixMessageShowcaseStart\n| \tm_nMsgVersion: 1"
              "\n| \tm_nIpAddress: 117440522\n| \tm_nPort: 5000\n| \tm_eDisplayOption: 1"
              "\n| \tm_nDemoId: 42\n| \tm_nSourceMCSId: 1003");

    COmbrixMessageRemoteControlStart remote;
    remote.m_nPort = 0x8813;
    EXPECT_EQ(Dump(remote),
              "| MessageType: COmbrixMessageRemoteControlStart\n| \tm_nMsgVersion: 1"
              "\n| \tm_nIpAddress: 0\n| \tm_nPort: 34835\n| \tm_eDisplayOption: 0\n| \tm_nDemoId: 0");

    COmbrixMessageRemoteControlHookCommand hook;
    hook.m_eCommandType = 2;
    hook.m_nMousePos = (200u << 16) | 100u;
    hook.m_nMouseFlags = 0x8001;
    hook.m_nVirtualKey = 0xFFFFFFFF;
    EXPECT_EQ(Dump(hook),
              "| MessageType: COmbrixMessageRemoteControlHookCommand\n| \tm_nMsgVersion: 1"
              "\n| \tm_eCommandType: 2\n| \tm_nMousePos: 0xc80064\n| \tm_nMouseFlags: 0x8001"
              "\n| \tm_nKeyScanCode: 0x0\n| \tm_nVirtualKey: 0xffffffff");

    COmbrixMessageRemoteControlActivate activate;
    activate.m_nSourceDesktopWidth = 640;
    activate.m_nDesktopOriginX = -1920;
    activate.m_wTopSourceClippedRect = -1;
    EXPECT_EQ(Dump(activate),
              "| MessageType: COmbrixMessageRemoteControlActivate\n| \tm_nMsgVersion: 1"
              "\n| \tm_nSourceDesktopWidth: 640\n| \tm_nSourceDesktopHeight: 0\n| \tm_nDesktopOriginX: -1920"
              "\n| \tm_nDesktopOriginY: 0\n| \tm_nPreferredBitsPerPixel: 0\n| \tm_wLeftSourceClippedRect: 0"
              "\n| \tm_wTopSourceClippedRect: -1\n| \tm_wRightSourceClippedRect: 0"
              "\n| \tm_wBottomSourceClippedRect: 0");

    for (std::uint32_t type : {66u, 71u, 75u}) {
        auto message = COmbrixMessageFactory::Create(type);
        ASSERT_TRUE(message);
        EXPECT_EQ(Dump(*message), "| MessageType: " + message->GetClassName() + "\n| \tm_nMsgVersion: 1");
    }
}

TEST(RemoteControlMessages, OnlyTheRemoteControlPortTravelsInNetworkOrder)
{
    COmbrixMessageShowcaseStart showcase;
    showcase.m_nPort = 5000;
    COmbrixMessageRemoteControlStart remote;
    remote.m_nPort = 0x8813;  // 5000 in network order, as the engine expects it
    const Bytes showcaseBytes = Serialized(showcase);
    const Bytes remoteBytes = Serialized(remote);
    EXPECT_EQ(Bytes(showcaseBytes.begin() + 15, showcaseBytes.begin() + 17), Hex("8813"));
    EXPECT_EQ(Bytes(remoteBytes.begin() + 15, remoteBytes.begin() + 17), Hex("1388"));
}

TEST(RemoteControlMessages, UnknownHookCommandsStillParse)
{
    auto hook = std::dynamic_pointer_cast<COmbrixMessageRemoteControlHookCommand>(
        Parse(Hex("4F4D424D 1F000000 4900 01  03000000 01000000 02000000 03000000 04000000")));
    ASSERT_TRUE(hook);
    EXPECT_EQ(hook->m_eCommandType, 3u);
    EXPECT_EQ(hook->m_nVirtualKey, 4u);
}

TEST(RemoteControlMessages, TileUpdatesShareTheDemoTileBody)
{
    auto tile = ombrix::messages::CreateTile();
    tile->SetGridRow(7);
    tile->SetGridCol(-1);
    tile->SetWidth(64);
    tile->SetHeight(32);
    tile->SetPixelDepth(32);
    const Bytes jpeg = Hex("FFD8FFE0 0102 FFD9");
    tile->SetData(jpeg.data(), static_cast<std::uint32_t>(jpeg.size()));

    COmbrixMessageDemoTile demo;
    demo.m_spTile = tile;
    COmbrixMessageRemoteControlUpdateTiles update;
    update.m_spTile = tile;
    const Bytes demoBytes = Serialized(demo);
    const Bytes updateBytes = Serialized(update);
    ASSERT_EQ(demoBytes.size(), updateBytes.size());
    EXPECT_EQ(Bytes(demoBytes.begin() + 11, demoBytes.end()), Bytes(updateBytes.begin() + 11, updateBytes.end()));

    std::string demoDump = Dump(demo);
    std::string updateDump = Dump(update);
    demoDump.erase(0, demoDump.find('\n'));
    updateDump.erase(0, updateDump.find('\n'));
    EXPECT_EQ(demoDump, updateDump);
}
