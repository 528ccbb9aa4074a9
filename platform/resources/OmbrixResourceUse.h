#pragma once
// What code asks of the bundles, listed beside the code that asks it, so that
// the bundle lint (tests/resources) can check every bundle in the tree against
// it: each id exists, and each format string has the conversions its callers
// pass. A unit that loads resources keeps a table of these in its own header
// and the lint includes it.
#include <cstdint>

namespace ombrix::platform::resources {

struct ResourceUse {
    const char* bundle;       // the bundle's folder name, e.g. "OmbrixMFCExtensions"
    const char* kind;         // "string", "dialog", "menu", or a resource type such as "RTF"
    const char* id;           // the id as index.json writes it: "101" or "BRAND_INI"
    const char* conversions;  // strings only: the conversions callers pass, "" for plain text
};

}  // namespace ombrix::platform::resources
