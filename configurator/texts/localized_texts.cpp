/*
 * Finds a built-in text by using its id as the index into a constant table.
 */
#include "configurator/texts/localized_texts.h"

#include <array>

#include "common/text/text.h"

namespace {

struct text_pair {
    const char* german;
    const char* english;
};

constexpr text_pair texts[] = {
#include "configurator/texts/localized_text_table.inc"
};
// Ids are plain indexes, so an entry added or dropped without changing localized_text_count stops
// the build.
static_assert(std::size(texts) == localized_text_count);

}  // namespace

std::string_view localized_text_utf8(uint16_t id, int language)
{
    if (id >= localized_text_count) return {};
    return language == 0 ? texts[id].german : texts[id].english;
}

std::wstring get_localized_text(uint16_t id, int language)
{
    return utf8_to_wstring_counted(localized_text_utf8(id, language));
}
