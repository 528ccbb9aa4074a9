/*
 * Starts an application, serves as its one process-wide object and gives out its branded
 * resources. The constructor registers the object and InitInstance then loads what the later calls
 * read: the branding bundle and attributes, the settings, the log and the language bundle.
 * FindPrevInstance claims a name for the process or, when another process holds it, asks that one
 * to show its window. Failures go through StartFailed, which sets the exit code that ExitInstance
 * returns after closing the log. The branded getters try the branding data first and then fall
 * back to the process's resources or a default.
 */
#include "uikit/OmbrixWinApp.h"

#include <pwd.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <iostream>

#include "platform/logging/OmbrixLog.h"
#include "platform/system/OmbrixModuleInfo.h"
#include "platform/resources/OmbrixResourceChain.h"
#include "platform/instance/OmbrixSingleInstance.h"
#include "platform/window/OmbrixWindow.h"
#include "platform/base/OmbrixSurrogates.h"

using ombrix::wstring;
using ombrix::platform::logging::kOmbrixLogFileSize;
using ombrix::platform::logging::kOmbrixLogMinFreeSpace;
using ombrix::platform::logging::kOmbrixLogTotalSize;

namespace ombrix::uikit {

namespace {

std::atomic<COmbrixWinApp*> g_pApp{nullptr};

// At most this many UTF-16 units of a branded string, as the buffer it was
// read into held.
constexpr std::size_t kMaxBrandedString = 259;

// Names both the bundle's folder beside the program and the library the attributes are read from.
const char* const kBrandingBundle = "Branding";

// How long a later start waits for the first instance to answer.
constexpr std::chrono::milliseconds kActivationWait{5000};

}  // namespace

// The attributes object exists from construction on, so GetBrandedAttributes can dereference it
// even before a load or after a failed one.
COmbrixWinApp::COmbrixWinApp() : m_pBrandedAttributes(std::make_unique<CBrandedAttributes>())
{
    g_pApp.store(this);
}

COmbrixWinApp::~COmbrixWinApp()
{
    // The loop's callback holds a raw pointer to the instance, so it must be unregistered here,
    // before the members are destroyed.
    if (m_spInstance && m_spInstance->Descriptor() >= 0) {
        ombrix::RemoveLoopDescriptor(m_spInstance->Descriptor());
    }
    COmbrixWinApp* self = this;
    // Clears the global only if it still points to this object: when a second application object
    // was made later, destroying the first leaves the second registered.
    g_pApp.compare_exchange_strong(self, nullptr);
}

COmbrixWinApp* COmbrixWinApp::GetApp()
{
    return g_pApp.load();
}

bool COmbrixWinApp::InitInstance()
{
    try {
        // A missing branding bundle is no error: branded strings and icons then
        // come from the application's own resources.
        m_hBrandingModule =
            ombrix::platform::resources::CResourceBundle::LoadFromFolder(GetApplicationPath(true) + kBrandingBundle);
        m_strRegistryKey = "Zuvid";
        // The result is not checked: without attributes the start goes on and GetBrandedColor
        // hands back its callers' defaults.
        LoadBrandedAttributes(kBrandingBundle, "BRAND_INI", "BRANDS");
        // Must come before the logger and the language bundle, as both read their values through
        // GetSettings.
        if (!CreateSettings()) {
            StartFailed("the settings cannot be read");
            return false;
        }
        // InitOmbrixLogger has already reported its own failure through StartFailed, so nothing
        // more is said here.
        if (!InitOmbrixLogger()) {
            return false;
        }
        // The instance was looked for before the log was open.
        if (m_spInstance && m_spInstance->Descriptor() < 0) {
            OMBRIX_LOG(3, "COmbrixWinApp::InitInstance - the activation socket does not listen : "
                              << m_spInstance->ListenError() << "; a later start cannot show this one's window");
        }
        if (ombrix::platform::resources::BundlePtr language = LoadAppLangResourceDLL()) {
            ombrix::platform::resources::CResourceChain::Process().SetResourceHandle(language);
        }
        return true;
    } OMBRIX_CATCH_ALL(StartFailed("the start-up failed"); return false;)
}

void COmbrixWinApp::StartFailed(const std::string& why)
{
    const std::string program = GetModuleFileName();
    // For a path without a slash rfind gives npos, and npos + 1 wraps to 0, so the whole path is
    // printed.
    std::cerr << program.substr(program.rfind('/') + 1) << ": " << why << "\n";
    OMBRIX_LOG(3, "COmbrixWinApp - the start failed: " << why);
    m_nExitCode = 1;
}

bool COmbrixWinApp::FindPrevInstance(const std::string& mutexName, const std::string& windowClass)
{
    // The name becomes a file name: anything but plain characters is replaced.
    std::string name = mutexName;
    // A slash is replaced too, so the name cannot point into another folder. "Zuvid App/1" becomes
    // "Zuvid_App_1", and names that differ only in replaced characters share one claim.
    for (char& c : name) {
        const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
                           c == '_' || c == '{' || c == '}';
        if (!plain) {
            c = '_';
        }
    }
    std::unique_ptr<ombrix::platform::instance::CSingleInstance> claimed;
    switch (ombrix::platform::instance::CSingleInstance::TryClaim(name, claimed)) {
    case ombrix::platform::instance::CSingleInstance::Claim::First: {
        m_spInstance = std::move(claimed);
        // Taken after the move, this pointer stays good for as long as m_spInstance keeps the
        // object; the destructor removes the callback first.
        ombrix::platform::instance::CSingleInstance* instance = m_spInstance.get();
        if (instance->Descriptor() >= 0) {
            ombrix::AddLoopDescriptor(instance->Descriptor(), [instance] {
                // Repeats until ServeOne returns false, so one wake-up of the loop can handle
                // several requests.
                while (instance->ServeOne([](const std::string& className) {
                    ombrix::platform::window::CWindow* window =
                        ombrix::platform::window::CWindow::FindWindow(className);
                    if (!window) {
                        return false;
                    }
                    window->ShowWindow(ombrix::kSwRestore);
                    window->ShowWindow(ombrix::kSwShow);
                    window->SetActiveWindow();
                    return true;
                })) {
                }
            });
        }
        return false;
    }
    // True is returned whether or not the window was shown, since the other instance holds the
    // claim either way. Only the exit code differs: StartFailed makes it 1 when the window was not
    // found.
    case ombrix::platform::instance::CSingleInstance::Claim::Another:
        if (ombrix::platform::instance::CSingleInstance::AskToActivate(name, windowClass, kActivationWait) !=
            ombrix::platform::instance::CSingleInstance::Activation::Found) {
            OMBRIX_LOG(3, "COmbrixWinApp::FindPrevInstance - another instance of the apllication started but couldn't "
                          "find the window");
            StartFailed("another instance runs but did not show its window");
        }
        return true;
    case ombrix::platform::instance::CSingleInstance::Claim::Failed:
    default:
        // Nothing tells of another instance: this one runs.
        return false;
    }
}

int COmbrixWinApp::ExitInstance()
{
    // Shutdown is called only after a successful Init, and clearing the flag keeps a second call
    // from repeating it.
    if (m_bLoggerInitialised) {
        Logger()->Shutdown();
        m_bLoggerInitialised = false;
    }
    return m_nExitCode;
}

bool COmbrixWinApp::InitOmbrixLogger()
{
    const std::string dataFolder = LocalAppDataFolder();
    if (dataFolder.empty()) {
        StartFailed("no folder for the logs: neither XDG_DATA_HOME nor a home folder is set");
        return false;
    }
    std::shared_ptr<IOmbrixAppSettings> settings = GetSettings();
    if (!settings) {
        StartFailed("the settings cannot be read");
        return false;
    }
    const std::string folder = LogFolder(dataFolder, settings->GetAppFolder());
    if (!Logger()->Init(settings->GetLoggingLevel(), folder, kOmbrixLogFileSize, kOmbrixLogTotalSize,
                        kOmbrixLogMinFreeSpace)) {
        StartFailed("the log folder " + folder + " cannot be made or written");
        return false;
    }
    m_bLoggerInitialised = true;
    return true;
}

// For a program at "/opt/app/Zuvid" the folder is "/opt/app/" and the name "Zuvid"; an extension
// would be dropped first. The process's chain receives both bundles, while the caller gets the
// language's own bundle or, failing that, the English one.
ombrix::platform::resources::BundlePtr COmbrixWinApp::LoadAppLangResourceDLL()
{
    std::shared_ptr<IOmbrixAppSettings> settings = GetSettings();
    if (!settings) {
        return nullptr;
    }
    const std::string base = GetApplicationPathAndName(false);
    const std::string folder = PathPrefix(base, '/', true);
    const std::string name = base.substr(folder.size());
    ombrix::platform::resources::LanguageBundles bundles =
        ombrix::platform::resources::LoadLanguageBundles(folder, name, settings->GetAppLanguage());
    ombrix::platform::resources::CResourceChain::Process().SetLanguage(bundles.language, bundles.english);
    return bundles.language ? bundles.language : bundles.english;
}

std::string COmbrixWinApp::GetModuleFileName() const
{
    std::string path;
    return ombrix::platform::system::GetProgramPath(path) == 0 ? path : std::string();
}

// With '.', "/a/prog.bin" gives "/a/prog." or "/a/prog", depending on include, and "/a.d/prog"
// comes back whole.
std::string COmbrixWinApp::PathPrefix(const std::string& path, char separator, bool include)
{
    const std::size_t at = path.rfind(separator);
    if (at == std::string::npos) {
        return separator == '.' ? path : std::string();
    }
    if (separator == '.') {
        const std::size_t slash = path.rfind('/');
        if (slash != std::string::npos && slash > at) {
            return path;  // the dot names a folder, not an extension
        }
    }
    return path.substr(0, include ? at + 1 : at);
}

std::string COmbrixWinApp::GetApplicationPath(bool withSeparator) const
{
    return PathPrefix(GetModuleFileName(), '/', withSeparator);
}

std::string COmbrixWinApp::GetApplicationPathAndName(bool withDot) const
{
    return PathPrefix(GetModuleFileName(), '.', withDot);
}

std::string COmbrixWinApp::LocalAppDataFolder()
{
    const char* data = std::getenv("XDG_DATA_HOME");
    // A relative or empty value counts as unset. The same test applies to HOME, and the user
    // database is asked only when HOME fails it.
    if (data && data[0] == '/') {
        return data;
    }
    std::string home;
    if (const char* env = std::getenv("HOME"); env && env[0] == '/') {
        home = env;
    } else if (const passwd* pw = getpwuid(getuid()); pw && pw->pw_dir && pw->pw_dir[0] == '/') {
        home = pw->pw_dir;
    }
    return home.empty() ? std::string() : home + "/.local/share";
}

// "/home/u/.local/share" and "\Zuvid\OmbrixStudent\" give
// "/home/u/.local/share/Zuvid/OmbrixStudent/Log/".
std::string COmbrixWinApp::LogFolder(const std::string& dataFolder, const std::string& appFolder)
{
    std::string folder = dataFolder;
    if (folder.empty() || folder.back() != '/') {
        folder += '/';
    }
    for (char c : appFolder) {
        const char mapped = c == '\\' ? '/' : c;
        // Drops a slash that would follow another, such as the sub-folder's leading one. The
        // folder already ends in a slash before the loop, so back() never meets an empty string.
        if (mapped == '/' && folder.back() == '/') {
            continue;
        }
        folder += mapped;
    }
    if (folder.back() != '/') {
        folder += '/';
    }
    return folder + "Log/";
}

wstring COmbrixWinApp::LoadBrandedString(std::uint32_t id) const
{
    wstring text;
    // A string in the branding bundle wins over one with the same id in the resource chain; with
    // neither, the result is empty.
    const wstring* branded = m_hBrandingModule ? m_hBrandingModule->FindString(id) : nullptr;
    if (branded) {
        text = *branded;
    } else if (!ombrix::platform::resources::CResourceChain::Process().LoadString(id, text)) {
        return wstring();
    }
    if (text.size() > kMaxBrandedString) {
        std::size_t cut = kMaxBrandedString;
        // Never half of a surrogate pair.
        if (ombrix::platform::base::IsHighSurrogate(text[cut - 1])) {
            --cut;
        }
        text.resize(cut);
    }
    return text;
}

bool COmbrixWinApp::LoadBrandedAttributes(const std::string& libraryName, const std::string& resourceName,
                                          const std::string& resourceType)
{
    // The flag follows the latest load, so a failed reload switches GetBrandedColor back to the
    // defaults.
    m_bBrandedAttributesLoaded =
        m_pBrandedAttributes->LoadFromLibrary(GetApplicationPath(true) + libraryName, resourceName, resourceType);
    return m_bBrandedAttributesLoaded;
}

COLORREF COmbrixWinApp::GetBrandedColor(const wstring& name, COLORREF defaultColor) const
{
    if (!m_bBrandedAttributesLoaded) {
        return defaultColor;
    }
    // Only A to Z are lowered and the map is searched with the result, so a key holding capital
    // ASCII letters is never matched.
    wstring lower = name;
    for (auto& c : lower) {
        if (c >= u'A' && c <= u'Z') {
            c = static_cast<char16_t>(c - u'A' + u'a');
        }
    }
    auto it = m_pBrandedAttributes->m_mapColors.find(lower);
    return it == m_pBrandedAttributes->m_mapColors.end() ? defaultColor : it->second;
}

COLORREF COmbrixWinApp::GetRandomColor() const
{
    const int count = m_pBrandedAttributes->m_nPaletteCount;
    // Also keeps the remainder below from dividing by zero. The value returned for an empty
    // palette has its top byte set, which a 0x00BBGGRR colour does not.
    if (count <= 0) {
        return 0xFFFFFFFF;
    }
    // The attributes keep the count within the palette.
    return m_pBrandedAttributes->m_aPalette[std::rand() % count];
}

// The two size arguments are ignored: the picture is loaded as stored and scaling is left to the
// caller.
std::unique_ptr<CGdiplusWrapper> COmbrixWinApp::LoadBrandedIcon(std::uint32_t id, int, int) const
{
    auto icon = std::make_unique<CGdiplusWrapper>();
    if (m_hBrandingModule && icon->LoadBitmapFromResource(id, m_hBrandingModule, "ICON")) {
        return icon;
    }
    if (icon->LoadBitmapFromResource(id, nullptr, "ICON")) {
        return icon;
    }
    return nullptr;
}

}  // namespace ombrix::uikit
