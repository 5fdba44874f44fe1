#pragma once
// Reading and writing the Zephal receiver (a Korrel device of class 5 with
// no I/O class of its own): its 25-bit opcodes, the identity, the general
// settings, the paired transmitters and the channel tables with their
// macros. The functions run on the page's worker with the bus's I/O token
// held; they touch the settings objects given and the device record only.
// What a write sends is planned first from the tables and macros alone
// (zephal_receiver_plans.h); the worker only sends the plan's blocks and
// checks every frame of them.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "configurator/pages/zephal/zephal_receiver_crossline.h"
#include "configurator/pages/zephal/zephal_receiver_plans.h"

class CDALIDevice;
class ZephalReceiver_DeviceSettings;

namespace zephal_receiver {

namespace opcode {
inline constexpr uint8_t identity = 0x32;
inline constexpr uint8_t read_entry = 0x43;
inline constexpr uint8_t entry_count = 0x44;
inline constexpr uint8_t select_table = 0x50;
inline constexpr uint8_t select_entry = 0x51;
inline constexpr uint8_t delete_pairing = 0x5C;
inline constexpr uint8_t add_pairing = 0x5E;
inline constexpr uint8_t query_master_address = 0xD5;
inline constexpr uint8_t query_variant = 0xD7;
inline constexpr uint8_t master_access_off = 0xD8;
inline constexpr uint8_t query_master_access = 0xD9;
inline constexpr uint8_t set_mode = 0xE1;
inline constexpr uint8_t query_mode = 0xE2;
inline constexpr uint8_t set_event_destination = 0xE3;
inline constexpr uint8_t query_event_destination = 0xE4;
}  // namespace opcode

inline constexpr uint8_t paired_list_table = 254;
inline constexpr unsigned own_macro_start = 16;
inline constexpr unsigned own_read_limit = 106;
inline constexpr unsigned shared_read_limit = 186;

// What the receiver's firmware offers, by its version (major << 16 | minor
// << 8 | third component).
struct receiver_features {
    bool presets = false;            // 1.5
    bool modes = false;              // 1.5: module access mode, event destination
    bool goto_last_active = false;   // 1.8.4: command code 10
    bool dimming_direction = false;  // 1.10.2: the direction bits of function 6
    bool paired_list = false;        // 1.15: table 254
};
receiver_features features_of(uint32_t version);
// The version the features are asked by, from the device record (0 unknown).
uint32_t receiver_version(const CDALIDevice& device);

// The variant byte of the device record: 0 nothing paired, 4, 5, 12 or 99;
// nothing while not known.
std::optional<uint8_t> variant_of(const CDALIDevice& device);
void set_variant(CDALIDevice& device, std::optional<uint8_t> variant);
bool is_known_variant(int answer);

// Channels of the receiver: by its paired list when the firmware keeps one
// (0 while the list was not read), else by the variant byte. The page's
// tabs, the read-all batch and the read-required check all count by this
// one rule: a receiver whose firmware keeps no paired list never has a
// valid one, and counted by the list alone it would show no button tabs
// although its channels are read and written.
unsigned channel_count(const ZephalReceiver_DeviceSettings& s, const receiver_features& f, std::optional<uint8_t> variant);
// The type all paired transmitters share, 99 for several, 0 for none or a
// list not read.
int get_paired_variant(const ZephalReceiver_DeviceSettings& s);

// A macro's bytes in the table are a device code; the settings keep the
// receiver's macro kind. A code or kind outside the table is kept as it is
// (a button the program does not know is written back unchanged).
uint8_t kind_from_device_code(uint8_t code);
// Parameter bytes of a macro kind of fixed size, as the macro editors count
// them (0 for none and for the command list of kind 12).
unsigned get_macro_size(uint8_t kind);
uint8_t device_code_from_kind(uint8_t kind);

// The single block of a channel 0..3 write: entries 0.. of its own table,
// macro kinds as device codes, entry 11 the CmdX length, the CmdX macro
// from entry 16 and the CmdY macro behind it (each only when its command is
// marked as a macro and it ends below entry 256).
// raw: bit 0 CmdX, bit 1 CmdY hold a device code already (one the program
// does not know, kept as read).
table_block plan_own_channel_write(uint8_t channel, const std::vector<uint8_t>& table,
                                   const std::vector<uint8_t>& cmdx, const std::vector<uint8_t>& cmdy, uint8_t raw = 0);
// Entries 0..12 of a channel 4..11 as the device takes them.
std::array<uint8_t, 13> shared_channel_entries(const std::vector<uint8_t>& table, uint8_t raw = 0);

// Worker side. Status texts go to `status` (empty when none).
bool read_identity(CDALIDevice& device, ZephalReceiver_DeviceSettings& s);
bool read_general_settings(CDALIDevice& device, ZephalReceiver_DeviceSettings& s);
bool read_pairing_list(CDALIDevice& device, ZephalReceiver_DeviceSettings& s);
bool read_channel(CDALIDevice& device, ZephalReceiver_DeviceSettings& s, unsigned channel, std::wstring& status);
// The CmdX macro bytes of a channel whose table (macro kinds converted) was
// just read: from entry 16 of its own table (channels 0..3) or from the
// shared table at entry 12; the CmdY macro behind it (entry 11 its length).
// False with status "Invalid data from device. Switching to defaults." for a
// macro beyond the table, "Read device failed!" for a missing answer.
bool read_cmdx_macro(CDALIDevice& device, unsigned channel, const std::vector<uint8_t>& table, std::vector<uint8_t>& out,
                     std::wstring& status);
bool read_cmdy_macro(CDALIDevice& device, unsigned channel, const std::vector<uint8_t>& table, std::vector<uint8_t>& out,
                     std::wstring& status);
// The defaults of a receiver not read (the channels' bits stay as they are).
void fill_read_skipped_defaults(const CDALIDevice& device, ZephalReceiver_DeviceSettings& s);

// The general settings of the copy: the mode and event destination (with
// the modes' firmware) and master access. With master access on the
// receiver is given `master_address` as its 16-bit address through the
// shared short-address setter; a new address (other than the one `held`
// knows) only when the user agreed (the caller passes the answer).
bool write_general_settings(CDALIDevice& device, const ZephalReceiver_DeviceSettings& copy,
                            ZephalReceiver_DeviceSettings& held, bool readdress_confirmed, std::wstring& status);
// How a channel below a multi-line gateway is written: in crossline
// operation (its entry registered in the gateway first) or locally (its
// slot given back).
struct crossline_write {
    bool on = false;
    uint8_t lines = 0;
    uint8_t address = 0xFE;
    DALIHollinSettings* cache = nullptr;  // the gateway's settings; null: no gateway line
    crossline_slot slot;
    gateway_registers registers;
};

// One channel of the copy; the copy's table of a channel 4..11 gets its
// new macro offsets, a crossline channel its crossline form.
bool write_channel(CDALIDevice& device, ZephalReceiver_DeviceSettings& copy, unsigned channel, std::wstring& status,
                   const crossline_write* crossline = nullptr);
// A channel 4..11 (the crossline step done): its entries, and its macros
// placed in the table the group of four shares.
bool write_channel_with_shared_macros(CDALIDevice& device, ZephalReceiver_DeviceSettings& copy, unsigned channel,
                                      std::wstring& status);
// One block: select, INITIALISE in the receiver's class, 0x53, the values
// as DTR0 frames, 0x54; false when any frame of it failed.
bool write_parameter_block(CDALIDevice& device, const table_block& block);
// The same with a count: -1 asks the table's size (0x44) after the entry
// is selected and writes that many of the block's values (false when the
// block holds fewer); any other count writes the whole block.
bool write_parameter_block(CDALIDevice& device, const table_block& block, int count);

}  // namespace zephal_receiver
