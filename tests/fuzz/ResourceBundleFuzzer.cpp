// Arbitrary bytes as the index.json of a bundle beside two assets: refused
// with a reason, or loaded into a bundle whose every entry can be looked up.
#include <cstddef>
#include <cstdint>
#include <string>

#include "tests/fuzz/FuzzHarness.h"
#include "platform/resources/OmbrixResourceBundle.h"

using fuzzing::Require;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string index(reinterpret_cast<const char*>(data), size);
    std::string why;
    const auto bundle = ombrix::platform::resources::CResourceBundle::LoadFromFiles(
        "Fuzz", index, {{"a.rtf", {'{', '}'}}, {"b.png", {}}}, &why);
    if (!bundle) {
        Require(!why.empty());
        return 0;
    }
    for (const auto id : bundle->StringIds()) {
        Require(bundle->FindString(id) != nullptr);
    }
    for (const auto& type : {"RTF", "PNG", "BRANDS"}) {
        for (const auto& key : bundle->ResourceKeys(type)) {
            (void)key;
        }
    }
    return 0;
}
