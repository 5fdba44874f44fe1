#pragma once
// A Korrel switch device (class 6) on the virtual bus, for the tests of the
// group reads and writes: QUERY ENHANCED GROUPS 0-7 and 8-15 (56, 57) answer
// its groups, STORE ENHANCED GROUPS 0-7 and 8-15 (34, 35) take the frame's
// DTR, and only when the frame is sent twice, as configuration commands are.

#include <cstdint>

#include "configurator/bus/sim_bus.h"
#include "configurator/simulation/sim_dali1_gear.h"

class sim_korrel_switch : public BaseSimulatedDevice {
public:
    explicit sim_korrel_switch(uint8_t address)
    {
        korrel_class = 6;
        short_address = address;
    }
    int process_frame(int message, uint32_t data, int flags, int address, int extra) override
    {
        const int base = BaseSimulatedDevice::process_frame(message, data, flags, address, extra);
        if (base >= 0) return base;
        if (message != sim_message::frame25 || !is_addressed(message, data, flags, address)) return -2;
        const korrel_frame k = decode_korrel_frame(data);
        if (k.kind == -1) return -2;
        switch (k.command) {
        case 56: ++queries; return groups & 0xFF;
        case 57: ++queries; return groups >> 8;
        case 34:
        case 35: {
            if (!(flags & sim_flags::send_twice)) {
                ++sent_once;
                return -2;
            }
            const unsigned shift = k.command == 34 ? 0 : 8;
            groups = static_cast<uint16_t>((groups & ~(0xFFu << shift)) | static_cast<unsigned>(dtr0 & 0xFF) << shift);
            ++stores;
            return -2;
        }
        default: return -2;
        }
    }
    int stores = 0;
    int queries = 0;
    int sent_once = 0;
};
