// The VYR controller's page offscreen against a scripted controller (its
// Korrel tables, block writes and queries; every message recorded): what a
// read fills, that an edit marks the page, the frames a write sends, a
// refused PIN, a failed and an aborted write, and Sync.

#include <gtest/gtest.h>

#include "configurator/ui/dialog_template.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabBar>

#include <QGuiApplication>
#include <QPixmap>

#include <cstdlib>
#include <deque>
#include <filesystem>
#include <sstream>

#include <pugixml.hpp>
#include <map>
#include <set>

#include "configurator/adapters/adapter_services.h"
#include "configurator/adapters/edit_settings.h"
#include "configurator/bus/io_operation_lock.h"
#include "configurator/identification/tests/scripted_bus.h"
#include "configurator/io/control/control_io_services.h"
#include "configurator/io/control/daylight_io.h"
#include "configurator/model/device_persistence.h"
#include "platform/archive/archive_object.h"
#include "configurator/io/control/korrel_io.h"
#include "configurator/io/control/korrel_settings.h"
#include "configurator/pages/framework/page_host.h"
#include "configurator/pages/framework/tests/page_test_bench.h"
#include "configurator/pages/framework/tests/table_texts.h"
#include "configurator/pages/vyr/vyr_panels.h"
#include "configurator/model/csv_data.h"
#include "configurator/sending/network_list.h"
#include "configurator/ui/message_boxes.h"
#include "configurator/ui/picture_control.h"
#include "configurator/ui/picture_registry.h"
#include "configurator/ui/tests/test_png.h"
#include "configurator/catalogue/pictures.h"

namespace {

using S = DALIDaylight_DeviceSettings;

std::vector<uint8_t> table_image(size_t length, std::initializer_list<std::pair<size_t, uint8_t>> bytes)
{
    std::vector<uint8_t> v(length, 0);
    v[0] = static_cast<uint8_t>(length);
    for (const auto& [i, b] : bytes) v[i] = b;
    return v;
}

// The message boxes shown meanwhile, by their texts.
struct told_boxes {
    told_boxes()
    {
        string_table_services s;
        s.log_suppressed = [this](const std::wstring& text) { texts.push_back(text); };
        install_string_tables(std::move(s));
        batch_read_active = true;
    }
    ~told_boxes()
    {
        batch_read_active = false;
        install_string_tables({});
    }
    bool told(const std::wstring& text) const
    {
        for (const std::wstring& t : texts)
            if (t.find(text) != std::wstring::npos) return true;
        return false;
    }
    std::vector<std::wstring> texts;
};

struct vyr_bench {
    vyr_bench()
    {
        page_test_app();
        static const bool once = [] {
            install_vyr_pages();
            return true;
        }();
        (void)once;
        saved_services = page_services();
        saved_feature = adapter_services().device_supports_feature;
        adapter_services().device_supports_feature = [](const CDALIDevice&, int f) { return f == 42 || f == 43; };
        bus->short_address = 3;
        bus->korrel_class = 5;
        // Slot 0 of the CDC table holds the CDC at 9, reported enabled.
        bus->korrel_tables[0] = table_image(22, {{2, 0x80}, {3, 0xFF}});
        bus->korrel_tables[1] = table_image(22, {{2, 0xC0}, {3, 19}});
        bus->korrel_tables[2] = table_image(22, {});
        bus->korrel_tables[3] = table_image(26, {{22, 0x80}, {23, 0x83}});
        bus->fault = [this](size_t, const wire_message& m) -> std::optional<int> {
            holders.push_back(bus->get_io_operation());
            if (m.message_type != protocol::bus_message::ready_25) return std::nullopt;
            const uint8_t op = static_cast<uint8_t>(m.data);
            if (abort_on && *abort_on == op) throw DALIOperationAborted();
            if (fail_on && *fail_on == op) return -5;
            const auto it = answers.find(op);
            if (it == answers.end()) return std::nullopt;
            if (it->second.empty()) return -2;
            const int a = it->second.front();
            it->second.pop_front();
            return a;
        };
        network->set_bus_interface(bus);
        cdc = network->get_or_add_sub_device(338, 9, device_class::control_gear);
        cdc->type = 338;
        cdc->short_address = 9;
        cdc->name = L"CDC hall";
        device = network->get_or_add_sub_device(13, 3, 5);
        device->type = 13;
        device->device_class = 5;
        device->short_address = 3;
        device->settings = std::make_shared<S>();
        list.networks.push_back(network);
        set_io_document_networks(&list);
        prime();
        page = std::make_unique<DALI_DaylightMainPage>();
        page->activate(device->id, network);
    }
    ~vyr_bench()
    {
        page.reset();
        set_io_document_networks(nullptr);
        adapter_services().device_supports_feature = saved_feature;
        page_services() = saved_services;
    }
    // The controller's answers to one read.
    void prime()
    {
        answers[korrel::query_version] = {0x12};
        answers[korrel_daylight::query_feature_byte] = {0x0C};
        answers[korrel_daylight::query_password] = {0x02, 0x9A};  // 666
        answers[korrel_daylight::query_bluetooth_version] = {7};
    }
    void read()
    {
        prime();
        page->bus_command(156);
    }
    S& held() { return static_cast<S&>(*device->settings); }
    S& edit() { return static_cast<S&>(*device->settings_backup); }
    template <class Panel>
    Panel* panel(int id)
    {
        return dynamic_cast<Panel*>(page->get_panel(id));
    }
    void show_tab(int id)
    {
        for (int t = 0; t < page->tab_bar()->count(); ++t) {
            page->tab_bar()->setCurrentIndex(t);
            if (page->get_current_panel_id() == id) return;
        }
        ADD_FAILURE() << "no tab " << id;
    }
    // The 25-bit opcodes sent to the controller (the block-write protocol
    // and the class-wide block announcement left out).
    std::vector<int> commands() const
    {
        static const std::set<int> block{0x50, 0x51, 0x52, 0x53, 0x54};
        std::vector<int> out;
        for (const wire_message& m : bus->wire)
            if (m.message_type == protocol::bus_message::ready_25 && (m.data >> 8 & 0xFF) != 0xA5 &&
                !block.count(static_cast<int>(m.data & 0xFF)))
                out.push_back(static_cast<int>(m.data & 0xFF));
        return out;
    }
    // The 16-bit frames, the block values (DTR0 0xA3xx) left out.
    std::vector<uint16_t> words16() const
    {
        std::vector<uint16_t> out;
        for (const wire_message& m : bus->wire)
            if (m.message_type == protocol::bus_message::ready_16 && (m.data >> 8 & 0xFF) != 0xA3)
                out.push_back(static_cast<uint16_t>(m.data));
        return out;
    }

    std::shared_ptr<scripted_bus> bus = std::make_shared<scripted_bus>();
    std::shared_ptr<CDALINetwork> network = std::make_shared<CDALINetwork>();
    DALINetworkList list;
    device_ptr device, cdc;
    std::map<uint8_t, std::deque<int>> answers;
    std::optional<uint8_t> abort_on, fail_on;
    std::vector<std::string> holders;
    std::unique_ptr<DALI_DaylightMainPage> page;
    page_framework_services saved_services;
    std::function<bool(const CDALIDevice&, int)> saved_feature;
};

}  // namespace

TEST(VyrPage, TheHostGivesTheControllerItsPageWithTheGeneralTab)
{
    vyr_bench t;
    EXPECT_EQ(t.page->tab_bar()->count(), 5);
    EXPECT_EQ(t.page->tab_bar()->tabText(0), "Allgemein");
    EXPECT_EQ(t.page->tab_bar()->tabText(4), "Motion Detectors");
    EXPECT_TRUE(has_device_page(*t.device));
}

// The tabs are built again when their number does not match the kinds, even
// with the same kinds.
TEST(VyrPage, TabsAreBuiltAgainWhenTheirCountDoesNotMatchTheKinds)
{
    vyr_bench t;
    ASSERT_EQ(t.page->tab_bar()->count(), 5);
    t.page->tab_bar()->removeTab(4);
    ASSERT_EQ(t.page->tab_bar()->count(), 4);
    t.page->build_tabs();
    ASSERT_EQ(t.page->tab_bar()->count(), 5);
    EXPECT_EQ(t.page->tab_bar()->tabText(0), "Allgemein");
    EXPECT_EQ(t.page->tab_bar()->tabText(4), "Motion Detectors");
}

// The tab captions come from the string table, so that a translated table
// shows in them.
TEST(VyrPage, TheTabCaptionsComeFromTheStringTable)
{
    const table_texts texts({{371, "General"}, {806, "Lights"}, {807, "CDC devices"}, {808, "Timers"}, {809, "Motion"}});
    vyr_bench t;
    const char* expected[] = {"General", "Lights", "CDC devices", "Timers", "Motion"};
    ASSERT_EQ(t.page->tab_bar()->count(), 5);
    for (int i = 0; i < 5; ++i) EXPECT_EQ(t.page->tab_bar()->tabText(i), expected[i]) << i;
}

// Every control of the five luminaire rows and the Sync button carries
// its dialog id.
TEST(VyrPage, TheLuminaireRowsCarryTheirDialogIds)
{
    vyr_bench t;
    auto* luminaires = t.panel<VYRLuminairePanel>(vyr_panel_id::luminaires);
    ASSERT_TRUE(luminaires);
    EXPECT_EQ(get_dialog_template_id(luminaires), 332);
    const int ids[5][7] = {{2022, 2383, 2384, 2006, 1358, 2378, 2386},
                           {2023, 1210, 1211, 1355, 1359, 2379, 2387},
                           {2024, 1212, 1213, 1356, 1360, 2380, 2388},
                           {2025, 1214, 1215, 2017, 1361, 2381, 2389},
                           {2026, 1216, 1217, 2021, 1362, 2382, 2390}};
    for (int k = 0; k < 5; ++k) {
        const auto& r = luminaires->rows[static_cast<size_t>(k)];
        const QWidget* controls[] = {r.label, r.manual, r.sensor, r.kinds, r.numbers, r.sensors, r.status};
        for (int c = 0; c < 7; ++c) EXPECT_EQ(controls[c]->property("dlg_item_id").toInt(), ids[k][c]) << k << " " << c;
    }
    EXPECT_EQ(luminaires->sync_button->property("dlg_item_id").toInt(), 2385);
}

TEST(VyrPage, AReadFillsEveryTabAndTheEditMarksThePage)
{
    vyr_bench t;
    t.read();
    ASSERT_NE(t.page->operation_result, 0);
    EXPECT_EQ(t.edit().tables[1], t.bus->korrel_tables[1]);

    auto* general = t.panel<VYRGeneralPanel>(vyr_panel_id::general);
    ASSERT_TRUE(general);
    EXPECT_TRUE(general->pin_box->isChecked());
    EXPECT_EQ(general->pin_edit->text(), "0666");
    EXPECT_EQ(general->pin_edit->echoMode(), QLineEdit::Password);  // the PIN is never shown
    EXPECT_TRUE(general->proximity_box->isChecked());
    EXPECT_EQ(general->selector.address, 0x83);

    auto* cdc = t.panel<VYRCDCPanel>(vyr_panel_id::cdc);
    ASSERT_TRUE(cdc);
    EXPECT_EQ(cdc->lists[0]->currentText(), "CDC hall (A9)");
    EXPECT_EQ(cdc->status[0]->text(), "Enabled");
    EXPECT_TRUE(cdc->sync_button->isEnabled());
    auto* timers = t.panel<VYRTimerPanel>(vyr_panel_id::timers);
    ASSERT_TRUE(timers);
    EXPECT_FALSE(timers->sync_button->isEnabled());  // no slot configured
    auto* luminaires = t.panel<VYRLuminairePanel>(vyr_panel_id::luminaires);
    ASSERT_TRUE(luminaires);
    EXPECT_EQ(luminaires->rows[0].kinds->currentText(), "Alle (DALI Broadcast)");
    EXPECT_FALSE(luminaires->rows[0].sensor->isEnabled());  // no sensor in the network
    EXPECT_FALSE(t.page->is_modified());

    // The CDC moved to slot 2: slot 1 falls back to "keine".
    cdc->lists[1]->setCurrentIndex(cdc->lists[1]->findData(9));
    EXPECT_EQ(cdc->lists[0]->currentIndex(), 0);
    EXPECT_FALSE(cdc->status[0]->isEnabled());
    EXPECT_TRUE(t.page->is_modified());
}

TEST(VyrPage, AWriteSendsEveryPresentValueAndNothingMore)
{
    vyr_bench t;
    t.read();
    ASSERT_NE(t.page->operation_result, 0);
    t.show_tab(vyr_panel_id::cdc);
    auto* cdc = t.panel<VYRCDCPanel>(vyr_panel_id::cdc);
    cdc->lists[2]->setCurrentIndex(cdc->lists[2]->findData(9));
    t.bus->wire.clear();
    t.bus->block_writes.clear();
    t.page->bus_command(155);
    ASSERT_NE(t.page->operation_result, 0);

    // Inside the session's quiet mode (INITIALISE ... SAVE PERSISTENT
    // VARIABLES, TERMINATE): the PIN (DTR1 with the high byte, then the low
    // byte), the config flags, table 3's proximity bytes, then entries 2..21
    // of every table, and no query.
    EXPECT_EQ(t.words16(), (std::vector<uint16_t>{0xA500, 0xC302, 0x0722, 0xA100}));
    EXPECT_EQ(t.commands(), (std::vector<int>{korrel_daylight::store_password, korrel_daylight::store_feature_byte}));
    ASSERT_EQ(t.bus->block_writes.size(), 5u);
    EXPECT_EQ(t.bus->block_writes[0].table, 3);
    EXPECT_EQ(t.bus->block_writes[0].first, 22);
    EXPECT_EQ(t.bus->block_writes[0].values, (std::vector<uint8_t>{0x80, 0x83}));
    std::vector<uint8_t> cdc_table = t.bus->korrel_tables[1];
    for (size_t n = 0; n < 4; ++n) {
        EXPECT_EQ(t.bus->block_writes[n + 1].table, n);
        EXPECT_EQ(t.bus->block_writes[n + 1].first, 2);
        EXPECT_EQ(t.bus->block_writes[n + 1].values.size(), 20u);
    }
    // Slot 0 emptied (the status bit kept), slot 2 holds the CDC.
    EXPECT_EQ((std::vector<uint8_t>(t.bus->block_writes[2].values.begin(), t.bus->block_writes[2].values.begin() + 12)),
              (std::vector<uint8_t>{0x40, 0, 0, 0, 0, 0, 0, 0, 0x80, 19, 0, 0}));
    EXPECT_EQ(t.held().tables[1][10], 0x80);  // the device's settings took the edit copy
    EXPECT_FALSE(t.page->is_modified());
}

// Edits made on a tab and left there for another tab are written with the
// next Apply (which stores the tab shown), not dropped by the refresh after
// the write.
TEST(VyrPage, EditsOfATabLeftReachTheDeviceWithTheNextWrite)
{
    vyr_bench t;
    t.read();
    ASSERT_NE(t.page->operation_result, 0);
    t.show_tab(vyr_panel_id::cdc);
    auto* cdc = t.panel<VYRCDCPanel>(vyr_panel_id::cdc);
    cdc->lists[2]->setCurrentIndex(cdc->lists[2]->findData(9));
    t.show_tab(vyr_panel_id::timers);
    t.bus->block_writes.clear();
    t.page->bus_command(155);
    ASSERT_NE(t.page->operation_result, 0);
    ASSERT_EQ(t.bus->block_writes.size(), 5u);
    // Table 1, entries 2..21: slot 0 emptied (device bit cleared, the
    // reported status bit 6 kept), slot 2 holds the CDC at 9 (9 * 2 + 1).
    const std::vector<uint8_t>& cdc_entries = t.bus->block_writes[2].values;
    ASSERT_EQ(t.bus->block_writes[2].table, 1);
    EXPECT_EQ((std::vector<uint8_t>(cdc_entries.begin(), cdc_entries.begin() + 12)),
              (std::vector<uint8_t>{0x40, 0, 0, 0, 0, 0, 0, 0, 0x80, 19, 0, 0}));
    // The refresh after the write shows the edit, not the old slot.
    t.show_tab(vyr_panel_id::cdc);
    EXPECT_EQ(cdc->lists[2]->currentData().toInt(), 9);
    EXPECT_EQ(cdc->lists[0]->currentIndex(), 0);
}

// Locking and unlocking a tab's controls keeps the choices not yet stored.
TEST(VyrPage, UnlockingTheControlsKeepsTheRowsAsChosen)
{
    vyr_bench t;
    t.read();
    ASSERT_NE(t.page->operation_result, 0);
    t.show_tab(vyr_panel_id::cdc);
    auto* cdc = t.panel<VYRCDCPanel>(vyr_panel_id::cdc);
    cdc->lists[2]->setCurrentIndex(cdc->lists[2]->findData(9));
    cdc->disable_controls();
    EXPECT_FALSE(cdc->lists[2]->isEnabled());
    cdc->enable_controls();
    EXPECT_TRUE(cdc->lists[2]->isEnabled());
    EXPECT_EQ(cdc->lists[2]->currentData().toInt(), 9) << "row 3 still shows the CDC chosen";
    EXPECT_TRUE(cdc->status[2]->isEnabled());
}

// Unlocked, the luminaire panel opens all 35 row controls, the sensor
// list and status of a manual row among them.
TEST(VyrPage, UnlockingTheLuminaireRowsOpensEveryRowControl)
{
    vyr_bench t;
    t.read();
    ASSERT_NE(t.page->operation_result, 0);
    t.show_tab(vyr_panel_id::luminaires);
    auto* luminaires = t.panel<VYRLuminairePanel>(vyr_panel_id::luminaires);
    ASSERT_TRUE(luminaires);
    luminaires->disable_controls();
    EXPECT_FALSE(luminaires->sync_button->isEnabled());
    luminaires->enable_controls();
    for (size_t k = 0; k < luminaires->rows.size(); ++k) {
        const VYRLuminairePanel::row_controls& c = luminaires->rows[k];
        for (QWidget* w : {static_cast<QWidget*>(c.label), static_cast<QWidget*>(c.manual), static_cast<QWidget*>(c.sensor),
                           static_cast<QWidget*>(c.kinds), static_cast<QWidget*>(c.numbers), static_cast<QWidget*>(c.sensors),
                           static_cast<QWidget*>(c.status)})
            EXPECT_TRUE(w->isEnabled()) << "row " << k + 1 << " " << w->objectName().toStdString();
    }
    EXPECT_TRUE(luminaires->sync_button->isEnabled()) << "row 1 holds a target";
}

// The first entry of every slot list is string 257 of the string table.
TEST(VyrPage, TheNoDeviceEntryComesFromTheStringTable)
{
    const table_texts texts({{257, "none"}});
    vyr_bench t;
    t.read();
    for (int id : {vyr_panel_id::cdc, vyr_panel_id::timers, vyr_panel_id::motion}) {
        auto* panel = t.panel<VYRSlotPanel>(id);
        ASSERT_TRUE(panel) << id;
        for (QComboBox* list : panel->lists) {
            ASSERT_GT(list->count(), 0) << id;
            EXPECT_EQ(list->itemText(0), "none") << id;
            EXPECT_EQ(list->itemData(0).toInt(), -1) << id;
        }
    }
}

// The progress runs over the controller I/O's step counts: its read count
// for the device, and 103 for a write, 109 when the config flags are known
// and flag bit 3 adds table 3's tail.
TEST(VyrPage, ReadAndWriteProgressFollowTheControllersStepCounts)
{
    vyr_bench t;
    const int read_steps = DALIDaylightDeviceIO().get_read_step_estimate(*t.device);
    t.read();
    ASSERT_NE(t.page->operation_result, 0);
    EXPECT_EQ(t.page->progress_range.load(), read_steps);
    EXPECT_NE(read_steps, 27) << "not the framework's fixed count";
    const struct {
        bool flags_known;
        uint8_t flags;
        int steps;
    } cases[] = {{true, 0x0C, 109}, {true, 0x04, 103}, {false, 0x0C, 103}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.steps);
        t.held().validity.set(S::feature_bit, c.flags_known);
        t.held().feature_byte = c.flags;
        t.page->bus_command(155);
        EXPECT_EQ(t.page->progress_range.load(), c.steps);
    }
}

TEST(VyrPage, ARefusedPinStopsTheWriteBeforeAnyFrame)
{
    told_boxes boxes;
    vyr_bench t;
    t.read();
    auto* general = t.panel<VYRGeneralPanel>(vyr_panel_id::general);
    general->pin_edit->setText("12345");
    t.bus->wire.clear();
    t.page->bus_command(155);
    EXPECT_TRUE(t.bus->wire.empty());
    EXPECT_TRUE(boxes.told(L"Invalid length of the PIN code!"));
    // The PIN never reaches a message or the log.
    for (const std::wstring& text : boxes.texts) EXPECT_EQ(text.find(L"0666"), std::wstring::npos);
}

// Leaving the General tab stores it: a PIN it refuses is told then, and the
// tab still changes.
TEST(VyrPage, APinRefusedOnLeavingTheGeneralTabIsTold)
{
    struct pin_case {
        const char* typed;
        const wchar_t* told;
    };
    for (const pin_case& c : {pin_case{"12345", L"Invalid length of the PIN code!"}, pin_case{"", L"Invalid PIN code!"}}) {
        SCOPED_TRACE(c.typed);
        told_boxes boxes;
        vyr_bench t;
        t.read();
        t.show_tab(vyr_panel_id::general);
        auto* general = t.panel<VYRGeneralPanel>(vyr_panel_id::general);
        general->pin_edit->setText(c.typed);
        t.show_tab(vyr_panel_id::cdc);
        EXPECT_EQ(t.page->get_current_panel_id(), vyr_panel_id::cdc);
        EXPECT_TRUE(boxes.told(c.told));
        EXPECT_EQ(t.edit().password, 666) << "the PIN typed does not reach the edit copy";
    }
}

// A read first completes what the framework reads of every device: a
// controller whose identification is still missing has its identification
// table (255) read before its own tables, and the serial number it holds
// (entries 2..5, most significant first) is the device's afterwards.
TEST(VyrPage, AReadFirstTakesTheIdentificationNotYetRead)
{
    // The program's wiring of the control devices' I/O (the identification
    // table reader among it), put back afterwards.
    const identification_services identification = identification_hooks();
    const daylight_services daylight = daylight_hooks();
    const persistence_services persistence = persistence_hooks();
    const adapter_service_table adapters = adapter_services();
    install_control_device_io(platform::archive_classes());
    struct restore {
        std::function<void()> f;
        ~restore() { f(); }
    } put_back{[&] {
        identification_hooks() = identification;
        daylight_hooks() = daylight;
        persistence_hooks() = persistence;
        adapter_services() = adapters;
    }};
    vyr_bench t;
    t.device->variant_word = 1;
    t.device->ident_read = false;
    t.bus->korrel_tables[255] = {6, 0x01, 0x00, 0x01, 0xE2, 0x40};
    t.read();
    ASSERT_NE(t.page->operation_result, 0);
    EXPECT_TRUE(t.device->is_valid(device_valid::ident));
    EXPECT_EQ(t.device->ident_low, 123456u);
    EXPECT_EQ(t.edit().tables[1], t.bus->korrel_tables[1]);
}

TEST(VyrPage, FailedReadWriteAndAbortAreShownAsSuch)
{
    told_boxes boxes;
    vyr_bench t;
    t.answers.clear();
    t.page->bus_command(156);  // the controller does not answer its version
    EXPECT_EQ(t.page->operation_result, 0);
    EXPECT_TRUE(boxes.told(L"Read device failed!"));

    t.read();
    ASSERT_NE(t.page->operation_result, 0);
    t.show_tab(vyr_panel_id::cdc);
    auto* cdc = t.panel<VYRCDCPanel>(vyr_panel_id::cdc);
    cdc->lists[4]->setCurrentIndex(cdc->lists[4]->findData(9));
    const std::vector<uint8_t> before = t.held().tables[1];

    t.fail_on = korrel::store_channel_selector;
    t.page->bus_command(155);
    EXPECT_EQ(t.page->operation_result, 0);
    EXPECT_TRUE(boxes.told(L"Die Geräteparameter konnten nicht geschrieben werden."));
    EXPECT_EQ(t.held().tables[1], before);

    t.fail_on.reset();
    t.abort_on = 0x53;  // the block announcement
    t.page->bus_command(155);
    EXPECT_EQ(t.page->operation_result, 0);
    EXPECT_TRUE(boxes.told(L"abgebrochen"));
    EXPECT_EQ(t.held().tables[1], before);
    EXPECT_TRUE(t.page->is_modified());
}

// Without a tab shown there is nothing to store: the Write stops with the
// page's error and sends no frame.
TEST(VyrPage, AWriteWithoutATabShownSendsNothing)
{
    told_boxes boxes;
    vyr_bench t;
    t.read();
    ASSERT_NE(t.page->operation_result, 0);
    while (t.page->tab_bar()->count() > 0) t.page->tab_bar()->removeTab(0);
    ASSERT_EQ(t.page->get_current_panel(), nullptr);
    t.bus->wire.clear();
    t.bus->block_writes.clear();
    t.page->bus_command(155);
    EXPECT_TRUE(t.bus->wire.empty());
    EXPECT_TRUE(t.bus->block_writes.empty());
    EXPECT_TRUE(boxes.told(L"Fehler in den Geräteparametern!"));
}

TEST(VyrPage, SyncReadsTheTableBackUnderOneTokenAndQuietMode)
{
    vyr_bench t;
    t.read();
    auto* cdc = t.panel<VYRCDCPanel>(vyr_panel_id::cdc);
    // The controller found the CDC again, now in slot 3.
    t.bus->korrel_tables[1] = table_image(22, {{14, 0xC0}, {15, 19}});
    t.bus->wire.clear();
    t.holders.clear();
    EXPECT_EQ(cdc->on_sync(), vyr_sync_end::done);
    ASSERT_FALSE(t.holders.empty());
    for (const std::string& h : t.holders) EXPECT_EQ(h, "VYR synchronisation");
    // INITIALISE first, TERMINATE last, the table read between them.
    const std::vector<uint16_t> w = t.words16();
    ASSERT_GE(w.size(), 2u);
    EXPECT_EQ(w.front(), 0xA500);
    EXPECT_EQ(w.back(), 0xA100);
    EXPECT_EQ(t.edit().tables[1], t.bus->korrel_tables[1]);
    EXPECT_EQ(cdc->lists[3]->currentData().toInt(), 9);
    EXPECT_EQ(cdc->lists[0]->currentData().toInt(), -1);
}

TEST(VyrPage, SyncIsRefusedOfflineAndWhileAnotherOperationRuns)
{
    told_boxes boxes;
    vyr_bench t;
    t.read();
    auto* cdc = t.panel<VYRCDCPanel>(vyr_panel_id::cdc);
    t.bus->wire.clear();
    page_services().work_offline = [] { return true; };
    EXPECT_EQ(cdc->on_sync(), vyr_sync_end::offline);
    EXPECT_TRUE(boxes.told(L"Offline mode active!"));
    page_services().work_offline = nullptr;

    io_operation_lock other(std::static_pointer_cast<BaseDALIBusInterface>(t.bus), "Another page");
    ASSERT_TRUE(other);
    EXPECT_EQ(cdc->on_sync(), vyr_sync_end::busy);
    EXPECT_TRUE(t.bus->wire.empty());
}

TEST(VyrPage, ProximityWithoutTargetStoresBroadcastAndAnUnreadTableStaysDisabled)
{
    vyr_bench t;
    S& s = static_cast<S&>(*get_device_settings(*t.device));
    s.validity.set(S::feature_bit);
    s.feature_byte = 0x08;
    s.tables[3] = table_image(22, {});
    s.tables[0] = table_image(22, {{3, 0x83}});
    auto* general = t.panel<VYRGeneralPanel>(vyr_panel_id::general);
    general->load_from_settings(0);
    EXPECT_TRUE(general->kind_list->isEnabled());
    ASSERT_TRUE(general->store_to_settings(0));
    ASSERT_EQ(s.tables[3].size(), 24u);
    EXPECT_EQ(s.tables[3][23], 254);
    // The motion slots stored afterwards leave table 3 at those 24 bytes.
    s.validity.set(S::table_bit(3));
    auto* motion = t.panel<VYRMotionPanel>(vyr_panel_id::motion);
    motion->load_from_settings(0);
    motion->store_to_settings(0);
    EXPECT_EQ(s.tables[3].size(), 24u);

    // Table 0 never read: every row and Sync off, Apply leaves it alone.
    auto* luminaires = t.panel<VYRLuminairePanel>(vyr_panel_id::luminaires);
    luminaires->load_from_settings(0);
    EXPECT_FALSE(luminaires->rows[2].kinds->isEnabled());
    EXPECT_FALSE(luminaires->sync_button->isEnabled());
    EXPECT_TRUE(luminaires->store_to_settings(0));
    EXPECT_EQ(s.tables[0], table_image(22, {{3, 0x83}}));
}

TEST(VyrPage, ALuminaireRowEditMarksThePageAndReachesTheTableOnApply)
{
    vyr_bench t;
    t.read();
    t.show_tab(vyr_panel_id::luminaires);
    auto* luminaires = t.panel<VYRLuminairePanel>(vyr_panel_id::luminaires);
    ASSERT_TRUE(luminaires);
    VYRLuminairePanel::row_controls& row = luminaires->rows[1];
    // "Gruppe" preselects the first free group.
    row.kinds->setCurrentIndex(row.kinds->findData(vyr::kind_group));
    emit row.kinds->activated(row.kinds->currentIndex());
    EXPECT_EQ(row.numbers->currentData().toInt(), vyr::group_byte(0));
    EXPECT_TRUE(row.numbers->isEnabled());
    EXPECT_TRUE(t.page->is_modified());
    ASSERT_TRUE(t.page->store_all_subpages());
    EXPECT_EQ(t.edit().tables[0][6], 0x80);
    EXPECT_EQ(t.edit().tables[0][7], vyr::group_byte(0));
    EXPECT_EQ(t.edit().tables[0][3], 0xFF);  // row 1 kept its broadcast
}

TEST(VyrPage, ThePinStaysOutOfTheXmlAndCsvExports)
{
    S s;
    s.password = 4711;
    s.validity.set(S::password_bit);
    pugi::xml_document doc;
    s.export_xml(doc.append_child("device-settings"));
    std::ostringstream xml;
    doc.save(xml);
    EXPECT_EQ(xml.str().find("4711"), std::string::npos);
    EXPECT_EQ(xml.str().find("1267"), std::string::npos);  // nor in hex
    CommonCSVData* row = nullptr;
    EXPECT_FALSE(s.make_csv_data(row, 0));
    EXPECT_EQ(row, nullptr);
}

TEST(VyrPage, OfflineTheTabsGetDefaultTablesAndSyncSendsNothing)
{
    told_boxes boxes;
    vyr_bench t;
    page_services().work_offline = [] { return true; };
    t.page->bus_command(156);
    EXPECT_TRUE(t.bus->wire.empty());
    EXPECT_EQ(t.held().tables[3], table_image(26, {}));
    auto* motion = t.panel<VYRMotionPanel>(vyr_panel_id::motion);
    ASSERT_TRUE(motion);
    EXPECT_TRUE(motion->lists[0]->isEnabled());
    EXPECT_EQ(motion->lists[0]->currentData().toInt(), -1);
    page_services().work_offline = nullptr;

    // A controller without a short address is not synchronised by broadcast.
    t.device->short_address = 255;
    EXPECT_EQ(motion->on_sync(), vyr_sync_end::no_device);
    EXPECT_TRUE(t.bus->wire.empty());
    EXPECT_TRUE(boxes.told(L"keine Kurzadresse"));
}

TEST(VyrPage, GeneralEditsMarkThePageAndFollowTheBoxes)
{
    vyr_bench t;
    t.read();
    auto* general = t.panel<VYRGeneralPanel>(vyr_panel_id::general);
    ASSERT_TRUE(general);
    EXPECT_FALSE(t.page->is_modified());
    // Another kind of proximity target: the byte changes, the page is marked.
    general->kind_list->setCurrentIndex(0);  // "Alle (DALI Broadcast)"
    EXPECT_EQ(general->selector.address, 0xFF);
    EXPECT_TRUE(t.page->is_modified());

    general->pin_box->click();
    EXPECT_FALSE(general->pin_edit->isEnabled());
    general->proximity_box->click();
    EXPECT_FALSE(general->kind_list->isEnabled());
    ASSERT_TRUE(t.page->store_all_subpages());
    EXPECT_EQ(t.edit().feature_byte & 0x0C, 0);
    EXPECT_EQ(t.edit().tables[3].size(), 26u);  // proximity off: table 3 as read
}

TEST(VyrPage, DISABLED_Screenshot)
{
    const char* folder = std::getenv("DEVICE_PAGE_SCREENSHOT_DIR");
    ASSERT_TRUE(folder) << "DEVICE_PAGE_SCREENSHOT_DIR names the artefacts folder";
    vyr_bench t;
    ASSERT_NE(QGuiApplication::platformName(), "offscreen") << "the screenshot needs a display";
    t.read();
    t.show_tab(vyr_panel_id::luminaires);
    t.page->resize(900, 520);
    t.page->show();
    for (int i = 0; i < 25; ++i) QApplication::processEvents(QEventLoop::AllEvents, 20);
    const QPixmap shot = t.page->grab();
    std::filesystem::create_directories(folder);
    const std::filesystem::path target = std::filesystem::path(folder) / "vyr_page_xvfb.png";
    ASSERT_TRUE(shot.save(QString::fromStdString(target.string()), "PNG"));
    EXPECT_GT(std::filesystem::file_size(target), 2000u);
}

TEST(VyrPage, TheControllerGetsNoGearLevelTools)
{
    vyr_bench t;
    EXPECT_EQ(t.page->tools_panel(), nullptr);
}

// Leaving a changed page asks "Do you want to apply your changes?" with
// Yes and No only, and a question icon; No leaves it unwritten.
TEST(VyrPage, LeavingAChangedPageAsksYesOrNo)
{
    vyr_bench t;
    t.read();
    EXPECT_EQ(t.page->close_question_buttons(), unsigned(MB_YESNO));
    auto* general = t.panel<VYRGeneralPanel>(vyr_panel_id::general);
    ASSERT_TRUE(general);
    general->kind_list->setCurrentIndex(0);
    ASSERT_TRUE(t.page->is_modified());
    std::vector<std::wstring> told;
    string_table_services texts;
    texts.log_suppressed = [&](const std::wstring& text) { told.push_back(text); };
    install_string_tables(std::move(texts));
    t.bus->wire.clear();
    batch_read_active = true;  // boxes answer No and are logged
    const bool left = t.page->query_close();
    batch_read_active = false;
    install_string_tables({});
    EXPECT_TRUE(left);
    EXPECT_EQ(told, (std::vector<std::wstring>{L"Do you want to apply your changes?"}));
    EXPECT_TRUE(t.bus->wire.empty());
}

// Showing the page again after a complete read, with reading on selection
// off, does not read the bus: only the Read command forces a read.
TEST(VyrPage, ShowingThePageAgainAfterAReadSendsNoFrame)
{
    vyr_bench t;
    page_services().read_devices_on_select = [] { return false; };
    t.read();
    ASSERT_NE(t.page->operation_result, 0);
    t.page->deactivate();
    t.bus->wire.clear();
    t.page->activate(t.device->id, t.network);
    t.page->read_device();  // what the host does when it shows the page
    EXPECT_TRUE(t.bus->wire.empty()) << t.bus->wire.size() << " frames";
    EXPECT_FALSE(t.held().is_read_required());
    t.read();
    EXPECT_FALSE(t.bus->wire.empty()) << "the Read command reads";
}

// A Read command that fails does not load the panels again: what they show
// stays as it was.
TEST(VyrPage, AFailedReadCommandLeavesThePanelsAsShown)
{
    vyr_bench t;
    t.read();
    ASSERT_NE(t.page->operation_result, 0);
    auto* general = t.panel<VYRGeneralPanel>(vyr_panel_id::general);
    ASSERT_TRUE(general);
    general->pin_edit->setText("1234");
    t.fail_on = korrel::query_version;
    t.read();
    ASSERT_EQ(t.page->operation_result, 0) << "the read failed";
    EXPECT_EQ(general->pin_edit->text(), "1234");
}

// The slot panels' rows and the General panel's controls carry the ids of
// their dialogs: labels 2027..2031, lists 2006, 1355, 1356, 2017, 2021,
// status texts 2391..2395, Sync 2385; PIN 1737/1738, proximity 2376 with
// the lists 1144 and 1357.
TEST(VyrPage, TheSlotRowsAndGeneralControlsCarryTheirDialogIds)
{
    vyr_bench t;
    auto* cdc = t.panel<VYRCDCPanel>(vyr_panel_id::cdc);
    ASSERT_TRUE(cdc);
    const int list_ids[5] = {2006, 1355, 1356, 2017, 2021};
    for (int k = 0; k < 5; ++k) {
        const size_t i = static_cast<size_t>(k);
        EXPECT_EQ(cdc->labels[i]->property("dlg_item_id").toInt(), 2027 + k);
        EXPECT_EQ(cdc->lists[i]->property("dlg_item_id").toInt(), list_ids[k]);
        EXPECT_EQ(cdc->status[i]->property("dlg_item_id").toInt(), 2391 + k);
    }
    EXPECT_EQ(cdc->sync_button->property("dlg_item_id").toInt(), 2385);
    auto* general = t.panel<VYRGeneralPanel>(vyr_panel_id::general);
    ASSERT_TRUE(general);
    EXPECT_EQ(general->pin_box->property("dlg_item_id").toInt(), 1737);
    EXPECT_EQ(general->pin_edit->property("dlg_item_id").toInt(), 1738);
    EXPECT_EQ(general->proximity_box->property("dlg_item_id").toInt(), 2376);
    EXPECT_EQ(general->kind_list->property("dlg_item_id").toInt(), 1144);
    EXPECT_EQ(general->number_list->property("dlg_item_id").toInt(), 1357);
}

// The page is dialog 331 with its tab control 1878 and the picture's
// place 1898.
TEST(VyrPage, ThePageCarriesItsTemplateTabControlAndPictureIds)
{
    vyr_bench t;
    EXPECT_EQ(get_dialog_template_id(t.page.get()), 331);
    EXPECT_EQ(t.page->tab_bar()->property("dlg_item_id").toInt(), 1878);
    ASSERT_TRUE(t.page->device_picture());
    EXPECT_EQ(t.page->device_picture()->property("dlg_item_id").toInt(), 1898);
}

// The page shows the device's own picture once it has read the device, not
// the placeholder it was made with.
TEST(VyrPage, ThePageShowsTheDevicesPictureAfterARead)
{
    vyr_bench t;
    QTemporaryDir folder;
    picture_library_services services;
    services.cache_folder = folder.path().toStdString();
    services.load_pictdata = [](int) { return png_of(16, 16, 0xFF406080); };
    picture_registry registry(services);
    picture_registry* const previous = g_picture_registry;
    g_picture_registry = &registry;
    shared_picture expected;
    get_device_picture_key(expected, *t.device, 0);
    ASSERT_TRUE(expected.key.present());
    CPictureCtrl* picture = t.page->device_picture();
    ASSERT_TRUE(picture);
    t.read();
    ASSERT_NE(t.page->operation_result, 0);
    ASSERT_TRUE(picture->picture_at(0));
    EXPECT_EQ(picture->picture_at(0)->key, expected.key);
    g_picture_registry = previous;
}

// A reload notice (WM_USER+146) posted to a link panel loads it again from
// the edit copy.
TEST(VyrPage, AReloadNoticeLoadsALinkPanelFromTheEditCopy)
{
    vyr_bench t;
    t.read();
    auto* cdc = t.panel<VYRCDCPanel>(vyr_panel_id::cdc);
    ASSERT_TRUE(cdc);
    ASSERT_EQ(cdc->lists[0]->currentText(), "CDC hall (A9)");
    // Slot 1 emptied in the edit copy: address byte 0.
    t.edit().tables[1][3] = 0;
    EXPECT_EQ(cdc->lists[0]->currentText(), "CDC hall (A9)") << "not yet reloaded";
    QCoreApplication::postEvent(cdc, new QEvent(static_cast<QEvent::Type>(QEvent::User + vyr_reload_message)));
    QCoreApplication::processEvents();
    EXPECT_EQ(cdc->lists[0]->currentData().toInt(), -1) << "keine";
    EXPECT_FALSE(cdc->status[0]->isEnabled());
}
