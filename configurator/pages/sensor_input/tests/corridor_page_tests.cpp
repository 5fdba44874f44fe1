// The corridor module's page offscreen against a scripted module (no twin
// of it exists): its Korrel tables 0 and 1 answer as the module's Parts say.

#include <gtest/gtest.h>

#include "configurator/ui/dialog_template.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QLabel>
#include <QLineEdit>

#include <atomic>
#include <map>
#include <set>

#include "configurator/adapters/adapter_services.h"
#include "configurator/identification/tests/scripted_bus.h"
#include "configurator/io/control/korrel_input_settings.h"
#include "configurator/io/control/korrel_io.h"
#include "configurator/model/dali_device.h"
#include "configurator/model/dali_network.h"
#include "configurator/pages/framework/page_host.h"
#include "configurator/pages/framework/tests/page_test_bench.h"
#include "configurator/pages/sensor_input/corridor/corridor_page.h"
#include "configurator/pages/sensor_input/sensor_input_pages.h"
#include "configurator/pages/sensor_input/shared/korrel_rows.h"
#include "configurator/pages/sensor_input/shared/sensor_command.h"
#include "configurator/sending/network_list.h"
#include "configurator/ui/control_helpers.h"
#include "configurator/ui/picture_control.h"
#include "configurator/ui/picture_library.h"

namespace {

using S = DALICorridorModule_DeviceSettings;

struct corridor_bench {
    corridor_bench()
    {
        page_test_app();
        static const bool once = [] {
            install_sensor_input_pages();
            return true;
        }();
        (void)once;
        saved_services = page_services();
        saved_feature = adapter_services().device_supports_feature;
        adapter_services().device_supports_feature = [](const CDALIDevice&, int f) { return f == 100 || f == 101; };
        bus->short_address = 6;
        bus->korrel_class = 5;
        bus->korrel_tables[0] = {0x0F, 0, 0, 0, 254, 229, 0, 0, 0, 0x40, 244, 20, 0x01};
        bus->korrel_tables[1] = {5, 0x40};
        bus->fault = [this](size_t, const wire_message& m) -> std::optional<int> {
            if (m.message_type != protocol::bus_message::ready_25) return std::nullopt;
            const uint8_t op = static_cast<uint8_t>(m.data);
            if (fail_on && *fail_on == op) return -5;
            if (op == korrel::query_version) return 0x12;
            return std::nullopt;
        };
        network->set_bus_interface(bus);
        device = network->get_or_add_sub_device(12, 6, 5);
        device->type = 12;
        device->device_class = 5;
        device->short_address = 6;
        device->settings = std::make_shared<S>();
        list.networks.push_back(network);
        set_io_document_networks(&list);
        page = std::make_unique<DALICorridorModule_DevicePage>();
        page->activate(device->id, network);
    }
    ~corridor_bench()
    {
        page.reset();
        set_io_document_networks(nullptr);
        adapter_services().device_supports_feature = saved_feature;
        page_services() = saved_services;
    }
    corridor_module_panel* panel()
    {
        return dynamic_cast<corridor_module_panel*>(page->get_panel(corridor_page::panel_id));
    }
    S& held() { return static_cast<S&>(*device->settings); }

    std::shared_ptr<scripted_bus> bus = std::make_shared<scripted_bus>();
    std::shared_ptr<CDALINetwork> network = std::make_shared<CDALINetwork>();
    DALINetworkList list;
    device_ptr device;
    std::optional<uint8_t> fail_on;
    std::unique_ptr<DALICorridorModule_DevicePage> page;
    page_framework_services saved_services;
    std::function<bool(const CDALIDevice&, int)> saved_feature;
};

}  // namespace

TEST(CorridorPage, ReadEditWriteAndAFailedTableRead)
{
    corridor_bench t;
    t.page->bus_command(156);
    ASSERT_NE(t.page->operation_result, 0) << t.page->last_message();
    EXPECT_EQ(t.held().parameters, t.bus->korrel_tables[0]);
    EXPECT_EQ(t.held().power_up, t.bus->korrel_tables[1]);
    corridor_module_panel* p = t.panel();
    ASSERT_TRUE(p);
    EXPECT_EQ(p->max_command->selected_code(), 999);
    EXPECT_EQ(p->mid_command->selected_code(), 999);
    EXPECT_EQ(p->selected_hold(p->holds[0]), 10800);
    EXPECT_EQ(p->holds[0].minutes->count(), 1);  // from 3 hours on only "0min"
    EXPECT_EQ(p->selected_hold(p->holds[1]), 60);

    p->mid_command->command->setCurrentIndex(1);  // DAP MASK
    EXPECT_TRUE(t.page->is_modified());
    t.bus->block_writes.clear();
    t.page->bus_command(155);
    ASSERT_NE(t.page->operation_result, 0) << t.page->last_message();
    ASSERT_EQ(t.bus->block_writes.size(), 2u);
    EXPECT_EQ(t.bus->block_writes[0].table, 0);
    const std::vector<uint8_t> sent{0x0F, 0, 0, 0, 254, 255, 0, 0, 0, 0x40, 244, 20, 0x01};
    EXPECT_EQ(t.bus->block_writes[0].values, sent);
    EXPECT_EQ(t.bus->block_writes[1].table, 1);
    EXPECT_EQ(t.held().parameters, sent);

    // A table that cannot be read is a failed read, and the settings stay.
    t.fail_on = 0x44;
    t.page->bus_command(156);
    EXPECT_EQ(t.page->operation_result, 0);
    EXPECT_EQ(t.held().parameters, sent);
}

// Showing the page reads the module only when a read is due: with reading
// on selection, or when its settings ask for one. A module read before is
// not asked again; the Read command always reads.
TEST(CorridorPage, ShowingThePageReadsOnlyWhenAReadIsDue)
{
    corridor_bench t;
    t.page->bus_command(156);
    ASSERT_NE(t.page->operation_result, 0) << t.page->last_message();
    const struct {
        const char* name;
        bool on_select, required, frames;
    } cases[] = {
        {"read before", false, false, false},
        {"read on selection", true, false, true},
        {"settings ask for a read", false, true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        page_services().read_devices_on_select = [on = c.on_select] { return on; };
        if (c.required) t.device->settings->set_read_required();
        t.bus->wire.clear();
        t.page->activate(t.device->id, t.network);
        t.page->read_device();  // as the view does once the page is shown
        EXPECT_NE(t.page->operation_result, 0) << t.page->last_message();
        EXPECT_EQ(!t.bus->wire.empty(), c.frames);
    }
    page_services().read_devices_on_select = [] { return false; };
    t.bus->wire.clear();
    t.page->bus_command(156);
    EXPECT_FALSE(t.bus->wire.empty()) << "the Read command reads";
}

// A read moves the page's progress with each frame: the version query, then
// every entry of table 0 (13) at least one step each (a module without the
// power-up feature, so that the steps stay within the read's 20).
TEST(CorridorPage, EveryReadFrameMovesTheProgress)
{
    corridor_bench t;
    adapter_services().device_supports_feature = [](const CDALIDevice&, int f) { return f == 101; };
    t.page->bus_command(156);
    ASSERT_NE(t.page->operation_result, 0) << t.page->last_message();
    QCoreApplication::processEvents();
    EXPECT_GE(t.page->progress_position.load(), 1 + 13);
    EXPECT_LE(t.page->progress_position.load(), 20);
}

// A write moves the page's progress with every frame of the parameter
// table: the selection, the pointer, ENHANCED INITIALISE, START PARAMETER
// DOWNLOAD, the 13 entries and STOP PARAMETER DOWNLOAD.
TEST(CorridorPage, EveryParameterTableWriteFrameMovesTheProgress)
{
    struct counting_page : DALICorridorModule_DevicePage {
        std::atomic<int> steps{0};
        int write_steps = -1;
        void advance() override
        {
            ++steps;
            DALICorridorModule_DevicePage::advance();
        }
        int do_write_device() override
        {
            steps = 0;
            const int result = DALICorridorModule_DevicePage::do_write_device();
            write_steps = steps.load();
            return result;
        }
    };
    corridor_bench t;
    adapter_services().device_supports_feature = [](const CDALIDevice&, int f) { return f == 101; };
    auto* page = new counting_page;
    t.page.reset(page);
    page->activate(t.device->id, t.network);
    page->bus_command(156);
    ASSERT_NE(page->operation_result, 0) << page->last_message();
    page->on_panel_modified();
    page->bus_command(155);
    ASSERT_NE(page->operation_result, 0) << page->last_message();
    EXPECT_EQ(page->write_steps, 4 + 13 + 1);
}

// A parameter table the module does not take is a failed write: the page
// says so and the device's settings keep what was read.
TEST(CorridorPage, AFailedParameterTableWriteIsAFailedWrite)
{
    corridor_bench t;
    t.page->bus_command(156);
    ASSERT_NE(t.page->operation_result, 0) << t.page->last_message();
    const std::vector<uint8_t> read = t.held().parameters;
    adapter_services().device_supports_feature = [](const CDALIDevice&, int f) { return f == 101; };
    corridor_module_panel* p = t.panel();
    ASSERT_TRUE(p);
    p->mid_command->command->setCurrentIndex(1);
    t.fail_on = korrel::start_parameter_download;
    t.page->bus_command(155);
    EXPECT_EQ(t.page->operation_result, 0);
    EXPECT_EQ(t.held().parameters, read);
}

// After a failed write the page shows the edits as they were stored for it
// (a max level of 150 % is kept as 100 %, one of 0 % as 1 %) and they stay
// marked as changed, so that leaving still asks for them.
TEST(CorridorPage, AFailedWriteShowsTheStoredEditsStillChanged)
{
    for (const auto& [typed, shown] : {std::pair{"150", "100"}, {"0", "1"}}) {
        SCOPED_TRACE(typed);
        corridor_bench t;
        t.page->bus_command(156);
        ASSERT_NE(t.page->operation_result, 0) << t.page->last_message();
        corridor_module_panel* p = t.panel();
        ASSERT_TRUE(p);
        ASSERT_EQ(p->max_command->selected_code(), 999);
        p->max_command->level->setText(typed);
        t.page->on_panel_modified();
        t.fail_on = korrel::start_parameter_download;
        t.page->bus_command(155);
        EXPECT_EQ(t.page->operation_result, 0);
        EXPECT_EQ(p->max_command->level->text().toStdString(), shown);
        EXPECT_TRUE(t.page->is_modified());
    }
}

// A failed read leaves the page as disabling it left it: the power-up and
// inputs groups stay hidden, the controls disabled.
TEST(CorridorPage, AFailedReadKeepsThePowerUpAndInputsGroupsHidden)
{
    corridor_bench t;
    t.page->bus_command(156);
    ASSERT_NE(t.page->operation_result, 0) << t.page->last_message();
    corridor_module_panel* p = t.panel();
    ASSERT_TRUE(p);
    ASSERT_FALSE(p->power_up_group->isHidden()) << "the module has the power-up feature";
    t.fail_on = korrel::query_version;
    t.page->bus_command(156);
    EXPECT_EQ(t.page->operation_result, 0);
    EXPECT_TRUE(p->power_up_group->isHidden());
    EXPECT_TRUE(p->inputs_group->isHidden());
    EXPECT_FALSE(p->max_command->isEnabled());
}

// Without "Sende Befehl" (byte 12 bit 5) the power-up command shows nothing:
// no selection and an empty level, also after a read that showed a level.
TEST(CorridorPage, PowerUpWithoutSendShowsNoLevel)
{
    corridor_bench t;
    t.bus->korrel_tables[0][12] = 0x21;  // send a power-up command
    t.bus->korrel_tables[1] = {254, 0};   // level 254: 100 %
    t.page->bus_command(156);
    ASSERT_NE(t.page->operation_result, 0) << t.page->last_message();
    corridor_module_panel* p = t.panel();
    ASSERT_TRUE(p);
    EXPECT_TRUE(p->send_power_up->isChecked());
    EXPECT_EQ(p->power_up_command->selected_code(), 999);
    EXPECT_EQ(p->power_up_command->level->text(), QStringLiteral("100"));

    t.bus->korrel_tables[0][12] = 0x01;
    t.page->bus_command(156);
    ASSERT_NE(t.page->operation_result, 0) << t.page->last_message();
    EXPECT_FALSE(p->send_power_up->isChecked());
    EXPECT_EQ(p->power_up_command->command->currentIndex(), -1);
    EXPECT_EQ(p->power_up_command->level->text(), QString());
}

// The power-up group holds the command and its level only: a level command
// (999) shows "Lichtpegel:" and its edit but no fade box and no fade list,
// which the Max command's group does show for the same code.
TEST(CorridorPage, ThePowerUpCommandHasNoFade)
{
    corridor_bench t;
    t.bus->korrel_tables[0][12] = 0x21;
    t.bus->korrel_tables[1] = {254, 0};
    t.page->bus_command(156);
    ASSERT_NE(t.page->operation_result, 0) << t.page->last_message();
    corridor_module_panel* p = t.panel();
    ASSERT_TRUE(p);
    ASSERT_EQ(p->power_up_command->selected_code(), 999);
    EXPECT_TRUE(p->power_up_command->level->isVisibleTo(p));
    EXPECT_EQ(p->power_up_command->level_label->text(), QStringLiteral("Lichtpegel:"));
    EXPECT_FALSE(p->power_up_command->fade->isVisibleTo(p));
    EXPECT_FALSE(p->power_up_command->fade_time->isVisibleTo(p));
    EXPECT_FALSE(p->power_up_command->fade_rate->isVisibleTo(p));
    p->max_command->command->setCurrentIndex(p->max_command->command->findData(999));
    p->max_command->update_controls();
    EXPECT_TRUE(p->max_command->fade->isVisibleTo(p));
}

// Storing a power-up level writes it back as it is kept: 150 % is stored
// as arc power level 254 and the edit then reads 100.
TEST(CorridorPage, AStoredPowerUpLevelIsShownAsKept)
{
    corridor_bench t;
    t.bus->korrel_tables[0][12] = 0x21;
    t.bus->korrel_tables[1] = {229, 0};
    t.page->bus_command(156);
    ASSERT_NE(t.page->operation_result, 0) << t.page->last_message();
    corridor_module_panel* p = t.panel();
    ASSERT_TRUE(p);
    ASSERT_EQ(p->power_up_command->selected_code(), 999);
    p->power_up_command->level->setText("150");
    ASSERT_TRUE(p->store_to_settings(0));
    auto* edit = dynamic_cast<S*>(t.device->settings_backup.get());
    ASSERT_TRUE(edit);
    ASSERT_GE(edit->power_up.size(), 2u);
    EXPECT_EQ(edit->power_up[0], 254);
    EXPECT_EQ(edit->power_up[1], 0);
    EXPECT_EQ(p->power_up_command->level->text(), QStringLiteral("100"));
}

// The panel shows the corridor sequence diagram, the code-drawn picture 2
// ("vorn corridor diagram") of the picture library.
TEST(CorridorPage, ThePanelShowsTheCorridorDiagram)
{
    install_picture_library();
    {
        corridor_bench t;
        corridor_module_panel* p = t.panel();
        ASSERT_TRUE(p);
        ASSERT_TRUE(p->diagram);
        const shared_picture* shown = p->diagram->picture_at(0);
        ASSERT_TRUE(shown);
        shared_picture expected;
        g_picture_registry->get_picture(expected, 0x8000 + 2, true);
        EXPECT_EQ(shown->key, expected.key);
        ASSERT_TRUE(shown->has_image());
        EXPECT_FALSE(shown->image->isNull());
    }
    uninstall_picture_library();
}

// The device information header stands at the left edge of the
// destination group (1424).
TEST(CorridorPage, TheInformationHeaderStandsAtTheDestinationGroupsLeftEdge)
{
    corridor_bench t;
    corridor_module_panel* p = t.panel();
    ASSERT_TRUE(p);
    ASSERT_TRUE(t.page->info_header);
    t.page->resize(900, 700);
    t.page->show();
    QCoreApplication::processEvents();
    const int group_left = p->destinations->mapTo(t.page.get(), QPoint(0, 0)).x();
    EXPECT_GT(group_left, 0);
    const auto* box = t.page->info_header->findChild<QGroupBox*>();
    ASSERT_TRUE(box);
    EXPECT_EQ(box->mapTo(t.page.get(), QPoint(0, 0)).x(), group_left);
}

// The page shows its one set of controls without a tab header.
TEST(CorridorPage, TheControlsStandWithoutATabHeader)
{
    corridor_bench t;
    t.page->resize(900, 700);
    t.page->show();
    QCoreApplication::processEvents();
    EXPECT_FALSE(t.page->tab_bar()->isVisible());
    corridor_module_panel* p = t.panel();
    ASSERT_TRUE(p);
    EXPECT_TRUE(p->isVisible());
}

// Each hold-time label stands over its row, its left edge at that of the
// row's first visible combo: the hour combo with extended hold times, the
// minute combo without them.
TEST(CorridorPage, TheHoldLabelsStandAtTheirRowsFirstVisibleCombo)
{
    for (const bool extended : {true, false}) {
        SCOPED_TRACE(extended);
        corridor_bench t;
        adapter_services().device_supports_feature = [extended](const CDALIDevice&, int f) {
            return f == 100 || (extended && f == 101);
        };
        t.page->resize(900, 700);
        t.page->show();
        t.page->bus_command(156);
        ASSERT_NE(t.page->operation_result, 0) << t.page->last_message();
        QCoreApplication::processEvents();
        corridor_module_panel* p = t.panel();
        ASSERT_TRUE(p);
        for (const int label_id : {1889, 1890}) {
            SCOPED_TRACE(label_id);
            const auto& row = p->holds[label_id == 1889 ? 0 : 1];
            EXPECT_EQ(row.hours->isVisible(), extended);
            QWidget* first = extended ? static_cast<QWidget*>(row.hours) : row.minutes;
            QWidget* label = find_dlg_item(p, label_id);
            ASSERT_TRUE(label);
            const QPoint at = label->mapTo(p, QPoint(0, 0));
            const QPoint combo = first->mapTo(p, QPoint(0, 0));
            EXPECT_EQ(at.x(), combo.x());
            EXPECT_LE(at.y() + label->height(), combo.y());
        }
    }
}

// The module's controls answer to their dialog item ids, each with its text.
TEST(CorridorPage, TheControlsCarryTheirDialogIds)
{
    corridor_bench t;
    EXPECT_EQ(get_dialog_template_id(t.page.get()), 306);
    corridor_module_panel* p = t.panel();
    ASSERT_TRUE(p);
    struct item {
        int id;
        const char* kind;  // the widget's class
        const char* text;  // a box's title or a button's or label's text; null: not checked
    };
    const item items[] = {
        {1424, "QGroupBox", "Zieladresse"},
        {1144, "QComboBox", nullptr}, {1355, "QComboBox", nullptr}, {1356, "QComboBox", nullptr},
        {1358, "QComboBox", nullptr}, {1357, "QComboBox", nullptr}, {1359, "QComboBox", nullptr},
        {1360, "QComboBox", nullptr}, {1361, "QComboBox", nullptr},
        {1891, "QGroupBox", "Max Command (1)"}, {1885, "QComboBox", nullptr}, {1887, "QLineEdit", nullptr},
        {1125, "QLabel", "Lichtpegel:"}, {1129, "QLabel", "%"}, {1893, "QCheckBox", nullptr}, {1894, "QComboBox", nullptr},
        {1895, "QGroupBox", "Mid Level Command (3)"}, {1886, "QComboBox", nullptr}, {1888, "QLineEdit", nullptr},
        {1130, "QLabel", "Lichtpegel:"}, {1131, "QLabel", "%"}, {1896, "QCheckBox", nullptr}, {1897, "QComboBox", nullptr},
        {1143, "QGroupBox", "Off Command (5)"}, {1113, "QComboBox", nullptr}, {1123, "QLineEdit", nullptr},
        {1132, "QLabel", "Lichtpegel:"}, {1133, "QLabel", "%"}, {1114, "QCheckBox", nullptr}, {1127, "QComboBox", nullptr},
        {1889, "QLabel", "Hold on time (2):"}, {3027, "QComboBox", nullptr}, {1899, "QComboBox", nullptr},
        {1900, "QComboBox", nullptr},
        {1890, "QLabel", "Second level\nHold on time (4):"}, {3029, "QComboBox", nullptr}, {1199, "QComboBox", nullptr},
        {1200, "QComboBox", nullptr},
        {1892, "QGroupBox", "Inputs"}, {1580, "QCheckBox", "Input 1"}, {1581, "QCheckBox", "Input 2"},
        {1582, "QCheckBox", "Input 3"}, {1583, "QCheckBox", "Input 4"}, {2052, "QCheckBox", "Enable Synchronization"},
        {2056, "QGroupBox", "Power up"}, {2060, "QCheckBox", "Sende Befehl"}, {1598, "QComboBox", nullptr},
        {1901, "QLineEdit", nullptr}, {1134, "QLabel", "Lichtpegel:"}, {1135, "QLabel", "%"},
        {1579, "QCheckBox", "Start Corridor Function (15s,15s)"}, {1958, "CPictureCtrl", nullptr},
    };
    for (const item& i : items) {
        SCOPED_TRACE(i.id);
        QWidget* w = find_dlg_item(p, i.id);
        ASSERT_TRUE(w);
        EXPECT_TRUE(w->inherits(i.kind)) << w->metaObject()->className();
        if (!i.text) continue;
        if (auto* box = qobject_cast<QGroupBox*>(w)) EXPECT_EQ(box->title(), i.text);
        if (auto* button = qobject_cast<QAbstractButton*>(w)) EXPECT_EQ(button->text(), i.text);
        if (auto* label = qobject_cast<QLabel*>(w)) EXPECT_EQ(label->text(), i.text);
    }
}

TEST(CorridorPage, HoldTimeLists)
{
    EXPECT_EQ(corridor_page::hold_time_lists(30, true).seconds.size(), 19u);
    EXPECT_EQ(corridor_page::hold_time_lists(300, true).seconds.size(), 6u);
    EXPECT_EQ(corridor_page::hold_time_lists(900, true).seconds.size(), 1u);
    EXPECT_EQ(corridor_page::hold_time_lists(10800, true).minutes.size(), 1u);
    EXPECT_EQ(corridor_page::hold_time_lists(0, false).second_texts.front(), L"5sec");
    EXPECT_EQ(corridor_page::hold_time_lists(75, false).second_texts.front(), L"0sec");
}

#include "configurator/identification/identification.h"
#include "configurator/io/control/control_io_services.h"
#include "platform/archive/archive_object.h"

// The identification table of a Korrel device: entry 0 the count, entry 1
// which groups follow, read through the slot the control-device I/O fills.
TEST(KorrelIdentification, TableWithItsGroupBits)
{
    corridor_bench t;
    install_control_device_io(platform::archive_classes());
    const auto& read = identification_hooks().read_korrel_identification_table;
    ASSERT_TRUE(read);
    t.bus->korrel_tables[255] = {8, 0x05, 0x00, 0x01, 0xE2, 0x40, 0, 0};
    KorrelParameterTable table(255);
    EXPECT_EQ(read(*t.device, table), 0x05 | korrel_group::success);
    EXPECT_EQ(table[5], optional_byte(0x40));
    // No answer: nothing read.
    t.fail_on = 0x43;
    KorrelParameterTable none(255);
    EXPECT_EQ(read(*t.device, none), 0);
    // A device without settings banks has no bank-0 image.
    EXPECT_EQ(identification_hooks().settings_bank0(*t.device), nullptr);
}

// The power-up level is a decimal percent both ways: level 100 reads
// "1.492" (three decimals below 2 %), 1.5 % is sent as arc power level 100
// (IEC 62386-102: 1 + 253/3 * (log10 1.5 + 1) = 100.2), not as the 85 of a
// whole 1 %, and writing again without a read sends the same level from the
// text the first write left in the edit.
TEST(CorridorPage, ThePowerUpLevelIsADecimalPercentBothWays)
{
    corridor_bench t;
    t.bus->korrel_tables[0][12] = 0x21;
    t.bus->korrel_tables[1] = {100, 0};
    t.page->bus_command(156);
    ASSERT_NE(t.page->operation_result, 0) << t.page->last_message();
    corridor_module_panel* p = t.panel();
    ASSERT_TRUE(p);
    ASSERT_EQ(p->power_up_command->selected_code(), 999);
    EXPECT_EQ(p->power_up_command->level->text(), QStringLiteral("1.492"));

    p->power_up_command->level->setText("1.5");
    emit p->power_up_command->level->textEdited(p->power_up_command->level->text());
    for (int write = 0; write < 2; ++write) {
        t.bus->block_writes.clear();
        t.page->bus_command(155);
        ASSERT_NE(t.page->operation_result, 0) << t.page->last_message();
        ASSERT_EQ(t.bus->block_writes.size(), 2u) << write;
        EXPECT_EQ(t.bus->block_writes[1].table, 1) << write;
        EXPECT_EQ(t.bus->block_writes[1].values, (std::vector<uint8_t>{100, 0})) << write;
    }
}

// A level text is a number only as a whole (blanks around it aside): "12a"
// on the max command is refused like a text without a number, and table 0
// is not written; " 12 " stores 12 % (arc power level 176 by IEC 62386-102).
TEST(CorridorPage, ALevelTextWithTrailingCharactersIsRefused)
{
    struct row {
        const char* text;
        std::optional<uint8_t> byte4;
    };
    for (const row r : {row{"12a", std::nullopt}, row{"1 2", std::nullopt}, row{"12.5", std::nullopt},
                        row{" 12 ", uint8_t{176}}}) {
        corridor_bench t;
        t.page->bus_command(156);
        ASSERT_NE(t.page->operation_result, 0) << t.page->last_message();
        corridor_module_panel* p = t.panel();
        ASSERT_TRUE(p);
        ASSERT_EQ(p->max_command->selected_code(), 999);
        p->max_command->level->setText(r.text);
        emit p->max_command->level->textEdited(p->max_command->level->text());
        t.bus->block_writes.clear();
        t.page->bus_command(155);
        if (!r.byte4) {
            EXPECT_NE(t.page->last_message().find(L"Ungültiger Lichtpegel"), std::wstring::npos) << r.text;
            EXPECT_TRUE(t.bus->block_writes.empty()) << r.text;
            EXPECT_EQ(t.held().parameters[4], 254) << r.text;
            continue;
        }
        ASSERT_NE(t.page->operation_result, 0) << r.text << t.page->last_message();
        ASSERT_FALSE(t.bus->block_writes.empty()) << r.text;
        EXPECT_EQ(t.bus->block_writes[0].values[4], *r.byte4) << r.text;
    }
}

// The mid level "Lichtpegel (DAP MASK)" with the fade box still ticked keeps
// the fade bit: flags byte 8 = fade index 3 | 0x80 (bit 6 clear for a level).
TEST(CorridorPage, TheMaskLevelKeepsTheFadeBitOfATickedBox)
{
    corridor_bench t;
    t.page->bus_command(156);
    ASSERT_NE(t.page->operation_result, 0) << t.page->last_message();
    corridor_module_panel* p = t.panel();
    ASSERT_TRUE(p);
    p->mid_command->fade->setChecked(true);
    p->mid_command->fade_time->setCurrentIndex(3);
    p->mid_command->fade_rate->setCurrentIndex(3);
    p->mid_command->command->setCurrentIndex(p->mid_command->command->findData(997));
    ASSERT_EQ(p->mid_command->selected_code(), 997);
    t.bus->block_writes.clear();
    t.page->bus_command(155);
    ASSERT_NE(t.page->operation_result, 0) << t.page->last_message();
    ASSERT_FALSE(t.bus->block_writes.empty());
    EXPECT_EQ(t.bus->block_writes[0].values[5], 255);
    EXPECT_EQ(t.bus->block_writes[0].values[8], 0x83);
}

// Leaving the page with changes asks whether to apply them: Yes (the
// default button, taken offscreen) writes table 0 and leaves; a write that
// fails keeps the page with its edits.
TEST(CorridorPage, LeavingWithChangesWritesOnYesAndLeaves)
{
    corridor_bench t;
    t.page->bus_command(156);
    ASSERT_NE(t.page->operation_result, 0) << t.page->last_message();
    corridor_module_panel* p = t.panel();
    ASSERT_TRUE(p);
    t.bus->block_writes.clear();
    EXPECT_TRUE(t.page->query_close()) << "nothing changed: no question";
    EXPECT_TRUE(t.bus->block_writes.empty());
    p->mid_command->command->setCurrentIndex(p->mid_command->command->findData(997));
    ASSERT_TRUE(t.page->is_modified());
    EXPECT_TRUE(t.page->query_close());
    ASSERT_FALSE(t.bus->block_writes.empty());
    EXPECT_EQ(t.bus->block_writes[0].values[5], 255);
    EXPECT_FALSE(t.page->is_modified());
}

TEST(CorridorPage, LeavingWithChangesStaysWhenTheWriteFails)
{
    corridor_bench t;
    t.page->bus_command(156);
    ASSERT_NE(t.page->operation_result, 0) << t.page->last_message();
    corridor_module_panel* p = t.panel();
    ASSERT_TRUE(p);
    p->mid_command->command->setCurrentIndex(p->mid_command->command->findData(997));
    ASSERT_TRUE(t.page->is_modified());
    t.fail_on = korrel::start_parameter_download;
    EXPECT_FALSE(t.page->query_close()) << "a failed write keeps the page";
    EXPECT_TRUE(t.page->is_modified());
    EXPECT_EQ(p->mid_command->selected_code(), 997);
    t.fail_on = {};
    EXPECT_TRUE(t.page->query_close());
    EXPECT_FALSE(t.page->is_modified());
}
