#pragma once
// The maker's simulated QVSwitch sensor and switch device in its catalogue
// variants: the variant picks the product code, identity, instances and
// extra banks, the firmware version the layout of configuration bank 3. Two
// switch locations of bank 3 start an event thread that sends a 24-bit
// event frame about once a second through the virtual bus.
//
// Record: the maker control device's record | uint32 1.

#include <atomic>
#include <memory>
#include <thread>

#include "configurator/simulation/sim_dali24_device.h"

class SimDALI2_QVW_Device : public SimTavrishDALI24_ControlDevice {
    DALI_DECLARE_SERIAL(SimDALI2_QVW_Device)
public:
    static constexpr uint32_t default_firmware = 0x05003B;
    static constexpr uint8_t event_kind = 6;

    SimDALI2_QVW_Device() : SimDALI2_QVW_Device(0, 0) {}
    SimDALI2_QVW_Device(int variant, uint32_t firmware);
    ~SimDALI2_QVW_Device() override;

    void reset_device_variables() override;
    int write_memory_location(uint8_t value) override;
    void Serialize(platform::CArchive& ar) override;
    void set_operating_mode_value(int value) { set_operating_mode(static_cast<uint8_t>(value)); }

    // The two switch locations of bank 3 for the stored firmware.
    uint8_t switch_one() const { return 0x8A; }
    uint8_t switch_two() const;
    bool events_running() const { return event_thread != nullptr; }
    int event_instance() const { return event_instance_; }
    // The 24-bit event frame of instance n with the counter.
    static uint32_t event_frame(uint8_t address, int instance, uint16_t counter);

    std::atomic<bool> stop_request{false};
    uint8_t variant = 0;
    std::atomic<uint8_t> event_address{255};

private:
    void start_events(int instance);
    void stop_events();
    void run_events(int instance);
    bool switch_on(uint8_t location);

    std::unique_ptr<std::thread> event_thread;
    int event_instance_ = 0;
};
