// A clock's settings file ("*.xds") taken into another clock through the
// tree's export and import: what the importing clock can hold, by the
// firmware of both clocks (time zone from 1.3.0, 28 schedule entries from
// 2.0.0, sun-relative entries and coordinates from 2.3.2).

#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <unistd.h>

#include <pugixml.hpp>

#include "configurator/adapters/typed_banks.h"
#include "configurator/io/control/rtc_gear_settings.h"
#include "configurator/model/dali_network.h"
#include "configurator/pages/framework/clock_panels.h"
#include "configurator/products/catalogue_data.h"
#include "configurator/products/features.h"
#include "configurator/settings/settings_features.h"
#include "configurator/tree/tree_commands.h"

namespace fs = std::filesystem;

namespace {

using slot_bytes = std::array<uint8_t, 6>;

// Entries in the clock's 6-byte layout: byte 0 bit 7 active, bit 6 in use,
// bits 0..1 the time reference (0 time of day, 1 sunrise, 2 sunset).
constexpr slot_bytes morning{0xC0, 0x1F, 7, 30, 0xFE, 0xFE};         // 07:30 Mo..Fr, broadcast DAP 254
constexpr slot_bytes unused{0x80, 0x7F, 8, 0, 0xFE, 0x00};           // bit 6 clear: an empty slot
constexpr slot_bytes before_sunrise{0xC1, 0x7F, 0x80, 15, 0xFF, 5};  // 15 min before sunrise, RECALL MAX
constexpr slot_bytes late{0xC3, 0x60, 23, 59, 0x81, 0x00};           // 23:59 Sa, So, group 0 OFF
constexpr slot_bytes bad_hour{0xC0, 0x01, 24, 10, 0x05, 0x80};       // hour 24 reads as 00:00
constexpr slot_bytes bad_hour_read{0xC0, 0x01, 0, 0, 0x05, 0x80};
constexpr slot_bytes old_slot{0xC0, 0x02, 12, 0, 0x07, 0x10};        // the importing clock's own

class ClockSettingsFile : public ::testing::Test {
protected:
    void SetUp() override
    {
        settings_features().device_supports_feature = [](const CDALIDevice& d, int f) {
            return device_supports_feature(d, f);
        };
        settings_features().identity_supports_feature = [](const device_identity& id, int f) {
            return is_feature_supported_by_version(id.type, id.firmware_build, f, id.article_number, {}, 0);
        };
        dir_ = fs::temp_directory_path() / ("clock_xds_" + std::to_string(getpid()));
        fs::create_directories(dir_);
        network_ = std::make_shared<CDALINetwork>();
    }
    void TearDown() override
    {
        settings_features() = {};
        fs::remove_all(dir_);
    }

    std::shared_ptr<CDALIDevice> clock(uint8_t address, uint32_t firmware)
    {
        auto d = network_->get_or_add_sub_device(328, address, device_class::control_gear);
        d->type = 328;
        d->short_address = address;
        d->oem_code = 1;  // the identity was read: the file names the firmware
        d->set_firmware_version(firmware);
        d->settings = std::make_shared<DALIRTC_DeviceSettings_2>();
        return d;
    }
    static DALIRTC_DeviceSettings_2& settings_of(CDALIDevice& d) { return dynamic_cast<DALIRTC_DeviceSettings_2&>(*d.settings); }
    static void put(DALI2MemoryBank& bank, unsigned slot, const slot_bytes& e)
    {
        for (unsigned b = 0; b < 6; ++b) bank[4 + slot * 6 + b] = e[b];
    }
    static slot_bytes slot_of(const DALI2MemoryBank& bank, unsigned slot)
    {
        slot_bytes e{};
        for (unsigned b = 0; b < 6; ++b) e[b] = bank[4 + slot * 6 + b].value_or(0xEE);
        return e;
    }

    // A clock of firmware 2.3.2 in Vienna with five schedule slots.
    std::shared_ptr<CDALIDevice> exporting(uint32_t firmware, const std::vector<slot_bytes>& entries)
    {
        auto source = clock(3, firmware);
        DALIRTC_DeviceSettings_2& s = settings_of(*source);
        DALI2MemoryBank& work = s.get_memory_bank(3);
        work[0] = 29;
        work[22] = 0x80;  // daylight-saving switching on
        work[23] = 0x01;  // UTC+1
        work[29] = 6;
        DALI2MemoryBank& schedule = s.get_memory_bank(4);
        schedule[0] = 171;
        schedule[3] = 6;
        for (unsigned i = 0; i < entries.size(); ++i) put(schedule, i, entries[i]);
        DALI2MemoryBank& common = s.get_memory_bank(6);
        for (unsigned c = 0; c < 12; ++c) common[c] = 0x50 + c;
        common[0] = 105;
        // 48.2 N and 16.37 E in micro-degrees, signed big-endian.
        const uint8_t coordinates[8] = {0x02, 0xDF, 0x79, 0x40, 0x00, 0xF9, 0xC9, 0x50};
        for (unsigned c = 0; c < 8; ++c) common[12 + c] = coordinates[c];
        return source;
    }

    // The importing clock: no time zone set, 28 (or 14) slots of its own,
    // the coordinates not set.
    std::shared_ptr<CDALIDevice> importing(uint32_t firmware, uint8_t last_schedule_cell)
    {
        auto target = clock(4, firmware);
        DALIRTC_DeviceSettings_2& s = settings_of(*target);
        DALI2MemoryBank& work = s.get_memory_bank(3);
        work[0] = 29;
        work[22] = 0x00;
        work[23] = 0x00;
        work[29] = 6;
        DALI2MemoryBank& schedule = s.get_memory_bank(4);
        schedule[0] = last_schedule_cell;
        schedule[3] = 6;
        for (unsigned i = 0; i < (last_schedule_cell - 3u) / 6; ++i) put(schedule, i, old_slot);
        DALI2MemoryBank& common = s.get_memory_bank(6);
        for (unsigned c = 0; c < 12; ++c) common[c] = 0x10 + c;
        common[0] = 105;
        for (unsigned c = 12; c < 20; ++c) common[c] = 0xFF;
        return target;
    }

    fs::path dir_;
    std::shared_ptr<CDALINetwork> network_;
};

}  // namespace

TEST_F(ClockSettingsFile, TheImportTakesWhatBothClocksHold)
{
    const std::vector<slot_bytes> entries{morning, unused, before_sunrise, late, bad_hour};
    struct firmware_case {
        const char* name;
        uint32_t source, target;
        bool time_zone, coordinates;
        std::vector<slot_bytes> expected;  // the importing clock's first slots afterwards
    };
    const firmware_case cases[] = {
        {"both 2.3.2", cv(2, 3, 2), cv(2, 3, 2), true, true, {morning, before_sunrise, late, bad_hour_read, old_slot}},
        {"from 1.2.0", cv(1, 2, 0), cv(2, 3, 2), false, false, {morning, before_sunrise, late, bad_hour_read, old_slot}},
        {"into 2.0.0", cv(2, 3, 2), cv(2, 0, 0), true, false, {morning, late, bad_hour_read, old_slot}},
    };
    for (const firmware_case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto source = exporting(c.source, entries);
        const fs::path file = dir_ / "clock.xds";
        ASSERT_TRUE(export_device_settings_file(*source, file));
        {
            std::ifstream in(file);
            std::stringstream text;
            text << in.rdbuf();
            pugi::xml_document doc;
            ASSERT_TRUE(doc.load_string(text.str().c_str()));
            EXPECT_FALSE(doc.find_node([](pugi::xml_node n) { return std::string_view(n.name()) == "scenes"; }))
                << "a clock's file has no scenes";
        }

        const auto target = importing(c.target, 171);
        ASSERT_EQ(import_device_settings_file(*target, file), import_result::done);
        const DALIRTC_DeviceSettings_2& s = settings_of(*target);
        const DALI2MemoryBank& work = s.get_memory_bank(3);
        EXPECT_EQ(work[22], optional_byte(c.time_zone ? 0x80 : 0x00)) << "daylight-saving flag";
        EXPECT_EQ(work[23], optional_byte(c.time_zone ? 0x01 : 0x00)) << "UTC offset";

        const DALI2MemoryBank& schedule = s.get_memory_bank(4);
        EXPECT_EQ(schedule[0], optional_byte(171)) << "the clock's own layout stays";
        for (unsigned i = 0; i < c.expected.size(); ++i) EXPECT_EQ(slot_of(schedule, i), c.expected[i]) << "slot " << i;
        EXPECT_EQ(slot_of(schedule, 27), old_slot) << "slots past the file's entries stay";

        const DALI2MemoryBank& common = s.get_memory_bank(6);
        EXPECT_EQ(common[1], optional_byte(0x11)) << "cells 0..11 are never a file's";
        EXPECT_EQ(common[12], optional_byte(c.coordinates ? 0x02 : 0xFF)) << "latitude";
        EXPECT_EQ(common[19], optional_byte(c.coordinates ? 0x50 : 0xFF)) << "longitude";
    }
}

TEST_F(ClockSettingsFile, AClockOfFourteenSlotsTakesTheFirstFourteen)
{
    std::vector<slot_bytes> twenty;
    for (uint8_t h = 0; h < 20; ++h) twenty.push_back(slot_bytes{0xC0, 0x7F, h, 5, 0xFE, 0xFE});
    const auto source = exporting(cv(2, 3, 2), twenty);
    const fs::path file = dir_ / "twenty.xds";
    ASSERT_TRUE(export_device_settings_file(*source, file));

    // Firmware 1.3.0 has 14 entries, even where its bank image has room.
    const auto target = importing(cv(1, 3, 0), 171);
    ASSERT_EQ(import_device_settings_file(*target, file), import_result::done);
    const DALI2MemoryBank& schedule = settings_of(*target).get_memory_bank(4);
    for (uint8_t h = 0; h < 14; ++h) EXPECT_EQ(slot_of(schedule, h), (slot_bytes{0xC0, 0x7F, h, 5, 0xFE, 0xFE})) << "slot " << int{h};
    EXPECT_EQ(slot_of(schedule, 14), old_slot) << "slot_bytes 15 of the file is not taken";
}

// The work bank may name another bank as the common bank, bank 1 too: the
// import takes the file's coordinates into that bank and keeps its cells
// 0..11 and every cell the file does not bring.
TEST_F(ClockSettingsFile, TheCommonBankTheWorkBankNamesKeepsItsOwnCells)
{
    const uint8_t coordinates[8] = {0x02, 0xDF, 0x79, 0x40, 0x00, 0xF9, 0xC9, 0x50};
    const auto source = exporting(cv(2, 3, 2), {morning});
    settings_of(*source).get_memory_bank(3)[29] = 1;
    DALI2MemoryBank& from = settings_of(*source).get_memory_bank(1);
    for (unsigned c = 0; c < 8; ++c) from[12 + c] = coordinates[c];
    const fs::path file = dir_ / "bank1.xds";
    ASSERT_TRUE(export_device_settings_file(*source, file));

    const auto target = importing(cv(2, 3, 2), 171);
    settings_of(*target).get_memory_bank(3)[29] = 1;
    DALI2MemoryBank& own = settings_of(*target).get_memory_bank(1);
    for (unsigned c = 0; c < 12; ++c) own[c] = 0x30 + c;
    own[40] = 0x77;
    ASSERT_EQ(import_device_settings_file(*target, file), import_result::done);

    const DALI2MemoryBank& common = settings_of(*target).get_memory_bank(1);
    for (unsigned c = 0; c < 12; ++c) EXPECT_EQ(common[c], optional_byte(0x30 + c)) << "cell " << c;
    for (unsigned c = 0; c < 8; ++c) EXPECT_EQ(common[12 + c], optional_byte(coordinates[c])) << "cell " << 12 + c;
    EXPECT_EQ(common[40], optional_byte(0x77)) << "a cell the file does not hold";
    EXPECT_EQ(settings_of(*target).get_memory_bank(6)[12], optional_byte(0xFF)) << "bank 6 is not the common bank here";
}

// One reading of a scheduler slot for the list, the editor and the import:
// a slot the image does not hold whole is an empty slot, an hour above 23 or
// a minute above 59 reads as 00:00 with the other bytes kept.
TEST(ClockScheduleSlots, ASlotReadsWholeOrEmpty)
{
    DALI2MemoryBank bank(4);
    bank[0] = 87;  // fourteen 6-byte slots
    bank[3] = 6;
    const struct {
        const char* name;
        slot_bytes stored;
        int absent;  // a byte of the slot left absent, -1 none
        slot_bytes read;
    } cases[] = {
        {"a whole slot_bytes", morning, -1, morning},
        {"hour 24", slot_bytes{0xC0, 0x01, 24, 10, 0x05, 0x80}, -1, slot_bytes{0xC0, 0x01, 0, 0, 0x05, 0x80}},
        {"minute 60", slot_bytes{0xC3, 0x7F, 7, 60, 0xFF, 0x05}, -1, slot_bytes{0xC3, 0x7F, 0, 0, 0xFF, 0x05}},
        {"sunset offset 1 h 59 min before", slot_bytes{0xC2, 0x7F, 0x81, 59, 0xFE, 0xFE}, -1,
         slot_bytes{0xC2, 0x7F, 0x81, 59, 0xFE, 0xFE}},
        {"its command byte absent", morning, 5, slot_bytes{}},
    };
    for (unsigned i = 0; i < std::size(cases); ++i) {
        const auto& c = cases[i];
        for (unsigned b = 0; b < 6; ++b) bank[4 + 6 * i + b] = c.stored[b];
        if (c.absent >= 0) bank[4 + 6 * i + static_cast<unsigned>(c.absent)].reset();
        const std::optional<rtc_schedule_entry> e = rtc_scheduler::get_entry(bank, i);
        ASSERT_TRUE(e) << c.name;
        EXPECT_EQ(e->bytes, c.read) << c.name;
        EXPECT_EQ(DALIRTC_SchedulerBank::get_entry(bank, i), c.read) << c.name;
    }
    EXPECT_FALSE(rtc_scheduler::get_entry(bank, 14)) << "slot 15 of a 14-slot bank";
    EXPECT_EQ(DALIRTC_SchedulerBank::get_entry(bank, 14), slot_bytes{});
}
