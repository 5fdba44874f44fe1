#pragma once
// The memory-bank tool's write of the manufacturer area of bank 0
// (cells 0x80..0xFE) to one target, gear (16-bit frames) or control device
// (24-bit frames), addressed by mode and address: the operating mode is
// kept, the area unlocked by the addressing helpers' unlock service, the
// cells written run by run, and on every way out bank 0 is locked again and
// the operating mode given back.

#include <cstdint>
#include <optional>

#include "configurator/model/dali_network.h"
#include "configurator/model/memory_bank.h"
#include "configurator/sending/bank_tool.h"

// Target kinds of the bank-0 write.
inline constexpr int bank_target_gear = 0;            // 16-bit frames
inline constexpr int bank_target_control_device = 1;  // 24-bit frames

// Writes cells 0x80..0xFE of bank 0 from edited to the target (address mode
// and address) and then makes stored the written image. bank_task_done, a
// DCException code, bank_task_failed, or nothing when the operating mode
// query or the unlock failed.
std::optional<int32_t> write_bank0_task(CDALINetwork& network, int target_kind, int address_mode, int address,
                                        const base_memory_bank& edited, base_memory_bank& stored);

