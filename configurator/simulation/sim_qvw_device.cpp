/*
 * Builds a simulated sensor and switch device from a table of variants and lets it send events by
 * itself. The constructor fills the memory banks and instances from the variant's row and the
 * firmware number. Later, writes to two cells of bank 3 start or stop one thread, which posts a
 * frame to the virtual bus about once a second until stop_request is set. The event counter is
 * shared by all devices of the class, so it is atomic, as are the stop flag and the event address.
 */
#include "configurator/simulation/sim_qvw_device.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "configurator/simulation/sim_catalogue.h"

DALI_IMPLEMENT_SERIAL(SimDALI2_QVW_Device, "SimDALI2_QVW_Device", platform::VERSIONABLE_SCHEMA | 1)

namespace dc = device_cell;

namespace {

// The event counter all QVW devices share.
std::atomic<uint16_t> event_counter{0};

struct qvw_row {
    uint8_t product;
    const char* suffix;
    bool controller;
    // Bit n set means the device has the instance that qvw_instance builds for bit n.
    uint16_t instance_flags;
    uint8_t last_extra_bank;  // 0: none, else banks 5..last
};

// The index is the variant number. Variant 13, for example, has flags 0x01F, hence the instances
// of bits 0 to 4, and the extra banks 5 to 7.
constexpr qvw_row qvw_rows[24] = {
    {71, "", true, 0x003, 0},     {72, "A", false, 0x003, 0},  {45, "", true, 0x003, 0},
    {70, "A", false, 0x003, 0},   {73, "", true, 0x003, 0},    {74, "A", false, 0x003, 0},
    {68, "", true, 0x002, 0},     {69, "A", false, 0x002, 0},  {75, "B", false, 0x07F, 0},
    {76, "A", false, 0x01F, 0},   {84, "C", false, 0x07F, 0},  {83, "D", false, 0x01F, 0},
    {91, "", true, 0x003, 0},     {152, "", true, 0x01F, 7},   {153, "E", true, 0x03F, 8},
    {152, "", true, 0x383, 7},    {153, "E", true, 0x783, 8},  {167, "F", true, 0x03F, 8},
    {166, "", false, 0xF80, 0},   {165, "", false, 0xF83, 0},  {180, "G", true, 0x003, 0},
    {190, "", true, 0x003, 0},    {180, "H", true, 0x003, 0},  {190, "I", true, 0x003, 0},
};

std::string hex(unsigned v)
{
    // Two digits, the separating space and the terminator fill the four bytes exactly.
    char text[4];
    std::snprintf(text, sizeof text, "%02X ", v & 0xFF);
    return text;
}

// The quantity a general-purpose instance of type 0 measures (the answer to
// its query 0x46, kept in cell 92): the climate inputs temperature (bit 2),
// relative humidity (bit 3) and air pressure (bit 4), the air-quality index
// (bit 5) and eCO2 (bit 6). The environment tabs of the products with
// sensor-control banks find the device's own sensor of a quantity by it.
uint8_t quantity_of_bit(unsigned bit)
{
    switch (bit) {
    case 3: return 12;
    case 4: return 15;
    case 5: return 16;
    case 6: return 1;
    default: return 0;
    }
}

// The instance of flag bit `bit` with key n.
instance_image qvw_instance(unsigned bit, uint8_t n)
{
    std::string row;
    if (bit == 0) {
        row = "FF FF FF 01 03 02 00x32 " + hex(n) + "03 00 00 00 03 00x35 02 5A 5A 00";
    } else if (bit == 1) {
        row = "FF FF FF 01 04 0B 00x32 " + hex(n) + "01 00 00 00 03 00x38 1E 1E 14 05";
    } else {
        // Bits 7 to 11 repeat bits 2 to 6 as type 6, with the same resolutions: 5 and 10 give 9, 6
        // and 11 give 13. In the row, 6 cells and 32 zeros put the key in cell 38; 5 more cells
        // after it and 48 zeros put the quantity in cell 92.
        const bool type6 = bit >= 7;
        const unsigned resolution = bit == 5 || bit == 10 ? 9 : bit == 6 || bit == 11 ? 13 : 10;
        row = "FF FF FF 01 " + hex(type6 ? 6 : 0) + hex(resolution) + "00x32 " + hex(n) + "01 79 02 00 03 " +
              (type6 ? std::string("00x83") : "00x48 " + hex(quantity_of_bit(bit)));
    }
    instance_image image;
    put_cells(image, 0, row);
    return image;
}

}  // namespace

SimDALI2_QVW_Device::SimDALI2_QVW_Device(int v, uint32_t firmware)
{
    // An unknown variant becomes 0, which keeps the table index valid everywhere else.
    variant = static_cast<uint8_t>(v >= 0 && v <= 23 ? v : 0);
    const qvw_row& row = qvw_rows[variant];
    const sim_gear_identity id = find_gear_identity("SimDALI2_QVW_Device", variant == 18 ? 18 : 0);
    set_gtin(static_cast<uint32_t>(id.gtin), static_cast<uint16_t>(id.gtin >> 32));
    const uint32_t f = firmware == 0 ? default_firmware : firmware;
    // The default 0x05003B splits into version 0x0500 and build 0x3B.
    set_firmware_version(static_cast<uint16_t>(f >> 8));
    set_firmware_build(static_cast<uint8_t>(f));
    set_hardware_version(0x0201);
    stamp_production_date();
    std::lock_guard guard(bank_lock);
    get_or_create_bank(0)[0x8E] = 9;
    // Bank 3: the configuration of this firmware's layout.
    const size_t cells = f <= 0x050032 ? 160 : f <= 0x050035 ? 162 : f > 0x050039 ? 172 : 166;
    get_or_create_bank(0)[0x02] = 200;
    DALI2MemoryBank& b3 = get_or_create_bank(3);
    b3.clear();
    for (size_t i = 0; i < cells; ++i) b3[i] = 0;
    // Cell 0 holds the address of the last cell, so 172 cells give 171.
    b3[0] = static_cast<uint8_t>(cells - 1);
    b3[2] = 0xFF;
    b3[3] = 0x33;
    b3[4] = 0x35;
    b3[5] = 0x40;
    b3[1].reset();
    set_product_code(row.product);
    set_article_number(find_gear_identity("SimDALI2_QVW_Device", 0).article_number);
    if (row.suffix[0]) set_article_suffix(row.suffix);
    if (variant == 6) b3[3] = static_cast<uint8_t>(b3[3].value() | 0x10);
    if (variant == 18 || variant == 19) {
        // These two variants extend the bank to 0xB6, so the last address is raised with it.
        b3[0] = 0xB6;
        b3[0xB6] = 1;
    }
    for (unsigned n = 5; row.last_extra_bank && n <= row.last_extra_bank; ++n) {
        DALI2MemoryBank& b = get_or_create_bank(static_cast<uint8_t>(n));
        b.clear();
        for (size_t i = 0; i < 114; ++i) b[i] = 0;
        // 114 cells end at address 113, which is 0x71.
        b[0] = 0x71;
        b[2] = 0xFF;
        b[1].reset();
    }
    // Set once all banks exist, because it records the highest bank number.
    get_or_create_bank(0)[0x02] = memory_banks.rbegin()->first;
    device_variables[dc::controller_present] = row.controller ? 0xFF : 0;
    device_variables[dc::controller_enabled] = row.controller ? 1 : 0;
    // Needs variant to be set, as the instances are chosen from its row.
    reset_device_variables();
}

// The thread uses this object, and destroying a std::thread that is still joinable ends the
// program, so it is joined first.
SimDALI2_QVW_Device::~SimDALI2_QVW_Device() { stop_events(); }

void SimDALI2_QVW_Device::reset_device_variables()
{
    SimTavrishDALI24_ControlDevice::reset_device_variables();
    // Keys are handed out in this order, not by bit number: with flags 0x01F bit 4 gets key 3 and
    // bit 3 gets key 4. Changing the order renumbers the instances.
    static constexpr unsigned order[] = {0, 1, 2, 4, 3, 5, 6, 7, 9, 8, 10, 11};
    instances.clear();
    uint8_t key = 0;
    for (unsigned bit : order)
        if (qvw_rows[variant].instance_flags >> bit & 1) {
            instances[key] = qvw_instance(bit, key);
            ++key;
        }
    device_variables[dc::instance_count] = key;
}

uint8_t SimDALI2_QVW_Device::switch_two() const
{
    const auto it = memory_banks.find(0);
    if (it == memory_banks.end()) return 0xA3;
    const DALI2MemoryBank& b0 = it->second;
    // Cells 5, 0 and 0x3B combine to 0x05003B, which selects 0xA3; empty cells count as 0 and lead
    // to 0x9D.
    const uint32_t v = uint32_t{b0[0x09].value_or(0)} << 16 | uint32_t{b0[0x0A].value_or(0)} << 8 | b0[0x8D].value_or(0);
    return v < 0x050038 ? 0x9D : 0xA3;
}

bool SimDALI2_QVW_Device::switch_on(uint8_t location)
{
    std::lock_guard guard(bank_lock);
    const auto it = memory_banks.find(3);
    // Bit 0 alone decides, so 3 is on and 2 is off; a missing bank or empty cell is off.
    return it != memory_banks.end() && (it->second[location].value_or(0) & 1);
}

int SimDALI2_QVW_Device::write_memory_location(uint8_t value)
{
    // Taken before the base call, because a memory write moves DTR0 on to the next cell.
    const uint8_t at = cell(dc::dtr0);
    const uint8_t bank = cell(dc::dtr1);
    const int result = SimTavrishDALI24_ControlDevice::write_memory_location(value);
    if (bank != 3) return result;
    const uint8_t s1 = switch_one(), s2 = switch_two();
    if (at == s1) {
        // The cell is read back instead of trusting value, so the bank's content after the write
        // decides. Events stop only when both switches are off.
        if (switch_on(s1)) start_events(30);
        else if (!switch_on(s2)) stop_events();
    } else if (at == s2) {
        if (switch_on(s2)) start_events(31);
        else if (!switch_on(s1)) stop_events();
    }
    return result;
}

uint32_t SimDALI2_QVW_Device::event_frame(uint8_t address, int instance, uint16_t counter)
{
    // Address 5, instance 30 and counter 7 give 0xA0000 + 0x8000 + 0x7800 + 7 = 0xAF807. The
    // counter is cut to 10 bits.
    return uint32_t(address & 0x3F) << 17 | 0x8000u | uint32_t(instance & 0x1F) << 10 | (counter & 0x3FFu);
}

void SimDALI2_QVW_Device::start_events(int instance)
{
    if (event_thread) return;  // the running thread keeps its instance
    // Cleared before the thread starts; a flag left from the last stop would end it at once.
    stop_request = false;
    event_instance_ = instance;
    event_thread = std::make_unique<std::thread>([this, instance] { run_events(instance); });
}

void SimDALI2_QVW_Device::stop_events()
{
    if (!event_thread) return;
    stop_request = true;
    // Waits for the current 20 ms sleep or bus post to finish. It must not run on the event
    // thread, which cannot join itself.
    event_thread->join();
    event_thread.reset();
}

void SimDALI2_QVW_Device::run_events(int instance)
{
    for (;;) {
        // 51 sleeps of 20 ms make 1020 ms between events, in slices so that a stop is noticed
        // quickly.
        for (int i = 0; i < 51; ++i) {
            if (stop_request) return;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        const unsigned r = static_cast<unsigned>(sim_random_engine::next() % 3);
        // r of 0, 1 or 2 moves the counter by +1, 0 or -1, with -1 added as 65535 and wrapping.
        // fetch_add returns the old value, so the step is added again: 7 with r = 2 gives 6.
        const uint16_t counter = static_cast<uint16_t>(event_counter.fetch_add(static_cast<uint16_t>(1 - r)) + 1 - r);
        post_to_bus(*this, event_kind, event_frame(event_address, instance, counter));
    }
}

void SimDALI2_QVW_Device::Serialize(platform::CArchive& ar)
{
    SimTavrishDALI24_ControlDevice::Serialize(ar);
    if (ar.IsStoring()) {
        ar.write_u32(1);
        return;
    }
    if (ar.read_u32() > 1) throw platform::CUserException(platform::file_newer_version_text_id);
    // Events carry the loaded short address, or 0 if that cell is empty.
    event_address = device_variables[dc::short_address].value_or(0);
}
