#pragma once
// One simulated LED driver of the maker on the recording bus, its device in
// the tree with LED-driver settings holding what the driver holds in the
// cells the dialogs start from; message boxes are recorded and answered.

#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "configurator/io/gear/dali2_led_dimmer_io.h"
#include "configurator/io/gear/tests/gear_test_bench.h"
#include "configurator/pages/framework/tests/page_test_bench.h"
#include "configurator/products/features.h"
#include "configurator/settings/dali2_dimmer_settings.h"
#include "configurator/simulation/sim_dali2_dimmer.h"
#include "configurator/ui/message_boxes.h"

struct led_dialog_twin {
    // 7404: one channel; 7401 "RGB": three; 7402 "RGBW": four.
    led_dialog_twin(int article, const char* suffix, uint8_t address = 9, int type = 360)
    {
        page_test_app();
        auto owned = std::make_unique<SimCompositeDALI2Dimmer>(article, suffix);
        twin = owned.get();
        twin->set_firmware_version(5, 1, 0);
        twin->set_part_short_address(0, address);
        bench = std::make_unique<gear_test_bench>(std::move(owned), address, std::vector<uint8_t>{6});
        device = bench->device;
        device->type = type;
        device->set_firmware_version(0x050100);
        device->settings = std::make_shared<DALI2DimmerDeviceSettings>();
        device->settings_backup = std::make_shared<DALI2DimmerDeviceSettings>();
        adapter_services().device_supports_feature = [](const CDALIDevice& d, int f) {
            return device_supports_feature(d, f);
        };
        // The cells a read of the driver brings.
        DALI2LedDimmerBank0& b0 = held().get_led_dimmer_bank0();
        for (uint8_t cell : {165, 166, 167}) b0.cells[cell] = device_byte(0, cell);
        for (uint8_t cell = 4; cell <= 40; ++cell) held().bank2->cells[cell] = device_byte(2, cell);
        bench->clear();
    }
    ~led_dialog_twin() { adapter_services().device_supports_feature = nullptr; }

    DALI2DimmerDeviceSettings& held() { return static_cast<DALI2DimmerDeviceSettings&>(*device->settings); }
    uint8_t device_byte(uint8_t bank, size_t at, uint8_t key = 0) { return twin->parts.at(key)->bank_byte(bank, at); }
    texts sent() const { return bench->sent(); }
    // The message boxes' texts; each is answered with answer.
    std::function<int(const std::wstring&, unsigned)> recorder()
    {
        return [this](const std::wstring& text, unsigned) {
            messages.push_back(text);
            return answer;
        };
    }

    SimCompositeDALI2Dimmer* twin = nullptr;
    std::unique_ptr<gear_test_bench> bench;
    device_ptr device;
    std::vector<std::wstring> messages;
    int answer = IDYES;
};

// The cells of one bank the frames wrote (WRITE MEMORY LOCATION after the
// bank and the pointer were set), the lock byte left out.
inline std::map<int, int> bank_cells_written(const texts& frames, int bank)
{
    std::map<int, int> out;
    int dtr1 = -1, pointer = -1;
    for (const std::string& f : frames) {
        unsigned v = 0;
        if (std::sscanf(f.c_str(), "D16 C3%02X", &v) == 1 && f.size() == 8) dtr1 = static_cast<int>(v);
        else if (std::sscanf(f.c_str(), "D16 A3%02X", &v) == 1 && f.size() == 8) pointer = static_cast<int>(v);
        else if (std::sscanf(f.c_str(), "D16 C7%02X", &v) == 1 && f.size() == 8 && pointer >= 0) {
            if (dtr1 == bank && pointer != 2) out[pointer] = static_cast<int>(v);
            ++pointer;
        }
    }
    return out;
}
