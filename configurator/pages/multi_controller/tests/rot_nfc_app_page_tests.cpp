// The rotary NFC button's application tab: one tab per key over the key
// bank (bank 4), the destination and DALI command panels of each key, the
// codecs of the record bytes, and a tab change that stores the key first.

#include <gtest/gtest.h>

#include "configurator/ui/control_helpers.h"
#include "configurator/ui/dialog_template.h"

#include <QResizeEvent>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <functional>
#include <set>
#include <QGroupBox>
#include <QCoreApplication>
#include <QLabel>
#include <QTabBar>

#include <cmath>

#include "configurator/adapters/edit_settings.h"
#include "configurator/adapters/memory_bank_adapter.h"
#include "configurator/io/control/input_family_settings.h"
#include "configurator/settings/settings_factory.h"
#include "configurator/pages/framework/command_destination_panels.h"
#include "configurator/pages/framework/destination_rows.h"
#include "configurator/pages/framework/panels.h"
#include "configurator/pages/framework/tests/page_test_bench.h"
#include "configurator/pages/multi_controller/rot_nfc_button/rot_nfc_app_page.h"
#include "configurator/pages/multi_controller/rot_nfc_button/rot_nfc_key_bank.h"
#include "configurator/pages/multi_controller/rot_nfc_button/rot_nfc_rotary_panels.h"
#include "configurator/pages/multi_device/multi_device_main_page.h"
#include "configurator/pages/multi_device/multi_device_pages.h"
#include "configurator/pages/multi_device/scene_popups.h"
#include "configurator/ui/drawing.h"
#include "configurator/ui/hint_pictures.h"
#include "configurator/ui/layout.h"
#include "configurator/ui/message_boxes.h"
#include "configurator/ui/picture_control.h"
#include "configurator/ui/shared_picture.h"
#include "configurator/ui/window_notice.h"
#include "configurator/profile/profile_settings.h"
#include "configurator/tree/tab_and_dialog_helpers.h"
#include "common/text/text.h"
#include "platform/archive/archive_object.h"

namespace {

constexpr int application_tab = 1027;

TEST(RotNfcKeyBank, DestinationBytesKindsAndRecords)
{
    struct row {
        uint8_t byte;
        destination_row_value value;
        uint8_t back;
        const wchar_t* text;
    };
    const row rows[] = {
        {0, {0, 4}, 0, L"Einzeladresse A0"},        {63, {63, 4}, 63, L"Einzeladresse A63"},
        {64, {0, 3}, 64, L"Gruppe G0"},             {79, {15, 3}, 79, L"Gruppe G15"},
        {80, {0, 0}, 128, L"keine"},                {125, {0, 0}, 128, L"keine"},
        {126, {0, 2}, 126, L"Alle (nicht adressiert)"}, {127, {0, 1}, 127, L"Alle (DALI Broadcast)"},
        {128, {0, 0}, 128, L"keine"},               {255, {0, 0}, 128, L"keine"},
    };
    for (const row& r : rows) {
        EXPECT_EQ(rot_nfc_btn::decode_destination(r.byte), r.value) << int(r.byte);
        EXPECT_EQ(rot_nfc_btn::encode_destination(r.value), r.back) << int(r.byte);
        EXPECT_EQ(rot_nfc_btn::destination_text(r.byte), r.text) << int(r.byte);
    }
    EXPECT_EQ(rot_nfc_btn::encode_destination({16, 3}), 128) << "no group 16";

    EXPECT_EQ(rot_nfc_btn::kind_of(rot_nfc_btn::command_of(1, 200)), 1u);
    EXPECT_EQ(rot_nfc_btn::command_of(1, 200).flags, 0x00);
    EXPECT_EQ(rot_nfc_btn::kind_of(rot_nfc_btn::command_of(2, 5)), 2u);
    EXPECT_EQ(rot_nfc_btn::command_of(3, 5), make_empty_command());
    EXPECT_EQ(rot_nfc_btn::kind_of(make_empty_command()), 0u);

    DRNB_DSet_MemBank bank;
    bank.set(1, rot_nfc_key::flags, 0x0E);
    bank.set_destination_source(9, rot_nfc_key::use_rotary_key);  // key 9 is record 1
    EXPECT_EQ(bank[32 + 3].value(), 0x4E) << "the other bits kept";
    bank.set_fast_turn_mode(0, 1);
    EXPECT_EQ(bank[11].value(), 0x40) << "an absent cell starts from 0";
    bank.set_scene_on_mask(2, 0x1234);
    EXPECT_EQ(bank[64 + 16].value(), 0x34);
    EXPECT_EQ(bank[64 + 17].value(), 0x12);
    EXPECT_FALSE(bank.has_destinations(2));
}

class RotNfcAppPage : public ::testing::Test {
protected:
    void SetUp() override
    {
        page_test_app();
        static const bool installed = [] {
            install_multi_device_pages(platform::archive_classes());
            install_rot_nfc_button_pages();
            // As at start-up: the button's settings class is known by name,
            // so its bank adapters take its settings.
            register_input_family_settings(settings_classes(), platform::archive_classes());
            return true;
        }();
        (void)installed;
        page_services().read_devices_on_select = [] { return false; };
        device = b.network->get_or_add_sub_device(1, 12, device_class::dali2_control_device);
        device->short_address = 12;
        device->type = 430;
        device->settings = std::make_shared<DALIROTNFCBtn_DeviceSettings>();
        memory_bank_adapter(0, device->settings.get()).get_settings_bank(true);
        DALI2MemoryBank& bank = held_bank();
        bank[0] = 0x9F;
        // Rotary key: group 3, broadcast, address 7, none; DALI command RECALL MAX.
        const uint8_t key0[] = {0x22, 67, 127, 7, 130, 5, 0x80};
        for (unsigned i = 0; i < 7; ++i) bank[3 + i] = key0[i];
        // Key 1 uses the rotary key's addresses but keeps its own; GO TO SCENE 2 stored on a long press.
        const uint8_t key1[] = {0x62, 9, 126, 64, 128, 18, 0x80};
        for (unsigned i = 0; i < 7; ++i) bank[32 + 3 + i] = key1[i];
    }
    void open(std::optional<uint8_t> key_count)
    {
        if (key_count) (*memory_bank_adapter(0, device->settings.get()).get_settings_bank(true))[0xA9] = *key_count;
        page = std::make_unique<MultiDeviceMainPage>();
        page->resize(1000, 760);
        page->activate(device->id, b.network);
        ASSERT_TRUE(page->select_tab_by_id(application_tab));
        app = dynamic_cast<DALI_ROT_NFC_Btn_AppPage*>(page->get_panel(DALI_ROT_NFC_Btn_AppPage::subpage_id));
        ASSERT_TRUE(app);
        app->load_from_settings(0);
        destinations = dynamic_cast<dali_rot_nfc_btn_dest_addr_x4_def_panel*>(app->keys()->get_or_create_panel(55).get());
        command = dynamic_cast<dali_rot_nfc_button_dali_command_panel*>(app->keys()->get_or_create_panel(56).get());
        rotary = dynamic_cast<dali_rot_nfc_button_rfunc_panel*>(app->keys()->get_or_create_panel(57).get());
        ASSERT_TRUE(destinations && command && rotary);
    }
    void TearDown() override
    {
        page.reset();
        page_services().read_devices_on_select = nullptr;
    }
    DALI2MemoryBank& held_bank() { return *memory_bank_adapter(4, device->settings.get()).get_settings_bank(true); }
    DALI2MemoryBank& edit_bank() { return *memory_bank_adapter(4, get_device_settings(*device)).get_settings_bank(true); }
    std::vector<destination_row_value> shown_rows() const
    {
        std::vector<destination_row_value> v;
        destinations->rows->get_row_values(v);
        return v;
    }

    page_bench b{false};
    device_ptr device;
    std::unique_ptr<MultiDeviceMainPage> page;
    DALI_ROT_NFC_Btn_AppPage* app = nullptr;
    dali_rot_nfc_btn_dest_addr_x4_def_panel* destinations = nullptr;
    dali_rot_nfc_button_dali_command_panel* command = nullptr;
    dali_rot_nfc_button_rfunc_panel* rotary = nullptr;
};

}  // namespace

TEST_F(RotNfcAppPage, TabsFollowTheKeyCountAndFiveWhileItWasNeverRead)
{
    open(std::nullopt);
    EXPECT_EQ(app->tabs->count(), 5);
    page.reset();
    open(3);
    ASSERT_EQ(app->tabs->count(), 3);
    EXPECT_EQ(app->tabs->tabText(2), QStringLiteral("Taste 3"));
    // Each tab: picture 43, the key index as item data, no id.
    for (int i = 0; i < 3; ++i) {
        tree_util::tab_item item;
        ASSERT_TRUE(tree_util::get_tab_item(app->tabs, i, item));
        EXPECT_EQ(item.image, 43) << i;
        EXPECT_EQ(item.low, i);
        EXPECT_EQ(item.high, -1);
    }
}

// The tab caption is the string table's key text with the key number.
TEST_F(RotNfcAppPage, TabCaptionsComeFromTheStringTable)
{
    string_table_services s;
    s.language_module = [](int id) -> std::optional<std::wstring> {
        if (id == 237) return std::wstring(L"Key %d");
        return std::nullopt;
    };
    install_string_tables(std::move(s));
    open(3);
    install_string_tables({});
    ASSERT_EQ(app->tabs->count(), 3);
    EXPECT_EQ(app->tabs->tabText(0), QStringLiteral("Key 1"));
    EXPECT_EQ(app->tabs->tabText(2), QStringLiteral("Key 3"));
}

// The destination group's caption and the defaults hint's title and text
// are strings 1343, 1356 and 1357 of the string table.
TEST_F(RotNfcAppPage, TheDestinationCaptionAndDefaultsHintComeFromTheStringTable)
{
    string_table_services s;
    s.language_module = [](int id) -> std::optional<std::wstring> {
        switch (id) {
        case 1343: return std::wstring(L"Scope");
        case 1356: return std::wstring(L"/s26/bDefault scope////");
        case 1357: return std::wstring(L"Use the scope of the rotary page.");
        default: return std::nullopt;
        }
    };
    install_string_tables(std::move(s));
    // Key 0 without its fourth destination: the hint keeps its own text.
    held_bank()[7].reset();
    open(3);
    install_string_tables({});
    auto* box = destinations->findChild<QGroupBox*>(QStringLiteral("1602"));
    ASSERT_TRUE(box);
    EXPECT_EQ(box->title(), QStringLiteral("Scope"));
    EXPECT_EQ(destinations->use_default->hint->title(), L"/s26/bDefault scope////");
    EXPECT_EQ(destinations->use_default->hint->text(), L"Use the scope of the rotary page.");
}

// The rotary function's texts: title 1358 and text 1359 of the defaults
// hint, 1360 for the mode label, 624 for a command without a name and 1248
// for a mode the list lacks; the scene captions are strings 1350..1353 and the
// mode captions strings 1344.. of the turn functions, in
// whatever language the program runs.
TEST_F(RotNfcAppPage, TheRotaryFunctionTextsComeFromTheStringTables)
{
    string_table_services s;
    s.language_module = [](int id) -> std::optional<std::wstring> {
        switch (id) {
        case 1358: return std::wstring(L"/s26/bDefaults////");
        case 1359: return std::wstring(L"Use the rotary page's settings.");
        case 1360: return std::wstring(L"Mode:");
        case 624: return std::wstring(L"None");
        case 1248: return std::wstring(L"Unknown");
        case 1350: return std::wstring(L"As On");
        case 1351: return std::wstring(L"As Off");
        case 1352: return std::wstring(L"Skip");
        case 1353: return std::wstring(L"Own choice");
        case 1344: return std::wstring(L"Brightness (fine steps)");
        case 1347: return std::wstring(L"Warm-cold white");
        default: return std::nullopt;
        }
    };
    install_string_tables(std::move(s));
    const int language = settings().language_id;
    settings().language_id = 1;
    // Rotary key: a mode the list lacks, On = DAP 254, Off = the empty
    // command, all scenes as Off.
    DALI2MemoryBank& held = held_bank();
    const uint8_t rest[] = {99, 0x01 | 0x08, 254, 0xFF, 0, 0, 0x00, 0x00, 0xFF, 0xFF};
    for (unsigned i = 0; i < 10; ++i) held[10 + i] = rest[i];
    open(3);
    rotary->load_from_settings(1);  // key 1, key 0 left as read
    {
        // A rotary function panel before its first load shows text 1359.
        dali_rot_nfc_button_rfunc_panel fresh(page.get(), nullptr);
        EXPECT_EQ(fresh.use_default->hint->text(), L"Use the rotary page's settings.");
    }
    install_string_tables({});
    auto* label = rotary->turn->findChild<QLabel*>(QStringLiteral("2992"));
    ASSERT_TRUE(label);
    EXPECT_EQ(label->text(), QStringLiteral("Mode:"));
    QStringList captions;
    for (int i = 0; i < rotary->push->scenes->count(); ++i) captions << rotary->push->scenes->itemText(i);
    EXPECT_EQ(captions, (QStringList{"As On", "As Off", "Skip", "Own choice"}));
    // The operating modes' captions are strings 1344.. of the turn functions.
    QComboBox* modes = rotary->turn->mode;
    EXPECT_EQ(modes->itemText(modes->findData(0)), QStringLiteral("Brightness (fine steps)"));
    EXPECT_EQ(modes->itemText(modes->findData(3)), QStringLiteral("Warm-cold white"));
    EXPECT_EQ(modes->itemText(modes->findData(6)), QStringLiteral("Jalousie")) << "German while the table lacks it";
    ASSERT_FALSE(rotary->use_default->isHidden());
    EXPECT_EQ(rotary->use_default->hint->title(), L"/s26/bDefaults////");
    const std::wstring summary = rotary->use_default->hint->text();
    settings().language_id = language;
    EXPECT_NE(summary.find(L"Mode: /cc00000ff/bUnknown////"), std::wstring::npos) << wstring_to_utf8(summary);
    EXPECT_NE(summary.find(L"OffCmd: /cc00000ff/bNone////"), std::wstring::npos) << wstring_to_utf8(summary);
    EXPECT_NE(summary.find(L"Scene Commands: /cc00000ff/bAs Off////"), std::wstring::npos) << wstring_to_utf8(summary);
}

// The scene popup's picture opens its hint above the picture, the tip at
// 0.82 of its side.
TEST_F(RotNfcAppPage, TheScenePopupHintStandsAboveWithItsTipAtPointEightyTwo)
{
    open(3);
    EXPECT_EQ(rotary->push->scene_picture->placement, 0);
    EXPECT_DOUBLE_EQ(rotary->push->scene_picture->tip_fraction, 0.82);
}

// The scene interpretation popup is made with the push panel but first
// shown when its picture opens it, and then straight beside the picture:
// it never stands on the page at a place of its own.
TEST_F(RotNfcAppPage, TheScenePopupIsFirstShownBesideItsPicture)
{
    struct show_watch : QObject {
        QWidget* watched = nullptr;
        std::vector<QRect> shown_at;
        bool eventFilter(QObject* o, QEvent* e) override
        {
            if (o == watched && e->type() == QEvent::Show) shown_at.push_back(watched->geometry());
            return false;
        }
    } watch;
    open(3);
    page->show();
    QCoreApplication::processEvents();
    ASSERT_TRUE(rotary->push->popup);
    EXPECT_FALSE(rotary->push->popup->isVisible()) << "not shown by the page's opening";
    watch.watched = rotary->push->popup.get();
    watch.watched->installEventFilter(&watch);
    rotary->push->scene_picture->show_popup();
    QCoreApplication::processEvents();
    ASSERT_TRUE(watch.watched->isVisible());
    ASSERT_EQ(watch.shown_at.size(), 1u);
    EXPECT_EQ(watch.shown_at[0], watch.watched->geometry()) << "shown where it stands";
    watch.watched->hide();
    page->hide();
}

// The scene picture's hint names the scenes of the key just loaded, before
// its popup was ever opened: own masks on key 0 and on key 1.
TEST_F(RotNfcAppPage, TheScenePictureHintNamesTheLoadedKeysScenes)
{
    DALI2MemoryBank& held = held_bank();
    const struct {
        int key;
        uint16_t on, off;
        const wchar_t* on_text;
        const wchar_t* off_text;
    } cases[] = {{0, 0x0010, 0x0020, L"Command//: 4\n", L"Command//: 5\n"},
                 {1, 0x0003, 0x0004, L"Command//: 0,1\n", L"Command//: 2\n"}};
    for (const auto& c : cases) {
        const unsigned base = 32u * unsigned(c.key);
        held[base + 10] = 0;  // operating mode 0: the scene choices are offered
        held[base + 16] = uint8_t(c.on & 0xFF);
        held[base + 17] = uint8_t(c.on >> 8);
        held[base + 18] = uint8_t(c.off & 0xFF);
        held[base + 19] = uint8_t(c.off >> 8);
    }
    open(3);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key);
        rotary->load_from_settings(c.key);
        ASSERT_EQ(rotary->push->scenes->currentIndex(), 3) << "own choice of scenes";
        const std::shared_ptr<hint_popup> popup = rotary->push->scene_picture->get_popup();
        ASSERT_TRUE(popup);
        const std::wstring body = popup->hint_texts().second;
        EXPECT_NE(body.find(std::wstring(L"/bOn&nbsp;") + c.on_text), std::wstring::npos) << wstring_to_utf8(body);
        EXPECT_NE(body.find(std::wstring(L"/bOff&nbsp;") + c.off_text), std::wstring::npos) << wstring_to_utf8(body);
    }
}

// The OnCmd selector tells the push panel its changes with tag word 0xFF01,
// the OffCmd selector with 0.
TEST_F(RotNfcAppPage, ThePushSelectorsTellTheirChangesWithTheirTagWords)
{
    open(3);
    struct recorder : QObject {
        std::vector<intptr_t> tags;
        bool eventFilter(QObject*, QEvent* e) override
        {
            if (e->type() == static_cast<QEvent::Type>(QEvent::User + page_message::modified))
                tags.push_back(static_cast<window_notice*>(e)->lparam);
            return false;
        }
    } heard;
    rotary->push->installEventFilter(&heard);
    for (DALICommandSelectionPanel* selector : {rotary->push->on_command, rotary->push->off_command}) {
        QComboBox* combo = selector->command_combo();
        ASSERT_TRUE(combo);
        combo->setCurrentIndex(1);
        emit combo->activated(1);
    }
    rotary->push->removeEventFilter(&heard);
    EXPECT_EQ(heard.tags, (std::vector<intptr_t>{0xFF01, 0}));
}

// The rotary function panel fills the host's width; inside group 2991 the
// defaults row stands 8 dialog units in and 12 down, as wide as the group
// less 2 x 8; the panels below are 4 apart. The turn row is 8 down with the
// boxes 4 below; the push selectors 5 in and 8 down, each half of the
// group less 3 x 5 wide and 2.5 combo heights + 13 high; picture 2586 as
// high as combo 2985.
TEST_F(RotNfcAppPage, TheRotaryFunctionStandsByDialogUnits)
{
    open(3);
    rotary->load_from_settings(1);
    page->show();
    QApplication::processEvents();
    QWidget* w = rotary;
    const auto dx = [w](int u) { return dialog_units_to_pixels_x(w, u); };
    const auto dy = [w](int u) { return dialog_units_to_pixels_y(w, u); };
    const auto in = [](QWidget* child, QWidget* frame) { return QRect(child->mapTo(frame, QPoint(0, 0)), child->size()); };
    int room = 0;
    for (QWidget* p = rotary->parentWidget(); p && !room; p = p->parentWidget())
        if (dynamic_cast<base_modular_device_panel*>(p)) room = p->width();
    ASSERT_GT(room, 0);
    EXPECT_NEAR(rotary->width(), room - dx(12), 1) << "the host's room";

    auto* box = rotary->findChild<QGroupBox*>(QStringLiteral("2991"));
    ASSERT_TRUE(box);
    const QRect content = box->contentsRect();
    const QRect defaults = in(rotary->use_default, box), turn = in(rotary->turn, box), push = in(rotary->push, box);
    ASSERT_FALSE(rotary->use_default->isHidden());
    EXPECT_EQ(defaults.left(), content.left() + dx(8));
    EXPECT_EQ(defaults.top(), content.top() + dy(12));
    EXPECT_EQ(defaults.width(), content.width() - 2 * dx(8));
    EXPECT_EQ(turn.top() - defaults.bottom() - 1, dy(4));
    EXPECT_EQ(push.top() - turn.bottom() - 1, dy(4));
    // The turn and the push panel: the panel's width less 18 units, at the
    // defaults row's left, never past the group's inside less 8 units on
    // each side; the box and its picture fill the defaults row.
    const int inner = std::min(rotary->width() - dx(18), content.width() - 2 * dx(8));
    EXPECT_EQ(turn.width(), inner);
    EXPECT_EQ(push.width(), inner);
    EXPECT_EQ(turn.left(), defaults.left());
    EXPECT_EQ(push.left(), defaults.left());
    const QRect picture = in(rotary->use_default->hint, box);
    EXPECT_NEAR(picture.right(), defaults.right(), 1) << "the box takes the row beside its picture";
    EXPECT_LE(picture.right(), content.right());

    QGroupBox* turn_group = rotary->turn->group;
    const QRect mode = in(rotary->turn->mode, turn_group), step_up = in(rotary->turn->step_up, turn_group);
    const QRect label = in(rotary->turn->mode_label, turn_group);
    EXPECT_EQ(std::min(mode.top(), label.top()), turn_group->contentsRect().top() + dy(8));
    EXPECT_EQ(step_up.top() - std::max(mode.bottom(), label.bottom()) - 1, dy(4));

    QGroupBox* push_group = rotary->push->group;
    const QRect group_content = push_group->contentsRect();
    const QRect on = in(rotary->push->on_command, push_group), off = in(rotary->push->off_command, push_group);
    EXPECT_EQ(on.left(), group_content.left() + dx(5));
    EXPECT_EQ(on.top(), group_content.top() + dy(8));
    EXPECT_EQ(off.top(), on.top());
    EXPECT_EQ(off.right(), group_content.right() - dx(5));
    EXPECT_NEAR(on.width(), (group_content.width() - 3 * dx(5)) / 2, 1);
    EXPECT_NEAR(off.width(), on.width(), 1);
    const int combo = rotary->push->on_command->command_combo()->sizeHint().height();
    EXPECT_EQ(on.height(), static_cast<int>(std::lround(2.5 * combo)) + dy(13));
    EXPECT_EQ(rotary->push->scene_picture->height(), rotary->push->scenes->height());

    // New layouts of the key page (a control shown or hidden asks for one)
    // leave the panel in the host's room.
    for (int i = 0; i < 3; ++i) {
        QEvent request(QEvent::LayoutRequest);
        QCoreApplication::sendEvent(app->keys(), &request);
        QApplication::processEvents();
    }
    EXPECT_NEAR(rotary->width(), room - dx(12), 1) << "after new layouts";
}

// Notice 1185 sent to the page stores the selected key and shows it again;
// a key past the fifth is not stored that way.
TEST_F(RotNfcAppPage, TheStoreNoticeStoresTheSelectedKeyAndShowsItAgain)
{
    open(3);
    window_notice notice(1185, 0, 0);
    EXPECT_TRUE(QCoreApplication::sendEvent(app, &notice));
    DALI2MemoryBank& bank = edit_bank();
    EXPECT_EQ(bank[3].value(), 0xA2) << "destination source 2, kind 2, the function source kept";
    EXPECT_EQ(bank[7].value(), 128) << "130 reads and stores as no destination";
    EXPECT_EQ(shown_rows(), (std::vector<destination_row_value>{{3, 3}, {-1, 1}, {7, 4}, {-1, 0}}));
    EXPECT_EQ(app->tabs->currentIndex(), 0);

    page.reset();
    open(7);
    app->tabs->setCurrentIndex(5);
    ASSERT_EQ(app->tabs->currentIndex(), 5);
    window_notice sixth(1185, 0, 0);
    EXPECT_FALSE(QCoreApplication::sendEvent(app, &sixth));
}

TEST_F(RotNfcAppPage, TheRotaryKeyShowsItsRecordAndOffersNoDefaults)
{
    open(3);
    // Rows of a kind without a number give none (-1).
    const std::vector<destination_row_value> expected{{3, 3}, {-1, 1}, {7, 4}, {-1, 0}};
    EXPECT_EQ(shown_rows(), expected);
    EXPECT_TRUE(destinations->use_default->isHidden());
    dali_command_record record;
    ASSERT_TRUE(command->command->get_command(record));
    EXPECT_EQ(record.code, 5);
    EXPECT_TRUE(command->long_press_scene->isHidden()) << "RECALL MAX is no scene";
    EXPECT_FALSE(app->modified);
}

TEST_F(RotNfcAppPage, ATabChangeStoresTheKeyAndLoadsTheNext)
{
    open(3);
    // Key 0 stored as it stands: own addresses, RECALL MAX without the long-press bit.
    app->tabs->setCurrentIndex(1);
    DALI2MemoryBank& bank = edit_bank();
    EXPECT_EQ(bank[3].value(), 0xA2) << "destination source 2, kind 2, the function source kept";
    EXPECT_EQ(bank[9].value(), 0x00) << "long press only for a scene";
    EXPECT_EQ(bank[6].value(), 7);
    EXPECT_EQ(bank[7].value(), 128) << "130 reads and stores as no destination";
    EXPECT_EQ(bank[8].value(), 5);

    // Key 1: the default scope checked, its own rows kept (disabled), the scene option shown.
    EXPECT_FALSE(destinations->use_default->isHidden());
    EXPECT_TRUE(destinations->use_default->check->isChecked());
    const std::vector<destination_row_value> own{{9, 4}, {-1, 2}, {0, 3}, {-1, 0}};
    EXPECT_EQ(shown_rows(), own);
    EXPECT_FALSE(command->long_press_scene->isHidden());
    EXPECT_TRUE(command->long_press_scene->isChecked());

    // Clearing the box marks the page modified; the store writes source 2 and keeps the rows.
    destinations->use_default->check->click();
    EXPECT_TRUE(destinations->modified);
    ASSERT_TRUE(app->store_to_settings(0));
    EXPECT_EQ(bank[32 + 3].value(), 0xA2);
    EXPECT_EQ(bank[32 + 4].value(), 9);
    EXPECT_EQ(bank[32 + 9].value(), 0x80);
    EXPECT_EQ(held_bank()[32 + 3].value(), 0x62) << "the device's settings wait for Write";
}

// Asked for a key that has no tab, the page keeps its tab but stores the key
// shown, as before any change of the selection.
TEST_F(RotNfcAppPage, SelectingAKeyWithoutATabStillStoresTheKeyShown)
{
    open(3);
    app->tabs->setCurrentIndex(1);
    destinations->use_default->check->click();  // key 1 takes its own addresses
    app->select_item(6);
    EXPECT_EQ(app->tabs->currentIndex(), 1);
    EXPECT_EQ(edit_bank()[32 + 3].value() >> 6, 2) << "key 1 stored with its own destinations";
}

// Settings that never held the key bank: every key store refuses with the
// adapter's "memory bank adapter: bank not available", no bank is made
// with only the key's cells, and the tab change is refused with that text.
TEST_F(RotNfcAppPage, AMissingKeyBankRefusesTheStoreAndTheTabChange)
{
    device->settings = std::make_shared<DALIROTNFCBtn_DeviceSettings>();
    memory_bank_adapter(0, device->settings.get()).get_settings_bank(true);
    open(3);
    // The rows and the command deliver values, so only the bank can refuse.
    for (int i = 0; i < destinations->rows->row_count(); ++i)
        destinations->rows->row(i)->set_items(destination_choices(destination_list_id::rotary_nfc), device);
    ASSERT_TRUE(destinations->rows->set_row_values({{3, 3}, {-1, 1}, {7, 4}, {-1, 0}}));
    command->command->set_command(rot_nfc_btn::command_of(2, 5));
    const auto no_key_bank = [&] {
        return memory_bank_adapter(4, get_device_settings(*device)).get_existing_settings_bank() == nullptr;
    };
    const std::string refused = "memory bank adapter: bank not available";
    const struct {
        const char* panel;
        DeviceSubpageInterface* store;
    } panels[] = {{"destination", destinations}, {"DALI command", command}, {"rotary function", rotary}};
    for (const auto& p : panels)
        for (const int key : {0, 1}) {
            try {
                p.store->store_to_settings(key);
                ADD_FAILURE() << p.panel << " key " << key << ": stored without a key bank";
            } catch (const std::runtime_error& e) {
                EXPECT_EQ(e.what(), refused) << p.panel << " key " << key;
            }
            EXPECT_TRUE(no_key_bank()) << p.panel << " key " << key;
        }

    app->tabs->setCurrentIndex(1);
    EXPECT_EQ(app->tabs->currentIndex(), 0) << "the tab change is refused";
    EXPECT_NE(page->last_message().find(L"memory bank adapter: bank not available"), std::wstring::npos)
        << wstring_to_utf8(page->last_message());
    EXPECT_TRUE(no_key_bank());
    EXPECT_FALSE(app->store_to_settings(0)) << "the page's store refuses too";
    EXPECT_TRUE(no_key_bank());
}

// A mode chosen while the settings hold no key bank makes none: it would
// hold the one mode cell, and Write would send it over the device's keys.
TEST_F(RotNfcAppPage, AModeChangeWithoutAKeyBankMakesNone)
{
    device->settings = std::make_shared<DALIROTNFCBtn_DeviceSettings>();
    memory_bank_adapter(0, device->settings.get()).get_settings_bank(true);
    open(3);
    rotary->turn->enable_controls();
    rotary->turn->mode->setCurrentIndex(rotary->turn->mode->findData(6));
    EXPECT_EQ(memory_bank_adapter(4, get_device_settings(*device)).get_existing_settings_bank(), nullptr);
}

TEST_F(RotNfcAppPage, TheRotaryFunctionFollowsTheModeAndStoresItsRecord)
{
    DALI2MemoryBank& held = held_bank();
    // Rotary key: brightness 1..100 %, On = DAP 254, Off = OFF, step up and fast turn, scene 0 as On.
    const uint8_t rest[] = {2, 0x09 | 0x20 | 0x40, 254, 0, 8, 254, 0x01, 0x00, 0x00, 0x00};
    for (unsigned i = 0; i < 10; ++i) held[10 + i] = rest[i];
    open(3);
    EXPECT_TRUE(rotary->use_default->isHidden()) << "the rotary key has no defaults";
    EXPECT_EQ(rotary->turn->selected_mode(), 2);
    EXPECT_TRUE(rotary->turn->step_up->isChecked());
    EXPECT_TRUE(rotary->turn->fast_turn->isChecked());
    EXPECT_EQ(rotary->push->scenes->currentIndex(), 3) << "on = 0x0001 reads as advanced";
    EXPECT_FALSE(rotary->push->scene_picture->isHidden());
    dali_command_record on, off;
    ASSERT_TRUE(rotary->push->on_command->get_command(on));
    ASSERT_TRUE(rotary->push->off_command->get_command(off));
    EXPECT_EQ(on, rot_nfc_btn::command_of(1, 254));
    EXPECT_EQ(off, rot_nfc_btn::command_of(2, 0));

    // Blinds: written into the record at once, the turn boxes and the commands hidden.
    rotary->turn->mode->setCurrentIndex(rotary->turn->mode->findData(6));
    EXPECT_EQ(edit_bank()[10].value(), 6);
    EXPECT_TRUE(rotary->turn->step_up->isHidden());
    EXPECT_TRUE(rotary->push->on_command->isHidden());
    EXPECT_FALSE(rotary->push->blinds_notice->isHidden());
    EXPECT_TRUE(rotary->modified);

    // Colour or balance: both commands emptied and stored as kind 0, code 0xFF.
    rotary->turn->mode->setCurrentIndex(rotary->turn->mode->findData(7));
    EXPECT_FALSE(rotary->push->on_command->isHidden());
    rotary->push->scenes->setCurrentIndex(1);
    ASSERT_TRUE(app->store_to_settings(0));
    DALI2MemoryBank& bank = edit_bank();
    EXPECT_EQ(bank[10].value(), 7);
    EXPECT_EQ(bank[11].value() & 0x0F, 0) << "both kinds none";
    EXPECT_EQ(bank[12].value(), 0xFF);
    EXPECT_EQ(bank[13].value(), 0xFF);
    EXPECT_EQ(bank[11].value() & 0xF0, 0x60) << "turn actions kept";
    EXPECT_EQ((bank[3].value() >> 4) & 3, 2) << "function source 2 for the rotary key";
    EXPECT_EQ(bank[16].value(), 0x00);
    EXPECT_EQ(bank[18].value(), 0xFF);
    EXPECT_EQ(bank[19].value(), 0xFF);
}

TEST_F(RotNfcAppPage, TheDeviceGraphicDrawsTheReportedKeysAndHighlightsTheSelectedOne)
{
    std::vector<click_region> areas;
    xml_drawing unread = rot_nfc_btn::device_drawing(device->settings.get(), -1, areas);
    EXPECT_EQ(areas.size(), 3u) << "three keys drawn while the count is unknown";
    EXPECT_EQ(unread.elements.size(), 3u + 2 * 3);

    (*memory_bank_adapter(0, device->settings.get()).get_settings_bank(true))[0xA9] = 5;
    const xml_drawing five = rot_nfc_btn::device_drawing(device->settings.get(), 1, areas);
    ASSERT_EQ(areas.size(), 5u);
    EXPECT_NEAR(areas[0].x_min * 5, 63.88, 1e-3);
    EXPECT_NEAR((areas[1].x_min - areas[0].x_min) * 5, 79.59, 1e-3);
    EXPECT_NEAR(areas[4].x_max * 5, 63.88 + 318.36 + 53.88, 1e-3);
    EXPECT_EQ(areas[3].id, 3);
    const auto* lit = dynamic_cast<const picture_element_path*>(five.elements[3 + 2 * 1].get());
    const auto* plain = dynamic_cast<const picture_element_path*>(five.elements[3].get());
    ASSERT_TRUE(lit && plain);
    EXPECT_EQ(lit->brush->colour, 0xDF0579F8u);
    EXPECT_EQ(plain->brush->colour, 0x9F62A9FFu);
    const auto* number = dynamic_cast<const picture_element_text*>(five.elements[3 + 2 * 1 + 1].get());
    ASSERT_TRUE(number);
    EXPECT_EQ(number->text, L"2");
    EXPECT_EQ(number->colour, 0xFFFF3030u);

    shared_picture picture;
    five.render(picture);
    EXPECT_TRUE(picture.has_image());
}

TEST_F(RotNfcAppPage, TheDeviceGraphicPlateHasARoundPenAndKeyNumbersAreWordTexts)
{
    std::vector<click_region> areas;
    const xml_drawing d = rot_nfc_btn::device_drawing(device->settings.get(), -1, areas);
    const auto* plate = dynamic_cast<const picture_element_path*>(d.elements[0].get());
    ASSERT_TRUE(plate && plate->pen);
    EXPECT_FLOAT_EQ(plate->pen->width, 0.5f);
    EXPECT_EQ(plate->pen->colour, 0x7F202020u);
    // Style bytes 0, 2, 2: solid dash, round cap, round join.
    EXPECT_EQ(plate->pen->dash_style, 0);
    EXPECT_EQ(plate->pen->start_cap, 2);
    EXPECT_EQ(plate->pen->end_cap, 2);
    EXPECT_EQ(plate->pen->line_join, 2);
    const QPen pen = plate->pen->make_qt_pen();
    EXPECT_EQ(pen.joinStyle(), Qt::RoundJoin);
    EXPECT_EQ(pen.capStyle(), Qt::RoundCap);

    // Each key number splits into one word, so its u flag is set.
    const wchar_t* numbers[] = {L"1", L"2", L"3"};
    for (int m = 0; m < 3; ++m) {
        const auto* t = dynamic_cast<const picture_element_text*>(d.elements[3 + 2 * m + 1].get());
        ASSERT_TRUE(t) << m;
        EXPECT_EQ(t->text, numbers[m]);
        EXPECT_TRUE(t->has_placeholders) << "key " << m + 1;
    }
}

TEST_F(RotNfcAppPage, TheTouchBrightnessMapsCodesOneToFive)
{
    open(3);
    d2rot_btn_brightness_panel panel(page.get(), page.get());
    auto bank3 = [&] { return memory_bank_adapter(3, get_device_settings(*device)).get_settings_bank(true); };
    ASSERT_TRUE(panel.store_to_settings(0));
    EXPECT_EQ((*bank3())[3].value(), 1) << "no selection stores 20 %";
    (*bank3())[3] = 3;
    panel.load_from_settings(0);
    EXPECT_EQ(panel.brightness->currentData().toInt(), 60);
    EXPECT_FALSE(panel.modified);
    (*bank3())[3] = 9;
    panel.load_from_settings(0);
    EXPECT_EQ(panel.brightness->currentData().toInt(), 60) << "an unknown code keeps the choice";
    panel.brightness->setCurrentIndex(4);
    EXPECT_TRUE(panel.modified);
    ASSERT_TRUE(panel.store_to_settings(0));
    EXPECT_EQ((*bank3())[3].value(), 5);
}

// A key that takes the rotary key's function keeps its own turn and push
// controls disabled when a change notice reaches the panel while the page
// is not on screen (never shown here, as a page on a hidden tab).
TEST_F(RotNfcAppPage, AKeyUsingTheRotaryFunctionStaysDisabledOnANoticeWhileHidden)
{
    // Key 1: destinations and function taken from the rotary key.
    held_bank()[32 + 3] = uint8_t{0x52};
    open(3);
    app->tabs->setCurrentIndex(1);
    ASSERT_FALSE(rotary->use_default->isHidden());
    ASSERT_TRUE(rotary->use_default->check->isChecked());
    ASSERT_FALSE(rotary->isVisible());
    ASSERT_FALSE(rotary->turn->mode->isEnabled());

    rotary->push->scenes->setCurrentIndex(rotary->push->scenes->currentIndex() == 1 ? 2 : 1);
    EXPECT_TRUE(rotary->modified);
    EXPECT_FALSE(rotary->turn->mode->isEnabled());
    EXPECT_FALSE(rotary->push->scenes->isEnabled());
    EXPECT_FALSE(rotary->push->on_command->isEnabled());
}

// The DALI command panel's selector takes half its group's width less 5
// dialog units, the long-press box below it.
TEST_F(RotNfcAppPage, TheCommandSelectorTakesHalfItsGroupLessFiveDialogUnits)
{
    open(3);
    app->select_item(1);
    command->load_from_settings(1);
    page->show();
    QApplication::processEvents();
    const auto in = [](QWidget* child, QWidget* frame) { return QRect(child->mapTo(frame, QPoint(0, 0)), child->size()); };
    auto* group = command->findChild<QGroupBox*>(QStringLiteral("2990"));
    ASSERT_TRUE(group);
    ASSERT_FALSE(command->long_press_scene->isHidden()) << "key 1 holds GO TO SCENE 2";
    const QRect chooser = in(command->command, group), box = in(command->long_press_scene, group);
    EXPECT_EQ(chooser.width(), group->width() / 2 - dialog_units_to_pixels_x(command, 5));
    EXPECT_GT(box.top(), chooser.bottom()) << "the long-press box below the selector";
}

// The destination rows follow "Defaultwerte verwenden" on every change
// notice, also while the page is not on the screen.
TEST_F(RotNfcAppPage, TheDestinationRowsFollowTheDefaultsBoxWhileHidden)
{
    open(3);
    app->tabs->setCurrentIndex(1);
    ASSERT_FALSE(destinations->isVisible());
    ASSERT_TRUE(destinations->use_default->check->isChecked());
    for (const bool checked : {false, true}) {
        SCOPED_TRACE(checked ? "checked" : "cleared");
        destinations->use_default->check->click();
        ASSERT_EQ(destinations->use_default->check->isChecked(), checked);
        for (int r = 0; r < destinations->rows->row_count(); ++r)
            EXPECT_EQ(destinations->rows->row(r)->primary()->isEnabled(), !checked) << r;
    }
}

// The destination panel: "Defaultwerte verwenden" 9 dialog units in and 16
// down, a fifth of the panel's width less 4 units wide, its text wrapping
// when that is narrower than one line, the picture beside it; the four rows
// right of it with a fifth of the panel's width (taken as dialog units) as
// their left margin and 13 units on top, inside the rows' frame of 4
// units, 2 units apart, as wide as the panel less margin, frame and 4
// units; the panel ends 4 + 4 units below the last row. The rows keep their
// values when the panel's width changes.
TEST_F(RotNfcAppPage, TheDestinationPanelStandsByDialogUnits)
{
    open(3);
    app->tabs->setCurrentIndex(1);
    const std::vector<destination_row_value> own{{9, 4}, {-1, 2}, {0, 3}, {-1, 0}};
    ASSERT_EQ(shown_rows(), own);
    QWidget* w = destinations;
    const auto dx = [w](int u) { return dialog_units_to_pixels_x(w, u); };
    const auto dy = [w](int u) { return dialog_units_to_pixels_y(w, u); };
    const auto in = [w](QWidget* child) { return QRect(child->mapTo(w, QPoint(0, 0)), child->size()); };
    QCheckBox* check = destinations->use_default->check;
    // The width the text takes on one line, as a check box of that font lays it.
    QCheckBox one_line(check->text());
    one_line.setFont(check->font());
    const int one_line_width = one_line.sizeHint().width();
    const int line = check->fontMetrics().lineSpacing();
    page->show();
    std::set<int> widths;
    // The panel takes the page's width less the host's margins.
    for (const int page_width : {1600, 1000, 760}) {
        SCOPED_TRACE(page_width);
        page->resize(page_width, 760);
        QApplication::processEvents();
        const int width = destinations->width();
        widths.insert(width);
        const int fifth = static_cast<int>(std::lround(0.2 * width));
        EXPECT_EQ(in(destinations->use_default).topLeft(), QPoint(dx(9), dy(16)));
        EXPECT_EQ(check->width(), fifth - dx(4));
        const bool wraps = one_line_width > check->width();
        EXPECT_EQ(check->height() >= 2 * line, wraps) << "one line: " << one_line_width;
        const QRect box = in(check), picture = in(destinations->use_default->hint);
        EXPECT_GT(picture.left(), box.right()) << "the picture beside the box";
        EXPECT_LT(picture.top(), box.bottom());
        const int frame = dx(4);
        for (int r = 0; r < 4; ++r) {
            const QRect row = in(destinations->rows->row(r));
            EXPECT_EQ(row.left(), dx(fifth)) << r;
            EXPECT_EQ(row.width(), width - dx(fifth) - frame - dx(4)) << r;
            if (r == 0) EXPECT_EQ(row.top(), frame + dy(13));
            else EXPECT_EQ(row.top(), in(destinations->rows->row(r - 1)).bottom() + 1 + dy(2)) << r;
            EXPECT_GT(row.left(), picture.right()) << "the rows right of the box and its picture";
        }
        EXPECT_EQ(destinations->height(), in(destinations->rows->row(3)).bottom() + 1 + frame + dy(4));
        EXPECT_EQ(shown_rows(), own);
    }
    EXPECT_EQ(widths.size(), 3u);
    const struct {
        int actual, expected;
    } dialogs[] = {{dali_rot_nfc_btn_dest_addr_x4_def_panel::dialog_id, 526},
                   {dali_rot_nfc_button_dali_command_panel::dialog_id, 531},
                   {d2rot_btn_brightness_panel::dialog_id, 656},
                   {use_default_panel::dialog_id, 530}};
    for (const auto& d : dialogs) EXPECT_EQ(d.actual, d.expected);
}

namespace {
// A parent that counts the relayout notices (1184) it receives.
class relayout_counter : public QWidget {
public:
    int relayouts = 0;

protected:
    bool event(QEvent* e) override
    {
        if (e->type() == static_cast<QEvent::Type>(QEvent::User + page_message::relayout)) ++relayouts;
        return QWidget::event(e);
    }
};
}  // namespace

// Made, the rotary function panel asks its parent (the modular key page) to
// lay its panels out again with notice 1184.
TEST_F(RotNfcAppPage, TheRotaryFunctionPanelAsksItsParentToLayOutAgain)
{
    open(3);
    relayout_counter parent;
    auto* made = new dali_rot_nfc_button_rfunc_panel(page.get(), &parent);
    QCoreApplication::processEvents();
    EXPECT_EQ(parent.relayouts, 1);
    delete made;
}

// The panels' controls carry their dialog ids as the program's other pages do.
TEST_F(RotNfcAppPage, TheControlsCarryTheirDialogIds)
{
    open(3);
    const auto id_of = [](const QWidget* w) { return w ? w->property("dlg_item_id").toInt() : -1; };
    EXPECT_EQ(id_of(rotary->turn->mode_label), 2992);
    EXPECT_EQ(id_of(rotary->turn->mode), 2984);
    EXPECT_EQ(id_of(rotary->turn->step_up), 2982);
    EXPECT_EQ(id_of(rotary->turn->fast_turn), 2053);
    EXPECT_EQ(id_of(rotary->push->blinds_notice), 3030);
    EXPECT_EQ(id_of(rotary->push->scene_label), 3031);
    EXPECT_EQ(id_of(rotary->push->scenes), 2985);
    EXPECT_EQ(id_of(rotary->push->scene_picture), 2586);
    d2rot_btn_brightness_panel panel(page.get(), page.get());
    EXPECT_EQ(id_of(panel.brightness), 3366);
    EXPECT_EQ(get_dialog_template_id(&panel), 656);
    EXPECT_EQ(get_dialog_template_id(destinations), 526);
    EXPECT_EQ(get_dialog_template_id(command), 531);
    EXPECT_EQ(get_dialog_template_id(rotary), 532);
    EXPECT_EQ(get_dialog_template_id(rotary->turn), 527);
    EXPECT_EQ(get_dialog_template_id(rotary->push), 528);
    for (int id : {1602, 3365}) EXPECT_NE(find_dlg_item(&panel, id), nullptr) << id;
    for (int id : {1602, 2987, 2988}) EXPECT_NE(find_dlg_item(destinations, id), nullptr) << id;
    EXPECT_EQ(get_dialog_template_id(destinations->use_default), 530);
    for (int id : {2990, 3032}) EXPECT_NE(find_dlg_item(command, id), nullptr) << id;
    // The long-press text runs onto further lines in a narrow panel.
    QWidget* long_press = find_dlg_item(command, 3032);
    ASSERT_TRUE(long_press && long_press->hasHeightForWidth());
    EXPECT_GT(long_press->heightForWidth(120), long_press->heightForWidth(2000));
}

// The key tabs page is dialog 447 in Segoe UI 9 points (its dialog units are
// measured in that font), the key page below it dialog 491.
TEST_F(RotNfcAppPage, TheKeyTabsPageIsItsDialogInSegoeUiNine)
{
    open(3);
    EXPECT_EQ(get_dialog_template_id(app), 447);
    EXPECT_EQ(app->font().family(), QStringLiteral("Segoe UI"));
    EXPECT_EQ(app->font().pointSize(), 9);
    EXPECT_EQ(get_dialog_template_id(app->keys()), 491);
}

// The key tabs stand 4 dialog units in and 8 down, as wide as the page less
// 5 units on each side; the key page 5 in from the tabs' left and 17 below
// their top, as wide as the tabs less 5 units on each side; the page is
// 412 x 430 units, or ends 4 units below a key page that reaches lower.
TEST_F(RotNfcAppPage, TheTabsAndTheKeyPageStandByDialogUnits)
{
    open(3);
    page->show();
    QApplication::processEvents();
    // A load ends the page 4 units below the key page, shorter than its
    // 430-unit dialog as well.
    app->load_from_settings(0);
    const auto dx = [this](int u) { return dialog_units_to_pixels_x(app, u); };
    const auto dy = [this](int u) { return dialog_units_to_pixels_y(app, u); };
    const QRect tabs = app->tabs->geometry();
    const QRect keys = QRect(app->keys()->mapTo(app, QPoint(0, 0)), app->keys()->size());
    ASSERT_LT(app->tabs->height(), dy(17)) << "the key page below the tab captions";
    const struct {
        const char* what;
        int actual, expected;
    } rows[] = {
        {"tabs left", tabs.left(), dx(4)},
        {"tabs top", tabs.top(), dy(8)},
        {"tabs width", tabs.width(), app->width() - 2 * dx(5)},
        {"keys left", keys.left(), tabs.left() + dx(5)},
        {"keys top", keys.top(), tabs.top() + dy(17)},
        {"keys width", keys.width(), tabs.width() - 2 * dx(5)},
        {"page height", app->height(), keys.bottom() + 1 + dy(4)},
    };
    for (const auto& r : rows) EXPECT_EQ(r.actual, r.expected) << r.what;
    EXPECT_GE(app->width(), dx(412));
    // A key page not yet laid out is 414 x 128 units.
    const dali_rot_nfc_button_page fresh(page.get(), page.get());
    EXPECT_EQ(fresh.size(), QSize(dialog_units_to_pixels_x(&fresh, 414), dialog_units_to_pixels_y(&fresh, 128)));
}

// Every edit of a key's panels marks the panel that holds it modified: a
// destination row, the DALI command and its long-press box, the turn boxes
// and the push commands.
TEST_F(RotNfcAppPage, EveryKeyEditMarksItsPanel)
{
    open(3);
    app->tabs->setCurrentIndex(1);
    const auto pick = [](QComboBox* combo) {
        const int next = combo->currentIndex() == 1 ? 2 : 1;
        combo->setCurrentIndex(next);
        emit combo->activated(next);
    };
    const struct {
        const char* what;
        DeviceSubpageInterface* panel;
        std::function<void()> edit;
    } cases[] = {
        {"destination row", destinations, [&] { pick(destinations->rows->row(0)->primary()); }},
        {"DALI command", command, [&] { pick(command->command->command_combo()); }},
        {"long press", command, [&] { command->long_press_scene->click(); }},
        {"ON AND STEP UP", rotary, [&] { rotary->turn->step_up->click(); }},
        {"fast turn", rotary, [&] { rotary->turn->fast_turn->click(); }},
        {"OnCmd", rotary, [&] { pick(rotary->push->on_command->command_combo()); }},
        {"OffCmd", rotary, [&] { pick(rotary->push->off_command->command_combo()); }},
    };
    for (const auto& c : cases) {
        destinations->modified = command->modified = rotary->modified = false;
        // The key's own controls, not the rotary key's defaults.
        if (destinations->use_default->check->isChecked()) destinations->use_default->check->click();
        if (rotary->use_default->check->isChecked()) rotary->use_default->check->click();
        destinations->modified = command->modified = rotary->modified = false;
        c.edit();
        EXPECT_TRUE(c.panel->modified) << c.what;
    }
}
