// The factory presets and the dialog that picks one, offscreen.

#include <gtest/gtest.h>

#include "configurator/ui/dialog_template.h"

#include <QComboBox>
#include <QLabel>

#include "configurator/pages/device_info/factory_config.h"
#include "configurator/pages/framework/tests/page_test_bench.h"
#include "configurator/ui/message_boxes.h"

namespace {

// Gathers the texts of message boxes while it lives. With batch_read_active set, a box's text goes
// to the log_suppressed callback and lands in texts.
struct told_boxes {
    told_boxes()
    {
        string_table_services s;
        // The callback holds a pointer to this object, so the installed tables must not outlive
        // it.
        s.log_suppressed = [this](const std::wstring& text) { texts.push_back(text); };
        install_string_tables(std::move(s));
        batch_read_active = true;
    }
    ~told_boxes()
    {
        // Flag and tables are shared by the whole test program; resetting both keeps later tests
        // from inheriting the batch mode or calling into a destroyed list.
        batch_read_active = false;
        install_string_tables({});
    }
    std::vector<std::wstring> texts;
};

FactoryConfig two_presets()
{
    FactoryConfig presets;
    presets.add_preset(L"Corridor", L"Stays at 10 % when nobody is there");
    presets.add_preset(L"Office", L"Switches off after 15 minutes");
    return presets;
}

}  // namespace

TEST(FactoryConfig, ListsAreParallelAndCopied)
{
    FactoryConfig presets = two_presets();
    // Taken before clear(), so the two entries found in it afterwards prove that it holds lists of
    // its own.
    const FactoryConfig copy = presets;
    presets.clear();
    EXPECT_EQ(presets.count(), 0u);
    ASSERT_EQ(copy.count(), 2u);
    EXPECT_EQ(copy.name_at(1), L"Office");
    EXPECT_EQ(copy.description_at(1), L"Switches off after 15 minutes");
    // Index 2 is one past the last of the two presets: the answer is an empty text.
    EXPECT_EQ(copy.name_at(2), L"");
}

TEST(FactoryConfig, TheDescriptionFollowsTheChoiceAndOkTakesIt)
{
    page_test_app();
    FactoryConfigurationSelectDialog dialog;
    dialog.set_presets(two_presets());
    dialog.show();
    // set_presets already chose the first row and its description; no user action has happened
    // yet.
    EXPECT_EQ(dialog.preset_list->currentIndex(), 0);
    EXPECT_EQ(dialog.description->text(), "Stays at 10 % when nobody is there");
    dialog.preset_list->setCurrentIndex(1);
    EXPECT_EQ(dialog.description->text(), "Switches off after 15 minutes");
    dialog.accept();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(dialog.get_selected_index(), 1);
}

TEST(FactoryConfig, AnEmptyListAsksForAChoiceAndStaysOpen)
{
    page_test_app();
    // Has to exist before accept(), so that the request for a choice is recorded in texts.
    told_boxes boxes;
    FactoryConfigurationSelectDialog dialog;
    dialog.set_presets(FactoryConfig{});
    dialog.show();
    EXPECT_EQ(dialog.preset_list->count(), 0);
    dialog.accept();
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_EQ(dialog.get_selected_index(), -1);
    ASSERT_EQ(boxes.texts.size(), 1u);
    EXPECT_EQ(boxes.texts[0], L"Please select configuration.");
    // Cancelling leaves the index at -1, just as the refused accept did.
    dialog.reject();
    EXPECT_EQ(dialog.get_selected_index(), -1);
}

// The request for a choice is the language's text 468.
TEST(FactoryConfig, TheRequestForAChoiceIsTheLanguagesText)
{
    page_test_app();
    told_boxes boxes;
    string_table_services strings;
    // Installing tables replaces the ones told_boxes put in, so the callback has to be set again,
    // writing to the same list. The batch flag stays on from told_boxes, whose destructor also
    // removes these tables.
    strings.log_suppressed = [&boxes](const std::wstring& text) { boxes.texts.push_back(text); };
    strings.language_module = [](int id) -> std::optional<std::wstring> {
        if (id == 468) return L"Bitte eine Konfiguration w\u00e4hlen.";
        return std::nullopt;
    };
    install_string_tables(std::move(strings));
    FactoryConfigurationSelectDialog dialog;
    dialog.set_presets(FactoryConfig{});
    dialog.show();
    dialog.accept();
    EXPECT_TRUE(dialog.isVisible()) << "the dialog stays open";
    ASSERT_EQ(boxes.texts.size(), 1u);
    EXPECT_EQ(boxes.texts[0], L"Bitte eine Konfiguration w\u00e4hlen.");
    dialog.reject();
}

// The list and the description carry the dialog item ids of template 252.
TEST(FactoryConfig, TheListAndTheDescriptionCarryTheirDialogItemIds)
{
    page_test_app();
    FactoryConfigurationSelectDialog dialog;
    EXPECT_EQ(dialog.preset_list->property("dlg_item_id").toInt(), 1515);
    EXPECT_EQ(dialog.description->property("dlg_item_id").toInt(), 1513);
    EXPECT_EQ(get_dialog_template_id(&dialog), 252);
    // The dialog is never shown here, so its initialisation is called by hand before the texture
    // is read.
    dialog.OnInitDialog();
    EXPECT_EQ(get_theme_dialog_texture(&dialog), theme_texture::enable_aero_wizard_tab);
}
