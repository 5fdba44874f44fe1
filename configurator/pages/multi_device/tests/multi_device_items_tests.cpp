// What the multi-device page adds around its tabs: the tool panels in the
// column left of the tabs (the blinds and socket tools against a simulated
// gear on the virtual bus), the tree items other than devices it serves
// (group folders, bus items, parts folders), a network node read through
// the network's I/O, the rotary button's "set presets", the device facts
// the tab list is built from, the device picture that follows the tab's
// selected item, and the device-type id a bus node takes from its interface.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QTabBar>

#include <chrono>
#include <functional>
#include <thread>

#include "configurator/bus/io_operation_lock.h"
#include "configurator/gateways/kirt_network.h"
#include "configurator/io/control/input_family_settings.h"
#include "configurator/adapters/control_device_adapters.h"
#include "configurator/adapters/edit_settings.h"
#include "configurator/adapters/memory_bank_adapter.h"
#include "configurator/io/io_factory.h"
#include "configurator/pages/framework/tests/program_pictures.h"
#include "configurator/products/catalogue_data.h"
#include "configurator/pages/framework/bindings.h"
#include "configurator/pages/framework/gear_panels.h"
#include "configurator/pages/framework/panel_registry.h"
#include "configurator/pages/framework/tests/page_test_bench.h"
#include "configurator/pages/multi_device/multi_device_main_page.h"
#include "configurator/pages/multi_device/multi_device_pages.h"
#include "configurator/pages/multi_device/tab_list.h"
#include "configurator/pages/dali2_gear/blinds/blinds_pages.h"
#include "configurator/pages/dali2_gear/socket/zera_socket_pages.h"
#include "configurator/settings/bus_settings.h"
#include "configurator/settings/dali2_device_settings.h"
#include "configurator/catalogue/pictures.h"
#include "configurator/pages/framework/panel_templates.h"
#include "configurator/tree/device_tree_view.h"
#include "configurator/ui/picture_control.h"
#include "platform/archive/archive_object.h"

namespace {

using namespace std::chrono_literals;

void install_once()
{
    static const bool installed = [] {
        install_multi_device_pages(platform::archive_classes());
        // The two families whose tools stand beside the tabs.
        install_zera_socket_pages();
        install_blinds_pages();
        return true;
    }();
    (void)installed;
}

template <class F>
bool until(F done)
{
    for (int i = 0; i < 600 && !done(); ++i) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        std::this_thread::sleep_for(5ms);
    }
    return done();
}

// A family's tool beside the tabs: its on and off buttons, its state and one
// state query.
struct tool_case {
    int device_type;
    int tool_id;
    std::function<QPushButton*(DeviceSubpageInterface*)> on, off;
    std::function<QLineEdit*(DeviceSubpageInterface*)> state;
    std::function<void(DeviceSubpageInterface*)> ask_state;
    QString on_text;  // what the state shows at the maximum
};

TEST(MultiDeviceToolPanels, EachFamilysToolSendsToTheGearAndShowsItsState)
{
    install_once();
    const auto blinds = [](DeviceSubpageInterface* t) { return dynamic_cast<jalousie_tool_panel*>(t); };
    const auto socket = [](DeviceSubpageInterface* t) { return dynamic_cast<zera_dali_socket_tool_panel*>(t); };
    const std::vector<tool_case> cases{
        {459, blinds_panel_id::tool, [&](auto* t) { return blinds(t)->up_button(); },
         [&](auto* t) { return blinds(t)->off_button(); }, [&](auto* t) { return blinds(t)->state_edit(); },
         [&](auto* t) { blinds(t)->query_state(); }, "AUF"},
        {427, zera_socket_panel_id::tool, [&](auto* t) { return socket(t)->on_button(); },
         [&](auto* t) { return socket(t)->off_button(); }, [&](auto* t) { return socket(t)->state_edit(); },
         [&](auto* t) { socket(t)->poll_now(); }, "EIN"},
    };
    for (const tool_case& c : cases) {
        SCOPED_TRACE(c.device_type);
        page_bench b;
        b.sim->set_cell(gear_cell::maximum, 254);
        b.sim->set_cell(gear_cell::actual, 0);
        b.device->type = c.device_type;
        MultiDeviceMainPage page;
        page.resize(900, 500);
        page.activate(b.device->id, b.network);
        page.show();
        EXPECT_NE(std::find(page.tool_panel_ids().begin(), page.tool_panel_ids().end(), c.tool_id), page.tool_panel_ids().end());
        DeviceSubpageInterface* tool = page.tool_panel_of(c.tool_id);
        ASSERT_TRUE(tool) << "made from the registry and placed beside the tabs";
        EXPECT_EQ(tool->widget()->parentWidget(), page.tools_area());
        EXPECT_TRUE(tool->widget()->isVisible());

        b.bus->clear();
        c.on(tool)->click();
        EXPECT_TRUE(until([&] { return b.bus->count(0x0B, 0x05) == 1; })) << "RECALL MAX LEVEL to the gear's own address";
        c.ask_state(tool);
        EXPECT_TRUE(until([&] { return c.state(tool)->text() == c.on_text; })) << c.state(tool)->text().toStdString();
        c.off(tool)->click();
        EXPECT_TRUE(until([&] { return b.bus->count(0x0B, 0x00) == 1; })) << "OFF to the gear's own address";
        c.ask_state(tool);
        EXPECT_TRUE(until([&] { return c.state(tool)->text() == "AUS"; }));
        for (const recording_bus::frame& f : b.bus->sent()) EXPECT_NE(f.data & 0xFF00, 0xFF00u) << "nothing by broadcast";

        // Another device without the tool: the panel is hidden, not made again.
        b.device->type = 247;
        page.rebuild_tabs();
        EXPECT_FALSE(tool->widget()->isVisible());
        EXPECT_EQ(page.tool_panel_of(c.tool_id), tool);
    }
}

// A socket button pressed while another operation keeps the bus sends
// nothing and tells the user that the bus is busy (string 1387).
TEST(MultiDeviceToolPanels, ASocketButtonWhileTheBusIsHeldTellsTheUser)
{
    install_once();
    page_bench b;
    b.device->type = 427;
    MultiDeviceMainPage page;
    page.resize(900, 500);
    page.activate(b.device->id, b.network);
    page.show();
    auto* tool = dynamic_cast<zera_dali_socket_tool_panel*>(page.tool_panel_of(zera_socket_panel_id::tool));
    ASSERT_TRUE(tool);
    std::vector<std::wstring> told;
    tool->message = [&](const std::wstring& text) { told.push_back(text); };
    b.bus->clear();
    {
        io_operation_lock other(b.network, "Reading the device");
        tool->on_button()->click();
        EXPECT_TRUE(until([&] { return !told.empty(); }));
    }
    ASSERT_EQ(told.size(), 1u);
    EXPECT_EQ(told[0].rfind(L"Another DALI Bus operation is in progress", 0), 0u) << std::string(told[0].begin(), told[0].end());
    EXPECT_EQ(b.bus->count(0x0B, 0x05), 0u) << "no RECALL MAX LEVEL";
}

// The group page as its family would register it.
void register_group_page()
{
    static const bool done = [] {
        register_subpage_factory(63, [](CommonDeviceMainPage* page) -> DeviceSubpageInterface* {
            auto* panel = new binding_panel(page, page->panel_area(), L"Gruppe", {});
            panel->subpage_id = 63;
            return panel;
        });
        return true;
    }();
    (void)done;
}

TEST(MultiDeviceItems, TreeItemsOtherThanDevicesOpenThePageWhenItHasSomethingToShow)
{
    install_once();
    page_bench b;
    const uint32_t net = b.network->id;
    EXPECT_EQ(CDtSubFormCollection::page_kind_for({3, net, 0}), page_kind::none)
        << "without a registered group page the folder keeps its summary";
    EXPECT_EQ(CDtSubFormCollection::page_kind_for({6, net, 0}), page_kind::none);
    register_group_page();
    EXPECT_EQ(CDtSubFormCollection::page_kind_for({3, net, 0}), page_kind::device_main);
    EXPECT_EQ(CDtSubFormCollection::page_kind_for({4, net, 0}), page_kind::device_main);
    EXPECT_EQ(CDtSubFormCollection::page_kind_for({7, net, 0}), page_kind::none) << "a multi-line gateway has its own page";

    // The group folder's page: one tab, no identity header.
    MultiDeviceMainPage page;
    page.item_kind = 3;
    page.activate(0, b.network);
    EXPECT_EQ(page.shown_tab_ids(), std::vector<int>{1000});
    EXPECT_FALSE(page.info_header && page.info_header->isVisibleTo(&page));
    EXPECT_TRUE(page.tab_bar()->isVisibleTo(&page));
    EXPECT_FALSE(page.device_picture() && page.device_picture()->isVisibleTo(&page)) << "a group shows no picture";

    // A socket device's parts folder shows the picture alone; another
    // device's parts folder is not this page's.
    b.device->type = 427;
    EXPECT_EQ(CDtSubFormCollection::page_kind_for({5, net, b.device->id}), page_kind::device_main);
    b.device->type = 247;
    EXPECT_EQ(CDtSubFormCollection::page_kind_for({5, net, b.device->id}), page_kind::none);
}

// The socket device's parts folder shows its picture alone: no tab, and not
// the parameters and tool that gear of a type without tabs falls back to.
TEST(MultiDeviceItems, TheSocketsPartsFolderShowsThePictureAlone)
{
    install_once();
    register_gear_panels();
    page_bench b;
    b.device->type = 427;
    MultiDeviceMainPage page;
    page.resize(900, 500);
    page.item_kind = tree_item_kind::parts_folder;
    page.activate(b.device->id, b.network);
    page.show();
    EXPECT_TRUE(page.shown_tab_ids().empty());
    std::vector<int> ids;
    page.collect_tab_panel_ids(ids);
    EXPECT_TRUE(ids.empty()) << "first: " << (ids.empty() ? 0 : ids.front());
    EXPECT_TRUE(page.tool_panel_ids().empty());
    EXPECT_FALSE(page.tab_bar()->isVisible());
    ASSERT_TRUE(page.device_picture());
    EXPECT_TRUE(page.device_picture()->isVisible());
}

// The tabs follow the device type alone: a tab whose sub-page this program
// has not registered is still there (and shows no panel), with the type's
// tool panel; unlisted gear alone falls back to the gear parameters.
TEST(MultiDeviceItems, ATabWithoutRegisteredSubPageIsStillThere)
{
    install_once();
    register_gear_panels();
    page_bench b;
    b.device->type = 442;  // radio gear: device parameters and sound settings, gear tool
    ASSERT_EQ(find_subpage_factory(71), nullptr);
    ASSERT_EQ(find_subpage_factory(73), nullptr);
    MultiDeviceMainPage page;
    page.resize(900, 500);
    page.activate(b.device->id, b.network);
    EXPECT_EQ(page.shown_tab_ids(), (std::vector<int>{1040, 1041}));
    ASSERT_EQ(page.tab_bar()->count(), 2);
    EXPECT_EQ(page.tab_bar()->tabText(0), QString::fromUtf8("Geräteparameter"));
    EXPECT_EQ(page.tab_bar()->tabText(1), QString::fromUtf8("Toneinstellungen"));
    EXPECT_EQ(page.tool_panel_ids(), std::vector<int>{79});
    EXPECT_EQ(page.get_current_tab_id(), 1040) << "no default entry: the first tab";
    int subpage = 0, tab = 0;
    ASSERT_TRUE(page.get_current_tab(subpage, tab));
    EXPECT_EQ(subpage, 71);
    EXPECT_EQ(tab, 1040);
    EXPECT_TRUE(page.store_current_subpage()) << "no panel to store";
}

// A network I/O that reads and writes nothing but reports its progress
// receiver.
class scripted_network_io : public base_dali_network_io {
public:
    using base_dali_network_io::base_dali_network_io;
    bool supports_io_action(io_actions kind) override { return kind == io_read || kind == io_read_variant; }
    std::vector<io_action> get_io_action_vector(io_actions, std::shared_ptr<CDALINetwork> n) override
    {
        return {io_action("Reading the gateway", [n] {
            seen_tracker = n->progress_tracker;
            return io_success;
        })};
    }
    static inline ProgressTrackerInterface* seen_tracker = nullptr;
};

TEST(MultiDeviceItems, ANetworkNodeIsReadThroughItsIoAndItsProgressReceiverComesBack)
{
    install_once();
    page_bench b;
    register_control_device_io_families([](std::string_view) { return nullptr; },
                                        [](std::shared_ptr<CDALINetwork> n) -> std::shared_ptr<base_dali_network_io> {
                                            return std::make_shared<scripted_network_io>(std::move(n));
                                        });
    struct other_tracker : ProgressTrackerInterface {
        void advance() override {}
        void set_position(int) override {}
        void set_range(int) override {}
        int get_range() override { return 0; }
        void set_text(const std::wstring&) override {}
    } before;
    b.network->progress_tracker = &before;
    b.network->type = 436;  // the IoT gateway, which has a network I/O
    b.network->article_number = catalogue_article::ulvo_gateway;
    b.network->set_valid(device_valid::article_number);
    // As the program answers it: the catalogue's I/O factory.
    page_services().has_device_io = [](CDALIDevice& node) { return has_device_io(node.shared_from_this()); };
    MultiDeviceMainPage page;
    page.item_kind = 6;
    page.activate(0, b.network);
    EXPECT_EQ(page.button_mask(), 2) << "Read, as the network's I/O offers it; no Write";
    scripted_network_io::seen_tracker = nullptr;
    page.read_device();
    EXPECT_EQ(page.operation_result, 1);
    EXPECT_EQ(scripted_network_io::seen_tracker, &page) << "the page receives the read's progress";
    EXPECT_EQ(b.network->progress_tracker, &before) << "and the network's own receiver is back afterwards";
    page_services().has_device_io = nullptr;
    clear_io_families();
}

// A device I/O that runs every kind with one step and records which kind
// the page asked for.
class kind_recording_io : public BaseDeviceIO {
public:
    bool supports_io_action(io_actions kind) override { return kind >= io_read && kind <= io_write_extended; }
    std::vector<io_action> get_io_action_vector(const io_actions& kind, CDALIDevice&) override
    {
        return {io_action("Recording the kind", [this, kind] {
            kinds.push_back(kind);
            return io_success;
        })};
    }
    io_results_t read_device(CDALIDevice&) override { return io_failed; }
    io_results_t write_device(CDALIDevice&, BaseDeviceSettings&) override { return io_failed; }
    std::vector<io_actions> kinds;
};

// The parts folder of a relay module (device types 475 and 486) is gear: it
// is read and written by the extended kinds (5 and 6), not as one part by
// the plain read.
TEST(MultiDeviceItems, TheGearsPartsFolderIsReadAndWrittenByTheExtendedKinds)
{
    install_once();
    page_bench b;
    const auto io = std::make_shared<kind_recording_io>();
    const auto saved = page_services().device_io;
    page_services().device_io = [io](CDALIDevice&) -> std::shared_ptr<BaseDeviceIO> { return io; };
    for (const int32_t type : {475, 486}) {
        io->kinds.clear();
        b.device->type = type;
        MultiDeviceMainPage page;
        page.item_kind = tree_item_kind::parts_folder;
        page.activate(b.device->id, b.network);
        page.bus_command(page_command::read);
        EXPECT_EQ(page.operation_result, 1) << type;
        page.on_panel_modified();
        page.bus_command(page_command::apply);
        EXPECT_EQ(page.operation_result, 1) << type;
        EXPECT_EQ(io->kinds, (std::vector<io_actions>{io_read_extended, io_write_extended})) << type;
    }
    // The device item itself is read by the plain kind.
    io->kinds.clear();
    MultiDeviceMainPage page;
    page.item_kind = tree_item_kind::device;
    page.activate(b.device->id, b.network);
    page.bus_command(page_command::read);
    EXPECT_EQ(page.operation_result, 1);
    EXPECT_EQ(io->kinds, std::vector<io_actions>{io_read});
    page_services().device_io = saved;
}

// A sensor of type 477 without synchronisation (neither feature 124 nor 125)
// works with its application controller enabled (255) and without the
// light-control and constant-light modes (bits 4 and 5 of its bank-3 mode
// byte): the page's copy takes those values and shows the motion-detector
// tab and no synchronisation tab. That is no edit: a Write without edits
// still takes the kind that checks the device (4), not the write kind (2).
// A sensor of type 426 keeps what it holds.
TEST(MultiDeviceItems, ASensorWithoutSynchronisationShowsItsControllerOnAndNoLightModes)
{
    install_once();
    page_bench b;
    const auto io = std::make_shared<kind_recording_io>();
    const auto saved = page_services().device_io;
    page_services().device_io = [io](CDALIDevice&) -> std::shared_ptr<BaseDeviceIO> { return io; };
    const struct {
        int32_t type;
        uint8_t mode, enabled;      // what the page shows and sends
        std::vector<int> tabs_in;   // among the tabs shown
        std::vector<int> tabs_out;  // not among them
        io_actions write_kind;
    } cases[] = {
        {477, 0x01, 255, {1017, 1019}, {1018, 1020}, io_write_alternative},
        {426, 0x31, 1, {1017, 1018, 1020}, {1019}, io_write_alternative},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.type);
        io->kinds.clear();
        b.device->device_class = device_class::dali2_control_device;
        b.device->type = c.type;
        b.device->settings_backup.reset();
        auto held = std::make_shared<BaseDALI2ControlDeviceSettings>();
        dali24_device_parameters_adapter cells(held.get());
        cells.set_device_capabilities(0x01);  // an application controller
        cells.set_application_controller_enabled(1);
        DALI2MemoryBank* bank3 = memory_bank_adapter(3, held.get()).get_settings_bank(3, true);
        ASSERT_TRUE(bank3);
        (*bank3)[3] = optional_byte(0x31);  // light control, constant light, bit 0
        b.device->settings = held;
        MultiDeviceMainPage page;
        page.activate(b.device->id, b.network);
        page.bus_command(page_command::read);
        ASSERT_EQ(page.operation_result, 1);
        BaseDeviceSettings* edit = get_device_settings(*b.device);
        ASSERT_TRUE(edit);
        const DALI2MemoryBank* shown = memory_bank_adapter(3, edit).get_existing_settings_bank();
        ASSERT_TRUE(shown);
        EXPECT_EQ((*shown)[3], optional_byte(c.mode));
        EXPECT_EQ(dali24_device_parameters_adapter(edit).get_application_controller_enabled(), c.enabled);
        const std::vector<int> tabs = page.shown_tab_ids();
        for (int id : c.tabs_in) EXPECT_NE(std::find(tabs.begin(), tabs.end(), id), tabs.end()) << id;
        for (int id : c.tabs_out) EXPECT_EQ(std::find(tabs.begin(), tabs.end(), id), tabs.end()) << id;
        page.bus_command(page_command::apply);
        EXPECT_EQ(page.operation_result, 1);
        EXPECT_EQ(io->kinds, (std::vector<io_actions>{io_read, c.write_kind}));
    }
    page_services().device_io = saved;
}

TEST(MultiDeviceItems, TheRotaryButtonOffersItsPresetsWhenTheDialogIsThere)
{
    install_once();
    page_bench b(false);
    device_ptr button = b.network->get_or_add_sub_device(0, 12, device_class::dali2_control_device);
    button->short_address = 12;
    button->type = 430;
    button->settings = std::make_shared<DALIROTNFCBtn_DeviceSettings>();
    MultiDeviceMainPage page;
    page.activate(button->id, b.network);
    EXPECT_EQ(page.button_mask(), 3) << "no dialog: no \"set presets\"";
    int opened = 0;
    multi_device_page_hooks().open_touch_presets = [&](QWidget&, const std::shared_ptr<CDALIDevice>& d) {
        ++opened;
        EXPECT_EQ(d, button);
        return 1;
    };
    EXPECT_EQ(page.button_mask(), 7);
    EXPECT_FALSE(page.is_modified());
    page.bus_command(MultiDeviceMainPage::presets_command);
    EXPECT_EQ(opened, 1);
    EXPECT_TRUE(page.is_modified()) << "the next Write sends the presets";
    page.clear_modified_flags();
    EXPECT_TRUE(page.is_modified()) << "the presets wait for the write also without the page's own flag";
    // The settings' touch-presets mode (bank 0, cell 169) allows them only
    // with the value 5.
    reset_edit_settings(*button);
    DALI2MemoryBank* bank0 = memory_bank_adapter(0, button->settings.get()).get_settings_bank(true);
    ASSERT_NE(bank0, nullptr);
    bank0->cells[169] = 2;
    reset_edit_settings(*button);
    EXPECT_EQ(page.button_mask(), 3) << "mode 2: no \"set presets\"";
    page.bus_command(MultiDeviceMainPage::presets_command);
    EXPECT_EQ(opened, 1);
    bank0->cells[169] = 5;
    reset_edit_settings(*button);
    EXPECT_EQ(page.button_mask(), 7);
    button->type = 431;
    EXPECT_EQ(page.button_mask(), 3);
    page.bus_command(MultiDeviceMainPage::presets_command);
    EXPECT_EQ(opened, 1) << "only the rotary NFC button";
    multi_device_page_hooks().open_touch_presets = nullptr;
}

TEST(MultiDeviceItems, ASubPageAsksForTheTabsAgainWhenTheModeChangesThem)
{
    install_once();
    page_bench b(false);
    device_ptr rotary = b.network->get_or_add_sub_device(0, 14, device_class::dali2_control_device);
    rotary->short_address = 14;
    rotary->type = 408;
    auto settings = std::make_shared<BaseDALI2ControlDeviceSettings>();
    settings->set_parameter(BaseDALI2ControlDeviceSettings::operating_mode_cell, 0xA4);
    rotary->settings = settings;
    MultiDeviceMainPage page;
    page.activate(rotary->id, b.network);
    const auto lists_instances = [&] {
        for (const tab_descriptor& d : page.tabs().entries)
            if (d.subpage_id == 34) return true;
        return false;
    };
    EXPECT_TRUE(lists_instances()) << "in mode A4 the device shows its instances";
    // A sub-page changes the mode where the page's panels edit: the edit
    // copy, which is written to the device only by Write.
    auto* edited = dynamic_cast<BaseDALI2ControlDeviceSettings*>(get_device_settings(*rotary));
    ASSERT_TRUE(edited);
    ASSERT_NE(edited, settings.get());
    edited->set_parameter(BaseDALI2ControlDeviceSettings::operating_mode_cell, 0x80);
    EXPECT_TRUE(lists_instances()) << "nothing rebuilt yet";
    QEvent notice(static_cast<QEvent::Type>(QEvent::User + MultiDeviceMainPage::rebuild_tabs_notice));
    QCoreApplication::sendEvent(&page, &notice);
    EXPECT_FALSE(lists_instances()) << "the sub-page's notice rebuilt the tabs for the mode chosen, not yet written";
    EXPECT_EQ(settings->get_parameter(BaseDALI2ControlDeviceSettings::operating_mode_cell), 0xA4)
        << "the settings read keep the device's mode until Write";
}

// A tab that selects one of the device's items (an input, a button) as the
// instances or button tabs of the families do, and counts the picture
// notices the page sends it.
template <int ID>
class selecting_tab : public subpage<selecting_tab<ID>, ID> {
public:
    using subpage<selecting_tab<ID>, ID>::subpage;
    bool get_selected_item(int& item) override
    {
        if (selected < 0) return false;
        item = selected;
        return true;
    }
    static inline int selected = -1;
    static inline int picture_notices = 0;

protected:
    bool event(QEvent* e) override
    {
        if (e->type() == static_cast<QEvent::Type>(QEvent::User + MultiDeviceMainPage::picture_notice)) {
            ++picture_notices;
            return true;
        }
        return panel_base::event(e);
    }
};

shared_picture picture_key(CDALIDevice& device, int part)
{
    shared_picture key;
    get_device_picture_key(key, device, part);
    return key;
}

TEST(MultiDevicePicture, TheNoticeHighlightsTheItemTheTabHasSelected)
{
    install_once();
    page_bench b(false);
    program_pictures pictures;
    static const unsigned registered = selecting_tab<34>::register_factory();
    (void)registered;
    // A four-input device: its picture marks the input a tab is about.
    device_ptr inputs = b.network->get_or_add_sub_device(0, 9, device_class::dali2_control_device);
    inputs->short_address = 9;
    inputs->type = 376;
    inputs->article_number = 1;
    inputs->set_valid(device_valid::article_number);
    auto settings = std::make_shared<BaseDALI2ControlDeviceSettings>();
    settings->set_parameter(BaseDALI2ControlDeviceSettings::instance_count_cell, 4);
    inputs->settings = settings;
    ASSERT_FALSE(picture_key(*inputs, 2).key == picture_key(*inputs, 0).key) << "the inputs' picture marks a part";

    MultiDeviceMainPage page;
    page.resize(900, 500);
    page.activate(inputs->id, b.network);
    ASSERT_TRUE(page.select_tab_by_id(1002)) << "the instances tab is listed";
    CPictureCtrl* picture = page.device_picture();
    ASSERT_TRUE(picture);

    selecting_tab<34>::selected = 1;  // the second input
    QEvent notice(static_cast<QEvent::Type>(QEvent::User + MultiDeviceMainPage::picture_notice));
    QCoreApplication::sendEvent(&page, &notice);
    EXPECT_TRUE(picture->has_picture_at(picture_key(*inputs, 2), 0)) << "the picture marks the selected input";

    selecting_tab<34>::selected = -1;
    QCoreApplication::sendEvent(&page, &notice);
    EXPECT_TRUE(picture->has_picture_at(picture_key(*inputs, 0), 0)) << "nothing selected: the device's own picture";
    EXPECT_EQ(inputs->part_index(), 0) << "the device is left as it was";
    EXPECT_EQ(selecting_tab<34>::picture_notices, 0) << "the page draws this device's picture itself";
}

TEST(MultiDevicePicture, SubPagesThatDrawThePictureGetTheNotice)
{
    install_once();
    page_bench b(false);
    static const unsigned registered = selecting_tab<42>::register_factory();
    (void)registered;
    device_ptr button = b.network->get_or_add_sub_device(0, 13, device_class::dali2_control_device);
    button->short_address = 13;
    button->type = 430;
    button->settings = std::make_shared<BaseDALI2ControlDeviceSettings>();
    MultiDeviceMainPage page;
    page.activate(button->id, b.network);
    ASSERT_TRUE(page.select_tab_by_id(1027));
    selecting_tab<42>::picture_notices = 0;
    QEvent notice(static_cast<QEvent::Type>(QEvent::User + MultiDeviceMainPage::picture_notice));
    QCoreApplication::sendEvent(&page, &notice);
    EXPECT_EQ(selecting_tab<42>::picture_notices, 1) << "the rotary button's tab draws the picture, once";
}

// The push-button coupler (device class 5, type 5) has a settings tab and
// one tab "Taste n" per input; the key tabs have no sub-page of their own
// and show no panel.
TEST(MultiDeviceItems, ThePushButtonCouplerShowsATabForEachKey)
{
    install_once();
    if (!find_subpage_factory(6))
        register_subpage_factory(6, [](CommonDeviceMainPage* page) -> DeviceSubpageInterface* {
            auto* panel = new binding_panel(page, page->panel_area(), L"Einstellungen", {});
            panel->subpage_id = 6;
            return panel;
        });
    page_bench b(false);
    device_ptr coupler = b.network->get_or_add_sub_device(0, 20, 5);
    coupler->short_address = 20;
    coupler->type = 5;
    coupler->variant_word = 1;  // four inputs
    MultiDeviceMainPage page;
    page.resize(900, 500);
    page.activate(coupler->id, b.network);
    EXPECT_EQ(page.shown_tab_ids(), (std::vector<int>{1000, 0, 1, 2, 3}));
    ASSERT_EQ(page.tab_bar()->count(), 5);
    EXPECT_EQ(page.tab_bar()->tabText(1), "Taste 1");
    EXPECT_EQ(page.tab_bar()->tabText(4), "Taste 4");
    EXPECT_EQ(page.get_current_tab_id(), 1000);
    ASSERT_TRUE(page.select_tab_by_id(2));
    EXPECT_EQ(page.get_current_tab_id(), 2);
    EXPECT_EQ(page.get_current_panel(), nullptr) << "a key tab shows no panel";
}

TEST(MultiDeviceItems, ABusNodeOfASerialInterfaceTakesItsDeviceType)
{
    install_once();
    static const bool bus_pages = [] {
        for (int id : {61, 62})
            register_subpage_factory(static_cast<unsigned>(id), [id](CommonDeviceMainPage* page) -> DeviceSubpageInterface* {
                auto* panel = new binding_panel(page, page->panel_area(), L"Bus", {});
                panel->subpage_id = id;
                return panel;
            });
        return true;
    }();
    (void)bus_pages;
    struct node_case {
        int interface_type;
        int type_before;
        int type_after;
    };
    for (const node_case& c : {node_case{19, 0, 444}, node_case{20, 0, 458}, node_case{11, 0, 0}, node_case{19, 393, 393}}) {
        SCOPED_TRACE(c.interface_type);
        page_bench b(false);
        b.network->interface_type = c.interface_type;
        b.network->type = c.type_before;
        auto bus = std::make_shared<DALIBusSettings>();
        bus->parameters[bus_settings_cell::bus_measurement] = optional_byte(1);
        b.network->settings = bus;
        EXPECT_EQ(CDtSubFormCollection::page_kind_for({6, b.network->id, 0}), page_kind::device_main);
        EXPECT_EQ(b.network->type, c.type_after) << "chosen for the bus node's page";
        b.network->type = c.type_before;
        MultiDeviceMainPage page;
        page.item_kind = 6;
        page.activate(0, b.network);
        EXPECT_EQ(b.network->type, c.type_after);
        // A bus type lists the bus measurement beside the bus page.
        const std::vector<int> expected = c.type_after != 0 ? std::vector<int>{1056, 1055} : std::vector<int>{1056};
        EXPECT_EQ(page.shown_tab_ids(), expected);
    }
}

TEST(MultiDeviceItems, DeviceFactsComeFromTheDeviceItsSettingsAndItsBus)
{
    page_test_app();
    page_bench b(false);
    device_ptr display = b.network->get_or_add_sub_device(0, 3, 5);
    display->device_class = 5;
    display->type = 33;
    display->set_extype(1015);
    EXPECT_EQ(device_facts_of(2, display.get(), nullptr).first_type_word, 1015);
    EXPECT_EQ(build_tab_list(device_facts_of(2, display.get(), nullptr)).entries.size(), 9u) << "the display's rooms";

    device_ptr sensor = b.network->get_or_add_sub_device(0, 4, device_class::dali2_control_device);
    sensor->product_code = 'K';
    sensor->set_valid(device_valid::product_code);
    EXPECT_EQ(device_facts_of(2, sensor.get(), nullptr).product_code_letter, 'K');
    sensor->product_code = 153;
    EXPECT_EQ(device_facts_of(2, sensor.get(), nullptr).product_code_letter, 0);
    // The sensor's bank 3 and its general flags (cell 3).
    sensor->settings = std::make_shared<BaseDALI2ControlDeviceSettings>();
    EXPECT_FALSE(device_facts_of(2, sensor.get(), nullptr).bank3_available);
    DALI2MemoryBank* bank3 = memory_bank_adapter(3, sensor->settings.get()).get_settings_bank(3, true);
    ASSERT_TRUE(bank3);
    EXPECT_TRUE(device_facts_of(2, sensor.get(), nullptr).bank3_available);
    EXPECT_FALSE(device_facts_of(2, sensor.get(), nullptr).sensor_mode_byte);
    (*bank3)[3] = optional_byte(0x10);
    EXPECT_EQ(device_facts_of(2, sensor.get(), nullptr).sensor_mode_byte, std::optional<int>(0x10));

    auto bus = std::make_shared<DALIBusSettings>();
    b.network->settings = bus;
    EXPECT_FALSE(device_facts_of(6, nullptr, b.network.get()).bus_supports_measurement);
    bus->parameters[bus_settings_cell::bus_measurement] = optional_byte(1);
    EXPECT_TRUE(device_facts_of(6, nullptr, b.network.get()).bus_supports_measurement);
    EXPECT_TRUE(device_facts_of(2, sensor.get(), nullptr).bus_supports_measurement) << "a device's bus is its network's";

    b.network->article_number = 4711;
    b.network->set_valid(device_valid::article_number);
    EXPECT_FALSE(device_facts_of(6, nullptr, b.network.get()).iot_gateway_article);
    kirt_network_hooks().iot_gateway_article = 4711;
    EXPECT_TRUE(device_facts_of(6, nullptr, b.network.get()).iot_gateway_article);
    kirt_network_hooks().iot_gateway_article.reset();
}

}  // namespace
