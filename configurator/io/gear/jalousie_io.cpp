// DALI-2 blinds controllers: their step and bank tables on the shared gear template.

#include "configurator/io/gear/jalousie_io.h"

#include <array>

#include "configurator/io/gear/dali2_gear_steps.h"
#include "configurator/io/gear/held_bank.h"

using namespace gear_family;
using settings_t = DALI2_Jalousie_DeviceSettings;

namespace {

constexpr uint8_t own_bank = 2, defaults_bank = 3;

// Record cells 1, 5 and 6 of each sequence are neither read nor written.
const std::array<bank_field, 9> sequence_fields{{
    {own_bank, 3, 3, {}},
    {own_bank, 10, 1, {}}, {own_bank, 12, 3, {}},
    {own_bank, 17, 1, {}}, {own_bank, 19, 3, {}},
    {own_bank, 24, 1, {}}, {own_bank, 26, 3, {}},
    {own_bank, 31, 1, {}}, {own_bank, 33, 3, {}},
}};

// The read takes its cells only when all of them came (a failed read leaves bank 2 as it was).
io_results_t read_sequences(CDALIDevice& device, settings_t& s)
{
    // Every failure of the bank read, whatever its code, becomes io_not_supported.
    return read_bank_fields(device, sequence_fields, s.get_memory_bank(own_bank)) == io_success ? io_success
                                                                                                 : io_not_supported;
}

io_results_t write_sequences(CDALIDevice& device, settings_t& s)
{
    // Settings without bank 2 hold nothing to send, so the step fails before the device is
    // touched.
    if (!s.has_bank(own_bank)) return io_command_failed;
    held_bank<settings_t> held(device, s, own_bank);
    const io_results_t r = write_bank_fields(device, sequence_fields, held.get(), s.get_memory_bank(own_bank));
    // io_not_applicable from the field write counts as success here; any other code fails the
    // step.
    return r == io_success || r == io_not_applicable ? io_success : io_command_failed;
}

// Adapts a shared step taking BaseDeviceSettings& to the settings_t& signature of the rows. The
// step is a template argument, so each use is a plain function that fits a constexpr table.
template <io_results_t (*body)(CDALIDevice&, BaseDeviceSettings&)>
io_results_t standard(CDALIDevice& device, settings_t& s)
{
    return body(device, s);
}

constexpr std::array<step_row<settings_t>, 3> jalousie_reads{{
    {"Reading Device Status", standard<dali2_gear_steps::query_gear_status>},
    {"Reading Actual Level", standard<dali2_gear_steps::query_gear_actual_level>},
    {"Reading Sequences", read_sequences},
}};
constexpr std::array<step_row<settings_t>, 1> jalousie_writes{{
    {"Writing Sequences", write_sequences},
}};

}  // namespace

dali2_jalousie_io::dali2_jalousie_io() : dali2_gear_family_io({}, jalousie_reads, {}, jalousie_writes) {}

bool dali2_jalousie_io::needs_read(CDALIDevice& device)
{
    // This copy of the shared pointer keeps the settings alive while the raw pointer s is in use.
    const std::shared_ptr<BaseDeviceSettings> keep = device.settings;
    const auto* s = dynamic_cast<const settings_t*>(keep.get());
    // The cast gives null both for absent settings and for another class; testing that first
    // protects the validity access.
    if (!s || s->validity.test(0)) return true;
    return BaseDALI2DeviceIO::needs_read(device);
}

// Splits each field into one-cell locations in table order: {own_bank, 12, 3} gives cells 12, 13
// and 14. The three settings plus four sequences of 1 + 3 cells make 19.
std::vector<bank_location> jalousie_sequence_cells()
{
    std::vector<bank_location> out;
    for (const bank_field& f : sequence_fields)
        for (unsigned i = 0; i < f.count; ++i) out.push_back({f.bank, static_cast<uint8_t>(f.first + i), 1});
    return out;
}

// The bank number differs by family: 3 here, while the phase dimmers pass 5 to the same command.
bool store_jalousie_parameters_as_defaults(CDALIDevice& device, std::chrono::milliseconds wait)
{
    return store_parameters_command(device, defaults_bank, wait);
}
