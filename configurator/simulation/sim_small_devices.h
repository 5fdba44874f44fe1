#pragma once
// Three of the maker's control devices built straight on the 24-bit control
// device from fixed tables: the QV sensor (occupancy, light, absolute
// input), the push-button coupler with one or four buttons, and the
// soft-start controller. The two with instances rebuild them on RESET.
//
// Records: the 24-bit device's record | uint32 1 (the coupler then its
//   uint32 variant).

#include "configurator/simulation/sim_dali24_device.h"

class SimDALI2_QV_Device : public SimDALI24BitDevice {
    DALI_DECLARE_SERIAL(SimDALI2_QV_Device)
public:
    SimDALI2_QV_Device();
    void reset_device_variables() override;
    void Serialize(platform::CArchive& ar) override;

private:
    void build_instances();
};

class SimDALI2_Switch_Device : public SimDALI24BitDevice {
    DALI_DECLARE_SERIAL(SimDALI2_Switch_Device)
public:
    explicit SimDALI2_Switch_Device(int variant = 2);
    void reset_device_variables() override;
    void Serialize(platform::CArchive& ar) override;
    uint32_t variant = 2;

private:
    void build_instances();
};

class SimDALI_SoftstartDevice : public SimDALI24BitDevice {
    DALI_DECLARE_SERIAL(SimDALI_SoftstartDevice)
public:
    SimDALI_SoftstartDevice();
    // The soft-start controller has one operating mode.
    void set_operating_mode(const uint8_t&) override {}
    void Serialize(platform::CArchive& ar) override;
};
