#pragma once
// One simulated device for the tests of the send path and of the device I/O
// framework: an IEC 62386-102 control gear (16-bit frames) or an IEC
// 62386-103 control device (24-bit frames) at one short address, behaving as
// the standards describe, so that tests can hand it real frame sequences.
//
// Memory banks:
// - DTR1 selects the bank, DTR0 the cell; READ MEMORY LOCATION and WRITE
//   MEMORY LOCATION advance DTR0 (up to 255), answered or not;
// - cells above the bank's last accessible location (cell 0), and banks that
//   do not exist, do not answer;
// - bank 0 is read-only; in other banks the lock byte (cell 2) is always
//   writable and the cells from 3 on only while it holds 0x55;
// - writes need ENABLE WRITE MEMORY, which counts only when sent twice, and
//   which any other command to the device (a query in between, say)
//   cancels; only the DTR commands, the memory reads and writes and the
//   DTR content queries keep it;
// - faults: scripted answers per (bank, cell) for reads and writes (a
//   garbled answer, -3, still advances the pointer: the device did act).
//
// Gear variables: levels with the standard's clamping (MIN LEVEL never above
// MAX LEVEL nor below the physical minimum, MAX LEVEL never below MIN LEVEL),
// fades, scenes, groups, operating mode, device types. Control devices:
// device groups (32), operating mode, capabilities, application controller
// and power cycle notification switches, and instances with their common
// variables and type-specific ones. Configuration commands count only when
// sent twice, as on a real device. Any query can be made silent.

#include <array>
#include <cstdint>
#include <deque>
#include <map>
#include <optional>
#include <set>
#include <vector>

#include "configurator/bus/sim_bus.h"

class test_dali_device : public SimDeviceInterface {
public:
    static constexpr int gear_frame_type = 951;
    static constexpr int control_frame_type = 953;
    static constexpr int dtr_preset_flag = 0x10000;
    static constexpr int twice_flag = 0x20000;

    explicit test_dali_device(uint8_t short_address, bool is_control_device = false)
        : address(short_address), control_device(is_control_device)
    {
        scenes.fill(255);
    }

    // ---- memory banks ----
    struct bank {
        std::array<std::optional<uint8_t>, 256> cells{};
        std::array<bool, 256> writable{};
    };
    // A bank of last + 1 cells, cell c holding fill(c) (0x10 + c without);
    // cells 3.. writable (not in bank 0); locked.
    bank& make_bank(uint8_t number, uint8_t last, uint8_t (*fill)(unsigned) = nullptr)
    {
        bank& b = banks[number];
        b.cells[0] = last;
        for (unsigned c = 1; c <= last; ++c) {
            b.cells[c] = fill ? fill(c) : static_cast<uint8_t>(0x10 + c);
            b.writable[c] = number != 0 && c >= 3;
        }
        if (number != 0 && last >= 2) {
            b.cells[2] = 0xFF;
            b.writable[2] = true;
        }
        return b;
    }
    bool is_locked(uint8_t number) const
    {
        const auto it = banks.find(number);
        return it == banks.end() || it->second.cells[2] != 0x55;
    }

    std::map<uint8_t, bank> banks;
    std::map<std::pair<uint8_t, uint8_t>, std::deque<int>> read_faults, write_faults;
    uint8_t dtr0 = 0, dtr1 = 0, dtr2 = 0;
    bool write_enabled = false;
    long frames = 0;
    long writes = 0;  // cells really written

    // ---- identity of both kinds ----
    uint8_t address;
    bool control_device;
    uint8_t version = 0x08;  // IEC 62386 edition 2.0
    uint8_t operating_mode = 0;

    // ---- gear (IEC 62386-102) ----
    uint8_t actual_level = 254;
    uint8_t physical_minimum = 1;
    uint8_t min_level = 1;
    uint8_t max_level = 254;
    uint8_t power_on_level = 254;
    uint8_t system_failure_level = 254;
    uint8_t fade_time = 0;
    uint8_t fade_rate = 7;
    uint8_t extended_fade_time = 0;
    uint16_t groups = 0;
    std::array<uint8_t, 16> scenes{};
    std::vector<uint8_t> device_types{6};

    // ---- control device (IEC 62386-103) ----
    struct instance {
        uint8_t type = 1;
        uint8_t resolution = 0;
        uint8_t error = 0;
        uint8_t status = 0;
        uint8_t priority = 4;
        bool enabled = true;
        uint8_t primary_group = 0xFF, group1 = 0xFF, group2 = 0xFF;
        uint8_t scheme = 0;
        uint32_t filter = 0xFFFFFF;
        std::map<uint8_t, uint8_t> variables;  // type-specific query opcode -> answer
        std::map<uint8_t, uint32_t> written;   // type-specific set opcode -> DTR2:DTR1:DTR0 when set
        // Type 6: the property table, offset -> value, read with 0x5F at
        // offset DTR0; the sensor advances DTR0 after each answer.
        std::map<uint8_t, uint8_t> properties;
    };
    uint8_t capabilities = 0x02;  // bit 1: instances present
    bool application_controller_enabled = false;
    bool power_cycle_notification = false;
    uint32_t device_groups = 0;
    std::vector<instance> instances;

    // Queries that get no answer: 16-bit by opcode, 24-bit by instance byte
    // << 8 | opcode (0xFE for device instructions).
    std::set<uint32_t> silent;
    // Every command the device acted on, 16-bit opcodes or 24-bit instance <<
    // 8 | opcode, in order (queries included).
    std::vector<uint32_t> acted;

    int process_frame(int type, uint32_t data, int flags, int, int dtr_dt) override
    {
        ++frames;
        if (type == gear_frame_type && !control_device) return gear_frame(static_cast<uint16_t>(data), flags, dtr_dt);
        if (type == control_frame_type && control_device) return control_frame(data & 0xFFFFFF, flags);
        return -2;
    }

private:
    static constexpr int yes = 0xFF;

    void advance()
    {
        if (dtr0 < 255) ++dtr0;
    }
    int scripted(std::map<std::pair<uint8_t, uint8_t>, std::deque<int>>& faults, uint8_t cell, int normal)
    {
        auto it = faults.find({dtr1, cell});
        if (it == faults.end() || it->second.empty()) return normal;
        const int r = it->second.front();
        it->second.pop_front();
        return r;
    }
    std::optional<uint8_t>* accessible(uint8_t cell)
    {
        auto it = banks.find(dtr1);
        if (it == banks.end() || cell == 255) return nullptr;
        const auto& last = it->second.cells[0];
        if (!last || cell > *last) return nullptr;
        return it->second.cells[cell] ? &it->second.cells[cell] : nullptr;
    }
    int read()
    {
        const uint8_t cell = dtr0;
        advance();
        const std::optional<uint8_t>* value = accessible(cell);
        return scripted(read_faults, cell, value ? **value : -2);
    }
    int write(uint8_t value, bool reply)
    {
        if (!write_enabled) return -2;
        const uint8_t cell = dtr0;
        advance();
        std::optional<uint8_t>* target = accessible(cell);
        bool stored = false;
        if (target && banks[dtr1].writable[cell] && (cell == 2 || !is_locked(dtr1))) {
            *target = value;
            ++writes;
            stored = true;
        }
        const int answer = scripted(write_faults, cell, stored ? value : -2);
        return reply ? answer : -2;
    }
    int answer(uint32_t key, int value) const { return silent.count(key) ? -2 : value; }

    bool gear_addressed(uint8_t a) const
    {
        if (!(a & 1)) return false;
        if (a == address * 2 + 1 || a == 0xFF) return true;
        if ((a & 0xE0) == 0x80) return (groups >> ((a >> 1) & 0x0F)) & 1;
        return false;
    }

    // The next answer of QUERY NEXT DEVICE TYPE.
    size_t next_type_ = 0;

    int gear_frame(uint16_t word, int flags, int dtr_dt)
    {
        if (flags & dtr_preset_flag) dtr0 = static_cast<uint8_t>(dtr_dt);
        const uint8_t a = static_cast<uint8_t>(word >> 8);
        const uint8_t b = static_cast<uint8_t>(word);
        switch (a) {
        case 0xA3: dtr0 = b; return -2;
        case 0xC3: dtr1 = b; return -2;
        case 0xC5: dtr2 = b; return -2;
        case 0xC7: return write(b, true);
        default: break;
        }
        if (a >= 0xA1 && a <= 0xCB && (a & 1)) {
            // Other special commands (INITIALISE, ENABLE DEVICE TYPE, ...) end a write.
            write_enabled = false;
            return -2;
        }
        if (!(a & 1)) {
            if (a == address * 2 || a == 0xFE) actual_level = b == 255 ? actual_level : b;
            write_enabled = false;
            return -2;
        }
        if (!gear_addressed(a)) return -2;
        acted.push_back(b);
        const bool twice = (flags & twice_flag) != 0;
        const bool configuration = b >= 32 && b <= 129;
        if (configuration && !twice) {
            write_enabled = false;
            return -2;  // a single configuration command is ignored
        }
        if (b != 0x81 && !(b >= 0x98 && b <= 0x9D) && b != 0xC5) write_enabled = false;
        switch (b) {
        case 0x81: write_enabled = true; return -2;
        case 0x23: operating_mode = dtr0; return -2;
        case 0x2A: max_level = dtr0 < min_level ? min_level : (dtr0 > 254 ? 254 : dtr0); return -2;
        case 0x2B:
            min_level = dtr0 > max_level ? max_level : (dtr0 < physical_minimum ? physical_minimum : dtr0);
            return -2;
        case 0x2C: system_failure_level = dtr0; return -2;
        case 0x2D: power_on_level = dtr0; return -2;
        case 0x2E: fade_time = dtr0 > 15 ? 15 : dtr0; return -2;
        case 0x2F: fade_rate = dtr0 == 0 ? 1 : (dtr0 > 15 ? 15 : dtr0); return -2;
        case 0x30: extended_fade_time = dtr0 > 0x4F ? 0 : dtr0; return -2;
        default: break;
        }
        if (b >= 0x40 && b <= 0x4F) {
            scenes[b - 0x40] = dtr0;
            return -2;
        }
        if (b >= 0x50 && b <= 0x5F) {
            scenes[b - 0x50] = 255;
            return -2;
        }
        if (b >= 0x60 && b <= 0x6F) {
            groups = static_cast<uint16_t>(groups | 1u << (b - 0x60));
            return -2;
        }
        if (b >= 0x70 && b <= 0x7F) {
            groups = static_cast<uint16_t>(groups & ~(1u << (b - 0x70)));
            return -2;
        }
        if (b >= 0xB0 && b <= 0xBF) return answer(b, scenes[b - 0xB0]);
        switch (b) {
        case 0x90: return answer(b, 0x00);
        case 0x91: return answer(b, yes);
        case 0x97: return answer(b, version);
        case 0x98: return answer(b, dtr0);
        case 0x99:
            next_type_ = 0;
            if (device_types.empty()) return answer(b, 254);
            return answer(b, device_types.size() == 1 ? device_types[0] : 0xFF);
        case 0x9A: return answer(b, physical_minimum);
        case 0x9C: return answer(b, dtr1);
        case 0x9D: return answer(b, dtr2);
        case 0x9E: return answer(b, operating_mode);
        case 0xA0: return answer(b, actual_level);
        case 0xA1: return answer(b, max_level);
        case 0xA2: return answer(b, min_level);
        case 0xA3: return answer(b, power_on_level);
        case 0xA4: return answer(b, system_failure_level);
        case 0xA5: return answer(b, fade_time << 4 | fade_rate);
        case 0xA7:
            if (device_types.size() < 2) return answer(b, 254);
            return answer(b, next_type_ < device_types.size() ? device_types[next_type_++] : 254);
        case 0xA8: return answer(b, extended_fade_time);
        case 0xC0: return answer(b, groups & 0xFF);
        case 0xC1: return answer(b, groups >> 8);
        case 0xC5: return read();
        default: return -2;
        }
    }

    bool device_addressed(uint8_t a) const
    {
        if (!(a & 1)) return false;
        if (a == address * 2 + 1 || a == 0xFF || a == 0xFD) return true;
        if ((a & 0xC0) == 0x80) return (device_groups >> ((a >> 1) & 0x1F)) & 1;
        return false;
    }

    int control_frame(uint32_t frame, int flags)
    {
        const uint8_t a = static_cast<uint8_t>(frame >> 16);
        const uint8_t i = static_cast<uint8_t>(frame >> 8);
        const uint8_t o = static_cast<uint8_t>(frame);
        if (a == 0xC7) {
            dtr1 = i;
            dtr0 = o;
            return -2;
        }
        if (a == 0xC9) {
            dtr2 = i;
            dtr1 = o;
            return -2;
        }
        if (a == 0xC1) {
            switch (i) {
            case 0x30: dtr0 = o; return -2;
            case 0x31: dtr1 = o; return -2;
            case 0x32: dtr2 = o; return -2;
            case 0x20: return write(o, true);
            case 0x21: return write(o, false);
            default: write_enabled = false; return -2;
            }
        }
        if (!device_addressed(a)) return -2;
        const uint32_t key = static_cast<uint32_t>(i) << 8 | o;
        acted.push_back(key);
        const bool twice = (flags & twice_flag) != 0;
        if (i == 0xFE) return device_instruction(o, twice, key);
        if (i < 32) return instance_instruction(i, o, twice, key);
        return -2;
    }

    int device_instruction(uint8_t o, bool twice, uint32_t key)
    {
        const bool configuration = o <= 0x21;
        if (configuration && !twice) {
            write_enabled = false;
            return -2;
        }
        if (o != 0x15 && o != 0x3C && !(o >= 0x36 && o <= 0x38)) write_enabled = false;
        const uint16_t dtr21 = static_cast<uint16_t>(dtr2 << 8 | dtr1);
        switch (o) {
        case 0x15: write_enabled = true; return -2;
        case 0x16: application_controller_enabled = true; return -2;
        case 0x17: application_controller_enabled = false; return -2;
        case 0x18: operating_mode = dtr0; return -2;
        case 0x19: device_groups |= dtr21; return -2;
        case 0x1A: device_groups |= uint32_t{dtr21} << 16; return -2;
        case 0x1B: device_groups &= ~uint32_t{dtr21}; return -2;
        case 0x1C: device_groups &= ~(uint32_t{dtr21} << 16); return -2;
        case 0x1F: power_cycle_notification = true; return -2;
        case 0x20: power_cycle_notification = false; return -2;
        case 0x30: return answer(key, 0x00);
        case 0x34: return answer(key, version);
        case 0x35: return answer(key, static_cast<int>(instances.size()));
        case 0x36: return answer(key, dtr0);
        case 0x37: return answer(key, dtr1);
        case 0x38: return answer(key, dtr2);
        case 0x3C: return read();
        case 0x3D: return application_controller_enabled ? answer(key, yes) : -2;
        case 0x3E: return answer(key, operating_mode);
        case 0x41: case 0x42: case 0x43: case 0x44:
            return answer(key, static_cast<int>(device_groups >> (8 * (o - 0x41)) & 0xFF));
        case 0x45: return power_cycle_notification ? answer(key, yes) : -2;
        case 0x46: return answer(key, capabilities);
        default: return -2;
        }
    }

    int instance_instruction(uint8_t n, uint8_t o, bool twice, uint32_t key)
    {
        write_enabled = false;
        if (n >= instances.size()) return -2;
        instance& in = instances[n];
        // Type-specific queries share the opcode range below 0x80 with the settings.
        if (o == 0x5F && !in.properties.empty()) {
            const auto p = in.properties.find(dtr0);
            if (p == in.properties.end() || silent.count(key)) return -2;
            ++dtr0;
            return p->second;
        }
        if (const auto v = in.variables.find(o); v != in.variables.end()) return answer(key, v->second);
        if (o < 0x80) {
            if (!twice) return -2;  // instance configuration instructions count when sent twice
            switch (o) {
            case 0x61: in.priority = dtr0; return -2;
            case 0x62: in.enabled = true; return -2;
            case 0x63: in.enabled = false; return -2;
            case 0x64: in.primary_group = dtr0; return -2;
            case 0x65: in.group1 = dtr0; return -2;
            case 0x66: in.group2 = dtr0; return -2;
            case 0x67: in.scheme = dtr0; return -2;
            case 0x68: in.filter = uint32_t{dtr2} << 16 | uint32_t{dtr1} << 8 | dtr0; return -2;
            default: in.written[o] = uint32_t{dtr2} << 16 | uint32_t{dtr1} << 8 | dtr0; return -2;
            }
        }
        switch (o) {
        case 0x80: return answer(key, in.type);
        case 0x81: return answer(key, in.resolution);
        case 0x82: return answer(key, in.error);
        case 0x83: return answer(key, in.status);
        case 0x84: return answer(key, in.priority);
        case 0x86: return in.enabled ? answer(key, yes) : -2;
        case 0x88: return answer(key, in.primary_group);
        case 0x89: return answer(key, in.group1);
        case 0x8A: return answer(key, in.group2);
        case 0x8B: return answer(key, in.scheme);
        case 0x90: return answer(key, static_cast<int>(in.filter & 0xFF));
        case 0x91: return answer(key, static_cast<int>(in.filter >> 8 & 0xFF));
        case 0x92: return answer(key, static_cast<int>(in.filter >> 16 & 0xFF));
        default: return -2;
        }
    }
};
