#include "platform/resources/OmbrixResourceChain.h"

#include <algorithm>
#include <cctype>

#include "platform/logging/OmbrixLog.h"

namespace ombrix::platform::resources {

CResourceChain& CResourceChain::Process()
{
    // Never destroyed: windows may load strings while statics wind down.
    static CResourceChain* const chain = new CResourceChain();
    return *chain;
}

void CResourceChain::SetApplication(BundlePtr application)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_application = std::move(application);
    if (!m_handle) {
        m_handle = m_application;
    }
}

void CResourceChain::SetLanguage(BundlePtr language, BundlePtr english)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_language = std::move(language);
    m_english = std::move(english);
    if (m_language) {
        m_handle = m_language;
    } else if (m_english) {
        m_handle = m_english;
    }
}

void CResourceChain::AddLibrary(BundlePtr library)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (library && std::find(m_libraries.begin(), m_libraries.end(), library) == m_libraries.end()) {
        m_libraries.push_back(std::move(library));
    }
}

BundlePtr CResourceChain::GetApplication() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_application;
}

BundlePtr CResourceChain::GetResourceHandle() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_handle;
}

void CResourceChain::SetResourceHandle(BundlePtr handle)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_handle = std::move(handle);
}

std::vector<BundlePtr> CResourceChain::SearchOrder() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    std::vector<BundlePtr> order;
    auto add = [&order](const BundlePtr& bundle) {
        if (bundle && std::find(order.begin(), order.end(), bundle) == order.end()) {
            order.push_back(bundle);
        }
    };
    add(m_handle);
    add(m_language);
    add(m_english);
    add(m_application);
    for (const auto& library : m_libraries) {
        add(library);
    }
    return order;
}

bool CResourceChain::LoadString(std::uint32_t id, wstring& text) const
{
    for (const auto& bundle : SearchOrder()) {
        if (const wstring* found = bundle->FindString(id)) {
            text = *found;
            return true;
        }
    }
    return false;
}

bool CResourceChain::FormatString(std::uint32_t id, const std::vector<FormatArg>& args, wstring& text) const
{
    wstring format;
    if (!LoadString(id, format)) {
        OMBRIX_LOG(3, "CResourceChain::FormatString - no string " << id);
        return false;
    }
    if (!FormatText(format, args, text)) {
        OMBRIX_LOG(3, "CResourceChain::FormatString - string " << id << " does not take the "
                                                               << args.size() << " arguments given");
        return false;
    }
    return true;
}

ResourceBytes CResourceChain::FindResource(const ResourceId& id, const std::string& type, BundlePtr& owner) const
{
    for (const auto& bundle : SearchOrder()) {
        if (const ResourceBytes bytes = bundle->FindResource(id, type)) {
            owner = bundle;
            return bytes;
        }
    }
    owner.reset();
    return {};
}

void CResourceChain::Reset()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_handle.reset();
    m_application.reset();
    m_language.reset();
    m_english.reset();
    m_libraries.clear();
}

LanguageBundles LoadLanguageBundles(const std::string& folder, const std::string& base, const std::string& language)
{
    const bool plain = !language.empty() && language.size() <= 8 &&
                       std::all_of(language.begin(), language.end(),
                                   [](char c) { return std::isalpha(static_cast<unsigned char>(c)) != 0; });
    const std::string prefix = folder.empty() || folder.back() == '/' ? folder : folder + "/";
    LanguageBundles bundles;
    bundles.english = CResourceBundle::LoadFromFolder(prefix + base + "ResEn");
    if (!plain) {
        OMBRIX_LOG(2, "LoadLanguageBundles - the language setting is not a language name; English is used");
    } else if (language != "En") {
        bundles.language = CResourceBundle::LoadFromFolder(prefix + base + "Res" + language);
    }
    return bundles;
}

}  // namespace ombrix::platform::resources
