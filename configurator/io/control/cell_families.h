#pragma once
// Control-device families whose configuration is a few cells of their own
// memory banks, described as data: per family the device types, the
// settings class, the step texts and the cell lists its read and its write
// move. One I/O class serves them all; its read and write step run the
// family's lists in order over the cell-transfer routines (the first list
// that fails ends the step: 6 for a read, 5 for a write).
//
// A list applies always, or only with (or without) a firmware feature, or
// only when the bank reaches a cell (its cell 0, read by an earlier list,
// is at least that cell). A read list without cells reads the whole bank.
// A write with nothing to send (no list applies, or no listed cell holds a
// value) sends nothing and gives 10.

#include <cstdint>
#include <vector>

#include "configurator/io/control/control_settings.h"
#include "configurator/io/device_description_io.h"

struct cell_list_plan {
    uint8_t bank = 0;
    std::vector<uint8_t> cells;  // read: empty for the whole bank
    int feature = -1;            // -1: always; else only when the feature's presence is feature_present
    bool feature_present = true;
    uint8_t needs_last_cell = 0;  // 0: always; else only when the bank's cell 0 is at least this
    bool all_present = false;     // write: only when every listed cell holds a value
};

// One named step: its lists in order.
struct cell_step {
    uint32_t text_id;  // the built-in text table's id, 0: the literal text
    const char* text;
    std::vector<cell_list_plan> lists;
};

struct cell_family {
    const char* name;
    std::vector<int32_t> device_types;
    bool (*is_settings)(const BaseDeviceSettings&);
    std::vector<cell_step> reads;
    std::vector<cell_step> writes;
};

const std::vector<cell_family>& cell_families();
const cell_family* find_cell_family(int32_t device_type);

io_results_t read_cell_step(CDALIDevice& device, BaseDALI2ControlDeviceSettings& settings, const cell_family& family,
                            const cell_step& step);
io_results_t write_cell_step(CDALIDevice& device, BaseDALI2ControlDeviceSettings& settings, const cell_family& family,
                             const cell_step& step);

// The family's steps behind the base's: its read for kinds 1 and 3, its write
// for kinds 2 and 4.
void append_cell_family_steps(std::vector<io_action>& steps, const io_actions& kind, CDALIDevice& device);

template <class Base>
class cell_family_io_on : public Base {
public:
    std::vector<io_action> get_io_action_vector(const io_actions& kind, CDALIDevice& device) override
    {
        std::vector<io_action> steps = Base::get_io_action_vector(kind, device);
        append_cell_family_steps(steps, kind, device);
        return steps;
    }
    bool supports_io_action(io_actions kind) override { return kind >= io_read && kind <= io_write_alternative; }
};
// The maker's devices with their description bank; the power supply sits on
// the generic base.
using control_cell_family_io = cell_family_io_on<BaseDALI2_TavrishControlDeviceIO>;
using DALIPS_ZRVLGIO = cell_family_io_on<GenericDALI2_ControlDeviceIO>;
// The names the I/O factory knows them by.
using c0_10v_DALI2_IO = control_cell_family_io;
using DALI_QV_AIR_IO = control_cell_family_io;
using DALI_JT_IO = control_cell_family_io;
using DUZUDualDALI_IO = control_cell_family_io;
using Vivovi_c31_IO = control_cell_family_io;

// The 0-10 V converter's actual values (bank 3 cells 20, 49 and 50: the
// level it sends, the input voltage in millivolts low byte first) into its
// settings; false without a frame for other settings.
bool read_c0_10v_actual_values(CDALIDevice& device);
// The same cells into a bank 3 image of the caller's (a poll on a worker
// thread that leaves the settings to the user-interface thread).
bool read_c0_10v_actual_values(CDALIDevice& device, base_memory_bank& bank3);
