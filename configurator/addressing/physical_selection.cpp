// Selection by hand: the installer pulls and reinserts a lamp (gear in the
// PHYSICAL SELECTION state answer QUERY SHORT ADDRESS) or presses a button
// of an input device (a bus event). Every selected gear or class-5 device
// gets a free short address; every press is listed in the program's
// physical-selection list. The selection runs until the user ends it
// (`physical_selection_done`) or aborts.

#include <algorithm>
#include <array>
#include <thread>

#include "configurator/addressing/addressing_engine.h"
#include "configurator/dali/addressing_frames.h"
#include "configurator/addressing/addressing_texts.h"
#include "configurator/addressing/physical_selection_list.h"
#include "configurator/bus/bus_interface.h"
#include "configurator/dali/dali_utilities.h"
#include "configurator/model/data_array.h"
#include "configurator/sending/device_send.h"
#include "platform/logging/logger.h"

using namespace addressing_frames;
using dali_utilities::DALI;

namespace {

// The catalogue's 24-bit input devices, and those of them with instances
// that can be disabled.
constexpr std::array input_device_type_list{383, 384, 408, 411, 413, 430, 433, 435, 456, 457, 468, 473, 478, 487};
constexpr std::array instance_device_types{383, 411, 433, 435, 456, 457, 478, 487};

constexpr int korrel_class_5 = 5;
constexpr uint8_t instance_enable = 0x62, instance_disable = 0x63;
constexpr uint8_t i24_disable_application_controller = 0x17;
constexpr auto double_click_window = std::chrono::milliseconds(900);
constexpr std::wstring_view unknown_device_name = L"unbekanntes DALI Ger\u00e4t";

template <size_t N>
bool contains(const std::array<int, N>& list, int value)
{
    return std::find(list.begin(), list.end(), value) != list.end();
}

// A 24-bit input device as the selection found it: its button presses must
// reach the bus as events, so its application controller is switched off
// and every instance on for the selection, and both go back afterwards.
struct prepared_input_device {
    device_ptr device;
    bool controller_enabled = false;
    DALIDataArray<32> instances;
};

int64_t file_time(std::chrono::system_clock::time_point t)
{
    constexpr int64_t unix_epoch_ticks = 116444736000000000;  // 1601 to 1970 in 100 ns
    return unix_epoch_ticks +
           std::chrono::duration_cast<std::chrono::duration<int64_t, std::ratio<1, 10000000>>>(t.time_since_epoch())
               .count();
}

std::wstring name_at(const CDALINetwork& network, int address, int device_class)
{
    std::wstring name;
    if (const device_ptr child = network.get_immediate_sub_device_at_address(address, device_class))
        child->get_default_name(name, false);
    if (name.empty()) name = unknown_device_name;
    return name;
}

// Korrel input devices of type 4 carry several buttons and tell which one
// was pressed; the others have one. A Korrel device's type is what it
// answered to the type query when it was recorded.
int korrel_button(CDALIDevice& device)
{
    constexpr int multi_button_type = 4;
    constexpr uint8_t query_pressed_button = 0xD5, own = 0xFB;
    if (device.device_class != korrel_class_5 || device.type != multi_button_type) return 0;
    dali25_bit_frame f;
    dali25_bit_frame::make_command(f, own, query_pressed_button, own, true);
    int answer = -2;
    for (int attempt = 0; attempt < 3; ++attempt) {
        answer = device.send_frame(f);
        if (answer >= 0 || answer == -2) break;
    }
    return answer >= 1 && answer <= 4 ? answer : 0;
}

dali25_bit_frame korrel_initialise(uint8_t which)
{
    return dali25_bit_frame(5, initialise, which, false);
}

void restore_input_devices(CDALINetwork& network, std::vector<prepared_input_device>& devices)
{
    if (devices.empty()) return;
    const auto bus = network.bus_interface;
    // The restore must reach the devices even after an abort.
    const bool aborted = bus && bus->abort_flag.exchange(false);
    for (auto& d : devices) {
        try {
            if (d.controller_enabled && !DALI::restore_application_controller(*d.device))
                logging::warning("Application controller of A{} not enabled again", d.device->short_address);
            for (uint8_t n = 0; n < 32; ++n)
                if (d.instances[n].has_value() && d.instances[n].value_or(1) == 0)
                    DALI::send_instance_command(*d.device, instance_disable, n);
        } catch (const std::exception& e) {
            logging::warning("Restoring input device A{}: {}", d.device->short_address, e.what());
        }
    }
    try {
        network.send_frame_with_retries(special24(c24_terminate, 0x00), 3);
    } catch (const std::exception&) {
    }
    if (bus && aborted) bus->abort_flag = true;
}

}  // namespace

void CDALIAddressing::doPhysicalAddressing(int kind)
{
    detach_progress();
    post_percent(-1);

    std::vector<prepared_input_device> inputs;
    if (options.dali24_devices) {
        std::unique_ptr<quiet_mode_guard> quiet;
        const auto candidates = network->filter_subdevices_recursively([](const device_ptr& d) {
            return d->device_class == device_class::dali2_control_device && contains(input_device_type_list, d->type);
        });
        for (const auto& device : candidates) {
            if (!quiet) quiet = std::make_unique<quiet_mode_guard>(network, 3);
            prepared_input_device p{device};
            uint8_t enabled = 0;
            p.controller_enabled = DALI::query_application_controller_enabled(*device, enabled) && enabled == 0xFF;
            uint8_t count = 0;
            if (contains(instance_device_types, device->type) && DALI::query_number_of_instances(*device, count)) {
                for (uint8_t n = 0; n < count && n < 32; ++n) {
                    uint8_t answer = 0;
                    if (DALI::query_instance_enabled(*device, n, answer)) p.instances[n] = answer;
                }
            }
            inputs.push_back(std::move(p));
        }
    }

    post_device_progress(-1);
    auto last_check = std::chrono::system_clock::now();
    std::chrono::system_clock::time_point last_listed{std::chrono::sys_days{std::chrono::year{2000} / 1 / 1}};
    uint32_t last_word = 0;

    const int title_class = kind == device_class::dali2_control_device ? -1 : kind;
    std::wstring title = title_class >= 0 ? class_title(title_class) : addressing_text(addressing_text_id::dali24_title);
    post_title(title + L"\n" + addressing_text(addressing_text_id::press_button));
    post(addressing_event_kind::physical_selection_begins, {}, 0);
    post_status({});

    struct restorer {
        CDALINetwork& network;
        std::vector<prepared_input_device>& devices;
        ~restorer() { restore_input_devices(network, devices); }
    } restore{*network, inputs};
    // Gear and Korrel devices leave the initialisation state (and with it
    // the physical-selection state) whichever way the selection ends.
    struct terminator {
        CDALINetwork& network;
        bool active;
        ~terminator()
        {
            if (!active) return;
            const auto bus = network.bus_interface;
            const bool aborted = bus && bus->abort_flag.exchange(false);
            try {
                network.send_frame_with_retries(frame16(terminate, 0x00), 3);
            } catch (const std::exception&) {
            }
            if (bus && aborted) bus->abort_flag = true;
        }
    } end_initialisation{*network, kind != device_class::dali2_control_device};

    if (kind == 0) {
        if (options.mode == addressing_mode::new_installation) {
            send3(frame16(initialise, 0x00));
            send3(frame16_dtr(0xFF, store_short_address, 0xFF));
        } else {
            send3(frame16(initialise, 0xFF));
        }
    } else if (kind == korrel_class_5) {
        send3(korrel_initialise(options.mode == addressing_mode::new_installation ? 0x00 : 0xFF));
    }

    if (!inputs.empty()) {
        send3(special24(c24_initialise, 0xFF));
        for (auto& d : inputs) {
            if (d.controller_enabled)
                d.device->send_frame_with_retries(instruction24(0xFB, i24_disable_application_controller), 3);
            for (uint8_t n = 0; n < 32; ++n)
                if (d.instances[n].has_value() && d.instances[n].value_or(1) == 0)
                    DALI::send_instance_command(*d.device, instance_enable, n);
        }
    }

    send3(frame16(physical_selection, 0x00));
    int selected = 0;
    while (!abort_requested_.load() && !physical_selection_done.load()) {
        if (kind == 0 || kind == korrel_class_5) {
            const int answer = query(frame16(query_short, 0x00));
            if (answer == 0xFF) {
                if (++selected >= 2) {
                    selected = 0;
                    const int a = pick_free_address(kind);
                    if (a < 0) {
                        post_error(addressing_text(addressing_text_id::more_than_64_of_class));
                        break;
                    }
                    if (!program_and_verify_short_address(static_cast<uint8_t>(a))) {
                        post_error(addressing_text(addressing_text_id::verify_error));
                        break;
                    }
                    found_addresses[static_cast<size_t>(a)] = 1;
                    logging::info("DALI Short address A{} assigned by physical selection", a);
                    if (record_found_device(a, kind)) {
                        if (const device_ptr child = network->get_immediate_sub_device_at_address(a, kind)) {
                            std::wstring name;
                            child->get_default_name(name, false);
                            if (name.empty()) name = unknown_device_name;
                            const int button = kind == korrel_class_5 ? korrel_button(*child) : 0;
                            physical_selection_list::instance().add(physical_selection_entry(
                                kind, a, button, {0, file_time(std::chrono::system_clock::now())}, std::move(name)));
                            post(addressing_event_kind::selection_list_changed, {}, 0);
                        }
                    }
                    send3(frame16(physical_selection, 0x00));
                }
            } else if (answer == -2) {
                selected = 0;
            } else {
                selected = 0;
                send3(frame16(physical_selection, 0x00));
            }
        }
        // At least a moment between the rounds, also where the pauses are
        // shortened, so that the loop never spins on the bus.
        std::this_thread::sleep_for(std::chrono::milliseconds(std::max(1, 250 * pause_percent / 100)));
        list_bus_events(last_check, last_listed, last_word);
    }
}

void CDALIAddressing::list_bus_events(std::chrono::system_clock::time_point& last_check,
                                      std::chrono::system_clock::time_point& last_listed, uint32_t& last_word)
{
    const auto bus = network->bus_interface;
    if (!bus) return;
    std::vector<bus_event> copied;
    std::chrono::system_clock::time_point checked;
    {
        std::lock_guard guard(bus->lock);
        // Taken under the lock: an event pushed after the copy is not
        // earlier than this and is seen by the next check.
        checked = std::chrono::system_clock::now();
        for (size_t i = 0; i < bus->events.size(); ++i)
            if (bus->events[i].received >= last_check) copied.push_back(bus->events[i]);
    }
    for (const bus_event& e : copied) {
        const physical_selection_entry probe({e.event_word, 0, file_time(e.received)}, {});
        if (probe.device_class < 0) continue;
        const auto now = std::chrono::system_clock::now();
        const bool dali24 = probe.device_class == physical_selection_entry::dali24_device_class;
        const bool late = now - last_listed > double_click_window;
        if (!late && !(dali24 && e.event_word != last_word)) continue;
        physical_selection_list::instance().add(
            physical_selection_entry({e.event_word, 0, file_time(e.received)},
                                     name_at(*network, probe.short_address, probe.device_class)));
        post(addressing_event_kind::selection_list_changed, {}, 0);
        last_listed = now;
        if (dali24) last_word = e.event_word;
    }
    last_check = checked;
}
