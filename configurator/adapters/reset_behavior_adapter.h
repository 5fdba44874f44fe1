#pragma once
// How a device reacts to the DALI RESET command, for the maker's families
// that let the installer choose: follow the standard, ignore the command,
// restore the user's settings (with a mask of the value groups that survive
// the RESET) or restore the factory settings. Each family keeps the choice
// in its own bank cell and encoding; the adapter works on the device's
// working settings, so changes reach the device through the normal write
// (or write_to_device).

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "configurator/adapters/settings_adapter.h"

namespace reset_mode {
inline constexpr uint32_t none = 0;
inline constexpr uint32_t standard = 1;
inline constexpr uint32_t ignore = 2;
inline constexpr uint32_t user_settings = 3;
inline constexpr uint32_t factory_settings = 4;
}  // namespace reset_mode

// Where and how one family keeps its choice.
struct reset_family {
    int32_t settings_class;
    std::string_view class_name;
    uint8_t bank;
    uint8_t cell;
    enum class encoding : uint8_t { mode_bits, rotary_fields, qv_air, qvw_reset_value } kind;
    enum class mask_form : uint8_t { plain, packed, packed_for_455 } mask;
    bool absent_reads_standard;  // an absent cell counts as 0, that is mode 1
};

class reset_behavior_adapter {
public:
    explicit reset_behavior_adapter(std::shared_ptr<CDALIDevice> device);

    bool is_valid() const;
    // Whether the device's firmware has the reset behaviour, by the family's
    // feature: the LED dimmers' feature 6, the QV Air family's feature 126.
    // The other families have the behaviour in every firmware.
    bool device_supports_reset_behavior() const;
    bool supports_mask() const;
    std::vector<std::pair<uint32_t, uint32_t>> get_modes() const;  // caption string id, mode
    std::vector<uint32_t> get_mask_caption_ids() const;
    std::vector<std::wstring> get_mask_captions() const;
    uint32_t get_mode() const;
    void set_mode(const int32_t& mode);
    bool get_mask(int32_t& out) const;
    void set_mask(const uint8_t& mask);
    bool write_to_device();
    bool read_from_device();
    // The bank and cell write_to_device sends (the choice and its mask);
    // nothing for families kept elsewhere or without the cell.
    std::optional<std::pair<uint8_t, uint8_t>> written_cell() const;

    // The reset dialog's names. Options are {caption string id, value};
    // get_option is 0 and get_scope_mask 0 when unknown.
    std::vector<std::pair<uint32_t, uint32_t>> get_options() const { return get_modes(); }
    uint32_t get_option() const { return get_mode(); }
    void set_option(const int32_t& option) { set_mode(option); }
    bool has_scope() const { return supports_mask(); }
    std::vector<uint32_t> get_scope_texts() const { return get_mask_caption_ids(); }
    uint8_t get_scope_mask() const;
    void set_scope_mask(const uint8_t& mask) { set_mask(mask); }
    // The device takes its present values as those its user-settings RESET
    // restores; false for families that cannot, or when the device fails.
    bool store_current_as_defaults();

    BaseDeviceSettings* settings;
    int32_t settings_class;
    std::shared_ptr<CDALIDevice> device;

private:
    // The first family that accepts the settings and whose bank loads.
    const reset_family* first_family() const;
    bool mask_is_packed(const reset_family& f) const;
};

// The mode of a mode-bits byte: bit 7 ignore, else bit 6 user settings, else standard.
uint32_t reset_mode_from_byte(uint8_t byte);
// The byte with bits 7..6 replaced for modes 1, 2, 3; unchanged for others.
uint8_t reset_byte_with_mode(uint8_t byte, int32_t mode);
// The rotary buttons' three 2-bit fields (0 standard, 1 ignore, 2 user).
uint32_t reset_mode_from_rotary_fields(uint8_t byte);
