/*
 * Puts a simulated counterpart of an offline device on the virtual bus of its parent.
 * place_offline_twin first lets make_article_twin try; if that gives nothing, make_twin picks a
 * device, and the identity is written into it according to its real type before the bus takes
 * ownership. The one piece of shared state is the registered family maker, kept behind a mutex and
 * asked before the built-in choices.
 */
#include "configurator/catalogue/offline_twins.h"

#include <mutex>

#include "configurator/bus/sim_bus.h"
#include "configurator/catalogue/offline_family_twins.h"
#include "configurator/catalogue/sim_zrvl.h"
#include "configurator/products/features.h"
#include "configurator/simulation/sim_dali24_device.h"
#include "configurator/simulation/sim_dali2_gear.h"

namespace {

// The maker is read and replaced only with lock held.
struct twin_makers_t {
    std::mutex lock;
    simulated_family_maker maker;
};
twin_makers_t& twin_makers()
{
    // A function-local static is built on first use, so registration works even during another
    // file's static initialisation.
    static twin_makers_t t;
    return t;
}

// Writes the low count bytes of v, highest first; higher bits are dropped. With first 0x8F, count
// 4 and v 0x01020304, cell 0x8F gets 0x01 and cell 0x92 gets 0x04.
void put_be(base_memory_bank& bank, size_t first, size_t count, uint64_t v)
{
    for (size_t i = 0; i < count; ++i) bank[first + i] = static_cast<uint8_t>(v >> (8 * (count - 1 - i)));
}

// The identification a real device of the family reports from bank 0: the
// standard part, then the maker's area (product code 0x8C, patch 0x8D,
// article 0x8F.. big-endian, suffix 0x93.., production year and week 0xA3).
void write_identity(base_memory_bank& b0, const offline_twin_identity& n, uint32_t firmware)
{
    // Cell 0 holds the bank's last address. It is raised to 0xA4, the highest cell written below,
    // but a larger bank keeps its own value.
    if (b0[0].value_or(0) < 0xA4) b0[0] = uint8_t{0xA4};
    put_be(b0, 0x0B, 8, n.identification);
    // Zero means no version is known and leaves the cells as they are. 0x00050203 becomes major 5,
    // minor 2 and patch 3.
    if (firmware != 0) {
        b0[0x09] = static_cast<uint8_t>(firmware >> 16);
        b0[0x0A] = static_cast<uint8_t>(firmware >> 8);
        b0[0x8D] = static_cast<uint8_t>(firmware);
    }
    if (n.gtin) put_be(b0, 0x03, 6, *n.gtin);
    if (n.hardware) {
        b0[0x13] = n.hardware->first;
        // The revision letter is stored as an offset from 'a': 'c' gives 2, and anything below 'a'
        // gives 0.
        b0[0x14] = static_cast<uint8_t>(n.hardware->second >= 'a' ? n.hardware->second - 'a' : 0);
    }
    if (n.product_code) b0[0x8C] = *n.product_code;
    if (n.article) put_be(b0, 0x8F, 4, static_cast<uint32_t>(*n.article));
    if (n.suffix)
        for (size_t i = 0; i < 16; ++i) b0[0x93 + i] = i < n.suffix->size() ? static_cast<uint8_t>((*n.suffix)[i]) : 0;
    if (n.date) {
        b0[0xA3] = n.date->year;
        b0[0xA4] = n.date->week;
    }
}

// A registered maker may decline by returning null; the choice then falls to the class name, then
// to the gear flag, and last to the 24-bit control device.
std::unique_ptr<SimDeviceInterface> make_twin(const simulated_twin_request& r)
{
    simulated_family_maker maker;
    {
        // The maker is copied under the lock and called after its release, so a maker that itself
        // registers families does not deadlock.
        std::lock_guard guard(twin_makers().lock);
        maker = twin_makers().maker;
    }
    if (maker)
        if (auto device = maker(r)) return device;
    if (r.class_name == "SimDALI_ZRVLDevice") return std::make_unique<SimDALI_ZRVLDevice>();
    if (r.gear) return std::make_unique<SimDALI2Gear>();
    return std::make_unique<SimTavrishDALI24_ControlDevice>(static_cast<uint32_t>(r.identification),
                                                            static_cast<uint32_t>(r.identification >> 32));
}

}  // namespace

void register_simulated_families(simulated_family_maker maker)
{
    std::lock_guard guard(twin_makers().lock);
    twin_makers().maker = std::move(maker);
}

bool place_offline_twin(CDALIDevice& parent, const offline_twin_spec& t, const offline_twin_identity& identity)
{
    DALISimBus* bus = is_virtual_bus_network(parent);
    if (!bus) return false;
    // A twin made from its article loads its identity itself.
    if (std::unique_ptr<SimDeviceInterface> twin = make_article_twin(t, identity)) {
        bus->add_device(std::move(twin));
        return true;
    }
    const simulated_twin_request r{t.class_name, t.gear, t.parameter, identity.identification, identity.short_address,
                                   t.firmware};
    std::unique_ptr<SimDeviceInterface> device = make_twin(r);
    if (!device) return false;
    // The ZRVL power supply keeps its own identity cells apart from the
    // identification number and article.
    const bool own_content = dynamic_cast<SimDALI_ZRVLDevice*>(device.get()) != nullptr;
    // The cast decides where bank 0 is found and how the address is set, so the identity follows
    // the device actually made, not the class name asked for.
    if (auto* d24 = dynamic_cast<SimDALI24BitDevice*>(device.get())) {
        base_memory_bank& b0 = d24->get_or_create_bank(0);
        if (own_content) {
            put_be(b0, 0x0B, 8, identity.identification);
            if (identity.article) put_be(b0, 0x8F, 4, static_cast<uint32_t>(*identity.article));
            if (identity.suffix)
                for (size_t i = 0; i < 16; ++i)
                    b0[0x93 + i] = i < identity.suffix->size() ? static_cast<uint8_t>((*identity.suffix)[i]) : 0;
        } else {
            write_identity(b0, identity, t.firmware);
        }
        d24->set_short_address(identity.short_address);
    } else if (auto* gear = dynamic_cast<SimDALI2Gear*>(device.get())) {
        write_identity(gear->get_bank(0), identity, t.firmware);
        gear->set_short_address(identity.short_address);
    } else {
        load_dali1_twin_identity(*device, t, identity);
    }
    // Ownership passes to the bus here, so identity and address must be written before this line.
    bus->add_device(std::move(device));
    return true;
}
