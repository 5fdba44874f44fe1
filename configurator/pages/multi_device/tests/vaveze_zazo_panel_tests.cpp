// The horticulture luminaire's tab panels on a page that reads and writes
// its simulated twin: the parameter panel (read fills, an edit marks the
// page, a write sends the changed cell, refused entries leave the settings
// alone) and the status panel (values, indicators, the poll under the bus's
// token, the counter and unit commands).

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QFileDialog>
#include <QGroupBox>
#include <QMessageBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

#include <map>

#include "configurator/io/gear/vaveze_zazo_io.h"
#include "configurator/pages/framework/bus_action.h"
#include "configurator/pages/framework/main_page.h"
#include "configurator/pages/dali2_control/tests/program_log.h"
#include "configurator/pages/framework/tests/page_test_bench.h"
#include "configurator/pages/framework/tests/program_pictures.h"
#include "configurator/pages/multi_device/multi_device_pages.h"
#include "configurator/pages/multi_device/tests/hex_files.h"
#include "configurator/pages/multi_device/tests/mailbox_device.h"
#include "configurator/pages/multi_device/vaveze_zazo_panels.h"
#include "configurator/settings/vaveze_zazo_settings.h"
#include "configurator/simulation/sim_dali2_leaves.h"
#include "configurator/ui/builtin_pictures.h"
#include "configurator/ui/picture_control.h"
#include "configurator/ui/control_helpers.h"
#include "configurator/ui/dialog_template.h"

namespace {

// The page a multi-device page is for this device: its read and write
// through the family's I/O, the two tabs.
class horticulture_page : public CommonDeviceMainPage {
public:
    horticulture_page() { set_tabs({{L"Parameter", 5}, {L"Device Status", 4}}); }
    int do_read_device() override
    {
        DALIVavezeZazoIO io;
        return is_io_success(io.read_device(*get_device())) ? 1 : 0;
    }
    int do_write_device() override
    {
        const std::shared_ptr<CDALIDevice> d = get_device();
        DALIVavezeZazoIO io;
        return io.write_device(*d, *d->settings_backup) == io_success ? 1 : 0;
    }
};

void type_into(QLineEdit* edit, const QString& text)
{
    edit->setText(text);
    emit edit->textEdited(text);
}

// Runs the posted actions' outcomes.
void settle()
{
    finish_posted_bus_actions();
    for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
}

struct vz_page_bench {
    vz_page_bench() : b(false)
    {
        static const bool installed = [] {
            install_multi_device_special_pages();
            return true;
        }();
        (void)installed;
        page_services().has_device_io = [](CDALIDevice&) { return true; };
        auto owned = std::make_unique<SimVavezeZazo>();
        owned->set_short_address(5);
        sim = owned.get();
        b.bus->add_device(std::move(owned));
        b.device->settings = std::make_shared<VavezeZazoDeviceSettings>();
        page.activate(b.device->id, b.network);
        page.resize(900, 700);
    }
    bool read()
    {
        // The bar's Read, as the user gives it.
        page.bus_command(page_command::read);
        return page.operation_result != 0;
    }
    VavezeZazoDeviceSettings& edit() { return *get_vavezezazo_settings(b.device->settings_backup.get()); }
    VavezeZazoDeviceSettings& held() { return *get_vavezezazo_settings(b.device->settings.get()); }
    VavezeZazoPanel* parameters() { return dynamic_cast<VavezeZazoPanel*>(page.get_panel(5)); }
    VavezeZazoIndicatorsPanel* status() { return dynamic_cast<VavezeZazoIndicatorsPanel*>(page.get_panel(4)); }
    std::vector<std::wstring> store_errors()
    {
        std::vector<std::wstring> all;
        for (std::wstring e = page.pop_store_error(); !e.empty(); e = page.pop_store_error()) all.push_back(e);
        return all;
    }
    size_t memory_writes() const
    {
        size_t n = 0;
        for (const auto& f : b.bus->sent()) n += (f.data & 0xFF00) == 0xC700 ? 1 : 0;
        return n;
    }
    page_bench b;
    SimVavezeZazo* sim = nullptr;
    horticulture_page page;
};

}  // namespace

TEST(HorticultureSettings, SerialNumberText)
{
    VavezeZazoDeviceSettings s;
    s.bank2[6] = 19;
    s.bank2[7] = 3;
    s.bank2[8] = 0;
    s.bank2[10] = 42;
    std::wstring serial = L"old";
    EXPECT_EQ(s.get_serial_number_text(serial), L"") << "cell 9 missing";
    s.bank2[9] = 0;
    EXPECT_EQ(s.get_serial_number_text(serial), L"2019-03-42");
    EXPECT_EQ(serial, L"2019-03-42");
    EXPECT_EQ(get_vavezezazo_settings(nullptr), nullptr);
}

TEST(HorticultureParameters, ReadFillsEditMarksWriteSendsTheChange)
{
    vz_page_bench t;
    ASSERT_TRUE(t.read());
    VavezeZazoPanel* panel = t.parameters();
    ASSERT_TRUE(panel);
    EXPECT_EQ(panel->field("wait_for_light")->text(), "5");
    EXPECT_EQ(panel->field("loadm_current_time")->text(), "200") << "cell 43 = 8, shown x 25 ms";
    EXPECT_EQ(panel->power_field()->text(), "50");
    EXPECT_TRUE(panel->field("max_temp")->isEnabled());
    EXPECT_FALSE(panel->modified);

    type_into(panel->field("loadm_current_time"), "50");
    type_into(panel->power_field(), "80");
    EXPECT_TRUE(panel->modified);
    EXPECT_TRUE(t.page.is_modified());

    t.b.bus->clear();
    EXPECT_TRUE(t.page.apply_changes());
    EXPECT_EQ(t.page.operation_result, 1);
    EXPECT_FALSE(t.page.is_modified());
    EXPECT_EQ(t.sim->get_bank(2)[43], uint8_t(2)) << "50 ms / 25";
    EXPECT_EQ(t.sim->get_bank(3)[40], uint8_t(80));
    EXPECT_EQ(t.sim->get_bank(2)[44], uint8_t(110)) << "unchanged cells stay";
}

// The load monitor's current time is kept in steps of 25 ms; a time typed in
// ms goes to the nearest step, and the write sends that step to the luminaire.
TEST(HorticultureParameters, CurrentTimeGoesToTheNearestStepOnTheWire)
{
    const struct {
        const char* typed_ms;
        int step;
    } cases[] = {
        {"40", 2},    // 1.6 steps
        {"30", 1},    // 1.2 steps
        {"12", 0},    // 0.48 steps
        {"13", 1},    // 0.52 steps
        {"37", 1},    // 1.48 steps
        {"38", 2},    // 1.52 steps
        {"0", 0},     // the lowest value
        {"6362", 254},  // 254.48 steps
        {"6363", 255},  // 254.52 steps
        {"6375", 255},  // the highest value
    };
    vz_page_bench t;
    ASSERT_TRUE(t.read());
    VavezeZazoPanel* panel = t.parameters();
    ASSERT_TRUE(panel);
    for (const auto& c : cases) {
        panel->load_from_settings(0);
        // Start from a step no case ends on, so that every case changes the cell.
        t.sim->get_bank(2)[43] = 100;
        t.edit().bank2[43] = 100;
        t.held().bank2[43] = 100;
        panel->load_from_settings(0);
        type_into(panel->field("loadm_current_time"), c.typed_ms);
        t.b.bus->clear();
        ASSERT_TRUE(t.page.apply_changes()) << c.typed_ms;
        // The byte the write put into bank 2, cell 43: DTR1 (0xC3) names the
        // bank, DTR0 (0xA3) the cell, and each WRITE MEMORY LOCATION (0xC7)
        // writes there and moves DTR0 on by one.
        int bank = -1, cell = -1, written = -1;
        for (const auto& f : t.b.bus->sent()) {
            const uint32_t word = f.data & 0xFFFF;
            if (f.data > 0xFFFF) continue;
            if ((word >> 8) == 0xC3) bank = int(word & 0xFF);
            if ((word >> 8) == 0xA3) cell = int(word & 0xFF);
            if ((word >> 8) == 0xC7) {
                if (bank == 2 && cell == 43) written = int(word & 0xFF);
                ++cell;
            }
        }
        EXPECT_EQ(written, c.step) << c.typed_ms << " ms";
        EXPECT_EQ(t.sim->get_bank(2)[43], uint8_t(c.step)) << c.typed_ms << " ms";
        panel->load_from_settings(0);
        EXPECT_EQ(panel->field("loadm_current_time")->text(), QString::number(c.step * 25)) << c.typed_ms << " ms";
    }
}

TEST(HorticultureParameters, ARefusedEntryEndsTheStoreAtItsRow)
{
    const struct {
        const char* row;
        const char* text;
        bool accepted;
        int cell_value;  // when accepted
        const wchar_t* message;
    } cases[] = {
        {"loadm_current_time", "30", true, 1, L""},
        {"loadm_current_time", "6375", true, 255, L""},
        {"loadm_current_time", "6400", false, 0, L"Invalid LoadM: Current Time value (0-6375)!"},
        {"warm_up_power", "0", true, 0, L""},
        {"warm_up_power", "30", true, 30, L""},
        {"warm_up_power", "20", false, 0, L"Invalid Warm-Up Power value (0, 30 - 100%)!"},
        {"warm_up_time", "255", false, 0, L"Invalid Warm-Up Time value (0, 30 - 254s)!"},
        {"max_temp", "abc", false, 0, L"Invalid Max Temp value!"},
        {"power_setting", "101", false, 0, L"Invalid Power Setting value (0-100)!"},
        {"power_setting", "-1", false, 0, L"Invalid Power Setting value (0-100)!"},
    };
    vz_page_bench t;
    ASSERT_TRUE(t.read());
    VavezeZazoPanel* panel = t.parameters();
    ASSERT_TRUE(panel);
    for (const auto& c : cases) {
        panel->load_from_settings(0);
        const VavezeZazoDeviceSettings before = t.edit();
        // The first row ("Wait for Light ", bank 2 offset 4) comes before
        // every refused row and the last filament row (offset 60) after every
        // refused row of bank 2; the power setting is stored last of all.
        type_into(panel->field("wait_for_light"), "9");
        type_into(panel->field("filament_91_100"), "7");
        type_into(panel->field(c.row), c.text);
        EXPECT_EQ(panel->store_to_settings(0), c.accepted) << c.row << " " << c.text;
        const std::vector<std::wstring> errors = t.store_errors();
        const auto& p = std::find_if(vaveze_zazo_parameters().begin(), vaveze_zazo_parameters().end(),
                                     [&](const vaveze_zazo_parameter& r) { return std::string(r.name) == c.row; });
        const bool bank2_row = p != vaveze_zazo_parameters().end();
        const optional_byte& cell = bank2_row ? t.edit().bank2[p->cell] : t.edit().bank3[40];
        // A row before the refused one keeps its new value.
        EXPECT_EQ(t.edit().bank2[4], optional_byte(9)) << c.row << " " << c.text;
        if (c.accepted) {
            EXPECT_TRUE(errors.empty());
            EXPECT_EQ(cell, optional_byte(uint8_t(c.cell_value))) << c.row << " " << c.text;
            EXPECT_EQ(t.edit().bank2[60], optional_byte(7));
        } else {
            ASSERT_EQ(errors.size(), 1u) << c.row;
            EXPECT_EQ(errors[0], c.message);
            EXPECT_EQ(cell, bank2_row ? before.bank2[p->cell] : before.bank3[40]);
            // A row after the refused one is not stored.
            if (bank2_row)
                EXPECT_EQ(t.edit().bank2[60], before.bank2[60]) << "not stored after " << c.row;
            else
                EXPECT_EQ(t.edit().bank2[60], optional_byte(7));
        }
        t.edit() = before;
    }
    // A refused entry keeps the write from sending anything.
    panel->load_from_settings(0);
    type_into(panel->field("warm_up_power"), "20");
    t.b.bus->clear();
    EXPECT_FALSE(t.page.apply_changes());
    EXPECT_TRUE(t.b.bus->sent().empty());
    EXPECT_TRUE(t.page.is_modified());
}

TEST(HorticultureParameters, ACellNeverReadStaysDisabledAndAbsent)
{
    vz_page_bench t;
    ASSERT_TRUE(t.read());
    t.edit().bank2[49].reset();
    VavezeZazoPanel* panel = t.parameters();
    panel->load_from_settings(0);
    EXPECT_FALSE(panel->field("preheat_time")->isEnabled());
    EXPECT_TRUE(panel->field("preheat_time")->text().isEmpty());
    EXPECT_TRUE(panel->store_to_settings(0));
    EXPECT_FALSE(t.edit().bank2[49].has_value());
}

TEST(HorticultureStatus, ValuesIndicatorsAndThePoll)
{
    vz_page_bench t;
    t.sim->get_bank(2)[78] = 0x01;
    t.sim->get_bank(2)[94] = 0x2C;
    t.sim->get_bank(2)[27] = 0x80 | 0x01;  // unit disabled, filament control error
    ASSERT_TRUE(t.read());
    VavezeZazoIndicatorsPanel* panel = t.status();
    ASSERT_TRUE(panel);
    panel->load_from_settings(0);
    EXPECT_EQ(panel->value_field("plug_in_time")->text(), "300");
    EXPECT_EQ(panel->value_field("serial_number")->text(), "2019-26-1");
    EXPECT_EQ(panel->value_field("mains_vac")->text(), "23");
    EXPECT_EQ(panel->alarm_state(0), 1) << "Unit Disabled";
    EXPECT_EQ(panel->alarm_state(7), 1) << "Filament Control Error";
    EXPECT_EQ(panel->alarm_state(1), 0);
    EXPECT_TRUE(panel->enable_button()->isEnabled());
    EXPECT_FALSE(panel->disable_button()->isEnabled());

    // Alarm bytes not known: every alarm indicator says so, the buttons stay.
    t.edit().bank2[26].reset();
    panel->load_from_settings(0);
    EXPECT_EQ(panel->alarm_state(0), -1);
    EXPECT_TRUE(panel->enable_button()->isEnabled());

    // The poll runs only while the panel is shown and the box ticked.
    t.page.show();
    panel->show(true);
    EXPECT_FALSE(panel->timer()->isActive());
    panel->poll_box()->setChecked(true);
    EXPECT_TRUE(panel->timer()->isActive());
    t.sim->get_bank(2)[27] = 0x20;  // PFC error, unit enabled
    t.sim->get_bank(3)[88] = 230;
    t.b.bus->clear();
    panel->poll();
    settle();
    EXPECT_EQ(panel->finished_actions, 1);
    EXPECT_EQ(panel->alarm_state(2), 1) << "PFC Error";
    EXPECT_EQ(panel->alarm_state(0), 0);
    EXPECT_EQ(panel->value_field("mains_vac")->text(), "230");
    EXPECT_FALSE(panel->enable_button()->isEnabled());
    EXPECT_TRUE(t.b.device->is_valid(device_valid::status));
    EXPECT_EQ(panel->status_state(6), 0) << "the device has a short address";

    // While another operation holds the bus the tick is skipped.
    ASSERT_TRUE(t.b.bus->set_io_operation(true, "Another operation"));
    t.b.bus->clear();
    t.sim->get_bank(3)[88] = 231;
    panel->poll();
    settle();
    EXPECT_TRUE(t.b.bus->sent().empty());
    EXPECT_EQ(panel->value_field("mains_vac")->text(), "230");
    t.b.bus->set_io_operation(false, {});
    EXPECT_TRUE(panel->timer()->isActive()) << "the next tick tries again";

    // Hidden with its page the panel stops polling at once; shown again
    // with the box still ticked it polls again.
    t.page.hide();
    EXPECT_FALSE(panel->timer()->isActive());
    t.page.show();
    EXPECT_TRUE(panel->timer()->isActive());

    panel->poll_box()->setChecked(false);
    EXPECT_FALSE(panel->timer()->isActive());
}

// The indicators are the program's pictures: the LED tinted dark red for a
// set alarm and green for a clear one, untinted while the alarms are not
// known; the drawn full and empty indicators for the gear status bits.
TEST(HorticultureStatus, UnitsBesideTheValues)
{
    vz_page_bench t;
    ASSERT_TRUE(t.read());
    VavezeZazoIndicatorsPanel* panel = t.status();
    ASSERT_TRUE(panel);
    // Peak Temp and PCB Temp in °C, Plug-In Time and Lamp ON in hours; the
    // other values (Power Setting among them) have no unit.
    std::map<QString, int> units;
    for (const QLabel* label : panel->findChildren<QLabel*>())
        for (const char* unit : {"°C", "h", "%"})
            if (label->text() == QString::fromUtf8(unit)) ++units[label->text()];
    EXPECT_EQ(units, (std::map<QString, int>{{QString::fromUtf8("°C"), 2}, {"h", 2}}));
}

TEST(HorticultureStatus, IndicatorsShowTheirPictures)
{
    program_pictures pictures;
    vz_page_bench t;
    t.sim->get_bank(2)[27] = 0x80;  // unit disabled
    VavezeZazoIndicatorsPanel* panel = t.status();
    ASSERT_TRUE(panel);
    shared_picture led, red, green, full, empty, unknown;
    g_picture_registry->get_picture(led, 810);
    get_tinted_picture(*g_picture_registry, red, 810, 0x000080, false);
    get_tinted_picture(*g_picture_registry, green, 810, 0x277663, false);
    draw_builtin_picture(full, 16, false, QSize(16, 16));
    draw_builtin_picture(empty, 15, false, QSize(16, 16));
    draw_builtin_picture(unknown, 17, false, QSize(16, 16));
    ASSERT_TRUE(led.has_image() && red.has_image() && full.has_image());
    const QRgb centre = red.image->pixel(red.width() / 2, red.height() / 2);
    EXPECT_GT(qRed(centre), 0xC0);
    EXPECT_LT(qGreen(centre) + qBlue(centre), 0x20) << "a set alarm is red";
    const QRgb ok = green.image->pixel(green.width() / 2, green.height() / 2);
    EXPECT_GT(qGreen(ok), qRed(ok));
    EXPECT_GT(qGreen(ok), qBlue(ok)) << "a clear alarm is green";

    // Nothing read yet: nothing known.
    for (int i = 0; i < 13; ++i) EXPECT_TRUE(panel->alarm_indicator(i)->has_picture_at(led, 0)) << i;
    for (int bit = 0; bit < 8; ++bit) EXPECT_TRUE(panel->status_indicator(bit)->has_picture_at(unknown, 0)) << bit;

    ASSERT_TRUE(t.read());
    panel->load_from_settings(0);
    struct shown_case {
        CPictureCtrl* control;
        const shared_picture* picture;
        const char* what;
    };
    for (const shown_case& c : {shown_case{panel->alarm_indicator(0), &red, "Unit Disabled set"},
                                shown_case{panel->alarm_indicator(1), &green, "Communication Timeout clear"}}) {
        ASSERT_TRUE(c.control) << c.what;
        EXPECT_EQ(c.control->size(), QSize(indicator_size, indicator_size)) << c.what;
        EXPECT_TRUE(c.control->has_picture_at(*c.picture, 0)) << c.what;
    }

    // The poll asks the gear's status: bit 2 (lamp on) set, bit 6 clear.
    t.page.show();
    panel->show(true);
    panel->poll();
    settle();
    ASSERT_TRUE(t.b.device->is_valid(device_valid::status));
    EXPECT_TRUE(panel->status_indicator(6)->has_picture_at(empty, 0)) << "the device has a short address";
    const int lamp_on = (t.b.device->status >> 2) & 1;
    EXPECT_TRUE(panel->status_indicator(2)->has_picture_at(lamp_on ? full : empty, 0));

    // Alarm bytes not known: the untinted LED everywhere.
    t.edit().bank2[26].reset();
    panel->load_from_settings(0);
    for (int i = 0; i < 13; ++i) EXPECT_TRUE(panel->alarm_indicator(i)->has_picture_at(led, 0)) << i;
}

TEST(HorticultureStatus, CommandsReachTheDeviceAndTheEditCopy)
{
    vz_page_bench t;
    t.sim->get_bank(2)[79] = 7;
    t.sim->get_bank(2)[95] = 9;
    ASSERT_TRUE(t.read());
    VavezeZazoIndicatorsPanel* panel = t.status();
    ASSERT_TRUE(panel);
    panel->load_from_settings(0);
    EXPECT_EQ(panel->value_field("lamp_on")->text(), QString::number(7 * 256 + 9));

    panel->disable_unit();
    settle();
    EXPECT_TRUE(panel->last_message.empty()) << std::string(panel->last_message.begin(), panel->last_message.end());
    EXPECT_EQ(t.sim->get_bank(2)[27].value_or(0) & 0x80, 0x80);
    EXPECT_EQ(panel->alarm_state(0), 1);
    EXPECT_TRUE(panel->enable_button()->isEnabled());

    panel->clear_counters(0x02);
    settle();
    EXPECT_EQ(t.sim->get_bank(2)[79], uint8_t(0));
    EXPECT_EQ(t.sim->get_bank(2)[95], uint8_t(0));
    EXPECT_EQ(t.edit().bank2[79], optional_byte(0));
    EXPECT_EQ(panel->value_field("lamp_on")->text(), "0");

    // Offline the counters change in the settings only.
    t.sim->get_bank(2)[28] = 70;
    page_services().work_offline = [] { return true; };
    t.b.bus->clear();
    panel->clear_counters(0x10);
    page_services().work_offline = nullptr;
    EXPECT_TRUE(t.b.bus->sent().empty());
    EXPECT_EQ(t.edit().bank2[28], optional_byte(0));
    EXPECT_EQ(t.sim->get_bank(2)[28], uint8_t(70));
}

TEST(HorticultureStatus, AlarmsClearedAndNoUpdateWithoutAShortAddress)
{
    vz_page_bench t;
    t.sim->get_bank(2)[26] = 0x48;  // arcing, killswitch open
    ASSERT_TRUE(t.read());
    VavezeZazoIndicatorsPanel* panel = t.status();
    ASSERT_TRUE(panel);
    panel->load_from_settings(0);
    EXPECT_EQ(panel->alarm_state(9), 1) << "Arcing";
    ASSERT_FALSE(QApplication::overrideCursor());
    panel->clear_alarms();
    // The wait cursor is shown while the command is on the bus.
    ASSERT_TRUE(QApplication::overrideCursor());
    EXPECT_EQ(QApplication::overrideCursor()->shape(), Qt::WaitCursor);
    settle();
    EXPECT_FALSE(QApplication::overrideCursor());
    EXPECT_TRUE(panel->last_message.empty());
    EXPECT_EQ(t.sim->get_bank(2)[26], uint8_t(0));
    EXPECT_EQ(t.edit().bank2[26], optional_byte(0));
    EXPECT_EQ(panel->alarm_state(9), 0);

    // The firmware update would reach every device of the line by broadcast.
    t.b.device->short_address = 255;
    t.b.bus->clear();
    panel->update_firmware();
    EXPECT_TRUE(t.b.bus->sent().empty());
}

TEST(HorticultureStatus, UpdateFwRunsTheUpdateBehindTheProgressDialog)
{
    temp_folder dir;
    const auto file = write_hex(dir, "psu.hex", {{0, 0x1111}, {1, 0x2222}, {2, 0x3333}, {3, 0x4444}, {100, 0xABCD}});
    page_bench b(false);
    auto owned = std::make_unique<scripted_mailbox_device>(5);
    scripted_mailbox_device* psu = owned.get();
    b.bus->add_device(std::move(owned));
    static const bool installed = [] {
        install_multi_device_special_pages();
        return true;
    }();
    (void)installed;
    horticulture_page page;
    page.activate(b.device->id, b.network);
    auto* panel = dynamic_cast<VavezeZazoIndicatorsPanel*>(page.get_panel(4));
    ASSERT_TRUE(panel);
    // Pauses in order, each with whether the bootloader still ran.
    std::vector<std::pair<std::chrono::milliseconds, bool>> pauses;
    panel->firmware_pause = [&](std::chrono::milliseconds ms) { pauses.emplace_back(ms, psu->in_bootloader); };
    const program_log log("psu_firmware_question");
    ASSERT_TRUE(log.added);
    panel->update_firmware_from(file.wstring());
    EXPECT_EQ(panel->last_message, L"The firmware is updated successfully.");
    // The question is asked in its own words alone, without the file.
    const std::string logged = log.text();
    const std::string question =
        "message box: The update process will take approximately 10 minutes. Do You want to start now?";
    const size_t asked = logged.find(question);
    ASSERT_NE(asked, std::string::npos) << logged;
    EXPECT_NE(logged.compare(asked + question.size(), 2, "\n\n"), 0) << "nothing after the question";
    EXPECT_EQ(logged.find(file.string()), std::string::npos) << logged;
    EXPECT_EQ(psu->pages.count(96), 1u) << "the page holding word 100";
    EXPECT_EQ(psu->get_bank(4)[2], uint8_t(0xFF));
    EXPECT_FALSE(psu->in_bootloader);
    // After the update has ended, 200 ms pass before the progress dialog closes.
    ASSERT_FALSE(pauses.empty());
    EXPECT_EQ(pauses.back().first, std::chrono::milliseconds(200));
    EXPECT_FALSE(pauses.back().second) << "the wait follows the whole update";
}

// "Update FW…" asks for an existing HEX file; a name typed without its
// extension is taken as the ".hex" file of that name.
TEST(HorticultureStatus, UpdateFwTakesAFileNameTypedWithoutItsExtension)
{
    temp_folder dir;
    write_hex(dir, "psu.hex", {{0, 0x1111}, {1, 0x2222}, {2, 0x3333}, {3, 0x4444}, {100, 0xABCD}});
    page_bench b(false);
    auto owned = std::make_unique<scripted_mailbox_device>(5);
    scripted_mailbox_device* psu = owned.get();
    b.bus->add_device(std::move(owned));
    static const bool installed = [] {
        install_multi_device_special_pages();
        return true;
    }();
    (void)installed;
    horticulture_page page;
    page.activate(b.device->id, b.network);
    auto* panel = dynamic_cast<VavezeZazoIndicatorsPanel*>(page.get_panel(4));
    ASSERT_TRUE(panel);
    panel->firmware_pause = [](std::chrono::milliseconds) {};
    // The dialog lists its folder in the background and refuses a name it
    // has not seen yet, so the name is typed again until the dialog takes it.
    QTimer typing;
    typing.setInterval(10);
    bool in_folder = false;
    int ticks = 0;
    QObject::connect(&typing, &QTimer::timeout, [&] {
        QWidget* modal = QApplication::activeModalWidget();
        // A dialog that never takes the name fails the test instead of
        // holding it: after 30 s whatever is open is closed.
        if (++ticks > 3000) {
            if (auto* dialog = qobject_cast<QDialog*>(modal)) dialog->reject();
            return;
        }
        // A name taken before the listing has it may bring the dialog's own
        // "not found" box: it is closed and the name typed again.
        if (auto* box = qobject_cast<QMessageBox*>(modal); box && qobject_cast<QFileDialog*>(box->parentWidget())) {
            box->reject();
            return;
        }
        auto* d = qobject_cast<QFileDialog*>(modal);
        if (!d) return;
        if (!in_folder) d->setDirectory(QString::fromStdString(dir.path.string()));
        in_folder = true;
        d->selectFile(QStringLiteral("psu"));
        static_cast<QDialog*>(d)->accept();
    });
    typing.start();
    panel->update_firmware();
    typing.stop();
    EXPECT_EQ(panel->last_message, L"The firmware is updated successfully.");
    EXPECT_EQ(psu->pages.count(96), 1u) << "the image of psu.hex went to the device";
}

TEST(HorticultureStatus, CountersDialogWantsAChoice)
{
    page_test_app();
    VavezeZazoCountersSelectDialog dialog;
    EXPECT_FALSE(dialog.accept_selection());
    EXPECT_EQ(dialog.refusal, L"Please select at least one value.");
    dialog.boxes[1]->setChecked(true);
    dialog.boxes[3]->setChecked(true);
    EXPECT_TRUE(dialog.accept_selection());
    EXPECT_EQ(dialog.flags, 0x12u);
}

namespace {

// A command the luminaire never receives is told as failed, and the page's
// settings keep what was read: every command of the status panel.
TEST(HorticultureStatus, ACommandTheDeviceDoesNotTakeIsToldAsFailed)
{
    vz_page_bench t;
    t.sim->get_bank(2)[26] = 0x48;
    t.sim->get_bank(2)[27] = 0x80;  // unit disabled
    t.sim->get_bank(2)[79] = 7;
    ASSERT_TRUE(t.read());
    VavezeZazoIndicatorsPanel* panel = t.status();
    ASSERT_TRUE(panel);
    panel->load_from_settings(0);
    // The luminaire has left its address: nothing answers any more.
    t.sim->set_short_address(20);
    const struct {
        const char* command;
        std::function<void()> run;
        const wchar_t* fixed_text;
    } commands[] = {
        {"Clear Alarms", [&] { panel->clear_alarms(); }, L"An error occured clearing the alarms!"},
        {"Clear Counters", [&] { panel->clear_counters(0x02); }, L"An error occured clearing the values!"},
        {"Enable Unit", [&] { panel->enable_unit(); }, L"An error occured enabling the unit!"},
        {"Disable Unit", [&] { panel->disable_unit(); }, L"An error occured disabling the unit!"},
    };
    for (const auto& c : commands) {
        SCOPED_TRACE(c.command);
        panel->last_message.clear();
        c.run();
        settle();
        EXPECT_FALSE(panel->last_message.empty()) << "a failure is told";
        EXPECT_EQ(t.edit().bank2[26], optional_byte(0x48));
        EXPECT_EQ(t.edit().bank2[27], optional_byte(0x80));
        EXPECT_EQ(t.edit().bank2[79], optional_byte(7));
    }
    (void)commands[0].fixed_text;
}

}  // namespace

// Every row's label, value field and unit by their dialog ids.
TEST(HorticultureParameters, ControlsCarryTheirDialogIds)
{
    vz_page_bench t;
    ASSERT_TRUE(t.read());
    VavezeZazoPanel* panel = t.parameters();
    ASSERT_TRUE(panel);
    EXPECT_EQ(find_dlg_item(panel, 2401), panel->field("wait_for_light"));
    EXPECT_EQ(find_dlg_item(panel, 2467), panel->field("loadm_current_time"));
    EXPECT_EQ(find_dlg_item(panel, 2489), panel->field("filament_91_100"));
    EXPECT_EQ(find_dlg_item(panel, 2434), panel->field("power_setting"));
    for (int id : {2400, 2402, 2410, 2426, 2431, 2432, 2747, 2739, 2757, 2758, 2488, 2493, 2435})
        EXPECT_NE(find_dlg_item(panel, id), nullptr) << id;
    EXPECT_EQ(get_dialog_template_id(panel), 400);
    EXPECT_TRUE(panel->findChildren<QGroupBox*>().empty()) << "no captioned frame around the rows";
}

// The status panel's controls by their dialog ids: the value fields, the
// alarm indicators (alarm byte 1 bits 7..0 on 2436..2450, alarm byte 2
// bits 7..3 on 2426..2434), the gear status bits 0..7 on 2475..2489, the
// buttons and the poll box; the counters dialog 463 with its four boxes and
// "Clear selected".
TEST(HorticultureStatus, ControlsCarryTheirDialogIds)
{
    vz_page_bench t;
    ASSERT_TRUE(t.read());
    VavezeZazoIndicatorsPanel* panel = t.status();
    ASSERT_TRUE(panel);
    const struct {
        int id;
        const char* field;
    } fields[] = {{2399, "hw_revision"},    {2407, "sw_revision"},    {2404, "serial_number"},
                  {2452, "peak_temp"},      {2457, "restarts_count"}, {2459, "default_anode"},
                  {2461, "starts_count"},   {2463, "plug_in_time"},   {2491, "lamp_on"},
                  {2406, "regulator"},      {2401, "anode_current"},  {2465, "pcb_temp"},
                  {2472, "power_reading"},  {2468, "light_detector"}, {2470, "mains_vac"},
                  {2494, "power_setting"},  {2497, "err_amplified_out"}};
    for (const auto& f : fields) EXPECT_EQ(find_dlg_item(panel, f.id), panel->value_field(f.field)) << f.id;
    const int alarms[13] = {2436, 2438, 2440, 2442, 2444, 2446, 2448, 2450, 2426, 2428, 2430, 2432, 2434};
    for (int i = 0; i < 13; ++i) EXPECT_EQ(find_dlg_item(panel, alarms[i]), panel->alarm_indicator(i)) << alarms[i];
    for (int bit = 0; bit < 8; ++bit)
        EXPECT_EQ(find_dlg_item(panel, 2475 + 2 * bit), panel->status_indicator(bit)) << bit;
    EXPECT_EQ(find_dlg_item(panel, 1003), panel->enable_button());
    EXPECT_EQ(find_dlg_item(panel, 2473), panel->disable_button());
    EXPECT_EQ(find_dlg_item(panel, 2052), panel->poll_box());
    for (int id : {2455, 2495, 2842}) EXPECT_NE(dynamic_cast<QPushButton*>(find_dlg_item(panel, id)), nullptr) << id;

    VavezeZazoCountersSelectDialog dialog;
    EXPECT_EQ(VavezeZazoCountersSelectDialog::dialog_id, 463);
    const int boxes[4] = {2770, 2771, 2772, 2774};
    for (size_t i = 0; i < 4; ++i) EXPECT_EQ(find_dlg_item(&dialog, boxes[i]), dialog.boxes[i]) << boxes[i];
    EXPECT_EQ(find_dlg_item(&dialog, 2372), dialog.clear_button);
    EXPECT_EQ(get_dialog_template_id(&dialog), 463);
    EXPECT_EQ(get_dialog_template_id(panel), 401);
}
