/*
 * Decides what the interface selection shows and which port id and interface type it yields,
 * without touching a widget. A port id is sorted into a category by its number range, and a table
 * turns the category into a radio, visible fields and labels. set_up() must run first, to fill the
 * lists and load the registry settings. Choices then go through show_port(), which probes COM and
 * USB ids at once, while network and cloud ids are looked up only in confirm(). That call also
 * saves the settings, which setup_data() then hands out in UTF-8.
 */
#include "access_library/dialogs/select_com_model.h"

#include <fmt/format.h>
#include <fmt/xchar.h>

#include <algorithm>
#include <array>
#include <cwchar>

#include "access_library/core/library_core.h"
#include "access_library/dialogs/interface_names.h"
#include "common/text/text.h"

namespace ostrevan {
namespace {

struct category_view {
    port_category category;
    radio_choice radio;
    unsigned fields;
    int address_label;  // library text entry, or -1 to leave the label alone
    int second_label;
    int kind;  // network-kind entry, or -1
};

// Rows are found by category, not by position, but the row for other must stay last, since
// view_of() falls back to the last one.
constexpr std::array<category_view, 8> category_views{{
    {port_category::com, radio_choice::com, 0, -1, -1, -1},
    {port_category::usb, radio_choice::usb, 0, -1, -1, -1},
    {port_category::tcp_gateway, radio_choice::network, field_address_label | field_address | field_address_search, 19,
     -1, kind_tcp_gateway},
    {port_category::mm_gateway, radio_choice::network,
     field_address_label | field_address | field_second_label | field_second | field_function, 19, 20,
     kind_mm_gateway},
    {port_category::opc_ua, radio_choice::network,
     field_address_label | field_address | field_address_search | field_second_label | field_second, 23, 24,
     kind_opc_ua},
    {port_category::display, radio_choice::network, field_address_label | field_address | field_address_search, 25,
     -1, kind_display},
    {port_category::cloud, radio_choice::cloud, field_second_label | field_device | field_device_search, -1, 26, -1},
    {port_category::other, radio_choice::com, 0, -1, -1, -1},
}};

const category_view& view_of(port_category category) {
    for (const category_view& view : category_views)
        if (view.category == category) return view;
    return category_views.back();
}

bool is_network(port_category category) {
    return category == port_category::tcp_gateway || category == port_category::mm_gateway ||
           category == port_category::opc_ua || category == port_category::display;
}

// Unsigned subtraction lets one comparison cover both ends, as an id below the base wraps to a
// huge value. For base 0x1000000, id 0x1000FFF gives 4095 and is in; 0x1001000 gives 4096 and is
// out.
bool in_block(int32_t port, uint32_t base) { return static_cast<uint32_t>(port) - base < 4096; }

// Accepts 1 to 255 and 0x400 to 0xFFFFFF. Id 0 wraps and fails, 256 to 1023 lie between the
// ranges, and the network and cloud blocks start at 0x1000000, so their ids are never probed.
bool probe_allowed(int32_t port) {
    const uint32_t id = static_cast<uint32_t>(port);
    return id - 1 < 255 || id - 1024 < 0xFFFC00;
}

// The last two parts have one digit each: 123 gives 1.2.3 and 1234 gives 12.3.4.
std::wstring version_text(int32_t version) {
    return fmt::format(L"{:d}.{:d}.{:d}", version / 100, (version % 100) / 10, version % 10);
}

std::wstring settings_key(const wchar_t* sub_key) { return std::wstring(braxmoor_key) + L"\\" + sub_key; }

// Closes the key at the end of the enclosing block. Copying is off because two guards would close
// the same handle.
class registry_key_guard {
public:
    registry_key_guard(const wchar_t* sub_key, uint32_t access) : key_(open_registry_key(settings_key(sub_key), access)) {}
    ~registry_key_guard() {
        if (key_) platform::RegCloseKey(key_);
    }
    registry_key_guard(const registry_key_guard&) = delete;
    registry_key_guard& operator=(const registry_key_guard&) = delete;
    platform::HKEY get() const { return key_; }

private:
    platform::HKEY key_;
};

constexpr uint32_t write_access = platform::KEY_READ | platform::KEY_WRITE;

}  // namespace

// The order matters for 1 to 255: such an id is USB when the caller found it in the USB list, and
// COM only after that check has failed. Id 0, 256 to 1023 and negative ids match no range and end
// as other.
port_category category_of_port(int32_t port_id, bool usb_list_has_com) {
    const uint32_t id = static_cast<uint32_t>(port_id);
    if (id - 1 < 255 && usb_list_has_com) return port_category::usb;
    if (id - 1024 < 0xFFFC00) return port_category::usb;
    if (in_block(port_id, 0x1000000)) return port_category::mm_gateway;
    if (in_block(port_id, 0x2000000)) return port_category::tcp_gateway;
    if (in_block(port_id, 0x1001000)) return port_category::opc_ua;
    if (in_block(port_id, 0x3000000)) return port_category::display;
    if (in_block(port_id, 0x4000000)) return port_category::cloud;
    if (id - 1 < 255) return port_category::com;
    return port_category::other;
}

int combo_state::find(int32_t data) const {
    for (size_t i = 0; i < entries.size(); ++i)
        if (entries[i].data == data) return static_cast<int>(i);
    return -1;
}

// Null when nothing is selected. The pointer refers into entries, so it must not be kept across a
// refill of the list.
const combo_entry* combo_state::current() const {
    if (selected < 0 || selected >= static_cast<int>(entries.size())) return nullptr;
    return &entries[static_cast<size_t>(selected)];
}

// Reads the groups with a default for each value. The sub-key names are the block bases in
// hexadecimal, and each inner block closes its key before the next is opened.
void selection_settings::load() {
    {
        registry_key_guard key(L"1000000", platform::KEY_READ);
        mm_address = read_registry_string(key.get(), L"IP-Address", L"192.168.0.5");
        mm_task = read_registry_string(key.get(), L"Task Name", L"DALI1");
        mm_function = read_registry_string(key.get(), L"Function Name", default_mm_function_name);
    }
    {
        registry_key_guard key(L"2000000", platform::KEY_READ);
        gateway_address = read_registry_string(key.get(), L"IP-Address", L"192.168.0.5");
    }
    {
        registry_key_guard key(L"1001000", platform::KEY_READ);
        opc_address = wstring_to_utf8(read_registry_string(key.get(), L"address", L"192.168.0.2"));
        opc_port = static_cast<uint16_t>(read_registry_dword(key.get(), L"port", 4840));
    }
    {
        registry_key_guard key(L"3000000", platform::KEY_READ);
        display_url = wstring_to_utf8(read_registry_string(key.get(), L"url", L"192.168.0.1"));
    }
    {
        registry_key_guard key(L"4000000", platform::KEY_READ);
        cloud_device = wstring_to_utf8(read_registry_string(key.get(), L"device", L""));
    }
}

// Writes all the groups, not just the confirmed kind; the others are written with the values this
// object holds, so load() should have run before.
void selection_settings::save() const {
    {
        registry_key_guard key(L"1000000", write_access);
        write_registry_string(key.get(), L"IP-Address", mm_address);
        write_registry_string(key.get(), L"Task Name", mm_task);
        write_registry_string(key.get(), L"Function Name", mm_function);
    }
    {
        registry_key_guard key(L"2000000", write_access);
        write_registry_string(key.get(), L"IP-Address", gateway_address);
    }
    {
        registry_key_guard key(L"1001000", write_access);
        write_registry_string(key.get(), L"address", utf8_to_wstring(opc_address));
        write_registry_dword(key.get(), L"port", opc_port);
    }
    {
        registry_key_guard key(L"3000000", write_access);
        write_registry_string(key.get(), L"url", utf8_to_wstring(display_url));
    }
    {
        registry_key_guard key(L"4000000", write_access);
        write_registry_string(key.get(), L"device", utf8_to_wstring(cloud_device));
    }
}

select_com_model::select_com_model(port_access ports) : ports_(std::move(ports)) {}

bool select_com_model::usb_list_has(int32_t port) const { return usb_list.find(port) >= 0; }

// Needs usb_list to be filled, since a number from 1 to 255 counts as USB when it is listed there:
// with 7 in that list port 7 is USB, otherwise COM.
port_category select_com_model::current_category(int32_t port) const {
    return category_of_port(port, static_cast<uint32_t>(port) - 1 < 255 && usb_list_has(port));
}

// The order follows from what each step reads: the USB list decides the category, the settings
// fill the fields, and show_category() may replace the default labels, so it runs after all of
// these.
void select_com_model::set_up(const std::vector<usb_serial_interface>& usb_serial,
                              const std::vector<com_port_info>& com_ports) {
    usb_list.entries.clear();
    for (const usb_serial_interface& usb : usb_serial) usb_list.entries.push_back({usb.text, usb.com_number});
    // Ports of the block from 1024 follow the serial ones. The label shows the id less 1280, so
    // port 1285 reads SN5.
    for (int32_t port : list_ports_in_block(ports_, 1024))
        usb_list.entries.push_back({fmt::format(L"DALI USB: SN{:d}", port - 1280), port});

    usb_list.enabled = !usb_list.entries.empty();
    if (!usb_list.entries.empty()) {
        const int match = usb_list.find(port_id);
        usb_list.selected = match >= 0 ? match : 0;
        // Only the default id means "the first USB interface"; an id the
        // caller chose stays, so that OK without a new choice returns it.
        if (port_id == 1024) port_id = usb_list.entries[static_cast<size_t>(usb_list.selected)].data;
    }

    com_list.entries.clear();
    com_list.selected = -1;
    for (const com_port_info& com : com_ports) {
        // A port already offered in the USB list is left out here, so that its number does not
        // appear under both radios.
        const bool usb_serial_port = std::any_of(usb_serial.begin(), usb_serial.end(),
                                                 [&](const usb_serial_interface& u) { return u.com_number == com.number; });
        if (!usb_serial_port)
            com_list.entries.push_back({fmt::format(L"(COM-{}) {}", com.number, com.description), com.number});
    }
    // A COM id that is not in this list, for instance one listed under USB, leaves nothing
    // selected; an id outside 1 to 255 preselects the first port.
    if (static_cast<uint32_t>(port_id) - 1 < 255)
        com_list.selected = com_list.find(port_id);
    else if (!com_list.entries.empty())
        com_list.selected = 0;

    // show_category() stores a kind value directly in selected, so each kind constant must equal
    // the index of its entry here.
    kind_list.entries = {{L"DALI Hollin", kind_tcp_gateway},
                         {L"Phoenix Contact DALI MM", kind_mm_gateway},
                         {L"Phoenix Contact PLCnext", kind_opc_ua},
                         {display_gateway_kind_text, kind_display}};
    kind_list.selected = -1;

    if (const int32_t version = ports_.dll_version(1); version > 0)
        library_version_text = L"Ostrevan.dll: " + version_text(version);
    if (const int32_t version = ports_.dll_version(256); version > 0)
        server_version_text = L"Braxmoor: " + version_text(version);

    address_label_entry = 19;
    second_label_entry = 20;

    settings.load();

    const port_category category = current_category(port_id);
    show_category(category);
    switch (category) {
    case port_category::tcp_gateway:
        // The shown values remember what the dialog opened with; confirm() compares them with the
        // entered ones to decide whether an open handle is to be closed.
        address_field = shown_address = settings.gateway_address;
        break;
    case port_category::mm_gateway:
        address_field = shown_address = settings.mm_address;
        second_field = shown_task = settings.mm_task;
        function_field = shown_function = settings.mm_function;
        break;
    case port_category::opc_ua:
        address_field = shown_address = utf8_to_wstring(settings.opc_address);
        second_field = std::to_wstring(settings.opc_port);
        break;
    case port_category::display:
        address_field = shown_address = utf8_to_wstring(settings.display_url);
        break;
    default:
        break;
    }
    detected_text = category == port_category::com ? utf8_to_wstring(interface_name(interface_type)) : L" ";
}

// Switches the view to a category. A -1 in the row leaves that label or kind as it was, so going
// to COM and back keeps the chosen network kind.
void select_com_model::show_category(port_category category) {
    const category_view& view = view_of(category);
    checked = view.radio;
    visible_fields = view.fields;
    if (view.address_label >= 0) address_label_entry = view.address_label;
    if (view.second_label >= 0) second_label_entry = view.second_label;
    if (view.kind >= 0) kind_list.selected = view.kind;
    if (category == port_category::usb) usb_list.selected = usb_list.find(port_id);
    if (category == port_category::cloud) device_field = utf8_to_wstring(settings.cloud_device);
    usb_list.enabled = category == port_category::usb && !usb_list.entries.empty();
    // A port of no category (a caller with no port yet) shows the COM radio:
    // its list is then the one to choose from, not a list greyed under it.
    com_list.enabled = view.radio == radio_choice::com;
    kind_list.enabled = is_network(category);
    device_read_only = category == port_category::cloud;
}

void select_com_model::show_port(int32_t port, bool probe) {
    const port_category category = current_category(port);
    show_category(category);
    // show_category() looked up port_id, which is still the previous port before the probe below,
    // so the entry is selected again by the new id.
    if (category == port_category::usb) usb_list.selected = usb_list.find(port);
    // The probe sets interface_type, so it comes before the text that names it. For network and
    // cloud ids it returns at once, and port_id keeps its old value until confirm().
    if (probe || open_handle <= 0) probe_port(port);
    detected_text = category == port_category::com ? utf8_to_wstring(interface_name(interface_type)) : L" ";
}

void select_com_model::close_open_handle() {
    ports_.close_port(open_handle);
    open_handle = 0;
}

// Opens the port to learn what is attached and returns the interface type, or the zero or negative
// open result on failure. An id that may not be probed gives 0 and changes nothing.
int32_t select_com_model::probe_port(int32_t port) {
    if (!probe_allowed(port)) return 0;
    if (open_handle > 0) {
        close_open_handle();
        port_id = 0;
        interface_type = 1;
    }
    uint32_t probed = static_cast<uint32_t>(port);
    uint32_t setup = 0;  // type 0: the server only reports what is attached
    // Both values go in by address and are read back on success, so port_id follows any change the
    // call makes to the requested id.
    const int32_t result = ports_.open_port(&probed, &setup, 0);
    if (result > 0) {
        port_id = static_cast<int32_t>(probed);
        interface_type = static_cast<int32_t>(setup);
        return interface_type;
    }
    // Clearing port_id keeps the previous port from being returned for a choice that could not be
    // opened.
    open_handle = 0;
    port_id = 0;
    interface_type = 0;
    return result;
}

// With no usable selection COM 1 is tried; if it is not listed either, the list shows no
// selection.
void select_com_model::com_chosen() {
    const combo_entry* entry = com_list.current();
    int32_t port = entry ? entry->data : 0;
    if (port <= 0) {
        com_list.selected = com_list.find(1);
        port = 1;
    }
    show_port(port, true);
}

void select_com_model::usb_chosen() {
    const combo_entry* entry = usb_list.current();
    show_port(entry ? entry->data : 1024, true);
}

void select_com_model::network_clicked() {
    if (kind_list.selected < 0 && !kind_list.entries.empty()) kind_list.selected = 0;
    network_kind_changed();
}

// Refills the fields from the settings, which replaces typed text that was not confirmed. The
// block base passed to show_port() serves to pick the category.
void select_com_model::network_kind_changed() {
    const combo_entry* entry = kind_list.current();
    if (!entry) return;
    switch (entry->data) {
    case kind_tcp_gateway:
        address_field = settings.gateway_address;
        show_port(0x2000000, true);
        break;
    case kind_mm_gateway:
        address_field = settings.mm_address;
        second_field = settings.mm_task;
        function_field = settings.mm_function;
        show_port(0x1000000, true);
        break;
    case kind_opc_ua:
        address_field = utf8_to_wstring(settings.opc_address);
        second_field = std::to_wstring(settings.opc_port);
        show_port(0x1001000, true);
        break;
    case kind_display:
        address_field = utf8_to_wstring(settings.display_url);
        show_port(0x3000000, false);
        break;
    default:
        break;
    }
}

void select_com_model::cloud_clicked() { show_port(0x4000000, true); }

address_search select_com_model::address_search_action() const {
    if (checked != radio_choice::network) return address_search::none;
    const combo_entry* entry = kind_list.current();
    const int32_t kind = entry ? entry->data : -1;
    if (kind == kind_opc_ua) return address_search::plc_node_list;
    if (kind == kind_display) return address_search::display_discovery;
    return address_search::gateway_discovery;
}

void select_com_model::address_found(const std::wstring& text) {
    if (!text.empty()) address_field = text;
}

// Without a device the user and token are ignored too, so those of an earlier search are not
// replaced on their own.
void select_com_model::device_found(const std::wstring& device, const std::wstring& user, const std::string& token) {
    if (device.empty()) return;
    device_field = device;
    cloud_user = user;
    cloud_token = token;
}

// Turns the entered values into a port id and interface type. For COM and USB nothing is left to
// do, since port_id already holds the caller's value or that of set_up() or the last probe. Only
// the TCP gateway can refuse, and it does so before anything is stored or saved.
confirm_result select_com_model::confirm() {
    const combo_entry* kind = kind_list.current();
    if (checked == radio_choice::cloud) {
        settings.cloud_device = wstring_to_utf8(device_field);
        interface_type = 21;
        settings.save();
        port_id = find_cloud_port(ports_, settings.cloud_device);
        return confirm_result::close;
    }
    if (checked != radio_choice::network || !kind) return confirm_result::close;

    switch (kind->data) {
    case kind_tcp_gateway: {
        const auto address = parse_ipv4(wstring_to_utf8(address_field));
        if (!address) return confirm_result::invalid_address;
        settings.gateway_address = address_field;
        settings.save();
        if (shown_address != settings.gateway_address && open_handle > 0) close_open_handle();
        port_id = find_tcp_gateway_port(ports_, *address);
        interface_type = 16;
        break;
    }
    case kind_mm_gateway:
        settings.mm_address = address_field;
        settings.mm_task = second_field;
        settings.mm_function = function_field;
        settings.save();
        if ((shown_address != settings.mm_address || shown_task != settings.mm_task ||
             shown_function != settings.mm_function) &&
            open_handle > 0)
            close_open_handle();
        port_id = find_mm_gateway_port(ports_, wstring_to_utf8(settings.mm_address), wstring_to_utf8(settings.mm_task),
                                       wstring_to_utf8(settings.mm_function));
        interface_type = 15;
        break;
    case kind_opc_ua:
        settings.opc_address = wstring_to_utf8(address_field);
        // Parsing stops at the first character that is no digit, and text without a leading number
        // gives 0. The cast keeps the low 16 bits: 70000 becomes 4464.
        settings.opc_port = static_cast<uint16_t>(std::wcstoul(second_field.c_str(), nullptr, 10));
        settings.save();
        if (shown_address != utf8_to_wstring(settings.opc_address) && open_handle > 0) close_open_handle();
        port_id = find_opc_ua_port(ports_, settings.opc_address, settings.opc_port);
        interface_type = 17;
        break;
    case kind_display:
        settings.display_url = wstring_to_utf8(address_field);
        interface_type = 18;
        settings.save();
        port_id = find_display_port(ports_, settings.display_url);
        break;
    default:
        break;
    }
    return confirm_result::close;
}

// clear() by itself need not erase the characters. They are zeroed first, through a volatile
// pointer so that the compiler cannot drop writes that nobody reads.
void wipe_secret(std::string& secret) {
    volatile char* bytes = secret.data();
    for (size_t i = 0; i < secret.size(); ++i) bytes[i] = 0;
    secret.clear();
}

void select_com_model::forget_secrets() { wipe_secret(cloud_token); }

// Fills every group, whatever the interface type. The token is copied, so this must run before
// forget_secrets(), and the caller then has a copy of its own to wipe.
interface_setup select_com_model::setup_data() const {
    interface_setup setup;
    setup.interface_type = interface_type;
    setup.mm_address = wstring_to_utf8(settings.mm_address);
    setup.mm_task = wstring_to_utf8(settings.mm_task);
    setup.mm_function = wstring_to_utf8(settings.mm_function);
    setup.gateway_address = wstring_to_utf8(settings.gateway_address);
    setup.opc_address = settings.opc_address;
    setup.opc_port = settings.opc_port;
    setup.display_url = settings.display_url;
    setup.cloud_device = settings.cloud_device;
    setup.cloud_user = wstring_to_utf8(cloud_user);
    setup.cloud_token = cloud_token;
    return setup;
}

}  // namespace ostrevan
