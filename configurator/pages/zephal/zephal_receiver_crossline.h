#pragma once
// Crossline operation of a receiver channel below a multi-line gateway: the
// channel sends trigger commands to the gateway instead of DALI commands,
// and the gateway's trigger entry of the channel's slot holds the
// destination and the commands the user chose. The gateway keeps one slot
// word per line, short address and channel (a trigger entry number or
// 0xFFFF) and a table of 1024 trigger entries; its settings cache both.
//
// The functions run on the page's worker with the bus's I/O token held.

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

class CDALIDevice;
class DALIHollinSettings;
class ZephalReceiver_DeviceSettings;

namespace zephal_receiver {

using trigger_command = std::array<uint8_t, 6>;
using trigger_entry = std::array<uint8_t, 14>;

inline constexpr uint16_t free_slot = 0xFFFF;
inline constexpr uint8_t command_list_kind = 12;

// The trigger commands of this receiver and channel (CmdX and CmdY).
trigger_command crossline_trigger_x(const CDALIDevice& receiver, unsigned channel);
trigger_command crossline_trigger_y(const CDALIDevice& receiver, unsigned channel);

// The gateway's entry of a channel: the destination bytes, then entries 8,
// 9, 4, 6, 5 and 7 of the channel table, the rest zero.
trigger_entry make_trigger_entry(uint8_t lines, uint8_t address, const std::vector<uint8_t>& table);
// The channel entries the entry's bytes 2..7 stand for (8, 9, 4, 6, 5, 7).
inline constexpr std::array<unsigned, 6> trigger_entry_fields{8, 9, 4, 6, 5, 7};

// Whether the channel table and macros are the crossline form of this
// receiver and channel.
bool is_crossline_channel(const ZephalReceiver_DeviceSettings& s, const CDALIDevice& receiver, unsigned channel);

// The channel of the copy in its crossline form: the function mapped to the
// one the receiver runs, CmdX and CmdY the two trigger commands as command
// lists (flags 0x60), entry 11 their length.
void make_crossline_channel(ZephalReceiver_DeviceSettings& copy, const CDALIDevice& receiver, unsigned channel);

// The gateway's registers the registration uses; the defaults go to the
// gateway node through its register access.
struct gateway_registers {
    std::function<bool(uint16_t index, uint16_t& word, uint16_t unit)> read_slot;
    std::function<bool(uint16_t index, uint16_t word, uint16_t unit)> write_slot;
    std::function<bool(uint32_t entry, const trigger_entry& bytes)> write_entry;
    std::function<bool(uint32_t entry, trigger_entry& bytes)> read_entry;
    // The lowest free trigger entry from `start`; -1 for none.
    std::function<int(uint32_t start)> find_free_entry;
};
gateway_registers registers_of(CDALIDevice& gateway);

// Where a channel's slot lies: the line in bits 16..19, the slot word's
// index (short address + 100 x channel) below.
struct crossline_slot {
    uint32_t code = 0;
    uint16_t index() const { return static_cast<uint16_t>(code & 0xFFFF); }
    uint16_t unit() const { return static_cast<uint16_t>(code >> 16 & 0x0F); }
};

// Registers the channel's entry in the gateway: the cached entry is written
// again, else a free entry is taken for the slot. False when the gateway
// cannot be read or written or has no free entry.
bool register_crossline_channel(const gateway_registers& g, DALIHollinSettings& cache, crossline_slot slot,
                                const trigger_entry& entry);
// The slot goes back to free (0xFFFF) and out of the cache; with
// `free_entry` its entry is emptied too. A slot that cannot be read or
// written is left as it is.
void release_crossline_slot(const gateway_registers& g, DALIHollinSettings& cache, crossline_slot slot, bool free_entry);

// After a channel read: the channel's slot word goes into the gateway's
// cache and, when it names an entry, that trigger entry too, so that the
// channel shows what its gateway entry holds. A slot or entry the gateway
// does not give is left out of the cache.
void mirror_crossline_slot(const gateway_registers& g, DALIHollinSettings& cache, crossline_slot slot);

// The entry the cache holds for the slot, when the slot is cached with a
// loaded entry.
std::optional<trigger_entry> cached_trigger_entry(const DALIHollinSettings& cache, crossline_slot slot);

}  // namespace zephal_receiver
