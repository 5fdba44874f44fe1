// The base device page's operations around the page bodies: network and
// interface nodes read and written on their own workers without the bus's
// token, the full write, the device I/O session's save at the end of a
// write, the bridge-mode text, conflicts on the bus, and what the base read
// itself takes from a device.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QPointer>

#include <atomic>
#include <functional>
#include <string>
#include <thread>

#include <QComboBox>
#include <QLabel>
#include <QPushButton>

#include "configurator/app/profile_settings.h"
#include "configurator/pages/framework/main_page.h"
#include "configurator/pages/framework/page_base.h"
#include "configurator/pages/framework/panels.h"
#include "configurator/pages/framework/tests/page_test_bench.h"
#include "configurator/sending/device_send.h"
#include "configurator/settings/dali2_gear_settings.h"

namespace {

using namespace std::chrono_literals;

// A page whose bodies the test gives; each records the thread it ran on.
class probe_page : public BaseDevicePage {
public:
    std::function<int()> read_body, write_body, write_all_body;
    int reads = 0, writes = 0, full_writes = 0;
    std::thread::id worker;

    int do_read_device() override
    {
        ++reads;
        worker = std::this_thread::get_id();
        return read_body ? read_body() : BaseDevicePage::do_read_device();
    }
    int do_write_device() override
    {
        ++writes;
        worker = std::this_thread::get_id();
        return write_body ? write_body() : 1;
    }
    int do_write_all_device() override
    {
        ++full_writes;
        return write_all_body ? write_all_body() : 1;
    }
};

// Puts the page services back as they were when the test began.
class services_restore {
public:
    services_restore() : saved_(page_services()) {}
    ~services_restore() { page_services() = saved_; }

private:
    page_framework_services saved_;
};

class DeviceOperations : public ::testing::Test {
protected:
    void SetUp() override
    {
        page_test_app();
        page_services().read_devices_on_select = [] { return true; };
    }
    BaseDALI2DeviceSettings& cells(CDALIDevice& node)
    {
        return *static_cast<BaseDALI2DeviceSettings*>(node.settings.get());
    }

    services_restore restore;
    page_bench b;
};

TEST_F(DeviceOperations, ANetworkNodeIsReadAndWrittenOnAWorkerWithoutTheToken)
{
    probe_page page;
    page.activate(0, b.network);
    page.read_body = [] { return 1; };
    // Nothing serves the node: both end at once, the read as done.
    page_services().has_device_io = [](CDALIDevice&) { return false; };
    force_device_read = 1;
    page.read_device();
    EXPECT_EQ(page.operation_result, 1);
    page.write_device();
    EXPECT_EQ(page.operation_result, 0);
    EXPECT_EQ(page.reads + page.writes, 0);

    // Served: both run off the user-interface thread, while another
    // operation holds the bus's token (the interface is not the devices).
    page_services().has_device_io = [](CDALIDevice& node) { return node.get_node_kind() != node_kind::device; };
    force_device_read = 0;
    ASSERT_TRUE(b.bus->set_io_operation(true, "Background DALI commands"));
    force_device_read = 1;
    page.read_device();
    EXPECT_EQ(page.operation_result, 1);
    EXPECT_EQ(page.reads, 1);
    EXPECT_NE(page.worker, std::this_thread::get_id());
    page.worker = {};
    page.write_device();
    EXPECT_EQ(page.operation_result, 1);
    EXPECT_EQ(page.writes, 1);
    EXPECT_NE(page.worker, std::this_thread::get_id());
    b.bus->set_io_operation(false, {});
    EXPECT_FALSE(device_io_running.load());
    EXPECT_TRUE(b.bus->sent().empty());
}

TEST_F(DeviceOperations, AFailedNetworkReadPutsTheNetworksSettingsBack)
{
    page_services().has_device_io = [](CDALIDevice&) { return true; };
    b.network->settings = std::make_shared<BaseDALI2Gear_DeviceSettings>();
    cells(*b.network).set_parameter(6, 42);
    probe_page page;
    page.activate(0, b.network);
    page.read_body = [&] {
        cells(*b.network).set_parameter(6, 7);
        return 0;
    };
    force_device_read = 1;
    page.read_device();
    EXPECT_EQ(page.operation_result, 0);
    EXPECT_EQ(cells(*b.network).get_parameter(6), 42);
    // A read that succeeds keeps what it read.
    page.read_body = [&] {
        cells(*b.network).set_parameter(6, 7);
        return 1;
    };
    force_device_read = 1;
    page.read_device();
    EXPECT_EQ(page.operation_result, 1);
    EXPECT_EQ(cells(*b.network).get_parameter(6), 7);
}

TEST_F(DeviceOperations, AMarkedDeviceGetsAFullWriteAndLosesTheMarkOnlyOnSuccess)
{
    bool pending = true;
    page_services().full_write_pending = [&](CDALIDevice&) { return pending; };
    page_services().clear_full_write_pending = [&](CDALIDevice&) { pending = false; };
    probe_page page;
    page.activate(b.device->id, b.network);
    page.write_all_body = [] { return 0; };
    page.write_device();
    EXPECT_EQ(page.operation_result, 0);
    EXPECT_EQ(page.full_writes, 1);
    EXPECT_TRUE(pending) << "a failed full write keeps the mark";
    page.write_all_body = [] { return 1; };
    page.write_device();
    EXPECT_EQ(page.operation_result, 1);
    EXPECT_EQ(page.full_writes, 2);
    EXPECT_FALSE(pending);
    page.write_device();
    EXPECT_EQ(page.full_writes, 2);
    EXPECT_EQ(page.writes, 1) << "unmarked, the normal write runs";
    // Each write ends with SAVE PERSISTENT VARIABLES to the device (A5).
    EXPECT_EQ(b.bus->count(0x0B, 0x22), 3u);
}

TEST_F(DeviceOperations, ABridgeInTheWrongModeIsToldWithItsText)
{
    probe_page page;
    page.activate(b.device->id, b.network);
    page.read_body = []() -> int { throw DCException(-1002); };
    page.write_body = []() -> int { throw DCException(-1002); };
    force_device_read = 1;
    page.read_device();
    EXPECT_EQ(page.operation_result, 0);
    EXPECT_NE(page.status_text.find(L"Tavrish advanced mode"), std::wstring::npos);
    page.write_device();
    EXPECT_EQ(page.operation_result, 0);
    EXPECT_NE(page.status_text.find(L"Tavrish advanced mode"), std::wstring::npos);
    // Another bus error is a plain failure.
    page.read_body = []() -> int { throw DCException(-2); };
    force_device_read = 1;
    page.read_device();
    EXPECT_EQ(page.operation_result, 0);
    EXPECT_EQ(page.status_text.find(L"Tavrish"), std::wstring::npos);
}

TEST_F(DeviceOperations, ConflictsOnTheBusFailTheReadMarkTheDeviceAndRestoreItsSettings)
{
    size_t conflicts = 0;
    int clears = 0;
    page_services().clear_conflicts = [&](BaseDALIBusInterface&) { ++clears; };
    page_services().count_conflicts = [&](BaseDALIBusInterface&) -> std::optional<size_t> { return conflicts; };
    probe_page page;
    page.activate(b.device->id, b.network);
    cells(*b.device).set_parameter(6, 42);
    page.read_body = [&] {
        cells(*b.device).set_parameter(6, 7);
        return 1;
    };
    const struct {
        size_t conflicts;
        const wchar_t* text;
    } cases[] = {
        {1, L"There is a conflict on the DALI Bus!"},
        {2, L"There are multiple conflicts on the DALI Bus!"},
    };
    for (const auto& c : cases) {
        conflicts = c.conflicts;
        force_device_read = 1;
        page.read_device();
        EXPECT_EQ(page.operation_result, 0) << c.conflicts;
        EXPECT_EQ(page.status_text, c.text);
        EXPECT_TRUE(b.device->node_flags & node_flag::highlight);
        EXPECT_EQ(cells(*b.device).get_parameter(6), 42) << "the read's values are dropped";
    }
    conflicts = 0;
    force_device_read = 1;
    page.read_device();
    EXPECT_EQ(page.operation_result, 1);
    EXPECT_FALSE(b.device->node_flags & node_flag::highlight) << "a clean read clears the mark";
    EXPECT_EQ(cells(*b.device).get_parameter(6), 7);
    EXPECT_EQ(clears, 3) << "the record is cleared before every read";
}

TEST_F(DeviceOperations, TheBaseReadTakesTheDeviceTypesAndTheIdentification)
{
    probe_page page;
    page.activate(b.device->id, b.network);
    b.device->clear_device_type_list();
    force_device_read = 1;
    page.read_device();
    EXPECT_EQ(page.operation_result, 1);
    EXPECT_TRUE(b.device->has_device_type_list());
    // Memory bank 0 of the gear gave its identification.
    EXPECT_TRUE(b.device->is_valid(device_valid::gtin | device_valid::firmware)) << "bank 0 read";
    EXPECT_FALSE(page.device_copy->is_valid(device_valid::gtin)) << "only an identification read goes to the copy";

    // Once complete, the identification is not read again: the read sends
    // the device-type query alone.
    b.device->set_valid(device_valid::ident | device_valid::pcb | device_valid::assembly | device_valid::part_count |
                        device_valid::part_index);
    ASSERT_TRUE(b.device->is_identification_complete());
    b.bus->clear();
    force_device_read = 1;
    page.read_device();
    EXPECT_EQ(page.operation_result, 1);
    // (The session's quiet-mode broadcasts aside.)
    size_t to_device = 0;
    for (const auto& f : b.bus->sent()) {
        if (f.type != 951 || (f.data >> 8 & 0xFF) != 0x0B) continue;
        ++to_device;
        EXPECT_TRUE((f.data & 0xFF) == 0x99 || (f.data & 0xFF) == 0xA7) << std::hex << f.data;
    }
    EXPECT_GT(to_device, 0u);
}

}  // namespace

namespace {

class DeviceHeader : public DeviceOperations {
protected:
    void TearDown() override { settings() = saved_settings; }
    // A fresh page: the address list is built once per header.
    std::unique_ptr<probe_page> page_for(const device_ptr& device)
    {
        auto page = std::make_unique<probe_page>();
        page->activate(device->id, b.network);
        return page;
    }
    static QString shown(QLabel* label) { return label->text(); }
    presdan_settings saved_settings = settings();
};

TEST_F(DeviceHeader, FirmwareSerialAndTypesAsTheHeaderShowsThem)
{
    struct row {
        int device_class;
        int32_t firmware;
        uint8_t build;
        bool build_for_all;
        const char* text;
    };
    const row rows[] = {
        {device_class::control_gear, 0xFFFF, 0xFF, false, " ?.?"},
        {device_class::control_gear, 0x0301, 0, false, " 3.1.0"},
        {device_class::control_gear, 0x0301, 0xFF, false, " 3.1"},
        {device_class::dali2_control_device, 0x0301, 4, false, " 3.1"},
        {device_class::dali2_control_device, 0x0301, 4, true, " 3.1.4"},
    };
    for (const row& r : rows) {
        settings().show_build_number_of_control_devices = r.build_for_all;
        b.device->device_class = r.device_class;
        b.device->firmware = r.firmware;
        b.device->build = r.build;
        auto page = page_for(b.device);
        EXPECT_EQ(shown(page->info_header->firmware_label()), r.text) << r.firmware << " " << int(r.build);
    }
    b.device->device_class = device_class::control_gear;
    b.device->ident_high = 7;
    b.device->ident_low = 0xFFFFFFFF;
    b.device->set_valid(device_valid::ident);
    EXPECT_EQ(shown(page_for(b.device)->info_header->serial_label()), " Not written");
    b.device->ident_low = 12345;
    b.device->oem_code = 0x0001;
    b.device->set_valid(device_valid::oem_code);
    EXPECT_EQ(shown(page_for(b.device)->info_header->serial_label()), " 12345") << "the maker's devices: low half";
    b.device->oem_code = 0x0400;
    EXPECT_EQ(shown(page_for(b.device)->info_header->serial_label()), " " + QString::number((uint64_t{7} << 32) | 12345));
    b.device->clear_device_type_list();
    EXPECT_EQ(shown(page_for(b.device)->info_header->device_types_label()), " N/A");
}

TEST_F(DeviceHeader, ManufacturerAndArticleFollowTheTablesOemWordAndStoredArticle)
{
    CDALIDevice d;
    d.device_class = device_class::control_gear;
    d.type = 405;
    EXPECT_EQ(header_maker_texts(d).manufacturer, L"Tavrish");
    EXPECT_EQ(header_maker_texts(d).article, L"LD2-35");
    d.type = 7205;  // no row: the article-number list
    EXPECT_EQ(header_maker_texts(d).article, L"7205");
    d.type = 9999;  // in neither
    EXPECT_EQ(header_maker_texts(d).manufacturer, L"N/A");
    EXPECT_EQ(header_maker_texts(d).article, L"N/A");

    // The stored article of the maker's own device and of two OEM firms.
    d.article_number = 1234;
    d.article_suffix = "-S";
    d.set_valid(device_valid::article_number | device_valid::article_suffix | device_valid::oem_code);
    const struct {
        int32_t oem;
        const wchar_t* manufacturer;
        const wchar_t* article;
    } cases[] = {
        {0x0001, L"Tavrish", L"1234-S"},
        {0x0602, L"Brakeston", L"B1234-S"},
        {0x0902, L"Quendal", L"0001234-S"},
    };
    for (const auto& c : cases) {
        d.oem_code = c.oem;
        EXPECT_EQ(header_maker_texts(d).manufacturer, c.manufacturer) << c.oem;
        EXPECT_EQ(header_maker_texts(d).article, c.article) << c.oem;
    }
    // An unwritten article number of the maker's device keeps the table's text.
    d.type = 405;
    d.oem_code = 0x0001;
    d.article_number = -1;
    EXPECT_EQ(header_maker_texts(d).article, L"LD2-35");
    // Type 347 adds the suffix only when it names the "-HS" variant.
    d.type = 347;
    d.article_number = 88;
    d.article_suffix = "-HS2";
    EXPECT_EQ(header_maker_texts(d).article, L"88-HS2");
    d.article_suffix = "-X";
    EXPECT_EQ(header_maker_texts(d).article, L"88");
    // The production tip of the maker's device.
    d.prod_year = 24;
    d.prod_week = 12;
    d.pcb = 3;
    d.assembly = 'b';
    EXPECT_EQ(header_production_text(d), L"Year: 2024\nWeek: 12\nPCB: 3b ");
    d.prod_week = 53;
    d.ident_read = false;
    EXPECT_EQ(header_production_text(d), L"");
    d.oem_code = 0x0400;
    d.prod_week = 12;
    EXPECT_EQ(header_production_text(d), L"") << "another maker's device";
}

TEST_F(DeviceHeader, NoAddressEntryAndItsSetChangeTheModelOnly)
{
    settings().broadcast_device_address_enable = false;
    b.device->short_address = 255;
    EXPECT_EQ(page_for(b.device)->info_header->address_combo()->currentIndex(), -1) << "no entry, no selection";
    settings().broadcast_device_address_enable = true;
    b.device->short_address = 5;
    auto page = page_for(b.device);
    QComboBox* combo = page->info_header->address_combo();
    ASSERT_EQ(combo->count(), 65);
    EXPECT_EQ(combo->currentText(), "A5");
    EXPECT_FALSE(page->info_header->set_button()->isEnabled());
    combo->setCurrentIndex(64);
    emit combo->activated(64);
    EXPECT_TRUE(page->info_header->set_button()->isEnabled());
    b.bus->clear();
    page->info_header->set_button()->click();
    EXPECT_EQ(b.device->short_address, 255);
    EXPECT_TRUE(b.bus->sent().empty()) << "no frame for \"No Address\"";
    EXPECT_EQ(b.sim->get_short_address(), 5);
    EXPECT_FALSE(page->info_header->set_button()->isEnabled());
}

TEST_F(DeviceHeader, SetMovesTheGearToTheChosenAddressOnTheBus)
{
    auto page = page_for(b.device);
    QComboBox* combo = page->info_header->address_combo();
    combo->setCurrentIndex(9);
    emit combo->activated(9);
    page->info_header->set_button()->click();
    EXPECT_EQ(b.sim->get_short_address(), 9);
    EXPECT_EQ(b.device->short_address, 9);
}

TEST(FirmwareGate, OverridesFirstThenTheVersionsBothKnown)
{
    firmware_version_gate gate;
    const firmware_version_gate::min_version table[] = {{0, 0x020000}, {1, 0x030100}, {-1, 0}, {2, 1}};
    gate.add_min_versions(table, 405);
    EXPECT_FALSE(gate.is_control_supported(0, 405)) << "no device version yet";
    gate.set_device_version(0x030100, 405);
    EXPECT_TRUE(gate.is_control_supported(0, 405));
    EXPECT_TRUE(gate.is_control_supported(1, 405)) << "equal to the minimum";
    EXPECT_FALSE(gate.is_control_supported(2, 405)) << "the table ends at the negative entry";
    EXPECT_FALSE(gate.is_control_supported(0, 406)) << "another variant";
    gate.disable_feature(0, 405);
    EXPECT_FALSE(gate.is_control_supported(0, 405));
    gate.clear_feature_override(0, 405);
    EXPECT_TRUE(gate.is_control_supported(0, 405));
    gate.set_min_version(1, 0x040000, 405);
    EXPECT_FALSE(gate.is_control_supported(1, 405));
    CDALIDevice d;
    d.firmware = 0x0301;
    d.build = 7;
    EXPECT_EQ(firmware_version_gate::device_version(d), 0x030107u);
}

}  // namespace

namespace {

// A plain panel of a main page, with one button as its control 3050.
struct app_first {
    app_first() { page_test_app(); }
};
struct layout_bench : app_first {
    layout_bench()
    {
        page.resize(900, 500);
        page.panel_area()->setFixedWidth(600);
        page.panel_area()->resize(600, 300);
        panel = new default_panel(&page, page.panel_area());
        panel->setGeometry(30, 0, 100, 40);
        button = new QPushButton("Licht Sensor Kalibration…", panel);
        button->setProperty("dlg_item_id", 3050);
        button->setGeometry(0, 0, 50, 20);
    }
    CommonDeviceMainPage page;
    default_panel* panel;
    QPushButton* button;
};

TEST(PanelLayout, WidthCodesShareTheRoomOfTheTabArea)
{
    layout_bench l;
    const int margin = l.panel->dialog_units_to_pixels_x(12);
    ASSERT_GT(margin, 0);
    const int room = 600 - margin;
    const struct {
        int code;
        int width;
    } cases[] = {{4, room * 4 / 12}, {12, room}, {0, room}, {13, room}, {-1, room - 30}, {0x16, room * 6 / 12}};
    for (const auto& c : cases) {
        l.panel->resize(100, 40);
        l.panel->fit_panel_width(c.code);
        EXPECT_EQ(l.panel->width(), c.width) << c.code;
        EXPECT_EQ(l.panel->height(), 40);
    }
    // A stretch control fills the panel less 4 dialog units on each side.
    l.panel->fit_panel_width(12, 3050);
    const int g = l.panel->dialog_units_to_pixels_x(4), v = l.panel->dialog_units_to_pixels_y(4);
    EXPECT_EQ(l.button->geometry(), QRect(g, v, room - 2 * g, 40 - 2 * v));
    // Without a page nothing moves.
    default_panel orphan(nullptr, nullptr);
    orphan.resize(100, 40);
    orphan.fit_panel_width(4);
    EXPECT_EQ(orphan.width(), 100);
    EXPECT_EQ(orphan.dialog_units_to_pixels_x(4), -1);
}

TEST(PanelLayout, AWeightedButtonAndASpacerShareTheRowLessTheirGaps)
{
    layout_bench l;
    l.panel->resize(300, 40);
    const std::vector<control_row_entry> row = {
        {0x00200001, dialog_units(5), 3050},
        {0, dialog_units(5), -1},
    };
    layout_rect out;
    layout_control_rows(out, l.panel, row, layout_rect{0, 0, 300, 40});
    const int gap = dialog_units_to_pixels_x(l.panel, 5);
    EXPECT_EQ(l.button->width(), 300 - 2 * gap);
    EXPECT_EQ(l.button->x(), gap);
    EXPECT_EQ(l.button->y(), (40 - l.button->height()) / 2) << "centred vertically";
    EXPECT_EQ(out.left, gap);
    EXPECT_EQ(out.right, 300) << "the trailing spacer reaches the row's end";

    // A fixed-width control keeps its width; the weighted one takes the
    // rest; a missing control is skipped without moving on.
    auto* fixed = new QPushButton("x", l.panel);
    fixed->setProperty("dlg_item_id", 3051);
    fixed->setGeometry(0, 0, 40, 20);
    const std::vector<control_row_entry> two = {
        {0, 10, 3051}, {0, 0, 4242}, {0x80000002, 10, 3050}, {1, 0, -1},
    };
    layout_control_rows(out, l.panel, two, layout_rect{0, 0, 300, 40});
    EXPECT_EQ(fixed->geometry(), QRect(10, 0, 40, 20));
    const int free = 300 - 20 - 40;
    EXPECT_EQ(l.button->geometry(), QRect(60, 0, (2 * free + 1) / 3, 40)) << "weight 2 of 3, the row's height";
    layout_control_rows(out, nullptr, two, layout_rect{0, 0, 300, 40});
    EXPECT_EQ(out, layout_rect{});
}

TEST(PanelLayout, AccessorsWithoutPageOrNetworkThrowOrAnswerEmpty)
{
    page_test_app();
    default_panel orphan(nullptr, nullptr);
    EXPECT_THROW(orphan.selected_device(), std::runtime_error);
    EXPECT_THROW(orphan.get_network_or_throw(), std::runtime_error);
    EXPECT_EQ(orphan.get_device_id(), 0u);
    EXPECT_FALSE(orphan.is_current_panel());
    layout_bench l;
    try {
        l.panel->get_network_or_throw();
        ADD_FAILURE() << "no network: DCException";
    } catch (const DCException& e) {
        EXPECT_EQ(e.get_code(), -1001);
    }
    EXPECT_TRUE(l.panel->is_inside_subpage(33)) << "a default panel answers 33";
    EXPECT_FALSE(l.panel->is_inside_subpage(40));
}

}  // namespace

namespace {

// Forms for ids 1..3, each told when it is activated and deactivated.
class counted_forms : public CSubFormCollection {
public:
    int get_dialog_id(int id) override { return id >= 1 && id <= 3 ? 600 + id : 0; }
    QWidget* create_sub_form(int id) override
    {
        ++made;
        auto* form = new QWidget;
        form->setObjectName(QString("form_%1").arg(id));
        form->resize(100, 50);
        return form;
    }
    void activate_form(QWidget* form) override { log += "+" + form->objectName().toStdString() + " "; }
    void deactivate_form(QWidget* form) override { log += "-" + form->objectName().toStdString() + " "; }
    int made = 0;
    std::string log;
};

TEST(SubForms, OneFormShownAtATimeEachMadeOnce)
{
    page_test_app();
    QWidget host;
    host.resize(400, 300);
    QPointer<QWidget> first;
    {
        counted_forms forms;
        forms.host_window = &host;
        EXPECT_FALSE(forms.show_form(7)) << "an id without a template has no form";
        EXPECT_EQ(forms.get_current_form(), nullptr);
        ASSERT_TRUE(forms.show_form(1));
        first = forms.get_current_form();
        ASSERT_TRUE(first);
        EXPECT_EQ(first->parentWidget(), &host);
        EXPECT_EQ(first->geometry(), QRect(0, 0, 100, 50));
        ASSERT_TRUE(forms.show_form(2));
        EXPECT_TRUE(first->isHidden());
        EXPECT_FALSE(forms.get_current_form()->isHidden());
        EXPECT_TRUE(forms.show_form(1));
        EXPECT_EQ(forms.get_current_form(), first.data());
        EXPECT_EQ(forms.made, 2) << "a form is kept once made";
        // The current id again: deactivated and activated, nothing hidden.
        forms.log.clear();
        forms.refresh_current_form();
        EXPECT_EQ(forms.log, "-form_1 +form_1 ");
        EXPECT_FALSE(first->isHidden());
        // add_form places in the host rectangle as it stands, fitted.
        forms.host_rect = QRect(10, 20, 200, 100);
        forms.fit = true;
        EXPECT_TRUE(forms.add_form(3, &host, 603));
        EXPECT_EQ(forms.current_id(), 1) << "adding does not switch";
        EXPECT_TRUE(forms.select_form(3));
        EXPECT_EQ(forms.get_current_form()->geometry(), QRect(10, 20, 195, 95));
        EXPECT_FALSE(forms.select_form(2 + 40));
    }
    EXPECT_FALSE(first) << "the collection deletes its forms";
}

}  // namespace

namespace {

TEST(PageItems, ListsEndAtAZeroIdOrAfterTheirCount)
{
    page_test_app();
    probe_page page;
    QPushButton* buttons[3];
    for (int i = 0; i < 3; ++i) {
        buttons[i] = new QPushButton(&page);
        buttons[i]->setProperty("dlg_item_id", 100 + i);
    }
    const int to_zero[] = {100, 4711, 101, 0, 102};
    page.enable_dialog_items(to_zero, false);
    EXPECT_FALSE(buttons[0]->isEnabled());
    EXPECT_FALSE(buttons[1]->isEnabled()) << "a missing id is skipped";
    EXPECT_TRUE(buttons[2]->isEnabled()) << "the list ended at the 0";
    const int counted[] = {100, 101, 102};
    page.enable_dialog_items(counted, true, 2);
    EXPECT_TRUE(buttons[0]->isEnabled());
    EXPECT_TRUE(buttons[1]->isEnabled());
    page.show_dialog_items(counted, false, 3);
    for (QPushButton* b : buttons) EXPECT_TRUE(b->isHidden());
}

}  // namespace
