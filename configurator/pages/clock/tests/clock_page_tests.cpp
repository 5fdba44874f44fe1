// The clock's page offscreen against a simulated real-time clock (type 328)
// on the virtual bus, as a user meets it: the device's multi-device page
// with its "Scheduler" tab. Read fills the schedule list, the firmware's
// features choose the panels, an edit in the entry editor marks the page
// modified and Write sends the scheduler bank (the twin holds it after);
// a failing bus is told as a failure.

#include "configurator/ui/dialog_template.h"
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QCoreApplication>
#include <QComboBox>
#include <QPushButton>
#include <QLabel>
#include <QStandardItemModel>
#include <QTimeEdit>

#include <chrono>
#include <thread>

#include "configurator/adapters/adapter_services.h"
#include "configurator/io/control/control_io_services.h"
#include "configurator/io/control/rtc_gear_io.h"
#include "configurator/pages/clock/clock_page.h"
#include "configurator/adapters/edit_settings.h"
#include "configurator/pages/framework/clock_panels.h"
#include "configurator/pages/framework/destination_rows.h"
#include "configurator/pages/framework/static_tables.h"
#include "configurator/pages/framework/page_host.h"
#include "configurator/pages/framework/tests/page_test_bench.h"
#include "configurator/pages/multi_device/multi_device_main_page.h"
#include "configurator/pages/multi_device/multi_device_pages.h"
#include "configurator/products/catalogue_data.h"
#include "configurator/products/features.h"
#include "configurator/simulation/sim_dali1_clock_gear.h"
#include "common/text/text.h"
#include "configurator/texts/resource_strings.h"
#include "configurator/ui/layout.h"
#include "configurator/ui/message_boxes.h"
#include "platform/archive/archive_object.h"

namespace {

constexpr uint8_t clock_address = 4;

constexpr int scheduler_tab = 1029;

class ClockPage : public ::testing::Test {
protected:
    void SetUp() override
    {
        page_test_app();
        static const bool installed = [] {
            // The clock's settings family, as the program's start-up enters it:
            // the panels' bank adapters take only a registered family.
            install_control_device_io(platform::archive_classes());
            install_multi_device_pages(platform::archive_classes());
            install_clock_pages();
            return true;
        }();
        (void)installed;
        page_services().read_devices_on_select = [] { return true; };
        page_services().device_io = [](CDALIDevice&) -> std::shared_ptr<BaseDeviceIO> {
            return std::make_shared<DALI_RTC_IO>();
        };
        // The catalogue's feature table decides by the firmware version.
        adapter_services().device_supports_feature = [](const CDALIDevice& d, int f) {
            return device_supports_feature(d, f);
        };

        auto sim = std::make_unique<SimDALIRTC>();
        sim->short_address = clock_address;
        sim->fixed_banks[4][3] = 6;  // fourteen six-byte entries
        const std::array<uint8_t, 6> lamp{0xC0, 0x1F, 7, 30, 0xFE, 0xFE};
        std::copy(lamp.begin(), lamp.end(), sim->fixed_banks[4].begin() + 4);
        twin = sim.get();
        b.bus->add_device(std::move(sim));
        device = b.network->get_or_add_sub_device(328, clock_address, device_class::control_gear);
        device->type = 328;
        device->short_address = clock_address;
        device->set_firmware_version(cv(1, 3, 0));
        device->settings = std::make_shared<DALIRTC_DeviceSettings_2>();

        page = std::make_unique<MultiDeviceMainPage>();
        page->resize(1000, 700);
        page->activate(device->id, b.network);
    }
    void TearDown() override
    {
        page.reset();
        page_services().device_io = nullptr;
        adapter_services().device_supports_feature = nullptr;
    }
    void read()
    {
        page->bus_command(page_command::read);
        QCoreApplication::processEvents();
    }
    void write() { page->bus_command(page_command::apply); }
    template <class T>
    T* find(const char* name) const
    {
        return page->findChild<T*>(name);
    }
    // The panels declare no meta-object: findChild would take any widget for
    // them, so they are looked up by their C++ class.
    template <class Panel>
    Panel* panel() const
    {
        for (QWidget* w : page->findChildren<QWidget*>())
            if (auto* found = dynamic_cast<Panel*>(w)) return found;
        return nullptr;
    }
    dali_rtc_page* scheduler() const { return panel<dali_rtc_page>(); }

    page_bench b{false};
    SimDALIRTC* twin = nullptr;
    device_ptr device;
    std::unique_ptr<MultiDeviceMainPage> page;
};

std::vector<int> listed_ids(dali_rtc_page& p)
{
    std::vector<panel_entry> list;
    p.get_panel_list(list);
    std::vector<int> ids;
    for (const panel_entry& e : list) ids.push_back(e.id);
    return ids;
}

}  // namespace

// Firmware 1.2 shows the list and the editor, 1.3.0 adds the time zone,
// 2.3.2 the coordinates; a clock without a known version gets neither.
TEST_F(ClockPage, ThePanelsFollowTheFirmwareFeatures)
{
    read();
    ASSERT_EQ(page->operation_result, 1) << wstring_to_utf8(page->last_message());
    EXPECT_EQ(page->shown_tab_ids(), std::vector<int>{scheduler_tab});
    dali_rtc_page* p = scheduler();
    ASSERT_NE(p, nullptr);
    struct version_case {
        uint32_t version;
        std::vector<int> panels;
    };
    const version_case cases[] = {{cv(1, 2, 9), {60, 61}},
                                  {cv(1, 3, 0), {60, 61, 62}},
                                  {cv(2, 3, 1), {60, 61, 62}},
                                  {cv(2, 3, 2), {60, 61, 62, 63}}};
    for (const version_case& c : cases) {
        device->set_firmware_version(c.version);
        EXPECT_EQ(listed_ids(*p), c.panels) << std::hex << c.version;
    }
    device->validity = {};
    EXPECT_EQ(listed_ids(*p), (std::vector<int>{60, 61}));
}

// The panels stand in the order of the page's list: the schedule list, the
// entry editor under it, and under the editor the time zone and the
// coordinates side by side.
TEST_F(ClockPage, TheTimeZoneAndCoordinatesSitSideBySideUnderTheEditor)
{
    read();
    ASSERT_EQ(page->operation_result, 1) << wstring_to_utf8(page->last_message());
    // A firmware that offers the coordinates too.
    device->set_firmware_version(cv(2, 3, 2));
    ASSERT_TRUE(scheduler());
    scheduler()->layout();
    QWidget* list = panel<dali_rtc_schedules_list_panel>();
    QWidget* editor = panel<dali_rtc_schedule_entry_panel>();
    QWidget* zone = panel<dali_rtc_utc_panel>();
    QWidget* place = panel<dali_rtc_coordinates_panel>();
    ASSERT_TRUE(list && editor && zone && place);
    for (QWidget* w : {list, editor, zone, place}) EXPECT_TRUE(w->isVisibleTo(page.get()));
    const QRect l = list->geometry(), e = editor->geometry(), z = zone->geometry(), c = place->geometry();
    EXPECT_GE(e.top(), l.bottom()) << "the editor under the list";
    EXPECT_GE(z.top(), e.bottom()) << "the time zone under the editor";
    EXPECT_EQ(c.top(), z.top()) << "the coordinates in the time zone's row";
    EXPECT_GE(c.left(), z.right()) << "and to its right";
    EXPECT_EQ(z.left(), e.left());
}

// Read shows the twin's entry; editing its days in the editor marks the page
// modified, and Write puts the new entry into the twin's scheduler bank.
TEST_F(ClockPage, AScheduleIsEditedAndWritten)
{
    read();
    ASSERT_EQ(page->operation_result, 1) << wstring_to_utf8(page->last_message());
    ASSERT_TRUE(page->select_tab_by_id(scheduler_tab));
    QCoreApplication::processEvents();
    const auto& read_bank = dynamic_cast<DALIRTC_DeviceSettings_2&>(*device->settings).get_memory_bank(4);
    ASSERT_EQ(read_bank.cells[4], 0xC0) << "the twin's entry was read";
    auto* list = panel<dali_rtc_schedules_list_panel>();
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->rows()->rowCount(), 1);
    EXPECT_EQ(list->rows()->item(0, 3)->text(), "07:30");
    EXPECT_FALSE(page->is_modified());

    list->select_row(0);
    QCoreApplication::processEvents();
    auto* editor = panel<dali_rtc_schedule_entry_panel>();
    ASSERT_NE(editor, nullptr);
    ASSERT_TRUE(editor->edited_index());
    editor->day_box(5)->click();  // Saturday as well
    QCoreApplication::processEvents();
    EXPECT_TRUE(page->is_modified());
    EXPECT_EQ(list->rows()->item(0, 2)->text(), "Mo,Di,Mi,Do,Fr,Sa");
    // The picker's time of day, today.
    EXPECT_EQ(editor->picker_time(), QDateTime(QDate::currentDate(), QTime(7, 30)));
    editor->time_edit()->setTime(QTime(7, 45));
    QCoreApplication::processEvents();
    EXPECT_EQ(list->rows()->item(0, 3)->text(), "07:45");
    editor->time_edit()->setTime(QTime(7, 30));
    QCoreApplication::processEvents();

    b.bus->clear();
    write();
    ASSERT_EQ(page->operation_result, 1) << wstring_to_utf8(page->last_message());
    EXPECT_EQ(twin->fixed_banks[4][5], 0x3F);
    EXPECT_EQ(twin->fixed_banks[4][4], 0xC0);
    EXPECT_FALSE(page->is_modified());
    EXPECT_FALSE(b.bus->sent().empty());
}

// The panels' notices go through the clock page, posted: the page handles
// one after the sending panel's handler has returned. A selection in the
// list (543) has the editor show that entry and marks nothing, two rows
// leave the editor empty; an edit (544) refreshes the row and marks the
// page; a location result (wparam 1, offset in bits 8..15, daylight saving
// in bit 0) reaches the time-zone panel without marking the page.
TEST_F(ClockPage, ThePanelsNoticesGoThroughTheClockPage)
{
    read();
    ASSERT_EQ(page->operation_result, 1) << wstring_to_utf8(page->last_message());
    dali_rtc_page* p = scheduler();
    ASSERT_NE(p, nullptr);
    auto* editor = panel<dali_rtc_schedule_entry_panel>();
    ASSERT_NE(editor, nullptr);
    ASSERT_FALSE(editor->edited_index());
    panel<dali_rtc_schedules_list_panel>()->select_row(0);
    EXPECT_FALSE(editor->edited_index()) << "the list's notice waits until its handler has returned";
    QCoreApplication::processEvents();
    ASSERT_TRUE(editor->edited_index());
    EXPECT_EQ(*editor->edited_index(), 0);
    EXPECT_FALSE(page->is_modified()) << "a selection is no change";
    p->on_subpanel_changed(543, -1);
    EXPECT_FALSE(editor->edited_index()) << "several rows or none: the editor shows no entry";
    EXPECT_FALSE(page->is_modified());
    p->on_subpanel_changed(543, 0x100);
    ASSERT_TRUE(editor->edited_index());
    EXPECT_EQ(*editor->edited_index(), 0) << "the index is the low byte";

    auto* utc = panel<dali_rtc_utc_panel>();
    ASSERT_NE(utc, nullptr);
    p->on_location_applied(1, (0xFB << 8) | 0);
    EXPECT_EQ(utc->zone()->currentText(), "UTC-05:00");
    EXPECT_FALSE(utc->daylight_saving()->isChecked());
    p->on_location_applied(1, (2 << 8) | 1);
    EXPECT_EQ(utc->zone()->currentText(), "UTC+02:00");
    EXPECT_TRUE(utc->daylight_saving()->isChecked());
    p->on_location_applied(1, 15 << 8);
    EXPECT_EQ(utc->zone()->currentIndex(), -1) << "an offset the list lacks selects none";
    p->on_location_applied(0, 2 << 8);
    EXPECT_EQ(utc->zone()->currentIndex(), -1) << "only wparam 1 is a location result";
    EXPECT_FALSE(page->is_modified());

    p->on_subpanel_changed(544, 0);
    EXPECT_TRUE(page->is_modified()) << "an edit marks the page";
}

// A bus that fails every frame makes Read a failure; so does a Write.
TEST_F(ClockPage, FailuresAreToldAsSuch)
{
    read();
    ASSERT_EQ(page->operation_result, 1);
    b.bus->intercept = [](int, uint32_t) -> std::optional<int> { return recording_bus::bus_error; };
    auto* editor = panel<dali_rtc_schedule_entry_panel>();
    ASSERT_NE(editor, nullptr);
    panel<dali_rtc_schedules_list_panel>()->select_row(0);
    QCoreApplication::processEvents();
    editor->day_box(6)->click();
    QCoreApplication::processEvents();
    write();
    EXPECT_EQ(page->operation_result, 0);
    EXPECT_EQ(twin->fixed_banks[4][5], 0x1F) << "nothing reached the clock";
    read();
    EXPECT_EQ(page->operation_result, 0);
    EXPECT_FALSE(page->last_message().empty());
}

// A clock that has gone quiet (no answer to any frame) makes Read and Write
// failures the page tells, not an empty success.
// "Gerätezeit ablesen" reads the clock on the page's background thread; the
// reading reaches the device's settings only on the page's own thread, where
// the panels read and edit them, and the panel then shows it.
TEST_F(ClockPage, TheClockReadingIsStoredOnThePagesThread)
{
    read();
    ASSERT_EQ(page->operation_result, 1) << wstring_to_utf8(page->last_message());
    dali_rtc_sync_panel* sync = panel<dali_rtc_sync_panel>();
    ASSERT_NE(sync, nullptr);
    QPushButton* read_clock = nullptr;
    for (QPushButton* b : sync->findChildren<QPushButton*>())
        if (b->text() == QString::fromUtf8("Gerätezeit ablesen")) read_clock = b;
    ASSERT_NE(read_clock, nullptr);
    auto& held = dynamic_cast<DALIRTC_DeviceSettings_2&>(*device->settings);
    for (unsigned c = 30; c <= 39; ++c) held.parameters.cells[c].reset();

    read_clock->click();
    // The background read is over long before this; nothing has run on the
    // page's thread since the click.
    std::this_thread::sleep_for(std::chrono::milliseconds(800));
    EXPECT_FALSE(held.parameters.cells[30].has_value()) << "stored from the background thread";
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(3);
    while (!held.parameters.cells[30].has_value() && std::chrono::steady_clock::now() < until)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    EXPECT_TRUE(held.has_parameters(30, 10)) << "the reading arrives on the page's thread";
    EXPECT_TRUE(read_clock->isEnabled());
}

TEST_F(ClockPage, AClockThatDoesNotAnswerIsAFailure)
{
    read();
    ASSERT_EQ(page->operation_result, 1);
    b.bus->intercept = [](int, uint32_t) -> std::optional<int> { return -2; };
    auto* editor = panel<dali_rtc_schedule_entry_panel>();
    ASSERT_NE(editor, nullptr);
    panel<dali_rtc_schedules_list_panel>()->select_row(0);
    QCoreApplication::processEvents();
    editor->day_box(6)->click();
    QCoreApplication::processEvents();
    write();
    EXPECT_EQ(page->operation_result, 0);
    b.bus->clear();
    read();
    EXPECT_EQ(page->operation_result, 0);
    EXPECT_FALSE(page->last_message().empty());
    EXPECT_LT(b.bus->sent().size(), 23u) << "the read ends where the clock is found silent";
}

// The entry editor's destination row is the clock's own list of four kinds
// ("Gruppe" carries 2 here, 1 in the touch panel's list): the two broadcasts
// leave the second list empty and disabled, a group offers the 16 groups, an
// address the 64 addresses; a group chosen through the row goes into the
// entry's address byte and, written, into the twin.
TEST_F(ClockPage, TheEntryDestinationRowIsTheClocksList)
{
    const program_texts texts;
    read();
    ASSERT_EQ(page->operation_result, 1) << wstring_to_utf8(page->last_message());
    ASSERT_TRUE(page->select_tab_by_id(scheduler_tab));
    QCoreApplication::processEvents();
    panel<dali_rtc_schedules_list_panel>()->select_row(0);
    QCoreApplication::processEvents();
    auto* editor = panel<dali_rtc_schedule_entry_panel>();
    ASSERT_NE(editor, nullptr);
    prim_secodary_data_panel* row = editor->destination();
    ASSERT_NE(row, nullptr);
    QComboBox* kinds = row->primary();
    ASSERT_EQ(kinds->count(), 4);
    struct kind_case {
        const char* label;
        int secondary_entries;
    };
    const kind_case cases[] = {
        {"Alle (DALI Broadcast)", 0}, {"Alle (nicht adressiert)", 0}, {"Gruppe", 16}, {"Einzeladresse", 64}};
    int kind = -1, number = -1;
    row->get_choice(kind, number);
    EXPECT_EQ(kind, 0) << "the twin's entry goes to broadcast";
    for (int k = 0; k < 4; ++k) {
        SCOPED_TRACE(k);
        EXPECT_EQ(kinds->itemText(k).toStdString(), cases[k].label);
        EXPECT_EQ(kinds->itemData(k).toInt(), k);
        kinds->setCurrentIndex(k);
        emit kinds->activated(k);
        EXPECT_EQ(row->secondary()->count(), cases[k].secondary_entries);
        EXPECT_EQ(row->secondary()->isEnabled(), cases[k].secondary_entries > 0);
    }
    EXPECT_EQ(rtc_schedule_destination_kinds().size(), 4u);
    EXPECT_EQ(find_destination(rtc_schedule_destination_kinds(), 2)->text_id, 255);
    EXPECT_EQ(find_destination(touch_panel_destination_kinds(), 1)->text_id, 255);

    // Group 5 for the entry's direct arc power of 254.
    kinds->setCurrentIndex(2);
    emit kinds->activated(2);
    row->secondary()->setCurrentIndex(row->secondary()->findData(5));
    emit row->secondary()->activated(row->secondary()->currentIndex());
    QCoreApplication::processEvents();
    const auto& edited = dynamic_cast<DALIRTC_DeviceSettings_2&>(*get_device_settings(*device)).get_memory_bank(4);
    EXPECT_EQ(edited.cells[8], 0x8A) << "group 5, direct arc power";
    EXPECT_EQ(edited.cells[9], 0xFE);
    EXPECT_TRUE(page->is_modified());
    write();
    ASSERT_EQ(page->operation_result, 1) << wstring_to_utf8(page->last_message());
    EXPECT_EQ(twin->fixed_banks[4][8], 0x8A);
    EXPECT_EQ(twin->fixed_banks[4][9], 0xFE);
}

// The scheduler page starts at the size of its empty child dialog, 414 x 128
// dialog units, before its panels are laid out.
TEST(ClockPageSize, TheSchedulerPageStartsAtItsDialogSize)
{
    page_test_app();
    QWidget host;
    dali_rtc_page page(nullptr, &host);
    EXPECT_EQ(page.size(), QSize(dialog_units_to_pixels_x(&page, 414), dialog_units_to_pixels_y(&page, 128)));
    // Template 491 in Segoe UI 9 points; its panels are templates 543 to 546
    // at their widths in dialog units (their rows may need more height).
    EXPECT_EQ(get_dialog_template_id(&page), 491);
    EXPECT_EQ(page.font().pointSize(), 9);
    struct panel_case {
        int id, width_du, height_du;
        std::unique_ptr<QWidget> panel;
    };
    panel_case cases[] = {{543, 392, 190, std::make_unique<dali_rtc_schedules_list_panel>(nullptr, &page)},
                          {544, 392, 117, std::make_unique<dali_rtc_schedule_entry_panel>(nullptr, &page)},
                          {545, 193, 45, std::make_unique<dali_rtc_utc_panel>(nullptr, &page)},
                          {546, 193, 45, std::make_unique<dali_rtc_coordinates_panel>(nullptr, &page)}};
    for (panel_case& c : cases) {
        EXPECT_EQ(get_dialog_template_id(c.panel.get()), c.id);
        EXPECT_EQ(c.panel->width(), dialog_units_to_pixels_x(c.panel.get(), c.width_du)) << c.id;
        EXPECT_GE(c.panel->height(), dialog_units_to_pixels_y(c.panel.get(), c.height_du)) << c.id;
    }
}
