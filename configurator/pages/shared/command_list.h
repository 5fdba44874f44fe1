#pragma once
// The command tools the macro pages use: a bus command, its one-line text,
// the command-list files and the command list model bound to a list
// control (`CCmdData`).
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

#include <QPointer>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "configurator/ui/controls.h"

class QStandardItemModel;
class QWidget;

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

// "Adresse: Befehl" of a frame (empty for kinds without a decoder).
std::wstring bus_command_line_text(int kind, uint32_t frame);
// The kind's short prefix, then the address and command names; empty for
// kinds it does not know.
void get_bus_command_text(std::wstring& out, const BusCommand& command);

// A 16-bit frame that only prepares the command after it: the writes of
// DTR0, DTR1 and DTR2 and ENABLE DEVICE TYPE.
bool is_bus_command_prefix(const BusCommand& command);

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

// ---- The model ----
class CCmdData {
public:
    CCmdData();
    ~CCmdData();
    CCmdData(const CCmdData&) = delete;
    CCmdData& operator=(const CCmdData&) = delete;

    int version() const { return 11; }
    const std::vector<BusCommand>& commands() const { return commands_; }
    const std::filesystem::path& file_name() const { return file_name_; }

    void clear(bool also_list = true);
    // -1 or an index past the end appends.
    void insert_command(const BusCommand& command, int index);
    bool replace_command(const BusCommand& command, int index);
    void remove_command(int index);
    // Swap with the neighbour and select the moved row.
    bool move_up(int row);
    bool move_down(int row);
    // All rows again, the first selected row kept selected.
    void refresh_list();
    // (count, first index) of the commands that make up the row's command:
    // its DTR and device-type prefix and the command itself.
    std::pair<int, int> get_row_group(int row) const;

    // "Öffnen…": the list replaced by a file's commands; false when
    // cancelled or refused (the list then stays as it was).
    bool open_file(QWidget* owner, int flag = 0);
    // "Speichern…".
    bool save_file(QWidget* owner, int flag = 0);
    // The file parts of open and save, without the dialog.
    bool load_file(const std::filesystem::path& path);
    bool store_file(const std::filesystem::path& path);

    // Full-row select, rows and columns rebuilt: six columns with the delay,
    // or five.
    void bind_list(HighlightedListCtrl* list, bool six_columns);
    HighlightedListCtrl* list() const { return list_; }
    std::vector<int> selected_rows() const;
    void select_rows(const std::vector<int>& rows);

    // The file dialog (save: the save dialog; the answer's path) and the
    // message box; tests and hosts may replace them.
    std::function<std::optional<std::filesystem::path>(QWidget* owner, bool save)> choose_file;
    std::function<void(const std::wstring& text)> show_message;

private:
    void fill_row(int row);
    void renumber(int from);

    std::vector<BusCommand> commands_;
    std::filesystem::path file_name_;
    // The list may go before the model.
    QPointer<HighlightedListCtrl> list_;
    std::unique_ptr<QStandardItemModel> rows_;
    bool six_columns_ = false;
};
