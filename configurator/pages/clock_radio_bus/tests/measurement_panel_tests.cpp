// The bus measurement panels over the cache: bands, absent values, the
// current tests' texts, and a screenshot of the page's panels.

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QWidget>

#include <cstdlib>

#include "configurator/pages/clock_radio_bus/bus_measurement/measurement_page.h"
#include "configurator/pages/framework/tests/page_test_bench.h"
#include "configurator/profile/profile_settings.h"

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
    EXPECT_EQ(reserve({100, 110, 119}), L"<24mA");
    EXPECT_EQ(reserve({0xFF, 0xFF, 0xFF}), L"testing\u2026") << "started, no event yet";
    EXPECT_EQ(current_reserve_text(std::nullopt), L"-");
    // The program running in English says it in English.
    const int language = settings().language_id;
    settings().language_id = 1;
    EXPECT_EQ(reserve({100, 100, 121}), L"at least 30mA");
    settings().language_id = language;
    EXPECT_EQ(percent_of_text(1, 0xFFFFFFFF), L"\u2013");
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
    } times[] = {{299, 0, L"299ms"}, {300, 1, L"300ms"}, {1000, 2, L"1.0s"}, {90'000, 2, L"1.5min"},
                 {5'400'000, 2, L"1.5h"}, {172'800'000, 2, L"2.0days"}, {2'600'000'000u, 2, L">30days"}};
    for (const auto& t : times) {
        EXPECT_EQ(occupied_time_band(t.ms), t.band) << t.ms;
        EXPECT_EQ(short_duration_text(t.ms), t.text) << t.ms;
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
    EXPECT_FALSE(indicator.set_sample(0xFFFF)) << "absent: left as it was";
    EXPECT_DOUBLE_EQ(indicator.shown_percent(), 75.0);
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
    EXPECT_EQ(voltage.minimum()->text().toStdWString(), L"\u2013");
    EXPECT_EQ(utilisation.now()->text().toStdWString(), L"\u2013");
    EXPECT_EQ(status.errors()->text(), QStringLiteral("0 Fehler"));
    EXPECT_EQ(status.warnings()->text(), QStringLiteral("0 Warnungen"));
    EXPECT_EQ(status.state(), 0);

    fill_cache();
    voltage.load_from_settings(0);
    utilisation.load_from_settings(0);
    status.load_from_settings(0);
    EXPECT_EQ(voltage.gauge()->voltage(), 16400);
    EXPECT_EQ(voltage.maximum()->text(), QStringLiteral("22.6V"));
    EXPECT_EQ(utilisation.now()->text(), QStringLiteral("12.34%"));
    EXPECT_EQ(status.errors()->text(), QStringLiteral("1 Fehler")) << "maximum voltage";
    EXPECT_EQ(status.warnings()->text(), QStringLiteral("2 Warnungen")) << "minimum voltage and maximum utilisation";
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
