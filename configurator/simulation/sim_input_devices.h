#pragma once
// The maker's input devices on the maker control-device base: the rotary
// encoder with NFC and push button, the rotary unit with buttons, the rotary
// unit with NFC and buttons, and the touch panel with sixteen keys. They are
// their banks and their IEC 62386-103 instances (push buttons, absolute
// inputs and a generic instance); the rotary encoder's operating mode
// chooses between its instances and its own application controller.
//
// Records: the maker control device's record.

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
