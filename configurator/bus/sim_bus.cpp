/*
 * Plays a DALI bus in memory: a frame goes to the simulated devices one after the other on the
 * caller's thread, and their answers are merged into one result. The bus owns its devices, and
 * each holds a plain pointer back to it, set when the device is added or loaded. Serialize stores
 * and restores the speed setting and the devices, each behind a record of its class.
 */
#include "configurator/bus/sim_bus.h"

#include <exception>
#include <thread>

#include "platform/logging/logger.h"

DALI_IMPLEMENT_SERIAL(DALISimBus, "DALISimBus", 1)

void register_bus_classes() { platform::archive_classes().add(DALISimBus::runtime_class); }

DALISimBus::~DALISimBus() { clear_devices(); }

void DALISimBus::clear_devices() { devices.clear(); }

void DALISimBus::add_device(std::unique_ptr<SimDeviceInterface> device)
{
    device->set_bus(this);
    devices.push_back(std::move(device));
}

int DALISimBus::send_bus_data(int message_type, uint32_t data, int flags, int address, int dtr_dt, int)
{
    check_abort();
    if (slow_mode) std::this_thread::sleep_for(std::chrono::milliseconds(22));
    int result = -2;
    const bool encoded_frame = message_type >= 950 && message_type <= 956;
    // The device type sits in bits 8 to 15 of dtr_dt for message types 950 to 956, else in the low
    // byte: 0x0612 gives 6 for 951 but 0x12 for 960.
    const int device_type = encoded_frame ? (dtr_dt >> 8) & 0xFF : dtr_dt & 0xFF;
    for (auto& device : devices) {
        int answer = -2;
        // A device that fails on a frame stays silent: the failure must not
        // end the thread that drives the bus.
        try {
            // The device type command reaches the same device right before the frame it applies
            // to; its own answer is dropped.
            if (flags & 0x40000)
                device->process_frame(enable_device_type_command, static_cast<uint32_t>(device_type), 0, 0, 0);
            answer = device->process_frame(message_type, data, flags, address, dtr_dt);
        } catch (const DALIOperationAborted&) {
            throw;
        } catch (const std::exception& e) {
            logging::error("simulated device {}: {}", device->GetRuntimeClass()->m_lpszClassName, e.what());
            answer = -2;
        }
        // Silence (-2) leaves the result alone: -2, 5, -2 give 5, while 5 and 7 give -3, which
        // later answers do not change.
        if (result == -2)
            result = answer;
        else if (answer != -2)
            result = -3;  // two backward frames collide
    }
    return result;
}

void DALISimBus::Serialize(platform::CArchive& ar)
{
    if (ar.IsStoring()) {
        ar.write_u32(magic);
        ar.write_u32(version);
        ar.write_u8(slow_mode ? 1 : 0);
        ar.write_u32(static_cast<uint32_t>(devices.size()));
        for (const auto& device : devices) {
            ar.store_class_record(device->GetRuntimeClass());
            device->Serialize(ar);
        }
        return;
    }
    if (ar.read_u32() != magic) throw platform::CUserException(platform::file_structure_text_id);
    if (ar.read_u32() > version) throw platform::CUserException(platform::file_newer_version_text_id);
    const bool slow = ar.read_u8() != 0;
    // A device record is at least its class record's two words and a name.
    const uint32_t count = ar.read_count(5);
    // Collected apart and moved in at the end, so a load that throws leaves the present devices
    // and slow_mode as they were.
    std::vector<std::unique_ptr<SimDeviceInterface>> loaded;
    for (uint32_t i = 0; i < count; ++i) {
        const platform::CRuntimeClass* cls = nullptr;
        try {
            cls = ar.load_class_record();
        } catch (const platform::CArchiveException&) {
            // An unknown class cannot be skipped: its record carries no length.
            throw platform::CUserException(platform::file_structure_text_id);
        }
        std::unique_ptr<platform::CObject> object = cls ? cls->CreateObject() : nullptr;
        // Only a simulated device may be built from a device record.
        auto* device = dynamic_cast<SimDeviceInterface*>(object.get());
        if (!device) throw platform::CUserException(platform::file_structure_text_id);
        // Until the cast has succeeded, object still deletes what was created; from here owned
        // does.
        object.release();
        std::unique_ptr<SimDeviceInterface> owned(device);
        owned->Serialize(ar);
        owned->set_bus(this);
        loaded.push_back(std::move(owned));
    }
    clear_devices();
    devices = std::move(loaded);
    slow_mode = slow;
}
