#pragma once
// JSON readers descend once per level of arrays and objects, so a hostile
// text nested deeply enough would exhaust the stack: every reader of outside
// JSON scans the nesting first, before the text reaches the reader.
#include <cstddef>
#include <string>

namespace ombrix::platform::base {

// The line (from 1) of the first '[' or '{' outside a string that opens a
// level deeper than maxDepth; 0 when none does. Brackets inside strings,
// escaped quotes included, do not count.
std::size_t JsonNestingExcess(const std::string& text, std::size_t maxDepth);

}  // namespace ombrix::platform::base
