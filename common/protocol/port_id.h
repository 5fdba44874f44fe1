#pragma once
// Port ids name an interface port in every program; their range decides
// which interface kind serves the port.  All range tests are unsigned
// differences so that one comparison covers both ends.

#include <cstdint>

namespace protocol {

using port_id = uint32_t;

inline constexpr port_id com_port_first = 1;
inline constexpr port_id com_port_count = 255;
inline constexpr port_id usb_index_first = 1024;   // USB interface by enumeration index
inline constexpr port_id usb_index_count = 256;
inline constexpr port_id usb_serial_first = 1280;  // 1280 + (serial & 0xFFFFFF)
inline constexpr port_id usb_last = 0xFFFFFF;
inline constexpr port_id plc_mm_gateway_first = 0x1000000;
inline constexpr port_id plc_opc_ua_first = 0x1001000;
inline constexpr port_id multi_line_gateway_first = 0x2000000;
inline constexpr port_id display_gateway_first = 0x3000000;
inline constexpr port_id cloud_device_first = 0x4000000;
inline constexpr port_id network_block_size = 4096;

inline bool is_com_port_id(const port_id& id) { return id - com_port_first < com_port_count; }
inline bool is_usb_port_id(const port_id& id) { return id - usb_index_first < usb_last - usb_index_first + 1; }
inline bool is_usb_index_port_id(const port_id& id) { return id - usb_index_first < usb_index_count; }
inline bool is_plc_mm_gateway_port_id(const port_id& id) { return id - plc_mm_gateway_first < network_block_size; }
inline bool is_plc_opc_ua_port_id(const port_id& id) { return id - plc_opc_ua_first < network_block_size; }
inline bool is_multi_line_gateway_port_id(const port_id& id) { return id - multi_line_gateway_first < network_block_size; }
inline bool is_display_gateway_port_id(const port_id& id) { return id - display_gateway_first < network_block_size; }
inline bool is_cloud_device_port_id(const port_id& id) { return id - cloud_device_first < network_block_size; }

inline constexpr port_id usb_port_id_for_serial(uint32_t serial) { return usb_serial_first + (serial & 0xFFFFFF); }

// Kind of an interface; travels in open requests and replies, logged as "DevType".
enum class interface_type : int32_t {
    port_not_available = 0,  // in an open request: query only
    no_device = 1,           // in an open request: detect and open
    dsi_cable = 2,
    dsi_extended_cable = 3,
    radio_transceiver = 4,
    bus_master = 5,
    dsi_monitor = 6,
    bus_monitor_cable = 7,
    serial_interface = 8,
    serial_interface_2 = 9,
    serial_interface_3 = 10,
    usb_interface = 11,
    other_bus_monitor = 12,
    touch_panel_interface = 13,
    virtual_device = 14,
    plc_mm_gateway = 15,
    multi_line_gateway = 16,
    plc_opc_ua = 17,
    display_gateway = 18,
    rs232_interface = 19,
    dali2_usb_interface = 20,
    cloud_device = 21,
    cdc_bootloader = 22,
};

// The kind a port id implies without probing; port_not_available for COM
// ports (they are probed) and invalid ids.
interface_type interface_type_of_port(port_id id);

// True for ids that belong to some interface.
bool is_valid_port_id(port_id id);

}  // namespace protocol
