/*
 * Three tabs of the gateway page, for sensors, emergency devices and the circadian curve, each
 * working on a model loaded from the settings. User actions change the model first and the widgets
 * are then filled from it again. In the sensor and emergency lists a row carries its model index
 * in Qt::UserRole, which is how a selected row finds its entry. The circadian panel also raises
 * updating_ while it sets its own widgets, so that their signals are not taken for user input.
 */
#include "configurator/gateways/pages/hollin_panels.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>
#include <QTableWidget>
#include <QVBoxLayout>

#include "configurator/gateways/pages/hollin_dialogs.h"
#include "configurator/gateways/pages/hollin_page.h"
#include "configurator/ui/message_boxes.h"

namespace {

QTableWidget* make_list(QWidget* parent, const QStringList& columns)
{
    // Starts without rows and cannot be edited in place: values change through the dialogs or
    // controls around the list, and the cells are only a view of the model.
    auto* list = new QTableWidget(0, int(columns.size()), parent);
    list->setHorizontalHeaderLabels(columns);
    list->setSelectionBehavior(QAbstractItemView::SelectRows);
    list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    list->verticalHeader()->hide();
    list->horizontalHeader()->setStretchLastSection(true);
    return list;
}

}  // namespace

// -------------------------------------------------------------------- sensors

hollin_sensor_dialogs& hollin_sensor_dialog_hooks()
{
    // One set of dialogs shared by all sensor panels. A function left unset switches off the
    // buttons that depend on it.
    static hollin_sensor_dialogs dialogs;
    return dialogs;
}

DALIHollinSensorsPanel::DALIHollinSensorsPanel(QWidget* parent) : QWidget(parent)
{
    auto* outer = new QVBoxLayout(this);
    auto* group = new QGroupBox("Sensorabfrage", this);
    auto* layout = new QVBoxLayout(group);
    settings_ = new QPushButton("Einstellungen…", group);
    layout->addWidget(settings_, 0, Qt::AlignLeft);
    list_ = make_list(group, {"Index", "Line", "Address", "Type", "Instance", "Target"});
    // Several rows may be marked for Delete; Edit takes the first of them.
    list_->setSelectionMode(QAbstractItemView::ExtendedSelection);
    layout->addWidget(list_);
    auto* buttons = new QHBoxLayout;
    new_ = new QPushButton("Neu…", group);
    edit_ = new QPushButton("Bearbeiten…", group);
    delete_ = new QPushButton("Löschen", group);
    add_all_ = new QPushButton("add all", group);
    for (QPushButton* b : {new_, edit_, delete_, add_all_}) buttons->addWidget(b);
    layout->addLayout(buttons);
    outer->addWidget(group);
    connect(add_all_, &QPushButton::clicked, this, &DALIHollinSensorsPanel::add_all);
    connect(settings_, &QPushButton::clicked, this, &DALIHollinSensorsPanel::polling_settings);
    connect(new_, &QPushButton::clicked, this, &DALIHollinSensorsPanel::new_sensor);
    connect(edit_, &QPushButton::clicked, this, &DALIHollinSensorsPanel::edit_sensor);
    connect(delete_, &QPushButton::clicked, this, &DALIHollinSensorsPanel::delete_sensors);
    // Stays hidden until load() finds settings for which the model wants the panel shown.
    setVisible(false);
}

void DALIHollinSensorsPanel::load(const DALIHollinSettings& s)
{
    model_.load(s);
    setVisible(model_.shown());
    setEnabled(model_.shown());
    const auto& hooks = hollin_sensor_dialog_hooks();
    // The hooks are looked at here, so a dialog installed later enables its button at the next
    // load().
    settings_->setEnabled(bool(hooks.edit_polling));
    new_->setEnabled(bool(hooks.edit_sensor));
    edit_->setEnabled(bool(hooks.edit_sensor));
    rebuild();
}

void DALIHollinSensorsPanel::rebuild()
{
    int remembered = -1;
    // Has to come before the rows are cleared, because that deletes the cells holding the index.
    if (const auto rows = list_->selectionModel()->selectedRows(); !rows.isEmpty())
        remembered = list_->item(rows.front().row(), 0)->data(Qt::UserRole).toInt();
    list_->setRowCount(0);
    // The first row is the fallback when the remembered entry is gone or nothing was selected.
    int select = 0;
    for (const hollin_sensor_row& r : model_.rows()) {
        const int at = list_->rowCount();
        list_->insertRow(at);
        const std::wstring texts[6] = {r.index_text, r.line, r.address, r.type, r.instance, r.target};
        for (int c = 0; c < 6; ++c) {
            auto* cell = new QTableWidgetItem(QString::fromStdWString(texts[c]));
            // The model index is kept with the cell because the row number need not equal it.
            cell->setData(Qt::UserRole, r.index);
            list_->setItem(at, c, cell);
        }
        if (r.index == remembered) select = at;
    }
    if (list_->rowCount() > 0) list_->selectRow(select);
}

void DALIHollinSensorsPanel::new_sensor()
{
    const auto& edit = hollin_sensor_dialog_hooks().edit_sensor;
    hollin_sensor_entry entry;
    // A missing dialog or a cancelled one leaves the model as it was.
    if (!edit || !edit(this, entry)) return;
    model_.add(entry);  // a full table takes nothing
    rebuild();
}

void DALIHollinSensorsPanel::edit_sensor()
{
    const auto& edit = hollin_sensor_dialog_hooks().edit_sensor;
    const auto rows = list_->selectionModel()->selectedRows();
    if (!edit || rows.isEmpty()) return;
    const int index = list_->item(rows.front().row(), 0)->data(Qt::UserRole).toInt();
    // Checks the index against the size of the sensor table before the model is asked for the
    // entry.
    if (index < 0 || size_t(index) >= DALIHollinSettings::sensors) return;
    // The dialog works on a copy, so Cancel cannot leave a half-edited entry in the model.
    hollin_sensor_entry entry = model_.entry(index);
    if (!edit(this, entry)) return;
    model_.replace(index, entry);
    rebuild();
}

void DALIHollinSensorsPanel::delete_sensors()
{
    // Only the model changes inside the loop. The table keeps its rows until rebuild(), so the
    // selected rows and their stored indices stay valid to the end.
    for (const QModelIndex& row : list_->selectionModel()->selectedRows())
        model_.remove(list_->item(row.row(), 0)->data(Qt::UserRole).toInt());
    rebuild();
}

void DALIHollinSensorsPanel::add_all()
{
    // Without a gateway there are no lines whose devices could be added.
    if (!gateway_) return;
    model_.add_all(*gateway_, gateway_page_hooks().sensor_types);
    rebuild();
}

void DALIHollinSensorsPanel::polling_settings()
{
    const auto& edit = hollin_sensor_dialog_hooks().edit_polling;
    // Edited as a copy and put back only when the dialog confirms, as with the sensor entries.
    auto polling = model_.polling();
    if (edit && edit(this, polling)) model_.polling() = polling;
}

// ------------------------------------------------------------ emergency devices

DALIHollinEMDevicesPanel::DALIHollinEMDevicesPanel(QWidget* parent) : QWidget(parent)
{
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel("Emergency Devices:", this));
    list_ = make_list(this, {"N", "Bus", "Address", "Group"});
    layout->addWidget(list_);
    auto* buttons = new QHBoxLayout;
    new_ = new QPushButton("New…", this);
    edit_ = new QPushButton("Edit…", this);
    delete_ = new QPushButton("Delete", this);
    for (QPushButton* b : {new_, edit_, delete_}) buttons->addWidget(b);
    layout->addLayout(buttons);
    connect(new_, &QPushButton::clicked, this, &DALIHollinEMDevicesPanel::add_device);
    connect(edit_, &QPushButton::clicked, this, &DALIHollinEMDevicesPanel::edit_device);
    connect(delete_, &QPushButton::clicked, this, &DALIHollinEMDevicesPanel::delete_device);
    // A double click does the same as the Edit button, on the selected row.
    connect(list_, &QTableWidget::cellDoubleClicked, this, [this] { edit_device(); });
    // Both New and Edit go through this function, so replacing it changes the dialog for both. The
    // entry passed in is overwritten only on acceptance; false tells the caller to change nothing.
    edit_entry = [this](hollin_em_device& entry) {
        DALIHollinEMDeviceConfigDialog dialog(entry, this);
        if (dialog.exec() != QDialog::Accepted) return false;
        entry = dialog.entry();
        return true;
    };
    setEnabled(false);
}

void DALIHollinEMDevicesPanel::load(const DALIHollinSettings& s)
{
    model_.load(s);
    setEnabled(model_.enabled());
    // The selected index is worked out before rebuild() runs and empties the table, so the
    // selection survives a reload if its entry still exists.
    rebuild(selected_index());
}

int DALIHollinEMDevicesPanel::selected_index() const
{
    // Returns the model index of the first selected row, not the row number, or -1 when nothing is
    // selected.
    const auto rows = list_->selectionModel() ? list_->selectionModel()->selectedRows() : QModelIndexList{};
    if (rows.isEmpty()) return -1;
    QTableWidgetItem* cell = list_->item(rows.front().row(), 0);
    return cell ? cell->data(Qt::UserRole).toInt() : -1;
}

void DALIHollinEMDevicesPanel::rebuild(int select_index)
{
    const std::vector<hollin_em_row> rows = model_.rows();
    list_->setRowCount(0);
    int selected_row = -1;
    for (const hollin_em_row& r : rows) {
        const int at = list_->rowCount();
        list_->insertRow(at);
        const std::wstring texts[4] = {r.n, r.bus, r.address, r.group};
        for (int c = 0; c < 4; ++c) {
            auto* cell = new QTableWidgetItem(QString::fromStdWString(texts[c]));
            cell->setData(Qt::UserRole, r.index);
            list_->setItem(at, c, cell);
        }
        if (r.index == select_index) selected_row = at;
    }
    // Selects the row of the wanted entry, or the first row when it is not in the list, as after a
    // delete, which passes -1.
    if (list_->rowCount() > 0) list_->selectRow(selected_row >= 0 ? selected_row : 0);
    // New is off while the list fills the gateway's table of emergency devices, and comes back on
    // once an entry is deleted.
    new_->setEnabled(rows.size() < DALIHollinSettings::em_devices);
}

void DALIHollinEMDevicesPanel::add_device()
{
    hollin_em_device entry;
    if (!edit_entry || !edit_entry(entry)) return;
    int index = -1;
    // The model refuses an entry it already has. The list is then left as it is, and the text
    // shown is also kept in last_.
    if (model_.add(entry, index) == hollin_em_devices_model::edit_result::duplicate) {
        last_ = hollin_em_devices_model::duplicate_text;
        app_message_box(last_, MB_ICONERROR, 0, this);
        return;
    }
    // Asks the model again because adding may have changed whether the panel is enabled. The index
    // the model gave the new entry then selects its row.
    setEnabled(model_.enabled());
    rebuild(index);
}

void DALIHollinEMDevicesPanel::edit_device()
{
    const int index = selected_index();
    if (index < 0) return;
    // A copy again: a cancelled dialog or a refused duplicate leaves the stored entry unchanged.
    hollin_em_device entry = model_.entry(index);
    if (!edit_entry || !edit_entry(entry)) return;
    if (model_.edit(index, entry) == hollin_em_devices_model::edit_result::duplicate) {
        last_ = hollin_em_devices_model::duplicate_text;
        app_message_box(last_, MB_ICONERROR, 0, this);
        return;
    }
    rebuild(index);
}

void DALIHollinEMDevicesPanel::delete_device()
{
    const int index = selected_index();
    if (index < 0) return;
    model_.remove(index);
    rebuild(-1);
}

// ------------------------------------------------------------------ circadian

DALIHollinCircadianConfigPanel::DALIHollinCircadianConfigPanel(QWidget* parent) : QWidget(parent)
{
    auto* layout = new QHBoxLayout(this);
    auto* left = new QVBoxLayout;
    left->addWidget(new QLabel("Circadian configuration:", this));
    hours_ = make_list(this, {"Hour", "Jun [K]", "Dec [K]"});
    // One hour at a time, since the sliders and fields show the values of a single hour.
    hours_->setSelectionMode(QAbstractItemView::SingleSelection);
    left->addWidget(hours_);
    const char* names[2] = {"Jun", "Dec"};
    for (int w = 0; w < 2; ++w) {
        auto* row = new QHBoxLayout;
        sliders_[size_t(w)] = new QSlider(Qt::Horizontal, this);
        sliders_[size_t(w)]->setRange(hollin_circadian_model::slider_min, hollin_circadian_model::slider_max);
        edits_[size_t(w)] = new QLineEdit(this);
        row->addWidget(new QLabel(names[w], this));
        row->addWidget(sliders_[size_t(w)], 1);
        row->addWidget(edits_[size_t(w)]);
        row->addWidget(new QLabel("K", this));
        left->addLayout(row);
        connect(sliders_[size_t(w)], &QSlider::valueChanged, this, [this, w](int position) {
            // valueChanged also fires when the code moves the slider. Without this test,
            // show_sliders() would feed its own positions back into the model.
            if (updating_) return;
            model_.move_slider(w, position);
            // Shows what the model made of the position, in both sliders and both fields.
            show_sliders();
        });
        connect(edits_[size_t(w)], &QLineEdit::textEdited, this, [this, w](const QString& text) {
            if (updating_) return;
            // When the model answers with another text, the field takes it and the model is given
            // it in turn. That second call is needed because setText() does not emit textEdited.
            if (const auto replaced = model_.type_value(w, text.toStdWString())) {
                edits_[size_t(w)]->setText(QString::fromStdWString(*replaced));
                model_.type_value(w, *replaced);
            }
            // Only the slider follows the typing. Calling show_sliders() here would rewrite the
            // field and move the cursor while the user is still typing.
            updating_ = true;
            sliders_[size_t(w)]->setValue(model_.slider(w));
            updating_ = false;
            refresh_row();
        });
    }
    layout->addLayout(left, 1);
    auto* right = new QVBoxLayout;
    for (int l = 0; l < 4; ++l) {
        auto* box = new QGroupBox(QString("Line %1 Active Groups").arg(l), this);
        auto* grid = new QGridLayout(box);
        for (int g = 0; g < 16; ++g) {
            groups_[size_t(l)][size_t(g)] = new QCheckBox(QString::number(g), box);
            // Two rows of eight boxes: group 11 lands in row 1, column 3.
            grid->addWidget(groups_[size_t(l)][size_t(g)], g / 8, g % 8);
            connect(groups_[size_t(l)][size_t(g)], &QCheckBox::toggled, this, [this, l, g](bool on) {
                // load() ticks the boxes too, and those changes come from the model already.
                if (!updating_) model_.set_group_active(l, g, on);
            });
        }
        right->addWidget(box);
    }
    layout->addLayout(right);
    connect(hours_, &QTableWidget::currentCellChanged, this, [this](int row) {
        // The row is -1 when the table loses its current cell, for instance when it is emptied;
        // that is no hour to select.
        if (updating_ || row < 0 || row > 23) return;
        model_.select_hour(row);
        show_sliders();
    });
    setEnabled(false);
}

void DALIHollinCircadianConfigPanel::load(const DALIHollinSettings& s)
{
    model_.load(s);
    // Filling the table, ticking boxes and setting the current cell all emit signals, so the flag
    // is up for the whole of it.
    updating_ = true;
    setEnabled(model_.enabled());
    // A disabled model gets no rows, and the loop below is then skipped.
    hours_->setRowCount(model_.enabled() ? 24 : 0);
    for (int h = 0; model_.enabled() && h < 24; ++h) {
        const auto texts = model_.row(h);
        for (int c = 0; c < 3; ++c) hours_->setItem(h, c, new QTableWidgetItem(QString::fromStdWString(texts[size_t(c)])));
    }
    for (int l = 0; l < 4; ++l)
        for (int g = 0; g < 16; ++g) groups_[size_t(l)][size_t(g)]->setChecked(model_.group_active(l, g));
    if (model_.enabled()) hours_->setCurrentCell(0, 0);
    updating_ = false;
    // Comes after the flag is lowered because show_sliders() raises and lowers it itself; called
    // earlier, it would end the protection too soon.
    if (model_.enabled()) show_sliders();
}

// Changes made in the panel stay in its model until this puts them into the given settings.
void DALIHollinCircadianConfigPanel::store(DALIHollinSettings& s) const { model_.store(s); }

void DALIHollinCircadianConfigPanel::show_sliders()
{
    updating_ = true;
    for (int w = 0; w < 2; ++w) {
        sliders_[size_t(w)]->setValue(model_.slider(w));
        // The text is made from the slider's position in the model, so field and slider agree
        // after a move or a change of hour.
        edits_[size_t(w)]->setText(QString::fromStdWString(hollin_circadian_model::slider_text(model_.slider(w))));
    }
    updating_ = false;
    refresh_row();
}

void DALIHollinCircadianConfigPanel::refresh_row()
{
    const int h = model_.selected_hour();
    // While the panel is disabled the table has no rows, and there is nothing to refresh.
    if (h < 0 || h >= hours_->rowCount()) return;
    const auto texts = model_.row(h);
    // Column 0 is the hour and does not change. Setting the text in the existing cells keeps the
    // selection, which refilling the table would lose.
    for (int c = 1; c < 3; ++c)
        if (QTableWidgetItem* cell = hours_->item(h, c)) cell->setText(QString::fromStdWString(texts[size_t(c)]));
}
