/*
 * Implements the gateway's setting dialogs: network address, instance number, clock, a single
 * emergency device and the power ratings of gears. Those that write through a job follow one path:
 * values are copied out of the widgets, hollin_run_job does the work on a worker thread, and a
 * failure is told in a message box and leaves the dialog open. The emergency device dialog writes
 * nothing and hands its values back through entry(). The power ratings dialog applies an edited
 * cell at once. Parsing and checking of the values are left to the logic functions called here.
 */
#include "configurator/gateways/pages/hollin_dialogs.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDateTime>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTableWidget>
#include <QTimeEdit>
#include <QTimer>
#include <QVBoxLayout>

#include "configurator/bus/braxmoor.h"
#include "configurator/gateways/hollin_io.h"
#include "configurator/gateways/hollin_network.h"
#include "configurator/gateways/pages/hollin_bus_job.h"
#include "configurator/gateways/pages/hollin_page.h"
#include "configurator/gateways/pages/hollin_page_logic.h"
#include "configurator/ui/message_boxes.h"

void hollin_telling::tell(QWidget* parent, const std::wstring& text, bool error)
{
    // Stored before the box opens, so last_ already holds the text while the box is up.
    last_ = text;
    app_message_box(text, error ? MB_ICONERROR : MB_ICONINFORMATION, 0, parent);
}

// ------------------------------------------------------------ network settings

DALIHollinNetworkSettingsDialog::DALIHollinNetworkSettingsDialog(CDALIDevice* node, QWidget* parent)
    : QDialog(parent), node_(node)
{
    setWindowTitle("DALI Hollin network settings");
    auto* layout = new QVBoxLayout(this);
    auto* group = new QGroupBox("Network settings", this);
    auto* form = new QFormLayout(group);
    automatic_ = new QRadioButton("Obtain an IP address automatically", group);
    fixed_ = new QRadioButton("Use the following IP address", group);
    address_ = new QLineEdit(group);
    mask_ = new QLineEdit(group);
    gateway_ = new QLineEdit(group);
    form->addRow(automatic_);
    form->addRow(fixed_);
    form->addRow("IP Address:", address_);
    form->addRow("Subnet Mask:", mask_);
    form->addRow("Default gateway:", gateway_);
    layout->addWidget(group);
    auto* buttons = new QDialogButtonBox(this);
    change_ = buttons->addButton("Change", QDialogButtonBox::AcceptRole);
    buttons->addButton("Cancel", QDialogButtonBox::RejectRole);
    layout->addWidget(buttons);
    connect(change_, &QPushButton::clicked, this, &DALIHollinNetworkSettingsDialog::change);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(automatic_, &QRadioButton::toggled, this, &DALIHollinNetworkSettingsDialog::apply_choice);
    connect(fixed_, &QRadioButton::toggled, this, &DALIHollinNetworkSettingsDialog::apply_choice);

    // The selection runs on a binding of its own; the gateway's interface
    // then opens the chosen port itself.
    choose_interface = [](Braxmoor&) -> int32_t {
        const auto& flag = gateway_page_hooks().interface_selection_flag;
        Braxmoor chooser;
        // 0 stands for no selection; change() then takes over no port.
        if (chooser.select_interface(flag ? flag() : 0) <= 0) return 0;
        const int32_t port = chooser.port_id();
        chooser.close_port();
        return port;
    };

    // The present settings are read while the dialog is being built, so it opens already filled.
    // The worker may write read_ directly because hollin_run_job returns after the worker has
    // ended.
    if (node_) {
        const hollin_dialog_outcome read = hollin_run_job(
            node_, L"Reading settings", [this] { return hollin_load_network_settings(*node_, read_); }, 0, this);
        read_ok_ = read.ok;
    }
    // Neither button is set when the read failed, so that OK insists on a choice.
    automatic_->setAutoExclusive(false);
    // With exclusivity off each button takes just the state given, so both can end up clear. It is
    // turned on again below so that a click on one clears the other.
    fixed_->setAutoExclusive(false);
    automatic_->setChecked(read_ok_ && read_.dhcp != 0);
    fixed_->setChecked(read_ok_ && read_.dhcp == 0);
    automatic_->setAutoExclusive(true);
    fixed_->setAutoExclusive(true);
    // With automatic addressing the three fields stay empty.
    if (read_ok_ && read_.dhcp == 0) {
        address_->setText(QString::fromStdWString(hollin_ipv4_text(read_.address)));
        mask_->setText(QString::fromStdWString(hollin_ipv4_text(read_.mask)));
        gateway_->setText(QString::fromStdWString(hollin_ipv4_text(read_.gateway)));
    }
    // When neither button gets checked no toggled signal comes, so the fields are disabled by this
    // call.
    apply_choice();
}

void DALIHollinNetworkSettingsDialog::apply_choice()
{
    for (QLineEdit* e : {address_, mask_, gateway_}) e->setEnabled(fixed_->isChecked());
}

// Checks the input, writes it, then reconnects. A refused value or a failed or cancelled write
// leaves the dialog open with the input kept; after a successful write it closes even when no new
// interface is chosen.
void DALIHollinNetworkSettingsDialog::change()
{
    if (!node_) return;
    const auto field = [](QLineEdit* e) { return hollin_parse_ipv4(e->text().toStdWString()); };
    const hollin_address_choice choice = fixed_->isChecked()       ? hollin_address_choice::fixed
                                         : automatic_->isChecked() ? hollin_address_choice::automatic
                                                                   : hollin_address_choice::none;
    const hollin_network_check check =
        hollin_check_network_settings(choice, {field(address_), field(mask_), field(gateway_)});
    if (!check.config) {
        tell(this, check.message, true);
        return;
    }
    // The worker gets its own copy and touches no widget, since Qt widgets belong to the GUI
    // thread.
    const hollin_network_config config = *check.config;
    const hollin_dialog_outcome written = hollin_run_job(
        node_, L"Writing settings", [this, config] { return hollin_change_network_settings(*node_, config); }, 0, this);
    if (!written.ok) {
        tell(this, written.message, true);
        return;
    }
    // The gateway restarts with its new set-up: the old connection is gone.
    auto* server = dynamic_cast<Braxmoor*>(node_->get_bus_interface().get());
    // Closed before the message and the new selection, so the old port is not held while the user
    // chooses.
    if (server) server->close_port();
    tell(this, written.message, false);
    auto* gateway = dynamic_cast<DALIHollin*>(node_);
    if (server && gateway && choose_interface) {
        const int32_t port = choose_interface(*server);
        if (port > 0) hollin_take_chosen_gateway(*gateway, port);
    }
    accept();
}

// ------------------------------------------------------------ instance number

DALIHollinInstanceSetDialog::DALIHollinInstanceSetDialog(CDALIDevice* node, QWidget* parent)
    : QDialog(parent), node_(node)
{
    setWindowTitle("Edit DALIHollin instance number");
    auto* layout = new QFormLayout(this);
    number_ = new QLineEdit(this);
    layout->addRow("Instance Number:", number_);
    auto* buttons = new QDialogButtonBox(this);
    ok_ = buttons->addButton("OK", QDialogButtonBox::AcceptRole);
    buttons->addButton("Abbruch", QDialogButtonBox::RejectRole);
    layout->addRow(buttons);
    connect(ok_, &QPushButton::clicked, this, &DALIHollinInstanceSetDialog::set_number);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    if (node_) {
        // A negative number means not known, and the field then stays empty.
        const int known = get_hollin_instance_number(*node_);
        if (known >= 0) number_->setText(QString::number(known));
    }
}

// The text goes to hollin_set_instance_number unparsed, so a refusal and its message come from
// there. Success closes the dialog without a message.
void DALIHollinInstanceSetDialog::set_number()
{
    if (!node_) return;
    const std::wstring text = number_->text().toStdWString();
    const hollin_dialog_outcome o =
        hollin_run_job(node_, L"Writing settings", [this, text] { return hollin_set_instance_number(*node_, text); }, 0, this);
    if (!o.ok) {
        tell(this, o.message, true);
        return;
    }
    accept();
}

// ---------------------------------------------------------------------- clock

DALIHollinRTCSyncDialog::DALIHollinRTCSyncDialog(CDALIDevice* node, QWidget* parent) : QDialog(parent), node_(node)
{
    setWindowTitle("DALI-Hollin RTC Synchronisierung");
    auto* layout = new QVBoxLayout(this);
    auto* clock_group = new QGroupBox("Geräte-Uhrzeit Synchronisieren", this);
    auto* clock_layout = new QFormLayout(clock_group);
    computer_time_ = new QCheckBox("Benutze Computerzeit", clock_group);
    date_ = new QDateEdit(QDate::currentDate(), clock_group);
    date_->setCalendarPopup(true);
    time_ = new QTimeEdit(QTime::currentTime(), clock_group);
    time_->setDisplayFormat("HH:mm:ss");
    clock_layout->addRow(computer_time_);
    clock_layout->addRow("Date", date_);
    clock_layout->addRow("Time", time_);
    layout->addWidget(clock_group);

    auto* settings = node_ ? dynamic_cast<DALIHollinSettings*>(node_->settings.get()) : nullptr;
    // The zone controls are used just when the node has gateway settings whose time zone is marked
    // valid. set_clock looks at the same flag, so it passes no zone while the controls are hidden.
    zone_usable_ = settings && settings->validity.test(hollin_valid::time_zone);
    zone_group_ = new QGroupBox("Zeitzoneneinstellungen", this);
    auto* zone_layout = new QVBoxLayout(zone_group_);
    zone_ = new QComboBox(zone_group_);
    daylight_ = new QCheckBox("Automatisch an Sommerzeit anpassen", zone_group_);
    zone_layout->addWidget(zone_);
    zone_layout->addWidget(daylight_);
    layout->addWidget(zone_group_);
    zone_group_->setVisible(zone_usable_);  // the dialog is the shorter without it
    if (zone_usable_) {
        for (const hollin_time_zone_choice& c : hollin_time_zone_choices())
            zone_->addItem(QString::fromStdWString(c.text), c.offset);
        // findData gives -1 for an offset that the list lacks; the box then shows no selection and
        // set_clock falls back to offset 0.
        zone_->setCurrentIndex(zone_->findData(hollin_zone_offset(settings->time_zone.zone)));
        daylight_->setChecked(settings->time_zone.flags & 0x80);
    }

    auto* buttons = new QDialogButtonBox(this);
    ok_ = buttons->addButton("OK", QDialogButtonBox::AcceptRole);
    buttons->addButton("Cancel", QDialogButtonBox::RejectRole);
    layout->addWidget(buttons);
    connect(ok_, &QPushButton::clicked, this, &DALIHollinRTCSyncDialog::set_clock);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    timer_ = new QTimer(this);
    timer_->setInterval(1000);
    connect(timer_, &QTimer::timeout, this, [this] {
        const QDateTime now = QDateTime::currentDateTime();
        date_->setDate(now.date());
        time_->setTime(now.time());
    });
    connect(computer_time_, &QCheckBox::toggled, this, &DALIHollinRTCSyncDialog::follow_computer_time);
    adjustSize();
}

void DALIHollinRTCSyncDialog::follow_computer_time(bool on)
{
    // Locked while they follow the computer's clock, since the next tick would overwrite a typed
    // value.
    date_->setEnabled(!on);
    time_->setEnabled(!on);
    if (on) {
        timer_->start();
        // The first tick comes a second after the start, so the fields are set here at once.
        const QDateTime now = QDateTime::currentDateTime();
        date_->setDate(now.date());
        time_->setTime(now.time());
    } else {
        timer_->stop();
    }
}

void DALIHollinRTCSyncDialog::set_clock()
{
    if (!node_) return;
    const QDate d = date_->date();
    const QTime t = time_->time();
    const hollin_rtc_block clock{uint32_t(t.hour()), uint32_t(t.minute()), uint32_t(t.second()),
                                 uint32_t(d.year()), uint32_t(d.month()),  uint32_t(d.day())};
    std::optional<hollin_time_zone> zone;
    if (zone_usable_) {
        const int offset = zone_->currentIndex() >= 0 ? zone_->currentData().toInt() : 0;
        // The zone word holds the offset plus 24, after clamping to the range -11 to 14: offset 1
        // gives 25, -11 gives 13 and 14 gives 38.
        zone = hollin_time_zone{uint16_t(daylight_->isChecked() ? 0x80 : 0), uint16_t(std::clamp(offset, -11, 14) + 24)};
    }
    // Kept outside the job because the enum tells more than the outcome's ok flag; it counts as
    // failed until hollin_set_clock has returned.
    hollin_clock_result result = hollin_clock_result::write_failed;
    hollin_run_job(
        node_, L"Writing settings",
        [&] {
            result = hollin_set_clock(*node_, clock, zone);
            return hollin_dialog_outcome{result == hollin_clock_result::set, hollin_clock_message(result)};
        },
        0, this);
    const bool set = result == hollin_clock_result::set;
    tell(this, hollin_clock_message(result), !set);
    if (set) accept();
}

// The four buttons exclude each other through Qt's rule for radio buttons with the same parent, so
// another radio button given this parent would join them. The array index is the line number.
std::array<QRadioButton*, 4> add_line_radio_row(QVBoxLayout& layout, QWidget* parent)
{
    std::array<QRadioButton*, 4> lines{};
    auto* row = new QHBoxLayout;
    for (int l = 0; l < 4; ++l) {
        lines[size_t(l)] = new QRadioButton(QString("Line %1").arg(l), parent);
        row->addWidget(lines[size_t(l)]);
    }
    layout.addLayout(row);
    return lines;
}

// ------------------------------------------------------- one emergency device

DALIHollinEMDeviceConfigDialog::DALIHollinEMDeviceConfigDialog(const hollin_em_device& entry, QWidget* parent)
    : QDialog(parent), entry_(entry)
{
    setWindowTitle("DALI Hollin EM Device Config");
    auto* layout = new QVBoxLayout(this);
    lines_ = add_line_radio_row(*layout, this);
    auto* form = new QFormLayout;
    address_ = new QComboBox(this);
    for (int a = 0; a < 64; ++a) address_->addItem(QString("A%1").arg(a), a);
    group_ = new QComboBox(this);
    for (int g = 0; g < 8; ++g) group_->addItem(QString("G%1").arg(g), g);
    form->addRow("EM Device Address:", address_);
    form->addRow("EM Group:", group_);
    layout->addLayout(form);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    layout->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    const uint8_t line = entry.bytes[0];
    lines_[line >= 1 && line <= 3 ? line : 0]->setChecked(true);
    // An address above 63 or, below, a group above 7 is not in its list; findData then gives -1
    // and the box opens without a selection.
    address_->setCurrentIndex(address_->findData(int(entry.bytes[1])));
    group_->setCurrentIndex(group_->findData(int(entry.bytes[2])));
}

// Gathers the controls into a new entry, with -1 for an address or group that is not selected. The
// entry the dialog was opened with is passed along too.
hollin_em_device DALIHollinEMDeviceConfigDialog::entry() const
{
    int line = -1;
    for (int l = 0; l < 4; ++l)
        if (lines_[size_t(l)]->isChecked()) line = l;
    const int address = address_->currentIndex() >= 0 ? address_->currentData().toInt() : -1;
    const int group = group_->currentIndex() >= 0 ? group_->currentData().toInt() : -1;
    return hollin_em_entry(line, address, group, entry_);
}

// -------------------------------------------------------------- power ratings

namespace {

// Cells that sort by the grid's column rules.
class sorted_cell : public QTableWidgetItem {
public:
    sorted_cell(const QString& text, int column) : QTableWidgetItem(text), column_(column) {}
    // The table sorts its rows through this operator. Plain text order would put 10 before 9, so
    // the address and power columns have comparisons of their own; the line and name columns keep
    // Qt's.
    bool operator<(const QTableWidgetItem& other) const override
    {
        const std::wstring a = text().toStdWString(), b = other.text().toStdWString();
        if (column_ == 1) return hollin_compare_address_texts(a, b) < 0;
        if (column_ == 3) return hollin_compare_power_texts(a, b) < 0;
        return QTableWidgetItem::operator<(other);
    }

private:
    int column_;
};

}  // namespace

// Shared ownership keeps the node alive as long as the dialog. There is just an OK button, because
// edits have been applied by the time it is pressed.
DALIHollinPowerRatingsDialog::DALIHollinPowerRatingsDialog(std::shared_ptr<CDALIDevice> node, QWidget* parent)
    : QDialog(parent), node_(std::move(node))
{
    setWindowTitle("Edit Gears Power ratings");
    auto* layout = new QVBoxLayout(this);
    auto* group = new QGroupBox("DALI Gears", this);
    auto* group_layout = new QVBoxLayout(group);
    grid_ = new QTableWidget(0, 4, group);
    grid_->setHorizontalHeaderLabels({"Line", "Address", "DALI Gear", "Leistung 100% [W]"});
    grid_->horizontalHeader()->setStretchLastSection(true);
    grid_->verticalHeader()->hide();
    group_layout->addWidget(grid_);
    layout->addWidget(group);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok, this);
    layout->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    // Connected before the first fill, so fill() relies on filling_ to keep its own cell changes
    // from being taken as edits.
    connect(grid_, &QTableWidget::cellChanged, this, &DALIHollinPowerRatingsDialog::cell_edited);
    fill();
}

void DALIHollinPowerRatingsDialog::fill()
{
    filling_ = true;
    // With sorting on, setting a cell in the sort column could move the row at once, and the
    // remaining cells would land in another row.
    grid_->setSortingEnabled(false);
    grid_->setRowCount(0);
    auto* gateway = dynamic_cast<DALIHollin*>(node_.get());
    const std::vector<hollin_power_row> rows = gateway ? hollin_power_rows(*gateway) : std::vector<hollin_power_row>{};
    for (const hollin_power_row& r : rows) {
        const int at = grid_->rowCount();
        grid_->insertRow(at);
        const QString texts[4] = {QString::fromStdWString(r.line_text), QString::fromStdWString(r.address_text),
                                  QString::fromStdWString(r.name), QString::fromStdWString(r.power)};
        for (int c = 0; c < 4; ++c) {
            auto* cell = new sorted_cell(texts[c], c);
            // Stored in each cell of the row, so that the gear can be told from the cell itself
            // after sorting has moved the rows.
            cell->setData(Qt::UserRole, r.item_data());
            if (c != 3) cell->setFlags(cell->flags() & ~Qt::ItemIsEditable);
            grid_->setItem(at, c, cell);
        }
    }
    grid_->setToolTip(rows.empty() ? "No gears found." : QString());
    grid_->setSortingEnabled(true);
    filling_ = false;
}

// Applies an edited power. The row number says nothing about the gear once the grid is sorted, so
// the gear comes from the cell's user data; a refused text empties the cell.
void DALIHollinPowerRatingsDialog::cell_edited(int row, int column)
{
    if (filling_ || column != 3) return;
    QTableWidgetItem* cell = grid_->item(row, column);
    auto* gateway = dynamic_cast<DALIHollin*>(node_.get());
    if (!cell || !gateway) return;
    const uint32_t item = cell->data(Qt::UserRole).toUInt();
    if (!hollin_set_power_text(*gateway, item, cell->text().toStdWString())) {
        // Clearing the cell emits cellChanged again; the flag stops that second call from applying
        // an empty power.
        filling_ = true;
        cell->setText({});
        filling_ = false;
    }
}
