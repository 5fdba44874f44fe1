/*
 * Gives a simulated 24-bit control device its starting memory content and enters its class in the
 * archive registry. Under one lock the constructor writes bank 0 in place, while banks 2 and 3 are
 * built as locals and then moved into the device's bank map.
 */
#include "configurator/catalogue/sim_zrvl.h"

#include <initializer_list>

#include "configurator/products/catalogue_data.h"

DALI_IMPLEMENT_SERIAL(SimDALI_ZRVLDevice, "SimDALI_ZRVLDevice", platform::VERSIONABLE_SCHEMA | 1)

namespace {

// Writes the values to consecutive cells: two values put at 0x09 fill 0x09 and 0x0A.
void put(DALI2MemoryBank& bank, size_t first, std::initializer_list<uint8_t> values)
{
    for (uint8_t v : values) bank[first++] = v;
}

// The range includes last, so 0x80 to 0x83 clears four cells.
void zeros(DALI2MemoryBank& bank, size_t first, size_t last)
{
    for (size_t c = first; c <= last; ++c) bank[c] = uint8_t{0};
}

}  // namespace

SimDALI_ZRVLDevice::SimDALI_ZRVLDevice()
{
    std::lock_guard guard(bank_lock);
    DALI2MemoryBank& b0 = get_or_create_bank(0);
    b0[0x00] = uint8_t{0xA4};
    b0[0x02] = uint8_t{0x03};
    put(b0, 0x09, {0x02, 0x02});
    put(b0, 0x0B, {0x00, 0x00, 0x00, 0x0B, 0x00, 0x00, 0x33, 0x76});
    put(b0, 0x13, {0x05, 0x01});
    put(b0, 0x15, {0x08, 0xFF, 0x08});
    put(b0, 0x18, {0x01, 0x00, 0x00});
    zeros(b0, 0x80, 0x83);
    const char* maker = SimTavrishDALI24_ControlDevice::maker_name;
    // Cuts the name or pads it with spaces to eight cells, 0x84..0x8B; the pointer stops at the
    // terminator.
    for (size_t i = 0; i < 8; ++i) b0[0x84 + i] = static_cast<uint8_t>(*maker ? *maker++ : ' ');
    put(b0, 0x8C, {0x03, 0x00, 0x01});
    // The article number where the identification reads it: 0x8F..0x92,
    // most significant byte first; the suffix cells from 0x93 stay empty.
    const auto article = static_cast<uint32_t>(catalogue_article::zrvl);
    put(b0, 0x8F, {static_cast<uint8_t>(article >> 24), static_cast<uint8_t>(article >> 16),
                   static_cast<uint8_t>(article >> 8), static_cast<uint8_t>(article)});
    zeros(b0, 0x93, 0xA2);
    put(b0, 0xA3, {0x12, 0x0C});
    zeros(b0, 0xA5, 0xAE);

    DALI2MemoryBank b2(2);
    b2[0x00] = uint8_t{0x59};
    b2[0x02] = uint8_t{0xFF};
    zeros(b2, 0x03, 0x10);
    zeros(b2, 0x20, 0x22);
    // The 26 values fill 0x40..0x59, ending at the address cell 0 holds.
    put(b2, 0x40, {0x18, 0x3C, 0x01, 0x3C, 0x5A, 0xC8, 0x28, 0x0A, 0xB2, 0x66, 0x28, 0x5A, 0x78,
                   0x82, 0x14, 0x00, 0x00, 0x00, 0x14, 0xFE, 0x96, 0x5A, 0x15, 0x17, 0x00, 0x01});
    // insert_or_assign replaces a bank 2 already present, where insert would keep the old one.
    memory_banks.insert_or_assign(2, std::move(b2));

    DALI2MemoryBank b3(3);
    b3[0x00] = uint8_t{0x0A};
    put(b3, 0x02, {0xFF, 0x00, 0x05, 0xFF, 0x05, 0x00, 0x05, 0xFF, 0x05});
    memory_banks.insert_or_assign(3, std::move(b3));
}

void register_catalogue_archive_classes(platform::archive_class_registry& registry)
{
    registry.add(SimDALI_ZRVLDevice::runtime_class);
}
