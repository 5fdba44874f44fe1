// The rotary NFC button's standard configurations: which cells of bank 4 a
// configuration writes, the button count that allows them, and the dialog
// offscreen on the page's edit copy.

#include "configurator/ui/dialog_template.h"
#include <gtest/gtest.h>

#include <cstdlib>

#include <QComboBox>
#include <QCoreApplication>
#include <QLabel>

#include "configurator/adapters/edit_settings.h"
#include "configurator/io/control/input_family_settings.h"
#include "configurator/settings/settings_factory.h"
#include "configurator/model/dali_device.h"
#include "configurator/pages/framework/tests/page_test_bench.h"
#include "configurator/pages/framework/tests/table_texts.h"
#include "configurator/pages/multi_controller/rot_nfc_button/touch_presets_dialog.h"
#include "configurator/ui/layout.h"
#include "configurator/ui/picture_registry.h"

#include <algorithm>

namespace {

// The bench's device as a rotary NFC button (type 430) with empty settings
// and its edit copy.
// As at start-up: the application, the adapter families and the button's
// settings class known by name, so its bank adapters take its settings.
void rotary_button_families()
{
    page_test_app();
    static const bool registered = [] {
        register_input_family_settings(settings_classes(), platform::archive_classes());
        return true;
    }();
    (void)registered;
}

void as_rotary_nfc_button(page_bench& b)
{
    rotary_button_families();
    b.device->type = 430;
    b.device->device_class = device_class::dali2_control_device;
    b.device->settings = std::make_shared<DALIROTNFCBtn_DeviceSettings>();
    reset_edit_settings(*b.device);
}

}  // namespace

TEST(TouchPresets, AConfigurationWritesItsFiveRecordsAndNothingElse)
{
    rotary_button_families();
    DALIROTNFCBtn_DeviceSettings s;
    DALI2MemoryBank& bank = s.get_memory_bank(4);
    for (unsigned c = 0; c < 255; ++c) bank[c] = 0xEE;
    ASSERT_TRUE(touch_presets::apply(s, 2, s));
    size_t changed = 0;
    for (unsigned c = 0; c < 255; ++c) {
        const bool in_record = c >= 3 && (c - 3) % 32 < 17 && (c - 3) / 32 < 5;
        if (bank[c].value() != 0xEE) ++changed;
        if (!in_record) EXPECT_EQ(bank[c].value(), 0xEE) << c;
    }
    EXPECT_EQ(changed, 85u);
    EXPECT_EQ(bank[3].value(), 0xA0);
    EXPECT_EQ(bank[10].value(), 0x04) << "button 0 of RGBW: mode byte";
    EXPECT_EQ(bank[131].value(), 0x62);
    EXPECT_EQ(bank[147].value(), 0x00);

    EXPECT_FALSE(touch_presets::apply(s, 3, s)) << "no such configuration";
    s.bank0 = std::make_shared<DALI2Bank0>();
    (*s.bank0)[0xA9] = 4;
    EXPECT_EQ(touch_presets::button_count_of(s), 4);
    EXPECT_FALSE(touch_presets::apply(s, 0, s)) << "four buttons take no standard configuration";
    BaseDALI2ControlDeviceSettings other;
    EXPECT_FALSE(touch_presets::apply(other, 0, other));
}

TEST(TouchPresets, TheDialogWritesTheEditCopyOrEndsAsCancel)
{
    page_bench b{false};
    rotary_button_families();
    b.device->type = 430;
    b.device->device_class = device_class::dali2_control_device;
    auto read_settings = std::make_shared<DALIROTNFCBtn_DeviceSettings>();
    read_settings->get_memory_bank(4);  // the device was read: its settings hold the bank
    b.device->settings = read_settings;
    reset_edit_settings(*b.device);
    auto* edit = dynamic_cast<DALIROTNFCBtn_DeviceSettings*>(get_device_settings(*b.device));
    ASSERT_TRUE(edit);
    {
        dali_rot_touch_presets_dialog dialog(b.device);
        ASSERT_EQ(dialog.configurations->count(), 3);
        ASSERT_EQ(dialog.panels.size(), 5u);
        EXPECT_EQ(dialog.panels[0]->lines[0]->text(), "Szene 1");
        dialog.configurations->setCurrentIndex(1);
        EXPECT_EQ(dialog.panels[0]->lines[2]->text(), "Tunable White");
        EXPECT_FALSE(edit->has_memory_bank(4) && edit->find_bank(4)[3].has_value()) << "a choice writes nothing";
        dialog.OnOK();
        EXPECT_EQ(dialog.result(), QDialog::Accepted);
        EXPECT_EQ(edit->get_memory_bank(4)[3].value_or(0), 0xA0);
        auto* own = dynamic_cast<DALIROTNFCBtn_DeviceSettings*>(b.device->settings.get());
        EXPECT_FALSE(own->has_memory_bank(4) && own->find_bank(4)[3].has_value()) << "the device's own settings wait for the Write";
    }
    edit->bank0 = std::make_shared<DALI2Bank0>();
    (*edit->bank0)[0xA9] = 4;
    dali_rot_touch_presets_dialog four(b.device);
    EXPECT_EQ(four.configurations->count(), 0);
    EXPECT_EQ(four.panels.size(), 4u);
    EXPECT_EQ(four.panels[3]->lines[4]->text(), "-");
    four.OnOK();
    EXPECT_EQ(four.result(), QDialog::Rejected) << "nothing written";
}

// Settings that hold no bank 4 (a device never read) take no configuration:
// OK writes nothing into the edit copy, even when that holds the bank, and
// ends as Cancel.
TEST(TouchPresets, SettingsWithoutTheButtonBankTakeNoConfiguration)
{
    page_bench b{false};
    as_rotary_nfc_button(b);
    auto* edit = dynamic_cast<DALIROTNFCBtn_DeviceSettings*>(get_device_settings(*b.device));
    ASSERT_TRUE(edit);
    for (const bool edit_holds_bank : {false, true}) {
        SCOPED_TRACE(edit_holds_bank ? "the edit copy holds bank 4" : "no bank 4 at all");
        if (edit_holds_bank) edit->get_memory_bank(4);
        dali_rot_touch_presets_dialog dialog(b.device);
        ASSERT_EQ(dialog.configurations->count(), 3);
        dialog.configurations->setCurrentIndex(2);
        dialog.OnOK();
        EXPECT_EQ(dialog.result(), QDialog::Rejected);
        EXPECT_FALSE(edit->has_memory_bank(4) && edit->find_bank(4)[3].has_value()) << "cell 3 not written";
    }
}

// Opening gives an edit copy without bank 4 an empty one (no cell present),
// which stays after Cancel; the device's own settings are not touched.
TEST(TouchPresets, OpeningGivesTheEditCopyAnEmptyButtonBank)
{
    page_bench b{false};
    as_rotary_nfc_button(b);
    auto* edit = dynamic_cast<DALIROTNFCBtn_DeviceSettings*>(get_device_settings(*b.device));
    ASSERT_TRUE(edit);
    ASSERT_FALSE(edit->has_memory_bank(4));
    {
        dali_rot_touch_presets_dialog dialog(b.device);
        EXPECT_EQ(dialog.button_count(), 5);
        dialog.reject();
    }
    ASSERT_TRUE(edit->has_memory_bank(4));
    const DALI2MemoryBank& bank = edit->find_bank(4);
    EXPECT_EQ(bank.id, 4u);
    for (unsigned c = 0; c < 255; ++c) EXPECT_FALSE(bank[c].has_value()) << c;
    auto* own = dynamic_cast<DALIROTNFCBtn_DeviceSettings*>(b.device->settings.get());
    EXPECT_FALSE(own->has_memory_bank(4));
}

// The names of the configurations and the panels' lines are the string
// table's texts, so that the language the program runs in shows.
TEST(TouchPresets, TheTextsComeFromTheStringTable)
{
    const table_texts texts({{1409, "Tunable white, three scenes"},
                             {381, "Scene 1"},
                             {254, "All (broadcast)"},
                             {1411, "Brightness"},
                             {1297, "Maximum"},
                             {483, "OFF"},
                             {1412, "--"},
                             {1413, "Group 0"},
                             {816, "Tunable white"}});
    page_bench b{false};
    as_rotary_nfc_button(b);
    dali_rot_touch_presets_dialog dialog(b.device);
    ASSERT_EQ(dialog.configurations->count(), 3);
    EXPECT_EQ(dialog.configurations->itemText(0), "3 scenes with 2 destinations") << "no table text: the German one";
    EXPECT_EQ(dialog.configurations->itemText(1), "Tunable white, three scenes");
    dialog.configurations->setCurrentIndex(1);
    ASSERT_EQ(dialog.panels.size(), 5u);
    const struct {
        size_t button, line;
        const char* text;
    } cases[] = {
        {0, 0, "--"}, {0, 1, "All (broadcast)"}, {0, 2, "Tunable white"}, {0, 3, "Maximum"}, {0, 4, "OFF"},
        {2, 0, "Scene 1"}, {3, 1, "Group 0"}, {4, 1, "Gruppe 1"}, {4, 0, "Szene 3"}, {1, 2, "Brightness"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(dialog.panels[c.button]->lines[c.line]->text(), QString::fromUtf8(c.text)) << c.button << "/" << c.line;
}

// Each button shows the preset picture of its number: 0 1 2 7 8 for
// "3 scenes with 2 destinations", 4 3 0 1 2 for "Tunable white with 3
// scenes", 5 3 6 0 1 for "RGBW with 2 scenes".
TEST(TouchPresets, EachButtonShowsThePresetPictureOfItsNumber)
{
    page_bench b{false};
    as_rotary_nfc_button(b);
    dali_rot_touch_presets_dialog dialog(b.device);
    ASSERT_EQ(dialog.panels.size(), 5u);
    const int numbers[3][5] = {{0, 1, 2, 7, 8}, {4, 3, 0, 1, 2}, {5, 3, 6, 0, 1}};
    for (int c = 0; c < 3; ++c) {
        dialog.configurations->setCurrentIndex(dialog.configurations->findData(c));
        for (int i = 0; i < 5; ++i) {
            const shared_picture expected = picture_registry::make_preset_picture(numbers[c][i]);
            ASSERT_TRUE(expected.has_image());
            const QImage shown = dialog.panels[size_t(i)]->picture->pixmap().toImage().convertToFormat(expected.image->format());
            EXPECT_EQ(shown, *expected.image) << "configuration " << c << " button " << i;
        }
    }
    EXPECT_NE(*picture_registry::make_preset_picture(7).image, *picture_registry::make_preset_picture(8).image);
    EXPECT_FALSE(picture_registry::make_preset_picture(9).has_image());
}

// The presets stand side by side, one child panel per button, 4 dialog
// units below the separator and right of the row labels, each line beside
// its row label; with four buttons the four panels keep their "-" lines.
TEST(TouchPresets, ThePanelsStandSideBySideBesideTheRowLabels)
{
    page_bench b{false};
    as_rotary_nfc_button(b);
    for (const int count : {5, 4}) {
        SCOPED_TRACE(count);
        if (count == 4) {
            auto* edit = dynamic_cast<DALIROTNFCBtn_DeviceSettings*>(get_device_settings(*b.device));
            ASSERT_TRUE(edit);
            edit->bank0 = std::make_shared<DALI2Bank0>();
            (*edit->bank0)[0xA9] = 4;
        }
        dali_rot_touch_presets_dialog dialog(b.device);
        dialog.show();
        QCoreApplication::processEvents();
        ASSERT_EQ(dialog.panels.size(), size_t(count));
        const dali_rot_nfc_preset_panel* first = dialog.panels[0];
        EXPECT_EQ(first->parentWidget(), &dialog) << "a child of the dialog";
        EXPECT_GE(first->y(), dialog.separator->geometry().bottom() + dialog_units_to_pixels_y(&dialog, 4));
        int labels_right = 0;
        for (const QLabel* label : dialog.row_labels) labels_right = std::max(labels_right, label->geometry().right());
        EXPECT_GE(first->x(), labels_right + dialog_units_to_pixels_x(&dialog, 1));
        for (int i = 0; i < count; ++i) {
            const dali_rot_nfc_preset_panel* panel = dialog.panels[size_t(i)];
            EXPECT_EQ(panel->x(), first->x() + i * first->width()) << i;
            EXPECT_EQ(panel->y(), first->y()) << i;
            for (size_t r = 0; r < 5; ++r) {
                EXPECT_EQ(panel->lines[r]->alignment(), Qt::AlignCenter);
                EXPECT_EQ(panel->mapTo(&dialog, panel->lines[r]->geometry().center()).y(),
                          dialog.row_labels[r]->geometry().center().y())
                    << "line " << r << " beside its row label";
                if (count == 4) EXPECT_EQ(panel->lines[r]->text(), "-");
            }
        }
        EXPECT_GE(dialog.width() - (dialog.panels.back()->geometry().right() + 1), dialog_units_to_pixels_x(&dialog, 25))
            << "25 dialog units after the last panel";
        dialog.hide();
    }
}

// Every control of the dialog and of its preset panels carries its dialog id.
TEST(TouchPresets, TheControlsCarryTheirDialogIds)
{
    page_bench b{false};
    as_rotary_nfc_button(b);
    dali_rot_touch_presets_dialog dialog(b.device);
    struct id_row {
        const char* id;
        QWidget* widget;
    };
    const id_row rows[] = {{"3034", dialog.configurations},  {"3042", dialog.separator},   {"1264", dialog.row_labels[0]},
                           {"3031", dialog.row_labels[1]},   {"3032", dialog.row_labels[2]}, {"3035", dialog.row_labels[3]},
                           {"3036", dialog.row_labels[4]}};
    for (const id_row& r : rows) EXPECT_EQ(dialog.findChild<QWidget*>(r.id), r.widget) << r.id;
    auto* label = dialog.findChild<QLabel*>("3033");
    ASSERT_TRUE(label);
    EXPECT_EQ(label->text(), "Standard Konfigurationen:");
    ASSERT_EQ(dialog.panels.size(), size_t(5));
    const dali_rot_nfc_preset_panel* panel = dialog.panels[0];
    EXPECT_EQ(panel->findChild<QWidget*>("2586"), panel->picture);
    const char* line_ids[] = {"3039", "3037", "3038", "3040", "3041"};
    for (size_t r = 0; r < 5; ++r) EXPECT_EQ(panel->findChild<QWidget*>(line_ids[r]), panel->lines[r]) << line_ids[r];
    // The ids are their dialog ids as well.
    const auto id_of = [](const QWidget* w) { return w->property("dlg_item_id").toInt(); };
    for (const id_row& r : rows) EXPECT_EQ(id_of(r.widget), std::atoi(r.id)) << r.id;
    EXPECT_EQ(id_of(label), 3033);
    EXPECT_EQ(id_of(panel->picture), 2586);
    for (size_t r = 0; r < 5; ++r) EXPECT_EQ(id_of(panel->lines[r]), std::atoi(line_ids[r])) << line_ids[r];
    // The dialog is template 537 with the themed background; the panels 538.
    EXPECT_EQ(get_dialog_template_id(&dialog), 537);
    EXPECT_NE(get_theme_dialog_texture(&dialog), 0u);
    EXPECT_EQ(get_dialog_template_id(panel), 538);
}
