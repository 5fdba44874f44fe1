// The panels of the DT6 dim-to-warm gear on its page's edit copy: what the
// modular panel lists, the mode with the destination addresses that follow
// it, and the device type the gear reports.

#include <gtest/gtest.h>

#include "configurator/ui/dialog_template.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QRadioButton>

#include <memory>

#include "configurator/adapters/memory_bank_adapter.h"
#include "configurator/pages/device_types/dt6_panels.h"
#include "configurator/pages/device_types/install.h"
#include "configurator/pages/framework/command_destination_panels.h"
#include "configurator/pages/framework/main_page.h"
#include "configurator/pages/framework/panel_registry.h"
#include "configurator/pages/framework/tests/page_test_bench.h"
#include "configurator/settings/dali2_gear_family_settings.h"
#include "configurator/ui/hint_pictures.h"
#include "configurator/texts/resource_strings.h"

#include <QGroupBox>
#include <QLabel>
#include <QTemporaryFile>

namespace {

void install_once()
{
    static const bool installed = [] {
        install_device_type_pages();
        return true;
    }();
    (void)installed;
}

struct dt6_bench {
    explicit dt6_bench(std::vector<std::pair<uint8_t, uint8_t>> bank2_cells) : b(false)
    {
        install_once();
        auto settings = std::make_shared<DT6_Vor2Ezir_DeviceSettings>();
        DALI2MemoryBank* bank2 = memory_bank_adapter(2, settings.get()).get_settings_bank(true);
        for (const auto& [cell, value] : bank2_cells) (*bank2)[cell] = value;
        b.device->settings = settings;
        page = std::make_unique<CommonDeviceMainPage>();
        page->activate(b.device->id, b.network);
        host = std::make_unique<dali_dt6_2_vor2ezir_panel>(page.get(), page->panel_area());
    }
    optional_byte cell(uint8_t at)
    {
        const DALI2MemoryBank* bank2 = memory_bank_adapter(2, host->get_device_settings()).get_existing_settings_bank();
        return bank2 ? (*bank2)[at] : optional_byte();
    }
    template <class Panel>
    Panel* panel(int id)
    {
        std::shared_ptr<DeviceSubpageInterface> made = host->get_or_create_panel(id);
        auto* typed = dynamic_cast<Panel*>(made.get());
        EXPECT_TRUE(typed);
        if (typed) typed->load_from_settings(0);
        return typed;
    }
    std::vector<std::wstring> store_errors()
    {
        std::vector<std::wstring> all;
        for (std::wstring e = page->pop_store_error(); !e.empty(); e = page->pop_store_error()) all.push_back(e);
        return all;
    }

    page_bench b;
    std::unique_ptr<CommonDeviceMainPage> page;
    std::unique_ptr<dali_dt6_2_vor2ezir_panel> host;
};

const std::array<uint8_t, 4> group_bytes(uint8_t first, uint8_t second) { return {first, second, 0, 0}; }

TEST(DT6Panels, TheModularPanelListsModeAndAddressesWithoutATable)
{
    dt6_bench t({{3, 0}});
    std::vector<panel_entry> list;
    t.host->get_panel_list(list);
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0].id, 164);
    EXPECT_EQ(list[1].id, 152);
    EXPECT_NE(find_subpage_factory(dali_dt6_2_vor2ezir_panel::subpage), nullptr);
}

TEST(DT6Panels, SwitchingToSeparateKeepsTheOtherModeBitsAndEmptiesTheRows)
{
    // Shared mode, forward system failure (bit 7), groups 1 and 2.
    dt6_bench t({{3, 0x81}, {4, 0x83}, {5, 0x85}});
    auto* mode = t.panel<radio_cell_panel>(164);
    auto* addresses = t.panel<dt6_to_vor2ezir_dest_addr>(152);
    ASSERT_TRUE(mode && addresses);
    EXPECT_TRUE(mode->buttons[1]->isChecked());  // "Gemeinsam"
    std::array<uint8_t, 4> bytes{};
    addresses->rows->get_address_bytes(bytes);
    EXPECT_EQ(bytes[0], 0x83);
    EXPECT_EQ(bytes[1], 0x85);

    mode->buttons[0]->click();  // "Getrennt"
    EXPECT_TRUE(mode->modified);
    EXPECT_TRUE(t.host->modified);
    EXPECT_EQ(t.cell(3), optional_byte(0x80)) << "bit 7 is kept";
    EXPECT_EQ(t.cell(4), optional_byte(0x83)) << "the addresses still shown were stored first";
    addresses->rows->get_address_bytes(bytes);
    EXPECT_EQ(bytes[0], 0);
    EXPECT_EQ(bytes[1], 0);
    // In separate mode no address check: the empty rows store 0 and 0.
    ASSERT_TRUE(addresses->store_to_settings(0));
    EXPECT_TRUE(t.store_errors().empty());
    EXPECT_EQ(t.cell(4), optional_byte(0));
    EXPECT_EQ(t.cell(5), optional_byte(0));
}

TEST(DT6Panels, SharedModeRefusesEqualAddresses)
{
    dt6_bench t({{3, 0x01}, {4, 0x83}, {5, 0x85}});
    auto* addresses = t.panel<dt6_to_vor2ezir_dest_addr>(152);
    ASSERT_TRUE(addresses);
    addresses->rows->set_address_bytes(group_bytes(0x87, 0x87));
    EXPECT_FALSE(addresses->store_to_settings(0));
    const std::vector<std::wstring> errors = t.store_errors();
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0], L"When shared mode is selected, destination addresses can not be the same!");
    EXPECT_EQ(t.cell(4), optional_byte(0x83)) << "nothing written";
    addresses->rows->set_address_bytes(group_bytes(0x87, 0x89));
    ASSERT_TRUE(addresses->store_to_settings(0));
    EXPECT_EQ(t.cell(4), optional_byte(0x87));
    EXPECT_EQ(t.cell(5), optional_byte(0x89));
}

TEST(DT6Panels, TheReportedDeviceType)
{
    struct type_case {
        std::optional<uint8_t> cell;
        const char* shown;  // "" nothing selected
        optional_byte stored;
    };
    const type_case cases[] = {
        {0, "Default DT6", 0}, {255, "DT0 - Fluorescent lamp", 255}, {6, "DT6", 6}, {std::nullopt, "", {}},
    };
    for (const type_case& c : cases) {
        std::vector<std::pair<uint8_t, uint8_t>> cells;
        if (c.cell) cells.push_back({10, *c.cell});
        dt6_bench t(cells);
        auto* panel = t.panel<dt6vor2ezir_dt_panel>(151);
        ASSERT_TRUE(panel);
        EXPECT_EQ(panel->list->currentText().toStdString(), c.shown);
        EXPECT_FALSE(panel->modified);
        ASSERT_TRUE(panel->store_to_settings(0));
        EXPECT_EQ(t.cell(10), c.stored);
    }
    dt6_bench t({{10, 0}});
    auto* panel = t.panel<dt6vor2ezir_dt_panel>(151);
    ASSERT_TRUE(panel);
    panel->list->setCurrentIndex(panel->list->findData(8));
    EXPECT_TRUE(panel->modified);
    ASSERT_TRUE(panel->store_to_settings(0));
    EXPECT_EQ(t.cell(10), optional_byte(8));
}

// Each mode has an information picture beside its button, and the device
// type list one beside it; their balloons carry the hint texts and titles.
TEST(DT6Panels, TheModesAndTheDeviceTypeExplainThemselvesInBalloons)
{
    dt6_bench t({{3, 0}});
    auto* mode = t.panel<radio_cell_panel>(164);
    ASSERT_TRUE(mode);
    ASSERT_EQ(mode->hints.size(), 2u);
    struct hint_case {
        const wchar_t* text;
        const wchar_t* title;
    };
    const hint_case modes[] = {
        {L"/cff9ed8f0/bKaltweiß//// wird an /bAusgang&nbsp;1// ausgegeben.\n/cffff9329/bWarmweiß//// wird an "
         L"/bAusgang&nbsp;2// ausgegeben.",
         L"/s26/bZugeordnete Ausgänge////"},
        {L"/cff9ed8f0/bKaltweiß//// und /cffff9329/bWarmweiß//// werden an&nbsp;/bbeiden&nbsp;Ausgängen// ausgegeben. "
         L"Die jeweiligen Zieladressen sind entsprechend einzustellen.",
         L"/s26/bKombinierte Ausgänge////"},
    };
    // Laid out on its own, as a window.
    mode->setParent(nullptr);
    mode->resize(400, 120);
    mode->QWidget::show();
    QCoreApplication::processEvents();
    for (size_t i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        enh_text_hint_pic* hint = mode->hints[i];
        EXPECT_EQ(hint->text(), modes[i].text);
        EXPECT_EQ(hint->title(), modes[i].title);
        const QRect button = mode->buttons[i]->geometry();
        EXPECT_TRUE(hint->isVisible());
        EXPECT_GE(hint->geometry().left(), button.right()) << "beside its button";
        EXPECT_TRUE(hint->geometry().center().y() >= button.top() && hint->geometry().center().y() <= button.bottom())
            << "on its button's row";
    }
    auto* type = t.panel<dt6vor2ezir_dt_panel>(151);
    ASSERT_TRUE(type);
    ASSERT_TRUE(type->hint);
    EXPECT_EQ(type->hint->text(),
              L"Der DALI device type mit dem auf die Abfrage /bQUERY&nbsp;DEVICE&nbsp;TYPE// geantwortet werden soll.");
    EXPECT_EQ(type->hint->title(), L"/s26/bDALI Device Type////");
}

// A device type cell that has gone (a read that did not answer it) leaves
// the list without a selection, and the next store writes nothing: neither
// the type the list showed before nor a made-up 0.
TEST(DT6Panels, AnAbsentDeviceTypeCellClearsTheSelection)
{
    dt6_bench t({{10, 8}});
    auto* panel = t.panel<dt6vor2ezir_dt_panel>(151);
    ASSERT_TRUE(panel);
    EXPECT_EQ(panel->list->currentText().toStdString(), "DT8 - Colour Controls");
    DALI2MemoryBank* bank2 = memory_bank_adapter(2, t.host->get_device_settings()).get_settings_bank(false);
    ASSERT_TRUE(bank2);
    bank2->cells[10].reset();
    panel->load_from_settings(0);
    EXPECT_EQ(panel->list->currentIndex(), -1);
    EXPECT_EQ(panel->list->currentText().toStdString(), "");
    EXPECT_FALSE(panel->modified);
    ASSERT_TRUE(panel->store_to_settings(0));
    EXPECT_EQ(t.cell(10), optional_byte());
}

// Cells of bank 2 that were never read get a value only from the user: a
// store over them leaves them absent, so the page's Write sends nothing of
// them (the mode byte's other bits and the addresses on the gear stay).
TEST(DT6Panels, UnreadCellsStayUnreadUntilTheUserSetsThem)
{
    {
        SCOPED_TRACE("mode");
        dt6_bench t({{10, 0}});
        auto* mode = t.panel<radio_cell_panel>(164);
        ASSERT_TRUE(mode && t.panel<dt6_to_vor2ezir_dest_addr>(152));
        EXPECT_TRUE(mode->buttons[0]->isChecked()) << "an unread mode shows \"Getrennt\"";
        ASSERT_TRUE(mode->store_to_settings(0));
        EXPECT_EQ(t.cell(3), optional_byte());
        mode->buttons[0]->click();  // the user picks "Getrennt"
        EXPECT_EQ(t.cell(3), optional_byte(0x00));
    }
    {
        SCOPED_TRACE("addresses");
        dt6_bench t({{3, 0x00}});
        auto* addresses = t.panel<dt6_to_vor2ezir_dest_addr>(152);
        ASSERT_TRUE(addresses);
        ASSERT_TRUE(addresses->store_to_settings(0));
        EXPECT_EQ(t.cell(4), optional_byte());
        EXPECT_EQ(t.cell(5), optional_byte());
        addresses->rows->set_address_bytes(group_bytes(0x83, 0));
        ASSERT_TRUE(addresses->store_to_settings(0));
        EXPECT_EQ(t.cell(4), optional_byte(0x83)) << "an address the user gave is written";
        EXPECT_EQ(t.cell(5), optional_byte());
    }
}

// The mode radios follow the page's disabling (a failed read, say) like the
// other controls: the user cannot pick a mode the page does not offer.
TEST(DT6Panels, TheModeRadiosFollowThePagesDisabling)
{
    dt6_bench t({{3, 0x01}});
    auto* mode = t.panel<radio_cell_panel>(164);
    ASSERT_TRUE(mode);
    for (const bool enabled : {false, true}) {
        SCOPED_TRACE(enabled ? "enabled" : "disabled");
        if (enabled)
            t.host->enable_controls();
        else
            t.host->disable_controls();
        for (QRadioButton* b : mode->buttons) EXPECT_EQ(b->isEnabled(), enabled);
    }
    t.host->disable_controls();
    mode->buttons[0]->click();
    EXPECT_EQ(t.cell(3), optional_byte(0x01)) << "a click on a disabled radio changes nothing";
}

TEST(DT6Panels, OtherSettingsAreLeftAlone)
{
    install_once();
    page_bench b(false);
    b.device->settings = std::make_shared<BaseDALI2Gear_DeviceSettings>();
    CommonDeviceMainPage page;
    page.activate(b.device->id, b.network);
    dali_dt6_2_vor2ezir_panel host(&page, page.panel_area());
    auto type = host.get_or_create_panel(151);
    type->load_from_settings(0);
    EXPECT_FALSE(type->store_to_settings(0));
    auto addresses = host.get_or_create_panel(152);
    EXPECT_FALSE(addresses->store_to_settings(0));
    // The mode radios stay as they are: a load neither checks nor clears them.
    auto mode = host.get_or_create_panel(164);
    auto* radios = dynamic_cast<radio_cell_panel*>(mode.get());
    ASSERT_TRUE(radios);
    radios->buttons[1]->setChecked(true);  // "Gemeinsam"
    radios->load_from_settings(0);
    EXPECT_FALSE(radios->buttons[0]->isChecked());
    EXPECT_TRUE(radios->buttons[1]->isChecked());
    EXPECT_FALSE(radios->store_to_settings(0));
}

}  // namespace

namespace {

// The two address rows are named by strings 1175 and 1176 of the program's
// string table: German built in, the English program's words from its
// strings file.
TEST(DT6Panels, TheAddressRowsAreNamedByTheStringTable)
{
    QTemporaryFile none;
    ASSERT_TRUE(none.open());
    QTemporaryFile english;
    ASSERT_TRUE(english.open());
    ASSERT_GT(english.write("1175\tCold white target\n1176\tWarm white target\n"), 0);
    english.close();
    const struct {
        const QTemporaryFile* strings;
        const char* cold;
        const char* warm;
    } cases[] = {
        {&none, "Zieladresse CW", "Zieladresse WW"},
        {&english, "Cold white target", "Warm white target"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.cold);
        ASSERT_TRUE(load_english_strings(c.strings->fileName().toStdString()));
        program_texts texts;
        dt6_bench t({{3, 1}, {4, 0x81}, {5, 0x83}});
        auto* panel = t.panel<dt6_to_vor2ezir_dest_addr>(152);
        ASSERT_TRUE(panel);
        QStringList captions;
        for (QLabel* label : panel->rows->findChildren<QLabel*>())
            if (!label->text().isEmpty()) captions << label->text();
        EXPECT_TRUE(captions.contains(QString::fromUtf8(c.cold))) << captions.join("|").toStdString();
        EXPECT_TRUE(captions.contains(QString::fromUtf8(c.warm))) << captions.join("|").toStdString();
    }
    load_english_strings(none.fileName().toStdString());
}

// A store of the mode with neither radio checked is a store of "Getrennt":
// bit 0 of cell 3 is cleared, the other bits stay.
TEST(DT6Panels, AModeStoreWithoutACheckedRadioWritesSeparate)
{
    dt6_bench t({{3, 0x81}});
    auto* mode = t.panel<radio_cell_panel>(164);
    ASSERT_TRUE(mode);
    ASSERT_TRUE(mode->buttons[1]->isChecked());
    for (QRadioButton* b : mode->buttons) {
        b->setAutoExclusive(false);
        b->setChecked(false);
        b->setAutoExclusive(true);
    }
    EXPECT_TRUE(mode->store_to_settings(0));
    EXPECT_EQ(t.cell(3), optional_byte(0x80));
}

// The three panels as their dialogs give them: 49 dialog units high, the
// mode and address panels across the host, the device type panel half of
// it; the controls carry their dialog item ids.
TEST(DT6Panels, ThePanelsStandAsTheirDialogsGiveThem)
{
    dt6_bench t({{3, 1}, {10, 0}});
    t.host->resize(720, 400);
    auto* mode = t.panel<radio_cell_panel>(164);
    auto* addresses = t.panel<dt6_to_vor2ezir_dest_addr>(152);
    auto* type = t.panel<dt6vor2ezir_dt_panel>(151);
    ASSERT_TRUE(mode && addresses && type);
    for (DeviceSubpageInterface* p : std::initializer_list<DeviceSubpageInterface*>{mode, addresses, type}) {
        p->fit_panel_width(p == type ? 6 : 12);
        EXPECT_EQ(p->widget()->height(), p->dialog_units_to_pixels_y(p->widget(), 49)) << p->get_subpage_id();
    }
    EXPECT_NEAR(type->width() * 2, mode->width(), 4);
    EXPECT_EQ(addresses->width(), mode->width());
    EXPECT_EQ(get_dialog_template_id(mode), 466);
    EXPECT_EQ(get_dialog_template_id(addresses), 526);
    EXPECT_EQ(get_dialog_template_id(type), 584);
    EXPECT_EQ(get_dialog_template_id(t.host.get()), 491);
    const struct {
        QWidget* panel;
        int id;
        QWidget* expected;
    } items[] = {
        {mode, 1907, static_cast<QWidget*>(mode->group)},          {mode, 2792, mode->buttons[0]}, {mode, 2793, mode->buttons[1]},
        {mode, 2790, mode->hints[0]},       {mode, 2791, mode->hints[1]},   {type, 3149, type->list},
        {type, 3151, type->hint},           {type, 3150, nullptr},
    };
    const auto item = [](QWidget* panel, int id) -> QWidget* {
        for (QWidget* w : panel->findChildren<QWidget*>())
            if (w->property("dlg_item_id").toInt() == id) return w;
        return nullptr;
    };
    for (const auto& c : items) {
        SCOPED_TRACE(c.id);
        QWidget* found = item(c.panel, c.id);
        ASSERT_NE(found, nullptr);
        if (c.expected) EXPECT_EQ(found, c.expected);
    }
}

}  // namespace

namespace {

TEST(DT6Panels, ChoosingADestinationMarksThePanelAndItsHostModified)
{
    // Shared mode: the address rows are open to the user.
    dt6_bench t({{3, 0x01}, {4, 0x83}, {5, 0x85}});
    auto* addresses = t.panel<dt6_to_vor2ezir_dest_addr>(152);
    ASSERT_TRUE(addresses);
    addresses->modified = false;
    t.host->modified = false;
    QComboBox* kind = addresses->findChild<QComboBox*>("destination_kind");
    ASSERT_TRUE(kind);
    ASSERT_GT(kind->count(), 1);
    kind->setCurrentIndex(kind->count() - 1);
    emit kind->activated(kind->count() - 1);
    EXPECT_TRUE(addresses->modified);
    EXPECT_TRUE(t.host->modified);
}

}  // namespace
