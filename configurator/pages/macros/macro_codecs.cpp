/*
 * Translates macro command lists and dynamic scene steps to and from the bytes the devices store.
 * Commands take one of two forms: entries followed by a separate end byte, or five-byte records
 * whose last head carries the end bit; both share the head and frame helpers and leave out kinds
 * that cannot be stored. Option bits choose between coded and linear delays and decide whether a
 * stop byte follows. The dynamic scene list edits a 33-byte image and keeps a parallel array of
 * seconds in step with it; its options must be in place before loading, since they decide how
 * delay bytes are read.
 */
#include "configurator/pages/macros/macro_codecs.h"

#include <algorithm>

#include <fmt/format.h>
#include <fmt/xchar.h>

#include "configurator/pages/shared/delay_code.h"
#include "configurator/texts/localized_texts.h"

// The code is the devices' one delay code, kept once for every page.
int macro_delay_code_to_seconds(uint8_t code) { return static_cast<int>(delay_code::seconds_of(code)); }

// A negative number of seconds waits no time: taken as it is, it would
// wrap into a code byte of hours.
uint8_t seconds_to_macro_delay_code(int s) { return delay_code::of_seconds(static_cast<unsigned>(std::max(s, 0))); }

// Bits outside 0..63 count as not set and never reach mask.test.
bool has_any_option(const macro_options& mask, std::initializer_list<int> bits)
{
    return std::any_of(bits.begin(), bits.end(), [&](int bit) { return bit >= 0 && bit < 64 && mask.test(bit); });
}

bool is_storable_macro_command_kind(int kind)
{
    return kind == macro_command_kind::dali16 || kind == macro_command_kind::korrel25 ||
           kind == macro_command_kind::dali24;
}

namespace {

// Head bits 5..6 of both record forms: 01 kind 6, 10 kind 3, 00 kind 2;
// 11 names a frame the device does not run.
constexpr uint8_t head_base = 0x03, head_dali24 = 0x20, head_korrel = 0x40, head_end = 0x80, head_repeat = 0x10;

// Gives 0x23 for dali24, 0x43 for korrel25 and 0x03 for everything else. An unknown kind would
// thus pass as a 16-bit command, which is why both encoders filter through storable first.
uint8_t head_of(int kind)
{
    if (kind == macro_command_kind::dali24) return head_base | head_dali24;
    if (kind == macro_command_kind::korrel25) return head_base | head_korrel;
    return head_base;
}

// 0 for the kind no step may hold.
int kind_of(uint8_t head)
{
    const bool korrel = head & head_korrel, dali24 = head & head_dali24;
    if (korrel && dali24) return 0;
    return korrel ? macro_command_kind::korrel25 : dali24 ? macro_command_kind::dali24 : macro_command_kind::dali16;
}

// For a 16-bit command byte 1 is ignored, because a type 8 entry may carry bits there: 03 12 34 56
// gives 0x3456, while 23 12 34 56 gives 0x123456.
uint32_t frame_of(int kind, const uint8_t* entry)
{
    if (kind == macro_command_kind::dali16) return uint32_t(entry[2]) << 8 | entry[3];
    return uint32_t(entry[1]) << 16 | uint32_t(entry[2]) << 8 | entry[3];
}

// Bytes 1..3 of an entry or record: the frame value's bits 16..23, 8..15
// and 0..7; bits above 23 are not kept. A type 8 entry holds bits 16..23 of
// every kind's value, a 16-bit command's too (the device reads only its
// bytes 2 and 3); a type 25 record holds 0 there for a 16-bit command.
void append_frame(macro_bytes& out, const macro_command& c, bool high_byte_of_16_bit)
{
    const bool sixteen = c.kind == macro_command_kind::dali16 && !high_byte_of_16_bit;
    const uint32_t frame = sixteen ? c.frame & 0xFFFF : c.frame & 0xFFFFFF;
    out.push_back(static_cast<uint8_t>(frame >> 16));
    out.push_back(static_cast<uint8_t>(frame >> 8));
    out.push_back(static_cast<uint8_t>(frame));
}

// Cuts to whole tenths and clamps: 250 ms gives 2, a negative delay 0, and anything from 25500 ms
// up 255.
uint8_t tenths_byte(int delay_ms) { return static_cast<uint8_t>(std::clamp(delay_ms / 100, 0, 255)); }

uint8_t record_delay_byte(int delay_ms, const macro_options& options)
{
    // Option 0 switches the byte from tenths to the delay code, which starts from whole seconds:
    // 1999 ms is coded as 1 second.
    if (options.test(0)) return seconds_to_macro_delay_code(std::max(delay_ms, 0) / 1000);
    return tenths_byte(delay_ms);
}

std::vector<macro_command> storable(const std::vector<macro_command>& commands)
{
    std::vector<macro_command> out;
    std::copy_if(commands.begin(), commands.end(), std::back_inserter(out),
                 [](const macro_command& c) { return is_storable_macro_command_kind(c.kind); });
    return out;
}

}  // namespace

// One 16-bit command 0x1234 with a 250 ms delay becomes 03 00 12 34 02 80 in the five-byte form.
// The four-byte form has no place for the delay, so it is lost. An empty list still yields the end
// byte.
macro_bytes encode_command_entries(const std::vector<macro_command>& commands, bool five_byte_entries, bool repeat)
{
    macro_bytes out;
    for (const macro_command& c : storable(commands)) {
        out.push_back(head_of(c.kind));
        append_frame(out, c, true);
        if (five_byte_entries) out.push_back(tenths_byte(c.delay_ms));
    }
    out.push_back(repeat ? 0x81 : 0x80);
    return out;
}

command_entry_list decode_command_entries(const macro_bytes& bytes, bool five_byte_entries)
{
    command_entry_list list;
    const size_t e = five_byte_entries ? 5 : 4;
    size_t at = 0;
    while (at + e < bytes.size() && !(bytes[at] & head_end)) {
        // An entry with both kind bits is counted as dropped, but the position still advances so
        // the next entry stays aligned.
        const int kind = kind_of(bytes[at]);
        if (kind != 0)
            list.commands.push_back({kind, frame_of(kind, &bytes[at]), five_byte_entries ? bytes[at + 4] * 100 : 0});
        else
            ++list.dropped;
        at += e;
    }
    if (at < bytes.size()) {
        list.repeat_read = true;
        // Both bits must be set: 0x81 repeats, 0x80 does not.
        list.repeat = (bytes[at] & 0x81) == 0x81;
    }
    return list;
}

// Writes one byte per word, starting three words past position, and returns the position after the
// last byte written. A result above memory_size tells the caller that the list did not fit.
int store_command_entry_words(std::vector<int32_t>& words, int position, int memory_size,
                              const std::vector<macro_command>& commands, bool five_byte_entries, bool repeat)
{
    const std::vector<macro_command> list = storable(commands);
    const int e = five_byte_entries ? 5 : 4;
    const int n = static_cast<int>(list.size());
    // Refused before words is touched. With position 10, memory size 20 and three five-byte
    // entries, 10 / 5 = 2 is less than 3, so the result is 26, the size needed with the end byte.
    if ((memory_size - position) / e < n) return n * e + position + 1;
    const macro_bytes bytes = encode_command_entries(list, five_byte_entries, repeat);
    // A list that fills the memory exactly has no room for the end byte.
    const int count = position + n * e < memory_size ? n * e + 1 : n * e;
    // Only ever grows the vector; words beyond the bytes written keep their old contents.
    if (words.size() < size_t(position + 3 + count)) words.resize(position + 3 + count);
    for (int i = 0; i < count; ++i) words[position + 3 + i] = bytes[i];
    return position + count;
}

// The delay as it reads back from a stored record, using the same conversions as the record codec:
// without option 0, 1250 ms comes back as 1200.
int stored_command_delay_ms(int delay_ms, const macro_options& options)
{
    if (options.test(0)) return macro_delay_code_to_seconds(record_delay_byte(delay_ms, options)) * 1000;
    return tenths_byte(delay_ms) * 100;
}

macro_bytes encode_command_records(const std::vector<macro_command>& commands, const macro_options& options,
                                   bool repeat, uint8_t stop_byte)
{
    macro_bytes out;
    for (const macro_command& c : storable(commands)) {
        out.push_back(head_of(c.kind));
        append_frame(out, c, false);
        out.push_back(record_delay_byte(c.delay_ms, options));
    }
    if (out.size() >= 5) {
        // Finding the last head by counting back five bytes works only while the stop byte has not
        // been appended yet. A head of 03 becomes 83, or 93 when repeating with option 5. An empty
        // list has no head to mark, hence the size check.
        uint8_t& last = out[out.size() - 5];
        last |= head_end;
        if (repeat && options.test(5)) last |= head_repeat;
    }
    if (has_any_option(options, {1, 2, 3, 4})) out.push_back(stop_byte);
    return out;
}

command_record_list decode_command_records(const macro_bytes& bytes, const macro_options& options)
{
    command_record_list list;
    // Only whole records are read, so a trailing stop byte is not taken for one: 11 bytes give
    // records at 0 and 5, and byte 10 is left over.
    for (size_t at = 0; at + 5 <= bytes.size(); at += 5) {
        const uint8_t head = bytes[at];
        const int kind = kind_of(head);
        const int delay_ms = options.test(0) ? macro_delay_code_to_seconds(bytes[at + 4]) * 1000 : bytes[at + 4] * 100;
        // A record with both kind bits is not listed but counted (the page
        // tells it): kept in the list it would be written back with neither
        // bit, as a 16-bit command the step never held.
        if (kind != 0)
            list.commands.push_back({kind, frame_of(kind, &bytes[at]), delay_ms});
        else
            ++list.dropped;
        // Tested after the record is listed, because the end bit sits in the last real record and
        // not in a marker behind it.
        if (head & head_end) {
            list.repeat = head & head_repeat;
            break;
        }
    }
    if (!bytes.empty() && has_any_option(options, {1, 2, 3, 4})) {
        list.has_stop_byte = true;
        // Taken from the end of the input, not from the place where the record loop stopped.
        list.stop_byte = bytes.back();
    }
    return list;
}

namespace {

// Lists the offered conditions that are switched on, in the order given, then at most one of x and
// y. When both of their bits are set, x wins and y is not listed.
std::vector<stop_condition> conditions_of(const macro_options& options, const std::vector<stop_condition>& offered,
                                          const stop_condition& x, const stop_condition& y)
{
    std::vector<stop_condition> out;
    for (const stop_condition& c : offered)
        if (options.test(c.option_bit)) out.push_back(c);
    if (options.test(x.option_bit))
        out.push_back(x);
    else if (options.test(y.option_bit))
        out.push_back(y);
    return out;
}

}  // namespace

// In these tables the second number is 1 shifted left by the option bit, so bit 3 goes with 0x08.
std::vector<stop_condition> record_stop_conditions(const macro_options& options)
{
    return conditions_of(options, {{1, 0x02, L"stop macro on OFF command"}, {2, 0x04, L"stop on scene command"}},
                         {3, 0x08, L"stop on command X"}, {4, 0x10, L"stop on command Y"});
}

std::vector<stop_condition> dynamic_scene_stop_conditions(const macro_options& options)
{
    // Listed in the order the page stacks them.
    return conditions_of(options, {{2, 0x04, L"stop on scene command"}, {1, 0x02, L"stop on off command"}},
                         {3, 0x08, L"stop on command X"}, {4, 0x10, L"stop on command Y"});
}

// The exclusive pair sits on bits 2 and 3 here, with bit 2 winning; bit 4 is not consulted, unlike
// in the two lists above.
std::vector<stop_condition> delayed_off_stop_conditions(const macro_options& options, bool english)
{
    const int language = english ? 1 : 0;
    return conditions_of(options, {{1, 0x02, L"Bei Szenen Befehl anhalten"}},
                         {2, 0x04, get_localized_text(37, language)},
                         {3, 0x08, get_localized_text(38, language)});
}

bool has_stop_byte(const std::vector<stop_condition>& conditions) { return !conditions.empty(); }

// ---- dynamic_scene_list ----

dynamic_scene_list::dynamic_scene_list()
{
    image_.fill(unused);
    // Step n holds its delay in byte 2n and its fade scene in byte 2n + 1. Byte 32 belongs to no
    // step: it carries the unit, and 0 there means one second.
    image_[32] = 0;
}

int dynamic_scene_list::unit_seconds() const
{
    static constexpr int units[] = {1, 2, 5, 10};
    // The unit index is in bits 4..5, so 0x20 selects index 2, five seconds.
    return units[(image_[32] >> 4) & 3];
}

void dynamic_scene_list::refresh_seconds()
{
    for (int n = 0; n < max_steps; ++n) {
        const uint8_t d = image_[2 * n];
        seconds_[n] = d == unused ? 0 : options_.test(0) ? macro_delay_code_to_seconds(d) : d * unit_seconds();
    }
}

void dynamic_scene_list::load(const macro_bytes& bytes)
{
    image_.fill(unused);
    image_[32] = 0;
    // Input shorter than 33 bytes leaves the list empty instead of half filled. Bytes after the
    // 33rd, such as a stop byte, are not kept here; store takes that byte from its caller.
    if (bytes.size() > 32) std::copy_n(bytes.begin(), 33, image_.begin());
    refresh_seconds();
    compact_steps();
}

bool dynamic_scene_list::has_stop_byte() const { return has_any_option(options_, {1, 2, 3, 4}); }

macro_bytes dynamic_scene_list::store(uint8_t stop_byte) const
{
    macro_bytes out(image_.begin(), image_.end());
    if (has_stop_byte()) out.push_back(stop_byte);
    return out;
}

// Counts up to the first free step, so it is the full count only while the steps have no gaps, as
// compact_steps leaves them.
int dynamic_scene_list::used_steps() const
{
    int n = 0;
    while (n < max_steps && image_[2 * n] != unused) ++n;
    return n;
}

void dynamic_scene_list::set_unit_index(int index)
{
    // Replaces bits 4..5 alone; the other bits of the byte are kept as loaded.
    image_[32] = static_cast<uint8_t>((image_[32] & ~0x30) | (index & 3) << 4);
    // Coded delays do not depend on the unit, so their bytes stay as they are.
    if (options_.test(0)) return;
    const int unit = unit_seconds();
    // Recomputed from seconds_, which is left unchanged so that rounding does not build up: 7 s
    // becomes byte 1 at a unit of 5, and 7 again at a unit of 1. The cap means 255 is never
    // written here.
    for (int n = 0; n < used_steps(); ++n) image_[2 * n] = static_cast<uint8_t>(std::min(seconds_[n] / unit, 254));
}

bool dynamic_scene_list::add_step(uint8_t delay, uint8_t fade_scene)
{
    const int n = used_steps();
    if (n >= max_steps) return false;
    set_step(n, delay, fade_scene);
    return true;
}

void dynamic_scene_list::set_step(int step, uint8_t delay, uint8_t fade_scene)
{
    if (step < 0 || step >= max_steps) return;
    image_[2 * step] = delay;
    image_[2 * step + 1] = fade_scene;
    seconds_[step] = delay == unused ? 0 : options_.test(0) ? macro_delay_code_to_seconds(delay) : delay * unit_seconds();
}

void dynamic_scene_list::set_fade_scene(int step, uint8_t fade_scene)
{
    if (step >= 0 && step < max_steps) image_[2 * step + 1] = fade_scene;
}

void dynamic_scene_list::remove_steps(std::vector<int> rows)
{
    // All rows are freed before compacting once, since moving steps in between would make the
    // remaining row numbers point at other steps.
    for (int r : rows)
        if (r >= 0 && r < max_steps) {
            image_[2 * r] = unused;
            seconds_[r] = 0;
        }
    compact_steps();
}

// Moves the image bytes and the cached seconds together; the indexes are used without a range
// check.
void dynamic_scene_list::swap_steps(int a, int b)
{
    std::swap(image_[2 * a], image_[2 * b]);
    std::swap(image_[2 * a + 1], image_[2 * b + 1]);
    std::swap(seconds_[a], seconds_[b]);
}

bool dynamic_scene_list::move_up(const std::vector<int>& rows)
{
    std::vector<int> sorted = rows;
    std::sort(sorted.begin(), sorted.end());
    // All or nothing: if the first row is selected, no row moves.
    if (sorted.empty() || sorted.front() <= 0) return false;
    // Ascending order keeps a selected block together: rows 2 and 3 swap as 1-2, then 2-3.
    // Descending order would carry step 3 past step 2. A row listed twice would be swapped back.
    for (int r : sorted) swap_steps(r - 1, r);
    return true;
}

bool dynamic_scene_list::move_down(const std::vector<int>& rows)
{
    std::vector<int> sorted = rows;
    // The mirror of move_up: the lowest row on screen goes first, and the move is refused when it
    // is already the last used step.
    std::sort(sorted.rbegin(), sorted.rend());
    if (sorted.empty() || sorted.front() >= used_steps() - 1) return false;
    for (int r : sorted) swap_steps(r + 1, r);
    compact_steps();
    return true;
}

// Closes gaps in one pass, keeping the order. All slots from free up to j are unused, so after a
// move the next free slot is simply one further: A _ _ B C becomes A B C with B in slot 1 and C in
// slot 2.
void dynamic_scene_list::compact_steps()
{
    int free = -1;
    for (int j = 0; j < max_steps; ++j) {
        if (image_[2 * j] == unused) {
            if (free < 0) free = j;
            continue;
        }
        if (free < 0) continue;
        image_[2 * free] = image_[2 * j];
        image_[2 * free + 1] = image_[2 * j + 1];
        seconds_[free] = seconds_[j];
        image_[2 * j] = unused;
        seconds_[j] = 0;
        ++free;
    }
}

std::wstring dynamic_scene_list::delay_text(int step) const
{
    if (options_.test(0)) {
        const int s = macro_delay_code_to_seconds(delay(step));
        return fmt::format(L"{:02}:{:02}:{:02}", s / 3600, s % 3600 / 60, s % 60);
    }
    // Multiplies the delay by the current unit instead of showing seconds_, so any rounding from a
    // unit change is visible: 7 s at a unit of 5 reads "5s".
    return fmt::format(L"{}s", delay(step) * unit_seconds());
}

// ---- delay time lists ----

delay_time_lists make_delay_time_lists(int s)
{
    // Must come before the cast below, which would turn a negative total into a huge one.
    s = std::max(s, 0);
    // The values are the shared delay panes' lists; this dialog words them
    // its own way.
    const delay_code::time_lists values = delay_code::lists_for(static_cast<unsigned>(s));
    delay_time_lists lists;
    lists.hours = {{L"0 Hours", 0}, {L"1 Hour", 1}, {L"2 Hours", 2}, {L"3 Hours", 3}};
    for (int m : values.minutes) lists.minutes.push_back({fmt::format(L"{}min", m), m});
    for (int v : values.seconds) lists.seconds.push_back({fmt::format(L"{}s", v), v});
    lists.hour = s / 3600;
    // Matched exactly: from three hours on the list holds "0min" alone, and
    // a total with minutes selects none there.
    lists.minute = s % 3600 / 60;
    // Unlike the minute, the second is snapped to a value from the list, so it always matches an
    // entry. For 3725 s the hour is 1, the minute 2, and 5 is what gets snapped.
    lists.second = values.seconds[size_t(delay_code::nearest_index(values.seconds, s % 60))];
    return lists;
}
