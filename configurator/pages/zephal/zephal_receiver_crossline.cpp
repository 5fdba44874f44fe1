/*
 * Moves a receiver channel's user commands into its gateway and leaves the channel with two
 * trigger commands. For a write, the trigger entry is built from the user's table and registered,
 * and only then is the channel rewritten, because the rewriting replaces kinds and flags the entry
 * takes over. Registration and release change the gateway first and the settings cache after it
 * accepted, so both stay in step. Mirroring fills that cache from the gateway after a read, and
 * the cached entry is looked up there without bus traffic.
 */
#include "configurator/pages/zephal/zephal_receiver_crossline.h"

#include <algorithm>

#include "configurator/gateways/hollin_io.h"
#include "configurator/gateways/hollin_network.h"
#include "configurator/gateways/hollin_settings.h"
#include "configurator/model/dali_device.h"
#include "configurator/pages/zephal/zephal_receiver_settings.h"

namespace zephal_receiver {

namespace {

trigger_command to_array(const uint8_t (&bytes)[6])
{
    trigger_command out{};
    std::copy(std::begin(bytes), std::end(bytes), out.begin());
    return out;
}

// The size test comes first because std::equal would read past a shorter macro. Bytes behind the
// six are allowed, so a longer command list still matches.
bool starts_with(const std::vector<uint8_t>& bytes, const trigger_command& command)
{
    return bytes.size() >= command.size() && std::equal(command.begin(), command.end(), bytes.begin());
}

}  // namespace

trigger_command crossline_trigger_x(const CDALIDevice& receiver, unsigned channel)
{
    uint8_t bytes[6];
    make_hollin_switch_trigger_40(bytes, receiver, static_cast<int>(channel));
    return to_array(bytes);
}

trigger_command crossline_trigger_y(const CDALIDevice& receiver, unsigned channel)
{
    uint8_t bytes[6];
    make_hollin_switch_trigger_80(bytes, receiver, static_cast<int>(channel));
    return to_array(bytes);
}

// The table must still hold the user's commands here. With a table of 9 entries, byte 2 gets entry
// 8, while byte 3 becomes 0 because entry 9 is absent.
trigger_entry make_trigger_entry(uint8_t lines, uint8_t address, const std::vector<uint8_t>& table)
{
    trigger_entry e{};
    e[0] = lines;
    e[1] = address;
    for (size_t i = 0; i < trigger_entry_fields.size(); ++i)
        e[2 + i] = trigger_entry_fields[i] < table.size() ? table[trigger_entry_fields[i]] : 0;
    return e;
}

// Function 0 is never crossline, function 1 needs only the CmdX trigger, and from 2 on CmdY must
// match too. Both kinds must be command lists even for function 1, as make_crossline_channel sets
// both.
bool is_crossline_channel(const ZephalReceiver_DeviceSettings& s, const CDALIDevice& receiver, unsigned channel)
{
    if (channel >= channels) return false;
    const std::vector<uint8_t>& t = s.channel_tables[channel];
    if (t.size() < 9) return false;
    const uint8_t function = t[8];
    if (function == 0 || !(t[6] & 0x20) || t[4] != command_list_kind || t[5] != command_list_kind) return false;
    if (function >= 2 && !(t[7] & 0x20)) return false;
    if (!starts_with(s.cmdx_macros[channel], crossline_trigger_x(receiver, channel))) return false;
    return function < 2 || starts_with(s.cmdy_macros[channel], crossline_trigger_y(receiver, channel));
}

void make_crossline_channel(ZephalReceiver_DeviceSettings& copy, const CDALIDevice& receiver, unsigned channel)
{
    if (channel >= channels) return;
    std::vector<uint8_t>& t = copy.channel_tables[channel];
    // The table only grows: 12 entries for channels 0 to 3, 13 for the others, whose entry 12
    // tells where their macros start in the shared table.
    if (t.size() < (channel <= 3 ? 12u : 13u)) t.resize(channel <= 3 ? 12 : 13, 0);
    t[8] = map_button_function(t[8]);
    t[4] = command_list_kind;
    t[5] = command_list_kind;
    t[6] = 0x60;
    t[7] = 0x60;
    // The CmdY macro is found behind CmdX by this length: on channel 0 CmdX starts at entry 16, so
    // CmdY starts at 22.
    t[11] = 6;
    const trigger_command x = crossline_trigger_x(receiver, channel), y = crossline_trigger_y(receiver, channel);
    copy.cmdx_macros[channel].assign(x.begin(), x.end());
    copy.cmdy_macros[channel].assign(y.begin(), y.end());
    // Both macros are known command lists now. A bit left set would keep the kind from being
    // converted to its device code, or make a shared channel's write refuse.
    copy.raw_macro_codes[channel] = 0;
}

// The functions hold a reference to the gateway, so it must outlive the returned object.
gateway_registers registers_of(CDALIDevice& gateway)
{
    gateway_registers g;
    g.read_slot = [&gateway](uint16_t index, uint16_t& word, uint16_t unit) {
        return hollin_read_slot_entry(gateway, index, word, unit);
    };
    g.write_slot = [&gateway](uint16_t index, uint16_t word, uint16_t unit) {
        return hollin_write_slot_entry(gateway, index, word, unit);
    };
    g.write_entry = [&gateway](uint32_t entry, const trigger_entry& bytes) {
        uint8_t raw[14];
        std::copy(bytes.begin(), bytes.end(), raw);
        return hollin_write_cross_line_entry(gateway, entry, raw);
    };
    g.read_entry = [&gateway](uint32_t entry, trigger_entry& bytes) {
        uint8_t raw[14];
        if (!hollin_read_cross_line_entry(gateway, entry, raw)) return false;
        std::copy(std::begin(raw), std::end(raw), bytes.begin());
        return true;
    };
    g.find_free_entry = [&gateway](uint32_t start) { return hollin_find_free_entry(gateway, start); };
    return g;
}

bool register_crossline_channel(const gateway_registers& g, DALIHollinSettings& cache, crossline_slot slot,
                                const trigger_entry& entry)
{
    // At most: read the slot, take a free entry, then write it.
    for (int round = 0; round < 3; ++round) {
        // With nothing cached and a free slot, round one caches 0xFFFF, round two takes an entry,
        // say 7, and round three writes slot and entry. A cached valid number needs one round.
        const auto cached = cache.ctrl_device_slots.find(slot.code);
        if (cached == cache.ctrl_device_slots.end()) {
            uint16_t word = 0;
            // Code 0x20131, for example, reads word 305 of unit 2: short address 5, channel 3.
            if (!g.read_slot(slot.index(), word, slot.unit())) return false;
            cache.ctrl_device_slots[slot.code] = word;
            continue;
        }
        const uint16_t number = cached->second;
        if (number == free_slot || number >= DALIHollinSettings::cross_line_entries) {
            const int found = g.find_free_entry(0);
            if (found < 0 || found >= static_cast<int>(DALIHollinSettings::cross_line_entries)) return false;
            if (!g.write_slot(slot.index(), static_cast<uint16_t>(found), slot.unit())) return false;
            cache.ctrl_device_slots[slot.code] = static_cast<uint16_t>(found);
            continue;
        }
        // The slot word is written again: the gateway may have lost it. A slot
        // word the gateway did not take leaves the trigger entry unreachable
        // (the gateway never looks it up), so the registration is a failure
        // and no entry is written behind it; reporting it done would leave a
        // channel that never sends.
        if (!g.write_slot(slot.index(), number, slot.unit())) return false;
        // If this fails, the cached slot still names the entry, so a repeated registration uses
        // the same number instead of taking another.
        if (!g.write_entry(number, entry)) return false;
        hollin_cross_line_entry stored;
        std::copy(entry.begin(), entry.end(), stored.bytes.begin());
        cache.cross_line_table.set(number, stored);
        return true;
    }
    return false;
}

void release_crossline_slot(const gateway_registers& g, DALIHollinSettings& cache, crossline_slot slot, bool free_entry)
{
    uint16_t word = 0;
    // The word comes from the gateway, not the cache, so the entry emptied below is the one the
    // slot really named.
    if (!g.read_slot(slot.index(), word, slot.unit())) return;
    // The slot is freed before its entry is emptied, so it never points to an erased entry.
    if (!g.write_slot(slot.index(), free_slot, slot.unit())) return;
    cache.ctrl_device_slots.erase(slot.code);
    // A slot that was already free gives 0xFFFF, which this range test also stops.
    if (!free_entry || word >= DALIHollinSettings::cross_line_entries) return;
    trigger_entry empty;
    empty.fill(0xFF);
    if (g.write_entry(word, empty)) cache.cross_line_table.valid.reset(word);
}

void mirror_crossline_slot(const gateway_registers& g, DALIHollinSettings& cache, crossline_slot slot)
{
    uint16_t word = 0;
    // Calling an empty std::function would throw. Without read_entry the slot word alone is still
    // cached.
    if (!g.read_slot || !g.read_slot(slot.index(), word, slot.unit())) return;
    cache.ctrl_device_slots[slot.code] = word;
    if (word == free_slot || word >= DALIHollinSettings::cross_line_entries || !g.read_entry) return;
    trigger_entry entry{};
    if (!g.read_entry(word, entry)) return;
    hollin_cross_line_entry stored;
    std::copy(entry.begin(), entry.end(), stored.bytes.begin());
    cache.cross_line_table.set(word, stored);
}

std::optional<trigger_entry> cached_trigger_entry(const DALIHollinSettings& cache, crossline_slot slot)
{
    const auto cached = cache.ctrl_device_slots.find(slot.code);
    // The range test also covers the free word 0xFFFF and keeps the number from indexing beyond
    // the 1024 entries.
    if (cached == cache.ctrl_device_slots.end() || cached->second >= DALIHollinSettings::cross_line_entries) return std::nullopt;
    if (!cache.cross_line_table.is_valid(cached->second)) return std::nullopt;
    trigger_entry e{};
    const auto& bytes = cache.cross_line_table.records[cached->second].bytes;
    std::copy(bytes.begin(), bytes.end(), e.begin());
    return e;
}

}  // namespace zephal_receiver
