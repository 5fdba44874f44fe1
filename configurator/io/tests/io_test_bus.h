#pragma once
// A network on the simulated bus with one test device, entered in an open
// document's network list so that the I/O steps find it by id; every frame
// is recorded in the send path's log form.

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "configurator/adapters/gear_settings_access.h"
#include "configurator/bus/bus_interface.h"
#include "configurator/io/base_device_io.h"
#include "configurator/sending/device_send.h"
#include "configurator/sending/network_list.h"
#include "configurator/sending/tests/test_dali_device.h"
#include "configurator/settings/dali2_device_settings.h"

// The step of that name from the I/O's list for the device, run; a test
// failure when the list has no such step.
inline io_results_t run_named_step(BaseDeviceIO& io, io_actions kind, CDALIDevice& device, const std::string& name)
{
    for (const io_action& a : io.get_io_action_vector(kind, device))
        if (a.name == name) return a.run();
    ADD_FAILURE() << "no step " << name;
    return io_failed;
}

struct recorded_frame {
    int type;
    uint32_t data;
    int flags;
    int dtr_dt;
    std::string text() const
    {
        std::string out;
        frame_log_text(out, static_cast<uint16_t>(type), data, flags, dtr_dt);
        return out;
    }
};

class recording_sim_bus : public DALISimBus {
public:
    int send_bus_data(int type, uint32_t data, int flags, int address, int dtr_dt, int extra) override
    {
        if (before) before(sent.size());
        const size_t index = sent.size();
        sent.push_back({type, data, flags, dtr_dt});
        // A frame lost on the bus: no device sees it, the sender gets the result.
        if (lost_with)
            if (const std::optional<int> result = lost_with(index)) return *result;
        int r = DALISimBus::send_bus_data(type, data, flags, address, dtr_dt, extra);
        // Some interface kinds confirm a sent command with "OK" instead of
        // reporting that no answer came.
        if (r == -2 && commands_confirmed_ok && is_command && is_command(type, data)) r = -1;
        if (after) after(index);
        return r;
    }
    std::vector<std::string> texts() const
    {
        std::vector<std::string> out;
        for (const auto& f : sent) out.push_back(f.text());
        return out;
    }
    std::vector<recorded_frame> sent;
    std::function<void(size_t index)> before;
    // Called once the frame of that index was answered.
    std::function<void(size_t index)> after;
    // A result for the frame of that index (-3: frames collided) instead of
    // sending it to the devices; nullopt sends it.
    std::function<std::optional<int>(size_t index)> lost_with;
    bool commands_confirmed_ok = false;
    std::function<bool(int type, uint32_t data)> is_command;
};

struct io_bench {
    explicit io_bench(bool control_device = false, uint8_t short_address = 5)
    {
        bus->slow_mode = false;
        auto owned = std::make_unique<test_dali_device>(short_address, control_device);
        sim = owned.get();
        bus->add_device(std::move(owned));
        network->set_bus_interface(bus);
        device = network->get_or_add_sub_device(
            1, short_address, control_device ? device_class::dali2_control_device : device_class::control_gear);
        device->settings = std::make_shared<BaseDALI2DeviceSettings>();
        device->settings_backup = std::make_shared<BaseDALI2DeviceSettings>();
        list.networks.push_back(network);
        set_io_document_networks(&list);
    }
    ~io_bench() { set_io_document_networks(nullptr); }

    BaseDALI2DeviceSettings& settings() { return static_cast<BaseDALI2DeviceSettings&>(*device->settings); }
    BaseDALI2DeviceSettings& working() { return static_cast<BaseDALI2DeviceSettings&>(*device->settings_backup); }
    std::vector<std::string> texts() const { return bus->texts(); }
    void clear() { bus->sent.clear(); }

    std::shared_ptr<recording_sim_bus> bus = std::make_shared<recording_sim_bus>();
    std::shared_ptr<CDALINetwork> network = std::make_shared<CDALINetwork>();
    DALINetworkList list;
    device_ptr device;
    test_dali_device* sim = nullptr;
};

// The gear variables of DALI-2 settings as the gear families keep them:
// groups in cells 0..3, levels in 5..7, fades in 8 and 15, power-on and
// system-failure levels in 9 and 10, the operating mode in 4, scenes in
// 30..45, bank 0 in the bank image.
class dali2_cells_access : public gear_settings_access {
public:
    explicit dali2_cells_access(BaseDALI2DeviceSettings& s) : s_(s) {}
    bool serves_groups() const override { return true; }
    bool has_groups() const override { return s_.has_parameters(0, 4); }
    uint16_t get_groups() const override { return static_cast<uint16_t>(s_.get_parameter(0) | s_.get_parameter(1) << 8); }
    void set_groups(uint16_t m) override
    {
        s_.set_parameter(0, static_cast<uint8_t>(m));
        s_.set_parameter(1, static_cast<uint8_t>(m >> 8));
        s_.set_parameter(2, 0);
        s_.set_parameter(3, 0);
    }
    bool serves_scenes() const override { return true; }
    bool has_scene_level(uint8_t n) const override { return n < 16 && s_.has_parameters(30 + n, 1); }
    bool has_all_scene_levels() const override { return s_.has_parameters(30, 16); }
    uint8_t get_scene_level(uint8_t n) const override { return n < 16 ? s_.get_parameter(30 + n) : 0; }
    void set_scene_level(uint8_t n, uint8_t v) override
    {
        if (n < 16) s_.set_parameter(30 + n, v);
    }
    bool serves_parameters() const override { return true; }
    static unsigned cell_of(unsigned id)
    {
        static constexpr unsigned cells[] = {5, 6, 7, 9, 10, 8, 8, 15};
        return cells[id];
    }
    bool has_parameter(unsigned id) const override { return id < 8 && s_.has_parameters(cell_of(id), 1); }
    uint8_t get_parameter(unsigned id) const override
    {
        if (id >= 8) return 0;
        const uint8_t v = s_.get_parameter(cell_of(id));
        if (id == gear_parameter::fade_time) return v >> 4;
        if (id == gear_parameter::fade_rate) return v & 0x0F;
        return v;
    }
    void set_parameter(unsigned id, uint8_t v) override
    {
        if (id >= 8) return;
        if (id == gear_parameter::fade_time || id == gear_parameter::fade_rate) {
            const uint8_t old = s_.get_parameter(8);
            s_.set_parameter(8, id == gear_parameter::fade_time ? static_cast<uint8_t>((old & 0x0F) | v << 4)
                                                                : static_cast<uint8_t>((old & 0xF0) | (v & 0x0F)));
            return;
        }
        s_.set_parameter(cell_of(id), v);
    }
    void clear_parameter(unsigned id) override
    {
        if (id < 8) s_.clear_parameter(cell_of(id));
    }
    bool serves_operating_mode() const override { return true; }
    bool has_operating_mode() const override { return s_.has_parameters(4, 1); }
    void set_operating_mode(uint8_t v) override { s_.set_parameter(4, v); }
    void clear_operating_mode() override { s_.clear_parameter(4); }
    base_memory_bank* get_bank0(bool create) override
    {
        if (!s_.bank0 && create) s_.bank0 = std::make_shared<DALI2Bank0>();
        return s_.bank0.get();
    }
    // The colour part, when a test gives one.
    static inline BaseDeviceSettings* colour_part = nullptr;
    bool serves_device_type(uint8_t dt) const override { return dt == 8 && colour_part; }
    BaseDeviceSettings* get_device_type_settings(uint8_t dt, bool) override { return dt == 8 ? colour_part : nullptr; }

private:
    BaseDALI2DeviceSettings& s_;
};

// Installs dali2_cells_access for DALI-2 settings while it lives.
struct gear_access_scope {
    gear_access_scope()
    {
        gear_settings_access_service() = [](BaseDeviceSettings& s) -> std::unique_ptr<gear_settings_access> {
            if (auto* d = dynamic_cast<BaseDALI2DeviceSettings*>(&s)) return std::make_unique<dali2_cells_access>(*d);
            return nullptr;
        };
    }
    ~gear_access_scope() { gear_settings_access_service() = nullptr; }
};

inline std::vector<std::string> operator+(std::vector<std::string> a, const std::vector<std::string>& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}
