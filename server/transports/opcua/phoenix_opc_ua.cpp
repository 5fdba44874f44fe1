/*
 * Makes a PLC with DALI server nodes usable as a device: bus frames become writes to a node's
 * output variable, and the answer is polled from its input variable. OpenPort connects and builds
 * nodes_, the list whose index clients use to address a DALI server. SendBusData and the thread
 * tick go through ensure_session, which restores a lost connection at a limited rate. A reconnect
 * is accepted only if the known indexes still name the same nodes; otherwise failure_ blocks
 * sending until the port is opened anew. Heartbeat writes go out from both the tick and the send
 * path.
 */
#include "server/transports/opcua/phoenix_opc_ua.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <thread>

#include "common/protocol/port_id.h"
#include "platform/logging/logger.h"
#include "platform/registry/registry.h"
#include "platform/system/folders.h"

namespace server {

namespace {

using namespace opcua;

constexpr char plc_nodes_key[] = "Software\\Tavrish\\Braxmoor\\PLCNext";
constexpr const char* default_nodes[] = {
    "Arp.Plc.Eclr/Dali1.DaliSvr1",      "Arp.Plc.Eclr/Dali2.DaliSvr1",        "Arp.Plc.Eclr/AXLF_Dali21.DaliSvr1",
    "Arp.Plc.Eclr/AXLF_Dali22.DaliSvr1", "Arp.Plc.Eclr/Vorwahlen.BAC", "Arp.Plc.Eclr/Vorwahlen.BACL_DaliSvr",
};
// The controller's namespaces are found by the end of their URIs, so the
// vendor's host part of the URI is not fixed here.
constexpr std::string_view devices_namespace_path = "/OpcUA/PLCnext/Devices/";
constexpr std::string_view data_space_namespace_path = "/OpcUA/PLCnext/GlobalDataSpace/";
constexpr uint32_t dtr0_command = 0xA300;
constexpr uint32_t enable_device_type_command = 0xC100;
// The counter must exceed this value and restarts at 0, so a heartbeat falls on every 11th tick,
// not every 10th.
constexpr int heartbeat_ticks = 10;
constexpr int heartbeat_every_send_after = 100;
// One byte less than the 4080-byte text area, so a cut text still ends with a NUL.
constexpr size_t feature_text_room = 4079;

bool ends_with(const std::string& text, std::string_view end)
{
    // The length test comes first, because the subtraction would wrap around for a text shorter
    // than the ending.
    return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

bool read_text(opc_ua_client& c, const node_id& id, std::string& out)
{
    data_value v;
    return status::is_good(c.read_value(id, v)) && v.value.get_text(out);
}

// Copies at most room bytes and writes no terminator. Callers zero the area beforehand and pass a
// room that leaves at least one zero byte.
void put_text(ipc_message& block, size_t offset, const std::string& text, size_t room)
{
    std::memcpy(block.data() + offset, text.data(), std::min(text.size(), room));
}

}  // namespace

// Packs the frame into bits 0 to 23, the send count 1 or 2 into bits 24 and 25, and the toggle
// into bit 27. Frame 0xA312 sent once with the toggle set gives 0x0900A312; sent twice it gives
// 0x0A00A312.
uint32_t plc_out_value(uint32_t frame_data, bool twice, bool toggle)
{
    return (frame_data & 0xFFFFFF) | (uint32_t(twice ? 2 : 1) << 24) | (toggle ? 1u << 27 : 0);
}

// Decides whether in_value belongs to out_value and, if so, what came of it. Returns the answer
// byte 0 to 255, -1 for an error, -3 when bit 28 is set and -2 when no flag is set. Error bits 30
// and 31 win over the others. Example: for out 0x0900A312, in 0x2955A312 matches, has bit 29 set
// and yields 0x55, that is 85.
int32_t plc_in_result(uint32_t out_value, uint32_t in_value, bool& matched)
{
    // Bits 16 to 23 are left out because the answer byte comes back there, and bits 28 to 31
    // because they hold the result flags.
    constexpr uint32_t echo_mask = 0x0F00FFFF;
    matched = (in_value & echo_mask) == (out_value & echo_mask);
    if (!matched) return -1;
    if (in_value & 0xC0000000u) return -1;
    if (in_value & (1u << 28)) return -3;
    if (in_value & (1u << 29)) return int32_t((in_value >> 16) & 0xFF);
    return -2;
}

// Takes the node names from the registry. On first use it creates the key and stores the defaults
// as node-0, node-1 and so on, so they can be edited there. A key that already exists is taken as
// it is: if it holds no usable value, the list is empty and the defaults do not come back.
std::vector<std::string> load_plc_node_names()
{
    using namespace platform;
    std::vector<std::string> names;
    HKEY key = nullptr;
    DWORD disposition = 0;
    if (RegCreateKeyExA(HKEY_CURRENT_USER, plc_nodes_key, 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_READ | KEY_WRITE,
                        nullptr, &key, &disposition) != ERROR_SUCCESS) {
        names.assign(std::begin(default_nodes), std::end(default_nodes));
        return names;
    }
    if (disposition == REG_CREATED_NEW_KEY) {
        for (size_t i = 0; i < std::size(default_nodes); ++i) {
            const std::string name = "node-" + std::to_string(i);
            // The length includes the terminating NUL, as REG_SZ data should.
            RegSetValueExA(key, name.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(default_nodes[i]),
                           DWORD(std::strlen(default_nodes[i]) + 1));
        }
        names.assign(std::begin(default_nodes), std::end(default_nodes));
        RegCloseKey(key);
        return names;
    }
    for (DWORD index = 0;; ++index) {
        char name[1000];
        BYTE data[2000];
        // Both sizes must be set again on each pass, since RegEnumValueA overwrites them with the
        // lengths it found.
        DWORD name_chars = sizeof name;
        DWORD data_bytes = sizeof data;
        DWORD type = 0;
        const LSTATUS rc = RegEnumValueA(key, index, name, &name_chars, nullptr, &type, data, &data_bytes);
        if (rc == ERROR_NO_MORE_ITEMS) break;
        // An entry that cannot be read or is not text is skipped by moving to the next index; the
        // loop ends when the registry reports no more items.
        if (rc != ERROR_SUCCESS || type != REG_SZ || data_bytes == 0) continue;
        // Registry text need not end with a NUL, so the search for the end is bounded by the bytes
        // received.
        const std::string text(reinterpret_cast<const char*>(data), strnlen(reinterpret_cast<const char*>(data), data_bytes));
        // A name listed twice would give one DALI server two indexes, so the first occurrence
        // stands.
        if (std::find(names.begin(), names.end(), text) == names.end()) names.push_back(text);
    }
    RegCloseKey(key);
    return names;
}

// Stores the address and credentials without connecting; the connection is made in OpenPort.
phoenix_opc_ua::phoenix_opc_ua(std::string host, uint16_t port, std::string user, std::string password,
                               const std::filesystem::path& pki_root)
    : host_(std::move(host)), port_(port), client_(std::make_unique<opc_ua_client>(pki_paths::under(pki_root)))
{
    interface_type_ = int32_t(protocol::interface_type::plc_opc_ua);
    client_->set_credentials(std::move(user), std::move(password));
}

phoenix_opc_ua::~phoenix_opc_ua()
{
    if (client_->connected()) client_->close_session();
}

std::string phoenix_opc_ua::endpoint_url() const
{
    const bool v6 = host_.find(':') != std::string::npos;
    return "opc.tcp://" + (v6 ? "[" + host_ + "]" : host_) + ":" + std::to_string(port_);
}

opcua::node_id phoenix_opc_ua::variable(size_t node_index, const char* suffix) const
{
    // The index comes from client requests and may be past the end; an id with an empty name is
    // returned instead of reading outside the list.
    if (node_index >= nodes_.size()) return node_id::str(0, "");
    return node_id::str(nodes_[node_index].namespace_index, nodes_[node_index].base_name + suffix);
}

// The return value says whether the read worked, is_uint32 whether the type was right. With
// another type out is 0 and the result still true, so callers have to test both.
bool phoenix_opc_ua::read_uint(const node_id& id, uint32_t& out, bool& is_uint32)
{
    data_value v;
    if (!status::is_good(client_->read_value(id, v))) return false;
    uint64_t value = 0;
    is_uint32 = v.value.scalar_of(type_id::uint32) && v.value.get_uint(value);
    out = uint32_t(value);
    return true;
}

// Decides by browsing whether a node is a DALI server: it must have the input, output, enable and
// heartbeat variables, and the input must be a uint32. A failed read ends the check at once. The
// server version is optional and does not affect the result.
bool phoenix_opc_ua::qualify_node(const node_id& id, plc_node& out)
{
    std::vector<reference_description> refs;
    if (!status::is_good(client_->browse(id, 16, refs))) return false;
    bool in = false, out_found = false, enable = false, heartbeat = false;
    for (const reference_description& r : refs) {
        const node_id& target = r.target.id;
        // Variables are recognised by the ending of their text id, so numeric ids are passed over,
        // as are targets given by a namespace URI instead of an index.
        if (target.type != node_id::kind::string || !r.target.namespace_uri.empty()) continue;
        const std::string& name = target.text;
        if (ends_with(name, plc_variable::in_data)) {
            uint32_t value = 0;
            bool is_uint32 = false;
            if (!read_uint(target, value, is_uint32)) return false;
            // The text before the suffix becomes the base name; variable() later appends the other
            // suffixes to it to reach the sibling variables.
            const size_t base_size = name.size() - std::strlen(plc_variable::in_data);
            if (is_uint32 && base_size < 1000) {
                out.in_type = 7;
                out.namespace_index = target.namespace_index;
                out.base_name = name.substr(0, base_size);
                in = true;
            }
        } else if (ends_with(name, plc_variable::out_data)) {
            out_found = true;
            uint32_t value = 0;
            bool is_uint32 = false;
            if (!read_uint(target, value, is_uint32)) return false;
            if (is_uint32) out.out_type = 7;
        } else if (ends_with(name, plc_variable::enable_mode)) {
            enable = true;
        } else if (ends_with(name, plc_variable::heartbeat)) {
            heartbeat = true;
        } else if (ends_with(name, plc_variable::server_version)) {
            data_value v;
            if (!status::is_good(client_->read_value(target, v))) return false;
            int64_t version = 0;
            if (v.value.scalar_of(type_id::int16) && v.value.get_int(version)) out.server_version = int16_t(version);
        }
    }
    return in && out_found && enable && heartbeat;
}

// Fills nodes and the controller's identity texts. The result does not say that nodes were found:
// true means the connection was still up at the end, so an empty list can be a valid outcome.
// reconnect relies on this to tell a changed controller from an interrupted search.
bool phoenix_opc_ua::discover_nodes(std::vector<plc_node>& nodes)
{
    nodes.clear();
    data_value v;
    // The type and array checks are what allow std::get<std::string> on the elements below.
    if (!status::is_good(client_->read_value(node_id::num(0, 2255), v)) || v.value.type != type_id::string ||
        !v.value.is_array) {
        logging::warning("OPC UA PLC {}: namespace array not readable", endpoint_url());
        return client_->connected();
    }
    int devices = -1, data_space = -1;
    // Namespace indexes are 16 bits wide in a node id, so entries beyond 65535 could not be
    // addressed. The first matching URI is kept.
    for (size_t i = 0; i < v.value.values.size() && i <= 0xFFFF; ++i) {
        const std::string& uri = std::get<std::string>(v.value.values[i]);
        if (devices < 0 && ends_with(uri, devices_namespace_path)) devices = int(i);
        if (data_space < 0 && ends_with(uri, data_space_namespace_path)) data_space = int(i);
    }
    if (devices < 0 || data_space < 0) {
        logging::warning("OPC UA PLC {}: the controller's devices or data-space namespace is missing", endpoint_url());
        return true;
    }
    devices_namespace_ = uint16_t(devices);
    data_space_namespace_ = uint16_t(data_space);
    struct identity {
        uint32_t id;
        std::string* text;
    } const texts[] = {{2261, &product_name_}, {2264, &software_version_}, {2265, &build_number_}, {2263, &manufacturer_}};
    for (const identity& t : texts)
        if (!read_text(*client_, node_id::num(0, t.id), *t.text)) return client_->connected();
    read_text(*client_, node_id::str(devices_namespace_, "ThisDevice.SerialNumber"), serial_number_);
    for (const std::string& name : load_plc_node_names()) {
        plc_node node;
        if (qualify_node(node_id::str(data_space_namespace_, name), node)) nodes.push_back(node);
    }
    logging::info("OPC UA PLC {}: {} DALI server node(s)", endpoint_url(), nodes.size());
    // A node that failed to qualify because the channel went down meanwhile
    // would shift the indexes of the nodes after it.
    return client_->connected();
}

// Stops at the first failed write, so a dead connection costs one wait for a response and not one
// for each node.
void phoenix_opc_ua::write_heartbeats()
{
    for (size_t i = 0; i < nodes_.size(); ++i)
        if (!status::is_good(client_->write_value(variable(i, plc_variable::heartbeat), variant::of_bool(true))))
            return;
}

// Connects, searches the nodes into a separate list and adopts it only after comparing it with
// nodes_. On each failure path nodes_ keeps its old content, so the next attempt compares with the
// same list.
bool phoenix_opc_ua::reconnect()
{
    last_reconnect_ = std::chrono::steady_clock::now();
    logging::info("OPC UA PLC {}: reconnecting", endpoint_url());
    if (client_->connect(endpoint_url()) != status::good) {
        // The time is taken again after the attempt: one that ran into long timeouts could
        // otherwise use up the pause by itself, and the next frame would try again at once.
        last_reconnect_ = std::chrono::steady_clock::now();
        return false;
    }
    std::vector<plc_node> found;
    const bool complete = discover_nodes(found);
    last_reconnect_ = std::chrono::steady_clock::now();
    if (!complete) {
        // Cut short by the channel: the old list stands, the next attempt
        // looks again.
        if (client_->connected()) client_->close_session();
        return false;
    }
    // Clients address a DALI server by its index in the list: after the
    // reconnect every index must still name the same server.  New ones
    // may follow the old ones.
    bool same = found.size() >= nodes_.size();
    // Old nodes A, B accept A, B, C but reject B, A and A alone. The size test above keeps
    // found[i] within the list.
    for (size_t i = 0; same && i < nodes_.size(); ++i) same = found[i].base_name == nodes_[i].base_name;
    if (!same) {
        auto names = [](const std::vector<plc_node>& list) {
            std::string text;
            for (const plc_node& n : list) text += (text.empty() ? "" : ", ") + n.base_name;
            return text.empty() ? std::string("none") : text;
        };
        failure_ = "the DALI server nodes changed while reconnecting (were: " + names(nodes_) +
                   "; now: " + names(found) + "); close the port and open it again";
        logging::error("OPC UA PLC {}: {}", endpoint_url(), failure_);
        client_->close_session();
        return false;
    }
    nodes_ = std::move(found);
    return true;
}

// True means a request may be sent now. A recorded failure_ refuses first, even with a live
// connection, and a closed port is not reconnected.
bool phoenix_opc_ua::ensure_session()
{
    if (!failure_.empty()) return false;
    if (client_->connected()) return true;
    if (open_count_ <= 0) return false;
    // A server that is away costs one attempt per pause, not one per frame.
    if (std::chrono::steady_clock::now() - last_reconnect_ < reconnect_pause) return false;
    return reconnect();
}

// Sends one frame and waits for its echo. The result is that of plc_in_result, or -1 when a read
// or write fails or no match turns up within five polls.
int32_t phoenix_opc_ua::send_frame(uint32_t frame_data, size_t node_index, bool twice)
{
    // Flipping the toggle makes two equal frames in a row differ, for example 0x0100A312 and
    // 0x0900A312. Without it the input left from the first would pass as the reply to the second.
    toggle_ ^= 1;
    const uint32_t out = plc_out_value(frame_data, twice, toggle_ != 0);
    data_value v;
    if (!status::is_good(client_->read_value(variable(node_index, plc_variable::mode_active), v))) return -1;
    bool active = false;
    // Enable mode is written when the active flag is false or not readable as a boolean, and must
    // precede the output value.
    if (!v.value.get_bool(active) || !active) {
        if (!status::is_good(client_->write_value(variable(node_index, plc_variable::enable_mode), variant::of_bool(true))))
            return -1;
    }
    if (!status::is_good(client_->write_value(variable(node_index, plc_variable::out_data), variant::of_uint32(out))))
        return -1;
    for (int poll = 0; poll < 5; ++poll) {
        // The wait comes before each read, giving at most 5 times poll_ms for a single frame and
        // 10 times for one sent twice.
        std::this_thread::sleep_for(std::chrono::milliseconds(twice ? 2 * poll_ms : poll_ms));
        uint32_t in = 0;
        bool is_uint32 = false;
        if (!read_uint(variable(node_index, plc_variable::in_data), in, is_uint32)) return -1;
        // A value of another type is not compared, but the poll is used up, so the loop still
        // ends.
        if (!is_uint32) continue;
        bool matched = false;
        const int32_t result = plc_in_result(out, in, matched);
        if (matched) return result;
    }
    return -1;
}

// Carries out a request synchronously, up to three frames in a row, and reports the final result
// both through OnDataReceived and as the return value. expect_answer has to come before any result
// is reported.
int32_t phoenix_opc_ua::SendBusData(const ipc_message& request)
{
    TemplateDevice::SendBusData(request);
    expect_answer(request, 0);
    // A channel lost by an earlier frame is replaced here, under steady
    // traffic, not only when the port falls idle.
    if (!ensure_session()) {
        // The failure is reported like a result, so the answer announced by expect_answer does not
        // stay open.
        OnDataReceived(1, -1, 0);
        return -1;
    }
    if (++send_counter_ > heartbeat_every_send_after) write_heartbeats();
    const auto r = request.get<protocol::send_request>();
    const size_t node = r.extra;
    // The value -2, a matched frame without flags, doubles as permission to go on, and starting
    // with it lets the main frame run when no preparation is asked for. With flags 0x600 and dtr
    // 5, 0xA305 goes first, then the device type command, then the data. Any other result from a
    // preparing frame skips the rest and becomes the answer.
    int32_t result = -2;
    if (r.flags & 0x200) result = send_frame(dtr0_command | r.dtr, node, false);
    if (result == -2 && (r.flags & 0x400)) result = send_frame(enable_device_type_command | r.device_type, node, false);
    if (result == -2) result = send_frame(r.data, node, (r.flags & 0x100) != 0);
    OnDataReceived(1, result, 0);
    return result;
}

void phoenix_opc_ua::on_thread_tick()
{
    // A lost server is looked for again while the port is open, so a
    // restarted controller is served without reopening the port.
    if (open_count_ > 0 && !client_->connected()) {
        ensure_session();
        return;
    }
    if (++tick_counter_ > heartbeat_ticks) {
        tick_counter_ = 0;
        write_heartbeats();
    }
}

// Opens the connection for the first client and shares it with later ones; each success raises
// open_count_, which ClosePort lowers. Returns the client handle, or a negative code that tells
// the refusal reasons apart.
int32_t phoenix_opc_ua::OpenPort(int32_t client_handle, uint32_t* port_id, int32_t* interface_type)
{
    if (!port_id || !protocol::is_plc_opc_ua_port_id(*port_id)) return -1;
    constexpr int32_t own_type = int32_t(protocol::interface_type::plc_opc_ua);
    // The node list stays as it is here, so indexes already in use by other clients keep their
    // meaning.
    if (client_->connected()) {
        if (interface_type && *interface_type == 1) *interface_type = own_type;
        ++open_count_;
        notify_server(device_event::client_attached, client_handle, 0, 0);
        return client_handle;
    }
    const std::string url = endpoint_url();
    client_->connect(url);
    if (!client_->connected()) {
        switch (client_->error_state()) {
        case client_error::endpoints_not_obtainable: return -4;
        case client_error::no_user_token_policy: return -9;
        case client_error::user_name_required: return -8;
        case client_error::access_denied: return -10;
        default: return -1;
        }
    }
    discover_nodes(nodes_);
    // A fresh open accepts the nodes as they are now, so an earlier mismatch no longer blocks
    // sending.
    failure_.clear();
    ++open_count_;
    device_id_ = int32_t(*port_id);
    if (interface_type && (*interface_type == 0 || *interface_type == 1)) *interface_type = own_type;
    notify_server(device_event::opened, client_handle, 0, 0);
    notify_server(device_event::identifier_text, client_handle, intptr_t(serial_number_.c_str()), 0);
    notify_server(device_event::version_text, client_handle, intptr_t(software_version_.c_str()), 0);
    // url is a local string, so the address passed here is valid only until this method returns.
    notify_server(device_event::address_text, client_handle, intptr_t(url.c_str()), 0);
    return client_handle;
}

// Returns 1 when the last client has gone and the session was ended, 0 while others remain.
int32_t phoenix_opc_ua::ClosePort(int32_t client_handle)
{
    --open_count_;
    if (open_count_ > 0) {
        notify_server(device_event::client_closed, client_handle, 0, 0);
        return 0;
    }
    // A close without a matching open would leave the count negative, and the next open would then
    // not count as open.
    open_count_ = 0;
    notify_server(device_event::last_client_closed, client_handle, 0, 0);
    if (client_->connected()) client_->close_session();
    return 1;
}

// Answers a query inside the request block: the feature id is at offset 12, parameters and reply
// start at 16. Returns the reply's length in bytes, or 0 when the feature is unknown or cannot be
// given.
int32_t phoenix_opc_ua::GetDeviceFeatures(int32_t, ipc_message& block, int32_t)
{
    const uint16_t id = block.get<uint16_t>(12);
    auto text_feature = [&](const std::string& text) {
        std::memset(block.data() + 16, 0, 4080);
        put_text(block, 16, text, feature_text_room);
        return 4080;
    };
    switch (id) {
    case 1:
        std::memset(block.data() + 18, 0, protocol::ipc_block_size - 18);
        block.put<uint16_t>(16, port_);
        // Two bytes of port, up to 4077 of host and a closing NUL make 4080. A longer host is
        // refused rather than cut.
        if (host_.size() > 4077) return 0;
        put_text(block, 18, host_, 4077);
        return 4080;
    case 2: return text_feature(product_name_);
    case 3: return text_feature(software_version_);
    case 4: return text_feature(build_number_);
    case 5: return text_feature(manufacturer_);
    case 8: return text_feature(serial_number_);
    case 6: block.put<int32_t>(16, int32_t(nodes_.size())); return 4;
    case 7: {
        const uint16_t index = block.get<uint16_t>(16);
        // Index and length are checked before the block is cleared, so a refused request is left
        // unchanged.
        if (index >= nodes_.size() || nodes_[index].base_name.size() >= 4076) return 0;
        std::memset(block.data() + 16, 0, 4080);
        block.put<int16_t>(16, nodes_[index].server_version);
        block.put<uint16_t>(18, nodes_[index].namespace_index);
        put_text(block, 20, nodes_[index].base_name, 4075);
        return 4080;
    }
    case 9: {
        // Request and reply share the bytes, so the parameters are copied out first. Bytes 16 to
        // 19 are not cleared later and stay in the reply.
        const uint16_t ns = block.get<uint16_t>(16);
        const uint8_t kind = block.bytes[18];
        const uint8_t expected = block.bytes[19];
        node_id node;
        if (kind == 0) {
            // The numeric id is two bytes, high byte first: 0x08 0xCF gives 2255.
            node = node_id::num(ns, uint32_t(block.bytes[20]) << 8 | block.bytes[21]);
        } else if (kind == 1) {
            const char* text = reinterpret_cast<const char*>(block.data() + 20);
            // The search for the NUL is limited to the block, so an unterminated name cannot run
            // past its end.
            node = node_id::str(ns, std::string(text, strnlen(text, protocol::ipc_block_size - 20)));
        } else {
            return 0;
        }
        data_value v;
        // The caller names the type it expects, and the value must match exactly; nothing is
        // converted, and arrays are refused.
        if (!status::is_good(client_->read_value(node, v)) || v.value.type != expected || v.value.is_array) return 0;
        std::memset(block.data() + 20, 0, protocol::ipc_block_size - 20);
        switch (expected) {
        case type_id::boolean: {
            bool b = false;
            v.value.get_bool(b);
            block.bytes[20] = b ? 1 : 0;
            return 4080;
        }
        case type_id::int32:
        case type_id::uint32: {
            int64_t s = 0;
            uint64_t u = 0;
            const uint32_t value = expected == type_id::int32 ? (v.value.get_int(s), uint32_t(s)) : (v.value.get_uint(u), uint32_t(u));
            // Written high byte first whatever the host's order: 0x01020304 becomes 01 02 03 04 at
            // bytes 20 to 23.
            for (int i = 0; i < 4; ++i) block.bytes[20 + i] = uint8_t(value >> (24 - 8 * i));
            return 4080;
        }
        case type_id::string:
        case type_id::localized_text: {
            std::string text;
            if (!v.value.get_text(text) || text.size() >= 4075) return 0;
            put_text(block, 20, text, 4074);
            return 4080;
        }
        default: return 0;
        }
    }
    case 10:
        block.put<uint16_t>(16, devices_namespace_);
        block.put<uint16_t>(18, data_space_namespace_);
        return 4;
    default: return 0;
    }
}

// Builds the device from the raw parameters of an open request, without contacting the PLC. Port
// bytes E8 12 give 0x12E8, that is 4840.
std::unique_ptr<TemplateDevice> make_phoenix_opc_ua(const protocol::open_request& request)
{
    // bytes 0..1 the port (little-endian), then host, user and password,
    // each NUL-terminated, within the open request's parameter bytes.
    constexpr size_t room = protocol::open_request_length - protocol::open_parameters_offset;
    const uint8_t* p = request.parameters;
    const uint16_t port = uint16_t(p[0] | p[1] << 8);
    std::string texts[3];
    size_t at = 2;
    for (std::string& text : texts) {
        const size_t start = at;
        while (at < room && p[at] != 0) ++at;
        // The text that ran into the end stays empty, and so do those after it, so a cut-off
        // password is not taken for a whole one.
        if (at >= room) break;  // unterminated: not a text of the request
        text.assign(reinterpret_cast<const char*>(p + start), at - start);
        // Steps over the NUL; two NULs in a row therefore give an empty text, which is how a user
        // name is left out.
        ++at;
    }
    return std::make_unique<phoenix_opc_ua>(texts[0], port, texts[1], texts[2], platform::executable_folder());
}

// Ties the interface type to its factory; it has to run before a port of this type can be created
// through the registration.
void register_opcua_transports()
{
    register_interface_kind(int32_t(protocol::interface_type::plc_opc_ua), make_phoenix_opc_ua);
}

}  // namespace server
