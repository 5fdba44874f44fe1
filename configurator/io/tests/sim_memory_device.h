#pragma once
// A simulated IEC 62386-102 gear or 103 control device at one short address
// that keeps memory banks the way the standards describe them:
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

#include <array>
#include <deque>
#include <map>
#include <optional>

#include "configurator/bus/sim_bus.h"

class sim_memory_device : public SimDeviceInterface {
public:
    static constexpr int gear_frame_type = 951;
    static constexpr int control_frame_type = 953;
    static constexpr int twice_flag = 0x20000;
    static constexpr int dtr_preset_flag = 0x10000;

    explicit sim_memory_device(uint8_t short_address, bool control_device = false)
        : address_(short_address), control_device_(control_device)
    {
    }

    struct bank {
        std::array<std::optional<uint8_t>, 256> cells{};
        std::array<bool, 256> writable{};
    };
    // A bank of last + 1 cells, cell c holding fill(c); cells 3.. writable
    // (not in bank 0); locked.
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

    int process_frame(int type, uint32_t data, int flags, int, int dtr_dt) override
    {
        ++frames;
        if (type == gear_frame_type && !control_device_) return gear_frame(static_cast<uint16_t>(data), flags, dtr_dt);
        if (type == control_frame_type && control_device_) return control_frame(data & 0xFFFFFF, flags);
        return -2;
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

private:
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
        const bool to_me = a == (address_ * 2 + 1) || a == 0xFF;
        if (!to_me) {
            // Other special commands (INITIALISE, ENABLE DEVICE TYPE, ...) end a write too.
            if (a >= 0xA1 && a <= 0xFD && (a & 1)) write_enabled = false;
            return -2;
        }
        switch (b) {
        case 0x81:
            if (flags & twice_flag) write_enabled = true;
            return -2;
        case 0xC5: return read();
        case 0x98: return dtr0;
        case 0x9C: return dtr1;
        case 0x9D: return dtr2;
        case 0x90: write_enabled = false; return 0x00;  // QUERY STATUS
        default: write_enabled = false; return -2;
        }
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
        const bool to_me = a == (address_ * 2 + 1) || a == 0xFF;
        if (!to_me || i != 0xFE) return -2;
        switch (o) {
        case 0x15:
            if (flags & twice_flag) write_enabled = true;
            return -2;
        case 0x3C: return read();
        case 0x36: return dtr0;
        case 0x37: return dtr1;
        case 0x38: return dtr2;
        default: write_enabled = false; return o == 0x30 ? 0x00 : -2;  // QUERY DEVICE STATUS answers
        }
    }

    uint8_t address_;
    bool control_device_;
};
