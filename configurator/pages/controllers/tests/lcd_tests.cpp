// The LCD room controller: its value codes and default image, and its
// general and room tabs offscreen on the multi-device page (load from the
// edit copy, the checks of a store, what a store writes into the tables).

#include <gtest/gtest.h>

#include <vector>

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTimeEdit>

#include <pugixml.hpp>

#include "configurator/adapters/edit_settings.h"
#include "configurator/identification/tests/scripted_bus.h"
#include "configurator/io/control/korrel_io.h"
#include "configurator/io/control/korrel_lcd_io.h"
#include "configurator/io/control/korrel_settings.h"
#include "configurator/pages/controllers/controller_pages.h"
#include "configurator/pages/controllers/lcd/lcd_panels.h"
#include "configurator/pages/controllers/lcd/lcd_values.h"
#include "configurator/pages/framework/command_destination_panels.h"
#include "configurator/ui/control_helpers.h"
#include "configurator/ui/layout.h"
#include "configurator/ui/picture_control.h"
#include "configurator/pages/framework/tests/page_test_bench.h"
#include "configurator/pages/multi_device/multi_device_main_page.h"
#include "configurator/pages/multi_device/multi_device_pages.h"
#include "configurator/pages/shared/week_day_panels.h"
#include "configurator/ui/builtin_pictures.h"
#include "configurator/ui/picture_library.h"
#include "configurator/ui/picture_registry.h"
#include "common/text/text.h"
#include "platform/archive/archive.h"
#include "platform/archive/archive_object.h"

namespace rc = lcd::room_cell;

TEST(LcdValues, CodesOfTemperatureAccuracyAndTime)
{
    // The byte is (temperature + 40) x 2, so one step is half a degree: (22 + 40) x 2 = 124 =
    // 0x7C.
    EXPECT_DOUBLE_EQ(lcd::lcd_temperature_from_byte(0x7C), 22.0);
    EXPECT_EQ(lcd::lcd_byte_from_temperature(22.0), 0x7C);
    EXPECT_EQ(lcd::lcd_byte_from_temperature(-40.25), 0);   // -0.5 rounds away from zero, then clamps
    EXPECT_EQ(lcd::lcd_byte_from_temperature(22.25), 125);  // 124.5 rounds up
    // (200 + 40) x 2 = 480 does not fit in a byte and is clamped to 255 rather than wrapped.
    EXPECT_EQ(lcd::lcd_byte_from_temperature(200.0), 255);
    // 0x28 is 40, and 40 / 20 = 2.0.
    EXPECT_DOUBLE_EQ(lcd::accuracy_from_byte(0x28), 2.0);
    // Accuracy b = a x 20 and tenths b = x x 10, to the nearest, halves up.
    const struct {
        double value;
        int accuracy, tenths;
    } codes[] = {{0.5, 10, 5}, {2.96, 59, 30}, {0.075, 2, 1}, {0.15, 3, 2}, {0.35, 7, 4}, {12.75, 255, 128}, {13.0, 255, 130}};
    // For example 0.35 gives 7 as accuracy and 3.5 tenths, rounded up to 4. 13.0 gives 260 as
    // accuracy, which is clamped to 255, while its 130 tenths fit.
    for (const auto& c : codes) {
        EXPECT_EQ(lcd::byte_from_accuracy(c.value), c.accuracy) << c.value;
        EXPECT_EQ(lcd::lcd_byte_from_tenths(c.value), c.tenths) << c.value;
    }

    struct row {
        double t, a;
        bool valid;
    } rows[] = {{20, 0.5, true}, {70, 0.5, false}, {70, 0, true}, {-20, 0, true}, {22, 12.76, false}, {0, 12.75, true}};
    // The set point plus its accuracy must not pass 70, the limit itself being allowed: 70 +/- 0
    // is valid, 70 +/- 0.5 reaches 70.5. 22 +/- 12.76 stays inside the range but fails because the
    // accuracy exceeds 12.75, the largest a byte can hold (255 / 20).
    for (const row& r : rows) EXPECT_EQ(lcd::lcd_is_valid_setpoint(r.t, r.a), r.valid) << r.t << " +/- " << r.a;

    // A time of day is that hour and minute of 1 January 2001, local time.
    const QDate day(2001, 1, 1);
    EXPECT_EQ(lcd::lcd_time_from_hour_minute(7, 30), QDateTime(day, QTime(7, 30)));
    // 0xE7 & 0x1F = 7 and 0xDE & 0x3F = 30, so the higher bits of both bytes have no effect.
    EXPECT_EQ(lcd::lcd_time_from_hour_minute(0xE7, 0xDE), QDateTime(day, QTime(7, 30))) << "the low 5 and 6 bits";
    // 24 and 60 still fit in 5 and 6 bits, so masking does not catch them; being no valid hour and
    // minute, they come out as 00:00.
    EXPECT_EQ(lcd::lcd_time_from_hour_minute(24, 60), QDateTime(day, QTime(0, 0)));
    uint8_t h = 0, m = 0;
    lcd::lcd_hour_minute_from_time(QDateTime(day, QTime(23, 59)), h, m);
    EXPECT_EQ(h, 23);
    EXPECT_EQ(m, 59);
    // A null QDateTime has no time. The result is all ones in 5 and 6 bits, 31 and 63, which no
    // real time can produce.
    lcd::lcd_hour_minute_from_time(QDateTime(), h, m);
    EXPECT_EQ(h, 31);
    EXPECT_EQ(m, 63);

    EXPECT_FALSE(lcd::parse_number(L"21,5")) << "a decimal comma makes no number";
    EXPECT_FALSE(lcd::parse_number(L"1,500")) << "nor does a comma that groups thousands";
    // Blanks at either end are accepted here, but anything else left over after the number, like
    // the x below, makes the whole text invalid.
    EXPECT_EQ(lcd::parse_number(L" 21.5 "), 21.5);
    EXPECT_FALSE(lcd::parse_number(L"21.5x"));
    EXPECT_FALSE(lcd::parse_number(L""));
    // Bit 0 is Monday and bit 6 is Sunday; the short names are joined by commas in that order.
    EXPECT_EQ(lcd::lcd_weekday_text(0x01 | 0x40), L"Mo,So");
    EXPECT_EQ(lcd::lcd_weekday_text(0), L"keine Auswahl");
}

// The tables are not part of the XML form: an import takes the base part,
// reports that the settings were not imported, and leaves the rooms as they
// are.
TEST(LcdSettings, XmlImportReportsTheBasePartAndKeepsTheTables)
{
    DALI_LCD_DeviceSettings s;
    lcd::fill_default_image(s);
    pugi::xml_document doc;
    pugi::xml_node node = doc.append_child("device");
    s.export_xml(node);
    EXPECT_FALSE(node.child("tables")) << "no table in the export";

    DALI_LCD_DeviceSettings back;
    lcd::fill_default_image(back);
    // 0x30 differs from the default 0x7C, so the check after the import can tell a kept table from
    // one refilled with defaults.
    back.table(3)[8] = 0x30;
    // A false result does not mean that nothing was loaded: the groups of the base part are there
    // afterwards.
    EXPECT_FALSE(back.import_xml(node));
    EXPECT_TRUE(back.has_groups());
    EXPECT_EQ(back.table(3)[8].value(), 0x30);

    pugi::xml_document empty;
    EXPECT_FALSE(back.import_xml(empty.append_child("device"))) << "without the base part the import fails";
}

// The room controller keeps "must be read" as bit 1 of its validity flags,
// so that the state travels with the settings in the network file.
TEST(LcdSettings, ReadRequiredIsValidityBitOneAndTravelsInTheFile)
{
    DALI_LCD_DeviceSettings s;
    EXPECT_FALSE(s.is_read_required()) << "a new object has every validity bit clear";
    s.set_read_required();
    EXPECT_TRUE(check_validity_mask(s.validity, 0x02)) << "bit 1 set";
    EXPECT_FALSE(check_validity_mask(s.validity, 0x01)) << "no other bit";
    platform::CArchive out;
    s.Serialize(out);
    // Serialize works in both directions, and the archive it is given decides which. The bytes
    // written are therefore taken out and handed to a second archive for the load.
    const std::vector<uint8_t> bytes = out.buffer();
    DALI_LCD_DeviceSettings back;
    platform::CArchive in(bytes);
    back.Serialize(in);
    EXPECT_TRUE(back.is_read_required()) << "loaded from the file";
    back.clear_read_required();
    EXPECT_FALSE(check_validity_mask(back.validity, 0x02));
    EXPECT_FALSE(back.is_read_required());
    DALI_LCD_DeviceSettings marked;
    marked.set_valid_flags(0x02);
    EXPECT_TRUE(marked.is_read_required()) << "the bit itself is the state";
}

TEST(LcdValues, DefaultImageAndRoomNames)
{
    DALI_LCD_DeviceSettings s;
    lcd::fill_default_image(s);
    // Table 0 holds the general cells and tables 1 to 8 hold one room each. A room tab counts from
    // 0, so tab n works on table n + 1.
    ASSERT_EQ(s.tables.size(), 9u);
    EXPECT_TRUE(s.table(0).has_values(0, 4));
    const KorrelParameterTable& three = s.table(3);
    EXPECT_EQ(three[5].value(), 0xFE);
    EXPECT_EQ(three[8].value(), 0x7C);
    EXPECT_EQ(three[24].value(), 0x28);
    EXPECT_EQ(three[95].value(), 0xFF);
    // Cell 110 belongs to the name area, cells 96 to 111, yet it is absent in the default image.
    // room_name must therefore cope with a name area that is only partly filled, as the next check
    // shows.
    EXPECT_FALSE(three[110]);
    EXPECT_EQ(lcd::room_name(three), std::optional<std::wstring>(L"Room 3"));

    KorrelParameterTable room;
    // Without any name cells there is no name at all. That differs from 16 stored blanks, which
    // give the empty name further down.
    EXPECT_FALSE(lcd::room_name(room));
    EXPECT_EQ(lcd::store_room_name(room, L"Küche"), lcd::name_result::not_ascii);
    EXPECT_EQ(lcd::store_room_name(room, L"12345678901234567"), lcd::name_result::too_long);
    ASSERT_EQ(lcd::store_room_name(room, L"123456789012345"), lcd::name_result::stored);
    // With 15 characters (16 - 15) / 2 = 0 blanks go in front, so the text starts at cell 96 and
    // the one blank falls on cell 111.
    EXPECT_EQ(room[96].value(), '1');
    EXPECT_EQ(room[111].value(), ' ');
    ASSERT_EQ(lcd::store_room_name(room, L""), lcd::name_result::stored);
    EXPECT_TRUE(room.has_values(96, 16));
    EXPECT_EQ(lcd::room_name(room), std::optional<std::wstring>(L""));
    ASSERT_EQ(lcd::store_room_name(room, L"Bad"), lcd::name_result::stored);
    EXPECT_EQ(room[102].value(), 'B');  // (16 - 3) / 2 = 6 spaces before
}

namespace {

// Sets up a device whose settings are complete from the start, so that its tabs load and store
// without a scripted bus. Stored values have to be looked up through edited(), which fetches the
// page's edit copy on each call; a test that prepares a cell does so there too and then reloads
// the panel.
class LcdTabs : public ::testing::Test {
protected:
    void SetUp() override
    {
        page_test_app();
        // The picture library, as at the program's start (the day buttons'
        // picture).
        if (!g_picture_registry) install_picture_library();
        // SetUp runs for every test, but the initializer of a static runs once per process, so
        // this fixture registers the pages only once.
        static const bool installed = [] {
            install_multi_device_pages(platform::archive_classes());
            install_controller_pages();
            return true;
        }();
        (void)installed;
        page_services().read_devices_on_select = [] { return false; };
        device = b.network->get_or_add_sub_device(0, 9, 5);
        device->short_address = 9;
        device->type = 33;
        device->set_extype(1015);
        device->name = L"LCD";
        auto settings = std::make_shared<DALI_LCD_DeviceSettings>();
        lcd::fill_default_image(*settings);
        // A short address is stored as 2 x address + 1, here 9. With a clock present the room tabs
        // can offer the scheduler.
        settings->table(0)[1] = uint8_t{2 * 4 + 1};  // the clock at A4
        settings->table(0)[2] = uint8_t{200};
        device->settings = settings;
        page = std::make_unique<MultiDeviceMainPage>();
        page->resize(1000, 800);
        // Activation comes last, because the page's edit copy has to start from the settings
        // attached above.
        page->activate(device->id, b.network);
    }
    void TearDown() override { page.reset(); }
    // Finds a panel by its C++ type. dynamic_cast works even for a class without its own Q_OBJECT
    // macro, which findChildren<Panel*> would need. The first match wins and null means none, so
    // the wanted tab has to be selected first.
    template <class Panel>
    Panel* panel()
    {
        for (QWidget* w : page->findChildren<QWidget*>())
            if (auto* found = dynamic_cast<Panel*>(w)) return found;
        return nullptr;
    }
    DALI_LCD_DeviceSettings* edited() { return dynamic_cast<DALI_LCD_DeviceSettings*>(get_device_settings(*device)); }
    // Selects room tab n, counted from 0, and returns its panel, or null if the tab cannot be
    // selected; callers assert on the result before using it.
    DALI_LCD_RoomPanel* room(int n)
    {
        if (!page->select_tab_by_id(n)) return nullptr;
        return panel<DALI_LCD_RoomPanel>();
    }

    // Members are destroyed in reverse order, so the page goes before the device and the network
    // it was activated on, even without TearDown.
    page_bench b{false};
    device_ptr device;
    std::unique_ptr<MultiDeviceMainPage> page;
};

}  // namespace

TEST_F(LcdTabs, TheGeneralTabLoadsAndChecksTheFanMaximum)
{
    ASSERT_TRUE(page->select_tab_by_id(1003));
    auto* general = panel<DALI_LCD_GeneralPanel>();
    ASSERT_TRUE(general);
    EXPECT_TRUE(general->warming->isChecked());
    EXPECT_EQ(general->clock_address->currentData().toInt(), 4);
    EXPECT_EQ(general->fan_maximum->text(), "200");

    general->cooling->setChecked(true);
    general->backlight->setChecked(true);
    for (const char* bad : {"255", "-1", ""}) {
        general->fan_maximum->setText(bad);
        EXPECT_FALSE(general->store_to_settings(0)) << bad;
    }
    // The refused stores must write nothing: the cell still holds the 200 from SetUp, although
    // other controls had changed as well.
    EXPECT_EQ(edited()->table(0)[2].value(), 200);
    general->fan_maximum->setText("254");
    // The row with data -1 stands for no clock and is stored as 0, not as an encoded address.
    general->clock_address->setCurrentIndex(general->clock_address->findData(-1));
    ASSERT_TRUE(general->store_to_settings(0));
    // Cooling is bit 0 and the backlight is bit 3: 0x01 | 0x08 = 0x09.
    EXPECT_EQ(edited()->table(0)[0].value(), 0x09);
    EXPECT_EQ(edited()->table(0)[1].value(), 0);  // RTC not used
    EXPECT_EQ(edited()->table(0)[2].value(), 254);

    // Without cell 2 the tab shows "Warming" and every switch off.
    edited()->table(0)[2].reset();
    // Cell 0 still holds 0x09 from the store above. The missing cell 2 alone makes the load fall
    // back to the defaults for the mode and the switches.
    general->load_from_settings(0);
    EXPECT_TRUE(general->warming->isChecked());
    EXPECT_FALSE(general->backlight->isChecked());

    // The clock's cell as a 16-bit address byte: a short address (bit 7
    // clear, the address in bits 1..6) selects its row, a group none.
    const struct {
        uint8_t cell;
        int selected;
    } clocks[] = {{0x0B, 5}, {0x0A, 5}, {0x81, -1}};
    // Cell 2 has to be present again, or the loads in the loop would meet the fallback just
    // tested.
    edited()->table(0)[2] = uint8_t{200};
    // 0x0B and 0x0A both give 5 after a shift by one, so bit 0 plays no part. 0x81 has bit 7 set
    // and therefore selects no row.
    for (const auto& c : clocks) {
        edited()->table(0)[1] = c.cell;
        general->load_from_settings(0);
        // With no row selected currentData() is an invalid QVariant and toInt() gives 0, which
        // would look like address 0; the index is tested first for that reason.
        EXPECT_EQ(general->clock_address->currentIndex() < 0 ? -1 : general->clock_address->currentData().toInt(),
                  c.selected)
            << int{c.cell};
    }
}

// The fan maximum is the whole text as a decimal number: a blank before or
// after it, a sign or letters make it no number ("Please enter ..."), and
// the store is refused with cell 2 as it was.
TEST_F(LcdTabs, TheFanMaximumIsTheWholeTextAsANumber)
{
    ASSERT_TRUE(page->select_tab_by_id(1003));
    auto* general = panel<DALI_LCD_GeneralPanel>();
    ASSERT_TRUE(general);
    // The last text ends in the letter O, not in a zero. Unlike parse_number, this field does not
    // skip blanks either.
    for (const char* bad : {" 120", "120 ", "+120", "12O"}) {
        general->fan_maximum->setText(bad);
        EXPECT_FALSE(general->store_to_settings(0)) << "'" << bad << "'";
        EXPECT_EQ(edited()->table(0)[2].value(), 200) << "'" << bad << "'";
    }
    general->fan_maximum->setText("120");
    ASSERT_TRUE(general->store_to_settings(0));
    EXPECT_EQ(edited()->table(0)[2].value(), 120);
}

// The general tab's items carry the ids of dialog 421.
TEST_F(LcdTabs, TheGeneralItemsCarryTheirDialogIds)
{
    ASSERT_TRUE(page->select_tab_by_id(1003));
    auto* p = panel<DALI_LCD_GeneralPanel>();
    ASSERT_TRUE(p);
    const struct {
        int id;
        QWidget* widget;
    } controls[] = {{2526, p->warming},   {2527, p->cooling},         {2555, p->clock_address}, {2580, p->fan_maximum},
                    {2054, p->user_mode}, {2055, p->user_checkpoint}, {2052, p->backlight}};
    // Comparing the pointers ties each id to the very member the panel loads and stores, not just
    // to some widget of the right kind.
    for (const auto& c : controls) EXPECT_EQ(find_dlg_item(p, c.id), c.widget) << c.id;
    const struct {
        int id;
        const char* text;
    } texts[] = {{2525, "Working Mode"}, {1223, "DALI RTC address:"}, {2528, "Fan control"}, {1225, "Fan DAP Max [0..254]:"}};
    for (const auto& t : texts) {
        QWidget* w = find_dlg_item(p, t.id);
        ASSERT_TRUE(w) << t.id;
        const QString text = w->property("text").isValid() ? w->property("text").toString() : w->property("title").toString();
        EXPECT_EQ(text, QString::fromUtf8(t.text)) << t.id;
    }
}

TEST_F(LcdTabs, ARoomLoadsTheDefaultsAndStoresASingleSetpoint)
{
    DALI_LCD_RoomPanel* p = room(1);
    ASSERT_TRUE(p);
    EXPECT_EQ(p->name->text(), "Room 2");
    EXPECT_EQ(p->setpoint->text(), "22.00");
    EXPECT_EQ(p->accuracy->text(), "2.00");
    EXPECT_TRUE(p->single->isChecked());
    // The scheduler is offered because SetUp entered a clock address in table 0.
    EXPECT_TRUE(p->scheduler->isEnabled());
    EXPECT_EQ(p->sensor_type->currentData().toInt(), 0);
    dali_command_record y;
    ASSERT_TRUE(p->cmd_y->get_command(y));
    EXPECT_EQ(y.code, 0xFE);  // direct arc power 254
    // The code alone is ambiguous: 0xFE is a light level here only because the dali_command flag
    // is clear.
    EXPECT_EQ(y.flags & command_data::dali_command, 0);

    // A decimal comma is no number: the field counts as empty and stores its
    // default 22.0 degrees, (22 + 40) x 2 = 0x7C.
    p->setpoint->setText("20,5");
    p->accuracy->setText("0.5");
    p->name->setText("Bad");
    // The store succeeds although the text is no number, so a typing slip ends in the default
    // value. A proper number outside the range is refused, as shown below.
    ASSERT_TRUE(p->store_to_settings(1));
    EXPECT_EQ(edited()->table(2)[rc::setpoints].value(), 0x7C);
    p->setpoint->setText("20.5");
    ASSERT_TRUE(p->store_to_settings(1));
    const KorrelParameterTable& t = edited()->table(2);
    EXPECT_EQ(t[rc::setpoints].value(), 0x79) << "(20.5 + 40) x 2";
    // 0.5 x 20 = 10.
    EXPECT_EQ(t[rc::accuracy].value(), 10);
    EXPECT_EQ(t[102].value(), 'B');
    // Bits 0 and 1 hold the sensor type, 0 here. Bit 3 would be set if the on/off commands were
    // switched off.
    EXPECT_EQ(t[rc::options].value(), 0);

    p->setpoint->setText("70");
    EXPECT_FALSE(p->store_to_settings(1)) << "70.5 lies outside -20..70";
    // The set point is valid again, so the next refusal can only come from the name.
    p->setpoint->setText("20");
    p->name->setText(QString::fromUtf8("Küche"));
    EXPECT_FALSE(p->store_to_settings(1));
    EXPECT_EQ(edited()->table(2)[102].value(), 'B') << "a refused store leaves the room alone";
}

// The four day buttons of the set point rows are picture buttons with the
// list picture (built-in picture 8, "popup rectangle 1"); each opens the
// weekday selector over its own row's days.
// The room tab's items carry the ids of dialog 419.
TEST_F(LcdTabs, TheRoomItemsCarryTheirDialogIds)
{
    DALI_LCD_RoomPanel* p = room(0);
    ASSERT_TRUE(p);
    // Of the four schedule rows only the first and the last are listed. The ids do not always rise
    // with the row: row_enabled[0] is 2558 and row_enabled[3] is 2557.
    const struct {
        int id;
        QWidget* widget;
    } controls[] = {{1189, p->name},           {2574, p->single},           {2575, p->scheduler},
                    {2507, p->sensor_type},    {2556, p->sensor_address},   {2549, p->setpoint},
                    {2573, p->accuracy},       {2558, p->row_enabled[0]},   {2557, p->row_enabled[3]},
                    {1133, p->row_days[0]},    {1136, p->row_days[3]},      {2550, p->row_day_buttons[0]},
                    {2553, p->row_day_buttons[3]}, {2536, p->row_time[0]},  {2546, p->row_time[3]},
                    {2537, p->row_setpoint[0]}, {2545, p->row_setpoint[3]}, {2535, p->diagram},
                    {2576, p->fans_by_level},  {2577, p->fans_by_scene},    {3202, p->on_off_enabled}};
    for (const auto& c : controls) EXPECT_EQ(find_dlg_item(p, c.id), c.widget) << c.id;
    const struct {
        int id;
        const char* text;
    } texts[] = {{2565, "Room settings"},       {1224, "Room name:"},   {1225, "Sensor type:"},
                 {2501, "Sensor address:"},     {2502, "Temperature setpoint:"}, {2559, "°C"},
                 {1223, "Temperature accuracy:  ±"}, {2548, "°C"},  {2538, "°C"}, {2547, "°C"}};
    for (const auto& t : texts) {
        // The search has to start at this panel: ids 1223 and 1225 also occur on the general tab,
        // with other texts.
        QWidget* w = find_dlg_item(p, t.id);
        ASSERT_TRUE(w) << t.id;
        const QString text = w->property("text").isValid() ? w->property("text").toString() : w->property("title").toString();
        EXPECT_EQ(text, QString::fromUtf8(t.text)) << t.id;
    }
}

TEST_F(LcdTabs, TheDayButtonsShowPicture8AndOpenTheirRowsSelector)
{
    DALI_LCD_RoomPanel* p = room(0);
    ASSERT_TRUE(p);
    shared_picture list;
    // A size of -1 x -1 leaves the picture at its own size, 80 x 80. The button's icon is later
    // requested at that size, so scaling does not enter into the comparison.
    draw_builtin_picture(list, 8, false, QSize(-1, -1));
    ASSERT_TRUE(list.has_image());
    ASSERT_EQ(list.image->size(), QSize(80, 80));
    // QImage treats images of different formats as unequal, so both sides are converted to ARGB32
    // first.
    const QImage expected = list.image->convertToFormat(QImage::Format_ARGB32);
    // Each row gets a different mask, so a button that opened another row's days would be noticed.
    const uint8_t days[] = {0x01, 0x06, 0x40, 0x1F};
    for (int r = 0; r < 4; ++r) {
        SCOPED_TRACE(r);
        QPushButton* button = p->row_day_buttons[static_cast<size_t>(r)];
        ASSERT_TRUE(button);
        EXPECT_TRUE(button->text().isEmpty());
        ASSERT_FALSE(button->icon().isNull());
        EXPECT_EQ(button->icon().pixmap(QSize(80, 80)).toImage().convertToFormat(QImage::Format_ARGB32), expected);
        // The byte is set before the click, because the selector takes over the row's days when it
        // opens.
        p->row_day_bytes[static_cast<size_t>(r)] = days[r];
        button->click();
        ASSERT_TRUE(p->weekday_selector());
        EXPECT_EQ(p->weekday_selector()->day_mask(), days[r]);
        p->weekday_selector()->hide();
    }
}

// A row byte with bit 7 set and every day (0xFF) opens with "Umschalten"
// checked; stepping it to indeterminate brings back the byte it was opened
// with, so the row keeps all seven days (127) instead of losing them.
TEST_F(LcdTabs, TheDayToggleBringsBackARowOpenedWithBitSevenSet)
{
    DALI_LCD_RoomPanel* p = room(0);
    ASSERT_TRUE(p);
    p->row_day_bytes[2] = 0xFF;
    p->row_day_buttons[2]->click();
    WeekDaySelectionPanel* popup = p->weekday_selector();
    ASSERT_TRUE(popup);
    EXPECT_EQ(popup->toggle_box()->checkState(), Qt::Checked);
    // One click leads from checked to partially checked. A plain tristate QCheckBox would go to
    // unchecked, so this box steps in an order of its own.
    popup->toggle_box()->click();
    EXPECT_EQ(popup->toggle_box()->checkState(), Qt::PartiallyChecked);
    QCoreApplication::processEvents();
    // 0xFF & 0x7F = 0x7F: the seven day bits come back and bit 7 does not. In the stored days cell
    // bit 7 marks an enabled row, not a day.
    EXPECT_EQ(p->row_day_bytes[2], 0x7F);
    popup->hide();
}

// The selector opens with a thin border at its template's size (134 x 62
// dialog units), its right edge on the row button's right edge and its
// bottom just above the button.
TEST_F(LcdTabs, TheDaySelectorOpensBorderedAtItsSizeAboveItsButton)
{
    DALI_LCD_RoomPanel* p = room(0);
    ASSERT_TRUE(p);
    p->window()->show();
    QPushButton* button = p->row_day_buttons[1];
    ASSERT_TRUE(button);
    button->click();
    WeekDaySelectionPanel* popup = p->weekday_selector();
    ASSERT_TRUE(popup);
    EXPECT_TRUE(popup->has_thin_border());
    // Dialog units depend on the widget's font, so the expected size is computed from the popup
    // itself and not given in pixels.
    EXPECT_EQ(popup->size(), QSize(dialog_units_to_pixels_x(popup, 134), dialog_units_to_pixels_y(popup, 62)));
    const QRect at = popup->frameGeometry();
    // A button's own geometry is relative to its parent; mapToGlobal brings it into the screen
    // coordinates that the popup's frame uses.
    const QRect anchor(button->mapToGlobal(QPoint(0, 0)), button->size());
    EXPECT_EQ(at.right(), anchor.right());
    EXPECT_LT(at.bottom(), anchor.top());
    // Together with the check before it, this allows the popup's bottom edge to lie one or two
    // pixels above the button's top row.
    EXPECT_GE(at.bottom(), anchor.top() - 2);
    popup->hide();
}

TEST_F(LcdTabs, ASensorNeedsAnAddressAndTheSchedulerItsChecks)
{
    DALI_LCD_RoomPanel* p = room(0);
    ASSERT_TRUE(p);
    p->sensor_type->setCurrentIndex(p->sensor_type->findData(2));
    // Setting the index in code does not emit the activated signal of a user's choice, so the test
    // rebuilds the address list itself before it picks an address.
    p->update_sensor_address_list();
    p->sensor_address->setCurrentIndex(-1);
    EXPECT_FALSE(p->store_to_settings(0));
    p->sensor_address->setCurrentIndex(p->sensor_address->findData(12));
    ASSERT_TRUE(p->store_to_settings(0));
    EXPECT_EQ(edited()->table(1)[rc::sensor_address].value(), 2 * 12 + 1);
    EXPECT_EQ(edited()->table(1)[rc::options].value() & 3, 2);

    p->scheduler->setChecked(true);
    p->update_setpoint_mode();
    EXPECT_FALSE(p->store_to_settings(0)) << "no set point enabled";
    p->row_enabled[0]->setChecked(true);
    EXPECT_FALSE(p->store_to_settings(0)) << "enabled without a day";
    // Rows 2 and 3 have no day, which is allowed as long as they are not enabled.
    p->row_day_bytes = {0x01, 0x02, 0, 0};
    p->row_enabled[1]->setChecked(true);
    p->row_time[0]->setTime(QTime(7, 0));
    p->row_time[1]->setTime(QTime(7, 0));
    // The rows are set for different days, 0x01 and 0x02, and still clash: the check compares
    // times without regard to the days.
    EXPECT_FALSE(p->store_to_settings(0)) << "two set points at 07:00";
    p->row_time[1]->setTime(QTime(18, 30));
    ASSERT_TRUE(p->store_to_settings(0));
    const KorrelParameterTable& t = edited()->table(1);
    // An enabled row is stored with bit 7 added to its days: 0x01 | 0x80 = 0x81, and 0x82 for the
    // second row.
    EXPECT_EQ(t[rc::days].value(), 0x81);
    EXPECT_EQ(t[rc::days + 1].value(), 0x82);
    EXPECT_EQ(t[rc::hours + 1].value(), 18);
    EXPECT_EQ(t[rc::minutes + 1].value(), 30);

    // Without the clock the scheduler is not offered; storing clears the
    // enabled bits.
    edited()->table(0)[1] = uint8_t{0};
    p->load_from_settings(0);
    EXPECT_FALSE(p->scheduler->isEnabled());
    EXPECT_TRUE(p->single->isChecked());
    ASSERT_TRUE(p->store_to_settings(0));
    // 0x81 becomes 0x01: bit 7 is gone, but the chosen day is kept in the cell.
    EXPECT_EQ(edited()->table(1)[rc::days].value(), 0x01);
}

TEST_F(LcdTabs, OnOffCommandsOffKeepsTheirCells)
{
    DALI_LCD_RoomPanel* p = room(0);
    ASSERT_TRUE(p);
    p->on_off_enabled->setChecked(false);
    p->cmd_x->set_command(command_data{5, command_data::dali_command, {}, -1});
    ASSERT_TRUE(p->store_to_settings(0));
    const KorrelParameterTable& t = edited()->table(1);
    // Code 5 was set on the panel but is not stored; the cell keeps the 0 of the default image.
    EXPECT_EQ(t[rc::cmd_x_code].value(), 0);
    // Bit 3 has the opposite sense of the check box: set means that the commands are off.
    EXPECT_EQ(t[rc::options].value() & 0x08, 0x08);
}

namespace {

// The room controller as a scripted Korrel device (no twin of it exists):
// its nine tables answer the table reads and take the writes.
class LcdDevice : public ::testing::Test {
protected:
    void SetUp() override
    {
        page_test_app();
        // This static is separate from the one in LcdTabs, so a process that runs both fixtures
        // calls the install functions once for each, and they have to bear being called again.
        static const bool installed = [] {
            install_multi_device_pages(platform::archive_classes());
            install_controller_pages();
            return true;
        }();
        (void)installed;
        page_services().read_devices_on_select = [] { return false; };
        page_services().device_io = [](CDALIDevice&) -> std::shared_ptr<BaseDeviceIO> {
            return std::make_shared<DALI_LCDDeviceIO>();
        };
        bus->short_address = 9;
        bus->korrel_class = 5;
        // A returned value takes the place of the device's reply, and nullopt leaves the message
        // to the scripted bus. Only the version query, recognised by the low byte of the data, is
        // answered here.
        bus->fault = [](size_t, const wire_message& m) -> std::optional<int> {
            if (m.message_type == protocol::bus_message::ready_25 && (m.data & 0xFF) == korrel::query_version) return 0x12;
            return std::nullopt;
        };
        bus->korrel_tables[0] = {0x01, 2 * 4 + 1, 120};
        for (uint8_t n = 1; n <= 8; ++n) {
            // 112 cells end exactly with the name area, 96 + 16.
            std::vector<uint8_t> room(112, 0xFF);
            for (unsigned c = 0; c < 32; ++c) room[c] = 0;
            room[8] = 0x7C;
            room[24] = 0x28;
            room[25] = 0x02;       // internal DALI sensor
            room[27] = 2 * 7 + 1;  // at A7
            // Three blanks, eight characters of "Kitchen ", one digit and four blanks make exactly
            // the 16 characters that the copy loop reads. The K therefore lands in cell 99, which
            // later checks rely on.
            const std::string name = "   Kitchen " + std::to_string(n) + "    ";
            for (unsigned c = 0; c < 16; ++c) room[96 + c] = static_cast<uint8_t>(name[c]);
            bus->korrel_tables[n] = room;
        }
        b.network->set_bus_interface(bus);
        device = b.network->get_or_add_sub_device(0, 9, 5);
        device->short_address = 9;
        device->type = 33;
        device->set_extype(1015);
        // Unlike in LcdTabs the settings start without an image, so what the tabs show after a
        // Read has come from the bus.
        device->settings = std::make_shared<DALI_LCD_DeviceSettings>();
        page = std::make_unique<MultiDeviceMainPage>();
        page->resize(1000, 800);
        page->activate(device->id, b.network);
    }
    void TearDown() override
    {
        // The page goes first, while its I/O hook is still set. The hook belongs to the shared
        // page services, so it is cleared to keep it from reaching other tests.
        page.reset();
        page_services().device_io = nullptr;
    }
    template <class Panel>
    Panel* panel()
    {
        for (QWidget* w : page->findChildren<QWidget*>())
            if (auto* found = dynamic_cast<Panel*>(w)) return found;
        return nullptr;
    }

    page_bench b{false};
    std::shared_ptr<scripted_bus> bus = std::make_shared<scripted_bus>();
    device_ptr device;
    std::unique_ptr<MultiDeviceMainPage> page;
};

}  // namespace

TEST_F(LcdDevice, ReadFillsTheTabsAndWriteSendsTheEditedRoom)
{
    page->bus_command(page_command::read);
    ASSERT_EQ(page->operation_result, 1) << wstring_to_utf8(page->last_message());
    ASSERT_TRUE(page->select_tab_by_id(1003));
    auto* general = panel<DALI_LCD_GeneralPanel>();
    ASSERT_TRUE(general);
    EXPECT_TRUE(general->cooling->isChecked());
    EXPECT_EQ(general->fan_maximum->text(), "120");
    ASSERT_TRUE(page->select_tab_by_id(2));
    auto* room = panel<DALI_LCD_RoomPanel>();
    ASSERT_TRUE(room);
    // Tab 2 shows table 3, and the blanks around the stored name are stripped.
    EXPECT_EQ(room->name->text(), "Kitchen 3");
    EXPECT_EQ(room->sensor_type->currentData().toInt(), 2);
    EXPECT_EQ(room->sensor_address->currentData().toInt(), 7);
    EXPECT_FALSE(page->is_modified());

    room->name->setText("Bad");
    // setText() emits textChanged but not textEdited, the signal of a user typing. It is emitted
    // by hand so that the page notices the edit and becomes modified.
    emit room->name->textEdited("Bad");
    EXPECT_TRUE(page->is_modified());
    bus->block_writes.clear();
    bus->wire.clear();
    page->bus_command(page_command::apply);
    ASSERT_EQ(page->operation_result, 1) << wstring_to_utf8(page->last_message());
    const std::vector<uint8_t>& written = bus->korrel_tables[3];
    ASSERT_GE(written.size(), 112u);
    EXPECT_EQ(written[102], 'B');
    // "Bad" is centred with six blanks in front, so it begins at cell 102 and cells 96 to 101,
    // where the old name began, are overwritten with blanks.
    EXPECT_EQ(written[96], ' ');
    EXPECT_EQ(bus->korrel_tables[2][99], 'K') << "another room keeps its name";
    EXPECT_FALSE(page->is_modified());
}

// A table transfer the bus refuses (START PARAMETER DOWNLOAD, opcode 0x53,
// answered with a bus error every time) fails the Write: the room's table on
// the device keeps its name and the page stays modified.
TEST_F(LcdDevice, ARefusedTableTransferFailsTheWrite)
{
    page->bus_command(page_command::read);
    ASSERT_EQ(page->operation_result, 1) << wstring_to_utf8(page->last_message());
    ASSERT_TRUE(page->select_tab_by_id(2));
    auto* room = panel<DALI_LCD_RoomPanel>();
    ASSERT_TRUE(room);
    room->name->setText("Bad");
    emit room->name->textEdited("Bad");
    const auto earlier = bus->fault;
    // The earlier hook is captured by value, so it outlives the assignment and goes on answering
    // the version query. Without it the write could fail for another reason than the refused
    // transfer.
    bus->fault = [earlier](size_t n, const wire_message& m) -> std::optional<int> {
        // A negative value makes the bus report an error, whereas the 0x12 from SetUp is an answer
        // byte.
        if (m.message_type == protocol::bus_message::ready_25 && (m.data & 0xFF) == 0x53) return -5;
        return earlier(n, m);
    };
    page->bus_command(page_command::apply);
    bus->fault = earlier;
    EXPECT_EQ(page->operation_result, 0);
    EXPECT_EQ(bus->korrel_tables[3][99], 'K') << "the room keeps its name on the device";
    EXPECT_TRUE(page->is_modified());
}
