#include "configurator/io/control/korrel_io.h"

#include <algorithm>

#include "configurator/model/dali_device.h"
#include "configurator/sending/device_send.h"

namespace {

constexpr int last_entry = static_cast<int>(korrel::table_cells) - 1;

bool has_short_address(const CDALIDevice& device) { return device.short_address < 64; }

}  // namespace

dali25_bit_frame korrel_own_frame(uint8_t opcode, std::optional<uint8_t> dtr, bool answer_required)
{
    dali25_bit_frame frame(korrel::own_byte, korrel::own_byte, opcode, answer_required);
    frame.dtr = dtr;
    return frame;
}

bool read_korrel_firmware_version(CDALIDevice& device)
{
    if (!has_short_address(device)) return false;
    const int answer = device.send_frame(korrel_own_frame(korrel::query_version, std::nullopt, true));
    if (answer < 0 || answer > 255) return false;
    device.firmware = korrel_firmware_word(static_cast<uint8_t>(answer));
    device.set_valid(device_valid::firmware);
    return true;
}

bool read_korrel_parameter_table(CDALIDevice& device, KorrelParameterTable& table, uint8_t first, int32_t count)
{
    if (!has_short_address(device) || count < -1 || first > last_entry) return false;
    korrel_parameter_list list;
    list.table = table.table_number;
    list.first = first;
    // Entries past 254 have no cell to land in.
    list.count = count < 0 ? -1 : std::min(count, last_entry + 1 - first);
    list.values.fill(-1);
    const bool answered = device.read_korrel_parameters_own(list, nullptr);
    if (count < 0 && list.count >= 0) table.entry_count = list.count;
    bool every = answered;
    const int end = list.count < 0 ? first : std::min(first + list.count, last_entry + 1);
    for (int i = first; i < end; ++i) {
        const int32_t v = list.values[static_cast<size_t>(i)];
        if (v >= 0 && v <= 255)
            table[static_cast<size_t>(i)] = static_cast<uint8_t>(v);
        else
            every = false;
    }
    // A count asked for but lost leaves nothing read.
    return every && list.count >= 0;
}

bool write_korrel_parameter_table(CDALIDevice& device, const KorrelParameterTable& table, uint8_t first,
                                  int32_t count)
{
    if (!has_short_address(device) || count < -1 || first > last_entry) return false;
    int end = last_entry + 1;
    if (count >= 0) {
        end = std::min(first + count, last_entry + 1);
    } else {
        end = first;
        for (int i = last_entry; i >= first; --i)
            if (table[static_cast<size_t>(i)].has_value()) {
                end = i + 1;
                break;
            }
    }
    // Runs of present cells, each one block; the gaps are not sent.
    std::vector<korrel_parameter_list> runs;
    for (int i = first; i < end;) {
        if (!table[static_cast<size_t>(i)].has_value()) {
            ++i;
            continue;
        }
        korrel_parameter_list run;
        run.table = table.table_number;
        run.first = i;
        run.count = 0;
        for (; i < end && table[static_cast<size_t>(i)].has_value(); ++i, ++run.count)
            run.values[static_cast<size_t>(i)] = table[static_cast<size_t>(i)].value();
        runs.push_back(run);
    }
    for (size_t r = 0; r < runs.size(); ++r) {
        const bool last = r + 1 == runs.size();
        if (!device.write_korrel_parameters(device.device_class, runs[r], address_mode::short_address,
                                            device.short_address, nullptr, last))
            return false;
    }
    return true;
}

void stage_korrel_image(KorrelParameterTable& table, const std::vector<uint8_t>& image)
{
    const size_t n = std::min(image.size(), korrel::table_cells);
    for (size_t i = 0; i < n; ++i) table[i] = image[i];
}

void korrel_image_from_table(const KorrelParameterTable& table, std::vector<uint8_t>& image)
{
    size_t end = 0;
    if (table.entry_count > 0) {
        end = std::min(static_cast<size_t>(table.entry_count), korrel::table_cells);
    } else {
        for (size_t i = korrel::table_cells; i > 0; --i)
            if (table[i - 1].has_value()) {
                end = i;
                break;
            }
    }
    image = table.get_cells(0, end);
}

bool korrel_table_has_cells(const KorrelParameterTable& table)
{
    return std::any_of(table.cells.begin(), table.cells.end(), [](const auto& c) { return c.has_value(); });
}
