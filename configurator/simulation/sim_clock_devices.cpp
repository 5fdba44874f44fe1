/*
 * Simulates three DALI control devices that keep time schedules or sequences in memory banks. The
 * constructors write the factory contents as text rows of hex cells, with article number and GTIN
 * looked up by class name. The two clock devices then pass every frame to their base class first
 * and to a scene watcher afterwards, which switches a flag in the schedule banks when a GO TO
 * SCENE command matches. The bank range given to the watcher has to agree with the banks that the
 * constructor fills with schedules.
 */
#include "configurator/simulation/sim_clock_devices.h"

#include <cstdio>
#include <string>

#include "configurator/simulation/sim_catalogue.h"
#include "configurator/simulation/sim_dali1_gear.h"

DALI_IMPLEMENT_SERIAL(SimDALI2_PSRTC_Device, "SimDALI2_PSRTC_Device", platform::VERSIONABLE_SCHEMA | 1)
DALI_IMPLEMENT_SERIAL(SimDALI2_RTC_Sequencer_Device, "SimDALI2_RTC_Sequencer_Device", platform::VERSIONABLE_SCHEMA | 1)
DALI_IMPLEMENT_SERIAL(SimDALI2Sequencer_device, "SimDALI2Sequencer_device", platform::VERSIONABLE_SCHEMA | 1)

namespace dc = device_cell;

namespace {

// Two digits, a space and the terminator fill the four characters exactly, which holds only
// because the value is masked to one byte. Callers rely on that mask when they pass shifted words:
// 0x1234 gives "34 ". The trailing space lets results be joined straight into a row.
std::string hex(unsigned v)
{
    char text[4];
    std::snprintf(text, sizeof text, "%02X ", v & 0xFF);
    return text;
}

// A bank from its row; location 1 is never answered.
void set_bank(SimDALI24BitDevice& d, uint8_t number, const std::string& row, bool location1_absent = true)
{
    DALI2MemoryBank& b = d.get_or_create_bank(number);
    b.clear();
    put_cells(b, 0, row);
    if (location1_absent) b[1].reset();
}

// Follows a three-cell bank head, so its first byte lands in cell 3. That puts the watched address
// in cell 9, the scene masks in cells 10 to 13 (scene 0 sets, scene 1 clears) and the flags in
// cell 14. The flags are 00, so the scene watcher passes over such a bank until bit 0x40 is
// written.
constexpr const char* plain_schedule = "FF 05 40 01 00 00 00 01 00 02 00 00 7F FF 0F FF FF FF 7F ";

void set_identity(SimTavrishDALI24_ControlDevice& d, std::string_view family, int variant)
{
    const sim_gear_identity id = find_gear_identity(family, variant);
    d.set_article_number(id.article_number);
    // The GTIN is handed over in two parts, the low 32 bits and the 16 bits above them.
    d.set_gtin(static_cast<uint32_t>(id.gtin), static_cast<uint16_t>(id.gtin >> 32));
}

void clock_instances(SimDALI24BitDevice& d)
{
    d.instances.clear();
    for (uint8_t n = 0; n < 2; ++n) {
        instance_image image;
        put_cells(image, 0, "FF FF FF 01 00x34 " + hex(n) + "7E 00 00 00 04 00x34");
        d.instances[n] = image;
    }
    // Has to equal the number of entries put into the map above.
    d.device_variables[dc::instance_count] = 2;
    d.device_variables[dc::controller_present] = 0xFF;
    d.device_variables[dc::controller_enabled] = 1;
}

void read_versions(platform::CArchive& ar, int words)
{
    // Accepts 0 and 1 and throws on anything higher. The count must equal the number of words the
    // storing branch wrote, or the reads after it are out of step.
    for (int i = 0; i < words; ++i)
        if (ar.read_u32() > 1) throw platform::CUserException(platform::file_newer_version_text_id);
}

}  // namespace

void sim_scene_watcher::watch(SimDALI24BitDevice& device, int message, uint32_t data, int flags, int address) const
{
    const BaseSimulatedDevice::decoded d = BaseSimulatedDevice::decode_sim_command(message, data, flags, address);
    if (!d.ok || d.command < 16 || d.command > 31) return;  // GO TO SCENE only
    uint8_t a = 0;
    switch (d.kind) {
    case sim_address::short_address: a = d.address >= 0 && d.address < 64 ? static_cast<uint8_t>(2 * d.address) : 0xFE; break;
    case sim_address::group: a = static_cast<uint8_t>(0x80 + 2 * (d.address & 15)); break;
    case sim_address::broadcast: a = 0xFE; break;
    case sim_address::broadcast_unaddressed: a = 0xFC; break;
    default: return;
    }
    // Rebuilds the address byte as a command frame carries it, with the lowest bit set, since cell
    // 9 is compared in that form. Short address 5 gives 0x0A and then 0x0B; group 3 gives 0x86 and
    // then 0x87.
    const uint8_t frame_address = static_cast<uint8_t>(a | 1);
    const unsigned scene = static_cast<unsigned>(d.command - 16);
    std::lock_guard guard(device.bank_mutex());
    for (unsigned n = first_; n <= last_; ++n) {
        DALI2MemoryBank& b = device.get_or_create_bank(static_cast<uint8_t>(n));
        const optional_byte flags14 = b[14], watched = b[9];
        if (!flags14.has_value() || !(flags14.value() & 0x40) || !watched.has_value() || watched.value() != frame_address)
            continue;
        // Joins two cells into a 16-bit mask, low byte first, one bit per scene; an unset cell
        // counts as 0.
        const auto mask = [&](size_t at) { return static_cast<unsigned>(b[at].value_or(0) | b[at + 1].value_or(0) << 8); };
        // Cells 10 and 11 name the scenes that set bit 0x80, cells 12 and 13 those that clear it.
        // A scene in both masks sets it, and one in neither leaves the flags alone.
        if (mask(10) >> scene & 1) b[14] = static_cast<uint8_t>(flags14.value() | 0x80);
        else if (mask(12) >> scene & 1) b[14] = static_cast<uint8_t>(flags14.value() & 0x7F);
    }
}

// ---- Bus power supply with real-time clock ----

SimDALI2_PSRTC_Device::SimDALI2_PSRTC_Device()
{
    std::lock_guard guard(bank_lock);
    get_or_create_bank(0)[0x02] = 0x25;
    set_firmware_version(0x0000);
    set_hardware_version(0x0800);
    set_firmware_build(0);
    set_product_code(0x7C);
    get_or_create_bank(0)[0x8E] = 0x15;
    set_identity(*this, "SimDALI2_PSRTC_Device", 0);
    stamp_production_date();
    set_bank(*this, 3, "FE -- FF 00x252");
    set_bank(*this, 4, "1D -- FF 00x5 28 00x20 05");
    set_bank(*this, 5, "69 -- FF 00x103");
    // The first cell holds the last location: 3 head cells, 19 schedule cells and 12 zeros end at
    // location 33, which is 0x21. Change it together with the row length.
    for (uint8_t n = 6; n <= 37; ++n) set_bank(*this, n, std::string("21 -- FF ") + plain_schedule + "00x12");
    clock_instances(*this);
}

int SimDALI2_PSRTC_Device::process_frame(int message, uint32_t data, int flags, int address, int extra)
{
    // The base class handles the frame before the watcher looks at the banks, and its answer is
    // returned unchanged.
    const int answer = SimTavrishDALI24_ControlDevice::process_frame(message, data, flags, address, extra);
    sim_scene_watcher(6, 37).watch(*this, message, data, flags, address);
    return answer;
}

void SimDALI2_PSRTC_Device::Serialize(platform::CArchive& ar)
{
    SimTavrishDALI24_ControlDevice::Serialize(ar);
    if (ar.IsStoring()) ar.write_u32(1);
    else read_versions(ar, 1);
}

// ---- Clock with sequencer ----

SimDALI2_RTC_Sequencer_Device::SimDALI2_RTC_Sequencer_Device(int32_t variant, uint32_t low, uint32_t high)
    : rtc_variant(variant)
{
    std::lock_guard guard(bank_lock);
    set_identification_number(low, high);
    DALI2MemoryBank& b0 = get_or_create_bank(0);
    b0[0x00] = 0xAA;
    b0[0x02] = 0x28;
    set_firmware_version(0x0101);
    set_hardware_version(0x0904);
    set_firmware_build(0);
    set_product_code(0xA4);
    get_or_create_bank(0)[0x8E] = 0x17;
    // Any variant other than 1 gets the identity of variant 0, while rtc_variant keeps the number
    // as passed.
    const sim_gear_identity id = find_gear_identity("SimDALI2_RTC_Sequencer_Device", variant == 1 ? 1 : 0);
    set_article_number(id.article_number);
    set_article_suffix(id.suffix);
    set_gtin(static_cast<uint32_t>(id.gtin), static_cast<uint16_t>(id.gtin >> 32));
    stamp_production_date();
    set_bank(*this, 1, "18 -- FFx23");
    for (uint8_t n = 3; n <= 6; ++n) set_bank(*this, n, "FE -- FF 00x252");
    struct block {
        uint8_t k, base, closing;
    };
    static constexpr block blocks[] = {{0x01, 0x20, 0x02}, {0x01, 0x40, 0x12}, {0x02, 0x60, 0x12}, {0x04, 0x80, 0x12}};
    std::string sequence;
    for (const block& bl : blocks) {
        // Each block is 16 pairs and a closing byte, 33 bytes in all; the first runs 01 20, 01 21
        // up to 01 2F and ends with 02.
        for (unsigned j = 0; j < 16; ++j) sequence += hex(bl.k) + hex(bl.base + j);
        sequence += hex(bl.closing);
    }
    // Must come after the loop that zero-fills banks 3 to 6, because set_bank clears the bank.
    put_cells(get_or_create_bank(3), 3, sequence);
    set_bank(*this, 7, "1D -- FF 00x5 28 00x24");
    set_bank(*this, 8, "6B -- FF 00x105");
    for (uint8_t n = 9; n <= 40; ++n) {
        std::string row = "2A -- FF ";
        if (n <= 12) {
            const unsigned e = n - 9u;
            // Start of the matching 33-byte block within the sequence data of bank 3: banks 9 to
            // 12 get 0, 33, 66 and 99, stored low byte first. These rows also have 0x40 in the
            // flags and FF as watched address, but empty scene masks, so no scene switches them
            // yet.
            const unsigned offset = e * 33;
            row += "FF 03 20 01 " + hex(offset) + hex(offset >> 8) + "FF 00 00 00 00 40 00 00 00x17 " +
                   hex(0x80 + (1u << e)) + hex(0x10 + e) + "00x7";
        } else {
            row += std::string(plain_schedule) + "00x21";
        }
        set_bank(*this, n, row);
    }
    clock_instances(*this);
    const auto& find = simulation_hooks().find_bootloader_descriptor;
    if (const auto d = find ? find(bootloader_identification) : std::nullopt) {
        descriptor = *d;
        // Filled with 0xFF up to the descriptor's image_end; without a hook or a matching
        // descriptor both members stay as they were.
        image.assign(d->image_end, 0xFF);
    }
}

int SimDALI2_RTC_Sequencer_Device::process_frame(int message, uint32_t data, int flags, int address, int extra)
{
    const int answer = SimTavrishDALI24_ControlDevice::process_frame(message, data, flags, address, extra);
    sim_scene_watcher(9, 40).watch(*this, message, data, flags, address);
    return answer;
}

void SimDALI2_RTC_Sequencer_Device::Serialize(platform::CArchive& ar)
{
    SimTavrishDALI24_ControlDevice::Serialize(ar);
    if (ar.IsStoring()) ar.write_u32(1);
    else read_versions(ar, 1);
}

// ---- Plain sequencer ----

SimDALI2Sequencer_device::SimDALI2Sequencer_device()
{
    std::lock_guard guard(bank_lock);
    const sim_gear_identity id = find_gear_identity("SimDALI2Sequencer_device", 0);
    DALI2MemoryBank& b0 = get_or_create_bank(0);
    std::string gtin;
    // Highest byte first, so i = 0 takes bits 40 to 47; the article number below is laid out the
    // same way.
    for (size_t i = 0; i < 6; ++i) gtin += hex(static_cast<unsigned>(id.gtin >> (8 * (5 - i))));
    put_cells(b0, 0, "A8 -- 07 " + gtin + "00x10 01 00 08 FF 08 01 00 00");
    std::string article;
    for (size_t i = 0; i < 4; ++i) article += hex(id.article_number >> (8 * (3 - i)));
    put_cells(b0, 0x80, "00 00 00 00 00x8 52 00 09 " + article + "00x16 15 22 00 00 00 00");
    // Overwrites the eight zeros that the row above put at 0x84 to 0x8B, so it has to follow that
    // row. A shorter name leaves zeros behind it.
    for (size_t i = 0; maker_name[i] != 0 && i < 8; ++i) b0[0x84 + i] = static_cast<uint8_t>(maker_name[i]);
    set_bank(*this, 3, "11 -- FF 00x15");
    // Passing false keeps the 00 of the row in location 1, so that these banks hold a value there,
    // unlike the others.
    for (uint8_t n = 4; n <= 7; ++n) set_bank(*this, n, "FC 00 FF 00x250", false);
    instances.clear();
    device_variables[dc::instance_count] = 0;
    device_variables[dc::controller_present] = 0xFF;
}
