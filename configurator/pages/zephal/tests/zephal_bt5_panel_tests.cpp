// The BT5 group devices' panels: the pairing number (high byte first in
// bank 3 cells 3-4) with the entries refused, and the receiver's group
// (bank 3 cell 5), each marking the page modified on a user's change.

#include <gtest/gtest.h>

#include "configurator/ui/controls.h"
#include "configurator/ui/dialog_template.h"

#include <QComboBox>
#include <QLineEdit>
#include <QGroupBox>
#include <QResizeEvent>
#include <QLabel>
#include <QLayout>
#include <QCoreApplication>

#include "configurator/pages/zephal/tests/zephal_test_bench.h"
#include "configurator/pages/zephal/zephal_bt5_panels.h"
#include "configurator/ui/control_helpers.h"

namespace {

// Drives two dialog panels, one for a pairing number and one for a DALI group, against settings
// held in memory. The bench registers the pages, puts a sub-device into a network with settings
// and a backup copy, activates it in a page and creates a host panel for the page's area. A test
// has make() build a panel by its id in that host, loads it, changes the widget and stores it.
// Results are read from bank 3 of the backup copy or from the widgets.
template <class Settings>
struct bt5_bench {
    // activate() is given just the id and the network, so the device is created there first and
    // holds both settings objects before the page sees it.
    explicit bt5_bench(int type) : b(false)
    {
        install_zephal_pages_once();
        device = b.network->get_or_add_sub_device(type, 12, device_class::dali2_control_device);
        device->type = type;
        device->short_address = 12;
        device->settings = std::make_shared<Settings>();
        device->settings_backup = std::make_shared<Settings>();
        page.activate(device->id, b.network);
        host = std::make_unique<zephal_host_panel>(&page, page.panel_area());
    }
    // Reaches into the backup copy, the one the panels load from and store into. The cast holds
    // because the constructor made that object as Settings.
    DALI2MemoryBank& bank3() { return static_cast<Settings&>(*device->settings_backup).get_memory_bank(3); }
    // The cast gives null when create_panel() yields nothing or a panel of another class. The
    // failure is recorded with the error text, but null still goes back, so a test has to stop
    // itself with an ASSERT.
    template <class Panel>
    Panel* make()
    {
        std::string error;
        auto* p = dynamic_cast<Panel*>(create_panel(Panel::panel_id, host.get(), &error));
        EXPECT_TRUE(p) << error;
        return p;
    }
    // Members are destroyed from the last to the first: the host, which holds pointers to the page
    // and its area, goes before the page, and the bench with the network goes last.
    page_bench b;
    device_ptr device;
    CommonDeviceMainPage page;
    std::unique_ptr<zephal_host_panel> host;
};

}  // namespace

TEST(ZephalBT5Panels, PairingNumber)
{
    bt5_bench<ZephalBT5_Grp_Trm_DeviceSettings> t(428);
    auto* panel = t.make<Zephal_BT5_pairing_panel>();
    ASSERT_TRUE(panel);
    std::vector<std::wstring> said;
    // Takes the place of the message box: the text is collected and answered with OK, so a refused
    // entry does not wait for a user.
    panel->ask = [&](const std::wstring& text, unsigned) {
        said.push_back(text);
        return IDOK;
    };
    // This load must stay ahead of the first bank3() call, as it covers settings in which the bank
    // was not touched yet.
    panel->load_from_settings(0);
    EXPECT_TRUE(panel->edit->text().isEmpty()) << "no bank 3";
    // 0xFF * 256 + 0x00 = 65280; read low byte first it would be 255.
    t.bank3()[3] = 0xFF, t.bank3()[4] = 0x00;
    panel->load_from_settings(0);
    EXPECT_EQ(panel->edit->text(), "65280");
    EXPECT_FALSE(panel->modified);

    // The order counts: 258 is stored as 1 * 256 + 2, and the refused entries after it expect just
    // those cells 0x01, 0x02 to be left in place.
    const struct {
        const char* text;
        bool stored;
        std::vector<uint8_t> cells;
        const wchar_t* message;
    } cases[] = {
        {"65535", true, {0xFF, 0xFF}, nullptr},
        {"0", true, {0x00, 0x00}, nullptr},
        {"258", true, {0x01, 0x02}, nullptr},
        {"65536", false, {0x01, 0x02}, L"Der Wert der Pairing-Nummer sollte zwischen 0 und 65535 liegen!"},
        {"-1", false, {0x01, 0x02}, L"Der Wert der Pairing-Nummer sollte zwischen 0 und 65535 liegen!"},
        {"12a", false, {0x01, 0x02}, L"Ungültige Pairing-Nummer!"},
        // Beyond a 32-bit number the text is no number at all.
        {"99999999999", false, {0x01, 0x02}, L"Ungültige Pairing-Nummer!"},
    };
    for (const auto& c : cases) {
        said.clear();
        panel->edit->setText(c.text);
        EXPECT_EQ(panel->store_to_settings(0), c.stored) << c.text;
        EXPECT_EQ(t.bank3().get_cells(3, 2), c.cells) << c.text;
        EXPECT_EQ(said.empty(), c.message == nullptr) << c.text;
        // A missing message was already reported by the check before; the test for empty keeps
        // front() off an empty vector.
        if (c.message && !said.empty()) EXPECT_EQ(said.front(), c.message);
    }
    // QLineEdit sends textEdited for typing but not for setText(), so the user's change is
    // signalled by hand.
    emit panel->edit->textEdited(QStringLiteral("1"));
    EXPECT_TRUE(panel->modified);
}

TEST(ZephalBT5Panels, ReceiverGroup)
{
    bt5_bench<ZephalBT5_Grp_Rcv_DeviceSettings> t(429);
    auto* panel = t.make<Zephal_BT5_group_panel>();
    ASSERT_TRUE(panel);
    ASSERT_EQ(panel->combo->count(), 16);
    // Group g is held as 0x81 + 2 * g: group 15 gives 0x9F, and the cell 0x87 below is group 3.
    // The even value 0x80 matches no item and leaves index -1.
    EXPECT_EQ(panel->combo->itemData(15).toInt(), 0x81 + 30);
    const struct {
        int cell;  // -1 absent
        int index;
    } cases[] = {{-1, -1}, {0x81, 0}, {0x87, 3}, {0x80, -1}};
    for (const auto& c : cases) {
        if (c.cell < 0) t.bank3()[5].reset();
        else t.bank3()[5] = static_cast<uint8_t>(c.cell);
        panel->load_from_settings(0);
        EXPECT_EQ(panel->combo->currentIndex(), c.index) << c.cell;
    }
    EXPECT_TRUE(panel->store_to_settings(0));
    EXPECT_EQ(t.bank3()[5], optional_byte(0x80)) << "no selection leaves the value the device holds";
    t.bank3()[5].reset();
    panel->load_from_settings(0);
    EXPECT_TRUE(panel->store_to_settings(0));
    EXPECT_FALSE(t.bank3()[5].has_value()) << "a group never read is not made up";
    // setCurrentIndex() does not send activated, so this stores 0x81 + 10 = 0x8B while the panel
    // stays unmodified until the signal is emitted below.
    panel->combo->setCurrentIndex(5);
    EXPECT_TRUE(panel->store_to_settings(0));
    EXPECT_EQ(t.bank3()[5], optional_byte(0x8B));
    EXPECT_FALSE(panel->modified);
    emit panel->combo->activated(2);
    EXPECT_TRUE(panel->modified);

    bt5_bench<ZephalBT5_Grp_Trm_DeviceSettings> transmitter(428);
    auto* other = transmitter.make<Zephal_BT5_group_panel>();
    other->load_from_settings(0);
    EXPECT_FALSE(other->combo->isEnabled()) << "a transmitter has no group";
    EXPECT_FALSE(other->store_to_settings(0));
}

// Both panels are 41 dialog units high and half as wide as their host's
// room (width code 6); the group box covers the panel.
TEST(ZephalBT5Panels, HalfTheHostsRoomAndFortyOneUnitsHigh)
{
    bt5_bench<ZephalBT5_Grp_Rcv_DeviceSettings> t(429);
    // The half-width panels get no fit call in this test, so the host needs its size before they
    // are made.
    t.host->resize(900, 400);
    QWidget* half[] = {t.make<Zephal_BT5_pairing_panel>(), t.make<Zephal_BT5_group_panel>()};
    auto* full = t.make<Zephal_BT5_group_panel>();
    ASSERT_TRUE(half[0] && half[1] && full);
    full->fit_panel_width(12);
    for (QWidget* p : half) {
        SCOPED_TRACE(p->metaObject()->className());
        EXPECT_EQ(p->height(), DeviceSubpageInterface::dialog_units_to_pixels_y(p, 41));
        // The width is doubled before comparing, so a tolerance of 4 lets a half panel be 2 pixels
        // off.
        EXPECT_NEAR(p->width() * 2, full->width(), 4);
        auto* box = p->findChild<QGroupBox*>();
        ASSERT_TRUE(box);
        // The panel is not shown, so the pending layout has to be run before the box's geometry
        // means anything.
        p->layout()->activate();
        EXPECT_EQ(box->geometry(), p->rect()) << "the group box covers the panel";
    }
}

// Every control of the two panels answers its dialog item id.
TEST(ZephalBT5Panels, ControlsCarryTheirDialogIds)
{
    bt5_bench<ZephalBT5_Grp_Rcv_DeviceSettings> t(429);
    const struct {
        QWidget* panel;
        int dialog;
        std::vector<std::pair<int, const char*>> items;  // id, caption ("" for none to check)
    } cases[] = {
        {t.make<Zephal_BT5_pairing_panel>(), 509,
         {{1617, "Informationen zur Gerätekopplung"}, {1616, "Pairing-Nummer:"}, {1565, ""}}},
        {t.make<Zephal_BT5_group_panel>(), 510, {{1618, "Zugewiesene DALI Gruppe"}, {2890, "Gruppe:"}, {2889, ""}}},
    };
    for (const auto& c : cases) {
        ASSERT_TRUE(c.panel);
        EXPECT_EQ(get_dialog_template_id(c.panel), c.dialog);
        for (const auto& [id, text] : c.items) {
            SCOPED_TRACE(id);
            QWidget* item = find_dlg_item(c.panel, id);
            ASSERT_TRUE(item);
            QString caption;
            if (auto* g = qobject_cast<QGroupBox*>(item)) caption = g->title();
            if (auto* l = qobject_cast<QLabel*>(item)) caption = l->text();
            // An empty text marks an input field, which is neither group box nor label and is
            // checked for its id alone.
            if (*text) EXPECT_EQ(caption.toStdString(), text);
        }
    }
}

// Inside the group box, below its caption, one row: the label from 5 dialog
// units in, stretching; the field 4 units after it at its own width; 5 units
// left free at the right; both centred in the row's height.
TEST(ZephalBT5Panels, TheRowTakesLabelFieldAndSpacerWithTheirGaps)
{
    bt5_bench<ZephalBT5_Grp_Rcv_DeviceSettings> t(429);
    t.host->resize(900, 400);
    auto* pairing = t.make<Zephal_BT5_pairing_panel>();
    auto* group = t.make<Zephal_BT5_group_panel>();
    ASSERT_TRUE(pairing && group);
    const struct {
        QWidget* panel;
        QWidget* label;
        QWidget* field;
    } cases[] = {{pairing, pairing->label, pairing->edit}, {group, group->label, group->combo}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.panel->metaObject()->className());
        // Gives the row 40 spare pixels, so the gaps are checked at a width other than the one the
        // panel was made with.
        c.panel->resize(c.panel->width() + 40, c.panel->height());
        // A hidden panel gets its resize when shown: given here.
        QResizeEvent resized(c.panel->size(), c.panel->size());
        // sendEvent() returns after delivery, so the geometries read below are those of the new
        // size.
        QCoreApplication::sendEvent(c.panel, &resized);
        auto* box = c.panel->findChild<QGroupBox*>();
        ASSERT_TRUE(box);
        const int du5 = DeviceSubpageInterface::dialog_units_to_pixels_x(c.panel, 5);
        const int du4 = DeviceSubpageInterface::dialog_units_to_pixels_x(c.panel, 4);
        const QRect label = c.label->geometry(), field = c.field->geometry();
        EXPECT_EQ(box->geometry(), c.panel->rect());
        EXPECT_EQ(label.left(), du5);
        // QRect::right() is the last pixel inside, left + width - 1, hence the + 1 to get the edge
        // where the gap starts.
        EXPECT_EQ(field.left(), label.right() + 1 + du4);
        EXPECT_EQ(field.right() + 1 + du5, box->geometry().right() + 1 - 2) << "the spacer's gap at the right";
        EXPECT_GT(label.top(), 0) << "below the caption";
    }
}
