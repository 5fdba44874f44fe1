// Identification reading: DALI-1 gear from banks 0 and 2, DALI-2 gear and
// control devices from bank 0 (the maker's data in cells 140..164), Korrel
// devices from their identification table. Every field is written only from
// data the device gave in this read, with its validity bit.

#include "configurator/identification/identification.h"

#include "configurator/bus/bus_interface.h"
#include "configurator/sending/device_send.h"
#include "configurator/sending/progress_tracker.h"

namespace {

// Reads a device's identification over the bus and decodes it into the device's fields, setting a
// validity bit for what it took. The device class, and for gear the version number, picks the
// path, so the version is queried before a bank layout is chosen. Bank cells land in an image, the
// settings' own or a local one, and are decoded from there; Korrel devices deliver a table through
// a hook instead. One memory pointer position is handed from step to step of a read, and bank 0
// comes before the maker's data. The queries at the end send nothing and judge by the validity
// bits.
constexpr uint8_t query_version_number_16 = 151;
constexpr int query_version_number_24 = 0x34;
constexpr uint8_t read_memory_location_16 = 0xC5;
constexpr int read_memory_location_24 = 60;
// Starting position of each read sequence, and the one after a failure, so that no read counts on
// where the device's memory pointer stands.
constexpr bank_location pointer_unknown{0xFF, 0xFF};

bool is_dali2(const CDALIDevice& d)
{
    // An installed hook decides alone. Without it the two low bits are dropped: version 8 gives 8
    // and counts as DALI-2, version 7 gives 4 and does not. An unknown version counts as not
    // DALI-2.
    if (const auto& hook = tree_services().is_dali2_device) return hook(d);
    return d.is_valid(device_valid::version_number) && (d.version_number & 0xFC) > 4;
}

// Every class byte but 0 (16-bit gear) names a Korrel class; 257 is the
// DALI-2 control device.
bool is_korrel_class(int device_class) { return device_class >= 1 && device_class <= 255; }

// A device without a short address would be read by broadcast, mixing the
// answers of every device on the bus: such reads are refused.
bool has_short_address(const CDALIDevice& d) { return d.short_address < 64; }

// The device watches the read through the caller's progress sink.
class progress_scope {
public:
    progress_scope(CDALIDevice& device, ProgressTrackerInterface* progress) : device_(device), saved_(device.progress_tracker)
    {
        // Null keeps the sink already in place, so a nested read called with nullptr goes on
        // reporting to the outer caller's sink.
        if (progress) device_.progress_tracker = progress;
    }
    // Runs on early returns and exceptions too, so the device does not keep a pointer to a sink
    // whose owner may be gone.
    ~progress_scope() { device_.progress_tracker = saved_; }
    progress_scope(const progress_scope&) = delete;
    progress_scope& operator=(const progress_scope&) = delete;

private:
    CDALIDevice& device_;
    ProgressTrackerInterface* saved_;
};

void query_version(CDALIDevice& d, bool dali24)
{
    try {
        const int answer = dali24 ? d.send_frame_with_retries(dali24_bit_frame(0xFB, 0xFE, query_version_number_24, false, true), 3)
                                  : d.send_frame_with_retries(dali16_bit_frame(0xFB, query_version_number_16, true), 3);
        // A negative answer, like the exception below, leaves the version and its validity bit
        // alone; the caller then goes on without a version.
        if (answer < 0) return;
        d.version_number = static_cast<uint8_t>(answer);
        d.set_valid(device_valid::version_number);
    } catch (const DCException&) {
        // Not answered: the version stays as it was.
    }
}

// Address byte of the device's bank reads (the reader sets the selector bit).
std::optional<uint8_t> bank_address_byte(const CDALIDevice& d)
{
    if (!has_short_address(d)) return std::nullopt;
    // Short address 5 gives 11 here and 10 for gear below. Other classes get no address, which the
    // public reads use as their test for whether banks can be read at all.
    if (d.device_class == device_class::dali2_control_device) return static_cast<uint8_t>(d.short_address * 2 + 1);
    if (d.device_class == device_class::control_gear) return static_cast<uint8_t>(d.short_address * 2);
    return std::nullopt;
}

// DALI-2 gear stays on 16-bit frames: the class decides here, not the version.
bool uses_dali24(const CDALIDevice& d) { return d.device_class == device_class::dali2_control_device; }

// Reads count cells from first into image; pointer is where the device's
// memory pointer stands before and after (unknown after a failure).
bool read_range(CDALIDevice& d, base_memory_bank& image, uint8_t first, uint8_t count, bank_location& pointer)
{
    const std::optional<uint8_t> address = bank_address_byte(d);
    if (!address) return false;
    bank_read_result result;
    read_memory_bank_cells(result, d, image, *address, bank_cell_range{image.bank_number(), first, count}.cells(),
                           uses_dali24(d), pointer);
    // Handing the last position on lets the next read of the same sequence start from a known
    // place.
    pointer = result.success ? result.last : pointer_unknown;
    // True means that the transfer succeeded; callers still test has_values for the cells they
    // decode.
    return result.success != 0;
}

uint64_t big_endian(const DALIDataArray<255>& image, size_t first, size_t count)
{
    uint64_t value = 0;
    // The first cell is the most significant: cells 01 02 give 258. A missing cell counts as 0, so
    // has_values must be checked first where 0 would be mistaken for data.
    for (size_t i = first; i < first + count; ++i) value = value << 8 | image[i].value_or(0);
    return value;
}

// The settings' bank-0 image, or the local one when the settings have none.
base_memory_bank& bank0_image(CDALIDevice& d, base_memory_bank& local)
{
    const auto& hook = identification_hooks().settings_bank0;
    base_memory_bank* image = hook ? hook(d) : nullptr;
    // The result may refer to local, so the caller must keep that object alive as long as it uses
    // the image.
    return image ? *image : local;
}

void take_byte(const optional_byte& cell, uint8_t& field, CDALIDevice& d, uint32_t valid_bit)
{
    // An empty cell changes neither field nor validity bit; a value from an earlier read survives.
    if (!cell.has_value()) return;
    field = cell.value_or(0);
    d.set_valid(valid_bit);
}

// Cells 3..8 hold the GTIN and 9..10 the firmware, in DALI-1 and DALI-2 alike. Each is tested on
// its own, so one can be taken without the other. Firmware cells 03 02 give 0x0302, which is 770.
void take_gtin_and_firmware(CDALIDevice& d, const base_memory_bank& bank0)
{
    if (bank0.has_values(3, 6)) {
        d.gtin = static_cast<int64_t>(big_endian(bank0, 3, 6));
        d.set_valid(device_valid::gtin);
    }
    if (bank0.has_values(9, 2)) {
        d.firmware = static_cast<int32_t>(big_endian(bank0, 9, 2));
        d.set_valid(device_valid::firmware);
    }
}

// Cells 3..14 of a DALI-1 gear's bank 0; true when they held an identification number.
bool take_gear_bank0(CDALIDevice& d, const base_memory_bank& bank0)
{
    take_gtin_and_firmware(d, bank0);
    if (!bank0.has_values(11, 4)) return false;
    d.ident_low = static_cast<uint32_t>(big_endian(bank0, 11, 4));
    // The number has four cells here; clearing the upper half keeps an older eight-cell number
    // from showing through.
    d.ident_high = 0;
    d.set_valid(device_valid::ident);
    return true;
}

// Sets no validity bit: callers that got the count from the device do that themselves.
void set_part_count(CDALIDevice& d, uint8_t count) { d.info_block[0] = count; }

bool read_dali2_bank0_into(CDALIDevice& d, base_memory_bank& bank0, bank_location& pointer)
{
    if (d.device_class != device_class::control_gear && d.device_class != device_class::dali2_control_device)
        return false;
    // Cells 3..26: the identification part ends with the unit index at
    // 0x1A, the last cell of a standard bank 0.
    if (!read_range(d, bank0, 3, 24, pointer)) return false;
    take_gtin_and_firmware(d, bank0);
    // DALI-2 numbers take eight cells, the upper half first: 00 00 00 01 00 00 00 02 gives
    // ident_high 1 and ident_low 2.
    if (bank0.has_values(11, 8)) {
        d.ident_high = static_cast<uint32_t>(big_endian(bank0, 11, 4));
        d.ident_low = static_cast<uint32_t>(big_endian(bank0, 15, 4));
        d.set_valid(device_valid::ident);
    }
    if (bank0.has_values(19, 2)) {
        d.pcb = bank0[19].value_or(0);
        const uint8_t letter = bank0[20].value_or(0);
        // Brings both notations to a lowercase letter: 2 becomes 99, 'c', while 98 is already 'b'
        // and stays. get_assembly_index takes the offset off again.
        d.assembly = letter > 96 ? letter : static_cast<uint8_t>(letter + 97);  // 0 reads 'a'
        d.set_valid(device_valid::pcb | device_valid::assembly);
    }
    // Control devices have their part count in cell 24, gear in cell 25. Cell 26 counts from 0 and
    // is stored plus one, so a stored index of 1 is the first part.
    const size_t count_cell = d.device_class == device_class::dali2_control_device ? 24 : 25;
    if (bank0.has_values(24, 1) && bank0.has_values(26, 1) && bank0.has_values(count_cell, 1)) {
        set_part_count(d, bank0[count_cell].value_or(0));
        d.features = static_cast<uint8_t>(bank0[26].value_or(0) + 1);
        d.set_valid(device_valid::part_count | device_valid::part_index);
    }
    // A dimmer part reporting no count gets it from its product: code 13 gives 3. The product code
    // must be known from before this call, as the maker cells are read after this bank. An
    // unlisted code leaves the count at 0.
    if (d.is_dali2_dimmer_part() && d.part_count() == 0 && d.is_valid(device_valid::product_code))
        if (const int parts = dali2_dimmer_part_count_of_product(d.product_code)) set_part_count(d, static_cast<uint8_t>(parts));
    return true;
}

// After the production bank: DTR0 := 34, then READ MEMORY LOCATION until a
// missing answer, 0 or 255 ends the suffix (at most 16 characters).
void read_gear_article_suffix(CDALIDevice& d, base_memory_bank& bank2)
{
    // The optional is not tested here: the caller has just read bank 2 through the same address
    // function, which fails without an address.
    const uint8_t own = static_cast<uint8_t>(*bank_address_byte(d) | 1);
    const bool dali24 = uses_dali24(d);
    std::string suffix;
    try {
        // Just the cell is set, not the bank, so this must directly follow a read of bank 2.
        if (dali24)
            d.send_frame_with_retries(dali24_bit_frame(0xC1, 0x30, 34, false, false), 3);
        else
            d.send_frame_with_retries(dali16_bit_frame(0xA3, 34, false), 3);
        const dali24_bit_frame read24(read_memory_location_24, own, false);
        const dali16_bit_frame read16(own, read_memory_location_16, false);
        for (int i = 0; i < 16; ++i) {
            // Sent without retries, because the read command moves the device on to the next cell:
            // a repeated frame could skip a character.
            const int answer = dali24 ? d.send_frame(read24) : d.send_frame(read16);
            // This test must come before the one for negative values: -2 ends the text, any other
            // negative answer discards it.
            if (answer == -2) break;
            // A bus fault is not the end of the text: keep the suffix we had.
            if (answer < 0) return;
            // The closing 0 or 255 is stored in the image as well. With 16 characters the last
            // cell is 34 + 15 = 49.
            if (34 + i <= 254) bank2[static_cast<size_t>(34 + i)] = static_cast<uint8_t>(answer);
            if (answer == 0 || answer == 255) break;
            suffix += static_cast<char>(answer);
        }
    } catch (const DCException&) {
        return;
    }
    // Written in one go at the end, so a broken read cannot leave half a suffix. An empty text is
    // a valid result too.
    d.article_suffix = std::move(suffix);
    d.set_valid(device_valid::article_suffix);
    d.ident_read = true;
}

bool read_gear_production_bank(CDALIDevice& d, bool bank0_gave_ident, bank_location& pointer)
{
    DALI2MemoryBank bank2(2);
    // Cells 11..33, up to just before the suffix, which starts at 34.
    if (!read_range(d, bank2, 11, 23, pointer)) return false;
    if (!(d.oem_code & 0x3)) return true;  // no maker data in devices of other makers
    take_byte(bank2[11], d.product_code, d, device_valid::product_code);
    take_byte(bank2[12], d.build, d, device_valid::build);
    take_byte(bank2[13], d.prod_week, d, device_valid::prod_week);
    take_byte(bank2[14], d.prod_year, d, device_valid::prod_year);
    take_byte(bank2[15], d.pcb, d, device_valid::pcb);
    take_byte(bank2[16], d.assembly, d, device_valid::assembly);
    // The number from bank 0 has precedence; cells 17..20 are used when bank 0 gave none.
    if (!bank0_gave_ident && bank2.has_values(17, 4)) {
        d.ident_low = static_cast<uint32_t>(big_endian(bank2, 17, 4));
        d.ident_high = 0;
        d.set_valid(device_valid::ident);
    }
    if (bank2.has_values(30, 4)) {
        d.article_number = static_cast<int32_t>(big_endian(bank2, 30, 4));
        d.set_valid(device_valid::article_number);
        // 0x402 & 0x3 is 2, so a device with this code still passes the maker test above.
        if (d.article_number == 100322 || d.article_number == 100344) d.set_oem_code(0x402, true);
    }
    read_gear_article_suffix(d, bank2);
    // The suffix was read with frames of its own, past read_range, so the position kept here no
    // longer holds.
    pointer = pointer_unknown;
    return true;
}

// Cells 147..162 one by one up to the first 0; the suffix stays as it was
// when a read fails.
void read_dali2_article_suffix(CDALIDevice& d, base_memory_bank& bank0, bank_location& pointer)
{
    std::string suffix;
    for (uint8_t cell = 147; cell <= 162; ++cell) {
        // Reading cell by cell lets the loop stop at the end of the text instead of asking for all
        // 16 cells; the pointer carries over from one cell to the next.
        if (!read_range(d, bank0, cell, 1, pointer)) return;
        if (!bank0[cell].has_value() || bank0[cell].value_or(0) == 0) break;
        suffix += static_cast<char>(bank0[cell].value_or(0));
    }
    d.article_suffix = std::move(suffix);
    d.set_valid(device_valid::article_suffix);
}

// One pass over the maker cells; true when it was the last pass.
bool read_dali2_maker_cells(CDALIDevice& d, base_memory_bank& bank0, bank_location& pointer, bool& read_ok)
{
    if (!read_range(d, bank0, 140, 7, pointer)) return false;
    // Kept apart from the return value: the transfer worked even when cells are missing and the
    // caller should try again. A later failed pass does not reset it.
    read_ok = true;
    if (!bank0.has_values(140, 1) || !bank0.has_values(143, 4)) return false;
    // For other makers nothing is taken, but the pass still counts as the last one, as repeating
    // it would change nothing.
    if (d.oem_code & 0x3) {
        d.product_code = bank0[140].value_or(0);
        d.set_valid(device_valid::product_code);
        take_byte(bank0[141], d.build, d, device_valid::build);
        d.article_number = static_cast<int32_t>(big_endian(bank0, 143, 4));
        d.set_valid(device_valid::article_number);
        read_dali2_article_suffix(d, bank0, pointer);
        // Year comes before week here, the reverse of cells 13 and 14 in the gear's bank 2. A
        // failure of this read leaves the fields already taken in place.
        if (read_range(d, bank0, 163, 2, pointer)) {
            take_byte(bank0[163], d.prod_year, d, device_valid::prod_year);
            take_byte(bank0[164], d.prod_week, d, device_valid::prod_week);
        }
        d.ident_read = true;
    }
    return true;
}

void set_pairing_number(CDALIDevice& d, uint32_t value)
{
    // Low byte first into bytes 12..15: 0xFFFF is stored as FF FF 00 00.
    for (size_t i = 0; i < 4; ++i) d.info_block[12 + i] = static_cast<uint8_t>(value >> (8 * i));
    d.set_valid(device_valid::pairing_number);
}

bool read_korrel_identification(CDALIDevice& d)
{
    // For these devices no table is requested: the extended type comes from what is already known,
    // and false says that nothing was read. With type 2, firmware 1023 still goes this way and
    // 1024 does not.
    if (d.device_class == 5 && (d.type == 4 || (d.type == 2 && d.firmware < 1024))) {
        d.derive_korrel_extype();
        return false;
    }
    const auto& hook = identification_hooks().read_korrel_identification_table;
    if (!hook || !has_short_address(d)) return false;
    KorrelParameterTable table;
    // The result is a set of bits, one for each group of cells delivered, so a partly read table
    // still yields the fields of its good groups.
    const int groups = hook(d, table);
    // The table read failed: nothing was read, and the caller must know.
    if (!(groups & korrel_group::success)) return false;

    // Done after the success test, so a failed read keeps the old code, and before
    // derive_korrel_extype, whose matching row may set another.
    d.set_oem_code(1, false);
    if ((groups & korrel_group::serial) && table.has_values(2, 4)) {
        d.ident_low = static_cast<uint32_t>(big_endian(table, 2, 4));
        d.ident_high = 0;
        d.set_valid(device_valid::ident);
    }
    // One present cell is enough for the group: the missing ones are entered as 0 and all four
    // fields become valid.
    if ((groups & korrel_group::production) &&
        (table[6].has_value() || table[7].has_value() || table[8].has_value() || table[9].has_value())) {
        d.prod_week = table[6].value_or(0);
        d.prod_year = table[7].value_or(0);
        d.pcb = table[8].value_or(0);
        d.assembly = table[9].value_or(0);
        d.set_valid(device_valid::prod_week | device_valid::prod_year | device_valid::pcb | device_valid::assembly);
    }
    if ((groups & korrel_group::article_number) && table.has_values(10, 4)) {
        d.article_number = static_cast<int32_t>(big_endian(table, 10, 4));
        d.set_valid(device_valid::article_number);
    }
    if (groups & korrel_group::article_suffix) {
        std::string suffix;
        // Appends characters until a missing cell, 0 or 255, and returns true if the whole range
        // was text.
        const auto take = [&](size_t first, size_t last) {
            for (size_t n = first; n <= last; ++n) {
                const uint8_t c = table[n].value_or(0);
                if (!table[n].has_value() || c == 0 || c == 255) return false;
                suffix += static_cast<char>(c);
            }
            return true;
        };
        // The tail in cells 23..26 belongs to the text just when the first six cells are all used.
        // With 0 in cell 16 the suffix has two characters and the tail is left out.
        if (take(14, 19) && (groups & korrel_group::suffix_tail)) take(23, 26);
        d.article_suffix = std::move(suffix);
        d.set_valid(device_valid::article_suffix);
    }
    // Without its group the build becomes 0 and is still marked valid, since is_firmware_at_least
    // and is_production_data_complete ask for that bit.
    d.build = (groups & korrel_group::build) ? table[20].value_or(0) : 0;
    d.set_valid(device_valid::build);
    // 0xFFFF is entered when cells 21 and 22 gave no number; the validity bit alone does not show
    // that one was read.
    set_pairing_number(d, (groups & korrel_group::pairing_number) && table.has_values(21, 2)
                              ? static_cast<uint32_t>(big_endian(table, 21, 2))
                              : 0xFFFF);
    // Must follow the article number and suffix, because the rows are matched against them.
    d.derive_korrel_extype();
    d.ident_read = true;
    return true;
}

}  // namespace

// One shared set, created on the first call. A hook may be unset, and the code here tests each
// before calling it.
identification_services& identification_hooks()
{
    static identification_services services;
    return services;
}

// 0 means that the product is not listed, and the caller then leaves the count as it is.
int dali2_dimmer_part_count_of_product(uint8_t code)
{
    switch (code) {
    case 12: case 16: case 22: case 35: case 102: case 109: case 250: return 2;
    case 13: case 23: case 36: case 103: case 107: case 251: return 3;
    case 14: case 24: case 37: case 104: case 252: return 4;
    default: return 0;
    }
}

bool CDALIDevice::read_identification(ProgressTrackerInterface* progress)
{
    const progress_scope scope(*this, progress);
    if (device_class == device_class::control_gear) {
        // Bank 0 of DALI-2 gear has another layout: a DALI-2 device read as
        // DALI-1 gear would get the upper half of its number as its serial.
        if (!is_valid(device_valid::version_number) && has_short_address(*this)) query_version(*this, false);
        // The gear read gets nullptr because the scope above has already installed the sink.
        return is_dali2(*this) ? read_control_device_identification() : read_gear_identification(nullptr);
    }
    if (device_class == device_class::dali2_control_device) return read_control_device_identification();
    if (is_korrel_class(device_class)) return read_korrel_identification(*this);
    return false;
}

// Reads bank 0 in up to three attempts, then the production bank even if bank 0 failed. True means
// that at least one of the two was read.
bool CDALIDevice::read_gear_identification(ProgressTrackerInterface* progress)
{
    const progress_scope scope(*this, progress);
    if (!bank_address_byte(*this)) return false;
    if (!is_valid(device_valid::version_number)) query_version(*this, false);
    DALIMemoryBank local(0);
    base_memory_bank& bank0 = bank0_image(*this, local);
    bank_location pointer = pointer_unknown;

    bool bank0_read = false, bank0_gave_ident = false;
    for (int attempt = 0; attempt < 3; ++attempt) {
        // Cells 3..16, which adds the part count and index to the identification part. A failure
        // uses up an attempt.
        if (!read_range(*this, bank0, 3, 14, pointer)) continue;
        bank0_read = true;
        bank0_gave_ident = take_gear_bank0(*this, bank0);
        // Type 272 is left out even when it has part info. The index is taken as it stands here,
        // without the plus one of the DALI-2 layout.
        if (has_part_info() && type != 272 && bank0.has_values(15, 2)) {
            set_part_count(*this, bank0[15].value_or(0));
            features = bank0[16].value_or(0);
            set_valid(device_valid::part_count | device_valid::part_index);
        }
        // Multi-channel composites sometimes report a wrong part index first.
        if (!(is_multichannel_composite() && part_index() >= 5)) break;
    }
    const bool production_read = read_gear_production_bank(*this, bank0_gave_ident, pointer);
    return bank0_read || production_read;
}

// Tries bank 0 and the maker cells up to three times each, the second independently of the first.
// True means that one of the two transfers succeeded, not that the fields are complete.
bool CDALIDevice::read_control_device_identification()
{
    if (!bank_address_byte(*this)) return false;
    if (!is_valid(device_valid::version_number)) query_version(*this, uses_dali24(*this));
    DALI2MemoryBank local(0);
    base_memory_bank& bank0 = bank0_image(*this, local);
    bank_location pointer = pointer_unknown;

    bool bank0_read = false;
    for (int attempt = 0; attempt < 3; ++attempt) {
        if (!read_dali2_bank0_into(*this, bank0, pointer)) continue;
        bank0_read = true;
        // A dimmer part with an index of 5 or more is read again; after the third attempt the last
        // values stay.
        if (!(is_dali2_dimmer_part() && firmware != -1 && part_index() >= 5)) break;
    }
    bool maker_read = false;
    for (int attempt = 0; attempt < 3; ++attempt)
        if (read_dali2_maker_cells(*this, bank0, pointer, maker_read)) break;
    return bank0_read || maker_read;
}

// A single attempt at bank 0, without a version query or the maker cells.
bool CDALIDevice::read_dali2_bank0()
{
    if (!bank_address_byte(*this)) return false;
    DALI2MemoryBank local(0);
    bank_location pointer = pointer_unknown;
    return read_dali2_bank0_into(*this, bank0_image(*this, local), pointer);
}

bool CDALIDevice::read_bank0_identity()
{
    if (!bank_address_byte(*this)) return false;
    // A control device is a DALI-2 device whether or not its version is known.
    if (device_class == device_class::dali2_control_device || is_dali2(*this)) return read_dali2_bank0();
    if (!is_valid(device_valid::version_number)) query_version(*this, false);
    DALIMemoryBank local(0);
    base_memory_bank& bank0 = bank0_image(*this, local);
    bank_location pointer = pointer_unknown;
    // Cells 3..14 end with the identification number, so part count and index are not touched.
    if (!read_range(*this, bank0, 3, 12, pointer)) return false;
    take_gear_bank0(*this, bank0);
    return true;
}

void CDALIDevice::derive_korrel_extype()
{
    // The first int of info_block is the part count of gear: only Korrel
    // devices hold an extended type there.
    if (!is_korrel_class(device_class)) return;
    const std::vector<korrel_extype_row>& rows = identification_hooks().korrel_extype_rows;
    // The first matching row wins, so a row with a suffix must stand before one without a suffix
    // for the same article, which matches whatever suffix the device has.
    for (const korrel_extype_row& row : rows) {
        if (row.device_class != device_class || row.type != type) continue;
        if (!is_valid(device_valid::article_number) || row.article_number != article_number) continue;
        if (!row.suffix.empty() && (!is_valid(device_valid::article_suffix) || row.suffix != article_suffix)) continue;
        set_extype(row.extype);
        if (row.oem_code) set_oem_code(*row.oem_code, true);
        return;
    }
    // Without a match an extended type from an earlier read is cleared.
    set_extype(0);
}

// DALI-2 devices have board, assembly and part data in bank 0, so these are asked for as well; for
// the others the number is enough.
bool CDALIDevice::is_identification_complete() const
{
    if (!is_valid(device_valid::gtin | device_valid::firmware)) return false;
    if (is_dali2(*this))
        return is_valid(device_valid::ident | device_valid::pcb | device_valid::assembly | device_valid::part_count |
                        device_valid::part_index);
    return is_valid(device_valid::ident);
}

// Asks for the same fields whatever the version, so DALI-1 gear needs its production bank read
// too.
bool CDALIDevice::is_identity_complete() const
{
    return is_valid(device_valid::gtin | device_valid::firmware | device_valid::ident | device_valid::pcb |
                    device_valid::assembly | device_valid::part_count | device_valid::part_index);
}

bool CDALIDevice::is_production_data_complete() const
{
    // Networks have no product code of their own.
    if (get_node_kind() == node_kind::device && !is_valid(device_valid::product_code)) return false;
    return is_valid(device_valid::build | device_valid::article_number | device_valid::article_suffix |
                    device_valid::prod_year | device_valid::prod_week);
}

// Board and letter in one number: board 3 with 'b' (98) gives 3 * 256 + 98 = 866. Unknown data
// gives -1.
int CDALIDevice::get_assembly_code() const
{
    if (!is_valid(device_valid::pcb | device_valid::assembly)) return -1;
    return pcb << 8 | assembly;
}

// As get_assembly_code but with the letter counted from 0: board 3 with 'b' gives 769. Unknown
// data gives 0, the same as board 0 with 'a'.
int CDALIDevice::get_assembly_index() const
{
    if (!is_valid(device_valid::pcb | device_valid::assembly)) return 0;
    return pcb << 8 | (assembly > 96 ? assembly - 97 : assembly);
}

bool CDALIDevice::is_product_code(uint8_t code) const
{
    // Without the validity bit the field's content means nothing, so an unread code matches no
    // product.
    return is_valid(device_valid::product_code) && product_code == code;
}

bool CDALIDevice::is_article(uint32_t number, const char* suffix) const
{
    if (!is_valid(device_valid::article_number) || static_cast<uint32_t>(article_number) != number) return false;
    // A null suffix accepts whatever suffix the device has; an empty one requires that the suffix
    // was read and is empty.
    return !suffix || (is_valid(device_valid::article_suffix) && article_suffix == suffix);
}

bool CDALIDevice::is_firmware_at_least(uint32_t version) const
{
    // Compares firmware and build as one number: firmware 0x0302 with build 5 is 0x030205. If they
    // are unknown the answer is false.
    return is_valid(device_valid::firmware | device_valid::build) &&
           (static_cast<uint32_t>(firmware) << 8 | build) >= version;
}
