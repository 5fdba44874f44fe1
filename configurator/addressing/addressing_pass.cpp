// One addressing pass over a bus: per device class the presence test, the
// scan of the addresses in use, the deletion of old addresses (new
// installation) and the random addressing of every unaddressed device;
// then the same for 24-bit control devices.

#include "configurator/addressing/addressing_engine.h"
#include "configurator/dali/addressing_frames.h"
#include "configurator/addressing/addressing_texts.h"
#include "configurator/bus/bus_interface.h"
#include "configurator/sending/device_send.h"
#include "platform/logging/logger.h"

using namespace addressing_frames;

namespace {

// Whichever way the preparation ends, the bridges go back into I/O mode.
struct bridge_io_mode_restorer {
    CDALINetwork& network;
    ~bridge_io_mode_restorer()
    {
        try {
            network.enter_bridge_io_mode();
        } catch (const DALIOperationAborted&) {
            // Seen again at the next send.
            if (network.bus_interface) network.bus_interface->abort_flag = true;
        } catch (...) {
        }
    }
};

dali25_bit_frame korrel_frame(int device_class, uint8_t address_byte, uint8_t opcode)
{
    return dali25_bit_frame(static_cast<uint8_t>(device_class), address_byte, opcode, false);
}

}  // namespace

void CDALIAddressing::do_current_network_addressing_pass()
{
    single_device_mode = bridge_master != nullptr;
    if (dali24_supported) network->enter_quiet_mode(2);
    if (single_device_mode)
        network->leave_bridge_io_mode();
    else
        network->enter_bridge_io_mode();

    for (int d = 0; d <= 7 && !abort_requested_.load(); ++d) {
        if (single_device_mode && d > 0) continue;
        if (d == 0 && !options.control_gears) continue;
        if (d > 0 && !dali25_supported) continue;
        if (d > 0 && !options.control_devices && !(d == 5 && options.input_devices)) continue;
        found_addresses.fill(0);
        class_error = 0;
        post_title(class_title(d));
        post_status(address_line(1));
        if (d == 0 && !options.invisible_search) send3(frame16(0xFF, recall_min_level));
        if (options.mode != addressing_mode::new_installation) {
            send3(frame16(initialise, 0x00));
            if (has_devices_of_class(d)) {
                post_device_progress(0);
                // One RANDOMISE for the whole scan: every device read below
                // keeps the random address it is recorded with.
                if (d == 0 && options.mode == addressing_mode::system_extension) send3(frame16(randomise, 0x00));
                for (int a = 0; a < 64 && !abort_requested_.load(); ++a) {
                    if (d == 0) {
                        if (check_gear_address(a) && found_addresses[static_cast<size_t>(a)] &&
                            !options.invisible_search)
                            send3(frame16(command_byte(a), recall_max_level));
                    } else {
                        check_korrel_address(a, d);
                    }
                    post_device_progress(2 * a);
                    post_status(address_line(a + 1));
                }
            }
        }
        if (class_error != 0) {
            // The presence test met bus errors on every try: the class
            // counts as empty, and its search would only fail the same way.
            send3(frame16(terminate, 0x00));
            logging::warning("Class {} skipped after bus errors", d);
        } else if (options.mode != addressing_mode::current_device_list) {
            random_address_class(d, single_device_mode);
        } else {
            // Reading only: the devices leave the initialisation state now.
            send3(frame16(terminate, 0x00));
        }
    }
    if (dali24_supported) {
        network->exit_quiet_mode(2);
        if (options.dali24_devices && !abort_requested_.load()) do_control_device_pass();
    }
    detach_progress();
    post_percent(-1);
    // Input devices are picked by hand at the end of the pass: Korrel
    // class-5 devices (with the 24-bit ones) where the bus carries Korrel
    // frames, else the 24-bit ones alone.
    if (options.mode != addressing_mode::current_device_list && (options.input_devices || options.control_devices)) {
        physical_selection_done = false;
        if (!abort_requested_.load() && dali25_supported)
            doPhysicalAddressing(5);
        else if (options.dali24_devices && !abort_requested_.load() && dali24_supported)
            doPhysicalAddressing(device_class::dali2_control_device);
    }
}

void CDALIAddressing::delete_gear_addresses()
{
    const bool bridge = network->is_bridge_present();
    logging::info("Deleting existing DALI Gear addresses");
    if (bridge) {
        pause(250);
        send3(frame16(initialise, 0x00));
        for (int i = 0; i < 5; ++i) {
            pause(500);
            send3(frame16(dtr0, 0xFF));
            pause(500);
            send3(frame16(0xFF, store_short_address));
        }
    } else {
        send3(frame16(initialise, 0x00));
        send3(frame16(dtr0, 0xFF));
        send3(frame16_dtr(0xFF, store_short_address, 0xFF));
    }
    pause(100);
    for (int g = 0; g < 16 && !abort_requested_.load(); ++g)
        send3(frame16(0xFF, static_cast<uint8_t>(remove_from_group + g)));
}

void CDALIAddressing::random_address_class(int k, bool single)
{
    network->network_state[0] = 3;
    send3(frame16(terminate, 0x00));
    if (k == 0 && options.physical_selection_for_luminaires) {
        send3(frame16(0xFF, recall_min_level));
        // Cleared before the selection shows as active: a Finish pressed
        // while the devices are still being prepared must not be lost.
        physical_selection_done = false;
        luminaire_selection_active = true;
        struct clear_flag {
            std::atomic<bool>& flag;
            ~clear_flag() { flag = false; }
        } clear{luminaire_selection_active};
        doPhysicalAddressing(0);
        return;
    }
    post_status(addressing_text(addressing_text_id::addressing));
    post_detail(addressing_text(addressing_text_id::checking_devices));
    if (options.mode != addressing_mode::new_installation || single) {
        if (k == 0)
            send3(frame16(initialise, 0xFF));
        else
            send3(korrel_frame(k, initialise, 0xFF));
    } else {
        network->remove_children_of_class(k);
        network->leave_bridge_io_mode();
        bridge_io_mode_restorer restore{*network};
        if (k != 0) {
            logging::info("Deleting existing addresses class {}", k);
            send3(korrel_frame(k, initialise, 0x00));
            dali25_bit_frame erase = korrel_frame(k, 0xFF, 0x21);
            erase.dtr = 0xFF;
            send3(erase);
        } else {
            delete_gear_addresses();
        }
    }
    logging::info("Class {} random addressing start", k);
    search_address_cache.fill(0);
    send3(frame16(randomise, 0x00));
    pause(200);
    int count = 0, position = 0, failures = 0;
    // Addresses given in this loop; a RANDOMISE that separates equal random
    // addresses reaches these devices too (they are withdrawn, but still in
    // the initialisation state) and makes their recorded ones stale.
    std::vector<int> programmed, randomised_again;
    while (!abort_requested_.load() && position < 128) {
        uint32_t random = 0;
        bool error = false;
        if (!find_random_address(random, error)) {
            if (error) logging::error("addressing error");
            break;
        }
        const int a = pick_free_address(k);
        if (a < 0) {
            post_error(addressing_text(addressing_text_id::more_than_64));
            logging::error("No more free DALI addresses");
            break;
        }
        if (!program_short_address(static_cast<uint8_t>(a))) {
            logging::error("Error assigning DALI Short address A{}", a);
            if (last_short_address_answer == -3) {
                separate_equal_random_addresses(false);
                randomised_again = programmed;
            }
            if (++failures > 10) {
                post_error(addressing_text(addressing_text_id::program_error));
                break;
            }
            continue;
        }
        if (k == 0) {
            try {
                network->send_frame_with_retries(frame16(command_byte(a), save_persistent_variables), 1);
            } catch (const DCException&) {
                // The device keeps its address in RAM until it saves on its
                // own; the address is already verified.
                logging::warning("SAVE PERSISTENT VARIABLES to A{} failed", a);
            }
            pause(single || network->is_bridge_present() ? 2000 : 300);
        }
        found_addresses[static_cast<size_t>(a)] = 1;
        logging::info("DALI Short address A{} assigned", a);
        record_found_device(a, k);
        programmed.push_back(a);
        failures = 0;
        post_device_progress(position);
        position += 2;
        ++count;
        post_status(format_text(addressing_text(addressing_text_id::addressing_count), count));
    }
    if (k == device_class::control_gear && !abort_requested_.load()) reread_random_addresses(randomised_again, k);
    send3(frame16(terminate, 0x00));
    pass_position = 128;
    post_device_progress(128);
}

void CDALIAddressing::do_control_device_pass()
{
    pass_position = 0;
    progress_position_ = 0;
    const bool single = bridge_master != nullptr;
    found_addresses.fill(0);
    class_error = 0;
    post_title(addressing_text(addressing_text_id::dali24_title));
    post_status(address_line(1));
    send3(frame16(initialise, 0x00));
    send3(special24(c24_initialise, 0xFF));
    if (options.mode != addressing_mode::new_installation && network && has_control_devices()) {
        post_device_progress(0);
        if (options.mode == addressing_mode::system_extension) send3(special24(c24_randomise, 0x00));
        for (int a = 0; a < 64 && !abort_requested_.load(); ++a) {
            if (single && network->get_immediate_sub_device_at_address(a, device_class::dali2_control_device))
                continue;
            check_control_device_address(a);
            post_device_progress(2 * a);
            post_status(address_line(a + 1));
        }
    }
    send3(frame16(terminate, 0x00));
    if (options.mode != addressing_mode::current_device_list)
        random_address_control_devices();
    else
        send3(special24(c24_terminate, 0x00));
    detach_progress();
    post_percent(-1);
}

void CDALIAddressing::delete_control_device_addresses()
{
    const bool bridge = network->is_bridge_present();
    logging::info("Deleting existing DALI Control Devices addresses");
    if (bridge) pause(500);
    send3(special24(c24_initialise, 0xFF));
    network->leave_bridge_io_mode();
    bridge_io_mode_restorer restore{*network};
    const int rounds = bridge ? 5 : 1;
    for (int i = 0; i < rounds; ++i) {
        if (bridge) pause(500);
        send3(special24(c24_dtr0, 0xFF));
        if (bridge) pause(500);
        send3(instruction24(0xFF, i24_set_short_address));
    }
    pause(100);
    send3(frame24(0xC9, 0xFF, 0xFF));
    send3(instruction24(0xFF, i24_remove_groups_low));
    send3(instruction24(0xFF, i24_remove_groups_high));
}

void CDALIAddressing::random_address_control_devices()
{
    const bool single = bridge_master != nullptr;
    send3(special24(c24_terminate, 0x00));
    post_status(addressing_text(addressing_text_id::addressing));
    post_detail(addressing_text(addressing_text_id::checking_devices));
    send3(frame16(initialise, 0x00));
    if (options.mode == addressing_mode::new_installation && !single) {
        network->remove_children_of_class(device_class::dali2_control_device);
        delete_control_device_addresses();
    } else {
        send3(special24(c24_initialise, 0x7F));
    }
    search_address_cache.fill(0);
    send3(special24(c24_randomise, 0x00));
    pause(200);
    int count = 0, position = 0, failures = 0;
    std::vector<int> programmed, randomised_again;
    while (!abort_requested_.load() && position < 128) {
        uint32_t random = 0;
        bool error = false;
        if (!find_random_address_24(random, error)) break;
        const int a = pick_free_address(device_class::dali2_control_device);
        if (a < 0) {
            post_error(addressing_text(addressing_text_id::more_than_64));
            break;
        }
        if (!program_short_address_24(static_cast<uint8_t>(a))) {
            if (last_short_address_answer == -3) {
                separate_equal_random_addresses(true);
                randomised_again = programmed;
            }
            if (++failures > 10) {
                post_error(addressing_text(addressing_text_id::program_error));
                break;
            }
            continue;
        }
        found_addresses[static_cast<size_t>(a)] = 1;
        record_found_device(a, device_class::dali2_control_device);
        programmed.push_back(a);
        failures = 0;
        post_device_progress(position);
        position += 2;
        ++count;
        post_status(format_text(addressing_text(addressing_text_id::addressing_count), count));
    }
    if (!abort_requested_.load()) reread_random_addresses(randomised_again, device_class::dali2_control_device);
    send3(special24(c24_terminate, 0x00));
    send3(frame16(terminate, 0x00));
    pass_position = 128;
    post_device_progress(128);
}

// Several devices answered QUERY SHORT ADDRESS at once: they drew the same
// random address and took the same short address. They lose it again and
// draw new random addresses; the devices already withdrawn stay out of the
// search whatever they draw.
void CDALIAddressing::separate_equal_random_addresses(bool dali24)
{
    logging::warning("Several devices share the random address 0x{:02X}{:02X}{:02X}: randomising again",
                     search_address_cache[2], search_address_cache[1], search_address_cache[0]);
    if (dali24) {
        send3(special24(c24_program_short, 0xFF));
        send3(special24(c24_randomise, 0x00));
    } else {
        send3(frame16(program_short, 0xFF));
        send3(frame16(randomise, 0x00));
    }
    pause(200);
}

// The random addresses the devices hold now, for the nodes of those whose
// recorded ones a later RANDOMISE replaced.
void CDALIAddressing::reread_random_addresses(const std::vector<int>& addresses, int device_class)
{
    const device_ptr parent = recording_parent();
    if (!parent) return;
    for (const int a : addresses) {
        if (abort_requested_.load()) return;
        const device_ptr d = parent->get_immediate_sub_device_at_address(a, device_class);
        if (d) read_random_address(*d);
    }
}

int CDALIAddressing::pick_free_address(int device_class) const
{
    for (int start = 0; start < 64;) {
        const int a = network->get_next_free_short_address(device_class, start);
        if (a < 0) return -1;
        if (!found_addresses[static_cast<size_t>(a)]) return a;
        start = a + 1;
    }
    return -1;
}
