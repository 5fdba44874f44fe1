// The page host inside the real main window: selecting a simulated DALI-2
// gear of the virtual bus opens its main page, which reads on selection and
// writes from the bus update bar.

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLineEdit>
#include <QToolButton>

#include <filesystem>
#include <map>

#include "configurator/pages/framework/gear_panels.h"
#include "configurator/pages/framework/property_view.h"
#include "configurator/pages/framework/read_all_dialog.h"
#include "configurator/pages/framework/tests/main_window_bench.h"
#include "configurator/profile/offline_state.h"
#include "configurator/simulation/sim_dali2_gear.h"
#include "configurator/tree/device_tree.h"
#include "configurator/tree/tree_commands.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

TEST(MainWindowPages, SelectingAVirtualBusGearOpensItsPageWhichReadsAndWrites)
{
    main_window_bench bench("pages_main_window_");
    auto& doc = bench.doc;
    auto& window = bench.window;
    const auto& network = bench.network;
    const auto& bus = bench.bus;
    const auto& home = bench.home;

    auto* sim = dynamic_cast<SimDALI2Gear*>(bus->devices.front().get());
    ASSERT_TRUE(sim);
    const auto gear = network->find_child_by_gear_address(sim->get_short_address());
    ASSERT_TRUE(gear);
    auto* tree = window->findChild<device_tree*>("device_tree");
    ASSERT_TRUE(tree) << "the main window shows the full device tree";
    ASSERT_TRUE(tree->select_device(gear->id));
    dali_gear_main_page* page = nullptr;
    // The page classes carry no meta-object: found by name, checked by type.
    ASSERT_TRUE(wait_for([&] {
        return (page = dynamic_cast<dali_gear_main_page*>(window->findChild<QWidget*>("dali_gear_main_page"))) != nullptr;
    }));
    auto* max = page->findChild<QLineEdit*>("max_level");
    ASSERT_TRUE(max);
    ASSERT_TRUE(wait_for([&] { return !max->text().isEmpty(); })) << "the page reads on selection";

    // The page asks the tree which group folders list its device: what the
    // tree shows, not what the settings say, until the tree is refreshed.
    ASSERT_TRUE(gear->settings);
    uint32_t groups_before = 0;
    gear->settings->get_groups(groups_before);
    gear->settings->set_groups(0x5);
    tree->tree_model().refresh();
    EXPECT_EQ(page->get_tree_group_mask(), 0x5u);
    gear->settings->set_groups(0x6);
    EXPECT_EQ(page->get_tree_group_mask(), 0x5u);
    page->update_tree_group_items();
    EXPECT_TRUE(wait_for([&] { return page->get_tree_group_mask() == 0x6u; })) << page->get_tree_group_mask();
    gear->settings->set_groups(groups_before);
    tree->tree_model().refresh();
    EXPECT_EQ(page->get_device(), gear) << "the page stays bound to its device";
    EXPECT_EQ(page->find_parent_gateway(), nullptr) << "the virtual bus is no gateway line";
    EXPECT_FALSE(rebuild_tree_from_page(window.get())) << "no device page holds the main window";

    max->setText("150");
    emit max->textEdited("150");
    // The tree's settings export asks the page shown for the device: the
    // gear's main page holds nothing the export waits for, edits or not.
    ASSERT_TRUE(tree_command_hooks().page_has_unsaved_changes) << "filled by the page host";
    EXPECT_TRUE(page->is_modified());
    EXPECT_FALSE(tree_command_hooks().page_has_unsaved_changes(*gear));
    auto* bar = window->findChild<CDeviceBusUpdateBar*>("bus_update_bar");
    ASSERT_TRUE(bar);
    ASSERT_TRUE(bar->write_button()->isEnabled());
    bar->write_button()->click();
    EXPECT_EQ(sim->cell(gear_cell::maximum), 150);
    EXPECT_EQ(page->operation_result, 1) << std::string(page->last_message().begin(), page->last_message().end());
    EXPECT_FALSE(page->is_modified());

    // "Alle lesen…" inside the window: the tree selects each device, its
    // page comes up without reading by itself, and that page reads it.
    sim->set_cell(gear_cell::maximum, 99);
    // Every device the catalogue puts on the virtual bus opens a page; a
    // gear whose node has neither a type nor settings is one no page reads.
    {
        const int address = network->get_next_free_short_address(device_class::control_gear, 0);
        ASSERT_GE(address, 0);
        auto twin = std::make_unique<SimDALI2Gear>();
        twin->set_short_address(static_cast<uint8_t>(address));
        bus->add_device(std::move(twin));
        network->get_or_add_sub_device(0, static_cast<uint8_t>(address), device_class::control_gear)->name =
            L"Gear without page";
        window->rebuild_tree();
    }
    std::map<uint32_t, int> results;
    bool gear_selected = false;
    QString shown_max;
    {
    bus_read_all_dialog dialog(network, {network}, window.get(),
                               [&](const std::shared_ptr<CDALIDevice>& device, bool refresh) {
                                   const int r = read_device_through_tree(*window, device, refresh);
                                   results[device->id] = r;
                                   if (device == gear) {
                                       gear_selected = tree->get_selected_device() == gear;
                                       if (auto* shown = window->findChild<QWidget*>("dali_gear_main_page"))
                                           if (auto* edit = shown->findChild<QLineEdit*>("max_level")) shown_max = edit->text();
                                   }
                                   return r;
                               });
    dialog.refresh_box()->setChecked(true);
    dialog.start();
    EXPECT_EQ(results[gear->id], 1);
    EXPECT_TRUE(gear_selected);
    EXPECT_EQ(shown_max, "99") << "the page shown for the selection read the gear";
    EXPECT_GE(dialog.counts().read, 1u);
    // Devices no page reads are not counted.
    size_t counted = 0;
    for (const auto& [id, r] : results) counted += r != read_all_no_page ? 1 : 0;
    EXPECT_EQ(dialog.counts().read + dialog.counts().skipped + dialog.counts().failed, counted);
    EXPECT_LT(counted, results.size()) << "the virtual bus holds devices without a page";
    EXPECT_FALSE(work_offline.load()) << "the switch is back as it was";
    }

    // Another gear selected: the host binds its one main page to it (the
    // page is kept, not made again), and back.
    device_ptr second;
    SimDALI2Gear* second_sim = nullptr;
    for (const auto& sim_device : bus->devices) {
        auto* other = dynamic_cast<SimDALI2Gear*>(sim_device.get());
        if (!other || other == sim) continue;
        const auto node = network->find_child_by_gear_address(other->get_short_address());
        if (node && has_device_page(*node)) {
            second = node;
            second_sim = other;
            break;
        }
    }
    ASSERT_TRUE(second) << "the virtual bus holds a second DALI-2 gear";
    second_sim->set_cell(gear_cell::maximum, 77);
    ASSERT_TRUE(tree->select_device(second->id));
    ASSERT_TRUE(wait_for([&] { return page->device_id == second->id && !page_switch_in_progress.load(); }));
    EXPECT_EQ(window->findChildren<QWidget*>("dali_gear_main_page").size(), 1u) << "one page per kind";
    EXPECT_EQ(shown_device_page(window->property_view()->properties_bar()->current_page()), page);
    EXPECT_TRUE(page->isVisible());
    EXPECT_GE(page->width(), CommonDeviceMainPage::minimum_right_edge) << "the back panel gives the page its room";
    EXPECT_GE(page->height(), page->minimumSizeHint().height());
    ASSERT_TRUE(wait_for([&] { return !page->operation_running() && max->text() == "77"; }))
        << "the page read the second gear on selection: " << max->text().toStdString();
    ASSERT_TRUE(tree->select_device(gear->id));
    ASSERT_TRUE(wait_for([&] { return page->device_id == gear->id; }));
    EXPECT_EQ(window->findChildren<QWidget*>("dali_gear_main_page").size(), 1u);
    ASSERT_TRUE(wait_for([&] { return !page->operation_running() && max->text() == "99"; }))
        << "the first gear's page shows the first gear again: " << max->text().toStdString();

    // A control of the page reaches its device page, which has the tree
    // built again.
    EXPECT_TRUE(rebuild_tree_from_page(max));
    EXPECT_TRUE(wait_for([&] { return tree->tree_model().find_device_item(gear->id).isValid(); }));

    // A new short address from the page: the tree is built again with the
    // gear still selected and in view, and the page stays on it.
    uint8_t free_address = 63;
    while (network->find_child_by_gear_address(free_address)) --free_address;
    const QModelIndex network_item = tree->tree_model().find_network_item(network->id);
    tree->collapse(network_item);
    ASSERT_TRUE(page->change_short_address(free_address));
    EXPECT_EQ(sim->get_short_address(), free_address);
    for (int i = 0; i < 5; ++i) QApplication::processEvents(QEventLoop::AllEvents, 10);
    ASSERT_TRUE(wait_for([&] { return !page_switch_in_progress.load(); }));
    EXPECT_EQ(tree->get_selected_device(), gear) << "not its network";
    EXPECT_TRUE(tree->isExpanded(network_item));
    EXPECT_TRUE(tree->viewport()->rect().intersects(tree->visualRect(tree->currentIndex())));
    const BaseDevicePage* shown = shown_device_page(window->property_view()->properties_bar()->current_page());
    ASSERT_TRUE(shown) << "the property view shows a device page";
    EXPECT_EQ(shown->device_id, gear->id);

    window.reset();
    {
        std::lock_guard guard(doc.list.mutex);
        doc.list.networks.clear();
    }
    std::error_code ec;
    fs::remove_all(home, ec);
}

}  // namespace
