// A new user's first walks through the program: the real start-up (profile,
// the bus server gate against a bus server this test starts, every service,
// the document and the main window), then only what the windows offer — the
// offline start options, the offline devices dialog, clicks into the device
// tree, and the Read and Write buttons of the property view.
//
// Set FIRST_USE_SCREENSHOT_DIR (the Xvfb entries do) to save one screenshot
// of each walk there.

#include "configurator/app/tests/first_use_walk.h"

#include <QLabel>
#include <QEventLoop>
#include <QRegularExpression>
#include <QSlider>
#include <QTimer>

#include <typeinfo>
#include <QTabBar>

#include "configurator/pages/dali2_control/control_device/control_device_pages.h"
#include "configurator/pages/framework/main_page.h"
#include "configurator/pages/framework/tests/page_fit.h"

// Issues 21 and 22: a simulated DALI-2 gear of the virtual bus, clicked in
// the tree, shows in the property view with its main page; Read shows what
// the gear holds, Write changes the gear.
TEST_F(FirstUse, ASimulatedGearClickedInTheTreeOpensItsPageWhichReadsAndWrites)
{
    const std::shared_ptr<CDALINetwork> network = start_on_the_virtual_bus(nullptr);
    ASSERT_TRUE(network);
    ASSERT_TRUE(wait_for([&] { return tree().tree_model().find_network_item(network->id).isValid(); }));
    auto* bus = dynamic_cast<DALISimBus*>(network->bus_interface.get());
    ASSERT_TRUE(bus);
    SimDALI2Gear* sim = nullptr;
    device_ptr gear;
    for (const auto& d : bus->devices)
        if (auto* g = dynamic_cast<SimDALI2Gear*>(d.get()))
            if (device_ptr node = network->find_child_by_gear_address(g->get_short_address()); node && node->settings) {
                sim = g;
                gear = node;
                break;
            }
    ASSERT_TRUE(sim) << "the virtual bus carries a DALI-2 gear with its settings";

    click_device(gear->id);
    EXPECT_EQ(tree().get_selected_device(), gear);
    dali_gear_main_page* page = nullptr;
    ASSERT_TRUE(wait_for([&] { return (page = dynamic_cast<dali_gear_main_page*>(shown_device_page(shown_page()))) != nullptr; }))
        << "the property view shows the gear's main page";
    EXPECT_EQ(page->device_id, gear->id);
    EXPECT_TRUE(page->isVisible());
    auto* max = page->findChild<QLineEdit*>("max_level");
    ASSERT_TRUE(max);
    ASSERT_TRUE(wait_for([&] { return !max->text().isEmpty(); })) << "the page reads on selection";
    EXPECT_EQ(max->text(), QString::number(sim->cell(gear_cell::maximum)));

    // The gear changes on the bus; Read shows it.
    sim->set_cell(gear_cell::maximum, 199);
    ASSERT_TRUE(bar().read_button()->isEnabled());
    bar().read_button()->click();
    ASSERT_TRUE(wait_for([&] { return max->text() == "199"; })) << max->text().toStdString();
    EXPECT_EQ(page->operation_result, 1);

    // An edit marks the page; Write sends it and the gear holds it.
    max->setText("150");
    emit max->textEdited("150");
    EXPECT_TRUE(page->is_modified());
    ASSERT_TRUE(bar().write_button()->isEnabled());
    bar().write_button()->click();
    ASSERT_TRUE(wait_for([&] { return sim->cell(gear_cell::maximum) == 150; }));
    EXPECT_EQ(page->operation_result, 1) << std::string(page->last_message().begin(), page->last_message().end());
    EXPECT_FALSE(page->is_modified());
    screenshot("first_use_gear_page.png");

    // A DALI-2 control device: the main page follows it (the multi-device
    // page serves control devices) and names it.
    device_ptr other;
    for (const device_ptr& d : network->get_children())
        if (d->device_class != device_class::control_gear) other = d;
    ASSERT_TRUE(other);
    click_device(other->id);
    ASSERT_TRUE(wait_for([&] {
        const BaseDevicePage* shown = shown_page() ? shown_device_page(shown_page()) : nullptr;
        return shown && shown->device_id == other->id;
    }));
    EXPECT_EQ(tree().get_selected_device(), other);
    // The page's device information (the multi-device page's information
    // panel above its tabs) names the device it read.
    const BaseDevicePage* shown = shown_device_page(shown_page());
    ASSERT_TRUE(shown);
    const QLabel* name = nullptr;
    for (const QLabel* label : shown->findChildren<QLabel*>("info_name"))
        if (label->isVisible()) name = label;
    ASSERT_TRUE(name) << "the page shows the device's identity";
    EXPECT_FALSE(name->text().trimmed().isEmpty()) << "the page names the selected device";
    const auto told = new_boxes();
    EXPECT_TRUE(told.empty()) << told.front();
}

namespace {

// The builder kinds every family with a page of its own needs (the
// expander, the horticulture and dim-to-warm gear, the DT8-to-DT6 converter),
// which the dialog lists after the catalogue's categories.
constexpr int unlisted_kinds[] = {7, 18, 20, 29};

// The catalogue's categories of the dialog's two lists, the LCD panel included.
const std::set<int> listed_kinds{1, 2, 3, 4, 5, 6, 28, 30, 13, 8, 9, 10, 11, 12, 14, 16, 17, 19, 21, 22, 23, 24, 25, 26, 27, 31, 32, 15};

// With FIRST_USE_PAGE_SHOTS naming a folder (and a display), the walks save
// every page they show there, numbered, for a person to look at.
void save_page_shot(QWidget& window, int number, const std::wstring& name)
{
    const char* shots = std::getenv("FIRST_USE_PAGE_SHOTS");
    if (!shots) return;
    QString file = QString::fromStdWString(name);
    file.replace(QRegularExpression("[^A-Za-z0-9]+"), "_");
    const fs::path target = fs::path(shots) / (std::to_string(number) + "-" + file.toStdString() + ".png");
    QEventLoop settle;
    QTimer::singleShot(200, &settle, &QEventLoop::quit);
    settle.exec();
    EXPECT_TRUE(window.grab().save(QString::fromStdString(target.string()), "PNG"));
}

}  // namespace

// Issue 26: offline devices of every builder kind, added through the
// program's offline devices dialog on the virtual bus, each clicked in the
// tree and read with the Read button: through its twin where it has one,
// and without a frame where it is offline.
TEST_F(FirstUse, OfflineDevicesOfEveryKindAreAddedThroughTheDialogAndRead)
{
    std::vector<added_device> added;
    const std::shared_ptr<CDALINetwork> network =
        start_on_the_virtual_bus([&](OfflineDevicesAddDialog& dialog, CDALINetwork& n) { added = add_every_category(dialog, n); });
    ASSERT_TRUE(network);
    std::set<int> kinds;
    for (const added_device& a : added) kinds.insert(a.category);
    for (int kind : listed_kinds) EXPECT_TRUE(kinds.count(kind)) << "the dialog offers category " << kind;
    for (int kind : unlisted_kinds) {
        EXPECT_TRUE(kinds.count(kind)) << "the dialog offers category " << kind;
        if (kinds.count(kind)) continue;
        offline_device_request request;
        request.category = kind;
        request.address = static_cast<uint8_t>(network->get_next_free_short_address(device_class::control_gear, 0));
        const auto& build = offline_catalogue_hooks().build;
        ASSERT_TRUE(build);
        const std::shared_ptr<CDALIDevice> node = build(*network, request);
        ASSERT_TRUE(node) << kind;
        added.push_back({kind, node->id});
    }
    window().rebuild_tree();
    ASSERT_TRUE(listener_);

    for (const added_device& a : added) {
        SCOPED_TRACE("kind " + std::to_string(a.category));
        const device_ptr node = network->find_subdevice_recursively([&](const device_ptr& d) { return d->id == a.id; });
        ASSERT_TRUE(node);
        // Named by the catalogue, never by a text of the two-language table
        // (whose numbers are not those of the string resources). Its
        // abbreviations of a letter or two ("Mo", "K") begin many a name.
        const QString label = tree().tree_model().find_device_item(a.id).data(Qt::DisplayRole).toString();
        for (uint16_t id = 0; id < 400; ++id)
            if (const std::wstring other = get_localized_text(id, 0); other.size() > 2)
                EXPECT_FALSE(label.startsWith(QString::fromStdWString(other))) << label.toStdString() << " is text " << id;
        click_device(a.id);
        ASSERT_TRUE(wait_for([&] { return tree().get_selected_device() == node && shown_page(); }));
        // A page that reads on selection has finished before Read is pressed.
        wait_for([] { return false; }, 100ms);
        property_page* page = shown_page();
        // A device page (a main page, a family's own page, the expander's
        // levels page) is the clicked device's; the summary names it.
        BaseDevicePage* own = shown_device_page(page);
        if (own) {
            EXPECT_EQ(own->device_id, a.id) << "the page is the clicked device's";
            // The identity header, where the page shows one, lies over none
            // of the page's own controls.
            if (own->info_header && own->info_header->isVisible() && own->info_header->parentWidget() == own) {
                const QRect header = own->info_header->geometry();
                for (QWidget* child : own->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
                    if (child == own->info_header || !child->isVisible() || child->isWindow()) continue;
                    EXPECT_FALSE(header.intersects(child->geometry()))
                        << child->metaObject()->className() << " " << child->objectName().toStdString()
                        << " lies under the identity header of " << typeid(*own).name();
                }
            }
        } else {
            std::wstring name;
            node->get_display_name(name, 1);
            bool named = false;
            for (QLabel* l : page->findChildren<QLabel*>()) named |= l->text() == QString::fromStdWString(name);
            EXPECT_TRUE(named) << "the summary names the clicked device";
        }
        const size_t before = listener_->count();
        new_boxes();
        ASSERT_TRUE(bar().read_button()->isEnabled()) << "every device offers Read";
        bar().read_button()->click();
        ASSERT_TRUE(wait_for([&] { return QApplication::activeModalWidget() == nullptr; }));
        {
            std::wstring name;
            node->get_display_name(name, 1);
            save_page_shot(window(), a.category * 100 + static_cast<int>(a.id % 100), name);
        }
        const size_t sent = listener_->count() - before;
        if (node->is_offline()) {
            EXPECT_EQ(sent, 0u) << "an offline device is never sent to";
            if (auto* status = page->findChild<QLabel*>("summary_status")) EXPECT_EQ(status->text(), "offline");
            continue;
        }
        EXPECT_GT(sent, 0u) << "the read went to the bus";
        if (auto* device_page = dynamic_cast<dali_gear_main_page*>(shown_device_page(page))) {
            EXPECT_EQ(device_page->operation_result, 1)
                << std::string(device_page->last_message().begin(), device_page->last_message().end());
        } else if (auto* status = page->findChild<QLabel*>("summary_status")) {
            EXPECT_NE(status->text(), QString::fromUtf8("–")) << "the twin answered the read";
        }
        const auto told = new_boxes();
        EXPECT_TRUE(told.empty()) << told.front();
    }
    screenshot("first_use_offline_devices.png");
}

// Issue 26 on a real interface (the bus server's virtual interface, with a
// second client listening on it): every device added through the dialog is
// offline, and neither the adding nor a Read sends a frame.
TEST_F(FirstUse, OnARealInterfaceOfflineDevicesAreAddedAndNothingIsSent)
{
    window().show_offline_start_options(false);
    // What the interface choice hands the tree bar: an opened bus-server port.
    auto iface = std::make_shared<Braxmoor>();
    ASSERT_EQ(iface->open_port(1, 14), 14);
    Braxmoor watcher;
    ASSERT_EQ(watcher.open_port(1, 14), 14);
    window().tree_bar()->open_selected(iface);
    std::shared_ptr<CDALINetwork> network;
    ASSERT_TRUE(wait_for([&] { return (network = doc().find_network_by_port(iface->port_id())) != nullptr; }));
    ASSERT_TRUE(wait_for([&] { return tree().tree_model().find_network_item(network->id).isValid(); }));
    click_network(network->id);
    ASSERT_EQ(tree().get_selected_network(), network);
    // What the port told on opening is not a frame of this walk.
    wait_for([] { return false; }, 300ms);
    size_t told_before = 0;
    {
        std::lock_guard guard(watcher.lock);
        told_before = watcher.events.size();
    }

    std::vector<added_device> added;
    modal_driver<OfflineDevicesAddDialog> driver([&](OfflineDevicesAddDialog& dialog) {
        added = add_every_category(dialog, *network);
        dialog.reject();
    });
    ASSERT_TRUE(window().action(32838)->isEnabled());
    window().action(32838)->trigger();
    ASSERT_TRUE(driver.ran);
    std::set<int> kinds;
    for (const added_device& a : added) kinds.insert(a.category);
    for (int kind : listed_kinds) EXPECT_TRUE(kinds.count(kind)) << "the dialog offers category " << kind;
    for (int kind : unlisted_kinds) EXPECT_TRUE(kinds.count(kind)) << "the dialog offers category " << kind;

    for (const added_device& a : added) {
        SCOPED_TRACE("kind " + std::to_string(a.category));
        const device_ptr node = network->find_subdevice_recursively([&](const device_ptr& d) { return d->id == a.id; });
        ASSERT_TRUE(node);
        EXPECT_TRUE(node->is_offline());
        click_device(a.id);
        ASSERT_TRUE(wait_for([&] { return tree().get_selected_device() == node && shown_page(); }));
        auto dump = [&](const char* when) {
            QWidget* pa = shown_page() ? shown_page()->findChild<QWidget*>("panel_area") : nullptr;
            std::cout << "   " << when << " page " << (shown_page() ? shown_page()->width() : 0);
            if (pa) std::cout << " area " << pa->width() << " min " << pa->minimumWidth();
            for (const char* n : {"DT8_scenes_panel", "zephal_receiver_channel_2", "common_gear_parameters_panel"})
                if (QWidget* w = shown_page() ? shown_page()->findChild<QWidget*>(n) : nullptr)
                    std::cout << " " << n << " " << w->width() << "/" << w->minimumSizeHint().width();
            std::cout << "\n";
        };
        dump("before read");
        if (bar().read_button()->isEnabled()) bar().read_button()->click();
        wait_for([&] { return QApplication::activeModalWidget() == nullptr; });
        wait_for([] { return false; }, 300ms);
        dump("after read");
        if (bar().read_button()->isEnabled()) bar().read_button()->click();
        wait_for([&] { return QApplication::activeModalWidget() == nullptr; });
        wait_for([] { return false; }, 300ms);
        dump("after second read");
        ASSERT_TRUE(wait_for([&] { return QApplication::activeModalWidget() == nullptr; }));
    }
    // Anything sent would reach the listening client within its wait.
    wait_for([] { return false; }, 500ms);
    std::lock_guard guard(watcher.lock);
    EXPECT_EQ(watcher.events.size(), told_before) << "nothing reached the bus";
    screenshot("first_use_real_interface.png");
}

namespace {

// What a device of the network is, by the number it tells.
struct recorded_device {
    uint32_t node_id;
    int device_class;
    int type;
    uint8_t address;
    std::wstring name;
};
std::map<std::pair<uint32_t, uint32_t>, recorded_device> devices_by_identity(const CDALINetwork& network)
{
    std::map<std::pair<uint32_t, uint32_t>, recorded_device> out;
    for (const device_ptr& d : network.get_children()) {
        std::wstring name;
        d->get_display_name(name, 1);
        out[{d->ident_high, d->ident_low}] = {d->id, d->device_class, d->type, d->short_address, name};
    }
    return out;
}

const std::wstring unknown_device = L"unbekanntes DALI Ger\u00E4t";

}  // namespace


// Issue 39: the three options of the addressing wizard on the README's main
// job. The devices the program's catalogue put on the virtual bus (and the
// offline devices with their twins) are found as what they are: reading the
// list and extending the system keep every node as it was, without the
// question whether to replace it; a new installation gives every device its
// type again.
TEST_F(FirstUseMainJob, EveryAddressingOptionKeepsTheTypeOfEveryStartNetworkDevice)
{
    const std::shared_ptr<CDALINetwork> network = main_job_network();
    ASSERT_TRUE(network);
    ASSERT_TRUE(wait_for([&] { return tree().tree_model().find_network_item(network->id).isValid(); }));
    const auto before = devices_by_identity(*network);
    ASSERT_EQ(before.size(), network->get_children().size()) << "every device tells a number of its own";
    std::map<uint32_t, std::string> pages_before;
    const auto page_of = [&](uint32_t id) {
        click_device(id);
        wait_for([&] { return shown_page() != nullptr; });
        wait_for([] { return false; }, 100ms);
        QWidget* page = shown_device_page(shown_page());
        return std::string(page ? typeid(*page).name() : "summary");
    };
    for (const auto& [identity, d] : before) pages_before[d.node_id] = page_of(d.node_id);

    const auto no_question = [](const std::wstring& text) {
        ADD_FAILURE() << "asked: " << QString::fromStdWString(text).toStdString();
        return IDNO;
    };
    for (auto option : {&addressing_start_page::current_list, &addressing_start_page::extension}) {
        SCOPED_TRACE(option == &addressing_start_page::current_list ? "1. aktuelle Geräteliste" : "2. Systemerweiterung");
        const wizard_run run = run_addressing_wizard(*network, option, no_question);
        EXPECT_TRUE(run.finished);
        const auto after = devices_by_identity(*network);
        EXPECT_EQ(after.size(), before.size());
        for (const auto& [identity, was] : before) {
            const auto it = after.find(identity);
            ASSERT_NE(it, after.end()) << QString::fromStdWString(was.name).toStdString() << " is gone";
            const recorded_device& now = it->second;
            SCOPED_TRACE(QString::fromStdWString(was.name).toStdString());
            EXPECT_EQ(now.type, was.type);
            EXPECT_EQ(now.address, was.address);
            EXPECT_NE(now.name.find(unknown_device), 0u) << QString::fromStdWString(now.name).toStdString();
            // A device keeps its page; one that had none may gain one once
            // the addressing gave it settings.
            if (pages_before[was.node_id] != "summary")
                EXPECT_EQ(page_of(now.node_id), pages_before[was.node_id]) << "the device keeps its page";
        }
    }

    // A new installation asks first; No leaves the bus and the list alone.
    const size_t frames = listener_->count();
    wizard_run refused = run_addressing_wizard(*network, &addressing_start_page::new_installation, [&](const std::wstring&) {
        return IDNO;
    });
    ASSERT_EQ(refused.questions.size(), 1u) << "the wizard asks before it deletes the addresses";
    EXPECT_FALSE(refused.finished);
    EXPECT_EQ(listener_->count(), frames) << "nothing was sent";
    EXPECT_EQ(devices_by_identity(*network).size(), before.size());

    // Yes: every device is addressed anew and typed as before.
    const wizard_run run = run_addressing_wizard(*network, &addressing_start_page::new_installation, [](const std::wstring&) {
        return IDYES;
    });
    EXPECT_TRUE(run.finished);
    EXPECT_EQ(run.questions.size(), 1u) << "only the question before the deletion";
    EXPECT_GT(listener_->count(), frames);
    const auto after = devices_by_identity(*network);
    EXPECT_EQ(after.size(), before.size());
    for (const auto& [identity, was] : before) {
        const auto it = after.find(identity);
        ASSERT_NE(it, after.end()) << QString::fromStdWString(was.name).toStdString() << " was not found again";
        SCOPED_TRACE(QString::fromStdWString(was.name).toStdString());
        EXPECT_EQ(it->second.device_class, was.device_class);
        EXPECT_EQ(it->second.type, was.type);
        EXPECT_NE(it->second.name.find(unknown_device), 0u) << QString::fromStdWString(it->second.name).toStdString();
    }
}

// Issue 39: every device of the README's main job reads: clicked in the
// tree, its Read goes to the bus and ends without a message, and a gear
// page that says it read shows something it read.
TEST_F(FirstUseMainJob, EveryStartNetworkDeviceReads)
{
    const std::shared_ptr<CDALINetwork> network = main_job_network();
    ASSERT_TRUE(network);
    ASSERT_TRUE(wait_for([&] { return tree().tree_model().find_network_item(network->id).isValid(); }));
    for (const device_ptr& node : network->get_children()) {
        std::wstring name;
        node->get_display_name(name, 1);
        SCOPED_TRACE(QString::fromStdWString(name).toStdString());
        click_device(node->id);
        ASSERT_TRUE(wait_for([&] { return tree().get_selected_device() == node && shown_page(); }));
        // A page that reads on selection has finished before Read is pressed.
        wait_for([] { return false; }, 100ms);
        property_page* page = shown_page();
        const size_t before = listener_->count();
        new_boxes();
        ASSERT_TRUE(bar().read_button()->isEnabled()) << "every device offers Read";
        bar().read_button()->click();
        ASSERT_TRUE(wait_for([&] { return QApplication::activeModalWidget() == nullptr; }));
        EXPECT_GT(listener_->count(), before) << "the read went to the bus";
        const auto told = new_boxes();
        EXPECT_TRUE(told.empty()) << told.front();
        if (auto* device_page = dynamic_cast<dali_gear_main_page*>(shown_device_page(page))) {
            EXPECT_EQ(device_page->operation_result, 1)
                << std::string(device_page->last_message().begin(), device_page->last_message().end());
        } else if (auto* status = page->findChild<QLabel*>("summary_status")) {
            EXPECT_NE(status->text(), QString::fromUtf8("–")) << "the device answered";
            EXPECT_NE(status->text(), QString::fromUtf8("nicht gelesen"));
            // The summary's fields are those of control gear.
            bool shown = false;
            for (QLabel* label : page->findChildren<QLabel*>())
                if (label != status && label->objectName().startsWith("summary_") && label->text() != QString::fromUtf8("–"))
                    shown = true;
            if (node->device_class == device_class::control_gear) EXPECT_TRUE(shown) << "a read shows what it read";
        }
    }
}

// Issue 39: the tunable-white converter's Read fetches its colour type
// features, so its page offers "Farbe einstellen" with its controls.
TEST_F(FirstUseMainJob, TheTunableWhiteConverterShowsItsColourBoxAfterRead)
{
    const std::shared_ptr<CDALINetwork> network = main_job_network();
    ASSERT_TRUE(network);
    ASSERT_TRUE(wait_for([&] { return tree().tree_model().find_network_item(network->id).isValid(); }));
    device_ptr converter;
    for (const device_ptr& node : network->get_children()) {
        std::wstring name;
        node->get_display_name(name, 1);
        if (name.find(L"Tunable-white converter") == 0) converter = node;
    }
    ASSERT_TRUE(converter) << "the main job adds the tunable-white converter";
    click_device(converter->id);
    ASSERT_TRUE(wait_for([&] { return tree().get_selected_device() == converter && shown_page(); }));
    wait_for([] { return false; }, 100ms);
    bar().read_button()->click();
    ASSERT_TRUE(wait_for([&] { return QApplication::activeModalWidget() == nullptr; }));
    auto* page = dynamic_cast<dali_gear_main_page*>(shown_device_page(shown_page()));
    ASSERT_TRUE(page);
    EXPECT_EQ(page->operation_result, 1) << std::string(page->last_message().begin(), page->last_message().end());
    dt8_rgbwaf_set_tool_panel* colour = page->colour_panel();
    ASSERT_TRUE(colour);
    EXPECT_TRUE(colour->isVisible()) << "the colour box is shown after Read";
    EXPECT_EQ(colour->current_mode(), colour_mode::colour_temperature);
    for (const char* control : {"first_slider", "first_entry", "set_colour"}) {
        auto* w = colour->findChild<QWidget*>(control);
        ASSERT_TRUE(w) << control;
        EXPECT_TRUE(w->isVisible()) << control;
    }
}

// A colour gear of the main job, as a new user meets it: Read shows the
// scenes the gear holds, a scene's level and colour temperature are typed
// in, Write sends them and the gear holds them; a second Read shows them.
TEST_F(FirstUseMainJob, AColourGearsSceneIsEditedAndWrittenFromItsPage)
{
    const std::shared_ptr<CDALINetwork> network = main_job_network();
    ASSERT_TRUE(network);
    ASSERT_TRUE(wait_for([&] { return tree().tree_model().find_network_item(network->id).isValid(); }));
    auto* bus = dynamic_cast<DALISimBus*>(network->bus_interface.get());
    ASSERT_TRUE(bus);
    SimMultiDT8Gear* sim = nullptr;
    device_ptr gear;
    for (const auto& d : bus->devices)
        if (auto* g = dynamic_cast<SimMultiDT8Gear*>(d.get()))
            if (device_ptr node = network->find_child_by_gear_address(g->get_short_address()); node && node->settings) {
                sim = g;
                gear = node;
                break;
            }
    ASSERT_TRUE(sim) << "the main job carries a simulated colour gear";
    constexpr unsigned scene = 5;
    const auto scene_level = [&] { return sim->cell(gear_cell::scene0 + scene); };
    const auto scene_tc = [&] { return sim->colour_value(colour_cell::scene_values + scene * 12); };

    click_device(gear->id);
    ASSERT_TRUE(wait_for([&] { return tree().get_selected_device() == gear && shown_page(); }));
    wait_for([] { return false; }, 100ms);
    bar().read_button()->click();
    ASSERT_TRUE(wait_for([&] { return QApplication::activeModalWidget() == nullptr; }));
    auto* page = dynamic_cast<dali_gear_main_page*>(shown_device_page(shown_page()));
    ASSERT_TRUE(page);
    ASSERT_EQ(page->operation_result, 1) << std::string(page->last_message().begin(), page->last_message().end());
    auto* scenes = dynamic_cast<DT8_scenes_panel*>(page->findChild<QWidget*>("DT8_scenes_panel"));
    ASSERT_TRUE(scenes) << "the gear's parameters show its scenes";
    DT8ScenePanel* row = scenes->row(scene);
    ASSERT_TRUE(row);

    row->set_percent_mode(false);
    if (!row->active()) row->number_clicked(false);
    row->level_edit()->setText("180");
    emit row->level_edit()->textEdited("180");
    row->level_edited();
    row->menu_choice(3);  // colour temperature
    row->first_edit()->setText("3000");
    emit row->first_edit()->textEdited("3000");
    EXPECT_TRUE(page->is_modified());
    ASSERT_TRUE(bar().write_button()->isEnabled());
    bar().write_button()->click();
    ASSERT_TRUE(wait_for([&] { return QApplication::activeModalWidget() == nullptr && !page->is_modified(); }));
    EXPECT_EQ(page->operation_result, 1) << std::string(page->last_message().begin(), page->last_message().end());
    EXPECT_EQ(scene_level(), 180);
    EXPECT_EQ(scene_tc(), 333) << "3000 K is 333 mirek";
    EXPECT_EQ(sim->colour_byte(colour_cell::scene_type + scene), colour_type::tc);

    // The gear changes behind the program's back; Read shows what it holds.
    sim->set_cell(gear_cell::scene0 + scene, 120);
    bar().read_button()->click();
    ASSERT_TRUE(wait_for([&] { return QApplication::activeModalWidget() == nullptr; }));
    ASSERT_TRUE(wait_for([&] { return row->level_edit()->text() == "120"; })) << row->level_edit()->text().toStdString();
    EXPECT_EQ(row->first_edit()->text(), QStringLiteral("3003")) << "333 mirek read back";
    const auto told = new_boxes();
    EXPECT_TRUE(told.empty()) << told.front();
}

// The README's session end: SIGTERM to a program whose document holds a
// change not saved yet ends it without a question nobody is there to answer,
// and the change is in the auto-recovery file the next start loads.
TEST_F(FirstUseMainJob, ASessionEndWithUnsavedChangesEndsWithoutAskingAndKeepsThem)
{
    // The network without the walks' frame listener: a device of the test
    // has no record in the network file.
    std::shared_ptr<CDALINetwork> network;
    ASSERT_TRUE(wait_for([&] {
        std::lock_guard guard(doc().list.mutex);
        if (!doc().list.networks.empty()) network = doc().list.networks.front();
        return network && network->get_children().size() > 5;
    }));
    click_network(network->id);
    // One device more, through the offline devices dialog: a change not saved.
    modal_driver<OfflineDevicesAddDialog> driver([&](OfflineDevicesAddDialog& dialog) {
        dialog.gear_radio->click();
        dialog.add_button->click();
        dialog.reject();
    });
    ASSERT_TRUE(window().action(32838)->isEnabled());
    window().action(32838)->trigger();
    ASSERT_TRUE(driver.ran);
    const size_t devices = network->get_children().size();
    ASSERT_TRUE(doc().modified) << "the added device is a change to save";
    new_boxes();

    QTimer::singleShot(200, [] { ::raise(SIGTERM); });
    // A question left open would keep the program running: the watchdog ends
    // the loop then, and the test fails.
    bool stuck = false;
    QTimer watchdog;
    watchdog.setSingleShot(true);
    QObject::connect(&watchdog, &QTimer::timeout, [&] {
        stuck = true;
        if (auto* modal = QApplication::activeModalWidget()) modal->close();
        QCoreApplication::exit(1);
    });
    watchdog.start(15000);
    const int rc = app_->run_until_closed();
    watchdog.stop();
    EXPECT_FALSE(stuck) << "the signal ended the program";
    EXPECT_EQ(rc, 0);
    const auto asked = new_boxes();
    EXPECT_TRUE(asked.empty()) << asked.front();

    const fs::path recovery = doc().backup_file_path(true);
    app_->window->hide();
    app_->ExitInstance();
    platform::detach_qt_message_bridge();
    app_.reset();
    ASSERT_TRUE(fs::is_regular_file(recovery));

    // The next start loads it, the added device with it.
    app_ = std::make_unique<CDALIPresdanApp>();
    ASSERT_TRUE(app_->InitInstance({}));
    size_t kept = 0;
    EXPECT_TRUE(wait_for([&] {
        std::lock_guard guard(doc().list.mutex);
        kept = doc().list.networks.empty() ? 0 : doc().list.networks.front()->get_children().size();
        return kept == devices;
    })) << kept << " devices after the next start, " << devices << " before the session end";
}

// The main job's push-button coupler as a new user meets it: after Read the
// "Instanzen" tab shows each button's timers where the device holds them
// (short timer 25, that is 500 ms, and stuck timer 20 s from the start, as
// a push button of IEC 62386-301 keeps them), a timer moved and written is
// held by the device and shown again by the next Read.
TEST_F(FirstUseMainJob, ThePushButtonCouplersTimersShowWhatTheButtonHolds)
{
    const std::shared_ptr<CDALINetwork> network = main_job_network();
    ASSERT_TRUE(network);
    ASSERT_TRUE(wait_for([&] { return tree().tree_model().find_network_item(network->id).isValid(); }));
    device_ptr coupler;
    for (const device_ptr& node : network->get_children())
        if (node->name == L"Push-button coupler") coupler = node;
    ASSERT_TRUE(coupler) << "the main job holds the push-button coupler";
    click_device(coupler->id);
    ASSERT_TRUE(wait_for([&] { return tree().get_selected_device() == coupler && shown_page(); }));
    wait_for([] { return false; }, 100ms);

    const auto read = [&] {
        bar().read_button()->click();
        ASSERT_TRUE(wait_for([&] { return QApplication::activeModalWidget() == nullptr; }));
        wait_for([] { return false; }, 100ms);
    };
    // The timers of the first button, as its slider panel shows them.
    const auto timers = [&]() -> control_device::dali24_instance_slider_panel* {
        auto* page = dynamic_cast<CommonDeviceMainPage*>(shown_device_page(shown_page()));
        if (!page) return nullptr;
        for (int i = 0; i < page->tab_bar()->count(); ++i)
            if (page->tab_bar()->tabText(i) == "Instanzen") page->tab_bar()->setCurrentIndex(i);
        wait_for([] { return false; }, 100ms);
        // The panels have no meta-object of their own: found as widgets.
        for (QWidget* w : page->findChildren<QWidget*>())
            if (auto* select = dynamic_cast<control_device::dali24_instance_select_panel*>(w);
                select && select->isVisible() && select->instances->count() > 0 && select->instances->currentIndex() != 0) {
                select->instances->setCurrentIndex(0);
                emit select->instances->activated(0);
                wait_for([] { return false; }, 100ms);
            }
        for (QWidget* w : page->findChildren<QWidget*>())
            if (auto* panel = dynamic_cast<control_device::dali24_instance_slider_panel*>(w);
                panel && panel->isVisible() && panel->panel_id == 158)
                return panel;
        return nullptr;
    };
    read();
    control_device::dali24_instance_slider_panel* buttons = timers();
    ASSERT_TRUE(buttons) << "the first instance is a push button with its timers";
    ASSERT_EQ(buttons->rows.size(), 4u);
    // Short, double, repeat, stuck: the positions are the timers' values.
    EXPECT_EQ(buttons->rows[0].slider->value(), 25);
    EXPECT_EQ(buttons->rows[0].value->text(), "500");
    EXPECT_EQ(buttons->rows[2].slider->value(), 8);
    EXPECT_EQ(buttons->rows[2].value->text(), "160");
    EXPECT_EQ(buttons->rows[3].slider->value(), 20);
    EXPECT_EQ(buttons->rows[3].value->text(), "20");

    buttons->rows[3].slider->setValue(45);
    new_boxes();
    bar().write_button()->click();
    ASSERT_TRUE(wait_for([&] { return QApplication::activeModalWidget() == nullptr; }));
    EXPECT_TRUE(new_boxes().empty());
    read();
    buttons = timers();
    ASSERT_TRUE(buttons);
    EXPECT_EQ(buttons->rows[3].slider->value(), 45) << "the stuck timer went to the device and came back";
    EXPECT_EQ(buttons->rows[0].slider->value(), 25);
}

// The pages fit the property view: at a window 1160 and 1380 pixels wide,
// after Read (and a second Read), no page of the virtual bus's devices and
// of the one-channel LED dimmer and the circadian controller added offline
// scrolls sideways, and none of
// their controls is cut, squeezed or covered. Going back to the narrower
// window, the pages narrow with it.
TEST_F(FirstUse, EveryPageFitsThePropertyViewAfterRead)
{
    std::vector<added_device> added;
    const std::shared_ptr<CDALINetwork> network = start_on_the_virtual_bus([&](OfflineDevicesAddDialog& dialog, CDALINetwork& n) {
        dialog.gear_radio->click();
        // The one-channel LED dimmer and the circadian controller.
        for (const int category : {1, 6}) {
            const int entry = dialog.category->findData(category);
            ASSERT_GE(entry, 0) << "the dialog offers category " << category;
            dialog.category->setCurrentIndex(entry);
            const size_t before = n.get_children().size();
            dialog.add_button->click();
            ASSERT_EQ(n.get_children().size(), before + 1);
        }
    });
    ASSERT_TRUE(network);
    window().rebuild_tree();
    std::vector<device_ptr> devices = network->get_children();
    int pass = 0;
    for (const int width : {1160, 1380, 1160}) {
        window().resize(width, 800);
        ++pass;
        int shot = 0;
        for (const device_ptr& node : devices) {
            std::wstring name;
            node->get_display_name(name, 1);
            SCOPED_TRACE(std::to_string(width) + " pixels, " + QString::fromStdWString(name).toStdString());
            click_device(node->id);
            ASSERT_TRUE(wait_for([&] { return tree().get_selected_device() == node && shown_page(); }));
            wait_for([] { return false; }, 100ms);
            for (int read = 0; read < 2 && bar().read_button()->isEnabled(); ++read) {
                bar().read_button()->click();
                ASSERT_TRUE(wait_for([&] { return QApplication::activeModalWidget() == nullptr; }));
            }
            for (const std::string& fault : page_fit::page_fit_faults(*window().property_view()->properties_bar()))
                ADD_FAILURE() << fault;
            if (pass == 1) save_page_shot(window(), ++shot, name);
        }
    }
    screenshot("first_use_page_fit.png");
}
