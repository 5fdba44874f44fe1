// The IoT gateway's pages: the trigger action records and dialogs, and the
// general and trigger action pages against a gateway played by python3's
// http.server on 127.0.0.1 (answers scripted per request, requests
// recorded).

#include <gtest/gtest.h>

#include <QItemSelectionModel>

#include <cmath>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QProgressBar>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QTreeWidget>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <thread>
#include <tuple>
#include <unistd.h>

#include "configurator/adapters/edit_settings.h"
#include "configurator/gateways/kirt_network.h"
#include "configurator/io/control/dali2_ulvo_io.h"
#include "configurator/io/control/tests/ulvo_gateway_script.h"
#include "configurator/io/control/ulvo_settings.h"
#include "configurator/io/control/control_io_services.h"
#include "configurator/io/io_factory.h"
#include "configurator/pages/dali2_control/dali2_control_pages.h"
#include "configurator/pages/dali2_control/ulvo/ulvo_dialogs.h"
#include "configurator/pages/dali2_control/ulvo/ulvo_pages.h"
#include "configurator/ui/controls.h"
#include "configurator/ui/dialog_template.h"
#include "configurator/pages/dali2_control/ulvo/ulvo_trigger_records.h"
#include "configurator/pages/framework/main_page.h"
#include "configurator/pages/framework/tests/page_test_bench.h"
#include "configurator/settings/dali2_control_settings.h"
#include "configurator/pages/multi_device/multi_device_main_page.h"
#include "configurator/pages/multi_device/multi_device_pages.h"
#include "configurator/products/catalogue_data.h"
#include "configurator/pages/dali2_control/tests/information_picture.h"
#include "configurator/ui/hint_pictures.h"
#include "configurator/ui/picture_registry.h"
#include "configurator/catalogue/pictures.h"
#include "configurator/ui/message_boxes.h"
#include "configurator/ui/progress_dialog.h"
#include "platform/archive/archive_object.h"
#include "platform/system/process.h"

using namespace ulvo_pages;
using json = nlohmann::json;
namespace fs = std::filesystem;

namespace {

using sources = std::vector<trigger_source>;
using targets = std::vector<trigger_target>;

// Keeps the list's order, so a comparison with the result checks the order of the targets as well
// as their ids.
std::vector<int32_t> ids_of(const targets& list)
{
    std::vector<int32_t> out;
    for (const auto& t : list) out.push_back(t.id);
    return out;
}

// Flattens the tree to one string per row, with a child's text indented by two spaces, so that one
// comparison checks texts, order and nesting. It goes two levels deep, which is enough for sources
// with targets below them.
std::vector<std::string> tree_texts(const QTreeWidget& tree)
{
    std::vector<std::string> out;
    for (int i = 0; i < tree.topLevelItemCount(); ++i) {
        const QTreeWidgetItem* top = tree.topLevelItem(i);
        out.push_back(top->text(0).toStdString());
        for (int c = 0; c < top->childCount(); ++c) out.push_back("  " + top->child(c)->text(0).toStdString());
    }
    return out;
}

// The search is recursive because a target can stand below a source. With several equal texts the
// first hit is returned, without a hit nullptr; the callers pass the result straight to
// setCurrentItem, where nullptr would leave no current item.
QTreeWidgetItem* find_item(QTreeWidget& tree, const std::string& text)
{
    const auto found = tree.findItems(QString::fromStdString(text), Qt::MatchExactly | Qt::MatchRecursive);
    return found.isEmpty() ? nullptr : found.front();
}

}  // namespace

// Pins how a target's id packs its line. A group id is the address plus 16 per line, a gear id the
// address plus 64 per line, and a broadcast id is the line itself. Sources are not packed: they
// hold address and line in fields of their own.
TEST(UlvoTriggerRecords, AddressPackingTextsAndOrder)
{
    using editor = dali2_ulvo_trigger_actions_dialog;
    // The dialogs' lists: one element per checked line.
    EXPECT_EQ(ids_of(targets_on_lines(1, 5, 0xF)), (std::vector<int32_t>{5, 21, 37, 53}));
    EXPECT_EQ(targets_on_lines(0, 9, 0x5), (targets{{"broadcast", 0}, {"broadcast", 2}}));
    EXPECT_EQ(ids_of(targets_on_lines(2, 7, 0x8)), (std::vector<int32_t>{7 + 192}));
    // Mask 0xA has bits 1 and 3 set. The line goes into the third field and the address stays 0.
    EXPECT_EQ(sources_on_lines(0, 0, 0xA), (sources{{"broadcast", 0, 1}, {"broadcast", 0, 3}}));

    // Expected parts of one packed target id, with the text the editor shows for it.
    struct row {
        trigger_target target;
        int32_t address, line;
        const char* text;
    };
    const row rows[] = {
        {{"broadcast", 2}, 255, 2, "Transmit to Broadcast on line 2"},
        {{"group", 35}, 3, 2, "Transmit to Group G3 on line 2"},
        {{"daliGear", 200}, 8, 3, "Transmit to Address A8 on line 3"},
        {{"daliGear", 300}, 44, 4, "Transmit to Address A44 on line 3"},  // shown limited to 0..3
        {{"device", 12}, 12, 0, "Transmit to Device id 12 on line 0"},
        {{"scene", 6}, 6, 0, "Transmit to unknown on line 0"},
    };
    for (const row& r : rows) {
        EXPECT_EQ(target_address_part(r.target), r.address) << r.text;
        EXPECT_EQ(target_line(r.target), r.line) << r.text;
        EXPECT_EQ(editor::target_text(r.target), r.text);
    }
    // Sources use other kind names than targets, "d16gear" and "d16group", and need no unpacking.
    // A kind that is not known still gets a text with its line.
    EXPECT_EQ(editor::source_text({"d16gear", 7, 2}), "Address match Gear A7 on line 2");
    EXPECT_EQ(editor::source_text({"d16group", 4, 0}), "Address match Group G4 on line 0");
    EXPECT_EQ(editor::source_text({"other", 4, 1}), "Address match unknown on line 1");

    // Sorted by kind, line, address, whatever the order they came in; a
    // duplicate is dropped.
    sources list;
    editor::insert_sources(list, {{"d16gear", 3, 1}, {"d16gear", 9, 0}});
    editor::insert_sources(list, {{"d16group", 2, 1}, {"broadcast", 0, 2}, {"zz", 1, 0}, {"aa", 1, 0}});
    editor::insert_sources(list, {{"d16gear", 3, 1}, {"broadcast", 0, 0}});
    EXPECT_EQ(list, (sources{{"broadcast", 0, 0}, {"broadcast", 0, 2}, {"d16group", 2, 1}, {"d16gear", 9, 0},
                             {"d16gear", 3, 1}, {"aa", 1, 0}, {"zz", 1, 0}}));
    targets t;
    editor::insert_targets(
        t, {{"device", 1}, {"daliGear", 70}, {"group", 19}, {"broadcast", 1}, {"group", 3}, {"group", 3}});
    EXPECT_EQ(t, (targets{{"broadcast", 1}, {"group", 3}, {"group", 19}, {"daliGear", 70}, {"device", 1}}));

    // Like elements: same kind and address on any line.
    EXPECT_EQ(editor::collect_targets_like(t, 1), (targets{{"group", 3}, {"group", 19}}));
    // An index past the end, here 9 in a list of five, gives an empty list and no failure.
    EXPECT_TRUE(editor::collect_targets_like(t, 9).empty());
    editor::remove_targets_like(t, 2);
    EXPECT_EQ(t, (targets{{"broadcast", 1}, {"daliGear", 70}, {"device", 1}}));
    editor::remove_sources_like(list, 1);  // a broadcast source: every line's
    EXPECT_EQ(list.front(), (trigger_source{"d16group", 2, 1}));


    // Values are rounded to two decimals and lose trailing zeros of the fraction: 0.126 becomes
    // 0.13 and 21.0 becomes 21. The zero of a whole number must survive, which 10 checks.
    EXPECT_EQ(sensor_value_text(12.5), "12.5");
    EXPECT_EQ(sensor_value_text(3), "3");
    EXPECT_EQ(sensor_value_text(10), "10");
    EXPECT_EQ(sensor_value_text(21.0), "21");
    EXPECT_EQ(sensor_value_text(0.126), "0.13");
    // The arguments are line, address and instance number, in the order in which they appear in
    // the text.
    EXPECT_EQ(sensor_address_text(1, 12, 2), "[1] A12 iN2");
}

// The dialogs take a list of like elements, differing in the line alone, and show it as one kind,
// one value and a set of checked lines. take_controls turns the controls back into one element per
// checked line and returns false when there is nothing to build.
TEST(UlvoTriggerDialogs, SourceAndTargetDialogsLoadAndRefuseWithoutALine)
{
    page_test_app();
    dali2_ulvo_source_edit_dialog edit(nullptr, {{"d16gear", 7, 0}, {"d16gear", 7, 2}});
    EXPECT_EQ(edit.selected_kind(), 2);
    EXPECT_EQ(edit.selected_value(), 7);
    EXPECT_EQ(edit.checked_lines(), 0x5u);
    EXPECT_TRUE(edit.values->isEnabled());

    // An empty list is the case of adding. The dialog then starts on broadcast with no line
    // checked, so the user has to pick at least one before OK is accepted.
    dali2_ulvo_source_edit_dialog add(nullptr, {});
    EXPECT_EQ(add.selected_kind(), 0);
    EXPECT_FALSE(add.values->isEnabled()) << "broadcast: no value";
    EXPECT_EQ(add.values->count(), 0);
    EXPECT_FALSE(add.take_controls()) << "No DALI lines are selected!";
    EXPECT_TRUE(add.sources.empty());
    add.lines[1]->setChecked(true);
    add.lines[3]->setChecked(true);
    ASSERT_TRUE(add.take_controls());
    EXPECT_EQ(add.sources, (sources{{"broadcast", 0, 1}, {"broadcast", 0, 3}}));

    dali2_ulvo_target_edit_dialog unknown(nullptr, {{"scene", 2}});
    EXPECT_EQ(unknown.selected_kind(), 0) << "a kind not offered loads as broadcast";
    EXPECT_EQ(unknown.checked_lines(), 0x4u) << "its id taken as the line";
    dali2_ulvo_target_edit_dialog far(nullptr, {{"daliGear", 300}});
    EXPECT_EQ(far.checked_lines(), 0u) << "line 4 has no box";
    EXPECT_EQ(far.selected_value(), 44);

    dali2_ulvo_target_edit_dialog group(nullptr, {});
    group.kinds->setCurrentIndex(group.kinds->findData(1));
    // Qt emits activated for a user's choice and not for setCurrentIndex, so the test emits it by
    // hand. Without it the value list would not be refilled with the 16 groups.
    group.kinds->activated(group.kinds->currentIndex());
    ASSERT_EQ(group.values->count(), 16);
    group.values->setCurrentIndex(group.values->findData(5));
    for (QCheckBox* b : group.lines) b->setChecked(true);
    // One checked box per line gives one target each: 5, 5 + 16, 5 + 32 and 5 + 48.
    ASSERT_TRUE(group.take_controls());
    EXPECT_EQ(ids_of(group.targets), (std::vector<int32_t>{5, 21, 37, 53}));
    EXPECT_EQ(group.targets.front().type, "group");
}

// The controls of both dialogs carry their dialog ids and texts, and the
// "Settings" group stands 5 and 8 dialog units from the dialog's corner.
TEST(UlvoTriggerDialogs, SourceAndTargetDialogsCarryTheirIdsAndPlaceTheirGroup)
{
    page_test_app();
    struct control {
        int id;
        const char* text;  // group title or label text; null for combos
    };
    dali2_ulvo_source_edit_dialog source(nullptr, {});
    dali2_ulvo_target_edit_dialog target(nullptr, {});
    // Expected controls by dialog id. A null text marks a combo box, for which the class is
    // checked instead of a text.
    const std::vector<control> source_controls = {{3206, "Settings"}, {3204, "Mode:"}, {3321, "Address match"},
                                                  {3207, "DALI Bus Lines"}, {3205, "Destination Address:"},
                                                  {2482, nullptr}, {2483, nullptr}};
    const std::vector<control> target_controls = {{3387, "Settings"}, {1769, "Destination Address:"},
                                                  {2489, nullptr}, {2490, nullptr}};
    // Both dialogs go through the same checks; the tuple gives the id of the group whose place is
    // measured and the id of the dialog template.
    for (const auto& [dialog, controls, group_id, template_id] :
         {std::tuple<QDialog*, const std::vector<control>*, int, int>{&source, &source_controls, 3206, 649},
          std::tuple<QDialog*, const std::vector<control>*, int, int>{&target, &target_controls, 3387, 650}}) {
        SCOPED_TRACE(dialog->windowTitle().toStdString());
        EXPECT_EQ(get_dialog_template_id(dialog), template_id);
        EXPECT_EQ(get_theme_dialog_texture(dialog), is_app_themed() ? 6u : 0u) << "the themed dialog texture";
        for (const auto& [id, text] : {std::pair{1, "OK"}, std::pair{2, "Cancel"}}) {
            QPushButton* button = nullptr;
            for (QPushButton* b : dialog->findChildren<QPushButton*>())
                if (b->property("dlg_item_id").toInt() == id) button = b;
            ASSERT_TRUE(button) << id;
            // The ampersand that marks a button's shortcut key is removed first, so the comparison
            // holds whether or not the label has one.
            EXPECT_EQ(button->text().remove('&'), QString::fromLatin1(text)) << id;
        }
        for (const control& c : *controls) {
            QWidget* found = nullptr;
            for (QWidget* w : dialog->findChildren<QWidget*>())
                if (w->property("dlg_item_id").toInt() == c.id) found = w;
            ASSERT_TRUE(found) << c.id;
            if (!c.text) {
                EXPECT_TRUE(qobject_cast<QComboBox*>(found)) << c.id;
            } else if (auto* box = qobject_cast<QGroupBox*>(found)) {
                EXPECT_EQ(box->title(), QString::fromUtf8(c.text)) << c.id;
            } else {
                auto* label = qobject_cast<QLabel*>(found);
                ASSERT_TRUE(label) << c.id;
                EXPECT_EQ(label->text(), QString::fromUtf8(c.text)) << c.id;
            }
        }
        // The group's position is final only after the layout has run, so the dialog is shown and
        // its pending events are handled before pos() is read.
        dialog->show();
        QCoreApplication::processEvents();
        QWidget* group = nullptr;
        for (QWidget* w : dialog->findChildren<QGroupBox*>())
            if (w->property("dlg_item_id").toInt() == group_id) group = w;
        ASSERT_TRUE(group);
        // The expected point is converted from dialog units with the dialog itself, not written as
        // pixels, so it follows the dialog's own scale.
        EXPECT_EQ(group->pos(), QPoint(dialog_units_to_pixels_x(dialog, 5), dialog_units_to_pixels_y(dialog, 8)));
        dialog->hide();
    }
}

// The trigger action editor's controls carry the ids of its dialog: the
// name label and edit, the enable box, the four buttons, the tree, OK and
// Cancel.
TEST(UlvoTriggerDialogs, TheEditorsControlsCarryTheirIds)
{
    page_test_app();
    dali2_ulvo_trigger_actions_dialog editor(nullptr, {});
    // An empty or null text means that no text is compared: the edit and the tree have none here,
    // and OK and Cancel are checked for id and class alone.
    const struct {
        int id;
        const char* kind;
        const char* text;
    } controls[] = {
        {2355, "QLabel", "Name:"},         {1549, "QLineEdit", ""},         {3145, "QCheckBox", "Enable"},
        {2487, "QPushButton", "Add source…"}, {1007, "QPushButton", "Add target…"}, {1006, "QPushButton", "Edit…"},
        {1003, "QPushButton", "Delete"},   {2488, "QTreeWidget", ""},       {1, "QPushButton", nullptr},
        {2, "QPushButton", nullptr},
    };
    for (const auto& c : controls) {
        QWidget* w = nullptr;
        for (QWidget* child : editor.findChildren<QWidget*>())
            if (child->property("dlg_item_id").toInt() == c.id) w = child;
        ASSERT_TRUE(w) << c.id;
        // inherits also accepts a subclass, so a control may be of a class derived from the one
        // named in the table.
        EXPECT_TRUE(w->inherits(c.kind)) << c.id;
        if (!c.text || !*c.text) continue;
        if (auto* label = qobject_cast<QLabel*>(w)) EXPECT_EQ(label->text(), QString::fromUtf8(c.text)) << c.id;
        // QAbstractButton covers the check box as well as the push buttons.
        if (auto* button = qobject_cast<QAbstractButton*>(w)) EXPECT_EQ(button->text(), QString::fromUtf8(c.text)) << c.id;
    }
}

// The tree's icons come from the program's picture 822: the first icon on
// the sources, the second on the targets, white clear.
TEST(UlvoTriggerDialogs, SourcesAndTargetsShowTheirIconsOfPicture822)
{
    page_test_app();
    // The registry gets an empty cache folder of its own, removed at the end of the test, so
    // pictures cached by an earlier run play no part.
    QTemporaryDir folder;
    picture_library_services services;
    services.cache_folder = folder.path().toStdString();
    services.load_pictdata = [](int id) { return catalogue_pictdata(id); };
    picture_registry registry(services);
    // The editor has no registry parameter and reaches it through this global pointer, so the
    // pointer must be set before the editor is built.
    g_picture_registry = &registry;
    shared_picture strip;
    registry.get_picture(strip, 822);
    ASSERT_TRUE(strip.has_image());
    // The strip holds two icons of 16 x 16 side by side: the source's at x = 0 and the target's at
    // x = 16.
    ASSERT_EQ(strip.image->size(), QSize(32, 16));

    trigger_action record;
    record.name = "Flur";
    record.sources = {{"broadcast", 0, 2}};
    record.targets = {{"group", 3}};
    dali2_ulvo_trigger_actions_dialog editor(nullptr, record);
    // From here on the items must show their icons without a registry, so the editor has to have
    // taken them while it was being built.
    g_picture_registry = nullptr;
    ASSERT_EQ(editor.tree->topLevelItemCount(), 1);
    QTreeWidgetItem* source = editor.tree->topLevelItem(0);
    ASSERT_EQ(source->childCount(), 1);
    QTreeWidgetItem* target = source->child(0);
    // Both images are brought to the same pixel format, so that their colour values can be
    // compared bit by bit.
    const QImage expected = strip.image->convertToFormat(QImage::Format_ARGB32);
    for (const auto& [item, offset] : {std::pair{source, 0}, std::pair{target, 16}}) {
        SCOPED_TRACE(offset);
        const QIcon icon = item->icon(0);
        ASSERT_FALSE(icon.isNull());
        const QImage shown = icon.pixmap(16, 16).toImage().convertToFormat(QImage::Format_ARGB32);
        ASSERT_EQ(shown.size(), QSize(16, 16));
        // Counts the compared pixels that are not white in the strip. The check after the loops
        // demands more than 20 of them, since a blank picture would otherwise pass with every
        // pixel clear.
        int opaque = 0;
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 16; ++x) {
                const QRgb in = expected.pixel(offset + x, y);
                const QRgb out = shown.pixel(x, y);
                // The mask drops the alpha byte, so a pixel counts as white by its colour alone.
                // Pixels of another colour must keep that colour in the icon.
                if ((in & 0xFFFFFF) == 0xFFFFFF) {
                    EXPECT_EQ(qAlpha(out), 0) << x << "," << y << ": white is clear";
                } else {
                    EXPECT_EQ(out & 0xFFFFFF, in & 0xFFFFFF) << x << "," << y;
                    ++opaque;
                }
            }
        EXPECT_GT(opaque, 20);
    }
    // Guards against both items being given the same half of the strip.
    EXPECT_NE(source->icon(0).pixmap(16, 16).toImage(), target->icon(0).pixmap(16, 16).toImage());
}

// Walks one record through the editor: load, edit and delete sources, edit and delete targets, add
// a target, then take the name. The steps build on each other, so a changed step alters what the
// later ones find in the tree.
TEST(UlvoTriggerDialogs, EditorTreeEditDeleteAndName)
{
    page_test_app();
    trigger_action record;
    // The doubled backslash puts six plain characters, a backslash and u00FC, into the name. The
    // editor must show them as they are and not turn them into a letter.
    record.name = "Flur \\u00FC";
    record.enabled = true;
    record.sources = {{"broadcast", 0, 2}, {"d16gear", 7, 0}, {"d16gear", 7, 2}};
    record.targets = {{"group", 3}, {"group", 19}, {"daliGear", 200}, {"device", 12}};
    dali2_ulvo_trigger_actions_dialog editor(nullptr, record);
    EXPECT_EQ(editor.name->text(), QString::fromUtf8("Flur \\u00FC"));
    EXPECT_TRUE(editor.enabled->isChecked());
    // The targets apply to the record as a whole, yet they are shown once, as children of the last
    // source.
    EXPECT_EQ(tree_texts(*editor.tree),
              (std::vector<std::string>{"Address match Broadcast on line 2", "Address match Gear A7 on line 0",
                                        "Address match Gear A7 on line 2", "  Transmit to Group G3 on line 0",
                                        "  Transmit to Group G3 on line 1", "  Transmit to Address A8 on line 3",
                                        "  Transmit to Device id 12 on line 0"}));
    EXPECT_TRUE(editor.tree->topLevelItem(2)->isExpanded());

    // Edit of a source opens the dialog with its group; the dialog's list
    // replaces the group.
    int runs = 0;
    // The run hooks stand in for showing the dialog: they work its controls and return true for OK
    // or false for Cancel. take_controls gives just that answer and fills the dialog's list.
    editor.run_source_dialog = [&](dali2_ulvo_source_edit_dialog& d) {
        ++runs;
        EXPECT_EQ(d.sources, (sources{{"d16gear", 7, 0}, {"d16gear", 7, 2}}));
        d.lines[0]->setChecked(false);
        d.lines[3]->setChecked(true);
        return d.take_controls();
    };
    editor.tree->setCurrentItem(find_item(*editor.tree, "Address match Gear A7 on line 2"));
    editor.edit_selected();
    EXPECT_EQ(runs, 1);
    EXPECT_EQ(editor.record.sources, (sources{{"broadcast", 0, 2}, {"d16gear", 7, 2}, {"d16gear", 7, 3}}));

    // A gateway device's target is not edited; Delete removes a group on
    // every line.
    editor.run_target_dialog = [&](dali2_ulvo_target_edit_dialog&) {
        ADD_FAILURE() << "no dialog for a device target";
        return false;
    };
    // The device target stays selected after the edit that does nothing, so the delete right after
    // it removes that same target.
    editor.tree->setCurrentItem(find_item(*editor.tree, "Transmit to Device id 12 on line 0"));
    editor.edit_selected();
    editor.delete_selected();
    editor.tree->setCurrentItem(find_item(*editor.tree, "Transmit to Group G3 on line 1"));
    editor.delete_selected();
    EXPECT_EQ(editor.record.targets, (targets{{"daliGear", 200}}));

    // Without sources the targets stand at the top and stay targets.
    editor.tree->setCurrentItem(find_item(*editor.tree, "Address match Broadcast on line 2"));
    editor.delete_selected();
    editor.tree->setCurrentItem(find_item(*editor.tree, "Address match Gear A7 on line 2"));
    editor.delete_selected();
    EXPECT_TRUE(editor.record.sources.empty());
    // With no source to hang under, the one remaining target becomes a top-level item. The edit
    // below must still open the target dialog, so an item's kind cannot be told from its depth in
    // the tree.
    ASSERT_EQ(editor.tree->topLevelItemCount(), 1);
    editor.run_target_dialog = [&](dali2_ulvo_target_edit_dialog& d) {
        EXPECT_EQ(d.selected_kind(), 2);
        EXPECT_EQ(d.selected_value(), 8);
        EXPECT_EQ(d.checked_lines(), 0x8u);
        d.lines[0]->setChecked(true);
        return d.take_controls();
    };
    editor.tree->setCurrentItem(editor.tree->topLevelItem(0));
    editor.edit_selected();
    EXPECT_EQ(editor.record.targets, (targets{{"daliGear", 8}, {"daliGear", 200}}));

    // Adding what is there changes nothing; cancel changes nothing.
    editor.run_target_dialog = [](dali2_ulvo_target_edit_dialog& d) {
        d.kinds->setCurrentIndex(d.kinds->findData(2));
        // The values for gears must be filled in before address 8 can be found in them, hence the
        // activated signal before findData.
        d.kinds->activated(d.kinds->currentIndex());
        d.values->setCurrentIndex(d.values->findData(8));
        d.lines[3]->setChecked(true);
        return d.take_controls();
    };
    editor.add_targets();
    EXPECT_EQ(editor.record.targets, (targets{{"daliGear", 8}, {"daliGear", 200}}));

    // An empty name is refused, as a record needs one; the dialog can be corrected and taken again
    // afterwards.
    editor.name->clear();
    EXPECT_FALSE(editor.take_controls()) << "Please enter new trigger/action name!";
    editor.name->setText(QString::fromUtf8("Küche"));
    editor.enabled->setChecked(false);
    ASSERT_TRUE(editor.take_controls());
    // The literal is split because a hex escape takes in all hex digits that follow it: without
    // the break, the c of "che" would be read as part of \xBC.
    EXPECT_EQ(editor.record.name, "K\xC3\xBC" "che") << "stored as UTF-8, not as the six characters \\u00FC";
    EXPECT_FALSE(editor.record.enabled);
}

// A double-click on a tree item edits it and nothing else: the last source,
// which holds the targets, stays expanded when its dialog is cancelled.
TEST(UlvoTriggerDialogs, DoubleClickEditsWithoutFoldingTheItem)
{
    page_test_app();
    trigger_action record;
    record.name = "Flur";
    record.sources = {{"d16gear", 7, 0}, {"d16gear", 7, 2}};
    record.targets = {{"group", 3}};
    dali2_ulvo_trigger_actions_dialog editor(nullptr, record);
    int runs = 0;
    // Returning false plays a cancelled dialog, so whatever changes in the tree comes from the
    // double-click itself.
    editor.run_source_dialog = [&](dali2_ulvo_source_edit_dialog&) {
        ++runs;
        return false;
    };
    // The tree needs real geometry before an item's rectangle can be used as a mouse position.
    editor.show();
    QCoreApplication::processEvents();
    QTreeWidgetItem* last = editor.tree->topLevelItem(1);
    ASSERT_TRUE(last && last->childCount() > 0);
    ASSERT_TRUE(last->isExpanded());
    // visualItemRect is in the coordinates of the viewport, which is also the widget that receives
    // a view's mouse events, so they are sent there and not to the tree.
    const QPoint at = editor.tree->visualItemRect(last).center();
    QWidget* viewport = editor.tree->viewport();
    const QPoint global = viewport->mapToGlobal(at);
    // This is the order in which Qt reports a double-click: the second press arrives as
    // MouseButtonDblClick. The first press and release must not open the dialog, which the count
    // of one run checks.
    for (const QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease, QEvent::MouseButtonDblClick,
                                    QEvent::MouseButtonRelease}) {
        // A mouse event reports the buttons held after it took place, so on release none is left.
        const Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
        QMouseEvent e(type, QPointF(at), QPointF(global), Qt::LeftButton, held, Qt::NoModifier);
        QCoreApplication::sendEvent(viewport, &e);
    }
    QCoreApplication::processEvents();
    EXPECT_EQ(runs, 1) << "the source's dialog ran";
    // The item is fetched again instead of using the earlier pointer, which would dangle if the
    // edit had rebuilt the tree.
    EXPECT_TRUE(editor.tree->topLevelItem(1)->isExpanded());
    EXPECT_EQ(editor.record.sources, (sources{{"d16gear", 7, 0}, {"d16gear", 7, 2}})) << "cancel changes nothing";
}

namespace {

// Returns the first python3 found in the three folders, or an empty path, which makes SetUp fail
// with a message.
fs::path python3()
{
    for (const char* dir : {"/usr/bin", "/bin", "/usr/local/bin"})
        if (fs::exists(fs::path(dir) / "python3")) return fs::path(dir) / "python3";
    return {};
}

// The serial needs more than 32 bits, so both halves of the network's identity are in use: 0x123
// in the high one and 0x456789AB in the low one.
constexpr uint64_t gateway_serial = 0x00000123456789ABull;

// The gateway peer and a gateway network of two lines with the page.
class UlvoPages : public ::testing::Test {
protected:
    // Starts the scripted gateway and waits for its port, then points the network hooks at it and
    // builds a document with one gateway network. A failed ASSERT here skips the test body, but
    // TearDown still runs.
    void SetUp() override
    {
        page_test_app();
        // The classes and pages are registered once per process, on first use of this static,
        // however many tests use the fixture.
        static const bool installed = [] {
            install_control_device_io(platform::archive_classes());
            install_multi_device_pages(platform::archive_classes());
            install_dali2_control_pages();
            return true;
        }();
        (void)installed;
        // The process id in the name keeps test programs that run at the same time apart. A folder
        // left by an earlier process with the same id is removed first.
        dir_ = fs::temp_directory_path() / ("ulvo_pages_" + std::to_string(getpid()));
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        const fs::path python = python3();
        ASSERT_FALSE(python.empty()) << "python3 is needed (package python3)";
        std::ofstream(dir_ / "gateway.py") << ulvo_gateway_script;
        // The answers file is written before the server starts. The serial is the one set on the
        // network below, so the gateway identifies itself as the expected device.
        answer("GET /info", 200, json{{"device", {{"serial", gateway_serial}}}}.dump());
        const fs::path port_file = dir_ / "port";
        platform::spawn_options quiet;
        quiet.null_stdio = true;
        auto pid = platform::spawn_process(python, {(dir_ / "gateway.py").string(), (dir_ / "answers.json").string(),
                                                    (dir_ / "record.jsonl").string(), port_file.string()},
                                           quiet);
        ASSERT_TRUE(pid);
        server_ = *pid;
        // Waits for the port file for up to 500 * 10 ms = 5 s. If it never appears, port stays 0
        // and the ASSERT below ends the setup.
        for (int i = 0; i < 500 && !fs::exists(port_file); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        int port = 0;
        std::ifstream(port_file) >> port;
        ASSERT_GT(port, 0);
        endpoint_.host = "127.0.0.1";
        endpoint_.port = static_cast<uint16_t>(port);
        // The hook reads endpoint_ on each call and captures this fixture, so TearDown has to
        // clear it before the fixture is destroyed.
        ulvo_network_hooks().endpoint = [this](const CDALINetwork&) { return endpoint_; };
        kirt_network_hooks().iot_gateway_article = catalogue_article::ulvo_gateway;
        page_services().has_device_io = [](CDALIDevice& node) { return has_device_io(node.shared_from_this()); };

        network->type = 436;
        network->article_number = catalogue_article::ulvo_gateway;
        network->set_valid(device_valid::article_number);
        // The 64-bit serial is stored as two 32-bit halves.
        network->ident_low = static_cast<uint32_t>(gateway_serial);
        network->ident_high = static_cast<uint32_t>(gateway_serial >> 32);
        network->ident_read = true;
        network->settings = std::make_shared<Ulvo_device_Settings>();
        // Two lines, numbered 0 and 1, while the settings and the gateway's answers have room for
        // four. Several tests rely on that difference.
        for (int n = 0; n < 2; ++n) network->get_lines().push_back(std::make_shared<KIRT_Websocket_Line>(n));
        document_.networks.push_back(network);
        set_io_document_networks(&document_);
    }
    void TearDown() override
    {
        // The global pointers and hooks refer to members of this fixture, so they are dropped
        // before those members go away.
        set_io_document_networks(nullptr);
        page_services().has_device_io = nullptr;
        kirt_network_hooks().iot_gateway_article.reset();
        ulvo_network_hooks() = {};
        batch_read_active = false;
        // The check is needed when SetUp failed before the server started: kill with process id 0
        // would signal the test's own process group.
        if (server_ > 0) {
            kill(server_, SIGTERM);
            // The server is waited for before its folder is removed, so it is not still using the
            // files there.
            platform::wait_process(server_, 5000);
        }
        fs::remove_all(dir_);
    }

    // Sets or replaces the scripted answer for one request, given as method and path. The whole
    // table is written to a second file and renamed over the first, which swaps it in one step, so
    // a server reading at that moment gets the old table or the new one but no half-written file.
    void answer(const std::string& request, int status, const std::string& body)
    {
        answers_[request] = {{"status", status}, {"body", body}};
        std::ofstream(dir_ / "answers.json.tmp") << answers_.dump();
        fs::rename(dir_ / "answers.json.tmp", dir_ / "answers.json");
    }
    // Reads the record file with one JSON object per line. A missing file gives an empty list,
    // which is the state after forget_requests until the next request is recorded.
    std::vector<json> requests() const
    {
        std::vector<json> out;
        std::ifstream in(dir_ / "record.jsonl");
        std::string line;
        while (std::getline(in, line))
            if (!line.empty()) out.push_back(json::parse(line));
        return out;
    }
    // Reduces the record to method and path, in the order received, so a test can compare a whole
    // exchange at once.
    std::vector<std::string> request_lines() const
    {
        std::vector<std::string> out;
        for (const json& r : requests()) out.push_back(r["method"].get<std::string>() + " " + r["path"].get<std::string>());
        return out;
    }
    void forget_requests() { fs::remove(dir_ / "record.jsonl"); }

    // The settings the pages work on, as given by get_device_settings. The cast is to a reference,
    // so settings of another class throw and end the test.
    Ulvo_device_Settings& node() { return dynamic_cast<Ulvo_device_Settings&>(*get_device_settings(*network)); }
    // The network's own settings, which are a different object from node()'s. A test that replaces
    // them with another class must not call this afterwards.
    Ulvo_device_Settings& bus() { return dynamic_cast<Ulvo_device_Settings&>(*network->settings); }

    // The tab picked on the tab bar, as the user does: the tab left stores
    // its edits.
    static void pick_tab(MultiDeviceMainPage& page, int tab_id)
    {
        const std::vector<int> ids = page.shown_tab_ids();
        // The tab bar has its tabs in the order of shown_tab_ids, so the position of the id is
        // also the index on the bar.
        const auto at = std::find(ids.begin(), ids.end(), tab_id);
        ASSERT_NE(at, ids.end()) << tab_id;
        page.tab_bar()->setCurrentIndex(static_cast<int>(at - ids.begin()));
    }

    // Goes from tab to subpage to panel and returns nullptr as soon as a step fails or the panel
    // is of another class. It also switches the page to that tab, so the tab of the last call is
    // the current one afterwards.
    template <class Panel>
    Panel* panel_of(MultiDeviceMainPage& page, int tab_id, int subpage, int panel_id)
    {
        if (!page.select_tab_by_id(tab_id)) return nullptr;
        auto* modular = dynamic_cast<base_modular_device_panel*>(page.get_panel(subpage));
        if (!modular) return nullptr;
        return dynamic_cast<Panel*>(modular->get_or_create_panel(panel_id).get());
    }

    std::shared_ptr<KIRT_Websocket_DALI_Network> network = std::make_shared<KIRT_Websocket_DALI_Network>();
    DALINetworkList document_;
    fs::path dir_;
    // 0 means that no server has been started.
    pid_t server_ = 0;
    json answers_ = json::object();
    ulvo_endpoint endpoint_;
};

const char* sensors_answer =
    R"({"sensors":[{"id":3,"name":"Flur Süd","unit":"lx","type":"light","value":412.5,"timestamp":"t",)"
    R"("addressType":"instance","daliSensorAddress":{"line":1,"address":12,"instanceNumber":2}},)"
    R"({"id":4,"name":"T","unit":"°C","type":"temperature","value":21.0,"timestamp":"t",)"
    R"("addressType":"instance","daliSensorAddress":{"line":0,"address":3,"instanceNumber":0}}]})";

}  // namespace

TEST_F(UlvoPages, ReadFillsTheTabsAndWriteSendsThePollingAndTheRules)
{
    answer("GET /automations/statusQueries", 200,
           R"({"0":{"delayBetweenQueries":600,"queryStatus":true,"queryActualLevel":false},)"
           R"("2":{"delayBetweenQueries":60,"queryStatus":true,"queryActualLevel":true},)"
           R"("3":{"delayBetweenQueries":60,"queryStatus":false,"queryActualLevel":false}})");
    answer("GET /sensors", 200, sensors_answer);
    const std::string rules =
        R"({"triggerActions":[{"id":5,"enabled":true,"name":"Flur","sources":[{"type":"d16gear","address":3,"line":0}],)"
        R"("targets":[{"type":"group","id":19}]},{"id":9,"enabled":false,"name":"K\\u00FCche","sources":[],"targets":[]}]})";
    answer("GET /automations/triggerActions", 200, rules);

    MultiDeviceMainPage page;
    page.item_kind = 6;
    page.activate(0, network);
    // Reads through the page against the scripted gateway. The two tabs looked for below are
    // expected once this has succeeded.
    page.read_device();
    ASSERT_EQ(page.operation_result, 1);
    const std::vector<int> tabs = page.shown_tab_ids();
    EXPECT_NE(std::find(tabs.begin(), tabs.end(), 1053), tabs.end());
    EXPECT_NE(std::find(tabs.begin(), tabs.end(), 1054), tabs.end());

    auto* polling = panel_of<line_scan_selection_panel>(page, 1053, 75, 79);
    auto* sensors = panel_of<ulvo_sensor_panel>(page, 1053, 75, 80);
    ASSERT_TRUE(polling && sensors);
    ASSERT_EQ(polling->line_count(), 2);
    EXPECT_EQ(polling->controls[1].group->title(), QStringLiteral("DALI-Bus 1"));
    EXPECT_TRUE(polling->controls[0].query_status->isChecked());
    EXPECT_FALSE(polling->controls[0].query_level->isChecked());
    EXPECT_FALSE(polling->controls[1].query_status->isChecked()) << "line 1 holds no gateway values";
    EXPECT_EQ(polling->line_count(), 2) << "a gateway of two lines shows two";
    ASSERT_EQ(sensors->list->topLevelItemCount(), 2);
    EXPECT_EQ(sensors->list->topLevelItem(0)->text(1), QString::fromUtf8("Flur Süd"));
    EXPECT_EQ(sensors->list->topLevelItem(0)->text(3), QStringLiteral("412.5"));
    EXPECT_EQ(sensors->list->topLevelItem(0)->text(4), QStringLiteral("[1] A12 iN2"));
    EXPECT_EQ(sensors->list->topLevelItem(1)->text(3), QStringLiteral("21"));

    auto* actions = panel_of<ulvo_trigger_actions_panel>(page, 1054, 76, 81);
    ASSERT_TRUE(actions);
    ASSERT_EQ(actions->list->model()->rowCount(), 2);
    EXPECT_EQ(actions->list->model()->index(0, 0).data().toString(), QStringLiteral("5"));
    // The second column marks an enabled rule with a filled circle and leaves the cell empty for a
    // disabled one.
    EXPECT_EQ(actions->list->model()->index(0, 1).data().toString(), QString(QChar(0x25CF)));
    EXPECT_EQ(actions->list->model()->index(1, 1).data().toString(), QString());
    EXPECT_EQ(actions->list->model()->index(1, 2).data().toString(), QStringLiteral("K\\u00FCche"));

    // Read, then Write with nothing changed: both rules are kept as they are.
    answer("PUT /automations/triggerAction/5", 200, "{}");
    answer("PUT /automations/triggerAction/9", 200, "{}");
    answer("POST /automations/statusQueries/0", 200, "{}");
    answer("POST /automations/statusQueries/1", 200, "{}");
    answer("POST /automations/statusQueries/2", 200, "{}");
    answer("POST /automations/statusQueries/3", 200, "{}");
    answer("POST /automations/triggerAction", 201, R"({"id":21})");
    // The requests of the read are dropped, so the record below starts with the write.
    forget_requests();

    // The user: polling of line 1 on, a new rule, rule 9 edited.
    pick_tab(page, 1053);
    // click, unlike setChecked, acts as the user does, and the page must count as modified after
    // it.
    polling->controls[1].query_status->click();
    EXPECT_TRUE(page.is_modified());
    pick_tab(page, 1054);
    actions->run_editor = [](dali2_ulvo_trigger_actions_dialog& d) {
        d.name->setText(QString::fromUtf8("Neu \u20AC"));
        d.enabled->setChecked(true);
        d.run_target_dialog = [](dali2_ulvo_target_edit_dialog& t) {
            t.lines[1]->setChecked(true);
            return t.take_controls();
        };
        d.add_targets();
        return d.take_controls();
    };
    actions->new_record();
    ASSERT_EQ(actions->list->model()->rowCount(), 3);
    // A rule the gateway has not numbered yet shows an asterisk in place of its id.
    EXPECT_EQ(actions->list->model()->index(2, 0).data().toString(), QStringLiteral("*"));
    page.bus_command(page_command::apply);
    ASSERT_EQ(page.operation_result, 1);
    const std::vector<std::string> sent = request_lines();
    // The order is part of the check: identity first, then the four polling entries, then the
    // rules. Rules with a gateway id, 5 and 9, go out as PUT to that id, and the new one as POST
    // without an id.
    EXPECT_EQ(sent, (std::vector<std::string>{"GET /info", "POST /automations/statusQueries/0",
                                              "POST /automations/statusQueries/1", "POST /automations/statusQueries/2",
                                              "POST /automations/statusQueries/3", "GET /automations/triggerActions",
                                              "PUT /automations/triggerAction/5", "PUT /automations/triggerAction/9",
                                              "POST /automations/triggerAction"}));
    const std::vector<json> seen = requests();
    ASSERT_EQ(seen.size(), 9u);
    EXPECT_EQ(json::parse(seen[1]["body"].get<std::string>()),
              (json{{"delayBetweenQueries", 600}, {"queryStatus", true}, {"queryActualLevel", false}}));
    EXPECT_EQ(json::parse(seen[2]["body"].get<std::string>()),
              (json{{"delayBetweenQueries", 3600}, {"queryStatus", true}, {"queryActualLevel", false}}));
    EXPECT_EQ(json::parse(seen[4]["body"].get<std::string>())["delayBetweenQueries"], 60) << "kept as read";
    EXPECT_EQ(json::parse(seen[7]["body"].get<std::string>())["name"], "K\\u00FCche");
    // The new rule's body has no id field, since the gateway assigns it. The name is sent as UTF-8
    // and the empty source list as an empty array.
    EXPECT_EQ(json::parse(seen[8]["body"].get<std::string>()),
              (json{{"enabled", true}, {"name", "Neu \xE2\x82\xAC"}, {"sources", json::array()},
                    {"targets", {{{"type", "broadcast"}, {"id", 1}}}}}));
    // The id comes from the gateway's 201 answer. A later write can then address the rule by it
    // instead of creating a second one.
    EXPECT_EQ(node().trigger_actions.back().id, 21) << "the gateway's id is kept";
}

// Adds the row to the list's selection, as a ctrl-click does.
static void select_row(QAbstractItemView& list, int row)
{
    // The Select flag without Clear leaves the rows selected before as they are, and Rows extends
    // the selection across the columns.
    list.selectionModel()->select(list.model()->index(row, 0),
                                  QItemSelectionModel::Select | QItemSelectionModel::Rows);
}

TEST_F(UlvoPages, ListEditsAndNetworksThatAreNoGateway)
{
    CommonDeviceMainPage page;
    page.activate(0, network);
    ulvo_trigger_actions_panel panel(&page, &page);
    // The records go straight into the settings, so this test needs no request to the gateway.
    for (int id : {1, 2, 3, 4, 5}) {
        trigger_action r;
        r.id = id;
        r.name = "r" + std::to_string(id);
        node().trigger_actions.push_back(r);
    }
    panel.load_from_settings(0);
    ASSERT_EQ(panel.list->model()->rowCount(), 5);
    int edits = 0;
    panel.run_editor = [&](dali2_ulvo_trigger_actions_dialog& d) {
        ++edits;
        d.name->setText(QStringLiteral("changed"));
        return d.take_controls();
    };
    panel.edit_selected();
    select_row(*panel.list, 0);
    select_row(*panel.list, 2);
    panel.edit_selected();
    EXPECT_EQ(edits, 0) << "none or two selected: nothing";
    // Rows 0 and 2 are still selected, so ids 1 and 3 go. The rows must be taken as they stood
    // before the delete: once row 0 is gone, row 2 would be id 4.
    panel.delete_selected();
    std::vector<int32_t> left;
    for (const auto& r : node().trigger_actions) left.push_back(r.id);
    EXPECT_EQ(left, (std::vector<int32_t>{2, 4, 5}));
    EXPECT_TRUE(panel.modified);
    panel.list->clearSelection();
    // Row 1 is now id 4. An edit changes the record in place and must keep its id, which names the
    // rule on the gateway.
    select_row(*panel.list, 1);
    panel.edit_selected();
    EXPECT_EQ(edits, 1);
    EXPECT_EQ(node().trigger_actions[1].name, "changed");
    EXPECT_EQ(node().trigger_actions[1].id, 4);

    // A network of another kind: the list stays empty, New adds nothing.
    auto plain = std::make_shared<CDALINetwork>();
    // The settings are of the gateway's class on purpose. What makes the panel refuse is the kind
    // of the network, not the class of its settings.
    plain->settings = std::make_shared<Ulvo_device_Settings>();
    CommonDeviceMainPage other;
    other.activate(0, plain);
    ulvo_trigger_actions_panel elsewhere(&other, &other);
    elsewhere.run_editor = [](dali2_ulvo_trigger_actions_dialog& d) {
        d.name->setText(QStringLiteral("x"));
        return d.take_controls();
    };
    elsewhere.load_from_settings(0);
    elsewhere.new_record();
    EXPECT_EQ(elsewhere.list->model()->rowCount(), 0);
    EXPECT_TRUE(dynamic_cast<Ulvo_device_Settings&>(*get_device_settings(*plain)).trigger_actions.empty());
    line_scan_selection_panel polling(&other, &other);
    // The polling panel refuses in the same way: it stores nothing and shows no line.
    EXPECT_FALSE(polling.store_to_settings(0));
    EXPECT_EQ(polling.line_count(), 0);

    // Five lines: the settings hold four entries, four are shown.
    for (int n = 2; n < 5; ++n) network->get_lines().push_back(std::make_shared<KIRT_Websocket_Line>(n));
    line_scan_selection_panel lines(&page, &page);
    lines.load_from_settings(0);
    EXPECT_EQ(lines.line_count(), 4);
    ASSERT_TRUE(lines.store_to_settings(0));
    // Storing marks bits 10 to 13 as valid, one for each of the four entries.
    for (unsigned bit = 10; bit < 14; ++bit) EXPECT_TRUE(node().is_bit_valid(bit)) << bit;
    EXPECT_FALSE(node().polling[3].query_status) << "unread line stored as shown";
    // Going from four shown lines to one checks that the surplus groups are hidden again.
    // isVisibleTo asks whether a group would show with its panel, so the panel itself need not be
    // on screen.
    network->get_lines().resize(1);
    lines.load_from_settings(0);
    EXPECT_EQ(lines.line_count(), 1);
    EXPECT_TRUE(lines.controls[0].group->isVisibleTo(&lines));
    EXPECT_FALSE(lines.controls[1].group->isVisibleTo(&lines));
}

// The list's columns take 10 %, 10 % and 79 % of its client width, rounded
// to whole pixels, at the width the list is shown with and after a resize.
// The trigger action panel takes the full width of its tab's host (width
// code 12), less the panel margin of 12 dialog units, also after a resize.
TEST_F(UlvoPages, TheTriggerActionPanelTakesTheFullWidthOfItsHost)
{
    MultiDeviceMainPage page;
    page.item_kind = 6;
    page.resize(1100, 700);
    page.activate(0, network);
    auto* actions = panel_of<ulvo_trigger_actions_panel>(page, 1054, 76, 81);
    ASSERT_TRUE(actions);
    auto* host = dynamic_cast<base_modular_device_panel*>(page.get_panel(76));
    ASSERT_TRUE(host);
    page.show();
    // The second width checks that the panel follows its host and does not just keep the size it
    // was first given.
    for (const int width : {1000, 1400}) {
        host->resize(width, 500);
        QCoreApplication::processEvents();
        EXPECT_EQ(actions->width(), host->width() - dialog_units_to_pixels_x(actions, 12)) << width;
    }
}

// The general page's panels: the scan panel 20 dialog units high and four
// twelfths of the host's width, the line polling panel at least 49 dialog
// units high and the sensor panel, both across the host's width (less the
// panel margin of 12 dialog units), also after a resize.
TEST_F(UlvoPages, TheGeneralPagePanelsTakeTheirShareOfTheHostsWidth)
{
    MultiDeviceMainPage page;
    page.item_kind = 6;
    page.resize(1100, 700);
    page.activate(0, network);
    auto* scan = panel_of<ulvo_scan_panel>(page, 1053, 75, 82);
    auto* polling = panel_of<line_scan_selection_panel>(page, 1053, 75, 79);
    auto* sensors = panel_of<ulvo_sensor_panel>(page, 1053, 75, 80);
    ASSERT_TRUE(scan && polling && sensors);
    auto* host = dynamic_cast<base_modular_device_panel*>(page.get_panel(75));
    ASSERT_TRUE(host);
    page.show();
    struct share {
        QWidget* panel;
        int twelfths;
    };
    for (const int width : {1000, 1400}) {
        SCOPED_TRACE(width);
        host->resize(width, 600);
        QCoreApplication::processEvents();
        // The expected width is calculated in whole pixels: with 970 pixels of room the scan panel
        // gets 970 * 4 / 12 = 323, and the other two get all 970.
        for (const share& s : {share{scan, 4}, share{polling, 12}, share{sensors, 12}}) {
            const int room = host->width() - dialog_units_to_pixels_x(s.panel, 12);
            EXPECT_EQ(s.panel->width(), room * s.twelfths / 12) << s.panel->metaObject()->className();
        }
        EXPECT_EQ(scan->height(), dialog_units_to_pixels_y(scan, 20));
        EXPECT_GE(polling->height(), dialog_units_to_pixels_y(polling, 49));
    }
}

// Both pages start at their template's 414 x 128 dialog units.
TEST_F(UlvoPages, ThePagesStartAtTheirTemplatesSize)
{
    CommonDeviceMainPage page;
    page.activate(0, network);
    ulvo_pages::dali2_ulvo_general_page general(&page, nullptr);
    ulvo_pages::dali2_ulvo_triger_action_page actions(&page, nullptr);
    // Dialog units are converted for each page by itself, so both keep to their own scale.
    for (QWidget* w : {static_cast<QWidget*>(&general), static_cast<QWidget*>(&actions)})
        EXPECT_EQ(w->size(), QSize(dialog_units_to_pixels_x(w, 414), dialog_units_to_pixels_y(w, 128)));
}

TEST_F(UlvoPages, TheTriggerActionColumnsShareTheListsWidth)
{
    CommonDeviceMainPage page;
    page.activate(0, network);
    ulvo_trigger_actions_panel panel(&page, nullptr);
    // The list is made wider and then narrower, so shrinking the columns is covered too.
    for (const int width : {900, 1300, 700}) {
        SCOPED_TRACE(width);
        panel.resize(width, 400);
        // The qualified call makes sure that QWidget's own show runs, whatever the panel class
        // declares under that name.
        panel.QWidget::show();
        QCoreApplication::processEvents();
        // The viewport's width is the list without its frame and scroll bar, and the shares are
        // taken of that. At 900 pixels the columns get 90, 90 and 711, which leaves 9 free.
        const int client = panel.list->viewport()->width();
        ASSERT_GT(client, 600);
        EXPECT_EQ(panel.list->columnWidth(0), int(std::lround(client * 0.10)));
        EXPECT_EQ(panel.list->columnWidth(1), int(std::lround(client * 0.10)));
        EXPECT_EQ(panel.list->columnWidth(2), int(std::lround(client * 0.79)));
    }
}

// The scan button's information icon 5017: the information picture as a
// square of the button's height.
TEST_F(UlvoPages, TheScanButtonsInformationIconShowsThePicture)
{
    information_picture_library pictures;
    CommonDeviceMainPage page;
    page.activate(0, network);
    ulvo_scan_panel scan(&page, &page);
    scan.QWidget::show();
    info_hint_pic* icon = nullptr;
    for (info_hint_pic* p : scan.findChildren<info_hint_pic*>())
        if (p->property("dlg_item_id").toInt() == 5017) icon = p;
    ASSERT_TRUE(icon);
    EXPECT_TRUE(icon->isVisibleTo(&scan));
    // The side is taken from the button's size hint, so the icon must follow the button's height
    // and not the picture's own size.
    const int side = scan.scan_button->sizeHint().height();
    EXPECT_EQ(icon->size(), QSize(side, side));
    EXPECT_GT(icon->picture_count(), 0) << "the information picture";
}

// Takes the scan through its exits: declined by the user, finished at once, not startable, state
// unreadable, and finished after several polls. The recorded requests show how far each click got.
TEST_F(UlvoPages, ScanAsksFollowsTheGatewayAndReadsTheSensors)
{
    CommonDeviceMainPage page;
    page.activate(0, network);
    ulvo_scan_panel scan(&page, &page);
    // A short period between two polls keeps the test quick.
    scan.poll_period = std::chrono::milliseconds(30);

    // One known device: asked first; No sends no scan.
    answer("GET /devices", 200, R"({"devices":[{"id":1}]})");
    batch_read_active = true;  // boxes answer No
    scan.O_scan_click();
    batch_read_active = false;
    EXPECT_EQ(request_lines(), (std::vector<std::string>{"GET /devices"}));

    // No device list: no question; "not started" ends the wait at the first
    // poll and the sensors are read.
    answer("GET /devices", 404, "");
    answer("POST /dali/scan", 200, "{}");
    answer("GET /dali/scan", 200, R"({"status":"not started","progress":0,"found":0,"foundSensors":0})");
    answer("GET /sensors", 200, sensors_answer);
    forget_requests();
    scan.O_scan_click();
    EXPECT_EQ(request_lines(),
              (std::vector<std::string>{"GET /devices", "POST /dali/scan", "GET /dali/scan", "GET /sensors"}));
    // The request names all four lines although this network has two. An existing installation is
    // kept: it is not a new one, and no addressing is asked for.
    EXPECT_EQ(json::parse(requests()[1]["body"].get<std::string>()),
              (json{{"newInstallation", false}, {"noAddressing", true}, {"useLines", {0, 1, 2, 3}}}));
    ASSERT_EQ(node().sensors.size(), 2u);
    // The sensors are stored in both settings objects, and bit 14 marks the list as valid.
    EXPECT_EQ(bus().sensors, node().sensors);
    EXPECT_TRUE(node().is_bit_valid(14));

    // A scan that cannot start, or whose state cannot be read, changes no list.
    node().sensors.clear();
    answer("POST /dali/scan", 500, "");
    forget_requests();
    scan.O_scan_click();
    // A failed start ends the click at once: the state is not polled and the sensors are not read.
    EXPECT_EQ(request_lines(), (std::vector<std::string>{"GET /devices", "POST /dali/scan"}));
    answer("POST /dali/scan", 200, "{}");
    answer("GET /dali/scan", 500, "");
    forget_requests();
    scan.O_scan_click();
    // A state that cannot be read ends the wait after the first poll, again without reading the
    // sensors.
    EXPECT_EQ(request_lines(), (std::vector<std::string>{"GET /devices", "POST /dali/scan", "GET /dali/scan"}));
    EXPECT_TRUE(node().sensors.empty());

    // A running scan is asked again until it is done.
    answer("GET /dali/scan", 200, R"({"status":"running","progress":40,"found":3,"foundSensors":1})");
    forget_requests();
    // O_scan_click holds the test's thread until the scan ends, so the answer has to change from
    // another thread. It waits for four requests, the device list, the start and two polls, and
    // then reports the scan as done. After about 2 s it does so in any case, so the click cannot
    // wait forever.
    std::thread finisher([this] {
        for (int i = 0; i < 200 && request_lines().size() < 4; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        answer("GET /dali/scan", 200, R"({"status":"done","progress":100,"found":3,"foundSensors":2})");
    });
    scan.O_scan_click();
    // The thread uses the fixture's files and answers, so it is joined before the test goes on
    // with them.
    finisher.join();
    const std::vector<std::string> sent = request_lines();
    // How many polls take place depends on timing, so the test sets a lower bound and checks the
    // last request instead of the whole list.
    ASSERT_GE(sent.size(), 5u);
    EXPECT_EQ(sent.back(), "GET /sensors");
    EXPECT_EQ(node().sensors.size(), 2u);
}

TEST_F(UlvoPages, SensorRefreshShowsWhatTheGatewayGives)
{
    CommonDeviceMainPage page;
    page.activate(0, network);
    ulvo_sensor_panel panel(&page, &page);
    answer("POST /sensors", 200, sensors_answer);
    // The gateway tells no progress of a refresh: its dialog shows a marquee
    // (a bar without a position) under the refresh text.
    bool marquee = false;
    QString shown;
    QTimer watcher;
    // refresh returns only when it is done, so its dialog can be seen only from a timer that fires
    // while it runs. That works because the refresh handles events while it waits.
    QObject::connect(&watcher, &QTimer::timeout, [&] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* d = qobject_cast<CLongOperationProgressDialog*>(w); d && d->isVisible()) {
                // A progress bar with its maximum (and minimum) at 0 is shown by Qt as busy,
                // without a position. The result is kept once seen, as the dialog is gone when
                // refresh returns.
                marquee = marquee || d->progress_bar()->maximum() == 0;
                shown = d->text_label()->text();
            }
    });
    watcher.start(5);
    EXPECT_EQ(panel.refresh(), 2);
    watcher.stop();
    EXPECT_TRUE(marquee);
    EXPECT_EQ(shown, "Sensors refreshing in progress.");
    EXPECT_EQ(request_lines(), (std::vector<std::string>{"POST /sensors"}));
    EXPECT_EQ(requests()[0]["body"], "null");
    EXPECT_EQ(panel.list->topLevelItemCount(), 2);
    EXPECT_EQ(bus().sensors.size(), 2u);

    answer("POST /sensors", 500, "");
    // -1 stands for a failed request and 0 for an answer without sensors. Only the second one
    // empties the list, as the lines below show.
    EXPECT_EQ(panel.refresh(), -1);
    EXPECT_EQ(panel.list->topLevelItemCount(), 2) << "a failed refresh changes nothing";
    answer("POST /sensors", 200, R"({"sensors":[]})");
    EXPECT_EQ(panel.refresh(), 0);
    EXPECT_EQ(panel.list->topLevelItemCount(), 0);
    EXPECT_TRUE(node().sensors.empty());
}

// The gateway's own settings of another class: the sensors a scan or a
// refresh brings have no place to go, so the node's list stays as it was
// (after a scan nothing is reloaded); the refresh still tells the count.
TEST_F(UlvoPages, SensorsGoNowhereWhenTheGatewaysSettingsAreOfAnotherClass)
{
    CommonDeviceMainPage page;
    page.activate(0, network);
    ASSERT_TRUE(node().sensors.empty());
    // Only the network's own settings change class. node() still works afterwards, because
    // get_device_settings gives another object, which is still of the gateway's class.
    network->settings = std::make_shared<BaseDALI2ControlDeviceSettings>();
    answer("GET /devices", 404, "");
    answer("POST /dali/scan", 200, "{}");
    answer("GET /dali/scan", 200, R"({"status":"done","progress":100,"found":1,"foundSensors":2})");
    answer("GET /sensors", 200, sensors_answer);
    answer("POST /sensors", 200, sensors_answer);

    ulvo_scan_panel scan(&page, &page);
    scan.poll_period = std::chrono::milliseconds(30);
    scan.O_scan_click();
    EXPECT_EQ(request_lines().back(), "GET /sensors");
    EXPECT_TRUE(node().sensors.empty());
    EXPECT_FALSE(node().is_bit_valid(14));

    ulvo_sensor_panel panel(&page, &page);
    // The count comes from the gateway's answer and not from the list, so it is 2 although nothing
    // could be stored or shown.
    EXPECT_EQ(panel.refresh(), 2);
    EXPECT_TRUE(node().sensors.empty());
    EXPECT_EQ(panel.list->topLevelItemCount(), 0);
}

// The sensor list's columns take 12, 35, 15, 15 and 18 % of its client
// width, rounded to whole pixels, at the width the list is shown with and
// after a resize.
TEST_F(UlvoPages, TheSensorColumnsShareTheListsWidth)
{
    CommonDeviceMainPage page;
    page.activate(0, network);
    ulvo_sensor_panel panel(&page, nullptr);
    // The shares add up to 95 %: a client width of 1000 gives 120, 350, 150, 150 and 180 pixels
    // and leaves 50 free.
    const double shares[] = {0.12, 0.35, 0.15, 0.15, 0.18};
    for (const int width : {900, 1300, 700}) {
        SCOPED_TRACE(width);
        panel.resize(width, 400);
        panel.QWidget::show();
        QCoreApplication::processEvents();
        const int client = panel.list->viewport()->width();
        ASSERT_GT(client, 600);
        for (int c = 0; c < 5; ++c) EXPECT_EQ(panel.list->columnWidth(c), int(std::lround(client * shares[c]))) << c;
    }
}

// The three general-page panels and the trigger actions panel carry the ids
// of their templates' controls.
TEST_F(UlvoPages, TheGeneralPanelsControlsCarryTheirIds)
{
    CommonDeviceMainPage page;
    page.activate(0, network);
    ulvo_scan_panel scan(&page, nullptr);
    line_scan_selection_panel lines(&page, nullptr);
    ulvo_sensor_panel sensors(&page, nullptr);
    ulvo_trigger_actions_panel actions(&page, nullptr);
    const struct {
        QWidget* panel;
        std::vector<int> ids;
    } cases[] = {
        {&scan, {3050, 5017}},
        {&lines, {1602}},
        {&sensors, {2514, 2504, 1660}},
        {&actions, {2478, 2477, 2135, 2134, 1670}},
    };
    // This checks that a control with the id exists somewhere below the panel, at any depth; its
    // class and text are not looked at.
    for (const auto& c : cases)
        for (int id : c.ids) {
            bool found = false;
            for (QWidget* w : c.panel->findChildren<QWidget*>())
                found = found || w->property("dlg_item_id").toInt() == id;
            EXPECT_TRUE(found) << c.panel->metaObject()->className() << " " << id;
        }
}
