/*
 * Guides the user through calibrating the colour primaries of a DALI gear and computes the matrix
 * written from them. The calibration dialog fills its grid with the primaries the gear reports,
 * opens bank 4, then for one primary after another has the gear show it, asks for the measured
 * values in the entry dialog and stores them. The inverse of the first three goes to bank 8 and
 * bank 4 is closed again. The calibration steps reach the gear through run_step, which runs a bus
 * function as a progress action; a step that returns false ends the sequence.
 */
#include "configurator/pages/led_driver/xy_primary_calibration.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QShowEvent>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>

#include <cmath>

#include "configurator/ui/dialog_template.h"
#include "configurator/bus/bus_interface.h"
#include "configurator/dali/addressing_frames.h"
#include "configurator/dali/dali_utilities.h"
#include "configurator/io/device_commands.h"
#include "configurator/model/dali_device.h"
#include "configurator/model/memory_bank.h"
#include "configurator/pages/framework/bus_action.h"
#include "configurator/pages/framework/page_base.h"
#include "configurator/sending/device_send.h"
#include "configurator/ui/layout.h"
#include "configurator/ui/list_columns.h"
#include "configurator/ui/message_boxes.h"

using namespace addressing_frames;
using dali_utilities::DALI;

namespace xy_calibration {

namespace {

constexpr uint8_t calibration_bank = 4, matrix_bank = 8;
constexpr uint8_t primary_location = 10, matrix_location = 4;
constexpr uint8_t unlocked = 0x55, locked = 0xFF;
constexpr uint8_t own_address = 0xFB;
constexpr uint8_t dtr2 = 0xC5;
constexpr uint8_t query_colour_value = 250;
constexpr uint8_t store_ty_primary = 240, store_xy_primary = 241;
constexpr uint8_t set_temporary_x = 224, set_temporary_y = 225;
constexpr int primary_count_selector = 82;
constexpr double scale = 16383.0;
// A pivot this small stands for zero: the matrix cannot be inverted.
constexpr double zero_pivot = 1e-12;

// Opcodes from 224 up are application extended commands in DALI and mean different things to
// different device types, so the frame carries type 8 together with its opcode.
dali16_bit_frame dt8(uint8_t address_byte, uint8_t opcode, bool answer)
{
    dali16_bit_frame f = frame16(address_byte, opcode, answer);
    f.device_type = 8;
    return f;
}

// The calibration's frames go out once each (attempts 1); only the
// INITIALISE before the reading has up to three attempts.
bool delivered(CDALIDevice& device, const base_dali_frame& frame, unsigned attempts = 1)
{
    try {
        const int r = device.send_frame_with_retries(frame, attempts);
        // Results down to -2 count as delivered and lower ones as a failure. A DCException becomes
        // false as well, so callers have one kind of failure to handle.
        return r >= -2;
    } catch (const DCException&) {
        return false;
    }
}

// Writes a single byte: the image has just this location filled and the length is 1. Unlike
// write_matrix it does not ask for the bank to be unlocked around the write, so for bank 4
// unlock_calibration has to come first.
bool write_location(CDALIDevice& device, uint8_t bank, uint8_t location, uint8_t value)
{
    base_memory_bank image(bank);
    image[location] = value;
    return DALI::write_memory_bank_image_at(device, dali_address_kind::short_address, device.short_address, image,
                                            location, 1, false, false);
}

bool write_lock(CDALIDevice& device, uint8_t bank, uint8_t value)
{
    return DALI::write_bank_lock_byte_checked(device, dali_address_kind::short_address, device.short_address, bank,
                                              value);
}

}  // namespace

std::optional<matrix3> inverse_of_primaries(const std::array<primary_values, 3>& primaries)
{
    // [M | I], row k the primary k.
    double a[3][6] = {};
    // The third column is what x and y leave of 1, so a primary at 0.64, 0.33 gives the row 0.64,
    // 0.33, 0.03. The right half starts as the identity and ends as the inverse.
    for (int r = 0; r < 3; ++r) {
        const primary_values& p = primaries[static_cast<size_t>(r)];
        a[r][0] = p.x;
        a[r][1] = p.y;
        a[r][2] = 1.0 - p.x - p.y;
        a[r][3 + r] = 1.0;
    }
    for (int k = 0; k < 3; ++k) {
        // Copied out because the division below turns a[k][k] into 1 partway through the row;
        // dividing by the element itself would leave the later columns unscaled.
        const double pivot = a[k][k];
        // The finite test comes first because a NaN pivot would pass the size comparison.
        if (!std::isfinite(pivot) || std::fabs(pivot) < zero_pivot) return std::nullopt;
        for (int c = 0; c < 6; ++c) a[k][c] /= pivot;
        // Column k is cleared above the pivot as well as below it, so the left half becomes the
        // identity and no back substitution is needed. The factor f is copied for the same reason
        // as the pivot: a[r][k] becomes 0 during the loop.
        for (int r = 0; r < 3; ++r) {
            if (r == k) continue;
            const double f = a[r][k];
            for (int c = 0; c < 6; ++c) a[r][c] -= f * a[k][c];
        }
    }
    matrix3 inverse{};
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) {
            // A small pivot that was still accepted can make elements overflow, so the result is
            // checked again before it is handed out.
            if (!std::isfinite(a[r][3 + c])) return std::nullopt;
            inverse[static_cast<size_t>(r)][static_cast<size_t>(c)] = a[r][3 + c];
        }
    return inverse;
}

std::optional<std::array<uint16_t, 9>> matrix_words(const matrix3& inverse)
{
    std::array<uint16_t, 9> words{};
    for (size_t r = 0; r < 3; ++r)
        for (size_t c = 0; c < 3; ++c) {
            // Halves go upwards for negative values too. An element of 2.5 gives 40957.5 and
            // becomes 40958 (0x9FFE); -0.5 gives -8191.5, whose floor is -8192, and becomes -8191,
            // stored as 0xE001.
            const double v = inverse[r][c] * scale;
            double whole = std::floor(v);
            if (v - whole >= 0.5) whole += 1.0;
            // Written as a negated range so that NaN and infinity are refused too. The bound also
            // keeps the conversion to int32_t below defined.
            if (!(whole > -65536.0 && whole < 65536.0)) return std::nullopt;
            words[3 * r + c] = static_cast<uint16_t>(static_cast<int32_t>(whole) & 0xFFFF);
        }
    return words;
}

std::array<uint8_t, 18> matrix_bytes(const std::array<uint16_t, 9>& words)
{
    std::array<uint8_t, 18> bytes{};
    for (size_t i = 0; i < 9; ++i) {
        const uint16_t w = words[i];
        // Low byte first: 0xE001 becomes 0x01, 0xE0. Word 0 lands in locations 4 and 5 of the
        // bank, word 8 in 20 and 21.
        bytes[2 * i] = static_cast<uint8_t>(w);
        bytes[2 * i + 1] = static_cast<uint8_t>(w >> 8);
    }
    return bytes;
}

// A coordinate or flux becomes its nearest device step, not the one below
// it: 0.33 is 21627 (21626.88), not 21626.
uint16_t coordinate_word(double v)
{
    const double w = std::round(v * 65536.0);
    return static_cast<uint16_t>(w < 0 ? 0 : w > 65535 ? 65535 : w);
}

uint16_t flux_word(double ty)
{
    // Steps of one half: 123.4 gives 246.8 and becomes 247, which reads back as 123.5. The entry
    // dialog's upper limit of 32767.0 gives 65534, still below the 0xFFFF that read_primaries
    // treats as no value.
    const double w = std::round(ty * 2.0);
    return static_cast<uint16_t>(w < 0 ? 0 : w > 65535 ? 65535 : w);
}

int colour_value(CDALIDevice& device, uint8_t selector)
{
    std::optional<uint16_t> v;
    // The optional stays empty without an answer, and -1 then stands for it, which cannot be
    // mistaken for a 16-bit value.
    DALI::query_colour_value(v, device, selector, own_address);
    return v ? *v : -1;
}

bool set_temporary_xy(CDALIDevice& device, uint16_t x, uint16_t y, unsigned attempts)
{
    // DTR1 the high byte with DTR0 the low one as its preset, then the
    // command, each frame with the attempts asked.
    const struct {
        uint16_t word;
        uint8_t opcode;
    } coordinates[] = {{x, set_temporary_x}, {y, set_temporary_y}};
    for (const auto& c : coordinates) {
        // For x = 0.33 the word is 21627 (0x547B), so DTR1 takes 0x54 and DTR0 takes 0x7B.
        if (!delivered(device, frame16_dtr(dtr1, static_cast<uint8_t>(c.word >> 8), static_cast<uint8_t>(c.word)),
                       attempts))
            return false;
        // The command has to follow its own DTR pair, because the next round loads the same two
        // registers with y. If a frame of the y round fails, x has already been set in the gear.
        if (!delivered(device, dt8(own_address, c.opcode, false), attempts)) return false;
    }
    return true;
}

std::vector<reported_primary> read_primaries(CDALIDevice& device, page_operations* page)
{
    std::vector<reported_primary> rows;
    // A gear without a short address is not asked: its queries would go out
    // as broadcasts, answered by every gear of the line.
    if (device.short_address >= 64) return rows;
    // INITIALISE to this gear alone (the address byte 2A+1), not to all:
    // reading one gear's primaries must not put every gear of the line into
    // the initialisation state (see initialise_one_gear). This gear alone
    // takes the same state from the addressed form.
    if (delivered(device, initialise_one_gear(device.short_address), 3)) {
        // Stays at -1 when the query throws, so the range check below skips the reading and
        // control still reaches the TERMINATE.
        int count = -1;
        try {
            dali16_bit_frame q = dt8(own_address, query_colour_value, true);
            q.dtr = static_cast<uint8_t>(primary_count_selector);
            // Asked once: a gear that keeps silent has no primaries to offer.
            count = device.send_frame_with_retries(q, 1);
        } catch (const DCException&) {
        }
        // Every primary the gear reports gets its row; a value it does not
        // answer stays empty like one it does not know (0xFFFF), so that the
        // primary can still be measured and entered. A bus error ends the
        // reading with the rows read so far.
        if (count >= 1 && count <= 6) {
            // A row is added after its three values have been asked, so an exception in the middle
            // of a primary drops that primary and keeps the ones before it.
            try {
                for (int n = 0; n < count; ++n) {
                    reported_primary row;
                    std::optional<uint16_t>* values[3] = {&row.x, &row.y, &row.ty};
                    for (int k = 0; k < 3; ++k) {
                        // Three consecutive selectors per primary, in the order x, y, TY: primary
                        // 0 uses 64, 65 and 66, primary 5 uses 79, 80 and 81, just below the
                        // selector 82 of the count.
                        const uint8_t selector = static_cast<uint8_t>(64 + 3 * n + k);
                        const int v = page ? page->read_colour_value(selector) : colour_value(device, selector);
                        if (v >= 0 && v < 0xFFFF) *values[k] = static_cast<uint16_t>(v);
                    }
                    rows.push_back(row);
                }
            } catch (const DCException&) {
            }
        }
    }
    // Outside the block above on purpose: TERMINATE is also sent when the INITIALISE was reported
    // as failed or the reading broke off, so that the gear is not left in the initialisation
    // state. A failure here is swallowed to keep the rows already read.
    try {
        device.send_frame(frame16(terminate, 0x00));
    } catch (const DCException&) {
    }
    return rows;
}

bool unlock_calibration(CDALIDevice& device) { return write_lock(device, calibration_bank, unlocked); }

// Primaries count from 0. Bank 4 must already be open, and the gear's choice stands until the next
// primary or the 0xFF of end_calibration is written.
bool show_primary(CDALIDevice& device, int primary)
{
    return write_location(device, calibration_bank, primary_location, static_cast<uint8_t>(primary));
}

// DTR2 names the primary for both STORE commands and is loaded once, so nothing sent in between
// may change it. The order matters: x and y are set and stored before DTR1 and DTR0 are reused for
// TY. A failure after the first STORE leaves the gear with the new x and y and its former TY.
bool store_primary(CDALIDevice& device, int primary, const primary_values& values, page_operations* page)
{
    const uint16_t x = coordinate_word(values.x), y = coordinate_word(values.y), ty = flux_word(values.ty);
    if (!delivered(device, frame16(dtr2, static_cast<uint8_t>(primary)))) return false;
    // The page sends these with its own attempts: a DTR preset or SET
    // TEMPORARY resent after a failed send only sets the same value again,
    // while the frames that change stored data (the memory writes, the
    // STOREs) go out once.
    if (!(page ? page->set_temporary_xy(x, y) : set_temporary_xy(device, x, y))) return false;
    dali16_bit_frame store_xy = dt8(own_address, store_xy_primary, false);
    // DALI gear carries out a configuration command only when it receives it twice in short
    // succession; the pair counts as one sending.
    store_xy.send_twice = 1;
    if (!delivered(device, store_xy)) return false;
    if (!delivered(device, frame16_dtr(dtr1, static_cast<uint8_t>(ty >> 8), static_cast<uint8_t>(ty)))) return false;
    dali16_bit_frame store_ty = dt8(own_address, store_ty_primary, false);
    store_ty.send_twice = 1;
    return delivered(device, store_ty);
}

bool write_matrix(CDALIDevice& device, const std::array<uint16_t, 9>& words)
{
    base_memory_bank image(matrix_bank);
    const std::array<uint8_t, 18> bytes = matrix_bytes(words);
    for (size_t i = 0; i < bytes.size(); ++i) image[matrix_location + i] = bytes[i];
    // Unlocked first and locked again on every way out.
    return DALI::write_memory_bank_image_at(device, dali_address_kind::short_address, device.short_address, image,
                                            matrix_location, static_cast<int>(bytes.size()), true, false);
}

bool end_calibration(CDALIDevice& device)
{
    // The result is kept rather than returned at once, so that the lock is attempted even when
    // this write fails. It has to come before the lock, since location 10 needs the bank open.
    const bool shown_off = write_location(device, calibration_bank, primary_location, 0xFF);
    // lock_calibration stands on the left of the && because the other order would skip it after a
    // failed write.
    return lock_calibration(device) && shown_off;
}

bool lock_calibration(CDALIDevice& device) { return write_lock(device, calibration_bank, locked); }

}  // namespace xy_calibration

// ---- the entry dialog ----

namespace {

// The whole text as a number: no space around it, the point as the decimal
// separator.
bool parse_number(const QString& text, double& out)
{
    if (text.isEmpty() || text.trimmed() != text) return false;
    bool ok = false;
    out = text.toDouble(&ok);
    return ok && std::isfinite(out);
}

QString fixed(double v, int decimals) { return QString::number(v, 'f', decimals); }

}  // namespace

DALIXYPrimaryEnterDialog::DALIXYPrimaryEnterDialog(int n, double x0, double y0, double ty0, QWidget* parent)
    : QDialog(parent), primary(n), x(x0), y(y0), ty(ty0)
{
    setWindowTitle(QString::fromUtf8("Primary N values"));
    apply_dialog_template(this, {302, 177, 86, L"Tahoma", 8});
    auto* outer = new QVBoxLayout(this);
    header_ = new QLabel(this);
    header_->setProperty("dlg_item_id", 1863);
    outer->addWidget(header_);
    auto* form = new QFormLayout;
    x_ = new QLineEdit(this);
    x_->setObjectName("x");
    x_->setProperty("dlg_item_id", 1565);
    y_ = new QLineEdit(this);
    y_->setObjectName("y");
    y_->setProperty("dlg_item_id", 1567);
    ty_ = new QLineEdit(this);
    ty_->setObjectName("ty");
    ty_->setProperty("dlg_item_id", 1568);
    form->addRow("X:", x_);
    form->addRow("Y:", y_);
    form->addRow("TY:", ty_);
    outer->addLayout(form);
    auto* ok = new QPushButton("OK", this);
    ok->setDefault(true);
    ok->setProperty("dlg_item_id", 1);
    // accept is virtual, so the button ends up in the override below and thus in the checks of
    // OnOK.
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    outer->addWidget(ok);
    show_error = [this](const std::wstring& text) { app_message_box(text, MB_OK | MB_ICONERROR, 0, this); };
    OnInitDialog();
}

void DALIXYPrimaryEnterDialog::OnInitDialog()
{
    header_->setText(QString::asprintf("Please enter the Primary %d values:", primary));
    // Marker values (no value) leave their edit empty.
    if (x < xy_calibration::no_coordinate) x_->setText(fixed(x, 4));
    if (y < xy_calibration::no_coordinate) y_->setText(fixed(y, 4));
    if (ty < xy_calibration::no_flux) ty_->setText(fixed(ty, 1));
}

// Routes every accept through the checks. OnOK in turn closes with the qualified QDialog::accept,
// as an unqualified call would come back here without end.
void DALIXYPrimaryEnterDialog::accept() { OnOK(); }

void DALIXYPrimaryEnterDialog::OnOK()
{
    // The order of the table is the order of checking, and the first field that fails ends the
    // attempt with its own message. Both limits are allowed values.
    const struct {
        QLineEdit* edit;
        double low, high;
        const wchar_t *not_a_number, *out_of_range;
    } fields[] = {
        {x_, 0.0, 1.0, L"Primary X is not valid!", L"Invalid value for Primary X!"},
        {y_, 0.0, 1.0, L"Primary Y is not valid!", L"Invalid value for Primary Y!"},
        {ty_, 1.0, 32767.0, L"Primary Ty is not valid!", L"Invalid value for Primary Ty!"},
    };
    double values[3] = {};
    for (int i = 0; i < 3; ++i) {
        if (!parse_number(fields[i].edit->text(), values[i])) {
            if (show_error) show_error(fields[i].not_a_number);
            return;
        }
        if (values[i] < fields[i].low || values[i] > fields[i].high) {
            if (show_error) show_error(fields[i].out_of_range);
            return;
        }
    }
    // The members change only after all three fields have passed, so a refused entry leaves them
    // as they were and the dialog open.
    x = values[0];
    y = values[1];
    ty = values[2];
    QDialog::accept();
}

// ---- the grid list ----

CGridListCtrlEx::CGridListCtrlEx(int rows, int columns, QWidget* parent) : QTableWidget(rows, columns, parent)
{
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setShowGrid(true);
    set_cell_margin(1.0);
}

void CGridListCtrlEx::set_cell_margin(double margin)
{
    margin_ = margin;
    // Qt does not let a section go below the header's minimum size, so the minimum is lowered
    // first; otherwise a style with a large minimum would override the margin. With a font height
    // of 16 and a margin of 1.2 a row becomes 19 pixels high.
    verticalHeader()->setMinimumSectionSize(1);
    verticalHeader()->setDefaultSectionSize(static_cast<int>(std::lround(fontMetrics().height() * margin)));
}

// Remembers the setting for cells created later and also changes the cells that exist, so it can
// be called before or after the grid is filled. Columns that were not set count as read-only, and
// a negative column is ignored.
void CGridListCtrlEx::set_text_edit_column(int column, bool editable)
{
    if (column < 0) return;
    if (static_cast<size_t>(column) >= editable_.size()) editable_.resize(static_cast<size_t>(column) + 1, false);
    editable_[static_cast<size_t>(column)] = editable;
    for (int r = 0; r < rowCount(); ++r)
        if (QTableWidgetItem* i = item(r, column))
            i->setFlags(editable ? i->flags() | Qt::ItemIsEditable : i->flags() & ~Qt::ItemIsEditable);
}

bool CGridListCtrlEx::is_text_edit_column(int column) const
{
    return column >= 0 && static_cast<size_t>(column) < editable_.size() && editable_[static_cast<size_t>(column)];
}

void CGridListCtrlEx::set_cell_text(int row, int column, const QString& text)
{
    // A new item is editable by default, so just the read-only columns need their flag taken away.
    // setItem hands the item to the table, which deletes the one it replaces.
    auto* cell = new QTableWidgetItem(text);
    if (!is_text_edit_column(column)) cell->setFlags(cell->flags() & ~Qt::ItemIsEditable);
    setItem(row, column, cell);
}

// ---- the calibration dialog ----

std::vector<int> xy_calibration_column_widths(int list_width)
{
    // The four columns together stay a little under the list's width, so no horizontal scrolling
    // is needed: a width of 400 gives w = 119 and the columns 39, 119, 119 and 119, 396 in all.
    const int w = list_width * 3 / 10 - 1;
    return {w / 3, w, w, w};
}

DALIXYCalibrationDialog::DALIXYCalibrationDialog(BaseDevicePage* page, QWidget* parent)
    : QDialog(parent ? parent : page), page_(page)
{
    setWindowTitle(QString::fromUtf8("Colour Calibration"));
    apply_dialog_template(this, {301, 200, 155, L"Tahoma", 8});
    auto* outer = new QVBoxLayout(this);
    outer->addWidget(new QLabel(QString::fromUtf8("Please enter the Primaries"), this));
    grid_ = new CGridListCtrlEx(0, 4, this);
    grid_->setObjectName("primaries");
    grid_->setProperty("dlg_item_id", 1659);
    grid_->setHorizontalHeaderLabels({"No", "Primary X", "Primary Y", "Primary TY"});
    grid_->verticalHeader()->hide();
    grid_->set_cell_margin(1.2);
    for (int c = 1; c <= 3; ++c) grid_->set_text_edit_column(c, true);
    // "No" a third of w, the three values w each, w = 3/10 of the list's width less one.
    keep_columns_fitted(grid_, [](int width) { return xy_calibration_column_widths(width); });
    outer->addWidget(grid_);
    empty_ = new QLabel(QString::fromUtf8("No primaries read from the device."), this);
    empty_->setAlignment(Qt::AlignCenter);
    outer->addWidget(empty_);
    auto* buttons = new QHBoxLayout;
    calibrate_ = new QPushButton("Calibrate", this);
    calibrate_->setDefault(true);
    calibrate_->setProperty("dlg_item_id", 1862);
    auto* close = new QPushButton("Close", this);
    close->setProperty("dlg_item_id", 2);
    buttons->addStretch();
    buttons->addWidget(calibrate_);
    buttons->addWidget(close);
    outer->addLayout(buttons);
    connect(calibrate_, &QPushButton::clicked, this, [this] { calibrate(); });
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    // The caller's values are overwritten only after OK; a cancelled entry returns false and
    // leaves them alone.
    enter_primary = [this](int n, xy_calibration::primary_values& v) {
        DALIXYPrimaryEnterDialog entry(n, v.x, v.y, v.ty, this);
        if (entry.exec() != QDialog::Accepted) return false;
        v = {entry.x, entry.y, entry.ty};
        return true;
    };
    show_message = [this](const std::wstring& text, unsigned type) { app_message_box(text, type, 0, this); };
    OnInitDialog();
}

void DALIXYCalibrationDialog::OnInitDialog()
{
    // The grid starts empty; the primaries are read once the dialog is shown.
    fill_rows({});
}

void DALIXYCalibrationDialog::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // Show events also come when a minimised or hidden dialog returns. Reading again then would
    // replace what the user has typed into the grid.
    if (read_once_) return;
    read_once_ = true;
    // Posted to the event loop so that showing the dialog finishes before the bus action with its
    // progress display starts. With this as the context object the call is dropped if the dialog
    // is destroyed first.
    QTimer::singleShot(0, this, [this] { read_primaries(); });
}

void DALIXYCalibrationDialog::fill_rows(const std::vector<xy_calibration::primary_values>& rows)
{
    grid_->setRowCount(static_cast<int>(rows.size()));
    for (int r = 0; r < static_cast<int>(rows.size()); ++r) {
        const xy_calibration::primary_values& p = rows[static_cast<size_t>(r)];
        // The number counts from 0 and is the same index that show_primary and store_primary send
        // to the gear.
        grid_->set_cell_text(r, 0, QString::number(r));
        // Five decimals are enough to get the device's word back: the rounding error of at most
        // 0.000005 is about a third of a step of 1/65536. The word 21627 shows as 0.33000, which
        // coordinate_word turns into 21627 again.
        grid_->set_cell_text(r, 1, p.x < xy_calibration::no_coordinate ? fixed(p.x, 5) : QString());
        grid_->set_cell_text(r, 2, p.y < xy_calibration::no_coordinate ? fixed(p.y, 5) : QString());
        grid_->set_cell_text(r, 3, p.ty < xy_calibration::no_flux ? fixed(p.ty, 1) : QString());
    }
    empty_->setVisible(rows.empty());
}

std::vector<xy_calibration::primary_values> DALIXYCalibrationDialog::rows_from_grid() const
{
    std::vector<xy_calibration::primary_values> rows;
    for (int r = 0; r < grid_->rowCount(); ++r) {
        xy_calibration::primary_values p;
        const auto text = [&](int c) { return grid_->item(r, c) ? grid_->item(r, c)->text() : QString(); };
        double v = 0;
        // A cell that is empty or not a number leaves the default of primary_values, the no-value
        // marker, so the entry dialog starts with an empty edit. Ranges are not checked here; that
        // happens in OnOK.
        if (parse_number(text(1), v)) p.x = v;
        if (parse_number(text(2), v)) p.y = v;
        if (parse_number(text(3), v)) p.ty = v;
        rows.push_back(p);
    }
    return rows;
}

std::shared_ptr<CDALIDevice> DALIXYCalibrationDialog::device() const
{
    // page_ is a QPointer and turns null when the page is destroyed, so the dialog then simply has
    // no device.
    return page_ ? page_->get_device() : nullptr;
}

xy_calibration::page_operations* DALIXYCalibrationDialog::operations() const
{
    // Null both when the page is gone and when it does not implement the interface; the bus
    // functions then work on the device directly.
    return dynamic_cast<xy_calibration::page_operations*>(page_.data());
}

void DALIXYCalibrationDialog::read_primaries()
{
    // The local shared pointer keeps the device alive while the action runs, even if the page
    // changes its device meanwhile.
    const std::shared_ptr<CDALIDevice> device = this->device();
    if (!device) return;
    std::vector<xy_calibration::reported_primary> read;
    xy_calibration::page_operations* page = operations();
    run_bus_action_with_progress(this, L"Reading the primaries", bus_action::on(*device, "Reading the colour primaries"),
                                 [&](bus_action_progress&) { read = xy_calibration::read_primaries(*device, page); });
    std::vector<xy_calibration::primary_values> rows;
    // Converts words to shown values, 21627 to 0.33000 and a TY of 247 to 123.5. After a failed
    // action the list is empty or short, and an empty one brings up the "No primaries" text.
    for (const auto& r : read)
        rows.push_back({r.x ? *r.x / 65536.0 : xy_calibration::no_coordinate,
                        r.y ? *r.y / 65536.0 : xy_calibration::no_coordinate,
                        r.ty ? *r.ty / 2.0 : xy_calibration::no_flux});
    fill_rows(rows);
}

bool DALIXYCalibrationDialog::run_step(const std::wstring& text, const std::function<bool(CDALIDevice&)>& step)
{
    bool ok = false;
    // Fetched anew for each step, so a page that loses its device during the calibration makes the
    // next step fail.
    const std::shared_ptr<CDALIDevice> device = this->device();
    if (!device) return false;
    const bus_action_end end = run_bus_action_with_progress(
        this, text, bus_action::on(*device, "Calibrating the colour primaries"),
        [&](bus_action_progress&) { ok = step(*device); });
    // Both are needed: the action must have run to its end, and the step itself must have reported
    // success. ok stays false if the step never ran.
    return end == bus_action_end::done && ok;
}

void DALIXYCalibrationDialog::calibrate()
{
    const std::vector<xy_calibration::primary_values> rows = rows_from_grid();
    if (!device()) {
        show_message(L"No device is selected!", MB_OK | MB_ICONERROR);
        return;
    }
    const int n = static_cast<int>(rows.size());
    // A fourth primary is shown, entered and stored like the others but takes no part in the
    // matrix, which is built from the first three.
    if (n != 3 && n != 4) {
        show_message(L"Calibration is not yet supported!", MB_OK | MB_ICONWARNING);
        return;
    }
    // Any step the gear does not take ends the calibration: bank 4 is
    // locked again and no matrix is written. Going on would write a matrix
    // for primaries the gear never stored (its colours would be wrong) and
    // end with what looks like a finished calibration.
    const auto fail = [this] {
        run_step(L"Locking the calibration", xy_calibration::lock_calibration);
        show_message(L"The device did not take the calibration; no matrix was written.", MB_OK | MB_ICONERROR);
    };
    if (!run_step(L"Opening the calibration", xy_calibration::unlock_calibration)) return fail();
    std::vector<xy_calibration::primary_values> measured = rows;
    for (int i = 0; i < n; ++i) {
        // The gear has to show the primary before the entry dialog opens, because the user
        // measures the light while that dialog waits.
        if (!run_step(L"Showing the primary", [i](CDALIDevice& d) { return xy_calibration::show_primary(d, i); }))
            return fail();
        xy_calibration::primary_values entered = rows[static_cast<size_t>(i)];
        // A cancel is not an error and gives no message. Primaries stored in earlier rounds stay
        // stored in the gear, and the grid keeps its former values.
        if (!enter_primary || !enter_primary(i, entered)) {
            run_step(L"Locking the calibration", xy_calibration::lock_calibration);
            return;
        }
        measured[static_cast<size_t>(i)] = entered;
        // Looked up in each round because the entry dialog ran its own event loop just before,
        // during which the page may have been destroyed.
        xy_calibration::page_operations* page = operations();
        if (!run_step(L"Storing the primary",
                      [i, entered, page](CDALIDevice& d) { return xy_calibration::store_primary(d, i, entered, page); }))
            return fail();
    }
    // Built from the values as entered, not from the rounded words sent to the gear.
    const std::optional<xy_calibration::matrix3> inverse =
        xy_calibration::inverse_of_primaries({measured[0], measured[1], measured[2]});
    const std::optional<std::array<uint16_t, 9>> words =
        inverse ? xy_calibration::matrix_words(*inverse) : std::nullopt;
    // Reached when the matrix has no inverse or an element does not fit its word. The primaries
    // themselves are stored by now, so the calibration is ended in the regular way and the grid
    // shows the measured values.
    if (!words) {
        run_step(L"Ending the calibration", xy_calibration::end_calibration);
        fill_rows(measured);
        show_message(L"The primaries do not span a colour space; no matrix was written.", MB_OK | MB_ICONERROR);
        return;
    }
    const std::array<uint16_t, 9> matrix = *words;
    if (!run_step(L"Writing the colour matrix",
                  [matrix](CDALIDevice& d) { return xy_calibration::write_matrix(d, matrix); }))
        return fail();
    if (!run_step(L"Ending the calibration", xy_calibration::end_calibration)) return fail();
    // The grid takes the entered values without reading the gear again, and only after the last
    // step has succeeded.
    fill_rows(measured);
}
