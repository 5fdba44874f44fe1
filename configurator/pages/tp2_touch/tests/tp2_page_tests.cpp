// The TP2 touch panel's "Anwendung" tab offscreen against the simulated TP2
// on the virtual bus, as a new user meets it: Read shows no button, "Neue
// Taste hinzufügen" adds one, the editor moves it, Write puts it into the
// panel's button bank. The editor's checks, the preview, the LED and general
// panels and the layout picture are checked beside it.

#include "configurator/ui/dialog_template.h"
#include <gtest/gtest.h>

#include <QBuffer>
#include <QAbstractButton>

#include <QGroupBox>
#include <QLabel>
#include <QPixmap>
#include <QCheckBox>
#include <QComboBox>
#include <QColorSpace>
#include <QCoreApplication>
#include <QImage>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QTabBar>

#include <cstdlib>
#include <set>
#include <unistd.h>
#include <filesystem>

#include "configurator/adapters/adapter_services.h"
#include "configurator/adapters/edit_settings.h"
#include "configurator/io/control/control_io_services.h"
#include "configurator/io/control/sequencer_tp2_settings.h"
#include "configurator/io/control/tests/sim24_access.h"
#include "configurator/io/control/tp2_io.h"
#include "configurator/io/control/tp2_layout_pictures.h"
#include "configurator/pages/framework/command_destination_panels.h"
#include "configurator/pages/framework/tests/page_test_bench.h"
#include "configurator/pages/multi_device/multi_device_main_page.h"
#include "configurator/pages/multi_device/multi_device_pages.h"
#include "configurator/pages/shared/time_selection_panes.h"
#include "configurator/pages/shared/touch_slider_panels.h"
#include "configurator/pages/tp2_touch/tp2_buttons.h"
#include "configurator/pages/tp2_touch/tp2_page.h"
#include "configurator/ui/hint_pictures.h"
#include "configurator/ui/layout.h"
#include "configurator/ui/picture_registry.h"
#include "configurator/pages/tp2_touch/tp2_scope_panel.h"
#include "configurator/ui/control_helpers.h"
#include "configurator/pages/framework/destination_rows.h"
#include "configurator/simulation/sim_families.h"
#include "configurator/ui/picture_library.h"
#include "common/text/text.h"
#include "configurator/texts/resource_strings.h"
#include "configurator/ui/message_boxes.h"
#include "platform/archive/archive_object.h"

namespace fs = std::filesystem;

namespace {

constexpr uint8_t panel_address = 6;

constexpr int application_tab = 1008;

// The picture library draws the panel's frame, as at the program's start.
void install_pictures()
{
    static const bool installed = [] {
        if (!g_picture_registry) install_picture_library();
        return true;
    }();
    (void)installed;
}

// The folder goes when the test program ends.
struct data_folder_removal {
    ~data_folder_removal()
    {
        std::error_code ec;
        std::filesystem::remove_all(std::filesystem::temp_directory_path() / ("tp2_page_tests_" + std::to_string(::getpid())), ec);
    }
} const data_folder_removed_at_exit;

// The program's data folder in a fresh temporary folder.
void use_temporary_data_folder()
{
    static const fs::path home = [] {
        const fs::path h = fs::temp_directory_path() / ("tp2_page_tests_" + std::to_string(::getpid()));
        fs::create_directories(h);
        ::setenv("XDG_DATA_HOME", h.c_str(), 1);
        return h;
    }();
    (void)home;
}

class Tp2Page : public ::testing::Test {
protected:
    void SetUp() override
    {
        page_test_app();
        install_pictures();
        use_temporary_data_folder();
        static const bool installed = [] {
            install_control_device_io(platform::archive_classes());
            install_multi_device_pages(platform::archive_classes());
            install_tp2_pages();
            return true;
        }();
        (void)installed;
        page_services().read_devices_on_select = [] { return false; };
        page_services().device_io = [](CDALIDevice&) -> std::shared_ptr<BaseDeviceIO> {
            return std::make_shared<DALI_TP2_IO>();
        };
        adapter_services().device_supports_feature = [this](const CDALIDevice&, int f) { return features.count(f) > 0; };
        auto owned = make_simulated_family("SimDALI2_TouchPanel_Device", 0, 0, 0);
        sim = owned.get();
        set_sim24_short_address(*sim, panel_address);
        b.bus->add_device(std::move(owned));
        device = b.network->get_or_add_sub_device(0, panel_address, device_class::dali2_control_device);
        device->short_address = panel_address;
        device->type = 413;
        device->settings = std::make_shared<DALITP2_DeviceSettings>();
        page = std::make_unique<MultiDeviceMainPage>();
        page->resize(1000, 800);
        page->activate(device->id, b.network);
    }
    void TearDown() override
    {
        page.reset();
        page_services().device_io = nullptr;
        adapter_services().device_supports_feature = nullptr;
    }
    DALI2MemoryBank& twin(uint8_t n) { return sim24_bank(*sim, n); }
    // The twin's banks go on to the palm entry's bank 20, as on a panel with
    // feature 105.
    void give_twin_palm_bank()
    {
        twin(0)[2] = 20;
        DALI2MemoryBank& palm = twin(20);
        palm[0] = 0x22;
        palm[1] = 0;
        palm[2] = 0xFF;
        for (unsigned c = 3; c <= 0x22; ++c) palm[c] = 0xFF;
    }
    void read()
    {
        page->bus_command(page_command::read);
        QCoreApplication::processEvents();
    }
    void write() { page->bus_command(page_command::apply); }
    template <class Panel>
    Panel* panel() const
    {
        for (QWidget* w : page->findChildren<QWidget*>())
            if (auto* found = dynamic_cast<Panel*>(w)) return found;
        return nullptr;
    }
    DALITP2_DeviceSettings& edited() { return dynamic_cast<DALITP2_DeviceSettings&>(*get_device_settings(*device)); }
    void open_application_tab()
    {
        read();
        ASSERT_EQ(page->operation_result, 1) << wstring_to_utf8(page->last_message());
        ASSERT_TRUE(page->select_tab_by_id(application_tab));
        QCoreApplication::processEvents();
        buttons = panel<dali2_tp_buttons_panel>();
        ASSERT_NE(buttons, nullptr);
    }

    std::set<int> features;
    page_bench b{false};
    SimDeviceInterface* sim = nullptr;
    device_ptr device;
    std::unique_ptr<MultiDeviceMainPage> page;
    dali2_tp_buttons_panel* buttons = nullptr;
};

}  // namespace

// The twin holds no button: Read shows no tab. The user adds one, moves it
// to the left and writes; the panel's bank 4 then holds the button where the
// editor put it, and the preview shows it.
TEST_F(Tp2Page, AButtonIsAddedMovedAndWritten)
{
    open_application_tab();
    EXPECT_EQ(buttons->tabs()->count(), 0);
    EXPECT_EQ(panel<dali2_tp_led_panel>(), nullptr) << "no LEDs without feature 104";
    auto* app = panel<DALI_TP2_AppPanel>();
    ASSERT_NE(app, nullptr);
    EXPECT_TRUE(app->last_preview().has_image());
    EXPECT_EQ(app->last_preview().image->size(), QSize(740, 724));
    const sha1_digest empty_key = app->last_preview().key;
    EXPECT_FALSE(page->is_modified());

    buttons->add()->click();
    QCoreApplication::processEvents();
    ASSERT_EQ(buttons->tabs()->count(), 1);
    EXPECT_EQ(buttons->tabs()->tabText(0), "Taste 1");
    EXPECT_TRUE(page->is_modified());
    DALI_TP2_ButtonPanel* editor = buttons->editor();
    EXPECT_EQ(editor->entry(), 0);
    EXPECT_EQ(editor->centre_x()->text(), "60");
    EXPECT_EQ(editor->width_edit()->text(), "40");
    EXPECT_NE(app->last_preview().key, empty_key) << "the preview shows the new button";

    editor->centre_x()->setText("30");
    editor->function()->setCurrentIndex(editor->function()->findData(1));
    QCoreApplication::processEvents();
    editor->command_x()->set_command(dali_command_record{5, 0x40, {}, -1});  // RECALL MAX LEVEL

    b.bus->clear();
    write();
    ASSERT_EQ(page->operation_result, 1) << wstring_to_utf8(page->last_message());
    EXPECT_FALSE(page->is_modified());
    EXPECT_FALSE(b.bus->sent().empty());
    EXPECT_EQ(twin(4)[3].value_or(0), 40);
    EXPECT_EQ(twin(4)[4].value_or(0), 10);
    EXPECT_EQ(twin(4)[5].value_or(0), 40);
    EXPECT_EQ(twin(4)[17].value_or(0), 1);
    EXPECT_EQ(twin(4)[11].value_or(0), 5);
    EXPECT_EQ(twin(4)[14].value_or(0), 0x40);
    EXPECT_EQ(twin(5)[3].value_or(0), 0xFF) << "the second bank stays without a button";
}

// The editor's store checks the geometry in order and refuses with the
// message of the first fault; the bank keeps its old cells.
TEST_F(Tp2Page, TheEditorChecksTheGeometry)
{
    open_application_tab();
    ASSERT_TRUE(buttons->add_button());
    DALI_TP2_ButtonPanel* editor = buttons->editor();
    struct row {
        const char *x, *y, *w, *h;
        bool stored;
        int left, width, top, height;
    };
    const row rows[] = {
        {"10", "50", "30", "40", true, 0, 25, 30, 40},     // left -5 becomes 0
        {"100", "50", "100", "40", true, 50, 100, 30, 40}, // the right edge may lie beyond 100
        {"50", "50", "121", "40", false, 0, 0, 0, 0},      // width above 120
        {"50", "50", "-1", "40", false, 0, 0, 0, 0},       // negative counts as too large
        {"50", "50", "40", "130", true, 30, 40, 0, 100},   // height 130 is taken, stored as at most 100
        {"101", "50", "40", "40", false, 0, 0, 0, 0},      // outside the touch area
        {"50", "x", "40", "40", false, 0, 0, 0, 0},
    };
    for (const row& r : rows) {
        editor->centre_x()->setText(r.x);
        editor->centre_y()->setText(r.y);
        editor->width_edit()->setText(r.w);
        editor->height_edit()->setText(r.h);
        // The live edits have moved the cells; the store decides.
        const bool stored = editor->store_to_settings(0);
        EXPECT_EQ(stored, r.stored) << r.x << " " << r.w;
        if (!r.stored) continue;
        const DALI2MemoryBank& bank = edited().find_bank(4);
        EXPECT_EQ(bank[4].value(), r.left) << r.x << " " << r.w;
        EXPECT_EQ(bank[5].value(), r.width) << r.x << " " << r.w;
        EXPECT_EQ(bank[3].value(), r.top) << r.y << " " << r.h;
        EXPECT_EQ(bank[6].value(), r.height) << r.y << " " << r.h;
    }
}

// A button the editor refuses (width 121) fails the panel's store, and Add,
// which stores the shown button first, adds no second button; once the
// width is right again, both go on.
TEST_F(Tp2Page, ARefusedButtonFailsTheStoreAndAddAddsNothing)
{
    open_application_tab();
    ASSERT_TRUE(buttons->add_button());
    DALI_TP2_ButtonPanel* editor = buttons->editor();
    editor->width_edit()->setText("121");
    EXPECT_FALSE(buttons->store_to_settings(0));
    buttons->add()->click();
    QCoreApplication::processEvents();
    EXPECT_EQ(buttons->tabs()->count(), 1) << "no second button";
    editor->width_edit()->setText("40");
    EXPECT_TRUE(buttons->store_to_settings(0));
    buttons->add()->click();
    QCoreApplication::processEvents();
    EXPECT_EQ(buttons->tabs()->count(), 2);
}

// A command with extra bytes is stored after the bytes other buttons keep in
// bank 3, and its offset goes into cell 20.
TEST_F(Tp2Page, ExtraBytesArePlacedAfterTheOtherButtons)
{
    open_application_tab();
    ASSERT_TRUE(buttons->add_button());
    ASSERT_TRUE(buttons->add_button());
    DALITP2_DeviceSettings& s = edited();
    // Button 1: "Sequenzieller Szenenaufruf" (3 bytes) at cells 3..5.
    DALI2MemoryBank& first = s.get_memory_bank(4);
    first[17] = 1;
    first[11] = 2;
    first[14] = 0x20;
    first[20] = 0;
    DALI2MemoryBank& macro = s.get_memory_bank(3);
    for (uint8_t c = 3; c <= 5; ++c) macro[c] = c;
    buttons->select_button_bank(5);
    DALI_TP2_ButtonPanel* editor = buttons->editor();
    ASSERT_EQ(editor->entry(), 1);
    editor->function()->setCurrentIndex(editor->function()->findData(1));
    dali_command_record go_home{1, 0x20, {0xAA, 0xBB}, 1};
    editor->command_x()->set_command(go_home);
    ASSERT_TRUE(editor->store_to_settings(1));
    const DALI2MemoryBank& second = s.find_bank(5);
    EXPECT_EQ(second[11].value(), 1);
    EXPECT_EQ(second[20].value(), 3) << "after the three bytes of button 1";
    const DALI2MemoryBank& packed = s.find_bank(3);
    EXPECT_EQ(packed[3].value(), 3);
    EXPECT_EQ(packed[6].value(), 0xAA);
    EXPECT_EQ(packed[7].value(), 0xBB);
    EXPECT_FALSE(packed[8].has_value());
}

// A bank that holds no button (its position cells 3 and 4 are 0xFF, as a
// deleted button leaves it) keeps no bytes in bank 3, though its cells still
// name "Sequenzieller Szenenaufruf" data at offset 0 that bank 3 no longer
// holds: storing button 1 succeeds and its two Go Home bytes start bank 3's
// data (cells 3 and 4, cell 20 = 0).
TEST_F(Tp2Page, ABankWithoutAButtonKeepsNoBytes)
{
    open_application_tab();
    ASSERT_TRUE(buttons->add_button());
    DALITP2_DeviceSettings& s = edited();
    DALI2MemoryBank& other = s.get_memory_bank(5);
    other[3] = 0xFF;
    other[4] = 0xFF;
    other[17] = 1;
    other[11] = 2;
    other[14] = 0x20;
    other[20] = 0;
    s.get_memory_bank(3);
    DALI_TP2_ButtonPanel* editor = buttons->editor();
    ASSERT_EQ(editor->entry(), 0);
    editor->function()->setCurrentIndex(editor->function()->findData(1));
    editor->command_x()->set_command(dali_command_record{1, 0x20, {0xAA, 0xBB}, 1});
    ASSERT_TRUE(editor->store_to_settings(0)) << "a deleted button's stale offset fails no store";
    const DALI2MemoryBank& packed = s.find_bank(3);
    EXPECT_EQ(s.find_bank(4)[20].value(), 0);
    EXPECT_EQ(packed[3].value_or(0), 0xAA);
    EXPECT_EQ(packed[4].value_or(0), 0xBB);
    EXPECT_FALSE(packed[5].has_value());
}

// Only the bytes the command's kind keeps go into bank 3 (Go Home 2,
// "Sequenzieller Szenenaufruf" 3, user-defined DALI commands whole 5-byte
// records); they go after the 8 bytes other buttons hold at cells 3..10, so
// cell 20 is 8.
TEST_F(Tp2Page, ExtraBytesAreCutByTheCommandsKind)
{
    features = {127};
    open_application_tab();
    for (int i = 0; i < 3; ++i) ASSERT_TRUE(buttons->add_button());
    DALITP2_DeviceSettings& s = edited();
    DALI2MemoryBank& macro = s.get_memory_bank(3);
    for (uint8_t c = 3; c <= 10; ++c) macro[c] = static_cast<uint8_t>(0x30 + c);
    // Button 1: CmdX and CmdY "Sequenzieller Szenenaufruf" at cells 3..5 and 6..8.
    DALI2MemoryBank& first = s.get_memory_bank(4);
    first[17] = 2;
    first[11] = 2;
    first[14] = 0x20;
    first[20] = 0;
    first[12] = 2;
    first[15] = 0x20;
    first[21] = 3;
    // Button 2: CmdX Go Home at cells 9..10.
    DALI2MemoryBank& second = s.get_memory_bank(5);
    second[17] = 1;
    second[11] = 1;
    second[14] = 0x20;
    second[20] = 6;
    buttons->select_button_bank(6);
    DALI_TP2_ButtonPanel* editor = buttons->editor();
    ASSERT_EQ(editor->entry(), 2);
    editor->function()->setCurrentIndex(editor->function()->findData(1));
    const std::vector<uint8_t> twelve{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    struct row {
        dali_command_record command;
        std::vector<uint8_t> in_bank3;
    };
    const row rows[] = {
        {{2, 0x20, {0xA1, 0xA2, 0xA3}, 3}, {0xA1, 0xA2, 0xA3}},
        {{1, 0x20, {0xB1, 0xB2, 0xB3, 0xB4}, 1}, {0xB1, 0xB2}},
        {{5, 0x20, twelve, 25}, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(int(r.command.code));
        editor->command_x()->set_command(r.command);
        ASSERT_TRUE(editor->store_to_settings(2));
        EXPECT_EQ(s.find_bank(6)[20].value(), 8);
        const DALI2MemoryBank& packed = s.find_bank(3);
        for (uint8_t c = 3; c <= 10; ++c) EXPECT_EQ(packed[c].value_or(0), 0x30 + c) << "other buttons' bytes kept";
        for (size_t k = 0; k < r.in_bank3.size(); ++k) EXPECT_EQ(packed[11 + k].value_or(0), r.in_bank3[k]) << k;
        EXPECT_FALSE(packed[11 + r.in_bank3.size()].has_value()) << "nothing after the kind's bytes";
    }
}

// The editor from top to bottom: addresses, the power-up action (first
// buttons), the function, its options or its option panel, the commands;
// for function 18 the slider panel comes under the commands.
TEST_F(Tp2Page, TheEditorStacksItsPartsUnderTheFunction)
{
    features = {110};
    open_application_tab();
    page->show();
    ASSERT_TRUE(buttons->add_button());
    DALI_TP2_ButtonPanel* editor = buttons->editor();
    const struct {
        int function;
        QWidget *upper, *lower;
    } rows[] = {
        {1, editor->addresses(), editor->powerup()},
        {1, editor->powerup(), editor->function()},
        {1, editor->function(), editor->start_option()},
        {1, editor->start_option(), editor->command_x()},
        {9, editor->function(), editor->delay_caption()},
        {9, editor->delay_caption(), editor->delay()},
        {20, editor->function(), editor->slider()},
        {22, editor->function(), editor->rgb_slider()},
        {18, editor->function(), editor->command_x()},
        {18, editor->command_x(), editor->command_y()},
        {18, editor->command_y(), editor->slider()},
    };
    for (const auto& r : rows) {
        editor->function()->setCurrentIndex(editor->function()->findData(r.function));
        for (int pass = 0; pass < 3; ++pass) QCoreApplication::processEvents();
        ASSERT_TRUE(r.upper->isVisible() && r.lower->isVisible()) << r.function;
        const int upper_bottom = r.upper->mapTo(editor, QPoint(0, r.upper->height())).y();
        const int lower_top = r.lower->mapTo(editor, QPoint(0, 0)).y();
        EXPECT_LE(upper_bottom, lower_top) << "function " << r.function << ": " << r.upper->metaObject()->className()
                                          << " above " << r.lower->metaObject()->className();
    }
    page->hide();
}

// The editor ends 3 dialog units below its lowest shown part, whichever
// function is chosen.
TEST_F(Tp2Page, TheEditorEndsThreeDialogUnitsBelowItsLowestPart)
{
    features = {110};
    open_application_tab();
    page->show();
    ASSERT_TRUE(buttons->add_button());
    DALI_TP2_ButtonPanel* editor = buttons->editor();
    const int du3y = editor->dialog_units_to_pixels_y(3);
    // Each change of the function tells the buttons panel (1184) to lay
    // its editor out again.
    struct resize_counter : QObject {
        int seen = 0;
        bool eventFilter(QObject*, QEvent* e) override
        {
            if (e->type() == QEvent::Type(QEvent::User + 1184)) ++seen;
            return false;
        }
    } counter;
    for (int pass = 0; pass < 3; ++pass) QCoreApplication::processEvents();
    buttons->installEventFilter(&counter);
    for (int function : {1, 9, 18, 20, 22, 35, 0}) {
        counter.seen = 0;
        editor->function()->setCurrentIndex(editor->function()->findData(function));
        for (int pass = 0; pass < 3; ++pass) QCoreApplication::processEvents();
        EXPECT_EQ(counter.seen, 1) << "function " << function;
        int lowest = 0;
        for (QWidget* w : editor->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
            if (w->isVisible()) lowest = std::max(lowest, w->geometry().bottom() + 1);
        EXPECT_EQ(editor->height(), lowest + du3y) << "function " << function;
    }
    buttons->removeEventFilter(&counter);
    page->hide();
}

// The function block starts 7 pixels under the power-up action when it
// shows (buttons 1..4 of a device with the power-up feature), else 7 under
// the target addresses.
TEST_F(Tp2Page, TheFunctionBlockStandsSevenPixelsUnderThePanelAbove)
{
    features = {110};
    open_application_tab();
    page->show();
    ASSERT_TRUE(buttons->add_button());
    DALI_TP2_ButtonPanel* editor = buttons->editor();
    QWidget* label = nullptr;
    for (QWidget* w : editor->findChildren<QWidget*>())
        if (w->property("dlg_item_id").toInt() == 1755) label = w;
    ASSERT_NE(label, nullptr);
    for (const bool powerup : {true, false}) {
        SCOPED_TRACE(powerup);
        if (!powerup) {
            features.clear();
            editor->load_from_settings(0);
        }
        for (int pass = 0; pass < 3; ++pass) QCoreApplication::processEvents();
        QWidget* above = powerup ? static_cast<QWidget*>(editor->powerup()) : editor->addresses();
        ASSERT_TRUE(above->isVisible());
        EXPECT_EQ(editor->powerup()->isVisible(), powerup);
        EXPECT_EQ(label->mapTo(editor, QPoint(0, 0)).y() - (above->geometry().bottom() + 1), 7);
    }
    page->hide();
}

// A store that fails after the power-up action was taken (CmdX without a
// selection) keeps the power-up action in the button's bank.
TEST_F(Tp2Page, AFailedStoreKeepsThePowerUpAction)
{
    features = {110};
    open_application_tab();
    ASSERT_TRUE(buttons->add_button());
    DALITP2_DeviceSettings& s = edited();
    DALI2MemoryBank& first = s.get_memory_bank(4);
    first[19] = 0x00;
    first[13] = 0xFF;
    buttons->select_button_bank(4);
    DALI_TP2_ButtonPanel* editor = buttons->editor();
    editor->function()->setCurrentIndex(editor->function()->findData(1));
    editor->powerup()->command()->set_command({0, 0x40, {}, -1});  // OFF
    editor->command_x()->command_combo()->setCurrentIndex(-1);
    EXPECT_FALSE(editor->store_to_settings(0)) << "CmdX is not configured";
    EXPECT_EQ(s.find_bank(4)[13].value_or(0xEE), 0x00) << "OFF";
    EXPECT_EQ(s.find_bank(4)[19].value_or(0xEE), 0x50) << "DALI command, power-up action set";
}

// With feature 105 the palm tab comes first; three buttons give three tabs
// after it. Deleting a button rebuilds the tabs.
TEST_F(Tp2Page, TabsFollowTheButtonsAndThePalmEntry)
{
    features = {105};
    give_twin_palm_bank();
    open_application_tab();
    for (int i = 0; i < 3; ++i) ASSERT_TRUE(buttons->add_button());
    ASSERT_EQ(buttons->tabs()->count(), 4);
    EXPECT_EQ(buttons->tabs()->tabText(0), QString::fromUtf8("Handfläche"));
    EXPECT_EQ(buttons->tabs()->tabData(0).toInt(), tp2_palm_entry);
    for (int k = 0; k < 3; ++k) EXPECT_EQ(buttons->tabs()->tabData(k + 1).toInt(), k);
    EXPECT_EQ(buttons->selected_entry(), 2) << "the new button is selected";
    buttons->tabs()->setCurrentIndex(1);
    ASSERT_TRUE(buttons->editor()->O_remove_button_click(false));
    QCoreApplication::processEvents();
    EXPECT_EQ(buttons->tabs()->count(), 3);
    EXPECT_EQ(tp2_buttons::count_buttons(edited()), 2);

    buttons->tabs()->setCurrentIndex(0);
    EXPECT_EQ(buttons->editor()->function()->count(), 4) << "the palm entry offers four functions";
    for (int i = 0; i < 16; ++i) buttons->add_button();
    EXPECT_EQ(tp2_buttons::count_buttons(edited()), 16);
    EXPECT_FALSE(buttons->add_button()) << "no seventeenth button";
}

// The preview: the same inputs give the same key, a button with cell 4 =
// 255 is not drawn, a geometry entry wins over the bank, and a layout
// picture of any size but 720 x 720 is ignored.
TEST(Tp2Preview, FollowsItsInputs)
{
    page_test_app();
    install_pictures();
    DALITP2_DeviceSettings s;
    ASSERT_TRUE(tp2_buttons::add_button(s));
    const fs::path none;
    tp2_preview_options options;
    const shared_picture a = draw_tp2_layout_preview(s, none, options);
    const shared_picture again = draw_tp2_layout_preview(s, none, options);
    ASSERT_TRUE(a.has_image());
    EXPECT_EQ(a.key, again.key);
    // The button's centre (60 % of the area) in pixels.
    const QPoint centre(static_cast<int>(60 * 5.02 + 109), static_cast<int>(60 * 5.02 + 134));
    const QRgb with_button = a.image->pixel(centre);

    options.show_buttons = false;
    const shared_picture hidden = draw_tp2_layout_preview(s, none, options);
    EXPECT_NE(hidden.key, a.key);
    EXPECT_NE(hidden.image->pixel(centre), with_button);
    options.show_buttons = true;

    s.get_memory_bank(4)[4] = 0xFF;
    s.geometry.clear();
    const shared_picture gone = draw_tp2_layout_preview(s, none, options);
    EXPECT_EQ(gone.image->pixel(centre), hidden.image->pixel(centre));
    s.get_memory_bank(4)[4] = 40;
    s.geometry[0] = {0, 0, 20, 20};
    const shared_picture moved = draw_tp2_layout_preview(s, none, options);
    EXPECT_EQ(moved.image->pixel(centre), hidden.image->pixel(centre)) << "the entry moved it to the corner";
    EXPECT_NE(moved.image->pixel(QPoint(109 + 50, 134 + 50)), hidden.image->pixel(QPoint(109 + 50, 134 + 50)));

    const fs::path folder = fs::temp_directory_path() / ("tp2_preview_" + std::to_string(::getpid()));
    fs::create_directories(folder);
    for (const auto& [size, drawn] : {std::pair{QSize(721, 720), false}, std::pair{QSize(720, 720), true}}) {
        QImage picture(size, QImage::Format_ARGB32);
        picture.fill(Qt::red);
        const fs::path file = folder / "layout.png";
        ASSERT_TRUE(picture.save(QString::fromStdString(file.string())));
        const shared_picture with = draw_tp2_layout_preview(s, file, options);
        EXPECT_EQ(with.key != moved.key, drawn) << size.width();
    }
    // Another picture of the right size gives another key.
    const fs::path file = folder / "layout.png";
    const sha1_digest red = draw_tp2_layout_preview(s, file, options).key;
    QImage green(720, 720, QImage::Format_ARGB32);
    green.fill(Qt::green);
    ASSERT_TRUE(green.save(QString::fromStdString(file.string())));
    EXPECT_NE(draw_tp2_layout_preview(s, file, options).key, red);
    fs::remove_all(folder);
}

// The LED panel: no cell 3 reads as the scene mode; a change to groups keeps
// scene 5 as group 5; an empty selection is stored as 255.
TEST_F(Tp2Page, TheLedPanelKeepsChoicesAcrossModes)
{
    features = {104};
    open_application_tab();
    auto* leds = panel<dali2_tp_led_panel>();
    ASSERT_NE(leds, nullptr);
    DALI2MemoryBank& bank = edited().get_memory_bank(dali2_tp_led_panel::bank);
    bank[3].reset();
    bank[4] = 5;
    bank[5] = 200;
    bank[6] = 255;
    bank[7] = 1;
    leds->load_from_settings(0);
    EXPECT_TRUE(leds->mode(0)->isChecked());
    EXPECT_EQ(leds->led(0)->currentText(), "Szene 5");
    EXPECT_EQ(leds->led(1)->currentIndex(), -1) << "200 is not in the list";
    leds->mode(1)->click();
    EXPECT_EQ(leds->led(0)->currentText(), "Gruppe 5");
    EXPECT_TRUE(page->is_modified());
    leds->mode(2)->click();
    EXPECT_EQ(leds->led(0)->count(), 1) << "no buttons: only \"keine\"";
    leds->mode(1)->click();
    ASSERT_TRUE(leds->store_to_settings(0));
    EXPECT_EQ(bank[3].value(), 1);
    EXPECT_EQ(bank[5].value(), 255);
    EXPECT_EQ(bank[7].value(), 255) << "the button mode dropped group 1";
}

// Settings without the LED bank: the panel is disabled whole (the group, its
// radios, labels and lists) and a store makes no bank; the group carries the
// information icon.
TEST_F(Tp2Page, TheLedPanelWithoutItsBankIsDisabledAndStoresNothing)
{
    features = {104};
    open_application_tab();
    auto* leds = panel<dali2_tp_led_panel>();
    ASSERT_NE(leds, nullptr);
    ASSERT_NE(leds->hint(), nullptr);
    EXPECT_EQ(leds->hint()->parentWidget(), leds->findChild<QGroupBox*>("tp2_led_group"));
    edited().get_memory_bank(dali2_tp_led_panel::bank)[3] = 0;
    leds->load_from_settings(0);
    ASSERT_TRUE(leds->mode(0)->isChecked());
    edited().banks.erase(dali2_tp_led_panel::bank);
    leds->load_from_settings(0);
    auto* group = leds->findChild<QGroupBox*>("tp2_led_group");
    ASSERT_NE(group, nullptr);
    EXPECT_FALSE(group->isEnabled());
    for (int k = 1; k <= 4; ++k) {
        auto* label = leds->findChild<QLabel*>(QString("tp2_led_label_%1").arg(k));
        ASSERT_NE(label, nullptr);
        EXPECT_FALSE(label->isEnabled()) << k;
        EXPECT_FALSE(leds->led(k - 1)->isEnabled()) << k;
    }
    // Nothing to store: the page's other edits are not held up by it.
    EXPECT_TRUE(leds->store_to_settings(0));
    EXPECT_FALSE(edited().has_memory_bank(dali2_tp_led_panel::bank)) << "no bank made";
}

// The LED panel's controls carry the ids of dialog 625: group box 3295,
// radios 3284..3286, labels 3287/3289/3291/3293, lists 3288/3290/3292/3294,
// the information icon 5000.
TEST_F(Tp2Page, TheLedPanelsControlsCarryTheirDialogIds)
{
    features = {104};
    open_application_tab();
    auto* leds = panel<dali2_tp_led_panel>();
    ASSERT_NE(leds, nullptr);
    const struct {
        int id;
        QWidget* control;
    } rows[] = {{3295, leds->findChild<QGroupBox*>("tp2_led_group")},
                {3284, leds->mode(0)}, {3285, leds->mode(1)}, {3286, leds->mode(2)},
                {3287, leds->findChild<QLabel*>("tp2_led_label_1")}, {3288, leds->led(0)},
                {3289, leds->findChild<QLabel*>("tp2_led_label_2")}, {3290, leds->led(1)},
                {3291, leds->findChild<QLabel*>("tp2_led_label_3")}, {3292, leds->led(2)},
                {3293, leds->findChild<QLabel*>("tp2_led_label_4")}, {3294, leds->led(3)},
                {5000, leds->hint()}};
    for (const auto& r : rows) {
        ASSERT_NE(r.control, nullptr) << r.id;
        EXPECT_EQ(r.control->property("dlg_item_id").toInt(), r.id);
    }
}

// The button editor's controls carry the ids of dialog 455: the geometry
// labels, edits and arrows, "Taste Entfernen", the function block, the
// option boxes, the rotation and the two pictures.
TEST_F(Tp2Page, TheButtonEditorsControlsCarryTheirDialogIds)
{
    open_application_tab();
    ASSERT_TRUE(buttons->add_button());
    DALI_TP2_ButtonPanel* editor = buttons->editor();
    const auto by_id = [&](int id) -> QWidget* {
        for (QWidget* w : editor->findChildren<QWidget*>())
            if (w->property("dlg_item_id").toInt() == id) return w;
        return nullptr;
    };
    const struct {
        int id;
        const char* kind;
        const char* text;
    } rows[] = {
        {1748, "QLabel", "Tastenmitte X [%]:"}, {1567, "QLineEdit", nullptr}, {2375, "QWidget", nullptr},
        {1749, "QLabel", "Tastenmitte Y [%]:"}, {1568, "QLineEdit", nullptr}, {2376, "QWidget", nullptr},
        {1750, "QLabel", "Tastenbreite [%]:"}, {1569, "QLineEdit", nullptr}, {2377, "QWidget", nullptr},
        {1751, "QLabel", "Tastenhöhe [%]:"}, {1570, "QLineEdit", nullptr}, {2378, "QWidget", nullptr},
        {2700, "QPushButton", "Taste Entfernen"}, {1755, "QLabel", "Funktion:"}, {2582, "QComboBox", nullptr},
        {2583, "QLabel", "Treppenhausautomat Abschaltverzögerung:"},
        {1371, "QCheckBox", "Senden ON und STEP UP als Start-Cmd"}, {2695, "QCheckBox", nullptr},
        {2696, "QCheckBox", nullptr}, {1756, "QLabel", "Rotation:"}, {1127, "QComboBox", nullptr},
        {2963, "QLabel", nullptr}, {2964, "QLabel", nullptr}, {1752, "QLabel", "Handflächen Bedienung:"},
    };
    for (const auto& r : rows) {
        QWidget* w = by_id(r.id);
        ASSERT_NE(w, nullptr) << r.id;
        EXPECT_TRUE(w->inherits(r.kind)) << r.id;
        if (r.text) {
            const QString shown = w->property("text").toString();
            EXPECT_EQ(shown.toStdString(), r.text) << r.id;
        }
    }
    EXPECT_EQ(by_id(2582), editor->function());
    EXPECT_EQ(by_id(1127), editor->rotation());
    EXPECT_EQ(by_id(1371), editor->start_option());
    EXPECT_EQ(editor->get_subpage_id(), 21);
}

// The buttons panel (dialog 452), the button editor (455), the power-up
// panel (526) and the effective-area panel (601) carry their dialog ids.
TEST_F(Tp2Page, TheButtonsPowerUpAndEffectiveAreaControlsCarryTheirDialogIds)
{
    features = {110};
    open_application_tab();
    ASSERT_TRUE(buttons->add_button());
    DALI_TP2_ButtonPanel* editor = buttons->editor();
    // The classes have no meta object of their own: found by their type.
    d2t_adv_powerup_panel* powerup = nullptr;
    D2Touch_BF35_panel* scope = nullptr;
    for (QWidget* w : editor->findChildren<QWidget*>()) {
        if (!powerup) powerup = dynamic_cast<d2t_adv_powerup_panel*>(w);
        if (!scope) scope = dynamic_cast<D2Touch_BF35_panel*>(w);
    }
    ASSERT_TRUE(powerup && scope);
    EXPECT_EQ(get_dialog_template_id(powerup), 526);
    EXPECT_EQ(get_dialog_template_id(editor), 455);
    EXPECT_EQ(get_dialog_template_id(scope), 601);
    const auto by_id = [](QWidget* in, int id) -> QWidget* {
        for (QWidget* w : in->findChildren<QWidget*>())
            if (w->property("dlg_item_id").toInt() == id) return w;
        return nullptr;
    };
    const struct {
        QWidget* in;
        int id;
        const char* kind;
        const char* text;
    } rows[] = {
        {buttons, 1939, "QPushButton", "Neue Taste hinzufügen"},
        {buttons, 2052, "QCheckBox", "Tasten  anzeigen"},
        {buttons, 2053, "QCheckBox", "Touchbereich anzeigen"},
        {buttons, 2699, "QPushButton", "Bild hinzufügen"},
        {buttons, 2701, "QPushButton", "×"},
        {buttons, 1736, "QTabBar", nullptr},
        {powerup, 1602, "QGroupBox", nullptr},
        {powerup, 5000, "QLabel", "Actions After Power Up:"},
        {scope, 1602, "QGroupBox", nullptr},
        {scope, 3210, "QRadioButton", "Ursprüngliche Tasten Wirkbereiche"},
        {scope, 3211, "QRadioButton", "Alternativer Wirkbereich"},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.in->objectName().toStdString());
        QWidget* w = by_id(r.in, r.id);
        ASSERT_NE(w, nullptr) << r.id;
        EXPECT_TRUE(w->inherits(r.kind)) << r.id;
        if (r.text) EXPECT_EQ(w->property("text").toString().toStdString(), r.text) << r.id;
    }
    EXPECT_EQ(by_id(buttons, 1736), buttons->tabs());
    EXPECT_EQ(by_id(buttons, 1939), buttons->add());
}

// The general panel's key beep lives in cell 23 of the buttons (bank 4's
// alone without a button).
TEST_F(Tp2Page, TheKeyBeepIsTheButtonsCell23)
{
    read();
    ASSERT_EQ(page->operation_result, 1) << wstring_to_utf8(page->last_message());
    // The panel of the "Allgemein" tab, made as the control-device page makes it.
    auto* general = new DALITP2_GeneralPanel(page.get(), page.get());
    DALITP2_DeviceSettings& s = edited();
    s.get_memory_bank(4)[23] = 0xFF;
    general->load_from_settings(0);
    EXPECT_FALSE(general->key_beep()->isChecked());
    general->key_beep()->click();
    EXPECT_TRUE(general->modified);
    ASSERT_TRUE(general->store_to_settings(0));
    EXPECT_EQ(s.find_bank(4)[23].value(), 0);
    for (int i = 0; i < 3; ++i) ASSERT_TRUE(tp2_buttons::add_button(s));
    general->key_beep()->click();
    ASSERT_TRUE(general->store_to_settings(0));
    for (uint8_t b = 4; b <= 6; ++b) EXPECT_EQ(s.find_bank(b)[23].value(), 0xFF) << int(b);
}

// The buttons panel: the two preview options one below the other in the top
// row, the tabs 4 dialog units in and 4 below them, the editor 8 in and 21
// below them, under the tabs.
TEST_F(Tp2Page, TheButtonsPanelPlacesTheTabsAndTheEditorInDialogUnits)
{
    open_application_tab();
    ASSERT_TRUE(buttons->add_button());
    page->resize(1400, 1000);
    page->show();
    QCoreApplication::processEvents();
    QCheckBox* first = buttons->buttons_box();
    QCheckBox* second = buttons->touch_area_box();
    EXPECT_EQ(second->x(), first->x());
    EXPECT_GE(second->y(), first->geometry().bottom()) << "\"Touchbereich anzeigen\" below \"Tasten  anzeigen\"";
    const int du4x = buttons->dialog_units_to_pixels_x(4), du4y = buttons->dialog_units_to_pixels_y(4);
    EXPECT_EQ(buttons->tabs()->x(), du4x);
    EXPECT_NEAR(buttons->tabs()->y() - (second->geometry().bottom() + 1), du4y, 1);
    EXPECT_EQ(buttons->tabs()->width(), buttons->width() - 2 * du4x);
    ASSERT_TRUE(buttons->editor()->isVisible());
    EXPECT_EQ(buttons->editor()->x(), 2 * du4x);
    EXPECT_NEAR(buttons->editor()->y() - (second->geometry().bottom() + 1), buttons->dialog_units_to_pixels_y(21), 1);
    EXPECT_GE(buttons->editor()->y(), buttons->tabs()->geometry().bottom()) << "below the tabs";
    page->hide();
}

// The buttons panel grows with its editor (function 9 shows the delay) and
// never shrinks: back on function 12 it keeps its height, and the editor
// keeps its own height under the tabs.
TEST_F(Tp2Page, TheButtonsPanelGrowsWithItsEditorAndNeverShrinks)
{
    open_application_tab();
    page->show();
    ASSERT_TRUE(buttons->add_button());
    QCoreApplication::processEvents();
    DALI_TP2_ButtonPanel* editor = buttons->editor();
    const int before = buttons->height();
    editor->function()->setCurrentIndex(editor->function()->findData(9));
    QCoreApplication::processEvents();
    const int grown = buttons->height();
    ASSERT_GT(grown, before) << "the delay row makes the editor taller";
    EXPECT_GE(buttons->geometry().bottom(), buttons->mapTo(buttons->parentWidget(), editor->geometry().bottomLeft()).y());
    editor->function()->setCurrentIndex(editor->function()->findData(12));
    for (int pass = 0; pass < 3; ++pass) QCoreApplication::processEvents();
    EXPECT_EQ(buttons->height(), grown) << "the panel never shrinks";
    EXPECT_EQ(editor->height(), editor->sizeHint().height()) << "the editor is not stretched";
    EXPECT_GE(editor->y(), buttons->tabs()->geometry().bottom()) << "below the tabs";
    page->hide();
}

// The general panel is 41 dialog units high and half its host's width, its
// group box filling it.
TEST_F(Tp2Page, TheGeneralPanelTakesHalfTheHostWidth)
{
    read();
    auto* general = new DALITP2_GeneralPanel(page.get(), page.get());
    auto* full = new DALITP2_GeneralPanel(page.get(), page.get());
    full->fit_panel_width(12, 1000);
    EXPECT_EQ(general->height(), general->dialog_units_to_pixels_y(general, 41));
    EXPECT_GT(full->width(), general->width());
    EXPECT_NEAR(general->width() * 2, full->width(), 4);
    auto* box = general->findChild<QGroupBox*>();
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->property("dlg_item_id").toInt(), 1000);
    EXPECT_EQ(box->width(), general->width() - 2 * general->dialog_units_to_pixels_x(4));
    const QList<QCheckBox*> checks = general->findChildren<QCheckBox*>();
    ASSERT_EQ(checks.size(), 1);
    EXPECT_EQ(checks[0]->property("dlg_item_id").toInt(), 1196);
    EXPECT_EQ(checks[0]->text().toStdString(), "Pieps bei Tastendruck");
}

// A 1600 x 900 picture becomes a 720 x 720 PNG of its centred square under
// the device's name, and the preview shows it; deleting removes it.
TEST_F(Tp2Page, TheLayoutPictureIsCroppedAndDeleted)
{
    open_application_tab();
    const fs::path source = fs::temp_directory_path() / ("tp2_source_" + std::to_string(::getpid()) + ".png");
    QImage wide(1600, 900, QImage::Format_RGB32);
    wide.fill(Qt::blue);
    for (int y = 0; y < 900; ++y)
        for (int x = 0; x < 350; ++x) {
            wide.setPixel(x, y, qRgb(255, 0, 0));
            wide.setPixel(1599 - x, y, qRgb(255, 0, 0));
        }
    ASSERT_TRUE(wide.save(QString::fromStdString(source.string())));
    ASSERT_TRUE(buttons->import_layout_picture(QString::fromStdString(source.string())));
    const fs::path target = buttons->layout_picture_path();
    EXPECT_EQ(target, get_tp2_layout_picture_path(*device)) << "the device's own name: no imported settings";
    const QImage stored(QString::fromStdString(target.string()));
    ASSERT_EQ(stored.size(), QSize(720, 720));
    EXPECT_EQ(qBlue(stored.pixel(2, 360)), 255) << "the red sides were cut off";
    auto* app = panel<DALI_TP2_AppPanel>();
    ASSERT_NE(app, nullptr);
    const int renders = app->renders();
    QCoreApplication::processEvents();
    EXPECT_GT(app->renders(), renders) << "the import redraws the preview";
    EXPECT_EQ(qBlue(app->last_preview().image->pixel(40, 360)), 255) << "the picture is drawn in its window";
    EXPECT_FALSE(buttons->import_layout_picture("/nonexistent/picture.png"));
    EXPECT_TRUE(buttons->delete_layout_picture(false));
    EXPECT_FALSE(fs::exists(target));
    EXPECT_FALSE(buttons->delete_layout_picture(false)) << "nothing to delete";
    // The import, the preview and the delete share one name; an unset
    // identification number names no device.
    device->ident_read = true;
    device->ident_low = 0xFFFFFFFFu;
    EXPECT_EQ(buttons->layout_picture_path().filename(), "layout_pic.png");
    device->ident_low = 0x80000001u;
    EXPECT_EQ(buttons->layout_picture_path().filename(), "layout_2147483649.png");
    // The settings' flag of the imported picture names it, not the device's
    // note of imported settings; import, preview and delete follow the flag.
    device->imported_settings = true;
    EXPECT_EQ(buttons->layout_picture_path().filename(), "layout_2147483649.png")
        << "imported settings without the picture flag";
    device->imported_settings = false;
    edited().pending_write = true;
    EXPECT_EQ(buttons->layout_picture_path().filename(), "layout_imported.png");
    QImage green(800, 800, QImage::Format_RGB32);
    green.fill(Qt::green);
    ASSERT_TRUE(green.save(QString::fromStdString(source.string())));
    ASSERT_TRUE(buttons->import_layout_picture(QString::fromStdString(source.string())));
    EXPECT_TRUE(fs::exists(get_tp2_imported_layout_path()));
    QCoreApplication::processEvents();
    EXPECT_EQ(qGreen(app->last_preview().image->pixel(40, 360)), 255) << "the preview shows the imported picture";
    EXPECT_TRUE(buttons->delete_layout_picture(false));
    EXPECT_FALSE(fs::exists(get_tp2_imported_layout_path()));
    edited().pending_write = false;
    fs::remove(source);
}

// An imported picture with a colour profile is stored converted to sRGB: a
// grey of 128 in linear light is about 188 in sRGB (its transfer curve,
// 1.055 * 0.502^(1/2.4) - 0.055 = 0.735); a file without a profile keeps
// its pixels.
TEST_F(Tp2Page, AnImportedLayoutPictureIsStoredInSrgb)
{
    open_application_tab();
    const struct {
        const char* what;
        bool linear;
        int grey;
    } cases[] = {{"linear light", true, 188}, {"no profile", false, 128}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const fs::path source = fs::temp_directory_path() / ("tp2_profile_source_" + std::to_string(::getpid()) + ".png");
        QImage grey(900, 900, QImage::Format_RGB32);
        grey.fill(qRgb(128, 128, 128));
        if (c.linear) grey.setColorSpace(QColorSpace(QColorSpace::Primaries::SRgb, QColorSpace::TransferFunction::Linear));
        ASSERT_TRUE(grey.save(QString::fromStdString(source.string()), "PNG"));
        ASSERT_TRUE(buttons->import_layout_picture(QString::fromStdString(source.string())));
        fs::remove(source);
        QImage written;
        ASSERT_TRUE(written.load(QString::fromStdString(buttons->layout_picture_path().string())));
        EXPECT_EQ(written.size(), QSize(720, 720));
        EXPECT_NEAR(qGray(written.pixel(360, 360)), c.grey, 2);
        const QColorSpace space = written.colorSpace();
        EXPECT_TRUE(!space.isValid() || space == QColorSpace(QColorSpace::SRgb)) << "the file is plain sRGB";
        EXPECT_TRUE(buttons->delete_layout_picture(false));
    }
}

// The page's device goes away (deleted from the tree while its page is
// still open) while the network node carries touch panel settings: the
// preview has no identification number to name a picture by, so it stops
// quietly and the last preview stays shown; the program goes on.
TEST_F(Tp2Page, ThePreviewOfAPageWhoseDeviceIsGoneKeepsTheLastPicture)
{
    open_application_tab();
    auto* app = panel<DALI_TP2_AppPanel>();
    ASSERT_NE(app, nullptr);
    app->load_from_settings(0);
    ASSERT_TRUE(app->last_preview().has_image());
    const int renders = app->renders();
    const QImage shown = *app->last_preview().image;

    const std::shared_ptr<BaseDeviceSettings> network_settings = b.network->settings;
    b.network->settings = std::make_shared<DALITP2_DeviceSettings>();
    const uint32_t kept_id = page->device_id;
    page->device_id = 0x7FFFFFF0u;  // no device of any network has this id
    ASSERT_FALSE(page->get_device());
    QCoreApplication::postEvent(app, new page_notice(tp2_message::redraw_preview, 0, 0));
    QCoreApplication::processEvents();
    app->load_from_settings(0);
    EXPECT_EQ(app->renders(), renders) << "no preview without a device";
    ASSERT_TRUE(app->last_preview().has_image());
    EXPECT_EQ(*app->last_preview().image, shown) << "the last preview stays";

    page->device_id = kept_id;
    b.network->settings = network_settings;
    app->load_from_settings(0);
    EXPECT_EQ(app->renders(), renders + 1) << "with its device back the page draws again";
}

// The application page starts 414 x 128 dialog units large and holds the
// 740 x 724 frame picture from its creation on; every preview has the
// frame's size.
TEST_F(Tp2Page, TheApplicationPageHasItsDialogSizeAndHoldsTheFrame)
{
    open_application_tab();
    DALI_TP2_AppPanel fresh(page.get(), nullptr);
    EXPECT_EQ(fresh.size(), QSize(dialog_units_to_pixels_x(&fresh, 414), dialog_units_to_pixels_y(&fresh, 128)));
    // Template 491 in Segoe UI 9; the LED panel 625, the buttons panel 452
    // and the general panel 451, each in Segoe UI 9 (their widths follow the
    // host they are fitted to).
    EXPECT_EQ(get_dialog_template_id(&fresh), 491);
    EXPECT_EQ(fresh.font().pointSize(), 9);
    {
        dali2_tp_led_panel leds(page.get(), nullptr);
        dali2_tp_buttons_panel buttons(page.get(), nullptr);
        DALITP2_GeneralPanel general(page.get(), nullptr);
        const struct {
            QWidget* panel;
            int id;
        } templates[] = {{&leds, 625}, {&buttons, 452}, {&general, 451}};
        for (const auto& t : templates) {
            EXPECT_EQ(get_dialog_template_id(t.panel), t.id);
            EXPECT_EQ(t.panel->font().pointSize(), 9) << t.id;
        }
    }
    ASSERT_TRUE(fresh.frame_picture().has_image());
    EXPECT_EQ(fresh.frame_picture().image->size(), QSize(740, 724));
    auto* app = panel<DALI_TP2_AppPanel>();
    ASSERT_NE(app, nullptr);
    app->load_from_settings(0);
    ASSERT_TRUE(app->last_preview().has_image());
    EXPECT_EQ(app->last_preview().image->size(), QSize(740, 724));
}

// The power-up action of buttons 0..3 (feature 110): cells 19 and 13 load as
// the command and store back as they were; a command without a fade time
// drops the fade; no command clears bit 4 only. Button 4 has no panel.
TEST_F(Tp2Page, ThePowerUpActionOfTheFirstButtons)
{
    features = {110};
    open_application_tab();
    for (int i = 0; i < 5; ++i) ASSERT_TRUE(buttons->add_button());
    DALITP2_DeviceSettings& s = edited();
    DALI2MemoryBank& first = s.get_memory_bank(4);
    first[19] = 0xD3;  // GO TO SCENE 0 with fade time 3
    first[13] = 0x10;
    buttons->select_button_bank(4);
    d2t_adv_powerup_panel* powerup = buttons->editor()->powerup();
    EXPECT_TRUE(powerup->isVisibleTo(buttons->editor()));
    dali_command_record r;
    ASSERT_TRUE(powerup->command()->get_command(r));
    EXPECT_EQ(r.code, 0x10);
    EXPECT_EQ(r.flags, 0xC3);
    ASSERT_TRUE(buttons->editor()->store_to_settings(0));
    EXPECT_EQ(s.find_bank(4)[19].value(), 0xD3);
    EXPECT_EQ(s.find_bank(4)[13].value(), 0x10);

    struct row {
        dali_command_record command;
        uint8_t flags, code;
    };
    const row rows[] = {{{200, 0x00, {}, -1}, 0x93, 200},   // direct arc power with the fade time shown
                        {{0, 0xC5, {}, -1}, 0x50, 0},       // OFF takes no fade time
                        {{0xFF, 0x40, {}, -1}, 0x40, 0}};   // no command: bit 4 cleared, cell 13 kept
    for (const row& c : rows) {
        powerup->command()->set_command(c.command);
        ASSERT_TRUE(powerup->store_into(first));
        EXPECT_EQ(first[19].value(), c.flags) << int(c.command.code);
        EXPECT_EQ(first[13].value(), c.code) << int(c.command.code);
    }
    // Disabling the panel greys its label "Actions After Power Up:"
    // (5000); enabling brings it back.
    auto* label = powerup->findChild<QLabel*>("5000");
    ASSERT_TRUE(label);
    EXPECT_EQ(label->text(), "Actions After Power Up:");
    EXPECT_TRUE(label->isEnabled());
    powerup->disable_controls();
    EXPECT_FALSE(label->isEnabled());
    powerup->enable_controls();
    EXPECT_TRUE(label->isEnabled());
    buttons->select_button_bank(8);
    EXPECT_FALSE(buttons->editor()->powerup()->isVisibleTo(buttons->editor())) << "button 5 has none";
}

// The function's own options: a slider chosen on a tall button turns
// vertical; the staircase delay and the effective area of function 35 go
// into cell 18 (and cell 7) on store.
TEST_F(Tp2Page, FunctionOptionsFollowTheirPanels)
{
    open_application_tab();
    ASSERT_TRUE(buttons->add_button());
    DALI_TP2_ButtonPanel* editor = buttons->editor();
    DALITP2_DeviceSettings& s = edited();
    editor->width_edit()->setText("10");
    editor->height_edit()->setText("40");
    editor->function()->setCurrentIndex(editor->function()->findData(21));
    EXPECT_EQ(s.find_bank(4)[18].value(), 1) << "10 x 40: a vertical slider";
    EXPECT_TRUE(editor->slider()->isVisibleTo(editor));
    editor->width_edit()->setText("40");
    editor->height_edit()->setText("10");
    editor->function()->setCurrentIndex(editor->function()->findData(20));
    EXPECT_EQ(s.find_bank(4)[18].value(), 0);

    editor->function()->setCurrentIndex(editor->function()->findData(9));
    EXPECT_TRUE(editor->delay()->isVisibleTo(editor));
    editor->delay()->set_delay_code(12);
    editor->command_x()->set_command(dali_command_record{5, 0x40, {}, -1});
    editor->command_y()->set_command(dali_command_record{0, 0x40, {}, -1});
    ASSERT_TRUE(editor->store_to_settings(0));
    EXPECT_EQ(s.find_bank(4)[18].value(), 12);

    features = {103};
    buttons->select_button_bank(4);
    editor->function()->setCurrentIndex(editor->function()->findData(35));
    ASSERT_TRUE(editor->scope()->isVisibleTo(editor));
    EXPECT_TRUE(editor->alternative_scope()->isChecked()) << "bit 0 of 12 is clear";
    ASSERT_EQ(editor->scope()->destination()->row_count(), 1);
    editor->scope()->destination()->set_row_values({{2, 1}});  // group 2
    ASSERT_TRUE(editor->store_to_settings(0));
    EXPECT_EQ(s.find_bank(4)[18].value(), 0);
    EXPECT_EQ(s.find_bank(4)[7].value(), 0x85);
    editor->own_scope()->click();
    ASSERT_TRUE(editor->store_to_settings(0));
    EXPECT_EQ(s.find_bank(4)[18].value(), 1);
}

// Functions without options of their own (12, 14, 15, 26 and codes the list
// lacks, which load as no function) store the start-command bit alone: the
// other bits of the options cell are cleared, not written back.
TEST_F(Tp2Page, FunctionsWithoutOptionsRebuildTheOptionsCell)
{
    open_application_tab();
    ASSERT_TRUE(buttons->add_button());
    DALI_TP2_ButtonPanel* editor = buttons->editor();
    DALITP2_DeviceSettings& s = edited();
    const struct {
        uint8_t function, options, stored_options;
    } cases[] = {{12, 0x83, 0x80}, {14, 0x03, 0x00}, {15, 0x7F, 0x00}, {26, 0xC1, 0x80}, {40, 0x02, 0x00}};
    for (const auto& c : cases) {
        s.get_memory_bank(4)[17] = c.function;
        s.get_memory_bank(4)[18] = c.options;
        buttons->select_button_bank(4);
        EXPECT_EQ(editor->function()->currentIndex(), -1) << int(c.function) << ": not offered";
        ASSERT_TRUE(editor->store_to_settings(0)) << int(c.function);
        EXPECT_EQ(s.find_bank(4)[17].value(), 0xFF) << int(c.function);
        EXPECT_EQ(s.find_bank(4)[18].value(), c.stored_options) << int(c.function);
    }
}

// The staircase function shows its delay under the caption "Treppenhaus-
// automat Abschaltverzögerung:"; function 35 leaves the address rows
// disabled and empty, and another function shows the addresses again.
TEST_F(Tp2Page, TheDelayHasItsCaptionAndTheEffectiveAreaEmptiesTheAddresses)
{
    features = {103};
    open_application_tab();
    ASSERT_TRUE(buttons->add_button());
    DALI_TP2_ButtonPanel* editor = buttons->editor();
    DALITP2_DeviceSettings& s = edited();
    s.get_memory_bank(4)[7] = 0x0B;  // short address 5
    s.get_memory_bank(4)[17] = 1;
    buttons->select_button_bank(4);
    std::array<uint8_t, 4> shown{};
    editor->addresses()->get_address_bytes(shown);
    ASSERT_EQ(shown[0], 0x0B);

    const struct {
        int function;
        bool caption;
        uint8_t first_address;
        bool addresses_enabled;
    } cases[] = {{9, true, 0x0B, true}, {1, false, 0x0B, true}, {35, false, 0x00, false}, {2, false, 0x0B, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.function);
        editor->function()->setCurrentIndex(editor->function()->findData(c.function));
        EXPECT_EQ(editor->delay_caption()->isVisibleTo(editor), c.caption);
        EXPECT_EQ(editor->delay_caption()->text().toStdString(), "Treppenhausautomat Abschaltverzögerung:");
        editor->addresses()->get_address_bytes(shown);
        EXPECT_EQ(shown[0], c.first_address);
        EXPECT_EQ(editor->addresses()->rows()->row(0)->primary()->isEnabled(), c.addresses_enabled);
    }
}

// The arrows beside the geometry edits step by one within the ranges
// X, Y 0..100, width 0..120, height 0..130; the bank follows the edit.
TEST_F(Tp2Page, TheGeometryArrowsStepWithinTheirRanges)
{
    open_application_tab();
    ASSERT_TRUE(buttons->add_button());
    DALI_TP2_ButtonPanel* editor = buttons->editor();
    const struct {
        QLineEdit* edit;
        const char* start;
        const char* arrow;
        int clicks;
        const char* shown;
    } cases[] = {
        {editor->width_edit(), "118", "_up", 3, "120"},   {editor->height_edit(), "129", "_up", 2, "130"},
        {editor->centre_x(), "99", "_up", 2, "100"},      {editor->centre_y(), "1", "_down", 2, "0"},
        {editor->width_edit(), "5", "_down", 1, "4"},     {editor->height_edit(), "x", "_up", 1, "0"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.edit->objectName().toStdString() + c.arrow);
        auto* arrow = editor->findChild<QAbstractButton*>(c.edit->objectName() + c.arrow);
        ASSERT_NE(arrow, nullptr);
        c.edit->setText(c.start);
        for (int i = 0; i < c.clicks; ++i) arrow->click();
        EXPECT_EQ(c.edit->text().toStdString(), c.shown);
    }
    editor->centre_x()->setText("50");
    editor->width_edit()->setText("20");
    editor->findChild<QAbstractButton*>("tp2_width_up")->click();
    EXPECT_EQ(edited().find_bank(4)[5].value(), 21) << "cell 5 holds the width";
}

// A circle shows its wheel turned by the rotation; the palm entry its hand.
TEST_F(Tp2Page, CirclesAndThePalmEntryShowTheirPictures)
{
    features = {105};
    give_twin_palm_bank();
    open_application_tab();
    ASSERT_TRUE(buttons->add_button());
    DALI_TP2_ButtonPanel* editor = buttons->editor();
    editor->function()->setCurrentIndex(editor->function()->findData(16));
    ASSERT_TRUE(editor->circle_picture()->isVisibleTo(editor));
    const QImage upright = editor->circle_picture()->pixmap().toImage();
    ASSERT_FALSE(upright.isNull());
    EXPECT_EQ(editor->picture_size(), editor->powerup()->sizeHint().height()) << "as high as the power-up panel";
    EXPECT_EQ(upright.width(), editor->picture_size());
    EXPECT_EQ(upright.height(), editor->picture_size());
    QComboBox* rotation = editor->findChild<QComboBox*>("tp2_rotation");
    ASSERT_TRUE(rotation);
    EXPECT_EQ(rotation->itemText(3), "270 Grad");
    QStringList labels;
    for (QLabel* label : editor->findChildren<QLabel*>()) labels << label->text();
    for (const char* caption : {"Tastenmitte X [%]:", "Tastenmitte Y [%]:", "Tastenbreite [%]:", "Tastenhöhe [%]:",
                                "Funktion:", "Rotation:", "Handflächen Bedienung:"})
        EXPECT_TRUE(labels.contains(QString::fromUtf8(caption))) << caption;
    rotation->setCurrentIndex(1);
    const QImage turned = editor->circle_picture()->pixmap().toImage();
    EXPECT_NE(turned, upright) << "a quarter turn";
    EXPECT_EQ(turned, tp2_circle_picture(16, 1, editor->picture_size()).convertToFormat(turned.format()));
    editor->function()->setCurrentIndex(editor->function()->findData(1));
    EXPECT_FALSE(editor->circle_picture()->isVisibleTo(editor));
    EXPECT_FALSE(editor->palm_picture()->isVisibleTo(editor));

    buttons->tabs()->setCurrentIndex(0);  // the palm entry
    EXPECT_TRUE(editor->palm_picture()->isVisibleTo(editor));
    EXPECT_FALSE(editor->palm_picture()->pixmap().isNull());
    EXPECT_TRUE(tp2_circle_picture(1, 0, 96).isNull()) << "no circle, no picture";
}

// An offline panel with no button: the user turns the key beep on (only
// bank 4's cell 23 then exists) and adds a button. It is button 1 in bank 4
// with the key beep.
TEST_F(Tp2Page, TheFirstButtonAfterTheKeyBeepIsButtonOne)
{
    // A panel added offline gets the factory configuration.
    apply_tp2_default_configuration(*device);
    page->activate(device->id, b.network);
    auto* general = new DALITP2_GeneralPanel(page.get(), page.get());
    general->load_from_settings(0);
    EXPECT_FALSE(general->key_beep()->isChecked());
    general->key_beep()->click();
    ASSERT_TRUE(general->store_to_settings(0));
    DALITP2_DeviceSettings& s = edited();
    ASSERT_TRUE(s.has_memory_bank(4));
    EXPECT_FALSE(s.find_bank(4)[3].has_value());

    ASSERT_TRUE(page->select_tab_by_id(application_tab));
    QCoreApplication::processEvents();
    buttons = panel<dali2_tp_buttons_panel>();
    ASSERT_NE(buttons, nullptr);
    buttons->add()->click();
    QCoreApplication::processEvents();
    ASSERT_EQ(buttons->tabs()->count(), 1);
    EXPECT_EQ(buttons->tabs()->tabText(0), "Taste 1");
    EXPECT_EQ(buttons->editor()->entry(), 0);
    EXPECT_EQ(edited().find_bank(4)[3], 40);
    EXPECT_EQ(edited().find_bank(4)[23], 0);
    EXPECT_TRUE(page->is_modified());
}

// Function 35's effective area: the address byte of cell 7 shows as its
// destination row and is read back from it; the row is the framework's
// two-level row over the touch panel's three kinds.
TEST_F(Tp2Page, TheEffectiveAreaPanelShowsAndReadsItsDestination)
{
    const program_texts texts;
    D2Touch_KW71_panel scope(nullptr, device);
    prim_secodary_data_panel* row = scope.destination()->row(0);
    ASSERT_EQ(row->primary()->count(), 3);
    const char* const labels[] = {"Alle (DALI Broadcast)", "Gruppe", "Einzeladresse"};
    for (int k = 0; k < 3; ++k) {
        EXPECT_EQ(row->primary()->itemData(k).toInt(), k) << "Gruppe carries 1 here, 2 in the clock's list";
        EXPECT_EQ(row->primary()->itemText(k).toStdString(), labels[k]);
    }
    struct shown {
        uint8_t address;
        int kind, number;  // the row: kind 0 broadcast, 1 group, 2 short address
        uint8_t read_back;
        int secondary_entries;
    };
    const shown cases[] = {
        {0x0B, 2, 5, 0x0B, 64}, {0x00, 2, 0, 0x01, 64}, {0x7F, 2, 63, 0x7F, 64}, {0x85, 1, 2, 0x85, 16},
        {0x9F, 1, 15, 0x9F, 16}, {0x80, 1, 0, 0x81, 16}, {0xFF, 0, 0, 0xFF, 0}, {0xA1, 0, 0, 0xFF, 0},
        {0xFE, 0, 0, 0xFF, 0},
    };
    for (const shown& c : cases) {
        SCOPED_TRACE(c.address);
        scope.set_value(true, c.address);
        int kind = -1, number = -1;
        row->get_choice(kind, number);
        EXPECT_EQ(kind, c.kind);
        if (c.kind != 0) {
            EXPECT_EQ(number, c.number);
        }
        EXPECT_EQ(row->secondary()->count(), c.secondary_entries);
        EXPECT_EQ(row->secondary()->isEnabled(), c.secondary_entries > 0) << "broadcast leaves it empty and disabled";
        bool alternative = false;
        uint8_t address = 0;
        ASSERT_TRUE(scope.get_value(alternative, address));
        EXPECT_TRUE(alternative);
        EXPECT_EQ(address, c.read_back);
    }

    // The own areas keep the row's choice but disable it; the alternative
    // enables it again.
    scope.set_value(false, 0x85);
    EXPECT_FALSE(scope.alternative_scope()->isChecked());
    EXPECT_FALSE(row->primary()->isEnabled());
    EXPECT_FALSE(row->secondary()->isEnabled());
    scope.alternative_scope()->click();
    EXPECT_TRUE(row->primary()->isEnabled());
    EXPECT_TRUE(row->secondary()->isEnabled());
    bool alternative = false;
    uint8_t address = 0;
    ASSERT_TRUE(scope.get_value(alternative, address));
    EXPECT_EQ(address, 0x85);
    // A group without a chosen number gives no destination: byte 0 would be
    // read back as short address 0 (the second case above), an address the
    // user did not choose.
    row->secondary()->setCurrentIndex(-1);
    EXPECT_FALSE(scope.get_value(alternative, address));
    scope.destination()->set_row_values({{-1, -1}});
    EXPECT_FALSE(scope.get_value(alternative, address)) << "no kind";
}

// The hint beside the radios is the information icon: picture 843 as a
// square.
TEST_F(Tp2Page, TheEffectiveAreaHintShowsTheInformationPicture)
{
    // The program's picture data, standing in: picture 843 only.
    picture_library_services services;
    services.load_pictdata = [](int id) -> std::vector<std::uint8_t> {
        if (id != 843) return {};
        QImage icon(16, 16, QImage::Format_ARGB32);
        icon.fill(QColor(48, 96, 192));
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        icon.save(&buffer, "PNG");
        return {bytes.begin(), bytes.end()};
    };
    install_picture_library(services);
    {
        D2Touch_KW71_panel scope(nullptr, device);
        ASSERT_NE(scope.hint(), nullptr);
        ASSERT_EQ(scope.hint()->picture_count(), 1);
        EXPECT_EQ(scope.hint()->picture_at(0)->key, picture_registry::resource_key(843));
        EXPECT_GT(scope.hint()->width(), 0);
        EXPECT_EQ(scope.hint()->width(), scope.hint()->height());
    }
    install_picture_library();
}

// Choosing function 35 for a button whose options cell is absent shows the
// alternative area; a click on the radios marks the editor modified, and a
// row without a destination refuses the store.
TEST_F(Tp2Page, FunctionThirtyFiveWithoutOptionsTakesTheAlternativeArea)
{
    features = {103};
    open_application_tab();
    ASSERT_TRUE(buttons->add_button());
    DALI_TP2_ButtonPanel* editor = buttons->editor();
    DALITP2_DeviceSettings& s = edited();
    s.get_memory_bank(4)[18].reset();
    s.get_memory_bank(4)[7] = 0x0B;
    editor->function()->setCurrentIndex(editor->function()->findData(35));
    ASSERT_TRUE(editor->scope()->isVisibleTo(editor));
    EXPECT_TRUE(editor->alternative_scope()->isChecked()) << "bit 0 of an absent cell reads as clear";
    int kind = -1, number = -1;
    editor->scope()->destination()->row(0)->get_choice(kind, number);
    EXPECT_EQ(kind, 2);
    EXPECT_EQ(number, 5);
    editor->modified = false;
    editor->own_scope()->click();
    EXPECT_TRUE(editor->modified);
    editor->scope()->destination()->set_row_values({{-1, 1}});
    EXPECT_FALSE(editor->store_to_settings(0));
    EXPECT_EQ(s.find_bank(4)[7].value(), 0x0B) << "a refused store keeps the bank";
}

// A change of the alternative destination's row reaches the effective-area
// panel, which tells the button editor once, with the values 0 and 0.
TEST_F(Tp2Page, TheAreaRowsChangeReachesTheEditorThroughItsPanel)
{
    struct notice_log : QObject {
        std::vector<std::pair<intptr_t, intptr_t>> seen;  // -1, -1: a notice without values
        bool eventFilter(QObject*, QEvent* e) override
        {
            if (e->type() == static_cast<QEvent::Type>(QEvent::User + page_message::modified)) {  // WM_USER+151
                const auto* n = dynamic_cast<window_notice*>(e);
                seen.emplace_back(n ? n->wparam : -1, n ? n->lparam : -1);
            }
            return false;
        }
    };
    features = {103};
    open_application_tab();
    ASSERT_TRUE(buttons->add_button());
    DALI_TP2_ButtonPanel* editor = buttons->editor();
    editor->function()->setCurrentIndex(editor->function()->findData(35));
    ASSERT_TRUE(editor->scope()->isVisibleTo(editor));
    editor->alternative_scope()->click();
    notice_log at_panel, at_editor;
    editor->scope()->installEventFilter(&at_panel);
    editor->installEventFilter(&at_editor);
    QComboBox* kind = editor->scope()->destination()->row(0)->primary();
    ASSERT_GE(kind->count(), 2);
    kind->setCurrentIndex(kind->currentIndex() == 0 ? 1 : 0);
    emit kind->activated(kind->currentIndex());
    EXPECT_EQ(at_panel.seen.size(), 1u) << "the row tells the panel that holds it";
    const std::vector<std::pair<intptr_t, intptr_t>> once{{0, 0}};
    EXPECT_EQ(at_editor.seen, once);
    editor->scope()->removeEventFilter(&at_panel);
    editor->removeEventFilter(&at_editor);
}

// The target the user picks in the address rows is the button's: changing
// the function or the rotation afterwards keeps it in the rows, the store
// writes it, and storing the effective-area function 35 (whose rows show
// nothing) leaves it for the next function. Group 3 in a 16-bit address
// byte is 100g ggg1 = 0x87; short address 5 is 0AAA AAA1 = 0x0B.
TEST_F(Tp2Page, TheChosenTargetStaysWithTheButton)
{
    const program_texts texts;
    features = {103};
    open_application_tab();
    ASSERT_TRUE(buttons->add_button());
    DALI_TP2_ButtonPanel* editor = buttons->editor();
    DALITP2_DeviceSettings& s = edited();
    editor->function()->setCurrentIndex(editor->function()->findData(1));
    editor->command_x()->set_command(dali_command_record{5, 0x40, {}, -1});
    ASSERT_TRUE(editor->store_to_settings(0));

    // The user picks group 3 in the first row.
    prim_secodary_data_panel* row = editor->addresses()->rows()->row(0);
    const int group_item = row->primary()->findText("Gruppe");
    ASSERT_GE(group_item, 0);
    row->primary()->setCurrentIndex(group_item);
    emit row->primary()->activated(group_item);
    ASSERT_GE(row->secondary()->count(), 4);
    row->secondary()->setCurrentIndex(3);
    emit row->secondary()->activated(3);
    const auto first_row = [&] {
        std::array<uint8_t, 4> bytes{};
        editor->addresses()->get_address_bytes(bytes);
        return bytes[0];
    };
    ASSERT_EQ(first_row(), 0x87);

    editor->function()->setCurrentIndex(editor->function()->findData(2));
    EXPECT_EQ(first_row(), 0x87) << "a function change keeps the chosen target";
    ASSERT_TRUE(editor->store_to_settings(0));
    EXPECT_EQ(s.find_bank(4)[7].value(), 0x87);

    editor->function()->setCurrentIndex(editor->function()->findData(35));
    editor->scope()->set_value(true, 0x0B);
    ASSERT_TRUE(editor->store_to_settings(0));
    EXPECT_EQ(s.find_bank(4)[7].value(), 0x0B) << "function 35 keeps its alternative target in cell 7";
    editor->function()->setCurrentIndex(editor->function()->findData(1));
    EXPECT_EQ(first_row(), 0x87) << "the rows show the button's target again";
}

// A panel whose product data promise the palm entry but whose banks end at
// 19: the palm tab shows an empty editor, and storing it makes no bank 20,
// so that no write sends a palm entry the panel cannot take.
TEST_F(Tp2Page, APalmEntryThePanelLacksStoresNothing)
{
    features = {105};
    open_application_tab();
    ASSERT_GE(buttons->tabs()->count(), 1);
    EXPECT_EQ(buttons->tabs()->tabData(0).toInt(), tp2_palm_entry);
    EXPECT_FALSE(edited().has_memory_bank(20)) << "the read found no bank 20";
    buttons->tabs()->setCurrentIndex(0);
    EXPECT_FALSE(buttons->editor()->function()->isEnabled());
    EXPECT_TRUE(buttons->editor()->store_to_settings(tp2_palm_entry));
    EXPECT_FALSE(edited().has_memory_bank(20));
    write();
    EXPECT_EQ(page->operation_result, 1) << wstring_to_utf8(page->last_message());
}

// The TP2 accessors of the framework: the context shares the device's edit
// copy and names the device; without a page or device it is empty, for
// another settings class only its settings are. The page's accessor throws
// for missing settings and for another class.
TEST_F(Tp2Page, TheTp2ContextAndThePagesSettingsAccessor)
{
    DALITP2_GeneralPanel alone(nullptr, nullptr);
    const tp2_context none = alone.get_tp2_context();
    EXPECT_FALSE(none.settings);
    EXPECT_FALSE(none.device);

    DALITP2_GeneralPanel on_page(page.get(), nullptr);
    const tp2_context context = on_page.get_tp2_context();
    ASSERT_TRUE(context.settings);
    EXPECT_EQ(context.device, device);
    EXPECT_EQ(context.settings.get(), &edited()) << "the edit copy, not the read settings";
    EXPECT_EQ(context.settings.get(), device->settings_backup.get());
    EXPECT_EQ(&page->get_tp2_settings(), &edited());

    const std::shared_ptr<BaseDeviceSettings> kept_settings = device->settings, kept_copy = device->settings_backup;
    device->settings = std::make_shared<BaseDALI2ControlDeviceSettings>();
    device->settings_backup.reset();
    const tp2_context other = on_page.get_tp2_context();
    EXPECT_FALSE(other.settings) << "settings of another class";
    EXPECT_EQ(other.device, device);
    EXPECT_THROW(page->get_tp2_settings(), std::bad_cast);
    on_page.load_from_settings(0);
    EXPECT_FALSE(on_page.key_beep()->isEnabled()) << "the general panel disables its box";
    EXPECT_FALSE(on_page.store_to_settings(0));

    device->settings.reset();
    device->settings_backup.reset();
    try {
        page->get_tp2_settings();
        ADD_FAILURE() << "no settings, no TP2 settings";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "missing device settings!");
    }
    EXPECT_FALSE(on_page.get_tp2_context().settings);
    device->settings = kept_settings;
    device->settings_backup = kept_copy;
}

// The effective-area panel's layout in dialog units: the radios stacked from
// (5, 13) with 4 units between them, each as wide as its text, the style's
// radio glyph and 4 units; the destination row from 7 pixels right of
// "Alternativer Wirkbereich" to 10 pixels before the box's right edge.
TEST_F(Tp2Page, TheEffectiveAreaPanelKeepsItsDialogUnitLayout)
{
    D2Touch_KW71_panel scope(nullptr, device);
    scope.resize(dialog_units_to_pixels_x(&scope, 373), scope.sizeHint().height());
    scope.show();
    QCoreApplication::processEvents();
    QRadioButton* own = scope.own_scope();
    QRadioButton* alternative = scope.alternative_scope();
    QWidget* box = find_dlg_item(&scope, 1602);
    ASSERT_TRUE(box);
    EXPECT_EQ(own->mapTo(&scope, QPoint(0, 0)),
              QPoint(dialog_units_to_pixels_x(&scope, 5), dialog_units_to_pixels_y(&scope, 13)))
        << "from the panel's corner";
    EXPECT_EQ(alternative->x(), own->x());
    EXPECT_EQ(alternative->y(), own->y() + own->height() + dialog_units_to_pixels_y(&scope, 4));
    for (QRadioButton* r : {own, alternative}) {
        int glyph = r->style()->pixelMetric(QStyle::PM_ExclusiveIndicatorWidth, nullptr, r);
        if (glyph <= 0) glyph = dialog_units_to_pixels_x(&scope, 10);
        EXPECT_EQ(r->width(), r->fontMetrics().horizontalAdvance(r->text()) + glyph + dialog_units_to_pixels_x(&scope, 4))
            << r->text().toStdString();
    }
    QWidget* row = scope.destination();
    EXPECT_EQ(row->x(), alternative->x() + alternative->width() + 7);
    EXPECT_EQ(row->x() + row->width(), box->x() + box->width() - 10);
    EXPECT_TRUE(scope.hint()->isVisible());
    EXPECT_EQ(scope.hint()->x() + scope.hint()->width(), box->width() - 10) << "the icon on the box's top right";
    EXPECT_EQ(scope.hint()->property("dlg_item_id").toInt(), 5000);
    EXPECT_GE(scope.height(), dialog_units_to_pixels_y(&scope, 44)) << "the dialog's 44 dialog units";
}

// In the button editor the effective-area panel is as wide as the editor
// less 5 dialog units on each side, its box stands 4 dialog units inside it
// and the destination row's own box is not drawn.
TEST_F(Tp2Page, TheEffectiveAreaPanelFitsTheEditorsWidth)
{
    features = {103};
    open_application_tab();
    ASSERT_TRUE(buttons->add_button());
    DALI_TP2_ButtonPanel* editor = buttons->editor();
    editor->function()->setCurrentIndex(editor->function()->findData(35));
    page->show();
    QCoreApplication::processEvents();
    D2Touch_BF35_panel* scope = editor->scope();
    ASSERT_TRUE(scope->isVisible());
    EXPECT_EQ(scope->width(), editor->width() - dialog_units_to_pixels_x(editor, 10));
    QWidget* box = find_dlg_item(scope, 1602);
    ASSERT_TRUE(box);
    const int x4 = dialog_units_to_pixels_x(editor, 4), y4 = dialog_units_to_pixels_y(editor, 4);
    EXPECT_EQ(box->geometry(), QRect(x4, y4, scope->width() - 2 * x4, scope->height() - 2 * y4));
    EXPECT_FALSE(scope->destination()->group_box()->isVisibleTo(scope));
    EXPECT_EQ(scope->own_scope()->mapTo(scope, QPoint(0, 0)),
              QPoint(dialog_units_to_pixels_x(scope, 5), dialog_units_to_pixels_y(scope, 13)));
    page->hide();
}
