// The ZR NFC application tab: the alternate configuration's rules and codes,
// and the page offscreen on the multi-device page against the twin on the
// virtual bus (Read fills the input tabs, an edit marks the page, Write
// brings the alternate configuration to the device, a refused store keeps
// the tabs where they were, the fourth input as a key shows its notice).

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QRadioButton>
#include <QTabBar>
#include <QFontMetrics>

#include <filesystem>
#include <optional>

#include "configurator/adapters/edit_settings.h"
#include "configurator/io/control/control_io_services.h"
#include "configurator/io/control/tests/sim24_access.h"
#include "configurator/io/control/zr_io.h"
#include "configurator/io/control/zr_settings.h"
#include "configurator/adapters/memory_bank_adapter.h"
#include "configurator/pages/framework/main_page.h"
#include "configurator/io/io_factory.h"
#include "configurator/pages/framework/command_destination_panels.h"
#include "configurator/pages/framework/tests/page_test_bench.h"
#include "configurator/pages/framework/tests/table_texts.h"
#include "configurator/pages/multi_controller/input_editor/zr_nfc_input_panel.h"
#include "configurator/pages/multi_controller/multi_controller_pages.h"
#include "configurator/pages/multi_controller/nor/nor_page.h"
#include "configurator/pages/multi_controller/phase_dimmer/pd1_page.h"
#include "configurator/pages/multi_controller/phase_dimmer/pd2_pages.h"
#include "configurator/pages/multi_controller/tests/twins.h"
#include "configurator/pages/multi_controller/zr_nfc/orientation_light_panel.h"
#include "configurator/ui/control_helpers.h"
#include "configurator/pages/multi_controller/zr_nfc/zr_nfc_alt_config_panel.h"
#include "configurator/pages/multi_controller/zr_nfc/zr_nfc_choices.h"
#include "configurator/pages/multi_controller/zr_nfc/zr_nfc_input_tabs.h"
#include "configurator/pages/multi_controller/zr_nfc/zr_nfc_powerup_panels.h"
#include "configurator/pages/multi_device/multi_device_main_page.h"
#include "configurator/pages/macros/shared_controls.h"
#include "configurator/pages/multi_device/multi_device_pages.h"
#include "configurator/pages/multi_device/scene_popups.h"
#include "configurator/ui/controls.h"
#include "configurator/ui/dialog_template.h"
#include "configurator/ui/picture_control.h"
#include "configurator/pages/shared/delay_code.h"
#include "common/text/text.h"
#include "platform/archive/archive_object.h"

namespace {

constexpr uint8_t zr_address = 9;
constexpr int application_tab = 1007;

}  // namespace

TEST(ZrNfcAltConfig, FunctionViewsOptionBytesAndSceneTexts)
{
    const struct {
        int function;
        bool x, y, start, staircase, dim;
        const wchar_t* up;
    } views[] = {
        {0, false, false, false, false, false, L""},
        {1, true, false, true, false, false, L""},
        {6, true, true, true, false, true, L"Dim Up"},
        {9, true, true, false, true, false, L""},
        {12, false, false, true, false, false, L""},
        {13, true, true, true, false, true, L"Dim Warmer"},
    };
    for (const auto& v : views) {
        const zr_nfc::function_view got = zr_nfc::view_for_function(v.function);
        EXPECT_EQ(got.cmd_x, v.x) << v.function;
        EXPECT_EQ(got.cmd_y, v.y) << v.function;
        EXPECT_EQ(got.start_command, v.start) << v.function;
        EXPECT_EQ(got.staircase, v.staircase) << v.function;
        EXPECT_EQ(got.dim_boxes, v.dim) << v.function;
        EXPECT_EQ(got.dim_up_caption, v.up) << v.function;
    }
    // Boxes show "dimming allowed"; the cell keeps "no dimming" bits.
    EXPECT_EQ(zr_nfc::alt_option_byte(6, true, true, true), 0x80);
    EXPECT_EQ(zr_nfc::alt_option_byte(13, false, false, true), 0x02);
    EXPECT_EQ(zr_nfc::alt_option_byte(6, false, false, false), 0x03);
    EXPECT_EQ(zr_nfc::alt_option_byte(4, true, false, false), 0x80) << "other functions keep no dimming bits";

    EXPECT_EQ(zr_nfc::scene_mask_text(0), L"No scenes");
    EXPECT_EQ(zr_nfc::scene_mask_text(0x8009), L"S0,S3,S15");
    EXPECT_EQ(zr_nfc::get_zr_function_text(12), L"");
    EXPECT_EQ(zr_nfc::get_zr_function_text(13), L"BF13 - TW Dimmtaster:  CmdX/CmdY/COOLER/WARMER");

    std::vector<command_choice> list = input_command_choices(false);
    zr_nfc::set_macro_option_bits(list, 28, 8);
    zr_nfc::set_macro_option_bits(list, 28, 4);
    zr_nfc::set_macro_option_bits(list, 77, 1);
    for (const command_choice& c : list)
        if (c.special) EXPECT_EQ(c.special->flags, c.special->value == 28 ? 12u : 0u) << c.special->value;
}

namespace {

// A ZR NFC switch at short address 12 (type 456) on its page.
std::unique_ptr<CommonDeviceMainPage> orientation_light_page(page_bench& b)
{
    device_ptr device = b.network->get_or_add_sub_device(0, 12, device_class::dali2_control_device);
    device->short_address = 12;
    device->type = 456;
    device->settings = std::make_shared<DALIZR_NFCDeviceSettings>();
    auto page = std::make_unique<CommonDeviceMainPage>();
    page->activate(device->id, b.network);
    return page;
}

}  // namespace

TEST(OrientationLight, StepsLevelsAndPercent)
{
    const struct {
        int level, step;
    } steps[] = {{0, 0}, {1, 1}, {100, 1}, {170, 1}, {171, 2}, {229, 2}, {254, 3}, {255, 3}};
    for (const auto& s : steps) EXPECT_EQ(orientation_light::step_of_level(uint8_t(s.level)), s.step) << s.level;
    const int levels[] = {0, 170, 229, 254}, percents[] = {0, 10, 50, 100};
    for (int step = 0; step < 4; ++step) {
        EXPECT_EQ(orientation_light::level_of_step(step), levels[step]);
        EXPECT_EQ(orientation_light::percent_of_step(step), percents[step]);
    }
}

// The store of the brightness goes to the switch with the light's product
// code byte 96 and article, into the bank 8 its settings hold; another
// product code leaves bank 8 alone, and settings without bank 8 refuse the
// store and get none.
TEST(OrientationLight, TheStoreAsksTheProductCodeAndTheArticle)
{
    page_bench b{false};
    auto& service = zr_orientation_light_service();
    const auto saved = service;
    service = [](const CDALIDevice& d) { return d.article_number == 4711; };
    const struct {
        const char* what;
        std::optional<uint8_t> product_code;
        int32_t article;
        bool bank8;
        bool stored;
    } rows[] = {
        {"the switch with the light", 96, 4711, true, true},
        {"bank 8 never read", 96, 4711, false, false},
        {"another product code", 95, 4711, true, false},
        {"no product code known", std::nullopt, 4711, true, false},
        {"another article", 96, 4712, true, false},
    };
    uint8_t address = 12;
    for (const auto& r : rows) {
        device_ptr device = b.network->get_or_add_sub_device(0, address, device_class::dali2_control_device);
        device->short_address = address++;
        device->type = 456;
        device->article_number = 4711;
        device->set_valid(device_valid::article_number);
        device->settings = std::make_shared<DALIZR_NFCDeviceSettings>();
        if (r.bank8) (*memory_bank_adapter(8, device->settings.get()).get_settings_bank(true))[4] = 0x11;
        auto page = std::make_unique<CommonDeviceMainPage>();
        page->activate(device->id, b.network);
        auto* panel = new d2switch_brightness_panel(page.get(), page->panel_area());
        panel->load_from_settings(0);
        ASSERT_TRUE(panel->slider->isEnabled()) << r.what << ": type 456 with the article loads";
        // The store is asked after what the device reports of itself.
        device->article_number = r.article;
        device->product_code = r.product_code.value_or(0);
        if (r.product_code) device->set_valid(device_valid::product_code);
        panel->slider->setValue(1);
        EXPECT_EQ(panel->value->text(), "10") << r.what;
        EXPECT_EQ(panel->store_to_settings(0), r.stored) << r.what;
        const DALI2MemoryBank* bank = memory_bank_adapter(8, get_device_settings(*device)).get_existing_settings_bank();
        EXPECT_EQ(bank != nullptr, r.bank8) << r.what << ": no bank is made";
        if (r.stored) {
            ASSERT_TRUE(bank) << r.what;
            EXPECT_EQ((*bank)[3], optional_byte(170)) << r.what;
            EXPECT_EQ((*bank)[4], optional_byte(0x11)) << r.what << ": the other cells kept";
        } else {
            EXPECT_FALSE(bank && (*bank)[3].has_value()) << r.what;
        }
        page.reset();
    }
    service = saved;
}

// The brightness slider is the program's slider control (range 0..3): a
// click on its channel puts the thumb there, the edit follows and the panel
// counts as changed.
TEST(OrientationLight, AClickOnTheChannelPicksThatStep)
{
    page_bench b{false};
    auto& service = zr_orientation_light_service();
    const auto saved = service;
    service = [](const CDALIDevice&) { return true; };
    auto page = orientation_light_page(b);
    auto* panel = new d2switch_brightness_panel(page.get(), page->panel_area());
    panel->resize(300, 60);
    panel->load_from_settings(0);
    auto* slider = dynamic_cast<CMySliderControl*>(panel->slider);
    ASSERT_TRUE(slider);
    EXPECT_EQ(slider->minimum(), 0);
    EXPECT_EQ(slider->maximum(), 3);
    ASSERT_EQ(slider->value(), 0);
    const QRect channel = slider->channel_rect();
    const QPointF at(channel.right(), channel.center().y());
    for (QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
        QMouseEvent click(type, at, slider->mapToGlobal(at), Qt::LeftButton,
                          type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton, Qt::NoModifier);
        QCoreApplication::sendEvent(slider, &click);
    }
    QCoreApplication::processEvents();
    EXPECT_EQ(slider->value(), 3) << "the thumb goes where the click was, not one page on";
    EXPECT_EQ(panel->value->text(), "100");
    EXPECT_TRUE(panel->modified);
    service = saved;
}

// The brightness group's caption is string 1668 of the string table.
TEST(OrientationLight, TheCaptionIsTheStringTablesText)
{
    page_bench b{false};
    auto page = orientation_light_page(b);
    const table_texts texts({{1668, "Orientation light - brightness"}});
    auto* panel = new d2switch_brightness_panel(page.get(), page->panel_area());
    auto* box = panel->findChild<QGroupBox*>();
    ASSERT_TRUE(box);
    EXPECT_EQ(box->title().toStdString(), "Orientation light - brightness");
}

// The panel's controls carry the ids of dialog 505, and its window's
// enabling runs its own control handlers.
TEST(OrientationLight, ControlsCarryTheirIdsAndFollowTheWindowsEnabling)
{
    page_bench b{false};
    auto page = orientation_light_page(b);
    auto* panel = new d2switch_brightness_panel(page.get(), page->panel_area());
    for (const int id : {1963, 2870, 2871, 2872}) EXPECT_TRUE(find_dlg_item(panel, id)) << id;
    EXPECT_EQ(find_dlg_item(panel, 2870), panel->slider);
    EXPECT_EQ(find_dlg_item(panel, 2871), panel->value);
    // The apply button "Übernehmen" is there and stays hidden.
    QWidget* apply = find_dlg_item(panel, 2873);
    ASSERT_TRUE(apply);
    EXPECT_TRUE(apply->isHidden());
    EXPECT_EQ(apply->property("text").toString(), QStringLiteral("Übernehmen"));
    QWidget* box = find_dlg_item(panel, 1963);
    ASSERT_TRUE(box);
    // A device without the light: its load disables the group, and the
    // enabling of the window enables it again, as it does for any device.
    auto& service = zr_orientation_light_service();
    const auto saved = service;
    service = [](const CDALIDevice&) { return false; };
    panel->load_from_settings(0);
    EXPECT_FALSE(box->isEnabledTo(panel)) << "the load disables it";
    panel->setEnabled(false);
    EXPECT_FALSE(box->isEnabledTo(panel)) << "disable_controls ran";
    panel->setEnabled(true);
    EXPECT_TRUE(box->isEnabledTo(panel)) << "enable_controls ran";
    service = saved;
}

TEST(ZrNfcAltConfig, StaircaseDelayOnTheCombos)
{
    page_test_app();
    ZrNFCAltConfigPanel panel(nullptr, nullptr);
    panel.show_delay(60);
    EXPECT_EQ(panel.minutes->currentText(), "1 min");
    EXPECT_EQ(panel.seconds->currentText(), "0s");
    EXPECT_EQ(delay_code::of_seconds(panel.selected_delay()), 20);
    panel.show_delay(10800);
    EXPECT_EQ(panel.minutes->count(), 1);
    EXPECT_EQ(panel.minutes->currentText(), "0min");
    EXPECT_EQ(delay_code::of_seconds(panel.selected_delay()), 244);
    panel.show_delay(12);
    EXPECT_EQ(panel.seconds->findText("12s"), -1) << "the list jumps from 10 s to 15 s";
    EXPECT_EQ(panel.seconds->count(), 20);
}

namespace {

// The twin at address 9 as a type-433 device with the family's settings,
// shown by the multi-device page whose I/O comes from the I/O factory.
class ZrNfcOnTheBus : public ::testing::Test {
protected:
    void SetUp() override
    {
        page_test_app();
        static const bool installed = [] {
            install_control_device_io(platform::archive_classes());
            install_multi_device_pages(platform::archive_classes());
            install_multi_controller_pages();
            return true;
        }();
        (void)installed;
        saved_io = page_services().device_io;
        page_services().device_io = [](CDALIDevice& d) { return create_device_io(d.weak_from_this().lock()); };
        page_services().read_devices_on_select = [] { return false; };

        std::unique_ptr<SimDeviceInterface> owned = make_zr_nfc_twin();
        twin = owned.get();
        set_sim24_short_address(*twin, zr_address);
        b.bus->add_device(std::move(owned));
        device = b.network->get_or_add_sub_device(0, zr_address, device_class::dali2_control_device);
        device->short_address = zr_address;
        device->type = 433;
        device->settings = std::make_shared<DALIZR_NFCDeviceSettings>();
        page = std::make_unique<MultiDeviceMainPage>();
        page->resize(1000, 760);
        page->activate(device->id, b.network);
    }
    void TearDown() override
    {
        page.reset();
        page_services().device_io = saved_io;
        page_services().read_devices_on_select = nullptr;
    }
    void read()
    {
        page->bus_command(page_command::read);
        ASSERT_EQ(page->operation_result, 1) << wstring_to_utf8(page->last_message());
        ASSERT_TRUE(page->select_tab_by_id(application_tab));
    }
    DALI_ZR_NFC_AppPanel* app() { return dynamic_cast<DALI_ZR_NFC_AppPanel*>(page->get_panel(10)); }
    ZrNFCAltConfigPanel* alternate() { return app() ? app()->combined()->alternate_panel() : nullptr; }
    DALIZR_NFCDeviceSettings& edit() { return dynamic_cast<DALIZR_NFCDeviceSettings&>(*get_device_settings(*device)); }
    // The alternate tab of the selected input, with the function chosen.
    void alternate_with_function(int function)
    {
        app()->combined()->tabs->setCurrentIndex(1);
        ZrNFCAltConfigPanel* alt = alternate();
        alt->scene_radio->click();
        alt->function_combo->setCurrentIndex(alt->function_combo->findData(function));
        emit alt->function_combo->activated(alt->function_combo->currentIndex());
    }

    page_bench b{false};
    SimDeviceInterface* twin = nullptr;
    device_ptr device;
    std::unique_ptr<MultiDeviceMainPage> page;
    std::function<std::shared_ptr<BaseDeviceIO>(CDALIDevice&)> saved_io;
};

dali_command_record dali_command(uint8_t code) { return dali_command_record{code, command_data::dali_command, {}, command_data::no_kind}; }

}  // namespace

TEST_F(ZrNfcOnTheBus, ReadFillsTheInputTabs)
{
    read();
    DALI_ZR_NFC_AppPanel* panel = app();
    ASSERT_TRUE(panel);
    ASSERT_EQ(panel->tabs->count(), 4);
    EXPECT_EQ(panel->tabs->tabText(0), "Eingang 1");
    EXPECT_EQ(panel->tabs->tabText(3), "Eingang 4");
    EXPECT_EQ(panel->combined()->tabs->tabText(0), "Standard Konfiguration");
    EXPECT_EQ(panel->combined()->tabs->tabText(1), "Alternative Konfiguration");
    ZrNFCAltConfigPanel* alt = alternate();
    ASSERT_TRUE(alt);
    // The factory banks: no alternate configuration.
    EXPECT_TRUE(alt->disabled_radio->isChecked());
    EXPECT_EQ(alt->function_combo->currentData().toInt(), 0);
    EXPECT_EQ(alt->activation_text->text(), "No scenes");
    EXPECT_FALSE(alt->function_combo->isEnabled()) << "a disabled alternate configuration is not edited";
    EXPECT_FALSE(page->is_modified());
}

// The input tabs are captioned with the string table's 372 "Eingang %d", or
// 237 "Taste %d" for the push-button models, in the program's language.
TEST_F(ZrNfcOnTheBus, TheInputTabsAreCaptionedFromTheStringTable)
{
    const table_texts texts({{372, "Input %d"}, {237, "Button %d"}});
    read();
    DALI_ZR_NFC_AppPanel* panel = app();
    ASSERT_TRUE(panel);
    ASSERT_EQ(panel->tabs->count(), 4);
    EXPECT_EQ(panel->tabs->tabText(0), "Input 1");
    EXPECT_EQ(panel->tabs->tabText(3), "Input 4");
    // The push-button models of the family.
    for (int type : {383, 478}) {
        CDALIDevice buttons(type, 1, device_class::dali2_control_device);
        EXPECT_EQ(zr_nfc::input_tab_caption(buttons, 1), L"Button 2") << type;
    }
}

// The alternate configuration's texts come from the string table: the
// command panels 1798 "Command X" and 1799 "Command Y", the dimming boxes
// 787 "Dim Up" / 788 "Dim Down" (function 6) and 790 "Dim Warmer" / 789
// "Dim Cooler" (function 13).
TEST_F(ZrNfcOnTheBus, TheAlternateTextsComeFromTheStringTable)
{
    const table_texts texts({{1798, "Befehl X"},
                             {1799, "Befehl Y"},
                             {787, "Aufwärts dimmen"},
                             {788, "Abwärts dimmen"},
                             {789, "Kälter dimmen"},
                             {790, "Wärmer dimmen"}});
    // The program installs its table before any page is made.
    page = std::make_unique<MultiDeviceMainPage>();
    page->resize(1000, 760);
    page->activate(device->id, b.network);
    read();
    ASSERT_TRUE(alternate());
    alternate_with_function(6);
    ZrNFCAltConfigPanel* alt = alternate();
    const auto title = [](DALICommandSelectionPanel* panel) {
        const QGroupBox* box = panel->findChild<QGroupBox*>();
        return box ? box->title() : QString();
    };
    EXPECT_EQ(title(alt->cmd_x), "Befehl X");
    EXPECT_EQ(title(alt->cmd_y), "Befehl Y");
    const struct {
        int function;
        const char *up, *down;
    } dims[] = {{6, "Aufwärts dimmen", "Abwärts dimmen"}, {13, "Wärmer dimmen", "Kälter dimmen"}};
    for (const auto& d : dims) {
        alternate_with_function(d.function);
        EXPECT_FALSE(alt->dim_up->isHidden()) << d.function;
        EXPECT_EQ(alt->dim_up->text(), QString::fromUtf8(d.up)) << d.function;
        EXPECT_EQ(alt->dim_down->text(), QString::fromUtf8(d.down)) << d.function;
    }
}

namespace {

// Dialog units in the widget's font: across a quarter of the average width
// of the letters A..Z, a..z, down an eighth of the character height.
int dialog_units_across(const QWidget* w, int units)
{
    const int average = QFontMetrics(w->font()).horizontalAdvance(QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz")) / 52;
    return (units * average + 2) / 4;
}
int dialog_units_down(const QWidget* w, int units) { return (units * QFontMetrics(w->font()).height() + 4) / 8; }

}  // namespace

// The configuration area is as high as the taller of the standard and the
// alternate configuration plus 3 dialog units, and the panel ends 5 dialog
// units below it: switching between the two keeps the panel's height.
TEST_F(ZrNfcOnTheBus, TheConfigurationTabsKeepTheirHeightAcrossBothConfigurations)
{
    read();
    page->show();
    QCoreApplication::processEvents();
    DALI_ZR_NFC_Comb_Input_Panel* combined = app()->combined();
    QWidget* standard = combined->input_panel()->widget();
    QWidget* alternate = combined->alternate_panel();
    ASSERT_TRUE(standard && alternate);
    ASSERT_NE(dialog_units_down(combined, 3), 3) << "the font must tell dialog units from pixels";
    const int tallest = std::max(standard->sizeHint().height(), alternate->sizeHint().height());
    // The height the panel asks of the page.
    const int expected =
        combined->tabs->sizeHint().height() + tallest + dialog_units_down(combined, 3) + dialog_units_down(combined, 5);
    EXPECT_EQ(combined->sizeHint().height(), expected) << "standard shown";
    combined->tabs->setCurrentIndex(1);
    QCoreApplication::processEvents();
    ASSERT_TRUE(alternate->isVisible());
    EXPECT_EQ(combined->sizeHint().height(), expected) << "alternate shown";
    page->hide();
}

// The input tabs run along the top of the panel; the standard / alternate
// panel sits in their display area, 4 dialog units in and 21 down.
TEST_F(ZrNfcOnTheBus, TheCombinedPanelSitsInTheInputTabsDisplayArea)
{
    read();
    page->show();
    QCoreApplication::processEvents();
    DALI_ZR_NFC_AppPanel* panel = app();
    ASSERT_TRUE(panel && panel->tabs->count() > 0);
    EXPECT_EQ(panel->combined()->pos(), QPoint(dialog_units_across(panel, 4), dialog_units_down(panel, 21)));
    EXPECT_EQ(panel->tabs->geometry().topLeft(), QPoint(0, 0));
    EXPECT_LE(panel->tabs->geometry().bottom(), panel->combined()->y()) << "the tabs stay clear of the panel";
    EXPECT_TRUE(panel->tabs->isVisible());
    page->hide();
}

// The input tabs' panel is 378 dialog units wide, the tabs across all of it.
TEST_F(ZrNfcOnTheBus, TheInputTabsPanelIs378DialogUnitsWide)
{
    read();
    page->show();
    QCoreApplication::processEvents();
    DALI_ZR_NFC_AppPanel* panel = app();
    ASSERT_TRUE(panel);
    EXPECT_EQ(panel->width(), dialog_units_across(panel, 378));
    EXPECT_EQ(panel->tabs->width(), panel->width());
    page->hide();
}

TEST_F(ZrNfcOnTheBus, AnAlternateEditMarksThePageAndWriteBringsItToTheDevice)
{
    read();
    alternate_with_function(9);
    EXPECT_TRUE(page->is_modified());
    ZrNFCAltConfigPanel* alt = alternate();
    alt->show_delay(60);
    alt->activation_mask = 0x0009;
    alt->cmd_x->set_command(dali_command(5));
    alt->cmd_y->set_command(dali_command(0));
    std::array<uint8_t, 4> targets{0xFF, 0x87, 0, 0};
    alt->destinations->set_address_bytes(targets);

    b.bus->clear();
    page->bus_command(page_command::apply);
    ASSERT_EQ(page->operation_result, 1) << wstring_to_utf8(page->last_message());
    const DALI2MemoryBank& bank4 = sim24_bank(*twin, 4);
    const struct {
        unsigned cell;
        int value;
    } expected[] = {{19, 2}, {20, 9}, {21, 0}, {24, 0xFF}, {25, 0x87}, {28, 5}, {29, 0}, {31, 0x40},
                    {32, 0x40}, {33, 9}, {34, 20}};
    for (const auto& e : expected) EXPECT_EQ(bank4[e.cell].value_or(0xAA), e.value) << e.cell;
    EXPECT_EQ(sim24_bank(*twin, 5)[19].value_or(0xAA), 0) << "the other inputs keep their configuration";
    EXPECT_FALSE(page->is_modified());
}

// The option boxes of the alternate function are edits too: a click marks
// the page modified.
TEST_F(ZrNfcOnTheBus, TheAlternateOptionBoxesMarkThePage)
{
    read();
    alternate_with_function(6);
    ZrNFCAltConfigPanel* alt = alternate();
    for (QCheckBox* box : {alt->start_command, alt->dim_up, alt->dim_down}) {
        page->clear_modified_flags();
        alt->modified = false;
        ASSERT_FALSE(page->is_modified());
        box->click();
        EXPECT_TRUE(page->is_modified()) << box->text().toStdString();
    }
}

// Message 1185 to the application panel stores the selected input and loads
// it again, answering 1; the configuration tabs ask it so before they
// switch. The combined panel answers 1184 by laying itself out again.
TEST_F(ZrNfcOnTheBus, TheStoreNoticeStoresTheInputShownAndShowsItAgain)
{
    read();
    alternate_with_function(0);
    ASSERT_TRUE(alternate()->scene_radio->isChecked());
    page_notice request(1185, 0, 0);
    EXPECT_TRUE(QCoreApplication::sendEvent(app(), &request));
    EXPECT_EQ(edit().get_memory_bank(4)[19].value_or(0xAA), 2) << "activated by scene commands";
    EXPECT_TRUE(alternate()->scene_radio->isChecked()) << "shown again from the bank";
    page_notice relayout(1184, 0, 0);
    EXPECT_TRUE(QCoreApplication::sendEvent(app()->combined(), &relayout));
}

// The items carry the ids of their dialogs: the input tabs 1736 (447), the
// configuration tabs 2690 (448) and the notice 2820 (477).
TEST_F(ZrNfcOnTheBus, TheTabsAndTheNoticeCarryTheirDialogIds)
{
    read();
    EXPECT_EQ(find_dlg_item(app(), 1736), app()->tabs);
    EXPECT_EQ(find_dlg_item(app()->combined(), 2690), app()->combined()->tabs);
    EXPECT_EQ(find_dlg_item(app()->combined()->inactive_panel(), 2820), app()->combined()->inactive_panel()->notice);
}

// The alternate configuration's items carry the ids of dialog 440.
TEST_F(ZrNfcOnTheBus, TheAlternateItemsCarryTheirDialogIds)
{
    read();
    ZrNFCAltConfigPanel* alt = alternate();
    ASSERT_TRUE(alt);
    const struct {
        int id;
        QWidget* widget;
    } controls[] = {{2661, alt->disabled_radio},      {2662, alt->input4_radio},   {1976, alt->scene_radio},
                    {2663, alt->activation_text},     {2550, alt->activation_button}, {2664, alt->deactivation_text},
                    {2551, alt->deactivation_button}, {2713, alt->function_combo}, {1233, alt->hours},
                    {1232, alt->minutes},             {1123, alt->seconds},        {1371, alt->start_command},
                    {2695, alt->dim_up},              {2696, alt->dim_down}};
    for (const auto& c : controls) EXPECT_EQ(find_dlg_item(alt, c.id), c.widget) << c.id;
    const struct {
        int id;
        const char* text;
    } texts[] = {{2691, "Alternative konfiguration aktivation"},
                 {2681, "Alternative Konfiguration aktivieren mit:"},
                 {2682, "Alternative Konfiguration deaktivieren mit:"},
                 {1755, "Alternative Funktion:"},
                 {2583, "Treppenhausautomat Abschaltverzögerung:"}};
    for (const auto& t : texts) {
        QWidget* w = find_dlg_item(alt, t.id);
        ASSERT_TRUE(w) << t.id;
        const QString text = w->property("text").isValid() ? w->property("text").toString() : w->property("title").toString();
        EXPECT_EQ(text, QString::fromUtf8(t.text)) << t.id;
    }
}

// Records where each scene popup is shown, while it lives.
struct scene_popup_shows : QObject {
    explicit scene_popup_shows(std::vector<QRect>& at) : at_(at) { qApp->installEventFilter(this); }
    ~scene_popup_shows() override { qApp->removeEventFilter(this); }
    bool eventFilter(QObject* o, QEvent* e) override
    {
        if (e->type() == QEvent::Show)
            if (auto* popup = qobject_cast<QWidget*>(o); popup && dynamic_cast<scenes_selection_popup*>(popup))
                at_.push_back(popup->geometry());
        return false;
    }
    std::vector<QRect>& at_;
};

// The all/none box's choice on one picture's popup does not come back on
// the other's: all (remembering the activation scenes) on 2550, then on
// 2551 the box starts unchecked and its cycle all → remembered shows the
// deactivation scenes.
TEST_F(ZrNfcOnTheBus, TheAllNoneChoiceOfOneMaskStaysOutOfTheOther)
{
    read();
    alternate_with_function(1);
    page->show();
    QCoreApplication::processEvents();
    ZrNFCAltConfigPanel* alt = alternate();
    ASSERT_TRUE(alt);
    alt->activation_mask = 0x0009;
    alt->deactivation_mask = 0x8000;
    const auto open_picture = [&](int id) {
        QWidget* picture = find_dlg_item(alt, id);
        const QPoint at(2, 2);
        QMouseEvent press(QEvent::MouseButtonPress, at, picture->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton,
                          Qt::NoModifier);
        QCoreApplication::sendEvent(picture, &press);
        return alt->scene_popup();
    };
    scenes_selection_popup* popup = open_picture(2550);
    ASSERT_TRUE(popup);
    popup->group->toggle()->click();  // all 16, the activation scenes remembered
    QCoreApplication::processEvents();
    popup->hide();
    EXPECT_EQ(alt->activation_mask, 0xFFFF);
    popup = open_picture(2551);
    ASSERT_TRUE(popup);
    EXPECT_EQ(popup->group->mask(), 0x8000u);
    EXPECT_EQ(popup->group->toggle()->checkState(), Qt::Unchecked);
    popup->group->toggle()->click();  // all
    popup->group->toggle()->click();  // the remembered choice
    QCoreApplication::processEvents();
    popup->hide();
    EXPECT_EQ(alt->deactivation_mask, 0x8000);
    page->hide();
}

// The activation and deactivation scenes are chosen from pictures (2550,
// 2551): a click opens the scene popup with that picture's mask, its right
// edge on the picture's, and a scene ticked there goes to that mask only.
TEST_F(ZrNfcOnTheBus, TheScenePicturesOpenThePopupForTheirMask)
{
    read();
    alternate_with_function(1);
    page->show();
    QCoreApplication::processEvents();
    ZrNFCAltConfigPanel* alt = alternate();
    ASSERT_TRUE(alt);
    alt->activation_mask = 0x0009;
    alt->deactivation_mask = 0x8000;
    const struct {
        int id;
        uint16_t shown, after;
        const char* text;
    } pictures[] = {{2550, 0x0009, 0x000B, "S0,S1,S3"}, {2551, 0x8000, 0x8002, "S1,S15"}};
    for (const auto& p : pictures) {
        SCOPED_TRACE(p.id);
        QWidget* picture = find_dlg_item(alt, p.id);
        ASSERT_TRUE(qobject_cast<CPictureCtrl*>(picture));
        ASSERT_TRUE(picture->isEnabled());
        const QPoint at(2, 2);
        QMouseEvent press(QEvent::MouseButtonPress, at, picture->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton,
                          Qt::NoModifier);
        std::vector<QRect> shown_at;
        scene_popup_shows watch(shown_at);
        QCoreApplication::sendEvent(picture, &press);
        scenes_selection_popup* popup = alt->scene_popup();
        ASSERT_TRUE(popup && popup->isVisible());
        EXPECT_EQ(popup->group->mask(), p.shown);
        EXPECT_EQ(popup->geometry().right(), picture->mapToGlobal(QPoint(picture->width() - 1, 0)).x());
        ASSERT_EQ(shown_at.size(), 1u);
        EXPECT_EQ(shown_at[0], popup->geometry()) << "first shown where it stands";
        popup->group->box(1)->click();
        QCoreApplication::processEvents();
        popup->hide();
        EXPECT_EQ(p.id == 2550 ? alt->activation_mask : alt->deactivation_mask, p.after);
        EXPECT_EQ((p.id == 2550 ? alt->activation_text : alt->deactivation_text)->text(), p.text);
    }
    EXPECT_EQ(alt->activation_mask, 0x000B) << "the second picture leaves the first mask";
    EXPECT_TRUE(page->is_modified());
    page->hide();
}

TEST_F(ZrNfcOnTheBus, AMissingCommandKeepsBothTabs)
{
    read();
    alternate_with_function(1);
    ZrNFCAltConfigPanel* alt = alternate();
    alt->cmd_x->command_combo()->setCurrentIndex(-1);
    DALI_ZR_NFC_AppPanel* panel = app();
    panel->tabs->setCurrentIndex(2);
    EXPECT_EQ(panel->tabs->currentIndex(), 0) << "the input tab stays";
    panel->combined()->tabs->setCurrentIndex(0);
    EXPECT_EQ(panel->combined()->tabs->currentIndex(), 1) << "the configuration tab stays";
    EXPECT_EQ(edit().get_memory_bank(4)[33].value_or(0xAA), 0) << "nothing of the refused store reached the bank";
    EXPECT_FALSE(alt->store_to_settings(100));
}

// Beside the function combo the information hint (control 2707): hidden from
// the start, and disabled and enabled with the function controls.
TEST_F(ZrNfcOnTheBus, TheFunctionHintIsHiddenAndFollowsTheFunctionControls)
{
    read();
    app()->combined()->tabs->setCurrentIndex(1);
    ZrNFCAltConfigPanel* alt = alternate();
    QWidget* hint = nullptr;
    for (QWidget* w : alt->findChildren<QWidget*>())
        if (w->property("dlg_item_id").toInt() == 2707) hint = w;
    ASSERT_TRUE(hint);
    EXPECT_TRUE(hint->isHidden());
    alt->scene_radio->click();
    EXPECT_TRUE(hint->isEnabled());
    alt->disable_controls();
    EXPECT_FALSE(hint->isEnabled());
    EXPECT_FALSE(alt->function_combo->isEnabled());
    alt->enable_controls();
    EXPECT_TRUE(hint->isEnabled());
    EXPECT_TRUE(hint->isHidden());
}

// "Aktivierung durch Eingang 4" needs a fourth input: hidden when the device
// reports fewer than 4 instances (parameter cell 25), shown while unknown.
TEST_F(ZrNfcOnTheBus, TheInput4RadioNeedsFourInstances)
{
    read();
    app()->combined()->tabs->setCurrentIndex(1);
    ZrNFCAltConfigPanel* alt = alternate();
    const struct {
        std::optional<uint8_t> count;
        bool hidden;
    } rows[] = {{uint8_t{3}, true}, {uint8_t{4}, false}, {std::nullopt, false}, {uint8_t{1}, true}};
    for (const auto& r : rows) {
        edit().parameters.cells[25] = r.count.has_value() ? optional_byte(*r.count) : optional_byte();
        alt->load_from_settings(ZrNFCAltConfigPanel::index_offset + 0);
        EXPECT_EQ(alt->input4_radio->isHidden(), r.hidden) << (r.count ? int(*r.count) : -1);
    }
}

TEST_F(ZrNfcOnTheBus, TheFourthInputAsAKeyShowsOnlyTheNotice)
{
    read();
    edit().get_memory_bank(5)[19] = 1;  // input 2: activated by input 4
    const DALI2MemoryBank before = edit().get_memory_bank(7);
    DALI_ZR_NFC_AppPanel* panel = app();
    panel->tabs->setCurrentIndex(3);
    ASSERT_EQ(panel->tabs->currentIndex(), 3);
    DALI_ZR_NFC_Comb_Input_Panel* combined = panel->combined();
    EXPECT_TRUE(combined->inactive_panel()->shown);
    EXPECT_FALSE(combined->alternate_panel()->shown);
    EXPECT_TRUE(combined->tabs->isHidden());
    EXPECT_TRUE(panel->store_to_settings(0));
    EXPECT_TRUE(combined->alternate_panel()->store_to_settings(103));
    EXPECT_TRUE(edit().get_memory_bank(7) == before) << "bank 7 is left alone";
}

// The page enables its panels after its bus work: the radios, the scene
// controls, the function controls and the command panels come back whatever
// the activation; input 4 still cannot pick itself as its key, and while it
// is another input's key (whose store keeps nothing) it stays disabled.
TEST_F(ZrNfcOnTheBus, EnablingBringsBackTheWholeSetButInput4sOwnKey)
{
    read();
    app()->combined()->tabs->setCurrentIndex(1);
    ZrNFCAltConfigPanel* alt = alternate();
    ASSERT_TRUE(alt);
    edit().parameters.cells[25] = 4;
    const struct {
        int input;
        uint8_t input2_activation;  // bank 5 cell 19
        bool set_enabled, input4_radio_enabled;
    } cases[] = {{0, 0, true, true}, {3, 0, true, false}, {3, 1, false, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "input " << c.input + 1 << ", input 2 activation " << int(c.input2_activation));
        edit().get_memory_bank(static_cast<uint8_t>(4 + c.input))[19] = 0;  // "Deaktiviert"
        edit().get_memory_bank(5)[19] = c.input2_activation;
        alt->load_from_settings(ZrNFCAltConfigPanel::index_offset + c.input);
        alt->disable_controls();
        alt->enable_controls();
        for (int id : {2661, 1976, 2681, 2663, 2550, 2682, 2664, 2551, 1755, 2713}) {
            QWidget* w = find_dlg_item(alt, id);
            ASSERT_TRUE(w) << id;
            EXPECT_EQ(w->isEnabled(), c.set_enabled) << id;
        }
        EXPECT_EQ(alt->input4_radio->isEnabled(), c.input4_radio_enabled);
        EXPECT_EQ(alt->cmd_x->command_combo()->isEnabled(), c.set_enabled);
        EXPECT_EQ(alt->cmd_y->command_combo()->isEnabled(), c.set_enabled);
    }
}

TEST_F(ZrNfcOnTheBus, DISABLED_Screenshot)
{
    const char* folder = std::getenv("DEVICE_PAGE_SCREENSHOT_DIR");
    ASSERT_TRUE(folder) << "DEVICE_PAGE_SCREENSHOT_DIR names the artefacts folder";
    ASSERT_NE(QGuiApplication::platformName(), "offscreen") << "the screenshot needs a display";
    read();
    alternate_with_function(6);
    page->show();
    for (int i = 0; i < 25; ++i) QApplication::processEvents(QEventLoop::AllEvents, 20);
    const QPixmap shot = page->grab();
    std::filesystem::create_directories(folder);
    const std::filesystem::path target = std::filesystem::path(folder) / "zr_nfc_input_tab_xvfb.png";
    ASSERT_TRUE(shot.save(QString::fromStdString(target.string()), "PNG"));
    EXPECT_GT(std::filesystem::file_size(target), 2000u);
}

// The multi-controller, phase-dimmer and Dad pages and panels carry the ids
// of their dialog templates.
TEST(MultiControllerTemplates, PagesAndPanelsCarryTheirTemplateIds)
{
    page_test_app();
    page_bench b{false};
    auto page = std::make_unique<MultiDeviceMainPage>();
    CommonDeviceMainPage* p = page.get();
    const auto id = [](const QWidget& w) { return get_dialog_template_id(&w); };
    EXPECT_EQ(id(ZrNFCAltConfigPanel(p, p)), 440);
    EXPECT_EQ(id(DALI_ZR_NFC_InputPanel(p, p)), 434);
    EXPECT_EQ(id(d2zr_powerup_panel(p, p)), 558);
    EXPECT_EQ(id(d2zr_adv_powerup_panel(p, p)), 526);
    EXPECT_EQ(id(AnalogFeedbackPanel(p, p)), 573);
    EXPECT_EQ(id(d2switch_brightness_panel(p, p)), 505);
    EXPECT_EQ(id(dali2_pd_parameters_panel(p, p)), 491);
    DALI_PDMainPage pd1;
    EXPECT_EQ(id(pd1), 308);
    ASSERT_TRUE(pd1.general_panel);
    EXPECT_EQ(id(*pd1.general_panel), 309);
    ASSERT_TRUE(pd1.thresholds_panel && pd1.extensions_panel);
    EXPECT_EQ(id(*pd1.thresholds_panel), 310);
    EXPECT_EQ(id(*pd1.extensions_panel), 311);
    DALI_NorMainPage nor;
    EXPECT_EQ(id(nor), 282);
    EXPECT_EQ(id(DALINorDT0Page(p, p)), 283);
    EXPECT_EQ(id(DALICLO_OTLPage(p, p)), 284);
    EXPECT_EQ(id(DALI_Nor_CorridorPage(p, p)), 286);
    EXPECT_EQ(id(DALI_Nor_EmergencyPage(p, p)), 287);
    EXPECT_EQ(id(DALI_Nor_AdditionalSettingsPage(p, p)), 288);
}
