/*
 * Checks the library's texts by index and language, the stored language setting and the choice of
 * a text for a cloud error code. The setting is shared by the whole process: lookups without a
 * language argument and the error texts follow it, while a lookup that names a language ignores
 * it. A test that changes the setting relies on the fixture to put it back to 0.
 */
#include "access_library/dialogs/library_texts.h"

#include <gtest/gtest.h>

namespace ostrevan {
namespace {

class LibraryTexts : public ::testing::Test {
protected:
    // Runs after a failed assertion too, so a test that stops half-way does not leave German on
    // for the next one.
    void TearDown() override { set_library_language(0); }
};

TEST_F(LibraryTexts, EntriesInBothLanguages) {
    struct row {
        int index;
        std::wstring german;
        std::wstring english;
    };
    // The doubled ampersand is part of the stored text; a label that reads a single one as a
    // shortcut mark shows it once.
    const row rows[] = {
        {0, L"N", L"N"},
        {1, L"IOT Gera\u0308te-ID", L"IOT Device ID"},
        {5, L"Typ", L"type"},
        {6, L"W\u00e4hlen Sie Cloud-verbundenes Ger\u00e4t", L"Select cloud-connected device"},
        {17,
         L"W\u00e4hlen Sie eine COM Schnittstelle, USB oder Netzwerk:\n\nDie Schnittstelle wird dann "
         L"ge\u00f6ffnet, gepr\u00fcft und das Ergebnis angezeigt. Best\u00e4tigen Sie mit OK um die "
         L"entsprechende Schnittstelle auszuw\u00e4hlen.",
         L"Please choose a COM port, USB or Network:\n\nThe interface will be opened, checked and the result "
         L"will be displayed. Click OK to use the selected DALI interface."},
        {20, L"Task && Funktion:", L"Task && Function:"},
        {21, L"Versions- Info:", L"Version Inf.:"},
        {26, L"Ger\u00e4t:", L"Device:"},
    };
    for (const row& r : rows) {
        EXPECT_EQ(library_text(r.index, 1), r.german) << r.index;
        EXPECT_EQ(library_text(r.index, 0), r.english) << r.index;
        // Language 2 is neither of the two known values and must fall back to English.
        EXPECT_EQ(library_text(r.index, 2), r.english) << r.index;
    }
    EXPECT_EQ(library_text(0, 1).size(), 1u);
    // The a and its combining mark U+0308 count as two characters, which gives 14; with a single
    // precomposed letter it would be 13.
    EXPECT_EQ(library_text(1, 1).size(), 14u);  // decomposed, not the precomposed umlaut
}

TEST_F(LibraryTexts, EveryEntryHasBothTextsAndIndexesOutsideAreEmpty) {
    for (int i = 0; i < library_text_count; ++i) {
        EXPECT_FALSE(library_text(i, 1).empty()) << i;
        EXPECT_FALSE(library_text(i, 0).empty()) << i;
    }
    // The last entry is 26, so 27 is the first index past the end, and -1 tries the other side.
    // Both must give an empty text instead of reading outside the table.
    for (int i : {-1, 27, 28, 1000}) {
        EXPECT_TRUE(library_text(i, 1).empty()) << i;
        EXPECT_TRUE(library_text(i, 0).empty()) << i;
    }
}

TEST_F(LibraryTexts, LanguageSettingAboveOneIsStoredAsEnglish) {
    EXPECT_EQ(library_language(), 0);
    struct row {
        int32_t set;
        int32_t stored;
        const wchar_t* cancel;
    };
    // Values above 1 are stored as 0, but -1 is kept as it is and still reads as English, since
    // only 1 selects German.
    const row rows[] = {{1, 1, L"Abbrechen"}, {2, 0, L"Cancel"}, {0, 0, L"Cancel"}, {1000, 0, L"Cancel"}, {-1, -1, L"Cancel"}};
    for (const row& r : rows) {
        set_library_language(r.set);
        EXPECT_EQ(library_language(), r.stored) << r.set;
        EXPECT_EQ(library_text(22), r.cancel) << r.set;
    }
}

TEST_F(LibraryTexts, CloudErrorCodesPickTheirEntries) {
    set_library_language(0);
    struct row {
        int code;
        const wchar_t* text;
    };
    // Codes -1 to -5 have texts of their own; 0, positive codes and those below -5 share the
    // generic one with -6.
    const row rows[] = {
        {-1, L"Invalid username or password"},   {-2, L"Error parsing server response"},
        {-3, L"Request to server failed"},       {-4, L"Open request to server failed"},
        {-5, L"Unknown response of the IoT server"}, {-6, L"Generic error"},
        {0, L"Generic error"},                   {-7, L"Generic error"},
        {1, L"Generic error"},
    };
    for (const row& r : rows) EXPECT_EQ(cloud_error_text(r.code), r.text) << r.code;
    set_library_language(1);
    // The function takes no language, so the same code must now follow the changed setting.
    EXPECT_EQ(cloud_error_text(-1), L"Ung\u00fcltiger Benutzername oder Passwort");
    EXPECT_EQ(cloud_error_text(99), L"Allgemeiner Fehler");
}

}  // namespace
}  // namespace ostrevan
