#pragma once
// Family parts of the network-file records of the control-device settings
// classes that add no fields of their own but a version word after the
// common control-device record.

#include <cstdint>

class BaseDALI2ControlDeviceSettings;
namespace platform {
class CArchive;
}

// uint32 version (2) | uint32 n | n x (uint32 bank number, bank image); the
// program writes n = 0. Reading: a newer version raises the "newer version"
// user exception; the listed banks go into the settings' banks. Returns the
// version read (the own one when storing): below 2 the record still holds
// the older flat instance layout.
uint32_t serialize_bank_list_record(platform::CArchive& ar, BaseDALI2ControlDeviceSettings& settings);

// uint32 version word alone; a newer one raises the "newer version" user
// exception.
void serialize_version_word(platform::CArchive& ar, uint32_t own_version);

// The older flat layout: four parameter cells per value, one for each of
// instances 0..3, moved into the instance images (and cleared in the
// parameters); the event filters from cells 76 + 4i when all four are there.
void migrate_flat_instance_parameters(BaseDALI2ControlDeviceSettings& settings);
