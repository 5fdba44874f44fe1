#pragma once
// Start-up of the firmware update: the firmware values are read from their
// file outside the source tree (never logged), and the profile's switches
// become the environment of the updates the dialog starts.

#include <filesystem>

#include "configurator/firmware/firmware_updater.h"

// Reads the firmware values file (default_firmware_secrets_path() when path
// is empty) and installs it; without a file nothing is installed and every
// update that needs a value refuses. True when a file was installed.
bool install_firmware_services(const updater_switches& switches, const std::filesystem::path& path = {});

// What the simulated devices' bootloaders take from the firmware update:
// the memory bank of each variant's entry handshake, the entry code the
// updater writes, the operating mode it sets, and the image cipher.
void install_firmware_simulation_hooks();
