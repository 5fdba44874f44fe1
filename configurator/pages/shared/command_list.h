#pragma once
// The command tools the macro pages use: the one-line text of a bus
// command and the command list model bound to a list control (`CCmdData`);
// the command and its files are command_list_files.h.

#include <QPointer>

#include <functional>
#include <memory>
#include <optional>
#include <utility>

#include "configurator/pages/shared/command_list_files.h"
#include "configurator/ui/controls.h"

class QStandardItemModel;
class QWidget;

// "Adresse: Befehl" of a frame (empty for kinds without a decoder).
std::wstring bus_command_line_text(int kind, uint32_t frame);
// The kind's short prefix, then the address and command names; empty for
// kinds it does not know.
void get_bus_command_text(std::wstring& out, const BusCommand& command);

// A 16-bit frame that only prepares the command after it: the writes of
// DTR0, DTR1 and DTR2 and ENABLE DEVICE TYPE.
bool is_bus_command_prefix(const BusCommand& command);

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
