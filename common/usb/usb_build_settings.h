#pragma once
// The USB ids of the maker's interfaces differ per build, so none is compiled
// in: the installation writes them under the per-user registry key below, and
// the bus server and the configuration program both read them from there.
//
// Values under "Software\Tavrish\Braxmoor\Build" (REG_DWORD, or REG_SZ with a
// decimal or 0x-prefixed number):
//   "UsbVendorId"            the vendor id of the interfaces
//   "UsbProductIdInterface"  the HID product id of the USB DALI interface
//   "UsbProductIdOther"      the second HID product id that is listed
//   "UsbProductIdCdc1"       the virtual-COM-port interface in normal operation
//   "UsbProductIdCdc2"       the same interface while its bootloader runs

#include <array>
#include <cstdint>
#include <optional>

namespace usb_ids {

inline constexpr const char* usb_settings_key = "Software\\Tavrish\\Braxmoor\\Build";

struct usb_build_settings {
    // Without a vendor id nothing is enumerated: matching any vendor would
    // list every keyboard and mouse of the machine.
    std::optional<uint16_t> usb_vendor_id;
    uint16_t usb_product_id_interface = 0;
    uint16_t usb_product_id_other = 0;
    std::array<uint16_t, 2> usb_product_ids_cdc{};
};

// Reads the registry key; missing or malformed values stay unset (0).
usb_build_settings load_usb_build_settings();

}  // namespace usb_ids
