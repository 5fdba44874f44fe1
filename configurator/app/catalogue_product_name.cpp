/*
 * Builds a product name by inserting what the record's key captures from the article suffix into a
 * catalogue text, or else returns that text unformatted.
 */
#include "configurator/app/catalogue_product_name.h"

#include <fmt/args.h>
#include <fmt/format.h>

#include <regex>

#include "common/text/text.h"

namespace {

std::string text_at(std::span<const std::string_view> texts, uint16_t index)
{
    return index < texts.size() ? std::string(texts[index]) : std::string();
}

}  // namespace

std::wstring format_product_name(const catalogue_name_fields& record, std::string_view article_suffix,
                                 std::span<const std::string_view> texts)
{
    if (!record.text_key.empty() && (record.flags & catalogue_name_fields::regex_key_flag)) {
        const std::string pattern = text_at(texts, record.product_name_index);
        const std::regex key{std::string(record.text_key), std::regex::ECMAScript};
        // A named copy, since the match keeps iterators into the string it searched.
        const std::string suffix(article_suffix);
        std::smatch match;
        // The size includes the whole match, so this accepts one or two capture groups.
        if (std::regex_search(suffix, match, key) && (match.size() == 2 || match.size() == 3)) {
            fmt::dynamic_format_arg_store<fmt::format_context> args;
            // Key "-(\d+)", suffix "X-40" and text "Lamp {}" give "Lamp 40". An optional group
            // that took no part still passes an empty string, which keeps the second argument in
            // its place.
            for (size_t g = 1; g < match.size(); ++g) args.push_back(match[g].matched ? match[g].str() : std::string());
            return utf8_to_wstring(fmt::vformat(pattern, args));
        }
    }
    if (record.product_name_index == 0) return {};
    return utf8_to_wstring(text_at(texts, record.product_name_index));
}
