#pragma once
// The maker's Zephal wireless family on the maker control-device base: the
// bridge, which plays out a radio scan on a thread of its own (started and
// stopped by writes to bank 3, found devices appearing in bank 4) and draws
// a radio identity when set to slave mode, and the BT5 group transmitter and
// receiver, which add only their identity and a small bank 3.
//
// Records: the maker control device's record; the bridge's variant and scan
// state are not kept.

#include <atomic>
#include <cstdint>
#include <memory>
#include <stop_token>
#include <thread>

#include "configurator/simulation/sim_dali24_device.h"

// The production week of today's local date, as bank 0 stores it.
int current_production_week();

class Sim_ZephalBridge_Device : public SimTavrishDALI24_ControlDevice {
    DALI_DECLARE_SERIAL(Sim_ZephalBridge_Device)
public:
    Sim_ZephalBridge_Device() : Sim_ZephalBridge_Device(0, 0) {}
    Sim_ZephalBridge_Device(unsigned variant, uint16_t firmware);
    ~Sim_ZephalBridge_Device() override;

    int write_memory_location(uint8_t value) override;
    int process_frame(int message, uint32_t data, int flags, int address, int extra) override;

    bool scan_done() const { return scan_done_; }
    // How long a signal measurement (bank 3 cell 5 := 2 or 3) runs before
    // the bridge clears the cell and holds the statistics in bank 8.
    std::chrono::milliseconds measurement_time{400};

private:
    void start_scan();
    void stop_scan();
    void run_scan(std::stop_token stop);
    // The bank lock, unless a stop is asked for first: the stopping side
    // holds the lock while it joins this thread.
    bool lock_banks(const std::stop_token& stop);
    // A measurement whose time has passed ends when the next frame comes.
    void finish_measurement();

    // The steady-clock time the running measurement ends, 0 when none runs.
    std::chrono::steady_clock::rep measurement_end_ = 0;
    uint32_t measurements_ = 0;

    std::shared_ptr<std::jthread> scan_thread_;
    std::atomic<bool> scan_done_{true};
};

class SimZephal_BT5_GrpTransmitterDevice : public SimTavrishDALI24_ControlDevice {
    DALI_DECLARE_SERIAL(SimZephal_BT5_GrpTransmitterDevice)
public:
    SimZephal_BT5_GrpTransmitterDevice();
};

class SimZephal_BT5_GrpReceiverDevice : public SimTavrishDALI24_ControlDevice {
    DALI_DECLARE_SERIAL(SimZephal_BT5_GrpReceiverDevice)
public:
    SimZephal_BT5_GrpReceiverDevice();
};
