// What the gear I/O families answer for the rest of the program at start-up.

#include "configurator/adapters/adapter_services.h"
#include "configurator/adapters/memory_bank_adapter.h"
#include "configurator/io/bank_transfer.h"
#include "configurator/io/gear/bus_expander_io.h"
#include "configurator/io/gear/dali1_0_10v_io.h"
#include "configurator/io/gear/dali2_0_10v_io.h"
#include "configurator/io/gear/dali2_gear_steps.h"
#include "configurator/io/gear/dali2_led_dimmer_io.h"
#include "configurator/io/gear/dt6_dim_to_warm_io.h"
#include "configurator/io/gear/dt8_to_dt6_io.h"
#include "configurator/io/gear/dt_extension_io.h"
#include "configurator/io/gear/expander_mini_io.h"
#include "configurator/io/gear/jalousie_io.h"
#include "configurator/io/gear/phase_dimmer_io.h"
#include "configurator/io/gear/radio_io.h"
#include "configurator/io/gear/relay_module_io.h"
#include "configurator/io/gear/three_channel_0_10v_io.h"
#include "configurator/io/gear/vaveze_zazo_io.h"
#include "configurator/io/gear/zera_socket_io.h"
#include "configurator/io/gear_io.h"
#include "configurator/io/io_factory.h"
#include "configurator/settings/settings_factory.h"
#include "platform/archive/archive_object.h"

namespace {

// Every gear family with a choice of reset behaviour keeps it in bank 2.
constexpr uint8_t gear_reset_bank = 2;

// This test splits the work in the two adapter hooks installed below: control gear is handled in
// this file, everything else by the earlier handler.
bool is_gear(const CDALIDevice& device) { return device.device_class == device_class::control_gear; }

// One cell: unlock, the cell with its read-back, relock on every way out.
// The device's settings take the value the device confirmed.
bool write_gear_bank_cell(CDALIDevice& device, uint8_t bank, uint8_t cell, uint8_t value)
{
    bank_transaction transaction(device);
    if (!transaction.addressable()) return false;
    // The image holds just the one cell, so no other cell of the bank has a value to send.
    base_memory_bank image(bank);
    image.cells[cell] = value;
    // Any result but io_success returns here, before the device's settings are touched, so they
    // never take a value that was not confirmed.
    if (transaction.write_cells(image, {{bank, cell, 1}}) != io_success) return false;
    // The copied shared pointer keeps the settings object alive while held points into it, even if
    // the device is given other settings meanwhile.
    const std::shared_ptr<BaseDeviceSettings> keep = device.settings;
    // Without a bank to hold the value the function still returns true, because the device itself
    // has taken it.
    if (DALI2MemoryBank* held = memory_bank_adapter(bank, keep.get()).get_settings_bank(true)) held->cells[cell] = value;
    return true;
}

bool read_gear_reset_bank(CDALIDevice& device)
{
    const std::shared_ptr<BaseDeviceSettings> keep = device.settings;
    DALI2MemoryBank* held = memory_bank_adapter(gear_reset_bank, keep.get()).get_settings_bank(true);
    // Unlike the write above, a read without a bank to receive the cells has no use, so it gives
    // up before the bus transaction is made.
    if (!held) return false;
    bank_transaction transaction(device);
    if (!transaction.addressable()) return false;
    base_memory_bank image(gear_reset_bank);
    // The cells arrive in a separate image, so a read that does not succeed leaves the held bank
    // unchanged.
    if (transaction.read(image, {}) != io_success) return false;
    // Only cells that have a value are copied; the others keep what the settings knew before.
    for (size_t c = 0; c < image.cells.size(); ++c)
        if (image.cells[c]) held->cells[c] = image.cells[c];
    return true;
}

// The gear I/O classes this library builds, by the names the catalogue's
// I/O factory gives them.
std::shared_ptr<BaseDeviceIO> make_gear_family_io(std::string_view class_name)
{
    // The comparison is exact and case-sensitive, and the names mix several styles, so a new
    // family needs its name spelled just as the factory passes it. Each call makes a new object.
    if (class_name == "DALI2LedDimmersIO") return std::make_shared<DALI2LedDimmersIO>();
    if (class_name == "DALIExpanderIO") return std::make_shared<DALIExpanderIO>();
    if (class_name == "DT5DeviceIO") return std::make_shared<DT5DeviceIO>();
    if (class_name == "DT7DeviceIO") return std::make_shared<DT7DeviceIO>();
    if (class_name == "DT8DeviceIO") return std::make_shared<DT8DeviceIO>();
    if (class_name == "DT6Vor2EzirIO") return std::make_shared<DT6Vor2EzirIO>();
    if (class_name == "dali2_0_10v_io") return std::make_shared<dali2_0_10v_io>();
    if (class_name == "dali2_dt8_to_dt6_io") return std::make_shared<dali2_dt8_to_dt6_io>();
    if (class_name == "dali2_rm_io") return std::make_shared<dali2_rm_io>();
    if (class_name == "DALI_0_10V_IO") return std::make_shared<DALI_0_10V_IO>();
    if (class_name == "dali_pd2_io") return std::make_shared<dali_pd2_io>();
    if (class_name == "dali2_radio_io") return std::make_shared<dali2_radio_io>();
    if (class_name == "dali2_jalousie_io") return std::make_shared<dali2_jalousie_io>();
    if (class_name == "dali_expander_mini_io") return std::make_shared<dali_expander_mini_io>();
    if (class_name == "DALIVavezeZazoIO") return std::make_shared<DALIVavezeZazoIO>();
    if (class_name == "zera_dali_socket_io") return std::make_shared<zera_dali_socket_io>();
    if (class_name == "_3x0_10VDALI_IO") return std::make_shared<_3x0_10VDALI_IO>();
    // A null pointer tells the caller that the name is not one of the families built here.
    return nullptr;
}

}  // namespace

// Registers the gear families with the shared tables the rest of the program looks them up in. The
// order matters for the adapter hooks at the end: they wrap what is installed at that moment, so
// handlers for other devices must already be in place.
void install_gear_io_services()
{
    register_gear_io_families(make_gear_family_io);
    // The horticulture settings keep banks 2 and 3 as members.
    settings_family vaveze_zazo = family_of<VavezeZazoDeviceSettings>();
    // The cast to a reference throws std::bad_cast for settings of another class, so this hook
    // must only be given VavezeZazoDeviceSettings objects.
    vaveze_zazo.member_bank = [](BaseDeviceSettings& s, uint8_t bank) {
        return dynamic_cast<VavezeZazoDeviceSettings&>(s).member_bank(bank);
    };
    settings_families().add("VavezeZazoDeviceSettings", std::move(vaveze_zazo));
    install_dali2_dimmer_services();
    register_3x0_10v_settings(settings_classes(), platform::archive_classes());

    // This must stay a reference: the assignments below have to change the shared service and not
    // a copy.
    gear_extension_io& parts = gear_extension_io_service();
    // Each of these hooks makes a temporary I/O object for the one call, so nothing kept in such
    // an object carries over from one call to the next.
    parts.read_dt8 = [](CDALIDevice& d) { return DT8DeviceIO().read_device_specific(d); };
    parts.write_dt8_specific = [](CDALIDevice& d, BaseDeviceSettings& s) {
        return DT8DeviceIO().write_device_specific(d, s);
    };
    parts.dt8_needs_read = [](CDALIDevice& d) { return DT8DeviceIO().needs_read(d); };
    parts.read_dt7 = [](CDALIDevice& d) { return DT7DeviceIO().read_device_specific(d); };
    parts.write_dt7 = [](CDALIDevice& d, BaseDeviceSettings& s) { return DT7DeviceIO().write_device_specific(d, s); };

    // Gear here; control devices stay with whoever answered before.
    adapter_service_table& adapters = adapter_services();
    // The capture is initialised before the assignment takes place, so other holds the previous
    // handler and not this lambda. Gear is answered here, other devices go on to that handler, and
    // with none installed the result is false. Running the installation again would wrap this
    // lambda in a second one.
    adapters.write_bank_cell = [other = adapters.write_bank_cell](CDALIDevice& d, uint8_t bank, uint8_t cell,
                                                                  uint8_t value) {
        if (is_gear(d)) return write_gear_bank_cell(d, bank, cell, value);
        return other ? other(d, bank, cell, value) : false;
    };
    adapters.read_reset_bank = [other = adapters.read_reset_bank](CDALIDevice& d, const std::string& family) {
        // The family name plays no part for gear, since the reset bank is the same for all of
        // them; it is only passed on to the earlier handler.
        if (is_gear(d)) return read_gear_reset_bank(d);
        return other ? other(d, family) : false;
    };
}
