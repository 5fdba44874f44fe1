/*
 * Holds one process-wide set of dimmer rows behind a mutex that both registration and lookup take.
 */
#include "configurator/simulation/sim_dimmer_articles.h"

#include <mutex>

namespace {

struct registered_rows {
    std::mutex lock;
    std::span<const sim_dimmer_article> rows;
};

registered_rows& registered()
{
    static registered_rows r;
    return r;
}

}  // namespace

void register_dimmer_articles(std::span<const sim_dimmer_article> rows)
{
    std::lock_guard guard(registered().lock);
    registered().rows = rows;
}

std::optional<dimmer_variant> find_registered_dimmer_variant(int32_t article_number, std::string_view suffix)
{
    std::lock_guard guard(registered().lock);
    for (const sim_dimmer_article& row : registered().rows) {
        if (row.article_number != article_number) continue;
        // A null marker takes any suffix, so such a row must follow the marked rows of its
        // article, or it hides them.
        if (row.marker && suffix.find(row.marker) == std::string_view::npos) continue;
        return row.variant;
    }
    return std::nullopt;
}
