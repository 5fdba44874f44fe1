// Report payloads, the status mapping and the values derived from a device's
// identity, against the interface's documented bytes.

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <vector>

#include "platform/registry/registry.h"
#include "server/transports/usb/hid_backend.h"
#include "server/transports/usb/hid_report_descriptor.h"
#include "server/transports/usb/usb_build_settings.h"
#include "server/transports/usb/usb_reports.h"

namespace server::usb {
namespace {

// Checks the pure conversions of the USB transport: requests to report payloads, input reports to
// frames, serial texts to keys and port ids, and report descriptors to lengths. Tables of cases
// pair an input with the exact bytes or values expected, and make_request turns a table row into
// the request that encode_send takes. Two further tests touch the machine: one writes settings to
// a registry in a temporary directory and loads them back, the other asks the system backend for
// its devices.
protocol::send_request make_request(uint16_t type, uint16_t flags, uint8_t dtr, uint8_t device_type, uint32_t data)
{
    protocol::send_request r{};
    r.header.length = protocol::send_request_length;
    r.header.command = uint16_t(protocol::ipc_command::send_data);
    r.frame_type = type;
    r.flags = flags;
    r.dtr = dtr;
    r.device_type = device_type;
    r.data = data;
    return r;
}

// One request and what it must become: the exact payload, and the count that pending_count derives
// from flags alone.
struct encode_case {
    uint16_t type, flags;
    uint8_t dtr, device_type;
    uint32_t data;
    std::vector<uint8_t> payload;  // sequence number 0x2A
    int32_t pending;
};

// The high byte of flags drives both the third payload byte and the pending count. The count
// starts at 1; 0x0300 adds 2, 0x0400 adds 1 and 0x0800 adds 2, so 0x0F00 gives 6. The low byte of
// flags travels unchanged, as 0x04 in the first row. Data is big-endian and cut to the frame's
// width: type 8 keeps 17 bits, so 0xFFFFFFFF goes out as 00 01 FF FF.
TEST(UsbReports, SendPayloadsAndPendingCounts)
{
    const encode_case cases[] = {
        // 16-bit frame, twice, DTR first: the interface's reference case.
        {2, 0x0304, 200, 0, 0x0B2A, {0x12, 0x2A, 0x30, 0x03, 0x00, 0x00, 0x0B, 0x2A, 0xC8, 0x04, 0x00}, 3},
        // Data beyond the frame's width is cut off.
        {1, 0x0000, 0, 0, 0x1FF, {0x12, 0x2A, 0x00, 0x02, 0x00, 0x00, 0x00, 0xFF, 0x00, 0x00, 0x00}, 1},
        {3, 0x0400, 0, 6, 0xFFABCDEF, {0x12, 0x2A, 0x08, 0x04, 0x00, 0xAB, 0xCD, 0xEF, 0x00, 0x00, 0x06}, 2},
        {5, 0x0007, 0, 0, 0x12345, {0x12, 0x2A, 0x00, 0x05, 0x00, 0x00, 0x23, 0x45, 0x00, 0x07, 0x00}, 1},
        {8, 0x0800, 0, 0, 0xFFFFFFFF, {0x12, 0x2A, 0x04, 0x08, 0x00, 0x01, 0xFF, 0xFF, 0x00, 0x00, 0x00}, 3},
        {12, 0x0000, 0, 0, 0xFFFFFFFF, {0x12, 0x2A, 0x00, 0x0C, 0x00, 0x0F, 0xFF, 0xFF, 0x00, 0x00, 0x00}, 1},
        {14, 0x0F00, 1, 2, 0x89ABCDEF, {0x12, 0x2A, 0x3C, 0x0E, 0x89, 0xAB, 0xCD, 0xEF, 0x01, 0x00, 0x02}, 6},
        // Frame type 13 has a report of its own without a sequence number.
        {13, 0x0000, 0, 0, 0x1234, {0x15, 0x34}, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "frame type " << c.type);
        const auto payload = encode_send(make_request(c.type, c.flags, c.dtr, c.device_type, c.data), 0x2A);
        // The lines below dereference the result, so an empty one has to end the test here.
        ASSERT_TRUE(payload);
        EXPECT_EQ(std::vector<uint8_t>(payload->bytes.begin(), payload->bytes.begin() + long(payload->length)),
                  c.payload);
        EXPECT_EQ(pending_count(c.flags), c.pending);
    }
    // Frame types without an encoding give an empty result, not a payload with a made-up code.
    for (uint16_t type : {0, 7, 9, 10, 11, 15, 255})
        EXPECT_FALSE(encode_send(make_request(type, 0, 0, 0, 1), 1)) << "frame type " << type;
}

// The second byte picks which half of the version is asked for, 0 or 1.
TEST(UsbReports, VersionQueries)
{
    const auto first = encode_version_query(0);
    const auto second = encode_version_query(1);
    EXPECT_EQ(std::vector<uint8_t>(first.bytes.begin(), first.bytes.begin() + long(first.length)),
              (std::vector<uint8_t>{1, 0, 0, 0, 0, 0}));
    EXPECT_EQ(std::vector<uint8_t>(second.bytes.begin(), second.bytes.begin() + long(second.length)),
              (std::vector<uint8_t>{1, 1, 0, 0, 0, 0}));
    // 0x0102001E splits into 1, 2 and the low 16 bits, 0x1E = 30. The hardware word 0x0541 splits
    // into the number 5 and the character 0x41, 'A'.
    EXPECT_EQ(format_version_text(0x0102001E, 0x0541), "1.2.30 / 5A");
}

// A raw status and data word with the frame kind and value to be delivered. Kind 1 carries either
// an answer byte or a negative result code.
struct status_case {
    uint8_t status;
    uint32_t data;
    int32_t kind, delivered;
};

// Status 2 keeps the low byte of the data, so 0x1FE is delivered as 0xFE. Status 5 becomes kind 4
// for 0xFF but kind 5 for 0x100. Status 7 picks its result code by the low byte: 0x102 counts as 2
// and gives -5. For status 14 the full 32 bits pass through, so 0xFFFFFFFF reads as -1 in the
// signed field and is no error code.
TEST(UsbReports, StatusMapping)
{
    const status_case cases[] = {
        {0, 0x55, 1, -1},       {1, 0x55, 1, -2},        {2, 0x1FE, 1, 0xFE},     {3, 0xFF05, 2, 0xFF05},
        {4, 0x123456, 3, 0x123456}, {5, 0xFF, 4, 0xFF}, {5, 0x100, 5, 0x100},    {6, 0xABCDEF, 6, 0xABCDEF},
        {7, 1, 1, -4},          {7, 2, 1, -5},           {7, 4, 1, -6},           {7, 5, 1, -8},
        {7, 6, 1, -7},          {7, 3, 1, -3},           {7, 0x102, 1, -5},       {8, 0x1FFFF, 8, 0x1FFFF},
        {9, 7, 1, -3},          {10, 7, 1, -3},          {11, 7, 1, -3},          {12, 0xFFFFF, 12, 0xFFFFF},
        {13, 7, 1, -3},         {14, 0xFFFFFFFF, 14, -1}, {15, 7, 1, -3},
        // The high nibble of the status byte is not part of the status.
        {0x37, 2, 1, -5},       {0xF2, 0x42, 1, 0x42},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "status " << int(c.status) << " data " << c.data);
        // Layout of an input report: report id, message type, status, four data bytes with the
        // highest first, and the sequence number at index 9.
        const uint8_t report[65] = {0,
                                    message_own_frame,
                                    c.status,
                                    uint8_t(c.data >> 24),
                                    uint8_t(c.data >> 16),
                                    uint8_t(c.data >> 8),
                                    uint8_t(c.data),
                                    0,
                                    0,
                                    0x17};
        const auto r = decode_input_report(report, sizeof report);
        ASSERT_TRUE(r);
        EXPECT_EQ(r->frame.kind, c.kind);
        EXPECT_EQ(r->frame.data, c.delivered);
        EXPECT_EQ(r->sequence, 0x17);
        EXPECT_EQ(r->message_type, message_own_frame);
    }
    // Nine bytes end just before the sequence number at index 9, so decoding has to refuse the
    // report.
    const uint8_t short_report[9] = {0, message_own_frame, 2};
    EXPECT_FALSE(decode_input_report(short_report, sizeof short_report));
}

TEST(UsbReports, KeysAndPortIds)
{
    EXPECT_EQ(parse_serial_number(L"1A2B"), 0x1A2Bu);
    // 0x1A2B is 6699, so the port id is 7979. The product byte in the top of the key has no part
    // in it.
    EXPECT_EQ(port_id_for_key(make_device_key(parse_serial_number(L"1A2B"), 0x0101)), 1280u + 6699u);
    EXPECT_EQ(parse_serial_number(L"ZZ12"), 0u);
    EXPECT_EQ(parse_serial_number(L""), 0u);
    // A serial text that is not a hex number counts as 0. The key is then just the product's low
    // byte, 0x34, in the top eight bits, and the port id is the bare base 1280.
    EXPECT_EQ(make_device_key(parse_serial_number(L"ZZ12"), 0x0134), 0x34000000u);
    EXPECT_EQ(port_id_for_key(0x34000000u), 1280u);
    // Only the low 24 bits of the serial go into the key; the product id's
    // low byte tells two products of one serial apart.
    EXPECT_EQ(make_device_key(0x7F123456, 0x0001), 0x01123456u);
    // The keys are 0x01001A2B and 0x02001A2B.
    EXPECT_NE(make_device_key(0x1A2B, 0x0001), make_device_key(0x1A2B, 0x0002));
}

TEST(UsbReports, ReportLengthsFromDescriptor)
{
    // Vendor page, 64 bytes in and 64 bytes out, no report ids.
    const uint8_t plain[] = {0x06, 0x00, 0xFF, 0x09, 0x01, 0xA1, 0x01, 0x15, 0x00, 0x26, 0xFF, 0x00, 0x75,
                             0x08, 0x95, 0x40, 0x09, 0x01, 0x81, 0x02, 0x95, 0x40, 0x09, 0x01, 0x91, 0x02, 0xC0};
    // Lengths include the report id byte even when the device does not number its reports: 64 + 1
    // = 65.
    const auto a = report_lengths(plain, sizeof plain);
    EXPECT_EQ(a.input, 65);
    EXPECT_EQ(a.output, 65);
    EXPECT_FALSE(a.numbered);
    // Two numbered input reports of 8 and 16 bytes, one output report of 4.
    const uint8_t numbered[] = {0x06, 0x00, 0xFF, 0x09, 0x01, 0xA1, 0x01, 0x75, 0x08, 0x85, 0x01, 0x95, 0x08,
                                0x81, 0x02, 0x85, 0x02, 0x95, 0x10, 0x81, 0x02, 0x95, 0x04, 0x91, 0x02, 0xC0};
    // With several reports in one direction the longest counts: 16 + 1 = 17 for input, 4 + 1 = 5
    // for output.
    const auto b = report_lengths(numbered, sizeof numbered);
    EXPECT_EQ(b.input, 17);
    EXPECT_EQ(b.output, 5);
    EXPECT_TRUE(b.numbered);
    // A cut descriptor gives what was read, without reading past its end.
    EXPECT_EQ(report_lengths(plain, 13).input, 0);
}

TEST(UsbBuildSettings, ReadFromTheRegistry)
{
    // The process id in the name keeps test processes running side by side out of each other's
    // settings.
    const auto dir = std::filesystem::temp_directory_path() / ("usb-settings-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    ::setenv("XDG_CONFIG_HOME", dir.c_str(), 1);
    // With no settings written yet the vendor id is absent, not 0.
    EXPECT_FALSE(load_usb_build_settings().usb_vendor_id);

    platform::HKEY key = nullptr;
    ASSERT_EQ(platform::RegCreateKeyExA(platform::HKEY_CURRENT_USER, usb_settings_key, 0, nullptr, 0,
                                        platform::KEY_ALL_ACCESS, nullptr, &key, nullptr),
              platform::ERROR_SUCCESS);
    const uint32_t vendor = 0x1209;
    platform::RegSetValueExA(key, "UsbVendorId", 0, platform::REG_DWORD, reinterpret_cast<const uint8_t*>(&vendor), 4);
    // Ids may be stored as text too, in hex with 0x or in decimal as in "162" below. sizeof counts
    // the terminating zero as part of the REG_SZ value.
    const char interface_id[] = "0x00A1";
    platform::RegSetValueExA(key, "UsbProductIdInterface", 0, platform::REG_SZ,
                             reinterpret_cast<const uint8_t*>(interface_id), sizeof interface_id);
    const char other_id[] = "162";
    platform::RegSetValueExA(key, "UsbProductIdOther", 0, platform::REG_SZ, reinterpret_cast<const uint8_t*>(other_id),
                             sizeof other_id);
    const char bad_id[] = "0x1FFFF";
    platform::RegSetValueExA(key, "UsbProductIdCdc1", 0, platform::REG_SZ, reinterpret_cast<const uint8_t*>(bad_id),
                             sizeof bad_id);
    const uint32_t cdc2 = 0xA4;
    platform::RegSetValueExA(key, "UsbProductIdCdc2", 0, platform::REG_DWORD, reinterpret_cast<const uint8_t*>(&cdc2), 4);
    platform::RegCloseKey(key);

    const auto s = load_usb_build_settings();
    ASSERT_TRUE(s.usb_vendor_id);
    EXPECT_EQ(*s.usb_vendor_id, 0x1209);
    EXPECT_EQ(s.usb_product_id_interface, 0xA1);
    EXPECT_EQ(s.usb_product_id_other, 162);
    EXPECT_EQ(s.usb_product_ids_cdc[0], 0);  // not a 16-bit number: ignored
    // A rejected first CDC id leaves its slot at 0; the second keeps its own position and does not
    // move up.
    EXPECT_EQ(s.usb_product_ids_cdc[1], 0xA4);
    std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace server::usb

namespace server::usb {
namespace {

TEST(UsbSystemBackend, ListsOnlyUsbHidDevicesAndRefusesUnknownNodes)
{
    const auto backend = make_system_hid_backend();
    for (const auto& p : backend->enumerate(-1, -1)) {
        // rfind with start position 0 matches at the beginning only, so this is a prefix test.
        // Without any USB HID device the loop has no passes.
        EXPECT_EQ(p.path.rfind("/dev/hidraw", 0), 0u) << p.path;
    }
    // Cleared first, so that a nonzero value afterwards comes from the failed open.
    errno = 0;
    EXPECT_FALSE(backend->open("/nonexistent/hidraw99"));
    EXPECT_NE(errno, 0);
}

}  // namespace
}  // namespace server::usb
