#pragma once
// A network on the simulated bus with one simulated DALI-2 gear at short
// address 5, entered in a document network list so that pages and I/O steps
// find it by id. Every frame is recorded; a delay per frame makes reads
// last long enough to act during them.

#include <QApplication>
#include <QEvent>
#include <QObject>

#include <atomic>
#include <chrono>
#include <clocale>
#include <cstdlib>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "configurator/adapters/adapter_services.h"
#include "configurator/bus/sim_bus.h"
#include "configurator/io/base_device_io.h"
#include "configurator/model/dali_device.h"
#include "configurator/model/dali_network.h"
#include "configurator/pages/framework/page_base.h"
#include "configurator/pages/framework/page_host.h"
#include "configurator/sending/network_list.h"
#include "configurator/settings/dali2_gear_settings.h"
#include "configurator/simulation/sim_dali2_gear.h"
#include "configurator/texts/resource_strings.h"
#include "configurator/tree/device_tree_view.h"
#include "configurator/tree/tree_item_kinds.h"
#include "configurator/ui/message_boxes.h"

inline QApplication& page_test_app()
{
    static int argc = 1;
    static char name[] = "pages_framework_tests";
    static char* argv[] = {name, nullptr};
    if (!std::getenv("QT_QPA_PLATFORM")) ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    static QApplication* app = new QApplication(argc, argv);
    // As the program does once its application object exists: numbers
    // with a point whatever the environment's locale.
    static const bool numeric_c = std::setlocale(LC_NUMERIC, "C") != nullptr;
    (void)numeric_c;
    static bool installed = [] {
        install_adapter_services();
        install_page_framework();
        return true;
    }();
    (void)installed;
    return *app;
}

class recording_bus : public DALISimBus {
public:
    struct frame {
        int type;
        uint32_t data;
        int flags = 0;
    };
    int send_bus_data(int type, uint32_t data, int flags, int address, int dtr_dt, int extra) override
    {
        if (delay.count() > 0) std::this_thread::sleep_for(delay);
        {
            std::lock_guard guard(lock_);
            sent_.push_back({type, data, flags});
            if (failures_ > 0 && (data & 0xFFFF) == failing_word_) {
                --failures_;
                return bus_error;
            }
        }
        if (intercept)
            if (const std::optional<int> result = intercept(type, data)) return *result;
        if (intercept_with_dtr)
            if (const std::optional<int> result = intercept_with_dtr(type, data, dtr_dt & 0xFF)) return *result;
        return DALISimBus::send_bus_data(type, data, flags, address, dtr_dt, extra);
    }
    std::vector<frame> sent() const
    {
        std::lock_guard guard(lock_);
        return sent_;
    }
    // The next `times` frames with this 16-bit word fail with a bus error
    // (recorded, never reaching the devices).
    void fail_frames(uint16_t word, int times)
    {
        std::lock_guard guard(lock_);
        failing_word_ = word;
        failures_ = times;
    }
    static constexpr int bus_error = -5;
    void clear()
    {
        std::lock_guard guard(lock_);
        sent_.clear();
    }
    // Frames whose 16-bit word is address << 8 | opcode.
    size_t count(uint8_t address_byte, uint8_t opcode) const
    {
        size_t n = 0;
        for (const frame& f : sent())
            if ((f.data & 0xFFFF) == (uint32_t{address_byte} << 8 | opcode)) ++n;
        return n;
    }
    std::chrono::milliseconds delay{0};
    // A result given here stands for the bus's: the frame never reaches the
    // devices (a device that ignores a command, an interface error).
    std::function<std::optional<int>(int type, uint32_t data)> intercept;
    // The same, for frames told apart by the DTR byte that travels with them.
    std::function<std::optional<int>(int type, uint32_t data, int dtr)> intercept_with_dtr;

private:
    mutable std::mutex lock_;
    std::vector<frame> sent_;
    uint32_t failing_word_ = 0;
    int failures_ = 0;
};

// The tree's record of a device item, as a click on it gives the pages.
inline tree_item_record device_item(const CDALINetwork& network, const CDALIDevice& device)
{
    tree_item_record record;
    record.kind = tree_item_kind::device;
    record.device_id = device.id;
    record.network_id = network.id;
    return record;
}

struct page_bench {
    explicit page_bench(bool with_gear = true)
    {
        page_test_app();
        bus->slow_mode = false;
        if (with_gear) {
            auto g = std::make_unique<SimDALI2Gear>();
            g->set_short_address(5);
            g->set_cell(gear_cell::physical_minimum, 1);
            g->set_cell(gear_cell::minimum, 10);
            g->set_cell(gear_cell::maximum, 200);
            g->set_cell(gear_cell::fade_time, 3);
            g->set_cell(gear_cell::fade_rate, 7);
            g->set_groups(0x0009);
            sim = g.get();
            bus->add_device(std::move(g));
        }
        network->set_bus_interface(bus);
        device = network->get_or_add_sub_device(0, 5, device_class::control_gear);
        device->short_address = 5;
        device->name = L"LED driver";
        device->settings = std::make_shared<BaseDALI2Gear_DeviceSettings>();
        list.networks.push_back(network);
        set_io_document_networks(&list);
    }
    ~page_bench() { set_io_document_networks(nullptr); }

    std::shared_ptr<recording_bus> bus = std::make_shared<recording_bus>();
    std::shared_ptr<CDALINetwork> network = std::make_shared<CDALINetwork>();
    DALINetworkList list;
    device_ptr device;
    SimDALI2Gear* sim = nullptr;
};

// The program's string table as its start-up installs it (no language module).
inline string_table_services program_string_table()
{
    string_table_services s;
    s.program_module = [](int id) -> std::optional<std::wstring> {
        std::wstring text = id < 0 ? std::wstring() : load_resource_string(static_cast<unsigned>(id));
        if (text.empty()) return std::nullopt;
        return text;
    };
    return s;
}

// The program's string table while the scope lasts; no table afterwards.
struct program_texts {
    program_texts() { install_string_tables(program_string_table()); }
    ~program_texts() { install_string_tables({}); }
};

// Counts the progress steps a page posts to the widget it watches.
struct progress_step_counter : QObject {
    std::atomic<int> steps{0};
    bool eventFilter(QObject*, QEvent* e) override
    {
        if (e->type() == QEvent::Type(QEvent::User + page_message::progress_step)) ++steps;
        return false;
    }
};
