// The LED drivers' tabs on the multi-device page, offscreen, against the
// simulated drivers of one to four channels: Read fills the panels, an edit
// marks the page, Write sends the cells the edit copy holds (the frame log),
// failures and aborts are told; the phase-cut edge dialog writes its one
// cell under the bus token; the panels' own rules on a read driver.

#include <gtest/gtest.h>

#include <QAbstractButton>

#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QPixmap>
#include <QProgressBar>
#include <QGroupBox>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <thread>

#include "configurator/bus/io_operation_lock.h"
#include "configurator/io/gear/dali2_led_dimmer_io.h"
#include "configurator/io/gear/tests/gear_test_bench.h"
#include "configurator/pages/framework/tests/page_test_bench.h"
#include "configurator/pages/led_driver/channel_calibration_panel.h"
#include "configurator/pages/led_driver/led_calibration_dialog.h"
#include "configurator/ui/progress_dialog.h"
#include "configurator/pages/led_driver/led_driver_pages.h"
#include "configurator/pages/macros/shared_controls.h"
#include "configurator/pages/multi_device/multi_device_main_page.h"
#include "configurator/pages/multi_device/multi_device_pages.h"
#include "configurator/simulation/sim_dali2_dimmer.h"
#include "configurator/ui/control_helpers.h"
#include "configurator/ui/layout.h"
#include "configurator/products/features.h"
#include "configurator/ui/dialog_template.h"
#include "common/text/text.h"
#include "platform/archive/archive_object.h"

namespace {

constexpr uint8_t sa = 9;
constexpr uint8_t address_byte = 2 * sa + 1;

// One driver of the simulated catalogue on the bus, read through its page.
struct driver_page {
    driver_page(int article, const char* suffix, int type, uint32_t firmware, int item_kind = 2,
                const std::function<void(SimCompositeDALI2Dimmer&)>& prepare = {})
    {
        page_test_app();
        static const bool installed = [] {
            install_multi_device_pages(platform::archive_classes());
            install_led_driver_pages();
            return true;
        }();
        (void)installed;
        auto owned = std::make_unique<SimCompositeDALI2Dimmer>(article, suffix);
        twin = owned.get();
        twin->set_firmware_version(static_cast<uint8_t>(firmware >> 16), static_cast<uint8_t>(firmware >> 8), 0);
        twin->set_part_short_address(0, sa);
        if (prepare) prepare(*twin);
        bench = std::make_unique<gear_test_bench>(std::move(owned), sa, std::vector<uint8_t>{6});
        device = bench->device;
        device->type = type;
        device->name = L"LED driver";
        device->set_firmware_version(firmware);
        device->settings = std::make_shared<DALI2DimmerDeviceSettings>();
        device->settings_backup.reset();
        // The driver's I/O asks the catalogue's feature table, as in the program.
        adapter_services().device_supports_feature = [](const CDALIDevice& d, int f) {
            return device_supports_feature(d, f);
        };
        page_services().device_io = [](CDALIDevice&) -> std::shared_ptr<BaseDeviceIO> {
            return std::make_shared<DALI2LedDimmersIO>();
        };
        page = std::make_unique<MultiDeviceMainPage>();
        page->item_kind = item_kind;
        page->resize(900, 600);
        page->activate(device->id, bench->network);
    }
    ~driver_page()
    {
        page.reset();
        page_services().device_io = nullptr;
        adapter_services().device_supports_feature = nullptr;
    }
    void read() { page->bus_command(page_command::read); }
    void write() { page->bus_command(page_command::apply); }
    DALI2DimmerDeviceSettings& held() { return static_cast<DALI2DimmerDeviceSettings&>(*device->settings); }
    DALI2DimmerDeviceSettings& edited()
    {
        return static_cast<DALI2DimmerDeviceSettings&>(*get_device_settings(*device));
    }
    uint8_t twin_byte(uint8_t bank, size_t at) { return twin->parts.at(0)->bank_byte(bank, at); }
    // The panel of that class on the page (the panels have no meta-object
    // of their own, so the widgets are asked one by one).
    template <class Panel>
    Panel* panel()
    {
        for (QWidget* w : page->findChildren<QWidget*>())
            if (auto* found = dynamic_cast<Panel*>(w)) return found;
        return nullptr;
    }

    SimCompositeDALI2Dimmer* twin = nullptr;
    std::unique_ptr<gear_test_bench> bench;
    device_ptr device;
    std::unique_ptr<MultiDeviceMainPage> page;
};

// The cells of one bank the frames wrote (WRITE MEMORY LOCATION after the
// bank and the pointer were set), the lock byte left out.
std::map<int, int> bank_cells_written(const texts& frames, int bank)
{
    std::map<int, int> out;
    int dtr1 = -1, pointer = -1;
    for (const std::string& f : frames) {
        unsigned v = 0;
        if (std::sscanf(f.c_str(), "D16 C3%02X", &v) == 1 && f.size() == 8) dtr1 = static_cast<int>(v);
        else if (std::sscanf(f.c_str(), "D16 A3%02X", &v) == 1 && f.size() == 8) pointer = static_cast<int>(v);
        else if (std::sscanf(f.c_str(), "D16 C7%02X", &v) == 1 && f.size() == 8 && pointer >= 0) {
            if (dtr1 == bank && pointer != 2) out[pointer] = static_cast<int>(v);
            ++pointer;
        }
    }
    return out;
}

// Selects the entry with that text as the user does.
void choose(QComboBox* combo, const QString& text)
{
    const int index = combo->findText(text);
    ASSERT_GE(index, 0) << text.toStdString();
    combo->setCurrentIndex(index);
    emit combo->activated(index);
}

// Hands every progress window to seen as it is hidden (its text and bar
// are then what the user saw).
class progress_watch : public QObject {
public:
    explicit progress_watch(std::function<void(CLongOperationProgressDialog&)> seen) : seen_(std::move(seen))
    {
        QCoreApplication::instance()->installEventFilter(this);
    }
    ~progress_watch() override { QCoreApplication::instance()->removeEventFilter(this); }
    bool eventFilter(QObject* o, QEvent* e) override
    {
        if (e->type() == QEvent::Hide)
            if (auto* p = qobject_cast<CLongOperationProgressDialog*>(o)) seen_(*p);
        return false;
    }

private:
    std::function<void(CLongOperationProgressDialog&)> seen_;
};

}  // namespace

TEST(LedDriverPages, OneChannelDriverReadEditWrite)
{
    driver_page p(7404, "", 360, 0x050100);
    p.read();
    ASSERT_EQ(p.page->operation_result, 1) << wstring_to_utf8(p.page->last_message());
    EXPECT_EQ(p.page->get_current_tab_id(), 1013) << "the DALI parameter tab";
    auto* pwm = p.panel<Ombrel_PWM_panel>();
    ASSERT_NE(pwm, nullptr) << "a one-channel plain model shows the PWM frequency";
    QStringList items;
    for (int i = 0; i < pwm->frequency()->count(); ++i) items << pwm->frequency()->itemText(i);
    EXPECT_EQ(items, (QStringList{"Auto", "122Hz", "244Hz", "488Hz", "976Hz"}));
    EXPECT_EQ(pwm->frequency()->currentText(), "244Hz") << "bank 2 location 12 holds 1";
    EXPECT_FALSE(pwm->pwm_calibration_button()->isVisibleTo(pwm)) << "no feature 3";
    EXPECT_FALSE(p.page->is_modified());

    choose(pwm->frequency(), "488Hz");
    EXPECT_TRUE(p.page->is_modified());
    p.bench->clear();
    p.write();
    ASSERT_EQ(p.page->operation_result, 1) << wstring_to_utf8(p.page->last_message());
    EXPECT_EQ(p.twin_byte(2, 12), 2);
    EXPECT_EQ(p.held().bank2->cells[12], optional_byte(2));
    // The bank-2 cells the driver's write covers go out as the edit copy
    // holds them, and no other bank-2 cell does.
    std::map<int, int> expected;
    for (int c : {6, 12, 13, 14})
        if (p.edited().bank2->cells[c].has_value()) expected[c] = p.edited().bank2->cells[c].value();
    EXPECT_EQ(bank_cells_written(p.bench->sent(), 2), expected);
    EXPECT_EQ(expected.count(12), 1u);
    EXPECT_FALSE(p.page->is_modified());
}

TEST(LedDriverPages, NoFrequencyChosenLeavesTheCell)
{
    driver_page p(7404, "", 360, 0x050100);
    p.read();
    ASSERT_EQ(p.page->operation_result, 1);
    auto* pwm = p.panel<Ombrel_PWM_panel>();
    ASSERT_NE(pwm, nullptr);
    // A frequency the list does not offer: nothing is selected, and storing
    // keeps what the driver has instead of a frequency nobody chose.
    p.edited().bank2->cells[12] = uint8_t{9};
    pwm->load_from_settings(0);
    EXPECT_EQ(pwm->frequency()->currentIndex(), -1);
    EXPECT_TRUE(pwm->store_to_settings(0));
    EXPECT_EQ(p.edited().bank2->cells[12], optional_byte(9));
}

TEST(LedDriverPages, FailureAndAbortAreTold)
{
    driver_page gone(7404, "", 360, 0x050100);
    gone.twin->set_part_short_address(0, 30);  // nobody answers at the device's address
    gone.read();
    EXPECT_EQ(gone.page->operation_result, 0);
    EXPECT_FALSE(gone.page->last_message().empty());

    driver_page aborted(7404, "", 360, 0x050100);
    aborted.bench->bus->before = [&](size_t index) {
        if (index == 3) aborted.bench->bus->abort_flag = true;
    };
    aborted.read();
    EXPECT_EQ(aborted.page->operation_result, 0);
    EXPECT_NE(aborted.page->last_message().find(L"abgebrochen"), std::wstring::npos)
        << wstring_to_utf8(aborted.page->last_message());
    EXPECT_FALSE(aborted.bench->bus->abort_flag);
}

TEST(LedDriverPages, PhaseCutDriverDeviceTabAndEdgeDialog)
{
    // Type 471 (group C) reads the edge instead of the PWM cells.
    driver_page p(7404, "", 471, 0x050100, 5, [](SimCompositeDALI2Dimmer& twin) {
        DALI2MemoryBank& b2 = twin.parts.at(0)->get_bank(2);
        b2[4] = 150;
        b2[8] = 0x81;
        twin.parts.at(0)->get_bank(0)[169] = 0x03;
    });
    p.read();
    ASSERT_EQ(p.page->operation_result, 1) << wstring_to_utf8(p.page->last_message());
    auto* edge = p.panel<Ombrel_DT4_ActiveEdgePanel>();
    ASSERT_NE(edge, nullptr) << "mode 150 shows the edge panel";
    EXPECT_NE(p.panel<OmbrelCalibrationPanel>(), nullptr);
    const auto* pwm = p.panel<Ombrel_PWM_panel>();
    EXPECT_TRUE(!pwm || !pwm->isVisibleTo(p.page.get())) << "and no PWM frequency";
    EXPECT_EQ(edge->status->line()->text(), "Phasenanschnitt");
    EXPECT_TRUE(edge->status->button()->isVisibleTo(edge));

    DimmerEdgeMode_changeDialog dialog(p.device);
    std::vector<std::wstring> messages;
    dialog.message = [&](const std::wstring& t, unsigned) {
        messages.push_back(t);
        return IDOK;
    };
    dialog.settle = std::chrono::milliseconds(0);
    EXPECT_TRUE(dialog.leading()->isChecked());
    EXPECT_FALSE(dialog.trailing()->isChecked());
    dialog.trailing()->setChecked(true);
    p.bench->clear();
    dialog.O_apply_click();
    EXPECT_TRUE(messages.empty());
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(p.twin_byte(2, 8), 0x82) << "the other bits kept";
    EXPECT_EQ(bank_cells_written(p.bench->sent(), 2), (std::map<int, int>{{8, 0x82}})) << "that one cell only";
    // The writer's frames and nothing else (no INITIALISE, no quiescent
    // mode around them): bank 2 unlocked (DTR1 2, DTR0 2, ENABLE WRITE
    // MEMORY twice, WRITE MEMORY LOCATION 0x55), location 8 written with
    // 0x82 and its answer checked, the bank locked again (DTR0 2, ENABLE
    // WRITE MEMORY, WRITE MEMORY LOCATION 0xFF).
    const texts expected_frames{"D16 C302", "D16 A302", "D16x2 1381", "D16 C755", "D16 A308",
                                "D16 C782", "D16 A302", "D16x2 1381", "D16 C7FF"};
    EXPECT_EQ(p.bench->sent(), expected_frames);
    EXPECT_EQ(p.held().bank2->cells[8], optional_byte(0x82));
    EXPECT_EQ(p.edited().bank2->cells[8], optional_byte(0x82));
    edge->load_from_settings(0);
    EXPECT_EQ(edge->status->line()->text(), "Phasenabschnitt");

    // One edge offered: no change button.
    p.edited().get_led_dimmer_bank0().cells[169] = uint8_t{0x01};
    edge->load_from_settings(0);
    EXPECT_FALSE(edge->status->button()->isVisibleTo(edge));
}

TEST(LedDriverPages, EdgeDialogFailuresChangeNothing)
{
    driver_page p(7404, "", 471, 0x050100, 5, [](SimCompositeDALI2Dimmer& twin) {
        twin.parts.at(0)->get_bank(2)[4] = 150;
        twin.parts.at(0)->get_bank(2)[8] = 0x81;
    });
    p.read();
    ASSERT_EQ(p.page->operation_result, 1);
    std::vector<std::wstring> messages;
    const auto record = [&](const std::wstring& t, unsigned) {
        messages.push_back(t);
        return IDOK;
    };

    // The driver no longer answers at its address: the write is not confirmed.
    DimmerEdgeMode_changeDialog dialog(p.device);
    dialog.message = record;
    dialog.settle = std::chrono::milliseconds(0);
    dialog.trailing()->setChecked(true);
    p.twin->set_part_short_address(0, 30);
    dialog.O_apply_click();
    EXPECT_EQ(messages, std::vector<std::wstring>{L"Error changing mode!"});
    EXPECT_NE(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(p.held().bank2->cells[8], optional_byte(0x81));
    EXPECT_EQ(p.edited().bank2->cells[8], optional_byte(0x81));
    p.twin->set_part_short_address(0, sa);

    // An abort during the write is no failure to report, and takes nothing as written.
    messages.clear();
    p.bench->clear();
    p.bench->bus->before = [&](size_t index) {
        if (index == 4) p.bench->bus->abort_flag = true;
    };
    dialog.O_apply_click();
    p.bench->bus->before = nullptr;
    EXPECT_TRUE(messages.empty());
    EXPECT_NE(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(p.held().bank2->cells[8], optional_byte(0x81));
    EXPECT_FALSE(p.bench->bus->abort_flag);
    const texts sent = p.bench->sent();
    ASSERT_FALSE(sent.empty());
    EXPECT_NE(std::find(sent.begin() + 4, sent.end(), "D16 C7FF"), sent.end()) << "the bank is locked again";

    // Cancel while the driver settles after the confirmed write: the driver
    // holds the new edge, so the settings and the edit copy take it.
    messages.clear();
    p.bench->clear();
    dialog.settle = std::chrono::milliseconds(3000);
    QTimer clicker;
    QObject::connect(&clicker, &QTimer::timeout, [&] {
        const texts now = p.bench->sent();
        if (now.empty() || now.back() != "D16 C7FF") return;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->objectName() == "work_progress_dialog" && w->isVisible())
                if (auto* cancel = w->findChild<QPushButton*>("cancel_work")) cancel->click();
    });
    clicker.start(5);
    dialog.O_apply_click();
    clicker.stop();
    EXPECT_TRUE(messages.empty());
    EXPECT_EQ(p.twin_byte(2, 8), 0x82);
    EXPECT_EQ(p.held().bank2->cells[8], optional_byte(0x82));
    EXPECT_EQ(p.edited().bank2->cells[8], optional_byte(0x82));
    EXPECT_EQ(dialog.result(), QDialog::Accepted);

    // No edge known: no radio checked, and "Einstellen" sends nothing.
    p.held().bank2->cells[8].reset();
    DimmerEdgeMode_changeDialog unknown(p.device);
    unknown.message = record;
    EXPECT_FALSE(unknown.leading()->isChecked());
    EXPECT_FALSE(unknown.trailing()->isChecked());
    messages.clear();
    p.bench->clear();
    unknown.O_apply_click();
    EXPECT_EQ(messages, std::vector<std::wstring>{L"Error changing mode!"});
    EXPECT_TRUE(p.bench->sent().empty());

    // Without a short address the driver is never written by broadcast.
    p.held().bank2->cells[8] = uint8_t{0x81};
    p.device->short_address = 255;
    DimmerEdgeMode_changeDialog no_address(p.device);
    no_address.message = record;
    no_address.trailing()->setChecked(true);
    messages.clear();
    p.bench->clear();
    no_address.O_apply_click();
    EXPECT_EQ(messages, std::vector<std::wstring>{L"Error changing mode!"});
    for (const std::string& f : p.bench->sent()) EXPECT_EQ(f.find("D16 C7"), std::string::npos) << f;
}

TEST(LedDriverPages, OutputModeFollowsTheChannelsAndItsDialog)
{
    // Four channels: every mode may be chosen.
    driver_page p(7402, "RGBW", 360, 0x050100);
    p.read();
    ASSERT_EQ(p.page->operation_result, 1) << wstring_to_utf8(p.page->last_message());
    Ombrel_output_mode_panel panel(p.page.get(), p.page->panel_area());
    panel.load_from_settings(0);
    EXPECT_FALSE(panel.status->isHidden());
    EXPECT_EQ(panel.status->line()->text(), "All Channels Normalized");
    EXPECT_TRUE(panel.status->button()->isVisibleTo(&panel));

    // The dialog writes the device and its current settings; the edit copy
    // takes the cell.
    led_driver_dialog_hooks().output_mode_change = [](QWidget*, const std::shared_ptr<CDALIDevice>& d) {
        static_cast<DALI2DimmerDeviceSettings&>(*d->settings).bank2->cells[14] = uint8_t{1};
        return true;
    };
    panel.change();
    led_driver_dialog_hooks().output_mode_change = nullptr;
    EXPECT_EQ(p.edited().bank2->cells[14], optional_byte(1));
    EXPECT_EQ(panel.status->line()->text(), "RGB Channels Normalized,\nW channel not restricted");

    // Three channels in mode 0: no choice.
    driver_page rgb(7401, "RGB", 360, 0x050100);
    rgb.read();
    ASSERT_EQ(rgb.page->operation_result, 1);
    Ombrel_output_mode_panel three(rgb.page.get(), rgb.page->panel_area());
    three.load_from_settings(0);
    EXPECT_EQ(three.status->line()->text(), "All Channels Normalized");
    EXPECT_FALSE(three.status->button()->isVisibleTo(&three));

    // Firmware without the output mode: nothing of the panel.
    driver_page old(7402, "RGBW", 360, 0x040200);
    old.read();
    ASSERT_EQ(old.page->operation_result, 1);
    Ombrel_output_mode_panel hidden(old.page.get(), old.page->panel_area());
    hidden.load_from_settings(0);
    EXPECT_TRUE(hidden.status->isHidden());
}

TEST(LedDriverPages, OutputModeTakesTheDevicesChannelCountWithoutBankZero)
{
    // The channel count the device object keeps stands in while bank 0
    // location 165 was not read; the cell replaces it once it is there.
    struct row {
        uint8_t kept_channels;
        std::optional<uint8_t> cell165;
        uint8_t mode;
        const char* text;
        bool button;
    };
    const row rows[] = {
        {4, std::nullopt, 1, "RGB Channels Normalized,\nW channel not restricted", true},
        {3, std::nullopt, 2, "All Channels not restricted", true},
        {3, std::nullopt, 0, "All Channels Normalized", false},
        {3, uint8_t{4}, 1, "RGB Channels Normalized,\nW channel not restricted", true},
        {4, uint8_t{2}, 0, "", true},
    };
    for (const row& r : rows) {
        driver_page p(7402, "RGBW", 360, 0x050100);
        p.device->info_block[0] = r.kept_channels;
        p.device->set_valid(device_valid::part_count);
        p.held().bank2->cells[14] = r.mode;
        if (r.cell165) p.held().get_led_dimmer_bank0().cells[165] = *r.cell165;
        Ombrel_output_mode_panel panel(p.page.get(), p.page->panel_area());
        panel.load_from_settings(0);
        EXPECT_FALSE(panel.status->isHidden());
        EXPECT_EQ(panel.status->line()->text(), QString::fromUtf8(r.text)) << int(r.kept_channels);
        EXPECT_EQ(panel.status->button()->isVisibleTo(&panel), r.button) << int(r.kept_channels);
    }
}

TEST(LedDriverPages, OutputModeButtonComesBackWhereNoRuleHidesIt)
{
    // One panel loaded again and again: each load shows the button, and
    // only three channels in mode 0 or 1 hide it, so no mode, an unknown
    // mode or another channel count after such a load show it again.
    struct row {
        std::optional<uint8_t> mode;
        uint8_t channels;
        const char* text;
        bool button;
    };
    const row rows[] = {
        {0, 3, "All Channels Normalized", false}, {std::nullopt, 3, "Unknown mode.", true},
        {1, 3, "All Channels Normalized", false}, {7, 3, "Unknown mode.", true},
        {0, 3, "All Channels Normalized", false}, {0, 2, "", true},
        {2, 3, "All Channels not restricted", true}, {1, 3, "All Channels Normalized", false},
        {2, 4, "All Channels not restricted", true}, {0, 5, "", true},
    };
    driver_page p(7402, "RGBW", 360, 0x050100);
    Ombrel_output_mode_panel panel(p.page.get(), p.page->panel_area());
    for (const row& r : rows) {
        p.held().bank2->cells[14].reset();
        if (r.mode) p.held().bank2->cells[14] = *r.mode;
        p.held().get_led_dimmer_bank0().cells[165] = r.channels;
        panel.load_from_settings(0);
        SCOPED_TRACE(testing::Message() << int(r.channels) << " channels, mode " << int(r.mode.value_or(255)));
        EXPECT_EQ(panel.status->line()->text(), QString::fromUtf8(r.text));
        EXPECT_EQ(panel.status->button()->isVisibleTo(&panel), r.button);
    }
}

TEST(LedDriverPages, OutputModeControlsFollowThePanelsEnabling)
{
    driver_page p(7402, "RGBW", 360, 0x050100);
    p.read();
    ASSERT_EQ(p.page->operation_result, 1);
    Ombrel_output_mode_panel panel(p.page.get(), p.page->panel_area());
    panel.load_from_settings(0);
    panel.disable_controls();
    ASSERT_FALSE(panel.status->button()->isEnabled());
    panel.setEnabled(false);
    panel.setEnabled(true);
    EXPECT_TRUE(panel.status->group()->isEnabled());
    EXPECT_TRUE(panel.status->line()->isEnabled());
    EXPECT_TRUE(panel.status->button()->isEnabled());
    panel.setEnabled(false);
    EXPECT_FALSE(panel.status->button()->isEnabled());
}

TEST(LedDriverPages, TcStepSizeOfATunableWhiteDriver)
{
    driver_page p(7403, "TW", 366, 0x050100);
    p.device->set_device_type_list({6, 8});
    p.read();
    ASSERT_EQ(p.page->operation_result, 1) << wstring_to_utf8(p.page->last_message());
    auto* steps = p.panel<Ombrel_tc_stepsize_panel>();
    ASSERT_NE(steps, nullptr) << "two channels with a colour part";
    ASSERT_TRUE(p.edited().get_dt8_settings() && p.edited().get_dt8_settings()->has_all_tc_limits());
    EXPECT_TRUE(steps->edit()->isEnabled());
    EXPECT_EQ(steps->edit()->text(), "5");

    steps->edit()->setText("300");
    emit steps->edit()->textEdited("300");
    EXPECT_TRUE(p.page->is_modified());
    p.write();
    ASSERT_EQ(p.page->operation_result, 1) << wstring_to_utf8(p.page->last_message());
    EXPECT_EQ(p.twin_byte(2, 13), 255) << "clamped to 255";

    // Any character beside the digits, blanks around the number too, is refused.
    for (const char* text : {"12a", " 12", "12 "}) {
        steps->edit()->setText(text);
        emit steps->edit()->textEdited(text);
        p.bench->clear();
        p.write();
        EXPECT_TRUE(p.page->is_modified()) << "the refused write leaves the edit: " << text;
        EXPECT_NE(p.page->last_message().find(L"Invalid value for setpsize"), std::wstring::npos)
            << text << ": " << wstring_to_utf8(p.page->last_message());
        EXPECT_EQ(bank_cells_written(p.bench->sent(), 2), (std::map<int, int>{})) << "nothing written: " << text;
    }
}

TEST(LedDriverPages, TcStepSizeWithoutLimitsIsDisabledAndStoresNothing)
{
    driver_page p(7403, "TW", 366, 0x050100);
    p.read();
    ASSERT_EQ(p.page->operation_result, 1);
    Ombrel_tc_stepsize_panel steps(p.page.get(), p.page->panel_area(), true);
    p.edited().reset_dt8_settings();
    steps.load_from_settings(0);
    EXPECT_FALSE(steps.edit()->isEnabled());
    ASSERT_NE(steps.hint(), nullptr);
    // The hint carries its heading beside the text.
    EXPECT_NE(steps.hint()->title().find(L"Tc Schrittweite"), std::wstring::npos);
    EXPECT_NE(steps.hint()->text().find(L"Colour Temperature Tc Step Cooler/Warmer"), std::wstring::npos);
    // One row of 20 dialog units, half the host's room.
    EXPECT_EQ(steps.height(), steps.dialog_units_to_pixels_y(&steps, 20));
    Ombrel_tc_stepsize_panel full(p.page.get(), p.page->panel_area(), false);
    full.fit_panel_width(12);
    EXPECT_GT(full.width(), steps.width());
    EXPECT_NEAR(steps.width() * 2, full.width(), 4);
    const optional_byte before = p.edited().bank2->cells[13];
    EXPECT_FALSE(steps.store_to_settings(0)) << "the write is refused";
    EXPECT_EQ(p.page->pop_store_error(), L"") << "the panel adds no text of its own";
    EXPECT_EQ(p.edited().bank2->cells[13], before);
    // Enabled again with its page, the panel offers its entry again.
    steps.setEnabled(false);
    steps.setEnabled(true);
    EXPECT_TRUE(steps.edit()->isEnabled());
}

// The step size goes out as the entry says, whether typed or as read: 0 and
// below become 1, above 255 becomes 255; an empty entry refuses the Write.
TEST(LedDriverPages, TcStepSizeIsStoredFromTheEntryOnEveryWrite)
{
    driver_page p(7403, "TW", 366, 0x050100);
    p.device->set_device_type_list({6, 8});
    p.read();
    ASSERT_EQ(p.page->operation_result, 1) << wstring_to_utf8(p.page->last_message());
    auto* steps = p.panel<Ombrel_tc_stepsize_panel>();
    ASSERT_NE(steps, nullptr);
    const struct {
        const char* shown;  // set as a load would, not typed
        int cell;           // -1: refused
    } cases[] = {{"0", 1}, {"-5", 1}, {"300", 255}, {"12", 12}, {"", -1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.shown);
        steps->edit()->setText(c.shown);
        EXPECT_EQ(steps->store_to_settings(0), c.cell >= 0);
        if (c.cell >= 0) {
            EXPECT_EQ(p.edited().bank2->cells[13], optional_byte(uint8_t(c.cell)));
        } else {
            EXPECT_EQ(p.page->pop_store_error(), L"Invalid value for setpsize");
        }
    }
}

TEST(LedDriverPages, PartsWithoutAChannelAddressAfterAModeChange)
{
    page_test_app();
    auto network = std::make_shared<CDALINetwork>();
    device_ptr node = network->get_or_add_sub_device(0, 60, device_class::control_gear);
    auto settings = std::make_shared<DALI2DimmerDeviceSettings>();
    std::vector<device_ptr> parts;
    for (uint8_t a : {5, 6, 7}) {
        device_ptr part = node->get_or_add_sub_device(366, a, device_class::control_gear);
        part->ident_low = 0x1234;
        part->settings = settings;
        parts.push_back(part);
    }
    // After the change only channel 0 keeps an address of its own.
    settings->bank2->set_channel_mask(0x03);
    settings->bank2->set_channel_address(0, 5);
    settings->bank2->set_channel_address(1, 255);
    settings->bank2->set_channel_address(2, 7);  // not enabled
    const std::vector<std::shared_ptr<CDALIDevice>> gone = parts_without_channel(*parts[0]);
    EXPECT_EQ(gone, (std::vector<std::shared_ptr<CDALIDevice>>{parts[1], parts[2]}));
}

TEST(LedDriverPages, AnOperatingModeChangeRemovesThePartsItLeavesWithoutAddress)
{
    driver_page p(7405, "", 360, 0x050100, 5);
    p.read();
    ASSERT_EQ(p.page->operation_result, 1) << wstring_to_utf8(p.page->last_message());
    // The second channel's part, beside the first in the tree.
    device_ptr second = p.device->get_parent()->get_or_add_sub_device(360, 10, device_class::control_gear);
    second->settings = p.device->settings;
    second->ident_low = p.device->ident_low;
    second->ident_high = p.device->ident_high;
    second->article_number = p.device->article_number;
    second->article_suffix = p.device->article_suffix;
    ASSERT_EQ(p.device->get_all_device_parts().size(), 2u);
    auto* tab = p.panel<ombrel_device_panel>();
    ASSERT_NE(tab, nullptr);

    // The mode dialog (of the DALI-2 gear pages) leaves channel 0 alone with
    // an address; what it writes is in the current settings.
    int opened = 0;
    led_driver_dialog_hooks().operating_mode_change = [&](QWidget*, const std::shared_ptr<CDALIDevice>& d) {
        ++opened;
        auto& s = static_cast<DALI2DimmerDeviceSettings&>(*d->settings);
        s.bank2->set_channel_mask(0x01);
        s.bank2->set_channel_address(0, sa);
        s.bank2->set_channel_address(1, 255);
        return true;
    };
    // The views are refreshed 200 ms after the change.
    const auto kept_refresh = page_services().view_refresh;
    QElapsedTimer clock;
    qint64 refreshed_after = -1;
    page_services().view_refresh = [&] {
        if (refreshed_after < 0) refreshed_after = clock.elapsed();
    };
    // As the operating-mode panel's "Ändern…" tells its host.
    clock.start();
    QCoreApplication::postEvent(tab, new QEvent(static_cast<QEvent::Type>(QEvent::User + ombrel_device_panel::change_notice)));
    QCoreApplication::processEvents();
    led_driver_dialog_hooks().operating_mode_change = nullptr;
    EXPECT_EQ(opened, 1);
    const auto parts = p.device->get_all_device_parts();
    ASSERT_EQ(parts.size(), 1u);
    EXPECT_EQ(parts[0], p.device);
    for (int i = 0; i < 400 && refreshed_after < 0; ++i) {
        QCoreApplication::processEvents();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    page_services().view_refresh = kept_refresh;
    EXPECT_GE(refreshed_after, 200) << "the views refreshed once the driver had 200 ms to settle";
}

TEST(LedDriverPages, EdgeDialogRefusesWhileAnotherOperationHoldsTheBus)
{
    driver_page p(7404, "", 471, 0x050100, 5, [](SimCompositeDALI2Dimmer& twin) {
        twin.parts.at(0)->get_bank(2)[4] = 150;
        twin.parts.at(0)->get_bank(2)[8] = 0x81;
    });
    p.read();
    ASSERT_EQ(p.page->operation_result, 1);
    DimmerEdgeMode_changeDialog dialog(p.device);
    std::vector<std::wstring> messages;
    dialog.message = [&](const std::wstring& t, unsigned) {
        messages.push_back(t);
        return IDOK;
    };
    dialog.settle = std::chrono::milliseconds(0);
    dialog.trailing()->setChecked(true);
    p.bench->clear();
    {
        io_operation_lock other(p.device, "Addressing");
        ASSERT_TRUE(other.acquired());
        dialog.O_apply_click();
    }
    EXPECT_TRUE(p.bench->sent().empty()) << "no frame between another operation's frames";
    EXPECT_TRUE(messages.empty()) << "the runner names the holder; no second message";
    EXPECT_NE(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(p.held().bank2->cells[8], optional_byte(0x81));
}

TEST(LedDriverPages, PwmAndLedCalibrationButtons)
{
    // A two-channel driver of a firmware with the PWM user calibration.
    driver_page p(7405, "", 359, 0x040200);
    p.read();
    ASSERT_EQ(p.page->operation_result, 1) << wstring_to_utf8(p.page->last_message());
    // This type's read leaves bank 0's channel count to its family page.
    p.held().get_led_dimmer_bank0().cells[165] = uint8_t{2};
    Ombrel_PWM_panel panel(p.page.get(), p.page->panel_area());
    panel.load_from_settings(0);
    EXPECT_TRUE(panel.pwm_calibration_button()->isVisibleTo(&panel));
    QStringList items;
    for (int i = 0; i < panel.frequency()->count(); ++i) items << panel.frequency()->itemText(i);
    EXPECT_EQ(items.front(), "122Hz") << "feature 2: list 2";
    // The dialog updates the current settings; afterwards the edit copy
    // takes the cells present there, whatever the dialog ended with.
    p.edited().bank2->cells[20] = uint8_t{0x44};
    led_driver_dialog_hooks().pwm_user_calibration = [](QWidget*, const std::shared_ptr<CDALIDevice>& d) {
        auto& s = static_cast<DALI2DimmerDeviceSettings&>(*d->settings);
        s.bank2->cells[17] = uint8_t{0x11};
        s.bank2->cells[18] = uint8_t{0x22};
        s.bank2->cells[19] = uint8_t{0x33};
        s.bank2->cells[20].reset();
        s.bank2->cells[21] = uint8_t{0x55};  // a third channel's: not this driver's
        return false;
    };
    panel.pwm_calibration_button()->click();
    led_driver_dialog_hooks().pwm_user_calibration = nullptr;
    EXPECT_EQ(p.edited().bank2->cells[17], optional_byte(0x11));
    EXPECT_EQ(p.edited().bank2->cells[19], optional_byte(0x33));
    EXPECT_EQ(p.edited().bank2->cells[20], optional_byte(0x44)) << "absent there: kept";
    EXPECT_NE(p.edited().bank2->cells[21], optional_byte(0x55));

    // A tunable-white driver of two channels opens the warm/cold setup.
    driver_page tw(7403, "TW", 366, 0x050100);
    tw.device->set_device_type_list({6, 8});
    tw.read();
    ASSERT_EQ(tw.page->operation_result, 1);
    Ombrel_PWM_panel tw_panel(tw.page.get(), tw.page->panel_area());
    tw_panel.load_from_settings(0);
    ASSERT_TRUE(tw_panel.calibration_button()->isVisibleTo(&tw_panel));
    EXPECT_EQ(tw_panel.calibration_button()->text(), QString::fromUtf8("LED Kalibration…"));
    int warm_cold = 0, led = 0;
    // The program's dialogs come back afterwards for the other cases.
    const led_driver_dialog_services program = led_driver_dialog_hooks();
    led_driver_dialog_hooks().warm_cold_setup = [&](QWidget*, const std::shared_ptr<CDALIDevice>&) { return ++warm_cold > 0; };
    led_driver_dialog_hooks().led_calibration = [&](QWidget*, const std::shared_ptr<CDALIDevice>&) { return ++led > 0; };
    tw_panel.calibration_button()->click();
    OmbrelCalibrationPanel button_panel(tw.page.get(), tw.page->panel_area());
    button_panel.button()->click();
    led_driver_dialog_hooks().warm_cold_setup = program.warm_cold_setup;
    led_driver_dialog_hooks().led_calibration = program.led_calibration;
    EXPECT_EQ(warm_cold, 1);
    EXPECT_EQ(led, 0) << "no feature 7: the LED calibration is not offered";
}

// The LED calibration as the driver's panels open it: the program's dialog,
// modal, reads the driver behind the progress window, shows its channel
// tab, and a point button of the channel panel drives the driver.
TEST(LedDriverPages, TheCalibrationButtonsOpenTheDialogThatReadsAndDrivesTheDriver)
{
    driver_page p(7404, "", 360, 0x050100);
    p.read();
    ASSERT_EQ(p.page->operation_result, 1) << wstring_to_utf8(p.page->last_message());
    auto* pwm = p.panel<Ombrel_PWM_panel>();
    ASSERT_NE(pwm, nullptr);
    pwm->load_from_settings(0);
    ASSERT_TRUE(pwm->calibration_button()->isVisibleTo(pwm)) << "type 360 offers the LED calibration";
    OmbrelCalibrationPanel button_panel(p.page.get(), p.page->panel_area());
    const struct {
        const char* opener;
        QPushButton* button;
    } openers[] = {{"PWM panel", pwm->calibration_button()}, {"calibration panel", button_panel.button()}};
    for (const auto& o : openers) {
        SCOPED_TRACE(o.opener);
        struct {
            bool progress_shown = false;
            QString progress_text;
            bool marquee = false;
            bool progress_left_over = false;
            QStringList tabs;
            texts frames;
            bool timed_out = false;
        } seen;
        int step = 0;
        const auto begun = std::chrono::steady_clock::now();
        QTimer poll;
        poll.setInterval(5);
        QObject::connect(&poll, &QTimer::timeout, [&] {
            DALI2LD_LEDCalibrationDialog* dialog = nullptr;
            for (QWidget* w : QApplication::topLevelWidgets())
                if (auto* d = dynamic_cast<DALI2LD_LEDCalibrationDialog*>(w); d && d->isVisible()) dialog = d;
            if (!dialog) return;
            if (std::chrono::steady_clock::now() - begun > std::chrono::seconds(20)) {
                seen.timed_out = true;
                dialog->reject();
                return;
            }
            if (step == 0 && dialog->tab_bar()->count() > 0) {
                for (auto* progress : dialog->findChildren<CLongOperationProgressDialog*>())
                    seen.progress_left_over = seen.progress_left_over || progress->isVisible();
                for (int i = 0; i < dialog->tab_bar()->count(); ++i) seen.tabs << dialog->tab_bar()->tabText(i);
                p.bench->clear();
                dialog->panel()->point_button(OmbrelChannelCalibrationPanel::led_min_button)->click();
                step = 1;
            } else if (step == 1) {
                const texts sent = p.bench->sent();
                if (std::find(sent.begin(), sent.end(), "D16 1201") == sent.end()) return;
                seen.frames = sent;
                dialog->reject();
                step = 2;
            }
        });
        // What the progress window showed, taken as it goes (the read is quick).
        progress_watch watch([&](CLongOperationProgressDialog& progress) {
            seen.progress_shown = true;
            seen.progress_text = progress.text_label()->text();
            seen.marquee = progress.progress_bar()->minimum() == 0 && progress.progress_bar()->maximum() == 0;
        });
        poll.start();
        o.button->click();  // runs the dialog until the steps above close it
        poll.stop();
        EXPECT_FALSE(seen.timed_out);
        EXPECT_TRUE(seen.progress_shown);
        EXPECT_EQ(seen.progress_text, "Reading device data");
        EXPECT_TRUE(seen.marquee);
        EXPECT_FALSE(seen.progress_left_over) << "closed once the driver is read";
        EXPECT_EQ(seen.tabs, QStringList{"Channel 1 "});
        // LED MIN: fade time 0 (DTR0, SET FADE TIME twice), then DIRECT ARC
        // POWER 1, both at the driver's short address 9.
        const auto at = [&](const std::string& f) { return std::find(seen.frames.begin(), seen.frames.end(), f); };
        ASSERT_NE(at("D16x2 DTR(00) 132E"), seen.frames.end()) << ::testing::PrintToString(seen.frames);
        ASSERT_NE(at("D16 1201"), seen.frames.end());
        EXPECT_LT(at("D16x2 DTR(00) 132E"), at("D16 1201"));
        QCoreApplication::processEvents();
    }
}

TEST(LedDriverPages, DISABLED_Screenshot)
{
    const char* folder = std::getenv("LED_DRIVER_PAGE_SCREENSHOT_DIR");
    ASSERT_TRUE(folder) << "LED_DRIVER_PAGE_SCREENSHOT_DIR names the artefacts folder";
    ASSERT_NE(QGuiApplication::platformName(), "offscreen") << "the screenshot needs a display";
    driver_page p(7404, "", 471, 0x050100, 5, [](SimCompositeDALI2Dimmer& twin) {
        twin.parts.at(0)->get_bank(2)[4] = 150;
        twin.parts.at(0)->get_bank(2)[8] = 0x81;
        twin.parts.at(0)->get_bank(0)[169] = 0x03;
    });
    p.read();
    ASSERT_EQ(p.page->operation_result, 1);
    p.page->show();
    for (int i = 0; i < 25; ++i) QApplication::processEvents(QEventLoop::AllEvents, 20);
    const QPixmap shot = p.page->grab();
    std::filesystem::create_directories(folder);
    const std::filesystem::path target = std::filesystem::path(folder) / "led_driver_device_tab_xvfb.png";
    ASSERT_TRUE(shot.save(QString::fromStdString(target.string()), "PNG"));
    EXPECT_GT(std::filesystem::file_size(target), 2000u);
}

TEST(LedDriverPages, TheTabsAndPanelsAreRegistered)
{
    driver_page p(7404, "", 360, 0x050100);
    for (unsigned tab : {35u, 36u, 37u}) EXPECT_NE(find_subpage_factory(tab), nullptr) << tab;
    ombrel_dali_parameters_panel host(p.page.get(), p.page->panel_area());
    const auto made = [&](unsigned id) { return std::unique_ptr<DeviceSubpageInterface>(create_panel(id, &host)); };
    EXPECT_NE(dynamic_cast<Ombrel_PWM_panel*>(made(1).get()), nullptr);
    EXPECT_NE(dynamic_cast<OmbrelCalibrationPanel*>(made(2).get()), nullptr);
    EXPECT_NE(dynamic_cast<Ombrel_DT4_ActiveEdgePanel*>(made(3).get()), nullptr);
    EXPECT_NE(dynamic_cast<Ombrel_output_mode_panel*>(made(4).get()), nullptr);
    const auto plain = made(65), hinted = made(119);
    ASSERT_NE(dynamic_cast<Ombrel_tc_stepsize_panel*>(plain.get()), nullptr);
    ASSERT_NE(dynamic_cast<Ombrel_tc_stepsize_panel*>(hinted.get()), nullptr);
    EXPECT_FALSE(static_cast<Ombrel_tc_stepsize_panel*>(plain.get())->with_hint);
    EXPECT_TRUE(static_cast<Ombrel_tc_stepsize_panel*>(hinted.get())->with_hint);
}

// The calibration hint of both panels: the icon with its titled text hint.
TEST(LedDriverPages, TheCalibrationHintsCarryTheirTitleAndText)
{
    driver_page p(7404, "", 360, 0x050100);
    p.read();
    ASSERT_EQ(p.page->operation_result, 1);
    Ombrel_PWM_panel pwm(p.page.get(), p.page->panel_area());
    pwm.load_from_settings(0);
    OmbrelCalibrationPanel button_panel(p.page.get(), p.page->panel_area());
    p.page->show();
    pwm.show(true);
    button_panel.show(true);
    for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
    const struct {
        const char* panel;
        QWidget* host;
        int id;
    } hints[] = {{"PWM panel", &pwm, 3090}, {"calibration panel", &button_panel, 5000}};
    for (const auto& h : hints) {
        SCOPED_TRACE(h.panel);
        auto* hint = qobject_cast<text_hint_pic*>(find_dlg_item(h.host, h.id));
        ASSERT_NE(hint, nullptr);
        EXPECT_EQ(hint->title(), L"/s26/bLED&nbsp;Kalibration////");
        EXPECT_EQ(hint->text(), L"Physikalische Parameter des Leuchtmittels einstellen und abgleichen.");
        EXPECT_EQ(hint->style, 21u);
        EXPECT_TRUE(hint->isVisibleTo(h.host));
    }
    EXPECT_EQ(pwm.info(), find_dlg_item(&pwm, 3090)) << "the icon right of the calibration button";
    EXPECT_GT(pwm.info()->x(), pwm.calibration_button()->x());
    // The controls by their dialog ids: box 3231, list 2225, buttons 2875,
    // 2171 and 3050.
    const std::pair<int, QWidget*> ids[] = {{2225, pwm.frequency()},
                                            {2875, pwm.calibration_button()},
                                            {2171, pwm.pwm_calibration_button()}};
    for (const auto& [id, w] : ids) EXPECT_EQ(find_dlg_item(&pwm, id), w) << id;
    auto* box = qobject_cast<QGroupBox*>(find_dlg_item(&pwm, 3231));
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->title(), QString("PWM Frequenz"));
    EXPECT_EQ(find_dlg_item(&button_panel, 3050), button_panel.button());
}

// The panels of the LED drivers' device tab at the sizes of their
// templates: half the room of the host, 60 (PWM), 41 (calibration) and 49
// (edge and output mode) dialog units high; inside the edge and output
// mode boxes the row lies 4 dialog units short of the box's top and bottom
// with 5 between text and button.
// The output-mode, edge-mode and step-size panels' controls and those of
// the edge change dialog carry the ids of their dialogs, with the texts the
// dialogs give them.
TEST(LedDriverPages, TheOutputModeEdgeAndStepSizeControlsCarryTheirDialogIds)
{
    driver_page p(7402, "RGBW", 360, 0x050100);
    QWidget* area = p.page->panel_area();
    Ombrel_output_mode_panel output(p.page.get(), area);
    Ombrel_tc_stepsize_panel steps(p.page.get(), area, false);
    Ombrel_DT4_ActiveEdgePanel edge(p.page.get(), area);
    DimmerEdgeMode_changeDialog change(p.device);
    const struct {
        QWidget* panel;
        int id;
        const char* text;  // null: no fixed text
    } rows[] = {
        {&output, 1962, "Output Mode"}, {&output, 2168, nullptr}, {&output, 2170, "Ändern…"},
        {&steps, 3073, "Tc Schrittweite"}, {&steps, 3074, nullptr},
        {&edge, 1962, nullptr}, {&edge, 2168, nullptr}, {&edge, 2170, "Ändern…"},
        {&change, 3327, "Phasenanschnitt"}, {&change, 3328, "Phasenabschnitt"}, {&change, 1940, "Einstellen"},
        {&change, 2, "Cancel"},
    };
    for (const auto& r : rows) {
        QWidget* found = nullptr;
        for (QWidget* w : r.panel->findChildren<QWidget*>())
            if (w->property("dlg_item_id").toInt() == r.id) found = w;
        ASSERT_NE(found, nullptr) << r.id;
        if (!r.text) continue;
        QString shown;
        if (auto* b = qobject_cast<QAbstractButton*>(found)) shown = b->text();
        if (auto* l = qobject_cast<QLabel*>(found)) shown = l->text();
        if (auto* g = qobject_cast<QGroupBox*>(found)) shown = g->title();
        EXPECT_EQ(shown, QString::fromUtf8(r.text)) << r.id;
    }
    // The edge panel's template 496, the step-size panel's 551 and the
    // change dialog's 631, all in Segoe UI 9; the dialog takes the wizard
    // tab's themed background.
    EXPECT_EQ(get_dialog_template_id(&edge), 496);
    EXPECT_EQ(get_dialog_template_id(&output), 496);
    EXPECT_EQ(get_dialog_template_id(&steps), 551);
    EXPECT_EQ(get_dialog_template_id(&change), 631);
    EXPECT_EQ(edge.font().pointSize(), 9);
    EXPECT_EQ(output.font().pointSize(), 9);
    EXPECT_EQ(steps.font().pointSize(), 9);
    EXPECT_EQ(change.font().pointSize(), 9);
    EXPECT_EQ(get_theme_dialog_texture(&change), 10u);
    EXPECT_EQ(change.size(), QSize(dialog_units_to_pixels_x(&change, 181), dialog_units_to_pixels_y(&change, 92)));
}

TEST(LedDriverPages, DeviceTabPanelsTakeTheirTemplateSizes)
{
    driver_page p(7402, "RGBW", 360, 0x050100);
    p.read();
    ASSERT_EQ(p.page->operation_result, 1);
    QWidget* area = p.page->panel_area();
    Ombrel_PWM_panel pwm(p.page.get(), area);
    OmbrelCalibrationPanel calibration(p.page.get(), area);
    Ombrel_DT4_ActiveEdgePanel edge(p.page.get(), area);
    Ombrel_output_mode_panel output(p.page.get(), area);
    // An edge the driver reports, so that the edge panel offers its button.
    p.edited().bank2->cells[8] = uint8_t{0x81};
    p.edited().get_led_dimmer_bank0().cells[169] = uint8_t{0x03};
    edge.load_from_settings(0);
    output.load_from_settings(0);
    const int half = (p.page->panel_area_room() - dialog_units_to_pixels_x(p.page.get(), 12)) / 2;
    const struct {
        const char* panel;
        QWidget* w;
        int height_du;
        int template_id;
    } panels[] = {{"PWM", &pwm, 60, 494},
                  {"calibration", &calibration, 41, 541},
                  {"edge", &edge, 49, 496},
                  {"output mode", &output, 49, 496}};
    for (const auto& c : panels) {
        SCOPED_TRACE(c.panel);
        if (c.template_id) EXPECT_EQ(get_dialog_template_id(c.w), c.template_id);
        EXPECT_EQ(c.w->height(), dialog_units_to_pixels_y(c.w, c.height_du));
        EXPECT_NEAR(c.w->width(), half, 1);
    }
    p.page->show();
    edge.show(true);
    output.show(true);
    ASSERT_TRUE(edge.status->button()->isVisible());
    ASSERT_TRUE(output.status->button()->isVisible());
    for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
    for (status_text_panel* status : {edge.status, output.status}) {
        const QRect inside = status->group()->contentsRect();
        const QRect text = status->line()->geometry(), button = status->button()->geometry();
        EXPECT_EQ(text.top() - inside.top(), dialog_units_to_pixels_y(status, 4));
        EXPECT_EQ(inside.bottom() - text.bottom(), dialog_units_to_pixels_y(status, 4));
        EXPECT_EQ(button.left() - text.right() - 1, dialog_units_to_pixels_x(status, 5));
        EXPECT_EQ(inside.right(), button.right()) << "the button at its own size on the right";
        EXPECT_GT(text.width(), button.width()) << "the text takes the free width";
    }
    // The edge panel's group box 1962 is stretched over the panel less 4
    // dialog units on each side.
    auto* edge_box = qobject_cast<QGroupBox*>(find_dlg_item(&edge, 1962));
    ASSERT_NE(edge_box, nullptr);
    const QRect box(edge_box->mapTo(&edge, QPoint(0, 0)), edge_box->size());
    const int x4 = dialog_units_to_pixels_x(&edge, 4), y4 = dialog_units_to_pixels_y(&edge, 4);
    EXPECT_EQ(box.left(), x4);
    EXPECT_EQ(box.top(), y4);
    EXPECT_EQ(edge.width() - 1 - box.right(), x4);
    EXPECT_EQ(edge.height() - 1 - box.bottom(), y4);
}

// A service that fails while the facts are gathered but that the parameter
// tab's list never asks (telling the parts apart) leaves the tab its panels.
TEST(LedDriverPages, AFailingServiceLeavesTheParameterTabItsFixedPanels)
{
    driver_page p(7404, "", 360, 0x050100);
    p.read();
    ASSERT_EQ(p.page->operation_result, 1);
    // Another driver on the line: telling the parts apart asks the tree.
    p.bench->network->get_or_add_sub_device(0, 20, device_class::control_gear)->type = 360;
    ombrel_dali_parameters_panel tab(p.page.get(), p.page->panel_area());
    const auto listed = [&] {
        std::vector<panel_entry> list;
        tab.get_panel_list(list);
        std::vector<std::pair<int, int>> out;
        for (const panel_entry& e : list) out.emplace_back(e.id, static_cast<int>(e.flags & panel_flag::order_mask));
        std::sort(out.begin(), out.end());
        return out;
    };
    const std::vector<std::pair<int, int>> whole = listed();
    auto& services = tree_services();
    const auto kept = services.is_dali2_device;
    // The parts of the physical device cannot be told apart meanwhile.
    services.is_dali2_device = [](const CDALIDevice&) -> bool { throw std::runtime_error("the tree is being rebuilt"); };
    const std::vector<std::pair<int, int>> failing = listed();
    services.is_dali2_device = kept;
    for (const std::pair<int, int>& fixed : {std::pair{7, 1}, std::pair{8, 2}, std::pair{23, 4}, std::pair{1, 10}, std::pair{110, 12}}) {
        EXPECT_NE(std::find(whole.begin(), whole.end(), fixed), whole.end()) << fixed.first;
        EXPECT_NE(std::find(failing.begin(), failing.end(), fixed), failing.end()) << fixed.first;
    }
}

// The parameter tab starts at its template's 414 x 128 dialog units: the
// room its panels are placed in, so that panels share a row where they fit.
TEST(LedDriverPages, TheParameterTabPlacesItsPanelsInItsTemplateWidth)
{
    driver_page p(7404, "", 360, 0x050100);
    p.page->show();
    p.read();
    ASSERT_EQ(p.page->operation_result, 1);
    for (int i = 0; i < 10; ++i) QCoreApplication::processEvents();
    auto* tab = p.panel<ombrel_dali_parameters_panel>();
    ASSERT_NE(tab, nullptr);
    ASSERT_TRUE(tab->isVisible());
    const int room = std::min(dialog_units_to_pixels_x(tab, 414), p.page->panel_area_room() - 4);
    EXPECT_GE(tab->width(), room);
    std::map<int, int> per_row;
    for (QWidget* w : tab->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        if (w->isVisible()) ++per_row[w->y()];
    int widest = 0;
    for (const auto& [top, n] : per_row) widest = std::max(widest, n);
    EXPECT_GE(widest, 2) << "two panels side by side";
    // The three tabs on template 491: 414 x 128 dialog units in Segoe UI 9.
    ombrel_dali_parameters_panel parameters(p.page.get(), p.page->panel_area());
    ombrel_enhanced_scenes_page scenes(p.page.get(), p.page->panel_area());
    ombrel_device_panel device(p.page.get(), p.page->panel_area());
    for (QWidget* w : std::initializer_list<QWidget*>{&parameters, &scenes, &device}) {
        SCOPED_TRACE(w->metaObject()->className());
        EXPECT_EQ(w->size(), QSize(dialog_units_to_pixels_x(w, 414), dialog_units_to_pixels_y(w, 128)));
        EXPECT_EQ(get_dialog_template_id(w), 491);
        EXPECT_EQ(w->font().family(), "Segoe UI");
        EXPECT_EQ(w->font().pointSize(), 9);
    }
}

// A change in one of the device tab's panels marks the tab and the
// multi-device page it sits on; under another main page the notice goes no
// further than the tab.
TEST(LedDriverPages, TheDeviceTabTellsOnlyTheMultiDevicePageOfAChange)
{
    driver_page p(7405, "", 360, 0x050100, 5);  // the parts folder: the device tab
    p.read();
    ASSERT_EQ(p.page->operation_result, 1) << wstring_to_utf8(p.page->last_message());
    ASSERT_FALSE(p.page->is_modified());
    const auto change_in = [](ombrel_device_panel& tab) {
        page_notice notice(page_message::modified, 0, 0);
        QCoreApplication::sendEvent(&tab, &notice);
    };
    auto* tab = p.panel<ombrel_device_panel>();
    ASSERT_NE(tab, nullptr);
    change_in(*tab);
    EXPECT_TRUE(tab->modified);
    QCoreApplication::sendPostedEvents();
    EXPECT_TRUE(p.page->is_modified());

    CommonDeviceMainPage plain;
    plain.activate(p.device->id, p.bench->network);
    ombrel_device_panel elsewhere(&plain, plain.panel_area());
    ASSERT_FALSE(plain.is_modified());
    change_in(elsewhere);
    QCoreApplication::sendPostedEvents();
    EXPECT_TRUE(elsewhere.modified);
    EXPECT_FALSE(plain.is_modified()) << "no multi-device page above it";
}
