#pragma once
// The fields of a QVSwitch's bank 3 as its pages edit them, over the layout
// of the device's firmware (DALI2_QV_settings_bank_adapter), the command
// triples {kind, value, extra} the device stores for its states and
// thresholds, the take-over of bank 3 between two layouts when settings are
// imported, and the sensor contexts of the environment sensor pages.
//
// A getter over a cell the image does not hold (or the layout lacks) gives
// what the accessor's comment says; a setter over an entry the layout lacks
// does nothing. Setters of bit fields start from the cell's value (0 when
// absent; 1 for the configuration-flag entry) and mark the cell present.

#include <algorithm>
#include <cstdint>
#include <optional>

#include "configurator/io/control/qvswitch_io.h"
#include "configurator/pages/framework/command_data.h"

class CDALIDevice;

namespace qvswitch {

// Entries of the layout the pages name (the layout's own names).
namespace entry = ::qv_entry;
namespace state = ::qv_state;

// Bank 3 of a QVSwitch as its pages edit it: the layout's typed fields
// over an image the pages hold. A set goes into that image at once, so a
// page has nothing to hand back when it is done with the fields.
class qv_bank3 : public DALI2_QV_settings_bank_adapter {
public:
    qv_bank3(base_memory_bank& image, const CDALIDevice& device) : DALI2_QV_settings_bank_adapter(&image, device) {}
    qv_bank3(base_memory_bank& image, uint32_t firmware_version)
        : DALI2_QV_settings_bank_adapter(&image, firmware_version)
    {
    }

    const DALI2_QV_settings_bank_adapter& layout() const { return *this; }
    base_memory_bank& image() const { return *DALI2_QV_settings_bank_adapter::image(); }
};

// The command a state (motion sequence, power-up) or a threshold stores as
// {kind, value, extra}, as the command selection's record. Kinds are read
// by their low four bits; GO TO SCENE carries the scene in bits 4..7. The
// extra byte holds the record's flag bits 0..3 in bits 4..7 and flag bit 7
// in bit 0.
command_data make_state_command(uint8_t kind, uint8_t value, uint8_t extra);
command_data make_threshold_command(uint8_t kind, uint8_t value, uint8_t extra);
// False for a record that cannot be stored (parameter bytes). A DALI
// command leaves value as the caller passed it.
bool split_state_command(const command_data& record, uint8_t& kind, uint8_t& value, uint8_t& extra);
bool split_threshold_command(const command_data& record, uint8_t& kind, uint8_t& value, uint8_t& extra);

// Takes bank 3 of an exported device over into a device whose layout may
// differ: cells 3..85 as they stand, then the later fields by their
// location in each layout (present source cells only; a range as far as
// the shorter of the two reaches). The time hysteresis and the threshold
// delays come only between two layouts that both have them.
void take_over_bank3(const qv_bank3& from, qv_bank3& to);

// The environment sensor pages: contexts 1020 (light, bank 3), 1021
// temperature, 1022 humidity, 1023 air pressure, 1024 air quality.
inline constexpr int light_context = 1020;
bool is_environment_sensor_context(int context);
// The string id of an environment sensor's captions: row 0 its group box
// (1828..1831), 1 the current value (1832..1835), 2 its thresholds
// (1836..1839); 0 for another context or row.
int sensor_caption_id(int context, int row);
// The quantity code of a context (cell 65 of a sensor instance): 12, 15, 16,
// else 0.
uint8_t sensor_quantity_key(int context);
// The sensor control bank of a quantity key: 0 -> 5, 12 -> 6, 15 -> 7,
// 16 -> 8; none for any other key.
std::optional<uint8_t> sensor_ctrl_bank_number(uint8_t key);

// A destination address byte of 16-bit addressing with the selector bit:
// kind 0 none, 1 broadcast (0xFF), 2 group g (0x81 + 2g), 3 short address a
// (2a + 1); any other byte reads as none and none is written as 0.
struct address_row {
    int kind = 0;
    int number = -1;
    bool operator==(const address_row&) const = default;
};
address_row decode_address_byte(std::optional<uint8_t> byte);
uint8_t encode_address_byte(const address_row& row);

// The level of an environment threshold: raw = (value + offset) x scale
// by the unit key (0 °C: 10, +20; 12 %: 10; 15 hPa: 2, -600; 16: 2; others 1),
// rounded half away from zero. A level the 16-bit cells cannot hold is
// refused (none).
std::optional<uint16_t> level_to_raw(int unit_key, double value);
// The same conversion without the cells' bounds (held within +-1e15), so
// that the caller can tell how far out of range a level lies.
int64_t rounded_raw_level(int unit_key, double value);
double raw_to_level(int unit_key, uint32_t raw);
// The unit text of a key ("°C", "%", "hPa"); empty for lux and air quality.
const wchar_t* unit_text(int unit_key);

}  // namespace qvswitch
