// The DALI-1 touch panel's page offscreen against the touch panel's twin
// (Korrel class 5, type 2) on the virtual bus: a button is read, edited and
// written with the write-and-verify order; another button tab reads that
// button; a refused firmware, a wrong type, a failed verification and a
// panel without a short address show as such.

#include <gtest/gtest.h>

#include "configurator/ui/dialog_template.h"

#include <QScrollArea>

#include <QCheckBox>
#include <QApplication>
#include <QCoreApplication>
#include <QPushButton>
#include <QTimer>
#include <QGroupBox>
#include <QLabel>
#include <QComboBox>
#include <QLineEdit>
#include <QRadioButton>
#include <QTabBar>

#include <atomic>
#include <filesystem>
#include <future>
#include <thread>

#include <QTemporaryDir>

#include <unistd.h>

#include "configurator/pages/framework/tests/page_fit.h"
#include "configurator/model/dali_device.h"
#include "configurator/pages/device_info/qmtouch_page.h"
#include "configurator/model/dali_network.h"
#include "configurator/pages/framework/tests/page_test_bench.h"
#include "configurator/pages/sensor_input/sensor_input_pages.h"
#include "configurator/pages/sensor_input/tests/twins.h"
#include "configurator/pages/sensor_input/touch/touch_calibration.h"
#include "configurator/pages/sensor_input/touch/touch_page.h"
#include "configurator/pages/sensor_input/touch/touch_picture.h"
#include "configurator/profile/profile_settings.h"
#include "configurator/pages/framework/bus_action.h"
#include "configurator/bus/io_operation_lock.h"
#include "configurator/settings/touch_device_settings.h"
#include "configurator/ui/picture_control.h"
#include "configurator/ui/embedded_pictures.h"
#include "configurator/ui/picture_registry.h"
#include "configurator/ui/tests/test_png.h"
#include "configurator/ui/message_boxes.h"

using namespace touch_page;

TEST(TouchPage, LayoutTablesCommandItemsAndSpecialActions)
{
    EXPECT_EQ(layout_table(2).size(), 8u);
    EXPECT_EQ(layout_table(9).size(), 5u);
    EXPECT_EQ(layout_row_of(2, 10), 3);
    EXPECT_EQ(layout_row_of(2, 5), -1);
    EXPECT_EQ(button_count(2, 0), 6);
    EXPECT_EQ(button_count(9, 4), 7);
    EXPECT_EQ(button_count(2, 11), 3);
    EXPECT_EQ(button_count(2, 7), 0);
    EXPECT_TRUE(is_three_button_layout(9, 5));
    EXPECT_FALSE(is_three_button_layout(2, 5));
    EXPECT_TRUE(is_user_definable(2, 1));
    EXPECT_FALSE(is_user_definable(2, 4));
    EXPECT_TRUE(is_user_definable(9, 0));

    EXPECT_EQ(touch_command_from_index(9), 16) << "GOTO Scene0";
    EXPECT_EQ(touch_index_from_command(31), 24);
    EXPECT_EQ(touch_command_from_index(8), 8);
    EXPECT_EQ(command_texts().size(), 25u);
    EXPECT_EQ(command_texts()[24], L"GOTO Scene15");

    const struct {
        uint8_t byte;
        int kind, group;
    } actions[] = {{255, 0, -1}, {96, 2, 0}, {111, 2, 15}, {112, 1, 0}, {127, 1, 15}, {95, 0, -1}, {128, 0, -1}};
    for (const auto& a : actions) {
        const special_action d = decode_special_action(a.byte);
        EXPECT_EQ(d.kind, a.kind) << int(a.byte);
        EXPECT_EQ(d.group, a.group) << int(a.byte);
    }
    EXPECT_EQ(encode_special_action(0, 4, 100), 255);
    EXPECT_EQ(encode_special_action(1, 4, 100), 116);
    EXPECT_EQ(encode_special_action(2, -1, 100), 96) << "no group counts as group 0";
    EXPECT_EQ(encode_special_action(-1, 3, 100), 100) << "no kind keeps the byte";
}

namespace {

constexpr uint8_t touch_address = 3;

struct touch_bench {
    touch_bench()
    {
        static const bool once = [] {
            page_test_app();
            install_sensor_input_pages();
            return true;
        }();
        (void)once;
        std::unique_ptr<SimDeviceInterface> t = make_touch_twin(touch_address);
        twin = t.get();
        b.bus->add_device(std::move(t));
        // Layout "6 Tasten anwenderspezifisch"; button 1: group 2 with DALI
        // commands RECALL MAX / OFF, dim mode 2 sent before ON, fades 3 and 4.
        touch_twin_layout(*twin) = 0;
        touch_twin_options(*twin) = 0x02;
        touch_twin_records(*twin)[0] = {0x85, 0, 5, 0, 0x12, 0x34};
        touch_twin_records(*twin)[2] = {0x0A, 0, 200, 10, 0x01, 0x00};
        device = b.network->get_or_add_sub_device(2, touch_address, 5);
        device->type = 2;
        device->device_class = 5;
        device->short_address = touch_address;
        device->settings = std::make_shared<DALITouchDeviceSettings>();
        page = std::make_unique<DALITouchProperties>();
        page->picture_cache_folder = std::filesystem::temp_directory_path() /
                                     ("touch-page-test-" + std::to_string(::getpid()));
        page->ask = [this](const std::wstring& text, unsigned type) {
            asked.push_back(text);
            asked_types.push_back(type);
            return answer;
        };
        page->activate(device->id, b.network);
    }
    ~touch_bench()
    {
        const std::filesystem::path cache = page->picture_cache_folder;
        page.reset();
        std::error_code ec;
        std::filesystem::remove_all(cache, ec);
    }
    touch_device_panel* panel() { return dynamic_cast<touch_device_panel*>(page->get_panel(panel_id)); }
    // The touch opcodes sent to the panel, in order (DTR frames left out).
    std::vector<int> opcodes() const
    {
        std::vector<int> out;
        for (const recording_bus::frame& f : b.bus->sent())
            if ((f.data >> 16 & 0xFF) == 5 && (f.data >> 8 & 0xFF) == touch_address * 2 + 1) out.push_back(int(f.data & 0xFF));
        return out;
    }
    void answer_with(uint8_t opcode, int value)
    {
        b.bus->intercept = [opcode, value](int, uint32_t data) -> std::optional<int> {
            if ((data >> 16 & 0xFF) == 5 && (data & 0xFF) == opcode && (data >> 8 & 0xFF) == touch_address * 2 + 1)
                return value;
            return std::nullopt;
        };
    }
    DALITouchDeviceSettings& held() { return static_cast<DALITouchDeviceSettings&>(*device->settings); }

    page_bench b{false};
    SimDeviceInterface* twin = nullptr;
    device_ptr device;
    std::unique_ptr<DALITouchProperties> page;
    std::vector<std::wstring> asked;
    std::vector<unsigned> asked_types;
    int answer = IDYES;
};

}  // namespace

TEST(TouchPage, ReadEditAndWriteAButtonAsAUserWould)
{
    touch_bench t;
    t.page->bus_command(156);
    ASSERT_NE(t.page->operation_result, 0) << t.page->last_message();
    EXPECT_EQ(t.device->firmware, 0x307);
    ASSERT_EQ(t.page->tab_bar()->count(), 6);
    EXPECT_EQ(t.page->tab_bar()->tabText(0), "Button1");
    touch_device_panel* p = t.panel();
    ASSERT_TRUE(p);
    EXPECT_EQ(p->layout->currentText(), "6 Tasten anwenderspezifisch");
    EXPECT_FALSE(p->key_led->isChecked());
    EXPECT_TRUE(p->beep->isChecked());
    DALITouchGenPanel* g = p->general;
    EXPECT_TRUE(g->use_commands->isChecked()) << "bit 0 of the destination set: commands";
    EXPECT_EQ(g->on_command->currentIndex(), 5);
    EXPECT_EQ(g->off_command->currentIndex(), 0);
    EXPECT_EQ(g->dim_mode->currentIndex(), 1);
    EXPECT_TRUE(g->send_before_on->isChecked());
    EXPECT_EQ(g->on_fade->currentIndex(), 3);
    EXPECT_EQ(g->off_fade->currentIndex(), 4);
    EXPECT_EQ(g->destination.address, 0x85);
    EXPECT_TRUE(t.held().button_at(0).flag);
    EXPECT_FALSE(t.page->is_modified());

    // Levels 180 / 20, key LED on.
    g->use_levels->click();
    EXPECT_TRUE(t.page->is_modified());
    g->on_level->setText("180");
    g->off_level->setText("20");
    p->key_led->click();
    t.b.bus->clear();
    t.page->bus_command(155);
    ASSERT_NE(t.page->operation_result, 0) << t.page->last_message();
    EXPECT_EQ(t.opcodes(), (std::vector<int>{128, 192, 169, 152, 216, 160, 224, 136, 200, 144, 208}));
    const auto& r = touch_twin_records(*t.twin)[0];
    EXPECT_EQ(r[0], 0x84) << "levels: bit 0 of the destination cleared";
    EXPECT_EQ(r[2], 180);
    EXPECT_EQ(r[3], 20);
    EXPECT_EQ(r[4], 0x12);
    EXPECT_EQ(r[5], 0x34);
    EXPECT_EQ(touch_twin_options(*t.twin), 0x03);
    EXPECT_EQ(touch_twin_records(*t.twin)[2][2], 200) << "other buttons are not written";
    EXPECT_EQ(t.held().option_byte, 0x03) << "the written values are what the device holds";
    EXPECT_FALSE(t.page->is_modified());

    // Button 3: its tab reads that button alone.
    t.b.bus->clear();
    t.page->tab_bar()->setCurrentIndex(2);
    EXPECT_EQ(t.page->channel, 2);
    EXPECT_EQ(t.opcodes(), (std::vector<int>{50, 49, 232, 194, 218, 226, 202, 210, 233}));
    EXPECT_TRUE(g->use_levels->isChecked());
    EXPECT_EQ(g->on_level->text(), "200");
    EXPECT_EQ(g->dim_mode->currentIndex(), 0);
}

// A read ends with the page unmodified, whether it succeeds or fails.
TEST(TouchPage, AReadClearsTheModifiedFlag)
{
    touch_bench t;
    t.page->bus_command(156);
    ASSERT_NE(t.page->operation_result, 0) << t.page->last_message();
    t.page->on_panel_modified();
    ASSERT_TRUE(t.page->is_modified());
    t.page->read_device();
    ASSERT_NE(t.page->operation_result, 0) << t.page->last_message();
    EXPECT_FALSE(t.page->is_modified());
}

// Leaving the page with changes asks a Yes/No question (no Cancel); No
// drops the edits, and nothing is written.
TEST(TouchPage, LeavingWithChangesAsksYesOrNo)
{
    touch_bench t;
    t.page->bus_command(156);
    ASSERT_NE(t.page->operation_result, 0) << t.page->last_message();
    t.panel()->general->use_levels->click();
    ASSERT_TRUE(t.page->is_modified());
    t.answer = IDNO;
    t.b.bus->clear();
    EXPECT_TRUE(t.page->query_close());
    ASSERT_EQ(t.asked.size(), 1u);
    EXPECT_EQ(t.asked[0], L"Do you want to apply your changes ?");
    EXPECT_EQ(t.asked_types[0] & 0x0Fu, 0x04u) << "Yes and No buttons";
    EXPECT_FALSE(t.page->is_modified());
    EXPECT_TRUE(t.opcodes().empty());
}

// Read, in the property view of a 1160 pixel window: the settings, the
// destination, the commands, the dim mode and the fades fit without the
// view scrolling sideways, the longest dim mode told whole in the list's tip.
TEST(TouchPage, ItsButtonPageFitsThePropertyViewAt1160Pixels)
{
    touch_bench t;
    QScrollArea view;
    view.setFrameShape(QFrame::NoFrame);
    view.setWidgetResizable(true);
    view.setWidget(t.page.get());
    view.resize(922 + 14, 700);
    view.show();
    t.page->bus_command(156);
    ASSERT_NE(t.page->operation_result, 0) << t.page->last_message();
    for (const std::string& fault : page_fit::page_fit_faults(view)) ADD_FAILURE() << fault;
    DALITouchGenPanel* g = t.panel()->general;
    g->dim_mode->setCurrentIndex(g->dim_mode->count() - 1);
    EXPECT_EQ(g->dim_mode->toolTip(), "Auf/Abdimmen, ON/OFF Cmd bei Tastendruck");
    for (const std::string& fault : page_fit::page_fit_faults(view)) ADD_FAILURE() << "longest dim mode: " << fault;
    view.takeWidget();
}

TEST(TouchPage, FirmwareWrongTypeAndFailedVerificationShowAsSuch)
{
    {
        // Firmware 3.3: layout 12 without asking, the only entry, the combo disabled.
        touch_bench t;
        t.answer_with(50, 0x33);
        t.page->bus_command(156);
        ASSERT_NE(t.page->operation_result, 0) << t.page->last_message();
        const std::vector<int> sent = t.opcodes();
        EXPECT_EQ(std::count(sent.begin(), sent.end(), 232), 0);
        EXPECT_EQ(t.held().layout, 12);
        ASSERT_EQ(t.panel()->layout->count(), 1);
        EXPECT_EQ(t.panel()->layout->itemText(0), "Layout 12");
        EXPECT_FALSE(t.panel()->layout->isEnabled());
    }
    {
        touch_bench t;
        t.answer_with(49, 9);
        t.page->bus_command(156);
        EXPECT_EQ(t.page->operation_result, 0);
        EXPECT_EQ(t.page->status_text, L"Wrong device type detected!");
        // The failed read disables the page: no buttons to choose from.
        EXPECT_FALSE(t.page->tab_bar()->isVisibleTo(t.page.get()));
        t.b.bus->intercept = nullptr;
        t.page->bus_command(156);
        ASSERT_NE(t.page->operation_result, 0) << t.page->last_message();
        EXPECT_TRUE(t.page->tab_bar()->isVisibleTo(t.page.get())) << "a good read shows them again";
    }
    {
        // Firmware 3.0 refuses "7 Tasten anwenderspezifisch" before anything is sent.
        touch_bench t;
        t.answer_with(50, 0x30);
        t.page->bus_command(156);
        ASSERT_NE(t.page->operation_result, 0);
        t.b.bus->clear();
        t.page->on_layout_changed(layout_row_of(2, 10));
        ASSERT_EQ(t.asked.size(), 1u);
        EXPECT_NE(t.asked[0].find(L"3.1"), std::wstring::npos);
        EXPECT_TRUE(t.opcodes().empty());
        EXPECT_EQ(t.page->layout_index, layout_row_of(2, 0));
    }
    {
        // The ON value does not read back: the write stops there.
        touch_bench t;
        t.page->bus_command(156);
        ASSERT_NE(t.page->operation_result, 0);
        t.panel()->general->on_command->setCurrentIndex(6);
        t.page->on_panel_modified();
        t.answer_with(200, 77);
        t.b.bus->clear();
        t.page->bus_command(155);
        EXPECT_EQ(t.page->operation_result, 0);
        EXPECT_EQ(t.page->status_text, L"Error programming the ON- Command!");
        const std::vector<int> sent = t.opcodes();
        EXPECT_EQ(std::count(sent.begin(), sent.end(), 144), 0) << "nothing after the failed parameter";
        EXPECT_EQ(touch_twin_records(*t.twin)[0][2], 6) << "what was written before stays written";
    }
}

TEST(TouchPage, LayoutChangeAndAPanelWithoutShortAddress)
{
    {
        touch_bench t;
        t.page->bus_command(156);
        ASSERT_NE(t.page->operation_result, 0);
        t.b.bus->clear();
        t.page->on_layout_changed(layout_row_of(2, 10));
        ASSERT_EQ(t.asked.size(), 1u) << "the question before the change";
        EXPECT_EQ(touch_twin_layout(*t.twin), 10);
        EXPECT_EQ(t.page->tab_bar()->count(), 7);
        EXPECT_EQ(t.held().layout, 10);

        // No: nothing is sent and the layout stays.
        t.answer = IDNO;
        t.b.bus->clear();
        t.page->on_layout_changed(layout_row_of(2, 1));
        EXPECT_TRUE(t.opcodes().empty());
        EXPECT_EQ(t.held().layout, 10);
    }
    {
        touch_bench t;
        t.device->short_address = 255;
        t.page->bus_command(156);
        EXPECT_EQ(t.page->operation_result, 0);
        for (const recording_bus::frame& f : t.b.bus->sent())
            EXPECT_NE(f.data >> 16 & 0xFF, 5u) << "no touch frame may reach every touch panel: " << std::hex << f.data;
    }
}

// The colour buttons of the three-button layout keep the long press's light
// level in a pair of their own that is never shown; it takes the record's ON
// value when the long press uses levels and works only while the command
// list stands at "levels".
TEST(TouchPage, TheColourButtonsKeepTheLongPressLevelUnshown)
{
    touch_bench t;
    t.device->type = 9;
    t.device->firmware = 0x306;
    t.held().layout = 5;
    t.held().button_at(4).data = {0x85, 1, 170, 0, 0, 0};
    t.page->activate(t.device->id, t.b.network);
    touch_device_panel* p = t.panel();
    ASSERT_TRUE(p);
    p->load_from_settings(0);
    DALITouchPanel11* c = p->colours;
    ASSERT_TRUE(c->isVisibleTo(p)) << "the three-button colour layout";
    ASSERT_TRUE(c->level && c->level_label);
    EXPECT_EQ(c->level_label->text(), QString::fromUtf8("Lichtpegel:"));
    EXPECT_FALSE(c->level->isVisibleTo(c));
    EXPECT_FALSE(c->level_label->isVisibleTo(c));
    EXPECT_EQ(c->command->currentIndex(), 0);
    EXPECT_EQ(c->level->text(), "170");
    EXPECT_TRUE(c->level->isEnabled());
    c->command->setCurrentIndex(5);
    emit c->command->activated(5);
    EXPECT_FALSE(c->level->isEnabled());
    EXPECT_FALSE(c->level_label->isEnabled());
    c->command->setCurrentIndex(0);
    emit c->command->activated(0);
    EXPECT_TRUE(c->level->isEnabled());

    // A long press that sends a command (use levels clear) keeps the level
    // pair off, even when its command stands at the first item.
    t.held().button_at(4).data = {0x85, 0, 0, 0, 0, 0};
    p->load_from_settings(0);
    EXPECT_EQ(c->command->currentIndex(), 0);
    EXPECT_FALSE(c->level->isEnabled());
    EXPECT_FALSE(c->level_label->isEnabled());
    t.held().button_at(4).data = {0x85, 1, 170, 0, 0, 0};
    p->load_from_settings(0);
    EXPECT_TRUE(c->level->isEnabled());
    EXPECT_TRUE(c->level_label->isEnabled());
}

TEST(TouchCalibration, ValueTextsColoursAndAPanelThatDoesNotAnswer)
{
    using namespace touch_calibration;
    EXPECT_EQ(show(0, 0x0180).text, L"0x0180");
    EXPECT_EQ(show(0, 0x0180).colour, 0x007F00u);
    EXPECT_EQ(show(0, 0x0080).colour, 0x007F00u);
    EXPECT_EQ(show(0, 0x007F).colour, 0x7F0000u);
    EXPECT_EQ(show(2, 3456).colour, 0x007F00u);
    EXPECT_EQ(show(1, 0xFFFF).text, L"-");
    EXPECT_EQ(show(1, 0xFFFF).colour, 0x00007Fu);
    EXPECT_EQ(show(3, no_answer).text, L"Error");
    EXPECT_EQ(status_text({0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF}), L"Press Upper Left Corner.");
    EXPECT_EQ(status_text({0xFFFF, 0xFFFF, 0x0D80, 0x0100}), L"Press Bottom Right Corner");
    EXPECT_EQ(status_text({-1, -1, -1, -1}), L"Drücken Sie \"Zurücksetzen\" um zu starten");

    // The twin knows no calibration commands: every value is an error.
    touch_bench t;
    {
        DALITouchCallibrate dialog(touch_address, t.b.network, nullptr);
        ASSERT_TRUE(dialog.open_session());
        t.b.bus->clear();
        dialog.poll_thread();
        for (int i = 0; i < 200 && dialog.edits[0]->text().isEmpty(); ++i) {
            finish_posted_bus_actions();
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        }
        for (QLineEdit* e : dialog.edits) EXPECT_EQ(e->text(), "Error");
        EXPECT_TRUE(dialog.picture->isHidden());
        EXPECT_EQ(dialog.status->text().toStdWString(), L"Drücken Sie \"Zurücksetzen\" um zu starten");
        const std::vector<int> sent = t.opcodes();
        EXPECT_EQ(std::count(sent.begin(), sent.end(), 178), 4) << "one high byte per value, no low byte after a miss";
        t.b.bus->clear();
    }
    // Closing sends TERMINATE.
    bool terminate = false;
    for (const recording_bus::frame& f : t.b.bus->sent())
        if ((f.data & 0xFFFF) == 0xA100) terminate = true;
    EXPECT_TRUE(terminate);
}

// Each calibration value shows as soon as its two bytes are read: the top
// value (bytes 0 and 1, asked first) is on screen while the panel still
// answers the bottom one, and the rest follow in the order top, bottom,
// left, right.
TEST(TouchCalibration, EachValueShowsAsSoonAsItIsRead)
{
    touch_bench t;
    DALITouchCallibrate dialog(touch_address, t.b.network, nullptr);
    ASSERT_TRUE(dialog.open_session());
    // Top 0x0180, bottom 0x0D80, left 0x0D90, right 0x0100, high byte first.
    const int bytes[8] = {0x01, 0x80, 0x0D, 0x80, 0x0D, 0x90, 0x01, 0x00};
    std::atomic<int> asked{0};
    std::promise<void> go_on;
    std::shared_future<void> released = go_on.get_future().share();
    t.b.bus->intercept = [&, released](int, uint32_t data) -> std::optional<int> {
        if ((data >> 16 & 0xFF) != 5 || (data & 0xFF) != 178) return std::nullopt;
        const int n = asked++;
        // The bottom value's high byte waits until the test has looked.
        if (n == 2) released.wait_for(std::chrono::seconds(5));
        return bytes[n % 8];
    };
    dialog.poll_thread();
    for (int i = 0; i < 300 && dialog.edits[0]->text().isEmpty(); ++i) {
        QCoreApplication::processEvents();
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_EQ(dialog.edits[0]->text(), "0x0180") << "the top value before the bottom one has answered";
    EXPECT_TRUE(dialog.edits[2]->text().isEmpty());
    go_on.set_value();
    for (int i = 0; i < 300 && dialog.edits[3]->text().isEmpty(); ++i) {
        finish_posted_bus_actions();
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    const char* shown[4] = {"0x0180", "0x0d90", "0x0d80", "0x0100"};
    for (int v = 0; v < 4; ++v) EXPECT_EQ(dialog.edits[size_t(v)]->text().toStdString(), shown[v]) << v;
    dialog.reject();
    t.b.bus->intercept = nullptr;
}

// A reset pressed while a round that already carried a reset is on the bus
// is not lost: the next round sends the reset (177) before reading
// the values again.
TEST(TouchCalibration, AResetPressedDuringAResetRoundGoesOutInTheNextRound)
{
    touch_bench t;
    DALITouchCallibrate dialog(touch_address, t.b.network, nullptr);
    ASSERT_TRUE(dialog.open_session());
    std::atomic<int> asked{0};
    std::promise<void> go_on;
    std::shared_future<void> released = go_on.get_future().share();
    t.b.bus->intercept = [&, released](int, uint32_t data) -> std::optional<int> {
        if ((data >> 16 & 0xFF) != 5 || (data & 0xFF) != 178) return std::nullopt;
        if (asked++ == 0) released.wait_for(std::chrono::seconds(5));
        return std::nullopt;
    };
    const auto resets = [&t] {
        const std::vector<int> sent = t.opcodes();
        return std::count(sent.begin(), sent.end(), 177);
    };
    const auto finish_round = [&dialog] {
        for (int i = 0; i < 300 && dialog.edits[3]->text().isEmpty(); ++i) {
            finish_posted_bus_actions();
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        }
        for (int i = 0; i < 20; ++i) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    };
    dialog.on_reset();
    t.b.bus->clear();
    dialog.poll_thread();
    for (int i = 0; i < 500 && asked == 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_GT(asked.load(), 0);
    EXPECT_EQ(resets(), 1) << "the first press";
    dialog.on_reset();
    go_on.set_value();
    finish_round();

    t.b.bus->clear();
    for (QLineEdit* e : dialog.edits) e->clear();
    dialog.poll_thread();
    finish_round();
    EXPECT_EQ(resets(), 1) << "the press made during the first round";

    t.b.bus->clear();
    for (QLineEdit* e : dialog.edits) e->clear();
    dialog.poll_thread();
    finish_round();
    EXPECT_EQ(resets(), 0) << "no press left";
    dialog.reject();
    t.b.bus->intercept = nullptr;
}

// The panel's session ends with TERMINATE (a 16-bit 0xA100, once) even
// when another operation holds the bus for longer than a second as the
// dialog closes; a session whose opening was refused because the bus was
// busy sends nothing at all, TERMINATE included.
TEST(TouchCalibration, ClosingEndsTheSessionEvenWhileTheBusIsHeld)
{
    const auto terminates = [](const touch_bench& t) {
        int n = 0;
        for (const recording_bus::frame& f : t.b.bus->sent())
            if ((f.data & 0xFFFF) == 0xA100) ++n;
        return n;
    };
    touch_bench t;
    {
        DALITouchCallibrate dialog(touch_address, t.b.network, nullptr);
        ASSERT_TRUE(dialog.open_session());
        t.b.bus->clear();
        std::atomic<bool> held{false};
        std::thread other([&] {
            io_operation_lock lock(t.b.network, "Addressing");
            held = true;
            std::this_thread::sleep_for(std::chrono::milliseconds(1600));
        });
        while (!held) std::this_thread::sleep_for(std::chrono::milliseconds(5));
        dialog.reject();
        other.join();
        EXPECT_EQ(terminates(t), 1) << "TERMINATE after the other operation let the bus go";
    }
    EXPECT_EQ(terminates(t), 1);

    t.b.bus->clear();
    {
        DALITouchCallibrate dialog(touch_address, t.b.network, nullptr);
        {
            io_operation_lock lock(t.b.network, "Addressing");
            EXPECT_FALSE(dialog.open_session());
        }
        dialog.reject();
    }
    EXPECT_TRUE(t.b.bus->sent().empty()) << "a refused opening leaves the panel alone";
}

// Without a bus node the calibration does not open: it returns -1 at once
// and is never shown.
TEST(TouchCalibration, NoBusNodeNoDialog)
{
    page_test_app();
    DALITouchCallibrate dialog(5, nullptr, nullptr);
    bool shown = false;
    QTimer::singleShot(300, &dialog, [&] {
        shown = dialog.isVisible();
        if (shown) dialog.accept();
    });
    EXPECT_EQ(dialog.exec(), -1);
    EXPECT_FALSE(shown);
    EXPECT_FALSE(dialog.isVisible());
}

// The QMTouch page's "Start Calibration..." runs the touch calibration for
// its panel: the session opens at the panel's own address (version query
// 50, open 176) and its reset is the QMTouch one (169, not 177).
TEST(TouchCalibration, TheQMTouchPageCalibratesItsPanel)
{
    touch_bench t;
    QMTouchProperties page;
    page.activate(t.device->id, t.b.network);
    finish_posted_bus_actions();
    ASSERT_TRUE(page.calibration_button->isEnabled());
    t.b.bus->clear();
    bool seen = false;
    QTimer::singleShot(100, [&] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* dialog = dynamic_cast<DALITouchCallibrate*>(w); dialog && dialog->isVisible()) {
                seen = true;
                dialog->reset->click();
                QTimer::singleShot(600, dialog, [dialog] { dialog->reject(); });
            }
    });
    page.calibration_button->click();
    ASSERT_TRUE(seen) << "the calibration dialog opened";
    const std::vector<int> sent = t.opcodes();
    ASSERT_GE(sent.size(), 2u);
    EXPECT_EQ(sent[0], 50);
    EXPECT_EQ(sent[1], 176);
    EXPECT_NE(std::find(sent.begin(), sent.end(), 169), sent.end()) << "the QMTouch reset";
    EXPECT_EQ(std::find(sent.begin(), sent.end(), 177), sent.end());
    bool terminate = false;
    for (const recording_bus::frame& f : t.b.bus->sent())
        if ((f.data & 0xFFFF) == 0xA100) terminate = true;
    EXPECT_TRUE(terminate) << "closing ends the session";
}

TEST(TouchPicture, RowsKeysCacheAndRegions)
{
    using namespace touch_picture;
    EXPECT_EQ(entry(6).highlighted, 5);
    EXPECT_EQ(entry(6).picture, 22);
    EXPECT_EQ(entry(16).picture, 24);
    EXPECT_EQ(entry(20).picture, 0);
    EXPECT_TRUE(has_highlight(1));
    EXPECT_FALSE(has_highlight(0)) << "a highlight byte of -1 never draws";
    EXPECT_FALSE(has_highlight(20));
    EXPECT_FALSE(build_layout_picture(21, {}).has_image());
    EXPECT_FALSE(build_layout_picture(-1, {}).has_image());
    EXPECT_EQ(regions(6).size(), 6u);
    EXPECT_EQ(regions(7)[4].id, 4);
    EXPECT_TRUE(regions(0).empty());
    EXPECT_NE(key_of(1), key_of(2));
    EXPECT_EQ(key_of(3), key_of(3));

    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("touch-picture-test-" + std::to_string(::getpid()));
    std::filesystem::remove_all(folder);
    const shared_picture first = build_layout_picture(3, folder);
    ASSERT_TRUE(first.has_image());
    EXPECT_EQ(first.width(), width);
    EXPECT_EQ(first.height(), height);
    const std::filesystem::path file = folder / key_of(3).to_hex();
    EXPECT_TRUE(std::filesystem::exists(file));
    // The second display loads the file; a deleted file is drawn again.
    const shared_picture second = build_layout_picture(3, folder);
    ASSERT_TRUE(second.has_image());
    EXPECT_EQ(second.image->convertToFormat(QImage::Format_ARGB32), first.image->convertToFormat(QImage::Format_ARGB32));
    std::filesystem::remove(file);
    EXPECT_TRUE(build_layout_picture(3, folder).has_image());
    EXPECT_TRUE(std::filesystem::exists(file));
    std::filesystem::remove_all(folder);
}

// The front as a drawing of 250 x 332: the housing (picture 621) at (0, 0)
// at its size, the layout's keys (0x10000 + the picture number) at (45, 37)
// scaled 0.78, then the selected button's highlight in ARGB 0xD05CCBF3: a
// rectangle or the middle key's ellipse, or for the four ring keys the
// quadrant picture 0x10019 turned onto the key.
TEST(TouchPicture, ComposedOfHousingKeysAndHighlight)
{
    using namespace touch_picture;
    struct shape {
        char kind;  // 'r' rectangle, 'e' ellipse, 'b' quadrant picture, '-' none
        float x, y, w_or_scale, h_or_angle;
    };
    const struct {
        int row;
        uint32_t keys;
        shape highlight;
    } rows_[] = {
        {0, 0x10010, {'-'}},
        {1, 0x10016, {'r', 65, 55, 50, 50}},
        {6, 0x10016, {'r', 134, 214, 50, 50}},
        {7, 0x10012, {'-'}},
        {9, 0x10014, {'-'}},
        {10, 0x10018, {'b', 76.5f, 77, 0.78f, 0}},
        {11, 0x10018, {'b', 195, 100, 0.78f, 90}},
        {12, 0x10018, {'b', 168, 218, 0.78f, 180}},
        {13, 0x10018, {'b', 53, 195, 0.78f, 270}},
        {14, 0x10018, {'e', 88, 112, 70, 70}},
        {15, 0x10018, {'r', 55, 256, 56, 23}},
        {16, 0x10018, {'r', 113, 256, 56, 23}},
        {17, 0x10017, {'r', 54, 53, 42, 22}},
        {19, 0x10017, {'r', 148, 53, 42, 22}},
        {20, 0x10000, {'-'}},
    };
    for (const auto& r : rows_) {
        SCOPED_TRACE(r.row);
        const xml_drawing d = compose(r.row);
        EXPECT_EQ(d.width, 250);
        EXPECT_EQ(d.height, 332);
        ASSERT_EQ(d.elements.size(), r.highlight.kind == '-' ? 2u : 3u);
        EXPECT_TRUE(d.elements[0]->compare(picture_element_bitmap(621, {0, 0}, 1.0f, 0, 0)));
        EXPECT_TRUE(d.elements[1]->compare(picture_element_bitmap(r.keys, {45, 37}, 0.78f, 0, 0)));
        EXPECT_EQ(has_highlight(r.row), r.highlight.kind != '-');
        if (r.highlight.kind == '-') continue;
        const shape& h = r.highlight;
        if (h.kind == 'b') {
            EXPECT_TRUE(d.elements[2]->compare(picture_element_bitmap(0x10019, {h.x, h.y}, h.w_or_scale, h.h_or_angle, 0)));
            continue;
        }
        const auto* path = dynamic_cast<const picture_element_path*>(d.elements[2].get());
        ASSERT_TRUE(path);
        ASSERT_TRUE(path->brush);
        EXPECT_EQ(path->brush->type, 0) << "solid";
        EXPECT_EQ(path->brush->colour, 0xD05CCBF3u);
        EXPECT_FALSE(path->pen);
        ASSERT_EQ(path->primitives.size(), 1u);
        const auto* box = dynamic_cast<const path_prim_rect*>(path->primitives[0].get());
        ASSERT_TRUE(box);
        EXPECT_EQ(dynamic_cast<const path_prim_elipse*>(box) != nullptr, h.kind == 'e');
        EXPECT_EQ((rect_f{box->x, box->y, box->w, box->h}), (rect_f{h.x, h.y, h.w_or_scale, h.h_or_angle}));
    }
    EXPECT_TRUE(compose(21).elements.empty());
}

// Rendered with the program's pictures: the housing covers the corner, and
// the turned quadrant lies on the ring key it marks and on no other.
TEST(TouchPicture, TheQuadrantHighlightLiesOnItsRingKey)
{
    page_test_app();
    QTemporaryDir cache;
    picture_library_services services;
    services.cache_folder = cache.path().toStdString();
    services.load_pictdata = [](int id) -> std::vector<std::uint8_t> {
        return id == 621 ? png_of(250, 332, 0xFF202020) : std::vector<std::uint8_t>{};
    };
    services.load_embedded = [](int number, bool key_only) {
        shared_picture p;
        return load_embedded_picture(p, number, key_only);
    };
    picture_registry registry(services);
    picture_registry* const before = g_picture_registry;
    g_picture_registry = &registry;
    // Points on the upper, right, lower and left ring keys, 55 pixels from
    // the middle key's centre (123, 147).
    const QPoint on_key[4] = {{123, 92}, {178, 147}, {123, 202}, {68, 147}};
    const auto marked = [](const QImage& image, QPoint at) {
        const QColor c = image.pixelColor(at);
        return c.blue() > c.red() + 60;  // the highlight's blue-cyan over the grey key
    };
    for (int h = 0; h < 4; ++h) {
        SCOPED_TRACE(h);
        const shared_picture front = touch_picture::build_layout_picture(10 + h, {});
        ASSERT_TRUE(front.has_image());
        const QImage image = front.image->convertToFormat(QImage::Format_ARGB32);
        EXPECT_EQ(image.pixel(3, 166), 0xFF202020u) << "the housing at (0, 0)";
        for (int k = 0; k < 4; ++k) EXPECT_EQ(marked(image, on_key[k]), k == h) << "key " << k;
    }
    g_picture_registry = before;
}

TEST(TouchPage, AClickOnAButtonOfTheFrontReadsThatButton)
{
    touch_bench t;
    t.page->bus_command(156);
    ASSERT_NE(t.page->operation_result, 0) << t.page->last_message();
    CPictureCtrl* front = t.page->device_picture();
    ASSERT_TRUE(front);
    EXPECT_TRUE(front->picture_count() > 0);
    t.b.bus->clear();
    emit front->notify(0, 3);
    EXPECT_EQ(t.page->channel, 3);
    EXPECT_EQ(t.page->tab_bar()->currentIndex(), 3);
    const std::vector<int> sent = t.opcodes();
    EXPECT_NE(std::find(sent.begin(), sent.end(), 195), sent.end()) << "the destination of button 4 is asked";
    // The page's front for that button, named by 40 hexadecimal digits.
    const shared_picture shown = t.page->build_layout_picture();
    EXPECT_TRUE(shown.has_image());
    EXPECT_EQ(shown.key.to_hex().size(), 40u);
    std::filesystem::remove_all(t.page->picture_cache_folder);
}

// The drawn fronts are kept in the program's temporary-files folder, the
// folder the program's other temporary files use.
TEST(TouchPage, ItsFrontsAreKeptInTheTemporaryFilesFolder)
{
    touch_bench t;
    DALITouchProperties fresh;
    EXPECT_EQ(fresh.picture_cache_folder, get_temp_files_folder());
}

// A layout with one configuration for the whole panel shows no button tabs;
// a layout of buttons shows one tab per button.
// The page's controls carry the ids of its template (138).
TEST(TouchPage, ItsControlsCarryTheirDialogIds)
{
    touch_bench t;
    EXPECT_EQ(get_dialog_template_id(t.page.get()), 138);
    touch_device_panel* p = t.panel();
    ASSERT_TRUE(p);
    const std::pair<int, QWidget*> controls[] = {
        {1429, p->device_group}, {1194, p->layout},         {1195, p->key_led},        {1196, p->beep},
        {1109, p->calibrate},    {1433, p->default_group},  {1145, p->default_kind},   {1359, p->default_number},
        {1112, t.page->tab_bar()}, {1204, t.page->device_picture()}};
    for (const auto& [id, w] : controls) {
        ASSERT_TRUE(w) << id;
        EXPECT_EQ(w->property("dlg_item_id").toInt(), id);
    }
    QLabel* layout_label = nullptr;
    for (QLabel* l : p->findChildren<QLabel*>())
        if (l->text() == "Layout:") layout_label = l;
    ASSERT_TRUE(layout_label);
    EXPECT_EQ(layout_label->property("dlg_item_id").toInt(), 1434);
}

TEST(TouchPage, FixedLayoutsShowNoButtonTabs)
{
    const struct {
        uint8_t code;
        bool tabs;
        int count;
    } cases[] = {
        {0, true, 6},    // "6 Tasten anwenderspezifisch"
        {10, true, 7},   // "7 Tasten anwenderspezifisch"
        {1, false, 0},   // "Default Layout"
        {7, false, 0},   // "Warmweiss - Kaltweiss"
        {8, false, 0},   // "Farben"
        {9, false, 0},   // "7 Tasten Default"
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(int(c.code));
        touch_bench t;
        touch_twin_layout(*t.twin) = c.code;
        t.page->bus_command(156);
        ASSERT_NE(t.page->operation_result, 0) << t.page->last_message();
        EXPECT_EQ(t.page->tab_bar()->isVisibleTo(t.page.get()), c.tabs);
        if (c.tabs) {
            EXPECT_EQ(t.page->tab_bar()->count(), c.count);
            EXPECT_EQ(t.page->tab_bar()->tabText(0), "Button1");
        }
        ASSERT_TRUE(t.panel());
        EXPECT_TRUE(t.panel()->isVisibleTo(t.page.get())) << "the settings are shown all the same";
    }
    // From a fixed layout to one of buttons, the tabs come back.
    touch_bench t;
    touch_twin_layout(*t.twin) = 1;
    t.page->bus_command(156);
    ASSERT_FALSE(t.page->tab_bar()->isVisibleTo(t.page.get()));
    t.page->on_layout_changed(layout_row_of(2, 0));
    EXPECT_EQ(touch_twin_layout(*t.twin), 0);
    EXPECT_TRUE(t.page->tab_bar()->isVisibleTo(t.page.get()));
    EXPECT_EQ(t.page->tab_bar()->count(), 6);
}

// A fixed layout edits the one destination in the page's default
// destination combos (1145, 1359): choosing another one marks the page, and
// Write sends it as button record 0's destination (write 128, checked by
// query 192).
TEST(TouchPage, ADefaultDestinationChoiceMarksThePageAndIsWritten)
{
    touch_bench t;
    touch_twin_layout(*t.twin) = 1;  // "Default Layout"
    touch_twin_records(*t.twin)[0] = {0x85, 0, 5, 0, 0, 0};  // group 2
    t.page->bus_command(156);
    ASSERT_NE(t.page->operation_result, 0) << t.page->last_message();
    ASSERT_TRUE(t.panel());
    ASSERT_TRUE(t.panel()->default_group->isVisibleTo(t.page.get()));
    ASSERT_FALSE(t.page->is_modified());
    QComboBox* kind = t.panel()->default_kind;
    QComboBox* number = t.panel()->default_number;
    // Broadcast, then back to a group, then group 5: each a user's choice.
    const int broadcast = kind->findText("Broadcast", Qt::MatchContains);
    ASSERT_GE(broadcast, 0);
    kind->setCurrentIndex(broadcast);
    EXPECT_TRUE(t.page->is_modified()) << "a changed destination marks the page";
    const int group = kind->findText("Gruppe", Qt::MatchContains);
    ASSERT_GE(group, 0);
    kind->setCurrentIndex(group);
    ASSERT_EQ(number->count(), 16) << "the groups 0..15";
    number->setCurrentIndex(5);
    EXPECT_EQ(t.panel()->default_destination.address, 0x80 | 5 << 1 | 1);
    t.page->bus_command(155);
    ASSERT_NE(t.page->operation_result, 0) << t.page->last_message();
    EXPECT_EQ(touch_twin_records(*t.twin)[0][0], 0x80 | 5 << 1 | 1);
}

// The layout is written to the panel at once: when that write fails, the
// user is told that something was not saved, not that a read failed; the
// layout stays as it was.
TEST(TouchPage, AFailedLayoutWriteIsToldAsAFailedWrite)
{
    touch_bench t;
    t.page->bus_command(156);
    ASSERT_NE(t.page->operation_result, 0);
    t.b.bus->intercept = [](int, uint32_t data) -> std::optional<int> {
        if ((data >> 16 & 0xFF) == 5 && (data & 0xFF) == 168) return -5;  // the bus fails
        return std::nullopt;
    };
    t.page->on_layout_changed(layout_row_of(2, 10));
    EXPECT_EQ(t.page->last_message(), L"An Error occured during saving!");
    EXPECT_EQ(touch_twin_layout(*t.twin), 0);
    EXPECT_EQ(t.held().layout, 0);
    EXPECT_EQ(t.page->layout_index, layout_row_of(2, 0)) << "the page keeps the layout the panel holds";
}

// A read the bus fails leaves the panel's controls off and its groups
// hidden; they are not shown again from the settings.
TEST(TouchPage, AFailedReadLeavesThePanelOff)
{
    touch_bench t;
    t.page->bus_command(156);
    ASSERT_NE(t.page->operation_result, 0);
    ASSERT_TRUE(t.panel()->general->isVisibleTo(t.page.get()));
    t.b.bus->intercept = [](int, uint32_t) -> std::optional<int> { return recording_bus::bus_error; };
    t.page->bus_command(156);
    ASSERT_EQ(t.page->operation_result, 0);
    EXPECT_FALSE(t.panel()->general->isVisibleTo(t.page.get()));
    EXPECT_FALSE(t.panel()->layout->isEnabled());
    // The panel can still be calibrated: "Kalibrierung..." stays on.
    EXPECT_TRUE(t.panel()->calibrate->isEnabled());
    EXPECT_TRUE(t.panel()->calibrate->isVisibleTo(t.page.get()));
}

// Only the long press of a colour button may send nowhere ("keine", 0):
// the buttons' destination, the default destination and the short press
// always name an address.
TEST(TouchPage, OnlyTheLongPressOffersNoDestination)
{
    touch_bench t;
    t.page->bus_command(156);
    ASSERT_NE(t.page->operation_result, 0) << t.page->last_message();
    touch_device_panel* p = t.panel();
    ASSERT_TRUE(p);
    const struct {
        const char* name;
        QComboBox* kind;
        bool with_none;
    } cases[] = {{"button destination", p->general->destination_kind, false},
                 {"default destination", p->default_kind, false},
                 {"short press", p->colours->short_kind, false},
                 {"long press", p->colours->long_kind, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_GT(c.kind->count(), 0);
        EXPECT_EQ(c.kind->findText("keine") >= 0, c.with_none);
    }
}

// The device-information header starts at the left edge of the device
// group ("Geräteeinstellungen") below it.
TEST(TouchPage, TheInformationHeaderStandsAtTheDeviceGroupsLeftEdge)
{
    touch_bench t;
    touch_device_panel* p = t.panel();
    ASSERT_TRUE(p && t.page->info_header);
    t.page->resize(1000, 760);
    t.page->show();
    QCoreApplication::processEvents();
    const int group_left = p->device_group->mapTo(t.page.get(), QPoint(0, 0)).x();
    EXPECT_GT(group_left, 0);
    const auto* box = t.page->info_header->findChild<QGroupBox*>();
    ASSERT_TRUE(box);
    EXPECT_EQ(box->mapTo(t.page.get(), QPoint(0, 0)).x(), group_left);
    t.page->hide();
}

// A layout code no table row knows is read as a layout of buttons: the
// record of the button shown is asked for its destination (192), dim mode
// (216), fade time (224), ON (200) and OFF value (208).
TEST(TouchPage, AnUnknownLayoutStillReadsTheButtonRecord)
{
    touch_bench t;
    touch_twin_layout(*t.twin) = 0x7E;
    touch_twin_records(*t.twin)[0] = {0x85, 0, 5, 0, 0, 0};
    t.page->bus_command(156);
    const std::vector<int> sent = t.opcodes();
    for (int query : {192, 216, 224, 200, 208})
        EXPECT_NE(std::find(sent.begin(), sent.end(), query), sent.end()) << query;
    EXPECT_EQ(t.held().button_at(0).data[0], 0x85);
}

// The option flags (169) and, at firmware 3.6, the special action (137)
// are not read back: a send the bus refuses fails the write, and the
// device's settings keep what the panel held.
TEST(TouchPage, ARefusedSendOfAnUnverifiedParameterFailsTheWrite)
{
    const struct {
        uint8_t layout;
        int version_answer;  // 0: the twin's own (3.7)
        int refused;
    } cases[] = {{0, 0, 169}, {11, 0, 169}, {11, 0x36, 137}};
    for (const auto& c : cases) {
        touch_bench t;
        touch_twin_layout(*t.twin) = c.layout;
        const int version = c.version_answer, refused = c.refused;
        t.b.bus->intercept = [version, refused](int, uint32_t data) -> std::optional<int> {
            if ((data >> 16 & 0xFF) != 5 || (data >> 8 & 0xFF) != touch_address * 2 + 1) return std::nullopt;
            if ((data & 0xFF) == 50 && version) return version;
            if (int(data & 0xFF) == refused) return -5;  // the bus fails
            return std::nullopt;
        };
        t.page->bus_command(156);
        ASSERT_NE(t.page->operation_result, 0) << t.page->last_message();
        ASSERT_EQ(t.held().layout, c.layout);
        const uint8_t options_before = t.held().option_byte;
        t.panel()->key_led->click();
        ASSERT_TRUE(t.page->is_modified());
        t.b.bus->clear();
        t.page->bus_command(155);
        const std::vector<int> sent = t.opcodes();
        ASSERT_NE(std::count(sent.begin(), sent.end(), c.refused), 0) << "layout " << int(c.layout);
        EXPECT_EQ(t.page->operation_result, 0) << "layout " << int(c.layout) << ", refused " << c.refused;
        EXPECT_FALSE(t.page->last_message().empty()) << "the failure is told";
        EXPECT_EQ(t.held().option_byte, options_before);
    }
}

// Calibrating a panel without a short address is refused with a message
// and sends nothing (its frames would reach every class-5 device).
TEST(TouchPage, APanelWithoutShortAddressIsNotCalibrated)
{
    touch_bench t;
    t.page->bus_command(156);
    ASSERT_NE(t.page->operation_result, 0);
    t.device->short_address = 255;
    t.b.bus->clear();
    t.page->on_calibrate();
    EXPECT_EQ(t.page->last_message(), L"Das Gerät hat keine Kurzadresse und kann nicht kalibriert werden.");
    for (const recording_bus::frame& f : t.b.bus->sent())
        EXPECT_NE(f.data >> 16 & 0xFF, 5u) << std::hex << f.data;
}

// A type-9 panel below 3.6 is read, then disabled until it is updated: the
// header shows its firmware button, enabled and telling of the newer
// firmware, and a click opens the firmware dialog for the panel. At 3.6 the
// page is editable and the button stays hidden.
TEST(TouchPage, AType9PanelBelow36ShowsTheHeadersFirmwareButton)
{
    const struct {
        int firmware_answer;
        bool button;
    } cases[] = {{0x35, true}, {0x36, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.firmware_answer);
        touch_bench t;
        t.device->type = 9;
        t.page->activate(t.device->id, t.b.network);
        const int firmware = c.firmware_answer;
        t.b.bus->intercept = [firmware](int, uint32_t data) -> std::optional<int> {
            if ((data >> 16 & 0xFF) != 5 || (data >> 8 & 0xFF) != touch_address * 2 + 1) return std::nullopt;
            switch (data & 0xFF) {
            case 49: return 9;         // the device type
            case 50: return firmware;  // the firmware version
            case 232: return 1;        // "6 Button User Definable"
            default: return std::nullopt;
            }
        };
        int opened = 0;
        const auto saved = page_services().open_firmware_update;
        page_services().open_firmware_update = [&](QWidget&, const std::shared_ptr<CDALIDevice>& d, int address, int,
                                                   int) {
            ++opened;
            EXPECT_EQ(d, t.device);
            EXPECT_EQ(address, touch_address);
            return false;
        };
        t.page->bus_command(156);
        ASSERT_NE(t.page->operation_result, 0) << t.page->last_message();
        DeviceInfoPage* header = t.page->info_header;
        ASSERT_TRUE(header);
        QPushButton* button = header->firmware_button();
        ASSERT_TRUE(button);
        EXPECT_EQ(button->isVisibleTo(header), c.button);
        EXPECT_EQ(button->isEnabled(), c.button);
        EXPECT_EQ(header->firmware_button_enabled(), c.button);
        ASSERT_TRUE(t.panel());
        EXPECT_EQ(t.panel()->layout->isEnabled(), !c.button) << "the page is edited only after the update";
        if (c.button) {
            EXPECT_EQ(button->text(), QString::fromUtf8("New firmware availiable"));
            button->click();
            EXPECT_EQ(opened, 1) << "the firmware dialog for the panel";
        }
        page_services().open_firmware_update = saved;
    }
}

// On activation the header learns the newest firmware of the family:
// 3.6 for the type-9 panels, 3.3 for the others.
TEST(TouchPage, TheHeaderKnowsTheNewestFirmwareOfTheFamily)
{
    touch_bench t;
    ASSERT_TRUE(t.page->info_header);
    EXPECT_EQ(t.page->info_header->latest_firmware_version(), 0x303u);
    t.device->type = 9;
    EXPECT_TRUE(t.page->activate(t.device->id, t.b.network));
    EXPECT_EQ(t.page->info_header->latest_firmware_version(), 0x306u);
    // Without an open document the activation reports false.
    set_io_document_networks(nullptr);
    EXPECT_FALSE(t.page->activate(t.device->id, t.b.network));
    set_io_document_networks(&t.b.list);
}

// The button editors and the calibration dialog carry the dialog ids of
// their controls.
TEST(TouchPage, TheButtonEditorsAndTheCalibrationCarryTheirDialogIds)
{
    touch_bench t;
    touch_device_panel* p = t.panel();
    ASSERT_TRUE(p);
    const auto label = [](QWidget* parent, const QString& text) -> QWidget* {
        for (QLabel* l : parent->findChildren<QLabel*>())
            if (l->text() == text) return l;
        return nullptr;
    };
    const auto check = [](const std::vector<std::pair<int, QWidget*>>& controls) {
        for (const auto& [id, w] : controls) {
            ASSERT_TRUE(w) << id;
            EXPECT_EQ(w->property("dlg_item_id").toInt(), id);
        }
    };
    DALITouchGenPanel* g = p->general;
    ASSERT_TRUE(g);
    check({{1424, g->destination_group}, {1144, g->destination_kind}, {1358, g->destination_number},
           {1431, g->command_group},     {1123, g->use_levels},       {1124, g->use_commands},
           {1125, g->on_level_label},    {1113, g->on_level},         {1126, g->off_level_label},
           {1114, g->off_level},         {1127, g->on_command_label}, {1117, g->on_command},
           {1128, g->off_command_label}, {1118, g->off_command},      {1432, g->dim_group},
           {1092, g->dim_mode},          {1157, label(g, QString::fromUtf8("FadeTime für EIN:"))},
           {1119, g->on_fade},           {1158, label(g, QString::fromUtf8("FadeTime für AUS:"))},
           {1120, g->off_fade},          {1115, g->send_before_on},   {1116, g->send_before_off}});
    DALITouchPanel11* c = p->colours;
    ASSERT_TRUE(c);
    check({{1207, label(c, "Wechsle Zieladresse zu:")}, {1144, c->short_kind}, {1358, c->short_number},
           {1618, c->special_label}, {1598, c->special_kind}, {1359, c->special_group},
           {1210, label(c, "Zieladresse:")}, {1146, c->long_kind}, {1360, c->long_number},
           {1127, c->command_label}, {1117, c->command}, {1403, c->level_label}, {1402, c->level}});
    // Both editors take the wizard page's themed background.
    EXPECT_EQ(get_theme_dialog_texture(g), 10u);
    EXPECT_EQ(get_theme_dialog_texture(c), 10u);
    EXPECT_EQ(get_dialog_template_id(g), 240);
    EXPECT_EQ(get_dialog_template_id(c), 239);
    ASSERT_EQ(c->special_kind->count(), 3);
    EXPECT_EQ(c->special_kind->itemText(1), "Remove from Group");
    EXPECT_EQ(c->special_kind->itemText(2), "Add to Group");

    DALITouchCallibrate dialog(5, nullptr, nullptr);
    QPushButton* close = nullptr;
    for (QPushButton* b : dialog.findChildren<QPushButton*>())
        if (b->text() == "Close") close = b;
    check({{1165, dialog.edits[0]}, {1166, dialog.edits[1]}, {1167, dialog.edits[2]}, {1168, dialog.edits[3]},
           {1531, dialog.picture},  {1164, dialog.reset},    {1169, dialog.status},   {1, close}});
    EXPECT_EQ(get_dialog_template_id(&dialog), 141);
    EXPECT_TRUE(dialog.picture->isHidden());
}
