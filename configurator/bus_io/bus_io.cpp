/*
 * Finds out which DALI interface stands behind a network and reads or switches what it offers.
 * DALIBusIO::read_device makes sure the node has bus settings, then read_interface chooses a
 * reader by node kind, port number and interface type. The readers store values in the node and
 * the settings together with validity bits, which later calls use to tell a read value from a
 * default. Captions, bus power, power-up mode, measurement and flash formatting start from the
 * same node kinds and ports. What the application knows, such as gateways or message boxes, comes
 * in through hooks that may be empty.
 */
#include "configurator/bus_io/bus_io.h"

#include <algorithm>
#include <bit>
#include <exception>
#include <mutex>

#include <fmt/format.h>
#include <fmt/xchar.h>

#include "common/protocol/kirt_packet.h"
#include "common/text/text.h"
#include "configurator/bus/braxmoor.h"
#include "configurator/bus_io/interface_requests.h"
#include "configurator/model/dali_network.h"
#include "platform/logging/logger.h"

namespace req = interface_requests;

namespace {

std::mutex settings_lock;
// The object behind this pointer is const and gets replaced as a whole, so the lock is needed just
// for copying or exchanging the pointer, not while the settings are being used.
std::shared_ptr<const bus_io_build_settings> settings_in_force = std::make_shared<bus_io_build_settings>();

// Big-endian: 00 01 02 03 gives 0x00010203. There is no length check here, so the caller must have
// made sure of four bytes.
uint32_t be32(std::span<const uint8_t> b)
{
    return uint32_t{b[0]} << 24 | uint32_t{b[1]} << 16 | uint32_t{b[2]} << 8 | b[3];
}

bool is_power_supply_product(uint8_t code) { return code == 0x32 || code == 0x7E; }

// Sets a node field and its validity bit in one go.
template <class T, class V>
void set_node(CDALIDevice& node, T& field, V value, uint32_t bit)
{
    // The value is narrowed to the field's type, so callers mask it first where only some bits
    // count, as the build number does with 0xFF.
    field = static_cast<T>(value);
    node.set_valid(bit);
}

// The KIRT identification's second request pair; false when its first
// answer is missing or not the expected one.
bool kirt_identify_second(interface_port& port, CDALIDevice& node, DALIBusSettings& s)
{
    // The return value tells whether the interface answered the first request as expected, not
    // whether a product code was found: a second answer shorter than 11 bytes leaves the node as
    // it was and still gives true.
    const auto first = generic_exchange(port, protocol::build_kirt_packet(0x0C));
    if (first.size() < 2 || first[1] != 0x0A) return false;
    const uint8_t zero[] = {0x00};
    const auto second = generic_exchange(port, protocol::build_kirt_packet(0x14, zero));
    if (second.size() >= 11) {
        set_node(node, node.product_code, second[9], device_valid::product_code);
        if (is_power_supply_product(second[9])) {
            node.type = 480;
            s.parameters[bus_settings_cell::bus_power_supply].reset();  // ask the interface again
        }
    }
    return true;
}

void kirt_identify(interface_port& port, CDALIDevice& node, DALIBusSettings& s)
{
    // An answer of at least 8 bytes settles the identification with the product code in byte 6. A
    // shorter or missing one leads to the second request pair, whose result is dropped because the
    // caller goes on reading either way.
    const auto answer = generic_exchange(port, protocol::build_kirt_packet(0x01));
    if (answer.size() >= 8) {
        set_node(node, node.product_code, answer[6], device_valid::product_code);
        if (is_power_supply_product(answer[6])) {
            node.type = 458;
            // Empties the cached capability, so that has_bus_power_supply_cached asks again
            // instead of repeating an answer kept before the product was known.
            s.parameters[bus_settings_cell::bus_power_supply].reset();
        }
        return;
    }
    kirt_identify_second(port, node, s);
}

// Feature block 4: fixed-size items are taken while they fit; one that does
// not is skipped and the cursor stays.
void apply_production_record(CDALIDevice& node, std::span<const uint8_t> r)
{
    size_t at = 0;
    // The subtraction cannot wrap, because the cursor moves by sizes that were found to fit or
    // were cut to the rest, and so stays within the record.
    auto fits = [&](size_t n) { return r.size() - at >= n; };
    if (fits(8)) {
        node.ident_high = be32(r.subspan(at));
        node.ident_low = be32(r.subspan(at + 4));
        node.set_valid(device_valid::ident);
        at += 8;
    }
    // With a record of 10 bytes, the ident takes 8; neither the GTIN nor the article number fits
    // in the 2 left, so these 2 are read as the suffix text.
    if (fits(8)) {
        const uint64_t g = uint64_t{be32(r.subspan(at))} << 32 | be32(r.subspan(at + 4));
        set_node(node, node.gtin, static_cast<int64_t>(g), device_valid::gtin);
        at += 8;
    }
    if (fits(4)) {
        set_node(node, node.article_number, static_cast<int32_t>(be32(r.subspan(at))), device_valid::article_number);
        at += 4;
    }
    const auto text = r.subspan(at);
    node.article_suffix = req::bounded_text(text);
    node.set_valid(device_valid::article_suffix);
    // Steps over the text and the one byte that ends it, but not beyond the record: a text of 3
    // characters moves the cursor by 4, while a text that fills the rest moves it to the end.
    at += std::min(text.size(), node.article_suffix.size() + 1);
    if (fits(4)) {
        // The year is the last of four bytes, shifted by 48: a 4 is stored as 52, the ASCII code
        // of the digit 4.
        set_node(node, node.prod_year, r[at + 3] + 48, device_valid::prod_year);
        at += 4;
    }
    if (fits(4)) {
        set_node(node, node.prod_week, r[at + 3], device_valid::prod_week);
        at += 4;
    }
    if (fits(2)) {
        set_node(node, node.pcb, r[at], device_valid::pcb);
        const uint8_t a = r[at + 1];
        // Small values count from the letter a: 0 becomes 0x61 and 2 becomes 0x63. A byte that is
        // already 0x61 or more is kept.
        set_node(node, node.assembly, a < 0x61 ? a + 0x61 : a, device_valid::assembly);
        at += 2;
    }
    if (fits(1)) node.set_oem_code(r[at] == 1 ? 0xFF01 : 1, true);
}

void read_kirt_interface(interface_port& port, CDALIDevice& node, DALIBusSettings& s)
{
    s.interface_model = 19;
    s.vendor_name = L"Tavrish";
    s.set_valid(bus_settings_valid::interface_model | bus_settings_valid::vendor_name);
    // The general type has to be set before kirt_identify, which replaces it with 458 or 480 when
    // the product code is one with a power supply.
    node.type = 444;
    kirt_identify(port, node, s);
    if (const auto b = read_feature_block(port, 2); b && b->size() >= 4) {
        // The first of the four bytes is ignored: 00 02 05 07 gives firmware 0x0205 and build 7.
        const uint32_t v = be32(*b);
        set_node(node, node.firmware, (v >> 8) & 0xFFFF, device_valid::firmware);
        set_node(node, node.build, v & 0xFF, device_valid::build);
    }
    if (const auto b = read_feature_block(port, 4)) apply_production_record(node, *b);
    node.set_oem_code(1, false);
}

// Register reads of serial interfaces.
std::optional<uint16_t> read_register(interface_port& port, uint8_t reg)
{
    return req::register_value(generic_exchange(port, req::register_request(reg, 0)), reg);
}

// Fetches a block one byte per exchange, with indexes from 1 to n, as index 0 is what
// read_register uses for the plain register. One missing byte gives up the whole block, so callers
// never store a value made of partial data.
std::optional<std::vector<uint8_t>> read_register_block(interface_port& port, uint8_t reg, size_t n)
{
    std::vector<uint8_t> out;
    for (size_t i = 0; i < n; ++i) {
        const auto index = static_cast<uint8_t>(i + 1);
        const auto b = req::register_block_byte(generic_exchange(port, req::register_request(reg, index)), reg, index);
        if (!b) return std::nullopt;
        out.push_back(*b);
    }
    return out;
}

io_results_t read_serial_interface(interface_port& port, CDALIDevice& node, DALIBusSettings& s)
{
    s.interface_model = 2;
    s.set_valid(bus_settings_valid::interface_model);
    node.type = 392;
    // This register alone decides between read_done and read_failed at the end. If the article
    // number, suffix or ident cannot be read, that field and its validity bit stay as they were
    // and the read goes on.
    const auto firmware = read_register(port, 1);
    if (firmware) {
        set_node(node, node.firmware, *firmware, device_valid::firmware);
        if (const auto build = read_register(port, 2)) set_node(node, node.build, *build & 0xFF, device_valid::build);
    }
    if (const auto b = read_register_block(port, 4, 4))
        set_node(node, node.article_number, static_cast<int32_t>(be32(*b)), device_valid::article_number);
    if (const auto b = read_register_block(port, 5, 17)) {
        node.article_suffix = req::bounded_text(*b);
        node.set_valid(device_valid::article_suffix);
    }
    if (const auto b = read_register_block(port, 7, 8)) {
        node.ident_high = be32(*b);
        node.ident_low = be32(std::span(*b).subspan(4));
        node.set_valid(device_valid::ident);
    }
    node.set_oem_code(1, false);
    s.vendor_name = L"Tavrish";
    s.set_valid(bus_settings_valid::vendor_name);
    return firmware ? DALIBusIO::read_done : DALIBusIO::read_failed;
}

// What a recognised name stands for. Several entries may share a model, as 5 and 6 do with model
// 7. With a null vendor, read_usb_interface goes on to ask the interface for the vendor name if
// none is known.
struct usb_model {
    int32_t model;
    int32_t type;
    const wchar_t* vendor;  // null: unchanged
};

// By entry 1..16 of the model names.
constexpr usb_model usb_models[16] = {
    {3, 393, nullptr},  {4, 394, nullptr},  {5, 395, nullptr},        {6, 396, nullptr},
    {7, 397, nullptr},  {7, 397, nullptr},  {8, 398, nullptr},        {9, 399, nullptr},
    {13, 410, L"Didiru"}, {14, 418, L"ZEDI"}, {15, 419, L"ZEDI"},     {15, 419, L"ZEDI"},
    {18, 425, nullptr}, {16, 423, L"DEDAVI GmbH"}, {17, 424, L"DEDAVI GmbH"}, {12, 397, nullptr},
};
// The first match ends the search, so the order matters when two entries are configured with the
// same name: entry 3 then wins over entry 2.
constexpr int usb_compare_order[16] = {1, 3, 2, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};

void apply_usb_model(int entry, CDALIDevice& node, DALIBusSettings& s)
{
    // Entries count from 1 and must lie in 1..16: entry 9 is usb_models[8], with model 13 and type
    // 410.
    const usb_model& m = usb_models[entry - 1];
    s.interface_model = m.model;
    s.set_valid(bus_settings_valid::interface_model);
    node.type = m.type;
    if (m.vendor) {
        s.vendor_name = m.vendor;
        s.set_valid(bus_settings_valid::vendor_name);
    }
}

void read_usb_name(interface_port& port, CDALIDevice& node, DALIBusSettings& s)
{
    const auto block = read_feature_block(port, 1);
    if (!block) return;
    const std::string name = req::bounded_text(*block);
    s.interface_name = utf8_to_wstring_counted(name);
    s.set_valid(bus_settings_valid::interface_name);
    const auto settings = current_bus_io_settings();
    // A reference into the snapshot; the shared pointer above keeps it alive even if another
    // thread puts new settings in force meanwhile.
    const auto& names = settings->interface_model_names;
    int matched = 0;
    for (int entry : usb_compare_order) {
        // Entries without a configured name are passed over; otherwise an interface that reports
        // an empty name would match the first of them.
        if (!names[entry - 1].empty() && names[entry - 1] == name) {
            matched = entry;
            break;
        }
    }
    // An unknown name is still kept as the interface name, but model and type are left alone.
    if (matched == 0) return;
    apply_usb_model(matched, node, s);
    const int serial = port.serial();
    // Only entry 1 is refined by serial number, since its name alone does not tell the variants
    // apart; -1 means there is no serial number.
    if (matched != 1 || serial == -1) return;
    auto become = [&](int entry) {
        s.interface_name = utf8_to_wstring_counted(names[entry - 1]);
        apply_usb_model(entry, node, s);
    };
    // The ranges do not overlap, so at most one change applies. Serial 115000 becomes entry 3,
    // with model 5 and type 395.
    if (serial >= 110000 && serial <= 119999) become(3);
    if (serial >= 13053 && serial <= 13553) {
        become(8);
        // Part of the entry 8 range also gets a vendor and OEM code of its own: serial 13100 does,
        // 13200 stays a plain entry 8. This has to follow become(8), which sets the model and
        // type.
        if ((serial >= 13087 && serial <= 13150) || (serial >= 13390 && serial <= 13399)) {
            s.vendor_name = L"Dodez";
            s.set_valid(bus_settings_valid::vendor_name);
            node.set_oem_code(0x402, true);
        }
    }
}

void read_flash_description(interface_port& port, DALIBusSettings& s)
{
    const uint8_t request[] = {req::flash_description_request};
    const auto answer = generic_exchange(port, request);
    if (const auto d = req::parse_flash_description(answer)) {
        s.has_flash = 1;
        s.flash_size = d->size;
        s.flash_description_bytes = d->bytes;
        s.flash_description_words = d->words;
        s.flash_usable = is_flash_usable(port) ? 1 : 0;
    } else {
        s.has_flash = 0;
    }
    // Set in both cases, so that "no flash" is remembered as well and the next read does not ask
    // again. The size fields mean something only while has_flash is 1.
    s.set_valid(bus_settings_valid::flash);
}

void read_usb_interface(interface_port& port, CDALIDevice& node, DALIBusSettings& s)
{
    // Each part is read while its validity bit is missing, so a repeated read fills gaps without
    // asking again for what is known. The name comes before the vendor because a recognised model
    // may already bring the vendor with it.
    if (!s.is_valid(bus_settings_valid::interface_name)) read_usb_name(port, node, s);
    if (!s.is_valid(bus_settings_valid::vendor_name)) {
        if (const auto block = read_feature_block(port, 2)) {
            s.vendor_name = utf8_to_wstring_counted(req::bounded_text(*block));
            s.set_valid(bus_settings_valid::vendor_name);
        }
    }
    using namespace device_valid;
    if (!node.is_valid(firmware | build | pcb | assembly)) {
        const auto version = generic_exchange(port, req::usb_version_request);
        if (version.size() >= 6) {
            // Bytes 3 and 4 are the high and low half: 2 and 5 give 0x0205. The build request is
            // sent only after a usable version answer, and if it fails the firmware is kept
            // without the build, PCB and assembly values.
            set_node(node, node.firmware, version[3] << 8 | version[4], firmware);
            const auto more = generic_exchange(port, req::usb_build_request);
            if (more.size() >= 6) {
                set_node(node, node.build, more[2], build);
                set_node(node, node.pcb, more[3], pcb);
                set_node(node, node.assembly, more[4], assembly);
            }
        } else {
            logging::error("unable to read DALI USB info");
        }
    }
    // The USB serial number serves as ident where none has been read; it fits in the low half, so
    // the high half is zero.
    if (!node.is_valid(ident) && port.serial() != -1) {
        node.ident_low = static_cast<uint32_t>(port.serial());
        node.ident_high = 0;
        node.set_valid(ident);
    }
    if (!s.is_valid(bus_settings_valid::flash)) read_flash_description(port, s);
}

void read_gateway_line(CDALINetwork& line, DALIBusSettings& s)
{
    s.interface_model = 10;
    s.set_valid(bus_settings_valid::interface_model);
    line.type = 402;
    const auto& hook = bus_io_hooks().gateway_line;
    const auto gateway = hook ? hook(line) : std::nullopt;
    // Without a hook or a known gateway the line keeps just its model and type. No port is opened
    // for it: everything further comes from what the application knows of the gateway.
    if (!gateway) return;
    if (gateway->gateway_known) {
        line.ident_low = gateway->ipv4;
        line.ident_high = 0;
        line.set_valid(device_valid::ident);
        set_node(line, line.firmware, gateway->firmware_major << 8 | gateway->firmware_minor, device_valid::firmware);
        set_node(line, line.build, gateway->build, device_valid::build);
        const auto settings = current_bus_io_settings();
        // With no OEM article configured, this comparison is skipped and the standard vendor
        // applies.
        if (settings->oem_gateway_article && gateway->article_number == *settings->oem_gateway_article) {
            s.vendor_name = L"Didiru";
            line.set_oem_code(0x602, true);
        } else {
            s.vendor_name = L"Tavrish";
            line.set_oem_code(1, false);
        }
        s.set_valid(bus_settings_valid::vendor_name);
    }
    if (gateway->line_mask) {
        for (int bit = 0; bit < 4; ++bit) {
            if (*gateway->line_mask >> bit & 1) {
                line.line = static_cast<uint8_t>(bit + 1);
                break;
            }
        }
    }
}

bool is_kirt(int type) { return type == 19 || type == 20; }

std::wstring localized(unsigned id)
{
    const auto& german_ui = network_hooks().german_ui;
    // Without the hook the texts are German. Any id other than virtual_bus gets the text for an
    // unknown bus.
    const bool german = !german_ui || german_ui();
    if (id == bus_io_text::virtual_bus) return german ? L"Virtueller DALI-Bus" : L"Virtual DALI Bus";
    return german ? L"Unbekannter DALI-Bus" : L"Unknown DALI Bus";
}

DALIBusSettings* bus_settings_of(CDALIDevice& node) { return dynamic_cast<DALIBusSettings*>(node.settings.get()); }

}  // namespace

std::shared_ptr<const bus_io_build_settings> current_bus_io_settings()
{
    std::lock_guard guard(settings_lock);
    return settings_in_force;
}

void set_bus_io_settings(bus_io_build_settings settings)
{
    // Built before the lock is taken, which keeps the locked part down to the pointer exchange. A
    // reader that fetched the earlier settings goes on with them until it drops its pointer.
    auto next = std::make_shared<const bus_io_build_settings>(std::move(settings));
    std::lock_guard guard(settings_lock);
    settings_in_force = std::move(next);
}

bus_io_services& bus_io_hooks()
{
    // One set for the whole program, created at first use. The functions here test each hook
    // before calling it, and new callers must do the same.
    static bus_io_services services;
    return services;
}

// Settings of another type count as missing and are replaced. The node owns the result, so the
// pointer is good only as long as the node keeps these settings.
DALIBusSettings* get_or_create_bus_settings(CDALIDevice& node)
{
    if (auto* s = bus_settings_of(node)) return s;
    auto fresh = std::make_shared<DALIBusSettings>();
    node.settings = fresh;
    return fresh.get();
}

bool is_network_production_data_complete(const CDALIDevice& node)
{
    using namespace device_valid;
    return node.is_valid(build | article_number | article_suffix | prod_year | prod_week);
}

namespace {
io_results_t read_interface(CDALINetwork* network, DALIBusSettings& s);
}

io_results_t DALIBusIO::read_device(CDALIDevice& node)
{
    auto* network = dynamic_cast<CDALINetwork*>(&node);
    if (!network) return not_a_network;
    DALIBusSettings& s = *get_or_create_bus_settings(node);
    // Model and validity are copied first because the read changes them in place. Going from model
    // 7 to 8 drops the cached capabilities; a first read, with no model known before, leaves them
    // alone.
    const bool model_known = s.is_valid(bus_settings_valid::interface_model);
    const int32_t model = s.interface_model;
    const io_results_t result = read_interface(network, s);
    // Another interface model behind the network: what was kept of the old
    // one no longer holds.
    if (model_known && s.is_valid(bus_settings_valid::interface_model) && s.interface_model != model)
        forget_interface_capabilities(*network);
    return result;
}

namespace {

io_results_t read_interface(CDALINetwork* network, DALIBusSettings& s)
{
    constexpr auto read_done = DALIBusIO::read_done;
    constexpr auto read_failed = DALIBusIO::read_failed;
    CDALIDevice& node = *network;
    const int kind = network->get_node_kind();
    // Both gateway kinds are settled before a port is asked for, as their data does not come over
    // one.
    if (kind == node_kind::multi_line_gateway) {
        node.type = 401;
        return read_done;
    }
    if (kind == node_kind::gateway_line) {
        read_gateway_line(*network, s);
        return read_done;
    }
    const auto port = network_port(*network);
    if (!port) return read_failed;
    const int p = port->port_id();
    const int t = port->interface_type();
    // Port 0 is recorded as model 0 although the read fails. read_device therefore sees a change
    // from, say, model 7 and drops the cached capabilities of the interface that was there.
    if (p == 0) {
        s.interface_model = 0;
        s.set_valid(bus_settings_valid::interface_model);
        return read_failed;
    }
    if (p >= 1 && p <= 255) {
        // Type 8 is recognised by its type number alone: model and node type are stored without
        // any exchange, and the result is still read_failed.
        if (t == 8) {
            s.interface_model = 1;
            s.set_valid(bus_settings_valid::interface_model);
            node.type = 391;
            return read_failed;
        }
        if (is_kirt(t)) {
            read_kirt_interface(*port, node, s);
            return read_done;
        }
        // This type gets only the second identification pair; its model and node type are not set
        // here, apart from type 480 for a product with a power supply.
        if (t == 22) return kirt_identify_second(*port, node, s) ? read_done : read_failed;
        return read_serial_interface(*port, node, s);
    }
    // USB interfaces have port numbers from 1024 up. Numbers in the gap from 256 to 1023, negative
    // ones and those above 16777215 end in read_failed.
    if (p >= 1024 && p <= 16777215) {
        read_usb_interface(*port, node, s);
        return read_done;
    }
    return read_failed;
}

}  // namespace

std::wstring get_network_caption(const CDALINetwork& network)
{
    const bus_io_services& hooks = bus_io_hooks();
    switch (network.get_node_kind()) {
    case node_kind::gateway_line: {
        const auto identity = hooks.gateway_line ? hooks.gateway_line(network) : std::nullopt;
        if (!identity) return localized(bus_io_text::unknown_bus);
        if (!network.name.empty()) return fmt::format(L"{} - {}", identity->gateway_name, network.name);
        const uint32_t mask = identity->line_mask.value_or(0);
        // Index of the highest set bit, counted from 0. The test for zero is needed because
        // countl_zero(0) is 32 and would give -1.
        const int highest = mask ? 31 - std::countl_zero(mask) : 0;
        return fmt::format(L"{} - DALI {}", identity->gateway_name, highest);
    }
    case node_kind::virtual_bus_network:
        return localized(bus_io_text::virtual_bus);
    case node_kind::plc_bus: {
        const auto controller = hooks.plc_controller_name ? hooks.plc_controller_name(network) : std::nullopt;
        // Two levels of absence, both falling back to the plain network name: no answer from the
        // hook, or an answer that holds no controller name.
        if (!controller || !*controller) return network.name;
        return fmt::format(L"{} - {}", **controller, network.name);
    }
    case node_kind::plc_multi_module_network: {
        const auto modules = hooks.module_identifications ? hooks.module_identifications(network) : std::nullopt;
        if (!modules) return network.name;
        return fmt::format(L"{}: {}.{}.{}", network.name, (*modules)[0], (*modules)[1], (*modules)[2]);
    }
    case node_kind::kirt_websocket_network: {
        const auto address = hooks.websocket_address ? hooks.websocket_address(network) : std::nullopt;
        if (!address) return network.name;
        return fmt::format(L"{} @ {}", network.name, *address);
    }
    case node_kind::kirt_websocket_line: {
        const auto parent = hooks.websocket_network ? hooks.websocket_network(network) : std::nullopt;
        // The two kinds of absence differ here: no answer from the hook makes the bus unknown,
        // while an answer without a parent network still leaves the line's own name to show.
        if (!parent) return localized(bus_io_text::unknown_bus);
        if (!*parent) return network.name;
        return fmt::format(L"{} @ {} - {}", (*parent)->name, (*parent)->address, network.name);
    }
    case node_kind::kirt_cloud_network:
        return network.name;
    default:
        break;
    }
    // Kinds without a case above are named after their interface, which must be a Braxmoor; a null
    // or different interface gives the text for an unknown bus.
    auto* bus = dynamic_cast<Braxmoor*>(network.bus_interface.get());
    if (!bus) return localized(bus_io_text::unknown_bus);
    const int type = bus->cached_interface_type();
    const std::wstring name = utf8_to_wstring_counted(bus->get_interface_name(type));
    if (type != 11) return name;
    return fmt::format(L"{} - S/N {}", name, bus->cached_serial());
}

std::optional<bool> has_bus_power_supply(CDALINetwork& network)
{
    const auto port = network_port(network);
    if (!port) return false;
    const int t = port->interface_type();
    if (is_kirt(t)) {
        const auto block = read_feature_block(*port, 1);
        // No answer at all is no answer, not "none": the network caches it.
        if (!block) return std::nullopt;
        // A block of 19 bytes or more answers directly through bit 0x80 of byte 18. Shorter ones
        // carry no such bit, so the article data has to decide below.
        if (block->size() >= 19) return ((*block)[18] & 0x80) != 0;
        // Article number and suffix are compared below, so they must have been read. If reading
        // them fails the answer stays open, and the cache does not keep it.
        if (!is_network_production_data_complete(network) && DALIBusIO().read_device(network) != DALIBusIO::read_done)
            return std::nullopt;
        const auto settings = current_bus_io_settings();
        // All conditions must hold: a block of exactly 16 bytes, a configured power supply
        // article, and the same number and suffix. With no article configured the answer is a
        // definite no.
        return block->size() == 16 && settings->power_supply_article &&
               network.article_number == *settings->power_supply_article &&
               network.article_suffix == settings->power_supply_article_suffix;
    }
    if (t == 11) {
        const auto* s = bus_settings_of(network);
        // For this type the answer follows from the model number, which read_device has to have
        // stored before; until then it stays open.
        if (!s || !s->is_valid(bus_settings_valid::interface_model)) return std::nullopt;
        return s->interface_model == 7 || s->interface_model == 8 || s->interface_model == 14;
    }
    return false;
}

namespace {

// The third byte holds the bus state: bit 0x80 is set while the bus is powered, and bits 0x60 are
// the power-up mode. Reads of block 5 and the answers to writes share this layout: 0xC0 means
// powered with mode 2.
std::optional<uint8_t> kirt_settings_byte(const std::optional<std::vector<uint8_t>>& answer)
{
    if (!answer || answer->size() <= 2) return std::nullopt;
    return (*answer)[2];
}

}  // namespace

std::optional<bool> get_bus_power_state(CDALINetwork& network)
{
    const auto port = network_port(network);
    if (!port) return std::nullopt;
    const int t = port->interface_type();
    if (is_kirt(t)) {
        if (const auto b = kirt_settings_byte(read_feature_block(*port, 5))) return (*b & 0x80) != 0;
        return std::nullopt;
    }
    if (t == 11) {
        const auto answer = generic_exchange(*port, req::usb_power_state_request);
        if (answer.size() < 2) return std::nullopt;
        // Only 1 and 0 are taken as a state; another value ends as unknown below.
        if (answer[1] == 1) return true;
        if (answer[1] == 0) return false;
    }
    return std::nullopt;
}

namespace {

std::optional<bool> switch_bus_power(CDALINetwork& network, bool on)
{
    const auto port = network_port(network);
    if (!port) return std::nullopt;
    const int t = port->interface_type();
    if (is_kirt(t)) {
        const uint8_t data[] = {static_cast<uint8_t>(on ? 1 : 0)};
        if (const auto b = kirt_settings_byte(write_feature_block(*port, 1, data))) {
            const bool powered = (*b & 0x80) != 0;
            // The result tells whether the switch took effect, not whether the bus has power:
            // switching off gives true when bit 0x80 is clear.
            return on ? powered : !powered;
        }
        return std::nullopt;
    }
    // The answer is not evaluated, so the result stays unknown even after a successful switch;
    // get_bus_power_state can be asked for the state.
    if (t == 11) generic_exchange(*port, on ? req::usb_power_on_request : req::usb_power_off_request);
    return std::nullopt;
}

}  // namespace

std::optional<bool> DALIBusIO::bus_power_on(CDALINetwork& network) { return switch_bus_power(network, true); }
std::optional<bool> DALIBusIO::bus_power_off(CDALINetwork& network) { return switch_bus_power(network, false); }

std::optional<uint8_t> get_bus_powerup_mode(CDALINetwork& network)
{
    const auto port = network_port(network);
    if (!port || !is_kirt(port->interface_type())) return std::nullopt;
    if (const auto b = kirt_settings_byte(read_feature_block(*port, 5))) return static_cast<uint8_t>((*b & 0x60) >> 5);
    return std::nullopt;
}

std::optional<bool> set_bus_powerup_mode(CDALINetwork& network, uint8_t mode)
{
    const auto port = network_port(network);
    if (!port || !is_kirt(port->interface_type())) return std::nullopt;
    const uint8_t data[] = {mode};
    // Compares the mode the interface reports with the one asked for. Two bits hold it, so a mode
    // above 3 is still sent but can never be confirmed.
    if (const auto b = kirt_settings_byte(write_feature_block(*port, 4, data))) return ((*b & 0x60) >> 5) == mode;
    return std::nullopt;
}

std::optional<bool> supports_bus_measurement(CDALINetwork& network)
{
    const auto port = network_port(network);
    // Type 19 is a KIRT interface as well, but only type 20 is asked for this feature; the others
    // get false without an exchange.
    if (!port || port->interface_type() != 20) return false;
    const auto block = read_feature_block(*port, 1);
    return block && block->size() > 18 && ((*block)[18] & 0x08) != 0;
}

bool format_flash(CDALINetwork& network, bool flag)
{
    const bus_io_services& ui = bus_io_hooks();
    const unsigned question = flag ? bus_io_text::format_question : bus_io_text::format_question_alt;
    // Without a question box nobody can agree: nothing is formatted.
    if (!ui.ask_yes_no || !ui.ask_yes_no(question, bus_io_text::format_question_text)) return false;
    auto show = [&](unsigned id, const wchar_t* text) {
        if (ui.show_message) ui.show_message(id, text);
    };
    const auto port = network_port(network);
    if (!port) {
        show(0, bus_io_text::invalid_bus_text);
        return false;
    }
    // Puts the cursor back in its destructor, so this also happens when formatting throws. Its
    // scope is the try block, so the cursor is normal again before any result message appears.
    struct wait_cursor {
        const bus_io_services& ui;
        explicit wait_cursor(const bus_io_services& u) : ui(u) { if (ui.wait_cursor) ui.wait_cursor(true); }
        ~wait_cursor() { if (ui.wait_cursor) ui.wait_cursor(false); }
    };
    bool done = false;
    try {
        wait_cursor busy(ui);
        bool mounted = false;
        done = format_flash_file_system(*port, mounted);
        // Kept apart from done: a file system that was mounted marks the flash as usable even if
        // the formatting as a whole is reported as failed.
        if (mounted) get_or_create_bus_settings(network)->flash_usable = 1;
    } catch (...) {
        show(0, bus_io_text::format_exception_text);
        return false;
    }
    if (done) show(bus_io_text::format_done, bus_io_text::format_done_text);
    else show(bus_io_text::format_failed, bus_io_text::format_failed_text);
    return done;
}

void install_bus_settings_factory()
{
    // Gives the network model, through its hooks, a way to create bus settings and to drop cached
    // capabilities.
    network_hooks().make_bus_settings = [] { return std::make_shared<DALIBusSettings>(); };
    network_hooks().forget_interface_capabilities = forget_interface_capabilities;
}
