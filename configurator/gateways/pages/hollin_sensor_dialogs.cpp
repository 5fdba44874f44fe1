/*
 * Runs the two sensor dialogs as Qt widgets and leaves the byte packing to hollin_store_sensor()
 * and hollin_polling_model. In the sensor dialog the chosen type decides which controls show and
 * which devices the address list holds, so the type is settled first and the address is selected
 * afterwards. In the polling dialog each accepted edit goes straight into the model's copy, and
 * the table is rebuilt from it. Changes the code makes to its own widgets are kept from being
 * taken for user input. Callers reach both dialogs through the hooks filled at the end.
 */
#include "configurator/gateways/pages/hollin_sensor_dialogs.h"
#include "configurator/gateways/pages/hollin_dialogs.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QTableWidget>
#include <QVBoxLayout>

#include "configurator/addressing/address_combos.h"
#include "configurator/gateways/hollin_texts.h"
#include "configurator/gateways/pages/hollin_panels.h"
#include "configurator/ui/message_boxes.h"

namespace {

constexpr uint8_t offered_target_kinds =
    allowed_address_kinds::broadcast | allowed_address_kinds::group | allowed_address_kinds::short_address;

// QDialog::accept() is virtual, so OK reaches the override in DALIHollinSensorConfigDialog, which
// can refuse and keep the dialog open. The polling dialog has no override and simply closes.
QDialogButtonBox* ok_cancel(QDialog* dialog)
{
    auto* box = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, dialog);
    QObject::connect(box, &QDialogButtonBox::accepted, dialog, &QDialog::accept);
    QObject::connect(box, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
    return box;
}

}  // namespace

// --------------------------------------------------------------------- sensor

DALIHollinSensorConfigDialog::DALIHollinSensorConfigDialog(QWidget* parent)
    : DALIHollinSensorConfigDialog(hollin_new_sensor_record(), parent)
{
}

DALIHollinSensorConfigDialog::DALIHollinSensorConfigDialog(const hollin_sensor_entry& record, QWidget* parent)
    : QDialog(parent), record_(record)
{
    build();
}

// Creates the controls, loads record_ into them and connects the handlers last, so that loading
// runs none of them. The order of loading matters: type first, then apply_type_rules(), then the
// address, because the address list is empty until a type below 128 has been applied.
void DALIHollinSensorConfigDialog::build()
{
    setWindowTitle("DALI Hollin Sensor Config");
    auto* layout = new QVBoxLayout(this);
    lines_ = add_line_radio_row(*layout, this);
    auto* form = new QGridLayout;
    type_ = new QComboBox(this);
    address_label_ = new QLabel("Sensor address:", this);
    address_ = new QComboBox(this);
    instance_label_ = new QLabel("Instance:", this);
    instance_ = new QLineEdit(this);
    target_label_ = new QLabel("Target address:", this);
    target_kind_ = new QComboBox(this);
    target_value_ = new QComboBox(this);
    form->addWidget(new QLabel("Sensor type:", this), 0, 0);
    form->addWidget(type_, 0, 1, 1, 2);
    form->addWidget(address_label_, 1, 0);
    form->addWidget(address_, 1, 1, 1, 2);
    form->addWidget(instance_label_, 2, 0);
    form->addWidget(instance_, 2, 1, 1, 2);
    form->addWidget(target_label_, 3, 0);
    form->addWidget(target_kind_, 3, 1);
    form->addWidget(target_value_, 3, 2);
    layout->addLayout(form);
    layout->addWidget(ok_cancel(this));

    {
        const QSignalBlocker block(type_);
        for (const auto& row : hollin_sensor_types()) type_->addItem(QString::fromStdWString(row.text), int(row.code));
        type_->setCurrentIndex(-1);
    }
    dali_utilities::init_address_selection(*target_kind_, *target_value_, offered_target_kinds);
    const auto& b = record_.bytes;
    lines_[size_t(b[0] < 4 ? b[0] : 0)]->setChecked(true);
    {
        const QSignalBlocker block(type_);
        // A type the list does not offer can only come from the gateway; it
        // is shown as it is, so OK does not turn the sensor into "no type".
        if (b[4] != 0xFF && type_->findData(int(b[4])) < 0)
            type_->addItem(QString::fromStdWString(hollin_sensor_type_text(b[4])), int(b[4]));
        type_->setCurrentIndex(type_->findData(int(b[4])));
    }
    // Called by hand because type_ is not connected yet. It fills the address list, without which
    // the findData() for the stored address would find nothing.
    apply_type_rules();
    // Type 0xFF takes this branch too, as 255 lies in the instance range, so a new sensor's
    // instance edit is preset to 255.
    if (sensor_type_has_instance(b[4])) {
        instance_->setText(QString::number(b[3]));
    } else if (const int item = hollin_sensor_address_item(record_); item >= 0) {
        address_->setCurrentIndex(address_->findData(item));
    }
    if (sensor_type_has_target(b[4])) dali_utilities::select_address(b[2], nullptr, *target_kind_, *target_value_);

    connect(type_, &QComboBox::currentIndexChanged, this, [this] { apply_type_rules(); });
    connect(target_kind_, &QComboBox::currentIndexChanged, this, [this] {
        dali_utilities::on_address_kind_changed(nullptr, *target_kind_, *target_value_, last_group_, last_address_);
    });
    connect(target_value_, &QComboBox::currentIndexChanged, this, [this] {
        dali_utilities::get_selected_group_or_address(*target_kind_, *target_value_, last_group_, last_address_);
    });
}

// -1 means no type and is stored as 0xFF. The index is checked first because toInt() on the data
// of an empty selection gives 0, which is a real type.
int DALIHollinSensorConfigDialog::selected_type() const
{
    return type_->currentIndex() < 0 ? -1 : type_->currentData().toInt();
}

// isHidden() reports what apply_type_rules() last set, even while the dialog is not on screen;
// isVisible() would be false then.
bool DALIHollinSensorConfigDialog::target_shown() const { return !target_label_->isHidden(); }
bool DALIHollinSensorConfigDialog::instance_shown() const { return !instance_label_->isHidden(); }

// Types 0 to 127 hide the instance and choose an address list; types from 128 show the instance
// and leave the address list as it was; no type hides the instance and leaves the list alone too.
// address_kind_ remembers what the list holds, so going from type 0 to 1 keeps it, while 0 to 2
// refills it.
void DALIHollinSensorConfigDialog::apply_type_rules()
{
    const int type = selected_type();
    if (type >= 0 && type < 128) {
        instance_label_->hide();
        instance_->hide();
        const int kind = sensor_type_uses_korrel_address(type) ? 0 : 1;
        if (kind != address_kind_) {
            // The item data is carried over the refill, not the row, since the two lists need not
            // agree row by row. If the new list lacks that address, findData() gives -1 and
            // nothing stays selected.
            const int before = address_->currentIndex() < 0 ? -1 : address_->currentData().toInt();
            if (kind == 0)
                dali_utilities::fill_korrel_dev_addresses(nullptr, 0, *address_);
            else
                dali_utilities::fill_dali_dev_addresses(nullptr, *address_);
            address_->setCurrentIndex(before < 0 ? -1 : address_->findData(before));
            address_kind_ = kind;
        }
    } else if (type >= 128) {
        instance_label_->show();
        instance_->show();
    } else {
        instance_label_->hide();
        instance_->hide();
    }
    const bool target = sensor_type_has_target(type);
    target_label_->setVisible(target);
    target_kind_->setVisible(target);
    target_value_->setVisible(target);
}

// Gathers the widgets' state into a choice and lets hollin_store_sensor() check and pack it. After
// a refusal QDialog::accept() is not reached, so the dialog stays open with the user's input.
void DALIHollinSensorConfigDialog::accept()
{
    hollin_sensor_choice choice;
    choice.type = selected_type();
    choice.address = address_->currentIndex() < 0 ? -1 : address_->currentData().toInt();
    choice.instance = instance_->text().toStdWString();
    for (int l = 0; l < 4 && choice.line < 0; ++l)
        if (lines_[size_t(l)]->isChecked()) choice.line = l;
    // Read whether or not the target is shown; hollin_store_sensor() uses it for type 127 only.
    choice.target_byte = dali_utilities::get_selected_address_byte(*target_kind_, *target_value_);
    if (hollin_store_sensor(record_, choice) == hollin_sensor_result::invalid_instance) {
        last_ = hollin_invalid_instance_text;
        app_message_box(last_, MB_OK, 0, this);
        return;
    }
    QDialog::accept();
}

// -------------------------------------------------------------------- polling

DALIHollinSensorPollingConfigDialog::DALIHollinSensorPollingConfigDialog(const hollin_polling_block& block,
                                                                         QWidget* parent)
    : QDialog(parent), model_(block)
{
    setWindowTitle("DALI Hollin Sensor Polling config");
    auto* layout = new QVBoxLayout(this);
    list_ = new QTableWidget(0, 4, this);
    list_->setHorizontalHeaderLabels({"N", "En", "Name", "Poll time [s]"});
    list_->setSelectionBehavior(QAbstractItemView::SelectRows);
    list_->setSelectionMode(QAbstractItemView::SingleSelection);
    list_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    list_->verticalHeader()->hide();
    // The percentages give 40, 40, 160 and 120 pixels and add up to 90, so 40 of the 400 pixels
    // are left over.
    const int width = 400;
    const int percent[4] = {10, 10, 40, 30};
    for (int c = 0; c < 4; ++c) list_->setColumnWidth(c, width * percent[c] / 100);
    layout->addWidget(list_, 1);
    enable_ = new QCheckBox("&Aktivieren", this);
    layout->addWidget(enable_);
    auto* time_row = new QHBoxLayout;
    time_row->addWidget(new QLabel("Poll &time:", this));
    time_ = new QLineEdit(this);
    time_row->addWidget(time_);
    time_row->addWidget(new QLabel("s", this));
    layout->addLayout(time_row);
    layout->addWidget(ok_cancel(this));
    // The first fill runs before the connections, so showing the first row writes nothing back to
    // the model.
    refill(0);
    item_changed();
    connect(list_, &QTableWidget::itemSelectionChanged, this, &DALIHollinSensorPollingConfigDialog::item_changed);
    // clicked is not emitted by setChecked(), so item_changed() can set the box without this
    // handler storing it again. The refill brings the En column up to date and selects the same
    // record.
    connect(enable_, &QCheckBox::clicked, this, [this](bool on) {
        const int index = selected_index();
        if (!model_.valid(index)) return;
        model_.set_enabled(index, on);
        refill(index);
    });
    connect(time_, &QLineEdit::textChanged, this, &DALIHollinSensorPollingConfigDialog::text_changed);
}

// Rows and record indexes drift apart once the model skips an invalid record, so the index comes
// from the cell's user data. With record 1 skipped, row 1 carries index 2.
int DALIHollinSensorPollingConfigDialog::selected_index() const
{
    const auto rows = list_->selectionModel()->selectedRows();
    if (rows.isEmpty()) return -1;
    QTableWidgetItem* cell = list_->item(rows.front().row(), 0);
    return cell ? cell->data(Qt::UserRole).toInt() : -1;
}

// Selects the row that carries select_index, or the first row if none does. Signals of list_ are
// blocked, so item_changed() does not run and the text the user is typing is not rewritten.
void DALIHollinSensorPollingConfigDialog::refill(int select_index)
{
    const QSignalBlocker block(list_);
    list_->setRowCount(0);
    int select = 0;
    for (const hollin_polling_row& r : model_.rows()) {
        const int at = list_->rowCount();
        list_->insertRow(at);
        const std::wstring texts[4] = {r.n, r.enabled, r.name, r.poll_time};
        for (int c = 0; c < 4; ++c) {
            auto* cell = new QTableWidgetItem(QString::fromStdWString(texts[c]));
            cell->setData(Qt::UserRole, r.index);
            list_->setItem(at, c, cell);
        }
        if (r.index == select_index) select = at;
    }
    if (list_->rowCount() > 0) list_->selectRow(select);
}

// Without a valid selection the box and the edit keep their last contents.
void DALIHollinSensorPollingConfigDialog::item_changed()
{
    const int index = selected_index();
    if (!model_.valid(index)) return;
    enable_->setChecked(model_.enabled(index));
    // textChanged is emitted for setText() as well; without the flag text_changed() would store
    // the loaded value and rebuild the table.
    handle_text_ = false;
    time_->setText(QString::number(model_.poll_time(index)));
    handle_text_ = true;
}

// Runs on each change of the text: typing 90 stores 9 and then 90. Input the model refuses, such
// as 0, leaves the previous time in place and the table untouched.
void DALIHollinSensorPollingConfigDialog::text_changed()
{
    if (!handle_text_) return;
    handle_text_ = false;
    const int index = selected_index();
    if (index >= 0 && model_.type_poll_time(index, time_->text().toStdWString())) refill(index);
    handle_text_ = true;
}

// Each hook builds its dialog on the stack, runs it modally and writes to the caller's object only
// after OK, so Cancel leaves that object as it was.
void install_hollin_sensor_dialogs()
{
    auto& hooks = hollin_sensor_dialog_hooks();
    hooks.edit_sensor = [](QWidget* parent, hollin_sensor_entry& entry) {
        // The tab passes a free entry for a new sensor.
        DALIHollinSensorConfigDialog dialog(entry.is_free() ? hollin_new_sensor_record() : entry, parent);
        if (dialog.exec() != QDialog::Accepted) return false;
        entry = dialog.record();
        return true;
    };
    hooks.edit_polling = [](QWidget* parent, hollin_polling_block& block) {
        DALIHollinSensorPollingConfigDialog dialog(block, parent);
        if (dialog.exec() != QDialog::Accepted) return false;
        block = dialog.block();
        return true;
    };
}
