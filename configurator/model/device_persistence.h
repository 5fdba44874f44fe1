#pragma once
// A device node's record in the network file, its single-device XML file and
// its part of the network's CSV export.
//
// Device record (little-endian; "string" is the archive's wide string form):
//   int32 magic 123456 | int32 version 18 | int32 type |
//   7 x uint8 actual, level2, level3, min, max, fade rate, fade time |
//   uint8 short address | uint16 groups | 16 x uint8 scene levels |
//   4 x uint8 status, version number, physical minimum, extra byte |
//   int32 reserved | int32 node flags | string name |
//   v2:  int32 device class, int32 0 |
//   v3:  int32 legacy block flag (0; else int32 length L, int32, L-8 bytes) |
//   v4:  int32 extra | v5: uint8 aux kind | v6: uint8 user mode, 16 bytes info |
//   v7:  uint8 features |
//   v8:  int32 OEM code, int32 misc | 6 x uint8 product code, build, week,
//        year, pcb, assembly | int32 ident low (v8 itself: one byte) |
//        int32 article number |
//   v9:  string article suffix | v10: int32 firmware |
//   v11: settings object reference (null tag when there are none) |
//   v12: int32 line index | v13: int32 0, int32 0 (old device-type words) |
//   v14: int32 ident high | v15: validity_flags<2048> | v16: int64 GTIN |
//   v17: validity_flags<254> device types |
//   v18: int32 child count, then each child's record (bridges 441 and 453
//        only; every other device writes 0)
//
// The settings model, the settings factory and the catalogue live in other
// libraries; they install their parts in persistence_hooks() at start-up.
// Until then a loaded device keeps the settings its record held (or none),
// no settings class is migrated and the CSV records carry no device-type code.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "configurator/model/base_device_settings.h"
#include "configurator/model/dali_device.h"

struct persistence_services {
    // The settings factory: a new settings object of the class the device's
    // class, product code and type call for; null when there is none.
    std::function<std::unique_ptr<BaseDeviceSettings>(const CDALIDevice&)> create_settings;
    // Builds an object of new_class from the settings of an older class
    // (conversion_mode: 0 or 3 for the 0-10 V classes, -1 otherwise); null
    // keeps the old object.
    std::function<std::unique_ptr<BaseDeviceSettings>(const CDALIDevice&, const BaseDeviceSettings& old,
                                                      std::string_view new_class, int conversion_mode)>
        convert_settings;
    // QV sensors of records before version 15 kept their light-control and
    // light-level bytes in the node; the settings take each one they do not
    // hold yet.
    std::function<void(CDALIDevice&, std::optional<uint8_t> light_control, std::optional<uint8_t> light_level)>
        take_old_light_values;
    // The catalogue's device-type code of a device whose device-type list is
    // known (CSV field 34).
    std::function<uint8_t(const CDALIDevice&)> device_type_code;
    // The library's name of a bus-server interface type (CSV network text).
    std::function<std::wstring(int32_t interface_type)> interface_name;
};
persistence_services& persistence_hooks();

// One polymorphic settings object in the network file, in the archive's
// object form: the new-class tag 0xFFFF and the class record (uint16 schema,
// uint16 name length, the name) before the first object of a class, the
// two-byte reference 0x8000 | index to that record before every later one,
// then the object's own record; none is the two-byte null tag 0. Loading
// creates an object of the class the record names and reads it into object,
// which stays as it was when the record holds none. A class that is no
// settings class fails the load (the record could not be skipped).
void serialize_settings_object(platform::CArchive& ar, std::shared_ptr<BaseDeviceSettings>& object);

// An object of a settings class that older files hold is replaced by its
// successor: DALIDrehgeberDeviceSettings by DALIROT_DeviceSettings,
// DALI2ZR4LDeviceSettings by DALI2ZR4LDeviceSettings_2, DALIRTC_DeviceSettings
// by DALIRTC_DeviceSettings_2, DALIPS_ZRVLDeviceSettings by
// DALI2PS_DeviceSettings. Objects of other classes stay as they are. The
// owner is the device the settings belong to.
void upgrade_legacy_settings(const CDALIDevice& owner, std::shared_ptr<BaseDeviceSettings>& object);

// Puts a device's settings back when a change of them does not complete:
// takes a clone at construction; unless dismissed, the end of its scope makes
// that clone the device's settings again (or none, when there were none).
class settings_rollback_guard {
public:
    explicit settings_rollback_guard(CDALIDevice& device);
    ~settings_rollback_guard();
    settings_rollback_guard(const settings_rollback_guard&) = delete;
    settings_rollback_guard& operator=(const settings_rollback_guard&) = delete;

    // Keeps the settings as they are now and drops the clone.
    void dismiss() noexcept;
    void disarm() noexcept { dismiss(); }
    // False when the settings could not be cloned: a rollback would lose them.
    bool can_roll_back() const noexcept { return !had_settings_ || saved_ != nullptr; }

private:
    CDALIDevice& device_;
    std::unique_ptr<BaseDeviceSettings> saved_;
    bool had_settings_;
    bool dismissed_ = false;
};

// Texts of a device name before the suffixes that older versions numbered
// default names with: "Lamp [3]" gives "Lamp ", "Lamp-12" gives "Lamp".
std::wstring strip_old_name_suffix(const std::wstring& name);
