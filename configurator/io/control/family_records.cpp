/*
 * Reads and writes the version parts that follow the common control-device record, and converts
 * the older flat parameter layout into instance images. The bank list returns the version it read,
 * which tells a caller whether the conversion is needed. The conversion works on settings that are
 * already loaded and clears each parameter cell it has moved.
 */
#include "configurator/io/control/family_records.h"

#include <utility>

#include "configurator/settings/dali2_control_settings.h"
#include "platform/archive/archive.h"

namespace {

// uint32 bank number and the smallest bank image record.
constexpr size_t min_bank_record_bytes = 4 + 4 + 4 + 4 + 4;
constexpr uint32_t bank_list_version = 2;

// (first parameter cell, instance cell) of the older layout.
constexpr std::pair<unsigned, unsigned> flat_instance_cells[] = {
    {56, 3},  {60, 4},  {64, 5},   {68, 6},   {72, 8},   {116, 1},  {120, 0},
    {124, 2}, {92, 55}, {96, 56},  {100, 57}, {104, 58}, {108, 59}, {112, 60}};
constexpr unsigned flat_event_filters = 76;  // 4 cells per instance

}  // namespace

uint32_t serialize_bank_list_record(platform::CArchive& ar, BaseDALI2ControlDeviceSettings& settings)
{
    if (ar.IsStoring()) {
        ar.write_u32(bank_list_version);
        ar.write_u32(0);
        return bank_list_version;
    }
    const uint32_t version = ar.read_u32();
    if (version > bank_list_version) throw platform::CUserException(platform::file_newer_version_text_id);
    const uint32_t count = ar.read_count(min_bank_record_bytes);
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t number = ar.read_u32();
        // Checked before the cast to uint8_t, which would otherwise turn a number such as 300 into
        // bank 44.
        if (number >= memory_bank_cells) throw platform::CUserException(platform::file_structure_text_id);
        DALI2MemoryBank bank(static_cast<uint8_t>(number));
        bank.Serialize(ar);
        // Replaces the whole bank; if a number is listed twice, the later image wins.
        settings.get_memory_bank(static_cast<uint8_t>(number)) = bank;
    }
    return version;
}

void serialize_version_word(platform::CArchive& ar, uint32_t own_version)
{
    if (ar.IsStoring()) {
        ar.write_u32(own_version);
        return;
    }
    if (ar.read_u32() > own_version) throw platform::CUserException(platform::file_newer_version_text_id);
}

void migrate_flat_instance_parameters(BaseDALI2ControlDeviceSettings& settings)
{
    auto& p = settings.parameters.cells;
    const auto move = [&](unsigned from, uint8_t instance, unsigned to) {
        // An absent cell leaves the instance's value alone. As moved cells are cleared, a second
        // run finds nothing to move.
        if (!p[from].has_value()) return;
        settings.get_instance_parameters(instance).cells[to] = p[from];
        p[from].reset();
    };
    for (uint8_t i = 0; i < 4; ++i) {
        // For instance 1 the pair {56, 3} moves parameter cell 57 to cell 3 of that instance.
        for (const auto& [base, cell] : flat_instance_cells) move(base + i, i, cell);
        const unsigned filter = flat_event_filters + 4u * i;
        // Already little-endian in the old image: the bytes move in order.
        if (settings.parameters.has_values(filter, 4))
            for (unsigned b = 0; b < 4; ++b) move(filter + b, i, instance_cell::event_filter + b);
    }
}
