// The older QV sensors on a bus that answers like the device (its parameter
// tables, block writes, its queries) and records every frame.

#include <gtest/gtest.h>

#include <deque>
#include <map>
#include <set>

#include "configurator/adapters/adapter_services.h"
#include "configurator/bus/bus_interface.h"
#include "configurator/identification/tests/scripted_bus.h"
#include "configurator/io/control/korrel_io.h"
#include "configurator/io/control/qv_sensor_io.h"
#include "configurator/model/dali_network.h"
#include "platform/archive/archive.h"

namespace {

using S = DALIQV_DeviceSettings;
using namespace qv_sensor;

// Checks how the older QV sensors are read and written tab by tab, how their settings are stored
// and loaded, and which defaults an offline sensor gets. The fixture puts one sensor of type 5 at
// short address 3 on a scripted bus; its hook serves queries from per-opcode answer queues, and
// what it has no queue for falls through to the bus's parameter tables. A test chooses the
// features and queues first, calls one tab method, and then looks at the settings, the bus's
// tables and the recorded messages. A queued answer is used up by one query, so repeated reads
// need it queued again.
struct other_settings : BaseDeviceSettings {
    bool assign(const BaseDeviceSettings&) override { return false; }
};

// Gives n consecutive byte values from a start value, wrapping at 256. Different starts keep the
// tables apart in the comparisons.
std::vector<uint8_t> run(size_t n, uint8_t from)
{
    std::vector<uint8_t> v(n);
    for (size_t i = 0; i < n; ++i) v[i] = static_cast<uint8_t>(from + i);
    return v;
}

class QvSensorIo : public ::testing::Test {
protected:
    void SetUp() override
    {
        bus->short_address = 3;
        bus->korrel_class = 4;
        device = network->get_or_add_sub_device(5, 3, 4);
        device->type = 5;
        device->settings = settings;
        // The feature lookup is a process-wide service. Its lambda holds this fixture's address,
        // so TearDown has to clear it before the fixture is gone, or a later lookup would reach a
        // destroyed object.
        adapter_services().device_supports_feature = [this](const CDALIDevice&, int f) { return features.count(f) > 0; };
        answers[korrel::query_version] = {0x25};
        // Messages for address byte 7, short address 3, are handled here; those for other sensors
        // go on to the scripted bus. An abort is thrown before any answer is taken, so it wins
        // over a queued one.
        bus->fault = [this](size_t, const wire_message& m) -> std::optional<int> {
            if (m.message_type != protocol::bus_message::ready_25) return std::nullopt;
            if (((m.data >> 8) & 0xFF) != 7) return std::nullopt;  // another sensor
            const uint8_t op = static_cast<uint8_t>(m.data);
            if (abort_on && *abort_on == op) throw DALIOperationAborted();
            const auto it = answers.find(op);
            if (it == answers.end()) return std::nullopt;
            // A queue that exists but is empty means the sensor stays silent, whereas an opcode
            // without a queue is left to the scripted bus. Tests use this difference to make a
            // single query fail.
            if (it->second.empty()) return -2;
            const int a = it->second.front();
            it->second.pop_front();
            return a;
        };
    }
    void TearDown() override { adapter_services().device_supports_feature = nullptr; }

    std::vector<uint8_t> opcodes() const
    {
        std::vector<uint8_t> out;
        for (const wire_message& m : bus->wire)
            if (m.message_type == protocol::bus_message::ready_25) out.push_back(static_cast<uint8_t>(m.data));
        return out;
    }
    // The DTR values sent with one opcode, in order.
    std::vector<int> sent_with(uint8_t opcode) const
    {
        // A message without a DTR value is listed as -1, so it can't be mistaken for one that sent
        // 0.
        std::vector<int> out;
        for (const wire_message& m : bus->wire)
            if (m.message_type == protocol::bus_message::ready_25 && static_cast<uint8_t>(m.data) == opcode)
                out.push_back((m.flags & bus_send_flags::dtr_supplied) ? (m.dtr_dt & 0xFF) : -1);
        return out;
    }
    std::set<int> tables_written() const
    {
        std::set<int> out;
        for (const auto& w : bus->block_writes) out.insert(w.table);
        return out;
    }

    // The bus is declared before the network because members are initialized in this order and the
    // network's constructor takes the bus.
    std::shared_ptr<scripted_bus> bus = std::make_shared<scripted_bus>();
    std::shared_ptr<CDALINetwork> network = std::make_shared<CDALINetwork>(bus);
    device_ptr device;
    std::shared_ptr<S> settings = std::make_shared<S>();
    std::set<int> features;
    std::map<uint8_t, std::deque<int>> answers;
    std::optional<uint8_t> abort_on;
    DALIQVDeviceIO io;
};

}  // namespace

TEST_F(QvSensorIo, BasicsReadTheVersionAccessModeAndEmDestination)
{
    // Without feature 15 only the version is asked; the access mode is 1.
    EXPECT_EQ(io.read_basics(*device), io_success);
    EXPECT_EQ(device->firmware, 0x0205);
    EXPECT_EQ(settings->mode_byte, 1);
    EXPECT_EQ(opcodes(), (std::vector<uint8_t>{korrel::query_version}));

    // Feature 15 adds the access mode and the EM destination to the query for the version. The
    // version answer has to be queued again, since the first read used it up. The address byte
    // 0x0B is 5 * 2 + 1, hence destination 5.
    features.insert(15);
    answers[korrel::query_version] = {0x25};
    answers[query_sensor_access_mode] = {0x12};
    answers[query_em_destination] = {0x0B};
    EXPECT_EQ(io.read_basics(*device), io_success);
    EXPECT_EQ(settings->mode_byte, 0x12);
    EXPECT_EQ(settings->em_destination(), 5);
    EXPECT_TRUE(settings->validity.test(S::mode_bit));

    // No EM answer: partial, access mode back to 1, the bit cleared.
    answers[korrel::query_version] = {0x25};
    answers[query_sensor_access_mode] = {0x12};
    answers[query_em_destination] = {};
    // Access mode and EM destination count as a pair: although 0x12 was answered, the mode falls
    // back to 1 because the second answer is missing.
    EXPECT_EQ(io.read_basics(*device), io_partial);
    EXPECT_EQ(settings->mode_byte, 1);
    EXPECT_FALSE(settings->validity.test(S::mode_bit));

    // Another class of settings: 4 and nothing sent.
    bus->wire.clear();
    device->settings = std::make_shared<other_settings>();
    EXPECT_EQ(io.read_basics(*device), io_wrong_settings);
    EXPECT_EQ(io.read_tab_4(*device, 0), -1);
    EXPECT_TRUE(bus->wire.empty());
}

TEST_F(QvSensorIo, TabReadsFillTheirTables)
{
    features = {12, 14, 23, 25, 30};
    bus->korrel_tables[8] = run(14, 0x80);
    bus->korrel_tables[9] = run(13, 0x10);
    bus->korrel_tables[10] = run(11, 0x40);
    bus->korrel_tables[11] = run(6, 0x60);
    bus->korrel_tables[12] = run(80, 0);
    answers[query_short_address_mode] = {1};
    answers[query_short_address] = {0x15};
    answers[query_auto_light_mode] = {2};
    answers[query_al_reference] = {62};
    answers[query_temperature_correction] = {3};

    EXPECT_EQ(io.read_tab_0(*device), io_success);
    EXPECT_EQ(settings->short_address_given, 1u);
    EXPECT_EQ(settings->short_address, 0x15);
    // The sensor's table 11 has six entries, yet four are fetched, so the image is shorter than
    // the table on the device.
    EXPECT_EQ(settings->tables[11], run(4, 0x60));  // feature 30: four cells

    EXPECT_EQ(io.read_tab_2(*device), io_success);
    EXPECT_EQ(settings->auto_control, 2);
    EXPECT_EQ(settings->reference_light_level, 62);
    std::vector<uint8_t> light = run(13, 0x10);
    // The light tab joins two tables: cells 0 to 3 come from table 8 and the rest from table 9.
    // The expected image is 0x80 to 0x83 followed by 0x14 to 0x1C.
    for (size_t i = 0; i < 4; ++i) light[i] = static_cast<uint8_t>(0x80 + i);  // the destinations of table 8
    EXPECT_EQ(settings->tables[9], light);

    EXPECT_EQ(io.read_tab_3(*device), io_success);
    EXPECT_EQ(settings->temperature_correction, 3);
    EXPECT_EQ(settings->tables[10], run(11, 0x40));
    EXPECT_EQ(io.read_tab_7(*device), io_success);
    EXPECT_EQ(settings->tables[12].size(), 80u);
    EXPECT_EQ(io.read_tab_1(*device), io_success);
    EXPECT_EQ(settings->tables[8], run(14, 0x80));

    // Table 8 not answered, table 11 read: tab 5 is partial; the image stays.
    bus->korrel_tables.erase(8);
    // The first count query, for table 8, gets no reply and the second, for table 11, gets 6. The
    // values thus depend on table 8 being read first. The image from the tab 1 read survives the
    // failed one.
    answers[korrel::query_parameter_count] = {-2, 6};
    EXPECT_EQ(io.read_tab_5(*device), io_partial);
    EXPECT_EQ(settings->tables[8], run(14, 0x80));
}

TEST_F(QvSensorIo, InfraredSlotReads)
{
    features = {18};
    // Slot 9 lives in table 11: action 1 code 1 (two parameters from 16),
    // action 2 a command list at 16 + cell 11.
    std::vector<uint8_t> slot(16, 0);
    // Cell 11 holds 4, so the list of action 2 starts at 16 + 4 = 20. It has one group 1, 2, 3, 4
    // and then a group whose first byte 0x80 ends it. The image is 16 + 4 + 8 = 28 cells long.
    slot[4] = 1;
    slot[5] = 8;
    slot[6] = 0x20;
    slot[7] = 0x20;
    slot[11] = 4;
    for (uint8_t b : {0xA1, 0xA2, 0, 0}) slot.push_back(b);
    for (uint8_t b : {1, 2, 3, 4, 0x80, 0, 0, 0}) slot.push_back(b);
    bus->korrel_tables[11] = slot;
    answers[query_ir_mode] = {3};
    answers[query_ir_status] = {0};
    EXPECT_EQ(io.read_tab_4(*device, 9), 0);
    EXPECT_EQ(settings->tables[11], slot);
    // Status 0 sets the slot's bit in button_status; in the rows below a status of 0x02 leaves bit
    // 2 clear. The status is noted even when the slot's table is refused.
    EXPECT_TRUE(settings->button_status & (1u << 9));
    EXPECT_EQ(settings->ir_mode, 3);

    struct row {
        const char* name;
        std::vector<uint8_t> table;
        std::set<int> features;
        int expected;
    };
    std::vector<uint8_t> seven(16, 0);
    seven[4] = 7;
    seven[6] = 0x20;
    std::vector<uint8_t> list_end(16, 0);
    list_end[4] = 8;
    list_end[6] = 0x20;
    // The list begins at cell 16 and its first group already starts with 0x80. The group with the
    // end mark still belongs to the image, which makes it 16 + 4 = 20 cells.
    for (uint8_t b : {0x80, 9, 9, 9}) list_end.push_back(b);
    std::vector<uint8_t> open_list = list_end;
    open_list[16] = 1;  // never ends before the limit
    for (int i = 0; i < 120; ++i) open_list.push_back(1);
    const row rows[] = {
        {"value 7 without feature 18", seven, {}, 3},
        {"value 7 with feature 18: code 11 has no parameters", seven, {18}, 0},
        {"a list that ends at once", list_end, {}, 0},
        {"a list without its end", open_list, {}, 4},
    };
    for (const row& r : rows) {
        features = r.features;
        bus->korrel_tables[2] = r.table;
        // The image of the row before is removed, so a table found afterwards must come from this
        // read. The mode and status answers are queued anew because each row uses them up.
        settings->tables.erase(2);
        answers[query_ir_mode] = {1};
        answers[query_ir_status] = {0x02};
        EXPECT_EQ(io.read_tab_4(*device, 2), r.expected) << r.name;
        EXPECT_FALSE(settings->button_status & (1u << 2)) << r.name;
        if (r.expected == 0) {
            // Of the two rows that succeed, the one whose name starts with 'a' has a list and
            // gives 20 cells; the macro without parameters ends with the 16 cells of the head.
            EXPECT_EQ(settings->tables[2].size(), r.name[0] == 'a' ? 20u : 16u) << r.name;
            EXPECT_EQ(settings->tables[2][4], r.table[4]) << r.name << ": the sensor's macro number is kept";
        } else {
            EXPECT_FALSE(settings->has_table(2)) << r.name;
        }
    }
    // A slot table with an unanswered entry: the table read failed.
    bus->korrel_tables[2] = seven;
    answers[korrel::query_parameter_count] = {10};
    // Seven entries are answered and the eighth is not. The result 1 keeps a failed table read
    // apart from 3 and 4, where the bytes arrived but the action could not be followed.
    answers[korrel::query_parameter] = {0, 0, 0, 0, 0, 0, 0, -2};
    EXPECT_EQ(io.read_tab_4(*device, 2), 1);
}

TEST_F(QvSensorIo, SlotWritesSkipUnchangedTablesButTheirOwn)
{
    features = {18};
    for (uint8_t t : {1, 3, 12}) {
        settings->tables[t] = run(16, t);
        bus->korrel_tables[t] = run(16, 0);
    }
    // The page is a copy, so changing it leaves the device's settings as the state to compare
    // with. Table 12 then differs from its held image, while 1 and 3 are equal to theirs.
    S page = *settings;
    page.tables[12][0] = 0x77;  // changed
    // Slot 3 is sent because it was asked for and table 12 because it changed; table 1 is neither
    // and stays unsent. Slot 255 stands for no particular slot and sends the unchanged tables too.
    EXPECT_EQ(io.write_tab_4(*device, page, 3), io_success);
    EXPECT_EQ(tables_written(), (std::set<int>{3, 12}));

    bus->block_writes.clear();
    EXPECT_EQ(io.write_tab_4(*device, page, 255), io_success);
    EXPECT_EQ(tables_written(), (std::set<int>{1, 3, 12}));

    // A macro action's macro number goes out as it is held.
    page.tables[1][4] = 7;
    page.tables[1][6] = 0x20;
    EXPECT_EQ(io.write_tab_4(*device, page, 1), io_success);
    EXPECT_EQ(bus->korrel_tables[1][4], 7);
    // A file of an earlier version holds the macro's kind 11 there: it goes
    // out as the sensor's macro number 7.
    page.tables[1][4] = 11;
    EXPECT_EQ(io.write_tab_4(*device, page, 1), io_success);
    EXPECT_EQ(bus->korrel_tables[1][4], 7);
}

TEST_F(QvSensorIo, LightTabWrite)
{
    settings->tables[9] = run(13, 0x10);
    settings->tables[8] = run(14, 0x80);
    settings->auto_control = 1;
    settings->reference_light_level = 62;
    // Without feature 14 nothing of the tab is sent.
    EXPECT_EQ(io.write_tab_2(*device, *settings), io_command_failed);
    EXPECT_TRUE(bus->wire.empty());

    features = {14, 19};
    EXPECT_EQ(io.write_tab_2(*device, *settings), io_success);
    EXPECT_EQ(bus->korrel_tables[9], run(13, 0x10));
    EXPECT_EQ(sent_with(store_auto_light_mode), (std::vector<int>{1}));
    EXPECT_EQ(sent_with(store_al_reference), (std::vector<int>{62}));
    // Entries 0..3 also as table 8, and into its image.
    EXPECT_EQ(std::vector<uint8_t>(bus->korrel_tables[8].begin(), bus->korrel_tables[8].begin() + 4), run(4, 0x10));
    EXPECT_EQ(std::vector<uint8_t>(settings->tables[8].begin(), settings->tables[8].begin() + 4), run(4, 0x10));

    // Sub-id 1012: entries 0..3 of table 9, then entry 12 through the pointer.
    bus->wire.clear();
    // With the bus's tables emptied, a cell that isn't sent shows as padding. Entry 12 arrives as
    // 0x10 + 12 = 0x1C, and the 0 at entry 4 shows that the cells in between were skipped.
    bus->korrel_tables.clear();
    device->set_extype(1012);
    settings->auto_control = 0;
    EXPECT_EQ(io.write_tab_2(*device, *settings), io_success);
    EXPECT_EQ(bus->korrel_tables[9].size(), 13u);
    EXPECT_EQ(bus->korrel_tables[9][12], 0x1C);
    EXPECT_EQ(bus->korrel_tables[9][4], 0);  // entries 4..11 not sent
    EXPECT_TRUE(sent_with(store_al_reference).empty());  // auto light mode 0 with feature 19
}

TEST_F(QvSensorIo, EmptyImagesAndDevicesWithoutAddressSendNothing)
{
    EXPECT_EQ(io.write_tab_1(*device, *settings), io_command_failed);
    EXPECT_EQ(io.write_tab_3(*device, *settings), io_command_failed);
    EXPECT_TRUE(bus->wire.empty());

    // Table 8 is given an image so that the write below fails for its address and not for missing
    // data. The same missing address is reported as io_not_supported by the reads.
    settings->tables[8] = run(14, 0);
    device->short_address = 255;
    EXPECT_EQ(io.write_tab_1(*device, *settings), io_command_failed);
    EXPECT_EQ(io.read_tab_1(*device), io_not_supported);
    EXPECT_EQ(io.read_basics(*device), io_not_supported);
    EXPECT_TRUE(bus->wire.empty());
}

TEST_F(QvSensorIo, GeneralTabWrite)
{
    features = {12, 15, 31};
    settings->short_address_given = 0;
    settings->mode_byte = 0x21;
    settings->event_address = 0x0B;
    // The bit marks the access mode and EM address as held, the state that a complete read_basics
    // leaves behind.
    settings->validity.set(S::mode_bit);
    settings->tables[11] = {1, 2, 3, 4};
    EXPECT_EQ(io.write_tab_0(*device, *settings), io_success);
    EXPECT_EQ(sent_with(set_short_address_mode), (std::vector<int>{0}));
    EXPECT_EQ(sent_with(store_sensor_access_mode), (std::vector<int>{0x21}));
    EXPECT_EQ(sent_with(store_em_address), (std::vector<int>{0x0B}));
    // Entry 2 of table 11 alone.
    EXPECT_EQ(bus->korrel_tables[11], (std::vector<uint8_t>{0, 0, 3}));
}

TEST_F(QvSensorIo, AnAbortPassesOutOfReadsAndWrites)
{
    // Feature 15 is needed for read_basics to reach the access mode query at all. An abort must
    // leave as an exception: turned into a result code, it would look like a silent sensor and the
    // caller would carry on.
    features = {15};
    abort_on = query_sensor_access_mode;
    EXPECT_THROW(io.read_basics(*device), DALIOperationAborted);
    abort_on = korrel::query_parameter_count;
    EXPECT_THROW(io.read_tab_1(*device), DALIOperationAborted);
    EXPECT_THROW(io.read_tab_4(*device, 0), DALIOperationAborted);
    abort_on = korrel::store_channel_selector;
    // Without an image for table 8 the write would return before its first message, and the abort
    // would not be reached.
    settings->tables[8] = run(14, 0);
    EXPECT_THROW(io.write_tab_1(*device, *settings), DALIOperationAborted);
}

TEST_F(QvSensorIo, EstimatesFollowTheImages)
{
    device->ident_read = true;
    EXPECT_EQ(io.get_read_step_estimate(*device, 5, -1), 7);
    // As long as table 8 isn't held the estimate is 23; with its 14 cells known it becomes 22.
    // Estimates can thus change between two reads of the same device.
    EXPECT_EQ(io.get_read_step_estimate(*device, 6, -1), 23);
    settings->tables[8] = run(14, 0);
    EXPECT_EQ(io.get_read_step_estimate(*device, 6, -1), 22);
    EXPECT_EQ(io.get_read_step_estimate(*device, 7, -1), 24 - 2 - 6 + 8);
    EXPECT_EQ(io.get_read_step_estimate(*device, 12, -1), 95 + 2);
    settings->tables[11] = run(20, 0);
    EXPECT_EQ(io.get_read_step_estimate(*device, 9, 9), 30);
    device->ident_read = false;
    // Slot 0 has no image and counts 24; a device whose ident_read is false adds another 23,
    // giving 47.
    EXPECT_EQ(io.get_read_step_estimate(*device, 9, 0), 24 + 23);
}

TEST_F(QvSensorIo, DaylightReadRefreshesTheSensorsOfItsBus)
{
    // Sensors 5, 6 and 7 on the bus; the one with id 6 already has its basics.
    const auto add = [&](int type, uint8_t address) {
        device_ptr d = network->get_or_add_sub_device(type, address, 4);
        d->type = type;
        auto s = std::make_shared<S>();
        d->settings = s;
        return s;
    };
    const auto s5 = settings;
    const auto s6 = add(6, 10);
    const auto s7 = add(7, 11);
    // The set mode_bit marks sensor 6 as already read, which is what makes the refresh pass it
    // over.
    s6->validity.set(S::mode_bit);
    refresh_network_qv_sensors(*device, qv_refresh::basics_5_6);
    // Only the version query of sensor 5 reached the bus (no feature 15).
    std::set<int> asked;
    for (const wire_message& m : bus->wire)
        if (static_cast<uint8_t>(m.data) == korrel::query_version) asked.insert(static_cast<int>((m.data >> 8) & 0xFF));
    // The address byte is twice the short address plus 1: 7 is the sensor at 3. Sensor 6 at 10
    // would show as 21 and sensor 7 at 11 as 23. The latter isn't part of this refresh.
    EXPECT_EQ(asked, (std::set<int>{7}));
    EXPECT_EQ(s5->mode_byte, 1);
    EXPECT_EQ(device->settings.get(), s5.get());  // filled in place, never replaced

    bus->wire.clear();
    asked.clear();
    answers[korrel::query_version] = {0x25};
    refresh_network_qv_sensors(*device, qv_refresh::basics_and_light_5_7);
    for (const wire_message& m : bus->wire)
        if (static_cast<uint8_t>(m.data) == korrel::query_version) asked.insert(static_cast<int>((m.data >> 8) & 0xFF));
    // Sensor 5 is asked again and sensor 7 for the first time. Sensor 6 is still passed over for
    // its basics, yet it takes part in the light read, which selects a table once for each of the
    // three sensors.
    EXPECT_EQ(asked, (std::set<int>{7, 23}));
    // The light tab of the three sensors (none holds table 9).
    EXPECT_EQ(sent_with(korrel::store_channel_selector).size(), 3u);
}

TEST_F(QvSensorIo, RecordRoundTripAndOlderRecords)
{
    S s;
    s.mode_byte = 0x21;
    s.event_address = 0x0B;
    s.short_address = 0x15;
    s.short_address_given = 1;
    s.temperature_correction = 4;
    s.tables[8] = run(15, 1);
    s.tables[12] = run(80, 0);
    s.button_status = 0x205;
    s.ir_mode = 3;
    s.auto_control = 2;
    s.reference_light_level = 62;
    platform::CArchive out;
    s.Serialize(out);
    S back;
    platform::CArchive in(out.buffer());
    back.Serialize(in);
    EXPECT_EQ(in.remaining(), 0u);
    EXPECT_EQ(back.tables, s.tables);
    EXPECT_EQ(back.button_status, 0x205u);
    EXPECT_EQ(back.reference_light_level, 62);
    EXPECT_EQ(back.short_address_given, 1u);
    EXPECT_FALSE(back.validity.test(S::first_tab_bit));

    const auto record = [](uint32_t version, bool repeated = false) {
        platform::CArchive ar;
        // The qualified call writes the base part alone, so the sensor's own fields can be laid
        // out by hand after it.
        other_settings().BaseDeviceSettings::Serialize(ar);
        ar.write_u32(version);
        for (int i = 0; i < 3; ++i) ar.write_u8(static_cast<uint8_t>(i + 1));
        ar.write_u32(0);
        ar.write_u8(0);
        ar.write_u32(2);
        ar.write_u32(9);
        ar.write_u32(2);
        ar.write_u8(7);
        ar.write_u8(8);
        // The second table has number 10, or 9 again for the refused case. Its length word and
        // single byte are the same either way, so the repeated number is the sole difference.
        ar.write_u32(repeated ? 9 : 10);
        ar.write_u32(1);
        ar.write_u8(9);
        // From version 2 on a record goes on with the button status and one more byte. A version 1
        // record ends before them, and the loader must not read past that end.
        if (version >= 2) {
            ar.write_u32(0x11);
            ar.write_u8(2);
        }
        return ar.buffer();
    };
    S v2;
    platform::CArchive in2(record(2));
    v2.Serialize(in2);
    EXPECT_EQ(v2.tables[9], (std::vector<uint8_t>{7, 8}));
    EXPECT_EQ(v2.tables[10], (std::vector<uint8_t>{9}));
    // A table twice in one record refuses the file.
    S twice;
    platform::CArchive in_twice(record(2, true));
    EXPECT_THROW(twice.Serialize(in_twice), platform::CUserException);
    EXPECT_EQ(v2.button_status, 0x11u);
    // Loading a version 2 record marks bits 2 to 9 and 13 to 23 as held and leaves 10 to 12 clear.
    for (unsigned b = 2; b <= 23; ++b) EXPECT_EQ(v2.validity.test(b), b <= 9 || b >= 13) << b;
    S v1;
    platform::CArchive in1(record(1));
    v1.Serialize(in1);
    EXPECT_EQ(in1.remaining(), 0u);
    S v4;
    platform::CArchive in4(record(4));
    // Version 4 is refused as too new. The settings then hold no table 3, and table_at throws for
    // it, whereas indexing tables directly would create an empty one.
    EXPECT_THROW(v4.Serialize(in4), platform::CUserException);
    EXPECT_THROW(v4.table_at(3), std::out_of_range);
}

TEST_F(QvSensorIo, OlderRecordsHandTheirLightValuesToTheSettings)
{
    EXPECT_TRUE(take_old_qv_light_values(*device, 2, 62));
    EXPECT_EQ(settings->auto_control, 2);
    EXPECT_EQ(settings->reference_light_level, 62);
    // Values the settings hold already stay; a missing value changes nothing.
    EXPECT_TRUE(take_old_qv_light_values(*device, 1, std::nullopt));
    EXPECT_EQ(settings->auto_control, 2);
    // Validity decides, not the value: 62 is still stored, but with its bit cleared the old
    // record's 40 may replace it.
    settings->validity.reset(S::reference_level_bit);
    EXPECT_TRUE(take_old_qv_light_values(*device, std::nullopt, 40));
    EXPECT_EQ(settings->reference_light_level, 40);
    device->settings = std::make_shared<other_settings>();
    EXPECT_FALSE(take_old_qv_light_values(*device, 1, 1));
}

// A new offline sensor gets its product's factory tables and feature bits.
TEST_F(QvSensorIo, OfflineDefaultsFollowTheProduct)
{
    using table = std::vector<uint8_t>;
    const table motion_15{255, 0, 0, 0, 5, 255, 0, 66, 2, 66, 40, 0, 0, 125, 100};
    // Differs from the 15-cell table in cell 5, 170 against 255, and in the added cell 15.
    const table motion_16{255, 0, 0, 0, 5, 170, 0, 66, 2, 66, 40, 0, 0, 125, 100, 255};
    struct row {
        int type, product;
        const char* suffix;  // null: a suffix the device does not hold as known
        uint8_t features, mode;
        std::vector<uint32_t> tables;
        table table8;
    } rows[] = {
        {5, 1011, "", 11, 1, {8}, motion_15},
        {5, 1013, "-GL", 11, 0x11, {8}, motion_15},
        {5, 1013, "", 11, 1, {8}, motion_15},
        {5, 1013, nullptr, 11, 1, {8}, motion_15},
        {5, 1012, "", 3, 1, {8}, motion_16},
        {5, 1026, "", 3, 1, {8}, motion_16},
        {5, 1014, "", 3, 1, {}, {}},
        {5, 0, "", 11, 1, {8, 9, 10, 11}, motion_16},
        {6, 0, "", 7, 1, {}, {}},
        {7, 0, "", 2, 1, {}, {}},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(testing::Message() << r.product << " suffix " << (r.suffix ? r.suffix : "(not known)"));
        device->type = r.type;
        device->set_extype(r.product);
        // A suffix not known: the text is there, its validity bit is not.
        device->article_suffix = r.suffix ? r.suffix : "-GL";
        device->validity.clear_bits_from_mask(device_valid::article_suffix);
        if (r.suffix) device->set_valid(device_valid::article_suffix);
        device->features = 0;
        *settings = S();
        // The 9s are values that no row expects, so mode and event address pass if the call really
        // sets them. The device's features are zeroed above for the same reason.
        settings->mode_byte = 9;
        settings->event_address = 9;
        ASSERT_TRUE(init_qv_offline_settings(*device)) << r.product;
        EXPECT_EQ(settings->mode_byte, r.mode) << r.product;
        EXPECT_EQ(settings->event_address, 0);
        EXPECT_TRUE(settings->validity.test(S::mode_bit) && settings->validity.test(S::short_address_bit));
        EXPECT_EQ(device->features, r.features) << r.product;
        std::vector<uint32_t> held;
        for (const auto& [number, bytes] : settings->tables) held.push_back(number);
        EXPECT_EQ(held, r.tables) << r.product;
        if (!r.table8.empty()) EXPECT_EQ(settings->table_at(8), r.table8) << r.product;
    }
    // The other products of type 5: the light and temperature tables and automatic light control.
    device->type = 5;
    device->set_extype(0);
    *settings = S();
    ASSERT_TRUE(init_qv_offline_settings(*device));
    EXPECT_EQ(settings->auto_control, 1);
    EXPECT_EQ(settings->reference_light_level, 62);
    EXPECT_EQ(settings->table_at(11), (table{255, 0}));
    EXPECT_TRUE(settings->validity.test(S::auto_control_bit) && settings->validity.test(S::reference_level_bit));

    // Feature 30 adds the longer table 11 and table 12.
    features = {30};
    *settings = S();
    ASSERT_TRUE(init_qv_offline_settings(*device));
    // Four cells match the number the general tab reads from table 11 when feature 30 is present.
    EXPECT_EQ(settings->table_at(11), (table{255, 0, 0, 0}));
    EXPECT_EQ(settings->table_at(12), table(80, 0));

    device->settings = std::make_shared<other_settings>();
    EXPECT_FALSE(init_qv_offline_settings(*device)) << "other settings are left alone";
}

// The macro pairs {sensor code, macro number}: five for every sensor, two
// more with feature 18; a missing device has the five.
TEST_F(QvSensorIo, MacroPairsByDeviceAndForNone)
{
    const auto pairs = [](const std::vector<qv_macro_pair>& table) {
        std::vector<std::pair<int, int>> out;
        for (const qv_macro_pair& p : table) out.emplace_back(p.device_code, p.number);
        return out;
    };
    const std::vector<std::pair<int, int>> five{{1, 1}, {3, 3}, {4, 4}, {5, 5}, {8, 8}};
    std::vector<std::pair<int, int>> seven = five;
    // The added pairs {6, 10} and {7, 11} belong to feature 18. The last pair is the one behind
    // the infrared slot's value 7, which is refused without that feature.
    seven.insert(seven.end(), {{6, 10}, {7, 11}});
    EXPECT_EQ(pairs(qv_macro_table(std::shared_ptr<CDALIDevice>())), five);
    EXPECT_EQ(pairs(qv_macro_table(device)), five);
    features = {18};
    EXPECT_EQ(pairs(qv_macro_table(device)), seven);
    // Feature 18 is still switched on here, so a null device gets the five pairs because no
    // feature is looked up for it.
    EXPECT_EQ(pairs(qv_macro_table(std::shared_ptr<CDALIDevice>())), five) << "no device, no feature";
}

// A Korrel table preset with defaults: the first `count` cells (a byte) hold
// the default bytes and are present, the rest are empty; the entry count is
// the count.
TEST(QvSensorSettings, APresetKorrelTableHoldsItsDefaults)
{
    // Three defaults are offered with a count of 2, so the 32 is left out. Cell 1 is present
    // although its value is 0: presence follows the count, not the value.
    const KorrelParameterTable t(9, {255, 0, 32}, 2);
    EXPECT_EQ(t.table_number, 9);
    EXPECT_EQ(t.entry_count, 2);
    ASSERT_TRUE(t[0].has_value() && t[1].has_value());
    EXPECT_EQ(t[0].value(), 255);
    EXPECT_EQ(t[1].value(), 0);
    EXPECT_FALSE(t[2].has_value());
    // The count is cut to a byte before it is used, 300 - 256 = 44, so cell 43 is the last one
    // present even though defaults for 300 cells were given.
    const KorrelParameterTable wide(8, std::vector<uint8_t>(300, 7), 300);  // 300 as a byte: 44
    EXPECT_EQ(wide.entry_count, 44);
    EXPECT_TRUE(wide[43].has_value());
    EXPECT_FALSE(wide[44].has_value());
}
