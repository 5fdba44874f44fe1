/*
 * Converts between what the two sensor dialogs show and the bytes of the records behind them.
 * hollin_store_sensor() checks and packs a whole choice at once, while hollin_polling_model
 * changes its own block one field at a time. Typed numbers are range-checked before they are
 * narrowed to bytes, and refused input leaves the data as it was.
 */
#include "configurator/gateways/pages/hollin_sensor_dialogs_logic.h"

#include <stdexcept>

#include "configurator/gateways/hollin_texts.h"
#include "configurator/sending/device_send.h"

std::wstring sensor_type_name(uint8_t index) { return hollin_sensor_kind_text(index); }

hollin_sensor_entry hollin_new_sensor_record()
{
    hollin_sensor_entry r;
    r.bytes = {0x00, 0x00, 0xFF, 0xFF, 0xFF, 0xFF};
    return r;
}

// The byte holds the address doubled plus 1, so 0x0B gives item 5.
int hollin_sensor_address_item(const hollin_sensor_entry& record)
{
    return record.bytes[1] == 0xFF ? -1 : record.bytes[1] >> 1;
}

hollin_sensor_result hollin_store_sensor(hollin_sensor_entry& record, const hollin_sensor_choice& choice)
{
    hollin_sensor_entry out = record;
    auto& b = out.bytes;
    b[4] = choice.type < 0 ? 0xFF : uint8_t(choice.type);
    if (choice.type >= 0 && sensor_type_has_instance(choice.type)) {
        const auto number = parse_wstring_int(choice.instance);
        if (!number || *number < 0 || *number > 255) return hollin_sensor_result::invalid_instance;
        b[3] = uint8_t(*number);
        b[1] = uint8_t(choice.address);
    } else {
        b[3] = 0xFF;
        b[1] = choice.address < 0 ? 0xFF : uint8_t((choice.address & 0x7F) * 2 + 1);
    }
    b[0] = choice.line < 0 ? 0 : uint8_t(choice.line);
    b[2] = sensor_type_has_target(choice.type) && choice.target_byte >= 0 ? uint8_t(choice.target_byte | 1) : 0xFF;
    record = out;
    return hollin_sensor_result::stored;
}

// Throws for an index outside the block but does not ask is_valid(); callers that change a record
// check valid() first.
const hollin_sensor_poll_entry& hollin_polling_model::at(int index) const
{
    if (index < 0 || index >= int(hollin_polling_block::size)) throw std::out_of_range("invalid sensor index");
    return block_.records[size_t(index)];
}

bool hollin_polling_model::enabled(int index) const { return at(index).bytes[1] != 0; }

int hollin_polling_model::poll_time(int index) const
{
    const auto& b = at(index).bytes;
    // High byte first: 0x01 and 0x2C give 300.
    return b[2] << 8 | b[3];
}

std::vector<hollin_polling_row> hollin_polling_model::rows() const
{
    std::vector<hollin_polling_row> out;
    for (int i = 0; i < int(hollin_polling_block::size); ++i) {
        if (!valid(i)) continue;
        // N counts the shown rows from 0, since out.size() is read before the row is added; the
        // first field keeps the record's place in the block.
        out.push_back({i, std::to_wstring(out.size()), enabled(i) ? L"\u2022" : L"", sensor_type_name(uint8_t(i)),
                       std::to_wstring(poll_time(i))});
    }
    return out;
}

void hollin_polling_model::set_enabled(int index, bool on)
{
    if (!valid(index)) return;
    auto entry = at(index);
    entry.bytes[1] = on ? 1 : 0;
    block_.set(size_t(index), entry);
}

bool hollin_polling_model::type_poll_time(int index, const std::wstring& text)
{
    const auto number = parse_wstring_int(text);
    if (!number || *number < 1 || *number > 65535 || !valid(index)) return false;
    auto entry = at(index);
    entry.bytes[2] = uint8_t(*number >> 8);
    entry.bytes[3] = uint8_t(*number & 0xFF);
    block_.set(size_t(index), entry);
    return true;
}
