#pragma once
// The device's own image of one bank while a write runs on other settings:
// what the device holds, which takes each cell the device confirmed. When
// the write runs on the device's own settings, or these are of another
// class, the image is an empty stand-in.

#include <cstdint>
#include <memory>

#include "configurator/model/dali_device.h"
#include "configurator/model/memory_bank.h"

namespace gear_family {

template <class Settings>
class held_bank {
public:
    held_bank(CDALIDevice& device, const Settings& written, uint8_t bank) : keep_(device.settings), unknown_(bank)
    {
        auto* held = dynamic_cast<Settings*>(keep_.get());
        bank_ = held && held != &written ? &held->get_memory_bank(bank) : &unknown_;
    }
    DALI2MemoryBank& get() { return *bank_; }

private:
    std::shared_ptr<BaseDeviceSettings> keep_;  // the settings stay alive while the write runs
    DALI2MemoryBank unknown_;
    DALI2MemoryBank* bank_;
};

}  // namespace gear_family
