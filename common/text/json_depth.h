#pragma once
// Nesting depth of a JSON text, counted before any JSON library sees it.
//
// The JSON libraries we use either recurse once per level or throw past a
// limit of their own (about a thousand levels); a peer on the network can
// send that much in one message. Every reader of outside JSON asks this
// first and refuses deeper texts with a clear message, so that no library
// limit is ever reached.

#include <cstddef>
#include <string_view>

// Deepest level any answer of our peers uses is 5; 64 leaves room for
// gateways that grow their messages.
inline constexpr std::size_t json_depth_limit = 64;

// The deepest nesting of arrays and objects in `text` (brackets inside
// strings do not count). Stops counting once `limit` is passed and returns
// limit + 1. Malformed text is measured as far as it goes; the parser that
// follows refuses it.
std::size_t json_nesting_depth(std::string_view text, std::size_t limit = json_depth_limit);

inline bool json_depth_within_limit(std::string_view text, std::size_t limit = json_depth_limit)
{
    return json_nesting_depth(text, limit) <= limit;
}
