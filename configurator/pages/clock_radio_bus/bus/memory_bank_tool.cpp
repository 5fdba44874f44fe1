/*
 * Shows a DALI device's memory bank as a 16 by 16 grid of hexadecimal cells, lets cells be edited
 * and writes the result back to bank 0. A read puts two copies of the bank in place: one stands
 * for what the device holds, the other takes the typed values. The grid is redrawn from the edited
 * copy after a read, an edit or a write, so the table itself holds no state of its own. Bus
 * transfers run as progress actions on local images, and the members change only after a transfer
 * has succeeded; a write therefore needs an earlier read.
 */
#include "configurator/pages/clock_radio_bus/bus/memory_bank_tool.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFont>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include <fmt/format.h>
#include <fmt/xchar.h>

#include "configurator/io/bank0_write.h"
#include "configurator/model/frames.h"
#include "configurator/pages/framework/bus_action.h"
#include "configurator/profile/profile_settings.h"
#include "configurator/sending/device_send.h"
#include "configurator/ui/message_boxes.h"

namespace {

constexpr int grid_columns = 16;
constexpr int grid_rows = 16;
const char* const operation_name = "Memory Bank Tool";

QString q(const std::wstring& text) { return QString::fromStdWString(text); }

// Row 8, column 3 gives 8 * 16 + 3 = 131, which is cell 0x83, matching the row header "80" and
// column header "3".
unsigned cell_of(int row, int column) { return static_cast<unsigned>(row * grid_columns + column); }

// An empty value gives blank text, which keeps a cell without a value apart from one that holds
// 00.
QString cell_text(const optional_byte& value)
{
    return value ? QString::asprintf("%02X", static_cast<unsigned>(value.value())) : QString();
}

// A typed cell value: one or two hexadecimal digits.
std::optional<uint8_t> parse_cell_text(const QString& text)
{
    // Blanks around the digits are dropped before the length test, so " 7 " gives 7, while "100"
    // is refused for its three digits and "G1" because it does not parse.
    const QString t = text.trimmed();
    if (t.isEmpty() || t.size() > 2) return std::nullopt;
    bool ok = false;
    const unsigned v = t.toUInt(&ok, 16);
    if (!ok || v > 0xFF) return std::nullopt;
    return static_cast<uint8_t>(v);
}

// DALI short addresses run from 0 to 63, so a device with a higher value cannot be addressed
// singly and is left out of the choice.
bool listed_kind(const CDALIDevice& d)
{
    return (d.device_class == device_class::control_gear || d.device_class == device_class::dali2_control_device) &&
           d.short_address < 64;
}

}  // namespace

MemoryBankToolDialog::MemoryBankToolDialog(std::shared_ptr<CDALINetwork> network, QWidget* parent)
    : QDialog(parent), network_(network)
{
    setObjectName("memory_bank_tool");
    setWindowTitle(QStringLiteral("Memory Bank Tool"));
    setModal(false);
    auto* layout = new QVBoxLayout(this);

    auto* choice = new QHBoxLayout;
    choice->addWidget(new QLabel(QStringLiteral("Device:"), this));
    devices_ = new QComboBox(this);
    devices_->setObjectName("devices");
    choice->addWidget(devices_, 1);
    choice->addWidget(new QLabel(QStringLiteral("Bank:"), this));
    bank_field_ = new QLineEdit(QStringLiteral("0"), this);
    bank_field_->setObjectName("bank");
    bank_field_->setMaximumWidth(60);
    choice->addWidget(bank_field_);
    quiet_ = new QCheckBox(QStringLiteral("Quiet mode"), this);
    quiet_->setObjectName("quiet_mode");
    choice->addWidget(quiet_);
    read_ = new QPushButton(QStringLiteral("Read"), this);
    read_->setObjectName("read");
    write_ = new QPushButton(QStringLiteral("Write"), this);
    write_->setObjectName("write");
    choice->addWidget(read_);
    choice->addWidget(write_);
    layout->addLayout(choice);

    grid_ = new QTableWidget(grid_rows, grid_columns, this);
    grid_->setObjectName("grid");
    QStringList columns, rows;
    for (int c = 0; c < grid_columns; ++c) columns << QString::asprintf("%X", c);
    for (int r = 0; r < grid_rows; ++r) rows << QString::asprintf("%02X", r * grid_columns);
    grid_->setHorizontalHeaderLabels(columns);
    grid_->setVerticalHeaderLabels(rows);
    grid_->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    grid_->setSelectionMode(QAbstractItemView::SingleSelection);
    for (int r = 0; r < grid_rows; ++r)
        for (int c = 0; c < grid_columns; ++c) {
            auto* item = new QTableWidgetItem;
            item->setTextAlignment(Qt::AlignCenter);
            // Cells start without the editable flag; show_image grants it cell by cell once there
            // is an image.
            item->setFlags(Qt::ItemIsSelectable | Qt::ItemIsEnabled);
            grid_->setItem(r, c, item);
        }
    layout->addWidget(grid_, 1);
    status_ = new QLabel(this);
    status_->setObjectName("status");
    layout->addWidget(status_);
    resize(620, 520);

    connect(read_, &QPushButton::clicked, this, [this] { read_bank(); });
    connect(write_, &QPushButton::clicked, this, [this] { write_bank(); });
    connect(grid_, &QTableWidget::itemChanged, this, [this](QTableWidgetItem* item) { cell_edited(item); });
    connect(devices_, &QComboBox::currentIndexChanged, this, [this] { update_buttons(); });
    connect(bank_field_, &QLineEdit::textChanged, this, [this] { update_buttons(); });
    fill_devices();
    // Adding the first entry already moves the combo box's index, at a moment when listed_ has no
    // matching element yet and chosen_device gives null. This call after the filling sets the
    // buttons from the complete list.
    update_buttons();
}

// Entry i of the combo box and element i of listed_ must stay the same device, because
// chosen_device looks up by the current index. Both are cleared together and grow together, and
// skipped devices enter neither.
void MemoryBankToolDialog::fill_devices()
{
    devices_->clear();
    listed_.clear();
    const std::shared_ptr<CDALINetwork> net = network_.lock();
    if (!net) return;
    for (const device_ptr& d : net->get_children()) {
        if (!d || !listed_kind(*d)) continue;
        // Control gear and control devices have separate short address ranges in DALI, so A5 and
        // C5 can both exist; the letter tells them apart.
        const wchar_t* kind = d->device_class == device_class::dali2_control_device ? L"C" : L"A";
        devices_->addItem(q(fmt::format(L"{}{} {}", kind, d->short_address, d->name)), int(listed_.size()));
        listed_.push_back(d);
    }
}

// A null device, or one that is not in the list, leaves the current choice as it is.
void MemoryBankToolDialog::preset_device(const device_ptr& device)
{
    for (size_t i = 0; i < listed_.size(); ++i)
        if (device && listed_[i].lock() == device) devices_->setCurrentIndex(int(i));
}

// Null when nothing is chosen or the device no longer exists, since the list holds only weak
// references. The returned pointer keeps the device alive for the caller.
device_ptr MemoryBankToolDialog::chosen_device() const
{
    const int i = devices_->currentIndex();
    if (i < 0 || size_t(i) >= listed_.size()) return nullptr;
    return listed_[size_t(i)].lock();
}

// Empty for text that is no number and for values outside 0..255; the range is checked before the
// cast, which would otherwise turn 256 into 0.
std::optional<uint8_t> MemoryBankToolDialog::bank_number() const
{
    const std::optional<int32_t> n = parse_wstring_int(bank_field_->text().trimmed().toStdWString(), 10);
    if (!n || *n < 0 || *n > 255) return std::nullopt;
    return static_cast<uint8_t>(*n);
}

// Writing needs a chosen device, an image from an earlier read and both write settings. The bank
// number plays no part here; read_bank and write_bank check it when they run.
void MemoryBankToolDialog::update_buttons()
{
    const bool device = chosen_device() != nullptr;
    read_->setEnabled(device);
    const presdan_settings& s = settings();
    write_->setEnabled(device && edited_ && s.mem_bank_tool_write_enable && s.mem_bank_tool_bank0_write_enable);
}

bool MemoryBankToolDialog::ask(const std::wstring& question) const
{
    if (confirm) return confirm(question);
    // The second button, No, is the default, so pressing Enter without reading declines. A confirm
    // callback, when set, replaces the message box.
    return app_message_box(question, MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2, 0,
                           const_cast<MemoryBankToolDialog*>(this)) == IDYES;
}

void MemoryBankToolDialog::say(const std::wstring& text) const
{
    if (tell) tell(text);
    else app_message_box(text, MB_OK | MB_ICONERROR, 0, const_cast<MemoryBankToolDialog*>(this));
}

bool MemoryBankToolDialog::read_bank()
{
    const device_ptr device = chosen_device();
    if (!device) return false;
    const std::optional<uint8_t> bank = bank_number();
    if (!bank) {
        say(L"Invalid memory bank number (0..255).");
        return false;
    }
    // The worker fills its own image; the grid takes it only when it is whole.
    auto image = std::make_shared<DALI2MemoryBank>(*bank);
    // Starts as failed, so only a result the task really delivered can count as success.
    int32_t result = bank_task_failed;
    // The check box is read here, before the worker starts, because widgets belong to the
    // user-interface thread.
    const bool quiet = quiet_->isChecked();
    const bus_action_end end =
        run_bus_action_with_progress(this, fmt::format(L"Reading memory bank {}\u2026", *bank),
                                     bus_action::on(*device, operation_name),
                                     [&](bus_action_progress&) { result = read_bank_task(device, *image, quiet); });
    if (end == bus_action_end::cancelled) {
        status_->setText(QStringLiteral("Reading cancelled."));
        return false;
    }
    if (end != bus_action_end::done) return false;  // busy: the runner told the user
    if (result != bank_task_done) {
        status_->setText(QStringLiteral("Reading failed."));
        say(fmt::format(L"Memory bank {} could not be read.", *bank));
        return false;
    }
    // Two separate copies, so that an edit changes one and can still be compared with what was
    // read. The highlights are cleared before show_image, which takes fonts and colours from the
    // model.
    stored_ = std::make_unique<DALI2MemoryBank>(*image);
    edited_ = std::make_unique<DALI2MemoryBank>(*image);
    model_.clear_highlights();
    show_image();
    status_->setText(q(fmt::format(L"Memory bank {} read.", *bank)));
    update_buttons();
    return true;
}

void MemoryBankToolDialog::show_image()
{
    // Setting text, flags or font makes the table emit itemChanged. Without this flag cell_edited
    // would take the redraw for typing and call show_image again, without end.
    showing_ = true;
    for (int r = 0; r < grid_rows; ++r)
        for (int c = 0; c < grid_columns; ++c) {
            QTableWidgetItem* item = grid_->item(r, c);
            const unsigned cell = cell_of(r, c);
            const optional_byte value = edited_ && cell < memory_bank_cells ? edited_->cells[cell] : optional_byte{};
            item->setText(cell_text(value));
            Qt::ItemFlags flags = Qt::ItemIsSelectable | Qt::ItemIsEnabled;
            // Decided after the new text is set, because the shown text is one of the things
            // can_edit judges by.
            if (mem_bank_grid_model::can_edit(r, c, item->text().toStdWString())) flags |= Qt::ItemIsEditable;
            item->setFlags(flags);
            QFont font = item->font();
            font.setBold(model_.font_weight(r, c) >= mem_bank_grid_model::highlight_weight);
            item->setFont(font);
            if (const std::optional<uint32_t> colour = model_.text_colour(r, c))
                item->setForeground(QColor(int(*colour & 0xFF), int(*colour >> 8 & 0xFF), int(*colour >> 16 & 0xFF)));
            else
                item->setForeground(grid_->palette().text());
        }
    showing_ = false;
}

void MemoryBankToolDialog::cell_edited(QTableWidgetItem* item)
{
    if (showing_ || !edited_ || !stored_) return;
    const unsigned cell = cell_of(item->row(), item->column());
    if (cell >= memory_bank_cells) return;
    const std::optional<uint8_t> value = parse_cell_text(item->text());
    if (value) {
        edited_->cells[cell] = *value;
        // Only a value that differs from the device's copy is highlighted; typing the same value
        // again adds no mark.
        if (stored_->cells[cell] != edited_->cells[cell]) model_.highlight(item->row(), item->column());
        status_->clear();
    } else {
        status_->setText(QStringLiteral("A cell takes a hexadecimal value 00..FF."));
    }
    // Redrawn for refused input too: the edited copy is unchanged then, so the old value comes
    // back. An accepted "7" reappears as "07".
    show_image();
}

bool MemoryBankToolDialog::write_bank()
{
    const device_ptr device = chosen_device();
    if (!device || !edited_ || !stored_) return false;
    // The settings are checked again here, since the button shows their state as of the last
    // update_buttons.
    const presdan_settings& s = settings();
    if (!s.mem_bank_tool_write_enable || !s.mem_bank_tool_bank0_write_enable) {
        say(L"Writing memory banks is not enabled.");
        return false;
    }
    const std::optional<uint8_t> bank = bank_number();
    if (!bank || *bank != 0) {
        say(L"Only the manufacturer area of bank 0 (cells 0x80..0xFE) can be written.");
        return false;
    }
    // The bank is known to be 0 here, so the question comes when the grid was read from another
    // bank, for example bank 1 read and the field then changed to 0.
    if (stored_->bank_number() != *bank &&
        !ask(fmt::format(L"The grid holds memory bank {}. Write it into bank {}?", stored_->bank_number(), *bank)))
        return false;
    CDALINetwork* net = device->get_owning_network();
    if (!net) return false;

    // The worker writes from copies; the grid takes the result afterwards.
    DALI2MemoryBank edited = *edited_, written = *stored_;
    // The copy may have been read from another bank; its id is set to the bank it is now written
    // to.
    edited.id = 0;
    std::optional<int32_t> result;
    const int kind =
        device->device_class == device_class::dali2_control_device ? bank_target_control_device : bank_target_gear;
    const int address = device->short_address;
    const bus_action_end end = run_bus_action_with_progress(
        this, L"Writing memory bank 0\u2026", bus_action::on(*device, operation_name), [&](bus_action_progress&) {
            result = write_bank0_task(*net, kind, address_mode::short_address, address, edited, written);
        });
    if (end == bus_action_end::cancelled) {
        status_->setText(QStringLiteral("Writing cancelled."));
        return false;
    }
    if (end != bus_action_end::done) return false;
    // No result means that the bank could not be opened for writing; a result other than
    // bank_task_done is a failed write and is shown with its code. After either, the members are
    // untouched and the typed values stay in the grid.
    if (!result) {
        status_->setText(QStringLiteral("Writing failed."));
        say(L"Bank 0 of the device could not be opened for writing.");
        return false;
    }
    if (*result != bank_task_done) {
        status_->setText(QStringLiteral("Writing failed."));
        say(fmt::format(L"Writing bank 0 failed ({}).", *result));
        return false;
    }
    // The image the task leaves in its working copy becomes both the stored and the edited one, so
    // later edits are compared with the state after this write.
    stored_ = std::make_unique<DALI2MemoryBank>(written);
    edited_ = std::make_unique<DALI2MemoryBank>(written);
    model_.clear_highlights();
    show_image();
    status_->setText(QStringLiteral("Memory bank 0 written."));
    return true;
}
