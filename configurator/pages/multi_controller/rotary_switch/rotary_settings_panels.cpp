#include "configurator/pages/multi_controller/rotary_switch/rotary_settings_panels.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include "configurator/io/control/rotary_encoder_io.h"
#include "configurator/model/dali_device.h"
#include "configurator/model/dali_network.h"
#include "configurator/pages/framework/command_destination_panels.h"
#include "configurator/pages/framework/main_page.h"
#include "configurator/products/features.h"
#include "configurator/ui/dialog_template.h"
#include "configurator/ui/message_boxes.h"

namespace rotary_cells {

command_data command_of(std::optional<uint8_t> kind, std::optional<uint8_t> value)
{
    command_data none;
    if (!kind || !value || (*kind & 0x80)) return none;
    // The kind is the cell's low four bits.
    if ((*kind & 0x0F) == 0) {
        command_data level;
        level.code = *value;
        level.flags = 0;
        return level;
    }
    if ((*kind & 0x0F) == 1) {
        command_data command;
        command.code = *value;
        command.flags = command_data::dali_command;
        return command;
    }
    return none;
}

std::pair<uint8_t, uint8_t> cells_of(const command_data& record, uint8_t old_value)
{
    if (record.flags & command_data::dali_command) {
        if (record.code == 0xFF) return {0x80, old_value};
        return {1, record.code};
    }
    return {0, record.code};
}

std::vector<mode_item> mode_items(int variant)
{
    const int base = variant & 0xFF;
    const bool one_address = (variant & 0x200) != 0;
    const auto text = [](int id, const wchar_t* fallback) { return QString::fromStdWString(page_text(id, fallback)); };
    if (base == 1 || (base == 4 && one_address)) return {{text(1128, L"Standard"), 0}};
    if (base == 2) return {{text(1131, L"Standard DT8"), 0}, {text(1129, L"Balance & Dim"), 1}};
    if (base == 3 || base == 4) return {{text(1131, L"Standard DT8"), 0}, {text(1130, L"Colour & Dim"), 1}};
    return {};
}

std::optional<address_rows> rows_for(int variant, int mode)
{
    const int base = variant & 0xFF;
    const bool one_address = (variant & 0x200) != 0;
    const address_rows four{4, {QStringLiteral("Address 0:"), QStringLiteral("Address 1:"), QStringLiteral("Address 2:"),
                                QStringLiteral("Address 3:")}};
    const address_rows one{1, {QStringLiteral("Address 0:"), QString(), QString(), QString()}};
    switch (base) {
    case 1: return four;
    case 2:
        if (mode == 0) return four;
        return address_rows{2, {QStringLiteral("Address 0 (Intensity):"), QStringLiteral("Address 1 (Balance}:"), QString(), QString()}};
    case 3:
        if (mode == 0) return one;
        return address_rows{2, {QStringLiteral("Address 0 (Intensity):"), QStringLiteral("Address 1 (Colour RGB):"), QString(), QString()}};
    case 4:
        if (one_address || mode == 0) return one;
        return address_rows{3, {QStringLiteral("Address 0 (Intensity):"), QStringLiteral("Address 1 (Colour RGB):"),
                                QStringLiteral("Address 2 (Colour White):"), QString()}};
    default: return std::nullopt;
    }
}

}  // namespace rotary_cells

rotary_panel_services& rotary_panel_hooks()
{
    static rotary_panel_services services;
    return services;
}

int get_rotary_variant(const CDALIDevice& device)
{
    const auto& hook = rotary_panel_hooks().variant;
    return hook ? hook(device) : 0;
}

namespace {

// A text of the program's string table.
QString text_of(int id, const wchar_t* fallback) { return QString::fromStdWString(page_text(id, fallback)); }

constexpr int command_numbers[] = {999, 0, 5, 6, 10, 16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31};
// The command panel takes its list as a span of any length (the pages
// offer lists of their own); this one must be the 21 commands. Like every
// control, the panels made with it belong to the panel they sit in.
static_assert(std::size(command_numbers) == 21);

DALIROT_DeviceSettings* rot_settings(BaseDeviceSettings* s) { return dynamic_cast<DALIROT_DeviceSettings*>(s); }

std::optional<uint8_t> cell(const DALI2MemoryBank& bank, unsigned index)
{
    if (!bank[index]) return std::nullopt;
    return bank[index].value();
}

void load_command(DALICommandSelectionPanel* panel, const DALI2MemoryBank& bank, unsigned kind_cell)
{
    panel->set_command(rotary_cells::command_of(cell(bank, kind_cell), cell(bank, kind_cell + 1)));
}

// False (with the message shown) when the panel holds no valid command.
bool store_command(DALICommandSelectionPanel* panel, DALI2MemoryBank& bank, unsigned kind_cell, const wchar_t* message,
                   QWidget* parent)
{
    command_data record;
    if (!panel->get_command(record)) {
        app_message_box(message, MB_OK | MB_ICONERROR, 0, parent);
        return false;
    }
    const optional_byte old_value = bank[kind_cell + 1];
    const auto [kind, value] = rotary_cells::cells_of(record, old_value.value_or(0));
    bank[kind_cell] = kind;
    // None keeps the value cell as it is, an absent one too: a 0 there
    // would be a value nobody read or chose.
    if (kind != 0x80 || old_value.has_value()) bank[kind_cell + 1] = value;
    return true;
}

constexpr const wchar_t* on_missing = L"OnCmd is not configured. Please setup OnCmd parameters.";
constexpr const wchar_t* off_missing = L"OffCmd is not configured. Please setup OffCmd parameters.";

uint32_t network_id_of(const std::shared_ptr<CDALINetwork>& network) { return network ? network->id : 0; }

}  // namespace

// ---- panel 17 ----

DALI_ROT_SettingsPanel::DALI_ROT_SettingsPanel(CommonDeviceMainPage* page, QWidget* parent) : subpage(page, parent)
{
    OnInitDialog();
}

void DALI_ROT_SettingsPanel::OnInitDialog()
{
    apply_dialog_template(this, {template_id});
    // The mode row, then a column at the combo's x: the address panel 5
    // below the combo, OnCmd and OffCmd 5 below each other, the turn
    // actions and micro-steps 7 below OffCmd.
    auto* outer = new QVBoxLayout(this);
    auto* grid = new QGridLayout;
    grid->setHorizontalSpacing(dialog_units_to_pixels_x(this, 4));
    grid->setVerticalSpacing(5);
    outer->addLayout(grid);
    outer->addStretch(1);
    auto* mode_label = new QLabel(QStringLiteral("Betriebsart:"), this);
    mode_label->setObjectName("1755");
    grid->addWidget(mode_label, 0, 0);
    mode = new QComboBox(this);
    mode->setObjectName("2683");
    grid->addWidget(mode, 0, 1);
    grid->setColumnStretch(1, 1);
    // One column: the address panel takes the width of the OnCmd panel
    // below it from the column itself, at every width the host gives.
    auto* column = new QVBoxLayout;
    column->setSpacing(0);
    grid->addLayout(column, 1, 1);
    addresses = new DALIDestinationAddressPanel(15, this);
    column->addWidget(addresses);
    column->addSpacing(5);
    on_command = new DALICommandSelectionPanel(std::span<const int>(command_numbers), 0, this);
    on_command->set_title(QStringLiteral("OnCmd"));
    column->addWidget(on_command);
    column->addSpacing(5);
    off_command = new DALICommandSelectionPanel(std::span<const int>(command_numbers), 1, this);
    off_command->set_title(QStringLiteral("OffCmd"));
    column->addWidget(off_command);
    column->addSpacing(7);
    auto* turns = new QVBoxLayout;
    column->addLayout(turns);
    turn_label = new QLabel(QStringLiteral("Action when state is Off and turn is detected:"), this);
    turn_label->setObjectName("2697");
    turns->addWidget(turn_label);
    turn_action_1 = new QCheckBox(QStringLiteral("Send ON AND STEP UP"), this);
    turn_action_1->setObjectName("2054");
    turn_action_2 = new QCheckBox(QStringLiteral("Send DAP(254) on fast right turn"), this);
    turn_action_2->setObjectName("2053");
    micro_steps = new QCheckBox(QStringLiteral("Dimmen mit Mikroschritten"), this);
    micro_steps->setObjectName("2055");
    turns->addWidget(turn_action_1);
    turns->addWidget(turn_action_2);
    turns->addWidget(micro_steps);
    QObject::connect(mode, &QComboBox::currentIndexChanged, this, [this] {
        if (loading_) return;
        update_address_rows();
        notify_modified();
    });
    for (QCheckBox* b : {turn_action_1, turn_action_2})
        QObject::connect(b, &QCheckBox::clicked, this, [this] { notify_modified(); });
}

void DALI_ROT_SettingsPanel::update_device_view() { addresses->set_network_id(network_id_of(get_network())); }

void DALI_ROT_SettingsPanel::update_address_rows()
{
    const std::shared_ptr<CDALIDevice> device = get_device();
    const int variant = device ? get_rotary_variant(*device) : 0;
    const int selected = mode->currentIndex() < 0 ? 0 : mode->currentData().toInt();
    const std::optional<rotary_cells::address_rows> rows = rotary_cells::rows_for(variant, selected);
    if (!rows) return;
    if (rows->count != addresses->row_count()) addresses->set_row_count(rows->count);
    addresses->set_row_labels(rows->labels);
}

void DALI_ROT_SettingsPanel::load_from_settings(int)
{
    DALIROT_DeviceSettings* s = rot_settings(get_device_settings());
    if (!s) return;
    const std::shared_ptr<CDALIDevice> device = selected_device();
    loading_ = true;
    const DALI2MemoryBank bank = s->get_memory_bank(2);
    const int variant = get_rotary_variant(*device);
    const std::vector<rotary_cells::mode_item> items = rotary_cells::mode_items(variant);
    if (items.empty()) {
        mode->setEnabled(false);
    } else {
        mode->setEnabled(true);
        mode->clear();
        for (const rotary_cells::mode_item& item : items) mode->addItem(item.text, item.data);
        mode->setCurrentIndex(mode->findData(int{bank[5].value_or(0)}));
    }
    if (bank.has_values(3, 2) && bank[30] && bank[31])
        addresses->set_address_bytes({bank[3].value(), bank[4].value(), bank[30].value(), bank[31].value()});
    else
        addresses->set_address_bytes({0, 0, 0, 0});
    update_address_rows();
    load_command(on_command, bank, 6);
    load_command(off_command, bank, 8);

    const bool f39 = device_supports_feature(*device, 39);
    const std::optional<uint8_t> turn = cell(bank, 22);
    if (f39) {
        turn_label->setText(text_of(1146, L"Right turn Actions:"));
        turn_action_1->setText(text_of(1144, L"Send ON AND STEP UP command on right turn"));
        turn_action_2->setText(text_of(1145, L"Send DAP(254) on fast right turn"));
        turn_action_2->setVisible(true);
        turn_action_1->setEnabled(turn.has_value());
        turn_action_2->setEnabled(turn.has_value());
        turn_action_1->setChecked(turn && !(*turn & 0x80));
        turn_action_2->setChecked(turn && !(*turn & 0x40));
    } else {
        turn_label->setText(text_of(1142, L"Action when state is Off and turn is detected:"));
        turn_action_1->setText(text_of(1011, L"Send ON AND STEP UP"));
        turn_action_2->setVisible(false);
        turn_action_1->setEnabled(turn.has_value());
        turn_action_1->setChecked(turn && !(*turn & 0x80));
    }
    const std::optional<uint8_t> steps = cell(bank, 32);
    micro_steps->setEnabled(steps.has_value());
    micro_steps->setChecked(steps && !(*steps & 0x80));
    loading_ = false;
    modified = false;
}

bool DALI_ROT_SettingsPanel::store_to_settings(int)
{
    DALIROT_DeviceSettings* s = rot_settings(get_device_settings());
    if (!s) return false;
    const std::shared_ptr<CDALIDevice> device = get_device();
    DALI2MemoryBank bank = s->get_memory_bank(2);
    std::array<uint8_t, 4> bytes{};
    addresses->get_address_bytes(bytes);
    const unsigned address_cells[] = {3, 4, 30, 31};
    for (int row = 0; row < addresses->row_count() && row < 4; ++row) bank[address_cells[row]] = bytes[static_cast<size_t>(row)];
    // Without a mode chosen (a variant that offers none, or a stored mode
    // the variant does not list) the device keeps its own: a 0 in its place
    // would switch the rotary's mode without anyone choosing it.
    if (mode->currentIndex() >= 0) bank[5] = static_cast<uint8_t>(mode->currentData().toInt());
    if (!store_command(on_command, bank, 6, on_missing, this)) return false;
    if (!store_command(off_command, bank, 8, off_missing, this)) return false;
    // The turn actions and the micro-steps are written only where the bank
    // held them: their boxes are disabled otherwise, so what they show was
    // neither read nor chosen.
    if (bank[22]) {
        if (device && device_supports_feature(*device, 39)) {
            bank[22] = static_cast<uint8_t>((turn_action_1->isChecked() ? 0 : 0x80) | (turn_action_2->isChecked() ? 0 : 0x40));
        } else if (turn_action_1->isChecked()) {
            bank[22] = 1;
            bank[23] = 8;  // ON AND STEP UP
        } else {
            bank[22] = 0x80;
        }
    }
    if (bank[32]) bank[32] = micro_steps->isChecked() ? 3 : 0x83;
    s->get_memory_bank(2) = std::move(bank);
    return true;
}

// ---- panel 18 ----

DALI_ROT_NFC_SettingsPanel::DALI_ROT_NFC_SettingsPanel(CommonDeviceMainPage* page, QWidget* parent) : subpage(page, parent)
{
    OnInitDialog();
}

void DALI_ROT_NFC_SettingsPanel::OnInitDialog()
{
    apply_dialog_template(this, {template_id});
    // The address panel at (0, 5), OnCmd and OffCmd 5 below each other; the
    // turn-action group 7 below OffCmd at its x, the micro-step box 14 right
    // of the group and 7 below its top.
    // One column: the address panel takes the OnCmd panel's width from it.
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 5, 0, 0);
    layout->setSpacing(0);
    addresses = new DALIDestinationAddressPanel(15, this);
    layout->addWidget(addresses);
    layout->addSpacing(5);
    on_command = new DALICommandSelectionPanel(std::span<const int>(command_numbers), 0, this);
    on_command->set_title(QStringLiteral("OnCmd"));
    layout->addWidget(on_command);
    layout->addSpacing(5);
    off_command = new DALICommandSelectionPanel(std::span<const int>(command_numbers), 1, this);
    off_command->set_title(QStringLiteral("OffCmd"));
    layout->addWidget(off_command);
    layout->addSpacing(7);
    auto* row = new QHBoxLayout;
    row->setSpacing(0);
    auto* box = new QGroupBox(QStringLiteral("Action when state is Off and turn is detected"), this);
    box->setObjectName("3111");
    auto* box_layout = new QVBoxLayout(box);
    turn_action = new QCheckBox(QStringLiteral("Send ON AND STEP UP"), box);
    turn_action->setObjectName("2052");
    box_layout->addWidget(turn_action);
    row->addWidget(box, 0, Qt::AlignTop);
    row->addSpacing(14);
    auto* steps_column = new QVBoxLayout;
    steps_column->setContentsMargins(0, 7, 0, 0);
    micro_steps = new QCheckBox(QStringLiteral("Dimmen mit Mikroschritten"), this);
    micro_steps->setObjectName("2053");
    steps_column->addWidget(micro_steps);
    steps_column->addStretch(1);
    row->addLayout(steps_column);
    row->addStretch(1);
    layout->addLayout(row);
    layout->addStretch(1);
    QObject::connect(turn_action, &QCheckBox::clicked, this, [this] { notify_modified(); });
    // The full width of the host (width code 12), no control stretched.
    keep_panel_fitted_to_host(*this, 12);
}

void DALI_ROT_NFC_SettingsPanel::update_device_view() { addresses->set_network_id(network_id_of(get_network())); }

void DALI_ROT_NFC_SettingsPanel::update_address_rows(uint8_t operating_mode)
{
    const int rows = operating_mode == 0xA5 ? 3 : 4;
    if (rows != addresses->row_count()) addresses->set_row_count(rows);
    addresses->set_row_labels({QStringLiteral("Address 0:"), QStringLiteral("Address 1:"), QStringLiteral("Address 2:"),
                               QStringLiteral("Address 3:")});
}

void DALI_ROT_NFC_SettingsPanel::load_from_settings(int)
{
    DALIROT_DeviceSettings* s = rot_settings(get_device_settings());
    if (!s) return;
    loading_ = true;
    const DALI2MemoryBank bank = s->get_memory_bank(3);
    if (bank.has_values(3, 4))
        addresses->set_address_bytes({bank[3].value(), bank[4].value(), bank[5].value(), bank[6].value()});
    else
        addresses->set_address_bytes({0, 0, 0, 0});
    update_address_rows(s->parameters.cells[BaseDALI2ControlDeviceSettings::operating_mode_cell].value_or(0));
    load_command(on_command, bank, 10);
    load_command(off_command, bank, 12);
    const bool turn_known = bank[14] && bank[15];
    turn_action->setEnabled(turn_known);
    turn_action->setChecked(turn_known && !(bank[14].value() & 0x80));
    const std::optional<uint8_t> steps = cell(bank, 7);
    micro_steps->setEnabled(steps.has_value());
    micro_steps->setChecked(!steps || !(*steps & 0x80));
    loading_ = false;
    modified = false;
}

bool DALI_ROT_NFC_SettingsPanel::store_to_settings(int)
{
    DALIROT_DeviceSettings* s = rot_settings(get_device_settings());
    if (!s) return false;
    DALI2MemoryBank bank = s->get_memory_bank(3);
    std::array<uint8_t, 4> bytes{};
    addresses->get_address_bytes(bytes);
    for (int row = 0; row < addresses->row_count() && row < 4; ++row)
        bank[3 + static_cast<unsigned>(row)] = bytes[static_cast<size_t>(row)];
    if (!store_command(on_command, bank, 10, on_missing, this)) return false;
    if (!store_command(off_command, bank, 12, off_missing, this)) return false;
    // As the micro-steps below: a turn action the bank did not hold (its box
    // disabled) is left as it is.
    if (bank[14] && bank[15]) {
        bank[14] = uint8_t{turn_action->isChecked() ? uint8_t{1} : uint8_t{0x80}};
        if (turn_action->isChecked()) bank[15] = 8;  // ON AND STEP UP
    }
    // A cell 7 the device never gave is left unknown (its box is disabled and
    // checked only as a stand-in): writing 0 would send the device a value
    // nobody read or chose, and its other bits are the device's own.
    if (const optional_byte old = bank[7])
        bank[7] = static_cast<uint8_t>(micro_steps->isChecked() ? (old.value() & 0x7F) : (old.value() | 0x80));
    s->get_memory_bank(3) = std::move(bank);
    return true;
}

void install_rotary_settings_panels()
{
    DALI_ROT_SettingsPanel::register_factory();
    DALI_ROT_NFC_SettingsPanel::register_factory();
}
