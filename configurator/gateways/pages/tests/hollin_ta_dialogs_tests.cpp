// The general tab's sensor dialogs and the trigger/actions tab's dialogs
// (trigger and action edit, the group editor, the template dialog),
// offscreen; the group editor's operations also over its model alone.

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QRadioButton>
#include <QTableWidget>
#include <QTimer>
#include <QTreeWidget>

#include <cstdlib>

#include "configurator/addressing/address_combos.h"
#include "configurator/gateways/hollin_texts.h"
#include "configurator/gateways/pages/hollin_panels.h"
#include "configurator/gateways/pages/hollin_sensor_dialogs.h"
#include "configurator/gateways/pages/hollin_ta_dialogs.h"
#include "configurator/gateways/pages/hollin_trigger_actions_panel.h"

namespace {

// Drives the gateway's sensor, polling, trigger, action, group editor and template dialogs through
// their widgets, then compares the stored bytes with worked values. Tests that create widgets call
// app() first. Most fill a dialog, call accept() directly and read the record or entries back,
// often opening a second dialog on the result to check the round trip. Two tests go through the
// panels instead: they install the dialog hooks, queue a function for the modal dialog, let the
// panel open it and clear the hooks at the end.
QApplication& app()
{
    // QApplication keeps a reference to argc and uses argv for its whole life, so both are static
    // and not locals that end with this call.
    static int argc = 1;
    static char name[] = "gateway_dialogs_tests";
    static char* argv[] = {name, nullptr};
    // The platform plugin is picked when QApplication is constructed, so the variable has to be
    // set before that. A platform already chosen in the environment is kept, which lets the
    // dialogs be watched on a real display.
    if (!std::getenv("QT_QPA_PLATFORM")) ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    // Only one QApplication may exist per process, so an instance that is already there is reused.
    static QApplication* a = QApplication::instance() ? static_cast<QApplication*>(QApplication::instance())
                                                      : new QApplication(argc, argv);
    return *a;
}

// Selects by item data and not by row, so the tests don't depend on the order of the list. The
// function returns void because ASSERT_GE needs that; a failed assertion leaves only this
// function, not the test that called it.
void choose(QComboBox* combo, int data)
{
    // findData() gives -1 for missing data, and setCurrentIndex(-1) would quietly clear the
    // selection, hence the check before it.
    const int at = combo->findData(data);
    ASSERT_GE(at, 0) << data;
    combo->setCurrentIndex(at);
}

// Kind item data and value: broadcast, group g, short address a.
void choose_address(QComboBox* kinds, QComboBox* values, int kind, int value = -1)
{
    // The kind goes first, so that the value is looked up in the list as it stands for that kind.
    // Broadcast has no value and leaves the default -1, which skips the second step.
    choose(kinds, kind);
    if (value >= 0) choose(values, value);
}

// Fills the entry from byte 0 on; bytes beyond the list keep their defaults. The list must not be
// longer than the entry, as the index isn't checked.
hollin_trigger_action entry_of(std::initializer_list<int> bytes)
{
    hollin_trigger_action e;
    size_t i = 0;
    for (int b : bytes) e.bytes[i++] = uint8_t(b);
    return e;
}

// A DALI address-match trigger on lines with address byte, and an
// address-change action to the lines and address.
hollin_trigger_action ta(uint8_t lines, uint8_t address, uint8_t action_lines, uint8_t action_address)
{
    // Byte 2 holds the class in its upper three bits and the mode in the lower five: 0x40 is class
    // 2, mode 0. Byte 3 has the trigger's lines and byte 4 its address, byte 9 the action's mode,
    // bytes 10 and 11 the action's lines and address.
    return entry_of({0, 0, 0x40, lines, address, 0, 0, 0, 0, 0, action_lines, action_address, 0, 0, 0, 0});
}

// Runs f on the modal dialog that the next exec() opens.
template <class Dialog, class F>
void on_next_modal(F f)
{
    // Must be called before the code that opens the dialog: exec() blocks, and the queued call
    // runs inside its event loop. f is captured by copy because this function has returned by
    // then. f has to close the dialog, or exec() does not return.
    QTimer::singleShot(0, [f] {
        // The cast gives null when no modal dialog is open or it is of another type, so the test
        // also shows that the expected dialog was opened.
        auto* d = qobject_cast<Dialog*>(QApplication::activeModalWidget());
        ASSERT_NE(d, nullptr);
        f(*d);
    });
}

}  // namespace

// ------------------------------------------------------------------ sensors

TEST(GatewaySensorDialog, ANewSensorStartsOnLine0WithoutTypeAndStoresNothingChosen)
{
    // Widgets can't be constructed without a QApplication, so this comes before the first dialog.
    app();
    DALIHollinSensorConfigDialog dialog;
    EXPECT_EQ(dialog.windowTitle(), "DALI Hollin Sensor Config");
    EXPECT_TRUE(dialog.line_radio(0)->isChecked());
    EXPECT_EQ(dialog.type_list()->currentIndex(), -1);
    EXPECT_FALSE(dialog.instance_shown());
    EXPECT_FALSE(dialog.target_shown());
    dialog.accept();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    const std::array<uint8_t, 6> expected{0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
    EXPECT_EQ(dialog.record().bytes, expected);
}

// Device and target addresses are stored as twice the number plus one: address 12 becomes 0x19.
// Types differ in how they label the addresses and in whether they have a target at all.
TEST(GatewaySensorDialog, TypeRulesAddressesAndTargetsAreStoredAsTheGatewayTakesThem)
{
    app();
    DALIHollinSensorConfigDialog dialog;
    choose(dialog.type_list(), 127);
    EXPECT_TRUE(dialog.target_shown());
    ASSERT_EQ(dialog.address_list()->count(), 64);
    EXPECT_EQ(dialog.address_list()->itemText(12), "(eA12)");
    choose(dialog.address_list(), 12);
    choose(dialog.type_list(), 2);  // DALI Ondal: gear addresses, same number, no target
    EXPECT_FALSE(dialog.target_shown());
    // Changing the type relabels the addresses but must keep the chosen number, otherwise a sensor
    // would silently move to another address.
    EXPECT_EQ(dialog.address_list()->itemText(12), "(A12)");
    EXPECT_EQ(dialog.address_list()->currentData().toInt(), 12);
    dialog.line_radio(2)->setChecked(true);
    dialog.accept();
    const std::array<uint8_t, 6> ondal{0x02, 0x19, 0xFF, 0xFF, 0x02, 0xFF};
    EXPECT_EQ(dialog.record().bytes, ondal);

    struct row {
        int kind, value;
        uint8_t target;
    };
    // Group 3 is 0x80 + 2 * 3 + 1 = 0x87, short address 5 is 2 * 5 + 1 = 0x0B, and broadcast is
    // 0xFF.
    const row targets[] = {{address_kind_item::broadcast, -1, 0xFF},
                           {address_kind_item::group, 3, 0x87},
                           {address_kind_item::short_address, 5, 0x0B}};
    for (const row& r : targets) {
        SCOPED_TRACE(r.target);
        hollin_sensor_entry motion;
        // Stored address 0x09 must show as number 4. The 0x33 in the last byte is not offered by
        // the dialog and serves to prove that it is carried through unchanged.
        motion.bytes = {1, 0x09, 0xFF, 0xFF, 127, 0x33};
        DALIHollinSensorConfigDialog d(motion);
        EXPECT_TRUE(d.line_radio(1)->isChecked());
        EXPECT_EQ(d.address_list()->currentData().toInt(), 4);
        choose_address(d.target_kinds(), d.target_values(), r.kind, r.value);
        d.accept();
        const std::array<uint8_t, 6> expected{1, 0x09, r.target, 0xFF, 127, 0x33};
        EXPECT_EQ(d.record().bytes, expected);
        // Opened again, the target shows as stored.
        DALIHollinSensorConfigDialog again(d.record());
        // The address byte from the combos can have its lowest bit clear, while the stored target
        // has it set; the OR makes both comparable.
        EXPECT_EQ(dali_utilities::get_selected_address_byte(*again.target_kinds(), *again.target_values()) | 1, r.target);
    }
}

// The instance is one byte, so 255 is the last number that fits. Refused input must leave the
// dialog open, the record as it was and a message for the user.
TEST(GatewaySensorDialog, AnInstanceMustBeANumberUpTo255)
{
    app();
    hollin_sensor_entry from_device;
    from_device.bytes = {3, 0x20, 0xFF, 7, 0x80, 0xFF};
    for (const char* bad : {"", "abc", "256", "-1"}) {
        DALIHollinSensorConfigDialog d(from_device);
        ASSERT_TRUE(d.instance_shown());
        EXPECT_EQ(d.instance_edit()->text(), "7");
        d.instance_edit()->setText(bad);
        d.accept();
        EXPECT_NE(d.result(), QDialog::Accepted) << bad;
        EXPECT_EQ(d.last_message(), hollin_invalid_instance_text);
        // The whole record is compared, so a refused accept() may not have written any other field
        // before it stopped.
        EXPECT_EQ(d.record(), from_device);
        EXPECT_EQ(d.instance_edit()->text(), bad);  // the user's input stays
    }
    DALIHollinSensorConfigDialog d(from_device);
    d.instance_edit()->setText("255");
    d.accept();
    EXPECT_EQ(d.result(), QDialog::Accepted);
    EXPECT_EQ(d.record().bytes[3], 255);
    EXPECT_EQ(d.record().bytes[0], 3);
}

// Records are indexed by sensor type, while the list has rows for valid records only. With types 0
// and 2 set, row 1 stands for record 2, and an edit in that row must reach that record.
TEST(GatewaySensorPollingDialog, ListsValidTypesAndTakesOnlyPollTimesInRange)
{
    app();
    hollin_polling_block block;
    block.set(0, {{0x00, 1, 0x00, 60}});
    block.set(2, {{0x00, 0, 0x00, 10}});
    DALIHollinSensorPollingConfigDialog d(block);
    QTableWidget* list = d.list();
    ASSERT_EQ(list->rowCount(), 2);
    EXPECT_EQ(list->item(1, 0)->text(), "1");
    EXPECT_EQ(list->item(0, 1)->text(), QString::fromUtf8("\u2022"));
    EXPECT_EQ(list->item(1, 2)->text().toStdWString(), sensor_type_name(2));
    EXPECT_EQ(list->item(1, 3)->text(), "10");
    EXPECT_TRUE(d.enable_box()->isChecked());
    EXPECT_EQ(d.time_edit()->text(), "60");

    // The time is kept in 16 bits, so 70000 is beyond the range; zero and text that is no number
    // are ignored too, and the last good time remains.
    for (const char* ignored : {"0", "70000", "x"}) {
        d.time_edit()->setText(ignored);
        EXPECT_EQ(d.block().records[0].bytes[3], 60) << ignored;
    }
    // Bytes 2 and 3 take the time with the high byte first: 300 = 0x012C gives 0x01 and 0x2C.
    // setText() emits textChanged() but not textEdited(), so the edit is taken without real key
    // presses.
    d.time_edit()->setText("300");
    EXPECT_EQ(d.block().records[0].bytes[2], 0x01);
    EXPECT_EQ(d.block().records[0].bytes[3], 0x2C);
    EXPECT_EQ(list->item(0, 3)->text(), "300");

    list->selectRow(1);
    EXPECT_FALSE(d.enable_box()->isChecked());
    EXPECT_EQ(d.time_edit()->text(), "10");  // shown, not counted as an edit
    EXPECT_EQ(d.block().records[2].bytes[3], 10);
    // click() emits clicked() as a user's click does; setChecked() would not.
    d.enable_box()->click();
    EXPECT_EQ(d.block().records[2].bytes[1], 1);
    // Type 1 was not set at the start, and editing its neighbours must not make it valid.
    EXPECT_FALSE(d.block().is_valid(1));

    // Typing without a selected row changes nothing and later typing still counts.
    list->clearSelection();
    d.time_edit()->setText("500");
    EXPECT_EQ(d.block().records[2].bytes[3], 10);
    list->selectRow(1);
    d.time_edit()->setText("42");
    EXPECT_EQ(d.block().records[2].bytes[3], 42);

    hollin_polling_block empty;
    DALIHollinSensorPollingConfigDialog none(empty);
    EXPECT_EQ(none.list()->rowCount(), 0);
    hollin_polling_model m(empty);
    // An index past the last record throws instead of reading outside the block.
    EXPECT_THROW(m.poll_time(16), std::out_of_range);
}

// Runs the panel with the real dialogs: load, open a dialog through the installed hook, store. The
// answer has to be queued before each panel call, as that call blocks until the dialog closes.
TEST(GatewaySensorDialog, TheGeneralTabAddsTheDialogsSensor)
{
    app();
    install_hollin_sensor_dialogs();
    DALIHollinSettings s;
    s.sensor_polling.set(0, {{0, 1, 0, 60}});
    s.sensor_table.set(0, hollin_sensor_entry{});  // read from the gateway, free
    DALIHollinSensorsPanel panel;
    panel.load(s);
    on_next_modal<DALIHollinSensorConfigDialog>([](DALIHollinSensorConfigDialog& d) {
        choose(d.type_list(), 3);
        choose(d.address_list(), 40);
        d.accept();
    });
    panel.new_sensor();
    DALIHollinSettings out;
    panel.store(out);
    // Type 3 goes to byte 4 and address 40 is stored as 2 * 40 + 1 = 81. The sensor takes slot 0,
    // the one set as free above.
    const std::array<uint8_t, 6> expected{0, 81, 0xFF, 0xFF, 3, 0xFF};
    EXPECT_EQ(out.sensor_table.records[0].bytes, expected);
    on_next_modal<DALIHollinSensorPollingConfigDialog>([](DALIHollinSensorPollingConfigDialog& d) {
        d.time_edit()->setText("120");
        d.accept();
    });
    panel.polling_settings();
    panel.store(out);
    EXPECT_EQ(out.sensor_polling.records[0].bytes[3], 120);
    // The hooks are shared by the whole process; they are cleared so that later tests don't open
    // these dialogs.
    hollin_sensor_dialog_hooks() = {};
}

// ---------------------------------------------------- trigger and action edit

TEST(GatewayTriggerDialog, ABlankEntryOpensAsABroadcastAddressMatchOnAllLines)
{
    app();
    DALIHOLLINTriggerEditDialog d{hollin_trigger_action{}};
    EXPECT_EQ(d.windowTitle(), "Edit Trigger");
    EXPECT_EQ(d.type_list()->currentText(), "DALI");
    EXPECT_EQ(d.mode_list()->currentText(), "Address match");
    for (int l = 0; l < 4; ++l) EXPECT_TRUE(d.line_box(l)->isChecked());
    EXPECT_EQ(d.address_kinds()->currentData().toInt(), address_kind_item::broadcast);
    EXPECT_FALSE(d.korrel_shown());
    d.accept();
    // A blank entry is turned into class 2 with mode 0 (0x40), one bit for each of the four lines
    // (0x0F) and the broadcast address (0xFF).
    EXPECT_EQ(d.entry().bytes[2], 0x40);
    EXPECT_EQ(d.entry().bytes[3], 0x0F);
    EXPECT_EQ(d.entry().bytes[4], 0xFF);
    EXPECT_EQ(d.entry().bytes[9], 0x00);  // the default action came with it
}

// The class decides which bytes the dialog writes: a DALI address match puts the address in byte
// 4, Korrel puts its class there and the address in byte 5, and DALI24 leaves bytes 4 to 7 alone.
TEST(GatewayTriggerDialog, AddressesClassesAndModesAreStoredByClass)
{
    app();
    struct row {
        const char* what;
        int kind, value;
        uint8_t byte4;
    };
    const row dali[] = {{"group 3", address_kind_item::group, 3, 0x87}, {"short 10", address_kind_item::short_address, 10, 0x15}};
    for (const row& r : dali) {
        SCOPED_TRACE(r.what);
        DALIHOLLINTriggerEditDialog d{hollin_trigger_action{}};
        choose_address(d.address_kinds(), d.address_values(), r.kind, r.value);
        d.line_box(3)->setChecked(false);
        d.accept();
        EXPECT_EQ(d.entry().bytes[4], r.byte4);
        EXPECT_EQ(d.entry().bytes[3], 0x07);
        DALIHOLLINTriggerEditDialog again(d.entry());
        EXPECT_EQ(again.address_values()->currentData().toInt(), r.value);
    }

    // DALI24 offers address match alone and keeps bytes 4-7.
    DALIHOLLINTriggerEditDialog d24{entry_of({0, 0, 0x45, 0x01, 1, 2, 3, 4, 0, 0, 1, 0xFF, 0, 0, 0, 0})};
    EXPECT_EQ(d24.mode_list()->currentText(), "Sensor match");
    choose(d24.type_list(), hollin_ta_class::dali24);
    EXPECT_EQ(d24.mode_list()->count(), 1);
    EXPECT_EQ(d24.mode_list()->currentText(), "Address match");
    d24.accept();
    // The entry came in as 0x45, class 2 with mode 5. DALI24 has no such mode, so the mode falls
    // back to 0 and class 6 gives 6 * 32 = 0xC0.
    EXPECT_EQ(d24.entry().bytes[2], 0xC0);
    EXPECT_EQ((std::array<uint8_t, 4>{d24.entry().bytes[4], d24.entry().bytes[5], d24.entry().bytes[6], d24.entry().bytes[7]}),
              (std::array<uint8_t, 4>{1, 2, 3, 4}));

    // Korrel: class and device address; a class that is no number is refused.
    DALIHOLLINTriggerEditDialog k{hollin_trigger_action{}};
    choose(k.type_list(), hollin_ta_class::korrel);
    EXPECT_TRUE(k.korrel_shown());
    choose_address(k.address_kinds(), k.address_values(), address_kind_item::short_address, 3);
    // Every refusal keeps the dialog open, so the same dialog can be corrected and accepted
    // afterwards.
    for (const char* bad : {"", "twelve", "300"}) {  // 300 is refused, not stored as 44
        k.korrel_class_edit()->setText(bad);
        k.accept();
        EXPECT_NE(k.result(), QDialog::Accepted);
        EXPECT_EQ(k.last_message(), L"Invalid Korrel class entered!");
    }
    k.korrel_class_edit()->setText("12");
    k.accept();
    EXPECT_EQ(k.result(), QDialog::Accepted);
    EXPECT_EQ(k.entry().bytes[2], 0xE0);
    EXPECT_EQ(k.entry().bytes[4], 12);
    EXPECT_EQ(k.entry().bytes[5], 0x07);
}

// An action shares byte 2 with its trigger, so the dialog is given the class and locks its list.
// Accepting without a change must give back the same bytes.
TEST(GatewayActionDialog, TheTriggersClassIsFixedAndUnaddressedModesKeepTheirBytes)
{
    app();
    const hollin_trigger_action korrel = entry_of({0, 0, 0xE0, 0x01, 12, 0x07, 0, 0, 0, 0, 0x03, 9, 0x0B, 0, 0, 0});
    DALIHOLLINActionEditDialog d(korrel, hollin_ta_class::korrel);
    EXPECT_EQ(d.windowTitle(), "Edit Action");
    EXPECT_EQ(d.type_list()->currentText(), "Korrel");
    EXPECT_FALSE(d.type_list()->isEnabled());
    EXPECT_EQ(d.mode_list()->currentText(), "Address change");
    EXPECT_EQ(d.korrel_class_edit()->text(), "9");
    EXPECT_EQ(d.address_kinds()->currentData().toInt(), address_kind_item::short_address);
    EXPECT_EQ(d.address_values()->currentData().toInt(), 5);
    EXPECT_TRUE(d.line_box(1)->isChecked());
    EXPECT_FALSE(d.line_box(2)->isChecked());
    d.accept();
    EXPECT_EQ(d.entry(), korrel);

    const hollin_trigger_action repeat = entry_of({0, 0, 0x40, 0x01, 0xFF, 0, 0, 0, 0, 2, 0x02, 9, 8, 7, 6, 0});
    DALIHOLLINActionEditDialog r(repeat, hollin_ta_class::dali);
    EXPECT_EQ(r.mode_list()->currentText(), "Frame Repeat");
    choose_address(r.address_kinds(), r.address_values(), address_kind_item::group, 1);
    r.accept();
    // Mode 2 has no address, so the group chosen above must not overwrite byte 11, where this mode
    // keeps data of its own.
    EXPECT_EQ(r.entry(), repeat);
    // Changed to an address change, the address goes in.
    DALIHOLLINActionEditDialog c(repeat, hollin_ta_class::dali);
    choose(c.mode_list(), 0);
    choose_address(c.address_kinds(), c.address_values(), address_kind_item::group, 1);
    c.accept();
    EXPECT_EQ(c.entry().bytes[9], 0);
    // Group 1 is 0x80 + 2 * 1 + 1 = 0x83, and it now replaces the 9 that stood in byte 11.
    EXPECT_EQ(c.entry().bytes[11], 0x83);
}

// ------------------------------------------------------------- group editor

TEST(GatewayTriggerActionGroupEditor, TriggersAndTheirActionsKeepEntriesAndTreeInStep)
{
    using pos = hollin_ta_group_editor::position;
    // The editor works without widgets, so no app() is needed. The functions passed in stand for
    // the dialogs: they change the entry and return true for accepted.
    hollin_ta_group_editor e;
    e.load({});
    // A new trigger arrives with the dialog's default action.
    e.add_trigger([](hollin_trigger_action& x) {
        hollin_apply_entry_defaults(x);
        x.bytes[4] = 0x03;
        return true;
    });
    ASSERT_EQ(e.tree().size(), 1u);
    // A position is the root's index and the child's index; -1 for the child means the trigger
    // itself.
    EXPECT_EQ(e.selection(), (pos{0, -1}));
    // Two more actions below it.
    for (uint8_t a : {0x05, 0x07})
        e.add_action([a](hollin_trigger_action& x, int cls) {
            EXPECT_EQ(cls, hollin_ta_class::dali);
            EXPECT_EQ(x.bytes[9], 0xFF);  // starts from the dialog's default action
            x.bytes[9] = 0;
            x.bytes[10] = 1;
            x.bytes[11] = a;
            return true;
        });
    // The root's children are all of its actions, including the one that came with the trigger, so
    // one plus two added makes three.
    ASSERT_EQ(e.tree()[0].children.size(), 3u);
    // The same action again is refused.
    e.add_action([](hollin_trigger_action& x, int) {
        x.bytes[9] = 0;
        x.bytes[10] = 1;
        x.bytes[11] = 0x05;
        return true;
    });
    EXPECT_EQ(e.message(), hollin_ta_group_editor::action_exists_text);
    EXPECT_EQ(e.map().size(), 3u);
    // An equal trigger is refused; one on other lines is a new trigger.
    const auto same_trigger = [](uint8_t lines) {
        return [lines](hollin_trigger_action& x) {
            hollin_apply_entry_defaults(x);
            x.bytes[3] = lines;
            x.bytes[4] = 0x03;
            return true;
        };
    };
    e.add_trigger(same_trigger(0x0F));
    EXPECT_EQ(e.message(), hollin_ta_group_editor::trigger_exists_text);
    e.add_trigger(same_trigger(0x01));
    EXPECT_TRUE(e.message().empty());
    ASSERT_EQ(e.tree().size(), 2u);
    // Keys 0 to 2 belong to the first trigger and its actions, so the new trigger gets 3.
    EXPECT_EQ(e.tree()[1].key, 3);

    // Editing the first trigger changes all three of its entries.
    e.select({0, 1});
    // An action is selected, yet the edit applies to its trigger. Each action's entry repeats the
    // trigger's bytes, so all of them have to change together or the group would fall apart into
    // two triggers.
    e.edit_trigger([](hollin_trigger_action& x) {
        x.bytes[4] = 0x11;
        return true;
    });
    int changed = 0;
    for (const auto& [key, x] : e.map()) changed += x.bytes[4] == 0x11;
    EXPECT_EQ(changed, 3);
    EXPECT_EQ(e.tree()[0].text, hollin_trigger_text(e.map().at(0)));

    // Deleting the root's own action moves its key to the next child.
    e.select({0, -1});
    e.delete_action();
    EXPECT_FALSE(e.map().count(0));
    EXPECT_EQ(e.tree()[0].key, 1);
    // Deleting the only action of a trigger removes the trigger.
    e.select({1, 0});
    e.delete_action();
    EXPECT_EQ(e.tree().size(), 1u);
    EXPECT_FALSE(e.map().count(3));
    // Without a usable selection nothing happens.
    e.select({});
    e.delete_trigger();
    e.edit_action([](hollin_trigger_action&, int) {
        ADD_FAILURE() << "no dialog without a selection";
        return true;
    });
    // The entries with keys 1 and 2 are left: 0 went with the root's own action and 3 with the
    // second trigger.
    EXPECT_EQ(e.map().size(), 2u);
    // Keys freed are taken again from the lowest.
    e.select({0, -1});
    e.add_action([](hollin_trigger_action& x, int) {
        x.bytes[9] = 2;
        return true;
    });
    EXPECT_TRUE(e.map().count(0));
    // Deleting a trigger takes every entry below it, here keys 0, 1 and 2.
    e.delete_trigger();
    EXPECT_TRUE(e.map().empty());
    EXPECT_TRUE(e.tree().empty());
}

// The first two entries have the same trigger and share one root, so five entries make four roots.
// The last two have equal actions under different triggers, which does not count as a duplicate.
TEST(GatewayTriggerActionGroupEditor, EditActionRefusesADuplicateAndTheDialogShowsTheTree)
{
    app();
    const std::vector<hollin_trigger_action> entries{ta(1, 0x03, 2, 0x05), ta(1, 0x03, 2, 0x07), ta(2, 0x09, 1, 0xFF),
                                                     ta(1, 0x0B, 4, 0x01), ta(1, 0x0D, 4, 0x01)};
    DALIHOLLINTriggerActionEditDialog d(entries);
    EXPECT_EQ(d.windowTitle(), "Edit Trigger Action Group");
    ASSERT_EQ(d.tree()->topLevelItemCount(), 4);
    EXPECT_EQ(d.tree()->topLevelItem(0)->childCount(), 2);
    EXPECT_TRUE(d.tree()->topLevelItem(0)->isExpanded());
    EXPECT_EQ(d.tree()->topLevelItem(0)->text(0).toStdWString(), hollin_trigger_text(entries[0]));
    EXPECT_EQ(d.tree()->topLevelItem(0)->child(1)->text(0).toStdWString(), hollin_action_text(entries[1]));

    // Replaces the nested action dialog with a function, so edit_action() runs without opening a
    // window.
    d.runs.action = [](hollin_trigger_action& x, int) {
        x.bytes[11] = 0x05;  // the first action's address
        return true;
    };
    d.select(0, 1);
    d.edit_action();
    EXPECT_EQ(d.last_message(), hollin_ta_group_editor::action_exists_text);
    // Address 0x05 would make entry 1 equal to entry 0, so the edit is dropped and the old entry
    // stays.
    EXPECT_EQ(d.entries()[1], entries[1]);
    d.runs.action = [](hollin_trigger_action& x, int) {
        x.bytes[11] = 0x0F;
        return true;
    };
    d.select(0, 1);
    d.edit_action();
    EXPECT_TRUE(d.last_message().empty());
    EXPECT_EQ(d.entries()[1].bytes[11], 0x0F);
    EXPECT_EQ(d.tree()->topLevelItem(0)->child(1)->text(0).toStdWString(), hollin_action_text(d.entries()[1]));

    // Deleting entries 1 and 2: the next new entry takes key 1.
    d.select(0, 1);
    d.delete_action();
    d.select(1, -1);
    d.delete_trigger();
    ASSERT_EQ(d.entries().size(), 3u);
    d.runs.trigger = [](hollin_trigger_action& x) {
        hollin_apply_entry_defaults(x);
        x.bytes[4] = 0x21;
        return true;
    };
    d.add_trigger();
    EXPECT_TRUE(d.editor().map().count(1));
    EXPECT_EQ(d.editor().map().at(1).bytes[4], 0x21);
    // New roots go to the end of the tree even when their key is low: key 1 is listed after 3 and
    // 4. The new one is also made current.
    EXPECT_EQ(d.tree()->currentItem(), d.tree()->topLevelItem(d.tree()->topLevelItemCount() - 1));
}

// ----------------------------------------------------------------- template

TEST(GatewayTemplateDialog, ConnectAreasIsBuiltShownAgainAndNotSwitchedAway)
{
    app();
    DALIHollinTATemplateDialog fresh({});
    EXPECT_EQ(fresh.template_list()->currentText(), "Connect Areas");
    ASSERT_NE(fresh.areas_panel(), nullptr);
    std::vector<int> areas;
    fresh.areas_panel()->get_areas(areas);
    // An area without a chosen address reads as -1.
    EXPECT_EQ(areas, (std::vector<int>{-1, -1, -1, -1}));
    // All start as true, so the check below shows that get_options() really writes false to each.
    bool sensors = true, broadcast = true, fading = true;
    fresh.areas_panel()->get_options(sensors, broadcast, fading);
    EXPECT_FALSE(sensors || broadcast || fading);
    fresh.accept();
    EXPECT_TRUE(fresh.entries().empty());  // taken like a custom group

    // Switching away and back gives a fresh panel.
    DALIHollinTATemplateDialog sw({});
    choose_address(sw.areas_panel()->kinds(0), sw.areas_panel()->values(0), address_kind_item::group, 2);
    choose(sw.template_list(), DALIHollinTATemplateDialog::custom);
    EXPECT_EQ(sw.areas_panel(), nullptr);
    choose(sw.template_list(), DALIHollinTATemplateDialog::connect_areas);
    sw.areas_panel()->get_areas(areas);
    EXPECT_EQ(areas, (std::vector<int>{-1, -1, -1, -1}));

    DALIHollinTATemplateDialog make({});
    choose_address(make.areas_panel()->kinds(0), make.areas_panel()->values(0), address_kind_item::broadcast);
    choose_address(make.areas_panel()->kinds(1), make.areas_panel()->values(1), address_kind_item::group, 3);
    make.areas_panel()->set_options(true, false, true);
    make.accept();
    const std::vector<hollin_trigger_action> built = make.entries();
    ASSERT_FALSE(built.empty());
    std::vector<hollin_trigger_action> expected;
    // Areas carry the address byte with its lowest bit clear: broadcast is 254 and group 3 is
    // 0x86, not 0xFF and 0x87 as in the trigger bytes.
    build_connect_areas(expected, {254, 0x86, -1, -1}, true, false, true);
    EXPECT_EQ(built, expected);

    DALIHollinTATemplateDialog edit(built);
    // A group recognised as Connect Areas keeps its template: the list is locked and the panel is
    // filled from the entries.
    EXPECT_FALSE(edit.template_list()->isEnabled());
    edit.areas_panel()->get_areas(areas);
    EXPECT_EQ(areas, (std::vector<int>{254, 0x86, -1, -1}));
    edit.areas_panel()->get_options(sensors, broadcast, fading);
    EXPECT_TRUE(sensors);
    EXPECT_TRUE(fading);
    edit.accept();
    EXPECT_EQ(edit.entries(), built);

    DALIHollinTATemplateDialog custom({ta(1, 3, 2, 5)});
    EXPECT_EQ(custom.template_list()->currentText(), "Custom Trigger Action");
    EXPECT_TRUE(custom.template_list()->isEnabled());
    custom.accept();
    // The custom template builds nothing itself, so entries() is empty after accept() even though
    // the dialog was opened on an entry.
    EXPECT_TRUE(custom.entries().empty());
}

// Covers the path from the tab's button to the table: new_group() opens the template dialog, and
// the entries it builds are written as group 0, the lowest free number.
TEST(GatewayTemplateDialog, TheTabsNewRunsTheTemplateAndStoresTheGroup)
{
    app();
    install_hollin_trigger_action_dialogs();
    hollin_trigger_table table;
    // A table without any slot set counts as not loaded; setting a blank entry makes slot 0 valid
    // and still free.
    table.set(0, hollin_trigger_action{});  // read from the gateway
    DALIHollinTriggerActionsPanel panel;
    panel.load_table(table);
    on_next_modal<DALIHollinTATemplateDialog>([](DALIHollinTATemplateDialog& d) {
        choose_address(d.areas_panel()->kinds(0), d.areas_panel()->values(0), address_kind_item::group, 1);
        choose_address(d.areas_panel()->kinds(2), d.areas_panel()->values(2), address_kind_item::group, 1);
        d.accept();
    });
    panel.new_group();
    ASSERT_EQ(panel.list()->rowCount(), 1);
    const auto group = panel.model().collect_group(0);
    ASSERT_FALSE(group.empty());
    // The stored entries must still be recognised as Connect Areas after the panel has written the
    // group number into them.
    EXPECT_EQ(is_connect_areas_group(group), 0x80);
    hollin_trigger_action_dialog_hooks() = {};
}
