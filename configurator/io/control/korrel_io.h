#pragma once
// What the I/O classes of the maker's older (Korrel) control devices share:
// frames to the device itself, the firmware version query, and moving
// parameter-table images between the settings and the device.
//
// Frames are built with 0xFB in the class and address bytes; the device's
// send path puts in its own class and address. A device without a short
// address gets no frame at all: its own-address placeholder would go out as
// a broadcast and reach every Korrel device of the class.

#include <cstdint>
#include <optional>
#include <vector>

#include "configurator/identification/identification.h"
#include "configurator/model/frames.h"

class CDALIDevice;
class progress_page;

namespace korrel {
inline constexpr uint8_t own_byte = 0xFB;
inline constexpr uint8_t query_version = 0x32;
inline constexpr uint8_t query_parameter = 0x43;
inline constexpr uint8_t query_parameter_count = 0x44;
inline constexpr uint8_t store_channel_selector = 0x50;
inline constexpr uint8_t store_parameter_pointer = 0x51;
inline constexpr uint8_t store_parameter = 0x52;
inline constexpr uint8_t start_parameter_download = 0x53;
inline constexpr uint8_t stop_parameter_download = 0x54;
inline constexpr size_t table_cells = 255;
}  // namespace korrel

// Opcode to this device; with a DTR byte when one is given.
dali25_bit_frame korrel_own_frame(uint8_t opcode, std::optional<uint8_t> dtr, bool answer_required);

// Answer of "QUERY VERSION NUMBER CTRL TYPE" as the firmware word: major
// from the high nibble, minor from the low one (0x25 -> 0x0205).
constexpr int32_t korrel_firmware_word(uint8_t answer) { return (answer >> 4) << 8 | (answer & 0x0F); }

// Sends the version query once; an answer sets the device's firmware word
// and its firmware-known flag, a failure leaves both. False on failure or
// for a device without a short address (nothing sent).
bool read_korrel_firmware_version(CDALIDevice& device);

// count -1: the whole table (its entry count asked first and kept in the
// staging table); count N: entries first .. first + N - 1, never past 254.
// Each answered entry becomes a present cell; true only when every entry
// answered. With a progress page each frame posts one step to it.
bool read_korrel_parameter_table(CDALIDevice& device, KorrelParameterTable& table, uint8_t first, int32_t count,
                                 progress_page* progress = nullptr);

// Writes the present cells from first on: N cells with count N, up to the
// last present cell with count -1; absent cells are skipped (nothing is
// sent for them; a range without one sends nothing at all). The table is
// selected once and the transfer ends with STOP PARAMETER DOWNLOAD. False when a frame could not be delivered,
// which ends the transfer, or for a device without a short address; a user
// abort passes on.
bool write_korrel_parameter_table(CDALIDevice& device, const KorrelParameterTable& table, uint8_t first,
                                  int32_t count);

// A byte image (entry k = byte k) into a staging table: bytes 0..n-1 become
// present cells 0..n-1; bytes past cell 254 are dropped.
void stage_korrel_image(KorrelParameterTable& table, const std::vector<uint8_t>& image);
// The staging table back into a byte image: cells 0..E-1, E the entry count
// when known, else the index after the last present cell; absent cells in
// between give their stored byte (0 when never set).
void korrel_image_from_table(const KorrelParameterTable& table, std::vector<uint8_t>& image);
// True when the table holds at least one present cell.
bool korrel_table_has_cells(const KorrelParameterTable& table);
