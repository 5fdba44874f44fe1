// Changing the short address of one device on the bus and in the model, and
// the mode requests of the maker's wireless bridges.

#include <atomic>
#include <chrono>
#include <thread>

#include "configurator/dali/addressing_frames.h"
#include "configurator/bus/bus_interface.h"
#include "configurator/dali/dali_utilities.h"
#include "configurator/model/base_device_settings.h"
#include "configurator/model/dali_device.h"
#include "configurator/model/dali_network.h"
#include "configurator/sending/device_send.h"
#include "platform/logging/logger.h"

using namespace addressing_frames;

namespace {

std::atomic<bool> sending_blocked_flag{false};

constexpr uint8_t delete_address = 255;
constexpr uint32_t bridge_mode_instruction = 0xFFFECC;
// The settings' mark that a master bridge's slave filters are to be written.
constexpr size_t filter_update_bit = 10;

void pause_ms(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

int sent_or_failed(CDALIDevice& via, const base_dali_frame& frame, unsigned attempts)
{
    try {
        return via.send_frame_with_retries(frame, attempts);
    } catch (const DCException& e) {
        return e.code < 0 ? e.code : -4;
    }
}

bool parent_is_slave_bridge(const CDALIDevice& device)
{
    const device_ptr parent = device.get_parent();
    return parent && parent->is_slave_bridge();
}

// The master's frames reach a device behind a slave only when the slave's
// filter names its address: the new address joins the filter before the
// device is moved to it. The master's settings are marked so that the whole
// filter is brought up to date later.
bool admit_behind_slave_bridge(CDALIDevice& d, CDALINetwork& network, uint8_t a, bool can_send, bool control_device)
{
    const device_ptr slave = d.get_parent();
    const device_ptr master = network.get_master_bridge_of(slave);
    if (!master) return false;
    if (can_send && a != delete_address) {
        const auto& add = bridge_filter_hooks().add_address_to_bridge_filter;
        if (!add) {
            logging::error("the address of a device behind a slave bridge cannot be changed");
            return false;
        }
        request_bridge_io_mode(network);
        const bool added = add(*slave, a, control_device);
        request_bridge_normal_mode(network);
        if (!added) return false;
    }
    if (can_send && master->settings) master->settings->validity.set(filter_update_bit);
    return true;
}

bool has_dali16_address(const CDALIDevice& d)
{
    const auto& hook = short_address_hooks().has_dali16_short_address;
    return hook ? hook(d) : d.device_class == device_class::control_gear;
}

bool uses_dali16_address(const CDALIDevice& d, uint8_t a)
{
    const auto& hook = short_address_hooks().device_uses_dali16_short_address;
    if (hook) return hook(d, a);
    return d.device_class == device_class::control_gear && d.short_address == a;
}

bool is_sub_address_device(const CDALIDevice& d) { return d.device_class != device_class::control_gear; }

// The 16-bit address a device answers at now: a gear's own, or the enabled
// sub-address its settings name; -1 when none is known.
int current_dali16_address(const CDALIDevice& d)
{
    if (!is_sub_address_device(d)) return d.short_address < 64 ? d.short_address : -1;
    const auto& gear_address = tree_services().settings_gear_address;
    const int a = gear_address ? gear_address(d) : -1;
    return a >= 0 && a <= 63 ? a : -1;
}

// A Korrel device's gear part: the sub-address mode is switched on (216 with
// 1, read back by 217), the new address stored (212) and read back (213).
// The record keeps what the device answered, so that a refused address shows
// as it is on the device.
bool assign_sub_address(CDALIDevice& d, uint8_t a, bool can_send)
{
    const short_address_services& hooks = short_address_hooks();
    const sub_address_record record =
        hooks.sub_address_record_of ? hooks.sub_address_record_of(d) : sub_address_record::none;
    if (record == sub_address_record::none || !hooks.store_sub_address) return false;
    if (!can_send) {
        hooks.store_sub_address(d, a);
        return true;
    }
    dali25_bit_frame mode(0xFB, 0xFB, 216, false);
    mode.dtr = 1;
    if (sent_or_failed(d, mode, 3) < -2) return false;
    // The sensor answers 217 without being obliged to.
    const bool answer_obliged = record != sub_address_record::qv_sensor;
    if (sent_or_failed(d, dali25_bit_frame(0xFB, 0xFB, 217, answer_obliged), 3) != 1) return false;
    dali25_bit_frame store(0xFB, 0xFB, 212, false);
    store.dtr = a == delete_address ? 0xFF : command_byte(a);
    if (sent_or_failed(d, store, 3) < -2) return false;
    pause_ms(100);
    const int answer = sent_or_failed(d, dali25_bit_frame(0xFB, 0xFB, 213, true), 3);
    if (answer < 0) return false;
    const int stored = dali_address_number(static_cast<uint8_t>(answer));
    hooks.store_sub_address(d, static_cast<uint8_t>(stored));
    return stored == a;
}

// Gear: DTR0 := new address, STORE DTR AS SHORT ADDRESS to the old one.
bool assign_gear(CDALIDevice& d, uint8_t a, bool can_send)
{
    // A sub-address is always written: the record may already hold the
    // address the device is to be given.
    if (!is_sub_address_device(d) && d.short_address == a) return true;
    const auto network = d.get_network();
    if (!network) return false;
    if (parent_is_slave_bridge(d) && !admit_behind_slave_bridge(d, *network, a, can_send, false)) return false;
    if (is_sub_address_device(d)) return assign_sub_address(d, a, can_send);
    if (can_send) {
        const uint8_t value = a == delete_address ? 0xFF : command_byte(a);
        if (sent_or_failed(*network, frame16_dtr(command_byte(d.short_address), store_short_address, value), 2) < -2)
            return false;
        pause_ms(100);
        if (a != delete_address) {
            // Command form (selector bit set): the even byte would be a
            // direct arc power level.
            const int present = sent_or_failed(*network, frame16(command_byte(a), query_gear_present, false), 2);
            if (present < 0) return false;
        }
    }
    d.short_address = a;
    return true;
}

bool assign_control_device(CDALIDevice& d, uint8_t a, bool can_send)
{
    if (d.short_address == a) return true;
    const auto network = d.get_network();
    if (!network) return false;
    if (parent_is_slave_bridge(d) && !admit_behind_slave_bridge(d, *network, a, can_send, true)) return false;
    if (can_send) {
        if (sent_or_failed(*network, special24(c24_dtr0, a), 2) < -2) return false;
        if (sent_or_failed(*network, instruction24(command_byte(d.short_address), i24_set_short_address), 2) < -2)
            return false;
        pause_ms(100);
        if (a == delete_address) {
            d.short_address = delete_address;
            return true;
        }
        if (sent_or_failed(*network, instruction24(command_byte(a), i24_query_version, true), 2) < 0) return false;
    }
    d.short_address = a;
    return true;
}

bool assign_korrel(CDALIDevice& d, uint8_t a, bool can_send)
{
    if (d.short_address == a) return true;
    const auto network = d.get_network();
    if (!network) return false;
    if (can_send) {
        if (network->get_node_kind() == node_kind::gateway_line) {
            // The gateway's slot tables would point at the old address.
            logging::error("Korrel addresses behind a multi-line gateway cannot be changed yet");
            return false;
        }
        dali25_bit_frame store(static_cast<uint8_t>(d.device_class), command_byte(d.short_address), 33, false);
        store.dtr = a >= 64 ? 0xFF : command_byte(a);
        if (sent_or_failed(*network, store, 2) < -2) return false;
        pause_ms(100);
        if (a != delete_address) {
            dali25_bit_frame query(static_cast<uint8_t>(d.device_class), command_byte(a), 50, true);
            if (sent_or_failed(*network, query, 3) < 0) return false;
        }
    }
    d.short_address = a;
    return true;
}

template <class Assign>
bool set_short_address(CDALIDevice& d, uint8_t a, int cls, Assign assign)
{
    if (d.device_class != cls && !(cls < 0 && d.device_class >= 1 && d.device_class <= 255)) return false;
    // Without an address of its own the device cannot be told apart on the
    // bus: its old address byte would be broadcast.
    if (d.short_address >= 64) return false;
    if (a != delete_address && a >= 64) return false;
    const bool can_send = d.can_send();
    const auto network = d.get_network();
    if (!network) return false;
    const int kind = d.device_class;
    if (a != delete_address) {
        const device_ptr other = network->find_subdevice_recursively([&](const device_ptr& x) {
            return x.get() != &d && x->get_node_kind() == node_kind::device && x->device_class == kind &&
                   x->short_address == a;
        });
        if (other) {
            const int free = network->get_next_free_short_address(kind, 0);
            if (free < 0 || free > 63) return false;
            const uint8_t old = d.short_address;
            return assign(*other, static_cast<uint8_t>(free), can_send) && assign(d, a, can_send) &&
                   assign(*other, old, can_send);
        }
    }
    return assign(d, a, can_send);
}

}  // namespace

namespace dali_utilities {

bool DALI::set_dali16_short_address(CDALIDevice& device, uint8_t address)
{
    if (!has_dali16_address(device)) return false;
    // Without an address of its own the device cannot be told apart on the
    // bus: its old address byte would be broadcast.
    if (device.short_address >= 64) return false;
    if (address != delete_address && address >= 64) return false;
    const bool can_send = device.can_send();
    const auto network = device.get_network();
    if (!network) return false;
    if (address != delete_address) {
        const device_ptr other = network->find_subdevice_recursively([&](const device_ptr& x) {
            return x.get() != &device && x->get_node_kind() == node_kind::device && uses_dali16_address(*x, address);
        });
        if (other) {
            const int free = network->get_next_free_short_address(device_class::control_gear, 0);
            if (free < 0 || free > 63) return false;
            // A sensor whose sub-address is not known yet gives the other
            // device no address to move back to: it stays at the free one.
            const int old = current_dali16_address(device);
            if (!assign_gear(*other, static_cast<uint8_t>(free), can_send) || !assign_gear(device, address, can_send))
                return false;
            return old < 0 || old == address || assign_gear(*other, static_cast<uint8_t>(old), can_send);
        }
    }
    return assign_gear(device, address, can_send);
}

bool DALI::set_dali24_short_address(CDALIDevice& device, uint8_t address)
{
    return set_short_address(device, address, device_class::dali2_control_device, assign_control_device);
}

bool DALI::set_korrel_short_address(CDALIDevice& device, uint8_t address)
{
    return set_short_address(device, address, -1, assign_korrel);
}

void DALI::delete_short_address(CDALIDevice& device)
{
    if (device.device_class >= 1 && device.device_class <= 255)
        set_korrel_short_address(device, delete_address);
    else if (device.device_class == device_class::dali2_control_device)
        set_dali24_short_address(device, delete_address);
    else
        set_dali16_short_address(device, delete_address);
}

}  // namespace dali_utilities

int request_bridge_mode_at_line(CDALINetwork& network, uint8_t mode, uint8_t line_code)
{
    network.bridge_retry_enabled = 0;
    const uint32_t bit = [&] {
        for (uint32_t i = 0; i < 5; ++i)
            if (bridge_line_codes[i] == line_code) return 1u << i;
        return 0u;
    }();
    try {
        network.send_frame_with_retries(special24(c24_dtr0, line_code), 1);
        network.send_frame_with_retries(dali24_bit_raw_frame(bridge_mode_instruction), 1);
        pause_ms(10);
        network.send_frame_with_retries(special24(c24_dtr0, mode), 1);
        const int r = network.send_frame_with_retries(dali24_bit_raw_frame(bridge_mode_instruction), 1);
        if (r == 255) network.bridge_line_mask |= bit;
        return r;
    } catch (const DCException& e) {
        if (e.code != -3) throw;
        network.bridge_line_mask |= bit;
        return -3;
    }
}

int request_bridge_mode(CDALINetwork& network, uint8_t mode, uint8_t line_code)
{
    const uint8_t saved_forwarding = network.bridge_retry_enabled;
    struct restore {
        CDALINetwork& network;
        uint8_t saved;
        ~restore()
        {
            if (saved) network.bridge_retry_enabled = 1;
        }
    } on_exit{network, saved_forwarding};
    std::vector<uint8_t> codes;
    if (line_code != 255) {
        codes.push_back(line_code);
    } else {
        for (uint32_t i = 0; i < 5; ++i)
            if (network.bridge_line_mask & (1u << i)) codes.push_back(bridge_line_codes[i]);
        if (codes.empty()) codes.assign(std::begin(bridge_line_codes), std::end(bridge_line_codes));
    }
    int result = 0;
    try {
        for (uint8_t code : codes) {
            const int r = request_bridge_mode_at_line(network, mode, code);
            if (r != -2) result = r;
        }
    } catch (const DALIOperationAborted&) {
        throw;
    } catch (...) {
        return -4;
    }
    return result;
}

bool detect_bridge_lines(CDALINetwork& network)
{
    network.bridge_line_mask = 0;
    for (uint8_t code : bridge_line_codes) {
        int r;
        try {
            r = request_bridge_mode_at_line(network, bridge_mode::probe, code);
        } catch (const DCException&) {
            continue;
        }
        if (r == 255 || r == -3) return true;
    }
    return false;
}

bool request_bridge_normal_mode(CDALINetwork& network)
{
    const int r = request_bridge_mode(network, bridge_mode::normal);
    pause_ms(200);
    return r == 255 || r == -3;
}

bool request_bridge_io_mode(CDALINetwork& network)
{
    const int r = request_bridge_mode(network, bridge_mode::io);
    pause_ms(200);
    return r == 255 || r == -3;
}

short_address_services& short_address_hooks()
{
    static short_address_services hooks;
    return hooks;
}

bridge_filter_services& bridge_filter_hooks()
{
    static bridge_filter_services hooks;
    return hooks;
}

void set_sending_blocked(bool blocked) { sending_blocked_flag = blocked; }
bool is_sending_blocked() { return sending_blocked_flag.load(); }

void install_addressing_services()
{
    device_tree_services& tree = tree_services();
    tree.delete_short_address_on_bus = [](CDALIDevice& device) { dali_utilities::DALI::delete_short_address(device); };
    tree.sending_blocked = [] { return is_sending_blocked(); };
    send_path_services& send = send_hooks();
    send.bridge_detect_lines = [](CDALINetwork& network) { return detect_bridge_lines(network); };
    send.bridge_request_mode = [](CDALINetwork& network, int mode) {
        return mode == bridge_mode::io ? request_bridge_io_mode(network) : request_bridge_normal_mode(network);
    };
}
