/*
 * Builds the tree node of a gateway with four DALI lines, keeps its identity, address and name,
 * and stores them in the network file. Constructors create the lines but cannot give them a
 * parent, so the make_hollin_network functions call link_lines once a shared_ptr owns the node.
 * Identity data flows from the settings' identity block into the node's own fields, after a read
 * over the bus or, for the article number and text, after loading a file. The free functions at
 * the end climb parent links from a device to its gateway and build trigger bytes.
 */
#include "configurator/gateways/hollin_network.h"

#include <arpa/inet.h>

#include "common/text/text.h"
#include "configurator/bus/braxmoor.h"
#include "configurator/gateways/hollin_io.h"
#include "configurator/gateways/hollin_settings.h"

using platform::CArchive;
using platform::CUserException;

// ---- lines ----

// The gateway carries a line's frames to the unit of the line's bit (1, 2,
// 4 or 8), as it does for the line's own registers; the send takes the
// unit from the line index, which therefore follows the line's mask.
DALIHollinLine::DALIHollinLine(int index)
{
    // The mask keeps the index within 0 to 3, so index 2 gives 1 << 2 = 4 and index 4 wraps round
    // to 1.
    line = static_cast<uint8_t>(1u << (index & 3));
    line_index = line;
    type = internal_type;
}

DALIHollinLine::DALIHollinLine(std::shared_ptr<BaseDALIBusInterface> bus, int index) : CDALINetwork(std::move(bus))
{
    line = static_cast<uint8_t>(1u << (index & 3));
    line_index = line;
    type = internal_type;
}

void DALIHollinLine::Serialize(CArchive& ar)
{
    CDALINetwork::Serialize(ar);
    // Set again after the base class has run, so a loaded line always ends up with this class's
    // type.
    type = internal_type;
    // Files of earlier versions hold 0 for every line.
    line_index = line;
}

std::shared_ptr<CDALINetwork> DALIHollinLine::clone() const
{
    // Index 0 is only a starting value. The copy gets no parent here; copy_lines_from sets it.
    auto copy = std::make_shared<DALIHollinLine>(0);
    copy->copy_network_from(*this);
    return copy;
}

// ---- the gateway ----

DALIHollin::DALIHollin()
{
    // Without a bus the lines are built unconnected; set_bus_interface hands them one later.
    make_lines(nullptr);
    type = internal_type;
    name = L"DALI Hollin";
    settings = std::make_shared<DALIHollinSettings>();
}

DALIHollin::DALIHollin(std::shared_ptr<BaseDALIBusInterface> bus) : CDALINetwork(bus)
{
    make_lines(bus);
    type = internal_type;
    name = L"DALI Hollin";
    auto own = std::make_shared<DALIHollinSettings>();
    settings = own;
    // An address of 0 counts as none and leaves the text empty. inet_ntop expects network byte
    // order, so the value is passed on unconverted.
    if (auto* server = dynamic_cast<Braxmoor*>(bus.get()); server && server->gateway_address() != 0) {
        char text[INET_ADDRSTRLEN] = {};
        const uint32_t address = server->gateway_address();
        if (inet_ntop(AF_INET, &address, text, sizeof text)) ip_address_ = utf8_to_wstring(text);
    }
    // 32 registers of two bytes fill the 64-byte identity block. The call blocks, and on failure
    // the node stays usable with its default name, while the instance number reads as -1.
    if (!hollin_read_registers(*this, hollin_register::system_info, 32, own->system_info.bytes.data())) return;
    own->validity.set(hollin_valid::system_info);
    take_identity(*own, true);
}

DALIHollin::~DALIHollin() { lines_.clear(); }

// Discards the present lines and builds new ones with masks 1, 2, 4 and 8. Their parent links are
// still unset afterwards.
void DALIHollin::make_lines(const std::shared_ptr<BaseDALIBusInterface>& bus)
{
    lines_.clear();
    for (int n = 0; n < line_count; ++n)
        lines_.push_back(bus ? std::make_shared<DALIHollinLine>(bus, n) : std::make_shared<DALIHollinLine>(n));
}

void DALIHollin::link_lines()
{
    // Throws std::bad_weak_ptr when no shared_ptr owns the node yet, which is why a constructor
    // cannot call this.
    const device_ptr self = shared_from_this();
    for (const auto& l : lines_)
        if (l) l->set_parent(self);
}

// Does not test the validity flags itself: the caller must have read the identity block first. An
// empty name in the block leaves the present name alone.
void DALIHollin::take_identity(const DALIHollinSettings& s, bool with_name)
{
    const auto& b = s.system_info.bytes;
    if (with_name) {
        const std::string text = s.system_info.name_text(true);
        if (!text.empty()) set_name(utf8_to_wstring(text));
    }
    article_number = static_cast<int32_t>(s.system_info.article_number());
    set_valid(device_valid::article_number);
    set_article_text(s.article_info_text());
    ident_low = s.system_info.serial_number();
    ident_high = 0;
    set_valid(device_valid::ident);
    // Major goes in the high byte, minor in the low one: 2 and 5 give 0x0205, or 517.
    firmware = b[hollin_system_info::major_at] << 8 | b[hollin_system_info::minor_at];
    build = b[hollin_system_info::build_at];
    set_valid(device_valid::firmware | device_valid::build);
}

void DALIHollin::set_name(const std::wstring& text)
{
    // name_text_ is what the file record stores, name is the node's general field. The default
    // name is put in name alone, so it is saved as an empty text.
    name_text_ = text;
    name = text;
}

void DALIHollin::set_article_text(const std::string& text)
{
    article_suffix = text;
    set_valid(device_valid::article_suffix);
}

bool DALIHollin::article_lacks_b_suffix() const
{
    // Also true while no article text has been set. "-B" may stand anywhere in the text, not just
    // at its end.
    return !(article_suffix.size() >= 2 && article_suffix.find("-B") != std::string::npos);
}

int DALIHollin::get_hollin_instance_number() const
{
    const auto* s = dynamic_cast<const DALIHollinSettings*>(settings.get());
    if (!s || !s->validity.test(hollin_valid::system_info)) return -1;
    return s->system_info.instance_number();
}

void DALIHollin::invalidate_read_data()
{
    if (auto* s = dynamic_cast<DALIHollinSettings*>(settings.get())) s->invalidate_read_data();
}

void DALIHollin::Serialize(CArchive& ar)
{
    if (ar.IsStoring()) {
        // Fields must be written in the order in which the loading half reads them, since nothing
        // in the record marks where one begins.
        ar.write_u32(record_magic);
        ar.write_u32(record_version);
        ar.write_string(ip_address_);
        ar.write_u16(port_);
        ar.write_string(name_text_);
        ar.write_object(dynamic_cast<const DALIHollinSettings*>(settings.get()));
        return;
    }
    // What follows the record (the line count and the lines) would be read
    // from the wrong place after a record that is not one.
    if (ar.read_u32() != record_magic) throw CUserException(platform::file_structure_text_id);
    const uint32_t version = ar.read_u32();
    if (version > record_version) throw CUserException(platform::file_newer_version_text_id);
    // Loading goes into locals that start with the current values. An exception halfway leaves the
    // node unchanged, and a version 1 record, which has no name, keeps the present one.
    std::wstring address = ip_address_;
    uint16_t port = port_;
    std::wstring text = name_text_;
    std::shared_ptr<DALIHollinSettings> read_settings;
    bool settings_read = false;
    if (version >= 1) {
        address = ar.read_string();
        port = ar.read_u16();
    }
    if (version >= 2) text = ar.read_string();
    if (version >= 3) {
        try {
            read_settings = ar.read_object<DALIHollinSettings>();
        } catch (const platform::CArchiveException& e) {
            // Another class where the gateway's settings belong is a broken record.
            if (e.m_cause == platform::CArchiveException::badClass || e.m_cause == platform::CArchiveException::badSchema)
                throw CUserException(platform::file_structure_text_id);
            // Other archive errors, such as a file that ends early, pass through unchanged.
            throw;
        }
        settings_read = true;
    }
    ip_address_ = std::move(address);
    port_ = port;
    name_text_ = std::move(text);
    if (!name_text_.empty()) name = name_text_;
    if (settings_read) {
        // A record without settings still gets an object to edit.
        settings = read_settings ? read_settings : std::make_shared<DALIHollinSettings>();
        // Only the article fields are refreshed here; unlike take_identity, this leaves name,
        // serial number and firmware as they are.
        if (read_settings && read_settings->validity.test(hollin_valid::system_info)) {
            article_number = static_cast<int32_t>(read_settings->system_info.article_number());
            set_valid(device_valid::article_number);
            set_article_text(read_settings->article_info_text());
        }
    }
}

std::shared_ptr<CDALINetwork> DALIHollin::clone() const
{
    auto copy = std::make_shared<DALIHollin>();
    copy->copy_network_from(*this);
    // The copy is already owned by a shared_ptr, so its new lines receive it as parent.
    copy->copy_lines_from(*this);
    return copy;
}

void DALIHollin::copy_lines_from(const DALIHollin& source)
{
    lines_.resize(source.lines_.size());
    // Null when no shared_ptr owns this node; the copied lines then have no parent until
    // link_lines runs.
    const device_ptr self = weak_from_this().lock();
    for (size_t i = 0; i < source.lines_.size(); ++i) {
        if (!source.lines_[i]) continue;
        lines_[i] = source.lines_[i]->clone();
        if (self) lines_[i]->set_parent(self);
    }
    ip_address_ = source.ip_address_;
    port_ = source.port_;
    name_text_ = source.name_text_;
}

// Copies into the target's existing line objects, paired by position, so pointers to them stay
// valid. Address, port and name_text_ are not assigned here, as they are in copy_lines_from.
void DALIHollin::copy_to(DALIHollin& target) const
{
    CDALIDevice::copy_to(target);
    for (size_t i = 0; i < lines_.size() && i < target.lines_.size(); ++i)
        if (lines_[i] && target.lines_[i]) lines_[i]->copy_to(*target.lines_[i]);
}

void DALIHollin::set_bus_interface(std::shared_ptr<BaseDALIBusInterface> bus)
{
    // A null bus is accepted and passed on to the lines, which disconnects them too. An address
    // that is already set is never replaced.
    bus_interface = bus;
    // The bus-open command binds a new gateway to the interface it opened:
    // the address the interface was opened on is the gateway's.
    if (ip_address_.empty())
        if (auto* server = dynamic_cast<Braxmoor*>(bus.get()); server && server->gateway_address() != 0) {
            char text[INET_ADDRSTRLEN] = {};
            const uint32_t address = server->gateway_address();
            if (inet_ntop(AF_INET, &address, text, sizeof text)) ip_address_ = utf8_to_wstring(text);
        }
    for (const auto& l : lines_)
        if (l) l->set_bus_interface(bus);
}

// Searches the lines in order and returns the first hit; the gateway's own id is not compared.
device_ptr DALIHollin::getDevice(uint32_t unique_id) const
{
    for (const auto& l : lines_)
        if (l)
            if (auto found = l->getDevice(unique_id)) return found;
    return nullptr;
}

std::shared_ptr<CDALINetwork> make_hollin_network()
{
    auto node = std::make_shared<DALIHollin>();
    node->link_lines();
    return node;
}

std::shared_ptr<CDALINetwork> make_hollin_network(std::shared_ptr<BaseDALIBusInterface> bus)
{
    auto node = std::make_shared<DALIHollin>(std::move(bus));
    node->link_lines();
    return node;
}

DALIHollin* get_parent_hollin(const CDALIDevice& device)
{
    // Null when there is no parent or it is another kind of node. The raw pointer does not keep
    // the gateway alive.
    return dynamic_cast<DALIHollin*>(device.get_parent().get());
}

DALIHollin* get_line_hollin(const CDALIDevice& device)
{
    // Climbs two levels, from device to line to gateway, so a device below any other kind of
    // network gives null.
    const device_ptr parent = device.get_parent();
    if (!parent || parent->get_node_kind() != node_kind::gateway_line) return nullptr;
    return get_parent_hollin(*parent);
}

uint32_t get_parent_line_mask(const CDALIDevice& device)
{
    const device_ptr parent = device.get_parent();
    // For a device on the third line this is 4; 0 means that the parent is missing or not a
    // network.
    return dynamic_cast<CDALINetwork*>(parent.get()) ? parent->line : 0;
}

int get_hollin_instance_number(const CDALIDevice& device)
{
    // Answers only for the gateway node itself; a line or a device below it gives -1.
    const auto* gateway = dynamic_cast<const DALIHollin*>(&device);
    return gateway ? gateway->get_hollin_instance_number() : -1;
}

namespace {

// With high 0x40, short address 5 and n 3 the bytes are 43 25 0A 43 00 80. Doubling keeps bit 0 of
// the address byte clear, up to 0x7E for address 63. Only the low four bits of n count, so 16 acts
// like 0 and cannot spill into high.
void switch_trigger(uint8_t (&out)[6], const CDALIDevice& device, int n, uint8_t high)
{
    out[0] = 0x43;
    out[1] = 0x25;
    out[2] = static_cast<uint8_t>((device.short_address & 0x3F) * 2);
    out[3] = static_cast<uint8_t>(high | (n & 0x0F));
    out[4] = 0x00;
    out[5] = 0x80;
}

}  // namespace

void make_hollin_switch_trigger_40(uint8_t (&out)[6], const CDALIDevice& device, int n) { switch_trigger(out, device, n, 0x40); }
void make_hollin_switch_trigger_80(uint8_t (&out)[6], const CDALIDevice& device, int n) { switch_trigger(out, device, n, 0x80); }

// Modes 5 and 8 both become 1 and 6 becomes 10, while others pass unchanged, so the original mode
// cannot be recovered from the result.
uint8_t map_button_function(uint8_t mode)
{
    if (mode == 5 || mode == 8) return 1;
    if (mode == 6) return 10;
    return mode;
}
