#pragma once
// The bus of a network on the virtual bus: every frame goes to the simulated
// devices placed on it, and their answers combine as on a real bus.

#include <memory>
#include <vector>

#include "configurator/bus/bus_interface.h"
#include "platform/archive/archive.h"

class DALISimBus;

// What the simulated bus needs of a simulated device.
class SimDeviceInterface : public platform::CObject {
public:
    // An answer byte, -2 for no answer, or another bus result code.
    virtual int process_frame(int message_type, uint32_t data, int flags, int address, int dtr_dt) = 0;
    // The firmware bootloader's protocol, for devices that have one.
    virtual int process_bootloader_frame(int, uint32_t, int, int, int) { return -2; }
    // Whether the frame concerns this device.
    virtual bool is_addressed(int, uint32_t, int, int) { return false; }
    void set_bus(DALISimBus* bus) { bus_ = bus; }
    DALISimBus* bus() const { return bus_; }

private:
    DALISimBus* bus_ = nullptr;
};

class DALISimBus : public BaseDALIBusInterface {
    DALI_DECLARE_SERIAL(DALISimBus)
public:
    static constexpr uint32_t magic = 8792;
    static constexpr uint32_t version = 1;
    static constexpr int enable_device_type_command = 272;

    DALISimBus() = default;
    ~DALISimBus() override;

    int send_bus_data(int message_type, uint32_t data, int flags, int address, int dtr_dt, int extra) override;
    void Serialize(platform::CArchive& ar) override;
    void clear_devices();
    // Takes ownership and links the device to this bus.
    void add_device(std::unique_ptr<SimDeviceInterface> device);

    std::vector<std::unique_ptr<SimDeviceInterface>> devices;
    bool slow_mode = true;
};

// Enters the classes of this library into the archive's class registry.
void register_bus_classes();
