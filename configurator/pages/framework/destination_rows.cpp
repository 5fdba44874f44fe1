/*
 * Picks a destination in two steps and stacks such rows in one panel. A row fills its primary
 * combo from its own copy of the list, and the chosen record's secondary_kind decides what
 * fill_secondary puts into the second combo. The stored pair is what a refill selects again, while
 * get_choice reports what the combos show. Choices by the user travel up as a modified notice;
 * values set by code raise none.
 */
#include "configurator/pages/framework/destination_rows.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QEvent>
#include <QGroupBox>
#include <QResizeEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include <algorithm>

#include "configurator/addressing/address_combos.h"
#include "configurator/model/dali_device.h"
#include "configurator/model/dali_network.h"
#include "configurator/pages/framework/page_base.h"
#include "configurator/pages/framework/panels.h"

namespace {

QString primary_text(const prim_secondary_choice& c)
{
    if (!c.label.empty() || c.text_id == 0) return QString::fromStdWString(c.label);
    return QString::fromStdWString(page_text(c.text_id, L""));
}

}  // namespace

prim_secodary_data_panel::prim_secodary_data_panel(QWidget* parent) : QWidget(parent)
{
    setObjectName("prim_secodary_data_panel");
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    caption_ = new QLabel(this);
    primary_ = new QComboBox(this);
    secondary_ = new QComboBox(this);
    primary_->setObjectName("destination_kind");
    secondary_->setObjectName("destination_number");
    row->addWidget(caption_);
    row->addWidget(primary_, 1);
    row->addWidget(secondary_, 1);
    secondary_->setEnabled(false);
    // activated fires for a choice made by the user and not for setCurrentIndex, so set_choice and
    // refills send no notice. primary_changed runs first, so that the holder already finds the new
    // secondary list when the notice arrives.
    connect(primary_, &QComboBox::activated, this, [this] {
        primary_changed();
        notify_parent();
    });
    connect(secondary_, &QComboBox::activated, this, [this] {
        stored_secondary_ = secondary_->currentIndex() < 0 ? -1 : secondary_->currentData().toInt();
        notify_parent();
    });
}

// A network given with set_network goes ahead of the owner's. Both are held weakly, so a chosen
// network that is gone falls back to the owner's, and without an owner the result is null.
std::shared_ptr<CDALINetwork> prim_secodary_data_panel::network() const
{
    if (const std::shared_ptr<CDALINetwork> chosen = network_.lock()) return chosen;
    const std::shared_ptr<CDALIDevice> owner = owner_.lock();
    return owner ? owner->get_network() : nullptr;
}

void prim_secodary_data_panel::set_items(std::span<const prim_secondary_choice> items,
                                         std::shared_ptr<CDALIDevice> owner)
{
    items_.assign(items.begin(), items.end());
    owner_ = owner;
    {
        const QSignalBlocker quiet(primary_);
        primary_->clear();
        for (const prim_secondary_choice& c : items_) primary_->addItem(primary_text(c), c.value);
    }
    // clear() dropped the selection, so the stored pair is used to select again. A value missing
    // from this list stays stored and shows up once a later list carries it.
    set_choice(stored_primary_, stored_secondary_);
}

void prim_secodary_data_panel::set_choice(int primary_value, int secondary_value)
{
    stored_primary_ = primary_value;
    stored_secondary_ = secondary_value;
    {
        const QSignalBlocker quiet(primary_);
        primary_->setCurrentIndex(primary_->findData(primary_value));
    }
    fill_secondary(primary_value, secondary_value);
}

void prim_secodary_data_panel::fill_secondary(int primary_value, int secondary_value)
{
    const QSignalBlocker quiet(secondary_);
    secondary_->clear();
    const auto record = std::find_if(items_.begin(), items_.end(),
                                     [&](const prim_secondary_choice& c) { return c.value == primary_value; });
    if (primary_->currentIndex() < 0 || record == items_.end()) {
        secondary_->setEnabled(false);
        return;
    }
    const std::shared_ptr<CDALINetwork> net = network();
    // Kinds 1 to 4 list addresses of the network, 5 the record's own choices. Another kind leaves
    // the combo empty and therefore disabled below.
    switch (record->secondary_kind) {
    case 1: dali_utilities::fill_group_addresses(net, *secondary_); break;
    case 2: dali_utilities::fill_dali_dev_addresses(net, *secondary_); break;
    case 3: dali_utilities::fill_dali24_group_addresses(net, *secondary_); break;
    case 4: dali_utilities::fill_dali24_dev_addresses(net, *secondary_); break;
    case 5:
        for (const secondary_choice& s : record->choices) secondary_->addItem(QString::fromStdWString(s.label), s.value);
        break;
    default: break;
    }
    const bool any = secondary_->count() > 0;
    // enabled_ keeps a locked row locked when its list is refilled. A number the new list lacks
    // leaves nothing selected, and get_choice then gives -1 for it.
    secondary_->setEnabled(any && enabled_);
    secondary_->setCurrentIndex(any ? secondary_->findData(secondary_value) : -1);
}

void prim_secodary_data_panel::primary_changed()
{
    stored_primary_ = primary_->currentIndex() < 0 ? -1 : primary_->currentData().toInt();
    // The old number is tried in the new list and the result read back: 5 stays 5 if an entry
    // carries that data, otherwise nothing is selected and the stored number becomes -1.
    fill_secondary(stored_primary_, stored_secondary_);
    stored_secondary_ = secondary_->currentIndex() < 0 ? -1 : secondary_->currentData().toInt();
}

bool prim_secodary_data_panel::get_choice(int& primary_value, int& secondary_value) const
{
    primary_value = primary_->currentIndex() < 0 ? -1 : primary_->currentData().toInt();
    secondary_value = secondary_->currentIndex() < 0 ? -1 : secondary_->currentData().toInt();
    return true;
}

void prim_secodary_data_panel::set_caption(const QString& text)
{
    caption_->setText(text);
    caption_->setVisible(!text.isEmpty());
}

void prim_secodary_data_panel::layout_to_width(int width)
{
    if (width > 0) setFixedWidth(width);
}

void prim_secodary_data_panel::enable_controls()
{
    enabled_ = true;
    caption_->setEnabled(true);
    primary_->setEnabled(true);
    secondary_->setEnabled(secondary_->count() > 0);
}

void prim_secodary_data_panel::disable_controls()
{
    // The row's caption greys out with its lists, so a locked row reads as one.
    enabled_ = false;
    caption_->setEnabled(false);
    primary_->setEnabled(false);
    secondary_->setEnabled(false);
}

void prim_secodary_data_panel::notify_parent()
{
    // The notice goes to the panel that holds the row (or the widget that
    // takes its rows' notices), past the group boxes and plain widgets it
    // sits in.
    for (QWidget* p = parentWidget(); p; p = p->parentWidget()) {
        if (!dynamic_cast<panel_base*>(p) && !dynamic_cast<row_notice_holder*>(p)) continue;
        QEvent notice(static_cast<QEvent::Type>(QEvent::User + page_message::modified));
        // sendEvent runs the holder's handler before it returns, so the notice can live on the
        // stack. With no holder above the row the loop runs out and the change goes unreported.
        QCoreApplication::sendEvent(p, &notice);
        return;
    }
}

// ---- the panel of rows

dali_generic_prim_sec_panel::dali_generic_prim_sec_panel(QWidget* parent) : QWidget(parent)
{
    setObjectName("dali_generic_prim_sec_panel");
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    // The panel's own frame, group box 1602, behind the rows; create_rows
    // leaves a frame margin around the rows while the panel has it.
    group_box_ = new QGroupBox(this);
    group_box_->setObjectName(QStringLiteral("1602"));
    group_box_->setProperty("dlg_item_id", 1602);
    group_box_->setFlat(true);
    group_box_->lower();
    has_group_box_ = true;
}

void dali_generic_prim_sec_panel::create_rows_from_list(int count, std::span<const prim_secondary_choice> items,
                                                        std::shared_ptr<CDALIDevice> owner, int width)
{
    // Deleting a row also takes it out of the layout. It happens at once, so a holder must not get
    // here while it is still handling a row's notice.
    for (prim_secodary_data_panel* r : rows_) delete r;
    rows_.clear();
    owner_ = owner;
    // The rows are this panel's children and tell it of every change; the
    // device handed on is the one whose addresses they list.
    for (int i = 0; i < std::min(count, max_rows); ++i) {
        auto* r = new prim_secodary_data_panel(this);
        r->set_items(items, owner);
        r->layout_to_width(width);
        layout()->addWidget(r);
        rows_.push_back(r);
    }
}

void dali_generic_prim_sec_panel::create_rows(int count, std::span<const prim_secondary_choice> items, int width,
                                              int left_margin, int top_margin, std::shared_ptr<CDALIDevice> owner)
{
    // The old owner is fetched first because create_rows_from_list overwrites owner_ with what it
    // is given. Width 0 is passed on since lay_out_rows sets the row widths, after the captions
    // that can affect the measured height.
    if (!owner) owner = owner_.lock();
    create_rows_from_list(count, items, std::move(owner), 0);
    for (size_t i = 0; i < rows_.size(); ++i)
        rows_[i]->set_caption(rows_.size() == 1 ? QString() : QString::number(static_cast<int>(i)));
    lay_out_rows(width, left_margin, top_margin);
}

void dali_generic_prim_sec_panel::lay_out_rows(int width, int left_margin, int top_margin)
{
    const int left = std::max(0, dialog_units_to_pixels_x(this, left_margin));
    const int top = std::max(0, dialog_units_to_pixels_y(this, top_margin));
    // Rows 2 dialog units apart, 4 free below them and right of them, and a
    // frame of 4 horizontal dialog units on every side while the panel has
    // its group box (the same pixels above and below as at the sides).
    const int gap = dialog_units_to_pixels_y(this, 2);
    const int extra = dialog_units_to_pixels_y(this, 4), inner = dialog_units_to_pixels_x(this, 4);
    const int frame_x = has_group_box_ ? group_box_inset() : 0;
    const int frame_y = frame_x;
    auto* column = static_cast<QBoxLayout*>(layout());
    column->setContentsMargins(left, frame_y + top, frame_x + inner, frame_y + extra);
    column->setSpacing(gap);
    const int row_width = width - left - frame_x - inner;
    for (prim_secodary_data_panel* r : rows_) r->layout_to_width(row_width > 0 ? row_width : width);
    const int step = (rows_.empty() ? -1 : rows_[0]->sizeHint().height()) + gap;
    // Three rows of 24 pixels with a gap of 4 give 3 * 28 - 4 = 80; a frame of 6 on both sides, 8
    // extra and no top margin make 100. The sum has to match the margins and spacing given to the
    // layout above.
    const int height = step * static_cast<int>(rows_.size()) - gap + 2 * frame_y + extra + top;
    // A caller that gives no width keeps the panel's own: a width of 0
    // would hide the rows.
    resize(width > 0 ? width : this->width(), std::max(0, height));
    // Called directly because resize sends no resize event when the size stays the same, and a
    // hidden widget gets its event later.
    fit_group_box();
}

void dali_generic_prim_sec_panel::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    fit_group_box();
}

int dali_generic_prim_sec_panel::group_box_inset() const { return dialog_units_to_pixels_x(this, 4); }

void dali_generic_prim_sec_panel::fit_group_box()
{
    if (!has_group_box_ || !group_box_) return;
    const int inset = group_box_inset();
    // The box is not in the layout, so it is placed by hand. With an inset of 6 a panel of 300 by
    // 100 gets a box of 288 by 88.
    group_box_->setGeometry(inset, inset, std::max(0, width() - 2 * inset), std::max(0, height() - 2 * inset));
}

bool dali_generic_prim_sec_panel::set_row_values(const std::vector<destination_row_value>& values)
{
    // A count that does not fit is refused before any row is touched, so values are never applied
    // to just some of the rows.
    if (values.size() != rows_.size()) return false;
    for (size_t i = 0; i < rows_.size(); ++i) rows_[i]->set_choice(values[i].kind, values[i].number);
    return true;
}

bool dali_generic_prim_sec_panel::get_row_values(std::vector<destination_row_value>& values) const
{
    values.clear();
    for (const prim_secodary_data_panel* r : rows_) {
        destination_row_value v;
        r->get_choice(v.kind, v.number);
        values.push_back(v);
    }
    return true;
}

void dali_generic_prim_sec_panel::refresh_rows(std::shared_ptr<CDALIDevice> owner)
{
    if (owner) owner_ = owner;
    for (prim_secodary_data_panel* r : rows_) {
        int kind = -1, number = -1;
        r->get_choice(kind, number);
        // The copy is needed because set_items assigns into the very vector that items() refers
        // to. The pair was read before the refill, so what the combos showed is selected again, -1
        // for nothing included.
        const std::vector<prim_secondary_choice> items = r->items();
        r->set_items(items, owner_.lock());
        r->set_choice(kind, number);
    }
}

void dali_generic_prim_sec_panel::enable_rows()
{
    for (prim_secodary_data_panel* r : rows_) r->enable_controls();
}

void dali_generic_prim_sec_panel::disable_rows()
{
    for (prim_secodary_data_panel* r : rows_) r->disable_controls();
}
