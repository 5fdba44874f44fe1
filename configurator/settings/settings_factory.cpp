/*
 * Chooses the settings class for a device from its class, type id and firmware, and creates an
 * object of it by name. device_settings_class_name searches a fixed table, and
 * create_device_settings passes the name found to the process-wide maker registry, which
 * register_settings_classes has to fill first. A second registry holds converters between settings
 * classes, and install_settings_conversion connects it to the persistence hooks. Names are the
 * only link between table, makers and converters, so a name spelled differently in one of them
 * ends in a null pointer, not in an object.
 */
#include "configurator/settings/settings_factory.h"

#include <algorithm>
#include <climits>
#include <initializer_list>

#include "configurator/model/dali_device.h"
#include "configurator/model/device_persistence.h"
#include "configurator/settings/class0_gear_settings.h"
#include "configurator/settings/dali2_control_settings.h"
#include "configurator/settings/dali2_device_settings.h"
#include "configurator/settings/dali2_dimmer_settings.h"
#include "configurator/settings/dali2_gear_family_settings.h"
#include "configurator/settings/dali2_gear_settings.h"
#include "configurator/settings/expander_settings.h"
#include "configurator/settings/phase_dimmer_settings.h"
#include "configurator/settings/nor_settings.h"
#include "configurator/settings/touch_device_settings.h"
#include "configurator/settings/vaveze_zazo_settings.h"

namespace {

// Both ends are inclusive: {391, 402} covers twelve ids, and a single id is written as {410, 410}.
struct id_range {
    int32_t first;
    int32_t last;
};

// One rule of the table. The firmware bounds are inclusive and default to the whole int32 range,
// so a row that leaves them out accepts any firmware.
struct factory_row {
    int32_t device_class;  // any_class: every class
    const char* class_name;
    std::vector<id_range> ids;
    int32_t min_firmware = INT32_MIN;
    int32_t max_firmware = INT32_MAX;
};

// Differs from the classes the other rows use (0, 4, 5, 6 and 257), so it cannot be mistaken for
// one of them.
constexpr int32_t any_class = INT32_MIN;

// Turns single ids into one-id ranges: ids({2, 9}) gives {2, 2} and {9, 9}, and 3 to 8 stay
// unmatched.
std::vector<id_range> ids(std::initializer_list<int32_t> list)
{
    std::vector<id_range> out;
    for (int32_t v : list) out.push_back({v, v});
    return out;
}

// The table is built by the lambda on the first call and is constant afterwards; the language runs
// that initialisation once even when several threads arrive together.
const std::vector<factory_row>& factory_table()
{
    // Rows are tried in order; the first whose class, id and firmware match wins.
    static const std::vector<factory_row> rows = [] {
        std::vector<factory_row> t;
        // Bus interfaces and gateways that appear as nodes, whatever their class.
        t.push_back({any_class, "DALIBusSettings", {{391, 402}, {410, 410}, {418, 419}, {422, 422}, {444, 444},
                                                    {458, 458}}});
        // Control gear.
        t.push_back({0, "DALICWWW_DeviceSettings",
                     ids({242, 259, 265, 286, 293, 294, 295, 325, 326, 329, 336, 337, 339, 345, 377})});
        t.push_back({0, "DALIRGB_DeviceSettings", ids({243, 263, 281, 287, 314, 315, 332})});
        t.push_back({0, "BaseDALI2Gear_DeviceSettings", ids({247, 251})});
        t.push_back({0, "DALIRGBW_DeviceSettings", ids({250, 264, 282, 288, 313})});
        t.push_back({0, "DALIPD_DeviceSettings", ids({260, 296, 297, 298, 299, 300, 404})});
        // The 0-10 V interfaces that the 0-10 V gear I/O reads and whose stored
        // settings become DALI-2 0-10 V settings on load get that class from the
        // start, so a device found on the bus is read and imported like one
        // loaded from a file.
        t.push_back({0, "DALI2_0_10V_DeviceSettings", ids({266, 275, 301, 324, 403})});
        t.push_back({0, "DALI0_10LEDeviceSettings", ids({273, 302, 323, 331, 340, 407, 409})});
        // Firmware splits ids 261 and 274: 0x300 and above match here, 0x2FF and below reach the
        // BaseClass0_DeviceSettings row further down. The bounds meet without a gap, so moving one
        // means moving the other.
        t.push_back({0, "DALI0_10LEDeviceSettings", ids({261, 274}), 0x300});
        t.push_back({0, "Expander_DeviceSettings", ids({278, 347, 350})});
        t.push_back({0, "DALIDT7_DeviceSettings", ids({291, 292, 320, 321, 322, 333, 334})});
        t.push_back({0, "DALIRTC_DeviceSettings_2", ids({328})});
        t.push_back({0, "DALINor_DeviceSettings", ids({335})});
        t.push_back({0, "DALICircadian_DeviceSettings", ids({338})});
        t.push_back({0, "DALIXY_DeviceSettings", ids({343, 344, 351})});
        t.push_back({0, "DALIJalousie_DeviceSettings", ids({348})});
        // Id 390 belongs here, but 391 to 402 have already gone to the bus settings row at the
        // top. An id in a hole, such as 389 with class 0, matches no row and gets the fallback
        // class.
        t.push_back({0, "DALI2DimmerDeviceSettings",
                     {{359, 375}, {378, 379}, {385, 388}, {390, 390}, {406, 406}, {445, 449}, {460, 460},
                      {466, 467}, {469, 471}}});
        t.push_back({0, "DT6_Vor2Ezir_DeviceSettings", ids({415})});
        t.push_back({0, "ZeraDaliSocket_DeviceSettings", ids({427})});
        t.push_back({0, "DALI2_PD_DeviceSettings", ids({438})});
        t.push_back({0, "DALI2_0_10V_DeviceSettings", ids({439})});
        t.push_back({0, "DALIExpanderMini_DeviceSettings", ids({440})});
        t.push_back({0, "DALI2_Radio_DeviceSettings", ids({442})});
        t.push_back({0, "DALI2_RM_DeviceSettings", ids({443, 455, 475, 482, 483, 485, 486})});
        t.push_back({0, "DT8_to_DT6_DeviceSettings", ids({454})});
        t.push_back({0, "DALI2_Jalousie_DeviceSettings", ids({459})});
        t.push_back({0, "VavezeZazoDeviceSettings", ids({405})});
        // A row for the plain class is not the same as leaving the id to the fallback: a matched
        // row gives this class even when multichannel_part is set.
        t.push_back({0, "BaseClass0_DeviceSettings", ids({346})});
        t.push_back({0, "BaseClass0_DeviceSettings", ids({261, 274}), INT32_MIN, 0x2FF});
        // Korrel classes 4, 5 and 6.
        t.push_back({4, "DALIQV_DeviceSettings", ids({5, 6, 7})});
        // Must stay ahead of the next row, which has the same ids and no firmware limit. Id 2 with
        // firmware 0x400 stops here, with 0x3FF it goes on to DALITouchDeviceSettings; in the
        // opposite order this row would never be reached.
        t.push_back({5, "DALITouchBT40DeviceSettings", ids({2, 9}), 0x400});
        t.push_back({5, "DALITouchDeviceSettings", ids({2, 9})});
        t.push_back({5, "DALIZR_DeviceSettings", ids({4})});
        t.push_back({5, "DALISwitch_DeviceSettings", ids({5, 6, 8, 10})});
        t.push_back({5, "ZephalReceiver_DeviceSettings", ids({7})});
        t.push_back({5, "_3x0_10v_DALI_DeviceSettings", ids({11})});
        t.push_back({5, "DALICorridorModule_DeviceSettings", ids({12, 14})});
        t.push_back({5, "DALIDaylight_DeviceSettings", ids({13})});
        t.push_back({5, "DALI_LCD_DeviceSettings", ids({33})});
        // Ids repeat between classes: id 2 is a switch class here but a touch class under class 5.
        t.push_back({6, "DALISwitch_DeviceSettings", ids({1, 2})});
        // DALI-2 control devices.
        t.push_back({257, "BaseDALI2ControlDeviceSettings", ids({244, 245, 420})});
        t.push_back({257, "DALIQV2_DeviceSettings", ids({412})});
        t.push_back({257, "DALI2PS_DeviceSettings", ids({355})});
        t.push_back({257, "BaseDALI2DeviceSettings", ids({356, 357, 358})});
        t.push_back({257, "DALI2ZR4LDeviceSettings_2", ids({376, 380, 382})});
        t.push_back({257, "DALIZR_NFCDeviceSettings", ids({383, 411, 433, 435, 456, 457, 478, 487})});
        t.push_back({257, "DALIROT_DeviceSettings", ids({384, 408})});
        t.push_back({257, "DALITP2_DeviceSettings", ids({413, 468})});
        t.push_back({257, "DALISoftstart_DeviceSettings", ids({414})});
        t.push_back({257, "DALI_JT_DeviceSettings", ids({417})});
        t.push_back({257, "DALI2_QVW_DeviceSettings", ids({426, 477})});
        t.push_back({257, "ZephalBT5_Grp_Trm_DeviceSettings", ids({428, 462})});
        t.push_back({257, "ZephalBT5_Grp_Rcv_DeviceSettings", ids({429, 463, 464})});
        t.push_back({257, "DALIROTNFCBtn_DeviceSettings", ids({430})});
        t.push_back({257, "DALIQV_Air_DeviceSettings", ids({431, 432, 481})});
        t.push_back({257, "DALI2Sequencer_DeviceSettings", ids({434})});
        t.push_back({257, "DUZUDualDALI_DeviceSettings", ids({437})});
        t.push_back({257, "Zephal2Bridge_DeviceSettings", ids({441, 453})});
        t.push_back({257, "DALI2_ECOSensor_DeviceSettings", ids({451})});
        t.push_back({257, "Doviza_C31_controller_DeviceSettings", ids({452})});
        t.push_back({257, "DALI2_PSRTC_DeviceSettings", ids({461})});
        t.push_back({257, "DALI2_EM_Guard_DeviceSettings", ids({472})});
        t.push_back({257, "DALI2_ROT_NFC_Nvt_DeviceSettings", ids({473})});
        t.push_back({257, "DALI2_RTCSeq_DeviceSettings", ids({474})});
        t.push_back({257, "C0_10V_DALI2_DeviceSettings", ids({476, 488})});
        return t;
    }();
    return rows;
}

// Class, firmware and id must all fit, while one fitting id range is enough.
bool matches(const factory_row& row, int32_t device_class, int32_t type_id, int32_t firmware)
{
    if (row.device_class != any_class && row.device_class != device_class) return false;
    if (firmware < row.min_firmware || firmware > row.max_firmware) return false;
    return std::any_of(row.ids.begin(), row.ids.end(),
                       [&](const id_range& r) { return type_id >= r.first && type_id <= r.last; });
}

// T must be default-constructible and derive from BaseDeviceSettings; the explicit conversion
// makes the lambda return the base pointer.
template <class T>
settings_maker maker_of()
{
    return [] { return std::unique_ptr<BaseDeviceSettings>(std::make_unique<T>()); };
}

}  // namespace

// A name already present gets the new maker in its old place, so each name occurs once and the
// latest registration counts.
void settings_class_registry::add(const std::string& class_name, settings_maker maker)
{
    for (auto& entry : makers_) {
        if (entry.first == class_name) {
            entry.second = std::move(maker);
            return;
        }
    }
    makers_.emplace_back(class_name, std::move(maker));
}

// Searches by exact, case-sensitive name. An unknown name, an empty maker and lack of memory all
// give null, so the caller cannot tell them apart; other exceptions from a maker pass through.
std::unique_ptr<BaseDeviceSettings> settings_class_registry::make(const std::string& class_name) const
{
    for (const auto& entry : makers_) {
        if (entry.first != class_name) continue;
        try {
            return entry.second ? entry.second() : nullptr;
        } catch (const std::bad_alloc&) {
            return nullptr;
        }
    }
    return nullptr;
}

bool settings_class_registry::has(const std::string& class_name) const
{
    return std::any_of(makers_.begin(), makers_.end(), [&](const auto& e) { return e.first == class_name; });
}

// Created empty on first use: until register_settings_classes has run on it, make returns null for
// every name.
settings_class_registry& settings_classes()
{
    static settings_class_registry registry;
    return registry;
}

// The key is the pair of names, so one old class can have converters to several new ones. Adding a
// pair again replaces its function.
void settings_converter_registry::add(const std::string& old_class, const std::string& new_class,
                                      settings_converter convert)
{
    for (entry& e : entries_)
        if (e.old_class == old_class && e.new_class == new_class) {
            e.convert = std::move(convert);
            return;
        }
    entries_.push_back({old_class, new_class, std::move(convert)});
}

bool settings_converter_registry::has(const std::string& old_class, const std::string& new_class) const
{
    return std::any_of(entries_.begin(), entries_.end(),
                       [&](const entry& e) { return e.old_class == old_class && e.new_class == new_class; });
}

// Returns null when no usable entry has the pair of names, when memory runs out or when the
// converter itself gives null. The old settings are only read and stay with the caller.
std::unique_ptr<BaseDeviceSettings> settings_converter_registry::convert(const CDALIDevice& device,
                                                                         const BaseDeviceSettings& old,
                                                                         const std::string& new_class,
                                                                         int conversion_mode) const
{
    // This is the name of the object's own runtime class, so a converter registered for a base
    // class is not found for a derived class that has a runtime class of its own.
    const std::string old_class = old.GetRuntimeClass()->m_lpszClassName;
    for (const entry& e : entries_) {
        if (e.old_class != old_class || e.new_class != new_class || !e.convert) continue;
        try {
            return e.convert(device, old, conversion_mode);
        } catch (const std::bad_alloc&) {
            return nullptr;
        }
    }
    return nullptr;
}

settings_converter_registry& settings_converters()
{
    static settings_converter_registry registry;
    return registry;
}

// The lambda captures nothing and fetches the registry on each call, so converters added after
// this has run are found too.
void install_settings_conversion()
{
    persistence_hooks().convert_settings = [](const CDALIDevice& device, const BaseDeviceSettings& old,
                                              std::string_view new_class, int conversion_mode) {
        return settings_converters().convert(device, old, std::string(new_class), conversion_mode);
    };
}

// Makers go into the registry passed in, but the conversions at the end go to the process-wide
// settings_converters(), whichever registry that is.
void register_settings_classes(settings_class_registry& registry)
{
    registry.add("BaseClass0_DeviceSettings", maker_of<BaseClass0_DeviceSettings>());
    registry.add("BaseDALI2ControlDeviceSettings", maker_of<BaseDALI2ControlDeviceSettings>());
    registry.add("BaseDALI2DeviceSettings", maker_of<BaseDALI2DeviceSettings>());
    registry.add("BaseDALI2Gear_DeviceSettings", maker_of<BaseDALI2Gear_DeviceSettings>());
    registry.add("DALIPD_DeviceSettings", maker_of<DALIPD_DeviceSettings>());
    registry.add("DALINor_DeviceSettings", maker_of<DALINor_DeviceSettings>());
    registry.add("DALITouchDeviceSettings", maker_of<DALITouchDeviceSettings>());
    registry.add("Expander_DeviceSettings", maker_of<Expander_DeviceSettings>());
    register_plain_gear_settings(registry);
    registry.add("DALI2_Radio_DeviceSettings", maker_of<DALI2_Radio_DeviceSettings>());
    register_vaveze_zazo_settings(registry);
    register_dali2_dimmer_settings(registry);
    register_plain_gear_conversions(settings_converters());
}

namespace {

// A converter from the plain DALI-1 gear settings to a class that has a
// constructor from them.
template <class T>
settings_converter from_plain_gear()
{
    return [](const CDALIDevice&, const BaseDeviceSettings& old, int) -> std::unique_ptr<BaseDeviceSettings> {
        // The parameter has only the base type, so the cast checks it; settings of another class
        // make the conversion give null.
        const auto* plain = dynamic_cast<const BaseClass0_DeviceSettings*>(&old);
        if (!plain) return nullptr;
        return std::make_unique<T>(*plain);
    };
}

}  // namespace

// Each target class needs a constructor from BaseClass0_DeviceSettings, which from_plain_gear
// calls. The entries work one way only, away from the plain settings.
void register_plain_gear_conversions(settings_converter_registry& converters)
{
    // Files from before these families had classes of their own hold their
    // devices with the plain DALI-1 gear settings; the device model
    // converts them on load.
    converters.add("BaseClass0_DeviceSettings", "DALIPD_DeviceSettings", from_plain_gear<DALIPD_DeviceSettings>());
    converters.add("BaseClass0_DeviceSettings", "Expander_DeviceSettings", from_plain_gear<Expander_DeviceSettings>());
    converters.add("BaseClass0_DeviceSettings", "VavezeZazoDeviceSettings",
                   from_plain_gear<VavezeZazoDeviceSettings>());
}

// The first matching row decides. Without one, control gear gets one of two general classes and
// any other class an empty string: class 5 with id 3 gives "". multichannel_part therefore counts
// only for control gear that no row covers.
std::string device_settings_class_name(int32_t device_class, int32_t type_id, int32_t firmware,
                                       bool multichannel_part)
{
    for (const factory_row& row : factory_table())
        if (matches(row, device_class, type_id, firmware)) return row.class_name;
    // Before :: the language looks up only scope names, so the second device_class is not the
    // parameter.
    if (device_class == device_class::control_gear)
        return multichannel_part ? "MultiChannelDimmer_DeviceSettings" : "BaseClass0_DeviceSettings";
    return {};
}

std::string device_settings_class_name(const CDALIDevice& device)
{
    return device_settings_class_name(device.device_class, device.type, device.firmware,
                                      device.device_class == device_class::control_gear &&
                                          device.is_multichannel_composite());
}

// Null means either that the device has no settings class or that its class has no maker. The new
// object holds its default values; the device only decides the class.
std::unique_ptr<BaseDeviceSettings> create_device_settings(const CDALIDevice& device)
{
    const std::string name = device_settings_class_name(device);
    if (name.empty()) return nullptr;
    return settings_classes().make(name);
}

// Accepts a null device, and the shared_ptr takes over ownership of the object created.
std::shared_ptr<BaseDeviceSettings> create_device_settings_shared(const std::shared_ptr<CDALIDevice>& device)
{
    if (!device) return nullptr;
    return create_device_settings(*device);
}

// Lists what device_settings_class_name can return, each name once. The two fallback names go in
// first, because MultiChannelDimmer_DeviceSettings stands in no row; DALISwitch_DeviceSettings,
// with rows for classes 5 and 6, is taken once.
std::vector<std::string> settings_factory_class_names()
{
    std::vector<std::string> names{"MultiChannelDimmer_DeviceSettings", "BaseClass0_DeviceSettings"};
    for (const factory_row& row : factory_table())
        if (std::find(names.begin(), names.end(), row.class_name) == names.end()) names.push_back(row.class_name);
    return names;
}

// Gives the factory's names that have no entry in the registry, for which make would return null.
// An empty result means that table and fallback are both covered; converters are not checked.
std::vector<std::string> unregistered_settings_class_names(const settings_class_registry& registry)
{
    std::vector<std::string> open;
    for (const std::string& name : settings_factory_class_names())
        if (!registry.has(name)) open.push_back(name);
    return open;
}
