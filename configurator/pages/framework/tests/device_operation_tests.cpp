// The base device page's operations around the page bodies: network and
// interface nodes read and written on their own workers without the bus's
// token, the full write, the device I/O session's save at the end of a
// write, the bridge-mode text, conflicts on the bus, and what the base read
// itself takes from a device.

#include <gtest/gtest.h>

#include <QCoreApplication>

#include <atomic>
#include <functional>
#include <string>
#include <thread>

#include "configurator/pages/framework/page_base.h"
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
