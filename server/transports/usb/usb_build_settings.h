#pragma once
// The USB ids of the maker's interfaces differ per build, so none is compiled
// in: they are read at start-up from the per-user registry key below (the
// installation writes them there) and tests set their own.
//
// Values under "Software\Tavrish\Braxmoor\Build" (REG_DWORD, or REG_SZ with a
// decimal or 0x-prefixed number):
//   "UsbVendorId"            the vendor id of the interfaces
//   "UsbProductIdInterface"  the HID product id the USB DALI interface device opens
//   "UsbProductIdOther"      the second HID product id that is listed
//   "UsbProductIdCdc1", "UsbProductIdCdc2"  the virtual-COM-port variants

#include <array>
#include <cstdint>
#include <memory>
#include <optional>

namespace server::usb {

inline constexpr const char* usb_settings_key = "Software\\Tavrish\\Braxmoor\\Build";

struct usb_build_settings {
    // Without a vendor id nothing is enumerated: matching any vendor would
    // list every keyboard and mouse of the machine.
    std::optional<uint16_t> usb_vendor_id;
    uint16_t usb_product_id_interface = 0;
    uint16_t usb_product_id_other = 0;
    std::array<uint16_t, 2> usb_product_ids_cdc{};
};

// Reads the registry key; missing values stay unset.
usb_build_settings load_usb_build_settings();

// The settings in force; replaced as a whole, so readers keep the copy they took.
std::shared_ptr<const usb_build_settings> current_usb_settings();
void set_usb_settings(usb_build_settings settings);

}  // namespace server::usb
