#pragma once
// Simulated DALI-1 control gear: the addressing base every simulated gear
// shares (IEC 62386-102 addressing, DTRs, the Korrel INITIALISE), and the
// ballast with arc power levels, scenes, groups and memory banks.
//
// Record of BaseSimulatedDevice: uint32 version 2 | int32 Korrel class |
//   uint32 random address | int32 short address | uint16 groups |
//   3 x int32 DTR | uint32 search address | bool withdrawn | bool
//   initialising | bootloader part (version 2 only).
// Record of SimDALIBallast: the base | uint32 1 | 6 x uint8 levels and fade |
//   int32 device type answer | bank 0 | legacy bank | uint32 n | n x (uint8
//   number, bank) | 16 x uint8 scenes | bool write enabled.
// A bank (DeviceMemoryBank): uint32 1 | bool writable | uint32 n | n bytes.

#include <array>
#include <cstdint>
#include <map>
#include <vector>

#include "configurator/simulation/sim_device.h"

class BaseSimulatedDevice : public SimDeviceInterface, public dali_bootloader_interface {
    DALI_DECLARE_SERIAL(BaseSimulatedDevice)
public:
    static constexpr uint32_t archive_version = 2;

    BaseSimulatedDevice();

    int process_frame(int message, uint32_t data, int flags, int address, int extra) override;
    int process_bootloader_frame(int message, uint32_t data, int flags, int address, int extra) override;
    bool is_addressed(int message, uint32_t data, int flags, int address) override;
    void Serialize(platform::CArchive& ar) override;

    struct decoded {
        bool ok = false;
        int command = -1;
        int kind = 0;
        int address = -1;
    };
    static decoded decode_sim_command(int message, uint32_t data, int flags, int address);
    struct korrel_frame {
        int class_byte;
        int command;
        int data;
        int kind;
        int address;
    };
    static korrel_frame decode_korrel_frame(uint32_t frame);
    static uint8_t bank_checksum(const uint8_t* bytes, size_t length);

    int32_t korrel_class = -1;
    uint32_t random_address = 0xFFFFFF;
    int32_t short_address = 255;
    uint16_t groups = 0;
    int32_t dtr0 = 255;
    int32_t dtr1 = 255;
    int32_t dtr2 = 255;
    uint32_t search_address = 0xFFFFFF;
    bool withdrawn = false;
    bool initialise_enabled = false;

protected:
    // The frame path of DALI-1 gear with a write-enable state: the base's addressing answers
    // end writing; in the bootloader nothing more; a 16-bit frame is decoded to its command,
    // and an addressed one goes to the gear's own commands, which say whether writing stays
    // enabled (it does only for the commands that keep it).
    template <class Execute>
    int process_gear_frame(int message, uint32_t data, int flags, int address, int extra, bool& write_enabled,
                           Execute&& execute_command)
    {
        const int base = BaseSimulatedDevice::process_frame(message, data, flags, address, extra);
        if (base >= 0) {
            write_enabled = false;
            return base;
        }
        if (active) return base;
        int command = message;
        if (message == sim_message::frame16) {
            const auto d = sim_frames::decode_dali16_command(static_cast<uint16_t>(data));
            command = d.command;
            flags = (flags & ~0xFF) | (d.kind & 0xFF);
            address = d.address;
        }
        bool keep = false;
        int answer = -2;
        if (message != sim_message::frame25 && is_addressed(message, data, flags, address))
            answer = execute_command(command, data, keep);
        if (!keep) write_enabled = false;
        return answer;
    }

private:
    void initialise(uint8_t d);
    // One pass of a command: the answer, -2, or -4 to end the frame silently.
    int execute(int command, uint8_t d);
};

class DeviceMemoryBank {
public:
    DeviceMemoryBank() = default;
    explicit DeviceMemoryBank(std::vector<uint8_t> initial) : bytes(std::move(initial)) {}
    virtual ~DeviceMemoryBank() = default;
    virtual void Serialize(platform::CArchive& ar);

    // Location index; outside 0..255 a spare byte. Reading location 1 brings
    // the checksum up to date.
    uint8_t& cell(int index);
    uint8_t last_location() const { return bytes.empty() ? 0 : bytes[0]; }

    bool writable = true;
    std::vector<uint8_t> bytes;

private:
    uint8_t spare_ = 0;
};

class SimDALIBallast : public BaseSimulatedDevice {
    DALI_DECLARE_SERIAL(SimDALIBallast)
public:
    static constexpr uint32_t archive_version = 1;

    SimDALIBallast();

    int process_frame(int message, uint32_t data, int flags, int address, int extra) override;
    void Serialize(platform::CArchive& ar) override;

    // The bank of that number, created when missing; bank 0's last-bank
    // location is raised to name it.
    DeviceMemoryBank& bank_at(uint8_t number);
    bool has_bank(uint8_t number) const { return banks.count(number) != 0; }

    uint8_t actual_level = 0;
    uint8_t max_level = 254;
    uint8_t min_level = 0;
    uint8_t system_failure_level = 0;
    uint8_t power_on_level = 0;
    uint8_t fade = 0;
    int32_t device_type_answer = -1;
    DeviceMemoryBank bank0;
    DeviceMemoryBank legacy_bank;
    std::map<uint8_t, DeviceMemoryBank> banks;
    std::array<uint8_t, 16> scenes{};
    bool write_enabled = false;

protected:
    // The ballast's own commands; true when the write-enable state survives.
    virtual int execute_ballast_command(int command, uint32_t data, bool& keep_write_enable);

private:
    int read_memory_location();
    void write_memory_location(uint8_t value, bool& keep);
};

class SimTavrishBallastDevice : public SimDALIBallast {
    DALI_DECLARE_SERIAL(SimTavrishBallastDevice)
public:
    void Serialize(platform::CArchive& ar) override;
};
