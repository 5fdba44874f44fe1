// The BT40 page offscreen against the simulated panel: Read fills the
// general panel, an edit marks the page, Write sends the edit and only the
// General tab's frames, a refused PIN sends nothing, and a panel that does
// not answer shows the failure; a screenshot under Xvfb.

#include "configurator/ui/dialog_template.h"
#include <gtest/gtest.h>

#include <QTabWidget>

#include <QColorSpace>
#include <unistd.h>

#include <QApplication>
#include <pugixml.hpp>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QGuiApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabBar>
#include <QPixmap>
#include <QFile>
#include <QFileDialog>
#include <QMessageBox>
#include <QTimer>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <algorithm>
#include <string>
#include <vector>

#include "common/text/text.h"
#include "configurator/pages/bt40_touch/bt40_add_layout_dialog.h"
#include "configurator/pages/bt40_touch/bt40_layout_panel.h"
#include "configurator/pages/bt40_touch/bt40_layout_xml.h"
#include "configurator/pages/bt40_touch/bt40_page.h"
#include "configurator/pages/bt40_touch/bt40_preview.h"
#include "configurator/pages/framework/tests/page_test_bench.h"
#include "configurator/pages/macros/macro_command_list.h"
#include "configurator/pages/macros/macro_step_pages.h"
#include "configurator/model/bus_message.h"
#include "configurator/sending/frame_log_mask.h"
#include "configurator/settings/settings_features.h"
#include "configurator/simulation/sim_dali1_gear.h"
#include "configurator/ui/picture_library.h"
#include "configurator/ui/picture_registry.h"
#include "platform/system/folders.h"
#include "configurator/simulation/sim_korrel_touch.h"
#include "configurator/settings/touch_device_settings.h"
#include "platform/logging/logger.h"

namespace {

using S = DALITouchBT40DeviceSettings;
constexpr uint8_t panel_class = 5;
constexpr uint8_t address = 3;

// The folder goes when the test program ends.
struct data_folder_removal {
    ~data_folder_removal()
    {
        std::error_code ec;
        std::filesystem::remove_all(std::filesystem::temp_directory_path() / ("bt40_page_tests_" + std::to_string(::getpid())), ec);
    }
} const data_folder_removed_at_exit;

// The layout pictures go to a folder of the test run's own.
void use_temporary_data_folder()
{
    static const std::filesystem::path home = [] {
        const std::filesystem::path h =
            std::filesystem::temp_directory_path() / ("bt40_page_tests_" + std::to_string(::getpid()));
        std::filesystem::create_directories(h);
        ::setenv("XDG_DATA_HOME", h.c_str(), 1);
        // The temporary files too (the pictures of read layouts).
        ::setenv("XDG_CACHE_HOME", (h / "cache").c_str(), 1);
        return h;
    }();
    (void)home;
}

class Bt40Page : public ::testing::Test {
protected:
    void SetUp() override
    {
        page_test_app();
        use_temporary_data_folder();
        // The picture library, as at the program's start (the templates'
        // pictures, the thumb types).
        if (!g_picture_registry) install_picture_library();
        static const bool installed = [] {
            install_bt40_pages();
            return true;
        }();
        (void)installed;
        page_services().read_devices_on_select = [] { return false; };
        // Features 50 (BT version), 51 (proximity) and 54 (pairs).
        settings_features().device_supports_feature = [](const CDALIDevice&, int f) { return f == 50 || f == 51 || f == 54; };
        auto owned = std::make_unique<SimDALITouchBT40New>();
        twin = owned.get();
        twin->short_address = address;
        twin->table_store[7] = 0b101;
        twin->table_store[9] = 2;
        twin->table_store[12] = S::pin_enabled | S::led_on;
        twin->table_store[10] = 0x00;
        twin->table_store[11] = 0x2A;  // PIN 42
        twin->table_store[13] = 0x28;  // "Szene 2", no delay
        twin->table_store[14] = 7;
        const uint8_t first[] = {6, 11, 1, 0, 0xAA, 0xBB};
        for (size_t i = 0; i < sizeof first; ++i) twin->table_byte(0, i) = first[i];
        b.bus->add_device(std::move(owned));
        device = b.network->get_or_add_sub_device(9, address, panel_class);
        device->type = 9;
        device->short_address = address;
        device->name = L"BT40";
        device->settings = std::make_shared<S>();
        page = std::make_unique<DALITouchBT40Properties>();
        page->resize(900, 700);
        page->activate(device->id, b.network);
    }
    void TearDown() override
    {
        page.reset();
        settings_features().device_supports_feature = nullptr;
    }
    void read() { page->bus_command(page_command::read); }
    void write() { page->bus_command(page_command::apply); }
    S& held() { return static_cast<S&>(*device->settings); }
    // Two single-part layouts: slot 0 "Layout 11" with one button (left 20,
    // top 10, 30 x 40, BF1 to A4 with GOTO SCENE 3 and fade time 5), slot 2
    // "Layout 12" without buttons, the start layout.
    void two_layouts()
    {
        for (size_t i = 0; i < 240; ++i) twin->table_byte(0, i) = twin->table_byte(2, i) = 0;
        const uint8_t first[] = {20, 11, 1, 255, 10, 20, 30, 40, 0, 9, 0, 0, 19, 0, 0x40 | 0x80 | 5, 0, 1, 0, 0, 0};
        for (size_t i = 0; i < sizeof first; ++i) twin->table_byte(0, i) = first[i];
        const uint8_t third[] = {4, 12, 0, 255};
        for (size_t i = 0; i < sizeof third; ++i) twin->table_byte(2, i) = third[i];
        twin->table_store[7] = 0b101;
        twin->table_store[9] = 2;
    }
    void show_tab(int t) { page->tab_bar()->setCurrentIndex(t); }
    // A second panel on the bus (two layout slots, slot 2 the start layout)
    // and its node, for the page to be moved to.
    struct second_panel {
        SimDALITouchBT40New* twin;
        device_ptr node;
    };
    second_panel add_second_panel(uint8_t at)
    {
        auto owned = std::make_unique<SimDALITouchBT40New>();
        SimDALITouchBT40New* other_twin = owned.get();
        other_twin->short_address = at;
        other_twin->table_store[7] = 0b101;
        other_twin->table_store[9] = 2;
        b.bus->add_device(std::move(owned));
        device_ptr other = b.network->get_or_add_sub_device(9, at, panel_class);
        other->type = 9;
        other->short_address = at;
        other->settings = std::make_shared<S>();
        return {other_twin, other};
    }
    // Runs the event loop until the condition holds (at most two seconds).
    template <class F>
    bool wait_for(F done)
    {
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(2);
        while (!done() && std::chrono::steady_clock::now() < until) QApplication::processEvents(QEventLoop::AllEvents, 10);
        return done();
    }

    page_bench b{false};
    SimDALITouchBT40New* twin = nullptr;
    device_ptr device;
    std::unique_ptr<DALITouchBT40Properties> page;
};

}  // namespace

TEST_F(Bt40Page, ReadFillsEditMarksAndWriteSendsTheEdit)
{
    read();
    ASSERT_EQ(page->operation_result, 1) << wstring_to_utf8(page->last_message());
    DALITouchBT40GeneralPanel* g = page->general();
    ASSERT_TRUE(g);
    EXPECT_TRUE(g->led->isChecked());
    EXPECT_FALSE(g->beep->isChecked());
    EXPECT_TRUE(g->pin_enabled->isChecked());
    EXPECT_EQ(g->pin->text(), "0042");
    EXPECT_EQ(g->pin->echoMode(), QLineEdit::Password) << "the PIN is masked on screen";
    EXPECT_EQ(g->power_up->currentText(), "Szene 2");
    EXPECT_EQ(g->delay->text(), "0");
    EXPECT_EQ(g->bt_version->text(), "1.2");
    EXPECT_EQ(g->power_up_number->currentText(), "(A3)");
    EXPECT_FALSE(g->proximity->isChecked());
    EXPECT_EQ(g->destination_kind[0]->currentIndex(), g->destination_kind[0]->count() - 1) << "no destination: none";
    EXPECT_FALSE(page->is_modified());

    g->beep->click();
    EXPECT_TRUE(page->is_modified());
    g->power_up->setCurrentIndex(17);  // "Szene 15"
    g->delay->setText("9");
    b.bus->clear();
    std::atomic<int> pin_frames{0}, masked_pin_frames{0};
    b.bus->intercept = [&](int, uint32_t data) -> std::optional<int> {
        if ((data & 0xFFFF) == 0xA32A) {  // DTR0 with the PIN's low byte
            ++pin_frames;
            if (frame_log_masked()) ++masked_pin_frames;
        }
        return std::nullopt;
    };
    write();
    b.bus->intercept = nullptr;
    ASSERT_EQ(page->operation_result, 1) << wstring_to_utf8(page->last_message());
    EXPECT_EQ(pin_frames, 1);
    EXPECT_EQ(masked_pin_frames, 1) << "the PIN's frames are logged masked";
    EXPECT_EQ(twin->table_store[12], S::pin_enabled | S::led_on | S::beep_on);
    EXPECT_EQ(twin->table_store[13], 0xFF) << "scene 15, the delay clamped to 7";
    EXPECT_EQ(twin->table_store[11], 42);
    EXPECT_EQ(held().feature_flags, S::pin_enabled | S::led_on | S::beep_on) << "the device takes the edit copy";
    EXPECT_EQ(twin->table_byte(0, 4), 0xAA) << "the General tab writes no layout";

    // The features, power-up, destination and PIN frames, and no list.
    const size_t general_frames = b.bus->sent().size();
    EXPECT_GT(general_frames, 0u);
    g->pin_enabled->click();
    b.bus->clear();
    write();
    ASSERT_EQ(page->operation_result, 1) << wstring_to_utf8(page->last_message());
    EXPECT_EQ(twin->table_store[12], S::led_on | S::beep_on);
    EXPECT_LT(b.bus->sent().size(), general_frames) << "without the PIN its frames are left out";
}

// The panel's part of a read moves the page's progress: one step after each
// of its steps that asks the panel something (six without feature 53: the
// common read, 0x32, 0x31, 0xC0, the slot mask, 0xC3; on the General tab
// four more: 0xE9, the PIN's two bytes, 0xC4), beside the frames of its list
// reads. Before, only the framework's own frames counted.
TEST_F(Bt40Page, ThePanelsStepsOfAReadMoveTheProgress)
{
    progress_step_counter counter;
    page->installEventFilter(&counter);
    std::atomic<int> frames{0}, before_panel{-1};
    b.bus->intercept = [&](int type, uint32_t data) -> std::optional<int> {
        if (type == sim_message::frame25 && before_panel.load() < 0) {
            const auto k = BaseSimulatedDevice::decode_korrel_frame(data);
            if (k.kind != -1 && k.command == 0x32) before_panel = frames.load();
        }
        ++frames;
        return std::nullopt;
    };
    read();
    b.bus->intercept = nullptr;
    ASSERT_EQ(page->operation_result, 1) << wstring_to_utf8(page->last_message());
    QApplication::processEvents();
    page->removeEventFilter(&counter);
    ASSERT_GE(before_panel.load(), 0) << "the panel was asked for its firmware";
    EXPECT_GE(counter.steps.load() - before_panel.load(), 10)
        << counter.steps.load() << " steps, " << before_panel.load() << " frames before the panel's part";
}

// A device that still holds the older panel's settings gets new, empty BT40
// settings with four layout slots when the page opens on it, and the page
// reads the panel into them; settings of another class, or no device, are
// refused with their errors.
TEST_F(Bt40Page, ADeviceHoldingTheOlderPanelsSettingsGetsNewOnesAndReads)
{
    page.reset();
    auto older = std::make_shared<DALITouchDeviceSettings>();
    older->layout = 3;
    older->option_byte = 0x55;
    device->settings = older;
    page = std::make_unique<DALITouchBT40Properties>();
    page->resize(900, 700);
    page->activate(device->id, b.network);
    auto* made = dynamic_cast<S*>(device->settings.get());
    ASSERT_TRUE(made) << "the older settings were replaced";
    S expected;
    expected.layout_slot_count = 4;
    EXPECT_TRUE(*made == expected) << "all 0 but the four layout slots";
    ASSERT_TRUE(page->general());

    read();
    ASSERT_EQ(page->operation_result, 1) << wstring_to_utf8(page->last_message());
    EXPECT_EQ(page->general()->pin->text(), "0042");
    EXPECT_EQ(held().pin_code, 42);
    EXPECT_EQ(held().feature_flags, S::pin_enabled | S::led_on);

    // Settings of any other class stay as they are.
    struct other_settings : BaseDeviceSettings {
        std::unique_ptr<BaseDeviceSettings> clone() const override { return std::make_unique<other_settings>(*this); }
        bool assign(const BaseDeviceSettings&) override { return false; }
    };
    const auto other = std::make_shared<other_settings>();
    device->settings = other;
    const auto error_of = [](const DALITouchBT40Properties& p) {
        try {
            p.get_bt40_settings();
        } catch (const std::runtime_error& e) {
            return std::string(e.what());
        }
        return std::string("none");
    };
    EXPECT_EQ(error_of(*page), "missing device settings");
    EXPECT_EQ(device->settings, other);
    EXPECT_EQ(error_of(DALITouchBT40Properties()), "missing selected device");
    device->settings = std::make_shared<S>();
}

// The General tab's write fails when one of its frames cannot be sent, and
// the device's settings then keep what the panel holds. The panel confirms
// no single frame, and the write asks nothing back: frames that get no
// answer, as every write does, count as sent.
TEST_F(Bt40Page, AGeneralWriteFailsOnlyWhenAFrameCannotBeSent)
{
    const struct {
        const char* name;
        bool fails;
        std::function<void()> spoil;
    } cases[] = {
        {"the panel does not answer", false, [&] { device->short_address = 9; }},
        {"the power-up frame cannot be sent", true,
         [&] {
             b.bus->intercept = [](int, uint32_t data) -> std::optional<int> {
                 if ((data & 0xFFFF) == 0x0784) return -10;  // FB FB 84 to address 3
                 return std::nullopt;
             };
         }},
        {"the power-up frame gets no answer", false,
         [&] {
             b.bus->intercept = [](int, uint32_t data) -> std::optional<int> {
                 if ((data & 0xFFFF) == 0x0784) return -2;  // lost on the way: no answer, as always
                 return std::nullopt;
             };
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        device->short_address = address;
        read();
        ASSERT_EQ(page->operation_result, 1) << wstring_to_utf8(page->last_message());
        DALITouchBT40GeneralPanel* g = page->general();
        ASSERT_TRUE(g);
        const uint8_t before = held().power_up;
        g->power_up->setCurrentIndex(17);  // "Szene 15"
        c.spoil();
        write();
        b.bus->intercept = nullptr;
        if (c.fails) {
            EXPECT_EQ(page->operation_result, 0) << "the write is reported as failed";
            EXPECT_EQ(held().power_up, before) << "the device's settings keep what the panel holds";
        } else {
            EXPECT_EQ(page->operation_result, 1) << wstring_to_utf8(page->last_message());
            EXPECT_EQ(held().power_up, 8 + 16 * 15) << "the device's settings take the written value";
        }
        device->short_address = address;
        twin->table_store[13] = 0x28;
    }
}

TEST_F(Bt40Page, ARefusedPinSendsNothingAndKeepsTheEditCopy)
{
    read();
    ASSERT_EQ(page->operation_result, 1) << wstring_to_utf8(page->last_message());
    DALITouchBT40GeneralPanel* g = page->general();
    g->pin->setText("12345");
    emit g->pin->textEdited(g->pin->text());
    b.bus->clear();
    write();
    EXPECT_TRUE(b.bus->sent().empty());
    EXPECT_EQ(twin->table_store[11], 42);
    EXPECT_EQ(held().pin_code, 42);
    EXPECT_NE(wstring_to_utf8(page->last_message()).find("Invalid length of the PIN code!"), std::string::npos)
        << wstring_to_utf8(page->last_message());
}

TEST_F(Bt40Page, APanelThatDoesNotAnswerShowsTheFailure)
{
    device->short_address = 9;  // nothing answers there
    read();
    EXPECT_EQ(page->operation_result, 0);
    EXPECT_FALSE(held().validity.test(S::features_read));
    DALITouchBT40GeneralPanel* g = page->general();
    ASSERT_TRUE(g);
    EXPECT_FALSE(g->led->isEnabled());
    EXPECT_FALSE(g->power_up->isEnabled());
    EXPECT_TRUE(g->bt_version->text().isEmpty());
    EXPECT_FALSE(page->last_message().empty());

    // A panel telling another type id.
    device->short_address = address;
    device->type = 4;
    read();
    EXPECT_EQ(page->operation_result, 0);
    EXPECT_NE(wstring_to_utf8(page->last_message()).find("Wrong device type detected!"), std::string::npos)
        << wstring_to_utf8(page->last_message());
    EXPECT_FALSE(g->led->isEnabled());
}

// A read of a layout tab that fails leaves the layout editor hidden and the
// General tab's panel shown with its groups disabled and the proximity
// switch hidden; the next good read shows the editor again.
TEST_F(Bt40Page, AFailedReadOfALayoutTabShowsTheGeneralPanelDisabled)
{
    two_layouts();
    twin->table_store[12] = S::proximity_enabled;
    read();
    show_tab(1);
    DALITouchBT40GeneralPanel* g = page->general();
    DALITouchBT40LayoutPanel* l = page->layout_panel();
    ASSERT_TRUE(g && l);
    ASSERT_TRUE(l->isVisibleTo(page.get()));
    ASSERT_TRUE(g->proximity->isVisibleTo(g)) << "the panel offers the proximity event";
    // The layout's entry count gets no answer.
    b.bus->intercept = [&](int type, uint32_t data) -> std::optional<int> {
        if (type == sim_message::frame25 && BaseSimulatedDevice::decode_korrel_frame(data).kind != -1 &&
            BaseSimulatedDevice::decode_korrel_frame(data).command == 0x44)
            return -1;
        return std::nullopt;
    };
    read();
    b.bus->intercept = nullptr;
    ASSERT_EQ(page->operation_result, 0);
    EXPECT_EQ(page->tab_bar()->currentIndex(), 1);
    EXPECT_FALSE(l->isVisibleTo(page.get())) << "the layout editor is hidden";
    EXPECT_TRUE(g->isVisibleTo(page.get())) << "the General tab's panel is shown";
    EXPECT_FALSE(g->led->isEnabled());
    EXPECT_FALSE(g->power_up->isEnabled());
    EXPECT_FALSE(g->proximity->isVisibleTo(g));
    // The layout count, the layout commands, the tabs and the preview wait
    // for a good read.
    QWidget* waiting[] = {page->layout_count, page->add_button, page->remove_layout, page->export_button,
                          page->add_picture,  page->tab_bar(),  page->preview};
    for (QWidget* w : waiting) EXPECT_FALSE(w->isEnabled()) << w->metaObject()->className();
    read();
    ASSERT_EQ(page->operation_result, 1) << wstring_to_utf8(page->last_message());
    EXPECT_TRUE(l->isVisibleTo(page.get()));
    EXPECT_FALSE(g->isVisibleTo(page.get()));
    for (QWidget* w : {static_cast<QWidget*>(page->tab_bar()), static_cast<QWidget*>(page->preview)}) EXPECT_TRUE(w->isEnabled());
}

// The page with its close question recorded: each button type query_close
// asks with, then the message box the page itself shows.
namespace {
class close_question_recording_page : public DALITouchBT40Properties {
public:
    std::vector<unsigned> asked;
    int ask_close_question(const std::wstring& text, unsigned type) override
    {
        asked.push_back(type);
        return DALITouchBT40Properties::ask_close_question(text, type);
    }
};
}  // namespace

// Leaving a changed page asks with Yes and No only; No leaves it and drops
// the edits unwritten.
TEST_F(Bt40Page, LeavingAChangedPageAsksYesOrNo)
{
    page.reset();
    auto recording = std::make_unique<close_question_recording_page>();
    close_question_recording_page* const asking = recording.get();
    page = std::move(recording);
    page->resize(900, 700);
    page->activate(device->id, b.network);
    read();
    ASSERT_EQ(page->operation_result, 1) << wstring_to_utf8(page->last_message());
    DALITouchBT40GeneralPanel* g = page->general();
    ASSERT_TRUE(g);
    g->led->click();
    ASSERT_TRUE(page->is_modified());
    std::vector<std::wstring> told;
    string_table_services texts;
    texts.log_suppressed = [&](const std::wstring& text) { told.push_back(text); };
    install_string_tables(std::move(texts));
    const uint8_t options = twin->table_store[12];
    batch_read_active = true;  // boxes answer No and are logged
    const bool left = page->query_close();
    batch_read_active = false;
    install_string_tables({});
    ASSERT_EQ(asking->asked.size(), 1u) << "one question";
    EXPECT_EQ(asking->asked[0] & 0x0Fu, unsigned(MB_YESNO)) << "Yes and No, no Cancel";
    EXPECT_TRUE(left);
    EXPECT_EQ(told, (std::vector<std::wstring>{L"Do you want to apply your changes ?"}));
    EXPECT_FALSE(page->is_modified());
    EXPECT_EQ(twin->table_store[12], options) << "nothing was written";
}

TEST_F(Bt40Page, TheProximityEventIsReadShownAndWrittenAsALevel)
{
    twin->table_store[12] |= S::proximity_enabled;
    // One button: destination 1 is short address 4, GOTO SCENE 3 with fade time 5.
    const uint8_t record[] = {20, 0, 1, 0, 0, 0, 0, 0, 0, 0x08, 0xFF, 0xFF, 19, 0xFF, 0x40 | 0x80 | 5, 0xFF, 1};
    for (size_t i = 0; i < sizeof record; ++i) twin->table_byte(32, i) = record[i];
    read();
    ASSERT_EQ(page->operation_result, 1) << wstring_to_utf8(page->last_message());
    DALITouchBT40GeneralPanel* g = page->general();
    ASSERT_TRUE(held().validity.test(S::proximity_read));
    EXPECT_TRUE(g->proximity->isChecked());
    EXPECT_TRUE(g->proximity_box->isVisibleTo(page.get()));
    EXPECT_TRUE(g->fade->isChecked());
    EXPECT_EQ(g->fade->text(), "Fade Time");
    EXPECT_EQ(g->fade_time->currentIndex(), 5);
    EXPECT_FALSE(g->level->isVisibleTo(page.get())) << "a scene carries no level entry";
    EXPECT_EQ(g->destination_number[0]->currentText(), "(A4)");

    // "Lichtpegel  (DAP)" at 100 %: level 254, no command flag, no fade bit;
    // the fade time's selection stays in the low bits.
    const int level_index = 1;  // after "keine Aktion"
    g->command->setCurrentIndex(level_index);
    emit g->command->activated(level_index);
    EXPECT_TRUE(g->level->isVisibleTo(page.get()));
    g->level->setText("100");
    emit g->level->textEdited(g->level->text());
    g->fade->setChecked(false);
    EXPECT_TRUE(page->is_modified());
    write();
    ASSERT_EQ(page->operation_result, 1) << wstring_to_utf8(page->last_message());
    EXPECT_EQ(twin->table_byte(32, 12), 254);
    EXPECT_EQ(twin->table_byte(32, 14), 5);
    EXPECT_EQ(twin->table_byte(32, 9), 0x08) << "the destination kept";
}

TEST_F(Bt40Page, DISABLED_Screenshot)
{
    const char* folder = std::getenv("DEVICE_PAGE_SCREENSHOT_DIR");
    ASSERT_TRUE(folder) << "DEVICE_PAGE_SCREENSHOT_DIR names the artefacts folder";
    ASSERT_NE(QGuiApplication::platformName(), "offscreen") << "the screenshot needs a display";
    twin->table_store[12] |= S::proximity_enabled;
    const uint8_t record[] = {20, 0, 1, 0, 0, 0, 0, 0, 0, 0x08, 0xFF, 0xFF, 19, 0xFF, 0x40 | 0x80 | 5, 0xFF, 1};
    for (size_t i = 0; i < sizeof record; ++i) twin->table_byte(32, i) = record[i];
    read();
    ASSERT_EQ(page->operation_result, 1) << wstring_to_utf8(page->last_message());
    page->show();
    for (int i = 0; i < 25; ++i) QApplication::processEvents(QEventLoop::AllEvents, 20);
    const QPixmap shot = page->grab();
    std::filesystem::create_directories(folder);
    const std::filesystem::path target = std::filesystem::path(folder) / "bt40_page_xvfb.png";
    ASSERT_TRUE(shot.save(QString::fromStdString(target.string()), "PNG"));
    EXPECT_GT(std::filesystem::file_size(target), 2000u);
}

TEST_F(Bt40Page, AFullWriteAfterAReadErasesNoUnreadLayout)
{
    const auto before = page_services().full_write_pending;
    page_services().full_write_pending = [](CDALIDevice&) { return true; };
    const uint8_t third[] = {5, 12, 0, 0, 0xCC};
    for (size_t i = 0; i < sizeof third; ++i) twin->table_byte(2, i) = third[i];
    twin->table_byte(1, 0) = 9;  // a free slot with stale bytes
    read();
    ASSERT_EQ(page->operation_result, 1) << wstring_to_utf8(page->last_message());
    EXPECT_FALSE(held().layouts[0].loaded) << "the General tab reads no layout";
    page->general()->beep->click();
    write();
    page_services().full_write_pending = before;
    ASSERT_EQ(page->operation_result, 1) << wstring_to_utf8(page->last_message());
    EXPECT_EQ(twin->table_byte(0, 5), 0xBB);
    EXPECT_EQ(twin->table_byte(0, 0), 6);
    EXPECT_EQ(twin->table_byte(2, 4), 0xCC);
    EXPECT_EQ(twin->table_byte(1, 0), 0) << "a free slot goes as an empty layout";
    EXPECT_EQ(twin->table_store[12], S::pin_enabled | S::led_on | S::beep_on);

    // After an import the imported pictures become the panel's own.
    const std::filesystem::path imported = layout_picture_path(11, 0, true);
    QImage picture(200, 320, QImage::Format_RGB32);
    picture.fill(Qt::red);
    ASSERT_TRUE(picture.save(QString::fromStdString(imported.string()), "PNG"));
    device->imported_settings = true;
    page_services().full_write_pending = [](CDALIDevice&) { return true; };
    write();
    page_services().full_write_pending = before;
    device->imported_settings = false;
    ASSERT_EQ(page->operation_result, 1) << wstring_to_utf8(page->last_message());
    EXPECT_FALSE(std::filesystem::exists(imported));
    EXPECT_TRUE(std::filesystem::exists(layout_picture_path(11, -1, false)));
    std::filesystem::remove(layout_picture_path(11, -1, false));

    // A used layout that cannot be read stops the full write before any frame.
    page_services().full_write_pending = [](CDALIDevice&) { return true; };
    page->general()->beep->click();
    b.bus->clear();
    b.bus->intercept = [](int, uint32_t) -> std::optional<int> { return recording_bus::bus_error; };
    write();
    b.bus->intercept = nullptr;
    page_services().full_write_pending = before;
    EXPECT_EQ(page->operation_result, 0);
    EXPECT_EQ(twin->table_store[12], S::pin_enabled | S::led_on | S::beep_on) << "nothing written";
}

TEST(Bt40ButtonRules, GeometryDelayAndCommands)
{
    using namespace bt40_button;
    struct edge_case {
        int centre, size;
        std::optional<int> edge;
    };
    for (const edge_case& c : {edge_case{20, 30, 5}, edge_case{90, 30, std::nullopt}, edge_case{15, 31, 0},
                               edge_case{50, 100, 0}, edge_case{4, 10, std::nullopt}})
        EXPECT_EQ(edge_from_centre(c.centre, c.size), c.edge) << c.centre << " " << c.size;
    EXPECT_EQ(staircase_code(21, 11), 255) << "21 min 55 s is past the byte";
    EXPECT_EQ(staircase_parts(255), std::make_pair(21, 3)) << "21 min 15 s";
    EXPECT_EQ(staircase_code(1, 2), 14);

    command_choice mask;
    mask.entry = level_entry;
    mask.fade = true;
    EXPECT_EQ(encode_command(mask, L"abc"), std::nullopt) << "no number: refused, not MASK";
    // 50 % is arc power 229 on the curve of IEC 62386-102; the fade mark
    // goes with it.
    EXPECT_EQ(encode_command(mask, L"50"), std::make_pair(uint8_t{229}, uint8_t{0x80}));
    command_choice group;
    group.entry = remove_from_group;
    group.group = 5;
    EXPECT_EQ(encode_command(group, L""), std::make_pair(uint8_t{117}, uint8_t{0x40}));
    const command_choice back = decode_command(117, 0x40);
    EXPECT_EQ(back.entry, remove_from_group);
    EXPECT_EQ(back.group, 5);
    EXPECT_EQ(decode_command(7, 0x20).entry, macro_entry + 7);
    EXPECT_EQ(decode_command(255, 0).entry, mask_entry);
    const command_choice scene = decode_command(19, 0xC5);
    EXPECT_EQ(scene.entry, 19);
    EXPECT_TRUE(scene.fade);
    EXPECT_EQ(scene.fade_index, 5);

    // The user-defined list runs to its end mark; a list without one is not whole.
    const bt40_layout::macro_length_rule lengths = macro_lengths();
    const uint8_t list[] = {1, 2, 3, 4, 5, 0x80, 9};
    EXPECT_EQ(lengths(5, list), 6u);
    const uint8_t open[] = {1, 2, 3, 4, 5, 6};
    EXPECT_EQ(lengths(5, open), std::nullopt);
    EXPECT_EQ(lengths(1, open), 2u) << "Go Home carries two bytes";
}

TEST_F(Bt40Page, ALayoutTabReadsItsLayoutAndWritesTheEditedButtonOnly)
{
    two_layouts();
    read();
    ASSERT_EQ(page->operation_result, 1) << wstring_to_utf8(page->last_message());
    ASSERT_EQ(page->tab_bar()->count(), 3);
    EXPECT_EQ(page->tab_bar()->tabText(1), "Layout 11");
    EXPECT_EQ(page->tab_bar()->tabText(2), "Layout 12");
    EXPECT_EQ(page->layout_count->text(), "2/32");
    EXPECT_FALSE(held().layouts[0].loaded) << "the General tab reads no layout";

    show_tab(1);
    ASSERT_TRUE(held().layouts[0].loaded) << "the tab reads its layout";
    EXPECT_FALSE(held().layouts[2].loaded);
    DALITouchBT40LayoutPanel* l = page->layout_panel();
    ASSERT_TRUE(l);
    EXPECT_TRUE(l->isVisibleTo(page.get()));
    EXPECT_EQ(l->number->text(), "11");
    EXPECT_FALSE(l->start_layout->isChecked());
    EXPECT_EQ(l->button_count->text(), "1/12");
    EXPECT_EQ(l->centre_x->text(), "35");
    EXPECT_EQ(l->centre_y->text(), "30");
    EXPECT_EQ(l->width->text(), "30");
    EXPECT_EQ(l->height->text(), "40");
    EXPECT_TRUE(l->function->isChecked());
    EXPECT_EQ(l->functions->currentData().toInt(), 1);
    EXPECT_EQ(l->x.command->currentData().toInt(), 19);
    EXPECT_TRUE(l->x.fade->isChecked());
    EXPECT_EQ(l->x.fade_time->currentIndex(), 5);
    EXPECT_FALSE(l->y.box->isVisibleTo(page.get())) << "BF1 sends CmdX alone";
    EXPECT_EQ(l->destination_number[0]->currentText(), "(A4)");
    EXPECT_FALSE(page->is_modified());

    // Narrower and to the right: left = 40 - 10; the level entry at 100 %.
    l->width->setText("20");
    l->centre_x->setText("40");
    EXPECT_TRUE(page->is_modified());
    const int level_index = l->x.command->findData(bt40_button::level_entry);
    l->x.command->setCurrentIndex(level_index);
    emit l->x.command->activated(level_index);
    EXPECT_TRUE(l->x.level->isVisibleTo(page.get()));
    l->x.level->setText("100");
    const uint8_t general_before = twin->table_store[12];
    write();
    ASSERT_EQ(page->operation_result, 1) << wstring_to_utf8(page->last_message());
    EXPECT_EQ(twin->table_byte(0, 4 + 2), 20);
    EXPECT_EQ(twin->table_byte(0, 4 + 1), 30);
    EXPECT_EQ(twin->table_byte(0, 4 + 8), 254);
    EXPECT_EQ(twin->table_byte(0, 4 + 10), 0x80 | 5) << "a level: no command flag, the fade kept";
    EXPECT_EQ(twin->table_byte(0, 0), 20);
    EXPECT_EQ(twin->table_byte(2, 0), 4) << "the other layout is not written";
    EXPECT_EQ(twin->table_store[12], general_before);
    EXPECT_EQ(held().layouts[0].image[4 + 2], 20) << "the device takes the edit copy";

    // A second button, then a number already taken is refused with nothing sent.
    l->add->click();
    EXPECT_EQ(l->button_count->text(), "2/12");
    EXPECT_EQ(l->buttons->count(), 2);
    EXPECT_EQ(l->current_button(), 1);
    write();
    ASSERT_EQ(page->operation_result, 1) << wstring_to_utf8(page->last_message());
    EXPECT_EQ(twin->table_byte(0, 2), 2);
    EXPECT_EQ(twin->table_byte(0, 0), 36);

    l->number->setText("12");
    emit l->number->textEdited(l->number->text());
    b.bus->clear();
    write();
    EXPECT_TRUE(b.bus->sent().empty());
    EXPECT_NE(wstring_to_utf8(page->last_message()).find("This Layout number already exists!"), std::string::npos)
        << wstring_to_utf8(page->last_message());
    EXPECT_EQ(twin->table_byte(0, 1), 11);
}

// Choosing another button function, "Link to" or "DALI Command" draws the
// preview anew and marks the page; the button's geometry stays as it was.
TEST_F(Bt40Page, AFunctionOrLinkChangeRedrawsThePreview)
{
    // Feature 48: buttons may link to another layout.
    settings_features().device_supports_feature = [](const CDALIDevice&, int f) {
        return f == 48 || f == 50 || f == 51 || f == 54;
    };
    two_layouts();
    read();
    show_tab(1);
    DALITouchBT40LayoutPanel* l = page->layout_panel();
    ASSERT_TRUE(l && wait_for([&] { return held().layouts[0].loaded; }));
    ASSERT_EQ(l->width->text(), "30");
    ASSERT_TRUE(l->link->isEnabled());
    struct step {
        const char* what;
        std::function<void()> act;
    };
    const step steps[] = {
        {"function", [&] {
             const int other = l->functions->currentIndex() == 0 ? 1 : 0;
             l->functions->setCurrentIndex(other);
             emit l->functions->activated(other);
         }},
        {"link", [&] { l->link->click(); }},
        {"dali command", [&] { l->function->click(); }},
    };
    for (const step& st : steps) {
        const qint64 before = page->preview->pixmap().cacheKey();
        st.act();
        EXPECT_NE(page->preview->pixmap().cacheKey(), before) << st.what << ": the preview is drawn anew";
        EXPECT_TRUE(page->is_modified()) << st.what;
        EXPECT_EQ(l->width->text(), "30") << st.what;
        EXPECT_EQ(l->height->text(), "40") << st.what;
    }
}

TEST_F(Bt40Page, RefusedButtonInputsShowTheirMessageAndSendNothing)
{
    two_layouts();
    read();
    show_tab(1);
    DALITouchBT40LayoutPanel* l = page->layout_panel();
    ASSERT_TRUE(l && held().layouts[0].loaded);
    struct refused {
        const char *field, *text, *message;
    };
    for (const refused& r : {refused{"width", "101", "Invalid button width!"}, refused{"height", "-1", "Invalid button height!"},
                             refused{"centre_x", "90", "Invalid button X Center!"},
                             refused{"centre_y", "95", "Invalid button Y Center!"}}) {
        page->bus_command(page_command::read);
        show_tab(1);
        QLineEdit* edit = std::string(r.field) == "width"      ? l->width
                          : std::string(r.field) == "height"   ? l->height
                          : std::string(r.field) == "centre_x" ? l->centre_x
                                                               : l->centre_y;
        edit->setText(r.text);
        b.bus->clear();
        write();
        EXPECT_TRUE(b.bus->sent().empty()) << r.field;
        EXPECT_NE(wstring_to_utf8(page->last_message()).find(r.message), std::string::npos)
            << r.field << ": " << wstring_to_utf8(page->last_message());
    }
    EXPECT_EQ(twin->table_byte(0, 4 + 2), 30);

    // Width 40 is taken before centre X 90 is refused (70 + 40 > 100): the
    // edit copy keeps the width, the device is not written.
    page->bus_command(page_command::read);
    show_tab(1);
    l->width->setText("40");
    l->centre_x->setText("90");
    write();
    EXPECT_NE(wstring_to_utf8(page->last_message()).find("Invalid button X Center!"), std::string::npos);
    ASSERT_TRUE(page->working_settings());
    EXPECT_EQ(page->working_settings()->layouts[0].image[4 + 2], 40);
    EXPECT_EQ(page->working_settings()->layouts[0].image[4 + 1], 20) << "left as it was";
    EXPECT_EQ(twin->table_byte(0, 4 + 2), 30);
}

TEST_F(Bt40Page, RemovingALayoutClearsItOnThePanelButNeverTheStartLayout)
{
    two_layouts();
    read();
    // The start layout stays, with a warning (the program's log holds the
    // boxes of warnings and errors).
    show_tab(2);
    b.bus->clear();
    const std::filesystem::path log =
        std::filesystem::temp_directory_path() / ("bt40_remove_" + std::to_string(::getpid()) + ".log");
    ASSERT_TRUE(logging::add_log_file(log, false, logging::verbosity_warning));
    page->remove_layout->click();
    logging::flush();
    logging::remove_log_files();
    std::ifstream in(log);
    const std::string warnings((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::filesystem::remove(log);
    EXPECT_TRUE(b.bus->sent().empty());
    EXPECT_NE(wstring_to_utf8(page->last_message()).find("before removing this layout"), std::string::npos);
    EXPECT_NE(warnings.find("WARN| message box: Please choose another layout for startup/physical\npanel before "
                            "removing this layout!"),
              std::string::npos)
        << warnings;

    show_tab(1);
    ASSERT_TRUE(page->remove_layout->isEnabled());
    int initialise = 0, terminate = 0;
    b.bus->intercept = [&](int, uint32_t data) -> std::optional<int> {
        if ((data & 0xFFFF) == 0xA500) ++initialise;
        if ((data & 0xFFFF) == 0xA100) ++terminate;
        return std::nullopt;
    };
    page->remove_layout->click();
    b.bus->intercept = nullptr;
    EXPECT_GE(initialise, 1);
    EXPECT_GE(terminate, 1);
    EXPECT_EQ(twin->table_byte(0, 0), 0);
    EXPECT_EQ(twin->table_store[7], 0b100) << "the panel no longer lists the layout";
    EXPECT_EQ(page->tab_bar()->count(), 2) << "the page read the panel again";
    EXPECT_EQ(twin->table_byte(2, 1), 12);
}

// After "Remove  Layout" the page reads the tab it shows again, not the
// General tab: on a panel with the proximity event on, the removal
// (INITIALISE sent twice, the single entry 0 to list 0, TERMINATE) is
// followed by the header read (0xC0, the slot mask 0xC1) and the list of the
// layout that now sits on the tab (list 2), but neither the features (0xE9)
// nor the proximity record (list 32).
TEST_F(Bt40Page, RemovingALayoutReadsTheShownTabAgainNotTheGeneralOne)
{
    two_layouts();
    twin->table_store[12] = S::proximity_enabled;
    read();
    ASSERT_EQ(page->operation_result, 1) << wstring_to_utf8(page->last_message());
    show_tab(1);
    ASSERT_TRUE(wait_for([&] { return held().layouts[0].loaded; }));
    // In order: "init", "term", "op <n>" for the panel's opcodes, "write <t>"
    // for entries written to list t, "read <t>" for the whole of list t read.
    std::vector<std::string> seen;
    b.bus->intercept = [&](int type, uint32_t data) -> std::optional<int> {
        if (type == sim_message::frame16 && (data & 0xFFFF) == 0xA500) seen.push_back("init");
        if (type == sim_message::frame16 && (data & 0xFFFF) == 0xA100) seen.push_back("term");
        if (type != sim_message::frame25) return std::nullopt;
        const auto k = BaseSimulatedDevice::decode_korrel_frame(data);
        if (k.kind == -1) return std::nullopt;
        // The table the panel has selected when the entry frame arrives.
        if (k.command == 0x52 || k.command == 0x53) seen.push_back("write " + std::to_string(twin->selected_table));
        // A whole list is read after asking its entry count (0x44); a
        // header read takes four entries (0x43) without asking.
        else if (k.command == 0x44) seen.push_back("read " + std::to_string(twin->selected_table));
        else if (k.command != 0x50 && k.command != 0x51) seen.push_back("op " + std::to_string(k.command));
        return std::nullopt;
    };
    b.bus->clear();
    ASSERT_TRUE(page->remove_layout->isEnabled());
    page->remove_layout->click();
    b.bus->intercept = nullptr;
    const auto at = [&](const std::string& what, size_t from = 0) {
        return size_t(std::find(seen.begin() + std::ptrdiff_t(std::min(from, seen.size())), seen.end(), what) - seen.begin());
    };
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(seen.front(), "init");
    const size_t terminate = at("term");
    ASSERT_LT(terminate, seen.size()) << "the removal ends with TERMINATE";
    EXPECT_LT(at("write 0"), terminate) << "the single entry goes to list 0";
    EXPECT_EQ(at("write 2"), seen.size()) << "the other layout is left";
    EXPECT_LT(at("op 192", terminate), seen.size()) << "the slot count is asked again";
    EXPECT_LT(at("op 193", terminate), seen.size()) << "the slot mask is asked again";
    EXPECT_LT(at("read 2", terminate), seen.size()) << "the layout now on the tab is read";
    EXPECT_EQ(at("op 233", terminate), seen.size()) << "the features are not asked";
    EXPECT_EQ(at("read 32", terminate), seen.size()) << "the proximity record is not read";
    const std::vector<recording_bus::frame> sent = b.bus->sent();
    const auto init = std::find_if(sent.begin(), sent.end(), [](const auto& f) { return (f.data & 0xFFFF) == 0xA500; });
    ASSERT_NE(init, sent.end());
    EXPECT_TRUE(init->flags & bus_send_flags::send_twice) << "INITIALISE goes out twice";
    EXPECT_EQ(page->tab_bar()->currentIndex(), 1) << "the page stays on the tab";
    EXPECT_EQ(page->tab_bar()->tabText(1), "Layout 12");
    EXPECT_EQ(twin->table_byte(0, 0), 0);
}

// A layout removed from the panel stays removed: the next full write sends
// its slot as the single entry 0, not the removed layout's entries.
TEST_F(Bt40Page, AFullWriteAfterARemoveSendsTheRemovedSlotAsEmpty)
{
    two_layouts();
    read();
    show_tab(1);  // slot 0, read with its 20 entries
    ASSERT_TRUE(wait_for([&] { return held().layouts[0].loaded; }));
    ASSERT_EQ(held().layouts[0].image[0], 20);
    ASSERT_TRUE(page->remove_layout->isEnabled());
    page->remove_layout->click();
    ASSERT_EQ(twin->table_byte(0, 0), 0);
    const auto before = page_services().full_write_pending;
    page_services().full_write_pending = [](CDALIDevice&) { return true; };
    page->general()->beep->click();
    write();
    page_services().full_write_pending = before;
    ASSERT_EQ(page->operation_result, 1) << wstring_to_utf8(page->last_message());
    EXPECT_EQ(twin->table_byte(0, 0), 0) << "slot 0 went as the single entry 0";
    EXPECT_EQ(twin->table_byte(2, 1), 12) << "the other layout stays";
}

// A full write that fails part-way still sends everything after the failure
// and reports the failure; after an import each layout's picture becomes the
// panel's own as soon as that layout is on the panel.
TEST_F(Bt40Page, AFullWriteGoesOnPastAFailureAndOwnsEachWrittenLayoutsPicture)
{
    const struct {
        const char* name;
        std::optional<int> failing_list;  // the list whose block write fails
        bool features_fail;               // FB FB A9 cannot be sent
        bool first_picture_owned;         // layout 11, slot 0
    } cases[] = {
        {"the first layout's list fails", 0, false, false},
        {"the features frame fails", std::nullopt, true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        two_layouts();
        twin->table_byte(1, 0) = 9;   // free slots with stale bytes
        twin->table_byte(31, 0) = 9;
        read();
        ASSERT_EQ(page->operation_result, 1) << wstring_to_utf8(page->last_message());
        show_tab(1);
        ASSERT_TRUE(wait_for([&] { return held().layouts[0].loaded; }));
        show_tab(0);
        std::vector<std::filesystem::path> imported;
        for (int number : {11, 12}) {
            imported.push_back(layout_picture_path(number, 0, true));
            QImage picture(200, 320, QImage::Format_RGB32);
            picture.fill(Qt::blue);
            ASSERT_TRUE(picture.save(QString::fromStdString(imported.back().string()), "PNG"));
        }
        device->imported_settings = true;
        int selected = -1;
        b.bus->intercept_with_dtr = [&](int, uint32_t data, int dtr) -> std::optional<int> {
            if ((data & 0xFFFF) == 0x0750) selected = dtr;  // FB FB 50: list selected
            if ((data & 0xFFFF) == 0x0753 && c.failing_list && selected == *c.failing_list)
                return recording_bus::bus_error;  // FB FB 53: block write begins
            if ((data & 0xFFFF) == 0x07A9 && c.features_fail) return recording_bus::bus_error;
            return std::nullopt;
        };
        b.bus->clear();
        const auto before = page_services().full_write_pending;
        page_services().full_write_pending = [](CDALIDevice&) { return true; };
        page->general()->beep->click();
        write();
        page_services().full_write_pending = before;
        b.bus->intercept_with_dtr = nullptr;
        device->imported_settings = false;
        EXPECT_EQ(page->operation_result, 0) << "the write is reported as failed";
        EXPECT_GE(b.bus->count(0x07, 0x83), 1u) << "the start layout is still sent";
        EXPECT_EQ(twin->table_byte(1, 0), 0) << "a later free slot still goes as an empty layout";
        EXPECT_EQ(twin->table_byte(31, 0), 0) << "so does the last slot";
        EXPECT_EQ(std::filesystem::exists(layout_picture_path(11, -1, false)), c.first_picture_owned);
        EXPECT_EQ(std::filesystem::exists(imported[0]), !c.first_picture_owned);
        EXPECT_TRUE(std::filesystem::exists(layout_picture_path(12, -1, false))) << "layout 12 went out";
        EXPECT_FALSE(std::filesystem::exists(imported[1]));
        for (int number : {11, 12}) {
            std::filesystem::remove(layout_picture_path(number, -1, false));
            std::filesystem::remove(layout_picture_path(number, 0, true));
        }
    }
}

// The page's slot operations over what the panel holds: slots 0 and 2 used
// of 32, layout numbers 255 and 12.
TEST_F(Bt40Page, TheSlotOperationsCountWhatThePanelHolds)
{
    twin->table_byte(0, 1) = 255;
    twin->table_byte(2, 0) = 4;
    twin->table_byte(2, 1) = 12;
    read();
    ASSERT_EQ(page->operation_result, 1) << wstring_to_utf8(page->last_message());
    EXPECT_EQ(page->visible_slot_mask(), 0b101u);
    EXPECT_EQ(page->visible_layout_count(), 2);
    EXPECT_EQ(page->tab_to_slot(1), 2);
    EXPECT_EQ(page->tab_to_slot(2), -1);
    EXPECT_EQ(page->nth_used_slot(0), 0);
    EXPECT_EQ(page->count_used_slots_below(2), 1);
    EXPECT_EQ(page->count_visible_slots_below(32), 2);
    EXPECT_TRUE(page->is_slot_used(2));
    EXPECT_FALSE(page->is_slot_used(1));
    EXPECT_EQ(page->find_free_slot(1), 1);
    EXPECT_EQ(page->find_free_slot(2), 3) << "the second free slot";
    EXPECT_EQ(page->find_second_part(0), -1) << "a header read leaves the record unloaded";
    EXPECT_EQ(page->next_free_layout_number(255), 1) << "255 is taken, the count wraps to 1";
    EXPECT_EQ(page->next_free_layout_number(12), 13);
    uint32_t mask = 0;
    EXPECT_TRUE(page->query_layout_slot_mask(mask));
    EXPECT_EQ(mask, 0b101u);
    held().layout_slot_mask = 0xFFFFFFFFu;
    EXPECT_EQ(page->find_free_slot(1), -1) << "every slot used";
}

TEST_F(Bt40Page, TheActiveLayoutIsShownSetAndPolled)
{
    settings_features().device_supports_feature = [](const CDALIDevice&, int f) {
        return f == 50 || f == 51 || f == 53 || f == 54;
    };
    two_layouts();
    std::atomic<int> shown{2}, set_frames{0}, queries{0};
    b.bus->intercept = [&](int type, uint32_t data) -> std::optional<int> {
        if (type != sim_message::frame25) return std::nullopt;
        const auto k = BaseSimulatedDevice::decode_korrel_frame(data);
        if (k.kind == -1) return std::nullopt;
        if (k.command == 0xC7) {
            ++queries;
            return shown.load();
        }
        if (k.command == 0x86) ++set_frames;
        return std::nullopt;
    };
    read();
    ASSERT_EQ(page->operation_result, 1) << wstring_to_utf8(page->last_message());
    EXPECT_EQ(page->active_layout(), 2);
    EXPECT_TRUE(page->active_box->isVisibleTo(page.get()));
    EXPECT_EQ(page->active_number->text(), "12");
    EXPECT_EQ(page->active_combo->currentText(), "Layout 12");

    page->active_combo->setCurrentIndex(0);
    shown = 0;
    page->set_active->click();
    EXPECT_TRUE(wait_for([&] { return page->active_layout() == 0; }));
    EXPECT_EQ(set_frames, 1);
    EXPECT_EQ(page->active_number->text(), "11");

    // The poll follows the panel; a silent panel shows none.
    page->show();
    shown = 2;
    page->OnTimer();
    EXPECT_TRUE(wait_for([&] { return page->active_layout() == 2; }));
    EXPECT_EQ(page->active_number->text(), "12");
    shown = -1;
    page->OnTimer();
    EXPECT_TRUE(wait_for([&] { return page->active_layout() == -1; }));
    EXPECT_EQ(page->active_combo->currentIndex(), -1);
    b.bus->intercept = nullptr;

    // Without the feature nothing is asked.
    settings_features().device_supports_feature = [](const CDALIDevice&, int f) { return f == 50; };
    const int asked = queries;
    page->OnTimer();
    page->set_active->click();
    QApplication::processEvents();
    EXPECT_EQ(queries, asked);
}

TEST(Bt40Preview, DrawsTheButtons)
{
    page_test_app();
    layout_record r;
    r.loaded = true;
    const uint8_t bytes[] = {36, 1, 2, 255, 0, 0, 50, 50, 0, 0, 0, 0, 1, 0, 0, 0, 50, 50, 0, 50};
    std::copy(std::begin(bytes), std::end(bytes), r.image.begin());
    bt40_preview::input in;
    in.main = &r;
    const QImage image = bt40_preview::draw(in);
    const QRect screen = bt40_preview::screen_area;
    const QColor fill = image.pixelColor(screen.x() + 5, screen.y() + 5);
    EXPECT_NE(fill, image.pixelColor(screen.right() - 5, screen.y() + 5)) << "button 1 drawn, its right free";
    in.hints = false;
    const QImage plain = bt40_preview::draw(in);
    EXPECT_NE(fill, plain.pixelColor(screen.x() + 5, screen.y() + 5)) << "no hints: no buttons";
    // The second button is 0 wide: skipped.
    EXPECT_EQ(image.pixelColor(screen.x() + 75, screen.bottom() - 5), plain.pixelColor(screen.x() + 75, screen.bottom() - 5));
}

// The panel's picture is scaled by the screen's DPI over its own
// resolution, and the screen area (49, 45, 144 x 226 of the picture) with
// it: at 144 DPI over a 96 DPI picture everything is half as large again.
TEST(Bt40Preview, ThePanelPictureAndItsScreenFollowTheScreensResolution)
{
    page_test_app();
    QImage panel(242, 316, QImage::Format_ARGB32);
    panel.fill(qRgb(0xE0, 0xE0, 0xE0));
    panel.setDotsPerMeterX(3780);  // 96 DPI
    panel.setDotsPerMeterY(3780);
    QImage picture(200, 320, QImage::Format_RGB32);
    picture.fill(qRgb(0, 0, 255));
    layout_record r;
    r.loaded = true;
    struct dpi_case {
        double dpi_x, dpi_y;
        QSize size;
        QRectF screen;
    };
    for (const dpi_case c : {dpi_case{96, 96, {242, 316}, {49, 45, 144, 226}},
                             dpi_case{144, 144, {363, 474}, {73.5, 67.5, 216, 339}},
                             dpi_case{192, 96, {484, 316}, {98, 45, 288, 226}}}) {
        SCOPED_TRACE(c.dpi_x);
        bt40_preview::input in;
        in.background = panel;
        in.screen_dpi_x = c.dpi_x;
        in.screen_dpi_y = c.dpi_y;
        EXPECT_EQ(bt40_preview::draw(in).size(), c.size) << "the picture alone";
        EXPECT_EQ(bt40_preview::scaled_screen_area(in), c.screen);
        in.main = &r;
        in.picture = picture;
        in.hints = false;
        const QImage image = bt40_preview::draw(in);
        ASSERT_EQ(image.size(), c.size);
        const QRect inner = c.screen.toRect().adjusted(2, 2, -2, -2);
        for (const QPoint at : {inner.topLeft(), inner.bottomRight()})
            EXPECT_EQ(image.pixelColor(at), QColor(0, 0, 255)) << at.x() << "," << at.y();
        for (const QPoint at : {inner.topLeft() - QPoint(4, 4), inner.bottomRight() + QPoint(4, 4)})
            EXPECT_EQ(image.pixelColor(at), QColor(0xE0, 0xE0, 0xE0)) << at.x() << "," << at.y();
    }
}

// A layout picture that carries a colour profile is shown as the profile
// says: a grey of 128 in linear light is about 188 in sRGB; a file without
// a profile keeps its pixels.
TEST(Bt40Preview, ALayoutPictureWithAColourProfileIsColourCorrected)
{
    page_test_app();
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("bt40_colour_" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    struct profile_case {
        const char* what;
        bool linear;
        int grey;
    };
    for (const profile_case c : {profile_case{"linear light", true, 188}, profile_case{"no profile", false, 128}}) {
        SCOPED_TRACE(c.what);
        QImage stored(200, 320, QImage::Format_RGB32);
        stored.fill(qRgb(128, 128, 128));
        if (c.linear) stored.setColorSpace(QColorSpace(QColorSpace::Primaries::SRgb, QColorSpace::TransferFunction::Linear));
        const std::filesystem::path file = folder / (std::string(c.linear ? "linear" : "plain") + ".png");
        ASSERT_TRUE(stored.save(QString::fromStdString(file.string()), "PNG"));
        const QImage shown = bt40_preview::load_picture(file, {});
        ASSERT_FALSE(shown.isNull());
        EXPECT_NEAR(qGray(shown.pixel(100, 160)), c.grey, 2);
    }
    std::filesystem::remove_all(folder);
}

TEST_F(Bt40Page, DISABLED_LayoutEditorScreenshot)
{
    const char* folder = std::getenv("DEVICE_PAGE_SCREENSHOT_DIR");
    ASSERT_TRUE(folder) << "DEVICE_PAGE_SCREENSHOT_DIR names the artefacts folder";
    ASSERT_NE(QGuiApplication::platformName(), "offscreen") << "the screenshot needs a display";
    two_layouts();
    read();
    ASSERT_EQ(page->operation_result, 1) << wstring_to_utf8(page->last_message());
    page->show();
    show_tab(1);
    DALITouchBT40LayoutPanel* l = page->layout_panel();
    ASSERT_TRUE(l && held().layouts[0].loaded);
    l->add->click();
    l->centre_x->setText("70");
    l->centre_y->setText("75");
    l->width->setText("40");
    l->height->setText("30");
    page->draw_layout_preview();
    for (int i = 0; i < 25; ++i) QApplication::processEvents(QEventLoop::AllEvents, 20);
    const QPixmap shot = page->grab();
    std::filesystem::create_directories(folder);
    const std::filesystem::path target = std::filesystem::path(folder) / "bt40_layout_editor_xvfb.png";
    ASSERT_TRUE(shot.save(QString::fromStdString(target.string()), "PNG"));
    EXPECT_GT(std::filesystem::file_size(target), 2000u);
}

TEST(Bt40AddLayoutDialog, ShowsTheOptionsOfTheChosenEntry)
{
    page_test_app();
    DALITouchBT40AddLayoutDialog d({L"Empty Layout - 12 buttons", L"Empty Layout - 24 buttons", L"6 Button Layout",
                                    L"Color Temperature Layout", L"RGB Scene Layout", L"7 Button Layout",
                                    L"RGB Scene Layout with address selection", L"copy Layout 11", L"Import from file…"});
    d.second_empty_entry = true;
    d.rotation_allowed = true;
    EXPECT_EQ(DALITouchBT40AddLayoutDialog::dialog_id, 292);
    EXPECT_TRUE(d.take_picture) << "untouched, the picture comes along";
    struct shown {
        int entry;
        bool picture, rotation;
        const char* text;
    };
    for (const shown& c : {shown{1, false, false, ""}, shown{2, true, false, "Use standard layout picture"},
                           shown{3, true, true, "Use standard layout picture"}, shown{7, true, false, "Copy layout picture"},
                           shown{8, true, false, "Copy layout picture"},
                           shown{0, false, false, ""}}) {
        d.entries->setCurrentIndex(c.entry);
        EXPECT_EQ(d.selected_index, c.entry);
        EXPECT_EQ(d.picture->isVisibleTo(&d), c.picture) << c.entry;
        EXPECT_EQ(d.rotation->isVisibleTo(&d), c.rotation) << c.entry;
        if (c.picture) EXPECT_EQ(d.picture->text(), c.text);
    }
    d.rotation_allowed = false;
    d.entries->setCurrentIndex(3);
    EXPECT_FALSE(d.rotation->isVisibleTo(&d)) << "without rotation support never";
    d.rotation->setCurrentIndex(2);
    EXPECT_EQ(d.rotation_index, 2);
}

TEST_F(Bt40Page, AddingATemplateAPairAndAnExportedLayoutWritesThemIntoFreeSlots)
{
    two_layouts();
    read();
    ASSERT_EQ(page->operation_result, 1) << wstring_to_utf8(page->last_message());
    const std::vector<std::wstring> choices = page->add_layout_choices();
    ASSERT_EQ(choices.size(), 10u);
    EXPECT_EQ(choices[1], L"Empty Layout - 24 buttons");
    EXPECT_EQ(choices[5], L"7 Button Layout");
    EXPECT_EQ(choices[7], L"copy Layout 11");

    // "7 Button Layout" takes the lowest free slot and its own number, and
    // its picture.
    std::filesystem::remove(layout_picture_path(4, -1, false));
    ASSERT_TRUE(page->add_layout(5, 0, true));
    EXPECT_EQ(QImage(QString::fromStdString(layout_picture_path(4, -1, false).string())).size(), QSize(200, 320));
    EXPECT_EQ(twin->table_byte(1, 0), 0x84);
    EXPECT_EQ(twin->table_byte(1, 1), 4);
    EXPECT_EQ(twin->table_byte(1, 2), 8);
    EXPECT_EQ(twin->table_byte(1, 3), 255);
    EXPECT_EQ(twin->table_byte(1, 4 + 16 * 7 + 12), 0x1a);
    EXPECT_EQ(page->tab_bar()->count(), 4) << "the page read the panel again";
    EXPECT_EQ(page->tab_bar()->tabText(2), "Layout 4");

    // The empty pair: two slots, one number, parts 0 and 1, one tab.
    ASSERT_TRUE(page->add_layout(1, 0, false));
    EXPECT_EQ(twin->table_byte(3, 0), 4);
    EXPECT_EQ(twin->table_byte(4, 0), 4);
    EXPECT_EQ(twin->table_byte(3, 1), 1);
    EXPECT_EQ(twin->table_byte(4, 1), 1);
    EXPECT_EQ(twin->table_byte(3, 3), 0);
    EXPECT_EQ(twin->table_byte(4, 3), 1);
    EXPECT_EQ(page->tab_bar()->count(), 5);

    // Export "Layout 11", then import it: a new slot with the same buttons
    // under the lowest free number.
    show_tab(1);
    ASSERT_TRUE(held().layouts[0].loaded);
    const std::filesystem::path file = std::filesystem::temp_directory_path() / "bt40_export_test.xml";
    ASSERT_TRUE(page->export_layout(file));
    pugi::xml_document doc;
    ASSERT_TRUE(doc.load_file(file.c_str()));
    EXPECT_STREQ(doc.document_element().name(), "dali-bt-layout");
    ASSERT_TRUE(page->add_layout(static_cast<int>(page->add_layout_choices().size()) - 1, 0, false, file));
    std::filesystem::remove(file);
    EXPECT_EQ(twin->table_byte(5, 1), 2);
    for (size_t i = 4; i < 20; ++i) EXPECT_EQ(twin->table_byte(5, i), twin->table_byte(0, i)) << i;
}

// A layout imported from a file with "copy the picture" brings the file's
// picture as the picture of its new number; the temporary file the picture
// was read into is gone afterwards.
TEST_F(Bt40Page, AnImportedLayoutBringsItsPicture)
{
    two_layouts();
    read();
    ASSERT_EQ(page->operation_result, 1) << wstring_to_utf8(page->last_message());
    const std::filesystem::path own = layout_picture_path(11, -1, false), added = layout_picture_path(1, -1, false);
    QImage red(200, 320, QImage::Format_RGB32);
    red.fill(Qt::red);
    ASSERT_TRUE(red.save(QString::fromStdString(own.string()), "PNG"));
    std::filesystem::remove(added);
    show_tab(1);
    const std::filesystem::path file = std::filesystem::temp_directory_path() / ("bt40_import_picture_" + std::to_string(::getpid()) + ".xml");
    ASSERT_TRUE(page->export_layout(file));
    std::filesystem::remove(own);
    ASSERT_TRUE(page->add_layout(static_cast<int>(page->add_layout_choices().size()) - 1, 0, true, file));
    std::filesystem::remove(file);
    EXPECT_EQ(twin->table_byte(1, 1), 1) << "the lowest free number";
    const QImage back(QString::fromStdString(added.string()));
    ASSERT_FALSE(back.isNull());
    EXPECT_EQ(back.pixelColor(100, 160), QColor(Qt::red));
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(platform::temp_folder(), ec))
        EXPECT_NE(entry.path().filename().string().substr(0, 3), "dc_") << entry.path();
    std::filesystem::remove(added);
}

// "Export Layout…" through the real save dialog: the two filters, a name
// typed without extension saved as ".xml", the layout's picture file in the
// export byte for byte, no file after Cancel, and an existing file kept when
// the question about replacing it is answered No.
TEST_F(Bt40Page, ExportLayoutGoesThroughTheSaveDialog)
{
    two_layouts();
    read();
    ASSERT_EQ(page->operation_result, 1) << wstring_to_utf8(page->last_message());
    show_tab(1);
    ASSERT_TRUE(held().layouts[0].loaded);
    const std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("bt40_export_dialog_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    // The picture of "Layout 11": any bytes, read back as they are.
    QByteArray picture;
    for (int i = 0; i < 5000; ++i) picture.append(char((i * 7 + 3) & 0xFF));
    const std::filesystem::path picture_file = layout_picture_path(11, -1, false);
    std::filesystem::create_directories(picture_file.parent_path());
    {
        QFile out(QString::fromStdString(picture_file.string()));
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        ASSERT_EQ(out.write(picture), picture.size());
    }

    QStringList filters;
    bool answered = false;
    QTimer::singleShot(0, [&] {
        auto* d = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        if (!d) return;
        filters = d->nameFilters();
        d->selectFile(QString::fromStdString((dir / "exported").string()));
        static_cast<QDialog*>(d)->done(QDialog::Accepted);
        answered = true;
    });
    page->export_button->click();
    ASSERT_TRUE(answered) << "a save dialog was shown";
    EXPECT_EQ(filters.join(" | ").toStdString(), "Device settings(*.xml) | All files (*.*)");
    EXPECT_FALSE(std::filesystem::exists(dir / "exported"));
    const std::filesystem::path saved = dir / "exported.xml";
    ASSERT_TRUE(std::filesystem::exists(saved)) << "the name typed without extension is saved as .xml";
    pugi::xml_document doc;
    ASSERT_TRUE(doc.load_file(saved.c_str()));
    EXPECT_STREQ(doc.document_element().name(), "dali-bt-layout");
    const pugi::xml_node layout = doc.document_element().child("layout");
    EXPECT_EQ(layout.attribute("number").as_int(-1), 11);
    EXPECT_EQ(QByteArray::fromBase64(QByteArray(layout.child("picture").text().get())), picture);

    // Cancel writes nothing.
    QTimer::singleShot(0, [] {
        if (auto* d = qobject_cast<QFileDialog*>(QApplication::activeModalWidget())) d->reject();
    });
    page->export_button->click();
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir), std::filesystem::directory_iterator()), 1);

    // An existing file: the dialog asks first, and No keeps the file.
    {
        QFile out(QString::fromStdString(saved.string()));
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write("kept");
    }
    bool asked = false;
    QTimer::singleShot(0, [&] {
        auto* d = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        if (!d) return;
        d->selectFile(QString::fromStdString(saved.string()));
        QTimer::singleShot(0, [&] {
            if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
                asked = true;
                box->button(QMessageBox::No)->click();
            }
        });
        static_cast<QDialog*>(d)->accept();  // the dialog's own OK
        if (d->isVisible()) d->reject();
    });
    page->export_button->click();
    EXPECT_TRUE(asked) << "the dialog asks before replacing a file";
    QFile kept(QString::fromStdString(saved.string()));
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), QByteArray("kept"));
    std::filesystem::remove_all(dir);
    std::filesystem::remove(picture_file);
}

TEST_F(Bt40Page, MacrosOfTheProximityEventAndOfAButtonGoBackAsEdited)
{
    settings_features().device_supports_feature = [](const CDALIDevice&, int f) {
        return f == 50 || f == 51 || f == 54 || f == 55;
    };
    two_layouts();
    twin->table_store[12] |= S::proximity_enabled;
    // The proximity event: "Macro M1: Go Home" with its two bytes.
    const uint8_t record[] = {22, 0xFF, 1, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0x08, 0, 0, 1, 0xFF, 0x60, 0xFF, 1, 0xFF, 0, 0xFF, 7, 9};
    for (size_t i = 0; i < sizeof record; ++i) twin->table_byte(32, i) = record[i];
    // Layout 11's button sends the user-defined list M5 as CmdX.
    const uint8_t macro[] = {0x03, 0x00, 0xFF, 0x05, 10, 0x80};  // RECALL MAX to all, 1 s, end
    twin->table_byte(0, 0) = 20 + sizeof macro;
    twin->table_byte(0, 4 + 8) = 5;
    twin->table_byte(0, 4 + 10) = 0x20;
    twin->table_byte(0, 4 + 14) = 0;
    for (size_t i = 0; i < sizeof macro; ++i) twin->table_byte(0, 20 + i) = macro[i];
    read();
    ASSERT_EQ(page->operation_result, 1) << wstring_to_utf8(page->last_message());
    DALITouchBT40GeneralPanel* g = page->general();
    EXPECT_EQ(g->command->currentText(), "Macro M1: Go Home");
    EXPECT_EQ(g->command->findText("Makro 12: Send XY Colour") >= 0, true) << "feature 55 offers all twelve";
    // The macro's editor is the one tab of tab control 1193.
    QTabWidget* macro_tabs = nullptr;
    for (QTabWidget* t : g->findChildren<QTabWidget*>())
        if (t->property("dlg_item_id").toInt() == 1193) macro_tabs = t;
    ASSERT_TRUE(macro_tabs);
    ASSERT_EQ(macro_tabs->count(), 1);
    EXPECT_EQ(macro_tabs->tabText(0), "Proximity Event Macro Settings");
    EXPECT_TRUE(macro_tabs->isVisibleTo(g)) << "a macro entry shows it";
    g->beep->click();
    write();
    ASSERT_EQ(page->operation_result, 1) << wstring_to_utf8(page->last_message());
    EXPECT_EQ(twin->table_byte(32, 0), 22);
    EXPECT_EQ(twin->table_byte(32, 20), 7);
    EXPECT_EQ(twin->table_byte(32, 21), 9);

    // "Macro M4: DALI-Reset" carries one byte.
    const int reset = g->command->findText("Macro M4: DALI-Reset");
    ASSERT_GE(reset, 0);
    g->command->setCurrentIndex(reset);
    emit g->command->activated(reset);
    write();
    ASSERT_EQ(page->operation_result, 1) << wstring_to_utf8(page->last_message());
    EXPECT_EQ(twin->table_byte(32, 4 + 8), 4);
    EXPECT_EQ(twin->table_byte(32, 4 + 10), 0x60);
    EXPECT_EQ(twin->table_byte(32, 0), 21);

    show_tab(1);
    DALITouchBT40LayoutPanel* l = page->layout_panel();
    ASSERT_TRUE(l && held().layouts[0].loaded);
    EXPECT_EQ(l->x.command->currentText(), "Macro M5: User Defined Command List");
    EXPECT_TRUE(l->macro_tabs->isVisibleTo(page.get()));
    l->width->setText("20");
    write();
    ASSERT_EQ(page->operation_result, 1) << wstring_to_utf8(page->last_message());
    EXPECT_EQ(twin->table_byte(0, 4 + 2), 20);
    EXPECT_EQ(twin->table_byte(0, 0), 20 + sizeof macro);
    for (size_t i = 0; i < sizeof macro; ++i) EXPECT_EQ(twin->table_byte(0, 20 + i), macro[i]) << i;
}

// A link takes only its target: the button's macro flag, its macro bytes
// and the record's length stay, also when another button is stored after
// it. A "Finder LED toggle" button (function 26) keeps the destinations it
// was loaded with: A5 (2 x 5 + 1 = 0x0B), group 0 (0x81), broadcast (0xFF).
TEST_F(Bt40Page, ALinkAndAFinderLedButtonKeepWhatTheyDoNotSet)
{
    settings_features().device_supports_feature = [](const CDALIDevice&, int f) {
        return f == 48 || f == 50 || f == 51 || f == 54 || f == 55;
    };
    const uint8_t macro[] = {0x03, 0x00, 0xFF, 0x05, 10, 0x80};  // user list M5: RECALL MAX to all, 1 s, end
    const uint8_t destinations[] = {0x0B, 0x81, 0xFF};
    const auto seed = [&] {
        two_layouts();
        twin->table_byte(0, 0) = 20 + sizeof macro;
        twin->table_byte(0, 4 + 8) = 5;
        twin->table_byte(0, 4 + 10) = 0x20;
        twin->table_byte(0, 4 + 14) = 0;
        for (size_t i = 0; i < sizeof macro; ++i) twin->table_byte(0, 20 + i) = macro[i];
        for (size_t k = 0; k < 3; ++k) twin->table_byte(0, 4 + 5 + k) = destinations[k];
    };
    seed();
    read();
    show_tab(1);
    DALITouchBT40LayoutPanel* l = page->layout_panel();
    ASSERT_TRUE(l && held().layouts[0].loaded);
    const auto pick = [](QComboBox* combo, int data) {
        const int i = combo->findData(data);
        ASSERT_GE(i, 0) << data;
        combo->setCurrentIndex(i);
        emit combo->activated(i);
    };

    ASSERT_TRUE(l->link->isEnabled());
    l->link->click();
    pick(l->link_target, 2);
    write();
    ASSERT_EQ(page->operation_result, 1) << wstring_to_utf8(page->last_message());
    EXPECT_EQ(twin->table_byte(0, 4 + 4), 0x82);
    EXPECT_EQ(twin->table_byte(0, 4 + 10) & 0x20, 0x20) << "the macro flag stays";
    EXPECT_EQ(twin->table_byte(0, 0), 20 + sizeof macro) << "the length stays";
    for (size_t i = 0; i < sizeof macro; ++i) EXPECT_EQ(twin->table_byte(0, 20 + i), macro[i]) << i;

    // A second button stored after it: the link's list is packed behind the
    // two buttons, not dropped.
    l->add->click();
    write();
    ASSERT_EQ(page->operation_result, 1) << wstring_to_utf8(page->last_message());
    EXPECT_EQ(twin->table_byte(0, 2), 2);
    EXPECT_EQ(twin->table_byte(0, 0), 4 + 2 * 16 + sizeof macro);
    EXPECT_EQ(twin->table_byte(0, 4 + 14), 0);
    for (size_t i = 0; i < sizeof macro; ++i) EXPECT_EQ(twin->table_byte(0, 36 + i), macro[i]) << i;

    // Function 26 on the first button: its destinations are written as loaded.
    seed();
    page->bus_command(page_command::read);
    show_tab(1);
    ASSERT_FALSE(l->link->isChecked());
    pick(l->functions, 26);
    write();
    ASSERT_EQ(page->operation_result, 1) << wstring_to_utf8(page->last_message());
    EXPECT_EQ(twin->table_byte(0, 4 + 12), 26);
    for (size_t k = 0; k < 3; ++k) EXPECT_EQ(twin->table_byte(0, 4 + 5 + k), destinations[k]) << k;
}

// A destination selector remembers the group and the short address per
// kind: group 7, then short address 12, then group again shows group 7, and
// the destination is stored as group 7's address byte (0x80 | 7 << 1 | 1).
TEST_F(Bt40Page, ADestinationSelectorRemembersTheGroupAndTheShortAddress)
{
    two_layouts();
    read();
    show_tab(1);
    DALITouchBT40LayoutPanel* l = page->layout_panel();
    ASSERT_TRUE(l && held().layouts[0].loaded);
    const auto pick = [](QComboBox* combo, int index) {
        ASSERT_LT(index, combo->count());
        combo->setCurrentIndex(index);
        emit combo->activated(index);
    };
    QComboBox *kind = l->destination_kind[0], *number = l->destination_number[0];
    pick(kind, 1);  // group
    pick(number, 7);
    pick(kind, 2);  // short address
    EXPECT_EQ(number->currentIndex(), 4) << "A4, the address the button was loaded with";
    pick(number, 12);
    pick(kind, 1);
    EXPECT_EQ(number->currentIndex(), 7);
    pick(kind, 2);
    EXPECT_EQ(number->currentIndex(), 12);
    pick(kind, 1);
    write();
    ASSERT_EQ(page->operation_result, 1) << wstring_to_utf8(page->last_message());
    EXPECT_EQ(twin->table_byte(0, 4 + 5), 0x8F);
}

TEST_F(Bt40Page, ALayoutPictureIsCutAddedMovedWithItsNumberAndDeleted)
{
    two_layouts();
    read();
    show_tab(1);
    ASSERT_TRUE(held().layouts[0].loaded);
    EXPECT_FALSE(page->delete_picture->isEnabled());
    const std::filesystem::path source = std::filesystem::temp_directory_path() / "bt40_source_picture.png";
    QImage square(400, 400, QImage::Format_RGB32);
    square.fill(Qt::darkGreen);
    ASSERT_TRUE(square.save(QString::fromStdString(source.string()), "PNG"));
    ASSERT_TRUE(page->add_layout_picture(source));
    std::filesystem::remove(source);
    const std::filesystem::path eleven = layout_picture_path(11, -1, false);
    ASSERT_TRUE(std::filesystem::exists(eleven));
    EXPECT_EQ(QImage(QString::fromStdString(eleven.string())).size(), QSize(200, 320));
    EXPECT_TRUE(page->delete_picture->isEnabled());
    EXPECT_EQ(page->current_picture(), eleven);

    // A new number takes the picture along (the question answered yes).
    DALITouchBT40LayoutPanel* l = page->layout_panel();
    l->number->setText("13");
    emit l->number->textEdited(l->number->text());
    write();
    ASSERT_EQ(page->operation_result, 1) << wstring_to_utf8(page->last_message());
    EXPECT_EQ(twin->table_byte(0, 1), 13);
    const std::filesystem::path thirteen = layout_picture_path(13, -1, false);
    EXPECT_TRUE(std::filesystem::exists(thirteen));
    EXPECT_FALSE(std::filesystem::exists(eleven));

    page->on_delete_layout_picture();
    EXPECT_FALSE(std::filesystem::exists(thirteen));
    EXPECT_FALSE(page->delete_picture->isEnabled());
}

// A chosen picture is cut to 200 : 320 from its middle and scaled
// bicubically. A 400 x 400 picture with red strips 75 pixels wide left and
// right keeps only its blue middle 250 x 400. Cubic convolution (Keys'
// kernel, a = -0.5) reproduces a quadratic exactly: a 10 x 16 picture whose
// red is 12 (x - 4.5)^2 shows 12 (u - 4.5)^2 at every target pixel whose
// kernel lies inside the picture, u = (X + 0.5) / 20 - 0.5 being the source
// position of target column X; straight-line interpolation between the
// pixels is up to 3 off there.
TEST_F(Bt40Page, AnAddedLayoutPictureIsCutFromItsMiddleAndScaledBicubically)
{
    two_layouts();
    read();
    show_tab(1);
    ASSERT_TRUE(held().layouts[0].loaded);
    const auto added = [this](const QImage& picture) {
        const std::filesystem::path source =
            std::filesystem::temp_directory_path() / ("bt40_cut_source_" + std::to_string(::getpid()) + ".png");
        EXPECT_TRUE(picture.save(QString::fromStdString(source.string()), "PNG"));
        EXPECT_TRUE(page->add_layout_picture(source));
        std::filesystem::remove(source);
        QImage written(QString::fromStdString(layout_picture_path(11, -1, false).string()));
        page->on_delete_layout_picture();
        return written;
    };

    QImage square(400, 400, QImage::Format_RGB32);
    square.fill(Qt::blue);
    for (int y = 0; y < 400; ++y)
        for (int x = 0; x < 75; ++x) {
            square.setPixel(x, y, qRgb(255, 0, 0));
            square.setPixel(399 - x, y, qRgb(255, 0, 0));
        }
    const QImage cut = added(square);
    ASSERT_EQ(cut.size(), QSize(200, 320));
    for (const int x : {0, 2, 100, 197, 199}) EXPECT_EQ(QColor(cut.pixel(x, 160)), QColor(Qt::blue)) << x;

    QImage curve(10, 16, QImage::Format_RGB32);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 10; ++x) curve.setPixel(x, y, qRgb(int(12 * (x - 4.5) * (x - 4.5)), 0, 0));
    const QImage scaled = added(curve);
    ASSERT_EQ(scaled.size(), QSize(200, 320));
    for (int x = 40; x < 160; x += 3) {
        const double u = (x + 0.5) / 20 - 0.5;
        EXPECT_NEAR(qRed(scaled.pixel(x, 160)), 12 * (u - 4.5) * (u - 4.5), 1.0) << "column " << x;
    }
    EXPECT_FALSE(DALITouchBT40Properties::save_layout_picture(QImage(), layout_picture_path(11, -1, false)));
    EXPECT_FALSE(std::filesystem::exists(layout_picture_path(11, -1, false)));
}

// A chosen picture with a colour profile is stored converted to sRGB: a
// grey of 128 in linear light is written as about 188; a file without a
// profile keeps its pixels.
TEST_F(Bt40Page, AnAddedLayoutPictureIsStoredInSrgb)
{
    two_layouts();
    read();
    show_tab(1);
    ASSERT_TRUE(held().layouts[0].loaded);
    const struct {
        const char* what;
        bool linear;
        int grey;
    } cases[] = {{"linear light", true, 188}, {"no profile", false, 128}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::filesystem::path source =
            std::filesystem::temp_directory_path() / ("bt40_profile_source_" + std::to_string(::getpid()) + ".png");
        QImage grey(400, 640, QImage::Format_RGB32);
        grey.fill(qRgb(128, 128, 128));
        if (c.linear) grey.setColorSpace(QColorSpace(QColorSpace::Primaries::SRgb, QColorSpace::TransferFunction::Linear));
        ASSERT_TRUE(grey.save(QString::fromStdString(source.string()), "PNG"));
        ASSERT_TRUE(page->add_layout_picture(source));
        std::filesystem::remove(source);
        const std::filesystem::path stored = layout_picture_path(11, -1, false);
        QImage written;
        ASSERT_TRUE(written.load(QString::fromStdString(stored.string())));
        EXPECT_EQ(written.size(), QSize(200, 320));
        EXPECT_NEAR(qGray(written.pixel(100, 160)), c.grey, 2);
        const QColorSpace space = written.colorSpace();
        EXPECT_TRUE(!space.isValid() || space == QColorSpace(QColorSpace::SRgb)) << "the file is plain sRGB";
        page->on_delete_layout_picture();
    }
}

TEST_F(Bt40Page, OfflineUnreadLayoutsAreEditedAsEmptyOnlineTheyStayUnread)
{
    two_layouts();
    read();
    ASSERT_EQ(page->operation_result, 1) << wstring_to_utf8(page->last_message());
    // Online, a tab reads its own layout and leaves the others unread.
    show_tab(2);
    EXPECT_TRUE(held().layouts[2].loaded);
    EXPECT_FALSE(held().layouts[0].loaded);
    show_tab(0);
    EXPECT_FALSE(held().layouts[0].loaded) << "a skipped read online fills in nothing";
    page_services().work_offline = [] { return true; };
    show_tab(2);
    page_services().work_offline = nullptr;
    EXPECT_TRUE(held().layouts[0].loaded) << "offline the used slots are edited as empty";
    EXPECT_EQ(held().layouts[0].image[0], 4);
    EXPECT_EQ(held().layouts[0].image[1], 11) << "the number read is kept";
    EXPECT_EQ(held().layouts[0].image[2], 0);
    EXPECT_EQ(twin->table_byte(0, 0), 20) << "nothing reached the panel";
    DALITouchBT40LayoutPanel* l = page->layout_panel();
    EXPECT_EQ(l->number->text(), "12");
    EXPECT_EQ(l->button_count->text(), "0/12");
}

TEST_F(Bt40Page, AQzPanelImportsAFileIntoItsCurrentLayoutPair)
{
    two_layouts();
    // One pair: slot 0 the main part of "Layout 11", slot 2 its second part.
    twin->table_byte(0, 3) = 0;
    twin->table_byte(2, 1) = 11;
    twin->table_byte(2, 3) = 1;
    twin->table_store[9] = 0;
    device->article_suffix = "-QZ";
    read();
    ASSERT_EQ(page->tab_bar()->count(), 2) << "the second part has no tab";
    show_tab(1);
    ASSERT_TRUE(held().layouts[0].loaded && held().layouts[2].loaded);
    EXPECT_EQ(page->add_button->text(), QString::fromWCharArray(L"Import Layout…"));
    EXPECT_TRUE(page->add_button->isEnabled());
    EXPECT_FALSE(page->remove_layout->isEnabled());

    // A file of one layout with three buttons: buttons 0 and 2 stay in the
    // main part, button 1 goes to the second.
    layout_record three;
    three.image[0] = 4 + 3 * 16;
    three.image[1] = 7;
    three.image[2] = 3;
    three.image[3] = 255;
    for (size_t k = 0; k < 3; ++k) {
        three.image[4 + 16 * k + 2] = static_cast<uint8_t>(10 + k);  // width tells them apart
        three.image[4 + 16 * k + 12] = 1;
    }
    pugi::xml_document doc;
    three.write_xml(doc.append_child(bt40_layout_xml::file_root));
    const std::filesystem::path file = std::filesystem::temp_directory_path() / "bt40_qz_import.xml";
    ASSERT_TRUE(doc.save_file(file.c_str()));
    b.bus->clear();
    ASSERT_TRUE(page->import_into_current_layout(file));
    std::filesystem::remove(file);
    EXPECT_TRUE(b.bus->sent().empty()) << "the import sends nothing";
    EXPECT_TRUE(page->is_modified());
    EXPECT_EQ(page->layout_panel()->button_count->text(), "3/24");
    write();
    ASSERT_EQ(page->operation_result, 1) << wstring_to_utf8(page->last_message());
    EXPECT_EQ(twin->table_byte(0, 1), 11);
    EXPECT_EQ(twin->table_byte(2, 1), 11);
    EXPECT_EQ(twin->table_byte(0, 2), 2);
    EXPECT_EQ(twin->table_byte(2, 2), 1);
    EXPECT_EQ(twin->table_byte(0, 4 + 2), 10);
    EXPECT_EQ(twin->table_byte(0, 20 + 2), 12);
    EXPECT_EQ(twin->table_byte(2, 4 + 2), 11);
}

// Button 1741 takes its layout file through the open dialog, on a "-QZ"
// panel directly and otherwise after "Import from file…": the filters of
// the layout files, only a file that exists, and a name typed without an
// extension opening that name with ".xml".
class Bt40OpenLayoutFile : public Bt40Page, public ::testing::WithParamInterface<bool> {};

TEST_P(Bt40OpenLayoutFile, ANameTypedWithoutExtensionIsOpenedAsXml)
{
    const bool qz = GetParam();
    two_layouts();
    if (qz) {
        // One pair: slot 0 the main part of "Layout 11", slot 2 its second.
        twin->table_byte(0, 3) = 0;
        twin->table_byte(2, 1) = 11;
        twin->table_byte(2, 3) = 1;
        twin->table_store[9] = 0;
        device->article_suffix = "-QZ";
    }
    read();
    ASSERT_EQ(page->operation_result, 1) << wstring_to_utf8(page->last_message());
    show_tab(1);
    const std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("bt40_open_dialog_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    layout_record three;
    three.image[0] = 4 + 3 * 16;
    three.image[1] = 7;
    three.image[2] = 3;
    three.image[3] = 255;
    for (size_t k = 0; k < 3; ++k) three.image[4 + 16 * k + 12] = 1;
    pugi::xml_document doc;
    three.write_xml(doc.append_child(bt40_layout_xml::file_root));
    ASSERT_TRUE(doc.save_file((dir / "picked.xml").c_str()));

    QStringList filters;
    QString suffix;
    bool must_exist = false, answered = false;
    QTimer answer;
    answer.setInterval(10);
    QObject::connect(&answer, &QTimer::timeout, [&] {
        QWidget* w = QApplication::activeModalWidget();
        if (auto* add = dynamic_cast<DALITouchBT40AddLayoutDialog*>(w)) {
            add->entries->setCurrentIndex(add->entries->count() - 1);
            add->accept();
        } else if (auto* d = qobject_cast<QFileDialog*>(w)) {
            filters = d->nameFilters();
            suffix = d->defaultSuffix();
            must_exist = d->fileMode() == QFileDialog::ExistingFile;
            // Typed into the name field, as a user would.
            d->setDirectory(QString::fromStdString(dir.string()));
            auto* name = d->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
            ASSERT_NE(name, nullptr);
            name->setText(QStringLiteral("picked"));
            static_cast<QDialog*>(d)->done(QDialog::Accepted);
            answered = true;
        } else if (auto* box = qobject_cast<QMessageBox*>(w)) {
            box->reject();
        }
    });
    answer.start();
    page->add_button->click();
    answer.stop();
    ASSERT_TRUE(answered) << "an open dialog was shown";
    EXPECT_EQ(filters.join(" | ").toStdString(), "Device settings(*.xml) | All files (*.*)");
    EXPECT_EQ(suffix.toStdString(), "xml");
    EXPECT_TRUE(must_exist);
    if (qz) {
        EXPECT_EQ(page->layout_panel()->button_count->text(), "3/24") << "the pair took the file's layout";
    } else {
        EXPECT_EQ(twin->table_byte(1, 0), 4 + 3 * 16) << "the new layout is the file's";
        EXPECT_EQ(twin->table_byte(1, 2), 3);
    }
    std::filesystem::remove_all(dir);
}

INSTANTIATE_TEST_SUITE_P(QzAndAddNewLayout, Bt40OpenLayoutFile, ::testing::Bool());

// A file whose one layout cannot be split (a button's macro lies past the
// layout's bytes) ends the import with the split's error; the pair stays.
TEST_F(Bt40Page, AQzImportThatCannotBeSplitSaysSoAndChangesNothing)
{
    two_layouts();
    twin->table_byte(0, 3) = 0;
    twin->table_byte(2, 1) = 11;
    twin->table_byte(2, 3) = 1;
    twin->table_store[9] = 0;
    device->article_suffix = "-QZ";
    read();
    show_tab(1);
    ASSERT_TRUE(held().layouts[0].loaded && held().layouts[2].loaded);
    const QString count_before = page->layout_panel()->button_count->text();

    // Two buttons; button 0's command X is macro 1 (flags bit 5) with its
    // list 100 bytes into a macro area the layout does not have.
    layout_record broken;
    broken.image[0] = 4 + 2 * 16;
    broken.image[1] = 7;
    broken.image[2] = 2;
    broken.image[3] = 255;
    broken.image[4 + 12] = 1;
    broken.image[4 + 8] = 1;
    broken.image[4 + 10] = 0x20;
    broken.image[4 + 14] = 100;
    broken.image[20 + 12] = 1;
    pugi::xml_document doc;
    broken.write_xml(doc.append_child(bt40_layout_xml::file_root));
    const std::filesystem::path file = std::filesystem::temp_directory_path() / "bt40_qz_unsplittable.xml";
    ASSERT_TRUE(doc.save_file(file.c_str()));
    EXPECT_FALSE(page->import_into_current_layout(file));
    std::filesystem::remove(file);
    EXPECT_EQ(page->last_message(), L"Korrel_ParamTable: index bounds error");
    EXPECT_FALSE(page->is_modified());
    EXPECT_EQ(page->layout_panel()->button_count->text(), count_before);
    b.bus->clear();
    write();
    EXPECT_EQ(twin->table_byte(0, 1), 11) << "the pair on the panel is the one read";
    EXPECT_EQ(twin->table_byte(2, 3), 1);
}

TEST_F(Bt40Page, FunctionParametersAndLinksAreStoredByTheirRules)
{
    std::set<int> on = {50, 51, 54, 48, 57, 58, 60, 65, 66};
    settings_features().device_supports_feature = [&on](const CDALIDevice&, int f) { return on.count(f) > 0; };
    two_layouts();
    read();
    show_tab(1);
    DALITouchBT40LayoutPanel* l = page->layout_panel();
    ASSERT_TRUE(l && held().layouts[0].loaded);
    const auto pick = [](QComboBox* combo, int data) {
        const int i = combo->findData(data);
        ASSERT_GE(i, 0) << data;
        combo->setCurrentIndex(i);
        emit combo->activated(i);
    };
    const auto button = [this](size_t byte) { return twin->table_byte(0, 4 + byte); };

    // The staircase delay: 21 min 55 s is past the byte and reloads as 21 min 15 s.
    pick(l->functions, 9);
    EXPECT_TRUE(l->delay_minutes->isVisibleTo(page.get()));
    l->delay_minutes->setCurrentIndex(21);
    l->delay_seconds->setCurrentIndex(11);
    write();
    ASSERT_EQ(page->operation_result, 1) << wstring_to_utf8(page->last_message());
    EXPECT_EQ(button(12), 9);
    EXPECT_EQ(button(13), 255);
    EXPECT_EQ(l->delay_minutes->currentText(), "21 min");
    EXPECT_EQ(l->delay_seconds->currentText(), "15 sec");

    // A slider with feature 66: the slider flags join the alignment in data,
    // flags X is left alone, the reference device goes to command Y.
    const uint8_t flags_x = button(10);
    pick(l->functions, 20);
    pick(l->parameter[0], 1);  // vertical
    pick(l->parameter[1], 1);  // value shown
    pick(l->parameter[2], 1);  // bright
    pick(l->parameter[3], 2);  // "Type 3"
    pick(l->parameter[4], 5);
    EXPECT_TRUE(l->thumb_picture->isVisibleTo(page.get()));
    write();
    ASSERT_EQ(page->operation_result, 1) << wstring_to_utf8(page->last_message());
    EXPECT_EQ(button(13), 1 | 0x20 | 0x10 | 2 << 1);
    EXPECT_EQ(button(10), flags_x);
    EXPECT_EQ(button(9), 11);
    EXPECT_EQ(button(8), 0) << "the first widget";
    // Without it the flags go to flags X.
    on.erase(66);
    page->bus_command(page_command::read);
    show_tab(1);
    pick(l->parameter[1], 1);  // value shown, now read from flags X
    pick(l->parameter[2], 0);  // dark
    write();
    ASSERT_EQ(page->operation_result, 1) << wstring_to_utf8(page->last_message());
    EXPECT_EQ(button(13), 1);
    EXPECT_EQ(button(10), 0x20 | 2 << 1);

    // The address switch of BF25 keeps the destinations.
    const uint8_t destination = button(5);
    pick(l->functions, 25);
    EXPECT_TRUE(l->destination_switch[0]->isVisibleTo(page.get()));
    l->destination_switch[0]->setChecked(true);
    l->destination_switch[2]->setChecked(true);
    write();
    ASSERT_EQ(page->operation_result, 1) << wstring_to_utf8(page->last_message());
    EXPECT_EQ(button(13), 0b101);
    EXPECT_EQ(button(5), destination);

    // A link to "Layout 12" (slot 2).
    ASSERT_TRUE(l->link->isEnabled());
    l->link->click();
    EXPECT_FALSE(l->functions->isVisibleTo(page.get()));
    pick(l->link_target, 2);
    write();
    ASSERT_EQ(page->operation_result, 1) << wstring_to_utf8(page->last_message());
    EXPECT_EQ(button(4), 0x82);
    EXPECT_TRUE(l->link->isChecked());
}

TEST_F(Bt40Page, ButtonTabsKeepTheirInputsAndALeftLayoutTabIsWrittenOnRequest)
{
    two_layouts();
    read();
    show_tab(1);
    DALITouchBT40LayoutPanel* l = page->layout_panel();
    ASSERT_TRUE(l && held().layouts[0].loaded);
    l->add->click();
    ASSERT_EQ(l->buttons->count(), 2);
    // Button 2 gets its place, then button 1 is shown again: both kept.
    l->width->setText("10");
    l->height->setText("10");
    l->centre_x->setText("50");
    l->centre_y->setText("50");
    l->buttons->setCurrentIndex(0);
    EXPECT_EQ(l->current_button(), 0);
    EXPECT_EQ(l->width->text(), "30");
    l->buttons->setCurrentIndex(1);
    EXPECT_EQ(l->centre_x->text(), "50");
    // A refused input keeps the button shown.
    l->width->setText("150");
    l->buttons->setCurrentIndex(0);
    EXPECT_EQ(l->current_button(), 1);
    EXPECT_EQ(l->buttons->currentIndex(), 1);
    l->width->setText("10");

    // Leaving the modified tab asks, and the answer yes writes it.
    show_tab(2);
    EXPECT_EQ(twin->table_byte(0, 2), 2) << "the layout left was written";
    EXPECT_EQ(twin->table_byte(0, 4 + 16 + 1), 45);
    EXPECT_EQ(page->tab_bar()->currentIndex(), 2);
    EXPECT_TRUE(held().layouts[2].loaded);

    // Deleting the first button moves the second up.
    show_tab(1);
    l->buttons->setCurrentIndex(0);
    l->remove->click();
    EXPECT_EQ(l->buttons->count(), 1);
    EXPECT_EQ(l->width->text(), "10");
    write();
    ASSERT_EQ(page->operation_result, 1) << wstring_to_utf8(page->last_message());
    EXPECT_EQ(twin->table_byte(0, 2), 1);
    EXPECT_EQ(twin->table_byte(0, 0), 20);
    EXPECT_EQ(twin->table_byte(0, 4 + 1), 45);
}

TEST_F(Bt40Page, ALayoutPairIsEditedAsOneLayoutAndWrittenInBothParts)
{
    two_layouts();
    twin->table_byte(0, 3) = 0;
    const uint8_t second[] = {20, 11, 1, 1, 60, 70, 20, 30, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    for (size_t i = 0; i < sizeof second; ++i) twin->table_byte(2, i) = second[i];
    twin->table_store[9] = 0;
    read();
    ASSERT_EQ(page->tab_bar()->count(), 2) << "the second part has no tab";
    show_tab(1);
    ASSERT_TRUE(held().layouts[0].loaded && held().layouts[2].loaded) << "both parts are read";
    DALITouchBT40LayoutPanel* l = page->layout_panel();
    EXPECT_EQ(l->button_count->text(), "2/24");
    l->buttons->setCurrentIndex(1);
    EXPECT_EQ(l->centre_x->text(), "80") << "button 2 lives in the second part";
    l->width->setText("10");
    l->add->click();  // the third button goes to the main part
    EXPECT_EQ(l->button_count->text(), "3/24");
    write();
    ASSERT_EQ(page->operation_result, 1) << wstring_to_utf8(page->last_message());
    EXPECT_EQ(twin->table_byte(0, 2), 2);
    EXPECT_EQ(twin->table_byte(2, 2), 1);
    EXPECT_EQ(twin->table_byte(2, 4 + 2), 10);
    EXPECT_EQ(twin->table_byte(2, 1), 11);
}

TEST_F(Bt40Page, TheInformationTextTakesItsSourceAndRefreshPeriod)
{
    std::set<int> on = {50, 51, 54, 59, 63, 64};
    settings_features().device_supports_feature = [&on](const CDALIDevice&, int f) { return on.count(f) > 0; };
    two_layouts();
    read();
    show_tab(1);
    DALITouchBT40LayoutPanel* l = page->layout_panel();
    ASSERT_TRUE(l && held().layouts[0].loaded);
    EXPECT_EQ(l->start_layout->text(), "Use for Panel");
    const int info = l->functions->findData(24);
    ASSERT_GE(info, 0) << "feature 59 offers the information text";
    l->functions->setCurrentIndex(info);
    emit l->functions->activated(info);
    EXPECT_EQ(l->parameter_label[0]->text(), "Information Text:");
    EXPECT_EQ(l->parameter[0]->findData(0), -1) << "feature 63: no firmware version";
    const int temperature = l->parameter[0]->findData(1);
    l->parameter[0]->setCurrentIndex(temperature);
    emit l->parameter[0]->activated(temperature);
    EXPECT_EQ(l->parameter_label[1]->text(), "Sensor Address:");
    EXPECT_TRUE(l->parameter[2]->isVisibleTo(page.get())) << "feature 64: the refresh period";
    l->parameter[1]->setCurrentIndex(l->parameter[1]->findData(7));
    l->parameter[2]->setCurrentIndex(l->parameter[2]->findData(3));  // "1min"
    write();
    ASSERT_EQ(page->operation_result, 1) << wstring_to_utf8(page->last_message());
    EXPECT_EQ(twin->table_byte(0, 4 + 12), 24);
    EXPECT_EQ(twin->table_byte(0, 4 + 13), 1);
    EXPECT_EQ(twin->table_byte(0, 4 + 5), 15) << "the source as a short address byte";
    EXPECT_EQ(twin->table_byte(0, 4 + 9), 3);
    EXPECT_EQ(twin->table_byte(0, 4 + 8), 0) << "the first widget";
    EXPECT_EQ(l->parameter[1]->currentData().toInt(), 7) << "reloaded as written";
}

TEST_F(Bt40Page, AnInformationTypeThePanelDoesNotOfferShowsNoEntry)
{
    // Feature 63 offers the types 1..7, feature 61 (without 63) 0..6. A
    // stored type outside that shows no entry and is written as type 0;
    // one inside shows as itself and is written back unchanged.
    struct test_case {
        std::set<int> features;
        uint8_t stored;
        const char* shown;  // nullptr: no entry
        uint8_t written;
    };
    const test_case cases[] = {
        {{50, 51, 54, 59, 63}, 0, nullptr, 0},
        {{50, 51, 54, 59, 61}, 7, nullptr, 0},
        {{50, 51, 54, 59, 63}, 3, "Farbtemperatur", 3},
        {{50, 51, 54, 59, 61}, 0, "Firmware Version", 0},
    };
    for (const test_case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "stored type " << int(c.stored) << ", feature 63 " << c.features.count(63));
        const std::set<int> on = c.features;
        settings_features().device_supports_feature = [on](const CDALIDevice&, int f) { return on.count(f) > 0; };
        page.reset();
        device->settings = std::make_shared<S>();
        page = std::make_unique<DALITouchBT40Properties>();
        page->resize(900, 700);
        page->activate(device->id, b.network);
        two_layouts();
        twin->table_byte(0, 4 + 12) = 24;
        twin->table_byte(0, 4 + 13) = c.stored;
        read();
        show_tab(1);
        DALITouchBT40LayoutPanel* l = page->layout_panel();
        ASSERT_TRUE(l && held().layouts[0].loaded);
        ASSERT_EQ(l->functions->currentData().toInt(), 24);
        EXPECT_EQ(l->parameter_label[0]->text(), "Information Text:");
        if (c.shown)
            EXPECT_EQ(l->parameter[0]->currentText(), QString::fromUtf8(c.shown));
        else
            EXPECT_EQ(l->parameter[0]->currentIndex(), -1) << l->parameter[0]->currentText().toStdString();
        l->width->setText("32");
        write();
        ASSERT_EQ(page->operation_result, 1) << wstring_to_utf8(page->last_message());
        EXPECT_EQ(twin->table_byte(0, 4 + 2), 32) << "the button was written";
        EXPECT_EQ(twin->table_byte(0, 4 + 13), c.written);
    }
}

// Button 2 of a layout holds a command the combo does not offer; button 1
// sends GOTO SCENE 3. A code the list lacks (macro 13 is no macro; M12
// needs feature 55; command 200) shows no entry and goes back unchanged
// when another of the button's values is edited. The previous button's
// command is never shown for it.
TEST_F(Bt40Page, ACommandTheListDoesNotOfferNeverShowsThePreviousButtons)
{
    const struct {
        uint8_t value, flags;
        int shown;  // -1: no entry
        uint8_t written_value, written_flags;
    } cases[] = {
        {13, 0x20, -1, 13, 0x20},
        {12, 0x20, -1, 12, 0x20},
        {200, 0x40, -1, 200, 0x40},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(int(c.value));
        two_layouts();
        // A macro's list stands behind the two buttons: 20 end marks.
        const bool macro = c.flags & 0x20;
        twin->table_byte(0, 0) = static_cast<uint8_t>(4 + 2 * 16 + (macro ? 20 : 0));
        twin->table_byte(0, 2) = 2;
        for (size_t i = 0; macro && i < 20; ++i) twin->table_byte(0, 36 + i) = 0x80;
        const uint8_t second[] = {10, 60, 30, 40, 0, 0xFF, 0, 0, c.value, 0, c.flags, 0, 1, 0, 0, 0};
        for (size_t i = 0; i < sizeof second; ++i) twin->table_byte(0, 20 + i) = second[i];
        page->bus_command(page_command::read);
        show_tab(1);
        DALITouchBT40LayoutPanel* l = page->layout_panel();
        ASSERT_TRUE(l && held().layouts[0].loaded);
        ASSERT_EQ(l->buttons->count(), 2);
        l->buttons->setCurrentIndex(0);
        ASSERT_EQ(l->x.command->currentData().toInt(), 19);
        l->buttons->setCurrentIndex(1);
        ASSERT_EQ(l->current_button(), 1);
        if (c.shown < 0)
            EXPECT_EQ(l->x.command->currentIndex(), -1) << l->x.command->currentText().toStdString();
        else
            EXPECT_EQ(l->x.command->currentData().toInt(), c.shown) << l->x.command->currentText().toStdString();
        l->width->setText("32");
        write();
        ASSERT_EQ(page->operation_result, 1) << wstring_to_utf8(page->last_message());
        EXPECT_EQ(twin->table_byte(0, 20 + 2), 32) << "the button was written";
        EXPECT_EQ(twin->table_byte(0, 20 + 8), c.written_value);
        EXPECT_EQ(twin->table_byte(0, 20 + 10), c.written_flags);
        EXPECT_EQ(twin->table_byte(0, 4 + 8), 19) << "button 1 keeps GOTO SCENE 3";
    }
}

TEST_F(Bt40Page, TheVariantsOfTypeCode1004AndOfInternalType2)
{
    // Type code 1004: no calibration, LED and beep fixed, "Use at StartUp".
    device->set_extype(1004);
    two_layouts();
    read();
    ASSERT_EQ(page->operation_result, 1) << wstring_to_utf8(page->last_message());
    DALITouchBT40GeneralPanel* g = page->general();
    EXPECT_FALSE(page->calibrate->isVisibleTo(page.get()));
    EXPECT_FALSE(g->led->isEnabled());
    EXPECT_FALSE(g->beep->isEnabled());
    EXPECT_TRUE(g->pin->isVisibleTo(page.get()));
    show_tab(1);
    ASSERT_TRUE(page->layout_panel());
    EXPECT_EQ(page->layout_panel()->start_layout->text(), "Use at StartUp");
    show_tab(0);
    EXPECT_FALSE(g->led->isEnabled()) << "enabling the panel keeps them fixed";
    device->set_extype(0);

    // Internal type 2 has no PIN: hidden, and a write sends no PIN frames
    // even though the panel had one enabled.
    twin->variant = 3;
    device->type = 2;
    page->bus_command(page_command::read);
    ASSERT_EQ(page->operation_result, 1) << wstring_to_utf8(page->last_message());
    EXPECT_TRUE(page->calibrate->isVisibleTo(page.get()));
    EXPECT_TRUE(g->led->isEnabled());
    EXPECT_FALSE(g->pin->isVisibleTo(page.get()));
    EXPECT_FALSE(g->pin_enabled->isVisibleTo(page.get()));
    g->beep->click();
    std::atomic<int> pin_stores{0};
    b.bus->intercept = [&](int, uint32_t data) -> std::optional<int> {
        if ((data & 0xFF) == 0x82) ++pin_stores;
        return std::nullopt;
    };
    write();
    b.bus->intercept = nullptr;
    ASSERT_EQ(page->operation_result, 1) << wstring_to_utf8(page->last_message());
    EXPECT_EQ(pin_stores, 0);
    EXPECT_EQ(twin->table_store[12] & S::pin_enabled, 0) << "the PIN switched off";
    EXPECT_NE(twin->table_store[12] & S::beep_on, 0);
}

TEST_F(Bt40Page, SourceAddressesNameTheNetworksDevices)
{
    std::set<int> on = {50, 51, 54, 58, 59, 60, 63, 65};
    settings_features().device_supports_feature = [&on](const CDALIDevice&, int f) { return on.count(f) > 0; };
    device_ptr lamp = b.network->get_or_add_sub_device(6, 5, 0);
    lamp->name = L"Hall lamp";
    device_ptr sensor = b.network->get_or_add_sub_device(5, 7, 4);
    sensor->name = L"Hall sensor";
    two_layouts();
    read();
    show_tab(1);
    DALITouchBT40LayoutPanel* l = page->layout_panel();
    ASSERT_TRUE(l && held().layouts[0].loaded);
    const auto pick = [](QComboBox* combo, int data) {
        const int i = combo->findData(data);
        ASSERT_GE(i, 0) << data;
        combo->setCurrentIndex(i);
        emit combo->activated(i);
    };
    const auto text_of = [](QComboBox* combo, int data) {
        const int i = combo->findData(data);
        return i < 0 ? QString() : combo->itemText(i);
    };

    // The slider's reference device: the network's gear by address.
    pick(l->functions, 20);
    ASSERT_EQ(l->parameter_label[4]->text(), "Reference Device:");
    EXPECT_EQ(l->parameter[4]->count(), 64);
    EXPECT_TRUE(text_of(l->parameter[4], 5).contains("Hall lamp")) << text_of(l->parameter[4], 5).toStdString();
    EXPECT_EQ(text_of(l->parameter[4], 6), "(A6)");
    pick(l->parameter[4], 5);
    write();
    ASSERT_EQ(page->operation_result, 1) << wstring_to_utf8(page->last_message());
    EXPECT_EQ(twin->table_byte(0, 4 + 9), 11);

    // The information text: sensors among the Korrel devices, the others
    // among the gear.
    pick(l->functions, 24);
    pick(l->parameter[0], 1);
    EXPECT_TRUE(text_of(l->parameter[1], 7).contains("Hall sensor")) << text_of(l->parameter[1], 7).toStdString();
    EXPECT_EQ(text_of(l->parameter[1], 5), "(eA5)");
    pick(l->parameter[0], 7);
    ASSERT_EQ(l->parameter_label[1]->text(), "Gear Address:");
    EXPECT_TRUE(text_of(l->parameter[1], 5).contains("Hall lamp"));
    pick(l->parameter[1], 5);
    write();
    ASSERT_EQ(page->operation_result, 1) << wstring_to_utf8(page->last_message());
    EXPECT_EQ(twin->table_byte(0, 4 + 5), 11) << "the gear as a short address byte";
}

TEST_F(Bt40Page, PanelsWithTemplatePicturesShowThemUntilALayoutHasItsOwn)
{
    two_layouts();
    twin->table_byte(0, 1) = 2;  // "Layout 2": the second template's picture
    const std::filesystem::path two = layout_picture_path(2, -1, false);
    std::filesystem::remove(two);
    std::vector<std::pair<int32_t, int32_t>> asked;
    bt40_products().has_template_pictures = [&asked](int32_t type, int32_t article) {
        asked.emplace_back(type, article);
        return article == 4711;
    };
    device->article_number = 4711;

    // The article number not read: no picture.
    read();
    show_tab(1);
    ASSERT_TRUE(held().layouts[0].loaded);
    EXPECT_FALSE(std::filesystem::exists(two));
    EXPECT_TRUE(asked.empty());

    device->set_valid(device_valid::article_number);
    page->draw_layout_preview();
    ASSERT_FALSE(asked.empty());
    EXPECT_EQ(asked.back(), std::make_pair(int32_t{9}, int32_t{4711}));
    ASSERT_TRUE(std::filesystem::exists(two));
    EXPECT_EQ(QImage(QString::fromStdString(two.string())).size(), QSize(200, 320));

    // A picture the user gave stays.
    QImage own(200, 320, QImage::Format_RGB32);
    own.fill(Qt::red);
    ASSERT_TRUE(own.save(QString::fromStdString(two.string()), "PNG"));
    page->draw_layout_preview();
    EXPECT_EQ(QImage(QString::fromStdString(two.string())).pixelColor(100, 160), QColor(Qt::red));
    std::filesystem::remove(two);

    // Another article: none.
    device->article_number = 4712;
    page->draw_layout_preview();
    EXPECT_FALSE(std::filesystem::exists(two));
    bt40_products().has_template_pictures = nullptr;
}

TEST_F(Bt40Page, TheUserDefinedListsHoldTheLayoutImagesBytes)
{
    read();
    DALITouchBT40LayoutPanel* l = page->layout_panel();
    DALITouchBT40GeneralPanel* g = page->general();
    ASSERT_TRUE(l && g);
    // 40 five-byte commands (200 bytes) fit the 240 bytes, not the 96 of
    // the editor's default.
    std::vector<macro_command> commands(40);
    for (size_t i = 0; i < commands.size(); ++i) commands[i] = macro_command{macro_command_kind::dali16, 0xFF05, 0};
    for (CMacroSettings* macros : {&l->macros, &g->macros}) {
        for (int f = 0; f < CMacroSettings::form_count; ++f) {
            auto* list = dynamic_cast<MacroCustomCommandsPage*>(macros->get_form(f)->page_for_kind(12));
            ASSERT_TRUE(list);
            list->commands()->set_commands(commands);
            std::vector<int32_t> words;
            list->store_parameter_words(words, 0);
            ASSERT_GE(words.size(), 3u + 200u) << f;
            EXPECT_EQ(words[2], 201) << "every command and the end byte";
        }
    }
}

// A user-defined command list too long for the macro block (60 five-byte
// commands and the end byte: 301 bytes) is refused on either panel with its
// message, and nothing is sent: the macro would otherwise go to the panel
// without its list.
TEST_F(Bt40Page, ACommandListTooLongForTheMacroBlockIsRefusedOnBothPanels)
{
    for (const bool on_general : {true, false}) {
        SCOPED_TRACE(on_general ? "proximity event" : "layout button");
        two_layouts();
        twin->table_store[12] |= S::proximity_enabled;
        // The proximity event: RECALL MAX (code 5) to A4.
        const uint8_t record[] = {20, 0xFF, 1, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0x09, 0, 0, 5, 0xFF, 0x40, 0xFF, 1, 0xFF, 0, 0xFF};
        for (size_t i = 0; i < sizeof record; ++i) twin->table_byte(32, i) = record[i];
        read();
        ASSERT_EQ(page->operation_result, 1) << wstring_to_utf8(page->last_message());
        QComboBox* command = nullptr;
        CMacroSettings* macros = nullptr;
        if (on_general) {
            show_tab(0);
            DALITouchBT40GeneralPanel* g = page->general();
            ASSERT_TRUE(g);
            command = g->command;
            macros = &g->macros;
        } else {
            show_tab(1);
            DALITouchBT40LayoutPanel* l = page->layout_panel();
            ASSERT_TRUE(l && held().layouts[0].loaded);
            command = l->x.command;
            macros = &l->macros;
        }
        const int m5 = command->findText("Macro M5: User Defined Command List");
        ASSERT_GE(m5, 0);
        command->setCurrentIndex(m5);
        emit command->activated(m5);
        auto* list = dynamic_cast<MacroCustomCommandsPage*>(macros->get_form(0)->page_for_kind(12));
        ASSERT_TRUE(list);
        list->commands()->set_commands(std::vector<macro_command>(60, macro_command{macro_command_kind::dali16, 0xFF05, 0}));
        page->on_panel_modified();
        b.bus->clear();
        write();
        EXPECT_TRUE(b.bus->sent().empty());
        EXPECT_NE(wstring_to_utf8(page->last_message()).find("The Macro commands list is too big!"), std::string::npos)
            << wstring_to_utf8(page->last_message());
    }
}

// A level that is no number is refused with a message and nothing is sent;
// a percentage goes out as its arc power (50 % is 229 on the curve of
// IEC 62386-102), with the button's fade time 5 still marked.
TEST_F(Bt40Page, AButtonLevelThatIsNoNumberIsRefused)
{
    two_layouts();
    read();
    show_tab(1);
    DALITouchBT40LayoutPanel* l = page->layout_panel();
    ASSERT_TRUE(l && held().layouts[0].loaded);
    const int level = l->x.command->findData(999);
    ASSERT_GE(level, 0);
    l->x.command->setCurrentIndex(level);
    emit l->x.command->activated(level);
    l->x.level->setText("abc");
    b.bus->clear();
    write();
    EXPECT_TRUE(b.bus->sent().empty());
    EXPECT_NE(wstring_to_utf8(page->last_message()).find("Invalid Cmd X level!"), std::string::npos)
        << wstring_to_utf8(page->last_message());
    EXPECT_EQ(twin->table_byte(0, 4 + 8), 19) << "the panel keeps GOTO SCENE 3";

    l->x.level->setText("50");
    write();
    ASSERT_EQ(page->operation_result, 1) << wstring_to_utf8(page->last_message());
    EXPECT_EQ(twin->table_byte(0, 4 + 8), 229);
    EXPECT_EQ(twin->table_byte(0, 4 + 10), 0x85);
}

// One page serves the panels selected one after the other: a panel whose
// options were never read shows them unticked and disabled, not the ticks of
// the panel shown before (a Write would send what the boxes show).
TEST_F(Bt40Page, UnreadOptionsShowNothingOfThePanelShownBefore)
{
    read();
    ASSERT_EQ(page->operation_result, 1) << wstring_to_utf8(page->last_message());
    DALITouchBT40GeneralPanel* g = page->general();
    ASSERT_TRUE(g);
    ASSERT_TRUE(g->led->isChecked());
    ASSERT_TRUE(g->pin_enabled->isChecked());

    device_ptr other = b.network->get_or_add_sub_device(9, 4, panel_class);
    other->type = 9;
    other->short_address = 4;
    other->name = L"BT40 2";
    other->settings = std::make_shared<S>();
    ASSERT_FALSE(static_cast<S&>(*other->settings).validity.test(S::features_read));
    page->activate(other->id, b.network);
    g = page->general();
    ASSERT_TRUE(g);
    EXPECT_FALSE(g->led->isChecked());
    EXPECT_FALSE(g->beep->isChecked());
    EXPECT_FALSE(g->pin_enabled->isChecked());
    EXPECT_TRUE(g->pin->text().isEmpty()) << "no PIN of the other panel";
    EXPECT_FALSE(g->led->isEnabled());
    EXPECT_FALSE(g->pin_enabled->isEnabled());
    EXPECT_FALSE(g->pin->isEnabled());

    // Options not read, but the PIN flag and the PIN itself known: the PIN
    // edit follows the flag alone, while the rest of its group stays
    // disabled.
    device_ptr third = b.network->get_or_add_sub_device(9, 5, panel_class);
    third->type = 9;
    third->short_address = 5;
    third->name = L"BT40 3";
    auto known_pin = std::make_shared<S>();
    known_pin->feature_flags = S::pin_enabled;
    known_pin->pin_code = 1234;
    known_pin->validity.set(S::pin_read);
    third->settings = known_pin;
    page->activate(third->id, b.network);
    g = page->general();
    ASSERT_TRUE(g);
    EXPECT_TRUE(g->pin_enabled->isChecked());
    EXPECT_FALSE(g->pin_enabled->isEnabled());
    EXPECT_EQ(g->pin->text(), "1234");
    EXPECT_TRUE(g->pin->isEnabled());
}

// A panel without the proximity event, shown after one with the event on:
// its hidden switch still holds the tick, yet a Write sends the options
// without the proximity bit and no proximity record (list 32).
TEST_F(Bt40Page, APanelWithoutTheProximityEventIsSentNoneOfIt)
{
    twin->table_store[12] |= S::proximity_enabled;
    const uint8_t record[] = {20, 0, 1, 0, 0, 0, 0, 0, 0, 0x08, 0xFF, 0xFF, 19, 0xFF, 0x40 | 0x80 | 5, 0xFF, 1};
    for (size_t i = 0; i < sizeof record; ++i) twin->table_byte(32, i) = record[i];
    constexpr uint8_t other_address = 4;
    // Feature 51 (the proximity event) only for the first panel.
    settings_features().device_supports_feature = [](const CDALIDevice& d, int f) {
        return f == 50 || f == 54 || (f == 51 && d.short_address == address);
    };
    read();
    ASSERT_EQ(page->operation_result, 1) << wstring_to_utf8(page->last_message());
    DALITouchBT40GeneralPanel* g = page->general();
    ASSERT_TRUE(g);
    ASSERT_TRUE(g->proximity->isChecked());

    auto [other_twin, other] = add_second_panel(other_address);
    other_twin->table_store[12] = S::led_on;
    other_twin->table_store[13] = 0x28;
    other_twin->table_store[14] = 7;
    other->name = L"BT40 2";
    page->activate(other->id, b.network);
    read();
    ASSERT_EQ(page->operation_result, 1) << wstring_to_utf8(page->last_message());
    g = page->general();
    ASSERT_TRUE(g);
    EXPECT_FALSE(g->proximity->isVisibleTo(g));
    ASSERT_TRUE(g->proximity->isChecked()) << "the tick of the panel shown before";
    g->beep->click();
    write();
    ASSERT_EQ(page->operation_result, 1) << wstring_to_utf8(page->last_message());
    EXPECT_EQ(other_twin->table_store[12], S::led_on | S::beep_on) << "no proximity bit";
    EXPECT_EQ(other_twin->table_byte(32, 0), 0) << "no proximity record";
}

// A panel whose PIN is on but was never read (its settings came from an
// import, which holds no PIN), shown after one whose PIN was read: the edit
// shows nothing of the other panel's PIN, and a Write sends this panel no PIN
// at all (neither the other's nor 0), while a PIN typed is sent.
TEST_F(Bt40Page, APinNeverReadIsNeitherShownNorSent)
{
    read();
    ASSERT_EQ(page->operation_result, 1) << wstring_to_utf8(page->last_message());
    ASSERT_EQ(page->general()->pin->text(), "0042");

    constexpr uint8_t other_address = 4;
    auto [other_twin, other] = add_second_panel(other_address);
    other_twin->table_store[12] = S::pin_enabled;
    other_twin->table_store[10] = 0x11;
    other_twin->table_store[11] = 0x22;
    auto imported = std::make_shared<S>();
    imported->feature_flags = S::pin_enabled | S::led_on;
    imported->validity.set(S::features_read);
    other->settings = imported;
    page->activate(other->id, b.network);
    DALITouchBT40GeneralPanel* g = page->general();
    ASSERT_TRUE(g);
    EXPECT_TRUE(g->pin_enabled->isChecked());
    EXPECT_EQ(g->pin->text(), "") << "nothing of the panel shown before";

    g->beep->click();
    write();
    ASSERT_EQ(page->operation_result, 1) << wstring_to_utf8(page->last_message());
    EXPECT_EQ(other_twin->table_store[12], S::pin_enabled | S::led_on | S::beep_on);
    EXPECT_EQ(other_twin->table_store[10], 0x11) << "the panel keeps its own PIN";
    EXPECT_EQ(other_twin->table_store[11], 0x22);

    g->pin->setText("1234");
    emit g->pin->textEdited(g->pin->text());
    write();
    ASSERT_EQ(page->operation_result, 1) << wstring_to_utf8(page->last_message());
    EXPECT_EQ(other_twin->table_store[10], 1234 >> 8);
    EXPECT_EQ(other_twin->table_store[11], 1234 & 0xFF);

    // A PIN switched on by the user with the edit left empty is the PIN 0,
    // sent with the flag: the panel never guards itself with a PIN nobody set.
    auto off = std::make_shared<S>();
    off->feature_flags = S::led_on;
    off->validity.set(S::features_read);
    other->settings = off;
    other_twin->table_store[12] = S::led_on;
    page->activate(other->id, b.network);
    g = page->general();
    ASSERT_TRUE(g);
    ASSERT_FALSE(g->pin_enabled->isChecked());
    g->pin_enabled->click();
    ASSERT_EQ(g->pin->text(), "");
    write();
    ASSERT_EQ(page->operation_result, 1) << wstring_to_utf8(page->last_message());
    EXPECT_EQ(other_twin->table_store[12], S::pin_enabled | S::led_on);
    EXPECT_EQ(other_twin->table_store[10], 0);
    EXPECT_EQ(other_twin->table_store[11], 0);
}

// A layout tab left without its device disables its groups and shows no
// function parameters (a slider's options, its thumb picture).
TEST_F(Bt40Page, ALayoutTabWithoutDeviceHidesTheParameterControls)
{
    settings_features().device_supports_feature = [](const CDALIDevice&, int f) {
        return f == 50 || f == 51 || f == 54 || f == 58 || f == 60;
    };
    two_layouts();
    read();
    ASSERT_EQ(page->operation_result, 1) << wstring_to_utf8(page->last_message());
    show_tab(1);
    DALITouchBT40LayoutPanel* l = page->layout_panel();
    ASSERT_TRUE(l);
    const int slider = l->functions->findData(20);
    ASSERT_GE(slider, 0);
    l->functions->setCurrentIndex(slider);
    emit l->functions->activated(slider);
    ASSERT_TRUE(l->parameter[0]->isVisibleTo(page.get()));
    ASSERT_TRUE(l->thumb_picture->isVisibleTo(page.get()));

    const uint32_t id = page->device_id;
    page->device_id = 0;
    l->load_button();
    page->device_id = id;
    EXPECT_FALSE(l->number->isEnabled());
    EXPECT_FALSE(l->centre_x->isEnabled());
    EXPECT_FALSE(l->functions->isEnabled());
    for (size_t i = 0; i < l->parameter.size(); ++i) {
        EXPECT_FALSE(l->parameter_label[i]->isVisibleTo(page.get())) << i;
        EXPECT_FALSE(l->parameter[i]->isVisibleTo(page.get())) << i;
    }
    EXPECT_FALSE(l->thumb_picture->isVisibleTo(page.get()));
}

// A read records which parts it took, in the settings kept in the file: on
// the General tab the common part (bit 0), the slot count (1), the slot mask
// (2), the PIN (3), the start layout (4), power-up and destination (5), the
// options (6), the layout headers (7), the BT version (9) and the proximity
// state (10).
TEST_F(Bt40Page, AReadRecordsItsPartsInTheSettingsFile)
{
    read();
    ASSERT_EQ(page->operation_result, 1) << wstring_to_utf8(page->last_message());
    EXPECT_TRUE(held().validity.test(0)) << "the common part";
    pugi::xml_document doc;
    pugi::xml_node node = doc.append_child("device-settings");
    held().export_xml(node);
    EXPECT_STREQ(node.child("validity").text().get(), "FF06");
}

// Reading all takes a panel once more whose shown layouts were never read,
// although its settings need no read; once they are read, it is skipped.
TEST_F(Bt40Page, ReadingAllReadsAPanelWhoseShownLayoutsAreUnread)
{
    read();  // the General tab: no layout
    ASSERT_EQ(page->operation_result, 1) << wstring_to_utf8(page->last_message());
    ASSERT_FALSE(page->is_device_read_required()) << "the settings need no read";
    struct batch {
        batch() { batch_read_active = true; }
        ~batch() { batch_read_active = false; }
    } const reading_all;
    EXPECT_TRUE(page->is_device_read_required()) << "layouts 11 and 12 are unread";

    b.bus->clear();
    read();
    ASSERT_EQ(page->operation_result, 1) << wstring_to_utf8(page->last_message());
    EXPECT_TRUE(held().layouts[0].loaded);
    EXPECT_TRUE(held().layouts[2].loaded);
    EXPECT_FALSE(page->is_device_read_required());

    // A panel whose slot mask is unknown is read again too.
    held().validity.reset(S::slot_mask_read);
    EXPECT_TRUE(page->is_device_read_required());
}

// A panel telling another type id fails the read with its message; the read
// still asks the panel for its options (0xE9, to class 5, address byte 7).
TEST_F(Bt40Page, AnotherTypeIdFailsTheReadThatStillGoesOn)
{
    device->type = 4;
    b.bus->clear();
    read();
    EXPECT_EQ(page->operation_result, 0);
    EXPECT_NE(wstring_to_utf8(page->last_message()).find("Wrong device type detected!"), std::string::npos)
        << wstring_to_utf8(page->last_message());
    size_t options_queries = 0;
    for (const recording_bus::frame& f : b.bus->sent())
        if (f.data == 0x0507E9) ++options_queries;
    EXPECT_EQ(options_queries, 1u);
}

namespace {

// The widgets under `root` that carry dialog id `id`.
std::vector<QWidget*> with_dialog_id(QWidget* root, int id)
{
    std::vector<QWidget*> out;
    for (QWidget* w : root->findChildren<QWidget*>())
        if (w->property("dlg_item_id").toInt() == id) out.push_back(w);
    return out;
}

void expect_dialog_ids(QWidget* root, std::initializer_list<int> ids)
{
    for (const int id : ids) EXPECT_EQ(with_dialog_id(root, id).size(), size_t(1)) << "dialog id " << id;
}

}  // namespace

// The General tab, the layout editor and the add-layout dialog: every control
// carries its dialog id once.
TEST_F(Bt40Page, TheControlsCarryTheirDialogIds)
{
    read();
    DALITouchBT40GeneralPanel* g = page->general();
    ASSERT_TRUE(g);
    expect_dialog_ids(g, {1195, 1196, 1737, 1738, 1425, 1146, 1110, 1126, 1231, 1134, 1757, 1147, 1360, 1786, 1785, 1580,
                          1788, 1789, 1125, 1793, 1129, 1790, 1791, 1792, 1193, 1424, 1148, 1153, 1154, 1144, 1357, 1355,
                          1359, 1356, 1794});
    EXPECT_EQ(with_dialog_id(g, 1738).front(), g->pin);
    EXPECT_EQ(with_dialog_id(g, 1789).front(), g->command);
    auto* behaviour = qobject_cast<QLabel*>(with_dialog_id(g, 1146).front());
    ASSERT_TRUE(behaviour);
    EXPECT_EQ(behaviour->text(), QString::fromUtf8("Verhalten nach\nNetzwiederkehr:"));
    // The fade box's caption as the template has it, before a command
    // decides it.
    const DALITouchBT40GeneralPanel fresh(page.get(), nullptr);
    EXPECT_EQ(fresh.fade->text(), "Fade Rate");

    show_tab(1);
    DALITouchBT40LayoutPanel* l = page->layout_panel();
    ASSERT_TRUE(l);
    expect_dialog_ids(l, {1580, 1745, 1759, 1744, 1565, 1758, 1760, 1736, 1747, 1748, 1567, 1749, 1568, 1750, 1569, 1751,
                          1570, 1752, 1753, 1754, 1599, 1755, 1103, 1424, 1147, 1153, 1154, 1144, 1357, 1355, 1359, 1356,
                          1360, 1581, 1582, 1583, 1141, 1104, 1125, 1106, 1129, 1110, 1107, 1109, 1111, 1142, 1105, 1130,
                          1122, 1131, 1112, 1108, 1121, 1124, 1132, 1232, 1123, 1756, 1126, 1757, 1761, 1762, 1763, 1764,
                          1113, 1114, 1115, 1116, 1117, 2684, 1193});
    EXPECT_EQ(with_dialog_id(l, 1567).front(), l->centre_x);
    EXPECT_EQ(with_dialog_id(l, 1105).front(), l->y.command);
    auto* number_label = qobject_cast<QLabel*>(with_dialog_id(l, 1744).front());
    ASSERT_TRUE(number_label);
    EXPECT_EQ(number_label->text(), "Edit Layout Number:");

    DALITouchBT40AddLayoutDialog d({L"Empty Layout - 12 buttons", L"Import from file…"});
    expect_dialog_ids(&d, {1598, 1580, 1756, 1126});
    EXPECT_EQ(with_dialog_id(&d, 1598).front(), d.entries);
    EXPECT_EQ(with_dialog_id(&d, 1126).front(), d.rotation);

    // The page, its two panels and the add dialog are templates 289, 291,
    // 290 and 292.
    EXPECT_EQ(get_dialog_template_id(page.get()), 289);
    EXPECT_EQ(get_dialog_template_id(g), 291);
    EXPECT_EQ(get_dialog_template_id(l), 290);
    EXPECT_EQ(get_dialog_template_id(&d), 292);
}
