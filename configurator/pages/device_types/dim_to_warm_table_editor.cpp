/*
 * Edits a table of cold and warm shares, one row per master step, in a private copy of the byte
 * image from the device settings. The list, the two text fields and the two sliders all show that
 * copy, but only an accepted text change alters it; a slider works by setting the text. Two flags
 * keep these controls from answering each other: one while a row is being shown, one while a
 * slider is being moved. Saving writes the rows to the device and reads them back, and only after
 * a match does the copy go into the settings.
 */
#include "configurator/pages/device_types/dim_to_warm_table_editor.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSlider>
#include <QStandardItemModel>
#include <QVBoxLayout>

#include <algorithm>
#include <array>
#include <cmath>

#include "configurator/dali/dali_utilities.h"
#include "configurator/io/bank_transfer.h"
#include "configurator/io/gear_bank_transfer.h"
#include "configurator/model/dali_device.h"
#include "configurator/model/memory_bank.h"
#include "configurator/pages/framework/bus_action.h"
#include "configurator/pages/multi_device/multichannel_dimmer_settings.h"
#include "configurator/ui/control_helpers.h"
#include "configurator/ui/controls.h"
#include "configurator/ui/dialog_template.h"
#include "configurator/ui/message_boxes.h"

namespace dim_to_warm_table {

// Byte 3 of the image holds the number of rows; an image too short to have it counts as having
// none.
int row_count(const std::vector<uint8_t>& image) { return image.size() > 3 ? image[3] : 0; }

// Four header bytes come first, then four bytes per row, so the last byte used has index 4 * count
// + 3. Eleven rows need index 47, an image of at least 48 bytes.
bool usable(const std::vector<uint8_t>& image)
{
    return image.size() > 3 && 4u * image[3] + 3 < image.size();
}

// Tests the room in the image, not the row count in byte 3. A negative row, as an empty list
// selection gives, is refused before the cast to unsigned could turn it into a huge number.
bool row_inside(const std::vector<uint8_t>& image, int row)
{
    return row >= 0 && 4u * static_cast<unsigned>(row) + 7 < image.size();
}

// The cold share comes first, then the warm one, each low byte first. Row 2 starts at byte 12, and
// a share of 16384 is stored as 0x00, 0x40.
std::optional<std::pair<uint16_t, uint16_t>> row(const std::vector<uint8_t>& image, int r)
{
    if (!row_inside(image, r)) return std::nullopt;
    const size_t at = 4 + 4 * static_cast<size_t>(r);
    return std::pair<uint16_t, uint16_t>{static_cast<uint16_t>(image[at] | image[at + 1] << 8),
                                         static_cast<uint16_t>(image[at + 2] | image[at + 3] << 8)};
}

// Writes the layout that row reads; a row outside the image is ignored, so the image never grows.
void set_row(std::vector<uint8_t>& image, int r, uint16_t cw, uint16_t ww)
{
    if (!row_inside(image, r)) return;
    const size_t at = 4 + 4 * static_cast<size_t>(r);
    image[at] = static_cast<uint8_t>(cw);
    image[at + 1] = static_cast<uint8_t>(cw >> 8);
    image[at + 2] = static_cast<uint8_t>(ww);
    image[at + 3] = static_cast<uint8_t>(ww >> 8);
}

// 65535 is 100 %, so one share is about 0.0015 %.
double percent_of(uint16_t share) { return share / 655.35; }

// Percent into the device's 16-bit share rounds to the nearest share, as
// every conversion of a physical value into device units does here: a
// truncation would store 50 % as 32767 and lose one step on most values.
uint16_t share_of(double percent)
{
    // 25 % is 16383.75 and becomes 16384. The clamp comes before the cast, so a value beyond the
    // range ends at 0 or 65535 instead of wrapping round. The percentage has to be finite, which
    // number_of sees to.
    return static_cast<uint16_t>(std::clamp(std::lround(percent * 655.35), 0L, 65535L));
}

// True only when the rows were written, read back and found equal to the image. Without a device
// or with an image shorter than its row count, nothing is sent.
bool write_rows(const std::shared_ptr<CDALIDevice>& device, uint8_t bank, const std::vector<uint8_t>& image)
{
    if (!device || !usable(image)) return false;
    base_memory_bank cells(bank);
    for (size_t k = 0; k < image.size() && k < memory_bank_cells; ++k) cells[k] = image[k];
    // The session is a local of the function, so it lasts over both the write and the reading
    // back.
    const device_io_session session(device, true, true);
    const int count = 4 * row_count(image);
    // The range starts at cell 4, behind the header: eleven rows make 44 cells, 4 to 47. The
    // header itself is not written.
    if (!dali_utilities::DALI::write_memory_bank_range(*device, cells, 4, count, true)) return false;
    // A memory write of gear gives no answer: the rows are read back.
    base_memory_bank back(bank);
    const bank_read_status read = read_device_memory_bank_ranges_status(
        *device, back, bank_location{bank, 4, static_cast<uint8_t>(count)});
    if (!read.ok) return false;
    // The comparison is with the image the caller passed; a single differing cell makes the whole
    // write count as failed.
    for (int k = 4; k < 4 + count; ++k)
        if (back[static_cast<size_t>(k)] != optional_byte(image[static_cast<size_t>(k)])) return false;
    return true;
}

}  // namespace dim_to_warm_table

namespace {

namespace table = dim_to_warm_table;

// The whole text as a percentage; a text that is no finite number is none
// (a "nan" would otherwise slip past the 0..100 test and reach the table).
std::optional<double> number_of(const QString& text)
{
    double v = 0;
    if (!parse_wstring_double(text.toStdWString(), &v) || !std::isfinite(v)) return std::nullopt;
    return v;
}

// Two decimals are coarser than a share: 16384 and 16385 both read 25.00. A text therefore cannot
// stand in for the stored share.
QString percent_text(uint16_t share) { return QString::asprintf("%.2f", table::percent_of(share)); }

// Null without a device and also when its settings are of another type.
MultiChannelDimmer_DeviceSettings* dimmer_settings(const std::shared_ptr<CDALIDevice>& device)
{
    return device ? dynamic_cast<MultiChannelDimmer_DeviceSettings*>(device->settings.get()) : nullptr;
}

}  // namespace

Vor2EzirTableEditDialog::Vor2EzirTableEditDialog(std::shared_ptr<CDALIDevice> device, QWidget* parent)
    : QDialog(parent), device_(std::move(device))
{
    // The image is copied, so edits reach the settings only through a save. Without the flag the
    // copy stays empty: the list has no rows and saving has nothing to do.
    if (const MultiChannelDimmer_DeviceSettings* s = dimmer_settings(device_); s && (*s->image_flags & table::image_flag))
        image_ = *s->vor2ezir_image;
    ask = [this](const std::wstring& text, unsigned type) { return app_message_box(text, type, 0, this); };

    apply_dialog_template(this, {352, 0, 0, nullptr, 0});
    setWindowTitle(QStringLiteral("Edit Vor2Ezir table values"));
    auto* layout = new QVBoxLayout(this);
    auto* box = new QGroupBox(QStringLiteral("Dim To Warm Table"), this);
    box->setProperty("dlg_item_id", 1968);
    auto* grid = new QGridLayout(box);
    list_ = new HighlightedListCtrl(box);
    rows_ = new QStandardItemModel(0, 3, list_);
    rows_->setHorizontalHeaderLabels({QStringLiteral("Master %"), QStringLiteral("CW %"), QStringLiteral("WW %")});
    list_->setModel(rows_);
    list_->setSelectionMode(QAbstractItemView::SingleSelection);
    list_->set_grid_lines(true);
    list_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    list_->header()->setStretchLastSection(false);  // each column keeps its 3/10
    list_->setProperty("dlg_item_id", 1659);
    grid->addWidget(list_, 0, 0, 3, 1);
    // Builds one side of the editor. The edit and slider parameters are references to the member
    // pointers, so the call itself sets the members. The ids come in the order label, edit,
    // slider, percent sign, which is not the order in which the widgets are made.
    const auto side = [&](const char* caption, QLineEdit*& edit, QSlider*& slider, int column, std::array<int, 4> ids) {
        auto* label = new QLabel(QString::fromUtf8(caption), box);
        label->setProperty("dlg_item_id", ids[0]);
        grid->addWidget(label, 0, column);
        edit = new QLineEdit(box);
        edit->setProperty("dlg_item_id", ids[1]);
        edit->setAlignment(Qt::AlignRight);
        grid->addWidget(edit, 1, column);
        auto* percent = new QLabel(QStringLiteral("%"), box);
        percent->setProperty("dlg_item_id", ids[3]);
        grid->addWidget(percent, 1, column + 1);
        slider = new QSlider(Qt::Vertical, box);
        slider->setProperty("dlg_item_id", ids[2]);
        slider->setTickPosition(QSlider::NoTicks);
        slider->setInvertedAppearance(true);  // top = 100 %
        grid->addWidget(slider, 2, column);
    };
    side("Cold:", cold_, cold_slider_, 1, {2097, 2093, 2091, 2095});
    side("Warm:", warm_, warm_slider_, 3, {2098, 2094, 2092, 2096});
    layout->addWidget(box);
    auto* buttons = new QHBoxLayout;
    save_ = new QPushButton(QStringLiteral("Save to device"), this);
    save_->setProperty("dlg_item_id", 2100);
    auto* close = new QPushButton(QStringLiteral("Close"), this);
    close->setProperty("dlg_item_id", 1);
    buttons->addWidget(save_);
    // "Read from device" belongs to the dialog but is never shown and has
    // no action.
    auto* read = new QPushButton(QStringLiteral("Read from device"), this);
    read->setObjectName("read_from_device");
    read->setProperty("dlg_item_id", 2101);
    read->hide();
    buttons->addWidget(read);
    buttons->addStretch(1);
    buttons->addWidget(close);
    layout->addLayout(buttons);

    // The selection model exists only after setModel, so this connection has to follow it. All
    // connections have to stand before OnInitDialog, which selects the first row and counts on
    // select_row to fill the fields.
    connect(list_->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex& current, const QModelIndex&) { select_row(current.row()); });
    connect(cold_, &QLineEdit::textChanged, this, [this] { edit_changed(true); });
    connect(warm_, &QLineEdit::textChanged, this, [this] { edit_changed(false); });
    connect(cold_slider_, &QSlider::valueChanged, this, [this] { slider_moved(true); });
    connect(warm_slider_, &QSlider::valueChanged, this, [this] { slider_moved(false); });
    connect(save_, &QPushButton::clicked, this, [this] { save_to_device(); });
    connect(close, &QPushButton::clicked, this, [this] { close_dialog(); });
    OnInitDialog();
}

void Vor2EzirTableEditDialog::OnInitDialog()
{
    enable_theme_dialog_texture_when_themed(this, theme_texture::enable_tab);
    // The sliders count tenths of a percent. The range has to be set before a row is selected, as
    // the default maximum of 99 would cut the positions off.
    cold_slider_->setRange(0, 1000);
    warm_slider_->setRange(0, 1000);
    if (table::usable(image_)) {
        const int n = table::row_count(image_);
        rows_->setRowCount(n);
        for (int i = 0; i < n; ++i) {
            // The master value is not part of the image; it follows from the row number, so eleven
            // rows run from 0 to 100. The items are created before show_row, which sets their
            // texts without testing for them.
            rows_->setItem(i, 0, new QStandardItem(QString::number(10 * i)));
            rows_->setItem(i, 1, new QStandardItem);
            rows_->setItem(i, 2, new QStandardItem);
            show_row(i);
        }
    }
    if (rows_->rowCount() > 0) select_list_row(0);
}

// Makes the row current instead of merely marking it: select_row hangs on the change of the
// current row, and edit_changed takes the row to alter from the current index.
void Vor2EzirTableEditDialog::select_list_row(int r)
{
    if (r < 0 || r >= rows_->rowCount()) return;
    list_->selectionModel()->setCurrentIndex(rows_->index(r, 0),
                                             QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
}

void Vor2EzirTableEditDialog::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // Worked out when the dialog is shown, as the layout has given the list its width by then: 400
    // pixels make columns of 119.
    const int column = list_->width() * 3 / 10 - 1;
    for (int c = 0; c < 3; ++c) list_->setColumnWidth(c, column);
}

void Vor2EzirTableEditDialog::show_row(int r)
{
    const auto shares = table::row(image_, r);
    // The image may have room for more rows than the list shows, so the row is tested against
    // both.
    if (!shares || r >= rows_->rowCount()) return;
    rows_->item(r, 1)->setText(percent_text(shares->first));
    rows_->item(r, 2)->setText(percent_text(shares->second));
}

// Each setText runs edit_changed at once, which moves the slider and then stops at the showing_
// flag. Without the flag, merely selecting a row with share 16385 would write the rounded text
// 25.00 back as 16384 and mark the table as modified.
void Vor2EzirTableEditDialog::select_row(int r)
{
    const auto shares = table::row(image_, r);
    if (!shares) return;
    // Showing a row is no edit: the shares stay as they are, only the
    // sliders follow the texts.
    showing_ = true;
    cold_->setText(percent_text(shares->first));
    warm_->setText(percent_text(shares->second));
    showing_ = false;
}

// The one way by which an edit enters the image, whether it was typed or came from a slider.
void Vor2EzirTableEditDialog::edit_changed(bool cold)
{
    const std::optional<double> x = number_of((cold ? cold_ : warm_)->text());
    // A half-typed or out-of-range text is ignored: slider, image and list keep the last accepted
    // value.
    if (!x || *x < 0 || *x > 100) return;
    QSlider* slider = cold ? cold_slider_ : warm_slider_;
    if (!in_slider_) {
        // Without the blocker, the moved slider would call slider_moved, which would reformat the
        // text while the user is still typing: a typed 3 would turn into 3.00.
        const QSignalBlocker quiet(slider);
        // Tenths of a percent cut off; the small allowance keeps a typed
        // 32.3 (held as 32.29999...) on tenth 323.
        slider->setValue(1000 - static_cast<int>(std::trunc(*x * 10.0 + 1e-9)));
    }
    if (showing_) return;
    const int r = list_->currentIndex().row();
    const auto shares = table::row(image_, r);
    if (!shares) return;
    const uint16_t edited = table::share_of(*x);
    // The other share is taken from the image, not from its text field, so editing one side does
    // not round the other.
    if (cold) table::set_row(image_, r, edited, shares->second);
    else table::set_row(image_, r, shares->first, edited);
    // Every accepted edit counts, a retyped same value too: closing asks.
    modified_ = true;
    show_row(r);
}

// Only sets the text; the change it triggers runs edit_changed, which stores the share. The flag
// tells edit_changed to leave the moving slider alone. Positions count from the 100 % end: 677
// gives 32.30.
void Vor2EzirTableEditDialog::slider_moved(bool cold)
{
    if (in_slider_) return;
    in_slider_ = true;
    QSlider* slider = cold ? cold_slider_ : warm_slider_;
    (cold ? cold_ : warm_)->setText(QString::asprintf("%.2f", (1000 - slider->value()) * 100.0 / 1000.0));
    in_slider_ = false;
}

// The answer tells close_dialog whether it may close. It is true as well when there is nothing to
// save, with an unusable image or without dimmer settings, and false when the edit has to stay
// open.
bool Vor2EzirTableEditDialog::save_to_device()
{
    if (!table::usable(image_)) return true;
    MultiChannelDimmer_DeviceSettings* settings = dimmer_settings(device_);
    if (!settings) {
        modified_ = false;
        return true;
    }
    const std::vector<uint8_t>& bank3 = *settings->bank3_image;
    bool written = false;
    bus_action_end end = bus_action_end::failed;
    // The number of the bank to write comes from the image of bank 3. If that image is too short
    // to hold it, end keeps its failed value and the user gets the failure message below.
    if (bank3.size() > table::bank_number_cell) {
        const uint8_t bank = bank3[table::bank_number_cell];
        // The action works on copies of the rows and of the device pointer, so a change to the
        // dialog's own image during the write does not reach it.
        const std::vector<uint8_t> rows = image_;
        const std::shared_ptr<CDALIDevice> device = device_;
        end = run_bus_action_with_progress(this, L"Vor2Ezir Tabelle wird geschrieben\u2026",
                                           bus_action::on(*device_, "Writing the dim-to-warm table"),
                                           [&](bus_action_progress&) { written = table::write_rows(device, bank, rows); });
    }
    if (end == bus_action_end::busy) return false;  // the runner told the user
    if (end == bus_action_end::cancelled) {
        ask(L"Writing the table to the device was cancelled.", MB_OK | MB_ICONWARNING);
        return false;
    }
    // A table the device did not take is reported and stays unsaved: the
    // settings keep what the device holds and the edit stays open to try
    // again, rather than a failed write being shown as done.
    if (end != bus_action_end::done || !written) {
        ask(L"Writing the table to the device failed.", MB_OK | MB_ICONERROR);
        return false;
    }
    *settings->vor2ezir_image = image_;
    // Reached only after the rows read back equal; the settings now hold the same image, so
    // closing no longer asks.
    modified_ = false;
    return true;
}

// Yes closes only after a successful save, No drops the edits together with the dialog's copy, and
// Cancel leaves the dialog open.
void Vor2EzirTableEditDialog::close_dialog()
{
    if (modified_) {
        const int answer = ask(L"Do you want to apply your changes ?", MB_YESNOCANCEL | MB_ICONQUESTION);
        if (answer == IDCANCEL) return;
        if (answer == IDYES && !save_to_device()) return;
    }
    // Calls the base class's accept: this class's own reject leads back here, so closing through
    // it would never end.
    QDialog::accept();
}

// Qt sends the Escape key and the window's close button here, so they ask about unsaved edits just
// as the Close button does.
void Vor2EzirTableEditDialog::reject() { close_dialog(); }
