#pragma once
// Settings of the device-type extensions of a control gear: DT5 (conversion
// to a DC voltage), DT7 (switching function) and DT8 (colour control). Each
// keeps the extension's parameters in one image of optional cells; a DALI-2
// gear holds them in its extension map, the extension I/O reads and writes
// them.
//
// Record in the network file (little-endian), the root's part first, then
// the image: int32 version 1 | uint32 id 0 | validity_flags<N> of the
// present cells (at most ceil(N/8) bytes) | one byte per present cell.
//
// Cells:
//   DT5 (6): 0 dimming curve, 1 output level, 2 converter features,
//            4 converter status, 5 physical minimum
//   DT7 (8): 0 up switch-on, 1 up switch-off, 2 down switch-on,
//            3 down switch-off threshold, 4 error hold-off time, 5 features,
//            6 gear type, 7 switch status
//   DT8 (265): 0-1 Tc coolest, 2-3 Tc warmest, 4-5 Tc physical coolest,
//            6-7 Tc physical warmest (16-bit little-endian mirek);
//            8 RGBWAF control; 9..24 colour type of scenes 0..15;
//            25..216 the 12-byte colour value of each scene; 217, 218..229
//            power-on colour type and value; 230, 231..242 system-failure
//            colour type and value; 243 gear features/status; 244 colour
//            status; 245 colour type features (bit 0 xy, bit 1 Tc, bits 2-4
//            primaries, bits 5-7 RGBWAF channel count); 246, 247..258 the
//            actual colour type and value; 259..264 the colour assigned to
//            output channels 0..5.
//   A colour value is 12 bytes: xy the x and y words, Tc the mirek word,
//   primary N six words, RGBWAF six bytes; words little-endian; unused
//   bytes 0xFF. Colour type 0xFF: no colour.

#include <array>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "configurator/model/base_device_settings.h"
#include "configurator/model/memory_bank.h"
#include "platform/archive/archive.h"
#include "platform/archive/archive_peek.h"

template <size_t N>
class parameters_container : public DALIDataArray<N> {
public:
    parameters_container() : DALIDataArray<N>(0) {}

    static void check(size_t start)
    {
        if (start >= N) throw std::runtime_error("parameters_container: access outside bounds!");
    }
    bool has(size_t start, size_t count = 1) const
    {
        check(start);
        return this->has_values(start, count);
    }
    optional_byte get(size_t index) const
    {
        check(index);
        return this->cells[index];
    }
    uint8_t get_or(size_t index, uint8_t fallback) const { return get(index).value_or(fallback); }
    void set(size_t index, uint8_t value)
    {
        check(index);
        this->cells[index] = value;
    }
    void clear_cell(size_t index)
    {
        check(index);
        this->cells[index].reset();
    }
    // 16-bit little-endian values of cells index and index + 1; reading
    // one whose high byte lies past the image throws.
    bool has_u16(size_t index) const { return has(index, 2); }
    uint16_t get_u16_le(size_t index, uint16_t fallback) const
    {
        check(index + 1);
        if (!has(index, 2)) return fallback;
        return static_cast<uint16_t>(this->cells[index].value() | this->cells[index + 1].value() << 8);
    }
    void set_u16_le(size_t index, uint16_t value)
    {
        check(index + 1);
        this->cells[index] = static_cast<uint8_t>(value);
        this->cells[index + 1] = static_cast<uint8_t>(value >> 8);
    }
    // The bytes of cells start .. min(start + count, N) - 1, 0 for an
    // absent cell.
    std::vector<uint8_t> get_bytes(size_t start, size_t count) const { return this->get_cells(start, count); }
    // Cells index (low byte) and index + 1 (high byte), 0 for an absent
    // cell; throws when index + 1 lies past the image.
    uint16_t get_u16(size_t index) const
    {
        check(index + 1);
        return static_cast<uint16_t>(this->cells[index].value_or(0) | this->cells[index + 1].value_or(0) << 8);
    }
    // The 12 bytes from cell start (0 for an absent cell); throws when
    // start + 11 lies past the image. The _at form reads value index of the
    // 12-byte values that begin at cell base.
    void get_value12(std::array<uint8_t, 12>& out, size_t start) const
    {
        check(start + 11);
        for (size_t i = 0; i < out.size(); ++i) out[i] = this->cells[start + i].value_or(0);
    }
    void get_value12_at(std::array<uint8_t, 12>& out, size_t base, size_t index) const
    {
        get_value12(out, base + 12 * index);
    }
    // set_bytes(data, count, start) comes from the array: stores the bytes
    // and marks them present, clipped at the image's last cell.
    // Cells index .. index + count - 1 absent; std::out_of_range for a range
    // that runs past the image (after the cells inside it were emptied).
    void clear_cells(size_t index, size_t count) { this->invalidate_range(index, count); }
    // Same id, and every cell of the same presence and value.
    bool equals(const parameters_container& other) const { return *this == other; }
};

// What the settings of every device-type part share: one image of N
// optional cells with its record (the root's part, then the image), its
// copy and assignment by class, and the cell accessors. A record that
// breaks off leaves the object as it was.
template <class Derived, size_t N>
class cell_image_settings : public BaseDeviceSettings {
public:
    static constexpr size_t cell_count = N;

    static constexpr int32_t record_version = 1;

    // The root's part, the part's version word, then the image. Records of
    // earlier builds have no version word: the image follows at once, and
    // its id (0) stands where this build's image version (never 0) stands.
    void Serialize(platform::CArchive& ar) override
    {
        BaseDeviceSettings::Serialize(ar);
        if (ar.IsStoring()) {
            ar.write_i32(record_version);
            parameters.Serialize(ar);
            return;
        }
        const bool earlier = platform::peek_u32(ar, 4) == 0;
        if (!earlier && ar.read_i32() > record_version)
            throw platform::CUserException(platform::file_newer_version_text_id);
        auto next = parameters;
        next.Serialize(ar);
        parameters = next;
    }
    std::unique_ptr<BaseDeviceSettings> clone() const override
    {
        return std::make_unique<Derived>(static_cast<const Derived&>(*this));
    }
    // False, and nothing changed, unless other is a Derived.
    bool assign(const BaseDeviceSettings& other) override
    {
        const auto* source = dynamic_cast<const Derived*>(&other);
        if (!source) return false;
        if (source != this) static_cast<Derived&>(*this) = *source;
        return true;
    }

    bool has_cell(size_t index) const { return parameters.has(index); }
    optional_byte get_cell(size_t index) const { return parameters.get(index); }
    void set_cell(size_t index, uint8_t value) { parameters.set(index, value); }
    void clear_cell(size_t index) { parameters.clear_cell(index); }
    bool has_any_value() const
    {
        for (const optional_byte& c : parameters.cells)
            if (c.has_value()) return true;
        return false;
    }

    bool operator==(const Derived& other) const
    {
        return BaseDeviceSettings::operator==(other) && parameters == other.parameters;
    }

    parameters_container<N> parameters;

protected:
    // The record as above; an image that comes back with no cell at all
    // was never read, so the settings must be read from the device.
    void serialize_marking_empty(platform::CArchive& ar)
    {
        cell_image_settings::Serialize(ar);
        if (!ar.IsStoring() && !has_any_value()) this->set_read_required();
    }

    cell_image_settings() = default;
    cell_image_settings(const cell_image_settings&) = default;
    cell_image_settings& operator=(const cell_image_settings&) = default;
};

class DT5_DeviceSettings : public cell_image_settings<DT5_DeviceSettings, 6> {
    DALI_DECLARE_SERIAL(DT5_DeviceSettings)
public:
    static constexpr uint8_t device_type = 5;
    enum cell : size_t { dimming_curve = 0, output_level = 1, converter_features = 2, failure_status = 3,
                         converter_status = 4, physical_minimum = 5 };

    DT5_DeviceSettings() = default;
    DT5_DeviceSettings(const DT5_DeviceSettings&) = default;
    DT5_DeviceSettings& operator=(const DT5_DeviceSettings&) = default;
    ~DT5_DeviceSettings() override;

    // The shared record; an image that loads empty sets the read-required flag.
    void Serialize(platform::CArchive& ar) override { serialize_marking_empty(ar); }
    bool is_read_required() const override;
    bool is_complete() const override { return !is_read_required(); }
    // Takes the six cells of another DT5 part (value and presence); the
    // root's flags of this part stay as they are. False for another class.
    bool assign(const BaseDeviceSettings& other) override;

    // Bit 0 of the converter features; false while they are unknown.
    bool has_converter_feature_0() const;
    // Bit 0 of the converter status set / clear; both false while it is unknown.
    bool converter_status_bit_set() const;
    bool converter_status_bit_clear() const;

    // The cells by name (a getter of an absent cell reads 0).
    bool has_dimming_curve() const { return has_cell(dimming_curve); }
    uint8_t get_dimming_curve() const { return parameters.get_or(dimming_curve, 0); }
    void set_dimming_curve(uint8_t curve) { set_cell(dimming_curve, curve); }
    void clear_dimming_curve() { parameters.clear_cell(dimming_curve); }
    bool has_converter_features() const { return has_cell(converter_features); }
    uint8_t get_converter_features() const { return parameters.get_or(converter_features, 0); }
    bool is_output_range_selectable() const { return has_converter_feature_0(); }
    bool has_converter_status() const { return has_cell(converter_status); }
    uint8_t get_converter_status() const { return parameters.get_or(converter_status, 0); }
    bool is_output_range_0_10v() const { return converter_status_bit_set(); }
    bool is_output_range_1_10v() const { return converter_status_bit_clear(); }
    // Bit 0 of the converter status set (0-10 V) or cleared (1-10 V); an
    // absent cell becomes 1 or 0.
    void select_output_range_0_10v() { set_cell(converter_status, static_cast<uint8_t>(get_converter_status() | 1)); }
    void select_output_range_1_10v() { set_cell(converter_status, static_cast<uint8_t>(get_converter_status() & ~1)); }
    bool has_physical_minimum() const { return has_cell(physical_minimum); }
    uint8_t get_physical_minimum() const { return parameters.get_or(physical_minimum, 0); }
    void set_physical_minimum(uint8_t level) { set_cell(physical_minimum, level); }
    void clear_physical_minimum() { clear_cell(physical_minimum); }
    bool has_output_level() const { return has_cell(output_level); }
    uint8_t get_output_level() const { return parameters.get_or(output_level, 0); }
    void set_output_level(uint8_t level) { set_cell(output_level, level); }
    void clear_output_level() { clear_cell(output_level); }
    void set_converter_features(uint8_t features) { set_cell(converter_features, features); }
    void clear_converter_features() { clear_cell(converter_features); }
    // Filled by the DALI-2 0-10 V settings; the converter's I/O does not read it.
    bool has_failure_status() const { return has_cell(failure_status); }
    uint8_t get_failure_status() const { return parameters.get_or(failure_status, 0); }
    void set_failure_status(uint8_t status) { set_cell(failure_status, status); }
    void clear_failure_status() { clear_cell(failure_status); }
    void set_converter_status(uint8_t status) { set_cell(converter_status, status); }
    void clear_converter_status() { clear_cell(converter_status); }
};

class DT7_DeviceSettings : public cell_image_settings<DT7_DeviceSettings, 8> {
    DALI_DECLARE_SERIAL(DT7_DeviceSettings)
public:
    static constexpr uint8_t device_type = 7;
    enum cell : size_t { upswon = 0, upswoff = 1, dnswon = 2, dnswoff = 3, hold_off_time = 4, features = 5,
                         gear_type = 6, switch_status = 7 };
    // The XML keys of cells 0..7.
    static const std::array<const char*, 8> xml_keys;

    DT7_DeviceSettings() = default;
    DT7_DeviceSettings(const DT7_DeviceSettings&) = default;
    DT7_DeviceSettings& operator=(const DT7_DeviceSettings&) = default;
    ~DT7_DeviceSettings() override;

    // The shared record; an image that loads empty sets the read-required flag.
    void Serialize(platform::CArchive& ar) override { serialize_marking_empty(ar); }
    // Takes the image of another DT7 part (its id and the eight cells, value
    // and presence); the root's part of this one (validity, time stamp, the
    // read and write flags) stays as it is. False for another class.
    bool assign(const BaseDeviceSettings& other) override;
    bool has_groups() const override { return true; }
    bool is_read_required() const override;
    // Writes the image as attribute "id" with one "data" element per run of
    // present cells, and one attribute per present cell named by xml_keys
    // (decimal); the root's part is not written here.
    void export_xml(pugi::xml_node node) const override;
    // Reads what export_xml wrote: the runs replace the image (false, and
    // nothing changed, when "id" is not the image's), then each named
    // attribute that is a number 0..255 sets its cell. No "validity" is
    // needed; one that earlier builds wrote is read. A file of the earlier
    // form (one element per cell, no "id") is read too; there an element
    // that is not a number 0..255 leaves its cell as it was.
    bool import_xml(pugi::xml_node node) override;
    bool is_complete() const override;

    // The thresholds read as optional bytes: the dimmer pages tell a
    // threshold never read from one of value 0, which a plain 0 for an
    // absent cell would hide, and a page that took that 0 would write it
    // to the gear as a threshold it never held (has_... still answers the
    // presence alone).
    optional_byte get_upswon_threshold() const { return parameters.get(upswon); }
    optional_byte get_upswoff_threshold() const { return parameters.get(upswoff); }
    optional_byte get_dnswon_threshold() const { return parameters.get(dnswon); }
    optional_byte get_dnswoff_threshold() const { return parameters.get(dnswoff); }
    void set_upswon_threshold(uint8_t v) { parameters.set(upswon, v); }
    void set_upswoff_threshold(uint8_t v) { parameters.set(upswoff, v); }
    void set_dnswon_threshold(uint8_t v) { parameters.set(dnswon, v); }
    void set_dnswoff_threshold(uint8_t v) { parameters.set(dnswoff, v); }
    void set_hold_off_time(uint8_t v) { parameters.set(hold_off_time, v); }
    void set_features(uint8_t v) { parameters.set(features, v); }
    void set_gear_type(uint8_t v) { parameters.set(gear_type, v); }
    void set_switch_status(uint8_t v) { parameters.set(switch_status, v); }
    // Features bit 3 (the thresholds can be set); false while unknown.
    bool has_threshold_feature() const;

    bool has_upswon_threshold() const { return has_cell(upswon); }
    bool has_upswoff_threshold() const { return has_cell(upswoff); }
    bool has_dnswon_threshold() const { return has_cell(dnswon); }
    bool has_dnswoff_threshold() const { return has_cell(dnswoff); }
    bool has_hold_off_time() const { return has_cell(hold_off_time); }
    bool has_features() const { return has_cell(features); }
    bool has_gear_type() const { return has_cell(gear_type); }
    bool has_switch_status() const { return has_cell(switch_status); }
    // The value of a cell never read reads 0.
    uint8_t get_hold_off_time() const { return parameters.get_or(hold_off_time, 0); }
    uint8_t get_features() const { return parameters.get_or(features, 0); }
    uint8_t get_gear_type() const { return parameters.get_or(gear_type, 0); }
    uint8_t get_switch_status() const { return parameters.get_or(switch_status, 0); }
    void clear_upswon_threshold() { clear_cell(upswon); }
    void clear_upswoff_threshold() { clear_cell(upswoff); }
    void clear_dnswon_threshold() { clear_cell(dnswon); }
    void clear_dnswoff_threshold() { clear_cell(dnswoff); }
    void clear_hold_off_time() { clear_cell(hold_off_time); }
    void clear_features() { clear_cell(features); }
    void clear_gear_type() { clear_cell(gear_type); }
    void clear_switch_status() { clear_cell(switch_status); }
    // Bits of the features (IEC 62386-208); all false while they are unknown.
    bool supports_load_error_query() const { return feature_bit(0); }
    bool are_thresholds_adjustable() const { return feature_bit(3); }
    bool is_hold_off_time_adjustable() const { return feature_bit(4); }
    bool supports_reference_measurement() const { return feature_bit(6); }
    bool supports_physical_selection() const { return feature_bit(7); }
    // All four thresholds / any of the eight cells held.
    bool has_thresholds() const { return parameters.has(upswon, 4); }
    bool has_any_parameter() const { return has_any_value(); }

private:
    bool feature_bit(unsigned bit) const { return has_features() && (get_features() >> bit & 1) != 0; }

};

class DALIDT8_DeviceSettings : public cell_image_settings<DALIDT8_DeviceSettings, 265> {
    DALI_DECLARE_SERIAL(DALIDT8_DeviceSettings)
public:
    static constexpr uint8_t device_type = 8;
    static constexpr int32_t record_version = 1;
    // The 12 bytes of a slot's colour value.
    static constexpr size_t colour_value_bytes = 12;
    enum cell : size_t {
        tc_coolest = 0,
        tc_warmest = 2,
        tc_physical_coolest = 4,
        tc_physical_warmest = 6,
        rgbwaf_control = 8,
        scene_colour_types = 9,
        scene_colour_values = 25,
        power_on_colour_type = 217,
        power_on_colour_value = 218,
        system_failure_colour_type = 230,
        system_failure_colour_value = 231,
        gear_features = 243,
        colour_status = 244,
        colour_type_features = 245,
        actual_colour_type = 246,
        actual_colour_value = 247,
        channel_assignment = 259,
    };
    using colour_value = std::array<uint8_t, colour_value_bytes>;

    DALIDT8_DeviceSettings() = default;
    DALIDT8_DeviceSettings(const DALIDT8_DeviceSettings&) = default;
    DALIDT8_DeviceSettings& operator=(const DALIDT8_DeviceSettings&) = default;
    ~DALIDT8_DeviceSettings() override;
    // A copy of the root's part and the image (what the copy constructor
    // does); copy_image_only gives a fresh root's part with a copy of the
    // image only.
    static DALIDT8_DeviceSettings copy_all(const DALIDT8_DeviceSettings& other) { return other; }
    static DALIDT8_DeviceSettings copy_image_only(const DALIDT8_DeviceSettings& other)
    {
        DALIDT8_DeviceSettings copy;
        copy.parameters = other.parameters;
        return copy;
    }

    bool has_groups() const override { return true; }
    // Until the colour type features are known the settings must be read.
    bool is_read_required() const override;
    // After the root's part: int32 version 1, then the image (its version 1,
    // id, the present cells' bits, one byte per present cell). Records of
    // earlier builds lack the first word; their image id (always 0) where
    // the image version stands tells them apart. An image that comes back
    // empty must be read.
    void Serialize(platform::CArchive& ar) override;
    // Into the element given: attribute "id" (the image id) and one "data"
    // element per run of present cells ("offset", bytes "{:02X}" joined by
    // ","). The root's part is not written here.
    void export_xml(pugi::xml_node node) const override;
    // Reads that layout (false, nothing changed, for a missing or foreign
    // id); a piece that is no hex byte stores 0, a "data" element whose
    // offset is no decimal number is passed over. The element of earlier
    // exports (the root's part and a "raw" child) is still read.
    bool import_xml(pugi::xml_node node) override;

    // Colour temperature limits in mirek.
    bool has_tc_coolest() const { return parameters.has_u16(tc_coolest); }
    bool has_tc_warmest() const { return parameters.has_u16(tc_warmest); }
    bool has_tc_physical_coolest() const { return parameters.has_u16(tc_physical_coolest); }
    bool has_tc_physical_warmest() const { return parameters.has_u16(tc_physical_warmest); }
    uint16_t get_tc_coolest() const { return parameters.get_u16_le(tc_coolest, 0); }
    uint16_t get_tc_warmest() const { return parameters.get_u16_le(tc_warmest, 0); }
    uint16_t get_tc_physical_coolest() const { return parameters.get_u16_le(tc_physical_coolest, 0); }
    uint16_t get_tc_physical_warmest() const { return parameters.get_u16_le(tc_physical_warmest, 0); }
    void set_tc_coolest(uint16_t mirek) { parameters.set_u16_le(tc_coolest, mirek); }
    void set_tc_warmest(uint16_t mirek) { parameters.set_u16_le(tc_warmest, mirek); }
    void set_tc_physical_coolest(uint16_t mirek) { parameters.set_u16_le(tc_physical_coolest, mirek); }
    void set_tc_physical_warmest(uint16_t mirek) { parameters.set_u16_le(tc_physical_warmest, mirek); }
    void clear_tc_coolest() { parameters.invalidate_range(tc_coolest, 2); }
    void clear_tc_warmest() { parameters.invalidate_range(tc_warmest, 2); }
    void clear_tc_physical_coolest() { parameters.invalidate_range(tc_physical_coolest, 2); }
    void clear_tc_physical_warmest() { parameters.invalidate_range(tc_physical_warmest, 2); }
    bool has_all_tc_limits() const { return parameters.has(0, 8); }
    // Any of the 265 cells present.
    bool has_any_parameter() const { return has_any_value(); }

    // Single-byte capabilities; an absent cell reads 0.
    bool has_rgbwaf_control() const { return parameters.has(rgbwaf_control); }
    uint8_t get_rgbwaf_control() const { return parameters.get_or(rgbwaf_control, 0); }
    void set_rgbwaf_control(uint8_t value) { parameters.set(rgbwaf_control, value); }
    bool has_gear_features_status() const { return parameters.has(gear_features); }
    uint8_t get_gear_features_status() const { return parameters.get_or(gear_features, 0); }
    void set_gear_features_status(uint8_t value) { parameters.set(gear_features, value); }
    void clear_gear_features_status() { parameters.clear_cell(gear_features); }
    bool has_colour_status() const { return parameters.has(colour_status); }
    uint8_t get_colour_status() const { return parameters.get_or(colour_status, 0); }
    void set_colour_status(uint8_t value) { parameters.set(colour_status, value); }
    void clear_colour_status() { parameters.clear_cell(colour_status); }
    // The colour code (0 none, 1 red .. 6 free colour) of output channel
    // 0..5; a higher channel has none (false, 0, nothing stored).
    bool has_assigned_colour(unsigned channel) const { return channel <= 5 && parameters.has(channel_assignment + channel); }
    uint8_t get_assigned_colour(unsigned channel) const
    {
        return channel <= 5 ? parameters.get_or(channel_assignment + channel, 0) : uint8_t{0};
    }
    void set_assigned_colour(unsigned channel, uint8_t code)
    {
        if (channel <= 5) parameters.set(channel_assignment + channel, code);
    }
    void clear_assigned_colour(unsigned channel)
    {
        if (channel <= 5) parameters.clear_cell(channel_assignment + channel);
    }

    // One colour slot: its type cell and its 12 value cells.
    struct slot {
        size_t type_cell;
        size_t value_cell;
    };
    // Scene 0..15 (beyond: std::runtime_error "parameters_container: access
    // outside bounds!"; scenes 16..19 would still fit the image but read the
    // power-on, system-failure and capability cells as a scene), power-on,
    // system failure, actual.
    static slot scene_slot(unsigned scene);
    static constexpr slot power_on_slot{power_on_colour_type, power_on_colour_value};
    static constexpr slot system_failure_slot{system_failure_colour_type, system_failure_colour_value};
    static constexpr slot actual_slot{actual_colour_type, actual_colour_value};

    bool has_slot_type(slot s) const { return parameters.has(s.type_cell); }
    // Absent slot cells read as MASK (type 0xFF "no colour", value bytes
    // 0xFF, words 0xFFFF), not as 0: the scene-set file writes what these
    // give (a type of 0 or a colour temperature of 0 would be a colour the
    // gear never held), the network's device records take an absent type as
    // "no colour", and the tool panel shows an absent colour temperature as
    // "MASK". The packed RGB/WAF getters of the scene, power-on and
    // system-failure slots read absent bytes as 0.
    // 0xFF (no colour) while the type is absent.
    uint8_t get_slot_type(slot s) const { return parameters.get_or(s.type_cell, 0xFF); }
    void set_slot_type(slot s, uint8_t type) { parameters.set(s.type_cell, type); }
    void clear_slot_type(slot s) { parameters.clear_cell(s.type_cell); }
    // The type is present and every value cell it uses (colour_value_size).
    bool has_slot_value(slot s) const;
    // Absent value cells read 0xFF.
    colour_value get_slot_value(slot s) const;
    void set_slot_value(slot s, const colour_value& value);
    void clear_slot_value(slot s) { parameters.invalidate_range(s.value_cell, colour_value_bytes); }
    // Word 0 (x, Tc or primary 0) and word 1 (y); 0xFFFF while absent.
    uint16_t get_slot_word(slot s, unsigned word) const;
    // Tc (type 0x20). keep_other_bytes: the other value bytes keep what they
    // hold; otherwise the value is written anew with only the word defined.
    void set_slot_tc(slot s, uint16_t mirek, bool keep_other_bytes);
    // x or y alone (type 0x10), the other bytes kept; both at once anew.
    void set_slot_word(slot s, unsigned word, uint16_t value, uint8_t type);
    void set_slot_xy(slot s, uint16_t x, uint16_t y);
    // RGB (bytes 0..2) or WAF (bytes 3..5), type 0x80, the other bytes kept;
    // packed: first | second << 8 | third << 16.
    uint32_t get_slot_triple(slot s, unsigned first) const;
    void set_slot_triple(slot s, unsigned first, uint8_t a, uint8_t b, uint8_t c);
    // The type and its MASK pattern: xy both words, Tc the word, RGBWAF bytes
    // 0..5 at 0xFF, the other bytes kept (anew: only the pattern defined);
    // any other type all twelve bytes 0xFF.
    void reset_slot_colour(slot s, uint8_t type, bool keep_other_bytes);

    // Scene colours (scene 0..15; the bounds error beyond).
    bool has_scene_colour_type(unsigned scene) const { return has_slot_type(scene_slot(scene)); }
    uint8_t get_scene_colour_type(unsigned scene) const { return get_slot_type(scene_slot(scene)); }
    void set_scene_colour_type(unsigned scene, uint8_t type) { set_slot_type(scene_slot(scene), type); }
    void clear_scene_colour_type(unsigned scene) { clear_slot_type(scene_slot(scene)); }
    bool has_scene_colour_value(unsigned scene) const { return has_slot_value(scene_slot(scene)); }
    void get_scene_colour_value(colour_value& out, unsigned scene) const { out = get_slot_value(scene_slot(scene)); }
    void set_scene_colour_value(unsigned scene, const colour_value& value) { set_slot_value(scene_slot(scene), value); }
    void clear_scene_colour_value(unsigned scene) { clear_slot_value(scene_slot(scene)); }
    uint16_t get_scene_colour_word(unsigned scene) const { return get_slot_word(scene_slot(scene), 0); }
    void set_scene_colour_word(unsigned scene, uint16_t word);
    uint16_t get_scene_x(unsigned scene) const { return get_slot_word(scene_slot(scene), 0); }
    uint16_t get_scene_y(unsigned scene) const { return get_slot_word(scene_slot(scene), 1); }
    void set_scene_tc(unsigned scene, uint16_t mirek) { set_slot_tc(scene_slot(scene), mirek, true); }
    void set_scene_x(unsigned scene, uint16_t x) { set_slot_word(scene_slot(scene), 0, x, 0x10); }
    void set_scene_y(unsigned scene, uint16_t y) { set_slot_word(scene_slot(scene), 1, y, 0x10); }
    void set_scene_xy(unsigned scene, uint16_t x, uint16_t y) { set_slot_xy(scene_slot(scene), x, y); }
    uint32_t get_scene_rgb(unsigned scene) const { return get_slot_triple(scene_slot(scene), 0); }
    uint32_t get_scene_waf(unsigned scene) const { return get_slot_triple(scene_slot(scene), 3); }
    void set_scene_rgb(unsigned scene, uint8_t r, uint8_t g, uint8_t b) { set_slot_triple(scene_slot(scene), 0, r, g, b); }
    void set_scene_waf(unsigned scene, uint8_t w, uint8_t a, uint8_t f) { set_slot_triple(scene_slot(scene), 3, w, a, f); }
    void set_scene_rgb_packed(unsigned scene, uint32_t rgb) { set_packed(scene_slot(scene), 0, rgb); }
    void set_scene_waf_packed(unsigned scene, uint32_t waf) { set_packed(scene_slot(scene), 3, waf); }
    void reset_scene_colour(unsigned scene, uint8_t type) { reset_slot_colour(scene_slot(scene), type, true); }
    // The 16 scene type cells and their 192 value cells absent.
    void clear_all_scene_colours();

    // The colour stored with the power-on level.
    bool has_power_on_colour_type() const { return has_slot_type(power_on_slot); }
    uint8_t get_power_on_colour_type() const { return get_slot_type(power_on_slot); }
    void set_power_on_colour_type(uint8_t type) { set_slot_type(power_on_slot, type); }
    void clear_power_on_colour_type() { clear_slot_type(power_on_slot); }
    bool has_power_on_colour_value() const { return has_slot_value(power_on_slot); }
    void get_power_on_colour_value(colour_value& out) const { out = get_slot_value(power_on_slot); }
    void set_power_on_colour_value(const colour_value& value) { set_slot_value(power_on_slot, value); }
    void clear_power_on_colour_value() { clear_slot_value(power_on_slot); }
    uint16_t get_power_on_colour_word() const { return get_slot_word(power_on_slot, 0); }
    uint16_t get_power_on_x() const { return get_slot_word(power_on_slot, 0); }
    uint16_t get_power_on_y() const { return get_slot_word(power_on_slot, 1); }
    void set_power_on_tc(uint16_t mirek) { set_slot_tc(power_on_slot, mirek, false); }
    void set_power_on_x(uint16_t x) { set_slot_word(power_on_slot, 0, x, 0x10); }
    void set_power_on_y(uint16_t y) { set_slot_word(power_on_slot, 1, y, 0x10); }
    void set_power_on_xy(uint16_t x, uint16_t y) { set_slot_xy(power_on_slot, x, y); }
    uint32_t get_power_on_rgb() const { return get_slot_triple(power_on_slot, 0); }
    uint32_t get_power_on_waf() const { return get_slot_triple(power_on_slot, 3); }
    void set_power_on_rgb(uint8_t r, uint8_t g, uint8_t b) { set_slot_triple(power_on_slot, 0, r, g, b); }
    void set_power_on_waf(uint8_t w, uint8_t a, uint8_t f) { set_slot_triple(power_on_slot, 3, w, a, f); }
    void set_power_on_rgb_packed(uint32_t rgb) { set_packed(power_on_slot, 0, rgb); }
    void set_power_on_waf_packed(uint32_t waf) { set_packed(power_on_slot, 3, waf); }
    void reset_power_on_colour(uint8_t type) { reset_slot_colour(power_on_slot, type, false); }

    // The colour stored with the system-failure level.
    bool has_system_failure_colour_type() const { return has_slot_type(system_failure_slot); }
    uint8_t get_system_failure_colour_type() const { return get_slot_type(system_failure_slot); }
    void set_system_failure_colour_type(uint8_t type) { set_slot_type(system_failure_slot, type); }
    void clear_system_failure_colour_type() { clear_slot_type(system_failure_slot); }
    bool has_system_failure_colour_value() const { return has_slot_value(system_failure_slot); }
    void get_system_failure_colour_value(colour_value& out) const { out = get_slot_value(system_failure_slot); }
    void set_system_failure_colour_value(const colour_value& value) { set_slot_value(system_failure_slot, value); }
    void clear_system_failure_colour_value() { clear_slot_value(system_failure_slot); }
    uint16_t get_system_failure_colour_word() const { return get_slot_word(system_failure_slot, 0); }
    uint16_t get_system_failure_x() const { return get_slot_word(system_failure_slot, 0); }
    uint16_t get_system_failure_y() const { return get_slot_word(system_failure_slot, 1); }
    void set_system_failure_tc(uint16_t mirek) { set_slot_tc(system_failure_slot, mirek, false); }
    void set_system_failure_x(uint16_t x) { set_slot_word(system_failure_slot, 0, x, 0x10); }
    void set_system_failure_y(uint16_t y) { set_slot_word(system_failure_slot, 1, y, 0x10); }
    void set_system_failure_xy(uint16_t x, uint16_t y) { set_slot_xy(system_failure_slot, x, y); }
    uint32_t get_system_failure_rgb() const { return get_slot_triple(system_failure_slot, 0); }
    uint32_t get_system_failure_waf() const { return get_slot_triple(system_failure_slot, 3); }
    void set_system_failure_rgb(uint8_t r, uint8_t g, uint8_t b) { set_slot_triple(system_failure_slot, 0, r, g, b); }
    void set_system_failure_waf(uint8_t w, uint8_t a, uint8_t f) { set_slot_triple(system_failure_slot, 3, w, a, f); }
    void set_system_failure_rgb_packed(uint32_t rgb) { set_packed(system_failure_slot, 0, rgb); }
    void set_system_failure_waf_packed(uint32_t waf) { set_packed(system_failure_slot, 3, waf); }
    void reset_system_failure_colour(uint8_t type) { reset_slot_colour(system_failure_slot, type, false); }

    // Colour type features: false / 0 while they are unknown.
    bool has_colour_type_features() const { return parameters.has(colour_type_features); }
    bool supports_xy() const;
    bool supports_tc() const;
    int rgbwaf_channel_count() const;
    // Colour types the features allow (0 while unknown).
    unsigned get_supported_colour_type_count() const;
    // Number of primaries (0 while unknown).
    int primary_count() const;
    // The features allow the colour type (xy 0x10, Tc 0x20, primary N 0x40,
    // RGBWAF 0x80); false for other codes and while unknown.
    bool supports_colour_type(uint8_t type) const;
    // The first supported of Tc, RGBWAF, xy and primary N; 0xFF while the
    // features are unknown or allow none.
    uint8_t get_preferred_colour_type() const;
    // Value bytes a colour of the type uses: xy 4, Tc 2, primary N two per
    // primary, RGBWAF one per channel, other codes 0.
    size_t colour_value_size(uint8_t type) const;
    uint8_t get_colour_type_features() const { return parameters.get_or(colour_type_features, 0); }
    void set_colour_type_features(uint8_t features) { parameters.set(colour_type_features, features); }
    void clear_colour_type_features() { parameters.clear_cell(colour_type_features); }

    bool has_actual_colour_type() const { return parameters.has(actual_colour_type); }
    uint8_t get_actual_colour_type() const { return parameters.get_or(actual_colour_type, 0xFF); }
    void set_actual_colour_type(uint8_t type) { parameters.set(actual_colour_type, type); }
    void clear_actual_colour_type() { clear_slot_type(actual_slot); }
    // The type cell and every value cell the type uses are present.
    bool has_actual_colour_value() const;
    colour_value get_actual_colour_bytes() const;
    void get_actual_colour_value(colour_value& out) const { out = get_actual_colour_bytes(); }
    void set_actual_colour_value(const colour_value& value);
    void clear_actual_colour_value() { clear_slot_value(actual_slot); }
    uint16_t get_actual_colour_word() const { return get_slot_word(actual_slot, 0); }
    uint16_t get_actual_x() const { return get_slot_word(actual_slot, 0); }
    uint16_t get_actual_y() const { return get_slot_word(actual_slot, 1); }
    void set_actual_tc(uint16_t mirek) { set_slot_tc(actual_slot, mirek, false); }
    void set_actual_x(uint16_t x) { set_slot_word(actual_slot, 0, x, 0x10); }
    void set_actual_y(uint16_t y) { set_slot_word(actual_slot, 1, y, 0x10); }
    void set_actual_xy(uint16_t x, uint16_t y) { set_slot_xy(actual_slot, x, y); }
    // red | green << 8 | blue << 16; absent bytes read 255, which the tool
    // panel's swatch takes as "no colour known".
    uint32_t get_actual_colour_rgb() const;
    uint32_t get_actual_waf() const { return get_slot_triple(actual_slot, 3); }
    void set_actual_rgb(uint8_t r, uint8_t g, uint8_t b) { set_slot_triple(actual_slot, 0, r, g, b); }
    void set_actual_waf(uint8_t w, uint8_t a, uint8_t f) { set_slot_triple(actual_slot, 3, w, a, f); }
    void set_actual_rgb_packed(uint32_t rgb) { set_packed(actual_slot, 0, rgb); }
    void set_actual_waf_packed(uint32_t waf) { set_packed(actual_slot, 3, waf); }

    // Colour codes 1..6 of the assigned output channels, ascending.
    std::vector<uint8_t> get_assigned_colours() const;
    // Bit code - 1 for each assigned colour (bit 0 red .. bit 5 free colour).
    uint8_t get_assigned_colour_mask() const;
    void get_rgb_channels(bool& red, bool& green, bool& blue) const;
    void get_waf_channels(bool& white, bool& amber, bool& free_colour) const;
    // The letters of the assigned colours, ascending: R, G, B into rgb and
    // W, A, F into waf (an RGBW gear gives "RGB" and "W").
    void get_channel_labels(std::wstring& rgb, std::wstring& waf) const;
    // The value bytes of the assigned colours (code k: byte k - 1), red to
    // blue into rgb and white to free colour into waf: decimal joined by ","
    // or "#" and two lower-case hex digits each; "MASK" for a text that got
    // no byte or only 255s.
    void format_rgbwaf_texts(const colour_value& value, std::wstring& rgb, std::wstring& waf, bool hex) const;

private:
    colour_value stored_slot_value(slot s) const;
    void set_packed(slot s, unsigned first, uint32_t packed)
    {
        set_slot_triple(s, first, static_cast<uint8_t>(packed), static_cast<uint8_t>(packed >> 8),
                        static_cast<uint8_t>(packed >> 16));
    }
};

class DALIGearsData;
// The device list's colour-temperature limits (fields 90 to 93) from the
// colour part's cells, each marked valid where the part holds it.
void copy_colour_temperature_limits(const DALIDT8_DeviceSettings& dt8, DALIGearsData& record);

// ---- Cell operations of the value adapters ----

// Cells start .. start + count - 1 absent; std::out_of_range past cell 119.
void invalidate_cells(DALIDataArray<120>& image, size_t start, size_t count);
// For count 1: start below 120 and the cell present; otherwise start + count
// <= 120 and every cell present.
bool has_cells(const DALIDataArray<120>& image, size_t start, size_t count);

class BaseDALI2DeviceSettings;
// Parameter cells of the DALI-2 image; std::out_of_range past cell 999 for
// the invalidating forms, false / absent / nothing for the others.
void invalidate_parameter_u32(BaseDALI2DeviceSettings& settings, size_t index);
void invalidate_parameter(BaseDALI2DeviceSettings& settings, size_t base, size_t offset);
bool has_parameter_u16(const BaseDALI2DeviceSettings& settings, size_t index);
bool has_parameter(const BaseDALI2DeviceSettings& settings, size_t base, size_t offset);
optional_byte get_parameter(const BaseDALI2DeviceSettings& settings, size_t base, size_t offset);
void set_parameter_cell(BaseDALI2DeviceSettings& settings, size_t base, size_t offset, uint8_t value);

// A bank location whose cell is 255 names no location.
std::pair<bank_location, uint8_t> read_location(const base_memory_bank& bank, const bank_location& at,
                                                uint8_t fallback);
void set_location_byte(base_memory_bank& bank, const bank_location& at, uint8_t value);
void set_cell_7(base_memory_bank& bank, uint8_t value);
// Cells 15..20 := year - 2000 (modulo 256), month, day, hour, minute, second
// of an OLE date (days since 1899-12-30, the fraction the time of day); a
// date marked invalid or out of the convertible range stores 255 in all six.
void set_date_time_cells(base_memory_bank& bank, double ole_date, bool valid = true);
// Clears bit i of the validity bits for every bit i (0..31) of the mask.
void clear_validity_from_mask(validity_flags<settings_validity_bits>& validity, uint32_t mask);
// Big-endian 24-bit word: bits 22-23 the type (0..3), the value masked to
// its lowest `bits` bits with its highest bit on bit 21; a type above 3
// gives three zero bytes.
std::array<uint8_t, 3> pack_22bit_value(unsigned type, unsigned bits, uint32_t value);
