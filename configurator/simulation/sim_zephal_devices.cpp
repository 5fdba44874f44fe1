/*
 * Simulates a wireless bridge and two group devices, with the bridge doing work after
 * construction. Writes to bank 3 start or stop a scan thread, which adds invented devices to bank
 * 4, or begin a timed measurement, whose results reach bank 8 when a later frame arrives. The
 * banks are shared between the scan thread and the frame handlers under bank_lock. Because
 * stopping joins the thread while that lock is held, the thread must never wait for the lock
 * without also watching for a stop request.
 */
#include "configurator/simulation/sim_zephal_devices.h"

#include <algorithm>
#include <chrono>
#include <ctime>

#include "configurator/simulation/sim_catalogue.h"

DALI_IMPLEMENT_SERIAL(Sim_ZephalBridge_Device, "Sim_ZephalBridge_Device", platform::VERSIONABLE_SCHEMA | 1)
DALI_IMPLEMENT_SERIAL(SimZephal_BT5_GrpTransmitterDevice, "SimZephal_BT5_GrpTransmitterDevice",
                      platform::VERSIONABLE_SCHEMA | 1)
DALI_IMPLEMENT_SERIAL(SimZephal_BT5_GrpReceiverDevice, "SimZephal_BT5_GrpReceiverDevice",
                      platform::VERSIONABLE_SCHEMA | 1)

namespace dc = device_cell;

namespace {

constexpr uint8_t scan_bank = 3, found_bank = 4, pairing_bank = 5, slave_bank = 6, mode_bank = 7, statistics_bank = 8;
// The last cell of bank 8: the header (13..20) and 20 slave records of ten cells from 23.
constexpr uint8_t last_statistics_cell = 23 + 10 * 20 - 1;
constexpr int slave_id_feature = 155;
constexpr int bridge_type_id = 453;

struct bridge_variant {
    uint8_t product_code;
    bool suffix;
    int article;  // 0 first bridge article, 1 second
};
// Indexed by the constructor's variant. Variants 2 and 3 are the pair with product code 0x72, the
// second article and the larger list of found devices.
constexpr bridge_variant bridge_variants[] = {
    {0x5A, false, 0}, {0x76, true, 0}, {0x72, false, 1}, {0x72, true, 1}, {0x93, false, 0}, {0x94, true, 0},
};

void set_bank(SimDALI24BitDevice& d, uint8_t number, std::string_view row)
{
    DALI2MemoryBank& b = d.get_or_create_bank(number);
    b.clear();
    put_cells(b, 0, row);
}

std::tm local_today()
{
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    return local;
}

void family_identity(SimTavrishDALI24_ControlDevice& d, const sim_gear_identity& id, bool suffix)
{
    d.set_gtin(static_cast<uint32_t>(id.gtin), static_cast<uint16_t>(id.gtin >> 32));
    d.set_article_number(id.article_number);
    // A null suffix is passed on as empty text.
    if (suffix) d.set_article_suffix(id.suffix ? id.suffix : "");
}

void no_instances(SimDALI24BitDevice& d)
{
    d.instances.clear();
    d.device_variables[dc::instance_count] = 0;
    d.device_variables[dc::controller_enabled] = 0xFF;
    d.device_variables[dc::controller_present] = 0xFF;
}

}  // namespace

int current_production_week()
{
    const std::tm local = local_today();
    // The weekday of 1 January, 1 for Sunday, found by stepping back from today. On 1 March 2024,
    // a Friday (5) with day index 60, 5 - 60 = -55 leaves -6; adding 7 gives 1, and the final 1
    // makes 2, a Monday. The added 7 is needed because % keeps the negative sign.
    const int new_year = ((local.tm_wday - local.tm_yday) % 7 + 7) % 7 + 1;
    return SimTavrishDALI24_ControlDevice::production_week(local.tm_yday + 1, local.tm_wday + 1, new_year);
}

// ---- Bridge ----

Sim_ZephalBridge_Device::Sim_ZephalBridge_Device(unsigned variant, uint16_t firmware)
{
    std::lock_guard guard(bank_lock);
    // A variant beyond the table is treated as variant 0.
    const bridge_variant& v = bridge_variants[variant < 6 ? variant : 0];
    set_product_code(v.product_code);
    family_identity(*this, find_gear_identity("Sim_ZephalBridge_Device", v.article), v.suffix);
    // A firmware of 0 stands for 256, which gives version 1, build 0. Otherwise the high byte is
    // the version and the low byte the build: 0x0203 gives 2 and 3.
    const uint16_t value = firmware == 0 ? 256 : firmware;
    set_firmware_version(static_cast<uint16_t>(value >> 8));
    set_firmware_build(static_cast<uint8_t>(firmware % 256));
    set_hardware_version(0x0101);
    stamp_production_date();
    DALI2MemoryBank& b0 = get_or_create_bank(0);
    b0[0x02] = statistics_bank;
    b0[0x8E] = 0x09;
    set_bank(*this, scan_bank, "06 -- FF FF FF 00 FF");
    // After four header cells come records of six cells: 240 cells hold 40 devices, 120 hold 20.
    // Cell 0 (0xF3 or 0x7B) later tells run_scan how many fit.
    set_bank(*this, found_bank, variant == 2 || variant == 3 ? "F3 -- FF 00 FFx240" : "7B -- FF 00 FFx120");
    set_bank(*this, pairing_bank, "7B -- FF 00 FFx120");
    set_bank(*this, slave_bank, "07 -- FF 00 00 00 00 00");
    set_bank(*this, mode_bank, "03 -- FF 01");
    DALI2MemoryBank& b8 = get_or_create_bank(statistics_bank);
    b8.clear();
    b8[0] = last_statistics_cell;
    b8[2] = 0xFF;
    for (unsigned c = 3; c <= last_statistics_cell; ++c) b8[c] = 0;
    const auto& hooks = simulation_hooks();
    // The hook is tested before it is called, as it may not be set. When the feature is supported,
    // this longer row replaces the four-cell mode bank, and cell 3 then starts at 00 instead of
    // 01.
    if (v.product_code == 0x72 && hooks.is_feature_supported_by_version &&
        hooks.is_feature_supported_by_version(bridge_type_id, value, slave_id_feature, 0))
        set_bank(*this, mode_bank, "0A -- FF 00 80 0F 00 F0 1F CB 33");
    no_instances(*this);
}

// Releasing the thread asks it to stop and joins it, which has to happen while the members it uses
// still exist.
Sim_ZephalBridge_Device::~Sim_ZephalBridge_Device() { scan_thread_.reset(); }

int Sim_ZephalBridge_Device::write_memory_location(uint8_t value)
{
    std::lock_guard guard(bank_lock);
    // Both registers are read before the base call, since a DALI memory write steps DTR0 on and
    // the address would be lost.
    const uint8_t bank = cell(dc::dtr1);
    const uint8_t at = cell(dc::dtr0);
    if (bank == mode_bank && at == 3 && value == 0) {
        // Slave mode: a fresh radio identity, least significant byte first.
        const auto id = static_cast<uint32_t>(sim_random_engine::next());
        DALI2MemoryBank& b6 = get_or_create_bank(slave_bank);
        // An identity of 0x12345678 is stored as 78 56 34 12 in cells 4 to 7.
        for (size_t i = 0; i < 4; ++i) b6[4 + i] = static_cast<uint8_t>(id >> (8 * i));
        b6[3] = 1;
        return SimTavrishDALI24_ControlDevice::write_memory_location(value);
    }
    const int answer = SimTavrishDALI24_ControlDevice::write_memory_location(value);
    // The timer starts only if the base answered with the written value. The end time is kept in
    // steady-clock ticks, the unit finish_measurement compares with.
    if (bank == scan_bank && at == 5 && (value & 2) && answer == value)
        measurement_end_ = (std::chrono::steady_clock::now() + measurement_time).time_since_epoch().count();
    // This follows the base write so that stop_scan can clear the command cells last: a 1 written
    // to cell 4 reads back as 0.
    if (bank == scan_bank && at == 3 && value == 1) start_scan();
    else if (bank == scan_bank && ((at == 3 && value == 0) || (at == 4 && value == 1))) stop_scan();
    return answer;
}

int Sim_ZephalBridge_Device::process_frame(int message, uint32_t data, int flags, int address, int extra)
{
    // No timer thread exists, so a measurement that is due is closed here, before the frame is
    // handled, and the frame already sees its results.
    finish_measurement();
    return SimTavrishDALI24_ControlDevice::process_frame(message, data, flags, address, extra);
}

void Sim_ZephalBridge_Device::finish_measurement()
{
    std::lock_guard guard(bank_lock);
    if (measurement_end_ == 0 || std::chrono::steady_clock::now().time_since_epoch().count() < measurement_end_) return;
    measurement_end_ = 0;
    DALI2MemoryBank& command = get_or_create_bank(scan_bank);
    // Someone else ended it (the cell cleared by hand): nothing measured.
    if (command[5].value_or(0) == 0) return;
    command[5] = 0;
    ++measurements_;
    // The reference count (cells 17..20) and, per paired slave, its count
    // (the first four cells of its record), least significant byte first.
    DALI2MemoryBank& stats = get_or_create_bank(statistics_bank);
    const auto put32 = [&stats](unsigned at, uint32_t v) {
        for (unsigned i = 0; i < 4; ++i) stats[at + i] = static_cast<uint8_t>(v >> (8 * i));
    };
    constexpr uint32_t reference = 200;
    put32(17, reference);
    // Capped at 20 because bank 8 has room for 20 slave records.
    const unsigned paired = std::min<unsigned>(get_or_create_bank(pairing_bank)[3].value_or(0), 20);
    // Each slave counts 20 less than the one before, starting again every eight, and odd
    // measurements count one less. In the first measurement slave 3 gets 200 - 60 - 1 = 139, in
    // the second 140. The lowest value is 59, so the subtraction cannot wrap.
    for (unsigned i = 0; i < paired; ++i) put32(23 + 10 * i, reference - 20 * (i % 8) - measurements_ % 2);
}

void Sim_ZephalBridge_Device::start_scan()
{
    if (scan_thread_ && !scan_done_) return;
    scan_done_ = false;  // before the thread runs: a second start at once is ignored
    auto previous = std::move(scan_thread_);
    scan_thread_ = std::make_shared<std::jthread>([this](std::stop_token stop) { run_scan(stop); });
    // The previous run has ended: releasing it only joins a finished thread.
}

void Sim_ZephalBridge_Device::stop_scan()
{
    if (scan_thread_) {
        scan_thread_->request_stop();
        // A thread cannot join itself, hence the check. The join runs with the caller's bank_lock
        // held and ends because lock_banks gives up once a stop is requested.
        if (scan_thread_->get_id() != std::this_thread::get_id()) scan_thread_->join();
        scan_thread_.reset();
        // The thread may have ended without the bank lock it could not take.
        get_or_create_bank(scan_bank)[3] = 0;
        scan_done_ = true;
    }
    get_or_create_bank(scan_bank)[4] = 0;
}

// On true the caller owns bank_lock and must adopt it in a guard; on false nothing is held.
// Polling with try_lock is what lets a stop request break the wait.
bool Sim_ZephalBridge_Device::lock_banks(const std::stop_token& stop)
{
    while (!bank_lock.try_lock()) {
        if (stop.stop_requested()) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// Empties the found list, adds devices one by one and then idles until a stop is requested, so a
// scan does not end by itself. The lock is taken only for the moments when banks are read or
// written, never during a sleep.
void Sim_ZephalBridge_Device::run_scan(std::stop_token stop)
{
    scan_done_ = false;
    int last = 123;
    if (!lock_banks(stop)) return;
    {
        std::lock_guard adopt(bank_lock, std::adopt_lock);
        last = get_or_create_bank(found_bank)[0].value_or(123);
        get_or_create_bank(found_bank)[3] = 0;
    }
    const auto duration = static_cast<int>(sim_random_engine::next() % 2000 + 1300);
    // With a last cell of 123, (123 - 3) / 6 = 20 records fit, so the count is 0 to 20. A count of
    // 0 skips the loop and with it the division by count.
    const int count = last >= 3 ? static_cast<int>(sim_random_engine::next() % static_cast<uint64_t>((last - 3) / 6 + 1)) : 0;
    for (int e = 0; e < count && !stop.stop_requested(); ++e) {
        const int wait = duration / count;
        if (wait <= 40) {
            std::this_thread::sleep_for(std::chrono::milliseconds(wait));
        } else {
            // Longer waits are cut into slices so that a stop is noticed soon. A duration of 2000
            // ms over 10 devices gives a wait of 200 ms, slept as five slices of 40; no slice
            // exceeds 79 ms.
            const int sleeps = wait / 40;
            for (int i = 0; i < sleeps && !stop.stop_requested(); ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(wait / sleeps));
        }
        const auto id = static_cast<uint32_t>(sim_random_engine::next());
        const auto channel = static_cast<uint8_t>(sim_random_engine::next() & 0x0F);
        const auto extra = static_cast<uint8_t>(sim_random_engine::next());
        if (!lock_banks(stop)) return;
        std::lock_guard adopt(bank_lock, std::adopt_lock);
        DALI2MemoryBank& b4 = get_or_create_bank(found_bank);
        // The count and the record change under one hold of the lock, so a reader that takes the
        // lock never sees a counted but unwritten record. The second device (e = 1) fills cells 10
        // to 15.
        b4[3] = static_cast<uint8_t>(e + 1);
        const size_t at = 4 + 6 * static_cast<size_t>(e);
        // Here the identity is stored most significant byte first, the reverse of the bridge's own
        // in bank 6.
        for (size_t i = 0; i < 4; ++i) b4[at + i] = static_cast<uint8_t>(id >> (24 - 8 * i));
        b4[at + 4] = channel;
        b4[at + 5] = extra;
    }
    while (!stop.stop_requested()) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    if (!lock_banks(stop)) return;  // the stopping side finishes the state
    std::lock_guard adopt(bank_lock, std::adopt_lock);
    get_or_create_bank(scan_bank)[3] = 0;
    scan_done_ = true;
}

// ---- BT5 group devices ----

SimZephal_BT5_GrpTransmitterDevice::SimZephal_BT5_GrpTransmitterDevice()
{
    std::lock_guard guard(bank_lock);
    set_product_code(0x27);
    family_identity(*this, find_gear_identity("SimZephal_BT5_GrpTransmitterDevice", 0), true);
    set_firmware_version(0x0101);
    set_hardware_version(0x0103);
    stamp_production_date();
    // Bank 3 is the last bank of this device, and the row below creates it.
    get_or_create_bank(0)[0x02] = 0x03;
    get_or_create_bank(0)[0x8E] = 0x09;
    set_bank(*this, 3, "04 -- FF FF 00");
    no_instances(*this);
}

SimZephal_BT5_GrpReceiverDevice::SimZephal_BT5_GrpReceiverDevice()
{
    std::lock_guard guard(bank_lock);
    set_product_code(0x28);
    family_identity(*this, find_gear_identity("SimZephal_BT5_GrpReceiverDevice", 0), true);
    set_firmware_version(0x0101);
    set_hardware_version(0x0103);
    stamp_production_date();
    get_or_create_bank(0)[0x02] = 0x03;
    get_or_create_bank(0)[0x8E] = 0x09;
    set_bank(*this, 3, "05 -- FF FF 00 81");
    no_instances(*this);
}
