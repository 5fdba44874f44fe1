/*
 * Builds simulated input devices (rotary encoders, a touch panel, multi-controllers) out of text
 * rows that put_cells turns into memory-bank and instance cells. The constructors hold the bank
 * lock while they write bank 0, then the other banks, then the instances and the device variables;
 * cells that differ from a row have to be patched after it is written. The multi-controller takes
 * its differences from a table keyed by variant. Its variant 12 also starts a learn thread when a
 * status cell of bank 8 is written with 0, and that thread later fills the record, sharing the
 * banks through the bank lock and a family-wide learn lock.
 */
#include "configurator/simulation/sim_input_devices.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>

#include "configurator/simulation/sim_catalogue.h"

DALI_IMPLEMENT_SERIAL(SimDALI2RotNfcNvt_Device, "SimDALI2RotNfcNvt_Device", platform::VERSIONABLE_SCHEMA | 1)
DALI_IMPLEMENT_SERIAL(SimDALIRotary, "SimDALIRotary", platform::VERSIONABLE_SCHEMA | 1)
DALI_IMPLEMENT_SERIAL(SimDALIRotNfcBtn_Device, "SimDALIRotNfcBtn_Device", platform::VERSIONABLE_SCHEMA | 1)
DALI_IMPLEMENT_SERIAL(SimDALI2_TouchPanel_Device, "SimDALI2_TouchPanel_Device", platform::VERSIONABLE_SCHEMA | 1)

namespace dc = device_cell;

namespace {

// The trailing space is part of the result, so pieces can be joined straight into a row:
// hex_byte(0x14) gives "14 ". Two digits, the space and the terminator fill the four characters
// exactly.
std::string hex_byte(unsigned v)
{
    char text[4];
    std::snprintf(text, sizeof text, "%02X ", v & 0xFF);
    return text;
}

// Most significant byte first: hex_bytes(0x1234, 4) gives "00 00 12 34 ". The count must not
// exceed 8, as a larger one would shift by 64 bits or more, which is undefined.
std::string hex_bytes(uint64_t v, size_t count)
{
    std::string out;
    for (size_t i = 0; i < count; ++i) out += hex_byte(static_cast<unsigned>(v >> (8 * (count - 1 - i))));
    return out;
}

instance_image from_row(const std::string& row)
{
    instance_image image;
    put_cells(image, 0, row);
    return image;
}

// Bank 0 of the family: the row of cells 0..26 around its GTIN, then the
// maker area from 0x80 with the maker name, the product bytes and the
// article number and suffix.
void set_bank0(SimTavrishDALI24_ControlDevice& d, const std::string& head, const sim_gear_identity& id,
               const std::string& product, const std::string& tail)
{
    DALI2MemoryBank& b0 = d.get_or_create_bank(0);
    put_cells(b0, 0, head);
    std::string name;
    // At most seven characters of the maker name are taken and the eighth cell is always 0; a
    // shorter name ends the loop at its terminator, and the padding below fills up to 24
    // characters, which is eight cells of three characters each.
    for (size_t i = 0; i < 8; ++i) {
        const char ch = SimTavrishDALI24_ControlDevice::maker_name[i < 7 ? i : 7];
        name += hex_byte(i < 7 ? static_cast<unsigned char>(ch) : 0);
        if (ch == 0) break;
    }
    while (name.size() < 24) name += "00 ";
    std::string suffix;
    const std::string_view s = id.suffix ? id.suffix : "";
    // Sixteen cells whatever the length: a longer suffix is cut, a shorter one is filled up with
    // 00, and one of exactly 16 has no closing 00.
    for (size_t i = 0; i < 16; ++i) suffix += hex_byte(i < s.size() ? static_cast<unsigned char>(s[i]) : 0);
    // From 0x80 on: four 00 cells, the name at 0x84, three product bytes at 0x8C, the article
    // number at 0x8F, the suffix at 0x93 and the tail at 0xA3. The product text has to be three
    // bytes long, or all that follows moves.
    put_cells(b0, 0x80, "00 00 00 00 " + name + product + " " + hex_bytes(id.article_number, 4) + suffix + tail);
}

void set_bank(SimDALI24BitDevice& d, uint8_t number, const std::string& row)
{
    DALI2MemoryBank& b = d.get_or_create_bank(number);
    // Clearing first keeps cells of an earlier, longer row from staying behind. The count after an
    // x is decimal and repeats the byte: "10 -- FFx15" gives 2 + 15 = 17 cells, 0 to 0x10.
    b.clear();
    put_cells(b, 0, row);
}

void rotary_bank3(SimDALI24BitDevice& d, const std::string& row)
{
    set_bank(d, 3, row);
    DALI2MemoryBank& b3 = d.get_or_create_bank(3);
    // These cells lie past the end of the row, which covers 0 to 24 or 0 to 28 depending on the
    // caller; the cells between them are not written.
    b3[35] = 0x00;
    b3[64] = 0x14;
    b3[65] = 0x32;
}

}  // namespace

// The instance number lands in cell 6 + 32 = 38 and t_short in cell 79; the row is 85 cells long,
// a length that the touch panel's reset relies on.
instance_image push_button_instance(uint8_t n, uint8_t t_short)
{
    return from_row("FF FF FF 01 01 01 00x32 " + hex_byte(n) + "F4 00 00 00 04 00x35 " + hex_byte(t_short) +
                    "0A 00 0A 08 14");
}

instance_image generic_instance(uint8_t n) { return from_row("FF FF FF 01 00 01 00x32 " + hex_byte(n) + "01 00 00 00 03 00x34"); }

instance_image rotary_instance(uint8_t n)
{
    return from_row("FF FF FF 01 02 01 00x32 " + hex_byte(n) + "F4 00 00 00 03 00x35 02 00");
}

instance_image touch_absolute_instance(uint8_t n)
{
    return from_row("FF FF FF 01 02 0A 00x32 " + hex_byte(n) + "01 79 02 00 03 00x35 02 00");
}

// ---- Rotary encoder with NFC and push button ----

SimDALI2RotNfcNvt_Device::SimDALI2RotNfcNvt_Device()
{
    std::lock_guard guard(bank_lock);
    const sim_gear_identity id = find_gear_identity("SimDALI2RotNfcNvt_Device", 0);
    get_or_create_bank(0)[2] = 6;
    set_bank0(*this, "A9 -- 06 " + hex_bytes(id.gtin, 6) + "05 00x9 01 00 08 FF 08 01 00 00", id, "9B 04 15",
              "18 0C 3F A0 C0 2A 00");
    set_bank(*this, 1, "18 -- FFx23");
    set_bank(*this, 2, "1F -- FF 00x29");
    rotary_bank3(*this, "41 -- FF 00 00 00 FF 00x15 0A 0A 00 00 00 00 01");
    std::string bank4 = "A2 -- FF ";
    // Each record is 15 + 17 = 32 cells, so five of them after the three leading cells make 163,
    // with 162 = 0xA2 as the last.
    for (int r = 0; r < 5; ++r) bank4 += "00 7F FF FF FF 00 00 04 65 FE 00 08 FE FF FF 00x17 ";
    set_bank(*this, 4, bank4);
    instances.clear();
    instances[0] = push_button_instance(0, 0x14);
    instances[1] = generic_instance(1);
    instances[2] = rotary_instance(2);
    device_variables[dc::instance_count] = 3;
    device_variables[dc::controller_present] = 0xFF;
}

void SimDALI2RotNfcNvt_Device::set_operating_mode(const uint8_t& mode)
{
    // The base handles the mode first; the switch then sets controller and instances to match.
    // 0xA4 is the one listed mode that turns the controller off, 0x00 leaves it as it is, and a
    // mode not listed changes nothing further.
    SimTavrishDALI24_ControlDevice::set_operating_mode(mode);
    switch (mode) {
    case 0x00: ensure_instances(0); break;
    case 0xA4:
        disable_application_controller();
        ensure_instances(1);
        break;
    case 0xA0:
    case 0xA1:
    case 0xA2:
    case 0xA3:
    case 0xA5:
        enable_application_controller();
        ensure_instances(0);
        break;
    default: break;
    }
}

// ---- Rotary units with buttons ----

SimDALIRotary::SimDALIRotary(uint8_t buttons) : SimDALIRotary(buttons, false) {}

SimDALIRotary::SimDALIRotary(uint8_t buttons, bool with_nfc)
{
    std::lock_guard guard(bank_lock);
    // Without NFC one identity serves every button count, so the lookup uses 0; with NFC the
    // button count picks the identity.
    const sim_gear_identity id = find_gear_identity(with_nfc ? "SimDALIRotNfcBtn_Device" : "SimDALIRotary",
                                                    with_nfc ? buttons : 0);
    get_or_create_bank(0)[2] = 0x0B;
    const std::string head = with_nfc ? "A9 00 0B " + hex_bytes(id.gtin, 6) + "00x10 01 00 09 FF 09 01 00 00"
                                      : "A9 00 0B " + hex_bytes(id.gtin, 6) + "03 00x9 09 00 09 FF 09 01 00 00";
    set_bank0(*this, head, id, with_nfc ? "33 00 02" : "19 0B 02", "14 32 FF FF FF 00");
    DALI2MemoryBank& b0 = get_or_create_bank(0);
    b0[1].reset();
    b0[0xA9] = buttons;
    set_bank(*this, 1, "10 -- FFx15");
    set_bank(*this, 2, "1F -- FF 00x29");
    rotary_bank3(*this, "41 -- FF 00 00 00 FF 00x15 0A 0A 00");
    instances.clear();
    instances[0] = push_button_instance(0, 0x14);
    instances[1] = generic_instance(1);
    instances[2] = rotary_instance(2);
    device_variables[dc::instance_count] = static_cast<uint8_t>(buttons + 3);
    device_variables[dc::controller_present] = 0xFF;
    if (!with_nfc) return;
    static const std::string record = "00 7F 7F 7F 7F 00 00 00 60 FE 00x22 ";
    // One 32-cell record for each button, with one at least because the first is added before the
    // loop: 4 buttons give 3 + 4 * 32 = 131 cells.
    std::string bank4 = "A2 -- FF " + record;
    for (uint8_t b = 1; b < buttons; ++b) bank4 += record;
    set_bank(*this, 4, bank4);
    for (uint8_t b = 0; b < buttons; ++b)
        instances[static_cast<uint8_t>(3 + b)] = push_button_instance(static_cast<uint8_t>(3 + b), 0x14);
}

SimDALIRotNfcBtn_Device::SimDALIRotNfcBtn_Device(uint8_t buttons) : SimDALIRotary(buttons, true) {}

// ---- Touch panel ----

SimDALI2_TouchPanel_Device::SimDALI2_TouchPanel_Device()
{
    std::lock_guard guard(bank_lock);
    const sim_gear_identity id = find_gear_identity("SimDALI2_TouchPanel_Device", 0);
    get_or_create_bank(0)[2] = 0x13;
    set_bank0(*this, "A8 -- 13 " + hex_bytes(id.gtin, 6) + "01 02 00x8 02 03 09 FF 09 01 00 00", id, "29 06 00",
              "14 01 11 A0 00 00");
    set_bank(*this, 1, "10 -- FFx15");
    set_bank(*this, 2, "1F -- FF 00x29");
    set_bank(*this, 3, "FF -- FF 00x252");
    for (uint8_t key = 0; key < 16; ++key)
        set_bank(*this, static_cast<uint8_t>(4 + key), "22 -- FF FF FF 00 00 FF 00x6 40 40 40 00x18");
    instances.clear();
    for (uint8_t n = 0; n < 16; ++n) instances[n] = push_button_instance(n, 0x19);
    for (uint8_t n = 16; n <= 20; ++n) instances[n] = touch_absolute_instance(n);
    device_variables[dc::instance_count] = 16;
    device_variables[dc::controller_present] = 0xFF;
    device_variables[dc::controller_enabled] = 0;
    const auto& find = simulation_hooks().find_bootloader_descriptor;
    // An unset hook and an identification the hook does not know both end in nullopt, and then
    // descriptor and image stay as they were.
    if (const auto d = find ? find(bootloader_identification) : std::nullopt) {
        descriptor = *d;
        image.assign(d->image_end, 0xFF);
    }
    // Overrides the third product byte, 00, that set_bank0 put into 0x8E, so it must come after
    // that call.
    if (descriptor.identification != 0) get_or_create_bank(0)[0x8E] = descriptor.kind;
    set_article_number(id.article_number);
    set_product_code(0x29);
}

void SimDALI2_TouchPanel_Device::reset_device_variables()
{
    SimTavrishDALI24_ControlDevice::reset_device_variables();
    for (uint8_t n = 0; n < 16; ++n) {
        instance_image fresh = push_button_instance(n, 0x19);
        instance_image& image = instances[n];
        // 85 is the whole push-button row; cells beyond it keep the state the base reset left.
        for (size_t i = 0; i < 85; ++i) image[i] = fresh[i];
    }
}

// ---- ZR multi-controller with NFC ----

DALI_IMPLEMENT_SERIAL(SimDALI_ZR_NFCDevice, "SimDALI_ZR_NFCDevice", platform::VERSIONABLE_SCHEMA | 1)

namespace {

// One lock for the bank-8 updates of every device of the family and their
// learn threads.
std::mutex& zr_learn_mutex()
{
    static std::mutex m;
    return m;
}

struct zr_variant {
    int32_t number;
    uint8_t product_code;
    uint8_t maker_byte;  // bank 0 cell 0x8E
    // False shows 0 as the article number, or an empty suffix, in bank 0 instead of the
    // catalogue's.
    bool article, suffix;
    bool controller_disabled;
    bool instances_disabled;
    uint8_t instance_count;  // 0: the four of the family
    enum bank8_t : uint8_t { none, enocean, short3, list244, list245 } bank8;
    bool long_input_banks;  // 47-cell input banks
};

constexpr zr_variant zr_variants[] = {
    {1, 0x21, 0x09, false, true, false, false, 0, zr_variant::none, false},
    {2, 0x21, 0x09, false, true, true, false, 0, zr_variant::none, false},
    {3, 0x21, 0x09, false, true, false, true, 0, zr_variant::none, false},
    {4, 0x2C, 0x09, false, false, false, false, 0, zr_variant::none, false},
    {5, 0x2C, 0x09, false, true, false, false, 0, zr_variant::none, false},
    {6, 0x21, 0x09, true, false, false, false, 0, zr_variant::none, false},
    {7, 0x3F, 0x09, true, true, false, false, 0, zr_variant::none, false},
    {8, 0x3F, 0x09, true, true, true, false, 0, zr_variant::none, false},
    {9, 0x3F, 0x09, true, true, false, false, 0, zr_variant::none, false},
    {10, 0x3F, 0x09, true, true, false, false, 0, zr_variant::none, false},
    {11, 0x3F, 0x09, true, true, true, false, 0, zr_variant::none, false},
    {12, 0x56, 0x09, true, false, false, false, 0, zr_variant::enocean, false},
    {13, 0x3F, 0x09, true, true, false, false, 0, zr_variant::none, true},
    {14, 0x21, 0x09, true, true, false, false, 0, zr_variant::none, false},
    {15, 0x3F, 0x09, true, false, true, false, 0, zr_variant::none, false},
    {16, 0x60, 0x15, false, true, false, false, 0, zr_variant::none, false},
    {17, 0x60, 0x15, false, true, false, false, 0, zr_variant::none, false},
    {18, 0x60, 0x15, true, true, false, false, 1, zr_variant::none, false},
    {19, 0x60, 0x15, true, true, false, false, 0, zr_variant::none, false},
    {20, 0x86, 0x15, true, true, false, false, 0, zr_variant::none, false},
    {21, 0x8D, 0x15, true, true, false, false, 0, zr_variant::none, true},
    {22, 0x60, 0x15, true, true, false, false, 0, zr_variant::none, false},
    {23, 0x60, 0x15, true, false, false, false, 0, zr_variant::short3, false},
    {24, 0x78, 0x15, true, true, false, false, 1, zr_variant::none, false},
    {25, 0x78, 0x15, true, true, false, false, 2, zr_variant::none, false},
    {26, 0x95, 0x15, true, true, false, false, 1, zr_variant::none, false},
    {27, 0x60, 0x15, true, false, false, false, 0, zr_variant::short3, false},
    {28, 0x60, 0x15, true, false, false, false, 0, zr_variant::short3, false},
    {29, 0x60, 0x15, true, false, false, false, 0, zr_variant::none, false},
    {30, 0x60, 0x15, true, false, false, false, 0, zr_variant::none, false},
    {31, 0xB3, 0x15, true, false, false, false, 0, zr_variant::list244, false},
    {32, 0xB3, 0x15, true, true, false, false, 0, zr_variant::list244, false},
    {33, 0xBA, 0x15, true, false, false, false, 0, zr_variant::list245, false},
    {34, 0xC2, 0x15, true, false, false, false, 8, zr_variant::none, true},
};

// Constructor and loading both store the number found here, so variant_ always names a row of the
// table, even for an unknown input such as 99, which gives 1.
const zr_variant& find_zr_variant(int32_t number)
{
    for (const zr_variant& v : zr_variants)
        if (v.number == number) return v;
    return zr_variants[0];
}

// The last cell of each six-cell record in bank 8; records start at cell 3, so record 1 covers 9
// to 14.
constexpr size_t learn_status_cells[] = {8, 14, 20, 26};
constexpr uint8_t enocean_bank = 8;

instance_image absolute_input_instance(uint8_t n)
{
    return from_row("FF FF FF 01 02 08 00x32 " + hex_byte(n) + "01 00 00 00 03 00x35 02 00");
}

}  // namespace

SimDALI_ZR_NFCDevice::SimDALI_ZR_NFCDevice(uint64_t identification, int32_t variant)
    : variant_(find_zr_variant(variant).number)
{
    build(identification);
}

SimDALI_ZR_NFCDevice::~SimDALI_ZR_NFCDevice()
{
    // Dropping a jthread requests its stop and waits for its end, so no run outlives the banks and
    // locks it uses.
    learn_run_.reset();
    retired_runs_.clear();
}

void SimDALI_ZR_NFCDevice::build(uint64_t identification)
{
    std::lock_guard guard(bank_lock);
    const zr_variant& v = find_zr_variant(variant_);
    const sim_gear_identity id = find_gear_identity("SimDALI_ZR_NFCDevice", variant_);
    sim_gear_identity shown = id;
    if (!v.article) shown.article_number = 0;
    if (!v.suffix) shown.suffix = "";
    uint64_t gtin = id.gtin;
    if (variant_ == 33) {
        gtin = 123456789;
        shown.article_number = 1111111111u;
    }
    memory_banks.clear();
    set_bank0(*this, "A8 -- 07 " + hex_bytes(variant_ == 4 || variant_ == 5 ? 0 : gtin, 6) +
                         "00x10 02 03 08 FF 08 01 00 00",
              shown, hex_byte(v.product_code) + "14 " + hex_byte(v.maker_byte), "13 2C 11 A0 00 00");
    set_bank(*this, 1, "10 -- FFx15");
    set_bank(*this, 2, "1F -- FF 00x29");
    set_bank(*this, 3, "FE -- FF 00x252");
    for (uint8_t input = 0; input < 4; ++input) {
        std::string row;
        // Tested before long_input_banks because the table sets that flag for variant 34 too; the
        // other way round this branch would not be reached.
        if (variant_ == 34) {
            static const char* const first[] = {"FF", "81", "83", "85"};
            row = std::string("2E -- FF ") + first[input] +
                  " 00 00 00 FE 00 00 80 40 03 05 00x17 40 40 00 00 FFx4 55 00 FE 00x5";
        } else if (v.long_input_banks) {
            row = "2E -- FF " + hex_byte(0x81u + 2 * input) +
                  "00 00 00 FE 00 00 80 40 03 05 00x17 40 40 00 00 FFx4 00 00 FF FF 00x4";
        } else {
            static const char* const middle[] = {
                "FF FF 00 00 00 05 00 00 40 40 10 06", "FF FF 00 00 00 05 01 00 C7 C7 10 0A",
                "FF FF 00 00 00 00 02 00 40 C7 10 0A", "FF FF 00 00 00 20 20 00 C7 40 10 0D"};
            // Cells 2..13 differ by input; the tail is common.
            row = std::string("26 -- ") + middle[input] + " 00 00 00 22 44 00x16 FF FF 00 00";
        }
        set_bank(*this, static_cast<uint8_t>(4 + input), row);
    }
    DALI2MemoryBank& b0 = get_or_create_bank(0);
    // Each kind with a bank 8 also raises cell 2 of bank 0 from the row's 07 to 8, so the two have
    // to change together.
    switch (v.bank8) {
    case zr_variant::enocean:
        b0[2] = 8;
        set_bank(*this, enocean_bank,
                 "1A -- FF 00 3C FD 2A 02 01 00 3C FD 2A 08 01 00 3C FD 1D 01 01 00 3C FD 1D 04 01");
        break;
    case zr_variant::short3:
        b0[2] = 8;
        set_bank(*this, enocean_bank, "03 -- FF 00");
        break;
    case zr_variant::list244:
        b0[2] = 8;
        set_bank(*this, enocean_bank, "F4 -- FF 00 FF 00x240");
        break;
    case zr_variant::list245:
        b0[2] = 8;
        set_bank(*this, enocean_bank, "F5 -- FF 00x243");
        break;
    case zr_variant::none: break;
    }
    const uint64_t n = identification;
    set_identification_number(static_cast<uint32_t>(n), static_cast<uint32_t>(n >> 32));
    if (v.product_code) set_product_code(v.product_code);

    device_variables[dc::controller_present] = 0xFF;
    device_variables[dc::controller_enabled] = v.controller_disabled ? 0 : 0xFF;
    instances.clear();
    const uint8_t count = v.instance_count ? v.instance_count : 4;
    // Instances 0 to 3 are push buttons and later ones absolute inputs: a count of 8 gives four of
    // each, a count of 1 a single button.
    for (uint8_t i = 0; i < std::min<uint8_t>(count, 4); ++i) {
        instances[i] = push_button_instance(i, 0x14);
        if (v.instances_disabled) instances[i][instance_cell::enabled] = 0;
    }
    for (uint8_t i = 4; i < count; ++i) instances[i] = absolute_input_instance(i);
    device_variables[dc::instance_count] = count;
    if (variant_ == 34) {
        // Its bootloader is the firmware loader's entry 244, when there is one.
        const auto& hooks = simulation_hooks();
        if (hooks.find_bootloader_descriptor)
            if (const auto found = hooks.find_bootloader_descriptor(244)) {
                descriptor = *found;
                image.resize(found->image_end);
            }
    }
}

void SimDALI_ZR_NFCDevice::reset_device_variables()
{
    SimTavrishDALI24_ControlDevice::reset_device_variables();
    std::lock_guard guard(bank_lock);
    const zr_variant& v = find_zr_variant(variant_);
    const uint8_t count = v.instance_count ? v.instance_count : 4;
    // The buttons get whole fresh images; the absolute inputs of a variant with more than four
    // instances stay as the base reset left them.
    for (uint8_t i = 0; i < std::min<uint8_t>(count, 4); ++i) instances[i] = push_button_instance(i, 0x14);
}

int SimDALI_ZR_NFCDevice::write_memory_location(uint8_t value)
{
    std::lock_guard banks(bank_lock);
    // DTR1 selects the bank and DTR0 the cell: 14 is the second status cell, so record 1. Other
    // cells, banks and variants go straight to the base.
    const auto* status = std::find(std::begin(learn_status_cells), std::end(learn_status_cells),
                                   static_cast<size_t>(cell(dc::dtr0)));
    if (variant_ != 12 || cell(dc::dtr1) != enocean_bank || status == std::end(learn_status_cells))
        return SimTavrishDALI24_ControlDevice::write_memory_location(value);
    const size_t record = static_cast<size_t>(status - std::begin(learn_status_cells));
    if (value == 0) {
        // A thread that cannot start leaves the write unmade. The run it
        // replaces is told to stop but joined only when the device goes:
        // joining here, under the bank lock it waits for, would never end.
        auto run = std::make_shared<std::jthread>([this, record](std::stop_token stop) { run_learn(stop, record); });
        if (learn_run_) {
            learn_run_->request_stop();
            retired_runs_.push_back(std::move(learn_run_));
        }
        learn_run_ = std::move(run);
        // The new run needs the bank lock held here before it can touch bank 8, so it cannot set
        // the status before the 0 below is written.
        std::lock_guard learn(zr_learn_mutex());
        return SimTavrishDALI24_ControlDevice::write_memory_location(value);
    }
    std::lock_guard learn(zr_learn_mutex());
    const optional_byte& s = get_or_create_bank(enocean_bank)[*status];
    // Checked before the write, which changes the cell: a status of 0 means a run may be under
    // way, and a nonzero value calls it off.
    if (learn_run_ && s.has_value() && s.value() == 0) learn_run_->request_stop();
    return SimTavrishDALI24_ControlDevice::write_memory_location(value);
}

void SimDALI_ZR_NFCDevice::run_learn(std::stop_token stop, size_t record)
{
    const auto draw = [] { return static_cast<uint8_t>(sim_random_engine::next() % 254 + 1); };
    const uint8_t r = draw();
    const uint8_t id2 = draw();
    const uint8_t id3 = draw();
    // Gives 100 to 250 periods of 10 ms, so 1 to 2.5 seconds: r = 35 gives (3 + 10) * 10 = 130, or
    // 1.3 s. The short periods let a stop request cut the wait.
    const int periods = (r % 16 + 10) * 10;
    for (int i = 0; i < periods && !stop.stop_requested(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    // The frame side holds the bank lock before the learn lock: the same order here.
    std::lock_guard banks(bank_lock);
    std::lock_guard learn(zr_learn_mutex());
    DALI2MemoryBank& b8 = get_or_create_bank(enocean_bank);
    const size_t first = 3 + 6 * record;
    // Stop requests from write_memory_location are made under the bank lock, so none of them can
    // arrive between this test and the last write.
    if (!stop.stop_requested()) {
        b8[first] = 0x00;
        b8[first + 1] = 0x3C;
        b8[first + 2] = id2;
        b8[first + 3] = id3;
    }
    // Set for a cancelled run too, so its record ends at 1 with the former four bytes kept; the
    // cell at first + 4 is not touched.
    b8[first + 5] = 1;
}

void SimDALI_ZR_NFCDevice::Serialize(platform::CArchive& ar)
{
    if (!ar.IsStoring()) {
        // The stored variant's banks and instances replace those this object
        // was built with (a variant with fewer instances must not keep the
        // others); a broken record leaves the device as it was.
        std::lock_guard guard(bank_lock);
        auto banks = std::move(memory_banks);
        auto images = std::move(instances);
        memory_banks.clear();
        instances.clear();
        try {
            SimTavrishDALI24_ControlDevice::Serialize(ar);
        } catch (...) {
            memory_banks = std::move(banks);
            instances = std::move(images);
            throw;
        }
    } else {
        SimTavrishDALI24_ControlDevice::Serialize(ar);
    }
    if (ar.IsStoring()) {
        ar.write_u32(2);
        ar.write_i32(variant_);
        return;
    }
    const uint32_t version = ar.read_u32();
    if (version > 2) throw platform::CUserException(platform::file_newer_version_text_id);
    // The variant follows the version number from version 2 on; an older record has none and loads
    // as variant 1.
    variant_ = version == 2 ? find_zr_variant(ar.read_i32()).number : 1;
}
