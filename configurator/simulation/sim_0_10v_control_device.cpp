/*
 * Sets up a simulated control device by filling banks 0 and 3, and adds a version word of its own
 * to the base class's record. The constructor supplies the defaults first; loading then lets the
 * base class read its record over them.
 */
#include "configurator/simulation/sim_0_10v_control_device.h"

#include <array>
#include <mutex>
#include <stdexcept>

#include "configurator/simulation/sim_catalogue.h"
#include "platform/archive/archive.h"

DALI_IMPLEMENT_SERIAL(Sim0_10V_DALI2_Device, "Sim0_10V_DALI2_Device", platform::VERSIONABLE_SCHEMA | 1)

namespace {

// Bit 8 marks a cell as present, so a cell holding 0 is 0x100 and differs from an empty one,
// 0x000.
constexpr uint16_t cell(uint8_t v) { return static_cast<uint16_t>(0x100 | v); }
constexpr uint16_t empty = 0x000;

// Bank 3 of a new device, cells 0x00..0x3E.
constexpr std::array<uint16_t, 63> bank3_words{
    cell(0x3E), empty,      cell(0xFF), cell(0x00), cell(0xFE), cell(0x01), cell(0x85), cell(0x00), cell(0x00),
    cell(0x56), cell(0xFE), cell(0x00), cell(0xAA), cell(0xFE), cell(0x01), cell(0x56), cell(0xFE), cell(0x01),
    cell(0xAA), cell(0xFE), cell(0x00), cell(0xBC), cell(0x02), cell(0xE8), cell(0x03), cell(0x1C), cell(0x25),
    cell(0xB8), cell(0x0B), cell(0xA0), cell(0x0F), cell(0x88), cell(0x13), cell(0x70), cell(0x17), cell(0x70),
    cell(0x17), cell(0x2C), cell(0x4C), cell(0x0C), cell(0x37), cell(0x19), cell(0x37), cell(0x00), cell(0x00),
    cell(0x00), cell(0x00), cell(0x6A), cell(0x00), cell(0x6A), cell(0x00), cell(0x00), cell(0x00), cell(0x00),
    cell(0x00), cell(0x00), cell(0x00), cell(0x00), cell(0x00), cell(0x00), cell(0x00), cell(0x00), cell(0x00)};

}  // namespace

Sim0_10V_DALI2_Device::Sim0_10V_DALI2_Device() : SimTavrishDALI24_ControlDevice(0xFFFFFFFFu, 0xFFFFFFFFu)
{
    // Held to the end of the constructor, so the banks are filled under one lock.
    std::lock_guard guard(bank_mutex());
    DALI2MemoryBank& b0 = get_or_create_bank(0);
    b0[0x00] = 0xA6;
    b0[0x02] = 0x03;
    b0[0x8E] = 0x15;
    stamp_production_date();
    set_firmware_version(0x0300);
    set_hardware_version(0x0600);
    const sim_gear_identity id = find_gear_identity("Sim0_10V_DALI2_Device", 0);
    set_article_number(id.article_number);
    // The GTIN goes in as its low 32 bits and the 16 above them: 4260000080617 is split into
    // 3687490281 and 991.
    set_gtin(static_cast<uint32_t>(id.gtin), static_cast<uint16_t>(id.gtin >> 32));
    b0[0x8D] = 0x06;
    memory_banks[3] = DALI2MemoryBank(3, bank3_words);
    b0[0x8C] = variant_byte;
}

void Sim0_10V_DALI2_Device::Serialize(platform::CArchive& ar)
{
    SimTavrishDALI24_ControlDevice::Serialize(ar);
    if (ar.IsStoring()) {
        ar.write_u32(1);
        return;
    }
    // The base record comes first in the file, so this word can only be checked after that part
    // has been read.
    if (ar.read_u32() > 1) throw platform::CUserException(platform::file_newer_version_text_id);
}
