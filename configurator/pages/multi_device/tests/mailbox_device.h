#pragma once
// A scripted VavezeZazo bootloader behind the virtual bus: SET OPERATING
// MODE 0x81 starts it, records come through the bank-4 mailbox (the length
// written to offset 5 hands one over) and the answer is put into bank 5.
// It keeps every page it accepted, refuses pages on request, and can answer
// the hello record as another MCU.

#include <map>
#include <vector>

#include "configurator/simulation/sim_dali2_gear.h"

class scripted_mailbox_device : public SimDALI2Gear {
public:
    explicit scripted_mailbox_device(uint8_t address)
    {
        set_short_address(address);
        get_bank(0)[2] = 5;  // last bank
        for (uint8_t b : {uint8_t(4), uint8_t(5)}) {
            DALI2MemoryBank& bank = get_bank(b);
            bank[0] = 0x50;
            bank[1] = 0;
            bank[2] = 0xFF;
            for (unsigned c = 3; c <= 0x50; ++c) bank[c] = 0;
        }
        get_bank(4)[4] = 255;  // the application runs
    }

    void set_operating_mode(uint8_t m) override
    {
        SimDALI2Gear::set_operating_mode(m);
        modes.push_back(m);
        if (m == 0x81) {
            in_bootloader = true;
            get_bank(4)[4] = 0;
        } else if (m == 0x80) {
            in_bootloader = false;
            get_bank(4)[4] = 255;
            ++restarts;
        }
    }

    int write_memory_location(uint8_t value) override
    {
        const uint8_t bank = cell(gear_cell::dtr1), at = cell(gear_cell::dtr0);
        // The answer flag of bank 5 is the program's to reset, locked or not.
        if (bank == 5 && at == 4 && cell(gear_cell::write_enable) == 1) {
            get_bank(5)[4] = value;
            set_cell(gear_cell::dtr0, 5);
            return value;
        }
        if (bank == 4 && at == 4 && cell(gear_cell::write_enable) == 1) ++status_writes;
        const int r = SimDALI2Gear::write_memory_location(value);
        if (r >= 0 && bank == 4 && at == 5 && in_bootloader) take_record(value);
        return r;
    }

    // Pages refused with "N" by word index: how many times still.
    std::map<int, int> refuse;
    bool other_mcu = false;
    bool in_bootloader = false;
    int restarts = 0;
    // Every operating mode set, in order.
    std::vector<uint8_t> modes;
    // Writes into bank 4 offset 4, the bootloader's own ready flag.
    int status_writes = 0;
    std::vector<std::vector<uint8_t>> records;
    std::map<int, std::vector<uint16_t>> pages;  // word index -> words
    bool vector_erased_first = false;

private:
    void answer(uint8_t byte)
    {
        DALI2MemoryBank& b5 = get_bank(5);
        b5[4] = 1;
        b5[5] = byte;
        b5[6].reset();  // the answer ends here
    }

    void take_record(uint8_t length)
    {
        DALI2MemoryBank& b4 = get_bank(4);
        std::vector<uint8_t> r;
        for (unsigned i = 0; i < length; ++i) r.push_back(b4[6 + i].value_or(0));
        records.push_back(r);
        if (r == std::vector<uint8_t>{0xC1}) return answer(other_mcu ? '5' : '6');
        uint8_t sum = 0;
        for (uint8_t b : r) sum = static_cast<uint8_t>(sum + b);
        if (r.size() < 4 || sum != 0 || r[2] != r.size() - 4) return answer('N');
        const int word = r[0] << 8 | r[1];
        if (word == 8092 && pages.empty()) vector_erased_first = true;
        if (auto it = refuse.find(word); it != refuse.end() && it->second > 0) {
            --it->second;
            return answer('N');
        }
        std::vector<uint16_t> words;
        for (size_t i = 3; i + 1 < r.size(); i += 2) words.push_back(static_cast<uint16_t>(r[i] | r[i + 1] << 8));
        pages[word] = words;
        answer('K');
    }
};
