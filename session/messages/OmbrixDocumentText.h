#pragma once
// What the JSON and XML storages share around the property-tree readers and
// writers: whole-file reads and writes, and a nesting bound checked before a
// text reaches a reader. Each function throws on failure; the storages' own
// catch-all turns that into false.
#include <cstddef>
#include <string>
#include <vector>

namespace ombrix::messages {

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

// True when name, read as UTF-8, is an XML element or attribute name.
bool IsXmlName(const std::string& name);

// Calls visit(key, node) for every node below root, parents first, without
// recursion (a tree built by key paths may be deep); visit answers whether to
// go on into that node's children.
template <class Tree, class Visit>
void VisitTree(const Tree& root, Visit visit)
{
    std::vector<const Tree*> pending{&root};
    while (!pending.empty()) {
        const Tree* node = pending.back();
        pending.pop_back();
        for (const auto& child : *node) {
            if (visit(child.first, child.second)) {
                pending.push_back(&child.second);
            }
        }
    }
}

}  // namespace ombrix::messages
