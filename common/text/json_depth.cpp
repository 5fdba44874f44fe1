/*
 * Measures bracket nesting in one pass without recursion or allocation, tracking only strings and
 * escapes.
 */
#include "common/text/json_depth.h"

std::size_t json_nesting_depth(std::string_view text, std::size_t limit)
{
    std::size_t depth = 0;
    std::size_t deepest = 0;
    bool in_string = false;
    bool escaped = false;
    for (const char c : text) {
        if (in_string) {
            // The character after a backslash is passed over, so an escaped quote does not end the
            // string.
            if (escaped)
                escaped = false;
            else if (c == '\\')
                escaped = true;
            else if (c == '"')
                in_string = false;
            continue;
        }
        switch (c) {
        case '"':
            in_string = true;
            break;
        case '[':
        case '{':
            if (++depth > deepest) {
                deepest = depth;
                if (deepest > limit) return limit + 1;
            }
            break;
        case ']':
        case '}':
            // A surplus closing bracket is ignored; otherwise the unsigned depth would wrap round.
            if (depth > 0) --depth;
            break;
        default:
            break;
        }
    }
    return deepest;
}
