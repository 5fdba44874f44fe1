// The fold of step results and the naming of steps by text id.

#include "configurator/io/io_action.h"

#include "common/text/text.h"

// Folds step results into one and names steps by text id. fold_io_result joins a running result
// with the next value, and accumulate_io_result passes the stored result in as the first value, so
// callers can add results one by one.
io_results_t fold_io_result(io_results_t s, int32_t v)
{
    if (v < 0 || v > io_fold_start) v = io_error;
    if (is_io_failure(v)) return static_cast<io_results_t>(v);
    switch (v) {
    case io_success:
        if (s == io_fold_start || s == io_not_applicable) return io_success;
        // Success and not supported give partial in either order.
        if (s == io_not_supported) return io_partial;
        return s;
    case io_partial: return io_partial;
    case io_not_supported:
        if (s == io_success || s == io_partial) return io_partial;
        return io_not_supported;
    case io_not_applicable: return s == io_fold_start ? io_not_applicable : s;
    default: return s;  // io_nothing_to_report and io_fold_start count for nothing
    }
}

io_results_t combine_io_results(std::initializer_list<int32_t> results)
{
    return combine_io_results_of(results);
}

io_results_t accumulate_io_result(io_results_t& accumulator, int32_t value)
{
    accumulator = combine_io_results({accumulator, value});
    return accumulator;
}

io_text_services& io_texts()
{
    static io_text_services services;
    return services;
}

io_action::io_action(uint32_t text_id, std::function<io_results_t()> step) : action(std::move(step))
{
    const io_text_services& texts = io_texts();
    // Ids below the localized range load from the resources, and ids inside it become an index
    // starting at 0. For a higher id, or without the text service, no name is assigned here.
    if (text_id < first_localized_text_id) {
        if (texts.load_resource_string) name = wstring_to_utf8(texts.load_resource_string(text_id));
    } else if (text_id <= last_localized_text_id) {
        if (texts.localized_text) name = texts.localized_text(text_id - first_localized_text_id);
    }
}
