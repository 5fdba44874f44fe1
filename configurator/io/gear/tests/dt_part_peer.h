#pragma once
// The small simulated gear of the framework with a device-type part on top:
// after ENABLE DEVICE TYPE t the next addressed application extended
// command (224..255) goes to the part, which answers its queries from a
// table of variables and takes a store only when the frame came twice, as a
// real IEC 62386-206/208 gear does. Everything else is the small device.

#include <functional>
#include <map>
#include <memory>

#include "configurator/sending/tests/test_dali_device.h"

class dt_part_peer : public SimDeviceInterface {
public:
    dt_part_peer(uint8_t short_address, uint8_t part_type) : type(part_type), gear(short_address)
    {
        gear.device_types = {part_type};
    }

    // Query opcode -> answer; stores: opcode -> what it does with DTR0.
    std::map<uint8_t, uint8_t> answers;
    std::map<uint8_t, std::function<void(dt_part_peer&, uint8_t dtr0)>> stores;
    std::vector<uint8_t> acted;  // part commands taken, in order
    uint8_t type;
    test_dali_device gear;

    int process_frame(int frame_type, uint32_t data, int flags, int address, int dtr_dt) override
    {
        if (frame_type != test_dali_device::gear_frame_type) return gear.process_frame(frame_type, data, flags, address, dtr_dt);
        const uint8_t a = static_cast<uint8_t>(data >> 8), b = static_cast<uint8_t>(data);
        // The prefix comes as its own frame or, from the send path, with the frame.
        const uint8_t enabled =
            (flags & device_type_flag) ? static_cast<uint8_t>(dtr_dt >> 8) : enabled_;
        enabled_ = 0xFF;
        if (a == 0xC1) {
            enabled_ = b;
            return gear.process_frame(frame_type, data, flags, address, dtr_dt);
        }
        const bool mine = (a & 1) && (a == gear.address * 2 + 1 || a == 0xFF);
        if (!mine || b < 224 || enabled != type) return gear.process_frame(frame_type, data, flags, address, dtr_dt);
        if (flags & test_dali_device::dtr_preset_flag) gear.dtr0 = static_cast<uint8_t>(dtr_dt);
        if (const auto it = answers.find(b); it != answers.end()) {
            acted.push_back(b);
            return it->second;
        }
        if (const auto it = stores.find(b); it != stores.end()) {
            if (!(flags & test_dali_device::twice_flag)) return -2;  // a single configuration command is ignored
            acted.push_back(b);
            it->second(*this, gear.dtr0);
        }
        return -2;
    }

private:
    static constexpr int device_type_flag = 0x40000;
    uint8_t enabled_ = 0xFF;
};
