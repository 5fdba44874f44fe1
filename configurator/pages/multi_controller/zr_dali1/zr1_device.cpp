#include "configurator/pages/multi_controller/zr_dali1/zr1_device.h"

#include <algorithm>
#include <cmath>

#include "configurator/dali/dali_utilities.h"
#include "configurator/io/control/korrel_input_settings.h"
#include "configurator/model/dali_device.h"
#include "configurator/io/device_commands.h"
#include "configurator/model/frames.h"
#include "configurator/pages/framework/page_base.h"

namespace zr1 {

// The function texts are the device's own names; the program's strings
// hold no other language's form of them, so every profile shows these.
const std::vector<function_entry>& functions()
{
    static const std::vector<function_entry> list{
        {0, L"BF0 - keine Funktion"},
        {1, L"BF1 - Taster:  sendet CmdX"},
        {2, L"BF2 - Taster:   CmdX, dann CmdY bei langem Tastendruck"},
        {3, L"BF3 - Taster:  CmdX, dann CmdY mit Wiederh. bei langem Tastendruck"},
        {4, L"BF4 - Toggletaster:  CmdX/CmdY wechselt bei jedem Tastendruck"},
        {5, L"BF5 - Wechseltaster:  CmdX/CmdY in Abh. von Beleuchtungszustand"},
        {6, L"BF6 - Dimmtaster:  CmdX/CmdY/UP/DOWN in Abh. von Beleuchtungszustand"},
        {7, L"BF7 - Schalter:  CmdX beim Einschalten, CmdY beim Ausschalten"},
        {8, L"BF8 - Wechselschalter: CmdX/CmdY in Abh. von Beleuchtungszustand"},
        {9, L"BF9 - Treppenhausautomat:  CmdX und nach Verzögerungszeit CmdY"},
        {10, L"BF10 - Taster:  CmdX für kurzen, CmdY mit Wiederh. bei langem Tastendruck"},
        {16, L"Makro:  GO HOME"},
        {18, L"Makro:  Sequenzieller Szenenaufruf"},
        {19, L"Makro:  Dynamische Szene"},
        {23, L"Makro:  Benutzerdefinierte DALI- Befehle"},
    };
    return list;
}

int get_zr_macro_type(int function)
{
    switch (function) {
    case 16: return 1;
    case 18: return 3;
    case 19: return 4;
    case 23: return 8;
    default: return -1;
    }
}

int get_zr_function_of_macro(int type)
{
    switch (type) {
    case 1: return 16;
    case 3: return 18;
    case 4: return 19;
    case 8: return 23;
    default: return -1;
    }
}

int macro_length(int type)
{
    switch (type) {
    case 1: return 2;
    case 3: return 3;
    case 4: return 9;
    case 8: return -1;
    default: return 0;
    }
}

int choice_of(uint8_t value, uint8_t flags)
{
    if (flags & command_bit) return value;
    return value == 255 ? mask_choice : level_choice;
}

void encode_command(int choice, int percent, bool fade, int fade_index, uint8_t& value, uint8_t& flags)
{
    if (choice == level_choice) {
        const int p = std::clamp(percent, 0, 100);
        value = p == 0 ? 0 : dali_utilities::DALI::percent_to_arc_power(static_cast<double>(p));
        flags = 0;
    } else if (choice == mask_choice) {
        value = 255;
        flags = 0;
    } else {
        value = static_cast<uint8_t>(choice);
        flags = command_bit;
    }
    if (value != 255 || (flags & command_bit)) {
        if (fade) flags |= fade_bit;
    }
    flags = static_cast<uint8_t>(flags | (fade_index & 0x0F));
}

int power_up_index(uint8_t byte)
{
    if (byte & 0x08) return ((byte >> 4) & 0x0F) + 2;
    return byte <= 31 ? byte >> 4 : 0;
}

uint8_t power_up_byte(int index, int delay)
{
    const int action = index <= 0 ? 0 : index == 1 ? 16 : 16 * index - 24;
    return static_cast<uint8_t>((action & 0xF8) | std::clamp(delay, 0, 7));
}

void delay_parts(uint8_t delay, int& minutes, int& seconds_index)
{
    const int seconds = delay * 5;
    minutes = seconds / 60;
    seconds_index = seconds % 60 / 5;
}

uint8_t delay_of(int minutes, int seconds_index)
{
    return static_cast<uint8_t>(std::min(std::max(0, minutes) * 12 + std::max(0, seconds_index), 255));
}

dali25_bit_frame make_dali25_command_with_data(uint8_t opcode, uint8_t data, bool twice)
{
    dali25_bit_frame frame(frame_prefix, own_address, opcode, false);
    frame.dtr = data;
    frame.send_twice = twice ? 1 : 0;
    return frame;
}

namespace {

// The list element query: it reads the selected list's next byte, also for
// the records of the user-defined macro after the first.
constexpr uint8_t element_query = 0x43;

// Every read frame, the record-by-record macro read (opcode 0x43) among them,
// asks for a byte of the coupler and so carries the answer flag: for the
// send layer's result checks a missing answer to it is a failure, never a
// frame sent, and a macro cut short fails the read instead of ending early.
int ask(CDALIDevice& device, uint8_t opcode)
{
    return device.send_frame(dali25_bit_frame(frame_prefix, own_address, opcode, true));
}

// An unanswered frame went out when the interface confirmed it or saw no
// answer; an answer where none belongs is a failure too.
bool sent(CDALIDevice& device, const base_dali_frame& frame) { return io_bus::delivered(device.send_frame(frame)); }

bool put(CDALIDevice& device, uint8_t opcode, uint8_t data)
{
    return sent(device, make_dali25_command_with_data(opcode, data, true));
}

}  // namespace

bool read_kind(CDALIDevice& device, DALIZR_DeviceSettings& s)
{
    const int kind = ask(device, 0xD5);
    if (kind < 0 || kind > 4) {
        s.variant = 0;
        s.validity.reset(kind_bit);
        return false;
    }
    s.variant = static_cast<uint8_t>(kind);
    s.validity.set(kind_bit);
    return true;
}

bool read(CDALIDevice& device, DALIZR_DeviceSettings& s, const std::function<void()>& step, std::wstring& what)
{
    const auto progress = [&] {
        if (step) step();
    };
    const int kind = s.variant;

    // QUERY VERSION (0x32): asked once, not in the range sent twice.
    const int version = ask(device, 0x32);
    progress();
    if (version >= 0) device.set_firmware_version(static_cast<uint32_t>(version >> 4) << 16 | static_cast<uint32_t>(version & 0x0F) << 8);

    struct field {
        uint8_t opcode;
        uint8_t* value;
        unsigned bit;
        const wchar_t* what;
    };
    std::vector<field> fields{{0xC1, &s.destination_address, address_bit, L"target address"},
                              {0xD2, &s.input_function, function_bit, L"function"},
                              {0xD3, &s.staircase_delay, delay_bit, L"staircase delay"},
                              {0xC2, &s.cmd_x_value, cmd_x_bit, L"CmdX"},
                              {0xC3, &s.cmd_x_flags, cmd_x_flags_bit, L"CmdX options"},
                              {0xC6, &s.cmd_y_value, cmd_y_bit, L"CmdY"},
                              {0xC7, &s.cmd_y_flags, cmd_y_flags_bit, L"CmdY options"}};
    if (kind == 4) fields.push_back({0xD4, &s.power_up, power_up_bit, L"power-up"});
    for (const field& f : fields) {
        const int answer = ask(device, f.opcode);
        progress();
        if (answer < 0) {
            s.validity.reset(f.bit);
            what = f.what;
            return false;
        }
        *f.value = static_cast<uint8_t>(answer);
        s.validity.set(f.bit);
    }

    const int type = get_zr_macro_type(s.input_function);
    std::vector<uint8_t> bytes;
    if (type < 0) {
        s.macro_bytes.clear();
        s.validity.set(macro_bit);
        return true;
    }
    const int length = macro_length(type);
    // A fixed macro is read whole; the user-defined list record by record
    // (4 bytes first, then byte by byte) until a first byte with bit 7,
    // never past 64 bytes.
    // The list read of list 0 from element 0, on the bus token this read
    // holds for its whole sequence.
    BaseDevicePage::dali25_list list;
    list.count = length > 0 ? length : 4;
    if (BaseDevicePage::read_dali25_list(device, frame_prefix, own_address, list, progress) < 0) {
        what = L"macro";
        return false;
    }
    for (const uint32_t v : list.values) bytes.push_back(static_cast<uint8_t>(v));
    if (length < 0) {
        size_t record = 0;
        while (!(bytes[record] & 0x80) && bytes.size() < max_macro_bytes) {
            record = bytes.size();
            const int b = ask(device, element_query);
            progress();
            if (b < 0) {
                what = L"macro";
                return false;
            }
            bytes.push_back(static_cast<uint8_t>(b));
            if (b & 0x80) break;
            for (int i = 1; i < 4 && bytes.size() < max_macro_bytes; ++i) {
                const int next = ask(device, element_query);
                progress();
                if (next < 0) {
                    what = L"macro";
                    return false;
                }
                bytes.push_back(static_cast<uint8_t>(next));
            }
        }
    }
    s.macro_bytes = std::move(bytes);
    s.validity.set(macro_bit);
    return true;
}

bool write(CDALIDevice& device, const DALIZR_DeviceSettings& s, const std::function<void()>& step)
{
    // Each frame is checked: one that did not go out fails the write and
    // ends it, so a coupler left half written is never reported as written.
    const auto send = [&](uint8_t opcode, uint8_t value) {
        const bool ok = put(device, opcode, value);
        if (step) step();
        return ok;
    };
    if (!send(0x81, s.destination_address) || !send(0x8C, s.input_function)) return false;
    if (s.input_function == 9 && !send(0x8D, s.staircase_delay)) return false;
    if (!send(0x82, s.cmd_x_value) || !send(0x83, s.cmd_x_flags) || !send(0x86, s.cmd_y_value) ||
        !send(0x87, s.cmd_y_flags))
        return false;
    if (s.variant == 4 && !send(0x8E, s.power_up)) return false;
    // Functions 16 and 18..23 keep a macro list on the coupler; 20..22 have
    // no macro of their own, so their list is written empty (the bytes the
    // settings still hold are another function's, kept from before the
    // function changed).
    const uint8_t f = s.input_function;
    if (f != 16 && (f < 18 || f > 23)) return true;
    if (s.macro_bytes.size() > max_macro_bytes) return false;
    // The list write of list 0 from element 0, on the bus token this write
    // holds for its whole sequence.
    BaseDevicePage::dali25_list list;
    list.count = f >= 20 && f <= 22 ? 0 : static_cast<int32_t>(s.macro_bytes.size());
    if (list.count > 0) list.values.assign(s.macro_bytes.begin(), s.macro_bytes.end());
    return BaseDevicePage::write_dali25_list(device, frame_prefix, own_address, list, step) == 1;
}

}  // namespace zr1
