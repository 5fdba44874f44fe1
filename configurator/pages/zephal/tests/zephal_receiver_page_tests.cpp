// The receiver's page offscreen against the scripted receiver: Read fills
// the tabs and panels, an edit marks the page modified, Write sends the
// channel by its write sequence and nothing more, failures and an abort are
// shown as such, the question before the receiver takes the master address,
// pairing with INITIALISE to this receiver only, and a table of the channel
// rows' edge cases.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>

#include <QCheckBox>
#include <QComboBox>
#include <QFontMetrics>
#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTreeWidget>
#include <QApplication>
#include <QTimer>
#include <QTemporaryFile>

#include "common/text/text.h"
#include "configurator/adapters/edit_settings.h"
#include "configurator/gateways/pages/hollin_commands_panel.h"
#include "configurator/pages/zephal/tests/zephal_receiver_twin.h"
#include "configurator/pages/zephal/tests/zephal_test_bench.h"
#include "configurator/pages/zephal/zephal_receiver_io.h"
#include "configurator/pages/zephal/zephal_receiver_pictures.h"
#include "configurator/pages/zephal/zephal_receiver_page.h"
#include "configurator/pages/zephal/zephal_receiver_settings.h"
#include "configurator/pages/device_info/factory_config.h"
#include "configurator/pages/macros/macro_command_list.h"
#include "configurator/pages/macros/macro_page.h"
#include "configurator/pages/macros/macro_step_pages.h"
#include "configurator/pages/sensor_input/shared/macro_settings.h"
#include "configurator/simulation/sim_dali2_gear.h"
#include "configurator/ui/control_helpers.h"
#include "configurator/ui/dialog_template.h"
#include "configurator/ui/message_boxes.h"
#include "configurator/catalogue/pictures.h"
#include "configurator/dali/dali_utilities.h"
#include "configurator/products/features.h"
#include "configurator/ui/picture_control.h"
#include "configurator/ui/picture_library.h"
#include "configurator/ui/picture_registry.h"
#include "configurator/texts/resource_strings.h"

#include <QMouseEvent>

using namespace zephal_receiver;

namespace {

using frames = std::vector<std::pair<uint8_t, std::optional<uint8_t>>>;

// The program's 16-bit address services for the receiver, as the program
// installs them at start-up: the receiver's master address is its gear
// sub-address, kept in its settings.
struct receiver_address_services {
    short_address_services saved = short_address_hooks();
    receiver_address_services()
    {
        short_address_services& hooks = short_address_hooks();
        hooks.has_dali16_short_address = [](const CDALIDevice& d) { return has_dali16_short_address(d); };
        hooks.device_uses_dali16_short_address = [](const CDALIDevice& d, uint8_t a) {
            return device_uses_dali16_short_address(d, a);
        };
        hooks.sub_address_record_of = [](const CDALIDevice& d) {
            return d.settings_as<ZephalReceiver_DeviceSettings>() ? sub_address_record::wireless_receiver
                                                                  : sub_address_record::none;
        };
        hooks.store_sub_address = [](CDALIDevice& d, uint8_t a) {
            if (auto* rx = d.settings_as<ZephalReceiver_DeviceSettings>()) {
                rx->master_address = a <= 63 ? a : 0xFF;
                rx->validity.set(zephal_receiver::master_access_bit);
            }
        };
    }
    ~receiver_address_services() { short_address_hooks() = saved; }
};

class ZephalReceiverPageTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        install_zephal_pages_once();
        page_services().read_devices_on_select = [] { return true; };
        auto made = std::make_unique<zephal_receiver_twin>();
        twin = made.get();
        twin->tables[254] = {7, 0x12, 0x34, 4, 0x01, 0x02, 4};
        twin->tables[0] = {0x81, 0, 0, 0, 5, 1, 0x40, 0xC7, 1, 0, 0, 0};
        twin->tables[1] = {0x03, 0x8B, 0, 0, 5, 0, 0x40, 0xC7, 2, 0, 0x3D, 0};
        b.bus->add_device(std::move(made));
        device = b.network->get_or_add_sub_device(7, 9, 5);
        device->short_address = 9;
        device->build = 0;
        device->name = L"Zephal Receiver";
        device->settings = std::make_shared<ZephalReceiver_DeviceSettings>();
        page = std::make_unique<ZephalReceiverProperties>();
        page->ask = [this](const std::wstring& text, unsigned) {
            questions.push_back(text);
            return answer;
        };
        page->resize(900, 600);
    }
    void TearDown() override
    {
        page.reset();
        page_services().read_devices_on_select = nullptr;
    }
    void open_and_read()
    {
        page->activate(device->id, b.network);
        page->bus_command(page_command::read);
    }
    ZephalReceiver_DeviceSettings& held() { return static_cast<ZephalReceiver_DeviceSettings&>(*device->settings); }
    ZephalReceiver_DeviceSettings& copy() { return static_cast<ZephalReceiver_DeviceSettings&>(*get_device_settings(*device)); }
    QWidget* current_panel() { return page->get_current_panel()->widget(); }
    void choose(const char* name, int value)
    {
        auto* combo = current_panel()->findChild<QComboBox*>(name);
        ASSERT_TRUE(combo) << name;
        const int index = combo->findData(value);
        ASSERT_GE(index, 0) << name << " " << value;
        combo->setCurrentIndex(index);
        emit combo->activated(index);
    }
    // The log from the first to the last 25-bit frame to the receiver's class.
    std::vector<zephal_receiver_twin::frame> inside_receiver_frames() const
    {
        size_t first = twin->log.size(), last = 0;
        for (size_t i = 0; i < twin->log.size(); ++i)
            if (twin->log[i].type == 952 && (twin->log[i].data >> 16 & 0xFF) == 5) {
                first = std::min(first, i);
                last = i;
            }
        if (first > last) return {};
        return {twin->log.begin() + static_cast<std::ptrdiff_t>(first), twin->log.begin() + static_cast<std::ptrdiff_t>(last) + 1};
    }
    // Line n (1..4) of "Zieladresse": a kind ("Alle (DALI Broadcast)",
    // "Gruppe", "Einzeladresse", "keine") and, for a group or a short
    // address, its number.
    void choose_destination(int line, const char* kind, int number = -1)
    {
        auto* kinds = current_panel()->findChild<QComboBox*>(QStringLiteral("destination_%1").arg(line));
        ASSERT_TRUE(kinds) << line;
        const int k = kinds->findText(QString::fromUtf8(kind));
        ASSERT_GE(k, 0) << kind;
        kinds->setCurrentIndex(k);
        emit kinds->activated(k);
        if (number < 0) return;
        auto* numbers = current_panel()->findChild<QComboBox*>(QStringLiteral("destination_%1_number").arg(line));
        ASSERT_TRUE(numbers) << line;
        ASSERT_LT(number, numbers->count()) << line;
        numbers->setCurrentIndex(number);
        emit numbers->activated(number);
    }
    // What line n shows: its kind's text and the number chosen (-1 when its
    // number combo is off).
    std::pair<std::string, int> destination_shown(int line)
    {
        auto* kinds = current_panel()->findChild<QComboBox*>(QStringLiteral("destination_%1").arg(line));
        auto* numbers = current_panel()->findChild<QComboBox*>(QStringLiteral("destination_%1_number").arg(line));
        if (!kinds || !numbers) return {"missing", -1};
        return {kinds->currentText().toStdString(), numbers->isEnabled() ? numbers->currentIndex() : -1};
    }
    int shown(const char* name)
    {
        auto* combo = current_panel()->findChild<QComboBox*>(name);
        return combo ? combo->currentData().toInt() : -1;
    }

    receiver_address_services address_services;
    page_bench b{false};
    zephal_receiver_twin* twin = nullptr;
    device_ptr device;
    std::unique_ptr<ZephalReceiverProperties> page;
    std::vector<std::wstring> questions;
    int answer = IDNO;
};

}  // namespace

// A Switch has four buttons and a ZR four inputs: a receiver paired anew
// with the other kind keeps its channel count, and its tabs take the new
// kind's captions on the next read.
TEST_F(ZephalReceiverPageTest, TabCaptionsFollowTheVariantAtEqualChannelCount)
{
    const std::vector<std::wstring> buttons{L"Allgemein", L"Taste 1", L"Taste 2", L"Taste 3", L"Taste 4"};
    const std::vector<std::wstring> inputs{L"Allgemein", L"Eingang 1", L"Eingang 2", L"Eingang 3", L"Eingang 4"};
    open_and_read();
    ASSERT_EQ(page->tab_texts(), buttons);
    for (const auto& [variant, captions] : {std::pair{5, inputs}, std::pair{4, buttons}}) {
        twin->variant = variant;
        page->bus_command(page_command::read);
        ASSERT_EQ(page->operation_result, 1) << variant;
        EXPECT_EQ(page->tab_texts(), captions) << variant;
    }
}

TEST_F(ZephalReceiverPageTest, ReadFillsTheTabsThePanelsAndTheName)
{
    open_and_read();
    ASSERT_EQ(page->operation_result, 1) << wstring_to_utf8(page->last_message());
    EXPECT_EQ(page->tab_texts(), (std::vector<std::wstring>{L"Allgemein", L"Taste 1", L"Taste 2", L"Taste 3", L"Taste 4"}));
    EXPECT_EQ(shown("master_address"), 7);
    EXPECT_EQ(shown("event_destination"), 3);
    auto* list = current_panel()->findChild<QTreeWidget*>("paired_devices");
    ASSERT_TRUE(list);
    ASSERT_EQ(list->topLevelItemCount(), 2);
    EXPECT_EQ(list->topLevelItem(0)->text(0), QStringLiteral("Zephal Switch"));
    EXPECT_EQ(list->topLevelItem(0)->text(1), QStringLiteral("4660"));
    EXPECT_EQ(device->name, L"Zephal Switch") << "the default name follows the paired kind";

    page->select_channel(1);
    page->bus_command(page_command::read);
    ASSERT_EQ(page->operation_result, 1) << wstring_to_utf8(page->last_message());
    EXPECT_EQ(shown("function"), 2);
    EXPECT_EQ(destination_shown(1), (std::pair<std::string, int>{"Einzeladresse", 1})) << "0x03: short address 1";
    EXPECT_EQ(destination_shown(2), (std::pair<std::string, int>{"Gruppe", 5})) << "0x8B: group 5";
    EXPECT_EQ(shown("power_up"), 0x38) << "Szene 3";
    EXPECT_EQ(shown("cmdx"), 5);
    EXPECT_EQ(shown("cmdy"), 0) << "OFF with its fade";
    EXPECT_FALSE(page->is_modified());

    choose_destination(4, "Alle (DALI Broadcast)");
    EXPECT_TRUE(page->is_modified()) << "an edit marks the page";
}

// The device header knows firmware 2.0 (512) as the receiver's newest.
// Every read renews the receiver's item in the device tree, also when its
// name stays.
TEST_F(ZephalReceiverPageTest, EveryReadRenewsTheTreeItem)
{
    int renewed = 0;
    const auto saved = page_services().refresh_tree_items;
    page_services().refresh_tree_items = [&] { ++renewed; };
    device->name = L"Flur";
    open_and_read();
    ASSERT_EQ(page->operation_result, 1) << wstring_to_utf8(page->last_message());
    const int after_first = renewed;
    EXPECT_GE(after_first, 1);
    page->bus_command(page_command::read);
    EXPECT_GT(renewed, after_first);
    EXPECT_EQ(device->name, L"Flur");
    page_services().refresh_tree_items = saved;
}

TEST_F(ZephalReceiverPageTest, TheHeaderKnowsFirmwareTwoAsTheNewest)
{
    open_and_read();
    ASSERT_TRUE(page->info_header);
    EXPECT_EQ(page->info_header->latest_firmware_version(), 512u);
}

TEST_F(ZephalReceiverPageTest, WriteSendsTheChannelByItsSequenceAndNothingMore)
{
    open_and_read();
    page->select_channel(1);
    page->bus_command(page_command::read);
    ASSERT_EQ(page->operation_result, 1);
    choose_destination(4, "Gruppe", 2);
    choose("cmdx", 16 + 3);         // GOTO SCENE 3
    twin->log.clear();
    page->bus_command(page_command::apply);
    ASSERT_EQ(page->operation_result, 1) << wstring_to_utf8(page->last_message());
    EXPECT_EQ(twin->own_frames(), (frames{{0x50, 1}, {0x51, 0}, {0x00, {}}, {0x53, {}}, {0x54, {}}}));
    const std::vector<uint8_t> expected = {0x03, 0x8B, 0, 0x85, 19, 0, 0x40, 0xC7, 2, 0, 0x3D, 0};
    EXPECT_EQ(twin->dtr0_values(), expected);
    // Between the first and the last frame to the receiver only the block's
    // DTR0 frames; around them the write session's own frames.
    for (const auto& f : inside_receiver_frames())
        EXPECT_TRUE(f.type == 952 || (f.type == 951 && (f.data >> 8 & 0xFF) == 0xA3)) << std::hex << f.type << " " << f.data;
    EXPECT_EQ(twin->tables[1], expected);
    EXPECT_EQ(held().channel_tables[1], expected) << "the copy became the settings";
    EXPECT_FALSE(page->is_modified());
    EXPECT_EQ(page->progress_range.load(), 10) << "a write runs with ten progress steps";
}

TEST_F(ZephalReceiverPageTest, FailureAndAbortAreShownAsSuch)
{
    twin->silent = true;
    open_and_read();
    EXPECT_EQ(page->operation_result, 0);
    EXPECT_FALSE(page->last_message().empty());
    // A receiver that did not answer is not readdressed from the header.
    ASSERT_TRUE(page->info_header);
    EXPECT_FALSE(page->info_header->address_combo()->isEnabled());
    EXPECT_FALSE(page->info_header->set_button()->isEnabled());

    twin->silent = false;
    b.bus->intercept = [this](int, uint32_t) -> std::optional<int> {
        b.bus->abort_flag = true;
        return std::nullopt;
    };
    page->bus_command(page_command::read);
    EXPECT_EQ(page->operation_result, 0);
    EXPECT_NE(page->last_message().find(L"abgebrochen"), std::wstring::npos) << wstring_to_utf8(page->last_message());
    b.bus->intercept = nullptr;

    page->bus_command(page_command::read);
    ASSERT_EQ(page->operation_result, 1);
    EXPECT_TRUE(page->info_header->address_combo()->isEnabled()) << "a good read gives the address back";
    page->select_channel(0);
    page->bus_command(page_command::read);
    ASSERT_EQ(page->operation_result, 1);
    choose("function", 1);
    b.bus->intercept = [](int type, uint32_t data) -> std::optional<int> {
        if (type == 952 && (data & 0xFF) == 0x54) return recording_bus::bus_error;
        return std::nullopt;
    };
    page->bus_command(page_command::apply);
    EXPECT_EQ(page->operation_result, 0) << "a block the bus did not take is no success";
    EXPECT_EQ(page->last_message(), L"An Error occured during saving!");
    EXPECT_TRUE(page->is_modified());
    {
        // With the program's string table the text is its string 439, in
        // the program's language (German here).
        program_texts texts;
        page->bus_command(page_command::apply);
        EXPECT_EQ(page->operation_result, 0);
        EXPECT_EQ(page->last_message(), L"Beim Speichern ist ein Fehler aufgetreten!");
    }
    b.bus->intercept = nullptr;
}

// A new master address no other device holds is taken without a question.
// One a gear of the network holds asks first (the shared setter would move
// that gear), and No sends nothing.
TEST_F(ZephalReceiverPageTest, ANewMasterAddressAsksOnlyWhenAnotherDeviceHoldsIt)
{
    twin->master_access = 1;
    open_and_read();
    ASSERT_EQ(page->operation_result, 1);
    choose("master_address", 12);
    twin->log.clear();
    page->bus_command(page_command::apply);
    ASSERT_EQ(page->operation_result, 1) << wstring_to_utf8(page->last_message());
    EXPECT_TRUE(questions.empty()) << "A12 is free";
    // Master access on (216 with 1, read back by 217), the address stored
    // as 2a + 1 (212) and read back (213); then mode and event destination.
    EXPECT_EQ(twin->own_frames(),
              (frames{{0xD8, 1}, {0xD9, {}}, {0xD4, 2 * 12 + 1}, {0xD5, {}}, {0xE1, 1}, {0xE3, 7}}));
    EXPECT_EQ(twin->master_address_byte, 2 * 12 + 1) << "the receiver answers at A12";
    EXPECT_EQ(held().master_address, 12);

    const device_ptr gear = b.network->get_or_add_sub_device(0, 20, device_class::control_gear);
    gear->short_address = 20;
    choose("master_address", 20);
    answer = IDNO;
    twin->log.clear();
    page->bus_command(page_command::apply);
    ASSERT_EQ(questions.size(), 1u);
    EXPECT_NE(questions[0].find(L"A20"), std::wstring::npos);
    EXPECT_NE(questions[0].find(L"already uses this address"), std::wstring::npos);
    EXPECT_TRUE(twin->log.empty()) << "No: nothing is written";
    EXPECT_TRUE(page->is_modified());
    EXPECT_EQ(held().master_address, 12);
    EXPECT_EQ(gear->short_address, 20) << "the other gear keeps its address";
}

// Master access switched on at the address the receiver already has: no
// question, and the receiver is given that address with master access on.
TEST_F(ZephalReceiverPageTest, SwitchingMasterAccessOnReachesTheReceiver)
{
    twin->master_access = 0;
    twin->master_address_byte = 2 * 7 + 1;
    open_and_read();
    ASSERT_EQ(page->operation_result, 1);
    auto* general = dynamic_cast<ZephalReceiverGeneralPage*>(page->get_current_panel());
    ASSERT_TRUE(general);
    general->master_enable()->click();
    twin->log.clear();
    page->bus_command(page_command::apply);
    ASSERT_EQ(page->operation_result, 1) << wstring_to_utf8(page->last_message());
    EXPECT_TRUE(questions.empty());
    EXPECT_EQ(twin->master_access, 1);
    EXPECT_EQ(twin->own_frames(),
              (frames{{0xD8, 1}, {0xD9, {}}, {0xD4, 2 * 7 + 1}, {0xD5, {}}, {0xE1, 1}, {0xE3, 7}}));
    EXPECT_EQ(held().master_access_enabled, 1);
    EXPECT_EQ(held().master_address, 7);
}

// Master access switched on at an address a gear of the network already
// holds: the shared setter would move that gear, so the user is asked, and
// No sends nothing.
TEST_F(ZephalReceiverPageTest, SwitchingMasterAccessOnAtATakenAddressAsksFirst)
{
    twin->master_access = 0;
    twin->master_address_byte = 2 * 7 + 1;
    const device_ptr gear = b.network->get_or_add_sub_device(0, 7, device_class::control_gear);
    gear->short_address = 7;
    open_and_read();
    ASSERT_EQ(page->operation_result, 1);
    auto* general = dynamic_cast<ZephalReceiverGeneralPage*>(page->get_current_panel());
    ASSERT_TRUE(general);
    general->master_enable()->click();
    answer = IDNO;
    twin->log.clear();
    page->bus_command(page_command::apply);
    ASSERT_EQ(questions.size(), 1u);
    EXPECT_NE(questions[0].find(L"already uses this address"), std::wstring::npos);
    EXPECT_TRUE(twin->log.empty()) << "No: nothing is written";
    EXPECT_EQ(twin->master_access, 0);
    EXPECT_EQ(gear->short_address, 7) << "the other gear keeps its address";
}

// The module access mode (0xE1) and the event destination (0xE3, 2a + 1)
// follow the master-access step even when that step failed: they go to the
// receiver's own 25-bit address, which the step does not change. The write
// still fails.
TEST_F(ZephalReceiverPageTest, ModeAndEventDestinationFollowAFailedMasterAccessStep)
{
    struct case_t {
        const char* name;
        bool access_on;  // what the user leaves ticked
    };
    const case_t cases[] = {
        {"the receiver does not read back its new 16-bit address", true},
        {"the receiver keeps master access on", false},
    };
    for (const case_t& c : cases) {
        SCOPED_TRACE(c.name);
        twin->master_access = 1;
        twin->master_address_byte = 2 * 7 + 1;
        twin->mode = 1;
        twin->event_destination_byte = 2 * 3 + 1;
        open_and_read();
        ASSERT_EQ(page->operation_result, 1) << wstring_to_utf8(page->last_message());
        if (c.access_on) {
            choose("master_address", 12);
            answer = IDYES;
            b.bus->intercept = [](int type, uint32_t data) -> std::optional<int> {
                if (type == 952 && (data & 0xFF) == 0xD5) return -2;  // the stored address is not read back
                return std::nullopt;
            };
        } else {
            auto* disable = current_panel()->findChild<QRadioButton*>("master_disable");
            ASSERT_TRUE(disable);
            disable->click();
            ASSERT_TRUE(disable->isChecked());
            b.bus->intercept = [](int type, uint32_t data) -> std::optional<int> {
                if (type == 952 && (data & 0xFF) == 0xD9) return 1;  // QUERY MASTER ACCESS: still on
                return std::nullopt;
            };
        }
        twin->log.clear();
        page->bus_command(page_command::apply);
        b.bus->intercept = nullptr;
        EXPECT_NE(page->operation_result, 1);
        const frames sent = twin->own_frames();
        ASSERT_GE(sent.size(), 2u);
        EXPECT_EQ(frames(sent.end() - 2, sent.end()), (frames{{0xE1, 1}, {0xE3, 2 * 3 + 1}}));
    }
}

// An address chosen and then left by switching its mode off is not stored:
// the DALI address only with master access on, the event destination only
// in event message mode.
TEST_F(ZephalReceiverPageTest, AnAddressIsStoredOnlyInTheModeThatUsesIt)
{
    twin->master_access = 1;
    twin->master_address_byte = 2 * 7 + 1;
    twin->mode = 2;
    twin->event_destination_byte = 2 * 3 + 1;
    open_and_read();
    ASSERT_EQ(page->operation_result, 1) << wstring_to_utf8(page->last_message());
    choose("master_address", 12);
    choose("event_destination", 10);
    for (const char* radio : {"master_disable", "mode_master"}) {
        auto* button = current_panel()->findChild<QRadioButton*>(radio);
        ASSERT_TRUE(button) << radio;
        button->click();
    }
    twin->log.clear();
    page->bus_command(page_command::apply);
    ASSERT_EQ(page->operation_result, 1) << wstring_to_utf8(page->last_message());
    EXPECT_EQ(twin->wire_frames(),
              (frames{{0xD8, 0}, {0xD8, 0}, {0xD9, {}}, {0xE1, 1}, {0xE1, 1}, {0xE3, 2 * 3 + 1}, {0xE3, 2 * 3 + 1}}));
    EXPECT_EQ(twin->event_destination_byte, 2 * 3 + 1);
    EXPECT_EQ(held().master_access_enabled, 0);
    EXPECT_EQ(held().master_address, 7);
    EXPECT_EQ(held().event_destination, 3);
}

// Switching master access off (0xD8 with 0), the module access mode (0xE1)
// and the event destination (0xE3) are each sent twice; the query between
// them (0xD9) once.
TEST_F(ZephalReceiverPageTest, TheGeneralSettingsCommandsGoOutTwice)
{
    twin->master_access = 1;
    twin->mode = 1;
    twin->event_destination_byte = 2 * 3 + 1;
    open_and_read();
    ASSERT_EQ(page->operation_result, 1) << wstring_to_utf8(page->last_message());
    auto* disable = current_panel()->findChild<QRadioButton*>("master_disable");
    ASSERT_TRUE(disable);
    disable->click();
    twin->log.clear();
    page->bus_command(page_command::apply);
    ASSERT_EQ(page->operation_result, 1) << wstring_to_utf8(page->last_message());
    EXPECT_EQ(twin->master_access, 0);
    EXPECT_EQ(twin->wire_frames(),
              (frames{{0xD8, 0}, {0xD8, 0}, {0xD9, {}}, {0xE1, 1}, {0xE1, 1}, {0xE3, 7}, {0xE3, 7}}));
}

TEST_F(ZephalReceiverPageTest, PairingReachesThisReceiverOnlyAndEndsWithTerminate)
{
    open_and_read();
    twin->log.clear();
    page->add_pairing(12, 0x0203);
    std::vector<std::pair<int, uint32_t>> sent;
    for (const auto& f : twin->log) {
        if (f.type == 951 && f.data == 0xA100) {
            sent.push_back({951, f.data});
            break;
        }
        // As on the wire: a frame marked send-twice goes out twice.
        if (f.type == 951)
            for (int copy = (f.flags & bus_send_flags::send_twice) ? 2 : 1; copy > 0; --copy) sent.push_back({951, f.data});
        if (f.type == 952 && (f.data & 0xFF) == 0x5E) sent.push_back({952, f.dtr.value_or(0)});
        if (f.type == 951 && f.data == 0xA100) break;  // the read after it is not the pairing's
    }
    const std::vector<std::pair<int, uint32_t>> expected = {{951, 0xA513}, {951, 0xA513}, {952, 12}, {952, 0x03}, {952, 0x02}, {951, 0xA100}};
    EXPECT_EQ(sent, expected) << "INITIALISE to short address 9, not to every gear";
}

// INITIALISE reaches the receiver as one pair (IEC 62386-102: received
// twice within 100 ms), TERMINATE once at the end, for pairing, unpairing
// and a preset alike.
TEST_F(ZephalReceiverPageTest, PairingUnpairingAndPresetsSendOneInitialisePairAndOneTerminate)
{
    struct action {
        const char* name;
        uint8_t opcode;  // the first 25-bit frame of the action
        std::function<void(ZephalReceiverProperties&)> run;
    };
    const action actions[] = {
        {"add", 0x5E, [](ZephalReceiverProperties& p) { p.add_pairing(12, 0x0203); }},
        {"delete", 0x5C, [](ZephalReceiverProperties& p) { p.delete_pairings({{4, 0x0201}}); }},
        {"preset", 0xFA, [](ZephalReceiverProperties& p) { p.activate_preset(1); }},
    };
    open_and_read();
    page->settle = [](std::chrono::milliseconds) {};
    for (const action& a : actions) {
        twin->log.clear();
        a.run(*page);
        // The 16-bit frames on the wire up to the action's first frame, and
        // the TERMINATE frames up to the read that follows.
        int initialise = 0, terminate = 0;
        bool started = false;
        for (const auto& f : twin->log) {
            if (f.type == 952 && (f.data & 0xFF) == a.opcode && (f.data >> 16 & 0xFF) == 5) started = true;
            if (f.type == 952 && (f.data & 0xFF) == 0x32) break;  // the read after it
            if (f.type != 951) continue;
            const int copies = (f.flags & bus_send_flags::send_twice) ? 2 : 1;
            if (!started && (f.data >> 8) == 0xA5) initialise += copies;
            if (f.data == 0xA100) terminate += copies;
        }
        EXPECT_TRUE(started) << a.name;
        EXPECT_EQ(initialise, 2) << a.name;
        EXPECT_EQ(terminate, 1) << a.name;
    }
}

TEST(ZephalReceiverRows, EdgeCases)
{
    std::vector<control_binding> rows = channel_rows(2);
    auto row = [&](const std::string& name) -> control_binding& {
        for (control_binding& r : rows)
            if (r.name == name) return r;
        throw std::runtime_error(name);
    };
    const struct {
        const char* what;
        std::vector<std::pair<std::string, int>> set;
        unsigned entry;
        int expected;
    } cases[] = {
        {"staircase 3 min 25 s", {{"function", 9}, {"staircase_minutes", 3}, {"staircase_seconds", 5}}, 9, 41},
        {"staircase 21 min 55 s", {{"function", 9}, {"staircase_minutes", 21}, {"staircase_seconds", 11}}, 9, 255},
        {"Szene 3 with 5 s", {{"power_up", 8 + 48}, {"power_up_delay", 5}}, 10, 0x3D},
        {"a delay above 7 is 7", {{"power_up", 16}, {"power_up_delay", 9}}, 10, 0x17},
        {"level 150 % is 100 %", {{"cmdx", 999}, {"cmdx_level", 150}}, 4, 254},
        {"a direct level has no command flag", {{"cmdx", 999}, {"cmdx_level", 50}}, 6, 0},
        {"MASK", {{"cmdx", 997}}, 4, 255},
        {"a command code with its flag", {{"cmdy", 7}}, 7, 0xC7},
        {"a macro without parameters and 0x60", {{"cmdx", 1006}}, 4, 10},
        {"its flags", {{"cmdx", 1007}}, 6, 0x60},
        {"dimming up not allowed", {{"function", 6}, {"dimming_up", 0}}, 9, 0x02},
    };
    for (const auto& c : cases) {
        ZephalReceiver_DeviceSettings s;
        s.channel_tables[2] = {0, 0, 0, 0, 5, 1, 0x40, 0xC7, 0, 0, 0, 0};
        for (const auto& [name, value] : c.set) EXPECT_TRUE(row(name).field.set(s, value)) << c.what << " " << name;
        EXPECT_EQ(s.channel_tables[2][c.entry], c.expected) << c.what;
    }
    // A macro with parameters is taken; its sub-form gives the parameters.
    {
        ZephalReceiver_DeviceSettings s;
        s.channel_tables[2] = {0, 0, 0, 0, 5, 1, 0x40, 0xC7, 0, 0, 0, 0};
        EXPECT_TRUE(row("cmdx").field.set(s, 1002));
        EXPECT_EQ(s.channel_tables[2][4], 3) << "M2 is kind 3";
        EXPECT_EQ(s.channel_tables[2][6], 0x60);
        EXPECT_TRUE(row("cmdx").field.set(s, 1002)) << "the one chosen stays";
    }
    // An unknown macro code shows as unknown and its choice keeps it.
    ZephalReceiver_DeviceSettings s;
    s.channel_tables[2] = {0, 0, 0, 0, 12, 1, 0x20, 0xC7, 1, 0, 0, 0};
    s.raw_macro_codes[2] = 1;
    EXPECT_EQ(row("cmdx").field.get(s), std::optional<int>(1999)) << "a raw code equal to a kind";
    EXPECT_TRUE(row("cmdx").field.set(s, 5));
    EXPECT_EQ(s.raw_macro_codes[2], 0) << "another choice replaces it";
    s.channel_tables[2] = {0, 0, 0, 0, 0x2A, 1, 0x20, 0xC7, 1, 0, 0, 0};
    EXPECT_EQ(row("cmdx").field.get(s), std::optional<int>(1999));
    EXPECT_TRUE(row("cmdx").field.set(s, 1999));
    EXPECT_EQ(s.channel_tables[2][4], 0x2A);
    EXPECT_EQ(s.channel_tables[2][6], 0x20);
}

TEST(ZephalReceiverPairing, NumbersAndCaptions)
{
    const struct {
        const wchar_t* text;
        std::optional<uint16_t> number;
    } cases[] = {{L"257", 257}, {L"256", std::nullopt}, {L"0", std::nullopt}, {L"65534", std::nullopt},
                 {L"65022", 0xFDFE}, {L"abc", std::nullopt}, {L"", std::nullopt}, {L"999999", std::nullopt}};
    for (const auto& c : cases) EXPECT_EQ(parse_pairing_number(c.text), c.number) << wstring_to_utf8(c.text);
    EXPECT_EQ(tab_captions(4, 5), (std::vector<std::wstring>{L"Allgemein", L"Eingang 1", L"Eingang 2", L"Eingang 3", L"Eingang 4"}));
    EXPECT_EQ(tab_captions(0, 0), (std::vector<std::wstring>{L"Allgemein"}));
    EXPECT_EQ(shown_name(L"Zephal Receiver", 12), L"Zephal Remote");
    EXPECT_EQ(shown_name(L"Zephal Remote", 0), L"Zephal Receiver");
    EXPECT_EQ(shown_name(L"Flur", 4), L"Flur");
    EXPECT_EQ(shown_name(L"Zephal Switch", 99), L"Zephal Receiver");
    EXPECT_EQ(ZephalReceiverProperties::restore_default_name(L"Zephal ZR"), L"Zephal Receiver");
    EXPECT_EQ(ZephalReceiverProperties::restore_default_name(L"Flur"), L"Flur");
}

TEST_F(ZephalReceiverPageTest, PresetsAreCheckedAndTheReceiverSettlesFourSecondsInAll)
{
    open_and_read();
    std::vector<std::chrono::milliseconds> waits;
    page->settle = [&](std::chrono::milliseconds w) { waits.push_back(w); };
    EXPECT_EQ(page->preset_names().size(), 2u) << "a Switch has two presets";
    twin->log.clear();
    EXPECT_TRUE(page->activate_preset(1));
    frames chosen;
    for (const auto& f : twin->own_frames())
        if (f.first == 0xFA || f.first == 0xFB) chosen.push_back(f);
    EXPECT_EQ(chosen, (frames{{0xFA, 2}, {0xFA, 2}, {0xFB, {}}}));
    EXPECT_EQ(twin->log.front().data, 0xA513u) << "INITIALISE to this receiver";
    ASSERT_FALSE(questions.empty());
    EXPECT_EQ(questions.back(), L"Factory configuration activated successfully.");
    ASSERT_EQ(waits.size(), 1u);
    EXPECT_GT(waits[0].count(), 3000) << "the box was answered at once: nearly four seconds remain";
    EXPECT_LE(waits[0].count(), 4000);

    twin->preset_answer = 1;
    waits.clear();
    EXPECT_FALSE(page->activate_preset(1));
    EXPECT_EQ(questions.back(), L"Error activating factory configuration.");
    EXPECT_TRUE(waits.empty());

    // The failure is string 467 of the program's texts: the English
    // program's strings file gives its own wording.
    QTemporaryFile english;
    ASSERT_TRUE(english.open());
    ASSERT_GT(english.write("467\tThe preset was not taken.\n"), 0);
    english.close();
    ASSERT_TRUE(load_english_strings(english.fileName().toStdString()));
    const size_t asked = questions.size();
    bool refused = true;
    {
        program_texts texts;
        refused = page->activate_preset(1);
    }
    QTemporaryFile none;
    ASSERT_TRUE(none.open());
    load_english_strings(none.fileName().toStdString());
    EXPECT_FALSE(refused);
    ASSERT_EQ(questions.size(), asked + 1);
    EXPECT_EQ(questions.back(), L"The preset was not taken.");
}

TEST_F(ZephalReceiverPageTest, TheSearchTakesTheFirstFreeAddressNoGearAnswersAt)
{
    auto gear = std::make_unique<SimDALI2Gear>();
    gear->set_short_address(3);
    b.bus->add_device(std::move(gear));
    b.network->get_or_add_sub_device(0, 4, device_class::control_gear)->short_address = 4;
    open_and_read();
    EXPECT_EQ(page->search_master_address(2), std::optional<int>(6)) << "3 answers; the bench's model holds 4 and 5";
    EXPECT_EQ(page->search_master_address(63), std::optional<int>(0)) << "past 63 from 0";
}

// The tab captions and the pairing dialog's two messages are the program's
// texts (another language's table gives its own); the texts above are what
// the program shows without a table.
TEST(ZephalReceiverTexts, TabCaptionsAndPairingMessagesComeFromTheStringTable)
{
    install_zephal_pages_once();
    string_table_services strings;
    strings.program_module = [](int id) -> std::optional<std::wstring> {
        switch (id) {
        case 371: return L"General";
        case 237: return L"Button %d";
        case 372: return L"Input %d";
        case 758: return L"Choose the paired device's type.";
        case 759: return L"This pairing number is not valid.";
        case 437: return L"Radio Receiver";
        case 442: return L"Radio Switch";
        case 443: return L"Radio Remote";
        case 514: return L"Radio ZR";
        default: return std::nullopt;
        }
    };
    install_string_tables(std::move(strings));
    EXPECT_EQ(tab_captions(2, 4), (std::vector<std::wstring>{L"General", L"Button 1", L"Button 2"}));
    // The paired kinds (4, 5, 12) and the receiver's default name.
    EXPECT_EQ(kind_text(4), L"Radio Switch");
    EXPECT_EQ(kind_text(5), L"Radio ZR");
    EXPECT_EQ(kind_text(12), L"Radio Remote");
    EXPECT_EQ(kind_text(7), L"-");
    EXPECT_EQ(shown_name(L"Zephal Receiver", 12), L"Radio Remote");
    EXPECT_EQ(shown_name(L"Radio Switch", 0), L"Radio Receiver");
    EXPECT_EQ(tab_captions(3, 5), (std::vector<std::wstring>{L"General", L"Input 1", L"Input 2", L"Input 3"}));
    {
        ZephalPairingDialog dialog;
        std::vector<std::wstring> said;
        dialog.ask = [&](const std::wstring& text, unsigned) {
            said.push_back(text);
            return IDOK;
        };
        dialog.number_edit()->setText("257");
        dialog.on_add();
        dialog.type_combo()->setCurrentIndex(2);
        dialog.number_edit()->setText("256");
        dialog.on_add();
        EXPECT_EQ(said, (std::vector<std::wstring>{L"Choose the paired device's type.", L"This pairing number is not valid."}));
    }
    install_string_tables({});
}

// The button functions are strings 330..333 (BF0..BF3), 335..340 (BF4..BF9),
// 334 (BF10), 341 (BF11) and 431 (BF12), the
// macro commands strings 650..659 (M1..M10); a text the table lacks is the
// built-in one.
TEST_F(ZephalReceiverPageTest, ButtonFunctionsAndMacrosAreNamedByTheStringTable)
{
    string_table_services strings;
    strings.program_module = [](int id) -> std::optional<std::wstring> {
        switch (id) {
        case 330: return L"BF0 - no function";
        case 331: return L"BF1 - push button: CmdX";
        case 334: return L"BF10 - short CmdX, long CmdY";
        case 335: return L"BF4 - toggle button";
        case 341: return L"BF11 - repeating button";
        case 431: return L"BF12 - short and long";
        case 650: return L"M1: home";
        case 659: return L"M10: memory up";
        default: return std::nullopt;
        }
    };
    install_string_tables(std::move(strings));
    open_and_read();
    ASSERT_EQ(page->operation_result, 1) << wstring_to_utf8(page->last_message());
    page->select_channel(1);
    const auto item = [&](const char* name, int value) {
        auto* combo = current_panel()->findChild<QComboBox*>(name);
        if (!combo) return QStringLiteral("no %1").arg(name);
        const int at = combo->findData(value);
        return at < 0 ? QStringLiteral("no item") : combo->itemText(at);
    };
    const struct {
        const char* combo;
        int value;
        const char* text;
    } cases[] = {
        {"function", 0, "BF0 - no function"},
        {"function", 1, "BF1 - push button: CmdX"},
        {"function", 2, "BF2 - Taster:   CmdX, dann CmdY bei langem Tastendruck"},
        {"function", 4, "BF4 - toggle button"},
        {"function", 10, "BF10 - short CmdX, long CmdY"},
        {"function", 11, "BF11 - repeating button"},
        {"function", 12, "BF12 - short and long"},
        {"cmdx", 1001, "M1: home"},
        {"cmdx", 1002, "Macro M2: Sequential Scenes"},
        {"cmdx", 1010, "M10: memory up"},
    };
    for (const auto& c : cases) EXPECT_EQ(item(c.combo, c.value).toStdString(), c.text) << c.combo << " " << c.value;
    install_string_tables({});
}

// The power-up choices are strings 482 (no change), 483 (off) and 380..395
// (scenes 0..15); the fade box is string 182 for level commands and 181
// for UP and DOWN.
TEST_F(ZephalReceiverPageTest, PowerUpChoicesAndTheFadeBoxAreNamedByTheStringTable)
{
    string_table_services strings;
    strings.program_module = [](int id) -> std::optional<std::wstring> {
        switch (id) {
        case 482: return L"no change";
        case 483: return L"OFF";
        case 380: return L"Scene 0";
        case 395: return L"Scene 15";
        case 181: return L"fade by rate";
        case 182: return L"fade by time";
        default: return std::nullopt;
        }
    };
    install_string_tables(std::move(strings));
    open_and_read();
    ASSERT_EQ(page->operation_result, 1) << wstring_to_utf8(page->last_message());
    page->select_channel(1);
    auto* power_up = current_panel()->findChild<QComboBox*>("power_up");
    ASSERT_TRUE(power_up);
    const struct {
        int code;
        const char* text;
    } choices[] = {{0, "no change"}, {16, "OFF"}, {8, "Scene 0"}, {8 + 16, "Szene 1"}, {8 + 16 * 15, "Scene 15"}};
    for (const auto& c : choices) {
        const int at = power_up->findData(c.code);
        ASSERT_GE(at, 0) << c.code;
        EXPECT_EQ(power_up->itemText(at).toStdString(), c.text) << c.code;
    }
    choose("function", 2);
    auto* fade = current_panel()->findChild<QCheckBox*>("cmdx_fade");
    ASSERT_TRUE(fade);
    choose("cmdx", 999);
    EXPECT_EQ(fade->text().toStdString(), "fade by time");
    choose("cmdx", 1);
    EXPECT_EQ(fade->text().toStdString(), "fade by rate");
    install_string_tables({});
}

TEST(ZephalReceiverPairingDialog, RefusesAMissingKindAndABadNumber)
{
    install_zephal_pages_once();
    ZephalPairingDialog dialog;
    std::vector<std::wstring> said;
    dialog.ask = [&](const std::wstring& text, unsigned) {
        said.push_back(text);
        return IDOK;
    };
    dialog.number_edit()->setText("257");
    dialog.on_add();
    EXPECT_EQ(said.back(), L"Please select the pairing Device Type.");
    dialog.type_combo()->setCurrentIndex(2);
    dialog.number_edit()->setText("256");
    dialog.on_add();
    EXPECT_EQ(said.back(), L"The pairing Number is incorrect.");
    EXPECT_EQ(dialog.result(), 0);
    dialog.number_edit()->setText("257");
    dialog.on_add();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(dialog.type(), 12);
    EXPECT_EQ(dialog.number(), 257);
}

TEST_F(ZephalReceiverPageTest, TheReadAllBatchReadsEveryChannelOfARemote)
{
    twin->tables[254] = {4, 0x12, 0x34, 12};
    for (uint8_t c = 0; c < 12; ++c) twin->tables[c] = {0x81, 0, 0, 0, 5, 1, 0x40, 0xC7, 1, 0, 0, 0, 0};
    page->activate(device->id, b.network);
    batch_read_active = true;
    page->bus_command(page_command::read);
    batch_read_active = false;
    ASSERT_EQ(page->operation_result, 1) << wstring_to_utf8(page->last_message());
    int tables = 0;
    for (const auto& f : twin->own_frames())
        if (f.first == 0x50 && f.second && *f.second < 12) ++tables;
    EXPECT_EQ(tables, 12);
    for (unsigned c = 0; c < 12; ++c) EXPECT_TRUE(held().validity.test(first_channel_bit + c)) << c;
    EXPECT_EQ(page->tab_texts().size(), 13u);
}

// In the read-all batch a general read that fails still lets the channels
// be read; the read fails.
TEST_F(ZephalReceiverPageTest, TheReadAllBatchReadsTheChannelsAfterAFailedGeneralRead)
{
    for (uint8_t c = 0; c < 4; ++c) twin->tables[c] = {0x81, 0, 0, 0, 5, 1, 0x40, 0xC7, 1, 0, 0, 0};
    page->activate(device->id, b.network);
    b.bus->intercept = [](int type, uint32_t data) -> std::optional<int> {
        if (type == 952 && (data & 0xFF) == 0xD9) return -2;  // QUERY MASTER ACCESS unanswered
        return std::nullopt;
    };
    batch_read_active = true;
    page->bus_command(page_command::read);
    batch_read_active = false;
    b.bus->intercept = nullptr;
    EXPECT_EQ(page->operation_result, 0);
    std::vector<uint8_t> tables;
    for (const auto& f : twin->own_frames())
        if (f.first == 0x50 && f.second && *f.second < 12) tables.push_back(*f.second);
    EXPECT_EQ(tables, (std::vector<uint8_t>{0, 1, 2, 3}));
}

TEST_F(ZephalReceiverPageTest, LeavingATabWithChangesAsksAndANewChannelTabReadsItsChannel)
{
    twin->tables[2] = {0x05, 0, 0, 0, 5, 1, 0x40, 0xC7, 1, 0, 0, 0};
    open_and_read();
    page->select_channel(1);
    ASSERT_TRUE(held().validity.test(first_channel_bit + 1)) << "showing the tab read the channel";
    choose_destination(4, "Gruppe", 2);

    answer = IDCANCEL;
    page->select_channel(2);
    EXPECT_EQ(page->current_channel(), 1) << "Cancel stays";
    EXPECT_EQ(page->tab_bar()->currentIndex(), 2);
    EXPECT_TRUE(page->is_modified());
    EXPECT_TRUE(page->last_message().empty()) << "Cancel is no error: " << wstring_to_utf8(page->last_message());

    answer = IDNO;
    twin->log.clear();
    page->select_channel(2);
    EXPECT_EQ(page->current_channel(), 2);
    EXPECT_FALSE(page->is_modified());
    EXPECT_EQ(copy().channel_tables[1][3], 0) << "the edit was dropped";
    for (const auto& f : twin->own_frames()) EXPECT_NE(f.first, 0x53) << "nothing written";
    EXPECT_TRUE(held().validity.test(first_channel_bit + 2));

    choose("function", 4);
    answer = IDYES;
    twin->log.clear();
    page->select_channel(0);
    EXPECT_EQ(page->current_channel(), 0);
    EXPECT_EQ(twin->tables[2][8], 4) << "Yes wrote the channel left";

    // A channel tab shown again reads its channel again.
    ASSERT_FALSE(page->is_modified());
    twin->log.clear();
    page->select_channel(1);
    EXPECT_EQ(page->current_channel(), 1);
    EXPECT_FALSE(twin->own_frames().empty()) << "the channel read before was read again";

    // A click on another channel's picture region reads that channel once,
    // as showing its tab does; a click on the shown channel reads it too.
    twin->log.clear();
    page->select_channel(2);
    const size_t by_tab = twin->own_frames().size();
    ASSERT_GT(by_tab, 0u);
    page->select_channel(1);
    twin->log.clear();
    page->on_picture_region_clicked(2);
    EXPECT_EQ(page->current_channel(), 2);
    EXPECT_EQ(twin->own_frames().size(), by_tab) << "read once";
    twin->log.clear();
    page->on_picture_region_clicked(2);
    EXPECT_EQ(twin->own_frames().size(), by_tab) << "the shown channel read again";
}

TEST_F(ZephalReceiverPageTest, ChannelRowsFollowTheFunctionAndTheCommands)
{
    open_and_read();
    page->select_channel(1);
    auto* panel = dynamic_cast<ZephalReceiverPage*>(page->get_current_panel());
    ASSERT_TRUE(panel);
    // "sending ON AND STEP UP as Start-Cmd" stays on the tab; functions 0, 6
    // and 9 disable it.
    const struct {
        int function, cmdx;
        std::vector<std::pair<const char*, bool>> shown;
        bool start_enabled;
    } cases[] = {
        {0, 5, {{"cmdx", false}, {"cmdy", false}, {"staircase_minutes", false}, {"start_command", true}}, false},
        {1, 5, {{"cmdx", true}, {"cmdy", false}, {"cmdx_level", false}, {"cmdx_fade", false}, {"start_command", true}}, true},
        {2, 999, {{"cmdx", true}, {"cmdy", true}, {"cmdx_level", true}, {"cmdx_fade", true}}, true},
        {9, 1, {{"staircase_minutes", true}, {"staircase_seconds", true}, {"start_command", true}, {"cmdx_fade", true}}, false},
        {6, 1006, {{"dimming_up", true}, {"cmdx_fade", false}, {"cmdx_level", false}}, false},
    };
    auto* start = current_panel()->findChild<QCheckBox*>("start_command");
    ASSERT_TRUE(start);
    for (const auto& c : cases) {
        choose("function", c.function);
        choose("cmdx", c.cmdx);
        for (const auto& [name, shown] : c.shown) EXPECT_EQ(panel->row_shown(name), shown) << c.function << " " << name;
        EXPECT_EQ(start->isEnabled(), c.start_enabled) << c.function;
        if (!c.start_enabled) EXPECT_EQ(start->checkState(), Qt::Unchecked) << "disabled is unchecked: " << c.function;
    }

    // A receiver in slave mode is not edited here: the function shows as
    // none and its commands go.
    twin->mode = 0;
    page->bus_command(page_command::read);
    EXPECT_FALSE(panel->control("function")->isEnabled());
    ASSERT_TRUE(find_dlg_item(panel, 1133));
    EXPECT_FALSE(find_dlg_item(panel, 1133)->isEnabled()) << "Funktion: greys with its list";
    EXPECT_EQ(shown("function"), 0);
    EXPECT_FALSE(panel->row_shown("cmdx"));
    EXPECT_FALSE(start->isEnabled());
}

// Mode 0 locks the channel only on a firmware that knows the access modes
// (1.5 and later); an older one never has a mode, whatever its settings say.
TEST_F(ZephalReceiverPageTest, SlaveModeLocksTheChannelOnlyWhereTheFirmwareKnowsModes)
{
    const struct {
        uint8_t version;
        bool editable;
    } cases[] = {{0x15, false}, {0x1F, false}, {0x14, true}};
    for (const auto& c : cases) {
        twin->version = c.version;
        open_and_read();
        page->select_channel(1);
        auto* panel = dynamic_cast<ZephalReceiverPage*>(page->get_current_panel());
        ASSERT_TRUE(panel);
        copy().module_access_mode = 0;
        panel->enable_controls();
        EXPECT_EQ(panel->control("function")->isEnabled(), c.editable) << int(c.version);
        EXPECT_EQ(panel->control("cmdx")->isEnabled(), c.editable) << int(c.version);
    }
}

TEST_F(ZephalReceiverPageTest, GotoLastActiveLevelIsOfferedByTheFirmwareThatKnowsIt)
{
    // Firmware 1.8.4 and later know command code 10, right after ON AND STEP UP.
    const struct {
        uint8_t version;
        bool offered;
    } cases[] = {{0x18, false}, {0x19, true}, {0x1F, true}};
    for (const auto& c : cases) {
        twin->version = c.version;
        open_and_read();
        page->select_channel(1);
        page->bus_command(page_command::read);
        ASSERT_EQ(page->operation_result, 1) << wstring_to_utf8(page->last_message());
        for (const char* name : {"cmdx", "cmdy"}) {
            auto* combo = current_panel()->findChild<QComboBox*>(name);
            ASSERT_TRUE(combo);
            const int at = combo->findData(10);
            EXPECT_EQ(at >= 0, c.offered) << name << " " << int(c.version);
            if (at >= 0) {
                EXPECT_EQ(combo->itemData(at - 1).toInt(), 8) << name;
            }
            EXPECT_EQ(combo->findData(16), combo->findData(8) + (c.offered ? 2 : 1)) << name;
        }
        if (!c.offered) continue;
        choose("cmdx", 10);
        twin->log.clear();
        page->bus_command(page_command::apply);
        ASSERT_EQ(page->operation_result, 1) << wstring_to_utf8(page->last_message());
        // Code 10 with the command flag; the rest of the channel as read.
        EXPECT_EQ(twin->dtr0_values(), (std::vector<uint8_t>{0x03, 0x8B, 0, 0, 10, 0, 0x40, 0xC7, 2, 0, 0x3D, 0}));
        twin->tables[1] = {0x03, 0x8B, 0, 0, 5, 0, 0x40, 0xC7, 2, 0, 0x3D, 0};
    }
}

// The command lists end with the ten macros. "Makro (unbekannt)" is listed
// only where the channel holds a macro whose device code the program does
// not know, and is what that command shows.
TEST_F(ZephalReceiverPageTest, OnlyAMacroOfAnUnknownCodeListsTheUnknownEntry)
{
    twin->tables[1] = {0x03, 0x8B, 0, 0, 0x2A, 0, 0x20, 0xC7, 2, 0, 0x3D, 0};  // CmdX: macro, code 0x2A
    open_and_read();
    const QString unknown = QStringLiteral("Makro (unbekannt)");
    const struct {
        int channel;
        bool cmdx_listed;
    } cases[] = {{1, true}, {0, false}};
    for (const auto& c : cases) {
        page->select_channel(c.channel);
        page->bus_command(page_command::read);
        ASSERT_EQ(page->operation_result, 1) << wstring_to_utf8(page->last_message());
        auto* cmdx = current_panel()->findChild<QComboBox*>("cmdx");
        auto* cmdy = current_panel()->findChild<QComboBox*>("cmdy");
        ASSERT_TRUE(cmdx && cmdy);
        EXPECT_EQ(cmdx->findText(unknown) >= 0, c.cmdx_listed) << c.channel;
        if (c.cmdx_listed) {
            EXPECT_EQ(cmdx->currentText(), unknown) << c.channel;
        }
        EXPECT_LT(cmdy->findText(unknown), 0) << c.channel;
    }
}

TEST_F(ZephalReceiverPageTest, AStoredChannelHoldsItsEntriesWithoutTheOldMacroLength)
{
    // A twelve-button receiver without the paired list; channel 6 had a
    // macro once: entry 11 still holds its length, entry 12 its start.
    twin->version = 0x1A;
    twin->variant = 12;
    twin->tables[6] = {0x03, 0, 0, 0, 5, 1, 0x40, 0xC7, 2, 0, 0, 7, 40};
    open_and_read();
    page->select_channel(6);
    page->bus_command(page_command::read);
    ASSERT_EQ(page->operation_result, 1) << wstring_to_utf8(page->last_message());
    choose_destination(2, "Gruppe", 2);
    twin->log.clear();
    page->bus_command(page_command::apply);
    ASSERT_EQ(page->operation_result, 1) << wstring_to_utf8(page->last_message());
    EXPECT_EQ(twin->dtr0_values(), (std::vector<uint8_t>{0x03, 0x85, 0, 0, 5, 1, 0x40, 0xC7, 2, 0, 0, 0, 40}));
}

TEST_F(ZephalReceiverPageTest, PowerUpDelayAndFadeListsAsTheUserEntersThem)
{
    open_and_read();
    page->select_channel(1);
    page->bus_command(page_command::read);
    ASSERT_EQ(page->operation_result, 1);
    // UP and DOWN take the fade rate list, a level the fade time list
    // (IEC 62386-102: rate 2 is 253 steps/s, time 2 is 1 s).
    const struct {
        int command;
        const char* second;
    } lists[] = {{1, "253"}, {2, "253"}, {16 + 4, " 1sec"}, {999, " 1sec"}};
    choose("function", 2);
    for (const auto& l : lists) {
        choose("cmdy", l.command);
        auto* fades = current_panel()->findChild<QComboBox*>("cmdy_fade_index");
        ASSERT_TRUE(fades);
        ASSERT_EQ(fades->count(), 16) << l.command;
        EXPECT_EQ(fades->itemData(2).toInt(), 2) << l.command;
        EXPECT_TRUE(fades->itemText(2).startsWith(QStringLiteral("[2]"))) << l.command;
        EXPECT_TRUE(fades->itemText(2).contains(QString::fromLatin1(l.second))) << l.command << " " << fades->itemText(2).toStdString();
    }
    choose("cmdy", 0);  // OFF as read
    // Entry 10: the power-up code of "Szene 3" (8 + 16 * 3 = 0x38) and the
    // delay in bits 0-2; above 7 s is 7 s, a text without a number no delay.
    auto* delay = current_panel()->findChild<QLineEdit*>("power_up_delay");
    ASSERT_TRUE(delay);
    const struct {
        const char* text;
        uint8_t entry10;
    } delays[] = {{"9", 0x38 | 7}, {"3", 0x38 | 3}, {"abc", 0x38}, {"6", 0x38 | 6}, {"", 0x38}};
    for (const auto& d : delays) {
        delay->setText(QString::fromLatin1(d.text));
        emit delay->textEdited(delay->text());
        twin->log.clear();
        page->bus_command(page_command::apply);
        ASSERT_EQ(page->operation_result, 1) << d.text << " " << wstring_to_utf8(page->last_message());
        ASSERT_GE(twin->tables[1].size(), 11u);
        EXPECT_EQ(twin->tables[1][10], d.entry10) << d.text;
    }
}

namespace {

// The fade time combos (1112 fade time, 1113 fade time to reset) of the Go
// Home macro's editor on sub-form 0 (CmdX) or 1 (CmdY).
QComboBox* go_home_combo(QWidget* panel, int form, int id)
{
    auto* sub = panel->findChild<DALIQVMacroSettings*>(form == 0 ? "cmdx_macro" : "cmdy_macro");
    if (!sub) return nullptr;
    macro_step_page* editor = sub->page_for_kind(1);
    return editor ? editor->control_as<QComboBox>(id) : nullptr;
}

void pick(QComboBox* combo, int value)
{
    ASSERT_TRUE(combo);
    const int at = combo->findData(value);
    ASSERT_GE(at, 0) << value;
    combo->setCurrentIndex(at);
    emit combo->activated(at);
}

}  // namespace

TEST_F(ZephalReceiverPageTest, MacroParametersComeFromTheirSubFormAndGoOutBehindTheChannel)
{
    // Channel 0 sends M1 Go Home (device code 1) as CmdX with fade time 4
    // and reset fade time 7: entry 11 is its length, its bytes from entry 16.
    twin->tables[0] = {0x81, 0, 0, 0, 1, 1, 0x60, 0xC7, 1, 0, 0, 2, 0, 0, 0, 0, 4, 7};
    open_and_read();
    page->select_channel(0);
    page->bus_command(page_command::read);
    ASSERT_EQ(page->operation_result, 1) << wstring_to_utf8(page->last_message());
    EXPECT_EQ(shown("cmdx"), 1001);
    auto* tabs = current_panel()->findChild<QTabWidget*>("macro_tabs");
    ASSERT_TRUE(tabs);
    EXPECT_FALSE(tabs->isHidden());
    EXPECT_EQ(tabs->tabText(0), QStringLiteral("CmdX Macro Settings"));
    EXPECT_EQ(tabs->tabText(1), QStringLiteral("CmdY Macro Settings"));
    EXPECT_EQ(current_panel()->findChild<DALIQVMacroSettings*>("cmdx_macro")->shown_kind(), 1);
    EXPECT_EQ(current_panel()->findChild<DALIQVMacroSettings*>("cmdy_macro")->shown_kind(), -1)
        << "function 1 sends no CmdY: no editor";
    ASSERT_TRUE(go_home_combo(current_panel(), 0, 1112));
    EXPECT_EQ(go_home_combo(current_panel(), 0, 1112)->currentData().toInt(), 4);
    EXPECT_EQ(go_home_combo(current_panel(), 0, 1113)->currentData().toInt(), 7);
    EXPECT_FALSE(page->is_modified());

    pick(go_home_combo(current_panel(), 0, 1112), 9);
    EXPECT_TRUE(page->is_modified()) << "a sub-form's input marks the page";
    twin->log.clear();
    page->bus_command(page_command::apply);
    ASSERT_EQ(page->operation_result, 1) << wstring_to_utf8(page->last_message());
    EXPECT_EQ(twin->dtr0_values(), (std::vector<uint8_t>{0x81, 0, 0, 0, 1, 1, 0x60, 0xC7, 1, 0, 0, 2, 0, 0, 0, 0, 9, 7}));
    EXPECT_EQ(held().cmdx_macros[0], (std::vector<uint8_t>{9, 7}));

    // A new macro with parameters on CmdY of channel 1 (function 2): kind 1
    // goes out as device code 1 with flags 0x60, its two bytes from entry 16
    // (CmdX holds no macro, so entry 11 is 0).
    page->select_channel(1);
    page->bus_command(page_command::read);
    ASSERT_EQ(page->operation_result, 1) << wstring_to_utf8(page->last_message());
    choose("cmdy", 1001);
    EXPECT_TRUE(tabs = current_panel()->findChild<QTabWidget*>("macro_tabs"));
    EXPECT_FALSE(tabs->isHidden());
    EXPECT_EQ(current_panel()->findChild<DALIQVMacroSettings*>("cmdy_macro")->shown_kind(), 1);
    pick(go_home_combo(current_panel(), 1, 1112), 3);
    pick(go_home_combo(current_panel(), 1, 1113), 5);
    twin->log.clear();
    page->bus_command(page_command::apply);
    ASSERT_EQ(page->operation_result, 1) << wstring_to_utf8(page->last_message());
    EXPECT_EQ(twin->dtr0_values(), (std::vector<uint8_t>{0x03, 0x8B, 0, 0, 5, 1, 0x40, 0x60, 2, 0, 0x3D, 0, 0, 0, 0, 0, 3, 5}));
    EXPECT_EQ(held().cmdy_macros[1], (std::vector<uint8_t>{3, 5}));
    EXPECT_TRUE(held().cmdx_macros[1].empty());
}

// A user-defined command list (M5, 5-byte commands and an end byte) longer
// than the channel's macro area, or than the block it is stored in, is
// refused with its message and nothing goes to the receiver: 22 commands
// fill the 112 bytes from entry 16 of a channel's own table and are
// written, 23 are too many; a channel of a shared table (192 entries) takes
// no 39; 48 end past the block.
TEST_F(ZephalReceiverPageTest, ACommandListTooLongForItsMacroAreaIsRefused)
{
    twin->version = 0x1A;
    twin->variant = 12;
    twin->tables[6] = {0x03, 0, 0, 0, 5, 1, 0x40, 0xC7, 1, 0, 0, 0, 0};
    open_and_read();
    struct row {
        int channel, commands;
        bool written;
    };
    for (const row r : {row{0, 22, true}, row{0, 23, false}, row{0, 48, false}, row{6, 39, false}}) {
        SCOPED_TRACE("channel " + std::to_string(r.channel) + ", " + std::to_string(r.commands) + " commands");
        page->select_channel(r.channel);
        page->bus_command(page_command::read);
        ASSERT_EQ(page->operation_result, 1) << wstring_to_utf8(page->last_message());
        choose("cmdx", 1005);
        auto* sub = current_panel()->findChild<DALIQVMacroSettings*>("cmdx_macro");
        ASSERT_TRUE(sub);
        auto* list = dynamic_cast<MacroCustomCommandsPage*>(sub->page_for_kind(12));
        ASSERT_TRUE(list);
        std::vector<macro_command> commands;
        for (int i = 0; i < r.commands; ++i) commands.push_back({macro_command_kind::dali16, 0xFE00u | uint32_t(i + 1), 200});
        list->commands()->set_commands(commands);
        page->on_panel_modified();
        twin->log.clear();
        page->operation_result = -1;
        page->bus_command(page_command::apply);
        if (r.written) {
            ASSERT_EQ(page->operation_result, 1) << wstring_to_utf8(page->last_message());
            EXPECT_EQ(held().cmdx_macros[0].size(), 22u * 5 + 1);
            const std::vector<uint8_t> sent = twin->dtr0_values();
            ASSERT_EQ(sent.size(), 16u + 111);
            EXPECT_EQ(sent[11], 111) << "entry 11: the CmdX macro's length";
            continue;
        }
        EXPECT_EQ(page->operation_result, -1) << "the store refused: no write";
        EXPECT_NE(page->last_message().find(L"Macro commands list is too big!"), std::wstring::npos)
            << wstring_to_utf8(page->last_message());
        EXPECT_TRUE(twin->dtr0_values().empty()) << "no table entry written";
        // Dropped, so the next case starts from what the device holds.
        page->clear_modified_flags();
    }
}

// Tab 1193 is shown when a function is set and CmdX is a macro, or the
// function is not 1 and CmdY is a macro; the CmdY sub-form shows kind 0
// (no editor, -1) for functions 0 and 1. Macro 1 (1001) is kind 1, command
// 5 no macro.
TEST_F(ZephalReceiverPageTest, TheMacroTabFollowsTheFunctionAndBothCommands)
{
    const struct {
        int function, cmdx, cmdy;
        bool shown;
        int cmdy_editor;
    } cases[] = {
        {0, 1001, 5, false, -1}, {0, 5, 1001, true, -1}, {1, 5, 1001, false, -1},
        {1, 1001, 5, true, -1},  {2, 5, 1001, true, 1},  {2, 5, 5, false, -1},
    };
    open_and_read();
    page->select_channel(1);
    page->bus_command(page_command::read);
    ASSERT_EQ(page->operation_result, 1) << wstring_to_utf8(page->last_message());
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "function " << c.function << ", CmdX " << c.cmdx << ", CmdY " << c.cmdy);
        choose("function", 2);  // both commands offered while they are chosen
        choose("cmdx", c.cmdx);
        choose("cmdy", c.cmdy);
        choose("function", c.function);
        auto* tabs = current_panel()->findChild<QTabWidget*>("macro_tabs");
        ASSERT_TRUE(tabs);
        EXPECT_EQ(!tabs->isHidden(), c.shown);
        EXPECT_EQ(current_panel()->findChild<DALIQVMacroSettings*>("cmdy_macro")->shown_kind(), c.cmdy_editor);
    }
}

TEST_F(ZephalReceiverPageTest, EntryNineIsWhatTheBoxesOfTheFunctionShow)
{
    // Channel 1 sends ON AND STEP UP first (entry 9 bit 7) with function 2.
    twin->tables[1][9] = 0x80;
    const struct {
        int function;
        uint8_t entry9;
    } cases[] = {
        {0, 0x00},  // the box is disabled and unchecked
        {6, 0x00},  // both directions allowed
        {3, 0x00},  // unchecked by function 0 before, stays so
    };
    open_and_read();
    page->select_channel(1);
    page->bus_command(page_command::read);
    ASSERT_EQ(page->operation_result, 1) << wstring_to_utf8(page->last_message());
    auto* start = current_panel()->findChild<QCheckBox*>("start_command");
    ASSERT_TRUE(start);
    EXPECT_TRUE(start->isChecked());
    for (const auto& c : cases) {
        choose("function", c.function);
        page->bus_command(page_command::apply);
        ASSERT_EQ(page->operation_result, 1) << wstring_to_utf8(page->last_message());
        ASSERT_GE(twin->tables[1].size(), 10u);
        EXPECT_EQ(twin->tables[1][9], c.entry9) << c.function;
        EXPECT_EQ(twin->tables[1][8], c.function);
    }
    // Function 6 with dimming up forbidden sets bit 1.
    choose("function", 6);
    auto* up = current_panel()->findChild<QCheckBox*>("dimming_up");
    ASSERT_TRUE(up);
    up->setChecked(false);
    emit up->clicked(false);
    page->bus_command(page_command::apply);
    ASSERT_EQ(page->operation_result, 1) << wstring_to_utf8(page->last_message());
    EXPECT_EQ(twin->tables[1][9], 0x02);
}

// A direct level chosen in place of MASK, a command or a macro: the level
// typed, or 0 % while none is typed, without the command and macro flags.
TEST_F(ZephalReceiverPageTest, ADirectLevelReplacesAMaskACommandOrAMacro)
{
    const struct {
        const char* name;
        std::vector<uint8_t> table;  // channel 1, function 2
        const char* level;           // nullptr: the entry is left as shown
        uint8_t entry4, entry6;
    } cases[] = {
        // IEC 62386-102: 50 % is arc power 1 + 253/3 * (log10 50 + 1) = 228.6 -> 229.
        {"MASK, 50 %", {0x03, 0x8B, 0, 0, 255, 0, 0x00, 0xC7, 2, 0, 0x3D, 0}, "50", 229, 0x00},
        {"MASK, no level", {0x03, 0x8B, 0, 0, 255, 0, 0x00, 0xC7, 2, 0, 0x3D, 0}, nullptr, 0, 0x00},
        {"MASK with stray fade bits, 100 %", {0x03, 0x8B, 0, 0, 255, 0, 0x05, 0xC7, 2, 0, 0x3D, 0}, "100", 254, 0x00},
        {"RECALL MAX, no level", {0x03, 0x8B, 0, 0, 5, 0, 0x40, 0xC7, 2, 0, 0x3D, 0}, nullptr, 0, 0x00},
        {"RECALL MAX with fade time 7, 100 %", {0x03, 0x8B, 0, 0, 5, 0, 0xC7, 0xC7, 2, 0, 0x3D, 0}, "100", 254, 0x87},
        // Go Home (device code 1) with its two bytes from entry 16.
        {"macro Go Home, 100 %", {0x03, 0x8B, 0, 0, 1, 0, 0x60, 0xC7, 2, 0, 0x3D, 2, 0, 0, 0, 0, 4, 7}, "100", 254, 0x00},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        twin->tables[1] = c.table;
        open_and_read();
        page->select_channel(1);
        page->bus_command(page_command::read);
        ASSERT_EQ(page->operation_result, 1) << wstring_to_utf8(page->last_message());
        choose("cmdx", 999);
        if (c.level) {
            auto* level = current_panel()->findChild<QLineEdit*>("cmdx_level");
            ASSERT_TRUE(level);
            level->setText(QString::fromLatin1(c.level));
            emit level->textEdited(level->text());
        }
        page->bus_command(page_command::apply);
        ASSERT_EQ(page->operation_result, 1) << wstring_to_utf8(page->last_message());
        ASSERT_GE(twin->tables[1].size(), 12u);
        EXPECT_EQ(twin->tables[1][4], c.entry4);
        EXPECT_EQ(twin->tables[1][6], c.entry6);
    }
}

// The level, the fade box and the fade list count only for the command that
// uses them: a level typed, or a fade changed, before another command, a
// macro or MASK is chosen neither blocks the write nor leaves bits behind.
// CmdX other than a macro: entry 4 the code, flags 0x40 plus bit 7 (fade box)
// and the fade index; MASK 255 with flags 0; a macro its kind with 0x60 (on
// the device the sixth macro, kind 10, is device code 6).
TEST_F(ZephalReceiverPageTest, ALevelOrAFadeChangedBeforeAnotherCommandIsNotInTheWay)
{
    const struct {
        const char* name;
        uint8_t start_flags;  // entry 6 of a direct level of 50 % (229)
        const char* level;    // typed first, or nullptr
        bool tick_fade;       // the fade box clicked first
        int fade_index;       // chosen first, or -1
        int command;
        uint8_t entry4, entry6;
    } cases[] = {
        {"a level, then RECALL MAX", 0x87, "30", false, -1, 5, 5, 0xC7},
        {"a level, then MASK", 0x87, "30", false, -1, 997, 255, 0x00},
        {"a level, then the macro M6", 0x87, "30", false, -1, 1006, 6, 0x60},
        {"the fade box ticked, then MASK", 0x07, nullptr, true, -1, 997, 255, 0x00},
        {"a fade index, then MASK", 0x87, nullptr, false, 3, 997, 255, 0x00},
        {"a fade index, then the macro M6", 0x87, nullptr, false, 3, 1006, 6, 0x60},
        {"a fade index, then GOTO SCENE 2", 0x87, nullptr, false, 3, 18, 18, 0xC3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        twin->tables[1] = {0x03, 0x8B, 0, 0, 229, 0, c.start_flags, 0xC7, 2, 0, 0x3D, 0};
        open_and_read();
        page->select_channel(1);
        page->bus_command(page_command::read);
        ASSERT_EQ(page->operation_result, 1) << wstring_to_utf8(page->last_message());
        ASSERT_EQ(shown("cmdx"), 999);
        if (c.level) {
            auto* level = current_panel()->findChild<QLineEdit*>("cmdx_level");
            ASSERT_TRUE(level);
            level->setText(QString::fromLatin1(c.level));
            emit level->textEdited(level->text());
        }
        if (c.tick_fade) {
            auto* fade = current_panel()->findChild<QCheckBox*>("cmdx_fade");
            ASSERT_TRUE(fade);
            fade->click();
            ASSERT_TRUE(fade->isChecked());
        }
        if (c.fade_index >= 0) choose("cmdx_fade_index", c.fade_index);
        choose("cmdx", c.command);
        page->bus_command(page_command::apply);
        ASSERT_EQ(page->operation_result, 1) << wstring_to_utf8(page->last_message());
        ASSERT_GE(twin->tables[1].size(), 12u);
        EXPECT_EQ(twin->tables[1][4], c.entry4);
        EXPECT_EQ(twin->tables[1][6], c.entry6);
    }
}

// Leaving the staircase function: entry 9 is the start-command box again
// (bit 7), not the delay count.
TEST_F(ZephalReceiverPageTest, LeavingTheStaircaseFunctionLeavesNoDelayInEntryNine)
{
    // Function 9 with 15 minutes: 15 * 12 = 180.
    twin->tables[1] = {0x03, 0x8B, 0, 0, 5, 0, 0x40, 0xC7, 9, 180, 0x3D, 0};
    open_and_read();
    page->select_channel(1);
    page->bus_command(page_command::read);
    ASSERT_EQ(page->operation_result, 1) << wstring_to_utf8(page->last_message());
    choose("function", 3);
    auto* start = current_panel()->findChild<QCheckBox*>("start_command");
    ASSERT_TRUE(start);
    EXPECT_EQ(start->checkState(), Qt::Unchecked);
    page->bus_command(page_command::apply);
    ASSERT_EQ(page->operation_result, 1) << wstring_to_utf8(page->last_message());
    EXPECT_EQ(twin->tables[1][8], 3);
    EXPECT_EQ(twin->tables[1][9], 0x00);
    start->click();
    page->bus_command(page_command::apply);
    ASSERT_EQ(page->operation_result, 1) << wstring_to_utf8(page->last_message());
    EXPECT_EQ(twin->tables[1][9], 0x80);
    // Back to the staircase function after the box was ticked: the box is
    // disabled and unchecked, and entry 9 is the delay again (2 min 10 s:
    // 2 * 12 + 2).
    choose("function", 9);
    EXPECT_FALSE(start->isEnabled());
    EXPECT_EQ(start->checkState(), Qt::Unchecked);
    choose("staircase_minutes", 2);
    choose("staircase_seconds", 2);
    page->bus_command(page_command::apply);
    ASSERT_EQ(page->operation_result, 1) << wstring_to_utf8(page->last_message());
    EXPECT_EQ(twin->tables[1][8], 9);
    EXPECT_EQ(twin->tables[1][9], 26);
}

// A receiver in slave mode shows its channels locked (function none, box
// unchecked); a write keeps what the channels hold.
TEST_F(ZephalReceiverPageTest, SlaveModeKeepsTheStartCommandOfEveryChannel)
{
    twin->version = 0x1F;
    twin->mode = 0;
    twin->tables[1] = {0x03, 0x8B, 0, 0, 5, 0, 0x40, 0xC7, 3, 0x80, 0x3D, 0};
    open_and_read();
    page->select_channel(1);
    page->bus_command(page_command::read);
    ASSERT_EQ(page->operation_result, 1) << wstring_to_utf8(page->last_message());
    page->select_channel(-1);
    page->bus_command(page_command::apply);  // the general tab
    ASSERT_EQ(page->operation_result, 1) << wstring_to_utf8(page->last_message());
    ASSERT_GE(held().channel_tables[1].size(), 10u);
    EXPECT_EQ(held().channel_tables[1][9], 0x80);
    EXPECT_EQ(held().channel_tables[1][8], 3);
    page->select_channel(1);
    page->bus_command(page_command::apply);
    ASSERT_EQ(page->operation_result, 1) << wstring_to_utf8(page->last_message());
    EXPECT_EQ(twin->tables[1][8], 3);
    EXPECT_EQ(twin->tables[1][9], 0x80);
}

TEST_F(ZephalReceiverPageTest, ALevelIsLimitedToItsRangeAndATextThatIsNoNumberIsRefused)
{
    open_and_read();
    page->select_channel(1);
    page->bus_command(page_command::read);
    ASSERT_EQ(page->operation_result, 1);
    choose("cmdx", 999);
    auto* level = current_panel()->findChild<QLineEdit*>("cmdx_level");
    ASSERT_TRUE(level);
    auto enter = [&](const char* text) {
        level->setText(QString::fromLatin1(text));
        emit level->textEdited(level->text());
        page->bus_command(page_command::apply);
    };
    // Arc power of 100 % is 254, of 0 % is 0 (IEC 62386-102), no command flag.
    const struct {
        const char* text;
        uint8_t arc;
    } cases[] = {{"150", 254}, {"-5", 0}, {"100", 254}, {"200000", 254}, {"-200000", 0}};
    for (const auto& c : cases) {
        choose("cmdx", 999);
        enter(c.text);
        ASSERT_EQ(page->operation_result, 1) << c.text << " " << wstring_to_utf8(page->last_message());
        EXPECT_EQ(twin->tables[1][4], c.arc) << c.text;
        EXPECT_EQ(twin->tables[1][6] & 0x60, 0) << c.text;
    }
    twin->log.clear();
    enter("abc");
    EXPECT_TRUE(twin->dtr0_values().empty()) << "nothing is written";
    EXPECT_NE(page->last_message().find(L"0 bis 100"), std::wstring::npos) << wstring_to_utf8(page->last_message());
    EXPECT_TRUE(page->is_modified());
}

TEST_F(ZephalReceiverPageTest, AddressLinesAreAKindAndANumberOverEntriesZeroToThree)
{
    // Entries 0..3 hold forward-frame address bytes: 0xFF broadcast (0xFE
    // shown as broadcast too), 0x80 | g << 1 | 1 group g, a << 1 | 1 short
    // address a, 0 none.
    twin->tables[1] = {0xFE, 0x9F, 0x7F, 0x00, 5, 0, 0x40, 0xC7, 2, 0, 0x3D, 0};
    b.network->set_group_name(2, L"Flur");
    open_and_read();
    page->select_channel(1);
    page->bus_command(page_command::read);
    ASSERT_EQ(page->operation_result, 1) << wstring_to_utf8(page->last_message());
    using line = std::pair<std::string, int>;
    EXPECT_EQ(destination_shown(1), (line{"Alle (DALI Broadcast)", -1}));
    EXPECT_EQ(destination_shown(2), (line{"Gruppe", 15}));
    EXPECT_EQ(destination_shown(3), (line{"Einzeladresse", 63}));
    EXPECT_EQ(destination_shown(4), (line{"keine", -1}));
    auto* kinds = current_panel()->findChild<QComboBox*>("destination_1");
    ASSERT_TRUE(kinds);
    ASSERT_EQ(kinds->count(), 4);
    EXPECT_EQ(kinds->itemText(3), QStringLiteral("keine"));
    auto* groups = current_panel()->findChild<QComboBox*>("destination_2_number");
    ASSERT_TRUE(groups);
    ASSERT_EQ(groups->count(), 16);
    EXPECT_EQ(groups->itemText(2), QStringLiteral("Flur (G2)")) << "the group's name and its number";
    auto* addresses = current_panel()->findChild<QComboBox*>("destination_3_number");
    ASSERT_TRUE(addresses);
    ASSERT_EQ(addresses->count(), 64);
    EXPECT_EQ(addresses->itemText(20), QStringLiteral("(A20)")) << "an address without gear";
    EXPECT_TRUE(addresses->itemText(5).startsWith(QStringLiteral("(A5) "))) << "the gear at 5 by its name";

    // The same address chosen again is no change.
    choose_destination(3, "Einzeladresse", 63);
    EXPECT_FALSE(page->is_modified());
    // A group line becoming a short address line offers the addresses and
    // preselects (0x9F >> 1) & 0x3F = 15 of the byte stored before.
    choose_destination(2, "Einzeladresse");
    EXPECT_EQ(destination_shown(2), (line{"Einzeladresse", 15}));
    EXPECT_TRUE(page->is_modified());

    page->bus_command(page_command::apply);
    ASSERT_EQ(page->operation_result, 1) << wstring_to_utf8(page->last_message());
    EXPECT_EQ(twin->tables[1], (std::vector<uint8_t>{0xFF, 0x1F, 0x7F, 0x00, 5, 0, 0x40, 0xC7, 2, 0, 0x3D, 0}))
        << "0xFE read back as 0xFF; short address 15 is 0x1F";

    const struct {
        int line;
        const char* kind;
        int number;
        uint8_t byte;
    } choices[] = {
        {1, "Gruppe", 0, 0x81},
        {2, "Einzeladresse", 0, 0x01},
        {3, "keine", -1, 0x00},
        {4, "Einzeladresse", 9, 0x13},
        {1, "Alle (DALI Broadcast)", -1, 0xFF},
        {2, "Gruppe", 15, 0x9F},
    };
    for (const auto& c : choices) {
        choose_destination(c.line, c.kind, c.number);
        page->bus_command(page_command::apply);
        ASSERT_EQ(page->operation_result, 1) << c.kind << " " << wstring_to_utf8(page->last_message());
        EXPECT_EQ(twin->tables[1][static_cast<size_t>(c.line - 1)], c.byte) << c.line << " " << c.kind << " " << c.number;
    }
}

TEST_F(ZephalReceiverPageTest, TheTabGroupsItsDestinationsPowerUpAndCommandsUnderTheirOwnTitles)
{
    open_and_read();
    page->select_channel(1);
    page->bus_command(page_command::read);
    ASSERT_EQ(page->operation_result, 1) << wstring_to_utf8(page->last_message());
    auto* panel = dynamic_cast<ZephalReceiverPage*>(page->get_current_panel());
    ASSERT_TRUE(panel);
    auto labels_in = [](QWidget* group) {
        std::vector<std::string> out;
        for (QLabel* l : group->findChildren<QLabel*>())
            if (!l->text().isEmpty()) out.push_back(l->text().toStdString());
        return out;
    };
    auto holds = [](const std::vector<std::string>& all, const char* text) {
        return std::find(all.begin(), all.end(), std::string(text)) != all.end();
    };

    auto* destinations = current_panel()->findChild<QGroupBox*>("destination_group");
    ASSERT_TRUE(destinations);
    EXPECT_EQ(destinations->title(), QStringLiteral("Zieladresse"));
    for (const char* text : {"1:", "2:", "3:", "4:"}) EXPECT_TRUE(holds(labels_in(destinations), text)) << text;
    for (int d = 1; d <= 4; ++d) {
        EXPECT_TRUE(destinations->isAncestorOf(current_panel()->findChild<QComboBox*>(QStringLiteral("destination_%1").arg(d)))) << d;
        EXPECT_TRUE(destinations->isAncestorOf(current_panel()->findChild<QComboBox*>(QStringLiteral("destination_%1_number").arg(d)))) << d;
    }
    EXPECT_TRUE(destinations->isAncestorOf(panel->local_button()));
    EXPECT_TRUE(destinations->isAncestorOf(panel->crossline_button()));
    EXPECT_TRUE(destinations->isAncestorOf(panel->gateway_destination()));
    auto* separator = current_panel()->findChild<QFrame*>("operation_separator");
    ASSERT_TRUE(separator);
    EXPECT_FALSE(separator->isVisibleTo(panel)) << "not a line of a gateway";

    QGroupBox* power_up = panel->power_up_group();
    ASSERT_TRUE(power_up);
    EXPECT_EQ(power_up->title(), QStringLiteral("Power up"));
    const std::vector<std::string> power_up_labels = labels_in(power_up);
    for (const char* text : {"Verhalten nach\nNetzwiederkehr:", "Verzögerung:", "[0…7sec]"}) EXPECT_TRUE(holds(power_up_labels, text)) << text;
    EXPECT_TRUE(power_up->isAncestorOf(current_panel()->findChild<QComboBox*>("power_up")));
    EXPECT_TRUE(power_up->isAncestorOf(current_panel()->findChild<QLineEdit*>("power_up_delay")));

    // No title of its own beyond the tab's "Taste 2".
    for (QGroupBox* group : current_panel()->findChildren<QGroupBox*>())
        EXPECT_FALSE(group->title().startsWith(QStringLiteral("Taste"))) << group->title().toStdString();

    choose("function", 2);
    const struct {
        const char* group;
        const char* title;
        const char* command;
    } commands[] = {{"cmdx_group", "Cmd X  (ON Cmd)", "cmdx"}, {"cmdy_group", "Cmd Y  (OFF Cmd)", "cmdy"}};
    for (const auto& c : commands) {
        auto* group = current_panel()->findChild<QGroupBox*>(c.group);
        ASSERT_TRUE(group) << c.group;
        EXPECT_EQ(group->title(), QString::fromUtf8(c.title));
        EXPECT_TRUE(group->isAncestorOf(current_panel()->findChild<QComboBox*>(c.command)));
        choose(c.command, 999);
        const std::vector<std::string> texts = labels_in(group);
        EXPECT_TRUE(holds(texts, "Lichtpegel:")) << c.group;
        EXPECT_TRUE(holds(texts, "%")) << c.group;
        // The fade box names the list it enables: rate for UP, time for a level.
        auto* fade = current_panel()->findChild<QCheckBox*>(QString::fromUtf8(c.command) + "_fade");
        ASSERT_TRUE(fade);
        EXPECT_EQ(fade->text(), QStringLiteral("Fade Time"));
        choose(c.command, 1);
        EXPECT_EQ(fade->text(), QStringLiteral("Fade Rate"));
        // The box enables the fade list of its command.
        auto* fades = current_panel()->findChild<QComboBox*>(QString::fromUtf8(c.command) + "_fade_index");
        ASSERT_TRUE(fades);
        for (bool on : {true, false}) {
            if (fade->isChecked() != on) fade->click();
            EXPECT_EQ(fades->isEnabled(), on) << c.command;
        }
    }
    choose("function", 1);
    EXPECT_FALSE(current_panel()->findChild<QGroupBox*>("cmdy_group")->isVisibleTo(panel)) << "function 1 sends no CmdY";
    choose("function", 0);
    EXPECT_FALSE(current_panel()->findChild<QGroupBox*>("cmdx_group")->isVisibleTo(panel));

    // A receiver in slave mode: destinations and power-up are not edited.
    twin->mode = 0;
    page->bus_command(page_command::read);
    EXPECT_FALSE(destinations->isEnabled());
    EXPECT_FALSE(power_up->isEnabled());
    twin->mode = 1;
    page->bus_command(page_command::read);
    EXPECT_TRUE(destinations->isEnabled());
    EXPECT_TRUE(power_up->isEnabled());
    EXPECT_TRUE(find_dlg_item(panel, 1133)->isEnabled());
}

TEST_F(ZephalReceiverPageTest, TheCommandListsOfferTheCommandsByTheirListTexts)
{
    // No action, a level, MASK, OFF .. ON AND STEPUP, GOTO LAST ACTIVE LEVEL
    // (firmware 1.8.4 on), the sixteen scenes and the ten macros.
    twin->version = 0x19;
    open_and_read();
    page->select_channel(1);
    page->bus_command(page_command::read);
    ASSERT_EQ(page->operation_result, 1) << wstring_to_utf8(page->last_message());
    std::vector<std::string> expected = {"keine Aktion", "Lichtpegel  (DAP)", "Lichtpegel (DAP MASK)", "OFF", "UP", "DOWN", "STEP UP",
                                         "STEP DOWN", "RECALL MAX", "RECALL MIN", "STEPDOWN AND OFF", "ON AND STEPUP",
                                         "GOTO LAST ACTIVE LEVEL (DALI 2)"};
    for (int s = 0; s < 16; ++s) expected.push_back("GOTO SCENE " + std::to_string(s));
    for (const char* m : {"Macro M1: Go Home", "Macro M2: Sequential Scenes", "Macro M3: Dynamic Scenes", "Macro M4: DALI-Reset",
                          "Macro M5: User Defined Command List", "Macro M6: 3xCooler (DT8)", "Macro M7: 3xWarmer (DT8)",
                          "Macro M8: Memory Switch On", "Macro M9: Memory Switch Off", "Macro M10: Memory Dim Up"})
        expected.push_back(m);
    for (const char* name : {"cmdx", "cmdy"}) {
        auto* combo = current_panel()->findChild<QComboBox*>(name);
        ASSERT_TRUE(combo);
        std::vector<std::string> texts;
        for (int i = 0; i < combo->count() && texts.size() < expected.size(); ++i) texts.push_back(combo->itemText(i).toStdString());
        EXPECT_EQ(texts, expected) << name;
    }
}

TEST_F(ZephalReceiverPageTest, AChannelTableTooShortForItsChannelShowsNothing)
{
    // Channels 4..11 keep entries 0..12: twelve bytes are not their table.
    twin->version = 0x1A;
    twin->variant = 12;
    twin->tables[6] = {0x03, 0, 0, 0, 5, 1, 0x40, 0xC7, 2, 0, 0, 0};
    twin->tables[7] = {0x03, 0, 0, 0, 5, 1, 0x40, 0xC7, 2, 0, 0, 0, 0};
    open_and_read();
    const struct {
        int channel;
        bool shown;
    } cases[] = {{6, false}, {7, true}};
    for (const auto& c : cases) {
        page->select_channel(c.channel);
        page->bus_command(page_command::read);
        ASSERT_EQ(page->operation_result, 1) << wstring_to_utf8(page->last_message());
        auto* function = current_panel()->findChild<QComboBox*>("function");
        ASSERT_TRUE(function);
        EXPECT_EQ(function->currentIndex() >= 0, c.shown) << c.channel;
        EXPECT_EQ(destination_shown(1).first, c.shown ? "Einzeladresse" : "") << c.channel;
    }
}

// The general tab: "DALI Master Access" with "Enable" and "Disable", whose
// address row and "Search" follow "Enable"; "Module Access Mode" with three
// modes (only with the firmware that has modes, 1.5 on), whose event
// destination is open for the event modes 2 and 3 (mode 3 checks none).
// The general tab's controls carry their dialog ids, and the paired list's
// columns take 0.57 and 0.30 of its width.
TEST_F(ZephalReceiverPageTest, TheGeneralTabCarriesItsDialogIdsAndColumnShares)
{
    open_and_read();
    page->select_channel(-1);
    auto* general = dynamic_cast<ZephalReceiverGeneralPage*>(page->get_current_panel());
    ASSERT_TRUE(general);
    const std::pair<const char*, int> ids[] = {
        {"module_access_group", 1507}, {"mode_master", 1497},          {"mode_event", 1498},
        {"mode_slave", 1499},          {"event_destination_label", 1502}, {"event_destination", 1500},
        {"master_access_group", 1506}, {"master_enable", 1503},       {"master_disable", 1504},
        {"master_address_label", 1218}, {"master_address", 1496},     {"search_master_address", 1501},
        {"pairing_group", 1617},       {"paired_label", 1946},        {"paired_count", 1948},
        {"paired_devices", 1947},      {"add_pairing", 1939},         {"delete_pairing", 1670}};
    for (const auto& [name, id] : ids) {
        const QWidget* w = general->findChild<QWidget*>(name);
        ASSERT_TRUE(w) << name;
        EXPECT_EQ(w->property("dlg_item_id").toInt(), id) << name;
    }
    page->resize(1200, 900);
    page->show();
    QTreeWidget* list = general->pairing_list();
    for (const int width : {300, 520}) {
        list->resize(width, 200);
        QApplication::processEvents();
        const int room = list->viewport()->width();
        EXPECT_EQ(list->columnWidth(0), static_cast<int>(std::lround(0.57 * room))) << width;
        EXPECT_EQ(list->columnWidth(1), static_cast<int>(std::lround(0.30 * room))) << width;
    }
}

// Every listed control of a channel tab carries its dialog id; the fade
// list carries the id of the list it shows (1109/1121 fade rate, 1111/1124
// fade time).
TEST_F(ZephalReceiverPageTest, TheChannelTabCarriesItsDialogIds)
{
    open_and_read();
    page->select_channel(1);
    page->bus_command(page_command::read);
    ASSERT_EQ(page->operation_result, 1) << wstring_to_utf8(page->last_message());
    const std::pair<const char*, int> ids[] = {
        {"destination_group", 1424},     {"destination_1_label", 1147}, {"destination_2_label", 1153},
        {"destination_3_label", 1154},   {"destination_4_label", 1155}, {"destination_1", 1144},
        {"destination_2", 1355},         {"destination_3", 1356},       {"destination_4", 1358},
        {"destination_1_number", 1357},  {"destination_2_number", 1359}, {"destination_3_number", 1360},
        {"destination_4_number", 1361},  {"local_operation", 2124},     {"crossline_operation_button", 2125},
        {"operation_separator", 2126},   {"power_up_group", 1425},      {"power_up_label", 1146},
        {"power_up", 1110},              {"power_up_delay_label", 1126}, {"power_up_delay", 1231},
        {"power_up_delay_unit", 1134},   {"function_label", 1133},      {"function", 1103},
        {"start_command", 1371},         {"dimming_up", 1580},          {"dimming_down", 1581},
        {"cmdx_group", 1141},            {"cmdx", 1104},                {"cmdx_level_label", 1125},
        {"cmdx_level", 1106},            {"cmdx_level_unit", 1129},     {"cmdx_fade", 1107},
        {"cmdy_group", 1142},            {"cmdy", 1105},                {"cmdy_level_label", 1130},
        {"cmdy_level", 1122},            {"cmdy_level_unit", 1131},     {"cmdy_fade", 1108},
        {"staircase_minutes_label", 1132}, {"staircase_minutes", 1232}, {"staircase_seconds", 1123},
        {"macro_tabs", 1193}};
    for (const auto& [name, id] : ids) {
        const QWidget* w = current_panel()->findChild<QWidget*>(name);
        ASSERT_TRUE(w) << name;
        EXPECT_EQ(w->property("dlg_item_id").toInt(), id) << name;
    }
    // Function 2 with UP (a fade rate) in CmdX and GOTO SCENE 3 (a fade
    // time) in CmdY.
    choose("function", 2);
    choose("cmdx", 1);
    choose("cmdy", 19);
    EXPECT_EQ(current_panel()->findChild<QWidget*>("cmdx_fade_index")->property("dlg_item_id").toInt(), 1109);
    EXPECT_EQ(current_panel()->findChild<QWidget*>("cmdy_fade_index")->property("dlg_item_id").toInt(), 1124);
    choose("cmdx", 16);
    choose("cmdy", 2);
    EXPECT_EQ(current_panel()->findChild<QWidget*>("cmdx_fade_index")->property("dlg_item_id").toInt(), 1111);
    EXPECT_EQ(current_panel()->findChild<QWidget*>("cmdy_fade_index")->property("dlg_item_id").toInt(), 1121);
}

TEST_F(ZephalReceiverPageTest, MasterAccessAndModeAreRadioGroupsThatOpenTheirRows)
{
    struct case_t {
        const char* name;
        uint8_t version;  // firmware nibbles
        uint8_t access;
        uint8_t mode;
        const char* checked_access;  // "master_enable" / "master_disable"
        const char* checked_mode;    // "" none
        bool address_open;
        bool modes_open;
        bool event_open;
    };
    const case_t cases[] = {
        {"on, master mode", 0x1F, 1, 1, "master_enable", "mode_master", true, true, false},
        {"off, event mode", 0x1F, 0, 2, "master_disable", "mode_event", false, true, true},
        {"on, mode 3", 0x1F, 1, 3, "master_enable", "", true, true, true},
        {"off, slave mode", 0x1F, 0, 0, "master_disable", "mode_slave", false, true, false},
        {"firmware without modes", 0x14, 1, 1, "master_enable", "mode_master", true, false, false},
    };
    for (const case_t& c : cases) {
        SCOPED_TRACE(c.name);
        twin->version = c.version;
        twin->master_access = c.access;
        twin->mode = c.mode;
        open_and_read();
        ASSERT_EQ(page->operation_result, 1) << wstring_to_utf8(page->last_message());
        auto* general = dynamic_cast<ZephalReceiverGeneralPage*>(page->get_current_panel());
        ASSERT_TRUE(general);
        auto* access_group = current_panel()->findChild<QGroupBox*>("master_access_group");
        auto* mode_group = current_panel()->findChild<QGroupBox*>("module_access_group");
        ASSERT_TRUE(access_group && mode_group);
        EXPECT_EQ(access_group->title(), "DALI Master Access");
        EXPECT_EQ(mode_group->title(), "Module Access Mode");
        EXPECT_EQ(general->master_enable()->text(), "Enable");
        EXPECT_EQ(general->master_disable()->text(), "Disable");
        EXPECT_EQ(general->mode_master()->text(), "Master Mode");
        EXPECT_EQ(general->mode_event()->text(), "Event Message Mode");
        EXPECT_EQ(general->mode_slave()->text(), "Slave Mode");
        for (QRadioButton* r : {general->master_enable(), general->master_disable()})
            EXPECT_EQ(r->isChecked(), r->objectName() == c.checked_access) << r->objectName().toStdString();
        for (QRadioButton* r : {general->mode_master(), general->mode_event(), general->mode_slave()}) {
            EXPECT_EQ(r->isChecked(), r->objectName() == c.checked_mode) << r->objectName().toStdString();
            EXPECT_EQ(r->isEnabled(), c.modes_open);
        }
        EXPECT_EQ(current_panel()->findChild<QComboBox*>("master_address")->isEnabled(), c.address_open);
        EXPECT_EQ(general->search_button()->isEnabled(), c.address_open);
        EXPECT_EQ(current_panel()->findChild<QComboBox*>("event_destination")->isEnabled(), c.event_open);
    }

    // The clicks open and close the rows, and Write sends what they show.
    twin->version = 0x1F;
    twin->master_access = 1;
    twin->mode = 1;
    open_and_read();
    auto* general = dynamic_cast<ZephalReceiverGeneralPage*>(page->get_current_panel());
    ASSERT_TRUE(general);
    general->master_disable()->click();
    EXPECT_FALSE(current_panel()->findChild<QComboBox*>("master_address")->isEnabled());
    EXPECT_FALSE(general->search_button()->isEnabled());
    general->master_enable()->click();
    EXPECT_TRUE(current_panel()->findChild<QComboBox*>("master_address")->isEnabled());
    general->mode_event()->click();
    EXPECT_TRUE(current_panel()->findChild<QComboBox*>("event_destination")->isEnabled());
    general->mode_slave()->click();
    EXPECT_FALSE(current_panel()->findChild<QComboBox*>("event_destination")->isEnabled());
    general->master_disable()->click();
    EXPECT_TRUE(page->is_modified());
    page->bus_command(page_command::apply);
    ASSERT_EQ(page->operation_result, 1) << wstring_to_utf8(page->last_message());
    EXPECT_EQ(twin->master_access, 0) << "Disable turned master access off";
    EXPECT_EQ(twin->mode, 0) << "Slave Mode is mode 0";
}

// The address lists name the device the network holds at an address: the
// gear for "DALI-Adresse:", a device of the receiver's own class for the
// event destination; the others show the address alone.
TEST_F(ZephalReceiverPageTest, AddressListsNameTheDevicesAtTheirAddresses)
{
    device_ptr gear = b.network->get_or_add_sub_device(0, 20, device_class::control_gear);
    gear->short_address = 20;
    gear->name = L"Flurlicht";
    device_ptr other = b.network->get_or_add_sub_device(7, 22, 5);
    other->short_address = 22;
    other->name = L"Taster Eingang";
    open_and_read();
    ASSERT_EQ(page->operation_result, 1) << wstring_to_utf8(page->last_message());
    auto* masters = current_panel()->findChild<QComboBox*>("master_address");
    auto* events = current_panel()->findChild<QComboBox*>("event_destination");
    ASSERT_TRUE(masters && events);
    ASSERT_EQ(masters->count(), 64);
    ASSERT_EQ(events->count(), 64);
    const auto text = [](QComboBox* combo, int address) { return combo->itemText(combo->findData(address)).toStdWString(); };
    // The display text with the address first, then the name.
    EXPECT_EQ(text(masters, 20), L"(A20) Flurlicht");
    EXPECT_EQ(text(masters, 21), L"(A21)");
    EXPECT_EQ(text(masters, 22), L"(A22)") << "a control device is no gear";
    EXPECT_EQ(text(events, 22), L"(eA22) Taster Eingang");
    EXPECT_EQ(text(events, 20), L"(eA20)") << "the gear is of another class";
    EXPECT_EQ(text(events, 23), L"(eA23)");
    // Each list is wide enough for its longest name beside its arrow.
    for (const auto& [combo, longest] : {std::pair{masters, QStringLiteral("(A20) Flurlicht")},
                                         std::pair{events, QStringLiteral("(eA22) Taster Eingang")}}) {
        const int needed = QFontMetrics(combo->font()).horizontalAdvance(longest) + 20;
        EXPECT_GE(combo->sizeHint().width(), needed) << longest.toStdString();
    }
}

// A receiver without the paired list (before 1.15) whose record carries a
// pairing number shows that transmitter as the one row, of the variant's
// kind; it can neither pair nor unpair there. Without a number the list is
// empty and closed.
TEST_F(ZephalReceiverPageTest, WithoutThePairedListTheRecordsPairingNumberIsShown)
{
    struct case_t {
        const char* name;
        bool number;
        const char* count;
        int rows;
        bool list_open;
    };
    for (const case_t& c : {case_t{"record number 4660", true, "1", 1, true}, case_t{"no number", false, "0", 0, false}}) {
        SCOPED_TRACE(c.name);
        twin->version = 0x1A;  // 1.10
        device->info_block = {};
        device->validity.clear_bits_from_mask(device_valid::pairing_number);
        if (c.number) {
            // The fourth little-endian int of the record: 0x1234.
            device->info_block[12] = 0x34;
            device->info_block[13] = 0x12;
            device->set_valid(device_valid::pairing_number);
        }
        open_and_read();
        ASSERT_EQ(page->operation_result, 1) << wstring_to_utf8(page->last_message());
        auto* general = dynamic_cast<ZephalReceiverGeneralPage*>(page->get_current_panel());
        ASSERT_TRUE(general);
        QTreeWidget* list = general->pairing_list();
        ASSERT_EQ(list->topLevelItemCount(), c.rows);
        if (c.rows) {
            EXPECT_EQ(list->topLevelItem(0)->text(0), QStringLiteral("Zephal Switch")) << "variant 4";
            EXPECT_EQ(list->topLevelItem(0)->text(1), QStringLiteral("4660"));
        }
        EXPECT_EQ(current_panel()->findChild<QLabel*>("paired_count")->text(), c.count);
        EXPECT_EQ(list->isEnabled(), c.list_open);
        EXPECT_FALSE(general->add_button()->isEnabled());
        EXPECT_FALSE(general->delete_button()->isEnabled());
    }
    // With the paired list read, the buttons are open.
    twin->version = 0x1F;
    open_and_read();
    auto* general = dynamic_cast<ZephalReceiverGeneralPage*>(page->get_current_panel());
    ASSERT_TRUE(general);
    EXPECT_TRUE(general->add_button()->isEnabled());
    EXPECT_TRUE(general->delete_button()->isEnabled());
}

// "Search" from A60: A61 to A63 answer QUERY CONTROL GEAR PRESENT, so the
// search runs past 63 and A63, the last address tried, stays selected. With
// every address held by the model, nothing is selected.
TEST_F(ZephalReceiverPageTest, ASearchRunningPast63KeepsTheLastAddressTried)
{
    for (uint8_t a : {61, 62, 63}) {
        auto gear = std::make_unique<SimDALI2Gear>();
        gear->set_short_address(a);
        b.bus->add_device(std::move(gear));
    }
    twin->master_access = 1;
    twin->master_address_byte = 2 * 60 + 1;
    open_and_read();
    ASSERT_EQ(page->operation_result, 1) << wstring_to_utf8(page->last_message());
    auto* general = dynamic_cast<ZephalReceiverGeneralPage*>(page->get_current_panel());
    ASSERT_TRUE(general);
    auto* combo = current_panel()->findChild<QComboBox*>("master_address");
    ASSERT_EQ(combo->currentData().toInt(), 60);
    general->search_button()->click();
    EXPECT_EQ(combo->currentData().toInt(), 63);

    for (int a = 0; a < 64; ++a)
        if (a != 9) b.network->get_or_add_sub_device(0, static_cast<uint8_t>(a), device_class::control_gear)->short_address = static_cast<uint8_t>(a);
    b.network->get_or_add_sub_device(1, 9, device_class::control_gear)->short_address = 9;
    combo->setCurrentIndex(combo->findData(20));
    general->search_button()->click();
    EXPECT_EQ(combo->currentIndex(), -1) << "no free address in the model";
}

// "set presets" is the view's command (bit 2 of the page's buttons) only for
// a receiver whose firmware (1.5 on) and variant are known, of variant 4, 5,
// 12 or 99, and online. It offers the presets by name with their
// descriptions in the factory configuration dialog; the one chosen is sent.
TEST_F(ZephalReceiverPageTest, PresetsAreTheViewsCommandOfferedInTheFactoryConfigurationDialog)
{
    struct case_t {
        const char* name;
        uint8_t version;
        int variant;
        bool offered;
    };
    const case_t cases[] = {
        {"Switch, 1.15", 0x1F, 4, true},
        {"ZR, 1.15", 0x1F, 5, true},
        {"Remote, 1.5", 0x15, 12, true},
        {"Switch, 1.4", 0x14, 4, false},
        {"nothing paired", 0x1F, 0, false},
    };
    for (const case_t& c : cases) {
        SCOPED_TRACE(c.name);
        twin->version = c.version;
        twin->variant = c.variant;
        open_and_read();
        EXPECT_EQ((page->button_mask() & 4) != 0, c.offered);
        EXPECT_EQ(page->button_mask() & 3, 3) << "Read and Write stay";
        EXPECT_EQ(page->on_query_commands(), c.offered ? 7 : 3) << "the view's commands";
    }

    twin->version = 0x1F;
    twin->variant = 4;
    open_and_read();
    ASSERT_TRUE(page->button_mask() & 4);
    page->settle = [](std::chrono::milliseconds) {};
    std::vector<std::pair<std::string, std::string>> offered;
    QTimer probe;
    probe.setInterval(10);
    QObject::connect(&probe, &QTimer::timeout, [&] {
        auto* dialog = dynamic_cast<FactoryConfigurationSelectDialog*>(QApplication::activeModalWidget());
        if (!dialog) return;
        for (int i = 0; i < dialog->preset_list->count(); ++i) {
            dialog->preset_list->setCurrentIndex(i);
            offered.push_back({dialog->preset_list->itemText(i).toStdString(), dialog->description->text().toStdString()});
        }
        dialog->preset_list->setCurrentIndex(1);
        dialog->accept();
    });
    probe.start();
    twin->log.clear();
    page->bus_command(226);
    probe.stop();
    EXPECT_EQ(offered, (std::vector<std::pair<std::string, std::string>>{{"Preset 1: Factory Default", "Switch/Dim"},
                                                                          {"Preset 2", "Switch/Dim/Tc"}}));
    frames chosen;
    for (const auto& f : twin->own_frames())
        if (f.first == 0xFA) chosen.push_back(f);
    EXPECT_EQ(chosen, (frames{{0xFA, 2}, {0xFA, 2}})) << "Preset 2 chosen";
    EXPECT_FALSE(current_panel()->findChild<QPushButton*>("presets")) << "no button of its own on the tab";

    // Offline the command is not offered.
    const auto saved = page_services().work_offline;
    page_services().work_offline = [] { return true; };
    EXPECT_FALSE(page->button_mask() & 4);
    page_services().work_offline = saved;
}

namespace {

// The program's picture resources installed for one test.
struct receiver_pictures {
    receiver_pictures()
    {
        picture_library_services s;
        s.cache_folder = "/nonexistent-zephal-test";
        s.load_pictdata = [](int id) { return catalogue_pictdata(id); };
        install_picture_library(s);
    }
    ~receiver_pictures() { uninstall_picture_library(); }
};

sha1_digest picture_key(int id)
{
    shared_picture p;
    g_picture_registry->get_picture(p, id, true);
    return p.key;
}

sha1_digest marked_key(int id, int overlay, int x, int y)
{
    shared_picture p;
    g_picture_registry->get_marked_bitmap(p, id, overlay, x, y, true);
    return p.key;
}

void click_at(QWidget* w, QPointF at)
{
    for (QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
        QMouseEvent click(type, at, w->mapToGlobal(at), Qt::LeftButton,
                          type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton, Qt::NoModifier);
        QCoreApplication::sendEvent(w, &click);
    }
}

}  // namespace

// One kind paired: the kind's picture (Switch 224, ZR 519, Remote 458), then
// one per button with the overlay (691 or 688) on that button; nothing
// paired, no picture. The tab shown picks the picture.
TEST_F(ZephalReceiverPageTest, TheDevicePictureShowsThePairedKindAndMarksTheTabsButton)
{
    receiver_pictures pictures;
    struct case_t {
        const char* name;
        uint8_t type;
        int picture;
        int overlay;
        std::vector<std::pair<int, int>> buttons;
    };
    const case_t cases[] = {
        {"Switch", 4, 224, 691, {{102, 31}, {173, 102}, {102, 174}, {34, 102}}},
        {"ZR", 5, 519, 688, {{24, 11}, {52, 11}, {79, 11}, {106, 11}}},
        {"Remote", 12, 458, 691,
         {{98, 73}, {154, 134}, {98, 187}, {43, 134}, {41, 296}, {41, 346}, {41, 395}, {41, 445}, {138, 296}, {138, 346},
          {138, 395}, {138, 445}}},
    };
    for (const case_t& c : cases) {
        SCOPED_TRACE(c.name);
        twin->variant = c.type;
        twin->tables[254] = {7, 0x12, 0x34, c.type, 0x01, 0x02, c.type};
        open_and_read();
        ASSERT_EQ(page->operation_result, 1) << wstring_to_utf8(page->last_message());
        CPictureCtrl* picture = page->device_picture();
        ASSERT_EQ(picture->picture_count(), static_cast<int>(1 + c.buttons.size()));
        EXPECT_EQ(picture->picture_at(0)->key, picture_key(c.picture));
        for (size_t b = 0; b < c.buttons.size(); ++b)
            EXPECT_EQ(picture->picture_at(static_cast<int>(b + 1))->key,
                      marked_key(c.picture, c.overlay, c.buttons[b].first, c.buttons[b].second))
                << "button " << b;
        EXPECT_EQ(picture->current_index(), 0) << "the general tab";
        page->select_channel(2);
        EXPECT_EQ(picture->current_index(), 3) << "the third button's tab";
    }
    twin->variant = 0;
    twin->tables[254] = {1};
    open_and_read();
    EXPECT_EQ(page->device_picture()->picture_count(), 0) << "nothing paired: no picture";
}

// A Switch and a Remote paired: one picture of both, the Switch above the
// Remote 10 pixels apart, as wide as the Remote, each centred; a click on a
// Remote button's region opens that button's tab and shows its picture,
// after the question about unsaved changes (Cancel stays).
TEST_F(ZephalReceiverPageTest, TwoKindsShareAComposedPictureWhoseButtonsOpenTheirTabs)
{
    receiver_pictures pictures;
    twin->variant = 99;
    twin->tables[254] = {7, 0x12, 0x34, 4, 0x01, 0x02, 12};
    page->resize(1200, 900);
    open_and_read();
    ASSERT_EQ(page->operation_result, 1) << wstring_to_utf8(page->last_message());
    ASSERT_EQ(page->tab_texts().size(), 13u) << "twelve channels";
    CPictureCtrl* picture = page->device_picture();
    ASSERT_EQ(picture->picture_count(), 13) << "the whole picture, then one per channel";
    shared_picture switch_picture, remote_picture;
    g_picture_registry->get_picture(switch_picture, 224);
    g_picture_registry->get_picture(remote_picture, 458);
    const int width = std::max(switch_picture.image->width(), remote_picture.image->width());
    const int height = switch_picture.image->height() + 10 + remote_picture.image->height();
    const QImage whole = compose_paired_picture({4, 12}, -1, nullptr);
    EXPECT_EQ(whole.width(), width);
    EXPECT_EQ(whole.height(), height);
    // The Switch centred at the top, the Remote below it at the left edge.
    const int switch_left = (width - switch_picture.image->width()) / 2;
    EXPECT_EQ(whole.pixel(switch_left + switch_picture.image->width() / 2, switch_picture.image->height() / 2),
              switch_picture.image->pixel(switch_picture.image->width() / 2, switch_picture.image->height() / 2));
    EXPECT_EQ(qAlpha(whole.pixel(width / 2, switch_picture.image->height() + 5)), 0) << "10 pixels apart";
    // The control shows it in the whole picture's proportions.
    const QRect shown = picture->get_current_picture_rect();
    EXPECT_NEAR(double(shown.width()) / shown.height(), double(width) / height, 0.02);

    // Remote button 5 (region 12.121..31.818 %, 54.088..59.748 % of the
    // Remote), placed below the Switch.
    const double rw = remote_picture.image->width(), rh = remote_picture.image->height();
    const double left = (width - rw) / 2, top = switch_picture.image->height() + 10;
    const double px = (rw * (12.121 + 31.818) / 200 + left) / width;
    const double py = (rh * (54.088 + 59.748) / 200 + top) / height;
    const QRect r = picture->get_current_picture_rect();
    ASSERT_GT(r.width(), 0);
    const QPointF at(r.left() + px * r.width(), r.top() + py * r.height());

    // With changes, Cancel keeps the general tab.
    auto* general = dynamic_cast<ZephalReceiverGeneralPage*>(page->get_current_panel());
    ASSERT_TRUE(general);
    general->master_disable()->click();
    ASSERT_TRUE(page->is_modified());
    answer = IDCANCEL;
    questions.clear();
    click_at(picture, at);
    ASSERT_EQ(questions.size(), 1u);
    EXPECT_EQ(questions[0], L"Do you want to apply your changes ?");
    EXPECT_EQ(page->current_channel(), -1);

    answer = IDNO;
    click_at(picture, at);
    EXPECT_EQ(page->current_channel(), 5) << "Taste 6";
    EXPECT_EQ(picture->current_index(), 6);
}

// The pairing dialog is template 327 with its controls' ids, and shows the
// kind chosen.
TEST(ZephalReceiverPairingDialog, ShowsThePictureOfTheKindChosen)
{
    install_zephal_pages_once();
    receiver_pictures pictures;
    ZephalPairingDialog dialog;
    EXPECT_EQ(get_dialog_template_id(&dialog), 327);
    EXPECT_EQ(find_dlg_item(&dialog, 1944), dialog.type_combo());
    EXPECT_EQ(find_dlg_item(&dialog, 1565), dialog.number_edit());
    EXPECT_EQ(find_dlg_item(&dialog, 1898), dialog.picture());
    const std::pair<int, const char*> buttons[] = {{1588, "Add"}, {2, "Cancel"}};
    for (const auto& [id, text] : buttons) {
        auto* button = qobject_cast<QPushButton*>(find_dlg_item(&dialog, id));
        ASSERT_TRUE(button) << id;
        EXPECT_EQ(button->text(), text);
    }
    for (const auto& [type, id] : {std::pair{4, 224}, std::pair{5, 519}, std::pair{12, 458}}) {
        dialog.type_combo()->setCurrentIndex(dialog.type_combo()->findData(type));
        EXPECT_TRUE(dialog.picture()->has_picture_at([&] {
            shared_picture p;
            g_picture_registry->get_picture(p, id, true);
            return p;
        }(), 0)) << type;
    }
}

// Leaving the page with changes asks Yes or No (no Cancel): No drops the
// edits without a frame, Yes writes them.
TEST_F(ZephalReceiverPageTest, LeavingAChangedPageAsksYesOrNo)
{
    open_and_read();
    page->select_channel(1);
    page->bus_command(page_command::read);
    ASSERT_EQ(page->operation_result, 1);
    std::vector<unsigned> types;
    page->ask = [&](const std::wstring& text, unsigned type) {
        questions.push_back(text);
        types.push_back(type);
        return answer;
    };
    choose_destination(4, "Gruppe", 2);
    ASSERT_TRUE(page->is_modified());
    questions.clear();
    answer = IDNO;
    twin->log.clear();
    EXPECT_TRUE(page->query_close());
    ASSERT_EQ(types.size(), 1u);
    EXPECT_EQ(types[0] & 0x0F, unsigned(MB_YESNO));
    EXPECT_EQ(questions, (std::vector<std::wstring>{L"Do you want to apply your changes?"}));
    EXPECT_TRUE(twin->own_frames().empty()) << "No sends nothing";
    EXPECT_FALSE(page->is_modified()) << "the edits are dropped";

    choose_destination(4, "Gruppe", 3);
    ASSERT_TRUE(page->is_modified());
    answer = IDYES;
    EXPECT_TRUE(page->query_close());
    EXPECT_FALSE(twin->own_frames().empty()) << "Yes writes";
    EXPECT_EQ(twin->tables[1][3], 0x87) << "group 3";
}
