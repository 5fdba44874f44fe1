/*
 * Offers a second set of inline names for device, picture and text queries, passing arguments and
 * results straight through, so a change in a target changes its alias as well. Aliases that take a
 * raw device pointer test it first and answer null with zero or empty text, because their targets
 * need a reference. Those taking a reference rely on the caller to have a device. No state is
 * kept, and calls may come in any order.
 */
#pragma once
// The names other parts of the program know some catalogue queries by. Each
// forwards to the one implementation beside it; none holds logic of its own.

#include <memory>
#include <string>

#include "configurator/catalogue/names.h"
#include "configurator/catalogue/pictures.h"
#include "configurator/model/dali_device.h"
#include "configurator/products/device_queries.h"
#include "configurator/products/features.h"

inline uint32_t get_firmware_family(const CDALIDevice* device)
{
    return device ? get_firmware_catalogue_entry(*device) : 0;
}
inline uint32_t get_device_firmware_family(const std::shared_ptr<CDALIDevice>& device)
{
    // The pointer goes on unchecked, so the result for an empty one is decided by
    // get_firmware_catalogue_entry_of.
    return get_firmware_catalogue_entry_of(device);
}
inline uint8_t get_main_device_type(const CDALIDevice& device) { return get_primary_device_type(device); }
inline void get_device_kind_text(const CDALIDevice* device, std::wstring& out)
{
    // A null device overwrites the output with empty text, so a string used again does not keep
    // the previous device's text.
    out = device ? get_control_kind_text(*device) : std::wstring{};
}
inline std::wstring get_network_label(const CDALIDevice& network) { return get_network_title(network); }
inline shared_picture& get_nameplate_picture(shared_picture& out, const CDALIDevice& device, bool key_only)
{
    return make_nameplate_picture(out, device, key_only);
}
inline std::wstring operating_mode_name(int channels, int mode) { return get_output_mode_text(channels, mode); }
inline int device_instance_count(const CDALIDevice* device) { return device ? get_device_instance_count(*device) : 0; }
inline bool get_macro_step_text(std::wstring& out, const int& macro_type, const std::vector<uint8_t>& bytes, int option)
{
    return get_macro_summary_text(out, macro_type, bytes, option);
}

inline bool is_korrel_class5_id5(const CDALIDevice& device) { return is_korrel_class5_device5(device); }
inline bool is_korrel_class5_id6_plain(const CDALIDevice& device) { return is_korrel_class5_device6_base(device); }
inline bool is_korrel_sensor(const CDALIDevice& device) { return is_korrel_sensor_device(device); }
inline bool korrel_sensor_has_temperature(const CDALIDevice& device) { return korrel_sensor_option_8(device); }
inline bool korrel_sensor_is_gl_variant(const CDALIDevice& device) { return is_korrel_gl_sensor(device); }
// Shares its target with korrel_sensor_is_gl_variant, so the two always agree; a rule meant for
// one of them alone cannot go into is_korrel_gl_sensor.
inline bool is_qv_gl_variant(const CDALIDevice& device) { return is_korrel_gl_sensor(device); }
inline bool is_stand_alone_temperature_sensor(const CDALIDevice& device) { return is_type_262(device); }
inline bool is_zr_button_variant(const CDALIDevice& device) { return is_zr_extended_model(device); }
inline bool device_forces_masked_failure_level(const CDALIDevice& device)
{
    return matches_hardware_firmware_window(device);
}
