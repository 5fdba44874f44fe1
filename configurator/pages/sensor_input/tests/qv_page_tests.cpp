// The QV sensor's page offscreen against a scripted DALI-1 QV sensor (no
// twin of it exists): a small device on a scripted bus that answers its
// Korrel queries and keeps its parameter tables as the sensor's own Parts
// describe them. Read fills the tabs, an edit marks the page, Write sends
// the tab's table and nothing more, failures and aborts show as such, and
// the live value's poll never falls into a read's table transfer.

#include <gtest/gtest.h>

#include <array>
#include <span>
#include <QApplication>
#include <QBuffer>
#include <QToolTip>

#include <QPalette>

#include <QImage>

#include <QAbstractButton>
#include <QCheckBox>
#include <QGroupBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPushButton>
#include <QTabWidget>
#include <QRadioButton>
#include <QTabBar>
#include <QTimer>

#include <chrono>
#include <deque>
#include <filesystem>
#include <map>
#include <mutex>
#include <set>
#include <thread>

#include "configurator/catalogue/names.h"
#include "configurator/catalogue/pictures.h"
#include "configurator/ui/control_helpers.h"
#include "configurator/ui/dialog_template.h"
#include "configurator/ui/message_boxes.h"
#include "configurator/ui/picture_control.h"
#include "configurator/ui/picture_library.h"
#include "configurator/adapters/adapter_services.h"
#include "configurator/adapters/edit_settings.h"
#include "configurator/bus/io_operation_lock.h"
#include "configurator/identification/tests/scripted_bus.h"
#include "configurator/io/control/korrel_io.h"
#include "configurator/io/control/qv_sensor_io.h"
#include "configurator/model/dali_device.h"
#include "configurator/model/dali_network.h"
#include "configurator/pages/framework/page_host.h"
#include "configurator/pages/macros/macro_command_list.h"
#include "configurator/pages/macros/macro_step_pages.h"
#include "configurator/pages/framework/tests/page_test_bench.h"
#include "configurator/pages/sensor_input/qv/qv_page.h"
#include "configurator/pages/framework/destination_popups.h"
#include "configurator/pages/sensor_input/sensor_input_pages.h"
#include "configurator/pages/sensor_input/shared/korrel_rows.h"
#include "configurator/pages/sensor_input/shared/sensor_command.h"
#include "configurator/sending/network_list.h"
#include "configurator/pages/dali2_control/tests/program_log.h"

#include <QLabel>
#include <QTextDocument>

namespace {

using S = DALIQV_DeviceSettings;

struct qv_bench {
    explicit qv_bench(std::set<int> features = {12, 13, 15, 21, 23})
    {
        page_test_app();
        static const bool once = [] {
            install_sensor_input_pages();
            return true;
        }();
        (void)once;
        saved_services = page_services();
        saved_feature = adapter_services().device_supports_feature;
        adapter_services().device_supports_feature = [features](const CDALIDevice&, int f) {
            return features.count(f) != 0;
        };
        bus->short_address = 3;
        bus->korrel_class = 4;
        // Table 8 (motion): destination A7, X RECALL MAX, Y OFF, delay 2 min
        // 15 s, night mode, red LED, threshold 25 (100 lux), hysteresis 20.
        bus->korrel_tables[8] = {0x0F, 0, 0, 0, 5, 0, 0x40, 0x40, 0, 9, 0x41, 0, 25, 20};
        bus->korrel_tables[9] = {0xFF, 0, 0, 0, 32, 32, 0x40, 0x40, 50, 10, 0, 0, 5, 0};
        bus->korrel_tables[10] = {0xFF, 0, 0, 0, 32, 32, 0x40, 0x40, 123, 10, 0, 0};
        bus->korrel_tables[11] = {0, 0, 0, 0};
        bus->fault = [this](size_t, const wire_message& m) -> std::optional<int> {
            if (delay.count() > 0) std::this_thread::sleep_for(delay);
            if (m.message_type != protocol::bus_message::ready_25) return std::nullopt;
            const uint8_t op = static_cast<uint8_t>(m.data);
            if (abort_on && *abort_on == op) throw DALIOperationAborted();
            if (fail_on && *fail_on == op) return -5;
            std::lock_guard guard(lock);
            const auto it = answers.find(op);
            if (it == answers.end()) return std::nullopt;
            return it->second;
        };
        network->set_bus_interface(bus);
        device = network->get_or_add_sub_device(5, 3, 4);
        device->type = 5;
        device->device_class = 4;
        device->short_address = 3;
        device->misc_int = 0;  // feature byte not known yet
        device->settings = std::make_shared<S>();
        list.networks.push_back(network);
        set_io_document_networks(&list);
        answers = {
            {korrel::query_version, 0x12},
            {0xD7, 0x09},                               // motion and temperature
            {qv_sensor::query_sensor_access_mode, 0x01}, // master, operating mode 1
            {qv_sensor::query_em_destination, 0x0B},     // event destination 5
            {qv_sensor::query_short_address_mode, 1},
            {qv_sensor::query_short_address, 0x15},      // address 10
            {qv_sensor::query_temperature_correction, 0xE9},
            {0xC8, 1},
            {0xCD, 0x2C},
            {0xCE, 0x01},
            {0xD2, 123},
        };
        page = std::make_unique<DALIQVProperties>();
        page->activate(device->id, network);
    }
    ~qv_bench()
    {
        page.reset();
        set_io_document_networks(nullptr);
        adapter_services().device_supports_feature = saved_feature;
        page_services() = saved_services;
    }
    void read() { page->bus_command(156); }
    S& held() { return static_cast<S&>(*device->settings); }
    S& edit() { return static_cast<S&>(*device->settings_backup); }
    template <class Panel>
    Panel* panel(int kind)
    {
        return dynamic_cast<Panel*>(page->get_panel(qv_page::panel_id(kind)));
    }
    std::vector<QString> tabs() const
    {
        std::vector<QString> out;
        for (int t = 0; t < page->tab_bar()->count(); ++t) out.push_back(page->tab_bar()->tabText(t));
        return out;
    }
    void show_kind(int kind)
    {
        const auto& k = page->kinds();
        for (size_t t = 0; t < k.size(); ++t)
            if (k[t] == kind) {
                page->tab_bar()->setCurrentIndex(static_cast<int>(t));
                return;
            }
        ADD_FAILURE() << "no tab of kind " << kind;
    }
    // The device read and the tab of kind shown; its panel, or null when the
    // read failed or the page has no such tab.
    template <class Panel>
    Panel* read_and_show(int kind)
    {
        read();
        if (page->operation_result == 0) return nullptr;
        show_kind(kind);
        return panel<Panel>(kind);
    }
    std::vector<int> opcodes25() const
    {
        std::vector<int> out;
        for (const wire_message& m : bus->wire)
            if (m.message_type == protocol::bus_message::ready_25) out.push_back(static_cast<int>(m.data & 0xFF));
        return out;
    }

    std::shared_ptr<scripted_bus> bus = std::make_shared<scripted_bus>();
    std::shared_ptr<CDALINetwork> network = std::make_shared<CDALINetwork>();
    DALINetworkList list;
    device_ptr device;
    std::mutex lock;
    std::map<uint8_t, int> answers;
    std::optional<uint8_t> abort_on, fail_on;
    std::chrono::milliseconds delay{0};
    std::unique_ptr<DALIQVProperties> page;
    page_framework_services saved_services;
    std::function<bool(const CDALIDevice&, int)> saved_feature;
};

}  // namespace

TEST(QvSensorPage, ReadAsksTheFeaturesAndBuildsTheTabs)
{
    qv_bench t;
    EXPECT_EQ(t.tabs(), (std::vector<QString>{"Einstellungen"}));
    t.read();
    ASSERT_NE(t.page->operation_result, 0) << t.page->last_message();
    EXPECT_EQ(t.device->misc_int & 0xFF, 0x09);
    EXPECT_EQ(t.tabs(), (std::vector<QString>{"Einstellungen", "Bewegungssensor", "Temperatursensor"}));
    EXPECT_TRUE(has_device_page(*t.device));

    auto* general = t.panel<DALIQV_GeneralSettings>(qv_page::general);
    ASSERT_TRUE(general);
    EXPECT_TRUE(general->address_enable->isChecked());
    EXPECT_EQ(general->dali_address->currentData().toInt(), 10);
    EXPECT_TRUE(general->master->isChecked());
    EXPECT_TRUE(general->modes[0]->isChecked());
    EXPECT_FALSE(t.page->is_modified());

    // Product 1013 has no temperature tab.
    t.device->set_extype(1013);
    t.page->build_tabs();
    EXPECT_EQ(t.tabs(), (std::vector<QString>{"Einstellungen", "Bewegungssensor"}));
}

TEST(QvSensorPage, MotionTabLoadsEditsAndWritesItsTable)
{
    qv_bench t;
    t.read();
    t.show_kind(qv_page::motion);  // reads the motion group
    auto* motion = t.panel<DALIQV_MotionProperties>(qv_page::motion);
    ASSERT_TRUE(motion);
    EXPECT_EQ(t.held().tables[8], t.bus->korrel_tables[8]);
    EXPECT_EQ(motion->cmd_x->selected_code(), 5);
    EXPECT_EQ(motion->cmd_y->selected_code(), 0);
    EXPECT_EQ(motion->delay_minutes->currentIndex(), 2);
    EXPECT_EQ(motion->delay_seconds->currentIndex(), 1);
    EXPECT_TRUE(motion->night->isChecked());
    EXPECT_TRUE(motion->red_led->isChecked());
    EXPECT_EQ(motion->threshold->text(), "100");
    EXPECT_EQ(motion->destinations->bytes()[0], 0x0F);
    EXPECT_FALSE(t.page->is_modified());

    // X becomes a level of 50 % with fade time 4; the threshold 5000 lux.
    motion->cmd_x->command->setCurrentIndex(1);
    EXPECT_TRUE(t.page->is_modified());
    motion->cmd_x->level->setText("50");
    motion->cmd_x->fade->setChecked(true);
    motion->cmd_x->fade_time->setCurrentIndex(4);
    motion->threshold->setText("5000");
    t.bus->wire.clear();
    t.bus->block_writes.clear();
    t.page->bus_command(155);
    ASSERT_NE(t.page->operation_result, 0) << t.page->last_message();
    ASSERT_EQ(t.bus->block_writes.size(), 1u);
    EXPECT_EQ(t.bus->block_writes[0].table, 8);
    EXPECT_EQ(t.bus->block_writes[0].first, 0);
    const std::vector<uint8_t> sent{0x0F, 0, 0, 0, 229, 0, 0x84, 0x40, 0, 9, 0x41, 0, 255, 20};
    EXPECT_EQ(t.bus->block_writes[0].values, sent);
    // Select table 8, one block of all 14 values, the end: nothing else.
    const std::vector<int> ops = t.opcodes25();
    EXPECT_EQ(ops.front(), korrel::store_channel_selector);
    EXPECT_EQ(ops.back(), korrel::stop_parameter_download);
    EXPECT_EQ(std::count(ops.begin(), ops.end(), korrel::start_parameter_download), 1);
    EXPECT_EQ(t.held().tables[8], sent);
    EXPECT_EQ(motion->threshold->text(), "1020");
    EXPECT_FALSE(t.page->is_modified());
}

// The reserved value 8 goes out as 0; a sensor without the light threshold
// (feature 13) gets 0 for threshold and hysteresis, whatever the table held
// when it was read.
// The motion tab shows picture 681 of the picture registry.
// The sensor's picture stands where the page's picture placeholder is.
TEST(QvSensorPage, TheDevicePictureAndTheTabsAnswerToTheirDialogIds)
{
    qv_bench t;
    EXPECT_EQ(find_dlg_item(t.page.get(), 1505), static_cast<QWidget*>(t.page->device_picture()));
    EXPECT_EQ(find_dlg_item(t.page.get(), 1175), static_cast<QWidget*>(t.page->tab_bar()));
}

TEST(QvSensorPage, TheMotionTabShowsItsPicture)
{
    picture_library_services services;
    services.load_pictdata = [](int id) { return catalogue_pictdata(id); };
    install_picture_library(services);
    {
        qv_bench t;
        t.read();
        t.show_kind(qv_page::motion);
        auto* motion = t.panel<DALIQV_MotionProperties>(qv_page::motion);
        ASSERT_TRUE(motion);
        ASSERT_TRUE(motion->picture);
        const shared_picture* shown = motion->picture->picture_at(0);
        ASSERT_TRUE(shown);
        shared_picture expected;
        g_picture_registry->get_picture(expected, 681, true);
        EXPECT_EQ(shown->key, expected.key);
        ASSERT_TRUE(shown->has_image());
        EXPECT_GT(shown->image->width(), 0);
    }
    uninstall_picture_library();
}

// The light tab shows picture 680 of the picture registry beside the
// switching controls; under constant-light control it is disabled with them.
TEST(QvSensorPage, TheLightTabShowsItsPictureWithTheSwitchingControls)
{
    picture_library_services services;
    services.load_pictdata = [](int id) { return catalogue_pictdata(id); };
    install_picture_library(services);
    {
        qv_bench t({12, 13, 14, 15, 21, 23, 29});
        t.answers[0xD7] = 0x0B;  // with the light sensor
        t.device->misc_int = 0x0B;
        t.device->type = 5;
        t.read();
        t.page->show();
        t.show_kind(qv_page::light);
        auto* light = t.panel<DALIQV_LightProperties>(qv_page::light);
        ASSERT_TRUE(light);
        auto* picture = light->findChild<CPictureCtrl*>("qv_light_picture");
        ASSERT_TRUE(picture);
        const shared_picture* shown = picture->picture_at(0);
        ASSERT_TRUE(shown);
        shared_picture expected;
        g_picture_registry->get_picture(expected, 680, true);
        EXPECT_TRUE(expected.key.present());
        EXPECT_EQ(shown->key, expected.key);
        ASSERT_TRUE(shown->has_image());
        EXPECT_GT(shown->image->width(), 0);
        EXPECT_TRUE(picture->isVisibleTo(light));
        const bool clc = light->clc_enable->isChecked();
        EXPECT_EQ(picture->isEnabled(), !clc);
        light->clc_enable->click();
        EXPECT_EQ(picture->isEnabled(), clc) << "follows the switching controls";
        EXPECT_EQ(picture->isEnabled(), light->invert->isEnabled());
    }
    uninstall_picture_library();
}

// The reference light level's label and unit go with its edit: off while
// constant-light control is off, and (without feature 29) while the
// setpoint follows manual dimming.
TEST(QvSensorPage, TheReferenceLabelsFollowTheReferenceEdit)
{
    struct step {
        const char* what;
        std::function<void(DALIQV_LightProperties*)> act;
        bool usable;
    };
    struct variant {
        const char* what;
        std::set<int> features;
        std::vector<step> steps;
    };
    const auto clc = [](bool on) {
        return [on](DALIQV_LightProperties* l) {
            if (l->clc_enable->isChecked() != on) l->clc_enable->click();
        };
    };
    const variant variants[] = {
        {"with feature 29",
         {12, 13, 14, 15, 19, 21, 23, 29},
         {{"CLC off", clc(false), false},
          {"CLC on", clc(true), true},
          {"setpoint follows", [](DALIQV_LightProperties* l) { l->track_setpoint->click(); }, true}}},
        {"without feature 29",
         {12, 13, 14, 15, 19, 21, 23},
         {{"CLC off", clc(false), false},
          {"CLC on, fixed", [&](DALIQV_LightProperties* l) { clc(true)(l); l->disable_clc->click(); }, true},
          {"auto adjust", [](DALIQV_LightProperties* l) { l->track_setpoint->click(); }, false},
          {"fixed again", [](DALIQV_LightProperties* l) { l->disable_clc->click(); }, true},
          {"CLC off again", clc(false), false}}},
    };
    for (const variant& v : variants) {
        SCOPED_TRACE(v.what);
        qv_bench t(v.features);
        t.answers[0xD7] = 0x0B;  // with the light sensor
        t.device->misc_int = 0x0B;
        t.device->type = 5;
        t.read();
        ASSERT_NE(t.page->operation_result, 0) << t.page->last_message();
        t.page->show();
        t.show_kind(qv_page::light);
        auto* light = t.panel<DALIQV_LightProperties>(qv_page::light);
        ASSERT_TRUE(light);
        const auto label = [light](const char* text) -> QLabel* {
            for (QLabel* l : light->clc_group->findChildren<QLabel*>())
                if (l->text() == text) return l;
            return nullptr;
        };
        QLabel* setpoint = label("Helligkeit Sollwert:");
        QLabel* lux = label("Lux");
        ASSERT_TRUE(setpoint);
        ASSERT_TRUE(lux);
        for (const step& s : v.steps) {
            s.act(light);
            EXPECT_EQ(light->reference->isEnabled(), s.usable) << s.what;
            EXPECT_EQ(setpoint->isEnabled(), s.usable) << s.what;
            EXPECT_EQ(lux->isEnabled(), s.usable) << s.what;
        }
    }
}

TEST(QvSensorPage, MotionTableSendsReservedAndAbsentThresholdAsZero)
{
    for (const bool threshold : {true, false}) {
        SCOPED_TRACE(threshold ? "with threshold" : "without threshold");
        qv_bench t(threshold ? std::set<int>{12, 13, 15, 21, 23} : std::set<int>{12, 15, 21, 23});
        t.bus->korrel_tables[8] = {0x0F, 0, 0, 0, 5, 0, 0x40, 0x40, 0x77, 9, 0x41, 0, 25, 20};
        t.read();
        t.show_kind(qv_page::motion);
        auto* motion = t.panel<DALIQV_MotionProperties>(qv_page::motion);
        ASSERT_TRUE(motion);
        motion->red_led->click();
        t.bus->block_writes.clear();
        t.page->bus_command(155);
        ASSERT_NE(t.page->operation_result, 0) << t.page->last_message();
        ASSERT_EQ(t.bus->block_writes.size(), 1u);
        const std::vector<uint8_t>& v = t.bus->block_writes[0].values;
        ASSERT_EQ(v.size(), 14u);
        EXPECT_EQ(v[8], 0);
        EXPECT_EQ(v[10], 0x01) << "night, red LED off";
        EXPECT_EQ(v[12], threshold ? 25 : 0);
        EXPECT_EQ(v[13], threshold ? 20 : 0);
    }
}

// A level that is no number is not sent as some stand-in level (0 % would
// switch the light off where the user asked for light): the Write stops
// and names the text.
TEST(QvSensorPage, ALevelThatIsNoNumberStopsTheWrite)
{
    qv_bench t;
    t.read();
    t.show_kind(qv_page::motion);
    auto* motion = t.panel<DALIQV_MotionProperties>(qv_page::motion);
    motion->cmd_x->command->setCurrentIndex(1);
    motion->cmd_x->level->setText("hell");
    t.bus->wire.clear();
    t.page->bus_command(155);
    EXPECT_TRUE(t.bus->wire.empty());
    EXPECT_NE(t.page->last_message().find(L"hell"), std::wstring::npos);
    EXPECT_TRUE(t.page->is_modified());
}

namespace {

// A sensor of motion, light and temperature whose command cells hold v and
// f: read, and the tab of the kind shown.
void read_with_command_cells(qv_bench& t, int kind, int table, size_t value, size_t flags, uint8_t v, uint8_t f)
{
    t.answers[0xD7] = 0x0B;
    t.device->misc_int = 0x0B;
    t.bus->korrel_tables[table][value] = v;
    t.bus->korrel_tables[table][flags] = f;
    t.read();
    t.show_kind(kind);
}

// The page's Write; the cells it sent of the table (none when it sent none).
std::vector<uint8_t> write_and_take_table(qv_bench& t, int table)
{
    t.bus->block_writes.clear();
    t.page->bus_command(155);
    EXPECT_NE(t.page->operation_result, 0) << t.page->last_message();
    const auto w = std::find_if(t.bus->block_writes.begin(), t.bus->block_writes.end(),
                                [&](const auto& b) { return b.table == table; });
    return w == t.bus->block_writes.end() ? std::vector<uint8_t>{} : w->values;
}

}  // namespace

// On the light and temperature tabs flag bit 6 alone tells a command from a
// level: a command whose flag byte also carries bit 5 shows as that command
// and Apply writes it back as the command (bit 5 dropped), never as level 0.
// The motion tab reads bit 5 as a macro number it has no entry for.
TEST(QvSensorPage, ACommandWithTheMacroBitStaysTheCommandOnTheLightAndTemperatureTabs)
{
    struct row {
        const char* name;
        int kind;
        int table;
        size_t value, flags;   // the command's cells
        uint8_t v, f;          // what the sensor holds
        int shown;             // the code shown
        uint8_t sent_flags;    // flag byte written
    };
    const row rows[] = {
        {"light X RECALL MAX", qv_page::light, 9, 4, 6, 5, 0x60, 5, 0x40},
        {"temperature Y GOTO SCENE 0, fade time 5", qv_page::temperature, 10, 5, 7, 16, 0x65, 16, 0x45},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        qv_bench t({12, 13, 14, 15, 21, 23, 29});
        read_with_command_cells(t, r.kind, r.table, r.value, r.flags, r.v, r.f);
        korrel_command_group* g = nullptr;
        QCheckBox* invert = nullptr;
        if (r.kind == qv_page::light) {
            auto* p = t.panel<DALIQV_LightProperties>(r.kind);
            ASSERT_TRUE(p);
            g = r.value == 4 ? p->cmd_x : p->cmd_y;
            invert = p->invert;
        } else {
            auto* p = t.panel<DALIQV_TemperatureProperties>(r.kind);
            ASSERT_TRUE(p);
            g = r.value == 4 ? p->cmd_x : p->cmd_y;
            invert = p->invert;
        }
        EXPECT_EQ(g->selected_code(), r.shown);
        EXPECT_GE(g->command->currentIndex(), 0);
        invert->click();
        const std::vector<uint8_t> sent = write_and_take_table(t, r.table);
        ASSERT_GT(sent.size(), r.flags);
        EXPECT_EQ(sent[r.value], r.v);
        EXPECT_EQ(sent[r.flags], r.sent_flags);
        EXPECT_EQ(t.held().tables[r.table][r.value], r.v);
        EXPECT_EQ(t.held().tables[r.table][r.flags], r.sent_flags);
    }
    qv_bench t;
    t.bus->korrel_tables[8][4] = 5;
    t.bus->korrel_tables[8][6] = 0x60;
    t.read();
    t.show_kind(qv_page::motion);
    auto* motion = t.panel<DALIQV_MotionProperties>(qv_page::motion);
    ASSERT_TRUE(motion);
    EXPECT_EQ(motion->cmd_x->command->currentIndex(), -1) << "a macro number the motion list has no entry for";
}

// A command the tab's list has no entry for shows no selection; a Write of
// another edit sends the value and flag byte back as the sensor held them,
// not as level 0 (off) of an empty table.
TEST(QvSensorPage, ACommandTheListLacksGoesBackAsRead)
{
    struct row {
        const char* name;
        int kind;
        int table;
        size_t value, flags;  // the command's cells
        uint8_t v, f;         // what the sensor holds
    };
    const row rows[] = {
        {"motion X UP with fade rate 3", qv_page::motion, 8, 4, 6, 1, 0xC3},
        {"motion Y macro number 3", qv_page::motion, 8, 5, 7, 3, 0x20},
        {"light X command 12", qv_page::light, 9, 4, 6, 12, 0x40},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        qv_bench t({12, 13, 14, 15, 21, 23, 29});
        read_with_command_cells(t, r.kind, r.table, r.value, r.flags, r.v, r.f);
        korrel_command_group* g = nullptr;
        QAbstractButton* other_edit = nullptr;
        if (r.kind == qv_page::motion) {
            auto* p = t.panel<DALIQV_MotionProperties>(r.kind);
            ASSERT_TRUE(p);
            g = r.value == 4 ? p->cmd_x : p->cmd_y;
            other_edit = p->red_led;
        } else {
            auto* p = t.panel<DALIQV_LightProperties>(r.kind);
            ASSERT_TRUE(p);
            g = p->cmd_x;
            other_edit = p->invert;
        }
        EXPECT_EQ(g->command->currentIndex(), -1);
        other_edit->click();
        const std::vector<uint8_t> sent = write_and_take_table(t, r.table);
        ASSERT_GT(sent.size(), r.flags);
        EXPECT_EQ(sent[r.value], r.v);
        EXPECT_EQ(sent[r.flags], r.f);
    }
}

TEST(QvSensorPage, GeneralTabWritesModeAndAddress)
{
    qv_bench t;
    t.read();
    auto* general = t.panel<DALIQV_GeneralSettings>(qv_page::general);
    general->event_message->click();
    EXPECT_TRUE(t.page->is_modified());
    general->address_disable->click();
    general->destination->setCurrentIndex(7);
    t.bus->wire.clear();
    t.page->bus_command(155);
    ASSERT_NE(t.page->operation_result, 0) << t.page->last_message();
    EXPECT_EQ(t.held().mode_byte, 0x02);
    EXPECT_EQ(t.held().em_destination(), 7);
    // Sensor access mode 2, then the event address 7 (2a + 1).
    std::vector<std::pair<int, int>> stores;
    for (const wire_message& m : t.bus->wire)
        if (m.message_type == protocol::bus_message::ready_25 &&
            ((m.data & 0xFF) == qv_sensor::store_sensor_access_mode || (m.data & 0xFF) == qv_sensor::store_em_address))
            stores.emplace_back(static_cast<int>(m.data & 0xFF), m.dtr_dt);
    ASSERT_EQ(stores.size(), 2u);
    EXPECT_EQ(stores[0], std::make_pair(int{qv_sensor::store_sensor_access_mode}, 2));
    EXPECT_EQ(stores[1], std::make_pair(int{qv_sensor::store_em_address}, 15));
}

TEST(QvSensorPage, FailedReadAndAbortedWriteShowAsSuchAndKeepTheSettings)
{
    qv_bench t;
    t.fail_on = 0x44;  // the table size of the general group's table 11 read, every table
    t.answers.erase(korrel::query_version);
    t.answers.erase(qv_sensor::query_sensor_access_mode);
    t.read();
    EXPECT_EQ(t.page->operation_result, 0);
    EXPECT_FALSE(t.page->last_message().empty());

    t.fail_on.reset();
    t.answers[korrel::query_version] = 0x12;
    t.answers[qv_sensor::query_sensor_access_mode] = 0x01;
    t.read();
    ASSERT_NE(t.page->operation_result, 0);
    t.show_kind(qv_page::motion);
    auto* motion = t.panel<DALIQV_MotionProperties>(qv_page::motion);
    motion->red_led->click();
    const std::vector<uint8_t> before = t.held().tables[8];
    t.abort_on = korrel::start_parameter_download;
    t.page->bus_command(155);
    EXPECT_EQ(t.page->operation_result, 0);
    EXPECT_EQ(t.held().tables[8], before);
    EXPECT_TRUE(t.page->is_modified());
}

// A read that fails leaves every tab's controls off, also those the
// general tab's features would allow: the page is not refreshed after it.
TEST(QvSensorPage, AFailedReadLeavesTheGeneralTabOff)
{
    qv_bench t;
    t.read();
    ASSERT_NE(t.page->operation_result, 0) << t.page->last_message();
    auto* general = t.panel<DALIQV_GeneralSettings>(qv_page::general);
    ASSERT_TRUE(general);
    ASSERT_TRUE(general->access_group->isEnabled());
    ASSERT_TRUE(general->sensor_group->isEnabled());

    // The sensor no longer answers.
    t.answers.erase(korrel::query_version);
    t.answers.erase(qv_sensor::query_sensor_access_mode);
    t.fail_on = 0x44;
    t.read();
    ASSERT_EQ(t.page->operation_result, 0);
    EXPECT_FALSE(general->access_group->isEnabled());
    EXPECT_FALSE(general->sensor_group->isEnabled());
    EXPECT_FALSE(general->mode_group->isEnabled());
}

namespace {

// The question on leaving a tab with edits, answered by the test.
struct answering_qv_page : DALIQVProperties {
    int answer = IDCANCEL;
    int asked = 0;
    int ask_close_question(const std::wstring&, unsigned) override
    {
        ++asked;
        return answer;
    }
};

}  // namespace

// Leaving a tab with edits asks first. Cancel keeps the tab and its edits
// and tells nothing more; No drops the edits and shows the tab chosen.
TEST(QvSensorPage, LeavingATabWithEditsAsksAndCancelKeepsIt)
{
    for (const int answer : {IDCANCEL, IDNO}) {
        SCOPED_TRACE(answer == IDCANCEL ? "Cancel" : "No");
        qv_bench t;
        auto* page = new answering_qv_page;
        t.page.reset(page);
        page->activate(t.device->id, t.network);
        page->answer = answer;
        t.read();
        ASSERT_NE(t.page->operation_result, 0) << t.page->last_message();
        t.show_kind(qv_page::motion);
        ASSERT_EQ(t.page->current_kind(), qv_page::motion);
        auto* motion = t.panel<DALIQV_MotionProperties>(qv_page::motion);
        ASSERT_TRUE(motion);
        const bool led = motion->red_led->isChecked();
        motion->red_led->click();
        ASSERT_TRUE(t.page->is_modified());
        const std::wstring told = t.page->last_message();

        t.show_kind(qv_page::general);
        EXPECT_EQ(page->asked, 1);
        if (answer == IDCANCEL) {
            EXPECT_EQ(t.page->current_kind(), qv_page::motion);
            EXPECT_EQ(t.page->tab_bar()->tabText(t.page->tab_bar()->currentIndex()), "Bewegungssensor");
            EXPECT_TRUE(t.page->is_modified());
            EXPECT_EQ(motion->red_led->isChecked(), !led) << "the edit stays";
            EXPECT_EQ(t.page->last_message(), told) << "nothing more is told";
        } else {
            EXPECT_EQ(t.page->current_kind(), qv_page::general);
            EXPECT_EQ(t.page->tab_bar()->tabText(t.page->tab_bar()->currentIndex()), "Einstellungen");
            EXPECT_FALSE(t.page->is_modified());
        }
    }
}

// A tab hidden and shown again binds its destination rows to the network
// and shows the destinations it holds: a destination picked and not yet
// stored stays picked.
TEST(QvSensorPage, ATabShownAgainKeepsTheDestinationsItShows)
{
    qv_bench t;
    t.read();
    t.show_kind(qv_page::motion);
    auto* motion = t.panel<DALIQV_MotionProperties>(qv_page::motion);
    ASSERT_TRUE(motion);
    ASSERT_EQ(motion->destinations->bytes()[0], 0x0F) << "short address 7 as read";
    motion->destinations->kinds[0]->setCurrentIndex(0);  // broadcast
    ASSERT_EQ(motion->destinations->bytes()[0], 0xFF);
    motion->show(false);
    motion->show(true);
    EXPECT_EQ(motion->destinations->bytes()[0], 0xFF);
    EXPECT_EQ(motion->destinations->kinds[0]->currentIndex(), 0);
    EXPECT_EQ(motion->destinations->bytes()[1], 0) << "the other rows as read";
}

TEST(QvSensorPage, NoShortAddressNoFrame)
{
    qv_bench t;
    t.device->short_address = 255;
    t.bus->wire.clear();
    t.read();
    EXPECT_EQ(t.page->operation_result, 0);
    // The read session's own broadcast frames aside, nothing reaches the
    // bus: no Korrel frame would find this sensor alone.
    for (const wire_message& m : t.bus->wire)
        if (m.message_type == protocol::bus_message::ready_25) ADD_FAILURE() << "sent " << std::hex << m.data;
}

// The constant-light controls keep their built captions while the control
// is off; switched on, with the dimming behaviour offered (feature 19),
// they take the string table's pair that feature 29 chooses (an English
// strings file replaces them). The filter's label is enabled with its combo
// by feature 16.
TEST(QvSensorPage, TheLightControlCaptionsAndTheFilterRowFollowTheFeatures)
{
    struct captions {
        const char *group, *disable, *track, *dimming;
    };
    const captions built{"Konstantlichtregelung (CLC)", "Disable CLC", "Nachführung Sollwert Licht",
                         "Temporäres Verhalten bei manuellem Dimmen"};
    struct caption_case {
        const char* what;
        std::set<int> features;
        bool english;
        captions on;
        bool filter;
    };
    const caption_case cases[] = {
        {"feature 29", {12, 13, 14, 15, 16, 19, 21, 23, 29}, false, built, true},
        {"without feature 29", {12, 13, 14, 15, 19, 21, 23}, false,
         {"Automatische Lichtregelung", "Fixed", "Auto Adjust", "Reference Light Level"}, false},
        {"feature 29, English", {12, 13, 14, 15, 19, 21, 23, 29}, true,
         {"Constant light control (CLC)", "CLC off", "Setpoint follows", "While dimming by hand"}, false},
        {"without feature 29, English", {12, 13, 14, 15, 16, 19, 21, 23}, true,
         {"Automatic light control", "Fixed level", "Adjusted level", "Reference light level"}, true},
        {"without feature 19", {12, 13, 14, 15, 21, 23}, true, built, false},
    };
    for (const caption_case& c : cases) {
        SCOPED_TRACE(c.what);
        string_table_services strings;
        if (c.english)
            strings.language_module = [](int id) -> std::optional<std::wstring> {
                switch (id) {
                case 1003: return L"While dimming by hand";
                case 1004: return L"Reference light level";
                case 1005: return L"Automatic light control";
                case 1006: return L"Constant light control (CLC)";
                case 1007: return L"CLC off";
                case 1008: return L"Fixed level";
                case 1009: return L"Setpoint follows";
                case 1010: return L"Adjusted level";
                default: return std::nullopt;
                }
            };
        install_string_tables(std::move(strings));
        {
            qv_bench t(c.features);
            t.answers[0xD7] = 0x0B;  // with the light sensor
            t.device->misc_int = 0x0B;
            t.device->type = 5;
            t.read();
            t.page->show();
            t.show_kind(qv_page::light);
            auto* light = t.panel<DALIQV_LightProperties>(qv_page::light);
            ASSERT_TRUE(light);
            const auto expect_captions = [&](const captions& want) {
                EXPECT_EQ(light->clc_group->title(), QString::fromUtf8(want.group));
                EXPECT_EQ(light->disable_clc->text(), QString::fromUtf8(want.disable));
                EXPECT_EQ(light->track_setpoint->text(), QString::fromUtf8(want.track));
                EXPECT_EQ(light->dimming_group->title(), QString::fromUtf8(want.dimming));
            };
            ASSERT_FALSE(light->clc_enable->isChecked());
            {
                SCOPED_TRACE("control off");
                expect_captions(built);
            }
            light->clc_enable->click();
            {
                SCOPED_TRACE("control on");
                expect_captions(c.on);
            }
            auto* filter_label = light->findChild<QLabel*>("filter_label");
            EXPECT_TRUE(filter_label);
            if (filter_label) {
                EXPECT_EQ(filter_label->text(), "Filter rise time:");
                EXPECT_EQ(filter_label->isEnabled(), c.filter);
            }
            EXPECT_EQ(light->filter->isEnabled(), c.filter);
        }
        install_string_tables({});
    }
}

// The light tab's controls carry the ids of its dialog, each on the
// control with that caption.
TEST(QvSensorPage, TheLightTabsControlsCarryTheirDialogIds)
{
    qv_bench t({12, 13, 14, 15, 16, 19, 21, 23, 29});
    t.answers[0xD7] = 0x0B;  // with the light sensor
    t.device->misc_int = 0x0B;
    t.device->type = 5;
    t.read();
    t.page->show();
    t.show_kind(qv_page::light);
    auto* light = t.panel<DALIQV_LightProperties>(qv_page::light);
    ASSERT_TRUE(light);
    struct control {
        int id;
        const char* caption;  // text, title or label; null: no caption
    };
    const control controls[] = {
        {1180, "Aktuellen Lichtwert"}, {1179, nullptr}, {1562, "Konstantlichtregelung (CLC)"}, {1219, "Enable"},
        {1228, "Helligkeit Sollwert:"}, {1110, nullptr}, {1229, "Lux"}, {2361, "Temporäres Verhalten bei manuellem Dimmen"},
        {2362, "Disable CLC"}, {2363, "Nachführung Sollwert Licht"}, {1563, "Filter rise time:"}, {1515, nullptr},
        {1222, "Schwelle:"}, {1186, nullptr}, {1221, "Lux"}, {1223, "Hysterese:"}, {1187, nullptr}, {1220, "Lux"},
        {1141, "Cmd X  (ON Cmd)"}, {1104, nullptr}, {1125, "Lichtpegel:"}, {1106, nullptr}, {1129, "%"},
        {1107, nullptr}, {1109, nullptr}, {1111, nullptr}, {1142, "Cmd Y  (OFF Cmd)"}, {1105, nullptr},
        {1130, "Lichtpegel:"}, {1122, nullptr}, {1131, "%"}, {1108, nullptr}, {1121, nullptr}, {1124, nullptr},
        {1188, "invertierte Funktion (Cmd X/Cmd Y vertauscht)"}, {1984, nullptr},
    };
    for (const control& c : controls) {
        QWidget* found = nullptr;
        int seen = 0;
        for (QWidget* w : light->findChildren<QWidget*>())
            if (w->property("dlg_item_id").toInt() == c.id) {
                found = w;
                ++seen;
            }
        ASSERT_TRUE(found) << c.id;
        EXPECT_EQ(seen, 1) << c.id;
        if (!c.caption) continue;
        QString text;
        if (auto* box = qobject_cast<QGroupBox*>(found))
            text = box->title();
        else if (auto* button = qobject_cast<QAbstractButton*>(found))
            text = button->text();
        else if (auto* label = qobject_cast<QLabel*>(found))
            text = label->text();
        EXPECT_EQ(text, QString::fromUtf8(c.caption)) << c.id;
    }
}

// The light tab keeps its threshold in 4-lux steps and the CLC reference in
// 8-lux steps, each the step nearest to the lux typed: 1003 lux is step 251
// (1004 lux), 13 lux is step 2 (16 lux); after the write the edits show
// the lux of the stored steps.
TEST(QvSensorPage, TheLightTabKeepsTheNearestLuxStep)
{
    const struct {
        const char* threshold;
        int step;
        const char* threshold_after;
        const char* reference;
        int reference_step;
        const char* reference_after;
    } cases[] = {
        {"1003", 251, "1004", "13", 2, "16"},
        {"1001", 250, "1000", "11", 1, "8"},
        {"2000", 255, "1020", "3000", 255, "2040"},
        {"-4", 0, "0", "2036", 255, "2040"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.threshold);
        qv_bench t({12, 13, 14, 15, 16, 19, 21, 23, 29});
        t.answers[0xD7] = 0x0B;  // with the light sensor
        t.device->misc_int = 0x0B;
        t.device->type = 5;
        t.read();
        t.page->show();
        t.show_kind(qv_page::light);
        auto* light = t.panel<DALIQV_LightProperties>(qv_page::light);
        ASSERT_TRUE(light);
        if (!light->clc_enable->isChecked()) light->clc_enable->click();
        light->threshold->setText(c.threshold);
        light->reference->setText(c.reference);
        t.bus->block_writes.clear();
        t.page->bus_command(155);
        ASSERT_NE(t.page->operation_result, 0) << t.page->last_message();
        const auto table9 = std::find_if(t.bus->block_writes.begin(), t.bus->block_writes.end(),
                                         [](const auto& w) { return w.table == 9; });
        ASSERT_NE(table9, t.bus->block_writes.end());
        ASSERT_GT(table9->values.size(), 8u);
        EXPECT_EQ(table9->values[8], c.step);
        EXPECT_EQ(light->threshold->text(), QString::fromUtf8(c.threshold_after));
        EXPECT_EQ(t.held().reference_light_level, c.reference_step);
        EXPECT_EQ(light->reference->text(), QString::fromUtf8(c.reference_after));
    }
}

// A threshold whose 4-lux step still fits the byte keeps its text when the
// store limits nothing (1021 lux is step 255); one past it is put right at
// once. Seen where the write then fails and the tab is not loaded again.
TEST(QvSensorPage, TheLightThresholdTextIsPutRightOnlyPastTheLastStep)
{
    const struct {
        const char* typed;
        const char* shown;
    } cases[] = {{"1021", "1021"}, {"1022", "1020"}, {"2000", "1020"}, {"-4", "0"}, {"-1", "0"}, {"1000", "1000"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        qv_bench t({12, 13, 14, 15, 16, 19, 21, 23, 29});
        t.answers[0xD7] = 0x0B;  // with the light sensor
        t.device->misc_int = 0x0B;
        t.read();
        t.page->show();
        t.show_kind(qv_page::light);
        auto* light = t.panel<DALIQV_LightProperties>(qv_page::light);
        ASSERT_TRUE(light);
        light->threshold->setText(c.typed);
        t.fail_on = 0x50;  // the table write's first frame gets a bus fault
        t.page->bus_command(155);
        EXPECT_EQ(t.page->operation_result, 0);
        EXPECT_EQ(light->threshold->text(), QString::fromUtf8(c.shown));
    }
}

// The filter's rise times are the codes 5 ("108ms") to 10 ("3500ms") of
// value 12. A code outside them shows no rise time and goes back to the
// sensor as it was read.
TEST(QvSensorPage, TheLightFilterShowsOnlyItsRiseTimesAndKeepsAnyOtherCode)
{
    const struct {
        int code;
        int shown;  // entry, -1 none
    } cases[] = {{5, 0}, {7, 2}, {10, 5}, {0, -1}, {4, -1}, {11, -1}, {200, -1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code);
        qv_bench t({12, 13, 14, 15, 16, 19, 21, 23, 29});
        t.answers[0xD7] = 0x0B;  // with the light sensor
        t.device->misc_int = 0x0B;
        t.bus->korrel_tables[9][12] = static_cast<uint8_t>(c.code);
        t.read();
        t.page->show();
        t.show_kind(qv_page::light);
        auto* light = t.panel<DALIQV_LightProperties>(qv_page::light);
        ASSERT_TRUE(light);
        EXPECT_EQ(light->filter->currentIndex(), c.shown);
        t.bus->block_writes.clear();
        t.page->bus_command(155);
        ASSERT_NE(t.page->operation_result, 0) << t.page->last_message();
        const auto table9 = std::find_if(t.bus->block_writes.begin(), t.bus->block_writes.end(),
                                         [](const auto& w) { return w.table == 9; });
        ASSERT_NE(table9, t.bus->block_writes.end());
        ASSERT_GT(table9->values.size(), 12u);
        EXPECT_EQ(table9->values[12], c.code);
    }
}

// The temperature table holds the threshold in half degrees from -40 °C and
// the hysteresis in tenths: a text goes to the nearest step, the threshold
// kept between -20 °C and 70 °C with half the hysteresis either side, and
// the tab shows the steps written once the write is through.
TEST(QvSensorPage, TheTemperatureTabStoresTheNearestSteps)
{
    const struct {
        const char* threshold;
        const char* hysteresis;
        int value8, value9;
        const char* threshold_after;
        const char* hysteresis_after;
    } cases[] = {
        {"21,5", "1,0", 123, 10, "21.5", "1.0"},
        {"21,8", "0,26", 124, 3, "22.0", "0.3"},
        {"21,7", "0,24", 123, 2, "21.5", "0.2"},
        {"-30", "4", 44, 40, "-18.0", "4.0"},
        {"80", "4", 216, 40, "68.0", "4.0"},
        {"20", "30", 120, 255, "20.0", "25.5"},
        {"20", "-1", 120, 0, "20.0", "0.0"},
        // The nearest steps would put the band's top at 70.2 and its
        // bottom at -20.2 degrees: the step inside the window is taken.
        {"69,8", "0,4", 219, 4, "69.5", "0.4"},
        {"-19,8", "0,4", 41, 4, "-19.5", "0.4"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.threshold);
        qv_bench t;
        auto* p = t.read_and_show<DALIQV_TemperatureProperties>(qv_page::temperature);
        ASSERT_TRUE(p) << t.page->last_message();
        p->live_box->setChecked(false);
        p->threshold->setText(c.threshold);
        p->hysteresis->setText(c.hysteresis);
        t.bus->block_writes.clear();
        t.page->bus_command(155);
        ASSERT_NE(t.page->operation_result, 0) << t.page->last_message();
        const auto table10 = std::find_if(t.bus->block_writes.begin(), t.bus->block_writes.end(),
                                          [](const auto& w) { return w.table == 10; });
        ASSERT_NE(table10, t.bus->block_writes.end());
        ASSERT_EQ(table10->values.size(), 12u);
        EXPECT_EQ(table10->values[8], c.value8);
        EXPECT_EQ(table10->values[9], c.value9);
        EXPECT_EQ(p->threshold->text(), QString::fromUtf8(c.threshold_after));
        EXPECT_EQ(p->hysteresis->text(), QString::fromUtf8(c.hysteresis_after));
    }
}

TEST(QvSensorPage, ThePollNeverFallsIntoATableTransfer)
{
    qv_bench t({12, 13, 15, 21, 23});
    t.answers[0xD7] = 0x0B;  // with the light sensor
    t.device->misc_int = 0x0B;
    t.device->type = 5;
    t.read();
    t.page->show();
    t.show_kind(qv_page::light);
    auto* light = t.panel<DALIQV_LightProperties>(qv_page::light);
    ASSERT_TRUE(light);
    ASSERT_TRUE(light->live_box->isChecked());
    // A poll when the bus is free shows the value.
    light->poller->tick();
    for (int i = 0; i < 200 && light->live_text->text() == "-- Lux"; ++i) {
        QCoreApplication::processEvents();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_EQ(light->live_text->text(), "300 Lux");

    // A slow read with ticks all along.
    t.bus->wire.clear();
    t.delay = std::chrono::milliseconds(3);
    QTimer ticks;
    QObject::connect(&ticks, &QTimer::timeout, [&] { light->poller->tick(); });
    ticks.start(2);
    t.read();
    ticks.stop();
    t.delay = std::chrono::milliseconds(0);
    ASSERT_NE(t.page->operation_result, 0);
    // From a table selection on, only the transfer's own frames until
    // another frame ends it; a poll inside would break the transfer.
    static const std::set<int> transfer{0x50, 0x51, 0x43, 0x44, 0x52, 0x53, 0x54};
    bool inside = false;
    int transfers = 0;
    for (const wire_message& m : t.bus->wire) {
        if (m.message_type != protocol::bus_message::ready_25) continue;
        const int op = static_cast<int>(m.data & 0xFF);
        const bool polled = op == 0xCD || op == 0xCE;
        EXPECT_FALSE(inside && polled) << "poll inside a table transfer";
        if (op == korrel::store_channel_selector) {
            inside = true;
            ++transfers;
        } else if (!transfer.count(op)) {
            inside = false;
        }
    }
    EXPECT_GT(transfers, 0);

    // A tick while another operation holds the token is skipped, and the
    // value shown stays.
    {
        io_operation_lock token(*t.device, "another operation");
        ASSERT_TRUE(token.acquired());
        t.bus->wire.clear();
        const int before = light->poller->skipped_ticks;
        light->poller->tick();
        for (int i = 0; i < 200 && light->poller->skipped_ticks == before; ++i) {
            QCoreApplication::processEvents();
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        EXPECT_EQ(light->poller->skipped_ticks, before + 1);
        EXPECT_TRUE(t.bus->wire.empty());
        EXPECT_EQ(light->live_text->text(), "300 Lux");
    }
}

TEST(QvSensorPage, DISABLED_Screenshot)
{
    qv_bench t;
    t.read();
    t.show_kind(qv_page::motion);
    t.page->resize(1100, 720);
    t.page->show();
    QCoreApplication::processEvents();
    const char* dir = std::getenv("DEVICE_PAGE_SCREENSHOT_DIR");
    ASSERT_TRUE(dir);
    std::filesystem::create_directories(dir);
    const QString path = QString::fromUtf8(dir) + "/qv_sensor_page.png";
    ASSERT_TRUE(t.page->grab().save(path));
}

// A sensor without a power-on table shows no power-on command; sending one
// without picking it is refused with its message and nothing is written.
TEST(QvSensorPage, CorridorPowerOnWithoutATableAsksForACommand)
{
    qv_bench t({12, 13, 15, 21, 23, 24, 25, 28});
    t.bus->korrel_tables[8] = {0x83, 0, 0, 0, 229, 255, 0, 0, 0, 0xC3, 5, 0, 0x42, 25, 20};
    t.bus->korrel_tables.erase(11);
    t.read();
    ASSERT_NE(t.page->operation_result, 0) << t.page->last_message();
    t.show_kind(qv_page::corridor);
    auto* c = t.panel<DALIQV_CorridorControlPage>(qv_page::corridor);
    ASSERT_TRUE(c);
    ASSERT_EQ(t.held().tables.count(11), 0u);
    EXPECT_EQ(c->power_on_command->command->currentIndex(), -1);
    c->send_power_on->click();
    t.bus->block_writes.clear();
    t.page->bus_command(155);
    EXPECT_NE(t.page->last_message().find(L"Please select Power-On command from the list!"), std::wstring::npos)
        << t.page->last_message();
    EXPECT_TRUE(t.bus->block_writes.empty());
}

TEST(QvSensorPage, CorridorTabLoadsEditsAndWritesTablesEightAndEleven)
{
    // Feature 24: the corridor function in place of the motion tab; 25 the
    // power-on command, 26 the bright-out threshold, 28 a second hold time of 0 s.
    qv_bench t({12, 13, 15, 21, 23, 24, 25, 26, 28});
    // Group 1; on 51 %, mid "Keiner", off OFF with fade 3; hold 1 min 15 s,
    // second hold 0; day mode, red LED, threshold 100 lux, hysteresis 20.
    t.bus->korrel_tables[8] = {0x83, 0, 0, 0, 229, 255, 0, 0, 0, 0xC3, 5, 0, 0x42, 25, 20};
    t.bus->korrel_tables[11] = {5, 0x40, 0};
    t.read();
    ASSERT_NE(t.page->operation_result, 0) << t.page->last_message();
    EXPECT_EQ(t.tabs(), (std::vector<QString>{"Einstellungen", "Bewegungssensor", "Temperatursensor"}));
    t.show_kind(qv_page::corridor);
    auto* c = t.panel<DALIQV_CorridorControlPage>(qv_page::corridor);
    ASSERT_TRUE(c);
    EXPECT_EQ(c->on_command->selected_code(), 999);
    EXPECT_EQ(c->on_command->level->text(), "51");
    EXPECT_EQ(c->mid_command->command->currentText(), "Keiner");
    EXPECT_EQ(c->mid_command->command->currentIndex(), 0) << "Keiner leads the list";
    EXPECT_EQ(c->mid_command->command->currentData().toInt(), -1) << "Keiner is no command";
    EXPECT_EQ(c->off_command->selected_code(), 0);
    EXPECT_TRUE(c->off_command->fade->isChecked());
    EXPECT_EQ(c->hold_minutes->currentIndex(), 1);
    EXPECT_EQ(c->hold_seconds->currentIndex(), 1);
    EXPECT_EQ(c->hold_seconds->itemText(0), "0sec");
    EXPECT_EQ(c->second_seconds->itemText(0), "0sec") << "feature 28: no 5 s floor";
    EXPECT_TRUE(c->day->isChecked());
    EXPECT_TRUE(c->red_led->isChecked());
    EXPECT_EQ(c->threshold->text(), "100");
    EXPECT_FALSE(c->power_up_group->isHidden());
    EXPECT_EQ(c->power_on_command->selected_code(), 5);
    EXPECT_TRUE(c->retrigger_always->isChecked());
    EXPECT_FALSE(t.page->is_modified());

    // Hold 0 min: item 0 reads "5sec" again with the selection kept.
    c->hold_minutes->setCurrentIndex(0);
    emit c->hold_minutes->activated(0);
    EXPECT_EQ(c->hold_seconds->itemText(0), "5sec");
    EXPECT_EQ(c->hold_seconds->currentIndex(), 1);
    EXPECT_TRUE(t.page->is_modified());

    // Bright out below 1100 lux (kept to 1020), the power-on command sent.
    c->retrigger_below->click();
    c->bright_out->setText("1100");
    c->send_power_on->click();
    c->threshold->setText("-8");
    t.bus->wire.clear();
    t.page->bus_command(155);
    ASSERT_NE(t.page->operation_result, 0) << t.page->last_message();
    const std::vector<uint8_t> table8{0x83, 0, 0, 0, 229, 255, 0, 0, 0, 0xC3, 1, 0, 0x5A, 0, 20, 255};
    EXPECT_EQ(t.held().tables[8], table8);
    EXPECT_EQ(t.bus->korrel_tables[8], table8);
    EXPECT_EQ(c->bright_out->text(), "1020");
    EXPECT_EQ(c->threshold->text(), "0");
    ASSERT_GE(t.bus->korrel_tables[11].size(), 2u);
    EXPECT_EQ(t.bus->korrel_tables[11][0], 5);
    EXPECT_EQ(t.bus->korrel_tables[11][1], 0x40);

    // No power-on command chosen: refused, nothing written.
    c->power_on_command->command->setCurrentIndex(-1);
    t.page->on_panel_modified();
    t.bus->wire.clear();
    t.page->bus_command(155);
    EXPECT_TRUE(t.opcodes25().empty());
    EXPECT_NE(t.page->last_message().find(L"Please select Power-On command from the list!"), std::wstring::npos)
        << t.page->last_message().size();
}

// The corridor's command lists name the commands as IEC 62386-102 does;
// the mid-level list leads with "Keiner".
TEST(QvSensorPage, CorridorCommandListsNameTheDaliCommands)
{
    qv_bench t({12, 13, 15, 21, 23, 24, 25});
    t.bus->korrel_tables[8] = {0x83, 0, 0, 0, 229, 255, 0, 0, 0, 0xC3, 5, 0, 0x42, 25, 20};
    t.bus->korrel_tables[11] = {5, 0x40, 0};
    auto* c = t.read_and_show<DALIQV_CorridorControlPage>(qv_page::corridor);
    ASSERT_TRUE(c) << t.page->last_message();
    QStringList scenes;
    for (int s = 0; s < 16; ++s) scenes << QString("GOTO SCENE %1").arg(s);
    const QString level = "Lichtpegel  (DAP)";
    const std::pair<int, QStringList> lists[] = {
        {1885, QStringList{level, "RECALL MAX LEVEL", "RECALL MIN LEVEL", "GOTO LAST ACTIVE LEVEL"} + scenes},
        {1886, QStringList{"Keiner", level, "RECALL MAX LEVEL", "RECALL MIN LEVEL"} + scenes},
        {1113, QStringList{level, "OFF"} + scenes},
        {1598, QStringList{level, "RECALL MAX LEVEL", "OFF"} + scenes},
    };
    for (const auto& [id, texts] : lists) {
        auto* combo = qobject_cast<QComboBox*>(find_dlg_item(c, id));
        ASSERT_TRUE(combo) << id;
        QStringList shown;
        for (int i = 0; i < combo->count(); ++i) shown << combo->itemText(i);
        EXPECT_EQ(shown, texts) << id;
    }
}

// Disabling the corridor tab disables its corridor controls but leaves the
// red LED on motion usable.
TEST(QvSensorPage, DisablingTheCorridorTabLeavesTheRedLedUsable)
{
    qv_bench t({12, 13, 15, 21, 23, 24, 25, 26, 28});
    t.bus->korrel_tables[8] = {0x83, 0, 0, 0, 229, 255, 0, 0, 0, 0xC3, 5, 0, 0x42, 25, 20};
    t.bus->korrel_tables[11] = {5, 0x40, 0};
    auto* c = t.read_and_show<DALIQV_CorridorControlPage>(qv_page::corridor);
    ASSERT_TRUE(c) << t.page->last_message();
    c->disable_controls();
    EXPECT_TRUE(c->red_led->isEnabled());
    for (QWidget* w : std::initializer_list<QWidget*>{c->on_command, c->hold_minutes, c->light_group, c->power_up_group})
        EXPECT_FALSE(w->isEnabled()) << w->metaObject()->className();
    c->enable_controls();
    EXPECT_TRUE(c->red_led->isEnabled());
    EXPECT_TRUE(c->on_command->isEnabled());
}

TEST(QvSensorPage, CorridorMidLevelKeinerSendsFlagByteZero)
{
    // Mid level 50 % (arc 229) with fade time index 5 and the fade bit; then
    // the user picks "Keiner" or keeps the level. "Keiner" is value 255 with
    // flag byte 0: neither the fade bit nor the fade index of the hidden combo.
    struct row {
        bool keiner;
        uint8_t value, flags;
    };
    for (const row& r : {row{true, 255, 0x00}, row{false, 229, 0x85}}) {
        SCOPED_TRACE(r.keiner ? "Keiner" : "level kept");
        qv_bench t({12, 13, 15, 21, 23, 24});
        t.bus->korrel_tables[8] = {0x83, 0, 0, 0, 229, 229, 0, 0, 0x85, 0xC3, 5, 0, 0x42, 25, 20};
        auto* c = t.read_and_show<DALIQV_CorridorControlPage>(qv_page::corridor);
        ASSERT_TRUE(c) << t.page->last_message();
        ASSERT_EQ(c->mid_command->selected_code(), 999);
        ASSERT_TRUE(c->mid_command->fade->isChecked());
        if (r.keiner) {
            const int k = c->mid_command->command->findText("Keiner");
            ASSERT_GE(k, 0);
            c->mid_command->command->setCurrentIndex(k);
        }
        t.page->on_panel_modified();
        t.page->bus_command(155);
        ASSERT_NE(t.page->operation_result, 0) << t.page->last_message();
        ASSERT_GE(t.bus->korrel_tables[8].size(), 9u);
        EXPECT_EQ(t.bus->korrel_tables[8][5], r.value);
        EXPECT_EQ(t.bus->korrel_tables[8][8], r.flags);
    }
}

TEST(QvSensorPage, ZeraCorridorTabLoadsEditsAndWritesItsTable)
{
    // Feature 27: the ZERA corridor tab; 32 and 33 the control mode in cell
    // 12 and the bright-out threshold in cell 15.
    qv_bench t({12, 13, 15, 21, 23, 27, 32, 33});
    // On 51 %, below: the level MASK, above: OFF; hold 0 (5 s), time
    // hysteresis 1 min; motion only, red LED, re-trigger below 400 lux.
    t.bus->korrel_tables[8] = {0xFF, 0, 0, 0, 229, 255, 0, 0, 0, 0x40, 0, 4, 0x49, 25, 20, 100};
    auto* z = t.read_and_show<DALIQV_ZeraCorridorPage>(qv_page::zera);
    ASSERT_TRUE(z) << t.page->last_message();
    EXPECT_EQ(z->on_command->selected_code(), 999);
    EXPECT_EQ(z->below_command->selected_code(), 997);
    EXPECT_EQ(z->above_command->selected_code(), 0);
    // The fade boxes of the numbered commands carry their numbers.
    EXPECT_EQ(z->on_command->fade->text(), "Fade Time (1)");
    EXPECT_EQ(z->below_command->fade->text(), "Fade Time");
    EXPECT_EQ(z->hold_seconds->itemText(0), "5sec");
    EXPECT_EQ(z->hysteresis_minutes->currentIndex(), 1);
    EXPECT_EQ(z->hysteresis_seconds->itemText(0), "0sec");
    EXPECT_TRUE(z->motion_only->isChecked());
    EXPECT_EQ(z->above_label->text(), "Aus Befehl:");
    EXPECT_TRUE(z->red_led->isChecked());
    EXPECT_TRUE(z->retrigger_below->isChecked());
    EXPECT_EQ(z->bright_out->text(), "400");
    EXPECT_FALSE(t.page->is_modified());

    // On level 0 %, threshold 2000 lux, motion and light, LED off.
    z->on_command->level->setText("0");
    z->threshold->setText("2000");
    z->motion_and_light->click();
    EXPECT_TRUE(t.page->is_modified());
    z->red_led->setChecked(false);
    t.page->bus_command(155);
    ASSERT_NE(t.page->operation_result, 0) << t.page->last_message();
    const std::vector<uint8_t> table8{0xFF, 0, 0, 0, 1, 255, 0, 0, 0, 0x40, 0, 4, 0x0B, 255, 20, 100};
    EXPECT_EQ(t.bus->korrel_tables[8], table8);
    EXPECT_EQ(z->threshold->text(), "1020");

    // An invalid bright-out threshold refuses the write.
    z->bright_out->setText("viel");
    t.page->on_panel_modified();
    t.bus->wire.clear();
    t.page->bus_command(155);
    EXPECT_TRUE(t.opcodes25().empty());

    // A scene recall above the threshold shows its numbered fade box.
    z->above_command->command->setCurrentIndex(z->above_command->command->findData(16));
    z->above_command->update_controls();
    EXPECT_EQ(z->above_command->fade->text(), "Fade Time (3)");
}

// Settings of another class than the sensor's.
class foreign_settings : public BaseDeviceSettings {
public:
    bool assign(const BaseDeviceSettings& other) override { return dynamic_cast<const foreign_settings*>(&other); }
};

// The scene tab cannot load from settings of another class: its load throws,
// and the page's refresh tells the user instead of showing stale rows.
TEST(QvSensorPage, SceneTabWithForeignSettingsIsTold)
{
    qv_bench t({12, 13, 15, 21, 23, 25, 30});
    auto* p = t.read_and_show<DALIQV_ScenesConfigPage>(qv_page::scenes);
    ASSERT_TRUE(p) << t.page->last_message();
    t.device->settings = std::make_shared<foreign_settings>();
    t.device->settings_backup = std::make_shared<foreign_settings>();
    try {
        p->load_from_settings(0);
        ADD_FAILURE() << "the load passed";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "missing device settings");
    }
    EXPECT_NO_THROW(t.page->refresh_page());
    EXPECT_EQ(t.page->last_message(), L"missing device settings");
}

TEST(QvSensorPage, SceneBehaviourTabAndItsPopups)
{
    // Feature 30 with 25: table 11 holds the scene switches in byte 3.
    qv_bench t({12, 13, 15, 21, 23, 25, 30});
    t.bus->korrel_tables[11] = {0, 0, 0, 0x03};
    // Scenes 0..7: a level, a scene command, a reference, destinations.
    std::vector<uint8_t> t12(40, 0);
    const uint8_t rows[][5] = {{5, 229, 0, 0, 0}, {6, 19, 0x40, 0, 0}, {7, 50, 0, 0, 0}, {8, 0x81, 0x83, 0x05, 0}};
    for (size_t r = 0; r < 4; ++r)
        for (size_t i = 0; i < 5; ++i) t12[r * 5 + i] = rows[r][i];
    t.bus->korrel_tables[12] = t12;
    auto* p = t.read_and_show<DALIQV_ScenesConfigPage>(qv_page::scenes);
    ASSERT_TRUE(p) << t.page->last_message();
    EXPECT_TRUE(p->use_custom->isChecked());
    EXPECT_TRUE(p->scene_command->isChecked());
    EXPECT_FALSE(p->own_address->isChecked());
    EXPECT_EQ(p->rows[0].value->text(), "50.53");
    EXPECT_EQ(p->rows[0].unit->text(), "%");
    EXPECT_EQ(p->rows[1].info->text(), "GOTO SCENE 3");
    EXPECT_EQ(p->rows[2].value->text(), "400");
    EXPECT_EQ(p->rows[2].unit->text(), "lux");
    EXPECT_EQ(p->rows[3].info->text(), "G0,G1,A2");
    EXPECT_EQ(p->rows[9].action->currentIndex(), -1) << "beyond the table: no selection";
    EXPECT_TRUE(p->rows[9].action->isEnabled());
    EXPECT_FALSE(t.page->is_modified());

    // Loading the tab again shows the stored scenes: the page is then no
    // longer modified.
    p->rows[2].value->setText("999");
    emit p->rows[2].value->textEdited("999");
    ASSERT_TRUE(t.page->is_modified());
    p->load_from_settings(0);
    EXPECT_EQ(p->rows[2].value->text(), "400");
    EXPECT_FALSE(t.page->is_modified()) << "a load leaves the page unmodified";

    // A reference of 1004 lux keeps 126 (125.5 steps of 8 lux, the nearest
    // step); scene 15 chosen in the popup.
    p->rows[2].value->setText("1004");
    emit p->rows[2].value->textEdited("1004");
    EXPECT_TRUE(t.page->is_modified());
    p->open_popup(1);
    auto* scene = dynamic_cast<SceneSelectPopupDialog*>(p->popup.get());
    ASSERT_TRUE(scene);
    // Both popups have a thin border of one pixel, their contents inside it.
    const auto thin_border = [](QWidget* popup) {
        popup->adjustSize();
        const QImage shot = popup->grab().toImage();
        const int w = shot.width(), h = shot.height();
        const QRgb line = popup->palette().color(QPalette::WindowText).rgb();
        for (const QPoint at : {QPoint(0, h / 2), QPoint(w - 1, h / 2), QPoint(w / 2, 0), QPoint(w / 2, h - 1)})
            EXPECT_EQ(shot.pixel(at), line) << popup->objectName().toStdString() << " " << at.x() << "," << at.y();
        EXPECT_NE(shot.pixel(1, h / 2), line) << "one pixel wide";
    };
    thin_border(scene);
    EXPECT_EQ(scene->scene->currentText(), "GOTO SCENE 3");
    scene->scene->setCurrentIndex(15);
    scene->update();
    EXPECT_EQ(p->rows[1].info->text(), "GOTO SCENE 15");
    p->open_popup(0);
    EXPECT_EQ(p->popup.get(), scene) << "a level row opens no popup";
    p->open_popup(3);
    auto* dest = dynamic_cast<DestinationAddressPopupDialog*>(p->popup.get());
    ASSERT_TRUE(dest);
    EXPECT_EQ(dest->bytes, (std::array<uint8_t, 4>{0x81, 0x83, 0x05, 0}));
    dest->kinds[1]->setCurrentIndex(3);  // "keine"
    EXPECT_EQ(p->rows[3].info->text(), "G0,A2");
    thin_border(dest);

    t.bus->wire.clear();
    t.page->bus_command(155);
    ASSERT_NE(t.page->operation_result, 0) << t.page->last_message();
    const std::vector<uint8_t>& w12 = t.bus->korrel_tables[12];
    ASSERT_GE(w12.size(), 80u);
    EXPECT_EQ(w12[5], 6);
    EXPECT_EQ(w12[6], 31);
    EXPECT_EQ(w12[7], 0x40);
    EXPECT_EQ(w12[10], 7);
    EXPECT_EQ(w12[11], 126);
    EXPECT_EQ(w12[15], 8);
    EXPECT_EQ(w12[16], 0x81);
    EXPECT_EQ(w12[17], 0);
    EXPECT_EQ(t.bus->korrel_tables[11][3], 0x03);

    // Without customised settings the other switches go too.
    p->use_custom->click();
    EXPECT_FALSE(p->scene_command->isChecked());
    EXPECT_FALSE(p->rows[0].action->isEnabled());
    t.page->bus_command(155);
    ASSERT_NE(t.page->operation_result, 0) << t.page->last_message();
    EXPECT_EQ(t.bus->korrel_tables[11][3], 0);
}

// A level row shows the level's percent on the gear curve (two decimals
// below 95 %, three below 2 %, "MASK" for 255), and writing the tab
// unchanged leaves every level as the device holds it.
// After a failed read the scene tab cannot be used: every row's action and
// "Benutzerdefinierte Einstellungen verwenden" are disabled (the page shows
// the scenes as stored); a read that succeeds turns them on again.
// The scene tab's controls answer to their dialog item ids: the switches
// 100, 2052, 2053, 2054 and, for scene s, label 1910 + s and the action,
// value, unit and info controls 2431 + 5s, 2432 + 5s, 2433 + 5s, 2435 + 5s.
TEST(QvSensorPage, TheSceneTabControlsCarryTheirDialogIds)
{
    qv_bench t({12, 13, 15, 21, 23, 25, 30});
    t.bus->korrel_tables[11] = {0, 0, 0, 0x01};
    t.bus->korrel_tables[12] = std::vector<uint8_t>(80, 0);
    t.read();
    t.show_kind(qv_page::scenes);
    auto* p = t.panel<DALIQV_ScenesConfigPage>(qv_page::scenes);
    ASSERT_TRUE(p);
    EXPECT_EQ(get_dialog_template_id(p), 403);
    const std::pair<int, const char*> switches[] = {
        {100, "Benutzerdefinierte Einstellungen verwenden"},
        {2052, "Szenenbefehl"},
        {2053, "Szenenbefehl an eigene DALI-Adresse"},
        {2054, "Propriet\u00e4rer Szenenbefehl an Korrel-Adresse"},
    };
    for (const auto& [id, text] : switches) {
        auto* box = qobject_cast<QCheckBox*>(find_dlg_item(p, id));
        ASSERT_TRUE(box) << id;
        EXPECT_EQ(box->text(), QString::fromUtf8(text)) << id;
    }
    for (int s = 0; s < 16; ++s) {
        SCOPED_TRACE(s);
        auto* label = qobject_cast<QLabel*>(find_dlg_item(p, 1910 + s));
        ASSERT_TRUE(label);
        EXPECT_EQ(label->text(), QString("Szene %1:").arg(s));
        EXPECT_EQ(find_dlg_item(p, 2431 + 5 * s), p->rows[size_t(s)].action);
        EXPECT_TRUE(qobject_cast<QLineEdit*>(find_dlg_item(p, 2432 + 5 * s)));
        EXPECT_TRUE(qobject_cast<QLabel*>(find_dlg_item(p, 2433 + 5 * s)));
        EXPECT_EQ(find_dlg_item(p, 2435 + 5 * s), p->rows[size_t(s)].info);
    }
}

TEST(QvSensorPage, AFailedReadLeavesTheSceneRowsDisabled)
{
    qv_bench t({12, 13, 15, 21, 23, 25, 30});
    t.bus->korrel_tables[11] = {0, 0, 0, 0x01};
    std::vector<uint8_t> t12(80, 0);
    const uint8_t level_row[5] = {5, 229, 0, 0, 0};   // scene 0: level 229
    const uint8_t reference_row[5] = {7, 50, 0, 0, 0}; // scene 1: 400 lux
    for (size_t i = 0; i < 5; ++i) {
        t12[i] = level_row[i];
        t12[5 + i] = reference_row[i];
    }
    t.bus->korrel_tables[12] = t12;
    auto* p = t.read_and_show<DALIQV_ScenesConfigPage>(qv_page::scenes);
    ASSERT_TRUE(p) << t.page->last_message();
    ASSERT_TRUE(p->rows[0].value->isVisibleTo(p));
    ASSERT_EQ(p->rows[1].action->currentIndex(), 7);

    // The sensor no longer answers.
    t.answers.erase(korrel::query_version);
    t.answers.erase(qv_sensor::query_sensor_access_mode);
    t.fail_on = 0x44;
    t.read();
    ASSERT_EQ(t.page->operation_result, 0);
    ASSERT_EQ(t.page->current_kind(), qv_page::scenes);
    // No refresh follows: the rows stand as disabling left them, with no
    // scene's value shown and the first action in every row.
    for (int s = 0; s < 16; ++s) {
        const auto& r = p->rows[size_t(s)];
        EXPECT_FALSE(r.action->isEnabled()) << "scene " << s;
        EXPECT_FALSE(r.value->isEnabled()) << "scene " << s;
        EXPECT_FALSE(r.info->isEnabled()) << "scene " << s;
    }
    EXPECT_FALSE(p->use_custom->isEnabled());
    EXPECT_FALSE(p->scene_command->isEnabled());
    for (int s = 0; s < 16; ++s) {
        const auto& r = p->rows[size_t(s)];
        EXPECT_FALSE(r.value->isVisibleTo(p)) << "scene " << s;
        EXPECT_FALSE(r.unit->isVisibleTo(p)) << "scene " << s;
        EXPECT_FALSE(r.info->isVisibleTo(p)) << "scene " << s;
        EXPECT_EQ(r.action->currentIndex(), 0) << "scene " << s;
    }

    // A read that succeeds again shows the scenes as the sensor holds them.
    t.fail_on.reset();
    t.answers[korrel::query_version] = 0x12;
    t.answers[qv_sensor::query_sensor_access_mode] = 0x01;
    t.read();
    ASSERT_NE(t.page->operation_result, 0) << t.page->last_message();
    EXPECT_TRUE(p->rows[0].value->isVisibleTo(p));
    EXPECT_EQ(p->rows[1].action->currentIndex(), 7);
    EXPECT_TRUE(p->use_custom->isEnabled());
}

TEST(QvSensorPage, SceneLevelsShowTheirPercentAndSurviveAnUnchangedWrite)
{
    struct level_case {
        uint8_t level;
        const char* shown;
    };
    const level_case cases[] = {{128, "3.21"}, {255, "MASK"}, {229, "50.53"}, {20, "0.168"}, {254, "100"}};
    qv_bench t({12, 13, 15, 21, 23, 25, 30});
    t.bus->korrel_tables[11] = {0, 0, 0, 0x01};
    std::vector<uint8_t> t12(80, 0);
    for (size_t r = 0; r < std::size(cases); ++r) {
        t12[r * 5] = 5;
        t12[r * 5 + 1] = cases[r].level;
    }
    t.bus->korrel_tables[12] = t12;
    auto* p = t.read_and_show<DALIQV_ScenesConfigPage>(qv_page::scenes);
    ASSERT_TRUE(p) << t.page->last_message();
    for (size_t r = 0; r < std::size(cases); ++r)
        EXPECT_EQ(p->rows[r].value->text(), cases[r].shown) << "level " << int(cases[r].level);

    // Touch only a switch that is not in table 12, then write.
    p->own_address->click();
    p->own_address->click();
    t.page->bus_command(155);
    ASSERT_NE(t.page->operation_result, 0) << t.page->last_message();
    const std::vector<uint8_t>& w12 = t.bus->korrel_tables[12];
    ASSERT_GE(w12.size(), 80u);
    for (size_t r = 0; r < std::size(cases); ++r) {
        EXPECT_EQ(w12[r * 5], 5) << "scene " << r;
        EXPECT_EQ(w12[r * 5 + 1], cases[r].level) << "scene " << r;
    }

    // A typed decimal percent is read on the same curve.
    p->rows[0].value->setText("50.53");
    emit p->rows[0].value->textEdited("50.53");
    t.page->bus_command(155);
    ASSERT_NE(t.page->operation_result, 0) << t.page->last_message();
    EXPECT_EQ(t.bus->korrel_tables[12][1], 229);

    // A level that is no number is refused with a message naming it, and
    // nothing goes to the sensor: scene 1 keeps its level there.
    p->rows[0].value->setText("10");
    emit p->rows[0].value->textEdited("10");
    p->rows[1].value->setText("aus");
    emit p->rows[1].value->textEdited("aus");
    t.bus->wire.clear();
    t.page->bus_command(155);
    EXPECT_TRUE(t.opcodes25().empty());
    EXPECT_NE(t.page->last_message().find(L"aus"), std::wstring::npos) << t.page->last_message();
    EXPECT_EQ(t.bus->korrel_tables[12][1], 229);
    EXPECT_EQ(t.bus->korrel_tables[12][6], 255);
    EXPECT_TRUE(t.page->is_modified());
}

namespace {

// A receiver in mode 3 (eleven keys) that also reports a temperature
// sensor: key 0 in table 0, key 8 in table 10 with a Go Home macro on X.
struct ir_bench : qv_bench {
    explicit ir_bench(std::set<int> features = {12, 13, 15, 21}) : qv_bench(std::move(features))
    {
        device->set_extype(1000);
        answers[0xD7] = 0x0C;
        answers[qv_sensor::query_ir_mode] = 3;
        answers[qv_sensor::query_ir_status] = 0x04;
        // A7; X RECALL MAX, Y OFF; BF2; power up scene 1 after 0 s.
        bus->korrel_tables[0] = {0x0F, 0, 0, 0, 5, 0, 0x40, 0x40, 2, 0, 0x18, 0};
        // A7; X macro code 1 (Go Home, fade items 3 and 5), Y OFF; BF1.
        bus->korrel_tables[10] = {0x0F, 0, 0, 0, 1, 0, 0x20, 0x40, 1, 0, 0, 2, 0, 0, 0, 0, 3, 5};
    }
    DALIIRProperties* ir() { return panel<DALIIRProperties>(qv_page::infrared); }
    // The device read and the infrared tab shown; null when the read failed
    // or the tab is missing.
    DALIIRProperties* read_infrared_tab() { return read_and_show<DALIIRProperties>(qv_page::infrared); }
    std::vector<const wire_message*> frames25(uint8_t op) const
    {
        std::vector<const wire_message*> out;
        for (const wire_message& m : bus->wire)
            if (m.message_type == protocol::bus_message::ready_25 && (m.data & 0xFF) == op) out.push_back(&m);
        return out;
    }
};

}  // namespace

TEST(QvSensorPage, InfraredTabReadsEditsAndWritesTheSelectedKey)
{
    ir_bench t;
    t.read();
    ASSERT_NE(t.page->operation_result, 0) << t.page->last_message();
    // Tables 10 to 12 hold keys 8 to 10: no temperature tab on that table.
    EXPECT_EQ(t.tabs(), (std::vector<QString>{"Einstellungen", "Infrarotsensor"}));
    t.show_kind(qv_page::infrared);
    DALIIRProperties* ir = t.ir();
    ASSERT_TRUE(ir);
    EXPECT_EQ(t.edit().tables[0], t.bus->korrel_tables[0]);
    EXPECT_EQ(ir->keys->count(), 11);
    EXPECT_EQ(ir->keys->tabText(10), "Taste 11");
    EXPECT_EQ(ir->mode->currentText(), "Loytec Fernbedienung");
    EXPECT_TRUE(ir->remote->isVisibleTo(ir));
    EXPECT_EQ(ir->function->currentData().toInt(), 2);
    EXPECT_EQ(ir->cmd_x->selected_code(), 5);
    EXPECT_EQ(ir->cmd_y->selected_code(), 0);
    EXPECT_EQ(ir->power_up->currentText(), "Szene 1");
    EXPECT_EQ(ir->destinations->bytes()[0], 0x0F);
    EXPECT_EQ(ir->status->text(), "IR- Taste aktiviert");
    EXPECT_EQ(ir->learn->text(), "IR- Taste deaktivieren...");
    EXPECT_FALSE(ir->macro_tabs->isVisibleTo(ir));
    EXPECT_FALSE(t.page->is_modified());

    // BF1 written: table 0 alone, with the new function.
    ir->function->setCurrentIndex(ir->function->findData(1));
    EXPECT_TRUE(t.page->is_modified());
    EXPECT_FALSE(ir->cmd_y->isVisibleTo(ir));
    t.bus->block_writes.clear();
    t.page->bus_command(155);
    ASSERT_NE(t.page->operation_result, 0) << t.page->last_message();
    ASSERT_EQ(t.bus->block_writes.size(), 1u);
    EXPECT_EQ(t.bus->block_writes[0].table, 0);
    const std::vector<uint8_t> sent{0x0F, 0, 0, 0, 5, 0, 0x40, 0x40, 1, 0, 0x18, 0};
    EXPECT_EQ(t.bus->block_writes[0].values, sent);
    EXPECT_EQ(t.bus->korrel_tables[0], sent);
    EXPECT_FALSE(t.page->is_modified());

    // Key 9 reads table 10: the macro and its parameters come back, and a
    // write sends them as the device's macro code.
    ir->keys->setCurrentIndex(8);
    EXPECT_EQ(ir->current_key, 8);
    EXPECT_EQ(t.page->ir_key.load(), 8);
    std::vector<uint8_t> page_form = t.bus->korrel_tables[10];
    EXPECT_EQ(t.edit().tables[10], page_form);
    EXPECT_EQ(ir->chosen_macro_kind(ir->cmd_x), 1);
    EXPECT_TRUE(ir->macro_tabs->isVisibleTo(ir));
    EXPECT_EQ(ir->cmd_x->command->currentText(), "Makro M1: Go Home");
    ir->destinations->kinds[1]->setCurrentIndex(ir->destinations->kinds[0]->currentIndex());
    emit ir->destinations->kinds[1]->activated(ir->destinations->kinds[1]->currentIndex());
    t.bus->block_writes.clear();
    t.page->bus_command(155);
    ASSERT_NE(t.page->operation_result, 0) << t.page->last_message();
    ASSERT_EQ(t.bus->block_writes.size(), 1u);
    EXPECT_EQ(t.bus->block_writes[0].table, 10);
    const std::vector<uint8_t>& key9 = t.bus->korrel_tables[10];
    ASSERT_EQ(key9.size(), 18u);
    EXPECT_EQ(key9[4], 1);
    EXPECT_EQ(key9[6], 0x60);
    EXPECT_EQ(key9[11], 2);
    EXPECT_EQ(key9[16], 3);
    EXPECT_EQ(key9[17], 5);
}

// The command lists name macros by their macro number, which differs from
// the macro's kind for the two macros of feature 18 (kinds 10 and 11).
TEST(QvSensorPage, InfraredMacroEntriesShowTheMacroNumbers)
{
    struct row {
        std::set<int> features;
        std::vector<std::string> labels;
    };
    const std::vector<row> rows{
        {{12, 13, 15, 21}, {"Makro M1:", "Makro M3:", "Makro M4:", "Makro M5:", "Makro M8:"}},
        {{12, 13, 15, 18, 21},
         {"Makro M1:", "Makro M3:", "Makro M4:", "Makro M5:", "Makro M8:", "Makro M6:", "Makro M7:"}},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.features.count(18) ? "feature 18" : "no feature 18");
        ir_bench t(r.features);
        DALIIRProperties* ir = t.read_infrared_tab();
        ASSERT_TRUE(ir) << t.page->last_message();
        for (korrel_command_group* g : {ir->cmd_x, ir->cmd_y}) {
            std::vector<std::string> labels;
            for (int i = 0; i < g->command->count(); ++i) {
                const QString text = g->command->itemText(i);
                if (text.startsWith("Makro M")) labels.push_back(text.left(text.indexOf(':') + 1).toStdString());
            }
            EXPECT_EQ(labels, r.labels);
        }
    }
}

// The receiver tab's macro entries follow the sensor's features after every
// read, also one that failed; the command shown stays chosen.
TEST(QvSensorPage, InfraredMacroEntriesFollowTheFeaturesAfterAFailedRead)
{
    std::set<int> features{12, 13, 15, 21};
    ir_bench t;
    adapter_services().device_supports_feature = [&features](const CDALIDevice&, int f) {
        return features.count(f) != 0;
    };
    const auto labels = [](korrel_command_group* g) {
        std::vector<std::string> out;
        for (int i = 0; i < g->command->count(); ++i) {
            const QString text = g->command->itemText(i);
            if (text.startsWith("Makro M")) out.push_back(text.left(text.indexOf(':') + 1).toStdString());
        }
        return out;
    };
    DALIIRProperties* ir = t.read_infrared_tab();
    ASSERT_TRUE(ir) << t.page->last_message();
    const std::vector<std::string> five{"Makro M1:", "Makro M3:", "Makro M4:", "Makro M5:", "Makro M8:"};
    EXPECT_EQ(labels(ir->cmd_x), five);
    ASSERT_EQ(ir->cmd_x->selected_code(), 5);
    features.insert(18);
    t.fail_on = 0x44;  // every table's size
    t.page->reread();
    EXPECT_EQ(t.page->operation_result, 0);
    std::vector<std::string> seven = five;
    seven.push_back("Makro M6:");
    seven.push_back("Makro M7:");
    EXPECT_EQ(labels(ir->cmd_x), seven);
    EXPECT_EQ(labels(ir->cmd_y), seven);
    EXPECT_EQ(ir->cmd_x->selected_code(), 5) << "the command shown stays chosen";
    EXPECT_EQ(ir->cmd_y->selected_code(), 0);
}

// The sensor's macro 6 (a feature-18 macro, of kind 10): the key table holds
// the macro number 6, the entry reads "Makro M6:" with kind 10's name, and a
// store of that entry writes 6 with flags 0x60.
TEST(QvSensorPage, InfraredFeatureEighteenMacroIsItsMacroNumberInTheTableAndOnTheWire)
{
    ir_bench t({12, 13, 15, 18, 21});
    // A7; X macro 6 (no parameters), Y OFF; BF1.
    t.bus->korrel_tables[0] = {0x0F, 0, 0, 0, 6, 0, 0x20, 0x40, 1, 0, 0, 0};
    DALIIRProperties* ir = t.read_infrared_tab();
    ASSERT_TRUE(ir) << t.page->last_message();
    ASSERT_GE(t.edit().tables[0].size(), 12u);
    EXPECT_EQ(t.edit().tables[0][4], 6);
    const QString entry = "Makro M6: " + QString::fromStdWString(get_macro_type_text(10));
    EXPECT_EQ(ir->cmd_x->command->currentText(), entry);
    EXPECT_EQ(ir->chosen_macro_kind(ir->cmd_x), 10);
    EXPECT_EQ(ir->cmd_x->command->currentData().toInt(), 100000 + 10) << "a macro item carries 100000 + its kind";
    EXPECT_EQ(qv_macro_number_to_code(*t.device, 10), 6) << "the host's table: kind 10 is macro 6";

    // The kind-11 entry picked for Cmd X and stored: macro number 7.
    const int m7 = ir->cmd_x->command->findText("Makro M7: " + QString::fromStdWString(get_macro_type_text(11)));
    ASSERT_GE(m7, 0);
    ir->cmd_x->command->setCurrentIndex(m7);
    emit ir->cmd_x->command->activated(m7);
    ir->power_up->setCurrentIndex(1);  // "AUS"
    EXPECT_TRUE(t.page->is_modified());
    t.bus->block_writes.clear();
    t.page->bus_command(155);
    ASSERT_NE(t.page->operation_result, 0) << t.page->last_message();
    ASSERT_EQ(t.bus->block_writes.size(), 1u);
    const std::vector<uint8_t>& sent = t.bus->block_writes[0].values;
    ASSERT_GE(sent.size(), 11u);
    EXPECT_EQ(sent[4], 7);
    EXPECT_EQ(sent[6], 0x60);
    EXPECT_EQ(sent[10], 0x10);
    EXPECT_EQ(t.edit().tables[0][4], 7);
    EXPECT_EQ(t.edit().tables[0][6], 0x60);
}

// A key table from a file of an earlier version holds the kind (10) where
// the macro number belongs: it still shows macro 6 and goes out as 6.
TEST(QvSensorPage, InfraredMacroKindOfAnEarlierFileStillOpensAndGoesOutAsItsNumber)
{
    ir_bench t({12, 13, 15, 18, 21});
    DALIIRProperties* ir = t.read_infrared_tab();
    ASSERT_TRUE(ir) << t.page->last_message();
    auto* copy = dynamic_cast<S*>(ir->get_device_settings());
    ASSERT_TRUE(copy);
    copy->tables[0] = {0x0F, 0, 0, 0, 10, 0, 0x60, 0x40, 1, 0, 0, 0};
    ir->load_from_settings(0);
    EXPECT_EQ(ir->cmd_x->command->currentText(), "Makro M6: " + QString::fromStdWString(get_macro_type_text(10)));
    EXPECT_EQ(ir->chosen_macro_kind(ir->cmd_x), 10);
    ir->power_up->setCurrentIndex(1);  // "AUS"
    t.bus->block_writes.clear();
    t.page->bus_command(155);
    ASSERT_NE(t.page->operation_result, 0) << t.page->last_message();
    ASSERT_EQ(t.bus->block_writes.size(), 1u);
    EXPECT_EQ(t.bus->block_writes[0].values[4], 6);
    EXPECT_EQ(t.bus->block_writes[0].values[6], 0x60);
}

// The key functions are named by the string table: BF0..BF3 are strings
// 330..333, BF4..BF9 335..340, BF10 334, BF11 341 and BF12 431 (the last
// two with feature 17 only).
TEST(QvSensorPage, InfraredFunctionsAreNamedByTheStringTable)
{
    string_table_services strings;
    strings.language_module = [](int id) -> std::optional<std::wstring> {
        if ((id >= 330 && id <= 341) || id == 431) return L"text " + std::to_wstring(id);
        return std::nullopt;
    };
    install_string_tables(std::move(strings));
    struct row {
        std::set<int> features;
        std::vector<std::pair<int, std::string>> items;  // code, text
    };
    const std::vector<std::pair<int, std::string>> eleven{
        {0, "text 330"}, {1, "text 331"}, {2, "text 332"}, {3, "text 333"}, {4, "text 335"}, {5, "text 336"},
        {6, "text 337"}, {7, "text 338"}, {8, "text 339"}, {9, "text 340"}, {10, "text 334"}};
    std::vector<std::pair<int, std::string>> thirteen = eleven;
    thirteen.insert(thirteen.end(), {{11, "text 341"}, {12, "text 431"}});
    for (const row& r : {row{{12, 13, 15, 21}, eleven}, row{{12, 13, 15, 17, 21}, thirteen}}) {
        SCOPED_TRACE(r.features.count(17) ? "feature 17" : "no feature 17");
        ir_bench t(r.features);
        DALIIRProperties* ir = t.read_infrared_tab();
        ASSERT_TRUE(ir) << t.page->last_message();
        std::vector<std::pair<int, std::string>> items;
        for (int i = 0; i < ir->function->count(); ++i)
            items.emplace_back(ir->function->itemData(i).toInt(), ir->function->itemText(i).toStdString());
        EXPECT_EQ(items, r.items);
    }
    install_string_tables({});
}

TEST(QvSensorPage, InfraredKeyLearnDeleteModeAndPoll)
{
    ir_bench t;
    t.read();
    t.page->show();
    t.show_kind(qv_page::infrared);
    DALIIRProperties* ir = t.ir();
    ASSERT_TRUE(ir);
    ASSERT_EQ(ir->learn_state, 1);

    // Delete (the question answered Yes): 0x83 with DTR key + 1, twice;
    // the key is marked not programmed and its table dropped.
    t.bus->wire.clear();
    ir->learn->click();
    auto deletes = t.frames25(0x83);
    ASSERT_FALSE(deletes.empty());
    EXPECT_EQ(deletes.front()->dtr_dt, 1);
    EXPECT_EQ(t.held().button_status & 1u, 1u);
    EXPECT_EQ(t.edit().button_status & 1u, 1u);
    EXPECT_FALSE(t.edit().has_table(0));
    EXPECT_EQ(ir->learn_state, 0);
    EXPECT_EQ(ir->learn->text(), "IR- Taste aktivieren...");

    // Learn: 0x81 with DTR 1; the poll then shows the learning state.
    t.bus->wire.clear();
    ir->learn->click();
    auto learns = t.frames25(0x81);
    ASSERT_FALSE(learns.empty());
    EXPECT_EQ(learns.front()->dtr_dt, 1);
    EXPECT_EQ(t.held().button_status & 1u, 0u);
    EXPECT_EQ(ir->learn_state, 2);
    t.answers[qv_sensor::query_ir_status] = 0x03;
    ir->poll_countdown = 0;
    ir->poll_tick();
    for (int i = 0; i < 200 && ir->status->text() != "Lerne IR- Code...11"; ++i) {
        QCoreApplication::processEvents();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_EQ(ir->learn_state, 2);
    EXPECT_EQ(ir->status->text(), "Lerne IR- Code...11");
    EXPECT_EQ(ir->learn->text(), "Anlernen stoppen");
    auto polls = t.frames25(0xC0);
    ASSERT_FALSE(polls.empty());
    EXPECT_EQ(polls.back()->dtr_dt, 1);
    t.bus->wire.clear();
    ir->learn->click();
    EXPECT_FALSE(t.frames25(0x82).empty());

    // Every receiver mode is polled, mode 0 as well.
    t.edit().ir_mode = 0;
    t.bus->wire.clear();
    ir->poll_countdown = 0;
    ir->poll_tick();
    for (int i = 0; i < 200 && t.frames25(0xC0).empty(); ++i) {
        QCoreApplication::processEvents();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_FALSE(t.frames25(0xC0).empty()) << "receiver mode 0 asks for the key's state too";

    // Mode 1 (Apple, seven keys): INITIALISE, 0x80 with DTR 1, TERMINATE,
    // then the page reads again.
    t.answers[qv_sensor::query_ir_mode] = 1;
    t.bus->wire.clear();
    ir->mode->setCurrentIndex(ir->mode->findData(1));
    emit ir->mode->activated(ir->mode->currentIndex());
    ASSERT_FALSE(t.bus->wire.empty());
    EXPECT_EQ(t.bus->wire[0].message_type, protocol::bus_message::ready_16);
    EXPECT_EQ(t.bus->wire[0].data & 0xFFFF, 0xA500u);
    auto modes = t.frames25(0x80);
    ASSERT_FALSE(modes.empty());
    EXPECT_EQ(modes.front()->dtr_dt, 1);
    EXPECT_FALSE(t.frames25(qv_sensor::query_ir_mode).empty()) << "read again";
    EXPECT_EQ(t.held().ir_mode, 1);
    EXPECT_EQ(ir->keys->count(), 7);
    // A key the new mode does not have falls back to the first.
    ir->current_key = 9;
    t.page->ir_key = 9;
    ir->load_from_settings(0);
    EXPECT_EQ(ir->current_key, 0);
    EXPECT_EQ(t.page->ir_key.load(), 0);
    EXPECT_EQ(ir->keys->currentIndex(), 0);
}

// Offline no frame reaches the sensor and no write carries the receiver
// mode: the choice is refused with a word, and the mode, the keys and the
// network file keep what the sensor told.
TEST(QvSensorPage, InfraredModeIsNotChangedOffline)
{
    ir_bench t;
    t.read();
    t.page->show();
    t.show_kind(qv_page::infrared);
    DALIIRProperties* ir = t.ir();
    ASSERT_TRUE(ir);
    ASSERT_EQ(t.held().ir_mode, 3);
    page_services().work_offline = [] { return true; };
    t.bus->wire.clear();
    const auto choose = [&](int m) {
        ir->mode->setCurrentIndex(ir->mode->findData(m));
        emit ir->mode->activated(ir->mode->currentIndex());
    };
    // Every box answered with its default button (Yes to the question).
    choose(1);
    EXPECT_TRUE(t.bus->wire.empty());
    EXPECT_EQ(t.held().ir_mode, 3);
    EXPECT_EQ(t.edit().ir_mode, 3);
    EXPECT_EQ(ir->mode->currentData().toInt(), 3);
    EXPECT_EQ(ir->keys->count(), 11);

    string_table_services strings;
    std::vector<std::wstring> told;
    strings.log_suppressed = [&](const std::wstring& text) { told.push_back(text); };
    install_string_tables(std::move(strings));
    batch_read_active = true;
    choose(2);
    batch_read_active = false;
    install_string_tables({});
    ASSERT_EQ(told.size(), 1u) << "the refusal is told";
    EXPECT_EQ(told[0].find(L"change IR mode"), std::wstring::npos) << "no question is asked offline";
    EXPECT_EQ(t.edit().ir_mode, 3);
}

TEST(QvSensorPage, InfraredStoreRefusals)
{
    ir_bench t;
    t.read();
    t.show_kind(qv_page::infrared);
    DALIIRProperties* ir = t.ir();
    ASSERT_TRUE(ir);
    // A delay that is no number stops the write and says so.
    ir->power_up_delay->setText("x");
    emit ir->power_up_delay->textEdited("x");
    t.bus->block_writes.clear();
    t.page->bus_command(155);
    EXPECT_TRUE(t.bus->block_writes.empty());
    EXPECT_EQ(t.edit().tables[0], t.bus->korrel_tables[0]);
    // A delay above 7 is kept at 7.
    ir->power_up_delay->setText("9");
    t.page->bus_command(155);
    ASSERT_EQ(t.bus->block_writes.size(), 1u);
    EXPECT_EQ(t.bus->korrel_tables[0][10], 0x1F);
}

// A key's level is read as a percent, with or without a decimal point (C
// locale): 12.5 % is arc power level 178 and 12 % level 176 (IEC 62386-102,
// nearest level); a text that is no number stops the write.
TEST(QvSensorPage, InfraredKeyLevelIsADecimalPercent)
{
    struct row {
        const char* text;
        std::optional<uint8_t> value4;
    };
    for (const row r : {row{"12.5", uint8_t{178}}, row{"12", uint8_t{176}}, row{" 12.5 ", uint8_t{178}},
                        row{"12,5", std::nullopt}, row{"12a", std::nullopt}, row{".5", std::nullopt}}) {
        SCOPED_TRACE(r.text);
        ir_bench t;
        t.read();
        t.show_kind(qv_page::infrared);
        DALIIRProperties* ir = t.ir();
        ASSERT_TRUE(ir);
        ir->cmd_x->command->setCurrentIndex(0);
        ASSERT_EQ(ir->cmd_x->selected_code(), 999);
        ir->cmd_x->level->setText(r.text);
        emit ir->cmd_x->level->textEdited(r.text);
        t.bus->block_writes.clear();
        t.page->bus_command(155);
        if (!r.value4) {
            EXPECT_TRUE(t.bus->block_writes.empty());
            EXPECT_NE(t.page->last_message().find(L"Lichtpegel"), std::wstring::npos);
            continue;
        }
        ASSERT_EQ(t.bus->block_writes.size(), 1u) << t.page->last_message();
        EXPECT_EQ(t.bus->block_writes[0].values[4], *r.value4);
        EXPECT_EQ(t.bus->block_writes[0].values[6] & 0x40, 0);
    }
}

// A key's command list too long for its table is refused with its message
// and nothing is written: 20 four-byte commands end past word 80, 60 would
// end past the table's last word.
TEST(QvSensorPage, InfraredCommandListTooLongForTheTableIsRefused)
{
    for (const int n : {20, 60}) {
        SCOPED_TRACE(n);
        ir_bench t;
        DALIIRProperties* ir = t.read_infrared_tab();
        ASSERT_TRUE(ir) << t.page->last_message();
        int list_entry = -1;
        for (int i = 0; i < ir->cmd_x->command->count(); ++i)
            if (ir->cmd_x->command->itemText(i).startsWith("Makro M8:")) list_entry = i;
        ASSERT_GE(list_entry, 0);
        ir->cmd_x->command->setCurrentIndex(list_entry);
        auto* list = dynamic_cast<MacroCustomCommandsPage*>(ir->macros.get_form(0)->page_for_kind(8));
        ASSERT_TRUE(list);
        std::vector<macro_command> commands;
        for (int i = 0; i < n; ++i) commands.push_back({macro_command_kind::dali16, 0xFE00u | uint32_t(i + 1), 200});
        list->commands()->set_commands(commands);
        t.page->on_panel_modified();
        t.bus->block_writes.clear();
        t.page->bus_command(155);
        EXPECT_NE(t.page->last_message().find(L"Macro commands list is too big!"), std::wstring::npos)
            << t.page->last_message();
        EXPECT_TRUE(t.bus->block_writes.empty());
    }
}

// The sensor without an address (it answers 0xFF) shows no address and a
// disabled "DALI-Adresse:" label; the labels follow their combos.
TEST(QvSensorPage, GeneralTabAddressAndTheLabelsThatFollowTheirControls)
{
    qv_bench t;
    t.answers[qv_sensor::query_short_address] = 0xFF;
    t.read();
    ASSERT_NE(t.page->operation_result, 0) << t.page->last_message();
    auto* general = t.panel<DALIQV_GeneralSettings>(qv_page::general);
    ASSERT_TRUE(general);
    EXPECT_TRUE(general->address_enable->isChecked());
    EXPECT_EQ(general->dali_address->currentIndex(), -1) << general->dali_address->currentText().toStdString();
    EXPECT_FALSE(general->address_label->isEnabled());
    EXPECT_EQ(general->address_label->text(), "DALI-Adresse:");
    general->address_disable->click();
    EXPECT_FALSE(general->address_label->isEnabled());
    EXPECT_FALSE(general->dali_address->isEnabled());
    general->address_enable->click();
    EXPECT_TRUE(general->address_label->isEnabled());
    EXPECT_TRUE(general->dali_address->isEnabled());
    // An own address asked for with none chosen (the sensor answered none):
    // Write sets no short address (the "no address" byte went out as A63).
    t.page->on_panel_modified();
    t.bus->wire.clear();
    t.page->bus_command(155);
    EXPECT_EQ(t.page->operation_result, 1) << t.page->last_message();
    for (const auto& m : t.bus->wire)
        EXPECT_NE(m.data & 0xFFFF, 0xA37Fu) << "DTR0 0x7F: the short address 63";

    EXPECT_EQ(general->destination_label->text(), "Destination Address\n(default own address)");
    EXPECT_TRUE(general->master->isChecked());
    EXPECT_FALSE(general->destination_label->isEnabled());
    general->event_message->click();
    EXPECT_TRUE(general->destination_label->isEnabled());
    EXPECT_TRUE(general->destination->isEnabled());
    general->slave->click();
    EXPECT_FALSE(general->destination_label->isEnabled());
    EXPECT_FALSE(general->destination->isEnabled());
}

TEST(QvSensorPage, OperatingModeToolTipsGiveTitleAndText)
{
    qv_bench t;
    auto* general = t.panel<DALIQV_GeneralSettings>(qv_page::general);
    ASSERT_TRUE(general);
    struct tip_case {
        const char* title;
        const char* text;
        int ms;
    };
    const tip_case cases[] = {
        {"Bewegungsgesteuerte Konstantlichtregelung",
         "   \u25AB Manueller Ein-Befehl deaktiviert Bewegungsmelder\n   \u25AB Manueller Ein-Befehl deaktiviert "
         "Konstantlichtregelung\n   \u25AB Manueller Aus-Befehl aktiviert Bewegungsmelder\n   \u25AB Bewegung aktiviert "
         "Konstantlichtregelung\n   \u25AB 2ter Lichtlevel deaktivert Konstantlichtregelung",
         32767},
        {"Bewegungsgesteuertes Licht (nur Bewegung, keine Konstantlichtregelung)",
         "   \u25AB Manueller Ein-Befehl deaktiviert Bewegungsmelder\n   \u25AB Manueller Aus-Befehl aktiviert Bewegungsmelder",
         32767},
        {"Bewegungsgesteuerte oder manuell aktivierte Konstantlichtregelung",
         "   \u25AB Manueller Ein-Befehle deaktiviert Bewegungsmeldung\n   \u25AB Manueller Ein-Befehle aktiviert "
         "Konstantlichtregelung\n   \u25AB Manueller Aus-Befehl aktiviert Bewegungsmeldung\n   \u25AB Manueller Aus-Befehl "
         "deaktiviert Konstantlichtregelung\n   \u25AB Bewegung aktiviert Konstantlichtregelung\n   \u25AB 2ter Lichtlevel "
         "deaktiviert Konstantlichtregelung",
         32767},
        {"Konstantlichtregelung (ohne Bewegung)",
         "   \u25E6 Manueller Ein-Befehl aktiviert Konstantlichtregelung\n   \u25E6 Manueller Aus-Befehl deaktiviert "
         "Konstantlichtregelung",
         20000},
        {"Off Only (manuell Ein, automatisch Aus)",
         "   \u25AB Manueller Ein-Befehl aktiviert Konstantlichtregelung\n   \u25AB Manueller Ein-Befehl retriggert "
         "Korridorfunktion\n   \u25AB Manueller Aus-Befehl deaktiviert Konstantlichtregelung\n   \u25AB Manueller Aus-Befehl "
         "stoppt Korridorfunktion\n   \u25AB Bewegung retriggert laufende Korridorfunktion\n   \u25AB 2ter Lichtlevel "
         "deaktiviert Konstantlichtregelung",
         32767},
    };
    for (size_t m = 0; m < 5; ++m) {
        SCOPED_TRACE(m);
        QTextDocument shown;
        shown.setHtml(general->modes[m]->toolTip());
        QString plain = shown.toPlainText();
        plain.replace(QChar::Nbsp, ' ').replace(QChar::LineSeparator, '\n');
        // A tip wrapped at its width limit sits in a table cell, whose
        // bounds read as line breaks around it.
        while (plain.startsWith('\n')) plain.remove(0, 1);
        while (plain.endsWith('\n')) plain.chop(1);
        EXPECT_EQ(plain.toStdString(), std::string(cases[m].title) + "\n" + cases[m].text);
        EXPECT_EQ(general->modes[m]->toolTipDuration(), cases[m].ms);
    }
}

// A mode's tool tip is at most 500 pixels wide: a long text wraps there,
// a short one keeps its own width and its line breaks.
TEST(QvSensorPage, OperatingModeToolTipsWrapAtFiveHundredPixels)
{
    std::wstring long_text = L"   - ";
    for (int i = 0; i < 40; ++i) long_text += L"a manual on command turns the motion detector off ";
    string_table_services strings;
    strings.language_module = [long_text](int id) -> std::optional<std::wstring> {
        if (id == 744) return long_text;
        return std::nullopt;
    };
    install_string_tables(std::move(strings));
    {
        qv_bench t;
        t.page->show();
        auto* general = t.panel<DALIQV_GeneralSettings>(qv_page::general);
        ASSERT_TRUE(general);
        const auto shown_tip = [](QRadioButton* radio) -> QLabel* {
            // The tip label as it is sized for the text (the offscreen
            // platform may hide it again at once).
            QToolTip::showText(radio->mapToGlobal(QPoint(2, 2)), radio->toolTip(), radio);
            for (QWidget* w : QApplication::topLevelWidgets())
                if (w->objectName() == "qtooltip_label") {
                    auto* label = qobject_cast<QLabel*>(w);
                    if (label && label->text() == radio->toolTip()) return label;
                }
            return nullptr;
        };
        // The label's text area: its contents less the text's own margin.
        const auto text_width = [](QLabel* label) {
            return label->contentsRect().width() - 2 * static_cast<int>(QTextDocument().documentMargin());
        };
        QLabel* tip = shown_tip(general->modes[0]);
        ASSERT_TRUE(tip);
        EXPECT_LE(text_width(tip), 500);
        EXPECT_GT(text_width(tip), 400) << "wrapped at the limit, not narrower";
        EXPECT_GT(tip->contentsRect().height(), 6 * tip->fontMetrics().height()) << "the long line wraps";
        QToolTip::hideText();
        QCoreApplication::processEvents();
        // Mode 4's title and two lines are narrower than the limit: shown
        // as they are.
        tip = shown_tip(general->modes[3]);
        ASSERT_TRUE(tip);
        EXPECT_LT(text_width(tip), 500);
        EXPECT_LT(tip->contentsRect().height(), 5 * tip->fontMetrics().height());
        QToolTip::hideText();
        QCoreApplication::processEvents();
    }
    install_string_tables({});
}

// The radios of the operating mode group stand 4 pixels apart, whichever
// sub-options show, and the group ends 4 pixels below the last of them.
TEST(QvSensorPage, OperatingModeRadiosStandFourPixelsApart)
{
    qv_bench t({12, 13, 15, 21, 23, 31});
    t.read();
    ASSERT_NE(t.page->operation_result, 0) << t.page->last_message();
    t.page->resize(1100, 900);
    t.page->show();
    t.show_kind(qv_page::general);
    auto* g = t.panel<DALIQV_GeneralSettings>(qv_page::general);
    ASSERT_TRUE(g);
    g->master->setChecked(true);
    for (size_t mode : {size_t{0}, size_t{1}, size_t{3}}) {
        SCOPED_TRACE(mode + 1);
        g->modes[mode]->setChecked(true);
        g->update_sub_options();
        for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
        std::vector<QRadioButton*> order{g->modes[0]};
        order.insert(order.end(), g->mode1_options.begin(), g->mode1_options.end());
        order.push_back(g->modes[1]);
        order.insert(order.end(), g->mode2_options.begin(), g->mode2_options.end());
        order.insert(order.end(), {g->modes[2], g->modes[3], g->modes[4]});
        std::vector<QRadioButton*> shown;
        for (QRadioButton* r : order)
            if (r->isVisible()) shown.push_back(r);
        ASSERT_EQ(shown.size(), mode < 2 ? 8u : 5u);
        for (size_t i = 1; i < shown.size(); ++i)
            EXPECT_EQ(shown[i]->y() - (shown[i - 1]->y() + shown[i - 1]->height()), 4) << i;
        EXPECT_EQ(g->mode_group->height() - (shown.back()->y() + shown.back()->height()), 4);
    }
}

// The general tab of a read sensor whose address 5 is chosen for the free
// address search, every QUERY CONTROL GEAR PRESENT answered by `present`.
static DALIQV_GeneralSettings* searching_from_address_5(qv_bench& t, int present)
{
    t.read();
    auto* general = t.panel<DALIQV_GeneralSettings>(qv_page::general);
    if (!general) return nullptr;
    general->address_enable->click();
    general->dali_address->setCurrentIndex(general->dali_address->findData(5));
    auto keep = t.bus->fault;
    t.bus->fault = [keep, present](size_t i, const wire_message& m) -> std::optional<int> {
        if (m.message_type == protocol::bus_message::ready_16 && (m.data & 0xFF) == 0x91 && (m.data >> 8 & 1)) return present;
        return keep(i, m);
    };
    return general;
}

// Every address up to 63 answers QUERY CONTROL GEAR PRESENT: the search
// ends with no selection and no message.
TEST(QvSensorPage, AFreeAddressSearchPastTheLastAddressEndsWithNoSelection)
{
    qv_bench t;
    DALIQV_GeneralSettings* general = searching_from_address_5(t, 0xFF);
    ASSERT_TRUE(general);
    const program_log log("qv_search");
    ASSERT_TRUE(log.added);
    t.bus->wire.clear();
    general->search->click();
    std::vector<int> asked;
    for (const wire_message& m : t.bus->wire)
        if (m.message_type == protocol::bus_message::ready_16 && (m.data & 0xFF) == 0x91)
            asked.push_back(static_cast<int>(m.data >> 9 & 0x3F));
    ASSERT_FALSE(asked.empty());
    EXPECT_EQ(asked.front(), 6);
    EXPECT_EQ(asked.back(), 63);
    EXPECT_EQ(general->dali_address->currentIndex(), -1);
    EXPECT_EQ(log.text().find("message box:"), std::string::npos) << log.text();
}

// Shown, the destination list selects the settings' event destination
// even where the sensor-mode group is off (no feature 15) and the load
// leaves the list alone.
TEST(QvSensorPage, TheDestinationListShowsTheEventDestinationWithoutTheSensorModeGroup)
{
    qv_bench t({12, 23});
    t.read();
    auto* general = t.panel<DALIQV_GeneralSettings>(qv_page::general);
    ASSERT_TRUE(general);
    t.held().event_address = 2 * 9 + 1;  // destination A9
    general->on_show();
    EXPECT_FALSE(general->sensor_group->isEnabled());
    EXPECT_EQ(general->destination->currentData().toInt(), 9);
}

// A bus fault (result -4) on the first QUERY CONTROL GEAR PRESENT of the
// search is told as "DALI Bus Error!" and the selection stays.
TEST(QvSensorPage, ABusFaultDuringTheFreeAddressSearchIsToldAndKeepsTheSelection)
{
    qv_bench t;
    DALIQV_GeneralSettings* general = searching_from_address_5(t, -4);
    ASSERT_TRUE(general);
    const program_log log("qv_search_fault");
    ASSERT_TRUE(log.added);
    general->search->click();
    EXPECT_EQ(general->dali_address->currentData().toInt(), 5);
    EXPECT_NE(log.text().find("message box: DALI Bus Error!"), std::string::npos) << log.text();
}

#include "configurator/ui/message_boxes.h"

// A device marked for a full write gets every group of its tabs, and of the
// receiver the table of every key the working copy holds, not only of the
// key shown.
TEST(QvSensorPage, AFullWriteSendsTheTablesOfEveryKey)
{
    ir_bench t;
    t.answers[qv_sensor::query_short_address_mode] = 0;  // no own address to set again
    t.read();
    ASSERT_NE(t.page->operation_result, 0) << t.page->last_message();
    t.show_kind(qv_page::infrared);
    t.ir()->keys->setCurrentIndex(8);  // key 9: table 10 read too
    t.ir()->keys->setCurrentIndex(0);
    ASSERT_TRUE(t.edit().tables.count(0) && t.edit().tables.count(10));
    bool pending = true;
    page_services().full_write_pending = [&](CDALIDevice&) { return pending; };
    page_services().clear_full_write_pending = [&](CDALIDevice&) { pending = false; };
    t.bus->block_writes.clear();
    t.page->bus_command(155);
    ASSERT_NE(t.page->operation_result, 0) << t.page->last_message();
    EXPECT_FALSE(pending);
    std::map<int, std::vector<uint8_t>> written;
    for (const auto& w : t.bus->block_writes) written[w.table] = w.values;
    ASSERT_TRUE(written.count(0)) << "key 1";
    ASSERT_TRUE(written.count(10)) << "key 9, though not shown";
    EXPECT_EQ(written[0], (std::vector<uint8_t>{0x0F, 0, 0, 0, 5, 0, 0x40, 0x40, 2, 0, 0x18, 0}));
    EXPECT_EQ(written[10][4], 1) << "Go Home as the device's macro code";
    EXPECT_EQ(written[10][6], 0x20);
}

// During a read of every device a receiver is read again only while one
// of the keys of its mode (mode 3: eleven keys, bits 13 to 23) is still to
// be read (the read of all devices asks the page, then reads it); without
// a key selected the receiver tab always reads, and clearing then leaves
// the keys' marks alone.
TEST(QvSensorPage, TheReceiverIsReadAgainOnlyForAKeyStillToBeRead)
{
    ir_bench t;
    t.read();
    ASSERT_NE(t.page->operation_result, 0) << t.page->last_message();
    t.show_kind(qv_page::infrared);
    ASSERT_EQ(t.held().ir_mode, 3);
    page_services().read_devices_on_select = [] { return false; };
    struct row {
        const char* name;
        std::vector<unsigned> marked;  // validity bits set before the read
        bool read;
    };
    const row rows[] = {
        {"nothing to read", {}, false},
        {"key 6 to read", {13 + 5}, true},
        {"key 11 to read", {13 + 10}, true},
        {"the general tab to read", {2}, true},
    };
    batch_read_active = true;
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        S& s = t.held();
        for (unsigned b = 2; b < 24; ++b) s.validity.reset(b);
        s.validity.set(S::mode_bit);
        s.validity.set(S::ir_mode_bit);
        for (unsigned b : r.marked) s.validity.set(b);
        t.bus->wire.clear();
        if (t.page->is_device_read_required()) {
            force_device_read = 1;
            t.page->read_device();
            EXPECT_NE(t.page->operation_result, 0) << t.page->last_message();
        }
        EXPECT_EQ(!t.bus->wire.empty(), r.read);
    }
    batch_read_active = false;

    // No key selected: the receiver reads, and its marks stay.
    S& s = t.held();
    for (unsigned b = 2; b < 24; ++b) s.validity.reset(b);
    s.validity.set(13);
    t.page->ir_key = -1;
    EXPECT_TRUE(t.page->is_device_read_required());
    t.page->clear_device_read_required();
    EXPECT_TRUE(s.validity.test(13));
    s.validity.reset(13);
    EXPECT_TRUE(t.page->is_device_read_required());
    t.page->ir_key = 0;
    EXPECT_FALSE(t.page->is_device_read_required());
}

// The page's picture follows the sensor's product after every read, a
// failed one too: 1011 picture 657, 1012 and 1014 picture 806, 1013 its
// own drawing; any other 409 for a light sensor alone (feature byte 2),
// else 167.
TEST(QvSensorPage, ThePagePictureFollowsTheProduct)
{
    picture_library_services services;
    services.load_pictdata = [](int id) { return catalogue_pictdata(id); };
    install_picture_library(services);
    struct row {
        int32_t product;
        int features;
        bool read_fails;
        int picture;  // -1: the device's own drawing
    };
    const row rows[] = {
        {1011, 0x09, false, 657}, {1011, 0x09, true, 657}, {1012, 0x09, false, 806}, {1014, 0x01, false, 806},
        {1013, 0x09, false, -1},  {1020, 0x02, false, 409}, {1020, 0x09, false, 167}, {1020, 0x03, false, 167},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(testing::Message() << r.product << " features " << r.features << (r.read_fails ? " failed" : ""));
        qv_bench t;
        t.device->set_extype(r.product);
        t.answers[0xD7] = r.features;
        if (r.read_fails) {
            t.fail_on = 0x44;  // every table's size
            t.answers.erase(korrel::query_version);
            t.answers.erase(qv_sensor::query_sensor_access_mode);
        }
        t.read();
        EXPECT_EQ(t.page->operation_result != 0, !r.read_fails);
        const shared_picture* shown = t.page->device_picture()->picture_at(0);
        ASSERT_TRUE(shown);
        shared_picture expected;
        if (r.picture < 0)
            get_device_picture_key(expected, *t.device, 0);
        else
            g_picture_registry->get_picture(expected, r.picture, true);
        EXPECT_EQ(shown->key, expected.key);
        if (r.picture >= 0) EXPECT_TRUE(shown->has_image());
    }
    uninstall_picture_library();
}

// A rebuild keeps the kind shown only when its tab keeps its place: the
// motion tab stays where the temperature tab behind it goes; the
// temperature tab, moved forward when the motion tab goes (sensor mode 1
// with operation mode 4), gives way to the general tab.
TEST(QvSensorPage, TheShownTabStaysOnlyWhereItKeepsItsPlace)
{
    {
        qv_bench t;
        t.read();
        t.show_kind(qv_page::motion);
        ASSERT_EQ(t.page->current_kind(), qv_page::motion);
        t.device->set_extype(1013);
        t.page->build_tabs();
        EXPECT_EQ(t.tabs(), (std::vector<QString>{"Einstellungen", "Bewegungssensor"}));
        EXPECT_EQ(t.page->current_kind(), qv_page::motion);
        EXPECT_EQ(t.page->tab_bar()->currentIndex(), 1);
    }
    {
        qv_bench t;
        t.read();
        t.show_kind(qv_page::temperature);
        ASSERT_EQ(t.page->current_kind(), qv_page::temperature);
        t.answers[qv_sensor::query_sensor_access_mode] = 0x41;
        t.read();
        ASSERT_NE(t.page->operation_result, 0) << t.page->last_message();
        EXPECT_EQ(t.tabs(), (std::vector<QString>{"Einstellungen", "Temperatursensor"}));
        EXPECT_EQ(t.page->current_kind(), qv_page::general);
        EXPECT_EQ(t.page->tab_bar()->currentIndex(), 0);
        auto* general = t.panel<DALIQV_GeneralSettings>(qv_page::general);
        ASSERT_TRUE(general);
        EXPECT_TRUE(general->isVisible() || general->isVisibleTo(t.page.get()));
    }
}

// Shown again (the same sensor or another), the page keeps the tab of the
// kind shown where the sensor's tabs have that kind at the same place, also
// when the sensor's features are learnt only by the read that follows.
TEST(QvSensorPage, ActivationKeepsTheShownTabWhereItKeepsItsPlace)
{
    const struct {
        const char* name;
        bool features_unknown;
        int feature_answer;
        std::vector<QString> tabs;
        int kind;
    } cases[] = {
        {"features known", false, 0x09, {"Einstellungen", "Bewegungssensor", "Temperatursensor"}, qv_page::motion},
        {"features read after the activation", true, 0x09, {"Einstellungen", "Bewegungssensor", "Temperatursensor"},
         qv_page::motion},
        {"no motion sensor", true, 0x08, {"Einstellungen", "Temperatursensor"}, qv_page::general},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        qv_bench t;
        t.read();
        t.show_kind(qv_page::motion);
        ASSERT_EQ(t.page->current_kind(), qv_page::motion);
        t.answers[0xD7] = c.feature_answer;
        if (c.features_unknown) t.device->misc_int = 0;
        t.page->deactivate();
        t.page->activate(t.device->id, t.network);
        t.read();
        ASSERT_NE(t.page->operation_result, 0) << t.page->last_message();
        EXPECT_EQ(t.tabs(), c.tabs);
        EXPECT_EQ(t.page->current_kind(), c.kind);
        EXPECT_EQ(t.page->tab_bar()->currentIndex(), c.kind == qv_page::motion ? 1 : 0);
    }
}

// A write of the general settings rebuilds the tabs: of a master, operating
// mode 4 (mode byte 0x41) takes the motion tab away, operating mode 2 (0x11)
// the light tab, and mode 1 (0x01) gives both back.
TEST(QvSensorPage, AGeneralWriteRebuildsTheTabs)
{
    qv_bench t;
    t.answers[0xD7] = 0x0B;  // motion, light and temperature
    t.read();
    ASSERT_EQ(t.tabs(), (std::vector<QString>{"Einstellungen", "Bewegungssensor", "Lichtsensor", "Temperatursensor"}));
    auto* general = t.panel<DALIQV_GeneralSettings>(qv_page::general);
    ASSERT_TRUE(general);
    general->address_disable->click();  // the sensor's address stays out of it
    const struct {
        size_t radio;
        uint8_t mode_byte;
        std::vector<QString> tabs;
    } rows[] = {
        {3, 0x41, {"Einstellungen", "Lichtsensor", "Temperatursensor"}},
        {1, 0x11, {"Einstellungen", "Bewegungssensor", "Temperatursensor"}},
        {0, 0x01, {"Einstellungen", "Bewegungssensor", "Lichtsensor", "Temperatursensor"}},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(int(r.mode_byte));
        ASSERT_TRUE(general->modes[r.radio]->isEnabled());
        general->modes[r.radio]->click();
        EXPECT_TRUE(t.page->is_modified());
        t.page->bus_command(155);
        ASSERT_NE(t.page->operation_result, 0) << t.page->last_message();
        EXPECT_EQ(t.held().mode_byte, r.mode_byte);
        EXPECT_EQ(t.tabs(), r.tabs);
        EXPECT_EQ(t.page->current_kind(), qv_page::general);
        EXPECT_EQ(t.page->tab_bar()->currentIndex(), 0);
    }
}

namespace {

// Waits for a poll's answer to reach the page.
// A write runs with ten progress steps.
TEST(QvSensorPage, AWriteRunsWithTenProgressSteps)
{
    qv_bench t;
    t.read();
    ASSERT_NE(t.page->operation_result, 0) << t.page->last_message();
    auto* general = t.panel<DALIQV_GeneralSettings>(qv_page::general);
    ASSERT_TRUE(general);
    general->address_disable->click();
    t.page->bus_command(155);
    ASSERT_NE(t.page->operation_result, 0) << t.page->last_message();
    EXPECT_EQ(t.page->progress_range.load(), 10);
}

// After a read the tab shown loads what was read and the sensor's items in
// the device tree are renewed; a tab not shown loads when it is shown, from
// what its own read brings.
TEST(QvSensorPage, ARefreshLoadsTheTabShownAndRenewsTheTreeItems)
{
    qv_bench t;
    int renewed = 0;
    page_services().refresh_tree_items = [&renewed] { ++renewed; };
    // A motion table the settings already held (from a network file): 200 lux.
    t.held().tables[8] = {0x0F, 0, 0, 0, 5, 0, 0x40, 0x40, 0, 9, 0x41, 0, 50, 20};
    t.read();
    ASSERT_NE(t.page->operation_result, 0) << t.page->last_message();
    EXPECT_GE(renewed, 1) << "the tree items follow the read";
    auto* general = t.panel<DALIQV_GeneralSettings>(qv_page::general);
    ASSERT_TRUE(general);
    EXPECT_EQ(general->dali_address->currentData().toInt(), 10);
    auto* motion = t.panel<DALIQV_MotionProperties>(qv_page::motion);
    ASSERT_TRUE(motion);
    EXPECT_EQ(motion->threshold->text(), "") << "the motion tab is not shown and not loaded";
    renewed = 0;
    t.show_kind(qv_page::motion);  // reads the motion group: 100 lux
    EXPECT_EQ(motion->threshold->text(), "100");
    EXPECT_GE(renewed, 1);
}

// A rebuild that keeps the number of tabs and the kind shown gives the
// tabs whose kind changed their new label and panel and leaves the tab
// shown as it is, with an edit not yet written.
TEST(QvSensorPage, ARebuildWithTheSameTabCountAndKindShownOnlyRelabels)
{
    std::set<int> features{12, 13, 15, 21, 23};
    qv_bench t;
    adapter_services().device_supports_feature = [&features](const CDALIDevice&, int f) {
        return features.count(f) != 0;
    };
    t.answers[0xD7] = 0x03;  // motion and light
    t.read();
    ASSERT_NE(t.page->operation_result, 0) << t.page->last_message();
    ASSERT_EQ(t.page->kinds(), (std::vector<int>{qv_page::general, qv_page::motion, qv_page::light}));
    auto* general = t.panel<DALIQV_GeneralSettings>(qv_page::general);
    ASSERT_TRUE(general);
    general->address_disable->click();
    ASSERT_TRUE(general->address_disable->isChecked());
    features.insert(24);  // the motion tab becomes the corridor tab
    t.page->build_tabs();
    EXPECT_EQ(t.page->kinds(), (std::vector<int>{qv_page::general, qv_page::corridor, qv_page::light}));
    EXPECT_EQ(t.tabs(), (std::vector<QString>{"Einstellungen", "Bewegungssensor", "Lichtsensor"}));
    EXPECT_EQ(t.page->tab_bar()->currentIndex(), 0);
    EXPECT_EQ(t.page->current_kind(), qv_page::general);
    EXPECT_TRUE(general->address_disable->isChecked()) << "the tab shown is not loaded again";
    EXPECT_TRUE(t.page->is_modified());
    // The second tab now shows the corridor tab.
    t.page->clear_modified_flags();
    t.show_kind(qv_page::corridor);
    EXPECT_EQ(t.page->current_kind(), qv_page::corridor);
    auto* corridor = t.panel<DALIQV_CorridorControlPage>(qv_page::corridor);
    ASSERT_TRUE(corridor);
    EXPECT_TRUE(corridor->isVisibleTo(t.page.get()));
}

void settle_poll(LiveValuePoller* poller, QLabel* text, const QString& before)
{
    (void)poller;
    for (int i = 0; i < 200 && text->text() == before; ++i) {
        QCoreApplication::processEvents();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
}

int count_of(const std::vector<int>& ops, int op) { return static_cast<int>(std::count(ops.begin(), ops.end(), op)); }

}  // namespace

// The power-on command of table 11: a level keeps its decimals (arc power
// level n is 10^((n - 1) / (253 / 3) - 1) percent, IEC 62386-102), so that a
// Write of what was read sends the same byte; a typed level is shown again
// as the level it became; MASK and a command the list lacks are shown and
// kept; the group has no fade setting.
TEST(QvSensorPage, CorridorPowerOnCommandKeepsWhatTheSensorHolds)
{
    struct row {
        std::vector<uint8_t> table11;
        int code;
        QString shown;  // the level edit, or the command's text
    };
    const row rows[] = {
        {{171, 0, 0}, 999, "10.37"},                  // 10.37 %
        {{255, 0, 0}, 999, "MASK"},                   // no level: MASK
        {{9, 0x40, 0}, 9, "ENABLE DAPC SEQUENCE"},    // not in the list
        {{18, 0x40, 0}, 18, "GOTO SCENE 2"},
        {{32, 0x40, 0}, 32, "RESET"},                 // command 32, not in the list
    };
    for (const row& r : rows) {
        SCOPED_TRACE(testing::Message() << int(r.table11[0]) << "/" << int(r.table11[1]));
        qv_bench t({12, 13, 15, 21, 23, 24, 25, 26, 28});
        t.bus->korrel_tables[8] = {0x83, 0, 0, 0, 229, 255, 0, 0, 0, 0xC3, 5, 0, 0x52, 25, 20};
        t.bus->korrel_tables[11] = r.table11;
        auto* c = t.read_and_show<DALIQV_CorridorControlPage>(qv_page::corridor);
        ASSERT_TRUE(c) << t.page->last_message();
        ASSERT_TRUE(c->send_power_on->isChecked());
        EXPECT_EQ(c->power_on_command->selected_code(), r.code);
        EXPECT_EQ(r.code == 999 ? c->power_on_command->level->text() : c->power_on_command->command->currentText(), r.shown);
        EXPECT_FALSE(c->power_on_command->fade->isVisibleTo(c)) << "table 11 keeps no fade";
        EXPECT_FALSE(c->power_on_command->fade_time->isVisibleTo(c));
        if (r.shown == "MASK") {
            // MASK is no level to send: the Write is refused and says why.
            t.page->on_panel_modified();
            t.bus->wire.clear();
            t.page->bus_command(155);
            EXPECT_TRUE(t.opcodes25().empty());
            EXPECT_NE(t.page->last_message().find(L"Invalid value for Power-On DAP level!"), std::wstring::npos);
            continue;
        }
        t.page->on_panel_modified();
        t.page->bus_command(155);
        ASSERT_NE(t.page->operation_result, 0) << t.page->last_message();
        ASSERT_GE(t.bus->korrel_tables[11].size(), 2u);
        EXPECT_EQ(t.bus->korrel_tables[11][0], r.table11[0]) << "written back as read";
        EXPECT_EQ(t.bus->korrel_tables[11][1], r.table11[1]);
    }

    // A typed 12.7 % is level 178 (12.55 %), and the edit shows that.
    qv_bench t({12, 13, 15, 21, 23, 24, 25, 26, 28});
    t.bus->korrel_tables[8] = {0x83, 0, 0, 0, 229, 255, 0, 0, 0, 0xC3, 5, 0, 0x52, 25, 20};
    t.bus->korrel_tables[11] = {171, 0, 0};
    t.read();
    t.show_kind(qv_page::corridor);
    auto* c = t.panel<DALIQV_CorridorControlPage>(qv_page::corridor);
    ASSERT_TRUE(c);
    c->power_on_command->level->setText("12.7");
    t.page->on_panel_modified();
    t.page->bus_command(155);
    ASSERT_NE(t.page->operation_result, 0) << t.page->last_message();
    EXPECT_EQ(t.bus->korrel_tables[11][0], 178);
    EXPECT_EQ(c->power_on_command->level->text(), "12.55");
}

// The power-on level and the bright-out threshold are numbers only as a
// whole text: "50x", "400 lux" or "12,7" are refused with the field's
// message and nothing is written; the same numbers without the trailing
// characters go out.
TEST(QvSensorPage, CorridorPowerOnLevelAndBrightOutMustBeWholeNumbers)
{
    struct row {
        const char* power_on;    // text of the power-on level (999)
        const char* bright_out;  // text of the bright-out threshold (2360 chosen)
        const wchar_t* refusal;  // nullptr: written
        uint8_t table11_0;       // level 0 written when accepted
        uint8_t value15;         // bright-out byte when accepted (lux / 4)
    };
    const row rows[] = {
        {"50x", "400", L"Invalid value for Power-On DAP level!", 0, 0},
        {"12,7", "400", L"Invalid value for Power-On DAP level!", 0, 0},
        {" 50", "400", L"Invalid value for Power-On DAP level!", 0, 0},
        {"50", "400 lux", L"Invalid value for daylight threshold level!", 0, 0},
        {"50", "4e2x", L"Invalid value for daylight threshold level!", 0, 0},
        // 50 %: (log10(50) + 1) * 253 / 3 + 1 = 228.6 -> 229; 400 lux / 4 = 100.
        {"50", "400", nullptr, 229, 100},
        // 1e1 % is 10 %: (1 + 1) * 253 / 3 + 1 = 169.7 -> 170; 2.5e2 lux / 4 =
        // 62.5 -> the nearest step 63.
        {"1e1", "2.5e2", nullptr, 170, 63},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(testing::Message() << r.power_on << " / " << r.bright_out);
        qv_bench t({12, 13, 15, 21, 23, 24, 25, 26, 28});
        t.bus->korrel_tables[8] = {0x83, 0, 0, 0, 229, 255, 0, 0, 0, 0xC3, 5, 0, 0x5A, 25, 20, 50};
        t.bus->korrel_tables[11] = {171, 0, 0};
        auto* c = t.read_and_show<DALIQV_CorridorControlPage>(qv_page::corridor);
        ASSERT_TRUE(c) << t.page->last_message();
        ASSERT_TRUE(c->send_power_on->isChecked());
        ASSERT_TRUE(c->retrigger_below->isChecked());
        ASSERT_EQ(c->power_on_command->selected_code(), 999);
        const std::vector<uint8_t> held11 = t.held().tables[11];
        c->power_on_command->level->setText(r.power_on);
        c->bright_out->setText(r.bright_out);
        t.page->on_panel_modified();
        t.bus->wire.clear();
        t.page->bus_command(155);
        if (r.refusal) {
            EXPECT_TRUE(t.opcodes25().empty()) << "nothing is written";
            EXPECT_NE(t.page->last_message().find(r.refusal), std::wstring::npos);
            EXPECT_EQ(t.bus->korrel_tables[11], (std::vector<uint8_t>{171, 0, 0}));
            EXPECT_EQ(t.held().tables[11], held11);
            continue;
        }
        ASSERT_NE(t.page->operation_result, 0) << t.page->last_message();
        ASSERT_GE(t.bus->korrel_tables[11].size(), 2u);
        EXPECT_EQ(t.bus->korrel_tables[11][0], r.table11_0);
        EXPECT_EQ(t.bus->korrel_tables[11][1], 0);
        ASSERT_EQ(t.bus->korrel_tables[8].size(), 16u);
        EXPECT_EQ(t.bus->korrel_tables[8][15], r.value15);
    }
}

// The ZERA corridor tab: control mode 0 checks no radio and is written back
// as 0; levels keep their decimals through a Write; cells past the end of
// a short table leave their controls alone; the command above the
// threshold is named once, by the label that follows the mode.
// The control mode enables the motion controls (the on command, the hold
// time with its caption 1889) and the light controls (the command below
// the threshold, threshold, hysteresis, the time hysteresis with its
// caption 1890) by the mode: motion and light both, motion only, light only.
TEST(QvSensorPage, ZeraCorridorModeEnablesTheTimesWithTheirCaptions)
{
    qv_bench t({12, 13, 15, 21, 23, 27, 32, 33});
    t.bus->korrel_tables[8] = {0xFF, 0, 0, 0, 229, 255, 0, 0, 0, 0x40, 0, 4, 0x49, 25, 20, 100};
    auto* z = t.read_and_show<DALIQV_ZeraCorridorPage>(qv_page::zera);
    ASSERT_TRUE(z) << t.page->last_message();
    const struct {
        QRadioButton* mode;
        bool motion, light;
    } cases[] = {{z->motion_only, true, false}, {z->light_only, false, true}, {z->motion_and_light, true, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mode->text().toStdString());
        c.mode->click();
        for (int id : {1889, 1899, 1900}) {
            QWidget* w = find_dlg_item(z, id);
            ASSERT_TRUE(w) << id;
            EXPECT_EQ(w->isEnabled(), c.motion) << id;
        }
        for (int id : {1890, 2276, 2277, 1110, 1222}) {
            QWidget* w = find_dlg_item(z, id);
            ASSERT_TRUE(w) << id;
            EXPECT_EQ(w->isEnabled(), c.light) << id;
        }
    }
}

TEST(QvSensorPage, ZeraCorridorTabKeepsModeZeroLevelsAndAbsentCells)
{
    qv_bench t({12, 13, 15, 21, 23, 27, 32, 33});
    // On level 171 (10.37 %), below level 200 (22.89 %), above OFF; mode 0
    // with re-trigger below 400 lux, threshold 100 lux.
    t.bus->korrel_tables[8] = {0xFF, 0, 0, 0, 171, 200, 0, 0, 0, 0x40, 0, 4, 0x48, 25, 20, 100};
    auto* z = t.read_and_show<DALIQV_ZeraCorridorPage>(qv_page::zera);
    ASSERT_TRUE(z) << t.page->last_message();
    EXPECT_FALSE(z->motion_and_light->isChecked());
    EXPECT_FALSE(z->motion_only->isChecked());
    EXPECT_FALSE(z->light_only->isChecked());
    EXPECT_EQ(z->on_command->level->text(), "10.37");
    EXPECT_EQ(z->below_command->level->text(), "22.89");
    t.page->on_panel_modified();
    t.page->bus_command(155);
    ASSERT_NE(t.page->operation_result, 0) << t.page->last_message();
    const std::vector<uint8_t> same{0xFF, 0, 0, 0, 171, 200, 0, 0, 0, 0x40, 0, 4, 0x48, 25, 20, 100};
    EXPECT_EQ(t.bus->korrel_tables[8], same);

    // The texts that name the command above the threshold: one, by the mode.
    const auto namings = [z](const QString& text) {
        int n = 0;
        for (QLabel* l : z->findChildren<QLabel*>())
            if (l->isVisibleTo(z) && l->text() == text) ++n;
        for (QGroupBox* g : z->findChildren<QGroupBox*>())
            if (g->isVisibleTo(z) && g->title() == text) ++n;
        return n;
    };
    z->motion_only->click();
    EXPECT_EQ(namings("Aus Befehl:"), 1);
    EXPECT_EQ(namings("Licht > Schwelle:"), 0);
    z->light_only->click();
    EXPECT_EQ(namings("Aus Befehl:"), 0);
    EXPECT_EQ(namings("Licht > Schwelle:"), 1);

    // A table of 12 cells: the threshold, hysteresis and the light radios
    // stay as shown, the cells held are shown.
    z->threshold->setText("200");
    z->red_led->setChecked(true);
    t.held().tables[8] = {0xFF, 0, 0, 0, 229, 200, 0, 0, 0, 0x40, 8, 4};
    z->load_from_settings(0);
    EXPECT_EQ(z->threshold->text(), "200");
    EXPECT_EQ(z->hysteresis->text(), "20");
    EXPECT_TRUE(z->red_led->isChecked());
    EXPECT_TRUE(z->motion_and_light->isChecked()) << "no mode cell: motion and light";
    EXPECT_EQ(z->on_command->level->text(), "50.53");
    EXPECT_EQ(z->hold_minutes->currentIndex(), 2);
}

// Re-triggering "unabhängig vom Lichtwert" writes cell 15 back as read: the
// bright-out threshold stays in table 8 (16 cells); a table read without
// cell 15 ends at cell 14 and nothing is sent for it. Without feature 33 the
// control mode in cell 15 keeps the cell's other bits. The MASK level below
// the threshold keeps the fade bit its checked box gives (flags 0x80 | index).
TEST(QvSensorPage, ZeraCorridorWritesCellFifteenAsRead)
{
    // On 229, below the threshold MASK with fade bit and fade index 3, above
    // OFF; hold 0, time hysteresis 1 min; red LED, cell 12 bit 3 clear:
    // re-trigger whatever the light; threshold 100 lux, hysteresis 20.
    const std::vector<uint8_t> head{0xFF, 0, 0, 0, 229, 255, 0, 0, 0x83, 0x40, 0, 4};
    struct row {
        const char* name;
        std::set<int> features;
        std::vector<uint8_t> tail_read;    // cells 12.. on the sensor
        std::vector<uint8_t> tail_stored;  // cells 12.. in the settings
    };
    const row rows[] = {
        // Mode 3 in cell 12, bright-out 100 (400 lux) in cell 15.
        {"bright-out kept", {12, 13, 15, 21, 23, 27, 32, 33}, {0x43, 25, 20, 100}, {0x43, 25, 20, 100}},
        {"bright-out never read", {12, 13, 15, 21, 23, 27, 32, 33}, {0x43, 25, 20}, {0x43, 25, 20}},
        // Mode 3 in cell 15 with bits 2..7 = 0x29; light only chosen: mode 2.
        {"mode in cell 15", {12, 13, 15, 21, 23, 27, 32}, {0x41, 25, 20, 0xA7}, {0x41, 25, 20, 0xA6}},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        qv_bench t(r.features);
        std::vector<uint8_t> read = head;
        read.insert(read.end(), r.tail_read.begin(), r.tail_read.end());
        t.bus->korrel_tables[8] = read;
        auto* z = t.read_and_show<DALIQV_ZeraCorridorPage>(qv_page::zera);
        ASSERT_TRUE(z) << t.page->last_message();
        EXPECT_EQ(z->below_command->selected_code(), 997);
        EXPECT_TRUE(z->below_command->fade->isChecked());
        if (r.features.count(33)) {
            EXPECT_TRUE(z->retrigger_always->isChecked());
            t.page->on_panel_modified();
        } else {
            z->light_only->click();
        }
        t.page->bus_command(155);
        ASSERT_NE(t.page->operation_result, 0) << t.page->last_message();
        std::vector<uint8_t> stored = head;
        stored.insert(stored.end(), r.tail_stored.begin(), r.tail_stored.end());
        EXPECT_EQ(t.held().tables[8], stored);
        EXPECT_EQ(t.bus->korrel_tables[8], stored);
    }
}

// A level of 255 on the on command and above the threshold (no MASK entry
// in their lists) shows as "MASK" and goes back as 255, its fade bit and
// index kept, when another edit is written.
TEST(QvSensorPage, ZeraCorridorWritesALevelOf255BackAsRead)
{
    qv_bench t({12, 13, 15, 21, 23, 27, 32, 33});
    // On: level 255 with fade bit and fade time 3; below: level 200; above:
    // level 255; hold 0, hysteresis 1 min; red LED, motion and light;
    // threshold 100 lux, hysteresis 20, bright-out 400 lux.
    const std::vector<uint8_t> table8{0xFF, 0, 0, 0, 255, 200, 255, 0x83, 0, 0, 0, 4, 0x43, 25, 20, 100};
    t.bus->korrel_tables[8] = table8;
    auto* z = t.read_and_show<DALIQV_ZeraCorridorPage>(qv_page::zera);
    ASSERT_TRUE(z) << t.page->last_message();
    EXPECT_EQ(z->on_command->level->text(), "MASK");
    EXPECT_EQ(z->above_command->level->text(), "MASK");
    z->hysteresis->setText("20");
    emit z->hysteresis->textEdited("20");
    t.bus->wire.clear();
    t.page->bus_command(155);
    ASSERT_NE(t.page->operation_result, 0) << t.page->last_message();
    EXPECT_FALSE(t.opcodes25().empty());
    EXPECT_EQ(t.bus->korrel_tables[8], table8);
}

// In slave mode the light, motion and temperature tabs are read-only; the
// corridor tabs stay editable.
TEST(QvSensorPage, SlaveModeLeavesTheCorridorTabsEditable)
{
    struct row {
        std::set<int> features;
        int kind;
        bool editable;
    };
    const row rows[] = {
        {{12, 13, 15, 21, 23}, qv_page::motion, false},
        {{12, 13, 15, 21, 23}, qv_page::temperature, false},
        {{12, 13, 15, 21, 23, 24, 25}, qv_page::corridor, true},
        {{12, 13, 15, 21, 23, 27, 32, 33}, qv_page::zera, true},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.kind);
        qv_bench t(r.features);
        t.answers[qv_sensor::query_sensor_access_mode] = 0x00;  // slave
        t.read();
        ASSERT_NE(t.page->operation_result, 0) << t.page->last_message();
        ASSERT_EQ(t.held().mode_byte & 0x0F, 0);
        t.show_kind(r.kind);
        auto* sub = dynamic_cast<qv_sensor_subpage*>(t.page->get_panel(qv_page::panel_id(r.kind)));
        ASSERT_TRUE(sub);
        ASSERT_TRUE(sub->destinations);
        EXPECT_EQ(sub->destinations->kinds[0]->isEnabled(), r.editable);
        if (sub->live_box) EXPECT_TRUE(sub->live_box->isEnabled());
        // The temperature tab's caption of its live value is no setting.
        int captions = 0;
        for (QLabel* l : sub->findChildren<QLabel*>())
            if (l->text() == "Aktuelle Temperatur ") {
                ++captions;
                EXPECT_TRUE(l->isEnabled());
            }
        EXPECT_EQ(captions, r.kind == qv_page::temperature ? 1 : 0);
    }
}

// The corridor tab's light value: asked only of a sensor that offers live
// values (option bit 1 of its feature byte), and each query asked up to
// three times, so that one lost answer still shows the value. The high
// byte is asked even when the low byte got no answer.
TEST(QvSensorPage, CorridorLightValueIsAskedOfASensorThatHasItThreeTimesAtMost)
{
    struct row {
        int feature_byte;
        int lost;  // answers of the first query lost in a row
        QString shown;
        int low_queries, high_queries;
    };
    const row rows[] = {
        {0x0B, 0, "300 Lux", 1, 1},
        {0x0B, 2, "300 Lux", 3, 1},
        {0x0B, 3, "-- Lux", 3, 1},
        {0x09, 0, "-- Lux", 0, 0},  // no light sensor: never asked
    };
    for (const row& r : rows) {
        SCOPED_TRACE(testing::Message() << "feature byte " << r.feature_byte << ", lost " << r.lost);
        qv_bench t({12, 13, 15, 21, 23, 24});
        t.answers[0xD7] = r.feature_byte;
        t.device->misc_int = r.feature_byte;
        t.read();
        ASSERT_NE(t.page->operation_result, 0) << t.page->last_message();
        t.page->show();
        t.show_kind(qv_page::corridor);
        auto* c = t.panel<DALIQV_CorridorControlPage>(qv_page::corridor);
        ASSERT_TRUE(c);
        int lost = r.lost;
        const auto answer = t.bus->fault;
        t.bus->fault = [&lost, answer](size_t i, const wire_message& m) -> std::optional<int> {
            if (m.message_type == protocol::bus_message::ready_25 && (m.data & 0xFF) == 0xCD && lost > 0) {
                --lost;
                return -2;
            }
            return answer(i, m);
        };
        c->live_box->setChecked(true);
        t.bus->wire.clear();
        c->poller->tick();
        // Until the round shows its outcome: the timer's next round a second
        // later (soon reached on a busy machine) would ask once more.
        for (int i = 0; i < 400 && !(c->live_text->text() == r.shown && count_of(t.opcodes25(), 0xCD) >= r.low_queries &&
                                     count_of(t.opcodes25(), 0xCE) >= r.high_queries);
             ++i) {
            QCoreApplication::processEvents();
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        QCoreApplication::processEvents();
        EXPECT_EQ(c->live_text->text(), r.shown);
        EXPECT_EQ(count_of(t.opcodes25(), 0xCD), r.low_queries);
        EXPECT_EQ(count_of(t.opcodes25(), 0xCE), r.high_queries);
        if (r.low_queries == 0) EXPECT_FALSE(c->poller->running()) << "the poll stops";
        t.bus->fault = answer;
    }
}

// A key whose command the lists do not offer shows it by its name and
// writes it back; "no action" (32) shows no entry and is written as 32.
TEST(QvSensorPage, InfraredKeyKeepsACommandTheListLacks)
{
    struct row {
        uint8_t value, flags;
        QString shown;
    };
    const row rows[] = {
        {9, 0x40, "ENABLE DAPC SEQUENCE"},
        {12, 0xC3, "CONTINUOUS DOWN"},  // with its fade setting
        {32, 0x40, ""},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(int(r.value));
        ir_bench t;
        t.bus->korrel_tables[0] = {0x0F, 0, 0, 0, r.value, 0, r.flags, 0x40, 2, 0, 0x18, 0};
        DALIIRProperties* ir = t.read_infrared_tab();
        ASSERT_TRUE(ir) << t.page->last_message();
        EXPECT_EQ(ir->cmd_x->command->currentText(), r.shown);
        ir->function->setCurrentIndex(ir->function->findData(1));
        t.bus->block_writes.clear();
        t.page->bus_command(155);
        ASSERT_NE(t.page->operation_result, 0) << t.page->last_message();
        ASSERT_EQ(t.bus->block_writes.size(), 1u);
        EXPECT_EQ(t.bus->korrel_tables[0][4], r.value);
        EXPECT_EQ(t.bus->korrel_tables[0][6], r.flags);
    }
}

// The motion, light and temperature pages show pictures 681, 680 and 682
// of the picture data; the two corridor tabs the program's corridor
// diagrams 2 and 3, fitted to them; each at a size that shows it.
TEST(QvSensorPage, TheSensorTabsShowTheirPictures)
{
    picture_library_services services;
    services.load_pictdata = [](int id) { return catalogue_pictdata(id); };
    install_picture_library(services);
    {
        struct row {
            std::set<int> features;
            int kind;
            const char* name;
            int picture;
        };
        const row rows[] = {
            {{12, 13, 15, 21, 23}, qv_page::motion, "qv_motion_picture", 681},
            {{12, 13, 15, 21, 23}, qv_page::light, "qv_light_picture", 680},
            {{12, 13, 15, 21, 23}, qv_page::temperature, "qv_temperature_picture", 682},
            {{12, 13, 15, 21, 23, 24}, qv_page::corridor, "qv_corridor_picture", 0x8000 + 2},
            {{12, 13, 15, 21, 23, 27}, qv_page::zera, "qv_zera_corridor_picture", 0x8000 + 3},
        };
        for (const row& r : rows) {
            SCOPED_TRACE(r.name);
            qv_bench t(r.features);
            t.answers[0xD7] = 0x0B;  // motion, light and temperature
            t.device->misc_int = 0x0B;
            t.read();
            t.page->show();
            t.show_kind(r.kind);
            auto* sub = dynamic_cast<QWidget*>(t.page->get_panel(qv_page::panel_id(r.kind)));
            ASSERT_TRUE(sub);
            auto* picture = sub->findChild<CPictureCtrl*>(r.name);
            ASSERT_TRUE(picture);
            EXPECT_TRUE(picture->isVisibleTo(sub));
            const shared_picture* shown = picture->picture_at(0);
            ASSERT_TRUE(shown);
            shared_picture expected;
            g_picture_registry->get_picture(expected, r.picture, true);
            EXPECT_TRUE(expected.key.present());
            EXPECT_EQ(shown->key, expected.key);
            ASSERT_TRUE(shown->has_image());
            EXPECT_GT(shown->image->width(), 0);
            QCoreApplication::processEvents();
            EXPECT_GT(picture->width(), 40);
            EXPECT_GT(picture->height(), 40);
            EXPECT_LE(picture->width(), 640) << "fitted, not at the diagram's own width";
        }
    }
    uninstall_picture_library();
}

// The receiver's state beside its mode shows picture 560 of the picture
// data, and 561 while the receiver's flag (bit 7 of its mode) is set.
TEST(QvSensorPage, InfraredReceiverStateShowsItsPictures)
{
    picture_library_services services;
    services.load_pictdata = [](int id) { return catalogue_pictdata(id); };
    install_picture_library(services);
    for (const int mode : {3, 0x83}) {
        SCOPED_TRACE(mode);
        ir_bench t;
        t.answers[qv_sensor::query_ir_mode] = mode;
        DALIIRProperties* ir = t.read_infrared_tab();
        ASSERT_TRUE(ir) << t.page->last_message();
        shared_picture expected;
        g_picture_registry->get_picture(expected, mode & 0x80 ? 561 : 560);
        ASSERT_TRUE(expected.has_image());
        const QImage shown = ir->receiver_icon->pixmap().toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
        const QImage wanted = expected.image->convertToFormat(QImage::Format_ARGB32_Premultiplied);
        ASSERT_EQ(shown.size(), wanted.size());
        for (int y = 0; y < shown.height(); ++y)
            for (int x = 0; x < shown.width(); ++x)
                ASSERT_EQ(shown.pixel(x, y), wanted.pixel(x, y)) << x << "," << y;
        const QRgb centre = shown.pixel(shown.width() / 2, shown.height() / 2);
        if (mode & 0x80)
            EXPECT_GT(qRed(centre), qGreen(centre) + 100) << "flagged: red";
        else
            EXPECT_LT(std::abs(qRed(centre) - qGreen(centre)), 20) << "idle: grey";
    }
    uninstall_picture_library();
}

// Receiver mode 1: the remote's picture of the selected key, 181 for key 0
// and 207 to 212 for keys 1 to 6, with the selected key marked and clickable
// where the picture shows it.
TEST(QvSensorPage, InfraredModeOneShowsTheRemotePictureOfTheKey)
{
    picture_library_services services;
    services.load_pictdata = [](int id) { return catalogue_pictdata(id); };
    install_picture_library(services);
    {
        ir_bench t;
        t.answers[qv_sensor::query_ir_mode] = 1;
        DALIIRProperties* ir = t.read_infrared_tab();
        ASSERT_TRUE(ir) << t.page->last_message();
        ASSERT_EQ(ir->keys->count(), 7);
        const int ids[] = {181, 207, 208, 209, 210, 211, 212};
        for (int k = 0; k < 7; ++k) {
            SCOPED_TRACE(k);
            ir->keys->setCurrentIndex(k);
            ASSERT_EQ(ir->current_key, k);
            const QImage* shown = ir->remote->picture();
            ASSERT_TRUE(shown);
            shared_picture expected;
            g_picture_registry->get_picture(expected, ids[k]);
            ASSERT_TRUE(expected.has_image());
            EXPECT_EQ(shown->convertToFormat(QImage::Format_ARGB32), expected.image->convertToFormat(QImage::Format_ARGB32));
            // The selected key is the red one; the others are not.
            for (int other = 0; other < 7; ++other) {
                const QPoint at = ir->remote->key_rect(other).center() - ir->remote->picture_origin();
                const QRgb c = shown->pixel(at);
                EXPECT_EQ(qRed(c) > qGreen(c) + 100, other == k) << "key " << other;
            }
        }
    }
    uninstall_picture_library();
}

// Mode 3 (eleven keys): bitmap 523 with marker 562 at the key's point. The
// remote's bitmap is product data; the test brings one of its own.
TEST(QvSensorPage, InfraredModeThreeMarksTheKeyOnTheElevenKeyRemote)
{
    picture_library_services services;
    services.load_pictdata = [](int id) -> std::vector<std::uint8_t> {
        if (id != 523) return catalogue_pictdata(id);
        QImage remote(42, 100, QImage::Format_ARGB32);
        remote.fill(0xFFE4E6EA);
        QByteArray bytes;
        QBuffer buffer(&bytes);
        remote.save(&buffer, "PNG");
        return {bytes.begin(), bytes.end()};
    };
    install_picture_library(services);
    {
        ir_bench t;
        DALIIRProperties* ir = t.read_infrared_tab();
        ASSERT_TRUE(ir) << t.page->last_message();
        ASSERT_EQ(ir->keys->count(), 11);
        const QPoint points[11] = {{15, 50}, {26, 50}, {15, 56}, {26, 56}, {15, 68}, {26, 68},
                                   {15, 78}, {26, 78}, {15, 89}, {26, 89}, {25, 9}};
        for (int k : {0, 5, 10}) {
            SCOPED_TRACE(k);
            ir->keys->setCurrentIndex(k);
            ASSERT_EQ(ir->current_key, k);
            const QImage* shown = ir->remote->picture();
            ASSERT_TRUE(shown);
            shared_picture expected;
            g_picture_registry->get_marked_bitmap(expected, 523, 562, points[k].x(), points[k].y());
            ASSERT_TRUE(expected.has_image());
            EXPECT_EQ(shown->convertToFormat(QImage::Format_ARGB32),
                      expected.image->convertToFormat(QImage::Format_ARGB32));
        }
    }
    uninstall_picture_library();
}

// "Wert ändern" sends the temperature correction at once: one 25-bit frame
// (opcode 0x96) with the nearest tenth of a degree, signed, as its DTR
// ("-2,35" is -23.5 tenths, a half step toward zero: -23, 0xE9), and the
// page is not marked changed. Offline the device's
// settings and the edited copy take the byte instead, with no frame.
// Disabling the temperature tab disables the destination rows but not the
// frame "Zieladresse" around them; the motion tab disables the frame too.
TEST(QvSensorPage, TheTemperatureTabLeavesTheDestinationFrameEnabled)
{
    qv_bench t;
    t.read();
    ASSERT_NE(t.page->operation_result, 0) << t.page->last_message();
    struct row {
        int kind;
        bool frame_enabled;
    };
    for (const row& r : {row{qv_page::temperature, true}, row{qv_page::motion, false}}) {
        SCOPED_TRACE(r.kind);
        t.show_kind(r.kind);
        auto* p = dynamic_cast<qv_sensor_subpage*>(t.page->get_panel(qv_page::panel_id(r.kind)));
        ASSERT_TRUE(p);
        p->disable_controls();
        EXPECT_EQ(p->destinations->isEnabled(), r.frame_enabled);
        for (size_t row = 0; row < 4; ++row) {
            EXPECT_FALSE(p->destinations->kinds[row]->isEnabled());
            EXPECT_FALSE(p->destinations->numbers[row]->isEnabled());
            EXPECT_FALSE(p->destinations->labels[row]->isEnabled());
        }
        p->enable_controls();
        EXPECT_TRUE(p->destinations->isEnabled());
        EXPECT_TRUE(p->destinations->kinds[0]->isEnabled());
    }
}

TEST(QvSensorPage, TheTemperatureCorrectionIsSentAtOnceOrKeptOffline)
{
    for (const bool offline : {false, true}) {
        SCOPED_TRACE(offline ? "offline" : "online");
        qv_bench t;
        auto* p = t.read_and_show<DALIQV_TemperatureProperties>(qv_page::temperature);
        ASSERT_TRUE(p) << t.page->last_message();
        p->live_box->setChecked(false);
        t.held().temperature_correction = 0;
        t.edit().temperature_correction = 0;
        if (offline) page_services().work_offline = [] { return true; };
        t.bus->wire.clear();
        p->correction->setText("-2,35");
        p->apply_correction->click();
        std::vector<wire_message> sent;
        for (int i = 0; i < 200; ++i) {
            QCoreApplication::processEvents();
            sent.clear();
            for (const wire_message& m : t.bus->wire)
                if (m.message_type == protocol::bus_message::ready_25) sent.push_back(m);
            if (!offline && !sent.empty()) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        EXPECT_FALSE(t.page->is_modified());
        if (offline) {
            EXPECT_TRUE(sent.empty());
            EXPECT_EQ(t.held().temperature_correction, 0xE9);
            EXPECT_EQ(t.edit().temperature_correction, 0xE9);
            continue;
        }
        ASSERT_EQ(sent.size(), 1u);
        // 0xFBFB96 with its placeholders filled in by the sending sensor:
        // its class 4 as the prefix, short address 3 in command form
        // (0AAAAAA1 = 0x07) as the address byte.
        EXPECT_EQ(sent[0].data & 0xFFFFFF, 0x040796u) << std::hex << sent[0].data;
        EXPECT_EQ(sent[0].dtr_dt & 0xFF, 0xE9);
        EXPECT_EQ(t.held().temperature_correction, 0) << "the settings are not changed";
    }
}

namespace {
// Each control is under `root` once with its dialog id and, where one is
// given, its caption (a group box's title, a button's or label's text).
void expect_controls_with_ids(const QWidget* root, std::span<const std::pair<int, const char*>> controls)
{
    for (const auto& [id, caption] : controls) {
        QWidget* found = nullptr;
        int seen = 0;
        for (QWidget* w : root->findChildren<QWidget*>())
            if (w->property("dlg_item_id").toInt() == id) {
                found = w;
                ++seen;
            }
        ASSERT_TRUE(found) << root->objectName().toStdString() << " " << id;
        EXPECT_EQ(seen, 1) << id;
        if (!caption) continue;
        QString text;
        if (auto* box = qobject_cast<QGroupBox*>(found))
            text = box->title();
        else if (auto* button = qobject_cast<QAbstractButton*>(found))
            text = button->text();
        else if (auto* label = qobject_cast<QLabel*>(found))
            text = label->text();
        EXPECT_EQ(text, QString::fromUtf8(caption)) << id;
    }
}
}  // namespace

// The temperature and general tabs carry the ids of their templates'
// controls, each id once, with its caption; the temperature tab's
// destination rows carry theirs in the group "Zieladresse".
TEST(QvSensorPage, TheTemperatureAndGeneralTabsControlsCarryTheirDialogIds)
{
    qv_bench t({12, 13, 14, 15, 16, 19, 21, 23, 29, 31});
    t.read();
    t.page->show();
    using control = std::pair<int, const char*>;
    const std::vector<control> temperature = {
        {1180, "periodisch abfragen"}, {1182, "-- °C"}, {1222, "Schwelle:"}, {1186, nullptr}, {1509, "°C"},
        {1223, "Hysterese:"}, {1187, nullptr}, {1510, "°C"}, {1141, "Cmd X  (ON Cmd)"}, {1104, nullptr},
        {1125, "Lichtpegel:"}, {1106, nullptr}, {1129, "%"}, {1107, nullptr}, {1109, nullptr}, {1111, nullptr},
        {1142, "Cmd Y  (OFF Cmd)"}, {1105, nullptr}, {1130, "Lichtpegel:"}, {1122, nullptr}, {1131, "%"},
        {1108, nullptr}, {1121, nullptr}, {1124, nullptr}, {1188, "invertierte Funktion (Cmd X/Cmd Y vertauscht)"},
        {1511, "Temperatur Korrekturwert (Offset):"}, {1190, nullptr}, {1512, "°C"}, {1002, "Wert ändern"},
        {1986, nullptr}, {1424, "Zieladresse"}, {1147, "1:"}, {1144, nullptr}, {1357, nullptr}, {1150, "2:"},
        {1355, nullptr}, {1359, nullptr}, {1151, "3:"}, {1356, nullptr}, {1360, nullptr}, {1152, "4:"},
        {1358, nullptr}, {1361, nullptr},
    };
    const std::vector<control> general = {
        {1506, "DALI Access"}, {1503, "Enable"}, {1504, "Disable"}, {1218, "DALI-Adresse:"}, {1496, nullptr},
        {1501, "Search"}, {1507, "Sensor Mode"}, {1497, "Master Mode"}, {1498, "Event Message Mode"},
        {1499, "Slave Mode"}, {1502, "Destination Address\n(default own address)"}, {1500, nullptr},
        {1943, "Operating Mode"}, {1941, "Bewegungsgesteuerte Konstantlichtregelung"},
        {1942, "Bewegungsgesteuertes Licht (nur Bewegung, keine Konstantlichtregelung)"},
        {1210, "Bewegungsgesteuerte oder manuell aktivierte Konstantlichtregelung"},
        {1211, "Konstantlichtregelung (ohne Bewegung)"}, {1212, "Off Only (manuell Ein, automatisch Aus)"},
        {2456, "(A) On Command disables PD and CLC (default)"},
        {2457, "(B) On Command simulates movement and the hold time starts to run"},
        {2458, "(C) On Command simulates movement and the hold time starts to run, CLC disabled"},
        {1213, nullptr}, {1214, nullptr}, {1215, "(C) MASK"},
    };
    t.show_kind(qv_page::temperature);
    QWidget* temperature_tab = t.panel<DALIQV_TemperatureProperties>(qv_page::temperature);
    t.show_kind(qv_page::general);
    QWidget* general_tab = t.panel<DALIQV_GeneralSettings>(qv_page::general);
    ASSERT_TRUE(temperature_tab && general_tab);
    expect_controls_with_ids(temperature_tab, temperature);
    expect_controls_with_ids(general_tab, general);
}

// The motion tab's controls carry the ids of its dialog, each on the
// control with that caption.
// The infrared tab's controls carry the ids of its template (189). (The
// macro forms inside it bring ids of their own templates.)
TEST(QvSensorPage, TheInfraredTabsControlsCarryTheirDialogIds)
{
    ir_bench t;
    DALIIRProperties* ir = t.read_infrared_tab();
    ASSERT_TRUE(ir) << t.page->last_message();
    const std::pair<int, QWidget*> controls[] = {
        {1150, ir->receiver_icon},  {1177, ir->mode},           {1151, ir->status},         {1176, ir->learn},
        {1152, ir->remote},         {1175, ir->keys},           {1110, ir->power_up},       {1231, ir->power_up_delay},
        {1103, ir->function},       {1371, ir->start_command},  {1580, ir->dim_up},         {1581, ir->dim_down},
        {1232, ir->stair_minutes},  {1123, ir->stair_seconds},  {1141, ir->cmd_x},          {1104, ir->cmd_x->command},
        {1125, ir->cmd_x->level_label}, {1106, ir->cmd_x->level}, {1129, ir->cmd_x->percent_label},
        {1107, ir->cmd_x->fade},    {1109, ir->cmd_x->fade_rate}, {1111, ir->cmd_x->fade_time}, {1142, ir->cmd_y},
        {1105, ir->cmd_y->command}, {1130, ir->cmd_y->level_label}, {1122, ir->cmd_y->level},
        {1131, ir->cmd_y->percent_label}, {1108, ir->cmd_y->fade}, {1121, ir->cmd_y->fade_rate},
        {1124, ir->cmd_y->fade_time}, {1193, ir->macro_tabs}};
    for (const auto& [id, w] : controls) {
        ASSERT_TRUE(w) << id;
        EXPECT_EQ(w->property("dlg_item_id").toInt(), id);
    }
    const std::pair<int, QString> labels[] = {
        {1126, QString::fromUtf8("Verzögerung:")}, {1134, QString::fromUtf8("[0…7sec]")}, {1133, "Funktion:"}};
    for (const auto& [id, text] : labels) {
        QLabel* found = nullptr;
        for (QLabel* l : ir->findChildren<QLabel*>())
            if (l->text() == text && l->property("dlg_item_id").toInt() == id) found = l;
        EXPECT_TRUE(found) << id;
    }
}

// The corridor tab's controls carry the ids of its template (317).
TEST(QvSensorPage, TheCorridorTabsControlsCarryTheirDialogIds)
{
    qv_bench t({12, 13, 15, 21, 23, 24, 25, 26, 28});
    t.read();
    t.page->show();
    t.show_kind(qv_page::corridor);
    auto* c = t.panel<DALIQV_CorridorControlPage>(qv_page::corridor);
    ASSERT_TRUE(c);
    const std::pair<int, const char*> controls[] = {
        {1891, "On Command (1)"}, {1885, nullptr}, {1125, "Lichtpegel:"}, {1887, nullptr}, {1129, "%"},
        {1893, "Fade Time"}, {1894, nullptr},
        {1895, "Mid Level Command (3)"}, {1886, nullptr}, {1130, "Lichtpegel:"}, {1888, nullptr}, {1131, "%"},
        {1896, "Fade Time"}, {1897, nullptr},
        {1143, "Off Command (5)"}, {1113, nullptr}, {1132, "Lichtpegel:"}, {1123, nullptr}, {1133, "%"},
        {1114, "Fade Time"}, {1127, nullptr},
        {1889, "Hold on time (2):"}, {1899, nullptr}, {1900, nullptr},
        {1890, "Second level\nHold on time (4):"}, {1199, nullptr}, {1200, nullptr},
        {1508, "Einschaltschwelle(Lichtsensor)"}, {1183, "Cmd X nur senden, wenn Lichtwert > Schwellwert (d.h. Tag)"},
        {1184, "Cmd X nur senden, wenn Lichtwert < Schwellwert (d.h. Nacht)"},
        {1210, "Cmd X ist unabhängig vom Lichtsensor"}, {1224, "Schwelle:"}, {1110, nullptr}, {1226, "Lux"},
        {1225, "Hysterese:"}, {1222, nullptr}, {1227, "Lux"},
        {2066, "Ausschaltschwelle (Lichtsensor) – Bright Out"},
        {2359, "Nachtriggern durch Bewegung unabhängig vom Lichtwert"},
        {2360, "Nachtriggern durch Bewegung nur wenn Lichtwert < Schwellwert"}, {1228, "Schwelle:"}, {1565, nullptr},
        {2059, "Lux"},
        {2056, "Power up"}, {2060, "Sende Befehl"}, {1598, nullptr}, {1134, "Lichtpegel:"}, {1892, nullptr}, {1135, "%"},
        {1579, "Start Corridor Function (15s,15s)"}, {1185, "rote LED bei Bewegung einschalten"},
        {1180, "Aktuellen Lichtwert"}, {1179, nullptr}, {1958, nullptr},
    };
    expect_controls_with_ids(c, controls);
}

// A fresh corridor tab carries its template (317; the ZERA tab 384), and
// its seconds lists read "0sec", "15sec", "30sec", "45sec" before any table
// is loaded.
TEST(QvSensorPage, FreshCorridorTabsHaveTheirTemplatesAndSecondsFromZero)
{
    qv_bench t({12, 13, 15, 21, 23, 24, 25, 26, 28});
    DALIQV_CorridorControlPage c(t.page.get());
    DALIQV_ZeraCorridorPage z(t.page.get());
    const struct {
        QWidget* page;
        int template_id;
        std::array<QComboBox*, 2> seconds;
    } cases[] = {{&c, 317, {c.hold_seconds, c.second_seconds}}, {&z, 384, {z.hold_seconds, z.hysteresis_seconds}}};
    for (const auto& k : cases) {
        EXPECT_EQ(get_dialog_template_id(k.page), k.template_id);
        for (QComboBox* combo : k.seconds) {
            ASSERT_EQ(combo->count(), 4) << k.template_id;
            const char* texts[] = {"0sec", "15sec", "30sec", "45sec"};
            for (int i = 0; i < 4; ++i) EXPECT_EQ(combo->itemText(i), texts[i]) << k.template_id;
        }
    }
}

TEST(QvSensorPage, TheZeraCorridorTabsControlsCarryTheirDialogIds)
{
    qv_bench t({12, 13, 15, 21, 23, 27, 32, 33});
    t.read();
    t.page->show();
    t.show_kind(qv_page::zera);
    auto* z = t.panel<DALIQV_ZeraCorridorPage>(qv_page::zera);
    ASSERT_TRUE(z);
    const std::pair<int, const char*> controls[] = {
        {1885, nullptr}, {1125, "Lichtpegel:"}, {1887, nullptr}, {1129, "%"}, {1893, "Fade Time (1)"}, {1894, nullptr},
        {1886, nullptr}, {1130, "Lichtpegel:"}, {1888, nullptr}, {1131, "%"}, {1897, "Fade Time"}, {1898, nullptr},
        {1113, nullptr}, {1123, nullptr}, {1114, "Fade Time (3)"}, {1127, nullptr}, {2274, nullptr},
        {1889, nullptr}, {1899, nullptr}, {1900, nullptr}, {1890, nullptr}, {2276, nullptr}, {2277, nullptr},
        {2512, "Bewegungs- und Lichtsensorgesteuert"}, {2513, "Nur Bewegungsgesteuert"}, {1210, "Nur Lichtsensorgesteuert"},
        {1224, "Schwelle:"}, {1110, nullptr}, {1226, "Lux"}, {1225, "Hysterese:"}, {1222, nullptr}, {1227, "Lux"},
        {1180, nullptr}, {1179, nullptr}, {2359, nullptr}, {2360, nullptr}, {1565, nullptr},
        {1185, "rote LED bei Bewegung einschalten"}, {1958, nullptr},
    };
    expect_controls_with_ids(z, controls);
}

TEST(QvSensorPage, TheMotionTabsControlsCarryTheirDialogIds)
{
    qv_bench t({12, 13, 15, 21, 23});
    t.read();
    t.page->show();
    t.show_kind(qv_page::motion);
    auto* motion = t.panel<DALIQV_MotionProperties>(qv_page::motion);
    ASSERT_TRUE(motion);
    EXPECT_EQ(get_dialog_template_id(motion), 191);
    const std::pair<int, const char*> controls[] = {
        {1180, "periodisch abfragen"}, {1181, "--"}, {1141, "Cmd X  (ON Cmd)"}, {1104, nullptr},
        {1125, "Lichtpegel:"}, {1106, nullptr}, {1129, "%"}, {1107, nullptr}, {1109, nullptr}, {1111, nullptr},
        {1142, "Cmd Y  (OFF Cmd)"}, {1105, nullptr}, {1130, "Lichtpegel:"}, {1122, nullptr}, {1131, "%"},
        {1108, nullptr}, {1121, nullptr}, {1124, nullptr}, {1197, nullptr}, {1198, nullptr},
        {1508, "Lichtsensor "}, {1183, "Cmd X nur senden, wenn Lichtsensor >Schwellwert (d.h. Tag)"},
        {1184, "Cmd X nur senden, wenn Lichtsensor<Schwellwert (d.h. Nacht)"},
        {1210, "Cmd X ist unabhängig vom Lichtsensor"}, {1224, "Schwelle:"}, {1110, nullptr}, {1226, "Lux"},
        {1225, "Hysterese:"}, {1222, nullptr}, {1227, "Lux"}, {1185, "rote LED bei Bewegung einschalten"},
        {1985, nullptr},
    };
    expect_controls_with_ids(motion, controls);
}

// The receiver tab's state controls and the key settings' destination rows
// each carry their own template id: the rows' labels are 1147, 1153, 1154
// and 1155, apart from the receiver icon 1150, the status 1151 and the
// remote 1152.
TEST(QvSensorPage, TheInfraredTabsStateAndDestinationControlsCarryTheirDialogIds)
{
    ir_bench t;
    DALIIRProperties* ir = t.read_infrared_tab();
    ASSERT_TRUE(ir) << t.page->last_message();
    const std::pair<int, const char*> controls[] = {
        {1150, nullptr}, {1177, nullptr}, {1151, nullptr}, {1176, nullptr}, {1152, nullptr}, {1175, nullptr},
        {1424, "Zieladresse"}, {1147, "1:"}, {1144, nullptr}, {1357, nullptr}, {1153, "2:"}, {1355, nullptr},
        {1359, nullptr}, {1154, "3:"}, {1356, nullptr}, {1360, nullptr}, {1155, "4:"}, {1358, nullptr},
        {1361, nullptr},
    };
    expect_controls_with_ids(ir, controls);
}

// "Enable" with the address list left empty (a search that found no free
// address) stores no address: the Write succeeds and sets none on the
// sensor (no DTR0 with the byte 2a + 1 of the address read, 10).
TEST(QvSensorPage, GeneralTabEnableWithoutAnAddressSetsNone)
{
    qv_bench t;
    t.read();
    ASSERT_NE(t.page->operation_result, 0) << t.page->last_message();
    auto* general = t.panel<DALIQV_GeneralSettings>(qv_page::general);
    ASSERT_TRUE(general);
    ASSERT_TRUE(general->address_enable->isChecked());
    ASSERT_EQ(general->dali_address->currentData().toInt(), 10);
    general->dali_address->setCurrentIndex(-1);
    t.page->on_panel_modified();
    t.bus->wire.clear();
    t.page->bus_command(155);
    EXPECT_EQ(t.page->operation_result, 1) << t.page->last_message();
    for (const wire_message& m : t.bus->wire)
        EXPECT_FALSE(m.message_type == protocol::bus_message::ready_16 && (m.data & 0xFFFF) == 0xA315)
            << "DTR0 0x15: the short address 10 set again";
    EXPECT_EQ(t.held().short_address, 0xFF);
}

// Enabling the general tab turns on every control of its groups, also those
// the load's rules kept off (the address label of a sensor without an
// address, the address row with "Disable" ticked, the destination in Master
// mode); only the light-regulated modes 1, 3 and 4 stay off on a sensor
// without a light sensor (option bit 1 of the feature byte clear).
TEST(QvSensorPage, EnablingTheGeneralTabTurnsOnEveryControl)
{
    const struct {
        int feature_byte;
        bool light_modes;
    } rows[] = {{0x0B, true}, {0x09, false}};
    for (const auto& r : rows) {
        SCOPED_TRACE(testing::Message() << "feature byte " << r.feature_byte);
        qv_bench t;
        t.answers[0xD7] = r.feature_byte;
        t.device->misc_int = r.feature_byte;
        t.answers[qv_sensor::query_short_address] = 0xFF;
        t.read();
        ASSERT_NE(t.page->operation_result, 0) << t.page->last_message();
        auto* g = t.panel<DALIQV_GeneralSettings>(qv_page::general);
        ASSERT_TRUE(g);
        ASSERT_TRUE(g->master->isChecked());
        g->address_disable->click();
        ASSERT_FALSE(g->dali_address->isEnabled());
        g->disable_controls();
        g->enable_controls();
        for (QWidget* w : {static_cast<QWidget*>(g->address_label), static_cast<QWidget*>(g->dali_address),
                           static_cast<QWidget*>(g->search), static_cast<QWidget*>(g->destination_label),
                           static_cast<QWidget*>(g->destination), static_cast<QWidget*>(g->slave),
                           static_cast<QWidget*>(g->modes[1]), static_cast<QWidget*>(g->modes[4])})
            EXPECT_TRUE(w->isEnabled()) << w->property("dlg_item_id").toInt();
        for (size_t m : {size_t{0}, size_t{2}, size_t{3}}) EXPECT_EQ(g->modes[m]->isEnabled(), r.light_modes) << m;
        EXPECT_TRUE(g->address_disable->isChecked()) << "enabling changes no choice";
    }
}
