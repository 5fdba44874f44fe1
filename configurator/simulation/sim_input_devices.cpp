#include "configurator/simulation/sim_input_devices.h"

#include <cstdio>
#include <string>

#include "configurator/simulation/sim_catalogue.h"

DALI_IMPLEMENT_SERIAL(SimDALI2RotNfcNvt_Device, "SimDALI2RotNfcNvt_Device", platform::VERSIONABLE_SCHEMA | 1)
DALI_IMPLEMENT_SERIAL(SimDALIRotary, "SimDALIRotary", platform::VERSIONABLE_SCHEMA | 1)
DALI_IMPLEMENT_SERIAL(SimDALIRotNfcBtn_Device, "SimDALIRotNfcBtn_Device", platform::VERSIONABLE_SCHEMA | 1)
DALI_IMPLEMENT_SERIAL(SimDALI2_TouchPanel_Device, "SimDALI2_TouchPanel_Device", platform::VERSIONABLE_SCHEMA | 1)

namespace dc = device_cell;

namespace {

std::string hex_byte(unsigned v)
{
    char text[4];
    std::snprintf(text, sizeof text, "%02X ", v & 0xFF);
    return text;
}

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
    for (size_t i = 0; i < 8; ++i) {
        const char ch = SimTavrishDALI24_ControlDevice::maker_name[i < 7 ? i : 7];
        name += hex_byte(i < 7 ? static_cast<unsigned char>(ch) : 0);
        if (ch == 0) break;
    }
    while (name.size() < 24) name += "00 ";
    std::string suffix;
    const std::string_view s = id.suffix ? id.suffix : "";
    for (size_t i = 0; i < 16; ++i) suffix += hex_byte(i < s.size() ? static_cast<unsigned char>(s[i]) : 0);
    put_cells(b0, 0x80, "00 00 00 00 " + name + product + " " + hex_bytes(id.article_number, 4) + suffix + tail);
}

void set_bank(SimDALI24BitDevice& d, uint8_t number, const std::string& row)
{
    DALI2MemoryBank& b = d.get_or_create_bank(number);
    b.clear();
    put_cells(b, 0, row);
}

void rotary_bank3(SimDALI24BitDevice& d, const std::string& row)
{
    set_bank(d, 3, row);
    DALI2MemoryBank& b3 = d.get_or_create_bank(3);
    b3[35] = 0x00;
    b3[64] = 0x14;
    b3[65] = 0x32;
}

}  // namespace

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
    if (const auto d = find ? find(bootloader_identification) : std::nullopt) {
        descriptor = *d;
        image.assign(d->image_end, 0xFF);
    }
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
        for (size_t i = 0; i < 85; ++i) image[i] = fresh[i];
    }
}
