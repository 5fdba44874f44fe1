/*
 * Simulates two touch panels that share one path for frames: the base device sees a frame first,
 * and if it gives no answer and the panel is addressed, the 25-bit opcode is decoded and executed.
 * Values travel through the data registers, so a setting takes a DTR0 frame followed by the opcode
 * that stores it. The first panel maps opcodes onto fields of its parameter records. The second
 * works on one byte store with a selected table and a running index, and in list mode each DTR0
 * frame itself writes a table byte.
 */
#include "configurator/simulation/sim_korrel_touch.h"

#include <cstdlib>

DALI_IMPLEMENT_SERIAL(SimDALITouch, "SimDALITouch", platform::VERSIONABLE_SCHEMA | 1)
DALI_IMPLEMENT_SERIAL(SimDALITouchBT40New, "SimDALITouchBT40New", platform::VERSIONABLE_SCHEMA | 1)

namespace {

constexpr int32_t touch_class = 5;
constexpr int dtr0_command = 257;
constexpr int dtr1_command = 273;

void set_address_from(BaseSimulatedDevice& d, int value)
{
    // The address sits in bits 1 to 6: 11 gives (11 >> 1) & 63 = 5, while 255 removes the address.
    d.short_address = (value & 0xFF) == 255 ? 255 : (value >> 1) & 63;
}

// The opcode of a 25-bit frame meant for the panel, or -1. DTR0 and DTR1
// sent as 25-bit special frames are taken here: the base keeps only the
// 16-bit ones.
int korrel_opcode(BaseSimulatedDevice& d, int message, uint32_t data, bool& was_dtr0)
{
    was_dtr0 = false;
    if (message != sim_message::frame25) return -1;
    const auto k = BaseSimulatedDevice::decode_korrel_frame(data);
    if (k.kind == -1) {
        if (k.command == dtr0_command) {
            d.dtr0 = k.data & 0xFF;
            was_dtr0 = true;
        } else if (k.command == dtr1_command) {
            // DTR1 is stored without raising was_dtr0, because only DTR0 feeds the list writing.
            d.dtr1 = k.data & 0xFF;
        }
        return -1;
    }
    return k.command;
}

}  // namespace

// ---- SimDALITouch ----

SimDALITouch::SimDALITouch() { korrel_class = touch_class; }

int SimDALITouch::execute(int op)
{
    const int d = dtr0 & 0xFF;
    // Maps a setter opcode to its record field, the offset within the range being the record: 130
    // is record 2, field 0, and 138 is record 2, field 2. Field 1 can be reached in record 6
    // alone, through 143. Opcodes in the gaps, such as 151, give null and end without an answer.
    auto slot = [&](int o) -> int32_t* {
        if (o >= 128 && o <= 134) return &touch_records[size_t(o - 128)][0];
        if (o >= 136 && o <= 142) return &touch_records[size_t(o - 136)][2];
        if (o == 143) return &touch_records[6][1];
        if (o >= 144 && o <= 150) return &touch_records[size_t(o - 144)][3];
        if (o >= 152 && o <= 158) return &touch_records[size_t(o - 152)][4];
        if (o >= 160 && o <= 166) return &touch_records[size_t(o - 160)][5];
        if (o == 168) return nullptr;
        return nullptr;
    };
    switch (op) {
    case 33: set_address_from(*this, d); return -2;
    case 49: return 2;
    case 50: return 55;
    case 168: touch_byte_b = static_cast<uint8_t>(d); return -2;
    case 169: touch_byte_a = static_cast<uint8_t>(d); return -2;
    case 232: return touch_byte_b;
    case 233: return touch_byte_a;
    default: break;
    }
    if (int32_t* p = slot(op)) {
        *p = d;
        return -2;
    }
    // A query is its setter plus 64, so 194 looks up 130 and reads record 2, field 0. The mask is
    // needed because a loaded record may hold a full int32, while an answer is one byte.
    if (op >= 192 && op <= 230)
        if (const int32_t* p = slot(op - 64)) return *p & 0xFF;
    return -2;
}

int SimDALITouch::process_frame(int message, uint32_t data, int flags, int address, int extra)
{
    // The base runs first, so an opcode executed below already finds the register values the base
    // took from earlier frames.
    const int base = BaseSimulatedDevice::process_frame(message, data, flags, address, extra);
    if (base >= 0 || active) return base;
    if (!is_addressed(message, data, flags, address)) return -2;
    bool dtr = false;
    const int op = korrel_opcode(*this, message, data, dtr);
    return op < 0 ? -2 : execute(op);
}

void SimDALITouch::Serialize(platform::CArchive& ar)
{
    BaseSimulatedDevice::Serialize(ar);
    if (ar.IsStoring()) {
        ar.write_u32(archive_version);
        for (const auto& r : touch_records)
            for (int32_t v : r) ar.write_i32(v);
        ar.write_u8(touch_byte_a);
        ar.write_u8(touch_byte_b);
        return;
    }
    // The fields must be read in the order they were written, byte a before byte b.
    if (ar.read_u32() > archive_version) throw platform::CUserException(platform::file_newer_version_text_id);
    for (auto& r : touch_records)
        for (int32_t& v : r) v = ar.read_i32();
    touch_byte_a = ar.read_u8();
    touch_byte_b = ar.read_u8();
}

// ---- SimDALITouchBT40New ----

SimDALITouchBT40New::SimDALITouchBT40New()
{
    korrel_class = touch_class;
    table_store[8] = 0x40;  // model byte
    // Identification block: model, maker code and a serial number.
    uint8_t* id = &table_store[identification_at];
    id[0] = 0x40;
    id[1] = 0x05;
    for (int i = 0; i < 3; ++i) id[2 + i] = static_cast<uint8_t>(std::rand() % 256);
}

bool SimDALITouchBT40New::table_usable(int t) const
{
    // The range test comes first, so a negative t is never converted to size_t. The store bound is
    // tested too because last_table can come from an archive: table 33 would end at 64 + 34 * 240
    // = 8224, beyond 8192.
    return t >= 0 && t <= last_table && first_table_at + table_length * size_t(t) + table_length <= store_size;
}

// Keeps the presence mask in store bytes 4 to 7, highest byte first. A table counts as present
// when its first two bytes are both non-zero; table 9 is bit 9 and so lies in byte 6. Every write
// to those two bytes has to be followed by this call.
void SimDALITouchBT40New::update_presence(int t)
{
    // The mask has 32 bits, and a shift by 32 or more would be undefined.
    if (t < 0 || t >= 32) return;
    uint32_t mask = uint32_t{table_store[4]} << 24 | uint32_t{table_store[5]} << 16 | uint32_t{table_store[6]} << 8 |
                    table_store[7];
    if (table_byte(t, 0) != 0 && table_byte(t, 1) != 0) mask |= 1u << t;
    else mask &= ~(1u << t);
    for (int i = 0; i < 4; ++i) table_store[size_t(4 + i)] = static_cast<uint8_t>(mask >> (24 - 8 * i));
}

// Stores DTR0 at the index of the selected table and moves on, so a run of DTR0 frames fills the
// table without further opcodes. With an unusable table or an index past the end the byte is
// dropped and list mode stays on.
void SimDALITouchBT40New::list_write_dtr0()
{
    if (!list_write) return;
    const int t = selected_table;
    if (!table_usable(t) || table_index >= table_length) return;
    table_byte(t, table_index) = static_cast<uint8_t>(dtr0);
    ++table_index;
    // The index has already advanced, so below 3 means that byte 0 or 1 was just written.
    if (t < last_table && table_index < 3) update_presence(t);
    // Writing byte 239 moves the index to 240, the table length, and ends list mode.
    if (table_index > 239) list_write = false;
}

int SimDALITouchBT40New::execute(int op)
{
    const uint8_t d = static_cast<uint8_t>(dtr0);
    // Opcode 194 alternates between two cells; any other opcode makes it start again with cell 10.
    if (op != 194) answer_toggle = 0;
    const int t = selected_table;
    switch (op) {
    case 33: set_address_from(*this, d); return -2;
    case 49: return variant == 3 ? 2 : 9;
    case 50: return version_byte;
    case 65: return selected_table;
    case 66: return static_cast<int>(table_index & 0xFF);
    case 67:
        // Selection 255 reads the identification block instead of a table. Both kinds of read
        // advance the index and fall silent at the end.
        if (t == 255) {
            if (table_index >= identification_length) return -2;
            return table_store[identification_at + table_index++];
        }
        if (!table_usable(t) || table_index >= table_length) return -2;
        return table_byte(t, table_index++);
    case 68: return table_usable(t) ? table_byte(t, 0) : 0;
    // The index is kept when the table changes, so a reader sets it separately with opcode 81.
    case 80: selected_table = d; return -2;
    case 81: table_index = d; return -2;
    case 82:
        if (table_usable(t) && table_index < table_length) {
            // Unlike list mode this write leaves the index in place, hence the limit of 2 for the
            // presence update instead of 3.
            table_byte(t, table_index) = d;
            if (t < last_table && table_index < 2) update_presence(t);
        }
        return -2;
    case 83: list_write = true; return -2;
    case 84: list_write = false; return -2;
    case 130: table_store[10] = static_cast<uint8_t>(dtr1); table_store[11] = d; return -2;
    case 131: table_store[9] = d; return -2;
    case 132: table_store[13] = d; return -2;
    case 133: table_store[14] = d; return -2;
    case 169: table_store[12] = d; return -2;
    case 192: return variant == 3 ? (last_table & 0xFF) : 32;
    // DTR0 picks the mask byte counted from the low end: 0 reads byte 7 with tables 0 to 7, 1
    // reads byte 6 with tables 8 to 15.
    case 193: return table_store[size_t(7 - (d & 3))];
    case 194: {
        const int answer = answer_toggle == 0 ? table_store[10] : table_store[11];
        answer_toggle = static_cast<uint8_t>(1 - answer_toggle);
        return answer;
    }
    case 195: return table_store[9];
    case 196: return table_store[13];
    case 197: return table_store[14];
    case 233: return table_store[12];
    case 198: return 18;
    default: return -2;
    }
}

int SimDALITouchBT40New::process_frame(int message, uint32_t data, int flags, int address, int extra)
{
    const int base = BaseSimulatedDevice::process_frame(message, data, flags, address, extra);
    if (base >= 0 || active) return base;
    if (!is_addressed(message, data, flags, address)) return -2;
    // DTR0 also arrives as a 16-bit frame with high byte 0xA3, for example 0xA312 for the value
    // 0x12, or as an already decoded command number.
    const bool dtr16 = (message == sim_message::frame16 && ((data >> 8) & 0xFF) == 0xA3) || message == dtr0_command;
    bool dtr25 = false;
    // Has to precede the list write, since it is what puts the value of a 25-bit DTR0 frame into
    // dtr0.
    const int op = korrel_opcode(*this, message, data, dtr25);
    if (dtr16 || dtr25) {
        list_write_dtr0();
        return -2;
    }
    return op < 0 ? -2 : execute(op);
}

void SimDALITouchBT40New::Serialize(platform::CArchive& ar)
{
    BaseSimulatedDevice::Serialize(ar);
    if (ar.IsStoring()) {
        ar.write_u32(archive_version);
        ar.write_u32(static_cast<uint32_t>(store_size));
        ar.Write(table_store.data(), table_store.size());
        ar.write_u8(answer_toggle);
        ar.write_u8(selected_table);
        ar.write_u32(table_index);
        ar.write_u8(list_write ? 1 : 0);
        ar.write_i32(variant);
        ar.write_i32(last_table);
        ar.write_u8(version_byte);
        return;
    }
    if (ar.read_u32() > archive_version) throw platform::CUserException(platform::file_newer_version_text_id);
    // The store is written as one block, so a record with another store size cannot be read on.
    if (ar.read_u32() != store_size) throw platform::CUserException(platform::file_structure_text_id);
    // Read into a local array first, so table_store is replaced only after the read has returned.
    std::array<uint8_t, store_size> store{};
    ar.Read(store.data(), store.size());
    table_store = store;
    answer_toggle = ar.read_u8();
    selected_table = ar.read_u8();
    table_index = ar.read_u32();
    list_write = ar.read_u8() != 0;
    const int32_t v = ar.read_i32();
    // A variant outside 0 to 3 is ignored and the present one kept.
    if (v >= 0 && v < 4) variant = v;
    last_table = ar.read_i32();
    version_byte = ar.read_u8();
}
