#pragma once
// Frame builders with fixed command numbers and small helpers that the
// addressing code uses when it changes a short address, reads instance
// variables of 24-bit control devices, probes the bus and formats levels.

#include <array>
#include <cstdint>
#include <vector>

#include "configurator/model/frames.h"

class BaseDeviceSettings;

void make_dali25_query_213(dali25_bit_frame& out, uint8_t prefix, uint8_t address_byte);
void make_dali25_query_217(dali25_bit_frame& out, uint8_t prefix, uint8_t address_byte);
// Sent twice with the data byte; invalid for an address byte that names
// neither a device, a group, broadcast nor the own-address placeholders.
void make_dali25_write_212(dali25_bit_frame& out, uint8_t data, uint8_t prefix, uint8_t address_byte);
void make_dali25_write_216(dali25_bit_frame& out, uint8_t data, uint8_t prefix, uint8_t address_byte);
// address << 16 | instance << 8 | opcode; invalid for special-command
// numbers and address bytes that are no device address.
void make_dali24_instance_command(dali24_bit_frame& out, int opcode, uint8_t address_byte, uint8_t instance,
                                  uint8_t option);

// Bits of 2048 and beyond, and a null object, are left alone.
void set_settings_valid_bit(BaseDeviceSettings* settings, size_t bit, bool value);

// The bus probe's keys; a device keeps a five-bit set over them.
inline constexpr std::array<uint8_t, 5> probe_keys{0x5A, 0x72, 0x76, 0x93, 0x94};
void mark_probe_key_present(uint8_t& key_set, uint8_t key);
std::vector<uint8_t> present_probe_keys(uint8_t key_set);

// value rounded half away from zero to a decimal step (0.01, 0.1, ...).
double round_to_step(double value, double step);
