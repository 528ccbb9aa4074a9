// Loads every bundle in the tree and checks it against what the code asks of
// it. Code that loads a resource lists it in a ResourceUse table beside itself;
// add each new table to kTables below.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "platform/resources/OmbrixResourceBundle.h"
#include "platform/resources/OmbrixResourceFormat.h"
#include "platform/resources/OmbrixResourceUse.h"
#include "uikit/controls/ControlsResources.h"
#include "display_features/OmbrixDisplayFeaturesBundle.h"
#include "student_app/OmbrixStudentResourceUse.h"
#include "uikit/OmbrixUikitResourceUse.h"

using ombrix::platform::resources::BundlePtr;
using ombrix::platform::resources::CResourceBundle;
using ombrix::platform::resources::DialogTemplate;
using ombrix::platform::resources::FormatConversions;
using ombrix::platform::resources::MenuItem;
using ombrix::platform::resources::ResourceUse;
using ombrix::uikit::controls::kControlsResourceUses;
namespace fs = std::filesystem;
using namespace ombrix::platform::resources;

namespace {

// The resource tests' own embedded bundle.
const ResourceUse kTestUses[] = {
    {"OmbrixTestEmbedded", "string", "101", nullptr},
    {"OmbrixTestEmbedded", "string", "102", "ssd"},
    {"OmbrixTestEmbedded", "RTF", "1001", nullptr},
};

struct UseTable {
    const ResourceUse* uses;
    std::size_t count;
};

template <std::size_t N>
constexpr UseTable Table(const ResourceUse (&uses)[N])
{
    return {uses, N};
}

const UseTable kTables[] = {
    Table(kTestUses),
    Table(ombrix::uikit::kUikitResourceUses),
    Table(kControlsResourceUses),
    Table(ombrix::display_features::kDisplayFeaturesResourceUses),
    Table(ombrix::student_app::kStudentResourceUses),
};

std::map<std::string, BundlePtr> LoadTree(std::vector<std::string>& refused)
{
    std::map<std::string, BundlePtr> bundles;
    const fs::path root(OMBRIX_SOURCE_ROOT);
    for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator(); ++it) {
        const std::string name = it->path().filename().string();
        if (it->is_directory() && (name == ".git" || name.rfind("build", 0) == 0)) {
            it.disable_recursion_pending();
            continue;
        }
        if (name == "index.json") {
            std::string why;
            const fs::path folder = it->path().parent_path();
            if (BundlePtr bundle = CResourceBundle::LoadFromFolder(folder.string(), &why)) {
                bundles[bundle->Name()] = bundle;
            } else {
                refused.push_back(folder.string() + ": " + why);
            }
        }
    }
    return bundles;
}

// "Name" names one bundle; "NameRes*" every language bundle of that name.
std::vector<BundlePtr> BundlesFor(const std::map<std::string, BundlePtr>& bundles, const std::string& pattern)
{
    std::vector<BundlePtr> found;
    const bool prefix = !pattern.empty() && pattern.back() == '*';
    const std::string stem = prefix ? pattern.substr(0, pattern.size() - 1) : pattern;
    for (const auto& entry : bundles) {
        if (prefix ? entry.first.rfind(stem, 0) == 0 : entry.first == stem) {
            found.push_back(entry.second);
        }
    }
    return found;
}

std::string Check(const CResourceBundle& bundle, const ResourceUse& use)
{
    const std::string kind = use.kind;
    const std::string where = bundle.Name() + " " + kind + " " + use.id;
    if (kind == "string") {
        const std::string id = use.id;
        const bool number = !id.empty() && id.size() <= 5 && id.find_first_not_of("0123456789") == std::string::npos;
        const ombrix::wstring* text = number ? bundle.FindString(static_cast<std::uint32_t>(std::stoul(id))) : nullptr;
        if (text == nullptr) {
            return where + " is missing";
        }
        std::string conversions;
        if (use.conversions != nullptr &&
            (!FormatConversions(*text, conversions) || conversions != use.conversions)) {
            return where + " is not a format taking \"" + use.conversions + "\"";
        }
        return "";
    }
    const bool found = kind == "dialog" ? bundle.FindDialog(use.id) != nullptr
                       : kind == "menu" ? bundle.FindMenu(use.id) != nullptr
                                        : static_cast<bool>(bundle.FindResource(use.id, kind));
    return found ? "" : where + " is missing";
}

}  // namespace

TEST(ResourceLint, EveryBundleInTheTreeLoads)
{
    std::vector<std::string> refused;
    const auto bundles = LoadTree(refused);
    EXPECT_TRUE(refused.empty()) << ::testing::PrintToString(refused);
    EXPECT_FALSE(bundles.empty());
}

TEST(ResourceLint, EveryIdTheCodeAsksForExistsWithTheConversionsItsCallersPass)
{
    std::vector<std::string> refused;
    const auto bundles = LoadTree(refused);
    std::vector<std::string> faults;
    for (const auto& table : kTables) {
        for (std::size_t i = 0; i < table.count; ++i) {
            const ResourceUse& use = table.uses[i];
            const auto matching = BundlesFor(bundles, use.bundle);
            if (matching.empty()) {
                faults.push_back(std::string("no bundle ") + use.bundle);
            }
            for (const auto& bundle : matching) {
                if (std::string fault = Check(*bundle, use); !fault.empty()) {
                    faults.push_back(fault);
                }
            }
        }
    }
    EXPECT_TRUE(faults.empty()) << ::testing::PrintToString(faults);
}

// A language bundle "<base>Res<language>" offers what its English one offers:
// the same strings with the same conversions, the same windows with the same
// controls, menus with the same commands, and the same notices. A text only
// one language has would show nothing, or the wrong arguments, in the other.
namespace {

void CommandIds(const std::vector<MenuItem>& items, std::vector<std::uint32_t>& ids)
{
    for (const auto& item : items) {
        if (item.id != 0) {
            ids.push_back(item.id);
        }
        CommandIds(item.items, ids);
    }
}

std::vector<std::string> LanguageFaults(const CResourceBundle& english, const CResourceBundle& other)
{
    std::vector<std::string> faults;
    const std::string where = other.Name() + " ";
    if (english.StringIds() != other.StringIds()) {
        faults.push_back(where + "has other strings than " + english.Name());
    }
    for (std::uint32_t id : english.StringIds()) {
        const ombrix::wstring* text = other.FindString(id);
        std::string ours;
        std::string theirs;
        if (text != nullptr && (!FormatConversions(*english.FindString(id), ours) ||
                                !FormatConversions(*text, theirs) || ours != theirs)) {
            faults.push_back(where + "string " + std::to_string(id) + " takes other arguments");
        }
    }
    if (english.DialogKeys() != other.DialogKeys()) {
        faults.push_back(where + "has other dialogs than " + english.Name());
    }
    for (const std::string& key : english.DialogKeys()) {
        const DialogTemplate* ours = english.FindDialog(key);
        const DialogTemplate* theirs = other.FindDialog(key);
        if (theirs == nullptr) {
            continue;
        }
        std::vector<std::uint32_t> a, b;
        for (const auto& control : ours->controls) {
            a.push_back(control.id);
        }
        for (const auto& control : theirs->controls) {
            b.push_back(control.id);
        }
        if (a != b) {
            faults.push_back(where + "dialog " + key + " has other controls");
        }
    }
    if (english.MenuKeys() != other.MenuKeys()) {
        faults.push_back(where + "has other menus than " + english.Name());
    }
    for (const std::string& key : english.MenuKeys()) {
        std::vector<std::uint32_t> a, b;
        CommandIds(*english.FindMenu(key), a);
        if (const auto* menu = other.FindMenu(key)) {
            CommandIds(*menu, b);
        }
        if (a != b) {
            faults.push_back(where + "menu " + key + " has other commands");
        }
    }
    if (english.ResourceKeys("RTF") != other.ResourceKeys("RTF")) {
        faults.push_back(where + "has other RTF texts than " + english.Name());
    }
    return faults;
}

}  // namespace

TEST(ResourceLint, EachLanguageBundleOffersWhatItsEnglishOneDoes)
{
    std::vector<std::string> refused;
    const auto bundles = LoadTree(refused);
    std::vector<std::string> faults;
    std::size_t compared = 0;
    for (const auto& entry : bundles) {
        const std::string& name = entry.first;
        const std::size_t res = name.rfind("Res");
        if (res == std::string::npos || res + 3 >= name.size() || name.compare(res + 3, std::string::npos, "En") == 0) {
            continue;
        }
        const auto english = bundles.find(name.substr(0, res) + "ResEn");
        if (english == bundles.end()) {
            continue;
        }
        ++compared;
        for (auto& fault : LanguageFaults(*english->second, *entry.second)) {
            faults.push_back(std::move(fault));
        }
    }
    EXPECT_GT(compared, 0u) << "no language bundle beside an English one";
    EXPECT_TRUE(faults.empty()) << ::testing::PrintToString(faults);
}
