#include "configurator/pages/tp2_touch/tp2_scope_panel.h"

#include <QCoreApplication>
#include <QGroupBox>
#include <QGridLayout>
#include <QEvent>
#include <QResizeEvent>
#include <QRadioButton>
#include <QStyle>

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

void D2Touch_BF35_panel::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    group_->setGeometry(rect().marginsRemoved(QMargins(inset_.width(), inset_.height(), inset_.width(), inset_.height())));
    hint_->move(group_->width() - hint_->width() - 10, 0);
}

D2Touch_BF35_panel::D2Touch_BF35_panel(QWidget* parent, std::shared_ptr<CDALIDevice> owner) : QWidget(parent)
{
    setObjectName("D2Touch_BF35_panel");
    apply_dialog_template(this, {dialog_id, 373, 44, L"Segoe UI", 9});
    // At least as high as its dialog (44 dialog units). The panel's width is
    // set by the editor that holds it; the box stands 4 dialog units (the
    // holder's) inside the panel on every side, behind the controls.
    setMinimumHeight(dialog_units_to_pixels_y(this, 44));
    const QWidget* units = parent ? parent : this;
    inset_ = QSize(dialog_units_to_pixels_x(units, 4), dialog_units_to_pixels_y(units, 4));
    group_ = new QGroupBox(this);
    group_->setProperty("dlg_item_id", 1602);
    group_->lower();
    // The radios stacked from (5, 13) dialog units of the panel's corner, 4
    // units apart; the destination row 7 pixels right of them up to 10
    // pixels before the box's right edge, 4 units above the box's bottom.
    // The places count from the panel, not from the inside of the box's
    // frame, which can be wider than the 1 unit between box and radios.
    auto* grid = grid_ = new QGridLayout(this);
    grid->setContentsMargins(dialog_units_to_pixels_x(this, 5), dialog_units_to_pixels_y(this, 13), inset_.width() + 10,
                             inset_.height() + dialog_units_to_pixels_y(this, 4));
    grid->setVerticalSpacing(dialog_units_to_pixels_y(this, 4));
    grid->setHorizontalSpacing(7);
    own_ = new QRadioButton(QString::fromUtf8("Ursprüngliche Tasten Wirkbereiche"), this);
    own_->setObjectName("tp2_own_scope");
    own_->setProperty("dlg_item_id", 3210);
    alternative_ = new QRadioButton(QString::fromUtf8("Alternativer Wirkbereich"), this);
    alternative_->setObjectName("tp2_alternative_scope");
    alternative_->setProperty("dlg_item_id", 3211);
    for (QRadioButton* r : {own_, alternative_}) r->setFixedWidth(radio_width(*r));
    grid->addWidget(own_, 0, 0, 1, 2, Qt::AlignLeft | Qt::AlignTop);
    grid->addWidget(alternative_, 1, 0, Qt::AlignLeft | Qt::AlignTop);
    destination_ = new dali_generic_prim_sec_panel(this);
    destination_->setObjectName("tp2_scope_destination");
    destination_->build_rows(1, touch_panel_destination_kinds(), 0, std::move(owner));
    // This panel's box frames the row: the row's own box is not drawn.
    destination_->group_box()->hide();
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
    // On the box's top right corner, above the row, outside the layout
    // (placed with the box).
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
