/*
 * Builds the export's legend table once and writes the records beneath it as rows.
 * export_networks_csv lets the networks append their records to one list, and
 * write_network_export_csv passes over that list once per block, so rows come out grouped by
 * record class however the networks mixed them. The gear and control legends are placed by field
 * number and joined at a fixed width; the others are ready-made strings. The output is renamed
 * into place last, so a failed write leaves an existing target as it was.
 */
#include "configurator/app/network_export.h"

#include "configurator/gateways/hollin_csv.h"

#include <fmt/format.h>

#include <array>
#include <initializer_list>
#include <stdexcept>
#include <fstream>
#include <unistd.h>

namespace {

struct legend_caption {
    int field;
    const char* text;
};

#include "configurator/app/network_export_captions.inc"

// Highest field number of the gear and control legends. Fields count from 1, so the arrays have
// 272 elements and element 0 stays unused.
constexpr int legend_fields = 271;

// Unset fields are empty strings but still get their separator, so each joined line has 270
// separators and captions keep their column. With field 2 "Identification" and field 8 "Actual",
// six semicolons stand between the two.
std::string join_fields(const std::array<std::string, legend_fields + 1>& fields)
{
    std::string line = fields[1];
    for (int f = 2; f <= legend_fields; ++f) line += ";" + fields[f];
    return line;
}

// Places a caption table by field number, then lets runs fill the numbered series; runs goes last,
// so it wins where both set a field. Field numbers index the array unchecked and must stay within
// 1 to 271.
template <size_t N>
std::string caption_line(const char* first, const legend_caption (&captions)[N],
                         void (*runs)(std::array<std::string, legend_fields + 1>&))
{
    std::array<std::string, legend_fields + 1> fields;
    fields[1] = first;
    for (const legend_caption& c : captions) fields[c.field] = c.text;
    if (runs) runs(fields);
    return join_fields(fields);
}

std::string group_line(const char* first, std::initializer_list<legend_caption> captions)
{
    std::array<std::string, legend_fields + 1> fields;
    fields[1] = first;
    for (const legend_caption& c : captions) fields[c.field] = c.text;
    return join_fields(fields);
}

// Fills the repeating gear captions, whose field numbers follow from a base and a step. Scene
// levels take 36 to 50; the series from 116 to 264 follow each other without a gap, so a changed
// count or step would overwrite or displace the neighbours.
void gear_caption_runs(std::array<std::string, legend_fields + 1>& f)
{
    for (int scene = 1; scene <= 15; ++scene) f[35 + scene] = fmt::format("Scene Level {}  [0…254,255]", scene);
    for (int n = 1; n <= 6; ++n) f[115 + n] = fmt::format("Assinged Colour [{}]", n);
    for (int n = 1; n <= 6; ++n) {
        // Four fields per primary: n = 1 starts at 122, n = 6 starts at 142 and ends at 145.
        const int base = 122 + (n - 1) * 4;
        f[base] = fmt::format("Primary N Dimlevel [{}]", n);
        f[base + 1] = fmt::format("x-Coordinate Primary N [{}]", n);
        f[base + 2] = fmt::format("y-Coordinate Primary N [{}]", n);
        f[base + 3] = fmt::format("Ty Primary N [{}]", n);
    }
    for (int scene = 0; scene <= 15; ++scene) {
        // Seven fields per scene, the type and six values: scene 0 takes 146 to 152, scene 15
        // takes 251 to 257.
        const int base = 146 + scene * 7;
        f[base] = fmt::format("Scene {} Colour Type", scene);
        for (int n = 1; n <= 6; ++n) f[base + n] = fmt::format("Scene {} Colour Value [{}]", scene, n);
    }
    f[258] = "PowerOn Colour Type ";
    for (int n = 1; n <= 6; ++n) f[258 + n] = fmt::format("PowerOn Colour Value [{}]", n);
    for (int n = 2; n <= 6; ++n) f[265 + n] = fmt::format("SysFail  Colour Value [{}]", n);
}

std::vector<export_block> make_blocks()
{
    std::vector<export_block> blocks;
    blocks.push_back({{group_line("Legend Gear", {{2, "Identification"},
                                                  {8, "Actual"},
                                                  {12, "Device Specific (Factory BurnIn & OEM)"},
                                                  {24, "General Parameters"},
                                                  {51, "Device Type"},
                                                  {53, "Device Type Specific Info"}}),
                       group_line("Legend Gear", {{12, "Membank0"}, {22, "Membank1"}, {53, "DT1"}, {70, "DT4"},
                                                  {80, "DT5"}, {85, "DT6"}, {93, "DT7"}, {101, "DT8"}}),
                       caption_line("Legend Gear", gear_captions, gear_caption_runs)},
                      "Gear",
                      &typeid(DALIGearsData)});
    blocks.push_back({{group_line("Legend Control", {{2, "Identification"},
                                                     {9, "Actual"},
                                                     {12, "Instance Parameters"},
                                                     {19, "Device Specific (Factory BurnIn & OEM)"},
                                                     {31, "Device Specific Parameters"},
                                                     {37, "Instance Type / ParameterChannel Specific Configuration"}}),
                       group_line("Legend Control", {{19, "Membank0"},
                                                     {29, "Membank1"},
                                                     {37, "Function (16 Values)"},
                                                     {53, "Instance Type Specific Variables (301)"},
                                                     {57, "Instance Type Specific Variables (302)"},
                                                     {59, "Instance Type Specific Variables (303)"},
                                                     {63, "Instance Type Specific Variables (304)"}}),
                       caption_line("Legend Control", control_captions, nullptr)},
                      "Control",
                      &typeid(DALIControlsData)});
    blocks.push_back({{"Legend Zone;IP;Nr;Name;Group Line 0 [G0…G15, - ];Group Line 1 [G0…G15, -];"
                       "Group Line 2 [G0…G15, -];Group Line 3 [G0…G15, -]"},
                      "Zone",
                      &typeid(KVRZoneInfo)});
    blocks.push_back({{"Legend Group;IP;Line [0…3];Nr;Name"}, "Group", &typeid(GroupsCSVInfo)});
    blocks.push_back({{"Legend Schedule;IP;Nr [0...127];Name;Enabled [0,1];ActionType [0...15];Minutes [0...59];"
                       "Hour [0...23];WeekDay-Holiday [0x00...0xff, one bit per day, order: H, M, Tu, W, Th, F, Sa, "
                       "Su);Days [0xffffffff, 1 bit per day];Months [0x0000 .. 0x0fff, one bit per month];"
                       "Bus Destination [Zone(high nibble)/Lines(low nibble), 8bit];DALI HI [8bit value];"
                       "DALI MI [8bit];DALI LO [8bit]"},
                      "Schedule",
                      &typeid(KVRScheduleCSVInfo)});
    blocks.push_back({{"Legend DALIHollin;IP;Name;Number"}, "DALIHollin", &typeid(DALIHollinCSVInfo)});
    blocks.push_back({{"Legend Line;IP;Number;Name;Lx [x=integer]"}, "Line", &typeid(DALIHollinLineCSVInfo)});
    return blocks;
}

}  // namespace

const std::vector<export_block>& network_export_blocks()
{
    static const std::vector<export_block> blocks = make_blocks();
    return blocks;
}

void write_network_export_csv(std::ostream& out, const std::vector<std::unique_ptr<CommonCSVData>>& records)
{
    for (const export_block& block : network_export_blocks()) {
        for (const std::string& line : block.legend) out << line << "\r\n";
        if (!block.record_class) continue;
        for (const auto& record : records) {
            // Compares the dynamic type exactly: a record of a derived class does not match its
            // base's block, and one whose class has no block is left out.
            if (!record || typeid(*record) != *block.record_class) continue;
            std::string row = block.word;
            record->write_row(row);
            out << row << "\r\n";
        }
    }
}

export_result export_networks_csv(const std::vector<std::shared_ptr<CDALINetwork>>& networks,
                                  const std::filesystem::path& path)
{
    namespace fs = std::filesystem;
    // Same folder as the target, so the rename stays within one file system; the process id keeps
    // two running programs from sharing a temporary file.
    const fs::path temporary = path.parent_path() / ("." + path.filename().string() + "." + std::to_string(getpid()) + ".tmp");
    std::error_code ec;
    try {
        std::vector<std::unique_ptr<CommonCSVData>> records;
        for (const auto& network : networks) network->append_csv_data(records);
        {
            std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
            if (!out) return export_result::open_failed;
            write_network_export_csv(out, records);
            // Flushing before the check brings buffered write errors to light here, before the
            // rename can replace the target.
            out.flush();
            if (!out) throw std::runtime_error("write failed");
        }
        fs::rename(temporary, path);
        return export_result::ok;
    } catch (const std::exception&) {
        // The error_code overload does not throw, so a temporary file that was never created or
        // cannot be removed still ends in failed.
        fs::remove(temporary, ec);
        return export_result::failed;
    }
}
