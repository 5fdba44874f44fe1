#pragma once
// The readable texts of macro steps that the macro step list, its popup and
// the sequencer's list show (types 1, 3, 14, 25..30), built from the step's
// parameter bytes alone. install_catalogue_services makes
// describe_macro_step the catalogue's macro description.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// A user-defined command's one-line text is the command tools' (frame kind
// 2 DALI 16-bit, 3 Korrel 25-bit, 6 DALI-2 24-bit, 0 32-bit); until they
// are installed such commands add no line.
struct macro_text_services {
    std::function<std::wstring(int kind, uint32_t frame, int delay_ms)> bus_command_text;
};
macro_text_services& macro_text_hooks();

// Seconds of the one-byte delay code of timed steps: 0..10 s, then 5 s, 10 s
// and 60 s steps up to 11460 s.
int delay_code_seconds(uint8_t code);
// "500ms", "{:.1f}s", "{}min", "{}h", "{}d", ">30days".
std::wstring format_duration_short(int64_t milliseconds);

// The text of one step, not yet shortened; empty for types without one.
// options: the host's option mask (types 26 and 28 read it).
std::wstring describe_macro_step(int macro_type, const std::vector<uint8_t>& bytes, int options);
