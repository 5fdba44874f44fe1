/*
 * Builds a modal dialog that edits the 16 scenes of a DALI network and moves them between an
 * in-memory table, XML files and the gear. Sliders, edit fields and colour pickers all write into
 * that one table, then refresh each other from it; the current mode decides which columns the rows
 * stand for. Reads and stores go through run_transfer, which first quiets the preview and then
 * works under the bus token. The live preview has its own thread: the GUI thread starts a timer,
 * the timer hands over one request, and the worker sends it. Widgets and the table are touched on
 * the GUI thread, while the preview hand-over fields are guarded by preview_mutex_.
 */
#include "configurator/app/scene_config_dialog.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSlider>
#include <QTabBar>
#include <QTimer>
#include <QVBoxLayout>

#include <chrono>
#include <fmt/format.h>

#include "common/text/text.h"
#include "configurator/addressing/address_combos.h"
#include "configurator/bus/bus_interface.h"
#include "configurator/model/dali_network.h"
#include "configurator/pages/framework/bus_work.h"
#include "configurator/ui/colour_pickers.h"
#include "configurator/ui/message_boxes.h"
#include "configurator/ui/picture_control.h"
#include "platform/logging/logger.h"

namespace {

// Names the holder of the bus's I/O token during a read or store. A preview that cannot get the
// token logs the name of whoever holds it.
constexpr const char* operation_name = "Scenes configuration";
constexpr const char* preview_operation_name = "Scene preview";
// Must stay well below the three seconds run_transfer waits for a preview in flight, since the
// worker may spend this whole time waiting for the token before it sends a frame.
constexpr auto preview_token_wait = std::chrono::milliseconds(1000);

QString q(const std::wstring& s) { return QString::fromStdWString(s); }

// A swatch that tells its owner when it is clicked.
class scene_swatch : public CPictureCtrl {
public:
    using CPictureCtrl::CPictureCtrl;
    std::function<void()> clicked;

protected:
    void mouseReleaseEvent(QMouseEvent* e) override
    {
        // A release outside the swatch does nothing, so a press can be taken back by dragging
        // away. An unset callback is allowed and ignored.
        if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint()) && clicked) clicked();
    }
};

class clickable_label : public QLabel {
public:
    using QLabel::QLabel;
    std::function<void()> clicked;

protected:
    void mouseReleaseEvent(QMouseEvent* e) override
    {
        if (e->button() == Qt::LeftButton && clicked) clicked();
    }
};

// Turns the selector's arc power address into the byte that scene_config_memory keeps and
// from_selector_byte reads. Short address 5 arrives as 0x0A and becomes 0x0B, which is 2 * 5 + 1;
// a negative value, meaning no usable selection, becomes 0xFF and so broadcast.
uint8_t selector_byte_of(int arc_byte)
{
    if (arc_byte < 0) return 0xFF;
    return static_cast<uint8_t>(arc_byte | 1);
}

}  // namespace

// Builds the widgets in an order that matters: signals are connected only once their handlers can
// cope with what exists, and the remembered state is shown at the very end, when every row, button
// and the preview timer is there. memory_ comes from scene_config_remembered(), whose state
// outlives the dialog.
SceneConfigDialog::SceneConfigDialog(std::shared_ptr<CDALINetwork> network, QWidget* parent)
    : QDialog(parent), network_(std::move(network)), memory_(scene_config_remembered())
{
    setObjectName("scene_config_dialog");
    setWindowTitle("Scenes configuration");
    // Returns an empty path when the user cancels, which load_file and save_file take as "do
    // nothing". Only a save name without an extension is completed: "evening" becomes
    // "evening.xml", while "evening.v2" stays as typed.
    prompt_file = [this](bool open) {
        const QString filter = "Scene set(*.xml);;All files (*.*)";
        const QString name = open ? QFileDialog::getOpenFileName(this, QString(), QString(), filter)
                                  : QFileDialog::getSaveFileName(this, QString(), QString(), filter);
        std::filesystem::path path = name.toStdString();
        if (!open && !name.isEmpty() && path.extension().empty()) path += ".xml";
        return name.isEmpty() ? std::filesystem::path() : path;
    };
    // The second button, No, is the default, so pressing Enter by reflex does not confirm a
    // broadcast store.
    ask_yes_no = [this](const std::wstring& text) { return app_message_box(text, MB_YESNO | MB_DEFBUTTON2 | MB_ICONWARNING, 0, this) == IDYES; };
    show_message = [this](const std::wstring& text, bool error) {
        app_message_box(text, MB_OK | (error ? MB_ICONERROR : MB_ICONINFORMATION), 0, this);
    };

    auto* layout = new QVBoxLayout(this);

    // Destination.
    auto* destination_row = new QHBoxLayout;
    destination_row->addWidget(new QLabel("Destination:", this));
    kind_combo = new QComboBox(this);
    kind_combo->setObjectName("destination_kind");
    number_combo = new QComboBox(this);
    number_combo->setObjectName("destination_number");
    destination_row->addWidget(kind_combo);
    destination_row->addWidget(number_combo, 1);
    layout->addLayout(destination_row);
    dali_utilities::init_address_selection(*kind_combo, *number_combo,
                                           allowed_address_kinds::broadcast | allowed_address_kinds::group |
                                               allowed_address_kinds::short_address);
    // Undoes selector_byte_of: bit 0 is cleared to get the arc power form the combos are set from,
    // so 0x0B selects short address 5 again and 0xFF becomes 0xFE, broadcast.
    const uint8_t last = memory_.last_destination;
    dali_utilities::select_address(last == 0xFF ? 0xFE : static_cast<uint8_t>(last & 0xFE), network_, *kind_combo,
                                   *number_combo);
    // Connected after the remembered address is selected, because destination_changed enables the
    // read buttons and those are created further down. The call of update_read_buttons near the
    // end makes up for the signals missed here.
    connect(kind_combo, &QComboBox::currentIndexChanged, this, [this] {
        dali_utilities::on_address_kind_changed(network_, *kind_combo, *number_combo, last_group_, last_address_);
        destination_changed();
    });
    connect(number_combo, &QComboBox::currentIndexChanged, this, [this] { destination_changed(); });

    // Swatches of the 16 scenes.
    auto* swatch_grid = new QGridLayout;
    for (int n = 0; n < 16; ++n) {
        auto* frame = new QWidget(this);
        // select_scene addresses the frame by this name in its style sheet, so both spellings have
        // to change together.
        frame->setObjectName(QString("swatch_frame_%1").arg(n));
        auto* cell = new QVBoxLayout(frame);
        cell->setContentsMargins(3, 3, 3, 3);
        auto* label = new clickable_label(QString::number(n), frame);
        label->setObjectName(QString("scene_label_%1").arg(n));
        label->setAlignment(Qt::AlignCenter);
        // A click on the number only selects the scene; a click on the swatch below also opens the
        // colour picker of the mode.
        label->clicked = [this, n] { select_scene(n, false); };
        auto* swatch = new scene_swatch(frame);
        swatch->setObjectName(QString("swatch_%1").arg(n));
        swatch->swatch_mode = true;
        swatch->setCursor(Qt::PointingHandCursor);
        swatch->setFixedSize(28, 20);
        swatch->clicked = [this, n] { select_scene(n, true); };
        cell->addWidget(label);
        cell->addWidget(swatch, 0, Qt::AlignCenter);
        // Two rows of eight: scene 11 lands in row 1, column 3.
        swatch_grid->addWidget(frame, n / 8, n % 8);
        swatches[static_cast<size_t>(n)] = swatch;
        swatch_frames[static_cast<size_t>(n)] = frame;
    }
    layout->addLayout(swatch_grid);
    selected_label = new QLabel(this);
    selected_label->setObjectName("selected_scene");
    layout->addWidget(selected_label);

    auto* file_row = new QHBoxLayout;
    auto* load = new QPushButton("Load...", this);
    auto* save = new QPushButton("Save..", this);
    auto* clear = new QPushButton("Clear", this);
    load->setObjectName("load_button");
    save->setObjectName("save_button");
    clear->setObjectName("clear_button");
    no_dimensions = new QCheckBox("No dimensions", this);
    no_dimensions->setObjectName("no_dimensions");
    for (QWidget* w : std::initializer_list<QWidget*>{load, save, clear}) file_row->addWidget(w);
    file_row->addStretch();
    file_row->addWidget(no_dimensions);
    layout->addLayout(file_row);
    connect(load, &QPushButton::clicked, this, [this] { load_file(); });
    connect(save, &QPushButton::clicked, this, [this] { save_file(); });
    connect(clear, &QPushButton::clicked, this, [this] { clear_scenes(); });
    // The box is the inverse of with_units. The layout is redone for the unit labels and the edits
    // for their texts; the table holds raw values either way, so nothing in it is converted.
    connect(no_dimensions, &QCheckBox::toggled, this, [this](bool checked) {
        memory_.with_units = !checked;
        apply_mode_layout();
        write_edits();
    });

    tabs = new QTabBar(this);
    tabs->setObjectName("scene_modes");
    // The tab index is cast straight to scene_mode, so the order of the tabs has to follow the
    // numbering of that enum, as do the range and label tables in apply_mode_layout.
    for (const char* t : {"Level only", "DT8 RGBWAF", "DT8 Tc", "DT8 XY"}) tabs->addTab(t);
    layout->addWidget(tabs);
    // Connected after the tabs are added: the first addTab makes that tab current and emits
    // currentChanged, and set_mode would then use rows that are not built yet.
    connect(tabs, &QTabBar::currentChanged, this, [this](int index) { set_mode(static_cast<scene_mode>(index)); });

    auto* grid = new QGridLayout;
    for (int r = 0; r < 7; ++r) {
        row& w = rows[static_cast<size_t>(r)];
        w.label = new QLabel(this);
        w.slider = new QSlider(Qt::Horizontal, this);
        w.slider->setObjectName(QString("slider_%1").arg(r));
        w.slider->setMinimumWidth(200);
        w.edit = new QLineEdit(this);
        w.edit->setObjectName(QString("edit_%1").arg(r));
        w.edit->setMaximumWidth(80);
        w.unit = new QLabel(this);
        grid->addWidget(w.label, r, 0);
        grid->addWidget(w.slider, r, 1);
        grid->addWidget(w.edit, r, 2);
        grid->addWidget(w.unit, r, 3);
        // writing_ tells changes made by the program from those of the user. Without the test,
        // setting a range or a value from code would be written back into the table.
        connect(w.slider, &QSlider::valueChanged, this, [this, r](int v) {
            if (!writing_) slider_moved(r, v);
        });
        // textEdited, unlike textChanged, is emitted for typing and not for setText, so
        // write_edits does not come back through edit_changed.
        connect(w.edit, &QLineEdit::textEdited, this, [this, r] { edit_changed(r); });
    }
    // The second and third rows stay blank here because their meaning changes with the mode;
    // apply_mode_layout labels them.
    const char* fixed_labels[7] = {"Act ", "", "", "B ", "W ", "A ", "F "};
    for (int r = 0; r < 7; ++r) rows[static_cast<size_t>(r)].label->setText(fixed_labels[r]);
    layout->addLayout(grid);

    auto* bus_row = new QHBoxLayout;
    read_selected = new QPushButton("Read Selected Scene", this);
    store_selected = new QPushButton("Store Selected Scene", this);
    read_all = new QPushButton("Read all Scenes", this);
    store_all = new QPushButton("Store all Scenes", this);
    read_selected->setObjectName("read_selected");
    store_selected->setObjectName("store_selected");
    read_all->setObjectName("read_all");
    store_all->setObjectName("store_all");
    for (QPushButton* b : {read_selected, store_selected, read_all, store_all}) bus_row->addWidget(b);
    layout->addLayout(bus_row);
    connect(read_selected, &QPushButton::clicked, this, [this] { read_selected_scene(); });
    connect(store_selected, &QPushButton::clicked, this, [this] { store_selected_scene(); });
    connect(read_all, &QPushButton::clicked, this, [this] { read_all_scenes(); });
    connect(store_all, &QPushButton::clicked, this, [this] { store_all_scenes(); });

    auto* bottom = new QHBoxLayout;
    preview = new QCheckBox("Preview scenes", this);
    preview->setObjectName("preview");
    bottom->addWidget(preview);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
    bottom->addWidget(buttons);
    layout->addLayout(bottom);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    // Switching off need not stop the timer, since preview_now tests preview_on when it fires. A
    // request already handed to the worker is still sent.
    connect(preview, &QCheckBox::toggled, this, [this](bool on) {
        memory_.preview_on = on;
        if (on) restart_preview(5);
    });

    preview_timer = new QTimer(this);
    preview_timer->setSingleShot(true);
    connect(preview_timer, &QTimer::timeout, this, [this] { preview_now(); });
    // The worker uses network_ and the preview fields of this object, so it must not outlive them;
    // the destructor joins it.
    preview_thread_ = std::thread([this] { preview_worker(); });

    update_read_buttons();
    // Needs preview_timer to exist: with the preview remembered as on, selecting the scene starts
    // the timer, and the scene is previewed as soon as the dialog opens.
    select_scene(memory_.selected_scene);
    refresh_all();
}

SceneConfigDialog::~SceneConfigDialog()
{
    // The combos are still alive here, as child widgets are deleted by the QWidget base
    // destructor, which runs after this body.
    memory_.last_destination = selector_byte_of(
        dali_utilities::get_selected_address_byte(*kind_combo, *number_combo));
    {
        // The flag is set under the mutex so that the worker cannot test it, miss the notification
        // and then sleep for good. A request still pending is dropped, because the worker looks at
        // the flag first; frames already being sent are waited for in join.
        std::lock_guard guard(preview_mutex_);
        preview_stop_ = true;
    }
    preview_wake_.notify_all();
    preview_thread_.join();
}

// Worked out anew from the combos on each call, so it belongs on the GUI thread; transfers and
// previews take a copy with them.
scene_destination SceneConfigDialog::destination() const
{
    return scene_destination::from_selector_byte(
        selector_byte_of(dali_utilities::get_selected_address_byte(*kind_combo, *number_combo)));
}

// Reading needs exactly one gear to answer. In a group or broadcast several would answer at once,
// so both read buttons are disabled there.
void SceneConfigDialog::update_read_buttons()
{
    const bool single = destination().is_short_address();
    read_selected->setEnabled(single);
    read_all->setEnabled(single);
}

void SceneConfigDialog::destination_changed()
{
    update_read_buttons();
    if (memory_.preview_on) restart_preview(5);
}

// ---- showing ----

void SceneConfigDialog::refresh_all()
{
    {
        // The boxes are only being brought in line with memory_. Unblocked, their toggled handlers
        // would redraw the rows again and start a preview.
        const QSignalBlocker a(no_dimensions), b(preview);
        no_dimensions->setChecked(!memory_.with_units);
        preview->setChecked(memory_.preview_on);
    }
    apply_mode_layout();
    write_edits();
    repaint_swatches();
}

// Fits the seven rows to the mode and units, then sets the sliders from the table. The edit texts
// are not touched, so callers follow it with write_edits.
void SceneConfigDialog::apply_mode_layout()
{
    const int m = static_cast<int>(mode_);
    // Rows are used from the top without gaps: level alone, level and Tc, level with x and y, or
    // level and six colour channels.
    const int shown = mode_ == scene_mode::level_only ? 1 : mode_ == scene_mode::tc ? 2 : mode_ == scene_mode::xy ? 3 : 7;
    const bool units = memory_.with_units;
    struct range {
        int low, high;
    };
    // Indexed by the mode's number and meant for rows[1] and rows[2], the second and third rows.
    // The third entry is the Tc slider scale, and the 0 to 1000 of the last one are thousandths of
    // a coordinate.
    const range row2[4] = {{0, 255}, {0, 255}, {49, 10000}, {0, 1000}};
    const range row3[4] = {{0, 255}, {0, 255}, {0, 255}, {0, 1000}};
    const char* row2_label[4] = {"", "R ", "Tc ", "X "};
    const char* row3_label[4] = {"", "G ", "", "Y "};
    // Must be set before the ranges change. Going from x = 700 to a 0 to 255 channel makes the
    // slider clamp itself to 255 and emit valueChanged; unguarded, slider_moved would store that
    // 255 as the red of the selected scene.
    writing_ = true;
    rows[0].slider->setRange(0, 255);
    rows[1].slider->setRange(row2[m].low, row2[m].high);
    rows[2].slider->setRange(row3[m].low, row3[m].high);
    for (size_t r = 3; r < 7; ++r) rows[r].slider->setRange(0, 255);
    rows[1].label->setText(row2_label[m]);
    rows[2].label->setText(row3_label[m]);
    for (int r = 0; r < 7; ++r) {
        row& w = rows[static_cast<size_t>(r)];
        const bool visible = r < shown;
        for (QWidget* c : std::initializer_list<QWidget*>{w.label, w.slider, w.edit, w.unit}) c->setVisible(visible);
        QString unit;
        if (units) {
            if (r == 0 || r >= 3) unit = "%";
            else if (r == 1) unit = mode_ == scene_mode::tc ? "K" : mode_ == scene_mode::rgbwaf ? "%" : "";
            else unit = mode_ == scene_mode::rgbwaf ? "%" : "";
        }
        w.unit->setText(unit);
        // A table value outside the range is clamped in the slider only; the table keeps the exact
        // value.
        if (visible) w.slider->setValue(table_value(r));
    }
    writing_ = false;
}

// The single place that maps a row to a table column, by the current mode and selected scene: row
// 1 with scene 4 selected is x[4] in XY mode and tc[4] in Tc mode. The reference is to be used at
// once, as it does not follow a later change of mode or scene.
int& SceneConfigDialog::table_value(int r)
{
    scene_set& s = memory_.scenes;
    const auto n = static_cast<size_t>(memory_.selected_scene);
    switch (r) {
    case 0: return s.level[n];
    case 1: return mode_ == scene_mode::tc ? s.tc[n] : mode_ == scene_mode::xy ? s.x[n] : s.red[n];
    case 2: return mode_ == scene_mode::xy ? s.y[n] : s.green[n];
    case 3: return s.blue[n];
    case 4: return s.white[n];
    case 5: return s.amber[n];
    default: return s.free[n];
    }
}

// Rewrites all the fields from the table, hidden ones included. edit_changed avoids calling it,
// because that would replace the text under the user's cursor while typing.
void SceneConfigDialog::write_edits()
{
    const bool units = memory_.with_units;
    writing_ = true;
    for (int r = 0; r < 7; ++r) {
        const int v = table_value(r);
        std::wstring text;
        if (r == 0) text = scene_level_text(v, units);
        else if (r == 1 && mode_ == scene_mode::tc) text = scene_tc_text(v, units);
        else if ((r == 1 || r == 2) && mode_ == scene_mode::xy) text = scene_xy_text(v);
        else text = scene_channel_text(v, units);
        rows[static_cast<size_t>(r)].edit->setText(q(text));
    }
    writing_ = false;
}

void SceneConfigDialog::repaint_swatches()
{
    for (int n = 0; n < 16; ++n) {
        const auto colour = scene_swatch_colour(mode_, scene_values_of(memory_.scenes, n));
        // The flag tells a scene without colour from a black one, as both pass 0 for the colour.
        swatches[static_cast<size_t>(n)]->set_fill_colour(colour.value_or(0), colour.has_value());
    }
}

// Makes a scene the one that the rows, the pickers, the preview and the single transfers work on.
// Numbers outside 0 to 15 are ignored, which keeps the table indexes derived from selected_scene
// valid.
void SceneConfigDialog::select_scene(int n, bool open)
{
    if (n < 0 || n >= 16) return;
    memory_.selected_scene = n;
    selected_label->setText(QString::fromStdString(fmt::format("Selected: Scene {}", n)));
    // The rule names the frame by its id, since a bare border would be inherited by the label and
    // swatch inside it. An empty style sheet takes the border off the others.
    for (int i = 0; i < 16; ++i)
        swatch_frames[static_cast<size_t>(i)]->setStyleSheet(
            i == n ? QString("#swatch_frame_%1 { border: 2px solid #00D4FF; }").arg(i) : QString());
    apply_mode_layout();
    write_edits();
    // open_picker fills in the values itself; a picker that is already open only needs the new
    // scene's colour.
    if (open) open_picker();
    else if ((mode_ == scene_mode::rgbwaf && rgb_shown_) || (mode_ == scene_mode::xy && xy_shown_)) show_picker_values();
    // The short delay lets several changes made in one go, such as a new mode followed by other
    // updates, end in a single preview.
    if (memory_.preview_on) restart_preview(5);
}

// mode_ is set first because everything after it reads the mode through table_value. Called both
// by the tab bar, where the index already matches, and by load_file, where the tab has to be
// moved.
void SceneConfigDialog::set_mode(scene_mode mode)
{
    mode_ = mode;
    if (tabs->currentIndex() != static_cast<int>(mode)) {
        // Keeps setCurrentIndex from calling set_mode a second time from within itself.
        const QSignalBlocker block(tabs);
        tabs->setCurrentIndex(static_cast<int>(mode));
    }
    apply_mode_layout();
    write_edits();
    repaint_swatches();
    // Hiding does not touch the shown flags in this method; the closed callbacks clear them. A
    // flag still set when its mode comes back opens the picker again.
    if (rgb_picker && mode != scene_mode::rgbwaf) rgb_picker->hide();
    if (xy_picker && mode != scene_mode::xy) xy_picker->hide();
    if ((mode == scene_mode::rgbwaf && rgb_shown_) || (mode == scene_mode::xy && xy_shown_)) open_picker();
    if (memory_.preview_on) restart_preview(5);
}

// ---- pickers ----

void SceneConfigDialog::open_picker()
{
    // The pickers are created on first use, kept for later and placed at the dialog's top right
    // corner. Level and Tc modes have no picker and return early.
    const QPoint at = mapToGlobal(QPoint(width(), 0));
    if (mode_ == scene_mode::rgbwaf) {
        if (!rgb_picker) {
            rgb_picker = std::make_shared<RGBColourPicker>(this, true);
            rgb_picker->picked = [this](int colour) { rgb_picked(colour); };
            rgb_picker->closed = [this] { rgb_shown_ = false; };
        }
        rgb_picker->move(at);
        // Set before show, so that the dialog keeps the keyboard focus when the picker appears.
        rgb_picker->setAttribute(Qt::WA_ShowWithoutActivating);
        rgb_picker->show();
        rgb_shown_ = true;
    } else if (mode_ == scene_mode::xy) {
        if (!xy_picker) {
            xy_picker = std::make_shared<XYColourPicker>(this, true);
            xy_picker->picked = [this](uint32_t word) { xy_picked(word); };
            xy_picker->closed = [this] { xy_shown_ = false; };
        }
        xy_picker->move(at);
        xy_picker->setAttribute(Qt::WA_ShowWithoutActivating);
        xy_picker->show();
        xy_shown_ = true;
    } else {
        return;
    }
    show_picker_values();
}

void SceneConfigDialog::show_picker_values()
{
    const auto n = static_cast<size_t>(memory_.selected_scene);
    const scene_set& s = memory_.scenes;
    // Packs red into the low byte, green above it and blue on top: red 255, green 128, blue 0
    // gives 0x0080FF. rgb_picked takes it apart in the same order.
    if (mode_ == scene_mode::rgbwaf && rgb_picker)
        rgb_picker->show_colour((s.red[n] & 0xFF) | (s.green[n] & 0xFF) << 8 | (s.blue[n] & 0xFF) << 16);
    if (mode_ == scene_mode::xy && xy_picker) xy_picker->set_xy(s.x[n] / 1000.0, s.y[n] / 1000.0);
}

// Replaces only red, green and blue; white, amber and free keep their values. value_changed is not
// used here, as it would feed the picker its own pick back.
void SceneConfigDialog::rgb_picked(int colour)
{
    const auto n = static_cast<size_t>(memory_.selected_scene);
    memory_.scenes.red[n] = colour & 0xFF;
    memory_.scenes.green[n] = colour >> 8 & 0xFF;
    memory_.scenes.blue[n] = colour >> 16 & 0xFF;
    apply_mode_layout();
    write_edits();
    repaint_swatches();
    if (memory_.preview_on) restart_preview(100);
}

// The upper 16 bits are x and the lower 16 are y, each a fraction of 65535 and rounded to
// thousandths. 0x50215439 splits into 20513 and 21561 and is stored as x = 313, y = 329.
void SceneConfigDialog::xy_picked(uint32_t word)
{
    const auto n = static_cast<size_t>(memory_.selected_scene);
    memory_.scenes.x[n] = static_cast<int>(std::lround((word >> 16) / 65535.0 * 1000));
    memory_.scenes.y[n] = static_cast<int>(std::lround((word & 0xFFFF) / 65535.0 * 1000));
    apply_mode_layout();
    write_edits();
    repaint_swatches();
    if (memory_.preview_on) restart_preview(100);
}

// ---- edits ----

void SceneConfigDialog::value_changed()
{
    repaint_swatches();
    if ((mode_ == scene_mode::rgbwaf && rgb_shown_) || (mode_ == scene_mode::xy && xy_shown_)) show_picker_values();
    // Each change restarts the 100 ms, so a slider being dragged sends nothing until it pauses,
    // and then only the latest values.
    if (memory_.preview_on) restart_preview(100);
}

// Takes effect with every keystroke. Text that cannot be read yet, such as a half-typed number,
// puts the mask into the table until it becomes readable.
void SceneConfigDialog::edit_changed(int r)
{
    if (writing_) return;
    const std::wstring text = rows[static_cast<size_t>(r)].edit->text().toStdWString();
    const bool units = memory_.with_units;
    int v;
    if (r == 0) v = read_scene_level(text, units);
    else if (r == 1 && mode_ == scene_mode::tc) v = read_scene_tc(text, units);
    else if ((r == 1 || r == 2) && mode_ == scene_mode::xy) v = read_scene_xy(text);
    else v = read_scene_channel(text, units);
    table_value(r) = v;
    // The slider may clamp the value. The guard keeps slider_moved from storing the clamped number
    // and rewriting the field being typed in.
    writing_ = true;
    rows[static_cast<size_t>(r)].slider->setValue(v);
    writing_ = false;
    value_changed();
}

void SceneConfigDialog::slider_moved(int r, int value)
{
    table_value(r) = value;
    write_edits();
    value_changed();
}

// Resets the level of all 16 scenes and the colour columns of the current mode only. In Tc mode,
// for example, stored RGBWAF and XY values survive.
void SceneConfigDialog::clear_scenes()
{
    scene_set& s = memory_.scenes;
    s.level.fill(scene_set::mask);
    switch (mode_) {
    case scene_mode::rgbwaf:
        for (auto* t : {&s.red, &s.green, &s.blue, &s.white, &s.amber, &s.free}) t->fill(scene_set::mask);
        break;
    case scene_mode::tc: s.tc.fill(scene_set::no_tc); break;
    case scene_mode::xy:
        s.x.fill(scene_set::no_xy);
        s.y.fill(scene_set::no_xy);
        break;
    default: break;
    }
    refresh_all();
}

// ---- files ----

void SceneConfigDialog::save_file()
{
    const std::filesystem::path path = prompt_file(false);
    if (path.empty()) return;
    if (!save_scene_set(path, memory_.scenes, mode_)) show_message(L"Error saving scenes file!", true);
}

void SceneConfigDialog::load_file()
{
    const std::filesystem::path path = prompt_file(true);
    if (path.empty()) return;
    // The current scenes are passed in, but memory_ is replaced only on success, so a file that
    // fails to load leaves the table as it was.
    const auto loaded = load_scene_set(path, memory_.scenes);
    if (!loaded) {
        show_message(L"Error opening scenes file!", true);
        return;
    }
    memory_.scenes = loaded->values;
    // The values have to be in place first, because set_mode draws the rows and swatches from
    // them.
    set_mode(loaded->mode);
    refresh_all();
}

// ---- transfers ----

bool SceneConfigDialog::run_transfer(const std::wstring& text,
                                     const std::function<void(const scene_transfer_progress&)>& work)
{
    // Returns true only when the work ran to its end. That says nothing about its outcome: the
    // callers check their own result afterwards, and on false they leave without a message or a
    // change to the table.
    if (!network_) return false;
    // The preview waits: nothing new is asked of it, and one on its way
    // ends before the transfer takes the token.
    preview_timer->stop();
    {
        std::unique_lock lock(preview_mutex_);
        // The request not yet taken is dropped, then the GUI thread waits up to three seconds for
        // the one in flight. If that runs out the transfer goes ahead regardless, and the bus
        // token keeps the two apart.
        preview_pending_.reset();
        preview_wake_.wait_for(lock, std::chrono::seconds(3), [this] { return !preview_in_flight_; });
    }
    // Must not return before the work has ended: the callers' lambdas hold references to their
    // local variables and to the progress object here.
    const work_end end = run_with_progress(
        this, text,
        [&](work_progress& progress) {
            scene_transfer_progress p;
            p.tracker = &progress;
            p.stop = progress.stop_token();
            work(p);
        },
        network_->bus_interface.get(), operation_name);
    return end == work_end::done;
}

void SceneConfigDialog::read_selected_scene()
{
    const scene_destination d = destination();
    if (!d.is_short_address()) return;
    // Scene and mode are fixed before the transfer, so the values go back to the scene and columns
    // they were read for.
    const int n = memory_.selected_scene;
    const scene_mode mode = mode_;
    std::optional<scene_values> read;
    if (!run_transfer(L"Scene reading", [&](const scene_transfer_progress&) {
            read = read_gear_scene(*network_, n, static_cast<uint8_t>(d.number), mode);
        }))
        return;
    if (!read) {
        show_message(L"Scene reading failed!", true);
        return;
    }
    put_scene_values(memory_.scenes, n, *read, mode);
    refresh_all();
}

void SceneConfigDialog::read_all_scenes()
{
    const scene_destination d = destination();
    if (!d.is_short_address()) return;
    const scene_mode mode = mode_;
    std::optional<std::vector<scene_values>> read;
    if (!run_transfer(L"Scenes reading", [&](const scene_transfer_progress& p) {
            read = read_gear_scenes(*network_, static_cast<uint8_t>(d.number), mode, p);
        }))
        return;
    // All or nothing: the table is written only after 16 complete scenes have arrived, never with
    // part of them.
    if (!read || read->size() != static_cast<size_t>(scene_set::scenes)) {
        show_message(L"Scenes reading failed!", true);
        return;
    }
    for (int n = 0; n < scene_set::scenes; ++n) put_scene_values(memory_.scenes, n, (*read)[static_cast<size_t>(n)], mode);
    show_message(L"Scenes are read successfully.", false);
    refresh_all();
}

void SceneConfigDialog::store_selected_scene()
{
    const scene_destination d = destination();
    const int n = memory_.selected_scene;
    // Only broadcast asks first, as it overwrites the scene in all the gear on the bus; a group or
    // a single address is stored straight away.
    if (d.kind == scene_destination::broadcast &&
        !ask_yes_no(utf8_to_wstring(fmt::format("The destination address is Broadcast. The scene {} of all gears on "
                                                "the DALI bus will be overwritten!\nAre You sure?",
                                                n))))
        return;
    const scene_mode mode = mode_;
    // Copied on the GUI thread, so the transfer works on its own values and not on the live table.
    const scene_values values = scene_values_of(memory_.scenes, n);
    bool stored = false;
    if (!run_transfer(L"Scene storing", [&](const scene_transfer_progress& p) {
            stored = store_gear_scenes(*network_, d, mode, {{n, values}}, p);
        }))
        return;
    // A store that did not reach the gear is said, never passed over.
    if (!stored) show_message(L"Scene writing failed!", true);
}

void SceneConfigDialog::store_all_scenes()
{
    const scene_destination d = destination();
    if (d.kind == scene_destination::broadcast &&
        !ask_yes_no(L"The destination address is Broadcast. The scenes of all gears on the DALI bus will be "
                    L"overwritten!\nAre You sure?"))
        return;
    const scene_mode mode = mode_;
    // A snapshot of the whole table taken before the transfer starts, each scene paired with its
    // number.
    std::vector<std::pair<int, scene_values>> scenes;
    for (int n = 0; n < scene_set::scenes; ++n) scenes.emplace_back(n, scene_values_of(memory_.scenes, n));
    bool stored = false;
    if (!run_transfer(L"Scenes storing", [&](const scene_transfer_progress& p) {
            stored = store_gear_scenes(*network_, d, mode, scenes, p);
        }))
        return;
    if (stored) show_message(L"Scenes are written successfully.", false);
    else show_message(L"Scenes writing failed!", true);
}

// ---- preview ----

void SceneConfigDialog::restart_preview(int ms) { preview_timer->start(ms); }

// Runs on the GUI thread when the timer fires. Mode, destination and values are gathered here, so
// the worker needs neither widgets nor the table.
void SceneConfigDialog::preview_now()
{
    preview_timer->stop();
    if (!memory_.preview_on) return;
    preview_request request{mode_, destination(), scene_values_of(memory_.scenes, memory_.selected_scene)};
    // The frames are built here only to see whether there are any; the worker builds them again
    // from the request.
    if (scene_preview_frames(request.mode, request.values, request.destination).empty()) return;
    {
        std::lock_guard guard(preview_mutex_);
        // There is one slot and no queue: a newer request replaces one the worker has not taken
        // yet, so outdated values are skipped.
        preview_pending_ = request;
    }
    preview_wake_.notify_all();
}

// Counts previews whose frames were all reported as sent; skipped and failed ones are left out.
// The lock is needed because the worker does the counting.
int SceneConfigDialog::previews_sent() const
{
    std::lock_guard guard(preview_mutex_);
    return previews_sent_;
}

// Loops until the dialog closes: sleep, take the pending request, get the bus token, send, give
// the token back, report done. Each path that goes back to sleep calls done first, or run_transfer
// would sit out its full wait.
void SceneConfigDialog::preview_worker()
{
    for (;;) {
        preview_request request;
        {
            std::unique_lock lock(preview_mutex_);
            preview_wake_.wait(lock, [this] { return preview_stop_ || preview_pending_.has_value(); });
            if (preview_stop_) return;
            request = *preview_pending_;
            preview_pending_.reset();
            // Set under the same lock that empties the slot, so run_transfer sees a request either
            // as pending or as in flight and cannot miss it in between.
            preview_in_flight_ = true;
        }
        const auto done = [this] {
            {
                std::lock_guard guard(preview_mutex_);
                preview_in_flight_ = false;
            }
            // The condition variable is shared with run_transfer, which waits on it for the flag
            // to drop, hence notify_all.
            preview_wake_.notify_all();
        };
        BaseDALIBusInterface* bus = network_ ? network_->bus_interface.get() : nullptr;
        if (!bus) {
            done();
            continue;
        }
        // The whole preview under the token; while a transfer holds it the
        // preview waits a while and is then dropped (the next change sends again).
        const auto until = std::chrono::steady_clock::now() + preview_token_wait;
        bool held = false;
        // Tries for the token about every 10 ms until the second is over.
        while (!(held = bus->set_io_operation(true, preview_operation_name))) {
            if (std::chrono::steady_clock::now() >= until) break;
            {
                std::unique_lock lock(preview_mutex_);
                // Waits on the condition variable instead of sleeping, so closing the dialog ends
                // the wait at once. The token is not held at this point, so there is none to give
                // back.
                if (preview_wake_.wait_for(lock, std::chrono::milliseconds(10), [this] { return preview_stop_; })) {
                    preview_in_flight_ = false;
                    return;
                }
            }
        }
        if (!held) {
            logging::log(3, "scene preview skipped: the bus is used by \"{}\"", bus->get_io_operation());
            done();
            continue;
        }
        bool sent = false;
        // An exception leaving the thread function would end the program. Once logged here, the
        // code below still releases the token and calls done.
        try {
            sent = send_scene_frames(*network_, scene_preview_frames(request.mode, request.values, request.destination));
        } catch (const std::exception& e) {
            logging::error("scene preview: {}", e.what());
        }
        // Released before done is called: run_transfer goes for the token as soon as the flag
        // drops and would otherwise find it still taken by the preview.
        bus->set_io_operation(false, {});
        if (sent) {
            std::lock_guard guard(preview_mutex_);
            ++previews_sent_;
        }
        done();
    }
}

// Blocks in exec until the dialog is closed; its destructor then stops the preview thread. Without
// a network nothing is opened.
void open_scene_config_dialog(QWidget* parent, const std::shared_ptr<CDALINetwork>& network)
{
    if (!network) return;
    SceneConfigDialog dialog(network, parent);
    dialog.exec();
}
