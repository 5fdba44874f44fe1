/*
 * Checks three steps that depend on one another: a device's class, type, firmware and multichannel
 * flag give the name of a settings class, a registry turns that name into an object, and a device
 * record loaded with plain DALI-1 gear settings comes back with its family's class. The last test
 * builds a source object with distinct values, sends it through a store and load, and hands the
 * result to a check for the family. The settings registry and the persistence hooks are shared
 * state reached through functions, so a test registers its classes before it creates or loads
 * anything.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "configurator/model/base_device_settings.h"
#include "configurator/model/dali_device.h"
#include "configurator/settings/class0_gear_settings.h"
#include "configurator/settings/dali2_control_settings.h"
#include "configurator/settings/dali2_device_settings.h"
#include "configurator/settings/dali2_gear_settings.h"
#include "configurator/settings/expander_settings.h"
#include "configurator/model/device_persistence.h"
#include "configurator/settings/phase_dimmer_settings.h"
#include "configurator/settings/settings_archive_classes.h"
#include "configurator/settings/settings_factory.h"
#include "configurator/settings/vaveze_zazo_settings.h"

namespace {

TEST(SettingsFactory, ClassNamesByClassTypeAndFirmware)
{
    struct row {
        int32_t device_class, type, firmware;
        bool multichannel;
        const char* expected;
    };
    // Several rows come in pairs that differ in one input, to pin what decides the name. Type 261
    // changes class between firmware 767 and 768, while 275 keeps its class between 511 and 512.
    // Type 244 changes with the multichannel flag, but 346 stays plain gear even with the flag
    // set.
    const row rows[] = {
        {0, 261, 767, false, "BaseClass0_DeviceSettings"},
        {0, 261, 768, false, "DALI0_10LEDeviceSettings"},
        {0, 274, 768, false, "DALI0_10LEDeviceSettings"},
        // The 0-10 V interfaces read by the 0-10 V gear I/O, whatever their firmware.
        {0, 275, 511, false, "DALI2_0_10V_DeviceSettings"},
        {0, 275, 512, false, "DALI2_0_10V_DeviceSettings"},
        {0, 266, -1, false, "DALI2_0_10V_DeviceSettings"},
        {0, 403, 0, false, "DALI2_0_10V_DeviceSettings"},
        {0, 273, 0, false, "DALI0_10LEDeviceSettings"},
        {5, 2, 1023, false, "DALITouchDeviceSettings"},
        {5, 9, 1024, false, "DALITouchBT40DeviceSettings"},
        {257, 400, 0, false, "DALIBusSettings"},
        {3, 400, 0, false, "DALIBusSettings"},
        {0, 244, 0, false, "BaseClass0_DeviceSettings"},
        {0, 244, 0, true, "MultiChannelDimmer_DeviceSettings"},
        {0, 346, 0, true, "BaseClass0_DeviceSettings"},
        {0, 375, 0, false, "DALI2DimmerDeviceSettings"},
        {0, 376, 0, false, "BaseClass0_DeviceSettings"},
        {257, 246, 0, false, ""},
        {257, 357, 0, false, "BaseDALI2DeviceSettings"},
        {257, 452, 0, false, "Doviza_C31_controller_DeviceSettings"},
        {4, 8, 0, false, ""},
        {4, 6, 0, false, "DALIQV_DeviceSettings"},
        {6, 2, 0, false, "DALISwitch_DeviceSettings"},
        {3, 5, 0, false, ""},
    };
    // The message names class, type and firmware but not the flag; the two 0/244/0 rows are told
    // apart by their expected names.
    for (const row& r : rows)
        EXPECT_EQ(device_settings_class_name(r.device_class, r.type, r.firmware, r.multichannel), r.expected)
            << r.device_class << "/" << r.type << "/" << r.firmware;
    // A lower bound, not an exact count, so new class names can be added without touching this
    // test.
    EXPECT_GE(settings_factory_class_names().size(), 60u);
}

TEST(SettingsFactory, MakesRegisteredClassesAndLeavesOpenPlacesEmpty)
{
    // Must be a reference: create_device_settings takes no registry, so the maker added further
    // down reaches it only through this shared one.
    settings_class_registry& registry = settings_classes();
    register_settings_classes(registry);
    CDALIDevice d2(357, 4, device_class::dali2_control_device);
    std::unique_ptr<BaseDeviceSettings> s = create_device_settings(d2);
    ASSERT_TRUE(s);
    // The cast also accepts a derived class, so this asks for at least this base and not for the
    // exact type.
    EXPECT_TRUE(dynamic_cast<BaseDALI2DeviceSettings*>(s.get()));
    CDALIDevice expander(278, 4, device_class::control_gear);
    EXPECT_TRUE(dynamic_cast<Expander_DeviceSettings*>(create_device_settings(expander).get()));

    // The gear and control-device classes of this library fill their places.
    const std::vector<std::string> open = unregistered_settings_class_names(registry);
    for (const char* filled : {"BaseClass0_DeviceSettings", "BaseDALI2Gear_DeviceSettings",
                               "BaseDALI2ControlDeviceSettings", "BaseDALI2DeviceSettings"})
        EXPECT_EQ(std::count(open.begin(), open.end(), filled), 0) << filled;
    EXPECT_EQ(std::count(open.begin(), open.end(), "DALI2DimmerDeviceSettings"), 0);
    // The factory knows this name but register_settings_classes brings no maker for it, so it is
    // listed, and just once. The list was copied before the maker is added below, so that step
    // cannot change this count.
    EXPECT_EQ(std::count(open.begin(), open.end(), "DALICWWW_DeviceSettings"), 1);
    CDALIDevice gear(247, 4, device_class::control_gear);
    EXPECT_TRUE(dynamic_cast<BaseDALI2Gear_DeviceSettings*>(create_device_settings(gear).get()));
    CDALIDevice control(244, 4, device_class::dali2_control_device);
    EXPECT_TRUE(dynamic_cast<BaseDALI2ControlDeviceSettings*>(create_device_settings(control).get()));
    CDALIDevice plain(100, 4, device_class::control_gear);
    EXPECT_TRUE(dynamic_cast<BaseClass0_DeviceSettings*>(create_device_settings(plain).get()));

    // A class of a library not linked yet: no object, until its maker comes.
    CDALIDevice colour(242, 4, device_class::control_gear);
    EXPECT_FALSE(create_device_settings(colour));
    // The return type is spelled out as a pointer to the base because the lambda would otherwise
    // return a pointer to the derived class. Which class is made does not matter here, as the
    // check that follows only asks for an object.
    registry.add("DALICWWW_DeviceSettings", [] {
        return std::unique_ptr<BaseDeviceSettings>(std::make_unique<BaseDALI2DeviceSettings>());
    });
    // The same device gave nothing a moment ago, so the maker is looked up at each call and an
    // earlier miss is not remembered.
    EXPECT_TRUE(create_device_settings(colour));
}

// DALI-1 gear settings that know every value, each value distinct so that a
// value in the wrong place shows.
BaseClass0_DeviceSettings every_gear_value_known()
{
    using c0 = BaseClass0_DeviceSettings;
    c0 old;
    // Bits 0, 5, 10 and 15 are set. The low byte 0x21 and the high byte 0x84 differ, so swapped
    // bytes show.
    old.groups = 0x8421;
    old.min_level = 11;
    old.max_level = 222;
    old.power_on_level = 150;
    old.system_failure_level = 99;
    // Both fit in four bits and differ, so a class that packs them into one byte gives 5 * 16 + 9
    // = 0x59, and swapped halves would give 0x95.
    old.fade_time = 5;
    old.fade_rate = 9;
    // Too large for one byte and for a signed 16-bit number, so a copy through a narrower type
    // shows.
    old.power_100_pct = 36500;
    // Scene 0 gets 100 and scene 15 gets 115, a range that none of the single levels above falls
    // into.
    for (unsigned n = 0; n < 16; ++n) old.scene_levels[n] = static_cast<uint8_t>(100 + n);
    // A value counts as known only through its bit; without this step the numbers above would be
    // treated as never read.
    for (unsigned bit : {c0::groups_bit, c0::scenes_bit, c0::min_level_bit, c0::max_level_bit, c0::power_on_level_bit,
                         c0::system_failure_level_bit, c0::fade_time_bit, c0::fade_rate_bit, c0::power_100_pct_bit})
        old.validity.set(bit);
    return old;
}

// The device's record written and read back, as a network file does.
std::shared_ptr<CDALIDevice> record_read_back(CDALIDevice& saved)
{
    static platform::archive_class_registry classes;
    // The initialiser of a local static runs once, so repeated calls do not add the classes again.
    // It has to stand after the registry it fills.
    static const bool filled = [] {
        classes.add(CDALIDevice::runtime_class);
        register_settings_archive_classes(classes);
        return true;
    }();
    (void)filled;
    platform::CArchive out;
    saved.Serialize(out);
    // Loading gets the class registry because the record holds a settings object whose class is
    // known only from the bytes; storing above does without it.
    platform::CArchive in(out.buffer(), &classes);
    // Starts from a default device, so whatever the checks find has come through the record. The
    // change of class is not made here but by the hooks installed in the test.
    auto loaded = std::make_shared<CDALIDevice>();
    loaded->Serialize(in);
    return loaded;
}

// Files written before the phase dimmers, the expanders and the horticulture
// luminaire had settings of their own hold them with the plain DALI-1 gear
// settings. Read back, each comes in its family's class with what the
// DALI-1 settings knew; written and read again it stays so.
TEST(SettingsFactory, PlainGearSettingsOfALoadedRecordBecomeTheFamilysClass)
{
    // A copy, taken before the conversion is installed, so that the last line can put the earlier
    // hooks back.
    const persistence_services saved_hooks = persistence_hooks();
    register_settings_classes(settings_classes());
    install_settings_conversion();

    using check = std::function<void(const BaseDeviceSettings&)>;
    // The checks return void because a failing ASSERT leaves its function by a plain return. It
    // ends the check only, and the loop over the types goes on.
    const check horticulture = [](const BaseDeviceSettings& any) {
        const auto* s = dynamic_cast<const VavezeZazoDeviceSettings*>(&any);
        ASSERT_NE(s, nullptr) << any.GetRuntimeClass()->m_lpszClassName;
        // Groups low byte first in cells 0..3, MIN 6, MAX 7, fade time and
        // rate in one byte 8, power-on 9, system failure 10, scene n in 30 + n.
        std::vector<std::pair<unsigned, int>> cells = {{0, 0x21}, {1, 0x84}, {2, 0},   {3, 0},  {6, 11},
                                                       {7, 222},  {8, 0x59},  {9, 150}, {10, 99}};
        // Scene 15, for example, is expected in cell 45 with the value 115.
        for (unsigned n = 0; n < 16; ++n) cells.push_back({30 + n, 100 + int(n)});
        for (const auto& [cell, value] : cells) {
            // Asks first whether the cell is known. Cells 2 and 3 must be known as well, with 0,
            // since the sixteen groups fill just cells 0 and 1.
            ASSERT_TRUE(s->has_parameters(cell, 1)) << cell;
            EXPECT_EQ(s->get_parameter(cell), value) << cell;
        }
        EXPECT_FALSE(s->bank2[6].has_value()) << "the banks start empty";
    };
    const check phase_dimmer = [](const BaseDeviceSettings& any) {
        const auto* s = dynamic_cast<const DALIPD_DeviceSettings*>(&any);
        ASSERT_NE(s, nullptr) << any.GetRuntimeClass()->m_lpszClassName;
        uint32_t groups = 0;
        EXPECT_TRUE(s->get_groups(groups));
        EXPECT_EQ(groups, 0x8421u);
        // Parameter bytes: scenes 0..15, MIN 16, MAX 17, power-on 18, system
        // failure 19, fade time 20, fade rate 21; each known by its own bit
        // (groups 1, scenes 2, MAX 3, MIN 4, power-on 5, fade time 6, fade
        // rate 7, system failure 25, power at 100 % 26).
        for (unsigned n = 0; n < 16; ++n) EXPECT_EQ(s->parameters[n], 100 + n) << n;
        const std::pair<unsigned, int> bytes[] = {{16, 11}, {17, 222}, {18, 150}, {19, 99}, {20, 5}, {21, 9}};
        for (const auto& [index, value] : bytes) EXPECT_EQ(s->parameters[index], value) << index;
        for (unsigned bit : {1u, 2u, 3u, 4u, 5u, 6u, 7u, 25u, 26u}) EXPECT_TRUE(s->validity.test(bit)) << bit;
        // The DALI-1 settings have nothing to offer for these bits, so the conversion must leave
        // them unset and not mark a default as read.
        for (unsigned bit : {8u, 9u, 10u, 27u}) EXPECT_FALSE(s->validity.test(bit)) << bit;
        EXPECT_EQ(s->power_100_pct, 36500u);
    };
    const check expander = [](const BaseDeviceSettings& any) {
        const auto* s = dynamic_cast<const Expander_DeviceSettings*>(&any);
        ASSERT_NE(s, nullptr) << any.GetRuntimeClass()->m_lpszClassName;
        uint32_t groups = 0;
        EXPECT_TRUE(s->get_groups(groups));
        EXPECT_EQ(groups, 0x8421u);
        for (unsigned n = 0; n < 16; ++n) EXPECT_EQ(s->scene_levels[n], 100 + n) << n;
        EXPECT_EQ(s->min_level, 11);
        EXPECT_EQ(s->max_level, 222);
        EXPECT_EQ(s->power_on_level, 150);
        EXPECT_EQ(s->system_failure_level, 99);
        EXPECT_EQ(s->fade_time, 5);
        EXPECT_EQ(s->fade_rate, 9);
        for (unsigned bit = 1; bit <= 8; ++bit) EXPECT_TRUE(s->validity.test(bit)) << bit;
        // The bank-3 options and the physical minimum were never read.
        for (unsigned bit : {9u, 10u, 11u, 12u}) EXPECT_FALSE(s->validity.test(bit)) << bit;
    };
    // Pointers to the checks above, which live until the end of the test.
    const struct {
        std::vector<int32_t> types;
        const check* expect;
    } rows[] = {
        {{405}, &horticulture},
        {{260, 296, 297, 298, 299, 300, 404}, &phase_dimmer},
        {{278, 347}, &expander},
    };
    for (const auto& r : rows)
        for (int32_t type : r.types) {
            // The checks do not know which type they are run for; the trace adds it to their
            // failure messages.
            SCOPED_TRACE(type);
            CDALIDevice old_device(type, 4, device_class::control_gear);
            old_device.settings = std::make_shared<BaseClass0_DeviceSettings>(every_gear_value_known());
            const std::shared_ptr<CDALIDevice> first = record_read_back(old_device);
            ASSERT_TRUE(first->settings);
            (*r.expect)(*first->settings);
            // The second trip starts from the converted object, so it tests the family class's own
            // record and shows that the conversion leaves such an object as it is.
            const std::shared_ptr<CDALIDevice> again = record_read_back(*first);
            ASSERT_TRUE(again->settings);
            (*r.expect)(*again->settings);
        }

    // Values the DALI-1 settings did not know stay unknown.
    BaseClass0_DeviceSettings nothing = every_gear_value_known();
    // The numbers stay in the object while their bits are cleared, so a conversion that copies
    // values without looking at the bits is caught.
    nothing.validity.reset();
    for (int32_t type : {260, 278}) {
        CDALIDevice old_device(type, 4, device_class::control_gear);
        old_device.settings = std::make_shared<BaseClass0_DeviceSettings>(nothing);
        const std::shared_ptr<CDALIDevice> loaded = record_read_back(old_device);
        ASSERT_TRUE(loaded->settings);
        // Proves that the conversion took place even with nothing known; plain settings left as
        // they were would have no bits set either.
        EXPECT_STRNE(loaded->settings->GetRuntimeClass()->m_lpszClassName, "BaseClass0_DeviceSettings") << type;
        uint32_t groups = 0;
        EXPECT_FALSE(loaded->settings->get_groups(groups)) << type;
        EXPECT_FALSE(loaded->settings->validity.any()) << type;
    }
    // Plain gear of any other type keeps its settings.
    CDALIDevice plain(244, 4, device_class::control_gear);
    plain.settings = std::make_shared<BaseClass0_DeviceSettings>(every_gear_value_known());
    EXPECT_STREQ(record_read_back(plain)->settings->GetRuntimeClass()->m_lpszClassName, "BaseClass0_DeviceSettings");
    // Other tests in the same program then see the hooks as they were before this one.
    persistence_hooks() = saved_hooks;
}

}  // namespace
