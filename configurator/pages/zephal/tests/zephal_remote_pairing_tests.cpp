// The remote pairing panel of the multi-controllers (types 478 and 487):
// the slot layout of each type, the pairing numbers the dialog takes, the
// list loaded from bank 8 without empty or cleared slots, and the store
// after a delete that moves the later ids down and clears the freed slot.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QGroupBox>
#include <QLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeWidget>

#include <cmath>

#include "configurator/ui/control_helpers.h"
#include "configurator/ui/dialog_template.h"
#include "configurator/ui/layout.h"

#include "configurator/io/control/zr_settings.h"
#include "configurator/pages/zephal/tests/zephal_test_bench.h"
#include "configurator/pages/zephal/zephal_remote_pairing.h"
#include "configurator/profile/profile_settings.h"

namespace {

// Sets up a device of the given type at short address 9, a page showing it, a host panel and the
// pairing panel under test. Tests write ids into bank 8 through set_slot, let the panel load and
// store them, and read the result back with slot or, for the list, column. The constructor also
// calls install_zephal_pages_once, so a test that builds this bench first needs no other setup
// before it makes widgets.
struct remote_bench {
    explicit remote_bench(int type) : b(false)
    {
        install_zephal_pages_once();
        device = b.network->get_or_add_sub_device(type, 9, device_class::dali2_control_device);
        device->type = type;
        device->short_address = 9;
        device->settings = std::make_shared<DALIZR_NFCDeviceSettings>();
        device->settings_backup = std::make_shared<DALIZR_NFCDeviceSettings>();
        // The type, address and both settings objects are set before this call, which is handed
        // only the device's id and the network to find it in.
        page.activate(device->id, b.network);
        host = std::make_unique<zephal_host_panel>(&page, page.panel_area());
        std::string error;
        panel = dynamic_cast<zephal2_remote_receiver_pairing_panel*>(
            create_panel(zephal2_remote_receiver_pairing_panel::panel_id, host.get(), &error));
        EXPECT_TRUE(panel) << error;
        // The panel's messages land in said and are answered with IDOK at once, so no message box
        // waits for a click. The lambda captures this, so a bench must stay where it was built.
        panel->ask = [this](const std::wstring& text, unsigned) {
            said.push_back(text);
            return IDOK;
        };
    }
    // Bank 8 is taken from settings_backup, not settings: that is the copy load_from_settings(0)
    // and store_to_settings(0) are seen to work on in these tests, so slots written here show up
    // in the list and stored ids can be read back.
    DALI2MemoryBank& bank8() { return static_cast<DALIZR_NFCDeviceSettings&>(*device->settings_backup).get_memory_bank(8); }
    uint32_t slot(unsigned k) { return bank8().get_u32_le({8, static_cast<uint8_t>(*zephal_remote::slot_cell(device->type, k)), 4}, 0); }
    void set_slot(unsigned k, uint32_t id)
    {
        bank8().put_u32_le({8, static_cast<uint8_t>(*zephal_remote::slot_cell(device->type, k)), 4}, id);
    }
    std::vector<QString> column(int c)
    {
        std::vector<QString> out;
        for (int i = 0; i < panel->list->topLevelItemCount(); ++i) out.push_back(panel->list->topLevelItem(i)->text(c));
        return out;
    }

    // The order of the members matters because they are destroyed in reverse: host goes before
    // page, in whose panel area it was created, and b with its network goes last. The plain
    // pointer panel does not own anything; the panel was created with host as its parent.
    page_bench b;
    device_ptr device;
    CommonDeviceMainPage page;
    std::unique_ptr<zephal_host_panel> host;
    zephal2_remote_receiver_pairing_panel* panel = nullptr;
    std::vector<std::wstring> said;
};

}  // namespace

TEST(ZephalRemotePairing, SlotLayoutAndNumbers)
{
    using zephal_remote::slot_cell;
    // A slot is four cells wide, so slot k starts at 5 + 4 * k for type 478 and one cell later for
    // 487. Slot 59 gives 5 + 236 = 241 and 6 + 236 = 242. A 61st slot and a type without a list
    // have no cell.
    EXPECT_EQ(slot_cell(478, 0), 5u);
    EXPECT_EQ(slot_cell(478, 59), 241u);
    EXPECT_EQ(slot_cell(487, 0), 6u);
    EXPECT_EQ(slot_cell(487, 59), 242u);
    EXPECT_FALSE(slot_cell(478, 60));
    EXPECT_FALSE(slot_cell(383, 0));

    // Only plain digits that fit 32 bits pass, and leading zeros are dropped. 0 is refused because
    // it marks an empty slot and 4294967294 (0xFFFFFFFE) because it marks a cleared one, while
    // their neighbours 4294967293 and 4294967295 are ordinary ids. 4294967296 is one past the
    // 32-bit range and must not wrap to 0.
    const struct {
        const wchar_t* text;
        std::optional<uint32_t> id;
    } cases[] = {{L"007", 7},          {L"4294967293", 4294967293u}, {L"4294967296", std::nullopt},
                 {L"12a", std::nullopt}, {L"", std::nullopt},         {L" 5", std::nullopt},
                 {L"+5", std::nullopt},  {L"0", std::nullopt},        {L"4294967294", std::nullopt},
                 {L"4294967295", 4294967295u}};
    for (const auto& c : cases) EXPECT_EQ(zephal_remote::parse_pairing_id(c.text), c.id) << std::wstring(c.text).size();

    // No bench is built in this test, so the application is set up directly; Qt widgets cannot be
    // created before the application object exists.
    page_test_app();
    Zephal2_RemoteReceiver_id_dialog dialog;
    std::vector<std::wstring> said;
    dialog.ask = [&](const std::wstring& text, unsigned) {
        said.push_back(text);
        return IDOK;
    };
    dialog.edit->setText("12a");
    EXPECT_FALSE(dialog.take());
    EXPECT_EQ(said, std::vector<std::wstring>{L"Invalid ID!"});
    // take() can be called again after a refusal, and it leaves the parsed number in id, so "007"
    // arrives as 7.
    dialog.edit->setText("007");
    EXPECT_TRUE(dialog.take());
    EXPECT_EQ(dialog.id, 7u);
}

// The panel is 2 x 60 dialog units high and half as wide as a panel that
// takes the host's whole width; the list and the buttons lie 4 dialog
// units inside the group box's top and bottom. Column "N" takes 0.20 of the
// list's width and "ID" 0.75, in whole pixels, also after a resize.
TEST(ZephalRemotePairing, PanelAndColumnsAreSizedFromTheirHost)
{
    remote_bench r(478);
    r.host->resize(900, 700);
    auto* half = new zephal2_remote_receiver_pairing_panel(&r.page, r.host.get());
    auto* full = new zephal2_remote_receiver_pairing_panel(&r.page, r.host.get());
    full->fit_panel_width(12);
    EXPECT_EQ(half->height(), dialog_units_to_pixels_y(half, 120));
    EXPECT_GT(half->width(), 100);
    // Twice the half width may miss the full width by a few pixels, since each panel is rounded to
    // whole pixels on its own.
    EXPECT_NEAR(half->width() * 2, full->width(), 4);

    // The page, the host and the panel are all shown because a child widget only becomes visible,
    // and gets its real layout, once its ancestors are. The qualified calls pick QWidget's own
    // show.
    r.page.resize(1200, 900);
    r.page.show();
    r.host->QWidget::show();
    half->QWidget::show();
    // The list of widths is built before the first pass, so half->width() is the width the panel
    // gave itself and 620 is a real resize. The second pass proves that the columns follow the
    // list and are not set just once.
    for (const int width : {half->width(), 620}) {
        SCOPED_TRACE(width);
        half->resize(width, half->height());
        // Pending resize and layout events are delivered first, then both layouts are activated,
        // the outer before the inner, because the box's inner layout depends on the size the
        // panel's layout gives the box.
        QCoreApplication::processEvents();
        half->layout()->activate();
        auto* box = half->findChild<QGroupBox*>();
        ASSERT_TRUE(box);
        box->layout()->activate();
        EXPECT_EQ(box->geometry(), half->rect()) << "the group box fills the panel";
        const int dy = dialog_units_to_pixels_y(half, 4);
        const QRect inside = box->contentsRect();
        // Positions are compared with the contents rectangle, which leaves out the box's title and
        // frame. QRect::bottom() is top + height - 1 for both rectangles, so the difference below
        // is the plain gap without a correction of one.
        EXPECT_EQ(half->list->geometry().top() - inside.top(), dy);
        EXPECT_EQ(inside.bottom() - half->list->geometry().bottom(), dy);
        EXPECT_EQ(half->add_button->geometry().top() - inside.top(), dy);
        // The shares refer to the viewport, which excludes the list's frame and any scroll bar. A
        // viewport 302 pixels wide gives lround(60.4) = 60 and lround(226.5) = 227. The minimum
        // width keeps the comparison from passing on columns of almost no width.
        const int list_width = half->list->viewport()->width();
        ASSERT_GT(list_width, 50);
        EXPECT_EQ(half->list->columnWidth(0), static_cast<int>(std::lround(0.20 * list_width)));
        EXPECT_EQ(half->list->columnWidth(1), static_cast<int>(std::lround(0.75 * list_width)));
    }
}

TEST(ZephalRemotePairing, LoadSkipsEmptyAndClearedSlots)
{
    for (const int type : {478, 487}) {
        remote_bench t(type);
        ASSERT_TRUE(t.panel);
        t.set_slot(0, 0);
        t.set_slot(1, 1001);
        t.set_slot(2, 0xFFFFFFFE);
        t.set_slot(3, 1001);  // twice in the bank, listed once
        t.set_slot(4, 0xFFFFFFFF);  // a pairing number like any other
        t.set_slot(59, 2002);
        t.panel->load_from_settings(0);
        // The ids come in slot order, and the slots 5 to 58 that were not set do not end the
        // search before slot 59. Column 0 counts the listed rows, so 2002 from slot 59 is number
        // 3.
        EXPECT_EQ(t.column(1), (std::vector<QString>{"1001", "4294967295", "2002"})) << type;
        EXPECT_EQ(t.column(0), (std::vector<QString>{"1", "2", "3"}));
    }
    remote_bench other(478);
    other.device->type = 383;
    other.set_slot(1, 5);
    other.panel->load_from_settings(0);
    EXPECT_EQ(other.panel->list->topLevelItemCount(), 0) << "another device type";
}

TEST(ZephalRemotePairing, DeleteMovesLaterIdsDown)
{
    remote_bench t(478);
    for (unsigned k = 0; k < 5; ++k) t.set_slot(k, 100 + k);
    t.panel->load_from_settings(0);
    ASSERT_EQ(t.panel->list->topLevelItemCount(), 5);
    // Filling the list from the settings does not count as an edit; only a change by the user sets
    // modified.
    EXPECT_FALSE(t.panel->modified);
    // Row 2 holds 102. Deleting it changes the list alone; the store then writes 103 to slot 2 and
    // 104 to slot 3, and slot 4, whose id has moved down, gets the cleared mark 0xFFFFFFFE.
    t.panel->list->topLevelItem(2)->setSelected(true);
    t.panel->delete_selected();
    EXPECT_TRUE(t.panel->modified);
    EXPECT_EQ(t.column(0), (std::vector<QString>{"1", "2", "3", "4"}));
    EXPECT_EQ(t.column(1), (std::vector<QString>{"100", "101", "103", "104"}));
    ASSERT_TRUE(t.panel->store_to_settings(0));
    EXPECT_EQ(t.slot(2), 103u);
    EXPECT_EQ(t.slot(3), 104u);
    EXPECT_EQ(t.slot(4), 0xFFFFFFFEu);
    EXPECT_FALSE(t.bank8().has_values(*zephal_remote::slot_cell(478, 5), 4)) << "absent slots stay absent";
    t.panel->load_from_settings(0);
    EXPECT_EQ(t.panel->list->topLevelItemCount(), 4) << "the cleared slot is no id";
}

// Every present non-zero slot past the listed ids is cleared on store.
// 0xFFFFFFFF is an id (listed once, stored in list order); empty (0) and
// absent slots stay as they are.
TEST(ZephalRemotePairing, StoreClearsEverySlotPastTheListThatIsNotEmpty)
{
    remote_bench t(487);
    t.set_slot(0, 100);
    t.set_slot(1, 0xFFFFFFFF);
    t.set_slot(2, 0);
    t.set_slot(3, 0xFFFFFFFE);
    t.set_slot(4, 0xFFFFFFFF);
    t.panel->load_from_settings(0);
    // Slot 4 repeats the id of slot 1, so only two ids are listed. Slots 2 to 4 lie past them: the
    // 0 stays, the cleared mark stays, and the repeated id in slot 4 is replaced by the cleared
    // mark.
    ASSERT_EQ(t.column(1), (std::vector<QString>{"100", "4294967295"}));
    ASSERT_TRUE(t.panel->store_to_settings(0));
    EXPECT_EQ(t.slot(0), 100u);
    EXPECT_EQ(t.slot(1), 0xFFFFFFFFu);
    EXPECT_EQ(t.slot(2), 0u);
    EXPECT_EQ(t.slot(3), 0xFFFFFFFEu);
    EXPECT_EQ(t.slot(4), 0xFFFFFFFEu);
    EXPECT_FALSE(t.bank8().has_values(*zephal_remote::slot_cell(487, 5), 4));
    t.panel->load_from_settings(0);
    EXPECT_EQ(t.column(1), (std::vector<QString>{"100", "4294967295"}));
}

TEST(ZephalRemotePairing, AddRefusesDuplicatesAndASixtyFirst)
{
    remote_bench t(487);
    t.panel->load_from_settings(0);
    t.panel->add_entered(42);
    EXPECT_TRUE(t.panel->modified);
    t.panel->add_entered(42);
    // The duplicate is refused with the German text; the next test sets language_id to 1 and
    // expects the English one.
    EXPECT_EQ(t.said, std::vector<std::wstring>{L"ID existiert bereits!"});
    // 42 and the 59 ids 1001 to 1059 fill the list exactly, so 42 ends up in slot 0 and 1059 in
    // slot 59.
    for (uint32_t id = 1; id < 60; ++id) t.panel->add_entered(1000 + id);
    ASSERT_EQ(t.panel->list->topLevelItemCount(), 60);
    t.panel->add_entered(5000);
    EXPECT_EQ(t.panel->list->topLevelItemCount(), 60);
    EXPECT_EQ(t.said.size(), 2u) << "the 61st id is refused with a message";
    ASSERT_TRUE(t.panel->store_to_settings(0));
    EXPECT_EQ(t.slot(0), 42u);
    EXPECT_EQ(t.slot(59), 1059u);
}

TEST(ZephalRemotePairing, TheEnglishProgramRefusesInEnglish)
{
    // The language is a program-wide setting, so it is saved here and put back before the first
    // ASSERT: a failing ASSERT leaves the function and would otherwise carry English into later
    // tests.
    const int language = settings().language_id;
    settings().language_id = 1;
    remote_bench t(478);
    t.panel->load_from_settings(0);
    for (uint32_t id = 1; id <= 60; ++id) t.panel->add_entered(id);
    // The list is already full here, yet 7 is reported as a duplicate: the check for an existing
    // id comes before the check for a free place. 61 is new and so meets the limit.
    t.panel->add_entered(7);
    t.panel->add_entered(61);
    settings().language_id = language;
    ASSERT_EQ(t.said.size(), 2u);
    EXPECT_EQ(t.said[0], L"ID already exists!");
    EXPECT_EQ(t.said[1], L"At most 60 remote controls can be paired.");
    EXPECT_EQ(t.panel->list->topLevelItemCount(), 60);
}

// The panel's and the dialog's controls carry the ids of their templates
// (651 and 652).
TEST(ZephalRemotePairing, ControlsCarryTheirDialogIds)
{
    remote_bench t(478);
    ASSERT_TRUE(t.panel);
    EXPECT_EQ(get_dialog_template_id(t.panel), 651);
    // The cast gives null both for a missing id and for a control of another class, so the ASSERT
    // covers either case before the title is read.
    auto* box = dynamic_cast<QGroupBox*>(find_dlg_item(t.panel, 3218));
    ASSERT_TRUE(box);
    EXPECT_EQ(box->title(), "Pairing");
    EXPECT_EQ(find_dlg_item(t.panel, 1659), t.panel->list);
    EXPECT_EQ(find_dlg_item(t.panel, 1669), t.panel->add_button);
    EXPECT_EQ(find_dlg_item(t.panel, 1670), t.panel->delete_button);
    EXPECT_EQ(t.panel->add_button->text(), QString::fromUtf8("Add…"));
    EXPECT_EQ(t.panel->delete_button->text(), "Delete");

    Zephal2_RemoteReceiver_id_dialog dialog;
    EXPECT_EQ(get_dialog_template_id(&dialog), 652);
    EXPECT_EQ(dialog.windowTitle(), "Device Pairing");
    EXPECT_EQ(find_dlg_item(&dialog, 1565), dialog.edit);
    auto* add = dynamic_cast<QPushButton*>(find_dlg_item(&dialog, 1));
    auto* cancel = dynamic_cast<QPushButton*>(find_dlg_item(&dialog, 2));
    ASSERT_TRUE(add && cancel);
    EXPECT_EQ(add->text(), "Add");
    EXPECT_TRUE(add->isDefault());
    EXPECT_EQ(cancel->text(), "Cancel");
}
