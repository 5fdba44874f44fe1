#pragma once
// What the general tab's sensor and sensor-polling dialogs store, apart
// from their widgets. The sensor record: line, address, target, instance,
// type (byte 5 is the gateway's and kept). The polling block: per sensor
// type whether the gateway polls it and every how many seconds.

#include <optional>
#include <string>
#include <vector>

#include "configurator/gateways/hollin_settings.h"

using hollin_polling_block = decltype(DALIHollinSettings::sensor_polling);

// Type rules of the dialog: which controls a type shows.
inline bool sensor_type_has_target(int type) { return type == 127; }
inline bool sensor_type_uses_korrel_address(int type) { return type == 0 || type == 1 || type == 127; }
inline bool sensor_type_has_instance(int type) { return type >= 128 && type <= 255; }
// The text of sensor type index 0..3; "Unknown sensor" for any other.
std::wstring sensor_type_name(uint8_t index);

// What the user chose: -1 for no selection.
struct hollin_sensor_choice {
    int line = -1;
    int type = -1;
    int address = -1;         // the address list's item data
    std::wstring instance;    // the instance edit's text
    int target_byte = -1;     // the target lists' address byte (bit 0 clear)
};

enum class hollin_sensor_result { stored, invalid_instance };
inline constexpr const wchar_t* hollin_invalid_instance_text = L"Invalid instance value!";

// The record a new sensor starts from (no type chosen).
hollin_sensor_entry hollin_new_sensor_record();
// OK: the record from the choice; untouched on a refusal.
hollin_sensor_result hollin_store_sensor(hollin_sensor_entry& record, const hollin_sensor_choice& choice);
// The address list's item data of a stored record: -1 when it holds none.
int hollin_sensor_address_item(const hollin_sensor_entry& record);

struct hollin_polling_row {
    int index = 0;
    std::wstring n, enabled, name, poll_time;
};

class hollin_polling_model {
public:
    explicit hollin_polling_model(const hollin_polling_block& block) : block_(block) {}
    const hollin_polling_block& block() const { return block_; }

    std::vector<hollin_polling_row> rows() const;
    bool valid(int index) const { return index >= 0 && index < int(hollin_polling_block::size) && block_.is_valid(size_t(index)); }
    bool enabled(int index) const;
    int poll_time(int index) const;
    // The box of the selected entry clicked.
    void set_enabled(int index, bool on);
    // The poll-time edit's text typed: stored when it is a number 1..65535
    // and the entry is valid; false when ignored.
    bool type_poll_time(int index, const std::wstring& text);

private:
    const hollin_sensor_poll_entry& at(int index) const;
    hollin_polling_block block_;
};
