#pragma once
// Simulated touch panels of the maker's extended (Korrel, 25-bit) frame
// scheme, device class byte 5. They take part in the search and address
// programming of the base and answer their own opcodes only in 25-bit
// frames. SimDALITouch keeps seven parameter records; SimDALITouchBT40New
// keeps a store of parameter tables read and written with the table opcodes.
//
// Record of SimDALITouch (after BaseSimulatedDevice): uint32 version 1 |
//   42 x int32 records (record 0 p0..p5 first) | uint8 byte a | uint8 byte b.
// Record of SimDALITouchBT40New: uint32 version 1 | uint32 8192 | the store |
//   uint8 answer toggle | uint8 selected table | uint32 index | bool list
//   write | int32 variant | int32 last table | uint8 version byte.

#include <array>
#include <cstdint>

#include "configurator/simulation/sim_dali1_gear.h"

class SimDALITouch : public BaseSimulatedDevice {
    DALI_DECLARE_SERIAL(SimDALITouch)
public:
    static constexpr uint32_t archive_version = 1;

    SimDALITouch();

    int process_frame(int message, uint32_t data, int flags, int address, int extra) override;
    void Serialize(platform::CArchive& ar) override;

    std::array<std::array<int32_t, 6>, 7> touch_records{};
    uint8_t touch_byte_a = 0;
    uint8_t touch_byte_b = 0;

private:
    int execute(int opcode);
};

class SimDALITouchBT40New : public BaseSimulatedDevice {
    DALI_DECLARE_SERIAL(SimDALITouchBT40New)
public:
    static constexpr uint32_t archive_version = 1;
    static constexpr size_t store_size = 8192;
    static constexpr size_t table_length = 240;
    static constexpr size_t first_table_at = 64;
    static constexpr size_t identification_at = 7936;
    static constexpr size_t identification_length = 20;
    static_assert(first_table_at + 33 * table_length <= store_size && first_table_at + 34 * table_length > store_size,
                  "tables 0..32 lie inside the store");
    static_assert(identification_at + identification_length <= store_size);

    SimDALITouchBT40New();

    int process_frame(int message, uint32_t data, int flags, int address, int extra) override;
    void Serialize(platform::CArchive& ar) override;

    // Table t is inside the store and may be selected.
    bool table_usable(int t) const;
    uint8_t& table_byte(int t, size_t index) { return table_store[first_table_at + table_length * size_t(t) + index]; }

    std::array<uint8_t, store_size> table_store{};
    uint8_t answer_toggle = 0;
    uint8_t selected_table = 0;
    uint32_t table_index = 0;
    bool list_write = false;
    int32_t variant = 0;
    int32_t last_table = 32;
    uint8_t version_byte = 0x12;

private:
    int execute(int opcode);
    void list_write_dtr0();
    void update_presence(int t);
};
