/*
 * Turns a list of networks into the stored bytes of a network file and back, and saves or opens
 * such files. Writing builds a body in memory, packs it if that pays, and appends a SHA-1. Reading
 * checks header, checksum and version, unpacks if needed, then hands the body to a reader that
 * binds each block to an existing or new network. The writer's field order and the reader's
 * version gates must change together. Bus interfaces opened while reading reach the shared
 * repository after the whole body was read, and lower-level errors leave as network_file_error.
 */
#include "configurator/document/network_file.h"

#include <openssl/evp.h>

#include <algorithm>
#include <cstring>
#include <new>
#include <system_error>

#include "common/compression/container.h"
#include "common/compression/zpaq.h"
#include "common/text/text.h"
#include "configurator/bus/braxmoor.h"
#include "configurator/bus/sim_bus.h"
#include "common/files/file_write.h"
#include "configurator/interfaces/interfaces_repository.h"
#include "configurator/settings/bus_settings.h"
#include "platform/archive/archive.h"

using platform::CArchive;
using platform::CArchiveException;
using platform::CUserException;
namespace fs = std::filesystem;

namespace network_file {

// Ids without a case of their own, invalid_file among them, get the default text with the path.
// The reason is used for save_failed alone, and an empty one leaves no blank lines behind.
std::wstring message_text(unsigned id, const std::wstring& path, const std::wstring& reason)
{
    switch (id) {
    case message::newer_program:
        return L"This file is made with a newer version of DALI-Presdan. Please obtain the latest version from "
               L"Tavrish site.";
    case message::checksum:
        return L"Error in checksum!!!";
    case message::newer_record:
        return L"The network file is created with newer version!";
    case message::structure:
        return L"The Network file structure is not correct!";
    case message::save_failed:
        return L"Diese Datei konnte nicht gespeichert werden:\n\n" + path + (reason.empty() ? L"" : L"\n\n" + reason);
    default:
        return L"Diese Datei ist keine gultige DALI Network Configuration Datei\nund kann nicht ge\u00F6ffnet "
               L"werden:\n\n" +
               path;
    }
}

}  // namespace network_file

namespace nf = network_file;

network_file_error::network_file_error(unsigned message_id, const std::string& detail)
    : std::runtime_error(detail), id_(message_id)
{
}

std::wstring network_file_error::user_text(const std::wstring& path) const
{
    // The detail in what() reaches the user for a failed save only. For a refused file it stays in
    // the exception for the caller.
    return nf::message_text(id_, path, id_ == nf::message::save_failed ? utf8_to_wstring(what()) : std::wstring());
}

gateway_file_services& gateway_file_hooks()
{
    // Built on the first call and shared by the whole process. The reference is mutable, so
    // installing the services means assigning to its members, which has to happen before a file
    // with gateways is read or written.
    static gateway_file_services services;
    return services;
}

network_binding_services& network_binding_hooks()
{
    static network_binding_services services{
        .open_port = [](Braxmoor& bus, int32_t port_id) { return bus.open_port(port_id, 1); },
    };
    return services;
}

std::array<uint8_t, nf::digest_size> network_file_digest(std::span<const uint8_t> bytes)
{
    std::array<uint8_t, nf::digest_size> digest{};
    unsigned length = 0;
    // EVP_Digest returns 1 on success. The length is compared as well, so a digest that does not
    // fill the 20 bytes is never used.
    if (EVP_Digest(bytes.data(), bytes.size(), digest.data(), &length, EVP_sha1(), nullptr) != 1 ||
        length != digest.size())
        throw std::runtime_error("SHA-1 is not available");
    return digest;
}

namespace {

constexpr std::array<uint8_t, 3> zpaq_block_start{'z', 'P', 'Q'};
constexpr std::array<uint8_t, 4> zpaq_locator_start{0x37, 0x6B, 0x53, 0x74};
// The smallest device record: its magic and version words.
constexpr size_t min_device_bytes = 8;
// The smallest network block of a counted file: interface id and node kind.
constexpr size_t min_network_bytes = 8;
// The smallest group entry: an empty narrow string (and its value word).
constexpr size_t min_group_entry_bytes = 1;

// A count of the file's own lists. One that the rest of the input cannot
// hold is the file ending early, as reading its elements would end.
uint32_t read_list_count(CArchive& ar, size_t min_element_bytes)
{
    // Dividing what remains avoids the overflow that multiplying the count could cause. With 100
    // bytes left and 8 bytes per element, 100 / 8 = 12, so a count of 13 is refused before memory
    // is reserved for it. The element size must not be zero.
    const uint32_t count = ar.read_u32();
    if (count > ar.remaining() / min_element_bytes)
        throw platform::CArchiveException(platform::CArchiveException::endOfFile,
                                          "a count of " + std::to_string(count) + " beyond the end of the data");
    return count;
}

// Null for an empty pointer as well as for an interface of another class, so callers need one
// test.
Braxmoor* as_server(const std::shared_ptr<BaseDALIBusInterface>& bus) { return dynamic_cast<Braxmoor*>(bus.get()); }

// The id that bind later uses to find the interface again. An open server gives its live port, a
// closed one the port it remembers, a simulated bus -1, and anything else, a missing interface
// included, 1024.
int32_t interface_id_of(const CDALINetwork& network)
{
    const auto& bus = network.bus_interface;
    if (const Braxmoor* server = as_server(bus))
        return server->port_handle() != 0 ? server->port_id() : server->cached_port_id();
    if (dynamic_cast<const DALISimBus*>(bus.get())) return -1;
    return 1024;
}

// The counterpart of read_devices: a count, then one record per direct child.
void write_devices(CArchive& ar, const CDALIDevice& parent)
{
    const auto& children = parent.get_children();
    ar.write_u32(static_cast<uint32_t>(children.size()));
    for (const device_ptr& child : children) child->Serialize(ar);
}

// The order of the fields here is the file format: bind and read_block take them back in the same
// sequence, so a field added here needs a version gate there.
void write_block(CArchive& ar, const CDALINetwork& network)
{
    ar.write_i32(interface_id_of(network));
    const int kind = network.get_node_kind();
    ar.write_i32(kind);
    // The records do not change the network; the archive takes them by reference.
    auto& record = const_cast<CDALINetwork&>(network);
    record.Serialize(ar);
    if (kind == node_kind::multi_line_gateway) {
        const auto& lines = gateway_file_hooks().lines;
        // Without the hook the gateway is written with zero lines, which keeps the block well
        // formed.
        const network_list gateway_lines = lines ? lines(network) : network_list{};
        ar.write_u32(static_cast<uint32_t>(gateway_lines.size()));
        for (const auto& line : gateway_lines) {
            line->Serialize(ar);
            write_devices(ar, *line);
        }
    } else {
        write_devices(ar, network);
    }
    // Each table states its own length, so a reader with another number of groups can still step
    // over it. In the current version the reader passes over these entries without applying them.
    ar.write_i32(CDALINetwork::gear_groups);
    for (int g = 0; g < CDALINetwork::gear_groups; ++g) {
        std::wstring text;
        network.get_group_name(g, text, 0);
        ar.write_string(text);
        ar.write_i32(network.get_group_in_use(g));
    }
    ar.write_i32(CDALINetwork::dali24_groups);
    for (int g = 0; g < CDALINetwork::dali24_groups; ++g) {
        std::wstring text;
        network.get_dali24_group_text(g, text, 0);
        ar.write_string(text);
        ar.write_i32(network.get_dali24_group_in_use(g));
    }
}

void write_prefix(CArchive& ar, int32_t version)
{
    ar.write_string(nf::header_text);
    ar.write_i32(version);
}

bool starts_with(std::span<const uint8_t> bytes, std::span<const uint8_t> prefix)
{
    // The size test must come first, because std::equal with three iterators would read past the
    // end of shorter input.
    return bytes.size() >= prefix.size() && std::equal(prefix.begin(), prefix.end(), bytes.begin());
}

// ---- reading ----

class body_reader {
public:
    // The archive, the target list and the options are held by reference and must outlive the
    // reader. The progress offset and total come from the caller, as the archive may cover just a
    // part of the work.
    body_reader(CArchive& ar, int32_t version, network_list& target, const network_read_options& options,
                size_t done_before, size_t total)
        : ar_(ar), version_(version), target_(target), options_(options), done_before_(done_before), total_(total)
    {
    }

    void read()
    {
        // Checked before any field is read, since the gates below are meaningless for a version
        // outside 16 to 112.
        if (version_ < nf::oldest_version || version_ > nf::current_version)
            throw network_file_error(nf::message::newer_program, "unsupported file version " + std::to_string(version_));
        // Files before version 49 have no count and hold exactly one network block.
        const uint32_t count = version_ >= nf::network_records_from ? read_list_count(ar_, min_network_bytes) : 1;
        for (uint32_t i = 0; i < count; ++i) read_block();
        // The program version of the writer is read past and not used.
        if (version_ >= nf::trailer_from)
            for (int i = 0; i < 4; ++i) ar_.read_i32();
    }

    // Interfaces the read networks were bound to that the repository is to
    // know; registered by the caller once the whole file was read.
    std::vector<std::shared_ptr<BaseDALIBusInterface>> to_register;

private:
    void step()
    {
        // A stop is tested before progress is reported, so a cancelled load makes no further
        // progress call from here. The exception unwinds through the whole read.
        if (options_.stop.stop_requested()) throw network_load_cancelled();
        if (options_.progress) options_.progress(done_before_ + ar_.position(), total_);
    }

    // Decides whether a server already in the list stands for the file's interface id. The id 1024
    // matches by type 11 alone, whatever the port. For other ids the type must be one of five, and
    // either the open port or the remembered one must be equal: type 9 open on port 3 matches x =
    // 3, type 7 on port 3 does not.
    static bool server_matches(const Braxmoor& b, int32_t x)
    {
        const int type = b.port_handle() != 0 ? b.interface_type() : b.cached_interface_type();
        if (x == 1024) return type == 11;
        const bool usable_type = type == 8 || type == 9 || type == 10 || type == 11 || type == 20;
        return usable_type && ((b.port_handle() != 0 && b.port_id() == x) || b.cached_port_id() == x);
    }

    std::shared_ptr<CDALINetwork> find_by_interface(int32_t x) const
    {
        // The first match in list order wins. Networks on a simulated bus or without an interface
        // are skipped.
        for (const auto& n : target_)
            if (const Braxmoor* b = as_server(n->bus_interface); b && server_matches(*b, x)) return n;
        return nullptr;
    }

    // A missing hook and a hook that returns null end the same way, as an invalid file, so callers
    // get a usable network or an exception.
    std::shared_ptr<CDALINetwork> make_gateway(int kind)
    {
        const auto& make = gateway_file_hooks().make_network;
        auto network = make ? make(kind) : nullptr;
        if (!network) throw network_file_error(nf::message::invalid_file, "gateway kind " + std::to_string(kind) + " is not known");
        return network;
    }

    // What the reader does to every network it creates on a bus interface.
    void prepare_created(CDALINetwork& network)
    {
        network.validity.reset(9);   // build
        network.validity.reset(18);  // firmware
        // The model is set to 0 and marked valid together, so the value counts as known.
        if (auto* bus_settings = dynamic_cast<DALIBusSettings*>(network.settings.get())) {
            bus_settings->interface_model = 0;
            bus_settings->set_valid(bus_settings_valid::interface_model);
        }
        if (const Braxmoor* b = as_server(network.bus_interface)) {
            network.ident_low = static_cast<uint32_t>(b->cached_serial());
            network.ident_high = 0;
            network.set_valid(device_valid::ident);
        }
    }

    // Finds or makes the network that takes the rest of the block, and reads its record where the
    // version has one. A new network is added to the target here, so a later block of the same
    // file can match it.
    std::shared_ptr<CDALINetwork> bind(int32_t x, int kind)
    {
        if (kind == node_kind::multi_line_gateway) {
            auto gateway = make_gateway(kind);
            // For this kind the record is read before binding, because bind_multi_line compares
            // the gateway's address with those in the target. The other kinds are bound first and
            // read afterwards.
            if (version_ >= nf::network_records_from) gateway->Serialize(ar_);
            const auto& bind_multi = gateway_file_hooks().bind_multi_line;
            if (!bind_multi) throw network_file_error(nf::message::invalid_file, "multi-line gateways are not known");
            // When a gateway in the target matches, the one just read is not added, and the lines
            // that follow go into the existing one.
            if (auto existing = bind_multi(*gateway, target_)) return existing;
            target_.push_back(gateway);
            return gateway;
        }
        if (kind == node_kind::virtual_bus_network) {
            // A simulated network is always new and never matched against the target, as its id of
            // -1 tells two of them apart in no way.
            auto bus = std::make_shared<DALISimBus>();
            bus->slow_mode = true;
            auto network = std::make_shared<CDALINetwork>(bus);
            target_.push_back(network);
            if (version_ >= nf::network_records_from) network->Serialize(ar_);
            return network;
        }
        if (auto found = find_by_interface(x)) {
            if (version_ >= nf::network_records_from) found->Serialize(ar_);
            return found;
        }
        std::shared_ptr<CDALINetwork> network;
        // A registered interface is shared rather than opened a second time.
        if (auto registered = DALIInterfacesRepository::instance().getInterface(x)) {
            network = std::make_shared<CDALINetwork>(registered);
        } else {
            auto server = std::make_shared<Braxmoor>();
            if (kind == node_kind::plc_network || kind == node_kind::plc_multi_module_network ||
                kind == node_kind::kirt_websocket_network || kind == node_kind::kirt_cloud_network) {
                // The port is not opened for these kinds. The server just remembers the identity
                // that belongs to the port id, and the network object comes from the hook.
                server->set_cached_identity_from_port(x);
                network = make_gateway(kind);
                network->set_bus_interface(server);
            } else {
                const auto& open = network_binding_hooks().open_port;
                // A missing hook counts as a failed open. A non-negative result with no port
                // handle is treated as a failure too, and the network then stays offline with the
                // identity derived from x.
                const int result = open ? open(*server, x) : -1;
                if (result < 0 || server->port_handle() == 0) server->set_cached_identity_from_port(x);
                else server->cache_interface_identity();
                // Noted here and registered by read_body later, so a file refused halfway leaves
                // the repository without these servers.
                if (server->port_handle() != 0 || server->cached_interface_type() == 11) to_register.push_back(server);
                network = std::make_shared<CDALINetwork>(server);
            }
        }
        target_.push_back(network);
        // Comes before the record is read, so values stored in the file are applied after these
        // defaults. In files without a record the defaults remain.
        prepare_created(*network);
        if (version_ >= nf::network_records_from) network->Serialize(ar_);
        return network;
    }

    // Reads the device part of a network or of one gateway line. The network must be owned by a
    // shared_ptr, because the devices take it as their parent through shared_from_this.
    void read_devices(CDALINetwork& network, bool drop_stray_control_devices)
    {
        const uint32_t count = read_list_count(ar_, min_device_bytes);
        const device_ptr parent = network.shared_from_this();
        std::vector<device_ptr> read;
        read.reserve(count);
        for (uint32_t i = 0; i < count; ++i) {
            // Always a new node: two unaddressed devices must not share one.
            auto device = std::make_shared<CDALIDevice>(0, no_short_address, 0, 0, parent);
            // The device joins the network before its record is read, so it already has its place
            // in the tree while Serialize runs.
            network.add_child(device);
            device->Serialize(ar_);
            device->line = network.line;
            read.push_back(device);
            // Reports progress and looks for a stop after each 64 devices, at i = 63, 127 and so
            // on.
            if ((i & 63) == 63) step();
        }
        // A second pass over a separate list, so removing a device from the network does not
        // disturb the loop. Devices of type 5 or 6 with class 12 to 15 are dropped under a plain
        // network. Gateway lines pass false and keep them.
        for (const device_ptr& device : read) {
            if (drop_stray_control_devices && (device->type == 5 || device->type == 6) && device->device_class >= 12 &&
                device->device_class <= 15) {
                network.remove_sub_device(device, false);
                continue;
            }
            device->share_settings_with_parts();
        }
    }

    void read_group_table(CDALINetwork& network, bool control_devices)
    {
        // Gear groups have a value word from version 48 on, control-device groups in all versions
        // that store them. An entry therefore needs at least 1 or 5 bytes.
        const bool with_values = control_devices || version_ >= nf::group_values_from;
        const uint32_t count = read_list_count(ar_, min_group_entry_bytes + (with_values ? 4 : 0));
        const bool apply = version_ < nf::groups_in_record_from;
        for (uint32_t i = 0; i < count; ++i) {
            std::wstring text = ar_.read_string();
            const int32_t value = with_values ? ar_.read_i32() : 0;
            // The entry is read in full before it is skipped, which keeps the archive in step.
            // Version 112 skips them all here; version 40 applies the gear names but leaves the
            // in-use values alone, as it has none.
            if (!apply) continue;
            const int limit = control_devices ? CDALINetwork::dali24_groups : CDALINetwork::gear_groups;
            // Entries beyond the groups the network has are read and ignored.
            if (static_cast<int>(i) >= limit) continue;
            if (control_devices) {
                network.set_dali24_group_name(static_cast<int>(i), text);
                network.set_dali24_group_in_use(static_cast<int>(i), value);
            } else {
                network.set_group_name(static_cast<int>(i), text);
                if (with_values) network.set_group_in_use(static_cast<int>(i), value);
            }
        }
    }

    void read_block()
    {
        step();
        int32_t x = ar_.read_i32();
        const int kind = version_ >= nf::network_records_from ? ar_.read_i32() : node_kind::bus_network;
        // A plain network with id 0 is treated like 1024, the id that server_matches resolves by
        // type.
        if (kind == node_kind::bus_network && x == 0) x = 1024;
        const auto network = bind(x, kind);
        // Asks the bound network for its kind instead of using the file's word, since the network
        // decides whether it has lines to fill.
        if (network->get_node_kind() == node_kind::multi_line_gateway) {
            const auto& lines_of = gateway_file_hooks().lines;
            const network_list lines = lines_of ? lines_of(*network) : network_list{};
            const uint32_t stored = ar_.read_u32();
            // Lines beyond the gateway's own would be misread as what follows.
            if (stored > lines.size())
                throw network_file_error(nf::message::invalid_file, "the gateway holds " + std::to_string(lines.size()) +
                                                                        " lines, the file " + std::to_string(stored));
            // A file with fewer lines than the gateway is accepted, and the remaining lines are
            // left untouched.
            for (uint32_t j = 0; j < stored; ++j) {
                lines[j]->Serialize(ar_);
                read_devices(*lines[j], false);
            }
        } else {
            read_devices(*network, true);
        }
        if (version_ >= nf::gear_groups_from) read_group_table(*network, false);
        if (version_ >= nf::trailer_from) read_group_table(*network, true);
    }

    CArchive& ar_;
    const int32_t version_;
    network_list& target_;
    const network_read_options& options_;
    const size_t done_before_;
    const size_t total_;
};

void check_header(CArchive& ar)
{
    if (ar.read_string() != nf::header_text) throw network_file_error(nf::message::invalid_file, "not a network file");
}

// Reads the body that follows the version in ar; registers the interfaces
// only when all of it was read.
void read_body(CArchive& ar, int32_t version, network_list& target, const network_read_options& options,
               size_t done_before, size_t total)
{
    body_reader reader(ar, version, target, options, done_before, total);
    reader.read();
    // The last point at which a stop is honoured. From here on the repository is changed.
    if (options.stop.stop_requested()) throw network_load_cancelled();

    auto& repository = DALIInterfacesRepository::instance();
    for (const auto& bus : reader.to_register) repository.register_interface(bus);
    std::vector<int> registered;
    // Fetched after the registration above, so the ports just added count as registered.
    repository.get_port_ids(registered);
    std::vector<std::shared_ptr<BaseDALIBusInterface>> unregistered;
    bool any_empty = false;
    // Goes through the whole target, including networks the caller put there. A server whose port
    // is closed is looked up as -1.
    for (const auto& network : target) {
        const Braxmoor* b = as_server(network->bus_interface);
        const int port = b && b->port_handle() != 0 ? b->port_id() : -1;
        if (std::find(registered.begin(), registered.end(), port) == registered.end()) {
            if (b) unregistered.push_back(network->bus_interface);
        } else if (network->get_children().empty()) {
            any_empty = true;
        }
    }
    // Servers left out so far are registered too, but only if some network on a registered port
    // has no devices.
    if (any_empty)
        for (const auto& bus : unregistered) repository.register_interface(bus);
}

// Chooses among three layouts by version: below 80 a body without checksum, 80 to 111 a plain body
// with one, and 112 a plain or packed body with one.
void read_stored(std::span<const uint8_t> file, network_list& target, const network_read_options& options)
{
    CArchive ar(file, options.classes);
    check_header(ar);
    const int32_t version = ar.read_i32();
    if (version < nf::trailer_from) {
        read_body(ar, version, target, options, 0, file.size());
        return;
    }
    // The checksum comes first: a damaged version word is a damaged file,
    // not one of a newer program, and so is one cut inside its trailer.
    const auto checked = file.first(file.size() - nf::digest_size);
    // The header text and version word were read already and are together longer than 20 bytes, so
    // the subtraction above cannot wrap.
    const auto digest = network_file_digest(checked);
    if (!std::equal(digest.begin(), digest.end(), file.end() - nf::digest_size))
        throw network_file_error(nf::message::checksum, "checksum mismatch");
    if (version > nf::current_version)
        throw network_file_error(nf::message::newer_program, "unsupported file version " + std::to_string(version));
    if (version < nf::current_version) {
        read_body(ar, version, target, options, 0, file.size());
        return;
    }

    // The next word is the packing mark in a packed file and the network count in a plain one. Its
    // position is kept so the plain case can read it again. The stream would start 8 bytes on,
    // after mark and length, and the min keeps a short file from going out of range.
    const size_t word_at = ar.position();
    const int32_t word = ar.read_i32();
    const auto after_length = checked.subspan(std::min(checked.size(), word_at + 8));
    // A plain body of six networks starts like a packed file; a ZPAQ stream
    // starts with a block or a locator tag, the first network block never does.
    const bool packed = word == nf::packing_mark &&
                        (starts_with(after_length, zpaq_block_start) || starts_with(after_length, zpaq_locator_start));
    if (!packed) {
        // Starts again at the count and ends before the checksum. Positions in this archive begin
        // at zero, so word_at is passed as the progress offset.
        CArchive body(checked.subspan(word_at), options.classes);
        read_body(body, version, target, options, word_at, file.size());
        return;
    }
    // The stated length is tested below before anything is unpacked. A stream of 1000 bytes may
    // claim up to 16,400,383 bytes; one more makes the quotient 1001 and the file is refused.
    const uint32_t body_length = ar.read_u32();
    const auto stream = checked.subspan(ar.position());
    // Devices of one kind pack some hundred times (64 x 64 alike: 470
    // times); a stated length far beyond that is a hostile file whose
    // decoding would only burn time.
    if (body_length > nf::max_body_size || body_length / 16384 > stream.size())
        throw network_file_error(nf::message::invalid_file, "implausible body length " + std::to_string(body_length));
    // Unpacking takes the first half of the progress range, the body the second.
    compression::zpaq_limits limits;
    // Ties the output limit to the stated length. The comparison after unpacking catches a stream
    // that ends short of it.
    limits.max_output = body_length;
    limits.progress = [&](size_t consumed, size_t total) {
        // This exception is no compression error, so the handler below does not turn a cancelled
        // load into an invalid file.
        if (options.stop.stop_requested()) throw network_load_cancelled();
        if (options.progress) options.progress(consumed, 2 * total);
    };
    std::vector<uint8_t> body;
    try {
        body = compression::zpaq_decompress(stream, limits);
    } catch (const compression::error& e) {
        throw network_file_error(nf::message::invalid_file, e.what());
    }
    if (body.size() != body_length)
        throw network_file_error(nf::message::invalid_file, "the packed body has the wrong length");
    // Taken before the body is moved into the archive. With it as offset and twice it as total,
    // progress continues at one half: a body of 50,000 bytes starts at 50,000 of 100,000.
    const size_t size = body.size();
    CArchive inner(std::move(body), options.classes);
    check_header(inner);
    // The unpacked body has a header and version of its own, and that inner version steers the
    // reader's gates.
    read_body(inner, inner.read_i32(), target, options, size, 2 * size);
}

}  // namespace

std::vector<uint8_t> write_network_body(const network_list& networks, const program_file_version& version)
{
    CArchive ar;
    write_prefix(ar, nf::current_version);
    ar.write_u32(static_cast<uint32_t>(networks.size()));
    for (const auto& network : networks) write_block(ar, *network);
    // The order major, minor, build, revision is part of the format. The checksum is not added
    // here but in stored_network_file, as it must cover the packed form.
    for (int32_t word : {version.major, version.minor, version.build, version.revision}) ar.write_i32(word);
    return ar.buffer();
}

std::vector<uint8_t> write_network_file(const network_list& networks, const program_file_version& version)
{
    return stored_network_file(write_network_body(networks, version), networks.size());
}

// The count must be that of the networks in the body, since it decides whether the plain form
// could be mistaken for a packed one.
std::vector<uint8_t> stored_network_file(std::vector<uint8_t> body, size_t network_count)
{
    std::vector<uint8_t> packed;
    try {
        packed = compression::compress(compression::codec::zpaq, body);
    } catch (const compression::error&) {
        // A failed compression does not fail the save; the empty vector selects the plain form
        // below.
        packed.clear();  // stored plain
    }
    const bool must_pack = network_count == static_cast<size_t>(nf::packing_mark);
    std::vector<uint8_t> file;
    // Packing normally has to make the file smaller. With six networks the packed form is taken
    // even if it is larger.
    if (!packed.empty() && (packed.size() < body.size() || must_pack)) {
        CArchive ar;
        write_prefix(ar, nf::current_version);
        ar.write_i32(nf::packing_mark);
        ar.write_u32(static_cast<uint32_t>(body.size()));
        ar.Write(packed.data(), packed.size());
        file = ar.buffer();
    } else {
        file = std::move(body);
    }
    // Computed over the finished bytes, prefix and mark included, because read_stored hashes
    // everything but the last 20 bytes.
    const auto digest = network_file_digest(file);
    file.insert(file.end(), digest.begin(), digest.end());
    return file;
}

// The list is taken by value, so on an exception the caller's own vector keeps its entries. Errors
// that already carry a message id pass unchanged, and the other handlers supply one.
network_list read_network_file(std::span<const uint8_t> file, network_list target, const network_read_options& options)
{
    try {
        read_stored(file, target, options);
    } catch (const network_file_error&) {
        throw;
    } catch (const network_load_cancelled&) {
        throw;
    } catch (const CUserException& e) {
        // Keeps the id that was raised while reading, so the user sees that specific text instead
        // of the general one.
        throw network_file_error(e.string_id(), e.what());
    } catch (const CArchiveException& e) {
        throw network_file_error(nf::message::invalid_file, e.what());
    } catch (const compression::error& e) {
        throw network_file_error(nf::message::invalid_file, e.what());
    } catch (const std::bad_alloc&) {
        throw network_file_error(nf::message::invalid_file, "out of memory");
    } catch (const std::length_error& e) {
        throw network_file_error(nf::message::invalid_file, e.what());
    } catch (const std::out_of_range& e) {
        throw network_file_error(nf::message::invalid_file, e.what());
    }
    return target;
}

void save_network_file(const fs::path& path, const network_list& networks)
{
    std::vector<uint8_t> stored;
    try {
        // The complete file is built in memory first, so a failure here leaves the file on disk
        // untouched.
        stored = write_network_file(networks);
    } catch (const std::bad_alloc&) {
        throw network_file_error(nf::message::save_failed, "out of memory");
    }
    save_network_file(path, stored);
}

void save_network_file(const fs::path& path, std::span<const uint8_t> stored_file)
{
    try {
        write_file_atomically(path, stored_file);
    } catch (const std::system_error& e) {
        // Just the system's reason is passed on, as user_text puts the path in front of it.
        throw network_file_error(nf::message::save_failed, e.code().message());
    } catch (const std::bad_alloc&) {
        throw network_file_error(nf::message::save_failed, "out of memory");
    }
}

network_list open_network_file(const fs::path& path, network_list target, const network_read_options& options)
{
    std::vector<uint8_t> bytes;
    try {
        // A file that cannot be read is reported with the invalid-file text, the same as one with
        // wrong contents; the cause remains in what().
        bytes = read_whole_file(path, nf::max_file_size);
    } catch (const std::system_error& e) {
        throw network_file_error(nf::message::invalid_file, e.what());
    }
    return read_network_file(bytes, std::move(target), options);
}
