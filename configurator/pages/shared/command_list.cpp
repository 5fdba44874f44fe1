/*
 * Turns bus frames into display text and keeps an editable list of bus commands in step with the
 * table a list widget shows. The vector commands_ holds the data and rows_ is a text copy of it,
 * so an edit changes the vector first and then rewrites the touched rows through fill_row and
 * renumber. bind_list sets up the columns; before it has run the model has none and fill_row
 * places no cells. Loading replaces the vector only after the whole file has parsed. The widget is
 * not owned and may be missing, and the selection methods then find or change nothing.
 */
#include "configurator/pages/shared/command_list.h"

#include <QFileDialog>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QStandardItemModel>

#include <algorithm>

#include "configurator/catalogue/macro_texts.h"
#include "configurator/dali/dali_utilities.h"
#include "configurator/ui/controls.h"
#include "configurator/ui/message_boxes.h"

namespace {

QString u8(const char* text) { return QString::fromUtf8(text); }

QString row_kind_text(int kind)
{
    switch (kind) {
    case bus_command_kind::dali16: return u8("16 bit");
    case bus_command_kind::korrel25: return u8("25 bit");
    case bus_command_kind::dsi:
    case bus_command_kind::dsi_alt: return u8("DSI");
    case bus_command_kind::dali24: return u8("24 bit");
    case bus_command_kind::bits32:
    case bus_command_kind::bits32_alt: return u8("32 bit");
    default: return QString::number(kind);
    }
}

// The mask is needed because %04X sets only a minimum width: a 16-bit frame held as 0x0001FF05
// shows as FF05, not 1FF05. Kinds without a case show the whole value in eight digits.
QString frame_hex(const BusCommand& c)
{
    switch (c.kind) {
    case bus_command_kind::dali16: return QString::asprintf("%04X", c.frame & 0xFFFF);
    case bus_command_kind::korrel25:
    case bus_command_kind::dali24: return QString::asprintf("%06X", c.frame & 0xFFFFFF);
    default: return QString::asprintf("%08X", c.frame);
    }
}

// The decoders take the command before the address, the reverse of this function's order. DSI
// kinds set the command alone, and 32-bit or unknown kinds touch neither string, so callers pass
// in empty ones.
void split_text(const BusCommand& c, std::wstring& address, std::wstring& command)
{
    switch (c.kind) {
    case bus_command_kind::dali16:
        dali_utilities::DALI::dali16_frame_text(static_cast<uint16_t>(c.frame), command, address, 0);
        break;
    case bus_command_kind::dali24: dali_utilities::DALI::dali24_frame_text(c.frame, command, address); break;
    case bus_command_kind::korrel25: dali_utilities::DALI::korrel_frame_text(c.frame, command, address); break;
    case bus_command_kind::dsi:
    case bus_command_kind::dsi_alt: dali_utilities::DALI::dsi_command_text(c.frame, command); break;
    default: break;
    }
}

}  // namespace

std::wstring bus_command_line_text(int kind, uint32_t frame)
{
    std::wstring address, command;
    split_text(BusCommand{static_cast<uint16_t>(kind), frame, 0, 0}, address, command);
    return address.empty() ? command : address + L": " + command;
}

void get_bus_command_text(std::wstring& out, const BusCommand& c)
{
    out.clear();
    const wchar_t* prefix = nullptr;
    switch (c.kind) {
    case bus_command_kind::dali16: prefix = L"D16 "; break;
    case bus_command_kind::korrel25: prefix = L"K25 "; break;
    case bus_command_kind::dsi:
    case bus_command_kind::dsi_alt: prefix = L"DSI "; break;
    case bus_command_kind::dali24: prefix = L"D24 "; break;
    default: return;
    }
    // A frame that decodes to no text leaves out empty, so a bare prefix is never returned.
    const std::wstring line = bus_command_line_text(c.kind, c.frame);
    if (!line.empty()) out = prefix + line;
}

bool is_bus_command_prefix(const BusCommand& c)
{
    // The kind is tested first because the same bits in a frame of another kind are no DTR write.
    if (c.kind != bus_command_kind::dali16) return false;
    // DTR0 0xA3, DTR1 0xC3, DTR2 0xC5, ENABLE DEVICE TYPE 0xC1 (the
    // special commands' address bytes).
    const unsigned address = (c.frame >> 8) & 0xFF;
    // The upper byte decides and the lower one is data: 0xA305 gives 0xA3 and counts as a prefix,
    // 0xFF05 gives 0xFF and does not.
    return address == 0xA3 || address == 0xC3 || address == 0xC5 || address == 0xC1;
}

// ---- CCmdData ----

CCmdData::CCmdData() : rows_(std::make_unique<QStandardItemModel>())
{
    choose_file = [](QWidget* owner, bool save) -> std::optional<std::filesystem::path> {
        // Monitor text logs are not offered: their layout belongs to the
        // monitor program, which this tree does not have.
        const QString filter = u8("command over time  (*.cot);;XML macros (*.xmf)");
        QFileDialog dialog(owner, QString(), QString(), filter);
        dialog.setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
        dialog.setFileMode(save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
        dialog.setDefaultSuffix(u8("cot"));
        // The default suffix is added to names typed without one, so it has to follow the filter
        // the user picks. It matters on saving, where store_file chooses the layout by extension.
        QObject::connect(&dialog, &QFileDialog::filterSelected, &dialog, [&dialog](const QString& f) {
            dialog.setDefaultSuffix(f.contains(u8("xmf")) ? u8("xmf") : u8("cot"));
        });
        if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::nullopt;
        return std::filesystem::path(dialog.selectedFiles().front().toStdString());
    };
    show_message = [](const std::wstring& text) { app_message_box(text, MB_OK | MB_ICONERROR); };
}

CCmdData::~CCmdData()
{
    // rows_ is freed with this object while the widget may live on, so the view lets go of it
    // first. A view that has since been given another model is left alone.
    if (list_ && list_->model() == rows_.get()) list_->setModel(nullptr);
}

// With also_list false the old rows stay on screen although commands_ is empty, until refresh_list
// brings the two together again. The file name is kept either way.
void CCmdData::clear(bool also_list)
{
    commands_.clear();
    if (also_list) rows_->removeRows(0, rows_->rowCount());
}

void CCmdData::fill_row(int row)
{
    const BusCommand& c = commands_[row];
    std::wstring address, command;
    split_text(c, address, command);
    const QStringList cells{QString::number(row + 1), row_kind_text(c.kind), QString::fromStdWString(address),
                            QString::fromStdWString(command), frame_hex(c),
                            QString::fromStdWString(format_duration_short(c.delay_ms))};
    // The model's column count limits the loop, so in a five-column list the delay text is built
    // but not placed. setItem gives the item to the model, which deletes the one it replaces.
    for (int column = 0; column < rows_->columnCount(); ++column) {
        auto* item = new QStandardItem(cells.value(column));
        item->setEditable(false);
        rows_->setItem(row, column, item);
    }
}

void CCmdData::renumber(int from)
{
    for (int row = from; row < rows_->rowCount(); ++row)
        if (QStandardItem* item = rows_->item(row, 0)) item->setText(QString::number(row + 1));
}

void CCmdData::insert_command(const BusCommand& command, int index)
{
    if (index < 0 || index > static_cast<int>(commands_.size())) index = static_cast<int>(commands_.size());
    commands_.insert(commands_.begin() + index, command);
    rows_->insertRow(index);
    fill_row(index);
    // The rows below moved down by one: inserting at index 1 of three rows numbers the new row 2
    // and turns the old 2 and 3 into 3 and 4.
    renumber(index + 1);
}

bool CCmdData::replace_command(const BusCommand& command, int index)
{
    if (index < 0 || index >= static_cast<int>(commands_.size())) return false;
    commands_[index] = command;
    fill_row(index);
    return true;
}

void CCmdData::remove_command(int index)
{
    if (index < 0 || index >= static_cast<int>(commands_.size())) return;
    commands_.erase(commands_.begin() + index);
    rows_->removeRow(index);
    // The row after the removed one now sits at index itself, so numbering starts there and not
    // one later.
    renumber(index);
}

bool CCmdData::move_up(int row)
{
    if (row <= 0 || row >= static_cast<int>(commands_.size())) return false;
    std::swap(commands_[row - 1], commands_[row]);
    // Both rows are rewritten in full. The number comes from the position, so the contents trade
    // places while the first column still counts upwards.
    fill_row(row - 1);
    fill_row(row);
    select_rows({row - 1});
    return true;
}

bool CCmdData::move_down(int row)
{
    // Testing row + 1 refuses the last row, which has no neighbour below.
    if (row < 0 || row + 1 >= static_cast<int>(commands_.size())) return false;
    std::swap(commands_[row + 1], commands_[row]);
    fill_row(row);
    fill_row(row + 1);
    select_rows({row + 1});
    return true;
}

void CCmdData::refresh_list()
{
    // Read before the rows go, since removing them also drops their selection.
    const std::vector<int> selected = selected_rows();
    rows_->removeRows(0, rows_->rowCount());
    rows_->setRowCount(static_cast<int>(commands_.size()));
    for (int row = 0; row < static_cast<int>(commands_.size()); ++row) fill_row(row);
    if (!selected.empty() && selected.front() < static_cast<int>(commands_.size())) select_rows({selected.front()});
}

std::pair<int, int> CCmdData::get_row_group(int row) const
{
    const int n = static_cast<int>(commands_.size());
    if (row < 0 || row >= n) return {0, row};
    // A prefix row belongs to the 16-bit command it prepares.
    const auto sixteen = [&](int i) { return commands_[i].kind == bus_command_kind::dali16; };
    // Walks forward from a prefix to the command it prepares, then back over the prefixes before
    // that command. With 16-bit frames A305, C108, 01E0 in rows 0 to 2, each of the three rows
    // gives {3, 0}. Prefixes at the end of the list form a group without a command.
    int last = row;
    while (last + 1 < n && is_bus_command_prefix(commands_[last]) && sixteen(last + 1)) ++last;
    int first = last;
    // A command of another kind takes no prefixes, so its group is itself alone.
    if (sixteen(last))
        while (first > 0 && is_bus_command_prefix(commands_[first - 1])) --first;
    return {last - first + 1, first};
}

bool CCmdData::load_file(const std::filesystem::path& path)
{
    command_file_result read = read_command_list_file(path);
    // The text "OpenFile failed" is compared literally with what read_command_list_file returns,
    // so both places must change together. Other reasons are wrapped in a sentence with the file
    // name.
    if (!read.ok) {
        if (show_message)
            show_message(read.error == L"OpenFile failed"
                             ? read.error
                             : L"The file \"" + path.filename().wstring() + L"\" is no command list (" + read.error +
                                   L"); the list is unchanged.");
        return false;
    }
    commands_ = std::move(read.commands);
    file_name_ = path;
    refresh_list();
    return true;
}

bool CCmdData::store_file(const std::filesystem::path& path)
{
    // The comparison is exact: only a lower-case .xmf selects XML, and every other name gets the
    // text layout.
    const command_file_format format =
        path.extension() == ".xmf" ? command_file_format::xmf : command_file_format::cot;
    if (!write_command_list_file(path, commands_, format)) {
        if (show_message) show_message(L"SaveFile failed");
        return false;
    }
    file_name_ = path;
    return true;
}

bool CCmdData::open_file(QWidget* owner, int)
{
    // An empty choose_file counts as a cancelled dialog: false, without a message.
    const std::optional<std::filesystem::path> path = choose_file ? choose_file(owner, false) : std::nullopt;
    return path && load_file(*path);
}

bool CCmdData::save_file(QWidget* owner, int)
{
    const std::optional<std::filesystem::path> path = choose_file ? choose_file(owner, true) : std::nullopt;
    return path && store_file(*path);
}

void CCmdData::bind_list(HighlightedListCtrl* list, bool six_columns)
{
    if (list_ && list_ != list && list_->model() == rows_.get()) list_->setModel(nullptr);
    list_ = list;
    six_columns_ = six_columns;
    // clear also drops the columns and headers, so they are set again before the rows are filled;
    // fill_row relies on the column count.
    rows_->clear();
    QStringList headers{u8("Nr."), u8("Typ"), u8("Adresse"), u8("Befehl"), u8("Rahmen")};
    if (six_columns) headers << u8("Verzögerung");
    rows_->setColumnCount(static_cast<int>(headers.size()));
    rows_->setHorizontalHeaderLabels(headers);
    if (list_) {
        list_->setSelectionBehavior(QAbstractItemView::SelectRows);
        list_->setSelectionMode(QAbstractItemView::ExtendedSelection);
        if (list_->model() != rows_.get()) list_->setModel(rows_.get());
        // Number, kind and frame are short; the names take what they need.
        list_->header()->setSectionResizeMode(QHeaderView::ResizeToContents);
        list_->header()->setStretchLastSection(true);
    }
    rows_->setRowCount(static_cast<int>(commands_.size()));
    for (int row = 0; row < static_cast<int>(commands_.size()); ++row) fill_row(row);
}

std::vector<int> CCmdData::selected_rows() const
{
    std::vector<int> rows;
    if (!list_ || !list_->selectionModel()) return rows;
    for (const QModelIndex& i : list_->selectionModel()->selectedRows()) rows.push_back(i.row());
    // The selection model gives no row order, while refresh_list takes the front entry as the
    // topmost row.
    std::sort(rows.begin(), rows.end());
    return rows;
}

void CCmdData::select_rows(const std::vector<int>& rows)
{
    if (!list_ || !list_->selectionModel()) return;
    QItemSelectionModel* s = list_->selectionModel();
    // The new rows replace the old selection, and indexes outside the model are skipped. The Rows
    // flag widens each index in column 0 to its whole row.
    s->clearSelection();
    for (int r : rows)
        if (r >= 0 && r < rows_->rowCount())
            s->select(rows_->index(r, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
}
