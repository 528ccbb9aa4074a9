#pragma once
// Where the resources of a process are found: the bundle made the current
// resource handle first, then the language bundle (and the English one behind
// it), the application's own bundle, and the libraries' own bundles in the
// order they joined. One chain per process, as there is one set of loaded
// modules; safe to use from any thread.
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "platform/resources/OmbrixResourceBundle.h"
#include "platform/resources/OmbrixResourceFormat.h"

namespace ombrix::platform::resources {

class CResourceChain {
public:
    static CResourceChain& Process();

    void SetApplication(BundlePtr application);
    // Also makes the language bundle (else the English one) the resource handle.
    void SetLanguage(BundlePtr language, BundlePtr english);
    // Once per bundle: a library that joins again is not searched twice.
    void AddLibrary(BundlePtr library);

    BundlePtr GetResourceHandle() const;
    // The program's own bundle (null until set).
    BundlePtr GetApplication() const;
    void SetResourceHandle(BundlePtr handle);

    // Each bundle once, in search order.
    std::vector<BundlePtr> SearchOrder() const;

    // The first bundle in search order that has it.
    bool LoadString(std::uint32_t id, wstring& text) const;
    // The string `id` filled with args; false (and a log line) when no bundle
    // has it or the arguments do not match its conversions.
    bool FormatString(std::uint32_t id, const std::vector<FormatArg>& args, wstring& text) const;
    // The bytes stay valid while `owner` is held.
    ResourceBytes FindResource(const ResourceId& id, const std::string& type, BundlePtr& owner) const;

    // Back to an empty chain (tests).
    void Reset();

private:
    mutable std::mutex m_mutex;
    BundlePtr m_handle;
    BundlePtr m_application;
    BundlePtr m_language;
    BundlePtr m_english;
    std::vector<BundlePtr> m_libraries;
};

// The language bundle "<base>Res<language>" in `folder`, else "<base>ResEn";
// null when neither loads. A language that is not a plain word (letters only,
// at most 8) is never put into a path: English is used.
struct LanguageBundles {
    BundlePtr language;
    BundlePtr english;
};
LanguageBundles LoadLanguageBundles(const std::string& folder, const std::string& base, const std::string& language);

}  // namespace ombrix::platform::resources
