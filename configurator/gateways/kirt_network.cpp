#include "configurator/gateways/kirt_network.h"

#include <chrono>
#include <cstring>
#include <thread>

#include "common/text/text.h"
#include "configurator/bus/braxmoor.h"
#include "configurator/interfaces/interfaces_repository.h"
#include "configurator/settings/bus_settings.h"
#include "platform/logging/logger.h"

using platform::CArchive;
using platform::CUserException;

kirt_network_services& kirt_network_hooks()
{
    static kirt_network_services services;
    return services;
}

namespace {

constexpr uint32_t ident_flag = 0x8000;
constexpr uint32_t second_ident_flag = 0x200000;

void set_vendor(CDALINetwork& n)
{
    if (auto* s = dynamic_cast<DALIBusSettings*>(n.settings.get())) {
        s->vendor_name = L"Tavrish";
        s->set_valid(bus_settings_valid::vendor_name);
    }
}

void default_brand(CDALIDevice& n)
{
    if (!n.is_valid(device_valid::oem_code)) n.set_oem_code(1, false);
}

// A text up to its NUL, or to the end of the data.
std::string text_at(const uint8_t* data, size_t length, size_t& at)
{
    std::string out;
    while (at < length && data[at] != 0) out.push_back(static_cast<char>(data[at++]));
    if (at < length) ++at;  // the NUL
    return out;
}

uint64_t be(const uint8_t* p, size_t n)
{
    uint64_t v = 0;
    for (size_t i = 0; i < n; ++i) v = v << 8 | p[i];
    return v;
}

// One feature record; the byte count, 0 for none.
size_t read_feature(BaseDALIBusInterface& bus, int feature, std::vector<uint8_t>& out, unsigned size)
{
    out.assign(size, 0);
    unsigned length = size;
    const int n = bus.get_device_features(feature, out.data(), &length);
    if (n <= 0) return 0;
    // The answer's length bounds every text in it, whatever the buffer holds beyond.
    out.resize(std::min<size_t>(static_cast<size_t>(n), size));
    return out.size();
}

void read_texts(KIRT_Websocket_DALI_Network& n, BaseDALIBusInterface& bus, unsigned size)
{
    std::vector<uint8_t> b;
    if (read_feature(bus, 3, b, size)) {
        size_t at = 0;
        n.name_text = text_at(b.data(), b.size(), at);
        n.name = utf8_to_wstring(n.name_text);
        n.node_flags |= node_flag::name_fixed;
    }
    if (read_feature(bus, 4, b, size)) {
        size_t at = 0;
        n.first_text = text_at(b.data(), b.size(), at);
        n.second_text = text_at(b.data(), b.size(), at);
    }
}

}  // namespace

void decode_hardware_version(CDALIDevice& node, const std::string& text)
{
    if (text.empty()) return;
    size_t i = 0;
    unsigned pcb = 0;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9') pcb = pcb * 10 + unsigned(text[i++] - '0');
    node.pcb = static_cast<uint8_t>(pcb);
    node.set_valid(device_valid::pcb);
    if (i < text.size()) {
        node.assembly = static_cast<uint8_t>(text[i] - 'a');
        node.set_valid(device_valid::assembly);
    }
}

void decode_display_identification(CDALIDevice& node, const uint8_t* d, size_t length)
{
    size_t at = 0;
    const auto take = [&](size_t n) { return length - at >= n; };
    if (take(8)) {
        const uint64_t v = be(d + at, 8);
        node.ident_low = static_cast<uint32_t>(v);
        node.ident_high = static_cast<uint32_t>(v >> 32);
        node.set_valid(ident_flag);
        at += 8;
    }
    if (take(8)) {
        node.gtin = static_cast<int64_t>(be(d + at, 8));
        node.set_valid(second_ident_flag);
        at += 8;
    }
    if (take(4)) {
        node.article_number = static_cast<int32_t>(be(d + at, 4));
        node.set_valid(device_valid::article_number);
        at += 4;
    }
    if (at < length) {
        node.article_suffix = text_at(d, length, at);
        node.set_valid(device_valid::article_suffix);
    }
    if (take(4)) {
        node.prod_year = static_cast<uint8_t>(be(d + at, 4) + 48);
        node.set_valid(device_valid::prod_year);
        at += 4;
    }
    if (take(4)) {
        node.prod_week = static_cast<uint8_t>(be(d + at, 4));
        node.set_valid(device_valid::prod_week);
        at += 4;
    }
    if (at < length) decode_hardware_version(node, text_at(d, length, at));
}

void decode_cloud_identification(CDALIDevice& node, const uint8_t* d, size_t length)
{
    // Fixed offsets, numbers most significant byte first as the bus server's
    // cloud device writes them (read least significant first, the serial,
    // GTIN and article number came out byte-swapped and year and week 0).
    if (length < 20) return;
    const uint64_t v = be(d, 8);
    node.ident_low = static_cast<uint32_t>(v);
    node.ident_high = static_cast<uint32_t>(v >> 32);
    node.gtin = static_cast<int64_t>(be(d + 8, 8));
    node.article_number = static_cast<int32_t>(be(d + 16, 4));
    node.set_valid(ident_flag | second_ident_flag | device_valid::article_number);
    size_t p = 20;
    while (p < 36 && p < length && d[p] != 0) ++p;
    node.article_suffix.assign(reinterpret_cast<const char*>(d + 20), p - 20);
    if (p >= length) return;
    // Year and week: the low byte of each 32-bit value after the text's NUL.
    if (p + 4 < length) node.prod_year = static_cast<uint8_t>(d[p + 4] + 48);
    if (p + 8 < length) node.prod_week = d[p + 8];
    node.set_valid(device_valid::article_suffix | device_valid::prod_year | device_valid::prod_week);
    size_t at = p + 9;
    if (at < length) {
        std::string hw;
        while (at < length && at < 498 && d[at] != 0) hw.push_back(static_cast<char>(d[at++]));
        decode_hardware_version(node, hw);
    }
}

// ---- lines ----

// The gateway reads a send's line as a mask of lines; the send takes it
// from the line index, which therefore follows the line's mask.
KIRT_Websocket_Line::KIRT_Websocket_Line(int index)
{
    line = static_cast<uint8_t>(1u << (index & 7));
    line_index = line;
    type = internal_type;
}

void KIRT_Websocket_Line::Serialize(CArchive& ar)
{
    CDALINetwork::Serialize(ar);
    // Files of earlier versions hold 0 for every line.
    line_index = line;
    if (ar.IsStoring()) {
        ar.write_u32(record_version);
        ar.write_u32(static_cast<uint32_t>(children.size()));
        for (const auto& child : children) child->Serialize(ar);
        return;
    }
    const int32_t version = ar.read_i32();
    if (version > static_cast<int32_t>(record_version)) throw CUserException(platform::file_newer_version_text_id);
    if (version <= 0) return;
    const uint32_t count = ar.read_count(8);
    const device_ptr self = shared_from_this();
    std::vector<device_ptr> read;
    for (uint32_t i = 0; i < count; ++i) {
        auto device = std::make_shared<CDALIDevice>(0, no_short_address, 0, 0, self);
        add_child(device);
        device->Serialize(ar);
        device->line = line;
        read.push_back(device);
    }
    for (const auto& d : read) d->share_settings_with_parts();
}

// ---- the display gateway ----

KIRT_Websocket_DALI_Network::KIRT_Websocket_DALI_Network() { apply_defaults(); }

KIRT_Websocket_DALI_Network::KIRT_Websocket_DALI_Network(std::shared_ptr<BaseDALIBusInterface> bus)
    : CDALINetwork(std::move(bus))
{
    apply_defaults();
}

void KIRT_Websocket_DALI_Network::apply_defaults()
{
    type = internal_type;
    default_brand(*this);
    name = L"DIDE-2 Radided 7\"";
    set_vendor(*this);
}

std::shared_ptr<CDALINetwork> KIRT_Websocket_DALI_Network::clone() const
{
    auto copy = std::make_shared<KIRT_Websocket_DALI_Network>();
    copy->copy_network_from(*this);
    copy->assign_from(*this);
    return copy;
}

void KIRT_Websocket_DALI_Network::assign_from(const KIRT_Websocket_DALI_Network& other)
{
    if (&other == this) return;
    url = other.url;
    name_text = other.name_text;
    first_text = other.first_text;
    second_text = other.second_text;
    line_record = other.line_record;
    lines_.clear();
    const device_ptr self = weak_from_this().lock();
    for (const auto& l : other.lines_) {
        auto copy = std::make_shared<KIRT_Websocket_Line>(0);
        copy->copy_network_from(*l);
        if (self) copy->set_parent(self);
        lines_.push_back(copy);
    }
}

void KIRT_Websocket_DALI_Network::set_bus_interface(std::shared_ptr<BaseDALIBusInterface> bus)
{
    bus_interface = bus;
    for (const auto& l : lines_) l->set_bus_interface(bus);
}

device_ptr KIRT_Websocket_DALI_Network::getDevice(uint32_t unique_id) const
{
    for (const auto& l : lines_)
        if (auto found = l->getDevice(unique_id)) return found;
    return nullptr;
}

bool KIRT_Websocket_DALI_Network::is_variant_display() const
{
    int signs = 0;
    if (line_record[6] == 1) ++signs;
    if (name.size() >= 5 && name.find(L"Velmor") != std::wstring::npos) ++signs;
    if (!first_text.empty() && first_text.find('/') == std::string::npos) ++signs;
    const auto& ident = kirt_network_hooks().variant_display_ident;
    if (ident && is_valid(ident_flag) && (uint64_t(ident_high) << 32 | ident_low) == *ident) ++signs;
    return signs >= 2;
}

void KIRT_Websocket_DALI_Network::rebuild_lines(size_t count)
{
    if (lines_.size() == count) return;
    lines_.clear();
    const device_ptr self = weak_from_this().lock();
    for (size_t i = 0; i < count; ++i) {
        auto l = std::make_shared<KIRT_Websocket_Line>(static_cast<int>(i));
        if (const auto& name_of = kirt_network_hooks().line_display_name) l->name = name_of(*l);
        set_vendor(*l);
        if (self) l->set_parent(self);
        l->set_bus_interface(bus_interface);
        default_brand(*l);
        lines_.push_back(l);
    }
}

Braxmoor* KIRT_Websocket_DALI_Network::take_port()
{
    auto* server = dynamic_cast<Braxmoor*>(bus_interface.get());
    if (!server) return nullptr;
    port_id = server->port_id();
    interface_type = server->interface_type();
    return server;
}

void KIRT_Websocket_DALI_Network::apply_iot_settings()
{
    const auto& hooks = kirt_network_hooks();
    if (!hooks.make_iot_gateway_settings || !hooks.iot_gateway_article) return;
    if (!is_valid(device_valid::article_number) || validity.test(0) || article_number != *hooks.iot_gateway_article) return;
    if (auto made = hooks.make_iot_gateway_settings(*this)) settings = std::move(made);
    validity.set(0);
}

bool KIRT_Websocket_DALI_Network::read_display_data()
{
    BaseDALIBusInterface& bus = *bus_interface;
    const auto* server = dynamic_cast<Braxmoor*>(&bus);
    // The bus server's own version decides (the library's would always be
    // the same number, whatever server answers).
    const int expected = server && const_cast<Braxmoor*>(server)->get_version(0x100) > 450 ? 3 : 1;
    std::vector<uint8_t> b;
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(2000);
    while (!(read_feature(bus, 2, b, 500) && b[0] == expected)) {
        if (std::chrono::steady_clock::now() >= until) {
            logging::warning("DALI-2 Tessaly data not ready.");
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    if (read_feature(bus, 6, b, 500) == 8) std::copy(b.begin(), b.end(), line_record.begin());
    read_texts(*this, bus, 500);
    if (const size_t n = read_feature(bus, 5, b, 500)) decode_display_identification(*this, b.data(), n);
    if (const size_t n = read_feature(bus, 7, b, 500); n > 1) {
        logging::info(" emergency support {}, Node Red {}", b[0], b[1]);
        if (auto* s = dynamic_cast<DALIBusSettings*>(settings.get())) {
            s->parameters.set_byte(2, b[0] != 0);
            s->parameters.set_byte(1, b[1] != 0);
        }
        if (n > 2 && b[2] != 0) set_oem_code(0xFF01, true);
    }
    return true;
}

bool KIRT_Websocket_DALI_Network::refresh_from_interface()
{
    Braxmoor* server = take_port();
    if (!server) return false;
    if (server->port_handle() == 0) return true;
    url = server->url();
    version_number = 8;
    set_valid(device_valid::version_number);
    if (!read_display_data()) return false;
    rebuild_lines(line_record[0]);
    apply_iot_settings();
    return true;
}

void KIRT_Websocket_DALI_Network::write_line_record(CArchive& ar) const
{
    ar.write_u8(line_record[0]);
    ar.write_u8(line_record[1]);
    ar.write_u32(static_cast<uint32_t>(be(line_record.data() + 2, 4)));
    ar.write_u8(line_record[6]);
    ar.write_u8(line_record[7]);
}

void KIRT_Websocket_DALI_Network::read_line_record(CArchive& ar)
{
    line_record[0] = ar.read_u8();
    line_record[1] = ar.read_u8();
    const uint32_t v = ar.read_u32();
    for (int i = 0; i < 4; ++i) line_record[size_t(2 + i)] = static_cast<uint8_t>(v >> (24 - 8 * i));
    line_record[6] = ar.read_u8();
    line_record[7] = ar.read_u8();
}

void KIRT_Websocket_DALI_Network::write_lines(CArchive& ar)
{
    ar.write_u8(static_cast<uint8_t>(std::min<size_t>(lines_.size(), 255)));
    for (size_t i = 0; i < lines_.size() && i < 255; ++i) lines_[i]->Serialize(ar);
}

void KIRT_Websocket_DALI_Network::read_lines(CArchive& ar)
{
    const uint8_t n = ar.read_u8();
    lines_.clear();
    const device_ptr self = shared_from_this();
    for (uint8_t i = 0; i < n; ++i) {
        auto l = std::make_shared<KIRT_Websocket_Line>(i);
        l->set_bus_interface(bus_interface);
        l->set_parent(self);
        l->Serialize(ar);
        lines_.push_back(l);
    }
}

void KIRT_Websocket_DALI_Network::Serialize(CArchive& ar)
{
    CDALINetwork::Serialize(ar);
    if (ar.IsStoring()) {
        ar.write_u32(record_magic);
        ar.write_u32(record_version);
        ar.write_string(utf8_to_wstring(url));
        ar.write_string(utf8_to_wstring(name_text));
        ar.write_string(utf8_to_wstring(first_text));
        ar.write_string(utf8_to_wstring(second_text));
        write_line_record(ar);
        write_lines(ar);
        return;
    }
    // The lines and devices after the record would be read from the wrong place.
    if (ar.read_u32() != record_magic) throw CUserException(platform::file_structure_text_id);
    const uint32_t version = ar.read_u32();
    if (version > record_version) throw CUserException(platform::file_newer_version_text_id);
    if (version >= 1) {
        url = wstring_to_utf8(ar.read_string());
        auto bus = DALIInterfacesRepository::instance().get_dali_display_interface(url);
        if (!bus) {
            auto server = std::make_shared<Braxmoor>();
            server->open_url(url, false);
            server->cache_interface_identity();
            bus = server;
        }
        set_bus_interface(bus);
    }
    if (version >= 2) {
        name_text = wstring_to_utf8(ar.read_string());
        first_text = wstring_to_utf8(ar.read_string());
    }
    if (version >= 3) {
        second_text = wstring_to_utf8(ar.read_string());
        read_line_record(ar);
        read_lines(ar);
    }
}

// ---- the cloud device ----

KIRT_Tavrish_Cloud_DALI_Network::KIRT_Tavrish_Cloud_DALI_Network()
{
    type = internal_type;
    name = L"DOZI-2 DED Adida";
}

KIRT_Tavrish_Cloud_DALI_Network::KIRT_Tavrish_Cloud_DALI_Network(std::shared_ptr<BaseDALIBusInterface> bus)
    : KIRT_Websocket_DALI_Network(bus)
{
    type = internal_type;
    name = L"DOZI-2 DED Adida";
    if (auto* server = dynamic_cast<Braxmoor*>(bus.get())) cloud_name = server->cloud_device_id();
}

std::shared_ptr<CDALINetwork> KIRT_Tavrish_Cloud_DALI_Network::clone() const
{
    auto copy = std::make_shared<KIRT_Tavrish_Cloud_DALI_Network>();
    copy->copy_network_from(*this);
    copy->cloud_name = cloud_name;
    copy->name_text = name_text;
    copy->first_text = first_text;
    copy->second_text = second_text;
    copy->line_record = line_record;
    return copy;
}

bool KIRT_Tavrish_Cloud_DALI_Network::refresh_from_interface()
{
    Braxmoor* server = take_port();
    if (!server) return false;
    if (server->port_handle() == 0) return true;
    version_number = 8;
    set_valid(device_valid::version_number);
    BaseDALIBusInterface& bus = *bus_interface;
    std::vector<uint8_t> b;
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(5000);
    while (!(read_feature(bus, 2, b, 4096) && b[0] != 0)) {
        if (std::chrono::steady_clock::now() >= until) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    if (read_feature(bus, 6, b, 4096) == 8) {
        std::copy(b.begin(), b.end(), line_record.begin());
        rebuild_lines(line_record[0]);
    }
    read_texts(*this, bus, 4096);
    if (const size_t n = read_feature(bus, 5, b, 4096)) decode_cloud_identification(*this, b.data(), n);
    apply_iot_settings();
    return true;
}

void KIRT_Tavrish_Cloud_DALI_Network::Serialize(CArchive& ar)
{
    CDALINetwork::Serialize(ar);
    if (ar.IsStoring()) {
        ar.write_u32(record_magic);
        ar.write_u32(record_version);
        ar.write_string(utf8_to_wstring(cloud_name));
        ar.write_string(utf8_to_wstring(name_text));
        ar.write_string(utf8_to_wstring(first_text));
        ar.write_string(utf8_to_wstring(second_text));
        write_line_record(ar);
        write_lines(ar);
        return;
    }
    if (ar.read_u32() != record_magic) throw CUserException(platform::file_structure_text_id);
    const uint32_t version = ar.read_u32();
    if (version > record_version) throw CUserException(platform::file_newer_version_text_id);
    if (version < 1) return;
    cloud_name = wstring_to_utf8(ar.read_string());
    auto bus = DALIInterfacesRepository::instance().get_dali2_iot_cloud_interface(cloud_name);
    if (!bus) {
        auto server = std::make_shared<Braxmoor>();
        server->open_with_cloud_token(cloud_name, false);
        server->cache_interface_identity();
        bus = server;
    }
    set_bus_interface(bus);
    name_text = wstring_to_utf8(ar.read_string());
    first_text = wstring_to_utf8(ar.read_string());
    second_text = wstring_to_utf8(ar.read_string());
    read_line_record(ar);
    if (version >= 2) {
        read_lines(ar);
    } else {
        lines_.clear();
        rebuild_lines(line_record[0]);
    }
}

std::shared_ptr<CDALINetwork> make_kirt_network(int kind)
{
    if (kind == node_kind::kirt_websocket_network) return std::make_shared<KIRT_Websocket_DALI_Network>();
    if (kind == node_kind::kirt_cloud_network) return std::make_shared<KIRT_Tavrish_Cloud_DALI_Network>();
    return nullptr;
}
