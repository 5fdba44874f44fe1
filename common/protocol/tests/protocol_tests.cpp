/*
 * Pins the protocol helpers to literal values: port id ranges, the bytes of a send request, result
 * texts and the frame types of bus messages. The tests share no state, so they can run in any
 * order.
 */
#include <gtest/gtest.h>

#include "common/protocol/frames.h"
#include "common/protocol/ipc_message.h"
#include "common/protocol/port_id.h"
#include "common/protocol/result_codes.h"

using namespace protocol;

// Each row runs through the COM and USB range tests, the validity test and the kind mapping, so a
// moved border shows up in every function that depends on it.
TEST(PortId, RangesAndKinds)
{
    struct row {
        port_id id;
        bool com, usb, valid;
        interface_type kind;
    };
    // Many rows sit on a range border, such as 255 and 256. Id 0 covers the unsigned wrap: 0 - 1
    // becomes 0xFFFFFFFF, which is not below 255, so it is no COM port.
    const row rows[] = {
        {0, false, false, false, interface_type::port_not_available},
        {1, true, false, true, interface_type::port_not_available},
        {255, true, false, true, interface_type::port_not_available},
        {256, false, false, false, interface_type::port_not_available},
        {1023, false, false, false, interface_type::port_not_available},
        {1024, false, true, true, interface_type::usb_interface},
        {1280, false, true, true, interface_type::usb_interface},
        {0xFFFFFF, false, true, true, interface_type::usb_interface},
        {0x1000000, false, false, true, interface_type::plc_mm_gateway},
        {0x1000FFF, false, false, true, interface_type::plc_mm_gateway},
        {0x1001000, false, false, true, interface_type::plc_opc_ua},
        {0x1001FFF, false, false, true, interface_type::plc_opc_ua},
        {0x1002000, false, false, false, interface_type::port_not_available},
        {0x2000000, false, false, true, interface_type::multi_line_gateway},
        {0x2001000, false, false, false, interface_type::port_not_available},
        {0x3000FFF, false, false, true, interface_type::display_gateway},
        {0x4000000, false, false, true, interface_type::cloud_device},
        {0x4001000, false, false, false, interface_type::port_not_available},
        {0xFFFFFFFF, false, false, false, interface_type::port_not_available},
    };
    for (const auto& r : rows) {
        // Adds the id to a failure message, which would otherwise not tell which row failed.
        SCOPED_TRACE(r.id);
        EXPECT_EQ(is_com_port_id(r.id), r.com);
        EXPECT_EQ(is_usb_port_id(r.id), r.usb);
        EXPECT_EQ(is_valid_port_id(r.id), r.valid);
        EXPECT_EQ(interface_type_of_port(r.id), r.kind);
    }
    EXPECT_TRUE(is_usb_index_port_id(1279));
    EXPECT_FALSE(is_usb_index_port_id(1280));
    // The mask keeps the low 24 bits, so the leading 0x12 of the serial is dropped.
    EXPECT_EQ(usb_port_id_for_serial(0x12345678), 1280u + 0x345678u);
}

TEST(IpcMessage, SendRequestBytes)
{
    ipc_message m;
    send_request r{};
    r.header = {send_request_length, static_cast<uint16_t>(ipc_command::send_data)};
    r.client_handle = 7;
    r.frame_type = 2;
    r.flags = 0x0304;
    r.device_type = 6;
    r.dtr = 200;
    r.data = 0x0B2A;
    r.extra = 1;
    r.result = -4;
    r.pending = 0;
    m.put(r);
    // Multi-byte fields are stored low byte first: flags 0x0304 become 04 03, data 0x0B2A becomes
    // 2A 0B 00 00 and result -4 becomes FC FF FF FF.
    const uint8_t expected[27] = {27, 0, 3, 0, 7, 0, 0, 0, 2, 0, 0x04, 0x03, 6, 200,
                                  0x2A, 0x0B, 0, 0, 1, 0xFC, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0};
    EXPECT_EQ(0, std::memcmp(m.data(), expected, sizeof expected));
    EXPECT_EQ(m.command(), 3);
    // Offset 19 is not aligned for an int32_t; get copies the bytes out, so the read still works.
    EXPECT_EQ(m.get<int32_t>(19), -4);
}

TEST(ResultCodes, ServerTexts)
{
    EXPECT_EQ(result_code_text(0), "0(0x00)");
    EXPECT_EQ(result_code_text(255), "255(0xFF)");
    EXPECT_EQ(result_code_text(-1), "Ok");
    EXPECT_EQ(result_code_text(-10), "err: Packet is destroyed");
    EXPECT_EQ(result_code_text(-27), "err: Macro is running");
    // The header names -11, but the text table has no row for it.
    EXPECT_EQ(result_code_text(-11), "err: Undefined error");
    EXPECT_EQ(result_code_text(256), "err: Undefined error");
}

TEST(Frames, ReadyFrameTypes)
{
    EXPECT_EQ(ready_frame_type(954), frame_type::type_8);
    EXPECT_EQ(ready_frame_type(955), frame_type::type_12);
    EXPECT_EQ(ready_frame_type(990), frame_type::type_4);
    EXPECT_EQ(ready_frame_type(1000), frame_type::dsi);
    // 998 is a bus message type that sends a level, not a ready frame, and 42 is a standard
    // command; neither has an entry.
    EXPECT_FALSE(ready_frame_type(998).has_value());
    EXPECT_FALSE(ready_frame_type(42).has_value());
}
