/*
 * Shows the state of a select_com_model as Qt widgets and hands the user's choices back to it. The
 * constructor builds and wires the widgets and calls push() once. Afterwards a click or list
 * choice runs one round: pull() copies the widgets into the model, a model method works on it, and
 * push() redraws from the result. That order must hold, because push() overwrites typed text with
 * the model's fields. The search buttons and accept() follow the same round, with another dialog
 * or the final check in between.
 */
#include "access_library/dialogs/select_com_dialog.h"

#include <QApplication>
#include <QButtonGroup>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include "access_library/dialogs/dialog_seams.h"
#include "access_library/dialogs/library_texts.h"
#include "access_library/dialogs/plc_nodes_dialog.h"

namespace ostrevan {
namespace {

QString text_of(int entry) { return QString::fromStdWString(library_text(entry)); }

// Returns the widget with its own pointer type, so a new widget can be named and assigned in one
// expression.
template <typename Widget>
Widget* named(Widget* widget, const char* name) {
    widget->setObjectName(QString::fromLatin1(name));
    return widget;
}

// Probing a port can take seconds while the server detects the interface.
class wait_cursor {
public:
    // Qt keeps override cursors on a stack, so each set needs exactly one restore; tying both to
    // the object's lifetime keeps them paired even if the call in between throws.
    wait_cursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~wait_cursor() { QApplication::restoreOverrideCursor(); }
    // A copy would restore a second time for one set and take a cursor off the stack that was set
    // elsewhere.
    wait_cursor(const wait_cursor&) = delete;
    wait_cursor& operator=(const wait_cursor&) = delete;
};

// Rebuilds the list from the model. Adding the first item to an empty combo box selects it, so the
// index is set after the entries; -1 then leaves nothing selected.
void fill_combo(QComboBox* combo, const combo_state& state) {
    // Clearing and refilling move the current index; the blocker keeps those steps from being
    // signalled as changes.
    const QSignalBlocker blocker(combo);
    combo->clear();
    for (const combo_entry& entry : state.entries) combo->addItem(QString::fromStdWString(entry.text), entry.data);
    combo->setCurrentIndex(state.selected);
    combo->setEnabled(state.enabled);
}

}  // namespace

CSelectCOM::CSelectCOM(select_com_model& model, QWidget* parent) : QDialog(parent), model_(model) {
    setObjectName(QStringLiteral("CSelectCOM"));
    setWindowTitle(QStringLiteral("DALI Bus Interface:"));

    instructions_ = named(new QLabel(text_of(17), this), "instructions");
    instructions_->setWordWrap(true);
    radio_com_ = named(new QRadioButton(QStringLiteral("COM"), this), "radio_com");
    radio_usb_ = named(new QRadioButton(QStringLiteral("USB"), this), "radio_usb");
    radio_network_ = named(new QRadioButton(text_of(18), this), "radio_network");
    radio_cloud_ = named(new QRadioButton(QStringLiteral("Cloud Device"), this), "radio_cloud");
    radios_ = new QButtonGroup(this);
    for (QRadioButton* radio : {radio_com_, radio_usb_, radio_network_, radio_cloud_}) radios_->addButton(radio);
    com_list_ = named(new QComboBox(this), "com_list");
    detected_ = named(new QLabel(QStringLiteral("----"), this), "detected");
    usb_list_ = named(new QComboBox(this), "usb_list");
    kind_list_ = named(new QComboBox(this), "kind_list");
    address_label_ = named(new QLabel(text_of(19), this), "address_label");
    address_ = named(new QLineEdit(this), "address");
    address_search_ = named(new QPushButton(QStringLiteral("\u2026"), this), "address_search");
    second_label_ = named(new QLabel(text_of(20), this), "second_label");
    second_ = named(new QLineEdit(this), "second");
    function_ = named(new QLineEdit(this), "function");
    device_ = named(new QLineEdit(this), "device");
    device_search_ = named(new QPushButton(QStringLiteral("\u2026"), this), "device_search");
    // With a buddy, a label shows "&&" as one ampersand.
    address_label_->setBuddy(address_);
    second_label_->setBuddy(second_);
    version_heading_ = named(new QLabel(text_of(21), this), "version_heading");
    library_version_ = named(new QLabel(this), "library_version");
    server_version_ = named(new QLabel(this), "server_version");
    ok_ = named(new QPushButton(QStringLiteral("OK"), this), "ok");
    // Enter presses OK. Push buttons in a dialog are auto-default and would take over that role
    // when focused, so this is switched off for the other buttons.
    ok_->setDefault(true);
    cancel_ = named(new QPushButton(text_of(22), this), "cancel");
    cancel_->setAutoDefault(false);
    for (QPushButton* button : {address_search_, device_search_}) button->setAutoDefault(false);

    // The inner layouts start without a parent; adding them to the outer layout below hands over
    // their ownership.
    auto* grid = new QGridLayout;
    grid->addWidget(radio_com_, 0, 0);
    grid->addWidget(com_list_, 0, 1);
    grid->addWidget(detected_, 0, 2);
    grid->addWidget(radio_usb_, 1, 0);
    grid->addWidget(usb_list_, 1, 1, 1, 2);
    grid->addWidget(radio_network_, 2, 0);
    grid->addWidget(kind_list_, 2, 1, 1, 2);
    grid->addWidget(radio_cloud_, 3, 0);
    grid->addWidget(address_label_, 4, 0);
    grid->addWidget(address_, 4, 1);
    grid->addWidget(address_search_, 4, 2);
    auto* second_row = new QHBoxLayout;
    second_row->addWidget(second_);
    second_row->addWidget(function_);
    second_row->addWidget(device_);
    grid->addWidget(second_label_, 5, 0);
    grid->addLayout(second_row, 5, 1);
    grid->addWidget(device_search_, 5, 2);

    auto* versions = new QVBoxLayout;
    versions->addWidget(version_heading_);
    versions->addWidget(library_version_);
    versions->addWidget(server_version_);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(ok_);
    buttons->addWidget(cancel_);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(instructions_);
    layout->addLayout(grid);
    layout->addLayout(versions);
    layout->addLayout(buttons);

    // clicked and activated come from user action, not from setChecked() or setCurrentIndex(), so
    // push() can set the widgets without starting another round.
    connect(radio_com_, &QRadioButton::clicked, this, [this] { act([this] { model_.com_chosen(); }); });
    connect(com_list_, &QComboBox::activated, this, [this] { act([this] { model_.com_chosen(); }); });
    connect(radio_usb_, &QRadioButton::clicked, this, [this] { act([this] { model_.usb_chosen(); }); });
    connect(usb_list_, &QComboBox::activated, this, [this] { act([this] { model_.usb_chosen(); }); });
    connect(radio_network_, &QRadioButton::clicked, this, [this] { act([this] { model_.network_clicked(); }); });
    connect(kind_list_, &QComboBox::activated, this, [this] { act([this] { model_.network_kind_changed(); }); });
    connect(radio_cloud_, &QRadioButton::clicked, this, [this] { act([this] { model_.cloud_clicked(); }); });
    connect(address_search_, &QPushButton::clicked, this, &CSelectCOM::search_address);
    connect(device_search_, &QPushButton::clicked, this, &CSelectCOM::search_device);
    connect(ok_, &QPushButton::clicked, this, &CSelectCOM::accept);
    connect(cancel_, &QPushButton::clicked, this, &CSelectCOM::reject);

    push();
}

// Runs one model call between pull() and push(). The inner block ends the wait cursor before the
// widgets are redrawn.
template <typename Action>
void CSelectCOM::act(Action action) {
    pull();
    {
        wait_cursor busy;
        action();
    }
    push();
}

// Hidden fields are read as well; push() wrote them, so their text survives the round unchanged.
void CSelectCOM::pull() {
    model_.address_field = address_->text().toStdWString();
    model_.second_field = second_->text().toStdWString();
    model_.function_field = function_->text().toStdWString();
    model_.device_field = device_->text().toStdWString();
    model_.com_list.selected = com_list_->currentIndex();
    model_.usb_list.selected = usb_list_->currentIndex();
    model_.kind_list.selected = kind_list_->currentIndex();
}

void CSelectCOM::push() {
    fill_combo(com_list_, model_.com_list);
    fill_combo(usb_list_, model_.usb_list);
    fill_combo(kind_list_, model_.kind_list);

    QRadioButton* checked = nullptr;
    switch (model_.checked) {
    case radio_choice::com: checked = radio_com_; break;
    case radio_choice::usb: checked = radio_usb_; break;
    case radio_choice::network: checked = radio_network_; break;
    case radio_choice::cloud: checked = radio_cloud_; break;
    case radio_choice::none: break;
    }
    // An exclusive group refuses to uncheck its checked button, which would leave the old radio on
    // when the model's choice is none. Exclusivity is lifted while the states are set and then put
    // back.
    radios_->setExclusive(false);
    for (QAbstractButton* radio : radios_->buttons()) {
        radio->setEnabled(true);
        radio->setChecked(radio == checked);
    }
    radios_->setExclusive(true);

    const std::pair<QWidget*, unsigned> fields[] = {
        {address_label_, field_address_label}, {address_, field_address},   {address_search_, field_address_search},
        {second_label_, field_second_label},   {second_, field_second},     {function_, field_function},
        {device_, field_device},               {device_search_, field_device_search},
    };
    // A field is shown when its bit is set: with field_address_label and field_address alone, the
    // address row appears without its search button.
    for (const auto& [widget, bit] : fields) widget->setVisible(model_.visible_fields & bit);

    address_label_->setText(text_of(model_.address_label_entry));
    second_label_->setText(text_of(model_.second_label_entry));
    address_->setText(QString::fromStdWString(model_.address_field));
    second_->setText(QString::fromStdWString(model_.second_field));
    function_->setText(QString::fromStdWString(model_.function_field));
    device_->setText(QString::fromStdWString(model_.device_field));
    device_->setReadOnly(model_.device_read_only);
    detected_->setText(QString::fromStdWString(model_.detected_text));
    detected_->setEnabled(model_.com_list.enabled);
    library_version_->setText(QString::fromStdWString(model_.library_version_text));
    server_version_->setText(QString::fromStdWString(model_.server_version_text));
}

// Lets another dialog supply the address. A cancelled discovery leaves the model alone, so the
// final push() puts back what pull() has just read.
void CSelectCOM::search_address() {
    pull();
    switch (model_.address_search_action()) {
    case address_search::none:
        return;
    case address_search::plc_node_list:
        run_plc_nodes_dialog(this);
        break;
    case address_search::gateway_discovery:
    case address_search::display_discovery: {
        const int mode = model_.address_search_action() == address_search::display_discovery
                             ? discovery_mode_display
                             : discovery_mode_gateways;
        const discovery_outcome found = run_discovery(this, mode);
        if (found.accepted) model_.address_found(found.result_text);
        break;
    }
    }
    push();
}

void CSelectCOM::search_device() {
    pull();
    discovery_outcome found = run_discovery(this, discovery_mode_cloud);
    if (found.accepted) model_.device_found(found.result_text, found.cloud_user_name, found.cloud_token);
    // The model has already taken the token if the search was accepted, so this local copy is
    // overwritten, also after a cancel.
    wipe_secret(found.cloud_token);
    push();
}

// Runs when OK is pressed. The model confirms the choice, and the dialog closes unless the model
// reports an invalid address.
void CSelectCOM::accept() {
    pull();
    confirm_result result;
    {
        wait_cursor busy;
        result = model_.confirm();
    }
    push();
    if (result == confirm_result::invalid_address) {
        QMessageBox::warning(this, windowTitle(), QStringLiteral("Invalid IP Address specified!"), QMessageBox::Ok);
        // Returning without QDialog::accept() keeps the dialog open with the entered text, ready
        // to be corrected.
        return;
    }
    QDialog::accept();
}

}  // namespace ostrevan
