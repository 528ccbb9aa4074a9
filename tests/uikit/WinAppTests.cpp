// The application base with real bundle folders beside a stand-in program
// path: the start-up order, the logger's arguments, the language fall-back,
// branded strings and colours, and the path helpers.
#include <gtest/gtest.h>

#include <cairo.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "tests/support/OmbrixNullLogger.h"
#include "platform/resources/OmbrixResourceChain.h"
#include "tests/support/OmbrixTempDir.h"
#include "uikit/OmbrixWinApp.h"

using ombrix::platform::logging::IOmbrixLogger;
using ombrix::uikit::COLORREF;
using ombrix::uikit::COmbrixWinApp;
using ombrix::uikit::IOmbrixAppSettings;
using namespace ombrix;
namespace fs = std::filesystem;

namespace {

// A logger that records Init and Shutdown.
class CRecordingLogger : public test::CNullLogger {
public:
    // Filled from a braced list in Init, so the fields must keep the order of its arguments.
    struct InitCall {
        int level;
        std::string folder;
        std::uint64_t size1, size2, size3;
    };
    // Returns true so that the start goes on; the tests read the recorded arguments afterwards.
    bool Init(int level, const std::string& folder, std::uint64_t s1, std::uint64_t s2, std::uint64_t s3) override
    {
        m_inits.push_back({level, folder, s1, s2, s3});
        return true;
    }
    void Shutdown() override { ++m_nShutdowns; }

    std::vector<InitCall> m_inits;
    int m_nShutdowns = 0;
};

// Settings with fixed answers except for the language. The folder is written with backslashes, as
// a registry path would be; the tests expect its first part as the registry key and the whole of
// it, with slashes, in the log folder.
class CSettings : public IOmbrixAppSettings {
public:
    std::string GetAppLanguage() override { return m_language; }
    int GetLoggingLevel() override { return 3; }
    std::string GetAppFolder() override { return "\\Zuvid\\OmbrixStudent\\"; }
    std::string m_language = "En";
};

// The application under test, with its settings, logger and program path replaced. Language and
// failure are plain fields that a test sets before InitInstance(), since CreateSettings() reads
// them during the start.
class CTestApp : public COmbrixWinApp {
public:
    explicit CTestApp(std::string program) : m_strProgram(std::move(program)) {}
    // The resource chain belongs to the process, not to the application. Without the reset the
    // bundles of one test, or of one round in a loop, would still answer in the next.
    ~CTestApp() override { ombrix::platform::resources::CResourceChain::Process().Reset(); }

    bool CreateSettings() override
    {
        // Counted before the failure is decided, so that a test can tell a failed call from one
        // that was never made.
        ++m_nCreateSettings;
        if (m_bSettingsFail) {
            return false;
        }
        m_spSettings = std::make_shared<CSettings>();
        m_spSettings->m_language = m_language;
        return true;
    }
    wstring GetApplicationId() override { return u"{6F1C}"; }
    std::uint32_t GetAppResourceId() override { return 144; }
    std::shared_ptr<IOmbrixAppSettings> GetSettings() override { return m_spSettings; }

    IOmbrixLogger* Logger() override { return &m_logger; }
    // The bundles are looked for beside this path, so it points into the test's temporary folder.
    // No file with that name is needed; only the folders around it are made.
    std::string GetModuleFileName() const override { return m_strProgram; }

    std::string m_strProgram;
    std::string m_language = "En";
    bool m_bSettingsFail = false;
    int m_nCreateSettings = 0;
    std::shared_ptr<CSettings> m_spSettings;
    CRecordingLogger m_logger;
};

// A PNG file w x h of one colour.
void WritePng(const fs::path& path, int w, int h, double r, double g, double b)
{
    // The folder is made first, because cairo does not create missing folders and its status is
    // not checked here.
    fs::create_directories(path.parent_path());
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
    cairo_t* cr = cairo_create(surface);
    cairo_set_source_rgb(cr, r, g, b);
    cairo_paint(cr);
    cairo_destroy(cr);
    cairo_surface_write_to_png(surface, path.c_str());
    cairo_surface_destroy(surface);
}

void WriteFile(const fs::path& path, const std::string& text)
{
    fs::create_directories(path.parent_path());
    std::ofstream(path) << text;
}

// A program folder with English bundles only, and a data folder.
class AppBase : public ::testing::Test {
public:
    // Makes the layout the application expects: a program path in bin with its English bundle
    // beside it. String 102 is in no other bundle, which lets the language test see the fall-back.
    void SetUp() override
    {
        m_program = (m_dir.Path() / "bin" / "OmbrixStudent").string();
        WriteFile(m_dir.Path() / "bin" / "OmbrixStudentResEn" / "index.json",
                  R"({ "strings": { "101": "Join a class", "102": "English only" } })");
        m_data = m_dir.Path() / "data";
        // Copied at once, because the pointer from getenv may no longer be valid after setenv. The
        // flag keeps an unset variable apart from an empty one, so TearDown can restore either.
        const char* old = std::getenv("XDG_DATA_HOME");
        m_oldData = old ? old : "";
        m_hadData = old != nullptr;
        // The log folder is built from this variable; pointing it into the temporary folder keeps
        // the tests out of the user's real data.
        setenv("XDG_DATA_HOME", m_data.c_str(), 1);
    }
    void TearDown() override
    {
        if (m_hadData) {
            setenv("XDG_DATA_HOME", m_oldData.c_str(), 1);
        } else {
            unsetenv("XDG_DATA_HOME");
        }
    }
    // The second argument is pasted into the JSON as it stands, so it must be a whole object, such
    // as { "120": "..." }. The index also lists brand.ini as a resource, which is how the
    // application reaches the colours.
    void AddBranding(const std::string& ini, const std::string& strings = "{}")
    {
        WriteFile(m_dir.Path() / "bin" / "Branding" / "brand.ini", ini);
        WriteFile(m_dir.Path() / "bin" / "Branding" / "index.json",
                  R"({ "strings": )" + strings + R"(, "resources": { "BRANDS": { "BRAND_INI": "brand.ini" } } })");
    }
    // The result of the lookup is ignored: an id that is not found leaves the text empty, and the
    // tests compare with that.
    static wstring String(std::uint32_t id)
    {
        wstring text;
        ombrix::platform::resources::CResourceChain::Process().LoadString(id, text);
        return text;
    }

    test::CTempDir m_dir;
    std::string m_program;
    fs::path m_data;
    std::string m_oldData;
    bool m_hadData = false;
};

}  // namespace

TEST_F(AppBase, StartsInOrderAndGivesTheLoggerItsArguments)
{
    CTestApp app(m_program);
    ASSERT_TRUE(app.InitInstance());
    EXPECT_EQ(COmbrixWinApp::GetApp(), &app);
    EXPECT_EQ(app.GetRegistryKey(), "Zuvid");
    ASSERT_EQ(app.m_logger.m_inits.size(), 1u);
    const auto& init = app.m_logger.m_inits[0];
    EXPECT_EQ(init.level, 3);
    // Data folder, then the settings' folder with its backslashes turned into slashes, then "Log/"
    // with a closing slash.
    EXPECT_EQ(init.folder, m_data.string() + "/Zuvid/OmbrixStudent/Log/");
    // The three sizes are 10, 50 and 100 times 0x100000, checked in the order they are passed.
    EXPECT_EQ(init.size1, 0xA00000u);
    EXPECT_EQ(init.size2, 0x3200000u);
    EXPECT_EQ(init.size3, 0x6400000u);
    EXPECT_EQ(String(101), u"Join a class");
    app.ExitInstance();
    EXPECT_EQ(app.m_logger.m_nShutdowns, 1);
}

// The settings come first in the start. When they fail, neither the logger nor the resources may
// have been touched, and ExitInstance() must still be callable without shutting down a logger that
// was never started.
TEST_F(AppBase, FailingSettingsStopTheStartBeforeTheLogger)
{
    CTestApp app(m_program);
    app.m_bSettingsFail = true;
    EXPECT_FALSE(app.InitInstance());
    EXPECT_EQ(app.m_nCreateSettings, 1);
    EXPECT_TRUE(app.m_logger.m_inits.empty());
    EXPECT_EQ(String(101), u"") << "no language bundle either";
    app.ExitInstance();
    EXPECT_EQ(app.m_logger.m_nShutdowns, 0) << "nothing to shut down";
}

TEST_F(AppBase, LanguageFallsBackToEnglish)
{
    struct Case {
        const char* language;
        bool frenchPresent;
        const char16_t* expected101;
    };
    // The four rounds: the bundle is missing, the bundle is there, the language is not a plain
    // name, and English is chosen although French is there.
    const Case cases[] = {
        {"Fr", false, u"Join a class"},
        {"Fr", true, u"Rejoindre une classe"},
        {"../x", true, u"Join a class"},  // never a path
        {"En", true, u"Join a class"},
    };
    for (const auto& c : cases) {
        const fs::path french = m_dir.Path() / "bin" / "OmbrixStudentResFr";
        // The folder stays on disk between rounds, so each round removes it first and writes it
        // again only if its case wants it.
        fs::remove_all(french);
        if (c.frenchPresent) {
            WriteFile(french / "index.json", R"({ "strings": { "101": "Rejoindre une classe" } })");
        }
        CTestApp app(m_program);
        app.m_language = c.language;
        ASSERT_TRUE(app.InitInstance()) << c.language;
        EXPECT_EQ(String(101), c.expected101) << c.language << (c.frenchPresent ? " with French" : "");
        // The French bundle has no string 102, so even with French loaded this one has to be found
        // in the English bundle behind it.
        EXPECT_EQ(String(102), u"English only") << "English stays behind the language";
    }
}

TEST_F(AppBase, BrandedColoursStringsAndPalette)
{
    // The key is lower case in the text but asked for as "StudentAppText" below, so the match must
    // ignore case.
    AddBranding("[Colors]\nstudentapptext = 1, 2, 3\n", R"({ "120": "Ombrix for schools" })");
    CTestApp app(m_program);
    ASSERT_TRUE(app.InitInstance());
    EXPECT_TRUE(app.AreBrandedAttributesLoaded());
    EXPECT_EQ(app.GetBrandedColor(u"StudentAppText", 0x123456), MakeColorRef(1, 2, 3));
    // A name that is not in the text gives back the default passed in, unchanged.
    EXPECT_EQ(app.GetBrandedColor(u"Missing", 0x123456), 0x123456u);
    // 120 is only in the branding bundle, 101 only in the application's, and 999 in neither, which
    // gives an empty string and not an error.
    EXPECT_EQ(app.LoadBrandedString(120), u"Ombrix for schools");
    EXPECT_EQ(app.LoadBrandedString(101), u"Join a class") << "from the application's resources";
    EXPECT_EQ(app.LoadBrandedString(999), u"");
    // Without a palette in the text, one of the nine built-in colours.
    const auto& attributes = app.GetBrandedAttributes();
    // The choice is random, so one draw proves little; each of the 50 must be a member of the
    // palette.
    for (int i = 0; i < 50; ++i) {
        const COLORREF c = app.GetRandomColor();
        EXPECT_NE(std::find(std::begin(attributes.m_aPalette), std::end(attributes.m_aPalette), c),
                  std::end(attributes.m_aPalette));
    }
}

// A missing branding bundle is no failure: the start succeeds, and a colour asked for comes back
// as the caller's default.
TEST_F(AppBase, WithoutBrandingEveryColourIsTheDefault)
{
    CTestApp app(m_program);
    ASSERT_TRUE(app.InitInstance());
    EXPECT_FALSE(app.AreBrandedAttributesLoaded());
    EXPECT_EQ(app.GetBrandedColor(u"StudentAppText", 0x123456), 0x123456u);
}

TEST_F(AppBase, BrandedIconsComeFromTheBrandingBundleFirst)
{
    // Icon 5 in both, icon 6 in the application's language bundle only.
    WriteFile(m_dir.Path() / "bin" / "Branding" / "index.json",
              R"({ "resources": { "ICON": { "5": "brand.png" } } })");
    // The two pictures differ in width, 32 here and 16 in the language bundle, so the width alone
    // tells which bundle an icon came from.
    WritePng(m_dir.Path() / "bin" / "Branding" / "brand.png", 32, 32, 1, 0, 0);
    WriteFile(m_dir.Path() / "bin" / "OmbrixStudentResEn" / "index.json",
              R"({ "strings": { "101": "Join a class" }, "resources": { "ICON": { "5": "own.png", "6": "own.png" } } })");
    WritePng(m_dir.Path() / "bin" / "OmbrixStudentResEn" / "own.png", 16, 16, 0, 0, 1);
    CTestApp app(m_program);
    ASSERT_TRUE(app.InitInstance());
    struct Case {
        std::uint32_t id;
        int width;  // 0: none
    };
    // Icon 5 is in both bundles and must be the 32 wide one, icon 6 falls through to the 16 wide
    // one, and icon 7 is nowhere. The 32 shows that the picture keeps its own size although 16 x
    // 16 is asked for.
    for (const Case c : {Case{5, 32}, Case{6, 16}, Case{7, 0}}) {
        auto icon = app.LoadBrandedIcon(c.id, 16, 16);
        if (c.width == 0) {
            EXPECT_EQ(icon, nullptr) << c.id;
        } else {
            ASSERT_NE(icon, nullptr) << c.id;
            EXPECT_EQ(icon->GetWidth(), c.width) << c.id;
        }
    }
}

TEST(AppBasePaths, PrefixesByTheLastSeparator)
{
    struct Case {
        const char* path;
        char separator;
        bool include;
        const char* expected;
    };
    // In the first path the last slash is at index 11: with it the prefix has 12 characters,
    // without it 11. A missing separator is treated in two ways: no slash means no folder and
    // gives an empty text, while no dot in the file name gives the whole path.
    const Case cases[] = {
        {"/opt/ombrix/OmbrixStudent", '/', true, "/opt/ombrix/"},
        {"/opt/ombrix/OmbrixStudent", '/', false, "/opt/ombrix"},
        {"OmbrixStudent", '/', true, ""},
        {"/opt/ombrix/OmbrixStudent.bin", '.', false, "/opt/ombrix/OmbrixStudent"},
        {"/opt/ombrix/OmbrixStudent.bin", '.', true, "/opt/ombrix/OmbrixStudent."},
        // A dot in a folder's name is no extension.
        {"/opt/ombrix.d/OmbrixStudent", '.', false, "/opt/ombrix.d/OmbrixStudent"},
        {"/opt/ombrix/OmbrixStudent", '.', false, "/opt/ombrix/OmbrixStudent"},
        {"", '/', true, ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(COmbrixWinApp::PathPrefix(c.path, c.separator, c.include), c.expected)
            << c.path << " " << c.separator << " " << c.include;
    }
    EXPECT_EQ(COmbrixWinApp::LogFolder("/home/ann/.local/share", "\\Zuvid\\OmbrixStudent\\"),
              "/home/ann/.local/share/Zuvid/OmbrixStudent/Log/");
    // A folder that already ends in a slash gets no second one, and a name without backslashes
    // around it is joined the same way.
    EXPECT_EQ(COmbrixWinApp::LogFolder("/data/", "Zuvid"), "/data/Zuvid/Log/");
}
