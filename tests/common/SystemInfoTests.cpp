#include <gtest/gtest.h>

#include <dlfcn.h>
#include <pwd.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <optional>
#include <string>

#include "platform/system/OmbrixAccountInfo.h"
#include "platform/logging/OmbrixLogCapture.h"
#include "platform/system/OmbrixOsRelease.h"
#include "platform/base/OmbrixStringHelpers.h"
#include "tests/support/OmbrixTempDir.h"
#include "common/OmbrixUtilsHelpers.h"

using ombrix::common::GetProxyInfo;
using ombrix::common::GetThisModuleVersion;
using ombrix::common::MonitorEnumProc;
using ombrix::common::ProxyInfo;
using ombrix::platform::logging::log_severity_error;
using ombrix::platform::system::OperatingSystemName;

namespace fs = std::filesystem;
using ombrix::platform::system::OmbrixRect;

namespace {

std::string Narrow(const ombrix::wstring& text)
{
    return ombrix::platform::base::Utf16ToUtf8(text);
}

std::string ProgramPath()
{
    char buffer[PATH_MAX] = {};
    ssize_t n = ::readlink("/proc/self/exe", buffer, sizeof(buffer) - 1);
    return n > 0 ? std::string(buffer, static_cast<std::size_t>(n)) : std::string();
}

// Restores the proxy variables a test changed.
class CProxyEnvironment {
public:
    static constexpr const char* kNames[] = {"https_proxy", "HTTPS_PROXY", "http_proxy", "HTTP_PROXY"};

    CProxyEnvironment()
    {
        for (const char* name : kNames) {
            const char* value = std::getenv(name);
            m_saved[name] = value ? std::optional<std::string>(value) : std::nullopt;
            ::unsetenv(name);
        }
    }
    ~CProxyEnvironment()
    {
        for (const auto& [name, value] : m_saved) {
            if (value) {
                ::setenv(name.c_str(), value->c_str(), 1);
            } else {
                ::unsetenv(name.c_str());
            }
        }
    }

private:
    std::map<std::string, std::optional<std::string>> m_saved;
};

class MonitorList : public ::testing::Test {
protected:
    void TearDown() override { ombrix::platform::system::ForgetMonitors(); }
};

}  // namespace

TEST(ModuleFileInfo, RunningProgramIsSplitIntoFolderAndName)
{
    ombrix::platform::logging::CLogCapture log;
    ombrix::wstring folder;
    ombrix::wstring file;
    ASSERT_TRUE(ombrix::common::GetModuleFileInfo(nullptr, folder, file));
    EXPECT_EQ(Narrow(folder) + "/" + Narrow(file), ProgramPath());
    EXPECT_EQ(Narrow(file), "OmbrixCommonTests");

    ombrix::wstring folder2;
    ombrix::wstring file2;
    ASSERT_TRUE(ombrix::common::GetModuleFileInfo(folder2, file2));
    EXPECT_EQ(folder2, folder);
    EXPECT_EQ(file2, file);
    EXPECT_TRUE(log.Empty());
}

// The first buffer holds 260 bytes and doubles while the path fills it.
TEST(ModuleFileInfo, LongPathsOfALoadedModuleAreReadWhole)
{
    for (std::size_t length : {100u, 259u, 260u, 300u, 521u, 1100u, 3000u}) {
        ombrix::test::CTempDir dir;
        const std::string name = "libOmbrixTestModule.so";
        fs::path folder = dir.Path();
        // Grow the folder with 100-character components, then pad the last.
        const std::size_t target = length - name.size() - 1;
        while (folder.string().size() + 101 < target) {
            folder /= std::string(100, 'd');
        }
        folder /= std::string(target - folder.string().size() - 1, 'e');
        fs::create_directories(folder);
        const fs::path module = folder / name;
        ASSERT_EQ(module.string().size(), length);
        fs::copy_file(OMBRIX_TEST_MODULE, module);

        void* handle = ::dlopen(module.c_str(), RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(handle, nullptr) << ::dlerror();
        ombrix::platform::logging::CLogCapture log;
        ombrix::wstring readFolder;
        ombrix::wstring readFile;
        EXPECT_TRUE(ombrix::common::GetModuleFileInfo(handle, readFolder, readFile)) << length;
        EXPECT_EQ(Narrow(readFolder), folder.string()) << length;
        EXPECT_EQ(Narrow(readFile), name) << length;
        EXPECT_TRUE(log.Empty()) << length;
        ::dlclose(handle);
    }
}

TEST(ModuleVersion, RunningProgramCarriesTheBuildVersion)
{
    ombrix::platform::logging::CLogCapture log;
    ombrix::wstring version;
    GetThisModuleVersion(version);
    const std::string text = Narrow(version);
    EXPECT_EQ(text.rfind(OMBRIX_PROJECT_VERSION, 0), 0u) << text;
    EXPECT_EQ(std::count(text.begin(), text.end(), '.'), 3) << text;

    ombrix::wstring appVersion = u"old";
    int build = -1;
    ombrix::common::GetAppVersionAndBuild(appVersion, &build);
    EXPECT_EQ(appVersion, version);
    const std::size_t third = text.find('.', text.find('.') + 1) + 1;
    EXPECT_EQ(build, std::atoi(text.c_str() + third));

    ombrix::wstring byPath;
    ombrix::common::GetModuleVersion(ombrix::platform::base::Utf8ToUtf16(ProgramPath()), byPath);
    EXPECT_EQ(byPath, version);
    EXPECT_TRUE(log.Empty());
}

TEST(ModuleVersion, FilesWithoutAVersionBlockLeaveTheTextUntouched)
{
    ombrix::platform::logging::CLogCapture log;
    ombrix::wstring version = u"untouched";
    ombrix::common::GetModuleVersion(u"/bin/sh", version);
    ombrix::common::GetModuleVersion(u"", version);
    EXPECT_EQ(version, u"untouched");
    EXPECT_EQ(log.Count("ombrix::GetModuleVersion failed to get the version info size", log_severity_error), 2u);
}

TEST(ModuleVersion, SystemVersionIsTheKernelRelease)
{
    utsname names {};
    ASSERT_EQ(::uname(&names), 0);
    EXPECT_EQ(Narrow(ombrix::common::GetOSVersion()), names.release);
}

TEST(OperatingSystemName, TheDistributionsOwnWordsFromOsRelease)
{
    const struct {
        const char* contents;
        const char* name;
    } cases[] = {
        {"PRETTY_NAME=\"Debian GNU/Linux 12 (bookworm)\"\nNAME=\"Debian GNU/Linux\"\nVERSION_ID=\"12\"\n",
         "Debian GNU/Linux 12 (bookworm)"},
        {"NAME=Fedora\nVERSION_ID=40\n", "Fedora 40"},
        {"NAME='Arch Linux'\n", "Arch Linux"},
        {"# a comment\nPRETTY_NAME=\"Say \\\"hi\\\" \\$HOME\"\n", "Say \"hi\" $HOME"},
        {"PRETTY_NAME=\"\"\nNAME=Alpine\nVERSION_ID=3.20\n", "Alpine 3.20"},  // empty is unset
        {"PRETTY_NAME=\"Bad\x1b[2J\"\nNAME=Good\n", "Good"},                // a control character too
        {"ID=debian\n", "Linux"},
        {"", "Linux"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ombrix::platform::system::OsReleaseName(c.contents), c.name) << c.contents;
    }
}

// The teacher is told this machine's distribution, never a Windows edition it
// is not, within the length the field always had.
TEST(OperatingSystemName, TakesTheWindowsNamesPlace)
{
    const ombrix::wstring name = ombrix::common::GetWindowsVersionName();
    EXPECT_EQ(name, ombrix::common::FitOSName(ombrix::platform::system::OperatingSystemName()));
    EXPECT_FALSE(name.empty());
    EXPECT_EQ(name.find(u"Windows"), ombrix::wstring::npos);

    const std::string long48(48, 'n');
    const struct {
        std::string name;
        ombrix::wstring fitted;
    } cases[] = {
        {"Debian GNU/Linux 12 (bookworm)", u"Debian GNU/Linux 12 (bookworm)"},
        {long48 + "cut", ombrix::wstring(48, u'n')},
        {std::string(47, 'n') + "\xF0\x9F\x90\xA7", ombrix::wstring(47, u'n')},  // the pair is not split
        {std::string(46, 'n') + "\xF0\x9F\x90\xA7", ombrix::wstring(46, u'n') + u"\xD83D\xDC27"},
        {std::string(47, 'n') + " x", ombrix::wstring(47, u'n')},  // no space left at the end
        {"Caf\xE9 OS", u"Caf\xFFFD OS"},                              // Latin-1, not UTF-8
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ombrix::common::FitOSName(c.name), c.fitted) << c.name;
    }
}

TEST_F(MonitorList, ResolutionsInEnumerationOrder)
{
    const struct {
        std::vector<OmbrixRect> monitors;
        const char16_t* text;
    } cases[] = {
        {{{0, 0, 1920, 1080}, {1920, 0, 3200, 1024}}, u"1920x1080-1280x1024"},
        {{{-1280, -24, 0, 1000}}, u"1280x1024"},
        {{}, u""},
    };
    for (const auto& c : cases) {
        ombrix::platform::logging::CLogCapture log;
        ombrix::platform::system::SetMonitors(c.monitors);
        EXPECT_EQ(ombrix::common::GetMonitorsResolution(), c.text);
        EXPECT_TRUE(log.Empty());
    }
}

TEST_F(MonitorList, UnknownMonitorsAndBadArgumentsAreLogged)
{
    {
        ombrix::platform::logging::CLogCapture log;
        EXPECT_EQ(ombrix::common::GetMonitorsResolution(), u"");
        EXPECT_TRUE(log.Has("ombrix::GetMonitorsResolution - EnumDisplayMonitors failed", log_severity_error));
    }
    ombrix::platform::logging::CLogCapture log;
    ombrix::wstring text = u"1x1";
    const OmbrixRect rect{0, 0, 2, 3};
    EXPECT_FALSE(MonitorEnumProc(0, nullptr, nullptr, &text));
    EXPECT_FALSE(MonitorEnumProc(0, nullptr, &rect, nullptr));
    EXPECT_EQ(log.Count("MonitorEnumProc - invalid parameters", log_severity_error), 2u);
    EXPECT_TRUE(MonitorEnumProc(0, nullptr, &rect, &text));
    EXPECT_EQ(text, u"1x1-2x3");
}

TEST(AccountNames, DisplayNameIsTheFirstCommentField)
{
    const struct {
        const char* gecos;
        const char* name;
    } cases[] = {
        {"Ada Lovelace,Room 1,555-1234,,", "Ada Lovelace"},
        {"Ada Lovelace", "Ada Lovelace"},
        {",Room 1", ""},
        {"", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ombrix::platform::system::DisplayNameFromGecos(c.gecos), c.name) << c.gecos;
    }
}

TEST(AccountNames, UserAndMachineNamesOfThisProcess)
{
    passwd* entry = ::getpwuid(::getuid());
    ASSERT_NE(entry, nullptr);
    const std::string display = ombrix::platform::system::DisplayNameFromGecos(entry->pw_gecos ? entry->pw_gecos : "");
    const std::string expected = display.empty() ? entry->pw_name : display;

    ombrix::platform::logging::CLogCapture log;
    EXPECT_EQ(Narrow(ombrix::common::GetUserNameW()), expected);
    char host[HOST_NAME_MAX + 1] = {};
    ASSERT_EQ(::gethostname(host, sizeof(host) - 1), 0);
    EXPECT_EQ(Narrow(ombrix::common::GetMachineName()), host);
    // An account without a full name falls back without a line.
    EXPECT_TRUE(log.Empty());
}

TEST(ProxySettings, ProxyFromTheEnvironment)
{
    const struct {
        std::map<std::string, std::string> variables;
        bool bHasProxy;
        const char16_t* proxy;
    } cases[] = {
        {{}, false, u""},
        {{{"http_proxy", ""}}, false, u""},
        {{{"http_proxy", "http://proxy:3128"}}, true, u"http://proxy:3128"},
        {{{"HTTP_PROXY", "http://upper:8080"}}, true, u"http://upper:8080"},
        {{{"http_proxy", "http://plain:1"}, {"https_proxy", "http://secure:2"}}, true, u"http://secure:2"},
        {{{"https_proxy", ""}, {"HTTPS_PROXY", "http://secure:3"}, {"http_proxy", "http://plain:1"}},
         true,
         u"http://secure:3"},
        {{{"http_proxy", "http://user:secret@proxy:3128"}}, true, u"http://proxy:3128"},
        {{{"https_proxy", "user:p@ss@proxy:1"}}, true, u"proxy:1"},
        // An '@' after the host belongs to the path: the host stays.
        {{{"http_proxy", "http://proxy.lan:3128/x@y"}}, true, u"http://proxy.lan:3128/x@y"},
        {{{"http_proxy", "http://u:p@proxy.lan:3128/x@y"}}, true, u"http://proxy.lan:3128/x@y"},
        {{{"http_proxy", "proxy.lan:3128/x@y"}}, true, u"proxy.lan:3128/x@y"},
        {{{"http_proxy", "http://proxy.lan:3128?who=a@b"}}, true, u"http://proxy.lan:3128?who=a@b"},
        {{{"http_proxy", "http://proxy.lan:3128#a@b"}}, true, u"http://proxy.lan:3128#a@b"},
        {{{"http_proxy", "http://@proxy:1/"}}, true, u"http://proxy:1/"},
        {{{"http_proxy", "@"}}, false, u""},
        {{{"http_proxy", "/@"}}, true, u"/@"},
    };
    for (const auto& c : cases) {
        CProxyEnvironment environment;
        for (const auto& [name, value] : c.variables) {
            ::setenv(name.c_str(), value.c_str(), 1);
        }
        ombrix::platform::logging::CLogCapture log;
        ProxyInfo info;
        info.m_bAutoDetect = true;
        info.m_strProxy = u"stale";
        GetProxyInfo(info);
        EXPECT_EQ(info.m_bHasProxy, c.bHasProxy) << Narrow(c.proxy);
        EXPECT_FALSE(info.m_bAutoDetect);
        EXPECT_EQ(info.m_strProxy, c.proxy);
        EXPECT_TRUE(log.Empty());
    }
}

TEST(ProxySettings, UnreadableProxyTextIsLoggedAndGivesNoProxy)
{
    const struct {
        const char* name;
        const char* value;
    } cases[] = {
        {"invalid UTF-8", "http://\xff\xfe:1"},
        {"a line break", "http://proxy:1\nInjected: line"},
        {"an escape", "http://proxy\x1b[2J:1"},
    };
    for (const auto& c : cases) {
        CProxyEnvironment environment;
        ::setenv("https_proxy", c.value, 1);
        ombrix::platform::logging::CLogCapture log;
        ProxyInfo info;
        GetProxyInfo(info);
        EXPECT_FALSE(info.m_bHasProxy) << c.name;
        EXPECT_FALSE(info.m_bAutoDetect) << c.name;
        EXPECT_TRUE(info.m_strProxy.empty()) << c.name;
        EXPECT_TRUE(log.Has("GetProxyInfo - failed to retrieve proxy", log_severity_error)) << c.name;
    }
}
