#pragma once
// A scripted Zephal receiver on the virtual bus (there is no simulated one):
// a Korrel device of class 5 at its short address that answers its
// firmware (0x32), variant (0xD7), master access (0xD9, 0xD5; 0xD8 with 1
// turns it on, with 0 off; 0xD4 stores its 16-bit address byte; it answers
// QUERY CONTROL GEAR PRESENT at that address), module access mode and event destination (0xE2/0xE1, 0xE4/0xE3)
// and factory presets (0xFA chooses, 0xFB asks), and keeps parameter tables (0x50 selects, 0x51 points, 0x44 counts, 0x43
// reads and steps on; 0x53 ... DTR0 frames ... 0x54 writes a block, taken
// only after INITIALISE in its class). Table 254 is the paired list. Every
// frame that reaches it is logged with its DTR.

#include <cstdint>
#include <map>
#include <optional>
#include <vector>

#include "configurator/bus/sim_bus.h"
#include "configurator/model/bus_message.h"

class zephal_receiver_twin : public SimDeviceInterface {
public:
    struct frame {
        int type;
        uint32_t data;
        std::optional<uint8_t> dtr;
        int flags = 0;
    };

    uint8_t short_address = 9;
    uint8_t version = 0x1F;  // 1.15
    int variant = 4;
    uint8_t master_access = 0;
    uint8_t master_address_byte = 2 * 7 + 1;
    uint8_t mode = 1;
    uint8_t event_destination_byte = 2 * 3 + 1;
    std::map<uint8_t, std::vector<uint8_t>> tables;
    std::vector<frame> log;
    bool silent = false;
    // The factory preset chosen last (0xFA) and what 0xFB answers (the
    // preset unless set).
    uint8_t preset = 0;
    std::optional<int> preset_answer;

    int process_frame(int type, uint32_t data, int flags, int, int dtr_dt) override
    {
        const std::optional<uint8_t> dtr =
            (flags & bus_send_flags::dtr_supplied) ? std::optional<uint8_t>(static_cast<uint8_t>(dtr_dt & 0xFF)) : std::nullopt;
        log.push_back({type, data, dtr, flags});
        if (silent) return -2;
        if (type == 951) {
            const uint8_t a = static_cast<uint8_t>(data >> 8), op = static_cast<uint8_t>(data);
            if (a == 0xA3) {
                dtr0_ = op;
                if (block_) block_->push_back(op);
            }
            // Its 16-bit address for DALI master access.
            if (a == master_address_byte && op == 0x80 && dtr0_) master_address_byte = *dtr0_;
            if (a == master_address_byte && op == 0x91) return 0xFF;
            return -2;
        }
        if (type == 952) return frame25(data, dtr);
        return -2;
    }

    // The 25-bit frames to the receiver's class as (opcode, DTR); INITIALISE
    // shows as opcode 0x00.
    std::vector<std::pair<uint8_t, std::optional<uint8_t>>> own_frames() const
    {
        std::vector<std::pair<uint8_t, std::optional<uint8_t>>> out;
        for (const frame& f : log)
            if (f.type == 952 && ((f.data >> 16) & 0xFF) == 5) out.emplace_back(static_cast<uint8_t>(f.data), f.dtr);
        return out;
    }
    // The 25-bit frames to the receiver's class as they go on the wire: a
    // frame marked send-twice shows as two copies.
    std::vector<std::pair<uint8_t, std::optional<uint8_t>>> wire_frames() const
    {
        std::vector<std::pair<uint8_t, std::optional<uint8_t>>> out;
        for (const frame& f : log)
            if (f.type == 952 && ((f.data >> 16) & 0xFF) == 5) {
                const int copies = (f.flags & bus_send_flags::send_twice) ? 2 : 1;
                for (int i = 0; i < copies; ++i) out.emplace_back(static_cast<uint8_t>(f.data), f.dtr);
            }
        return out;
    }
    // The DTR0 values sent, in order.
    std::vector<uint8_t> dtr0_values() const
    {
        std::vector<uint8_t> out;
        for (const frame& f : log)
            if (f.type == 951 && (f.data >> 8 & 0xFF) == 0xA3) out.push_back(static_cast<uint8_t>(f.data));
        return out;
    }

private:
    int frame25(uint32_t value, std::optional<uint8_t> dtr)
    {
        const uint8_t cls = static_cast<uint8_t>(value >> 16), a = static_cast<uint8_t>(value >> 8),
                      op = static_cast<uint8_t>(value);
        if (cls != 5) return -2;
        if (a == 0xA5) {
            initialised_ = true;
            return -2;
        }
        if (!(a & 1) || (a != 0xFF && a >> 1 != short_address)) return -2;
        std::vector<uint8_t>& table = tables[selected_];
        switch (op) {
        case 0x32: return version;
        case 0xD7: return variant;
        case 0xD9: return master_access;
        case 0xD5: return master_address_byte;
        // 0xD8 switches master access on (1) or off; 0xD4 stores the
        // 16-bit address byte it answers at.
        case 0xD8: master_access = dtr.value_or(0) == 1 ? 1 : 0; return -2;
        case 0xD4:
            if (dtr) master_address_byte = *dtr;
            return -2;
        case 0xFA: preset = dtr.value_or(0); return -2;
        case 0xFB: return preset_answer ? *preset_answer : preset;
        case 0xE2: return mode;
        case 0xE1: mode = dtr.value_or(mode); return -2;
        case 0xE4: return event_destination_byte;
        case 0xE3: event_destination_byte = dtr.value_or(event_destination_byte); return -2;
        case 0x50: selected_ = dtr.value_or(0); entry_ = 0; return -2;
        case 0x51: entry_ = dtr.value_or(0); return -2;
        case 0x44: return static_cast<int>(table.size());
        case 0x43: return entry_ < table.size() ? table[entry_++] : -2;
        case 0x53:
            if (!initialised_) return -2;
            block_first_ = entry_;
            block_.emplace();
            return -2;
        case 0x54:
            if (block_) {
                for (size_t i = 0; i < block_->size(); ++i) {
                    if (block_first_ + i >= table.size()) table.resize(block_first_ + i + 1);
                    table[block_first_ + i] = (*block_)[i];
                }
            }
            block_.reset();
            initialised_ = false;
            return -2;
        default: return -2;
        }
    }

    std::optional<uint8_t> dtr0_;
    uint8_t selected_ = 0;
    size_t entry_ = 0;
    size_t block_first_ = 0;
    bool initialised_ = false;
    std::optional<std::vector<uint8_t>> block_;
};
