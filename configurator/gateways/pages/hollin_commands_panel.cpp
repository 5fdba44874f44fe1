/*
 * Builds the destination chooser and the command tab, and carries a click through to the gateway.
 * A click makes a 16-bit frame from a slider, button or scene; send_through_gateway reads the
 * destination controls at that moment and puts the address into the frame, and the replaceable
 * send function passes it on in a worker job. The chooser remembers the group and short address
 * apart from the combo box, because that box is emptied and refilled when the address kind
 * changes. The action panel's arrays are indexed by the setting and button enums, so their tables
 * must keep the enum order.
 */
#include "configurator/gateways/pages/hollin_commands_panel.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QVBoxLayout>

#include "configurator/gateways/hollin_network.h"
#include "configurator/gateways/pages/hollin_bus_job.h"
#include "configurator/gateways/pages/hollin_io_token.h"

// ------------------------------------------------------------- destination

DALIHollinDestinationSelectPanel::DALIHollinDestinationSelectPanel(QWidget* parent) : QWidget(parent)
{
    auto* layout = new QGridLayout(this);
    lines_ = new QRadioButton("DALI Lines", this);
    zone_ = new QRadioButton("DALI Zone", this);
    layout->addWidget(lines_, 0, 0);
    auto* boxes = new QHBoxLayout;
    for (int l = 0; l < 4; ++l) {
        line_boxes_[size_t(l)] = new QCheckBox(QString("Line %1").arg(l), this);
        boxes->addWidget(line_boxes_[size_t(l)]);
    }
    layout->addLayout(boxes, 0, 1);
    kind_ = new QComboBox(this);
    kind_->addItems({"Alle (DALI Broadcast)", "Gruppe", "Einzeladresse"});
    address_ = new QComboBox(this);
    layout->addWidget(kind_, 1, 0);
    layout->addWidget(address_, 1, 1);
    zones_ = new QComboBox(this);
    for (int z = 0; z < 15; ++z) zones_->addItem(QString("Zone %1").arg(z));
    layout->addWidget(zone_, 2, 0);
    layout->addWidget(zones_, 2, 1);
    lines_->setChecked(true);
    connect(lines_, &QRadioButton::toggled, this, &DALIHollinDestinationSelectPanel::apply_destination_rule);
    connect(zone_, &QRadioButton::toggled, this, &DALIHollinDestinationSelectPanel::apply_destination_rule);
    connect(kind_, &QComboBox::currentIndexChanged, this, &DALIHollinDestinationSelectPanel::apply_kind_rule);
    connect(address_, &QComboBox::currentIndexChanged, this, [this](int i) {
        // Refilling the list emits index changes of its own, -1 on clear and 0 on the first item
        // added; taking those would overwrite the remembered group or address.
        if (filling_ || i < 0) return;
        if (kind_->currentIndex() == 1) group_ = i;
        if (kind_->currentIndex() == 2) short_address_ = i;
    });
    apply_kind_rule();
    apply_destination_rule();
}

// Refills the address list for the kind shown, with 16 groups, 64 short addresses or nothing for
// broadcast, then selects the value remembered for that kind.
void DALIHollinDestinationSelectPanel::apply_kind_rule()
{
    filling_ = true;
    address_->clear();
    const int kind = kind_->currentIndex();
    if (kind == 1)
        for (int g = 0; g < 16; ++g) address_->addItem(QString("(G%1)").arg(g));
    if (kind == 2)
        for (int a = 0; a < 64; ++a) address_->addItem(QString("(A%1)").arg(a));
    const int remembered = kind == 1 ? group_ : short_address_;
    if (kind != 0 && remembered >= 0) address_->setCurrentIndex(remembered);
    address_->setEnabled(kind != 0 && lines_->isChecked());
    filling_ = false;
}

void DALIHollinDestinationSelectPanel::apply_destination_rule()
{
    const bool lines = lines_->isChecked();
    for (QCheckBox* b : line_boxes_) b->setEnabled(lines);
    kind_->setEnabled(lines);
    address_->setEnabled(lines && kind_->currentIndex() != 0);
    zones_->setEnabled(!lines && zone_->isChecked());
}

void DALIHollinDestinationSelectPanel::set_zone_enabled(bool on)
{
    // A checked zone button would still count in choice() after being disabled, so the selection
    // moves to the lines first; the two radio buttons share a parent and exclude each other.
    if (!on && zone_->isChecked()) lines_->setChecked(true);
    zone_->setEnabled(on);
    apply_destination_rule();
}

hollin_destination_choice DALIHollinDestinationSelectPanel::choice() const
{
    hollin_destination_choice c;
    c.lines = lines_->isChecked();
    c.zone = zone_->isChecked();
    c.line_bits = 0;
    for (int l = 0; l < 4; ++l)
        if (line_boxes_[size_t(l)]->isChecked()) c.line_bits |= uint8_t(1 << l);
    c.zone_index = zones_->currentIndex();
    c.kind = kind_->currentIndex() == 1 ? hollin_address_kind::group
             : kind_->currentIndex() == 2 ? hollin_address_kind::single
                                          : hollin_address_kind::all;
    c.group = group_;
    c.address = short_address_;
    return c;
}

// For lines the zone list keeps its index, and for a zone the line boxes keep their ticks. The
// remembered group and address are both replaced; the one that address_byte does not name returns
// to 0.
void DALIHollinDestinationSelectPanel::set_destination(uint8_t selector, uint8_t address_byte)
{
    const hollin_destination_choice c = hollin_choice_of_destination(selector, address_byte);
    if (c.lines) {
        lines_->setChecked(true);
        for (int l = 0; l < 4; ++l) line_boxes_[size_t(l)]->setChecked(c.line_bits >> l & 1);
    } else {
        zone_->setChecked(true);
        zones_->setCurrentIndex(c.zone_index);
    }
    // Set before the kind, because the kind's change signal refills the address list from these
    // two.
    group_ = c.group;
    short_address_ = c.address;
    kind_->setCurrentIndex(c.kind == hollin_address_kind::group ? 1 : c.kind == hollin_address_kind::single ? 2 : 0);
    // The signal comes just when the kind's index really changes, so the list is refilled here as
    // well; otherwise going from group 3 to group 5 would leave the old entry showing.
    apply_kind_rule();
    apply_destination_rule();
}

// ------------------------------------------------------------------ commands

DALIHollinActionPanel::DALIHollinActionPanel(QWidget* parent) : QWidget(parent)
{
    using namespace hollin_command;
    auto* layout = new QVBoxLayout(this);
    auto* where = new QGroupBox("Commands Destination", this);
    auto* where_layout = new QVBoxLayout(where);
    destination_ = new DALIHollinDestinationSelectPanel(where);
    where_layout->addWidget(destination_);
    layout->addWidget(where);

    auto* config = new QGroupBox("Config Control Gear", this);
    auto* grid = new QGridLayout(config);
    struct slider_row {
        const char* name;
        int low, high, start;
    };
    // In the order of the setting enum, since row i is turned into setting(i) below.
    static constexpr slider_row rows[7] = {{"Actual Level", 0, 255, 0},      {"MIN Level", 1, 254, 1},
                                           {"MAX Level", 1, 254, 254},       {"Power On Level", 0, 255, 254},
                                           {"System Fail Level", 0, 255, 254}, {"Fade Time", 0, 15, 0},
                                           {"Fade Rate", 0, 15, 7}};
    for (int i = 0; i < 7; ++i) {
        const auto s = setting(i);
        grid->addWidget(new QLabel(rows[i].name, config), i, 0);
        sliders_[size_t(i)] = new QSlider(Qt::Horizontal, config);
        sliders_[size_t(i)]->setRange(rows[i].low, rows[i].high);
        sliders_[size_t(i)]->setValue(rows[i].start);
        values_[size_t(i)] = new QLineEdit(config);
        values_[size_t(i)]->setReadOnly(true);
        units_[size_t(i)] = new QLabel(config);
        set_buttons_[size_t(i)] = new QPushButton("Set", config);
        grid->addWidget(sliders_[size_t(i)], i, 1);
        grid->addWidget(values_[size_t(i)], i, 2);
        grid->addWidget(units_[size_t(i)], i, 3);
        grid->addWidget(set_buttons_[size_t(i)], i, 4);
        // Connected after the start value is set, so the texts are first written by
        // show_all_values at the end.
        connect(sliders_[size_t(i)], &QSlider::valueChanged, this, [this, s] { show_value(s); });
        connect(set_buttons_[size_t(i)], &QPushButton::clicked, this,
                [this, s] { send_through_gateway(hollin_setting_frame(s, sliders_[size_t(s)]->value())); });
    }
    no_dimensions_ = new QCheckBox("No dimensions", config);
    grid->addWidget(no_dimensions_, 7, 0);
    layout->addWidget(config);
    connect(no_dimensions_, &QCheckBox::toggled, this, [this] { show_all_values(); });

    auto* commands = new QGridLayout;
    static constexpr const char* names[9] = {"Off",       "Min",           "Max",
                                             "Up",        "Down",          "Step Up",
                                             "Step Down", "On and Step Up", "Step Down and Off"};
    for (int b = 0; b < 9; ++b) {
        buttons_[size_t(b)] = new QPushButton(names[b], this);
        // Five to a row: button 5, Step Up, starts the second row, and the scene controls take the
        // third.
        commands->addWidget(buttons_[size_t(b)], b / 5, b % 5);
        connect(buttons_[size_t(b)], &QPushButton::clicked, this,
                [this, b] { send_through_gateway(hollin_button_frame(button(b))); });
    }
    scene_ = new QComboBox(this);
    for (int s = 0; s < 16; ++s) scene_->addItem(QString("Szene %1").arg(s));
    recall_ = new QPushButton("Recall", this);
    commands->addWidget(scene_, 2, 0, 1, 2);
    commands->addWidget(recall_, 2, 2);
    layout->addLayout(commands);
    connect(recall_, &QPushButton::clicked, this, [this] {
        if (scene_->currentIndex() >= 0) send_through_gateway(hollin_scene_frame(scene_->currentIndex()));
    });

    // The job may capture by reference because hollin_run_job returns after the worker has ended.
    // The result stays -1 when the bus token is not obtained.
    send = [this](DALIHollin& gateway, uint8_t selector, const dali16_bit_frame& frame) {
        int result = -1;
        hollin_run_job(&gateway, L"Sending", [&] {
            io_token token(gateway.bus_interface);
            if (!token.held()) return hollin_dialog_outcome{false, {}};
            // Set while the token is held and before the send, because the frame's destination is
            // taken from this member.
            gateway.line = selector;
            result = gateway.send_frame(frame);
            return hollin_dialog_outcome{result >= 0, {}};
        }, 0, this);
        return result;
    };
    show_all_values();
}

void DALIHollinActionPanel::reset()
{
    // With no scene selected, Recall sends nothing until the user picks one.
    scene_->setCurrentIndex(-1);
    static constexpr int starts[7] = {0, 1, 254, 254, 254, 0, 7};
    for (int i = 0; i < 7; ++i) sliders_[size_t(i)]->setValue(starts[i]);
    // A slider already at its start value emits no change, so the texts are written here in any
    // case.
    show_all_values();
}

void DALIHollinActionPanel::show_value(hollin_command::setting s)
{
    values_[size_t(s)]->setText(
        QString::fromStdWString(hollin_setting_text(s, sliders_[size_t(s)]->value(), no_dimensions_->isChecked())));
}

void DALIHollinActionPanel::show_all_values()
{
    const bool plain = no_dimensions_->isChecked();
    for (int i = 0; i < 7; ++i) {
        show_value(hollin_command::setting(i));
        // Rows 0 to 4 are levels, 5 is the fade time and 6 the fade rate; plain numbers carry no
        // unit.
        units_[size_t(i)]->setText(plain ? QString() : i < 5 ? QString("%") : i == 5 ? QString("s") : QString("st/s"));
    }
}

// Returns false for a frame that is not 16-bit, for a zone destination without a selection, or
// when no gateway or send function is set. True means that the frame was handed to send.
bool DALIHollinActionPanel::send_through_gateway(const dali16_bit_frame& frame)
{
    if (frame.get_frame_kind() != frame_kind::dali16) return false;
    const auto destination = hollin_command_destination(destination_->choice());
    if (!destination || !gateway_ || !send) return false;
    send(*gateway_, destination->selector, hollin_address_frame(frame, destination->address_byte));
    return true;
}
