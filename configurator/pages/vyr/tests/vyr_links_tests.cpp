// What the VYR link panels decide, without widgets: the slot rows a table
// shows and stores, the PIN and proximity options, and the luminaire rows
// with their pickers, over a network of plain device records.

#include <gtest/gtest.h>

#include <memory>

#include "configurator/io/control/korrel_settings.h"
#include "configurator/io/control/qv_sensor_io.h"
#include "configurator/model/dali_device.h"
#include "configurator/model/dali_network.h"
#include "configurator/pages/vyr/vyr_links.h"

using namespace vyr;

namespace {

using S = DALIDaylight_DeviceSettings;

// An image with the slot entries given as {flags, address} (or luminaire
// entries {flags, target, sensor}).
std::vector<uint8_t> image(std::initializer_list<std::array<uint8_t, 3>> entries, size_t length = 22)
{
    std::vector<uint8_t> v(length, 0);
    v[0] = static_cast<uint8_t>(length);
    size_t k = 0;
    for (const auto& e : entries) {
        v[2 + 4 * k] = e[0];
        v[3 + 4 * k] = e[1];
        v[4 + 4 * k] = e[2];
        ++k;
    }
    return v;
}

struct sensor_network {
    std::shared_ptr<CDALINetwork> network = std::make_shared<CDALINetwork>();
    device_ptr add(int type, int address, int cls, const std::wstring& name)
    {
        device_ptr d = network->get_or_add_sub_device(type, static_cast<uint8_t>(address), cls);
        d->type = type;
        d->short_address = static_cast<uint8_t>(address);
        d->device_class = cls;
        d->name = name;
        return d;
    }
    // A QV sensor (Korrel class 4) with its mode byte and table 9, on the
    // network or behind a bridge.
    device_ptr sensor(int type, int address, uint8_t mode, std::vector<uint8_t> table9, const device_ptr& bridge = nullptr)
    {
        device_ptr d = bridge ? bridge->get_or_add_sub_device(type, static_cast<uint8_t>(address), 4)
                              : add(type, address, 4, L"Sensor " + std::to_wstring(address));
        d->type = type;
        d->short_address = static_cast<uint8_t>(address);
        d->device_class = 4;
        d->name = L"Sensor " + std::to_wstring(address);
        auto qv = std::make_shared<DALIQV_DeviceSettings>();
        qv->mode_byte = mode;
        qv->validity.set(DALIQV_DeviceSettings::mode_bit);
        qv->tables[9] = std::move(table9);
        d->settings = qv;
        return d;
    }
};

std::array<link_row, entry_count> rows_of(const luminaire_lists& lists, const std::vector<uint8_t>& img)
{
    std::array<link_row, entry_count> rows{};
    for (size_t k = 0; k < entry_count; ++k) {
        const link_entry e = read_link(img, k);
        rows[k] = show_row(lists, e.target, e.sensor ? sensor_of(e.sensor) : -1);
    }
    return rows;
}

}  // namespace

TEST(VyrSlots, RowsShowTheirDevicesStatusAndSync)
{
    sensor_network n;
    n.add(338, 9, 0, L"CDC");
    const std::vector<list_entry> candidates = slot_candidates(slot_kind::cdc, n.network.get());
    ASSERT_EQ(candidates.size(), 1u);
    EXPECT_EQ(candidates[0].item, 9);

    // Slot 1: the CDC at 9, reported enabled; slot 2 not configured (0xFF);
    // slot 3: address 12, no longer in the network.
    const slot_rows rows = load_slots(slot_kind::cdc, image({{0xC0, 19, 0}, {0x80, 0xFF, 0}, {0x80, 25, 0}}), true, candidates);
    ASSERT_TRUE(rows.enabled);
    EXPECT_TRUE(rows.sync_enabled);
    ASSERT_EQ(rows.entries.size(), 3u);
    EXPECT_EQ(rows.entries[0], (list_entry{-1, L"keine"}));
    EXPECT_EQ(rows.entries[1].item, 9);
    EXPECT_EQ(rows.entries[2], (list_entry{12, L"(A12)"}));
    EXPECT_EQ(rows.selection[0], 9);
    EXPECT_EQ(rows.status[0], L"Enabled");
    EXPECT_FALSE(rows.selection[1].has_value());  // 0xFF: no selection ...
    EXPECT_TRUE(rows.status_enabled[1]);          // ... the status stays enabled
    EXPECT_EQ(rows.selection[2], 12);
    EXPECT_EQ(rows.status[2], L"Disabled");
    EXPECT_EQ(rows.selection[3], -1);  // "keine"
    EXPECT_FALSE(rows.status_enabled[3]);

    // Two candidates on one address (one behind a bridge) are both listed,
    // in address order among the others.
    const slot_rows two = load_slots(slot_kind::cdc, image({{0x80, 19, 0}, {0x80, 7, 0}}), true,
                                     {{9, L"CDC a"}, {9, L"CDC b"}, {11, L"CDC c"}});
    ASSERT_EQ(two.entries.size(), 5u);
    EXPECT_EQ(two.entries[1], (list_entry{3, L"(A3)"}));
    EXPECT_EQ(two.entries[2], (list_entry{9, L"CDC a"}));
    EXPECT_EQ(two.entries[3], (list_entry{9, L"CDC b"}));
    EXPECT_EQ(two.entries[4], (list_entry{11, L"CDC c"}));

    // A motion detector no longer in the network keeps its address.
    const slot_rows motion = load_slots(slot_kind::motion, image({{0x80, 15, 0}}, 26), true, {});
    EXPECT_EQ(motion.entries.back(), (list_entry{7, L"(eA7)"}));

    // Nothing configured: Sync is off; never read: the panel is off.
    EXPECT_FALSE(load_slots(slot_kind::timer, image({}), true, {}).sync_enabled);
    EXPECT_FALSE(load_slots(slot_kind::timer, image({{0x80, 3, 0}}), false, {}).enabled);
}

TEST(VyrSlots, OnlyMotionDetectorsInSensorModeOneAreOffered)
{
    sensor_network n;
    n.sensor(5, 4, 0x21, {});  // sensor mode 1, operation mode 2
    n.sensor(6, 2, 0x81, {});
    n.sensor(5, 6, 0x31, {});  // operation mode 3
    n.sensor(5, 8, 0x02, {});  // sensor mode 2
    n.add(328, 1, 0, L"RTC");
    const std::vector<list_entry> motion = slot_candidates(slot_kind::motion, n.network.get());
    ASSERT_EQ(motion.size(), 2u);
    EXPECT_EQ(motion[0].item, 2);  // ascending by address
    EXPECT_EQ(motion[1].item, 4);
    ASSERT_EQ(slot_candidates(slot_kind::timer, n.network.get()).size(), 1u);
}

TEST(VyrSlots, StoreWritesAddressAndPresenceAndKeepsTheOtherFlags)
{
    std::vector<uint8_t> img = image({{0xC1, 19, 0}, {0x81, 0xFF, 0}, {0x40, 0, 0}});
    img[4] = 7;  // slot 0 byte 2
    store_slots(img, 1, {9, std::nullopt, 3, -1, std::nullopt});
    EXPECT_EQ(img[0], 22);  // bytes 0, 1 untouched
    EXPECT_EQ((std::vector<uint8_t>(img.begin() + 2, img.begin() + 14)),
              (std::vector<uint8_t>{0xC1, 19, 0, 0, 0x01, 0, 0, 0, 0xC0, 7, 0, 0}));
    EXPECT_EQ(img[14], 0);
    EXPECT_EQ(img[15], 0);

    // An image shorter than its table (a damaged file) is extended first.
    std::vector<uint8_t> short_image{4, 0, 0x80, 5};
    store_slots(short_image, 3, {2, -1, -1, -1, -1});
    ASSERT_EQ(short_image.size(), 26u);
    EXPECT_EQ(short_image[0], 4);
    EXPECT_EQ(short_image[3], 5);
    // Table 3 as the proximity store leaves it, 24 bytes: it keeps its length.
    std::vector<uint8_t> proximity(24, 0);
    proximity[22] = 0x80;
    proximity[23] = 0xFF;
    store_slots(proximity, 3, {2, -1, -1, -1, -1});
    ASSERT_EQ(proximity.size(), 24u);
    EXPECT_EQ(proximity[3], 5);
    EXPECT_EQ(proximity[23], 0xFF);
}

TEST(VyrSlots, ADeviceChosenInASecondRowLeavesTheFirst)
{
    EXPECT_EQ(rows_holding_same({9, 4, 9, -1, std::nullopt}, 2), (std::vector<size_t>{0}));
    EXPECT_TRUE(rows_holding_same({-1, -1, 9, -1, -1}, 0).empty());  // "keine" is no device
}

TEST(VyrGeneral, PinTextsAreCheckedAndShownWithFourDigits)
{
    struct pin_case {
        std::wstring text;
        pin_check check;
        uint16_t value;
    };
    const pin_case cases[] = {
        {L"0042", pin_check::ok, 42}, {L"9999", pin_check::ok, 9999}, {L"0", pin_check::ok, 0},
        {L"10000", pin_check::out_of_range, 0}, {L"-1", pin_check::out_of_range, 0},
        {L"12a", pin_check::not_a_number, 0}, {L"", pin_check::not_a_number, 0},
    };
    for (const pin_case& c : cases) {
        uint16_t value = 0;
        EXPECT_EQ(check_pin(c.text, &value), c.check) << std::string(c.text.begin(), c.text.end());
        EXPECT_EQ(value, c.value);
    }
    EXPECT_EQ(pin_message(pin_check::not_a_number), L"Invalid PIN code!");
    EXPECT_EQ(pin_message(pin_check::out_of_range), L"Invalid length of the PIN code!");

    S s;
    s.validity.set(S::feature_bit);
    s.feature_byte = 0x31;
    ASSERT_EQ(store_general(s, true, L"0042", false, 0), pin_check::ok);
    EXPECT_EQ(s.password, 42);
    EXPECT_EQ(s.feature_byte, 0x35);  // bit 2 on, bit 3 off, the rest kept
    EXPECT_EQ(load_general(s)->pin_text, L"0042");
}

TEST(VyrGeneral, ARefusedPinChangesNeitherFlagsNorTable)
{
    S s;
    s.validity.set(S::feature_bit);
    s.validity.set(S::password_bit);
    s.feature_byte = 0x04;
    s.password = 1234;
    s.tables[3] = image({}, 26);
    EXPECT_EQ(store_general(s, true, L"12345", true, 0x83), pin_check::out_of_range);
    EXPECT_EQ(s.feature_byte, 0x04);
    EXPECT_EQ(s.tables[3].size(), 26u);
    EXPECT_FALSE(s.validity.test(S::password_bit));
    EXPECT_EQ(s.password, 1234);
}

TEST(VyrGeneral, ProximityCutsTableThreeToTwentyFourBytes)
{
    S s;
    s.tables[3] = image({{0x80, 5, 0}}, 26);
    ASSERT_EQ(store_general(s, false, L"", true, 0x83), pin_check::ok);
    ASSERT_EQ(s.tables[3].size(), 24u);
    EXPECT_EQ(s.tables[3][22], 0x80);
    EXPECT_EQ(s.tables[3][23], 0x83);
    EXPECT_EQ(s.tables[3][3], 5);
    EXPECT_EQ(s.feature_byte, 0x08);
    EXPECT_TRUE(s.validity.test(S::feature_bit));
    const std::optional<general_values> v = load_general(s);
    ASSERT_TRUE(v);
    EXPECT_TRUE(v->proximity_on);
    EXPECT_EQ(v->target, 0x83);
    EXPECT_FALSE(v->pin_on);

    S never_read;
    EXPECT_FALSE(load_general(never_read));
}

TEST(VyrLuminaires, WithoutSensorsEveryManualKindIsOffered)
{
    sensor_network n;
    n.add(256, 3, 0, L"Downlight");
    n.add(338, 4, 0, L"CDC");
    const luminaire_lists lists = build_luminaire_lists(image({}), n.network.get());
    EXPECT_TRUE(lists.sensors.empty());
    EXPECT_TRUE(lists.sensor_controlled.empty());
    EXPECT_EQ(lists.gear[3], L"Downlight (A3)");
    EXPECT_EQ(lists.gear[4], L"(A4)");  // a partner of the controller is no luminaire
    const link_row row = show_row(lists, 0, -1);
    ASSERT_EQ(row.kinds.size(), 4u);
    EXPECT_EQ(row.kind, kind_none);
    EXPECT_FALSE(row.numbers_enabled);
    EXPECT_EQ(read_row(row), (std::pair<uint8_t, uint8_t>{0, 0}));
}

TEST(VyrLuminaires, TwoManualRowsDoNotPickTheSameDefault)
{
    const luminaire_lists lists = build_luminaire_lists(image({}), nullptr);
    std::array<link_row, entry_count> rows = rows_of(lists, image({}));
    on_target_kind_changed(lists, rows, 0, kind_group);
    EXPECT_EQ(rows[0].number, group_byte(0));
    on_target_kind_changed(lists, rows, 1, kind_group);
    EXPECT_EQ(rows[1].number, group_byte(1));
    on_target_kind_changed(lists, rows, 2, kind_short);
    EXPECT_EQ(rows[2].number, short_byte(0));
    on_target_kind_changed(lists, rows, 2, kind_none);
    EXPECT_EQ(read_row(rows[2]).first, 0);
}

// An entry in sensor mode without a target yet still counts among the
// sensor-controlled addresses, so "Sensor Control" stays offered.
TEST(VyrLuminaires, ASensorRowWithoutTargetKeepsSensorControlOffered)
{
    const luminaire_lists lists = build_luminaire_lists(image({{0x00, 0, sensor_byte(20)}}), nullptr);
    EXPECT_EQ(lists.sensor_controlled, (std::vector<uint8_t>{0}));
    EXPECT_TRUE(build_luminaire_lists(image({{0x00, 0, 0}}), nullptr).sensor_controlled.empty())
        << "a manual row adds nothing";
}

TEST(VyrLuminaires, BroadcastIsShownForFEAndSavedAsFF)
{
    std::vector<uint8_t> img = image({{0x80, 0xFE, 0}, {0x80, 0, 0}});
    const luminaire_lists lists = build_luminaire_lists(img, nullptr);
    const std::array<link_row, entry_count> rows = rows_of(lists, img);
    EXPECT_EQ(rows[0].kind, kind_broadcast);
    EXPECT_EQ(rows[1].kind, kind_none);
    store_links(img, rows);
    EXPECT_EQ(img[2], 0x80);
    EXPECT_EQ(img[3], 0xFF);
    EXPECT_EQ(img[6], 0x00);  // no target: bit 7 cleared
    EXPECT_EQ(img[7], 0);
}

TEST(VyrLuminaires, SensorRowsTakeTheSensorsTargetsAndStayApart)
{
    sensor_network n;
    // Sensor 6 controls group 2 and short address 7; sensor 9 is in the
    // wrong operation mode and offers nothing.
    n.sensor(5, 6, 0x21, {group_byte(2), short_byte(7), 0, 0});
    n.sensor(5, 9, 0x11, {group_byte(3), 0, 0, 0});
    // Entry 0 names sensor 6 for group 2, entry 1 a sensor that is gone.
    std::vector<uint8_t> img = image({{0xC0, group_byte(2), sensor_byte(6)}, {0x80, short_byte(1), sensor_byte(20)}});
    const luminaire_lists lists = build_luminaire_lists(img, n.network.get());
    ASSERT_EQ(lists.sensors.size(), 2u);
    EXPECT_EQ(lists.sensors[0].item, 6);
    EXPECT_EQ(lists.sensors[1], (list_entry{20, L"(kA20)"}));
    EXPECT_EQ(lists.sensor_controlled, (std::vector<uint8_t>{short_byte(1), short_byte(7), group_byte(2)}));

    std::array<link_row, entry_count> rows = rows_of(lists, img);
    EXPECT_TRUE(rows[0].sensor_mode);
    EXPECT_EQ(rows[0].kind, kind_group);
    EXPECT_EQ(rows[0].number, group_byte(2));
    EXPECT_TRUE(rows[0].status_enabled);
    // Manual rows offer no address under sensor control.
    for (const list_entry& e : show_row(lists, group_byte(2), -1).numbers) EXPECT_NE(e.item, group_byte(2));

    // Row 2 to sensor control: the first free target of sensor 6 is its
    // short address 7 (group 2 is taken by row 0 with sensor 6).
    on_mode_clicked(lists, rows, 2, true);
    EXPECT_EQ(read_row(rows[2]), (std::pair<uint8_t, uint8_t>{short_byte(7), sensor_byte(6)}));
    // Choosing group 2 there too clears row 0's number.
    on_target_kind_changed(lists, rows, 2, kind_group);
    on_target_number_changed(rows, 2, group_byte(2));
    EXPECT_FALSE(rows[0].number.has_value());
    EXPECT_EQ(read_row(rows[2]), (std::pair<uint8_t, uint8_t>{group_byte(2), sensor_byte(6)}));

    // Back to manual: no target, no sensor.
    on_mode_clicked(lists, rows, 2, false);
    EXPECT_EQ(read_row(rows[2]), (std::pair<uint8_t, uint8_t>{0, 0}));
    store_links(img, rows);
    // Row 0 lost its target but keeps its sensor; row 2 is plain again.
    EXPECT_EQ(img[2], 0x40);
    EXPECT_EQ(img[3], 0);
    EXPECT_EQ(img[4], sensor_byte(6));
    EXPECT_EQ(img[11], 0);
    EXPECT_EQ(img[12], 0);
}

// Only the network's own sensors are offered; one behind a bridge is not,
// and an entry naming its address shows that address as missing, with only
// the targets the entries give.
TEST(VyrLuminaires, SensorsBehindABridgeAreNotOffered)
{
    sensor_network n;
    const device_ptr bridge = n.add(441, 2, 4, L"Bridge");
    n.sensor(7, 12, 0x00, {group_byte(5), 0, 0, 0}, bridge);
    n.sensor(7, 13, 0x00, {group_byte(6), 0, 0, 0}, bridge);
    const struct {
        const char* name;
        std::vector<uint8_t> img;
        std::vector<list_entry> sensors;
        std::vector<uint8_t> controlled;
    } cases[] = {
        {"no entry", image({}), {}, {}},
        {"entry names the bridged sensor", image({{0xC0, group_byte(1), sensor_byte(12)}}), {{12, L"(kA12)"}},
         {group_byte(1)}},
    };
    for (const auto& c : cases) {
        const luminaire_lists lists = build_luminaire_lists(c.img, n.network.get());
        EXPECT_EQ(lists.sensors, c.sensors) << c.name;
        EXPECT_EQ(lists.sensor_controlled, c.controlled) << c.name;
    }
}

// A sensor's own short-address targets are shown by the name of whatever
// gear sits there, the controller's partners included; the manual rows'
// list still leaves those out.
TEST(VyrLuminaires, SensorTargetsNameAnyGearAtTheirAddress)
{
    sensor_network n;
    n.add(256, 3, 0, L"Downlight");
    n.add(338, 4, 0, L"CDC");
    n.sensor(5, 6, 0x21, {short_byte(3), short_byte(4), short_byte(5), 0});
    std::vector<uint8_t> img = image({{0xC0, short_byte(4), sensor_byte(6)}});
    const luminaire_lists lists = build_luminaire_lists(img, n.network.get());
    std::array<link_row, entry_count> rows = rows_of(lists, img);
    ASSERT_TRUE(rows[0].sensor_mode);
    const std::vector<list_entry> expected{
        {short_byte(3), L"Downlight (A3)"}, {short_byte(4), L"CDC (A4)"}, {short_byte(5), L"(A5)"}};
    EXPECT_EQ(rows[0].numbers, expected) << "shown when loaded";
    on_target_kind_changed(lists, rows, 0, kind_short);
    EXPECT_EQ(rows[0].numbers, expected) << "shown when the kind is chosen";
    EXPECT_EQ(lists.gear[4], L"(A4)") << "the manual list leaves the partner out";
}

TEST(VyrLuminaires, AShortImageIsExtendedBeforeItIsRead)
{
    std::vector<uint8_t> img{3, 0, 0x80};
    const luminaire_lists lists = build_luminaire_lists(img, nullptr);
    EXPECT_EQ(read_link(img, 4).target, 0);
    std::array<link_row, entry_count> rows = rows_of(lists, img);
    on_target_kind_changed(lists, rows, 4, kind_broadcast);
    store_links(img, rows);
    ASSERT_EQ(img.size(), 22u);
    EXPECT_EQ(img[0], 3);
    EXPECT_EQ(img[2], 0x00);
    EXPECT_EQ(img[18], 0x80);
    EXPECT_EQ(img[19], 0xFF);
}
