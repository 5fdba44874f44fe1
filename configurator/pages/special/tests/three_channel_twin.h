#pragma once
// A scripted three-channel 0-10 V converter on the virtual bus: a Korrel
// device of class 5 at its short address that answers its version, keeps
// its operating mode (E2 asks it, E1 with a DTR stores it) and one parameter
// table per input (0x50 selects a table, 0x51 points at an entry, 0x44 asks
// the count, 0x43 reads an entry, 0x52 stores one, 0x53 ... DTR0 frames ...
// 0x54 writes a block). Every frame that reaches it is logged with its DTR.

#include <cstdint>
#include <map>
#include <optional>
#include <vector>

#include "configurator/bus/sim_bus.h"
#include "configurator/model/bus_message.h"

class three_channel_twin : public SimDeviceInterface {
public:
    struct frame {
        int type;
        uint32_t data;
        std::optional<uint8_t> dtr;
        bool operator==(const frame&) const = default;
    };

    uint8_t short_address = 3;
    uint8_t korrel_class = 5;
    uint8_t version = 0x23;
    uint8_t mode = 17;
    std::map<uint8_t, std::vector<uint8_t>> tables;
    std::vector<frame> log;
    // While set, the converter answers nothing (it is gone from the bus).
    bool silent = false;

    int process_frame(int type, uint32_t data, int flags, int, int dtr_dt) override
    {
        const std::optional<uint8_t> dtr =
            (flags & bus_send_flags::dtr_supplied) ? std::optional<uint8_t>(static_cast<uint8_t>(dtr_dt & 0xFF)) : std::nullopt;
        log.push_back({type, data, dtr});
        if (silent) return -2;
        if (type == 951) return frame16(static_cast<uint16_t>(data));
        if (type == 952) return frame25(data, dtr);
        return -2;
    }

    // The frames of the log that are 25-bit frames to the converter (opcode, DTR).
    std::vector<std::pair<uint8_t, std::optional<uint8_t>>> own_frames() const
    {
        std::vector<std::pair<uint8_t, std::optional<uint8_t>>> out;
        for (const frame& f : log)
            if (f.type == 952 && ((f.data >> 16) & 0xFF) == korrel_class) out.emplace_back(static_cast<uint8_t>(f.data), f.dtr);
        return out;
    }

private:
    int frame16(uint16_t word)
    {
        if ((word >> 8) == 0xA3 && block_) block_->push_back(static_cast<uint8_t>(word));
        return -2;
    }

    int frame25(uint32_t value, std::optional<uint8_t> dtr)
    {
        const uint8_t cls = static_cast<uint8_t>(value >> 16), a = static_cast<uint8_t>(value >> 8),
                      op = static_cast<uint8_t>(value);
        if (cls != korrel_class || a == 0xA5) return -2;
        if (!(a & 1) || (a != 0xFF && a >> 1 != short_address)) return -2;
        std::vector<uint8_t>& table = tables[selected_];
        switch (op) {
        case 0x32: return version;
        case 0xE2: return mode;
        case 0xE1:
            if (dtr) mode = *dtr;
            return -2;
        case 0x50: selected_ = dtr.value_or(0); return -2;
        case 0x51: entry_ = dtr.value_or(0); return -2;
        case 0x44: return static_cast<int>(table.size());
        case 0x43: return entry_ < table.size() ? table[entry_++] : -2;
        case 0x52:
            if (entry_ >= table.size()) table.resize(entry_ + 1u);
            table[entry_] = dtr.value_or(0);
            return -2;
        case 0x53:
            end_block(table);
            block_first_ = entry_;
            block_.emplace();
            return -2;
        case 0x54: end_block(table); return -2;
        default: return -2;
        }
    }

    void end_block(std::vector<uint8_t>& table)
    {
        if (!block_) return;
        for (size_t i = 0; i < block_->size(); ++i) {
            if (block_first_ + i >= table.size()) table.resize(block_first_ + i + 1);
            table[block_first_ + i] = (*block_)[i];
        }
        block_.reset();
    }

    uint8_t selected_ = 0;
    size_t entry_ = 0;
    size_t block_first_ = 0;
    std::optional<std::vector<uint8_t>> block_;
};
