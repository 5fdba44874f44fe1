#pragma once
// The result and run-kind values of device I/O, the fold that turns the
// results of many steps into one, and the named step a run is made of.

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <string>

// Result of a step, of a direct operation and of a whole run.
enum io_results_t : int32_t {
    io_failed = 0,             // empty action list, or a step without a callable
    io_success = 1,
    io_partial = 2,            // success, a part skipped or not supported
    io_device_missing = 3,     // not in the document, or no answer to the presence check
    io_wrong_settings = 4,     // no settings, settings of another class, or not the step's kind of device
    io_command_failed = 5,
    io_not_supported = 6,      // the queried value is not supported; the run goes on
    io_error = 7,
    io_nothing_done = 8,       // the fold saw no result that counts
    io_nothing_to_report = 9,  // neutral: value already present, or a yes/no query answered no
    io_not_applicable = 10,    // neutral: the step did not apply
    io_fold_start = 11,        // start of a fold; never a step's result
};

// The kind of run asked of an I/O object.
enum io_actions : int32_t {
    io_read = 1,
    io_write = 2,
    io_read_variant = 3,
    io_write_alternative = 4,
    io_read_extended = 5,
    io_write_extended = 6,
};

// Failures end a run; every other value lets it go on.
constexpr bool is_io_failure(int32_t v)
{
    return v == io_failed || v == io_device_missing || v == io_wrong_settings || v == io_command_failed ||
           v == io_error || v == io_nothing_done;
}

// The pages count these as a successful read; a write only with io_success.
constexpr bool is_io_success(int32_t v) { return v == io_success || v == io_partial; }

// Folds the results in order; the first failure is the answer at once. A
// value outside 0..11 is a fault of the step that gave it and folds as
// io_error, so that it can never pass for "nothing happened".
io_results_t combine_io_results(std::initializer_list<int32_t> results);
template <class Range>
io_results_t combine_io_results_of(const Range& results);
// accumulator = fold(accumulator, value); returns the new accumulator.
io_results_t accumulate_io_result(io_results_t& accumulator, int32_t value);

// One fold step on the running state (io_fold_start before the first value);
// a failure value is returned as it stands.
io_results_t fold_io_result(io_results_t state, int32_t value);
// The end of a fold: io_nothing_done when nothing counted.
constexpr io_results_t finish_io_fold(io_results_t state)
{
    return state == io_fold_start ? io_nothing_done : state;
}

template <class Range>
io_results_t combine_io_results_of(const Range& results)
{
    io_results_t state = io_fold_start;
    for (int32_t v : results) {
        state = fold_io_result(state, v);
        if (is_io_failure(state)) return state;
    }
    return finish_io_fold(state);
}

// The texts a step can be named by: string-table ids below 20000 and the
// two-language table from 20000 on. Filled at start-up by the text library;
// until then a step named by id has an empty name.
struct io_text_services {
    std::function<std::wstring(uint32_t id)> load_resource_string;
    // Entry index (0..340) of the built-in two-language table, in the current language.
    std::function<std::string(uint32_t index)> localized_text;
};
io_text_services& io_texts();

inline constexpr uint32_t first_localized_text_id = 20000;
inline constexpr uint32_t last_localized_text_id = 20340;

// One named step of a run.
struct io_action {
    std::function<io_results_t()> action;  // may be empty: the step then fails with io_failed
    std::string name;                       // UTF-8 progress text; may be empty
    int32_t tag = 0;                        // not read by the runners

    io_action() = default;
    io_action(std::string step_name, std::function<io_results_t()> step, int32_t step_tag = 0)
        : action(std::move(step)), name(std::move(step_name)), tag(step_tag)
    {
    }
    io_action(uint32_t text_id, std::function<io_results_t()> step);

    // The step's result: io_failed without a callable.
    io_results_t run() const { return action ? action() : io_failed; }
};
