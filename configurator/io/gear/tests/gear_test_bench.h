#pragma once
// One gear of a family on the simulated bus, in an open document, with
// DALI-2 gear settings (device's and working) and the adapters and gear I/O
// services installed; every frame is recorded in the send path's log form.

#include <algorithm>
#include <array>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "configurator/adapters/adapter_services.h"
#include "configurator/adapters/dt_settings_access.h"
#include "configurator/io/gear/dt_extension_io.h"
#include "configurator/io/tests/io_test_bus.h"
#include "configurator/settings/dali2_gear_settings.h"

using texts = std::vector<std::string>;

struct gear_test_bench {
    gear_test_bench(std::unique_ptr<SimDeviceInterface> peer, uint8_t short_address, std::vector<uint8_t> types)
    {
        static const bool installed = [] {
            install_adapter_services();
            install_gear_io_services();
            return true;
        }();
        (void)installed;
        bus->slow_mode = false;
        bus->add_device(std::move(peer));
        network->set_bus_interface(bus);
        device = network->get_or_add_sub_device(1, short_address, device_class::control_gear);
        device->set_device_type_list(types);
        device->settings = std::make_shared<BaseDALI2Gear_DeviceSettings>();
        device->settings_backup = std::make_shared<BaseDALI2Gear_DeviceSettings>();
        list.networks.push_back(network);
        set_io_document_networks(&list);
    }
    ~gear_test_bench() { set_io_document_networks(nullptr); }

    BaseDALI2Gear_DeviceSettings& held() { return static_cast<BaseDALI2Gear_DeviceSettings&>(*device->settings); }
    BaseDALI2Gear_DeviceSettings& working()
    {
        return static_cast<BaseDALI2Gear_DeviceSettings&>(*device->settings_backup);
    }
    // The working settings start as a copy of what was read.
    void edit_from_held() { device->settings_backup = std::shared_ptr<BaseDeviceSettings>(device->settings->clone()); }
    texts sent() const { return bus->texts(); }
    void clear() { bus->sent.clear(); }

    std::shared_ptr<recording_sim_bus> bus = std::make_shared<recording_sim_bus>();
    std::shared_ptr<CDALINetwork> network = std::make_shared<CDALINetwork>();
    DALINetworkList list;
    device_ptr device;
};

// The frames of the standard level, fade and scene write of the DALI-2
// gear families to the gear at one address byte, for the values given
// (an empty one is not sent): MIN and MAX after QUERY MAX LEVEL when both
// go out, fade rate (0 as 1), fade time, extended fade time, power-on and
// system-failure level, then the scenes (255 as REMOVE FROM SCENE). The
// defaults are what a fresh small device holds.
struct standard_gear_write {
    std::optional<uint8_t> min = 1, max = 254;
    bool max_first = false;  // the new MIN above the gear's present MAX
    std::optional<uint8_t> fade_rate = 7, fade_time = 0, extended_fade = 0, power_on = 254, failure = 254;
    bool with_scenes = true;
    std::array<std::optional<uint8_t>, 16> scenes = all_scenes(255);

    static std::array<std::optional<uint8_t>, 16> all_scenes(std::optional<uint8_t> level)
    {
        std::array<std::optional<uint8_t>, 16> out;
        out.fill(level);
        return out;
    }
    texts parameters(uint8_t address_byte) const
    {
        texts out;
        const auto store = [&](uint8_t opcode, std::optional<uint8_t> v) {
            if (v) out.push_back(fmt::format("D16x2 DTR({:02X}) {:02X}{:02X}", *v, address_byte, opcode));
        };
        if (min && max) out.push_back(fmt::format("D16 {:02X}A1", address_byte));
        if (max_first) store(0x2A, max);
        store(0x2B, min);
        if (!max_first) store(0x2A, max);
        store(0x2F, fade_rate ? std::optional<uint8_t>(std::max<uint8_t>(*fade_rate, 1)) : std::nullopt);
        store(0x2E, fade_time);
        store(0x30, extended_fade);
        store(0x2D, power_on);
        store(0x2C, failure);
        return out;
    }
    texts scene_frames(uint8_t address_byte) const
    {
        texts out;
        if (!with_scenes) return out;
        for (int n = 0; n < 16; ++n) {
            if (!scenes[n]) continue;
            out.push_back(*scenes[n] == 255
                              ? fmt::format("D16x2 {:02X}{:02X}", address_byte, 0x50 + n)
                              : fmt::format("D16x2 DTR({:02X}) {:02X}{:02X}", *scenes[n], address_byte, 0x40 + n));
        }
        return out;
    }
    texts frames(uint8_t address_byte) const
    {
        texts out = parameters(address_byte);
        for (std::string& f : scene_frames(address_byte)) out.push_back(std::move(f));
        return out;
    }
};

// The frames of a bank write to the gear at one address byte: the unlock,
// each run of cells (its first cell located unless it follows the lock
// byte), the relock.
struct bank_run {
    uint8_t first;
    std::vector<uint8_t> values;
};
inline texts bank_write_frames(uint8_t address_byte, uint8_t bank, const std::vector<bank_run>& runs)
{
    const std::string enable = fmt::format("D16x2 {:02X}81", address_byte);
    texts out{fmt::format("D16 C3{:02X}", bank), "D16 A302", enable, "D16 C755"};
    for (const bank_run& run : runs) {
        if (run.first != 3) {
            out.push_back(fmt::format("D16 A3{:02X}", run.first));
            out.push_back(enable);
        }
        for (uint8_t v : run.values) out.push_back(fmt::format("D16 C7{:02X}", v));
    }
    for (const char* f : {"D16 A302", "", "D16 C7FF"}) out.push_back(*f ? f : enable);
    return out;
}
