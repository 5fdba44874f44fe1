#pragma once
// A listener on the virtual bus that writes down the 16-bit forward frames
// as an interface puts them on a DALI line: DTR0 (0xA3 data) before a frame
// that carries a DTR0 preset, ENABLE DEVICE TYPE (0xC1 type) before a frame
// of a device type, the frame itself twice when it is sent twice. It never
// answers.

#include <cstdint>
#include <mutex>
#include <vector>

#include "configurator/bus/sim_bus.h"

class dali_line_log : public SimDeviceInterface {
public:
    int process_frame(int message, uint32_t data, int flags, int, int dtr_dt) override
    {
        std::lock_guard guard(mutex_);
        if (message == DALISimBus::enable_device_type_command) {
            words_.push_back(static_cast<uint16_t>(0xC100 | (data & 0xFF)));
            return -2;
        }
        if (message != forward_frame_16) return -2;
        if (flags & dtr0_preset) words_.push_back(static_cast<uint16_t>(0xA300 | (dtr_dt & 0xFF)));
        words_.push_back(static_cast<uint16_t>(data & 0xFFFF));
        if (flags & send_twice) words_.push_back(static_cast<uint16_t>(data & 0xFFFF));
        return -2;
    }
    std::vector<uint16_t> words() const
    {
        std::lock_guard guard(mutex_);
        return words_;
    }
    void clear()
    {
        std::lock_guard guard(mutex_);
        words_.clear();
    }

    static constexpr int forward_frame_16 = 951;
    static constexpr int dtr0_preset = 0x10000;
    static constexpr int send_twice = 0x20000;

private:
    mutable std::mutex mutex_;
    std::vector<uint16_t> words_;
};
