/*
 * Looks up dialog controls by item id to check, move and resize them, and keeps a record behind
 * each tab of a tab bar. Most functions hold no state of their own: the widgets carry it, and each
 * call looks its controls up again. The id lists all pass through one length rule. A tab's record
 * is split between the tab text and a packed value stored as tab data, so writing and reading must
 * agree on that layout. Selecting, marking and refreshing tabs build on it.
 */
#include "configurator/tree/tab_and_dialog_helpers.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QRadioButton>
#include <QFont>
#include <QFontMetrics>
#include <QTabBar>
#include <QVariant>
#include <QWidget>

#include <algorithm>
#include <vector>

#include "configurator/ui/control_helpers.h"

namespace tree_util {

namespace {

// The list ends after count entries, or at its 0 id for -1.
int list_length(const int* ids, int count)
{
    if (!ids) return 0;
    // A 0 id inside a counted list does not end it; it is looked up like the others.
    if (count >= 0) return count;
    int n = 0;
    while (ids[n] != 0) ++n;
    return n;
}

QAbstractButton* button(const QWidget* dialog, int id)
{
    // The cast gives null for a missing control and for one that is not a button, so callers need
    // only one check.
    return qobject_cast<QAbstractButton*>(find_dlg_item(dialog, id));
}

// The image index travels with the item data.
QVariant tab_data(const tab_item& item) { return QVariantList{item.data(), item.image}; }

}  // namespace

QSize get_text_extent(const std::wstring& text, const QWidget* window, const QFont* font)
{
    if (!window) return {0, 0};
    const QFontMetrics metrics(font ? *font : window->font());
    return metrics.size(Qt::TextSingleLine, QString::fromStdWString(text));
}

void set_dialog_item_semibold(QWidget* dialog, int id)
{
    QWidget* item = find_dlg_item(dialog, id);
    if (!item) return;
    QFont font = item->font();
    font.setWeight(QFont::DemiBold);
    item->setFont(font);
}

// The index is a position in the list, not an id. Any value outside the list matches no button and
// so clears them all.
void set_radio_group_check(QWidget* dialog, int index, const int* ids, int count)
{
    const int n = list_length(ids, count);
    for (int i = 0; i < n; ++i) {
        QAbstractButton* b = button(dialog, ids[i]);
        if (!b) continue;
        // Exclusive groups refuse to clear their checked button otherwise.
        const bool exclusive = b->autoExclusive();
        b->setAutoExclusive(false);
        b->setChecked(i == index);
        b->setAutoExclusive(exclusive);
    }
}

// A missing control is skipped but still takes up its position, so results line up with the index
// given to set_radio_group_check.
int get_radio_group_check(const QWidget* dialog, int* id, const int* ids, int count)
{
    const int n = list_length(ids, count);
    for (int i = 0; i < n; ++i)
        if (QAbstractButton* b = button(dialog, ids[i]); b && b->isChecked()) {
            if (id) *id = ids[i];
            return i;
        }
    if (id) *id = -1;
    return -1;
}

// All controls are collected before the first one moves, so a missing one leaves the group as it
// was. Controls at (10,40) and (30,20) have the corner (10,20); with target (100,100) they land at
// (100,120) and (120,100).
int move_control_group(QWidget* dialog, const int* ids, QPoint target, int count)
{
    const int n = list_length(ids, count);
    std::vector<QWidget*> controls;
    for (int i = 0; i < n; ++i) {
        QWidget* w = find_dlg_item(dialog, ids[i]);
        if (!w) return -1;
        controls.push_back(w);
    }
    if (controls.empty()) return 0;
    int left = controls.front()->x(), top = controls.front()->y();
    for (QWidget* w : controls) {
        left = std::min(left, w->x());
        top = std::min(top, w->y());
    }
    const QPoint offset = target - QPoint(left, top);
    for (QWidget* w : controls) w->move(w->pos() + offset);
    return 0;
}

// The first loop only checks, so on failure neither the controls nor y have changed. With y 10,
// heights 20 and 30 and spacing 5, the controls go to 10 and 35 and y ends at 70, the last spacing
// included.
int stack_controls_vertically(QWidget* dialog, const int* ids, int& y, int spacing)
{
    const int n = list_length(ids, -1);
    for (int i = 0; i < n; ++i)
        if (!find_dlg_item(dialog, ids[i])) return -1;
    for (int i = 0; i < n; ++i) {
        QWidget* w = find_dlg_item(dialog, ids[i]);
        w->move(w->x(), y);
        y += w->height() + spacing;
    }
    return y;
}

int align_controls_after_labels(QWidget* dialog, const int* label_ids, const int* control_ids, int spacing, int count)
{
    const int n = std::min(list_length(label_ids, count), list_length(control_ids, count));
    int right = 0;
    // Starting at 64 caps the result, so without any label found the function returns 68.
    int smallest = 64;
    for (int i = 0; i < n; ++i)
        if (QWidget* label = find_dlg_item(dialog, label_ids[i])) {
            // QRect's right() is x + width - 1, hence the 1 added to get the true edge.
            right = std::max(right, label->geometry().right() + 1);
            smallest = std::min(smallest, label->height());
        }
    for (int i = 0; i < n; ++i) {
        QWidget* label = find_dlg_item(dialog, label_ids[i]);
        QWidget* control = find_dlg_item(dialog, control_ids[i]);
        if (!label || !control) continue;
        // A control taller than its label starts above it: label y 50, height 20, control height
        // 30 gives 45.
        control->move(right + spacing, label->y() + (label->height() - control->height()) / 2);
    }
    return smallest + 4;
}

void fit_check_buttons_to_text(QWidget* dialog, const int* ids, int count)
{
    const int n = list_length(ids, count);
    for (int i = 0; i < n; ++i) {
        QWidget* w = find_dlg_item(dialog, ids[i]);
        if (qobject_cast<QCheckBox*>(w) || qobject_cast<QRadioButton*>(w)) w->resize(w->sizeHint());
    }
}

int insert_tab_item(QTabBar* tabs, int index, const tab_item& item)
{
    if (!tabs) return -1;
    // Qt appends the tab when the index is out of range, so the data must go to the returned
    // position, not the requested one.
    const int at = tabs->insertTab(index, QString::fromStdWString(item.text));
    tabs->setTabData(at, tab_data(item));
    return at;
}

bool get_tab_item(const QTabBar* tabs, int index, tab_item& out)
{
    if (!tabs || index < 0 || index >= tabs->count()) return false;
    const QVariantList data = tabs->tabData(index).toList();
    // A tab without data reads as all ones, which unpacks to the defaults of tab_item.
    const uint32_t word = data.size() > 0 ? static_cast<uint32_t>(data[0].toInt()) : 0xFFFFFFFFu;
    // The int16_t step restores the sign: 0xFFFF0005 gives high -1 and low 5. Only high values
    // from -32768 to 32767 come back unchanged.
    out.high = static_cast<int32_t>(static_cast<int16_t>(word >> 16));
    out.low = static_cast<uint16_t>(word & 0xFFFF);
    out.image = data.size() > 1 ? data[1].toInt() : -1;
    out.text = tabs->tabText(index).toStdWString();
    return true;
}

int get_selected_tab_item(const QTabBar* tabs, tab_item& out)
{
    if (!tabs) return -1;
    const int index = tabs->currentIndex();
    return get_tab_item(tabs, index, out) ? index : -1;
}

// Only the packed data is compared, not text or image. A fallback outside the bar leaves the
// current selection alone, and the return value reports whatever is then selected.
int select_tab_by_data(QTabBar* tabs, const tab_item& key, int fallback)
{
    if (!tabs) return -1;
    int chosen = fallback;
    tab_item item;
    for (int i = 0; i < tabs->count(); ++i)
        if (get_tab_item(tabs, i, item) && item.data() == key.data()) {
            chosen = i;
            break;
        }
    if (chosen >= 0 && chosen < tabs->count()) tabs->setCurrentIndex(chosen);
    return tabs->currentIndex();
}

// Repeating a call changes nothing, since the star is added only when absent and removed only when
// present.
bool mark_tab_modified(QTabBar* tabs, int index, bool modified)
{
    if (!tabs || index < 0 || index >= tabs->count()) return false;
    QString text = tabs->tabText(index);
    const bool marked = text.startsWith(QLatin1Char('*'));
    if (modified && !marked) text.prepend(QLatin1Char('*'));
    else if (!modified && marked) text.remove(0, 1);
    tabs->setTabText(index, text);
    return true;
}

void mark_selected_tab_modified(QTabBar* tabs, bool modified)
{
    if (tabs) mark_tab_modified(tabs, tabs->currentIndex(), modified);
}

void update_tab_items(QTabBar* tabs, const std::vector<tab_item>& items)
{
    if (!tabs) return;
    tab_item selected;
    // The selection is remembered by its data before any tab changes, because positions may mean
    // something else afterwards.
    const bool had_selection = get_selected_tab_item(tabs, selected) >= 0;
    // Signals stay blocked until the function returns, so listeners get no currentChanged, even if
    // another tab ends up selected.
    const QSignalBlocker quiet(tabs);
    if (tabs->count() > static_cast<int>(items.size()))
        while (tabs->count() > 0) tabs->removeTab(tabs->count() - 1);
    for (size_t i = 0; i < items.size(); ++i) {
        const int at = static_cast<int>(i);
        const QString text = QString::fromStdWString(items[i].text);
        if (at < tabs->count()) {
            const QString shown = tabs->tabText(at);
            // A modified mark stays on the same text.
            if (shown != text && shown != QLatin1Char('*') + text) tabs->setTabText(at, text);
            if (tabs->tabData(at) != tab_data(items[i])) tabs->setTabData(at, tab_data(items[i]));
        } else {
            insert_tab_item(tabs, at, items[i]);
        }
    }
    // Index 0 stands when nothing was selected or the old data is gone; with duplicate data the
    // first match wins.
    int index = 0;
    tab_item item;
    if (had_selection)
        for (int i = 0; i < tabs->count(); ++i)
            if (get_tab_item(tabs, i, item) && item.data() == selected.data()) {
                index = i;
                break;
            }
    if (tabs->count() > 0) tabs->setCurrentIndex(index);
}

}  // namespace tree_util
