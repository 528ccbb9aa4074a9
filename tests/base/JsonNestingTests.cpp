#include <gtest/gtest.h>

#include <string>

#include "platform/base/OmbrixJsonNesting.h"

TEST(JsonNesting, NamesTheLineOfTheFirstLevelTooDeep)
{
    const struct {
        const char* name;
        std::string text;
        std::size_t maxDepth;
        std::size_t line;
    } cases[] = {
        {"empty", "", 0, 0},
        {"at the bound", "[{}]", 2, 0},
        {"one past", "[{[]}]", 2, 1},
        {"on a later line", "{\n\"a\":\n[[1]]}", 2, 3},
        {"siblings do not add up", "[[],[],[]]", 2, 0},
        {"brackets in strings do not count", "[\"[[[{{{\"]", 1, 0},
        {"an escaped quote stays in the string", "[\"\\\"[[[\"]", 1, 0},
        {"stray closers do not lower the bound", "]]]][[", 1, 1},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ombrix::platform::base::JsonNestingExcess(c.text, c.maxDepth), c.line) << c.name;
    }
}
