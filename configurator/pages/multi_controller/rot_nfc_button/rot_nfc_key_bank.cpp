#include "configurator/pages/multi_controller/rot_nfc_button/rot_nfc_key_bank.h"

#include <fmt/format.h>
#include <fmt/xchar.h>

#include "configurator/adapters/memory_bank_adapter.h"

DRNB_DSet_MemBank::DRNB_DSet_MemBank(const base_memory_bank& image) : DALI2MemoryBank(image.bank_number())
{
    for (unsigned c = 0; c < memory_bank_cells; ++c) (*this)[c] = image[c];
}

void DRNB_DSet_MemBank::set_bits(int key, unsigned offset, uint8_t mask, uint8_t value)
{
    const uint8_t kept = get(key, offset).value_or(0) & static_cast<uint8_t>(~mask);
    set(key, offset, static_cast<uint8_t>(kept | (value & mask)));
}

bool DRNB_DSet_MemBank::has_destinations(int key) const
{
    for (unsigned i = 0; i < 4; ++i)
        if (!get(key, rot_nfc_key::first_destination + i).has_value()) return false;
    return true;
}

void DRNB_DSet_MemBank::set_mask(int key, unsigned offset, uint16_t mask)
{
    set(key, offset, static_cast<uint8_t>(mask & 0xFF));
    set(key, offset + 1, static_cast<uint8_t>(mask >> 8));
}

namespace rot_nfc_btn {

namespace {
const DALI2MemoryBank* bank0(BaseDeviceSettings* settings)
{
    return settings ? memory_bank_adapter(0, settings).get_existing_settings_bank() : nullptr;
}
}  // namespace

bool has_key_count(BaseDeviceSettings* settings)
{
    const DALI2MemoryBank* bank = bank0(settings);
    return bank && (*bank)[key_count_cell].has_value();
}

uint8_t get_key_count(BaseDeviceSettings* settings, uint8_t fallback)
{
    const DALI2MemoryBank* bank = bank0(settings);
    return bank ? (*bank)[key_count_cell].value_or(fallback) : fallback;
}

command_data command_of(unsigned kind, uint8_t value)
{
    command_data c;
    if (kind == 1) {
        c.code = value;
        c.flags = 0x00;
    } else if (kind == 2) {
        c.code = value;
        c.flags = command_data::dali_command;
    }
    return c;
}

unsigned kind_of(const command_data& command)
{
    if (!(command.flags & command_data::dali_command)) return 1;
    return command.code == 0xFF ? 0 : 2;
}

bool is_go_to_scene(const command_data& command)
{
    return (command.flags & command_data::dali_command) && command.code >= 16 && command.code <= 31;
}

destination_row_value decode_destination(uint8_t byte)
{
    if (byte == 127) return {0, 1};
    if (byte == 126) return {0, 2};
    if (byte >= 64 && byte <= 79) return {byte - 64, 3};
    if (byte <= 63) return {byte, 4};
    return {0, 0};
}

uint8_t encode_destination(const destination_row_value& value)
{
    switch (value.kind) {
    case 1: return 127;
    case 2: return 126;
    case 3:
        if (value.number >= 0 && value.number <= 15) return static_cast<uint8_t>(64 + value.number);
        break;
    case 4:
        if (value.number >= 0 && value.number <= 63) return static_cast<uint8_t>(value.number);
        break;
    default: break;
    }
    return 128;
}

std::wstring destination_text(uint8_t byte)
{
    if (byte <= 63) return fmt::format(L"{} A{}", L"Einzeladresse", byte);
    if (byte >= 64 && byte <= 79) return fmt::format(L"{} G{}", L"Gruppe", byte - 64);
    if (byte == 126) return L"Alle (nicht adressiert)";
    if (byte == 127) return L"Alle (DALI Broadcast)";
    return L"keine";
}

}  // namespace rot_nfc_btn
