// The DT8-to-DT6 converter's extension tab against its simulated twin: a
// read fills the output mode, DAP cycle and ping panels, an edit marks the
// page, a write sends the options bank and nothing else, failures and an
// abort are shown; and the entry rules of the panels.

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "configurator/io/gear/dt8_to_dt6_io.h"
#include "configurator/pages/clock_radio_bus/radio/radio_panels.h"
#include "configurator/pages/framework/panel_registry.h"
#include "configurator/pages/framework/panel_templates.h"
#include "configurator/pages/dali2_control/tests/information_picture.h"
#include "configurator/ui/dialog_template.h"
#include "configurator/ui/hint_pictures.h"
#include "configurator/ui/information_icon.h"
#include "configurator/pages/device_types/dt5_panels.h"
#include "configurator/pages/device_types/dt8_to_dt6_panels.h"
#include "configurator/pages/device_types/install.h"
#include "configurator/pages/framework/main_page.h"
#include "configurator/pages/framework/tests/page_test_bench.h"
#include "configurator/settings/class0_gear_settings.h"
#include "configurator/settings/dali2_gear_family_settings.h"
#include "configurator/simulation/sim_dali2_colour_gear.h"
#include "configurator/ui/layout.h"

namespace {

using settings_t = DT8_to_DT6_DeviceSettings;

// The converter's page as the multi-device page shows it for type 454: its
// read and write through the family's I/O, the extension tab.
class converter_page : public CommonDeviceMainPage {
public:
    converter_page() { set_tabs({{L"Tavrish extensions", dali2_dt8_to_dt6_qx_ext_panel::subpage}}); }
    int do_read_device() override
    {
        dali2_dt8_to_dt6_io io;
        return is_io_success(io.run_io_actions(io_read, *get_device())) ? 1 : 0;
    }
    int do_write_device() override
    {
        dali2_dt8_to_dt6_io io;
        return io.run_io_actions(io_write, *get_device()) == io_success ? 1 : 0;
    }
};

struct converter_bench {
    converter_bench() : b(false)
    {
        static const bool installed = [] {
            install_device_type_pages();
            return true;
        }();
        (void)installed;
        page_services().has_device_io = [](CDALIDevice&) { return true; };
        auto owned = std::make_unique<sim_dt8_to_dt6_device>();
        owned->set_short_address(5);
        sim = owned.get();
        DALI2MemoryBank& bank = sim->get_bank(2);
        bank.cells[5] = optional_byte(1);
        bank.cells[7] = optional_byte(30);
        bank.cells[8] = optional_byte(1);
        b.bus->add_device(std::move(owned));
        b.device->type = 454;
        b.device->settings = std::make_shared<settings_t>();
        page.activate(b.device->id, b.network);
        page.resize(900, 700);
    }
    bool read()
    {
        page.bus_command(page_command::read);
        return page.operation_result != 0;
    }
    base_modular_device_panel* tab() { return dynamic_cast<base_modular_device_panel*>(page.get_panel(83)); }
    template <class Panel>
    Panel* child(int id)
    {
        base_modular_device_panel* modular = tab();
        if (!modular) return nullptr;
        const auto it = modular->created().find(id);
        return it == modular->created().end() ? nullptr : dynamic_cast<Panel*>(it->second.get());
    }
    radio_cell_panel* mode() { return child<radio_cell_panel>(120); }
    dt8_to_dt6_dap_cycle_panel* dap() { return child<dt8_to_dt6_dap_cycle_panel>(122); }
    dt8_to_dt6_ping_enable_panel* ping() { return child<dt8_to_dt6_ping_enable_panel>(121); }
    uint8_t device_cell(uint8_t cell) { return sim->get_bank(2).cells[cell].value_or(0xEE); }
    // The bank (DTR1) of every memory write sent.
    std::vector<uint8_t> banks_written() const
    {
        std::vector<uint8_t> out;
        uint8_t dtr1 = 0;
        for (const auto& f : b.bus->sent()) {
            if ((f.data & 0xFF00) == 0xC300) dtr1 = static_cast<uint8_t>(f.data);
            if ((f.data & 0xFF00) == 0xC700) out.push_back(dtr1);
        }
        return out;
    }
    std::vector<uint8_t> bytes_written() const
    {
        std::vector<uint8_t> out;
        for (const auto& f : b.bus->sent())
            if ((f.data & 0xFF00) == 0xC700) out.push_back(static_cast<uint8_t>(f.data));
        return out;
    }

    page_bench b;
    sim_dt8_to_dt6_device* sim = nullptr;
    converter_page page;
};

TEST(ConverterPage, ReadFillsEditMarksAndWriteSendsTheOptionsBank)
{
    converter_bench t;
    ASSERT_TRUE(t.read());
    ASSERT_TRUE(t.mode() && t.dap() && t.ping());
    std::vector<panel_entry> listed;
    t.tab()->get_panel_list(listed);
    std::vector<int> ids;
    for (const panel_entry& e : listed) ids.push_back(e.id);
    EXPECT_EQ(ids, (std::vector<int>{122, 120, 121})) << "the step and broadcast panels are other families'";

    EXPECT_TRUE(t.mode()->buttons[1]->isChecked());
    EXPECT_TRUE(t.dap()->enabled->isChecked());
    EXPECT_EQ(t.dap()->seconds->text(), "30");
    EXPECT_TRUE(t.dap()->seconds->isEnabled());
    EXPECT_TRUE(t.ping()->ping->isChecked());
    EXPECT_FALSE(t.page.is_modified());

    // The output mode radios mark the page like the other panels do.
    t.mode()->buttons[0]->click();
    EXPECT_TRUE(t.mode()->modified);
    EXPECT_TRUE(t.page.is_modified());
    t.ping()->ping->click();
    t.dap()->seconds->setText("12");

    t.b.bus->clear();
    ASSERT_TRUE(t.page.apply_changes());
    EXPECT_EQ(t.page.operation_result, 1);
    EXPECT_FALSE(t.page.is_modified());
    EXPECT_EQ(t.device_cell(5), 0);
    EXPECT_EQ(t.device_cell(7), 12);
    EXPECT_EQ(t.device_cell(8), 0);
    EXPECT_EQ(t.device_cell(4), 0x03) << "the cell before stays as it was";
    for (uint8_t bank : t.banks_written()) EXPECT_EQ(bank, 2) << "no other bank is written";
    const std::vector<uint8_t> bytes = t.bytes_written();
    ASSERT_FALSE(bytes.empty());
    EXPECT_EQ(bytes.front(), 0x55) << "unlocked first";
    EXPECT_EQ(bytes.back(), 0xFF) << "locked again at the end";
    EXPECT_TRUE(std::find(bytes.begin(), bytes.end(), 12) != bytes.end());
}

TEST(ConverterPage, AFailedWriteAndAnAbortAreShownAsSuch)
{
    {
        converter_bench t;
        ASSERT_TRUE(t.read());
        t.dap()->seconds->setText("40");
        // The gear no longer takes memory writes.
        t.b.bus->intercept = [](int, uint32_t data) -> std::optional<int> {
            if ((data & 0xFF00) == 0xC700) return recording_bus::bus_error;
            return std::nullopt;
        };
        EXPECT_FALSE(t.page.apply_changes());
        EXPECT_EQ(t.page.operation_result, 0);
        EXPECT_TRUE(t.page.is_modified()) << "the edit is not lost";
        EXPECT_EQ(t.device_cell(7), 30);
    }
    converter_bench t;
    ASSERT_TRUE(t.read());
    t.dap()->seconds->setText("40");
    // The user cancels when the bank is addressed.
    BaseDALIBusInterface* bus = t.b.bus.get();
    t.b.bus->intercept = [bus](int, uint32_t data) -> std::optional<int> {
        if ((data & 0xFFFF) == 0xC302) bus->abort_flag = true;
        return std::nullopt;
    };
    EXPECT_FALSE(t.page.apply_changes());
    EXPECT_EQ(t.page.operation_result, 0);
    EXPECT_NE(t.page.last_message().find(L"abgebrochen"), std::wstring::npos);
    EXPECT_TRUE(t.page.is_modified());
    EXPECT_FALSE(t.b.bus->abort_flag);
}

TEST(ConverterPage, EntriesAndCellValuesOfThePanels)
{
    // Cell values that show as the panel's defaults and are stored back as such.
    struct cell_case {
        std::optional<uint8_t> mode, dap, ping;
        bool mode_2, dap_on, ping_on;
        const char* dap_text;
        uint8_t mode_back, dap_back, ping_back;
    };
    const cell_case cells[] = {
        {7, 0, 2, false, false, false, "", 0, 0, 0},
        {std::nullopt, std::nullopt, std::nullopt, false, false, false, "", 0, 0, 0},
        {1, 255, 1, true, true, true, "255", 1, 255, 1},
    };
    for (const cell_case& c : cells) {
        converter_bench t;
        auto& settings = static_cast<settings_t&>(*t.b.device->settings);
        DALI2MemoryBank& bank = settings.get_memory_bank(2);
        if (c.mode) bank.cells[5] = optional_byte(*c.mode);
        if (c.dap) bank.cells[7] = optional_byte(*c.dap);
        if (c.ping) bank.cells[8] = optional_byte(*c.ping);
        t.page.store_settings_backup();
        t.page.refresh_page();
        ASSERT_TRUE(t.mode() && t.dap() && t.ping());
        EXPECT_EQ(t.mode()->buttons[1]->isChecked(), c.mode_2);
        EXPECT_EQ(t.mode()->buttons[0]->isChecked(), !c.mode_2);
        EXPECT_EQ(t.dap()->enabled->isChecked(), c.dap_on);
        EXPECT_EQ(t.dap()->seconds->text().toStdString(), c.dap_text);
        EXPECT_EQ(t.ping()->ping->isChecked(), c.ping_on);
        ASSERT_TRUE(t.tab()->store_to_settings(0));
        const DALI2MemoryBank& edit = static_cast<settings_t&>(*t.b.device->settings_backup).get_memory_bank(2);
        EXPECT_EQ(edit.cells[5], optional_byte(c.mode_back));
        EXPECT_EQ(edit.cells[7], optional_byte(c.dap_back));
        EXPECT_EQ(edit.cells[8], optional_byte(c.ping_back));
    }

    // The DAP cycle time: a number 1..255 when the box is checked.
    struct dap_case {
        bool checked;
        const char* text;
        std::optional<uint8_t> stored;  // none: refused
        const wchar_t* message;
    };
    const dap_case entries[] = {
        {true, "0", std::nullopt, L"DAP cycle time value must be between 1 and 255"},
        {true, "256", std::nullopt, L"DAP cycle time value must be between 1 and 255"},
        {true, "-5", std::nullopt, L"DAP cycle time value must be between 1 and 255"},
        {true, " 12", std::nullopt, L"Invalid value for DAP cycle time value"},
        {true, "12s", std::nullopt, L"Invalid value for DAP cycle time value"},
        {true, "", std::nullopt, L"Invalid value for DAP cycle time value"},
        {true, "1", 1, L""},
        {true, "255", 255, L""},
        {false, "abc", 0, L""},
    };
    converter_bench t;
    t.page.store_settings_backup();
    t.page.refresh_page();
    dt8_to_dt6_dap_cycle_panel* dap = t.dap();
    ASSERT_TRUE(dap);
    auto& edit = static_cast<settings_t&>(*t.b.device->settings_backup);
    for (const dap_case& c : entries) {
        SCOPED_TRACE(c.text);
        edit.get_memory_bank(2).cells[7] = optional_byte(99);
        dap->enabled->setChecked(c.checked);
        dap->seconds->setText(QString::fromUtf8(c.text));
        EXPECT_EQ(dap->store_to_settings(0), c.stored.has_value());
        EXPECT_EQ(t.page.pop_store_error(), c.message);
        EXPECT_EQ(edit.get_memory_bank(2).cells[7], optional_byte(c.stored.value_or(99)));
    }
    // The label toggles the box, which enables the seconds.
    dap->enabled->setChecked(false);
    dap->seconds->setEnabled(false);
    dap->modified = false;
    dap->label_clicked();
    EXPECT_TRUE(dap->enabled->isChecked());
    EXPECT_TRUE(dap->seconds->isEnabled());
    EXPECT_TRUE(dap->modified);
}

// Each own panel of the extension tab takes its twelfths of the tab (less
// the tab's 12 dialog units of margin) and its height: the output mode the
// whole width and 60 dialog units, the ping option the whole width and 20,
// the DAP cycle half the width and 20.
TEST(ConverterPage, TheOwnPanelsTakeTheirShareOfTheTabAndTheirHeight)
{
    converter_bench t;
    t.page.resize(1400, 1000);
    t.page.show();
    ASSERT_TRUE(t.read());
    base_modular_device_panel* tab = t.tab();
    ASSERT_TRUE(tab);
    tab->resize(1100, 900);
    QApplication::processEvents();
    tab->layout();
    QApplication::processEvents();
    const int room = tab->width() - dialog_units_to_pixels_x(tab, 12);
    const struct {
        int id, twelfths, height_du;
    } cases[] = {{120, 12, 60}, {121, 12, 20}, {122, 6, 20}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id);
        QWidget* w = tab->get_or_create_panel(c.id)->widget();
        ASSERT_TRUE(w);
        EXPECT_EQ(w->width(), room * c.twelfths / 12);
        EXPECT_EQ(w->height(), dialog_units_to_pixels_y(w, c.height_du));
    }
}

// The tab and its three own panels carry their templates (491, 610, 609,
// 608) in "Segoe UI" 9; in the DAP row the label stands 5 dialog units in
// with the box directly left of it, the edit 2 pixels after the label.
TEST(ConverterPage, ThePanelsTemplatesFontAndTheDapRowsGaps)
{
    converter_bench t;
    t.page.resize(1400, 1000);
    t.page.show();
    ASSERT_TRUE(t.read());
    base_modular_device_panel* tab = t.tab();
    ASSERT_TRUE(tab);
    tab->resize(1100, 900);
    QApplication::processEvents();
    const struct {
        int panel, template_id;
    } cases[] = {{0, 491}, {120, 610}, {121, 609}, {122, 608}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.panel);
        QWidget* w = c.panel == 0 ? tab : tab->get_or_create_panel(c.panel)->widget();
        ASSERT_TRUE(w);
        EXPECT_EQ(get_dialog_template_id(w), c.template_id);
        EXPECT_EQ(w->font().pointSize(), 9);
        EXPECT_EQ(w->font().family(), QStringLiteral("Segoe UI"));
    }
    dt8_to_dt6_dap_cycle_panel* dap = t.dap();
    ASSERT_TRUE(dap);
    QApplication::processEvents();
    EXPECT_EQ(dap->label->x(), std::max(dialog_units_to_pixels_x(dap, 5), dap->enabled->width()));
    EXPECT_EQ(dap->enabled->geometry().right() + 1, dap->label->x());
    EXPECT_EQ(dap->seconds->x(), dap->label->geometry().right() + 1 + 2);
}

TEST(ConverterPage, TheOptionControlsCarryTheirDialogIds)
{
    converter_bench t;
    ASSERT_TRUE(t.read());
    const struct {
        int panel, id;
    } cases[] = {{120, 3218}, {120, 3228}, {120, 3229}, {121, 3225}, {122, 3226}, {122, 3227}, {122, 3223}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id);
        QWidget* panel = t.tab()->get_or_create_panel(c.panel)->widget();
        ASSERT_TRUE(panel);
        int found = 0;
        for (QWidget* w : panel->findChildren<QWidget*>())
            if (w->property("dlg_item_id").toInt() == c.id) ++found;
        EXPECT_EQ(found, 1);
    }
}

TEST(ConverterPage, SettingsOfAClassWithoutBanksShowDefaultsAndStoreNothing)
{
    converter_bench t;
    t.b.device->settings = std::make_shared<BaseClass0_DeviceSettings>();
    t.page.store_settings_backup();
    t.page.refresh_page();
    ASSERT_TRUE(t.dap() && t.ping() && t.mode());
    EXPECT_TRUE(t.mode()->buttons[0]->isChecked());
    EXPECT_FALSE(t.ping()->ping->isChecked());
    EXPECT_FALSE(t.ping()->store_to_settings(0));
    EXPECT_FALSE(t.dap()->store_to_settings(0));
    EXPECT_FALSE(t.mode()->store_to_settings(0));
    EXPECT_TRUE(t.page.pop_store_error().empty()) << "no message for a class without banks";
}

// With neither output mode checked the store still succeeds and writes
// mode 1 (value 0) to cell 5.
TEST(ConverterPage, NoOutputModeCheckedStoresModeOne)
{
    converter_bench t;
    t.page.store_settings_backup();
    t.page.refresh_page();
    ASSERT_TRUE(t.mode());
    auto& edit = static_cast<settings_t&>(*t.b.device->settings_backup);
    edit.get_memory_bank(2).cells[5] = optional_byte(1);
    for (QRadioButton* b : t.mode()->buttons) {
        b->setAutoExclusive(false);
        b->setChecked(false);
        b->setAutoExclusive(true);
    }
    EXPECT_TRUE(t.mode()->store_to_settings(0));
    EXPECT_EQ(edit.get_memory_bank(2).cells[5], optional_byte(0));
}

// Locking the tab locks each own panel's controls by that panel (they stay
// locked of their own, not only through the tab); freeing it frees them,
// the DAP seconds only with their box checked.
TEST(ConverterPage, EachOwnPanelFollowsTheTabsLockAndFree)
{
    converter_bench t;
    t.page.store_settings_backup();
    t.page.refresh_page();
    ASSERT_TRUE(t.mode() && t.dap() && t.ping());
    base_modular_device_panel* tab = t.tab();
    const std::vector<QWidget*> controls = {t.mode()->buttons[0], t.mode()->buttons[1], t.ping()->ping,
                                            t.dap()->label, t.dap()->enabled};
    for (const bool box : {false, true}) {
        SCOPED_TRACE(box);
        t.dap()->enabled->setChecked(box);
        tab->disable_controls();
        for (QWidget* w : controls) EXPECT_FALSE(w->isEnabledTo(tab)) << w->metaObject()->className();
        EXPECT_FALSE(t.dap()->seconds->isEnabledTo(tab));
        tab->enable_controls();
        for (QWidget* w : controls) EXPECT_TRUE(w->isEnabled()) << w->metaObject()->className();
        EXPECT_EQ(t.dap()->seconds->isEnabled(), box);
    }
}

}  // namespace

namespace {

// The shared broadcast option (panel 110) registered while the scope lasts,
// as the program has it once the radio pages are installed.
struct broadcast_option_registered {
    broadcast_option_registered() : saved(get_panel_factories()[110])
    {
        panel_variant<common_broadcast_disable_panel, common_broadcast_disable_panel::panel_id>::register_factory();
    }
    ~broadcast_option_registered() { get_panel_factories()[110] = saved; }
    panel_factory saved;
};

// The picture lies inside the widget, at its right edge (within a few
// pixels), as drawn.
bool at_right_edge(const QWidget& picture, const QWidget& within)
{
    const QRect r(picture.mapTo(&within, QPoint(0, 0)), picture.size());
    return within.rect().contains(r) && within.width() - r.right() < 30;
}

}  // namespace

// The information pictures of the extension tab: the output mode's at the
// top right of its group box, the DAP cycle's at the panel's right edge,
// each with its own balloon texts; the shared broadcast option worded for
// this page as one option with its own hint.
TEST(ConverterPage, TheHintsAndTheBroadcastOptionsWording)
{
    const broadcast_option_registered option;
    information_picture_library pictures;
    converter_bench t;
    t.page.show();
    ASSERT_TRUE(t.read());
    ASSERT_TRUE(t.mode() && t.dap());
    QApplication::processEvents();

    const enh_text_hint_pic* mode_hint = t.mode()->hint;
    ASSERT_TRUE(mode_hint);
    EXPECT_EQ(mode_hint->title(), L"/s26/bDT8 zu DT6 Ausgabe Modus////");
    EXPECT_EQ(mode_hint->text().rfind(L"/bModus&nbsp;1:// Die Steuerung erfolgt \u00fcber Broadcast Befehle", 0), 0u);
    EXPECT_NE(mode_hint->text().find(L"beide Linien \u00fcbertragen die Befehle f\u00fcr CW und WW."), std::wstring::npos);
    EXPECT_EQ(mode_hint->picture_count(), 1) << "the information picture";
    EXPECT_EQ(mode_hint->size(), QSize(information_icon_side(), information_icon_side()));
    EXPECT_TRUE(mode_hint->isVisible());
    EXPECT_TRUE(at_right_edge(*mode_hint, *t.mode()->group));
    const QPoint mode_at = mode_hint->mapTo(t.mode()->group, QPoint(0, 0));
    EXPECT_LT(mode_at.y(), t.mode()->buttons[0]->mapTo(t.mode()->group, QPoint(0, 0)).y()) << "above the buttons";

    const text_hint_pic* dap_hint = t.dap()->hint;
    ASSERT_TRUE(dap_hint);
    EXPECT_EQ(dap_hint->title(), L"/s26/bDAP Zykluszeit////");
    EXPECT_EQ(dap_hint->text().rfind(L"Die Ansteuerung der DT6 Ger\u00e4te f\u00fcr Farbtemperatur", 0), 0u);
    EXPECT_NE(dap_hint->text().find(L"Einstellbar 1-255 Sekunden."), std::wstring::npos);
    EXPECT_EQ(dap_hint->style, 21u);
    EXPECT_EQ(dap_hint->picture_count(), 1);
    EXPECT_TRUE(dap_hint->isVisible());
    EXPECT_TRUE(at_right_edge(*dap_hint, *t.dap()));

    auto* broadcast = t.child<common_broadcast_disable_panel>(110);
    ASSERT_TRUE(broadcast) << "listed once its factory is there";
    EXPECT_TRUE(broadcast->single_option());
    EXPECT_EQ(broadcast->gear_box(0)->text(), QStringLiteral("Broadcast Arc und Konfig. Befehle ignorieren"));
    ASSERT_TRUE(broadcast->hint());
    EXPECT_EQ(broadcast->hint()->picture_count(), 1);
    EXPECT_TRUE(broadcast->hint()->isVisible());
    EXPECT_EQ(broadcast->hint()->title(), L"/s26/bBroadcast Arc und Konfig. Befehle ignorieren////");
    EXPECT_EQ(broadcast->hint()->text(),
              L"Alle Licht Level (Arc / DAP), DT8 und Konfigurations-Befehle, die Broadcast gesendet werden, werden "
              L"ignoriert. Nur Befehle an Einzeladresse und Gruppen werden verarbeitet.");
}
