#pragma once
// The application base every program with a user interface derives its
// application object from. InitInstance does the common start-up in a fixed
// order: the branding bundle beside the program, the branding attributes, the
// subclass's settings object, the logger, and the language bundle (English
// behind it). It also offers branded strings, colours and icons, and the
// single-instance check.
//
// Folders on Linux: the program's folder is the one of /proc/self/exe;
// "Branding" there is the branding bundle, "<program>Res<language>" the
// language bundles; logs go under the user's XDG data folder.
#include <cstdint>
#include <memory>
#include <string>

#include "uikit/CBrandedAttributes.h"
#include "uikit/CGdiplusWrapper.h"
#include "platform/logging/IOmbrixLogger.h"
#include "platform/graphics/OmbrixColor.h"
#include "platform/resources/OmbrixResourceBundle.h"
#include "platform/base/OmbrixText.h"

namespace ombrix::platform::instance { class CSingleInstance; }

namespace ombrix::uikit {

// What the application base reads from the settings object of its subclass.
class IOmbrixAppSettings {
public:
    virtual ~IOmbrixAppSettings() = default;
    // A language code: "En", "Fr".
    virtual std::string GetAppLanguage() = 0;
    virtual int GetLoggingLevel() = 0;
    // The application's sub-folder with a leading and a trailing backslash:
    // "\Zuvid\OmbrixStudent\".
    virtual std::string GetAppFolder() = 0;
};

class COmbrixWinApp {
public:
    virtual ~COmbrixWinApp();
    COmbrixWinApp(const COmbrixWinApp&) = delete;
    COmbrixWinApp& operator=(const COmbrixWinApp&) = delete;

    // The process's application object (the one made last), or null.
    static COmbrixWinApp* GetApp();

    // The common start-up: false when it failed, said first on standard
    // error (see StartFailed). A subclass runs the program's life in it and
    // returns false once that is over.
    virtual bool InitInstance();
    // The program's exit code: 1 after a failed start, else 0.
    virtual int ExitInstance();

    // Loads the language bundle; null when there is none (the application's
    // own resources stay).
    virtual ombrix::platform::resources::BundlePtr LoadAppLangResourceDLL();
    virtual bool CreateSettings() = 0;
    virtual ombrix::wstring GetApplicationId() = 0;
    virtual void SignOut() {}
    virtual std::uint32_t GetAppResourceId() = 0;
    virtual std::shared_ptr<IOmbrixAppSettings> GetSettings() { return nullptr; }

    ombrix::wstring LoadBrandedString(std::uint32_t id) const;
    bool LoadBrandedAttributes(const std::string& libraryName, const std::string& resourceName,
                               const std::string& resourceType);
    COLORREF GetBrandedColor(const ombrix::wstring& name, COLORREF defaultColor) const;
    COLORREF GetRandomColor() const;
    // The picture `id` (type "ICON", PNG) of the branding bundle, else of the
    // process's resources; null when neither has it. cx and cy are the size
    // the caller will draw it at.
    std::unique_ptr<CGdiplusWrapper> LoadBrandedIcon(std::uint32_t id, int cx, int cy) const;

    const std::string& GetRegistryKey() const { return m_strRegistryKey; }
    bool AreBrandedAttributesLoaded() const { return m_bBrandedAttributesLoaded; }
    const CBrandedAttributes& GetBrandedAttributes() const { return *m_pBrandedAttributes; }

    // Path helpers, pure: the text up to the last separator (with it when
    // include), or "" when there is none. For the extension ('.'), only a dot
    // after the last '/' counts: a path without one is returned whole.
    static std::string PathPrefix(const std::string& path, char separator, bool include);
    // The folder logs go to: data folder + the settings' sub-folder (its
    // backslashes as slashes) + "Log/".
    static std::string LogFolder(const std::string& dataFolder, const std::string& appFolder);
    // $XDG_DATA_HOME when it is an absolute path, else ~/.local/share; "" when
    // there is no home either.
    static std::string LocalAppDataFolder();

protected:
    COmbrixWinApp();

    // TRUE when another instance runs: it was asked to bring its top-level
    // window of class windowClass forward. The first instance keeps its claim
    // for the life of the process and answers later starts from its loop.
    bool FindPrevInstance(const std::string& mutexName, const std::string& windowClass);

    // A start that cannot go on: says why on standard error, as a program
    // started from a session or a script is heard (and in the log once that
    // is open), and makes the exit code 1.
    void StartFailed(const std::string& why);

    // The logger Init and Shutdown go to (tests put a recorder here).
    virtual ombrix::platform::logging::IOmbrixLogger* Logger() { return ombrix::platform::logging::GetOmbrixLogger(); }
    // The program's path (/proc/self/exe); tests put another.
    virtual std::string GetModuleFileName() const;
    std::string GetApplicationPath(bool withSeparator) const;
    std::string GetApplicationPathAndName(bool withDot) const;

    ombrix::platform::resources::BundlePtr m_hBrandingModule;
    std::unique_ptr<CBrandedAttributes> m_pBrandedAttributes;
    bool m_bBrandedAttributesLoaded = false;

private:
    bool InitOmbrixLogger();

    std::string m_strRegistryKey;
    bool m_bLoggerInitialised = false;
    int m_nExitCode = 0;
    std::unique_ptr<ombrix::platform::instance::CSingleInstance> m_spInstance;
};

}  // namespace ombrix::uikit
