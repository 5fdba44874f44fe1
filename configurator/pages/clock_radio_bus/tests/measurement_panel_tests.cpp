// The bus measurement panels over the cache: bands, absent values, the
// current tests' texts, and a screenshot of the page's panels.

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QCursor>
#include <QGridLayout>
#include <QGroupBox>
#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QWidget>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <utility>
#include <vector>

#include "configurator/pages/clock_radio_bus/bus_measurement/measurement_page.h"
#include "configurator/pages/clock_radio_bus/bus/bus_page.h"
#include "configurator/pages/clock_radio_bus/clocks/clock_pages.h"
#include "configurator/pages/clock_radio_bus/radio/radio_pages.h"
#include "configurator/pages/framework/main_page.h"
#include "configurator/pages/framework/tests/page_test_bench.h"
#include "configurator/profile/profile_settings.h"
#include "configurator/ui/builtin_drawings.h"
#include "configurator/ui/control_helpers.h"
#include "configurator/ui/dialog_template.h"
#include "configurator/ui/layout.h"

namespace km = kirtp::measurements;

namespace {

TEST(MeasurementTexts, VoltageBandsAndReserve)
{
    const struct {
        uint16_t mv;
        int state;
    } bands[] = {{10999, 2}, {11000, 1}, {13000, 0}, {20499, 0}, {20500, 1}, {22500, 2}};
    for (const auto& b : bands) EXPECT_EQ(voltage_band(b.mv).state, b.state) << b.mv;

    const auto reserve = [](std::array<uint8_t, 3> readings) {
        km::sys_voltage_test_t t;
        for (int s = 0; s < 3; ++s) {
            t.bytes[2 * s] = uint8_t(10 * (s + 1));
            t.bytes[2 * s + 1] = readings[size_t(s)];
        }
        return current_reserve_text(t);
    };
    EXPECT_EQ(reserve({100, 100, 121}), L"mindestens 30mA");
    EXPECT_EQ(reserve({121, 119, 119}), L"mindestens 10mA");
    EXPECT_EQ(reserve({119, 120, 119}), L"mindestens 20mA");
    EXPECT_EQ(reserve({120, 120, 120}), L"mindestens 30mA") << "a reading of 120 passes its step";
    EXPECT_EQ(reserve({100, 110, 119}), L"<24mA");
    // A load test just started publishes readings 0xFF (255 passes every
    // step), so the reserve reads the third step's current until the result.
    EXPECT_EQ(reserve({0xFF, 0xFF, 0xFF}), L"mindestens 30mA") << "started, no event yet";
    EXPECT_EQ(current_reserve_text(std::nullopt), L"-");
    // The program running in English says it in English.
    const int language = settings().language_id;
    settings().language_id = 1;
    EXPECT_EQ(reserve({100, 100, 121}), L"at least 30mA");
    settings().language_id = language;
    EXPECT_EQ(percent_of_text(4'000'000'000u, 4'000'000'000u), L"100.00%") << "no 32-bit overflow";
}

bool mio_reader_resets_requested()
{
    auto& r = measurements_io::reader();
    const bool all = r.reset_utilisation_requested && r.reset_voltage_requested && r.reset_counters_requested;
    r.reset_utilisation_requested = r.reset_voltage_requested = r.reset_counters_requested = false;
    return all;
}

TEST(MeasurementTexts, OccupiedTimeAndUtilisationIndicator)
{
    const struct {
        uint32_t ms;
        int band;
        const wchar_t* text;
    } times[] = {{299, 0, L"299ms"},        {300, 1, L"300ms"},         {999, 1, L"999ms"},
                 {1000, 2, L"1.0s"},        {59'999, 2, L"60.0s"},      {90'000, 2, L"1min"},
                 {5'400'000, 2, L"1h"},     {172'800'000, 2, L"2d"},    {2'591'999'999u, 2, L"29d"},
                 {2'592'000'000u, 2, L">30days"}};
    for (const auto& t : times) {
        EXPECT_EQ(occupied_time_band(t.ms), t.band) << t.ms;
        EXPECT_EQ(format_short_duration(t.ms), t.text) << t.ms;
    }
    page_test_app();
    bus_utilization_indicator indicator(nullptr);
    const struct {
        uint16_t value;
        int band;
    } bands[] = {{4999, 0}, {5000, 1}, {7500, 2}};
    for (const auto& b : bands) {
        EXPECT_TRUE(indicator.set_sample(b.value));
        EXPECT_EQ(indicator.band(), b.band) << b.value;
    }
    EXPECT_FALSE(indicator.set_sample(7500)) << "the same value draws nothing";
    EXPECT_FALSE(indicator.set_sample(0xFFFF)) << "absent draws nothing";
    EXPECT_EQ(indicator.shown_percent(), 75.0);
    EXPECT_EQ(indicator.band(), 2);
}

void fill_cache()
{
    measurement_cache& c = measurement_cache::instance();
    c.reset();
    std::lock_guard guard(c.mutex);
    c.voltage = std::make_shared<km::bus_voltage_t>(km::bus_voltage_t{16400, 22600, 12000});
    auto u = std::make_shared<km::bus_utilisation_report_t>();
    u->now_permyriad = 1234;
    u->last_minute_permyriad = 2500;
    u->maximum_permyriad = 6000;
    u->max_occupied_ms = 42;
    c.utilisation = u;
    c.voltage_range = std::make_shared<km::bus_voltage_range_t>(km::bus_voltage_range_t{16200, 16300, 400, 0});
    c.frame_count = std::make_shared<km::frame_count_t>(km::frame_count_t{200, 2, 4, 0, 1, 0});
    auto t = std::make_shared<km::sys_voltage_test_t>();
    for (int s = 0; s < 3; ++s) {
        t->bytes[2 * s] = uint8_t(20 + 10 * s);
        t->bytes[2 * s + 1] = uint8_t(s == 2 ? 100 : 130);
    }
    c.sys_test = t;
    c.max_current_ma = 250;
    c.max_current_valid = true;
}

// An empty cache: the utilisation shows nothing and counts nothing, the
// longest occupation (absent, 0xFFFFFFFF) counts as an error; the bus
// voltage's minimum and maximum read 65.5 V (0xFFFF), both "Min" and "Max"
// in red and counted as errors; the gauge shows no value.
// A line of the status display: 0 errors, 1 warnings.
std::wstring status_line(const bus_status_panel& status, unsigned index)
{
    const auto& items = status.display()->text_items;
    return index < items.size() ? items[index].text : L"(none)";
}

TEST(MeasurementPanels, EmptyCacheShowsDashesAndCountsNothing)
{
    page_test_app();
    measurement_cache::instance().reset();
    bus_voltage_panel voltage(nullptr, nullptr);
    bus_utilization_panel utilisation(nullptr, nullptr);
    bus_status_panel status(nullptr, nullptr);
    voltage.load_from_settings(0);
    utilisation.load_from_settings(0);
    status.load_from_settings(0);
    EXPECT_EQ(voltage.minimum()->text(), QStringLiteral("65.5V"));
    EXPECT_EQ(voltage.maximum()->text(), QStringLiteral("65.5V"));
    EXPECT_EQ(voltage.gauge()->value_text(), QString());
    EXPECT_EQ(utilisation.indicator(0)->shown_percent(), -1.0) << "no utilisation shown";
    EXPECT_EQ(status_line(status, 0), L"3 Fehler") << "minimum and maximum voltage, and the absent longest occupation";
    EXPECT_EQ(status_line(status, 1), L"0 Warnungen");
    EXPECT_EQ(status.state(), 2);
    ASSERT_TRUE(status.reset_button());
    EXPECT_EQ(status.reset_button()->property("dlg_item_id").toInt(), 5030);

    fill_cache();
    voltage.load_from_settings(0);
    utilisation.load_from_settings(0);
    status.load_from_settings(0);
    EXPECT_EQ(voltage.gauge()->voltage(), 16400);
    EXPECT_EQ(voltage.maximum()->text(), QStringLiteral("22.6V"));
    EXPECT_DOUBLE_EQ(utilisation.indicator(0)->shown_percent(), 12.34);
    EXPECT_EQ(status_line(status, 0), L"1 Fehler") << "maximum voltage";
    EXPECT_EQ(status_line(status, 1), L"2 Warnungen") << "minimum voltage and maximum utilisation";
    EXPECT_EQ(status.state(), 2);

    // Reset all empties the load-test result at once and asks the reader for the rest.
    status.reset_all();
    EXPECT_TRUE(mio_reader_resets_requested());
    {
        std::lock_guard guard(measurement_cache::instance().mutex);
        EXPECT_FALSE(measurement_cache::instance().sys_test);
        EXPECT_FALSE(measurement_cache::instance().max_current_valid);
    }
    EXPECT_NEAR(bus_voltage_gauge::needle_angle(16.7), 0.0, 1e-9);
}

// Waits until the wait cursor is gone (at most 2 s); the time it took.
qint64 wait_cursor_time()
{
    QElapsedTimer waited;
    waited.start();
    while (QGuiApplication::overrideCursor() && waited.elapsed() < 2000) QApplication::processEvents(QEventLoop::AllEvents, 5);
    return waited.elapsed();
}

bool wait_cursor_shown()
{
    return QGuiApplication::overrideCursor() && QGuiApplication::overrideCursor()->shape() == Qt::WaitCursor;
}

// The status display holds built-in drawing 16 (350 x 120, its symbol a
// circle of 80 at 10, 20) fitted whole into it at its left edge, element 1
// filled green (no findings), orange (warnings only) or red (errors) and
// drawn again only when the state changes; the error line is red when there
// are errors, the warning line orange when there are warnings, else black.
// Reset all shows the wait cursor for 360 ms without holding up the window.
TEST(MeasurementPanels, StatusSymbolAndLineColours)
{
    page_test_app();
    QWidget host;
    auto* status = new bus_status_panel(nullptr, &host);
    EXPECT_EQ(status->last_state(), -1) << "the first reload always draws";
    EXPECT_EQ(status_line(*status, 0), L"0 Errors") << "until the first reload";
    EXPECT_EQ(status_line(*status, 1), L"0 Warnings");
    host.QWidget::show();
    status->resize(420, status->height());
    QCoreApplication::processEvents();
    status->layout()->activate();
    QCoreApplication::processEvents();
    adv_picture_ctrl& display = *status->display();
    ASSERT_EQ(display.item_count(), 1);
    const QSize size = display.size();
    const double scale = std::min(size.width() / 350.0, size.height() / 120.0);
    const QRect fitted(0, (size.height() - int(120 * scale)) / 2, int(std::lround(350 * scale)), int(std::lround(120 * scale)));
    EXPECT_EQ(display.get_item_rect(0), fitted) << "the whole drawing, fitted, left, vertically centred";
    const QPoint centre = fitted.topLeft() + QPoint(int(50 * scale), int(60 * scale));

    const auto rgb = [](uint32_t colorref) { return qRgb(colorref & 0xFF, (colorref >> 8) & 0xFF, (colorref >> 16) & 0xFF); };
    const QRgb red = qRgb(255, 0, 0), orange = qRgb(255, 165, 0), black = qRgb(0, 0, 0);
    const struct {
        unsigned warnings, errors;
        int state;
        QRgb fill, error_line, warning_line;
    } cases[] = {{0, 0, 0, 0xFF43A047, black, black},
                 {1, 0, 1, 0xFFFFA500, black, orange},
                 {3, 2, 2, 0xFFFF0000, red, orange},
                 {0, 4, 2, 0xFFFF0000, red, black},
                 {0, 0, 0, 0xFF43A047, black, black}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.state);
        {
            measurement_cache& m = measurement_cache::instance();
            m.reset();
            std::lock_guard guard(m.mutex);
            for (unsigned i = 0; i < c.warnings; ++i) m.bus_condition_warnings.set(i);
            for (unsigned i = 0; i < c.errors; ++i) m.bus_condition_errors.set(10 + i);
        }
        status->load_from_settings(0);
        EXPECT_EQ(status->state(), c.state);
        EXPECT_EQ(status->last_state(), c.state);
        ASSERT_EQ(display.text_items.size(), 2u);
        EXPECT_EQ(rgb(display.text_items[0].colour), c.error_line);
        EXPECT_EQ(rgb(display.text_items[1].colour), c.warning_line);
        const QImage shown = display.render().convertToFormat(QImage::Format_ARGB32);
        const QRgb at = shown.pixel(centre);
        EXPECT_EQ(qAlpha(at), 0xFF);
        EXPECT_NEAR(qRed(at), qRed(c.fill), 2);
        EXPECT_NEAR(qGreen(at), qGreen(c.fill), 2);
        EXPECT_NEAR(qBlue(at), qBlue(c.fill), 2);
        EXPECT_EQ(qAlpha(shown.pixel(fitted.left() + 1, fitted.top() + 1)), 0) << "the drawing's corner is clear";
    }
}

TEST(MeasurementPanels, StatusResetAllWaits)
{
    page_test_app();
    bus_status_panel status(nullptr, nullptr);
    ASSERT_EQ(QGuiApplication::overrideCursor(), nullptr);
    status.reset_all();
    EXPECT_TRUE(mio_reader_resets_requested());
    EXPECT_TRUE(wait_cursor_shown());
    const qint64 took = wait_cursor_time();
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
    EXPECT_GE(took, 300);
    EXPECT_LT(took, 1500);
    measurement_cache::instance().reset();
}

// The status panel is 60 dialog units high; its area lies 4 dialog units in
// from the group box's content on every side. The two lines are each half
// the area's height, from a fifth of its width to its end, in the display's
// font of size 0.4 of the area's height (pixels: size x 72 / dpi) at weight
// 500 (medium); the button follows the display 2 pixels after it. The sizes
// follow the panel when it is resized.
TEST(MeasurementPanels, StatusLinesAreSizedFromTheArea)
{
    page_test_app();
    QWidget host;
    auto* status = new bus_status_panel(nullptr, &host);
    EXPECT_EQ(status->height(), dialog_units_to_pixels_y(status, 60));
    auto* group = status->findChild<QGroupBox*>();
    auto* reset = status->findChild<QPushButton*>();
    ASSERT_TRUE(group && reset && status->display());
    EXPECT_EQ(status->display()->property("dlg_item_id").toInt(), 5029);
    EXPECT_EQ(group->property("dlg_item_id").toInt(), 1602);
    host.QWidget::show();
    for (const int width : {420, 700}) {
        SCOPED_TRACE(width);
        status->resize(width, status->height());
        QCoreApplication::processEvents();
        status->layout()->activate();
        group->layout()->activate();
        const int dx = dialog_units_to_pixels_x(status, 4), dy = dialog_units_to_pixels_y(status, 4);
        const QRect area = group->contentsRect().adjusted(dx, dy, -dx, -dy);
        const int w = area.width(), h = area.height();
        ASSERT_GT(h, 10);
        const QRect display(status->display()->mapTo(group, QPoint(0, 0)), status->display()->size());
        EXPECT_EQ(display.topLeft(), area.topLeft());
        EXPECT_EQ(display.height(), h) << "the display takes the area's height";
        const QRect button(reset->mapTo(group, QPoint(0, 0)), reset->size());
        EXPECT_EQ(button.left() - display.right() - 1, 2);
        EXPECT_EQ(button.right(), area.right()) << "the display takes the room the button leaves";
        const QFont font = status->display()->font();
        const double dpi = status->display()->logicalDpiY();
        EXPECT_EQ(font.pixelSize(), std::max(1, int(std::lround(std::lround(0.4 * h) * 72.0 / dpi))));
        EXPECT_EQ(font.weight(), QFont::Medium);
        const auto& lines = status->display()->text_items;
        ASSERT_EQ(lines.size(), 2u);
        EXPECT_EQ(lines[0].rect, QRect(QPoint(w / 5, 0), QPoint(w - 1, h / 2 - 1)));
        EXPECT_EQ(lines[1].rect, QRect(QPoint(w / 5, h / 2), QPoint(w - 1, h / 2 + h / 2 - 1)));
        for (const auto& line : lines) EXPECT_EQ(line.format & (Qt::AlignVCenter | Qt::TextSingleLine), Qt::AlignVCenter | Qt::TextSingleLine);
    }
}

// "Jetzt testen" asks the reader for its test and shows the wait cursor for
// 200 ms; the value keeps what it showed ("-" at first) until the page
// reloads the panel, and a reload without a maximum-current result reads "-".
TEST(MeasurementPanels, TestButtonsStartTheirTestUnderTheWaitCursor)
{
    page_test_app();
    measurement_cache::instance().reset();
    bus_current_panel current(nullptr, nullptr);
    // Its controls by their dialog ids.
    EXPECT_EQ(find_dlg_item(&current, 5005), current.max_current_test());
    EXPECT_EQ(find_dlg_item(&current, 5006), current.load_test());
    EXPECT_EQ(find_dlg_item(&current, 5009), current.max_current());
    EXPECT_EQ(find_dlg_item(&current, 5010), current.reserve());
    for (int id : {5007, 5008}) EXPECT_NE(find_dlg_item(&current, id), nullptr) << id;
    auto& r = measurements_io::reader();
    r.start_max_current_requested = r.start_load_test_requested = false;
    const struct {
        const char* what;
        QPushButton* button;
        std::atomic<bool>* flag;
        QLabel* value;
    } buttons[] = {{"maximum current", current.max_current_test(), &r.start_max_current_requested, current.max_current()},
                   {"load test", current.load_test(), &r.start_load_test_requested, current.reserve()}};
    for (const auto& b : buttons) {
        SCOPED_TRACE(b.what);
        ASSERT_EQ(QGuiApplication::overrideCursor(), nullptr);
        b.button->click();
        EXPECT_TRUE(b.flag->load());
        EXPECT_EQ(b.value->text().toStdWString(), L"-");
        EXPECT_TRUE(wait_cursor_shown());
        const qint64 took = wait_cursor_time();
        EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
        EXPECT_GE(took, 150);
        EXPECT_LT(took, 1500);
        current.load_from_settings(0);
        EXPECT_EQ(b.value->text().toStdWString(), L"-") << "no result yet";
        b.flag->store(false);
    }
}

// The band of minimum and maximum colours their "Min" and "Max" labels
// (red, orange, black); the values stay black; the gauge names the voltage.
// The minimum's state is counted on every load, also when the cache (and
// with it the status sets) was emptied and the band is the one shown before
// (22.5 V, then no value: both errors).
TEST(MeasurementPanels, VoltageBandColoursTheLabels)
{
    page_test_app();
    const struct {
        uint16_t mv;
        QColor colour;
        const char* text;
    } cases[] = {{10999, QColor(0xFF, 0, 0), "11.0V"},    {11000, QColor(0xFF, 0xA5, 0), "11.0V"},
                 {13000, QColor(0, 0, 0), "13.0V"},        {20499, QColor(0, 0, 0), "20.5V"},
                 {20500, QColor(0xFF, 0xA5, 0), "20.5V"},  {22500, QColor(0xFF, 0, 0), "22.5V"},
                 {0xFFFF, QColor(0xFF, 0, 0), "65.5V"}};
    bus_voltage_panel voltage(nullptr, nullptr);
    EXPECT_EQ(voltage.min_band(), -1);
    EXPECT_EQ(voltage.max_band(), -1);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mv);
        {
            measurement_cache& m = measurement_cache::instance();
            m.reset();
            std::lock_guard guard(m.mutex);
            m.voltage = std::make_shared<km::bus_voltage_t>(km::bus_voltage_t{16400, 16400, c.mv});
        }
        voltage.load_from_settings(0);
        for (QLabel* l : {voltage.minimum(), voltage.minimum_label(), voltage.maximum_label()}) l->ensurePolished();
        EXPECT_EQ(voltage.minimum()->text(), QString::fromUtf8(c.text));
        EXPECT_EQ(voltage.minimum_label()->palette().color(QPalette::WindowText), c.colour);
        // The label is its drawing, its element 1 drawn in the band's colour.
        const QImage label = voltage.minimum_label()->pixmap().toImage();
        ASSERT_FALSE(label.isNull());
        bool coloured = false;
        for (int y = 0; y < label.height() && !coloured; ++y)
            for (int x = 0; x < label.width() && !coloured; ++x) {
                const QColor p = label.pixelColor(x, y);
                coloured = p.alpha() > 100 && std::abs(p.red() - c.colour.red()) < 40 &&
                           std::abs(p.green() - c.colour.green()) < 40 && std::abs(p.blue() - c.colour.blue()) < 40;
            }
        EXPECT_TRUE(coloured) << "a pixel in the band's colour";
        EXPECT_EQ(voltage.maximum_label()->palette().color(QPalette::WindowText), QColor(0, 0, 0));
        EXPECT_EQ(voltage.minimum()->palette().color(QPalette::WindowText), QColor(0, 0, 0));
        EXPECT_EQ(voltage.gauge()->value_text(), QStringLiteral("16.4V"));
        const measurement_cache& m = measurement_cache::instance();
        const bool error = c.colour == QColor(0xFF, 0, 0), warning = c.colour == QColor(0xFF, 0xA5, 0);
        EXPECT_EQ(m.bus_condition_errors.test(measurement_state::min_voltage), error);
        EXPECT_EQ(m.bus_condition_warnings.test(measurement_state::min_voltage), warning);
    }
    measurement_cache::instance().reset();
}

// Reset asks the interface to start minimum and maximum again and shows
// the wait cursor for 360 ms; it stands beside Min and Max, its right edge
// on theirs and centred on the pair.
TEST(MeasurementPanels, VoltageResetWaitsBesideMinAndMax)
{
    page_test_app();
    measurement_cache::instance().reset();
    measurements_io::reader().reset_voltage_requested = false;
    bus_voltage_panel voltage(nullptr, nullptr);
    voltage.resize(420, 300);
    voltage.QWidget::show();
    QApplication::processEvents();
    QPushButton* reset = voltage.reset_button();
    ASSERT_NE(reset, nullptr);
    const QRect low = voltage.minimum()->geometry(), high = voltage.maximum()->geometry(), b = reset->geometry();
    EXPECT_GE(b.left(), std::max(low.right(), high.right())) << "right of the values";
    EXPECT_NEAR(b.center().y(), (low.top() + high.bottom()) / 2, 2) << "centred on the pair";
    EXPECT_EQ(voltage.height(), dialog_units_to_pixels_y(&voltage, 123));

    reset->click();
    EXPECT_TRUE(measurements_io::reader().reset_voltage_requested);
    ASSERT_NE(QGuiApplication::overrideCursor(), nullptr);
    EXPECT_EQ(QGuiApplication::overrideCursor()->shape(), Qt::WaitCursor);
    QElapsedTimer waited;
    waited.start();
    while (QGuiApplication::overrideCursor() && waited.elapsed() < 2000) QApplication::processEvents(QEventLoop::AllEvents, 10);
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
    EXPECT_GE(waited.elapsed(), 300);
    EXPECT_TRUE(reset->isEnabled());
    measurements_io::reader().reset_voltage_requested = false;
}

// The voltage panel's column inside the group box, 5 dialog units in from
// either side: 4 dialog units, the gauge, the fixed picture across, Min and
// Max each half the width, 4 dialog units.
TEST(MeasurementPanels, VoltageColumnHasTheFixedPictureBetweenGaugeAndMin)
{
    page_test_app();
    measurement_cache::instance().reset();
    bus_voltage_panel voltage(nullptr, nullptr);
    voltage.resize(420, 300);
    voltage.QWidget::show();
    QApplication::processEvents();
    bus_fixed_picture* rule = voltage.fixed_picture();
    ASSERT_NE(rule, nullptr);
    EXPECT_EQ(rule->property("dlg_item_id").toInt(), 5012);
    // The controls of the panel with their dialog ids.
    const std::pair<QWidget*, int> ids[] = {{voltage.gauge(), 5011},   {voltage.minimum(), 5013},
                                            {voltage.maximum(), 5014}, {voltage.reset_button(), 5010}};
    for (const auto& [w, id] : ids) EXPECT_EQ(w->property("dlg_item_id").toInt(), id);
    EXPECT_TRUE(rule->isVisible());
    QWidget* body = voltage.gauge()->parentWidget();
    ASSERT_EQ(rule->parentWidget(), body);
    auto* group = qobject_cast<QGroupBox*>(body->parentWidget());
    ASSERT_NE(group, nullptr);
    const int du4 = dialog_units_to_pixels_y(&voltage, 4);
    EXPECT_EQ(body->x() - group->contentsRect().x(), dialog_units_to_pixels_x(&voltage, 5));
    EXPECT_EQ(group->contentsRect().right() - body->geometry().right(), dialog_units_to_pixels_x(&voltage, 5));
    const QRect gauge = voltage.gauge()->geometry(), r = rule->geometry();
    const QRect name = voltage.minimum_label()->geometry(), low = voltage.minimum()->geometry(),
                high = voltage.maximum()->geometry();
    EXPECT_EQ(gauge.top(), du4);
    EXPECT_EQ(gauge.width(), body->width());
    EXPECT_EQ(r.width(), body->width()) << "stretched across";
    EXPECT_GT(r.height(), 0);
    EXPECT_GE(r.top(), gauge.bottom());
    EXPECT_LE(r.bottom(), name.top()) << "above Min";
    EXPECT_LT(low.bottom(), high.top() + 1);
    EXPECT_GE(body->height() - 1 - high.bottom(), du4);
    EXPECT_NEAR(low.right() + 1 - name.left(), body->width() / 2, 1) << "Min half the width";
    EXPECT_GT(gauge.height(), 2 * name.height()) << "the gauge takes most of the height";
    measurement_cache::instance().reset();
}

// The gauge's parts: the value text a third of the dial wide, centred, from
// 0.7 of its height down a quarter of it, in a font of 0.3 of the height;
// the needle nearest(h / 2.6) long, its foot at (w/2 - floor(n/8), 0.075 h),
// turning about (foot x + nearest(n/8), 0.935 h). No reading (0xFFFF) after
// a reading shows no value and no needle.
TEST(MeasurementDrawings, VoltageGaugeTextAndNeedleGeometry)
{
    page_test_app();
    const struct {
        int w, h;
        QRect text;
        int font, needle;
        QPointF foot, pivot;
    } cases[] = {
        {200, 100, QRect(66, 70, 67, 25), 30, 38, QPointF(96, 7.5), QPointF(101, 93.5)},
        {300, 120, QRect(100, 84, 100, 30), 36, 46, QPointF(145, 9), QPointF(151, 112.2)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.w);
        const bus_voltage_gauge::parts g = bus_voltage_gauge::parts_for(c.w, c.h);
        EXPECT_EQ(g.text, c.text);
        EXPECT_EQ(g.font_pixels, c.font);
        EXPECT_EQ(g.needle, c.needle);
        EXPECT_NEAR(g.foot.x(), c.foot.x(), 1e-9);
        EXPECT_NEAR(g.foot.y(), c.foot.y(), 1e-9);
        EXPECT_NEAR(g.pivot.x(), c.pivot.x(), 1e-9);
        EXPECT_NEAR(g.pivot.y(), c.pivot.y(), 1e-9);
    }
    // 5.2 V points left: the needle lies along y = 0.935 h, from 48 to 86
    // pixels left of the pivot on a 200 x 100 dial.
    bus_voltage_gauge gauge(nullptr);
    gauge.setFixedSize(200, 100);
    gauge.set_voltage({5200, 21000, 12000});
    EXPECT_EQ(gauge.record().max_mv, 21000) << "the gauge keeps the record it shows";
    EXPECT_EQ(gauge.record().min_mv, 12000);
    QImage image(200, 100, QImage::Format_ARGB32);
    image.fill(Qt::white);
    gauge.render(&image);
    const QColor on = image.pixelColor(101 - 70, 93);
    EXPECT_LT(on.red() + on.green() + on.blue(), 3 * 200) << "needle at 0.935 of the height";
    EXPECT_EQ(gauge.value_text(), QStringLiteral("5.2V"));
    ASSERT_EQ(gauge.text_items.size(), 1u) << "the value is the gauge's text item 0";
    EXPECT_EQ(gauge.text_items[0].text, L"5.2V");
    gauge.set_voltage({});
    EXPECT_TRUE(gauge.value_text().isEmpty());
    EXPECT_TRUE(gauge.text_items[0].text.empty());
    image.fill(Qt::white);
    gauge.render(&image);
    const QColor off = image.pixelColor(101 - 70, 93);
    EXPECT_GT(off.red() + off.green() + off.blue(), 3 * 200) << "no needle without a reading";

    // 16.7 V stands upright: the needle is built-in drawing 9 rendered 38
    // pixels high with its top-left corner at the foot (96, 7.5).
    gauge.set_voltage({16700, 16700, 16700});
    image.fill(Qt::white);
    gauge.render(&image);
    shared_picture nine;
    std::optional<xml_drawing> drawing = load_builtin_drawing(9);
    ASSERT_TRUE(drawing);
    drawing->render(nine);
    ASSERT_TRUE(nine.has_image());
    QImage expected(200, 100, QImage::Format_ARGB32);
    expected.fill(Qt::white);
    {
        QPainter p(&expected);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        p.drawImage(QRectF(96, 7.5, 38.0 * nine.image->width() / nine.image->height(), 38), *nine.image);
    }
    for (int y = 14; y <= 42; y += 4) {
        const QColor got = image.pixelColor(100, y), want = expected.pixelColor(100, y);
        EXPECT_NEAR(got.red(), want.red(), 24) << y;
        EXPECT_NEAR(got.green(), want.green(), 24) << y;
        EXPECT_NEAR(got.blue(), want.blue(), 24) << y;
    }
}

// The panels' captions, row names and buttons are texts of the two-language
// table: in English they read in English; both collision counts share the
// row "Collision:".
TEST(MeasurementPanels, TextsInTheProgramsLanguage)
{
    page_test_app();
    fill_cache();
    const int language = settings().language_id;
    settings().language_id = 1;
    bus_utilization_panel utilisation(nullptr, nullptr);
    bus_voltage_panel voltage(nullptr, nullptr);
    bus_signal_integrity_panel signal(nullptr, nullptr);
    bus_current_panel current(nullptr, nullptr);
    settings().language_id = language;
    const auto texts = [](const QWidget& panel) {
        QStringList out;
        for (const QGroupBox* g : panel.findChildren<QGroupBox*>()) out << g->title();
        for (const QLabel* l : panel.findChildren<QLabel*>()) out << l->text();
        for (const QPushButton* b : panel.findChildren<QPushButton*>()) out << b->text();
        for (const QWidget* w : panel.findChildren<QWidget*>())
            if (const auto* i = dynamic_cast<const bus_utilization_indicator*>(w)) out << i->label();
            else if (const auto* o = dynamic_cast<const bus_occupied_time_indicator*>(w)) out << o->label();
        return out;
    };
    const struct {
        const QWidget& panel;
        QStringList wanted;
    } rows[] = {
        {utilisation, {"DALI Bus Utilization", "Now", "Last Minute", "Maximum", "Max Occupied Time", "Reset"}},
        {voltage, {"DALI Bus Voltage", "Min", "Max", "Reset"}},
        {signal, {"DALI Bus Signal Integrity", "High Level", "Low Level", "Frame Health", "Multimaster Timing:",
                  "Singlemaster Timing:", "Invalid Timing:", "Collision:", "Reset"}},
        {current, {"DALI Bus Current", "Maximum System Current:", "System Current Reserve:", "Test now"}},
    };
    for (const auto& r : rows) {
        const QStringList shown = texts(r.panel);
        for (const QString& w : r.wanted) EXPECT_TRUE(shown.contains(w)) << w.toStdString();
    }
    signal.load_from_settings(0);
    // 200 frames, collisions 1 (a) and 0 (b).
    EXPECT_EQ(signal.frame_row(3)->text(), QStringLiteral("0.50% / 0.00%"));
    EXPECT_EQ(signal.frame_row(0)->text(), QStringLiteral("1.00%")) << "multimaster 2 of 200";
}

// The utilisation marker's run from the label picture's size: marker width
// 3 % of W, height 3/4 of that; from 43.75 % / 64 % of the picture at 0 %
// to 97.5 % / 42 % at 100 %, less the marker's half width and its height.
TEST(MeasurementDrawings, UtilisationWedgeGeometry)
{
    const utilisation_wedge w = utilisation_wedge_for(0, 0, 200, 50);
    EXPECT_EQ(w.marker_width, 6);
    EXPECT_EQ(w.marker_height, 5) << "4.5 rounds away from zero";
    EXPECT_EQ(w.left, 85);
    EXPECT_EQ(w.right, 192);
    EXPECT_EQ(w.top, 16);
    EXPECT_EQ(w.bottom, 27);
    const struct {
        double percent;
        QPoint at;
    } marks[] = {{0, {85, 27}}, {50, {139, 21}}, {100, {192, 16}}, {25, {112, 24}}};
    for (const auto& m : marks) EXPECT_EQ(utilisation_marker_at(w, m.percent), m.at) << m.percent;
    const utilisation_wedge moved = utilisation_wedge_for(10, 20, 200, 50);
    EXPECT_EQ(moved.left, 95);
    EXPECT_EQ(moved.bottom, 47);
}

int pixels_of(const QImage& image, const QRect& area, QColor colour)
{
    int n = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            if (image.pixelColor(x, y).rgb() == colour.rgb() && image.pixelColor(x, y).alpha() == 255) ++n;
    return n;
}

// The drawn indicator: the label picture (drawing 1) fills the control with
// its label in the band's colour; the marker (drawing 6, black) sits where
// the wedge puts it for the value.
TEST(MeasurementDrawings, UtilisationIndicatorDrawsTheMarkerAndTheBand)
{
    page_test_app();
    bus_utilization_indicator indicator(nullptr, QStringLiteral("Jetzt"));
    indicator.resize(400, 60);
    // W 400, H 60: M 12, K 9; left 169, right 384, top 16, bottom 29.
    const struct {
        uint16_t value;
        QPoint marker;
        QColor band;
    } cases[] = {{0, {169, 29}, Qt::black},
                 {4999, {276, 23}, Qt::black},
                 {5000, {277, 22}, QColor(0xFF, 0xA5, 0x00)},
                 {7500, {330, 19}, QColor(0xFF, 0x00, 0x00)},
                 {10000, {384, 16}, QColor(0xFF, 0x00, 0x00)}};
    const QRect label_area(0, 0, 168, 60);
    for (const auto& c : cases) {
        ASSERT_TRUE(indicator.set_sample(c.value)) << c.value;
        EXPECT_EQ(indicator.marker_position(), c.marker) << c.value;
        const QImage image = indicator.render();
        // The marker's middle, a little below its top edge.
        const QColor mark = image.pixelColor(c.marker.x() + 6, c.marker.y() + 2);
        EXPECT_EQ(mark.rgb(), bus_utilization_indicator::marker_colour().rgb()) << c.value;
        EXPECT_GT(mark.alpha(), 200) << c.value;
        // The label picture's wedge below the marker's run.
        EXPECT_EQ(image.pixelColor(240, 44).alpha(), 255) << c.value;
        EXPECT_GT(pixels_of(image, label_area, c.band), 0) << c.value;
        for (const QColor other : {QColor(Qt::black), QColor(0xFF, 0xA5, 0x00), QColor(0xFF, 0x00, 0x00)})
            if (other != c.band) EXPECT_EQ(pixels_of(image, label_area, other), 0) << c.value;
    }
    // The 0 % place is empty once the marker climbed away from it.
    EXPECT_EQ(indicator.render().pixelColor(169 + 6, 29 + 2).alpha(), 0);
    // Below the marker's run the control shows built-in drawing 1 (the
    // tinted wedge and its scale 0 to 100) scaled to the control.
    std::optional<xml_drawing> drawing = load_builtin_drawing(1);
    ASSERT_TRUE(drawing);
    shared_picture picture;
    drawing->render(picture);
    ASSERT_TRUE(picture.has_image());
    QImage expected(400, 60, QImage::Format_ARGB32_Premultiplied);
    expected.fill(Qt::transparent);
    {
        QPainter p(&expected);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        p.drawImage(QRect(0, 0, 400, 60), *picture.image);
    }
    const QImage shown = indicator.render();
    int differing = 0;
    for (int y = 40; y < 60; ++y)
        for (int x = 170; x < 400; ++x) differing += shown.pixel(x, y) != expected.pixel(x, y) ? 1 : 0;
    EXPECT_EQ(differing, 0);
}

// Opaque pixels of the area near the colour (the label picture is scaled,
// so its strokes are smoothed at their edges).
int pixels_near(const QImage& image, const QRect& area, QColor colour)
{
    int n = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x) {
            const QColor c = image.pixelColor(x, y);
            if (c.alpha() >= 250 && std::abs(c.red() - colour.red()) <= 30 && std::abs(c.green() - colour.green()) <= 30 &&
                std::abs(c.blue() - colour.blue()) <= 30)
                ++n;
        }
    return n;
}

// A utilisation the interface stops giving (0xFFFF): each wedge stays as it
// was, its figure, band and marker drawn as before.
TEST(MeasurementPanels, UtilisationGoneAbsentKeepsItsIndicator)
{
    page_test_app();
    measurement_cache::instance().reset();
    bus_utilization_panel panel(nullptr, nullptr);
    for (int i = 0; i < 3; ++i) panel.indicator(i)->resize(400, 60);
    std::vector<QImage> before_any;
    for (int i = 0; i < 3; ++i) before_any.push_back(panel.indicator(i)->render());
    const auto report = [](uint16_t now, uint16_t minute, uint16_t maximum) {
        auto u = std::make_shared<km::bus_utilisation_report_t>();
        u->now_permyriad = now;
        u->last_minute_permyriad = minute;
        u->maximum_permyriad = maximum;
        u->max_occupied_ms = 42;
        std::lock_guard guard(measurement_cache::instance().mutex);
        measurement_cache::instance().utilisation = u;
    };
    report(1234, 5000, 7500);
    panel.load_from_settings(0);
    EXPECT_DOUBLE_EQ(panel.indicator(0)->shown_percent(), 12.34);
    EXPECT_DOUBLE_EQ(panel.indicator(1)->shown_percent(), 50.0);
    EXPECT_DOUBLE_EQ(panel.indicator(2)->shown_percent(), 75.0);
    EXPECT_EQ(panel.indicator(2)->band(), 2);
    EXPECT_NE(panel.indicator(2)->render(), before_any[2]) << "a figure shown";
    const double shown[] = {12.34, 50.0, 75.0};
    const int bands[] = {0, 1, 2};
    std::vector<QImage> with_figures;
    for (int i = 0; i < 3; ++i) with_figures.push_back(panel.indicator(i)->render());

    report(0xFFFF, 0xFFFF, 0xFFFF);
    panel.load_from_settings(0);
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        EXPECT_DOUBLE_EQ(panel.indicator(i)->shown_percent(), shown[i]);
        EXPECT_EQ(panel.indicator(i)->band(), bands[i]);
        EXPECT_EQ(panel.indicator(i)->render(), with_figures[size_t(i)]) << "drawn as before";
    }
    measurement_cache::instance().reset();
}

// The states the utilisation panel sets (index 0 now, 1 last minute, 2
// maximum, 3 longest occupation): an absent utilisation (0xFFFF) leaves its
// wedge and its state as they were; an absent occupation
// (0xFFFFFFFF) is beyond every threshold, red and an error.
TEST(MeasurementPanels, UtilisationStatesAndAbsentValues)
{
    page_test_app();
    bus_utilization_panel panel(nullptr, nullptr);
    const auto state_of = [](unsigned index) {
        measurement_cache& m = measurement_cache::instance();
        std::lock_guard guard(m.mutex);
        return m.bus_condition_errors.test(index) ? 2 : m.bus_condition_warnings.test(index) ? 1 : 0;
    };
    const uint16_t absent = 0xFFFF;
    const struct {
        uint16_t now, minute, maximum;
        uint32_t occupied_ms;
        int now_state, minute_state, maximum_state, occupied_state;
        double now_percent;
        int occupied_band;
    } steps[] = {
        {7500, 5000, 4999, 299, 2, 1, 0, 0, 75.0, 0},
        {absent, absent, absent, 300, 2, 1, 0, 1, 75.0, 1},
        {4999, absent, 7500, 1000, 0, 1, 2, 2, 49.99, 2},
        {absent, 5000, absent, 0xFFFFFFFF, 0, 1, 2, 2, 49.99, 2},
    };
    measurement_cache::instance().reset();
    for (const auto& st : steps) {
        SCOPED_TRACE(st.occupied_ms);
        {
            auto u = std::make_shared<km::bus_utilisation_report_t>();
            u->now_permyriad = st.now;
            u->last_minute_permyriad = st.minute;
            u->maximum_permyriad = st.maximum;
            u->max_occupied_ms = st.occupied_ms;
            std::lock_guard guard(measurement_cache::instance().mutex);
            measurement_cache::instance().utilisation = u;
        }
        panel.load_from_settings(0);
        EXPECT_EQ(state_of(0), st.now_state);
        EXPECT_EQ(state_of(1), st.minute_state);
        EXPECT_EQ(state_of(2), st.maximum_state);
        EXPECT_EQ(state_of(3), st.occupied_state);
        EXPECT_DOUBLE_EQ(panel.indicator(0)->shown_percent(), st.now_percent);
        EXPECT_EQ(panel.occupied()->band(), st.occupied_band);
    }
    EXPECT_EQ(panel.occupied()->text(), QStringLiteral(">30days")) << "0xFFFFFFFF ms read as a time";
    measurement_cache::instance().reset();
}

// The occupied time in the panel: the label picture at the control's
// origin, its label in the band's colour (below 300 ms black, below 1000 ms
// orange, then red), the time right-aligned in black in the frame its
// width L gives (0.9 L, 0.024 L, 0.35 L wide, 0.12 L high); the Reset button
// to its right in the same row; the fixed picture, a thin rule, between the
// wedges and the occupied time.
TEST(MeasurementDrawings, OccupiedTimeIndicatorDrawsTheLabelAndTheTime)
{
    page_test_app();
    measurement_cache::instance().reset();
    bus_utilization_panel panel(nullptr, nullptr);
    panel.resize(560, 420);
    panel.QWidget::show();
    QApplication::processEvents();
    bus_occupied_time_indicator* occupied = panel.occupied();
    ASSERT_NE(occupied, nullptr);
    EXPECT_EQ(occupied->property("dlg_item_id").toInt(), 5019);
    EXPECT_EQ(occupied->label(), QStringLiteral("Maximal belegte Zeit"));
    const int L = occupied->label_rect().width();
    EXPECT_EQ(occupied->label_rect().topLeft(), QPoint(0, 0));
    const auto nearest = [](double v) { return int(std::lround(v)); };
    // The label drawing at the screen's scale (it is made for 192 dpi), with
    // room for the time's frame beside it.
    const auto drawing = load_builtin_drawing(7);
    ASSERT_TRUE(drawing);
    EXPECT_EQ(L, std::min(nearest(drawing->width * occupied->logicalDpiX() / 192.0), nearest(occupied->width() / 1.25)));
    EXPECT_LE(nearest(1.25 * L), occupied->width() + 1) << "the time's frame inside the control";
    EXPECT_EQ(occupied->text_frame(), QRect(nearest(0.9 * L), nearest(0.024 * L), nearest(0.35 * L), nearest(0.12 * L)));
    EXPECT_EQ(occupied->font().pixelSize(), nearest(0.12 * L));
    EXPECT_EQ(occupied->font().weight(), QFont::Normal);

    QPushButton* reset = panel.reset_button();
    ASSERT_NE(reset, nullptr);
    const QRect o = occupied->geometry(), b = reset->geometry();
    EXPECT_GE(b.left(), o.right()) << "Reset right of the occupied time";
    EXPECT_TRUE(b.top() < o.bottom() && o.top() < b.bottom()) << "in the same row";

    // The label's own part, clear of the time (which may reach a little
    // left of its frame).
    const QRect label_area(0, 0, nearest(0.8 * L), occupied->label_rect().height());
    const struct {
        uint32_t ms;
        const char* text;
        QColor band;
    } cases[] = {{299, "299ms", Qt::black}, {300, "300ms", QColor(0xFF, 0xA5, 0x00)},
                 {1000, "1.0s", QColor(0xFF, 0x00, 0x00)}, {42, "42ms", Qt::black}};
    auto* u = new km::bus_utilisation_report_t();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.ms);
        u->max_occupied_ms = c.ms;
        {
            std::lock_guard guard(measurement_cache::instance().mutex);
            measurement_cache::instance().utilisation = std::make_shared<km::bus_utilisation_report_t>(*u);
        }
        panel.load_from_settings(0);
        EXPECT_EQ(occupied->text(), QString::fromLatin1(c.text));
        const QImage image = occupied->render();
        EXPECT_GT(pixels_near(image, label_area, c.band), 20) << "the label in the band's colour";
        for (const QColor other : {QColor(Qt::black), QColor(0xFF, 0xA5, 0x00), QColor(0xFF, 0x00, 0x00)})
            if (other != c.band) EXPECT_EQ(pixels_near(image, label_area, other), 0);
        const QRect frame = occupied->text_frame();
        EXPECT_GT(pixels_near(image, frame, Qt::black), 3) << "the time in the frame";
        // Right-aligned: the text ends at the frame's right edge.
        int last = -1;
        for (int x = frame.left(); x <= std::min(frame.right(), image.width() - 1); ++x)
            if (pixels_near(image, QRect(x, frame.top(), 1, frame.height()), Qt::black) > 0) last = x;
        EXPECT_GE(last, frame.right() - nearest(0.02 * L)) << "right-aligned in the frame";
    }
    delete u;
    EXPECT_FALSE(occupied->set_sample(42)) << "the same value draws nothing";

    bus_fixed_picture* rule = panel.fixed_picture();
    ASSERT_NE(rule, nullptr);
    EXPECT_EQ(rule->property("dlg_item_id").toInt(), 5021);
    EXPECT_GT(rule->geometry().top(), panel.indicator(2)->geometry().bottom()) << "below the wedges";
    EXPECT_LT(rule->geometry().bottom(), occupied->geometry().top()) << "above the occupied time";
    // Drawing 8 as one item at the control's origin, at its own size: the
    // rule runs along the picture and the control beyond it stays clear.
    const QImage line = rule->render();
    const std::optional<xml_drawing> d = load_builtin_drawing(8);
    ASSERT_TRUE(d);
    shared_picture picture;
    d->render(picture);
    ASSERT_TRUE(picture.has_image());
    const int picture_width = picture.image->width();
    EXPECT_EQ(rule->height(), picture.image->height()) << "as high as the picture";
    ASSERT_GT(line.width(), picture_width + 10) << "a control wider than its picture";
    const int middle = line.height() / 2;
    int drawn = 0, beyond = 0;
    for (int x = 0; x < line.width(); ++x) (x < picture_width ? drawn : beyond) += line.pixelColor(x, middle).alpha() > 0;
    EXPECT_GT(drawn, picture_width * 3 / 4) << "the rule along the picture";
    EXPECT_EQ(beyond, 0) << "not stretched";
    EXPECT_EQ(line.pixelColor(picture_width / 2, 0).alpha(), 0) << "thin: clear above it";
    measurement_cache::instance().reset();
}

// The level bars' scales at the boundaries and beyond, and the markers'
// places from them.
TEST(MeasurementDrawings, SignalLevelScales)
{
    const double H = 1000;
    const struct {
        bool high;
        double volts, t;
    } heights[] = {{true, 9.5, 203},  {true, 11.5, 421}, {true, 25.0, 1000}, {true, 30.0, 1000}, {true, 8.0, 0},
                   {true, 5.0, 0},    {true, 8.75, 101.5}, {true, 10.5, 312}, {true, 16.0, 667.24},
                   {false, 4.5, 580}, {false, 6.5, 800}, {false, 8.0, 1000}, {false, 0.01, 0}, {false, 0.0, 0},
                   {false, 12.0, 1000}, {false, 5.5, 690}, {false, 7.25, 900}};
    for (const auto& h : heights)
        EXPECT_NEAR(signal_level_height(h.high, h.volts, H), h.t, 0.05) << (h.high ? "high " : "low ") << h.volts;
    EXPECT_EQ(signal_marker_centre(10, 200, signal_level_height(true, 9.5, 200)), 169) << "10 + 159.4";
    EXPECT_EQ(signal_marker_centre(10, 200, signal_level_height(true, 30.0, 200)), 10) << "at the top";

    // Value texts: centred on their markers, pushed apart when they meet,
    // and kept below the control's top.
    EXPECT_EQ(signal_text_tops(20, 60, 14), std::make_pair(13, 53));
    EXPECT_EQ(signal_text_tops(50, 55, 14), std::make_pair(33, 58));
    EXPECT_EQ(signal_text_tops(3, 8, 14), std::make_pair(0, 25));
}

// The signal integrity panel draws its readings on the two bars: markers at
// the scale's heights, texts with the unclamped values, none for absent ones.
TEST(MeasurementDrawings, SignalPanelDrawsTheReadings)
{
    page_test_app();
    measurement_cache& c = measurement_cache::instance();
    c.reset();
    {
        std::lock_guard guard(c.mutex);
        c.voltage_range = std::make_shared<km::bus_voltage_range_t>(km::bus_voltage_range_t{30000, 11500, 400, 0});
    }
    bus_signal_integrity_panel panel(nullptr, nullptr);
    panel.resize(700, 300);
    panel.QWidget::show();
    QApplication::processEvents();
    panel.load_from_settings(0);
    bus_signal_scale* high = panel.high_level();
    const QRect bar = high->bar();
    ASSERT_GT(bar.height(), 50);
    ASSERT_TRUE(high->marker_centre(0) && high->marker_centre(1));
    EXPECT_EQ(*high->marker_centre(0), bar.top()) << "30 V drawn at 25 V, the top";
    EXPECT_EQ(*high->marker_centre(1), bar.top() + static_cast<int>(std::lround(bar.height() - 0.421 * bar.height())));
    EXPECT_EQ(high->value_text(0), QStringLiteral("30.0V"));
    EXPECT_EQ(high->value_text(1), QStringLiteral("11.5V"));
    const QImage image = high->render();
    // Right of the bar each marker's line, in the marker's colour, on its
    // centre row or the one above (a thin line drawn at the screen's scale).
    for (int i = 0; i < 2; ++i) {
        bool drawn = false;
        for (const int y : {*high->marker_centre(i), *high->marker_centre(i) - 1}) {
            const QColor c = image.pixelColor(bar.right() + 6, y);
            const QColor m = bus_signal_scale::marker_colour();
            drawn = drawn || (c.alpha() >= 64 && std::abs(c.red() - m.red()) <= 8 && std::abs(c.green() - m.green()) <= 8 &&
                              std::abs(c.blue() - m.blue()) <= 8);
        }
        EXPECT_TRUE(drawn) << i;
    }
    // Each text level with its marker unless the two met.
    const int h = high->text_frame(1).height();
    EXPECT_EQ(high->text_frame(1).top(), *high->marker_centre(1) - h / 2);

    bus_signal_scale* low = panel.low_level();
    ASSERT_TRUE(low->marker_centre(0));
    EXPECT_FALSE(low->marker_centre(1)) << "a reading of 0 hides its marker";
    EXPECT_EQ(low->value_text(0), QStringLiteral("0.4V"));
    EXPECT_TRUE(low->value_text(1).isEmpty());
    const QRect low_bar = low->bar();
    EXPECT_EQ(*low->marker_centre(0), low_bar.top() + static_cast<int>(std::lround(low_bar.height() -
                                                                                   signal_level_height(false, 0.4, low_bar.height()))));
    // Both scales are picture controls: the scale and the two markers are
    // items 0 to 2 (a marker shown only for a reading), the values text
    // items 0 and 1, right-aligned, black, in the regular weight.
    const struct {
        int id;
        bool second_marker;
        const wchar_t* texts[2];
    } controls[] = {{5014, true, {L"30.0V", L"11.5V"}}, {5015, false, {L"0.4V", L""}}};
    for (const auto& k : controls) {
        SCOPED_TRACE(k.id);
        auto* control = dynamic_cast<adv_picture_ctrl*>(find_dlg_item(&panel, k.id));
        ASSERT_TRUE(control);
        EXPECT_EQ(control->item_count(), 3);
        EXPECT_NE(control->item_flags(1) & item_visible, 0);
        EXPECT_EQ((control->item_flags(2) & item_visible) != 0, k.second_marker);
        ASSERT_EQ(control->text_items.size(), 2u);
        for (size_t i = 0; i < 2; ++i) {
            EXPECT_EQ(control->text_items[i].text, k.texts[i]) << i;
            EXPECT_EQ(control->text_items[i].colour & 0xFFFFFF, 0u) << i;
            EXPECT_NE(control->text_items[i].format & Qt::AlignRight, 0) << i;
        }
        EXPECT_EQ(control->font().weight(), QFont::Normal);
    }
    c.reset();
}

// The scales are the built-in drawings 11 (high) and 12 (low), their bars
// stretched over the bar's rectangle: green, orange and red at the heights
// the marker formula gives (high: red below 0.203 H, orange to 0.421 H;
// low: green to 0.58 H, orange to 0.8 H, red above). The markers are
// drawing 13, a line across the bar ending in a pin, centred at the reading.
TEST(MeasurementDrawings, SignalScalesAreTheirDrawingsWithPinMarkers)
{
    page_test_app();
    const QRgb green = 0xff43a047, orange = 0xffffa600, red = 0xffdb4437;
    const struct {
        bool high;
        double share;  // of the bar's height above its bottom
        QRgb colour;
    } points[] = {{true, 0.9, green}, {true, 0.5, green}, {true, 0.3, orange}, {true, 0.1, red},
                  {false, 0.9, red},  {false, 0.7, orange}, {false, 0.3, green}, {false, 0.05, green}};
    for (const auto& c : points) {
        SCOPED_TRACE(std::string(c.high ? "high " : "low ") + std::to_string(c.share));
        bus_signal_scale scale(c.high, nullptr);
        scale.resize(150, 400);
        // Shown, so that the control lays its items out for its size.
        scale.show();
        const QRect b = scale.bar();
        const QImage image = scale.render();
        const int y = b.top() + static_cast<int>(std::lround(b.height() * (1 - c.share)));
        EXPECT_EQ(image.pixel(b.center().x(), y), c.colour);
    }

    bus_signal_scale scale(true, nullptr);
    scale.resize(150, 400);
    scale.show();
    scale.set_readings(10500, 0);
    const QRect b = scale.bar();
    const QImage image = scale.render();
    ASSERT_TRUE(scale.marker_centre(0));
    EXPECT_FALSE(scale.marker_centre(1));
    const int c = *scale.marker_centre(0);
    const double H = b.height(), t = 0.203 * H + (0.421 * H - 0.203 * H) * (10.5 - 9.500001) * 0.5;
    EXPECT_EQ(c, b.top() + static_cast<int>(std::lround(H - t)));
    // Dark: the pin's colour drawn with at least a quarter of its cover.
    const auto dark = [&](int x, int y) {
        const QRgb v = image.pixel(x, y);
        return qAlpha(v) >= 64 && qRed(v) < 0x80 && qGreen(v) < 0x80 && qBlue(v) < 0x80;
    };
    // The line across the bar (darker than the bar beside it) and on to the
    // pin, thin, at the centre.
    const auto grey = [&](int x, int y) { return qGray(image.pixel(x, y)); };
    const int x = b.center().x();
    EXPECT_LT(std::min(grey(x, c), grey(x, c - 1)), grey(x, c - 3) - 20);
    EXPECT_EQ(grey(x, c + 3), grey(x, c - 3)) << "the bar's own colour beside the line";
    EXPECT_TRUE(dark(b.right() + 3, c) || dark(b.right() + 3, c - 1));
    EXPECT_FALSE(dark(b.right() + 3, c - 3));
    EXPECT_FALSE(dark(b.right() + 3, c + 3));
    // The pin's body (units 112..127 of 128, as wide as the bar is 50 units)
    // spans the drawing's 32 units of height, centred at the reading.
    const int body = b.left() + static_cast<int>(std::lround(120.0 * b.width() / 50));
    int first = -1, last = -1;
    for (int y = 0; y < image.height(); ++y)
        if (dark(body, y)) {
            if (first < 0) first = y;
            last = y;
        }
    ASSERT_GE(first, 0);
    EXPECT_NEAR(last - first + 1, 32.0 * b.width() / 50, 2);
    EXPECT_NEAR((first + last) / 2.0, c, 1.0);
    EXPECT_GT(scale.text_frame(0).left(), body) << "the value text right of the pin";
}

// The frame statistics as percentages of all counted frames; with no frame
// counted yet all four texts are empty, whatever the other counters hold.
TEST(MeasurementPanels, FrameHealthIsEmptyWhileNoFrameIsCounted)
{
    page_test_app();
    measurement_cache& c = measurement_cache::instance();
    const struct {
        km::frame_count_t counts;
        const char* rows[4];
    } cases[] = {
        {{200, 1, 0, 2, 3, 1}, {"0.50%", "0.00%", "1.00%", "1.50% / 0.50%"}},
        {{0, 1, 0, 2, 3, 1}, {"", "", "", ""}},
        {{0, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF}, {"", "", "", ""}},
    };
    bus_signal_integrity_panel panel(nullptr, nullptr);
    for (const auto& k : cases) {
        SCOPED_TRACE(k.counts.total_frames);
        c.reset();
        {
            std::lock_guard guard(c.mutex);
            c.frame_count = std::make_shared<km::frame_count_t>(k.counts);
        }
        panel.load_from_settings(0);
        for (int i = 0; i < 4; ++i) EXPECT_EQ(panel.frame_row(i)->text(), QString::fromLatin1(k.rows[i])) << i;
    }
    // An empty cache holds counters of 0xFFFFFFFF: the total is not 0, so
    // each share is computed and reads 100.00%.
    c.reset();
    panel.load_from_settings(0);
    const char* const empty_cache[] = {"100.00%", "100.00%", "100.00%", "100.00% / 100.00%"};
    for (int i = 0; i < 4; ++i) EXPECT_EQ(panel.frame_row(i)->text(), QString::fromLatin1(empty_cache[i])) << i;
    c.reset();
}

// Reset on the utilisation and on the signal panel asks the interface to
// start its statistics again and shows the wait cursor for 360 ms (longer
// than one poll) without holding up the window.
TEST(MeasurementPanels, ResetOfUtilisationAndFrameHealthWaits)
{
    page_test_app();
    measurement_cache::instance().reset();
    bus_utilization_panel utilisation(nullptr, nullptr);
    bus_signal_integrity_panel signal(nullptr, nullptr);
    ASSERT_NE(signal.reset_button(), nullptr);
    EXPECT_EQ(signal.reset_button()->property("dlg_item_id").toInt(), 5013);
    // The signal panel's other controls by their dialog ids.
    EXPECT_EQ(find_dlg_item(&signal, 5014), signal.high_level());
    EXPECT_EQ(find_dlg_item(&signal, 5015), signal.low_level());
    for (int i = 0; i < 4; ++i) EXPECT_EQ(find_dlg_item(&signal, 5020 + i), signal.frame_row(i)) << i;
    for (int id : {5010, 5011, 5012, 5016, 5017, 5018, 5019}) EXPECT_NE(find_dlg_item(&signal, id), nullptr) << id;
    auto& r = measurements_io::reader();
    const struct {
        QPushButton* button;
        std::atomic<bool>* flag;
    } cases[] = {{utilisation.reset_button(), &r.reset_utilisation_requested},
                 {signal.reset_button(), &r.reset_counters_requested}};
    for (const auto& k : cases) {
        r.reset_utilisation_requested = r.reset_voltage_requested = r.reset_counters_requested = false;
        ASSERT_EQ(QGuiApplication::overrideCursor(), nullptr);
        k.button->click();
        EXPECT_TRUE(k.flag->load());
        EXPECT_TRUE(wait_cursor_shown());
        const qint64 took = wait_cursor_time();
        EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
        EXPECT_GE(took, 300);
        EXPECT_LT(took, 1500);
    }
    r.reset_utilisation_requested = r.reset_voltage_requested = r.reset_counters_requested = false;
}

// The utilisation panel is 123 dialog units high; its column lies 5 dialog
// units in from either side of the group box, with 4 dialog units of room
// below the occupied time.
TEST(MeasurementPanels, UtilisationPanelHeightAndMargins)
{
    page_test_app();
    measurement_cache::instance().reset();
    bus_utilization_panel panel(nullptr, nullptr);
    panel.resize(560, 420);
    panel.QWidget::show();
    QApplication::processEvents();
    EXPECT_EQ(panel.height(), dialog_units_to_pixels_y(&panel, 123));
    QWidget* body = panel.occupied()->parentWidget();
    auto* group = qobject_cast<QGroupBox*>(body->parentWidget());
    ASSERT_NE(group, nullptr);
    EXPECT_EQ(body->x() - group->contentsRect().x(), dialog_units_to_pixels_x(&panel, 5));
    EXPECT_EQ(group->contentsRect().right() - body->geometry().right(), dialog_units_to_pixels_x(&panel, 5));
    EXPECT_GE(body->height() - 1 - panel.occupied()->geometry().bottom(), dialog_units_to_pixels_y(&panel, 4));
    for (int i = 0; i < 3; ++i) EXPECT_GT(panel.indicator(i)->height(), 0) << i;
    EXPECT_EQ(panel.occupied()->height(), panel.occupied()->heightForWidth(panel.occupied()->width())) << "shown whole";
    EXPECT_LE(panel.reset_button()->geometry().bottom(), body->height() - 1) << "Reset whole";
}

// The utilisation group holds only its controls: the three wedges, the
// fixed picture and the occupied time in one column across the group, the
// Reset button to the right of the occupied time; no text of its own
// beside a wedge.
TEST(MeasurementPanels, UtilisationPanelHoldsOnlyItsControls)
{
    page_test_app();
    measurement_cache::instance().reset();
    bus_utilization_panel panel(nullptr, nullptr);
    panel.resize(560, 420);
    panel.QWidget::show();
    QApplication::processEvents();
    QWidget* body = panel.occupied()->parentWidget();
    std::vector<int> ids;
    for (QWidget* w : body->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        ids.push_back(w->property("dlg_item_id").toInt());
    std::sort(ids.begin(), ids.end());
    EXPECT_EQ(ids, (std::vector<int>{5016, 5017, 5018, 5019, 5020, 5021}));
    for (int i = 0; i < 3; ++i) EXPECT_EQ(panel.indicator(i)->geometry().width(), body->width()) << i;
    EXPECT_EQ(panel.fixed_picture()->geometry().width(), body->width());
    EXPECT_GT(panel.reset_button()->x(), panel.occupied()->geometry().right());
    EXPECT_LT(panel.reset_button()->y(), panel.occupied()->geometry().bottom());
}

// The measurement page and the astro time switch's page start at the size
// of their shared template, 414 x 128 dialog units.
TEST(MeasurementPanels, ModularPagesStartAtTheirTemplateSize)
{
    page_test_app();
    measurement_cache::instance().reset();
    CommonDeviceMainPage page;
    dali_bus_measurement_page measurement(&page, nullptr);
    dali2_psrtc_page time_switch(&page, nullptr);
    dali2_radio_main_parameters_panel radio(&page, nullptr);
    dali2_rtc_sequencer_app_page sequencer(&page, nullptr);
    dali_bus_page bus(&page, nullptr);
    for (QWidget* w : std::initializer_list<QWidget*>{&measurement, &time_switch, &radio, &sequencer, &bus})
        EXPECT_EQ(w->size(), QSize(dialog_units_to_pixels_x(w, 414), dialog_units_to_pixels_y(w, 128)))
            << w->metaObject()->className();
}

// On the measurement page the utilisation panel takes half of the room its
// host gives (the host less 12 dialog units of margin); its group box fills
// it less 4 dialog units a side.
TEST(MeasurementPanels, UtilisationPanelTakesHalfTheHostWidth)
{
    page_test_app();
    measurement_cache::instance().reset();
    install_bus_measurement_page();
    CommonDeviceMainPage page;
    for (const int width : {1100, 1400}) {
        SCOPED_TRACE(width);
        dali_bus_measurement_page host(&page, nullptr);
        host.resize(width, 900);
        QWidget* panel = host.get_or_create_panel(bus_utilization_panel::panel_id)->widget();
        ASSERT_TRUE(panel);
        panel->show();
        QApplication::processEvents();
        const int room = host.width() - dialog_units_to_pixels_x(&host, 12);
        EXPECT_EQ(panel->width(), room * 6 / 12);
        QWidget* group = find_dlg_item(panel, 1602);
        ASSERT_TRUE(qobject_cast<QGroupBox*>(group));
        EXPECT_EQ(group->width(), panel->width() - 2 * dialog_units_to_pixels_x(panel, 4));
        EXPECT_EQ(group->x(), dialog_units_to_pixels_x(panel, 4));
    }
}

// The signal panel's boxes: High Level, Low Level and Frame Health 5 dialog
// units in from the group box's sides and 4 apart; Reset 4 dialog units
// under Frame Health; the statistics rows 4 dialog units apart, the first 4
// below the box's top.
TEST(MeasurementPanels, SignalPanelBoxesKeepTheirDialogUnitGaps)
{
    page_test_app();
    measurement_cache::instance().reset();
    bus_signal_integrity_panel panel(nullptr, nullptr);
    panel.resize(900, panel.height());
    panel.QWidget::show();
    QApplication::processEvents();
    QWidget* group = find_dlg_item(&panel, 1602);
    ASSERT_TRUE(group);
    const auto in_group = [group](QWidget* w) { return QRect(w->mapTo(group, QPoint(0, 0)), w->size()); };
    const QRect content = group->contentsRect();
    QWidget* high = panel.high_level()->parentWidget();
    QWidget* low = panel.low_level()->parentWidget();
    QWidget* health = panel.frame_row(0)->parentWidget();
    const QRect h = in_group(high), l = in_group(low), f = in_group(health), r = in_group(panel.reset_button());
    const int x4 = dialog_units_to_pixels_x(&panel, 4), x5 = dialog_units_to_pixels_x(&panel, 5);
    const int y4 = dialog_units_to_pixels_y(&panel, 4);
    EXPECT_EQ(h.left() - content.left(), x5);
    EXPECT_EQ(l.left() - h.right() - 1, x4);
    EXPECT_EQ(f.left() - l.right() - 1, x4);
    EXPECT_EQ(content.right() - f.right(), x5);
    EXPECT_EQ(r.top() - f.bottom() - 1, y4);
    const QRect inside = health->contentsRect();
    EXPECT_EQ(panel.frame_row(0)->y() - inside.top(), y4);
    for (int i = 1; i < 4; ++i)
        EXPECT_EQ(panel.frame_row(i)->y() - panel.frame_row(i - 1)->geometry().bottom() - 1, y4) << i;
}

// The signal integrity panel is 123 dialog units high and takes two thirds
// (8 of 12) of the room its host gives; its group box fills it less 4
// dialog units a side.
TEST(MeasurementPanels, SignalPanelIsTwoThirdsOfTheHostAnd123High)
{
    page_test_app();
    measurement_cache::instance().reset();
    install_bus_measurement_page();
    CommonDeviceMainPage page;
    for (const int width : {1200, 1500}) {
        SCOPED_TRACE(width);
        dali_bus_measurement_page host(&page, nullptr);
        host.resize(width, 900);
        QWidget* panel = host.get_or_create_panel(bus_signal_integrity_panel::panel_id)->widget();
        ASSERT_TRUE(panel);
        panel->show();
        QApplication::processEvents();
        const int room = host.width() - dialog_units_to_pixels_x(&host, 12);
        EXPECT_EQ(panel->width(), room * 8 / 12);
        EXPECT_EQ(panel->height(), dialog_units_to_pixels_y(panel, 123));
        QWidget* group = find_dlg_item(panel, 1602);
        ASSERT_TRUE(qobject_cast<QGroupBox*>(group));
        EXPECT_EQ(group->width(), panel->width() - 2 * dialog_units_to_pixels_x(panel, 4));
        EXPECT_EQ(group->x(), dialog_units_to_pixels_x(panel, 4));
    }
}

// Not run by default: the PNG goes to the artefacts folder under Xvfb.
TEST(BusMeasurementPage, DISABLED_Screenshot)
{
    page_test_app();
    fill_cache();
    QWidget page;
    auto* grid = new QGridLayout(&page);
    auto* status = new bus_status_panel(nullptr, &page);
    auto* utilisation = new bus_utilization_panel(nullptr, &page);
    auto* voltage = new bus_voltage_panel(nullptr, &page);
    auto* signal = new bus_signal_integrity_panel(nullptr, &page);
    auto* current = new bus_current_panel(nullptr, &page);
    grid->addWidget(status, 0, 0, 1, 2);
    grid->addWidget(utilisation, 1, 0);
    grid->addWidget(voltage, 1, 1);
    grid->addWidget(signal, 2, 0);
    grid->addWidget(current, 2, 1);
    for (DeviceSubpageInterface* p : std::initializer_list<DeviceSubpageInterface*>{utilisation, voltage, signal, current, status})
        p->load_from_settings(0);
    page.resize(900, 640);
    page.show();
    QApplication::processEvents();
    const char* dir = std::getenv("DEVICE_PAGE_SCREENSHOT_DIR");
    ASSERT_TRUE(dir);
    QDir().mkpath(dir);
    const QString file = QDir(dir).filePath("bus_measurement_page.png");
    ASSERT_TRUE(page.grab().save(file));
}

}  // namespace

// A measurement page whose main page has no network does nothing when it
// becomes active: no polling starts and no panel is created or told.
TEST(BusMeasurementPage, WithoutNetworkActivationDoesNothing)
{
    page_test_app();
    CommonDeviceMainPage page;
    dali_bus_measurement_page measurement(&page, nullptr);
    ASSERT_FALSE(measurement.get_network());
    measurement.set_active(true);
    EXPECT_FALSE(measurement.polling());
    EXPECT_TRUE(measurement.created().empty());
    measurement.set_active(false);
    EXPECT_TRUE(measurement.created().empty());
}

// The main page takes its tabs out of use during a read and after a failed
// one: the measurement page's panels go with it, and come back with it.
TEST(BusMeasurementPage, ItsPanelsFollowThePagesDisableAndEnable)
{
    page_test_app();
    install_bus_measurement_page();
    measurement_cache::instance().reset();
    CommonDeviceMainPage page;
    dali_bus_measurement_page measurement(&page, nullptr);
    auto* current = dynamic_cast<bus_current_panel*>(measurement.get_or_create_panel(184).get());
    ASSERT_TRUE(current);
    for (const bool on : {false, true}) {
        on ? measurement.enable_controls() : measurement.disable_controls();
        EXPECT_EQ(current->load_test()->isEnabled(), on);
        EXPECT_EQ(current->max_current_test()->isEnabled(), on);
    }
}

// The current panel's rows sit 5 dialog units inside its group box.
TEST(MeasurementPanels, CurrentRowsAreInsetFiveDialogUnits)
{
    page_test_app();
    bus_current_panel current(nullptr, nullptr);
    current.resize(800, current.height());
    static_cast<QWidget&>(current).show();
    QApplication::processEvents();
    auto* group = qobject_cast<QGroupBox*>(find_dlg_item(&current, 1602));
    ASSERT_TRUE(group);
    QWidget* caption = find_dlg_item(&current, 5007);
    ASSERT_TRUE(caption);
    EXPECT_EQ(caption->mapTo(group, QPoint(0, 0)).x() - group->contentsRect().left(),
              dialog_units_to_pixels_x(&current, 5));
    QWidget* button = current.max_current_test();
    EXPECT_EQ(group->contentsRect().right() - (button->mapTo(group, QPoint(0, 0)).x() + button->width() - 1),
              dialog_units_to_pixels_x(&current, 5));
}

// The voltage and signal-integrity panels are made on their template 526.
TEST(MeasurementPanels, VoltageAndSignalPanelsTakeTemplate526)
{
    page_test_app();
    bus_voltage_panel voltage(nullptr, nullptr);
    bus_signal_integrity_panel signal(nullptr, nullptr);
    EXPECT_EQ(get_dialog_template_id(&voltage), 526);
    EXPECT_EQ(get_dialog_template_id(&signal), 526);
}
