#pragma once
// The maker's sensors and luminaire controllers on the maker control-device
// base, told apart only by their set-up: the QV Air ambient sensor and the
// ambient sensor ZT (IEC 62386-103 instances of occupancy, light and further
// types), the JT control device with its curve bank, the DUZU dual-DALI
// device and the Doviza luminaire controller.
//
// Records: the maker control device's record | uint32 1 (the JT: uint32 1 |
//   uint32 1).

#include "configurator/simulation/sim_dali24_device.h"

class SimDALI_QVAir_Device : public SimTavrishDALI24_ControlDevice {
    DALI_DECLARE_SERIAL(SimDALI_QVAir_Device)
public:
    SimDALI_QVAir_Device();
};

class SimAmbient_SensorZT_Device : public SimTavrishDALI24_ControlDevice {
    DALI_DECLARE_SERIAL(SimAmbient_SensorZT_Device)
public:
    SimAmbient_SensorZT_Device();
    // The sensor's own production stamp: week cell (year * 16 + month) mod
    // 256, year cell 0x80 + day of the month.
    void stamp_date(int year, int month, int day);
};

class SimDALI_JT_Device : public SimTavrishDALI24_ControlDevice {
    DALI_DECLARE_SERIAL(SimDALI_JT_Device)
public:
    explicit SimDALI_JT_Device(int32_t variant = 0);
    void Serialize(platform::CArchive& ar) override;
    int32_t jt_variant = 0;
};

class SimDUZUDualDALI_device : public SimTavrishDALI24_ControlDevice {
    DALI_DECLARE_SERIAL(SimDUZUDualDALI_device)
public:
    SimDUZUDualDALI_device();
};

class Sim_DovizaC13Ctrl_Device : public SimTavrishDALI24_ControlDevice {
    DALI_DECLARE_SERIAL(Sim_DovizaC13Ctrl_Device)
public:
    Sim_DovizaC13Ctrl_Device();
};
