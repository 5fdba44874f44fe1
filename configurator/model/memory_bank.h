#pragma once
// Memory-bank images: 255 cells for locations 0..254 and the bank number as
// the image id. Location 0 of a bank holds the number of its last accessible
// location. The typed banks of the device families derive from these and add
// accessors only; all share the image's record in the network file.

#include <cstdint>

#include "configurator/model/data_array.h"

inline constexpr size_t memory_bank_cells = 255;

class base_memory_bank : public DALIDataArray<memory_bank_cells> {
public:
    base_memory_bank() = default;
    explicit base_memory_bank(uint8_t bank_number) : DALIDataArray(bank_number) {}

    uint8_t bank_number() const { return static_cast<uint8_t>(id); }
    // The bank's last accessible location, when location 0 was read.
    optional_byte last_location() const { return cells[0]; }
};

// Banks of DALI-1 control gear.
class DALIMemoryBank : public base_memory_bank {
public:
    using base_memory_bank::base_memory_bank;
};

// Banks of DALI-2 gear and control devices.
class DALI2MemoryBank : public base_memory_bank {
public:
    DALI2MemoryBank() = default;
    explicit DALI2MemoryBank(unsigned bank_number) : base_memory_bank(static_cast<uint8_t>(bank_number & 0xFF)) {}
};
