#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/system/OmbrixDiskInventory.h"
#include "tests/support/OmbrixTempDir.h"

namespace fs = std::filesystem;
using ombrix::platform::system::OmbrixDiskInfo;

namespace {

// A sysfs and udev tree in a temporary folder, laid out as the kernel and
// udev lay out theirs.
class CFakeSysfs {
public:
    CFakeSysfs()
    {
        fs::create_directories(Sys() / "block");
        fs::create_directories(Udev());
    }

    fs::path Sys() const { return m_dir.Path() / "sys"; }
    fs::path Udev() const { return m_dir.Path() / "udev"; }

    void Write(const fs::path& path, const std::string& bytes) const
    {
        fs::create_directories(path.parent_path());
        std::ofstream(path, std::ios::binary) << bytes;
    }
    // A block device with a hardware device folder, the given dev number and
    // removable flag.
    fs::path Block(const std::string& name, const std::string& dev, bool bRemovable = false) const
    {
        fs::path base = Sys() / "block" / name;
        fs::create_directories(base / "device");
        Write(base / "dev", dev + "\n");
        Write(base / "removable", bRemovable ? "1\n" : "0\n");
        return base;
    }
    void UdevRecord(const std::string& dev, const std::string& text) const { Write(Udev() / ("b" + dev), text); }

    std::vector<OmbrixDiskInfo> List(int& error) const
    {
        auto inventory = ombrix::platform::system::CreateDiskInventory(Sys().string(), Udev().string());
        std::vector<OmbrixDiskInfo> disks;
        error = inventory->ListDisks(disks);
        return disks;
    }

private:
    ombrix::test::CTempDir m_dir;
};

std::string VpdPage(const std::string& serial, std::size_t declaredLength)
{
    std::string page("\x00\x80", 2);
    page += static_cast<char>(declaredLength >> 8);
    page += static_cast<char>(declaredLength & 0xFF);
    return page + serial;
}

}  // namespace

TEST(DiskInventory, ReadsMediaTypeAndSerialFromEachSource)
{
    CFakeSysfs sys;
    // NVMe: the controller's serial attribute.
    sys.Write(sys.Block("nvme0n1", "259:0") / "device/serial", "  NV123   \n");
    // SATA: the unit serial page, length taken from its header.
    sys.Write(sys.Block("sda", "8:0") / "device/vpd_pg80", VpdPage("WD-ABC", 6));
    // A page whose length claims more than was read is clipped to what is there.
    sys.Write(sys.Block("sdb", "8:16") / "device/vpd_pg80", VpdPage("SHORT", 0xFFFF));
    // A page that is not the serial page falls back to udev.
    sys.Write(sys.Block("sdc", "8:32") / "device/vpd_pg80", std::string("\x00\x83\x00\x02xy", 6));
    sys.UdevRecord("8:32", "S:disk/by-id/x\nE:ID_BUS=ata\nE:ID_SERIAL_SHORT=UDEV-C\nG:systemd\n");
    // USB disk known to udev: external.
    sys.Block("sdd", "8:48");
    sys.UdevRecord("8:48", "E:ID_BUS=usb\nE:ID_SERIAL_SHORT=USB1\n");
    // Card reader: removable.
    sys.Block("sde", "8:64", true);
    // virtio: the block device's own serial attribute.
    sys.Write(sys.Block("vda", "254:0") / "serial", "VIRT9");
    // No serial anywhere: a fixed disk with an empty serial.
    sys.Block("vdb", "254:16");
    // Not disks: no device folder, or an optical drive.
    fs::create_directories(sys.Sys() / "block/loop0");
    sys.Write(sys.Block("sr0", "11:0", true) / "device/type", "5\n");

    int error = -1;
    std::vector<OmbrixDiskInfo> disks = sys.List(error);
    ASSERT_EQ(error, 0);

    const struct {
        const char* name;
        const char* media;
        const char* serial;
    } expected[] = {
        {"nvme0n1", "Fixed hard disk media", "  NV123   "},
        {"sda", "Fixed hard disk media", "WD-ABC"},
        {"sdb", "Fixed hard disk media", "SHORT"},
        {"sdc", "Fixed hard disk media", "UDEV-C"},
        {"sdd", "External hard disk media", "USB1"},
        {"sde", "Removable Media", ""},
        {"vda", "Fixed hard disk media", "VIRT9"},
        {"vdb", "Fixed hard disk media", ""},
    };
    ASSERT_EQ(disks.size(), std::size(expected));
    for (std::size_t i = 0; i < disks.size(); ++i) {
        EXPECT_EQ(disks[i].m_strName, expected[i].name);
        EXPECT_EQ(disks[i].m_strMediaType, expected[i].media) << expected[i].name;
        EXPECT_EQ(disks[i].m_strSerial, expected[i].serial) << expected[i].name;
        EXPECT_TRUE(disks[i].m_bSerialRead) << expected[i].name;
    }
}

TEST(DiskInventory, DeviceUnderUsbIsExternalWithoutUdev)
{
    CFakeSysfs sys;
    fs::path usbDevice = sys.Sys() / "devices/pci0000:00/0000:00:14.0/usb2/2-1/2-1:1.0/host6/target6:0:0/6:0:0:0";
    fs::create_directories(usbDevice);
    fs::path base = sys.Sys() / "block/sdf";
    fs::create_directories(base);
    sys.Write(base / "removable", "0\n");
    fs::create_directory_symlink(usbDevice, base / "device");

    int error = -1;
    std::vector<OmbrixDiskInfo> disks = sys.List(error);
    ASSERT_EQ(error, 0);
    ASSERT_EQ(disks.size(), 1u);
    EXPECT_EQ(disks[0].m_strMediaType, "External hard disk media");
}

TEST(DiskInventory, MissingBlockFolderIsAnError)
{
    ombrix::test::CTempDir dir;
    auto inventory = ombrix::platform::system::CreateDiskInventory((dir.Path() / "none").string(), dir.Path().string());
    std::vector<OmbrixDiskInfo> disks;
    EXPECT_NE(inventory->Connect(), 0);
    EXPECT_NE(inventory->ListDisks(disks), 0);
    EXPECT_TRUE(disks.empty());
}

TEST(DiskInventory, RealInventoryAnswersOnThisMachine)
{
    auto inventory = ombrix::platform::system::CreateDiskInventory();
    ASSERT_EQ(inventory->Connect(), 0);
    std::vector<OmbrixDiskInfo> disks;
    ASSERT_EQ(inventory->ListDisks(disks), 0);
    for (const OmbrixDiskInfo& disk : disks) {
        EXPECT_FALSE(disk.m_strName.empty());
        EXPECT_FALSE(disk.m_strMediaType.empty()) << disk.m_strName;
        EXPECT_LE(disk.m_strSerial.size(), 4096u) << disk.m_strName;
    }
}
