// The reset behaviour dialog against the simulated LED driver: the options
// and scope boxes from its bank 2, the write of the choice alone, failures.

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QPushButton>

#include <cstdlib>
#include <map>
#include <optional>

#include "configurator/io/gear/dali2_led_dimmer_io.h"
#include "configurator/io/gear/tests/gear_test_bench.h"
#include "configurator/pages/led_driver/reset_behavior_dialog.h"
#include "configurator/settings/class0_gear_settings.h"
#include "configurator/simulation/sim_dali2_dimmer.h"
#include "configurator/ui/control_helpers.h"
#include "configurator/ui/message_boxes.h"
#include "configurator/ui/dialog_template.h"
#include "configurator/ui/picture_registry.h"

namespace {

constexpr uint8_t sa = 9;

QApplication& app()
{
    static int argc = 1;
    static char name[] = "pages_led_driver_tests";
    static char* argv[] = {name, nullptr};
    if (!std::getenv("QT_QPA_PLATFORM")) ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    static QApplication* a = new QApplication(argc, argv);
    return *a;
}

struct driver_bench {
    // A driver of hardware type 13 (offers the user defaults) or 40 (not),
    // read once, its bank 2 cell 7 holding the choice.
    explicit driver_bench(int product_code, uint8_t reset_byte)
    {
        app();
        // The driver keeps its reset behaviour (feature 6).
        adapter_services().device_supports_feature = [](const CDALIDevice&, int f) { return f == 6; };
        auto owned = std::make_unique<SimCompositeDALI2Dimmer>(7404, "");
        twin = owned.get();
        twin->set_firmware_version(4, 2, 0);
        twin->set_part_short_address(0, sa);
        bench = std::make_unique<gear_test_bench>(std::move(owned), sa, std::vector<uint8_t>{6});
        bench->device->type = 360;
        bench->device->version_number = 0x08;
        bench->device->product_code = product_code;
        bench->device->set_valid(device_valid::product_code);
        bench->device->settings = std::make_shared<DALI2DimmerDeviceSettings>();
        bench->device->settings_backup = std::make_shared<DALI2DimmerDeviceSettings>();
        twin->parts.at(0)->get_bank(2)[7] = reset_byte;
        EXPECT_TRUE(is_io_success(io.run_io_actions(io_read, *bench->device)));
        bench->edit_from_held();
        bench->clear();
    }
    ~driver_bench() { adapter_services().device_supports_feature = nullptr; }
    DALI2DimmerDeviceSettings& held() { return static_cast<DALI2DimmerDeviceSettings&>(*bench->device->settings); }
    DALI2DimmerDeviceSettings& working()
    {
        return static_cast<DALI2DimmerDeviceSettings&>(*bench->device->settings_backup);
    }
    uint8_t device_byte(size_t at) { return twin->parts.at(0)->bank_byte(2, at); }
    SimCompositeDALI2Dimmer* twin;
    std::unique_ptr<gear_test_bench> bench;
    DALI2LedDimmersIO io;
};

std::vector<bool> checked(const DALI2LD_ResetBehavior_Dialog& d)
{
    std::vector<bool> v;
    for (QCheckBox* b : d.scope_boxes()) v.push_back(b->isChecked());
    return v;
}

}  // namespace

TEST(ResetBehaviorDialog, OptionsAndScopeFollowTheDriver)
{
    // Standard behaviour (bits 7..6 clear) with scope items 1 and 4 excluded.
    driver_bench b(13, 0x12);
    DALI2LD_ResetBehavior_Dialog dialog(b.bench->device);
    ASSERT_EQ(dialog.options()->count(), 3);
    EXPECT_EQ(dialog.options()->itemText(0), "Benutzer Einstellung");
    EXPECT_EQ(dialog.options()->itemText(1), "DALI Standard");
    EXPECT_EQ(dialog.options()->itemText(2), "Befehl ignorieren");
    EXPECT_EQ(dialog.options()->currentData().toUInt(), 1u);
    ASSERT_EQ(dialog.scope_boxes().size(), 6u);
    EXPECT_EQ(dialog.scope_boxes()[0]->text(), "Szenen Levels");
    EXPECT_EQ(checked(dialog), (std::vector<bool>{true, false, true, true, false, true}));
    EXPECT_FALSE(dialog.defaults_group()->isHidden());
    EXPECT_FALSE(dialog.store_button()->isEnabled());

    dialog.choose_option(2);
    EXPECT_EQ(checked(dialog), std::vector<bool>(6, false)) << "ignore: all unchecked";
    EXPECT_FALSE(dialog.scope_boxes()[0]->isEnabled());
    dialog.choose_option(1);
    EXPECT_EQ(checked(dialog), (std::vector<bool>{true, false, true, true, false, true})) << "option 1's mask again";
    dialog.choose_option(3);
    EXPECT_TRUE(dialog.store_button()->isEnabled());
    EXPECT_EQ(checked(dialog), std::vector<bool>(6, true)) << "no user mask read: 64 leaves all six checked";
    dialog.scope_boxes()[5]->click();
    dialog.choose_option(1);
    dialog.choose_option(3);
    EXPECT_FALSE(dialog.scope_boxes()[5]->isChecked()) << "the changed box comes back";

    driver_bench other(40, 0x00);
    DALI2LD_ResetBehavior_Dialog shorter(other.bench->device);
    EXPECT_EQ(shorter.options()->count(), 2);
    EXPECT_TRUE(shorter.defaults_group()->isHidden()) << "no user defaults offered";
}

TEST(ResetBehaviorDialog, WritesTheChoiceAndCopiesOnlyThatCell)
{
    driver_bench b(13, 0x00);
    b.working().bank2->cells[6] = 0x01;  // an edit of another page, not yet written
    const optional_byte held_before = b.held().bank2->cells[6];
    ASSERT_NE(held_before, optional_byte(0x01));
    DALI2LD_ResetBehavior_Dialog dialog(b.bench->device);
    std::vector<std::wstring> messages;
    dialog.message = [&](const std::wstring& t, unsigned) {
        messages.push_back(t);
        return IDOK;
    };
    dialog.choose_option(3);
    dialog.scope_boxes()[2]->click();  // MIN/MAX/actual levels not restored
    dialog.accept();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0], L"Reset Behavior parameters are written.");
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(b.device_byte(7), 0x44) << "user settings with bit 2 of the scope set";
    EXPECT_EQ(b.held().bank2->cells[7], optional_byte(0x44));
    EXPECT_EQ(b.held().bank2->cells[6], held_before) << "the unwritten edit is no read value";
    EXPECT_EQ(b.device_byte(6), held_before.value_or(0)) << "and it did not go out";
}

TEST(ResetBehaviorDialog, AFailedWriteStaysOpenAndStoringDefaultsAsks)
{
    driver_bench b(13, 0x00);
    DALI2LD_ResetBehavior_Dialog dialog(b.bench->device);
    std::vector<std::wstring> messages;
    int answer = IDNO;
    dialog.message = [&](const std::wstring& t, unsigned) {
        messages.push_back(t);
        return answer;
    };
    dialog.choose_option(3);
    dialog.store_defaults();
    ASSERT_EQ(messages.size(), 1u) << "asked, answered No: nothing sent";
    EXPECT_TRUE(b.bench->sent().empty());

    // The driver is gone from its address: the verified write fails.
    b.twin->set_part_short_address(0, 30);
    messages.clear();
    dialog.accept();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0], L"Error writing Reset behavior parameters!");
    EXPECT_NE(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(b.held().bank2->cells[7], optional_byte(0x00)) << "nothing taken as written";
    b.twin->set_part_short_address(0, sa);

    const auto previous = adapter_services().store_reset_defaults;
    adapter_services().store_reset_defaults = nullptr;
    answer = IDYES;
    messages.clear();
    dialog.store_defaults();
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_EQ(messages[1], L"Fehler beim Speichern der Parameter!") << "a family that cannot";
    install_dali2_dimmer_services();
    messages.clear();
    dialog.store_defaults();
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_EQ(messages[1], L"Die Parameter werden erfolgreich gespeichert.");
    adapter_services().store_reset_defaults = previous;

    // A device the adapter does not accept: the bare dialog, and OK fails.
    auto other = std::make_shared<CDALIDevice>(442, 4, device_class::control_gear);
    other->settings = std::make_shared<BaseClass0_DeviceSettings>();
    DALI2LD_ResetBehavior_Dialog bare(other);
    bare.message = dialog.message;
    messages.clear();
    EXPECT_EQ(bare.options()->count(), 0);
    bare.accept();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0], L"Error writing Reset behavior parameters!");
}

// A choice the settings cannot take (the driver's bank 2 gone from its
// edited settings) ends as a failed write: message 1258, the dialog stays
// open and nothing is sent.
TEST(ResetBehaviorDialog, AChoiceTheSettingsCannotTakeIsAFailedWrite)
{
    driver_bench b(13, 0x00);
    DALI2LD_ResetBehavior_Dialog dialog(b.bench->device);
    std::vector<std::wstring> messages;
    dialog.message = [&](const std::wstring& t, unsigned) {
        messages.push_back(t);
        return IDOK;
    };
    dialog.choose_option(2);
    b.working().bank2 = nullptr;
    b.bench->clear();
    EXPECT_NO_THROW(dialog.accept());
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0], L"Error writing Reset behavior parameters!");
    EXPECT_NE(dialog.result(), QDialog::Accepted);
    EXPECT_TRUE(b.bench->sent().empty());
}

namespace {

// "Speichern" asks the driver to keep its present parameters as the user
// defaults: bank 7 unlocked, 1 into location 1, after 1.1 s locked again,
// every frame to the driver's own address; a driver that does not take it
// is told as a failure.
TEST(ResetBehaviorDialog, StoringTheDefaultsWritesTheCommandCellOfBankSeven)
{
    driver_bench b(13, 0x40);
    DALI2LD_ResetBehavior_Dialog dialog(b.bench->device);
    std::vector<std::wstring> messages;
    dialog.message = [&](const std::wstring& t, unsigned) {
        messages.push_back(t);
        return IDYES;
    };
    dialog.store_defaults();
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_EQ(messages[1], L"Die Parameter werden erfolgreich gespeichert.");
    // Between the session's quiet-mode frames: DTR1 = 7 (C3 07), DTR0 = 2
    // (A3 02), ENABLE WRITE MEMORY to 2 * 9 + 1 = 0x13 (opcode 0x81, sent
    // twice), WRITE MEMORY LOCATION 0x55 (C7 55); DTR0 = 1, WRITE MEMORY
    // LOCATION 1; DTR0 = 2, WRITE MEMORY LOCATION 0xFF.
    const std::vector<std::string> wanted = {"D16 C307", "D16 A302", "D16x2 1381", "D16 C755",
                                             "D16 A301", "D16 C701", "D16 A302", "D16 C7FF"};
    const std::vector<std::string> sent = b.bench->sent();
    ASSERT_EQ(sent.size(), wanted.size() + 4);
    EXPECT_EQ(std::vector<std::string>(sent.begin() + 2, sent.end() - 2), wanted);
    EXPECT_EQ(b.twin->parts.at(0)->bank_byte(7, 1), 1) << "the driver took the command";
    EXPECT_EQ(b.twin->parts.at(0)->bank_byte(7, 2), 0xFF) << "and its bank is locked again";

    // The driver has left its address: nothing answers the writes.
    b.twin->set_part_short_address(0, 30);
    b.bench->clear();
    messages.clear();
    dialog.store_defaults();
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_EQ(messages[1], L"Fehler beim Speichern der Parameter!") << "a write nobody took is no success";
    b.twin->set_part_short_address(0, sa);
}

}  // namespace

// The dialog's messages come from the program's string table by their ids, so
// that a language module's texts are the ones shown.
TEST(ResetBehaviorDialog, MessagesComeFromTheStringTable)
{
    const std::map<int, std::wstring> translated = {
        {1257, L"The reset behaviour has been written."},
        {1258, L"The reset behaviour could not be written!"},
        {1259, L"Keep the present parameters as the defaults after a reset?"},
        {1260, L"The parameters have been stored."},
        {1261, L"The parameters could not be stored!"},
    };
    string_table_services strings;
    strings.language_module = [&](int id) -> std::optional<std::wstring> {
        const auto it = translated.find(id);
        return it == translated.end() ? std::nullopt : std::optional<std::wstring>(it->second);
    };
    install_string_tables(strings);
    struct shown {
        std::wstring text;
        unsigned type;
    };
    driver_bench b(13, 0x00);
    DALI2LD_ResetBehavior_Dialog dialog(b.bench->device);
    std::vector<shown> messages;
    dialog.message = [&](const std::wstring& t, unsigned type) {
        messages.push_back({t, type});
        return IDYES;
    };
    dialog.choose_option(3);
    dialog.store_defaults();  // asked, answered Yes, stored
    b.twin->set_part_short_address(0, 30);
    dialog.accept();          // nobody at the address: not written
    dialog.store_defaults();  // asked, answered Yes, not stored
    b.twin->set_part_short_address(0, sa);
    dialog.accept();          // written
    install_string_tables({});

    const struct {
        int id;
        unsigned type;
    } wanted[] = {
        {1259, MB_YESNO | MB_ICONQUESTION}, {1260, MB_OK | MB_ICONINFORMATION}, {1258, MB_OK | MB_ICONERROR},
        {1259, MB_YESNO | MB_ICONQUESTION}, {1261, MB_OK | MB_ICONERROR},       {1257, MB_OK | MB_ICONINFORMATION},
    };
    ASSERT_EQ(messages.size(), std::size(wanted));
    for (size_t i = 0; i < std::size(wanted); ++i) {
        EXPECT_EQ(messages[i].text, translated.at(wanted[i].id)) << "message " << i << ", string " << wanted[i].id;
        EXPECT_EQ(messages[i].type, wanted[i].type) << "message " << i;
    }
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
}

// The scope boxes stand in as many columns as the group's width gives room
// for (the widest box and 10 pixels each, 20 for the group's sides), the width
// left over shared equally, filled column by column from 10 pixels left and
// 20 pixels below the group's top edge, a row pitch of the tallest box and 10,
// and the group ends 25 pixels below the last row's pitch; a wider dialog
// gives more columns.
TEST(ResetBehaviorDialog, TheScopeBoxesFillTheGroupColumnByColumn)
{
    driver_bench b(13, 0x00);
    DALI2LD_ResetBehavior_Dialog dialog(b.bench->device);
    dialog.show();
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    int last_columns = 0;
    for (const int width : {0, 1400}) {
        SCOPED_TRACE(width);
        if (width) {
            dialog.resize(width, dialog.height());
            for (int i = 0; i < 4; ++i) QCoreApplication::processEvents();
        }
        const std::vector<QCheckBox*>& boxes = dialog.scope_boxes();
        ASSERT_EQ(boxes.size(), 6u);
        int widest = 0, tallest = 0;
        for (QCheckBox* box : boxes) {
            widest = std::max(widest, box->sizeHint().width());
            tallest = std::max(tallest, box->sizeHint().height());
        }
        const QGroupBox* group = dialog.scope_group();
        const int columns = (group->width() - 20) / (widest + 10);
        ASSERT_GE(columns, 1);
        const int rows = (6 + columns - 1) / columns;
        const double column_pitch = (widest + 10) + double(group->width() - 20 - columns * (widest + 10)) / columns;
        const int top = std::max(20, group->contentsMargins().top());  // a title taller than 20 pixels pushes down
        for (int i = 0; i < 6; ++i) {
            const QRect at = boxes[size_t(i)]->geometry();
            EXPECT_NEAR(at.left(), 10 + (i / rows) * column_pitch, 1.0) << "box " << i;
            EXPECT_EQ(at.top() + (at.height() - tallest) / 2, top + (i % rows) * (tallest + 10)) << "box " << i;
        }
        EXPECT_EQ(group->height(), rows * (tallest + 10) + 25 + (top - 20)) << rows << " rows of " << tallest << " pixels";
        EXPECT_GT(columns, last_columns) << "a wider group holds more columns";
        last_columns = columns;
        // The dialog holds the group whole.
        EXPECT_LE(group->geometry().bottom(), dialog.height());
    }
}

// The scope boxes are made in the program's shared user-interface font, not
// in the dialog's Tahoma 8.
TEST(ResetBehaviorDialog, TheScopeBoxesAreInTheSharedFont)
{
    driver_bench b(13, 0x00);
    picture_library_services services;
    services.cache_folder = "/nonexistent-reset-dialog-test";
    picture_registry registry(services);
    g_picture_registry = &registry;
    registry.message_font = QFont(QStringLiteral("DejaVu Serif"), 15);
    DALI2LD_ResetBehavior_Dialog dialog(b.bench->device);
    g_picture_registry = nullptr;
    ASSERT_EQ(dialog.scope_boxes().size(), 6u);
    for (QCheckBox* box : dialog.scope_boxes()) {
        EXPECT_EQ(box->font().pointSize(), 15) << box->text().toStdString();
        EXPECT_EQ(box->font().family(), registry.message_font.family());
    }
    EXPECT_EQ(dialog.options()->font().pointSize(), 8) << "the template's controls keep the dialog's font";
}

// Below the scope group, 10 pixels apart: the user-defaults group (where the
// device offers user defaults), then the button row; the dialog ends 20
// pixels below the buttons.
TEST(ResetBehaviorDialog, GroupsAndButtonsStackTenPixelsApart)
{
    for (const int product_code : {13, 40}) {
        SCOPED_TRACE(product_code);
        driver_bench b(product_code, 0x00);
        DALI2LD_ResetBehavior_Dialog dialog(b.bench->device);
        dialog.show();
        for (int i = 0; i < 4; ++i) QCoreApplication::processEvents();
        const auto frame_of = [&](QWidget* w) { return QRect(w->mapTo(&dialog, QPoint(0, 0)), w->size()); };
        const QRect scope = frame_of(dialog.scope_group());
        QWidget* buttons = find_dlg_item(&dialog, 1)->parentWidget();
        const QRect row = frame_of(buttons);
        int above_buttons = scope.bottom();
        if (product_code == 13) {
            ASSERT_TRUE(dialog.defaults_group()->isVisible());
            const QRect defaults = frame_of(dialog.defaults_group());
            EXPECT_EQ(defaults.top() - scope.bottom() - 1, 10);
            above_buttons = defaults.bottom();
        } else {
            EXPECT_FALSE(dialog.defaults_group()->isVisible());
        }
        EXPECT_EQ(row.top() - above_buttons - 1, 10);
        EXPECT_EQ(dialog.height() - row.bottom() - 1, 20);
    }
}

// The controls carry the template's ids: the option list 2857, the scope
// group 3026 with its boxes 5000 + i, the user-defaults group 2989 with its
// text 2868 and "Speichern" 2790, and OK 1 and Cancel 2.
TEST(ResetBehaviorDialog, ControlsCarryTheirDialogIds)
{
    driver_bench b(13, 0x00);
    DALI2LD_ResetBehavior_Dialog dialog(b.bench->device);
    EXPECT_EQ(get_dialog_template_id(&dialog), 487);
    EXPECT_EQ(dialog.font().pointSize(), 8) << "Tahoma 8";
    EXPECT_EQ(get_theme_dialog_texture(&dialog), 10u);
    const auto find_dlg_item = [&](int id) -> QWidget* {
        for (QWidget* w : dialog.findChildren<QWidget*>())
            if (w->property("dlg_item_id").toInt() == id) return w;
        return nullptr;
    };
    const struct {
        int id;
        QString text;
    } cases[] = {{2857, {}},
                 {3026, QString::fromUtf8("Gültigkeitsbereich")},
                 {2989, QString::fromUtf8("Benutzer definiertes Reset Verhalten")},
                 {2868, QString::fromUtf8("Aktuelle Geräte Einstellungen für Reset Verhalten übernehmen")},
                 {2790, QString::fromUtf8("Speichern")},
                 {1, QString::fromUtf8("Übernehmen")},
                 {2, QString::fromUtf8("Abbrechen")},
                 {5000, QString::fromUtf8("Szenen Levels")},
                 {5005, QString::fromUtf8("PowerOnLevel, System Failure Level")}};
    for (const auto& c : cases) {
        QWidget* w = find_dlg_item(c.id);
        ASSERT_NE(w, nullptr) << c.id;
        if (c.text.isEmpty()) continue;
        QString shown = w->property("text").toString();
        if (auto* group = qobject_cast<QGroupBox*>(w)) shown = group->title();
        EXPECT_EQ(shown, c.text) << c.id;
    }
    EXPECT_EQ(find_dlg_item(2857), dialog.options());
}
