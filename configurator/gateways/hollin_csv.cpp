/*
 * Turns a multi-line gateway into device-list records and writes their columns. append_csv_data
 * collects the records in output order: the gateway, its lines with their own rows, then zones and
 * schedule entries, which need the gateway's settings. Values and field marks are set together,
 * because write_row leaves an unmarked address or number column empty. The separator is written
 * even for an empty column, so the later columns keep their places.
 */
#include "configurator/gateways/hollin_csv.h"

#include <fmt/format.h>
#include <fmt/xchar.h>

#include "common/text/text.h"
#include "configurator/gateways/hollin_network.h"
#include "configurator/gateways/hollin_settings.h"

void DALIHollinCSVInfo::write_row(std::string& out) const
{
    out += separator;
    if (is_field_valid(0)) out += text_column(address_text);
    out += separator;
    if (is_field_valid(name_field)) out += text_column(wstring_to_utf8_counted(name));
    out += separator;
    if (is_field_valid(instance_field)) out += std::to_string(instance_number);
}

void DALIHollinCSVInfo::clear_valid_fields()
{
    CommonCSVData::clear_valid_fields();
    name.clear();
}

void DALIHollinLineCSVInfo::write_row(std::string& out) const
{
    const bool numbered = is_field_valid(line_number_field);
    out += separator;
    if (is_field_valid(0)) out += text_column(address_text);
    out += separator;
    if (numbered) out += std::to_string(line_number % 4);
    out += separator;
    if (is_field_valid(name_field) && !line_name.empty()) out += text_column(wstring_to_utf8_counted(line_name));
    else if (numbered) out += fmt::format("Line {}", line_number);
    out += separator;
    if (numbered) out += std::to_string(line_number);
}

void DALIHollinLineCSVInfo::clear_valid_fields()
{
    CommonCSVData::clear_valid_fields();
    line_name.clear();
}

// A zone byte of 3 gives G3 and the default 0xFF gives a dash. An unmarked byte gives an empty
// column instead, so "not known" and "no group" stay apart.
void KVRZoneInfo::write_row(std::string& out) const
{
    const bool indexed = is_field_valid(zone_index_field);
    out += separator;
    if (is_field_valid(0)) out += text_column(address_text);
    out += separator;
    if (indexed) out += std::to_string(zone_index);
    out += separator;
    if (indexed) out += fmt::format("Zone {}", zone_index);
    for (size_t l = 0; l < zone_bytes.size(); ++l) {
        out += separator;
        if (!is_field_valid(first_byte_field + static_cast<int32_t>(l))) continue;
        // DALI groups are 0..15; anything above is "no group".
        out += zone_bytes[l] <= 15 ? fmt::format("G{}", zone_bytes[l]) : std::string("-");
    }
}

// zone_index goes back to its initial -1; the group bytes keep their values.
void KVRZoneInfo::clear_valid_fields()
{
    CommonCSVData::clear_valid_fields();
    zone_index = -1;
}

void KVRScheduleCSVInfo::write_row(std::string& out) const
{
    const auto& b = entry.bytes;
    out += separator;
    if (is_field_valid(0)) out += text_column(address_text);
    out += separator;
    if (is_field_valid(entry_index_field)) out += std::to_string(entry_index);
    out += separator;
    out += text_column(wstring_to_utf8_counted(name));
    // Both masks are big-endian and cut to 31 and 12 bits: bytes 80 00 00 01 become 0x00000001.
    // The months come first in the entry but second in the row.
    const uint32_t days = (uint32_t(b[6]) << 24 | uint32_t(b[7]) << 16 | uint32_t(b[8]) << 8 | b[9]) & 0x7FFFFFFF;
    const unsigned months = (unsigned(b[4]) << 8 | b[5]) & 0x0FFF;
    // b[0] fills two columns: 0x83 gives 1 for its top bit and 3 for its low four bits. The name
    // and these columns are written without a field check.
    out += fmt::format("{0}{1}{0}{2}{0}{3}{0}{4}{0}0x{5:02X}{0}0x{6:08X}{0}0x{7:04X}{0}0x{8:02X}{0}0x{9:02X}{0}0x{10:02X}{0}0x{11:02X}",
                       separator, (b[0] & 0x80) ? 1 : 0, b[0] & 0x0F, b[1], b[2], b[3], days, months, b[10], b[11],
                       b[12], b[13]);
}

void DALIHollin::append_csv_data(std::vector<std::unique_ptr<CommonCSVData>>& records)
{
    const std::string id = wstring_to_utf8_counted(get_ip_address());
    const auto* s = dynamic_cast<const DALIHollinSettings*>(settings.get());
    // Without system info the instance counts as 0 for the line numbers, and the gateway row
    // leaves its instance column empty.
    const bool instance_counts = s && s->validity.test(hollin_valid::system_info);
    const int instance = instance_counts ? s->system_info.instance_number() : 0;

    auto gateway = std::make_unique<DALIHollinCSVInfo>();
    gateway->address_text = id;
    gateway->set_field_valid(0);
    gateway->name = name;
    gateway->set_field_valid(DALIHollinCSVInfo::name_field);
    if (instance_counts) {
        gateway->instance_number = static_cast<uint8_t>(instance);
        gateway->set_field_valid(DALIHollinCSVInfo::instance_field);
    }
    records.push_back(std::move(gateway));

    for (size_t i = 0; i < get_lines().size(); ++i) {
        const auto& l = get_lines()[i];
        // A null line is skipped but still uses up its index, so the lines after it keep their
        // numbers.
        if (!l) continue;
        const int32_t number = static_cast<int32_t>(i) + 4 * instance;
        auto row = std::make_unique<DALIHollinLineCSVInfo>();
        row->address_text = id;
        row->set_field_valid(0);
        row->line_name = l->name;
        row->set_field_valid(DALIHollinLineCSVInfo::name_field);
        row->line_number = number;
        row->set_field_valid(DALIHollinLineCSVInfo::line_number_field);
        records.push_back(std::move(row));
        std::vector<std::unique_ptr<CommonCSVData>> own;
        l->append_csv_data(own);
        // The line's own records get the gateway's address and the overall line number, whatever
        // the line put there.
        for (auto& r : own) {
            r->address_text = id;
            r->set_field_valid(0);
            r->line = number;
            r->set_field_valid(1);
            records.push_back(std::move(r));
        }
    }
    if (!s) return;
    if (s->validity.test(hollin_valid::zones))
        for (int z = 0; z < static_cast<int>(DALIHollinSettings::zones); ++z) {
            auto zone = std::make_unique<KVRZoneInfo>();
            zone->address_text = id;
            zone->set_field_valid(0);
            zone->zone_index = z;
            zone->set_field_valid(KVRZoneInfo::zone_index_field);
            for (int l = 0; l < 4; ++l) {
                // The table holds four bytes per zone: zone 2 with l = 1 is byte 9.
                zone->zone_bytes[static_cast<size_t>(l)] = s->zone_table[static_cast<size_t>(4 * z + l)];
                zone->set_field_valid(KVRZoneInfo::first_byte_field + l);
            }
            records.push_back(std::move(zone));
        }
    // Counts just the entries without a matching task: after one such entry the next is "scheduler
    // entry 2", however many matched ones lie between.
    int unnamed = 1;
    for (const auto& [index, entry] : s->schedule_table.entries) {
        if (index >= hollin_schedule_table::slot_count) continue;
        auto row = std::make_unique<KVRScheduleCSVInfo>();
        row->entry = entry;
        row->address_text = id;
        row->set_field_valid(0);
        row->entry_index = static_cast<uint8_t>(index);
        row->set_field_valid(KVRScheduleCSVInfo::entry_index_field);
        bool matched = false;
        for (const auto& task : s->schedule_table.scheduled_tasks)
            if (hollin_entry_matches_task(entry, task)) {
                row->name = task.name;
                matched = true;
                break;
            }
        if (!matched) row->name = fmt::format(L"scheduler entry {}", unnamed++);
        records.push_back(std::move(row));
    }
}
