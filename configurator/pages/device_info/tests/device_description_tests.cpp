// The device description panel on the bank image of a DALI-2 control
// device's edit copy: what it shows, what it stores, and what it refuses.

#include <gtest/gtest.h>

#include "configurator/ui/control_helpers.h"
#include "configurator/ui/dialog_template.h"

#include <QCoreApplication>
#include <QGroupBox>
#include <QLayout>

#include <memory>
#include <string>

#include "configurator/adapters/memory_bank_adapter.h"
#include "configurator/pages/device_info/device_description_panel.h"
#include "configurator/pages/device_info/device_details_page.h"
#include "configurator/pages/framework/main_page.h"
#include "configurator/pages/framework/panel_registry.h"
#include "configurator/pages/framework/tests/page_test_bench.h"
#include "configurator/settings/class0_gear_settings.h"
#include "configurator/settings/dali2_control_settings.h"
#include "configurator/ui/controls.h"
#include "configurator/ui/hint_pictures.h"
#include "configurator/ui/information_icon.h"
#include "configurator/ui/message_boxes.h"
#include "configurator/ui/tests/test_png.h"

namespace {

// The smallest concrete host: it offers no panels of its own, so the bench creates just the one
// under test.
class description_host : public base_modular_device_panel {
public:
    using base_modular_device_panel::base_modular_device_panel;
    void get_panel_list(std::vector<panel_entry>&) override {}
};

// A page activated on a bench device, a host in its panel area and the description panel in that
// host. The members are destroyed in reverse order, so the host goes before the page it was built
// with, and the page before the device and network in b.
struct description_bench {
    explicit description_bench(std::shared_ptr<BaseDeviceSettings> settings) : b(false)
    {
        // The initializer of a static runs once per process, so the pages are registered a single
        // time however many benches are built.
        static const bool installed = [] {
            install_device_info_pages();
            return true;
        }();
        (void)installed;
        // The settings go in before activate(), so that the page and the panel come up with them.
        b.device->settings = std::move(settings);
        page = std::make_unique<CommonDeviceMainPage>();
        page->activate(b.device->id, b.network);
        host = std::make_unique<description_host>(page.get(), page->panel_area());
        std::string error;
        // The cast gives null for a failed creation as well as for a panel of another type. A
        // constructor cannot use ASSERT_TRUE, so the failure is only recorded here and each test
        // asserts panel before using it.
        panel = dynamic_cast<device_description_panel*>(create_panel(device_description_panel::panel_id, host.get(), &error));
        EXPECT_TRUE(panel) << error;
    }
    // The result can be null, so check it before reading cells.
    DALI2MemoryBank* bank() { return memory_bank_adapter(2, panel->get_device_settings()).get_existing_settings_bank(); }
    std::wstring last_error() { return page->pop_store_error(); }

    page_bench b;
    std::unique_ptr<CommonDeviceMainPage> page;
    std::unique_ptr<description_host> host;
    device_description_panel* panel = nullptr;
};

std::shared_ptr<BaseDeviceSettings> control_device() { return std::make_shared<BaseDALI2ControlDeviceSettings>(); }

TEST(DeviceDescription, TextsUpToTheBanksEndAreStoredWithAnEndCellWhenShorter)
{
    struct store_case {
        std::string text;
        bool end_cell;   // a 0 after the text
        unsigned bytes;  // UTF-8 bytes stored
    };
    // The text has cells 3 to 31, which is 29 bytes. 29 letters fill them and leave no room for an
    // end cell, 28 put the 0 into cell 31, 22 put it into cell 25, and the empty text stores just
    // a 0 in cell 3.
    const store_case cases[] = {
        {std::string(29, 'a'), false, 29},
        {std::string(28, 'b'), true, 28},
        {"", true, 0},
        {"Hauptschalter 2. Stock", true, 22},
    };
    for (const store_case& c : cases) {
        // A new bench for each case, so that no cells stored by the case before can show up in the
        // checks.
        description_bench t(control_device());
        ASSERT_TRUE(t.panel);
        t.panel->text->setText(QString::fromStdString(c.text));
        ASSERT_TRUE(t.panel->store_to_settings(0)) << c.text;
        DALI2MemoryBank* bank = t.bank();
        ASSERT_TRUE(bank);
        // Cells are optional values, so this comparison also fails for a cell that was not set at
        // all.
        for (unsigned i = 0; i < c.bytes; ++i) EXPECT_EQ(bank->cells[3 + i], optional_byte(static_cast<uint8_t>(c.text[i])));
        if (c.end_cell) EXPECT_EQ(bank->cells[3 + c.bytes], optional_byte(0));
        // The rest must be unset, which is not the same as 0. With 22 bytes the check starts at
        // cell 26; with 29 it would start at 32, so nothing is left to check.
        for (unsigned cell = 3 + c.bytes + (c.end_cell ? 1 : 0); cell <= 31; ++cell)
            EXPECT_FALSE(bank->cells[cell].has_value()) << cell;
        // And back into the field.
        t.panel->text->setText("other");
        // The field holds "other" by now, so a load that did nothing would be noticed.
        t.panel->load_from_settings(0);
        EXPECT_EQ(t.panel->text->text().toStdString(), c.text);
    }
}

TEST(DeviceDescription, ATooLongTextAndSettingsWithoutTheBankAreRefused)
{
    description_bench t(control_device());
    ASSERT_TRUE(t.panel);
    // 15 umlauts are 30 bytes.
    t.panel->text->setText(QString::fromUtf8("ääääääääääääääää").left(15));
    // The limit counts UTF-8 bytes and not characters: 15 characters are refused here because
    // their 30 bytes exceed the 29 cells by one.
    EXPECT_FALSE(t.panel->store_to_settings(0));
    EXPECT_EQ(t.last_error(), L"Der Gerätebeschreibungstext ist zu lang!");
    // A refused store may leave no bank at all, which is fine too; only a bank with its first text
    // cell set fails.
    EXPECT_FALSE(t.bank() && t.bank()->cells[3].has_value()) << "nothing stored";

    // The text "x" is short enough, so the refusal can only come from the settings, which have no
    // place for a description.
    description_bench gear(std::make_shared<BaseClass0_DeviceSettings>());
    ASSERT_TRUE(gear.panel);
    gear.panel->text->setText("x");
    EXPECT_FALSE(gear.panel->store_to_settings(0));
    EXPECT_EQ(gear.last_error(), L"The device does not support device description!");
    // Loading without the bank empties the field, which still holds the "x" from above.
    gear.panel->load_from_settings(0);
    EXPECT_TRUE(gear.panel->text->text().isEmpty());
}

TEST(DeviceDescription, AnEditMarksThePanelModified)
{
    description_bench t(control_device());
    ASSERT_TRUE(t.panel);
    EXPECT_FALSE(t.panel->modified);
    t.panel->text->setText("Flur");
    // In Qt, setText does not emit textEdited, so the signal is sent by hand to act as the user's
    // typing.
    emit t.panel->text->textEdited("Flur");
    EXPECT_TRUE(t.panel->modified);
}


// The group box less 4 dialog units on each side; inside it 5 dialog
// units, the field, 2 pixels, the picture and 5 dialog units.
TEST(DeviceDescription, TheFieldAndPictureStandInTheirGroupsRowByDialogUnits)
{
    // Qt needs its application object before the first widget is created, so this comes ahead of
    // the window.
    page_test_app();
    QWidget window;  // outlives the bench's host
    window.resize(1300, 500);
    window.show();
    description_bench t(control_device());
    ASSERT_TRUE(t.panel);
    // The host now has a Qt parent besides its unique_ptr. The bench dies before the window and
    // takes the host out of it; in the other order the host would be deleted twice.
    t.host->setParent(&window);
    t.host->setVisible(true);
    t.panel->setVisible(true);
    t.host->resize(700, 400);
    // Handling a resize can post further layout events, so one round may not settle the geometry.
    for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
    const auto du_x = [&](int units) { return device_description_panel::dialog_units_to_pixels_x(t.panel, units); };
    const auto du_y = [&](int units) { return device_description_panel::dialog_units_to_pixels_y(t.panel, units); };
    QGroupBox* group = t.panel->group;
    ASSERT_TRUE(group);
    // Half of the host's room (its width less 12 dialog units).
    EXPECT_EQ(t.panel->width(), (700 - du_x(12)) / 2);
    EXPECT_EQ(group->width(), t.panel->width() - 2 * du_x(4));
    EXPECT_EQ(group->x(), du_x(4));
    EXPECT_EQ(group->y(), du_y(4));
    const QRect row = group->layout()->geometry();
    EXPECT_EQ(t.panel->text->x(), row.x() + du_x(5));
    // QRect::right() is x + width - 1, so the + 1 gives the true edge and the + 2 is the gap in
    // pixels. The next check adds 1 on both sides for the same reason.
    EXPECT_EQ(t.panel->info->x(), t.panel->text->geometry().right() + 1 + 2);
    EXPECT_EQ(t.panel->info->geometry().right() + 1 + du_x(5), row.right() + 1);
    EXPECT_EQ(get_dialog_template_id(t.panel), 446);
    EXPECT_EQ(t.panel->font().pointSize(), 9);
    EXPECT_EQ(find_dlg_item(t.panel, 2687), t.panel->text);
    EXPECT_EQ(find_dlg_item(t.panel, 2896), t.panel->info);
}

// Beside the field: the program's information picture, a square of the
// usual side, whose balloon tells what the description is for under the
// heading "Gerätebeschreibung".
TEST(DeviceDescription, TheInformationPictureTellsWhatTheDescriptionIs)
{
    // Stands before the bench so that the picture is available when the panel is built.
    stand_in_picture_library pictures(843, 44, 0xFF1F7BD1);
    description_bench t(control_device());
    ASSERT_TRUE(t.panel);
    enh_text_hint_pic* info = t.panel->info;
    ASSERT_TRUE(info);
    EXPECT_GT(info->picture_count(), 0) << "the information picture";
    const int side = information_icon_side();
    EXPECT_EQ(info->size(), QSize(side, side));
    EXPECT_EQ(info->title(), L"/s26/bGer\u00e4tebeschreibung////");
    EXPECT_EQ(info->text(), L"Die /bGer\u00e4tebeschreibung// ist ein Informationstext (bis zu 30 Zeichen), der im "
                            L"Ger\u00e4t gespeichert wird und zur Organisation dient.\n/cc00000ff/iBeispiel:&nbsp;/b"
                            L"\u201eHauptschalter 2.&nbsp;Stock\u201c//////");
    EXPECT_TRUE(info->toolTip().isEmpty()) << "the balloon, not a tooltip";
    info->show_hint();
    EXPECT_TRUE(BalloonHintDialog::instance().isVisible());
    EXPECT_FALSE(info->balloon_size().isEmpty());
    // The balloon is a single shared instance, so it is hidden again and does not stay open for
    // later tests.
    show_window_no_activate(&BalloonHintDialog::instance(), false);
}

// The hint's heading and text and the too-long message are the language's
// texts.
TEST(DeviceDescription, TheHintAndTheTooLongMessageAreTheLanguagesTexts)
{
    string_table_services strings;
    strings.language_module = [](int id) -> std::optional<std::wstring> {
        // Each text carries its id, so a mix-up of heading, hint and message would show. Other ids
        // get no text from this module.
        if (id == 1427 || id == 1428 || id == 1284) return L"L-" + std::to_wstring(id);
        return std::nullopt;
    };
    install_string_tables(strings);
    // The destructor restores the tables even when a failed ASSERT leaves the test early. Being
    // declared before the bench, it runs after the panel is gone.
    struct restore_texts {
        ~restore_texts() { install_string_tables({}); }
    } restore;
    description_bench t(control_device());
    ASSERT_TRUE(t.panel);
    ASSERT_TRUE(t.panel->info);
    EXPECT_EQ(t.panel->info->title(), L"L-1428");
    EXPECT_EQ(t.panel->info->text(), L"L-1427");
    // 30 ASCII letters are 30 bytes, one more than fits.
    t.panel->text->setText(QString(30, 'x'));
    EXPECT_FALSE(t.panel->store_to_settings(0));
    EXPECT_EQ(t.last_error(), L"L-1284");
}

}  // namespace
