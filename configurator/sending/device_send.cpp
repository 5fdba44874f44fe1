// The device end of the send path: own-address placeholders, the blocked and
// offline states, progress, the retry rule and the nodes' online state.

#include <atomic>

#include "configurator/bus/braxmoor.h"
#include "configurator/bus/bus_interface.h"
#include "configurator/model/bus_message.h"
#include "configurator/sending/device_send.h"
#include "configurator/sending/progress_tracker.h"

namespace {

constexpr platform::UINT document_refresh_message = platform::WM_USER + 140;

bool sending_blocked()
{
    const auto& hook = tree_services().sending_blocked;
    return hook && hook();
}

uint8_t own_gear_address(uint8_t short_address)
{
    return short_address < 64 ? static_cast<uint8_t>(short_address * 2) : 0xFE;
}

bool is_placeholder(uint8_t address_byte) { return address_byte == 0xFB || address_byte == 0xFA; }

// Keeps the selector bit (command or direct arc power) and puts the device's
// own address into bits 7..1.
uint8_t with_own_address(uint8_t address_byte, uint8_t own)
{
    return static_cast<uint8_t>((own & 0xFE) | (address_byte & 1));
}

bool is_dali24_target_form(uint8_t a) { return (a & 0x81) == 0x01 || (a & 0xC1) == 0x81 || a == 0xFD || a == 0xFF; }

// Walks a node and its ancestors; f returns true to stop.
template <class F>
void walk_up(CDALIDevice* node, F f)
{
    device_ptr hold;
    while (node) {
        if (f(*node)) return;
        hold = node->get_parent();
        node = hold.get();
    }
}

}  // namespace

int CDALIDevice::send_frame(const base_dali_frame& frame) { return send_frame_addressed(frame, false); }

int CDALIDevice::send_frame_to_sole_unaddressed_device(const base_dali_frame& frame)
{
    if (short_address < 64 || get_node_kind() != node_kind::device) return -100;
    CDALINetwork* network = get_owning_network();
    if (!network) return -11;
    // What the tree knows is the least that is on the bus: a second device
    // of the class (a further part of the same unit too) would take every
    // frame meant for this one.
    const auto others = network->filter_subdevices_recursively([&](const device_ptr& d) {
        return d.get() != this && d->get_node_kind() == node_kind::device && d->device_class == device_class;
    });
    if (!others.empty()) return -100;
    return send_frame_addressed(frame, true);
}

int CDALIDevice::send_frame_addressed(const base_dali_frame& frame, bool broadcast_when_unaddressed)
{
    if (!frame.valid) return -100;
    if (sending_blocked() || is_offline()) return -111;
    try {
        CDALINetwork* network = get_owning_network();
        if (!network) return -11;
        // The tree may drop the network while the send blocks.
        const std::shared_ptr<CDALIDevice> hold_network = network->weak_from_this().lock();

        // A device without a short address is not reached by broadcast in
        // its place; a network node stands for its whole bus.
        const bool own_address_known =
            short_address < 64 || get_node_kind() != node_kind::device || broadcast_when_unaddressed;
        std::optional<bus_message> message;
        const unsigned dali_line = line & 0x0F;
        switch (frame.get_frame_kind()) {
        case frame_kind::dali16: {
            dali16_bit_frame f = static_cast<const dali16_bit_frame&>(frame);
            const uint8_t a = f.address_byte();
            // The frame word is set directly: a cleared send-twice flag stays
            // cleared, and the message then carries "send once".
            if (is_placeholder(a) && !own_address_known) return -100;
            if (is_placeholder(a)) {
                const uint8_t own = with_own_address(a, own_gear_address(short_address));
                f.frame_word = static_cast<uint16_t>(own << 8 | f.opcode());
            }
            message = make_bus_message(f, dali_line);
            break;
        }
        case frame_kind::dali25: {
            dali25_bit_frame f = static_cast<const dali25_bit_frame&>(frame);
            uint32_t v = f.frame_value;
            const uint8_t prefix = static_cast<uint8_t>(v >> 16);
            const uint8_t a = static_cast<uint8_t>(v >> 8);
            if (is_placeholder(a) && !own_address_known) return -100;
            if (prefix == 0xFB) v = (v & 0x00FFFF) | static_cast<uint32_t>(device_class & 0xFF) << 16;
            if (is_placeholder(a))
                v = (v & 0xFF00FF) | static_cast<uint32_t>(with_own_address(a, own_gear_address(short_address))) << 8;
            f.frame_value = v;
            message = make_bus_message(f, dali_line);
            break;
        }
        case frame_kind::dali24: {
            dali24_bit_frame f = static_cast<const dali24_bit_frame&>(frame);
            if ((f.frame_value >> 16 & 0xFF) == 0xFB) {
                if (!own_address_known) return -100;
                const uint8_t own = short_address < 64 ? static_cast<uint8_t>(short_address * 2 + 1) : 0xFF;
                if (is_dali24_target_form(own))
                    f.frame_value = (f.frame_value & 0x00FFFF) | static_cast<uint32_t>(own) << 16;
            }
            message = make_bus_message(f, dali_line);
            break;
        }
        case frame_kind::dali8:
        case frame_kind::dali16_raw:
        case frame_kind::dsi_raw:
        case frame_kind::dali24_raw:
        case frame_kind::dali25_raw:
        case frame_kind::dali32_raw: message = make_bus_message(frame, dali_line); break;
        default: break;
        }
        if (!message) return -100;

        const int result = network->send_bus_data(static_cast<uint16_t>(message->message_type), message->data,
                                                  static_cast<int32_t>(message->flags), message->dtr_dt,
                                                  network->line_index);
        walk_up(this, [](CDALIDevice& node) {
            if (!node.progress_tracker) return false;
            node.progress_tracker->advance();
            return true;
        });
        if (result < 0) last_error = result;
        return result;
    } catch (const DALIOperationAborted&) {
        throw;
    } catch (...) {
        last_error = -4;
        return -4;
    }
}

int CDALIDevice::send_frame_on_line(const base_dali_frame& frame, uint8_t new_line)
{
    struct restore_line {
        CDALIDevice& device;
        uint8_t saved;
        ~restore_line() { device.line = saved; }
    } restore{*this, line};
    line = new_line;
    return send_frame(frame);
}

int CDALIDevice::send_frame_with_retries(const base_dali_frame& frame, unsigned attempts)
{
    int result = -1;
    unsigned tries = 0;
    while (attempts > 0) {
        const bool sent = frame.valid != 0;
        if (sent) result = send_frame(frame);
        if (result >= 0) return result;
        // Interfaces confirm a frame that expects no answer either with "no
        // answer" (-2) or with "OK" (-1, sent); both are success for it and
        // are handed back as they came.
        if (sent && !frame.answer_required && (result == -2 || result == -1)) return result;
        if (!is_frame_repeatable(frame) || ++tries >= attempts) break;
    }
    throw DCException(result);
}

bool CDALIDevice::can_send()
{
    if (sending_blocked()) return false;
    bool offline = false;
    walk_up(this, [&](CDALIDevice& node) { return offline = node.is_offline(); });
    return !offline;
}

bool CDALIDevice::is_online()
{
    if (sending_blocked()) return false;
    bool offline = false;
    for (device_ptr node = get_parent(); node && !offline; node = node->get_parent()) {
        const int kind = node->get_node_kind();
        const bool asked = kind == node_kind::bus_network || kind == node_kind::gateway_line ||
                           kind == node_kind::virtual_bus_network || kind == node_kind::plc_bus;
        if (asked && dynamic_cast<CDALINetwork*>(node.get())) offline = node->is_offline();
    }
    return !offline && !is_offline();
}

bool CDALIDevice::is_root_offline()
{
    ProgressTrackerInterface* tracker = nullptr;
    int line_index_found = 0;
    return get_root_context(tracker, line_index_found)->is_offline();
}

void CDALIDevice::set_offline_notify(bool offline)
{
    // Senders on worker threads and the tree on the user-interface thread
    // touch the flags word at the same time.
    std::atomic_ref<uint32_t> flags(node_flags);
    const uint32_t before = offline ? flags.fetch_or(node_flag::offline) : flags.fetch_and(~node_flag::offline);
    if (((before & node_flag::offline) != 0) != offline) post_to_application(document_refresh_message, 0, 0);
}

void CDALIDevice::refresh_online_state()
{
    const std::shared_ptr<BaseDALIBusInterface> bus = get_bus_interface();
    auto* server = dynamic_cast<Braxmoor*>(bus.get());
    if (!server || server->port_handle() <= 0) return;
    if (CDALINetwork* network = get_owning_network()) network->set_offline_notify(false);
}
