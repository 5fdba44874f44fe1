// The DALI-1 bus power supply's page offscreen against a scripted device on
// the virtual bus (no twin of it exists): Read fills the controls by the
// firmware's layout, an edit marks the page, Write sends the table in the
// page's order, the poll and the state switch, and what a failed query does.

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

#include <map>
#include <mutex>

#include "configurator/pages/controllers/controller_pages.h"
#include "configurator/pages/controllers/power_supply/ps2_page.h"
#include "configurator/ui/control_helpers.h"
#include "configurator/pages/framework/bus_action.h"
#include "configurator/pages/framework/tests/page_test_bench.h"
#include "configurator/ui/message_boxes.h"
#include "common/text/text.h"

namespace {

constexpr uint8_t class_byte = 0x0B;
constexpr uint8_t address = 3;
constexpr uint8_t address_byte = 2 * address + 1;

// The supply as a script: answers by opcode, the table served entry by
// entry after a select, and every frame with its DTR byte kept.
class supply_bus : public recording_bus {
public:
    struct sent_frame {
        uint32_t data;
        int dtr;
    };
    int send_bus_data(int type, uint32_t data, int flags, int addr, int dtr_dt, int extra) override
    {
        std::lock_guard guard(lock);
        frames.push_back({data, dtr_dt & 0xFF});
        if ((data >> 16) != class_byte || ((data >> 8) & 0xFF) != address_byte)
            return recording_bus::send_bus_data(type, data, flags, addr, dtr_dt, extra);
        const uint8_t op = data & 0xFF;
        if (op == failing_opcode && (dtr_dt & 0xFF) == failing_dtr) return failing_result;
        if (op == 0x51) next = dtr_dt & 0xFF;
        if (op == 0x43) {
            const int entry = next++;
            return failing_entry == entry ? -2 : table[static_cast<size_t>(entry & 7)];
        }
        if (op == 0xD5) return active ? 255 : -2;
        if (op == 0xD2) active = false;
        if (op == 0xD3) active = true;
        if (const auto it = answers.find(op); it != answers.end()) return it->second;
        return -1;
    }
    std::vector<sent_frame> to_device() const
    {
        std::lock_guard guard(lock);
        std::vector<sent_frame> out;
        for (const sent_frame& f : frames)
            if ((f.data >> 16) == class_byte) out.push_back(f);
        return out;
    }
    void forget()
    {
        std::lock_guard guard(lock);
        frames.clear();
    }

    mutable std::mutex lock;
    std::vector<sent_frame> frames;
    std::map<uint8_t, int> answers{{0x32, 0x13}, {0x64, 241}, {0x65, 90}};
    std::array<int, 8> table{30, 5, 29, 4, 1, 0, 1, 0};
    int next = 0;
    int failing_entry = -1;
    // A frame of this opcode with this DTR byte gets this result.
    int failing_opcode = -1, failing_dtr = -1, failing_result = 0;
    bool active = true;
};

class Ps2Page : public ::testing::Test {
protected:
    void SetUp() override
    {
        page_test_app();
        b.network->set_bus_interface(bus);
        device = b.network->get_or_add_sub_device(0, address, class_byte);
        device->short_address = address;
        device->type = 1;
        page = std::make_unique<DALIPS2Properties>();
        page->activate(device->id, b.network);
    }
    void TearDown() override
    {
        page.reset();
        finish_posted_bus_actions();
        QCoreApplication::processEvents();
    }
    void settle()
    {
        finish_posted_bus_actions();
        QCoreApplication::processEvents();
    }

    page_bench b{false};
    std::shared_ptr<supply_bus> bus = std::make_shared<supply_bus>();
    device_ptr device;
    std::unique_ptr<DALIPS2Properties> page;
};

}  // namespace

TEST(Ps2Table, ValuesAreLimitedAndTheDelayRounded)
{
    ps2::control_values v;
    v.switch_off_delay = 0;
    v.query_interval = 12;
    v.power_on_delay = L"0.29";
    v.command_buffer = 12;
    v.standby_disabled = true;
    auto t = ps2::table_values(v, 0x13);
    ASSERT_TRUE(t);
    EXPECT_EQ((*t)[0], 1);
    EXPECT_EQ((*t)[1], 10);
    EXPECT_EQ((*t)[2], 29);
    EXPECT_EQ((*t)[3], 10);
    EXPECT_EQ((*t)[4], 1);

    struct row {
        const wchar_t* delay;
        int firmware;
        int stored;
    } rows[] = {{L"0.005", 0x13, 1}, {L"1.7", 0x13, 100}, {L"0.05", 0x12, 10}, {L"0,5", 0x12, 50}, {L"0.05", -1, 10}};
    for (const row& r : rows) {
        v.power_on_delay = r.delay;
        t = ps2::table_values(v, r.firmware);
        ASSERT_TRUE(t);
        EXPECT_EQ((*t)[2], r.stored) << r.delay;
    }
    v.switch_off_delay = 75;
    v.command_buffer = 0;
    v.power_on_delay = L"0.3";
    t = ps2::table_values(v, 0x13);
    EXPECT_EQ((*t)[0], 60);
    EXPECT_EQ((*t)[3], 1);
    // The older layout keeps the standby switch at entry 3 and the 0 % switch at 7.
    v.power_on_zero = true;
    t = ps2::table_values(v, 0x12);
    EXPECT_EQ((*t)[3], 1);
    EXPECT_EQ((*t)[7], 1);
    v.power_on_delay = L"abc";
    EXPECT_FALSE(ps2::table_values(v, 0x13));
}

namespace {

// The page's label showing exactly this text.
QLabel* label_with_text(QWidget& page, const QString& text)
{
    for (QLabel* l : page.findChildren<QLabel*>())
        if (l->text() == text) return l;
    return nullptr;
}

}  // namespace

// Labels follow their values: the command buffer's caption and unit with the
// layout of the firmware, the voltage and current captions with the live
// values.
TEST_F(Ps2Page, LabelsAreEnabledWithTheirValues)
{
    struct firmware_case {
        int version;
        bool buffer;
    };
    for (const firmware_case c : {firmware_case{0x12, false}, firmware_case{0x13, true}}) {
        bus->answers[0x32] = c.version;
        page->read_device();
        for (const char* text : {"Befehlspuffer:", "[1 .. 10]"}) {
            QLabel* l = label_with_text(*page, QString::fromUtf8(text));
            ASSERT_TRUE(l) << text;
            EXPECT_EQ(l->isEnabled(), c.buffer) << text << " with firmware " << c.version;
        }
    }
    for (const bool live : {true, false}) {
        page->live_values->setChecked(live);
        page->update_readout_controls();
        for (const char* text : {"Busspannung:", "Busstrom:"}) {
            QLabel* l = label_with_text(*page, QString::fromUtf8(text));
            ASSERT_TRUE(l) << text;
            EXPECT_EQ(l->isEnabled(), live) << text;
        }
    }
}

TEST_F(Ps2Page, ReadFillsTheNewerLayoutAndWriteSendsTheTable)
{
    bus->forget();
    page->read_device();
    // The table read goes to the device's class byte and short address:
    // table 0 selected, then index 0.
    std::vector<std::pair<int, int>> selects;
    for (const supply_bus::sent_frame& f : bus->to_device())
        if (((f.data >> 8) & 0xFF) == address_byte && ((f.data & 0xFF) == 0x50 || (f.data & 0xFF) == 0x51))
            selects.emplace_back(int(f.data & 0xFF), f.dtr);
    EXPECT_EQ(selects, (std::vector<std::pair<int, int>>{{0x50, 0}, {0x51, 0}}));
    EXPECT_EQ(page->version_text->text(), "V1.3");
    EXPECT_EQ(page->state_text->text(), "AKTIV");
    EXPECT_EQ(page->switch_off_delay->text(), "30");
    EXPECT_EQ(page->power_on_delay->text(), "0.29");
    EXPECT_EQ(page->command_buffer->text(), "4");
    EXPECT_TRUE(page->command_buffer->isEnabled());
    EXPECT_TRUE(page->standby_disabled->isChecked());
    EXPECT_TRUE(page->power_on_zero->isHidden());
    EXPECT_FALSE(page->is_modified());

    page->switch_off_delay->setText("75");
    emit page->switch_off_delay->textEdited("75");
    EXPECT_TRUE(page->is_modified());
    bus->forget();
    page->write_device();
    EXPECT_FALSE(page->is_modified());

    const std::vector<supply_bus::sent_frame> sent = bus->to_device();
    // INITIALISE (special, twice), the table, then entries 0..7 as index and value.
    std::vector<std::pair<int, int>> writes;
    int index = -1;
    for (const supply_bus::sent_frame& f : sent) {
        const uint8_t op = f.data & 0xFF;
        if (((f.data >> 8) & 0xFF) != address_byte) continue;
        if (op == 0x51) index = f.dtr;
        if (op == 0x52) writes.emplace_back(index, f.dtr);
    }
    EXPECT_EQ(writes, (std::vector<std::pair<int, int>>{{0, 60}, {1, 5}, {2, 29}, {3, 4}, {4, 1}, {5, 0}, {6, 1}, {7, 0}}));
    ASSERT_FALSE(sent.empty());
    EXPECT_EQ(sent.front().data, (uint32_t{class_byte} << 16) | 0xA500) << "INITIALISE first";
    bool terminated = false;
    for (const supply_bus::sent_frame& f : bus->frames) terminated = terminated || f.data == 0xA100;
    EXPECT_TRUE(terminated);
}

// The page reads the supply as soon as it is shown (there is no settings
// object to show instead) and polls once a second from then on.
TEST_F(Ps2Page, ActivationReadsAtOnceAndStartsTheSecondPoll)
{
    // Also with "read devices on select" off.
    const auto saved = page_services().read_devices_on_select;
    page_services().read_devices_on_select = [] { return false; };
    auto shown = std::make_unique<DALIPS2Properties>();
    shown->activate(device->id, b.network);
    page_services().read_devices_on_select = saved;
    EXPECT_EQ(shown->switch_off_delay->text(), "30");
    EXPECT_EQ(shown->version_text->text(), "V1.3");
    EXPECT_TRUE(shown->timer->isActive());
    EXPECT_EQ(shown->timer->interval(), 1000);
    shown.reset();
    settle();
}

// Without an open document the page refuses to be shown: nothing is read
// and no poll starts.
TEST_F(Ps2Page, WithoutAnOpenDocumentNothingIsReadOrPolled)
{
    set_io_document_networks(nullptr);
    bus->forget();
    DALIPS2Properties shown;
    EXPECT_FALSE(shown.activate(device->id, b.network));
    EXPECT_FALSE(shown.timer->isActive());
    EXPECT_TRUE(bus->to_device().empty());
    set_io_document_networks(&b.list);
}

// The page shows the supply it is bound to, also offline. A device marked
// offline sends nothing: its values are unknown, not those shown before. A
// network whose interface was lost is asked again, and the supply answers.
TEST_F(Ps2Page, OfflineTheActivationAndThePollStillShowThisSupply)
{
    ASSERT_EQ(page->switch_off_delay->text(), "30");
    page->show();
    struct row {
        const char* what;
        CDALIDevice* offline;
        const char* version;
        const char* delay;
        const char* state;
        bool asked;
    };
    const row rows[] = {{"device offline", device.get(), "?", "", "?", false},
                        {"network offline", b.network.get(), "V1.3", "45", "AKTIV", true}};
    for (const row& r : rows) {
        SCOPED_TRACE(r.what);
        bus->table[0] = 30;
        page->activate(device->id, b.network);
        ASSERT_EQ(page->version_text->text(), "V1.3");
        bus->table[0] = 45;
        r.offline->set_offline(true);
        bus->forget();
        page->activate(device->id, b.network);
        page->OnTimer();
        settle();
        EXPECT_EQ(page->version_text->text(), r.version);
        EXPECT_EQ(page->switch_off_delay->text(), r.delay);
        EXPECT_EQ(page->state_text->text(), r.state);
        EXPECT_EQ(!bus->to_device().empty(), r.asked);
        r.offline->set_offline(false);
    }
}

// After a read that missed an entry, Write sends the entries that were read
// and leaves the missed one as the device has it, until the user sets it.
TEST_F(Ps2Page, OlderFirmwareAndAFailedEntryIsLeftAlone)
{
    bus->answers[0x32] = 0x12;
    bus->failing_entry = 5;
    page->read_device();
    EXPECT_EQ(page->version_text->text(), "V1.2");
    EXPECT_FALSE(page->power_on_zero->isHidden());
    EXPECT_FALSE(page->command_buffer->isEnabled());
    EXPECT_FALSE(page->table_known());
    const auto writes = [&] {
        std::vector<std::pair<int, int>> out;
        int index = -1;
        for (const supply_bus::sent_frame& f : bus->to_device()) {
            if (((f.data >> 8) & 0xFF) != address_byte) continue;
            if ((f.data & 0xFF) == 0x51) index = f.dtr;
            if ((f.data & 0xFF) == 0x52) out.emplace_back(index, f.dtr);
        }
        return out;
    };
    bus->forget();
    page->write_device();
    // The older layout: 3 standby off, 4 relay, 5 DALI LED, 6 standby LED,
    // 7 0 %; the read ends at the entry that failed, so 5 to 7 are unknown.
    EXPECT_EQ(writes(), (std::vector<std::pair<int, int>>{{0, 30}, {1, 5}, {2, 29}, {3, 1}, {4, 1}}));
    page->dali_led_inverted->click();
    bus->forget();
    page->write_device();
    EXPECT_EQ(writes(), (std::vector<std::pair<int, int>>{{0, 30}, {1, 5}, {2, 29}, {3, 1}, {4, 1}, {5, 1}}))
        << "set by the user: written";

    // A version query without answer takes the older layout too.
    bus->answers[0x32] = -2;
    bus->failing_entry = -1;
    page->read_device();
    EXPECT_EQ(page->version_text->text(), "?");
    EXPECT_EQ(page->firmware(), -1);
    EXPECT_TRUE(page->table_known());
}

// A table frame that the interface did not deliver ends the write there:
// no value may follow a lost index (it would land in the entry selected
// before), TERMINATE still ends the sequence, and the page stays modified.
TEST_F(Ps2Page, AFrameThatFailsEndsTheWriteAndKeepsThePageModified)
{
    page->read_device();
    struct row {
        const char* what;
        int opcode, dtr, result;
        std::vector<std::pair<int, int>> written;  // {index, value} pairs that went out
    } rows[] = {
        // -3: a bus error; -1 ("sent") and -2 (no answer) are what the
        // interfaces give for a frame that expects no answer.
        {"index 3 lost", 0x51, 3, -3, {{0, 60}, {1, 5}, {2, 29}}},
        {"value of entry 1 lost", 0x52, 5, -3, {{0, 60}, {1, 5}}},
        {"table select lost", 0x50, 0, -3, {}},
        {"no answer is fine", 0x51, 3, -2,
         {{0, 60}, {1, 5}, {2, 29}, {3, 4}, {4, 1}, {5, 0}, {6, 1}, {7, 0}}},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.what);
        bus->failing_opcode = r.opcode;
        bus->failing_dtr = r.dtr;
        bus->failing_result = r.result;
        page->switch_off_delay->setText("75");
        emit page->switch_off_delay->textEdited("75");
        bus->forget();
        page->write_device();
        std::vector<std::pair<int, int>> writes;
        int index = -1;
        bool terminated = false;
        for (const supply_bus::sent_frame& f : bus->frames) {
            terminated = terminated || f.data == 0xA100;
            if ((f.data >> 16) != class_byte || ((f.data >> 8) & 0xFF) != address_byte) continue;
            if ((f.data & 0xFF) == 0x51) index = f.dtr;
            if ((f.data & 0xFF) == 0x52) writes.emplace_back(index, f.dtr);
        }
        EXPECT_EQ(writes, r.written);
        EXPECT_TRUE(terminated);
        EXPECT_EQ(page->is_modified(), r.result == -3);
    }
}

TEST_F(Ps2Page, ThePollShowsStateVoltageAndCurrent)
{
    page->show();
    page->live_values->setChecked(true);
    page->update_readout_controls();
    page->OnTimer();
    settle();
    EXPECT_EQ(page->voltage_text->text(), "24.1 V");
    EXPECT_EQ(page->current_text->text(), "90 mA");
    EXPECT_EQ(page->state_text->text(), "AKTIV");

    // Hidden extended settings: the readings are not asked.
    page->show_extended_settings(false);
    bus->forget();
    page->OnTimer();
    settle();
    for (const supply_bus::sent_frame& f : bus->to_device()) EXPECT_NE(f.data & 0xFF, 0x64);

    // The switch goes to standby; the next poll finds no answer.
    page->on_toggle_standby();
    settle();
    page->OnTimer();
    settle();
    EXPECT_EQ(page->state_text->text(), "STANDBY");
    EXPECT_EQ(page->toggle_button->text(), "umschalten auf: Aktiv");

    // Automatic status off: "--", and the switch asks the state first.
    page->auto_status->setChecked(false);
    emit page->auto_status->clicked(false);
    EXPECT_EQ(page->state_text->text(), "--");
    bus->forget();
    page->on_toggle_standby();
    settle();
    const auto sent = bus->to_device();
    ASSERT_GE(sent.size(), 2u);
    EXPECT_EQ(sent.front().data & 0xFF, 0xD5);
    EXPECT_TRUE(bus->active);
}

// A delay text that is no number writes nothing, and the message names the
// range of the firmware's layout: 0.1 .. 1.0 s before V1.3, 0.01 .. 1.0 s
// from V1.3 on.
TEST_F(Ps2Page, ADelayThatIsNoNumberNamesTheFirmwaresRange)
{
    struct row {
        int version;
        const wchar_t* range;
    } rows[] = {{0x12, L"(0.1 .. 1.0 s)"}, {0x13, L"(0.01 .. 1.0 s)"}, {-2, L"(0.1 .. 1.0 s)"}};
    for (const row& r : rows) {
        SCOPED_TRACE(r.version);
        bus->answers[0x32] = r.version;
        page->read_device();
        page->power_on_delay->setText("abc");
        emit page->power_on_delay->textEdited("abc");
        bus->forget();
        string_table_services s;
        std::vector<std::wstring> told;
        s.log_suppressed = [&](const std::wstring& text) { told.push_back(text); };
        install_string_tables(std::move(s));
        batch_read_active = true;
        page->write_device();
        batch_read_active = false;
        install_string_tables({});
        EXPECT_TRUE(bus->to_device().empty());
        ASSERT_EQ(told.size(), 1u);
        EXPECT_NE(told[0].find(r.range), std::wstring::npos) << wstring_to_utf8(told[0]);
        EXPECT_TRUE(page->is_modified());
    }
}

// The controls of dialog 145 carry their ids.
TEST_F(Ps2Page, ControlsCarryTheirDialogIds)
{
    const struct {
        int id;
        QWidget* widget;
    } items[] = {{1135, page->version_text},      {1136, page->state_text},        {1153, page->toggle_button},
                 {1173, page->auto_status},       {1151, page->switch_off_delay},  {1161, page->standby_disabled},
                 {1162, page->power_on_zero},     {1149, page->extended_button},   {1158, page->query_interval},
                 {1167, page->power_on_delay},    {1170, page->command_buffer},    {1163, page->relay_inverted},
                 {1164, page->dali_led_inverted}, {1165, page->standby_led_inverted}, {1156, page->live_values},
                 {1137, page->voltage_text},      {1138, page->current_text}};
    for (const auto& item : items) EXPECT_EQ(find_dlg_item(page.get(), item.id), item.widget) << item.id;
    for (const int id : {1154, 1169, 1171, 1132, 1133}) EXPECT_TRUE(find_dlg_item(page.get(), id)) << id;
}

// The page's own read and write answer what they did: a write answers 1
// only when every frame of the table went out.
TEST_F(Ps2Page, ReadAndWriteAnswerWhetherTheyReachedTheDevice)
{
    EXPECT_TRUE(page->read_from_device());
    page->switch_off_delay->setText("30");
    emit page->switch_off_delay->textEdited("30");
    EXPECT_EQ(page->write_to_device(), 1);
    bus->failing_opcode = 0x50;
    bus->failing_dtr = 0;
    bus->failing_result = -3;
    EXPECT_EQ(page->write_to_device(), 0) << "the table select was lost";

    DALIPS2Properties unbound;
    EXPECT_FALSE(unbound.read_from_device());
    EXPECT_EQ(unbound.write_to_device(), 0);
}
