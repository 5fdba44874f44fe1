// The DALI-1 0-10 V settings of a stored device become DALI-2 0-10 V
// settings when the file is read, taking exactly the values they knew.

#include <gtest/gtest.h>

#include <memory>

#include "configurator/adapters/dt_settings_access.h"
#include "configurator/model/dali_device.h"
#include "configurator/model/device_persistence.h"
#include "configurator/pages/colour_gear/zero_ten_led_settings.h"
#include "configurator/pages/dali2_gear/analogue/zero_ten_conversion.h"
#include "configurator/settings/class0_gear_settings.h"
#include "configurator/settings/dali2_gear_family_settings.h"
#include "configurator/settings/settings_factory.h"
#include "platform/archive/archive.h"

namespace {

using old_t = DALI0_10LEDeviceSettings;

// Gives each field a value that can be told apart at its destination, so a value landing in the
// wrong cell shows up. Callers then clear validity bits to make chosen values unknown while the
// numbers themselves stay in the fields.
old_t every_value_known()
{
    old_t s;
    s.groups = 0x8421;
    for (unsigned n = 0; n < 16; ++n) s.scene_levels[n] = static_cast<uint8_t>(100 + n);
    s.max_level = 250;
    s.min_level = 12;
    s.power_on_level = 200;
    s.system_failure_level = 77;
    // Fade time and fade rate end up in one byte, the time in the high half: 7 << 4 | 2 = 0x72 in
    // parameter cell 8.
    s.fade_time = 7;
    s.fade_rate = 2;
    s.physical_min_level = 3;
    s.rated_power = 0x01020304;
    s.output_range = 1;
    s.dimming_curve = 0;
    s.converter_status = 0x11;
    s.converter_features = 0x21;
    s.failure_status = 0x40;
    for (size_t c = 0; c < old_t::ext_cells; ++c) s.ext_bank[c] = static_cast<uint8_t>(0xA0 + c);
    // This 16-bit word is split low byte first over bank 3: 0x20 goes to cell 7 and 0x02 to cell
    // 8.
    s.features = 0x0220;
    for (size_t bit = 1; bit <= 17; ++bit) s.validity.set(bit);
    return s;
}

// Returns the optional itself, not its value, so a test can tell an absent cell from one that
// holds 0.
optional_byte cell(const DALI2_0_10V_DeviceSettings& s, unsigned n) { return s.parameters.cells[n]; }
// Narrows to one byte and always yields a present value: ob(0) is a known zero and never equals an
// empty cell.
optional_byte ob(unsigned v) { return optional_byte(static_cast<uint8_t>(v)); }

}  // namespace

TEST(ZeroTenConversion, EveryKnownValueMovesToItsCell)
{
    const DALI2_0_10V_DeviceSettings s(every_value_known());
    uint32_t groups = 0;
    // The qualified call takes the base class's reader, because the 0-10 V class itself answers
    // false to has_groups.
    ASSERT_TRUE(s.BaseDALI2Gear_DeviceSettings::get_groups(groups));
    EXPECT_EQ(groups, 0x8421u);
    for (unsigned n = 46; n <= 49; ++n) EXPECT_EQ(cell(s, n), ob(0)) << n;  // the previous mask of a new object
    for (unsigned n = 0; n < 16; ++n) EXPECT_EQ(cell(s, 30 + n), ob(100 + n));
    EXPECT_EQ(cell(s, 7), ob(250));
    EXPECT_EQ(cell(s, 6), ob(12));
    EXPECT_EQ(cell(s, 9), ob(200));
    EXPECT_EQ(cell(s, 10), ob(77));
    EXPECT_EQ(cell(s, 8), ob(0x72));
    EXPECT_EQ(cell(s, 5), ob(3));
    // The four bytes of the rated power start at cell 11 with the lowest one, so 0x01020304 puts
    // 0x04 in cell 11.
    EXPECT_EQ(s.get_parameter_u32(11), 0x01020304u);
    EXPECT_EQ(cell(s, 11), ob(0x04));

    const DT5_DeviceSettings* dt5 = find_dt5_settings(s);
    ASSERT_NE(dt5, nullptr);
    EXPECT_EQ(dt5->get_cell(0), ob(0));     // dimming curve
    EXPECT_EQ(dt5->get_cell(1), ob(1));     // output level (range)
    EXPECT_EQ(dt5->get_cell(2), ob(0x21));  // converter features
    EXPECT_EQ(dt5->get_cell(3), ob(0x40));  // failure status
    EXPECT_EQ(dt5->get_cell(4), ob(0x11));  // converter status

    ASSERT_TRUE(s.has_bank(4));
    for (unsigned c = 0; c < old_t::ext_cells; ++c) EXPECT_EQ(s.get_memory_bank(4).cells[c], ob(0xA0 + c));
    // The copy ends with the last old extension byte; the next cell of bank 4 must stay absent
    // rather than become 0.
    EXPECT_FALSE(s.get_memory_bank(4).cells[old_t::ext_cells].has_value());
    ASSERT_TRUE(s.has_bank(3));
    EXPECT_EQ(s.get_memory_bank(3).cells[7], ob(0x20));
    EXPECT_EQ(s.get_memory_bank(3).cells[8], ob(0x02));
}

TEST(ZeroTenConversion, UnknownValuesStayAbsent)
{
    struct row {
        size_t cleared;
        unsigned absent_cell;  // parameter cell, or 1000 + DT5 cell
    };
    // Both fade bits name cell 8: the byte needs both halves, so losing either one leaves the
    // whole cell absent instead of half right. The single scenes bit covers all sixteen levels, of
    // which cell 30, the first, is checked here.
    const row rows[] = {
        {old_t::fade_rate_bit, 8},       {old_t::fade_time_bit, 8},         {old_t::max_bit, 7},
        {old_t::min_bit, 6},             {old_t::power_on_bit, 9},          {old_t::system_failure_bit, 10},
        {old_t::physical_min_bit, 5},    {old_t::rated_power_bit, 11},      {old_t::scenes_bit, 30},
        {old_t::groups_bit, 0},          {old_t::output_range_bit, 1001},   {old_t::dimming_curve_bit, 1000},
        {old_t::converter_features_bit, 1002}, {old_t::failure_status_bit, 1003}, {old_t::converter_status_bit, 1004},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.cleared);
        // A fresh copy for each row keeps exactly one value unknown at a time.
        old_t old = every_value_known();
        old.validity.reset(r.cleared);
        const DALI2_0_10V_DeviceSettings s(old);
        if (r.absent_cell >= 1000)
            EXPECT_FALSE(find_dt5_settings(s)->has_cell(r.absent_cell - 1000));
        else
            EXPECT_FALSE(cell(s, r.absent_cell).has_value());
    }
    old_t none = every_value_known();
    // The fields still hold their numbers, so this shows that the validity bits alone decide what
    // moves. With none set, banks 3 and 4 are not created either.
    none.validity.reset();
    const DALI2_0_10V_DeviceSettings empty(none);
    EXPECT_FALSE(empty.has_bank(3));
    EXPECT_FALSE(empty.has_bank(4));
    EXPECT_FALSE(empty.has_parameters(0, 50));
    ASSERT_NE(find_dt5_settings(empty), nullptr);  // the DT5 part is there all the same
    EXPECT_FALSE(find_dt5_settings(empty)->has_any_value());
}

TEST(ZeroTenConversion, GroupsAreNotShownAndNoCsvRowIsMade)
{
    DALI2_0_10V_DeviceSettings s;
    EXPECT_FALSE(s.has_groups());
    EXPECT_TRUE(s.are_groups_editable());
    // Starts as null so that the check below proves a refused call leaves the caller's pointer
    // untouched.
    CommonCSVData* out = nullptr;
    EXPECT_FALSE(s.make_csv_data(out, 0));
    EXPECT_EQ(out, nullptr);
    // The clone comes back through a base pointer; the cast proves that the copy keeps the derived
    // class and is not cut down to the base.
    const auto copy = s.clone();
    EXPECT_NE(dynamic_cast<DALI2_0_10V_DeviceSettings*>(copy.get()), nullptr);
}

TEST(ZeroTenConversion, ReadingAFileConvertsTheOldSettingsOfTheseTypes)
{
    // A copy by value of the shared hooks, taken before the two calls below change them; assigning
    // it back at the end keeps the conversion from reaching other tests.
    const persistence_services saved = persistence_hooks();
    install_settings_conversion();
    register_zero_ten_conversions();
    for (int type : {266, 275, 301, 324, 403}) {
        SCOPED_TRACE(type);
        auto d = std::make_shared<CDALIDevice>(type, 1, 0);
        d->settings = std::make_shared<old_t>(every_value_known());
        // The conversion happens in this step, which replaces the device's settings object.
        // Calling it directly tests it without an archive; the next test goes through Serialize.
        d->after_load_fixups();
        const auto* now = dynamic_cast<const DALI2_0_10V_DeviceSettings*>(d->settings.get());
        ASSERT_NE(now, nullptr);
        EXPECT_EQ(now->parameters.cells[8], ob(0x72));
        EXPECT_TRUE(now->has_bank(4));
    }
    // Older files still hold plain DALI-1 gear settings.
    BaseClass0_DeviceSettings plain;
    plain.max_level = 240;
    // Bit 3 marks the maximum level as known in this class; nothing else is set, and 240 has to
    // arrive in cell 7.
    plain.validity.set(3);
    auto d = std::make_shared<CDALIDevice>(266, 1, 0);
    d->settings = std::make_shared<BaseClass0_DeviceSettings>(plain);
    d->after_load_fixups();
    const auto* now = dynamic_cast<const DALI2_0_10V_DeviceSettings*>(d->settings.get());
    ASSERT_NE(now, nullptr);
    EXPECT_EQ(now->parameters.cells[7], ob(240));
    // Another family's types keep their settings.
    auto other = std::make_shared<CDALIDevice>(409, 1, 0);
    auto kept = std::make_shared<old_t>(every_value_known());
    other->settings = kept;
    other->after_load_fixups();
    // Compares the pointers, not the contents: type 409 must keep the very same object, not an
    // equal copy.
    EXPECT_EQ(other->settings, kept);
    persistence_hooks() = saved;
}

TEST(ZeroTenConversion, AStoredDeviceComesBackAsDali2SettingsAndStaysSo)
{
    const persistence_services saved = persistence_hooks();
    install_settings_conversion();
    register_zero_ten_conversions();
    // Reading creates objects from the classes registered here. The old settings class is needed
    // for the first record and the new one for the second, which is written after the conversion.
    platform::archive_class_registry classes;
    classes.add(CDALIDevice::runtime_class);
    classes.add(DALI0_10LEDeviceSettings::runtime_class);
    classes.add(DALI2_0_10V_DeviceSettings::runtime_class);
    // Serialize works in both directions, chosen by how the archive was built: an empty one
    // collects bytes here, one built on a record reads them in load.
    const auto store = [](CDALIDevice& d) {
        platform::CArchive ar;
        d.Serialize(ar);
        return ar.buffer();
    };
    const auto load = [&](const std::vector<uint8_t>& record) {
        auto d = std::make_shared<CDALIDevice>();
        platform::CArchive ar(record, &classes);
        d->Serialize(ar);
        return d;
    };

    CDALIDevice old_device(403, 5, 0);
    old_device.settings = std::make_shared<old_t>(every_value_known());
    // The device is written with its old settings, and the conversion takes place while this
    // record is read back, without a separate call to after_load_fixups.
    const device_ptr first = load(store(old_device));
    const auto* s = dynamic_cast<const DALI2_0_10V_DeviceSettings*>(first->settings.get());
    ASSERT_NE(s, nullptr);
    // Written again and read back, the converted settings keep every value.
    const device_ptr second = load(store(*first));
    const auto* again = dynamic_cast<const DALI2_0_10V_DeviceSettings*>(second->settings.get());
    ASSERT_NE(again, nullptr);
    // Compares whole settings objects, so a second pass through the file may neither lose nor
    // convert anything again; the checks below pin single values from the parameters, the DT5 part
    // and bank 4.
    EXPECT_TRUE(*again == *s);
    EXPECT_EQ(again->parameters.cells[8], ob(0x72));
    ASSERT_NE(find_dt5_settings(*again), nullptr);
    EXPECT_EQ(find_dt5_settings(*again)->get_cell(3), ob(0x40));
    // Extension byte 16 was filled with 0xA0 + 16 = 0xB0.
    EXPECT_EQ(again->get_memory_bank(4).cells[16], ob(0xB0));
    persistence_hooks() = saved;
}
