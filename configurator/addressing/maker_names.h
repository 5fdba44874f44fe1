#pragma once
// The names in the maker-name field of bank 0 that mark the maker's own
// devices and those of its partners: their product code and article are
// read from the maker's cells of bank 0; other makers' devices keep other
// data there.

#include <string_view>

// 2 when text is one of the names, 1 when it is the beginning of one, 0
// otherwise (case-sensitive; the first name in table order decides).
int match_maker_name(std::string_view text);
