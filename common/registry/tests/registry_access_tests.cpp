/*
 * Exercises the cached registry key against real values written through the fixture's helpers. The
 * tests cover how each value type reads as text, lookup without regard to case, the size limits,
 * and what opening does to a missing key. The last two follow the cache over time: when a changed
 * value becomes visible, and when entry objects survive a reopen.
 */
#include "common/registry/registry_access.h"
#include "common/registry/tests/temp_settings.h"

#include <string>

using namespace platform;

namespace {

constexpr const wchar_t* pelnaro = L"Software\\Tavrish\\DALI-Pelnaro";

// Takes the length explicitly, because a comparison up to the first terminator would see only the
// first item of a list.
std::wstring buffer_text(const wchar_t* p, size_t chars) { return std::wstring(p, chars); }

class RegistryAccess : public temp_settings_test {};

TEST_F(RegistryAccess, ValuesReadAsText) {
    put_text(pelnaro, L"FullPath", L"%ProgramFiles%\\monitor", REG_EXPAND_SZ);
    put_text(pelnaro, L"Name", L"Bus monitor");
    // The largest 32-bit number shows that the decimal text is unsigned.
    put_number(pelnaro, L"Max", 4294967295u);
    put_number(pelnaro, L"Port", 4840);
    // The count is needed here too; without it the string would end after the first item.
    const std::wstring list(L"a\0bc\0\0", 6);
    put(pelnaro, L"List", REG_MULTI_SZ, list.data(), reg_wide_bytes(list.size()));
    const std::wstring tiny(L"x\0", 2);  // two characters: no item
    put(pelnaro, L"Tiny", REG_MULTI_SZ, tiny.data(), reg_wide_bytes(tiny.size()));
    const uint8_t bin[] = {0x01, 0xAB, 0xFF};
    put(pelnaro, L"Bin", REG_BINARY, bin, sizeof bin);

    CRegistry reg;
    ASSERT_TRUE(reg.open(pelnaro));
    struct row { const wchar_t* name; std::wstring text; DWORD type; };
    const row rows[] = {
        {L"FullPath", L"", 0},  // expandable strings are not loaded
        {L"name", L"Bus monitor", REG_SZ},
        {L"MAX", L"4294967295", REG_DWORD},
        {L"Port", L"4840", REG_DWORD},
        {L"Bin", L"01ABFF", REG_BINARY},
        {L"Tiny", L"", REG_MULTI_SZ},
        {L"Missing", L"", 0},
    };
    // Looking up Missing creates an empty entry, which is why it has type 0 and an empty text.
    for (const auto& r : rows) {
        CRegEntry& e = reg.entry(r.name);
        EXPECT_EQ(std::wstring(e.as_text()), r.text) << r.name;
        EXPECT_EQ(e.type(), r.type) << r.name;
    }
    CRegEntry& l = reg.entry(L"list");
    EXPECT_EQ(l.strings(), (std::vector<std::wstring>{L"a", L"bc"}));
    EXPECT_EQ(buffer_text(l.as_text(), 6), list);
    EXPECT_TRUE(reg.entry(L"Tiny").strings().empty());
}

TEST_F(RegistryAccess, NamesDifferingInCaseFindTheSameEntry) {
    put_text(pelnaro, L"FullPath", L"/usr/bin/monitor");
    CRegistry reg;
    ASSERT_TRUE(reg.open(pelnaro));
    // Taken before the lookups, so that a lookup which wrongly added an entry would show in the
    // count.
    const size_t loaded = reg.entry_count();
    CRegEntry& a = reg.entry(L"FULLPATH");
    CRegEntry& b = reg.entry(L"fullpath");
    EXPECT_EQ(&a, &b);
    EXPECT_EQ(reg.entry_count(), loaded);
    EXPECT_STREQ(a.as_text(), L"/usr/bin/monitor");
    // The entry keeps the spelling stored in the registry, not that of the lookup.
    EXPECT_EQ(a.name(), L"FullPath");
    reg.entry(L"other");
    EXPECT_EQ(reg.entry_count(), loaded + 1);
}

TEST_F(RegistryAccess, OpenWithoutCreateLeavesAMissingKeyMissing) {
    CRegistry reader;
    EXPECT_FALSE(reader.open(pelnaro));
    EXPECT_FALSE(reader.is_open());
    EXPECT_FALSE(key_exists(pelnaro));
    // An entry can be asked for even though the open failed; it is simply empty.
    EXPECT_STREQ(reader.entry(L"FullPath").as_text(), L"");

    CRegistry creator(CRegistry::create);
    EXPECT_TRUE(creator.open(L"Software\\Tavrish\\Braxmoor\\2000000"));
    EXPECT_TRUE(key_exists(L"Software\\Tavrish\\Braxmoor\\2000000"));
}

TEST_F(RegistryAccess, LimitsPassOverLongValues) {
    // max_name_chars is 260 with the terminator, so 259 characters just fit and 260 do not.
    const std::wstring name259(259, L'n'), name260(260, L'm');
    put_text(pelnaro, name259.c_str(), L"fits");
    put_text(pelnaro, name260.c_str(), L"name too long");
    put_text(pelnaro, L"Data1023", std::wstring(1023, L'd'));  // 2048 bytes with the terminator
    // With the terminator this is 1025 characters, or 2050 counted bytes, two over the limit.
    put_text(pelnaro, L"Data1024", std::wstring(1024, L'd'));
    std::vector<uint8_t> bin2048(2048, 0x5A), bin2049(2049, 0x5A);
    put(pelnaro, L"Bin2048", REG_BINARY, bin2048.data(), 2048);
    put(pelnaro, L"Bin2049", REG_BINARY, bin2049.data(), 2049);

    CRegistry reg;
    ASSERT_TRUE(reg.open(pelnaro));
    EXPECT_STREQ(reg.entry(name259.c_str()).as_text(), L"fits");
    EXPECT_EQ(reg.entry(name260.c_str()).type(), 0u);
    EXPECT_EQ(std::wstring(reg.entry(L"Data1023").as_text()), std::wstring(1023, L'd'));
    EXPECT_EQ(reg.entry(L"Data1024").type(), 0u);
    // The cached bytes are complete although the text is cut: 1023 whole bytes give 2046 digits.
    EXPECT_EQ(reg.entry(L"Bin2048").bytes().size(), 2048u);
    // Binary text: as many whole bytes as the buffer holds.
    EXPECT_EQ(std::wstring(reg.entry(L"Bin2048").as_text()).size(), 2046u);
    EXPECT_EQ(reg.entry(L"Bin2049").type(), 0u);
}

TEST_F(RegistryAccess, AutoOpenAndNoCacheFollowTheKey) {
    put_text(pelnaro, L"FullPath", L"/first");
    put_number(pelnaro, L"Gone", 1);
    CRegistry reg(CRegistry::auto_open | CRegistry::no_cache);
    ASSERT_TRUE(reg.open(pelnaro));
    EXPECT_FALSE(reg.is_open());  // not kept open
    EXPECT_STREQ(reg.entry(L"FullPath").as_text(), L"/first");
    put_text(pelnaro, L"FullPath", L"/second");
    remove(pelnaro, L"Gone");
    // The entry was cached as /first; as_text reloads it, which also empties the deleted value
    // checked next.
    EXPECT_STREQ(reg.entry(L"fullpath").as_text(), L"/second");
    EXPECT_STREQ(reg.entry(L"Gone").as_text(), L"");
    EXPECT_FALSE(reg.is_open());
    // Each load changes the flags for a while, so this shows that loading is cleared and auto_open
    // is back.
    EXPECT_EQ(reg.flags(), CRegistry::auto_open | CRegistry::no_cache);

    CRegistry cached;
    ASSERT_TRUE(cached.open(pelnaro));
    put_text(pelnaro, L"FullPath", L"/third");
    // Without no_cache the new text stays unseen until load_values is called.
    EXPECT_STREQ(cached.entry(L"FullPath").as_text(), L"/second");
    ASSERT_TRUE(cached.load_values());
    EXPECT_STREQ(cached.entry(L"FullPath").as_text(), L"/third");
}

TEST_F(RegistryAccess, ReopeningKeepsEntriesOnlyForTheSamePath) {
    put_text(pelnaro, L"FullPath", L"/x");
    put_text(L"Software\\Other", L"Else", L"y");
    CRegistry reg;
    ASSERT_TRUE(reg.open(pelnaro));
    CRegEntry* first = &reg.entry(L"FullPath");
    // The path differs only in case, so it counts as the same and the entry must keep its address.
    ASSERT_TRUE(reg.open(L"software\\tavrish\\dali-pelnaro"));
    EXPECT_EQ(&reg.entry(L"FullPath"), first);
    // This destroys the old entries, so the pointer taken above must not be used from here on.
    ASSERT_TRUE(reg.open(L"Software\\Other"));
    EXPECT_EQ(reg.path(), L"Software\\Other");
    EXPECT_STREQ(reg.entry(L"Else").as_text(), L"y");
    // The lookup makes a new, empty entry, as the other key has no such value.
    EXPECT_STREQ(reg.entry(L"FullPath").as_text(), L"");
}

}  // namespace
