/*
 * Finds dialog controls by item id, then checks, moves, stacks, fills or reads them. The moving
 * and stacking helpers work in two passes: the first looks the controls up and the second changes
 * geometry, so a failed lookup leaves the dialog as it was. The column layout also measures first
 * and places second, but skips a control it cannot find. Bottom edges are handed back as the first
 * free pixel below, ready to be the top of the next group.
 */
#include "configurator/pages/framework/panel_helpers.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QEvent>
#include <QFontMetrics>
#include <QLineEdit>
#include <QPointer>
#include <QRadioButton>
#include <QStackedWidget>
#include <QTabWidget>
#include <QVBoxLayout>
#include <QWidget>

#include <algorithm>
#include <climits>

#include "configurator/dali/dali_utilities.h"
#include "configurator/pages/framework/main_page.h"
#include "configurator/pages/framework/page_base.h"
#include "configurator/pages/framework/panels.h"
#include "configurator/sending/device_send.h"
#include "configurator/ui/control_helpers.h"
#include "configurator/ui/layout.h"
#include "configurator/ui/message_boxes.h"
#include "configurator/ui/picture_registry.h"

namespace {

// A missing id and a control that is no button both come out as null, so callers need only one
// test.
QAbstractButton* button_of(const QWidget* dialog, int id)
{
    return qobject_cast<QAbstractButton*>(find_dlg_item(dialog, id));
}

// Sets the button without the group's exclusivity clearing it again.
void set_checked(QAbstractButton* b, bool on)
{
    if (!b) return;
    // Qt refuses to uncheck the checked button of an auto-exclusive group, so the flag is off
    // during the change and then put back. While it is off, checking a button does not clear its
    // neighbours either, so callers must set each button of the group themselves.
    const bool exclusive = b->autoExclusive();
    b->setAutoExclusive(false);
    b->setChecked(on);
    b->setAutoExclusive(exclusive);
}

}  // namespace

bool post_to_multi_device_main_page(QWidget* window, int message, intptr_t wparam, intptr_t lparam)
{
    // The nearest main page: only the multi-device page acts on these
    // notices, every other main page lets them pass unhandled.
    CommonDeviceMainPage* page = find_main_page(window);
    if (!page) return false;
    // Qt drops the events still queued for an object that is destroyed.
    QCoreApplication::postEvent(page, new page_notice(message, wparam, lparam));
    // True means queued, not handled: the notice is delivered later by the event loop, and Qt
    // deletes it after delivery.
    return true;
}

void check_radio_of_pair(QWidget* dialog, int index, int first_id, int second_id)
{
    // A negative index is ignored as well, so this call cannot be used to clear both buttons.
    if (index < 0 || index > 1) return;
    set_checked(button_of(dialog, first_id), index == 0);
    set_checked(button_of(dialog, second_id), index == 1);
}

std::optional<int> get_checked_radio_of_pair(const QWidget* dialog, int first_id, int second_id)
{
    if (const QAbstractButton* b = button_of(dialog, first_id); b && b->isChecked()) return 0;
    if (const QAbstractButton* b = button_of(dialog, second_id); b && b->isChecked()) return 1;
    return std::nullopt;
}

void check_radio_by_index(QWidget* dialog, int index, const int (&ids)[4])
{
    if (index < 0 || index > 3) return;
    // Each button is written, the cleared ones too, because set_checked suspends the exclusivity
    // that would otherwise clear the old choice.
    for (int i = 0; i < 4; ++i) set_checked(button_of(dialog, ids[i]), i == index);
}

std::optional<int> find_checked_radio(const QWidget* dialog, const int (&ids)[4])
{
    for (int i = 0; i < 4; ++i)
        if (const QAbstractButton* b = button_of(dialog, ids[i]); b && b->isChecked()) return i;
    return std::nullopt;
}

stack_result stack_buttons(QWidget* dialog, const std::vector<int>& ids, int gap)
{
    std::vector<QAbstractButton*> buttons;
    for (const int id : ids) {
        QAbstractButton* b = button_of(dialog, id);
        // Returning during the collecting pass means that no button has been touched yet.
        if (!b || !(qobject_cast<QCheckBox*>(b) || qobject_cast<QRadioButton*>(b))) return {};
        buttons.push_back(b);
    }
    // An empty list counts as success with width 0, and leaving here keeps the INT_MAX start value
    // of top out of the positions.
    if (buttons.empty()) return {0, true};
    int width = 0, top = INT_MAX, left = 0;
    for (QAbstractButton* b : buttons) {
        width = std::max(width, b->sizeHint().width());
        // The left edge comes from the topmost button; among equal tops the first listed one
        // decides. The stacking below follows the order of the list, not the present order on
        // screen.
        if (b->y() < top) {
            top = b->y();
            left = b->x();
        }
    }
    int y = top;
    for (QAbstractButton* b : buttons) {
        b->setGeometry(left, y, width, b->sizeHint().height());
        // Advances by the height the button really took, which its size limits may have changed
        // from the hint. With top 10, heights of 20 and a gap of 4, the buttons land at 10, 34 and
        // 58.
        y += b->height() + gap;
    }
    return {width, true};
}

void local_now(QDateTime& out) { out = QDateTime::currentDateTime(); }

int move_dlg_items_to(QWidget* dialog, const std::vector<int>& ids, int& y, int max_count)
{
    std::vector<QWidget*> items;
    for (const int id : ids) {
        // Id 0 ends the list, and so does the limit, so a missing control beyond either of them is
        // not noticed. A limit of 0 moves nothing and returns y unchanged.
        if (id == 0 || (max_count >= 0 && static_cast<int>(items.size()) >= max_count)) break;
        QWidget* w = find_dlg_item(dialog, id);
        if (!w) return -1;
        items.push_back(w);
    }
    if (items.empty()) return y;
    int top = INT_MAX;
    for (QWidget* w : items) top = std::min(top, w->y());
    // One shift for the whole group keeps the distances. Two controls of height 20 with tops 30
    // and 50 and y 100 shift by 70 to 100 and 120; y becomes 140, where a following group can
    // start.
    const int shift = y - top;
    int bottom = y;
    for (QWidget* w : items) {
        w->move(w->x(), w->y() + shift);
        bottom = std::max(bottom, w->y() + w->height());
    }
    y = bottom;
    return bottom;
}

int move_dlg_items_to(QWidget* dialog, const int* ids, int count, int x, int y)
{
    std::vector<QWidget*> items;
    for (int i = 0; i < count; ++i) {
        QWidget* w = find_dlg_item(dialog, ids[i]);
        if (!w) return -1;
        items.push_back(w);
    }
    // Unlike the overload above, an empty list is a failure here, because there is no block whose
    // bottom edge could be returned.
    if (items.empty()) return -1;
    // A null rectangle united with another gives the other, so the box starts as the first
    // control's geometry and does not take in the point (0, 0).
    QRect box;
    for (QWidget* w : items) box = box.united(w->geometry());
    const int dx = x == keep_coordinate ? 0 : x - box.left();
    const int dy = y == keep_coordinate ? 0 : y - box.top();
    for (QWidget* w : items) w->move(w->x() + dx, w->y() + dy);
    // Top plus height is one more than QRect::bottom(). A block with top 40 and height 60 moved to
    // y 100 returns 160.
    return box.top() + dy + box.height();
}

int move_dlg_item_group(QWidget* dialog, const int (&ids)[6], int x, int y)
{
    // The controls the dialog holds move; a listed id it lacks (0 among
    // them) is passed over.
    int present[6];
    int count = 0;
    // Packs the ids that were found to the front of the array, so the strict overload meets no
    // missing control. When none is found, count stays 0 and that overload returns -1.
    for (const int id : ids)
        if (id != 0 && find_dlg_item(dialog, id)) present[count++] = id;
    return move_dlg_items_to(dialog, present, count, x, y);
}

bool read_window_int_or_warn(const QWidget* window, int* result, const wchar_t* error_text)
{
    const auto* edit = dynamic_cast<const QLineEdit*>(window);
    const std::optional<int> n = edit ? parse_whole_number(edit->text()) : std::nullopt;
    // A null window, a widget other than a line edit and a null result pointer take the same
    // failure path as bad text. On that path *result is not written.
    if (n && result) {
        *result = *n;
        return true;
    }
    if (error_text) app_message_box(error_text, MB_ICONERROR);
    return false;
}

QRect layout_control_column(QWidget* dialog, const std::vector<column_entry>& entries, const QRect& area)
{
    if (!dialog) return {};
    // The weight is the flags' low byte, summed as int: a sum kept in one
    // byte wraps (200 and 100 give 44) and hands the weighted controls more
    // than the free height.
    const auto weight = [](const column_entry& e) { return static_cast<int>(e.flags & 0xFF); };
    const auto control_of = [&](const column_entry& e) {
        return e.control_id > 0 ? find_dlg_item(dialog, e.control_id) : nullptr;
    };
    // Rounds halves away from zero, since the cast alone cuts towards zero: 2.5 gives 3 and -2.5
    // gives -3.
    const auto rounded = [](double v) { return static_cast<int>(v < 0 ? v - 0.5 : v + 0.5); };
    int fixed = 0, gaps = 0, weights = 0;
    for (const column_entry& e : entries) {
        if (weight(e) == 0)
            if (QWidget* c = control_of(e)) fixed += c->height();
        // Gap and weight count even when the entry's control is not found, although the placing
        // loop gives such an entry no room. This is why hosts have to drop the entries of controls
        // they hide.
        gaps += resolve_dialog_units(dialog, e.gap, false);
        weights += weight(e);
    }
    const int free = area.height() - gaps - fixed;
    int y = area.top();
    QRect covered;
    for (const column_entry& e : entries) {
        const int gap = resolve_dialog_units(dialog, e.gap, false);
        if (e.control_id == -1) {
            // A stretch rounds the share of one weight unit and multiplies it, while a control
            // below rounds its whole share. With 100 free pixels, a weight sum of 3 and weight 2,
            // a stretch takes 66 and a control 67.
            y += (weights ? rounded(double(free) / weights) * weight(e) : 0) + gap;
            continue;
        }
        QWidget* control = control_of(e);
        if (!control) continue;
        y += gap;
        int h = control->height();
        if (weights && weight(e)) h = rounded(double(weight(e)) * free / weights);
        const uint32_t mode = (e.flags >> 16) & 0xFF;
        // Bit 31 goes before the placement mode: such a control fills the area's width, and the
        // others keep their own.
        if (e.flags & 0x80000000u) {
            control->setGeometry(area.left(), y, area.width(), h);
        } else if (mode == 0) {
            control->setGeometry(area.left(), y, control->width(), h);
        } else {
            control->resize(control->width(), h);
            const layout_rect anchor{area.left(), y, area.left() + area.width(), y + h};
            place_window_at_rect(anchor, control, (mode & 0x0F) | 0x10);
        }
        covered = covered.united(control->geometry());
        // Continues from the geometry the control really has, so one held taller by its minimum
        // size pushes the next down instead of overlapping it.
        y = control->geometry().bottom() + 1;
    }
    return covered;
}

void fill_combo_from_pairs(QComboBox* combo, const std::vector<std::pair<int, int>>& pairs)
{
    if (!combo) return;
    const bool updates = combo->updatesEnabled();
    combo->setUpdatesEnabled(false);
    // Has to be read before clear() drops the items together with their data.
    const QVariant selected = combo->currentIndex() >= 0 ? combo->currentData() : QVariant();
    combo->clear();
    for (const auto& [string_id, data] : pairs)
        combo->addItem(QString::fromStdWString(page_text(string_id, L"")), data);
    // When the old data is not among the new pairs, findData gives -1 and nothing is selected.
    // Without an earlier selection the index is left to Qt.
    if (selected.isValid()) combo->setCurrentIndex(combo->findData(selected));
    combo->setUpdatesEnabled(updates);
}

std::optional<int> parse_whole_number(const QString& text)
{
    const std::optional<int32_t> n = parse_wstring_int(text.toStdWString());
    if (!n) return std::nullopt;
    return static_cast<int>(*n);
}

void move_layout_items(QVBoxLayout* layout, QVBoxLayout* target)
{
    while (QLayoutItem* item = layout->takeAt(0)) {
        if (QWidget* w = item->widget()) {
            target->addWidget(w);
            // addWidget wraps the widget in a new item, so the old one is deleted here. A nested
            // layout is its own item and a spacer is handed over whole, so those two branches must
            // not delete.
            delete item;
        } else if (QLayout* l = item->layout()) {
            target->addLayout(l);
        } else {
            target->addItem(item);
        }
    }
}

int move_control_group_to(QWidget* parent, const int* ids, int* top, int count)
{
    std::vector<int> list;
    // The list must end with 0, since count does not bound this scan; it only limits how many
    // controls are moved afterwards.
    for (int i = 0; ids && ids[i] != 0; ++i) list.push_back(ids[i]);
    int y = top ? *top : 0;
    const int bottom = move_dlg_items_to(parent, list, y, count);
    // After a failed move y still holds the old value, so *top stays as it was while the result is
    // -1.
    if (top) *top = y;
    return bottom;
}

QPoint text_height_place(const QFont& font, int left, double heights, int extra)
{
    const int height = QFontMetrics(font).boundingRect(QRect(), Qt::TextExpandTabs, QStringLiteral("|Qjf|")).height();
    // The cut to whole pixels comes before extra is added: height 16, heights 1.3 and extra 2 give
    // 20 + 2 = 22.
    return QPoint(left, static_cast<int>(heights * height) + extra);
}

const QFont& picture_library_font_or(const QWidget& window)
{
    // The result is a reference into the library or the window, so it must not outlive the one it
    // came from.
    return g_picture_registry ? g_picture_registry->message_font : window.font();
}

namespace {

// Places the pages through the margins of the tab control's page stack: the
// stack lays every page out at its contents' corner, so the margins move
// them all at once and keep them there when another page is shown.
class tab_page_keeper : public QObject {
public:
    tab_page_keeper(QTabWidget* tabs, QStackedWidget* stack, std::function<QPoint()> offset)
        : QObject(tabs), tabs_(tabs), stack_(stack), offset_(std::move(offset))
    {
        tabs->installEventFilter(this);
        stack->installEventFilter(this);
        place();
    }

    bool eventFilter(QObject* watched, QEvent* e) override
    {
        switch (e->type()) {
        case QEvent::Move:
        case QEvent::Resize:
        case QEvent::Show:
        case QEvent::FontChange:
        case QEvent::StyleChange:
        case QEvent::LayoutRequest:
            place();
            break;
        default:
            break;
        }
        // The events are only observed; both widgets still receive them.
        return QObject::eventFilter(watched, e);
    }

private:
    void place()
    {
        // The guarded pointers turn null when a widget is destroyed, so an event arriving during
        // teardown does no harm.
        if (!tabs_ || !stack_) return;
        // The offset counts from the tab control's corner and margins count from the stack's. With
        // offset (10, 40) and the stack at (2, 25) the margins are 8 and 15; an offset above the
        // stack is clamped to 0.
        const QPoint at = offset_() - stack_->pos();
        const QMargins margins(std::max(0, at.x()), std::max(0, at.y()), 0, 0);
        // Setting margins can raise further layout events that lead back here; the comparison ends
        // that circle.
        if (stack_->contentsMargins() != margins) stack_->setContentsMargins(margins);
    }

    QPointer<QTabWidget> tabs_;
    QPointer<QStackedWidget> stack_;
    std::function<QPoint()> offset_;
};

}  // namespace

void keep_tab_pages_at(QTabWidget* tabs, std::function<QPoint()> offset)
{
    if (!tabs || !offset) return;
    // The page stack is the tab control's own child.
    auto* stack = tabs->findChild<QStackedWidget*>(QString(), Qt::FindDirectChildrenOnly);
    if (!stack) return;
    // The tab control is the keeper's parent and deletes it.
    new tab_page_keeper(tabs, stack, std::move(offset));
}

double arc_power_to_percent(uint8_t level)
{
    if (level == 255) return 0.0;
    return dali_utilities::DALI::arc_power_to_percent(level);
}
