// The dynamic scene steps: sixteen fixed rows (type 13), the list of up to
// sixteen steps (type 26) and its two step dialogs.

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <QWidgetItem>

#include <algorithm>
#include <functional>

#include "configurator/addressing/address_combos.h"
#include "configurator/pages/framework/page_base.h"
#include "configurator/pages/framework/panel_helpers.h"
#include "configurator/pages/framework/panels.h"
#include "configurator/pages/macros/macro_step_pages.h"
#include "configurator/sending/device_send.h"
#include "configurator/ui/dialog_template.h"
#include "configurator/ui/layout.h"
#include "configurator/ui/message_boxes.h"

namespace {

QString u8(const char* text) { return QString::fromUtf8(text); }

// The dynamic scene list tells its parent of every change with this notice.
constexpr int changed_notice = 1175;

// Gives no value for a null edit, for text that does not parse as a number and for a negative
// number. The caller decides what stands in for it; store_parameters takes 0.
std::optional<int> unsigned_number(const QLineEdit* edit)
{
    const std::optional<int32_t> n = edit ? parse_wstring_int(edit->text().trimmed().toStdWString()) : std::nullopt;
    if (!n || *n < 0) return std::nullopt;
    return *n;
}

// Looks at the low four bits of the code alone, so a caller has to shift a fade nibble down before
// it passes it in.
QString fade_text(int code, bool with_code)
{
    std::wstring out;
    dali_utilities::fade_time_text(out, code & 15, with_code);
    return QString::fromStdWString(out);
}

}  // namespace

// ---- Type 13: sixteen fixed steps ----

MacroDynScenes16Page::MacroDynScenes16Page(QWidget* parent) : macro_step_page(parent, 13, 235)
{
    // The four tables run in parallel: entry n of each is the control id for step n. The ids have
    // gaps and jumps, so they cannot be computed from n, and a change in one table must keep its
    // order in line with the others.
    static constexpr int boxes[16] = {1399, 1400, 1404, 1405, 1406, 1407, 1408, 1409,
                                      1410, 1411, 1412, 1413, 1414, 1415, 1416, 1417};
    static constexpr int delays[16] = {1336, 1337, 1338, 1339, 1340, 1342, 1359, 1363,
                                       1367, 1371, 1375, 1379, 1383, 1387, 1391, 1395};
    static constexpr int fades[16] = {1344, 1345, 1346, 1347, 1355, 1357, 1360, 1364,
                                      1368, 1372, 1376, 1380, 1384, 1388, 1392, 1396};
    static constexpr int scenes[16] = {1348, 1349, 1350, 1351, 1356, 1358, 1361, 1365,
                                       1369, 1373, 1377, 1381, 1385, 1389, 1393, 1397};
    QGridLayout* g = grid();
    for (int n = 0; n < 16; ++n) {
        step_controls& s = steps_[n];
        // Steps 0 to 7 fill the left block and 8 to 15 the right one, each block four grid columns
        // wide. Step 10 lands in row 2, starting at column 4.
        const int row = n % 8, column = (n / 8) * 4;
        s.used = add_control(boxes[n], new QCheckBox(QString::number(n + 1), this));
        s.delay = add_control(delays[n], new QLineEdit(this));
        s.fade = add_control(fades[n], new QComboBox(this));
        s.scene = add_control(scenes[n], new QComboBox(this));
        g->addWidget(s.used, row, column);
        g->addWidget(s.delay, row, column + 1);
        g->addWidget(s.fade, row, column + 2);
        g->addWidget(s.scene, row, column + 3);
        // The clicked signal comes from the user's click and not from setChecked, so
        // show_parameter_bytes can set the tick and must then call enable_step or clear_step
        // itself.
        connect(s.used, &QCheckBox::clicked, this, [this, n](bool on) { on ? enable_step(n) : clear_step(n); });
    }
    repeat_ = add_control(2018, new QCheckBox(u8("wiederholen"), this));
    g->addWidget(repeat_, 8, 0, 1, 8);
    OnInitDialog();
}

// The combos are filled before clear_step runs, so each row ends with no fade time and no scene
// selected, and with its fields disabled until its step is ticked.
void MacroDynScenes16Page::OnInitDialog()
{
    for (int n = 0; n < 16; ++n) {
        fill_fade_time_combo(steps_[n].fade);
        fill_scene_name_combo(steps_[n].scene);
        clear_step(n);
    }
}

// Empties and disables the three fields of a row but leaves the tick alone; whoever calls it has
// to see to the tick.
void MacroDynScenes16Page::clear_step(int n)
{
    step_controls& s = steps_[n];
    s.delay->clear();
    s.fade->setCurrentIndex(-1);
    s.scene->setCurrentIndex(-1);
    for (QWidget* w : {static_cast<QWidget*>(s.delay), static_cast<QWidget*>(s.fade), static_cast<QWidget*>(s.scene)})
        w->setEnabled(false);
}

// Besides enabling the fields this blanks them, so values must be set after the call. Setting them
// first would lose them.
void MacroDynScenes16Page::enable_step(int n)
{
    step_controls& s = steps_[n];
    for (QWidget* w : {static_cast<QWidget*>(s.delay), static_cast<QWidget*>(s.fade), static_cast<QWidget*>(s.scene)})
        w->setEnabled(true);
    s.delay->clear();
    s.fade->setCurrentIndex(-1);
    s.scene->setCurrentIndex(-1);
}

void MacroDynScenes16Page::load_parameters(const std::vector<uint8_t>& bytes) { show_parameter_bytes(bytes); }

// Expects 33 bytes: two for each step, then one whose bit 0 is the repeat flag. The first byte of
// a pair is the delay; the second holds the fade time in the high four bits and the scene in the
// low four. For example 0x72 selects fade row 7 and scene row 2, which relies on the combo rows
// standing in code order. Shorter input leaves the page as it was.
void MacroDynScenes16Page::show_parameter_bytes(const std::vector<uint8_t>& bytes)
{
    if (bytes.size() < 33) return;
    for (int n = 0; n < 16; ++n) {
        step_controls& s = steps_[n];
        const uint8_t delay = bytes[2 * n];
        // A delay of 255 marks the step as unused, and the second byte of its pair is not looked
        // at.
        if (delay == 255) {
            s.used->setChecked(false);
            clear_step(n);
            continue;
        }
        s.used->setChecked(true);
        enable_step(n);
        s.delay->setText(QString::number(delay));
        s.fade->setCurrentIndex(bytes[2 * n + 1] >> 4);
        s.scene->setCurrentIndex(bytes[2 * n + 1] & 15);
    }
    repeat_->setChecked(bytes[32] & 1);
}

void MacroDynScenes16Page::store_parameters(std::vector<uint8_t>& bytes)
{
    // All 33 bytes start at 0, so an unused step is written as 255 followed by 0, whatever was
    // loaded before.
    bytes.assign(33, 0);
    for (int n = 0; n < 16; ++n) {
        const step_controls& s = steps_[n];
        if (!s.used->isChecked()) {
            bytes[2 * n] = 255;
            continue;
        }
        // 255 means "not used": a used step waits at most 254 s.
        bytes[2 * n] = static_cast<uint8_t>(std::min(unsigned_number(s.delay).value_or(0), 254));
        // Both indexes are -1 when the user ticked the step but chose nothing; they go to the
        // helper as they are.
        bytes[2 * n + 1] = dyn_scene_step_byte(s.fade->currentIndex(), s.scene->currentIndex());
    }
    bytes[32] = repeat_->isChecked() ? 1 : 0;
}

// The word form carries the same 33 bytes, one per word, starting three words after position.
// Words past the end of the vector, and all of them when position is negative, read as 0.
void MacroDynScenes16Page::load_parameter_words(const std::vector<int32_t>& words, int position)
{
    std::vector<uint8_t> bytes(33, 0);
    for (size_t i = 0; i < bytes.size(); ++i) {
        const size_t at = static_cast<size_t>(position) + 3 + i;
        if (position >= 0 && at < words.size()) bytes[i] = static_cast<uint8_t>(words[at]);
    }
    show_parameter_bytes(bytes);
}

// Goes through store_parameters so that both forms follow the same rules. With position 10, the
// delay of step 2 goes to word 17 and the repeat flag to word 45.
void MacroDynScenes16Page::store_parameter_words(std::vector<int32_t>& words, int position)
{
    std::vector<uint8_t> bytes;
    store_parameters(bytes);
    // Three words before the parameters and 33 for them make 36. The vector grows when it is too
    // short but is never cut, so words behind the step survive.
    if (words.size() < size_t(position + 36)) words.resize(position + 36);
    for (int n = 0; n < 16; ++n) {
        words[position + 3 + 2 * n] = bytes[2 * n];
        // For an unused step just the 255 is written; the word after it keeps what it held.
        if (bytes[2 * n] != 255) words[position + 4 + 2 * n] = bytes[2 * n + 1];
    }
    words[position + 35] = bytes[32];
}

// ---- Type 26: the list of steps ----

MacroDynScenesNewPage::MacroDynScenesNewPage(QWidget* parent) : macro_step_page(parent, 26, 437)
{
    set_dialog_size(373, 213);
    // The option column starts 7 pixels right of the list and ends 7 pixels
    // before the page's right edge.
    auto* outer = new QHBoxLayout(this);
    outer->setSpacing(7);
    outer->setContentsMargins(outer->contentsMargins().left(), outer->contentsMargins().top(), 7,
                              outer->contentsMargins().bottom());
    rows_ = add_control(1660, new QTreeWidget(this));
    rows_->setColumnCount(4);
    // The program's string table holds other texts under the ids the
    // headers had (1529, 1530), so the headers keep their own words.
    rows_->setHeaderLabels({u8("N"), u8("Verzögerung"), u8("Fade Time"), u8("Szene")});
    rows_->setRootIsDecorated(false);
    // The columns share the list's client width whatever width it is given;
    // the last column does not take the rest.
    rows_->header()->setStretchLastSection(false);
    // The columns have to follow the viewport and not the page, because the viewport also changes
    // width when the vertical scroll bar comes or goes. eventFilter catches its resize events.
    rows_->viewport()->installEventFilter(this);
    rows_->setSelectionMode(QAbstractItemView::ExtendedSelection);
    rows_->setSelectionBehavior(QAbstractItemView::SelectRows);
    outer->addWidget(rows_, 1);

    // The option controls are stacked by layout_option_controls in the room
    // right of the list; the column keeps that room above its buttons.
    auto* column = new QVBoxLayout;
    column->setContentsMargins(0, 0, 0, 0);
    option_area_ = new QWidget(this);
    column->addItem(new option_room(option_area_, [this] { place_option_controls(); }));
    column->setStretch(0, 1);
    unit_label_ = add_control(1419, new QLabel(u8("Zeitverzögerung:"), this));
    unit_ = add_control(1418, new QComboBox(this));
    const char* units[] = {"1 second", "2 seconds", "5 seconds", "10 seconds"};
    // Each entry carries its unit index, 0 to 3, as data. That is the value set_unit_index takes
    // and the one apply_options looks up from the options byte.
    for (int n = 0; n < 4; ++n) unit_->addItem(u8(units[n]), n);
    // Every stop box, 2022 too, tells the host that the step was edited (the
    // modified notice): its tick goes into the stop byte on store, and a host
    // that heard nothing would let the user leave without asking.
    for (int bit : {2, 1, 3}) {
        auto* box = new QCheckBox(this);
        stop_boxes_[bit] = box;
        connect(box, &QCheckBox::clicked, this, [this] { options_clicked(); });
    }
    // The map is keyed by option bit and not by control id: bit 2 belongs to 2020 and bit 1 to
    // 2019. Swapping the two would store one condition under the other's caption.
    register_control(2020, stop_boxes_[2]);
    register_control(2019, stop_boxes_[1]);
    register_control(2022, stop_boxes_[3]);
    // Option bits 3 and 4 share one check box. The second key lets a lookup by either bit find it;
    // without it the lookup for bit 4 would yield a null pointer.
    stop_boxes_[4] = stop_boxes_[3];
    send_fade_ = add_control(2021, new QCheckBox(u8("Fade Time senden"), this));
    repeat_ = add_control(2018, new QCheckBox(u8("wiederholen"), this));
    // The fit measures stop box 2, so it can run only after the loop above has created the boxes.
    // Their captions come later, which is why layout_option_controls fits these two again.
    fit_box_width(send_fade_);
    fit_box_width(repeat_);
    auto* moves = new QHBoxLayout;
    up_ = add_control(1483, new QPushButton(u8("Hinauf"), this));
    down_ = add_control(1484, new QPushButton(u8("Hinunter"), this));
    change_ = add_control(2134, new QPushButton(u8("Ändern"), this));
    moves->addWidget(up_);
    moves->addWidget(down_);
    moves->addWidget(change_);
    column->addLayout(moves);
    auto* edits = new QHBoxLayout;
    add_ = add_control(1669, new QPushButton(u8("Hinzufügen"), this));
    delete_ = add_control(1670, new QPushButton(u8("Löschen"), this));
    edits->addWidget(add_);
    edits->addWidget(delete_);
    column->addLayout(edits);
    outer->addLayout(column);

    connect(repeat_, &QCheckBox::clicked, this, [this] { options_clicked(); });
    connect(send_fade_, &QCheckBox::clicked, this, [this] {
        // Rewrites just the fade column, which keeps the rows and their selection. The text
        // depends on the box itself, so it is already right before options_clicked updates the
        // options byte.
        for (int n = 0; n < rows_->topLevelItemCount(); ++n)
            if (QTreeWidgetItem* item = rows_->topLevelItem(n)) item->setText(2, fade_column_text(n));
        options_clicked();
    });
    connect(unit_, &QComboBox::activated, this, [this] {
        // The new unit must be in the list before the loop below runs, as both factors of the
        // displayed seconds are read back from the list. The activated signal comes from the
        // user's choice alone, so apply_options can set the combo without getting here.
        list_.set_unit_index(unit_->currentIndex() >= 0 ? unit_->currentData().toInt() : 0);
        // After a change of unit the delay column shows the seconds as a
        // bare number; the rows built anew (load, moves, edits) write "%ds".
        for (int n = 0; n < rows_->topLevelItemCount(); ++n)
            if (QTreeWidgetItem* item = rows_->topLevelItem(n))
                item->setText(1, QString::number(list_.delay(n) * list_.unit_seconds()));
        notify_parent();
    });
    connect(up_, &QPushButton::clicked, this, [this] { move_selected_up(); });
    connect(down_, &QPushButton::clicked, this, [this] { move_selected_down(); });
    connect(delete_, &QPushButton::clicked, this, [this] { delete_selected(); });
    connect(change_, &QPushButton::clicked, this, [this] { edit_selected(); });
    connect(rows_, &QTreeWidget::itemDoubleClicked, this, [this] { edit_selected(); });
    connect(rows_, &QTreeWidget::itemSelectionChanged, this, [this] { update_buttons(); });
    connect(add_, &QPushButton::clicked, this, [this] {
        if (list_.used_steps() >= dynamic_scene_list::max_steps) return;
        // The dialog gets the options byte as it stands on opening. It is modal, so unit and fade
        // option cannot be changed on the page meanwhile. It adds steps by event while it is open,
        // which is why the result of exec is not used.
        const uint8_t options_byte = list_.options_byte();
        // Option bit 0 decides what a delay byte means: a delay code entered through hour, minute
        // and second lists when set, a count of time units entered as seconds when clear.
        if (options_.test(0)) {
            DynSceneEditDialog_nld dialog(this, 0, 1, 0, options_byte);
            dialog.exec();
        } else {
            DynSceneEditDialog dialog(this, 0, 1, 0, options_byte);
            dialog.exec();
        }
    });
    apply_options();
}

// Stores the options without touching the controls. They follow at the next apply_options, which
// load_parameters runs, so a host sets the mask before it loads.
void MacroDynScenesNewPage::set_option_mask(const macro_options& options)
{
    options_ = options;
    list_.set_options(options);
}

// Brings the controls in line with the options and the options byte held in the list. In that byte
// bit 0 is repeat, bit 1 sends the fade time, bits 2 and 3 are two stop conditions and bits 4 and
// 5 the unit. For example 0x23 means repeat on, fade time sent and unit index 2, which is 5
// seconds.
void MacroDynScenesNewPage::apply_options()
{
    list_.set_options(options_);
    const bool in_units = !options_.test(0);
    unit_label_->setVisible(in_units);
    unit_->setVisible(in_units);
    if (in_units) unit_->setCurrentIndex(unit_->findData((list_.options_byte() >> 4) & 3));
    layout_option_controls();
    // The boxes first: the rows' fade column follows "Fade Time senden".
    const uint8_t o = list_.options_byte();
    // setChecked raises no clicked signal, so showing the state neither rewrites the options byte
    // nor tells the parent of an edit.
    repeat_->setChecked(o & 0x01);
    send_fade_->setChecked(o & 0x02);
    // This runs after load_parameters has set ticks from the stop byte, so where option 1 or 2 is
    // on, the options byte has the last word on these two boxes.
    if (options_.test(1) || options_.test(2)) {
        stop_boxes_[1]->setChecked(o & 0x04);
        stop_boxes_[2]->setChecked(o & 0x08);
    }
    rebuild_rows();
    update_buttons();
}

// Rebuilds stops_, the pairs of offered condition and check box from which stop_byte is made. It
// has to be emptied first, and all boxes hidden, or conditions from an earlier option mask would
// stay in effect.
void MacroDynScenesNewPage::layout_option_controls()
{
    stops_.clear();
    for (auto& [bit, box] : stop_boxes_) box->setVisible(false);
    for (const stop_condition& c : dynamic_scene_stop_conditions(options_)) {
        QCheckBox* box = stop_boxes_[c.option_bit];
        // The two command stops have their captions in the string table.
        const std::wstring caption = c.option_bit == 3   ? page_text(1756, c.caption.c_str())
                                     : c.option_bit == 4 ? page_text(1757, c.caption.c_str())
                                                         : c.caption;
        box->setText(QString::fromStdWString(caption));
        fit_box_width(box);
        box->setVisible(true);
        stops_.emplace_back(c, box);
    }
    // Box 2020 has its caption now: the two other boxes take its height.
    fit_box_width(send_fade_);
    fit_box_width(repeat_);
    place_option_controls();
}

void MacroDynScenesNewPage::place_option_controls()
{
    // (gap in pixels, control) from the top of the room right of the list;
    // the hidden ones take no place.
    const std::pair<int, QWidget*> column[] = {{10, unit_label_}, {0, unit_},          {10, stop_boxes_[2]},
                                               {10, stop_boxes_[1]}, {10, stop_boxes_[3]}, {10, send_fade_},
                                               {10, repeat_}};
    std::vector<column_entry> entries;
    int widest = 0, high = 0;
    for (const auto& [gap, control] : column) {
        // isVisibleTo tells whether the control would show once the page does. A plain isVisible
        // would be false for every control before the page is shown, and the column would come out
        // empty.
        if (!control->isVisibleTo(this)) continue;
        const QSize hint = control->sizeHint();
        // The size must be settled before the heights are added up. The minimum width set by
        // fit_box_width is kept when it exceeds the hint.
        control->resize(std::max(control->minimumWidth(), hint.width()), hint.height());
        widest = std::max(widest, control->width());
        high += gap + control->height();
        // The entry names its control by the dlg_item_id property and not by pointer; a control
        // lacking that property would go in as id 0.
        entries.push_back({0, gap, control->property("dlg_item_id").toInt()});
    }
    // The column keeps the room the stacked controls need above its buttons.
    option_area_->setMinimumSize(widest, high);
    const QRect list = rows_->geometry();
    // QRect::right is the last pixel inside, hence the extra 1. A list at x 9 that is 300 wide
    // ends at 308, so the column starts at 316. On a page 560 wide that leaves 237 pixels; on a
    // very narrow page the width stops at 0.
    const int left = list.right() + 1 + 7;
    layout_control_column(this, entries, QRect(left, list.top(), std::max(0, width() - 7 - left), list.height()));
}

void MacroDynScenesNewPage::fit_box_width(QCheckBox* box)
{
    // The box's text width plus the height of box 2020 plus 7 pixels.
    const int height = stop_boxes_[2]->sizeHint().height();
    fit_dlg_item_width_to_text(box, height + 7);
    // Fixing the width as the minimum makes it outlast place_option_controls, which would
    // otherwise shrink the box to its size hint.
    box->setMinimumWidth(box->width());
}

// The options go into the list before the bytes, as they decide how the step is read.
// apply_options comes last because it shows what the list holds by then.
void MacroDynScenesNewPage::load_parameters(const std::vector<uint8_t>& bytes)
{
    list_.set_options(options_);
    list_.load(bytes);
    // The stop byte sits at index 33, so at least 34 bytes are needed. Without it the ticks are
    // not set from the bytes here.
    if (bytes.size() > 33 && list_.has_stop_byte())
        for (const stop_condition& c : dynamic_scene_stop_conditions(options_))
            stop_boxes_[c.option_bit]->setChecked(bytes[33] & c.stop_bit);
    apply_options();
}

// Ors the stop bits of the ticked boxes that are on offer; a tick left in a hidden box does not
// count. Two ticked conditions with bits 1 and 4 would give 5.
uint8_t MacroDynScenesNewPage::stop_byte() const
{
    uint8_t stop = 0;
    for (const auto& [c, box] : stops_)
        if (box->isChecked()) stop |= c.stop_bit;
    return stop;
}

// Steps, unit and option flags are already in the list, since each handler writes its change there
// at once. The stop byte is the one part gathered from the controls at this point.
void MacroDynScenesNewPage::store_parameters(std::vector<uint8_t>& bytes) { bytes = list_.store(stop_byte()); }

// Rewrites the flags the user can reach and keeps the rest, the unit bits included. Take 0x2E with
// option 1 offered, option 2 not, repeat ticked, and fade time and stop box 1 unticked: clearing
// the low two bits gives 0x2C, repeat makes 0x2D, and dropping 0x04 leaves 0x29. Bit 0x08 stays as
// loaded.
void MacroDynScenesNewPage::options_clicked()
{
    // The bits of a stop box the host does not offer stay as they were loaded.
    uint8_t o = list_.options_byte() & ~0x03;
    if (repeat_->isChecked()) o |= 0x01;
    if (send_fade_->isChecked()) o |= 0x02;
    if (options_.test(1)) o = static_cast<uint8_t>(stop_boxes_[1]->isChecked() ? o | 0x04 : o & ~0x04);
    if (options_.test(2)) o = static_cast<uint8_t>(stop_boxes_[2]->isChecked() ? o | 0x08 : o & ~0x08);
    list_.set_options_byte(o);
    notify_parent();
}

// Updates the row of a step or appends it. A new row lands at the end, so missing steps must be
// shown in ascending order for row and step index to agree.
void MacroDynScenesNewPage::show_step(int step)
{
    QTreeWidgetItem* item = rows_->topLevelItem(step);
    if (!item) {
        item = new QTreeWidgetItem(rows_);
        // The item is already in the tree here, so the count includes it and the numbering starts
        // at 1.
        item->setText(0, QString::number(rows_->topLevelItemCount()));
    }
    const uint8_t fs = list_.fade_scene(step);
    item->setText(1, QString::fromStdWString(list_.delay_text(step)));
    item->setText(2, fade_column_text(step));
    std::wstring scene;
    format_resource_string(scene, 165, fs & 15);
    // Stands in when the resource string comes back empty, so the scene column is not left blank.
    if (scene.empty()) scene = L"Szene " + std::to_wstring(fs & 15);
    item->setText(3, QString::fromStdWString(scene));
}

QString MacroDynScenesNewPage::fade_column_text(int step) const
{
    // The high four bits are the fade time: 0x73 shows code 7. A dash says that the fade time is
    // not sent, though the step still holds its value.
    return send_fade_->isChecked() ? fade_text(list_.fade_scene(step) >> 4, true) : u8("-");
}

void MacroDynScenesNewPage::size_columns()
{
    const int width = rows_->viewport()->width();
    // Per mille of the width: "N", delay, fade time, scene.
    const int shares[4] = {80, 300, 260, 320};
    // Adding 500 rounds to the nearest pixel. A width of 333 gives 27, 100, 87 and 107. The shares
    // add up to 960, so about 4 percent of the width stays free at the right.
    for (int c = 0; c < 4; ++c) rows_->setColumnWidth(c, (width * shares[c] + 500) / 1000);
}

bool MacroDynScenesNewPage::eventFilter(QObject* watched, QEvent* e)
{
    if (rows_ && watched == rows_->viewport() && e->type() == QEvent::Resize) size_columns();
    // The event is passed on and not swallowed, so the viewport still handles its own resize.
    return macro_step_page::eventFilter(watched, e);
}

// Clearing the tree also drops the selection, so callers that want it back collect the row numbers
// first and call select_rows afterwards.
void MacroDynScenesNewPage::rebuild_rows()
{
    const bool updates = rows_->updatesEnabled();
    rows_->setUpdatesEnabled(false);
    rows_->clear();
    for (int n = 0; n < list_.used_steps(); ++n) show_step(n);
    // Restores the earlier state and does not simply switch updates on, in case a caller had them
    // off already.
    rows_->setUpdatesEnabled(updates);
}

// Walks the rows from the top, so the result is in ascending order. update_buttons relies on that
// when it takes front and back as the first and last selected row.
std::vector<int> MacroDynScenesNewPage::selected_rows() const
{
    std::vector<int> rows;
    for (int n = 0; n < rows_->topLevelItemCount(); ++n)
        if (rows_->topLevelItem(n)->isSelected()) rows.push_back(n);
    return rows;
}

void MacroDynScenesNewPage::select_rows(const std::vector<int>& rows)
{
    rows_->clearSelection();
    for (int r : rows)
        if (QTreeWidgetItem* item = rows_->topLevelItem(r)) item->setSelected(true);
    update_buttons();
}

// A block can move as long as its leading row has room. With five rows and rows 0 and 3 selected,
// moving up is off and moving down is on. Editing needs exactly one row.
void MacroDynScenesNewPage::update_buttons()
{
    const std::vector<int> rows = selected_rows();
    const int count = rows_->topLevelItemCount();
    up_->setEnabled(!rows.empty() && rows.front() != 0);
    down_->setEnabled(!rows.empty() && rows.back() + 1 != count);
    add_->setEnabled(count < dynamic_scene_list::max_steps);
    delete_->setEnabled(!rows.empty());
    change_->setEnabled(rows.size() == 1);
}

void MacroDynScenesNewPage::swap_steps(int a, int b)
{
    list_.swap_steps(a, b);
    notify_parent();
}

void MacroDynScenesNewPage::compact_steps() { list_.compact_steps(); }

void MacroDynScenesNewPage::move_selected_up()
{
    std::vector<int> rows = selected_rows();
    std::sort(rows.begin(), rows.end());
    if (rows.empty() || rows.front() <= 0) return;
    // Ascending order makes a block move as one. With A B C D and rows 1 and 2 selected, the swaps
    // give B A C D and then B C A D. In the other order B would be pushed back to where it was.
    for (int r : rows) swap_steps(r - 1, r);
    rebuild_rows();
    for (int& r : rows) --r;
    select_rows(rows);
    notify_parent();
}

void MacroDynScenesNewPage::move_selected_down()
{
    std::vector<int> rows = selected_rows();
    // Sorting through reverse iterators puts the largest row first, so front is the lowest row on
    // screen. The swaps must run from the bottom: rows 1 and 2 of A B C D give A B D C and then A
    // D B C.
    std::sort(rows.rbegin(), rows.rend());
    if (rows.empty() || rows.front() >= list_.used_steps() - 1) return;
    for (int r : rows) swap_steps(r + 1, r);
    compact_steps();
    rebuild_rows();
    for (int& r : rows) ++r;
    select_rows(rows);
    notify_parent();
}

void MacroDynScenesNewPage::delete_selected()
{
    const std::vector<int> rows = selected_rows();
    if (rows.empty()) return;
    // All rows go over in one call, as their numbers refer to the list before anything is removed.
    // Removing them one by one would shift the later ones.
    list_.remove_steps(rows);
    rebuild_rows();
    update_buttons();
    notify_parent();
}

void MacroDynScenesNewPage::edit_selected()
{
    const std::vector<int> rows = selected_rows();
    if (rows.size() != 1) return;
    const int r = rows.front();
    // Takes the base class, so both dialogs share the code that writes back. Anything but an
    // accepted dialog leaves the step untouched.
    const auto run = [&](DynSceneEditDialog& dialog) {
        if (dialog.exec() != QDialog::Accepted) return;
        // An unchanged delay keeps the seconds it had under another unit.
        const bool unit_kept = !options_.test(0) && dialog.delay_byte() == list_.seconds(r) / list_.unit_seconds();
        // The division drops a remainder: 7 seconds under a 2 second unit shows as 3 units. If the
        // dialog returns 3 again, writing it would turn 7 seconds into 6, so only fade time and
        // scene are stored.
        if (unit_kept)
            list_.set_fade_scene(r, dialog.fade_scene_byte());
        else
            list_.set_step(r, dialog.delay_byte(), dialog.fade_scene_byte());
        show_step(r);
        notify_parent();
    };
    if (options_.test(0)) {
        DynSceneEditDialog_nld dialog(this, 1, list_.delay(r), list_.fade_scene(r), list_.options_byte());
        run(dialog);
    } else {
        DynSceneEditDialog dialog(this, 1, list_.delay(r), list_.fade_scene(r), list_.options_byte());
        run(dialog);
    }
}

bool MacroDynScenesNewPage::add_step(uint8_t delay, uint8_t fade_scene)
{
    // The list itself refuses a step when it is full. This check is needed besides the disabled
    // button, as the add dialog stays open and can go on sending steps.
    if (!list_.add_step(delay, fade_scene)) {
        app_message_box(L"Max scene number is reached.", MB_ICONERROR);
        return false;
    }
    show_step(list_.used_steps() - 1);
    update_buttons();
    notify_parent();
    return true;
}

void MacroDynScenesNewPage::notify_parent()
{
    // Option bit 5 tells whether the host wants change notices. The notice is posted, so the
    // parent deals with it after the running handler has finished, and Qt deletes it then.
    if (!options_.test(5) || !parentWidget()) return;
    QCoreApplication::postEvent(parentWidget(), new page_notice(changed_notice, 437, 0));
}

bool MacroDynScenesNewPage::event(QEvent* e)
{
    if (e->type() == static_cast<QEvent::Type>(QEvent::User + add_step_message))
        if (auto* n = dynamic_cast<page_notice*>(e)) {
            // Bits 0 to 7 of lparam are the delay and bits 8 to 15 the fade and scene byte: 0x7203
            // means delay 3, fade time 7, scene 2. An add_step_notice gets the outcome back, 0 for
            // taken and 1 for refused.
            const bool taken = add_step(static_cast<uint8_t>(n->lparam), static_cast<uint8_t>(n->lparam >> 8));
            if (auto* request = dynamic_cast<add_step_notice*>(n)) request->result = taken ? 0 : 1;
            return true;
        }
    return macro_step_page::event(e);
}

// ---- The step dialogs ----

DynSceneEditDialog::DynSceneEditDialog(QWidget* page, int mode, uint8_t delay, uint8_t fade_scene,
                                       uint8_t options_byte)
    : DynSceneEditDialog(page, mode, delay, fade_scene, options_byte, false)
{
    static constexpr int units[] = {1, 2, 5, 10};
    // The delay byte counts units while the edit shows seconds: 3 with options byte 0x20, the 5
    // second unit, shows 15. The delegated constructor has already built the edit by now.
    delay_edit_->setText(QString::number(delay_ * units[(options_ >> 4) & 3]));
}

// Shared by both dialogs. With time lists the delay row is left empty, and the derived constructor
// puts its own combos there.
DynSceneEditDialog::DynSceneEditDialog(QWidget* page, int mode, uint8_t delay, uint8_t fade_scene,
                                       uint8_t options_byte, bool with_time_lists)
    : QDialog(page), page_(page), mode_(mode), delay_(delay), fade_scene_(fade_scene), options_(options_byte)
{
    build(with_time_lists);
}

void DynSceneEditDialog::build(bool with_time_lists)
{
    // The delay in seconds has its own template in "Tahoma" 8; the one with
    // the time lists keeps the program's dialog font.
    apply_dialog_template(this, with_time_lists ? dialog_template{565, 0, 0, nullptr, 0}
                                                : dialog_template{438, 0, 0, L"Tahoma", 8});
    enable_theme_dialog_texture_when_themed(this);
    setWindowTitle(QString::fromStdWString(mode_ == 0 ? page_text(1118, L"Dynamische Szenen hinzufügen")
                                                      : page_text(1119, L"Dynamische Szene bearbeiten")));
    auto* g = new QGridLayout(this);
    g->addWidget(new QLabel(u8("Verzögerung:"), this), 0, 0);
    time_row_ = new QWidget(this);
    auto* time = new QHBoxLayout(time_row_);
    time->setContentsMargins(0, 0, 0, 0);
    if (!with_time_lists) {
        delay_edit_ = new QLineEdit(time_row_);
        delay_edit_->setProperty("dlg_item_id", 1565);
        time->addWidget(delay_edit_);
        time->addWidget(new QLabel(u8("s"), time_row_));
    }
    g->addWidget(time_row_, 0, 1);
    g->addWidget(new QLabel(u8("Fade Time:"), this), 1, 0);
    fade_ = new QComboBox(this);
    fade_->setProperty("dlg_item_id", 2590);
    g->addWidget(fade_, 1, 1);
    g->addWidget(new QLabel(u8("Szene:"), this), 2, 0);
    scene_ = new QComboBox(this);
    scene_->setProperty("dlg_item_id", 2436);
    g->addWidget(scene_, 2, 1);
    dali_utilities::fill_scene_combo(*scene_);
    scene_->setCurrentIndex(scene_->findData(fade_scene_ & 15));
    // Bit 0x02 says whether the fade time is sent. When it is off the combo stays empty and
    // disabled, and fade_scene_from_lists does not read it.
    if (options_ & 0x02) {
        dali_utilities::fill_fade_time_combo_with_data(*fade_, false, 0);
        fade_->setCurrentIndex(fade_->findData(fade_scene_ >> 4));
    } else {
        fade_->setEnabled(false);
    }
    auto* buttons = new QHBoxLayout;
    const std::wstring ok_text = mode_ == 0        ? page_text(1120, L"Hinzufügen")
                                 : with_time_lists ? page_text(1633, L"Übernehmen")
                                                   : page_text(1121, L"Bearbeiten");
    ok_ = new QPushButton(QString::fromStdWString(ok_text), this);
    auto* close = new QPushButton(u8("Schließen"), this);
    ok_->setProperty("dlg_item_id", 1);
    close->setProperty("dlg_item_id", 2);
    buttons->addWidget(ok_);
    buttons->addWidget(close);
    g->addLayout(buttons, 3, 0, 1, 2);
    ok_->setDefault(true);
    connect(ok_, &QPushButton::clicked, this, [this] { ok_clicked(); });
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
}

// Turns the seconds into whole units, rounding toward zero: 14 seconds in 5 second units become 2.
// The result is held between 0 and 254, so 600 seconds in 1 second units give 254. Unreadable
// input brings the warning and leaves the stored delay unchanged.
bool DynSceneEditDialog::read_delay()
{
    int value = 0;
    if (!read_window_int_or_warn(delay_edit_, &value,
                                 L"Incorrect value for delay. Please enter correct delay value."))
        return false;
    static constexpr int units[] = {1, 2, 5, 10};
    const int units_of = value / units[(options_ >> 4) & 3];
    delay_ = static_cast<uint8_t>(units_of >= 255 ? 254 : units_of < 0 ? 0 : units_of);
    return true;
}

uint8_t DynSceneEditDialog::fade_scene_from_lists() const
{
    const int scene = scene_->currentIndex() >= 0 ? scene_->currentData().toInt() : -1;
    uint8_t value = static_cast<uint8_t>(scene);
    if (options_ & 0x02) {
        const int fade = fade_->currentIndex() >= 0 ? fade_->currentData().toInt() : -1;
        // Fade time 7 and scene 2 give 0x72.
        value = static_cast<uint8_t>((fade << 4 | value) & 0xFF);
    }
    return value;
}

bool DynSceneEditDialog::take_values()
{
    // The delay goes first because it can be refused; the old fade and scene byte is then kept
    // too.
    if (!read_delay()) return false;
    fade_scene_ = fade_scene_from_lists();
    return true;
}

void DynSceneEditDialog::ok_clicked()
{
    if (!take_values()) return;
    if (mode_ == 1) {
        // edit_selected reads the values from the dialog after exec returns and writes them to the
        // list itself.
        accept();
        return;
    }
    // Add mode: the page takes the step at once; the dialog stays for the next.
    if (!page_) return;
    MacroDynScenesNewPage::add_step_notice step(delay_, fade_scene_);
    // The notice lives on the stack, so it must be sent and not posted: a posted event belongs to
    // Qt, which would delete it.
    QCoreApplication::sendEvent(page_, &step);
}

DynSceneEditDialog_nld::DynSceneEditDialog_nld(QWidget* page, int mode, uint8_t delay, uint8_t fade_scene,
                                               uint8_t options_byte)
    : DynSceneEditDialog(page, mode, delay, fade_scene, options_byte, true)
{
    auto* row = static_cast<QHBoxLayout*>(time_row_->layout());
    hours_ = new QComboBox(time_row_);
    minutes_ = new QComboBox(time_row_);
    seconds_ = new QComboBox(time_row_);
    hours_->setProperty("dlg_item_id", 1233);
    minutes_->setProperty("dlg_item_id", 1232);
    seconds_->setProperty("dlg_item_id", 1123);
    row->addWidget(hours_);
    row->addWidget(minutes_);
    row->addWidget(seconds_);
    // The lists are first filled before the signals are connected, from the delay code turned back
    // into seconds.
    update_time_lists(macro_delay_code_to_seconds(delay));
    const auto changed = [this] {
        // Refilling changes the current index of the combos and so raises this same signal. The
        // flag stops update_time_lists from calling itself.
        if (!refilling_) update_time_lists(total_seconds());
    };
    connect(hours_, &QComboBox::currentIndexChanged, this, changed);
    connect(minutes_, &QComboBox::currentIndexChanged, this, changed);
}

namespace {

void refill(QComboBox* combo, const std::vector<delay_time_choice>& choices, int select)
{
    if (choices.size() == 1) {
        fill_combo_single_item(combo, QString::fromStdWString(choices.front().text), choices.front().value);
    } else {
        combo->clear();
        for (const delay_time_choice& c : choices) combo->addItem(QString::fromStdWString(c.text), c.value);
    }
    // Selects by value, since the row of a value depends on the choices offered. A value that is
    // not among them leaves nothing selected, which selected_value reads as 0.
    combo->setCurrentIndex(combo->findData(select));
}

int selected_value(const QComboBox* combo) { return combo->currentIndex() >= 0 ? combo->currentData().toInt() : 0; }

}  // namespace

void DynSceneEditDialog_nld::update_time_lists(int total)
{
    refilling_ = true;
    // What the three lists offer follows from the total, so a change of hours or minutes rebuilds
    // all of them. The total was summed before the call, while the old entries were still there.
    const delay_time_lists lists = make_delay_time_lists(total);
    refill(hours_, lists.hours, lists.hour);
    fill_minutes_list(lists);
    refill(seconds_, lists.seconds, lists.second);
    refilling_ = false;
}

void DynSceneEditDialog_nld::fill_minutes_list(const delay_time_lists& lists)
{
    refill(minutes_, lists.minutes, lists.minute);
}

int DynSceneEditDialog_nld::total_seconds() const
{
    // 1 hour, 2 minutes and 5 seconds make 3600 + 120 + 5 = 3725.
    return selected_value(hours_) * 3600 + selected_value(minutes_) * 60 + selected_value(seconds_);
}

// Choices from lists need no input check, so this does not fail and the button always goes
// through. The delay byte becomes a delay code here, not a count of units.
bool DynSceneEditDialog_nld::read_delay()
{
    delay_ = seconds_to_macro_delay_code(total_seconds());
    return true;
}
