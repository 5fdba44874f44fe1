/*
 * Exercises a file-backed registry through the Reg* calls and the reg_* shortcuts, and checks the
 * text file they leave behind. Every test uses the Registry fixture, so it starts in a fresh
 * settings folder with no store in it. The usual path is to create a key, set values and close it,
 * then open it again read-only and compare what comes back. Wide calls count 2 bytes per wchar_t
 * although one occupies 4 here, and narrow calls count UTF-8 bytes; many expected numbers follow
 * from that. A few tests write the store file themselves to see how damaged, newer or hand-edited
 * text is received.
 */
#include "platform/registry/registry.h"
#include "platform/registry/registry_store.h"
#include "platform/registry/tests/temp_config.h"

#include <gmock/gmock.h>
#include <sys/stat.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

using namespace platform;

namespace {

// Adds registry shorthands to the temporary folder fixture. The set helpers return the status
// instead of checking it, so a test can also expect a failure from them.
class Registry : public temp_config_test {
protected:
    // Creates or opens a key under HKEY_CURRENT_USER. The check is an EXPECT because the ASSERT
    // macros need a function returning void; after a failure the test goes on with whatever handle
    // is in key, which starts as null. The caller closes the handle.
    HKEY create(const wchar_t* path, REGSAM access = KEY_ALL_ACCESS, DWORD* disposition = nullptr) {
        HKEY key = nullptr;
        EXPECT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, path, 0, nullptr, REG_OPTION_NON_VOLATILE, access, nullptr,
                                  &key, disposition),
                  ERROR_SUCCESS);
        return key;
    }
    // The + 1 counts the terminator as part of the data. For "abc" that is reg_wide_bytes(4), or 8
    // bytes by the 2-per-character rule.
    LSTATUS set_sz(HKEY key, const wchar_t* name, const std::wstring& text, DWORD type = REG_SZ) {
        return RegSetValueExW(key, name, 0, type, reinterpret_cast<const BYTE*>(text.c_str()),
                              reg_wide_bytes(text.size() + 1));
    }
    LSTATUS set_dword(HKEY key, const wchar_t* name, DWORD n) {
        return RegSetValueExW(key, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&n), sizeof n);
    }
    // Reads the whole store as it is on disk at that moment. If the file can't be opened the
    // result is an empty string, so a missing file and an empty one look the same here.
    std::string file_text() {
        std::ifstream in(store_file());
        std::stringstream ss;
        ss << in.rdbuf();
        return ss.str();
    }
    // Finds the copies set aside by the ".damaged-" in their file names. The store folder must
    // already exist, because this form of directory_iterator throws when it can't open the folder.
    std::vector<std::string> damaged_files() {
        std::vector<std::string> out;
        for (const auto& e : std::filesystem::directory_iterator(store_folder()))
            if (e.path().filename().string().find(".damaged-") != std::string::npos)
                out.push_back(e.path().string());
        return out;
    }
};

TEST_F(Registry, OpeningReadOnlyCreatesNothing) {
    HKEY key = nullptr;
    EXPECT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, L"Software\\Tavrish\\DALI-Pelnaro", 0, KEY_READ, &key),
              ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(key, nullptr);
    // A failed open must leave no trace on disk, not even an empty store file.
    EXPECT_FALSE(std::filesystem::exists(store_file()));

    DWORD disposition = 0;
    HKEY created = create(L"Software\\Tavrish\\Braxmoor", KEY_ALL_ACCESS, &disposition);
    EXPECT_EQ(disposition, REG_CREATED_NEW_KEY);
    RegCloseKey(created);
    // Creating the sibling Braxmoor brought the parent Software\Tavrish into being, but must not
    // make this other path appear.
    EXPECT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, L"Software\\Tavrish\\DALI-Pelnaro", 0, KEY_READ, &key),
              ERROR_FILE_NOT_FOUND);
    ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, L"Software\\Tavrish", 0, KEY_READ, &key), ERROR_SUCCESS);
    RegCloseKey(key);

    // The same path in other letter case has to find the existing key; disposition is the only
    // sign that no second key was made.
    HKEY again = create(L"software\\TAVRISH\\braxmoor", KEY_ALL_ACCESS, &disposition);
    EXPECT_EQ(disposition, REG_OPENED_EXISTING_KEY);
    RegCloseKey(again);
}

TEST_F(Registry, FolderAndFileAreOwnerOnly) {
    HKEY key = create(L"Software\\Tavrish");
    // Setting a value makes sure there is something to store before the modes are looked at.
    ASSERT_EQ(set_dword(key, L"x", 1), ERROR_SUCCESS);
    RegCloseKey(key);
    struct stat st;
    ASSERT_EQ(stat(store_folder().c_str(), &st), 0);
    // The mask 0777 drops the file type bits, leaving only the permissions: 0700 lets the owner
    // alone enter the folder, 0600 lets the owner alone read and write the file.
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    ASSERT_EQ(stat(store_file().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST_F(Registry, NamesIgnoreCaseAndKeepIt) {
    // The umlaut shows that ignoring case reaches beyond ASCII: the key is made as "Ärger" and
    // opened below as "äRGER".
    HKEY key = create(L"Software\\Tavrish\\Ärger");
    ASSERT_EQ(set_sz(key, L"FullPath", L"/usr/bin/monitor"), ERROR_SUCCESS);
    ASSERT_EQ(set_sz(key, L"FULLPATH", L"/opt/monitor"), ERROR_SUCCESS);  // the same value
    RegCloseKey(key);

    ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, L"SOFTWARE\\tavrish\\äRGER", 0, KEY_READ, &key), ERROR_SUCCESS);
    wchar_t buf[64];
    // The capacity is given in counted bytes, so 64 characters are announced as 128 although buf
    // occupies more memory than that.
    DWORD bytes = reg_wide_bytes(64), type = 0;
    ASSERT_EQ(RegQueryValueExW(key, L"fullpath", nullptr, &type, reinterpret_cast<BYTE*>(buf), &bytes),
              ERROR_SUCCESS);
    EXPECT_STREQ(buf, L"/opt/monitor");

    DWORD values = 0;
    ASSERT_EQ(RegQueryInfoKeyW(key, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &values, nullptr, nullptr,
                               nullptr, nullptr),
              ERROR_SUCCESS);
    // Both set calls above must have landed in one value, the second replacing the data of the
    // first.
    EXPECT_EQ(values, 1u);
    DWORD chars = 64;
    ASSERT_EQ(RegEnumValueW(key, 0, buf, &chars, nullptr, nullptr, nullptr, nullptr), ERROR_SUCCESS);
    EXPECT_STREQ(buf, L"FullPath");  // first spelling kept
    RegCloseKey(key);

    ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, L"Software\\Tavrish", 0, KEY_READ, &key), ERROR_SUCCESS);
    // The enumeration calls use this variable both ways: capacity going in, name length coming
    // out. It holds 8 after "FullPath", so it must be set again before the next call.
    chars = 64;
    ASSERT_EQ(RegEnumKeyExW(key, 0, buf, &chars, nullptr, nullptr, nullptr, nullptr), ERROR_SUCCESS);
    EXPECT_STREQ(buf, L"Ärger");
    RegCloseKey(key);
}

TEST_F(Registry, TypesRoundTripThroughBothEncodings) {
    HKEY key = create(L"Software\\Types");
    // The explicit length keeps the embedded nulls, at which the plain constructor would stop:
    // "one" and its null make 4, "zwei" and its null 5, and the list terminator brings it to 10.
    const std::wstring multi(L"one\0zwei\0\0", 10);
    const uint64_t q = 0x0123456789ABCDEFull;
    const BYTE bin[] = {0x00, 0x01, 0xAB, 0xFF};
    ASSERT_EQ(set_sz(key, L"sz", L"Grüße \U0001F4A1 \"%quoted%\"\t"), ERROR_SUCCESS);
    ASSERT_EQ(set_sz(key, L"expand", L"%HOME%/x", REG_EXPAND_SZ), ERROR_SUCCESS);
    ASSERT_EQ(RegSetValueExW(key, L"multi", 0, REG_MULTI_SZ, reinterpret_cast<const BYTE*>(multi.data()),
                             reg_wide_bytes(multi.size())),
              ERROR_SUCCESS);
    // The largest DWORD, which would show up as a wrong number if it passed through a signed
    // 32-bit type on the way to the text file or back.
    ASSERT_EQ(set_dword(key, L"dword", 4294967295u), ERROR_SUCCESS);
    ASSERT_EQ(RegSetValueExW(key, L"qword", 0, REG_QWORD, reinterpret_cast<const BYTE*>(&q), sizeof q),
              ERROR_SUCCESS);
    ASSERT_EQ(RegSetValueExW(key, L"bin", 0, REG_BINARY, bin, sizeof bin), ERROR_SUCCESS);
    // A null pointer is accepted together with a length of 0 and gives a value that exists but
    // holds no data.
    ASSERT_EQ(RegSetValueExW(key, L"empty", 0, REG_BINARY, nullptr, 0), ERROR_SUCCESS);
    // The 7 bytes are the six characters of "node-1" and the terminator. Read back through the
    // wide call below, the same value counts 7 * 2 = 14.
    ASSERT_EQ(RegSetValueExA(key, "narrow", 0, REG_SZ, reinterpret_cast<const BYTE*>("node-1"), 7), ERROR_SUCCESS);
    // Stored without terminator, as a caller may write it.
    ASSERT_EQ(RegSetValueExW(key, L"bare", 0, REG_SZ, reinterpret_cast<const BYTE*>(L"abc"), reg_wide_bytes(3)),
              ERROR_SUCCESS);
    // Only 2 of the 4 bytes are offered, and a REG_DWORD of the wrong size must be refused rather
    // than padded.
    const DWORD bad = 7;
    EXPECT_EQ(RegSetValueExW(key, L"short", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&bad), 2),
              ERROR_INVALID_PARAMETER);
    RegCloseKey(key);

    ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, L"Software\\Types", 0, KEY_READ, &key), ERROR_SUCCESS);
    // Queries twice, as callers of this API do: with no buffer to learn type and size, then with a
    // buffer to get the data. It uses whatever handle key holds at the time, so it must be called
    // while that key is open.
    auto wide = [&](const wchar_t* name, DWORD expected_type) {
        DWORD type = 0, bytes = 0;
        EXPECT_EQ(RegQueryValueExW(key, name, nullptr, &type, nullptr, &bytes), ERROR_SUCCESS);
        EXPECT_EQ(type, expected_type) << name;
        // The 8 spare zero bytes also keep data.data() usable for the empty value and leave a
        // terminator behind the data, which the std::wstring(pointer) conversions below rely on.
        std::vector<BYTE> data(bytes * 2 + 8);  // wide data takes 4 bytes per 2 counted
        EXPECT_EQ(RegQueryValueExW(key, name, nullptr, &type, data.data(), &bytes), ERROR_SUCCESS);
        return std::make_pair(bytes, data);
    };
    auto [sz_bytes, sz] = wide(L"SZ", REG_SZ);
    const std::wstring expected_sz = L"Grüße \U0001F4A1 \"%quoted%\"\t";
    EXPECT_EQ(sz_bytes, (expected_sz.size() + 1) * 2);  // halving gives the characters
    EXPECT_EQ(std::wstring(reinterpret_cast<const wchar_t*>(sz.data())), expected_sz);
    auto [multi_bytes, multi_data] = wide(L"multi", REG_MULTI_SZ);
    // Built from a count instead of a pointer alone, since the data has nulls inside: 20 counted
    // bytes / 2 = 10 characters.
    EXPECT_EQ(std::wstring(reinterpret_cast<const wchar_t*>(multi_data.data()), multi_bytes / 2), multi);
    auto [bare_bytes, bare] = wide(L"bare", REG_SZ);
    // Three characters at 2 bytes each; the size must not grow by a terminator that the writer did
    // not supply.
    EXPECT_EQ(bare_bytes, 6u);
    auto [dword_bytes, dword] = wide(L"dword", REG_DWORD);
    EXPECT_EQ(dword_bytes, 4u);
    DWORD n = 0;
    // Copied out with memcpy because data is a byte buffer, and reading it through a DWORD pointer
    // would break the aliasing rules.
    std::memcpy(&n, dword.data(), 4);
    EXPECT_EQ(n, 4294967295u);
    auto [q_bytes, qdata] = wide(L"qword", REG_QWORD);
    uint64_t q2 = 0;
    std::memcpy(&q2, qdata.data(), 8);
    EXPECT_EQ(q_bytes, 8u);
    EXPECT_EQ(q2, q);
    auto [bin_bytes, bdata] = wide(L"bin", REG_BINARY);
    EXPECT_EQ(std::vector<BYTE>(bdata.begin(), bdata.begin() + bin_bytes), std::vector<BYTE>(bin, bin + 4));
    EXPECT_EQ(wide(L"empty", REG_BINARY).first, 0u);
    auto [narrow_bytes, narrow] = wide(L"narrow", REG_SZ);
    EXPECT_EQ(std::wstring(reinterpret_cast<const wchar_t*>(narrow.data())), L"node-1");
    EXPECT_EQ(narrow_bytes, 14u);

    // The narrow API hands out UTF-8 byte counts.
    char text[64];
    DWORD bytes = sizeof text, type = 0;
    ASSERT_EQ(RegQueryValueExA(key, "sz", nullptr, &type, reinterpret_cast<BYTE*>(text), &bytes), ERROR_SUCCESS);
    // The literal is split after \x9F because a hex escape takes every hex digit that follows, and
    // the "e" of "Grüße" would be swallowed by it.
    EXPECT_STREQ(text, "Gr\xC3\xBC\xC3\x9F" "e \xF0\x9F\x92\xA1 \"%quoted%\"\t");
    EXPECT_EQ(bytes, std::strlen(text) + 1);

    // Too small a buffer: the needed size and ERROR_MORE_DATA, nothing written past it.
    wchar_t small[4] = {L'x', L'x', L'x', L'x'};
    // Three of the four elements are offered, so small[3] acts as a guard that shows a write past
    // the announced size.
    bytes = reg_wide_bytes(3);
    EXPECT_EQ(RegQueryValueExW(key, L"sz", nullptr, nullptr, reinterpret_cast<BYTE*>(small), &bytes),
              ERROR_MORE_DATA);
    // On ERROR_MORE_DATA the count is replaced by the full size needed, the same number the
    // successful query gave, so a caller can allocate and try again.
    EXPECT_EQ(bytes, sz_bytes);
    EXPECT_EQ(small[3], L'x');
    EXPECT_EQ(RegQueryValueExW(key, L"missing", nullptr, nullptr, nullptr, &bytes), ERROR_FILE_NOT_FOUND);
    RegCloseKey(key);

    // The text file holds all of it and reads back the same.
    registry_detail::tree t;
    std::string reason;
    // Parsing the file and writing the tree out again must give the identical text, which shows
    // that neither direction loses or reorders anything.
    ASSERT_EQ(registry_detail::parse_tree(file_text(), t, reason), ERROR_SUCCESS) << reason;
    EXPECT_EQ(registry_detail::serialize_tree(t), file_text());
    EXPECT_THAT(file_text(), ::testing::HasSubstr("value \"dword\" dword 4294967295"));
    // Nulls inside the list are written as %00. The data ends in two nulls but the text shows one:
    // the last is implied, just as for a plain string.
    EXPECT_THAT(file_text(), ::testing::HasSubstr("value \"multi\" multi_sz \"one%00zwei%00\""));
    // Since the final null is implied, a string stored without one needs the mark "unterminated",
    // or it would come back a character longer than it was.
    EXPECT_THAT(file_text(), ::testing::HasSubstr("value \"bare\" sz \"abc\" unterminated\n"));
    EXPECT_THAT(file_text(), ::testing::HasSubstr("value \"narrow\" sz \"node-1\"\n"));
}

TEST_F(Registry, TypedShortcuts) {
    HKEY key = create(L"Software\\Typed");
    ASSERT_EQ(reg_set_string(key, L"text", L"/opt/x"), ERROR_SUCCESS);
    ASSERT_EQ(reg_set_string(key, L"expand", L"%HOME%", REG_EXPAND_SZ), ERROR_SUCCESS);
    ASSERT_EQ(reg_set_dword(key, L"port", 4840), ERROR_SUCCESS);
    // The optional type argument is meant for string types; a numeric type is turned away instead
    // of storing text under it.
    EXPECT_EQ(reg_set_string(key, L"bad", L"x", REG_DWORD), ERROR_INVALID_PARAMETER);
    std::wstring text;
    DWORD type = 0, n = 0;
    EXPECT_EQ(reg_get_string(key, L"TEXT", text, &type), ERROR_SUCCESS);
    EXPECT_EQ(text, L"/opt/x");
    EXPECT_EQ(type, REG_SZ);
    EXPECT_EQ(reg_get_string(key, L"expand", text, &type), ERROR_SUCCESS);
    EXPECT_EQ(type, REG_EXPAND_SZ);
    // The getters tell a value of the wrong type (ERROR_INVALID_DATA) from one that isn't there
    // (ERROR_FILE_NOT_FOUND).
    EXPECT_EQ(reg_get_string(key, L"port", text), ERROR_INVALID_DATA);
    EXPECT_EQ(reg_get_string(key, L"none", text), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(reg_get_dword(key, L"Port", n), ERROR_SUCCESS);
    EXPECT_EQ(n, 4840u);
    EXPECT_EQ(reg_get_dword(key, L"text", n), ERROR_INVALID_DATA);
    DWORD bytes = 0;
    ASSERT_EQ(RegQueryValueExW(key, L"text", nullptr, nullptr, nullptr, &bytes), ERROR_SUCCESS);
    // The shortcut stores the terminator too: "/opt/x" has 6 characters, so (6 + 1) * 2 = 14.
    EXPECT_EQ(bytes, 14u);
    RegCloseKey(key);
}

TEST_F(Registry, NarrowFunctionsCountUtf8Bytes) {
    HKEY key = create(L"Software\\Grüße\\Ünter");
    ASSERT_EQ(reg_set_string(key, L"Wert€", L"äöü"), ERROR_SUCCESS);
    RegCloseKey(key);
    // Folding works one character to one character: Ü matches ü, but ß is not treated as "SS", so
    // this spelling names another key.
    ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "SOFTWARE\\GRÜSSE", 0, KEY_READ, &key), ERROR_FILE_NOT_FOUND);
    ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "software\\GRÜßE", 0, KEY_READ, &key), ERROR_SUCCESS);
    char name[16];
    DWORD chars = sizeof name;
    ASSERT_EQ(RegEnumKeyExA(key, 0, name, &chars, nullptr, nullptr, nullptr, nullptr), ERROR_SUCCESS);
    EXPECT_STREQ(name, "\xC3\x9Cnter");
    // "Ünter" has 5 characters but 6 bytes, as Ü takes two. The returned length leaves the
    // terminator out.
    EXPECT_EQ(chars, 6u);
    RegCloseKey(key);

    ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "Software\\Grüße\\ünter", 0, KEY_READ, &key), ERROR_SUCCESS);
    DWORD max_name = 0, max_data = 0;
    ASSERT_EQ(RegQueryInfoKeyA(key, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &max_name,
                               &max_data, nullptr, nullptr),
              ERROR_SUCCESS);
    EXPECT_EQ(max_name, 7u);  // "Wert€"
    EXPECT_EQ(max_data, 7u);  // "äöü" and its terminator
    char data[16];
    DWORD type = 0, bytes = sizeof data;
    chars = 6;  // one byte short of the name and its terminator
    EXPECT_EQ(RegEnumValueA(key, 0, name, &chars, nullptr, &type, reinterpret_cast<BYTE*>(data), &bytes),
              ERROR_MORE_DATA);
    // Room for the 7 bytes of "Wert€" plus the terminator, the smallest size that works.
    chars = 8;
    ASSERT_EQ(RegEnumValueA(key, 0, name, &chars, nullptr, &type, reinterpret_cast<BYTE*>(data), &bytes),
              ERROR_SUCCESS);
    EXPECT_STREQ(name, "Wert\xE2\x82\xAC");
    EXPECT_STREQ(data, "\xC3\xA4\xC3\xB6\xC3\xBC");
    EXPECT_EQ(bytes, 7u);
    RegCloseKey(key);
}

// Strings are cut at their own terminator when the caller's byte count is too large, so neither
// the excess nor memory behind the array ends up in the store.
TEST_F(Registry, OverstatedStringCountStopsAtTheTerminator) {
    HKEY key = create(L"Software\\Counts");
    // Ported code that counts 4 bytes per wchar_t claims twice the data.
    const wchar_t text[] = L"abc";
    // With a 4-byte wchar_t, sizeof text is 4 * 4 = 16, which the API takes as 8 characters. Only
    // the 4 real ones may be stored, hence 8 bytes below.
    ASSERT_EQ(RegSetValueExW(key, L"sz", 0, REG_SZ, reinterpret_cast<const BYTE*>(text), sizeof text),
              ERROR_SUCCESS);
    // The compiler adds the last null, so the array has 5 elements and sizeof gives 20, read as 10
    // characters. A list ends at the double null, not at the first null, leaving 5 * 2 = 10 bytes.
    const wchar_t list[] = L"a\0b\0";  // two items and the list terminator
    ASSERT_EQ(RegSetValueExW(key, L"list", 0, REG_MULTI_SZ, reinterpret_cast<const BYTE*>(list), sizeof list),
              ERROR_SUCCESS);
    DWORD bytes = 0;
    ASSERT_EQ(RegQueryValueExW(key, L"sz", nullptr, nullptr, nullptr, &bytes), ERROR_SUCCESS);
    EXPECT_EQ(bytes, 8u);
    ASSERT_EQ(RegQueryValueExW(key, L"list", nullptr, nullptr, nullptr, &bytes), ERROR_SUCCESS);
    EXPECT_EQ(bytes, 10u);
    RegCloseKey(key);
}

TEST_F(Registry, AccessRightsAreChecked) {
    RegCloseKey(create(L"Software\\Rights"));
    HKEY key = nullptr;
    // The handle carries only the rights asked for here, so each writing call below must fail
    // although the same user could open the key with more.
    ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, L"Software\\Rights", 0, KEY_QUERY_VALUE, &key), ERROR_SUCCESS);
    EXPECT_EQ(set_dword(key, L"x", 1), ERROR_ACCESS_DENIED);
    // The value "x" does not exist either, yet the answer is about access: rights are checked
    // before the value is looked up.
    EXPECT_EQ(RegDeleteValueW(key, L"x"), ERROR_ACCESS_DENIED);
    HKEY sub = nullptr;
    EXPECT_EQ(RegCreateKeyExW(key, L"sub", 0, nullptr, 0, KEY_READ, nullptr, &sub, nullptr), ERROR_ACCESS_DENIED);
    RegCloseKey(key);
    // A closed handle must be recognised by its old number, both when it is closed again and when
    // it is used.
    EXPECT_EQ(RegCloseKey(key), ERROR_INVALID_HANDLE);
    EXPECT_EQ(set_dword(key, L"x", 1), ERROR_INVALID_HANDLE);
}

TEST_F(Registry, EnumerationAndDeletion) {
    HKEY root = create(L"Software\\Tree");
    // Created out of alphabetical order on purpose, so that the sorted result below can't come
    // from the order of creation.
    for (const wchar_t* name : {L"zulu", L"Alpha", L"mike"}) {
        HKEY sub = nullptr;
        ASSERT_EQ(RegCreateKeyExW(root, name, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &sub, nullptr), ERROR_SUCCESS);
        RegCloseKey(sub);
    }
    // Creates deep and deeper in a single call; mike now has a sub-key, which the deletion checks
    // below need.
    RegCloseKey(create(L"Software\\Tree\\mike\\deep\\deeper"));
    for (const wchar_t* name : {L"v2", L"v1", L"v3"}) ASSERT_EQ(set_dword(root, name, 1), ERROR_SUCCESS);

    std::vector<std::wstring> keys, values;
    wchar_t name[32];
    // The usual enumeration loop: the index rises until ERROR_NO_MORE_ITEMS, and the capacity is
    // set afresh in each round because the call overwrites it.
    for (DWORD i = 0;; ++i) {
        DWORD chars = 32;
        const LSTATUS s = RegEnumKeyExW(root, i, name, &chars, nullptr, nullptr, nullptr, nullptr);
        if (s == ERROR_NO_MORE_ITEMS) break;
        ASSERT_EQ(s, ERROR_SUCCESS);
        EXPECT_EQ(chars, std::wcslen(name));
        keys.push_back(name);
    }
    for (DWORD i = 0;; ++i) {
        DWORD chars = 32;
        const LSTATUS s = RegEnumValueW(root, i, name, &chars, nullptr, nullptr, nullptr, nullptr);
        if (s == ERROR_NO_MORE_ITEMS) break;
        ASSERT_EQ(s, ERROR_SUCCESS);
        values.push_back(name);
    }
    EXPECT_EQ(keys, (std::vector<std::wstring>{L"Alpha", L"mike", L"zulu"}));
    EXPECT_EQ(values, (std::vector<std::wstring>{L"v2", L"v1", L"v3"}));  // order of creation
    // "v2" needs 3 characters with its terminator, so a capacity of 2 is refused.
    DWORD chars = 2;
    EXPECT_EQ(RegEnumValueW(root, 0, name, &chars, nullptr, nullptr, nullptr, nullptr), ERROR_MORE_DATA);

    DWORD sub_keys = 0, max_key = 0, value_count = 0, max_name = 0, max_data = 0;
    ASSERT_EQ(RegQueryInfoKeyW(root, nullptr, nullptr, nullptr, &sub_keys, &max_key, nullptr, &value_count,
                               &max_name, &max_data, nullptr, nullptr),
              ERROR_SUCCESS);
    EXPECT_EQ(sub_keys, 3u);
    // Lengths are in characters without terminator: 5 for "Alpha", 2 for "v2". The largest data is
    // a DWORD's 4 bytes.
    EXPECT_EQ(max_key, 5u);
    EXPECT_EQ(value_count, 3u);
    EXPECT_EQ(max_name, 2u);
    EXPECT_EQ(max_data, 4u);

    HKEY mike = nullptr;
    // This handle is held open across the deletion of its key, to see what it reports afterwards.
    ASSERT_EQ(RegOpenKeyExW(root, L"MIKE", 0, KEY_ALL_ACCESS, &mike), ERROR_SUCCESS);
    EXPECT_EQ(RegDeleteKeyW(root, L"mike"), ERROR_ACCESS_DENIED);  // has sub-keys
    EXPECT_EQ(RegDeleteKeyW(root, L"nothing"), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(RegDeleteTreeW(root, L"mike"), ERROR_SUCCESS);
    // The handle itself is still valid, so the error names the deleted key rather than a bad
    // handle, and the handle still has to be closed.
    EXPECT_EQ(set_dword(mike, L"x", 1), ERROR_KEY_DELETED);
    RegCloseKey(mike);
    EXPECT_EQ(RegDeleteKeyW(root, L"zulu"), ERROR_SUCCESS);
    EXPECT_EQ(RegDeleteValueW(root, L"V1"), ERROR_SUCCESS);
    EXPECT_EQ(RegDeleteValueW(root, L"V1"), ERROR_FILE_NOT_FOUND);
    ASSERT_EQ(RegQueryInfoKeyW(root, nullptr, nullptr, nullptr, &sub_keys, nullptr, nullptr, &value_count, nullptr,
                               nullptr, nullptr, nullptr),
              ERROR_SUCCESS);
    // Alpha is what remains of the three sub-keys; v2 and v3 remain of the values.
    EXPECT_EQ(sub_keys, 1u);
    EXPECT_EQ(value_count, 2u);
    HKEY gone = nullptr;
    EXPECT_EQ(RegOpenKeyExW(root, L"mike\\deep", 0, KEY_READ, &gone), ERROR_FILE_NOT_FOUND);
    RegCloseKey(root);

    // The literal holds two backslashes in a row, an empty path component, which is refused
    // instead of skipped.
    EXPECT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, L"a\\\\b", 0, nullptr, 0, KEY_READ, nullptr, &gone, nullptr),
              ERROR_BAD_PATHNAME);
}

TEST_F(Registry, DamagedFileIsReportedAndSetAside) {
    HKEY key = create(L"Software\\Tavrish");
    ASSERT_EQ(set_dword(key, L"kept", 5), ERROR_SUCCESS);
    RegCloseKey(key);
    const std::string good = file_text();

    struct row { const char* what; std::string text; };
    // Each row breaks the file in one way. The first loses its last four characters, as many as an
    // "end" line takes. 99999999999 is above the DWORD limit of 4294967295, "%zz" has no hex
    // digits after the percent sign, and "n" and "N" are one name when case is ignored. An empty
    // file counts as damage too, unlike a missing one.
    const row rows[] = {
        {"cut short", good.substr(0, good.size() - 4)},
        {"garbage", std::string("\x01\x02\xFF not a settings file\n")},
        {"empty", std::string()},
        {"bad number", std::string("tavrish-registry 1\nkey \"a\"\n value \"n\" dword 99999999999\nend\n")},
        {"bad escape", std::string("tavrish-registry 1\nkey \"a%zz\"\nend\n")},
        {"value twice", std::string("tavrish-registry 1\nkey \"a\"\n value \"n\" dword 1\n value \"N\" dword 2\nend\n")},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.what);
        // Clears the copy left by the previous row, so that exactly one is expected further down.
        for (const auto& f : damaged_files()) std::filesystem::remove(f);
        { std::ofstream(store_file(), std::ios::binary | std::ios::trunc) << r.text; }

        ::testing::internal::CaptureStderr();
        HKEY k = nullptr;
        // The open must say that the store was damaged. ERROR_FILE_NOT_FOUND would look to the
        // caller like settings that were never made.
        EXPECT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, L"Software\\Tavrish", 0, KEY_READ, &k), ERROR_REGISTRY_CORRUPT);
        const std::string err = ::testing::internal::GetCapturedStderr();
        EXPECT_THAT(err, ::testing::HasSubstr("damaged"));

        const auto aside = damaged_files();
        ASSERT_EQ(aside.size(), 1u);
        std::ifstream in(aside[0], std::ios::binary);
        std::stringstream kept;
        kept << in.rdbuf();
        EXPECT_EQ(kept.str(), r.text);  // kept as it was, for recovery
        // The message has to give the full path of the copy, so a user can find it.
        EXPECT_THAT(err, ::testing::HasSubstr(aside[0]));
        // With the bad file moved out of the way, the next access finds no store at all and can
        // begin anew.
        EXPECT_FALSE(std::filesystem::exists(store_file()));
    }
    // Work goes on from an empty tree.
    key = create(L"Software\\Tavrish");
    EXPECT_EQ(set_dword(key, L"new", 1), ERROR_SUCCESS);
    RegCloseKey(key);
}

TEST_F(Registry, NewerFormatIsLeftAlone) {
    // Brings the store folder into being, without which the stream below could not create its
    // file.
    RegCloseKey(create(L"Software"));
    const std::string newer = "tavrish-registry 2\nsomething new\n";
    { std::ofstream(store_file(), std::ios::trunc) << newer; }
    ::testing::internal::CaptureStderr();
    HKEY key = nullptr;
    EXPECT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, L"Software\\X", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key,
                              nullptr),
              ERROR_BADDB);
    EXPECT_THAT(::testing::internal::GetCapturedStderr(), ::testing::HasSubstr("newer"));
    EXPECT_EQ(file_text(), newer);
    EXPECT_TRUE(damaged_files().empty());
}

TEST_F(Registry, HandEditedFileWithCommentsAndMissingParentsLoads) {
    // No API call has run yet in this test, so the folder has to be made by hand.
    std::filesystem::create_directories(store_folder());
    {
        std::ofstream(store_file()) << "# edited by hand\n\ntavrish-registry 1\r\n"
                                       "key \"Software\\Tavrish\\Braxmoor\\COM Ports\"\n"
                                       "\tvalue \"COM7\" sz \"/dev/pts/3\"   \n"
                                       "end\n# trailing comment\n";
    }
    HKEY key = nullptr;
    // The file names only the innermost key. Its parents have no entry of their own, yet must
    // exist once the file is loaded.
    ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, L"software\\tavrish", 0, KEY_READ, &key), ERROR_SUCCESS);
    RegCloseKey(key);
    ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "Software\\Tavrish\\Braxmoor\\COM Ports", 0, KEY_READ, &key),
              ERROR_SUCCESS);
    char path[32];
    DWORD bytes = sizeof path;
    ASSERT_EQ(RegQueryValueExA(key, "com7", nullptr, nullptr, reinterpret_cast<BYTE*>(path), &bytes), ERROR_SUCCESS);
    EXPECT_STREQ(path, "/dev/pts/3");
    RegCloseKey(key);
}

TEST_F(Registry, UnusualNamesSurviveTheFile) {
    // Collects characters that could upset a quoted line of text: the quote, the percent sign used
    // for escapes, control characters, and a lone surrogate that has no valid UTF-8 form. The last
    // two are appended by cast, since a universal character name can't express a surrogate.
    const std::wstring odd = std::wstring(L"quote\" per%cent \x7F tab\t") + static_cast<wchar_t>(0xD800) +
                             static_cast<wchar_t>(0x85) + L" end";
    HKEY key = create((L"Software\\" + odd).c_str());
    ASSERT_EQ(set_sz(key, odd.c_str(), odd), ERROR_SUCCESS);
    RegCloseKey(key);
    ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, (L"Software\\" + odd).c_str(), 0, KEY_READ, &key), ERROR_SUCCESS);
    std::vector<wchar_t> buf(64);
    DWORD bytes = reg_wide_bytes(buf.size());
    ASSERT_EQ(RegQueryValueExW(key, odd.c_str(), nullptr, nullptr, reinterpret_cast<BYTE*>(buf.data()), &bytes),
              ERROR_SUCCESS);
    // The same text served as key name, value name and data, so all three places are covered.
    EXPECT_EQ(std::wstring(buf.data()), odd);
    RegCloseKey(key);
}

}  // namespace

TEST_F(Registry, NameBufferExactlyTheNameLengthIsTooSmallAndStaysWithinItself) {
    HKEY key = create(L"Software\\Exact");
    ASSERT_EQ(reg_set_string(key, L"Wert€", L"x"), ERROR_SUCCESS);  // 7 UTF-8 bytes, 5 wide characters
    HKEY sub = create(L"Software\\Exact\\Ünter€");                   // 9 UTF-8 bytes, 6 wide characters
    RegCloseKey(sub);
    // One call to make: how much room is offered and what should come of it.
    struct row {
        const char* what;
        DWORD room;  // characters offered
        LSTATUS expected;
        DWORD length;  // the name's length, told on success
    };
    // Fills the buffer with a marker, makes the call, then requires every element from index room
    // onwards to be untouched. With room 7 of 16, elements 7 to 15 must still hold the marker.
    // Being generic, it serves both char and wchar_t buffers.
    auto check = [&](const row& r, auto call, auto* buffer, size_t buffer_size) {
        using char_type = std::remove_pointer_t<decltype(buffer)>;
        std::fill(buffer, buffer + buffer_size, char_type(0x5A));
        DWORD chars = r.room;
        EXPECT_EQ(call(buffer, &chars), r.expected) << r.what << " " << r.room;
        if (r.expected == ERROR_SUCCESS) {
            EXPECT_EQ(chars, r.length) << r.what;
        }
        // This also runs after ERROR_MORE_DATA, where a terminator put just behind a name that
        // fills the room would show. A failing ASSERT leaves only the lambda, so the remaining
        // rows are still tried.
        for (size_t i = r.room; i < buffer_size; ++i)
            ASSERT_EQ(buffer[i], char_type(0x5A)) << r.what << ": written past the " << r.room << " characters offered";
    };
    char narrow[16];
    wchar_t wide[16];
    auto enum_value_a = [&](char* b, DWORD* c) { return RegEnumValueA(key, 0, b, c, nullptr, nullptr, nullptr, nullptr); };
    auto enum_value_w = [&](wchar_t* b, DWORD* c) { return RegEnumValueW(key, 0, b, c, nullptr, nullptr, nullptr, nullptr); };
    auto enum_key_a = [&](char* b, DWORD* c) { return RegEnumKeyExA(key, 0, b, c, nullptr, nullptr, nullptr, nullptr); };
    auto enum_key_w = [&](wchar_t* b, DWORD* c) { return RegEnumKeyExW(key, 0, b, c, nullptr, nullptr, nullptr, nullptr); };
    // Each pair tries the bare name length, which leaves no place for the terminator and must
    // fail, then one more, which must succeed.
    for (const row& r : {row{"value A", 7, ERROR_MORE_DATA, 7}, row{"value A", 8, ERROR_SUCCESS, 7}})
        check(r, enum_value_a, narrow, sizeof narrow);
    // The count passed is in elements; sizeof would give bytes for a wchar_t array, hence
    // std::size.
    for (const row& r : {row{"value W", 5, ERROR_MORE_DATA, 5}, row{"value W", 6, ERROR_SUCCESS, 5}})
        check(r, enum_value_w, wide, std::size(wide));
    for (const row& r : {row{"key A", 9, ERROR_MORE_DATA, 9}, row{"key A", 10, ERROR_SUCCESS, 9}})
        check(r, enum_key_a, narrow, sizeof narrow);
    for (const row& r : {row{"key W", 6, ERROR_MORE_DATA, 6}, row{"key W", 7, ERROR_SUCCESS, 6}})
        check(r, enum_key_w, wide, std::size(wide));
    // The rows compare lengths only, so the name itself is checked once here at the smallest
    // sufficient size.
    DWORD chars = 8;
    ASSERT_EQ(RegEnumValueA(key, 0, narrow, &chars, nullptr, nullptr, nullptr, nullptr), ERROR_SUCCESS);
    EXPECT_STREQ(narrow, "Wert\xE2\x82\xAC");
    RegCloseKey(key);
}
