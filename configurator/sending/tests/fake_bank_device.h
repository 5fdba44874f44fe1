#pragma once
// A small simulated device that answers the memory-bank frames of gear
// (16-bit) and control devices (24-bit) at one short address: DTR0, DTR1 and
// DTR1:DTR0, READ MEMORY LOCATION (which advances DTR0), QUERY CONTENT DTR0
// and QUERY OPERATING MODE. Faults can be scripted per cell.

#include <array>
#include <deque>
#include <map>
#include <optional>

#include "configurator/bus/sim_bus.h"

class fake_bank_device : public SimDeviceInterface {
public:
    explicit fake_bank_device(uint8_t short_address) : address_(short_address) {}

    int process_frame(int type, uint32_t data, int flags, int, int dtr_dt) override
    {
        if (type == 951) return gear_frame(static_cast<uint16_t>(data), flags, dtr_dt);
        if (type == 953) return control_frame(data & 0xFFFFFF);
        return -2;
    }

    // banks[bank][cell]; cell 0 holds the last accessible location.
    std::map<uint8_t, std::array<std::optional<uint8_t>, 256>> banks;
    // Results a read of (bank, cell) gives before the stored value.
    std::map<std::pair<uint8_t, uint8_t>, std::deque<int>> read_faults;
    uint8_t operating_mode = 0;
    uint8_t dtr0 = 0, dtr1 = 0;
    bool advance_on_read = true;

private:
    int read()
    {
        const uint8_t cell = dtr0;
        if (advance_on_read) dtr0 = static_cast<uint8_t>(dtr0 + 1);
        auto fault = read_faults.find({dtr1, cell});
        if (fault != read_faults.end() && !fault->second.empty()) {
            const int r = fault->second.front();
            fault->second.pop_front();
            return r;
        }
        const auto bank = banks.find(dtr1);
        if (bank == banks.end() || !bank->second[cell]) return -2;
        return *bank->second[cell];
    }

    int gear_frame(uint16_t word, int flags, int dtr_dt)
    {
        if (flags & 0x10000) dtr0 = static_cast<uint8_t>(dtr_dt);
        const uint8_t a = static_cast<uint8_t>(word >> 8);
        const uint8_t b = static_cast<uint8_t>(word);
        if (a == 0xA3) {
            dtr0 = b;
            return -2;
        }
        if (a == 0xC3) {
            dtr1 = b;
            return -2;
        }
        if (a != (address_ * 2 + 1)) return -2;
        switch (b) {
        case 0xC5: return read();
        case 0x98: return dtr0;
        case 0x9E: return operating_mode;
        default: return -2;
        }
    }

    int control_frame(uint32_t frame)
    {
        const uint8_t a = static_cast<uint8_t>(frame >> 16);
        const uint8_t i = static_cast<uint8_t>(frame >> 8);
        const uint8_t o = static_cast<uint8_t>(frame);
        if (a == 0xC7) {
            dtr1 = i;
            dtr0 = o;
            return -2;
        }
        if (a == 0xC1 && i == 0x30) {
            dtr0 = o;
            return -2;
        }
        if (a != (address_ * 2 + 1) || i != 0xFE) return -2;
        switch (o) {
        case 0x3C: return read();
        case 0x36: return dtr0;
        case 0x3E: return operating_mode;
        default: return -2;
        }
    }

    uint8_t address_;
};
