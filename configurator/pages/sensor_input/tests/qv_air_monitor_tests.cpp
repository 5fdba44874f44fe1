// The QV Air sensor's overview tab: the instance search, the air-quality
// and eCO2 categories, the order of the asks, the value texts, and the poll
// against the sensor's twin on the virtual bus (only quantities with an
// instance and a resolution are asked, a held bus asks nothing).

#include <gtest/gtest.h>

#include <map>

#include <QCheckBox>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <set>

#include "configurator/adapters/edit_settings.h"
#include "configurator/io/control/control_io_services.h"
#include "configurator/io/control/control_settings.h"
#include "configurator/io/io_factory.h"
#include "platform/archive/archive_object.h"
#include "configurator/io/control/tests/sim24_access.h"
#include "configurator/pages/framework/bus_action.h"
#include "configurator/pages/framework/main_page.h"
#include "configurator/pages/framework/panel_registry.h"
#include "configurator/pages/framework/tests/page_test_bench.h"
#include "configurator/pages/sensor_input/qv2_air/qv_air_monitor.h"
#include "configurator/pages/special/qv_air_offset_popups.h"
#include "configurator/pages/sensor_input/sensor_input_pages.h"
#include "configurator/pages/sensor_input/tests/twins.h"
#include "configurator/ui/dialog_template.h"

using namespace qv_air_monitor;

namespace {

void set_instance(BaseDALI2ControlDeviceSettings& s, uint8_t inst, std::initializer_list<std::pair<unsigned, uint8_t>> cells)
{
    instance_parameters& image = s.get_instance_parameters(inst);
    for (const auto& [c, v] : cells) image[c] = v;
}

// Motion on 0, light on 1, temperature on 2 (type 6 without a resolution),
// humidity on 3 (maker-defined, quantity 12), air quality on 4 (type 6,
// exponent 0, unsigned, 12 bits); no pressure, no eCO2.
std::shared_ptr<DALIQV_Air_DeviceSettings> sensor_settings()
{
    auto s = std::make_shared<DALIQV_Air_DeviceSettings>();
    s->parameters[BaseDALI2ControlDeviceSettings::instance_count_cell] = 5;
    set_instance(*s, 0, {{0, 3}, {3, 0xFF}, {13, 2}});
    set_instance(*s, 1, {{0, 4}, {3, 0xFF}, {13, 8}});
    set_instance(*s, 2, {{0, 6}, {3, 0xFF}, {90, 26}});
    set_instance(*s, 3, {{0, 31}, {3, 0}, {65, 12}, {13, 8}, {59, 1}, {60, 2}, {61, 0}, {62, 0}, {63, 0}, {64, 1}});
    set_instance(*s, 4, {{0, 6}, {3, 0xFF}, {13, 12}, {62, 0}, {93, 127}, {90, 46}});
    return s;
}

}  // namespace

TEST(QvAirMonitor, CategoriesInstancesAndTheOrderOfTheAsks)
{
    const struct {
        quantity q;
        double value;
        int category;
    } cases[] = {
        {air_quality, 50, 0},    {air_quality, 51, 1},   {air_quality, 50.4, 0}, {air_quality, 50.5, 1},
        {air_quality, 350, 5},   {air_quality, 351, 6},  {eco2, 350, 0},         {eco2, 351, 1},
        {eco2, 5000, 5},         {eco2, 5001, 6},        {eco2, 0, 0},           {air_quality, 1e6, 6},
    };
    for (const auto& c : cases) EXPECT_EQ(category_of(c.q, c.value), c.category) << c.q << " " << c.value;
    EXPECT_STREQ(category_text(0), L"Excellent");
    EXPECT_STREQ(category_text(6), L"Extremely polluted");
    EXPECT_EQ(category_colour(air_quality, 6), 0x663200u);
    EXPECT_EQ(category_colour(eco2, 5), 0xC00000u);

    // Later instances of a quantity win; other types and codes are passed by.
    std::shared_ptr<DALIQV_Air_DeviceSettings> s = sensor_settings();
    s->parameters[BaseDALI2ControlDeviceSettings::instance_count_cell] = 8;
    set_instance(*s, 5, {{0, 6}, {90, 26}});   // a second temperature
    set_instance(*s, 6, {{0, 0}, {65, 17}});   // a code above 16
    set_instance(*s, 7, {{0, 31}, {65, 1}});   // eCO2, maker-defined
    const qv_air_instance_map m = find_qv_air_instances(s.get());
    EXPECT_EQ(m, (qv_air_instance_map{0, 1, 5, 3, 255, 4, 7}));
    s->parameters[BaseDALI2ControlDeviceSettings::instance_count_cell] = optional_byte{};
    EXPECT_EQ(find_qv_air_instances(s.get()), (qv_air_instance_map{255, 255, 255, 255, 255, 255, 255}));
    BaseDALI2Gear_DeviceSettings gear;
    EXPECT_EQ(find_qv_air_instances(&gear)[0], 255);

    // All due at the start in the order of the quantities; then by due time.
    poll_schedule schedule(0);
    std::vector<int> order;
    for (int64_t now = 0; now <= 2600; now += 50)
        while (const std::optional<quantity> q = schedule.due(now)) {
            order.push_back(*q);
            schedule.asked(*q, now);
        }
    EXPECT_EQ(order, (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 0, 1, 0, 1, 2}));
}

namespace {

struct monitor_bench {
    monitor_bench()
    {
        static const bool installed = [] {
            page_test_app();
            install_sensor_input_pages();
            return true;
        }();
        (void)installed;
        b.bus->slow_mode = false;
        std::unique_ptr<SimDeviceInterface> sensor = make_qv_air_sensor_twin();
        set_sim24_short_address(*sensor, 5);
        twin = sensor.get();
        b.bus->add_device(std::move(sensor));
        device = b.network->get_or_add_sub_device(1, 5, device_class::dali2_control_device);
        device->short_address = 5;
        device->type = 431;
        device->settings = sensor_settings();
        device->settings_backup = sensor_settings();
        page = std::make_unique<CommonDeviceMainPage>();
        page->activate(device->id, b.network);
        const subpage_factory* make = find_subpage_factory(dali_qv_air_monitor_page::page_id);
        EXPECT_TRUE(make);
        DeviceSubpageInterface* made = make ? (*make)(page.get()) : nullptr;
        tab.reset(dynamic_cast<dali_qv_air_monitor_page*>(made));
        EXPECT_TRUE(tab);
        std::shared_ptr<DeviceSubpageInterface> p = tab->get_or_create_panel(dali_qv_air_view_panel::panel_id);
        view = dynamic_cast<dali_qv_air_view_panel*>(p.get());
        EXPECT_TRUE(view);
        view->load_from_settings(0);
    }
    // The instances the bus was asked about (instance queries to the sensor).
    std::set<int> asked_instances() const
    {
        std::set<int> out;
        for (const recording_bus::frame& f : b.bus->sent())
            if (f.data >> 16 == 5 * 2 + 1 && (f.data & 0xFF) == 0x8C) out.insert(int(f.data >> 8 & 0xFF));
        return out;
    }
    void pump(int ms, const std::function<bool()>& until = {})
    {
        QElapsedTimer clock;
        clock.start();
        while (clock.elapsed() < ms && !(until && until())) {
            finish_posted_bus_actions();
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        }
    }
    page_bench b{false};
    SimDeviceInterface* twin = nullptr;
    device_ptr device;
    std::unique_ptr<CommonDeviceMainPage> page;
    std::unique_ptr<dali_qv_air_monitor_page> tab;
    dali_qv_air_view_panel* view = nullptr;
};

}  // namespace

TEST(QvAirMonitor, LoadShowsTheRowsTheSensorHasAndTheValueTexts)
{
    monitor_bench t;
    dali_qv_air_view_panel& v = *t.view;
    for (quantity q : {motion, light, temperature, humidity, air_quality}) EXPECT_FALSE(v.rows[q].caption->isHidden()) << q;
    EXPECT_TRUE(v.rows[air_pressure].caption->isHidden());
    EXPECT_TRUE(v.rows[eco2].caption->isHidden());
    EXPECT_EQ(v.rows[motion].state->text(), "Inst.Enabled");
    EXPECT_EQ(v.rows[humidity].state->text(), "Inst.Disabled");
    EXPECT_EQ(v.rows[air_pressure].state->text(), "Inst.Disabled");
    EXPECT_FALSE(v.temperature_offset->isHidden()) << "type 431 has the offsets";
    for (const auto& r : v.rows) EXPECT_EQ(r.value->text(), "--");

    v.show_value(motion, 2);
    EXPECT_EQ(v.rows[motion].value->text(), "Occupied no movement");
    v.show_value(motion, 4);
    EXPECT_EQ(v.rows[motion].value->text(), "Occupied no movement") << "an unknown state changes nothing";
    v.show_value(light, 812);
    EXPECT_EQ(v.rows[light].value->text(), "812");
    v.show_value(humidity, 91);  // 1 * 91 / 2
    EXPECT_EQ(v.rows[humidity].value->text(), "45.5");
    v.show_value(temperature, 300);
    EXPECT_EQ(v.rows[temperature].value->text(), "--") << "no resolution: no scaling";
    v.show_value(air_quality, 351);
    EXPECT_EQ(v.rows[air_quality].unit->text(), "Extremely polluted");
    EXPECT_EQ(v.rows[air_quality].unit->palette().color(QPalette::Window), QColor(0x66, 0x32, 0x00));
    EXPECT_EQ(v.rows[air_quality].unit->palette().color(QPalette::WindowText), QColor(Qt::white));
    v.show_value(air_quality, 50);
    EXPECT_EQ(v.rows[air_quality].unit->text(), "Excellent");
    EXPECT_EQ(v.rows[air_quality].unit->palette().color(QPalette::WindowText), QColor(Qt::black));
    v.show_value(air_quality, -1);
    EXPECT_EQ(v.rows[air_quality].value->text(), "--");
    EXPECT_TRUE(v.rows[air_quality].unit->text().isEmpty());
    EXPECT_EQ(v.rows[air_quality].unit->palette().color(QPalette::Window), QColor(0xC0, 0xC0, 0xC0));

    // Settings that are no control-device settings disable the panel.
    t.device->settings = std::make_shared<BaseDALI2Gear_DeviceSettings>();
    t.device->settings_backup = std::make_shared<BaseDALI2Gear_DeviceSettings>();
    v.load_from_settings(0);
    EXPECT_FALSE(v.poll_box->isEnabled());
}

TEST(QvAirMonitor, PollsTheInstancesWithAResolutionAndSkipsWhileTheBusIsHeld)
{
    monitor_bench t;
    dali_qv_air_view_panel& v = *t.view;
    t.b.bus->clear();
    v.poll_box->setChecked(true);
    ASSERT_TRUE(v.polling());
    t.pump(3000, [&] {
        return v.rows[light].value->text() != "--" && v.rows[motion].value->text() != "--" &&
               v.rows[air_quality].value->text() != "--";
    });
    EXPECT_NE(v.rows[light].value->text(), "--");
    EXPECT_NE(v.rows[motion].value->text(), "--");
    EXPECT_NE(v.rows[air_quality].unit->text(), "");
    // Temperature has no resolution: scheduled, never asked.
    EXPECT_EQ(t.asked_instances(), (std::set<int>{0, 1, 3, 4}));

    // Another operation holds the bus: the ticks ask nothing.
    v.poll_box->setChecked(false);
    EXPECT_FALSE(v.polling());
    t.pump(100);
    {
        bus_action_run other(bus_action::on(*t.device, "another operation").poll());
        v.poll_box->setChecked(true);
        t.b.bus->clear();
        t.pump(400);
        EXPECT_TRUE(t.asked_instances().empty());
    }
    t.pump(1500, [&] { return !t.asked_instances().empty(); });
    EXPECT_FALSE(t.asked_instances().empty()) << "asked again once the bus is free";

    // Leaving the tab stops the poll; coming back starts it again.
    v.set_active(false);
    EXPECT_FALSE(v.polling());
    v.set_active(true);
    EXPECT_TRUE(v.polling());
    v.stop_polling();
}

TEST(QvAirMonitor, AirPressureShowsTheSymbolOfItsUnitCode)
{
    monitor_bench t;
    dali_qv_air_view_panel& v = *t.view;
    // Instance 5: a general-purpose air pressure (quantity 31), 17 bits,
    // exponent 0; the unit code in cell 87.
    const struct {
        uint8_t unit;
        int64_t raw;
        QString value, symbol;
    } cases[] = {
        {16, 101300, "1013", "hPa"},  // pascal: shown in hPa
        {17, 15, "15", "lbf/in²"},    // PSI as the sensor gives it
        {0, 7, "7", "..."},           // maker-defined
        {200, 9, "9", ""},            // past the table: no symbol
    };
    for (const auto& c : cases) {
        for (auto* s : {static_cast<BaseDALI2ControlDeviceSettings*>(t.device->settings.get()),
                        static_cast<BaseDALI2ControlDeviceSettings*>(t.device->settings_backup.get())}) {
            s->parameters[BaseDALI2ControlDeviceSettings::instance_count_cell] = 6;
            set_instance(*s, 5, {{0, 6}, {3, 0xFF}, {13, 17}, {62, 0}, {93, 127}, {90, 31}, {87, c.unit}});
        }
        v.load_from_settings(0);
        ASSERT_FALSE(v.rows[air_pressure].caption->isHidden());
        v.show_value(air_pressure, c.raw);
        if (!c.value.isEmpty()) EXPECT_EQ(v.rows[air_pressure].value->text(), c.value) << int(c.unit);
        EXPECT_NE(v.rows[air_pressure].value->text(), "--") << int(c.unit);
        EXPECT_EQ(v.rows[air_pressure].unit->text(), c.symbol) << int(c.unit);
    }
}

// The chain on the sensor's twin: Read takes every instance's scaling from
// the twin, "Werte abfragen" asks it, and the boxes show what it answered.
// The twin's temperature instance gives 11 bits, signed (offset 2^10 - 1),
// in tenths of a degree Celsius; its air pressure instance 11 bits,
// unsigned, in hundreds of pascal. Its values are drawn at random over the
// whole range, so any temperature from -102.3 to 102.4 degrees is right
// when it is the one the twin answered.
TEST(QvAirMonitor, TemperatureAndPressureShowWhatTheTwinAnswered)
{
    monitor_bench t;
    static const bool io_installed = [] {
        install_control_device_io(platform::archive_classes());
        return true;
    }();
    (void)io_installed;
    t.device->settings = std::make_shared<DALIQV_Air_DeviceSettings>();
    t.device->settings_backup = std::make_shared<DALIQV_Air_DeviceSettings>();
    const std::shared_ptr<BaseDeviceIO> io = create_device_io(t.device);
    ASSERT_TRUE(io);
    ASSERT_EQ(io->read_device(*t.device), io_success);
    reset_edit_settings(*t.device);
    dali_qv_air_view_panel& v = *t.view;
    v.load_from_settings(0);
    ASSERT_FALSE(v.rows[temperature].caption->isHidden());
    ASSERT_FALSE(v.rows[air_pressure].caption->isHidden());

    v.poll_box->setChecked(true);
    t.pump(8000, [&] { return v.rows[temperature].value->text() != "--" && v.rows[air_pressure].value->text() != "--"; });
    v.stop_polling();
    t.pump(200);
    // The twin's instances 2 (temperature) and 3 (air pressure) keep the
    // value of their last ask: the top 11 of 16 bits.
    const auto raw11 = [&](uint8_t instance) {
        const std::vector<uint8_t> bytes = sim24_input_value(*t.twin, instance);
        EXPECT_EQ(bytes.size(), 2u);
        return bytes.size() == 2 ? (bytes[0] << 8 | bytes[1]) >> 5 : -1;
    };
    const int temperature_raw = raw11(2), pressure_raw = raw11(3);
    EXPECT_EQ(v.rows[temperature].value->text(), QString::asprintf("%.1f", (temperature_raw - 1023) / 10.0));
    EXPECT_EQ(v.rows[temperature].unit->text(), QString::fromUtf8("°C"));
    EXPECT_EQ(v.rows[air_pressure].value->text(), QString::number(pressure_raw)) << "pascal x 100 / 100";
    EXPECT_EQ(v.rows[air_pressure].unit->text(), "hPa");
}

// Each "Offset" button opens its popup 180 pixels right of the button, its
// top edge level with the button's; pressed again while the popup shows,
// nothing moves.
TEST(QvAirMonitor, TheOffsetPopupsOpenBesideTheirButtonsTopAligned)
{
    monitor_bench t;
    dali_qv_air_view_panel& v = *t.view;
    t.tab->resize(700, 400);
    t.tab->show(true);
    QCoreApplication::processEvents();
    const struct {
        QPushButton* button;
        std::shared_ptr<qv_air_offset_popup>* popup;
    } offsets[] = {{v.temperature_offset, &v.temperature_popup}, {v.humidity_offset, &v.humidity_popup}};
    for (const auto& o : offsets) {
        o.button->click();
        ASSERT_TRUE(*o.popup);
        qv_air_offset_popup& popup = **o.popup;
        ASSERT_TRUE(popup.isVisible());
        const QPoint button_top_left = o.button->mapToGlobal(QPoint(0, 0));
        EXPECT_EQ(popup.frameGeometry().top(), button_top_left.y());
        EXPECT_EQ(popup.frameGeometry().left() - (button_top_left.x() + o.button->width()), 180);
        const QPoint shown = popup.pos();
        o.button->click();
        EXPECT_EQ(popup.pos(), shown);
        popup.hide();
    }
    t.tab->show(false);
}

// The live-values panel takes the whole room of its host (width code 12),
// now and when the host grows.
TEST(QvAirMonitor, TheViewPanelFillsTheWidthOfItsHost)
{
    page_test_app();
    CommonDeviceMainPage page;
    page.resize(900, 500);
    page.panel_area()->setFixedWidth(600);
    page.panel_area()->resize(600, 300);
    auto* panel = new dali_qv_air_view_panel(&page, page.panel_area());
    const int margin = panel->dialog_units_to_pixels_x(12);
    ASSERT_GT(margin, 0);
    EXPECT_EQ(panel->width(), 600 - margin);
    page.show();
    page.panel_area()->setFixedWidth(800);
    page.panel_area()->resize(800, 300);
    QCoreApplication::processEvents();
    EXPECT_EQ(panel->width(), 800 - margin) << "follows the host";
}

// The overview tab is made on its own empty dialog, 414 x 128 dialog
// units: the room its panels are first laid out in.
TEST(QvAirMonitor, TheOverviewTabStartsOnItsDialog)
{
    page_test_app();
    CommonDeviceMainPage page;
    dali_qv_air_monitor_page tab(&page, page.panel_area());
    EXPECT_EQ(get_dialog_template_id(&tab), 491);
    EXPECT_EQ(tab.width(), DeviceSubpageInterface::dialog_units_to_pixels_x(&tab, 414));
    EXPECT_EQ(tab.height(), DeviceSubpageInterface::dialog_units_to_pixels_y(&tab, 128));
}

// The view panel is made on dialog 534, its controls carry their dialog
// ids, and greying the panel
// greys them through its own disable_controls.
TEST(QvAirMonitor, TheViewPanelsControlsCarryTheirIdsAndFollowItsEnabling)
{
    page_test_app();
    CommonDeviceMainPage page;
    auto* panel = new dali_qv_air_view_panel(&page, page.panel_area());
    EXPECT_EQ(get_dialog_template_id(panel), 534);
    std::map<int, QWidget*> by_id;
    for (QWidget* w : panel->findChildren<QWidget*>())
        if (w->property("dlg_item_id").isValid()) by_id[w->property("dlg_item_id").toInt()] = w;
    const std::pair<int, QWidget*> expected[] = {
        {3025, panel->poll_box},          {2994, panel->rows[motion].caption},      {2995, panel->rows[motion].value},
        {2993, panel->rows[motion].state}, {2998, panel->rows[light].caption},      {2997, panel->rows[light].value},
        {2999, panel->rows[light].unit},  {2996, panel->rows[light].state},         {3002, panel->rows[temperature].caption},
        {3001, panel->rows[temperature].value}, {3003, panel->rows[temperature].unit}, {3008, panel->temperature_offset},
        {3000, panel->rows[temperature].state}, {3006, panel->rows[humidity].caption}, {3005, panel->rows[humidity].value},
        {3007, panel->rows[humidity].unit}, {1003, panel->humidity_offset},         {3004, panel->rows[humidity].state},
        {3011, panel->rows[air_pressure].caption}, {3010, panel->rows[air_pressure].value},
        {3012, panel->rows[air_pressure].unit}, {3009, panel->rows[air_pressure].state},
        {3015, panel->rows[air_quality].caption}, {3014, panel->rows[air_quality].value},
        {3016, panel->rows[air_quality].unit}, {3013, panel->rows[air_quality].state},
        {3017, panel->rows[eco2].caption}, {3018, panel->rows[eco2].value}, {3020, panel->rows[eco2].unit},
        {3019, panel->rows[eco2].state}};
    EXPECT_EQ(std::size(expected), 30u);
    for (const auto& [id, w] : expected) EXPECT_EQ(by_id[id], w) << "id " << id;

    panel->setEnabled(false);
    EXPECT_TRUE(panel->poll_box->testAttribute(Qt::WA_ForceDisabled)) << "disable_controls ran";
    panel->setEnabled(true);
    EXPECT_FALSE(panel->poll_box->testAttribute(Qt::WA_ForceDisabled)) << "enable_controls ran";
}
