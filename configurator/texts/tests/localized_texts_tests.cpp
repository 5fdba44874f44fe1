/*
 * Checks the built-in texts in two ways: chosen ids against their exact wide texts, and a sweep
 * over the table for entries left blank in either language.
 */
#include <gtest/gtest.h>

#include "configurator/texts/localized_texts.h"

namespace {

struct lookup_case {
    uint16_t id;
    int language;
    const wchar_t* text;
};

}  // namespace

TEST(LocalizedTexts, LookupsInBothLanguages)
{
    // Ids 340 and 341 lie on both sides of localized_text_count: the last entry has a text, while
    // 341 and the largest uint16_t give an empty one.
    const lookup_case cases[] = {
        {0, 0, L"Zeitgesteuerten Job {} starten"},
        {0, 1, L"Start timed job {}"},
        {116, 0, L"Virtueller DALI-Bus"},
        {116, 1, L"Virtual DALI Bus"},
        {116, 2, L"Virtual DALI Bus"},  // every language but German reads English
        {116, -1, L"Virtual DALI Bus"},
        {192, 0, L"Nicht unterstuetzter DALI-Bus!"},
        {192, 1, L"Unsupported DALI Bus!"},
        {69, 0, L"CO\u2082-Wert"},  // UTF-8 beyond Latin-1 survives the conversion
        {82, 1, L"There are {} devices bound to the bridge.\nDo you want to unbind them?"},
        {163, 1, L"\"{}\" is not a valid Colour Temperature!"},
        {340, 1, L"The selected DALI-network is not DALI-Hollin."},
        {341, 0, L""},
        {341, 1, L""},
        {65535, 1, L""},
    };
    for (const lookup_case& c : cases)
        EXPECT_EQ(get_localized_text(c.id, c.language), c.text) << c.id << " / " << c.language;
}

TEST(LocalizedTexts, EveryEntryHasBothTexts)
{
    // The table's compile-time check counts entries only; an empty literal would pass it and is
    // caught here.
    for (uint16_t id = 0; id < localized_text_count; ++id) {
        EXPECT_FALSE(localized_text_utf8(id, 0).empty()) << id;
        EXPECT_FALSE(localized_text_utf8(id, 1).empty()) << id;
    }
}
