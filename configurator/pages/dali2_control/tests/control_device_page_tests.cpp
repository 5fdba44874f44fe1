// The page of any DALI-2 control device and its instance page, offscreen on
// the multi-device page against a 24-bit twin with a push button, an
// occupancy sensor, a light sensor and a general purpose sensor: Read fills
// the panels, the instance selection stores the instance left, the event
// filter changes only the bits it shows, Write sends the edits, a group
// click goes to the bus at once and shows what the device reports.

#include <QStyle>
#include <QStyleOptionButton>

#include <gtest/gtest.h>
#include <QPushButton>

#include "configurator/ui/hint_pictures.h"

#include <QApplication>
#include <QLayout>
#include <QCheckBox>
#include <QComboBox>
#include <QFontMetrics>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QSlider>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <thread>

#include <unistd.h>

#include "configurator/adapters/adapter_services.h"
#include "configurator/adapters/control_device_adapters.h"
#include "configurator/adapters/edit_settings.h"
#include "configurator/adapters/instance_adapters.h"
#include "configurator/dali/dali_utilities.h"
#include "configurator/io/control/control_io_services.h"
#include "configurator/io/io_factory.h"
#include "configurator/settings/settings_factory.h"
#include "configurator/pages/dali2_control/control_device/control_device_pages.h"
#include "configurator/pages/dali2_control/control_device/gp_sensor_tables.h"
#include "configurator/pages/dali2_control/em_guard/em_guard_pages.h"
#include "configurator/pages/dali2_control/qvswitch/qv_activation_panels.h"
#include "configurator/pages/dali2_control/qvswitch/qv_measuring_popup.h"
#include "configurator/pages/dali2_control/qvswitch/qv_sensor_panels.h"
#include "configurator/pages/dali2_control/qvswitch/qv_threshold_panels.h"
#include "configurator/pages/dali2_control/qvswitch/qvswitch_panels.h"
#include "configurator/pages/dali2_control/rot_nfc_nvt/rot_nfc_pages.h"
#include "configurator/pages/dali2_control/ulvo/ulvo_dialogs.h"
#include "configurator/pages/dali2_control/ulvo/ulvo_pages.h"
#include "configurator/pages/dali2_control/zr_enocean/zr_enocean_pages.h"
#include "configurator/pages/framework/command_destination_panels.h"
#include "configurator/pages/framework/destination_popups.h"
#include "configurator/ui/dialog_template.h"
#include "configurator/pages/dali2_control/dali2_control_pages.h"
#include "configurator/pages/dali2_control/tests/instance_twin.h"
#include "configurator/pages/dali2_control/tests/program_log.h"
#include "configurator/pages/framework/tests/page_test_bench.h"
#include "configurator/pages/multi_device/multi_device_main_page.h"
#include "configurator/pages/multi_device/multi_device_pages.h"
#include "configurator/settings/dali2_control_settings.h"
#include "configurator/ui/control_helpers.h"
#include "configurator/ui/controls.h"
#include "configurator/ui/layout.h"
#include "configurator/ui/message_boxes.h"
#include "configurator/ui/picture_size.h"
#include "common/text/text.h"
#include "platform/archive/archive_object.h"
#include "platform/logging/logger.h"

using namespace control_device;

namespace {

constexpr uint8_t device_address = 9;
constexpr int32_t generic_type = 900;
constexpr int general_tab = 1001, instances_tab = 1002;

void install_once()
{
    static const bool installed = [] {
        install_control_device_io(platform::archive_classes());
        install_multi_device_pages(platform::archive_classes());
        install_dali2_control_pages();
        return true;
    }();
    (void)installed;
}

std::vector<int> ids(const std::vector<panel_entry>& list)
{
    std::vector<int> out;
    for (const panel_entry& e : list) out.push_back(e.id);
    return out;
}

struct instance_bench {
    instance_bench()
    {
        page_test_app();
        install_once();
        saved_io = page_services().device_io;
        page_services().device_io = [](CDALIDevice& d) { return create_device_io(d.weak_from_this().lock()); };
        page_services().read_devices_on_select = [] { return false; };
        std::unique_ptr<SimDeviceInterface> twin = make_instance_twin(device_address);
        sim = twin.get();
        b.bus->add_device(std::move(twin));
        device = b.network->get_or_add_sub_device(0, device_address, device_class::dali2_control_device);
        device->short_address = device_address;
        // A type of no family: the generic control-device I/O reads it.
        device->type = generic_type;
        device->settings = std::make_shared<BaseDALI2ControlDeviceSettings>();
        page = std::make_unique<MultiDeviceMainPage>();
        page->resize(900, 640);
        page->activate(device->id, b.network);
    }
    ~instance_bench()
    {
        page.reset();
        page_services().device_io = saved_io;
        page_services().read_devices_on_select = nullptr;
    }
    static void settle(int rounds = 5)
    {
        for (int i = 0; i < rounds; ++i) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    void read()
    {
        page->bus_command(page_command::read);
        settle();
    }
    base_modular_device_panel* modular(int page_id) { return dynamic_cast<base_modular_device_panel*>(page->get_panel(page_id)); }
    template <class Panel>
    Panel* panel(int page_id, int id)
    {
        base_modular_device_panel* m = modular(page_id);
        if (!m) return nullptr;
        const auto it = m->created().find(id);
        bool listed = false;
        for (const panel_entry& e : m->listed()) listed = listed || e.id == id;
        return listed && it != m->created().end() ? dynamic_cast<Panel*>(it->second.get()) : nullptr;
    }
    BaseDALI2ControlDeviceSettings& edit() { return dynamic_cast<BaseDALI2ControlDeviceSettings&>(*get_device_settings(*device)); }
    void select_instance(int n)
    {
        auto* select = panel<dali24_instance_select_panel>(34, dali24_instance_select_panel::panel_id);
        ASSERT_TRUE(select);
        select->instances->setCurrentIndex(n);
        emit select->instances->activated(n);
        settle();
    }

    page_bench b{false};
    SimDeviceInterface* sim = nullptr;
    device_ptr device;
    std::unique_ptr<MultiDeviceMainPage> page;
    std::function<std::shared_ptr<BaseDeviceIO>(CDALIDevice&)> saved_io;
};

}  // namespace

TEST(ControlDevicePage, PanelListsByTypeAndView)
{
    page_test_app();
    auto network = std::make_shared<CDALINetwork>();
    device_ptr d = network->get_or_add_sub_device(0, 3, device_class::dali2_control_device);
    BaseDALI2ControlDeviceSettings s;
    d->type = 452;
    for (int id : ids(generic_page_panels(*d, &s, false))) EXPECT_TRUE(id != 29 && id != 30) << id;
    d->type = 412;
    const std::vector<int> generic = ids(generic_page_panels(*d, &s, false));
    for (int id : {29, 30, 32}) EXPECT_NE(std::find(generic.begin(), generic.end(), id), generic.end()) << id;
    d->type = 426;
    const std::vector<int> sensor = ids(generic_page_panels(*d, &s, false));
    EXPECT_NE(std::find(sensor.begin(), sensor.end(), 33), sensor.end());
    EXPECT_EQ(std::find(sensor.begin(), sensor.end(), 34), sensor.end()) << "no application controller known";
}

// The reset-behaviour panel (9) comes with the family's reset behaviour: the
// rotary NFC button always, the QV Air sensor only with feature 126.
TEST(ControlDevicePage, ResetBehaviourPanelFollowsTheFamilysFeature)
{
    page_test_app();
    install_once();
    const struct {
        int32_t type;
        std::set<int> features;
        bool listed;
    } cases[] = {{430, {}, true}, {431, {}, false}, {431, {126}, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.type);
        adapter_services().device_supports_feature = [&c](const CDALIDevice&, int f) { return c.features.count(f) > 0; };
        auto network = std::make_shared<CDALINetwork>();
        device_ptr d = network->get_or_add_sub_device(0, 3, device_class::dali2_control_device);
        d->type = c.type;
        d->settings = create_device_settings_shared(d);
        ASSERT_TRUE(d->settings);
        const std::vector<int> list = ids(generic_page_panels(*d, d->settings.get(), false));
        EXPECT_EQ(std::find(list.begin(), list.end(), 9) != list.end(), c.listed);
    }
    adapter_services().device_supports_feature = nullptr;
}

TEST(ControlDevicePage, TimerTextsAndEventEntries)
{
    page_test_app();  // the adapters classify the settings
    const struct {
        int position;
        const wchar_t* text;
        const wchar_t* unit;
    } holds[] = {{6, L"1:00", L"min"}, {5, L"50", L"s"}, {0, L"1", L"s"}, {254, L"42:20", L"min"}};
    for (const auto& h : holds) {
        std::wstring unit;
        EXPECT_EQ(hold_timer_text(h.position, unit), h.text) << h.position;
        EXPECT_EQ(unit, h.unit) << h.position;
    }
    BaseDALI2ControlDeviceSettings s;
    s.get_instance_parameters(0).cells[0] = 6;
    const std::vector<event_entry> e = event_entries(&s, 0, 1);
    ASSERT_EQ(e.size(), 9u);
    for (int i = 0; i < 9; ++i) EXPECT_EQ(e[static_cast<size_t>(i)].bit, i);
    EXPECT_EQ(e[3].text, L"Alarm 1 activated");
    s.get_instance_parameters(1).cells[0] = 3;
    EXPECT_EQ(event_entries(&s, 1, 0).size(), 5u);
    s.get_instance_parameters(2).cells[0] = 0;
    EXPECT_TRUE(event_entries(&s, 2, 0).empty()) << "a maker instance without kind cells reports nothing";
    EXPECT_EQ(instance_type_text(&s, nullptr, 1), L"3 - Occupancy sensor");
    EXPECT_EQ(instance_type_text(&s, nullptr, 5), L"");

    // A general purpose sensor names its quantity and unit.
    EXPECT_EQ(instance_type_text(&s, nullptr, 0), L"6 - General Purpose Sensor");
    s.get_instance_parameters(0).cells[87] = 9;
    s.get_instance_parameters(0).cells[90] = 26;
    EXPECT_EQ(instance_type_text(&s, nullptr, 0), L"6 - General Purpose Sensor - Temperature, degree Celsius(°C)");
}

// The instance panels take their texts from the string table, so a
// translated table names the lists, the instance types and the filter; the
// row labels are disabled with their lists.
TEST(ControlDevicePage, InstanceTextsFromTheStringTableAndLabelsDisabledWithTheirLists)
{
    page_test_app();
    string_table_services tables;
    tables.language_module = [](int id) -> std::optional<std::wstring> {
        static const std::map<int, std::wstring> texts{
            {1431, L"None"},          {912, L"Instance addressing"}, {916, L"Instance group addressing"},
            {1286, L"Priority 2"},    {1289, L"Priority 5"},         {1826, L"Event filter (en)"},
            {1138, L"Presence"},      {1140, L"Unknown"},            {1363, L"Thermometer"},
            {1135, L"Other"},         {1824, L"Clock"},              {1825, L"Jobs"}};
        const auto it = texts.find(id);
        return it == texts.end() ? std::nullopt : std::optional<std::wstring>(it->second);
    };
    install_string_tables(std::move(tables));
    {
        dali24_common_instance_parameters_panel common(nullptr, nullptr);
        for (QComboBox* g : common.groups) EXPECT_EQ(g->itemText(0), QStringLiteral("None"));
        EXPECT_EQ(common.scheme->itemText(0), QStringLiteral("Instance addressing"));
        EXPECT_EQ(common.scheme->itemText(4), QStringLiteral("Instance group addressing"));
        EXPECT_EQ(common.scheme->itemText(1), QStringLiteral("Geräte Adressierung")) << "not in the table";
        EXPECT_EQ(common.priority->itemText(0), QStringLiteral("Priority 2"));
        EXPECT_EQ(common.priority->itemText(3), QStringLiteral("Priority 5"));
        dali24_event_filter_panel filter(nullptr, nullptr);
        EXPECT_EQ(filter.box->title(), QStringLiteral("Event filter (en)"));

        BaseDALI2ControlDeviceSettings s;
        s.get_instance_parameters(0).cells[0] = 3;
        s.get_instance_parameters(1).cells[0] = 9;
        s.get_instance_parameters(2).cells[0] = 0;
        EXPECT_EQ(instance_type_text(&s, nullptr, 0), L"3 - Presence");
        EXPECT_EQ(instance_type_text(&s, nullptr, 1), L"9 - Unknown");
        EXPECT_EQ(instance_type_text(&s, nullptr, 2), L"0 - Other");
        CDALIDevice clock;
        clock.type = 461;
        s.get_instance_parameters(0).cells[0] = 0;
        s.get_instance_parameters(1).cells[0] = 0;
        EXPECT_EQ(instance_type_text(&s, &clock, 0), L"0 - Clock");
        EXPECT_EQ(instance_type_text(&s, &clock, 1), L"0 - Jobs");
        s.get_instance_parameters(2).cells[65] = 0;
        EXPECT_EQ(instance_type_text(&s, &clock, 2), L"0 - Thermometer");

        // Every control and row label of the common parameters carries its id.
        for (const int id : {1580, 2709, 1956, 2710, 1948, 2711, 1949, 2712, 1950, 2518, 1951, 2519, 1952}) {
            int found = 0;
            for (QWidget* w : common.findChildren<QWidget*>()) found += w->property("dlg_item_id").toInt() == id;
            EXPECT_EQ(found, 1) << id;
        }

        common.disable_controls();
        std::vector<QString> enabled_labels;
        for (QLabel* l : common.findChildren<QLabel*>())
            if (l->isEnabled()) enabled_labels.push_back(l->text());
        EXPECT_TRUE(enabled_labels.empty()) << enabled_labels.front().toStdString();
        common.enable_controls();
        for (QLabel* l : common.findChildren<QLabel*>()) EXPECT_TRUE(l->isEnabled()) << l->text().toStdString();
    }
    install_string_tables({});
}

TEST(ControlDevicePage, UnitAndQuantityTables)
{
    using unit = std::pair<std::wstring, std::wstring>;
    EXPECT_EQ(get_unit_text(9), (unit{L"°C", L"degree Celsius"}));
    EXPECT_EQ(get_unit_text(53), (unit{L"ppm", L"part per million"}));
    EXPECT_EQ(get_unit_text(0), (unit{L"...", L"Manufacturer-defined"}));
    EXPECT_EQ(get_unit_text(31).second, L"umen");
    EXPECT_EQ(get_unit_text(41).second, L"metre per second ");
    EXPECT_EQ(get_unit_text(54), unit{});
    EXPECT_EQ(get_unit_text(255), unit{});
    EXPECT_EQ(get_quantity_text(26), L"Temperature");
    EXPECT_EQ(get_quantity_text(20), L"Sound pressure level ");
    EXPECT_EQ(get_quantity_text(37), L"Nox");
    EXPECT_EQ(get_quantity_text(58), L"Battery charge");
    EXPECT_EQ(get_quantity_text(59), L"");
}

TEST(ControlDevicePage, ReadFillsTheInstancesAndTheFilterKeepsWhatItDoesNotShow)
{
    instance_bench t;
    t.read();
    ASSERT_EQ(t.page->operation_result, 1) << wstring_to_utf8(t.page->last_message());
    ASSERT_TRUE(t.page->select_tab_by_id(general_tab));
    auto* main = t.panel<dali24_main_parameters_panel>(16, dali24_main_parameters_panel::panel_id);
    ASSERT_TRUE(main);
    EXPECT_TRUE(t.panel<DALI24GroupsPanel>(16, DALI24GroupsPanel::panel_id));
    EXPECT_EQ(main->enable_instances->checkState(), Qt::Checked) << "every instance of the twin is enabled";

    ASSERT_TRUE(t.page->select_tab_by_id(instances_tab));
    t.settle();
    auto* select = t.panel<dali24_instance_select_panel>(34, dali24_instance_select_panel::panel_id);
    ASSERT_TRUE(select);
    EXPECT_EQ(select->instances->count(), 4);
    EXPECT_TRUE(t.panel<dali24_instance_slider_panel>(34, 158)) << "instance 0 is a push button";

    t.select_instance(1);
    auto* occupancy = t.panel<dali24_instance_slider_panel>(34, 160);
    ASSERT_TRUE(occupancy);
    EXPECT_FALSE(t.panel<dali24_instance_slider_panel>(34, 158));
    EXPECT_TRUE(dynamic_cast<dali24_occupancy_sensor_instance_panel*>(occupancy)) << "panel 160 by its class";
    auto* filter = t.panel<dali24_event_filter_panel>(34, dali24_event_filter_panel::panel_id);
    ASSERT_TRUE(filter);
    ASSERT_EQ(filter->entries.size(), 5u);
    const dali24_instance_adapter a(1, &t.edit());
    ASSERT_TRUE(a.has_event_filter());
    const uint32_t before = a.get_event_filter();
    for (size_t i = 0; i < 5; ++i) EXPECT_EQ(filter->boxes[i]->isChecked(), ((before >> i) & 1u) != 0) << i;

    // Unticking "Besetzt" changes bit 0 only, at once.
    filter->boxes[0]->click();
    EXPECT_EQ(a.get_event_filter(), before & ~1u);
    EXPECT_TRUE(t.page->is_modified());

    // The common panel: instance enabled off.
    auto* common = t.panel<dali24_common_instance_parameters_panel>(34, dali24_common_instance_parameters_panel::panel_id);
    ASSERT_TRUE(common);
    EXPECT_EQ(common->instance, 1);
    EXPECT_TRUE(common->enabled->isChecked());
    common->enabled->click();

    t.page->bus_command(page_command::apply);
    t.settle();
    ASSERT_EQ(t.page->operation_result, 1) << wstring_to_utf8(t.page->last_message());
    // An occupancy sensor's filter is its low byte (IEC 62386-303).
    EXPECT_EQ(twin_event_filter(*t.sim, 1) & 0xFFu, (before & ~1u) & 0xFFu);
    EXPECT_FALSE(twin_instance_enabled(*t.sim, 1));
    EXPECT_TRUE(twin_instance_enabled(*t.sim, 0));
}

// An event scheme or priority the device never gave (the list without a
// selection) stays absent on store, so a Write does not overwrite the
// device's value with one nobody saw; a read value is stored as shown.
TEST(ControlDevicePage, AnUnreadEventSchemeAndPriorityStayUnread)
{
    instance_bench t;
    t.read();
    ASSERT_EQ(t.page->operation_result, 1) << wstring_to_utf8(t.page->last_message());
    ASSERT_TRUE(t.page->select_tab_by_id(instances_tab));
    t.settle();
    t.select_instance(1);
    auto* common = t.panel<dali24_common_instance_parameters_panel>(34, dali24_common_instance_parameters_panel::panel_id);
    ASSERT_TRUE(common);
    instance_parameters& p = t.edit().get_instance_parameters(1);
    ASSERT_TRUE(p.cells[instance_cell::event_scheme].has_value());
    p.cells[instance_cell::event_scheme].reset();
    p.cells[instance_cell::event_priority].reset();
    common->load_from_settings(0);
    EXPECT_EQ(common->scheme->currentIndex(), -1);
    EXPECT_EQ(common->priority->currentIndex(), -1);
    common->enabled->click();
    ASSERT_TRUE(common->store_to_settings(0));
    EXPECT_FALSE(p.cells[instance_cell::event_scheme].has_value());
    EXPECT_FALSE(p.cells[instance_cell::event_priority].has_value());

    // An unread "instance enabled" shows unchecked and stays unread: stored
    // as 0 it would switch the instance off on the next Write. Once clicked
    // it is the user's.
    p.cells[instance_cell::enabled].reset();
    common->load_from_settings(0);
    EXPECT_FALSE(common->enabled->isChecked());
    ASSERT_TRUE(common->store_to_settings(0));
    EXPECT_FALSE(p.cells[instance_cell::enabled].has_value());
    common->enabled->click();
    ASSERT_TRUE(common->store_to_settings(0));
    EXPECT_EQ(p.cells[instance_cell::enabled], 255);

    // Priority 3 chosen is stored as 3.
    common->priority->setCurrentIndex(common->priority->findData(3));
    ASSERT_TRUE(common->store_to_settings(0));
    EXPECT_EQ(p.cells[instance_cell::event_priority], 3);
}

// The main parameters' shown boxes stand from 5 and 8 dialog units into
// the group's content, 4 apart, all as wide as the widest; each icon 5 mm
// right of its box and centred on it; the group box ends 8 and the panel
// 12 dialog units below the last box.
// The page starts at its template's 414 x 128 dialog units; the main
// parameters panel's group box, check boxes and information icons carry
// their dialog ids.
TEST(ControlDevicePage, ThePageTakesItsTemplatesSizeAndTheMainPanelItsIds)
{
    instance_bench t;
    {
        CommonDeviceMainPage host;
        generic_dali24_control_page generic(&host, nullptr);
        EXPECT_EQ(generic.size(), QSize(dialog_units_to_pixels_x(&generic, 414), dialog_units_to_pixels_y(&generic, 128)));
        // The page takes the wizard's tab background (flags 2 | 8), its
        // panels the plain tab texture.
        EXPECT_EQ(get_theme_dialog_texture(&generic), is_app_themed() ? 10u : 0u);
    }
    t.read();
    ASSERT_TRUE(t.page->select_tab_by_id(general_tab));
    auto* main = t.panel<dali24_main_parameters_panel>(16, dali24_main_parameters_panel::panel_id);
    ASSERT_TRUE(main);
    const std::pair<int, QWidget*> expected[] = {{2693, main->findChild<QGroupBox*>()},
                                                 {1957, main->app_controller},
                                                 {1956, main->power_cycle},
                                                 {1958, main->enable_instances},
                                                 {2704, main->hints[0]},
                                                 {2705, main->hints[1]},
                                                 {2706, main->hints[2]}};
    for (const auto& [id, widget] : expected) {
        ASSERT_TRUE(widget) << id;
        EXPECT_EQ(widget->property("dlg_item_id").toInt(), id);
    }
}

TEST(ControlDevicePage, MainParameterBoxesAreStackedByDialogUnits)
{
    instance_bench t;
    t.read();
    ASSERT_EQ(t.page->operation_result, 1) << wstring_to_utf8(t.page->last_message());
    ASSERT_TRUE(t.page->select_tab_by_id(general_tab));
    t.page->show();
    QApplication::processEvents();
    auto* main = t.panel<dali24_main_parameters_panel>(16, dali24_main_parameters_panel::panel_id);
    ASSERT_TRUE(main);
    auto* group = main->findChild<QGroupBox*>();
    ASSERT_TRUE(group);
    std::vector<std::pair<QCheckBox*, QWidget*>> shown;
    const std::pair<QCheckBox*, QWidget*> rows[] = {
        {main->app_controller, main->hints[0]}, {main->power_cycle, main->hints[1]}, {main->enable_instances, main->hints[2]}};
    for (const auto& r : rows)
        if (r.first->isVisibleTo(main)) shown.push_back(r);
    ASSERT_GE(shown.size(), 2u);
    int widest = 0;
    for (const auto& r : shown) {
        QCheckBox probe(r.first->text());
        probe.setTristate(r.first->isTristate());
        widest = std::max(widest, probe.sizeHint().width());
    }
    const QPoint content = group->contentsRect().topLeft();
    int top = content.y() + dialog_units_to_pixels_y(main, 8);
    const int five_mm = static_cast<int>(std::lround(5.0 / 25.4 * main->logicalDpiX()));
    for (const auto& [box, icon] : shown) {
        const QRect r(box->mapTo(group, QPoint(0, 0)), box->size());
        const QRect i(icon->mapTo(group, QPoint(0, 0)), icon->size());
        EXPECT_EQ(r.left(), content.x() + dialog_units_to_pixels_x(main, 5)) << box->text().toStdString();
        EXPECT_EQ(r.top(), top) << box->text().toStdString();
        EXPECT_EQ(r.width(), widest) << box->text().toStdString();
        EXPECT_NEAR(i.left() - (r.right() + 1), five_mm, 1) << box->text().toStdString();
        EXPECT_NEAR(i.center().y(), r.center().y(), 1) << box->text().toStdString();
        EXPECT_TRUE(group->contentsRect().contains(i)) << "icon whole: " << box->text().toStdString();
        top = r.bottom() + 1 + dialog_units_to_pixels_y(main, 4);
    }
    const QRect last(shown.back().first->mapTo(main, QPoint(0, 0)), shown.back().first->size());
    const QRect frame(group->mapTo(main, QPoint(0, 0)), group->size());
    EXPECT_EQ(frame.bottom() - last.bottom(), dialog_units_to_pixels_y(main, 8));
    EXPECT_EQ(main->height() - 1 - last.bottom(), dialog_units_to_pixels_y(main, 12));
}

// The main parameters' frame stands at least 4 dialog units in from the
// panel's left edge, so that a panel placed right beside it (the touch
// panel's general properties, the pairing panels) does not touch it.
TEST(ControlDevicePage, TheMainParametersFrameKeepsAGapOnItsLeft)
{
    instance_bench t;
    t.read();
    ASSERT_TRUE(t.page->select_tab_by_id(general_tab));
    t.page->show();
    QApplication::processEvents();
    auto* main = t.panel<dali24_main_parameters_panel>(16, dali24_main_parameters_panel::panel_id);
    ASSERT_TRUE(main);
    auto* group = main->findChild<QGroupBox*>();
    ASSERT_TRUE(group);
    EXPECT_GE(group->geometry().left(), dialog_units_to_pixels_x(main, 4));
}

// Disabling the main parameters moves the focus off a focused box to
// another control before the box is disabled.
TEST(ControlDevicePage, DisabledMainParametersGiveUpTheFocus)
{
    instance_bench t;
    t.read();
    ASSERT_TRUE(t.page->select_tab_by_id(general_tab));
    auto* main = t.panel<dali24_main_parameters_panel>(16, dali24_main_parameters_panel::panel_id);
    ASSERT_TRUE(main);
    t.page->show();
    QApplication::setActiveWindow(t.page.get());
    main->enable_controls();
    main->power_cycle->setVisible(true);
    main->power_cycle->setFocus();
    QApplication::processEvents();
    ASSERT_TRUE(main->power_cycle->hasFocus());
    main->disable_controls();
    EXPECT_FALSE(main->power_cycle->isEnabled());
    EXPECT_FALSE(main->power_cycle->hasFocus()) << "the focus moved on";
    EXPECT_TRUE(QApplication::focusWidget()) << "to another control";
}

// What the main parameters panel writes back: the boxes' states, a disabled
// box's too; the instances box keeps its three states.
TEST(ControlDevicePage, MainParametersStoreTheBoxesAsShown)
{
    instance_bench t;
    t.read();
    ASSERT_EQ(t.page->operation_result, 1) << wstring_to_utf8(t.page->last_message());
    ASSERT_TRUE(t.page->select_tab_by_id(general_tab));
    auto* main = t.panel<dali24_main_parameters_panel>(16, dali24_main_parameters_panel::panel_id);
    ASSERT_TRUE(main);
    dali24_device_parameters_adapter a(&t.edit());
    const auto cell5 = [&]() -> std::optional<uint8_t> {
        return a.has_application_controller_enabled() ? std::optional<uint8_t>(a.get_application_controller_enabled())
                                                      : std::nullopt;
    };
    const auto cell4 = [&]() -> std::optional<uint8_t> {
        return a.has_power_cycle_notification() ? std::optional<uint8_t>(a.get_power_cycle_notification()) : std::nullopt;
    };
    struct row {
        const char* what;
        int32_t type;
        uint8_t capabilities;
        std::optional<uint8_t> cell5, cell4;
        bool app_checked, app_enabled, power_enabled;
        std::optional<uint8_t> stored5, stored4;
    };
    const row rows[] = {
        {"always active controller", generic_type, 0x07, 0, 255, true, false, true, 255, 255},
        {"no controller", generic_type, 0x02, 255, 0, false, false, true, 0, 0},
        {"controller enabled by the user", generic_type, 0x03, 255, 255, true, true, true, 255, 255},
        {"417: the notification 0 is cleared and written back", 417, 0x03, 255, 0, true, false, false, 255, 0},
        {"417: the notification 255 is written back", 417, 0x03, 0, 255, false, false, false, 0, 255},
        // Never read: both boxes disabled and unchecked, and neither cell is
        // made up (a present cell goes to the device as ENABLE or DISABLE).
        {"cells 4 and 5 never read", generic_type, 0x03, std::nullopt, std::nullopt, false, false, false,
         std::nullopt, std::nullopt},
        {"always active, cell 5 never read", generic_type, 0x07, std::nullopt, 0, true, false, true, std::nullopt, 0},
    };
    for (const row& r : rows) {
        t.device->type = r.type;
        a.set_device_capabilities(r.capabilities);
        if (r.cell5) a.set_application_controller_enabled(*r.cell5);
        else a.clear_application_controller_enabled();
        if (r.cell4) a.set_power_cycle_notification(*r.cell4);
        else a.clear_power_cycle_notification();
        main->load_from_settings(0);
        EXPECT_EQ(main->app_controller->isChecked(), r.app_checked) << r.what;
        EXPECT_EQ(main->app_controller->isEnabled(), r.app_enabled) << r.what;
        EXPECT_EQ(main->power_cycle->isEnabled(), r.power_enabled) << r.what;
        if (r.type == 417) EXPECT_FALSE(a.has_power_cycle_notification()) << r.what << ": the load marks cell 4 absent";
        ASSERT_TRUE(main->store_to_settings(0)) << r.what;
        EXPECT_EQ(cell5(), r.stored5) << r.what;
        EXPECT_EQ(cell4(), r.stored4) << r.what;
    }
    t.device->type = generic_type;
    a.set_device_capabilities(0x03);
    main->load_from_settings(0);

    // Clicks step checked -> indeterminate -> unchecked -> checked and on:
    // the box stays three-state after any number of clicks.
    ASSERT_EQ(main->enable_instances->checkState(), Qt::Checked);
    for (const Qt::CheckState next : {Qt::PartiallyChecked, Qt::Unchecked, Qt::Checked, Qt::PartiallyChecked}) {
        main->enable_instances->click();
        EXPECT_EQ(main->enable_instances->checkState(), next);
    }
    EXPECT_TRUE(main->enable_instances->isTristate());
    // Indeterminate: every instance keeps its cell 3.
    dali24_instance_adapter(1, &t.edit()).set_value(instance_cell::enabled, 0);
    ASSERT_TRUE(main->store_to_settings(0));
    EXPECT_EQ(dali24_instance_adapter(1, &t.edit()).get_value(instance_cell::enabled), 0);
    EXPECT_EQ(dali24_instance_adapter(0, &t.edit()).get_value(instance_cell::enabled), 255);
    main->enable_instances->click();
    ASSERT_EQ(main->enable_instances->checkState(), Qt::Unchecked);
    ASSERT_TRUE(main->store_to_settings(0));
    EXPECT_EQ(dali24_instance_adapter(0, &t.edit()).get_value(instance_cell::enabled), 0);

    // The information icons beside the boxes are there to be seen.
    for (QWidget* hint : main->hints) {
        EXPECT_GT(hint->width(), 0);
        EXPECT_GT(hint->height(), 0);
        EXPECT_EQ(hint->width(), hint->height()) << "a square icon";
        // The whole picture shows in the square, not its corner.
        const QSize shown = shown_picture_size(*static_cast<info_hint_pic*>(hint));
        EXPECT_LE(shown.width(), hint->width());
        EXPECT_LE(shown.height(), hint->height());
    }
    // The application controller's hint is an enhanced text balloon, the
    // power cycle notification's a plain one with its title and text, its
    // size found from a width of at least 250 pixels.
    EXPECT_NE(dynamic_cast<enh_text_hint_pic*>(main->hints[0]), nullptr);
    auto* power = dynamic_cast<text_hint_pic*>(main->hints[1]);
    ASSERT_NE(power, nullptr) << "box 1956's hint";
    EXPECT_EQ(power->title(), L"/s26/bPower cycle notification////");
    EXPECT_EQ(power->text(), L"sendet Benachrichtigung nach PowerUp");
    EXPECT_GE(power->balloon_size().width(), 250);
    EXPECT_GT(power->balloon_size().height(), 0);
    EXPECT_EQ(power->picture_count(), static_cast<info_hint_pic*>(main->hints[0])->picture_count())
        << "the information picture, as the other hints show it";
}

TEST(ControlDevicePage, SelectionChangeStoresTheInstanceLeft)
{
    instance_bench t;
    t.read();
    ASSERT_EQ(t.page->operation_result, 1);
    ASSERT_TRUE(t.page->select_tab_by_id(instances_tab));
    t.settle();
    auto* push = t.panel<dali24_instance_slider_panel>(34, 158);
    ASSERT_TRUE(push);
    ASSERT_EQ(push->instance, 0);
    const size_t stuck = 3;
    ASSERT_EQ(push->table[stuck].cell, 60u);
    push->rows[stuck].slider->setValue(42);
    EXPECT_EQ(push->rows[stuck].value->text(), "42");
    t.select_instance(2);
    EXPECT_EQ(dali24_instance_adapter(0, &t.edit()).get_value(60), 42) << "stored into instance 0 before the change";
    auto* light = t.panel<dali24_instance_slider_panel>(34, 161);
    ASSERT_TRUE(light);
    EXPECT_EQ(light->instance, 2);
}

// The light sensor's panel carries the calibration button (no action of its
// own); the other instance panels have none. Each instance panel takes two
// thirds of the room its host gives, also after the page is resized.
TEST(ControlDevicePage, TheLightSensorPanelHasItsCalibrationButtonAndTwoThirdsOfTheWidth)
{
    instance_bench t;
    t.read();
    ASSERT_EQ(t.page->operation_result, 1);
    ASSERT_TRUE(t.page->select_tab_by_id(instances_tab));
    t.settle();
    t.select_instance(2);
    auto* light = t.panel<dali24_instance_slider_panel>(34, 161);
    ASSERT_TRUE(light);
    ASSERT_TRUE(light->calibration);
    EXPECT_EQ(light->calibration->text(), "Licht Sensor Kalibration…");
    t.page->show();
    t.settle();
    EXPECT_TRUE(light->calibration->isVisible());
    const QList<QPushButton*> buttons = light->findChildren<QPushButton*>();
    EXPECT_EQ(buttons.size(), 1);
    light->calibration->click();  // nothing follows
    EXPECT_FALSE(t.page->is_modified());
    for (int other : {158, 159, 160, 162, 163})
        if (auto* p = t.panel<dali24_instance_slider_panel>(34, other)) EXPECT_FALSE(p->calibration) << other;

    QWidget* host = light->parentWidget();
    while (host && !dynamic_cast<base_modular_device_panel*>(host)) host = host->parentWidget();
    ASSERT_TRUE(host) << "the instance panels sit in the instance tab's modular panel";
    for (const int width : {host->width(), 720, 600}) {
        SCOPED_TRACE(width);
        host->resize(width, host->height());
        t.settle();
        // The room is the host's width less 12 dialog units; two thirds of it.
        const int room = host->width() - dialog_units_to_pixels_x(light, 12);
        EXPECT_EQ(light->width(), room * 8 / 12);
        EXPECT_EQ(light->timers->width(), light->width() - 2 * dialog_units_to_pixels_x(light, 4));
    }
}

// The maker sensors' hysteresis row shows the symbol of the sensor kind;
// an instance that gives no kind shows none, also after one that gave one.
TEST(ControlDevicePage, MakerSensorUnitFollowsTheSensorKind)
{
    instance_bench t;
    t.read();
    ASSERT_EQ(t.page->operation_result, 1);
    // Instances 1..3 made maker sensors with both hysteresis values, one
    // after the other.
    const struct {
        uint8_t instance, type;
        std::optional<uint8_t> kind;
        const char* unit;
    } cases[] = {
        {2, 31, 15, "hPa"}, {3, 0, std::nullopt, ""}, {1, 31, 0, "°C"}, {3, 0, std::nullopt, ""},
        {2, 31, 12, "%"},   {1, 0, 1, "ppm"},         {2, 31, 16, ""},
    };
    ASSERT_TRUE(t.page->select_tab_by_id(instances_tab));
    t.settle();
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << "instance " << int(c.instance));
        instance_parameters& image = t.edit().get_instance_parameters(c.instance);
        image.cells[instance_cell::type] = c.type;
        image.cells[57] = uint8_t(30);
        image.cells[58] = uint8_t(4);
        image.cells[65].reset();
        if (c.kind) image.cells[65] = *c.kind;
        t.select_instance(c.instance);
        auto* maker = t.panel<dali24_instance_slider_panel>(34, 163);
        ASSERT_TRUE(maker);
        auto* unit = qobject_cast<QLabel*>(find_dlg_item(maker, 2812));
        ASSERT_TRUE(unit);
        EXPECT_EQ(unit->text(), QString::fromUtf8(c.unit));
        EXPECT_TRUE(unit->isVisibleTo(maker));
    }
}

// A click on a row's channel puts the thumb where it is clicked: at the
// channel's right end the row stands at its maximum, and the value field
// shows that maximum converted.
TEST(ControlDevicePage, AClickOnTheChannelPutsTheThumbThere)
{
    instance_bench t;
    t.read();
    ASSERT_EQ(t.page->operation_result, 1);
    ASSERT_TRUE(t.page->select_tab_by_id(instances_tab));
    t.page->show();
    t.settle();
    t.select_instance(1);
    auto* occupancy = t.panel<dali24_instance_slider_panel>(34, 160);
    ASSERT_TRUE(occupancy);
    t.settle();
    // Deadtime 255 × 50 ms, report 255 s, hold 254 × 10 s = 42 min 20 s.
    const struct {
        int slider, value, unit, cell;
        int maximum;
        const char *text, *unit_text;
    } cases[] = {
        {2797, 2799, 2522, 55, 255, "12.75", "s"},
        {2795, 2796, 2521, 56, 255, "255", "s"},
        {2801, 2802, 2523, 57, 254, "42:20", "min"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.slider);
        auto* slider = qobject_cast<CEnhancedSliderCtrl*>(find_dlg_item(occupancy, c.slider));
        ASSERT_TRUE(slider);
        if (!slider->isEnabled()) continue;  // the report row follows the event filter
        ASSERT_NE(slider->value(), c.maximum);
        const QPoint end(slider->channel_rect().right(), slider->channel_rect().center().y());
        QMouseEvent press(QEvent::MouseButtonPress, end, slider->mapToGlobal(end), Qt::LeftButton, Qt::LeftButton,
                          Qt::NoModifier);
        QMouseEvent release(QEvent::MouseButtonRelease, end, slider->mapToGlobal(end), Qt::LeftButton, Qt::NoButton,
                            Qt::NoModifier);
        QCoreApplication::sendEvent(slider, &press);
        QCoreApplication::sendEvent(slider, &release);
        t.settle();
        EXPECT_EQ(slider->value(), c.maximum);
        auto* value = qobject_cast<QLabel*>(find_dlg_item(occupancy, c.value));
        auto* unit = qobject_cast<QLabel*>(find_dlg_item(occupancy, c.unit));
        ASSERT_TRUE(value && unit);
        EXPECT_EQ(value->text(), QString::fromUtf8(c.text));
        EXPECT_EQ(unit->text(), QString::fromUtf8(c.unit_text));
    }
    EXPECT_TRUE(t.page->is_modified());
    ASSERT_TRUE(occupancy->store_to_settings(0));
    const dali24_instance_adapter a(1, &t.edit());
    EXPECT_EQ(a.get_value(55), 255);
    EXPECT_EQ(a.get_value(57), 254);
}

// The groups panel opens to 60 dialog units and closes to its title and 6
// dialog units below it; it starts closed. The title is the one the style
// draws, check box included: the text height alone cut it in half.
TEST(ControlDevicePage, TheGroupsPanelOpensAndClosesToItsHeights)
{
    page_test_app();
    DALI24GroupsPanel groups(nullptr, nullptr);
    const int closed = group_box_title_height(groups.box) + dialog_units_to_pixels_y(&groups, 6);
    EXPECT_GE(closed, QFontMetrics(groups.box->font()).height() + dialog_units_to_pixels_y(&groups, 6));
    QStyleOptionButton indicator;
    indicator.initFrom(groups.box);
    EXPECT_GE(group_box_title_height(groups.box),
              groups.box->style()->pixelMetric(QStyle::PM_IndicatorHeight, &indicator, groups.box));
    EXPECT_EQ(groups.height(), closed);
    EXPECT_FALSE(groups.buttons[0]->isVisibleTo(&groups));
    groups.set_collapsed(false);
    EXPECT_EQ(groups.height(), dialog_units_to_pixels_y(&groups, 60));
    EXPECT_TRUE(groups.buttons[31]->isVisibleTo(&groups));
    emit groups.box->caption_clicked();  // a click on the caption closes it
    EXPECT_TRUE(groups.box->collapsed());
    EXPECT_EQ(groups.height(), closed);
}

// Opening or closing the groups panel asks its parent to lay its panels out
// again with the relayout notice (WM_USER+160, 1184).
TEST(ControlDevicePage, OpeningOrClosingTheGroupsPanelAsksTheParentForALayout)
{
    page_test_app();
    struct counter : QObject {
        int relayouts = 0;
        bool eventFilter(QObject*, QEvent* e) override
        {
            if (e->type() == static_cast<QEvent::Type>(QEvent::User + 1184)) ++relayouts;
            return false;
        }
    } seen;
    QWidget parent;
    parent.installEventFilter(&seen);
    DALI24GroupsPanel groups(nullptr, &parent);
    QApplication::processEvents();
    seen.relayouts = 0;
    groups.set_collapsed(false);
    QApplication::processEvents();
    EXPECT_EQ(seen.relayouts, 1);
    groups.set_collapsed(true);
    QApplication::processEvents();
    EXPECT_EQ(seen.relayouts, 2);
}

// The event filter's boxes stand one under the other from 9 and 16 dialog
// units into the panel, 4 dialog units apart, all as wide as the widest;
// the panel ends 8 dialog units below the last box.
TEST(ControlDevicePage, EventFilterBoxesAreStackedByDialogUnits)
{
    instance_bench t;
    t.read();
    ASSERT_EQ(t.page->operation_result, 1) << wstring_to_utf8(t.page->last_message());
    ASSERT_TRUE(t.page->select_tab_by_id(instances_tab));
    t.settle();
    t.select_instance(1);
    auto* filter = t.panel<dali24_event_filter_panel>(34, dali24_event_filter_panel::panel_id);
    ASSERT_TRUE(filter);
    ASSERT_GE(filter->entries.size(), 2u);
    t.page->show();
    QApplication::processEvents();
    ASSERT_TRUE(filter->box->isVisible());
    const size_t n = filter->entries.size();
    const int left = dialog_units_to_pixels_x(filter, 9);
    int top = dialog_units_to_pixels_y(filter, 16);
    int widest = 0;
    for (size_t i = 0; i < n; ++i) widest = std::max(widest, filter->boxes[i]->sizeHint().width() + 5);
    for (size_t i = 0; i < n; ++i) {
        const QRect r(filter->boxes[i]->mapTo(filter, QPoint(0, 0)), filter->boxes[i]->size());
        EXPECT_EQ(r.left(), left) << i;
        EXPECT_EQ(r.top(), top) << i;
        EXPECT_EQ(r.width(), widest) << i;
        top = r.top() + r.height() + dialog_units_to_pixels_y(filter, 4);
    }
    const QRect last(filter->boxes[n - 1]->mapTo(filter, QPoint(0, 0)), filter->boxes[n - 1]->size());
    EXPECT_EQ(static_cast<QWidget*>(filter)->height(), last.top() + last.height() + dialog_units_to_pixels_y(filter, 8));
}

// The common instance parameters take the host's whole width (less the 12
// dialog units of the margin), the event filter a third of it with its
// group box 1602 stretched across.
TEST(ControlDevicePage, InstancePanelsTakeTheirShareOfTheHostsWidth)
{
    instance_bench t;
    t.read();
    ASSERT_EQ(t.page->operation_result, 1) << wstring_to_utf8(t.page->last_message());
    ASSERT_TRUE(t.page->select_tab_by_id(instances_tab));
    t.settle();
    t.select_instance(1);
    t.page->resize(1400, 900);
    t.page->show();
    QApplication::processEvents();
    auto* common = t.panel<dali24_common_instance_parameters_panel>(34, dali24_common_instance_parameters_panel::panel_id);
    auto* filter = t.panel<dali24_event_filter_panel>(34, dali24_event_filter_panel::panel_id);
    ASSERT_TRUE(common);
    ASSERT_TRUE(filter);
    // Inside the instance tab's modular panel, its width is the host's room.
    const int room = t.modular(34)->width() - dialog_units_to_pixels_x(filter, 12);
    EXPECT_NEAR(common->width(), room, 1);
    EXPECT_NEAR(filter->width(), room / 3, 1);
    EXPECT_GE(filter->box->width(), filter->width() - dialog_units_to_pixels_x(filter, 8)) << "1602 stretched";
}

// The groups panel takes the host's whole width (less the 12 dialog units
// of the margin), its group box 1000 stretched across it.
TEST(ControlDevicePage, TheGroupsPanelTakesTheHostsWholeWidth)
{
    instance_bench t;
    t.read();
    ASSERT_EQ(t.page->operation_result, 1) << wstring_to_utf8(t.page->last_message());
    ASSERT_TRUE(t.page->select_tab_by_id(general_tab));
    for (const int page_width : {1000, 1400}) {
        SCOPED_TRACE(page_width);
        t.page->resize(page_width, 900);
        t.page->show();
        QApplication::processEvents();
        auto* groups = t.panel<DALI24GroupsPanel>(16, DALI24GroupsPanel::panel_id);
        ASSERT_TRUE(groups);
        const int room = t.modular(16)->width() - dialog_units_to_pixels_x(groups, 12);
        EXPECT_NEAR(groups->width(), room, 1);
        EXPECT_GE(groups->box->width(), groups->width() - dialog_units_to_pixels_x(groups, 8)) << "1000 stretched";
        groups->set_collapsed(false);
        QApplication::processEvents();
        const QRect last(groups->buttons[31]->mapTo(groups, QPoint(0, 0)), groups->buttons[31]->size());
        EXPECT_LE(last.right(), groups->box->geometry().right()) << "button 31 whole";
        groups->set_collapsed(true);
    }
}

// A user's click on an owner-drawn group button: press and release inside it.
static void click_group_button(GCheckBox& box)
{
    const QPointF at(box.width() / 2.0, box.height() / 2.0);
    QMouseEvent press(QEvent::MouseButtonPress, at, box.mapToGlobal(at), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QMouseEvent release(QEvent::MouseButtonRelease, at, box.mapToGlobal(at), Qt::LeftButton, Qt::NoButton,
                        Qt::NoModifier);
    QCoreApplication::sendEvent(&box, &press);
    QCoreApplication::sendEvent(&box, &release);
}

TEST(ControlDevicePage, GroupClickGoesToTheBusAndShowsTheAnswer)
{
    instance_bench t;
    t.read();
    ASSERT_EQ(t.page->operation_result, 1);
    ASSERT_TRUE(t.page->select_tab_by_id(general_tab));
    auto* groups = t.panel<DALI24GroupsPanel>(16, DALI24GroupsPanel::panel_id);
    ASSERT_TRUE(groups);
    groups->set_collapsed(false);
    const uint32_t before = twin_device_groups(*t.sim);
    click_group_button(*groups->buttons[20]);
    for (int i = 0; i < 200 && groups->busy; ++i) {
        t.settle(1);
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ASSERT_FALSE(groups->busy);
    EXPECT_EQ(twin_device_groups(*t.sim), before | (1u << 20));
    EXPECT_EQ(groups->mask, before | (1u << 20)) << "the panel keeps what the device reports";
    EXPECT_EQ(groups->buttons[20]->get_check(), 1);
    // ADD TO DEVICE GROUPS 16-31 to the device's address (one frame with
    // the send-twice flag).
    size_t adds = 0;
    for (const recording_bus::frame& f : t.b.bus->sent())
        if (f.data == (uint32_t{device_address * 2u + 1} << 16 | 0xFE1Au)) ++adds;
    EXPECT_EQ(adds, 1u);
}

// A group change the device does not take is told, and the buttons and
// the panel's mask show what the device holds, not what was asked: the
// read-back decides. The message box is read from the program's log file.
TEST(ControlDevicePage, AGroupChangeTheDeviceRefusesIsToldAndNotShownAsDone)
{
    const program_log log("groups_refused");
    ASSERT_TRUE(log.added);

    instance_bench t;
    t.read();
    ASSERT_EQ(t.page->operation_result, 1);
    ASSERT_TRUE(t.page->select_tab_by_id(general_tab));
    auto* groups = t.panel<DALI24GroupsPanel>(16, DALI24GroupsPanel::panel_id);
    ASSERT_TRUE(groups);
    groups->set_collapsed(false);
    const uint32_t before = twin_device_groups(*t.sim);
    ASSERT_FALSE(before & (1u << 20));
    // ADD TO DEVICE GROUPS 16-31 (instruction 0x1A) goes out but never
    // reaches the device.
    const uint32_t add_high = uint32_t{device_address * 2u + 1} << 16 | 0xFE1Au;
    t.b.bus->intercept = [add_high](int, uint32_t data) -> std::optional<int> {
        if (data == add_high) return -1;
        return std::nullopt;
    };
    click_group_button(*groups->buttons[20]);
    for (int i = 0; i < 200 && groups->busy; ++i) {
        t.settle(1);
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    t.b.bus->intercept = nullptr;
    ASSERT_FALSE(groups->busy);
    EXPECT_EQ(twin_device_groups(*t.sim), before);
    EXPECT_EQ(groups->mask, before) << "the panel keeps what the device reports";
    EXPECT_EQ(groups->buttons[20]->get_check(), 0);
    uint32_t held = 0;
    ASSERT_TRUE(get_device_settings(*t.device)->get_groups(held));
    EXPECT_EQ(held, before) << "the page's settings hold the device's groups";
    // A plain OK box, no error icon: logged at level info.
    EXPECT_NE(log.text().find("INFO| message box: Unable to set groups!"), std::string::npos) << log.text();
}

// The conversions the instance panels and the measuring readings rest on:
// the general purpose sensor's decimal values, the event frame's fields.
TEST(ControlDevicePage, EdgeCaseConversions)
{
    page_test_app();
    BaseDALI2ControlDeviceSettings s;
    instance_parameters& image = s.get_instance_parameters(0);
    image.cells[instance_cell::type] = 6;
    const struct {
        uint8_t resolution, signed_flag, exponent;
        double value;
        int raw;
    } cases[] = {
        {10, 0, 126, 0.3, 3},    // one decimal, offset 0
        {10, 0, 125, 0.29, 29},  // two decimals
        {10, 1, 126, 9.95, 611}, // offset 511; 99.5 tenths go up to 100
        {10, 1, 126, 9.96, 611}, // 99.6 tenths: the nearest is 100, not 99
        {10, 1, 126, 9.94, 610}, // 99.4 tenths: 99
        {10, 1, 126, -0.24, 509}, // -2.4 tenths: -2, not cut down to -3
        {10, 0, 127, 42, 42},
        {10, 0, 127, 41.6, 42},
    };
    for (const auto& c : cases) {
        image.cells[instance_cell::resolution] = c.resolution;
        image.cells[instance_cell::signed_flag] = c.signed_flag;
        image.cells[instance_cell::exponent] = c.exponent;
        const dali24_gen_purpose_type6_adapter a(0, &s);
        int raw = -1;
        ASSERT_TRUE(a.physical_to_raw(c.value, raw)) << c.value;
        EXPECT_EQ(raw, c.raw) << c.value;
        double back = 0;
        ASSERT_TRUE(a.raw_to_physical(static_cast<uint32_t>(raw), back));
        // Back to the unit the value was rounded to: (raw - offset) x step.
        const double step = c.exponent == 126 ? 0.1 : c.exponent == 125 ? 0.01 : 1.0;
        EXPECT_NEAR(back, (c.raw - (c.signed_flag ? 511 : 0)) * step, 1e-9) << c.value;
    }

    // Address 5, instance 30 (device/instance scheme), information 250.
    const uint32_t frame = (5u << 17) | (1u << 15) | (30u << 10) | 250u;
    int info = -1, first_kind = -1, first_number = -1, second_kind = -1, second_number = -1;
    ASSERT_TRUE(dali_utilities::DALI::decode_dali24_event(frame, info, first_kind, first_number, second_kind, second_number));
    EXPECT_EQ(info, 250);
    EXPECT_EQ(first_number, 5);
    EXPECT_EQ(second_number, 30);
}

TEST(ControlDevicePage, GeneralPurposeSensorAlarmsInPhysicalUnits)
{
    instance_bench t;
    t.read();
    ASSERT_EQ(t.page->operation_result, 1) << wstring_to_utf8(t.page->last_message());
    ASSERT_TRUE(t.page->select_tab_by_id(instances_tab));
    t.select_instance(3);
    auto* gp = t.panel<dali24_gen_purpose_type6_instance_panel>(34, 162);
    ASSERT_TRUE(gp) << "instance 3 is a general purpose sensor";

    // r = 10, signed (offset 511), one decimal; alarm 0 at raw 610, alarm 1
    // disabled (all ones), the unit "°C".
    instance_parameters& image = t.edit().get_instance_parameters(3);
    image.cells[instance_cell::resolution] = 10;
    image.cells[instance_cell::signed_flag] = 1;
    image.cells[instance_cell::exponent] = 126;
    image.cells[87] = 9;
    const auto put_field = [&](unsigned cell, uint32_t raw) {
        const uint32_t field = raw << 14;
        for (unsigned k = 0; k < 3; ++k) image.cells[cell + k] = static_cast<uint8_t>(field >> (8 * (2 - k)));
    };
    put_field(63, 610);
    put_field(75, 521);
    put_field(66, 1023);
    image.cells[55] = 3;
    image.cells[57] = 0;
    gp->load_from_settings(0);
    EXPECT_TRUE(gp->alarms[0]->enable->isChecked());
    EXPECT_EQ(gp->alarms[0]->value->text(), "9.9");
    EXPECT_EQ(gp->alarms[0]->hysteresis->text(), "1.0");
    EXPECT_EQ(gp->alarms[0]->value_unit->text(), QString::fromUtf8("°C"));
    EXPECT_FALSE(gp->alarms[1]->enable->isChecked()) << "all ones: disabled";
    EXPECT_TRUE(gp->alarms[1]->value->text().isEmpty());
    EXPECT_EQ(gp->rows[1].value->text(), "15") << "report timer 3 shows 15 s";
    EXPECT_EQ(gp->rows[0].value->text(), "unused") << "deadtime 0";
    EXPECT_EQ(gp->timers->title(), "Timers");
    // The labels of a disabled alarm are disabled with its edits.
    EXPECT_FALSE(gp->alarms[1]->value_label->isEnabled());
    EXPECT_FALSE(gp->alarms[1]->hysteresis_label->isEnabled());
    EXPECT_TRUE(gp->alarms[0]->value_label->isEnabled());
    EXPECT_TRUE(gp->alarms[0]->hysteresis_label->isEnabled());
    gp->alarms[0]->enable->click();
    EXPECT_FALSE(gp->alarms[0]->value_label->isEnabled()) << "unchecked: 1680 off";
    EXPECT_FALSE(gp->alarms[0]->hysteresis_label->isEnabled()) << "unchecked: 2937 off";
    gp->alarms[0]->enable->click();
    EXPECT_TRUE(gp->alarms[0]->value_label->isEnabled());
    EXPECT_TRUE(gp->alarms[0]->hysteresis_label->isEnabled());

    const auto raw_of = [&](unsigned cell) {
        const uint32_t field = uint32_t{image.cells[cell].value()} << 16 | uint32_t{image.cells[cell + 1].value()} << 8 |
                               image.cells[cell + 2].value();
        return field >> 14;
    };
    // Typed values go to the nearest tenth of the instance: 9.94 is 9.9
    // (raw 610), 9.96 is 10.0 (raw 611).
    gp->alarms[0]->value->setText("9.94");
    ASSERT_TRUE(gp->store_to_settings(0));
    EXPECT_EQ(raw_of(63), 610u) << "9.94 is 9.9";
    gp->alarms[0]->value->setText("9.96");
    ASSERT_TRUE(gp->store_to_settings(0));
    EXPECT_EQ(raw_of(63), 611u) << "9.96 is 10.0, not cut to 9.9";
    gp->alarms[0]->value->setText("10");
    ASSERT_TRUE(gp->store_to_settings(0));
    EXPECT_EQ(raw_of(63), 611u);

    // A text that is no number ends the store, naming the alarm; the alarms
    // before it keep what they stored.
    gp->alarms[2]->enable->setChecked(true);
    gp->alarms[0]->value->setText("12");
    EXPECT_FALSE(gp->store_to_settings(0));
    EXPECT_NE(t.page->pop_store_error().find(L"<<empty>>"), std::wstring::npos);
    EXPECT_EQ(raw_of(63), 631u) << "alarm 0, stored before the refused alarm 2, keeps 12.0";

    // One number in general notation that is the whole text: blanks, a plus
    // sign and hexadecimal are no number.
    gp->alarms[2]->enable->setChecked(false);
    gp->alarms[0]->value->setText("10");
    ASSERT_TRUE(gp->store_to_settings(0));
    ASSERT_EQ(raw_of(63), 611u);
    // Letters outside ASCII are no digits, whatever their low byte (U+0131
    // and U+0130 end in 0x31 "1" and 0x30 "0").
    for (const char* text : {" 10", "10 ", "+10", "0x1A", "1e1x", "inf", "1\u0131", "\u01301"}) {
        gp->alarms[0]->value->setText(text);
        EXPECT_FALSE(gp->store_to_settings(0)) << text;
        EXPECT_NE(t.page->pop_store_error().find(utf8_to_wstring(text)), std::wstring::npos) << text;
        EXPECT_EQ(raw_of(63), 611u) << text;
    }
    gp->alarms[0]->value->setText("1e1");
    ASSERT_TRUE(gp->store_to_settings(0));
    EXPECT_EQ(raw_of(63), 611u) << "1e1 is 10";
    gp->alarms[2]->enable->setChecked(true);
    gp->alarms[0]->value->setText("12");

    // Unchecking keeps the typed texts for a later check.
    gp->alarms[0]->enable->click();
    EXPECT_TRUE(gp->alarms[0]->value->text().isEmpty());
    gp->alarms[0]->enable->click();
    EXPECT_EQ(gp->alarms[0]->value->text(), "12");
}

// The dialog ids of the general purpose sensor panel's rows (label, slider,
// value, unit) and of each alarm panel's controls.
TEST(ControlDevicePage, GeneralPurposeSensorControlsCarryTheirDialogIds)
{
    instance_bench t;
    t.read();
    ASSERT_TRUE(t.page->select_tab_by_id(instances_tab));
    t.select_instance(3);
    auto* gp = t.panel<dali24_gen_purpose_type6_instance_panel>(34, 162);
    ASSERT_TRUE(gp);
    const struct {
        int label, slider, value, unit;
    } rows[] = {{2798, 2797, 2799, 2813}, {2794, 2795, 2796, 2524}, {2800, 2801, 2802, 2526},
                {2809, 2810, 2811, 2812}, {1223, 2806, 2807, 2808}};
    ASSERT_EQ(gp->rows.size(), std::size(rows));
    for (size_t i = 0; i < std::size(rows); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(find_dlg_item(gp, rows[i].label), gp->rows[i].label);
        EXPECT_EQ(find_dlg_item(gp, rows[i].slider), gp->rows[i].slider);
        EXPECT_EQ(find_dlg_item(gp, rows[i].value), gp->rows[i].value);
        EXPECT_EQ(find_dlg_item(gp, rows[i].unit), gp->rows[i].unit);
    }
    for (gps6_alarm_panel* a : gp->alarms) {
        SCOPED_TRACE(a->alarm);
        const std::pair<int, QWidget*> ids[] = {{1602, a->box},         {3057, a->enable},
                                                {1680, a->value_label}, {1565, a->value},
                                                {3314, a->value_unit},  {2937, a->hysteresis_label},
                                                {1566, a->hysteresis},  {3315, a->hysteresis_unit}};
        for (const auto& [id, w] : ids) EXPECT_EQ(find_dlg_item(a, id), w) << id;
    }
}

// The four alarms stand in a 2 x 2 grid under the groups, each half the
// panel's width and at least 60 dialog units high (0 top left, 1 top right,
// 2 bottom left, 3 bottom right), their group boxes 4 dialog units in; the
// panel ends 8 dialog units below the grid. The hysteresis group stands 4
// dialog units below the timers, left-aligned with them.
TEST(ControlDevicePage, GeneralPurposeSensorAlarmsStandInATwoByTwoGrid)
{
    instance_bench t;
    t.read();
    ASSERT_TRUE(t.page->select_tab_by_id(instances_tab));
    t.select_instance(3);
    t.page->resize(1400, 900);
    t.page->show();
    QApplication::processEvents();
    auto* gp = t.panel<dali24_gen_purpose_type6_instance_panel>(34, 162);
    ASSERT_TRUE(gp);
    QApplication::processEvents();
    const auto du_x = [&](int n) { return dialog_units_to_pixels_x(gp, n); };
    const auto du_y = [&](int n) { return dialog_units_to_pixels_y(gp, n); };
    std::array<QRect, 4> cells;
    for (size_t a = 0; a < 4; ++a) cells[a] = gp->alarms[a]->geometry();
    const int half = gp->width() / 2;
    for (size_t a = 0; a < 4; ++a) {
        SCOPED_TRACE(a);
        EXPECT_GE(cells[a].height(), du_y(60));
        EXPECT_NEAR(cells[a].width(), half, 1);
        EXPECT_EQ(gp->alarms[a]->box->geometry(),
                  QRect(du_x(4), du_y(4), cells[a].width() - 2 * du_x(4), cells[a].height() - 2 * du_y(4)));
    }
    EXPECT_EQ(cells[0].top(), cells[1].top());
    EXPECT_EQ(cells[2].top(), cells[3].top());
    EXPECT_EQ(cells[2].top(), cells[0].bottom() + 1);
    EXPECT_EQ(cells[0].left(), cells[2].left());
    EXPECT_NEAR(cells[1].left(), half, 1);
    EXPECT_GE(cells[0].top(), gp->hysteresis->geometry().bottom()) << "under the groups";
    EXPECT_EQ(gp->hysteresis->geometry().top(), gp->timers->geometry().bottom() + 1 + du_y(4))
        << "the hysteresis group 4 dialog units below the timers";
    EXPECT_EQ(gp->hysteresis->geometry().left(), gp->timers->geometry().left());
    // The timers' box stretched across the panel, 4 dialog units in, and
    // only as high as its rows: the hysteresis group is not behind it.
    EXPECT_EQ(gp->timers->geometry().topLeft(), QPoint(du_x(4), du_y(4)));
    EXPECT_EQ(gp->timers->geometry().width(), gp->width() - 2 * du_x(4));
    EXPECT_LT(gp->timers->geometry().bottom(), gp->hysteresis->geometry().top());
    EXPECT_EQ(gp->height(), cells[3].bottom() + 1 + du_y(8));
}

// The light sensor's panel: the timers' box across the panel, 4 dialog
// units in, only as high as its rows, with the hysteresis group below it
// (not behind it), and the panel as high as its groups and the button.
TEST(ControlDevicePage, LightSensorTimersStandAboveTheHysteresisGroup)
{
    instance_bench t;
    t.read();
    ASSERT_TRUE(t.page->select_tab_by_id(instances_tab));
    t.select_instance(2);
    t.page->resize(1400, 900);
    t.page->show();
    QApplication::processEvents();
    auto* light = t.panel<dali24_instance_slider_panel>(34, 161);
    ASSERT_TRUE(light);
    QApplication::processEvents();
    ASSERT_TRUE(light->hysteresis->isVisible());
    const auto du_x = [&](int n) { return dialog_units_to_pixels_x(light, n); };
    const auto du_y = [&](int n) { return dialog_units_to_pixels_y(light, n); };
    const QRect timers = light->timers->geometry(), hysteresis = light->hysteresis->geometry();
    EXPECT_EQ(timers.topLeft(), QPoint(du_x(4), du_y(4)));
    EXPECT_EQ(timers.width(), light->width() - 2 * du_x(4));
    EXPECT_EQ(hysteresis.top(), timers.bottom() + 1 + du_y(4)) << "the hysteresis group 4 dialog units below";
    EXPECT_EQ(hysteresis.left(), timers.left());
    EXPECT_LE(timers.height(), light->timers->sizeHint().height() + 1) << "only as high as its rows";
    EXPECT_GT(light->height(), hysteresis.bottom());
}

// A value the alarm's field cannot hold (r = 10, signed: raws 0..1022 are
// -51.1..51.1 with one decimal, 1023 is the disabled mark) refuses the store
// with a store error naming the alarm and the range (in the running language,
// German); nothing is cut to r bits. The threshold is written before the
// hysteresis is read, so a refused hysteresis leaves the new threshold.
TEST(ControlDevicePage, GeneralPurposeSensorAlarmOutOfRangeIsRefusedNamingTheAlarm)
{
    instance_bench t;
    t.read();
    ASSERT_EQ(t.page->operation_result, 1) << wstring_to_utf8(t.page->last_message());
    ASSERT_TRUE(t.page->select_tab_by_id(instances_tab));
    t.select_instance(3);
    auto* gp = t.panel<dali24_gen_purpose_type6_instance_panel>(34, 162);
    ASSERT_TRUE(gp);
    instance_parameters& image = t.edit().get_instance_parameters(3);
    image.cells[instance_cell::resolution] = 10;
    image.cells[instance_cell::signed_flag] = 1;
    image.cells[instance_cell::exponent] = 126;
    const auto put_field = [&](unsigned cell, uint32_t raw) {
        const uint32_t field = raw << 14;
        for (unsigned k = 0; k < 3; ++k) image.cells[cell + k] = static_cast<uint8_t>(field >> (8 * (2 - k)));
    };
    const auto raw_of = [&](unsigned cell) {
        const uint32_t field = uint32_t{image.cells[cell].value()} << 16 | uint32_t{image.cells[cell + 1].value()} << 8 |
                               image.cells[cell + 2].value();
        return field >> 14;
    };
    // Alarm 1: threshold at cells 66.., hysteresis at 78...
    put_field(66, 600);
    put_field(78, 520);
    gp->load_from_settings(0);
    gps6_alarm_panel& alarm = *gp->alarms[1];
    ASSERT_TRUE(alarm.enable->isChecked());

    const struct {
        const char* value;
        const char* hysteresis;
        uint32_t threshold, loop;  // raws the fields hold afterwards
        const wchar_t* error;      // null when stored
    } cases[] = {
        {"-51.1", "0.9", 0, 520, nullptr},
        {"51.1", "51.1", 1022, 1022, nullptr},
        {"51.2", "0.9", 600, 520, L"Alarm 1 Wert liegt außerhalb des Bereichs -51.1 bis 51.1 - '51.2'"},
        {"60", "0.9", 600, 520, L"Alarm 1 Wert liegt außerhalb des Bereichs -51.1 bis 51.1 - '60'"},
        {"-51.2", "0.9", 600, 520, L"Alarm 1 Wert liegt außerhalb des Bereichs -51.1 bis 51.1 - '-51.2'"},
        {"1.0", "51.2", 521, 520, L"Alarm 1 Hysteresis Wert liegt außerhalb des Bereichs -51.1 bis 51.1 - '51.2'"},
        {"1.0", "-60", 521, 520, L"Alarm 1 Hysteresis Wert liegt außerhalb des Bereichs -51.1 bis 51.1 - '-60'"},
        {"2.0", "x", 531, 520, L"Alarm 1 Hysteresis Wert ist kein gültiger Nummerwert - 'x'"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.value) + " / " + c.hysteresis);
        put_field(66, 600);
        put_field(78, 520);
        alarm.value->setText(c.value);
        alarm.hysteresis->setText(c.hysteresis);
        const bool stored = gp->store_to_settings(0);
        const std::wstring error = t.page->pop_store_error();
        EXPECT_EQ(stored, !c.error);
        if (c.error)
            EXPECT_NE(error.find(c.error), std::wstring::npos) << wstring_to_utf8(error);
        else
            EXPECT_TRUE(error.empty()) << wstring_to_utf8(error);
        EXPECT_EQ(raw_of(66), c.threshold);
        EXPECT_EQ(raw_of(78), c.loop);
    }
}

// Every page, panel and dialog of these devices carries the id of its dialog
// template; the groups panel, the instance selector and the main parameters
// panel draw in 9-point "Segoe UI" (or the installed face that stands in for
// it), the address and scene popups in 8-point "Tahoma".
TEST(ControlDevicePage, PagesPanelsAndDialogsCarryTheirTemplates)
{
    page_bench b{false};
    CommonDeviceMainPage page;
    std::vector<std::unique_ptr<QWidget>> made;
    const auto make = [&](QWidget* w) {
        made.emplace_back(w);
        return w;
    };
    const struct {
        QWidget* window;
        int id;
    } cases[] = {
        {make(new qvswitch::DALI2_QVSwitch_GeneralPanel(&page, &page)), 514},
        {make(new qvswitch::DALI2_QVSwitch_ExtCommandsBehaviorPanel(&page, &page)), 520},
        {make(new qvswitch::DALI2_QVSwitch_MotionParametersPanel(&page, &page)), 518},
        {make(new qvswitch::DALI2_QVSwitch_ActivationPanel(&page, &page)), 519},
        {make(new qvswitch::DALI2_QVSwitch_ActivationPanel_v56(&page, &page)), 605},
        {make(new qvswitch::DALI2_QVSwitch_OperBehaviorPanel(&page, &page)), 521},
        {make(new qvswitch::DALI2_QVSwitch_ThresholdCfgPanel(&page)), 497},
        {make(new qvswitch::DALI2_QV_threshold_group_panel(&page, &page)), 542},
        {make(new qvswitch::dali2_qv_sensor_mode_panel(&page, &page)), 548},
        {make(new qvswitch::dali2_qv_settings_visualization_type_panel(&page, &page)), 526},
        {make(new qvswitch::dali2_qvswitch_wb_page(&page, &page)), 491},
        {make(new qvswitch::dali2_qv_synchronization_page(&page, &page)), 491},
        {make(new qvswitch::dali2_qv_sensor_page(&page, &page)), 491},
        {make(new DestinationAddressPopupDialog(&page)), 404},
        {make(new SceneSelectPopupDialog(&page)), 405},
        {make(new DALI24GroupsPanel(&page, &page)), 433},
        {make(new dali24_instance_select_panel(&page, &page)), 640},
        {make(new dali24_instance_page(&page, &page)), 491},
        {make(new ulvo_pages::dali2_ulvo_trigger_actions_dialog(&page)), 648},
        {make(new ulvo_pages::ulvo_trigger_actions_panel(&page, &page)), 408},
        {make(new ulvo_pages::dali2_ulvo_general_page(&page, &page)), 491},
        {make(new ulvo_pages::dali2_ulvo_triger_action_page(&page, &page)), 491},
        {make(new em_guard_pages::dali2_emg_settings_page(&page, &page)), 491},
        {make(new em_guard_pages::dali2_emg_status_page(&page, &page)), 491},
        {make(new em_guard_pages::dali2_emg_interval_panel(&page, &page)), 526},
        {make(new em_guard_pages::dali2_emg_reported_errors_panel(&page, &page)), 526},
        {make(new em_guard_pages::dali2_emg_relay_settings_panel(&page, &page)), 526},
        {make(new em_guard_pages::dali2_emg_status_panel(&page, &page)), 635},
        {make(new zr_enocean::d2zr_enocean_page(&page, &page)), 491},
        {make(new zr_enocean::d2zr_enocean_panel(&page, &page)), 526},
        {make(new zr_enocean::enocean_input_cfg_panel(1, &page)), 560},
        {make(new rot_nfc::dali2_rot_nfc_n_cmds_page(&page, &page)), 636},
        {make(new rot_nfc::dali2_rot_nfc_n_status_query_panel(&page, &page)), 583},
        {make(new qvswitch::DALI2_QV_LS_SettingsPanel(&page, &page)), 523},
        {make(new qvswitch::DALI2_QVSwitch_PowerUpPanel(&page, &page)), 516},
        {make(new dali24_push_btn_instance_panel(&page, &page)), 443},
        {make(new dali24_abs_input_instance_panel(&page, &page)), 468},
        {make(new dali24_occupancy_sensor_instance_panel(&page, &page)), 471},
        {make(new dali24_light_sensor_instance_panel(&page, &page)), 472},
        {make(new dali24_gen_purpose_type6_instance_panel(&page, &page)), 638},
        {make(new dali24_gen_purpose_nonstd_instance_panel(&page, &page)), 533},
        {make(new qvswitch::dali2_qvswitch_motion_ctrl_page(&page, &page)), 491},
        {make(new ulvo_pages::ulvo_scan_panel(&page, &page)), 541},
        {make(new ulvo_pages::line_scan_selection_panel(&page, &page)), 526},
        {make(new ulvo_pages::ulvo_sensor_panel(&page, &page)), 647},
        {make(new qvswitch::DALI2_QVSwitch_SensorsPanel(&page, &page, 2)), 517},
        {make(new qvswitch::dali2_qv_gpi_sensor_agregation_panel(&page, &page)), 627},
        {make(new qvswitch::dali2_qv_dest_address_panel(&page, &page, 1)), 526},
        {make(new zr_enocean::d2zr_enocean_manual_learn_panel(&page, &page)), 561},
        {make(new dali24_common_instance_parameters_panel(&page, &page)), 467},
        {make(new dali24_event_filter_panel(&page, &page)), 526},
        {make(new DALICommandSelectionPanel(std::vector<command_choice>{}, 0, &page)), 428},
        {make(new qvswitch::d2_qv_sensor_value_measuring_popup(&page)), 524},
        {make(new generic_dali24_control_page(&page, &page)), 491},
        {make(new dali24_main_parameters_panel(&page, &page)), 511},
    };
    for (const auto& c : cases)
        EXPECT_EQ(get_dialog_template_id(c.window), c.id) << c.window->metaObject()->className() << " " << c.id;

    QWidget segoe, tahoma;
    set_dialog_font(&segoe, L"Segoe UI", 9);
    set_dialog_font(&tahoma, L"Tahoma", 8);
    QWidget* common = std::prev(std::end(cases), 6)->window;
    ASSERT_EQ(get_dialog_template_id(common), 467);
    QWidget* main_parameters = std::prev(std::end(cases))->window;
    ASSERT_EQ(get_dialog_template_id(main_parameters), 511);
    for (QWidget* w : {cases[15].window, cases[16].window, common, std::prev(std::end(cases), 3)->window, main_parameters}) {
        EXPECT_EQ(w->font().family(), segoe.font().family()) << get_dialog_template_id(w);
        EXPECT_EQ(w->font().pointSize(), 9);
    }
    for (QWidget* w : {cases[13].window, cases[14].window}) {
        EXPECT_EQ(w->font().family(), tahoma.font().family()) << get_dialog_template_id(w);
        EXPECT_EQ(w->font().pointSize(), 8);
    }
    // The general purpose sensor panel draws in 9-point Segoe UI; each of
    // its alarms is a dialog 641.
    dali24_gen_purpose_type6_instance_panel general_purpose(&page, &page);
    EXPECT_EQ(general_purpose.font().family(), segoe.font().family());
    EXPECT_EQ(general_purpose.font().pointSize(), 9);
    for (gps6_alarm_panel* a : general_purpose.alarms) EXPECT_EQ(get_dialog_template_id(a), 641) << a->alarm;
}
