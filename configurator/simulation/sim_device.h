#pragma once
// What every simulated device shares: the frame decoders the devices read
// their frames with, the process-wide random engine, the clock of the
// send-twice window, and the firmware bootloader part through which the
// firmware loader programs a simulated device exactly as a real one.
//
// The contract with the virtual bus itself (`SimDeviceInterface`) lives with
// the bus in configurator/bus/sim_bus.h.

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <random>
#include <vector>

#include "configurator/bus/sim_bus.h"
#include "configurator/dali/dali_utilities.h"
#include "platform/archive/archive.h"

class CDALINetwork;

// Message numbers and flag bits of a simulated frame.
namespace sim_message {
inline constexpr int terminate = 256;
inline constexpr int dtr0 = 257;
inline constexpr int initialise = 258;
inline constexpr int randomise = 259;
inline constexpr int enable_device_type = 272;
inline constexpr int dtr1 = 273;
inline constexpr int dtr2 = 274;
inline constexpr int write_memory_location = 275;
inline constexpr int direct_arc_power = 999;
inline constexpr int frame8 = 950;
inline constexpr int frame16 = 951;
inline constexpr int frame25 = 952;
inline constexpr int frame24 = 953;
}  // namespace sim_message

namespace sim_flags {
inline constexpr int dtr_supplied = 0x10000;
inline constexpr int no_dtr = 0x200;
inline constexpr int send_twice = 0x20000;
inline constexpr int send_once = 0x400;
inline constexpr int device_type_supplied = 0x40000;
}  // namespace sim_flags

// Address kinds of a decoded frame: those of the DALI utilities.
namespace sim_address {
inline constexpr int broadcast = dali_address_kind::broadcast;
inline constexpr int group = dali_address_kind::group;
inline constexpr int broadcast_unaddressed = dali_address_kind::broadcast_unaddressed;
inline constexpr int short_address = dali_address_kind::short_address;
inline constexpr int special = dali_address_kind::special;
inline constexpr int reserved = dali_address_kind::reserved24;
inline constexpr int dali24_unaddressed = dali_address_kind::unaddressed24;
}  // namespace sim_address

// Frame decoding as the simulated devices read their frames, on the DALI
// utilities' codecs.
namespace sim_frames {

struct address {
    int kind = 0;
    int value = -1;
};
address decode_address_byte(uint8_t byte);

struct dali16_command {
    int command = -1;  // 0..255, 256.. special commands, 999 direct arc power, -1 none
    int kind = 0;
    int address = -1;
};
dali16_command decode_dali16_command(uint16_t frame_word);

// The 16-bit frame code of a command (for the repeat comparison); -1 when
// the command has no frame.
int32_t encode_dali16_command(int command, int kind, int address, uint8_t data);

inline bool stores_dtr0(int command) { return dali_utilities::DALI::dali16_command_uses_dtr0(command); }

inline bool is_dali24_event_frame(uint32_t frame) { return dali_utilities::DALI::is_dali24_event_frame(frame); }

struct dali24_command {
    int opcode = -1;   // opcode byte; 256 + n for the 0xC1 special commands; 1280, 1792, 2304; -10, -11, -12
    uint16_t data = 0;
    int kind = 0;      // address kind
    int address = -1;
    int instance_kind = 0;  // 0 device, 1 number, 2 group, 3 type, 4..7, 9 feature forms, 8 broadcast
    int instance_value = 255;
};
// False for an event frame.
bool decode_dali24_command(uint32_t frame, dali24_command& out);
inline bool is_instance_opcode(int opcode) { return dali_utilities::DALI::is_valid_instance_opcode(opcode); }

}  // namespace sim_frames

// One process-wide 64-bit Mersenne Twister, re-seeded from the operating
// system's random device whenever a simulated device is built; every draw
// and every re-seed hold its lock (the activity threads draw from it too).
class sim_random_engine {
public:
    static void reseed();
    static uint64_t next();
    // Tests only: a known state.
    static void seed(uint64_t value);

private:
    static std::mutex& lock();
    static std::mt19937_64& engine();
};

// The clock of the send-twice window, in 100 ns ticks of a steady clock;
// tests put their own in its place.
int64_t sim_ticks();
void set_sim_clock(std::function<int64_t()> clock);  // empty: the steady clock again

// The seconds and the shared counter the RANDOMISE draws are seeded with.
unsigned next_randomise_seed();

struct bootloader_descriptor {
    uint16_t identification = 0;
    uint16_t entry_word = 0;
    uint8_t presence_id = 0;
    uint8_t frame_class = 0;
    uint32_t image_start = 0;
    uint32_t image_end = 0;
    uint32_t loader_offset = 0;
    uint8_t loader_format = 0;
    uint32_t block_size = 0;
    bool loader_flag_a = true;
    bool loader_flag_b = true;
    uint8_t bootloader_mode = 0;
    bool loader_flag_c = true;
    uint8_t kind = 0;
};

// What the simulated devices need of the firmware loader: the memory bank
// of each bootloader kind's entry handshake and the entry code that belongs
// to an entry offset. Until the firmware update is installed no kind has a
// handshake, so no simulated device enters its bootloader by a bank write.
//
// fill_new_virtual_network: what a network newly put on the virtual bus is
// given (the program places its catalogue devices there); empty: nothing.
struct simulation_services {
    std::function<std::optional<uint8_t>(uint8_t kind)> handshake_bank;
    std::function<std::optional<uint8_t>(uint8_t entry_offset)> entry_code;
    std::function<void(CDALINetwork&)> fill_new_virtual_network;
    // The operating mode a maker device must be in for its handshake.
    std::function<std::optional<uint8_t>()> bootloader_operating_mode;
    // Deciphers [start, end) of a loaded image in blocks (cipher kind 2);
    // false when it cannot.
    std::function<bool(std::vector<uint8_t>& image, uint32_t start, uint32_t end, uint32_t block_size)> decipher_image_blocks;
    // Whether a device of the catalogue's type id with this firmware version
    // (major << 16 | minor << 8 | build) has the feature; empty: it has not.
    std::function<bool(int type_id, uint32_t version, int feature, uint64_t identification)>
        is_feature_supported_by_version;
    // The firmware loader's descriptor of a bootloader identification.
    std::function<std::optional<bootloader_descriptor>(uint16_t identification)> find_bootloader_descriptor;
};
simulation_services& simulation_hooks();

class dali_bootloader_interface {
public:
    static constexpr size_t ring_capacity = 130;
    static constexpr size_t image_size = 65536;
    static constexpr uint32_t archive_version = 1;

    dali_bootloader_interface() : image(image_size, 0xFF) {}
    virtual ~dali_bootloader_interface() = default;

    // The device's whole saved state, reached from this side of it: the
    // record of the device this interface is a base of (its Serialize).
    virtual void serialize_bootloader_state(platform::CArchive& ar);
    // The bootloader's own record, which the DALI-1 devices keep in theirs.
    void serialize_bootloader(platform::CArchive& ar);
    virtual int leave_bootloader();
    // The bootloader protocol; the device classes call it while active.
    int run_bootloader_frame(int message, uint32_t data, int flags);
    // The received image ends in its check bytes (0x5A + sum and 0xA5 xor
    // over [start, end - 2)), after deciphering it in place when asked.
    bool image_checks_out(bool decipher);

    // A write to the handshake bank of the descriptor's bootloader kind:
    // 0x55 into cell 2 arms the bank, the entry code at the entry offset of
    // an armed bank enters the bootloader (where may_enter() allows it), and
    // any other write there disarms it; none is acknowledged. False, and
    // nothing done, for another bank or a device without a bootloader.
    // armed_cell() is cell 2 of the bank, made when missing; held_cell() a
    // pointer to it, nullptr when the device has no such bank.
    template <class Armed, class Held, class MayEnter>
    bool take_handshake_write(uint8_t bank_number, uint8_t at, uint8_t value, Armed&& armed_cell, Held&& held_cell,
                              MayEnter&& may_enter);

    bootloader_descriptor descriptor;
    std::deque<uint8_t> receive_ring;
    uint8_t page_buffer[256]{};
    std::vector<uint8_t> image;
    bool active = false;
    uint8_t dtr_copy[3]{};
    uint32_t previous_bootloader_frame = 0;
    uint32_t last_bootloader_frame = 0;

private:
    int execute_ring_command();
    uint8_t ring_check() const;
};

template <class Armed, class Held, class MayEnter>
bool dali_bootloader_interface::take_handshake_write(uint8_t bank_number, uint8_t at, uint8_t value,
                                                     Armed&& armed_cell, Held&& held_cell, MayEnter&& may_enter)
{
    const bootloader_descriptor& d = descriptor;
    if (d.identification == 0 || d.kind < 1 || d.kind > 23) return false;
    const auto& hooks = simulation_hooks();
    const auto handshake = hooks.handshake_bank ? hooks.handshake_bank(d.kind) : std::nullopt;
    if (!handshake || *handshake != bank_number) return false;
    if (at == 2 && value == 0x55) {
        armed_cell() = 0x55;
        return true;
    }
    auto* armed = held_cell();
    if (!armed) return true;
    const uint8_t entry_offset = static_cast<uint8_t>(d.entry_word & 0xFF);
    const auto code = hooks.entry_code ? hooks.entry_code(entry_offset) : std::nullopt;
    if (armed->value_or(0) == 0x55 && at == entry_offset && code && *code == value && may_enter()) active = true;
    *armed = 0xFF;
    return true;
}

// Hands (kind, value) to the received-frame path of the device's bus, as if
// the frame had come from a real bus; nothing when the device is on no bus.
// Devices call it from their own threads.
void post_to_bus(SimDeviceInterface& device, uint8_t kind, uint32_t value);

// The 7724 header that the composite devices write before their own form.
void serialize_sim_interface_header(platform::CArchive& ar);

// The record of a device made of several parts behind one-byte keys: a version, the count, then
// key and record per part. A newer version or a count above 64 is refused as an unreadable file;
// the parts are replaced only once all of them were read.
template <class Part>
void serialize_keyed_parts(platform::CArchive& ar, uint32_t version, std::map<uint8_t, std::shared_ptr<Part>>& parts)
{
    if (ar.IsStoring()) {
        ar.write_u32(version);
        ar.write_u32(static_cast<uint32_t>(parts.size()));
        for (auto& [key, part] : parts) {
            ar.write_u8(key);
            part->Serialize(ar);
        }
        return;
    }
    if (ar.read_u32() > version) throw platform::CUserException(platform::file_newer_version_text_id);
    const uint32_t count = ar.read_count(64);
    std::map<uint8_t, std::shared_ptr<Part>> loaded;
    for (uint32_t i = 0; i < count; ++i) {
        auto part = std::make_shared<Part>(static_cast<uint8_t>(i), 0);
        const uint8_t key = ar.read_u8();
        part->Serialize(ar);
        loaded.emplace(key, std::move(part));
    }
    parts = std::move(loaded);
}

// The process-wide class registry entries of every simulated device.
void register_simulation_classes(platform::archive_class_registry& registry);
