/*
 * Builds the form for one DALI 16-bit command and ties its controls to dali_commands_panel_model.
 * A user action changes the model through one of the handlers connected in the constructor, and
 * show_model then writes the resulting state back into the controls. While it does so, showing_ is
 * true and the combo, slider and check box handlers ignore the signals caused by the update.
 * Frames from the host take the same way through set_frame or set_frames. The command list depends
 * on the device type, so it has to be rebuilt before show_model looks up the command in it.
 */
#include "configurator/app/dali_commands_panel.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCompleter>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QSignalBlocker>
#include <QSlider>

#include "configurator/addressing/address_combos.h"
#include "configurator/addressing/addressing_wizard.h"

namespace {

QString q(const std::wstring& s) { return QString::fromStdWString(s); }

// Clicking the label flips the radix of the data field.
class radix_label_widget : public QLabel {
public:
    using QLabel::QLabel;
    // A plain callback in place of a Qt signal, so the class needs no Q_OBJECT; an empty one makes
    // a click do nothing.
    std::function<void()> clicked;

protected:
    void mouseReleaseEvent(QMouseEvent*) override
    {
        if (clicked) clicked();
    }
};

// Adapts the panel to the editor interface by passing calls through. The panel is owned by its Qt
// parent and the adapter holds a bare pointer, so the adapter must not be used once that parent is
// destroyed.
class panel_editor : public dali16_command_editor {
public:
    panel_editor(QWidget* parent, int32_t frame) : panel_(new dali_commands_panel(parent, frame)) {}
    QWidget* widget() override { return panel_; }
    void set_frames(const std::vector<int32_t>& frames) override { panel_->set_frames(frames); }
    void get_frames(std::vector<int32_t>& frames, bool& repeat) override { panel_->get_frames(frames, repeat); }

private:
    dali_commands_panel* panel_;
};

}  // namespace

dali_commands_panel::dali_commands_panel(QWidget* parent, int frame) : QWidget(parent)
{
    setObjectName("dali_commands_panel");
    model.frame = frame;
    auto* grid = new QGridLayout(this);
    int row = 0;
    address_label = new QLabel("&Adresse:", this);
    kind_combo = new QComboBox(this);
    kind_combo->setObjectName("address_kind");
    // The order must match address_choice, because the handler casts the combo index straight to
    // that enum: index 2, "Gruppe", becomes group.
    for (const char* k : {"Alle (DALI Broadcast)", "Alle (nicht adressiert)", "Gruppe", "Einzeladresse"})
        kind_combo->addItem(QString::fromUtf8(k));
    number_combo = new QComboBox(this);
    number_combo->setObjectName("address_number");
    address_label->setBuddy(kind_combo);
    grid->addWidget(address_label, row, 0);
    grid->addWidget(kind_combo, row, 1);
    grid->addWidget(number_combo, row++, 2);

    auto* type_label = new QLabel("Device &Type:", this);
    device_type_combo = new QComboBox(this);
    device_type_combo->setObjectName("device_type");
    for (const auto& [text, type] : dali_commands_panel_model::device_types()) device_type_combo->addItem(q(text), type);
    type_label->setBuddy(device_type_combo);
    grid->addWidget(type_label, row, 0);
    grid->addWidget(device_type_combo, row++, 1, 1, 2);

    auto* command_label = new QLabel("&Befehl (dez):", this);
    command_number = new QLineEdit(this);
    command_number->setObjectName("command_number");
    command_number->setMaximumWidth(60);
    command_combo = new QComboBox(this);
    command_combo->setObjectName("command_list");
    // Must come before the completer() calls below, since a combo box that is not editable has no
    // completer.
    command_combo->setEditable(true);
    // Text typed to search the list is not added to it as a new entry when Enter is pressed.
    command_combo->setInsertPolicy(QComboBox::NoInsert);
    command_combo->completer()->setCompletionMode(QCompleter::PopupCompletion);
    command_combo->completer()->setFilterMode(Qt::MatchContains);
    command_label->setBuddy(command_number);
    grid->addWidget(command_label, row, 0);
    grid->addWidget(command_number, row, 1);
    grid->addWidget(command_combo, row++, 2);

    data_label = new QLabel("&Daten:", this);
    load_dtr = new QCheckBox("load &DTR", this);
    load_dtr->setObjectName("load_dtr");
    data_edit = new QLineEdit(this);
    data_edit->setObjectName("data");
    data_edit->setMaximumWidth(60);
    // Held in a local of the derived type, because clicked is assigned further down and cannot be
    // reached through the QLabel member.
    auto* radix = new radix_label_widget("hex", this);
    radix->setObjectName("radix");
    radix_label = radix;
    data_label->setBuddy(data_edit);
    grid->addWidget(data_label, row, 0);
    // Shares the grid cell with data_label. control_layout shows at most one of the two: the label
    // for a command with its own data byte, the box for one that reads DTR0.
    grid->addWidget(load_dtr, row, 0);
    auto* data_row = new QHBoxLayout;
    data_row->addWidget(data_edit);
    data_row->addWidget(radix_label);
    data_row->addStretch();
    grid->addLayout(data_row, row++, 1, 1, 2);

    level_slider = new QSlider(Qt::Horizontal, this);
    level_slider->setObjectName("level");
    level_slider->setRange(0, 255);
    level_text = new QLabel(this);
    level_text->setObjectName("level_text");
    grid->addWidget(level_slider, row, 1);
    grid->addWidget(level_text, row++, 2);

    repeat = new QCheckBox("autom. Befehls&wiederholung", this);
    repeat->setObjectName("repeat");
    grid->addWidget(repeat, row++, 0, 1, 3);
    auto* frame_label = new QLabel("&Frame (hex):", this);
    frame_edit = new QLineEdit(this);
    frame_edit->setObjectName("frame");
    frame_edit->setMaximumWidth(80);
    frame_label->setBuddy(frame_edit);
    grid->addWidget(frame_label, row, 0);
    grid->addWidget(frame_edit, row++, 1);

    // Connected after the combo is filled, because adding the first entry already moves the
    // current index from -1 to 0 and would run the handler.
    connect(kind_combo, &QComboBox::currentIndexChanged, this, [this](int index) {
        if (showing_) return;
        if (index < 0) return;
        model.choose_address(static_cast<dali_commands_panel_model::address_choice>(index));
        show_model();
    });
    connect(number_combo, &QComboBox::currentIndexChanged, this, [this](int index) {
        if (showing_ || index < 0) return;
        // Passes the kind unchanged and the number from the item data, so the model stores it as
        // the last group or last short address.
        model.choose_address(model.kind, number_combo->itemData(index).toInt());
        show_model();
    });
    connect(device_type_combo, &QComboBox::currentIndexChanged, this, [this](int index) {
        if (showing_ || index < 0) return;
        model.choose_device_type(device_type_combo->itemData(index).toInt());
        // Commands 224 to 255 differ by device type, so the list is replaced before show_model
        // searches it for the current number.
        rebuild_command_list();
        show_model();
    });
    connect(command_combo, &QComboBox::currentIndexChanged, this, [this] {
        if (!showing_) command_chosen();
    });
    // An entry taken from the auto-complete list: the text is looked up exactly.
    connect(command_combo, &QComboBox::textActivated, this, [this](const QString& text) {
        const int at = command_combo->findText(text, Qt::MatchExactly);
        if (at < 0) return;
        {
            // Blocked so that moving the index does not run command_chosen through
            // currentIndexChanged in addition to the call below.
            const QSignalBlocker block(command_combo);
            command_combo->setCurrentIndex(at);
        }
        command_chosen();
    });
    // textEdited reports typing but not setText, so the line edit handlers need no showing_ check.
    connect(command_number, &QLineEdit::textEdited, this, [this](const QString& text) {
        bool ok = false;
        const int n = text.toInt(&ok, 10);
        if (!ok) return;
        // A number that is not in the list, such as 300, clears the selection and leaves the frame
        // as it was. Returning without show_model keeps the typed digits in place so the user can
        // go on.
        if (command_combo->findData(n) < 0) {
            model.command = -1;
            const QSignalBlocker block(command_combo);
            command_combo->setCurrentIndex(-1);
            return;
        }
        model.choose_command(n);
        show_model();
    });
    connect(data_edit, &QLineEdit::textEdited, this, [this](const QString& text) {
        // Text that does not parse, such as an emptied field, leaves the model and the other
        // controls unchanged.
        if (model.read_data_text(text.toStdWString())) show_model();
    });
    connect(level_slider, &QSlider::valueChanged, this, [this](int v) {
        if (showing_) return;
        model.set_level(v);
        show_model();
    });
    connect(load_dtr, &QCheckBox::toggled, this, [this](bool on) {
        if (showing_) return;
        model.load_dtr = on;
        // Refreshes the view because the data field is enabled by this box when the command reads
        // DTR0.
        show_model();
    });
    connect(repeat, &QCheckBox::toggled, this, [this](bool on) {
        // No refresh is needed: repeat does not alter the frame, it makes get_frames append it a
        // second time.
        if (!showing_) model.repeat = on;
    });
    connect(frame_edit, &QLineEdit::textEdited, this, [this](const QString& text) {
        model.set_frame_text(text.toStdWString());
        show_model();
    });
    radix->clicked = [this] {
        model.flip_radix();
        show_model();
    };

    // The list must exist before set_frame, whose show_model call selects the decoded command by
    // its number.
    rebuild_command_list();
    set_frame(frame);
}

void dali_commands_panel::rebuild_command_list()
{
    const QSignalBlocker block(command_combo);
    command_combo->clear();
    for (const auto& entry : dali_commands_panel_model::command_list(model.device_type))
        command_combo->addItem(q(entry.text), entry.number);
}

// Refills the numbers for the current address kind and selects the one last used with it. Both
// broadcast kinds leave the combo empty. Signals are blocked because clearing and filling move the
// current index.
void dali_commands_panel::rebuild_number_combo()
{
    const QSignalBlocker block(number_combo);
    number_combo->clear();
    if (model.kind == dali_commands_panel_model::group) {
        dali_utilities::fill_group_addresses(nullptr, *number_combo);
        number_combo->setCurrentIndex(number_combo->findData(model.last_group));
    } else if (model.kind == dali_commands_panel_model::short_address) {
        dali_utilities::fill_dali_dev_addresses(nullptr, *number_combo);
        number_combo->setCurrentIndex(number_combo->findData(model.last_short_address));
    }
}

// Takes the command from the item data of the selected entry, not from its text. With no selection
// the model keeps its command.
void dali_commands_panel::command_chosen()
{
    const int index = command_combo->currentIndex();
    if (index < 0) return;
    model.choose_command(command_combo->itemData(index).toInt());
    show_model();
}

void dali_commands_panel::show_model()
{
    showing_ = true;
    const auto layout = model.control_layout();
    // An index of -1, for no command or one missing from the list, clears the selection.
    const int at = model.command >= 0 ? command_combo->findData(model.command) : -1;
    command_combo->setCurrentIndex(at);
    // A line edit that has the focus is not rewritten, here and for data and frame below, as that
    // would replace what the user is typing and move the cursor.
    if (!command_number->hasFocus()) command_number->setText(model.command >= 0 ? QString::number(model.command) : QString());
    device_type_combo->setCurrentIndex(device_type_combo->findData(model.device_type));
    for (QWidget* w : std::initializer_list<QWidget*>{address_label, kind_combo, number_combo})
        w->setEnabled(layout.address_enabled);
    if (layout.address_enabled) {
        kind_combo->setCurrentIndex(static_cast<int>(model.kind));
        // Runs after the kind is shown and before the enabling below, which leaves the number
        // combo usable for groups and short addresses alone.
        rebuild_number_combo();
        number_combo->setEnabled(model.kind == dali_commands_panel_model::group ||
                                 model.kind == dali_commands_panel_model::short_address);
    } else {
        kind_combo->setCurrentIndex(-1);
        number_combo->clear();
    }
    data_edit->setVisible(layout.data_shown);
    radix_label->setVisible(layout.data_shown);
    data_edit->setEnabled(layout.data_enabled);
    radix_label->setEnabled(layout.data_enabled);
    data_label->setVisible(layout.data_label_shown);
    load_dtr->setVisible(layout.dtr_box_shown);
    load_dtr->setChecked(model.load_dtr);
    if (!data_edit->hasFocus()) data_edit->setText(q(model.data_text()));
    radix_label->setText(model.hexadecimal ? "hex" : "dez");
    level_slider->setVisible(layout.level_shown);
    level_text->setVisible(layout.level_shown);
    if (layout.level_shown) {
        // At 255 the slider stays where it is and level_text shows MASK instead of a percentage.
        if (model.data <= 254) level_slider->setValue(model.data);
        level_text->setText(q(model.level_text()));
    }
    repeat->setChecked(model.repeat);
    // Shown as four upper-case hex digits with leading zeros, so 0x5A0 reads 05A0. An 8-bit frame
    // is a negative int and is not written to this field.
    if (!frame_edit->hasFocus() && model.frame >= 0)
        frame_edit->setText(QString("%1").arg(model.frame, 4, 16, QChar('0')).toUpper());
    showing_ = false;
}

// Needs no new command list, since decoding a single frame does not change the device type.
void dali_commands_panel::set_frame(int frame)
{
    model.set_frame(frame);
    show_model();
}

void dali_commands_panel::set_frames(const std::vector<int>& frames)
{
    // Remembered because an ENABLE DEVICE TYPE entry among the frames can change the type, and the
    // list must then be rebuilt before the command is looked up.
    const int type = model.device_type;
    model.set_frames(frames);
    if (model.device_type != type) rebuild_command_list();
    show_model();
}

void dali_commands_panel::get_frames(std::vector<int>& frames, bool& repeat_out) { model.get_frames(frames, repeat_out); }

void dali_commands_panel::show_panel(bool show)
{
    setVisible(show);
    if (show) kind_combo->setFocus();
}

// Replaces the current factory, so it has to run before the host asks for an editor. Each call of
// the factory makes a new adapter with its own panel.
void install_dali_commands_panel()
{
    dali16_command_editor_factory() = [](QWidget* parent, int32_t frame) -> std::unique_ptr<dali16_command_editor> {
        return std::make_unique<panel_editor>(parent, frame);
    };
}
