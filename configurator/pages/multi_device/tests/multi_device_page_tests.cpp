// The multi-device page offscreen against a simulated DALI-2 control device
// on the virtual bus: Read fills the settings and the tabs, an edit marks the
// page modified, Write sends what the page holds (the frame log), failures
// and aborts are told as such; imported settings are marked for a full write.

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QGuiApplication>
#include <QLineEdit>
#include <QPixmap>
#include <QTabBar>

#include <cstdlib>
#include <filesystem>

#include "configurator/adapters/edit_settings.h"
#include "configurator/pages/framework/bindings.h"
#include "configurator/pages/framework/gear_tool_panel.h"
#include "configurator/pages/framework/page_host.h"
#include "configurator/pages/framework/panel_registry.h"
#include "configurator/pages/framework/panels.h"
#include "configurator/pages/framework/tests/page_test_bench.h"
#include "configurator/pages/multi_device/multi_device_main_page.h"
#include "configurator/pages/multi_device/multi_device_pages.h"
#include "common/text/text.h"
#include "configurator/simulation/sim_dali24_device.h"
#include "configurator/ui/message_boxes.h"
#include "configurator/ui/picture_control.h"
#include "platform/archive/archive_object.h"

std::shared_ptr<BaseDeviceSettings> make_control_device_settings();

namespace {

constexpr uint8_t control_address = 7;
constexpr int general_tab = 1001;

// The general tab of a control device as its family would register it: the
// device's groups 0..7 and 8..15 (cells 0 and 1).
void register_general_tab()
{
    static const bool registered = [] {
        register_subpage_factory(16, [](CommonDeviceMainPage* page) -> DeviceSubpageInterface* {
            auto* panel = new binding_panel(page, page->panel_area(), L"Allgemein",
                                            {number_row("groups_low", L"Gruppen 0-7", cell_field(0), 0, 255),
                                             number_row("groups_high", L"Gruppen 8-15", cell_field(1), 0, 255)});
            panel->subpage_id = 16;
            return panel;
        });
        return true;
    }();
    (void)registered;
}

// The application tab of a device type that lists it beside "Allgemein"
// (384), showing the same cell as the general tab, as the groups of a device
// can be offered on more than one tab.
void register_application_tab()
{
    static const bool registered = [] {
        register_subpage_factory(17, [](CommonDeviceMainPage* page) -> DeviceSubpageInterface* {
            auto* panel = new binding_panel(page, page->panel_area(), L"Anwendung",
                                            {number_row("app_groups_low", L"Gruppen 0-7", cell_field(0), 0, 255)});
            panel->subpage_id = 17;
            return panel;
        });
        return true;
    }();
    (void)registered;
}

// The framework probes for a bridge before every bus operation (INITIALISE
// and TERMINATE around two broadcast queries); what is left is the page's.
bool bridge_probe(uint32_t data) { return data == 0xA500 || data == 0xA100 || data == 0xFFFE1D || data == 0xFFFE1E; }

std::vector<uint32_t> page_frames(const recording_bus& bus)
{
    std::vector<uint32_t> out;
    for (const recording_bus::frame& f : bus.sent())
        if (!bridge_probe(f.data)) out.push_back(f.data);
    return out;
}

class MultiDevicePage : public ::testing::Test {
protected:
    void SetUp() override
    {
        page_test_app();
        static const bool installed = [] {
            install_multi_device_pages(platform::archive_classes());
            return true;
        }();
        (void)installed;
        register_general_tab();
        page_services().read_devices_on_select = [] { return true; };
        page_services().full_write_pending = [](CDALIDevice& d) { return d.full_write_pending; };
        page_services().clear_full_write_pending = [](CDALIDevice& d) { d.full_write_pending = false; };

        auto sim = std::make_unique<SimDALI24BitDevice>();
        sim->set_short_address(control_address);
        sim->set_device_groups(0x0003);
        device_sim = sim.get();
        b.bus->add_device(std::move(sim));
        device = b.network->get_or_add_sub_device(0, control_address, device_class::dali2_control_device);
        device->short_address = control_address;
        device->type = 500;  // a DALI-2 control device of no row of the tab table
        device->name = L"Taster";
        device->settings = make_control_device_settings();

        page = std::make_unique<MultiDeviceMainPage>();
        page->resize(900, 500);
        page->activate(device->id, b.network);
    }
    void read() { page->bus_command(page_command::read); }
    void write() { page->bus_command(page_command::apply); }
    QLineEdit* groups_low() { return page->findChild<QLineEdit*>("groups_low"); }
    BaseDALI2DeviceSettings& cells() { return *static_cast<BaseDALI2DeviceSettings*>(device->settings.get()); }

    page_bench b{false};
    SimDALI24BitDevice* device_sim = nullptr;
    device_ptr device;
    std::unique_ptr<MultiDeviceMainPage> page;
};

TEST_F(MultiDevicePage, TheHostShowsItForAControlDevice)
{
    EXPECT_TRUE(has_device_page(*device));
    EXPECT_TRUE(multi_device_page_serves(*device));
    device->settings.reset();
    EXPECT_TRUE(multi_device_page_serves(*device)) << "a device not read yet";
    page->activate(device->id, b.network);
    EXPECT_NE(dynamic_cast<BaseDALI2DeviceSettings*>(device->settings.get()), nullptr) << "made on activation";
    device_ptr gear = b.network->get_or_add_sub_device(0, 20, device_class::control_gear);
    EXPECT_FALSE(multi_device_page_serves(*gear)) << "gear keeps the gear page's rule";
}

// The device information panel on this page describes a device with parts
// as one whole: for such an item its address list shows no address and
// cannot be changed; for a plain device item it shows the device's address.
TEST_F(MultiDevicePage, TheInformationPanelDescribesADeviceWithPartsAsAWhole)
{
    auto* panel = new DeviceInfoPanel(page.get(), page.get());
    const struct {
        int item_kind;
        bool enabled;
        int selected;
    } cases[] = {{5, false, -1}, {2, true, control_address}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.item_kind);
        page->item_kind = c.item_kind;
        panel->load_from_settings(0);
        QComboBox* address = panel->address_combo();
        EXPECT_EQ(address->isEnabled(), c.enabled);
        EXPECT_EQ(address->currentIndex() < 0 ? -1 : address->currentData().toInt(), c.selected);
    }
}

// The information panel stands above the tabs in place of the framework's
// header and lists the device's short address; a group node
// shows its tab alone, without it.
TEST_F(MultiDevicePage, TheInformationPanelStandsAboveTheTabs)
{
    read();
    DeviceInfoPanel* info = page->info_panel();
    ASSERT_NE(info, nullptr);
    EXPECT_TRUE(info->isVisibleTo(page.get()));
    EXPECT_FALSE(page->info_header && page->info_header->isVisibleTo(page.get()));
    EXPECT_EQ(info->address_combo()->currentData().toInt(), control_address);
    EXPECT_LE(info->geometry().bottom(), page->tab_bar()->geometry().top());
    page->item_kind = 3;
    ASSERT_TRUE(page->activate(0, b.network));
    EXPECT_FALSE(info->isVisibleTo(page.get()));
}

// The page binds to a device or to a bus node; with neither it refuses.
// Every item but a group node shows the tab bar and the picture, also a
// device whose sub-pages draw the picture themselves (413).
TEST_F(MultiDevicePage, ActivationNeedsADeviceOrANetworkAndShowsTabsBesideThePicture)
{
    EXPECT_FALSE(page->activate(0, nullptr));
    EXPECT_TRUE(page->activate(0, b.network));
    for (const uint32_t type : {500u, 413u}) {
        SCOPED_TRACE(type);
        device->type = type;
        ASSERT_TRUE(page->activate(device->id, b.network));
        ASSERT_NE(page->device_picture(), nullptr);
        EXPECT_TRUE(page->device_picture()->isVisibleTo(page.get()));
        EXPECT_TRUE(page->tab_bar()->isVisibleTo(page.get()));
    }
}

TEST_F(MultiDevicePage, ReadFillsTheSettingsAndTheRegisteredTabs)
{
    read();
    ASSERT_EQ(page->operation_result, 1) << wstring_to_utf8(page->last_message());
    ASSERT_TRUE(cells().has_parameters(0, 4));
    EXPECT_EQ(cells().get_parameter(0), 0x03);
    // The table lists "Allgemein" (registered here); "Instanzen" has no
    // sub-page yet and is left out.
    EXPECT_EQ(page->shown_tab_ids(), std::vector<int>{general_tab});
    EXPECT_EQ(page->get_current_tab_id(), general_tab);
    ASSERT_NE(groups_low(), nullptr);
    EXPECT_EQ(groups_low()->text(), "3");
    EXPECT_FALSE(page->is_modified());
    EXPECT_FALSE(page->tool_panel() && page->tool_panel()->widget()->isVisibleTo(page.get()))
        << "no gear tool beside a control device";
}

TEST_F(MultiDevicePage, AnEditMarksThePageAndWriteSendsTheGroups)
{
    read();
    ASSERT_EQ(page->operation_result, 1);
    groups_low()->setText("7");
    emit groups_low()->textEdited("7");
    EXPECT_TRUE(page->is_modified());
    EXPECT_TRUE(page->has_unsaved_changes());

    b.bus->clear();
    write();
    ASSERT_EQ(page->operation_result, 1) << wstring_to_utf8(page->last_message());
    EXPECT_EQ(device_sim->device_groups(), 0x0007u);
    EXPECT_FALSE(page->is_modified());
    EXPECT_FALSE(page->has_unsaved_changes());
    EXPECT_FALSE(b.bus->sent().empty());

    b.bus->clear();
    write();
    EXPECT_EQ(page->operation_result, 1);
    EXPECT_EQ(device_sim->device_groups(), 0x0007u);
    // Nothing changed since: the device is only checked (queries to its
    // address, none of them a configuration command sent twice).
    const std::vector<uint32_t> frames = page_frames(*b.bus);
    EXPECT_FALSE(frames.empty());
    for (size_t i = 0; i < frames.size(); ++i) {
        EXPECT_EQ(frames[i] >> 16, uint32_t{control_address} << 1 | 1) << std::hex << frames[i];
        if (i > 0) EXPECT_NE(frames[i], frames[i - 1]) << "no configuration frame for an unchanged page";
    }
}

TEST_F(MultiDevicePage, AReadWithoutAnswerIsToldAsAFailure)
{
    b.bus->intercept = [](int, uint32_t) -> std::optional<int> { return -2; };  // nobody answers
    read();
    EXPECT_EQ(page->operation_result, 0);
    EXPECT_FALSE(page->last_message().empty());
}

TEST_F(MultiDevicePage, AnAbortIsToldAsAnAbort)
{
    b.bus->intercept = [this](int, uint32_t) -> std::optional<int> {
        b.bus->abort_flag = true;
        return std::nullopt;
    };
    read();
    EXPECT_EQ(page->operation_result, 0);
    EXPECT_NE(page->last_message().find(L"abgebrochen"), std::wstring::npos) << wstring_to_utf8(page->last_message());
    EXPECT_FALSE(b.bus->abort_flag);
}

TEST_F(MultiDevicePage, ADeviceWithoutShortAddressIsNeverReachedByBroadcast)
{
    device->short_address = 255;
    b.bus->clear();
    read();
    EXPECT_EQ(page->operation_result, 0);
    // Nothing but the framework's probe goes out: no broadcast reads in the
    // device's place.
    EXPECT_TRUE(page_frames(*b.bus).empty());
    EXPECT_FALSE(cells().has_parameters(0, 4));
}

TEST_F(MultiDevicePage, ImportedSettingsAreMarkedForAFullWriteAndNotReadOver)
{
    read();
    ASSERT_EQ(page->operation_result, 1);
    // A settings import put groups 0 and 4 into the device's settings.
    cells().set_parameter(0, 0x11);
    cells().pending_write = true;
    page->activate(device->id, b.network);
    EXPECT_TRUE(device->full_write_pending);
    EXPECT_TRUE(device->imported_settings);
    EXPECT_TRUE(page->has_unsaved_changes());
    force_device_read = 0;
    page->read_device();
    EXPECT_EQ(cells().get_parameter(0), 0x11) << "the page does not read over imported settings";

    write();
    ASSERT_EQ(page->operation_result, 1) << wstring_to_utf8(page->last_message());
    EXPECT_EQ(device_sim->device_groups(), 0x0011u);
    EXPECT_FALSE(device->full_write_pending);
    EXPECT_FALSE(device->imported_settings);
    EXPECT_FALSE(cells().pending_write);
}

// Two tabs show the same cell. The user sets it on one tab, goes to the
// other and sets it again there: the last value set is what is written, also
// when the tabs are rebuilt before the write (the rebuild notice,
// WM_USER+148). The tab left earlier is not stored again over it.
TEST_F(MultiDevicePage, TheLastValueSetIsWrittenWhereTwoTabsShowTheCell)
{
    register_application_tab();
    device->type = 384;
    auto set = [this](const char* name, const QString& text) {
        auto* edit = page->findChild<QLineEdit*>(name);
        ASSERT_NE(edit, nullptr) << name;
        edit->setText(text);
        emit edit->textEdited(text);
    };
    for (const bool rebuilt_first : {false, true}) {
        SCOPED_TRACE(rebuilt_first ? "tabs rebuilt before the write" : "written straight away");
        device_sim->set_device_groups(0x0003);
        page->activate(device->id, b.network);
        read();
        ASSERT_EQ(page->operation_result, 1) << wstring_to_utf8(page->last_message());
        ASSERT_EQ(page->shown_tab_ids(), (std::vector<int>{general_tab, 1004}));
        page->tab_bar()->setCurrentIndex(1);
        ASSERT_EQ(page->get_current_tab_id(), 1004);
        set("app_groups_low", "7");
        page->tab_bar()->setCurrentIndex(0);
        ASSERT_EQ(page->get_current_tab_id(), general_tab);
        EXPECT_EQ(groups_low()->text(), "7") << "the tab shows what the other one set";
        set("groups_low", "5");
        if (rebuilt_first) {
            QEvent notice(static_cast<QEvent::Type>(QEvent::User + 1172));
            QApplication::sendEvent(page.get(), &notice);
            EXPECT_EQ(groups_low()->text(), "5");
            EXPECT_TRUE(page->is_modified());
        }
        write();
        ASSERT_EQ(page->operation_result, 1) << wstring_to_utf8(page->last_message());
        EXPECT_EQ(device_sim->device_groups(), 0x0005u);
    }
}

// A rebuild of the tabs asked while the shown tab holds an edit it refuses
// to store ("300" for a byte) leaves the tabs and the edit as they are; the
// refusal is told when the user applies.
TEST_F(MultiDevicePage, ARebuildKeepsAnEditTheShownTabRefuses)
{
    read();
    ASSERT_EQ(page->operation_result, 1) << wstring_to_utf8(page->last_message());
    groups_low()->setText("300");
    emit groups_low()->textEdited("300");
    ASSERT_TRUE(page->is_modified());
    QEvent notice(static_cast<QEvent::Type>(QEvent::User + 1172));
    QApplication::sendEvent(page.get(), &notice);
    EXPECT_EQ(groups_low()->text(), "300") << "the edit is still there";
    EXPECT_TRUE(page->is_modified());
}

// Leaving the page with edits: Yes whose write fails keeps the page (the
// edits are not lost unwritten).
TEST_F(MultiDevicePage, LeavingWithEditsWhoseWriteFailsKeepsThePage)
{
    read();
    ASSERT_EQ(page->operation_result, 1);
    groups_low()->setText("7");
    emit groups_low()->textEdited("7");
    ASSERT_TRUE(page->is_modified());
    b.bus->intercept = [](int, uint32_t) -> std::optional<int> { return -2; };  // the device is gone
    // Offscreen the question takes its default answer, Yes.
    EXPECT_FALSE(page->query_close()) << "the write failed: the page stays";
    EXPECT_TRUE(page->is_modified()) << "the edits still wait";
    EXPECT_EQ(device_sim->device_groups(), 0x0003u);

    b.bus->intercept = nullptr;
    EXPECT_TRUE(page->query_close()) << "a write that succeeds lets the user go";
    EXPECT_EQ(device_sim->device_groups(), 0x0007u);
    EXPECT_FALSE(page->is_modified());
}

// The question asked is the string table's 1505; No drops the edits and the
// imported settings, and the tree lists the device by its groups again.
TEST_F(MultiDevicePage, LeavingAndAnsweringNoDropsTheImportedSettings)
{
    read();
    ASSERT_EQ(page->operation_result, 1);
    cells().set_parameter(0, 0x11);
    cells().pending_write = true;  // an import put groups 0 and 4 there
    page->activate(device->id, b.network);
    ASSERT_TRUE(page->is_modified());

    std::vector<std::wstring> asked;
    string_table_services strings;
    strings.language_module = [](int id) -> std::optional<std::wstring> {
        if (id == 1505) return std::wstring(L"Apply your changes before you go on?");
        return std::nullopt;
    };
    strings.log_suppressed = [&asked](const std::wstring& text) { asked.push_back(text); };
    install_string_tables(strings);
    int tree_refreshed = 0;
    page_services().refresh_tree_items = [&tree_refreshed] { ++tree_refreshed; };
    batch_read_active = true;  // the box is not shown: it answers No
    const bool left = page->query_close();
    batch_read_active = false;
    install_string_tables({});
    page_services().refresh_tree_items = nullptr;

    EXPECT_TRUE(left);
    EXPECT_EQ(asked, std::vector<std::wstring>{L"Apply your changes before you go on?"});
    EXPECT_FALSE(cells().pending_write) << "the imported settings are dropped";
    EXPECT_FALSE(device->imported_settings);
    EXPECT_FALSE(device->full_write_pending);
    EXPECT_FALSE(page->is_modified());
    EXPECT_FALSE(page->has_unsaved_changes());
    EXPECT_GE(tree_refreshed, 1) << "the tree's group folders list the device anew";
    EXPECT_EQ(device_sim->device_groups(), 0x0003u) << "nothing written";
    // The next read asks the device again instead of keeping the import.
    force_device_read = 0;
    page->read_device();
    EXPECT_EQ(cells().get_parameter(0), 0x03);
}

TEST_F(MultiDevicePage, DISABLED_Screenshot)
{
    const char* folder = std::getenv("DEVICE_PAGE_SCREENSHOT_DIR");
    ASSERT_TRUE(folder) << "DEVICE_PAGE_SCREENSHOT_DIR names the artefacts folder";
    ASSERT_NE(QGuiApplication::platformName(), "offscreen") << "the screenshot needs a display";
    read();
    page->show();
    for (int i = 0; i < 25; ++i) QApplication::processEvents(QEventLoop::AllEvents, 20);
    const QPixmap shot = page->grab();
    std::filesystem::create_directories(folder);
    const std::filesystem::path target = std::filesystem::path(folder) / "multi_device_page_xvfb.png";
    ASSERT_TRUE(shot.save(QString::fromStdString(target.string()), "PNG"));
    EXPECT_GT(std::filesystem::file_size(target), 2000u);
}

}  // namespace
