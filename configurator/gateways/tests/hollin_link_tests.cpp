// The gateway's register I/O over the whole road: the gateway node, the
// bus-server interface, the real access library and bus server with its
// Modbus/TCP gateway link, and a Modbus server (pymodbus) on 127.0.0.1:502
// that holds the gateway's registers.

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QTimeEdit>
#include <QTimer>

#include <signal.h>
#include <sys/types.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <thread>

#include "common/firmware/firmware_package.h"
#include "common/firmware/memory_block.h"
#include "common/firmware/tests/file_peer.h"
#include "common/firmware/tests/test_secrets.h"
#include "configurator/bus/braxmoor.h"
#include "configurator/bus/bus_services.h"
#include "configurator/firmware/bootloader_target.h"
#include "configurator/firmware/firmware_updater.h"
#include "configurator/firmware/tests/gateway_peer.h"
#include "configurator/bus/tests/session_test.h"
#include "configurator/gateways/hollin_io.h"
#include "configurator/gateways/hollin_network.h"
#include "configurator/gateways/hollin_settings.h"
#include "configurator/gateways/pages/hollin_dialogs.h"
#include "configurator/gateways/pages/hollin_dialogs_logic.h"
#include "configurator/gateways/pages/hollin_page.h"
#include "configurator/gateways/pages/hollin_panels.h"
#include "configurator/gateways/pages/hollin_page_logic.h"
#include "configurator/gateways/pages/hollin_schedules_panel.h"
#include "configurator/gateways/pages/hollin_ta_dialogs.h"
#include "configurator/gateways/pages/hollin_trigger_actions_panel.h"
#include "platform/system/folders.h"
#include "platform/system/process.h"

namespace fs = std::filesystem;
using namespace std::chrono;

namespace {

// Holds the access library and bus server that SetUp names to set_library_folder, found as the
// sibling "bin" of the folder the test program runs from.
const fs::path bin_folder = platform::executable_folder().parent_path() / "bin";

// The windows run offscreen; their message boxes take the default answer.
QApplication& app()
{
    // QApplication keeps references to argc and argv for its whole life, so these are static and
    // argv ends with the null pointer C programs expect.
    static int argc = 1;
    static char name[] = "gateway_link_tests";
    static char* argv[] = {name, nullptr};
    // Must come before the QApplication is built, which picks its platform then. A platform
    // already set in the environment is kept.
    if (!std::getenv("QT_QPA_PLATFORM")) ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    // Built on the first call and shared by later ones, since Qt allows one application object per
    // process. It is not deleted, so it outlives the tests.
    static QApplication* a = new QApplication(argc, argv);
    return *a;
}

// The registers the peer holds, per unit: plain registers (bytes go high
// byte first) and the gateway's tables, whose entry i answers at register
// first + i.
struct gateway_map {
    // Unit, then first register of a block, then the block's words. A second block put at the same
    // unit and register replaces the first.
    std::map<int, std::map<int, std::vector<uint16_t>>> units;
    // One table: the registers each entry spans, and the words of its entries by index.
    struct table_t {
        int words;
        std::vector<std::vector<uint16_t>> entries;
    };
    std::map<int, std::map<int, table_t>> tables;

    // Pairs bytes high byte first, so {1, 0, 0, 25} gives 0x0100 and 0x0019. A last odd byte is
    // dropped, so blocks must have an even length.
    static std::vector<uint16_t> to_words(const std::vector<uint8_t>& b)
    {
        std::vector<uint16_t> words;
        for (size_t i = 0; i + 1 < b.size(); i += 2) words.push_back(uint16_t(b[i] << 8 | b[i + 1]));
        return words;
    }
    void bytes(int unit, int reg, const std::vector<uint8_t>& b) { units[unit][reg] = to_words(b); }
    void words(int unit, int reg, std::vector<uint16_t> w) { units[unit][reg] = std::move(w); }
    // per counts registers and entry returns bytes, so entry must give 2 * per of them: a schedule
    // has per 7 and 14 bytes. The lengths are not compared here.
    void table(int first, int per, int n, const std::function<std::vector<uint8_t>(int)>& entry, int unit = 0)
    {
        table_t t{per, {}};
        for (int i = 0; i < n; ++i) t.entries.push_back(to_words(entry(i)));
        tables[unit][first] = std::move(t);
    }
    static std::string list(const std::vector<uint16_t>& w)
    {
        std::string out = "[";
        for (size_t i = 0; i < w.size(); ++i) out += (i ? "," : "") + std::to_string(w[i]);
        return out + "]";
    }
    // Builds the text the peer loads: "blocks" maps unit to first register to a word list, and
    // "tables" maps unit to first register to the entry size and the entries. Units and registers
    // become quoted strings because JSON keys must be strings. The first_ flags put a comma before
    // each member but the first.
    std::string json() const
    {
        std::string out = "{\"blocks\":{";
        bool first_unit = true;
        for (const auto& [unit, ranges] : units) {
            out += (first_unit ? "\"" : ",\"") + std::to_string(unit) + "\":{";
            first_unit = false;
            bool first_range = true;
            for (const auto& [reg, w] : ranges) {
                out += (first_range ? "\"" : ",\"") + std::to_string(reg) + "\":" + list(w);
                first_range = false;
            }
            out += "}";
        }
        out += "},\"tables\":{";
        // The flag is used again for the second object, whose first unit must not start with a
        // comma.
        first_unit = true;
        for (const auto& [unit, ts] : tables) {
            out += (first_unit ? "\"" : ",\"") + std::to_string(unit) + "\":{";
            first_unit = false;
            bool first_table = true;
            for (const auto& [reg, t] : ts) {
                out += (first_table ? "\"" : ",\"") + std::to_string(reg) + "\":{\"words\":" + std::to_string(t.words) +
                       ",\"entries\":[";
                for (size_t i = 0; i < t.entries.size(); ++i) out += (i ? "," : "") + list(t.entries[i]);
                out += "]}";
                first_table = false;
            }
            out += "}";
        }
        return out + "}}";
    }
};

// Builds 64 bytes, or 32 registers: name in 0 to 28, instance number in 29, serial in 32 to 35,
// article in 36 to 39, version in 41 to 43 and article suffix in 46 and 47. Tests index into this
// layout, so a moved field changes their expectations too.
std::vector<uint8_t> identity_block(uint32_t serial)
{
    std::vector<uint8_t> b(64, 0);
    const std::string name = "Gateway Nord";
    std::copy(name.begin(), name.end(), b.begin());
    for (size_t i = name.size(); i < 29; ++i) b[i] = 0xFF;
    b[29] = 1;
    // Stores the highest byte first: serial 123456 is 0x0001E240 and becomes 00 01 E2 40 at bytes
    // 32 to 35, which are registers 16 and 17 of the block.
    for (int i = 0; i < 4; ++i) b[size_t(32 + i)] = uint8_t(serial >> (24 - 8 * i));
    const uint32_t article = 4810123;
    for (int i = 0; i < 4; ++i) b[size_t(36 + i)] = uint8_t(article >> (24 - 8 * i));
    b[41] = 7;  // build
    b[42] = 2;  // minor
    b[43] = 3;  // major
    b[46] = '-';
    b[47] = 'B';
    return b;
}

// The blocks every gateway answers.
gateway_map fixed_blocks()
{
    gateway_map m;
    m.bytes(0, hollin_register::line_polling, {1, 0, 0, 0, 1, 0, 0, 0});
    m.bytes(0, hollin_register::network, {1, 192, 168, 1, 23, 255, 255, 255, 0, 192, 168, 1, 1, 0});
    m.bytes(0, hollin_register::system_info, identity_block(123456));
    m.bytes(0, hollin_register::rtc, std::vector<uint8_t>(24, 3));
    // Low byte first, like the polling words: flags 0x80 and zone 25.
    m.bytes(0, hollin_register::time_zone, {0x80, 0, 25, 0});
    std::vector<uint8_t> zones(60);
    // Neighbouring zones get different values, so a read or write that lands one byte off shows in
    // the comparison.
    for (size_t i = 0; i < 60; ++i) zones[i] = uint8_t(i % 17);
    m.bytes(0, hollin_register::zones, zones);
    std::vector<uint8_t> circadian(104, 0xFF);
    // The group masks and colour temperatures are high byte first, unlike the polling and time
    // zone words: 00 0F is mask 0x000F and 19 64 is 6500.
    circadian[0] = 0x00;
    circadian[1] = 0x0F;  // line 0: groups 0..3
    circadian[8] = 0x19;
    circadian[9] = 0x64;  // 6500 K at 00:00
    m.bytes(0, hollin_register::circadian, circadian);
    return m;
}

std::vector<uint8_t> free_schedule() { return {0x7F, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}; }
// An occupied 14-byte entry. The tests tell entries apart by the minute in byte 1, which shows
// where a packed entry came from.
std::vector<uint8_t> schedule(uint8_t minute) { return {0x80, minute, 7, 0x7F, 0x0F, 0xFF, 0x7F, 0xFF, 0xFF, 0xFF, 0x01, 0x00, 0xFF, 0x00}; }
// Three registers per sensor; byte 1 holds the address, which marks the entry in the checks.
std::vector<uint8_t> sensor(uint8_t address) { return {0, address, 0xFF, 0xFF, 0, 0}; }
std::vector<uint8_t> free_sensor() { return {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}; }
// Byte 4 holds a short address as 2 * address + 1, so entry 4 carries 9 there.
std::vector<uint8_t> trigger(int i) { return {0xFF, 0, 0x40, 1, uint8_t(2 * i + 1), 0, 0, 0, 0, 0, 2, 0xFF, 0, 0, 0, 0}; }

// Each test gets its own Modbus peer process, a fresh register map and an opened bus-server
// connection. SetUp goes in that order because opening the gateway needs a listening peer, and
// TearDown goes backwards. The peer takes the fixed port 502, so two of these tests cannot run at
// the same time on one machine.
class GatewayLink : public session_test {
protected:
    GatewayLink() : session_test("gateway_link") {}

    void SetUp() override
    {
        session_test::SetUp();
        set_library_folder(bin_folder.string());
        map_path_ = home_ / "map.json";
        // Written before the peer starts, which gets the map's path on its command line.
        write_map(fixed_blocks());
        // The peer's signal that it is up: SetUp waits until this file exists before it opens the
        // connection.
        const fs::path ready = home_ / "ready";
        auto pid = platform::spawn_process("/usr/bin/python3",
                                           {(fs::path(GATEWAY_TEST_SOURCE_DIR) / "hollin_modbus_peer.py").string(),
                                            map_path_.string(), ready.string()});
        // A failed assertion leaves SetUp with peer_ still 0, so TearDown has no process to end.
        ASSERT_TRUE(pid) << "python3 cannot be started";
        peer_ = *pid;
        const auto until = steady_clock::now() + seconds(25);
        while (!fs::exists(ready)) {
            // A wait of 0 ms is just a poll. A status means the peer has already ended, which is
            // reported at once instead of after the 25 seconds.
            const auto status = platform::wait_process(peer_, 0);
            if (status) {
                // The process has been waited for, so its id may be given to another one; clearing
                // it keeps TearDown from signalling that id.
                peer_ = 0;
                FAIL() << "the Modbus peer ended with status " << *status
                       << " (2: python3-pymodbus is not installed; 3: port 502 is taken)";
            }
            ASSERT_LT(steady_clock::now(), until) << "the Modbus peer did not start";
            std::this_thread::sleep_for(milliseconds(20));
        }
        platform::MSG msg;
        // In the Win32 model, looking for a message gives a thread its message queue. This is done
        // before the thread's id is handed out, so that messages posted to it have a queue to
        // arrive in.
        platform::PeekMessage(&msg);
        set_application_thread_id(platform::GetCurrentThreadId());
        bus_ = std::make_shared<Braxmoor>();
        // A positive result is an open port; a closed one has a handle of 0 or less.
        ASSERT_GT(bus_->open_named(L"127.0.0.1", true), 0);
    }
    void TearDown() override
    {
        // Null when SetUp stopped before it created the interface, as TearDown also runs after a
        // failed SetUp.
        if (bus_) {
            int32_t idle_ms = 1100;
            bus_->set_server_property(1, &idle_ms);
            bus_->close_port();
        }
        // Withdrawn after the port is closed, so the id stays set while the connection is being
        // shut down.
        set_application_thread_id(0);
        // The test for a positive id matters: kill with pid 0 would send the signal to the whole
        // process group, the test program included.
        if (peer_ > 0) {
            ::kill(peer_, SIGTERM);
            // Waits up to five seconds for the peer to end, so that port 502 is free again when
            // the next test starts its own.
            platform::wait_process(peer_, 5000);
        }
        session_test::TearDown();
    }

    // The temporary stream is closed at the end of the statement, so the file is complete before a
    // caller asks the peer to load it. The running peer keeps its old registers until then.
    void write_map(const gateway_map& m) { std::ofstream(map_path_) << m.json(); }
    // The peer takes a new register map.
    void load(const gateway_map& m, CDALIDevice& node)
    {
        write_map(m);
        // Writing 1 to register 0 of unit 254 makes the peer load the map file again. The value is
        // high byte first, like the other register bytes.
        const uint8_t one[2] = {0, 1};
        // A failed assertion here ends load but not the calling test, which goes on with the
        // failure recorded.
        ASSERT_TRUE(hollin_write_registers(node, 0, 1, one, 254));
    }
    // Returns the raw bytes, two per register, so a register at offset n starts at byte 2 * n. A
    // failed read is recorded against the test and the buffer still comes back with its full size.
    std::vector<uint8_t> registers(CDALIDevice& node, uint16_t first, uint16_t count, uint16_t unit = 0)
    {
        std::vector<uint8_t> b(size_t(2) * count);
        EXPECT_TRUE(hollin_read_registers(node, first, count, b.data(), unit)) << first;
        return b;
    }

    fs::path map_path_;
    // 0 while there is no peer to end.
    pid_t peer_ = 0;
    std::shared_ptr<Braxmoor> bus_;
};

// Building the node is enough to read its identity: no read is called before the checks. The
// second half writes the network settings, name and instance number and reads the registers back
// through the same connection.
TEST_F(GatewayLink, ANodeBuiltOnTheOpenedInterfaceReadsItsIdentity)
{
    auto node = make_hollin_network(bus_);
    auto& gateway = dynamic_cast<DALIHollin&>(*node);
    EXPECT_EQ(gateway.name, L"Gateway Nord");  // the 0xFF bytes end the name
    EXPECT_EQ(gateway.get_ip_address(), L"127.0.0.1");
    EXPECT_EQ(gateway.article_number, 4810123);
    EXPECT_EQ(gateway.article_suffix, "-B");
    EXPECT_FALSE(gateway.article_lacks_b_suffix());
    EXPECT_EQ(gateway.ident_low, 123456u);
    EXPECT_EQ(get_hollin_instance_number(gateway), 1);
    // The lines share the gateway's interface object, so they talk over the same open port.
    EXPECT_EQ(gateway.get_lines()[2]->bus_interface, bus_);

    hollin_network_config config;
    ASSERT_TRUE(hollin_read_network_config(gateway, config));
    EXPECT_EQ(config, (hollin_network_config{1, 0xC0A80117, 0xFFFFFF00, 0xC0A80101}));
    config.address = 0xC0A80118;
    ASSERT_TRUE(hollin_write_network_config(gateway, config));
    EXPECT_EQ(registers(gateway, hollin_register::network, 7),
              (std::vector<uint8_t>{1, 192, 168, 1, 24, 255, 255, 255, 0, 192, 168, 1, 1, 0}));

    // The name field has 29 bytes, so 40 characters are cut to 29. Byte 29 behind it is the
    // instance number and must keep its 1.
    ASSERT_TRUE(hollin_write_name(gateway, std::string(40, 'n')));
    const auto info = registers(gateway, hollin_register::system_info, 32);
    EXPECT_EQ(std::string(info.begin(), info.begin() + 29), std::string(29, 'n'));
    EXPECT_EQ(info[29], 1);
    ASSERT_TRUE(hollin_write_name(gateway, "abc"));
    // A short name is ended with a 0 byte. Without it the 'n' left at byte 3 by the longer name
    // would still belong to the name.
    EXPECT_EQ(registers(gateway, hollin_register::system_info, 32)[3], 0);
    EXPECT_EQ(gateway.name, L"abc");
    ASSERT_TRUE(hollin_write_instance_number(gateway, 5));
    EXPECT_EQ(get_hollin_instance_number(gateway), 5);
}

// The same writes through the logic behind the dialogs, without a window: the input is checked
// first, and the resulting config is passed on to be written.
TEST_F(GatewayLink, TheDialogsWriteTheNetworkSettingsAndInstanceNumber)
{
    auto node = make_hollin_network(bus_);
    auto& gateway = dynamic_cast<DALIHollin&>(*node);
    const auto check = hollin_check_network_settings(hollin_address_choice::fixed,
                                                     {0xC0A80119, 0xFFFFFF80, 0xC0A80101});
    ASSERT_TRUE(check.config);
    const auto changed = hollin_change_network_settings(gateway, *check.config);
    EXPECT_TRUE(changed.ok);
    // rfind with position 0 tests for a prefix, so text may follow the sentence.
    EXPECT_EQ(changed.message.rfind(L"The network settings are saved.", 0), 0u);
    // The first byte has gone from 1 to 0 because the address choice is a fixed one.
    EXPECT_EQ(registers(gateway, hollin_register::network, 7),
              (std::vector<uint8_t>{0, 192, 168, 1, 25, 255, 255, 255, 128, 192, 168, 1, 1, 0}));
    // Leading zeros are accepted and the text is read as decimal 7.
    EXPECT_TRUE(hollin_set_instance_number(gateway, L"0007").ok);
    EXPECT_EQ(get_hollin_instance_number(gateway), 7);
}

// Runs a list of cases on one node. For each case the peer gets a fresh map and the node empty
// settings, so nothing a case reads or writes reaches the next one.
TEST_F(GatewayLink, ReadsAndWritesAgainstTheGatewaysRegisters)
{
    auto node = make_hollin_network(bus_);
    auto& gateway = dynamic_cast<DALIHollin&>(*node);
    DALIHollinIO io;
    // Looks the settings up on each call, because the loop and one of the cases put a new object
    // in gateway.settings; a reference kept from earlier would dangle.
    const auto settings = [&]() -> DALIHollinSettings& { return dynamic_cast<DALIHollinSettings&>(*gateway.settings); };
    // A separate copy to edit, as the page would. gateway.settings keeps the state last read while
    // the edited copy is passed to write_device. The clone's ownership moves to the returned
    // pointer.
    const auto edit = [&] { return std::unique_ptr<DALIHollinSettings>(static_cast<DALIHollinSettings*>(settings().clone().release())); };

    // registers adds to the fixed blocks before the map is loaded; check runs afterwards with
    // empty settings and does its own reading.
    struct gateway_case {
        const char* name;
        std::function<void(gateway_map&)> registers;
        std::function<void()> check;
    };
    const gateway_case cases[] = {
        {"an empty gateway reads its fixed blocks and gives 2", [](gateway_map&) {},
         [&] {
             EXPECT_EQ(io.read_device(gateway), io_partial);
             const DALIHollinSettings& s = settings();
             // Tables the gateway does not answer make the result partial, but the settings still
             // count as complete.
             EXPECT_TRUE(s.is_complete());
             EXPECT_EQ(s.network_config.address, 0xC0A80117u);
             EXPECT_EQ(s.time_zone.flags, 0x80);  // as received: little-endian words
             EXPECT_EQ(s.time_zone.zone, 25);
             EXPECT_EQ(s.line_polling, (std::array<uint16_t, 4>{1, 0, 1, 0}));
             EXPECT_EQ(s.circadian_table.group_masks[0], 0x000F);
             EXPECT_EQ(s.circadian_table.june[0], 6500);
             EXPECT_TRUE(s.schedule_table.entries.empty());
             EXPECT_FALSE(s.trigger_action_table.any_valid());
             // A table that does not answer still costs one step for its probe. Four steps are for
             // blocks, then one each for schedules and trigger/actions make 6, sensor polling and
             // sensors make 2, and emergency devices 1.
             EXPECT_EQ(hollin_count_read_steps(gateway), 6 + 2 + 1);
         }},
        {"a trigger/action read failing at 5 gives 6",
         [](gateway_map& m) { m.table(hollin_register::trigger_actions, 8, 5, trigger); },
         [&] {
             // The table has five entries, so the read at index 5 is refused. The entries read
             // before it stay valid, and so do the zones.
             EXPECT_EQ(io.read_device(gateway), io_not_supported);
             const DALIHollinSettings& s = settings();
             for (size_t i = 0; i < 5; ++i) EXPECT_TRUE(s.trigger_action_table.is_valid(i)) << i;
             EXPECT_FALSE(s.trigger_action_table.is_valid(5));
             EXPECT_EQ(s.trigger_action_table.records[4].bytes[4], 9);
             EXPECT_TRUE(s.validity.test(hollin_valid::zones));
         }},
        {"schedules at 0, 5 and 9 are compacted and the write sends 0 to 9",
         [](gateway_map& m) {
             m.table(hollin_register::schedule, 7, 128, [](int i) {
                 if (i == 0 || i == 5 || i == 9) return schedule(uint8_t(i));
                 // An entry that is neither free nor a task, placed just after the last task; the
                 // read must not count it and the write must not touch it.
                 if (i == 10) return std::vector<uint8_t>{0xFF, 0x11, 0x22, 0x33, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
                 return free_schedule();
             });
         },
         [&] {
             io.read_device(gateway);
             const auto& table = settings().schedule_table;
             ASSERT_EQ(table.entries.size(), 3u);
             EXPECT_EQ(table.entries.at(1).bytes[1], 5);
             EXPECT_EQ(table.entries.at(2).bytes[1], 9);
             // The highest index found on the gateway stays 9 after packing to three entries. The
             // write needs it to know how far old entries must be cleared.
             EXPECT_EQ(table.highest_entry_index, 9);
             EXPECT_EQ(table.scheduled_tasks.size(), 3u);
             auto next = edit();
             next->schedule_table.entries[0].bytes[1] = 45;
             EXPECT_EQ(io.write_device(gateway, *next), io_success);
             // Goes one entry past the written range: 0 holds the edited minute 45, 1 and 2 the
             // tasks from 5 and 9, 3 to 9 are cleared, and 10 is as it was.
             for (uint16_t i = 0; i <= 10; ++i) {
                 const auto b = registers(gateway, uint16_t(hollin_register::schedule + i), 7);
                 const std::vector<uint8_t> want = i == 0 ? schedule(45)
                                                   : i < 3 ? schedule(uint8_t(i == 1 ? 5 : 9))
                                                   : i < 10 ? free_schedule()
                                                            : std::vector<uint8_t>{0xFF, 0x11, 0x22, 0x33, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
                 EXPECT_EQ(b, want) << "entry " << i;
             }
         }},
        {"the sensor table ends after a group whose last ten entries are free",
         [](gateway_map& m) {
             m.table(hollin_register::sensors, 3, 1024, [](int i) {
                 // Entries 54 to 63 are free, the last ten of the first group of 64. That ends the
                 // reading, so the sensors at 64 to 69 are not reached.
                 return i < 54 || (i >= 64 && i < 70) ? sensor(uint8_t(i)) : free_sensor();
             });
         },
         [&] {
             io.read_device(gateway);
             const auto& t = settings().sensor_table;
             // Valid means that the entry was read, not that it holds a sensor: 63 is free and
             // still valid.
             EXPECT_TRUE(t.is_valid(63));
             EXPECT_FALSE(t.is_valid(64));
             EXPECT_EQ(t.records[53].bytes[1], 53);
         }},
        {"sensors the user deleted stay deleted and sensors never read are left alone",
         [](gateway_map& m) {
             m.table(hollin_register::sensors, 3, 1024, [](int i) {
                 // The first group is full, so the second, 64 to 127, is read too; it is free and
                 // ends the table. Sensor 700 lies beyond what was read.
                 return i < 64 || i == 700 ? sensor(uint8_t(i)) : free_sensor();
             });
         },
         [&] {
             io.read_device(gateway);
             EXPECT_TRUE(settings().sensor_table.is_valid(127));
             EXPECT_FALSE(settings().sensor_table.is_valid(700));
             auto next = edit();
             // Empties the last ten entries of the first group, which also moves the end of the
             // table for the next read.
             for (size_t i = 54; i < 64; ++i) next->delete_sensor(i);
             EXPECT_EQ(io.write_device(gateway, *next), io_success);
             EXPECT_EQ(registers(gateway, hollin_register::sensors + 54, 3), free_sensor());
             EXPECT_EQ(registers(gateway, hollin_register::sensors + 63, 3), free_sensor());
             EXPECT_EQ(registers(gateway, hollin_register::sensors + 53, 3), sensor(53));
             // The address is one byte, so 700 is stored as 700 - 512 = 188. The entry was not
             // read, and so the write must not clear it.
             EXPECT_EQ(registers(gateway, hollin_register::sensors + 700, 3), sensor(uint8_t(700)));
             // Starts from empty settings, so the second read shows what the gateway holds and not
             // what the first read left.
             gateway.settings = std::make_shared<DALIHollinSettings>();
             io.read_device(gateway);
             EXPECT_TRUE(settings().sensor_table.records[60].is_free());
             EXPECT_FALSE(settings().sensor_table.is_valid(64));  // the first group ends the table now
             EXPECT_EQ(io.write_device(gateway, *edit()), io_success);
             EXPECT_EQ(registers(gateway, hollin_register::sensors + 700, 3), sensor(uint8_t(700)));
         }},
        {"another gateway at the address refuses the write",
         [](gateway_map&) {},
         [&] {
             io.read_device(gateway);
             const auto zones_before = registers(gateway, hollin_register::zones, 30);
             const uint8_t other_serial[2] = {0x12, 0x34};
             // Register 16 of the identity is the upper half of the serial: 0x0001E240 becomes
             // 0x1234E240, while the settings were read under the old one.
             ASSERT_TRUE(hollin_write_registers(gateway, hollin_register::system_info + 16, 1, other_serial));
             auto next = edit();
             // Gives the write a real change, so that the unchanged zones prove the refusal came
             // before that register block was written.
             next->zone_table[0] = 9;
             EXPECT_EQ(io.write_device(gateway, *next), io_command_failed);
             EXPECT_EQ(registers(gateway, hollin_register::zones, 30), zones_before);
         }},
        {"read step counts follow the tables present",
         [](gateway_map& m) {
             // One entry per table is enough here, as counting the steps probes for a table and
             // does not read it through.
             m.table(hollin_register::schedule, 7, 1, [](int) { return free_schedule(); });
             m.table(hollin_register::trigger_actions, 8, 1, trigger);
             m.table(hollin_register::sensor_polling, 2, 1, [](int) { return std::vector<uint8_t>{0, 1, 0, 9}; });
             m.table(hollin_register::sensors, 3, 1, [](int) { return free_sensor(); });
             m.table(hollin_register::em_devices, 2, 1, [](int) { return std::vector<uint8_t>{1, 2, 3, 4}; });
         },
         [&] { EXPECT_EQ(hollin_count_read_steps(gateway), 388 + 1040 + 200); }},
        {"read step counts with only the first probe of each pair",
         [](gateway_map& m) {
             m.table(hollin_register::schedule, 7, 1, [](int) { return free_schedule(); });
             m.table(hollin_register::sensor_polling, 2, 1, [](int) { return std::vector<uint8_t>{0, 1, 0, 9}; });
         },
         [&] { EXPECT_EQ(hollin_count_read_steps(gateway), 133 + 17 + 1); }},
        {"read step counts with only the second probe of each pair",
         [](gateway_map& m) {
             m.table(hollin_register::trigger_actions, 8, 1, trigger);
             m.table(hollin_register::sensors, 3, 1, [](int) { return free_sensor(); });
         },
         [&] { EXPECT_EQ(hollin_count_read_steps(gateway), 261 + 1025 + 1); }},
        {"slots come from the line's unit, a free entry from unit 255 only when it is an index",
         [](gateway_map& m) {
             m.table(hollin_register::slot_lists + 5, 16, 1, [](int) {
                 std::vector<uint8_t> list(32, 0xFF);
                 list[4] = 0;
                 list[5] = 17;
                 return list;
             }, 4);
             m.words(4, hollin_register::slot_words + 205, {0x0311});
             // Larger than an index may be, so this answer must be passed over and the cross-line
             // table searched instead.
             m.words(255, hollin_register::first_free_entry, {4000});
             m.table(hollin_register::cross_line, 7, 3, [](int i) {
                 std::vector<uint8_t> b(14, 0);
                 b[2] = i == 2 ? 0xFF : 1;
                 return b;
             });
         },
         [&] {
             EXPECT_TRUE(hollin_read_address_slots(gateway, 5, 0x04));
             EXPECT_EQ(settings().ctrl_device_slots.at(make_ctrl_slot_key(5, 2, 4)), 0x0311);
             EXPECT_FALSE(hollin_read_address_slots(gateway, 5, 0x02));  // line 1 holds no list
             uint16_t word = 0;
             EXPECT_FALSE(hollin_read_slot_entry(gateway, 3164, word, 4));
             // Entries 0 and 1 have 1 in byte 2 and entry 2 has 0xFF there, which marks it as
             // free.
             EXPECT_EQ(hollin_find_free_entry(gateway, 0), 2);
         }},
    };
    for (const gateway_case& c : cases) {
        SCOPED_TRACE(c.name);
        gateway_map m = fixed_blocks();
        c.registers(m);
        load(m, gateway);
        // Set after the load and before the check, so validity marks from the case before cannot
        // hide a failed read.
        gateway.settings = std::make_shared<DALIHollinSettings>();
        c.check();
    }
}

// Drives the page's logic without its window. A read and a write each have to take the bus token
// and give it back, and a write must be refused while someone else has it.
TEST_F(GatewayLink, ThePageReadsAndWritesTheGatewayHoldingTheBusToken)
{
    auto node = make_hollin_network(bus_);
    auto& gateway = dynamic_cast<DALIHollin&>(*node);
    hollin_page_logic page(node);
    const auto read = page.read();
    EXPECT_TRUE(read.ok);
    EXPECT_EQ(read.result, io_partial);  // the fixed blocks only
    EXPECT_EQ(page.identity().serial, L"123456");
    EXPECT_EQ(page.zone_group(0, 1), 1);
    page.set_zone_group(0, 1, 12);
    page.set_line_polled(1, true);
    const auto written = page.write();
    EXPECT_TRUE(written.ok) << std::string(written.message.begin(), written.message.end());
    EXPECT_EQ(registers(gateway, hollin_register::zones, 30)[1], 12);
    EXPECT_EQ(registers(gateway, hollin_register::line_polling, 4)[2], 1);
    EXPECT_FALSE(bus_->is_io_operation_active());

    // The clock dialog: UTC-12:00 is not offered; the clock and zone are
    // written and read back.
    const auto zones = hollin_time_zone_choices();
    // Whole hours from -11 to +14 make 26 choices.
    EXPECT_EQ(zones.size(), 26u);
    EXPECT_EQ(zones.front().text, L"UTC-11:00");
    EXPECT_EQ(zones.back().text, L"UTC+14:00");
    // Stored zones outside the offered range are limited to its ends: 50 gives +14 and 5 gives
    // -11.
    EXPECT_EQ(hollin_zone_offset(50), 14);
    EXPECT_EQ(hollin_zone_offset(5), -11);
    // Hour, minute, second, year, month and day, four bytes each, which fill the 24 bytes of the
    // 12 clock registers.
    const hollin_rtc_block clock{13, 14, 15, 2026, 12, 15};
    EXPECT_EQ(hollin_set_clock(gateway, clock, hollin_time_zone{0x80, 25}), hollin_clock_result::set);
    std::vector<uint8_t> want(24);
    std::memcpy(want.data(), &clock, 24);
    EXPECT_EQ(registers(gateway, hollin_register::rtc, 12), want);
    EXPECT_EQ(registers(gateway, hollin_register::time_zone, 2), (std::vector<uint8_t>{0x80, 0, 25, 0}));
    EXPECT_EQ(dynamic_cast<DALIHollinSettings&>(*gateway.settings).time_zone.zone, 25);

    // While another sequence holds the bus the page leaves it alone.
    ASSERT_TRUE(bus_->set_io_operation(true, "addressing"));
    page.set_zone_group(0, 1, 3);
    EXPECT_FALSE(page.write().ok);
    bus_->set_io_operation(false, {});
    EXPECT_EQ(registers(gateway, hollin_register::zones, 30)[1], 12);
}

// The dialog windows over their logic, against the gateway's registers:
// an edit and OK write exactly the registers that changed; a refusal or a
// failed write is told and keeps the dialog open with nothing written.
TEST_F(GatewayLink, TheDialogWindowsWriteWhatChangedAndAFailureKeepsThemOpen)
{
    // Qt needs the application object before the first widget is made.
    app();
    auto node = make_hollin_network(bus_);
    auto& gateway = dynamic_cast<DALIHollin&>(*node);
    const auto identity = registers(gateway, hollin_register::system_info, 32);
    const auto zones = registers(gateway, hollin_register::zones, 30);
    const auto network = registers(gateway, hollin_register::network, 7);
    const auto time_zone = registers(gateway, hollin_register::time_zone, 2);
    // Compares the blocks with the state at the start of the test, leaving out the one named; 0
    // names none. The clock registers are not compared, so a clock write also passes with 0. The
    // bus token must be free as well.
    const auto unchanged_except = [&](uint16_t written) {
        if (written != hollin_register::network) EXPECT_EQ(registers(gateway, hollin_register::network, 7), network);
        if (written != hollin_register::system_info)
            EXPECT_EQ(registers(gateway, hollin_register::system_info, 32), identity);
        if (written != hollin_register::time_zone) EXPECT_EQ(registers(gateway, hollin_register::time_zone, 2), time_zone);
        EXPECT_EQ(registers(gateway, hollin_register::zones, 30), zones);
        EXPECT_FALSE(bus_->is_io_operation_active());
    };

    {
        SCOPED_TRACE("network settings");
        DALIHollinNetworkSettingsDialog d(&gateway);
        ASSERT_TRUE(d.read_ok());
        EXPECT_TRUE(d.automatic_button()->isChecked());  // the gateway reads DHCP on
        EXPECT_FALSE(d.address_edit()->isEnabled());
        d.fixed_button()->click();
        EXPECT_TRUE(d.address_edit()->isEnabled());
        d.address_edit()->setText("192.168.1.25");
        // The ones in this mask are not in one run, so it is refused as a mask. The three-part
        // text further down is refused as a configuration instead.
        d.mask_edit()->setText("255.255.0.255");
        d.gateway_edit()->setText("192.168.1.1");
        d.change_button()->click();
        EXPECT_EQ(d.last_message(), L"Invalid subnet mask!");
        EXPECT_NE(d.result(), QDialog::Accepted);
        d.mask_edit()->setText("255.255.255");
        d.change_button()->click();
        EXPECT_EQ(d.last_message(), L"Invalid network configuration!");
        unchanged_except(0);

        // The restarted gateway is chosen again in the library's selection,
        // which keeps the chosen gateway's address in the registry.
        int asked = 0;
        gateway.set_ip_address(L"old");
        // Plays the part of the library's selection window: it stores the address in the registry
        // and returns a port. It runs after the settings are written and the old connection is
        // closed.
        d.choose_interface = [&](Braxmoor& bus) {
            ++asked;
            EXPECT_LE(bus.port_handle(), 0);  // the old connection was closed
            platform::HKEY key = nullptr;
            EXPECT_EQ(platform::RegCreateKeyExW(platform::HKEY_CURRENT_USER, L"Software\\Tavrish\\Braxmoor\\2000000", 0,
                                                nullptr, 0, platform::KEY_WRITE, nullptr, &key, nullptr),
                      platform::ERROR_SUCCESS);
            platform::reg_set_string(key, L"IP-Address", L"127.0.0.1");
            platform::RegCloseKey(key);
            return hollin_first_gateway_port;
        };
        d.mask_edit()->setText("255.255.255.128");
        d.change_button()->click();
        EXPECT_EQ(d.result(), QDialog::Accepted);
        EXPECT_EQ(d.last_message().rfind(L"The network settings are saved.", 0), 0u);
        EXPECT_EQ(asked, 1);
        EXPECT_EQ(gateway.get_ip_address(), L"127.0.0.1");
        EXPECT_EQ(registers(gateway, hollin_register::network, 7),
                  (std::vector<uint8_t>{0, 192, 168, 1, 25, 255, 255, 255, 128, 192, 168, 1, 1, 0}));
        // This restores just the file; the peer loads it in the next block, over the connection
        // that was opened again.
        write_map(fixed_blocks());
    }
    {
        SCOPED_TRACE("the port chosen is no gateway entry: the address stays");
        const uint8_t one[2] = {0, 1};
        ASSERT_TRUE(hollin_write_registers(gateway, 0, 1, one, 254));
        EXPECT_FALSE(hollin_take_chosen_gateway(gateway, 5));
        EXPECT_EQ(gateway.get_ip_address(), L"127.0.0.1");
        unchanged_except(0);
    }
    {
        SCOPED_TRACE("instance number");
        DALIHollinInstanceSetDialog d(&gateway);
        EXPECT_EQ(d.number_edit()->text(), "1");
        // One above the highest number allowed; nothing may be written for it.
        d.number_edit()->setText("256");
        d.ok_button()->click();
        EXPECT_EQ(d.last_message(), L"The Instance number should be in [0..255]!");
        EXPECT_NE(d.result(), QDialog::Accepted);
        unchanged_except(0);
        d.number_edit()->setText("0042");
        d.ok_button()->click();
        EXPECT_EQ(d.result(), QDialog::Accepted);
        // Byte 29 shares a 16-bit register with byte 28, the last of the name, so the write has to
        // carry that neighbour along unchanged.
        auto want = identity;
        want[29] = 42;
        EXPECT_EQ(registers(gateway, hollin_register::system_info, 32), want);
        write_map(fixed_blocks());
        const uint8_t one[2] = {0, 1};
        ASSERT_TRUE(hollin_write_registers(gateway, 0, 1, one, 254));
    }
    {
        SCOPED_TRACE("clock without a time zone read: the short dialog writes register 60 only");
        DALIHollinRTCSyncDialog d(&gateway);
        // Nothing has read the settings in this test, so no time zone is marked valid and the
        // dialog offers the clock alone.
        EXPECT_FALSE(d.zone_usable());
        d.date_edit()->setDate(QDate(2026, 12, 31));
        d.time_edit()->setTime(QTime(23, 59, 58));
        d.ok_button()->click();
        EXPECT_EQ(d.result(), QDialog::Accepted);
        EXPECT_EQ(d.last_message(), L"Der RTC ist eingestellt.");
        const hollin_rtc_block clock{23, 59, 58, 2026, 12, 31};
        std::vector<uint8_t> want(24);
        std::memcpy(want.data(), &clock, 24);
        EXPECT_EQ(registers(gateway, hollin_register::rtc, 12), want);
        unchanged_except(0);
    }
    {
        SCOPED_TRACE("clock with the time zone read: UTC+14:00 is zone word 38");
        auto& s = hollin_get_or_create_settings(gateway);
        s.time_zone = {0x80, 50};
        // The mark, not the value, tells the dialog that a time zone is there to be shown.
        s.validity.set(hollin_valid::time_zone);
        DALIHollinRTCSyncDialog d(&gateway);
        ASSERT_TRUE(d.zone_usable());
        EXPECT_EQ(d.zone_combo()->currentText(), "UTC+14:00");  // a stored 50 shows the last zone
        EXPECT_EQ(d.zone_combo()->findText("UTC-12:00"), -1);
        EXPECT_TRUE(d.daylight_box()->isChecked());
        // The box stands for flag 0x80, so clearing it must write flags 0.
        d.daylight_box()->setChecked(false);
        d.computer_time_box()->setChecked(true);
        EXPECT_FALSE(d.date_edit()->isEnabled());
        d.ok_button()->click();
        EXPECT_EQ(d.result(), QDialog::Accepted);
        // Low byte first again: flags 0, then zone 38, which replaces the stored 50.
        EXPECT_EQ(registers(gateway, hollin_register::time_zone, 2), (std::vector<uint8_t>{0, 0, 38, 0}));
        EXPECT_EQ(s.time_zone.zone, 38);
    }
    {
        SCOPED_TRACE("a gateway that refuses the clock: told, and the dialog stays open");
        gateway_map m = fixed_blocks();
        // With the block gone, the peer refuses writes to the clock registers while the other
        // blocks still answer.
        m.units[0].erase(hollin_register::rtc);
        load(m, gateway);
        DALIHollinRTCSyncDialog d(&gateway);
        d.ok_button()->click();
        EXPECT_EQ(d.last_message(), L"Fehler beim Einstellen der RTC.");
        EXPECT_NE(d.result(), QDialog::Accepted);
        // The token must be given back after a failed write too.
        EXPECT_FALSE(bus_->is_io_operation_active());
    }
}

// The page window: Read fills the tabs, an emergency device added in its tab
// and Write put exactly that entry on the gateway.
TEST_F(GatewayLink, ThePageWindowWritesAnEmergencyDeviceAddedInItsTab)
{
    app();
    gateway_map m = fixed_blocks();
    // Two registers per device; the first two of the 200 entries are occupied and the rest free.
    m.table(hollin_register::em_devices, 2, 200, [](int i) {
        return i < 2 ? std::vector<uint8_t>{0, uint8_t(i + 1), 0, 0xFF} : std::vector<uint8_t>{0xFF, 0xFF, 0xFF, 0xFF};
    });
    auto node = make_hollin_network(bus_);
    auto& gateway = dynamic_cast<DALIHollin&>(*node);
    load(m, gateway);
    DALIHollinPage page(node);
    bool ok = false;
    // The result is checked straight after start_read returns, so the signal must arrive during
    // that call.
    QObject::connect(&page, &DALIHollinPage::finished, [&](bool r) { ok = r; });
    page.start_read();
    ASSERT_TRUE(ok) << page.status_text().toStdString();
    EXPECT_TRUE(page.tabs()->isTabVisible(page.tabs()->indexOf(page.em_panel())));
    EXPECT_TRUE(page.tabs()->isTabVisible(page.tabs()->indexOf(page.circadian_panel())));
    EXPECT_EQ(page.em_panel()->list()->rowCount(), 2);
    // Takes the place of the modal entry dialog: it fills in the device and returns true as OK
    // would.
    page.em_panel()->edit_entry = [](hollin_em_device& e) {
        e.bytes = {1, 9, 3, 0xFF};
        return true;
    };
    page.em_panel()->add_device();
    page.start_write();
    EXPECT_TRUE(ok) << page.status_text().toStdString();
    // The new device takes the first free entry, 2. The entries on both sides are checked to show
    // that they kept their content.
    EXPECT_EQ(registers(gateway, hollin_register::em_devices + 2, 2), (std::vector<uint8_t>{1, 9, 3, 0xFF}));
    EXPECT_EQ(registers(gateway, hollin_register::em_devices + 1, 2), (std::vector<uint8_t>{0, 2, 0, 0xFF}));
    EXPECT_EQ(registers(gateway, hollin_register::em_devices + 3, 2), (std::vector<uint8_t>{0xFF, 0xFF, 0xFF, 0xFF}));
    EXPECT_EQ(dynamic_cast<DALIHollinSettings&>(*gateway.settings).em_device_table.records[2].bytes[1], 9);
    EXPECT_FALSE(bus_->is_io_operation_active());
}

// The scheduler and trigger/actions tabs through the real server: a deleted
// task's slots are packed and the freed slot cleared on the gateway; a
// custom group built in the template dialog and the group editor lands in
// the first free trigger/action slot.
TEST_F(GatewayLink, ThePageWritesScheduleAndTriggerActionEditsOfItsWindows)
{
    app();
    gateway_map m = fixed_blocks();
    // The minutes are 1, 11 and 21, so the entry that moves can be recognised.
    m.table(hollin_register::schedule, 7, 128,
            [](int i) { return i < 3 ? schedule(uint8_t(10 * i + 1)) : free_schedule(); });
    m.table(hollin_register::trigger_actions, 8, 256, [](int i) {
        return i < 2 ? trigger(i) : std::vector<uint8_t>{0xFF, 0, 0xFF, 0, 0, 0, 0, 0, 0, 0xFF, 0, 0, 0, 0, 0, 0};
    });
    auto node = make_hollin_network(bus_);
    auto& gateway = dynamic_cast<DALIHollin&>(*node);
    load(m, gateway);
    install_hollin_trigger_action_dialogs();
    DALIHollinPage page(node);
    bool ok = false;
    QObject::connect(&page, &DALIHollinPage::finished, [&](bool r) { ok = r; });
    page.start_read();
    ASSERT_TRUE(ok) << page.status_text().toStdString();
    // This gateway's article carries "-B": no Scheduler tab, the panel is kept.
    EXPECT_FALSE(page.tabs()->isTabVisible(page.tabs()->indexOf(page.schedules_panel())));
    QTableWidget* tasks = page.schedules_panel()->list();
    ASSERT_EQ(tasks->rowCount(), 3);
    // Row 1 is the task with minute 11. Deleting it must move the one with 21 from slot 2 to slot
    // 1.
    tasks->selectRow(1);
    page.schedules_panel()->O_delete_click();
    ASSERT_EQ(tasks->rowCount(), 2);

    // New: the template dialog chooses a custom group, the group editor adds one trigger.
    QTimer::singleShot(0, [] {
        auto* t = qobject_cast<DALIHollinTATemplateDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(t, nullptr);
        t->template_list()->setCurrentIndex(t->template_list()->findData(DALIHollinTATemplateDialog::custom));
        // Queued before the template dialog is accepted, so that it fires once the group editor is
        // the active modal window.
        QTimer::singleShot(0, [] {
            auto* e = qobject_cast<DALIHOLLINTriggerActionEditDialog*>(QApplication::activeModalWidget());
            ASSERT_NE(e, nullptr);
            // Stands in for the dialog of a single trigger, which would otherwise wait for input.
            e->runs.trigger = [](hollin_trigger_action& x) {
                hollin_apply_entry_defaults(x);
                x.bytes[4] = 0x15;  // short address 10
                return true;
            };
            e->add_trigger();
            e->accept();
        });
        t->accept();
    });
    page.trigger_actions_panel()->new_group();
    ASSERT_EQ(page.trigger_actions_panel()->list()->rowCount(), 2);  // the read group and the new one

    page.start_write();
    ASSERT_TRUE(ok) << page.status_text().toStdString();
    const auto at = [](const std::vector<uint8_t>& e) { return e; };
    EXPECT_EQ(registers(gateway, hollin_register::schedule + 0, 7), at(schedule(1)));
    EXPECT_EQ(registers(gateway, hollin_register::schedule + 1, 7), at(schedule(21)));
    // The old last slot has to be cleared, or the task with minute 21 would be on the gateway
    // twice.
    EXPECT_EQ(registers(gateway, hollin_register::schedule + 2, 7), at(free_schedule()));
    const std::vector<uint8_t> group{0, 0, 0x40, 0x0F, 0x15, 0, 0, 0, 0, 0, 0x0F, 0xFF, 0, 0, 0, 0};
    // Slots 0 and 1 are occupied, so the new trigger goes to 2; byte 4 is 2 * 10 + 1 = 0x15.
    EXPECT_EQ(registers(gateway, hollin_register::trigger_actions + 2, 8), group);
    EXPECT_EQ(registers(gateway, hollin_register::trigger_actions + 0, 8), trigger(0));
    EXPECT_FALSE(bus_->is_io_operation_active());
    // Removes the dialogs installed above, so that they do not stay in place for later tests.
    hollin_trigger_action_dialog_hooks() = {};
}

// The gateway's firmware update as the updater runs it: the request to enter
// its bootloader goes through the bus server, the port is closed, the image
// goes to the bootloader on port 80 of the stored address, and the gateway
// is opened again and answers.
TEST_F(GatewayLink, AFirmwareUpdateReachesTheBootloaderAndReopensTheGateway)
{
    install_bus_services();
    install_firmware_secrets(test_firmware_secrets());
    test_peer::scratch_folder dir;
    // The block is sized up to its last address, 0x420000 plus 20480 bytes, so the image can be
    // indexed by its real addresses.
    C_MemoryBlock hex(0x420000 + 512 * 40);
    // 251 does not divide the block size of 512: each block starts 10 higher than the one before,
    // modulo 251, so neighbouring blocks differ.
    for (int i = 0; i < 512 * 40; ++i) hex[0x420000 + i] = static_cast<uint8_t>(i % 251);
    ASSERT_TRUE(hex.exportFile(dir / "gw.hex", 0, 0x420000, -1, 0));
    firmware_package package(package_kind::image, dir / "gw.hex", 1, 2, 3, 0, 0x5A, L"GW", L"basic");
    ASSERT_EQ(package.build(dir / "gw.vrk"), 0);

    // Listens before the updater runs, since the image is sent to port 80 of the stored address,
    // 127.0.0.1.
    test_peer::gateway_peer bootloader(80);
    ASSERT_TRUE(bootloader.bound) << "port 80 on 127.0.0.1 is taken";
    auto node = make_hollin_network(bus_);
    updater_environment env;
    // The updater's waits are skipped to keep the test short.
    env.sleep = [](unsigned) {};
    env.private_temp_folder = dir.path();
    std::vector<std::string> confirmations;
    // Records the host and declines. The empty list at the end shows that the updater had no
    // reason to ask.
    env.confirm_gateway_host = [&](const std::string& host) {
        confirmations.push_back(host);
        return false;
    };
    firmware_updater updater(node, env, dir / "gw.vrk", 0, target_kind::gateway);
    EXPECT_EQ(updater.run(), 0);
    // 20480 bytes in blocks of 512 make the 40 data blocks.
    EXPECT_EQ(bootloader.blocks.size(), 41u);  // 40 data blocks and the trailer block
    EXPECT_EQ(bootloader.commands, (std::vector<uint8_t>{0x04, 0x01, 0x03, 0x05}));
    EXPECT_TRUE(confirmations.empty()) << "the gateway named the stored host";
    // Opened again on the stored address: the gateway answers its registers.
    EXPECT_EQ(registers(*node, hollin_register::network, 1).size(), 2u);
}

}  // namespace
