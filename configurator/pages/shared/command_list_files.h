#pragma once
// A bus command of the command lists and the command-list files.
//
// Command-list files, both written as UTF-8 and read back exactly:
//
// "*.cot" (command over time), lines of text:
//     DALI command list 1
//     <kind> <frame> <extra> <delay>
//     ...
//   kind: decimal 0..65535; frame: 1 to 8 hexadecimal digits; extra:
//   decimal, signed 32-bit; delay: decimal milliseconds 0..2147483647.
//   Fields are separated by one or more spaces or tabs; empty lines and
//   lines starting with '#' are skipped; a line may end in "\r".
//
// "*.xmf" (XML macros):
//     <?xml version="1.0" encoding="UTF-8"?>
//     <commandlist version="1">
//       <command kind="2" frame="0000FF05" extra="-2" delay="2000"/>
//     </commandlist>
//   the same four values as attributes (frame in hexadecimal); no other
//   elements or attributes.
//
// Which of the two a file holds is told by its content, not its name. A
// file that breaks either layout anywhere is refused as a whole.

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace bus_command_kind {
inline constexpr int dali16 = 2;
inline constexpr int korrel25 = 3;
inline constexpr int dsi = 4;
inline constexpr int dsi_alt = 5;
inline constexpr int dali24 = 6;
inline constexpr int bits32 = 13;
inline constexpr int bits32_alt = 14;
}  // namespace bus_command_kind

struct BusCommand {
    uint16_t kind = bus_command_kind::dali16;
    uint32_t frame = 0;
    int32_t extra = 0;  // -2 for commands the picker made
    int32_t delay_ms = 0;
    friend bool operator==(const BusCommand&, const BusCommand&) = default;
};

// ---- Files ----
enum class command_file_format { cot, xmf };
struct command_file_result {
    bool ok = false;
    std::vector<BusCommand> commands;
    std::wstring error;  // why the file was refused
};
// The content of a file, either layout.
command_file_result parse_command_list(const std::string& content);
command_file_result read_command_list_file(const std::filesystem::path& path);
std::string format_command_list(const std::vector<BusCommand>& commands, command_file_format format);
// Atomic: the old file stays when the write fails.
bool write_command_list_file(const std::filesystem::path& path, const std::vector<BusCommand>& commands,
                             command_file_format format);

