#include "configurator/pages/tp2_touch/tp2_scope_panel.h"

#include <QCoreApplication>
#include <QGroupBox>
#include <QGridLayout>
#include <QEvent>
#include <QRadioButton>
#include <QStyle>
#include <QVBoxLayout>

#include <vector>

#include "configurator/pages/framework/destination_rows.h"
#include "configurator/pages/framework/page_base.h"
#include "configurator/pages/framework/panels.h"
#include "configurator/pages/framework/static_tables.h"
#include "configurator/ui/hint_pictures.h"
#include "configurator/ui/information_icon.h"
#include "configurator/ui/dialog_template.h"
#include "configurator/ui/layout.h"

namespace {

// The kinds of the touch panel's destination list.
constexpr int broadcast_kind = 0, group_kind = 1, address_kind = 2;

// Tells the panel that holds this one, past the plain widgets between.
void notify_holder(QWidget* from)
{
    for (QWidget* p = from->parentWidget(); p; p = p->parentWidget())
        if (dynamic_cast<panel_base*>(p)) {
            page_notice notice(page_message::modified, 0, 0);
            QCoreApplication::sendEvent(p, &notice);
            return;
        }
}

// A radio's width: its text, the glyph as the style draws it (10 dialog
// units without one) and 4 dialog units.
int radio_width(const QRadioButton& r)
{
    int glyph = r.style()->pixelMetric(QStyle::PM_ExclusiveIndicatorWidth, nullptr, &r);
    if (glyph <= 0) glyph = dialog_units_to_pixels_x(&r, 10);
    return r.fontMetrics().horizontalAdvance(r.text()) + glyph + dialog_units_to_pixels_x(&r, 4);
}

}  // namespace

bool D2Touch_BF35_panel::event(QEvent* event)
{
    if (event->type() == static_cast<QEvent::Type>(QEvent::User + page_message::modified)) {
        O_row_modified();
        return true;
    }
    return QWidget::event(event);
}

bool D2Touch_BF35_panel::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == group_ && (event->type() == QEvent::Resize || event->type() == QEvent::Show)) {
        // The places count from the panel's corner and the box's right edge,
        // not from the inside of the box's frame.
        const QRect inside = group_->contentsRect();
        const QMargins wanted(dialog_units_to_pixels_x(this, 5) - group_->x() - inside.left(),
                              dialog_units_to_pixels_y(this, 13) - group_->y() - inside.top(),
                              10 - (group_->width() - inside.right() - 1), dialog_units_to_pixels_y(this, 4));
        if (grid_->contentsMargins() != wanted) grid_->setContentsMargins(wanted);
        hint_->move(group_->width() - hint_->width() - 10, 0);
    }
    return QWidget::eventFilter(watched, event);
}

D2Touch_BF35_panel::D2Touch_BF35_panel(QWidget* parent, std::shared_ptr<CDALIDevice> owner) : QWidget(parent)
{
    setObjectName("D2Touch_BF35_panel");
    apply_dialog_template(this, {dialog_id, 0, 0, L"Segoe UI", 9});
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    // At least as high as its dialog (44 dialog units). The width is the
    // editor's column, which the slider panels shown at the same place take
    // too; the box fills the panel, so that the radios' place, 5 dialog
    // units from the panel's edge, lies inside the box's frame.
    setMinimumHeight(dialog_units_to_pixels_y(this, 44));
    group_ = new QGroupBox(this);
    group_->setProperty("dlg_item_id", 1602);
    outer->addWidget(group_);
    // The radios stacked from (5, 13) dialog units, 4 units apart; the
    // destination row 7 pixels right of them up to 10 pixels before the
    // box's right edge.
    auto* grid = grid_ = new QGridLayout(group_);
    grid->setContentsMargins(dialog_units_to_pixels_x(this, 5), dialog_units_to_pixels_y(this, 13), 10,
                             dialog_units_to_pixels_y(this, 4));
    grid->setVerticalSpacing(dialog_units_to_pixels_y(this, 4));
    grid->setHorizontalSpacing(7);
    own_ = new QRadioButton(QString::fromUtf8("Ursprüngliche Tasten Wirkbereiche"), group_);
    own_->setObjectName("tp2_own_scope");
    own_->setProperty("dlg_item_id", 3210);
    alternative_ = new QRadioButton(QString::fromUtf8("Alternativer Wirkbereich"), group_);
    alternative_->setObjectName("tp2_alternative_scope");
    alternative_->setProperty("dlg_item_id", 3211);
    for (QRadioButton* r : {own_, alternative_}) r->setFixedWidth(radio_width(*r));
    grid->addWidget(own_, 0, 0, 1, 2, Qt::AlignLeft | Qt::AlignTop);
    grid->addWidget(alternative_, 1, 0, Qt::AlignLeft | Qt::AlignTop);
    destination_ = new dali_generic_prim_sec_panel(group_);
    destination_->setObjectName("tp2_scope_destination");
    destination_->build_rows(1, touch_panel_destination_kinds(), 0, std::move(owner));
    grid->addWidget(destination_, 1, 1, Qt::AlignTop);
    grid->setColumnStretch(1, 1);
    grid->setRowStretch(2, 1);  // room left over goes below the rows
    hint_ = new enh_text_hint_pic(
        page_text(1630, L"Eine Taste mit dieser Funktion (KW71) bestimmt bei Anwahl den Wirkbereich aller anderen "
                        L"Tasten (Wirkbereich Auswahl: \u201eUrsprüngliche Tasten Wirkbereiche\u201c entspricht den bei "
                        L"den einzelnen Tasten eingestellten Wirkbereichen)"),
        // The balloon's title is string 1631, which the program's string
        // table does not hold and for which no text is known: no title.
        std::wstring(), 21, 1.618034f, group_);
    hint_->setObjectName("tp2_scope_hint");
    hint_->setProperty("dlg_item_id", 5000);
    show_information_icon(*hint_);
    // On the box's top right corner, above the row, outside the layout.
    group_->installEventFilter(this);
    for (QRadioButton* r : {own_, alternative_}) connect(r, &QRadioButton::clicked, this, [this] { O_scope_click(); });
    own_->setChecked(true);
    update_address_enable();
}

void D2Touch_BF35_panel::set_owner(std::shared_ptr<CDALIDevice> owner)
{
    std::vector<destination_row_value> kept;
    destination_->get_row_values(kept);
    destination_->build_rows(1, touch_panel_destination_kinds(), 0, std::move(owner));
    destination_->set_row_values(kept);
    update_address_enable();
}

void D2Touch_BF35_panel::O_scope_click()
{
    update_address_enable();
    notify_holder(this);
}

void D2Touch_BF35_panel::O_row_modified() { notify_holder(this); }

void D2Touch_BF35_panel::update_address_enable()
{
    if (alternative_->isChecked())
        destination_->enable_rows();
    else
        destination_->disable_rows();
}

uint8_t D2Touch_BF35_panel::address_of(int kind, int number)
{
    switch (kind) {
    case broadcast_kind: return 0xFF;
    case group_kind: return number < 0 ? 0 : static_cast<uint8_t>(0x81 + 2 * (number & 15));
    case address_kind: return number < 0 ? 0 : static_cast<uint8_t>(2 * (number & 63) + 1);
    default: return 0;
    }
}

void D2Touch_BF35_panel::destination_of(uint8_t address, int& kind, int& number)
{
    if (!(address & 0x80)) {
        kind = address_kind;
        number = address >> 1;
    } else if (address < 0xA0) {
        kind = group_kind;
        number = (address >> 1) & 15;
    } else {
        kind = broadcast_kind;
        number = 0;
    }
}

void D2Touch_BF35_panel::set_value(bool alternative, uint8_t address)
{
    own_->setChecked(!alternative);
    alternative_->setChecked(alternative);
    update_address_enable();
    destination_row_value v;
    destination_of(address, v.kind, v.number);
    destination_->set_row_values({v});
}

bool D2Touch_BF35_panel::get_value(bool& alternative, uint8_t& address) const
{
    alternative = alternative_->isChecked();
    std::vector<destination_row_value> values;
    if (!destination_->get_row_values(values) || values.size() != 1) return false;
    address = address_of(values[0].kind, values[0].number);
    // Byte 0 comes only from a row without a kind or a number; written to
    // cell 7 it would be read (here and by the panel) as short address 0,
    // which the user did not choose, so such a row gives no value.
    return address != 0;
}
