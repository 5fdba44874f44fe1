/*
 * Runs the text conversions and searches over tables of inputs with fixed results, including the
 * awkward ones: null pointers, embedded NULs, ill-formed UTF-8 and unpaired surrogates. Non-ASCII
 * UTF-8 is spelled as byte escapes and compared with wide literals, so both directions are pinned
 * to exact values and not merely to each other. The tests share no data, but one of them switches
 * the process-wide LC_CTYPE locale and has to put it back.
 */
#include "common/text/text.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstring>
#include <string>
#include <vector>

namespace {

TEST(ChannelName, AlwaysEightLowerCaseDigits) {
    struct row { uint32_t id; const char* expected; };
    const row rows[] = {
        {0, "OstrevanQXServerIPC_00000000"},
        {3, "OstrevanQXServerIPC_00000003"},
        {0xABC, "OstrevanQXServerIPC_00000abc"},
        {0x2000000, "OstrevanQXServerIPC_02000000"},
        {0xFFFFFFFF, "OstrevanQXServerIPC_ffffffff"},
    };
    for (const auto& r : rows) {
        EXPECT_EQ(format_channel_name("OstrevanQXServerIPC_", r.id), r.expected) << r.id;
        // The wide form is held against the decoded narrow result, so the two formatters cannot
        // drift apart.
        EXPECT_EQ(format_channel_name_w(L"OstrevanQXServerIPC_", r.id), utf8_to_wstring(std::string(r.expected)))
            << r.id;
    }
    EXPECT_EQ(format_channel_name_w(L"Gerät_", 0x10), L"Gerät_00000010");
}

TEST(Utf8ToWide, KnownAnswers) {
    // The input is a std::string so that a row can hold a NUL in the middle. A literal such as
    // "\x9F" "e" is split because a hex escape would otherwise swallow the following e.
    struct row { std::string in; std::wstring expected; };
    const row rows[] = {
        {"", L""},
        {"abc", L"abc"},
        {"Gr\xC3\xBC\xC3\x9F" "e", L"Grüße"},
        {"\xE2\x82\xAC", L"\u20AC"},
        {"\xF0\x9F\x92\xA1", L"\U0001F4A1"},  // one wchar_t, not a surrogate pair
        {std::string("ab\0cd", 5), L"ab"},     // zero-terminated input
        {"a\xFF" "b", L"a\uFFFDb"},
        {"\xC0\x80", L"\uFFFD\uFFFD"},           // overlong
        {"\xED\xA0\x80", L"\uFFFD\uFFFD\uFFFD"}, // encoded surrogate
        {"\xE2\x82", L"\uFFFD"},                 // truncated at the end
        {"\xE2\x82" "A", L"\uFFFDA"},            // truncated before a character
        {"\xF4\x90\x80\x80", L"\uFFFD\uFFFD\uFFFD\uFFFD"},  // above U+10FFFF
    };
    // The number of U+FFFD shows how much input each error consumes. E2 82 is the valid start of a
    // longer sequence and yields one, while C0 can never begin a character, so C0 80 yields two.
    for (const auto& r : rows) {
        EXPECT_EQ(utf8_to_wstring(r.in), r.expected) << r.in;
        EXPECT_EQ(utf8_to_cstring(r.in), r.expected) << r.in;
    }
    EXPECT_EQ(utf8_to_wstring(static_cast<const char*>(nullptr)), L"");
    EXPECT_EQ(utf8_to_wstring_counted(std::string_view("a\0b", 3)), std::wstring(L"a\0b", 3));
}

TEST(WideToUtf8, KnownAnswers) {
    struct row { std::wstring in; std::string expected; };
    const row rows[] = {
        {L"", ""},
        {L"abc", "abc"},
        {L"Grüße", "Gr\xC3\xBC\xC3\x9F" "e"},
        {L"\U0001F4A1", "\xF0\x9F\x92\xA1"},
        {std::wstring(L"ab\0cd", 5), "ab"},
        {std::wstring(1, static_cast<wchar_t>(0xD800)), "\xEF\xBF\xBD"},
        {std::wstring(1, static_cast<wchar_t>(0x110000)), "\xEF\xBF\xBD"},
    };
    // The pointer and string overloads have to agree even on the row with an embedded NUL, since
    // all of them stop there. EF BF BD is U+FFFD in UTF-8.
    for (const auto& r : rows) {
        EXPECT_EQ(wstring_to_utf8(r.in), r.expected);
        EXPECT_EQ(wstring_to_utf8(r.in.c_str()), r.expected);
        EXPECT_EQ(cstring_to_utf8(r.in), r.expected);
    }
    EXPECT_EQ(wstring_to_utf8(static_cast<const wchar_t*>(nullptr)), "");
}

TEST(WideToAnsi, MultibyteOutputIsNotCut) {
    EXPECT_EQ(wstring_to_ansi(L""), "");
    EXPECT_EQ(wstring_to_ansi(nullptr), "");
    EXPECT_EQ(wstring_to_ansi(L"plain"), "plain");

    const char* old = std::setlocale(LC_CTYPE, nullptr);
    // The name is copied because a later setlocale call may overwrite the string that the pointer
    // refers to.
    const std::string saved = old ? old : "C";
    // A failed setlocale leaves the locale as it was, so skipping here needs no restore.
    if (!std::setlocale(LC_CTYPE, "C.UTF-8")) GTEST_SKIP() << "no C.UTF-8 locale";
    // Six characters, nine bytes: a buffer of characters + 1 would cut it.
    EXPECT_EQ(wstring_to_ansi(L"Grüße€"), "Gr\xC3\xBC\xC3\x9F" "e\xE2\x82\xAC");
    std::setlocale(LC_CTYPE, "C");
    EXPECT_EQ(wstring_to_ansi(L"Grüße"), "");  // not representable in the C locale
    // The checks above are EXPECT and not ASSERT, so a failure still reaches this restore and
    // later tests keep their locale.
    std::setlocale(LC_CTYPE, saved.c_str());
}

TEST(BytesToHex, KnownAnswers) {
    const uint8_t bytes[] = {0x01, 0xAB, 0xFF, 0x0A, 0x00};
    struct row { size_t offset, count; const char* expected; };
    // Each row is a window into the one array: offset 3 with count 1 picks 0x0A, which must keep
    // its leading zero.
    const row rows[] = {{0, 0, ""}, {3, 1, "0A"}, {0, 3, "01ABFF"}, {0, 5, "01ABFF0A00"}};
    for (const auto& r : rows) EXPECT_EQ(bytes_to_hex(bytes + r.offset, r.count), r.expected);
    EXPECT_EQ(bytes_to_hex(nullptr, 4), "");
}

TEST(WriteU32Be, MostSignificantByteFirst) {
    struct row { uint32_t value; uint8_t expected[4]; };
    const row rows[] = {
        {0x01020304, {1, 2, 3, 4}},
        {0xFF, {0, 0, 0, 0xFF}},
        {0xDEADBEEF, {0xDE, 0xAD, 0xBE, 0xEF}},
    };
    for (const auto& r : rows) {
        // The 0x55 bytes on both sides are guards: a write before or after the four target bytes
        // changes one of them.
        uint8_t out[6] = {0x55, 0, 0, 0, 0, 0x55};
        write_u32_be(r.value, out + 1);
        EXPECT_EQ(std::memcmp(out + 1, r.expected, 4), 0) << std::hex << r.value;
        EXPECT_EQ(out[0], 0x55);
        EXPECT_EQ(out[5], 0x55);
    }
}

TEST(FindNoCase, KnownAnswers) {
    const char* text = "HTTP/1.1 200 OK\r\nContent-Length: 12\r\n";
    // The status line takes 15 characters and its line break two, so the header name starts at 17.
    // The line break itself occurs twice, and 15 is the first of them.
    struct row { const char* pattern; long offset; };  // -1: no match
    const row rows[] = {
        {"CONTENT-LENGTH", 17},
        {"content-length:", 17},
        {"", 0},
        {"http", 0},
        {"\r\n", 15},
        {"length: 12\r\nX", -1},  // longer than the rest of the text
        {"Content-Type", -1},
    };
    for (const auto& r : rows) {
        const char* found = find_no_case(text, r.pattern);
        if (r.offset < 0)
            EXPECT_EQ(found, nullptr) << r.pattern;
        else
            EXPECT_EQ(found, text + r.offset) << r.pattern;
    }
    const char* empty = "";
    EXPECT_EQ(find_no_case(empty, ""), empty);
    EXPECT_EQ(find_no_case("", "a"), nullptr);
    char buffer[] = "xABc";
    EXPECT_EQ(find_no_case(buffer, "abC"), buffer + 1);
}

TEST(EqualNoCase, KnownAnswers) {
    struct row { const wchar_t* a; const wchar_t* b; bool equal; };
    const row rows[] = {
        {L"FullPath", L"FULLPATH", true}, {L"", L"", true},          {L"Ärger", L"äRGER", true},
        {L"Ключ", L"КЛЮЧ", true},         {L"abc", L"abd", false},   {L"abc", L"abcd", false},
    };
    // No locale is set here, so the umlaut and Cyrillic rows must match without help from the
    // process locale.
    for (const auto& r : rows) EXPECT_EQ(equal_no_case(r.a, r.b), r.equal) << r.a << " " << r.b;
}

TEST(Utf16, RoundTripsAndReplacesUnpairedSurrogates) {
    const std::wstring text = L"A\u00E9\u20AC\U0001F4A1";
    const std::u16string utf16 = u"A\u00E9\u20AC\U0001F4A1";
    EXPECT_EQ(wstring_to_u16string(text), utf16);
    EXPECT_EQ(u16string_to_wstring(utf16), text);

    const std::string le = wstring_to_utf16le(text);
    // The explicit length 10 is needed because the text holds NUL bytes. U+1F4A1 is the pair D83D
    // DCA1, stored low byte first as 3D D8 A1 DC.
    const std::string expected_le("A\0\xE9\0\xAC\x20\x3D\xD8\xA1\xDC", 10);
    EXPECT_EQ(le, expected_le);
    EXPECT_EQ(utf16le_to_wstring(le.data(), le.size()), text);

    struct row { std::u16string in; std::wstring expected; };
    const row rows[] = {
        {std::u16string(1, u'\xD83D'), L"\uFFFD"},
        {std::u16string{u'\xDCA1', u'a'}, L"\uFFFDa"},
        {std::u16string{u'\xD83D', u'a'}, L"\uFFFDa"},
        {std::u16string(u"a\0b", 3), std::wstring(L"a\0b", 3)},
    };
    for (const auto& r : rows) EXPECT_EQ(u16string_to_wstring(r.in), r.expected);
    EXPECT_EQ(utf16le_to_wstring("A\0B", 3), L"A\uFFFD");
    EXPECT_EQ(wstring_to_u16string(std::wstring(1, static_cast<wchar_t>(0xDFFF))), u"\uFFFD");
}

}  // namespace
