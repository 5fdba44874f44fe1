// The pages of the two time switches on the virtual bus against their twins:
// Read fills the panels, the user adds a schedule entry through the edit
// dialog, Write sends it, and failures are told.

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QFontInfo>
#include <QFontMetrics>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QTimeZone>

#include <cmath>

#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <sstream>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <set>

#include "configurator/adapters/typed_banks.h"
#include "configurator/ui/window_notice.h"
#include "configurator/texts/resource_strings.h"
#include "configurator/tree/internet_lookups.h"
#include "configurator/ui/control_helpers.h"
#include "configurator/ui/dialog_template.h"
#include "configurator/ui/layout.h"
#include "configurator/ui/hint_pictures.h"
#include "configurator/ui/message_boxes.h"
#include "configurator/adapters/edit_settings.h"
#include "configurator/io/control/control_io_services.h"
#include "configurator/io/control/control_settings.h"
#include "configurator/io/control/tests/sim24_access.h"
#include "configurator/io/io_factory.h"
#include "configurator/pages/clock/clock_astro_table.h"
#include "configurator/pages/clock_radio_bus/clock_radio_bus_pages.h"
#include "configurator/pages/clock_radio_bus/clocks/clock_pages.h"
#include "configurator/pages/clock_radio_bus/clocks/schedule_editor.h"
#include "configurator/pages/clock_radio_bus/clocks/schedule_list_panel.h"
#include "configurator/pages/clock_radio_bus/tests/twins.h"
#include "configurator/pages/framework/command_destination_panels.h"
#include "configurator/pages/framework/main_page.h"
#include "configurator/pages/framework/tests/numbered_texts.h"
#include "configurator/pages/framework/tests/page_test_bench.h"
#include "configurator/pages/dali2_control/tests/information_picture.h"
#include "configurator/pages/dali2_control/tests/program_log.h"
#include "configurator/ui/information_icon.h"
#include "configurator/tree/tree_utilities.h"
#include "configurator/pages/multi_device/multi_device_main_page.h"
#include "configurator/pages/multi_device/scene_popups.h"
#include "configurator/pages/macros/shared_controls.h"
#include "configurator/pages/multi_device/multi_device_pages.h"
#include "common/text/text.h"
#include "platform/archive/archive_object.h"
#include "platform/logging/logger.h"

namespace {

constexpr uint8_t clock_address = 7;

// The bank cells a write sent, by bank: the bank and pointer set through the
// DTR frames, then WRITE MEMORY LOCATION frames at the pointer.
std::map<int, std::vector<int>> written_cells(const recording_bus& bus)
{
    std::map<int, std::vector<int>> out;
    int bank = -1, pointer = -1;
    for (const recording_bus::frame& f : bus.sent()) {
        const unsigned b1 = f.data >> 16, b2 = (f.data >> 8) & 0xFF, b3 = f.data & 0xFF;
        if (f.type != 953) continue;
        if (b1 == 0xC1 && b2 == 0x31) bank = int(b3);
        if (b1 == 0xC1 && b2 == 0x30) pointer = int(b3);
        if (b1 == 0xC7) {
            bank = int(b2);
            pointer = int(b3);
        }
        if (b1 == 0xC1 && (b2 == 0x20 || b2 == 0x21)) {
            if (pointer != 2) out[bank].push_back(pointer);
            ++pointer;
        }
        if (b1 == 0xC5 && b2 != 2) out[bank].push_back(int(b2));
    }
    return out;
}

class ClockOnTheBus : public ::testing::Test {
protected:
    void start(bool sequencer)
    {
        page_test_app();
        static const bool installed = [] {
            install_control_device_io(platform::archive_classes());
            install_multi_device_pages(platform::archive_classes());
            install_clock_radio_bus_pages();
            install_clock_astro_services();
            return true;
        }();
        (void)installed;
        traits = sequencer ? &rtcseq_clock : &psrtc_clock;
        saved_io = page_services().device_io;
        page_services().device_io = [](CDALIDevice& d) { return create_device_io(d.weak_from_this().lock()); };
        page_services().read_devices_on_select = [] { return false; };
        std::unique_ptr<SimDeviceInterface> twin = sequencer ? make_sequencer_twin() : make_time_switch_twin();
        sim = twin.get();
        set_sim24_short_address(*sim, clock_address);
        b.bus->add_device(std::move(twin));
        device = b.network->get_or_add_sub_device(0, clock_address, device_class::dali2_control_device);
        device->short_address = clock_address;
        device->type = traits->product;
        if (sequencer) device->settings = std::make_shared<DALI2_RTCSeq_DeviceSettings>();
        else device->settings = std::make_shared<DALI2_PSRTC_DeviceSettings>();
        page = std::make_unique<MultiDeviceMainPage>();
        page->resize(1000, 700);
        page->activate(device->id, b.network);
    }
    void TearDown() override
    {
        page.reset();
        page_services().device_io = saved_io;
        page_services().read_devices_on_select = nullptr;
        schedule_dialog_runner() = [](schedule_edit_dialog& d) { return d.exec(); };
    }
    void read()
    {
        page->bus_command(page_command::read);
        ASSERT_EQ(page->operation_result, 1) << wstring_to_utf8(page->last_message());
        ASSERT_TRUE(page->select_tab_by_id(traits->sequencer ? 1050 : 1046));
    }
    template <class Panel>
    Panel* panel(int id)
    {
        auto* modular = dynamic_cast<base_modular_device_panel*>(page->get_panel(traits->sequencer ? 48 : 47));
        if (!modular) return nullptr;
        const auto it = modular->created().find(id);
        return it == modular->created().end() ? nullptr : dynamic_cast<Panel*>(it->second.get());
    }
    schedule_list_panel* list() { return panel<schedule_list_panel>(traits->sequencer ? 167 : 128); }
    DALI2MemoryBank& twin_bank(uint8_t n) { return sim24_bank(*sim, n); }
    BaseDALI2ControlDeviceSettings& edit() { return *clock_settings_of(*traits, get_device_settings(*device)); }
    void astro_table_reaches_the_twin_once(bool sequencer);
    void controls_carry_their_dialog_ids(bool sequencer);
    void unread_macros_of_another_entry_stop_the_store(bool sequencer);
    void fade_time_of_a_scene_command(bool sequencer);

    page_bench b{false};
    const clock_traits* traits = nullptr;
    SimDeviceInterface* sim = nullptr;
    device_ptr device;
    std::unique_ptr<MultiDeviceMainPage> page;
    std::function<std::shared_ptr<BaseDeviceIO>(CDALIDevice&)> saved_io;
};

TEST_F(ClockOnTheBus, TimeSwitchPageListsTheReadEntries)
{
    start(false);
    DALI2MemoryBank& e = twin_bank(9);  // entry 4
    e[14] = 0xC3;                        // enabled, in use, after sunset
    e[15] = 0x1F;                        // Monday to Friday
    e[3] = 0x8B;                         // group 5
    read();
    schedule_list_panel* l = list();
    ASSERT_TRUE(l);
    ASSERT_EQ(l->list()->rowCount(), 1);
    EXPECT_EQ(l->list()->item(0, 0)->text(), QString::fromStdWString(L"\u2714"));
    EXPECT_EQ(l->list()->item(0, 1)->text(), QStringLiteral("Mo, Di, Mi, Do, Fr"));
    EXPECT_EQ(l->list()->item(0, 4)->text(), QStringLiteral("SU+"));
    EXPECT_EQ(l->list()->item(0, 8)->text(), QStringLiteral("G5"));
    EXPECT_TRUE(panel<dali2_psrtc_utc_panel>(126));
    EXPECT_TRUE(panel<rtc_coordinates_panel>(127));
    EXPECT_FALSE(page->is_modified());
}

// A mask held only in part shows the bits of its present cells: each absent
// cell of the hours (22..25) and of the minutes (26..33) counts as 0.
TEST_F(ClockOnTheBus, TimeSwitchListShowsAMaskHeldInPart)
{
    start(false);
    DALI2MemoryBank& e = twin_bank(9);
    e[14] = 0xC0;
    read();
    schedule_list_panel* l = list();
    ASSERT_TRUE(l);
    DALI2MemoryBank& held = edit().get_memory_bank(9);
    held.cells[22] = 0x01;  // hour 0
    held.cells[23] = 0x10;  // hour 12
    held.cells[26] = 0x01;  // minute 0
    held.cells[27] = 0x02;  // minute 9
    for (int c : {24, 25}) held.cells[size_t(c)].reset();
    for (int c : {28, 29, 30, 31, 32}) held.cells[size_t(c)] = 0x00;
    const struct {
        bool last_minute_cell;
        const char* minutes;
    } cases[] = {{true, "0, 9"}, {false, "0, 9"}};
    for (const auto& c : cases) {
        if (c.last_minute_cell) held.cells[33] = 0x00;
        else held.cells[33].reset();
        l->load_from_settings(0);
        ASSERT_EQ(l->list()->rowCount(), 1);
        EXPECT_EQ(l->list()->item(0, 5)->text(), QStringLiteral("0, 12"));
        EXPECT_EQ(l->list()->item(0, 6)->text(), QString::fromLatin1(c.minutes)) << "cell 33 held: " << c.last_minute_cell;
    }
}

// Every control of the time-zone, coordinates, list and power-up panels
// carries its dialog id.
namespace {
bool has_control_with_id(QWidget* root, int id)
{
    if (!root) return false;
    for (QWidget* w : root->findChildren<QWidget*>())
        if (w->property("dlg_item_id").toInt() == id) return true;
    return false;
}
}  // namespace

void ClockOnTheBus::controls_carry_their_dialog_ids(bool sequencer)
{
    start(sequencer);
    read();
    const struct {
        int panel;
        std::vector<int> ids;
    } cases[] = {
        {126, {1765, 1762, 1761}},
        {127, {3055, 2396, 1403, 2397, 1404, 3056}},
        {sequencer ? 167 : 128, {1669, 2134, 1670, 1659}},
        {sequencer ? 166 : 0, {2476, 2926, 3091, 1972, 1565, 3092}},
    };
    for (const auto& c : cases) {
        if (c.panel == 0) continue;
        QWidget* p = panel<QWidget>(c.panel);
        ASSERT_TRUE(p) << c.panel;
        for (int id : c.ids) EXPECT_TRUE(has_control_with_id(p, id)) << "panel " << c.panel << " control " << id;
    }
}

TEST_F(ClockOnTheBus, TimeSwitchPanelsControlsCarryTheirDialogIds) { controls_carry_their_dialog_ids(false); }
TEST_F(ClockOnTheBus, SequencerPanelsControlsCarryTheirDialogIds) { controls_carry_their_dialog_ids(true); }

// The sequencer's list: each column takes its share of the list's width
// (rounded to the nearest pixel), the number and the check mark stand
// centred, the others left; the font is three pixels smaller than the
// list's own and a row is three of its lines high.
TEST_F(ClockOnTheBus, SequencerListColumnsTakeTheirShareOfTheWidth)
{
    start(true);
    twin_bank(9)[14] = 0xC0;  // entry 1: enabled, in use
    const QFont own = QTableWidget().font();
    read();
    schedule_list_panel* l = list();
    ASSERT_TRUE(l);
    ASSERT_GE(l->list()->rowCount(), 1);
    page->show();
    l->list()->resize(1200, 400);
    QCoreApplication::processEvents();
    const int width = l->list()->viewport()->width();
    const double shares[] = {0.05, 0.04, 0.12, 0.10, 0.10, 0.10, 0.10, 0.10, 0.10, 0.10, 0.12, 0.12, 0.08, 0.08};
    ASSERT_EQ(l->list()->columnCount(), 14);
    for (int c = 0; c < 14; ++c) {
        EXPECT_EQ(l->list()->columnWidth(c), int(std::lround(shares[c] * width))) << c;
        const int horizontal = l->list()->item(0, c)->textAlignment() & Qt::AlignHorizontal_Mask;
        EXPECT_EQ(horizontal, c < 2 ? int(Qt::AlignHCenter) : int(Qt::AlignLeft)) << c;
    }
    EXPECT_EQ(QFontInfo(l->list()->font()).pixelSize(), QFontInfo(own).pixelSize() - 3);
    EXPECT_EQ(l->list()->rowHeight(0), 3 * QFontMetrics(l->list()->font()).height());
}

// The sequencer's list lies 5 pixels below the Add button and spans the
// panel's full width.
TEST_F(ClockOnTheBus, SequencerListFillsThePanelBelowTheButtons)
{
    start(true);
    read();
    schedule_list_panel* l = list();
    ASSERT_TRUE(l);
    page->show();
    QCoreApplication::processEvents();
    const QRect list = l->list()->geometry();
    const QPushButton* add = nullptr;
    for (QPushButton* b : l->findChildren<QPushButton*>())
        if (b->property("dlg_item_id").toInt() == 1669) add = b;
    ASSERT_TRUE(add);
    EXPECT_EQ(list.top(), add->geometry().top() + add->height() + 5);
    EXPECT_EQ(list.left(), 0);
    EXPECT_EQ(list.width(), l->width());
    EXPECT_EQ(list.right(), l->rect().right());
}

// The time switch's list names time types and weekdays with the program's
// string table, in the language its texts were loaded in: German built in,
// English from the program's strings file. The two-language table stays
// German meanwhile, so a name taken from it shows as German in English.
TEST_F(ClockOnTheBus, TimeSwitchListNamesFromTheStringTableInBothLanguages)
{
    start(false);
    twin_bank(9)[14] = 0xC3;  // entry 4: enabled, in use, after sunset
    twin_bank(9)[15] = 0x1F;  // Monday to Friday
    twin_bank(10)[14] = 0xC0;  // entry 5: enabled, in use, clock time
    twin_bank(10)[15] = 0x60;  // Saturday and Sunday
    twin_bank(11)[14] = 0xC1;  // entry 6: after sunrise, Wednesday
    twin_bank(11)[15] = 0x04;
    twin_bank(12)[14] = 0xC4;  // entry 7: before sunset, Thursday
    twin_bank(12)[15] = 0x08;
    twin_bank(13)[14] = 0xC2;  // entry 8: before sunrise, Tuesday
    twin_bank(13)[15] = 0x02;

    std::map<int, std::wstring> english;
    {
        std::ifstream in(ENGLISH_STRINGS_FILE);
        ASSERT_TRUE(in) << ENGLISH_STRINGS_FILE;
        std::string line;
        while (std::getline(in, line)) {
            const size_t tab = line.find('\t');
            if (line.empty() || line[0] == '#' || tab == std::string::npos) continue;
            english[std::stoi(line.substr(0, tab))] = utf8_to_wstring(line.substr(tab + 1));
        }
    }
    const struct {
        const char* language;
        bool english;
        std::vector<std::pair<QString, QString>> rows;  // weekdays, time type
    } cases[] = {
        {"German", false,
         {{"Mo, Di, Mi, Do, Fr", "SU+"}, {"Sa, So", "Uhrzeit"}, {"Mi", "SA+"}, {"Do", "SU-"}, {"Di", "SA-"}}},
        {"English", true, {{"Mo, Tu, We, Th, Fr", "SS+"}, {"Sa, Su", "Time"}, {"We", "SR+"}, {"Th", "SS-"}, {"Tu", "SR-"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.language);
        string_table_services s = program_string_table();
        if (c.english)
            s.language_module = [&english](int id) -> std::optional<std::wstring> {
                const auto it = english.find(id);
                return it == english.end() ? std::nullopt : std::optional<std::wstring>(it->second);
            };
        install_string_tables(std::move(s));
        page->bus_command(page_command::read);
        ASSERT_EQ(page->operation_result, 1) << wstring_to_utf8(page->last_message());
        ASSERT_TRUE(page->select_tab_by_id(1046));
        schedule_list_panel* l = list();
        ASSERT_TRUE(l);
        l->load_from_settings(0);
        ASSERT_EQ(l->list()->rowCount(), static_cast<int>(c.rows.size()));
        for (int r = 0; r < l->list()->rowCount(); ++r) {
            EXPECT_EQ(l->list()->item(r, 1)->text(), c.rows[size_t(r)].first) << r;
            EXPECT_EQ(l->list()->item(r, 4)->text(), c.rows[size_t(r)].second) << r;
        }
    }
    install_string_tables({});
}

TEST(ClockCommandCombo, NamesWithNoneFirst)
{
    page_test_app();
    QComboBox combo;
    combo.addItem(QStringLiteral("old"));
    fill_dali_command_combo(combo, 16, 32, true);
    ASSERT_EQ(combo.count(), 17);
    EXPECT_EQ(combo.itemData(0).toInt(), -1);
    EXPECT_EQ(combo.itemData(1).toInt(), 16);
    fill_dali_command_combo(combo, 999, 1000, false);
    ASSERT_EQ(combo.count(), 1);
    EXPECT_EQ(combo.itemData(0).toInt(), 999);
}

TEST(ClockTimeZone, ProposalFromTheZoneDatabase)
{
    const QDateTime summer(QDate(2026, 7, 1), QTime(12, 0), Qt::UTC);
    const QDateTime winter(QDate(2026, 1, 15), QTime(12, 0), Qt::UTC);
    const struct {
        const char* zone;
        int32_t offset;
        QDateTime at;
        int hours;
        bool dst, half;
    } cases[] = {{"Europe/Berlin", 7200, summer, 1, true, false},
                 // Looked up in winter, the clock still switches in summer.
                 {"Europe/Berlin", 3600, winter, 1, true, false},
                 // Irish standard time is the summer time (a negative save
                 // in winter): the clock's offset is the winter one.
                 {"Europe/Dublin", 0, winter, 0, true, false},
                 {"Europe/Dublin", 3600, summer, 0, true, false},
                 {"America/St_Johns", -12600, winter, -3, true, true},
                 {"Asia/Kolkata", 19800, summer, 5, false, true},
                 {"Nowhere/Unknown", 7200, summer, 2, false, false}};
    for (const auto& c : cases) {
        const time_zone_proposal p = propose_time_zone(c.zone, c.offset, c.at);
        EXPECT_EQ(p.hours, c.hours) << c.zone;
        EXPECT_EQ(p.daylight_saving, c.dst) << c.zone;
        EXPECT_EQ(p.half_hour, c.half) << c.zone;
    }
}

// The platform's zone database against python3's zoneinfo: the zones with a
// half-hour summer time, a two-hour one, a quarter-hour offset and a summer
// time below standard time, looked up in both halves of the year. The clock's
// offset is the lower of the two, its daylight saving on where they differ.
TEST(ClockTimeZone, ProposalAgreesWithZoneinfo)
{
    const char* const script =
        "/usr/bin/python3 -c \"from zoneinfo import ZoneInfo\n"
        "from datetime import datetime, timezone\n"
        "for z in ['Europe/Berlin','Australia/Lord_Howe','Antarctica/Troll','Asia/Kathmandu','America/St_Johns',"
        "'Europe/Dublin','America/Santiago','Pacific/Chatham']:\n"
        "  for m in (1, 7):\n"
        "    t = datetime(2026, m, 15, 12, tzinfo=timezone.utc).astimezone(ZoneInfo(z))\n"
        "    print(z, m, int(t.utcoffset().total_seconds()))\"";
    FILE* out = ::popen(script, "r");
    ASSERT_TRUE(out);
    std::map<std::string, std::map<int, int>> offsets;
    char line[256];
    while (std::fgets(line, sizeof line, out)) {
        char zone[64] = {};
        int month = 0, offset = 0;
        if (std::sscanf(line, "%63s %d %d", zone, &month, &offset) == 3) offsets[zone][month] = offset;
    }
    ::pclose(out);
    ASSERT_EQ(offsets.size(), 8u) << "python3 with its zone data";
    for (const auto& [zone, by_month] : offsets) {
        ASSERT_EQ(by_month.size(), 2u) << zone;
        const int standard = std::min(by_month.at(1), by_month.at(7));
        for (const auto& [month, offset] : by_month) {
            const QDateTime at(QDate(2026, month, 15), QTime(12, 0), Qt::UTC);
            const time_zone_proposal p = propose_time_zone(zone, offset, at);
            EXPECT_EQ(p.hours, standard / 3600) << zone << " month " << month;
            EXPECT_EQ(p.daylight_saving, by_month.at(1) != by_month.at(7)) << zone << " month " << month;
            EXPECT_EQ(p.half_hour, standard % 3600 != 0) << zone << " month " << month;
        }
    }
}

TEST_F(ClockOnTheBus, LocationGoesIntoCoordinatesAndZone)
{
    start(false);
    read();
    auto* coordinates = panel<rtc_coordinates_panel>(127);
    auto* zone = panel<dali2_psrtc_utc_panel>(126);
    ASSERT_TRUE(coordinates && zone);
    EXPECT_FALSE(coordinates->take_location(95.0, 10.0, {1, true, false})) << "out of range: nothing taken";
    EXPECT_TRUE(coordinates->latitude()->text().isEmpty() || coordinates->latitude()->text() != QStringLiteral("95"));
    ASSERT_TRUE(coordinates->take_location(52.52, 13.405, {1, true, false}));
    QCoreApplication::processEvents();  // the page takes the zone from its notice
    EXPECT_EQ(coordinates->latitude()->text(), QStringLiteral("52.52"));
    EXPECT_EQ(coordinates->longitude()->text(), QStringLiteral("13.405"));
    EXPECT_EQ(zone->zone()->currentData().toInt(), 1);
    EXPECT_TRUE(zone->daylight_saving()->isChecked());
    EXPECT_TRUE(page->is_modified());
}

// The coordinates are numbers that take the whole edit (fixed or
// scientific); a text that is none, on a clock without sun-time entries,
// clears the stored coordinates (all ones), and the store goes on.
TEST_F(ClockOnTheBus, CoordinatesStoreReadsWholeNumbersOnly)
{
    start(false);
    read();
    auto* coordinates = panel<rtc_coordinates_panel>(127);
    ASSERT_TRUE(coordinates);
    const struct {
        const char* latitude;
        std::array<uint8_t, 4> cells;  // common bank cells 12..15
    } cases[] = {
        {"47.5", {0x02, 0xD4, 0xCA, 0xE0}},
        {"4.75e1", {0x02, 0xD4, 0xCA, 0xE0}},
        {" 47.5", {0xFF, 0xFF, 0xFF, 0xFF}},
        {"47.5 ", {0xFF, 0xFF, 0xFF, 0xFF}},
        {"nan", {0xFF, 0xFF, 0xFF, 0xFF}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string("\"") + c.latitude + "\"");
        coordinates->latitude()->setText(c.latitude);
        coordinates->longitude()->setText("16");
        EXPECT_TRUE(coordinates->store_to_settings(0));
        ASSERT_TRUE(edit().has_memory_bank(5));
        const DALI2MemoryBank& common = edit().find_bank(5);
        for (unsigned i = 0; i < 4; ++i) EXPECT_EQ(common[12 + i], c.cells[i]) << "cell " << 12 + i;
    }
}

// The coordinates panel has no button of its own: its information picture
// (the hand cursor, "Geographic coordinates") looks the place up when it is
// clicked. Without a lookup service the lookup is told as failed and the
// coordinates stay as they are.
TEST_F(ClockOnTheBus, TheCoordinatesPictureStartsTheLocationLookup)
{
    start(false);
    read();
    auto* coordinates = panel<rtc_coordinates_panel>(127);
    ASSERT_TRUE(coordinates);
    EXPECT_TRUE(coordinates->findChildren<QPushButton*>().isEmpty());
    enh_text_hint_pic* picture = coordinates->location_hint();
    ASSERT_TRUE(picture);
    EXPECT_EQ(picture->cursor().shape(), Qt::PointingHandCursor);
    coordinates->latitude()->setText("48.2");

    const std::string saved_service = lookups::lookup_settings().geolocation;
    lookups::lookup_settings().geolocation.clear();
    std::vector<std::wstring> told;
    string_table_services boxes;
    boxes.log_suppressed = [&](const std::wstring& text) { told.push_back(text); };
    install_string_tables(std::move(boxes));
    batch_read_active = true;
    const QPointF middle = QRectF(picture->rect()).center();
    for (QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
        QMouseEvent click(type, middle, picture->mapToGlobal(middle), Qt::LeftButton,
                          type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton, Qt::NoModifier);
        QCoreApplication::sendEvent(picture, &click);
    }
    batch_read_active = false;
    install_string_tables({});
    lookups::lookup_settings().geolocation = saved_service;
    EXPECT_EQ(told, (std::vector<std::wstring>{L"Unable to retrieve current location coordinates."}));
    EXPECT_EQ(coordinates->latitude()->text(), "48.2");
}

// Disabled, the coordinates panel greys its captions with its edits.
TEST_F(ClockOnTheBus, CoordinatesCaptionsFollowTheirEdits)
{
    start(false);
    read();
    auto* coordinates = panel<rtc_coordinates_panel>(127);
    ASSERT_TRUE(coordinates);
    ASSERT_TRUE(coordinates->latitude_label() && coordinates->longitude_label());
    EXPECT_EQ(coordinates->latitude_label()->text(), QStringLiteral("Breitengrad:"));
    EXPECT_EQ(coordinates->longitude_label()->text(), QString::fromUtf8("L\u00e4ngengrad:"));
    const auto enabled = [coordinates] {
        return std::vector<bool>{coordinates->latitude_label()->isEnabled(), coordinates->latitude()->isEnabled(),
                                 coordinates->longitude_label()->isEnabled(), coordinates->longitude()->isEnabled()};
    };
    coordinates->disable_controls();
    EXPECT_EQ(enabled(), (std::vector<bool>{false, false, false, false}));
    coordinates->enable_controls();
    EXPECT_EQ(enabled(), (std::vector<bool>{true, true, true, true}));
}

// The time switch's entry dialog: the sun offsets read as the string
// table's "%u Std." and "%u Min." put together with 0..23 and 0..59; the
// external-control tab carries its information picture (title 1820, text
// 1818) as the information icon.
TEST_F(ClockOnTheBus, TimeSwitchEntryOffsetsAndExternalControlPicture)
{
    information_picture_library pictures;
    start(false);
    read();
    schedule_list_panel* l = list();
    ASSERT_TRUE(l);
    const struct {
        const char* what;
        std::map<int, std::wstring> table;
        QString hour_5, minute_59;
        std::wstring hint_text, hint_title;
    } cases[] = {
        {"German", {}, QStringLiteral("5 Std."), QStringLiteral("59 Min."),
         L"Der Eintrag kann über Szenenbefehle an die ausgewählte Steueradresse je nach Auswahl aktiviert bzw. "
         L"deaktiviert werden.",
         L"/s26/bExterne Steuerung////"},
        {"the table's texts",
         {{1419, L"%u h"}, {1420, L"%u min (100%%)"}, {1818, L"External control text"}, {1820, L"External control"}},
         QStringLiteral("5 h"), QStringLiteral("59 min (100%)"), L"External control text", L"External control"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        numbered_texts texts({}, c.table);
        bool shown = false;
        schedule_dialog_runner() = [&](schedule_edit_dialog& d) {
            shown = true;
            QComboBox* hours = d.offset_hours();
            QComboBox* minutes = d.offset_minutes();
            EXPECT_EQ(hours->count(), 24);
            EXPECT_EQ(minutes->count(), 60);
            for (int i = 0; i < hours->count(); ++i) EXPECT_EQ(hours->itemData(i).toInt(), i);
            for (int i = 0; i < minutes->count(); ++i) EXPECT_EQ(minutes->itemData(i).toInt(), i);
            EXPECT_EQ(hours->itemText(5), c.hour_5);
            EXPECT_EQ(minutes->itemText(59), c.minute_59);
            enh_text_hint_pic* hint = d.external_hint();
            EXPECT_TRUE(hint);
            if (!hint) return int(QDialog::Rejected);
            EXPECT_EQ(d.tabs()->count(), 3);
            EXPECT_TRUE(d.tabs()->widget(2)->isAncestorOf(hint)) << "on the external-control tab";
            EXPECT_EQ(hint->text(), c.hint_text);
            EXPECT_EQ(hint->title(), c.hint_title);
            EXPECT_EQ(hint->picture_count(), 1);
            EXPECT_EQ(hint->size(), QSize(information_icon_side(), information_icon_side()));
            return int(QDialog::Rejected);
        };
        l->O_add_click();
        EXPECT_TRUE(shown);
    }
}

// The time switch's list: each row is three of the list's text lines high,
// and an entry added to a list already showing later banks gets a new last
// row, which is the one selected.
TEST_F(ClockOnTheBus, TimeSwitchListRowsAreThreeLinesHighAndAnAddedEntryComesLast)
{
    start(false);
    twin_bank(9)[14] = 0xC0;   // entry 4: enabled, in use
    twin_bank(12)[14] = 0x40;  // entry 7: in use
    read();
    schedule_list_panel* l = list();
    ASSERT_TRUE(l);
    ASSERT_EQ(l->list()->rowCount(), 2);
    const int line = QFontMetrics(l->list()->font()).height();
    for (int row = 0; row < 2; ++row) EXPECT_EQ(l->list()->rowHeight(row), 3 * line) << row;

    schedule_dialog_runner() = [](schedule_edit_dialog& d) {
        d.weekdays()->set_mask(0);
        d.weekdays()->box(2)->setChecked(true);
        d.destination()->set_row_values({{5, 2}});
        d.command()->set_command({5, command_data::dali_command, {}, command_data::no_kind});
        d.accept();
        return d.result();
    };
    ASSERT_TRUE(l->O_add_click());
    ASSERT_EQ(l->list()->rowCount(), 3);
    const auto bank_of = [&](int row) { return l->list()->item(row, 0)->data(Qt::UserRole).toInt(); };
    EXPECT_EQ(bank_of(0), 9);
    EXPECT_EQ(bank_of(1), 12);
    EXPECT_EQ(bank_of(2), 6) << "the first free entry, shown last";
    const QList<QTableWidgetItem*> selected = l->list()->selectedItems();
    ASSERT_FALSE(selected.isEmpty());
    EXPECT_EQ(selected.first()->row(), 2);
    EXPECT_EQ(l->list()->item(2, 1)->text(), QStringLiteral("Mi"));
    EXPECT_EQ(l->list()->rowHeight(2), 3 * line);
}

// A new entry for a short address that names no device (none picked, or
// one outside 0..63) is refused with a message: the dialog stays open and
// no entry is stored, rather than the command going to every device.
TEST_F(ClockOnTheBus, AnEntryForAShortAddressWithoutADeviceIsRefused)
{
    start(false);
    read();
    for (const int address : {-1, 70}) {
        SCOPED_TRACE(address);
        schedule_list_panel* l = list();
        ASSERT_TRUE(l);
        ASSERT_EQ(l->list()->rowCount(), 0);
        std::wstring refused;
        schedule_dialog_runner() = [&](schedule_edit_dialog& d) {
            d.weekdays()->set_mask(0);
            d.weekdays()->box(2)->setChecked(true);
            d.destination()->set_row_values({{address, 3}});
            d.command()->set_command({5, command_data::dali_command, {}, command_data::no_kind});
            d.accept();
            refused = d.last_error();
            return d.result();
        };
        EXPECT_FALSE(l->O_add_click());
        EXPECT_FALSE(refused.empty());
        EXPECT_EQ(l->list()->rowCount(), 0);
        EXPECT_FALSE(edit().get_memory_bank(6)[14].value_or(0) & 0x40) << "bank 6 is not in use";
    }
}

// An entry whose time type is none of the five (bits 0..2 of cell 14 = 5)
// opens with no time type chosen; OK then tells the user to choose one and
// leaves the entry as it was, with the dialog open.
TEST_F(ClockOnTheBus, TimeSwitchEntryWithoutATimeTypeIsRefusedWithAMessage)
{
    start(false);
    DALI2MemoryBank& e = twin_bank(9);
    e[14] = 0xC5;  // enabled, in use, time type 5 (not used)
    e[15] = 0x01;  // Monday
    e[22] = 0x04;  // 2 o'clock
    e[26] = 0x01;  // minute 0
    read();
    schedule_list_panel* l = list();
    ASSERT_TRUE(l);
    ASSERT_EQ(l->list()->rowCount(), 1);
    l->list()->selectRow(0);
    const auto before = edit().find_bank(9).cells;
    int chosen = 0;
    std::wstring refused;
    bool kept_open = false;
    schedule_dialog_runner() = [&](schedule_edit_dialog& d) {
        chosen = d.time_kind()->currentIndex();
        d.destination()->set_row_values({{5, 2}});
        d.command()->set_command({5, command_data::dali_command, {}, command_data::no_kind});
        d.accept();
        refused = d.last_error();
        kept_open = d.result() != QDialog::Accepted;
        return d.result();
    };
    EXPECT_FALSE(l->O_edit_click());
    EXPECT_EQ(chosen, -1) << "no time type is chosen";
    EXPECT_TRUE(kept_open);
    EXPECT_FALSE(refused.empty()) << "the user is told why OK did nothing";
    EXPECT_TRUE(edit().find_bank(9).cells == before) << "the entry is left as it was";
}

TEST_F(ClockOnTheBus, AddEmptiesTheFreeBankItOpensAndCancelLeavesItEmpty)
{
    start(false);
    read();
    // Bank 6 holds a former entry (as a network file may keep it): neither in
    // use nor enabled, its cells still there.
    DALI2MemoryBank& former = edit().get_memory_bank(6);
    former.cells[3] = 0x8B;
    former.cells[4] = 5;
    former.cells[5] = 0x40;
    former.cells[14] = 0x01;
    former.cells[15] = 0x05;
    former.cells[22] = 0x04;
    schedule_list_panel* l = list();
    ASSERT_TRUE(l);
    ASSERT_EQ(l->list()->rowCount(), 0);
    uint64_t weekdays_shown = 0xFF;
    schedule_dialog_runner() = [&](schedule_edit_dialog& d) {
        weekdays_shown = d.weekdays()->mask();
        d.reject();
        return d.result();
    };
    EXPECT_FALSE(l->O_add_click());
    EXPECT_EQ(weekdays_shown, 0u) << "the new entry does not show the former entry's weekdays";
    // The bank the Add took has every cell absent, and stays so after Cancel.
    ASSERT_TRUE(edit().has_memory_bank(6));
    const DALI2MemoryBank& after = edit().find_bank(6);
    for (unsigned c = 0; c < 255; ++c) EXPECT_FALSE(after[c].has_value()) << "cell " << c;
    EXPECT_EQ(l->list()->rowCount(), 0);
}

TEST_F(ClockOnTheBus, UserAddsAnAstroEntryAndWritesIt)
{
    start(false);
    read();
    // A first write gives device and settings one system state; later writes
    // send only what changed.
    page->bus_command(page_command::apply);
    ASSERT_EQ(page->operation_result, 1) << wstring_to_utf8(page->last_message());
    schedule_list_panel* l = list();
    ASSERT_TRUE(l);
    EXPECT_EQ(l->list()->rowCount(), 0);
    ASSERT_TRUE(l->add_button()->isEnabled());
    // The user: Monday and Friday, 1 h 30 min after sunrise, RECALL MAX to group 5.
    schedule_dialog_runner() = [](schedule_edit_dialog& d) {
        d.weekdays()->set_mask(0);
        d.weekdays()->box(0)->setChecked(true);
        d.weekdays()->box(4)->setChecked(true);
        d.time_kind()->setCurrentIndex(d.time_kind()->findData(1));
        EXPECT_FALSE(d.hours()->isVisibleTo(&d));
        d.offset_hours()->setCurrentIndex(1);
        d.offset_minutes()->setCurrentIndex(30);
        d.destination()->set_row_values({{5, 2}});
        d.command()->set_command({5, command_data::dali_command, {}, command_data::no_kind});
        d.accept();
        return d.result();
    };
    ASSERT_TRUE(l->O_add_click());
    ASSERT_EQ(l->list()->rowCount(), 1);
    EXPECT_EQ(l->list()->item(0, 1)->text(), QStringLiteral("Mo, Fr"));
    EXPECT_TRUE(page->is_modified());
    // Sun times need the place.
    rtc_coordinates_panel* where = panel<rtc_coordinates_panel>(127);
    ASSERT_TRUE(where);
    where->latitude()->setText("47.5");
    where->longitude()->setText("9.75");

    b.bus->clear();
    page->bus_command(page_command::apply);
    ASSERT_EQ(page->operation_result, 1) << wstring_to_utf8(page->last_message());
    const DALI2MemoryBank& e = twin_bank(6);
    EXPECT_EQ(e[14], 0xC1);
    EXPECT_EQ(e[15], 0x11);
    EXPECT_EQ(e[3], 0x8B);
    EXPECT_EQ(e[4], 5);
    EXPECT_EQ(e[5], 0x40);
    EXPECT_EQ((std::vector<int>{e[22].value(), e[23].value(), e[24].value(), e[25].value()}), (std::vector<int>{2, 0, 0, 0}));
    EXPECT_EQ(e[29], 0x40) << "minute 30";
    // The place is kept with the settings (the astro table that goes with it
    // is the astro builder's).
    const base_memory_bank& common = clock_settings_of(*traits, device->settings.get())->find_bank(5);
    EXPECT_EQ((std::vector<int>{common[12].value_or(0), common[13].value_or(0), common[14].value_or(0),
                                common[15].value_or(0)}),
              (std::vector<int>{0x02, 0xD4, 0xCA, 0xE0}));
    // Nothing went to the other schedule banks.
    for (const auto& [bank, cells] : written_cells(*b.bus))
        EXPECT_FALSE(bank >= 7 && bank <= 37) << "bank " << bank << " written";
    EXPECT_FALSE(page->is_modified());
}

// A place beyond the polar circle: the table written to the twin carries real
// polar-period records, and its checksum is the clock's own: the time switch
// sums cells 32..105, the sequencer only the month records 32..79. Written
// again unchanged, the table is not sent a second time.
void ClockOnTheBus::astro_table_reaches_the_twin_once(bool sequencer)
{
    start(sequencer);
    read();
    rtc_coordinates_panel* where = panel<rtc_coordinates_panel>(127);
    ASSERT_TRUE(where);
    where->latitude()->setText("78.22");
    where->longitude()->setText("15.65");
    b.bus->clear();
    page->bus_command(page_command::apply);
    ASSERT_EQ(page->operation_result, 1) << wstring_to_utf8(page->last_message());

    const uint8_t c = traits->common_bank;
    const DALI2MemoryBank& twin = twin_bank(c);
    ASSERT_TRUE(twin.has_values(20, 2));
    ASSERT_TRUE(twin.has_values(32, 74));
    ASSERT_NE(twin[80], 0xFF) << "two polar periods at 78 degrees north";
    const auto sum_up_to = [&](unsigned last) {
        std::vector<uint8_t> bytes;
        for (unsigned k = 32; k <= last; ++k) bytes.push_back(twin[k].value());
        return tree_util::ones_complement_sum16(bytes.data(), bytes.size());
    };
    ASSERT_NE(sum_up_to(79), sum_up_to(105)) << "the place tells the two spans apart";
    EXPECT_EQ(twin.get_u16_le({c, 20, 2}, 0), sum_up_to(sequencer ? 79 : 105));
    const std::vector<int> first = written_cells(*b.bus)[c];
    EXPECT_EQ(std::count_if(first.begin(), first.end(), [](int k) { return k >= 32 && k <= 105; }), 74);

    b.bus->clear();
    page->bus_command(page_command::apply);
    ASSERT_EQ(page->operation_result, 1) << wstring_to_utf8(page->last_message());
    std::vector<int> again = written_cells(*b.bus)[c];
    std::vector<int> expected = {12, 13, 14, 15, 16, 17, 18, 19, 22, 23};
    if (sequencer) expected.insert(expected.end(), {106, 107});
    std::sort(again.begin(), again.end());
    EXPECT_EQ(again, expected);
}

TEST_F(ClockOnTheBus, TimeSwitchAstroTableReachesTheTwinOnce) { astro_table_reaches_the_twin_once(false); }
TEST_F(ClockOnTheBus, SequencerAstroTableReachesTheTwinOnce) { astro_table_reaches_the_twin_once(true); }

// GO TO SCENE 0 (command 16) chosen for an entry: the sequencer's entry
// offers a fade time with it, the time switch's does not, and the time
// switch's entry stores flags 0x40 in cell 5 (a DALI command, no fade bit).
void ClockOnTheBus::fade_time_of_a_scene_command(bool sequencer)
{
    start(sequencer);
    read();
    schedule_list_panel* l = list();
    ASSERT_TRUE(l);
    const uint8_t bank = first_free_schedule(*traits, edit()).value_or(0);
    bool shown = false, offered = false;
    schedule_dialog_runner() = [&](schedule_edit_dialog& d) {
        shown = true;
        d.command()->set_command({16, command_data::dali_command, {}, command_data::no_kind});
        d.on_command_changed();
        offered = d.command()->fade_combo()->isVisibleTo(&d);
        if (sequencer) return int(QDialog::Rejected);
        if (offered) d.command()->fade_combo()->setCurrentIndex(d.command()->fade_combo()->findData(3));
        d.weekdays()->set_mask(0);
        d.weekdays()->box(2)->setChecked(true);
        d.time_kind()->setCurrentIndex(d.time_kind()->findData(1));
        d.offset_hours()->setCurrentIndex(1);
        d.offset_minutes()->setCurrentIndex(0);
        d.destination()->set_row_values({{5, 2}});
        d.accept();
        return d.result();
    };
    EXPECT_EQ(l->O_add_click(), !sequencer);
    ASSERT_TRUE(shown);
    EXPECT_EQ(offered, sequencer);
    if (sequencer) return;
    const DALI2MemoryBank& e = edit().get_memory_bank(bank);
    EXPECT_EQ(e[4], 16);
    EXPECT_EQ(e[5], 0x40);
}

TEST_F(ClockOnTheBus, TimeSwitchEntryOffersNoFadeTime) { fade_time_of_a_scene_command(false); }
TEST_F(ClockOnTheBus, SequencerEntryOffersAFadeTime) { fade_time_of_a_scene_command(true); }

// Either clock's entry dialog on settings of the other clock's class shows
// the box "Error!" with its OK button and no icon (logged as information,
// not as a warning), and does not open.
TEST_F(ClockOnTheBus, AnEntryDialogOnSettingsOfAnotherClassShowsAPlainErrorBox)
{
    start(false);
    for (const bool sequencer : {false, true}) {
        SCOPED_TRACE(sequencer ? "sequencer" : "time switch");
        const program_log log(sequencer ? "clock_error_seq" : "clock_error_rtc");
        ASSERT_TRUE(log.added);
        std::unique_ptr<schedule_edit_dialog> d;
        if (sequencer) {
            DALI2_PSRTC_DeviceSettings other;
            d = std::make_unique<DALI2_RTCSeq_schedule_edit_dialog>(device, &other, 9, nullptr);
        } else {
            DALI2_RTCSeq_DeviceSettings other;
            d = std::make_unique<DALI2_RTC_schedule_edit_dialog>(device, &other, 9, nullptr);
        }
        EXPECT_FALSE(d->loaded());
        EXPECT_EQ(d->last_error(), L"Error!");
        std::istringstream lines(log.text());
        std::string line, box;
        while (std::getline(lines, line))
            if (line.find("message box: Error!") != std::string::npos) box = line;
        ASSERT_FALSE(box.empty());
        EXPECT_NE(box.find("INFO"), std::string::npos) << box;
        EXPECT_EQ(box.find("WARN"), std::string::npos) << box;
    }
}

TEST_F(ClockOnTheBus, CancelAndRefusedStoresChangeNothing)
{
    start(false);
    read();
    schedule_list_panel* l = list();
    ASSERT_TRUE(l);
    schedule_dialog_runner() = [](schedule_edit_dialog& d) {
        d.weekdays()->box(2)->setChecked(true);
        d.reject();
        return d.result();
    };
    EXPECT_FALSE(l->O_add_click());
    // Cancel takes nothing of the dialog: the bank stays as Add left it, empty.
    for (unsigned c = 0; c < 255; ++c) EXPECT_FALSE(edit().find_bank(6)[c].has_value()) << "cell " << c;
    EXPECT_FALSE(page->is_modified());

    // An astro entry with bad coordinates is refused at Write; nothing is sent.
    schedule_dialog_runner() = [](schedule_edit_dialog& d) {
        d.time_kind()->setCurrentIndex(d.time_kind()->findData(3));
        d.accept();
        return d.result();
    };
    ASSERT_TRUE(l->O_add_click());
    panel<rtc_coordinates_panel>(127)->latitude()->setText("90");
    panel<rtc_coordinates_panel>(127)->longitude()->setText("0");
    b.bus->clear();
    page->bus_command(page_command::apply);
    EXPECT_TRUE(written_cells(*b.bus).empty());
    EXPECT_NE(page->last_message().find(L"latitude"), std::wstring::npos) << wstring_to_utf8(page->last_message());
}

// Without schedule entries on sun times a coordinate that fails its check
// clears the stored place and the store goes through, and the check's
// message is still collected with the page's store errors.
TEST_F(ClockOnTheBus, ACoordinateCheckThatFailsWithoutSunTimesClearsThePlaceAndIsCollected)
{
    start(false);
    read();
    rtc_coordinates_panel* where = panel<rtc_coordinates_panel>(127);
    ASSERT_TRUE(where);
    const struct {
        const char* latitude;
        const char* longitude;
        std::wstring error;
    } cases[] = {{"", "9.75", L"Invalid value of latitude"},
                 {"47.5", "abc", L"Invalid value of longitude"},
                 {"90", "9.75", L"Invalid value of latitude (-90°÷90°)"},
                 {"47.5", "180", L"Invalid value of longitude (-180°÷180°)"}};
    const auto place_cells = [&] {
        std::vector<int> cells;
        for (unsigned c = 12; c < 20; ++c) cells.push_back(edit().find_bank(5)[c].value_or(-1));
        return cells;
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(wstring_to_utf8(c.error));
        where->latitude()->setText("47.5");
        where->longitude()->setText("9.75");
        ASSERT_TRUE(where->store_to_settings(0));
        ASSERT_NE(place_cells(), std::vector<int>(8, 0xFF));
        while (!page->pop_store_error().empty()) {
        }
        where->latitude()->setText(c.latitude);
        where->longitude()->setText(c.longitude);
        EXPECT_TRUE(where->store_to_settings(0));
        EXPECT_EQ(page->pop_store_error(), c.error);
        EXPECT_EQ(place_cells(), std::vector<int>(8, 0xFF)) << "the place is cleared";
    }
}

// Written without schedule entries on sun times, a coordinate that fails its
// check clears the stored place, and after the write the user is told the
// check's message as a warning.
TEST_F(ClockOnTheBus, AWriteThatClearsABadPlaceTellsTheCoordinateCheck)
{
    start(false);
    read();
    rtc_coordinates_panel* where = panel<rtc_coordinates_panel>(127);
    ASSERT_TRUE(where);
    where->latitude()->setText("47.5");
    where->longitude()->setText("9.75");
    page->bus_command(page_command::apply);
    ASSERT_NE(page->operation_result, 0);
    ASSERT_NE(edit().find_bank(5)[12].value_or(-1), 0xFF) << "a place is on the device";
    where->latitude()->setText("90");
    where->longitude()->setText("9.75");
    b.bus->clear();
    std::vector<std::wstring> told;
    string_table_services boxes;
    boxes.log_suppressed = [&](const std::wstring& text) { told.push_back(text); };
    install_string_tables(std::move(boxes));
    batch_read_active = true;
    page->bus_command(page_command::apply);
    batch_read_active = false;
    install_string_tables({});
    ASSERT_NE(page->operation_result, 0);
    for (unsigned c = 12; c < 20; ++c) EXPECT_EQ(edit().find_bank(5)[c].value_or(-1), 0xFF) << "cell " << c;
    EXPECT_EQ(page->last_message(), L"Invalid value of latitude (-90°÷90°)");
    ASSERT_FALSE(told.empty());
    EXPECT_EQ(told.back(), L"Invalid value of latitude (-90°÷90°)");
}

TEST_F(ClockOnTheBus, SequencerEntryWithCommandListAndPowerUp)
{
    start(true);
    read();
    schedule_list_panel* l = list();
    ASSERT_TRUE(l);
    ASSERT_EQ(l->columns().size(), 14u);
    const std::vector<uint8_t> commands{0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09, 0x0A, 0xEE, 0xEE};
    schedule_dialog_runner() = [&](schedule_edit_dialog& d) {
        d.destination()->set_row_values({{3, 2}});
        d.command()->set_command({5, command_data::parameters_follow, commands, 25});
        d.on_command_changed();
        std::vector<destination_row_value> v;
        EXPECT_TRUE(d.destination()->get_row_values(v));
        EXPECT_EQ(v.at(0).kind, 0) << "a command list carries its own addresses";
        d.inputs()->box(1)->setChecked(true);
        d.start_scene()->setCurrentIndex(d.start_scene()->findData(18));
        d.hours()->box(6)->setChecked(true);
        d.accept();
        return d.result();
    };
    const int rows = l->list()->rowCount();
    const uint8_t bank = first_free_schedule(rtcseq_clock, edit()).value_or(0);
    ASSERT_TRUE(l->O_add_click());
    ASSERT_EQ(l->list()->rowCount(), rows + 1);
    int row = -1;
    for (int r = 0; r < l->list()->rowCount(); ++r)
        if (l->list()->item(r, 0)->data(Qt::UserRole).toInt() == bank) row = r;
    ASSERT_GE(row, 0);
    EXPECT_EQ(l->list()->item(row, 0)->text(), QString::number(bank - 8));
    EXPECT_EQ(l->list()->item(row, 13)->text(), QStringLiteral("S2"));

    d2rtc_seq_powerup_panel* up = panel<d2rtc_seq_powerup_panel>(166);
    ASSERT_TRUE(up);
    QCoreApplication::processEvents();
    ASSERT_EQ(up->action()->count(), rows + 2) << "the list told the page of the new entry";
    up->action()->setCurrentIndex(up->action()->findData(bank - 9));
    up->delay()->setText("120");

    b.bus->clear();
    page->bus_command(page_command::apply);
    ASSERT_EQ(page->operation_result, 1) << wstring_to_utf8(page->last_message());
    const DALI2MemoryBank& e = twin_bank(bank);
    EXPECT_EQ(e[14], 0xC0);
    EXPECT_EQ(e[5], 0x20);
    EXPECT_EQ(e[3], 0x00);
    EXPECT_EQ(e[34], 0x82);
    EXPECT_EQ(e[35], 18);
    // Two whole records, the second marked as the last; the two spare bytes stay out.
    const unsigned offset = get_entry_macro_offset(rtcseq_clock, edit().find_bank(bank));
    std::vector<int> stored;
    for (unsigned k = offset; k < offset + 10; ++k)
        stored.push_back(twin_bank(uint8_t(3 + k / 252))[3 + k % 252].value_or(-1));
    EXPECT_EQ(stored, (std::vector<int>{1, 2, 3, 4, 5, 0x86, 7, 8, 9, 10}));
    const DALI2MemoryBank& common = twin_bank(8);
    EXPECT_EQ(common[106], 0xF8);
    EXPECT_EQ(common[107], bank - 9);
}

// Two stored entries whose command lists claim the same macro cells: OK on a
// new sequencer entry does nothing but write the log line "Overlapping macro
// data detected!" (no message box) and keeps the dialog open with its edits;
// nothing of the settings changes. Editing one of the two (its own bytes no
// longer count) stores again.
TEST_F(ClockOnTheBus, OverlappingMacrosOfOtherEntriesAreLoggedAndKeepTheDialogOpen)
{
    start(true);
    // Entries 1 and 2: command lists (code 5, parameters follow) at offsets 0
    // and 5 of the macro space; the first runs over two 5-byte records, the
    // second is its second record.
    for (const auto& [bank, offset] : {std::pair<uint8_t, uint8_t>{9, 0}, {10, 5}}) {
        DALI2MemoryBank& e = twin_bank(bank);
        e[14] = 0xC0;
        e[15] = 0x7F;
        e[4] = 0x05;
        e[5] = 0x20;
        e[7] = offset;
        e[8] = 0x00;
    }
    const uint8_t records[] = {0x01, 0x02, 0x03, 0x04, 0x05, 0x86, 0x07, 0x08, 0x09, 0x0A};
    for (size_t i = 0; i < std::size(records); ++i) twin_bank(3)[3 + i] = records[i];
    read();
    schedule_list_panel* l = list();
    ASSERT_TRUE(l);
    const int rows = l->list()->rowCount();
    const auto banks_before = [&] {
        std::vector<DALI2MemoryBank> out;
        for (uint8_t b : {3, 9, 10, 11}) out.push_back(edit().has_memory_bank(b) ? edit().find_bank(b) : DALI2MemoryBank(b));
        return out;
    };
    const std::vector<DALI2MemoryBank> before = banks_before();

    std::vector<std::wstring> told;
    string_table_services boxes;
    boxes.log_suppressed = [&](const std::wstring& text) { told.push_back(text); };
    install_string_tables(std::move(boxes));
    batch_read_active = true;
    bool still_open = false, edits_kept = false;
    schedule_dialog_runner() = [&](schedule_edit_dialog& d) {
        d.show();
        d.weekdays()->box(2)->setChecked(true);
        d.hours()->box(6)->setChecked(true);
        d.command()->set_command({5, command_data::parameters_follow, {0x01, 0x02, 0x03, 0x04, 0x85}, 25});
        d.on_command_changed();
        d.accept();
        still_open = d.isVisible() && d.result() != QDialog::Accepted;
        edits_kept = d.weekdays()->box(2)->isChecked() && d.hours()->box(6)->isChecked();
        d.reject();
        return d.result();
    };
    const std::filesystem::path log_file =
        std::filesystem::temp_directory_path() / ("schedule_overlap_log_" + std::to_string(::getpid()) + ".txt");
    std::filesystem::remove(log_file);
    ASSERT_TRUE(logging::add_log_file(log_file, false, logging::verbosity_info));
    const bool added = l->O_add_click();
    logging::flush();
    logging::remove_log_files();
    std::stringstream log_text;
    log_text << std::ifstream(log_file).rdbuf();
    std::filesystem::remove(log_file);
    batch_read_active = false;
    install_string_tables({});
    EXPECT_FALSE(added);
    EXPECT_TRUE(told.empty()) << "no message box";
    EXPECT_NE(log_text.str().find("Overlapping macro data detected!"), std::string::npos) << log_text.str();
    EXPECT_TRUE(still_open) << "OK leaves the dialog open";
    EXPECT_TRUE(edits_kept);
    EXPECT_EQ(l->list()->rowCount(), rows);
    EXPECT_EQ(banks_before(), before) << "nothing of the settings changed";

    // The second entry edited: only the first one's bytes stand in the way.
    told.clear();
    int row = -1;
    for (int r = 0; r < l->list()->rowCount(); ++r)
        if (l->list()->item(r, 0)->data(Qt::UserRole).toInt() == 10) row = r;
    ASSERT_GE(row, 0);
    l->list()->selectRow(row);
    schedule_dialog_runner() = [&](schedule_edit_dialog& d) {
        d.accept();
        return d.result();
    };
    EXPECT_TRUE(l->O_edit_click());
    EXPECT_TRUE(told.empty());
}

// The sequencer's entry dialog tells its external control as summaries
// beside their captions ("T1, T3", "S0, S5", "Alle" for every scene, "Keiner"
// for none); a click on a summary's picture opens its boxes as a popup, and
// each box clicked there changes the summary and, on OK, the entry.
TEST_F(ClockOnTheBus, SequencerEntryTellsItsInputsAndScenesAsSummaries)
{
    start(true);
    DALI2MemoryBank& e = twin_bank(9);
    e[14] = 0xC0;  // enabled, in use, clock time
    e[15] = 0x7F;
    e[34] = 0x05;  // inputs T1 and T3
    e[10] = 0x21;  // activation scenes 0 and 5
    e[11] = 0x00;
    e[12] = 0xFF;  // deactivation: every scene
    e[13] = 0xFF;
    read();
    schedule_list_panel* l = list();
    ASSERT_TRUE(l);
    ASSERT_GE(l->list()->rowCount(), 1);
    l->list()->selectRow(0);
    bool ran = false;
    schedule_dialog_runner() = [&](schedule_edit_dialog& d) {
        ran = true;
        std::vector<QString> captions;
        for (QLabel* label : d.findChildren<QLabel*>()) captions.push_back(label->text());
        for (const char* caption : {"start/stop entry with device input:", "activate entry timer with scene(s):",
                                    "deactivate entry timer with scene(s):", "start entry with scene:"})
            EXPECT_NE(std::find(captions.begin(), captions.end(), QString::fromUtf8(caption)), captions.end()) << caption;
        EXPECT_EQ(d.inputs_text()->text(), QStringLiteral("T1, T3"));
        EXPECT_EQ(d.activation_scenes_text()->text(), QStringLiteral("S0, S5"));
        EXPECT_EQ(d.deactivation_scenes_text()->text(), QStringLiteral("Alle"));

        d.show();
        EXPECT_FALSE(d.inputs_popup()->isVisible());
        const QPointF middle = QRectF(d.inputs_picture()->rect()).center();
        QMouseEvent press(QEvent::MouseButtonPress, middle, d.inputs_picture()->mapToGlobal(middle), Qt::LeftButton,
                          Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(d.inputs_picture(), &press);
        EXPECT_TRUE(d.inputs_popup()->isVisible()) << "the picture opens the inputs";
        // Each click of an input box tells the dialog by the popup notice
        // (1181, wParam 639, lParam 0); the dialog's text follows it.
        struct notices : QObject {
            std::vector<std::pair<intptr_t, intptr_t>> seen;
            bool eventFilter(QObject*, QEvent* e) override
            {
                if (e->type() == QEvent::User + 1181)
                    if (auto* n = dynamic_cast<window_notice*>(e)) seen.emplace_back(n->wparam, n->lparam);
                return false;
            }
        } told;
        d.installEventFilter(&told);
        const struct {
            std::vector<int> boxes;
            const char* text;
        } clicks[] = {{{3}, "T1, T3, T4"}, {{0, 2, 3}, "Keiner"}, {{1}, "T2"}};
        for (const auto& c : clicks) {
            told.seen.clear();
            for (int bit : c.boxes) d.inputs_popup()->pane()->box(bit)->click();
            QCoreApplication::sendPostedEvents(&d);
            EXPECT_EQ(told.seen, (std::vector<std::pair<intptr_t, intptr_t>>(c.boxes.size(), {639, 0}))) << c.text;
            EXPECT_EQ(d.inputs_text()->text(), QString::fromUtf8(c.text));
        }
        d.removeEventFilter(&told);
        d.activation_scenes_popup()->group->box(15)->click();
        QCoreApplication::sendPostedEvents(&d);
        EXPECT_EQ(d.activation_scenes_text()->text(), QStringLiteral("S0, S5, S15"));
        d.accept();
        return d.result();
    };
    ASSERT_TRUE(l->O_edit_click());
    ASSERT_TRUE(ran);
    const DALI2MemoryBank& stored = edit().find_bank(9);
    EXPECT_EQ(stored[34].value_or(0) & 0x0F, 0x02);
    EXPECT_EQ(stored[10], 0x21);
    EXPECT_EQ(stored[11], 0x80);
    EXPECT_EQ(stored[12], 0xFF);
    EXPECT_EQ(stored[13], 0xFF);
}

// The sequencer's scenes popups are the scene chooser of dialog 441: boxes
// "Szene 0".."Szene 15" (items 2665..2680) with the all/none box 2052; each
// change tells the dialog (1181 with 441 and the popup's tag 0 / 1), whose
// summary follows, and OK stores the activation scenes in cells 10..11 and
// the deactivation scenes in cells 12..13, low byte first.
TEST_F(ClockOnTheBus, SequencerScenesPopupsAreTheSceneChooser)
{
    start(true);
    DALI2MemoryBank& e = twin_bank(9);
    e[14] = 0xC0;  // enabled, in use, clock time
    for (int c = 10; c <= 13; ++c) e[c] = 0x00;
    read();
    schedule_list_panel* l = list();
    ASSERT_TRUE(l);
    ASSERT_GE(l->list()->rowCount(), 1);
    l->list()->selectRow(0);
    bool ran = false;
    schedule_dialog_runner() = [&](schedule_edit_dialog& d) {
        ran = true;
        const struct {
            scenes_selection_popup* popup;
            QLabel* summary;
            int scene;
            const char* shown;
        } cases[] = {{d.activation_scenes_popup(), d.activation_scenes_text(), 5, "S5"},
                     {d.deactivation_scenes_popup(), d.deactivation_scenes_text(), 9, "S9"}};
        for (const auto& c : cases) {
            SCOPED_TRACE(c.shown);
            if (!c.popup) {
                ADD_FAILURE() << "no scenes popup";
                continue;
            }
            EXPECT_EQ(c.popup->template_id(), 441);
            for (int n = 0; n < 16; ++n) {
                QWidget* box = find_dlg_item(c.popup, 2665 + n);
                auto* check = qobject_cast<QCheckBox*>(box);
                EXPECT_TRUE(check && check->text() == QStringLiteral("Szene %1").arg(n)) << n;
            }
            auto* all = qobject_cast<QCheckBox*>(find_dlg_item(c.popup, 2052));
            EXPECT_TRUE(all && all->text() == QStringLiteral("Alles/Nichts markieren"));
            EXPECT_EQ(c.summary->text(), QStringLiteral("Keiner"));
            auto* scene = qobject_cast<QCheckBox*>(find_dlg_item(c.popup, 2665 + c.scene));
            if (!scene) continue;
            scene->click();
            QCoreApplication::sendPostedEvents(&d);
            EXPECT_EQ(c.summary->text(), QString::fromUtf8(c.shown));
        }
        d.accept();
        return d.result();
    };
    ASSERT_TRUE(l->O_edit_click());
    ASSERT_TRUE(ran);
    const DALI2MemoryBank& stored = edit().find_bank(9);
    EXPECT_EQ(stored[10], 0x20);  // scene 5
    EXPECT_EQ(stored[11], 0x00);
    EXPECT_EQ(stored[12], 0x00);  // scene 9
    EXPECT_EQ(stored[13], 0x02);
}

// The start of an entry by a command (cell 34 bit 7, the command in cell 35):
// one outside GO TO SCENE 0..15 is offered by its name and kept, so that an
// edit of the inputs does not drop it from what is written to the device.
TEST_F(ClockOnTheBus, SequencerStartCommandIsShownAndKeptThroughOk)
{
    const struct {
        int command;
        const char* shown;
        int items;  // "Keiner" and GO TO SCENE 0..15, plus the command when it is none of them
    } cases[] = {{5, "RECALL MAX LEVEL", 18}, {0, "OFF", 18}, {18, "GOTO SCENE 2", 17}};
    start(true);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.shown);
        DALI2MemoryBank& e = twin_bank(9);
        e[14] = 0xC0;  // enabled, in use, clock time
        e[15] = 0x7F;
        e[34] = 0x81;  // started by a command; input T1
        e[35] = uint8_t(c.command);
        read();
        schedule_list_panel* l = list();
        ASSERT_TRUE(l);
        ASSERT_GE(l->list()->rowCount(), 1);
        l->list()->selectRow(0);
        schedule_dialog_runner() = [&](schedule_edit_dialog& d) {
            EXPECT_EQ(d.start_scene()->currentText(), QString::fromUtf8(c.shown));
            EXPECT_EQ(d.start_scene()->count(), c.items);
            d.inputs()->box(1)->setChecked(true);
            d.accept();
            return d.result();
        };
        ASSERT_TRUE(l->O_edit_click());
        b.bus->clear();
        page->bus_command(page_command::apply);
        ASSERT_EQ(page->operation_result, 1) << wstring_to_utf8(page->last_message());
        EXPECT_EQ(twin_bank(9)[34], 0x83) << "inputs T1 and T2, still started by the command";
        EXPECT_EQ(twin_bank(9)[35], c.command);
    }
}

// An entry with a command list but without its macro offset (cells 7..8)
// owns no bytes: the dialog shows an empty list, not the list at offset 0 of
// another entry, and OK stores no copy of that list.
TEST_F(ClockOnTheBus, SequencerEntryWithoutMacroOffsetShowsAndStoresNoOtherEntrysList)
{
    start(true);
    for (uint8_t bank = 9; bank <= 40; ++bank) twin_bank(bank)[14] = 0;
    DALI2MemoryBank& other = twin_bank(9);
    other[14] = 0xC0;
    other[4] = 5;  // a user-defined command list ...
    other[5] = 0x20;
    other[7] = 0;  // ... at offset 0 of the macro space
    other[8] = 0;
    const std::vector<uint8_t> list_of_other{0x01, 0x02, 0x03, 0x04, 0x85};
    for (unsigned k = 0; k < 10; ++k) twin_bank(3)[3 + k] = k < 5 ? list_of_other[k] : 0xFF;
    DALI2MemoryBank& own = twin_bank(10);
    own[14] = 0xC0;
    own[15] = 0x01;
    own[4] = 5;
    own[5] = 0x20;
    read();
    edit().get_memory_bank(10).cells[7].reset();
    edit().get_memory_bank(10).cells[8].reset();
    schedule_list_panel* l = list();
    ASSERT_TRUE(l);
    ASSERT_EQ(l->list()->rowCount(), 2);
    l->list()->selectRow(1);
    bool ran = false;
    schedule_dialog_runner() = [&](schedule_edit_dialog& d) {
        ran = true;
        command_data shown = make_empty_command();
        EXPECT_TRUE(d.command()->get_command(shown));
        EXPECT_EQ(shown.kind, 25);
        EXPECT_TRUE(shown.parameters.empty()) << "no list of its own";
        d.weekdays()->box(1)->setChecked(true);
        d.accept();
        return d.result();
    };
    ASSERT_TRUE(l->O_edit_click());
    ASSERT_TRUE(ran);
    b.bus->clear();
    page->bus_command(page_command::apply);
    ASSERT_EQ(page->operation_result, 1) << wstring_to_utf8(page->last_message());
    EXPECT_EQ(twin_bank(10)[15], 0x03);
    std::vector<unsigned> copies;  // where the other entry's list stands in the first macro bank
    for (unsigned at = 0; at + 5 <= 252; ++at) {
        bool same = true;
        for (unsigned k = 0; k < 5; ++k) same = same && twin_bank(3)[3 + at + k] == list_of_other[k];
        if (same) copies.push_back(at);
    }
    EXPECT_EQ(copies, (std::vector<unsigned>{0})) << "the other entry's list once, and no copy of it";
    EXPECT_EQ(twin_bank(9)[7], 0);
    EXPECT_EQ(twin_bank(9)[8], 0);
}

// A stored command-list entry opens with no destination, whatever its
// address cell holds; leaving the list for another command keeps none. Only
// a destination chosen in the dialog comes back after the list.
TEST_F(ClockOnTheBus, SequencerCommandListEntryBringsBackOnlyAChosenDestination)
{
    start(true);
    for (uint8_t bank = 9; bank <= 40; ++bank) twin_bank(bank)[14] = 0;
    DALI2MemoryBank& own = twin_bank(9);
    own[14] = 0xC0;
    own[15] = 0x01;
    own[3] = 0x87;  // group 3
    own[4] = 5;     // a user-defined command list
    own[5] = 0x20;
    read();
    schedule_list_panel* l = list();
    ASSERT_TRUE(l);
    ASSERT_EQ(l->list()->rowCount(), 1);
    l->list()->selectRow(0);
    bool ran = false;
    schedule_dialog_runner() = [&](schedule_edit_dialog& d) {
        ran = true;
        const auto destination = [&] {
            std::vector<destination_row_value> v;
            EXPECT_TRUE(d.destination()->get_row_values(v));
            return v.empty() ? std::pair{-1, -1} : std::pair{int(v[0].number), int(v[0].kind)};
        };
        EXPECT_EQ(destination().second, 0) << "a command list carries its own addresses";
        const command_data level{100, 0, {}, command_data::no_kind};  // direct arc power 100
        const command_data commands{5, command_data::parameters_follow, {0x01, 0x82, 0, 0, 0}, 25};
        d.command()->set_command(level);
        d.on_command_changed();
        EXPECT_EQ(destination().second, 0) << "the stored address cell is not put back";
        d.destination()->set_row_values({{5, 2}});
        d.command()->set_command(commands);
        d.on_command_changed();
        EXPECT_EQ(destination().second, 0);
        d.command()->set_command(level);
        d.on_command_changed();
        EXPECT_EQ(destination(), (std::pair{5, 2})) << "the group chosen before the list";
        // Put back once: the address the user chooses afterwards stays when
        // the command changes again (a step of the level).
        d.destination()->set_row_values({{3, 3}});
        d.command()->set_command(command_data{99, 0, {}, command_data::no_kind});
        d.on_command_changed();
        EXPECT_EQ(destination(), (std::pair{3, 3})) << "the address chosen after the group came back";
        d.reject();
        return d.result();
    };
    EXPECT_FALSE(l->O_edit_click());
    EXPECT_TRUE(ran);
}

// Add on a sequencer whose free entry bank the settings do not hold: the
// dialog opens on the default entry; Cancel leaves the bank out of the
// settings, OK puts the stored entry there.
TEST_F(ClockOnTheBus, SequencerAddOnABankNotHeldKeepsItOutUntilOk)
{
    start(true);
    read();
    schedule_list_panel* l = list();
    ASSERT_TRUE(l);
    const uint8_t bank = first_free_schedule(rtcseq_clock, edit()).value_or(0);
    ASSERT_GE(bank, 9);
    edit().banks.erase(bank);
    const struct {
        bool ok;
        bool held_after;
    } cases[] = {{false, false}, {true, true}};
    for (const auto& c : cases) {
        schedule_dialog_runner() = [&](schedule_edit_dialog& d) {
            if (!c.ok) {
                d.reject();
                return d.result();
            }
            d.destination()->set_row_values({{5, 2}});
            d.hours()->box(6)->setChecked(true);
            d.accept();
            return d.result();
        };
        EXPECT_EQ(l->O_add_click(), c.ok);
        ASSERT_EQ(edit().has_memory_bank(bank), c.held_after) << "OK " << c.ok;
        if (c.held_after) {
            // In use (bit 6), enabled (bit 7), clock time; group 5 as 0x81 + 2 x 5.
            EXPECT_EQ(edit().find_bank(bank)[14].value_or(-1), 0xC0);
            EXPECT_EQ(edit().find_bank(bank)[3].value_or(-1), 0x8B);
        }
    }
}

// A time-switch entry whose sequence-of-scenes data (three cells) would
// run past cell 254 of the macro bank opens with the two cells that are
// there, not as an entry without data.
TEST_F(ClockOnTheBus, TimeSwitchEntryWithDataPastTheBankEndShowsTheCellsThere)
{
    start(false);
    DALI2MemoryBank& e = twin_bank(9);
    e[14] = 0xC0;
    e[4] = 2;  // sequence of scenes
    e[5] = 0x20;
    e[8] = 250;  // data from cell 253
    twin_bank(3)[253] = 0x05;  // scenes 0 and 2
    twin_bank(3)[254] = 0x80;  // scene 15
    read();
    schedule_list_panel* l = list();
    ASSERT_TRUE(l);
    ASSERT_EQ(l->list()->rowCount(), 1);
    l->list()->selectRow(0);
    bool ran = false;
    schedule_dialog_runner() = [&](schedule_edit_dialog& d) {
        ran = true;
        command_data shown = make_empty_command();
        EXPECT_TRUE(d.command()->get_command(shown));
        EXPECT_EQ(shown.parameters, (std::vector<uint8_t>{0x05, 0x80}));
        return int(QDialog::Rejected);
    };
    l->O_edit_click();
    EXPECT_TRUE(ran);
}

// The sequencer's entry dialog takes an entry's macro bytes only when the
// macro space holds them completely for its code: code 2 (three bytes) at
// index 1006 would run past index 1007, a list (code 5) at index 1000 whose
// record does not end it would need a next record beyond 1003; both open
// without bytes. A list whose record ends it at 1000 opens with it.
TEST_F(ClockOnTheBus, SequencerEntryTakesOnlyMacroBytesHeldCompletely)
{
    start(true);
    for (uint8_t bank = 9; bank <= 40; ++bank) twin_bank(bank)[14] = 0;
    twin_bank(9)[14] = 0xC0;
    read();
    schedule_list_panel* l = list();
    ASSERT_TRUE(l);
    const struct {
        uint8_t code;
        uint16_t offset;
        uint8_t first_byte;
        std::vector<uint8_t> shown;
    } cases[] = {
        {2, 1006, 0x21, {}},
        {5, 1000, 0x11, {}},
        {5, 1000, 0x91, {0x91, 0x11, 0x11, 0x11, 0x11}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "code " << int(c.code) << " at " << c.offset);
        // Index k of the space is bank 3 + k / 252, cell 3 + k % 252: 1000 is
        // bank 6 cell 247, 1007 bank 6 cell 254.
        DALI2MemoryBank& space = edit().get_memory_bank(6);
        for (unsigned cell = 3; cell <= 254; ++cell) space.cells[cell] = uint8_t(0x11);
        space.cells[3 + c.offset % 252] = c.first_byte;
        DALI2MemoryBank& e = edit().get_memory_bank(9);
        e.cells[14] = 0xC0;
        e.cells[4] = c.code;
        e.cells[5] = 0x20;
        e.cells[7] = uint8_t(c.offset & 0xFF);
        e.cells[8] = uint8_t(c.offset >> 8);
        l->load_from_settings(0);
        ASSERT_EQ(l->list()->rowCount(), 1);
        l->list()->selectRow(0);
        bool ran = false;
        schedule_dialog_runner() = [&](schedule_edit_dialog& d) {
            ran = true;
            command_data shown = make_empty_command();
            EXPECT_TRUE(d.command()->get_command(shown));
            EXPECT_EQ(shown.parameters, c.shown);
            return int(QDialog::Rejected);
        };
        l->O_edit_click();
        EXPECT_TRUE(ran);
    }
}

// The sequencer's list shows a day or a month mask only when the mask is
// held whole: one read in part counts as 0, "Jeden Tag" and "Jeden Monat".
// The hours count each absent cell as 0 on its own.
TEST_F(ClockOnTheBus, SequencerListShowsDaysAndMonthsOfWholeMasksOnly)
{
    start(true);
    for (uint8_t bank = 9; bank <= 40; ++bank) twin_bank(bank)[14] = 0;
    twin_bank(9)[14] = 0xC0;
    read();
    schedule_list_panel* l = list();
    ASSERT_TRUE(l);
    DALI2MemoryBank& held = edit().get_memory_bank(9);
    held.cells[16] = 0x04;  // March
    held.cells[18] = 0x03;  // days 1 and 2
    held.cells[19] = 0x00;
    held.cells[20] = 0x00;
    held.cells[22] = 0x01;  // hour 0
    held.cells[23] = 0x10;  // hour 12
    held.cells[24].reset();
    held.cells[25].reset();
    const struct {
        bool whole;
        const char* days;
        const char* months;
    } cases[] = {{true, "1, 2", "3"}, {false, "Jeden Tag", "Jeden Monat"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.whole);
        for (int cell : {17, 21}) {
            if (c.whole) held.cells[size_t(cell)] = 0x00;
            else held.cells[size_t(cell)].reset();
        }
        l->load_from_settings(0);
        ASSERT_EQ(l->list()->rowCount(), 1);
        EXPECT_EQ(l->list()->item(0, 3)->text(), QString::fromUtf8(c.days));
        EXPECT_EQ(l->list()->item(0, 4)->text(), QString::fromUtf8(c.months));
        EXPECT_EQ(l->list()->item(0, 6)->text(), QStringLiteral("0, 12"));
    }
}

// A time-switch entry whose masks were read with a cell missing (months,
// days, hours, minutes and the activation scenes each lack one): the panes
// show the cells that are there with the missing one as 0, and OK writes the
// whole masks back, little-endian, with those bytes kept.
TEST_F(ClockOnTheBus, TimeSwitchMasksWithAMissingCellKeepTheirPresentBytes)
{
    start(false);
    DALI2MemoryBank& t = twin_bank(9);
    const std::map<int, uint8_t> stored{{4, 5},     {5, 0x40},  {14, 0xC0}, {15, 0x7F}, {16, 0x34}, {17, 0x0A},
                                        {18, 0x11}, {19, 0x22}, {20, 0x33}, {21, 0x44}, {22, 0x01}, {23, 0x02},
                                        {24, 0x04}, {25, 0x08}, {26, 1},    {27, 2},    {28, 3},    {29, 4},
                                        {30, 5},    {31, 6},    {32, 7},    {33, 8},    {10, 0x05}, {11, 0x80},
                                        {12, 0x0A}, {13, 0x01}};
    for (const auto& [cell, v] : stored) t[uint8_t(cell)] = v;
    read();
    for (uint8_t cell : {17, 20, 25, 30, 11}) edit().get_memory_bank(9).cells[cell].reset();
    schedule_list_panel* l = list();
    ASSERT_TRUE(l);
    ASSERT_EQ(l->list()->rowCount(), 1);
    l->list()->selectRow(0);
    schedule_dialog_runner() = [&](schedule_edit_dialog& d) {
        EXPECT_EQ(d.months()->mask(), 0x0034u);
        EXPECT_EQ(d.days()->mask(), 0x44002211u);
        EXPECT_EQ(d.hours()->mask(), 0x00040201u);
        EXPECT_EQ(d.minutes()->mask(), 0x0807060004030201u);
        EXPECT_EQ(d.enable_scenes()->mask(), 0x0005u);
        d.accept();
        return d.result();
    };
    ASSERT_TRUE(l->O_edit_click());
    const DALI2MemoryBank& e = edit().find_bank(9);
    const std::map<int, int> expected{{16, 0x34}, {17, 0},    {18, 0x11}, {19, 0x22}, {20, 0},    {21, 0x44},
                                      {22, 0x01}, {23, 0x02}, {24, 0x04}, {25, 0},    {26, 1},    {27, 2},
                                      {28, 3},    {29, 4},    {30, 0},    {31, 6},    {32, 7},    {33, 8},
                                      {10, 0x05}, {11, 0},    {12, 0x0A}, {13, 0x01}};
    for (const auto& [cell, v] : expected) EXPECT_EQ(e[uint8_t(cell)].value_or(-1), v) << "cell " << cell;
}

// Another entry keeps macro bytes at offset 0 of the macro space, but the
// working copy does not hold them: macro bank 3 was never read, or its cells
// there are absent. OK on a new entry with macro bytes (which would go to
// offset 0, over the other entry's bytes on the device) tells the error,
// keeps the dialog open and stores nothing; on both clocks.
void ClockOnTheBus::unread_macros_of_another_entry_stop_the_store(bool sequencer)
{
    start(sequencer);
    const uint8_t other = traits->first_schedule;
    DALI2MemoryBank& t = twin_bank(other);
    t[14] = 0xC0;
    t[15] = 0x7F;
    t[4] = 2;  // sequence of scenes, three bytes
    t[5] = 0x20;
    t[7] = 0;
    t[8] = 0;
    for (uint8_t c : {3, 4, 5}) twin_bank(3)[c] = uint8_t(0x10 + c);
    read();
    ASSERT_TRUE(edit().has_memory_bank(3));
    const struct {
        const char* what;
        bool drop_bank;
        std::wstring told;
    } cases[] = {{"bank 3 never read", true, L"bank not found: macro bank 3 "},
                 {"its cells absent", false, L"invalid macro data: "}};
    schedule_list_panel* l = list();
    ASSERT_TRUE(l);
    const int rows = l->list()->rowCount();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.drop_bank) edit().banks.erase(3);
        else
            for (uint8_t cell : {3, 4, 5}) edit().get_memory_bank(3).cells[cell].reset();
        const BaseDALI2ControlDeviceSettings before = edit();
        std::vector<std::wstring> told;
        string_table_services boxes;
        boxes.log_suppressed = [&](const std::wstring& text) { told.push_back(text); };
        install_string_tables(std::move(boxes));
        batch_read_active = true;
        bool still_open = false;
        schedule_dialog_runner() = [&](schedule_edit_dialog& d) {
            d.show();
            d.command()->set_command({2, command_data::parameters_follow, {0x01, 0x02, 0x04}, 3});
            d.on_command_changed();
            d.accept();
            still_open = d.isVisible() && d.result() != QDialog::Accepted;
            if (still_open) d.reject();
            return d.result();
        };
        const bool added = l->O_add_click();
        batch_read_active = false;
        install_string_tables({});
        EXPECT_FALSE(added);
        EXPECT_TRUE(still_open);
        EXPECT_EQ(told.size(), 1u);
        if (!told.empty()) EXPECT_EQ(told[0].rfind(c.told, 0), 0u) << wstring_to_utf8(told[0]);
        EXPECT_EQ(l->list()->rowCount(), rows);
        EXPECT_EQ(edit().has_memory_bank(3), !c.drop_bank) << "no macro bank made";
        // The macro banks and the other entry as they were (the sequencer's
        // new bank keeps its default entry, still free, as a Cancel leaves it).
        for (uint8_t b : {3, 4, 5, 6, int(other)}) {
            ASSERT_EQ(edit().has_memory_bank(b), before.has_memory_bank(b)) << "bank " << int(b);
            if (edit().has_memory_bank(b)) EXPECT_EQ(edit().find_bank(b), before.find_bank(b)) << "bank " << int(b);
        }
    }
}
TEST_F(ClockOnTheBus, TimeSwitchUnreadMacrosOfAnotherEntryStopTheStore)
{
    unread_macros_of_another_entry_stop_the_store(false);
}
TEST_F(ClockOnTheBus, SequencerUnreadMacrosOfAnotherEntryStopTheStore)
{
    unread_macros_of_another_entry_stop_the_store(true);
}

// The sequencer's external control is a box titled "external control"
// beside the two tabs (dates, time): inputs, control address, start scene
// with its information picture, and the two scene rows. The popups' box
// "Alles/Nichts markieren" starts as the entry's choice shows it (none,
// some, all) and steps: unchecked clears all, checked sets all,
// indeterminate brings back the choice it remembered.
TEST_F(ClockOnTheBus, SequencerExternalControlBoxHintAndSelectAll)
{
    start(true);
    const struct {
        uint8_t bank;
        uint8_t inputs;
        Qt::CheckState shown;
    } entries[] = {{9, 0x00, Qt::Unchecked}, {10, 0x0F, Qt::Checked}, {11, 0x05, Qt::PartiallyChecked}};
    for (uint8_t bank = 9; bank <= 40; ++bank) twin_bank(bank)[14] = 0;
    for (const auto& c : entries) {
        twin_bank(c.bank)[14] = 0xC0;
        twin_bank(c.bank)[15] = 0x7F;
        twin_bank(c.bank)[34] = c.inputs;
        twin_bank(c.bank)[10] = 0x21;  // activation scenes 0 and 5
        twin_bank(c.bank)[11] = 0x00;
    }
    read();
    schedule_list_panel* l = list();
    ASSERT_TRUE(l);
    ASSERT_EQ(l->list()->rowCount(), 3);
    for (int row = 0; row < 3; ++row) {
        const auto& c = entries[row];
        SCOPED_TRACE(int(c.bank));
        l->list()->selectRow(row);
        schedule_dialog_runner() = [&](schedule_edit_dialog& d) {
            if (row == 0) {
                // The dialog's controls by their dialog ids.
                const struct {
                    int id;
                    QWidget* control;
                } ids[] = {{3057, d.enabled_box()},
                           {1909, d.tabs()},
                           {1671, d.time_kind()},
                           {1672, d.offset_hours()},
                           {1673, d.offset_minutes()},
                           {1602, d.external_box()},
                           {3371, d.inputs_text()},
                           {3313, d.inputs_picture()},
                           {1674, d.start_scene()},
                           {3314, d.external_hint()},
                           {3372, d.activation_scenes_text()},
                           {3315, d.activation_scenes_picture()},
                           {3373, d.deactivation_scenes_text()},
                           {3316, d.deactivation_scenes_picture()},
                           {2052, d.inputs_popup()->all_box()},
                           {3374, d.inputs()->box(0)},
                           {3377, d.inputs()->box(3)}};
                for (const auto& c : ids) EXPECT_EQ(find_dlg_item(&d, c.id), c.control) << c.id;
                for (int id : {3054, 3055, 3056, 3058, 3059, 1, 2}) EXPECT_NE(find_dlg_item(&d, id), nullptr) << id;
                for (click_hint_pic* p : {d.inputs_picture(), d.activation_scenes_picture(), d.deactivation_scenes_picture()}) {
                    EXPECT_EQ(p->placement, 0);
                    EXPECT_DOUBLE_EQ(p->tip_fraction, 0.82);
                }
            }
            EXPECT_EQ(d.tabs()->count(), 2);
            EXPECT_EQ(d.tabs()->tabText(0), QStringLiteral("Datumsauswahl"));
            EXPECT_EQ(d.tabs()->tabText(1), QStringLiteral("Zeitauswahl"));
            QGroupBox* box = d.external_box();
            EXPECT_TRUE(box && box->title() == QStringLiteral("external control"));
            if (!box) return int(QDialog::Rejected);
            EXPECT_FALSE(d.tabs()->isAncestorOf(box)) << "beside the tabs, not on one";
            for (QWidget* w : {static_cast<QWidget*>(d.inputs_text()), static_cast<QWidget*>(d.start_scene()),
                               static_cast<QWidget*>(d.control_address()),
                               static_cast<QWidget*>(d.activation_scenes_text()),
                               static_cast<QWidget*>(d.deactivation_scenes_text())})
                EXPECT_TRUE(box->isAncestorOf(w)) << w->objectName().toStdString();
            enh_text_hint_pic* hint = d.external_hint();
            EXPECT_TRUE(hint && box->isAncestorOf(hint));
            if (hint) {
                EXPECT_EQ(hint->title(), L"/s26/bExterne Steuerung////");
                EXPECT_EQ(hint->text(), L"Der Eintrag kann über Szenenbefehle an die ausgewählte Steueradresse je "
                                        L"nach Auswahl aktiviert bzw. deaktiviert werden.");
            }

            QCheckBox* all = d.inputs_popup()->all_box();
            EXPECT_EQ(all->text(), QStringLiteral("Alles/Nichts markieren"));
            EXPECT_EQ(all->checkState(), c.shown);
            if (c.inputs == 0x05) {
                const struct {
                    Qt::CheckState state;
                    const char* summary;
                } steps[] = {{Qt::Unchecked, "Keiner"}, {Qt::Checked, "Alle"}, {Qt::PartiallyChecked, "T1, T3"}};
                for (const auto& step : steps) {
                    all->click();
                    QCoreApplication::sendPostedEvents(&d);
                    EXPECT_EQ(all->checkState(), step.state) << step.summary;
                    EXPECT_EQ(d.inputs_text()->text(), QString::fromUtf8(step.summary));
                }
                QCheckBox* scenes_all = d.activation_scenes_popup()->group->toggle();
                EXPECT_EQ(scenes_all->checkState(), Qt::PartiallyChecked);
                scenes_all->click();
                QCoreApplication::sendPostedEvents(&d);
                EXPECT_EQ(d.activation_scenes_text()->text(), QStringLiteral("Keiner"));
                scenes_all->click();
                QCoreApplication::sendPostedEvents(&d);
                EXPECT_EQ(d.activation_scenes_text()->text(), QStringLiteral("Alle"));
                d.accept();
                return d.result();
            }
            return int(QDialog::Rejected);
        };
        l->O_edit_click();
    }
    const DALI2MemoryBank& stored = edit().find_bank(11);
    EXPECT_EQ(stored[34].value_or(0) & 0x0F, 0x05);
    EXPECT_EQ(stored[10], 0xFF);
    EXPECT_EQ(stored[11], 0xFF);
}

// Disabling the power-up panel greys its group box "Power Up" with its three
// labels, the action list and the delay; enabling brings them all back.
TEST_F(ClockOnTheBus, PowerUpPanelDisablesItsBoxAndLabels)
{
    start(true);
    read();
    d2rtc_seq_powerup_panel* up = panel<d2rtc_seq_powerup_panel>(166);
    ASSERT_TRUE(up);
    std::vector<QWidget*> shown;
    for (QGroupBox* box : up->findChildren<QGroupBox*>())
        if (box->title() == "Power Up") shown.push_back(box);
    ASSERT_EQ(shown.size(), 1u);
    for (QLabel* label : up->findChildren<QLabel*>()) {
        const QString text = label->text();
        if (text == QString::fromUtf8("Aktion bei Power Up:") || text == QString::fromUtf8("Verzögerung:") ||
            text == QString::fromUtf8("[0…120sec]"))
            shown.push_back(label);
    }
    ASSERT_EQ(shown.size(), 4u);
    shown.push_back(up->action());
    shown.push_back(up->delay());
    up->disable_controls();
    for (QWidget* w : shown) EXPECT_FALSE(w->isEnabled()) << w->metaObject()->className();
    EXPECT_FALSE(shown[0]->isEnabledTo(up)) << "the group box itself";
    up->enable_controls();
    for (QWidget* w : shown) EXPECT_TRUE(w->isEnabled()) << w->metaObject()->className();
}

// A change of the action or of the delay marks the page modified with the
// panel's dialog (558) in wParam; the panel is half the host wide, its group
// box filling it less 4 dialog units a side.
TEST_F(ClockOnTheBus, PowerUpChangesTellThePanelAndItsBoxFillsIt)
{
    start(true);
    read();
    page->show();
    QCoreApplication::processEvents();
    d2rtc_seq_powerup_panel* up = panel<d2rtc_seq_powerup_panel>(166);
    ASSERT_TRUE(up);
    auto* modular = dynamic_cast<base_modular_device_panel*>(page->get_panel(48));
    ASSERT_TRUE(modular);
    struct catcher : QObject {
        std::vector<intptr_t> wparams;
        bool eventFilter(QObject*, QEvent* e) override
        {
            if (e->type() == QEvent::User + 1175)
                if (auto* n = dynamic_cast<window_notice*>(e)) wparams.push_back(n->wparam);
            return false;
        }
    } seen;
    modular->installEventFilter(&seen);
    up->delay()->setText(QStringLiteral("7"));
    QMetaObject::invokeMethod(up->action(), "activated", Q_ARG(int, 0));
    modular->removeEventFilter(&seen);
    EXPECT_EQ(seen.wparams, (std::vector<intptr_t>{558, 558}));

    EXPECT_EQ(up->width(), (modular->width() - up->dialog_units_to_pixels_x(12)) / 2);
    QGroupBox* box = nullptr;
    for (QGroupBox* b : up->findChildren<QGroupBox*>())
        if (b->title() == "Power Up") box = b;
    ASSERT_TRUE(box);
    const int dx = dialog_units_to_pixels_x(up, 4), dy = dialog_units_to_pixels_y(up, 4);
    EXPECT_EQ(box->geometry(), up->rect().adjusted(dx, dy, -dx, -dy));
}

TEST_F(ClockOnTheBus, PowerUpDelayChecks)
{
    start(true);
    read();
    schedule_dialog_runner() = [](schedule_edit_dialog& d) {
        d.accept();
        return d.result();
    };
    ASSERT_TRUE(list()->O_add_click());
    QCoreApplication::processEvents();
    d2rtc_seq_powerup_panel* up = panel<d2rtc_seq_powerup_panel>(166);
    ASSERT_TRUE(up);
    up->action()->setCurrentIndex(1);
    const struct {
        const char* text;
        bool stored;
        std::wstring error;
    } cases[] = {{"128", false, L"Power Up delay value must be between 0 and 127sec !"},
                 {"abc", false, L"Invalid Power Up delay value!"},
                 {" 12", false, L"Invalid Power Up delay value!"},
                 {"12 ", false, L"Invalid Power Up delay value!"},
                 {"+12", false, L"Invalid Power Up delay value!"},
                 {"-1", false, L"Invalid Power Up delay value!"},
                 {"", false, L"Invalid Power Up delay value!"},
                 {"127", true, L""}};
    for (const auto& c : cases) {
        up->delay()->setText(c.text);
        while (!page->pop_store_error().empty()) {
        }
        EXPECT_EQ(up->store_to_settings(0), c.stored) << c.text;
        EXPECT_EQ(page->pop_store_error(), c.error) << c.text;
    }
    EXPECT_EQ(edit().find_bank(8)[106], 0xFF);
    up->action()->setCurrentIndex(0);
    up->delay()->setText("xyz");
    EXPECT_TRUE(up->store_to_settings(0)) << "None keeps the delay";
    EXPECT_EQ(edit().find_bank(8)[106], 0x7F);
}

// A sequencer whose common bank was never read: the power-up store refuses
// with its message and leaves the bank absent, instead of making up a bank
// that holds only the two power-up cells.
TEST_F(ClockOnTheBus, PowerUpStoreWithoutCommonBankIsRefusedAndAddsNoBank)
{
    start(true);
    ASSERT_TRUE(page->select_tab_by_id(1050));
    d2rtc_seq_powerup_panel* up = panel<d2rtc_seq_powerup_panel>(166);
    ASSERT_TRUE(up);
    ASSERT_FALSE(edit().has_memory_bank(8));
    for (int choice : {-1, 0}) {
        up->action()->setCurrentIndex(choice);
        up->delay()->setText("5");
        while (!page->pop_store_error().empty()) {
        }
        EXPECT_FALSE(up->store_to_settings(0)) << choice;
        EXPECT_EQ(page->pop_store_error(), L"Unexpected error when handling Power Up data!") << choice;
        EXPECT_FALSE(edit().has_memory_bank(8)) << choice;
    }
}

// The power-up list: "Keiner" and the entries in use, nothing at all without
// a sequencer's settings; a load selects only what is chosen, so a device
// whose start entry is gone (or nothing chosen yet) shows no selection.
TEST_F(ClockOnTheBus, PowerUpChoicesAndSelection)
{
    start(true);
    ASSERT_TRUE(page->select_tab_by_id(1050));
    d2rtc_seq_powerup_panel* up = panel<d2rtc_seq_powerup_panel>(166);
    ASSERT_TRUE(up);
    EXPECT_EQ(up->action()->count(), 1);
    EXPECT_EQ(up->action()->itemText(0), QStringLiteral("Keiner"));
    EXPECT_EQ(up->action()->currentIndex(), -1) << "nothing chosen yet";

    const struct {
        int cell106, cell107;
        int index;  // expected selection
    } cases[] = {{0x05, 30, 0},    // start flag clear: "Keiner"
                 {0x85, 30, -1}};  // entry 31 is not in use: no selection
    for (const auto& c : cases) {
        twin_bank(8).cells[106] = uint8_t(c.cell106);
        twin_bank(8).cells[107] = uint8_t(c.cell107);
        read();
        up = panel<d2rtc_seq_powerup_panel>(166);
        ASSERT_TRUE(up);
        ASSERT_TRUE(edit().has_memory_bank(8));
        EXPECT_EQ(up->action()->currentIndex(), c.index) << c.cell106;
        EXPECT_EQ(up->delay()->text(), QStringLiteral("5")) << c.cell106;
    }

    const std::shared_ptr<CDALIDevice> shown = up->get_device();
    ASSERT_TRUE(shown);
    shown->settings = std::make_shared<DALI2_PSRTC_DeviceSettings>();
    reset_edit_settings(*shown);
    up->load_from_settings(0);
    EXPECT_EQ(up->action()->count(), 0) << "no sequencer settings, no choices";
    EXPECT_EQ(up->action()->currentIndex(), -1);
}

TEST_F(ClockOnTheBus, FailureAndAbortAreTold)
{
    start(false);
    b.bus->intercept = [](int, uint32_t) -> std::optional<int> { return -2; };
    page->bus_command(page_command::read);
    EXPECT_EQ(page->operation_result, 0);
    EXPECT_FALSE(page->last_message().empty());
    b.bus->intercept = [this](int, uint32_t) -> std::optional<int> {
        b.bus->abort_flag = true;
        return std::nullopt;
    };
    page->bus_command(page_command::read);
    EXPECT_EQ(page->operation_result, 0);
    EXPECT_NE(page->last_message().find(L"abgebrochen"), std::wstring::npos) << wstring_to_utf8(page->last_message());
}

}  // namespace

// The sequencer's list holds the entries in use (cell 14 bit 6) only; Add is
// offered while fewer than 32 are in use; Delete empties cells 3..42 and
// leaves cell 14 at 0.
TEST_F(ClockOnTheBus, SequencerListShowsEntriesInUseAndDeleteEmptiesTheWholeEntry)
{
    start(true);
    for (uint8_t bank = 9; bank <= 40; ++bank) twin_bank(bank)[14] = 0;
    twin_bank(9)[14] = 0xC0;   // entry 1: enabled, in use
    twin_bank(10)[14] = 0x80;  // entry 2: enabled but not in use
    twin_bank(11)[14] = 0x40;  // entry 3: in use, not enabled
    read();
    schedule_list_panel* l = list();
    ASSERT_TRUE(l);
    std::vector<QString> numbers;
    for (int r = 0; r < l->list()->rowCount(); ++r) numbers.push_back(l->list()->item(r, 0)->text());
    EXPECT_EQ(numbers, (std::vector<QString>{"1", "3"}));

    // 31 in use and one enabled-only: Add stays offered.
    for (uint8_t bank = 9; bank <= 40; ++bank) edit().get_memory_bank(bank).cells[14] = bank == 10 ? 0x80 : 0x40;
    l->load_from_settings(0);
    EXPECT_EQ(l->list()->rowCount(), 31);
    EXPECT_TRUE(l->add_button()->isEnabled());
    edit().get_memory_bank(10).cells[14] = 0xC0;
    l->load_from_settings(0);
    EXPECT_FALSE(l->add_button()->isEnabled()) << "32 in use";

    // Delete entry 5 (bank 13) with every cell 3..42 set.
    DALI2MemoryBank& e = edit().get_memory_bank(13);
    for (unsigned c = 3; c <= 45; ++c) e.cells[c] = uint8_t(c);
    e.cells[14] = 0xC0;
    l->load_from_settings(0);
    int row = -1;
    for (int r = 0; r < l->list()->rowCount(); ++r)
        if (l->list()->item(r, 0)->text() == QStringLiteral("5")) row = r;
    ASSERT_GE(row, 0);
    l->list()->selectRow(row);
    ASSERT_TRUE(l->O_delete_click());
    const DALI2MemoryBank& after = edit().find_bank(13);
    for (unsigned c = 3; c <= 42; ++c)
        if (c == 14) EXPECT_EQ(after[c], 0);
        else EXPECT_FALSE(after[c].has_value()) << "cell " << c;
    EXPECT_EQ(after[43], 43) << "beyond the entry";
    EXPECT_EQ(l->list()->rowCount(), 31);
    EXPECT_TRUE(l->add_button()->isEnabled()) << "31 in use again";
}

// With settings of another class the sequencer's list is empty, Edit and
// Delete are disabled and Add keeps the state it had: offered stays offered
// (a click changes nothing), not offered stays not offered.
TEST_F(ClockOnTheBus, SequencerListWithSettingsOfAnotherClassLeavesAddAsItWas)
{
    start(true);
    for (uint8_t bank = 9; bank <= 40; ++bank) twin_bank(bank)[14] = 0;
    twin_bank(9)[14] = 0xC0;
    read();
    schedule_list_panel* l = list();
    ASSERT_TRUE(l);
    // A dialog would mean the click went on: it is refused at once.
    schedule_dialog_runner() = [](schedule_edit_dialog&) { return int(QDialog::Rejected); };
    // The panel works on the device's edit copy of its settings.
    const std::shared_ptr<BaseDeviceSettings> own = device->settings_backup;
    ASSERT_TRUE(own);
    for (const bool full : {false, true}) {
        SCOPED_TRACE(full ? "32 in use" : "1 in use");
        device->settings_backup = own;
        for (uint8_t bank = 9; bank <= 40; ++bank)
            edit().get_memory_bank(bank).cells[14] = bank == 9 || full ? 0xC0 : 0x00;
        l->load_from_settings(0);
        l->list()->selectRow(0);
        ASSERT_EQ(l->add_button()->isEnabled(), !full);
        ASSERT_TRUE(l->delete_button()->isEnabled());

        device->settings_backup = std::make_shared<DALI2_PSRTC_DeviceSettings>();
        l->load_from_settings(0);
        EXPECT_EQ(l->list()->rowCount(), 0);
        EXPECT_FALSE(l->edit_button()->isEnabled());
        EXPECT_FALSE(l->delete_button()->isEnabled());
        EXPECT_EQ(l->add_button()->isEnabled(), !full);
        EXPECT_FALSE(l->O_add_click());
        EXPECT_EQ(l->list()->rowCount(), 0);
    }
    device->settings_backup = own;
}

// The sequencer's list keeps its rows in bank order: an entry added into a
// gap (the lowest free bank) gets its row before the rows of higher banks,
// numbered bank - 8, and that row is the one selected.
TEST_F(ClockOnTheBus, SequencerAddedEntryTakesItsPlaceInBankOrder)
{
    start(true);
    for (uint8_t bank = 9; bank <= 40; ++bank) twin_bank(bank)[14] = 0;
    twin_bank(9)[14] = 0xC0;   // entry 1
    twin_bank(11)[14] = 0x40;  // entry 3
    twin_bank(12)[14] = 0x40;  // entry 4
    read();
    schedule_list_panel* l = list();
    ASSERT_TRUE(l);
    ASSERT_EQ(l->list()->rowCount(), 3);
    schedule_dialog_runner() = [](schedule_edit_dialog& d) {
        d.accept();
        return d.result();
    };
    ASSERT_TRUE(l->O_add_click());
    std::vector<QString> numbers;
    for (int r = 0; r < l->list()->rowCount(); ++r) numbers.push_back(l->list()->item(r, 0)->text());
    EXPECT_EQ(numbers, (std::vector<QString>{"1", "2", "3", "4"})) << "entry 2 (bank 10) between 1 and 3";
    const QList<QTableWidgetItem*> selected = l->list()->selectedItems();
    ASSERT_FALSE(selected.isEmpty());
    EXPECT_EQ(selected.first()->row(), 1);
    EXPECT_EQ(l->list()->item(1, 0)->data(Qt::UserRole).toInt(), 10);
    // Where each bank's row is, or goes: before the first higher bank.
    const struct {
        uint8_t bank;
        int row;
        bool found;
    } places[] = {{10, 1, true}, {12, 3, true}, {8, 0, false}, {13, 4, false}};
    for (const auto& p : places) {
        const schedule_list_panel::row_position at = l->find_row(p.bank);
        EXPECT_EQ(at.row, p.row) << int(p.bank);
        EXPECT_EQ(at.found, p.found) << int(p.bank);
    }
    auto* sequencer_list = dynamic_cast<d2rtc_seq_schedules_list_panel*>(l);
    ASSERT_TRUE(sequencer_list);
    EXPECT_EQ(sequencer_list->show_entry_row(edit().find_bank(12)), 3) << "an existing row is refreshed in place";
    EXPECT_EQ(l->list()->rowCount(), 4);
    // The list starts 5 pixels below the buttons.
    page->show();
    QCoreApplication::processEvents();
    EXPECT_EQ(l->list()->geometry().top() - l->add_button()->geometry().bottom() - 1, 5);
}

// Message 1185 with wParam 1 on the time switch's and the sequencer's page
// hands a time zone to its zone panel: the signed UTC offset in lParam bits
// 8..15, daylight saving on when bits 0..7 are 1.
void zone_notices_set_the_zone_panel(base_modular_device_panel* modular, dali2_psrtc_utc_panel* zone)
{
    ASSERT_TRUE(modular);
    ASSERT_TRUE(zone);
    const struct {
        int hours;
        int dst;
        bool checked;
    } cases[] = {{-5, 1, true}, {9, 0, false}, {2, 2, false}, {-3, 1, true}};
    for (const auto& c : cases) {
        const intptr_t lparam = (intptr_t(uint8_t(int8_t(c.hours))) << 8) | c.dst;
        page_notice notice(1185, 1, lparam);
        QCoreApplication::sendEvent(modular, &notice);
        ASSERT_GE(zone->zone()->currentIndex(), 0) << c.hours;
        EXPECT_EQ(zone->zone()->currentData().toInt(), c.hours);
        EXPECT_EQ(zone->daylight_saving()->isChecked(), c.checked) << c.hours;
    }
    page_notice rio(1185, 1, ((-3 << 8) & 0xFFFF) | 1);
    QCoreApplication::sendEvent(modular, &rio);
    EXPECT_EQ(zone->zone()->currentText(), QStringLiteral("UTC-03:00 (Rio de Janeiro)"));
}

TEST_F(ClockOnTheBus, SequencerPageTakesATimeZoneForItsZonePanel)
{
    start(true);
    ASSERT_TRUE(page->select_tab_by_id(1050));
    zone_notices_set_the_zone_panel(dynamic_cast<base_modular_device_panel*>(page->get_panel(48)),
                                    panel<dali2_psrtc_utc_panel>(126));
}

TEST_F(ClockOnTheBus, TimeSwitchPageTakesATimeZoneForItsZonePanel)
{
    start(false);
    read();
    zone_notices_set_the_zone_panel(dynamic_cast<base_modular_device_panel*>(page->get_panel(47)),
                                    panel<dali2_psrtc_utc_panel>(126));
}

// Opening the sequencer's dialog for a new entry gives its bank the default
// entry at once: after Cancel cells 3..35 hold FF 05 40 01 00 00 00 01 00 02
// 00 00 7F FF 0F FF FF FF 7F and fourteen zeros, cell 14 = 0 (still free,
// not listed).
TEST_F(ClockOnTheBus, SequencerNewEntryCancelledLeavesTheDefaultEntry)
{
    start(true);
    for (uint8_t bank = 9; bank <= 40; ++bank) twin_bank(bank)[14] = 0;
    read();
    schedule_list_panel* l = list();
    ASSERT_TRUE(l);
    schedule_dialog_runner() = [](schedule_edit_dialog& d) {
        d.weekdays()->box(2)->setChecked(true);
        d.reject();
        return d.result();
    };
    EXPECT_FALSE(l->O_add_click());
    const uint8_t defaults[33] = {0xFF, 0x05, 0x40, 0x01, 0x00, 0x00, 0x00, 0x01, 0x00, 0x02, 0x00,
                                  0x00, 0x7F, 0xFF, 0x0F, 0xFF, 0xFF, 0xFF, 0x7F, 0,    0,    0,
                                  0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0};
    ASSERT_TRUE(edit().has_memory_bank(9));
    const DALI2MemoryBank& bank = edit().find_bank(9);
    for (unsigned c = 3; c <= 35; ++c) EXPECT_EQ(bank[c], defaults[c - 3]) << "cell " << c;
    EXPECT_EQ(l->list()->rowCount(), 0);
}

// The common banks build their sun table, polar records and checksum for
// the current year; latitude 47.5 is stored as 02 D4 CA E0. The sequencer's
// checksum is the one's-complement sum of cells 32..79 as little-endian
// words, without the final inversion.
TEST_F(ClockOnTheBus, TheCommonBanksBuildTheirAstroData)
{
    start(true);
    DALI2_PSRTC_CommonBank time_switch;
    dali2_rtc_sequencer::CommonBank sequencer;
    for (clock_coordinates_bank* bank : std::initializer_list<clock_coordinates_bank*>{&time_switch, &sequencer}) {
        bank->set_latitude(47.5);
        bank->set_longitude(9.75);
        EXPECT_EQ((*bank)[12], optional_byte(0x02));
        EXPECT_EQ((*bank)[13], optional_byte(0xD4));
        EXPECT_EQ((*bank)[14], optional_byte(0xCA));
        EXPECT_EQ((*bank)[15], optional_byte(0xE0));
    }
    EXPECT_FALSE(time_switch.has_astro_table());
    EXPECT_FALSE(sequencer.has_astro_table());
    time_switch.build_astro_data(1);
    sequencer.build_astro_data(1);
    EXPECT_TRUE(time_switch.has_astro_table());
    EXPECT_TRUE(sequencer.has_astro_table());
    uint32_t sum = 0;
    for (unsigned c = 32; c < 80; c += 2) sum += sequencer[c].value() | sequencer[c + 1].value() << 8;
    while (sum >> 16) sum = (sum & 0xFFFF) + (sum >> 16);
    EXPECT_EQ(sequencer[20], optional_byte(uint8_t(sum & 0xFF)));
    EXPECT_EQ(sequencer[21], optional_byte(uint8_t(sum >> 8)));
}

// The clock pages and the sequencer's entry dialog take their templates: the
// shared page template 491 (414 x 128 dialog units of Segoe UI 9) and the
// entry dialog 637 (420 x 377), with the themed background on the dialog and
// on its tab control.
TEST_F(ClockOnTheBus, PagesAndTheEntryDialogTakeTheirTemplates)
{
    start(true);
    read();
    auto* modular = dynamic_cast<QWidget*>(page->get_panel(48));
    ASSERT_TRUE(modular);
    EXPECT_EQ(get_dialog_template_id(modular), 491);
    EXPECT_EQ(QFontInfo(modular->font()).pointSize(), 9);
    // Time zone 545, coordinates 546, power-up 558, schedule list 543.
    const std::pair<int, int> panels[] = {{126, 545}, {127, 546}, {166, 558}, {167, 543}};
    for (const auto& [panel_id, template_id] : panels) {
        QWidget* p = panel<QWidget>(panel_id);
        ASSERT_TRUE(p) << panel_id;
        EXPECT_EQ(get_dialog_template_id(p), template_id) << panel_id;
    }
    schedule_list_panel* l = list();
    ASSERT_TRUE(l);
    int id = 0;
    unsigned dialog_texture = 0, tab_texture = 0;
    schedule_dialog_runner() = [&](schedule_edit_dialog& d) {
        id = get_dialog_template_id(&d);
        dialog_texture = get_theme_dialog_texture(&d);
        tab_texture = get_theme_dialog_texture(d.tabs());
        EXPECT_EQ(d.width(), dialog_units_to_pixels_x(&d, 420));
        EXPECT_EQ(d.height(), dialog_units_to_pixels_y(&d, 377));
        // The inputs popup: template 639, its four boxes and the select-all
        // box in group 1602.
        inputs_selection_popup* inputs = d.inputs_popup();
        EXPECT_EQ(inputs->template_id(), 639);
        auto* group = qobject_cast<QGroupBox*>(inputs->all_box()->parentWidget());
        EXPECT_TRUE(group);
        if (group) {
            EXPECT_EQ(group->property("dlg_item_id").toInt(), 1602);
            for (int bit = 0; bit < 4; ++bit) EXPECT_TRUE(group->isAncestorOf(d.inputs()->box(bit))) << bit;
        }
        d.reject();
        return d.result();
    };
    l->O_add_click();
    EXPECT_EQ(id, 637);
    EXPECT_EQ(dialog_texture, 10u);
    EXPECT_EQ(tab_texture, 6u);
}

TEST_F(ClockOnTheBus, TimeSwitchEntryDialogTakesItsTemplate)
{
    start(false);
    read();
    int id = 0;
    schedule_dialog_runner() = [&](schedule_edit_dialog& d) {
        id = get_dialog_template_id(&d);
        d.reject();
        return d.result();
    };
    list()->O_add_click();
    EXPECT_EQ(id, 615);
}
