// The rotary encoder's direct slots on the simulated 24-bit control device
// (no twin of the family has its bank layouts): banks 2 and 3 hold a value in
// every cell, so what a read took and what a write changed shows in the
// settings and in the device's banks.

#include <gtest/gtest.h>

#include <array>
#include <set>
#include <typeinfo>

#include "configurator/io/control/rotary_encoder_io.h"
#include "configurator/io/control/tests/sim24_access.h"
#include "configurator/io/tests/io_test_bus.h"
#include "platform/archive/archive.h"

namespace {

// Checks how the rotary encoder's bank reads and writes pick their cells, using a simulated device
// at short address 5. A bench fills banks 2 and 3 with a known pattern, a call runs with a chosen
// set of feature flags, and the cells then present in the settings or changed on the device are
// compared with a list. The later tests cover the slots, instance frames, stored records and the
// flags' origin. The pattern is the cell number XORed with a constant per bank, so cell 3 holds
// 0x59 in bank 2 and 0x3F in bank 3, and no cell from 3 to 32 is zero.
constexpr uint8_t device_value(unsigned bank, unsigned cell) { return static_cast<uint8_t>(cell ^ (bank == 2 ? 0x5A : 0x3C)); }

// Joins one simulated device, its bus, a network and the program's device object. The constructor
// also changes state outside the bench, namely the document networks and the settle time, which
// the destructor puts back.
struct rotary_bench {
    rotary_bench()
    {
        bus->slow_mode = false;
        auto owned = make_sim24_device(5);
        // The raw pointer is taken before ownership moves to the bus below. It stays usable for as
        // long as the bus keeps the device.
        sim = owned.get();
        sim24_bank(*sim, 0)[2] = 3;  // the last bank
        for (uint8_t n : {2, 3}) {
            DALI2MemoryBank& b = sim24_bank(*sim, n);
            // Cell 0 gives the last cell of the bank, 32, which is also where the pattern ends.
            // Cell 2 starts at 0xFF, the value the abort test expects to find again after a
            // relock.
            b[0] = 0x20;
            b[2] = 0xFF;
            for (unsigned c = 3; c <= 0x20; ++c) b[c] = device_value(n, c);
        }
        bus->add_device(std::move(owned));
        network->set_bus_interface(bus);
        device = network->get_or_add_sub_device(384, 5, device_class::dali2_control_device);
        device->type = 384;
        device->ident_read = true;
        device->settings = std::make_shared<DALIROT_DeviceSettings>();
        list.networks.push_back(network);
        set_io_document_networks(&list);
        // Shortens the wait to 1 ms so that the tests run quickly. The setting is reached through
        // a reference and outlives the bench, hence the reset in the destructor.
        rotary_mode_settle_time() = std::chrono::milliseconds(1);
    }
    ~rotary_bench()
    {
        // The list is a member and dies with the bench, so the pointer handed out in the
        // constructor has to be withdrawn first, or it would dangle into the next test.
        set_io_document_networks(nullptr);
        rotary_mode_settle_time() = std::chrono::milliseconds(100);
    }
    // The cast is unchecked, so this may be called only while the device holds settings of the
    // encoder's own class.
    DALIROT_DeviceSettings& settings() { return static_cast<DALIROT_DeviceSettings&>(*device->settings); }
    DALI2MemoryBank& on_device(uint8_t bank) { return sim24_bank(*sim, bank); }
    // Cells whose device value differs from the one it started with.
    std::vector<int> changed(uint8_t bank)
    {
        std::vector<int> out;
        // A write that repeats the starting value can't be seen here, so pages meant for writing
        // need other values. Cells 0 to 2 are left out because the pattern starts at cell 3.
        for (unsigned c = 3; c <= 0x20; ++c)
            if (on_device(bank)[c] != device_value(bank, c)) out.push_back(static_cast<int>(c));
        return out;
    }

    std::shared_ptr<recording_sim_bus> bus = std::make_shared<recording_sim_bus>();
    std::shared_ptr<CDALINetwork> network = std::make_shared<CDALINetwork>();
    DALINetworkList list;
    device_ptr device;
    SimDeviceInterface* sim = nullptr;
    DALIDrehGIO io;
};

// The arguments are features 34, 35, 37, 38 and 39 in that order. There is no 36, so the third
// flag is already 37.
rotary_generation generation(bool f34, bool f35, bool f37, bool f38, bool f39)
{
    return rotary_generation{f34, f35, f37, f38, f39};
}

std::vector<int> present(const DALI2MemoryBank& bank)
{
    std::vector<int> out;
    // Starts at cell 3 as changed() does, so the cell lists for reads and writes can be compared
    // directly, but runs to the end of the bank to catch cells taken beyond 32.
    for (unsigned c = 3; c < memory_bank_cells; ++c)
        if (bank[c].has_value()) out.push_back(static_cast<int>(c));
    return out;
}

// Both ends are included: run(3, 5) gives 3, 4, 5.
std::vector<int> run(int first, int last)
{
    std::vector<int> out;
    for (int c = first; c <= last; ++c) out.push_back(c);
    return out;
}

// Page settings with a value in every cell of banks 2 and 3 that differs
// from the device's.
DALIROT_DeviceSettings page_with_banks()
{
    DALIROT_DeviceSettings page;
    // One more than the device's value makes each written cell show up in changed(): bank 2 cell 3
    // goes from 0x59 to 0x5A. None of the sums is zero either, so bank 2 holds a name without an
    // end mark until a test puts one in.
    for (uint8_t n : {2, 3})
        for (unsigned c = 3; c <= 0x20; ++c) page.get_memory_bank(n)[c] = static_cast<uint8_t>(device_value(n, c) + 1);
    return page;
}

}  // namespace

TEST(RotaryEncoder, EachGenerationReadsItsCells)
{
    struct row {
        const char* name;
        rotary_generation g;
        std::vector<int> bank2, bank3;
    };
    std::vector<int> form_a = run(3, 9);
    form_a.push_back(22);
    // The copy is taken before 23 is added, which is the only difference between the lists: form A
    // has 3 to 9, 22, 23 and 30 to 32, and with feature 39 cell 23 drops out.
    std::vector<int> form_a_39 = form_a;
    form_a.push_back(23);
    for (int c : {30, 31, 32}) {
        form_a.push_back(c);
        form_a_39.push_back(c);
    }
    const row rows[] = {
        {"older", generation(false, false, false, false, false), run(3, 13), run(3, 13)},
        {"34", generation(true, false, false, false, false), run(3, 0x20), {}},
        {"34+37", generation(true, false, true, false, false), form_a, {}},
        {"34+37+39", generation(true, false, true, false, true), form_a_39, {}},
        {"34+35", generation(true, true, false, false, false), {}, run(3, 15)},
    };
    for (const row& r : rows) {
        rotary_bench b;
        EXPECT_EQ(read_rotary_banks(*b.device, b.settings(), r.g), io_success) << r.name;
        EXPECT_EQ(present(b.settings().get_memory_bank(2)), r.bank2) << r.name;
        EXPECT_EQ(present(b.settings().get_memory_bank(3)), r.bank3) << r.name;
        // back() must not be called on an empty list, and some generations take nothing from bank
        // 2. Checking the last cell's value shows that the bytes landed at their own offsets, for
        // example 0x7A in cell 32.
        if (!r.bank2.empty()) {
            EXPECT_EQ(b.settings().get_memory_bank(2)[r.bank2.back()], device_value(2, r.bank2.back())) << r.name;
        }
    }
}

TEST(RotaryEncoder, TheNameIsReadUpToItsZeroByte)
{
    rotary_bench b;
    b.on_device(2)[3] = 'A';
    b.on_device(2)[4] = 'B';
    b.on_device(2)[5] = 0;
    EXPECT_EQ(read_rotary_banks(*b.device, b.settings(), generation(true, true, false, true, false)), io_success);
    // The zero in cell 5 is stored along with the two letters. The cells behind it hold values on
    // the device but must stay absent from the settings.
    EXPECT_EQ(present(b.settings().get_memory_bank(2)), run(3, 5));
    EXPECT_EQ(b.settings().get_memory_bank(2)[4], 'B');
}

TEST(RotaryEncoder, AMissingBankFailsTheReadAndKeepsTheSettings)
{
    {
        // Older generation, bank 3 not answered: partial, bank 2 taken, the read counts as done.
        rotary_bench b;
        b.on_device(3) = DALI2MemoryBank(3);
        b.settings().set_read_required();
        EXPECT_EQ(read_rotary_banks(*b.device, b.settings(), generation(false, false, false, false, false)), io_partial);
        EXPECT_EQ(present(b.settings().get_memory_bank(2)), run(3, 13));
        EXPECT_FALSE(b.settings().is_read_required());
    }
    {
        // The required bank not answered: 6, nothing taken, the read still required.
        rotary_bench b;
        // An empty bank image stands in for the filled one. With feature 34 alone bank 2 is the
        // only bank read, so nothing remains that could make the result partial.
        b.on_device(2) = DALI2MemoryBank(2);
        b.settings().set_read_required();
        EXPECT_EQ(read_rotary_banks(*b.device, b.settings(), generation(true, false, false, false, false)),
                  io_not_supported);
        EXPECT_TRUE(present(b.settings().get_memory_bank(2)).empty());
        EXPECT_TRUE(b.settings().is_read_required());
    }
    // A device without a short address gets no frame.
    rotary_bench c;
    c.device->short_address = 255;
    EXPECT_EQ(read_rotary_banks(*c.device, c.settings(), generation(true, false, false, false, false)), io_not_supported);
    EXPECT_TRUE(c.bus->sent.empty());
    // The missing address is reported differently by direction: the read gives io_not_supported,
    // the write io_command_failed. Callers can't test for one code in both cases.
    EXPECT_EQ(write_rotary_banks(*c.device, c.settings(), generation(true, false, false, false, false), io_success),
              io_command_failed);
    EXPECT_TRUE(c.bus->sent.empty());
}

TEST(RotaryEncoder, StepCountsFollowTheGeneration)
{
    rotary_bench b;
    DALIROT_DeviceSettings s;
    EXPECT_EQ(rotary_read_step_count(*b.device, &s, generation(true, false, true, false, false)), 28);
    EXPECT_EQ(rotary_read_step_count(*b.device, &s, generation(true, true, false, false, false)), 44);
    EXPECT_EQ(rotary_read_step_count(*b.device, &s, generation(false, false, false, false, false)), 25 + 16);
    // Once cell 0 is known, the expected count follows the bank that the generation reads: 13 in
    // bank 2 gives 24 and 20 in bank 3 gives 31, both 11 more than the cell. The older generation
    // uses both banks, and its total goes from 41 to 48.
    s.get_memory_bank(2)[0] = 13;
    s.get_memory_bank(3)[0] = 20;
    EXPECT_EQ(rotary_read_step_count(*b.device, &s, generation(true, false, false, false, false)), 24);
    EXPECT_EQ(rotary_read_step_count(*b.device, &s, generation(true, true, false, false, false)), 31);
    EXPECT_EQ(rotary_read_step_count(*b.device, &s, generation(false, false, false, false, false)), 25 + 23);
    b.device->ident_read = false;
    EXPECT_EQ(rotary_read_step_count(*b.device, &s, generation(true, false, true, false, false)), 71);
    // Both actions are reported as unsupported although read_device and write_device do work on
    // this object, so this query alone doesn't tell whether the encoder can be read or written.
    EXPECT_FALSE(b.io.supports_io_action(io_read));
    EXPECT_FALSE(b.io.supports_io_action(io_write));
}

// The mode in the page decides which banks are sent: 0xA1 selects bank 3, 0xA0 and 0x00 select
// bank 2, and 0x80 or no mode at all selects both.
TEST(RotaryEncoder, OlderGenerationWritesTheBanksItsModeSelects)
{
    struct row {
        std::optional<uint8_t> mode;
        std::vector<int> bank2, bank3;
    };
    const row rows[] = {
        {0xA1, {}, run(3, 13)},
        {0xA0, run(3, 13), {}},
        {0x00, run(3, 13), {}},
        {0x80, run(3, 13), run(3, 13)},
        {std::nullopt, run(3, 13), run(3, 13)},
    };
    for (const row& r : rows) {
        rotary_bench b;
        DALIROT_DeviceSettings page = page_with_banks();
        if (r.mode) page.parameters.cells[BaseDALI2ControlDeviceSettings::operating_mode_cell] = *r.mode;
        EXPECT_EQ(write_rotary_banks(*b.device, page, generation(false, false, false, false, false), io_success),
                  io_success);
        EXPECT_EQ(b.changed(2), r.bank2) << (r.mode ? int(*r.mode) : -1);
        EXPECT_EQ(b.changed(3), r.bank3) << (r.mode ? int(*r.mode) : -1);
        if (r.mode) {
            // The mode came from the page, a separate object. After the write it must also stand
            // in the device's own settings, so that those match what was sent.
            EXPECT_EQ(b.settings().parameters.cells[BaseDALI2ControlDeviceSettings::operating_mode_cell], *r.mode);
        }
    }
    // A cell of the bank missing: 5, nothing of that bank sent.
    rotary_bench b;
    DALIROT_DeviceSettings page = page_with_banks();
    page.parameters.cells[BaseDALI2ControlDeviceSettings::operating_mode_cell] = 0xA1;
    // Cell 13 is the last of the list 3 to 13. If gaps were noticed only while sending, cells 3 to
    // 12 would already have changed, so the empty result below shows that the bank is checked
    // beforehand.
    page.get_memory_bank(3)[13].reset();
    EXPECT_EQ(write_rotary_banks(*b.device, page, generation(false, false, false, false, false), io_success),
              io_command_failed);
    EXPECT_TRUE(b.changed(3).empty());
}

// Writing covers fewer cells than reading: feature 34 alone reads 3 to 32 but writes only seven
// cells. Feature 35 moves the same seven to bank 3, and form B splits the data into a name in bank
// 2 and values in bank 3.
TEST(RotaryEncoder, NewerGenerationsWriteTheirCellLists)
{
    struct row {
        const char* name;
        rotary_generation g;
        std::vector<int> bank2, bank3;
    };
    std::vector<int> form_a = run(3, 9);
    form_a.push_back(22);
    std::vector<int> form_a_39 = form_a;
    form_a.push_back(23);
    for (int c : {30, 31, 32}) {
        form_a.push_back(c);
        form_a_39.push_back(c);
    }
    // Form B leaves out cell 9 of bank 3, so the list is 3 to 8 and 10 to 15.
    std::vector<int> form_b3 = run(3, 8);
    for (int c : run(10, 15)) form_b3.push_back(c);
    const row rows[] = {
        {"plain", generation(true, false, false, false, false), {3, 6, 7, 8, 9, 22, 23}, {}},
        {"plain 35", generation(true, true, false, false, false), {}, {3, 6, 7, 8, 9, 22, 23}},
        {"form A", generation(true, true, true, false, false), form_a, {}},
        {"form A 39", generation(true, true, true, false, true), form_a_39, {}},
        {"form B", generation(true, true, false, true, false), {3, 4, 5}, form_b3},
    };
    for (const row& r : rows) {
        rotary_bench b;
        DALIROT_DeviceSettings page = page_with_banks();
        // Form B must send the zero too, which gives cells 3, 4 and 5. Form A also writes cell 5,
        // and there zero still counts as a change because the device starts with 0x5F.
        page.get_memory_bank(2)[5] = 0;  // a two-character name
        EXPECT_EQ(write_rotary_banks(*b.device, page, r.g, io_success), io_success) << r.name;
        EXPECT_EQ(b.changed(2), r.bank2) << r.name;
        EXPECT_EQ(b.changed(3), r.bank3) << r.name;
    }
    // Form A without cell 23 when feature 39 is missing: 5, no bank 2 cell written.
    rotary_bench b;
    DALIROT_DeviceSettings page = page_with_banks();
    // Eight cells, 3 to 9 and 22, stand before 23 in the list. An unchanged bank therefore shows
    // that the whole list is checked before anything is written.
    page.get_memory_bank(2)[23].reset();
    EXPECT_EQ(write_rotary_banks(*b.device, page, generation(true, true, true, false, false), io_success),
              io_command_failed);
    EXPECT_TRUE(b.changed(2).empty());
    // With feature 39 cell 23 is not needed.
    EXPECT_EQ(write_rotary_banks(*b.device, page, generation(true, true, true, false, true), io_success), io_success);
}

TEST(RotaryEncoder, AFullNameWritesTwentyNineCells)
{
    rotary_bench b;
    DALIROT_DeviceSettings page = page_with_banks();
    EXPECT_EQ(write_rotary_banks(*b.device, page, generation(true, true, false, true, false), io_success), io_success);
    // No cell of the page's name is zero, so only the length limit ends it: 29 cells, 3 to 31.
    // Cell 32 has a value in the page as well and must not be sent.
    EXPECT_EQ(b.changed(2), run(3, 31));
}

TEST(RotaryEncoder, AnAbortInABankWriteRelocksAndPassesOn)
{
    rotary_bench b;
    DALIROT_DeviceSettings page = page_with_banks();
    // The hook runs before a frame goes out and looks at the one sent last, so the abort falls in
    // the middle of the bank, right after the frame with 7 in its middle byte. The check for an
    // empty list guards back() on the first frame.
    b.bus->before = [&](size_t) {
        if (!b.bus->sent.empty() && (b.bus->sent.back().data >> 16) == 0xC5 && ((b.bus->sent.back().data >> 8) & 0xFF) == 7)
            b.bus->abort_flag = true;
    };
    EXPECT_THROW(write_rotary_banks(*b.device, page, generation(true, false, false, false, false), io_success),
                 DALIOperationAborted);
    b.bus->before = {};
    b.bus->abort_flag = false;
    // Cell 2 must be back at 0xFF although the exception ended the write, otherwise the device
    // would be left with an unlocked bank.
    EXPECT_EQ(b.on_device(2)[2], 0xFF);
}

TEST(RotaryEncoder, TheSlotsUseTheDevicesGenerationAndSettings)
{
    rotary_bench b;
    // No firmware known: the older generation.
    const io_results_t r = b.io.read_device(*b.device);
    EXPECT_TRUE(r == io_success || r == io_partial) << r;
    EXPECT_EQ(present(b.settings().get_memory_bank(2)), run(3, 13));
    EXPECT_EQ(b.io.get_write_step_count(*b.device, b.settings()), b.io.get_read_step_count(*b.device));

    BaseDALI2ControlDeviceSettings other;
    EXPECT_EQ(b.io.write_device(*b.device, other), io_wrong_settings);
    // From here on settings() of the bench must not be called, because its cast would no longer
    // match the object.
    b.device->settings = std::make_shared<BaseDALI2ControlDeviceSettings>();
    EXPECT_EQ(b.io.read_device(*b.device), io_wrong_settings);
    // A refused read must leave the settings object alone and not swap in one of the encoder's
    // class.
    EXPECT_EQ(typeid(*b.device->settings), typeid(BaseDALI2ControlDeviceSettings));
}

TEST(RotaryEncoder, InstancesAreWrittenUpToFour)
{
    rotary_bench b;
    DALIROT_DeviceSettings page;
    // The page announces six instances and fills all of them, so only the limit of four in
    // write_instances can keep 4 and 5 off the bus.
    page.parameters.cells[BaseDALI2ControlDeviceSettings::instance_count_cell] = 6;
    for (uint8_t i = 0; i < 6; ++i) page.get_instance_parameters(i).cells[instance_cell::primary_group] = i;
    EXPECT_EQ(DALIDrehGIO::write_instances(*b.device, page), io_success);
    // Instance frames: the device's address byte, then the instance number.
    std::set<int> instances;
    for (const auto& f : b.bus->sent)
        if ((f.data >> 16) == 0x0B && ((f.data >> 8) & 0xFF) < 32) instances.insert(static_cast<int>((f.data >> 8) & 0xFF));
    EXPECT_EQ(instances, (std::set<int>{0, 1, 2, 3}));
    BaseDALI2DeviceSettings other;
    EXPECT_EQ(DALIDrehGIO::write_instances(*b.device, other), io_wrong_settings);
}

TEST(RotaryEncoder, RecordRoundTripAndOlderRecords)
{
    // Stored: the common record, version 2, no banks of its own.
    DALIROT_DeviceSettings s;
    s.get_memory_bank(2)[5] = 0x42;
    s.parameters.cells[6] = 0xA4;
    platform::CArchive out;
    s.Serialize(out);
    DALIROT_DeviceSettings back;
    platform::CArchive in(out.buffer());
    back.Serialize(in);
    // Nothing may be left over: in an archive with several objects, a reader that stops early or
    // late would make the next object start at the wrong byte.
    EXPECT_EQ(in.remaining(), 0u);
    EXPECT_EQ(back.get_memory_bank(2)[5], 0x42);
    EXPECT_EQ(back.parameters.cells[6], 0xA4);

    // A record of version 1 with a listed bank and the flat instance layout.
    const auto older = [](uint32_t version) {
        DALIROT_DeviceSettings flat;
        flat.parameters.cells[56 + 1] = 0xFF;  // instance 1 enabled
        flat.parameters.cells[120 + 3] = 7;    // instance 3 type
        // The flat layout keeps four filter bytes per instance from cell 76 on, so instance 2
        // occupies cells 84 to 87 with 0x10 to 0x13.
        for (unsigned b = 0; b < 4; ++b) flat.parameters.cells[76 + 4 * 2 + b] = static_cast<uint8_t>(0x10 + b);
        flat.parameters.cells[76] = 1;          // instance 0: only part of its filter
        flat.parameters.cells[128] = 0x33;
        platform::CArchive ar;
        // The qualified call writes the common part only. The encoder's own part follows by hand
        // in the order the reader expects: version, number of banks, then each bank's number and
        // image.
        flat.BaseDALI2ControlDeviceSettings::Serialize(ar);
        ar.write_u32(version);
        ar.write_u32(1);
        ar.write_u32(3);
        DALI2MemoryBank bank3(3);
        bank3[9] = 0x99;
        bank3.Serialize(ar);
        return ar.buffer();
    };
    DALIROT_DeviceSettings migrated;
    platform::CArchive in1(older(1));
    migrated.Serialize(in1);
    EXPECT_EQ(migrated.get_memory_bank(3)[9], 0x99);
    EXPECT_EQ(migrated.get_instance_parameters(1).cells[instance_cell::enabled], 0xFF);
    EXPECT_EQ(migrated.get_instance_parameters(3).cells[instance_cell::type], 7);
    EXPECT_EQ(migrated.get_instance_parameters(2).get_cells(instance_cell::event_filter, 4),
              (std::vector<uint8_t>{0x10, 0x11, 0x12, 0x13}));
    EXPECT_EQ(migrated.get_instance_parameters(2).cells[56], 0x33);
    // Moved cells are emptied at their old place, so a value never exists both flat and in an
    // instance.
    EXPECT_FALSE(migrated.parameters.cells[57].has_value());
    EXPECT_FALSE(migrated.parameters.cells[128].has_value());
    EXPECT_EQ(migrated.parameters.cells[76], 1);  // an incomplete filter stays where it was

    // Version 2 keeps the flat cells; version 3 is newer than the program.
    DALIROT_DeviceSettings kept;
    platform::CArchive in2(older(2));
    kept.Serialize(in2);
    // Only the version word differs from the record migrated above, so instance 1's flag staying
    // in cell 57 shows that the version alone triggers the move.
    EXPECT_EQ(kept.parameters.cells[57], 0xFF);
    DALIROT_DeviceSettings newer;
    platform::CArchive in3(older(3));
    EXPECT_THROW(newer.Serialize(in3), platform::CUserException);
}

TEST(RotaryEncoder, TheOlderClassConvertsWithItsBanks)
{
    DALIDrehgeberDeviceSettings old;
    old.first_mode[3] = 0xFE;
    old.second_mode[3] = 0x81;
    old.set_parameter(6, 0xA1);
    platform::CArchive out;
    // The object goes through an archive first, so the conversion is tested on settings as they
    // come from a stored document.
    old.Serialize(out);
    DALIDrehgeberDeviceSettings read;
    platform::CArchive in(out.buffer());
    read.Serialize(in);
    EXPECT_EQ(in.remaining(), 0u);
    const DALIROT_DeviceSettings converted(read);
    EXPECT_EQ(converted.find_bank(2)[3], 0xFE);
    EXPECT_EQ(converted.find_bank(3)[3], 0x81);
    // The bank must carry its own number as well as the right bytes, since the number says where
    // its cells belong on the device.
    EXPECT_EQ(converted.find_bank(3).bank_number(), 3);
    EXPECT_EQ(converted.parameters.cells[6], 0xA1);
    EXPECT_TRUE(converted.instances.empty());
}

TEST(RotaryEncoder, TheGenerationComesFromTheFeatureTable)
{
    struct row {
        int32_t type;
        uint32_t firmware;
        rotary_generation expected;
    };
    const row rows[] = {
        {384, 0x0100, generation(false, false, false, false, false)},
        {384, 0x0200, generation(true, false, false, false, false)},
        {384, 0x0300, generation(true, true, false, false, false)},
        {384, 0x0400, generation(true, true, true, false, false)},
        {408, 0x0200, generation(false, false, false, true, false)},
        {408, 0x0201, generation(false, false, false, true, true)},
    };
    for (const row& r : rows) {
        CDALIDevice device(r.type, 5, device_class::dali2_control_device);
        device.type = r.type;
        // The shift leaves the build at 0: 0x0201 becomes 0x020100, version 2.1. For type 408 that
        // minor step alone adds feature 39, while type 384 gains 34, 35 and 37 one by one with
        // versions 2, 3 and 4.
        device.set_firmware_version(r.firmware << 8);  // major, minor, build
        const rotary_generation g = rotary_generation::of(device);
        // The extra parentheses are needed because the macro would otherwise split its arguments
        // at the commas inside the braces.
        EXPECT_EQ((std::array<bool, 5>{g.f34, g.f35, g.f37, g.f38, g.f39}),
                  (std::array<bool, 5>{r.expected.f34, r.expected.f35, r.expected.f37, r.expected.f38, r.expected.f39}))
            << r.type << " " << std::hex << r.firmware;
    }
    // No firmware known: no feature, the oldest layout.
    CDALIDevice unknown(384, 5, device_class::dali2_control_device);
    unknown.type = 384;
    EXPECT_FALSE(rotary_generation::of(unknown).f34);
}
