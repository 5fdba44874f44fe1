#pragma once
// One DALI-1 gear at short address 5 on a simulated bus, entered in a
// document network list, with the shared gear page on it. Every frame is
// logged with its DTR0 and device-type presets and the holder of the bus's
// I/O token; a frame can be answered in place of the twin.

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <QCoreApplication>

#include "configurator/bus/sim_bus.h"
#include "configurator/model/dali_device.h"
#include "configurator/model/dali_network.h"
#include "configurator/pages/colour_gear/colour_gear_pages.h"
#include "configurator/pages/framework/bus_action.h"
#include "configurator/pages/framework/tests/page_test_bench.h"
#include "configurator/sending/network_list.h"

class logging_bus : public DALISimBus {
public:
    struct frame {
        uint16_t word;
        int dtr = -1;
        int dt = -1;
        bool operator==(const frame&) const = default;
    };
    int send_bus_data(int type, uint32_t data, int flags, int address, int dtr_dt, int extra) override
    {
        const auto word = static_cast<uint16_t>(data & 0xFFFF);
        {
            std::lock_guard guard(lock_);
            log_.push_back({word, (flags & sim_flags::dtr_supplied) ? (dtr_dt & 0xFF) : -1,
                            (flags & sim_flags::device_type_supplied) ? ((dtr_dt >> 8) & 0xFF) : -1});
            holders_.push_back(get_io_operation());
            if (flags & sim_flags::send_twice) twice_.push_back(word);
        }
        const int dtr = (flags & sim_flags::dtr_supplied) ? (dtr_dt & 0xFF) : -1;
        if (intercept_with_dtr)
            if (const std::optional<int> result = intercept_with_dtr(word, dtr)) return *result;
        if (intercept)
            if (const std::optional<int> result = intercept(word)) return *result;
        return DALISimBus::send_bus_data(type, data, flags, address, dtr_dt, extra);
    }
    std::vector<frame> log() const
    {
        std::lock_guard guard(lock_);
        return log_;
    }
    std::vector<std::string> holders() const
    {
        std::lock_guard guard(lock_);
        return holders_;
    }
    // The words of the frames the interface was told to send twice.
    std::vector<uint16_t> sent_twice() const
    {
        std::lock_guard guard(lock_);
        return twice_;
    }
    void clear()
    {
        std::lock_guard guard(lock_);
        log_.clear();
        holders_.clear();
        twice_.clear();
    }
    // Frames sent twice by the interface count once.
    std::vector<frame> distinct() const
    {
        std::vector<frame> out;
        for (const frame& f : log())
            if (out.empty() || !(out.back() == f)) out.push_back(f);
        return out;
    }
    std::function<std::optional<int>(uint16_t word)> intercept;
    // The same with the frame's DTR0 preset (-1: none).
    std::function<std::optional<int>(uint16_t word, int dtr)> intercept_with_dtr;

private:
    mutable std::mutex lock_;
    std::vector<frame> log_;
    std::vector<std::string> holders_;
    std::vector<uint16_t> twice_;
};

inline constexpr uint8_t own = 0x0B;  // short address 5, command form
inline uint16_t word(uint8_t address, uint8_t opcode) { return static_cast<uint16_t>(address << 8 | opcode); }

template <class Page, class Twin>
struct gear_page_bench {
    using settings_t = typename Page::settings_t;

    explicit gear_page_bench(int type_id, uint8_t device_type, std::function<void(Twin&)> fill = {}, int32_t firmware = 0)
    {
        page_test_app();
        static const bool installed = [] {
            install_colour_gear_pages();
            return true;
        }();
        (void)installed;
        bus->slow_mode = false;
        auto d = std::make_unique<Twin>();
        d->short_address = 5;
        d->groups = 0x0009;
        d->max_level = 240;
        d->min_level = 20;
        d->power_on_level = 200;
        d->system_failure_level = 100;
        d->fade = 0x37;
        d->scenes.fill(255);
        if (fill) fill(*d);
        twin = d.get();
        bus->add_device(std::move(d));
        network->set_bus_interface(bus);
        device = network->get_or_add_sub_device(0, 5, device_class::control_gear);
        device->short_address = 5;
        device->type = type_id;
        device->firmware = firmware;
        device->set_device_type_list({device_type});
        device->settings = std::make_shared<settings_t>();
        list.networks.push_back(network);
        set_io_document_networks(&list);
        page_services().read_devices_on_select = [] { return true; };
        page = std::make_unique<Page>();
        page->activate(device->id, network);
    }
    ~gear_page_bench()
    {
        page.reset();
        set_io_document_networks(nullptr);
    }
    settings_t& held() { return static_cast<settings_t&>(*device->settings); }
    void read() { page->bus_command(156); }
    void write() { page->bus_command(155); }
    // The commands to the gear's own address (with their presets), in order.
    std::vector<logging_bus::frame> own_frames() const
    {
        std::vector<logging_bus::frame> out;
        for (const logging_bus::frame& f : bus->distinct())
            if ((f.word >> 8) == own || (f.word >> 8) == 0xC3 || (f.word >> 8) == 0xC5) out.push_back(f);
        return out;
    }

    // The same with the DTR0 frames, for sequences that load DTR0 on its own.
    std::vector<logging_bus::frame> own_and_dtr0_frames() const
    {
        std::vector<logging_bus::frame> out;
        for (const logging_bus::frame& f : bus->distinct())
            if ((f.word >> 8) == own || (f.word >> 8) == 0xA3 || (f.word >> 8) == 0xC3 || (f.word >> 8) == 0xC5)
                out.push_back(f);
        return out;
    }

    std::shared_ptr<logging_bus> bus = std::make_shared<logging_bus>();
    std::shared_ptr<CDALINetwork> network = std::make_shared<CDALINetwork>();
    DALINetworkList list;
    device_ptr device;
    Twin* twin = nullptr;
    std::unique_ptr<Page> page;
};

// The memory writes in the frames (bank from DTR1, cell from DTR0, which
// each WRITE MEMORY LOCATION moves on), cell by cell: the simulated DALI-1
// gear keeps no location 3, so what reached it is told by the frames.
inline std::map<std::pair<int, int>, uint8_t> memory_writes(const std::vector<logging_bus::frame>& sent)
{
    std::map<std::pair<int, int>, uint8_t> out;
    int bank = -1, cell = -1;
    for (const logging_bus::frame& f : sent) {
        const int high = f.word >> 8;
        if (f.dtr >= 0) cell = f.dtr;
        if (high == 0xA3) cell = f.word & 0xFF;
        if (high == 0xC3) bank = f.word & 0xFF;
        if (high == 0xC7 && cell >= 0) out[{bank, cell++}] = static_cast<uint8_t>(f.word & 0xFF);
    }
    return out;
}

// Small helpers of the colour pages' tests.
namespace gear_bench_helpers {

inline std::string text_of(const std::wstring& w) { return std::string(w.begin(), w.end()); }

// The bus work the page posted, done, and what it posted back shown.
inline void settle()
{
    finish_posted_bus_actions();
    QCoreApplication::processEvents();
}

inline size_t index_of(const std::vector<logging_bus::frame>& frames, const logging_bus::frame& f, size_t from = 0)
{
    for (size_t i = from; i < frames.size(); ++i)
        if (frames[i] == f) return i;
    return frames.size();
}

inline uint32_t rgb(uint8_t r, uint8_t g, uint8_t b) { return r | g << 8 | b << 16; }

}  // namespace gear_bench_helpers
