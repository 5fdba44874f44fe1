/*
 * Reads and changes a device's RESET choice by finding its row in reset_families and then decoding
 * or encoding the bank cell that row names. The constructor fixes the working settings and their
 * class, which together with the row's class name decide the rows that apply. The mode methods
 * take the first row whose bank loads, while the mask and device methods walk the table with tests
 * of their own. Setters act on the working settings, and write_to_device sends the cell
 * afterwards. The qvw_reset_value family bypasses the cells and uses adapter services for its
 * mode.
 */
#include "configurator/adapters/reset_behavior_adapter.h"

#include <array>

#include "configurator/adapters/adapter_services.h"
#include "configurator/adapters/memory_bank_adapter.h"
#include "configurator/model/dali_device.h"

namespace {

namespace sc = settings_class;
using enc = reset_family::encoding;
using mf = reset_family::mask_form;

// In the order the families are tried.
constexpr std::array<reset_family, 10> reset_families{{
    {sc::dali2_dimmer, "DALI2DimmerDeviceSettings", 2, 7, enc::mode_bits, mf::plain, false},
    {sc::dali2_gear, "DALI2_PD_DeviceSettings", 2, 7, enc::mode_bits, mf::plain, false},
    {sc::dali2_gear, "DALI2_Radio_DeviceSettings", 2, 5, enc::mode_bits, mf::packed, false},
    {sc::dali2_gear, "DALI2_RM_DeviceSettings", 2, 4, enc::mode_bits, mf::packed_for_455, true},
    {sc::dali2_gear, "DALI2_Jalousie_DeviceSettings", 2, 4, enc::mode_bits, mf::packed, true},
    {sc::dali2_gear, "DT6_Vor2Ezir_DeviceSettings", 2, 9, enc::mode_bits, mf::packed, true},
    {sc::dali2_control_device, "DALI2_QVW_DeviceSettings", 3, 0, enc::qvw_reset_value, mf::plain, false},
    {sc::dali2_control_device, "DALIROTNFCBtn_DeviceSettings", 3, 24, enc::rotary_fields, mf::plain, false},
    {sc::dali2_control_device, "DALI2_ROT_NFC_Nvt_DeviceSettings", 3, 24, enc::rotary_fields, mf::plain, false},
    {sc::dali2_control_device, "DALIQV_Air_DeviceSettings", 3, 3, enc::qv_air, mf::plain, false},
}};

// Bit 1 has no place in the packed form, so a packed mask carries five groups instead of six.
constexpr uint8_t packed_mask_positions = 0x3D;  // bits 0, 2, 3, 4, 5

using bank_edit = typed_memory_bank_adapter<DALI2MemoryBank>;

// Several rows share a settings class, so the class name tells them apart; the dimmer has a single
// row and is accepted on its class alone.
bool accepts(const reset_family& f, const BaseDeviceSettings* s, int32_t c)
{
    if (f.settings_class != c) return false;
    return c == sc::dali2_dimmer || settings_is_of(s, f.class_name);
}

// The family's cell in the working settings, through an edit of its bank.
struct family_cell {
    family_cell(const reset_family& f, BaseDeviceSettings* s) : family(f), bank(f.bank, s) {}
    bool loads() { return bank.get_edit_bank(true) != nullptr; }
    optional_byte& cell() { return bank.edit_bank().cells[family.cell]; }
    const reset_family& family;
    bank_edit bank;
};

}  // namespace

uint32_t reset_mode_from_byte(uint8_t b)
{
    // Bit 7 is tested first and wins when both are set: 0xC5 reads as ignore.
    if (b & 0x80) return reset_mode::ignore;
    if (b & 0x40) return reset_mode::user_settings;
    return reset_mode::standard;
}

uint8_t reset_byte_with_mode(uint8_t b, int32_t mode)
{
    // The low six bits hold the mask and survive a mode change: 0xD2 with mode 3 becomes 0x12 |
    // 0x40 = 0x52.
    switch (mode) {
    case 1: return static_cast<uint8_t>(b & 0x3F);
    case 2: return static_cast<uint8_t>((b & 0x3F) | 0x80);
    case 3: return static_cast<uint8_t>((b & 0x3F) | 0x40);
    default: return b;
    }
}

// Takes a vote among the three fields; a field of 3 counts for no mode.
uint32_t reset_mode_from_rotary_fields(uint8_t b)
{
    int count[3] = {0, 0, 0};
    for (int i = 0; i < 3; ++i) {
        const int field = b >> (2 * i) & 3;
        if (field < 3) ++count[field];
    }
    // Standard must beat both others outright, and ignore must beat user settings. So 0x24 (fields
    // 0, 1, 2, one vote each) gives user settings, and so does 0x3F, where no field votes.
    if (count[0] > count[1] && count[0] > count[2]) return reset_mode::standard;
    if (count[1] > count[2]) return reset_mode::ignore;
    return reset_mode::user_settings;
}

// The initialisers run in the members' declaration order: settings must come before
// settings_class, which is computed from it, and before device, which empties d by moving it.
reset_behavior_adapter::reset_behavior_adapter(std::shared_ptr<CDALIDevice> d)
    : settings(d ? working_settings_of(*d) : nullptr), settings_class(classify_device_settings(settings)),
      device(std::move(d))
{
}

bool reset_behavior_adapter::is_valid() const
{
    if (settings_class == sc::dali2_dimmer) return true;
    if (!settings || !device) return false;
    if (settings_class == sc::dali2_gear) {
        for (auto name : {"DALI2_PD_DeviceSettings", "DALI2_Radio_DeviceSettings", "DALI2_RM_DeviceSettings",
                          "DALI2_Jalousie_DeviceSettings"})
            if (settings_is_of(settings, name)) return true;
        // This family qualifies only with product code 160, so a matching class name is not
        // enough.
        return settings_is_of(settings, "DT6_Vor2Ezir_DeviceSettings") && device->is_product_code(160);
    }
    if (settings_class == sc::dali2_control_device) {
        for (auto name : {"DALI2_QVW_DeviceSettings", "DALIROTNFCBtn_DeviceSettings", "DALI2_ROT_NFC_Nvt_DeviceSettings"})
            if (settings_is_of(settings, name)) return true;
        // The last name also needs feature 126, which the three names above do not.
        return settings_is_of(settings, "DALIQV_Air_DeviceSettings") && device_supports_feature(device.get(), 126);
    }
    return false;
}

bool reset_behavior_adapter::device_supports_reset_behavior() const
{
    if (!device) return false;
    if (settings_class == sc::dali2_dimmer) return device_supports_feature(device.get(), 6);
    if (settings_is_of(settings, "DALIQV_Air_DeviceSettings")) return device_supports_feature(device.get(), 126);
    return true;
}

bool reset_behavior_adapter::supports_mask() const
{
    return settings_class == sc::dali2_dimmer || settings_class == sc::dali2_gear;
}

std::vector<std::pair<uint32_t, uint32_t>> reset_behavior_adapter::get_modes() const
{
    using list = std::vector<std::pair<uint32_t, uint32_t>>;
    const list with_user{{1245, 3}, {1247, 1}, {1246, 2}};
    if (!device) return {};
    if (settings_class == sc::dali2_dimmer) {
        // Without a known product code the choices cannot be decided, so none are offered.
        if (!device->is_valid(device_valid::product_code)) return {};
        // The user setting is offered to the hardware types 11..16 and
        // 250..252 only, as this adapter's choices table gives it. The reset
        // dialog's description words it the other way round (the user setting
        // for every type but these); the two disagree and the adapter's table,
        // which defines the choices, is the one followed here.
        for (int code : {11, 12, 13, 14, 15, 16, 250, 251, 252})
            if (device->product_code == code) return with_user;
        return {{1247, 1}, {1246, 2}};
    }
    if (settings_class == sc::dali2_gear) return with_user;
    if (settings_class == sc::dali2_control_device) {
        // These types offer factory settings (4) where the types below offer user settings (3).
        for (int t : {426, 432, 477, 481})
            if (device->type == t) return {{1391, 4}, {1247, 1}, {1246, 2}};
        for (int t : {430, 473})
            if (device->type == t) return with_user;
    }
    return {};
}

std::vector<uint32_t> reset_behavior_adapter::get_mask_caption_ids() const
{
    if (!device) return {};
    if (settings_class == sc::dali2_dimmer) {
        if (device->has_dt7_variant()) return {1393, 550, 1395, 1396, 1397, 1398};
        return {1393, 1394, 1395, 1396, 1397, 1398};
    }
    if (settings_class == sc::dali2_gear) {
        const int t = device->type;
        if (t == 438 || t == 443 || t == 482) return {1393, 550, 1395, 1396, 1397, 1398};
        if (t == 483 || t == 485) return {1393, 539, 1395, 1396, 1397, 1398};
        // Five captions instead of six, as the second group is dropped. For type 455 this has to
        // agree with mask_is_packed, or the captions and the mask bits would no longer line up.
        if (t == 415 || t == 442 || t == 455 || t == 459) return {1393, 1395, 1396, 1397, 1398};
    }
    return {};
}

std::vector<std::wstring> reset_behavior_adapter::get_mask_captions() const
{
    std::vector<std::wstring> out;
    // Without a string loader each caption is empty, but the list keeps the length and order of
    // the ids.
    for (uint32_t id : get_mask_caption_ids())
        out.push_back(adapter_services().load_string ? adapter_services().load_string(int(id)) : std::wstring());
    return out;
}

// A row whose bank does not load is passed over and the next accepted row is tried; null means
// that no row fits.
const reset_family* reset_behavior_adapter::first_family() const
{
    for (const reset_family& f : reset_families) {
        if (!accepts(f, settings, settings_class)) continue;
        // Returned before any bank is tried, because this family's value comes from a service and
        // its cell number is not used.
        if (f.kind == enc::qvw_reset_value) return &f;
        family_cell c(f, settings);
        if (c.loads()) return &f;
    }
    return nullptr;
}

bool reset_behavior_adapter::mask_is_packed(const reset_family& f) const
{
    return f.mask == mf::packed || (f.mask == mf::packed_for_455 && device && device->type == 455);
}

uint32_t reset_behavior_adapter::get_mode() const
{
    const reset_family* f = first_family();
    if (!f) return reset_mode::none;
    if (f->kind == enc::qvw_reset_value) {
        const auto get = adapter_services().get_qvw_reset_value;
        const std::optional<int> v = get ? get(*settings) : std::nullopt;
        // A missing service and a service without a value both read as no mode.
        if (!v) return reset_mode::none;
        return *v == 0 ? reset_mode::ignore : *v == 1 ? reset_mode::standard : *v == 2 ? reset_mode::factory_settings : 0;
    }
    family_cell c(*f, settings);
    // The cell object that first_family loaded is gone, so this new one has to load the bank
    // again.
    c.loads();
    const optional_byte cell = c.cell();
    switch (f->kind) {
    case enc::mode_bits:
        // An absent cell is unknown for some rows, while for those with absent_reads_standard it
        // falls through as 0 and decodes to standard.
        if (!cell.has_value() && !f->absent_reads_standard) return reset_mode::none;
        return reset_mode_from_byte(cell.value_or(0));
    case enc::rotary_fields: return cell.has_value() ? reset_mode_from_rotary_fields(cell.value()) : reset_mode::none;
    case enc::qv_air: {
        if (!cell.has_value()) return reset_mode::none;
        static constexpr uint32_t modes[4] = {reset_mode::ignore, reset_mode::standard, reset_mode::factory_settings,
                                              reset_mode::none};
        // Only the low two bits select the mode: 0x06 gives index 2, factory settings, and index 3
        // has no mode.
        return modes[cell.value() & 3];
    }
    default: return reset_mode::none;
    }
}

void reset_behavior_adapter::set_mode(const int32_t& mode)
{
    const reset_family* f = first_family();
    if (!f) return;
    if (f->kind == enc::qvw_reset_value) {
        // The inverse of the mapping in get_mode; user settings (3) has no value here, becomes -1
        // and is dropped.
        const int value = mode == 1 ? 1 : mode == 2 ? 0 : mode == 4 ? 2 : -1;
        if (value >= 0 && adapter_services().set_qvw_reset_value) adapter_services().set_qvw_reset_value(*settings, value);
        return;
    }
    family_cell c(*f, settings);
    c.loads();
    optional_byte& cell = c.cell();
    switch (f->kind) {
    case enc::mode_bits:
        // The range check also protects an absent cell: an unknown mode would otherwise store 0 in
        // it, which reads as standard.
        if (mode >= 1 && mode <= 3) cell = reset_byte_with_mode(cell.value_or(0), mode);
        break;
    case enc::rotary_fields:
        // All three fields get the same value, so the vote in get_mode is unanimous: 0x15 is 1, 1,
        // 1 and 0x2A is 2, 2, 2. The previous byte is replaced whole.
        if (mode >= 1 && mode <= 3) cell = static_cast<uint8_t>(mode == 1 ? 0x00 : mode == 2 ? 0x15 : 0x2A);
        break;
    case enc::qv_air:
        if (mode == 1 || mode == 2 || mode == 4) {
            const uint8_t bits = mode == 1 ? 0x01 : mode == 2 ? 0x00 : 0x02;
            // Keeps the upper six bits, which belong to other data: 0x4D with mode 4 becomes 0x4C
            // | 0x02 = 0x4E.
            cell = static_cast<uint8_t>((cell.value_or(0) & 0xFC) | bits);
        }
        break;
    default: break;
    }
}

// On false, out is left untouched, so callers must initialise it or check the result.
bool reset_behavior_adapter::get_mask(int32_t& out) const
{
    if (!supports_mask()) return false;
    for (const reset_family& f : reset_families) {
        if (!accepts(f, settings, settings_class)) continue;
        family_cell c(f, settings);
        const optional_byte cell = c.cell();  // throws "bank not available" without a bank
        // An absent cell does not end the search; a later accepted row may still supply the mask.
        if (!cell.has_value()) continue;
        // Strips the mode bits that share the byte: 0xC5 leaves the mask 0x05.
        const uint8_t stored = cell.value() & 0x3F;
        out = mask_is_packed(f) ? extract_bits(stored, packed_mask_positions) : stored;
        return true;
    }
    return false;
}

void reset_behavior_adapter::set_mask(const uint8_t& mask)
{
    if (!supports_mask()) return;
    for (const reset_family& f : reset_families) {
        if (!accepts(f, settings, settings_class)) continue;
        family_cell c(f, settings);
        optional_byte& cell = c.cell();
        const uint8_t bits = mask_is_packed(f) ? deposit_bits(mask, packed_mask_positions) : mask & 0x3F;
        // Bits 7..6 keep the mode: 0x80 with plain mask 0x05 becomes 0x85. An absent cell starts
        // from 0, so setting a mask on it also makes the mode standard.
        cell = static_cast<uint8_t>((cell.value_or(0) & 0xC0) | (bits & 0x3F));
        // Only the first accepted row is written, even if others would match.
        return;
    }
}

bool reset_behavior_adapter::write_to_device()
{
    if (!device || !adapter_services().write_bank_cell) return false;
    for (const reset_family& f : reset_families) {
        if (!accepts(f, settings, settings_class) || f.kind == enc::qvw_reset_value) continue;
        memory_bank_adapter bank(f.bank, settings);
        DALI2MemoryBank* b = bank.get_existing_settings_bank();
        // A cell without a value has nothing to send, so the search moves on.
        if (!b || !b->cells[f.cell].has_value()) continue;
        // Mode and mask share the cell in the mode-bits families, so this one write carries both.
        const bool ok = adapter_services().write_bank_cell(*device, f.bank, f.cell, b->cells[f.cell].value());
        // Only control devices are set back after a failed write; gear keeps the unsent choice in
        // the working settings.
        if (!ok && f.settings_class == sc::dali2_control_device) {
            // Show what the device still holds.
            const DALI2MemoryBank* held = memory_bank_adapter(f.bank, device->settings.get()).get_existing_settings_bank();
            if (held) b->cells[f.cell] = held->cells[f.cell];
        }
        return ok;
    }
    return false;
}

// Selects the row by the same tests as write_to_device; the two loops have to change together, or
// the cell reported would not be the one sent.
std::optional<std::pair<uint8_t, uint8_t>> reset_behavior_adapter::written_cell() const
{
    for (const reset_family& f : reset_families) {
        if (!accepts(f, settings, settings_class) || f.kind == enc::qvw_reset_value) continue;
        const DALI2MemoryBank* b = memory_bank_adapter(f.bank, settings).get_existing_settings_bank();
        if (!b || !b->cells[f.cell].has_value()) continue;
        return std::pair<uint8_t, uint8_t>{f.bank, f.cell};
    }
    return std::nullopt;
}

bool reset_behavior_adapter::read_from_device()
{
    if (!device || !adapter_services().read_reset_bank) return false;
    for (const reset_family& f : reset_families) {
        if (!accepts(f, settings, settings_class)) continue;
        // Ends the read with false instead of trying further rows, since these two encodings are
        // not read through this service.
        if (f.kind == enc::qvw_reset_value || f.kind == enc::qv_air) return false;
        return adapter_services().read_reset_bank(*device, std::string(f.class_name));
    }
    return false;
}

// A result of 0 can mean an empty mask as well as an unknown one; get_mask tells them apart.
uint8_t reset_behavior_adapter::get_scope_mask() const
{
    int32_t mask = 0;
    try {
        if (!get_mask(mask)) return 0;
    } catch (const std::runtime_error&) {
        return 0;  // no bank to read the mask from
    }
    return static_cast<uint8_t>(mask);
}

bool reset_behavior_adapter::store_current_as_defaults()
{
    if (!device || !adapter_services().store_reset_defaults) return false;
    // Takes the first accepted row without loading its bank, as the service needs only the device
    // and the class name.
    for (const reset_family& f : reset_families)
        if (accepts(f, settings, settings_class))
            return adapter_services().store_reset_defaults(*device, std::string(f.class_name));
    return false;
}
