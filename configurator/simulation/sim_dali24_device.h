#pragma once
// Simulated IEC 62386-103 control device: device commands, the special
// commands of the random-address search, DTR0..DTR2, memory banks with the
// write lock, and instances with their addressing, groups, event settings
// and input values. Configuration commands take effect when the same frame
// arrives twice in a row; answers of several matching instances merge as
// on the bus (one distinct value passes, disagreeing instances give 255).
//
// Record: uint32 version 1 | uint32 n | n x (uint8 bank, DALIDataArray<255>)
//   | device variables (DALIDataArray<32>) | uint32 m | m x (uint8 key,
//   DALIDataArray<150>) | uint32 previous frame | uint32 last frame.

#include <atomic>
#include <chrono>
#include <map>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "configurator/model/memory_bank.h"
#include "configurator/simulation/sim_device.h"

namespace device_cell {
inline constexpr size_t short_address = 0, groups0 = 1, search_l = 5, search_m = 6, search_h = 7, random_l = 8,
                        random_m = 9, random_h = 10, dtr0 = 11, dtr1 = 12, dtr2 = 13, instance_count = 14,
                        operating_mode = 15, quiescent = 16, controller_enabled = 17, write_enable = 18,
                        controller_present = 19, power_cycle_seen = 20, power_cycle_notification = 21,
                        initialisation = 22, controller_error = 23, input_error = 24, reset_state = 25,
                        controller_always_active = 26;
}

namespace instance_cell {
inline constexpr size_t primary_group = 0, group1 = 1, group2 = 2, enabled = 3, type = 4, resolution = 5, value = 6,
                        number = 38, filter0 = 39, scheme = 42, priority = 43, error = 44, latch_position = 45,
                        latch = 46;
}

using instance_image = DALIDataArray<150>;

// A row of cell values as the device set-ups are written: hex bytes, "XXxN"
// for N cells of XX, "--" for an absent cell.
std::vector<optional_byte> parse_cell_row(std::string_view row);
template <size_t N>
void put_cells(DALIDataArray<N>& image, size_t first, std::string_view row)
{
    size_t at = first;
    for (const optional_byte& b : parse_cell_row(row)) image[at++] = b;
}

class SimDALI24BitDevice : public SimDeviceInterface, public dali_bootloader_interface {
    DALI_DECLARE_SERIAL(SimDALI24BitDevice)
public:
    static constexpr uint32_t archive_version = 1;

    SimDALI24BitDevice();

    int process_frame(int message, uint32_t data, int flags, int address, int extra) override;
    int process_bootloader_frame(int message, uint32_t data, int flags, int address, int extra) override;
    bool is_addressed(int message, uint32_t data, int flags, int address) override;
    void Serialize(platform::CArchive& ar) override;

    virtual void reset_device_variables();
    virtual void reset_memory_bank(uint8_t bank);
    virtual void set_operating_mode(const uint8_t& mode);
    virtual void start_quiescent_mode();
    virtual void stop_quiescent_mode();
    virtual int query_extended_version(const uint8_t& dtr0);
    virtual void terminate();
    virtual void enable_application_controller();
    virtual void disable_application_controller();
    virtual int write_memory_location(uint8_t value);
    virtual void new_input_value(uint8_t key);
    virtual int process_instance_type_command(int opcode, int instance_kind, int instance_value);
    int leave_bootloader() override;

    DALI2MemoryBank& get_or_create_bank(uint8_t bank);
    bool is_sent_twice() const { return previous_frame == last_frame; }
    // The lock every bank access holds (frame handling and the devices'
    // own threads and watchers).
    std::recursive_mutex& bank_mutex() { return bank_lock; }

    // Instances.
    void ensure_instances(uint8_t enabled);
    // Adds an instance of the type and resolution with the next key; its
    // groups unset, enabled, event scheme 0, priority 4.
    instance_image& add_instance(uint8_t type, uint8_t resolution);
    static bool instance_matches(const instance_image& image, int kind, int value);
    int query_instance_cell(uint8_t cell, int kind, int value) const;
    void set_instance_cell(uint8_t cell, int kind, int value, uint8_t byte);
    int query_type_instance_cell(uint8_t type, uint8_t cell, int kind, int value) const;
    void set_type_instance_cell(uint8_t type, uint8_t cell, int kind, int value, uint8_t byte);
    // The bus's answer merge over instance answers: -2 none, one distinct
    // value passes, two different values give 255.
    static int merge_answers(int combined, int value);

    // IDENTIFY DEVICE received twice starts the device's identification for
    // 10 s (again from the start when it comes once more); TERMINATE ends it.
    bool is_identifying() const;
    static constexpr std::chrono::seconds identification_time{10};

    uint8_t get_short_address() const { return cell(device_cell::short_address); }
    void set_short_address(uint8_t a) { device_variables[device_cell::short_address] = a; }
    uint32_t device_groups() const;
    void set_device_groups(uint32_t groups);
    uint8_t cell(size_t index) const { return device_variables[index].value_or(0); }
    uint32_t random_address_value() const;
    uint32_t search_address_value() const;

    std::map<uint8_t, DALI2MemoryBank> memory_banks;
    DALIDataArray<32> device_variables{0};
    std::map<uint8_t, instance_image> instances;
    uint32_t previous_frame = 0;
    uint32_t last_frame = 0;

protected:
    // Deciphers the image when asked and checks its sum and exclusive-or
    // bytes at its end.

    // Held by every bank access of frame handling; a subclass whose own
    // thread writes banks holds it there too.
    std::recursive_mutex bank_lock;

private:
    // The steady-clock time the identification ends, 0 when none runs; read
    // from other threads than the bus's.
    std::atomic<std::chrono::steady_clock::rep> identification_end_{0};

    bool addressing_test(const sim_frames::dali24_command& c) const;
    int device_command(const sim_frames::dali24_command& c, bool& keep);
    int special_command(const sim_frames::dali24_command& c, bool& keep);
    int instance_command(const sim_frames::dali24_command& c);
    int read_memory_location();
    void build_default_banks();
};

// The maker's control devices: a 24-bit device whose bank 0 carries the
// maker's identity area (0x80..0xA8: maker name, product code, firmware
// build, article number and suffix, production date), with a bank 2, and
// whose bootloader is entered through the maker's handshake. Its record is
// the 24-bit device's followed by uint32 version 1.
class SimTavrishDALI24_ControlDevice : public SimDALI24BitDevice {
    DALI_DECLARE_SERIAL(SimTavrishDALI24_ControlDevice)
public:
    static constexpr const char* maker_name = "Tavrish";

    SimTavrishDALI24_ControlDevice() : SimTavrishDALI24_ControlDevice(0xFFFFFFFFu, 0xFFFFFFFFu) {}
    SimTavrishDALI24_ControlDevice(uint32_t identification_low, uint32_t identification_high);

    void Serialize(platform::CArchive& ar) override;
    int write_memory_location(uint8_t value) override;
    int leave_bootloader() override;

    void set_firmware_version(uint16_t v);
    void set_hardware_version(uint16_t v);
    void set_gtin(uint32_t low, uint16_t high);
    void set_identification_number(uint32_t low, uint32_t high);
    void set_product_code(uint8_t v);
    void set_firmware_build(uint8_t v);
    void set_article_number(uint32_t v);
    void set_article_suffix(const std::string& text);
    void set_production_year(uint8_t v);
    void set_production_week(uint8_t v);
    uint64_t gtin() const;
    uint32_t article_number() const;
    std::string article_suffix() const;

    // Year and week of today (local calendar) into bank 0.
    void stamp_production_date();
    // The week rule: (day of year + 6) / 7, one more when the day of the
    // week (Sunday = 1) comes before that of 1 January.
    static uint8_t production_week(int day_of_year, int day_of_week, int new_year_day_of_week);

private:
    void put(size_t first, size_t count, uint64_t value);
    uint64_t get(size_t first, size_t count) const;
};
