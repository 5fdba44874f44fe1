#include "configurator/io/control/qv2_io.h"

#include <typeinfo>

#include "configurator/adapters/edit_settings.h"
#include "configurator/adapters/settings_adapter.h"
#include "configurator/bus/bus_interface.h"
#include "configurator/dali/dali_utilities.h"
#include "configurator/io/control/cell_transfer.h"
#include "configurator/io/control/family_records.h"
#include "configurator/io/device_commands.h"
#include "configurator/io/gear_bank_transfer.h"
#include "configurator/settings/settings_factory.h"
#include "configurator/settings/settings_record.h"
#include "platform/archive/archive_object.h"
#include "platform/logging/logger.h"

DALI_IMPLEMENT_SERIAL(DALIQV2_DeviceSettings, "DALIQV2_DeviceSettings", platform::VERSIONABLE_SCHEMA | 1)

void DALIQV2_DeviceSettings::Serialize(platform::CArchive& ar)
{
    BaseDALI2ControlDeviceSettings::Serialize(ar);
    serialize_version_word(ar, record_version);
}

DALIQV2_DeviceSettings::~DALIQV2_DeviceSettings() = default;

std::unique_ptr<BaseDeviceSettings> DALIQV2_DeviceSettings::clone() const
{
    return settings_record::copy_or_nothing(*this);
}

bool DALIQV2_DeviceSettings::assign(const BaseDeviceSettings& other)
{
    return settings_record::assign_same_class(*this, other);
}

namespace {

// A QV2 settings object from what a device held.
std::unique_ptr<DALIQV2_DeviceSettings> qv2_from(const BaseDeviceSettings& old)
{
    if (const auto* qv2 = dynamic_cast<const DALIQV2_DeviceSettings*>(&old))
        return std::make_unique<DALIQV2_DeviceSettings>(*qv2);
    if (typeid(old) == typeid(BaseDALI2ControlDeviceSettings))
        return std::make_unique<DALIQV2_DeviceSettings>(static_cast<const BaseDALI2ControlDeviceSettings&>(old));
    return std::make_unique<DALIQV2_DeviceSettings>();
}

}  // namespace

void register_qv2_settings(settings_class_registry& makers, platform::archive_class_registry& archive)
{
    makers.add("DALIQV2_DeviceSettings",
               [] { return std::unique_ptr<BaseDeviceSettings>(std::make_unique<DALIQV2_DeviceSettings>()); });
    archive.add(DALIQV2_DeviceSettings::runtime_class);
    settings_families().add("DALIQV2_DeviceSettings", family_of<DALIQV2_DeviceSettings>());
    // Older network files hold the sensor's settings as plain control-device
    // settings; they are taken over whole when the file is read.
    settings_converters().add("BaseDALI2ControlDeviceSettings", "DALIQV2_DeviceSettings",
                              [](const CDALIDevice&, const BaseDeviceSettings& old, int) {
                                  return std::unique_ptr<BaseDeviceSettings>(qv2_from(old));
                              });
}

namespace {

constexpr uint8_t query_device_operating_mode = 0x3E;
constexpr uint8_t set_operating_mode_instruction = 0x18;
constexpr uint8_t enable_write_memory_instruction = 0x15;

// Bank 0 locked again and the operating mode set back, whatever ends the
// copy; best effort, each frame with its retries.
class bank0_write_mode_guard {
public:
    bank0_write_mode_guard(CDALIDevice& device, uint8_t mode) : device_(device), mode_(mode) {}
    ~bank0_write_mode_guard()
    {
        const auto send = [&](uint8_t b1, uint8_t b2, uint8_t b3, bool twice) {
            try {
                device_.send_frame_with_retries(dali24_bit_frame(b1, b2, b3, twice, false), 3);
            } catch (const DALIOperationAborted&) {
                // The restore still goes on: an abort must not leave bank 0 open.
            } catch (const std::exception& e) {
                logging::error("QV2 {}: bank 0 write mode not closed: {}", device_.short_address, e.what());
            }
        };
        send(0xC7, 0x00, 0x02, false);  // DTR1:DTR0 := 0:2
        send(io_bus::own_address, io_bus::device_instruction, enable_write_memory_instruction, true);
        send(0xC1, 0x20, 0xFF, false);  // WRITE MEMORY LOCATION 0xFF: bank 0 locked
        send(0xC1, 0x30, mode_, false);  // DTR0 := the mode before
        send(io_bus::own_address, io_bus::device_instruction, set_operating_mode_instruction, true);
    }
    bank0_write_mode_guard(const bank0_write_mode_guard&) = delete;
    bank0_write_mode_guard& operator=(const bank0_write_mode_guard&) = delete;

private:
    CDALIDevice& device_;
    uint8_t mode_;
};

// The settings a write is given: the QV2 class, or the plain control-device
// settings of a page that was opened on them.
BaseDALI2ControlDeviceSettings* qv2_settings(BaseDeviceSettings* s)
{
    if (auto* qv2 = dynamic_cast<DALIQV2_DeviceSettings*>(s)) return qv2;
    if (s && typeid(*s) == typeid(BaseDALI2ControlDeviceSettings)) return static_cast<BaseDALI2ControlDeviceSettings*>(s);
    return nullptr;
}

// The device's settings as the QV2 class; another class is replaced (see
// the header) and the edit settings start again from the new object.
std::shared_ptr<BaseDeviceSettings> qv2_settings_of(CDALIDevice& device)
{
    std::shared_ptr<BaseDeviceSettings> keep = device.settings;
    if (dynamic_cast<DALIQV2_DeviceSettings*>(keep.get())) return keep;
    std::shared_ptr<BaseDeviceSettings> made =
        keep ? std::shared_ptr<BaseDeviceSettings>(qv2_from(*keep)) : std::make_shared<DALIQV2_DeviceSettings>();
    device.settings = made;
    reset_edit_settings(device);
    return made;
}

}  // namespace

io_results_t DALI_QV2_IO::read_device(CDALIDevice& device)
{
    const io_results_t base = BaseDALI2DeviceIO::read_device(device);
    if (base == io_device_missing) return io_device_missing;
    bool something = base == io_success || base == io_partial;
    bool missing = base != io_success;
    const std::shared_ptr<BaseDeviceSettings> keep = qv2_settings_of(device);
    auto* s = static_cast<DALIQV2_DeviceSettings*>(keep.get());
    if (device.device_class != device_class::dali2_control_device || device.short_address >= 64) {
        missing = true;
    } else if (read_device_memory_bank_ranges(device, s->get_memory_bank(0), {0, qv2::source_cell, 1})) {
        something = true;
    } else {
        missing = true;
    }
    const io_results_t instances = read_all_instances(device);
    if (instances == io_partial) {
        s->validity.reset(0);
        return io_partial;
    }
    if (instances == io_success)
        something = true;
    else
        missing = true;
    if (!something) return io_device_missing;
    s->validity.reset(0);
    return missing ? io_partial : io_success;
}

io_results_t DALI_QV2_IO::write_device(CDALIDevice& device, BaseDeviceSettings& settings)
{
    BaseDALI2DeviceIO::write_device(device, settings);
    BaseDALI2ControlDeviceSettings* s = qv2_settings(&settings);
    if (!s) return io_wrong_settings;
    if (device.device_class != device_class::dali2_control_device || device.short_address >= 64)
        return io_command_failed;
    if (GenericDALI2_ControlDeviceIO::write_application_control(device, *s) != io_success) return io_command_failed;

    // The mode to come back to; without it nothing of bank 0 is touched.
    const std::optional<uint8_t> mode = io_bus::query_device24(device, query_device_operating_mode);
    if (!mode) return io_command_failed;
    if (dali_utilities::DALI::enter_dali24_bank0_write_mode(device, dali_address_kind::short_address,
                                                            device.short_address)) {
        const bank0_write_mode_guard restore(device, *mode);
        const uint8_t value = s->get_memory_bank(0)[qv2::source_cell].value_or(0);
        bool enabled = false;
        write_dali24_memory_cell(device, get_dali_address_byte(device), {0, qv2::copy_cell, value}, enabled);
    }
    return write_all_instances(device, *s);
}
