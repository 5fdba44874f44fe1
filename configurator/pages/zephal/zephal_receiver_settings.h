#pragma once
// The settings of the Zephal radio receiver (a Korrel device): access
// modes, the parameter table of each of its twelve channels (the layout the
// device keeps), the CmdX and CmdY macros of each channel and the paired
// transmitters. Network-file record version 3; versions 1 and 2 load.

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "configurator/model/base_device_settings.h"

namespace zephal_receiver {
inline constexpr size_t channels = 12;
// Longest channel table or macro a record may carry (a device table).
inline constexpr size_t max_table_bytes = 255;
// Most paired transmitters a record may carry.
inline constexpr size_t max_paired = 256;
// Validity bits.
inline constexpr unsigned mode_default_bit = 0;
inline constexpr unsigned master_access_bit = 1;
inline constexpr unsigned first_channel_bit = 2;
inline constexpr unsigned paired_bit = 31;
// Transmitter kinds.
inline constexpr uint8_t switch_4 = 4, zr_4 = 5, remote_12 = 12;

// The device's macro code of a receiver macro kind, and back; nothing for a
// value outside the table. The callers keep such a value as read instead of
// turning it into macro 1: a Read and Write then leaves a macro the program
// does not know (newer firmware) on the device as it was.
std::optional<uint8_t> macro_kind_to_device_code(uint8_t kind);
std::optional<uint8_t> device_code_to_macro_kind(uint8_t code);
// The default channel table of a receiver not read (by its variant byte).
std::vector<uint8_t> default_channel_table(uint8_t variant);
// Channels of a transmitter kind (4 or 12); 0 for an unknown kind.
unsigned channels_of_kind(uint8_t kind);
}  // namespace zephal_receiver

struct zephal_paired_device {
    static constexpr uint32_t record_version = 1;
    uint16_t pairing_number = 0;
    uint8_t device_type = 0;
    bool operator==(const zephal_paired_device&) const = default;
};

class ZephalReceiver_DeviceSettings : public BaseDeviceSettings {
    DALI_DECLARE_SERIAL(ZephalReceiver_DeviceSettings)
public:
    static constexpr uint32_t record_version = 3;

    ZephalReceiver_DeviceSettings() = default;
    ZephalReceiver_DeviceSettings(const ZephalReceiver_DeviceSettings&) = default;
    ZephalReceiver_DeviceSettings& operator=(const ZephalReceiver_DeviceSettings&) = default;
    ~ZephalReceiver_DeviceSettings() override;

    void Serialize(platform::CArchive& ar) override;
    std::unique_ptr<BaseDeviceSettings> clone() const override;
    bool assign(const BaseDeviceSettings& other) override;
    // The base part and every receiver field, table and list of other;
    // nothing for itself.
    void assign_from(const ZephalReceiver_DeviceSettings& other);
    // One row per channel whose table was read, in channel order.
    bool make_csv_data(CommonCSVData*& out, const uint32_t& row) const override;

    // Replaces the type of the entry with this pairing number, else appends.
    void add_pairing(const zephal_paired_device& device);
    // The receiver's channel count by its paired transmitters (the largest).
    unsigned channel_count() const;

    bool receiver_fields_equal(const ZephalReceiver_DeviceSettings& other) const;

    uint8_t module_access_mode = 0;
    uint8_t event_destination = 0;
    uint8_t master_address = 0;
    uint32_t master_access_enabled = 0;
    std::array<std::vector<uint8_t>, zephal_receiver::channels> channel_tables{};
    std::array<std::vector<uint8_t>, zephal_receiver::channels> cmdx_macros{};
    std::array<std::vector<uint8_t>, zephal_receiver::channels> cmdy_macros{};
    std::vector<zephal_paired_device> paired_devices;
    // Per channel: bit 0 CmdX, bit 1 CmdY holds a device macro code the
    // program does not know, kept as read (it may equal a known kind). Not
    // part of the record: a loaded record holds kinds only.
    std::array<uint8_t, zephal_receiver::channels> raw_macro_codes{};
};

// Registers the class with the settings factory, the network file's
// archive classes and the adapters' families.
void register_zephal_receiver_settings();
