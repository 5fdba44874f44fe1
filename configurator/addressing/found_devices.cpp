// The scans of the addresses already in use (gear, control devices, Korrel
// classes), address conflicts, and recording a found device in the
// network's tree: identify it, add or update its node, read its basic data.

#include <algorithm>
#include <vector>

#include "configurator/addressing/addressing_engine.h"
#include "configurator/adapters/control_device_adapters.h"
#include "configurator/adapters/gear_adapters.h"
#include "configurator/dali/addressing_frames.h"
#include "configurator/dali/dali_utilities.h"
#include "configurator/addressing/addressing_texts.h"
#include "configurator/bus/bus_interface.h"
#include "configurator/model/base_device_settings.h"
#include "configurator/products/catalogue_data.h"
#include "configurator/products/device_queries.h"
#include "configurator/settings/dali2_device_settings.h"
#include "configurator/settings/extension_settings.h"
#include "configurator/sending/device_send.h"
#include "platform/logging/logger.h"

using namespace addressing_frames;

namespace {

constexpr bool is_transport_error(int result) { return result == -4 || result == -5; }

// IEC 62386-102 QUERY OPERATING MODE, answered by DALI-2 gear only, and the
// device type whose form of QUERY VERSION NUMBER tells the DALI-2 part.
constexpr uint8_t query_operating_mode = 0x9E;
constexpr uint8_t dali2_part_device_type = 253;
// Device type 8 QUERY COLOUR TYPE FEATURES.
constexpr uint8_t query_colour_type_features = 0xF9;
constexpr uint8_t colour_device_type = 8;
// IEC 62386-103 device instructions read with the basic data.
constexpr uint8_t i24_query_application_controller_enabled = 0x3D;
constexpr uint8_t i24_query_operating_mode = 0x3E;
constexpr uint8_t i24_query_device_capabilities = 0x46;
constexpr uint8_t i24_read_memory_location = 0x3C;
constexpr uint8_t c24_dtr1 = 0x31;

// Gear sold under another brand: their OEM GTIN tells the maker's article.
constexpr int32_t oem_branded_type = 427;

// Version numbers are major << 2 | minor.
constexpr bool is_dali2_version(int version) { return version >= 0 && (version >> 2) >= 2; }

void set_conflict_mark(CDALIDevice& device) { device.node_flags |= node_flag::highlight; }

// The node is the device just read: the same identification number, and
// neither a GTIN nor an article that differs.
bool is_recorded_device(const CDALIDevice& node, const CDALIDevice& found)
{
    const auto unset = [](const CDALIDevice& d) {
        return !d.is_valid(device_valid::ident) || (d.ident_high == 0 && (d.ident_low == 0 || d.ident_low == 0xFFFFFFFF)) ||
               (d.ident_high == 0xFFFFFFFF && d.ident_low == 0xFFFFFFFF);
    };
    if (node.device_class != found.device_class || unset(node) || unset(found)) return false;
    if (node.ident_high != found.ident_high || node.ident_low != found.ident_low) return false;
    const auto differ = [&](uint32_t valid_bit, auto field) {
        return node.is_valid(valid_bit) && found.is_valid(valid_bit) && node.*field != found.*field;
    };
    return !differ(device_valid::gtin, &CDALIDevice::gtin) && !differ(device_valid::article_number, &CDALIDevice::article_number);
}

constexpr bool is_untyped(int32_t type)
{
    return type == found_type::unknown_gear || type == found_type::unknown_control_device;
}

// What the node knew of its device's product and this read did not tell
// again stays with it.
void keep_unread_identity(CDALIDevice& node, const dali_device_fields& known)
{
    const auto keep = [&](uint32_t valid_bit, auto field) {
        if (node.is_valid(valid_bit) || !check_validity_mask(known.validity, valid_bit)) return;
        node.*field = known.*field;
        node.set_valid(valid_bit);
    };
    keep(device_valid::article_number, &dali_device_fields::article_number);
    keep(device_valid::article_suffix, &dali_device_fields::article_suffix);
    keep(device_valid::product_code, &dali_device_fields::product_code);
    keep(device_valid::gtin, &dali_device_fields::gtin);
}

}  // namespace

device_ptr CDALIAddressing::recording_parent() const
{
    if (single_device_mode) return bridge_slave ? bridge_slave : bridge_master;
    return network;
}

bool CDALIAddressing::check_gear_address(int a)
{
    if (!network) return false;
    const uint8_t cb = command_byte(a);
    for (int tries = 0; tries < 3; ++tries) {
        post_detail(addressing_text(addressing_text_id::checking_dali_devices));
        attach_progress(100);
        int r = send(frame16(cb, query_gear_present, true));
        // A garbled answer may be one device and noise: a collision of
        // several devices garbles every answer.
        for (int again = 0; r == -3 && again < 2; ++again) {
            const int next = send(frame16(cb, query_gear_present, true));
            if (next >= 0) r = next;
        }
        if (r >= 0 || r == -3) {
            logging::info("Found device at A{}", a);
            found_addresses[static_cast<size_t>(a)] = 1;
            if (r == -3) {
                handle_conflict(a, device_class::control_gear);
                return true;
            }
            const uint8_t busy = network->network_state[0];
            network->network_state[0] = 1;
            const int status = query(frame16(cb, query_status, true));
            network->network_state[0] = std::max<uint8_t>(busy, 1);
            if (status == -2) {
                logging::error("No answer of QUERY STATUS command");
                return false;
            }
            post_detail(addressing_text(addressing_text_id::reading_device_data));
            record_found_device(a, device_class::control_gear);
            return true;
        }
        found_addresses[static_cast<size_t>(a)] = 0;
        if (!is_transport_error(r)) return true;
        if (tries == 2) class_error = r == -5 ? 1 : 2;
    }
    return true;
}

bool CDALIAddressing::check_control_device_address(int a)
{
    if (!network) return false;
    const uint8_t cb = command_byte(a);
    for (int tries = 0; tries < 3; ++tries) {
        post_detail(addressing_text(addressing_text_id::checking_devices));
        attach_progress(100);
        int r = send(instruction24(cb, i24_query_device_status, true));
        for (int again = 0; r == -3 && again < 2; ++again) {
            const int next = send(instruction24(cb, i24_query_device_status, true));
            if (next >= 0) r = next;
        }
        if (r >= 0 || r == -3) {
            found_addresses[static_cast<size_t>(a)] = 1;
            post_detail(addressing_text(addressing_text_id::reading_device_data));
            if (r == -3) {
                handle_conflict(a, device_class::dali2_control_device);
                return true;
            }
            record_found_device(a, device_class::dali2_control_device);
            return true;
        }
        found_addresses[static_cast<size_t>(a)] = 0;
        if (!is_transport_error(r)) return false;
        if (tries == 2) class_error = r == -5 ? 1 : 2;
    }
    return false;
}

void CDALIAddressing::check_korrel_address(int a, int n)
{
    if (!network) return;
    for (int tries = 0; tries < 3; ++tries) {
        post_detail(addressing_text(addressing_text_id::checking_dali_devices));
        attach_progress(100);
        dali25_bit_frame f;
        dali25_bit_frame::make_command(f, static_cast<uint8_t>(n), 0x32, command_byte(a), true);
        const int r = send(f);
        if (r >= 0 || r == -3) {
            logging::info("Found Korrel device at C{},A{}", n, a);
            found_addresses[static_cast<size_t>(a)] = 1;
            post_detail(addressing_text(addressing_text_id::reading_device_data));
            if (r == -3)
                handle_conflict(a, n);
            else
                record_found_device(a, n);
            return;
        }
        found_addresses[static_cast<size_t>(a)] = 0;
        if (!is_transport_error(r)) return;
        if (tries == 2) class_error = r == -5 ? 1 : 2;
    }
}

void CDALIAddressing::handle_conflict(int a, int cls)
{
    const auto address = static_cast<uint8_t>(a);
    device_ptr placeholder;
    if (const device_ptr existing = network->get_immediate_sub_device_at_address(a, cls)) {
        set_conflict_mark(*existing);
    } else if (const device_ptr parent = recording_parent()) {
        placeholder = parent->get_or_add_sub_device(found_type::conflict_placeholder, address, cls);
        if (const auto& create = addressing_hooks().create_settings) create(*placeholder);
        placeholder->line = network->line;
        set_conflict_mark(*placeholder);
        placeholder->assign_default_image(true);
        if (!abort_requested_.load() && ask(addressing_event_kind::show_node, static_cast<int32_t>(placeholder->id)) &&
            !abort_requested_.load())
            post(addressing_event_kind::hint, addressing_text(addressing_text_id::conflict_device));
    }
    if (options.mode == addressing_mode::system_extension && !abort_requested_.load() &&
        (cls == device_class::control_gear || cls == device_class::dali2_control_device)) {
        release_conflicting_address(a, cls);
        if (placeholder) network->remove_child_by_id(placeholder->id);
    }
}

// Devices that share a short address cannot be told apart by it. Extending
// the system gives them their addresses anew: they lose the shared one here
// and the random addressing that follows finds each of them on its own.
void CDALIAddressing::release_conflicting_address(int a, int cls)
{
    logging::warning("Address conflict at A{} (class {}): the devices get new addresses", a, cls);
    if (cls == device_class::control_gear) {
        send3(frame16_dtr(command_byte(a), store_short_address, 0xFF));
    } else {
        send3(special24(c24_dtr0, 0xFF));
        send3(instruction24(command_byte(a), i24_set_short_address));
    }
    found_addresses[static_cast<size_t>(a)] = 0;
    for (const device_ptr& child : network->get_children())
        if (child->short_address == a && child->device_class == cls) {
            network->remove_child_by_id(child->id);
            break;
        }
}

int32_t CDALIAddressing::identify_found_device(CDALIDevice& probe, int a, int cls)
{
    found_colour_type_features_.reset();
    if (!network) return -1;
    if (cls >= 1 && cls <= 255) {
        dali25_bit_frame f;
        dali25_bit_frame::make_command(f, static_cast<uint8_t>(cls), 0x31, command_byte(a), true);
        const int r = query(f);
        return r >= 0 ? r : -1;
    }
    attach_progress(16);
    const uint8_t cb = command_byte(a);
    const bool gear = cls == device_class::control_gear;
    const int version = gear ? query(frame16(cb, query_version, true))
                             : query(instruction24(cb, i24_query_version, true));
    if (version >= 0) {
        probe.version_number = static_cast<uint8_t>(version);
        probe.set_valid(device_valid::version_number);
    }
    bool dali2 = !gear || is_dali2_version(version);
    if (gear && version >= 0 && !dali2) {
        // Gear with a DALI-1 part and a DALI-2 one tell the older version
        // first: the DALI-2 part answers its own form of the query, and only
        // DALI-2 gear know QUERY OPERATING MODE.
        dali16_bit_frame part_version = frame16(cb, query_version, true);
        part_version.device_type = dali2_part_device_type;
        // QUERY VERSION NUMBER is no extended command: DALI-1 gear answer it
        // whatever device type was enabled before, with their own version.
        // Only a DALI-2 version in that answer tells a DALI-2 part.
        const int again = query(part_version);
        const int mode = query(frame16(cb, query_operating_mode, true));
        const bool dali2_part = is_dali2_version(again);
        dali2 = dali2_part || mode >= 0;
        if (dali2_part) probe.version_number = static_cast<uint8_t>(again);
    }
    // The maker's own devices and its partners' tell their product code and
    // article in bank 0 as well.
    if (dali2 && !(probe.oem_code & 0x3) && has_known_maker_name(a, !gear)) probe.set_oem_code(1, true);
    // Bank 0 tells the catalogue who the device is; DALI-2 gear keep it in
    // the DALI-2 layout.
    if (gear && dali2 && !is_dali2_version(probe.version_number))
        probe.read_control_device_identification();
    else
        probe.read_identification(this);
    int32_t type = -1;
    // DALI-1 gear are known to the DALI-1 identification table by their
    // bank 0 first; the catalogue's lookup follows for the others.
    if (gear && !dali2) type = find_identification_entry(probe).type;
    if (type < 0)
        if (const auto& lookup = addressing_hooks().lookup_type_id) type = lookup(probe);
    if (type < 0 && gear) {
        // Unknown gear: what their device types tell is kept with them.
        std::vector<uint8_t> types;
        if (dali_utilities::DALI::read_device_types_at(probe, types, dali_address_kind::short_address, a) &&
            !types.empty()) {
            probe.set_device_type_list(types);
            if (std::find(types.begin(), types.end(), colour_device_type) != types.end()) {
                dali16_bit_frame features = frame16(cb, query_colour_type_features, true);
                features.device_type = colour_device_type;
                const int answer = query(features);
                if (answer >= 0) found_colour_type_features_ = static_cast<uint8_t>(answer);
            }
        }
    }
    if (type < 0)
        type = gear ? found_type::unknown_gear : found_type::unknown_control_device;
    if (cls == device_class::control_gear && type == found_type::special_gear && check_special_gear(a)) {
        // Gear of this type with the firmware the check finds gets its
        // system failure level set to MASK.
        send3(frame16_dtr(cb, set_system_failure_level, 0xFF));
    }
    return type;
}

bool CDALIAddressing::check_special_gear(int a)
{
    const uint8_t cb = command_byte(a);
    const auto locate = [&](uint8_t bank, uint8_t location) {
        send3(frame16(dtr1, bank));
        send3(frame16(dtr0, location));
    };
    const auto read_at_most = [&](int limit) {
        const int v = query(frame16(cb, read_memory_location, true));
        return v >= 0 && v <= limit ? v : -1;
    };
    try {
        locate(2, 15);
        if (read_at_most(4) < 0 || read_at_most(97) < 0) return false;
        locate(0, 9);
        if (query(frame16(cb, read_memory_location, true)) != 4) return false;
        const int minor = read_at_most(5);
        if (minor < 0) return false;
        if (minor == 5) {
            locate(2, 12);
            if (read_at_most(3) < 0) return false;
        }
        return true;
    } catch (const DALIOperationAborted&) {
        throw;  // the user's abort ends the run, not just this check
    } catch (const std::exception&) {
        return false;
    }
}

void CDALIAddressing::read_random_address(CDALIDevice& d)
{
    const uint8_t cb = command_byte(d.short_address);
    const bool dali24 = d.device_class == device_class::dali2_control_device;
    std::array<int, 3> random{};
    for (size_t i = 0; i < random.size(); ++i) {
        const int n = static_cast<int>(i);
        random[i] = dali24 ? query(instruction24(cb, i24_query_random_h + n, true))
                           : query(frame16(cb, static_cast<uint8_t>(query_random_h + n), true));
        if (random[i] < 0) return;
    }
    for (size_t i = 0; i < random.size(); ++i) d.random_address[i] = static_cast<uint8_t>(random[i]);
    d.set_valid(device_valid::random_address);
}

void CDALIAddressing::read_found_device_data(CDALIDevice& d)
{
    attach_progress(100);
    if (!d.settings) {
        if (const auto& create = addressing_hooks().create_settings) create(d);
        if (d.settings) d.settings->set_read_required();
    }
    const uint8_t cb = command_byte(d.short_address);
    const auto store = [](int answer, auto& field) {
        if (answer < 0) return false;
        field = static_cast<std::remove_reference_t<decltype(field)>>(answer);
        return true;
    };
    if (d.device_class == device_class::dali2_control_device) {
        read_random_address(d);
        if (store(query(instruction24(cb, i24_query_version, true)), d.version_number))
            d.set_valid(device_valid::version_number);
        dali24_device_parameters_adapter parameters(d.settings.get());
        if (parameters.is_valid()) {
            // A device whose application controller is disabled does not
            // answer: no answer is "no".
            const int enabled = query(instruction24(cb, i24_query_application_controller_enabled, true));
            if (enabled >= 0 || enabled == -2) parameters.set_application_controller_enabled(enabled >= 0 ? 1 : 0);
            const int mode = query(instruction24(cb, i24_query_operating_mode, true));
            if (mode >= 0) parameters.set_operating_mode(static_cast<uint8_t>(mode));
            const int capabilities = query(instruction24(cb, i24_query_device_capabilities, true));
            if (capabilities >= 0) {
                parameters.set_device_capabilities(static_cast<uint8_t>(capabilities));
                d.status = static_cast<uint8_t>(capabilities);
                d.set_valid(device_valid::status);
            }
        }
        return;
    }
    if (d.device_class != device_class::control_gear) return;
    read_random_address(d);
    if (store(query(frame16(cb, query_status, true)), d.status)) d.set_valid(device_valid::status);
    if (store(query(frame16(cb, 0xA0, true)), d.actual_level)) d.set_valid(device_valid::actual_level);
    store(query(frame16(cb, 0xA2, true)), d.min_level);
    store(query(frame16(cb, 0xA1, true)), d.max_level);
    const int fade = query(frame16(cb, 0xA5, true));
    if (fade >= 0) {
        d.fade_time = static_cast<uint8_t>(fade >> 4);
        d.fade_rate = static_cast<uint8_t>(fade & 0x0F);
    }
    if (store(query(frame16(cb, 0x9A, true)), d.phys_min_level)) d.set_valid(device_valid::phys_min_level);
    const int low = query(frame16(cb, 0xC0, true));
    const int high = query(frame16(cb, 0xC1, true));
    if (low >= 0 && high >= 0) {
        d.groups = static_cast<uint16_t>(high << 8 | low);
        if (d.settings) d.settings->set_groups(d.groups);
    }
}

// Bank 1 cells 3..16 (the OEM GTIN, then the OEM identification number) of
// a type-427 device; the OEM GTIN names the maker's article.
void CDALIAddressing::read_oem_article_number(CDALIDevice& d)
{
    if (d.type != oem_branded_type || !dynamic_cast<BaseDALI2DeviceSettings*>(d.settings.get())) return;
    const uint8_t cb = command_byte(d.short_address);
    const bool dali24 = d.device_class == device_class::dali2_control_device;
    if (dali24) {
        send3(special24(c24_dtr1, 1));
        send3(special24(c24_dtr0, 3));
    } else {
        send3(frame16(dtr1, 1));
        send3(frame16(dtr0, 3));
    }
    std::array<uint8_t, 14> cells{};
    for (uint8_t& cell : cells) {
        const int v = dali24 ? query(instruction24(cb, i24_read_memory_location, true))
                             : query(frame16(cb, read_memory_location, true));
        if (v < 0) return;
        cell = static_cast<uint8_t>(v);
    }
    uint64_t gtin = 0;
    for (size_t i = 0; i < 6; ++i) gtin = gtin << 8 | cells[i];
    for (const oem_article_row& row : oem_article_rows())
        if (row.oem_gtin == gtin) {
            d.article_number = row.article;
            d.set_valid(device_valid::article_number);
            return;
        }
}

// The same device, and the address it is recorded at gives no result at all
// (neither an answer nor silence): nothing new can be read from it there.
bool CDALIAddressing::is_unchanged_device(const CDALIDevice& a, const CDALIDevice& b)
{
    if (!a.is_same_device(b)) return false;
    const uint8_t address_byte = a.device_class == device_class::control_gear
                                     ? static_cast<uint8_t>(a.short_address < 64 ? 2 * a.short_address : 0xFE)
                                     : command_byte(a.short_address);
    return probe_address(a.device_class, address_byte) == -1;
}

bool CDALIAddressing::record_found_device(int a, int cls)
{
    const auto address = static_cast<uint8_t>(a);
    const auto probe = std::make_shared<CDALIDevice>(0, address, cls);
    probe->set_parent(network);
    probe->line = network->line;
    int32_t type = identify_found_device(*probe, a, cls);
    // The maker's gear tell their Korrel tag; other gear stay at 0.
    uint8_t tag = 0;
    if (cls == device_class::control_gear) {
        dali25_bit_frame f;
        dali25_bit_frame::make_command(f, 0, 0x26, command_byte(a), true);
        const int r = query(f);
        tag = r > 0 ? static_cast<uint8_t>(r) : 0;
        probe->aux_kind = tag;
    }
    if (type < 0) return true;
    const device_ptr parent = recording_parent();
    if (!parent) return true;
    device_ptr d;
    const device_ptr existing = parent->get_immediate_sub_device_at_address(a, cls);
    // The node that holds this very device keeps its type: what was read
    // now may tell less of it than the node knows. Only a node that could
    // not be typed before takes the type found now, without a question.
    const bool recorded = existing && is_recorded_device(*existing, *probe);
    if (recorded && (!is_untyped(existing->type) || is_untyped(type))) type = existing->type;
    if (existing && existing->type != type && !recorded) {
        if (abort_requested_.load()) return false;
        if (!ask(addressing_event_kind::replace_question, a)) return false;
        if (answer.value() != 0) d = parent->get_or_add_sub_device(type, address, cls, tag);
    } else {
        d = parent->get_or_add_sub_device(type, address, cls, tag);
    }
    if (!d) return true;
    if (d->is_offline()) d->set_offline(false);
    // The identity the probe read; the node keeps its own place and name.
    const uint32_t id = d->id;
    const std::wstring name = d->name;
    const uint32_t flags = d->node_flags & ~node_flag::offline;
    auto settings = d->settings;
    auto backup = d->settings_backup;
    const dali_device_fields known = static_cast<const dali_device_fields&>(*d);
    static_cast<dali_device_fields&>(*d) = static_cast<const dali_device_fields&>(*probe);
    if (recorded && d == existing) keep_unread_identity(*d, known);
    d->id = id;
    d->name = name;
    d->node_flags = flags & ~node_flag::highlight;
    d->settings = settings;
    d->settings_backup = backup;
    d->type = type;
    d->short_address = address;
    d->device_class = cls;
    d->line = network->line;
    read_found_device_data(*d);
    read_oem_article_number(*d);
    // A node the tree held before may hold settings of another device or of
    // an older state of this one: they are read again before they are used.
    if (!is_unchanged_device(*d, *d)) {
        if (!d->settings)
            if (const auto& create = addressing_hooks().create_settings) create(*d);
        if (d->settings) d->settings->set_read_required();
    }
    if (found_colour_type_features_)
        if (auto* colour = dynamic_cast<DALIDT8_DeviceSettings*>(dt8_settings_adapter(*d).get_settings(false)))
            colour->set_colour_type_features(*found_colour_type_features_);

    // A device recorded before at another address that is gone from there
    // has moved: the new node takes its name.
    const auto children = parent->get_children();
    for (const device_ptr& other : children) {
        if (other == d || other->short_address == address || !other->is_same_device(*d)) continue;
        if (probe_address(cls, command_byte(other->short_address)) != 0) continue;
        d->name = other->name;
        d->node_flags |= other->node_flags & node_flag::name_fixed;
        parent->remove_child_by_id(other->id);
    }

    d->assign_default_image(true);
    network->refresh_devices();
    if (abort_requested_.load()) return false;
    if (!ask(addressing_event_kind::show_node, static_cast<int32_t>(d->id))) return false;
    std::wstring display;
    d->get_display_name(display, 1);
    post(addressing_event_kind::hint, format_text(addressing_text(addressing_text_id::found), display));
    return true;
}
