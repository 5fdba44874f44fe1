#include "configurator/io/control/korrel_io.h"

#include <algorithm>

#include "configurator/bus/bus_interface.h"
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

bool read_korrel_parameter_table(CDALIDevice& device, KorrelParameterTable& table, uint8_t first, int32_t count,
                                 progress_page* progress)
{
    if (!has_short_address(device) || count < -1 || first > last_entry) return false;
    korrel_parameter_list list;
    list.table = table.table_number;
    list.first = first;
    // Entries past 254 have no cell to land in.
    list.count = count < 0 ? -1 : std::min(count, last_entry + 1 - first);
    list.values.fill(-1);
    const bool answered = device.read_korrel_parameters_own(list, progress);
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
    // One table selection and one closing STOP PARAMETER DOWNLOAD around the
    // whole range; inside it every run of present cells is one block (pointer,
    // ENHANCED INITIALISE of the class, START PARAMETER DOWNLOAD, one DTR0
    // frame per cell), a range of one entry the pointer and STORE DTR AS
    // PARAMETER. Absent cells are never sent.
    const uint8_t class_byte = static_cast<uint8_t>(device.device_class & 0xFF);
    const uint8_t address_byte = static_cast<uint8_t>(device.short_address * 2 + 1);
    const auto to_device = [&](uint8_t opcode, std::optional<uint8_t> dtr) {
        dali25_bit_frame frame(class_byte, address_byte, opcode, false);
        frame.dtr = dtr;
        return frame;
    };
    constexpr unsigned attempts = 3;
    const auto cell = [&](int i) { return table[static_cast<size_t>(i)]; };
    // Nothing present in the range: nothing to say to the device (callers
    // stage only the cells that changed).
    bool any = false;
    for (int i = first; i < end && !any; ++i) any = cell(i).has_value();
    if (!any) return true;
    try {
        // Entries written after a lost selection would land in another table.
        if (!send_succeeded(
                device.send_frame(to_device(korrel::store_channel_selector, static_cast<uint8_t>(table.table_number))),
                false))
            return false;
        if (end == first + 1) {
            if (cell(first).has_value()) {
                device.send_frame_with_retries(to_device(korrel::store_parameter_pointer, first), attempts);
                device.send_frame_with_retries(to_device(korrel::store_parameter, cell(first).value()), attempts);
            }
        } else {
            for (int i = first; i < end; ++i) {
                if (!cell(i).has_value()) continue;
                if (i == first || !cell(i - 1).has_value()) {
                    device.send_frame_with_retries(
                        to_device(korrel::store_parameter_pointer, static_cast<uint8_t>(i)), attempts);
                    device.send_frame_with_retries(dali25_bit_frame(class_byte, 0xA5, 0x00, false), attempts);
                    device.send_frame_with_retries(to_device(korrel::start_parameter_download, std::nullopt),
                                                   attempts);
                }
                device.send_frame_with_retries(dali16_bit_frame(0xA3, cell(i).value(), false), attempts);
            }
        }
        device.send_frame(to_device(korrel::stop_parameter_download, std::nullopt));
    } catch (const DCException&) {
        // A frame the bus never took ends the transfer; a user abort is no
        // DCException and passes on.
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
