#pragma once
// The maker's input devices on the maker control-device base: the rotary
// encoder with NFC and push button, the rotary unit with buttons, the rotary
// unit with NFC and buttons, and the touch panel with sixteen keys. They are
// their banks and their IEC 62386-103 instances (push buttons, absolute
// inputs and a generic instance); the rotary encoder's operating mode
// chooses between its instances and its own application controller.
//
// Records: the maker control device's record.

#include <memory>
#include <stop_token>
#include <thread>
#include <vector>

#include "configurator/simulation/sim_dali24_device.h"

// Instance images of the input devices, numbered n (cell 38); tShort of the
// push button in cell 79.
instance_image push_button_instance(uint8_t n, uint8_t t_short);
instance_image generic_instance(uint8_t n);
instance_image rotary_instance(uint8_t n);
instance_image touch_absolute_instance(uint8_t n);

class SimDALI2RotNfcNvt_Device : public SimTavrishDALI24_ControlDevice {
    DALI_DECLARE_SERIAL(SimDALI2RotNfcNvt_Device)
public:
    SimDALI2RotNfcNvt_Device();
    void set_operating_mode(const uint8_t& mode) override;
};

class SimDALIRotary : public SimTavrishDALI24_ControlDevice {
    DALI_DECLARE_SERIAL(SimDALIRotary)
public:
    explicit SimDALIRotary(uint8_t buttons = 3);

protected:
    SimDALIRotary(uint8_t buttons, bool with_nfc);
};

class SimDALIRotNfcBtn_Device : public SimDALIRotary {
    DALI_DECLARE_SERIAL(SimDALIRotNfcBtn_Device)
public:
    explicit SimDALIRotNfcBtn_Device(uint8_t buttons = 3);
};

class SimDALI2_TouchPanel_Device : public SimTavrishDALI24_ControlDevice {
    DALI_DECLARE_SERIAL(SimDALI2_TouchPanel_Device)
public:
    static constexpr uint16_t bootloader_identification = 125;
    SimDALI2_TouchPanel_Device();
    void reset_device_variables() override;
};

// The ZR multi-controller family with NFC: one class for the numbered
// variants of the family, which decide the identity in bank 0, the number
// of instances and a few banks. Variant 12 carries an EnOcean receiver bank
// (bank 8) whose learn records are filled by a learn run on a thread of its
// own, started by writing 0 to a record's status cell and cancelled by
// writing another value while it reads 0.
//
// Record: the maker control device's record | uint32 2 | int32 variant.
class SimDALI_ZR_NFCDevice : public SimTavrishDALI24_ControlDevice {
    DALI_DECLARE_SERIAL(SimDALI_ZR_NFCDevice)
public:
    SimDALI_ZR_NFCDevice() : SimDALI_ZR_NFCDevice(0, 1) {}
    SimDALI_ZR_NFCDevice(uint64_t identification, int32_t variant);
    ~SimDALI_ZR_NFCDevice() override;

    void Serialize(platform::CArchive& ar) override;
    void reset_device_variables() override;
    int write_memory_location(uint8_t value) override;

    int32_t variant_number() const { return variant_; }
    bool learn_run_held() const { return learn_run_ != nullptr; }

private:
    void build(uint64_t identification);
    void run_learn(std::stop_token stop, size_t record);

    int32_t variant_ = 1;
    std::shared_ptr<std::jthread> learn_run_;
    std::vector<std::shared_ptr<std::jthread>> retired_runs_;
};
