#include "configurator/io/gear/three_channel_0_10v_settings.h"

#include <pugixml.hpp>

#include <array>
#include <charconv>
#include <span>

#include "configurator/adapters/adapter_services.h"
#include "configurator/model/csv_data.h"
#include "configurator/model/dali_device.h"
#include "configurator/settings/settings_factory.h"
#include "configurator/settings/settings_record.h"
#include "platform/archive/archive.h"

DALI_IMPLEMENT_SERIAL(_3x0_10v_DALI_DeviceSettings, "_3x0_10v_DALI_DeviceSettings",
                      platform::VERSIONABLE_SCHEMA | _3x0_10v_DALI_DeviceSettings::record_version)

_3x0_10v_DALI_DeviceSettings::~_3x0_10v_DALI_DeviceSettings() = default;

KorrelParameterTable& _3x0_10v_DALI_DeviceSettings::get_channel_table(unsigned channel)
{
    const auto [it, made] = channels.try_emplace(static_cast<int32_t>(channel), static_cast<uint8_t>(channel));
    return it->second;
}

void _3x0_10v_DALI_DeviceSettings::Serialize(platform::CArchive& ar)
{
    BaseDeviceSettings::Serialize(ar);
    if (ar.IsStoring()) {
        ar.write_u32(record_version);
        ar.write_u32(static_cast<uint32_t>(channels.size()));
        for (const auto& [number, table] : channels) {
            ar.write_u32(static_cast<uint32_t>(number));
            // The table's own archive form: its cell image under the table
            // number, then the table's version and its entry count.
            KorrelParameterTable image = table;
            image.id = table.table_number;
            image.DALIDataArray<255>::Serialize(ar);
            ar.write_u32(table_record_version);
            ar.write_u32(static_cast<uint32_t>(table.entry_count));
        }
        ar.write_u8(operating_mode);
        return;
    }
    const uint32_t version = ar.read_u32();
    if (version > record_version) throw platform::CUserException(platform::file_newer_version_text_id);
    // Read into new values: a record that breaks off leaves the object as it was.
    std::map<int32_t, KorrelParameterTable> next;
    uint8_t mode = 0;
    const uint32_t count = ar.read_count(version >= 2 ? 12 : 8);
    for (uint32_t i = 0; i < count; ++i) {
        const auto number = static_cast<int32_t>(ar.read_u32());
        KorrelParameterTable table(static_cast<uint8_t>(number));
        if (version >= 2) {
            table.DALIDataArray<255>::Serialize(ar);
            if (ar.read_u32() > table_record_version) throw platform::CUserException(platform::file_newer_version_text_id);
            const uint32_t entries = ar.read_u32();
            // Builds before the table's own form wrote every image with id 0
            // and the table number, which was always the channel number, in
            // place of the entry count; they read that value back as the table
            // number and left the count unknown. That record is kept as it
            // was read then. Every other record holds its own table number
            // and entry count. (Read the other way, such a record would be
            // channel 1's or 2's settings under table 0, which a write sends
            // into the device's channel 0 table.)
            const bool earlier_build = table.id == 0 && number != 0 && entries == static_cast<uint32_t>(number);
            if (earlier_build) {
                table.id = static_cast<uint32_t>(number);
                table.entry_count = 0;
            } else {
                table.entry_count = static_cast<int32_t>(entries);
            }
            table.table_number = static_cast<uint8_t>(table.id);
        } else {
            const uint32_t bytes = ar.read_count(1);
            for (uint32_t k = 0; k < bytes; ++k) {
                const uint8_t v = ar.read_u8();
                if (k < table.cells.size()) table.cells[k] = v;
            }
        }
        next[number] = table;
    }
    if (version >= 2) mode = ar.read_u8();
    channels = std::move(next);
    operating_mode = mode;
}

std::unique_ptr<BaseDeviceSettings> _3x0_10v_DALI_DeviceSettings::clone() const
{
    return settings_record::copy_or_nothing(*this);
}

bool _3x0_10v_DALI_DeviceSettings::assign(const BaseDeviceSettings& other)
{
    const auto* source = dynamic_cast<const _3x0_10v_DALI_DeviceSettings*>(&other);
    if (!source) return false;
    if (source != this) *this = *source;
    return true;
}

void _3x0_10v_DALI_DeviceSettings::assign_channels(const _3x0_10v_DALI_DeviceSettings& other)
{
    if (&other != this) channels = other.channels;
    operating_mode = other.operating_mode;
}

int _3x0_10v_DALI_DeviceSettings::get_channel_count(const CDALIDevice& device)
{
    const std::string& suffix = device.article_suffix;
    for (int n = 1; n <= 3; ++n)
        if (suffix.find("-" + std::to_string(n) + "-HS") != std::string::npos) return n;
    return 1;
}

int get_3x0_10v_channel_count(const CDALIDevice& device) { return _3x0_10v_DALI_DeviceSettings::get_channel_count(device); }

namespace {

// The factory blocks from cell 0 on: one destination per channel (broadcast
// for a single channel, group 0, 1, 2 otherwise), input function 1, "OFF
// below 1V", fade time 1 with the fade flag, custom minimum level 86; the
// blocks of the two-channel devices with modes carry cells 8-10 as well.
constexpr std::array<uint8_t, 8> single_block = {0xFF, 0x00, 0x00, 0x00, 0x01, 0x00, 0x81, 0x56};
constexpr std::array<std::array<uint8_t, 8>, 3> multi_blocks = {{{0x81, 0x00, 0x00, 0x00, 0x01, 0x00, 0x81, 0x56},
                                                                 {0x83, 0x00, 0x00, 0x00, 0x01, 0x00, 0x81, 0x56},
                                                                 {0x85, 0x00, 0x00, 0x00, 0x01, 0x00, 0x81, 0x56}}};
constexpr std::array<std::array<uint8_t, 11>, 2> mode_blocks = {
    {{0x81, 0x00, 0x00, 0x00, 0x01, 0x00, 0x81, 0x56, 0x00, 0x58, 0x1B},
     {0x83, 0x00, 0x00, 0x00, 0x01, 0x00, 0x81, 0x56, 0x00, 0x58, 0x1B}}};

void put_block(KorrelParameterTable& table, std::span<const uint8_t> bytes)
{
    for (size_t i = 0; i < bytes.size(); ++i) table[i] = bytes[i];
}

// A whole decimal number of the text, nothing else in it.
std::optional<int> parse_number(std::string_view text)
{
    int v = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), v);
    if (text.empty() || error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return v;
}

std::optional<uint8_t> parse_byte(std::string_view text)
{
    const std::optional<int> v = parse_number(text);
    if (!v || *v < 0 || *v > 255) return std::nullopt;
    return static_cast<uint8_t>(*v);
}

constexpr const char* value_names[] = {"function", "function-data", "command-flags"};  // cells 4, 5, 6
constexpr size_t first_extra_cell = 7, last_extra_cell = 10;

}  // namespace

void _3x0_10v_DALI_DeviceSettings::apply_default_configuration(CDALIDevice& device)
{
    auto* s = dynamic_cast<_3x0_10v_DALI_DeviceSettings*>(device.settings.get());
    if (!s) return;
    const size_t n = device_supports_feature(&device, custom_level_feature) ? 8 : 7;
    const int channels = get_channel_count(device);
    if (channels == 1) {
        put_block(s->get_channel_table(0), std::span(single_block).first(n));
        s->validity.set(0);
    } else if (channels == 2 && device_supports_feature(&device, operating_mode_feature)) {
        for (unsigned c = 0; c < 2; ++c) {
            put_block(s->get_channel_table(c), mode_blocks[c]);
            s->validity.set(c);
        }
        s->operating_mode = independent_mode;
        s->validity.set(mode_bit);
    } else {
        for (unsigned c = 0; c < static_cast<unsigned>(channels); ++c) {
            put_block(s->get_channel_table(c), std::span(multi_blocks[c]).first(n));
            s->validity.set(c);
        }
    }
}

std::string three_channel_destination_text(uint8_t address)
{
    if (address >= 0xFE) return "B";
    if ((address & 0x80) && ((address >> 1) & 0x3F) < 16) return "G" + std::to_string((address >> 1) & 0x3F);
    if (!(address & 0x80) && address != 0) return "A" + std::to_string(address >> 1);
    return {};
}

uint8_t three_channel_destination_byte(std::string_view text)
{
    if (text == "B") return 0xFF;
    if (text.size() < 2) return 0;
    const std::optional<int> n = parse_number(text.substr(1));
    if (!n || *n < 0) return 0;
    // A group past 15 or a short address past 63 is no destination (0): a
    // group byte 0x81 + 2n beyond group 15 is no group at all (it runs into
    // the special commands, and past n = 63 it wraps), and turning a short
    // address that does not exist into the broadcast byte would send the
    // channel's commands to every device on the bus though the file named
    // one device.
    if (text[0] == 'G' && *n < 16) return static_cast<uint8_t>(0x81 + 2 * *n);
    if (text[0] == 'A' && *n < 64) return static_cast<uint8_t>(2 * *n + 1);
    return 0;
}

bool same_korrel_table(const KorrelParameterTable& a, const KorrelParameterTable& b)
{
    return a.table_number == b.table_number && a.entry_count == b.entry_count && a.cells == b.cells;
}

void _3x0_10v_DALI_DeviceSettings::export_xml(pugi::xml_node node) const
{
    BaseDeviceSettings::export_xml(node);
    node.append_child("oper-mode").text().set(static_cast<unsigned>(operating_mode));
    pugi::xml_node list = node.append_child("channels");
    // Every channel with a present cell is written, and with it the present
    // cells among 7..10 (the minimum level and the kelvin range), so that an
    // export read back by the import gives the same settings: by the table's
    // entry count a channel set by the default configuration alone (entry
    // count 0) would be left out and then dropped by the import, and without
    // cells 7..10 the minimum level and the kelvin range would be lost.
    for (const auto& [number, table] : channels) {
        bool any = false;
        for (const optional_byte& c : table.cells) any = any || c.has_value();
        if (!any) continue;
        pugi::xml_node channel = list.append_child("channel");
        channel.append_attribute("number").set_value(number);
        // Always the four destinations and the three values; a cell not
        // known counts as 0.
        pugi::xml_node destinations = channel.append_child("destinations");
        for (unsigned i = 0; i < 4; ++i) {
            pugi::xml_node d = destinations.append_child("destination");
            d.append_attribute("index").set_value(i);
            d.text().set(three_channel_destination_text(table[i].value_or(0)).c_str());
        }
        for (size_t i = 0; i < 3; ++i) channel.append_child(value_names[i]).text().set(unsigned{table[4 + i].value_or(0)});
        pugi::xml_node extra = channel.append_child("cells");
        for (size_t i = first_extra_cell; i <= last_extra_cell; ++i) {
            if (!table[i].has_value()) continue;
            pugi::xml_node c = extra.append_child("cell");
            c.append_attribute("index").set_value(static_cast<unsigned>(i));
            c.text().set(unsigned{table[i].value()});
        }
    }
}

bool _3x0_10v_DALI_DeviceSettings::import_xml(pugi::xml_node node)
{
    try {
        _3x0_10v_DALI_DeviceSettings read(*this);
        if (!read.BaseDeviceSettings::import_xml(node)) return false;
        if (const pugi::xml_node mode = node.child("oper-mode"))
            if (const std::optional<uint8_t> v = parse_byte(mode.text().get())) read.operating_mode = *v;
        std::map<int32_t, KorrelParameterTable> next;
        // Cells 0..6 of the channel being read: they carry over from one
        // channel to the next, so a value a later channel lacks is the one an
        // earlier channel gave (0 for the first channel).
        std::array<uint8_t, 7> block{};
        for (pugi::xml_node channel : node.child("channels").children("channel")) {
            const std::optional<int> number = parse_number(channel.attribute("number").value());
            // Every numbered channel is kept, so a file read and written
            // again loses none; the device I/O reads and writes only the
            // tables of the channels the device has.
            // A number no table byte can hold (negative, above 255) names
            // no channel: cut to a byte it would come back as another one.
            if (!number || *number < 0 || *number > 255) continue;
            // A value outside 0..255 is left out rather than cut to a byte
            // that nobody wrote. A channel the settings lack is numbered as
            // its channel: the write selects the device's table by that
            // number, and table 0 would put channel 1's or 2's settings into
            // channel 0. Cell 7 is set only by the file's "cells": forced to
            // 0 it would turn a minimum level (or a kelvin limit) the file
            // does not give into arc power 0 (0 K) on the next write.
            auto found = channels.find(*number);
            KorrelParameterTable table = found != channels.end() ? found->second : KorrelParameterTable(static_cast<uint8_t>(*number));
            table.cells.fill(optional_byte());
            for (pugi::xml_node d : channel.child("destinations").children("destination")) {
                const std::optional<int> index = parse_number(d.attribute("index").value());
                if (index && *index >= 0 && *index < 4) block[static_cast<size_t>(*index)] = three_channel_destination_byte(d.text().get());
            }
            for (size_t i = 0; i < 3; ++i)
                if (const pugi::xml_node v = channel.child(value_names[i]))
                    if (const std::optional<uint8_t> b = parse_byte(v.text().get())) block[4 + i] = *b;
            put_block(table, block);
            for (pugi::xml_node c : channel.child("cells").children("cell")) {
                const std::optional<int> index = parse_number(c.attribute("index").value());
                const std::optional<uint8_t> b = parse_byte(c.text().get());
                if (index && b && *index >= static_cast<int>(first_extra_cell) && *index <= static_cast<int>(last_extra_cell))
                    table[static_cast<size_t>(*index)] = *b;
            }
            next[*number] = table;
        }
        read.channels = std::move(next);
        *this = std::move(read);
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

bool _3x0_10v_DALI_DeviceSettings::make_csv_data(CommonCSVData*& out, const uint32_t& kind) const
{
    if (kind >= channels.size()) return false;
    try {
        auto record = std::make_unique<DALIControlsData>();
        record->dali2 = 0;
        record->instance_type = 0;
        record->instance_number = static_cast<uint8_t>(std::next(channels.begin(), kind)->first);
        for (int32_t field : {DALIControlsData::dali2_field, DALIControlsData::instance_number_field,
                              DALIControlsData::instance_type_field})
            record->set_field_valid(field);
        out = record.release();
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

void register_3x0_10v_settings(settings_class_registry& factory, platform::archive_class_registry& archive)
{
    factory.add("_3x0_10v_DALI_DeviceSettings",
                [] { return std::unique_ptr<BaseDeviceSettings>(std::make_unique<_3x0_10v_DALI_DeviceSettings>()); });
    archive.add(_3x0_10v_DALI_DeviceSettings::runtime_class);
}
