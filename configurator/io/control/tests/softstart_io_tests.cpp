// The soft-start device's direct slots on the simulated 24-bit control
// device (no simulated soft-start device exists yet).

#include <gtest/gtest.h>

#include "configurator/io/control/control_settings.h"
#include "configurator/io/control/softstart_io.h"
#include "configurator/model/dali_device.h"
#include "configurator/products/catalogue_data.h"
#include "configurator/io/control/tests/sim24_access.h"
#include "configurator/io/tests/io_test_bus.h"

namespace {

// A device at short address 5 with known values in banks 2 and 3 of its simulated twin, ready on a
// recording bus. The bus takes ownership of the twin; sim is a borrowed pointer into it.
struct softstart_bench {
    softstart_bench()
    {
        bus->slow_mode = false;
        auto owned = make_sim24_device(5);
        // Taken before the move below, which leaves owned null.
        sim = owned.get();
        sim24_bank(*sim, 0)[2] = 10;
        // Both banks end at cell 0x22, and data cell c holds 0x40 + c, so a value tells which cell
        // it came from: 0x07 reads 0x47 and 0x22 reads 0x62.
        for (uint8_t n : {2, 3}) {
            DALI2MemoryBank& b = sim24_bank(*sim, n);
            b[0] = 0x22;
            b[1] = 0;
            b[2] = 0xFF;
            for (unsigned c = 3; c <= 0x22; ++c) b[c] = static_cast<uint8_t>(0x40 + c);
        }
        sim24_bank(*sim, 2)[0x08] = 0;  // five entries, then the end of the list
        bus->add_device(std::move(owned));
        network->set_bus_interface(bus);
        device = network->get_or_add_sub_device(1, 5, device_class::dali2_control_device);
        device->type = 414;
        device->settings = std::make_shared<DALISoftstart_DeviceSettings>();
    }
    DALISoftstart_DeviceSettings& settings() { return static_cast<DALISoftstart_DeviceSettings&>(*device->settings); }
    // Replays the recorded frames and lists the cells written to one bank, in the order sent. A
    // frame starting with C7 selects the bank in its middle byte, and one starting with C5 writes
    // the cell in its middle byte of the bank selected last: after C7 02 03, a frame C5 03 xx
    // counts as cell 3 of bank 2.
    std::vector<int> written(uint8_t bank) const
    {
        std::vector<int> out;
        // A write before the first select is thus not counted for bank 2 or 3.
        uint8_t selected = 0xFF;
        for (const auto& f : bus->sent) {
            if ((f.data >> 16) == 0xC7) selected = static_cast<uint8_t>(f.data >> 8);
            if ((f.data >> 16) == 0xC5 && selected == bank) out.push_back(static_cast<int>((f.data >> 8) & 0xFF));
        }
        return out;
    }

    std::shared_ptr<recording_sim_bus> bus = std::make_shared<recording_sim_bus>();
    std::shared_ptr<CDALINetwork> network = std::make_shared<CDALINetwork>();
    device_ptr device;
    SimDeviceInterface* sim = nullptr;
    DALI_Softstart_IO io;
};

// The read must stop at the list's zero cell, and the write must send that zero as well but leave
// out configuration cells that are not meant to be written, although the settings hold values for
// them.
TEST(SoftstartIO, ListUpToItsEndAndTheConfigurationBank)
{
    softstart_bench b;
    // Reading is not offered as an action, yet read_device works when called directly, so the one
    // answer does not stand for the other.
    EXPECT_FALSE(b.io.supports_io_action(io_read));
    EXPECT_EQ(b.io.get_read_step_count(*b.device), 90);
    const io_results_t r = b.io.read_device(*b.device);
    EXPECT_TRUE(r == io_success || r == io_partial) << r;
    const DALI2MemoryBank& list = b.settings().get_memory_bank(2);
    EXPECT_EQ(list[0x07], 0x47);
    EXPECT_EQ(list[0x08], 0);
    EXPECT_FALSE(list[0x09].has_value());  // read as six cells, 03..08
    // The length counts the closing zero: five entries in 0x03 to 0x07 and the zero in 0x08 make
    // 6.
    EXPECT_EQ(softstart_list_length(list), 6u);
    EXPECT_EQ(b.settings().get_memory_bank(3)[0x22], 0x62);
    // That is 49 steps; the settings without a list in the next test give 43.
    EXPECT_EQ(b.io.get_write_step_count(*b.device, b.settings()), 0x08 + 41);

    // Each cell now holds its own number, which differs from the 0x40 + c on the twin, so written
    // and unwritten cells can be told apart afterwards.
    for (unsigned c = 3; c <= 0x22; ++c) b.settings().get_memory_bank(3)[c] = static_cast<uint8_t>(c);
    // Drops the frames of the read, since written() goes through everything recorded.
    b.bus->sent.clear();
    ASSERT_EQ(b.io.write_device(*b.device, b.settings()), io_success);
    EXPECT_EQ(b.written(2), (std::vector<int>{3, 4, 5, 6, 7, 8}));
    // Cells 0x03 to 0x07, 0x09 to 0x0F, 0x15, 0x1B, 0x21 and 0x22 have values in the settings too,
    // but must not be sent.
    EXPECT_EQ(b.written(3), (std::vector<int>{0x08, 0x10, 0x11, 0x12, 0x13, 0x14, 0x16, 0x17, 0x18, 0x19, 0x1A,
                                              0x1C, 0x1D, 0x1E, 0x1F, 0x20}));
    EXPECT_EQ(sim24_bank(*b.sim, 3)[0x1C], 0x1C);
    EXPECT_EQ(sim24_bank(*b.sim, 3)[0x1B], 0x40 + 0x1B);  // never written
}

TEST(SoftstartIO, WithoutAListOnlyTheConfigurationIsWritten)
{
    softstart_bench b;
    // The one known cell of the bank; the others stay unset, and unset cells are not sent.
    b.settings().get_memory_bank(3)[0x08] = 0x11;
    EXPECT_EQ(b.io.get_write_step_count(*b.device, b.settings()), 43);
    ASSERT_EQ(b.io.write_device(*b.device, b.settings()), io_success);
    EXPECT_TRUE(b.written(2).empty());
    // The text is the frame that selects bank 2 at cell 2, its lock byte.
    for (const auto& t : b.bus->texts()) EXPECT_NE(t, "D24 C70202");  // bank 2 never unlocked
    EXPECT_EQ(b.written(3), (std::vector<int>{0x08}));

    // Settings of another class are refused, not replaced.
    auto other = std::make_shared<BaseDALI2ControlDeviceSettings>();
    b.device->settings = other;
    EXPECT_EQ(b.io.read_device(*b.device), io_wrong_settings);
    // Compares the pointers, so the device must still hold the very same object.
    EXPECT_EQ(b.device->settings, other);
    EXPECT_EQ(b.io.get_write_step_count(*b.device, *other), 7);
}

}  // namespace

// Soft-start settings made from general DALI-2 settings take their
// parameters and banks 0 and 1, but none of their other banks.
TEST(SoftstartSettings, MadeFromGeneralSettingsTakeTheDali2PartsAndNoBanks)
{
    BaseDALI2ControlDeviceSettings general;
    general.parameters.cells[5] = 0x01;
    general.parameters.cells[6] = 0xA0;
    general.bank0 = std::make_shared<DALI2Bank0>();
    (*general.bank0)[0x15] = 0x33;
    // Bank 3 is the soft-start's configuration bank, so a value carried over from here would pass
    // for one read from the device.
    general.get_memory_bank(3)[8] = 30;
    const DALISoftstart_DeviceSettings made(general);
    EXPECT_EQ(made.parameters.cells[5], optional_byte(0x01));
    EXPECT_EQ(made.parameters.cells[6], optional_byte(0xA0));
    ASSERT_TRUE(made.bank0);
    EXPECT_EQ((*made.bank0)[0x15], optional_byte(0x33));
    EXPECT_FALSE(made.has_memory_bank(3)) << "no bank of the general settings";
    // The parameters and bank 0 that were taken over do not make up for the banks still to be
    // read.
    EXPECT_TRUE(made.is_read_required());
}

// The factory configuration reaches only a soft-start of the catalogue's
// article whose article and suffix are both known.
TEST(SoftstartDefaults, OnlyTheIdentifiedCatalogueArticleIsChanged)
{
    struct row {
        const char* what;
        bool article_known, suffix_known;
        int32_t article;
        bool changed;
    };
    // Each refused row breaks a single condition and keeps the others, so a lost check fails under
    // its own name.
    const row rows[] = {
        {"the soft-start article", true, true, catalogue_article::softstart, true},
        {"suffix not identified", true, false, catalogue_article::softstart, false},
        {"article not identified", false, true, catalogue_article::softstart, false},
        {"another article", true, true, catalogue_article::softstart + 1, false},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.what);
        CDALIDevice device;
        device.type = 414;
        device.settings = std::make_shared<DALISoftstart_DeviceSettings>();
        device.article_number = r.article;
        if (r.article_known) device.set_valid(device_valid::article_number);
        if (r.suffix_known) device.set_valid(device_valid::article_suffix);
        apply_softstart_defaults(device);
        auto& s = static_cast<DALISoftstart_DeviceSettings&>(*device.settings);
        EXPECT_EQ(s.has_memory_bank(3), r.changed);
        EXPECT_EQ(s.parameters.cells[5].has_value(), r.changed);
        if (r.changed) EXPECT_EQ(s.parameters.cells[5].value(), 0xFF);
    }
    // Other settings on the article are left alone.
    CDALIDevice other;
    other.settings = std::make_shared<BaseDALI2ControlDeviceSettings>();
    other.article_number = catalogue_article::softstart;
    // Both numbers are marked as known, so neither of them is what holds the defaults back here.
    other.set_valid(device_valid::article_number | device_valid::article_suffix);
    apply_softstart_defaults(other);
    EXPECT_FALSE(static_cast<BaseDALI2ControlDeviceSettings&>(*other.settings).parameters.cells[5].has_value());
}

// A bank the settings do not hold yet is made empty under its number; an
// empty bank 3 still asks for a read.
TEST(SoftstartSettings, AMissingBankIsMadeEmptyUnderItsNumber)
{
    DALISoftstart_DeviceSettings s;
    // The qualified name looks the method up from this class and leaves out virtual dispatch.
    DALI2MemoryBank& bank3 = s.DALISoftstart_DeviceSettings::get_memory_bank(uint32_t{3});
    EXPECT_EQ(bank3.id, 3u);
    for (unsigned c = 0; c < memory_bank_cells; ++c) EXPECT_FALSE(bank3[c].has_value()) << "cell " << c;
    EXPECT_TRUE(s.has_memory_bank(3));
    EXPECT_TRUE(s.is_read_required());
    // Compares addresses: a second call must find the bank made by the first, or changes made
    // through one reference would be missing from the other.
    EXPECT_EQ(&s.get_memory_bank(3), &bank3) << "the same bank on the next call";

    // Every number above 1, 255 too, is a bank of the map, made empty under
    // the number's low byte.
    for (const uint32_t n : {255u, 258u}) {
        SCOPED_TRACE(n);
        // A pointer, because a reference bound inside EXPECT_NO_THROW could not be used after it.
        DALI2MemoryBank* bank = nullptr;
        EXPECT_NO_THROW(bank = &s.DALISoftstart_DeviceSettings::get_memory_bank(n));
        ASSERT_TRUE(bank);
        EXPECT_EQ(bank->id, n & 0xFF);
        EXPECT_FALSE((*bank)[3].has_value());
    }
    EXPECT_TRUE(s.has_memory_bank(255));
    // 258 is 0x102 with low byte 2, so both numbers lead to one and the same bank.
    EXPECT_EQ(&s.DALISoftstart_DeviceSettings::get_memory_bank(uint32_t{258}), &s.get_memory_bank(2));
}
