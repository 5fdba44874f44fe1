// The two-level destination rows against a network of the simulated bus:
// what the primary list offers, which secondary entries each kind brings,
// the stored values and the rows of the generic panel.

#include <gtest/gtest.h>

#include "configurator/ui/layout.h"

#include <QCoreApplication>

#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLayout>

#include "configurator/pages/framework/destination_popups.h"
#include "configurator/pages/framework/destination_rows.h"
#include "configurator/pages/framework/main_page.h"
#include "configurator/pages/framework/panels.h"
#include "configurator/pages/framework/tests/page_test_bench.h"
#include "configurator/ui/control_helpers.h"

namespace {

// The rotary NFC list: none 0, broadcast 1, unaddressed 2, group 3, address 4.
const destination_list& nfc() { return destination_choices(destination_list_id::rotary_nfc); }

struct row_bench {
    row_bench()
    {
        page = std::make_unique<CommonDeviceMainPage>();
        page->activate(b.device->id, b.network);
        host = new default_panel(page.get(), page->panel_area());
        row = new prim_secodary_data_panel(host);
    }
    page_bench b;
    std::unique_ptr<CommonDeviceMainPage> page;
    default_panel* host = nullptr;
    prim_secodary_data_panel* row = nullptr;
};

}  // namespace

TEST(DestinationRows, EachKindBringsItsSecondaryEntries)
{
    row_bench t;
    ASSERT_EQ(nfc().size(), 5u);
    t.row->set_items(nfc(), t.b.device);
    ASSERT_EQ(t.row->primary()->count(), 5);
    EXPECT_EQ(t.row->primary()->itemData(4).toInt(), 4);
    EXPECT_EQ(t.row->primary()->currentIndex(), -1) << "nothing stored, nothing selected";
    EXPECT_FALSE(t.row->secondary()->isEnabled());

    const struct {
        int kind;
        int entries;
    } cases[] = {{0, 0}, {1, 0}, {2, 0}, {3, 16}, {4, 64}, {9, 0}};
    for (const auto& c : cases) {
        t.row->set_choice(c.kind, 5);
        EXPECT_EQ(t.row->secondary()->count(), c.entries) << c.kind;
        EXPECT_EQ(t.row->secondary()->isEnabled(), c.entries > 0) << c.kind;
        int kind = 0, number = 0;
        ASSERT_TRUE(t.row->get_choice(kind, number));
        EXPECT_EQ(kind, c.kind == 9 ? -1 : c.kind) << "a value the list does not carry selects nothing";
        EXPECT_EQ(number, c.entries ? 5 : -1) << c.kind;
    }
    // The address list names the network's gear.
    t.row->set_choice(4, 5);
    EXPECT_NE(t.row->secondary()->currentText().toStdWString().find(L"LED driver"), std::wstring::npos)
        << t.row->secondary()->currentText().toStdString();
}

TEST(DestinationRows, AUserChangeRefillsAndTellsTheParent)
{
    row_bench t;
    t.row->set_items(nfc(), t.b.device);
    t.row->set_choice(1, -1);
    t.host->modified = false;
    t.row->primary()->setCurrentIndex(t.row->primary()->findData(3));
    emit t.row->primary()->activated(t.row->primary()->currentIndex());
    EXPECT_EQ(t.row->secondary()->count(), 16);
    EXPECT_TRUE(t.row->secondary()->isEnabled());
    EXPECT_TRUE(t.host->modified) << "the row's parent hears of the change";

    // A list of the row's own choices.
    std::vector<prim_secondary_choice> own{{L"Taste", 0, 0, 5, {{L"links", 7}, {L"rechts", 8}}}};
    t.row->set_items(own, t.b.device);
    t.row->set_choice(0, 8);
    EXPECT_EQ(t.row->primary()->currentText(), "Taste");
    EXPECT_EQ(t.row->secondary()->currentText(), "rechts");

    t.row->disable_controls();
    EXPECT_FALSE(t.row->primary()->isEnabled());
    EXPECT_FALSE(t.row->secondary()->isEnabled());
    t.row->enable_controls();
    EXPECT_TRUE(t.row->secondary()->isEnabled());
}

TEST(DestinationRows, TheGenericPanelExchangesOnePairPerRow)
{
    row_bench t;
    auto* panel = new dali_generic_prim_sec_panel(t.host);
    panel->create_rows_from_list(12, nfc(), t.b.device);
    ASSERT_EQ(panel->row_count(), dali_generic_prim_sec_panel::max_rows);
    panel->create_rows_from_list(3, nfc(), t.b.device);
    ASSERT_EQ(panel->row_count(), 3);

    const std::vector<destination_row_value> values{{-1, 1}, {7, 3}, {12, 4}};
    EXPECT_FALSE(panel->set_row_values({{0, 1}})) << "one value per row or nothing";
    ASSERT_TRUE(panel->set_row_values(values));
    std::vector<destination_row_value> out;
    ASSERT_TRUE(panel->get_row_values(out));
    EXPECT_EQ(out, values);
    panel->refresh_rows();
    ASSERT_TRUE(panel->get_row_values(out));
    EXPECT_EQ(out, values) << "a refresh keeps the selections";
    panel->disable_rows();
    EXPECT_FALSE(panel->row(1)->secondary()->isEnabled());
    panel->enable_rows();
    EXPECT_TRUE(panel->row(1)->secondary()->isEnabled());
}

// Rows start at the margins given (5 and 6 dialog units here) inside the
// panel's frame of 4 horizontal dialog units on every side, stand 2
// (vertical) dialog units apart
// and leave 4 free right of and below them; the panel is the width given
// and as high as its rows with those margins.
TEST(DestinationRows, RowsAreSpacedAndTheirPanelSizedByDialogUnits)
{
    row_bench t;
    auto* panel = new dali_generic_prim_sec_panel(t.host);
    panel->create_rows(3, nfc(), 300, 5, 6, t.b.device);
    t.page->show();
    panel->show();
    QCoreApplication::processEvents();
    const auto du_x = [&](int n) { return dialog_units_to_pixels_x(panel, n); };
    const auto du_y = [&](int n) { return dialog_units_to_pixels_y(panel, n); };
    ASSERT_EQ(panel->row_count(), 3);
    const int h = panel->row(0)->height();
    const int frame_x = du_x(4), frame_y = du_x(4);
    EXPECT_EQ(panel->width(), 300);
    EXPECT_EQ(panel->height(), 3 * h + 2 * du_y(2) + 2 * frame_y + du_y(6) + du_y(4));
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(panel->row(i)->pos(), QPoint(du_x(5), frame_y + du_y(6) + i * (h + du_y(2))));
        EXPECT_EQ(panel->row(i)->width(), 300 - du_x(5) - frame_x - du_x(4));
    }
}

// The panel has its group box 1602: the frame is 4 horizontal dialog
// units on every side (the bottom margin below the rows 4 vertical ones),
// the panel is resized even without margins, and the group box is the
// panel less the frame on each side.
TEST(DestinationRows, TheGroupBoxFrameSizesThePanelAndItsBox)
{
    row_bench t;
    auto* panel = new dali_generic_prim_sec_panel(t.host);
    ASSERT_TRUE(panel->has_group_box());
    const auto du_x = [&](int n) { return dialog_units_to_pixels_x(panel, n); };
    const auto du_y = [&](int n) { return dialog_units_to_pixels_y(panel, n); };
    // A font whose 4 vertical dialog units are not 4 horizontal ones, so
    // that each margin shows which it takes.
    QFont font = panel->font();
    for (int px = 8; px <= 40 && du_x(4) == du_y(4); ++px) {
        font.setPixelSize(px);
        panel->setFont(font);
    }
    ASSERT_NE(du_x(4), du_y(4));
    panel->create_rows(3, nfc(), 300, 0, 0, t.b.device);
    const int step = panel->row(0)->sizeHint().height() + du_y(2);
    EXPECT_EQ(panel->size(), QSize(300, 3 * step - du_y(2) + 2 * du_x(4) + du_y(4)));
    QWidget* box = find_dlg_item(panel, 1602);
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box, static_cast<QWidget*>(panel->group_box()));
    EXPECT_EQ(box->geometry(), QRect(du_x(4), du_x(4), 300 - 2 * du_x(4), panel->height() - 2 * du_x(4)))
        << "the frame stands inside the panel by its margin on every side";
    // A caller that gives no width keeps the panel's width; the height still
    // follows the rows.
    panel->create_rows(2, nfc(), 0, 0, 0, t.b.device);
    EXPECT_EQ(panel->size(), QSize(300, 2 * step - du_y(2) + 2 * du_x(4) + du_y(4)));
}

TEST(DestinationRows, RowsGetTheirIndexAsCaptionUnlessThereIsOne)
{
    row_bench t;
    auto* panel = new dali_generic_prim_sec_panel(t.host);
    panel->create_rows(12, nfc(), 300, 0, 0, t.b.device);
    ASSERT_EQ(panel->row_count(), 10);
    for (int i = 0; i < 10; ++i) EXPECT_EQ(panel->row(i)->caption()->text(), QString::number(i)) << i;
    panel->create_rows(1, nfc(), 300);
    ASSERT_EQ(panel->row_count(), 1);
    EXPECT_TRUE(panel->row(0)->caption()->text().isEmpty());
    panel->row(0)->select_items(3, 5);
    int kind = 0, number = 0;
    ASSERT_TRUE(panel->row(0)->get_selection(kind, number));
    EXPECT_EQ(kind, 3);
    EXPECT_EQ(number, 5) << "the earlier owner's network still fills the rows";
}

// The destination-address popup (268 x 94 dialog units) and the scene
// popup (184 x 52) are borderless, sized in dialog units of their font and
// show their controls whole; a popup() keeps that size.
TEST(DestinationPopups, AreBorderlessAndSizedByDialogUnits)
{
    page_test_app();
    QWidget owner;
    DestinationAddressPopupDialog address(&owner);
    SceneSelectPopupDialog scene(&owner);
    const struct {
        const char* name;
        base_popup_dialog* popup;
        int width, height;
    } cases[] = {{"address", &address, 268, 94}, {"scene", &scene, 184, 52}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(c.popup->has_thin_border());
        EXPECT_EQ(c.popup->contentsMargins(), QMargins());
        const QSize wanted(dialog_units_to_pixels_x(c.popup, c.width), dialog_units_to_pixels_y(c.popup, c.height));
        const QSize need = c.popup->layout()->minimumSize();
        EXPECT_EQ(c.popup->size(), wanted.expandedTo(need));
        EXPECT_GE(c.popup->width(), need.width());
        EXPECT_GE(c.popup->height(), need.height());
        c.popup->show();
        c.popup->adjustSize();
        QCoreApplication::processEvents();
        EXPECT_EQ(c.popup->size(), wanted.expandedTo(need)) << "shown and adjusted";
        for (QWidget* w : c.popup->findChildren<QWidget*>()) {
            if (!w->isVisible()) continue;
            const QRect r(w->mapTo(c.popup, QPoint(0, 0)), w->size());
            EXPECT_TRUE(c.popup->rect().contains(r)) << w->metaObject()->className();
        }
        c.popup->hide();
    }
    // At the program font the dialog-unit size holds the controls.
    EXPECT_EQ(address.width(), dialog_units_to_pixels_x(&address, 268));
    EXPECT_EQ(scene.width(), dialog_units_to_pixels_x(&scene, 184));
}

// The popups' controls carry their dialog item ids: the address rows'
// labels 1147, 1150, 1151, 1152, kind combos 1144, 1355, 1356, 1358 and
// value combos 1357, 1359, 1360, 1361 in group 1424; the scene combo 2436
// in group 1424.
TEST(DestinationPopups, ControlsCarryTheirDialogItemIds)
{
    page_test_app();
    QWidget owner;
    DestinationAddressPopupDialog address(&owner);
    SceneSelectPopupDialog scene(&owner);
    const int labels[4] = {1147, 1150, 1151, 1152}, kinds[4] = {1144, 1355, 1356, 1358},
              values[4] = {1357, 1359, 1360, 1361};
    for (size_t row = 0; row < 4; ++row) {
        EXPECT_EQ(address.kinds[row]->property("dlg_item_id").toInt(), kinds[row]) << row;
        EXPECT_EQ(address.values[row]->property("dlg_item_id").toInt(), values[row]) << row;
        bool found = false;
        for (QLabel* l : address.findChildren<QLabel*>())
            if (l->text() == QString("%1:").arg(row + 1)) found = l->property("dlg_item_id").toInt() == labels[row];
        EXPECT_TRUE(found) << row;
    }
    EXPECT_EQ(address.kinds[0]->parentWidget()->property("dlg_item_id").toInt(), 1424);
    EXPECT_EQ(scene.scene->property("dlg_item_id").toInt(), 2436);
    EXPECT_EQ(scene.scene->parentWidget()->property("dlg_item_id").toInt(), 1424);
}
