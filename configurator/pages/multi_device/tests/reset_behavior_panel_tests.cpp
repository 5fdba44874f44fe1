// The reset-behaviour panel made by its id: the text of each adapter answer,
// "Unbekannt" for a class without the choice, and the text after the dialog
// changed the choice, without any frame.

#include <gtest/gtest.h>

#include <QGroupBox>
#include <QLabel>
#include <QPushButton>

#include "configurator/adapters/memory_bank_adapter.h"
#include "configurator/adapters/reset_behavior_adapter.h"
#include "configurator/adapters/settings_adapter.h"
#include "configurator/pages/framework/main_page.h"
#include "configurator/pages/framework/tests/page_test_bench.h"
#include "configurator/pages/multi_device/multi_device_pages.h"
#include "configurator/pages/multi_device/reset_behavior_panel.h"
#include "configurator/settings/dali2_gear_settings.h"
#include "configurator/ui/dialog_template.h"
#include "configurator/ui/layout.h"

namespace {

// A gear family that keeps its reset choice in bank 2 cell 4.
class rm_gear : public BaseDALI2Gear_DeviceSettings {
public:
    std::unique_ptr<BaseDeviceSettings> clone() const override { return std::make_unique<rm_gear>(*this); }
    bool assign(const BaseDeviceSettings& other) override
    {
        auto* o = dynamic_cast<const rm_gear*>(&other);
        if (o && o != this) *this = *o;
        return o != nullptr;
    }
};

class host_panel : public base_modular_device_panel {
public:
    using base_modular_device_panel::base_modular_device_panel;
    void get_panel_list(std::vector<panel_entry>&) override {}
};

struct reset_bench {
    reset_bench() : b(false)
    {
        static const bool once = [] {
            install_multi_device_special_pages();
            settings_families().add("DALI2_RM_DeviceSettings", family_of<rm_gear>());
            return true;
        }();
        (void)once;
        page.activate(b.device->id, b.network);
        host = std::make_unique<host_panel>(&page, page.panel_area());
        std::string error;
        panel = dynamic_cast<reset_behavior_panel*>(create_panel(reset_behavior_panel::panel_id, host.get(), &error));
        EXPECT_TRUE(panel) << error;
    }
    ~reset_bench() { reset_behavior_panel_hooks().run_dialog = nullptr; }
    page_bench b;
    CommonDeviceMainPage page;
    std::unique_ptr<host_panel> host;
    reset_behavior_panel* panel = nullptr;
};

}  // namespace

TEST(ResetBehaviorPanel, TextOfTheChoice)
{
    reset_bench t;
    ASSERT_TRUE(t.panel);
    // The bench's plain DALI-2 gear has no choice.
    t.panel->load_from_settings(0);
    EXPECT_EQ(t.panel->text->text(), "Unbekannt");
    EXPECT_TRUE(t.panel->change_button->isEnabled());

    t.b.device->settings = std::make_shared<rm_gear>();
    t.b.device->settings_backup = std::make_shared<rm_gear>();
    const struct {
        int cell;  // -1 absent
        const char* text;
    } cases[] = {{-1, "Die Parameter werden auf DALI-Standardwerte zurückgesetzt."},
                 {0x80, "Der DALI-Rücksetzbefehl wird ignoriert."},
                 {0x40, "Die Parameter werden auf benutzerdefinierte Werte zurückgesetzt."}};
    for (const auto& c : cases) {
        reset_behavior_adapter a(t.b.device);
        ASSERT_TRUE(a.is_valid());
        DALI2MemoryBank& bank = *memory_bank_adapter(2, a.settings).get_settings_bank(true);
        if (c.cell < 0) bank.cells[4].reset();
        else bank.cells[4] = uint8_t(c.cell);
        t.panel->load_from_settings(0);
        EXPECT_EQ(t.panel->text->text(), QString::fromUtf8(c.text)) << c.cell;
    }
    EXPECT_EQ(reset_behavior_text(4), L"Die Parameter werden auf werkdefinierte Werte zurückgesetzt.");
    EXPECT_EQ(reset_behavior_text(9), L"Unbekannt");

    // The dialog changes the choice: the text follows without a read.
    reset_behavior_panel_hooks().run_dialog = [](const std::shared_ptr<CDALIDevice>& d, QWidget*) {
        reset_behavior_adapter(d).set_option(reset_mode::ignore);
    };
    t.b.bus->clear();
    t.panel->change_button->click();
    EXPECT_EQ(t.panel->text->text(), "Der DALI-Rücksetzbefehl wird ignoriert.");
    EXPECT_TRUE(t.b.bus->sent().empty());

    t.panel->disable_controls();
    EXPECT_FALSE(t.panel->change_button->isEnabled());
    t.panel->enable_controls();
    EXPECT_TRUE(t.panel->change_button->isEnabled());
}

// The panel at its template's size: 49 dialog units high, the whole room of
// its host; inside the box the row lies 4 dialog units below the top, 5
// before the text, 4 between text and button, 5 after the button.
TEST(ResetBehaviorPanel, SizeAndRow)
{
    reset_bench t;
    t.host->resize(dialog_units_to_pixels_x(t.host.get(), 400), dialog_units_to_pixels_y(t.host.get(), 120));
    std::string error;
    auto* panel = dynamic_cast<reset_behavior_panel*>(create_panel(reset_behavior_panel::panel_id, t.host.get(), &error));
    ASSERT_TRUE(panel) << error;
    EXPECT_EQ(panel->registry_id, 9u);
    EXPECT_EQ(get_dialog_template_id(panel), 503) << "made on its dialog resource";
    EXPECT_EQ(panel->get_subpage_id(), 33) << "the id of every default panel";
    EXPECT_EQ(panel->height(), dialog_units_to_pixels_y(panel, 49));
    EXPECT_EQ(panel->width(), t.host->width() - dialog_units_to_pixels_x(&t.page, 12)) << "the host's room";
    t.page.show();
    t.host->setVisible(true);
    panel->setVisible(true);
    panel->load_from_settings(0);
    for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
    const QRect inside = panel->box->contentsRect();
    const QRect text = panel->text->geometry(), button = panel->change_button->geometry();
    EXPECT_EQ(text.left() - inside.left(), dialog_units_to_pixels_x(panel, 5));
    EXPECT_EQ(text.top() - inside.top(), dialog_units_to_pixels_y(panel, 4));
    EXPECT_EQ(button.left() - text.right() - 1, dialog_units_to_pixels_x(panel, 4));
    EXPECT_EQ(inside.right() - button.right(), dialog_units_to_pixels_x(panel, 5));
    EXPECT_GT(text.width(), button.width()) << "the text takes the free width";
}

// The panel's controls carry their dialog ids and follow the enabling of
// the panel's window: enabled again, they come back after the panel had
// disabled them itself.
TEST(ResetBehaviorPanel, ControlIdsAndTheWindowsEnabling)
{
    reset_bench t;
    ASSERT_TRUE(t.panel);
    t.panel->load_from_settings(0);
    const struct {
        QWidget* control;
        int id;
    } ids[] = {{t.panel->box, 3230}, {t.panel->text, 2874}, {t.panel->change_button, 1940}};
    for (const auto& r : ids) {
        SCOPED_TRACE(r.id);
        EXPECT_EQ(r.control->property("dlg_item_id").toInt(), r.id);
    }
    t.panel->disable_controls();
    t.host->setEnabled(false);
    t.host->setEnabled(true);
    EXPECT_TRUE(t.panel->text->isEnabled()) << "the window's enabling runs enable_controls";
    EXPECT_TRUE(t.panel->change_button->isEnabled());
    t.panel->setEnabled(false);
    EXPECT_FALSE(t.panel->change_button->isEnabledTo(t.panel)) << "and its disabling disable_controls";
    t.panel->setEnabled(true);
}
