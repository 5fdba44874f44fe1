#include "configurator/pages/shared/time_selection_panes.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QEvent>
#include <QHBoxLayout>
#include <QSignalBlocker>

#include <initializer_list>
#include <utility>

#include "configurator/pages/framework/page_base.h"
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
// seconds lists at x 0, 44 and 92, 41, 45 and 38 wide (3 apart).
constexpr int pane_width = 132, pane_height = 15;
constexpr int hours_width = 41, minutes_width = 45, seconds_width = 38, list_gap = 3;
constexpr int seconds_x = 92;

// The row of lists, 3 units apart; room beyond what the lists need is
// shared out in the template's proportions.
void lay_out_lists(QHBoxLayout* row, QWidget* pane, std::initializer_list<std::pair<QComboBox*, int>> lists)
{
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(dialog_units_to_pixels_x(pane, list_gap));
    for (const auto& [box, width] : lists) row->addWidget(box, width);
}

}  // namespace

time_delay_selection_pane::time_delay_selection_pane(QWidget* parent, bool show_hours)
    : QWidget(parent), show_hours_(show_hours)
{
    apply_dialog_template(this, {time_pane_template_id, 0, 0, L"Segoe UI", 9});
    hours_ = make_combo(this, "hours", 3043);
    minutes_ = make_combo(this, "minutes", 3044);
    seconds_ = make_combo(this, "seconds", 3045);
    fill(minutes_, range(0, 59), minutes_text);
    fill(seconds_, delay_code::lists_for(0).seconds, seconds_text);
    OnInitDialog();
    connect(hours_, &QComboBox::currentIndexChanged, this, [this] { hours_or_minutes_chosen(); });
    connect(minutes_, &QComboBox::currentIndexChanged, this, [this] { hours_or_minutes_chosen(); });
    connect(seconds_, &QComboBox::currentIndexChanged, this, [this] { notify_parent(); });
}

void time_delay_selection_pane::OnInitDialog()
{
    auto* row = new QHBoxLayout(this);
    fill(hours_, range(0, 3), hours_text);
    // Without the hours the other two start at the pane's left edge, and the
    // pane ends one pixel after the seconds list.
    hours_->setVisible(show_hours_);
    if (show_hours_) {
        lay_out_lists(row, this, {{hours_, hours_width}, {minutes_, minutes_width}, {seconds_, seconds_width}});
        resize(dialog_units_to_pixels_x(this, pane_width), dialog_units_to_pixels_y(this, pane_height));
    } else {
        lay_out_lists(row, this, {{minutes_, minutes_width}, {seconds_, seconds_width}});
        resize(dialog_units_to_pixels_x(this, minutes_width + list_gap + seconds_width) + 1,
               dialog_units_to_pixels_y(this, pane_height));
    }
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
    auto* row = new QHBoxLayout(this);
    lay_out_lists(row, this, {{hours_, hours_width}, {minutes_, minutes_width}});
    // The template's seconds list is there but never shown.
    seconds_->hide();
    fill(hours_, range(0, 23), hours_text);
    fill(minutes_, range(0, 59), minutes_text);
    // The pane ends where the seconds list of the template would begin.
    resize(dialog_units_to_pixels_x(this, seconds_x), dialog_units_to_pixels_y(this, pane_height) + 1);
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
