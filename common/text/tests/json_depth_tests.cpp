// The depth measure that every reader of outside JSON asks before parsing.

#include <gtest/gtest.h>

#include <string>

#include "common/text/json_depth.h"

namespace {

TEST(JsonDepth, BracketsInStringsDoNotCountAndTheLimitHolds)
{
    // The measure stops one past the limit it is given: with 64, a text of 1000 open brackets
    // gives 65 just as 65 brackets do, so 65 only means too deep. Closing brackets without a
    // partner never take the depth below zero, so "]]]]}}}[" still gives 1.
    const struct {
        std::string text;
        size_t depth;
    } cases[] = {
        {"", 0},
        {"17", 0},
        {R"({"type":"info","data":{"name":"x"}})", 2},
        {R"({"name":"[[[[{{{{"})", 1},
        {R"({"name":"a \"[[[\" b","x":[[1]]})", 3},
        {R"(["\\",[["\\\"[["]]])", 3},
        {"]]]]}}}[", 1},
        {std::string(64, '[') + std::string(64, ']'), 64},
        {std::string(65, '['), 65},
        {std::string(1000, '['), 65},
        {std::string(500, '{') + "\"a\":1" + std::string(500, '}'), 65},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text.substr(0, 40));
        EXPECT_EQ(json_nesting_depth(c.text, 64), c.depth);
        EXPECT_EQ(json_depth_within_limit(c.text, 64), c.depth <= 64);
    }
}

}  // namespace
