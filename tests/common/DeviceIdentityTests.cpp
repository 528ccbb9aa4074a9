#include <gtest/gtest.h>

#include <cerrno>
#include <memory>
#include <string>
#include <vector>

#include "tests/common/FakeDiskInventory.h"
#include "common/HashUtils.h"
#include "platform/logging/OmbrixLogCapture.h"
#include "platform/base/OmbrixStringHelpers.h"
#include "common/WMIHelperDisk.h"

using ombrix::common::CHashResult;
using ombrix::common::CHashUtils;
using ombrix::common::CWMIHelperDisk;
using ombrix::platform::logging::log_severity_error;
using ombrix::platform::system::kMediaExternalDisk;
using ombrix::platform::system::kMediaFixedDisk;
using ombrix::platform::system::kMediaRemovable;
using ombrix::platform::system::OmbrixDiskInfo;
using ombrix::test::CFakeDiskInventory;
using ombrix::test::Disk;

namespace {

// What the settings object does: serials, then their hash as the device id.
struct DeviceId {
    bool bRead = false;
    std::string serials;
    std::string id;
};

DeviceId ReadDeviceId(std::shared_ptr<ombrix::platform::system::IOmbrixDiskInventory> spInventory)
{
    DeviceId result;
    CWMIHelperDisk disk(std::move(spInventory));
    disk.Initialize();
    ombrix::wstring serials;
    result.bRead = disk.GetSerialNumber(serials);
    result.serials = ombrix::platform::base::Utf16ToUtf8(serials);
    if (result.bRead) {
        CHashUtils hash;
        CHashResult digest;
        if (hash.HashString(serials, digest)) {
            result.id = ombrix::platform::base::NarrowString(digest.ToHexString());
        }
    }
    return result;
}

}  // namespace

TEST(DeviceIdentity, SerialsOfFixedDisksAndTheirHash)
{
    struct Case {
        const char* name;
        std::vector<OmbrixDiskInfo> disks;
        const char* serials;
        const char* id;
    };
    const Case cases[] = {
        {"two fixed disks, blanks trimmed",
         {Disk(kMediaFixedDisk, " S1 "), Disk(kMediaFixedDisk, "S2")},
         "S1-S2",
         "d6d42111dce40ac3a76f719dc810b37eff6f9b67"},
        {"trimming covers tabs and newlines",
         {Disk(kMediaFixedDisk, "\t S1\n"), Disk(kMediaFixedDisk, "S2 \r\n")},
         "S1-S2",
         "d6d42111dce40ac3a76f719dc810b37eff6f9b67"},
        {"blank serials still count",
         {Disk(kMediaFixedDisk, ""), Disk(kMediaFixedDisk, "   ")},
         "-",
         "3b2c1c62d4d1c2a0c8a9ac42db00d33c654f9ad0"},
        {"external, removable and unreadable disks add nothing",
         {Disk(kMediaExternalDisk, "E1"), Disk(kMediaFixedDisk, "S1"), Disk(kMediaRemovable, "R1"),
          Disk(kMediaFixedDisk, "U1", false), Disk(kMediaFixedDisk, "S2")},
         "S1-S2",
         "d6d42111dce40ac3a76f719dc810b37eff6f9b67"},
        {"separator only between appended serials",
         {Disk(kMediaRemovable, "R1"), Disk(kMediaFixedDisk, "S123")},
         "S123",
         "425f80be0af1b2ab845162807cd1d04b83025daa"},
        {"media type matched in any case",
         {Disk("FIXED HARD DISK MEDIA", "S1"), Disk("fixed hard disk", "S2")},
         "S1-S2",
         "d6d42111dce40ac3a76f719dc810b37eff6f9b67"},
        {"no fixed disk", {Disk(kMediaRemovable, "R1")}, "", "da39a3ee5e6b4b0d3255bfef95601890afd80709"},
        {"no disk at all", {}, "", "da39a3ee5e6b4b0d3255bfef95601890afd80709"},
    };
    for (const Case& c : cases) {
        ombrix::platform::logging::CLogCapture log;
        DeviceId id = ReadDeviceId(std::make_shared<CFakeDiskInventory>(c.disks));
        EXPECT_TRUE(id.bRead) << c.name;
        EXPECT_EQ(id.serials, c.serials) << c.name;
        EXPECT_EQ(id.id, c.id) << c.name;
        EXPECT_TRUE(log.Empty()) << c.name;
    }
}

TEST(DeviceIdentity, HashOfUtf16Text)
{
    const struct {
        ombrix::wstring text;
        const char* hex;
    } cases[] = {
        {u"abc", "9f04f41a848514162050e3d68c1a7abb441dc2b5"},
        {u"", "da39a3ee5e6b4b0d3255bfef95601890afd80709"},
    };
    for (const auto& c : cases) {
        CHashUtils hash;
        CHashResult result;
        ASSERT_TRUE(hash.HashString(c.text, result));
        EXPECT_EQ(result.GetSize(), 20u);
        EXPECT_EQ(ombrix::platform::base::NarrowString(result.ToHexString()), c.hex);
    }
    // One object hashes again from scratch.
    CHashUtils hash;
    CHashResult first;
    CHashResult second;
    ASSERT_TRUE(hash.HashString(u"abc", first));
    ASSERT_TRUE(hash.HashString(u"abc", second));
    EXPECT_EQ(first.GetData(), second.GetData());
    EXPECT_TRUE(CHashResult().ToHexString().empty());
}

TEST(DeviceIdentity, InventoryFailuresAreLoggedAndGiveFalse)
{
    {
        ombrix::platform::logging::CLogCapture log;
        DeviceId id = ReadDeviceId(std::make_shared<CFakeDiskInventory>(std::vector<OmbrixDiskInfo>{}, ENOENT));
        EXPECT_FALSE(id.bRead);
        EXPECT_TRUE(log.Has("CWMIHelperBase::Initialize - ConnectServer failed with error 0x2", log_severity_error));
        EXPECT_TRUE(log.Has("CWMIHelperDisk::GetSerialNumber - null service object", log_severity_error));
    }
    {
        ombrix::platform::logging::CLogCapture log;
        DeviceId id = ReadDeviceId(
            std::make_shared<CFakeDiskInventory>(std::vector<OmbrixDiskInfo>{Disk(kMediaFixedDisk, "S1")}, 0, 0x1a));
        EXPECT_FALSE(id.bRead);
        EXPECT_TRUE(log.Has("CWMIHelperDisk::GetSerialNumber - Query failed with error 0x1a", log_severity_error));
    }
    {
        ombrix::platform::logging::CLogCapture log;
        CWMIHelperDisk disk(std::make_shared<CFakeDiskInventory>(std::vector<OmbrixDiskInfo>{}));
        ombrix::wstring serials = u"kept";
        EXPECT_FALSE(disk.GetSerialNumber(serials));
        EXPECT_EQ(serials, u"kept");
        EXPECT_TRUE(log.Has("CWMIHelperDisk::GetSerialNumber - null service object", log_severity_error));
    }
}

TEST(DeviceIdentity, RealInventoryAnswersOnThisMachine)
{
    CWMIHelperDisk disk;
    disk.Initialize();
    ombrix::wstring serials;
    ASSERT_TRUE(disk.GetSerialNumber(serials));
    CHashUtils hash;
    CHashResult digest;
    ASSERT_TRUE(hash.HashString(serials, digest));
    const std::string id = ombrix::platform::base::NarrowString(digest.ToHexString());
    EXPECT_EQ(id.size(), 40u);
    EXPECT_EQ(id.find_first_not_of("0123456789abcdef"), std::string::npos);
}
