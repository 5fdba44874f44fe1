/*
 * Holds two constant instruction tables and answers two kinds of question about them: what a row
 * says, and which row a 24-bit frame stands for. Callers reach rows by joint index, by number or
 * by class and type masks; a raw frame is first decoded into number, address kind and instance
 * kind, and these then pick the table and row. The kinds matter because the two tables reuse the
 * same numbers for different instructions. The tables are constant and the functions keep no
 * state, so no call depends on an earlier one. A row's position is its public index, so inserting
 * a row shifts the indices of those after it.
 */
#include "configurator/model/dali24_instructions.h"

#include <array>

#include "configurator/model/frames.h"

namespace {

namespace ic = dali24_instruction_class;

// The flags follow the class; only special commands carry their own.
constexpr dali24_instruction row(int32_t number, std::string_view name, uint8_t cls, uint8_t type)
{
    // Classes 2, 5 and 9 are the queries. In rows built here the two flags are therefore always
    // opposite: row 48 (class 2) gets answer true and send_twice false, row 16 (class 1) the
    // reverse.
    const bool query = cls == ic::device_query || cls == ic::instance_query || cls == ic::type_query;
    return {number, name, query, !query, cls, type};
}

// Takes both flags from the caller because class 6 mixes the cases: TERMINATE has neither,
// INITIALISE is sent twice, COMPARE is answered. The instance type is 0, as in the rest of the
// device table.
constexpr dali24_instruction special(int32_t number, std::string_view name, bool answer, bool twice)
{
    return {number, name, answer, twice, ic::special, 0};
}

// Numbers are unique within this table, so searches by number have one possible hit. Rows up to
// 146 carry the opcode itself; from 256 on, the number is built from more than an opcode, for
// instance 304 for DTR0 is 256 + 0x30. The array size comes from the header: too many rows fail to
// compile, but too few compile and leave trailing rows with number 0 and an empty name, so change
// the constant together with the rows.
constexpr std::array<dali24_instruction, dali24_device_table_size> device_table{{
    row(0, "IDENTIFY DEVICE", 0, 0),
    row(1, "RESET POWER CYCLE SEEN", 0, 0),
    row(16, "RESET", 1, 0),
    row(17, "RESET MEMORY BANK", 1, 0),
    row(20, "SET SHORT ADDRESS", 1, 0),
    row(21, "ENABLE WRITE MEMORY", 1, 0),
    row(22, "ENABLE APPLICATION CONTROLLER", 1, 0),
    row(23, "DISABLE APPLICATION CONTROLLER", 1, 0),
    row(24, "SET OPERATING MODE", 1, 0),
    row(25, "ADD TO DEVICE GROUPS 0-15", 1, 0),
    row(26, "ADD TO DEVICE GROUPS 16-31", 1, 0),
    row(27, "REMOVE FROM DEVICE GROUPS 0-15", 1, 0),
    row(28, "REMOVE FROM DEVICE GROUPS 16-31", 1, 0),
    row(29, "START QUIESCENT MODE", 1, 0),
    row(30, "STOP QUIESCENT MODE", 1, 0),
    row(31, "ENABLE POWER CYCLE NOTIFICATION", 1, 0),
    row(32, "DISABLE POWER CYCLE NOTIFICATION", 1, 0),
    row(33, "SAVE PERSISTENT VARIABLES", 1, 0),
    row(48, "QUERY DEVICE STATUS", 2, 0),
    row(49, "QUERY APPLICATION CONTROLLER ERROR", 2, 0),
    row(50, "QUERY INPUT DEVICE ERROR", 2, 0),
    row(51, "QUERY MISSING SHORT ADDRESS", 2, 0),
    row(52, "QUERY VERSION NUMBER", 2, 0),
    row(53, "QUERY NUMBER OF INSTANCES", 2, 0),
    row(54, "QUERY CONTENT DTR0", 2, 0),
    row(55, "QUERY CONTENT DTR1", 2, 0),
    row(56, "QUERY CONTENT DTR2", 2, 0),
    row(57, "QUERY RANDOM ADDRESS H", 2, 0),
    row(58, "QUERY RANDOM ADDRESS M", 2, 0),
    row(59, "QUERY RANDOM ADDRESS L", 2, 0),
    row(60, "READ MEMORY LOCATION", 2, 0),
    row(61, "QUERY APPLICATION CONTROL ENABLED", 2, 0),
    row(62, "QUERY OPERATING MODE", 2, 0),
    row(63, "QUERY MANUFACTURER SPECIFIC MODE", 2, 0),
    row(64, "QUERY QUIESCENT MODE", 2, 0),
    row(65, "QUERY DEVICE GROUPS 0-7", 2, 0),
    row(66, "QUERY DEVICE GROUPS 8-15", 2, 0),
    row(67, "QUERY DEVICE GROUPS 16-23", 2, 0),
    row(68, "QUERY DEVICE GROUPS 24-31", 2, 0),
    row(69, "QUERY POWER CYCLE NOTIFICATION", 2, 0),
    row(70, "QUERY DEVICE CAPABILITIES", 2, 0),
    row(71, "QUERY EXTENDED VERSION NUMBER", 2, 0),
    row(72, "QUERY RESET STATE", 2, 0),
    row(97, "SET EVENT PRIORITY", 4, 0),
    row(98, "ENABLE INSTANCE", 4, 0),
    row(99, "DISABLE INSTANCE", 4, 0),
    row(100, "SET PRIMARY INSTANCE GROUP", 4, 0),
    row(101, "SET INSTANCE GROUP1", 4, 0),
    row(102, "SET INSTANCE GROUP2", 4, 0),
    row(103, "SET EVENT SCHEME", 4, 0),
    row(104, "SET EVENT FILTER", 4, 0),
    row(128, "QUERY INSTANCE TYPE", 5, 0),
    row(129, "QUERY RESOLUTION", 5, 0),
    row(130, "QUERY INSTANCE ERROR", 5, 0),
    row(131, "QUERY INSTANCE STATUS", 5, 0),
    row(132, "QUERY EVENT PRIORITY", 5, 0),
    row(134, "QUERY INSTANCE ENABLED", 5, 0),
    row(136, "QUERY PRIMARY INSTANCE GROUP", 5, 0),
    row(137, "QUERY INSTANCE GROUP 1", 5, 0),
    row(138, "QUERY INSTANCE GROUP 2", 5, 0),
    row(139, "QUERY EVENT SCHEME", 5, 0),
    row(140, "QUERY INPUT VALUE", 5, 0),
    row(141, "QUERY INPUT VALUE LATCH", 5, 0),
    row(142, "QUERY FEATURE TYPE", 5, 0),
    row(143, "QUERY NEXT FEATURE TYPE", 5, 0),
    row(144, "QUERY EVENT FILTER 0-7", 5, 0),
    row(145, "QUERY EVENT FILTER 8-15", 5, 0),
    row(146, "QUERY EVENT FILTER 16-23", 5, 0),
    special(256, "TERMINATE", false, false),
    special(257, "INITIALISE", false, true),
    special(258, "RANDOMISE", false, true),
    special(259, "COMPARE", true, false),
    special(260, "WITHDRAW", false, false),
    special(261, "SEARCHADDRH", false, false),
    special(262, "SEARCHADDRM", false, false),
    special(263, "SEARCHADDRL", false, false),
    special(264, "PROGRAM SHORT ADDRESS", false, false),
    special(265, "VERIFY SHORT ADDRESS", true, false),
    special(266, "QUERY SHORT ADDRESS", true, false),
    special(288, "WRITE MEMORY LOCATION", true, false),
    special(289, "WRITE MEMORY LOCATION - NO REPLY", false, false),
    special(304, "DTR0", false, false),
    special(305, "DTR1", false, false),
    special(306, "DTR2", false, false),
    special(307, "SEND TESTFRAME", false, false),
    special(1280, "DIRECT WRITE MEMORY", true, false),
    special(1792, "DTR1:DTR0", false, false),
    special(2304, "DTR2:DTR1", false, false),
}};

// Numbers are unique here across all instance types, so a number finds its row without knowing the
// type. They do collide with device commands of the table above (0 is also IDENTIFY DEVICE, 16 is
// also RESET), but not with its instance rows, which start at 97 while this table ends at 95.
constexpr std::array<dali24_instruction, dali24_instance_table_size> instance_table{{
    row(0, "SET SHORT TIMER (Pushbutton)", 8, 1),
    row(1, "SET DOUBLE TIMER (Pushbutton)", 8, 1),
    row(2, "SET REPEAT TIMER (Pushbutton)", 8, 1),
    row(3, "SET STUCK TIMER (Pushbutton)", 8, 1),
    row(10, "QUERY SHORT TIMER (Pushbutton)", 9, 1),
    row(11, "QUERY SHORT TIMER MIN (Pushbutton)", 9, 1),
    row(12, "QUERY DOUBLE TIMER (Pushbutton)", 9, 1),
    row(13, "QUERY DOUBLE TIMER MIN (Pushbutton)", 9, 1),
    row(14, "QUERY REPEAT TIMER (Pushbutton)", 9, 1),
    row(15, "QUERY STUCK TIMER (Pushbutton)", 9, 1),
    row(16, "SET REPORT TIMER (Abs Input)", 8, 2),
    row(17, "SET DEADTIME TIMER (Abs Input)", 8, 2),
    row(29, "QUERY DEADTIME TIMER (Abs Input)", 9, 2),
    row(30, "QUERY REPORT TIMER (Abs Input)", 9, 2),
    row(31, "QUERY SWITCH (Abs Input)", 9, 2),
    row(32, "CATCH MOVEMENT (Occupancy Sensor)", 7, 3),
    row(33, "SET HOLD TIMER (Occupancy Sensor)", 8, 3),
    row(34, "SET REPORT TIMER (Occupancy Sensor)", 8, 3),
    row(35, "SET DEADTIME TIMER (Occupancy Sensor)", 8, 3),
    row(36, "CANCEL HOLD TIMER (Occupancy Sensor)", 7, 3),
    row(44, "QUERY DEADTIME TIMER (Occupancy Sensor)", 9, 3),
    row(45, "QUERY HOLD TIMER (Occupancy Sensor)", 9, 3),
    row(46, "QUERY REPORT TIMER (Occupancy Sensor)", 9, 3),
    row(47, "QUERY CATCHING (Occupancy Sensor)", 9, 3),
    row(48, "SET REPORT TIMER (Light Sensor)", 8, 4),
    row(49, "SET HYSTERESIS (Light Sensor)", 8, 4),
    row(50, "SET DEADTIME TIMER (Light Sensor)", 8, 4),
    row(51, "SET HYSTERESIS MIN (Light Sensor)", 8, 4),
    row(60, "QUERY HYSTERESIS MIN (Light Sensor)", 9, 4),
    row(61, "QUERY DEADTIME TIMER (Light Sensor)", 9, 4),
    row(62, "QUERY REPORT TIMER (Light Sensor)", 9, 4),
    row(63, "QUERY HYSTERESIS (Light Sensor)", 9, 4),
    row(80, "SET REPORT TIMER (type6)", 8, 5),
    row(81, "SET ALARM_REPORT TIMER (type6)", 8, 5),
    row(82, "SET HYSTERESIS (type6)", 8, 5),
    row(83, "SET DEADTIME TIMER (type6)", 8, 5),
    row(84, "SET HYSTERESIS MIN (type6)", 8, 5),
    row(85, "SET ALARM TYPE (type6)", 8, 5),
    row(86, "SET MAGNITUDE (type6)", 8, 5),
    row(87, "SET ALARM (type6)", 8, 5),
    row(88, "SET ALARM HYSTERESIS (type6)", 8, 5),
    row(90, "QUERY HYSTERESIS MIN (type6)", 9, 5),
    row(91, "QUERY DEADTIME TIMER (type6)", 9, 5),
    row(92, "QUERY REPORT TIMER (type6)", 9, 5),
    row(93, "QUERY ALARM REPORT TIMER (type6)", 9, 5),
    row(94, "QUERY HYSTERESIS (type6)", 9, 5),
    row(95, "QUERY MEASUREMENT VARIABLE (type6)", 9, 5),
}};

// Together with is_instance_class this splits classes 0 to 9 into two sets without overlap.
// Special commands count as device class because their frames address no instance.
constexpr bool is_device_class(uint8_t c)
{
    return c == ic::device || c == ic::device_configuration || c == ic::device_query || c == ic::special;
}

constexpr bool is_instance_class(uint8_t c)
{
    // Class 3 has no named constant and no row uses it; it is accepted here all the same.
    return c == 3 || c == ic::instance_configuration || c == ic::instance_query || c == ic::type_command ||
           c == ic::type_configuration || c == ic::type_query;
}

// Linear search in table order. The result points into the table passed in, so it stays valid only
// as long as that table does; the tables used here live for the whole program.
template <class Table, class Pred>
const dali24_instruction* first_row(const Table& table, Pred pred)
{
    for (const auto& r : table)
        if (pred(r)) return &r;
    return nullptr;
}

// Shared tail of the lookups: a null row gives false and leaves the three outputs as they were, so
// callers can pass a search result straight in.
bool give(const dali24_instruction* r, std::string& name, bool& answer, bool& send_twice)
{
    if (!r) return false;
    name = std::string(r->name);
    answer = r->answer;
    send_twice = r->send_twice;
    return true;
}

}  // namespace

const dali24_instruction* dali24_instruction_at(int index)
{
    if (index < 0 || index >= dali24_instruction_count) return nullptr;
    // Joint indices 0 to 87 map directly; from 88 on the device table's size is subtracted, so 88
    // becomes row 0 of the instance-type table.
    if (index < dali24_device_table_size) return &device_table[static_cast<size_t>(index)];
    return &instance_table[static_cast<size_t>(index - dali24_device_table_size)];
}

bool get_dali24_command_info(int index, int32_t& number, std::string& name, bool& answer, bool& send_twice,
                             uint8_t& class_word)
{
    const dali24_instruction* r = dali24_instruction_at(index);
    // Tested before number and class_word are written, so a bad index changes no output. After
    // this point give cannot fail.
    if (!r) return false;
    number = r->number;
    // Packs class and instance type into one byte: index 88 has class 8 and type 1, giving 8 | 1
    // << 4 = 0x18.
    class_word = r->class_word();
    return give(r, name, answer, send_twice);
}

bool get_device_instruction(int index, int32_t& number, std::string& name, bool& answer, bool& send_twice)
{
    // Limited to the device table on purpose of the index range: 88 and above are refused here,
    // although dali24_instruction_at accepts them up to 134.
    if (index < 0 || index >= dali24_device_table_size) return false;
    const dali24_instruction* r = &device_table[static_cast<size_t>(index)];
    number = r->number;
    return give(r, name, answer, send_twice);
}

// Applies no class filter, so instance rows of the device table are found too: 128 gives QUERY
// INSTANCE TYPE.
bool find_device_instruction(int32_t number, std::string& name, bool& answer, bool& send_twice)
{
    return give(first_row(device_table, [&](const dali24_instruction& r) { return r.number == number; }), name,
                answer, send_twice);
}

bool find_instance_instruction(int32_t number, std::string& name, bool& answer, bool& send_twice)
{
    // The class test keeps device commands from hiding instance-type ones. Number 16 matches RESET
    // in the device table, but its class 1 is refused, so the search goes on and finds SET REPORT
    // TIMER (Abs Input).
    const auto match = [&](const dali24_instruction& r) {
        return r.number == number && is_instance_class(r.instruction_class);
    };
    const dali24_instruction* r = first_row(device_table, match);
    if (!r) r = first_row(instance_table, [&](const dali24_instruction& x) { return x.number == number; });
    return give(r, name, answer, send_twice);
}

std::vector<int> list_instructions(uint32_t class_mask, uint32_t type_mask)
{
    std::vector<int> out;
    for (int i = 0; i < dali24_instruction_count; ++i) {
        const dali24_instruction* r = dali24_instruction_at(i);
        // The shift binds tighter than &, so this tests the bit numbered by the row's class. A
        // class_mask of 0 lists nothing, whereas a type_mask of 0 switches the type filter off.
        if (!(class_mask >> r->instruction_class & 1)) continue;
        // Device-table rows have type 0, so a non-zero type_mask without bit 0 drops them all.
        // Example: class_mask 0x200 and type_mask 0x02 leave the push-button queries, indices 92
        // to 97.
        if (type_mask != 0 && !(type_mask >> r->instance_type & 1)) continue;
        out.push_back(i);
    }
    return out;
}

bool decode_dali24_instruction(uint32_t frame_value, dali24_frame_decoding& out)
{
    // The address is in bits 16 to 23 and the instance byte in bits 8 to 15.
    const uint8_t address = static_cast<uint8_t>(frame_value >> 16);
    const uint8_t instance = static_cast<uint8_t>(frame_value >> 8);
    // Resets number to -1, so a frame refused further down cannot leave an earlier number behind.
    // The address kind may already be set when false is returned.
    out = {};
    if (!(address & 1)) return false;  // an event message, not an instruction
    // These four bytes, like 0xFF and 0xFD below, have both top bits set. They must be matched by
    // value, since the bit tests for short and group addresses miss them and the last branch would
    // refuse them.
    if (address == 0xC1 || address == 0xC5 || address == 0xC7 || address == 0xC9) {
        out.address_kind = dali24_special_address_kind;
    } else if (address == 0xFF) {
        out.address_kind = 3;
    } else if (address == 0xFD) {
        out.address_kind = 4;
    } else if ((address & 0x80) == 0) {
        // Top bit clear means a short address in bits 1 to 6: 0x0B is address 5. Top bits 10 mean
        // a group: 0x87 is group 3. Only the kind is kept, not the address.
        out.address_kind = 1;
    } else if ((address & 0xC0) == 0x80) {
        out.address_kind = 2;
    } else {
        return false;  // reserved address byte
    }
    // In a special command the second byte is not an instance form, so it is not checked and
    // instance_kind stays 0.
    if (out.address_kind != dali24_special_address_kind) {
        // The top three bits choose the form and the low five hold its number: 0x83 is 100 00011,
        // instance group 3. Patterns 2 and 7 reach the default, where only 0xFC to 0xFF are
        // accepted.
        switch (instance >> 5) {
        case 0: out.instance_kind = 1; break;  // instance number
        case 4: out.instance_kind = 2; break;  // instance group
        case 6: out.instance_kind = 3; break;  // instance type
        case 1: out.instance_kind = 4; break;  // feature on an instance number
        case 5: out.instance_kind = 5; break;  // feature on an instance group
        case 3: out.instance_kind = 6; break;  // feature on an instance type
        default:
            switch (instance) {
            case 0xFC: out.instance_kind = 7; break;  // feature broadcast
            case 0xFD: out.instance_kind = 8; break;  // instance broadcast
            case 0xFE: out.instance_kind = 0; break;  // the device itself
            case 0xFF: out.instance_kind = 9; break;  // feature on the device
            default: return false;
            }
        }
    }
    out.number = dali24_command_number(frame_value);
    // A well-formed address is not enough: a negative command number also makes the decoding fail.
    return out.number >= 0;
}

int find_instruction_row(const dali24_frame_decoding& decoded)
{
    // No row carries 953, so this test gives the same -1 that the search would.
    if (decoded.number < 0 || decoded.number == 953) return -1;
    // Decides which of two equal numbers is meant. Number 0 with instance_kind 0 gives index 0,
    // IDENTIFY DEVICE; with instance_kind 1 it gives index 88, SET SHORT TIMER.
    const bool device_directed =
        decoded.instance_kind == 0 || decoded.address_kind == dali24_special_address_kind;
    const bool instance_directed = !device_directed && decoded.instance_kind >= 1 && decoded.instance_kind <= 9;
    for (int i = 0; i < dali24_device_table_size; ++i) {
        const dali24_instruction& r = device_table[static_cast<size_t>(i)];
        if (r.number != decoded.number) continue;
        // A number match alone does not end the search; the class must also suit the way the frame
        // is directed. With an instance_kind outside 0 to 9 neither side holds and no row matches.
        if (device_directed ? is_device_class(r.instruction_class)
                            : instance_directed && is_instance_class(r.instruction_class))
            return i;
    }
    // Device-directed frames stop here, otherwise an unknown device opcode could take the name of
    // an instance-type instruction.
    if (!instance_directed) return -1;
    for (int i = 0; i < dali24_instance_table_size; ++i) {
        const dali24_instruction& r = instance_table[static_cast<size_t>(i)];
        // The instance type is not compared, even when the frame addresses instances by type; the
        // number settles the row. The offset turns the local row into a joint index.
        if (r.number == decoded.number && is_instance_class(r.instruction_class))
            return dali24_device_table_size + i;
    }
    return -1;
}

int find_instruction_row(const dali24_bit_frame& frame)
{
    dali24_frame_decoding decoded;
    // The caller gets -1 both for a frame that is no instruction and for an instruction without a
    // row.
    if (!decode_dali24_instruction(frame.frame_value, decoded)) return -1;
    return find_instruction_row(decoded);
}

int special_command_data_bytes(int32_t number)
{
    // The result 0 covers special commands without data, such as TERMINATE (256), and also numbers
    // that are no special command, so it cannot serve as a test for one. The last three commands
    // carry data in both bytes after the address byte, hence 2.
    switch (number) {
    case 257: case 261: case 262: case 263: case 264: case 265:
    case 288: case 289: case 304: case 305: case 306: case 307:
        return 1;
    case 1280: case 1792: case 2304:
        return 2;
    default:
        return 0;
    }
}

// The caller must name the table because numbers repeat: 30 is STOP QUIESCENT MODE, sent twice, in
// the device table, but QUERY REPORT TIMER, sent once, in the other. An unknown number gives
// false.
bool instruction_sends_twice(int32_t number, bool instance_type_table)
{
    const auto match = [&](const dali24_instruction& r) { return r.number == number; };
    const dali24_instruction* r = instance_type_table ? first_row(instance_table, match) : first_row(device_table, match);
    return r && r->send_twice;
}
