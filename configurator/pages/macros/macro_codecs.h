#pragma once
// The byte layouts the macro step pages share, apart from any widget: the
// one-byte delay code of timed steps, the host's option mask, the command
// records of the two command-list steps (types 8 and 25), the dynamic scene
// steps (types 4, 13 and 26), the stop byte of types 25, 26 and 28, and the
// hour, minute and second lists that offer exactly the delays the code holds.

#include <array>
#include <bitset>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

using macro_bytes = std::vector<uint8_t>;
using macro_options = std::bitset<64>;

// ---- Delay code: 0..10 s by 1 s, 15..60 s by 5 s, 70..590 s by 10 s,
// 600..11460 s by 60 s. Seconds to code truncate toward the lower step.
int macro_delay_code_to_seconds(uint8_t code);
uint8_t seconds_to_macro_delay_code(int seconds);

// True when any listed bit below 64 is set; bits of 64 and above are ignored.
bool has_any_option(const macro_options& mask, std::initializer_list<int> bits);

// ---- Command records ----
// Frame kinds a step can hold: 16-bit DALI forward frame (data = address
// byte << 8 | opcode), 25-bit Korrel frame, 24-bit DALI-2 control-device
// frame. The device runs only these; anything else is never written.
namespace macro_command_kind {
inline constexpr int dali16 = 2;
inline constexpr int korrel25 = 3;
inline constexpr int dali24 = 6;
}  // namespace macro_command_kind
bool is_storable_macro_command_kind(int kind);

struct macro_command {
    int kind = macro_command_kind::dali16;
    uint32_t frame = 0;
    int delay_ms = 0;
    friend bool operator==(const macro_command&, const macro_command&) = default;
};

// Type 8: entries of 4 bytes (5 with a delay byte in 100 ms units), then an
// end byte 0x80 | repeat. Commands of other kinds are left out.
struct command_entry_list {
    std::vector<macro_command> commands;
    bool repeat = false;  // only read when the end byte is there
    bool repeat_read = false;
    // Entries of a kind the device would not run, left out of `commands`.
    int dropped = 0;
};
macro_bytes encode_command_entries(const std::vector<macro_command>& commands, bool five_byte_entries, bool repeat);
// An entry is read only when a byte follows it; entries of a kind the
// device would not run (head bits 5..6 both set) are dropped.
command_entry_list decode_command_entries(const macro_bytes& bytes, bool five_byte_entries);

// The word form of the entries for hosts that keep one byte per 32-bit
// word from word position + 3. Returns the block's used count: past the
// memory when the list does not fit (nothing written then).
int store_command_entry_words(std::vector<int32_t>& words, int position, int memory_size,
                              const std::vector<macro_command>& commands, bool five_byte_entries, bool repeat);

// Type 25: one 5-byte record per command, the last flagged 0x80 (and 0x10
// for repeat), then the stop byte when the options ask for one. Delays in
// 100 ms units, or with option bit 0 as a delay code.
macro_bytes encode_command_records(const std::vector<macro_command>& commands, const macro_options& options,
                                   bool repeat, uint8_t stop_byte);
struct command_record_list {
    std::vector<macro_command> commands;
    bool repeat = false;
    bool has_stop_byte = false;
    uint8_t stop_byte = 0;
    // Records of a kind the device would not run, left out of `commands`.
    int dropped = 0;
};
command_record_list decode_command_records(const macro_bytes& bytes, const macro_options& options);
// Without option bit 0 a delay is kept in 100 ms units (up to 25.5 s); with
// it, in the resolution of the delay code.
int stored_command_delay_ms(int delay_ms, const macro_options& options);

// ---- Stop conditions ----
// The stop boxes a step offers by its option bits, each with its bit in the
// stop byte and its caption.
struct stop_condition {
    int option_bit = 0;
    uint8_t stop_bit = 0;
    std::wstring caption;
};
// Types 25 (records) and 26 (dynamic scene list): bits 1..4; type 28: 1..3.
std::vector<stop_condition> record_stop_conditions(const macro_options& options);
std::vector<stop_condition> dynamic_scene_stop_conditions(const macro_options& options);
std::vector<stop_condition> delayed_off_stop_conditions(const macro_options& options, bool english);
bool has_stop_byte(const std::vector<stop_condition>& conditions);

// ---- Dynamic scene steps: a delay byte and fade << 4 | scene ----
inline uint8_t dyn_scene_step_byte(int fade, int scene)
{
    return static_cast<uint8_t>(((fade < 0 ? 15 : fade) & 15) << 4 | ((scene < 0 ? 15 : scene) & 15));
}

// Type 26: sixteen steps (delay 255 = unused), the options byte, and with
// option bits 1..4 a stop byte. The used steps are kept at the front.
class dynamic_scene_list {
public:
    static constexpr int max_steps = 16;
    static constexpr uint8_t unused = 0xFF;

    dynamic_scene_list();
    // Option bit 0: delays are delay codes; otherwise in units of the
    // options byte's unit index (1, 2, 5 or 10 s).
    void set_options(const macro_options& options) { options_ = options; refresh_seconds(); }
    const macro_options& options() const { return options_; }

    void load(const macro_bytes& bytes);
    macro_bytes store(uint8_t stop_byte) const;
    bool has_stop_byte() const;

    int used_steps() const;
    uint8_t delay(int step) const { return image_[2 * step]; }
    uint8_t fade_scene(int step) const { return image_[2 * step + 1]; }
    int seconds(int step) const { return seconds_[step]; }
    uint8_t options_byte() const { return image_[32]; }
    void set_options_byte(uint8_t value) { image_[32] = value; }
    int unit_seconds() const;
    // Unit index 0..3: every step keeps its seconds, its byte follows
    // (at most 254 units).
    void set_unit_index(int index);

    // False with all sixteen used.
    bool add_step(uint8_t delay, uint8_t fade_scene);
    void set_step(int step, uint8_t delay, uint8_t fade_scene);
    // The scene and fade only: the step keeps its delay and seconds.
    void set_fade_scene(int step, uint8_t fade_scene);
    void remove_steps(std::vector<int> rows);
    // The rows move by one; false when the block is at the edge.
    bool move_up(const std::vector<int>& rows);
    bool move_down(const std::vector<int>& rows);

    // The list columns of a row: delay, fade ("-" without fade time sent), scene.
    std::wstring delay_text(int step) const;

    // Moves every used step (with its seconds) to the first free position
    // before it, in order; the positions left become unused.
    void compact_steps();
    // Exchanges two steps' bytes and seconds.
    void swap_steps(int a, int b);

private:
    void refresh_seconds();

    macro_options options_;
    std::array<uint8_t, 33> image_{};
    std::array<int, max_steps> seconds_{};
};

// ---- Hour, minute and second lists of a delay-code time ----
struct delay_time_choice {
    std::wstring text;
    int value = 0;
};
struct delay_time_lists {
    std::vector<delay_time_choice> hours, minutes, seconds;
    int hour = 0, minute = 0, second = 0;  // the values to select
};
// The lists for a total of s seconds: up to 55 s the seconds go by 1 s and
// then 5 s, up to 590 s by 10 s, above by whole minutes; from 3 hours on
// the minutes hold 0 alone. Hours and minutes are matched exactly, the
// seconds by the nearest entry.
delay_time_lists make_delay_time_lists(int total_seconds);
