/*
 * Keeps the settings of a DALI-2 LED dimmer: the common DALI-2 part, the memory banks 2, 3, 5, 9,
 * 10 and 11, and optional parts for device types 7 (relay) and 8 (colour). Loading and XML import
 * both end in an object that is either fully updated or put back, working through a saved or a
 * separate copy. Old records kept colours and switching thresholds in the parameter cells, and
 * load turns those into the type 8 and type 7 parts. The later functions give the CSV record for
 * the device list and pack bank cells into addresses, flags and scene times.
 */
#include "configurator/settings/dali2_dimmer_settings.h"

#include <bit>

#include <algorithm>
#include <cmath>

#include <pugixml.hpp>

#include <stdexcept>

#include "configurator/model/csv_data.h"
#include "configurator/model/dali_device.h"
#include "configurator/model/device_names.h"
#include "configurator/model/settings_import_device.h"
#include "configurator/settings/cell_image_xml.h"
#include "configurator/settings/extension_settings.h"
#include "configurator/settings/settings_factory.h"
#include "configurator/settings/settings_features.h"
#include "configurator/settings/settings_record.h"
#include "configurator/settings/settings_texts.h"

DALI_IMPLEMENT_SERIAL(DALI2DimmerDeviceSettings, "DALI2DimmerDeviceSettings",
                      platform::VERSIONABLE_SCHEMA | DALI2DimmerDeviceSettings::record_version)

namespace {

constexpr uint8_t colour_operating_mode = 0x92;
// The switching thresholds of records before version 6.
constexpr unsigned legacy_dt7_cells = 54;
// The cells a short-address change makes stale.
constexpr unsigned part_cells_first = 33, part_cells_count = 8;

// Records before version 5 kept the colours in the parameter cells; the
// colour part is built from them (none when they hold no colour).
std::shared_ptr<DALIDT8_DeviceSettings> legacy_colour_settings(const DALIDataArray<dali2_parameter_cells>& p)
{
    using d8 = DALIDT8_DeviceSettings;
    // The two readers below call value() on the cells, so a has() test must come before each use
    // of them.
    const auto has = [&](unsigned first, unsigned count) { return p.has_values(first, count); };
    const auto byte = [&](unsigned c) { return p.cells[c].value(); };
    // Words are little-endian: cells 0x72 and 0x01 give 0x0172, a colour temperature of 370 mirek.
    const auto word = [&](unsigned c) { return static_cast<uint16_t>(byte(c) | byte(c + 1) << 8); };
    d8 t;
    bool rgbw = false, rgb = false, tc = false, any = false;
    // One colour: Tc from its word, else RGBW or RGB from its channel cells.
    using cells_t = DALI2DimmerDeviceSettings::legacy_colour_cells;
    const auto colour = [&](unsigned type_cell, unsigned value_cell, const cells_t& c) {
        // Without a level the entry counts as not stored, and its colour cells are ignored.
        if (!has(c.level, 1)) return;
        // Colour temperature wins when an entry has both this word and channel cells.
        if (has(c.tc, 2)) {
            t.parameters.set(type_cell, 0x20);
            t.parameters.set_u16_le(value_cell, word(c.tc));
            tc = any = true;
            return;
        }
        if (!has(c.r, 1) || !has(c.g, 1) || !has(c.b, 1)) return;
        const bool with_white = has(c.w, 1);
        // A missing white becomes 255, as do the last two channels, which the old cells did not
        // have. The flags rgbw and rgb record which kind was seen, because the features below
        // depend on it.
        const uint8_t bytes[6] = {byte(c.r), byte(c.g), byte(c.b), with_white ? byte(c.w) : uint8_t{255}, 255, 255};
        t.parameters.set(type_cell, 0x80);
        for (unsigned i = 0; i < 6; ++i) t.parameters.set(value_cell + i, bytes[i]);
        (with_white ? rgbw : rgb) = true;
        any = true;
    };
    colour(d8::power_on_colour_type, d8::power_on_colour_value, DALI2DimmerDeviceSettings::legacy_power_on_colour);
    colour(d8::system_failure_colour_type, d8::system_failure_colour_value,
           DALI2DimmerDeviceSettings::legacy_system_failure_colour);
    // Scene colours lie 12 bytes apart in the colour part, so scene 3 starts 36 bytes after scene
    // 0, although a colour fills at most six of them.
    for (unsigned n = 0; n < 16; ++n)
        colour(d8::scene_colour_types + n, d8::scene_colour_values + 12 * n,
               DALI2DimmerDeviceSettings::legacy_scene_colour(static_cast<uint8_t>(n)));
    // The actual colour follows the same preference, temperature before channels, but has no level
    // cell to test.
    if (has(242, 2)) {
        t.parameters.set_u16_le(d8::actual_colour_value, word(242));
        tc = any = true;
    } else if (has(238, 3)) {
        const bool with_white = has(241, 1);
        const uint8_t bytes[6] = {byte(238), byte(239), byte(240), with_white ? byte(241) : uint8_t{255}, 255, 255};
        for (unsigned i = 0; i < 6; ++i) t.parameters.set(d8::actual_colour_value + i, bytes[i]);
        (with_white ? rgbw : rgb) = true;
        any = true;
    }
    // The four limits are taken together or not at all; one missing cell among the eight drops
    // them.
    if (has(244, 8)) {
        t.set_tc_physical_coolest(word(244));
        t.set_tc_physical_warmest(word(246));
        t.set_tc_coolest(word(248));
        t.set_tc_warmest(word(250));
        tc = any = true;
    }
    // A null result means that the dimmer gets no colour part, which differs from an empty one in
    // comparison, storing and export.
    if (!any) return nullptr;
    const auto assign = [&](uint8_t features, std::array<uint8_t, 6> colours) {
        t.set_colour_type_features(features);
        for (unsigned i = 0; i < 6; ++i) t.parameters.set(d8::channel_assignment + i, colours[i]);
    };
    // One entry with white makes the whole device four-channel, and temperature decides only when
    // no channel colour was found. The upper three bits of the features hold the number of
    // channels (0x80 is 4, 0x60 is 3) and bit 1 stands for colour temperature. In the assignment
    // 255 marks an unused output.
    if (rgbw) assign(0x80, {1, 2, 3, 4, 255, 255});
    else if (rgb) assign(0x60, {1, 2, 3, 255, 255, 255});
    else if (tc) assign(0x02, {1, 2, 255, 255, 255, 255});
    return std::make_shared<d8>(t);
}

// Makes a separate object, so that two settings do not share an extension part; a null pointer
// stays null.
template <class T>
std::shared_ptr<T> copy_of(const std::shared_ptr<T>& p)
{
    return p ? std::make_shared<T>(*p) : nullptr;
}

}  // namespace

DALI2DimmerDeviceSettings::DALI2DimmerDeviceSettings() { create_banks(); }

DALI2DimmerDeviceSettings::DALI2DimmerDeviceSettings(const DALI2DimmerDeviceSettings& other)
    : BaseDALI2DeviceSettings(other)
{
    // The base copy has just made a plain bank 0. Without this call get_led_dimmer_bank0 would
    // throw for every copied dimmer.
    create_banks();
    copy_dimmer_part(other);
}

// Takes over the common part alone. The further banks and the extension parts stay as they are in
// a new object.
DALI2DimmerDeviceSettings::DALI2DimmerDeviceSettings(const BaseDALI2DeviceSettings& other)
    : BaseDALI2DeviceSettings(other)
{
    create_banks();
}

DALI2DimmerDeviceSettings& DALI2DimmerDeviceSettings::operator=(const DALI2DimmerDeviceSettings& other)
{
    if (this == &other) return *this;
    // create_banks is not needed here, because the base writes into the existing bank 0 and leaves
    // that object in place.
    BaseDALI2DeviceSettings::operator=(other);
    copy_dimmer_part(other);
    return *this;
}

DALI2DimmerDeviceSettings::~DALI2DimmerDeviceSettings() = default;

// Calling it again changes nothing once the class is right. When it does replace bank 0, a pointer
// obtained earlier still refers to the old object.
void DALI2DimmerDeviceSettings::create_banks()
{
    // Bank 0 is always the dimmer's class; it takes over what was there.
    if (!bank0 || !dynamic_cast<DALI2LedDimmerBank0*>(bank0.get()))
        bank0 = bank0 ? std::make_shared<DALI2LedDimmerBank0>(*bank0) : std::make_shared<DALI2LedDimmerBank0>();
}

void DALI2DimmerDeviceSettings::copy_dimmer_part(const DALI2DimmerDeviceSettings& other)
{
    // The images stay this object's own (pages and sibling parts may hold them).
    if (bank2 != other.bank2) *bank2 = *other.bank2;
    // The comparisons are between pointers, not contents: an image shared by both objects needs no
    // copy. Both sides must hold a bank, since the pointers are dereferenced unchecked.
    if (bank3 != other.bank3) *bank3 = *other.bank3;
    if (bank5 != other.bank5) *bank5 = *other.bank5;
    if (bank9 != other.bank9) *bank9 = *other.bank9;
    bank10 = other.bank10;
    if (bank11 != other.bank11) *bank11 = *other.bank11;
    // Unlike the banks, the extension parts are replaced by new objects. A raw pointer from
    // get_or_create_dt8 or get_or_create_dt7 must not be used after an assignment, which includes
    // a successful import_xml.
    dt8 = copy_of(other.dt8);
    dt7 = copy_of(other.dt7);
}

DALI2LedDimmerBank0& DALI2DimmerDeviceSettings::get_led_dimmer_bank0()
{
    // bank0 is a public pointer to the general class and can be exchanged from outside, so the
    // class is checked on each call.
    auto* b = dynamic_cast<DALI2LedDimmerBank0*>(bank0.get());
    if (!b) throw std::runtime_error("incorrect bank0 type");
    return *b;
}

const DALI2LedDimmerBank0& DALI2DimmerDeviceSettings::get_led_dimmer_bank0() const
{
    const auto* b = dynamic_cast<const DALI2LedDimmerBank0*>(bank0.get());
    if (!b) throw std::runtime_error("incorrect bank0 type");
    return *b;
}

bool DALI2DimmerDeviceSettings::is_channel_short_address(uint8_t short_address) const
{
    if (short_address >= 64 || !bank0 || !bank2) return false;
    // The count comes from the device's image and may be any byte or absent. The limit keeps the
    // loop within the channel address cells, and an absent count means no channels.
    const unsigned n = std::min<unsigned>(bank0->cells[DALI2LedDimmerBank0::channel_count_cell].value_or(0),
                                          DALI2LedDevsetBank::channels);
    for (unsigned c = 0; c < n; ++c) {
        // Only a cell of the form 2a + 1 (a < 64) names an address: the
        // channel takes the frames of that command byte. Any other byte (an
        // even one, or 0x80 and above) is no address, and a channel off in
        // the mask takes no frame at all.
        const optional_byte cell = bank2->cells[DALI2LedDevsetBank::channel_address_cell + c];
        // Short address 5 matches the cell value 11.
        if (cell.has_value() && cell.value() == short_address * 2 + 1 && bank2->is_channel_enabled(c)) return true;
    }
    return false;
}

DALI2MemoryBank* DALI2DimmerDeviceSettings::member_bank(uint8_t number)
{
    // as_const selects the const overload below; without it this function would call itself
    // without end. Casting the const away is allowed because the call came through a non-const
    // object.
    return const_cast<DALI2MemoryBank*>(std::as_const(*this).member_bank(number));
}

const DALI2MemoryBank* DALI2DimmerDeviceSettings::member_bank(uint8_t number) const
{
    switch (number) {
    case 0: return bank0.get();
    case 1: return bank1.get();
    case 2: return bank2.get();
    case 3: return bank3.get();
    case 5: return bank5.get();
    case 9: return bank9.get();
    case 10: return &bank10;
    case 11: return bank11.get();
    // Numbers without a member here, such as 4 or 6, give null, so callers must test the result.
    default: return nullptr;
    }
}

bool DALI2_AnalogDimmerConfig_Bank::has_channel_config(uint8_t channel) const
{
    // All three cells of the channel must be present. get_channel_config reads absent cells as 0,
    // so this test is what tells an unread channel from one set to zero.
    return channel < 2 && has_values(analog_channel_base(channel), 3);
}

analog_channel_config DALI2_AnalogDimmerConfig_Bank::get_channel_config(uint8_t channel) const
{
    if (channel >= 2) return {};
    const unsigned b = analog_channel_base(channel);
    analog_channel_config c;
    // The voltage counts in quarter volts and the current in steps of 10 mA: a voltage cell of 96
    // gives 24 V and a current cell of 35 gives 0.35 A.
    c.voltage_v = cells[b + 1].value_or(0) * 0.25;
    c.current_a = cells[b].value_or(0) * 10 / 1000.0;
    c.constant_voltage = (cells[b + 2].value_or(0) & 0x80) != 0;
    return c;
}

DALI2DimmerDeviceSettings::legacy_colour_cells DALI2DimmerDeviceSettings::legacy_scene_colour(uint8_t scene)
{
    // The scene number is cut to 0..15, so 16 means scene 0. Scene 3 has its level in cell 33, its
    // channels in cells 81, 97, 113 and 129, and its two-byte values from cells 148, 180 and 212.
    // The last three advance by two per scene because they are words.
    const unsigned n = scene & 15u;
    return {30 + n, 78 + n, 94 + n, 110 + n, 126 + n, 142 + 2 * n, 174 + 2 * n, 206 + 2 * n};
}

std::optional<bool> DALI2DimmerDeviceSettings::find_legacy_colour(const legacy_colour_cells& c,
                                                                  legacy_colour_kind kind) const
{
    const auto has = [&](unsigned first, unsigned count) { return parameters.has_values(first, count); };
    // There are three answers: no value when the entry has no level, false when the level is there
    // but not this kind of colour, and true when both are. has_legacy_colour folds the first two
    // into false.
    if (!has(c.level, 1)) return std::nullopt;
    switch (kind) {
    case legacy_colour_kind::tc: return has(c.tc, 2);
    case legacy_colour_kind::xy: return has(c.x, 2) && has(c.y, 2);
    case legacy_colour_kind::rgb: return has(c.r, 1) && has(c.g, 1) && has(c.b, 1);
    case legacy_colour_kind::rgbw: return has(c.r, 1) && has(c.g, 1) && has(c.b, 1) && has(c.w, 1);
    }
    // Reached only for a kind outside the enumeration.
    return false;
}

bool DALI2DimmerDeviceSettings::has_legacy_colour(const legacy_colour_cells& c, legacy_colour_kind kind) const
{
    return find_legacy_colour(c, kind).value_or(false);
}

uint16_t DALI2DimmerDeviceSettings::legacy_tc(const legacy_colour_cells& c) const
{
    // Absent cells count as 0, so a result of 0 does not show that a temperature is stored; ask
    // has_legacy_colour first.
    return static_cast<uint16_t>(parameters.cells[c.tc].value_or(0) | parameters.cells[c.tc + 1].value_or(0) << 8);
}

uint32_t DALI2DimmerDeviceSettings::legacy_rgb(const legacy_colour_cells& c) const
{
    const auto at = [&](unsigned cell) { return static_cast<uint32_t>(parameters.cells[cell].value_or(0)); };
    // Red sits in the lowest byte: red 255, green 128 and blue 0 give 0x0080FF, not the usual
    // RRGGBB order.
    return at(c.r) | at(c.g) << 8 | at(c.b) << 16;
}

uint32_t DALI2DimmerDeviceSettings::legacy_rgbw(const legacy_colour_cells& c) const
{
    // White goes into the top byte. An absent white is 0 here, whereas the conversion of old
    // records puts 255 for it.
    return legacy_rgb(c) | static_cast<uint32_t>(parameters.cells[c.w].value_or(0)) << 24;
}

uint32_t DALI2DimmerDeviceSettings::legacy_actual_rgb() const
{
    // The zeros fill places that legacy_rgb does not read. The actual colour has no level cell, so
    // find_legacy_colour cannot be used with this list.
    return legacy_rgb({0, 238, 239, 240, 241, 0, 0, 242});
}

uint32_t DALI2DimmerDeviceSettings::legacy_actual_rgbw() const
{
    return legacy_rgbw({0, 238, 239, 240, 241, 0, 0, 242});
}

// Creating the part has lasting effects: it is stored, exported and counted in comparison even
// while empty. Code that just wants to know whether there is one should test dt7 itself.
DT7_DeviceSettings* DALI2DimmerDeviceSettings::get_or_create_dt7()
{
    if (!dt7) dt7 = std::make_shared<DT7_DeviceSettings>();
    return dt7.get();
}

DALIDT8_DeviceSettings* DALI2DimmerDeviceSettings::get_or_create_dt8()
{
    if (!dt8) dt8 = std::make_shared<DALIDT8_DeviceSettings>();
    return dt8.get();
}

void DALI2DimmerDeviceSettings::Serialize(platform::CArchive& ar)
{
    if (ar.IsStoring()) {
        BaseDALI2DeviceSettings::Serialize(ar);
        // This version belongs to the dimmer part alone; the base has written its own before it.
        // The order of the writes below must match the reads in load.
        ar.write_u32(record_version);
        bank2->Serialize(ar);
        bank3->Serialize(ar);
        bank5->Serialize(ar);
        bank9->Serialize(ar);
        // The flag tells the reader whether a part follows, since an absent part writes nothing
        // else.
        ar.write_u32(dt8 ? 1 : 0);
        if (dt8) dt8->Serialize(ar);
        ar.write_u32(dt7 ? 1 : 0);
        if (dt7) dt7->Serialize(ar);
        // Banks 10 and 11 stand after the extension parts because they belong to the later record
        // versions 7 and 8, which add to the end.
        bank10.Serialize(ar);
        bank11->Serialize(ar);
        return;
    }
    // A record that breaks off anywhere leaves the object as it was.
    const DALI2DimmerDeviceSettings saved(*this);
    // load keeps its own part in locals, but the base part is already taken over when the dimmer's
    // version is read. Restoring the saved object undoes that as well, and the exception still
    // reaches the caller.
    try {
        load(ar);
    } catch (...) {
        *this = saved;
        throw;
    }
}

void DALI2DimmerDeviceSettings::load(platform::CArchive& ar)
{
    // Must come first, also because the conversions of old records below read the parameter cells
    // that it fills.
    BaseDALI2DeviceSettings::Serialize(ar);
    const uint32_t version = ar.read_u32();
    if (version > record_version) throw platform::CUserException(platform::file_newer_version_text_id);
    DALI2LedDevsetBank b2;
    DALI2ColorDimBank b3;
    DALI2Vor2EzirBank b5;
    DALI2LEDCalibrationBank b9;
    DALI2DimmerExtendedScenesBank b10;
    DALI2_AnalogDimmerConfig_Bank b11;
    std::shared_ptr<DALIDT8_DeviceSettings> next_dt8;
    std::shared_ptr<DT7_DeviceSettings> next_dt7;
    // Bank 2 is in every version. Version 2 adds bank 3, version 3 bank 5, version 4 bank 9,
    // version 5 the colour part, version 6 the relay part, version 7 bank 10 and version 8 bank
    // 11. A new part needs a higher record_version and a test of the same kind at the end.
    b2.Serialize(ar);
    if (version >= 2) b3.Serialize(ar);
    if (version >= 3) b5.Serialize(ar);
    if (version >= 4) b9.Serialize(ar);
    if (version >= 5) {
        if (ar.read_u32() != 0) {
            next_dt8 = std::make_shared<DALIDT8_DeviceSettings>();
            next_dt8->Serialize(ar);
        }
    } else {
        next_dt8 = legacy_colour_settings(parameters);
    }
    if (version >= 6) {
        if (ar.read_u32() != 0) {
            next_dt7 = std::make_shared<DT7_DeviceSettings>();
            next_dt7->Serialize(ar);
        }
        if (version >= 7) b10.Serialize(ar);
        if (version >= 8) b11.Serialize(ar);
    } else {
        // Before version 6 the four thresholds lie in cells 54..57. One present cell is enough to
        // create the relay part; the absent ones stay absent in it.
        DT7_DeviceSettings thresholds;
        bool any = false;
        for (unsigned i = 0; i < 4; ++i) {
            if (!parameters.cells[legacy_dt7_cells + i].has_value()) continue;
            thresholds.set_cell(DT7_DeviceSettings::upswon + i, parameters.cells[legacy_dt7_cells + i].value());
            any = true;
        }
        if (any) next_dt7 = std::make_shared<DT7_DeviceSettings>(thresholds);
    }
    // The images keep their numbers whatever the record said.
    const auto take = [](DALI2MemoryBank& into, const DALI2MemoryBank& from) {
        into.cells = from.cells;
    };
    // From here on nothing is read any more. A bank that an older record lacks gets the cells of a
    // newly made bank, so no values from before the load remain in it.
    take(*bank2, b2);
    take(*bank3, b3);
    take(*bank5, b5);
    take(*bank9, b9);
    take(bank10, b10);
    take(*bank11, b11);
    dt8 = std::move(next_dt8);
    dt7 = std::move(next_dt7);
}

std::unique_ptr<BaseDeviceSettings> DALI2DimmerDeviceSettings::clone() const
{
    return settings_record::copy_or_nothing(*this);
}

bool DALI2DimmerDeviceSettings::assign(const BaseDeviceSettings& other)
{
    return settings_record::assign_same_class(*this, other);
}

void DALI2DimmerDeviceSettings::set_groups(uint32_t mask)
{
    uint32_t previous = 0;
    // The old mask has to be collected before the base overwrites cells 0..3. get_groups would
    // give nothing if a cell were absent; here absent cells count as 0, so after this call
    // previous_groups has a value even when the groups were never read.
    for (unsigned i = 0; i < 4; ++i) previous |= uint32_t{parameters.cells[i].value_or(0)} << (8 * i);
    set_parameter_u32(previous_groups_cell, previous);
    BaseDALI2DeviceSettings::set_groups(mask);
}

std::optional<uint32_t> DALI2DimmerDeviceSettings::previous_groups() const
{
    if (!has_parameters(previous_groups_cell, 4)) return std::nullopt;
    return get_parameter_u32(previous_groups_cell);
}

bool DALI2DimmerDeviceSettings::is_read_required() const
{
    if (BaseDALI2DeviceSettings::is_read_required()) return true;
    const optional_byte mode = bank2->cells[4];
    // An outstanding read of the colour part counts only while cell 4 of bank 2 holds the colour
    // operating mode. In another mode, or with that cell absent, it is ignored.
    return dt8 && mode.has_value() && mode.value() == colour_operating_mode && dt8->is_read_required();
}

void DALI2DimmerDeviceSettings::clear_read_required()
{
    BaseDALI2DeviceSettings::clear_read_required();
    // Cleared whatever the operating mode is; otherwise an old flag would come to light when the
    // mode changes to colour.
    if (dt8) dt8->clear_read_required();
}

void DALI2DimmerDeviceSettings::export_xml(pugi::xml_node node) const
{
    // The base must run first, because it creates the bank list that the next step looks for and
    // extends.
    BaseDALI2DeviceSettings::export_xml(node);
    if (pugi::xml_node bank_list = node.child("dali-memory-banks")) {
        for (const DALI2MemoryBank* b : {static_cast<const DALI2MemoryBank*>(bank2.get()),
                                         static_cast<const DALI2MemoryBank*>(bank3.get()),
                                         static_cast<const DALI2MemoryBank*>(bank5.get()),
                                         static_cast<const DALI2MemoryBank*>(bank9.get()),
                                         static_cast<const DALI2MemoryBank*>(&bank10),
                                         static_cast<const DALI2MemoryBank*>(bank11.get())})
            write_bank_xml(bank_list.append_child("bank"), *b);
    }
    // The element is created with the first extension part, so a dimmer without any leaves no
    // empty dt-parameters behind. import_xml finds the parts again by their attribute n.
    pugi::xml_node dt_parameters;
    const auto extension = [&](const BaseDeviceSettings* ext, int n) {
        if (!ext) return;
        if (!dt_parameters) dt_parameters = node.append_child("dt-parameters");
        pugi::xml_node dev_type = dt_parameters.append_child("dev-type");
        xml_append_int_attribute(dev_type, "n", n);
        ext->export_xml(dev_type);
    };
    extension(dt7.get(), 7);
    extension(dt8.get(), 8);
}

namespace {

constexpr int reset_behaviour_feature = 6, extended_scenes_feature = 9;

bool is_cold_warm_white(const CDALIDevice& device)
{
    const auto& hook = name_services().is_cw_ww_device;
    // While no hook is installed, no device counts as cold/warm white, and the colour section is
    // neither offered nor imported.
    return hook && hook(device);
}

bool supports_type_7(const CDALIDevice& device)
{
    try {
        return device.supports_device_type(7);
    } catch (const std::exception&) {
        // A device that cannot answer is treated as one without type 7, so that the list of
        // sections can still be built.
        return false;
    }
}

}  // namespace

std::vector<parameter_section> DALI2DimmerDeviceSettings::get_parameter_sections() const
{
    // The sections depend on the device that is the current target of an import; without one the
    // list is empty, and import_xml fails as well.
    const std::shared_ptr<CDALIDevice> device = settings_import_device();
    if (!device) return {};
    std::vector<parameter_section> out{
        {groups_section, settings_string(1227, L"Groups"), false},
        {scenes_section, settings_string(1240, L"Szenen"), true},
        {min_max_section, settings_string(1876, L"Min and Max Levels"), true},
        {power_on_section, settings_string(1241, L"Power On Level"), true},
        {system_failure_section, settings_string(1242, L"System Fail Level"), true},
        {fade_section, settings_string(1877, L"Fade Rate/Time"), true},
        {broadcast_section, settings_string(1924, L"Disable Broadcast commands"), true},
    };
    if (settings_device_supports_feature(device.get(), reset_behaviour_feature))
        out.emplace_back(reset_behavior_section, settings_string(1923, L"Reset behavior"), true);
    // import_xml repeats this test and the next one, so selecting a section has no effect on a
    // device that does not have the part.
    if (is_cold_warm_white(*device)) out.emplace_back(dt8_section, settings_string(1878, L"Colour settings (DT8)"), true);
    if (supports_type_7(*device)) out.emplace_back(dt7_section, settings_string(1879, L"Relay parameters (DT7)"), true);
    return out;
}

bool DALI2DimmerDeviceSettings::import_xml(pugi::xml_node node)
{
    // Runs before the copy next is made, so that what the base has imported is contained in it and
    // survives the final assignment.
    if (!BaseDALI2DeviceSettings::import_xml(node)) return false;
    const std::shared_ptr<CDALIDevice> device = settings_import_device();
    if (!device) return false;
    try {
        // Stays without values when the file has no raw element. The sections copied from it then
        // make their cells absent.
        DALIDataArray<dali2_parameter_cells> raw(0);
        if (const pugi::xml_node raw_element = node.child("device-parameters").child("raw"))
            if (!load_from_xml(raw_element, raw)) return false;
        const pugi::xml_node banks = node.child("dali-memory-banks");
        // Work on a copy: a bank that does not load leaves everything as it was.
        DALI2DimmerDeviceSettings next(*this);
        auto& cells = next.parameters.cells;
        // The dimmer part works with 16 groups, so the upper two cells become 0. They are touched
        // only when the whole mask is present, which keeps an unread mask unread.
        if (next.parameters.has_values(0, 4))
            for (unsigned c = 2; c < 4; ++c) cells[c] = uint8_t{0};
        const bool file_has_groups = static_cast<bool>(node.child("groups"));
        const auto put_groups = [&](uint32_t mask) {
            cells[0] = static_cast<uint8_t>(mask & 0xFF);
            cells[1] = static_cast<uint8_t>((mask >> 8) & 0xFF);
            cells[2] = uint8_t{0};
            cells[3] = uint8_t{0};
        };
        // Without a groups element the mask comes from the raw cells, where an absent cell means
        // no groups. In the opposite case, a groups element but no selection, the mask saved by
        // set_groups is put back; if none was saved, the groups stay as they are.
        if (is_section_selected(groups_section) && !file_has_groups) {
            put_groups(raw.cells[0].value_or(0) | raw.cells[1].value_or(0) << 8);
        } else if (!is_section_selected(groups_section) && file_has_groups) {
            if (const std::optional<uint32_t> before = previous_groups()) put_groups(*before & 0xFFFF);
        }
        // Copies absence too: a cell without a value in the file loses its value here.
        const auto copy = [&](unsigned cell) { cells[cell] = raw.cells[cell]; };
        if (is_section_selected(scenes_section)) {
            // These are the levels of the 16 scenes. Bank 10 goes with them if the device supports
            // extended scenes and the file has the bank; a bank 10 that cannot be loaded fails the
            // whole import.
            for (unsigned c = 30; c <= 45; ++c) copy(c);
            if (settings_device_supports_feature(device.get(), extended_scenes_feature))
                if (const pugi::xml_node b10 = find_bank_element(banks, 10))
                    if (!load_from_xml(b10, next.bank10)) return false;
        }
        // As make_csv_data shows, cell 5 is the physical minimum, 6 the minimum and 7 the maximum
        // level. Below, cell 8 is the fade setting, 9 the power-on and 10 the system failure
        // level.
        if (is_section_selected(min_max_section))
            for (unsigned c : {5u, 6u, 7u}) copy(c);
        if (is_section_selected(fade_section))
            for (unsigned c : {8u, 15u}) copy(c);
        if (is_section_selected(power_on_section)) copy(9);
        if (is_section_selected(system_failure_section)) copy(10);

        if (const pugi::xml_node b2 = find_bank_element(banks, 2)) {
            DALI2LedDevsetBank file_bank2;
            // Unlike bank 10, a bank 2 that cannot be loaded is passed over and the import goes
            // on.
            if (load_from_xml(b2, file_bank2)) {
                DALI2LedDimmerBank0 file_bank0;
                const pugi::xml_node b0 = find_bank_element(banks, 0);
                const unsigned unit = dimmer_channel_number(*device);
                if (is_section_selected(broadcast_section) && file_bank2.cells[6].has_value() && b0 &&
                    load_from_xml(b0, file_bank0) && file_bank0.cells[26].has_value() && unit - 1 < 8) {
                    // The bit is looked up under the channel of the exported dimmer and stored
                    // under the channel of this one, leaving the other channels alone. With file
                    // mask 0x04 and file channel 2 the bit is set; for unit 1 it is then stored as
                    // 0x01.
                    const bool ignore = channel_bit_set(file_bank2.cells[6].value(), file_bank0.cells[26].value());
                    const uint8_t mask = next.bank2->cells[6].value_or(0);
                    const uint8_t bit = static_cast<uint8_t>(1u << (unit - 1));
                    next.bank2->cells[6] = static_cast<uint8_t>(ignore ? mask | bit : mask & ~bit);
                }
                if (is_section_selected(reset_behavior_section) && file_bank2.cells[7].has_value())
                    next.bank2->cells[7] = file_bank2.cells[7];
            }
        }

        // Returns an empty node when no dev-type has this number, which the callers test before
        // importing.
        const auto dev_type = [&](const char* n) {
            for (pugi::xml_node t = node.child("dt-parameters").child("dev-type"); t; t = t.next_sibling("dev-type"))
                if (std::string_view(t.attribute("n").value()) == n) return t;
            return pugi::xml_node();
        };
        // A colour part must exist already: its supported colour types decide below what may be
        // taken over, and import does not create one.
        if (is_cold_warm_white(*device) && next.dt8 && is_section_selected(dt8_section)) {
            DALIDT8_DeviceSettings file;
            const pugi::xml_node element = dev_type("8");
            if (element && file.import_xml(element)) {
                bool any = false;
                for (const optional_byte& c : file.parameters.cells) any = any || c.has_value();
                if (any) {
                    using dt8 = DALIDT8_DeviceSettings;
                    const auto take_colour = [&](size_t type_cell, size_t value_cell) {
                        const optional_byte type = file.parameters.get(type_cell);
                        if (!type.has_value()) return;
                        // Type 0xFF, no colour, is accepted by any device. A type this device does
                        // not support is skipped, and its previous colour stays.
                        if (type.value() != 0xFF && !next.dt8->supports_colour_type(type.value())) return;
                        next.dt8->parameters.set(type_cell, type.value());
                        // The value bytes are copied with their absence, so no byte of the old
                        // colour remains beside the new type.
                        for (size_t k = 0; k < dt8::colour_value_bytes; ++k)
                            next.dt8->parameters.cells[value_cell + k] = file.parameters.cells[value_cell + k];
                    };
                    for (unsigned n = 0; n < 16; ++n)
                        take_colour(dt8::scene_colour_types + n, dt8::scene_colour_values + dt8::colour_value_bytes * n);
                    take_colour(dt8::power_on_colour_type, dt8::power_on_colour_value);
                    take_colour(dt8::system_failure_colour_type, dt8::system_failure_colour_value);
                    // The four limit words are copied as one block, and only if both devices work
                    // with colour temperature and the file has all eight bytes. This avoids a
                    // mixture of limits from two devices.
                    if (next.dt8->supports_colour_type(0x20) && file.supports_colour_type(0x20) &&
                        file.parameters.has_values(dt8::tc_coolest, 8))
                        for (size_t k = dt8::tc_coolest; k < dt8::tc_coolest + 8; ++k)
                            next.dt8->parameters.cells[k] = file.parameters.cells[k];
                }
            }
        }
        if (supports_type_7(*device) && is_section_selected(dt7_section) && next.dt7) {
            DT7_DeviceSettings file;
            const pugi::xml_node element = dev_type("7");
            if (element && file.import_xml(element)) {
                bool any = false;
                for (const optional_byte& c : file.parameters.cells) any = any || c.has_value();
                // The features are those of this device, not of the file: bit 3 permits setting
                // the four thresholds and bit 4 the hold-off time. The thresholds are taken
                // together or not at all, because they have to fit one another.
                const uint8_t features = next.dt7->parameters.get_or(DT7_DeviceSettings::features, 0);
                if (any && (features & 0x08) && file.parameters.has_values(DT7_DeviceSettings::upswon, 4))
                    for (size_t k = DT7_DeviceSettings::upswon; k < DT7_DeviceSettings::upswon + 4; ++k)
                        next.dt7->parameters.cells[k] = file.parameters.cells[k];
                if (any && (features & 0x10))
                    next.dt7->parameters.cells[DT7_DeviceSettings::hold_off_time] =
                        file.parameters.cells[DT7_DeviceSettings::hold_off_time];
            }
        }
        *this = next;
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

bool DALI2DimmerDeviceSettings::operator==(const DALI2DimmerDeviceSettings& other) const
{
    // Two absent parts are equal, two present ones are compared by content, and a present part
    // differs from an absent one even when it is empty.
    const auto same = [](const auto& a, const auto& b) { return (!a && !b) || (a && b && *a == *b); };
    return BaseDALI2DeviceSettings::operator==(other) && bank2->cells == other.bank2->cells &&
           bank3->cells == other.bank3->cells && bank5->cells == other.bank5->cells &&
           bank9->cells == other.bank9->cells && bank10.cells == other.bank10.cells &&
           bank11->cells == other.bank11->cells && same(dt8, other.dt8) && same(dt7, other.dt7);
}

namespace {

// A colour of the colour part in the device list: colour temperature
// {1, mirek, then no value five times} or RGBWAF {3, R, G, B, W, A, F}, where
// W, A and F count only on four-channel dimmers.
bool dimmer_colour_entry(const DALIDT8_DeviceSettings& dt8, uint8_t type, size_t value_cell, bool four_channels,
                         csv_colour_record& out)
{
    // Callers pass 0xFF for an entry without a colour. For that and for other unlisted types the
    // answer is false and out stays untouched.
    if (type == 0x20) {
        out.type = 1;
        // Filled first, so that the places after the temperature hold the mark for no value.
        out.values.fill(0xFFFF);
        out.values[0] = dt8.parameters.get_u16_le(value_cell, 0xFFFF);
        return true;
    }
    if (type == 0x80) {
        out.type = 3;
        for (size_t i = 0; i < 6; ++i)
            out.values[i] = i < 3 || four_channels ? dt8.parameters.get_or(value_cell + i, 0xFF) : uint16_t{255};
        return true;
    }
    return false;
}

}  // namespace

bool DALI2DimmerDeviceSettings::make_csv_data(CommonCSVData*& out, const uint32_t& index) const
{
    // A dimmer gives exactly one record, so the caller can count index up until it gets false.
    if (index != 0) return false;
    try {
        // The record is held here until it is complete, so an exception frees it and leaves out
        // unchanged. On success the caller receives the plain pointer and with it the ownership.
        auto record = std::make_unique<DALIGearsData>();
        using f = DALIGearsData;
        if (has_parameters(0, 4)) {
            record->groups = get_parameter_u32(0) & 0xFFFF;
            record->set_field_valid(f::groups_field);
        }
        if (has_parameters(30, 16)) {
            for (unsigned n = 0; n < 16; ++n) record->scene_levels[n] = get_parameter(30 + n);
            record->set_field_valid(f::scene_levels_field);
        }
        // Each cell is paired with its field and the id that marks it valid. An absent cell leaves
        // the field unmarked, which distinguishes it from a level of 0.
        const struct {
            unsigned cell;
            uint8_t DALIGearsData::*field;
            int32_t id;
        } levels[] = {{6, &f::min_level, f::min_level_field},
                      {7, &f::max_level, f::max_level_field},
                      {9, &f::power_on_level, f::power_on_level_field},
                      {10, &f::system_failure_level, f::system_failure_level_field},
                      {8, &f::fade, f::fade_field},
                      {5, &f::phys_min_level, f::phys_min_level_field}};
        for (const auto& l : levels) {
            if (!has_parameters(l.cell, 1)) continue;
            (*record).*l.field = get_parameter(l.cell);
            record->set_field_valid(l.id);
        }
        // Cells 46..53 are marked one by one, so the field ids from dt6_values_field on must stay
        // consecutive.
        for (unsigned i = 0; i < 8; ++i) {
            if (!has_parameters(46 + i, 1)) continue;
            record->dt6_values[i] = get_parameter(46 + i);
            record->set_field_valid(f::dt6_values_field + static_cast<int32_t>(i));
        }
        if (has_parameters(power_cell, 4)) {
            // The cells hold thousandths: 1500 becomes 1.5.
            record->power_100 = get_parameter_u32(power_cell) / 1000.0;
            record->set_field_valid(f::power_100_field);
        }
        if (dt8) {
            // Throws when bank 0 has the wrong class; the handler below then turns the whole call
            // into false.
            const optional_byte channels = get_led_dimmer_bank0().cells[DALI2LedDimmerBank0::channel_count_cell];
            if (channels.has_value()) {
                record->channel_count = channels.value();
                record->set_field_valid(f::channel_count_field);
            }
            // An unknown channel count is treated like fewer than four, and white, amber and free
            // colour are given as 255.
            const bool four = channels.has_value() && channels.value() == 4;
            using d8 = DALIDT8_DeviceSettings;
            bool any = false;
            // The operator |= evaluates its right side each time. With || the loop would stop
            // filling scene colours after the first one found.
            for (unsigned n = 0; n < 16; ++n)
                any |= dimmer_colour_entry(*dt8, dt8->get_scene_colour_type(n), d8::scene_colour_values + 12 * n,
                                           four, record->scene_colours[n]);
            if (any) record->set_field_valid(f::scene_colours_field);
            if (dimmer_colour_entry(*dt8, dt8->parameters.get_or(d8::power_on_colour_type, 0xFF),
                                    d8::power_on_colour_value, four, record->power_on_colour))
                record->set_field_valid(f::power_on_colour_field);
            if (dimmer_colour_entry(*dt8, dt8->parameters.get_or(d8::system_failure_colour_type, 0xFF),
                                    d8::system_failure_colour_value, four, record->system_failure_colour))
                record->set_field_valid(f::system_failure_colour_field);
            copy_colour_temperature_limits(*dt8, *record);
        }
        out = record.release();
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

// The bit number may come straight from a bank cell and be as large as 255; anything above 7
// counts as not set.
bool channel_bit_set(uint8_t mask, uint8_t bit) { return bit <= 7 && (mask >> bit & 1) != 0; }

unsigned dimmer_channel_number(const CDALIDevice& device)
{
    // Channels count from 1, and a part index below that becomes 1. import_xml relies on it when
    // it subtracts 1 from this unsigned value.
    return static_cast<unsigned>(std::max(device.part_index(), 1));
}

void forget_dimmer_part_cells(BaseDeviceSettings* settings)
{
    // A null pointer and settings of another class both end here without any change.
    auto* dimmer = dynamic_cast<DALI2DimmerDeviceSettings*>(settings);
    if (!dimmer) return;
    // The cells become absent rather than 0, so nothing takes the old values for current ones, and
    // the flag set next asks for a new read.
    dimmer->parameters.invalidate_range(part_cells_first, part_cells_count);
    dimmer->set_read_required();
}

void register_dali2_dimmer_settings(settings_class_registry& factory)
{
    factory.add("DALI2DimmerDeviceSettings",
                [] { return std::unique_ptr<BaseDeviceSettings>(std::make_unique<DALI2DimmerDeviceSettings>()); });
}

void register_dali2_dimmer_archive_classes(platform::archive_class_registry& archive)
{
    archive.add(DALI2DimmerDeviceSettings::runtime_class);
}

// ---- the banks' accessors

unsigned DALI2LedDevsetBank::enabled_output_count() const
{
    // Counts the set bits: a mask of 0x0B gives three outputs. An absent mask gives 0.
    return cells[5].has_value() ? static_cast<unsigned>(std::popcount(cells[5].value())) : 0u;
}

uint8_t DALI2LedDevsetBank::get_channel_address(unsigned channel) const
{
    if (channel >= channels) return no_address;
    const optional_byte c = cells[channel_address_cell + channel];
    // Must be tested before the shift, which would turn 0xFF into address 63. A regular cell drops
    // its lowest bit: 11 gives address 5.
    if (c.has_value() && c.value() == 0xFF) return no_address;
    return static_cast<uint8_t>((c.value_or(0) >> 1) & 0x3F);
}

void DALI2LedDevsetBank::set_channel_address(unsigned channel, uint8_t address)
{
    if (channel >= channels) return;
    // The inverse of get_channel_address: address 5 is stored as 11 and 63 as 127. Addresses
    // beyond six bits are cut, apart from no_address, which becomes 0xFF.
    cells[channel_address_cell + channel] =
        address == no_address ? uint8_t{0xFF} : static_cast<uint8_t>((address & 0x3F) * 2 + 1);
}

bool DALI2LedDevsetBank::is_channel_enabled(unsigned channel) const
{
    const optional_byte mask = cells[channel_mask_cell];
    // Bit n belongs to channel n. While the mask has not been read, no channel counts as enabled.
    return channel < channels && mask.has_value() && ((mask.value() >> channel) & 1);
}

int DALI2LedDevsetBank::find_channel_by_address(uint8_t address_byte) const
{
    if (!cells[channel_mask_cell].has_value()) return -1;
    // Compares the whole stored byte, so the argument for short address 5 is 11. If two enabled
    // channels have the same address, the lower one is returned.
    for (unsigned n = 0; n < channels; ++n)
        if (is_channel_enabled(n) && cells[channel_address_cell + n] == optional_byte(address_byte))
            return static_cast<int>(n);
    return -1;
}

uint8_t DALI2LedDevsetBank::channel_frame_address(unsigned channel) const
{
    const uint8_t a = get_channel_address(channel);
    // The lowest bit stays clear, which in DALI marks a direct level rather than a command:
    // address 5 gives 10. A channel without an address gets 254, the broadcast form of the same
    // frame.
    return a < 64 ? static_cast<uint8_t>(a * 2) : uint8_t{254};
}

bool DALI2LedDevsetBank::supports_maker_mode(const base_memory_bank& bank0, uint8_t mode)
{
    const optional_byte modes = bank0.cells[DALI2LedDimmerBank0::supported_modes_cell];
    // Bit 0 stands for first_mode, the next bit for the mode after it. The range test has to stand
    // before the shift, which would otherwise get a negative or too large count.
    return mode >= first_mode && mode <= last_mode && modes.has_value() && ((modes.value() >> (mode - first_mode)) & 1);
}

double decode_scene_time(uint8_t code)
{
    // The upper four bits are an exponent of two and the lower four the factor, in tenths of a
    // second: 0x25 is 5 times 4, so 2.0 s. Exponent 15 is read as 14, which limits the result to
    // 24576 s.
    const unsigned e = std::min(code >> 4, 14);
    return double((code & 15u) << e) * 0.1;
}

uint8_t encode_scene_time(double seconds)
{
    if (!(seconds > 0)) return 0;  // also NaN
    const double tenths = seconds * 10.0;
    // Past the largest code the duration is the largest code (cut into four
    // bits it would wrap to a short one).
    if (tenths >= double(15u << 14)) return 0xEF;
    // The nearest code, not the next shorter one: like every physical value
    // this program puts into device units, a duration is rounded to the
    // nearest step and never cut toward zero (3.9 s is 4.0 s, not 3.6 s), so
    // the device keeps the step closest to what the user entered. The
    // exponent is the smallest whose rounded mantissa still fits in four
    // bits.
    unsigned e = 0;
    while (e < 14 && std::lround(tenths / double(1u << e)) >= 16) ++e;
    // For 3.9 s, 39 tenths round to 39, 20 and then 10 for exponents 0, 1 and 2, so the code is
    // 0x2A, 4.0 s. Testing the rounded value matters at the edge: 1.58 s rounds to 16 at exponent
    // 0 and so becomes 0x18, 1.6 s. Durations below 0.05 s give 0.
    const long m = std::min(15L, std::lround(tenths / double(1u << e)));
    return static_cast<uint8_t>(e << 4 | static_cast<unsigned>(m));
}

bool DALI2DimmerExtendedScenesBank::has_record(uint8_t scene) const
{
    return has_values(cell(scene, 0), record_size);
}

bool DALI2DimmerExtendedScenesBank::any_scene_enabled() const
{
    // The records must be complete: one missing cell gives false even if another scene has a mode.
    // The test also makes value() in the loop valid.
    if (!has_values(first_record_cell, last_cell - first_record_cell + 1)) return false;
    for (uint8_t s = 0; s < 16; ++s)
        if (cells[cell(s, 0)].value() >> 5) return true;
    return false;
}

// Takes one field out of a record byte and passes absence on. The first byte holds the mode in
// bits 5..7, the extra flag in bit 4 and the mode value in bits 0..3, so 0x75 means mode 3, flag
// on, value 5.
optional_byte DALI2DimmerExtendedScenesBank::bits(uint8_t scene, uint8_t byte, uint8_t shift, uint8_t mask) const
{
    const optional_byte& c = cells[cell(scene, byte)];
    if (!c.has_value()) return {};
    return static_cast<uint8_t>(c.value() >> shift & mask);
}

void DALI2DimmerExtendedScenesBank::set_bits(uint8_t scene, uint8_t byte, uint8_t shift, uint8_t mask,
                                             uint8_t value)
{
    optional_byte& c = cells[cell(scene, byte)];
    // The other bits of the byte are kept. An absent byte counts as 0 and becomes present with
    // this write, so its other fields then read as 0 instead of unknown. A value too large for the
    // field loses its upper bits.
    const uint8_t kept = static_cast<uint8_t>(c.value_or(0) & ~(mask << shift));
    c = static_cast<uint8_t>(kept | (value & mask) << shift);
}

optional_byte DALI2DimmerExtendedScenesBank::get_mode(uint8_t scene) const { return bits(scene, 0, 5, 7); }

void DALI2DimmerExtendedScenesBank::set_mode(uint8_t scene, uint8_t mode)
{
    // Mode 0 clears the whole byte, the extra flag and the mode value included. Other modes leave
    // both alone.
    if (mode == 0) {
        cells[cell(scene, 0)] = uint8_t{0};
        return;
    }
    set_bits(scene, 0, 5, 7, mode);
}

optional_byte DALI2DimmerExtendedScenesBank::get_mode_value(uint8_t scene) const { return bits(scene, 0, 0, 15); }
void DALI2DimmerExtendedScenesBank::set_mode_value(uint8_t scene, uint8_t value) { set_bits(scene, 0, 0, 15, value); }

std::optional<bool> DALI2DimmerExtendedScenesBank::get_extra_flag(uint8_t scene) const
{
    const optional_byte b = bits(scene, 0, 4, 1);
    if (!b.has_value()) return std::nullopt;
    return b.value() != 0;
}
void DALI2DimmerExtendedScenesBank::set_extra_flag(uint8_t scene, bool on) { set_bits(scene, 0, 4, 1, on ? 1 : 0); }

// The second record byte carries two independent four-bit values, low and high.
optional_byte DALI2DimmerExtendedScenesBank::get_extra_low(uint8_t scene) const { return bits(scene, 1, 0, 15); }
void DALI2DimmerExtendedScenesBank::set_extra_low(uint8_t scene, uint8_t value) { set_bits(scene, 1, 0, 15, value); }
optional_byte DALI2DimmerExtendedScenesBank::get_extra_high(uint8_t scene) const { return bits(scene, 1, 4, 15); }
void DALI2DimmerExtendedScenesBank::set_extra_high(uint8_t scene, uint8_t value) { set_bits(scene, 1, 4, 15, value); }

double DALI2DimmerExtendedScenesBank::get_start_delay(uint8_t scene) const
{
    // An unread time looks like 0 s here and in the two getters below; the raw getters tell the
    // two apart.
    return decode_scene_time(get_start_delay_raw(scene).value_or(0));
}
void DALI2DimmerExtendedScenesBank::set_start_delay(uint8_t scene, double seconds)
{
    // The code has coarse steps, so the getter may return a different time than was set: 3.9 s
    // comes back as 4.0 s.
    set_start_delay_raw(scene, encode_scene_time(seconds));
}
double DALI2DimmerExtendedScenesBank::get_hold_time(uint8_t scene) const
{
    return decode_scene_time(get_hold_time_raw(scene).value_or(0));
}
void DALI2DimmerExtendedScenesBank::set_hold_time(uint8_t scene, double seconds)
{
    set_hold_time_raw(scene, encode_scene_time(seconds));
}
double DALI2DimmerExtendedScenesBank::get_repeat_time(uint8_t scene) const
{
    return decode_scene_time(get_repeat_time_raw(scene).value_or(0));
}
void DALI2DimmerExtendedScenesBank::set_repeat_time(uint8_t scene, double seconds)
{
    set_repeat_time_raw(scene, encode_scene_time(seconds));
}

void DALI2DimmerExtendedScenesBank::fill_defaults()
{
    // As in DALI memory banks generally, cell 0 names the last cell in use and cell 2 is the lock
    // byte. The records are written as zeros rather than left absent, so has_record is true for
    // every scene and any_scene_enabled finds none.
    cells[0] = last_cell;
    cells[1] = uint8_t{0};
    cells[2] = uint8_t{255};
    for (unsigned c = first_record_cell; c <= last_cell; ++c) cells[c] = uint8_t{0};
}
