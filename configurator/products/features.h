#pragma once
// Which numbered features a device supports with the firmware it reports,
// and the small predicates over a device's identification. Pure functions of
// the stored identification and the catalogue's constant tables: nothing
// here sends on a bus.

#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>

class CDALIDevice;
class CDALINetwork;
class DALISimBus;

// The catalogue pattern rules for a non-empty suffix and a non-empty pattern
// ("%" any, "%x%" contains, "%x" ends with, "x%" begins with, else equal).
bool catalogue_pattern_matches(std::string_view pattern, std::string_view suffix);
// The feature table's reading: an empty suffix matches only "" and "%x%".
bool feature_pattern_matches(const char* pattern, std::string_view suffix);

// major << 16 | minor << 8 | patch, patch 0 when the patch byte is not valid;
// nullopt without a valid firmware version.
std::optional<uint32_t> composite_version(const CDALIDevice& device);

bool find_feature_version_range(int32_t type, uint32_t version, int32_t feature, int32_t article,
                                std::string_view suffix, uint8_t product_code);
bool is_feature_supported_by_version(int32_t type, uint32_t version, int32_t feature, int32_t article,
                                     std::string_view suffix, uint8_t product_code);
bool device_supports_feature(const CDALIDevice& device, int feature);
bool device_ptr_supports_feature(std::shared_ptr<CDALIDevice> device, int feature);

uint32_t find_version_override(int32_t type, int32_t article, const char* suffix);
uint32_t get_version_override(const CDALIDevice& device);
uint16_t get_default_hardware_version(const CDALIDevice& device);

// Korrel identification as the node keeps it: the sub-id in the extended
// type word, the option word in the variant word, the option byte in the
// low byte of misc_int.
int32_t korrel_sub_id(const CDALIDevice& device);
uint8_t korrel_option_byte(const CDALIDevice& device);
uint32_t korrel_option_word(const CDALIDevice& device);

bool is_dali2_device(const CDALIDevice& device);
bool is_multichannel_dimmer_type(const CDALIDevice& device);
bool is_push_button_controller_type(const CDALIDevice& device);
bool is_push_button_controller_type(const std::shared_ptr<CDALIDevice>& device);
bool is_extended_led_dimmer_model(const CDALIDevice& device);
bool is_led_dimmer_type_469_or_470(const CDALIDevice& device);
bool is_zr_extended_model(const CDALIDevice& device);
bool is_korrel_switch_device(const CDALIDevice& device);
bool is_korrel_class5_device5(const CDALIDevice& device);
bool is_korrel_class5_device6_base(const CDALIDevice& device);
bool is_korrel_sensor_device(const CDALIDevice& device);
bool is_korrel_gl_sensor(const CDALIDevice& device);
bool korrel_sensor_option_8(const CDALIDevice& device);
bool korrel_sensor_option_1(const CDALIDevice& device);
bool korrel_sensor_supports_live_values(const CDALIDevice& device);
bool korrel_sensor_has_option_2(const CDALIDevice& device);
bool has_dali16_short_address(const CDALIDevice& device);
// The device answers at the 16-bit short address: as its own (the devices
// above) or as the gear address its settings give (a sensor's gear part).
bool device_uses_dali16_short_address(const CDALIDevice& device, uint8_t short_address);
bool is_type_262(const CDALIDevice& device);
bool matches_hardware_firmware_window(const CDALIDevice& device);
bool settings_match_device(const std::shared_ptr<CDALIDevice>& device);
bool has_multiple_lines(const std::shared_ptr<CDALIDevice>& node);
bool always_true(const CDALIDevice& device);
bool has_full_firmware_version(const CDALIDevice& device);
// The network's bus interface when it is the virtual bus, else null.
DALISimBus* is_virtual_bus_network(const CDALIDevice& network);

// "2HS", "2Ch", "1Ch", "AD", "24V", "36V" and "BT" removed, then the first
// run of digits behind a "-"; gm: the suffix holds "GM".
bool parse_rated_current_from_article(std::string_view suffix, int& value, bool& gm);

struct product_code_value {
    int32_t value;
    uint8_t product_code;
};
int32_t lookup_by_product_code(const CDALIDevice& device, std::initializer_list<product_code_value> table,
                               int32_t fallback);
