#include "configurator/model/csv_data.h"

#include "common/text/text.h"

namespace {

// Longest prefix of at most max bytes that ends at a character boundary.
std::string_view cut_at_boundary(std::string_view text, size_t max)
{
    if (text.size() <= max) return text;
    size_t end = max;
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
    return text.substr(0, end);
}

bool starts_like_formula(std::string_view text)
{
    if (text.empty()) return false;
    const char c = text.front();
    return c == '=' || c == '+' || c == '-' || c == '@';
}

}  // namespace

CommonCSVData::~CommonCSVData() = default;

std::string CommonCSVData::text_column(std::string_view text) const
{
    // The guarding apostrophe counts against the field's length too.
    const bool formula = starts_like_formula(text);
    std::string value = formula ? "'" : "";
    value += cut_at_boundary(text, max_field_bytes - value.size());
    const bool needs_quotes = value.find_first_of("\"\r\n") != std::string::npos ||
                              (!separator.empty() && value.find(separator) != std::string::npos);
    if (!needs_quotes) return value;
    std::string quoted = "\"";
    for (char c : value) {
        if (c == '"') quoted += '"';
        quoted += c;
    }
    quoted += '"';
    return quoted;
}

void CommonCSVData::write_common_columns(std::string& out) const
{
    out += separator;
    if (is_field_valid(0)) out += text_column(address_text);
    out += separator;
    if (is_field_valid(1)) out += std::to_string(line % 4);
}

void CommonCSVData::write_row(std::string& out) const { write_common_columns(out); }

void CommonCSVData::clear_valid_fields() { valid_fields.clear(); }

void GroupsCSVInfo::write_row(std::string& out) const
{
    write_common_columns(out);
    out += separator;
    if (is_field_valid(group_number_field)) out += std::to_string(group_number);
    out += separator;
    if (is_field_valid(group_name_field)) out += text_column(wstring_to_utf8_counted(group_name));
}

void GroupsCSVInfo::clear_valid_fields()
{
    CommonCSVData::clear_valid_fields();
    group_name.clear();
    group_number = -1;
}
