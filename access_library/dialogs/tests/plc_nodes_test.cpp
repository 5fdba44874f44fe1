/*
 * Checks how the list of PLC node paths goes to the registry and comes back. A store writes each
 * path as a text value named by its place in the list, while a load takes text values whatever
 * their name. The fixture reads and writes the key directly, so that a mistake shared by load and
 * store cannot cancel itself out.
 */
#include "access_library/dialogs/plc_nodes.h"

#include <gtest/gtest.h>

#include <map>

#include "access_library/dialogs/tests/dialog_test_support.h"

namespace ostrevan {
namespace {

using namespace platform;

class PlcNodes : public test::settings_folder_test {
protected:
    // Opens the key if it already exists, so put() can be called repeatedly. The caller closes the
    // handle.
    static HKEY create_key() {
        HKEY key = nullptr;
        EXPECT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, plc_nodes_key, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key,
                                  nullptr),
                  ERROR_SUCCESS);
        return key;
    }
    // The data goes in byte for byte, and a terminating zero must be part of it. That lets a test
    // store values that are empty or of another type.
    static void put(const std::string& name, DWORD type, const std::string& data) {
        HKEY key = create_key();
        EXPECT_EQ(RegSetValueExA(key, name.c_str(), 0, type, reinterpret_cast<const BYTE*>(data.data()),
                                 static_cast<DWORD>(data.size())),
                  ERROR_SUCCESS);
        RegCloseKey(key);
    }
    // Every value of the key: name -> (type, data bytes).
    static std::map<std::string, std::pair<DWORD, std::string>> values() {
        std::map<std::string, std::pair<DWORD, std::string>> all;
        HKEY key = nullptr;
        // A missing key gives an empty map, the same as a key without values.
        if (RegOpenKeyExA(HKEY_CURRENT_USER, plc_nodes_key, 0, KEY_READ, &key) != ERROR_SUCCESS) return all;
        for (DWORD i = 0;; ++i) {
            char name[3000];
            // Both sizes are set afresh in each round, because the call overwrites them with the
            // lengths it found; a short value would otherwise limit the next one.
            DWORD name_chars = sizeof name;
            BYTE data[5000];
            DWORD bytes = sizeof data;
            DWORD type = 0;
            if (RegEnumValueA(key, i, name, &name_chars, nullptr, &type, data, &bytes) != ERROR_SUCCESS) break;
            all[name] = {type, std::string(reinterpret_cast<char*>(data), bytes)};
        }
        RegCloseKey(key);
        return all;
    }
};

TEST_F(PlcNodes, MissingKeyIsAnEmptyListAndStoreCreatesIt) {
    EXPECT_TRUE(load_plc_nodes().empty());
    store_plc_nodes({"Arp.Plc.Eclr/A", "Arp.Plc.Eclr/\xC3\xA4"});
    const auto stored = values();
    ASSERT_EQ(stored.size(), 2u);
    // 14 characters and the zero make 15 bytes. The second path ends in a two-byte UTF-8 letter
    // and takes 16, so bytes are stored and not characters.
    EXPECT_EQ(stored.at("node-0"), (std::pair<DWORD, std::string>{REG_SZ, std::string("Arp.Plc.Eclr/A\0", 15)}));
    EXPECT_EQ(stored.at("node-1").second, std::string("Arp.Plc.Eclr/\xC3\xA4\0", 16));
    EXPECT_EQ(load_plc_nodes(), (std::vector<std::string>{"Arp.Plc.Eclr/A", "Arp.Plc.Eclr/\xC3\xA4"}));
}

// Each put adds one reason to skip a value: wrong type, no data, a path seen before, 2501 bytes of
// data, a name of 1200 characters. What is left is P1 and P2 in order.
TEST_F(PlcNodes, ReadingSkipsOtherTypesEmptyDataOversizeAndRepeats) {
    put("b-first", REG_SZ, std::string("P1\0", 3));
    put("count", REG_DWORD, std::string("\x01\x00\x00\x00", 4));
    put("empty", REG_SZ, "");
    put("repeat", REG_SZ, std::string("P1\0", 3));
    put("big", REG_SZ, std::string(2500, 'x') + '\0');
    put(std::string(1200, 'n'), REG_SZ, std::string("long-name\0", 10));
    put("second", REG_SZ, std::string("P2\0", 3));
    EXPECT_EQ(load_plc_nodes(), (std::vector<std::string>{"P1", "P2"}));
}

TEST_F(PlcNodes, StoreReplacesNodePathsAndKeepsOtherValues) {
    put("custom", REG_SZ, std::string("old\0", 4));
    put("node-5", REG_SZ, std::string("old5\0", 5));
    put("count", REG_DWORD, std::string("\x07\x00\x00\x00", 4));
    // The repeat and the empty path are both written, as node-1 and node-2. Only loading drops the
    // repeat.
    store_plc_nodes({"same", "same", ""});
    const auto stored = values();
    // A text value under a foreign name is removed as well, since a load would take it for a path.
    // The numeric value is not a path and stays.
    EXPECT_EQ(stored.count("custom"), 0u);
    EXPECT_EQ(stored.count("node-5"), 0u);
    EXPECT_EQ(stored.at("count").first, REG_DWORD);
    EXPECT_EQ(stored.at("node-0").second, std::string("same\0", 5));
    EXPECT_EQ(stored.at("node-1").second, std::string("same\0", 5));
    // An empty path is stored as a single zero byte and so survives loading, unlike a value with
    // no data at all.
    EXPECT_EQ(stored.at("node-2").second, std::string("\0", 1));
    EXPECT_EQ(load_plc_nodes(), (std::vector<std::string>{"same", ""})) << "a repeated path reads back once";

    store_plc_nodes({});
    const auto emptied = values();
    ASSERT_EQ(emptied.size(), 1u);
    EXPECT_EQ(emptied.count("count"), 1u);
}

}  // namespace
}  // namespace ostrevan
