// The DALI-2 test page: the bank dump's text and number check, and its
// group buttons against a simulated 24-bit device on the recording bus.

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>

#include <algorithm>
#include <optional>
#include <vector>

#include "configurator/io/control/tests/sim24_access.h"
#include "configurator/pages/controllers/controller_pages.h"
#include "configurator/pages/controllers/dali2_test/dali2_test_page.h"
#include "configurator/pages/controllers/shared/dali2_group_buttons.h"
#include "configurator/pages/framework/tests/page_test_bench.h"
#include "configurator/settings/dali2_control_settings.h"
#include "configurator/ui/control_helpers.h"
#include "configurator/ui/dialog_template.h"
#include "configurator/ui/picture_control.h"
#include "configurator/ui/tests/test_png.h"
#include "common/text/text.h"

namespace {

// The application with the controller pages installed once, and no read of
// its own when a page is shown.
void start_test_page_app()
{
    page_test_app();
    static const bool installed = [] {
        install_controller_pages();
        return true;
    }();
    (void)installed;
    page_services().read_devices_on_select = [] { return false; };
}

TEST(Dali2TestPage, DumpTextAndBankNumber)
{
    DALI2MemoryBank bank(4);
    bank[0] = 0x1F;
    for (unsigned c = 1; c <= 0x1F; ++c) bank[c] = static_cast<uint8_t>(c);
    bank[5].reset();
    bank[6] = 0xFF;
    const std::wstring text = format_bank_dump(bank);
    EXPECT_EQ(text.substr(0, 5), L"0x00\t");
    EXPECT_NE(text.find(L"04 XX XX 07"), std::wstring::npos);
    EXPECT_NE(text.find(L"\r\n0x10\t10 11"), std::wstring::npos);
    EXPECT_EQ(text.find(L"\r\n0x20"), std::wstring::npos) << "32 cells on two lines";
    EXPECT_EQ(parse_bank_number("7"), 7);
    EXPECT_EQ(parse_bank_number("0"), 0);
    EXPECT_EQ(parse_bank_number("255"), 255);
    // Numbers no bank has are refused, not wrapped to bank 255 or 44.
    EXPECT_FALSE(parse_bank_number("-1"));
    EXPECT_FALSE(parse_bank_number("300"));
    // The whole text is the number, with no more than a leading minus
    // sign: blanks, a plus sign or letters anywhere leave it unparsed.
    for (const char* text : {"7 ", "7a", " 7", "+7", "12 ", "1a", "", "0x3"})
        EXPECT_FALSE(parse_bank_number(text)) << '"' << text << '"';
}

namespace {
// The bench network's control device at short address 5 (the twin the
// tests add there), with empty settings.
std::shared_ptr<CDALIDevice> control_device_at_5(page_bench& b)
{
    auto device = b.network->get_or_add_sub_device(0, 5, device_class::dali2_control_device);
    device->short_address = 5;
    device->settings = std::make_shared<BaseDALI2ControlDeviceSettings>();
    return device;
}
}  // namespace

TEST(Dali2TestPage, GroupButtonsSendTheGroupFrames)
{
    start_test_page_app();
    page_bench b(false);
    auto owned = make_sim24_device(5);
    SimDeviceInterface* sim = owned.get();
    sim24_bank(*sim, 0)[2] = 3;
    b.bus->add_device(std::move(owned));
    auto device = control_device_at_5(b);
    device->settings->set_groups(1u << 5);
    DALI2TestPage page;
    page.activate(device->id, b.network);
    dali2_test_panel* p = page.body();
    ASSERT_TRUE(p);
    p->load_from_settings(0);
    EXPECT_TRUE(p->groups->button(5)->isChecked());
    b.bus->clear();
    p->groups->button(5)->click();  // group 5 off
    std::vector<uint32_t> frames;
    for (const auto& f : b.bus->sent())
        if (f.data > 0xFFFF && ((f.data >> 16) == 0xC9 || (f.data & 0xFFFF) == 0xFE1B)) frames.push_back(f.data);
    ASSERT_GE(frames.size(), 2u);
    EXPECT_EQ(frames[0], 0xC90020u);
    EXPECT_EQ(frames[1], 0x0BFE1Bu);
    // The twin holds no groups: the read-back says so and the page agrees.
    EXPECT_FALSE(p->groups->button(5)->isChecked());

    // A bank dump reads the whole bank.
    sim24_bank(*sim, 3)[0] = 4;
    sim24_bank(*sim, 3)[4] = 0x42;
    p->bank_number->setText("3");
    page.dump_bank();
    EXPECT_NE(p->dump->toPlainText().indexOf("42"), -1) << p->dump->toPlainText().toStdString();
}

// Group 20 alone: DTR2:DTR1 get bits 31..16 of the groups to add (0x00,
// 0x10), then ADD TO DEVICE GROUPS 16-31 (0x1A) goes to the device's own
// address twice. The read-back lands in the settings and the page's copy;
// the device record's group field holds groups 0..15 only.
TEST(Dali2TestPage, AnUpperGroupReachesTheSettingsAndThePageCopy)
{
    start_test_page_app();
    page_bench b(false);
    b.bus->add_device(make_sim24_device(5));
    auto device = control_device_at_5(b);
    device->settings->set_groups(0);
    DALI2TestPage page;
    page.activate(device->id, b.network);
    dali2_test_panel* p = page.body();
    ASSERT_TRUE(p);
    p->load_from_settings(0);
    b.bus->clear();
    p->groups->button(20)->click();
    std::vector<recording_bus::frame> frames;
    for (const auto& f : b.bus->sent())
        if (f.data > 0xFFFF && ((f.data >> 16) == 0xC9 || (f.data & 0xFFFF) == 0xFE1A)) frames.push_back(f);
    // Short address 5 as a control device's address byte: 2 * 5 + 1 = 0x0B.
    // The configuration command goes out as one frame the bus sends twice.
    ASSERT_EQ(frames.size(), 2u);
    EXPECT_EQ(frames[0].data, 0xC90010u);
    EXPECT_FALSE(frames[0].flags & sim_flags::send_twice) << "DTR2:DTR1 once";
    EXPECT_EQ(frames[1].data, 0x0BFE1Au);
    EXPECT_TRUE(frames[1].flags & sim_flags::send_twice);
    uint32_t held = 0;
    ASSERT_TRUE(device->settings->get_groups(held));
    EXPECT_EQ(held, 0x00100000u);
    uint32_t copy = 0;
    ASSERT_TRUE(page.scratch_settings.get_groups(copy));
    EXPECT_EQ(copy, 0x00100000u);
    EXPECT_EQ(device->groups, 0u);
    EXPECT_TRUE(p->groups->button(20)->isChecked());
}

// The page's read takes the device groups into the settings; a device that
// does not answer leaves them unknown.
TEST(Dali2TestPage, ReadTakesTheDeviceGroups)
{
    start_test_page_app();
    page_bench b(false);
    b.bus->add_device(make_sim24_device(5));
    auto device = control_device_at_5(b);
    DALI2TestPage page;
    page.activate(device->id, b.network);
    dali2_test_panel* p = page.body();
    ASSERT_TRUE(p);
    p->groups->button(3)->click();
    p->groups->button(20)->click();
    uint32_t groups = 0;
    ASSERT_TRUE(device->settings->get_groups(groups));
    ASSERT_EQ(groups, (1u << 3) | (1u << 20)) << "the twin took both halves";

    device->settings = std::make_shared<BaseDALI2ControlDeviceSettings>();
    page.do_read_device();
    ASSERT_TRUE(device->settings->get_groups(groups));
    EXPECT_EQ(groups, (1u << 3) | (1u << 20));

    auto silent = b.network->get_or_add_sub_device(0, 9, device_class::dali2_control_device);
    silent->short_address = 9;
    auto settings = std::make_shared<BaseDALI2ControlDeviceSettings>();
    settings->set_groups(0x0F);
    silent->settings = settings;
    DALI2TestPage other;
    other.activate(silent->id, b.network);
    other.do_read_device();
    EXPECT_FALSE(silent->settings->get_groups(groups)) << "no answer: the groups are unknown";
}

// A bank number outside 0..255 reads nothing and leaves the dump as it was.
TEST(Dali2TestPage, ABankNumberNoBankHasReadsNothing)
{
    start_test_page_app();
    page_bench b(false);
    auto owned = make_sim24_device(5);
    SimDeviceInterface* sim = owned.get();
    sim24_bank(*sim, 0)[2] = 3;  // the last bank the twin has
    sim24_bank(*sim, 3)[0] = 2;
    sim24_bank(*sim, 3)[2] = 0x5A;
    b.bus->add_device(std::move(owned));
    auto device = control_device_at_5(b);
    DALI2TestPage page;
    page.activate(device->id, b.network);
    dali2_test_panel* p = page.body();
    ASSERT_TRUE(p);
    p->dump->setPlainText("kept");
    b.bus->clear();
    p->bank_number->setText("259");  // 259 mod 256 is bank 3
    page.dump_bank();
    EXPECT_EQ(p->dump->toPlainText().toStdString(), "kept");
    EXPECT_TRUE(b.bus->sent().empty()) << "nothing was read";
    p->bank_number->setText("3");
    page.dump_bank();
    EXPECT_NE(p->dump->toPlainText().indexOf("5A"), -1) << p->dump->toPlainText().toStdString();
}

// A device chosen but gone since is the read's run-time error; a page with
// no device chosen reads nothing. The Write runs over 22 progress steps, and
// the page's picture is the one of a device without a picture (509).
TEST(Dali2TestPage, AVanishedDeviceIsAnErrorAndTheWriteHas22Steps)
{
    start_test_page_app();
    page_bench b(false);
    auto device = control_device_at_5(b);

    // A picture library that has picture 509 only.
    stand_in_picture_library library(509, 24, 0xFF808080);

    struct probe_page : DALI2TestPage {
        int do_write_device() override
        {
            range_seen = get_range();
            return DALI2TestPage::do_write_device();
        }
        int range_seen = -1;
    } page;
    page.activate(device->id, b.network);
    page.write_device();
    EXPECT_EQ(page.range_seen, 22);

    ASSERT_TRUE(page.device_picture());
    const shared_picture* shown = page.device_picture()->picture_at(0);
    ASSERT_TRUE(shown);
    shared_picture expected;
    library.registry->get_picture(expected, 509, true);
    EXPECT_EQ(shown->key, expected.key);

    ASSERT_TRUE(b.network->remove_sub_device(device, false));
    device.reset();
    try {
        page.do_read_device();
        ADD_FAILURE() << "no error for the vanished device";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "missing selected device");
    }
    DALI2TestPage unbound;
    EXPECT_EQ(unbound.do_read_device(), 0);
}

// The read runs its four progress steps: one before the framework's read,
// one after the device groups were read and before they are stored; a device
// whose groups do not answer has no step after them.
TEST(Dali2TestPage, TheReadAdvancesBeforeTheFrameworkReadAndAfterTheGroups)
{
    start_test_page_app();
    page_bench b(false);
    b.bus->add_device(make_sim24_device(5));
    std::vector<char> events;  // 'a' a progress step, 'f' a frame to the bus
    b.bus->intercept = [&](int, uint32_t) -> std::optional<int> {
        events.push_back('f');
        return std::nullopt;
    };
    struct probe_page : DALI2TestPage {
        void advance() override
        {
            if (events) events->push_back('a');
            DALI2TestPage::advance();
        }
        std::vector<char>* events = nullptr;
    };
    const struct {
        int short_address;
        bool groups_answer;
    } cases[] = {{5, true}, {9, false}};
    for (const auto& c : cases) {
        auto device = b.network->get_or_add_sub_device(0, c.short_address, device_class::dali2_control_device);
        device->short_address = c.short_address;
        device->settings = std::make_shared<BaseDALI2ControlDeviceSettings>();
        probe_page page;
        page.activate(device->id, b.network);
        events.clear();
        page.events = &events;
        page.do_read_device();
        page.events = nullptr;
        ASSERT_FALSE(events.empty());
        EXPECT_EQ(events.front(), 'a') << "a step before the first frame";
        ASSERT_NE(std::find(events.begin(), events.end(), 'f'), events.end());
        EXPECT_EQ(events.back() == 'a', c.groups_answer) << "a step after the groups' frames: " << c.short_address;
        uint32_t groups = 0;
        EXPECT_EQ(device->settings->get_groups(groups), c.groups_answer);
    }
    b.bus->intercept = nullptr;
}

// A device without a short address has its bank read refused: no broadcast
// read (every device would answer at once), nothing sent, the dump empty and
// a message.
TEST(Dali2TestPage, ABankDumpOfADeviceWithoutShortAddressSendsNothing)
{
    start_test_page_app();
    page_bench b(false);
    auto owned = make_sim24_device(5);
    SimDeviceInterface* sim = owned.get();
    sim24_bank(*sim, 0)[2] = 3;
    sim24_bank(*sim, 3)[0] = 2;
    sim24_bank(*sim, 3)[2] = 0x5A;
    b.bus->add_device(std::move(owned));
    const struct {
        int device_class;
        const char* what;
    } cases[] = {{device_class::dali2_control_device, "control device"}, {device_class::control_gear, "gear"}};
    int n = 0;
    for (const auto& c : cases) {
        auto device = b.network->get_or_add_sub_device(0, 20 + n++, c.device_class);
        device->short_address = 255;
        device->settings = std::make_shared<BaseDALI2ControlDeviceSettings>();
        DALI2TestPage page;
        page.activate(device->id, b.network);
        dali2_test_panel* p = page.body();
        ASSERT_TRUE(p) << c.what;
        p->dump->setPlainText("before");
        b.bus->clear();
        p->bank_number->setText("3");
        page.dump_bank();
        EXPECT_TRUE(b.bus->sent().empty()) << c.what;
        EXPECT_TRUE(p->dump->toPlainText().isEmpty()) << c.what;
        EXPECT_NE(page.last_message().find(L"no short address"), std::wstring::npos) << c.what;
    }
}

// The bar's Read that fails (a device without DALI-2 settings is the read's
// run-time error) leaves the page as it was: the buttons keep the groups
// they showed, not the device record's field changed since. A read that
// succeeds shows what it read (the twin at 5 holds no groups).
TEST(Dali2TestPage, OnlyASuccessfulReadIsShown)
{
    start_test_page_app();
    page_bench b(false);
    b.bus->add_device(make_sim24_device(5));
    const struct {
        int short_address;
        bool with_settings;
    } cases[] = {{9, false}, {5, true}};
    for (const auto& c : cases) {
        auto device = b.network->get_or_add_sub_device(0, c.short_address, device_class::dali2_control_device);
        device->short_address = c.short_address;
        device->groups = 1u << 5;
        device->settings.reset();
        if (c.with_settings) {
            auto settings = std::make_shared<BaseDALI2ControlDeviceSettings>();
            settings->set_groups(1u << 5);
            device->settings = settings;
        }
        DALI2TestPage page;
        page.activate(device->id, b.network);
        dali2_test_panel* p = page.body();
        ASSERT_TRUE(p);
        ASSERT_TRUE(p->groups->button(5)->isChecked()) << c.short_address;
        device->groups = 1u << 2;
        page.bus_command(page_command::read);
        EXPECT_EQ(page.operation_result != 0, c.with_settings) << c.short_address;
        EXPECT_EQ(p->groups->button(5)->isChecked(), !c.with_settings) << c.short_address;
        EXPECT_FALSE(p->groups->button(2)->isChecked()) << c.short_address;
    }
}

}  // namespace

// The page is dialog 350: its items carry their ids, and it has nothing
// else.
TEST(Dali2TestPage, TheItemsCarryTheirDialogIds)
{
    start_test_page_app();
    page_bench b(false);
    auto device = b.network->get_or_add_sub_device(0, 7, device_class::dali2_control_device);
    device->short_address = 7;
    device->settings = std::make_shared<BaseDALI2ControlDeviceSettings>();
    DALI2TestPage page;
    page.activate(device->id, b.network);
    dali2_test_panel* p = page.body();
    ASSERT_TRUE(p);
    const struct {
        int id;
        QWidget* widget;
    } items[] = {{1565, p->dump},           {1567, p->bank_number},        {2089, p->read},
                 {2040, p->groups->button(0)}, {2071, p->groups->button(31)}};
    for (const auto& i : items) EXPECT_EQ(find_dlg_item(p, i.id), i.widget) << i.id;
    ASSERT_TRUE(page.device_picture());
    EXPECT_EQ(find_dlg_item(&page, 1205), page.device_picture()) << "the picture's place";
    EXPECT_EQ(get_dialog_template_id(&page), 350);
    // Dialog 350 holds no level tools: a control device gets no gear
    // commands from this page.
    EXPECT_FALSE(page.tools_panel());
    ASSERT_TRUE(find_dlg_item(p, 1000));
    EXPECT_EQ(find_dlg_item(p, 1000)->property("title").toString(),
              "Zugehoerigkeit zu Gruppen fuer DALI-2 Steuergeraete");
}
