#pragma once
// A bus interface with one device on it that answers as a real one would:
// 16-bit gear frames, 24-bit control-device frames and 25-bit Korrel frames,
// its memory banks behind DTR1:DTR0, its version number and its Korrel
// parameter tables. Every message is recorded; a test can make any message
// fail by its number.

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <vector>

#include "common/protocol/frames.h"
#include "configurator/bus/bus_interface.h"
#include "configurator/model/bus_message.h"
#include "configurator/sending/progress_tracker.h"

struct wire_message {
    int message_type;
    uint32_t data;
    int flags;
    int dtr_dt;
};

class scripted_bus : public BaseDALIBusInterface {
public:
    using bank = std::array<std::optional<uint8_t>, 255>;

    uint8_t short_address = 5;
    uint8_t korrel_class = 5;
    std::optional<uint8_t> version = 0x08;
    std::map<uint8_t, bank> banks;
    std::map<uint8_t, std::vector<uint8_t>> korrel_tables;
    std::vector<wire_message> wire;
    // Answers a message by its number (0-based) instead of the device.
    std::function<std::optional<int>(size_t index, const wire_message&)> fault;
    // Changes what the interface reports once the device has taken the
    // message (e.g. -1 "sent" where the device gives no answer).
    std::function<int(const wire_message&, int result)> reply_filter;
    // Korrel block writes seen: table, first entry, values.
    struct block_write {
        uint8_t table, first;
        std::vector<uint8_t> values;
    };
    std::vector<block_write> block_writes;

    // Puts bytes into a bank from cell first; cell 0 gets the last location.
    void fill(uint8_t number, uint8_t first, const std::vector<uint8_t>& bytes, uint8_t last_location = 0xFE)
    {
        bank& b = banks[number];
        b[0] = last_location;
        for (size_t i = 0; i < bytes.size(); ++i) b[first + i] = bytes[i];
    }

    int send_bus_data(int type, uint32_t data, int flags, int, int dtr_dt, int) override
    {
        const wire_message m{type, data, flags, dtr_dt};
        wire.push_back(m);
        if (fault)
            if (const std::optional<int> r = fault(wire.size() - 1, m)) return *r;
        if (flags & bus_send_flags::dtr_supplied) dtr0_ = static_cast<uint8_t>(dtr_dt);
        const int result = [&] {
            switch (type) {
            case protocol::bus_message::ready_16: return frame16(static_cast<uint16_t>(data));
            case protocol::bus_message::ready_24: return frame24(data);
            case protocol::bus_message::ready_25: return frame25(data, dtr_dt, flags);
            default: return -2;
            }
        }();
        return reply_filter ? reply_filter(m, result) : result;
    }

    uint8_t dtr0() const { return dtr0_; }

private:
    int read_memory()
    {
        const auto it = banks.find(dtr1_);
        if (it == banks.end()) return -2;
        const uint8_t cell = dtr0_;
        const bank& b = it->second;
        if (dtr0_ < 255) ++dtr0_;
        if (cell > b[0].value_or(0) || cell > 254 || !b[cell]) return -2;
        return *b[cell];
    }

    int frame16(uint16_t word)
    {
        const uint8_t a = static_cast<uint8_t>(word >> 8), op = static_cast<uint8_t>(word);
        if (a == 0xA3) {
            dtr0_ = op;
            if (block_) block_->values.push_back(op);
            return -2;
        }
        if (a == 0xC3) {
            dtr1_ = op;
            return -2;
        }
        if (a == 0xA1) return -2;  // TERMINATE
        if (!(a & 1) || (a != 0xFF && a >> 1 != short_address)) return -2;
        switch (op) {
        case 0xC5: return read_memory();
        case 0x98: return dtr0_;
        case 0x97: return version ? *version : -2;
        default: return -2;
        }
    }

    int frame24(uint32_t value)
    {
        const uint8_t a = static_cast<uint8_t>(value >> 16), b = static_cast<uint8_t>(value >> 8),
                      op = static_cast<uint8_t>(value);
        if (a == 0xC1 && b == 0x30) {
            dtr0_ = op;
            return -2;
        }
        if (a == 0xC7) {
            dtr1_ = b;
            dtr0_ = op;
            return -2;
        }
        if (!(a & 1) || (a != 0xFF && a >> 1 != short_address) || b != 0xFE) return -2;
        switch (op) {
        case 60: return read_memory();
        case 54: return dtr0_;
        case 0x34: return version ? *version : -2;
        default: return -2;
        }
    }

    int frame25(uint32_t value, int dtr_dt, int flags)
    {
        const uint8_t cls = static_cast<uint8_t>(value >> 16), a = static_cast<uint8_t>(value >> 8),
                      op = static_cast<uint8_t>(value);
        const std::optional<uint8_t> extra =
            (flags & bus_send_flags::dtr_supplied) ? std::optional<uint8_t>(static_cast<uint8_t>(dtr_dt)) : std::nullopt;
        if (cls != korrel_class) return -2;
        if (a == 0xA5) return -2;  // the class-wide block announcement
        if (!(a & 1) || (a != 0xFF && a >> 1 != short_address)) return -2;
        std::vector<uint8_t>& table = korrel_tables[table_];
        switch (op) {
        case 0x50: table_ = extra.value_or(0); return -2;
        case 0x51: entry_ = extra.value_or(0); return -2;
        case 0x44: return static_cast<int>(table.size());
        case 0x43: return entry_ < table.size() ? table[entry_++] : -2;
        case 0x52:
            if (entry_ >= table.size()) table.resize(entry_ + 1u);
            table[entry_] = extra.value_or(0);
            return -2;
        case 0x53:
            // A new block inside one download ends the one before it.
            end_block(table);
            block_ = block_write{table_, static_cast<uint8_t>(entry_), {}};
            return -2;
        case 0x54: end_block(table); return -2;
        default: return -2;
        }
    }

    void end_block(std::vector<uint8_t>& table)
    {
        if (!block_) return;
        for (size_t i = 0; i < block_->values.size(); ++i) {
            if (block_->first + i >= table.size()) table.resize(block_->first + i + 1);
            table[block_->first + i] = block_->values[i];
        }
        block_writes.push_back(*block_);
        block_.reset();
    }

    uint8_t dtr0_ = 0, dtr1_ = 0;
    uint8_t table_ = 0;
    size_t entry_ = 0;
    std::optional<block_write> block_;
};

// Counts the steps a reader reports.
class counting_progress : public ProgressTrackerInterface {
public:
    void advance() override { ++steps; }
    void set_position(int) override {}
    void set_range(int r) override { range = r; }
    int get_range() override { return range; }
    void set_text(const std::wstring&) override {}
    int steps = 0;
    int range = 0;
};
