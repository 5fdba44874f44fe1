// Bank-image operations and the location transfers on the transaction layer.

#include "configurator/io/gear/bank_image_ops.h"

#include <array>
#include <stdexcept>

namespace bank_image {

namespace {

// Marks a location that names no cell. It lies one past the last cell, 254, so it can't collide
// with a real address.
constexpr uint8_t no_cell = 0xFF;

// Takes unsigned rather than uint8_t so that a sum such as 250 + 6 arrives as 256 and throws
// instead of wrapping round to cell 0.
void check(unsigned cell)
{
    if (cell > last_memory_bank_cell) throw std::out_of_range("Iterator out of range");
}

}  // namespace

int get_dali16_address_mode(uint8_t b)
{
    // 0xA0..0xFB leave here as 8. With bit 7 set, only 0x80..0x9F and 0xFC..0xFF go on to the
    // tests below.
    if ((b & 0x80) && (b & 0x60) && (b & 0x7C) != 0x7C) return 8;
    if (!(b & 0x80)) return 4;
    // Bits 1..6 hold the group number: 0x84 gives 2, so mode 2. Bit 0 is not looked at.
    if (((b >> 1) & 0x3F) < 16) return 2;
    if (b == 254) return 1;
    if (b == 252) return 3;
    return 8;
}

// The command form needs bit 0 set, so every even byte ends as 8: 0x09 gives 4 and 0x83 gives 2,
// but 0x08 gives 8.
int get_dali16_command_address_mode(uint8_t b)
{
    if ((b & 0x81) == 0x01) return 4;
    if ((b & 1) && (b & 0xE0) == 0x80) return 2;
    if (b == 255) return 1;
    if (b == 253) return 3;
    return 8;
}

std::vector<bank_location> location_cells(const base_memory_bank& image, const bank_location& at)
{
    std::vector<bank_location> out;
    // The whole-bank form takes its bank number from the image and ignores the location's own bank
    // and size.
    if (at.cell == no_cell) {
        for (unsigned c = 0; c <= last_memory_bank_cell; ++c)
            out.push_back({image.bank_number(), static_cast<uint8_t>(c), 1});
        return out;
    }
    for (unsigned i = 0; i < at.size; ++i) {
        // {2, 250, 6} passes for 250..254 and throws at 255, so the caller gets no partial list.
        check(at.cell + i);
        out.push_back({at.bank, static_cast<uint8_t>(at.cell + i), 1});
    }
    return out;
}

bool has_value_at(const base_memory_bank& image, const bank_location& at)
{
    // Only the first cell counts, whatever the size. The 255 test must come first, to keep that
    // value from being used as an index.
    return at.cell != no_cell && image.cells[at.cell].has_value();
}

void set_byte(base_memory_bank& image, unsigned index, uint8_t value)
{
    // An index past 254 is dropped silently here, whereas location_cells throws.
    if (index <= last_memory_bank_cell) image.cells[index] = value;
}

void write_string(base_memory_bank& image, const bank_location& at, const std::string& text, bool clear_first)
{
    image.write_string(at, text, clear_first);
}

void copy_location_cells(base_memory_bank& image, const base_memory_bank& source, const bank_location& at)
{
    // The list is complete before the first copy, so a location running past cell 254 throws with
    // the image still unchanged.
    for (const bank_location& c : location_cells(image, at))
        if (source.cells[c.cell].has_value()) image.cells[c.cell] = source.cells[c.cell];
}

// The image is kept by reference and must outlive the reader.
bank_location_reader::bank_location_reader(CDALIDevice& device, base_memory_bank& image)
    : transaction_(device), image_(image)
{
}

bool bank_location_reader::read(const bank_location& at)
{
    // Tested before the device is, so an empty location succeeds even when the device can't be
    // reached.
    if (at.cell == no_cell || at.size == 0) return true;
    if (!transaction_.addressable()) return false;
    // Answers go to a scratch bank first, so a failed read leaves the image as it was.
    base_memory_bank cells(image_.bank_number());
    cells.cells[0] = image_.cells[0];  // known: the bank's size is not asked again
    bank_read_options options;
    options.absent_cell_allowed = false;  // the first unanswered cell fails the read
    if (transaction_.read(cells, {at}, options) != io_success) return false;
    // Copies whatever the scratch bank holds, cell 0 included, so a bank size learned in this read
    // is known to the next one.
    for (size_t c = 0; c < cells.cells.size(); ++c)
        if (cells.cells[c].has_value()) image_.cells[c] = cells.cells[c];
    return true;
}

bool write_bank_cells_dali16_enabling(CDALIDevice& device, const base_memory_bank& image,
                                      const std::vector<bank_location>& cells)
{
    if (cells.empty()) return true;
    bank_transaction transaction(device);
    if (!transaction.addressable()) return false;
    bank_write_options options;
    options.enable_every_run = true;
    // Any result other than io_success is reported as false.
    return transaction.write_cells(image, cells, options) == io_success;
}

std::vector<bank_location> qv_sensor_control_settings_cells(uint8_t bank)
{
    // The settings' fields in the bank's layout; cells 19..24 are not settings.
    static constexpr std::array<std::pair<uint8_t, uint8_t>, 16> fields{{{3, 8},
                                                                        {11, 8},
                                                                        {25, 1},
                                                                        {26, 1},
                                                                        {27, 6},
                                                                        {33, 6},
                                                                        {39, 6},
                                                                        {45, 6},
                                                                        {51, 1},
                                                                        {52, 6},
                                                                        {58, 4},
                                                                        {62, 16},
                                                                        {78, 1},
                                                                        {79, 4},
                                                                        {83, 4},
                                                                        {87, 12}}};
    std::vector<bank_location> out;
    // Each pair is first cell and count: {27, 6} yields 27..32. Nothing sorts the result, so the
    // table itself must stay ascending.
    for (const auto& [first, count] : fields)
        for (unsigned i = 0; i < count; ++i) out.push_back({bank, static_cast<uint8_t>(first + i), 1});
    return out;
}

}  // namespace bank_image
