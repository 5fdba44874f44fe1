// The bridge's mode and radio panels offscreen against the bridge twin: the
// mode text, the mode change dialog's questions and frames (only the mode
// cell, the pairing count as well on a type-453 bridge, nothing without a
// choice), a failed change that keeps the tried mode in the settings, and
// the radio panels' load, store and modified mark.

#include <gtest/gtest.h>

#include "configurator/ui/dialog_template.h"

#include <QCoreApplication>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>

#include "configurator/adapters/gear_adapters.h"
#include "configurator/bus/io_operation_lock.h"
#include "configurator/pages/framework/bus_action.h"
#include "configurator/pages/zephal/tests/zephal_test_bench.h"
#include "configurator/pages/zephal/zephal_bridge_banks.h"
#include "configurator/pages/zephal/zephal_bridge_panels.h"
#include "configurator/ui/hint_pictures.h"
#include "configurator/ui/information_icon.h"
#include "configurator/ui/message_boxes.h"
#include "configurator/ui/tests/test_png.h"

namespace {

struct asked {
    std::vector<std::wstring> texts;
    // Yes by default, so a test that expects agreement needs no set-up. The answer is read when
    // the question comes, so it may still be changed after hook() was handed over.
    int answer = IDYES;
    std::function<int(const std::wstring&, unsigned)> hook()
    {
        // The function holds a pointer to this object, not a copy. The object must therefore stay
        // alive and in place for as long as the dialog may ask.
        return [this](const std::wstring& text, unsigned) {
            texts.push_back(text);
            return answer;
        };
    }
};

}  // namespace

// The panel reads the mode from cell 3 of bank 7 in the edit copy. Without that bank it shows no
// text and is disabled. A value other than 0 or 1 reads "Unknown" but leaves the panel and its
// change button usable, so the user can still choose a proper mode.
TEST(ZephalBridgeModePanel, ShowsTheMode)
{
    bridge_page_bench t;
    auto* panel = t.make_panel<zephal2_bridge_mode_panel>();
    ASSERT_TRUE(panel);
    panel->load_from_settings(0);
    EXPECT_TRUE(panel->mode_text->text().isEmpty()) << "no bank 7";
    EXPECT_FALSE(panel->isEnabled());

    const struct {
        int cell;
        const char* text;
    } cases[] = {{1, "Master"}, {0, "Slave"}, {2, "Unknown"}};
    for (const auto& c : cases) {
        // get_memory_bank makes the bank on first use, so the check for the missing bank has to
        // come before this loop.
        t.edit_copy()->get_memory_bank(7)[3] = static_cast<uint8_t>(c.cell);
        panel->load_from_settings(0);
        EXPECT_EQ(panel->mode_text->text(), c.text);
        EXPECT_TRUE(panel->isEnabled());
        EXPECT_TRUE(panel->change_button->isEnabled());
    }
}

// The dialog takes its first choice from the bridge's settings, not from the edit copy the panels
// work on. An absent mode leaves both radios unchecked. The value 2, which the mode panel shows as
// "Unknown", opens here with master chosen.
TEST(ZephalBridgeModeDialog, OpensWithTheBridgesMode)
{
    bridge_page_bench t;
    const struct {
        int cell;  // -1 absent
        bool master, slave;
    } cases[] = {{-1, false, false}, {1, true, false}, {0, false, true}, {2, true, false}};
    for (const auto& c : cases) {
        // Erasing first makes each round start without bank 7, so the -1 case really meets an
        // absent bank and no other case sees the cell of the round before.
        t.settings().banks.erase(7);
        if (c.cell >= 0) t.settings().get_memory_bank(7)[3] = static_cast<uint8_t>(c.cell);
        // A new dialog for each case, made after the cell is set: the radios get their state when
        // the dialog is built.
        Zephal2Bridge_mode_change_dialog dialog(t.bridge);
        EXPECT_EQ(dialog.master_radio->isChecked(), c.master) << c.cell;
        EXPECT_EQ(dialog.slave_radio->isChecked(), c.slave) << c.cell;
    }
}

// No bank 7 is set up, so the dialog opens with neither radio checked. The apply must then stop at
// the request for a choice and return false before it sends a frame.
TEST(ZephalBridgeModeDialog, WithoutChoiceAsksForOne)
{
    bridge_page_bench t;
    Zephal2Bridge_mode_change_dialog dialog(t.bridge);
    asked a;
    dialog.ask = a.hook();
    // Drops the frames recorded so far, so that the check on sent() below counts only what apply()
    // puts on the bus.
    t.b.bus->clear();
    EXPECT_FALSE(dialog.apply());
    EXPECT_EQ(a.texts, std::vector<std::wstring>{L"Bitte Modus auswählen."});
    EXPECT_TRUE(t.b.bus->sent().empty());
}

// Runs the same change on both bridge types. Both get mode 0 in the twin's bank 7. Only type 453
// also gets its pairing count in bank 5 set to 0, while on type 441 the twin's 3 must survive.
TEST(ZephalBridgeModeDialog, MasterToSlaveWritesTheModeCell)
{
    for (const int type : {441, 453}) {
        bridge_page_bench t(type);
        t.settings().get_memory_bank(7)[3] = 1;
        // The settings say 0 paired devices while the twin holds 3. The 0 keeps the unbinding
        // question away, and the 3 makes a written 0 visible in the twin.
        t.settings().get_memory_bank(5)[3] = 0;
        twin_bank(*t.sim, 5)[3] = 3;  // the count the 453 bridge must lose
        // A child is added so that the empty child list at the end shows the change dropped it.
        t.bridge->add_child(std::make_shared<CDALIDevice>());
        Zephal2Bridge_mode_change_dialog dialog(t.bridge);
        asked a;
        dialog.ask = a.hook();
        dialog.slave_radio->setChecked(true);
        t.b.bus->clear();
        ASSERT_TRUE(dialog.apply()) << type;
        EXPECT_TRUE(a.texts.empty()) << "no paired devices: no question";
        EXPECT_EQ(twin_bank(*t.sim, 7)[3], optional_byte(0));
        EXPECT_EQ(twin_bank(*t.sim, 5)[3], optional_byte(type == 453 ? 0 : 3)) << type;
        EXPECT_EQ(t.settings().find_bank(7)[3], optional_byte(0));
        // After a successful change the count cell in the settings has no value, rather than 0.
        // The failed change further down keeps its count instead.
        EXPECT_FALSE(t.settings().find_bank(5)[3].has_value()) << "the count is read again";
        EXPECT_TRUE(t.bridge->get_children().empty());
    }
}

// With paired devices in the settings the change needs a Yes first. No ends it with false and no
// frame; Yes clears the count in the twin and writes the mode. The text has one form for a single
// device and another for several.
TEST(ZephalBridgeModeDialog, PairedDevicesAreUnboundFirst)
{
    bridge_page_bench t;
    t.settings().get_memory_bank(7)[3] = 1;
    // The entries are built in a separate bank object and copied into the settings by assignment.
    // A later add_entry on this object does not reach the settings until it is assigned again, as
    // is done before the second dialog.
    Zephal2Bridge_pairing_devices_bank pairing;
    pairing.clear();
    pairing.add_entry({1234, 147});
    t.settings().get_memory_bank(5) = pairing;
    // The twin's count starts at 1, so the 0 expected at the end can only come from a write.
    twin_bank(*t.sim, 5)[3] = 1;

    {
        Zephal2Bridge_mode_change_dialog dialog(t.bridge);
        asked a;
        a.answer = IDNO;
        dialog.ask = a.hook();
        dialog.slave_radio->setChecked(true);
        t.b.bus->clear();
        EXPECT_FALSE(dialog.apply());
        EXPECT_EQ(a.texts, std::vector<std::wstring>{
                               L"An die Bridge ist 1 Gerät gebunden.\nMöchten Sie die Bindung aufheben?"});
        EXPECT_TRUE(t.b.bus->sent().empty()) << "No sends nothing";
    }
    // Now the settings list two devices while the twin still counts 1. The question must say 2,
    // which shows that the number comes from the settings and not from the bus.
    pairing.add_entry({5678, 147});
    t.settings().get_memory_bank(5) = pairing;
    Zephal2Bridge_mode_change_dialog dialog(t.bridge);
    asked a;
    dialog.ask = a.hook();
    dialog.slave_radio->setChecked(true);
    ASSERT_TRUE(dialog.apply());
    EXPECT_EQ(a.texts, std::vector<std::wstring>{
                           L"An die Bridge sind 2 Geräte gebunden.\nMöchten Sie die Bindung aufheben?"});
    EXPECT_EQ(twin_bank(*t.sim, 5)[3], optional_byte(0));
    EXPECT_EQ(twin_bank(*t.sim, 7)[3], optional_byte(0));
}

// A slave (bank 7 cell 3 = 0) with a 1 in bank 6 cell 3 counts as bound to a master. It must not
// change its mode: apply() shows the request to unbind and returns false. The hook answers Yes
// here, and even that must not let the change go on.
TEST(ZephalBridgeModeDialog, BoundSlaveStaysSlave)
{
    bridge_page_bench t;
    t.settings().get_memory_bank(7)[3] = 0;
    t.settings().get_memory_bank(6)[3] = 1;
    Zephal2Bridge_mode_change_dialog dialog(t.bridge);
    asked a;
    dialog.ask = a.hook();
    dialog.master_radio->setChecked(true);
    t.b.bus->clear();
    EXPECT_FALSE(dialog.apply());
    EXPECT_EQ(a.texts,
              std::vector<std::wstring>{L"Bitte trennen Sie das Gerät vom Master, bevor Sie den Modus ändern!"});
    EXPECT_TRUE(t.b.bus->sent().empty());
}

// A change that fails shows "Mode change failed" and keeps the dialog open.
// A write that was tried and failed leaves the chosen mode (slave = 0) in
// bank 7 cell 3 of the bridge's own settings, so that a later Write sends
// it; a bridge without a short address is not written at all, and its
// settings keep the mode it has (master = 1). The bridge stays master.
TEST(ZephalBridgeModeDialog, FailedChangeKeepsTheTriedModeInTheSettings)
{
    const struct {
        const char* name;
        bool bus_fails;
        uint8_t short_address;
        uint8_t mode_in_settings;
    } cases[] = {{"bus error", true, 6, 0}, {"no short address", false, 255, 1}};
    for (const auto& c : cases) {
        bridge_page_bench t;
        t.settings().get_memory_bank(7)[3] = 1;
        t.settings().get_memory_bank(5)[3] = 0;
        // 255 stands for a bridge without a short address; 6 is an ordinary one.
        t.bridge->short_address = c.short_address;
        // Answers every frame with a bus error, so the write is tried and fails without reaching
        // the twin.
        if (c.bus_fails) t.b.bus->intercept = [](int, uint32_t) -> std::optional<int> { return recording_bus::bus_error; };
        Zephal2Bridge_mode_change_dialog dialog(t.bridge);
        asked a;
        dialog.ask = a.hook();
        dialog.slave_radio->setChecked(true);
        t.b.bus->clear();
        EXPECT_FALSE(dialog.apply()) << c.name;
        EXPECT_EQ(a.texts, std::vector<std::wstring>{L"Mode change failed"}) << c.name;
        EXPECT_EQ(t.settings().find_bank(7)[3], optional_byte(c.mode_in_settings)) << c.name;
        // The pairing count stays as it was. Only a change that succeeded empties the cell.
        EXPECT_EQ(t.settings().find_bank(5)[3], optional_byte(0)) << c.name;
        EXPECT_EQ(twin_bank(*t.sim, 7)[3], optional_byte(1)) << c.name;
        // Checked only for the bridge without an address. In the bus error case the write is
        // attempted, so frames are to be expected there.
        if (!c.bus_fails) EXPECT_TRUE(t.frames24().empty()) << "nothing broadcast";
    }
}

// Another operation holds the bus: the change is refused in an error box that
// names the holder, nothing is sent and the settings keep the bridge's mode.
TEST(ZephalBridgeModeDialog, ABusHeldElsewhereRefusesTheChangeNamingTheHolder)
{
    bridge_page_bench t;
    t.settings().get_memory_bank(7)[3] = 1;
    t.settings().get_memory_bank(5)[3] = 0;
    struct shown_box {
        std::wstring text;
        unsigned type;
    };
    std::vector<shown_box> boxes;
    // The box is a program-wide hook and setting it returns the one before, which is kept so it
    // can be put back.
    bus_busy_box previous = set_bus_busy_box(
        [&](QWidget*, const std::wstring& text, unsigned type) { boxes.push_back({text, type}); });
    // Puts the old box back when the test ends, also when an ASSERT leaves it early. Otherwise
    // later tests would call a lambda whose captured list is gone. The struct holds a reference,
    // so the saved box must be declared before it.
    struct restore_box {
        bus_busy_box& previous;
        ~restore_box() { set_bus_busy_box(std::move(previous)); }
    } restore{previous};

    Zephal2Bridge_mode_change_dialog dialog(t.bridge);
    asked a;
    dialog.ask = a.hook();
    dialog.slave_radio->setChecked(true);
    {
        // The lock lives only inside this block, and apply() has to run while it is held. The name
        // given here is the one the box must show in brackets.
        io_operation_lock scan(*t.bridge, "USB scan");
        ASSERT_TRUE(scan);
        t.b.bus->clear();
        EXPECT_FALSE(dialog.apply());
    }
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, L"Another DALI Bus operation is in progress (USB scan)");
    EXPECT_EQ(boxes[0].type, MB_OK | MB_ICONERROR);
    // The refusal has its own box, so the dialog must not add "Mode change failed". The settings
    // also keep master (1), unlike after a write that was tried and failed.
    EXPECT_TRUE(a.texts.empty()) << "no second box";
    EXPECT_TRUE(t.b.bus->sent().empty());
    EXPECT_EQ(t.settings().find_bank(7)[3], optional_byte(1));
    EXPECT_EQ(twin_bank(*t.sim, 7)[3], optional_byte(1));
}

// The mode panel and the frequency and range panels take half the room the
// host gives, the query panel all of it.
TEST(ZephalBridgePanels, HalfOrAllOfTheHostsRoom)
{
    for (const int host_width : {900, 1300}) {
        SCOPED_TRACE(host_width);
        bridge_page_bench t;
        // The host gets its width before any panel is made in it, so that the panels are laid out
        // for this width.
        t.host->resize(host_width, 500);
        QWidget* half[] = {t.make_panel<zephal2_bridge_mode_panel>(), t.make_panel<lora_freq_panel>(),
                           t.make_panel<range_select_panel>()};
        auto* full = t.make_panel<zephal2_bridge_query_mode_panel>();
        ASSERT_TRUE(half[0] && half[1] && half[2] && full);
        // The usable room is the host's width less 12 horizontal dialog units, converted to pixels
        // with the host's own font metrics.
        const int room = host_width - DeviceSubpageInterface::dialog_units_to_pixels_x(t.host.get(), 12);
        EXPECT_NEAR(full->width(), room, 2) << "all of the host's room";
        for (QWidget* p : half) {
            SCOPED_TRACE(p->metaObject()->className());
            // Doubling the width compares it with the full room without a division. It also
            // doubles a rounding error, hence 4 pixels of tolerance instead of 2.
            EXPECT_NEAR(p->width() * 2, room, 4);
        }
    }
}

TEST(ZephalBridgeRadioPanels, QueryForwarding)
{
    bridge_page_bench t;
    auto* panel = t.make_panel<zephal2_bridge_query_mode_panel>();
    ASSERT_TRUE(panel);
    // The adapter works on the same edit copy as the panel, so it can both prepare the byte before
    // a load and read back what a store wrote.
    dali_operating_mode_adapter adapter(t.edit_copy());
    ASSERT_TRUE(adapter.is_valid());
    const struct {
        int byte;  // -1 absent
        int selected;
    } cases[] = {{-1, -1}, {0x80, 0}, {0x7F, 1}, {0x00, 1}};
    for (const auto& c : cases) {
        if (c.byte < 0) adapter.clear_operating_mode();
        else adapter.set_operating_mode(static_cast<uint8_t>(c.byte));
        panel->load_from_settings(0);
        EXPECT_EQ(panel->radios->selected(), c.selected) << c.byte;
    }
    // Without a choice this panel refuses to store, while the frequency panel below accepts it and
    // keeps its old value.
    panel->radios->select(-1);
    EXPECT_FALSE(panel->store_to_settings(0));
    panel->radios->select(1);
    EXPECT_TRUE(panel->store_to_settings(0));
    EXPECT_EQ(adapter.get_operating_mode(), 0x00);
    panel->radios->select(0);
    EXPECT_TRUE(panel->store_to_settings(0));
    EXPECT_EQ(adapter.get_operating_mode(), 0x80);
}

TEST(ZephalBridgeRadioPanels, FrequencyAndRange)
{
    bridge_page_bench t;
    auto* lora = t.make_panel<lora_freq_panel>();
    auto* range = t.make_panel<range_select_panel>();
    ASSERT_TRUE(lora && range);
    lora->load_from_settings(0);
    range->load_from_settings(0);
    EXPECT_FALSE(lora->radios->buttons[0]->isEnabled()) << "no bank 7";
    EXPECT_FALSE(range->radios->buttons[0]->isEnabled());
    EXPECT_FALSE(range->store_to_settings(0)) << "no choice";

    // The settings keep a plain bank: its mode-bank view is a copy.
    DALI2MemoryBank& mode = t.edit_copy()->get_memory_bank(7);
    // Changes the frequency on the copied view and assigns the view back. Without the assignment
    // the edit copy would keep its old cells.
    const auto set_frequency = [&](uint32_t hz) {
        Zephal2Bridge_mode_bank view(mode);
        view.set_frequency(hz);
        mode = view;
    };
    const struct {
        uint32_t hz;
        int selected;
    } frequencies[] = {{868950000, 0}, {918500000, 1}, {915000000, -1}};
    // The two offered frequencies select their radio. 915 MHz is neither, so no radio is chosen,
    // but the controls stay enabled.
    for (const auto& f : frequencies) {
        set_frequency(f.hz);
        lora->load_from_settings(0);
        EXPECT_TRUE(lora->radios->buttons[0]->isEnabled());
        EXPECT_EQ(lora->radios->selected(), f.selected) << f.hz;
    }
    EXPECT_TRUE(lora->store_to_settings(0)) << "no choice keeps the stored value";
    EXPECT_EQ(Zephal2Bridge_mode_bank(mode).get_frequency(), 915000000u);
    lora->radios->select(1);
    EXPECT_TRUE(lora->store_to_settings(0));
    // 918500000 is 0x36BF32A0, and cells 7 to 10 hold it with the lowest byte first: A0, 32, BF,
    // 36.
    EXPECT_EQ(mode.get_cells(7, 4), (std::vector<uint8_t>{0xA0, 0x32, 0xBF, 0x36}));

    const struct {
        uint8_t cell;
        int selected;
    } ranges[] = {{1, 0}, {0, 1}, {7, 1}};
    // Cell 5 selects the first radio for 1 and the second for the other values tried, 0 and 7. The
    // loop ends on 7, so the 1 found after the store below must have been written by it.
    for (const auto& r : ranges) {
        mode[5] = r.cell;
        range->load_from_settings(0);
        EXPECT_EQ(range->radios->selected(), r.selected) << int(r.cell);
    }
    range->radios->select(0);
    EXPECT_TRUE(range->store_to_settings(0));
    EXPECT_EQ(mode[5], optional_byte(1));
}

namespace {

// The range, frequency and query-mode panels of a bridge in slave mode on
// 868.95 MHz, each loaded and enabled (null where one could not be made).
std::vector<zephal_radio_panel*> loaded_radio_panels(bridge_page_bench& t)
{
    t.edit_copy()->get_memory_bank(7)[5] = 1;
    Zephal2Bridge_mode_bank(t.edit_copy()->get_memory_bank(7)).set_frequency(868950000);
    std::vector<zephal_radio_panel*> panels{t.make_panel<range_select_panel>(), t.make_panel<lora_freq_panel>(),
                                            t.make_panel<zephal2_bridge_query_mode_panel>()};
    for (zephal_radio_panel* panel : panels) {
        // A panel that could not be made stays in the list as null, so the calling test can fail
        // on it. ASSERT cannot be used here, because it needs a function that returns void.
        if (!panel) continue;
        panel->load_from_settings(0);
        // click() does nothing on a disabled button, so the tests that click need the controls
        // enabled first.
        panel->enable_controls();
    }
    return panels;
}

}  // namespace

TEST(ZephalBridgeRadioPanels, ChoiceMarksThePageModified)
{
    bridge_page_bench t;
    for (zephal_radio_panel* panel : loaded_radio_panels(t)) {
        ASSERT_TRUE(panel);
        // Loading and enabling set the radios from code and must not count as a change by the
        // user. Only the click below may set the mark.
        EXPECT_FALSE(panel->modified);
        panel->radios->buttons[1]->click();
        EXPECT_TRUE(panel->modified);
        EXPECT_EQ(panel->radios->selected(), 1);
    }
}

// Each pair behaves as radio buttons: a click on the chosen one keeps it
// chosen, a click on the other moves the choice.
TEST(ZephalBridgeRadioPanels, AClickOnTheChosenRadioKeepsIt)
{
    bridge_page_bench t;
    t.settings().get_memory_bank(7)[3] = 1;
    Zephal2Bridge_mode_change_dialog dialog(t.bridge);
    std::vector<std::pair<QRadioButton*, QRadioButton*>> pairs{{dialog.master_radio, dialog.slave_radio}};
    for (zephal_radio_panel* panel : loaded_radio_panels(t)) {
        ASSERT_TRUE(panel);
        pairs.emplace_back(panel->radios->buttons[0], panel->radios->buttons[1]);
    }
    for (auto [first, second] : pairs) {
        SCOPED_TRACE(first->property("dlg_item_id").toInt());
        // The first click makes this radio the chosen one whatever was loaded; the second is the
        // click on a radio already chosen. With plain checkable buttons outside an exclusive group
        // it would switch the choice off.
        first->click();
        first->click();
        EXPECT_TRUE(first->isChecked());
        EXPECT_FALSE(second->isChecked());
        second->click();
        EXPECT_FALSE(first->isChecked());
        EXPECT_TRUE(second->isChecked());
    }
}

// Beside each mode of the change dialog and in the forwarding group: the
// program's information picture, whose balloon explains it under its
// heading, both the language's texts.
TEST(ZephalBridgePanels, TheModesAndTheForwardingCarryInformationPictures)
{
    stand_in_picture_library pictures(843, 44, 0xFF1F7BD1);
    string_table_services strings;
    strings.language_module = [](int id) -> std::optional<std::wstring> {
        // Each text repeats its id, so the checks below show which string was looked up and do not
        // depend on its wording. Other ids have no text in this table.
        if ((id >= 1570 && id <= 1575) || id == 1691 || id == 1692) return L"L-" + std::to_wstring(id);
        return std::nullopt;
    };
    install_string_tables(strings);
    // Declared before the bench, the dialog and the panel, so it is destroyed after them and the
    // test's strings stay installed while they exist. It also runs when an ASSERT ends the test
    // early.
    struct restore_texts {
        ~restore_texts() { install_string_tables({}); }
    } restore;

    bridge_page_bench t;
    Zephal2Bridge_mode_change_dialog dialog(t.bridge);
    auto* panel = t.make_panel<zephal2_bridge_query_mode_panel>();
    ASSERT_TRUE(panel);
    // The ids do not follow one pattern: the slave mode pairs heading 1572 with text 1575, and for
    // the forwarding the heading has the higher id, 1692, and the text 1691.
    const struct {
        const char* name;
        enh_text_hint_pic* hint;
        QWidget* beside;
        const wchar_t* title;
        const wchar_t* text;
    } cases[] = {
        {"master mode", dialog.master_hint, dialog.master_radio, L"L-1570", L"L-1571"},
        {"slave mode", dialog.slave_hint, dialog.slave_radio, L"L-1572", L"L-1575"},
        {"query forwarding", panel->hint, panel->box, L"L-1692", L"L-1691"},
    };
    const int side = information_icon_side();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(c.hint);
        EXPECT_GT(c.hint->picture_count(), 0) << "the information picture";
        EXPECT_EQ(c.hint->size(), QSize(side, side));
        EXPECT_EQ(c.hint->title(), c.title);
        EXPECT_EQ(c.hint->text(), c.text);
        EXPECT_TRUE(c.beside->toolTip().isEmpty()) << "the balloon, not a tooltip";
        c.hint->show_hint();
        EXPECT_TRUE(BalloonHintDialog::instance().isVisible());
        // The balloon is one shared window. It is hidden after each case, so that the next case's
        // check depends on its own show_hint().
        show_window_no_activate(&BalloonHintDialog::instance(), false);
    }
}

// The panels and the mode change dialog carry the dialog item ids of their
// templates (492, 548, 526 and 587).
TEST(ZephalBridgePanels, TheControlsCarryTheirDialogItemIds)
{
    // Searches all descendants of one window and returns the first with the id, or null. A widget
    // without the property reads as 0, which is no id looked up here. The search has to be per
    // window, because ids repeat between them: 5001 is in both the frequency and the range panel.
    const auto item = [](QWidget* panel, int id) -> QWidget* {
        for (QWidget* w : panel->findChildren<QWidget*>())
            if (w->property("dlg_item_id").toInt() == id) return w;
        return nullptr;
    };
    bridge_page_bench t;
    auto* mode = t.make_panel<zephal2_bridge_mode_panel>();
    auto* query = t.make_panel<zephal2_bridge_query_mode_panel>();
    auto* lora = t.make_panel<lora_freq_panel>();
    auto* range = t.make_panel<range_select_panel>();
    ASSERT_TRUE(mode && query && lora && range);
    Zephal2Bridge_mode_change_dialog dialog(t.bridge);
    EXPECT_EQ(get_dialog_template_id(mode), 492);
    EXPECT_EQ(get_dialog_template_id(query), 548);
    EXPECT_EQ(get_dialog_template_id(lora), 526);
    // The frequency and range panels share template 526, so neither the template id nor the item
    // ids tell them apart.
    EXPECT_EQ(get_dialog_template_id(range), 526);
    EXPECT_EQ(get_dialog_template_id(&dialog), 587);
    // A null in the last column means the item must exist, with no member to compare it with.
    const struct {
        QWidget* window;
        int id;
        QWidget* expected;
    } cases[] = {
        {mode, 1961, mode->box},
        {mode, 2165, mode->mode_text},
        {mode, 2164, mode->change_button},
        {mode, 2857, mode->info_marker},
        {query, 1507, query->box},
        {query, 1497, query->radios->buttons[0]},
        {query, 1499, query->radios->buttons[1]},
        {query, 3057, query->hint},
        {query, 3058, query->second_marker},
        {lora, 1602, lora->box},
        {lora, 5001, lora->radios->buttons[0]},
        {lora, 5002, lora->radios->buttons[1]},
        {range, 1602, range->box},
        {range, 5001, range->radios->buttons[0]},
        {range, 5002, range->radios->buttons[1]},
        {&dialog, 1497, dialog.master_radio},
        {&dialog, 1499, dialog.slave_radio},
        {&dialog, 3057, dialog.master_hint},
        {&dialog, 3058, dialog.slave_hint},
        {&dialog, 2871, dialog.apply_button},
        {&dialog, 3221, nullptr},
        {&dialog, 2, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id);
        QWidget* found = item(c.window, c.id);
        ASSERT_NE(found, nullptr);
        if (c.expected) EXPECT_EQ(found, c.expected);
    }
    // The mode panel's info marker and the query panel's second marker are
    // hidden; the mode panel's switch takes its marker along.
    EXPECT_TRUE(mode->info_marker->isHidden());
    // isHidden() tells that the widget itself was hidden. isVisible() would also be false for a
    // child whose parent is not shown, and so would prove nothing here.
    EXPECT_TRUE(query->second_marker->isHidden());
    // Switched off first and then on, so that each of the two calls has to change the marker's
    // state.
    mode->disable_controls();
    EXPECT_FALSE(mode->info_marker->isEnabled());
    mode->enable_controls();
    EXPECT_TRUE(mode->info_marker->isEnabled());
}
