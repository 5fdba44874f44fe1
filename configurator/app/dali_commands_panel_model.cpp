/*
 * Turns a command, an address and a data byte into a DALI frame and back. The choose and set
 * methods store one value and call encode, which rewrites frame; frames from outside go through
 * decode, which fills in the same fields. A command of -1 means that none is selected, and frame
 * then keeps its last value. Commands 224 to 255 have a meaning only together with device_type, so
 * the type must be set before such a frame is decoded. get_frames adds the preparing and repeated
 * frames around the main one, and set_frames takes such a sequence apart again.
 */
#include "configurator/app/dali_commands_panel_model.h"

#include <fmt/format.h>

#include <algorithm>
#include <charconv>
#include <optional>

#include "common/text/text.h"
#include "configurator/dali/dali_utilities.h"

using dali_utilities::DALI;

namespace {

// Both of these special commands carry their value in the low byte of the frame: the DTR0 content
// here, the device type number in the next one.
constexpr int dtr0_command = 257;
constexpr int enable_device_type = 272;

// Application extended commands that take their parameter from DTR0, by
// device type.
struct dtr0_range {
    int device_type, first, last;
};
// The ranges include both ends. Command 243 matches for type 8 but not for type 6, whose only row
// is 227 to 228. An extended command without a row here gets no "load DTR" box and no DTR0 frame.
constexpr dtr0_range dtr0_extended[] = {
    {1, 233, 239}, {1, 242, 242}, {1, 254, 254}, {4, 225, 225}, {5, 228, 229}, {6, 227, 228},
    {7, 225, 229}, {8, 237, 237}, {8, 243, 243}, {8, 245, 245}, {8, 250, 250}, {8, 252, 252},
    {9, 224, 230}, {17, 227, 227}, {20, 224, 227},
};

bool extended(int c) { return c >= 224 && c <= 255; }
// Commands in these ranges take no address from the user. 999, the arc power command, lies just
// outside and is therefore addressed like a standard command.
bool special_or_raw(int c) { return (c >= 256 && c <= 287) || (c >= 900 && c <= 998); }

// Reads a whole non-negative number and ignores spaces, so "FE FE" in base 16 gives 0xFEFE. Empty
// text, a sign, a "0x" prefix, trailing characters and overflow all give nullopt.
std::optional<long> parse(const std::wstring& text, int base)
{
    std::string s;
    for (wchar_t c : text)
        if (c != L' ') {
            if (c > 127) return std::nullopt;
            s += static_cast<char>(c);
        }
    if (s.empty()) return std::nullopt;
    long v = 0;
    const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v, base);
    // Comparing end with the end of the text rejects a partly read number: "12G" would otherwise
    // pass as 12.
    if (ec != std::errc() || end != s.data() + s.size() || v < 0) return std::nullopt;
    return v;
}

}  // namespace

const std::vector<std::pair<std::wstring, int>>& dali_commands_panel_model::device_types()
{
    static const std::vector<std::pair<std::wstring, int>> types = {
        {L"0 - Fluorescent Lamps", 0},       {L"1 - Emergency lighting", 1},
        {L"2 - Discharge Lamps", 2},         {L"3 - Low Voltage Halogen Lamps", 3},
        {L"4 - Supply Voltage Regulator", 4}, {L"5 - DALI to 1-10V", 5},
        {L"6 - LED Modules", 6},             {L"7 - Relays", 7},
        {L"8 - Colour Controls", 8},         {L"9 - Sequencers", 9},
        {L"15 - Load referencing", 15},      {L"16 - Thermal Gear Protection", 16},
        {L"17 - Dimming Curve Selection", 17}, {L"20 - Demand Response", 20},
        {L"21 - Thermal Lamp Protection", 21},
    };
    return types;
}

std::vector<dali_commands_panel_model::command_entry> dali_commands_panel_model::command_list(int type)
{
    std::vector<command_entry> out;
    const auto add = [&](const dali16_command_row* row) {
        if (row && row->name && !(row->flags & dali_command_flag::reserved))
            out.push_back({utf8_to_wstring(row->name), row->number});
    };
    add(DALI::find_command_row(arc_power_command));
    for (int c = 0; c <= 223; ++c) add(DALI::find_command_row(c));
    // The rows for this range are looked up by type, so the same number can carry another name, or
    // be left out, when the type changes.
    for (int c = 224; c <= 255; ++c) add(DALI::find_dt_command_row(c, static_cast<unsigned>(type)));
    for (int c = 256; c <= 287; ++c) add(DALI::find_command_row(c));
    out.push_back({L"DALI 8-bit", eight_bit_command});
    return out;
}

bool dali_commands_panel_model::command_has_data() const { return DALI::command_has_data_byte(command); }

// For 224 to 255 the answer comes from the table above and depends on device_type; other numbers
// are looked up in DALI.
bool dali_commands_panel_model::command_uses_dtr0() const
{
    if (extended(command))
        return std::any_of(std::begin(dtr0_extended), std::end(dtr0_extended), [&](const dtr0_range& r) {
            return r.device_type == device_type && command >= r.first && command <= r.last;
        });
    return DALI::dali2_command_uses_dtr0(command);
}

bool dali_commands_panel_model::command_sent_twice() const
{
    if (extended(command)) return DALI::dt_command_send_twice(command, static_cast<uint8_t>(device_type));
    return (command >= 32 && command <= 129) || command == 258 || command == 259;
}

// Three cases for the data field: a command with its own data byte has it editable, one that reads
// DTR0 has it editable only while load_dtr is on, and for the rest it is hidden. The address is
// disabled for 256 to 287, for the 8-bit command and when no command is selected.
dali_commands_panel_model::layout dali_commands_panel_model::control_layout() const
{
    layout l;
    l.address_enabled = !(command >= 256 && command <= 287) && command != eight_bit_command && command >= 0;
    if (command_has_data()) {
        l.data_shown = l.data_enabled = l.data_label_shown = true;
    } else if (command_uses_dtr0()) {
        l.data_shown = true;
        l.dtr_box_shown = true;
        l.data_enabled = load_dtr;
    }
    l.level_shown = command == arc_power_command;
    return l;
}

void dali_commands_panel_model::choose_command(int number)
{
    command = number;
    // Choosing a command resets repeat to what the command requires, replacing an earlier choice
    // of the user.
    repeat = command_sent_twice();
    encode();
}

void dali_commands_panel_model::choose_device_type(int type)
{
    device_type = type;
    // Only extended commands change their meaning with the type, so for others the user's repeat
    // setting is kept.
    if (extended(command)) repeat = command_sent_twice();
    encode();
}

void dali_commands_panel_model::choose_address(address_choice k, int number)
{
    kind = k;
    // Without a number the last one of that kind stays, so switching from group to short address
    // and back returns to the same group. The masks keep groups within 0 to 15 and short addresses
    // within 0 to 63.
    if (number >= 0) {
        if (k == group) last_group = number & 15;
        if (k == short_address) last_short_address = number & 63;
    }
    encode();
}

void dali_commands_panel_model::set_data(int byte)
{
    data = byte & 0xFF;
    encode();
}

void dali_commands_panel_model::set_level(int level)
{
    data = std::clamp(level, 0, 255);
    encode();
}

bool dali_commands_panel_model::encode()
{
    if (command < 0) return false;
    int k = dali_address_kind::special, address = 0;
    // Special and raw commands keep the special kind with address 0; for the rest the address
    // choice is translated. Both broadcasts use the same kind and are told apart by the address
    // number.
    if (!special_or_raw(command)) {
        switch (kind) {
        case group: k = dali_address_kind::group, address = last_group; break;
        case short_address: k = dali_address_kind::short_address, address = last_short_address; break;
        case broadcast_unaddressed: k = dali_address_kind::broadcast, address = 253; break;
        default: k = dali_address_kind::broadcast, address = 255; break;
        }
    }
    const uint8_t value = command_has_data() ? static_cast<uint8_t>(data) : 0;
    const int f = DALI::encode_dali16_command(command, k, address, value);
    // Compared with -1 exactly, because a valid 8-bit frame is negative too. On refusal the former
    // frame stays.
    if (f == -1) return false;
    frame = f;
    return true;
}

// Accepts a frame only if its command has a row, for extended commands under the current
// device_type. Otherwise command becomes -1 and the frame, address and data keep their former
// values.
void dali_commands_panel_model::decode(int w)
{
    int c = -1, k = 0, address = 0;
    DALI::decode_dali16_command(w, c, k, address);
    if (c == eight_bit_command || c == 951 || c < 0) {
        command = -1;
        return;
    }
    const bool known = extended(c) ? DALI::find_dt_command_row(c, static_cast<unsigned>(device_type)) != nullptr
                                   : DALI::find_command_row(c) != nullptr;
    if (!known) {
        command = -1;
        return;
    }
    command = c;
    frame = w;
    if (!special_or_raw(c)) {
        const uint8_t a = static_cast<uint8_t>(w >> 8);
        if (k == dali_address_kind::group) {
            kind = group;
            last_group = address & 15;
        } else if (k == dali_address_kind::short_address) {
            kind = short_address;
            last_short_address = address & 63;
        } else {
            // The decoded kind is the same for both broadcasts, so the address byte decides
            // between them.
            kind = DALI::is_unaddressed_broadcast_byte(a) ? broadcast_unaddressed : broadcast;
        }
    }
    // For a command without a data byte the low byte is the opcode, so data is left alone and can
    // go on holding a value meant for DTR0.
    if (command_has_data()) data = w & 0xFF;
    repeat = command_sent_twice();
}

bool dali_commands_panel_model::set_frame_text(const std::wstring& hex)
{
    const auto v = parse(hex, 16);
    if (!v || *v > 0xFFFF) return false;
    decode(static_cast<int>(*v));
    return command >= 0;
}

void dali_commands_panel_model::set_frame(int f)
{
    // A negative value is an 8-bit frame: 0x80000012 selects the 8-bit command with data 0x12 and
    // skips decode.
    if (f < 0) {
        command = eight_bit_command;
        data = f & 0xFF;
        repeat = false;
        encode();
        return;
    }
    decode(f & 0xFFFF);
}

// Puts DTR0 first and ENABLE DEVICE TYPE directly before the frame, since in DALI it applies to
// the command that follows it. An extended command with DTR0 and repeat thus gives four frames:
// DTR0, device type, frame, frame.
void dali_commands_panel_model::get_frames(std::vector<int>& frames, bool& repeat_out) const
{
    frames.clear();
    if (command_uses_dtr0() && load_dtr)
        frames.push_back(DALI::encode_dali16_command(dtr0_command, dali_address_kind::special, 0,
                                                     static_cast<uint8_t>(data)));
    if (extended(command))
        frames.push_back(DALI::encode_dali16_command(enable_device_type, dali_address_kind::special, 0,
                                                     static_cast<uint8_t>(device_type)));
    frames.push_back(frame);
    repeat_out = repeat;
    if (repeat) frames.push_back(frame);
}

void dali_commands_panel_model::set_frames(const std::vector<int>& frames)
{
    if (frames.empty()) return;
    load_dtr = false;
    if (frames.size() == 1) {
        set_frame(frames.front());
        // Set after set_frame, which turns repeat on for commands that are normally sent twice; a
        // single frame from the host came without its repetition.
        repeat = false;
        return;
    }
    size_t end = frames.size() - 1;
    // Two equal frames at the end stand for one repeated command. For DTR0, device type, X, X the
    // end index is 3 and last_of_rest is 2, so the loop reads entries 1 and 0.
    const bool twice = frames[end - 1] == frames[end];
    // Earlier entries first: the device type decides which command the frame names.
    const size_t last_of_rest = twice ? end - 1 : end;
    for (size_t i = last_of_rest; i-- > 0;) {
        const int f = frames[i];
        if (f < 0) continue;
        int c = -1, k = 0, a = 0;
        DALI::decode_dali16_command(f, c, k, a);
        if (c == enable_device_type) device_type = f & 0xFF;
        else if (c == dtr0_command) {
            data = f & 0xFF;
            load_dtr = true;
        }
    }
    const int keep_data = data;
    const bool keep_dtr = load_dtr;
    set_frame(frames[end]);
    // A command with its own data byte keeps the byte from its frame; for others data holds the
    // value found in the DTR0 entry.
    if (keep_dtr && !command_has_data()) data = keep_data;
    load_dtr = keep_dtr;
    repeat = twice;
}

std::wstring dali_commands_panel_model::data_text() const
{
    return hexadecimal ? utf8_to_wstring(fmt::format("{:X}", data & 0xFF)) : std::to_wstring(data & 0xFF);
}

std::wstring dali_commands_panel_model::level_text() const
{
    if (data > 254) return L"MASK";
    std::wstring out;
    DALI::arc_power_to_percent_text(static_cast<uint8_t>(data), out, true);
    return out;
}

bool dali_commands_panel_model::read_data_text(const std::wstring& text)
{
    const auto v = parse(text, hexadecimal ? 16 : 10);
    if (!v) return false;
    // Keeps the low byte of a larger number, so decimal 300 becomes 44.
    data = static_cast<int>(*v & 0xFF);
    encode();
    return true;
}

void dali_commands_panel_model::flip_radix() { hexadecimal = !hexadecimal; }
