// The base device page's operations around the page bodies: network and
// interface nodes read and written on their own workers without the bus's
// token, the full write, the device I/O session's save at the end of a
// write, the bridge-mode text, conflicts on the bus, and what the base read
// itself takes from a device.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QPointer>

#include <atomic>
#include <cmath>
#include <functional>
#include <string>
#include <thread>

#include <QComboBox>
#include <QGroupBox>
#include <QLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QTextBlock>
#include <QTextDocument>
#include <QFont>
#include <QKeyEvent>
#include <QTest>

#include "configurator/adapters/memory_bank_adapter.h"
#include "configurator/dali/dali_utilities.h"
#include "configurator/gateways/kirt_network.h"
#include "configurator/model/device_names.h"
#include "configurator/pages/framework/gear_panels.h"
#include "configurator/pages/framework/gear_tool_panel.h"
#include "configurator/pages/framework/layout_rows.h"
#include "configurator/pages/framework/main_page.h"
#include "configurator/pages/framework/page_base.h"
#include "configurator/pages/framework/panels.h"
#include "configurator/pages/framework/tests/page_test_bench.h"
#include "configurator/profile/profile_settings.h"
#include "configurator/sending/device_send.h"
#include "configurator/settings/bus_settings.h"
#include "configurator/settings/dali2_gear_settings.h"
#include "configurator/ui/dialog_template.h"
#include "configurator/ui/layout.h"
#include "configurator/ui/picture_control.h"
#include "platform/keyboard/tests/native_control_keys.h"

namespace {

using namespace std::chrono_literals;

// A page whose bodies the test gives; each records the thread it ran on.
class probe_page : public BaseDevicePage {
public:
    // An empty function selects the default: the base class's own read for read_body, and plain
    // success for the two write bodies. A body returns 1 for success and 0 for failure, or throws
    // DCException for a bus error.
    std::function<int()> read_body, write_body, write_all_body;
    int reads = 0, writes = 0, full_writes = 0;
    std::thread::id worker;

    // Counts and notes the thread before the body runs, so that a body which fails or throws is
    // still counted. Without a body the real base read runs, which the test of the device types
    // and the identification depends on.
    int do_read_device() override
    {
        ++reads;
        worker = std::this_thread::get_id();
        return read_body ? read_body() : BaseDevicePage::do_read_device();
    }
    // Unlike the read, this never reaches the base class: without a body it only reports success.
    // What such a write puts on the bus comes from the page's own steps around the body.
    int do_write_device() override
    {
        ++writes;
        worker = std::this_thread::get_id();
        return write_body ? write_body() : 1;
    }
    // Kept apart from the normal write so that a test can tell by the two counters which one the
    // page chose. It does not note the thread.
    int do_write_all_device() override
    {
        ++full_writes;
        return write_all_body ? write_all_body() : 1;
    }
};

// Puts the page services back as they were when the test began.
class services_restore {
public:
    // Copies the whole set of hooks. The tests install lambdas that refer to their own local
    // variables, so leaving one in the global services would let a later test call into variables
    // that are gone.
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
    // The cast is unchecked, so the node must already hold settings of this class; the network
    // node gets some in the test of a failed read. Ask again after each operation and keep no
    // reference, because putting settings back may replace the object.
    BaseDALI2DeviceSettings& cells(CDALIDevice& node)
    {
        return *static_cast<BaseDALI2DeviceSettings*>(node.settings.get());
    }

    // Declared before the bench, so the hooks are saved before the bench is built and put back
    // after it is destroyed.
    services_restore restore;
    page_bench b;
};

TEST_F(DeviceOperations, ANetworkNodeIsReadAndWrittenOnAWorkerWithoutTheToken)
{
    probe_page page;
    // Device id 0 selects the network node itself and not one of its devices.
    page.activate(0, b.network);
    page.read_body = [] { return 1; };
    // Nothing serves the node: both end at once, the read as done.
    page_services().has_device_io = [](CDALIDevice&) { return false; };
    force_device_read = 1;
    // With no I/O for the node there is nothing to read, which counts as success, while a write
    // that reached nobody counts as failure. The sum of the counters below shows that neither body
    // was called.
    page.read_device();
    EXPECT_EQ(page.operation_result, 1);
    page.write_device();
    EXPECT_EQ(page.operation_result, 0);
    EXPECT_EQ(page.reads + page.writes, 0);

    // Served: both run off the user-interface thread, while another
    // operation holds the bus's token (the interface is not the devices).
    page_services().has_device_io = [](CDALIDevice& node) { return node.get_node_kind() != node_kind::device; };
    force_device_read = 0;
    // The token is taken in the name of another operation and held until both calls are over. A
    // read or write that waited for it, or was refused for lack of it, would fail the results
    // below.
    ASSERT_TRUE(b.bus->set_io_operation(true, "Background DALI commands"));
    force_device_read = 1;
    page.read_device();
    EXPECT_EQ(page.operation_result, 1);
    EXPECT_EQ(page.reads, 1);
    // A default thread id also differs from this thread's, so this line proves little by itself.
    // Together with the count of 1 above, it shows that the body ran and ran elsewhere.
    EXPECT_NE(page.worker, std::this_thread::get_id());
    // Emptied so that the write has to note its own thread and cannot pass with the one the read
    // left.
    page.worker = {};
    page.write_device();
    EXPECT_EQ(page.operation_result, 1);
    EXPECT_EQ(page.writes, 1);
    EXPECT_NE(page.worker, std::this_thread::get_id());
    // Given back before the end of the test. After that no operation may still be marked as
    // running, and the bus must have carried no frame, because the node's work goes to the
    // interface and not to the devices.
    b.bus->set_io_operation(false, {});
    EXPECT_FALSE(device_io_running.load());
    EXPECT_TRUE(b.bus->sent().empty());
}

TEST_F(DeviceOperations, AFailedNetworkReadPutsTheNetworksSettingsBack)
{
    page_services().has_device_io = [](CDALIDevice&) { return true; };
    // The network node needs settings with cells before cells() may be used on it, since that
    // helper casts without asking.
    b.network->settings = std::make_shared<BaseDALI2Gear_DeviceSettings>();
    cells(*b.network).set_parameter(6, 42);
    probe_page page;
    page.activate(0, b.network);
    // Changes the cell first and then fails, as a read does that breaks off half way. Without the
    // restore the node would keep a mix of old and new values.
    page.read_body = [&] {
        cells(*b.network).set_parameter(6, 7);
        return 0;
    };
    force_device_read = 1;
    page.read_device();
    EXPECT_EQ(page.operation_result, 0);
    // The 42 from before the read is back in place of the 7 the body wrote.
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
    // Both hooks refer to the local flag, so the test sees at once when the page clears the mark,
    // and the next write sees the new state.
    page_services().full_write_pending = [&](CDALIDevice&) { return pending; };
    page_services().clear_full_write_pending = [&](CDALIDevice&) { pending = false; };
    probe_page page;
    page.activate(b.device->id, b.network);
    // The first full write fails. If the mark were cleared before the result is known, the
    // following write would be a normal one and the device would never get the rest of its data.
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
    // The return type is written out because a body that only throws would otherwise be deduced as
    // void and would not fit the function. The exception is thrown inside the operation and must
    // come back as result 0 with a text, not escape from read_device.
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
    // Only code -1002 brings the bridge's text. This also shows that the text of the earlier
    // failures does not stay in the status after a new one.
    EXPECT_EQ(page.status_text.find(L"Tavrish"), std::wstring::npos);
}

TEST_F(DeviceOperations, ConflictsOnTheBusFailTheReadMarkTheDeviceAndRestoreItsSettings)
{
    size_t conflicts = 0;
    int clears = 0;
    // Counts how often the page empties the conflict record. The hook below answers from a local
    // variable, so the test can choose what the next read will find.
    page_services().clear_conflicts = [&](BaseDALIBusInterface&) { ++clears; };
    page_services().count_conflicts = [&](BaseDALIBusInterface&) -> std::optional<size_t> { return conflicts; };
    probe_page page;
    page.activate(b.device->id, b.network);
    cells(*b.device).set_parameter(6, 42);
    // The body itself reports success. A result of 0 in the cases below can therefore come only
    // from the conflicts counted around it.
    page.read_body = [&] {
        cells(*b.device).set_parameter(6, 7);
        return 1;
    };
    // One conflict and several have different texts, so the boundary between 1 and 2 is what the
    // two rows check.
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
        // Besides failing, the read marks the device in the tree's node flags. The mark outlives
        // the operation and goes only with a later read that finds no conflict.
        EXPECT_TRUE(b.device->node_flags & node_flag::highlight);
        EXPECT_EQ(cells(*b.device).get_parameter(6), 42) << "the read's values are dropped";
    }
    conflicts = 0;
    force_device_read = 1;
    page.read_device();
    EXPECT_EQ(page.operation_result, 1);
    EXPECT_FALSE(b.device->node_flags & node_flag::highlight) << "a clean read clears the mark";
    EXPECT_EQ(cells(*b.device).get_parameter(6), 7);
    // Two reads with conflicts and one without make three. Without the clearing, conflicts of an
    // earlier operation would be charged to the next read.
    EXPECT_EQ(clears, 3) << "the record is cleared before every read";
}

TEST_F(DeviceOperations, TheBaseReadTakesTheDeviceTypesAndTheIdentification)
{
    probe_page page;
    page.activate(b.device->id, b.network);
    // Starts without a type list, so that the list found after the read must have come from the
    // bus. No read body is set, so the base read does the work.
    b.device->clear_device_type_list();
    force_device_read = 1;
    page.read_device();
    EXPECT_EQ(page.operation_result, 1);
    EXPECT_TRUE(b.device->has_device_type_list());
    // Memory bank 0 of the gear gave its identification.
    EXPECT_TRUE(b.device->is_valid(device_valid::gtin | device_valid::firmware)) << "bank 0 read";
    // The page works on a copy of the device besides the model's own. This read puts the
    // identification into the model, and the copy stays without it.
    EXPECT_FALSE(page.device_copy->is_valid(device_valid::gtin)) << "only an identification read goes to the copy";

    // Once complete, the identification is not read again: the read sends
    // the device-type query alone.
    b.device->set_valid(device_valid::ident | device_valid::pcb | device_valid::assembly | device_valid::part_count |
                        device_valid::part_index);
    // Guards the second half of the test: if a further part were needed for a complete
    // identification, the next read would fetch the bank again and the frame check would fail for
    // the wrong reason.
    ASSERT_TRUE(b.device->is_identification_complete());
    // Forgets the frames of the first read, which did fetch the memory bank.
    b.bus->clear();
    force_device_read = 1;
    page.read_device();
    EXPECT_EQ(page.operation_result, 1);
    // (The session's quiet-mode broadcasts aside.)
    size_t to_device = 0;
    // Looks only at frames whose address byte is 0x0B, short address 5. The commands allowed there
    // are 0x99, QUERY DEVICE TYPE, and 0xA7, QUERY NEXT DEVICE TYPE; a memory read would need
    // other commands and be caught.
    for (const auto& f : b.bus->sent()) {
        if (f.type != 951 || (f.data >> 8 & 0xFF) != 0x0B) continue;
        ++to_device;
        EXPECT_TRUE((f.data & 0xFF) == 0x99 || (f.data & 0xFF) == 0xA7) << std::hex << f.data;
    }
    // Without this the loop would also pass when nothing at all was sent to the device.
    EXPECT_GT(to_device, 0u);
}

}  // namespace

namespace {

// A rich-text tool tip as its title and lines, in order.
std::vector<QString> tip_title_and_lines(const QString& tip)
{
    // Goes through a text document so that the tests compare what a user reads and not the markup.
    // Paragraph ends and line breaks inside a paragraph both end a line, and empty lines are
    // dropped, so {"title", "", "line"} gives two entries.
    QTextDocument document;
    document.setHtml(tip);
    std::vector<QString> out;
    for (const QString& line : document.toPlainText().split(QRegularExpression(QStringLiteral("[\n\u2028]"))))
        if (!line.isEmpty()) out.push_back(line);
    return out;
}

// Saves the program settings when the fixture is built and puts them back in TearDown, because
// several tests switch the build number and the "No Address" entry in the global settings.
class DeviceHeader : public DeviceOperations {
protected:
    void TearDown() override { settings() = saved_settings; }
    // A fresh page: the address list is built once per header.
    std::unique_ptr<probe_page> page_for(const device_ptr& device)
    {
        // The header is filled when the page is activated, so the device's fields must be set
        // before this call. A test may chain on the result, as the page lives to the end of that
        // statement, but it must copy a text and not keep a label.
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
    // The firmware word holds the major number in the high byte and the minor in the low one:
    // 0x0301 is 3.1, and 0xFFFF is unknown. A build of 0xFF is left out but a build of 0 is shown,
    // unlike in the panel. Gear shows its build always, a control device only with the setting.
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
    // A low half of all ones means that no serial number was written, even though the high half
    // holds a 7.
    b.device->ident_high = 7;
    b.device->ident_low = 0xFFFFFFFF;
    b.device->set_valid(device_valid::ident);
    EXPECT_EQ(shown(page_for(b.device)->info_header->serial_label()), " Not written");
    b.device->ident_low = 12345;
    b.device->oem_code = 0x0001;
    b.device->set_valid(device_valid::oem_code);
    EXPECT_EQ(shown(page_for(b.device)->info_header->serial_label()), " 12345") << "the maker's devices: low half";
    b.device->oem_code = 0x0400;
    // For other makers both halves count: 7 * 4294967296 + 12345 = 30064783417. For the maker's
    // own devices just above, the same fields give 12345.
    EXPECT_EQ(shown(page_for(b.device)->info_header->serial_label()), " " + QString::number((uint64_t{7} << 32) | 12345));
    b.device->clear_device_type_list();
    EXPECT_EQ(shown(page_for(b.device)->info_header->device_types_label()), " N/A");
}

TEST_F(DeviceHeader, ManufacturerAndArticleFollowTheTablesOemWordAndStoredArticle)
{
    // A bare device without a page or network is enough, because the texts are worked out from the
    // device's fields alone.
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
    // The OEM word picks both the name and the way the article is written: the plain number, a
    // leading B, or the number filled with zeros to seven digits, so that 1234 becomes 0001234.
    // The suffix follows in all three.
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
    // A number of -1 stands for unwritten. The validity bit is still set, so it is the value that
    // sends the lookup back to the row of type 405.
    d.article_number = -1;
    EXPECT_EQ(header_maker_texts(d).article, L"LD2-35");
    // Type 347 adds the suffix only when it names the "-HS" variant.
    d.type = 347;
    d.article_number = 88;
    // "-HS2" begins with "-HS" and is kept whole. "-X" does not, so only the number 88 remains.
    d.article_suffix = "-HS2";
    EXPECT_EQ(header_maker_texts(d).article, L"88-HS2");
    d.article_suffix = "-X";
    EXPECT_EQ(header_maker_texts(d).article, L"88");
    // The production tip of the maker's device.
    d.prod_year = 24;
    // The year is stored without its century: 24 is shown as 2024.
    d.prod_week = 12;
    d.pcb = 3;
    d.assembly = 'b';
    EXPECT_EQ(header_production_text(d), L"Year: 2024\nWeek: 12\nPCB: 3b ");
    // Week 53 counts as no week. With the identification unread as well there is nothing to tell,
    // and the text is empty. The week goes back to 12 before the last check, so there only the OEM
    // word can make it empty.
    d.prod_week = 53;
    d.ident_read = false;
    EXPECT_EQ(header_production_text(d), L"");
    d.oem_code = 0x0400;
    d.prod_week = 12;
    EXPECT_EQ(header_production_text(d), L"") << "another maker's device";
}

// A wide page widens the header: the window to the width + 6, the group
// box to the width itself; a width below the box's own is ignored.
TEST_F(DeviceHeader, SetWidthGivesTheBoxTheWidthAndTheWindowSixMore)
{
    auto page = page_for(b.device);
    DeviceInfoPage* header = page->info_header;
    auto* box = header->findChild<QGroupBox*>();
    ASSERT_TRUE(box);
    header->set_width(900);
    // Applies the layout at once. The page is not shown and no events are processed, so the sizes
    // would otherwise still be the old ones.
    header->layout()->activate();
    EXPECT_EQ(header->width(), 906);
    EXPECT_EQ(box->width(), 900);
    // A width of 20 would cut the header's own fields, so the request must leave both sizes as the
    // call before set them.
    header->set_width(20);
    header->layout()->activate();
    EXPECT_EQ(header->width(), 906) << "narrower than the box: ignored";
    EXPECT_EQ(box->width(), 900);
}

// The header is dialog 248 (377 x 55 dialog units, Tahoma 8) and stands
// at x = 117, y = 0 of a page that places it by hand; the panel is dialog
// 450 (388 x 66 dialog units, Segoe UI 9).
TEST_F(DeviceHeader, HeaderAndPanelCarryTheirTemplatesAndTheHeaderStandsAt117)
{
    struct row {
        const char* name;
        QWidget* window;
        int id, width_du, height_du;
        const char* face;
        int points;
    };
    // The header is tested in a page that places it by hand, while the panel is made directly on a
    // second page, which is its parent and destroys it.
    auto page = page_for(b.device);
    DeviceInfoPage* header = page->info_header;
    CommonDeviceMainPage main;
    auto* panel = new DeviceInfoPanel(&main, &main);
    const row rows[] = {{"header", header, 248, 377, 55, "Tahoma", 8}, {"panel", panel, 450, 388, 66, "Segoe UI", 9}};
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        // The id, face and point size are checked before the page is shown, as they belong to the
        // window from its construction. The font matters to the sizes too, because dialog units
        // are measured in it.
        EXPECT_EQ(get_dialog_template_id(r.window), r.id);
        EXPECT_EQ(r.window->font().family(), QString::fromUtf8(r.face));
        EXPECT_EQ(r.window->font().pointSize(), r.points);
    }
    page->show();
    // The position is read only after showing the page and handling its events, when the page has
    // placed its header.
    QCoreApplication::processEvents();
    EXPECT_EQ(header->pos(), QPoint(117, 0));
    // At least the template's size and not exactly it, since the controls may need more room in
    // the font in use.
    EXPECT_GE(header->width(), dialog_units_to_pixels_x(header, 377));
    EXPECT_GE(header->height(), dialog_units_to_pixels_y(header, 55));
}

TEST_F(DeviceHeader, NoAddressEntryAndItsSetChangeTheModelOnly)
{
    // With the setting off there is no entry for address 255, so the combo must show no selection
    // and not fall on some other address.
    settings().broadcast_device_address_enable = false;
    b.device->short_address = 255;
    EXPECT_EQ(page_for(b.device)->info_header->address_combo()->currentIndex(), -1) << "no entry, no selection";
    settings().broadcast_device_address_enable = true;
    b.device->short_address = 5;
    auto page = page_for(b.device);
    QComboBox* combo = page->info_header->address_combo();
    // 64 short addresses and the "No Address" entry, which stands last at index 64.
    ASSERT_EQ(combo->count(), 65);
    EXPECT_EQ(combo->currentText(), "A5");
    EXPECT_FALSE(page->info_header->set_button()->isEnabled());
    combo->setCurrentIndex(64);
    emit combo->activated(64);
    EXPECT_TRUE(page->info_header->set_button()->isEnabled());
    // Cleared just before the click, so that a frame seen afterwards could come only from the Set
    // button.
    b.bus->clear();
    page->info_header->set_button()->click();
    // Only the model drops the address. The simulated gear, asked below, still answers at 5.
    EXPECT_EQ(b.device->short_address, 255);
    EXPECT_TRUE(b.bus->sent().empty()) << "no frame for \"No Address\"";
    EXPECT_EQ(b.sim->get_short_address(), 5);
    EXPECT_FALSE(page->info_header->set_button()->isEnabled());
}

TEST_F(DeviceHeader, SetMovesTheGearToTheChosenAddressOnTheBus)
{
    auto page = page_for(b.device);
    QComboBox* combo = page->info_header->address_combo();
    // Index and short address are the same number in this list, so entry 9 is address 9.
    combo->setCurrentIndex(9);
    emit combo->activated(9);
    page->info_header->set_button()->click();
    // The gear on the simulated bus is asked as well as the model, so a Set that changed only the
    // program's own data would not pass.
    EXPECT_EQ(b.sim->get_short_address(), 9);
    EXPECT_EQ(b.device->short_address, 9);
}

TEST(FirmwareGate, OverridesFirstThenTheVersionsBothKnown)
{
    firmware_version_gate gate;
    // A version is major, minor and build in one byte each: 0x030100 is 3.1.0. The entry with the
    // id -1 ends the table, so the one for control 2 behind it is never taken, although its
    // minimum of 1 would be met.
    const firmware_version_gate::min_version table[] = {{0, 0x020000}, {1, 0x030100}, {-1, 0}, {2, 1}};
    gate.add_min_versions(table, 405);
    // As long as the device's version is unknown nothing is supported, even though the minimum is
    // already known.
    EXPECT_FALSE(gate.is_control_supported(0, 405)) << "no device version yet";
    gate.set_device_version(0x030100, 405);
    EXPECT_TRUE(gate.is_control_supported(0, 405));
    EXPECT_TRUE(gate.is_control_supported(1, 405)) << "equal to the minimum";
    EXPECT_FALSE(gate.is_control_supported(2, 405)) << "the table ends at the negative entry";
    // Minimum and device version are kept for each variant. What was entered for 405 says nothing
    // about 406.
    EXPECT_FALSE(gate.is_control_supported(0, 406)) << "another variant";
    // The override wins over the comparison: 3.1.0 is above the minimum 2.0.0, and the control is
    // still refused. Once the override is cleared the comparison decides again.
    gate.disable_feature(0, 405);
    EXPECT_FALSE(gate.is_control_supported(0, 405));
    gate.clear_feature_override(0, 405);
    EXPECT_TRUE(gate.is_control_supported(0, 405));
    // Replaces the minimum of 3.1.0 from the table by 4.0.0, which the device does not reach.
    gate.set_min_version(1, 0x040000, 405);
    EXPECT_FALSE(gate.is_control_supported(1, 405));
    CDALIDevice d;
    d.firmware = 0x0301;
    d.build = 7;
    // The firmware word moves up one byte and the build fills the lowest: 0x0301 << 8 | 7.
    EXPECT_EQ(firmware_version_gate::device_version(d), 0x030107u);
}

}  // namespace

namespace {

// A plain panel of a main page, with one button as its control 3050.
struct app_first {
    // A base class is built before the members of the class derived from it. The application
    // object therefore exists when layout_bench makes its page, as a widget cannot be built
    // without one.
    app_first() { page_test_app(); }
};
struct layout_bench : app_first {
    // Fixed sizes set by hand, because the page is never shown: a panel area 600 pixels wide and a
    // panel 30 pixels from its left edge. The expected values of the layout tests rest on these
    // two numbers. Panel and button are deleted with the page.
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
    // The area less 12 dialog units is what the width codes divide up, so all expectations follow
    // the font in use.
    const int room = 600 - margin;
    // The low four bits count twelfths: 4 is a third and 0x16 gives 6, a half. Both 0 and values
    // above twelve, such as 13, take the whole room. Code -1 is different: it runs from the
    // panel's own left edge, 30, to the end of the room.
    const struct {
        int code;
        int width;
    } cases[] = {{4, room * 4 / 12}, {12, room}, {0, room}, {13, room}, {-1, room - 30}, {0x16, room * 6 / 12}};
    for (const auto& c : cases) {
        // Back to 100 before each code, so that a code which did nothing could not pass with the
        // width of the one before. The height of 40 must stay.
        l.panel->resize(100, 40);
        l.panel->fit_panel_width(c.code);
        EXPECT_EQ(l.panel->width(), c.width) << c.code;
        EXPECT_EQ(l.panel->height(), 40);
    }
    // A stretch control fills the panel less 4 dialog units on each side.
    l.panel->fit_panel_width(12, 3050);
    const int g = l.panel->dialog_units_to_pixels_x(4), v = l.panel->dialog_units_to_pixels_y(4);
    // The button began at 50 x 20 and is now sized from the panel's new width, so the panel must
    // be resized before its stretch control is placed.
    EXPECT_EQ(l.button->geometry(), QRect(g, v, room - 2 * g, 40 - 2 * v));
    // Without a page nothing moves.
    default_panel orphan(nullptr, nullptr);
    orphan.resize(100, 40);
    orphan.fit_panel_width(4);
    EXPECT_EQ(orphan.width(), 100);
    // Without a page there is no font to measure in, and the conversion says so with -1. A caller
    // must not use that as a length.
    EXPECT_EQ(orphan.dialog_units_to_pixels_x(4), -1);
}

TEST(PanelLayout, AWeightedButtonAndASpacerShareTheRowLessTheirGaps)
{
    layout_bench l;
    l.panel->resize(300, 40);
    // Each entry has a word of flags and weight, a gap and a control id. The first word has weight
    // 1 in its low part; the id -1 makes the second entry a spacer, which only uses up its gap.
    const std::vector<control_row_entry> row = {
        {0x00200001, dialog_units(5), 3050},
        {0, dialog_units(5), -1},
    };
    layout_rect out;
    layout_control_rows(out, l.panel, row, layout_rect{0, 0, 300, 40});
    const int gap = dialog_units_to_pixels_x(l.panel, 5);
    // Both gaps come off the 300 pixels first. The button is the only item with a weight and gets
    // all that remains.
    EXPECT_EQ(l.button->width(), 300 - 2 * gap);
    EXPECT_EQ(l.button->x(), gap);
    EXPECT_EQ(l.button->y(), (40 - l.button->height()) / 2) << "centred vertically";
    // The result covers what was placed, so it begins after the first gap and not at the row's own
    // left edge.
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
    // 300 less the two gaps of 10 and the fixed 40 leaves 240. The weights are 2 for the button
    // and 1 for the spacer, so the button is 160 wide and starts at 10 + 40 + 10 = 60. The missing
    // control 4242 has no gap and no weight and so changes nothing.
    const int free = 300 - 20 - 40;
    EXPECT_EQ(l.button->geometry(), QRect(60, 0, (2 * free + 1) / 3, 40)) << "weight 2 of 3, the row's height";
    layout_control_rows(out, nullptr, two, layout_rect{0, 0, 300, 40});
    // Without a panel the result is emptied, so no rectangle from the call before is left for the
    // caller to use.
    EXPECT_EQ(out, layout_rect{});
}

// Rows stacked from the area's top: margins and the heights of the controls
// of weight 0 come off the area's height, the rest is shared by weight to
// the nearest pixel; full width takes the area's width; alignment code 0
// puts a control at the area's left edge, code 2 centres it.
TEST(PanelLayout, RowsInARectShareTheFreeHeightByWeight)
{
    page_test_app();
    QWidget dialog;
    dialog.resize(400, 300);
    // Controls are found by the property dlg_item_id among the children of the dialog. The dialog
    // owns them, and their starting geometry tells the layout the size of those that have no
    // weight.
    const auto control = [&](int id, QRect at) {
        auto* w = new QWidget(&dialog);
        w->setProperty("dlg_item_id", id);
        w->setGeometry(at);
        return w;
    };
    QWidget* fixed = control(11, QRect(50, 50, 60, 20));
    QWidget* one = control(12, QRect(0, 0, 80, 5));
    QWidget* two = control(13, QRect(0, 0, 100, 5));
    // Measured in the dialog's own font, as the layout does it. The other gaps in the rows are
    // plain pixels.
    const int du4 = dialog_units_to_pixels_y(&dialog, 4);
    const layout_rect area{10, 20, 310, 220};  // 300 x 200
    const layout_row rows[] = {
        {layout_row_word(0, 0), 3, 11},                           // 20 px high, at the left edge
        {layout_row_word(1, 0, true), dialog_units(4), 12},       // full width
        {layout_row_word(2, 2), 0, 13},                           // centred
        {layout_row_word(1, 0), 0, 4242},                         // no such control: skipped
        {layout_row_word(1, 0), 5, layout_spacer},
    };
    // Gaps of 3, 4 dialog units and 5, and the fixed control's 20 pixels, come off the 200. If 4
    // dialog units were 8 pixels, 164 would be free, and a row of weight 1 would get 33 and one of
    // weight 2 would get 66.
    const int free = 200 - (3 + du4 + 5) - 20;
    // Weights 1 + 2 + 1 + 1 = 5; each share to the nearest pixel.
    const auto share = [&](int w) { return static_cast<int>(std::lround(double(w) * free / 5)); };
    const layout_rect placed = layout_rows_in_rect(&dialog, rows, area);
    // The control leaves its old place at 50, 50: its left edge comes from the area, its top from
    // 20 plus the gap of 3. It keeps its size of 60 x 20 because its weight is 0.
    EXPECT_EQ(fixed->geometry(), QRect(10, 23, 60, 20));
    const int top1 = 23 + 20 + du4;
    EXPECT_EQ(one->geometry(), QRect(10, top1, 300, share(1)));
    const int top2 = top1 + share(1);
    // Keeps its width of 100 and is centred in the 300 of the area, so it stands at x = 110. Only
    // the height comes from the weight.
    EXPECT_EQ(two->geometry(), QRect(10 + (300 - 100) / 2, top2, 100, share(2)));
    // The missing control counts in the sum of the weights, which makes the other shares smaller,
    // but it uses no height itself: the spacer follows directly on the last control, after its gap
    // of 5.
    const int spacer_end = top2 + share(2) + 5 + static_cast<int>(std::lround(double(free) / 5));
    // Top 23 and not 20: the result starts at the first control placed, below its gap.
    EXPECT_EQ(placed, (layout_rect{10, 23, 310, spacer_end})) << "the spacer ends the result";

    // The one row of the message panel: the control takes the whole area.
    const layout_row message[] = {{layout_row_word(1, 1, true), 0, 12}};
    EXPECT_EQ(layout_rows_in_rect(&dialog, message, area), area);
    EXPECT_EQ(one->geometry(), QRect(10, 20, 300, 200));
    // The row has a weight but no control, so nothing was placed. An empty result lets the caller
    // tell this from a filled area.
    const layout_row missing[] = {{layout_row_word(1, 1, true), 0, 4242}};
    EXPECT_EQ(layout_rows_in_rect(&dialog, missing, area), layout_rect{}) << "a missing control leaves it empty";
    EXPECT_EQ(layout_rows_in_rect(nullptr, message, area), layout_rect{});
}

// The button column of four: pixel gaps, the stretch bit ignored; with all
// weights 0 the controls stack with their gaps and the rest of the area stays
// empty; weighted items share what the gaps and fixed heights leave (the
// weight of a missing control counts, its height does not).
TEST(PanelLayout, ButtonColumnOfFourStacksWithPixelGaps)
{
    page_test_app();
    QWidget dialog;
    dialog.resize(400, 300);
    const auto control = [&](int id, QRect at) {
        auto* w = new QWidget(&dialog);
        w->setProperty("dlg_item_id", id);
        w->setGeometry(at);
        return w;
    };
    // The starting positions are scattered on purpose of the check: each control must end at x =
    // 10, whatever its old x was, while the old width and height are kept.
    QWidget* a = control(21, QRect(200, 5, 80, 20));
    QWidget* b = control(22, QRect(0, 0, 90, 30));
    QWidget* c = control(23, QRect(7, 7, 100, 10));
    QWidget* d = control(24, QRect(0, 0, 60, 15));
    const layout_rect area{10, 20, 310, 220};  // 300 x 200

    // Each top is the end of the control above plus the gap: 20 + 3 = 23, 43 + 5 = 48, 78 + 2 = 80
    // and 90 + 4 = 94.
    layout_button_column_of_4(&dialog, {{{0, 3, 21}, {0, 5, 22}, {0, 2, 23}, {0, 4, 24}}}, area);
    EXPECT_EQ(a->geometry(), QRect(10, 23, 80, 20));
    EXPECT_EQ(b->geometry(), QRect(10, 48, 90, 30));
    EXPECT_EQ(c->geometry(), QRect(10, 80, 100, 10));
    EXPECT_EQ(d->geometry(), QRect(10, 94, 60, 15)) << "the column ends at 109, the area at 220";

    // Gaps 2 + 5 + 3 + 0 = 10, fixed 10 (control 23), free 180, weights
    // 1 + 1 + 0 + 2 = 4: a share of weight 1 is 45 pixels.
    a->setGeometry(200, 5, 80, 20);
    // The second item is a spacer, the third is centred by its flag and has no weight, and the
    // fourth names a control that does not exist. Its weight of 2 still takes half of the free
    // height, which stays empty.
    layout_button_column_of_4(&dialog,
                              {{{layout_stretch | 1, 2, 21}, {1, 5, layout_spacer}, {0x20000, 3, 23}, {2, 0, 4242}}},
                              area);
    EXPECT_EQ(a->geometry(), QRect(10, 22, 80, 45)) << "its share of the height, its own width";
    // After the spacer: 22 + 45 + 5 + 45 = 117; control 23 three lower,
    // centred across the area: (10 + 310) / 2 - 100 / 2 = 110.
    EXPECT_EQ(c->geometry(), QRect(110, 120, 100, 10));
    // Without a window the call must simply return.
    layout_button_column_of_4(nullptr, {{{0, 3, 21}, {0, 5, 22}, {0, 2, 23}, {0, 4, 24}}}, area);
}

TEST(PanelLayout, AccessorsWithoutPageOrNetworkThrowOrAnswerEmpty)
{
    page_test_app();
    // A panel with neither page nor parent. Questions that need a device or a network throw, while
    // the two that have a neutral answer give 0 and false.
    default_panel orphan(nullptr, nullptr);
    EXPECT_THROW(orphan.selected_device(), std::runtime_error);
    EXPECT_THROW(orphan.get_network_or_throw(), std::runtime_error);
    EXPECT_EQ(orphan.get_device_id(), 0u);
    EXPECT_FALSE(orphan.is_current_panel());
    layout_bench l;
    // Written as try and catch because the code inside the exception is checked too. The bench's
    // page was never activated and so has no network, which is told apart from having no page by
    // another exception and the code -1001.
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
    // 0 tells the collection that there is no template for the id. show_form then has to refuse
    // the id without calling create_sub_form.
    int get_dialog_id(int id) override { return id >= 1 && id <= 3 ? 600 + id : 0; }
    // The form is made without a parent. The collection puts it into its host window, keeps it for
    // later calls and deletes it in the end, so nothing here may delete it.
    QWidget* create_sub_form(int id) override
    {
        ++made;
        auto* form = new QWidget;
        form->setObjectName(QString("form_%1").arg(id));
        form->resize(100, 50);
        return form;
    }
    // Activation is written with a plus and deactivation with a minus, so that one string shows
    // both the order and the number of calls.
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
    // Becomes null by itself when the widget is deleted. It stands outside the inner block so that
    // it can still be asked after the collection is gone.
    QPointer<QWidget> first;
    {
        // The collection ends with this block, before the host window does. The deletion seen
        // afterwards is therefore the collection's own work and not that of the parent widget.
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
        // Going back to form 1 finds the widget made before. The number made stays at 2, and
        // anything entered in the form would still be there.
        EXPECT_TRUE(forms.show_form(1));
        EXPECT_EQ(forms.get_current_form(), first.data());
        EXPECT_EQ(forms.made, 2) << "a form is kept once made";
        // The current id again: deactivated and activated, nothing hidden.
        forms.log.clear();
        forms.refresh_current_form();
        // Leaving comes before entering. A form that stores in the first call and loads in the
        // second depends on this order.
        EXPECT_EQ(forms.log, "-form_1 +form_1 ");
        EXPECT_FALSE(first->isHidden());
        // add_form places in the host rectangle as it stands, fitted.
        forms.host_rect = QRect(10, 20, 200, 100);
        forms.fit = true;
        EXPECT_TRUE(forms.add_form(3, &host, 603));
        EXPECT_EQ(forms.current_id(), 1) << "adding does not switch";
        EXPECT_TRUE(forms.select_form(3));
        // Fitting leaves 5 pixels free at the right and at the bottom: 200 - 5 by 100 - 5, in
        // place of the form's own size of 100 x 50.
        EXPECT_EQ(forms.get_current_form()->geometry(), QRect(10, 20, 195, 95));
        // Id 42 was never added. Selecting works only among the forms the collection already has.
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
    // 4711 belongs to no control and must not stop the walk, while the 0 must: the 102 behind it
    // is not reached.
    const int to_zero[] = {100, 4711, 101, 0, 102};
    page.enable_dialog_items(to_zero, false);
    EXPECT_FALSE(buttons[0]->isEnabled());
    EXPECT_FALSE(buttons[1]->isEnabled()) << "a missing id is skipped";
    EXPECT_TRUE(buttons[2]->isEnabled()) << "the list ended at the 0";
    const int counted[] = {100, 101, 102};
    // This list has no 0 at its end, so the count is what keeps the call inside the array. With 2
    // only the first two buttons are touched.
    page.enable_dialog_items(counted, true, 2);
    EXPECT_TRUE(buttons[0]->isEnabled());
    EXPECT_TRUE(buttons[1]->isEnabled());
    page.show_dialog_items(counted, false, 3);
    for (QPushButton* b : buttons) EXPECT_TRUE(b->isHidden());
}

}  // namespace

namespace {

// ---- the identity header's firmware dialog ----

TEST_F(DeviceHeader, TheFirmwareDialogOpensOnlyForADeviceOfAFirmwareFamily)
{
    // Taken before the hook is replaced and put back at the end, as the hook refers to local
    // variables of this test.
    const auto saved = page_services().open_firmware_update;
    int opened = 0, address = -1;
    page_services().open_firmware_update = [&](QWidget&, const std::shared_ptr<CDALIDevice>&, int a, int, int) {
        ++opened;
        address = a;
        return true;
    };
    b.device->type = 0;  // no family
    // A type of no firmware family must be refused before the hook is called, so the counter stays
    // at 0.
    page_for(b.device)->info_header->open_firmware_update();
    EXPECT_EQ(opened, 0) << "a device of no firmware family gets no dialog";
    b.device->type = 257;
    b.device->ident_read = true;
    page_for(b.device)->info_header->open_firmware_update();
    EXPECT_EQ(opened, 1);
    EXPECT_EQ(address, 5);
    // The hook returned true, which means that an update was started. The version known so far may
    // then be out of date, so the flag is dropped.
    EXPECT_FALSE(b.device->ident_read) << "an update was started: the identification is read again";
    page_services().open_firmware_update = saved;
}

// ---- the device information panel (panel 2) ----

class InfoPanel : public DeviceHeader {
protected:
    // The base fixture comes first, as it sets the page services the page is activated with. The
    // panel is a child of the page and is destroyed with it.
    void SetUp() override
    {
        DeviceHeader::SetUp();
        page = std::make_unique<CommonDeviceMainPage>();
        page->activate(b.device->id, b.network);
        panel = new DeviceInfoPanel(page.get(), page.get());
    }
    // Fills the panel again from the model. The panel takes over changed device fields only when
    // it is loaded, so each test calls this after changing them.
    QString load()
    {
        panel->load_from_settings(0);
        return panel->firmware_label()->text();
    }
    // Chooses by address and not by position, then emits activated as a user's choice would. The
    // Set button is brought up to date by that signal.
    void choose(int address)
    {
        QComboBox* combo = panel->address_combo();
        combo->setCurrentIndex(combo->findData(address));
        emit combo->activated(combo->currentIndex());
    }
    std::unique_ptr<CommonDeviceMainPage> page;
    DeviceInfoPanel* panel = nullptr;
};

// A double click on the firmware version opens the firmware dialog for the
// shown device; only with the left Ctrl key seen held for every device
// (255). The keys as the keyboard reports them (X11 key symbols with their
// key codes, Windows scan codes with the extended bit for the right key);
// a Ctrl key whose press the program never saw has no known side and
// broadcasts nothing.
TEST_F(InfoPanel, OnlyTheLeftCtrlKeySendsTheFirmwareToEveryDevice)
{
    const auto saved = page_services().open_firmware_update;
    std::vector<int> opened;
    // Keeps the address of each call. Comparing the whole list later shows both the right address
    // and that one double click opens one dialog.
    page_services().open_firmware_update = [&](QWidget&, const std::shared_ptr<CDALIDevice>&, int a, int, int) {
        opened.push_back(a);
        return true;
    };
    b.device->type = 257;
    page->show();
    panel->show(true);
    QLabel* firmware = panel->firmware_label();
    // Each Ctrl key of a known side, then a Ctrl key whose side no key
    // event told (the double click's modifier alone).
    const native_control_key* keys[] = {&native_control_keys[0], &native_control_keys[1], &native_control_keys[2],
                                        &native_control_keys[3], nullptr};
    for (const native_control_key* k : keys) {
        SCOPED_TRACE(k ? k->name : "a Ctrl key of no known side");
        // Only a key known to be the left one gives 255. The right key and a modifier of unknown
        // side fall back to address 5, the narrower choice, since 255 would send the firmware to
        // every device.
        const int address = k && k->left ? 255 : 5;
        opened.clear();
        // The click alone carries only the modifier, which does not tell left from right. The
        // native press before it supplies the side, and the release after it keeps one row's key
        // from counting in the next.
        if (k) send_control_key(*firmware, *k, true);
        QTest::mouseDClick(firmware, Qt::LeftButton, Qt::ControlModifier);
        if (k) send_control_key(*firmware, *k, false);
        EXPECT_EQ(opened, std::vector<int>{address});
    }
    // No key: the shown device.
    opened.clear();
    QTest::mouseDClick(firmware, Qt::LeftButton);
    EXPECT_EQ(opened, std::vector<int>{5});
    page_services().open_firmware_update = saved;
}

TEST_F(InfoPanel, FirmwareVersionKindAndGtinAsThePanelShowsThem)
{
    // The panel shows the build as the header does (gear always, other
    // classes only with the profile switch), and never a build of 0.
    struct row {
        int device_class;
        bool build_for_all;
        int32_t firmware;
        uint8_t build;
        const char* text;
    };
    // The rows differ from the header's in one point: gear with build 0 shows 3.1 here and 3.1.0
    // there. A class other than gear, such as 4 in the last row, hides its build of 9 while the
    // setting is off.
    const row rows[] = {
        {device_class::control_gear, false, 0xFFFF, 0xFF, " ?.?"},
        {device_class::control_gear, false, 0x0301, 0, " 3.1"},
        {device_class::control_gear, false, 0x0301, 0xFF, " 3.1"},
        {device_class::control_gear, false, 0x0301, 4, " 3.1.4"},
        {device_class::dali2_control_device, false, 0x0301, 4, " 3.1"},
        {device_class::dali2_control_device, true, 0x0301, 4, " 3.1.4"},
        {device_class::dali2_control_device, true, 0x0301, 0, " 3.1"},
        {4, false, 0x0207, 9, " 2.7"},
    };
    for (const row& r : rows) {
        settings().show_build_number_of_control_devices = r.build_for_all;
        b.device->device_class = r.device_class;
        b.device->firmware = r.firmware;
        b.device->build = r.build;
        EXPECT_EQ(load(), r.text) << r.device_class << " " << r.firmware << " " << int(r.build);
    }
    settings().show_build_number_of_control_devices = false;
    b.device->device_class = device_class::control_gear;
    load();
    EXPECT_EQ(panel->kind_label()->text(), " Control Gear");
    EXPECT_TRUE(panel->gtin_edit()->text().isEmpty()) << "no GTIN read: empty";
    b.device->gtin = 4260000080010;
    // The number alone is not enough; the validity bit says that it was read.
    b.device->set_valid(device_valid::gtin);
    load();
    EXPECT_EQ(panel->gtin_edit()->text(), "4260000080010");
    EXPECT_EQ(panel->device_types_label()->text(), " N/A") << "gear without a type list";
    b.device->device_class = device_class::dali2_control_device;
    load();
    EXPECT_EQ(panel->device_types_label()->text(), " -") << "a control device without a type list";
    EXPECT_EQ(panel->kind_label()->text(), " Control Device");
}

// A read type list that names no type shows an empty field in header and
// panel; a list never read shows "N/A" (the panel: "-" for a control
// device).
TEST_F(InfoPanel, AnEmptyTypeListShowsAnEmptyField)
{
    struct row {
        const char* name;
        int device_class;
        bool list_read;
        const char *header, *panel;
    };
    // The panel and the header part only in the last row: a control device that was never asked
    // shows a dash in the panel and N/A in the header.
    const row rows[] = {
        {"gear, empty list", device_class::control_gear, true, "", ""},
        {"control device, empty list", device_class::dali2_control_device, true, "", ""},
        {"gear, no list", device_class::control_gear, false, " N/A", " N/A"},
        {"control device, no list", device_class::dali2_control_device, false, " N/A", " -"},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        b.device->device_class = r.device_class;
        // An empty list that was read and a list that was never read hold the same types, namely
        // none. Only the validity bit tells them apart, so the second case clears that bit and
        // does not set an empty list.
        if (r.list_read)
            b.device->set_device_type_list({});
        else
            b.device->validity.clear_bits_from_mask(device_valid::device_types);
        auto header_page = page_for(b.device);
        load();
        EXPECT_EQ(shown(header_page->info_header->device_types_label()).toStdString(), r.header);
        EXPECT_EQ(panel->device_types_label()->text().toStdString(), r.panel);
    }
}

// OEM word 0xFF01 shows the brand picture right beside the manufacturer,
// with the manufacturer's height, and narrows the manufacturer by the
// picture's width; other devices hide it and the field keeps its width.
TEST_F(InfoPanel, TheBrandPictureStandsBesideTheManufacturerAndNarrowsIt)
{
    b.device->set_valid(device_valid::oem_code);
    // The panel is not shown here, so each layout inside it has to be activated by hand after a
    // load. Otherwise the positions would be those of the state before.
    const auto laid_out = [&] {
        load();
        panel->resize(600, panel->sizeHint().height());
        panel->layout()->activate();
        for (QLayout* l : panel->findChildren<QLayout*>()) l->activate();
    };
    b.device->oem_code = 0x0001;
    laid_out();
    QLabel* maker = panel->manufacturer_label();
    QLabel* brand = panel->brand_picture();
    EXPECT_TRUE(brand->isHidden());
    // The width without the picture, taken as the measure for the second half of the test.
    // Comparing with the article field makes sure that it is not already narrowed.
    const int full = maker->width();
    EXPECT_EQ(full, panel->article_label()->width()) << "the field's own width";

    b.device->oem_code = 0xFF01;
    laid_out();
    ASSERT_FALSE(brand->isHidden());
    ASSERT_GT(brand->width(), 0);
    EXPECT_EQ(brand->x(), maker->x() + maker->width()) << "right beside the manufacturer";
    EXPECT_EQ(brand->y(), maker->y());
    EXPECT_EQ(brand->height(), maker->height());
    // Field and picture together fill the width the field had alone, so nothing to the right of
    // them moves.
    EXPECT_EQ(maker->width(), full - brand->width()) << "narrowed by the picture";
}

TEST_F(InfoPanel, DaliVersionByTheVersionByte)
{
    // Before the validity bit is set, the byte in the device means nothing and is not interpreted.
    EXPECT_EQ(dali_version_text(*b.device), L"unknown");
    b.device->set_valid(device_valid::version_number);
    // From version 2 on, the byte holds the major number above two bits of minor number: 2 << 2 |
    // 0 = 8 is V2.0 and 9 is V2.1. 1 is the older form. 2 and 11 match no known version.
    const std::pair<uint8_t, const wchar_t*> rows[] = {
        {1, L"V1"}, {2, L"Not valid"}, {8, L"V2.0"}, {9, L"V2.1"}, {11, L"Not valid"}};
    for (const auto& [byte, text] : rows) {
        b.device->version_number = byte;
        EXPECT_EQ(dali_version_text(*b.device), text) << int(byte);
    }
}

TEST_F(InfoPanel, TheProductionTipOfAMakersDeviceNeedsAReadIdentificationOrAWeek)
{
    b.device->oem_code = 0x1;
    b.device->prod_week = 53;
    b.device->ident_read = false;
    load();
    // Week 53 stands for no week and the identification was not read, so there would be nothing
    // true to show.
    EXPECT_TRUE(panel->manufacturer_label()->toolTip().isEmpty());
    b.device->prod_week = 12;
    b.device->prod_year = 24;
    b.device->pcb = 3;
    b.device->assembly = 'b';
    // The identification is still marked as not read; the week of 12 alone is enough to bring up
    // the tip. The panel writes HW where the header's text has PCB.
    load();
    EXPECT_EQ(tip_title_and_lines(panel->manufacturer_label()->toolTip()),
              (std::vector<QString>{"Manufacturing info", "Year: 2024", "Week: 12", "HW: 3b "}));
}

// The manufacturer's tip of header and panel is titled "Manufacturing info"
// (bold, no icon) above the production lines and at most 200 pixels wide.
TEST_F(InfoPanel, TheManufacturerTipIsTitledManufacturingInfoInHeaderAndPanel)
{
    b.device->oem_code = 0x1;
    b.device->set_valid(device_valid::oem_code);
    b.device->prod_week = 12;
    b.device->prod_year = 24;
    b.device->pcb = 3;
    b.device->assembly = 'b';
    load();
    auto header_page = page_for(b.device);
    // Both tips are taken from the same device, so one loop can hold header and panel to the same
    // rules.
    const std::pair<const char*, QString> tips[] = {
        {"header", header_page->info_header->manufacturer_label()->toolTip()},
        {"panel", panel->manufacturer_label()->toolTip()}};
    for (const auto& [where, tip] : tips) {
        SCOPED_TRACE(where);
        ASSERT_FALSE(tip.isEmpty());
        QTextDocument document;
        document.setHtml(tip);
        // The document may begin with empty blocks, which are passed over to reach the title.
        QTextBlock first = document.begin();
        while (first.isValid() && first.text().isEmpty()) first = first.next();
        ASSERT_TRUE(first.isValid());
        // A line break inside a paragraph is stored as the character U+2028 and not as a new
        // block. Only the part before the first one is the title.
        EXPECT_EQ(first.text().section(QChar(0x2028), 0, 0), QStringLiteral("Manufacturing info"));
        EXPECT_GE(first.begin().fragment().charFormat().fontWeight(), int(QFont::Bold)) << "the title in bold";
        EXPECT_FALSE(tip.contains(QStringLiteral("<img"))) << "no icon";
        // Switches off wrapping to a given width, so the ideal width below is the one the tip
        // itself asks for. The document adds its margin on both sides, which the limit allows for.
        document.setTextWidth(-1);
        EXPECT_LE(document.idealWidth(), 200.0 + 2 * document.documentMargin()) << "at most 200 pixels wide";
    }
    // Another maker's device: no tip at all.
    b.device->oem_code = 0x0400;
    load();
    EXPECT_TRUE(panel->manufacturer_label()->toolTip().isEmpty());
    EXPECT_TRUE(page_for(b.device)->info_header->manufacturer_label()->toolTip().isEmpty());
}

TEST_F(InfoPanel, ASocketsSerialAndGtinAndADatedTypesProductionComeFromItsBanks)
{
    b.device->type = 427;
    load();
    // Type 427 takes its serial number and GTIN from memory bank 1, so both are missing as long as
    // the device's settings do not hold that bank.
    EXPECT_EQ(panel->serial_label()->text(), " N/A") << "bank 1 not read";
    EXPECT_TRUE(panel->gtin_edit()->text().isEmpty());
    // Asks for the bank in the device's settings to fill its cells directly, without a read from
    // the bus.
    DALI2MemoryBank* bank1 = memory_bank_adapter(1, b.device->settings.get()).get_settings_bank(true);
    ASSERT_NE(bank1, nullptr);
    // Cells 3 to 8 hold the GTIN and 9 to 16 the serial number, highest byte first. With only the
    // last cell of each set, 7 in cell 8 and 0x2A in cell 16, the values are 7 and 42. The other
    // cells are given zeros because a number needs all its cells known.
    for (unsigned cell = 3; cell <= 16; ++cell) (*bank1)[cell] = optional_byte(static_cast<uint8_t>(cell == 16 ? 0x2A : 0));
    (*bank1)[8] = optional_byte(0x07);
    load();
    EXPECT_EQ(panel->serial_label()->text(), " 42");
    EXPECT_EQ(panel->gtin_edit()->text(), "7");

    b.device->type = 432;
    b.device->oem_code = 0x1;
    DALI2MemoryBank* bank0 = memory_bank_adapter(0, b.device->settings.get()).get_settings_bank(true);
    ASSERT_NE(bank0, nullptr);
    (*bank0)[19] = optional_byte(2);
    (*bank0)[20] = optional_byte(1);
    (*bank0)[163] = optional_byte(0x80 | 17);  // day 17, year + 16
    (*bank0)[164] = optional_byte(0x93);      // month 3, year + 9
    // The year is put together from both date cells: 2000 + 16 + 9 = 2025. The hardware version
    // comes from cells 19 and 20.
    EXPECT_EQ(panel_production_text(*b.device), L"Production date: 17.3.2025\nHW: 2.1");
    load();
    const std::vector<QString> dated{"Manufacturing info", "Production date: 17.3.2025", "HW: 2.1"};
    EXPECT_EQ(tip_title_and_lines(panel->manufacturer_label()->toolTip()), dated);
    // A needed cell no longer known: the tip keeps what it said.
    (*bank0)[164].reset();
    // With the month cell unknown no date can be formed, and the load leaves the tip as it was. It
    // is neither emptied nor filled with a part of the date.
    load();
    EXPECT_EQ(tip_title_and_lines(panel->manufacturer_label()->toolTip()), dated);
}

// The panel's name is the catalogue's type name (flag 8), with the variant
// (flag 4) for the types the catalogue lists for it.
TEST_F(InfoPanel, TheNameAsksForTheVariantOfTheListedTypes)
{
    device_name_services saved = name_services();
    // The catalogue hooks are a global of their own, which the fixture does not put back. The
    // destructor does it even when an ASSERT leaves the test early.
    struct restore {
        device_name_services& to;
        device_name_services was;
        ~restore() { to = was; }
    } back{name_services(), saved};
    // Stands in for the catalogue and gives back the flags it was asked with, so the label shows
    // which question the panel put.
    name_services().network_display_name = [](std::wstring& out, const device_ptr&, int flags) {
        out = L"flags " + std::to_wstring(flags);
        return true;
    };
    // Starts with -1, which fits no type, and is read at each call. Setting it to 342 later makes
    // the same device a listed one.
    int listed_type = -1;
    name_services().has_name_flag_type = [&](const CDALIDevice& d) { return d.type == listed_type; };
    b.device->type = 342;
    load();
    EXPECT_EQ(panel->name_label()->text(), " flags 8");
    listed_type = 342;
    load();
    // The type name and the variant together: 8 + 4 = 12.
    EXPECT_EQ(panel->name_label()->text(), " flags 12");
}

// A device the catalogue has no name for shows no name, in the header as in
// the panel; a network node shown without a device is named by its own name.
TEST_F(InfoPanel, ADeviceTheCatalogueHasNoNameForShowsNone)
{
    // Keeps both sets of hooks, as the test replaces one in each. The members are filled when the
    // object is made, so it has to come before the assignments.
    struct restore {
        device_name_services names = name_services();
        network_services hooks = network_hooks();
        ~restore()
        {
            name_services() = names;
            network_hooks() = hooks;
        }
    } back;
    name_services().network_display_name = [](std::wstring& out, const device_ptr&, int) {
        out.clear();
        return false;
    };
    // The default name is emptied as well, so that no other source can supply a name in place of
    // the catalogue.
    network_hooks().default_device_name = [](const CDALIDevice&) { return std::wstring(); };
    // The device has a name of its own in the model, which must not be shown in place of the
    // missing catalogue name.
    b.device->name = L"Flur links";
    load();
    EXPECT_TRUE(panel->name_label()->text().isEmpty());
    EXPECT_TRUE(panel->name_label()->toolTip().isEmpty());
    EXPECT_TRUE(page_for(b.device)->info_header->name_label()->text().isEmpty());

    CommonDeviceMainPage network_page;
    network_page.activate(0, b.network);
    auto* node_panel = new DeviceInfoPanel(&network_page, &network_page);
    b.network->name = L"Linie 1";
    node_panel->load_from_settings(0);
    // The hooks still give nothing here. For a network node the name comes straight from the node,
    // so it is shown all the same.
    EXPECT_EQ(node_panel->name_label()->text(), " Linie 1");
}

// A network node shown without a device names the maker its interface
// reported (the bus settings' vendor name, validity bit 1), else none; the
// panel writes an article of OEM code 0x1402 as "AC" and the number alone.
TEST_F(InfoPanel, TheNodesMakerFromItsBusSettingsAndTheArticleOfOemCode1402)
{
    CommonDeviceMainPage network_page;
    network_page.activate(0, b.network);
    auto* node_panel = new DeviceInfoPanel(&network_page, &network_page);
    // Held here as well as by the network, so that the validity bit can be set later on the same
    // object.
    auto bus = std::make_shared<DALIBusSettings>();
    bus->vendor_name = L"Lineavia";
    b.network->settings = bus;
    node_panel->load_from_settings(0);
    EXPECT_TRUE(node_panel->manufacturer_label()->text().isEmpty()) << "a name not marked as read";
    // The name was there before; only the mark that it was read is new. The panel takes it over at
    // the next load.
    bus->set_valid(bus_settings_valid::vendor_name);
    node_panel->load_from_settings(0);
    EXPECT_EQ(node_panel->manufacturer_label()->text(), " Lineavia");

    b.device->oem_code = 0x1402;
    b.device->article_number = 4711;
    b.device->article_suffix = "-X";
    b.device->set_valid(device_valid::oem_code | device_valid::article_number | device_valid::article_suffix);
    load();
    // The suffix is stored and valid and still left out for this OEM code.
    EXPECT_EQ(panel->article_label()->text(), " AC4711");
}

// Gear the panel has no row for: the maker empty and "N/A", then the
// {article number, type} list (the maker's own article: maker "Tavrish"),
// then the {article text, type} list, and last the catalogue's article text
// of the device; each is asked only while the ones before named nothing.
TEST_F(InfoPanel, AGearArticleByTheListsThenTheCatalogueText)
{
    // A reference to the global hook itself, so assigning to it changes what the panel asks. The
    // old one is put back in the last line.
    auto& catalogue = name_services().catalogue_article_text;
    const auto saved = catalogue;
    // Each type comes once with an empty catalogue and once with a text. For 7101 and 7120 the
    // text changes nothing because a list has already answered; for 9999 it takes the place of
    // N/A. Only the number list also names a maker.
    const struct {
        int type;
        const wchar_t* catalogue_text;
        const char* article;
        const char* maker;
    } cases[] = {
        {7101, L"", " 7101", " Tavrish"},
        {7101, L"LM-7101", " 7101", " Tavrish"},
        {7120, L"", " DA-7120", ""},
        {7120, L"LM-X", " DA-7120", ""},
        {9999, L"", " N/A", ""},
        {9999, L"LM-9", " LM-9", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.type);
        // The text is copied into the lambda, which then depends on nothing in the table.
        catalogue = [text = std::wstring(c.catalogue_text)](const CDALIDevice&) { return text; };
        b.device->device_class = device_class::control_gear;
        b.device->type = c.type;
        load();
        EXPECT_EQ(panel->article_label()->text().toStdString(), c.article);
        EXPECT_EQ(panel->manufacturer_label()->text().toStdString(), c.maker);
    }
    catalogue = saved;
}

// A display or cloud gateway shows the firmware text it told (the first
// text of its feature record 4), also on the page of one of its lines;
// other nodes show their firmware word.
TEST_F(InfoPanel, AGatewayShowsItsOwnFirmwareText)
{
    auto display = std::make_shared<KIRT_Websocket_DALI_Network>();
    display->first_text = "1.14.0/r";
    // The display also has a firmware word, which would read 3.1. This shows that the text is
    // preferred to it.
    display->firmware = 0x0301;
    auto line = std::make_shared<KIRT_Websocket_Line>(0);
    line->set_parent(display);
    // The line is linked both ways, as a child of the display and in its list of lines. It has no
    // firmware text of its own and gets the one shown from its parent.
    display->get_lines().push_back(line);
    auto cloud = std::make_shared<KIRT_Tavrish_Cloud_DALI_Network>();
    // The text holds a letter outside ASCII, so it also shows that the bytes are read as UTF-8.
    cloud->first_text = "2.0.5/t\u00e9";
    const struct {
        std::shared_ptr<CDALINetwork> network;
        QString firmware;
    } cases[] = {{display, " 1.14.0/r"}, {line, " 1.14.0/r"}, {cloud, QString::fromUtf8(" 2.0.5/t\u00e9")}};
    for (const auto& c : cases) {
        CommonDeviceMainPage network_page;
        network_page.activate(0, c.network);
        auto* node_panel = new DeviceInfoPanel(&network_page, &network_page);
        node_panel->load_from_settings(0);
        EXPECT_EQ(node_panel->firmware_label()->text(), c.firmware) << c.network->type;
    }
    b.device->firmware = 0x0301;
    b.device->build = 4;
    EXPECT_EQ(load(), " 3.1.4") << "a device its firmware word";
}

// Gear in neither the built-in rows nor the article-number list shows the
// catalogue's article of its type, when the catalogue has one; an article
// from the list comes first. The header keeps "N/A".
TEST_F(InfoPanel, GearWithoutARowShowsTheCatalogueArticle)
{
    auto& hook = name_services().catalogue_article_text;
    const auto saved = hook;
    // Answers for 7205 too, although the article-number list knows that type. Otherwise the last
    // check could not tell which of the two was asked first.
    hook = [](const CDALIDevice& d) { return d.type == 9999 || d.type == 7205 ? std::wstring(L"C-77") : std::wstring(); };
    b.device->device_class = device_class::control_gear;
    b.device->type = 9999;
    load();
    EXPECT_EQ(panel->article_label()->text(), " C-77");
    EXPECT_TRUE(panel->manufacturer_label()->text().isEmpty());
    EXPECT_EQ(page_for(b.device)->info_header->article_label()->text(), " N/A") << "the header has no such step";
    b.device->type = 9998;
    load();
    // The maker's row, the number list and the catalogue all fail for 9998, and only then N/A
    // remains.
    EXPECT_EQ(panel->article_label()->text(), " N/A") << "nothing in the catalogue either";
    b.device->type = 7205;
    load();
    EXPECT_EQ(panel->article_label()->text(), " 7205") << "the article-number list first";
    hook = saved;
}

// The panel shows no stored article for OEM code 0x0F02: the device keeps
// the article it shows without one. The header writes number and suffix.
TEST_F(InfoPanel, OemCode0F02ShowsNoStoredArticle)
{
    b.device->device_class = device_class::control_gear;
    b.device->type = 405;
    b.device->oem_code = 0x0F02;
    b.device->set_valid(device_valid::oem_code);
    load();
    // The article shown without a stored one is the measure for the next load. Comparing with it
    // leaves open which table supplies the text.
    const QString without = panel->article_label()->text();
    b.device->article_number = 1234;
    b.device->article_suffix = "-S";
    b.device->set_valid(device_valid::article_number | device_valid::article_suffix);
    load();
    EXPECT_EQ(panel->article_label()->text(), without);
    EXPECT_NE(panel->article_label()->text(), " 1234-S");
    // The same fields in the header do give number and suffix, so the values are valid and it is
    // the panel that leaves them out.
    EXPECT_EQ(page_for(b.device)->info_header->article_label()->text(), " 1234-S");
    b.device->oem_code = 0x0302;  // another firm: number and suffix
    load();
    EXPECT_EQ(panel->article_label()->text(), " 1234-S");
}

TEST_F(InfoPanel, WithoutADeviceItDescribesTheNetworkNodeAndHidesTheAddress)
{
    CommonDeviceMainPage network_page;
    network_page.activate(0, b.network);
    auto* node_panel = new DeviceInfoPanel(&network_page, &network_page);
    b.network->name = L"Linie 1";
    node_panel->load_from_settings(0);
    // A network node has no short address, so the combo, its button and the kind of device are
    // hidden and not only disabled.
    EXPECT_TRUE(node_panel->address_combo()->isHidden());
    EXPECT_TRUE(node_panel->set_button()->isHidden());
    EXPECT_TRUE(node_panel->kind_label()->isHidden());
    EXPECT_FALSE(node_panel->name_label()->text().isEmpty());
    EXPECT_TRUE(node_panel->manufacturer_label()->text().isEmpty()) << "no device: no maker from the tables";
    // This page was never activated. The panel must still load without failing and then locks its
    // address combo.
    CommonDeviceMainPage nothing;
    auto* empty_panel = new DeviceInfoPanel(&nothing, &nothing);
    empty_panel->load_from_settings(0);
    EXPECT_FALSE(empty_panel->address_combo()->isEnabled()) << "neither device nor network";
}

TEST_F(InfoPanel, SetOrSwapByTheChosenAddressAndTheSetMovesTheGear)
{
    // A second gear in the model at address 7, needed for the Swap case. It is added before the
    // load, so that the panel knows the address is taken.
    auto other = b.network->get_or_add_sub_device(0, 7, device_class::control_gear);
    other->short_address = 7;
    load();
    EXPECT_EQ(panel->address_combo()->currentData().toInt(), 5);
    EXPECT_FALSE(panel->set_button()->isEnabled());
    choose(5);
    // The caption depends on who holds the chosen address: another device makes it Swap, a free
    // address or the device's own makes it Set. With its own address there is nothing to do, and
    // the button stays off.
    EXPECT_EQ(panel->set_button()->text(), "Set");
    EXPECT_FALSE(panel->set_button()->isEnabled()) << "the device's own address";
    choose(7);
    EXPECT_EQ(panel->set_button()->text(), "Swap");
    EXPECT_TRUE(panel->set_button()->isEnabled());
    choose(9);
    EXPECT_EQ(panel->set_button()->text(), "Set");
    EXPECT_TRUE(panel->set_button()->isEnabled());
    panel->set_button()->click();
    EXPECT_EQ(b.sim->get_short_address(), 9);
    EXPECT_EQ(b.device->short_address, 9);
    // After the move 9 is the device's own address, so the chosen entry no longer asks for a
    // change.
    EXPECT_FALSE(panel->set_button()->isEnabled());
}

TEST_F(InfoPanel, NoAddressChangesTheModelOnlyAndDisablingClearsTheFields)
{
    settings().broadcast_device_address_enable = true;
    load();
    // The entry exists only because of the setting above. Without it the choice of 255 would find
    // nothing and clear the selection.
    ASSERT_GE(panel->address_combo()->findData(255), 0);
    choose(255);
    b.bus->clear();
    panel->set_button()->click();
    // Only the model changes: the gear itself keeps address 5, as the check below on the simulated
    // bus shows.
    EXPECT_EQ(b.device->short_address, 255);
    EXPECT_TRUE(b.bus->sent().empty()) << "no frame for \"No Address\"";
    EXPECT_EQ(b.sim->get_short_address(), 5);
    // Disabling also empties the text fields, so that the values of a device no longer shown do
    // not stay on the screen.
    panel->disable_controls();
    EXPECT_TRUE(panel->firmware_label()->text().isEmpty());
    EXPECT_TRUE(panel->serial_label()->text().isEmpty());
    EXPECT_FALSE(panel->address_combo()->isEnabled());
}

TEST_F(InfoPanel, APageWithoutItsOwnToolGetsTheDirectLevelTools)
{
    ASSERT_NE(page->tools_panel(), nullptr);
    EXPECT_TRUE(page->tools_panel()->level_label()->text().isEmpty()) << "level not known yet";
    b.device->actual_level = 254;
    // The level of 254 counts only with its validity bit. The label then shows a percentage with
    // the raw value behind it, and the test leaves the percentage open.
    b.device->set_valid(device_valid::actual_level);
    page->tools_panel()->refresh_level_display();
    EXPECT_TRUE(page->tools_panel()->level_label()->text().endsWith("% (254)"))
        << page->tools_panel()->level_label()->text().toStdString();
    dali_gear_main_page gear_page;
    gear_page.activate(b.device->id, b.network);
    EXPECT_EQ(gear_page.tools_panel(), nullptr) << "the gear page brings its own tool";
}

TEST_F(InfoPanel, DialogUnitsAreConvertedOnceUntilTheFontChanges)
{
    // The count may already be above 0, because building the page converts lengths too. Only the
    // increase is checked.
    const size_t before = page->cached_dialog_units();
    const int x = page->dialog_units_to_pixels_x(388);
    EXPECT_EQ(x, dialog_units_to_pixels_x(static_cast<const QWidget*>(page.get()), 388));
    EXPECT_EQ(page->dialog_units_to_pixels_x(388), x);
    // Two conversions of 388 add one entry, so the second was answered from the store.
    EXPECT_EQ(page->cached_dialog_units(), before + 1);
    EXPECT_EQ(panel->dialog_units_to_pixels_x(388), x) << "panels use their page's conversion";
    QFont bigger = page->font();
    bigger.setPointSize(bigger.pointSize() + 6);
    page->setFont(bigger);
    // Stored lengths belong to the old font. If they were kept, the page would go on placing its
    // panels in the old units.
    EXPECT_EQ(page->cached_dialog_units(), 0u);
    EXPECT_GT(page->dialog_units_to_pixels_x(388), x);
}

// A plain panel of fixed size, registered as a tab page.
class fixed_size_panel : public default_panel {
public:
    // Its size does not depend on a layout or a font, so the expected positions and edges can be
    // worked out from 200 x 120.
    fixed_size_panel(CommonDeviceMainPage* page, QWidget* parent) : default_panel(page, parent) { resize(200, 120); }
};
constexpr unsigned fixed_size_panel_id = 9107;

// Makes the panel known under its id, so that a page can build it from its list of tabs. Each test
// that uses the id calls this first. The new panel gets the page's panel area as parent, which
// owns it.
void register_fixed_size_panel()
{
    register_subpage_factory(fixed_size_panel_id, [](CommonDeviceMainPage* p) -> DeviceSubpageInterface* {
        return p ? new fixed_size_panel(p, p->panel_area()) : nullptr;
    });
}

// Where a panel stands, from the tab control's top left corner: the
// control's headers lie above the panel area, which the panel never reaches
// above.
QPoint offset_in_tabs(CommonDeviceMainPage& page, QWidget* panel)
{
    // Both corners are first mapped to the page and then subtracted, because panel and tab bar
    // have different parents and their own positions cannot be compared.
    return panel->mapTo(&page, QPoint(0, 0)) - page.tab_bar()->mapTo(&page, QPoint(0, 0));
}

// The distance from the top of the tab bar to the panel area. It is the smallest height at which a
// panel can stand, as a child cannot be placed above its parent without being cut off.
int header_row(CommonDeviceMainPage& page)
{
    return page.panel_area()->mapTo(&page, QPoint(0, 0)).y() - page.tab_bar()->mapTo(&page, QPoint(0, 0)).y();
}

// A plain panel stands at the panel origin, 5 horizontal and 17 vertical
// dialog units of the page's font into the tab control; a modular panel 1
// pixel in from its left edge at the same height. Both go there again when
// the font changes the dialog units.
TEST_F(InfoPanel, TabPanelsStandAtThePanelOriginInTheTabControl)
{
    register_fixed_size_panel();
    CommonDeviceMainPage plain;
    plain.resize(900, 500);
    // The tabs are set before the page is activated, since the activation is what brings up the
    // first tab's panel.
    plain.set_tabs({{L"Allgemein", static_cast<int>(fixed_size_panel_id)}});
    plain.activate(b.device->id, b.network);
    plain.show();
    QCoreApplication::processEvents();
    QWidget* shown = plain.get_current_panel()->widget();
    ASSERT_TRUE(shown && shown->isVisible());
    // Worked out anew at each call, so it follows a change of font. The vertical part is 17 dialog
    // units or the height of the headers, whichever is greater.
    const auto origin = [&](CommonDeviceMainPage& page) {
        return QPoint(dialog_units_to_pixels_x(static_cast<const QWidget*>(&page), 5),
                      std::max(dialog_units_to_pixels_y(static_cast<const QWidget*>(&page), 17), header_row(page)));
    };
    EXPECT_EQ(offset_in_tabs(plain, shown), origin(plain));
    EXPECT_EQ(shown->pos(), plain.panel_origin());
    QFont bigger = plain.font();
    bigger.setPointSize(bigger.pointSize() + 8);
    plain.setFont(bigger);
    // A change of font posts further layout events, which may post others in turn. Several rounds
    // are handled before the position is read.
    for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
    EXPECT_EQ(offset_in_tabs(plain, shown), origin(plain)) << "in the dialog units of the new font";
    // Headers lower than 17 dialog units: the panel stands below them, at
    // the origin's own height.
    QFont small = plain.tab_bar()->font();
    // Only the tab bar's font shrinks, by 12 points but not below 5. The page's font, and with it
    // the 17 dialog units, stays as it was.
    small.setPointSize(std::max(5, small.pointSize() - 12));
    plain.tab_bar()->setFont(small);
    for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
    // Makes sure that the headers really are lower than 17 dialog units. Otherwise the next check
    // would say the same as the earlier ones.
    ASSERT_LT(header_row(plain), dialog_units_to_pixels_y(static_cast<const QWidget*>(&plain), 17));
    EXPECT_EQ(offset_in_tabs(plain, shown),
              QPoint(dialog_units_to_pixels_x(static_cast<const QWidget*>(&plain), 5),
                     dialog_units_to_pixels_y(static_cast<const QWidget*>(&plain), 17)));
    EXPECT_GE(plain.panel_area()->minimumHeight(), shown->y() + shown->height() + 3) << "3 pixels below the panel";

    dali_gear_main_page gear_page;
    gear_page.resize(900, 500);
    gear_page.activate(b.device->id, b.network);
    gear_page.show();
    QCoreApplication::processEvents();
    QWidget* modular = gear_page.get_current_panel()->widget();
    ASSERT_TRUE(dynamic_cast<base_modular_device_panel*>(modular));
    // Only the horizontal place differs for a modular panel: 1 pixel in place of 5 dialog units.
    EXPECT_EQ(offset_in_tabs(gear_page, modular), QPoint(1, origin(gear_page).y()));

    // Without headers (a page of one panel) the panel stands 5 dialog units
    // in at the area's top, whether the headers were ever shown or not.
    const int five = dialog_units_to_pixels_x(static_cast<const QWidget*>(&plain), 5);
    plain.tab_bar()->hide();
    for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
    // The page is laid out by an explicit call after the headers are hidden. The panel then moves
    // to the top of the area, since there is no header row left to clear.
    plain.relayout_page();
    EXPECT_EQ(shown->pos(), QPoint(five, 0)) << "headers hidden after they were shown";
    CommonDeviceMainPage never_shown;
    never_shown.resize(900, 500);
    // Hidden before the tabs are set and the page is shown, so there is no earlier height of the
    // headers that the page could have kept.
    never_shown.tab_bar()->hide();
    never_shown.set_tabs({{L"Allgemein", static_cast<int>(fixed_size_panel_id)}});
    never_shown.activate(b.device->id, b.network);
    never_shown.show();
    QCoreApplication::processEvents();
    ASSERT_TRUE(never_shown.get_current_panel());
    EXPECT_EQ(never_shown.get_current_panel()->widget()->pos(),
              QPoint(dialog_units_to_pixels_x(static_cast<const QWidget*>(&never_shown), 5), 0))
        << "headers never shown";
}

// The page reaches 3 pixels past the right edge of the panel shown, and at
// least to x = 653: 3 pixels past its minimum right edge of 650.
TEST_F(InfoPanel, ThePanelAreaReachesTheMinimumRightEdgeAndThreePixelsPastAWidePanel)
{
    register_fixed_size_panel();
    CommonDeviceMainPage plain;
    plain.resize(900, 500);
    plain.set_tabs({{L"Allgemein", static_cast<int>(fixed_size_panel_id)}});
    plain.activate(b.device->id, b.network);
    plain.show();
    QCoreApplication::processEvents();
    plain.relayout_page();
    QWidget* area = plain.panel_area();
    const int area_left = area->mapTo(&plain, QPoint(0, 0)).x();
    // The left edge of the panel seen from the page: where the area begins plus 5 dialog units.
    const int x0 = area_left + dialog_units_to_pixels_x(static_cast<const QWidget*>(&plain), 5);
    ASSERT_LT(x0 + 200, CommonDeviceMainPage::minimum_right_edge) << "the panel is narrower than 650 - x0";
    // The panel ends well short of 650, so the minimum decides. Measured from the area's own left
    // edge the width is 653 less that edge.
    EXPECT_EQ(area_left + area->minimumWidth(), CommonDeviceMainPage::minimum_right_edge + 3);
    QWidget* shown = plain.get_current_panel()->widget();
    shown->resize(1200, shown->height());
    plain.relayout_page();
    // Now the panel decides: its left edge, its 1200 pixels and 3 more.
    EXPECT_EQ(area_left + area->minimumWidth(), x0 + 1200 + 3);

    dali_gear_main_page gear_page;
    gear_page.resize(900, 500);
    gear_page.activate(b.device->id, b.network);
    gear_page.show();
    QCoreApplication::processEvents();
    gear_page.relayout_page();
    area = gear_page.panel_area();
    EXPECT_GE(area->mapTo(&gear_page, QPoint(0, 0)).x() + area->minimumWidth(), CommonDeviceMainPage::minimum_right_edge + 3);
    QWidget* modular = gear_page.get_current_panel()->widget();
    // The minimum width is raised too, so that the panel's own layout or the page cannot bring it
    // back below 1200.
    modular->setMinimumWidth(1200);
    modular->resize(1200, modular->height());
    gear_page.relayout_page();
    EXPECT_EQ(area->minimumWidth(), 1 + 1200 + 3) << "the modular panel stands 1 pixel in";
}

TEST_F(InfoPanel, ARefusedTabChangeKeepsTheTabOfThePanelShown)
{
    // Lets the test decide whether a tab may be left, as a page does that still has unsaved
    // entries.
    struct guarded_page : CommonDeviceMainPage {
        bool allow = true;
        bool on_tab_changing() override { return allow; }
    } two_tabs;
    two_tabs.set_tabs({{L"Parameter", 40}, {L"Werkzeug", 79}});
    two_tabs.activate(b.device->id, b.network);
    ASSERT_EQ(two_tabs.get_current_panel_id(), 40);
    two_tabs.allow = false;
    // The tab bar switches first and the page is asked afterwards, so a refusal has to set the bar
    // back. Otherwise it would mark a tab whose panel is not shown.
    two_tabs.tab_bar()->setCurrentIndex(1);
    EXPECT_EQ(two_tabs.tab_bar()->currentIndex(), 0) << "the tab goes back";
    EXPECT_EQ(two_tabs.get_current_panel_id(), 40);
    two_tabs.allow = true;
    two_tabs.tab_bar()->setCurrentIndex(1);
    EXPECT_EQ(two_tabs.get_current_panel_id(), 79);
    ASSERT_NE(two_tabs.device_picture(), nullptr);
    shared_picture picture;
    picture.image = share_image(QImage(24, 16, QImage::Format_ARGB32));
    // The key is worked out from a fixed text, which is enough here to tell this picture from
    // others.
    picture.key = sha1_digest("device picture test");
    two_tabs.show_device_picture(picture, {});
    ASSERT_GE(two_tabs.device_picture()->picture_count(), 1);
    EXPECT_TRUE(two_tabs.device_picture()->has_picture_at(picture, 0)) << "the page's picture in the corner";
}

TEST(InfoPanelRegistry, PanelTwoIsTheDeviceInformationPanel)
{
    page_test_app();
    std::string error;
    CommonDeviceMainPage page;
    // The smallest modular panel that can ask for panel 2: its list names that id and nothing
    // else.
    struct host : base_modular_device_panel {
        using base_modular_device_panel::base_modular_device_panel;
        void get_panel_list(std::vector<panel_entry>& list) override { list.push_back({2, 0}); }
    } modular(&page, &page);
    // A failure leaves its reason in the error text, which the assertion below prints.
    DeviceSubpageInterface* made = create_panel(DeviceInfoPanel::panel_id, &modular, &error);
    ASSERT_NE(made, nullptr) << error;
    EXPECT_EQ(made->get_subpage_id(), 2);
    EXPECT_NE(dynamic_cast<DeviceInfoPanel*>(made), nullptr);
    // The panel was asked for directly and is released here by the caller.
    delete made;
}

// ---- the address selector and the command and fade combos ----

struct address_combos {
    // Declared before the selector in each test, so the combos it points to are destroyed after
    // it.
    QComboBox kinds, numbers;
};

TEST_F(DeviceHeader, AddressSelectorShowsAndReadsTheAddressByte)
{
    address_combos c;
    dali_address_selector selector;
    EXPECT_FALSE(selector.attach(nullptr, &c.kinds, &c.numbers, true)) << "no network";
    // Without the entry for none there are three kinds: broadcast, group and short address, in
    // this order.
    ASSERT_TRUE(selector.attach(b.network, &c.kinds, &c.numbers, false));
    ASSERT_EQ(c.kinds.count(), 3);
    EXPECT_EQ(c.kinds.itemText(0), "Alle (DALI Broadcast)");

    selector.address = 0xFE;
    selector.show_value();
    EXPECT_EQ(c.kinds.currentIndex(), 0);
    EXPECT_FALSE(c.numbers.isEnabled());
    selector.read_value();
    EXPECT_EQ(selector.address, 0xFF) << "broadcast reads back as 0xFF";

    // A byte of 0 means no destination and not short address 0, which is 0x01. As this selector
    // does not offer none, it shows no kind at all.
    selector.address = 0;
    selector.show_value();
    EXPECT_EQ(c.kinds.currentIndex(), -1) << "no \"keine\" offered: no kind";
    EXPECT_FALSE(c.numbers.isEnabled());

    // 0x80 | 2 << 1 | 1 gives 0x85.
    selector.address = 0x85;  // group 2
    selector.show_value();
    EXPECT_EQ(c.kinds.currentIndex(), 1);
    ASSERT_EQ(c.numbers.count(), 16);
    EXPECT_EQ(c.numbers.currentIndex(), 2);
    c.kinds.setCurrentIndex(2);
    // A changed kind makes the selector refill the number list. The number 2 of the group is kept
    // as the address number, which gives 2 << 1 | 1 = 0x05.
    selector.read_value();
    ASSERT_EQ(c.numbers.count(), 64) << "the list follows the kind";
    EXPECT_EQ(c.numbers.currentIndex(), 2) << "preselected from the stored byte";
    EXPECT_EQ(selector.address, 0x05);
    EXPECT_EQ(c.numbers.itemText(4), "(A4)");
    EXPECT_TRUE(c.numbers.itemText(5).contains("LED driver")) << c.numbers.itemText(5).toStdString();

    selector.address = 0x13;  // short address 9
    selector.show_value();
    EXPECT_EQ(c.kinds.currentIndex(), 2);
    EXPECT_EQ(c.numbers.currentIndex(), 9);
    c.kinds.setCurrentIndex(1);
    selector.read_value();
    // Address 9 becomes group 9: 0x93. Since the kind now stays the same, the next read takes the
    // chosen entry 3 and gives 0x87.
    EXPECT_EQ(selector.address, 0x80 | 9 << 1 | 1) << "the new list preselects from the stored byte";
    c.numbers.setCurrentIndex(3);
    selector.read_value();
    EXPECT_EQ(selector.address, 0x80 | 3 << 1 | 1) << "a number chosen in an unchanged list is taken";

    address_combos d;
    dali_address_selector with_none;
    // With the last argument true a fourth kind is added at the end, and a byte of 0 now has an
    // entry to show and to read back.
    ASSERT_TRUE(with_none.attach(b.network, &d.kinds, &d.numbers, true));
    with_none.address = 0;
    with_none.show_value();
    EXPECT_EQ(d.kinds.currentIndex(), 3);
    with_none.read_value();
    EXPECT_EQ(with_none.address, 0);
}

TEST(CommandCombos, OneEntryPerListedCodeThenTheMacros)
{
    page_test_app();
    QComboBox combo;
    // The -1 ends the list and makes no entry. The seven codes before it are followed by nine
    // macros, so the first macro stands at index 7.
    const int codes[] = {32, 999, 997, 0, 16, 232, 3000, -1};
    fill_command_combo(&combo, codes, true);
    ASSERT_EQ(combo.count(), 7 + 9);
    EXPECT_EQ(combo.itemText(0), "keine Aktion");
    EXPECT_EQ(combo.itemText(1), "Lichtpegel  (DAP)");
    EXPECT_EQ(combo.itemText(2), "Lichtpegel (DAP MASK)");
    EXPECT_EQ(combo.itemText(3), "OFF");
    EXPECT_EQ(combo.itemText(4), "GOTO SCENE 0");
    EXPECT_FALSE(combo.itemText(5).isEmpty()) << "a code without a fixed text keeps its place";
    EXPECT_EQ(combo.itemText(6), "ADD TO GROUP");
    EXPECT_EQ(combo.itemText(7), "Makro:  GO HOME");

    int macro = -5;
    combo.setCurrentIndex(7);
    // For a macro the return value and the extra result both give its number, counted from 1. A
    // plain command leaves 0 in the extra result, and this is how a caller tells macro 1 from
    // command 1.
    EXPECT_EQ(get_selected_command_code(&combo, codes, &macro), 1);
    EXPECT_EQ(macro, 1);
    select_command_code(&combo, codes, 16, false);
    EXPECT_EQ(combo.currentIndex(), 4);
    EXPECT_EQ(get_selected_command_code(&combo, codes, &macro), 16);
    EXPECT_EQ(macro, 0);
    select_command_code(&combo, codes, 5, false);
    EXPECT_EQ(combo.currentIndex(), 4) << "a code not listed leaves the selection";
    // Here the macro is counted from 0, so 0 selects entry 7. The reading function above gives 1
    // for the same entry, and a caller that stores its result has to subtract 1.
    select_command_code(&combo, codes, 0, true);
    EXPECT_EQ(combo.currentIndex(), 7) << "the macro index is 0-based";
    combo.setCurrentIndex(-1);
    // No selection gives -1, while no combo gives 0, which is also the code for OFF.
    EXPECT_EQ(get_selected_command_code(&combo, codes), -1);
    EXPECT_EQ(get_selected_command_code(nullptr, codes), 0);

    // UP fades at the fade rate and STEP UP does not. A level is set by direct arc power and by
    // the scenes, whose last command is 31; 32 is no longer one of them.
    EXPECT_TRUE(command_code_uses_fade_rate(1));
    EXPECT_FALSE(command_code_uses_fade_rate(3));
    EXPECT_TRUE(command_code_sets_level(999));
    EXPECT_TRUE(command_code_sets_level(31));
    EXPECT_FALSE(command_code_sets_level(32));
}

TEST(CommandCombos, TheSwitchListMapsCodesToItsIndexesAndBack)
{
    page_test_app();
    QComboBox combo;
    fill_switch_command_combo(&combo, true);
    ASSERT_EQ(combo.count(), 37);
    // The index follows from the code in blocks: 0 to 8 stand at code + 2, 16 to 31 at code - 5,
    // and 32 at 27. With the two levels in front that makes 28 entries, and nine macros bring it
    // to 37.
    const std::pair<int, int> rows[] = {{999, 0}, {997, 1}, {0, 2}, {8, 10}, {16, 11}, {31, 26}, {32, 27}};
    for (const auto& [code, index] : rows) {
        select_switch_command_code(&combo, code, false);
        EXPECT_EQ(combo.currentIndex(), index) << code;
        EXPECT_EQ(get_selected_switch_command_code(&combo), code) << index;
    }
    // In this list the macro is counted from 1 both ways: macro 1 is entry 28, the first behind
    // the commands.
    EXPECT_EQ(select_switch_command_code(&combo, 1, true), 28);
    int macro = 0;
    EXPECT_EQ(get_selected_switch_command_code(&combo, &macro), 1);
    EXPECT_EQ(macro, 1);
    EXPECT_EQ(combo.itemText(11), "GOTO SCENE 0");

    // Codes of no entry (IEC 62386-102 commands 9..15 are reserved, 33 and
    // above are not switch commands) select nothing, never a neighbour or a
    // macro.
    for (const int code : {9, 12, 15, 33, 37, 100}) {
        // A known command is selected first, so that the -1 expected below must come from the call
        // and is not left from the round before.
        select_switch_command_code(&combo, 16, false);
        EXPECT_EQ(select_switch_command_code(&combo, code, false), -1) << code;
        EXPECT_EQ(combo.currentIndex(), -1) << code;
    }
}

TEST(CommandCombos, FadeSceneAndDelayLists)
{
    page_test_app();
    QComboBox combo;
    // The same combo is used for all lists. The counts of 16 after the second fill show that each
    // fill replaces the entries and does not add to them.
    fill_fade_rate_combo(&combo);
    ASSERT_EQ(combo.count(), 16);
    EXPECT_EQ(combo.itemText(0), "[0]      nicht anwendbar");
    EXPECT_EQ(combo.itemText(15), "[15]     2,8 steps/s");
    fill_fade_time_combo(&combo);
    ASSERT_EQ(combo.count(), 16);
    EXPECT_EQ(combo.itemText(0), "[0]      schnellste");
    EXPECT_EQ(combo.itemText(7), "[7]      5,6sec");
    EXPECT_EQ(combo.itemText(15), "[15]     90sec");
    fill_scene_name_combo(&combo);
    EXPECT_EQ(combo.itemText(15), "Szene 15");
    fill_delay_combo(&combo);
    EXPECT_EQ(combo.itemText(0), "keine Verzögerung");
    EXPECT_EQ(combo.itemText(15), "60 min");
    // The 0 ends the list, so 255 behind it is not taken and two entries remain.
    const int ids[] = {254, 256, 0, 255};
    fill_combo_from_string_ids(&combo, ids);
    EXPECT_EQ(combo.count(), 2);
    EXPECT_DOUBLE_EQ(nominal_fade_time_seconds(7), 5.6);
    // 0x19 has 9 in its low four bits, and bit 4 must not lead beyond the table of sixteen values.
    EXPECT_DOUBLE_EQ(nominal_fade_time_seconds(0x19), 11.0) << "the low four bits";
    for (unsigned code = 0; code < 32; ++code)
        EXPECT_EQ(nominal_fade_time_seconds(code), dali_utilities::DALI::fade_time_to_seconds(uint8_t(code)))
            << "one table of rounded seconds: " << code;
    fill_fade_rate_combo(nullptr);  // nothing, no crash
}

}  // namespace
