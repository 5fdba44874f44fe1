#pragma once
// Values that differ per build of the maker's interfaces: the hardware kind
// codes that the detection maps to interface kinds, the accepted KIRT product
// codes, the firmware from which an interface kind authenticates, and the
// shared authentication constant.  None of them is compiled in; they are
// loaded at start-up from the per-user registry key below (the installation
// writes them there), and tests set their own values.
//
// Values under "Software\Tavrish\Braxmoor\Build" (REG_SZ lists are numbers
// separated by commas or blanks, decimal or with a 0x prefix):
//   "KirtUsbKindCodes"       REG_SZ  the two hardware kind codes of the DALI-2 USB interface
//   "KirtRs232KindCodes"     REG_SZ  the two hardware kind codes of the RS232 interface
//   "KirtAcceptedProducts"   REG_SZ  the 48-bit product codes of the accepted interfaces
//   "KirtAuthMinFirmware"    REG_SZ  pairs "kind:firmware" (firmware as a 24-bit number)
//   "GatewayAuthConstant"    REG_BINARY 24 bytes, or REG_SZ of 48 hex digits

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace server {

inline constexpr const char* build_settings_key = "Software\\Tavrish\\Braxmoor\\Build";
inline constexpr size_t gateway_auth_constant_size = 24;

struct kirt_auth_entry {
    uint8_t hardware_kind;
    uint32_t min_firmware;  // 24-bit version, most significant byte first
};

struct kirt_build_settings {
    std::vector<uint8_t> usb_interface_kinds;    // detected as interface type 20
    std::vector<uint8_t> rs232_interface_kinds;  // detected as interface type 19
    std::vector<uint64_t> accepted_kirt_interface_products;  // kept sorted
    std::vector<kirt_auth_entry> kirt_auth_min_firmware;
    // Without it no interface that must authenticate can pass.
    std::optional<std::array<uint8_t, gateway_auth_constant_size>> gateway_auth_constant;

    bool product_accepted(uint64_t product_code) const;
    // The lowest firmware from which this hardware kind authenticates; none
    // when the kind is not listed.
    std::optional<uint32_t> auth_min_firmware(uint8_t hardware_kind) const;
};

// Reads the registry key; missing values stay empty (logged once).
kirt_build_settings load_kirt_build_settings();

// The settings in force; replaced as a whole, so readers keep the copy they took.
std::shared_ptr<const kirt_build_settings> current_build_settings();
void set_build_settings(kirt_build_settings settings);

// Parses a number list as the registry values hold it; false on a bad item.
bool parse_number_list(const char* text, std::vector<uint64_t>& out);

}  // namespace server
