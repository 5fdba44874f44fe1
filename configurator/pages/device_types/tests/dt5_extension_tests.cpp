// The maker's DT5 extensions on a simulated 0-10 V gear: the open bank of
// a write sequence, the output range test with its dialog holding the bus,
// the calibration's texts and commands, and the reset of the converter.

#include <gtest/gtest.h>

#include "configurator/ui/dialog_template.h"

#include <QApplication>
#include <QAbstractButton>
#include <QDialog>
#include <QGroupBox>
#include <QCheckBox>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryFile>
#include <QTimer>
#include <QSlider>

#include <algorithm>
#include <chrono>
#include <functional>
#include <filesystem>
#include <memory>
#include <thread>

#include "configurator/adapters/adapter_services.h"
#include "configurator/adapters/dt_settings_access.h"
#include "configurator/bus/bus_interface.h"
#include "configurator/io/gear/dt_extension_io.h"
#include "configurator/pages/device_types/bank_write_session.h"
#include "configurator/pages/device_types/dt5_extension_panels.h"
#include "configurator/pages/device_types/dt5_panels.h"
#include "configurator/pages/device_types/install.h"
#include "configurator/pages/framework/bus_action.h"
#include "configurator/pages/framework/main_page.h"
#include "configurator/pages/framework/tests/page_test_bench.h"
#include "configurator/simulation/sim_dali2_leaves.h"
#include "configurator/texts/resource_strings.h"
#include "configurator/ui/control_helpers.h"
#include "configurator/ui/message_boxes.h"

namespace {

// A simulated 0-10 V gear at address 5; its bank 2 has cells 3..22 (all 0).
struct ext_bench {
    ext_bench() : b(false)
    {
        auto g = std::make_unique<SimDALI2_0_10V>();
        g->set_short_address(5);
        g->set_cell(gear_cell::actual, 120);
        sim = g.get();
        b.bus->add_device(std::move(g));
    }
    std::vector<uint16_t> words() const
    {
        std::vector<uint16_t> out;
        for (const auto& f : b.bus->sent()) out.push_back(static_cast<uint16_t>(f.data));
        return out;
    }
    uint8_t bank2(size_t cell) const { return sim->bank_byte(2, cell); }

    page_bench b;
    SimDALI2_0_10V* sim = nullptr;
};

void wait_until(const std::function<bool()>& done)
{
    for (int i = 0; i < 500 && !done(); ++i) {
        QApplication::processEvents();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

// DTR0 c, ENABLE WRITE MEMORY (own address, the send path repeats it).
std::vector<uint16_t> at(uint8_t cell) { return {static_cast<uint16_t>(0xA300 | cell), 0x0B81}; }
// DTR1 2 ahead of it: the bank is chosen once per sequence (the gear keeps
// DTR1 until it is set again), and again only after a frame that set it to
// another bank.
std::vector<uint16_t> locate(uint8_t cell)
{
    std::vector<uint16_t> words{0xC302};
    for (uint16_t w : at(cell)) words.push_back(w);
    return words;
}
std::vector<uint16_t> joined(std::initializer_list<std::vector<uint16_t>> parts)
{
    std::vector<uint16_t> all;
    for (const auto& p : parts) all.insert(all.end(), p.begin(), p.end());
    return all;
}

TEST(BankWriteSession, OpensWritesAndLocksTheBankAgain)
{
    ext_bench t;
    {
        bank_write_session bank(*t.b.device, 2);
        ASSERT_TRUE(bank.opened());
        EXPECT_EQ(t.bank2(2), 0x55);
        EXPECT_TRUE(bank.write(4, {0x34, 0x12}));
    }
    EXPECT_EQ(t.bank2(4), 0x34);
    EXPECT_EQ(t.bank2(5), 0x12);
    EXPECT_EQ(t.bank2(2), 0xFF) << "locked again";
    EXPECT_EQ(t.words(), joined({locate(2), {0xC755}, at(4), {0xC734, 0xC712}, at(2), {0xC7FF}}));
}

TEST(BankWriteSession, AnAbortStillLocksTheBank)
{
    ext_bench t;
    EXPECT_THROW(
        {
            bank_write_session bank(*t.b.device, 2);
            t.b.bus->abort_flag = true;
            bank.write(4, {1});
        },
        DALIOperationAborted);
    EXPECT_EQ(t.bank2(2), 0xFF);
    EXPECT_EQ(t.bank2(4), 0) << "the write did not happen";
}

TEST(DT5RangeTest, TheSequenceSwitchesTheRangeOnForTheTestAndRestoresEverything)
{
    ext_bench t;
    dt5_range_test_plan plan;
    plan.control = {2, 3, 1};
    plan.control_byte = 0x01;
    plan.enable_bit = 5;
    plan.custom_enabled = false;
    plan.value = {2, 9, 2};
    plan.minimum = true;
    dt5_range_test_sequence sequence(*t.b.device, plan);
    sequence.begin();
    EXPECT_EQ(sequence.level_before, std::optional<uint8_t>(120));
    EXPECT_EQ(t.bank2(3), 0x21) << "custom range on for the test";
    // QUERY ACTUAL LEVEL, the unlock, then the control byte with bit 5 set.
    EXPECT_EQ(t.words(), joined({{0x0BA0}, locate(2), {0xC755}, at(3), {0xC721}}));
    t.b.bus->clear();
    ASSERT_TRUE(sequence.apply(0x1234));
    EXPECT_EQ(t.bank2(9), 0x34);
    EXPECT_EQ(t.bank2(10), 0x12);
    // DTR1 2, DTR0 9, ENABLE WRITE MEMORY, low byte, high byte, RECALL MIN LEVEL.
    EXPECT_EQ(t.words(), joined({locate(9), {0xC734, 0xC712, 0x0B06}}));
    t.b.bus->clear();
    ASSERT_TRUE(sequence.end());
    EXPECT_EQ(t.bank2(3), 0x01) << "the settings' control byte back";
    EXPECT_EQ(t.bank2(2), 0xFF);
    // DTR1 2 once, control byte, relock, then the level of before (DIRECT ARC POWER 120).
    EXPECT_EQ(t.words(), joined({locate(3), {0xC701}, at(2), {0xC7FF}, {0x0A78}}));
}

TEST(DT5RangeTest, WithoutAnAnsweredLevelNoneIsRestored)
{
    ext_bench t;
    t.b.bus->intercept = [](int, uint32_t data) -> std::optional<int> {
        if ((data & 0xFFFF) == 0x0BA0) return -2;  // QUERY ACTUAL LEVEL unanswered
        return std::nullopt;
    };
    dt5_range_test_plan plan;
    plan.control = {2, 3, 1};
    plan.custom_enabled = true;
    plan.value = {2, 11, 2};
    plan.minimum = false;
    dt5_range_test_sequence sequence(*t.b.device, plan);
    sequence.begin();
    EXPECT_FALSE(sequence.level_before);
    ASSERT_TRUE(sequence.apply(0xFF00));
    EXPECT_EQ(t.b.bus->count(0x0B, 5), 1u) << "RECALL MAX LEVEL";
    t.b.bus->clear();
    ASSERT_TRUE(sequence.end());
    // The range was on already: only the relock.
    EXPECT_EQ(t.words(), joined({locate(2), {0xC7FF}}));
}

TEST(DT5RangeTest, TheDialogHoldsTheBusUntilItCloses)
{
    ext_bench t;
    dt5_range_test_plan plan;
    plan.control = {2, 3, 1};
    plan.value = {2, 9, 2};
    auto dialog = std::make_unique<dt5_custom_range_test_dialog>(t.b.device, plan, 1000);
    wait_until([&] { return dialog->begun(); });
    ASSERT_TRUE(dialog->begun());
    {
        bus_action_run other(bus_action::on(*t.b.device, "another operation").poll());
        EXPECT_FALSE(other.started()) << "the test holds the token";
    }
    dialog->slider->setValue(3000);
    wait_until([&] { return t.bank2(9) == (3000 & 0xFF); });
    EXPECT_EQ(t.bank2(9), 3000 & 0xFF);
    EXPECT_EQ(t.bank2(10), 3000 >> 8);
    dialog->close_button->click();
    EXPECT_TRUE(dialog->ended());
    EXPECT_EQ(dialog->last_position(), 3000);
    EXPECT_EQ(t.bank2(2), 0xFF);
    bus_action_run after(bus_action::on(*t.b.device, "another operation").poll());
    EXPECT_TRUE(after.started());
}

TEST(DT5Calibration, StatusTexts)
{
    struct text_case {
        uint8_t status;
        const wchar_t* shown;
        const wchar_t* button;
        bool start;
    };
    const text_case cases[] = {
        {0, L"Nicht aktiv", L"Start", true},
        {1, L"Aktiv", L"Stopp", false},
        {254, L"Aktiv", L"Stopp", false},
        {255, L"Aktiv", L"Stopp", false},
    };
    for (const text_case& c : cases) {
        const dt5_calibration_view v = dt5_calibration_texts(c.status, 0);
        EXPECT_EQ(v.status, c.shown) << int(c.status);
        EXPECT_EQ(v.button, c.button) << int(c.status);
        EXPECT_EQ(v.start, c.start) << int(c.status);
    }
}

TEST(DT5Calibration, StartAndStopWriteTheControlCellUnderAnOpenBank)
{
    ext_bench t;
    ASSERT_TRUE(dt5_calibration_command(*t.b.device, {2, 11, 1}, true));
    EXPECT_EQ(t.bank2(11), 2);
    // DTR1 once: DTR0 2, ENABLE WRITE MEMORY, 0x55; DTR0 11, ENABLE WRITE
    // MEMORY, 2; DTR0 2, ENABLE WRITE MEMORY, 0xFF.
    EXPECT_EQ(t.words(), joined({locate(2), {0xC755}, at(11), {0xC702}, at(2), {0xC7FF}}));
    ASSERT_TRUE(dt5_calibration_command(*t.b.device, {2, 11, 1}, false));
    EXPECT_EQ(t.bank2(11), 3);
    EXPECT_EQ(t.bank2(2), 0xFF);
}

struct reset_bench : ext_bench {
    reset_bench()
    {
        static const bool installed = [] {
            install_device_type_pages();
            return true;
        }();
        (void)installed;
        auto settings = std::make_shared<BaseDALI2Gear_DeviceSettings>();
        get_dt5_settings(*settings);
        b.device->settings = settings;
        page = std::make_unique<CommonDeviceMainPage>();
        page->activate(b.device->id, b.network);
        host = std::make_unique<DT5_parameters_panel>(page.get(), page->panel_area());
    }
    std::unique_ptr<CommonDeviceMainPage> page;
    std::unique_ptr<DT5_parameters_panel> host;
};

TEST(DT5Reset, TheResetButtonAsksThenSendsResetConverterSettings)
{
    struct reset_case {
        const char* what;
        bool yes;
        uint8_t short_address;
        size_t resets;
    };
    const reset_case cases[] = {
        {"Yes", true, 5, 1},
        {"No", false, 5, 0},
        {"no short address: refused", true, 255, 0},
    };
    for (const reset_case& c : cases) {
        reset_bench t;
        t.b.device->short_address = c.short_address;
        int asked = 0;
        t.host->confirm_reset = [&](const std::wstring&) {
            ++asked;
            return c.yes;
        };
        QCoreApplication::postEvent(t.host.get(), new page_notice(DT5_parameters_panel::action_message,
                                                                  DT5_parameters_panel::reset_action, 0));
        wait_until([&] { return asked > 0 && (c.resets == 0 || t.b.bus->count(0x0B, 230) > 0); });
        finish_posted_bus_actions();
        QApplication::processEvents();
        EXPECT_EQ(asked, 1) << c.what;
        EXPECT_EQ(t.b.bus->count(0x0B, 230), c.resets) << c.what;
    }
}

// The question comes from the program's string table: German built in, the
// English strings file when the program runs in English.
TEST(DT5Reset, TheQuestionIsInTheProgramsLanguage)
{
    const struct {
        const char* language;
        bool english;
        const wchar_t* question;
    } cases[] = {
        {"German", false,
         L"Die DT5-Einstellungen werden auf die Standardeinstellungen zur\u00fcckgesetzt!\n"
         L"M\u00f6chten Sie den Vorgang fortsetzen?"},
        {"English", true, L"The DT5 settings will be reset to the default settings!\nDo you want to continue?"},
    };
    QTemporaryFile none;
    ASSERT_TRUE(none.open());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.language);
        ASSERT_TRUE(load_english_strings(c.english ? std::filesystem::path(ENGLISH_STRINGS_FILE)
                                                   : std::filesystem::path(none.fileName().toStdString())));
        program_texts texts;
        reset_bench t;
        std::wstring asked;
        t.host->confirm_reset = [&](const std::wstring& question) {
            asked = question;
            return false;
        };
        t.host->reset_converter_settings();
        EXPECT_EQ(asked, c.question);
        EXPECT_EQ(t.b.bus->count(0x0B, 230), 0u) << "No: nothing sent";
    }
    load_english_strings(none.fileName().toStdString());
}

}  // namespace

namespace {

// An older-generation converter (type 301) whose firmware has the maker's
// extensions: bank 3's feature word announces the custom range (bit 5) and
// the auto calibration (bit 9); bank 4 holds the range flag (cell 3 bit 5),
// the limits (cells 9 and 11) and the calibration status (cell 5).
struct extension_bench : ext_bench {
    extension_bench(std::optional<uint8_t> status, bool custom_on)
    {
        static const bool installed = [] {
            install_device_type_pages();
            return true;
        }();
        (void)installed;
        previous = adapter_services().device_supports_feature;
        adapter_services().device_supports_feature = [](const CDALIDevice&, int f) { return f == 147; };
        b.device->type = 301;
        auto settings = std::make_shared<BaseDALI2Gear_DeviceSettings>();
        get_dt5_settings(*settings)->set_cell(DT5_DeviceSettings::converter_features, 1);
        get_dt5_settings(*settings)->set_cell(DT5_DeviceSettings::converter_status, 1);
        DALI2MemoryBank& bank3 = settings->get_memory_bank(3);
        bank3[7] = 0x20;
        bank3[8] = 0x02;
        bank3[11] = 1;
        DALI2MemoryBank& bank4 = settings->get_memory_bank(4);
        bank4[3] = custom_on ? 0x20 : 0x00;
        bank4.put_u16_le(9, 0x1000);
        bank4.put_u16_le(11, 0xF000);
        if (status) bank4[5] = *status;
        b.device->settings = settings;
        page = std::make_unique<CommonDeviceMainPage>();
        page->activate(b.device->id, b.network);
        host = std::make_unique<DT5_parameters_panel>(page.get(), page->panel_area());
    }
    ~extension_bench() { adapter_services().device_supports_feature = previous; }
    std::vector<int> listed()
    {
        std::vector<panel_entry> list;
        host->get_panel_list(list);
        std::vector<int> ids;
        for (const panel_entry& e : list) ids.push_back(e.id);
        return ids;
    }
    template <class Panel>
    Panel* panel(int id)
    {
        auto* made = dynamic_cast<Panel*>(host->get_or_create_panel(id).get());
        EXPECT_TRUE(made);
        if (made) made->load_from_settings(0);
        return made;
    }
    std::function<bool(const CDALIDevice&, int)> previous;
    std::unique_ptr<CommonDeviceMainPage> page;
    std::unique_ptr<DT5_parameters_panel> host;
};

TEST(DT5ExtensionPanels, AConverterWithExtensionsListsThemAfterTheCurveAndRange)
{
    extension_bench t(0, false);
    const std::vector<int> ids = t.listed();
    const std::vector<int> expected = {92, 93, 96, 94, 97};
    EXPECT_EQ(std::vector<int>(ids.end() - 5, ids.end()), expected);
}

// Each panel takes its twelfths of the host (less the host's 12 dialog units
// of margin) and its height: curve, range, minimum and calibration half the
// host and 49 dialog units, invert PWM half and 20, the custom range all of
// it; every control stays whole inside its panel.
TEST(DT5ExtensionPanels, ThePanelsTakeTheirShareOfTheHostAndTheirHeight)
{
    extension_bench t(0, false);
    t.page->resize(1400, 1000);
    t.page->show();
    t.host->resize(1100, 900);
    QCoreApplication::processEvents();
    t.host->layout();
    QCoreApplication::processEvents();
    const int room = t.host->width() - dialog_units_to_pixels_x(t.host.get(), 12);
    const struct {
        int id, twelfths, height_du;
    } cases[] = {{92, 6, 49}, {93, 6, 49}, {94, 6, 49}, {97, 6, 49}, {98, 6, 20}, {96, 12, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id);
        QWidget* w = t.host->get_or_create_panel(c.id)->widget();
        ASSERT_TRUE(w);
        w->show();
        if (w->layout()) w->layout()->activate();
        EXPECT_EQ(w->width(), room * c.twelfths / 12);
        if (c.height_du > 0) EXPECT_EQ(w->height(), dialog_units_to_pixels_y(w, c.height_du));
        for (QWidget* child : w->findChildren<QWidget*>()) {
            if (!child->isVisibleTo(w)) continue;
            const QRect inside(child->mapTo(w, QPoint(0, 0)), child->size());
            EXPECT_TRUE(w->rect().contains(inside)) << child->metaObject()->className() << " "
                                                    << inside.y() << "+" << inside.height() << " in " << w->height();
        }
    }
}

TEST(DT5ExtensionPanels, ChoosingCustomizedEnablesTheCustomRangeAtOnce)
{
    extension_bench t(0, false);
    auto* range = t.panel<dt5_out_range_panel>(dt5_out_range_panel::panel_id);
    auto* custom = t.panel<dt5_tavrish_ext_custom_range_panel>(dt5_tavrish_ext_custom_range_panel::panel_id);
    ASSERT_TRUE(range && custom);
    EXPECT_TRUE(range->radios[1]->isChecked());  // 0-10V
    EXPECT_FALSE(range->radios[2]->isHidden());
    EXPECT_FALSE(custom->sliders[0]->isEnabled());
    EXPECT_EQ(custom->sliders[0]->value(), 0x1000);
    EXPECT_EQ(custom->sliders[1]->value(), 0xF000);
    EXPECT_EQ(custom->values[1]->text(), dt5_full_scale_text(0xF000));

    range->radios[2]->click();
    QApplication::processEvents();
    EXPECT_TRUE(custom->sliders[0]->isEnabled()) << "the custom range follows the choice";
    auto* gear = dynamic_cast<BaseDALI2Gear_DeviceSettings*>(t.host->get_device_settings());
    ASSERT_TRUE(gear);
    EXPECT_EQ(gear->get_memory_bank(4)[3], optional_byte(0x20));
    EXPECT_EQ(find_dt5_settings(*gear)->get_converter_status(), 1) << "Customized leaves the status cell";

    // Back to 0-10V: the custom range off in the bank, status bit 0 set.
    range->radios[1]->click();
    EXPECT_EQ(gear->get_memory_bank(4)[3], optional_byte(0x00));
    custom->sliders[1]->setValue(0xE000);
    ASSERT_TRUE(custom->store_to_settings(0));
    EXPECT_EQ(gear->get_memory_bank(4).get_u16_le({4, 11, 2}, 0), 0xE000);
}

TEST(DT5ExtensionPanels, TheCalibrationPanelShowsTheStatusItHolds)
{
    struct status_case {
        std::optional<uint8_t> status;
        const char* shown;
    };
    const status_case cases[] = {{0, "Nicht aktiv"}, {3, "Aktiv"}, {std::nullopt, "Aktiv"}};
    for (const status_case& c : cases) {
        extension_bench t(c.status, false);
        auto* calibration =
            t.panel<dt5_tavrish_ext_auto_calibration_panel>(dt5_tavrish_ext_auto_calibration_panel::panel_id);
        ASSERT_TRUE(calibration);
        EXPECT_EQ(calibration->status->text().toStdString(), c.shown);
        EXPECT_TRUE(calibration->enable_feature->isChecked());
        calibration->enable_feature->click();
        EXPECT_TRUE(calibration->modified);
        ASSERT_TRUE(calibration->store_to_settings(0));
        auto* gear = dynamic_cast<BaseDALI2Gear_DeviceSettings*>(t.host->get_device_settings());
        EXPECT_EQ(gear->get_memory_bank(3)[11], optional_byte(0));
        calibration->poller->stop();
        finish_posted_bus_actions();
    }
}

}  // namespace

namespace {

TEST(DT5Panels, ReadFillsTheCurveAndWriteSendsEveryPresentValueAndNothingMore)
{
    reset_bench t;
    t.sim->set_cell(gear_cell::physical_minimum, 40);
    DT5DeviceIO io;
    ASSERT_TRUE(is_io_success(io.read_device(*t.b.device)));
    t.page->activate(t.b.device->id, t.b.network);
    t.host = std::make_unique<DT5_parameters_panel>(t.page.get(), t.page->panel_area());
    std::vector<panel_entry> list;
    t.host->get_panel_list(list);
    ASSERT_FALSE(list.empty());
    auto* curve = dynamic_cast<dt5_curve_selection_panel*>(t.host->get_or_create_panel(92).get());
    ASSERT_TRUE(curve);
    curve->load_from_settings(0);
    EXPECT_TRUE(curve->buttons[0]->isChecked()) << "the twin's curve is logarithmic";
    curve->buttons[1]->click();
    EXPECT_TRUE(t.host->modified);
    ASSERT_TRUE(curve->store_to_settings(0));
    t.b.bus->clear();
    ASSERT_EQ(io.write_device(*t.b.device, *t.host->get_device_settings()), io_success);
    // SELECT DIMMING CURVE, STORE DTR AS PHYSICAL MINIMUM and its check.
    EXPECT_EQ(t.words(), (std::vector<uint16_t>{0x0BE5, 0x0BE4, 0x0B9A}));
    EXPECT_EQ(t.sim->dt5_parameters[0], optional_byte(1));

    // A gear that no longer takes the curve: the write fails.
    t.b.bus->intercept = [](int, uint32_t data) -> std::optional<int> {
        if ((data & 0xFFFF) == 0x0BE5) return recording_bus::bus_error;
        return std::nullopt;
    };
    EXPECT_NE(io.write_device(*t.b.device, *t.host->get_device_settings()), io_success);
}

}  // namespace

namespace {

// The twin gets the converter's banks 3 and 4: the calibration's control
// cell (bank 3 cell 11) and status (bank 4 cell 5).
void add_calibration_banks(SimDALI2_0_10V& sim, uint8_t status)
{
    sim.get_bank(0)[2] = 4;
    for (uint8_t n : {3, 4}) {
        DALI2MemoryBank& bank = sim.get_bank(n);
        bank[0] = 20;
        bank[2] = 0xFF;
        for (unsigned c = 3; c <= 20; ++c) bank[c] = 0;
    }
    sim.get_bank(4)[5] = status;
}

// A converter whose maker extension is gone (another device, settings
// without the extension) leaves nothing to switch, watch or start: the
// calibration and PWM check boxes are unchecked and disabled, the button
// disabled, and the stores have nothing to store.
TEST(DT5ExtensionPanels, WithoutTheExtensionTheControlsAreUncheckedAndDisabled)
{
    extension_bench t(0, false);
    auto* calibration =
        t.panel<dt5_tavrish_ext_auto_calibration_panel>(dt5_tavrish_ext_auto_calibration_panel::panel_id);
    ASSERT_TRUE(calibration);
    calibration->poller->stop();
    finish_posted_bus_actions();
    EXPECT_TRUE(calibration->enable_feature->isChecked());
    EXPECT_TRUE(calibration->enable_feature->isEnabled());
    calibration->poll->setChecked(true);

    adapter_services().device_supports_feature = [](const CDALIDevice&, int) { return false; };
    calibration->load_from_settings(0);
    for (QCheckBox* box : {calibration->enable_feature, calibration->poll}) {
        EXPECT_FALSE(box->isChecked()) << box->text().toStdString();
        EXPECT_FALSE(box->isEnabled()) << box->text().toStdString();
    }
    EXPECT_FALSE(calibration->start_stop->isEnabled());
    EXPECT_FALSE(calibration->store_to_settings(0));

    auto* pwm = t.panel<dt5_tavrish_ext_invert_pwm_panel>(dt5_tavrish_ext_invert_pwm_panel::panel_id);
    ASSERT_TRUE(pwm);
    EXPECT_FALSE(pwm->box->isChecked());
    EXPECT_FALSE(pwm->box->isEnabled());
    EXPECT_FALSE(pwm->store_to_settings(0));
    finish_posted_bus_actions();
}

// Settings that hold no status bank get none from a poll: the panel shows
// the polled status itself (0: not active).
TEST(DT5ExtensionPanels, APollMakesNoStatusBankInTheSettings)
{
    extension_bench t(std::nullopt, false);
    add_calibration_banks(*t.sim, 0);
    auto* gear = dynamic_cast<BaseDALI2Gear_DeviceSettings*>(t.host->get_device_settings());
    gear->banks.erase(4);
    auto* calibration =
        t.panel<dt5_tavrish_ext_auto_calibration_panel>(dt5_tavrish_ext_auto_calibration_panel::panel_id);
    ASSERT_TRUE(calibration);
    EXPECT_EQ(calibration->status->text().toStdString(), "Aktiv") << "unknown until the probe answers";
    wait_until([&] { return calibration->status->text().toStdString() == "Nicht aktiv"; });
    EXPECT_EQ(calibration->status->text().toStdString(), "Nicht aktiv");
    EXPECT_EQ(calibration->start_stop->text().toStdString(), "Start");
    EXPECT_FALSE(gear->has_bank(4));
    calibration->poller->stop();
    finish_posted_bus_actions();
    QApplication::processEvents();

    // The button does what it shows: start writes 2 into the control cell
    // (bank 3 cell 11 of the older generation), not the stop (3).
    calibration->start_stop->click();
    wait_until([&] { return t.sim->bank_byte(3, 11) != 0; });
    finish_posted_bus_actions();
    EXPECT_EQ(t.sim->bank_byte(3, 11), 2);
    calibration->poller->stop();
    finish_posted_bus_actions();
    QApplication::processEvents();
}

TEST(DT5ExtensionPanels, TheFirstProbeFindsARunningCalibrationAndStopStopsIt)
{
    extension_bench t(std::nullopt, false);
    add_calibration_banks(*t.sim, 3);
    auto* calibration =
        t.panel<dt5_tavrish_ext_auto_calibration_panel>(dt5_tavrish_ext_auto_calibration_panel::panel_id);
    ASSERT_TRUE(calibration);

    // The unknown status shows as active at once; the probe's answer 3 then
    // finds the calibration running.
    wait_until([&] { return calibration->poll->isChecked(); });
    EXPECT_EQ(calibration->status->text().toStdString(), "Aktiv");
    EXPECT_TRUE(calibration->poll->isChecked()) << "a running calibration is polled";
    EXPECT_EQ(calibration->start_stop->text().toStdString(), "Stopp");

    calibration->poller->stop();
    finish_posted_bus_actions();
    QApplication::processEvents();
    t.b.bus->clear();
    calibration->start_stop->click();
    wait_until([&] { return t.sim->bank_byte(3, 11) == 3; });
    finish_posted_bus_actions();
    EXPECT_EQ(t.sim->bank_byte(3, 11), 3) << "stop written into the control cell";
    EXPECT_EQ(t.sim->bank_byte(3, 2), 0xFF) << "the bank locked again";
    calibration->poller->stop();
    finish_posted_bus_actions();
    QApplication::processEvents();
}

TEST(DT5ExtensionPanels, StartWhileAnotherOperationHoldsTheBusSendsNothing)
{
    extension_bench t(0, false);
    add_calibration_banks(*t.sim, 0);
    auto* calibration =
        t.panel<dt5_tavrish_ext_auto_calibration_panel>(dt5_tavrish_ext_auto_calibration_panel::panel_id);
    ASSERT_TRUE(calibration);
    calibration->poller->stop();
    finish_posted_bus_actions();
    QApplication::processEvents();
    t.b.bus->clear();
    {
        bus_action_run other(bus_action::on(*t.b.device, "another operation"));
        ASSERT_TRUE(other.started());
        calibration->start_stop->click();
        finish_posted_bus_actions();
    }
    QApplication::processEvents();
    EXPECT_TRUE(t.b.bus->sent().empty());
    EXPECT_EQ(t.sim->bank_byte(3, 11), 0);
}

// A held bus is told with the same busy text whatever the program's
// language: alone for the calibration's start, with the holder's name for
// the converter reset.
TEST(DT5ExtensionPanels, AHeldBusIsToldWithTheBusyTextInBothLanguages)
{
    std::vector<std::wstring> told;
    struct restore_box {
        bus_busy_box previous;
        ~restore_box() { set_bus_busy_box(std::move(previous)); }
    } restore{set_bus_busy_box([&](QWidget*, const std::wstring& text, unsigned) { told.push_back(text); })};
    QTemporaryFile none;
    ASSERT_TRUE(none.open());
    for (const bool english : {false, true}) {
        SCOPED_TRACE(english ? "English" : "German");
        ASSERT_TRUE(load_english_strings(english ? std::filesystem::path(ENGLISH_STRINGS_FILE)
                                                 : std::filesystem::path(none.fileName().toStdString())));
        program_texts texts;
        told.clear();
        {
            extension_bench t(0, false);
            add_calibration_banks(*t.sim, 0);
            auto* calibration =
                t.panel<dt5_tavrish_ext_auto_calibration_panel>(dt5_tavrish_ext_auto_calibration_panel::panel_id);
            ASSERT_TRUE(calibration);
            calibration->poller->stop();
            finish_posted_bus_actions();
            QApplication::processEvents();
            bus_action_run other(bus_action::on(*t.b.device, "another operation"));
            ASSERT_TRUE(other.started());
            calibration->start_stop->click();
            finish_posted_bus_actions();
            QApplication::processEvents();
            t.host->confirm_reset = [](const std::wstring&) { return true; };
            t.host->reset_converter_settings();
            finish_posted_bus_actions();
            QApplication::processEvents();
        }
        EXPECT_EQ(told, (std::vector<std::wstring>{L"Another DALI Bus operation is in progress",
                                                   L"Another DALI Bus operation is in progress (another operation)"}));
    }
    load_english_strings(none.fileName().toStdString());
}

}  // namespace

namespace {

TEST(DT5ExtensionPanels, InvertedPwmIsOneBitOfTheBank4Word)
{
    extension_bench t(0, false);
    t.b.device->type = 275;  // a converter with the PWM output
    auto* gear = dynamic_cast<BaseDALI2Gear_DeviceSettings*>(t.b.device->settings.get());
    gear->get_memory_bank(4)[4] = 0x02;  // bit 9 of the word at cells 3..4
    t.page->activate(t.b.device->id, t.b.network);
    t.host = std::make_unique<DT5_parameters_panel>(t.page.get(), t.page->panel_area());
    const std::vector<int> ids = t.listed();
    EXPECT_EQ(ids.back(), 98);
    auto* invert = t.panel<dt5_tavrish_ext_invert_pwm_panel>(98);
    ASSERT_TRUE(invert);
    EXPECT_TRUE(invert->box->isChecked());
    EXPECT_FALSE(invert->modified);
    invert->box->click();
    EXPECT_TRUE(invert->modified);
    ASSERT_TRUE(invert->store_to_settings(0));
    auto* edit = dynamic_cast<BaseDALI2Gear_DeviceSettings*>(t.host->get_device_settings());
    EXPECT_EQ(edit->get_memory_bank(4)[4], optional_byte(0x00));
}

}  // namespace

namespace {

TEST(DT5ExtensionPanels, TestTakesThePositionTheSliderRestedAt)
{
    extension_bench t(0, true);
    // The range's bank on the twin: control byte (bank 4 cell 3) and limits.
    add_calibration_banks(*t.sim, 0);
    auto* custom = t.panel<dt5_tavrish_ext_custom_range_panel>(dt5_tavrish_ext_custom_range_panel::panel_id);
    ASSERT_TRUE(custom);
    ASSERT_TRUE(custom->tests[0]->isEnabled());
    QTimer::singleShot(0, [&] {
        auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        ASSERT_TRUE(dialog);
        auto* test = static_cast<dt5_custom_range_test_dialog*>(dialog);
        wait_until([&] { return test->begun(); });
        test->slider->setValue(0x2345);
        wait_until([&] { return t.sim->bank_byte(4, 9) == 0x45; });
        test->close_button->click();
    });
    custom->tests[0]->click();
    EXPECT_EQ(custom->sliders[0]->value(), 0x2345);
    EXPECT_EQ(t.sim->bank_byte(4, 9), 0x45);
    EXPECT_EQ(t.sim->bank_byte(4, 10), 0x23);
    EXPECT_EQ(t.sim->bank_byte(4, 2), 0xFF) << "locked again when the dialog closed";
    auto* gear = dynamic_cast<BaseDALI2Gear_DeviceSettings*>(t.host->get_device_settings());
    EXPECT_EQ(gear->get_memory_bank(4).get_u16_le({4, 9, 2}, 0), 0x2345);
}

}  // namespace

namespace {

// Limits the converter never told (bank 4 cells 9..12 absent) are shown as
// 1 and 65535 but not stored; one the user moves is.
TEST(DT5ExtensionPanels, ALimitNeverReadIsNotStoredUntilMoved)
{
    extension_bench t(0, true);
    auto* gear = dynamic_cast<BaseDALI2Gear_DeviceSettings*>(t.host->get_device_settings());
    ASSERT_TRUE(gear);
    DALI2MemoryBank& bank4 = gear->get_memory_bank(4);
    for (size_t c = 9; c <= 12; ++c) bank4.cells[c].reset();
    auto* custom = t.panel<dt5_tavrish_ext_custom_range_panel>(dt5_tavrish_ext_custom_range_panel::panel_id);
    ASSERT_TRUE(custom);
    EXPECT_EQ(custom->sliders[0]->value(), 1);
    EXPECT_EQ(custom->sliders[1]->value(), 65535);
    ASSERT_TRUE(custom->store_to_settings(0));
    for (size_t c = 9; c <= 12; ++c) EXPECT_FALSE(bank4.cells[c].has_value()) << c;

    custom->sliders[1]->setValue(0xC000);
    ASSERT_TRUE(custom->store_to_settings(0));
    EXPECT_FALSE(bank4.cells[9].has_value()) << "the minimum stays untold";
    EXPECT_EQ(bank4.get_u16_le({4, 11, 2}, 0), 0xC000);
}

// Before its first load the calibration button carries its own caption.
TEST(DT5ExtensionPanels, TheCalibrationButtonSaysStartCalibrationUntilLoaded)
{
    extension_bench t(0, false);
    std::string error;
    auto* calibration = dynamic_cast<dt5_tavrish_ext_auto_calibration_panel*>(
        create_panel(dt5_tavrish_ext_auto_calibration_panel::panel_id, t.host.get(), &error));
    ASSERT_TRUE(calibration) << error;
    EXPECT_EQ(calibration->start_stop->text().toStdString(), "Start calibration");
    calibration->load_from_settings(0);
    EXPECT_EQ(calibration->start_stop->text().toStdString(), "Start");
    calibration->poller->stop();
    finish_posted_bus_actions();
    QApplication::processEvents();
}

// The test dialog starts at the limit the settings hold (bank 4: minimum
// 0x1000, maximum 0xF000), not at a panel slider moved but not stored.
TEST(DT5ExtensionPanels, TheTestStartsAtTheStoredLimit)
{
    const struct {
        size_t index;
        int expected;
    } cases[] = {{0, 0x1000}, {1, 0xF000}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.index);
        extension_bench t(0, true);
        add_calibration_banks(*t.sim, 0);
        auto* custom = t.panel<dt5_tavrish_ext_custom_range_panel>(dt5_tavrish_ext_custom_range_panel::panel_id);
        ASSERT_TRUE(custom);
        custom->sliders[c.index]->setValue(0x3000);
        int started = -1;
        QTimer::singleShot(0, [&] {
            auto* test = static_cast<dt5_custom_range_test_dialog*>(QApplication::activeModalWidget());
            ASSERT_TRUE(test);
            started = test->slider->value();
            wait_until([&] { return test->begun(); });
            test->close_button->click();
        });
        custom->tests[c.index]->click();
        EXPECT_EQ(started, c.expected);
    }
}

// Every control of the DT5 panels and of the test dialog answers its dialog
// item id.
TEST(DT5ExtensionPanels, ControlsCarryTheirDialogIds)
{
    extension_bench t(0, false);
    t.b.device->type = 275;  // with the PWM output as well
    const struct {
        int panel;
        int dialog;
        std::vector<std::pair<int, const char*>> items;  // id, caption ("" for none to check)
    } cases[] = {
        {92, 578, {{1488, "Dimming Curve"}, {1480, "Logarithmic"}, {1481, "Linear"}}},
        {93, 579, {{1477, "Output Range"}, {1478, "0-10V"}, {1479, "1-10V"}, {1540, "Customized"}}},
        {94, 580, {{1477, "Physical Minimum Level"}, {1564, ""}, {1586, ""}}},
        {96, 581,
         {{1532, "Customized Output Range"}, {1539, "Minimum value"}, {1533, ""}, {1541, ""}, {1544, "%"},
          {1537, "Test"}, {1540, "Maximum value"}, {1534, ""}, {1542, ""}, {1545, "%"}, {1538, "Test"}}},
        {97, 645,
         {{1584, "Auto Calibration"}, {1580, "Enable feature"}, {1585, "poll"}, {1581, "Status:"}, {1582, ""},
          {1583, ""}}},
        {98, 583, {{3068, ""}}},
    };
    const auto caption = [](QWidget* w) -> QString {
        if (auto* g = qobject_cast<QGroupBox*>(w)) return g->title();
        if (auto* b = qobject_cast<QAbstractButton*>(w)) return b->text();
        if (auto* l = qobject_cast<QLabel*>(w)) return l->text();
        return {};
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.panel);
        QWidget* panel = t.host->get_or_create_panel(c.panel)->widget();
        ASSERT_TRUE(panel);
        EXPECT_EQ(get_dialog_template_id(panel), c.dialog);
        for (const auto& [id, text] : c.items) {
            QWidget* item = find_dlg_item(panel, id);
            ASSERT_TRUE(item) << id;
            if (*text) EXPECT_EQ(caption(item).toStdString(), text) << id;
        }
    }
    if (auto* calibration = dynamic_cast<dt5_tavrish_ext_auto_calibration_panel*>(t.host->get_or_create_panel(97).get()))
        calibration->poller->stop();
    finish_posted_bus_actions();

    dt5_range_test_plan plan;
    plan.minimum = true;
    dt5_custom_range_test_dialog dialog(nullptr, plan, 1000);
    EXPECT_EQ(get_dialog_template_id(&dialog), 262);
    EXPECT_EQ(dialog.group->title(), "Adjust Min Level");
    EXPECT_EQ(get_theme_dialog_texture(&dialog), theme_texture::enable_aero_wizard_tab);
    EXPECT_EQ(find_dlg_item(&dialog, 1519), dialog.group);
    EXPECT_EQ(find_dlg_item(&dialog, 1545), dialog.slider);
    EXPECT_EQ(find_dlg_item(&dialog, 1546), dialog.value);
    EXPECT_EQ(find_dlg_item(&dialog, IDOK), dialog.close_button);
}

// A poll that finds the bus held by a short operation waits for it (up to a
// second) and still reads the status in that tick.
TEST(DT5ExtensionPanels, ThePollWaitsForAShortOperationAndStillReads)
{
    extension_bench t(std::nullopt, false);
    add_calibration_banks(*t.sim, 3);
    dt5_tavrish_ext_auto_calibration_panel* calibration = nullptr;
    {
        bus_action_run other(bus_action::on(*t.b.device, "another operation"));
        ASSERT_TRUE(other.started());
        // The first probe goes out while the other operation holds the bus.
        calibration = t.panel<dt5_tavrish_ext_auto_calibration_panel>(dt5_tavrish_ext_auto_calibration_panel::panel_id);
        ASSERT_TRUE(calibration);
        calibration->poller->stop();
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
    }
    wait_until([&] { return calibration->poll->isChecked(); });
    EXPECT_TRUE(calibration->poll->isChecked()) << "the probe read the running calibration";
    auto* gear = dynamic_cast<BaseDALI2Gear_DeviceSettings*>(t.host->get_device_settings());
    EXPECT_EQ(gear->get_memory_bank(4)[5], optional_byte(3));
    calibration->poller->stop();
    finish_posted_bus_actions();
    QApplication::processEvents();
}

}  // namespace

namespace {

// A limit kept in another bank than the control byte: that bank has its own
// lock byte, so the limit goes in under an unlock of its own bank, locked
// again straight after; a locked bank would ignore the two bytes.
TEST(DT5RangeTest, ALimitInAnotherBankIsWrittenUnderThatBanksOwnUnlock)
{
    ext_bench t;
    add_calibration_banks(*t.sim, 0);
    dt5_range_test_plan plan;
    plan.control = {2, 3, 1};
    plan.custom_enabled = true;
    plan.value = {3, 9, 2};
    plan.minimum = true;
    dt5_range_test_sequence sequence(*t.b.device, plan);
    sequence.begin();
    t.b.bus->clear();
    ASSERT_TRUE(sequence.apply(0x1234));
    EXPECT_EQ(t.sim->bank_byte(3, 9), 0x34);
    EXPECT_EQ(t.sim->bank_byte(3, 10), 0x12);
    EXPECT_EQ(t.sim->bank_byte(3, 2), 0xFF) << "the limit's bank locked again at once";
    EXPECT_EQ(t.bank2(2), 0x55) << "the control byte's bank stays open for the test";
    // DTR1 3, DTR0 2, ENABLE WRITE MEMORY, 0x55; DTR0 9, ENABLE WRITE MEMORY
    // (the send path repeats it), the two bytes; DTR0 2, ENABLE WRITE MEMORY,
    // 0xFF; then RECALL MIN LEVEL.
    EXPECT_EQ(t.words(), (std::vector<uint16_t>{0xC303, 0xA302, 0x0B81, 0xC755, 0xA309, 0x0B81, 0xC734, 0xC712,
                                                 0xA302, 0x0B81, 0xC7FF, 0x0B06}));
    t.b.bus->clear();
    ASSERT_TRUE(sequence.end());
    EXPECT_EQ(t.bank2(2), 0xFF);
    // DTR1 back to the control byte's bank before its relock, then the level
    // of before (DIRECT ARC POWER 120).
    EXPECT_EQ(t.words(), joined({locate(2), {0xC7FF}, {0x0A78}}));
}

}  // namespace

namespace {

// The bus refuses the n-th frame with this word (counted from 1), once.
void refuse_nth(ext_bench& t, uint16_t word, int n)
{
    auto seen = std::make_shared<int>(0);
    t.b.bus->intercept = [word, n, seen](int, uint32_t data) -> std::optional<int> {
        if ((data & 0xFFFF) == word && ++*seen == n) return recording_bus::bus_error;
        return std::nullopt;
    };
}

// A collision on a frame of the relock: the frame goes out again and the
// bank ends locked.
TEST(DT5Frames, ACollisionOnTheRelockStillLocksTheBank)
{
    struct relock_case {
        const char* frame;
        uint16_t word;
        int nth;  // the first ones belong to the unlock and the write
    };
    const relock_case cases[] = {
        {"DTR0 of the lock cell", 0xA302, 2},
        {"ENABLE WRITE MEMORY", 0x0B81, 3},
    };
    for (const relock_case& c : cases) {
        SCOPED_TRACE(c.frame);
        ext_bench t;
        refuse_nth(t, c.word, c.nth);
        EXPECT_TRUE(dt5_calibration_command(*t.b.device, {2, 11, 1}, true));
        EXPECT_EQ(t.bank2(11), 2) << "start";
        EXPECT_EQ(t.bank2(2), 0xFF) << "locked again";
        EXPECT_EQ(t.b.bus->count(0xC7, 0xFF), 1u);
    }
}

// WRITE MEMORY LOCATION is not sent again: the gear may have taken the
// byte and advanced DTR0. The write fails, the lock still goes out.
TEST(DT5Frames, ARefusedWriteMemoryLocationIsNotRepeated)
{
    ext_bench t;
    t.b.bus->fail_frames(0xC702, 1);
    EXPECT_FALSE(dt5_calibration_command(*t.b.device, {2, 11, 1}, true));
    EXPECT_EQ(t.b.bus->count(0xC7, 0x02), 1u);
    EXPECT_EQ(t.bank2(11), 0);
    EXPECT_EQ(t.bank2(12), 0) << "nothing in the next cell";
    EXPECT_EQ(t.bank2(2), 0xFF);
    EXPECT_EQ(t.words(), joined({locate(2), {0xC755}, at(11), {0xC702}, at(2), {0xC7FF}}));
}

// A lock byte that did not get through goes out once more, from its DTR0,
// never straight after itself.
TEST(DT5Frames, ARefusedLockIsSentAgainFromItsDtr0)
{
    ext_bench t;
    t.b.bus->fail_frames(0xC7FF, 1);
    EXPECT_TRUE(dt5_calibration_command(*t.b.device, {2, 11, 1}, true));
    EXPECT_EQ(t.bank2(2), 0xFF);
    EXPECT_EQ(t.bank2(3), 0) << "the next cell keeps its byte";
    EXPECT_EQ(t.words(), joined({locate(2), {0xC755}, at(11), {0xC702}, at(2), {0xC7FF}, at(2), {0xC7FF}}));
}

// A frame the bus refuses once goes out once: the level query (nothing is
// restored then), the recall and the converter reset.
TEST(DT5Frames, TheTestAndResetFramesAreNotSentAgainAfterARefusal)
{
    dt5_range_test_plan plan;
    plan.control = {2, 3, 1};
    plan.custom_enabled = true;
    plan.value = {2, 9, 2};
    plan.minimum = true;
    struct refusal_case {
        const char* frame;
        uint16_t word;  // QUERY ACTUAL LEVEL 160, RECALL MIN LEVEL 6, DT5 command 230
        size_t sent;
    };
    const refusal_case cases[] = {
        {"QUERY ACTUAL LEVEL", 0x0BA0, 1},
        {"RECALL MIN LEVEL", 0x0B06, 1},
        {"RESET CONVERTER SETTINGS", 0x0BE6, 1},
    };
    for (const refusal_case& c : cases) {
        SCOPED_TRACE(c.frame);
        if (c.word == 0x0BE6) {
            reset_bench t;
            t.host->confirm_reset = [](const std::wstring&) { return true; };
            std::vector<std::wstring> told;
            t.host->tell_reset_failed = [&](const std::wstring& text) { told.push_back(text); };
            t.b.bus->fail_frames(c.word, 1);
            t.host->reset_converter_settings();
            wait_until([&] { return t.b.bus->count(0x0B, 0xE6) > 0; });
            finish_posted_bus_actions();
            QApplication::processEvents();
            EXPECT_EQ(t.b.bus->count(0x0B, 0xE6), c.sent);
            EXPECT_EQ(told, std::vector<std::wstring>{L"An Error occured during saving!"}) << "the refusal is told";
            continue;
        }
        ext_bench t;
        t.b.bus->fail_frames(c.word, 1);
        dt5_range_test_sequence sequence(*t.b.device, plan);
        sequence.begin();
        if (c.word == 0x0BA0) EXPECT_FALSE(sequence.level_before) << "no level to restore";
        else sequence.apply(0x1234);
        EXPECT_EQ(t.b.bus->count(0x0B, c.word & 0xFF), c.sent);
        EXPECT_TRUE(sequence.end());
        EXPECT_EQ(t.bank2(2), 0xFF) << "locked again";
    }
}

}  // namespace
