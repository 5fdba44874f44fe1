// The command editor and the destination address editor the device pages
// embed: the record a chosen command gives back, the notice a user's choice
// sends to the panel that holds it, and the address bytes of the rows
// against a network of the simulated bus.

#include <gtest/gtest.h>

#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QSpinBox>

#include "configurator/pages/framework/command_destination_panels.h"
#include "configurator/pages/framework/main_page.h"
#include "configurator/pages/framework/panels.h"
#include "configurator/pages/framework/static_tables.h"
#include "configurator/pages/framework/tests/page_test_bench.h"

namespace {

// The panel that holds an editor, recording the values of each notice.
class notice_host : public default_panel {
public:
    using default_panel::default_panel;
    // One pair for each notice, in order of arrival: wparam first, lparam second. The tests read
    // the first as the editor's form number and the second as the tag its constructor was given.
    std::vector<std::pair<int, int>> notices;

protected:
    // Records the notice, then still hands it to the base class. An override that returned early
    // would swallow it, and the checks of the holder's modified flag would no longer see the
    // panel's normal handling.
    bool event(QEvent* e) override
    {
        if (auto* n = dynamic_cast<panel_change_notice*>(e)) notices.emplace_back(n->wparam, n->lparam);
        return default_panel::event(e);
    }
};

// Member order matters here: the page is declared after the bench whose device and network it
// uses, so it is destroyed first. The host is a plain pointer because the page's panel area is its
// parent widget.
struct editor_bench {
    // The page is activated before the host is made, so an editor placed in the host finds a
    // device and a network from its first moment.
    editor_bench()
    {
        page = std::make_unique<CommonDeviceMainPage>();
        page->activate(b.device->id, b.network);
        host = new notice_host(page.get(), page->panel_area());
    }
    page_bench b;
    std::unique_ptr<CommonDeviceMainPage> page;
    notice_host* host = nullptr;
};

// 999, OFF, RECALL MAX, RECALL MIN, GO TO LAST ACTIVE LEVEL, GO TO SCENE
// 0..15, then a device command of kind 8 with code 1.
std::vector<command_choice> room_panel_list()
{
    // Positions in this list matter to the tests, since the combo keeps them as item data: 999
    // stands at 0, the scenes at 5 to 20, and the device command at 5 + 16 = 21. The combo itself
    // has one entry more, for no command.
    std::vector<command_choice> list;
    for (const int n : {999, 0, 5, 6, 10}) list.push_back({std::nullopt, n, std::nullopt});
    for (int n = 16; n < 32; ++n) list.push_back({std::nullopt, n, std::nullopt});
    list.push_back({special_command{1, 8, 985, 0}, std::nullopt, std::nullopt});
    return list;
}

// The default kind of -1 means that no device kind is given. One case below relies on it: code 1
// with flags 0x20 goes in with kind -1 and comes back with kind 8, taken from the matching list
// entry.
dali_command_record record(uint8_t code, uint8_t flags, std::vector<uint8_t> bytes = {}, int32_t kind = -1)
{
    return {code, flags, std::move(bytes), kind};
}

}  // namespace

TEST(CommandSelectionPanel, TheShownCommandComesBackAsItsRecord)
{
    editor_bench t;
    auto* panel = new DALICommandSelectionPanel(room_panel_list(), 7, t.host);
    dali_command_record out;
    EXPECT_FALSE(panel->get_command(out)) << "a new panel has nothing selected";
    EXPECT_EQ(panel->command_combo()->count(), 23) << "none, 21 commands and the device command";

    // The expected flags follow one pattern: 0x40 on a standard command, 0x20 on a device command,
    // neither on a direct level, and 0x80 with the fade number in the low bits. So 0xC3 on command
    // 5, which does not fade, loses 0x80 and the 3 and leaves 0x40.
    const struct {
        const char* what;
        bool with_fade_option;
        dali_command_record in;
        bool valid;
        dali_command_record expected;
    } cases[] = {
        {"no command", false, record(0xFF, 0x40), true, record(0xFF, 0x40)},
        {"RECALL MAX LEVEL", false, record(5, 0x40), true, record(5, 0x40)},
        {"a command that does not fade drops fade bits", true, record(5, 0xC3), true, record(5, 0x40)},
        {"GO TO SCENE 3 with fade 7", true, record(19, 0xC7), true, record(19, 0xC7)},
        {"fade bits only with the option", false, record(19, 0xC7), true, record(19, 0x40)},
        {"direct arc power 120", false, record(120, 0x00), true, record(120, 0x00)},
        {"direct arc power 254 with fade 2", true, record(254, 0x82), true, record(254, 0x82)},
        {"direct arc power 255 (MASK) as a device holds it", false, record(255, 0x00), true, record(255, 0x00)},
        {"device command keeps its bytes", true, record(1, 0x20, {3, 4}, 8), true, record(1, 0x20, {3, 4}, 8)},
        {"device command found by its code", false, record(1, 0x20, {9}), true, record(1, 0x20, {9}, 8)},
        {"a command the list lacks", false, record(7, 0x40), false, {}},
        {"a device kind the list lacks", false, record(2, 0x20, {}, 26), false, {}},
    };
    for (const auto& c : cases) {
        // A new panel for each case, because options can only be added and never taken away, and a
        // selection left by one case could hide a failed set_command in the next.
        auto* p = new DALICommandSelectionPanel(room_panel_list(), 7, t.host);
        if (c.with_fade_option) p->add_options(std::bitset<64>{1u << DALICommandSelectionPanel::fade_option});
        p->set_command(c.in);
        // The values 0x55 occur in no expected record, so a failed read that wrote even part of
        // the record would show.
        dali_command_record got = record(0x55, 0x55);
        ASSERT_EQ(p->get_command(got), c.valid) << c.what;
        if (c.valid) EXPECT_EQ(got, c.expected) << c.what << ": code " << int(got.code) << " flags " << int(got.flags);
        else EXPECT_EQ(got, record(0x55, 0x55)) << c.what << ": a failed read leaves the record";
        delete p;
    }
    EXPECT_TRUE(t.host->notices.empty()) << "only a user's change is told";
}

// The input lists' own entries and the analogue input show their captions
// from the string table, in the list's order after the standard commands.
TEST(CommandSelectionPanel, TheInputListsDeviceEntriesShowTheirCaptions)
{
    editor_bench t;
    program_texts texts;
    const std::vector<std::string> own = {"Go Home",
                                          "Sequenzieller Szenenaufruf",
                                          "Dynamische Szene",
                                          "Save Act Level as Scene",
                                          "Benutzerdefinierte DALI- Befehle",
                                          "DT8 COOLER X3",
                                          "DT8 WARMER X3",
                                          "Makro M8: Send RGB-",
                                          "Makro M9: Send RGB+",
                                          "Verzögertes Ausschalten"};
    for (const bool analogue : {false, true}) {
        auto* panel = new DALICommandSelectionPanel(input_command_choices(analogue), 0, t.host);
        QComboBox* combo = panel->command_combo();
        // The analogue input adds one entry, at combo position 2. The ten own entries are
        // therefore counted from the end, where they stand in both lists.
        ASSERT_EQ(combo->count(), analogue ? 39 : 38) << "none and the list";
        for (int i = 0; i < combo->count(); ++i) EXPECT_FALSE(combo->itemText(i).isEmpty()) << "entry " << i;
        std::vector<std::string> last;
        for (int i = combo->count() - 10; i < combo->count(); ++i) last.push_back(combo->itemText(i).toStdString());
        EXPECT_EQ(last, own) << (analogue ? "with" : "without") << " the analogue input";
        if (analogue) EXPECT_EQ(combo->itemText(2).toStdString(), "Analog Eingang des Potentiometer");
        delete panel;
    }
}

TEST(CommandSelectionPanel, AUserChoiceIsToldToTheHolderWithTheFormNumberAndTag)
{
    editor_bench t;
    auto* panel = new DALICommandSelectionPanel(room_panel_list(), 7, t.host);
    // Only known option bits are taken over: 0b1010 leaves 0b0010. The next call adds bit 0 to
    // that, which gives 0b0011.
    panel->add_options(std::bitset<64>{0b1010});  // bit 3 is not an option
    EXPECT_EQ(panel->options(), std::bitset<64>{0b0010});
    panel->add_options(std::bitset<64>{0b0001});
    EXPECT_EQ(panel->options(), std::bitset<64>{0b0011}) << "options are only added";

    panel->set_command(record(0xFF, 0x40));
    // Cleared after set_command, so that what is checked further down can only come from the
    // user's choices.
    t.host->modified = false;
    QComboBox* combo = panel->command_combo();
    // The caption is looked up by the command's name and not by a fixed text. findText gives -1
    // when nothing matches and entry 0 is no command, so the index must be above 0.
    const int scene3 = combo->findText(QString::fromStdWString([] {
        std::wstring name;
        dali_utilities::DALI::get_command_name(19, name);
        return name;
    }()));
    ASSERT_GT(scene3, 0);
    combo->setCurrentIndex(scene3);
    // setCurrentIndex alone does not emit activated, which Qt keeps for a user's choice. The test
    // has to emit it itself, or the panel would not hear of a choice.
    emit combo->activated(scene3);
    panel->fade_combo()->setCurrentIndex(panel->fade_combo()->findData(4));
    emit panel->fade_combo()->activated(panel->fade_combo()->currentIndex());
    ASSERT_EQ(t.host->notices.size(), 2u);
    EXPECT_EQ(t.host->notices[0], std::make_pair(428, 7));
    EXPECT_TRUE(t.host->modified) << "the holder's page hears of the change";
    EXPECT_FALSE(panel->fade_combo()->isHidden()) << "a scene fades";
    EXPECT_TRUE(panel->level_edit()->isHidden()) << "a scene has no level";

    dali_command_record out;
    ASSERT_TRUE(panel->get_command(out));
    // Command 19 is scene 3. The flags are 0x40 for a standard command, 0x80 for a fade and the 4
    // chosen in the fade combo: 0xC4.
    EXPECT_EQ(out, record(19, 0xC4));

    // Direct arc power shows the level; a device command shows neither.
    const int dap = combo->findData(0);
    combo->setCurrentIndex(dap);
    emit combo->activated(dap);
    EXPECT_FALSE(panel->level_edit()->isHidden());
    panel->level_edit()->setValue(77);
    // Two notices came from the scene and its fade, the third from choosing direct arc power and
    // the fourth from setValue, which needs no emitted signal.
    EXPECT_EQ(t.host->notices.size(), 4u) << "a level typed in is a change too";
    ASSERT_TRUE(panel->get_command(out));
    // For direct arc power the code is the level itself, and bit 0x40 must be off. With the bit
    // on, 77 would be read as a command number.
    EXPECT_EQ(out.code, 77);
    EXPECT_EQ(out.flags & 0x40, 0);
    const int device_command = combo->findData(21);
    combo->setCurrentIndex(device_command);
    emit combo->activated(device_command);
    EXPECT_TRUE(panel->level_edit()->isHidden());
    EXPECT_TRUE(panel->fade_combo()->isHidden());
    int32_t kind = 0;
    ASSERT_TRUE(panel->get_selected_macro_kind(kind));
    EXPECT_EQ(kind, 8);
}

TEST(CommandSelectionPanel, ANewListKeepsTheCommandAndTellsOfDelayedSwitchOff)
{
    editor_bench t;
    std::vector<command_choice> list = room_panel_list();
    auto* panel = new DALICommandSelectionPanel(list, 0, t.host);
    EXPECT_FALSE(panel->offers_delayed_off());
    panel->set_command(record(20, 0x40));

    // The new list has GO TO SCENE 4 at another place, and delayed switch-off.
    std::vector<command_choice> other{{std::nullopt, 20, std::nullopt},
                                      {special_command{10, delayed_off_command_kind, 1149, 0}, std::nullopt, std::nullopt}};
    // The selection is carried over by command and not by position. Command 20 stood at combo
    // entry 10 in the old list and stands at entry 1 in the new one.
    panel->set_command_list(other);
    EXPECT_TRUE(panel->offers_delayed_off());
    EXPECT_EQ(panel->command_combo()->count(), 3);
    dali_command_record out;
    ASSERT_TRUE(panel->get_command(out));
    EXPECT_EQ(out, record(20, 0x40));

    // A kind-28 entry that also carries a DALI command is no delayed switch-off.
    other[1].dali_command = 0;
    // An optional that holds 0 is still set, as 0 is the command OFF. The kind of the special
    // command alone therefore does not decide.
    panel->set_command_list(other);
    EXPECT_FALSE(panel->offers_delayed_off());

    // The number-list form offers plain commands in list order.
    const int numbers[] = {999, 0, 16};
    auto* plain = new DALICommandSelectionPanel(std::span<const int>(numbers), 0, t.host);
    ASSERT_EQ(plain->command_list().size(), 3u);
    EXPECT_EQ(plain->command_list()[2].dali_command, 16);
    plain->set_group_caption(0);
    plain->set_title("CmdX");
    EXPECT_EQ(plain->group()->title(), "CmdX");
    // Placed by its holder: the room given, or its own height without one.
    const int own = plain->sizeHint().height();
    // A height of 0 asks for the panel's own height, taken from its size hint, while the width of
    // 300 is used as given.
    plain->place_in_parent(QSize(300, 0), true, false);
    EXPECT_EQ(plain->size(), QSize(300, own));
    plain->place_in_parent(QSize(320, own * 2), false, true);
    EXPECT_EQ(plain->size(), QSize(320, own * 2));
    EXPECT_FALSE(plain->isHidden());
    plain->place_in_parent(QSize(320, own), false, true);
    EXPECT_EQ(plain->height(), own) << "a smaller room later is taken too";
    plain->disable_controls();
    EXPECT_FALSE(plain->command_combo()->isEnabled());
    plain->enable_controls();
    EXPECT_TRUE(plain->command_combo()->isEnabled());
}

TEST(DestinationAddressPanel, AddressBytesComeBackAsTheRowsShowThem)
{
    editor_bench t;
    auto* panel = new DALIDestinationAddressPanel(15, t.host);
    panel->set_network_id(t.b.network->id);

    using bytes = std::array<uint8_t, 4>;
    // A group is 0x80 | number << 1 | 1 and a short address number << 1 | 1, so 0x9F is group 15
    // and 0x0B is address 5. A byte of 0 stays empty and does not become address 0, which would be
    // 0x01. The mask 2 | 4 leaves out broadcast, so 0xFF comes back as 0 there.
    const struct {
        const char* what;
        unsigned kinds;
        bytes in;
        bytes out;
    } cases[] = {
        {"broadcast, group 0, address 5, empty", 15, {0xFF, 0x81, 0x0B, 0}, {0xFF, 0x81, 0x0B, 0}},
        {"group 15 and address 63", 15, {0x9F, 0x7F, 0x9F, 0x7F}, {0x9F, 0x7F, 0x9F, 0x7F}},
        {"bytes without the command bit get it", 15, {0xFE, 0x0A, 0x80, 0x00}, {0xFF, 0x0B, 0x81, 0}},
        {"special commands name no destination", 15, {0xA1, 0xA3, 0xC1, 0xFD}, {0, 0, 0, 0}},
        {"a kind the panel does not offer", 2 | 4, {0xFF, 0x83, 0x0D, 0}, {0, 0x83, 0x0D, 0}},
    };
    for (const auto& c : cases) {
        auto* p = new DALIDestinationAddressPanel(c.kinds, t.host);
        p->set_network(t.b.network);
        p->set_address_bytes(c.in);
        // Starts with ones, a value no case expects, so that a byte the panel failed to write is
        // noticed.
        bytes got{1, 1, 1, 1};
        ASSERT_TRUE(p->get_address_bytes(got));
        EXPECT_EQ(got, c.out) << c.what;
        delete p;
    }

    // The rows name the network's devices.
    panel->set_address_bytes({0x0B, 0, 0, 0});
    EXPECT_NE(panel->rows()->row(0)->secondary()->currentText().toStdWString().find(L"LED driver"), std::wstring::npos)
        << panel->rows()->row(0)->secondary()->currentText().toStdString();

    // A row without a chosen group gives 0.
    panel->rows()->row(1)->set_choice(2, -1);
    bytes got{};
    panel->get_address_bytes(got);
    EXPECT_EQ(got, (bytes{0x0B, 0, 0, 0}));

    // Fewer rows shown: the hidden ones keep what they hold.
    panel->set_address_bytes({0x0B, 0x81, 0xFF, 0x13});
    // Hiding rows changes only what is shown. get_address_bytes still gives all four bytes, the
    // last of them 0x13 for address 9.
    panel->set_row_count(2);
    EXPECT_EQ(panel->row_count(), 2);
    EXPECT_TRUE(panel->rows()->row(2)->isHidden());
    EXPECT_FALSE(panel->rows()->row(1)->isHidden());
    panel->get_address_bytes(got);
    EXPECT_EQ(got, (bytes{0x0B, 0x81, 0xFF, 0x13}));
    // A count above the four rows is cut to four.
    panel->set_row_count(9);
    EXPECT_EQ(panel->row_count(), 4);

    panel->set_row_labels({"On", "Off", "Up", "Down"});
    EXPECT_EQ(panel->rows()->row(3)->caption()->text(), "Down");
    // "On" and "Down" differ in length, yet the captions get one common width, which keeps the
    // combos beside them in line.
    EXPECT_EQ(panel->rows()->row(0)->caption()->width(), panel->rows()->row(3)->caption()->width());

    // A user's change reaches the holder.
    t.host->modified = false;
    QComboBox* kind = panel->rows()->row(0)->primary();
    kind->setCurrentIndex(kind->findData(1));
    // As with the command combo, the signal is emitted by hand because a change made in code does
    // not count as a user's choice. Kind 1 is broadcast, hence the byte 0xFF below.
    emit kind->activated(kind->currentIndex());
    EXPECT_TRUE(t.host->modified);
    panel->get_address_bytes(got);
    EXPECT_EQ(got[0], 0xFF);

    panel->disable_controls();
    EXPECT_FALSE(kind->isEnabled());
    panel->enable_controls();
    EXPECT_TRUE(kind->isEnabled());
}
