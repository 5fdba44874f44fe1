/*
 * Checks fixed lookup tables and two factory registries by comparing lookups with expected values
 * written out in the tests. Larger groups of cases sit in local row structs, where a reserved
 * value such as a text id of 0, a null text or a code of -1 says that the lookup must find
 * nothing. ASSERT guards the pointers and sizes that later lines depend on, while EXPECT lets a
 * loop go on to its next case. The registry and command row tests change state that outlives a
 * single call, so the install and register calls have to come before the lookups that rely on
 * them.
 */
#include "configurator/pages/framework/panel_registry.h"
#include "configurator/pages/framework/static_tables.h"

#include <gtest/gtest.h>

#include <set>

TEST(Tables, DestinationChoicesFillTheirRows)
{
    struct row_case {
        destination_list_id list;
        std::int32_t value;
        std::int32_t text_id;  // 0: no entry carries the value
        int secondary_entries;
    };
    const row_case cases[] = {
        {destination_list_id::qv_sensor, 2, 255, 16},        {destination_list_id::qv_sensor, 3, 256, 64},
        {destination_list_id::qv_sensor, 1, 254, 0},         {destination_list_id::rotary_nfc, 2, 948, 0},
        {destination_list_id::rotary_nfc, 3, 255, 16},       {destination_list_id::interface_0_10v, 0, 254, 0},
        {destination_list_id::interface_0_10v, 3, 0, 0},     {destination_list_id::power_supply, 1, 948, 0},
        {destination_list_id::power_supply, 4, 0, 0},        {destination_list_id::rtc_schedule, 1, 254, 0},
        {destination_list_id::rotary_button, 4, 256, 64},    {destination_list_id::sequencer_panels, 0, 257, 0},
        {destination_list_id::clock_schedule, 1, 948, 0},    {destination_list_id::clock_schedule, 2, 255, 16},
        {destination_list_id::touch_panel, 1, 255, 16},      {destination_list_id::touch_panel, 2, 256, 64},
    };
    for (const auto& c : cases) {
        const auto* d = find_destination(destination_choices(c.list), c.value);
        // The absent case has to leave the iteration here, because the checks below read through
        // d. Value 3 of interface_0_10v is such a case: with values numbered from 0, that list can
        // hold at most the values 0 to 2.
        if (c.text_id == 0) {
            EXPECT_EQ(d, nullptr) << c.value;
            continue;
        }
        ASSERT_NE(d, nullptr) << c.value;
        EXPECT_EQ(d->text_id, c.text_id);
        EXPECT_EQ(secondary_entry_count(*d), c.secondary_entries);
    }
    // Values are numbered from 0 in every list.
    for (auto id : {destination_list_id::qv_sensor, destination_list_id::rotary_nfc, destination_list_id::power_supply,
                    destination_list_id::interface_0_10v}) {
        const auto& list = destination_choices(id);
        // Position and value must agree, so inserting an entry in the middle of one of these lists
        // means renumbering those after it.
        for (std::size_t i = 0; i < list.size(); ++i) EXPECT_EQ(list[i].value, static_cast<int>(i));
    }
}

TEST(Tables, TextChoicesAndBehaviourLists)
{
    EXPECT_EQ(find_text_choice(rotary_turn_functions(), 3)->text_id, 1347);
    // In this list value and position differ: value 3 sits at position 7. A combo index therefore
    // cannot stand in for the value, and the conversion has to go through the lookup.
    EXPECT_EQ(text_choice_position(rotary_turn_functions(), 3), 7u);  // the last combo entry
    // An unlisted value gives an empty optional, so the result needs a check before it is
    // dereferenced.
    EXPECT_FALSE(find_text_choice(rotary_push_functions(), 9).has_value());
    EXPECT_EQ(rotary_touch_presets().size(), 3u);

    EXPECT_EQ(qvswitch_behaviour_list_number(0x20), 0);  // bit 4 clear, bit 5 set
    EXPECT_EQ(qvswitch_behaviour_list_number(0x10), 3);
    // The behaviour set is worked out first and then picks the list together with the list number.
    // The same set has one entry in list 3 but ends with text 1646 in list 0, so both arguments
    // matter.
    EXPECT_EQ(qvswitch_behaviour_list(qvswitch_behaviour_set(0, true, false), 3).size(), 1u);
    EXPECT_EQ(qvswitch_behaviour_list(qvswitch_behaviour_set(0, true, false), 0).back().text_id, 1646);
    EXPECT_EQ(qvswitch_behaviour_list(qvswitch_behaviour_set(0, false, false), 0).size(), 5u);
    // Sets 3 and 4 swap the values of 1304 and 1340 in list 2.
    EXPECT_EQ(qvswitch_behaviour_list(3, 2)[0].value, 0);
    EXPECT_EQ(qvswitch_behaviour_list(4, 2)[0].value, 1);
    EXPECT_EQ(qvswitch_behaviour_set(2, false, false), 5);
    EXPECT_TRUE(qvswitch_behaviour_list(6, 0).empty());

    const auto& basic = input_command_choices(false);
    const auto& analogue = input_command_choices(true);
    // The sizes are asserted because the lines below index both lists directly; the loop reaches
    // basic[36] and analogue[37].
    ASSERT_EQ(basic.size(), 37u);
    ASSERT_EQ(analogue.size(), 38u);
    EXPECT_EQ(basic[0].dali_command, direct_level_command);
    EXPECT_EQ(analogue[0].dali_command, direct_level_command);
    ASSERT_TRUE(analogue[1].input.has_value());
    EXPECT_EQ(analogue[1].input->text_id, 1545);
    EXPECT_EQ(basic[26].dali_command, 31);
    EXPECT_EQ(basic.back().special->value, 28);
    // Both lists start with the direct level command, and the analogue list has one extra input
    // entry at position 1. From there on it runs one position behind, so basic[1] pairs with
    // analogue[2] and basic[26] with analogue[27].
    for (std::size_t i = 1; i < basic.size(); ++i) {
        EXPECT_EQ(basic[i].dali_command, analogue[i + 1].dali_command);
        EXPECT_EQ(basic[i].special.has_value(), analogue[i + 1].special.has_value());
    }
}

TEST(Tables, FadeTimesBandsAndKeys)
{
    // The expected times follow half the square root of 2^n: n = 1 gives 0.7071, n = 8 gives 16 /
    // 2 = 8, and n = 15 gives 181.02 / 2 = 90.51.
    EXPECT_NEAR(command_fade_time_seconds(1), 0.7071, 1e-4);
    EXPECT_DOUBLE_EQ(command_fade_time_seconds(8), 8.0);
    EXPECT_NEAR(command_fade_time_seconds(15), 90.51, 1e-2);
    // Codes 0 and 16 lie just outside the range 1 to 15 that the formula covers, and both give
    // exactly 0.
    EXPECT_EQ(command_fade_time_seconds(0), 0.0);
    EXPECT_EQ(command_fade_time_seconds(16), 0.0);
    // The rates fall as the code rises, in line with 506 divided by the square root of 2^n: 506 /
    // 1.414 = 357.8 for 1 and 506 / 181.02 = 2.8 for 15.
    EXPECT_NEAR(command_fade_rate(1), 357.8, 0.05);
    EXPECT_NEAR(command_fade_rate(15), 2.8, 0.05);

    struct band_case {
        bus_band_list list;
        float value;
        int rating;
    };
    // The cases sit close to the band edges. Ratings need not rise with the value: the high level
    // voltage rates 2 at both ends, with 1 and 0 between. For the low level, 4.5 already belongs
    // to the upper band, and utilisation changes between 7499 and 7500.
    const band_case bands[] = {
        {bus_band_list::high_level_voltage, 9.5f, 2},  {bus_band_list::high_level_voltage, 11.5f, 1},
        {bus_band_list::high_level_voltage, 24.9f, 0}, {bus_band_list::high_level_voltage, 25.1f, 2},
        {bus_band_list::low_level_voltage, 4.4f, 0},   {bus_band_list::low_level_voltage, 4.5f, 1},
        {bus_band_list::low_level_voltage, 6.5f, 2},   {bus_band_list::utilisation, utilisation_percent(5000), 1},
        {bus_band_list::utilisation, utilisation_percent(7499), 1},
        {bus_band_list::utilisation, utilisation_percent(7500), 2},
    };
    for (const auto& b : bands) EXPECT_EQ(rate_bus_value(b.list, b.value), b.rating) << b.value;
    // This bound is the next float above 9.5, so a reading of exactly 9.5f still falls below it
    // and rates 2. Rounding the constant to 9.5 would put that reading right on the edge.
    EXPECT_EQ(bus_bands(bus_band_list::high_level_voltage)[0], 9.500000953674316f);

    const auto s1 = key_areas(key_table::s1);
    EXPECT_EQ(find_key(s1, 50, 20)->index, 0);
    EXPECT_EQ(find_key(s1, 60, 30)->index, 1);
    EXPECT_EQ(find_key(s1, 95, 50), nullptr);
    EXPECT_EQ(key_areas(*ir_receiver_keys(3)).size(), 11u);
    EXPECT_FALSE(ir_receiver_keys(2).has_value());
    // The left edge is scaled to a width of 100 without rounding: 70 of 230 gives about 30.43. The
    // tight tolerance rejects a value rounded to a few decimals.
    EXPECT_NEAR(key_areas(key_table::ir11)[0].left, 100.0 * 70 / 230, 1e-12);
    // Both arguments decide the result: 6 with 1025 has a key table, 6 with 1004 has none.
    EXPECT_EQ(push_button_coupler_keys(6, 1025), key_table::s3);
    EXPECT_FALSE(push_button_coupler_keys(6, 1004).has_value());
    EXPECT_FALSE(push_button_coupler_keys(5, 0).has_value());
    EXPECT_EQ(touch_panel_keys(9, 4), key_table::t3);
    // The returned pointer is read within the same full expression, while the result of key_areas
    // is still alive.
    EXPECT_EQ(find_key(key_areas(key_table::r4), 50, 10)->index, 0);
    EXPECT_EQ(find_key(key_areas(key_table::r4), 95, 50), nullptr);
    EXPECT_EQ(find_key(key_areas(key_table::r5), 41.5, 10)->index, 2);  // overlaps key 3: the first wins
    EXPECT_FALSE(wireless_receiver_keys({4, 12}).has_value());
    EXPECT_EQ(wireless_receiver_keys({12, 12})->picture_id, 458);
    EXPECT_EQ(key_areas(wireless_receiver_keys({12})->keys).size(), 12u);
    EXPECT_EQ(key_areas(*three_channel_keys(2)).size(), 2u);
    EXPECT_FALSE(three_channel_keys(1).has_value());
    for (auto t : {key_table::ir7, key_table::ir11, key_table::s1, key_table::s2, key_table::s3, key_table::s4,
                   key_table::s5, key_table::s6, key_table::t1, key_table::t2, key_table::t3, key_table::r4,
                   key_table::r12, key_table::r5, key_table::c2, key_table::c3}) {
        const auto areas = key_areas(t);
        // Index equals position, so when areas overlap, the first match is also the key with the
        // lowest index.
        for (std::size_t i = 0; i < areas.size(); ++i) EXPECT_EQ(areas[i].index, static_cast<int>(i));
    }
}

TEST(Tables, PanelRegistryRulesAndRegistrations)
{
    EXPECT_EQ(panel_registrations().size(), 218u);
    EXPECT_EQ(sub_page_registrations().size(), 69u);
    for (unsigned id : {140u, 144u, 153u}) EXPECT_EQ(panel_class_name(id), nullptr);
    EXPECT_STREQ(panel_class_name(14), "ActSliderPanel");
    EXPECT_STREQ(panel_arguments_of(14), "0, 2");
    // EXPECT_STREQ tells null from an empty string, so panel 7 must return a real empty string
    // here.
    EXPECT_STREQ(panel_arguments_of(7), "");
    EXPECT_STREQ(sub_page_class_name(61), "dali_bus_page");
    EXPECT_EQ(sub_page_class_name(simple_panel_id), nullptr);
    EXPECT_TRUE(panel_takes_modular_page(124));
    EXPECT_FALSE(panel_takes_modular_page(68));
    EXPECT_TRUE(panel_sets_no_id(68));
    std::set<unsigned> ids;
    for (const auto& p : panel_registrations()) ids.insert(p.id);
    // The set drops duplicates, so reaching the full count proves that no panel id is registered
    // twice.
    EXPECT_EQ(ids.size(), 218u);

    // These made-up addresses serve only as distinguishable results. Nothing may dereference or
    // delete them; the tests just compare them.
    auto* const first = reinterpret_cast<DeviceSubpageInterface*>(0x10);
    auto* const second = reinterpret_cast<DeviceSubpageInterface*>(0x20);
    std::string error;
    EXPECT_EQ(create_panel(140, nullptr, &error), nullptr);
    EXPECT_EQ(error, "unknown panel!");
    // Registration hands back the id it was given even when no panel can be created from it. The
    // return value is therefore no sign of success, as the null from create_panel(221) shows.
    EXPECT_EQ(register_panel_factory(221, [=](base_modular_device_panel*) { return first; }), 221u);
    EXPECT_EQ(register_panel_factory(0xFFFFFFFFu, [=](base_modular_device_panel*) { return first; }), 0xFFFFFFFFu);
    EXPECT_EQ(create_panel(221, nullptr), nullptr);
    // The lambdas capture by value because the registry keeps them beyond this statement. For a
    // repeated id, panels and sub-pages follow opposite rules: a later panel factory replaces the
    // earlier one, while a later sub-page factory is ignored.
    register_panel_factory(7, [=](base_modular_device_panel*) { return first; });
    register_panel_factory(7, [=](base_modular_device_panel*) { return second; });
    EXPECT_EQ(create_panel(7, nullptr), second);  // the last registration stays
    register_subpage_factory(61, [=](CommonDeviceMainPage*) { return first; });
    register_subpage_factory(61, [=](CommonDeviceMainPage*) { return second; });
    ASSERT_NE(find_subpage_factory(61), nullptr);
    EXPECT_EQ((*find_subpage_factory(61))(nullptr), first);  // the first stays
    EXPECT_EQ(find_subpage_factory(62), nullptr);
}

TEST(Tables, DeviceTypeCommandRows)
{
    install_empty_device_type_command_rows();
    for (int device_type : {10, 11, 12, 13, 14, 18, 19}) {
        // A row can be filled and still list no commands. An empty list alone does not tell this
        // from a row that was never filled, which is why both are checked.
        EXPECT_TRUE(device_type_row_filled(device_type)) << device_type;
        EXPECT_TRUE(device_type_commands(device_type).empty()) << device_type;
        EXPECT_EQ(find_device_type_command(device_type, 0), nullptr) << device_type;
        // The end record carries the code -1, so a search for -1 must not return it.
        EXPECT_EQ(find_device_type_command(device_type, -1), nullptr) << device_type;
    }
    for (int device_type : {-1, 22, 255}) {
        EXPECT_FALSE(device_type_row_filled(device_type));
        EXPECT_TRUE(device_type_commands(device_type).empty());
    }

    // A row that the command texts fill shows its records up to the end record.
    static const extended_command_record dt15[] = {{L"first", 224, 1}, {L"second", 225, 0}, {nullptr, -1, 0}, {L"after", 226, 0}};
    // The third of the four records ends the list, which leaves codes 224 and 225; 226 stands
    // after the end and must not be found.
    ASSERT_TRUE(install_device_type_commands(15, dt15));
    EXPECT_EQ(device_type_commands(15).size(), 2u);
    ASSERT_NE(find_device_type_command(15, 225), nullptr);
    EXPECT_EQ(std::wstring(find_device_type_command(15, 225)->text), L"second");
    EXPECT_EQ(find_device_type_command(15, 226), nullptr);
    static const extended_command_record unterminated[] = {{L"first", 224, 1}};
    // A list without an end record is refused, since reading up to the end would run past the
    // array. Row 16 must be unfilled at this point for the last check to hold.
    EXPECT_FALSE(install_device_type_commands(16, unterminated));
    EXPECT_FALSE(install_device_type_commands(22, dt15));
    EXPECT_FALSE(device_type_row_filled(16));
}

TEST(Tables, DeviceTypeCommandListsFromTheCommandTexts)
{
    install_empty_device_type_command_rows();
    install_device_type_command_lists();
    install_device_type_command_lists();  // a second start-up changes nothing
    for (int device_type = 0; device_type < device_type_command_rows; ++device_type)
        EXPECT_TRUE(device_type_row_filled(device_type)) << device_type;

    struct list_case {
        int device_type;
        std::size_t count;
    };
    // A count of 0 goes with a filled row, as the loop above has shown. Type 15 must list six
    // commands even if the previous test left its own two records there.
    const list_case counts[] = {{0, 32}, {1, 32}, {8, 28}, {10, 0}, {14, 0}, {15, 6}, {16, 7},
                                {17, 3}, {18, 0}, {19, 0}, {20, 11}, {21, 7}};
    for (const list_case& c : counts)
        EXPECT_EQ(device_type_commands(c.device_type).size(), c.count) << c.device_type;

    struct command_case {
        int device_type;
        std::int32_t code;
        const wchar_t* text;  // null: the code is not listed
        std::uint32_t flags;
    };
    const command_case commands[] = {
        {0, 255, L"QUERY EXTENDED VERSION NUMBER", 0x8},
        {0, 224, L"QUERY APP EXT Cmd224", 0x8},
        {1, 224, L"REST", 0x0},
        {1, 233, L"STORE DTR AS EMERGENCY LEVEL", 0x4},
        {15, 224, L"REFERENCE SYSTEM POWER", 0x0},
        {15, 225, nullptr, 0},
        {16, 250, L"QUERY THERMAL_GEAR_OVERLOAD_COUNTER", 0x8},
        {17, 227, L"SELECT DIMMING CURVE", 0x0},
        {20, 225, L"SET REDUCTION FACTOR 1", 0x4},
        {21, 247, L"QUERY THERMAL LAMP SHUTDOWN", 0x8},
        {12, 224, nullptr, 0},
        {19, 255, nullptr, 0},
    };
    for (const command_case& c : commands) {
        const extended_command_record* record = find_device_type_command(c.device_type, c.code);
        // A null text marks a code that must be missing, such as 225 of type 15, which the
        // previous test's own list did contain.
        if (!c.text) {
            EXPECT_EQ(record, nullptr) << c.device_type << " " << c.code;
            continue;
        }
        ASSERT_NE(record, nullptr) << c.device_type << " " << c.code;
        // Wrapping the text in std::wstring compares the characters; two bare pointers would
        // compare addresses.
        EXPECT_EQ(std::wstring(record->text), c.text);
        EXPECT_EQ(record->flags, c.flags) << c.device_type << " " << c.code;
    }
    // Every list is in command order and stays within the extended commands.
    for (int device_type = 0; device_type < device_type_command_rows; ++device_type) {
        // Starting at 223 forces the first code to be at least 224, and the strict comparison also
        // rules out duplicates. The range 224 to 255 has 32 codes, so the lists of types 0 and 1,
        // with 32 entries each, use every one.
        std::int32_t last = 223;
        for (const extended_command_record& r : device_type_commands(device_type)) {
            EXPECT_GT(r.code, last) << device_type;
            EXPECT_LE(r.code, 255) << device_type;
            last = r.code;
        }
    }
}

TEST(Tables, ExtendedSceneDurationsAndTheirHourLabels)
{
    const auto durations = extended_scene_durations();
    // In the cases below, the high hex digit of a code is an exponent and the low digit a factor.
    // Exponent 0 takes factors 0 to 15, and exponents 1 to 14 take only 8 to 15, as smaller
    // factors would repeat a shorter duration: 16 + 14 x 8 = 128.
    ASSERT_EQ(durations.size(), 128u);
    // Ascending, each code once, hours, minutes and tenths adding up to the whole.
    std::set<int> codes;
    for (std::size_t i = 0; i < durations.size(); ++i) {
        const auto& d = durations[i];
        if (i) EXPECT_LT(durations[i - 1].total_tenths, d.total_tenths);
        EXPECT_TRUE(codes.insert(d.code).second);
        // An hour has 36000 tenths and a minute 600. The limits below make the split unique:
        // 245760 leaves 29760 after 6 hours, then 360 after 49 minutes.
        EXPECT_EQ(d.hours * 36000u + d.minutes * 600u + d.tenths, d.total_tenths);
        EXPECT_LT(d.tenths, 600);
        EXPECT_LT(d.minutes, 60);
    }
    struct known {
        std::uint32_t total_tenths;
        int code;  // -1: no code gives the duration
        int hours, minutes, tenths;
    };
    const known cases[] = {
        {0, 0x00, 0, 0, 0},          // the shortest: no time at all
        {15, 0x0F, 0, 0, 15},        // 1.5 s, the last of exponent 0
        {16, 0x18, 0, 0, 16},        // 1.6 s, the first of exponent 1
        {17, -1, 0, 0, 0},           // between two codes
        {600, -1, 0, 0, 0},
        {36864, 0xC9, 1, 1, 264},    // 9 x 2^12 tenths = 1 h 1 min 26.4 s
        {245760, 0xEF, 6, 49, 360},  // the longest: 6 h 49 min 36 s
        {245761, -1, 0, 0, 0},
    };
    for (const auto& c : cases) {
        // Adds the duration to failure messages, which would otherwise not show which case failed.
        SCOPED_TRACE(c.total_tenths);
        const extended_scene_duration* d = find_extended_scene_duration(c.total_tenths);
        if (c.code < 0) {
            EXPECT_EQ(d, nullptr);
            continue;
        }
        ASSERT_NE(d, nullptr);
        EXPECT_EQ(d->code, c.code);
        EXPECT_EQ(d->hours, c.hours);
        EXPECT_EQ(d->minutes, c.minutes);
        EXPECT_EQ(d->tenths, c.tenths);
    }
    // The labels stop at 6H because the longest duration, 245760 tenths, has 6 whole hours. A
    // longer duration in the table would need more labels.
    EXPECT_EQ(extended_scene_hour_labels(),
              (std::vector<std::wstring>{L"0H", L"1H", L"2H", L"3H", L"4H", L"5H", L"6H"}));
}
