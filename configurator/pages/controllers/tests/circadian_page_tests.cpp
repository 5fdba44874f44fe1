// The circadian controller's page offscreen against its simulated twin:
// Read fills the clock, time zone and table, an edit marks the page, Write
// sends the time zone and the table, the clock setting checks its year; the
// scene rows and the table's edits; a screenshot under Xvfb.

#include <gtest/gtest.h>

#include <algorithm>

#include <QHeaderView>

#include <QFontMetrics>

#include "configurator/ui/dialog_template.h"
#include "configurator/ui/message_boxes.h"

#include <QDateEdit>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QTimeEdit>
#include <QTreeWidget>

#include <QTimer>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QGuiApplication>
#include <QLineEdit>
#include <QListWidget>
#include <QPixmap>
#include <QSlider>
#include <QTabWidget>

#include <cstdlib>
#include <filesystem>
#include <iterator>

#include "configurator/adapters/edit_settings.h"
#include "configurator/pages/controllers/circadian/circadian_page.h"
#include "configurator/pages/controllers/circadian/circadian_settings.h"
#include "configurator/pages/controllers/controller_pages.h"
#include "configurator/pages/controllers/rotary/rotary_page.h"
#include "configurator/pages/framework/tests/page_test_bench.h"
#include "configurator/simulation/sim_dali1_clock_gear.h"
#include "configurator/ui/control_helpers.h"
#include "configurator/ui/controls.h"
#include "configurator/ui/picture_library.h"
#include "configurator/ui/picture_registry.h"
#include "configurator/catalogue/pictures.h"
#include "configurator/pages/framework/bus_action.h"
#include "common/text/text.h"

namespace {

TEST(CircadianValues, TableTextsLevelsAndDates)
{
    EXPECT_EQ(circadian_panel::row_text(5, 25000), "05:00 - 20000K");
    EXPECT_EQ(circadian_panel::row_text(0, 99), "00:00 - OFF");
    EXPECT_EQ(circadian_panel::row_text(23, 2700), "23:00 - 2700K");
    struct level_row {
        const char* text;
        std::optional<uint8_t> level;
    };
    for (const level_row& r : {level_row{"100", 254}, level_row{"0.1", 1}, level_row{"0", 0}, level_row{"1", 85},
                               level_row{"abc", std::nullopt}, level_row{"0,1", std::nullopt},
                               level_row{"5x", std::nullopt}})
        EXPECT_EQ(circadian_panel::brightness_level(r.text), r.level) << r.text;
    struct date_row {
        int year, month, day;
        bool valid;
    };
    for (const date_row& r : {date_row{2024, 2, 29, true}, date_row{2023, 2, 29, false}, date_row{2000, 2, 29, true},
                              date_row{2100, 2, 29, false}, date_row{2026, 4, 31, false}, date_row{2026, 13, 1, false}})
        EXPECT_EQ((circadian_clock{r.year, r.month, r.day, 12, 0, 0}.valid()), r.valid) << r.year << "-" << r.month << "-" << r.day;
    EXPECT_FALSE((circadian_clock{2026, 1, 1, 24, 0, 0}.valid()));
}

class CircadianPage : public ::testing::Test {
protected:
    void SetUp() override
    {
        page_test_app();
        static const bool installed = [] {
            install_controller_pages();
            return true;
        }();
        (void)installed;
        page_services().read_devices_on_select = [] { return false; };
        auto owned = std::make_unique<SimDALICircadian>();
        owned->short_address = 9;
        twin = owned.get();
        auto& b3 = twin->fixed_banks[3];
        b3[7] = 0x00;
        b3[8] = 0xA8;  // clock and banks
        b3[22] = 0x80;
        b3[23] = 0xFB;  // UTC-05:00
        b3[24] = 4;
        b3[25] = 5;
        auto& data = twin->fixed_banks[4];
        data[3] = 0x80;
        data[4] = 0x86;
        for (unsigned k = 0; k < 24; ++k) {
            data[8 + 2 * k] = static_cast<uint8_t>((2700 + 100 * k) & 0xFF);
            data[9 + 2 * k] = static_cast<uint8_t>((2700 + 100 * k) >> 8);
        }
        b.bus->add_device(std::move(owned));
        device = b.network->get_or_add_sub_device(0, 9, device_class::control_gear);
        device->short_address = 9;
        device->name = L"Circadian";
        device->settings = std::make_shared<DALICircadian_DeviceSettings>();
        page = std::make_unique<DALICircadianProperties>();
        page->resize(1000, 760);
        page->activate(device->id, b.network);
    }
    void TearDown() override { page.reset(); }
    void read() { page->bus_command(page_command::read); }
    void write() { page->bus_command(page_command::apply); }
    DALICircadian_DeviceSettings& held() { return static_cast<DALICircadian_DeviceSettings&>(*device->settings); }

    page_bench b{false};
    SimDALICircadian* twin = nullptr;
    device_ptr device;
    std::unique_ptr<DALICircadianProperties> page;
};

TEST_F(CircadianPage, ReadFillsEditMarksAndWriteSendsZoneAndTable)
{
    read();
    ASSERT_EQ(page->operation_result, 1) << wstring_to_utf8(page->last_message());
    circadian_panel* p = page->body();
    ASSERT_TRUE(p);
    EXPECT_EQ(held().capabilities, 0xA800u);
    EXPECT_EQ(p->time_zone->currentText(), "UTC-05:00");
    EXPECT_TRUE(p->daylight_saving->isChecked());
    EXPECT_TRUE(p->enable->isChecked());
    EXPECT_EQ(p->destination.address & 0xFE, 0x86);
    ASSERT_EQ(p->table->topLevelItemCount(), 24);
    EXPECT_EQ(p->table->topLevelItem(1)->text(0), "01:00 - 2800K");
    EXPECT_EQ(p->device_date->date(), QDate(2026, 1, 1));
    EXPECT_FALSE(p->tabs->isVisibleTo(page.get())) << "the twin reports no scenes bank";
    EXPECT_FALSE(page->is_modified());

    p->table->setCurrentItem(p->table->topLevelItem(2));
    p->colour_edit->setText("0");
    EXPECT_EQ(p->table->topLevelItem(2)->text(0), "02:00 - OFF");
    p->colour_edit->setText("50");  // moves nothing
    EXPECT_EQ(p->colour_slider->value(), 99);
    p->time_zone->setCurrentIndex(23 + 2);
    emit p->time_zone->activated(p->time_zone->currentIndex());
    EXPECT_TRUE(page->is_modified()) << "leaving now asks: the edit is not lost unasked";
    write();
    ASSERT_EQ(page->operation_result, 1) << wstring_to_utf8(page->last_message());
    EXPECT_EQ(twin->fixed_banks[3][23], 2);
    EXPECT_EQ(twin->fixed_banks[4][8 + 4], 0);
    EXPECT_EQ(twin->fixed_banks[4][9 + 4], 0);
    EXPECT_EQ(twin->fixed_banks[4][8 + 6], (2700 + 300) & 0xFF) << "other hours written unchanged";
    EXPECT_EQ(held().colour_temperature[2], 0);
}

// Showing the page reads the device only where its settings need a read:
// after a read, showing it again sends nothing, while Read reads again.
TEST_F(CircadianPage, ShowingThePageAgainReadsOnlyWhereTheSettingsNeedIt)
{
    read();
    ASSERT_EQ(page->operation_result, 1) << wstring_to_utf8(page->last_message());
    b.bus->clear();
    page->read_device();
    EXPECT_EQ(page->operation_result, 1);
    EXPECT_TRUE(b.bus->sent().empty()) << "a device read before is not read again";
    read();
    ASSERT_EQ(page->operation_result, 1);
    EXPECT_FALSE(b.bus->sent().empty()) << "Read reads";
}

TEST_F(CircadianPage, ClockSettingChecksTheYearAndReadsBack)
{
    read();
    ASSERT_EQ(page->operation_result, 1);
    circadian_panel* p = page->body();
    for (int year : {1999, 2300}) {
        b.bus->clear();
        p->set_clock_to_set(QDateTime(QDate(year, 6, 1), QTime(8, 0, 0)));
        page->on_set_clock_clicked();
        EXPECT_TRUE(b.bus->sent().empty()) << year;
    }
    p->set_clock_to_set(QDateTime(QDate(2027, 3, 4), QTime(5, 6, 7)));
    // A device without a short address gets no frame: the unlock and the
    // time would go to every device on the line.
    {
        const uint8_t own = device->short_address;
        device->short_address = 255;
        b.bus->clear();
        string_table_services s;
        std::vector<std::wstring> told;
        s.log_suppressed = [&](const std::wstring& text) { told.push_back(text); };
        install_string_tables(std::move(s));
        batch_read_active = true;
        page->on_set_clock_clicked();
        batch_read_active = false;
        install_string_tables({});
        device->short_address = own;
        EXPECT_TRUE(b.bus->sent().empty());
        ASSERT_EQ(told.size(), 1u);
        EXPECT_NE(told[0].find(L"keine Kurzadresse"), std::wstring::npos);
    }
    b.bus->clear();
    page->on_set_clock_clicked();
    {
        // The time goes in while the other devices are held quiet:
        // INITIALISE before DTR1 := 3, TERMINATE after the relock (0xFF).
        std::vector<uint16_t> words;
        for (const auto& f : b.bus->sent()) words.push_back(static_cast<uint16_t>(f.data & 0xFFFF));
        const auto dtr1 = std::find(words.begin(), words.end(), uint16_t{0xC303});
        ASSERT_NE(dtr1, words.end());
        EXPECT_NE(std::find(words.begin(), dtr1, uint16_t{0xA500}), dtr1);
        const auto relock = std::find(dtr1, words.end(), uint16_t{0xC7FF});
        ASSERT_NE(relock, words.end());
        EXPECT_NE(std::find(relock, words.end(), uint16_t{0xA100}), words.end());
    }
    EXPECT_EQ(twin->fixed_banks[3][15], 27);
    EXPECT_EQ(twin->fixed_banks[3][20], 7);
    EXPECT_EQ(p->shown_device_clock(), QDateTime(QDate(2027, 3, 4), QTime(5, 6, 7)));
}

TEST_F(CircadianPage, TheClockRunsOnAndIsReadEveryEleventhTick)
{
    read();
    ASSERT_EQ(page->operation_result, 1);
    circadian_panel* p = page->body();
    page->OnTimer();  // hidden: the count starts again
    page->show();
    const QDateTime first = p->shown_device_clock();
    b.bus->clear();
    for (int t = 0; t < 10; ++t) page->OnTimer();
    EXPECT_EQ(p->shown_device_clock(), first.addSecs(10));
    EXPECT_TRUE(b.bus->sent().empty()) << "ten ticks ask nothing";

    // The eleventh asks the device; its clock (unchanged) replaces the shown one.
    page->OnTimer();
    finish_posted_bus_actions();
    QCoreApplication::processEvents();
    EXPECT_FALSE(b.bus->sent().empty());
    EXPECT_EQ(p->shown_device_clock(), first);

    // Hidden, the timer stops.
    page->hide();
    page->OnTimer();
    EXPECT_FALSE(page->clock_timer->isActive());
}

// The controls carry the ids of dialog 293; the two sliders are the
// program's picture sliders (thumb pictures 186 and 187); the destination's
// two combos (1773, 1774) offer broadcast, group and short address, and the
// group read from the data bank (0x86, group 3) is stored back as 0x86.
TEST_F(CircadianPage, ControlsCarryTheirIdsAndTheDestinationKeepsItsByte)
{
    read();
    ASSERT_EQ(page->operation_result, 1);
    circadian_panel* p = page->body();
    ASSERT_TRUE(p);
    const struct {
        int id;
        QWidget* widget;
    } items[] = {{1609, p->device_clock_box}, {1607, p->device_date},   {1606, p->device_time},
                 {1610, p->sync_box},         {1608, p->use_computer_time}, {1605, p->date_to_set},
                 {1604, p->time_to_set},      {1613, p->set_clock},     {1765, p->zone_box},
                 {1762, p->time_zone},        {1761, p->daylight_saving}, {1770, p->table_box},
                 {1768, p->table},            {1772, p->enable},        {1237, p->colour_slider},
                 {1110, p->colour_edit},      {1238, p->brightness_slider}, {1111, p->brightness_edit},
                 {1909, p->tabs}};
    for (const auto& item : items) EXPECT_EQ(find_dlg_item(p, item.id), item.widget) << item.id;
    for (const int id : {1771, 1775, 1769, 1611, 1612}) EXPECT_TRUE(find_dlg_item(p, id)) << id;
    // The device's picture stands over 1205.
    EXPECT_EQ(find_dlg_item(page.get(), 1205), page->device_picture());
    {
        // With the program's pictures installed, the sliders of a page made
        // then show pictures 186 and 187 along their channels.
        picture_library_services services;
        services.cache_folder = "/nonexistent-circadian-test";
        services.load_pictdata = [](int id) { return catalogue_pictdata(id); };
        install_picture_library(services);
        DALICircadianProperties pictured;
        pictured.activate(device->id, b.network);
        circadian_panel* q = pictured.body();
        ASSERT_TRUE(q);
        const struct {
            QSlider* slider;
            int picture;
        } sliders[] = {{q->colour_slider, 186}, {q->brightness_slider, 187}};
        for (const auto& row : sliders) {
            auto* picture_slider = dynamic_cast<CMySliderControl*>(row.slider);
            ASSERT_TRUE(picture_slider) << row.picture;
            EXPECT_TRUE(picture_slider->channel_picture().has_image()) << row.picture;
            EXPECT_EQ(picture_slider->channel_picture().key, g_picture_registry->get_cached_bitmap(row.picture).key);
        }
        uninstall_picture_library();
    }
    EXPECT_EQ(p->colour_slider->minimum(), 99);
    EXPECT_EQ(p->colour_slider->maximum(), 20000);
    EXPECT_EQ(p->colour_slider->pageStep(), 100);
    auto* kinds = qobject_cast<QComboBox*>(find_dlg_item(p, 1773));
    auto* numbers = qobject_cast<QComboBox*>(find_dlg_item(p, 1774));
    ASSERT_TRUE(kinds && numbers);
    EXPECT_EQ(kinds->count(), 3) << "no none entry";
    EXPECT_EQ(numbers->currentIndex(), 3);
    ASSERT_TRUE(p->store_to_settings(0));
    auto* edit = dynamic_cast<DALICircadian_DeviceSettings*>(get_device_settings(*device));
    ASSERT_TRUE(edit);
    EXPECT_EQ(edit->destination_address, 0x86);
}

// The destination goes to data-bank cell 4 as the shown address with its
// command bit cleared, whatever byte the device or an import gave: broadcast
// 0xFE, group g 0x80 + 2g, short address a 2a.
TEST_F(CircadianPage, TheDestinationIsWrittenAsTheShownAddress)
{
    const struct {
        uint8_t held, cell4;
    } rows[] = {{0xFF, 0xFE}, {0xFE, 0xFE}, {0x87, 0x86}, {0x86, 0x86}, {0x0B, 0x0A}, {0x0A, 0x0A}};
    for (const auto& r : rows) {
        SCOPED_TRACE(int(r.held));
        twin->fixed_banks[4][4] = r.held;
        twin->fixed_banks[4][3] = 0x80;
        read();
        ASSERT_EQ(page->operation_result, 1) << wstring_to_utf8(page->last_message());
        twin->fixed_banks[4][4] = 0x55;  // so that the write must put it back
        write();
        ASSERT_EQ(page->operation_result, 1) << wstring_to_utf8(page->last_message());
        EXPECT_EQ(twin->fixed_banks[4][4], r.cell4);
    }
}

// Edit 1111 takes its whole text as a decimal number; a slider move shows
// the level's percent text there, which gives the same level back.
TEST_F(CircadianPage, TheBrightnessEditTakesOnlyAWholeNumber)
{
    read();
    device->set_firmware_version(0x020000);  // brightness from 2.0.0 on
    read();
    ASSERT_EQ(page->operation_result, 1);
    circadian_panel* p = page->body();
    ASSERT_TRUE(p);
    ASSERT_TRUE(page->control_allowed(3));
    const struct {
        const char* text;
        int level;  // -1: the slider stays
    } rows[] = {{"100", 254}, {"0.1", 1}, {"0", 0}, {" 50", -1}, {"50 ", -1}, {"+5", -1}, {"1e2", -1}, {"-5", -1}, {"", -1}};
    for (const auto& r : rows) {
        p->brightness_slider->setValue(77);
        p->brightness_edit->setText(QString::fromLatin1(r.text));
        EXPECT_EQ(p->brightness_slider->value(), r.level < 0 ? 77 : r.level) << r.text;
    }
    for (int level = 0; level <= 254; ++level) {
        p->brightness_slider->setValue(level);
        ASSERT_EQ(p->brightness_slider->value(), level) << "moved back by its own text";
    }
}

// The eleventh tick asks the device for its clock whatever capabilities the
// read found: a device that reports no clock (capabilities 0x8000) is still
// asked QUERY 176 on the eleventh tick.
TEST_F(CircadianPage, TheEleventhTickAsksTheClockWithoutTheClockCapability)
{
    twin->fixed_banks[3][8] = 0x80;  // banks, no clock
    read();
    ASSERT_EQ(page->operation_result, 1) << wstring_to_utf8(page->last_message());
    ASSERT_EQ(held().capabilities, 0x8000u);
    page->OnTimer();  // hidden: the count starts again
    page->show();
    b.bus->clear();
    for (int t = 0; t < 10; ++t) page->OnTimer();
    EXPECT_TRUE(b.bus->sent().empty()) << "ten ticks ask nothing";
    page->OnTimer();
    finish_posted_bus_actions();
    QCoreApplication::processEvents();
    ASSERT_FALSE(b.bus->sent().empty()) << "the eleventh tick reads the clock";
    // The queries inside a session that holds the other devices quiet:
    // INITIALISE first, the seconds asked of the device, TERMINATE after.
    std::vector<uint16_t> words;
    for (const auto& f : b.bus->sent()) words.push_back(static_cast<uint16_t>(f.data & 0xFFFF));
    EXPECT_EQ(words.front(), 0xA500);
    const auto query = std::find(words.begin(), words.end(), uint16_t{(9 * 2 + 1) << 8 | 176});
    ASSERT_NE(query, words.end());
    EXPECT_NE(std::find(query, words.end(), uint16_t{0xA100}), words.end());
    page->hide();
    page->OnTimer();
}

// Two circadian pages shown at once count their ticks together: the
// eleventh tick of both reads the clock, whichever page has it.
TEST_F(CircadianPage, ShownPagesCountTheirTicksTogether)
{
    read();
    ASSERT_EQ(page->operation_result, 1);
    auto other = std::make_unique<DALICircadianProperties>();
    other->resize(1000, 760);
    other->activate(device->id, b.network);
    page->OnTimer();  // hidden: the count starts again
    page->show();
    other->show();
    b.bus->clear();
    for (int t = 0; t < 5; ++t) {
        page->OnTimer();
        other->OnTimer();
    }
    EXPECT_TRUE(b.bus->sent().empty()) << "ten ticks ask nothing";
    other->OnTimer();
    finish_posted_bus_actions();
    QCoreApplication::processEvents();
    std::vector<uint16_t> queries;
    for (const auto& f : b.bus->sent()) queries.push_back(static_cast<uint16_t>(f.data & 0xFFFF));
    ASSERT_FALSE(queries.empty()) << "the eleventh tick reads the clock";
    EXPECT_EQ(queries.front(), 0xA500) << "INITIALISE: the other devices are held quiet";
    EXPECT_EQ(std::count(queries.begin(), queries.end(), uint16_t{(9 * 2 + 1) << 8 | 176}), 1)
        << "one QUERY of the seconds to the device";
    other->hide();
    page->hide();
    page->OnTimer();
    other.reset();
}

// A bank write that the bus refuses makes the whole Write fail: the device's
// settings keep what the device had, the edit stays on the page.
TEST_F(CircadianPage, AFailedBankWriteFailsTheWrite)
{
    struct row {
        const char* what;
        uint16_t refused;  // DTR1 := the bank (0xC3 and the bank number)
    } rows[] = {{"time zone in bank 3", 0xC303}, {"table in bank 4", 0xC304}};
    for (const row& r : rows) {
        SCOPED_TRACE(r.what);
        read();
        ASSERT_EQ(page->operation_result, 1) << wstring_to_utf8(page->last_message());
        circadian_panel* p = page->body();
        ASSERT_TRUE(p);
        ASSERT_EQ(held().utc_offset, -5);
        p->time_zone->setCurrentIndex(23 + 2);
        emit p->time_zone->activated(p->time_zone->currentIndex());
        b.bus->fail_frames(r.refused, 100);
        write();
        b.bus->fail_frames(0, 0);
        EXPECT_EQ(page->operation_result, 0);
        EXPECT_EQ(held().utc_offset, -5) << "the device's settings keep the device's zone";
        EXPECT_TRUE(page->is_modified()) << "the edit stays marked";
    }
}

// A read moves the progress by one step at its start, one for each answered
// clock query (second to year: six) and one for each frame of the bank reads
// after the clock; a write by one step at its start and one at its end,
// beside its frames.
TEST_F(CircadianPage, ReadAndWriteMoveTheProgress)
{
    progress_step_counter counter;
    page->installEventFilter(&counter);
    // Frames up to the first clock query (16-bit, the own address 2 * 9 + 1,
    // command 176) and from the clock's last query (181) on.
    // Bank reads: DTR1, DTR0 and READ MEMORY LOCATION (197) to the own address.
    std::atomic<int> frames{0}, before_clock{-1}, after_clock{-1}, bank_reads{0};
    b.bus->intercept = [&](int type, uint32_t data) -> std::optional<int> {
        if (type == sim_message::frame16 && data == 0x13B0 && before_clock.load() < 0) before_clock = frames.load();
        ++frames;
        if (type == sim_message::frame16 && data == 0x13B5) after_clock = frames.load();
        const uint32_t high = data >> 8;
        if (after_clock.load() >= 0 && type == sim_message::frame16 && (high == 0xC3 || high == 0xA3 || data == 0x13C5))
            ++bank_reads;
        return std::nullopt;
    };
    read();
    b.bus->intercept = nullptr;
    ASSERT_EQ(page->operation_result, 1) << wstring_to_utf8(page->last_message());
    QApplication::processEvents();
    ASSERT_GE(before_clock.load(), 0);
    ASSERT_GE(after_clock.load(), 0);
    const int bank_frames = bank_reads.load();
    EXPECT_GT(bank_frames, 0);
    EXPECT_GE(counter.steps.load(), 1 + 6 + bank_frames)
        << counter.steps.load() << " steps, " << frames.load() << " frames";

    circadian_panel* p = page->body();
    ASSERT_TRUE(p);
    p->time_zone->setCurrentIndex(23 + 2);
    emit p->time_zone->activated(p->time_zone->currentIndex());
    counter.steps = 0;
    frames = 0;
    // The frames of the bank writes: DTR1, DTR0, WRITE MEMORY LOCATION and
    // ENABLE WRITE MEMORY to the own address.
    b.bus->intercept = [&](int type, uint32_t data) -> std::optional<int> {
        const uint32_t high = data >> 8;
        if (type == sim_message::frame16 && (high == 0xC3 || high == 0xA3 || high == 0xC7 || data == 0x1381)) ++frames;
        return std::nullopt;
    };
    write();
    b.bus->intercept = nullptr;
    ASSERT_EQ(page->operation_result, 1) << wstring_to_utf8(page->last_message());
    QApplication::processEvents();
    page->removeEventFilter(&counter);
    EXPECT_GE(counter.steps.load(), frames.load() + 2) << frames.load() << " bank frames";
}

// The colour slider runs from 99 (off) to 20000 K, a page of 100 K and no
// line step; the brightness slider over the arc levels 0..255.
TEST_F(CircadianPage, TheSlidersHaveTheirRanges)
{
    read();
    circadian_panel* p = page->body();
    ASSERT_TRUE(p);
    struct row {
        QSlider* slider;
        int minimum, maximum, page, line;
    } rows[] = {{p->colour_slider, 99, 20000, 100, 0}, {p->brightness_slider, 0, 255, -1, -1}};
    for (const row& r : rows) {
        EXPECT_EQ(r.slider->minimum(), r.minimum);
        EXPECT_EQ(r.slider->maximum(), r.maximum);
        if (r.page >= 0) EXPECT_EQ(r.slider->pageStep(), r.page);
        if (r.line >= 0) EXPECT_EQ(r.slider->singleStep(), r.line);
    }
}

// A read, good or failed, leaves the page unmodified: what it shows is then
// what the device holds.
TEST_F(CircadianPage, AReadClearsTheModifiedFlag)
{
    for (const bool answers : {true, false}) {
        SCOPED_TRACE(answers);
        read();
        ASSERT_EQ(page->operation_result, 1) << wstring_to_utf8(page->last_message());
        circadian_panel* p = page->body();
        ASSERT_TRUE(p);
        p->time_zone->setCurrentIndex(23 + 2);
        emit p->time_zone->activated(p->time_zone->currentIndex());
        ASSERT_TRUE(page->is_modified());
        if (!answers) b.bus->intercept = [](int, uint32_t) -> std::optional<int> { return -2; };
        read();
        b.bus->intercept = nullptr;
        EXPECT_EQ(page->operation_result, answers ? 1 : 0);
        EXPECT_FALSE(page->is_modified());
    }
}

TEST_F(CircadianPage, AReadWithoutAnswerFails)
{
    b.bus->intercept = [](int, uint32_t) -> std::optional<int> { return -2; };
    read();
    EXPECT_EQ(page->operation_result, 0);
    EXPECT_FALSE(page->last_message().empty());
}

TEST(CircadianScenes, RowsLoadAndStore)
{
    page_test_app();
    DALICDCScenesPage scenes(nullptr);
    DALICircadian_DeviceSettings s;
    s.set_valid_flags(circadian_valid::scenes);
    s.scene_flags[0] = 0x3F;  // field value 3 everywhere leaves the combos
    s.scene_flags[1] = 0x24;  // broadcast enable, destination disable
    s.scene_times[1] = 0;
    s.scene_times[2] = 250;
    scenes.load_from_settings(s, true);
    EXPECT_EQ(scenes.broadcast[0]->currentIndex(), -1);
    EXPECT_EQ(scenes.broadcast[1]->currentIndex(), 1);
    EXPECT_EQ(scenes.destination[1]->currentIndex(), 2);
    EXPECT_EQ(scenes.time[1]->currentText(), "forever");
    EXPECT_EQ(scenes.time[2]->currentText(), "");
    // The whole text must be the number: blanks around it make no number.
    const char* texts[] = {"15", "241", "abc", "forever", " 15", "15 ", "240"};
    const uint8_t expected[] = {15, 0, 0, 0, 0, 0, 240};
    constexpr size_t cases = std::size(texts);
    for (size_t i = 0; i < cases; ++i) scenes.time[3 + i]->setEditText(texts[i]);
    scenes.store_to_settings(s);
    EXPECT_EQ(s.scene_flags[1], 0x24);
    for (size_t i = 0; i < cases; ++i) EXPECT_EQ(s.scene_times[3 + i], expected[i]) << "'" << texts[i] << "'";
}

// Minutes typed into a time box and taken with Enter stay its text: the
// list keeps "forever" as its only item, and the store takes the minutes.
TEST(CircadianScenes, MinutesTakenWithEnterLeaveTheListAsItWas)
{
    page_test_app();
    DALICDCScenesPage scenes(nullptr);
    QComboBox* box = scenes.time[4];
    for (const QString& typed : {QStringLiteral("15"), QStringLiteral("30")}) {
        box->lineEdit()->selectAll();
        for (const QChar c : typed) {
            QKeyEvent key(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(c));
            QApplication::sendEvent(box->lineEdit(), &key);
        }
        QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
        QApplication::sendEvent(box->lineEdit(), &enter);
        SCOPED_TRACE(typed.toStdString());
        ASSERT_EQ(box->count(), 1);
        EXPECT_EQ(box->itemText(0), QStringLiteral("forever"));
        EXPECT_EQ(box->currentText(), typed);
    }
    DALICircadian_DeviceSettings s;
    scenes.store_to_settings(s);
    EXPECT_EQ(s.scene_times[4], 30);
}

// The scene rows carry the ids of dialog 313: captions, row numbers and the
// four combos of each scene.
TEST(CircadianScenes, TheItemsCarryTheirDialogIds)
{
    page_test_app();
    DALICDCScenesPage scenes(nullptr);
    const struct {
        int scene, broadcast, own, destination, time;
    } rows[] = {{0, 1598, 1599, 1600, 1657}, {2, 1603, 1605, 1631, 1659}, {7, 1610, 1620, 1636, 1664},
                {8, 1612, 1622, 1637, 1665}, {15, 1645, 1629, 1644, 1672}};
    for (const auto& r : rows) {
        SCOPED_TRACE(r.scene);
        const auto at = static_cast<size_t>(r.scene);
        EXPECT_EQ(find_dlg_item(&scenes, r.broadcast), scenes.broadcast[at]);
        EXPECT_EQ(find_dlg_item(&scenes, r.own), scenes.own[at]);
        EXPECT_EQ(find_dlg_item(&scenes, r.destination), scenes.destination[at]);
        EXPECT_EQ(find_dlg_item(&scenes, r.time), scenes.time[at]);
        ASSERT_TRUE(find_dlg_item(&scenes, 1910 + r.scene));
        EXPECT_EQ(find_dlg_item(&scenes, 1910 + r.scene)->property("text").toString(), QString::number(r.scene));
    }
    const struct {
        int id;
        const char* text;
    } captions[] = {{1926, "Broadcast"}, {1927, "Broadcast"}, {1928, "Own address"}, {1929, "Own address"},
                    {1930, "Destination\naddress"}, {1931, "Destination\naddress"}, {1932, "Time (min)\n1-240"},
                    {1933, "Time (min)\n1-240"}};
    for (const auto& c : captions) {
        ASSERT_TRUE(find_dlg_item(&scenes, c.id)) << c.id;
        EXPECT_EQ(find_dlg_item(&scenes, c.id)->property("text").toString(), QString::fromUtf8(c.text)) << c.id;
    }
}

TEST_F(CircadianPage, DISABLED_Screenshot)
{
    const char* folder = std::getenv("DEVICE_PAGE_SCREENSHOT_DIR");
    ASSERT_TRUE(folder) << "DEVICE_PAGE_SCREENSHOT_DIR names the artefacts folder";
    ASSERT_NE(QGuiApplication::platformName(), "offscreen") << "the screenshot needs a display";
    read();
    page->show();
    for (int i = 0; i < 25; ++i) QApplication::processEvents(QEventLoop::AllEvents, 20);
    const QPixmap shot = page->grab();
    std::filesystem::create_directories(folder);
    const std::filesystem::path target = std::filesystem::path(folder) / "circadian_page_xvfb.png";
    ASSERT_TRUE(shot.save(QString::fromStdString(target.string()), "PNG"));
    EXPECT_GT(std::filesystem::file_size(target), 2000u);
}

}  // namespace

// The hours' list has column headers: "Color temp" at 45 % and "Brightness"
// at 42 % of its width from firmware 2.0.0 on, else "Color temp" alone at
// 85 %; each value stands in its own column.
TEST_F(CircadianPage, TheHoursListHasItsColumns)
{
    const struct {
        uint32_t firmware;
        bool brightness;
    } cases[] = {{0, false}, {0x020000, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.firmware);
        auto& data = twin->fixed_banks[4];
        for (unsigned k = 0; k < 24; ++k) data[56 + k] = 254;  // 100 %
        if (c.firmware) device->set_firmware_version(c.firmware);
        read();
        ASSERT_EQ(page->operation_result, 1) << wstring_to_utf8(page->last_message());
        circadian_panel* p = page->body();
        ASSERT_TRUE(p);
        page->show();
        QCoreApplication::processEvents();
        QTreeWidget* t = p->table;
        EXPECT_EQ(t->headerItem()->text(0), "Color temp");
        EXPECT_FALSE(t->isHeaderHidden());
        EXPECT_EQ(t->topLevelItem(5)->text(0), "05:00 - 3200K");
        EXPECT_EQ(t->isColumnHidden(1), !c.brightness);
        const int w = t->width();
        ASSERT_GT(w, 0);
        EXPECT_EQ(t->columnWidth(0), w * (c.brightness ? 45 : 85) / 100);
        if (c.brightness) {
            EXPECT_EQ(t->headerItem()->text(1), "Brightness");
            EXPECT_EQ(t->columnWidth(1), w * 42 / 100);
            EXPECT_EQ(t->topLevelItem(5)->text(1), "100%") << "arc level 254";
        }
        page->hide();
    }
}

// At the least width its layout may give them, the hours list shows its
// headers and rows whole, with and without the brightness column, and the
// destination's kind list its longest kind.
TEST_F(CircadianPage, TheHoursListAndTheKindListShowTheirTextsWholeAtTheirLeastWidth)
{
    for (const uint32_t firmware : {0u, 0x020000u}) {
        SCOPED_TRACE(firmware);
        auto& data = twin->fixed_banks[4];
        for (unsigned k = 0; k < 24; ++k) data[56 + k] = 255;  // MASK
        if (firmware) device->set_firmware_version(firmware);
        read();
        ASSERT_EQ(page->operation_result, 1) << wstring_to_utf8(page->last_message());
        circadian_panel* p = page->body();
        ASSERT_TRUE(p);
        page->show();
        QCoreApplication::processEvents();
        QTreeWidget* t = p->table;
        // The list at the least width its layout may give it.
        t->resize(std::max(t->minimumWidth(), t->minimumSizeHint().width()), t->height());
        const QFontMetrics rows(t->font()), headers(t->header()->font());
        for (int column = 0; column < (firmware ? 2 : 1); ++column) {
            EXPECT_GE(t->columnWidth(column), headers.horizontalAdvance(t->headerItem()->text(column)) + 8) << column;
            EXPECT_GE(t->columnWidth(column), rows.horizontalAdvance(t->topLevelItem(0)->text(column)) + 8) << column;
        }
        QComboBox* kinds = p->destination.kind_combo;
        ASSERT_TRUE(kinds);
        QString longest;
        for (int i = 0; i < kinds->count(); ++i)
            if (rows.horizontalAdvance(kinds->itemText(i)) > rows.horizontalAdvance(longest)) longest = kinds->itemText(i);
        EXPECT_GE(std::max(kinds->minimumWidth(), kinds->minimumSizeHint().width()),
                  QFontMetrics(kinds->font()).horizontalAdvance(longest) + 20)
            << longest.toStdString();
        page->hide();
    }
}

// The device clock as read stands in "Uhrzeit Gerät" as a read-only date
// ("Datum:") and time ("Uhrzeit:"); the clock to set has its own group
// "Geräte-Uhrzeit Synchronisieren" with the computer time box, a date and
// a time picker (usable while the box is clear) and "Set".
TEST_F(CircadianPage, TheClockGroupsHoldTheirDateAndTimePickers)
{
    read();
    ASSERT_EQ(page->operation_result, 1);
    circadian_panel* p = page->body();
    ASSERT_TRUE(p);
    EXPECT_EQ(p->device_clock_box->title(), QString::fromUtf8("Uhrzeit Gerät"));
    EXPECT_EQ(p->sync_box->title(), QString::fromUtf8("Geräte-Uhrzeit Synchronisieren"));
    QStringList labels;
    for (QLabel* l : p->device_clock_box->findChildren<QLabel*>()) labels << l->text();
    EXPECT_EQ(labels, (QStringList{"Datum:", "Uhrzeit:"}));
    EXPECT_TRUE(p->device_date->isReadOnly());
    EXPECT_TRUE(p->device_time->isReadOnly());
    EXPECT_EQ(p->device_date->date(), QDate(2026, 1, 1));
    // The device's date and time are shown greyed, as not to be edited,
    // while the clock group around them is usable; the page's enabling
    // after the read leaves them so.
    EXPECT_TRUE(p->clock_box->isEnabled());
    EXPECT_FALSE(p->device_date->isEnabled());
    EXPECT_FALSE(p->device_time->isEnabled());
    p->enable_controls();
    EXPECT_FALSE(p->device_date->isEnabled() || p->device_time->isEnabled());
    for (QWidget* w : std::vector<QWidget*>{p->use_computer_time, p->date_to_set, p->time_to_set, p->set_clock})
        EXPECT_EQ(w->parentWidget(), p->sync_box);
    EXPECT_EQ(p->set_clock->text(), "Set");
    p->use_computer_time->setChecked(false);
    EXPECT_TRUE(p->date_to_set->isEnabled() && p->time_to_set->isEnabled());
    p->use_computer_time->setChecked(true);
    EXPECT_FALSE(p->date_to_set->isEnabled() || p->time_to_set->isEnabled());
}

// A Read that fails after one that succeeded leaves the controls disabled.
TEST_F(CircadianPage, AFailedReadLeavesTheControlsDisabled)
{
    page->on_read_command();
    ASSERT_EQ(page->operation_result, 1) << wstring_to_utf8(page->last_message());
    circadian_panel* p = page->body();
    ASSERT_TRUE(p);
    EXPECT_TRUE(p->time_zone->isEnabled());
    b.bus->intercept = [](int, uint32_t) -> std::optional<int> { return -2; };
    page->on_read_command();
    b.bus->intercept = nullptr;
    EXPECT_EQ(page->operation_result, 0);
    EXPECT_FALSE(p->time_zone->isEnabled());
    EXPECT_FALSE(p->table->isEnabled());
    // The failed read tells nothing of a scenes bank: the scene rows are in
    // view again, disabled with the rest, although the read before found
    // none; the next read that succeeds hides them again.
    EXPECT_TRUE(p->tabs->isVisibleTo(page.get()));
    EXPECT_FALSE(p->scenes->broadcast[0]->isEnabled());
    page->on_read_command();
    ASSERT_EQ(page->operation_result, 1) << wstring_to_utf8(page->last_message());
    EXPECT_FALSE(p->tabs->isVisibleTo(page.get())) << "the twin reports no scenes bank";
}

// A first read that fails tells nothing of a scenes bank: the scene rows
// stay in view, disabled with the rest.
TEST_F(CircadianPage, AFirstReadThatFailsKeepsTheSceneRowsInView)
{
    b.bus->intercept = [](int, uint32_t) -> std::optional<int> { return -2; };
    page->on_read_command();
    b.bus->intercept = nullptr;
    EXPECT_EQ(page->operation_result, 0);
    circadian_panel* p = page->body();
    ASSERT_TRUE(p);
    EXPECT_TRUE(p->tabs->isVisibleTo(page.get()));
    EXPECT_FALSE(p->scenes->broadcast[0]->isEnabled());
}

// The scene rows stand on the "Scenes settings" tab with the tab page's
// themed background: the tab shows through them.
TEST_F(CircadianPage, TheScenesTabTakesTheTabsThemedBackground)
{
    ASSERT_TRUE(is_app_themed());
    circadian_panel* p = page->body();
    ASSERT_TRUE(p);
    const int tab = p->tabs->indexOf(p->scenes);
    ASSERT_GE(tab, 0);
    EXPECT_EQ(p->tabs->tabText(tab), QStringLiteral("Scenes settings"));
    EXPECT_EQ(get_theme_dialog_texture(p->scenes), 6u);  // enable | use tab texture
    EXPECT_FALSE(p->scenes->autoFillBackground());
}

// With "Benutze Computerzeit" checked, Set still sends the date and time
// that the two pickers hold.
TEST_F(CircadianPage, SetSendsTheClockThePickersHold)
{
    read();
    ASSERT_EQ(page->operation_result, 1);
    circadian_panel* p = page->body();
    ASSERT_TRUE(p);
    // Ticking the box puts the computer's time into the pickers at once.
    p->use_computer_time->setChecked(false);
    p->set_clock_to_set(QDateTime(QDate(2031, 5, 6), QTime(7, 8, 9)));
    p->use_computer_time->setChecked(true);
    EXPECT_EQ(p->date_to_set->date(), QDate::currentDate());
    p->set_clock_to_set(QDateTime(QDate(2030, 1, 2), QTime(3, 4, 5)));
    page->on_set_clock_clicked();
    // Bank 3 cells 15 to 20: year - 2000, month, day, hour, minute, second.
    const std::vector<uint8_t> cells(twin->fixed_banks[3].begin() + 15, twin->fixed_banks[3].begin() + 21);
    EXPECT_EQ(cells, (std::vector<uint8_t>{30, 1, 2, 3, 4, 5}));
}

// A device with the banks: DTR0 := 26 goes out before the location of the
// scenes bank's number (bank 3, cell 26) is read; the scene rows then stand
// 5 pixels in from the tab control's left and two heights of "|Qjf|" below
// its top, and the identity header starts at the left edge of the clock
// setting group.
TEST_F(CircadianPage, TheScenesBankNumberIsAskedAfterDtr0AndTheRowsAndHeaderStandInPlace)
{
    auto& b3 = twin->fixed_banks[3];
    b3.resize(27);
    b3[0] = 26;
    b3[26] = 5;  // scenes in bank 5 (last location 55)
    b.bus->clear();
    read();
    ASSERT_EQ(page->operation_result, 1) << wstring_to_utf8(page->last_message());
    std::vector<uint16_t> words;
    for (const auto& f : b.bus->sent()) words.push_back(static_cast<uint16_t>(f.data & 0xFFFF));
    const auto dtr0 = std::find(words.begin(), words.end(), uint16_t{0xA31A});
    ASSERT_NE(dtr0, words.end());
    ASSERT_NE(dtr0 + 1, words.end());
    EXPECT_EQ(dtr0[1], 0xC303) << "DTR0 := 26 comes before the read of bank 3 starts with DTR1 := 3";
    EXPECT_TRUE(held().valid(circadian_valid::scenes));

    page->resize(1000, 900);
    page->show();
    QCoreApplication::processEvents();
    circadian_panel* p = page->body();
    ASSERT_TRUE(p);
    ASSERT_TRUE(p->tabs->isVisible());
    const int h = QFontMetrics(p->font()).boundingRect(QRect(), Qt::TextExpandTabs, QStringLiteral("|Qjf|")).height();
    EXPECT_EQ(p->scenes->mapTo(p->tabs, QPoint(0, 0)), QPoint(5, 2 * h));
    QWidget* header = page->info_header;
    ASSERT_TRUE(header);
    EXPECT_EQ(header->mapTo(page.get(), QPoint(header->contentsMargins().left(), 0)).x(),
              p->sync_box->mapTo(page.get(), QPoint(0, 0)).x());
    page->hide();
}
