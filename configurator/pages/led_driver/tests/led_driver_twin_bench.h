#pragma once
// A simulated LED driver of the maker (one or two channels) on the recording
// bus, its parts in the tree with LED-driver settings; every frame is
// recorded in the send path's log form.

#include <memory>
#include <string>
#include <vector>

#include "configurator/io/gear/dali2_led_dimmer_io.h"
#include "configurator/io/gear/tests/gear_test_bench.h"
#include "configurator/pages/framework/tests/page_test_bench.h"
#include "configurator/simulation/sim_dali2_dimmer.h"

struct led_driver_twin {
    // article 7404: one channel; 7403 "2CH": two channels (mode 144), the
    // parts at first_address and first_address + 1.
    explicit led_driver_twin(int article = 7404, const char* suffix = "", uint8_t first_address = 9)
    {
        page_test_app();
        auto owned = std::make_unique<SimCompositeDALI2Dimmer>(article, suffix);
        twin = owned.get();
        twin->set_firmware_version(4, 2, 0);
        for (uint8_t k = 0; k < twin->parts.size(); ++k) twin->set_part_short_address(k, first_address + k);
        bench = std::make_unique<gear_test_bench>(std::move(owned), first_address, std::vector<uint8_t>{6});
        for (uint8_t k = 0; k < twin->parts.size(); ++k) {
            device_ptr part = k == 0 ? bench->device
                                     : bench->network->get_or_add_sub_device(1, first_address + k,
                                                                             device_class::control_gear);
            part->type = 360;
            part->version_number = 0x08;
            part->set_valid(device_valid::version_number);
            part->features = static_cast<uint8_t>(k + 1);
            part->ident_low = 0x1234;
            part->set_device_type_list({6});
            part->settings = std::make_shared<DALI2DimmerDeviceSettings>();
            part->settings_backup = std::make_shared<DALI2DimmerDeviceSettings>();
            parts.push_back(part);
        }
        bench->clear();
    }
    DALI2DimmerDeviceSettings& held(size_t part = 0)
    {
        return static_cast<DALI2DimmerDeviceSettings&>(*parts.at(part)->settings);
    }
    uint8_t device_byte(uint8_t bank, size_t at, uint8_t key = 0) { return twin->parts.at(key)->bank_byte(bank, at); }
    texts sent() const { return bench->sent(); }
    void clear() { bench->clear(); }
    // The frames sent whose text contains the piece.
    size_t count(const std::string& piece) const
    {
        size_t n = 0;
        for (const std::string& t : sent())
            if (t.find(piece) != std::string::npos) ++n;
        return n;
    }

    SimCompositeDALI2Dimmer* twin;
    std::unique_ptr<gear_test_bench> bench;
    std::vector<device_ptr> parts;
};
