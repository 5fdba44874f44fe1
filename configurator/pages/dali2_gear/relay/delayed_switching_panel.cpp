#include "configurator/pages/dali2_gear/relay/delayed_switching_panel.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QItemSelectionModel>
#include <QRadioButton>
#include <QStandardItemModel>
#include <QVBoxLayout>

#include "configurator/dali/dali_utilities.h"
#include "configurator/pages/dali2_gear/relay/relay_panels.h"
#include "configurator/pages/framework/page_base.h"
#include "configurator/pages/shared/time_selection_panes.h"
#include "configurator/settings/dali2_gear_family_settings.h"
#include "configurator/ui/dialog_item_values.h"
#include "configurator/ui/controls.h"
#include "configurator/ui/dialog_template.h"
#include "configurator/ui/hint_pictures.h"
#include "configurator/ui/information_icon.h"
#include "configurator/ui/list_columns.h"

namespace {
constexpr uint8_t data_bank = 4;
constexpr int first_scene_command = 16;
// The radio buttons of the immediate action (index 0 %, 100 %, no change)
// and of the action after the delay (0 %, 100 %).
const std::vector<int> immediate_ids{3315, 3177, 3178};
const std::vector<int> delayed_ids{3316, 3179};

QRadioButton* radio(const char* text, const char* name, QWidget* parent, QButtonGroup* group)
{
    auto* r = new QRadioButton(QString::fromUtf8(text), parent);
    r->setObjectName(name);
    group->addButton(r);
    return r;
}
}  // namespace

d2_rmx_del_switching_panel::d2_rmx_del_switching_panel(CommonDeviceMainPage* page, QWidget* parent)
    : default_panel(page, parent)
{
    setObjectName("d2_rmx_del_switching_panel");
    apply_dialog_template(this, {629, 391, 142, L"Segoe UI", 9});
    // The host's whole width; group box 3319 fills the panel less 4 dialog
    // units, and the panel ends 4 dialog units below it. The panel is not
    // fitted to the host by a width code: the parameters tab takes its own
    // width from its panels, so a panel sized from the tab's width shrinks
    // with it and squeezes the list to a sliver; the tab stretches the panel
    // over its width instead.
    auto* outer = new QVBoxLayout(this);
    const int four_x = dialog_units_to_pixels_x(this, 4), four_y = dialog_units_to_pixels_y(this, 4);
    outer->setContentsMargins(four_x, four_y, four_x, four_y);
    auto* group = new QGroupBox(QString::fromUtf8("Zeitverzögertes Schalten"), this);
    group->setProperty("dlg_item_id", 3319);
    outer->addWidget(group);
    auto* row = new QHBoxLayout(group);

    // The list in report view: whole rows selected, one at a time.
    list_ = new HighlightedListCtrl(group);
    list_->setObjectName("delayed_switching_list");
    rows_ = new QStandardItemModel(4, 5, list_);
    QStringList headers;
    for (const auto& [id, fallback] : {std::pair{1441, L"Akt"}, {1849, L"sf."}, {1850, L"vz."}, {1444, L"Befehl"},
                                       {1848, L"Zeit[min]"}})
        headers << QString::fromStdWString(page_text(id, fallback));
    rows_->setHorizontalHeaderLabels(headers);
    // Column 0 centred, the others left aligned.
    for (int c = 0; c < 5; ++c)
        rows_->horizontalHeaderItem(c)->setTextAlignment((c == 0 ? Qt::AlignHCenter : Qt::AlignLeft) | Qt::AlignVCenter);
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 5; ++c) rows_->setItem(r, c, new QStandardItem);
    list_->setModel(rows_);
    keep_columns_at_fractions(list_, {0.13, 0.11, 0.12, 0.40, 0.22});
    list_->setSelectionBehavior(QAbstractItemView::SelectRows);
    list_->setSelectionMode(QAbstractItemView::SingleSelection);
    list_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    row->addWidget(list_, 1);

    auto* editor = new QWidget(group);
    auto* grid = new QGridLayout(editor);
    grid->setContentsMargins(0, 0, 0, 0);
    auto* command_label = new QLabel("DALI Command:", editor);
    scene_ = new QComboBox(editor);
    scene_->setObjectName("delayed_switching_scene");
    for (int command = first_scene_command; command < first_scene_command + 16; ++command) {
        std::wstring name;
        dali_utilities::DALI::get_command_name(command, name);
        scene_->addItem(QString::fromStdWString(name), command);
    }
    grid->addWidget(command_label, 0, 0);
    grid->addWidget(scene_, 0, 1, 1, 3);
    active_ = new QCheckBox("aktiv", editor);
    active_->setObjectName("delayed_switching_active");
    grid->addWidget(active_, 1, 0, 1, 4);

    auto* switching = new QGroupBox("Schalten", editor);
    auto* sg = new QGridLayout(switching);
    auto* now_label = new QLabel("sofort:", switching);
    auto* later_label = new QLabel(QString::fromUtf8("nach Verzögerung:"), switching);
    auto* now_group = new QButtonGroup(this);
    auto* later_group = new QButtonGroup(this);
    immediate_[0] = radio("0%", "immediate_off", switching, now_group);
    immediate_[1] = radio("100%", "immediate_on", switching, now_group);
    immediate_[2] = radio("No Change", "immediate_keep", switching, now_group);
    delayed_[0] = radio("0%", "delayed_off", switching, later_group);
    delayed_[1] = radio("100%", "delayed_on", switching, later_group);
    sg->addWidget(now_label, 0, 0);
    sg->addWidget(immediate_[0], 0, 1);
    sg->addWidget(immediate_[1], 0, 2);
    sg->addWidget(immediate_[2], 0, 3);
    sg->addWidget(later_label, 1, 0);
    sg->addWidget(delayed_[0], 1, 1);
    sg->addWidget(delayed_[1], 1, 2);
    grid->addWidget(switching, 2, 0, 1, 4);

    auto* delay_label = new QLabel(QString::fromUtf8("Verzögerung:"), editor);
    pane_ = new time_delay_selection_pane(this, true);
    grid->addWidget(delay_label, 3, 0);
    grid->addWidget(pane_, 3, 1, 1, 3);
    // The information picture explains the entries in a balloon.
    info_ = new enh_text_hint_pic(1851, 1852, 21, 1.618034f, editor);
    info_->setObjectName("delayed_switching_info");
    info_->setProperty("dlg_item_id", 3320);
    show_information_icon(*info_);
    // The editor column ends at the group's right edge, so its top right
    // corner is that of the group's content.
    grid->addWidget(info_, 0, 4, Qt::AlignRight | Qt::AlignTop);
    row->addWidget(editor);
    pane_holder_ = pane_->parentWidget();
    if (pane_holder_ && pane_holder_ != this) pane_holder_->installEventFilter(this);

    entry_controls_ = {active_,      command_label, scene_,      now_label,   immediate_[0], immediate_[1],
                       immediate_[2], later_label,  delayed_[0], delayed_[1], delay_label,   pane_};
    for (const auto& [w, id] : {std::pair<QWidget*, int>{list_, 2480}, {active_, 3145}, {command_label, 1264},
                                {scene_, 3318}, {switching, 3317}, {now_label, 1681}, {immediate_[0], immediate_ids[0]},
                                {immediate_[1], immediate_ids[1]}, {immediate_[2], immediate_ids[2]},
                                {later_label, 1682}, {delayed_[0], delayed_ids[0]}, {delayed_[1], delayed_ids[1]},
                                {delay_label, 1972}})
        w->setProperty("dlg_item_id", id);

    connect(list_->selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] { on_selection_changed(); });
    connect(active_, &QCheckBox::clicked, this, [this] { on_active_click(); });
    connect(scene_, &QComboBox::activated, this, [this] { on_scene_change(); });
    for (QRadioButton* r : immediate_) connect(r, &QRadioButton::clicked, this, [this] { on_immediate_action(); });
    for (QRadioButton* r : delayed_) connect(r, &QRadioButton::clicked, this, [this] { on_delayed_action(); });
    // The four rows stay empty until a load fills them: the zeroed entries
    // are no scenes of the module's.
}

int d2_rmx_del_switching_panel::selected_entry() const
{
    const QModelIndexList selected = list_->selectionModel()->selectedRows();
    if (selected.isEmpty()) return -1;
    const int row = selected.front().row();
    return row >= 0 && row <= 3 ? row : -1;
}

void d2_rmx_del_switching_panel::set_entry_controls_enabled(bool on)
{
    for (QWidget* w : entry_controls_) w->setEnabled(on);
}

void d2_rmx_del_switching_panel::on_selection_changed()
{
    const int i = selected_entry();
    set_entry_controls_enabled(i >= 0);
    if (i >= 0) show_entry(i);
}

void d2_rmx_del_switching_panel::refresh_row(int i)
{
    const std::array<std::wstring, 5> texts = delayed_switch_row(entries_[static_cast<size_t>(i)]);
    for (int c = 0; c < 5; ++c) rows_->item(i, c)->setText(QString::fromStdWString(texts[static_cast<size_t>(c)]));
    rows_->item(i, 0)->setTextAlignment(Qt::AlignCenter);
}

void d2_rmx_del_switching_panel::show_entry(int i)
{
    if (i < 0 || i > 3) return;
    const delayed_switch_entry& e = entries_[static_cast<size_t>(i)];
    showing_ = true;
    active_->setChecked(e.active());
    if (const int index = scene_->findData(e.scene + first_scene_command); index >= 0) scene_->setCurrentIndex(index);
    const auto select = [](QRadioButton* const* buttons, int count, int index) {
        if (index >= count) return;  // beyond the group: left as it is
        for (int b = 0; b < count; ++b) buttons[b]->setChecked(b == index);
    };
    select(immediate_, 3, e.flags & 0x03);
    select(delayed_, 2, (e.flags >> 2) & 0x03);
    pane_->set_delay_code(e.delay_code);
    showing_ = false;
}

void d2_rmx_del_switching_panel::post_scene(uint8_t scene, bool active)
{
    scene &= 0x0F;
    reserved_ = static_cast<uint16_t>(active ? reserved_ | 1u << scene : reserved_ & ~(1u << scene));
    if (QWidget* parent = parentWidget())
        QCoreApplication::postEvent(parent, new page_notice(relay_message::scene_reserved, relay_panel_id::delayed_switching,
                                                            intptr_t{scene} << 8 | (active ? 1 : 0)));
}

void d2_rmx_del_switching_panel::post_activity(int i)
{
    const delayed_switch_entry& e = entries_[static_cast<size_t>(i)];
    post_scene(e.scene, e.active());
}

void d2_rmx_del_switching_panel::tell_reserved_scenes()
{
    uint16_t wanted = 0;
    for (const delayed_switch_entry& e : entries_)
        if (e.active()) wanted = static_cast<uint16_t>(wanted | 1u << (e.scene & 0x0F));
    for (uint8_t n = 0; n < 16; ++n)
        if (((reserved_ >> n) & 1u) != ((wanted >> n) & 1u)) post_scene(n, ((wanted >> n) & 1u) != 0);
}

void d2_rmx_del_switching_panel::edited(int i)
{
    refresh_row(i);
    notify_modified();
}

void d2_rmx_del_switching_panel::load_from_settings(int)
{
    const rm_settings_view view = get_rm_settings();
    if (!view.settings) return;
    entries_ = load_delayed_switching(view.settings->get_memory_bank(data_bank));
    for (int i = 0; i < 4; ++i) {
        refresh_row(i);
        if (entries_[static_cast<size_t>(i)].active()) post_activity(i);
    }
    // A scene an earlier load reserved and no active entry holds now is the
    // scenes panel's again (a read after the first load, another device).
    tell_reserved_scenes();
    const int selected = selected_entry();
    if (selected < 0) {
        list_->setCurrentIndex(rows_->index(0, 0));  // shows entry 0 through the selection
        show_entry(0);
    } else {
        show_entry(selected);
    }
}

bool d2_rmx_del_switching_panel::store_to_settings(int)
{
    const rm_settings_view view = get_rm_settings();
    if (view.settings) store_delayed_switching(view.settings->get_memory_bank(data_bank), entries_);
    return true;
}

void d2_rmx_del_switching_panel::on_active_click()
{
    const int i = selected_entry();
    if (i < 0) return;
    delayed_switch_entry& e = entries_[static_cast<size_t>(i)];
    if (active_->isChecked() != e.active()) {
        e.flags = static_cast<uint8_t>(active_->isChecked() ? e.flags & 0x7F : e.flags | 0x80);
        refresh_row(i);
        post_activity(i);
    }
    notify_modified();
}

void d2_rmx_del_switching_panel::on_scene_change()
{
    const int i = selected_entry();
    if (i < 0 || scene_->currentIndex() < 0) return;
    const int e_scene = scene_->currentData().toInt() - first_scene_command;
    delayed_switch_entry& edited_entry = entries_[static_cast<size_t>(i)];
    const int s = edited_entry.scene;
    if (e_scene == s || e_scene < 0 || e_scene > 15) return;
    int swapped = -1;
    for (int k = 0; k < 4; ++k)
        if (k != i && entries_[static_cast<size_t>(k)].scene == e_scene) {
            swapped = k;
            break;
        }
    bool differ = false;
    if (swapped >= 0) {
        delayed_switch_entry& other = entries_[static_cast<size_t>(swapped)];
        other.scene = static_cast<uint8_t>(s);
        refresh_row(swapped);
        differ = other.active() != edited_entry.active();
        if (differ) post_activity(swapped);
    }
    edited_entry.scene = static_cast<uint8_t>(e_scene);
    if (!differ) {
        // A free scene (or one swapped between entries alike): the entry
        // takes that scene's stored record.
        if (const rm_settings_view view = get_rm_settings(); view.settings) {
            const DALI2MemoryBank& bank = view.settings->get_memory_bank(data_bank);
            edited_entry.flags = bank.cells[3 + 5 * e_scene].value_or(0);
            edited_entry.delay_code = bank.cells[3 + 5 * e_scene + 2].value_or(0);
            show_entry(i);
        }
        // The entry left scene s and took scene e with that scene's record:
        // s is no longer reserved, e is when its record is active. Without
        // telling the tab, the scenes panel would keep s blocked and leave e
        // open to a scene level the module would not use.
        tell_reserved_scenes();
        notify_modified();
        refresh_row(i);
    } else {
        refresh_row(i);
        post_activity(i);
        notify_modified();
    }
}

void d2_rmx_del_switching_panel::on_immediate_action()
{
    const int i = selected_entry();
    if (i < 0) return;
    const auto [index, found] = find_checked_button(this, immediate_ids);
    if (!found) return;
    delayed_switch_entry& e = entries_[static_cast<size_t>(i)];
    e.flags = static_cast<uint8_t>((e.flags & ~0x03) | index);
    edited(i);
}

void d2_rmx_del_switching_panel::on_delayed_action()
{
    const int i = selected_entry();
    if (i < 0) return;
    const auto [index, found] = find_checked_button(this, delayed_ids);
    if (!found) return;
    delayed_switch_entry& e = entries_[static_cast<size_t>(i)];
    e.flags = static_cast<uint8_t>((e.flags & ~0x0C) | index << 2);
    edited(i);
}

void d2_rmx_del_switching_panel::on_child_modified(intptr_t wparam, intptr_t lparam)
{
    if (wparam == time_pane_template_id) {
        on_delay_changed();
        return;
    }
    (void)lparam;
}

bool d2_rmx_del_switching_panel::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == pane_holder_ && event->type() == QEvent::User + page_message::modified) {
        const auto* notice = static_cast<page_notice*>(event);
        on_child_modified(notice->wparam, notice->lparam);
        return true;
    }
    return default_panel::eventFilter(watched, event);
}

void d2_rmx_del_switching_panel::on_delay_changed()
{
    const int i = selected_entry();
    if (i < 0) return;
    uint8_t code = 0;
    if (!pane_->get_delay_code(code)) return;
    // The pane tells only the user's picks (it fills its lists silently
    // when an entry is shown): each one is an edit, also when it lands on
    // the code the entry holds.
    entries_[static_cast<size_t>(i)].delay_code = code;
    edited(i);
}
