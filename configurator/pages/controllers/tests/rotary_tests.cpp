// The rotary dimmer: the DALI-2 group frames, its settings' XML, the
// operating-mode dialog and its page offscreen against a simulated 24-bit
// device on the virtual bus.

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QFontMetrics>
#include <QTimer>

#include <atomic>
#include <chrono>

#include <set>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QGroupBox>
#include <QScrollArea>
#include <QVBoxLayout>

#include <pugixml.hpp>

#include "configurator/adapters/adapter_services.h"
#include "configurator/adapters/edit_settings.h"
#include "configurator/io/control/rotary_encoder_io.h"
#include "configurator/io/control/tests/sim24_access.h"
#include "configurator/pages/controllers/controller_pages.h"
#include "configurator/pages/controllers/rotary/rotary_mode_dialog.h"
#include "configurator/ui/dialog_template.h"
#include "configurator/ui/control_helpers.h"
#include "configurator/addressing/address_combos.h"
#include "configurator/pages/controllers/rotary/rotary_page.h"
#include "configurator/pages/controllers/rotary/rotary_variant.h"
#include "configurator/bus/io_operation_lock.h"
#include "configurator/pages/controllers/shared/dali2_group_buttons.h"
#include "configurator/pages/framework/tests/page_fit.h"
#include "configurator/pages/framework/tests/page_test_bench.h"
#include "configurator/ui/picture_control.h"
#include "configurator/ui/picture_registry.h"
#include "configurator/ui/tests/test_png.h"
#include "common/text/text.h"
#include "configurator/ui/message_boxes.h"
#include "platform/archive/archive.h"

namespace {

using frames = std::vector<dali24_frame_bytes>;
// The last byte picks the half and the direction: 0x19 adds to groups 0..15, 0x1A to 16..31, 0x1B
// and 0x1C remove from the same halves. The page tests expect 0x0B, 2 * 5 + 1, as first byte for
// the device at short address 5.
constexpr dali24_frame_bytes add_low{0xFB, 0xFE, 0x19}, add_high{0xFB, 0xFE, 0x1A}, remove_low{0xFB, 0xFE, 0x1B},
    remove_high{0xFB, 0xFE, 0x1C};

// Each changed half needs two frames: 0xC9 carries the 16-bit group mask as high byte, low byte,
// and the command after it applies that mask. The order matters, because the command takes
// whatever mask was loaded last.
TEST(Dali2GroupButtons, FramesForEachHalfThatChanges)
{
    // Both masks are whole 32-bit memberships, not changes; the function under test has to derive
    // the added and removed groups from them.
    struct row {
        uint32_t current, wanted;
        frames expected;
    };
    // Group 20 is bit 4 of the upper half, so the first row loads 0x0010 and uses the high
    // command. In the third row 0x1009 against 0x0009 leaves just 0x1000, group 12, hence bytes 10
    // 00. Equal masks give an empty list.
    const row rows[] = {
        {0, 1u << 20, {{0xC9, 0x00, 0x10}, add_high}},
        {1u << 5, 0, {{0xC9, 0x00, 0x20}, remove_low}},
        {0x0009, 0x1009, {{0xC9, 0x10, 0x00}, add_low}},
        {1u << 20, 0, {{0xC9, 0x00, 0x10}, remove_high}},
        // Adds come before removes, the low half first.
        {0x00010001, 0x00020002, {{0xC9, 0x00, 0x02}, add_low, {0xC9, 0x00, 0x02}, add_high, {0xC9, 0x00, 0x01}, remove_low,
                                  {0xC9, 0x00, 0x01}, remove_high}},
        {0x0F, 0x0F, {}},
    };
    for (const row& r : rows) EXPECT_EQ(dali2_group_change_frames(r.current, r.wanted), r.expected) << std::hex << r.wanted;
}

// The test exports hand-made settings, edits one element of the tree and imports it into a second
// object, so it covers both directions and the elements that must stay out.
TEST(RotaryXml, ModeBanksRoundTripAndMissingBanksAreLeftOut)
{
    DALIROT_DeviceSettings s;
    // The group mask takes parameter cells 0..3 as one 32-bit value, here groups 0, 3 and 20. It
    // is written as hexadecimal text without a prefix, while the mode in cell 6 is written in
    // decimal: 0xA1 becomes "161".
    s.parameters.set_u32(0, 0x00100009);
    s.parameters.cells[6] = 0xA1;
    DDGSettingsBank::set_defaults(s.get_memory_bank(3));
    s.get_memory_bank(3)[8] = 2;  // an OFF kind of neither level nor command
    pugi::xml_document doc;
    pugi::xml_node node = doc.append_child("device-settings");
    s.export_xml(node);  // bank 2 is missing: no exception, no "dt8-mode"
    EXPECT_FALSE(node.child("dt8-mode"));
    EXPECT_STREQ(node.child("groups").text().get(), "100009");
    EXPECT_STREQ(node.child("operating-mode").text().get(), "161");
    const pugi::xml_node dt6 = node.child("dt6-mode");
    ASSERT_TRUE(dt6);
    // The default cell 3 of bank 3 is 0x81, that is 0x80 + 2 * 0 + 1, so it is exported as group
    // 0.
    EXPECT_STREQ(dt6.child("destination-normal").text().get(), "G0");
    EXPECT_STREQ(dt6.child("on-command").text().get(), "5");
    EXPECT_FALSE(dt6.child("off-dap"));
    EXPECT_FALSE(dt6.child("off-command"));

    // The exported tree is changed before the import, so cell 3 has to come from the file; a value
    // kept from the defaults would be 0x81 and not 254.
    dt6.child("destination-normal").text().set("B");
    DALIROT_DeviceSettings back;
    ASSERT_TRUE(back.import_xml(node));
    EXPECT_EQ(back.parameters.get_u32(0), 0x00100009u);
    EXPECT_EQ(back.parameters.cells[6].value(), 0xA1);
    const DALI2MemoryBank& b3 = back.get_memory_bank(3);
    EXPECT_EQ(b3.bank_number(), 3);
    EXPECT_EQ(b3[3].value(), 254) << "broadcast stored as 254";
    // Cell 4 went out as group 1 and comes back as 0x80 + 2 * 1 + 1 = 0x83, the unchanged half of
    // the round trip.
    EXPECT_EQ(b3[4].value(), 0x83);
    // With neither "off-dap" nor "off-command" in the file the importer has no kind to store, so
    // the cell stays empty instead of becoming 0.
    EXPECT_FALSE(b3[8].has_value());
    EXPECT_FALSE(b3[0].has_value()) << "only the cells the file gives";
    EXPECT_EQ(back.get_memory_bank(2)[4].value(), 0) << "a missing element gives destination 0";
}

// Every key of a hand-written file reaches its cell, for the settings class
// of today and for the older one met in old network files.
TEST(RotaryXml, ImportTakesEveryKeyOfBothModeBanks)
{
    // The two banks use different kinds for the same action on purpose: ON is a level in dt8-mode
    // and a command in dt6-mode, OFF and recall the other way round, so both element names of each
    // action are read once.
    const char* xml = R"(<device-settings><validity>1</validity>
        <groups>A0F0</groups><operating-mode>162</operating-mode>
        <dt8-mode><destination-normal>G2</destination-normal><destination-push>A7</destination-push>
          <key-function>3</key-function><on-dap>200</on-dap><off-command>0</off-command>
          <recall-command>6</recall-command><mode>2</mode><max-fade-time>17</max-fade-time></dt8-mode>
        <dt6-mode><destination-normal>B</destination-normal><destination-push>G15</destination-push>
          <key-function>1</key-function><on-command>5</on-command><off-dap>0</off-dap>
          <recall-dap>254</recall-dap><mode>1</mode><max-fade-time>12</max-fade-time></dt6-mode>
        </device-settings>)";
    // Cells 3..13: light and colour destination, key function, then kind and
    // value of ON, OFF and recall (0 level, 1 command), mode, fade.
    const std::vector<uint8_t> dt8{0x85, 0x0F, 3, 0, 200, 1, 0, 1, 6, 2, 17};
    // Traced from the text: B is 0xFE, G15 is 0x80 + 2 * 15 + 1 = 0x9F, key function 1, ON command
    // 5 as 1, 5, OFF level 0 as 0, 0, recall level 254 as 0, 254, then mode 1 and fade 12.
    const std::vector<uint8_t> dt6{0xFE, 0x9F, 1, 1, 5, 0, 0, 0, 254, 1, 12};
    pugi::xml_document doc;
    ASSERT_TRUE(doc.load_string(xml));

    // A failed ASSERT leaves just this lambda, so the caller goes on to the other bank and the
    // other class.
    const auto expect_bank = [](const base_memory_bank& b, const std::vector<uint8_t>& want, const char* which) {
        // The expected vectors begin with cell 3, hence the shift by 3; cells 3..13 need 11
        // values.
        for (unsigned c = 3; c <= 13; ++c) {
            ASSERT_TRUE(b[c].has_value()) << which << " cell " << c;
            EXPECT_EQ(b[c].value(), want[c - 3]) << which << " cell " << c;
        }
    };
    DALIROT_DeviceSettings now;
    ASSERT_TRUE(now.import_xml(doc.child("device-settings")));
    // The older class holds its two mode banks as members rather than by bank number, but it must
    // read the same tree to the same cells.
    DALIDrehgeberDeviceSettings old;
    ASSERT_TRUE(old.import_xml(doc.child("device-settings")));
    // The rows hold references to the common base types, so one loop serves both classes; the two
    // settings objects have to outlive the table.
    struct row {
        const char* name;
        const BaseDALI2DeviceSettings& s;
        const base_memory_bank& dt8_bank;
        const base_memory_bank& dt6_bank;
    } rows[] = {{"DALIROT", now, now.find_bank(2), now.find_bank(3)},
                {"Drehgeber", old, old.first_mode, old.second_mode}};
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        // The text A0F0 is hexadecimal: read as decimal it would fail, and a swapped byte order
        // would show as another value here.
        EXPECT_EQ(r.s.parameters.get_u32(0), 0xA0F0u);
        ASSERT_TRUE(r.s.parameters.cells[6].has_value());
        EXPECT_EQ(r.s.parameters.cells[6].value(), 162);
        expect_bank(r.dt8_bank, dt8, "dt8-mode");
        expect_bank(r.dt6_bank, dt6, "dt6-mode");
    }
}

// A mode bank's numbers are unsigned decimal, the whole text one number, its
// low byte stored; any other text leaves the cell absent.
TEST(RotaryXml, ModeNumbersAreWholeUnsignedDecimals)
{
    // 300 shows the stored low byte: 300 - 256 = 44. The texts with a space, a sign or a 0x prefix
    // would pass a lenient number parser, so they guard against replacing the strict one.
    const struct {
        const char* text;
        std::optional<uint8_t> cell5;
    } cases[] = {{"7", 7}, {"300", 44}, {" 5", std::nullopt}, {" -5", std::nullopt}, {"-5", std::nullopt},
                 {"+5", std::nullopt}, {"5 ", std::nullopt}, {"0x5", std::nullopt}, {"", std::nullopt}};
    for (const auto& c : cases) {
        const std::string xml = std::string("<device-settings><validity>1</validity><dt8-mode><key-function>") + c.text +
                                "</key-function></dt8-mode></device-settings>";
        pugi::xml_document doc;
        // pugixml does not trim text unless asked to, so " 5" and "5 " reach the importer with
        // their spaces; parse_ws_pcdata also keeps text that consists of spaces alone.
        ASSERT_TRUE(doc.load_string(xml.c_str(), pugi::parse_default | pugi::parse_ws_pcdata)) << c.text;
        DALIROT_DeviceSettings s;
        // A number that is refused costs one cell, not the import, which still has to succeed.
        ASSERT_TRUE(s.import_xml(doc.child("device-settings"))) << c.text;
        const base_memory_bank& bank = s.find_bank(2);
        EXPECT_EQ(bank[5].has_value(), c.cell5.has_value()) << "'" << c.text << "'";
        // The value is compared just when both sides have one; a mismatch in presence was already
        // reported by the line before.
        if (c.cell5 && bank[5].has_value()) EXPECT_EQ(bank[5].value(), *c.cell5) << c.text;
    }
}

// ---- the page ----

class RotaryPage : public ::testing::Test {
protected:
    // Builds one network with a simulated rotary dimmer at short address 5 and its page. The
    // device model is completed before activate, because the page binds to what the device holds
    // at that moment.
    void SetUp() override
    {
        page_test_app();
        // A function-local static is initialised once per process, so the controller pages are
        // installed once although SetUp runs for each test.
        static const bool installed = [] {
            install_controller_pages();
            return true;
        }();
        (void)installed;
        // Selecting the device must not read it: the tests start the read themselves and count the
        // frames that follow.
        page_services().read_devices_on_select = [] { return false; };
        // The settle time is a value shared by the whole process; it is cut to 1 ms so that the
        // tests do not wait, and TearDown puts 100 ms back.
        rotary_mode_settle_time() = std::chrono::milliseconds(1);
        auto owned = make_sim24_device(5);
        // The plain pointer has to be taken before the device is moved to the bus below;
        // afterwards owned is empty and the bus keeps the device alive.
        sim = owned.get();
        // In DALI, cell 2 of bank 0 names the last accessible memory bank, so 3 announces the two
        // mode banks 2 and 3.
        sim24_bank(*sim, 0)[2] = 3;
        for (uint8_t n : {2, 3}) {
            DALI2MemoryBank& bank = sim24_bank(*sim, n);
            bank[0] = 0x20;
            bank[2] = 0xFF;
            DDGSettingsBank::set_defaults(bank);
            // Cell 0 holds the number of the bank's last cell. It is set again after the defaults,
            // so it ends as 0x20 whatever set_defaults writes there.
            bank[0] = 0x20;
        }
        sim24_bank(*sim, 2)[3] = 0x0A;  // light: short address 5 (arc form)
        sim24_bank(*sim, 2)[6] = 0;     // ON: level 254
        sim24_bank(*sim, 2)[7] = 254;
        b.bus->add_device(std::move(owned));
        // The network's model of the device is separate from the simulated one: both carry address
        // 5, and only frames on the bus bring their contents together.
        device = b.network->get_or_add_sub_device(0, 5, device_class::dali2_control_device);
        device->short_address = 5;
        device->type = 384;
        device->ident_read = true;
        device->name = L"Drehdimmer";
        device->settings = std::make_shared<DALIROT_DeviceSettings>();
        page = std::make_unique<DALI_DrehGMainPage>();
        page->resize(900, 600);
        page->activate(device->id, b.network);
    }
    // The page goes first, while the network and the device it is bound to still exist.
    void TearDown() override
    {
        page.reset();
        rotary_mode_settle_time() = std::chrono::milliseconds(100);
    }
    // Both helpers go through the page's command entry and not through its buttons; "apply" is the
    // command that writes.
    void read() { page->bus_command(page_command::read); }
    void write() { page->bus_command(page_command::apply); }
    // The memory of the simulated device itself. Checks against it prove that a value crossed the
    // bus, whereas device->settings shows just what the program holds.
    DALI2MemoryBank& twin(uint8_t n) { return sim24_bank(*sim, n); }
    // The 24-bit frames to the device or special frames, in order, without
    // repeats of a frame sent twice.
    frames sent24() const
    {
        // Collects the mask frames (0xC9) and the four group commands and skips the rest, such as
        // memory bank traffic, so a test can compare exact sequences.
        frames out;
        for (const auto& f : b.bus->sent()) {
            // The recorded value is split into address byte, middle byte and opcode; for a 16-bit
            // frame the first of these is 0, which the size checks below also exclude.
            const dali24_frame_bytes x{static_cast<uint8_t>(f.data >> 16), static_cast<uint8_t>(f.data >> 8),
                                       static_cast<uint8_t>(f.data)};
            // A configuration command goes out twice in a row, so a group command equal to the
            // last collected frame is dropped.
            if (f.data > 0xFFFF && (x.b1 == 0xC9 || x.b1 == 0x0B) && x.b3 >= 0x19 && x.b3 <= 0x1C && x.b2 == 0xFE)
                if (out.empty() || !(out.back() == x)) out.push_back(x);
            if (x.b1 == 0xC9 && f.data > 0xFFFF) out.push_back(x);
        }
        return out;
    }

    page_bench b{false};
    // Not owned: the object belongs to the bus in b, so it is valid until b is destroyed.
    SimDeviceInterface* sim = nullptr;
    device_ptr device;
    std::unique_ptr<DALI_DrehGMainPage> page;
};

// Follows one edit through the whole page: device memory to controls, controls to settings,
// settings to device memory. The cells checked at the end include two that were not edited, which
// must keep their values.
TEST_F(RotaryPage, ReadFillsEditMarksAndWriteSendsTheModeBank)
{
    read();
    ASSERT_EQ(page->operation_result, 1) << wstring_to_utf8(page->last_message());
    rotary_dimmer_panel* p = page->body();
    ASSERT_TRUE(p);
    // 0x0A is 2 * 5, the light destination that SetUp put in cell 3; the colour destination still
    // has the bank's default, broadcast.
    EXPECT_EQ(p->light->selected_byte(), 0x0A);
    EXPECT_EQ(p->colour->selected_byte(), 254);
    // 999 is the list entry for a level. It is selected because cell 6, the kind of the ON action,
    // is 0; the level 254 in cell 7 is then shown as 100 percent.
    EXPECT_EQ(p->on_command->currentData().toInt(), 999);
    EXPECT_EQ(p->on_level->text(), "100");
    EXPECT_EQ(p->off_command->currentData().toInt(), 0);
    EXPECT_FALSE(page->is_modified());

    p->off_command->setCurrentIndex(p->off_command->findData(6));
    // Qt emits activated and textEdited for user input alone, not for setCurrentIndex or setText,
    // so the test has to emit them for the page to notice an edit.
    emit p->off_command->activated(p->off_command->currentIndex());
    p->on_level->setText("abc");
    emit p->on_level->textEdited("abc");
    EXPECT_TRUE(page->is_modified());
    write();
    ASSERT_EQ(page->operation_result, 1) << wstring_to_utf8(page->last_message());
    // An action takes two cells: the kind in cell 8 (1 for a command) and its value in cell 9.
    // Choosing command 6 must leave both in that state.
    EXPECT_EQ(twin(2)[9].value(), 6);
    EXPECT_EQ(twin(2)[8].value(), 1);
    EXPECT_EQ(twin(2)[7].value(), 255) << "a level that is no number";
    // Key function and mode were not touched by the user; they must be written back as they were
    // read, 0 and 2.
    EXPECT_EQ(twin(2)[5].value(), 0);
    EXPECT_EQ(twin(2)[12].value(), 2);
    EXPECT_FALSE(page->is_modified());
}

// A destination is chosen in two lists, the kind and the number, and comes out as one byte. The
// test walks through the kinds and checks that each remembers its own last number.
TEST_F(RotaryPage, DestinationsNameTheNetworksGearAndKeepTheLastChoice)
{
    // The lamp has the same short address 5 as the dimmer. Control gear and control devices have
    // separate address spaces, so the destination must be named after the lamp and not after the
    // dimmer.
    auto lamp = b.network->get_or_add_sub_device(0, 5, device_class::control_gear);
    lamp->short_address = 5;
    lamp->name = L"Leuchte";
    read();
    ASSERT_EQ(page->operation_result, 1);
    rotary_dimmer_panel* p = page->body();
    ASSERT_TRUE(p);
    EXPECT_EQ(p->light->numbers->currentText().toStdWString(), L"(A5) Leuchte");
    // The list is wide enough for the name beside its arrow.
    EXPECT_GE(p->light->numbers->sizeHint().width(),
              QFontMetrics(p->light->numbers->font()).horizontalAdvance(QStringLiteral("(A5) Leuchte")) + 20);
    EXPECT_EQ(p->light->kinds->count(), 3) << "broadcast, group, short address; no none";

    // Selects by the item's data, not its position, and emits activated as a user's choice would.
    const auto choose_kind = [&](int kind) {
        p->light->kinds->setCurrentIndex(p->light->kinds->findData(kind));
        emit p->light->kinds->activated(p->light->kinds->currentIndex());
    };
    choose_kind(address_kind_item::group);
    EXPECT_TRUE(page->is_modified());
    p->light->numbers->setCurrentIndex(p->light->numbers->findData(7));
    emit p->light->numbers->activated(p->light->numbers->currentIndex());
    // In the lists a group is 0x80 + 2 * number, so group 7 is 0x8E; the low bit that the stored
    // default 0x81 carries is not set here.
    EXPECT_EQ(p->light->selected_byte(), 0x80 + 2 * 7);
    choose_kind(address_kind_item::short_address);
    p->light->numbers->setCurrentIndex(p->light->numbers->findData(9));
    emit p->light->numbers->activated(p->light->numbers->currentIndex());
    choose_kind(address_kind_item::group);
    EXPECT_EQ(p->light->selected_byte(), 0x80 + 2 * 7) << "the last group again";
    choose_kind(address_kind_item::short_address);
    EXPECT_EQ(p->light->selected_byte(), 2 * 9) << "the last address again";
    choose_kind(address_kind_item::broadcast);
    EXPECT_EQ(p->light->selected_byte(), 254);
    // Broadcast has no number to choose.
    EXPECT_FALSE(p->light->numbers->isEnabled());
}

TEST_F(RotaryPage, GroupClicksSendTheGroupFramesAtOnce)
{
    read();
    ASSERT_EQ(page->operation_result, 1);
    rotary_dimmer_panel* p = page->body();
    ASSERT_TRUE(p);
    // The frames of the first read are dropped, so that the frames checked below come from the
    // click.
    b.bus->clear();
    p->groups->button(20)->click();
    const frames after_add = sent24();
    // At least two, not exactly two: only the first two frames are fixed by this test.
    ASSERT_GE(after_add.size(), 2u);
    EXPECT_EQ(after_add[0], (dali24_frame_bytes{0xC9, 0x00, 0x10}));
    EXPECT_EQ(after_add[1], (dali24_frame_bytes{0x0B, 0xFE, 0x1A}));
    uint32_t mask = 0;
    // The settings are filled from what the device reports after the change, so the bit is here
    // because the simulated dimmer really joined the group.
    ASSERT_TRUE(device->settings->get_groups(mask));
    EXPECT_EQ(mask & (1u << 20), 1u << 20) << "the read-back holds the group";
    EXPECT_TRUE(page->last_message().find(L"Unable") == std::wstring::npos);
}

TEST_F(RotaryPage, DeviceThatKeepsItsGroupsIsTold)
{
    read();
    ASSERT_EQ(page->operation_result, 1);
    // The group commands are answered with -1 and do not reach the simulated device; frames
    // answered with nullopt take their normal way. The device therefore reports its old groups
    // when it is asked again, which is what the page has to notice.
    b.bus->intercept = [](int, uint32_t data) -> std::optional<int> {
        if ((data & 0xFF) >= 0x19 && (data & 0xFF) <= 0x1C && ((data >> 8) & 0xFF) == 0xFE && data > 0xFFFF) return -1;
        return std::nullopt;
    };
    page->body()->groups->button(3)->click();
    EXPECT_NE(page->last_message().find(L"Unable to set groups!"), std::wstring::npos);
    // The button was toggled by the click and has to fall back to the device's real membership.
    EXPECT_FALSE(page->body()->groups->button(3)->isChecked());
}

// A bus held by another operation is told once, by the runner: no frame,
// no "Unable to set groups!" on top, the button back as the device has it.
TEST_F(RotaryPage, AGroupClickOnABusHeldElsewhereIsToldOnce)
{
    read();
    ASSERT_EQ(page->operation_result, 1);
    // The lock is held by this scope until the test ends, so the click cannot get the bus.
    io_operation_lock other(b.network, "Reading the device");
    ASSERT_TRUE(other);
    b.bus->clear();
    page->body()->groups->button(3)->click();
    EXPECT_TRUE(sent24().empty());
    EXPECT_EQ(page->last_message().find(L"Unable to set groups!"), std::wstring::npos);
    EXPECT_FALSE(page->body()->groups->button(3)->isChecked());
}

// Groups 16..31 of a device that has no settings yet are not lost: the
// click keeps all 32 groups in the device's rotary settings.
TEST_F(RotaryPage, UpperGroupsOfADeviceWithoutSettingsAreKept)
{
    const page_framework_services saved = page_services();
    // Working offline keeps the click from using the bus, so the result can come from the stored
    // settings alone.
    page_services().work_offline = [] { return true; };
    device->groups = 0;
    device->settings = nullptr;
    // With no settings object and a 16-bit group word in the device, group 20 has no place to go
    // until the click creates rotary settings.
    page->body()->groups->button(20)->click();
    ASSERT_TRUE(device->settings);
    uint32_t mask = 0;
    ASSERT_TRUE(device->settings->get_groups(mask));
    EXPECT_EQ(mask, 0x00100000u) << "group 20";
    EXPECT_TRUE(page->body()->groups->button(20)->isChecked());
    // The second click must add to the mask stored by the first one: 0x00100000 with bit 3 becomes
    // 0x00100008.
    page->body()->groups->button(3)->click();
    ASSERT_TRUE(device->settings->get_groups(mask));
    EXPECT_EQ(mask, 0x00100008u) << "groups 3 and 20";
    EXPECT_EQ(device->groups, 0x0008) << "the 16-bit gear group word";
    page_services() = saved;
}

// Without a read (offline) the page fills what the settings lack: the
// groups from the device's group word, the mode banks' defaults, and marks
// them with validity bit 32; settings that hold them keep them unmarked.
TEST_F(RotaryPage, ASkippedReadFillsAndMarksWhatTheSettingsLack)
{
    const page_framework_services saved = page_services();
    page_services().work_offline = [] { return true; };
    struct row {
        const char* name;
        bool filled;
    };
    // The same device goes through both cases, so settings and group word are set anew in each
    // turn.
    const row rows[] = {{"empty settings", false}, {"settings with groups and banks", true}};
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        // Groups 0, 2 and 8. They should reach the settings just when those hold no groups of
        // their own.
        device->groups = 0x0105;
        auto held = std::make_shared<DALIROT_DeviceSettings>();
        if (r.filled) {
            held->set_groups(0x00020000);
            // One cell per bank is enough to make it count as held; the values 7 and 9 differ from
            // the defaults 2 and 1, so an overwrite would show.
            held->get_memory_bank(2)[12] = uint8_t{7};
            held->get_memory_bank(3)[12] = uint8_t{9};
        }
        device->settings = held;
        b.bus->clear();
        read();
        EXPECT_EQ(page->operation_result, 1);
        // The read reports success although no frame was sent.
        EXPECT_TRUE(b.bus->sent().empty());
        const auto& s = static_cast<const DALIROT_DeviceSettings&>(*device->settings);
        uint32_t mask = 0;
        ASSERT_TRUE(s.get_groups(mask));
        EXPECT_EQ(mask, r.filled ? 0x00020000u : 0x0105u);
        EXPECT_EQ(s.validity.test(32), !r.filled);
        // The settings object itself was created non-const, so the cast is allowed; it is needed
        // to call get_memory_bank here.
        auto& rot = const_cast<DALIROT_DeviceSettings&>(s);
        if (r.filled) {
            EXPECT_EQ(rot.get_memory_bank(2)[12], uint8_t{7});
            // A bank that holds something is not topped up: its empty cells stay empty, and the
            // remaining checks for defaults do not apply.
            EXPECT_FALSE(rot.get_memory_bank(2)[3]);
            continue;
        }
        // Cells 3..13 of the defaults: bank 2 has broadcast twice and mode 2, bank 3 has groups 0
        // and 1 (0x81, 0x83) and mode 1. Between them both have key function 0, ON command 5, OFF
        // command 0, recall command 0, and they end with fade 0x10.
        const uint8_t bank2[11] = {0xFE, 0xFE, 0, 1, 5, 1, 0, 1, 0, 2, 0x10};
        const uint8_t bank3[11] = {0x81, 0x83, 0, 1, 5, 1, 0, 1, 0, 1, 0x10};
        for (unsigned c = 3; c <= 13; ++c) {
            EXPECT_EQ(rot.get_memory_bank(2)[c], bank2[c - 3]) << c;
            EXPECT_EQ(rot.get_memory_bank(3)[c], bank3[c - 3]) << c;
        }
        // Cell 0 names the last cell of the bank, 13, which matches the range filled above.
        EXPECT_EQ(rot.get_memory_bank(2)[0], uint8_t{13});
    }
    page_services() = saved;
}

// The mode in parameter cell 6 decides which bank the page shows: with 161 it is bank 3, and an
// edit must be stored there as well.
TEST_F(RotaryPage, ModeDt6ShowsAndStoresBankThree)
{
    twin(3)[3] = 0x85;  // group 2
    read();
    ASSERT_EQ(page->operation_result, 1);
    // This is a reference to the settings the page works on, not a copy; changing cell 6 and
    // refreshing switches the view without another read.
    auto& copy = static_cast<DALIROT_DeviceSettings&>(*get_device_settings(*device));
    copy.parameters.cells[6] = 0xA1;
    page->refresh_page();
    rotary_dimmer_panel* p = page->body();
    EXPECT_EQ(p->mode_text->text(), "2Ch DT6 (Balance/ColorDim)");
    // The cell holds 0x85, group 2 with the low bit set, while the list works with the even byte
    // 0x84.
    EXPECT_EQ(p->light->selected_byte(), 0x84);
    p->light->kinds->setCurrentIndex(-1);
    // Called directly, so the result can be checked in the settings without a write to the bus.
    ASSERT_TRUE(p->store_to_settings(0));
    EXPECT_EQ(copy.get_memory_bank(3)[3].value(), 254) << "no selection stores broadcast";
    EXPECT_EQ(copy.get_memory_bank(3)[12].value(), 1);
}

// A mode-bank write that the bus refuses (WRITE MEMORY LOCATION of the new
// light destination 254, the 24-bit frame C1 21 FE) fails the Write: the
// device's settings keep the destination the device has.
TEST_F(RotaryPage, ARefusedBankWriteFailsTheWrite)
{
    read();
    ASSERT_EQ(page->operation_result, 1) << wstring_to_utf8(page->last_message());
    rotary_dimmer_panel* p = page->body();
    ASSERT_TRUE(p);
    p->light->kinds->setCurrentIndex(-1);  // stores broadcast (254)
    // One exact frame fails and the others pass, so the rest of the write would work; the result
    // must still be a failure.
    b.bus->intercept = [](int, uint32_t data) -> std::optional<int> {
        if (data == 0xC121FE) return recording_bus::bus_error;
        return std::nullopt;
    };
    write();
    // The hook is removed before the checks, so nothing later in the test meets the fault.
    b.bus->intercept = nullptr;
    EXPECT_EQ(page->operation_result, 0);
    // The new destination may enter the device's settings just after the bus took it. Stored
    // earlier, the settings would claim broadcast while the dimmer still sends to address 5.
    const auto& held = static_cast<const DALIROT_DeviceSettings&>(*device->settings);
    EXPECT_EQ(held.find_bank(2)[3].value_or(0), 0x0A) << "the device's settings keep short address 5";
    EXPECT_EQ(twin(2)[3].value_or(0), 0x0A);
}

// Silence on each frame makes the read fail. The second half repeats the read with the device
// answering, because controls that stay disabled after a recovery would lock the user out.
TEST_F(RotaryPage, AReadWithoutAnswerFails)
{
    b.bus->intercept = [](int, uint32_t) -> std::optional<int> { return -2; };
    read();
    EXPECT_EQ(page->operation_result, 0);
    EXPECT_EQ(page->last_message(), L"Read device failed!");

    // The group boxes and the destination labels are disabled with the rest,
    // and enabled again by a read that succeeds.
    const QStringList captions{"Zugehoerigkeit zu Gruppen fuer DALI-2 Steuergeraete", "Destinations",
                               "Operating Mode", "Light Destination Address:", "Colour Destination Address:"};
    // Looks through the group boxes first and then the labels, since a caption may belong to
    // either; null means that the page has no such widget.
    const auto widget = [&](const QString& caption) -> QWidget* {
        for (QGroupBox* g : page->findChildren<QGroupBox*>())
            if (g->title() == caption) return g;
        for (QLabel* l : page->findChildren<QLabel*>())
            if (l->text() == caption) return l;
        return nullptr;
    };
    for (const QString& c : captions) {
        QWidget* w = widget(c);
        ASSERT_TRUE(w) << c.toStdString();
        EXPECT_FALSE(w->isEnabled()) << c.toStdString();
    }
    b.bus->intercept = nullptr;
    read();
    ASSERT_EQ(page->operation_result, 1);
    // The pointers need no check here: the loop above already asserted that each caption is found.
    for (const QString& c : captions) EXPECT_TRUE(widget(c)->isEnabled()) << c.toStdString();
}

// The ON and OFF lists hold the level entry (999) and the commands OFF,
// RECALL MAX, RECALL MIN, GO TO LAST ACTIVE LEVEL and GO TO SCENE 0..15,
// the level entry under the program's text 276 in the language loaded.
TEST_F(RotaryPage, ActionListsComeFromTheCommandTableAndTheProgramTexts)
{
    // The page has to be built while the text tables are installed. They are removed again before
    // the checks, so the item text must have been taken over into the list by then.
    string_table_services strings;
    strings.language_module = [](int id) -> std::optional<std::wstring> {
        if (id == 276) return L"Light level (DAP)";
        return std::nullopt;
    };
    install_string_tables(std::move(strings));
    DALI_DrehGMainPage english;
    english.activate(device->id, b.network);
    install_string_tables({});
    ASSERT_TRUE(english.body());
    // The order counts as well: the level entry, then commands 0, 5, 6 and 10, then 16..31, which
    // are GO TO SCENE 0..15.
    std::vector<int> expected{999, 0, 5, 6, 10};
    for (int scene = 16; scene <= 31; ++scene) expected.push_back(scene);
    // Both lists must be filled alike; a difference would let ON and OFF offer different actions.
    for (QComboBox* combo : {english.body()->on_command, english.body()->off_command}) {
        std::vector<int> data;
        for (int i = 0; i < combo->count(); ++i) data.push_back(combo->itemData(i).toInt());
        EXPECT_EQ(data, expected);
        EXPECT_EQ(combo->itemText(0), "Light level (DAP)");
    }
}

// The ON level is read as a number in the C locale: percent to arc power
// (100 % is 254, 0 % is 0), 255 for anything that is not a number.
TEST_F(RotaryPage, TheLevelTextIsReadAsAPlainNumber)
{
    read();
    ASSERT_EQ(page->operation_result, 1);
    rotary_dimmer_panel* p = page->body();
    // " 5" and "5,5" are texts that a tolerant or a locale-aware conversion would accept; here
    // they count as no number and give 255.
    const struct {
        const char* text;
        uint8_t level;
    } cases[] = {{"100", 254}, {"0", 0}, {"abc", 255}, {" 5", 255}, {"5,5", 255}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        p->on_level->setText(c.text);
        emit p->on_level->textEdited(c.text);
        write();
        ASSERT_EQ(page->operation_result, 1) << wstring_to_utf8(page->last_message());
        // The kind stays "level" even for a text that is no number; it is the value cell that
        // becomes 255.
        EXPECT_EQ(twin(2)[6].value(), 0);
        EXPECT_EQ(twin(2)[7].value(), c.level);
    }
}

// Two dialog classes serve two device generations. The test checks the preselection from the
// stored mode, the templates, and how an answer of 0 is handled.
TEST_F(RotaryPage, ModeDialogPreselectsAndSetsTheMode)
{
    auto& s = static_cast<DALIROT_DeviceSettings&>(*device->settings);
    // 161 is the second choice of the older dialog. The newer one preselects its first button for
    // it.
    s.parameters.cells[6] = 161;
    DALI_DG_OperationModeChangeDialog older(nullptr, device);
    EXPECT_EQ(older.preselected(), 1);
    DALI_ROT_OperationModeChangeDialog newer(nullptr, device);
    EXPECT_EQ(newer.preselected(), 0);
    // Templates 382 and 417; only the switch generation's dialog takes the
    // themed background (enable | aero wizard texture).
    EXPECT_EQ(get_dialog_template_id(&older), 382);
    EXPECT_EQ(get_dialog_template_id(&newer), 417);
    EXPECT_EQ(get_theme_dialog_texture(&older), 0u);
    EXPECT_EQ(get_theme_dialog_texture(&newer), 10u);

    // 160 answered as 0 counts as set, and 0 is stored.
    b.bus->intercept = [](int, uint32_t data) -> std::optional<int> {
        // Matches by the two lower bytes whatever the address byte is, and the size check keeps
        // 16-bit frames out.
        if ((data & 0xFFFF) == 0xFE3E && data > 0xFFFF) return 0;  // QUERY OPERATING MODE
        return std::nullopt;
    };
    older.radios[0]->setChecked(true);
    older.OnOK();
    EXPECT_EQ(older.result(), QDialog::Accepted);
    // The cell takes the mode that the device answered, 0, and not the 160 that was requested.
    EXPECT_EQ(s.parameters.cells[6].value(), 0);
}

// After the mode change the progress window stays up 200 ms; the wait is
// the worker's, the interface goes on meanwhile.
TEST_F(RotaryPage, TheModeChangeEndsWithAPauseThatDoesNotBlockTheInterface)
{
    // The time is written in the bus hook, which runs during the worker's part, and read by the
    // timer in the interface thread, hence atomic. 0 means that the mode was not asked back yet.
    std::atomic<int64_t> answered_at{0};
    const auto now_ms = [] {
        return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch()).count();
    };
    b.bus->intercept = [&](int, uint32_t data) -> std::optional<int> {
        if ((data & 0xFFFF) == 0xFE3E && data > 0xFFFF) {  // QUERY OPERATING MODE
            answered_at = now_ms();
            // The answer equals the mode chosen by the second button, 161, so the change counts as
            // done and the pause begins.
            return 161;
        }
        return std::nullopt;
    };
    DALI_DG_OperationModeChangeDialog dialog(nullptr, device);
    dialog.radios[1]->setChecked(true);
    int ticks = 0;
    int64_t ticks_after_answer = 0;
    QTimer beat;
    beat.setInterval(20);
    // The timer fires only while the event loop runs, so its ticks measure whether the interface
    // was served during the pause.
    QObject::connect(&beat, &QTimer::timeout, [&] {
        ++ticks;
        if (answered_at != 0) ++ticks_after_answer;
    });
    beat.start();
    // Returns when the change and its pause are over; the event loop has to run inside this call
    // for the ticks to be counted.
    dialog.OnOK();
    const int64_t ended_at = now_ms();
    beat.stop();
    // The hook refers to local variables of this test, so it is removed before they go.
    b.bus->intercept = nullptr;
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    ASSERT_NE(answered_at.load(), 0) << "the mode was asked back";
    // Both times are cut to whole milliseconds, so the limit is 195 and not 200. The upper limit
    // of 1500 leaves room for a slow machine.
    EXPECT_GE(ended_at - answered_at, 195) << "the window stays 200 ms after the answer";
    EXPECT_LT(ended_at - answered_at, 1500);
    // A pause of 200 ms with a 20 ms timer allows about 10 ticks; 4 leaves room for a busy
    // machine, while a blocked interface would give none or few.
    EXPECT_GE(ticks_after_answer, 4) << "the interface went on during the wait";
}

// The dialogs' items carry the ids of templates 382 and 417: the radio
// buttons in their order, "Set" 1940 and "Cancel" 2. The change step is the
// dialog's apply_mode: refused for settings of another family.
TEST_F(RotaryPage, TheModeDialogsItemsCarryTheirDialogIds)
{
    DALI_DG_OperationModeChangeDialog older(nullptr, device);
    DALI_ROT_OperationModeChangeDialog newer(nullptr, device);
    // The radio buttons are listed in the order of the dialog's own vector, because their position
    // selects the mode; the leading spaces of two captions belong to the text.
    const struct {
        rotary_mode_dialog* dialog;
        std::vector<std::pair<int, const char*>> radios;
    } cases[] = {{&older, {{2266, "Tunable White DT8"}, {2267, "2Ch DT6 (Balance/ColorDim)"}}},
                 {&newer,
                  {{2516, " Switch/Dim/Tunable White"},
                   {2517, " Switch/Dim/RGB"},
                   {2268, "Switch/Dim/RGBW"},
                   {2269, "DALI-2 Instance mode"}}}};
    for (const auto& c : cases) {
        // The sizes have to agree before the loop indexes both lists.
        ASSERT_EQ(c.dialog->radios.size(), c.radios.size());
        for (size_t i = 0; i < c.radios.size(); ++i) {
            EXPECT_EQ(find_dlg_item(c.dialog, c.radios[i].first), c.dialog->radios[i]) << c.radios[i].first;
            EXPECT_EQ(c.dialog->radios[i]->text(), QString::fromUtf8(c.radios[i].second));
        }
        EXPECT_EQ(find_dlg_item(c.dialog, 1940), c.dialog->set_button);
        // 2 is the usual Windows id of the cancel button (IDCANCEL).
        ASSERT_TRUE(qobject_cast<QPushButton*>(find_dlg_item(c.dialog, 2)));
        EXPECT_EQ(qobject_cast<QPushButton*>(find_dlg_item(c.dialog, 2))->text(), QStringLiteral("Cancel"));
    }
    // A device of the same type and class, but its settings are the general DALI-2 ones and have
    // no rotary mode, so apply_mode must refuse instead of storing 161.
    auto other = std::make_shared<CDALIDevice>(384, 9, device_class::dali2_control_device);
    other->settings = std::make_shared<BaseDALI2ControlDeviceSettings>();
    DALI_DG_OperationModeChangeDialog refused(nullptr, other);
    EXPECT_FALSE(refused.apply_mode(161));
}

// The mode change succeeds on the stored settings alone, so the work can be prepared without the
// device.
TEST_F(RotaryPage, OfflineModeChangeSendsNothing)
{
    device->set_offline(true);
    b.bus->clear();
    DALI_DG_OperationModeChangeDialog dialog(nullptr, device);
    dialog.radios[1]->setChecked(true);
    dialog.OnOK();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(static_cast<DALIROT_DeviceSettings&>(*device->settings).parameters.cells[6].value(), 161);
    // No frame may carry the dimmer's own address. 0xA500, 0xA100 and frames whose first byte is
    // 0xFF are let through, since they are not addressed to this device.
    for (const auto& f : b.bus->sent()) EXPECT_TRUE(f.data == 0xA500 || f.data == 0xA100 || (f.data >> 16) == 0xFF) << std::hex << f.data;
}

// With sending blocked for the whole program the mode ("2Ch DT6", 161) is
// kept in parameter cell 6 and the dialog ends with OK, nothing sent; the
// device itself is not offline.
TEST_F(RotaryPage, BlockedSendingKeepsTheModeLikeOfflineWork)
{
    // This switch is shared by the whole program, so it is cleared as soon as the dialog is done.
    tree_services().sending_blocked = [] { return true; };
    b.bus->clear();
    DALI_DG_OperationModeChangeDialog dialog(nullptr, device);
    dialog.radios[1]->setChecked(true);
    dialog.OnOK();
    tree_services().sending_blocked = nullptr;
    EXPECT_FALSE(device->is_offline());
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(static_cast<DALIROT_DeviceSettings&>(*device->settings).parameters.cells[6].value_or(0), 161);
    // Stricter than in the offline case above: here no frame at all may be recorded.
    EXPECT_TRUE(b.bus->sent().empty());
}

// While the change runs, the device's network reports its frames to the
// dialog; afterwards the network has no progress receiver any more.
TEST_F(RotaryPage, TheModeChangeReportsItsFramesThroughTheNetwork)
{
    bool tracked = false;
    b.bus->intercept = [&](int, uint32_t data) -> std::optional<int> {
        if ((data & 0xFFFF) == 0xFE3E && data > 0xFFFF) {  // QUERY OPERATING MODE
            // Looked at from inside the query, because the receiver is registered just for the
            // duration of the change.
            tracked = b.network->progress_tracker != nullptr;
            return 161;
        }
        return std::nullopt;
    };
    DALI_DG_OperationModeChangeDialog dialog(nullptr, device);
    dialog.radios[1]->setChecked(true);
    dialog.OnOK();
    b.bus->intercept = nullptr;
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_TRUE(tracked) << "the network reported to the dialog";
    EXPECT_EQ(dialog.get_range(), 3);
    // The dialog is a local object; a pointer left in the network would outlive it.
    EXPECT_EQ(b.network->progress_tracker, nullptr);
}

// A device without a short address cannot be reached on its own: the user
// is told, nothing is sent and the settings keep their mode.
TEST_F(RotaryPage, AModeChangeWithoutAShortAddressIsToldAndSendsNothing)
{
    auto& s = static_cast<DALIROT_DeviceSettings&>(*device->settings);
    // The stored mode differs from the 161 chosen below, so an unwanted change would be seen.
    s.parameters.cells[6] = 160;
    device->short_address = 255;
    b.bus->clear();
    string_table_services services;
    std::vector<std::wstring> told;
    // With batch_read_active set, messages go to this log function and not to a box that would
    // wait for a user; the list also shows how often the user was told.
    services.log_suppressed = [&](const std::wstring& text) { told.push_back(text); };
    install_string_tables(std::move(services));
    batch_read_active = true;
    DALI_DG_OperationModeChangeDialog dialog(nullptr, device);
    dialog.radios[1]->setChecked(true);
    dialog.OnOK();
    // Flag and text tables are global and are put back before the checks.
    batch_read_active = false;
    install_string_tables({});
    device->short_address = 5;
    EXPECT_EQ(dialog.result(), QDialog::Rejected);
    EXPECT_TRUE(b.bus->sent().empty());
    EXPECT_EQ(s.parameters.cells[6].value_or(0), 160);
    EXPECT_EQ(told.size(), 1u) << "the user is told once";
}

}  // namespace

// get_rotary_settings may replace the device's settings object. What matters is that the
// parameters survive the exchange and that it happens once.
TEST(RotarySettings, APageDeviceGetsRotarySettingsKeepingItsDali2Part)
{
    page_test_app();
    page_services().read_devices_on_select = [] { return false; };
    page_bench b(false);
    auto device = b.network->get_or_add_sub_device(0, 4, device_class::dali2_control_device);
    device->short_address = 4;
    auto plain = std::make_shared<BaseDALI2ControlDeviceSettings>();
    plain->set_parameter(6, 0xA1);
    device->settings = plain;
    DALI_DrehGMainPage page;
    // Before activate the page is bound to no device, and the function answers with an exception
    // instead of settings that belong to nothing.
    EXPECT_THROW(get_rotary_settings(page), std::runtime_error) << "no device yet";
    page.activate(device->id, b.network);
    DALIROT_DeviceSettings& made = get_rotary_settings(page);
    // The new object must be the one the device holds; changes to a detached one would be lost.
    EXPECT_EQ(device->settings.get(), &made);
    EXPECT_EQ(made.parameters.cells[6].value(), 0xA1) << "the DALI-2 part is kept";
    // The same address again: a second call must not build new settings, or references taken from
    // the first call would dangle.
    EXPECT_EQ(&get_rotary_settings(page), &made) << "rotary settings stay as they are";
}

// The result joins two things: the low number is the variant found from the article text, and
// 0x100 and 0x200 are flags on top. 0 means that it is not a rotary dimmer known here.
TEST(RotaryVariant, ArticleTextsAndBrand)
{
    constexpr uint32_t rotary = 123456;
    CDALIDevice d;
    d.type = 384;
    d.article_number = static_cast<int32_t>(rotary);
    // The validity bits tell which fields were reported; the variant changes as they are added
    // step by step below.
    d.validity |= device_valid::article_number;
    EXPECT_EQ(rot_device_variant(d, std::nullopt), 0) << "no number to compare with";
    EXPECT_EQ(rot_device_variant(d, rotary), 1) << "no article text reported";
    d.validity |= device_valid::article_suffix;
    struct row {
        // The longer text has to win: "-RGBW-ZERA" is 4 with the flag 0x200, although it also
        // begins with "-RGB", which is 3. "-TW-CH" gives 2 with 0x100, and an unknown text gives
        // 0.
        const char* text;
        int variant;
    } rows[] = {{"", 1}, {"-TW", 2}, {"-RGBW-ZERA", 4 | 0x200}, {"-RGB", 3}, {"-X", 0}, {"-TW-CH", 2 | 0x100}};
    for (const row& r : rows) {
        d.article_suffix = r.text;
        EXPECT_EQ(rot_device_variant(d, rotary), r.variant) << r.text;
    }
    d.article_suffix = "-RGB";
    // The flag 0x200 can also come from the OEM code: the text "-RGB" alone gives 3, with code 30
    // it is 0x203.
    d.oem_code = 30;
    d.validity |= device_valid::oem_code;
    EXPECT_EQ(rot_device_variant(d, rotary), 3 | 0x200);
    // Another article number or another device type ends in 0, however well the text fits.
    EXPECT_EQ(rot_device_variant(d, rotary + 1), 0);
    d.type = 408;
    EXPECT_EQ(rot_device_variant(d, rotary), 0);
}

TEST(RotaryOfflineDefaults, ByGeneration)
{
    // Builds a device with a chosen feature set and suffix and returns its settings after the
    // defaults were filled in. The feature query is a global service, so it is installed just
    // around that one call.
    const auto made = [](std::set<int> features, const char* suffix) {
        adapter_services().device_supports_feature = [features](const CDALIDevice&, int f) { return features.count(f) != 0; };
        auto d = std::make_shared<CDALIDevice>();
        d->type = 384;
        d->article_suffix = suffix;
        d->settings = std::make_shared<DALIROT_DeviceSettings>();
        init_rot_offline_defaults(*d);
        adapter_services().device_supports_feature = nullptr;
        return std::static_pointer_cast<DALIROT_DeviceSettings>(d->settings);
    };
    auto older = made({}, "");
    EXPECT_EQ(older->get_parameter(6), 0);
    EXPECT_EQ(older->get_memory_bank(3)[3].value_or(0), 0x81);
    EXPECT_EQ(older->get_memory_bank(2)[12].value_or(0), 2);

    // Feature 34 changes the bank layout: cell 0 names 0x21 = 33 as the last cell, and that cell
    // is indeed filled with 3.
    auto tw = made({34}, "-TW");
    EXPECT_EQ(tw->get_parameter(6), 0xA0);
    EXPECT_EQ(tw->get_memory_bank(2)[0].value_or(0), 0x21);
    EXPECT_FALSE(tw->get_memory_bank(2)[1]);
    EXPECT_EQ(tw->get_memory_bank(2)[5].value_or(0), 2);
    EXPECT_EQ(tw->get_memory_bank(2)[33].value_or(0), 3);

    // With feature 37 as well, the value 3 is found in cell 32 and cell 33 stays empty; the mode
    // is 0 again and not 0xA0.
    auto s1 = made({34, 37}, "");
    EXPECT_EQ(s1->get_parameter(6), 0);
    EXPECT_EQ(s1->get_memory_bank(2)[32].value_or(0), 3);
    EXPECT_FALSE(s1->get_memory_bank(2)[33]);

    auto nfc = made({34, 35, 38}, "-NFC");
    EXPECT_EQ(nfc->get_parameter(25), 3);
    // 0x86 is 134, so cell 133 checked next lies inside the bank.
    EXPECT_EQ(nfc->get_memory_bank(3)[0].value_or(0), 0x86);
    EXPECT_EQ(nfc->get_memory_bank(3)[133].value_or(0), 5);
    EXPECT_EQ(nfc->get_memory_bank(2)[0].value_or(0), 31);
    // The expected value is 0, so the fallback has to be something else; with value_or(0) an empty
    // cell would pass unnoticed.
    EXPECT_EQ(nfc->get_memory_bank(2)[3].value_or(0xEE), 0);
    EXPECT_EQ(nfc->get_instance_parameters(0)[9].value_or(0), 244);
    EXPECT_EQ(nfc->get_instance_parameters(2)[55].value_or(0), 2);
    // Cells 0..3 hold the 32-bit group mask, so the device starts in no group.
    for (unsigned c = 0; c < 4; ++c) EXPECT_EQ(nfc->get_parameter(c), 0);
}

// Bank 0 of an offline rotary dimmer as the network file keeps it: emptied
// and refilled with its generation's identification image (last cell 0xA6,
// the NFC variant's 0xA8), the device's own values in it.
TEST(RotaryOfflineDefaults, BankZeroIdentificationInTheNetworkFile)
{
    // The last cell differs by variant and serves both as the expected content of cell 0 and as
    // the end of the range that must be filled.
    struct row {
        std::set<int> features;
        const char* suffix;
        uint8_t last_cell;
    };
    const row rows[] = {{{}, "-TW", 0xA6}, {{34}, "-RGBW-CH-EXTRA-LONG", 0xA6}, {{34, 35, 38}, "-NFC", 0xA8}};
    for (const row& r : rows) {
        SCOPED_TRACE(r.suffix);
        adapter_services().device_supports_feature = [&r](const CDALIDevice&, int f) { return r.features.count(f) != 0; };
        auto d = std::make_shared<CDALIDevice>();
        d->type = 384;
        d->article_suffix = r.suffix;
        // The numbers have different bytes throughout, so a wrong byte order or a shifted cell is
        // seen at once.
        d->article_number = 0x00ABCDEF;
        d->firmware = 0x0102;  // 1.2
        d->build = 7;
        d->ident_low = 0x11223344;
        d->features = 2;  // the second unit
        auto held = std::make_shared<DALIROT_DeviceSettings>();
        // Old contents are planted in cell 200, beyond the new image, and in cell 0, to see that
        // neither survives.
        held->get_memory_bank(0)[200] = uint8_t{0x55};
        held->get_memory_bank(0)[0] = uint8_t{0xFE};
        d->settings = held;
        init_rot_offline_defaults(*d);
        adapter_services().device_supports_feature = nullptr;

        // The bank is checked after a round trip through the archive and not in memory, so cells
        // that are filled but not stored would be found.
        platform::CArchive out;
        held->Serialize(out);
        platform::CArchive in(out.buffer());
        DALIROT_DeviceSettings loaded;
        loaded.Serialize(in);
        const DALI2MemoryBank& b0 = loaded.get_memory_bank(0);

        EXPECT_EQ(b0[0], r.last_cell);
        EXPECT_FALSE(b0[200]) << "the bank was emptied first";
        EXPECT_EQ(b0[9], uint8_t{1}) << "firmware major";
        EXPECT_EQ(b0[10], uint8_t{2}) << "firmware minor";
        // The serial number is stored with its highest byte first, in cells 15..18; the article
        // number follows the same order in cells 143..146.
        const uint8_t serial[4] = {0x11, 0x22, 0x33, 0x44};
        for (unsigned i = 0; i < 4; ++i) EXPECT_EQ(b0[15 + i], serial[i]) << 15 + i;
        EXPECT_EQ(b0[26], uint8_t{1}) << "unit number 2, kept from 0";
        EXPECT_EQ(b0[141], uint8_t{7}) << "firmware sub-version";
        const uint8_t identification[4] = {0x00, 0xAB, 0xCD, 0xEF};
        for (unsigned i = 0; i < 4; ++i) EXPECT_EQ(b0[143 + i], identification[i]) << 143 + i;
        // The text takes cells 147..162: "-TW" fills three and leaves 13 zeros, while the 19
        // characters of "-RGBW-CH-EXTRA-LONG" are cut after "-RGBW-CH-EXTRA-L".
        const std::string text = r.suffix;
        for (unsigned i = 0; i < 16; ++i)
            EXPECT_EQ(b0[147 + i], static_cast<uint8_t>(i < text.size() ? text[i] : 0)) << 147 + i;
        EXPECT_NE(b0[163], static_cast<uint8_t>('X')) << "at most 16 characters";
        for (unsigned c = 2; c <= 24; ++c) EXPECT_TRUE(b0[c]) << c;
        for (unsigned c = 128; c <= r.last_cell; ++c) EXPECT_TRUE(b0[c]) << c;
        // The cell after the last one must be empty, or the bank would be longer than its cell 0
        // says.
        EXPECT_FALSE(b0[r.last_cell + 1u]);
    }
}

// The group buttons of the DALI-2 control device pages in the property view
// of a 1160 pixel window: no button is squeezed below its caption and the
// view does not scroll sideways.
TEST(Dali2GroupButtons, FitThePropertyViewAt1160Pixels)
{
    page_test_app();
    QScrollArea view;
    view.setFrameShape(QFrame::NoFrame);
    // The content follows the width of the view, so buttons that do not fit are squeezed, which is
    // what the check looks for.
    view.setWidgetResizable(true);
    auto* page = new QWidget;
    auto* column = new QVBoxLayout(page);
    auto* box = new QGroupBox(QStringLiteral("Zugehoerigkeit zu Gruppen fuer DALI-2 Steuergeraete"), page);
    auto* in_box = new QVBoxLayout(box);
    auto* groups = new Dali2DeviceGroupButtons(box);
    in_box->addWidget(groups);
    column->addWidget(box);
    column->addStretch();
    // The scroll area takes ownership of the page and, through it, of the widgets created with new
    // above.
    view.setWidget(page);
    view.resize(922, 500);
    view.show();
    for (const std::string& fault : page_fit::page_fit_faults(view)) ADD_FAILURE() << fault;
    // The two outermost groups, 0 and 31, must come back from the buttons; bit 31 would reveal a
    // signed mask.
    groups->set_mask(0x80000001u);
    EXPECT_EQ(groups->mask(), 0x80000001u);
}

// The page shows the rotary dimmer's picture 798 in its corner.
TEST_F(RotaryPage, ThePageShowsTheRotaryDimmersPicture)
{
    stand_in_picture_library library(798, 24, 0xFF808080);
    // Activated a second time, because the page of SetUp was bound before this picture library
    // existed.
    page->activate(device->id, b.network);
    ASSERT_TRUE(page->device_picture());
    const shared_picture* shown = page->device_picture()->picture_at(0);
    ASSERT_TRUE(shown);
    shared_picture expected;
    // The expected key comes from the same registry, so the comparison shows which picture is used
    // without looking at pixels.
    library.registry->get_picture(expected, 798, true);
    EXPECT_EQ(shown->key, expected.key);
}

// After a successful read the tree is rebuilt when it lists the device under
// other groups than the read gave (all 32 groups count); the same groups
// leave it.
TEST_F(RotaryPage, AReadRebuildsTheTreeWhenTheGroupsDiffer)
{
    int rebuilds = 0;
    uint32_t tree_mask = 1u << 20;  // the tree has it in group 20 only
    // Both services refer to local variables: changing tree_mask later changes what the page is
    // told, and they must be cleared before the test ends.
    page_services().rebuild_tree = [&](int, uint32_t) { ++rebuilds; };
    page_services().tree_group_mask = [&](uint32_t) { return tree_mask; };
    read();
    ASSERT_EQ(page->operation_result, 1) << wstring_to_utf8(page->last_message());
    EXPECT_EQ(rebuilds, 1);
    uint32_t read_mask = 0;
    ASSERT_TRUE(device->settings->get_groups(read_mask));
    // The simulated dimmer is not in group 20, which is why the first read found a difference.
    EXPECT_EQ(read_mask & (1u << 20), 0u);

    // The tree now claims what the device reported, so the second read must leave the count at 1.
    tree_mask = read_mask;
    read();
    ASSERT_EQ(page->operation_result, 1);
    EXPECT_EQ(rebuilds, 1) << "the tree already shows these groups";
    page_services().rebuild_tree = nullptr;
    page_services().tree_group_mask = nullptr;
}

// The device-information header is moved to the left edge of the groups box.
TEST_F(RotaryPage, TheDeviceHeaderLinesUpWithTheGroupsBox)
{
    page->show();
    // Positions are set when the layout runs, so the page has to be shown and its events handled
    // before it is measured.
    QApplication::processEvents();
    QGroupBox *info = nullptr, *groups = nullptr;
    for (QGroupBox* g : page->findChildren<QGroupBox*>()) {
        if (g->title().trimmed() == "Device Info") info = g;
        if (g->title() == "Zugehoerigkeit zu Gruppen fuer DALI-2 Steuergeraete") groups = g;
    }
    ASSERT_TRUE(info && groups);
    // The boxes have different parents, so both left edges are converted to the page's
    // coordinates.
    EXPECT_EQ(info->mapTo(page.get(), QPoint()).x(), groups->mapTo(page.get(), QPoint()).x());
}

// A click on group 12 of a device in groups 0 and 3: DTR2:DTR1 = 10 00 and
// ADD TO DEVICE GROUPS 0..15 (0x19), and nothing for groups 16..31.
TEST_F(RotaryPage, AGroupClickWritesOnlyTheHalfThatChanges)
{
    read();
    ASSERT_EQ(page->operation_result, 1);
    // The groups are set in the program's data alone. The change is worked out against that data:
    // 0x1009 and 0x0009 differ in bit 12.
    device->groups = 0x0009;
    device->settings->set_groups(0x0009);
    b.bus->clear();
    // The argument is the complete wanted mask, not the number of the clicked group.
    page->on_group_clicked(0x1009);
    const frames sent = sent24();
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0], (dali24_frame_bytes{0xC9, 0x10, 0x00}));
    EXPECT_EQ(sent[1], (dali24_frame_bytes{0x0B, 0xFE, 0x19}));
    // The raw list is searched here, because sent24 drops the flags and the repeats. Loading the
    // mask is no configuration command and goes out once.
    for (const auto& f : b.bus->sent()) {
        if (f.data == 0x0BFE19) EXPECT_TRUE(f.flags & sim_flags::send_twice) << "a configuration command goes out twice";
        if (f.data == 0xC91000) EXPECT_FALSE(f.flags & sim_flags::send_twice);
    }
}

// Read and Write by the page's own commands: the read shows the device's
// ON level, the write sends the edited OFF command.
TEST_F(RotaryPage, ReadAndWriteCommandsReachTheDevice)
{
    page->on_read_command();
    ASSERT_EQ(page->operation_result, 1) << wstring_to_utf8(page->last_message());
    rotary_dimmer_panel* p = page->body();
    ASSERT_TRUE(p);
    EXPECT_EQ(p->on_level->text(), "100");
    p->off_command->setCurrentIndex(p->off_command->findData(5));
    // Calls the panel's slot directly, which takes the place of the activated signal used in the
    // other tests.
    p->on_action_changed();
    EXPECT_TRUE(page->is_modified());
    page->on_write_command();
    ASSERT_EQ(page->operation_result, 1) << wstring_to_utf8(page->last_message());
    EXPECT_EQ(twin(2)[8].value(), 1);
    EXPECT_EQ(twin(2)[9].value(), 5);
    EXPECT_FALSE(page->is_modified());
}

// Choosing a command hides the level controls; the level entry shows them.
TEST_F(RotaryPage, TheLevelControlsFollowTheChosenAction)
{
    read();
    ASSERT_EQ(page->operation_result, 1);
    rotary_dimmer_panel* p = page->body();
    // isVisible is false for each child of a hidden page, so without show the first check would
    // prove nothing and the last one would fail.
    page->show();
    p->on_command->setCurrentIndex(p->on_command->findData(5));
    p->on_action_changed();
    EXPECT_FALSE(p->on_level->isVisible());
    p->on_command->setCurrentIndex(p->on_command->findData(999));
    p->on_action_changed();
    EXPECT_TRUE(p->on_level->isVisible());
}

// A failed read disables the controls; the focus does not stay on one.
TEST_F(RotaryPage, AFailedReadTakesTheFocusOffTheDisabledControls)
{
    read();
    ASSERT_EQ(page->operation_result, 1);
    rotary_dimmer_panel* p = page->body();
    page->show();
    // A widget receives the focus just in an active window, which has to be set by hand when no
    // user does it.
    QApplication::setActiveWindow(page.get());
    p->on_command->setFocus();
    QApplication::processEvents();
    ASSERT_TRUE(p->on_command->hasFocus());
    b.bus->intercept = [](int, uint32_t) -> std::optional<int> { return -2; };
    read();
    b.bus->intercept = nullptr;
    ASSERT_EQ(page->operation_result, 0);
    EXPECT_FALSE(p->on_command->isEnabled());
    QWidget* focus = QApplication::focusWidget();
    // No focus at all is accepted too; what must not happen is key input going to a control that
    // is disabled.
    EXPECT_TRUE(!focus || focus->isEnabled()) << (focus ? focus->metaObject()->className() : "");
}

// The controls carry the ids of the page's dialog.
TEST_F(RotaryPage, TheControlsCarryTheirDialogIds)
{
    rotary_dimmer_panel* p = page->body();
    ASSERT_TRUE(p);
    // A missing widget gives -1 and a widget without the property gives 0, so neither can match a
    // real id.
    const auto id_of = [](const QWidget* w) { return w ? w->property("dlg_item_id").toInt() : -1; };
    EXPECT_EQ(id_of(p->groups->button(0)), 2040);
    // The 32 buttons are numbered in sequence: 2040 + 31 = 2071.
    EXPECT_EQ(id_of(p->groups->button(31)), 2071);
    EXPECT_EQ(id_of(p->mode_text), 2165);
    EXPECT_EQ(id_of(p->change_mode), 2164);
    EXPECT_EQ(id_of(p->light->kinds), 2258);
    EXPECT_EQ(id_of(p->light->numbers), 2259);
    EXPECT_EQ(id_of(p->colour->kinds), 2118);
    EXPECT_EQ(id_of(p->colour->numbers), 2119);
    EXPECT_EQ(id_of(p->on_command), 2251);
    EXPECT_EQ(id_of(p->on_level), 2253);
    EXPECT_EQ(id_of(p->off_command), 2255);
    EXPECT_EQ(id_of(p->off_level), 1123);
    EXPECT_EQ(id_of(page->device_picture()), 1205);
    // Collected as a set over the whole panel, so a group box without an id would add a 0 and fail
    // the comparison. The labels below are filtered, since some may have none.
    std::set<int> boxes;
    for (const QGroupBox* g : p->findChildren<QGroupBox*>()) boxes.insert(id_of(g));
    EXPECT_EQ(boxes, (std::set<int>{1000, 1147, 2250, 1142, 1143}));
    std::set<int> labels;
    for (const QLabel* l : p->findChildren<QLabel*>())
        if (id_of(l) > 0) labels.insert(id_of(l));
    EXPECT_EQ(labels, (std::set<int>{2165, 2260, 1137, 2252, 2254, 2256, 2257}));
}

// The dimmer is a control device: the page holds its own controls and no
// gear tools (MAX, MIN, OFF, a level to send), whose 16-bit frames would go
// to the control gear at the dimmer's short address, here the lamp at 5.
TEST_F(RotaryPage, ThePageHasNoGearToolsAndSendsNoGearFrame)
{
    // A real receiver at the same address 5: the lamp would obey a 16-bit frame that was meant for
    // the dimmer.
    auto lamp = std::make_unique<SimDALI2Gear>();
    lamp->set_short_address(5);
    b.bus->add_device(std::move(lamp));
    EXPECT_EQ(page->tools_panel(), nullptr);
    for (const QPushButton* button : page->findChildren<QPushButton*>())
        for (const char* tool : {"EIN (MAX)", "MIN", "AUS", "\u00DCbernehmen"})
            EXPECT_NE(button->text().toStdString(), tool);
    // Whatever buttons the tools area does have are pressed, so the frame check below covers them
    // along with a read and a write.
    for (QPushButton* button : page->tools_area()->findChildren<QPushButton*>()) button->click();
    read();
    ASSERT_EQ(page->operation_result, 1) << wstring_to_utf8(page->last_message());
    write();
    QApplication::processEvents();
    // A 16-bit frame is a special command (address byte 0xA1..0xCB, IEC
    // 62386-102) or goes to control gear: short address, group or broadcast.
    for (const auto& f : b.bus->sent()) {
        // In a 16-bit frame this is the address byte: 0xA500 gives 0xA5 and passes, a command to
        // the lamp at 5 would give 0x0B and fail. For longer frames the value is not used.
        const uint32_t address_byte = f.data >> 8;
        if (f.data <= 0xFFFF)
            EXPECT_TRUE(address_byte >= 0xA1 && address_byte <= 0xCB) << "a gear frame " << std::hex << f.data;
    }
}
