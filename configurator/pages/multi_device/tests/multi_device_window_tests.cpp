// In the real main window: a simulated DALI-2 control device of the virtual
// bus, selected in the device tree as a user would, opens the multi-device
// page, which reads it on selection.

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <mutex>

#include <QLabel>

#include "configurator/pages/framework/tests/main_window_bench.h"
#include "configurator/pages/multi_device/kolm_page.h"
#include "configurator/pages/multi_device/multi_device_main_page.h"
#include "configurator/pages/multi_device/multi_device_pages.h"
#include "configurator/pages/multi_device/plcnext_page.h"
#include "configurator/gateways/plc_network.h"
#include "configurator/pages/multi_device/sequencer_sd_page.h"
#include "configurator/tree/device_tree.h"
#include "configurator/tree/device_tree_model.h"

namespace fs = std::filesystem;

namespace {

// Drives the main window through its device tree and checks which page a selection opens and what
// that page then reads. Each test builds its own bench, picks a simulated device or adds a
// controller, selects it in the tree and searches the window's widgets until the matching page is
// visible. Two bus classes stand in for the simulated bus and count frames, which shows whether a
// selection reads the device once or more often. Device types and the type hooks must be set
// before the tree is rebuilt and the device selected. Each test ends by destroying the window and
// then removing the bench's home folder.
TEST(MultiDeviceWindow, ASimulatedControlDeviceOpensTheMultiDevicePage)
{
    main_window_bench bench("multi_device_window_");
    auto& window = bench.window;
    const auto& network = bench.network;
    const auto& home = bench.home;

    device_ptr control;
    // Takes the first device that fits; DALI short addresses run from 0 to 63, so the limit leaves
    // out a device without a usable one.
    for (const device_ptr& d : network->get_children())
        if (d->device_class == device_class::dali2_control_device && d->short_address < 64 && multi_device_page_serves(*d)) {
            control = d;
            break;
        }
    ASSERT_TRUE(control) << "the virtual bus holds a DALI-2 control device";
    auto* tree = window->findChild<device_tree*>("device_tree");
    ASSERT_TRUE(tree);
    ASSERT_TRUE(tree->select_device(control->id));
    MultiDeviceMainPage* page = nullptr;
    // The search starts afresh on each try, because the page may appear only after events have
    // run. Class, device id and visibility must all match, so a hidden page or one for another
    // device does not count.
    ASSERT_TRUE(wait_for([&] {
        for (QWidget* w : window->findChildren<QWidget*>("dali_gear_main_page"))
            if (auto* p = dynamic_cast<MultiDeviceMainPage*>(w); p && p->device_id == control->id && p->isVisible()) page = p;
        return page != nullptr;
    })) << "the control device's page is the multi-device page";
    // Waits for both the end of the read and its result 1; an idle page alone could also mean that
    // the read has not begun. On failure the page's last message is printed.
    ASSERT_TRUE(wait_for([&] { return !page->operation_running() && page->operation_result == 1; }))
        << std::string(page->last_message().begin(), page->last_message().end());
    EXPECT_FALSE(page->tabs().entries.empty()) << "the table lists its tabs";
    ASSERT_TRUE(control->settings) << "the page gave the device its settings";
    uint32_t groups = 0;
    EXPECT_TRUE(control->settings->get_groups(groups)) << "the read on selection filled them";
    EXPECT_EQ(page->button_mask(), 3) << "Read and Write offered";
    // This destroys the bench's window, since window is a reference to it. The page pointer
    // belongs to that window and must not be used afterwards.
    window.reset();
    fs::remove_all(home);
}

TEST(MultiDeviceWindow, SelectingADeviceBringsItsGroupFoldersUpToDate)
{
    main_window_bench bench("multi_device_groups_");
    // No read on selection: the page's own read would renew the tree too.
    settings().read_devices_on_select = 0;
    device_ptr control;
    for (const device_ptr& d : bench.network->get_children())
        if (d->device_class == device_class::dali2_control_device && d->short_address < 64 && multi_device_page_serves(*d)) {
            control = d;
            break;
        }
    ASSERT_TRUE(control);
    auto* tree = bench.window->findChild<device_tree*>("device_tree");
    ASSERT_TRUE(tree);
    constexpr int group = 9;
    // Asks the tree's model anew on each call, so the same check serves before the change, after
    // it and as the wait condition.
    const auto listed = [&] {
        return tree->tree_model().find_device_item_in_group(control->id, tree_kind::control_group, group).isValid();
    };
    // Group 9 must be absent at the start, or finding it later would prove nothing.
    ASSERT_FALSE(listed());
    // The device's groups changed behind the tree, as a read of it elsewhere
    // leaves them.
    control->groups |= 1u << group;
    // The group bit goes into the settings as well as the device, so both agree whichever the tree
    // consults. For group 9 the bit is 0x200, and the other groups read from the settings are
    // kept.
    if (control->settings) {
        uint32_t groups = 0;
        control->settings->get_groups(groups);
        control->settings->set_groups(groups | 1u << group);
    }
    ASSERT_FALSE(listed()) << "the tree does not know yet";
    ASSERT_TRUE(tree->select_device(control->id));
    MultiDeviceMainPage* page = nullptr;
    ASSERT_TRUE(wait_for([&] {
        for (QWidget* w : bench.window->findChildren<QWidget*>("dali_gear_main_page"))
            if (auto* p = dynamic_cast<MultiDeviceMainPage*>(w); p && p->device_id == control->id && p->isVisible()) page = p;
        return page != nullptr;
    }));
    EXPECT_TRUE(wait_for(listed)) << "the page's activation renewed the device's group entries";
    // With reading on selection turned off, the new group entry must come from the page's
    // activation and not from a bus read.
    EXPECT_FALSE(page->operation_running()) << "nothing read on selection";
    bench.window.reset();
    fs::remove_all(bench.home);
}

TEST(MultiDeviceWindow, TheKolmAndSequencerDevicesOpenTheirPages)
{
    main_window_bench bench("multi_device_kinds_");
    device_ptr gear;
    for (const device_ptr& d : bench.network->get_children())
        if (d->device_class == device_class::control_gear && d->short_address < 64) {
            gear = d;
            break;
        }
    ASSERT_TRUE(gear) << "the virtual bus holds control gear";
    // Types of our own for the test; the product data lists the real ones.
    constexpr int kolm_type = 9001, sequencer_type = 9002;
    // The first list holds the types for the KOLM page, the second those for the sequencer page.
    // The hooks outlive the test, so they are emptied again at its end.
    special_page_type_hooks() = {{kolm_type}, {sequencer_type}};
    const struct {
        int type;
        std::function<bool(QWidget*)> is_page;
        const char* page;
    } cases[] = {
        {kolm_type, [](QWidget* w) { return dynamic_cast<KOLMProperties*>(w) != nullptr; }, "KOLM"},
        {sequencer_type, [](QWidget* w) { return dynamic_cast<SequencerSDPage*>(w) != nullptr; }, "SD sequencer"},
    };
    auto* tree = bench.window->findChild<device_tree*>("device_tree");
    ASSERT_TRUE(tree);
    // One gear plays both types in turn, so its id alone cannot tell the pages apart; is_page
    // checks the class too. The tree is rebuilt after each change of type and before the
    // selection.
    for (const auto& c : cases) {
        gear->type = c.type;
        bench.window->rebuild_tree();
        ASSERT_TRUE(tree->select_device(gear->id)) << c.page;
        // Starts at null for each case, so the second cannot pass on the page found for the first.
        BaseDevicePage* page = nullptr;
        EXPECT_TRUE(wait_for([&] {
            for (QWidget* w : bench.window->findChildren<QWidget*>())
                if (auto* p = dynamic_cast<BaseDevicePage*>(w); p && c.is_page(w) && p->isVisible() && p->device_id == gear->id)
                    page = p;
            return page != nullptr;
        })) << "the " << c.page << " page is shown for its device";
        if (page) EXPECT_TRUE(wait_for([&] { return !page->operation_running(); })) << c.page;
    }
    special_page_type_hooks() = {};
    bench.window.reset();
    fs::remove_all(bench.home);
}

// The frames the simulated devices are sent, counted by their 16-bit word.
class counting_bus : public DALISimBus {
public:
    // Counts the frame before passing it on unchanged. The inner block releases the mutex first,
    // so it is not held while the base class handles the frame. Frames that differ only above bit
    // 15 share one count.
    int send_bus_data(int type, uint32_t data, int flags, int address, int dtr_dt, int extra) override
    {
        {
            std::lock_guard guard(lock);
            ++words[data & 0xFFFF];
        }
        return DALISimBus::send_bus_data(type, data, flags, address, dtr_dt, extra);
    }
    // A word never sent gives 0; the lookup then adds an entry for it, which is why the method is
    // not const.
    unsigned count(uint16_t word)
    {
        std::lock_guard guard(lock);
        return words[word];
    }
    // Guards words, so that a test can read a count while frames are still being sent.
    std::mutex lock;
    std::map<uint16_t, unsigned> words;
};

// Selecting the SD sequencer in the tree reads it once: QUERY GROUPS 0-7
// and 8-15 go to the device one time each, with read on selection on.
TEST(MultiDeviceWindow, SelectingTheSequencerReadsItOnce)
{
    main_window_bench bench("multi_device_sequencer_once_");
    auto bus = std::make_shared<counting_bus>();
    bus->slow_mode = false;
    // Moves the simulated devices to the counting bus, so they go on answering there. The clear
    // drops the emptied pointers left in the old bus. All this comes before the selection, or the
    // first frames would go uncounted.
    for (std::unique_ptr<SimDeviceInterface>& d : bench.bus->devices) bus->add_device(std::move(d));
    bench.bus->devices.clear();
    bench.network->set_bus_interface(bus);
    device_ptr gear;
    for (const device_ptr& d : bench.network->get_children())
        if (d->device_class == device_class::control_gear && d->short_address < 64) {
            gear = d;
            break;
        }
    ASSERT_TRUE(gear);
    constexpr int sequencer_type = 9002;
    special_page_type_hooks() = {{}, {sequencer_type}};
    gear->type = sequencer_type;
    bench.window->rebuild_tree();
    // With this setting off, selection would read nothing and the counts below would be 0; another
    // test here turns it off.
    ASSERT_TRUE(settings().read_devices_on_select);
    auto* tree = bench.window->findChild<device_tree*>("device_tree");
    ASSERT_TRUE(tree);
    ASSERT_TRUE(tree->select_device(gear->id));
    SequencerSDPage* page = nullptr;
    ASSERT_TRUE(wait_for([&] {
        for (QWidget* w : bench.window->findChildren<QWidget*>())
            if (auto* p = dynamic_cast<SequencerSDPage*>(w); p && p->isVisible() && p->device_id == gear->id) page = p;
        // An idle page may not have started yet, so known groups are required as well to show that
        // the read has finished.
        return page != nullptr && !page->operation_running() && page->groups_known();
    }));
    // Runs further events, up to 10 ms a round, so that a second read has a chance to start and
    // show in the counts.
    for (int i = 0; i < 20; ++i) QApplication::processEvents(QEventLoop::AllEvents, 10);
    // Builds the 16-bit DALI command frame: for short address 5 the address byte is 2 * 5 + 1 =
    // 11, and opcode 0xC0 gives 0x0BC0. The low address bit marks a command rather than a direct
    // level.
    const auto word = [&](uint8_t opcode) { return uint16_t((2 * gear->short_address + 1) << 8 | opcode); };
    EXPECT_EQ(bus->count(word(0xC0)), 1u) << "QUERY GROUPS 0-7";
    EXPECT_EQ(bus->count(word(0xC1)), 1u) << "QUERY GROUPS 8-15";
    special_page_type_hooks() = {};
    bench.window.reset();
    fs::remove_all(bench.home);
}

// The frames of the KOLM device's own class (bits 16 and up: 5), counted
// by their address and command, answered as a KOLM device of version 0x11
// at the given short address.
class kolm_counting_bus : public DALISimBus {
public:
    explicit kolm_counting_bus(uint8_t address) : address_byte(static_cast<uint8_t>(address * 2 + 1)) {}
    // Frames of other classes go to the base bus uncounted; those of class 5 are answered here and
    // never reach it. For a device at address 5, data 0x050B32 has class 5, address byte 0x0B and
    // command 50, so the answer is 0x11.
    int send_bus_data(int type, uint32_t data, int flags, int address, int dtr_dt, int extra) override
    {
        if ((data >> 16) != 5) return DALISimBus::send_bus_data(type, data, flags, address, dtr_dt, extra);
        std::lock_guard guard(lock);
        // Counted before the address check, so frames for other addresses are recorded too, under
        // their own words.
        ++words[data & 0xFFFF];
        // The cast keeps only bits 8 to 15, dropping the class above them.
        if (static_cast<uint8_t>(data >> 8) != address_byte) return -2;
        const uint8_t command = static_cast<uint8_t>(data);
        if (command == 50) return 0x11;
        if (command >= 128 && command <= 138) return 0;
        return -2;
    }
    unsigned count(uint16_t word)
    {
        std::lock_guard guard(lock);
        return words[word];
    }
    // Fixed at construction, so the test may read it without the lock.
    const uint8_t address_byte;
    std::mutex lock;
    std::map<uint16_t, unsigned> words;
};

// Selecting the KOLM device in the tree reads it once: its version query
// (50) and each item query go to the device one time each, with read on
// selection on.
TEST(MultiDeviceWindow, SelectingTheKolmDeviceReadsItOnce)
{
    main_window_bench bench("multi_device_kolm_once_");
    device_ptr gear;
    for (const device_ptr& d : bench.network->get_children())
        if (d->device_class == device_class::control_gear && d->short_address < 64) {
            gear = d;
            break;
        }
    ASSERT_TRUE(gear);
    // The gear is chosen before the bus is made, because the bus answers only for that gear's
    // address.
    auto bus = std::make_shared<kolm_counting_bus>(gear->short_address);
    bus->slow_mode = false;
    for (std::unique_ptr<SimDeviceInterface>& d : bench.bus->devices) bus->add_device(std::move(d));
    bench.bus->devices.clear();
    bench.network->set_bus_interface(bus);
    constexpr int kolm_type = 9001;
    special_page_type_hooks() = {{kolm_type}, {}};
    gear->type = kolm_type;
    bench.window->rebuild_tree();
    ASSERT_TRUE(settings().read_devices_on_select);
    auto* tree = bench.window->findChild<device_tree*>("device_tree");
    ASSERT_TRUE(tree);
    ASSERT_TRUE(tree->select_device(gear->id));
    const auto word = [&](uint8_t command) { return uint16_t(bus->address_byte << 8 | command); };
    KOLMProperties* page = nullptr;
    ASSERT_TRUE(wait_for([&] {
        for (QWidget* w : bench.window->findChildren<QWidget*>())
            if (auto* p = dynamic_cast<KOLMProperties*>(w); p && p->isVisible() && p->device_id == gear->id) page = p;
        // The version query must have been counted, since a page that has not begun its read is
        // idle too.
        return page != nullptr && !page->operation_running() && bus->count(word(50)) > 0;
    }));
    for (int i = 0; i < 20; ++i) QApplication::processEvents(QEventLoop::AllEvents, 10);
    // The version byte 0x11 appears as hexadecimal digits; in decimal it would read 17.
    EXPECT_EQ(page->version_text->text(), "11");
    EXPECT_EQ(bus->count(word(50)), 1u) << "the version query";
    EXPECT_EQ(bus->count(word(128)), 1u) << "the first item";
    special_page_type_hooks() = {};
    bench.window.reset();
    fs::remove_all(bench.home);
}

TEST(MultiDeviceWindow, APlcNextControllerInTheTreeOpensItsPage)
{
    main_window_bench bench("multi_device_plc_");
    // A controller as the network file brings it back: its last
    // identification kept, no interface bound yet.
    auto controller = std::make_shared<PhoenixContactPLCNext>();
    controller->name = L"AXC F 2152";
    controller->host = "10.0.0.7";
    controller->port = 4840;
    // The cast is unchecked and relies on the controller's settings being of the PLCnext class.
    auto& identity = static_cast<PLCnextSettings&>(*controller->settings);
    identity.model = L"AXC F 2152";
    identity.device_revision = L"03";
    identity.revision_counter = L"258";
    identity.validity.set(0);
    // The controller must be in the document before the tree is rebuilt, so that there is an item
    // to select.
    bench.doc.add_network(controller);
    bench.window->rebuild_tree();
    auto* tree = bench.window->findChild<device_tree*>("device_tree");
    ASSERT_TRUE(tree);
    tree->select_network(controller->id);
    plc_next_page* page = nullptr;
    ASSERT_TRUE(wait_for([&] {
        for (QWidget* w : bench.window->findChildren<QWidget*>())
            if (auto* p = dynamic_cast<plc_next_page*>(w); p && p->isVisible() && p->node() == controller) page = p;
        return page != nullptr;
    })) << "the controller's item shows the PLCnext page";
    ASSERT_TRUE(wait_for([&] { return !page->reading(); }));
    EXPECT_EQ(page->value_label(1430)->text(), "AXC F 2152");
    // The label joins the device revision 03 and the revision counter 258 with a space.
    EXPECT_EQ(page->value_label(1428)->text(), "03 258");
    EXPECT_EQ(page->value_label(2061)->text(), "10.0.0.7:4840");
    // Neither Read nor Write is offered here, whereas the multi-device page has mask 3 for both.
    EXPECT_EQ(page->button_mask(), 0);
    bench.window.reset();
    fs::remove_all(bench.home);
}

}  // namespace
