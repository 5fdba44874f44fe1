/*
 * Builds the memory of three 24-bit control devices from fixed tables and hex rows. Each
 * constructor holds bank_lock and begins with build_bank0, which clears bank 0, so suffixes and
 * single cells of that bank must be written after it. The two devices with instances create them
 * in build_instances, which reset_device_variables runs again after the base reset. The coupler's
 * variant decides its button banks and its number of instances, and is saved with the device.
 */
#include "configurator/simulation/sim_small_devices.h"

#include <cstdio>
#include <string>

#include "configurator/simulation/sim_catalogue.h"

DALI_IMPLEMENT_SERIAL(SimDALI2_QV_Device, "SimDALI2_QV_Device", platform::VERSIONABLE_SCHEMA | 1)
DALI_IMPLEMENT_SERIAL(SimDALI2_Switch_Device, "SimDALI2_Switch_Device", platform::VERSIONABLE_SCHEMA | 1)
DALI_IMPLEMENT_SERIAL(SimDALI_SoftstartDevice, "SimDALI_SoftstartDevice", platform::VERSIONABLE_SCHEMA | 1)

namespace dc = device_cell;

namespace {

// Filled by position from brace lists, so the order of the fields matters: {0xA8, 0x01, {0, 2},
// ...} means last location 0xA8, last bank 1 and firmware cells 0 and 2.
struct identity_table {
    uint8_t last_location, last_bank;
    uint8_t firmware[2];
    uint8_t hardware[2];
    uint8_t parts[3];
    uint8_t product, build, maker_byte;
    uint8_t year, week;
};

void put_be(DALI2MemoryBank& b, size_t first, size_t count, uint64_t v)
{
    // Most significant byte first: v = 0x123456 with count 4 gives 00 12 34 56. Bits above the
    // given count of bytes are dropped.
    for (size_t i = 0; i < count; ++i) b[first + i] = static_cast<uint8_t>(v >> (8 * (count - 1 - i)));
}

// Bank 0: the 27-cell identity, then the maker area up to the last location.
void build_bank0(SimDALI24BitDevice& d, const identity_table& t, std::string_view family, int variant)
{
    const sim_gear_identity id = find_gear_identity(family, variant);
    DALI2MemoryBank& b0 = d.get_or_create_bank(0);
    b0.clear();
    b0[0x00] = t.last_location;
    b0[0x02] = t.last_bank;
    put_be(b0, 0x03, 6, id.gtin);
    b0[0x09] = t.firmware[0];
    b0[0x0A] = t.firmware[1];
    for (size_t i = 0x0B; i <= 0x12; ++i) b0[i] = 0;
    b0[0x13] = t.hardware[0];
    b0[0x14] = t.hardware[1];
    for (size_t i = 0; i < 3; ++i) b0[0x15 + i] = t.parts[i];
    b0[0x18] = 1;
    b0[0x19] = 0;
    b0[0x1A] = 0;
    // The zeros go in before the fields below, so that cells no field claims, such as an unused
    // suffix, read 0 rather than having no value.
    for (size_t i = 0x80; i <= t.last_location; ++i) b0[i] = 0;
    const char* name = SimTavrishDALI24_ControlDevice::maker_name;
    // The limit of eight keeps the name within 0x84 to 0x8B, clear of the product code at 0x8C.
    for (size_t i = 0; name[i] != 0 && i < 8; ++i) b0[0x84 + i] = static_cast<uint8_t>(name[i]);
    b0[0x8C] = t.product;
    b0[0x8D] = t.build;
    b0[0x8E] = t.maker_byte;
    put_be(b0, 0x8F, 4, id.article_number);
    b0[0xA3] = t.year;
    b0[0xA4] = t.week;
}

void write_suffix(DALI2MemoryBank& b0, std::string_view suffix)
{
    // At most 16 characters fit, 0x93 to 0xA2; one more would overwrite the year at 0xA3. A
    // shorter suffix leaves the zeros from build_bank0 behind it.
    for (size_t i = 0; i < suffix.size() && i < 16; ++i) b0[0x93 + i] = static_cast<uint8_t>(suffix[i]);
}

void set_bank(SimDALI24BitDevice& d, uint8_t number, const std::string& row)
{
    DALI2MemoryBank& b = d.get_or_create_bank(number);
    b.clear();
    put_cells(b, 0, row);
    // Cell 1 ends without a value whatever the row says, so a row may hold its place with either
    // -- or 00.
    b[1].reset();
}

std::string hex(unsigned v)
{
    // Two digits, a space and the terminator fill the four bytes exactly; the mask keeps the
    // number to two digits. The trailing space separates the cell from the next when rows are
    // joined: 10 gives "0A ".
    char text[4];
    std::snprintf(text, sizeof text, "%02X ", v & 0xFF);
    return text;
}

instance_image instance_from(const std::string& row)
{
    instance_image image;
    put_cells(image, 0, row);
    return image;
}

}  // namespace

// ---- QV sensor ----

SimDALI2_QV_Device::SimDALI2_QV_Device()
{
    std::lock_guard guard(bank_lock);
    build_bank0(*this, {0xA8, 0x01, {0, 2}, {0x11, 0x03}, {0x08, 0xFF, 0x08}, 0x12, 0x03, 0x02, 19, 40},
                "SimDALI2_QV_Device", 0);
    DALI2MemoryBank& b0 = get_or_create_bank(0);
    b0[0x01].reset();
    b0[0xA5] = 100;
    b0[0xA8] = 150;
    write_suffix(b0, find_gear_identity("SimDALI2_QV_Device", 0).suffix);
    set_bank(*this, 1, "18 -- FF FFx22");
    device_variables[dc::controller_present] = 0xFF;
    build_instances();
}

void SimDALI2_QV_Device::build_instances()
{
    // Instances outside the factory set are dropped too, and the count below must equal the number
    // of rows here.
    instances.clear();
    instances[0] = instance_from("FF FF FF 01 03 02 00x32 00 03 00 00 00 03 00x35 02 5A 5A 00");
    instances[1] = instance_from("FF FF FF 01 04 0B 00x32 01 01 00 00 00 03 00x38 1E 1E 14 05");
    instances[2] = instance_from("FF FF FF 01 02 0A 00x32 02 01 79 02 00 03 00x35 02 00");
    device_variables[dc::instance_count] = 3;
}

void SimDALI2_QV_Device::reset_device_variables()
{
    // The base reset comes first, so the factory instances and their count are the last thing
    // written.
    SimDALI24BitDevice::reset_device_variables();
    build_instances();
}

void SimDALI2_QV_Device::Serialize(platform::CArchive& ar)
{
    SimDALI24BitDevice::Serialize(ar);
    if (ar.IsStoring()) ar.write_u32(1);
    else if (ar.read_u32() > 1) throw platform::CUserException(platform::file_newer_version_text_id);
}

// ---- Push-button coupler ----

namespace {

struct button_bytes {
    uint8_t b7, b8, b9_or_10, b10_or_11, b11_or_13;
};

// Needs a key from 0 to 3, the row of the table. The long form has 35 cells and puts the five
// table bytes in cells 7, 8, 10, 11 and 13; the short form has 19 and puts them in 7 to 11. The
// two tables differ only in the last byte for key 1, 0A against 01.
void build_button_bank(SimDALI24BitDevice& d, uint8_t bank, unsigned key, bool long_form)
{
    static constexpr uint8_t long_rows[4][5] = {
        {0x05, 0x00, 0x40, 0x40, 0x06}, {0x05, 0x01, 0xC7, 0xC7, 0x0A}, {0x00, 0x02, 0x40, 0xC7, 0x0A},
        {0x20, 0x20, 0xC7, 0x40, 0x0D}};
    static constexpr uint8_t short_rows[4][5] = {
        {0x05, 0x00, 0x40, 0x40, 0x06}, {0x05, 0x01, 0xC7, 0xC7, 0x01}, {0x00, 0x02, 0x40, 0xC7, 0x0A},
        {0x20, 0x20, 0xC7, 0x40, 0x0D}};
    if (long_form) {
        const uint8_t* r = long_rows[key];
        set_bank(d, bank,
                 "22 00 FF FF 00 00 00 " + hex(r[0]) + hex(r[1]) + "00 " + hex(r[2]) + hex(r[3]) + "10 " + hex(r[4]) +
                     "00 00 00 22 44 00x16");
    } else {
        const uint8_t* r = short_rows[key];
        set_bank(d, bank,
                 "12 00 FF FF 00 00 00 " + hex(r[0]) + hex(r[1]) + hex(r[2]) + hex(r[3]) + hex(r[4]) +
                     "00 00 00 22 00 00 00");
    }
}

}  // namespace

// The variant is stored before the body runs because build_instances reads it.
SimDALI2_Switch_Device::SimDALI2_Switch_Device(int v) : variant(static_cast<uint32_t>(v))
{
    std::lock_guard guard(bank_lock);
    build_bank0(*this, {0xA5, 0x07, {0, 0}, {0x02, 0x03}, {0x09, 0xFF, 0x09}, 0x08, 0x00, 0x02, 19, 1},
                "SimDALI2_Switch_Device", v);
    get_or_create_bank(0)[0x01].reset();
    if (v >= 2 && v <= 5) write_suffix(get_or_create_bank(0), find_gear_identity("SimDALI2_Switch_Device", v).suffix);
    set_bank(*this, 1, "10 -- FF FFx14");
    set_bank(*this, 2, "1F -- FF 00x29");
    set_bank(*this, 3, "FF -- FF 00x252");
    if (v == 2) build_button_bank(*this, 4, 0, true);
    // Keys 0 to 3 go to banks 4 to 7, in the long form for variant 5 and the short form for 3 and
    // 4. Variant 2 has just the one long bank 4.
    if (v >= 3 && v <= 5)
        for (unsigned key = 0; key < 4; ++key) build_button_bank(*this, static_cast<uint8_t>(4 + key), key, v == 5);
    // The module sends its buttons' commands itself when its application
    // controller is enabled (off as it leaves the factory).
    device_variables[dc::controller_present] = 0xFF;
    build_instances();
}

void SimDALI2_Switch_Device::build_instances()
{
    instances.clear();
    // Any variant outside 2 to 5 has no buttons. A negative constructor argument also ends here,
    // since it wraps to a large unsigned value.
    const unsigned buttons = variant == 2 ? 1 : variant >= 3 && variant <= 5 ? 4 : 0;
    // Cell 38 takes the button's index, which is also its key: k = 2 puts 02 there. All other
    // cells are the same for every button.
    for (unsigned k = 0; k < buttons; ++k)
        instances[static_cast<uint8_t>(k)] =
            instance_from("FF FF FF 01 01 01 00x32 " + hex(k) + "F4 00 00 00 04 00x35 19 0A 00 0A 08 14");
    device_variables[dc::instance_count] = static_cast<uint8_t>(buttons);
}

void SimDALI2_Switch_Device::reset_device_variables()
{
    SimDALI24BitDevice::reset_device_variables();
    build_instances();
}

void SimDALI2_Switch_Device::Serialize(platform::CArchive& ar)
{
    SimDALI24BitDevice::Serialize(ar);
    if (ar.IsStoring()) {
        ar.write_u32(1);
        ar.write_u32(variant);
        return;
    }
    if (ar.read_u32() > 1) throw platform::CUserException(platform::file_newer_version_text_id);
    // The loaded variant decides how many buttons the next reset builds.
    variant = ar.read_u32();
}

// ---- Soft-start controller ----

SimDALI_SoftstartDevice::SimDALI_SoftstartDevice()
{
    std::lock_guard guard(bank_lock);
    build_bank0(*this, {0xA8, 0x07, {0, 0}, {0x01, 0x00}, {0x09, 0xFF, 0x09}, 0x26, 0x00, 0x01, 19, 35},
                "SimDALI_SoftstartDevice", 0);
    get_or_create_bank(0)[0x01].reset();
    set_bank(*this, 1, "10 -- FF FFx14");
    set_bank(*this, 2, "1F -- FF 00x29");
    // The row has 34 cells, 0 to 0x21, in step with its first byte.
    set_bank(*this, 3, "21 00 FF 00 03 03 19 32 0A 1E 00 00 00 00 00 00 FF 00x17");
    instances.clear();
    device_variables[dc::instance_count] = 0;
    device_variables[dc::controller_present] = 0xFF;
}

void SimDALI_SoftstartDevice::Serialize(platform::CArchive& ar)
{
    SimDALI24BitDevice::Serialize(ar);
    if (ar.IsStoring()) ar.write_u32(1);
    else if (ar.read_u32() > 1) throw platform::CUserException(platform::file_newer_version_text_id);
}
