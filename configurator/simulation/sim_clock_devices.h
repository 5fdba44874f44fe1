#pragma once
// The maker's clock and sequencer devices on the maker control-device base:
// the bus power supply with real-time clock (32 schedule banks), the clock
// with sequencer (a sequence bank and 32 schedule banks) and the plain
// sequencer (four sequence banks). The two clocks watch the gear commands on
// the bus: a GO TO SCENE to the address a schedule entry follows switches
// that entry on or off.
//
// Schedule entry cells: 9 watched address byte | 10..11 scenes that switch
//   it on | 12..13 scenes that switch it off | 14 flags (bit 6 follows scene
//   recalls, bit 7 on).
// Records: the maker control device's record | uint32 1 (the clocks).

#include "configurator/simulation/sim_dali24_device.h"

// The schedule banks first..last follow the GO TO SCENE commands of a frame.
class sim_scene_watcher {
public:
    sim_scene_watcher(uint8_t first_bank, uint8_t last_bank) : first_(first_bank), last_(last_bank) {}
    void watch(SimDALI24BitDevice& device, int message, uint32_t data, int flags, int address) const;

private:
    uint8_t first_, last_;
};

class SimDALI2_PSRTC_Device : public SimTavrishDALI24_ControlDevice {
    DALI_DECLARE_SERIAL(SimDALI2_PSRTC_Device)
public:
    SimDALI2_PSRTC_Device();
    int process_frame(int message, uint32_t data, int flags, int address, int extra) override;
    void Serialize(platform::CArchive& ar) override;
};

class SimDALI2_RTC_Sequencer_Device : public SimTavrishDALI24_ControlDevice {
    DALI_DECLARE_SERIAL(SimDALI2_RTC_Sequencer_Device)
public:
    static constexpr uint16_t bootloader_identification = 224;
    SimDALI2_RTC_Sequencer_Device() : SimDALI2_RTC_Sequencer_Device(0, 0, 0) {}
    SimDALI2_RTC_Sequencer_Device(int32_t variant, uint32_t identification_low, uint32_t identification_high);
    int process_frame(int message, uint32_t data, int flags, int address, int extra) override;
    void Serialize(platform::CArchive& ar) override;
    int32_t rtc_variant = 0;
};

class SimDALI2Sequencer_device : public SimTavrishDALI24_ControlDevice {
    DALI_DECLARE_SERIAL(SimDALI2Sequencer_device)
public:
    SimDALI2Sequencer_device();
};
