#include "configurator/pages/zephal/zephal_receiver_io.h"

#include <algorithm>
#include <chrono>
#include <thread>

#include "configurator/bus/bus_interface.h"
#include "configurator/dali/dali_utilities.h"
#include "configurator/identification/identification.h"
#include "configurator/model/dali_device.h"
#include "configurator/model/frames.h"
#include "configurator/pages/framework/page_base.h"
#include "configurator/pages/sensor_input/shared/macro_settings.h"
#include "configurator/pages/zephal/zephal_receiver_settings.h"
#include "configurator/products/features.h"
#include "configurator/sending/device_send.h"

namespace zephal_receiver {
namespace {

constexpr uint8_t own = 0xFB;
// The variant byte's known flag in the device record.
constexpr uint32_t variant_known = device_valid::old_class5_type7;
constexpr size_t variant_known_bit = 8;
static_assert(variant_known == 1u << variant_known_bit);

const std::wstring read_failed = L"Read device failed!";
const std::wstring invalid_data = L"Invalid data from device. Switching to defaults.";
const std::wstring too_big = L"The macro data is too big to fit in the device.";

dali25_bit_frame own_frame(uint8_t op, std::optional<uint8_t> value, bool answer)
{
    dali25_bit_frame f(own, own, op, answer);
    f.dtr = value;
    return f;
}

// A query: the answer 0..255, or nothing.
std::optional<uint8_t> ask(CDALIDevice& d, uint8_t op)
{
    const int r = d.send_frame(own_frame(op, std::nullopt, true));
    if (r < 0 || r > 255) return std::nullopt;
    return static_cast<uint8_t>(r);
}

// A command that expects no answer; false when the bus did not take it.
bool tell(CDALIDevice& d, uint8_t op, std::optional<uint8_t> value)
{
    try {
        d.send_frame_with_retries(own_frame(op, value, false), 1);
        return true;
    } catch (const DCException&) {
        return false;
    }
}

// The receiver's settings commands (master access off, module access mode,
// event destination) are configuration commands the receiver takes only when
// they come twice; their opcodes lie outside the class's send-twice numbers.
bool tell_twice(CDALIDevice& d, uint8_t op, uint8_t value)
{
    dali25_bit_frame f = own_frame(op, value, false);
    f.send_twice = 1;
    try {
        d.send_frame_with_retries(f, 1);
        return true;
    } catch (const DCException&) {
        return false;
    }
}

bool tell_frame(CDALIDevice& d, const base_dali_frame& f)
{
    try {
        d.send_frame_with_retries(f, 1);
        return true;
    } catch (const DCException&) {
        return false;
    }
}

// count entries of a table from first (the device's own address).
std::optional<std::vector<uint8_t>> read_entries(CDALIDevice& d, uint8_t table, unsigned first, int count)
{
    if (first > 255) return std::nullopt;
    korrel_parameter_list list;
    list.table = table;
    list.first = static_cast<int32_t>(first);
    list.count = count;
    if (!d.read_korrel_parameters_own(list, nullptr)) return std::nullopt;
    std::vector<uint8_t> out;
    for (int i = 0; i < list.count && first + static_cast<unsigned>(i) <= 255; ++i) {
        const int32_t v = list.values[first + static_cast<unsigned>(i)];
        if (v < 0 || v > 255) return std::nullopt;
        out.push_back(static_cast<uint8_t>(v));
    }
    return out;
}

enum class macro_read { ok, failed, invalid };

// The bytes of a macro of `kind` from entry `start` of `table`: a fixed size,
// or (kind 12) 5-entry commands up to the end byte, whose block start may
// not lie beyond `limit`.
macro_read read_macro(CDALIDevice& d, uint8_t table, unsigned start, uint8_t kind, unsigned limit,
                      std::vector<uint8_t>& out)
{
    out.clear();
    if (kind == 12) {
        if (start > limit) return macro_read::ok;
        const auto first = read_entries(d, table, start, 5);
        if (!first) return macro_read::failed;
        out = *first;
        unsigned block = start;
        if (out[0] & 0x80) {
            out.resize(1);
            return macro_read::ok;
        }
        // Blocks go on while the block just read starts at or below the
        // limit, so the block past it is still read; the list runs from the
        // start to the last block's start (an end byte there ends it).
        while (block <= limit) {
            block += 5;
            const std::optional<uint8_t> head = ask(d, opcode::read_entry);
            if (!head) return macro_read::failed;
            out.push_back(*head);
            if (*head & 0x80) return macro_read::ok;
            for (int i = 0; i < 4; ++i) {
                const std::optional<uint8_t> b = ask(d, opcode::read_entry);
                if (!b) return macro_read::failed;
                out.push_back(*b);
            }
        }
        out.resize(block - start + 1);
        return macro_read::ok;
    }
    const unsigned n = get_macro_size(kind);
    if (n == 0) return macro_read::ok;
    if (start + n > 255) return macro_read::invalid;
    const auto bytes = read_entries(d, table, start, static_cast<int>(n));
    if (!bytes) return macro_read::failed;
    out = *bytes;
    return macro_read::ok;
}

uint8_t macro_table_of(unsigned channel) { return channel <= 3 ? static_cast<uint8_t>(channel) : channel < 8 ? 12 : 13; }

// The CmdX macro of channel ch whose table t (macro kinds converted) is
// read: from entry 16 of its own table, or where entry 12 names in the
// shared one.
macro_read read_cmdx_macro(CDALIDevice& d, unsigned ch, const std::vector<uint8_t>& t, std::vector<uint8_t>& out)
{
    const unsigned start = ch <= 3 ? own_macro_start : t[12];
    return read_macro(d, macro_table_of(ch), start, t[4], ch <= 3 ? own_read_limit : shared_read_limit, out);
}

// The CmdY macro: behind the CmdX macro (entry 11 its length).
macro_read read_cmdy_macro(CDALIDevice& d, unsigned ch, const std::vector<uint8_t>& t, std::vector<uint8_t>& out)
{
    const unsigned start = (ch <= 3 ? own_macro_start : t[12]) + t[11];
    return read_macro(d, macro_table_of(ch), start, t[5], ch <= 3 ? own_read_limit : shared_read_limit, out);
}

}  // namespace

receiver_features features_of(uint32_t v)
{
    // The receiver's features under variant key 0 of the firmware gate,
    // asked by version alone: the read and write workers need them as well
    // as the page.
    static constexpr firmware_version_gate::min_version minimums[] = {
        {0, 0x010500}, {1, 0x010500}, {2, 0x010804}, {3, 0x010A02}, {4, 0x010F00}, {-1, 0}};
    firmware_version_gate gate;
    gate.add_min_versions(minimums, 0);
    gate.set_device_version(v, 0);
    receiver_features f;
    f.presets = gate.is_control_supported(0, 0);
    f.modes = gate.is_control_supported(1, 0);
    f.goto_last_active = gate.is_control_supported(2, 0);
    f.dimming_direction = gate.is_control_supported(3, 0);
    f.paired_list = gate.is_control_supported(4, 0);
    return f;
}

uint32_t receiver_version(const CDALIDevice& d)
{
    if (!d.is_valid(device_valid::firmware) || d.firmware < 0) return 0;
    return firmware_version_gate::device_version(d);
}

std::optional<uint8_t> variant_of(const CDALIDevice& d)
{
    if (!d.is_valid(variant_known)) return std::nullopt;
    return d.extra_byte;
}

void set_variant(CDALIDevice& d, std::optional<uint8_t> v)
{
    if (v) {
        d.extra_byte = *v;
        d.set_valid(variant_known);
    } else {
        d.validity.reset(variant_known_bit);
    }
}

bool is_known_variant(int a) { return a == 0 || a == 4 || a == 5 || a == 12 || a == 99; }

unsigned channel_count(const ZephalReceiver_DeviceSettings& s, const receiver_features& f, std::optional<uint8_t> variant)
{
    if (f.paired_list) return s.validity.test(paired_bit) ? s.channel_count() : 0;
    if (!variant) return 0;
    if (*variant == 4 || *variant == 5) return 4;
    if (*variant == 12) return 12;
    return 0;
}

int get_paired_variant(const ZephalReceiver_DeviceSettings& s)
{
    if (!s.validity.test(paired_bit) || s.paired_devices.empty()) return 0;
    const int first = s.paired_devices.front().device_type;
    for (const zephal_paired_device& d : s.paired_devices)
        if (d.device_type != first) return 99;
    return first;
}

unsigned get_macro_size(uint8_t kind)
{
    // The receiver's kinds (1, 3, 5, 10, 11, 13..16) have the sizes every
    // macro editor uses; the command list (12) has none of fixed size.
    const int n = CMacroSettings::get_macro_size(kind);
    return n > 0 ? static_cast<unsigned>(n) : 0;
}

uint8_t kind_from_device_code(uint8_t code) { return device_code_to_macro_kind(code).value_or(code); }
uint8_t device_code_from_kind(uint8_t kind) { return macro_kind_to_device_code(kind).value_or(kind); }

table_block plan_own_channel_write(uint8_t channel, const std::vector<uint8_t>& table, const std::vector<uint8_t>& cmdx,
                                   const std::vector<uint8_t>& cmdy, uint8_t raw)
{
    std::vector<uint8_t> v(table.begin(), table.begin() + std::min<size_t>(table.size(), 256));
    if (v.size() > 6 && (v[6] & 0x20) && !(raw & 1)) v[4] = device_code_from_kind(v[4]);
    if (v.size() > 7 && (v[7] & 0x20) && !(raw & 2)) v[5] = device_code_from_kind(v[5]);
    // Only a command marked as a macro has macro bytes on the device.
    const bool x = v.size() > 6 && (v[6] & 0x20), y = v.size() > 7 && (v[7] & 0x20);
    // An unknown CmdX macro keeps the length the device gave it.
    if (v.size() > 11 && !(raw & 1)) v[11] = static_cast<uint8_t>(x ? std::min<size_t>(cmdx.size(), 255) : 0);
    size_t at = own_macro_start;
    for (const std::vector<uint8_t>* m : {x ? &cmdx : nullptr, y ? &cmdy : nullptr}) {
        if (!m || m->empty()) continue;
        if (at + m->size() > 256) break;
        if (v.size() < at + m->size()) v.resize(at + m->size(), 0);
        std::copy(m->begin(), m->end(), v.begin() + static_cast<std::ptrdiff_t>(at));
        at += m->size();
    }
    return {channel, 0, v};
}

std::array<uint8_t, 13> shared_channel_entries(const std::vector<uint8_t>& table, uint8_t raw)
{
    std::array<uint8_t, 13> e{};
    std::copy_n(table.begin(), std::min<size_t>(table.size(), 13), e.begin());
    if ((e[6] & 0x20) && !(raw & 1)) e[4] = device_code_from_kind(e[4]);
    if ((e[7] & 0x20) && !(raw & 2)) e[5] = device_code_from_kind(e[5]);
    return e;
}

bool read_identity(CDALIDevice& d, ZephalReceiver_DeviceSettings& s)
{
    bool ok = true;
    const std::optional<uint8_t> version = ask(d, opcode::identity);
    if (version) {
        d.firmware = (*version >> 4) << 8 | (*version & 0x0F);
        d.set_valid(device_valid::firmware);
    } else {
        ok = false;
    }
    const std::optional<uint8_t> variant = ask(d, opcode::query_variant);
    if (variant && is_known_variant(*variant)) {
        set_variant(d, variant);
    } else {
        set_variant(d, std::nullopt);
        ok = false;
    }
    // The mode is asked whatever the firmware and variant answers gave;
    // the failed identity still ends the page's read.
    if (features_of(receiver_version(d)).modes) {
        const std::optional<uint8_t> mode = ask(d, opcode::query_mode);
        s.module_access_mode = mode.value_or(1);
        if (!mode) ok = false;
    } else {
        s.module_access_mode = 1;
    }
    return ok;
}

bool read_general_settings(CDALIDevice& d, ZephalReceiver_DeviceSettings& s)
{
    bool ok = true;
    s.validity.reset(master_access_bit);
    if (const std::optional<uint8_t> on = ask(d, opcode::query_master_access))
        s.master_access_enabled = *on == 1 ? 1 : 0;
    else
        ok = false;
    if (const std::optional<uint8_t> a = ask(d, opcode::query_master_address)) {
        s.master_address = (*a >> 1) & 0x3F;
        // The flag marks both fields as read: with the master-access answer
        // missing that field still holds an old value, and a marked flag
        // would let the page skip the read that fills it.
        if (ok) s.validity.set(master_access_bit);
    } else {
        ok = false;
    }
    return read_pairing_list(d, s) && ok;
}

bool read_pairing_list(CDALIDevice& d, ZephalReceiver_DeviceSettings& s)
{
    const receiver_features f = features_of(receiver_version(d));
    bool ok = true;
    if (f.modes) {
        if (const std::optional<uint8_t> a = ask(d, opcode::query_event_destination))
            s.event_destination = (*a >> 1) & 0x3F;
        else
            ok = false;
    }
    s.validity.reset(paired_bit);
    if (!f.paired_list) return ok;
    korrel_parameter_list list;
    list.table = paired_list_table;
    list.first = 0;
    if (!d.read_korrel_table_counted(list, nullptr)) return ok;
    // The length counts itself; a list longer than a table is none.
    const int length = list.values[0];
    if (length < 1 || length > 255) return ok;
    std::vector<zephal_paired_device> paired;
    for (int i = 1; i + 2 < length && paired.size() < max_paired; i += 3) {
        const auto b = [&](int k) { return static_cast<uint8_t>(list.values[static_cast<size_t>(i + k)]); };
        paired.push_back({static_cast<uint16_t>(b(0) << 8 | b(1)), b(2)});
    }
    s.paired_devices = std::move(paired);
    s.validity.set(paired_bit);
    return ok;
}

namespace {
bool macro_read_done(macro_read r, std::wstring& status)
{
    switch (r) {
    case macro_read::ok: return true;
    case macro_read::invalid: status = invalid_data; return false;
    case macro_read::failed: break;
    }
    status = read_failed;
    return false;
}
}  // namespace

bool read_cmdx_macro(CDALIDevice& d, unsigned ch, const std::vector<uint8_t>& t, std::vector<uint8_t>& out,
                     std::wstring& status)
{
    if (ch >= channels || t.size() < (ch <= 3 ? 7u : 13u)) {
        status = invalid_data;
        return false;
    }
    return macro_read_done(read_cmdx_macro(d, ch, t, out), status);
}

bool read_cmdy_macro(CDALIDevice& d, unsigned ch, const std::vector<uint8_t>& t, std::vector<uint8_t>& out,
                     std::wstring& status)
{
    if (ch >= channels || t.size() < (ch <= 3 ? 12u : 13u)) {
        status = invalid_data;
        return false;
    }
    return macro_read_done(read_cmdy_macro(d, ch, t, out), status);
}

bool read_channel(CDALIDevice& d, ZephalReceiver_DeviceSettings& s, unsigned ch, std::wstring& status)
{
    if (ch >= channels) return false;
    status.clear();
    auto fail = [&](const std::wstring& text) {
        status = text;
        s.channel_tables[ch].clear();
        s.cmdx_macros[ch].clear();
        s.cmdy_macros[ch].clear();
        s.validity.reset(first_channel_bit + ch);
        return false;
    };
    std::optional<std::vector<uint8_t>> table = read_entries(d, static_cast<uint8_t>(ch), 0, -1);
    if (!table) return fail(read_failed);
    std::vector<uint8_t>& t = *table;
    std::vector<uint8_t> x, y;
    uint8_t raw = 0;
    if (t.size() > 6 && (t[6] & 0x20)) {
        if (!device_code_to_macro_kind(t[4])) raw |= 1;
        t[4] = kind_from_device_code(t[4]);
        if (ch > 3 && t.size() < 13) return fail(invalid_data);
        // A macro the program does not know has no size here: its bytes stay
        // on the device untouched.
        std::wstring why;
        if (!(raw & 1) && !read_cmdx_macro(d, ch, t, x, why)) return fail(why);
    }
    if (t.size() > 7 && (t[7] & 0x20)) {
        if (!device_code_to_macro_kind(t[5])) raw |= 2;
        t[5] = kind_from_device_code(t[5]);
        if (t.size() < 12 || (ch > 3 && t.size() < 13)) return fail(invalid_data);
        std::wstring why;
        if (!(raw & 2) && !read_cmdy_macro(d, ch, t, y, why)) return fail(why);
    }
    s.channel_tables[ch] = std::move(t);
    s.raw_macro_codes[ch] = raw;
    s.cmdx_macros[ch] = std::move(x);
    s.cmdy_macros[ch] = std::move(y);
    s.validity.set(first_channel_bit + ch);
    return true;
}

void fill_read_skipped_defaults(const CDALIDevice& d, ZephalReceiver_DeviceSettings& s)
{
    const receiver_features f = features_of(receiver_version(d));
    if (!s.validity.test(master_access_bit)) {
        s.master_access_enabled = 0;
        s.master_address = 0;
        s.validity.set(master_access_bit);
    }
    if (f.modes && !s.validity.test(mode_default_bit)) {
        s.module_access_mode = 1;
        s.validity.set(mode_default_bit);
    }
    const std::optional<uint8_t> variant = variant_of(d);
    const unsigned n = channel_count(s, f, variant);
    for (unsigned c = 0; c < n && c < channels; ++c)
        if (!s.validity.test(first_channel_bit + c)) s.channel_tables[c] = default_channel_table(variant.value_or(0));
}

bool write_parameter_block(CDALIDevice& d, const table_block& b) { return write_parameter_block(d, b, -2); }

bool write_parameter_block(CDALIDevice& d, const table_block& block, int count)
{
    if (block.values.empty() || block.first + block.values.size() > 256) return false;
    if (!tell(d, opcode::select_table, block.table) || !tell(d, opcode::select_entry, block.first)) return false;
    table_block b = block;
    if (count == -1) {
        // The table's own size gives the count; values the block does not
        // hold cannot be written (they would be made up).
        const std::optional<uint8_t> size = ask(d, opcode::entry_count);
        if (!size || *size == 0 || *size > b.values.size()) return false;
        b.values.resize(*size);
    }
    // INITIALISE in the receiver's class opens the block for this receiver.
    // The block ends at the first frame the bus does not carry and the
    // write fails: the receiver takes the DTR0 bytes in order from the
    // selected entry on, so a lost one would shift every later byte to the
    // wrong entry and the closing 0x54 would store that shifted table as
    // the channel's; reporting it written would be a failure passed off as
    // success.
    if (!tell_frame(d, dali25_bit_frame(own, 0xA5, 0x00, false))) return false;
    if (!tell(d, 0x53, std::nullopt)) return false;
    for (uint8_t v : b.values)
        if (!tell_frame(d, dali16_bit_frame(0xA3, v, false))) return false;
    if (!tell(d, 0x54, std::nullopt)) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    return true;
}

bool write_general_settings(CDALIDevice& d, const ZephalReceiver_DeviceSettings& copy, ZephalReceiver_DeviceSettings& held,
                            bool readdress_confirmed, std::wstring& status)
{
    bool ok = true;
    if (has_dali16_short_address(d)) {
        if (copy.master_access_enabled) {
            // The shared 16-bit address setter turns master access on and
            // gives the receiver its address (a device already at that
            // address is moved to a free one). A new address is taken only
            // when the page confirmed it: free, or the user agreed to move
            // the device that holds it (two devices on one short address
            // would answer together). Declined, nothing is sent.
            const bool moves = copy.master_address != held.master_address || !held.master_access_enabled;
            if (!moves || readdress_confirmed) {
                ok = dali_utilities::DALI::set_dali16_short_address(d, copy.master_address);
                if (ok) {
                    held.master_access_enabled = 1;
                    held.master_address = copy.master_address;
                }
            }
        } else {
            ok = tell_twice(d, opcode::master_access_off, 0);
            if (ok) {
                const std::optional<uint8_t> on = ask(d, opcode::query_master_access);
                if (on) held.master_access_enabled = *on == 1 ? 1 : 0;
                // A receiver that still answers "on" did not take the
                // command: the write failed and is not reported as done.
                ok = on.has_value() && *on != 1;
            }
        }
    }
    // The mode and the event destination go out even when the address step
    // failed: they are 25-bit frames to the receiver's own address, which
    // the 16-bit readdressing does not move, so they cannot reach another
    // device; the write still reports the failed step.
    if (features_of(receiver_version(d)).modes) {
        const bool mode = tell_twice(d, opcode::set_mode, copy.module_access_mode);
        const bool destination =
            tell_twice(d, opcode::set_event_destination, static_cast<uint8_t>(2 * (copy.event_destination & 0x3F) + 1));
        ok = ok && mode && destination;
    }
    if (!ok) status = save_failed_text();
    return ok;
}

bool write_channel(CDALIDevice& d, ZephalReceiver_DeviceSettings& copy, unsigned ch, std::wstring& status,
                   const crossline_write* crossline)
{
    status.clear();
    // A receiver without a short address is not written: its frames would
    // need the broadcast address, which every receiver on the bus takes,
    // and the gateway's slot of a crossline channel is keyed by the address.
    if (ch >= channels || d.short_address > 63) {
        status = save_failed_text();
        return false;
    }
    const std::vector<uint8_t>& table = copy.channel_tables[ch];
    if (table.size() < (ch <= 3 ? 12u : 13u)) {
        status = save_failed_text();
        return false;
    }
    if (crossline && crossline->on) {
        // The gateway gets the user's destination and commands; the
        // receiver sends the gateway its two trigger commands.
        if (!crossline->cache || !register_crossline_channel(crossline->registers, *crossline->cache, crossline->slot,
                                                             make_trigger_entry(crossline->lines, crossline->address, table))) {
            status = save_failed_text();
            return false;
        }
        make_crossline_channel(copy, d, ch);
    } else if (crossline && crossline->cache) {
        // A channel in local operation gives its gateway slot back before
        // anything else, also a channel 4..11 without macros: a slot left
        // registered would let the gateway go on sending the old crossline
        // commands for a channel that no longer asks for them.
        release_crossline_slot(crossline->registers, *crossline->cache, crossline->slot, ch >= 4);
    }
    if (ch <= 3) {
        // The page keeps entries 0..11; what lay behind them is the macro area.
        copy.channel_tables[ch].resize(12, 0);
        const table_block planned = plan_own_channel_write(static_cast<uint8_t>(ch), table, copy.cmdx_macros[ch],
                                                           copy.cmdy_macros[ch], copy.raw_macro_codes[ch]);
        korrel_parameter_list list;
        list.table = planned.table;
        list.first = planned.first;
        list.count = static_cast<int>(planned.values.size());
        for (size_t i = 0; i < planned.values.size(); ++i) list.values[planned.first + i] = planned.values[i];
        // The shared Korrel parameter write, to the receiver's own address.
        if (!d.write_korrel_parameters(d.device_class, list, address_mode::short_address, d.short_address, nullptr, false)) {
            status = save_failed_text();
            return false;
        }
        return true;
    }
    return write_channel_with_shared_macros(d, copy, ch, status);
}

bool write_channel_with_shared_macros(CDALIDevice& d, ZephalReceiver_DeviceSettings& copy, unsigned ch, std::wstring& status)
{
    status.clear();
    if (ch < 4 || ch >= channels || copy.channel_tables[ch].size() < 13) {
        status = save_failed_text();
        return false;
    }
    const std::vector<uint8_t>& table = copy.channel_tables[ch];
    std::array<uint8_t, 13> entries = shared_channel_entries(table, copy.raw_macro_codes[ch]);
    const bool x = entries[6] & 0x20, y = entries[7] & 0x20;
    if (!x && !y) {
        const size_t n = std::min<size_t>(table.size(), 13);
        if (!write_parameter_block(d, {static_cast<uint8_t>(ch), 0, std::vector<uint8_t>(entries.begin(), entries.begin() + static_cast<std::ptrdiff_t>(n))})) {
            status = save_failed_text();
            return false;
        }
        return true;
    }
    // The shared table is packed again by the macros' sizes: one the
    // program does not know could be overwritten, so nothing is written.
    const std::wstring unknown_macro = L"The receiver holds a macro this program does not know; the channel is not written.";
    if (copy.raw_macro_codes[ch] & ((x ? 1 : 0) | (y ? 2 : 0))) {
        status = unknown_macro;
        return false;
    }
    // The other three channels of the group as the device holds them.
    const unsigned group = ch < 8 ? 4 : 8;
    const uint8_t shared = macro_table_of(ch);
    std::vector<shared_sibling> siblings;
    for (unsigned c = group; c < group + 4; ++c) {
        if (c == ch) continue;
        korrel_parameter_list list;
        list.table = static_cast<int32_t>(c);
        list.first = 4;
        list.count = 9;
        // In the receiver's own class, like every other frame of the receiver.
        if (!d.read_korrel_parameters_own(list, nullptr)) {
            status = save_failed_text();
            return false;
        }
        shared_sibling s;
        s.channel = static_cast<uint8_t>(c);
        for (size_t i = 0; i < 9; ++i) s.entries[i] = static_cast<uint8_t>(list.values[4 + i]);
        if ((s.cmdx_is_macro() && !device_code_to_macro_kind(s.entries[0])) ||
            (s.cmdy_is_macro() && !device_code_to_macro_kind(s.entries[1]))) {
            status = unknown_macro;
            return false;
        }
        const unsigned start = s.start_entry();
        if (s.cmdx_is_macro() &&
            read_macro(d, shared, start, kind_from_device_code(s.entries[0]), shared_read_limit, s.cmdx) != macro_read::ok) {
            status = save_failed_text();
            return false;
        }
        if (s.cmdy_is_macro() && read_macro(d, shared, start + s.length_entry(), kind_from_device_code(s.entries[1]),
                                            shared_read_limit, s.cmdy) != macro_read::ok) {
            status = save_failed_text();
            return false;
        }
        siblings.push_back(std::move(s));
    }
    const shared_macro_plan plan = plan_shared_macro_write(static_cast<uint8_t>(ch), entries, x ? copy.cmdx_macros[ch] : std::vector<uint8_t>{},
                                                           y ? copy.cmdy_macros[ch] : std::vector<uint8_t>{}, siblings);
    if (plan.kind == shared_macro_plan::outcome::too_big) {
        status = too_big;
        return false;
    }
    for (const table_block& b : plan.blocks)
        if (!write_parameter_block(d, b)) {
            status = save_failed_text();
            return false;
        }
    // The copy keeps where its macros now lie.
    for (const table_block& b : plan.blocks)
        if (b.table == ch && b.first == 0 && b.values.size() == 13) {
            std::vector<uint8_t>& t = copy.channel_tables[ch];
            if (t.size() < 13) t.resize(13, 0);
            t[11] = b.values[11];
            t[12] = b.values[12];
        }
    return true;
}

}  // namespace zephal_receiver
