#pragma once
// Simulated DALI-1 control devices of the maker that are addressed like
// control gear with 16-bit frames: the base (the gear variables in one
// 38-cell image, DALI-1 banks, IEC 62386-102 addressing, bank reads and
// writes, the two bootloader entries), and the bus expander, the relay
// module (device type 7) and the real-time clock built on it.
//
// Record of SimBaseDALIDevice: uint32 3 | DALIDataArray<38> state | uint32 n
//   | n x (uint8 number, DALIDataArray<255> bank) ascending | uint8
//   initialise state | uint8 write enable | uint32 previous frame code |
//   uint32 last frame code | uint8 enabled device type (from 2) | the
//   bootloader part (from 3).
// The leaves add uint32 1 (the relay module then its DALIDataArray<11>).

#include <map>

#include "configurator/model/memory_bank.h"
#include "configurator/simulation/sim_device.h"

namespace dali1_cell {
inline constexpr size_t actual = 0, power_on = 1, system_failure = 2, minimum = 3, maximum = 4, fade_rate = 5,
                        fade_time = 6, short_address = 7, search_h = 8, search_m = 9, search_l = 10, random_h = 11,
                        random_m = 12, random_l = 13, groups_low = 14, groups_high = 15, scene0 = 16, status = 32,
                        dtr0 = 33, dtr1 = 34, dtr2 = 35, reserved = 36, physical_minimum = 37;
inline constexpr size_t count = 38;
}  // namespace dali1_cell

// The maker's identification bank (bank 2) of these devices.
struct dali1_identity {
    uint8_t last_location = 49;
    uint8_t checksum = 0xFF, lock = 0xFF;
    uint8_t kind = 0;
    uint8_t firmware_build = 0;
    uint8_t further[4] = {};
    uint32_t identification_copy = 0;
    uint64_t gtin_copy = 0;
    uint32_t article_number = 0;
    const char* suffix = "";
};

class SimBaseDALIDevice : public SimDeviceInterface, public dali_bootloader_interface {
    DALI_DECLARE_SERIAL(SimBaseDALIDevice)
public:
    static constexpr uint32_t archive_version = 3;

    SimBaseDALIDevice();

    int process_frame(int message, uint32_t data, int flags, int address, int extra) override;
    int process_bootloader_frame(int message, uint32_t data, int flags, int address, int extra) override;
    bool is_addressed(int message, uint32_t data, int flags, int address) override;
    void Serialize(platform::CArchive& ar) override;

    virtual void reset();
    virtual void terminate() { initialise_state = 0; }
    virtual int write_memory_location(uint8_t value);

    void set_short_address(uint8_t a);
    void set_gtin(uint64_t gtin);
    void set_identification_number(uint32_t id);
    // std::runtime_error beyond the last bank that bank 0 names.
    DALIMemoryBank& get_bank(uint8_t bank);
    void add_to_group(unsigned g);
    void remove_from_group(unsigned g);
    uint16_t get_groups() const;
    void set_groups(uint16_t g);
    uint8_t cell(size_t at) const { return state[at].value_or(0); }
    uint8_t bank_byte(uint8_t bank, size_t at) const;
    // The last two frames addressed to the device were the same.
    bool repeated() const { return previous_frame_code == last_frame_code; }

    // Set-up of the maker's devices (bank 0 and the identification bank 2).
    void set_firmware_version(uint32_t version);  // major << 16 | minor << 8 | third
    void set_identification_number_with_copy(uint32_t id);
    void set_gtin_with_copy(uint64_t gtin);
    void set_article_number(uint32_t article);

    DALIDataArray<dali1_cell::count> state{0};
    std::map<uint8_t, DALIMemoryBank> banks;
    uint8_t initialise_state = 0;
    uint8_t write_enable_state = 0;
    uint8_t enabled_device_type = 0;
    // Two values no frame code takes: the first frame never counts as repeated.
    uint32_t previous_frame_code = 0x10000;
    uint32_t last_frame_code = 0x20000;

protected:
    struct decoded {
        bool ok = false;
        int command = -1;
        int kind = 0;
        int address = -1;
    };
    static decoded decode(int message, uint32_t data, int flags, int address);

private:
    // One pass; the answer, or -2.
    int execute(int command, uint8_t data, uint8_t& scratch_write_enable);
    int read_memory_location();
    void randomise();
    bool entry_by_25bit_frame(uint32_t data);

protected:
    void write_identity_bank(const dali1_identity& id);
    void copy_descriptor(uint16_t identification);
    void serialize_leaf_version(platform::CArchive& ar);
};

class SimDALIExpander : public SimBaseDALIDevice {
    DALI_DECLARE_SERIAL(SimDALIExpander)
public:
    explicit SimDALIExpander(int variant = 0);
    void Serialize(platform::CArchive& ar) override;

};

class sim_dali_rm_device : public SimBaseDALIDevice {
    DALI_DECLARE_SERIAL(sim_dali_rm_device)
public:
    explicit sim_dali_rm_device(int variant = 1);
    int process_frame(int message, uint32_t data, int flags, int address, int extra) override;
    void Serialize(platform::CArchive& ar) override;
    int leave_bootloader() override;

    DALIDataArray<11> dt7_parameters{0};
};

class sim_dali_rtc_device : public SimBaseDALIDevice {
    DALI_DECLARE_SERIAL(sim_dali_rtc_device)
public:
    explicit sim_dali_rtc_device(uint32_t firmware = 0x010500);
    int process_frame(int message, uint32_t data, int flags, int address, int extra) override;
    int write_memory_location(uint8_t value) override;
    void Serialize(platform::CArchive& ar) override;
};
