/*
 * Simulates a control device whose background thread keeps publishing shuffled lists in memory
 * bank 4. The constructor lays out banks 0, 3 and 4 without starting the thread; enabling the
 * controller, or loading a record in which it is enabled, starts it, and disabling, loading or
 * destruction stops and joins it. The banks are shared with that thread, so it takes the bank lock
 * for each write and lets it go before it pauses.
 */
#include "configurator/simulation/sim_em_guard.h"

#include <array>
#include <numeric>
#include <random>

#include "configurator/simulation/sim_catalogue.h"

DALI_IMPLEMENT_SERIAL(SimDALI2_EMGuard_Device, "SimDALI2_EMGuard_Device", platform::VERSIONABLE_SCHEMA | 1)

namespace dc = device_cell;

namespace {

// A uniform draw 0..top from the shared engine.
unsigned draw(unsigned top) { return static_cast<unsigned>(sim_random_engine::next() % (uint64_t{top} + 1)); }

}  // namespace

SimDALI2_EMGuard_Device::SimDALI2_EMGuard_Device()
{
    {
        std::lock_guard guard(bank_lock);
        get_or_create_bank(0)[0x02] = 4;
    }
    set_firmware_version(0x0100);
    set_hardware_version(0x0100);
    set_firmware_build(5);
    set_product_code(0x9C);
    const sim_gear_identity id = find_gear_identity("SimDALI2_EMGuard_Device", 0);
    set_article_number(id.article_number);
    set_gtin(static_cast<uint32_t>(id.gtin), static_cast<uint16_t>(id.gtin >> 32));
    stamp_production_date();
    std::lock_guard guard(bank_lock);
    get_or_create_bank(0)[0x8E] = 0x15;
    DALI2MemoryBank& b3 = get_or_create_bank(3);
    b3.clear();
    b3[0x00] = 0x09;
    b3[0x02] = 0xFF;
    for (size_t i = 0x03; i <= 0x09; ++i) b3[i] = 0;
    DALI2MemoryBank& b4 = get_or_create_bank(4);
    b4.clear();
    // Cell 0 holds the number of the last cell, so it and the bound of the loop below must change
    // together.
    b4[0x00] = 0x86;
    b4[0x02] = 0xFF;
    for (size_t i = 0x03; i <= 0x86; ++i) b4[i] = 0;
    device_variables[dc::instance_count] = 0;
    device_variables[dc::controller_present] = 0xFF;
    device_variables[dc::controller_enabled] = 1;
}

SimDALI2_EMGuard_Device::~SimDALI2_EMGuard_Device() { stop_activity(); }

int SimDALI2_EMGuard_Device::bank_cell(uint8_t bank, size_t at)
{
    std::lock_guard guard(bank_lock);
    const auto it = memory_banks.find(bank);
    if (it == memory_banks.end() || !it->second[at].has_value()) return -1;
    return it->second[at].value();
}

void SimDALI2_EMGuard_Device::enable_application_controller()
{
    if (cell(dc::controller_enabled) == 1) return;
    SimTavrishDALI24_ControlDevice::enable_application_controller();
    {
        std::lock_guard guard(bank_lock);
        get_or_create_bank(4)[0x86] = static_cast<uint8_t>(sim_random_engine::next());
    }
    start_activity();
}

void SimDALI2_EMGuard_Device::disable_application_controller()
{
    SimTavrishDALI24_ControlDevice::disable_application_controller();
    stop_activity();
}

void SimDALI2_EMGuard_Device::start_activity()
{
    stop_activity();
    activity_thread = std::make_unique<std::jthread>([this](std::stop_token stop) { run_activity(stop); });
}

void SimDALI2_EMGuard_Device::stop_activity()
{
    // Never under the bank lock: the thread takes it for every cell.
    if (!activity_thread) return;
    activity_thread->request_stop();
    activity_thread->join();
    activity_thread.reset();
}

void SimDALI2_EMGuard_Device::run_activity(std::stop_token stop)
{
    // Draws below 16 are thrown away, which leaves lengths of 16 to 64. Even 64 entries end at
    // cell 0x06 + 2 * 63 = 0x84, just below the flag at 0x85.
    unsigned n = draw(64);
    while (n < 16) n = draw(64);
    std::array<uint8_t, 64> order{};
    std::iota(order.begin(), order.end(), uint8_t{0});
    // Each place swaps with itself or an earlier one, so order stays a permutation and its first n
    // entries are distinct.
    for (unsigned i = 1; i < 64; ++i) std::swap(order[i], order[draw(i)]);
    std::random_device device;
    {
        std::lock_guard guard(bank_lock);
        get_or_create_bank(4)[0x03] = static_cast<uint8_t>(n);
    }
    while (!stop.stop_requested()) {
        {
            std::lock_guard guard(bank_lock);
            get_or_create_bank(4)[0x85] = 1;
        }
        for (unsigned i = 0; i < n && !stop.stop_requested(); ++i) {
            {
                std::lock_guard guard(bank_lock);
                DALI2MemoryBank& b4 = get_or_create_bank(4);
                b4[0x05 + 2 * i] = order[i];
                b4[0x06 + 2 * i] = static_cast<uint8_t>(device());
            }
            std::this_thread::sleep_for(entry_pause);
        }
        {
            std::lock_guard guard(bank_lock);
            DALI2MemoryBank& b4 = get_or_create_bank(4);
            // Counter and flag change under one lock, so a reader that sees 0x85 back at 0 also
            // sees the new count; 255 wraps to 0. A stop in mid-list passes here too and leaves
            // the flag cleared.
            b4[0x86] = b4[0x86].has_value() ? static_cast<uint8_t>(b4[0x86].value() + 1) : 1;
            b4[0x85] = 0;
        }
        for (int i = 0; i < cycle_pause_steps && !stop.stop_requested(); ++i) std::this_thread::sleep_for(cycle_pause_step);
    }
}

void SimDALI2_EMGuard_Device::Serialize(platform::CArchive& ar)
{
    if (!ar.IsStoring()) stop_activity();
    SimTavrishDALI24_ControlDevice::Serialize(ar);
    if (ar.IsStoring()) {
        ar.write_u32(1);
        return;
    }
    if (ar.read_u32() > 1) throw platform::CUserException(platform::file_newer_version_text_id);
    if (cell(dc::controller_enabled) != 0) start_activity();
}
