/*
 * Moves a gateway network to the bus interface picked through the environment, or reopens the
 * connection it already has. connect_network_to sorts the network by class and hands it to one
 * handler, which judges the pick by its port id block and by whether it names the address in use.
 * A handler closes a picked interface that it does not take over. For display and cloud networks
 * the unit behind a new port is first read into a separate network and compared, so a different
 * unit leaves the old one untouched. The result tells whether the networks changed, so reopening
 * the same address gives false even when it succeeds.
 */
#include "configurator/tree/tree_connect.h"

#include <fmt/format.h>
#include <fmt/xchar.h>

#include "common/text/text.h"
#include "configurator/bus/braxmoor.h"
#include "configurator/gateways/hollin_network.h"
#include "configurator/gateways/kirt_network.h"
#include "configurator/interfaces/interfaces_repository.h"
#include "configurator/model/dali_network.h"
#include "configurator/tree/tree_texts.h"
#include "platform/logging/logger.h"

namespace {

void tell(const connect_environment& env, const std::wstring& text)
{
    // Without a message slot the text is dropped; the results of the handlers do not depend on it.
    if (env.tell) env.tell(text);
}

void set_online_with_lines(KIRT_Websocket_DALI_Network& network)
{
    network.set_offline(false);
    for (const auto& line : network.get_lines())
        if (line) line->set_offline(false);
}

// The old interface leaves the repository before the new one enters it:
// both may remember the same port, and the removal takes the first match.
void swap_registered_interface(const std::shared_ptr<BaseDALIBusInterface>& old_bus,
                               const std::shared_ptr<Braxmoor>& new_bus)
{
    // When both pointers name the same object nothing is closed or removed, since that would shut
    // the connection just opened.
    if (auto* old_server = dynamic_cast<Braxmoor*>(old_bus.get()); old_server && old_bus != new_bus)
        old_server->close_port();
    if (old_bus && old_bus != new_bus) DALIInterfacesRepository::instance().remove_interface(old_bus);
    // Without a positive port handle the new interface stays out of the repository, although the
    // old one has already left it. connect_gateway can get here after a failed open.
    if (new_bus->port_handle() > 0) {
        // The identity is kept while the port is open: unnamed_bus_network_text falls back on it
        // once the port id is 0.
        new_bus->cache_interface_identity();
        DALIInterfacesRepository::instance().register_interface(new_bus);
    }
}

// A gateway network of the chosen kind on the new interface, its lines read
// from the gateway; null when the gateway could not be read.
std::shared_ptr<KIRT_Websocket_DALI_Network> read_new_network(const std::shared_ptr<Braxmoor>& bus, bool cloud)
{
    // The bus must be open already. take_same_unit_interface uses the network made here only for
    // the comparison, while replace_by_other_kind keeps it as the replacement.
    std::shared_ptr<KIRT_Websocket_DALI_Network> made;
    if (cloud) made = std::make_shared<KIRT_Tavrish_Cloud_DALI_Network>(bus);
    else made = std::make_shared<KIRT_Websocket_DALI_Network>(bus);
    if (!made->refresh_from_interface()) return nullptr;
    return made;
}

// The old network's lines, with their devices, go into the new network in
// place of the lines it read; each takes the new line's mask and interface.
void move_lines(KIRT_Websocket_DALI_Network& from, const std::shared_ptr<KIRT_Websocket_DALI_Network>& into)
{
    // Both are references to the networks' own lists, so the writes below change the networks
    // themselves.
    auto& old_lines = from.get_lines();
    auto& new_lines = into->get_lines();
    // Lines are paired by index. The caller has checked with same_gateway_unit that both lists are
    // equally long, so no old line is lost when the list is cleared.
    for (size_t i = 0; i < old_lines.size() && i < new_lines.size(); ++i) {
        const std::shared_ptr<CDALINetwork> line = old_lines[i];
        // An empty slot in the old list leaves the line read from the gateway in its place.
        if (!line) continue;
        line->set_parent(into);
        // Must be read before new_lines[i] is overwritten, because the fresh line is the one that
        // holds the new mask.
        line->line = new_lines[i]->line;
        line->set_bus_interface(into->bus_interface);
        new_lines[i] = line;
    }
    // Until here both lists hold the same line objects; afterwards only the new network's list
    // does.
    old_lines.clear();
}

// The selected gateway of the other kind (display for a cloud network and
// the other way round) replaces the network when it is the same unit.
bool replace_by_other_kind(const std::shared_ptr<KIRT_Websocket_DALI_Network>& network,
                           const std::shared_ptr<Braxmoor>& chosen, bool to_cloud, const connect_environment& env)
{
    const int result = to_cloud ? chosen->open_with_cloud_token(chosen->cloud_device_id(), true)
                                : chosen->open_url(chosen->url(), true);
    // Success is one exact code, 21 for cloud or 18 for display. Any other result gives the port
    // back, but only a negative one brings a message.
    if (result != (to_cloud ? cloud_connected : display_connected)) {
        if (result < 0)
            tell(env, to_cloud ? L"Unable to open the selected Cloud device."
                               : L"Unable to open the selected DALI Display Bus.");
        chosen->close_port();
        return false;
    }
    const auto made = read_new_network(chosen, to_cloud);
    if (!made || !same_gateway_unit(*network, *made)) {
        tell(env, tree_builtin_text(127));
        chosen->close_port();
        return false;
    }
    // Only now is the old network touched: the move empties it, so it has to wait until the unit
    // is known to be the same.
    move_lines(*network, made);
    made->set_offline(false);
    // This copy keeps the old interface alive after its network has been replaced, so that it can
    // still be closed and unregistered.
    const std::shared_ptr<BaseDALIBusInterface> old_bus = network->bus_interface;
    if (env.replace_network) env.replace_network(network, made);
    swap_registered_interface(old_bus, chosen);
    logging::info("Connect to: network {} replaced by network {} on port {}", network->id, made->id, chosen->port_id());
    return true;
}

// The same kind at another address: the new interface takes over when the
// gateway there is the same unit; the network reads its lines again.
bool take_same_unit_interface(const std::shared_ptr<KIRT_Websocket_DALI_Network>& network,
                              const std::shared_ptr<Braxmoor>& chosen, bool cloud, const connect_environment& env)
{
    // Expects the chosen port to be open. Reading into a separate object keeps the network's own
    // lines intact if another unit answers.
    const auto probe = read_new_network(chosen, cloud);
    if (!probe || !same_gateway_unit(*network, *probe)) {
        tell(env, tree_builtin_text(127));
        chosen->close_port();
        return false;
    }
    const std::shared_ptr<BaseDALIBusInterface> old_bus = network->bus_interface;
    network->set_bus_interface(chosen);
    swap_registered_interface(old_bus, chosen);
    network->refresh_from_interface();
    set_online_with_lines(*network);
    return true;
}

// Unlike the display and cloud handlers, this one takes over a new address without comparing
// units, and even when the open fails: the gateway then holds the new address and interface, a
// message tells of the failure, and the result is still true.
bool connect_gateway(DALIHollin& gateway, const std::shared_ptr<Braxmoor>& chosen, const connect_environment& env)
{
    // A serial, USB or other interface is no gateway to connect to.
    if (!port_block::tcp_gateway(chosen->port_id())) {
        chosen->close_port();
        return false;
    }
    const std::wstring address = gateway_address_text(chosen->gateway_address());
    int result = 0;
    bool changed = false;
    if (address != gateway.get_ip_address()) {
        result = chosen->open_named(address, true);
        chosen->cache_interface_identity();
        // Has to be fetched before set_bus_interface, which replaces the pointer that the swap
        // needs.
        const std::shared_ptr<BaseDALIBusInterface> old_bus = gateway.bus_interface;
        gateway.set_bus_interface(chosen);
        gateway.set_ip_address(address);
        swap_registered_interface(old_bus, chosen);
        // What was read so far came from the old address and must not pass for data of the new
        // one.
        gateway.invalidate_read_data();
        changed = true;
    } else {
        // The address it has: its own interface opens it again.
        if (auto* own = dynamic_cast<Braxmoor*>(gateway.bus_interface.get())) {
            own->close_port();
            result = own->open_named(gateway.get_ip_address(), true);
        }
        chosen->close_port();
    }
    // The result is still 0, and no message appears, when the gateway's own interface is not a
    // Braxmoor. Codes -4 to -6 have their own texts, and other negative codes share one.
    switch (result) {
    case -4: tell(env, fmt::format(L"No DALIHollin device was found at address {}!", address)); break;
    case -5: tell(env, fmt::format(L"The device at address {} refused connection!", address)); break;
    case -6: tell(env, L"The maximal connections limit is reached for the selected device!"); break;
    default:
        if (result < 0) tell(env, L"Unable to open the selected DALI Bus.");
        break;
    }
    return changed;
}

bool connect_cloud(const std::shared_ptr<KIRT_Tavrish_Cloud_DALI_Network>& cloud, const std::shared_ptr<Braxmoor>& chosen,
                   const connect_environment& env)
{
    // The port id block decides the way: 0x4000005 is a cloud device and stays within the kind,
    // 0x3000010 is a display gateway and goes to replace_by_other_kind, and anything outside both
    // blocks is refused.
    const int port = chosen->port_id();
    if (port_block::cloud_device(port)) {
        if (chosen->cloud_device_id() == cloud->cloud_name) {
            chosen->close_port();
            auto* own = dynamic_cast<Braxmoor*>(cloud->bus_interface.get());
            if (!own) return false;
            own->close_port();
            const int result = own->open_with_cloud_token(cloud->cloud_name, true);
            if (result == cloud_connected) set_online_with_lines(*cloud);
            else if (result < 0) tell(env, L"Unable to open the selected Cloud device.");
            // Nothing was exchanged, so the document has nothing to take over, whether or not the
            // reopening worked.
            return false;
        }
        const int result = chosen->open_with_cloud_token(chosen->cloud_device_id(), true);
        if (result != cloud_connected) {
            if (result < 0) tell(env, L"Unable to open the selected Cloud device.");
            chosen->close_port();
            return false;
        }
        if (!take_same_unit_interface(cloud, chosen, true, env)) return false;
        // Written only after the takeover: on a mismatch the network must keep the id under which
        // its own interface reopens.
        cloud->cloud_name = chosen->cloud_device_id();
        return true;
    }
    if (port_block::display_gateway(port)) return replace_by_other_kind(cloud, chosen, false, env);
    chosen->close_port();
    tell(env, L"The selected bus must be the same!");
    return false;
}

bool connect_display(const std::shared_ptr<KIRT_Websocket_DALI_Network>& display, const std::shared_ptr<Braxmoor>& chosen,
                     const connect_environment& env)
{
    const int port = chosen->port_id();
    if (port_block::cloud_device(port)) return replace_by_other_kind(display, chosen, true, env);
    if (!port_block::display_gateway(port)) {
        chosen->close_port();
        tell(env, L"The selected bus must be DALI-Display!");
        return false;
    }
    const std::string url = chosen->url();
    // Results of 0 and above stay silent here, even those that are not display_connected and so
    // end the attempt.
    const auto report = [&](int result) {
        if (result == -4) tell(env, fmt::format(L"No DALI Display device was found at address {}!", utf8_to_wstring(url)));
        else if (result < 0) tell(env, L"Unable to open the selected DALI Display Bus.");
    };
    // The addresses are compared as plain text. The same display under a different spelling takes
    // the longer way below, where the unit comparison recognises it.
    if (url == display->url) {
        chosen->close_port();
        auto* own = dynamic_cast<Braxmoor*>(display->bus_interface.get());
        if (!own) return false;
        own->close_port();
        const int result = own->open_url(display->url, true);
        report(result);
        if (result == display_connected) set_online_with_lines(*display);
        return false;
    }
    const int result = chosen->open_url(url, true);
    if (result != display_connected) {
        report(result);
        chosen->close_port();
        return false;
    }
    return take_same_unit_interface(display, chosen, false, env);
}

}  // namespace

bool same_gateway_unit(const CDALINetwork& a, const CDALINetwork& b)
{
    const auto* x = dynamic_cast<const KIRT_Websocket_DALI_Network*>(&a);
    const auto* y = dynamic_cast<const KIRT_Websocket_DALI_Network*>(&b);
    // A cloud network passes this cast too, since its class derives from the display's, so the two
    // kinds can be compared with each other.
    if (!x || !y) return false;
    // An identification that was never read proves nothing.
    if (!x->is_valid(device_valid::ident) || !y->is_valid(device_valid::ident)) return false;
    // The equal number of lines is also what lets move_lines pair old and new lines by index.
    return x->gtin == y->gtin && x->ident_low == y->ident_low && x->ident_high == y->ident_high &&
           x->get_lines().size() == y->get_lines().size();
}

std::wstring gateway_address_text(uint32_t address)
{
    // The shifts bind tighter than the masks: 0x04030201 gives the parts 1, 2, 3 and 4 in that
    // order.
    return fmt::format(L"{}.{}.{}.{}", address & 0xFF, address >> 8 & 0xFF, address >> 16 & 0xFF, address >> 24 & 0xFF);
}

bool connect_network_to(const std::shared_ptr<CDALINetwork>& network, const connect_environment& env)
{
    if (!network || !env.choose_interface) return false;
    auto* gateway = dynamic_cast<DALIHollin*>(network.get());
    auto display = std::dynamic_pointer_cast<KIRT_Websocket_DALI_Network>(network);
    // Checked before the selection opens, so the user is not asked to pick for a network that
    // cannot be connected.
    if (!gateway && !display) return false;
    const std::shared_ptr<Braxmoor> chosen = env.choose_interface();
    if (!chosen || chosen->port_id() == 0) return false;
    try {
        if (gateway) return connect_gateway(*gateway, chosen, env);
        // The cloud test has to come first, because a cloud network would also be accepted by
        // connect_display.
        if (auto cloud = std::dynamic_pointer_cast<KIRT_Tavrish_Cloud_DALI_Network>(display))
            return connect_cloud(cloud, chosen, env);
        return connect_display(display, chosen, env);
    } catch (const std::exception& e) {
        // The gateway's read may throw on a broken answer: the network stays
        // as it was and the new port is given back.
        logging::error("Connect to failed: {}", e.what());
        chosen->close_port();
        return false;
    }
}
