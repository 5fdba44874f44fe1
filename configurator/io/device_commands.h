#pragma once
// The DALI commands that the I/O bases send to one device at its own short
// address: 16-bit queries and configuration commands of IEC 62386-102 gear,
// 24-bit device and instance instructions of IEC 62386-103 control devices,
// and the group and device-type transfers built on them.
//
// Every frame goes through the device's retrying send with three attempts.
// A user abort (DALIOperationAborted) always passes on to the caller; every
// other failure is an answer of the function (no value, false). A device
// without a short address is never reached: the send path refuses the own
// address placeholders for it, so these functions send nothing and fail.
//
// A command that expects no answer counts as delivered when the interface
// confirms the send with "OK" (-1) or reports that no answer came (-2):
// interface kinds differ in which of the two they give.

#include <cstdint>
#include <optional>
#include <vector>

#include "configurator/model/dali_device.h"
#include "configurator/model/frames.h"

namespace io_bus {

inline constexpr uint8_t own_address = 0xFB;
inline constexpr uint8_t device_instruction = 0xFE;
inline constexpr int yes_answer = 0xFF;

// The outcome of a yes/no query: no answer means "no"; anything other than
// an answer or silence (a garbled answer, an interface error) is an error.
enum class yes_no { yes, no, error };

// ---- 16-bit gear ----
std::optional<uint8_t> query_gear(CDALIDevice& device, uint8_t opcode);
// A command to the gear (configuration commands go twice, as the frame says);
// with a value, DTR0 := value first.
bool send_gear_command(CDALIDevice& device, uint8_t opcode, std::optional<uint8_t> dtr0 = std::nullopt);
// SET MIN LEVEL, SET FADE TIME, ... with the value as DTR0.
inline bool set_device_parameter(CDALIDevice& device, uint8_t opcode, uint8_t value)
{
    return send_gear_command(device, opcode, value);
}

// ---- 24-bit control devices ----
std::optional<uint8_t> query_device24(CDALIDevice& device, uint8_t opcode);
yes_no query_device24_yes_no(CDALIDevice& device, uint8_t opcode);
std::optional<uint8_t> query_instance24(CDALIDevice& device, uint8_t instance, uint8_t opcode);
yes_no query_instance24_yes_no(CDALIDevice& device, uint8_t instance, uint8_t opcode);
// Device instructions 0x00..0x21 are configuration instructions and go twice.
bool send_device24(CDALIDevice& device, uint8_t opcode);
// Instance configuration instructions always go twice.
bool send_instance24(CDALIDevice& device, uint8_t instance, uint8_t opcode);
// DTR0, DTR1, DTR2 (0xC1 0x30/0x31/0x32 v), DTR1:DTR0 (0xC7) and DTR2:DTR1 (0xC9).
bool set_dtr24(CDALIDevice& device, uint8_t which, uint8_t value);
bool set_dtr1_dtr0_24(CDALIDevice& device, uint8_t dtr1, uint8_t dtr0);
bool set_dtr2_dtr1_24(CDALIDevice& device, uint8_t dtr2, uint8_t dtr1);

// ---- both kinds, by the device's class ----
// The group mask: 16 bits of gear (QUERY GROUPS 0-7, 8-15), 32 bits of a
// control device (QUERY DEVICE GROUPS 0-7 .. 24-31), 16 bits of a Korrel
// switch device (its QUERY ENHANCED GROUPS 0-7, 8-15 in 25-bit frames with
// feature 67, else QUERY GROUPS at the gear address its settings give);
// nothing unless every query answered, and nothing for other Korrel devices.
std::optional<uint32_t> read_device_groups(CDALIDevice& device);
// Whether the device's groups can be written: gear, control devices and
// Korrel switch devices with one of the two ways above.
bool can_write_device_groups(const CDALIDevice& device);
// Makes the device's groups the mask: with read_current the groups are
// queried first and only the differences are sent. Gear: ADD TO GROUP and
// REMOVE FROM GROUP per group; control devices: ADD TO / REMOVE FROM DEVICE
// GROUPS with the groups as DTR2:DTR1; Korrel switch devices: STORE
// ENHANCED GROUPS 0-7 (34) and 8-15 (35) with the byte as DTR, each only
// when it differs, or the gear commands at their gear address; other Korrel
// devices: nothing sent, false. Reads the groups back afterwards; true only
// when the device holds the mask.
bool write_device_groups(CDALIDevice& device, uint32_t mask, bool read_current);
// The same with the groups the caller has just read from the device (so they
// are not asked for twice); without them every group is set as the mask says.
bool write_device_groups(CDALIDevice& device, uint32_t mask, std::optional<uint32_t> current);
// What a group write came to: whether the device holds the mask, and the
// groups it told when they were read back (not asked when nothing needed
// sending or a frame was refused before the read-back).
struct groups_write {
    bool held = false;
    bool read_back = false;
    std::optional<uint32_t> now;
};
// The same write, telling the read-back, so that a caller who shows the
// device's groups after a write the device did not take asks for them once.
groups_write write_device_groups_read_back(CDALIDevice& device, uint32_t mask, std::optional<uint32_t> current);
// QUERY DEVICE TYPE and, for several, QUERY NEXT DEVICE TYPE until 254;
// nothing when a query went unanswered.
std::optional<std::vector<uint8_t>> read_device_types(CDALIDevice& device);

// True when a send of a frame that expects no answer was delivered.
constexpr bool delivered(int result) { return result == -1 || result == -2; }

}  // namespace io_bus
