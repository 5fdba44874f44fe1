#pragma once
// The simulated ZRVL bus power supply that the offline builders place on a
// virtual bus: a 24-bit control device whose own behaviour is only its
// starting content (its identity in bank 0, its log bank 2 and its settings
// bank 3), so that the power supply's I/O and pages find a plausible device.
// Its record is the 24-bit device's.

#include "configurator/simulation/sim_dali24_device.h"

class SimDALI_ZRVLDevice : public SimDALI24BitDevice {
    DALI_DECLARE_SERIAL(SimDALI_ZRVLDevice)
public:
    SimDALI_ZRVLDevice();
};

// Enters the catalogue's archive classes (the simulated power supply).
void register_catalogue_archive_classes(platform::archive_class_registry& registry);
