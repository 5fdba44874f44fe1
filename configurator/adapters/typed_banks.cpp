/*
 * Reads and writes typed values in memory-bank images whose cells may each be absent. Coordinates,
 * learn records, bell sounds and scheduler entries are turned into cells and back, working on the
 * image alone. Getters test presence or the index first and fall back to an empty or zero result
 * in many cases, so callers that must tell "absent" from zero need the matching presence test. The
 * astronomical tables are not computed here: the three clock banks hand themselves to a shared
 * service with their product number, and that service works from the coordinates, which therefore
 * have to be set first.
 */
#include "configurator/adapters/typed_banks.h"

#include <bit>
#include <cmath>

#include "configurator/adapters/adapter_services.h"
#include "common/firmware/firmware_package.h"
#include "configurator/adapters/rtc_coordinates_adapter.h"
#include "configurator/texts/resource_strings.h"
#include "configurator/texts/unit_prefix.h"

// The cast keeps the two's-complement bits of a negative value: -1.5 degrees is -1,500,000 and is
// stored as 0xFFE91CA0.
void clock_coordinates_bank::set_latitude(const double& degrees)
{
    set_u32(latitude_cell, static_cast<uint32_t>(degrees_to_millionths(degrees)));
}

void clock_coordinates_bank::set_longitude(const double& degrees)
{
    set_u32(longitude_cell, static_cast<uint32_t>(degrees_to_millionths(degrees)));
}

bool clock_coordinates_bank::has_coordinates() const
{
    // Presence comes first, so that the marker test below compares real cell contents.
    if (!has_values(latitude_cell, 4) || !has_values(longitude_cell, 4)) return false;
    return get_u32({bank_number(), latitude_cell, 4}, 0) != 0xFFFFFFFF &&
           get_u32({bank_number(), longitude_cell, 4}, 0) != 0xFFFFFFFF;
}

// The cast back to a signed value must precede the division, or southern latitudes would read as
// more than 2000 degrees. The "no coordinates" marker reads as -0.000001 here, so ask
// has_coordinates first.
double clock_coordinates_bank::latitude() const
{
    return static_cast<int32_t>(get_u32({bank_number(), latitude_cell, 4}, 0)) / 1e6;
}

double clock_coordinates_bank::longitude() const
{
    return static_cast<int32_t>(get_u32({bank_number(), longitude_cell, 4}, 0)) / 1e6;
}

// ---- the sequencer's and the EnOcean receiver's banks

uint8_t D2Seq_SequenceBank::record_capacity() const
{
    if (!cells[0].has_value()) return 20;
    // Cell 0 = 107 gives 100 / 5 = 20 records. A remainder is dropped, and a value below 7 wraps:
    // 5 becomes 254 and gives 50.
    return static_cast<uint8_t>(static_cast<uint8_t>(cells[0].value() - 7) / 5);
}

// Records start at cells 3, 9, 15 and 21. A too large index yields the offset of record 0, so the
// accessors check the index themselves before they use the offset.
uint8_t EnOcean_Bank::get_record_offset(uint8_t index) const
{
    return index < records ? static_cast<uint8_t>(3 + record_size * index) : uint8_t{3};
}

uint32_t EnOcean_Bank::get_transmitter_id(uint8_t index) const
{
    if (index >= records) return 0;
    return get_u32({bank_number(), get_record_offset(index), 4}, 0);
}

void EnOcean_Bank::set_transmitter_id(uint8_t index, uint32_t id)
{
    if (index < records) set_u32(get_record_offset(index), id);
}

optional_byte EnOcean_Bank::get_button(uint8_t index) const
{
    if (index >= records) return {};
    return cells[get_record_offset(index) + 4];
}

void EnOcean_Bank::set_button(uint8_t index, uint8_t button)
{
    if (index < records) cells[get_record_offset(index) + 4] = button;
}

void EnOcean_Bank::set_learn_flag(uint8_t index, bool learning)
{
    if (index < records) cells[get_record_offset(index) + 5] = static_cast<uint8_t>(learning ? 0 : 1);
}

void EnOcean_Bank::invalidate_learn_flag(uint8_t index)
{
    // Absent is a third state besides 0 and 1: the learn status is unknown until the cell is
    // filled again.
    if (index < records) cells[get_record_offset(index) + 5].reset();
}

void EnOcean_Bank::invalidate_all_learn_flags()
{
    for (uint8_t i = 0; i < records; ++i) invalidate_learn_flag(i);
}

bool EnOcean_Bank::is_record_complete(uint8_t index) const
{
    // Five cells are the identifier and the button; the learn status in the sixth may be absent,
    // so invalidating the flags leaves a record complete.
    return index < records && has_values(get_record_offset(index), 5);
}

bool EnOcean_Bank::are_all_records_complete() const
{
    for (uint8_t i = 0; i < records; ++i)
        if (!is_record_complete(i)) return false;
    return true;
}

// ---- the radio's application bank

namespace {
// The position in this list is the bell sound's index for both reading and writing, so reordering
// it changes the meaning of stored choices.
constexpr const char* bell_sounds[] = {"/spiffs/bell1.mp3", "/spiffs/bell2.mp3", "/spiffs/bell3.mp3",
                                       "/spiffs/bell4.mp3"};
}

void DALI2_Radio_AppBank::source_mode_text(std::wstring& out) const
{
    static constexpr const wchar_t* fallback[] = {L"None", L"Web Radio MP3", L"Web Radio AAC", L"T\u00fcrglocke",
                                                  L"T\u00fcrglocke und AUS"};
    out.clear();
    const optional_byte mode = cells[source_cell];
    if (!mode.has_value() || mode.value() > 4) return;
    // Modes 0..4 map to strings 1597..1601; the built-in text is used only when the resource
    // yields nothing.
    out = load_resource_string(1597u + mode.value());
    if (out.empty()) out = fallback[mode.value()];
}

void DALI2_Radio_AppBank::power_limit_text(std::wstring& out) const
{
    static const double root_of_20 = std::sqrt(20.0);
    // An absent cell counts as no reduction and shows the full 20 W.
    const double r = cells[power_reduction_cell].value_or(0);
    // The reduction acts on the amplitude with r / 20, and squaring it gives r / 10 for the power:
    // r = 10 leaves 20 / e, about 7.4 W.
    const double amplitude = root_of_20 * std::exp(-r / 20);
    out = format_si_value(amplitude * amplitude, L"{0:.1f}{1}W");
}

bool DALI2_Radio_AppBank::has_bell_path() const
{
    if (!cells[bell_path_cell].has_value()) return false;
    // Every cell up to the ending 0 must be present. A gap before it, or 250 cells without a 0,
    // means there is no path; a 0 in the first cell counts as an empty path.
    for (unsigned c = bell_path_cell; c < bell_path_cell + bell_path_cells; ++c) {
        if (!cells[c].has_value()) return false;
        if (cells[c].value() == 0) return true;
    }
    return false;
}

std::string DALI2_Radio_AppBank::bell_path() const
{
    std::string text;
    if (!has_bell_path()) return text;
    // The loop needs no upper limit because has_bell_path has already found a 0 inside the
    // location.
    for (unsigned c = bell_path_cell; cells[c].value() != 0; ++c) text.push_back(static_cast<char>(cells[c].value()));
    return text;
}

bool DALI2_Radio_AppBank::has_known_bell_sound() const
{
    const std::string path = bell_path();
    for (const char* sound : bell_sounds)
        if (has_bell_path() && path == sound) return true;
    return false;
}

int DALI2_Radio_AppBank::bell_sound_index() const
{
    // Index 0 is also the answer for a missing or foreign path; has_known_bell_sound tells those
    // from the first sound.
    if (!has_bell_path()) return 0;
    const std::string path = bell_path();
    for (int i = 0; i < 4; ++i)
        if (path == bell_sounds[i]) return i;
    return 0;
}

void DALI2_Radio_AppBank::set_bell_sound(uint8_t index)
{
    if (index > 3) return;
    write_string({bank_number(), bell_path_cell, bell_path_cells}, bell_sounds[index], false);
}

unsigned DALIRTC_SchedulerBank::job_count(const base_memory_bank& bank)
{
    const optional_byte last = bank.cells[0], size = bank.cells[3];
    if (!last || !size || size.value() == 0 || last.value() < 3) return 0;
    // Cells 4 up to the last one make last - 3 usable cells, and only whole entries count: last
    // 255 with size 6 gives 252 / 6 = 42.
    return (last.value() - 3u) / size.value();
}

std::array<uint8_t, 6> DALIRTC_SchedulerBank::get_entry(const base_memory_bank& bank, unsigned index)
{
    std::array<uint8_t, 6> out{};
    // The index wraps at 256, so 256 reads entry 0.
    const unsigned slot = index & 0xFF;
    if (slot >= job_count(bank)) return out;
    const uint8_t size = bank.cells[3].value();
    const size_t first = 4 + size_t{slot} * size;
    if (first + size > memory_bank_cells) return out;
    // One absent cell anywhere in the entry, even past its sixth byte, gives six zeros and not a
    // partly filled entry.
    for (size_t c = first; c < first + size; ++c)
        if (!bank.cells[c].has_value()) return out;
    // An entry shorter than six bytes leaves the remaining bytes 0.
    for (size_t b = 0; b < out.size() && b < size; ++b) out[b] = bank.cells[first + b].value();
    // The hour is in the low 5 bits of byte 2 and the minute in the low 6 bits of byte 3. If
    // either is out of range both bytes become 0, including their upper bits.
    if ((out[2] & 0x1F) > 23 || (out[3] & 0x3F) >= 60) out[2] = out[3] = 0;
    return out;
}

void DALIRTC_SchedulerBank::set_entry(base_memory_bank& bank, unsigned index, const std::array<uint8_t, 6>& entry)
{
    // Unlike get_entry, the index is not cut to a byte, so 256 writes nothing. A nonzero count
    // also guarantees that cell 3 is present for the next line.
    if (index >= job_count(bank)) return;
    const size_t first = 4 + size_t{index} * bank.cells[3].value();
    for (size_t i = 0; i < entry.size(); ++i)
        if (first + i < memory_bank_cells) bank.cells[first + i] = entry[i];
}

uint16_t clock_coordinates_bank::get_astro_checksum() const
{
    std::vector<uint8_t> table(astro_table_length_, 0);
    // Absent cells enter as 0, so a partly read table still yields a sum; astro_table_present
    // tells whether it covers real data.
    for (size_t i = 0; i < table.size(); ++i) table[i] = cells[astro_table_cell + i].value_or(0);
    return ones_complement_sum16(table.data(), table.size());
}

void DALI2_PSRTC_CommonBank::build_astro_data(int8_t utc_offset_hours)
{
    constexpr int32_t time_switch_product = 461;
    // While the service is empty the bank stays as it is and the caller gets no sign of it.
    if (const auto& recompute = adapter_services().recompute_astro_table)
        recompute(time_switch_product, *this, utc_offset_hours);
}

void dali2_rtc_sequencer::CommonBank::build_astro_data(int8_t utc_offset_hours)
{
    constexpr int32_t sequencer_product = 474;
    if (const auto& recompute = adapter_services().recompute_astro_table)
        recompute(sequencer_product, *this, utc_offset_hours);
}

void DALIRTC_CommonBank::update_astro_table(int utc_offset_hours)
{
    // The DALI-1 real-time clock (product 328) keeps no checksum of its table.
    constexpr int32_t dali_rtc_product = 328;
    // The offset is narrowed to 8 bits, so it must lie within -128..127, which real whole-hour
    // offsets do.
    if (const auto& recompute = adapter_services().recompute_astro_table)
        recompute(dali_rtc_product, *this, static_cast<int8_t>(utc_offset_hours));
}
