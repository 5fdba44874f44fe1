/*
 * Edits a dim-to-warm curve whose points hold a warm and a cold share as fractions from 0 to 1.
 * Text edits and sliders both end in set_share, which changes the current point, posts it to the
 * opener, refreshes the list and marks the table modified. Saving turns the table into bank cells,
 * sends them if the device can send, and then keeps them in the settings. Reading fills the
 * settings from the device and takes the table from there. The Close button and reject share one
 * path, which may save first.
 */
#include "configurator/pages/dali2_gear/dimmer/vor2ezir_dialog.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QEvent>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMetaObject>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSlider>
#include <QTableWidget>
#include <QVBoxLayout>

#include <charconv>
#include <cmath>
#include <cwchar>
#include <optional>

#include "configurator/dali/dali_utilities.h"
#include "configurator/io/bank_transfer.h"
#include "configurator/io/gear/dali2_led_dimmer_io.h"
#include "configurator/io/gear/dt6_dim_to_warm_io.h"
#include "configurator/model/dali_device.h"
#include "configurator/pages/device_types/dim_to_warm_table_panels.h"
#include "configurator/pages/framework/bus_action.h"
#include "configurator/pages/framework/page_base.h"
#include "configurator/settings/dali2_gear_family_settings.h"
#include "configurator/ui/controls.h"
#include "configurator/ui/dialog_template.h"
#include "configurator/ui/message_boxes.h"

namespace {

constexpr int point_count = 16;
// The points fill 4 × 16 = 64 cells from here, cells 3 to 66.
constexpr uint8_t first_cell = 3;

// The whole text as a plain decimal number; anything else (blanks, a comma,
// letters beyond ASCII) is none.
std::optional<double> number_of(const QString& text)
{
    const QByteArray bytes = text.toUtf8();
    if (bytes.isEmpty()) return std::nullopt;
    double v = 0;
    const char* end = bytes.constData() + bytes.size();
    // from_chars ignores the locale and takes no leading blank or plus sign. It stops at the first
    // character it cannot use, so "12,5" ends after 12 and fails the end test. "inf" and "nan" do
    // parse and are turned down by isfinite.
    const auto [at, error] = std::from_chars(bytes.constData(), end, v);
    if (error != std::errc() || at != end || !std::isfinite(v)) return std::nullopt;
    return v;
}

QString two_decimals(double value)
{
    std::wstring out;
    format_double_with_decimals(out, value, 2);
    return QString::fromStdWString(out);
}

// Cut off, not rounded: the device's own curves hold 50 % as 32767, and a
// share read from the bank (v / 65535) comes back as exactly v this way, so
// saving an unchanged table writes the cells it read.
uint16_t raw_of(double share) { return static_cast<uint16_t>(static_cast<int>(share * 65535)); }

}  // namespace

// ---------------------------------------------------------------- the table

bool vor2ezir_bank_to_table(const DALI2MemoryBank& bank, vor2ezir_table& table)
{
    // The caller's table stays untouched unless the bank is complete, so a partly read bank cannot
    // replace good points.
    if (!dim_to_warm_points::complete(bank)) return false;
    table = dim_to_warm_points::read(bank);
    return true;
}

void make_default_vor2ezir_curve(vor2ezir_table& table) { table = dim_to_warm_points::defaults(); }

bool vor2ezir_table_to_bank(const vor2ezir_table& table, DALI2Vor2EzirBank& bank)
{
    // Keeps the indexing below in range; a table of another length leaves the bank as it was.
    if (table.size() != point_count) return false;
    for (int i = 0; i < point_count; ++i) {
        const auto [warm, cold] = table[static_cast<size_t>(i)];
        // Point 0 goes to cells 3 (cold) and 5 (warm), point 15 to cells 63 and 65, two cells per
        // value. The pair holds warm first while the bank has cold first, so the order of the two
        // names matters.
        bank.put_u16_le(first_cell + 4u * i, raw_of(cold));
        bank.put_u16_le(first_cell + 2 + 4u * i, raw_of(warm));
    }
    return true;
}

// Spreads points 0 to 15 over the levels 1 to 254 by integer division: point 0 gives 1, point 1
// gives 253 / 15 + 1 = 17 and point 15 gives 254.
uint8_t vor2ezir_master_level(int point) { return static_cast<uint8_t>(point * 253 / 15 + 1); }

void format_double_with_decimals(std::wstring& out, double value, int decimals)
{
    wchar_t pattern[16];
    // Two decimals build the pattern "%0.2f", which turns 12.5 into "12.50".
    std::swprintf(pattern, 16, L"%%0.%df", decimals);
    wchar_t buffer[64];
    const int n = std::swprintf(buffer, 64, pattern, value);
    // swprintf returns a negative number when the text does not fit the buffer, and the result is
    // then empty.
    out = n < 0 ? std::wstring() : std::wstring(buffer, static_cast<size_t>(n));
}

// ---------------------------------------------------------------- the dialog

namespace {

// Keeps the point list's three columns at width × 3 / 10 − 1 each.
class list_column_widths : public QObject {
public:
    using QObject::QObject;
    static void apply(QTableWidget* list)
    {
        // A list 300 pixels wide gets columns of 300 × 3 / 10 − 1 = 89 pixels.
        const int width = list->width() * 3 / 10 - 1;
        for (int c = 0; c < list->columnCount(); ++c) list->setColumnWidth(c, width);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // The list already has its new width when the resize event arrives, so apply can read it
        // there. The event is passed on, as the table needs it for its own layout.
        if (event->type() == QEvent::Resize)
            if (auto* list = qobject_cast<QTableWidget*>(watched)) apply(list);
        return QObject::eventFilter(watched, event);
    }
};

}  // namespace

// Builds and connects the controls, then lets OnInitDialog fill them. The dialog edits its own
// copy of the table and shares ownership of the device.
DALI2Vor2EzirTableEditDialog::DALI2Vor2EzirTableEditDialog(std::shared_ptr<CDALIDevice> device,
                                                           const vor2ezir_table& table, QWidget* parent)
    : QDialog(parent), device_(std::move(device)), table_(table)
{
    setObjectName("vor2ezir_table_editor");
    apply_dialog_template(this, {352});
    // The dialog's own prompts go through this callable; close_dialog depends on the button it
    // returns.
    message = [this](const std::wstring& text, unsigned type) { return app_message_box(text, type, 0, this); };
    setWindowTitle(QStringLiteral("Edit Vor2Ezir table values"));
    auto* layout = new QVBoxLayout(this);
    auto* box = new QGroupBox(QStringLiteral("Dim To Warm Table"), this);
    auto* grid = new QGridLayout(box);
    list_ = new QTableWidget(0, 3, box);
    list_->setObjectName("points");
    list_->setHorizontalHeaderLabels({QStringLiteral("Master %"), QStringLiteral("CW %"), QStringLiteral("WW %")});
    list_->setSelectionMode(QAbstractItemView::SingleSelection);
    list_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    list_->verticalHeader()->hide();
    // Each column takes three tenths of the list's width, less one pixel.
    list_->horizontalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    list_->horizontalHeader()->setStretchLastSection(false);
    list_->setMinimumSize(260, 300);
    // The filter is a child of the list and is deleted with it. The direct call to apply covers
    // the width the list has before its first resize event.
    list_->installEventFilter(new list_column_widths(list_));
    list_column_widths::apply(list_);
    grid->addWidget(list_, 0, 0, 3, 1);
    box->setProperty("dlg_item_id", 1968);
    list_->setProperty("dlg_item_id", 1659);
    // Per side the dialog ids of its caption, edit, "%" and slider.
    struct side_ids {
        int caption, edit, percent, slider;
    };
    // Builds the controls of one side and hands the edit and slider back through the reference
    // parameters, so the members are usable only after the two calls below.
    const auto side = [&](const char* caption, QLineEdit*& edit, QSlider*& slider, int column, const char* name,
                          side_ids ids) {
        auto* label = new QLabel(QString::fromUtf8(caption), box);
        label->setProperty("dlg_item_id", ids.caption);
        grid->addWidget(label, 0, column);
        edit = new QLineEdit(box);
        edit->setProperty("dlg_item_id", ids.edit);
        edit->setObjectName(QString::fromUtf8(name) + QStringLiteral("_edit"));
        edit->setAlignment(Qt::AlignRight);
        edit->setMaximumWidth(70);
        grid->addWidget(edit, 1, column);
        auto* percent = new QLabel(QStringLiteral("%"), box);
        percent->setProperty("dlg_item_id", ids.percent);
        grid->addWidget(percent, 1, column + 1);
        slider = new CEnhancedSliderCtrl(Qt::Vertical, box);
        slider->setProperty("dlg_item_id", ids.slider);
        slider->setObjectName(QString::fromUtf8(name) + QStringLiteral("_slider"));
        // Position 0 at the top: the top is 100 %.
        slider->setInvertedAppearance(true);
        grid->addWidget(slider, 2, column, Qt::AlignHCenter);
    };
    side("Cold:", cold_, cold_slider_, 1, "cold", {2097, 2093, 2095, 2091});
    side("Warm:", warm_, warm_slider_, 3, "warm", {2098, 2094, 2096, 2092});
    layout->addWidget(box);
    auto* buttons = new QHBoxLayout;
    read_ = new QPushButton(QStringLiteral("Read from device"), this);
    read_->setObjectName("read_from_device");
    save_ = new QPushButton(QStringLiteral("Save to device"), this);
    save_->setObjectName("save_to_device");
    close_ = new QPushButton(QStringLiteral("Close"), this);
    close_->setObjectName("close");
    close_->setProperty("dlg_item_id", 1);
    save_->setProperty("dlg_item_id", 2100);
    read_->setProperty("dlg_item_id", 2101);
    buttons->addWidget(read_);
    buttons->addWidget(save_);
    buttons->addStretch(1);
    buttons->addWidget(close_);
    layout->addLayout(buttons);
    read_->setVisible(false);  // hidden in the template
    save_->setVisible(false);

    // Connected before OnInitDialog, so these handlers could already run while it fills the
    // controls; fill_list and select_row silence them there.
    connect(list_, &QTableWidget::currentCellChanged, this, [this](int row, int, int, int) { select_row(row); });
    connect(cold_, &QLineEdit::textChanged, this, [this] { edit_changed(true); });
    connect(warm_, &QLineEdit::textChanged, this, [this] { edit_changed(false); });
    connect(cold_slider_, &QSlider::valueChanged, this, [this] { slider_moved(true); });
    connect(warm_slider_, &QSlider::valueChanged, this, [this] { slider_moved(false); });
    connect(save_, &QPushButton::clicked, this, [this] { save_to_device(); });
    connect(read_, &QPushButton::clicked, this, [this] { read_from_device(); });
    connect(close_, &QPushButton::clicked, this, [this] { close_dialog(); });
    OnInitDialog();
}

void DALI2Vor2EzirTableEditDialog::OnInitDialog()
{
    enable_theme_dialog_texture_when_themed(this, theme_texture::enable_aero_wizard_tab);
    list_->setSelectionBehavior(QAbstractItemView::SelectRows);
    list_->setShowGrid(true);
    // The ranges have to be set before fill_list: a QSlider ends at 99 by default and would clamp
    // a position such as 750. One step stands for 0.1 %.
    cold_slider_->setRange(0, 1000);
    warm_slider_->setRange(0, 1000);
    list_column_widths::apply(list_);
    fill_list();
    read_->setVisible(true);
    save_->setVisible(write_enabled_);
}

void DALI2Vor2EzirTableEditDialog::set_write_enabled(bool enabled)
{
    // Kept as well as shown, since close_dialog asks about unsaved edits only while writing is
    // enabled.
    write_enabled_ = enabled;
    save_->setVisible(enabled);
}

void DALI2Vor2EzirTableEditDialog::set_notify(QObject* receiver, std::function<void(int, intptr_t)> changed)
{
    // Both the receiver and the callback have to be set before post_point sends anything.
    receiver_ = receiver;
    changed_ = std::move(changed);
}

void DALI2Vor2EzirTableEditDialog::post_point(int point)
{
    if (!receiver_ || !changed_ || point < 0 || static_cast<size_t>(point) >= table_.size()) return;
    const auto [warm, cold] = table_[static_cast<size_t>(point)];
    // Packs both shares into one number with cold in the upper 16 bits: cold 50 % (0x7FFF) and
    // warm 100 % (0xFFFF) give 0x7FFFFFFF.
    const intptr_t shares = static_cast<intptr_t>(uint32_t{raw_of(cold)} << 16 | raw_of(warm));
    // Posted to the opener's own handler, not as a "modified" notice
    // (1175) to its panel: a panel passes that notice up to its page as an
    // edit, and the dimmer page's curve is a preview only, so the page
    // would count a table the user never kept as its own unsaved change.
    QPointer<QObject> receiver = receiver_;
    // The queued call holds copies of what it needs and no pointer to the dialog, so it can still
    // run after the dialog is gone.
    QMetaObject::invokeMethod(
        receiver_.data(),
        [receiver, changed = changed_, point, shares] {
            if (receiver) changed(point, shares);
        },
        Qt::QueuedConnection);
}

void DALI2Vor2EzirTableEditDialog::fill_list()
{
    // With the list's signals blocked, currentCellChanged cannot reach select_row while rows are
    // half built. That is why select_row is called directly at the end.
    const QSignalBlocker quiet(list_);
    list_->clearContents();
    list_->setRowCount(static_cast<int>(table_.size()));
    for (int i = 0; i < static_cast<int>(table_.size()); ++i) {
        std::wstring master;
        dali_utilities::DALI::arc_power_to_percent_text(vor2ezir_master_level(i), master, false);
        list_->setItem(i, 0, new QTableWidgetItem(QString::fromStdWString(master)));
        // show_row only sets the text of existing items, so both share items have to be in place
        // before it runs.
        list_->setItem(i, 1, new QTableWidgetItem);
        list_->setItem(i, 2, new QTableWidgetItem);
        show_row(i);
    }
    if (!table_.empty()) {
        list_->setCurrentCell(0, 0);
        list_->selectRow(0);
    }
    // The first point becomes current after each fill, also after a read. For an empty table, -1
    // makes select_row leave the edits and sliders as they are.
    select_row(table_.empty() ? -1 : 0);
}

void DALI2Vor2EzirTableEditDialog::show_row(int row)
{
    if (row < 0 || static_cast<size_t>(row) >= table_.size() || row >= list_->rowCount()) return;
    const auto [warm, cold] = table_[static_cast<size_t>(row)];
    list_->item(row, 1)->setText(two_decimals(cold * 100));
    list_->item(row, 2)->setText(two_decimals(warm * 100));
}

void DALI2Vor2EzirTableEditDialog::select_row(int row)
{
    if (row < 0 || static_cast<size_t>(row) >= table_.size()) return;
    const auto [warm, cold] = table_[static_cast<size_t>(row)];
    // Showing a point is no edit: the texts and sliders follow it quietly.
    silent_ = true;
    cold_->setText(two_decimals(cold * 100));
    warm_->setText(two_decimals(warm * 100));
    silent_ = false;
    // Without these blockers setValue would reach slider_moved, which would store the share in
    // steps of 0.1 % and mark the table modified just because a row was selected.
    const QSignalBlocker quiet_cold(cold_slider_), quiet_warm(warm_slider_);
    // Positions count down from the top: a share of 0.25 gives 1000 − 250 = 750, and a full share
    // gives 0.
    cold_slider_->setValue(1000 - static_cast<int>(cold * 100 * 1000 / 100));
    warm_slider_->setValue(1000 - static_cast<int>(warm * 100 * 1000 / 100));
}

// Expects a fraction from 0 to 1, because raw_of later casts it to 16 bits. edit_changed checks
// its input for this, and slider_moved gets it from the slider's range.
void DALI2Vor2EzirTableEditDialog::set_share(bool cold, double fraction)
{
    const int row = list_->currentRow();
    if (row < 0 || static_cast<size_t>(row) >= table_.size()) return;
    // Binds by reference to write into table_ itself; post_point and show_row read the point back
    // from there, so they have to come after the assignment.
    auto& [warm_share, cold_share] = table_[static_cast<size_t>(row)];
    (cold ? cold_share : warm_share) = fraction;
    post_point(row);
    show_row(row);
    modified_ = true;
}

void DALI2Vor2EzirTableEditDialog::edit_changed(bool cold)
{
    // Text set by select_row or slider_moved is not user input and stops here.
    if (silent_) return;
    const std::optional<double> x = number_of((cold ? cold_ : warm_)->text());
    // Unfinished or out-of-range text stays in the edit, and the point keeps its last accepted
    // share. An input of 12.5 moves the slider to 1000 − 125 = 875 and stores 0.125.
    if (!x || *x < 0 || *x > 100) return;
    {
        QSlider* slider = cold ? cold_slider_ : warm_slider_;
        const QSignalBlocker quiet(slider);
        slider->setValue(1000 - static_cast<int>(*x * 1000 / 100));
    }
    set_share(cold, *x / 100);
}

void DALI2Vor2EzirTableEditDialog::slider_moved(bool cold)
{
    bool& inside = cold ? in_cold_slider_ : in_warm_slider_;
    if (inside) return;
    inside = true;
    // Position 250 gives 750 × 100 / 1000 = 75 %.
    const double value = (1000 - (cold ? cold_slider_ : warm_slider_)->value()) * 100.0 / 1000;
    // Otherwise the new text would come back through edit_changed and set the share a second time.
    silent_ = true;
    (cold ? cold_ : warm_)->setText(two_decimals(value));
    silent_ = false;
    set_share(cold, value / 100);
    inside = false;
}

bool DALI2Vor2EzirTableEditDialog::save_to_device()
{
    // The local owners keep the device and its settings alive through the transfer and the message
    // boxes, while the window goes on handling events.
    const std::shared_ptr<CDALIDevice> device = device_;
    const std::shared_ptr<BaseDeviceSettings> held = device ? device->settings : nullptr;
    auto* settings = dynamic_cast<DALI2DimmerDeviceSettings*>(held.get());
    DALI2Vor2EzirBank image;
    // The cells are built before anything is sent, so the transfer works on a fixed snapshot, and
    // the same image goes into the settings afterwards.
    if (!settings || !vor2ezir_table_to_bank(table_, image)) return false;
    // When the device cannot send, the settings alone are updated, and that counts as a successful
    // save.
    if (!device->can_send()) {
        *settings->bank5 = image;
        message(L"Vor2Ezir table is updated!", MB_OK | MB_ICONINFORMATION);
        modified_ = false;
        return true;
    }
    bool written = false;
    // On a bus worker behind a progress window rather than under a wait
    // cursor: the bus is held for the whole transfer and the window stays
    // live (the read below likewise).
    const bus_action_end end = run_bus_action_with_progress(
        this, L"Vor2Ezir table", bus_action::on(*device, "Writing the dim-to-warm table"),
        [&](bus_action_progress&) {
            const device_io_session session(device, true);
            // A memory write of gear gives no answer: each cell is read back.
            written = dali_utilities::DALI::write_memory_bank_cells(*device, image, first_cell, 4 * point_count,
                                                                     true, true);
        });
    if (end == bus_action_end::busy) return false;  // the runner told who holds the bus
    // The action can run to its end although the write failed, so both results are tested. The
    // settings' bank keeps its former values on failure.
    if (end != bus_action_end::done || !written) {
        message(L"Error Writing to the device!", MB_OK | MB_ICONERROR);
        return false;
    }
    *settings->bank5 = image;
    message(L"Vor2Ezir table is updated!", MB_OK | MB_ICONINFORMATION);
    modified_ = false;
    return true;
}

void DALI2Vor2EzirTableEditDialog::read_from_device()
{
    const std::shared_ptr<CDALIDevice> device = device_;
    if (!device) return;
    if (!device->can_send()) {
        message(page_text(1272, L"Fehler: Der Offlinemodus ist aktiv."), MB_OK | MB_ICONERROR);
        return;
    }
    const std::shared_ptr<BaseDeviceSettings> held = device->settings;
    const bool dimmer = dynamic_cast<DALI2DimmerDeviceSettings*>(held.get()) != nullptr;
    const bool dt6 = dynamic_cast<DT6_Vor2Ezir_DeviceSettings*>(held.get()) != nullptr;
    // Starts as a failure, so settings of another class or an action that never reaches the read
    // leave the table unchanged.
    io_results_t result = io_failed;
    if (dimmer || dt6) {
        run_bus_action_with_progress(this, L"Vor2Ezir table", bus_action::on(*device, "Reading the dim-to-warm table"),
                                     [&](bus_action_progress&) {
                                         const device_io_session session(device, true);
                                         result = dimmer ? DALI2LedDimmersIO::read_vor2ezir_table(*device)
                                                         : DT6Vor2EzirIO::read_vor2ezir_table(*device);
                                     });
    }
    if (result == io_success) {
        vor2ezir_table read;
        // Fetched again, because held is what the device had before the transfer and the table has
        // to come from what it holds now.
        const std::shared_ptr<BaseDeviceSettings> now = device->settings;
        bool complete = false;
        if (auto* s = dynamic_cast<DALI2DimmerDeviceSettings*>(now.get())) {
            complete = vor2ezir_bank_to_table(*s->bank5, read);
        } else if (auto* t = dynamic_cast<DT6_Vor2Ezir_DeviceSettings*>(now.get()); t && t->has_bank(3)) {
            const DALIDT6_Vor2EzirBank copy(t->get_memory_bank(DALIDT6_Vor2EzirBank::bank));
            complete = vor2ezir_bank_to_table(copy, read);
        }
        // A point the read changed counts as an edit of the table.
        if (complete) {
            if (read != table_) modified_ = true;
            table_ = read;
        }
    }
    // Also runs after a failed read, which rebuilds the list from the unchanged table. Posting
    // each point then brings the opener's preview in line with the whole table.
    fill_list();
    for (int i = 0; i < static_cast<int>(table_.size()); ++i) post_point(i);
}

void DALI2Vor2EzirTableEditDialog::close_dialog()
{
    // While writing is disabled the dialog closes without asking, as it offers no save then.
    if (modified_ && write_enabled_) {
        const int answer = message(L"Do you want to apply your changes ?", MB_ICONQUESTION | MB_YESNOCANCEL);
        if (answer == IDCANCEL) return;
        // A failed save keeps the dialog and its edits for another try: the
        // opener goes on with what the device's settings hold, so closing
        // here would drop the edits the user just chose to keep.
        if (answer == IDYES && !save_to_device()) return;
    }
    // Calls the base class directly, since the reject override leads back into this method.
    QDialog::accept();
}

// Qt sends the Escape key and the window's close button through reject, so they get the same
// question as the Close button.
void DALI2Vor2EzirTableEditDialog::reject() { close_dialog(); }

void install_vor2ezir_table_editor()
{
    // The panel of a device-type page previews the edits and keeps them in
    // the page's edit copy; its Write sends them.
    Vor2Ezir_Panel::edit_table_service() = [](const dim_to_warm_points::point_list& points, Vor2Ezir_Panel& panel) {
        DALI2Vor2EzirTableEditDialog dialog(panel.get_device(), points, &panel);
        // Point changes are queued and may arrive late; the QPointer turns null when the panel is
        // deleted, and the call then does nothing.
        dialog.set_notify(&panel, [p = QPointer<Vor2Ezir_Panel>(&panel)](int point, intptr_t shares) {
            if (p) p->point_changed(point, shares);
        });
        dialog.exec();
    };
}
