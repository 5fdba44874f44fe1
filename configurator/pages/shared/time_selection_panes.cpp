#include "configurator/pages/shared/time_selection_panes.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QEvent>
#include <QLayout>
#include <QSignalBlocker>

#include <algorithm>
#include <utility>
#include <vector>

#include "configurator/pages/framework/page_base.h"
#include "configurator/pages/framework/page_lookups.h"
#include "configurator/pages/framework/panels.h"
#include "configurator/pages/shared/delay_code.h"
#include "configurator/ui/dialog_template.h"
#include "configurator/ui/layout.h"

namespace {

constexpr int panel_changed_notice = 1175;

// The unit formats of the items, taken from the string table (the German
// text when the table has none); the number goes in place of "%u".
struct unit_format {
    int id;
    const wchar_t* fallback;
};
constexpr unit_format hours_text{1419, L"%u Std."};
constexpr unit_format minutes_text{1420, L"%u Min."};
constexpr unit_format seconds_text{1421, L"%u Sek."};

void fill(QComboBox* box, const std::vector<int>& items, unit_format format)
{
    const std::wstring text = page_text(format.id, format.fallback);
    size_t at = text.find(L"%u");
    if (at == std::wstring::npos) at = text.find(L"%d");
    const QSignalBlocker quiet(box);
    box->clear();
    for (int v : items) {
        std::wstring item = text;
        if (at != std::wstring::npos) item.replace(at, 2, std::to_wstring(v));
        box->addItem(QString::fromStdWString(item), v);
    }
    // A list filled anew shows no choice until the pane is given a value
    // (Qt would make the first item current).
    box->setCurrentIndex(-1);
}

std::vector<int> range(int first, int last)
{
    std::vector<int> v;
    for (int i = first; i <= last; ++i) v.push_back(i);
    return v;
}

int selected_value(const QComboBox* box)
{
    return box->currentIndex() < 0 ? 0 : box->currentData().toInt();
}

std::vector<int> items_of(const QComboBox* box)
{
    std::vector<int> v;
    for (int i = 0; i < box->count(); ++i) v.push_back(box->itemData(i).toInt());
    return v;
}

void select_silently(QComboBox* box, int index)
{
    const QSignalBlocker quiet(box);
    box->setCurrentIndex(index);
}

// The template's lists: 3043 hours, 3044 minutes, 3045 seconds.
QComboBox* make_combo(QWidget* parent, const char* name, int id)
{
    auto* box = new QComboBox(parent);
    box->setObjectName(name);
    box->setProperty("dlg_item_id", id);
    return box;
}

// The panes' template, in dialog units: 132 x 15, the hours, minutes and
// seconds lists at x 0, 44 and 92, 41, 45 and 38 wide.
constexpr int pane_width = 132, pane_height = 15;
constexpr int list_gap = 3;

struct template_place {
    int x, width;  // dialog units
};
constexpr template_place hours_place{0, 41}, minutes_place{44, 45}, seconds_place{92, 38};

struct list_place {
    QComboBox* box;
    template_place at;
};

// The lists at their template places, moved together so that the first
// starts at the pane's left edge, at the top and as high as each asks;
// returns the right edge of the last one in pixels.
int place_at_template(QWidget* pane, const std::vector<list_place>& lists)
{
    const int origin = dialog_units_to_pixels_x(pane, lists.front().at.x);
    int right = 0;
    for (const list_place& l : lists) {
        const int x = dialog_units_to_pixels_x(pane, l.at.x) - origin;
        const int w = dialog_units_to_pixels_x(pane, l.at.width);
        l.box->setGeometry(x, 0, w, l.box->sizeHint().height());
        right = x + w;
    }
    return right;
}

// Another width than the template's: the lists share it out in one row by
// their template widths, 3 units apart, in the shared row layout.
void stretch_lists(QWidget* pane, const std::vector<list_place>& lists)
{
    std::vector<control_row_entry> row;
    for (const list_place& l : lists)
        row.push_back({static_cast<uint32_t>(l.at.width), row.empty() ? 0 : dialog_units(list_gap),
                       l.box->property("dlg_item_id").toInt()});
    layout_rect covered;
    layout_control_grid(covered, pane, row, {0, 0, pane->width(), pane->height()});
}

std::vector<list_place> delay_lists(QComboBox* hours, QComboBox* minutes, QComboBox* seconds, bool show_hours)
{
    std::vector<list_place> v;
    if (show_hours) v.push_back({hours, hours_place});
    v.push_back({minutes, minutes_place});
    v.push_back({seconds, seconds_place});
    return v;
}

// The pane's layout: the lists at their template places while the pane has
// the width it was made with, shared out in one row at any other width.
// As a layout it gives the pane's holders its size and its least width.
class list_row_layout : public QLayout {
public:
    list_row_layout(QWidget* pane, std::vector<list_place> lists, QSize natural)
        : QLayout(pane), pane_(pane), lists_(std::move(lists)), natural_(natural)
    {
        setContentsMargins(0, 0, 0, 0);
    }

    // The lists are the pane's children, placed here, not items of their own.
    void addItem(QLayoutItem* item) override { delete item; }
    int count() const override { return 0; }
    QLayoutItem* itemAt(int) const override { return nullptr; }
    QLayoutItem* takeAt(int) override { return nullptr; }
    Qt::Orientations expandingDirections() const override { return {}; }
    QSize sizeHint() const override { return natural_; }
    QSize minimumSize() const override
    {
        int w = dialog_units_to_pixels_x(pane_, list_gap) * static_cast<int>(lists_.size() - 1);
        for (const list_place& l : lists_) w += l.box->minimumSizeHint().width();
        return {std::min(w, natural_.width()), natural_.height()};
    }
    void setGeometry(const QRect& r) override
    {
        QLayout::setGeometry(r);
        if (r.width() == natural_.width()) place_at_template(pane_, lists_);
        else stretch_lists(pane_, lists_);
    }

private:
    QWidget* pane_;
    std::vector<list_place> lists_;
    QSize natural_;
};

}  // namespace

time_delay_selection_pane::time_delay_selection_pane(QWidget* parent, bool show_hours)
    : QWidget(parent), show_hours_(show_hours)
{
    apply_dialog_template(this, {time_pane_template_id, 0, 0, L"Segoe UI", 9});
    hours_ = make_combo(this, "hours", 3043);
    minutes_ = make_combo(this, "minutes", 3044);
    seconds_ = make_combo(this, "seconds", 3045);
    // The minutes and seconds lists are filled here only so that they ask
    // for their widths at the first show; a value refills them.
    fill(minutes_, range(0, 59), minutes_text);
    fill(seconds_, delay_code::lists_for(0).seconds, seconds_text);
    OnInitDialog();
    connect(hours_, &QComboBox::currentIndexChanged, this, [this] { hours_or_minutes_chosen(); });
    connect(minutes_, &QComboBox::currentIndexChanged, this, [this] { hours_or_minutes_chosen(); });
    connect(seconds_, &QComboBox::currentIndexChanged, this, [this] { notify_parent(); });
}

void time_delay_selection_pane::OnInitDialog()
{
    fill(hours_, range(0, 3), hours_text);
    if (layout()) return;
    // Without the hours the other two start at the pane's left edge, and the
    // pane ends one pixel after the seconds list.
    hours_->setVisible(show_hours_);
    std::vector<list_place> lists = delay_lists(hours_, minutes_, seconds_, show_hours_);
    const int right = place_at_template(this, lists);
    const QSize natural(show_hours_ ? dialog_units_to_pixels_x(this, pane_width) : right + 1,
                        dialog_units_to_pixels_y(this, pane_height));
    new list_row_layout(this, std::move(lists), natural);
    resize(natural);
}

void time_delay_selection_pane::set_delay_code(uint8_t code)
{
    code_ = code;
    fill(minutes_, range(0, 59), minutes_text);
    set_seconds(static_cast<int>(delay_code::seconds_of(code)));
}

bool time_delay_selection_pane::get_delay_code(uint8_t& out) const
{
    out = delay_code::of_seconds(get_seconds());
    return true;
}

void time_delay_selection_pane::set_seconds(int s)
{
    if (s < 0) s = 0;
    const delay_code::time_lists lists = delay_code::lists_for(static_cast<unsigned>(s));
    if (items_of(minutes_) != lists.minutes) fill(minutes_, lists.minutes, minutes_text);
    if (items_of(seconds_) != lists.seconds) {
        // The second chosen before stays chosen when the new list has it.
        const int before = seconds_->currentIndex() < 0 ? -1 : seconds_->currentData().toInt();
        fill(seconds_, lists.seconds, seconds_text);
        if (before >= 0) select_silently(seconds_, seconds_->findData(before));
    }
    const int h = s / 3600;
    select_silently(hours_, hours_->findData(h));
    const int m_index = delay_code::nearest_index(lists.minutes, (s % 3600) / 60);
    select_silently(minutes_, m_index);
    const int m = m_index < 0 ? 0 : lists.minutes[static_cast<size_t>(m_index)];
    select_silently(seconds_, delay_code::nearest_index(lists.seconds, s - h * 3600 - m * 60));
}

unsigned time_delay_selection_pane::get_seconds() const
{
    return static_cast<unsigned>(selected_value(hours_) * 3600 + selected_value(minutes_) * 60 + selected_value(seconds_));
}

void time_delay_selection_pane::set_width(int width) { resize(width, height()); }

void time_delay_selection_pane::hours_or_minutes_chosen()
{
    if (filling_) return;
    filling_ = true;
    set_seconds(static_cast<int>(get_seconds()));
    filling_ = false;
    notify_parent();
}

void time_delay_selection_pane::notify_parent()
{
    if (QWidget* p = parentWidget())
        QCoreApplication::postEvent(p, new page_notice(panel_changed_notice, time_pane_template_id, 0));
}

minutes_selection_pane::minutes_selection_pane(QWidget* parent) : QWidget(parent)
{
    apply_dialog_template(this, {time_pane_template_id, 0, 0, L"Segoe UI", 9});
    hours_ = make_combo(this, "hours", 3043);
    minutes_ = make_combo(this, "minutes", 3044);
    seconds_ = make_combo(this, "seconds", 3045);
    OnInitDialog();
}

void minutes_selection_pane::OnInitDialog()
{
    fill(hours_, range(0, 23), hours_text);
    fill(minutes_, range(0, 59), minutes_text);
    if (layout()) return;
    // The template's seconds list is there, at its place, but never shown.
    place_at_template(this, {{hours_, hours_place}, {minutes_, minutes_place}, {seconds_, seconds_place}});
    seconds_->hide();
    // The pane ends where the seconds list begins, one pixel below its
    // bottom.
    const QSize natural(seconds_->x(), seconds_->y() + seconds_->height() + 1);
    std::vector<list_place> lists{{hours_, hours_place}, {minutes_, minutes_place}};
    new list_row_layout(this, std::move(lists), natural);
    resize(natural);
}

void minutes_selection_pane::set_minutes(unsigned total)
{
    unsigned h = total / 60, m = total % 60;
    if (h >= 24) h = 23, m = 0;
    select_silently(hours_, hours_->findData(static_cast<int>(h)));
    select_silently(minutes_, minutes_->findData(static_cast<int>(m)));
}

bool minutes_selection_pane::get_minutes(unsigned& out) const
{
    out = static_cast<unsigned>(selected_value(hours_) * 60 + selected_value(minutes_));
    return true;
}

void minutes_selection_pane::changeEvent(QEvent* event)
{
    // A disabled pane shows no time and reads 0.
    if (event->type() == QEvent::EnabledChange && !isEnabled()) {
        select_silently(hours_, -1);
        select_silently(minutes_, -1);
    }
    QWidget::changeEvent(event);
}
