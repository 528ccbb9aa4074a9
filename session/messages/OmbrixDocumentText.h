#pragma once
// What the JSON and XML storages share around the property-tree readers and
// writers: whole-file reads and writes, and a nesting bound checked before a
// text reaches a reader. Each function throws on failure; the storages' own
// catch-all turns that into false.
#include <cstddef>
#include <string>

namespace ombrix {

// The readers, the tree and its writers all recurse once per level, so a
// hostile text nested deeply enough would exhaust the stack. Real documents
// stay within a handful of levels.
constexpr std::size_t kMaxDocumentNesting = 128;

std::string ReadDocumentFile(const std::string& path);
// Replaces the file in one step (see WriteFileReplacing); the bytes go out
// unchanged.
void WriteDocumentFile(const std::string& path, const std::string& text);

// Throws when arrays and objects nest deeper than kMaxDocumentNesting.
void CheckJsonNesting(const std::string& text);
// Throws when elements nest deeper than kMaxDocumentNesting.
void CheckXmlNesting(const std::string& text);

}  // namespace ombrix
