// The bridge's typed banks: little-endian values, the pairing list's limit,
// the found list bounded by the bank's last location and the filter masks.

#include <gtest/gtest.h>

#include <stdexcept>

#include "configurator/catalogue/names.h"
#include "configurator/io/control/input_family_settings.h"
#include "configurator/io/control/zephal_bridge_io.h"
#include "configurator/model/dali_device.h"
#include "configurator/pages/zephal/zephal_bridge_banks.h"
#include "configurator/ui/message_boxes.h"

// Fills the bridge's memory banks cell by cell, with no bus involved, and checks what the typed
// accessors and the free functions built on them make of the cells. A cell may be unwritten, which
// differs from zero: values spanning several cells count as missing until the last of them is
// there. The tests work on local banks, but two of them also install program-wide hooks, the
// tree's bridge mode and the string tables, and must clear them again before they end.
TEST(ZephalBridgeBanks, ModeAndFrequency)
{
    Zephal2Bridge_mode_bank mode;
    EXPECT_FALSE(mode.has_mode());
    EXPECT_FALSE(mode.is_master() || mode.is_slave());
    // Cell 2 is a mode, yet neither master nor slave, so !is_master() must not be read as "slave".
    const struct {
        uint8_t cell;
        bool master, slave;
    } modes[] = {{1, true, false}, {0, false, true}, {2, false, false}};
    for (const auto& m : modes) {
        mode.set_mode(m.cell);
        EXPECT_TRUE(mode.has_mode());
        EXPECT_EQ(mode.is_master(), m.master) << int(m.cell);
        EXPECT_EQ(mode.is_slave(), m.slave) << int(m.cell);
    }

    EXPECT_FALSE(mode.get_frequency());
    // Frequency in Hz, low byte first in cells 7..10: F0 1F CB 33 reads as 0x33CB1FF0 = 868950000.
    mode[7] = 0xF0, mode[8] = 0x1F, mode[9] = 0xCB;
    EXPECT_FALSE(mode.get_frequency()) << "three of four cells";
    mode[10] = 0x33;
    EXPECT_EQ(mode.get_frequency(), 868950000u);
    mode.set_frequency(918500000);
    EXPECT_EQ(mode.get_cells(7, 4), (std::vector<uint8_t>{0xA0, 0x32, 0xBF, 0x36}));

    // Copies from a plain bank keep every cell.
    DALI2MemoryBank plain(7);
    plain[3] = 0;
    EXPECT_TRUE(Zephal2Bridge_mode_bank(plain).is_slave());
}

TEST(ZephalBridgeBanks, PairingListHoldsTwenty)
{
    Zephal2Bridge_pairing_devices_bank pairing;
    EXPECT_FALSE(pairing.add_entry({0x01020304, 101})) << "no count";
    // clear() writes the count cell, without which add_entry refuses; a fresh bank can't be filled
    // before it.
    pairing.clear();
    for (uint32_t i = 0; i < 20; ++i) ASSERT_TRUE(pairing.add_entry({0x11223300 + i, 147})) << i;
    EXPECT_EQ(pairing.get_count(), 20);
    // The copy shows that a refused 21st entry changes neither the count nor a cell.
    const Zephal2Bridge_pairing_devices_bank before = pairing;
    EXPECT_FALSE(pairing.add_entry({0xAABBCCDD, 101}));
    EXPECT_EQ(pairing, before);

    // Entry i starts at cell 4 + 6i: four serial bytes, low first, then the type code, then the
    // signal. Entry 0 fills cells 4..9.
    EXPECT_EQ(pairing.get_cells(4, 5), (std::vector<uint8_t>{0x00, 0x33, 0x22, 0x11, 147}));
    EXPECT_FALSE(pairing[9].has_value()) << "a pairing entry leaves its signal cell unwritten";
    EXPECT_EQ(pairing.get_entry(19).serial, 0x11223313u);
    EXPECT_EQ(pairing.get_entry(19).version, found_device::no_version);
    EXPECT_EQ(pairing.get_entry(20), found_device{});
    // An entry is its six cells, the signal cell as a signed byte too.
    pairing[9] = 0xF0;
    // 0xF0 is 240 unsigned, 240 - 256 = -16 signed.
    EXPECT_EQ(pairing.get_entry(0).signal, -16);
}

TEST(ZephalBridgeBanks, FoundListBoundedByLastLocation)
{
    Zephal2Bridge_found_devices_bank found;
    // Written past entry 19 (cells 118..123) on purpose: entry 20 would have all its cells
    // 124..129, so only the bound can make it empty.
    for (int c = 3; c <= 130; ++c) found[c] = 0x01;
    found[9] = 127;  // entry 0 was not heard
    found[0] = 123;  // room for (123 - 3) / 6 = 20 entries
    const struct {
        std::optional<uint8_t> cell0;
        unsigned index;
        bool empty;
    } cases[] = {
        {123, 0, false}, {123, 19, false}, {123, 20, true},
        {33, 4, false},  {33, 5, true},                   // (33 - 3) / 6 = 5
        {2, 0, true},                                     // below the header: no entry
        {std::nullopt, 19, false}, {std::nullopt, 20, true},  // no cell 0: the 20 entries bound
    };
    for (const auto& c : cases) {
        // Each case sets cell 0 anew, since the cases share one bank and a missing cell 0 differs
        // from any value.
        if (c.cell0) found[0] = *c.cell0;
        else found[0].reset();
        EXPECT_EQ(found.get_entry(c.index) == found_device{}, c.empty)
            << "cell 0 " << (c.cell0 ? int(*c.cell0) : -1) << " index " << c.index;
    }
    found[0] = 123;
    EXPECT_EQ(found.get_entry(0).signal, 127);
    EXPECT_EQ(found.get_entry(0).serial, 0x01010101u);
    EXPECT_FALSE(found.has_entry(20));

    // The pairing list's has_entry asks the cells alone, past index 19 too;
    // an entry running past cell 254 is never there.
    Zephal2Bridge_pairing_devices_bank pairing;
    for (int c = 3; c <= 254; ++c) pairing[c] = 0x01;
    for (const unsigned index : {0u, 19u, 20u, 40u}) EXPECT_TRUE(pairing.has_entry(index)) << index;
    EXPECT_FALSE(pairing.has_entry(41)) << "cells 250..255";
    // Cell 124 is 4 + 6 x 20, the first of entry 20; one missing cell is enough to lose the entry.
    pairing[124].reset();
    EXPECT_FALSE(pairing.has_entry(20));
}

TEST(ZephalBridgeBanks, FilterMasks)
{
    Zephal2Bridge_slave_filter_bank filter;
    EXPECT_FALSE(filter.set_address_bit(3, true, true)) << "mask missing";
    filter.set_device_address_mask(0);
    // Bits 63 and 0 are set, so that clearing bit 0 below can show that bit 63 survives.
    filter.set_gear_address_mask(0x8000000000000001ull);
    filter.set_device_group_mask(0x80000001u);
    filter.set_gear_group_mask(0x8001);
    EXPECT_TRUE(filter.set_address_bit(63, true, true));
    EXPECT_FALSE(filter.set_address_bit(64, true, true));
    EXPECT_TRUE(filter.set_address_bit(0, false, false));
    EXPECT_EQ(filter.get_device_address_mask(), 0x8000000000000000ull);
    EXPECT_EQ(filter.get_gear_address_mask(), 0x8000000000000000ull);
    // Low byte first in cells 3..10, so address 63 is the top bit of cell 10.
    EXPECT_EQ(filter.get_cells(3, 8), (std::vector<uint8_t>{0, 0, 0, 0, 0, 0, 0, 0x80}));
    EXPECT_EQ(filter.get_device_group_mask(), 0x80000001u);
    EXPECT_EQ(filter.get_cells(23, 2), (std::vector<uint8_t>{0x01, 0x80}));

    // Filter index 0..19 maps to bank 10 + index; a larger one throws instead of naming a bank
    // outside 10..29.
    EXPECT_EQ(slave_filter_bank_number(0), 10);
    EXPECT_EQ(slave_filter_bank_number(19), 29);
    try {
        slave_filter_bank_number(20);
        ADD_FAILURE() << "index 20 accepted";
    } catch (const std::invalid_argument& e) {
        EXPECT_STREQ(e.what(), "invalid filter bank number!");
    }
}

TEST(ZephalBridgeBanks, PairedDevicesAndIndex)
{
    EXPECT_TRUE(get_paired_devices(nullptr).empty());
    Zephal2Bridge_DeviceSettings master;
    EXPECT_TRUE(get_paired_devices(&master).empty()) << "no bank 5";
    Zephal2Bridge_pairing_devices_bank pairing;
    pairing.clear();
    pairing.add_entry({1111, 147});
    pairing.add_entry({2222, 154});
    master.get_memory_bank(5) = pairing;
    ASSERT_EQ(get_paired_devices(&master).size(), 2u);
    // A damaged count is bounded by the list's room.
    master.get_memory_bank(5)[3] = 200;
    // Only two entries were written, yet 20 come back: the count decides, and unwritten entries
    // are not left out.
    EXPECT_EQ(get_paired_devices(&master).size(), 20u);
    // Back to the true count before the lookups below.
    master.get_memory_bank(5)[3] = 2;

    // Program-wide state, cleared at the end of the test; only EXPECTs stand between, so a failure
    // can't skip the clearing.
    tree_services().bridge_mode = zephal_bridge_mode;
    CDALIDevice slave;
    slave.type = 441;
    slave.device_class = device_class::dali2_control_device;
    slave.ident_low = 2222;
    auto slave_settings = std::make_shared<Zephal2Bridge_DeviceSettings>();
    slave_settings->get_memory_bank(7)[3] = 0;
    slave.settings = slave_settings;
    // Serial 2222 is the second entry, hence index 1.
    EXPECT_EQ(find_paired_index(&master, slave), 1);
    slave_settings->get_memory_bank(7)[3] = 1;
    EXPECT_FALSE(find_paired_index(&master, slave)) << "a master bridge is never paired";
    slave_settings->get_memory_bank(7)[3] = 0;
    slave.type = 453;
    // Serial and slave mode still fit; the changed device type alone prevents the match.
    EXPECT_FALSE(find_paired_index(&master, slave));
    tree_services().bridge_mode = nullptr;
}

TEST(ZephalBridgeBanks, RadioTypeNames)
{
    CDALIDevice b441, b453;
    b441.type = 441;
    b453.type = 453;
    // For type 441 the codes 0 and 147 share one name.
    EXPECT_EQ(get_radio_type_name(b441, 0), get_radio_type_name(b441, 147));
    EXPECT_EQ(get_radio_type_name(b441, 118), get_radio_type_name(b453, 1));
    EXPECT_NE(get_radio_type_name(b441, 101), get_radio_type_name(b441, 102));
    // An unlisted code gets this fallback text, not an empty string.
    EXPECT_EQ(get_radio_type_name(b441, 5), L"Unbekannt");
    EXPECT_EQ(get_radio_type_name(b453, 147), L"Unbekannt") << "type 453 has its own table";

    // Code 161 is the family's BT5 radio module, named by the program's
    // built-in product texts.
    string_table_services strings;
    strings.catalogue_text = [](int index) { return catalogue_product_name(index); };
    install_string_tables(strings);
    // The name is fetched while the tables are installed and checked only after they are emptied,
    // so a failed check leaves nothing behind.
    const std::wstring bt5 = get_radio_type_name(b441, 161);
    install_string_tables({});
    EXPECT_NE(bt5.find(L"BT5"), std::wstring::npos) << std::string(bt5.begin(), bt5.end());
    EXPECT_EQ(get_radio_type_name(b453, 161), L"Unbekannt");
}

TEST(ZephalBridgeBanks, SignalAndVersions)
{
    DALI2MemoryBank stats(8);
    EXPECT_FALSE(slave_signal_percent(stats, 0));
    // The header cells 13..20 hold the reference count in 17..20; writing zeros makes it present
    // but unusable as a divisor.
    for (int c = 13; c <= 20; ++c) stats[c] = 0;
    stats.DALIDataArray::set_u32(23, 50);
    EXPECT_FALSE(slave_signal_percent(stats, 0)) << "reference count 0";
    stats.DALIDataArray::set_u32(17, 200);
    // 50 x 100 / 200 = 25.
    EXPECT_EQ(slave_signal_percent(stats, 0), 25u);
    // Slave 1's count would be in cells 33..36, which were never written.
    EXPECT_FALSE(slave_signal_percent(stats, 1));
    EXPECT_FALSE(slave_signal_percent(stats, 40)) << "past the bank";

    DALI2MemoryBank versions(9);
    EXPECT_EQ(found_device_version(versions, 0), found_device::no_version);
    // Device 1's version is major, minor, patch in cells 10..12, packed high byte first: 2, 5, 1
    // gives 0x020501.
    versions[10] = 2, versions[11] = 5, versions[12] = 1;
    EXPECT_EQ(found_device_version(versions, 1), 0x020501);
    EXPECT_EQ(found_device_version(versions, 60), found_device::no_version);
}
