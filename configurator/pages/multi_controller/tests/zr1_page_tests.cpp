// The DALI-1 ZR coupler's page offscreen against a scripted coupler on the
// virtual bus (no twin exists): Read fills the controls from the 25-bit
// answers, an edit marks the page, Write sends every field in its order
// and the macro list, a coupler of kind 3 is never asked or sent its
// power-up byte, and a missing answer fails the read.

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QCoreApplication>
#include <QEvent>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QToolButton>

#include <functional>
#include <map>
#include <optional>
#include <mutex>

#include "common/text/text.h"
#include "configurator/bus/sim_bus.h"
#include "configurator/document/presdan_document.h"
#include "configurator/pages/framework/property_view.h"
#include "configurator/model/bus_message.h"
#include "configurator/model/dali_device.h"
#include "configurator/model/dali_network.h"
#include "configurator/model/frames.h"
#include "configurator/pages/framework/tests/page_test_bench.h"
#include "configurator/pages/macros/macro_command_list.h"
#include "configurator/pages/macros/macro_step_pages.h"
#include "configurator/pages/sensor_input/shared/macro_settings.h"
#include "configurator/pages/multi_controller/zr_dali1/zr1_device.h"
#include "configurator/pages/multi_controller/zr_dali1/zr1_page.h"
#include "configurator/sending/network_list.h"
#include "configurator/ui/control_helpers.h"
#include "configurator/ui/picture_control.h"
#include "configurator/ui/picture_library.h"
#include "configurator/ui/message_boxes.h"
#include "configurator/ui/picture_registry.h"

namespace {

// The send layer puts in the device's class and its address.
constexpr uint8_t address = 7, frame_address = address << 1 | 1, korrel_class = 5;

// Answers the coupler's 25-bit frames from a table; records what is written.
class zr1_script : public DALISimBus {
public:
    struct write {
        uint8_t opcode;
        int data;
        bool twice;
        bool operator==(const write&) const = default;
    };
    int send_bus_data(int type, uint32_t data, int flags, int a, int dtr_dt, int extra) override
    {
        std::lock_guard guard(lock);
        const int dtr = (flags & bus_send_flags::dtr_supplied) ? (dtr_dt & 0xFF) : -1;
        if ((data >> 16 & 0xFF) == korrel_class && (data >> 8 & 0xFF) == frame_address) {
            const auto op = static_cast<uint8_t>(data & 0xFF);
            frames.push_back({op, dtr, (flags & bus_send_flags::send_twice) != 0});
            if (op >= 0x80 && op < 0xA0) {
                writes.push_back({op, dtr, (flags & bus_send_flags::send_twice) != 0});
                const auto refused = refuse.find(op);
                return refused == refuse.end() ? -1 : refused->second;
            }
            // QUERY LIST ELEMENT (0x43) gives the selected list's next byte.
            if (op == 0x43) {
                ++asked_43;
                if (list_at >= list.size()) return -1;
                return list[list_at++];
            }
            const auto it = answers.find(op);
            return it == answers.end() ? -1 : it->second;
        }
        if ((data & 0xFFFF00) == 0xA300) list_bytes.push_back(static_cast<uint8_t>(data & 0xFF));
        return DALISimBus::send_bus_data(type, data, flags, a, dtr_dt, extra);
    }
    std::mutex lock;
    std::map<uint8_t, int> answers;
    // Write opcodes the interface reports as not sent, with its result.
    std::map<uint8_t, int> refuse;
    std::vector<uint8_t> list;
    size_t list_at = 0;
    int asked_43 = 0;
    std::vector<write> writes;
    // Every frame to the coupler: opcode, DTR, send-twice mark.
    std::vector<write> frames;
    std::vector<uint8_t> list_bytes;
};

struct Zr1Page : ::testing::Test {
    void SetUp() override
    {
        page_test_app();
        static const bool installed = [] {
            install_zr1_page();
            if (!g_picture_registry) install_picture_library();
            return true;
        }();
        (void)installed;
        page_services().read_devices_on_select = [] { return false; };
        bus->slow_mode = false;
        bus->answers = {{0xD5, 4}, {0x32, 0x12}, {0xC1, 0x87}, {0xD2, 9},   {0xD3, 255},
                        {0xC2, 5}, {0xC3, 0xC3}, {0xC6, 0}, {0xC7, 0x40}, {0xD4, 8 + 16 * 3 + 5}};
        network->set_bus_interface(bus);
        device = network->get_or_add_sub_device(0, address, 5);
        device->short_address = address;
        device->type = 4;
        device->settings = std::make_shared<DALIZR_DeviceSettings>();
        list.networks.push_back(network);
        set_io_document_networks(&list);
        page = std::make_unique<DALIZRPropertyPage>();
        page->resize(900, 700);
        page->activate(device->id, network);
    }
    void TearDown() override
    {
        page.reset();
        set_io_document_networks(nullptr);
        page_services().read_devices_on_select = nullptr;
    }
    void read() { page->bus_command(page_command::read); }
    DALIZR_DeviceSettings& held() { return static_cast<DALIZR_DeviceSettings&>(*device->settings); }

    std::shared_ptr<zr1_script> bus = std::make_shared<zr1_script>();
    std::shared_ptr<CDALINetwork> network = std::make_shared<CDALINetwork>();
    DALINetworkList list;
    device_ptr device;
    std::unique_ptr<DALIZRPropertyPage> page;
};

}  // namespace

TEST(Zr1Codes, DelaysCommandsAndPowerUp)
{
    int m = 0, s = 0;
    zr1::delay_parts(255, m, s);
    EXPECT_EQ(m, 21);
    EXPECT_EQ(s, 3) << "255 · 5 s = 21 min 15 s";
    EXPECT_EQ(zr1::delay_of(21, 3), 255);
    EXPECT_EQ(zr1::delay_of(21, 11), 255) << "limited to one byte";
    const struct {
        int choice, percent;
        bool fade;
        int index;
        uint8_t value, flags;
    } commands[] = {
        {zr1::level_choice, 0, false, 0, 0, 0x00},   // 0 % is arc power 0
        {zr1::mask_choice, 0, true, 3, 255, 0x03},    // MASK never fades
        {5, 0, true, 2, 5, 0xC2},                     // RECALL MAX with fade
        {zr1::level_choice, 100, false, 0, 254, 0x00},
    };
    for (const auto& c : commands) {
        uint8_t v = 0, f = 0;
        zr1::encode_command(c.choice, c.percent, c.fade, c.index, v, f);
        EXPECT_EQ(v, c.value) << c.choice;
        EXPECT_EQ(f, c.flags) << c.choice;
        if (c.choice != zr1::level_choice) EXPECT_EQ(zr1::choice_of(v, f), c.choice);
    }
    EXPECT_EQ(zr1::power_up_index(zr1::power_up_byte(5, 3)), 5) << "scene 3";
    EXPECT_EQ(zr1::power_up_byte(1, 9), 16 | 7) << "off, the delay at most 7";
    EXPECT_EQ(zr1::power_up_index(16), 1);
    EXPECT_EQ(zr1::get_zr_macro_type(23), 8);
    EXPECT_EQ(zr1::get_zr_function_of_macro(4), 19);
    // A write: FB FB 8C with the function as data byte, sent twice.
    const dali25_bit_frame frame = zr1::make_dali25_command_with_data(0x8C, 9, true);
    EXPECT_EQ(frame.frame_value, 0xFBFB8Cu);
    EXPECT_EQ(frame.dtr, std::optional<uint8_t>(9));
    EXPECT_TRUE(frame.send_twice);
    EXPECT_FALSE(zr1::make_dali25_command_with_data(0x8C, 9, false).send_twice);
}

TEST_F(Zr1Page, ReadFillsAnEditMarksAndWriteSendsEveryFieldInOrder)
{
    read();
    ASSERT_EQ(page->operation_result, 1) << wstring_to_utf8(page->last_message);
    EXPECT_EQ(held().destination_address, 0x87);
    EXPECT_EQ(page->function->currentData().toInt(), 9);
    EXPECT_FALSE(page->minutes->isHidden());
    EXPECT_EQ(page->minutes->currentIndex(), 21);
    EXPECT_EQ(page->seconds->currentIndex(), 3);
    EXPECT_EQ(page->power_up->currentIndex(), 5);
    EXPECT_EQ(page->power_up_delay->text(), "5");
    EXPECT_TRUE(page->macro_tabs->isHidden());
    EXPECT_FALSE(page->is_modified());
    // The picture: plain, then one copy per input with its marker; kind 4 shows the fourth.
    ASSERT_EQ(page->picture->picture_count(), 5);
    EXPECT_EQ(page->picture->current_index(), 4);

    page->minutes->setCurrentIndex(1);
    emit page->minutes->activated(1);
    EXPECT_TRUE(page->is_modified());
    bus->writes.clear();
    page->bus_command(page_command::apply);
    ASSERT_EQ(page->operation_result, 1) << wstring_to_utf8(page->last_message);
    const std::vector<zr1_script::write> expected{{0x81, 0x87, true}, {0x8C, 9, true},    {0x8D, 12 + 3, true},
                                                  {0x82, 5, true},    {0x83, 0xC3, true}, {0x86, 0, true},
                                                  {0x87, 0x40, true}, {0x8E, 8 + 48 + 5, true}};
    EXPECT_EQ(bus->writes, expected);
    EXPECT_FALSE(page->is_modified());
    EXPECT_EQ(held().staircase_delay, 15);
}

TEST_F(Zr1Page, AUserMacroIsReadToItsEndMarkAndAKind3CouplerKeepsItsPowerUp)
{
    bus->answers[0xD5] = 3;
    bus->answers[0xD2] = 23;
    // Two records; the second's first byte carries the end mark.
    bus->list = {0x01, 0x02, 0x03, 0x04, 0x85, 0x06, 0x07};
    read();
    ASSERT_EQ(page->operation_result, 1) << wstring_to_utf8(page->last_message);
    EXPECT_EQ(held().macro_bytes, (std::vector<uint8_t>{0x01, 0x02, 0x03, 0x04, 0x85}));
    EXPECT_FALSE(page->macro_tabs->isHidden());
    EXPECT_TRUE(page->cmd_x.box->isHidden()) << "function 23 has no CmdX";
    EXPECT_FALSE(page->address_kind->isEnabled());
    // The whole "Zieladresse" group: function 23 sends no command of its own.
    auto* target = page->findChild<QGroupBox*>("zr1_address_group");
    ASSERT_TRUE(target);
    EXPECT_EQ(target->title(), QString::fromUtf8("Zieladresse"));
    EXPECT_FALSE(target->isEnabled());
    EXPECT_FALSE(page->power_up_box->isEnabled());
    bus->writes.clear();
    page->bus_command(page_command::apply);
    ASSERT_EQ(page->operation_result, 1) << wstring_to_utf8(page->last_message);
    for (const auto& w : bus->writes) EXPECT_NE(w.opcode, 0x8E) << "kind 3 has no power-up byte";
    EXPECT_FALSE(bus->list_bytes.empty()) << "the macro list is written";
}

// A failed read shows the read's own text in its error box (here the
// framework read's text, string 5721), never a text of the page's own.
TEST_F(Zr1Page, AFailedReadShowsTheReadsText)
{
    string_table_services texts;
    texts.language_module = [](int id) -> std::optional<std::wstring> {
        if (id == 448) return std::wstring(L"text 448");
        if (id == 5721) return std::wstring(L"text 5721");
        return std::nullopt;
    };
    install_string_tables(std::move(texts));
    const struct {
        const char* what;
        std::function<void(zr1_script&)> fault;
    } cases[] = {
        {"no device kind", [](zr1_script& b) { b.answers.erase(0xD5); }},
        {"no CmdY", [](zr1_script& b) { b.answers.erase(0xC6); }},
        {"macro record cut short",
         [](zr1_script& b) {
             b.answers[0xD2] = 23;
             b.list = {0x01, 0x02, 0x03, 0x04, 0x05};
         }},
    };
    const auto saved = bus->answers;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        bus->answers = saved;
        bus->list.clear();
        bus->list_at = 0;
        c.fault(*bus);
        read();
        EXPECT_EQ(page->operation_result, 0);
        EXPECT_EQ(page->last_message, L"text 5721");
    }
    install_string_tables({});
}

// The records after the first are asked byte by byte with opcode 0x43 to
// the coupler, each frame waiting for its byte: a byte that does not come
// fails the read and the held macro list stays as it was.
TEST_F(Zr1Page, AUserMacroRecordCutShortFailsTheRead)
{
    bus->answers[0xD2] = 23;
    // First record (list read), then the second record stops after 2 bytes.
    bus->list = {0x01, 0x02, 0x03, 0x04, 0x05, 0x06};
    held().macro_bytes = {0x80};
    read();
    EXPECT_EQ(page->operation_result, 0);
    EXPECT_EQ(held().macro_bytes, (std::vector<uint8_t>{0x80}));
    EXPECT_EQ(bus->asked_43, 4 + 3) << "the first record, two bytes of the second and the one that did not come";
}

TEST_F(Zr1Page, AMissingAnswerFailsTheReadAndAWrongKindStoresKind0)
{
    bus->answers.erase(0xC6);
    read();
    EXPECT_EQ(page->operation_result, 0);
    // The failed read is told with the read's own text, no field named.
    EXPECT_EQ(page->last_message.find(L"CmdY"), std::wstring::npos) << wstring_to_utf8(page->last_message);
    bus->answers[0xD5] = 7;
    read();
    EXPECT_EQ(page->operation_result, 0);
    EXPECT_EQ(held().variant, 0);
}

// A write frame the interface could not send (a bus error, an answer where
// none belongs) ends the write there as failed: nothing after it is sent
// and the device's settings keep what the coupler holds.
TEST_F(Zr1Page, AWriteFrameThatDoesNotGoOutFailsTheWrite)
{
    const struct {
        uint8_t opcode;
        int result;
        size_t sent;  // write frames up to and including the refused one
    } cases[] = {{0x81, -10, 1}, {0x86, -10, 6}, {0x8E, 0x12, 8}};
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.opcode));
        bus->refuse.clear();
        read();
        ASSERT_EQ(page->operation_result, 1) << wstring_to_utf8(page->last_message);
        page->minutes->setCurrentIndex(1);
        emit page->minutes->activated(1);
        bus->writes.clear();
        bus->refuse[c.opcode] = c.result;
        page->bus_command(page_command::apply);
        EXPECT_EQ(page->operation_result, 0);
        EXPECT_EQ(bus->writes.size(), c.sent);
        EXPECT_EQ(held().staircase_delay, 255) << "the held settings are not the edit";
    }
    bus->refuse.clear();
}

namespace {

// The boxes a step shows, answered as a batch answers them (No, OK).
struct told_boxes {
    told_boxes()
    {
        string_table_services boxes;
        boxes.log_suppressed = [this](const std::wstring& text) { texts.push_back(text); };
        install_string_tables(std::move(boxes));
        batch_read_active = true;
    }
    ~told_boxes()
    {
        batch_read_active = false;
        install_string_tables({});
    }
    std::vector<std::wstring> texts;
};

}  // namespace

// The coupler keeps 64 bytes of user commands and its read stops there: a
// list of n commands takes 4n bytes and the end byte 0x80, so 15 commands
// (61 bytes) are written and 16 (65 bytes, whose end byte and last command
// would not come back) are refused before any frame.
TEST_F(Zr1Page, TheUserMacroMustFitTheCouplersCommandMemory)
{
    bus->answers[0xD2] = 23;
    bus->list = {0x03, 0x00, 0xFF, 0x05, 0x80};
    read();
    ASSERT_EQ(page->operation_result, 1) << wstring_to_utf8(page->last_message);
    auto* user = dynamic_cast<MacroCustomCommandsPage*>(page->macros->get_form(0)->page_for_kind(8));
    ASSERT_NE(user, nullptr);
    ASSERT_EQ(user->commands()->commands().size(), 1u);

    // Broadcast RECALL MAX LEVEL: type byte 3, then 0x00, 0xFF, 0x05.
    const macro_command recall_max{2, 0xFF05, 0};
    for (const size_t n : {size_t(15), size_t(16)}) {
        SCOPED_TRACE(n);
        user->commands()->set_commands(std::vector<macro_command>(n, recall_max));
        bus->writes.clear();
        bus->list_bytes.clear();
        told_boxes told;
        page->bus_command(page_command::apply);
        if (n == 15) {
            EXPECT_TRUE(told.texts.empty());
            ASSERT_EQ(bus->list_bytes.size(), 61u);
            for (size_t i = 0; i < 60; i += 4)
                EXPECT_EQ(std::vector<uint8_t>(bus->list_bytes.begin() + i, bus->list_bytes.begin() + i + 4),
                          (std::vector<uint8_t>{0x03, 0x00, 0xFF, 0x05}));
            EXPECT_EQ(bus->list_bytes.back(), 0x80);
        } else {
            EXPECT_EQ(told.texts, (std::vector<std::wstring>{L"Macro commands list is too big!"}));
            EXPECT_TRUE(bus->writes.empty());
            EXPECT_TRUE(bus->list_bytes.empty());
        }
    }
}

// On both macro forms the user-command list takes its commands from
// "Einfügen…" alone: "Öffnen…", "Speichern…" and "wiederholen" stay
// disabled, also once a read has enabled the page's controls.
TEST_F(Zr1Page, TheUserCommandFormsOfferNeitherFilesNorRepeat)
{
    bus->answers[0xD2] = 23;
    bus->list = {0x03, 0x00, 0xFF, 0x05, 0x80};
    read();
    ASSERT_EQ(page->operation_result, 1) << wstring_to_utf8(page->last_message);
    for (int form = 0; form < CMacroSettings::form_count; ++form) {
        SCOPED_TRACE(form);
        auto* user = dynamic_cast<MacroCustomCommandsPage*>(page->macros->get_form(form)->page_for_kind(8));
        ASSERT_NE(user, nullptr);
        EXPECT_FALSE(user->commands()->open_button()->isEnabled());
        EXPECT_FALSE(user->commands()->save_button()->isEnabled());
        EXPECT_FALSE(user->repeat_box()->isEnabled());
        EXPECT_TRUE(user->commands()->insert_button()->isEnabled());
    }
}

// Leaving the page with an edit asks to apply it: No leaves the coupler as
// it is, Yes writes the edit.
TEST_F(Zr1Page, LeavingWithAnEditAsksToApplyIt)
{
    read();
    ASSERT_EQ(page->operation_result, 1) << wstring_to_utf8(page->last_message);
    EXPECT_TRUE(page->query_close()) << "nothing edited, nothing asked";

    page->minutes->setCurrentIndex(1);
    emit page->minutes->activated(1);
    ASSERT_TRUE(page->is_modified());
    bus->writes.clear();
    {
        told_boxes told;
        EXPECT_TRUE(page->query_close());
        EXPECT_EQ(told.texts, (std::vector<std::wstring>{L"Do you want to apply your changes?"}));
    }
    EXPECT_TRUE(bus->writes.empty()) << "No writes nothing";
    EXPECT_FALSE(page->is_modified());

    page->minutes->setCurrentIndex(2);
    emit page->minutes->activated(2);
    // Offscreen the box takes its default answer, Yes.
    EXPECT_TRUE(page->query_close());
    ASSERT_FALSE(bus->writes.empty());
    EXPECT_EQ(bus->writes.front().opcode, 0x81);
    EXPECT_FALSE(page->is_modified());
}

// The firmware gate follows the version the coupler gives (query 32: 0x12
// is 1.2), and without a read the version the device holds.
TEST_F(Zr1Page, TheFirmwareGateTakesTheCouplersVersion)
{
    constexpr int feature = 1;
    page->firmware_gate.set_min_version(feature, 0x010200, device->type);
    EXPECT_FALSE(page->firmware_gate.is_control_supported(feature, device->type));
    read();
    ASSERT_EQ(page->operation_result, 1) << wstring_to_utf8(page->last_message);
    EXPECT_TRUE(page->firmware_gate.is_control_supported(feature, device->type));

    auto other = std::make_unique<DALIZRPropertyPage>();
    other->activate(device->id, network);
    other->firmware_gate.set_min_version(feature, 0x010200, device->type);
    other->firmware_gate.set_min_version(feature + 1, 0x010300, device->type);
    other->on_read_skipped();
    EXPECT_TRUE(other->firmware_gate.is_control_supported(feature, device->type));
    EXPECT_FALSE(other->firmware_gate.is_control_supported(feature + 1, device->type));
}

// Choosing the address the coupler already holds is no edit; another one
// is. A read that fails shows the first function and what it uses.
TEST_F(Zr1Page, AddressChoicesMarkOnlyChangesAndAFailedReadResetsTheFunction)
{
    bus->answers[0xD2] = 23;
    bus->list = {0x03, 0x00, 0xFF, 0x05, 0x80};
    read();
    ASSERT_EQ(page->operation_result, 1) << wstring_to_utf8(page->last_message);
    ASSERT_FALSE(page->macro_tabs->isHidden());
    ASSERT_FALSE(page->is_modified());
    const int at = page->address_number->currentIndex();
    ASSERT_GE(at, 0);
    emit page->address_number->activated(at);
    EXPECT_FALSE(page->is_modified()) << "the same address again";
    const int other = at + 1 < page->address_number->count() ? at + 1 : at - 1;
    ASSERT_GE(other, 0);
    page->address_number->setCurrentIndex(other);
    emit page->address_number->activated(other);
    EXPECT_TRUE(page->is_modified());

    bus->answers.erase(0xC6);
    {
        told_boxes told;
        read();
    }
    EXPECT_EQ(page->operation_result, 0);
    EXPECT_EQ(page->function->currentIndex(), 0);
    EXPECT_TRUE(page->macro_tabs->isHidden()) << "the first function has no macro";
    EXPECT_FALSE(page->function->isEnabled());
    EXPECT_FALSE(page->address_kind->isEnabled());
}

// The version is QUERY VERSION (FB FB 32), asked once with its answer
// required; the answer's nibbles are major and minor (0x12 is 1.2).
TEST_F(Zr1Page, TheVersionIsAskedOnceWithQuery0x32)
{
    bus->frames.clear();
    read();
    ASSERT_EQ(page->operation_result, 1) << wstring_to_utf8(page->last_message);
    int version_frames = 0;
    for (const auto& f : bus->frames) {
        EXPECT_NE(f.opcode, 0x20) << "QUERY VERSION is 0x32";
        if (f.opcode != 0x32) continue;
        ++version_frames;
        EXPECT_FALSE(f.twice);
    }
    EXPECT_EQ(version_frames, 1);
    EXPECT_EQ(device->firmware, 0x0102);
}

// A user-defined macro is read with QUERY LIST ELEMENT (0x43) byte by
// byte, the first record and the records after it alike, up to the first
// record byte with bit 7 set.
TEST_F(Zr1Page, TheUserMacroIsReadWithTheListElementQuery)
{
    bus->answers[0xD2] = 23;
    bus->list = {0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x89, 0x0A};
    bus->frames.clear();
    read();
    ASSERT_EQ(page->operation_result, 1) << wstring_to_utf8(page->last_message);
    EXPECT_EQ(held().macro_bytes, (std::vector<uint8_t>{0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x89}));
    int element_queries = 0;
    for (const auto& f : bus->frames) {
        EXPECT_NE(f.opcode, 0x2B);
        if (f.opcode == 0x43) ++element_queries;
    }
    EXPECT_EQ(element_queries, 9);
}

// Functions 20..22 keep a macro list on the coupler too: after the CmdY
// options (and the power-up byte of kind 4) the write selects list 0
// (DTR0 = 0, command 80) and, with no bytes, ends there. The page's
// function list does not offer them, so the coupler's write is driven
// directly.
TEST_F(Zr1Page, FunctionsWithoutAMacroOfTheirOwnStillWriteTheirList)
{
    for (const int function : {20, 21, 22}) {
        SCOPED_TRACE(function);
        DALIZR_DeviceSettings s;
        s.variant = 4;
        s.input_function = static_cast<uint8_t>(function);
        // A list kept from the function before is not theirs to write.
        s.macro_bytes = {0x01, 0x02, 0xFF};
        bus->frames.clear();
        ASSERT_TRUE(zr1::write(*device, s, nullptr));
        ASSERT_GE(bus->frames.size(), 2u);
        EXPECT_EQ(bus->frames[bus->frames.size() - 2].opcode, 0x8E);
        EXPECT_EQ(bus->frames.back().opcode, 80);
        EXPECT_EQ(bus->frames.back().data, 0);
    }
}

// The coupler of product sub-id 1006 shows picture 654, any other 709,
// each with its four marked copies.
TEST_F(Zr1Page, TheSubId1006CouplerHasItsOwnPicture)
{
    for (const auto& [sub_id, picture] : {std::pair{1006, 654}, std::pair{1001, 709}}) {
        SCOPED_TRACE(sub_id);
        device->set_extype(sub_id);
        read();
        ASSERT_EQ(page->operation_result, 1) << wstring_to_utf8(page->last_message);
        ASSERT_EQ(page->picture->picture_count(), 5);
        ASSERT_TRUE(page->picture->picture_at(0));
        EXPECT_EQ(page->picture->picture_at(0)->key, picture_registry::resource_key(picture));
    }
}

// In the property view a good read offers the bus update bar's Write and a
// failed one withdraws it.
TEST_F(Zr1Page, AReadOffersOrWithdrawsTheBarsWrite)
{
    CDALIPresdanDoc doc;
    CDALIPresdanPropView view(doc, nullptr);
    view.resize(900, 700);
    view.show();
    auto* bar = dynamic_cast<CDeviceBusUpdateBar*>(view.findChild<QWidget*>("bus_update_bar"));
    ASSERT_TRUE(bar);
    page.reset();
    auto* shown = new DALIZRPropertyPage(&view);
    shown->activate(device->id, network);
    shown->show();
    const auto saved = bus->answers;
    const struct {
        bool answers;
        const char* what;
    } reads[] = {{true, "the coupler answers"}, {false, "the coupler says no kind"}, {true, "it answers again"}};
    for (const auto& r : reads) {
        SCOPED_TRACE(r.what);
        bus->answers = saved;
        if (!r.answers) bus->answers.erase(0xD5);
        if (r.answers) view.disable_bus_update_buttons(2);
        else view.enable_bus_update_buttons(2);
        shown->bus_command(page_command::read);
        EXPECT_EQ(shown->operation_result != 0, r.answers);
        EXPECT_EQ(bar->write_button()->isEnabled(), r.answers);
        // The settings group 1429 goes with the read, title and all.
        EXPECT_EQ(shown->settings_box->isEnabled(), r.answers);
    }
    bus->answers = saved;
    delete shown;
}

// The read runs a progress range of 10 steps and the write one of 22;
// showing the page, Read and Write each end with the page's repaint message
// (1155, WM_USER+131).
TEST_F(Zr1Page, ReadAndWriteRunTheirProgressRangesAndAskForARepaint)
{
    struct repaint_counter : QObject {
        int count = 0;
        bool eventFilter(QObject*, QEvent* e) override
        {
            if (e->type() == QEvent::Type(QEvent::User + 1155)) ++count;
            return false;
        }
    } counter;
    QCoreApplication::processEvents();
    page->installEventFilter(&counter);
    const struct {
        const char* what;
        std::function<void()> action;
        int range;
    } steps[] = {
        {"shown", [this] { page->activate(device->id, network); }, -1},
        {"Read", [this] { read(); }, 10},
        {"Write", [this] { page->bus_command(page_command::apply); }, 22},
    };
    for (const auto& s : steps) {
        SCOPED_TRACE(s.what);
        const int before = counter.count;
        s.action();
        QCoreApplication::processEvents();
        EXPECT_EQ(counter.count - before, 1);
        if (s.range >= 0) EXPECT_EQ(page->progress_range.load(), s.range);
    }
    EXPECT_EQ(page->operation_result, 1) << wstring_to_utf8(page->last_message);
}

// Write refreshes the controls from the stored copy whenever the last read
// succeeded, a failed write too: a level entry that is no number shows the
// level the copy took (0 %).
TEST_F(Zr1Page, AfterAWriteTheControlsShowWhatWasStored)
{
    bus->answers[0xD2] = 1;
    bus->answers[0xC3] = 0x00;
    bus->answers[0xC2] = 254;
    read();
    ASSERT_EQ(page->operation_result, 1) << wstring_to_utf8(page->last_message);
    ASSERT_EQ(page->cmd_x.level->text(), "100");
    for (const bool refused : {false, true}) {
        SCOPED_TRACE(refused ? "refused write" : "good write");
        page->cmd_x.level->setText("abc");
        emit page->cmd_x.level->textEdited("abc");
        bus->refuse.clear();
        if (refused) bus->refuse[0x81] = -10;
        page->bus_command(page_command::apply);
        EXPECT_EQ(page->operation_result, refused ? 0 : 1);
        EXPECT_EQ(page->cmd_x.level->text(), "0");
    }
    bus->refuse.clear();
}

// The page's controls answer to their dialog ids; the page is dialog 256
// unless made for another.
TEST_F(Zr1Page, TheControlsCarryTheirDialogIds)
{
    const struct {
        int id;
        QWidget* control;
    } ids[] = {{1103, page->function},       {1144, page->address_kind}, {1357, page->address_number},
               {1424, page->address_box},    {1232, page->minutes},      {1123, page->seconds},
               {1104, page->cmd_x.command},  {1105, page->cmd_y.command}, {1106, page->cmd_x.level},
               {1122, page->cmd_y.level},    {1107, page->cmd_x.fade},   {1108, page->cmd_y.fade},
               {1109, page->cmd_x.fade_rate}, {1121, page->cmd_y.fade_rate}, {1111, page->cmd_x.fade_time},
               {1124, page->cmd_y.fade_time}, {1110, page->power_up},    {1231, page->power_up_delay},
               {1425, page->power_up_box},   {1193, page->macro_tabs}};
    for (const auto& c : ids) EXPECT_EQ(find_dlg_item(page.get(), c.id), c.control) << c.id;
    EXPECT_EQ(page->dialog_id(), 256);
    EXPECT_EQ(DALIZRPropertyPage(300, nullptr).dialog_id(), 300);
}

// With the macro tab hidden (a function without a macro), the frames above keep the height
// their contents ask for: the room left over stays below the settings.
// With a macro function the tab takes that room.
TEST_F(Zr1Page, FramesKeepTheirHeightWhenTheMacroTabIsHidden)
{
    read();
    page->resize(1000, 800);
    page->show();
    QCoreApplication::processEvents();
    ASSERT_TRUE(page->macro_tabs->isHidden());
    QWidget* frames[] = {page->info_header, page->address_box};
    for (QWidget* frame : frames) {
        ASSERT_TRUE(frame);
        EXPECT_LE(frame->height(), frame->sizeHint().height() + 2) << frame->objectName().toStdString();
    }
    const int user = page->function->findData(23);
    ASSERT_GE(user, 0);
    page->function->setCurrentIndex(user);
    emit page->function->activated(user);
    QCoreApplication::processEvents();
    ASSERT_FALSE(page->macro_tabs->isHidden());
    for (QWidget* frame : frames) EXPECT_LE(frame->height(), frame->sizeHint().height() + 2);
    const QWidget* below = page->macro_tabs;
    EXPECT_GE(below->geometry().bottom() + 1, page->height() - 20) << "the macro tab fills the page's foot";
    page->hide();
}

// Each level edit stands between its caption "Lichtpegel:" and its unit
// "%" (1125 / 1106 / 1129 for Cmd X, 1130 / 1122 / 1131 for Cmd Y); the
// three are shown for "Lichtpegel  (DAP)" alone.
TEST_F(Zr1Page, EachLevelEditHasItsCaptionAndUnitShownWithIt)
{
    read();
    ASSERT_EQ(page->operation_result, 1) << wstring_to_utf8(page->last_message);
    page->function->setCurrentIndex(page->function->findData(9));
    emit page->function->activated(page->function->currentIndex());
    const struct {
        DALIZRPropertyPage::command_controls* c;
        int caption, edit, unit;
    } rows[] = {{&page->cmd_x, 1125, 1106, 1129}, {&page->cmd_y, 1130, 1122, 1131}};
    for (const auto& r : rows) {
        SCOPED_TRACE(r.edit);
        auto* caption = qobject_cast<QLabel*>(find_dlg_item(page.get(), r.caption));
        auto* unit = qobject_cast<QLabel*>(find_dlg_item(page.get(), r.unit));
        ASSERT_TRUE(caption && unit);
        EXPECT_EQ(caption->text(), "Lichtpegel:");
        EXPECT_EQ(unit->text(), "%");
        EXPECT_EQ(find_dlg_item(page.get(), r.edit), r.c->level);
        // Item 0 is "Lichtpegel  (DAP)", item 2 the command OFF.
        for (const int item : {0, 2}) {
            r.c->command->setCurrentIndex(item);
            emit r.c->command->activated(item);
            EXPECT_EQ(!caption->isHidden(), item == 0) << item;
            EXPECT_EQ(!unit->isHidden(), item == 0) << item;
            EXPECT_EQ(!r.c->level->isHidden(), item == 0) << item;
        }
    }
}
