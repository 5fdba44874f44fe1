#include "configurator/pages/controllers/expander/expander_mini_panels.h"

#include <algorithm>
#include <stdexcept>
#include <string>

#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

#include "configurator/adapters/adapter_services.h"
#include "configurator/adapters/memory_bank_adapter.h"
#include "configurator/pages/framework/page_base.h"
#include "configurator/ui/control_helpers.h"
#include "configurator/ui/dialog_template.h"
#include "configurator/ui/information_icon.h"
#include "configurator/ui/layout.h"
#include "configurator/settings/dali2_gear_family_settings.h"
#include "configurator/ui/hint_pictures.h"

namespace {

const std::vector<std::pair<QString, int>>& device_types()
{
    static const std::vector<std::pair<QString, int>> items = {
        {QStringLiteral("No Device type"), 0},
        {QStringLiteral("DT1 - Emergency lighting"), 1},
        {QStringLiteral("DT2 - Discharge Lamps"), 2},
        {QStringLiteral("DT3 - Low Voltage Halogen Lamps"), 3},
        {QStringLiteral("DT4 - Supply Voltage Regulator"), 4},
        {QStringLiteral("DT5 - Digital to DC convertor"), 5},
        {QStringLiteral("DT6 - LED Modules"), 6},
        {QStringLiteral("DT7 - Relays"), 7},
        {QStringLiteral("DT8 - Colour Controls"), 8},
    };
    return items;
}

// The behaviours 0..5, texts 1864..1869 of the string table.
std::vector<std::pair<QString, int>> fail_modes()
{
    static const wchar_t* const texts[] = {
        L"Ausgang Busversorgung auch aus",  L"Ausgang Busversorgung für 650ms aus", L"Ausgang Busversorgung bleibt an",
        L"sendet Recall Max",               L"sendet Recall Min",                   L"sendet System Fehler Level DAP",
    };
    std::vector<std::pair<QString, int>> items;
    for (int mode = 0; mode < 6; ++mode)
        items.emplace_back(QString::fromStdWString(page_text(1864 + mode, texts[mode])), mode);
    return items;
}

}  // namespace

QString expmini_cell_panel::text::get() const
{
    return QString::fromStdWString(id ? page_text(id, fallback.c_str()) : fallback);
}

namespace {
// Keeps an item in the top right corner of a group box's inside below its
// caption, also after the box is moved or resized.
class corner_keeper : public QObject {
public:
    corner_keeper(QGroupBox* box, QWidget* item) : QObject(box), box_(box), item_(item)
    {
        box->installEventFilter(this);
    }
    bool eventFilter(QObject*, QEvent* e) override
    {
        if (e->type() == QEvent::Resize || e->type() == QEvent::Move || e->type() == QEvent::Show) place();
        return false;
    }

private:
    void place()
    {
        layout_rect r = group_box_content_rect(box_, true);
        const QPoint at = box_->pos();
        r = {r.left - at.x(), r.top - at.y(), r.right - at.x(), r.bottom - at.y()};
        place_dlg_item_in_corner(r, item_, true, true);
    }
    QGroupBox* box_;
    QWidget* item_;
};
}  // namespace

expmini_cell_panel::expmini_cell_panel(CommonDeviceMainPage* page, QWidget* parent, config c)
    : default_panel(page, parent), c_(std::move(c))
{
    // A single check box (ping, forwarding, settings sending) stands on the
    // panel itself; the other panels hold a group box that fills the panel
    // less 4 dialog units on every side.
    int group_id = 0;
    switch (c_.k) {
    case kind::broadcast: group_id = 1966; break;
    case kind::repetition: group_id = 3148; break;
    case kind::device_type:
    case kind::fail_mode: group_id = 3150; break;
    case kind::switch_cell: break;
    }
    QWidget* group = this;
    QHBoxLayout* row = nullptr;
    if (group_id) {
        auto* outer = new QVBoxLayout(this);
        const int g = std::max(0, dialog_units_to_pixels_x(4)), v = std::max(0, dialog_units_to_pixels_y(4));
        outer->setContentsMargins(g, v, g, v);
        auto* box_frame = new QGroupBox(c_.caption.get(), this);
        box_frame->setProperty("dlg_item_id", group_id);
        outer->addWidget(box_frame);
        group = box_frame;
        row = new QHBoxLayout(box_frame);
    } else {
        row = new QHBoxLayout(this);
        row->setContentsMargins(0, 0, 0, 0);
    }
    // Every edit marks the page modified and tells it, including the
    // repetition box and period, the fail mode and the two switches:
    // an edit that did not mark the page would be lost on leaving it.
    const auto notify = [this] {
        if (!loading_) mark_modified(true);
    };
    switch (c_.k) {
    case kind::broadcast:
        box = new QCheckBox(QStringLiteral("Control Gear 1"), group);
        box->setTristate(true);
        row->addWidget(box);
        connect(box, &QCheckBox::clicked, this, notify);
        // The dialog also holds boxes for gear 2..4; this expander has one
        // gear, so they stay hidden.
        for (const auto& [id, caption] : {std::pair{1581, "Control Gear 2"}, std::pair{1579, "Control Gear 3"},
                                          std::pair{1582, "Control Gear 4"}}) {
            auto* other = new QCheckBox(QString::fromLatin1(caption), group);
            other->setProperty("dlg_item_id", id);
            other->hide();
        }
        break;
    case kind::repetition:
        box = new QCheckBox(QStringLiteral("aktivieren"), group);
        period = new QLineEdit(group);
        period->setObjectName(QStringLiteral("dap_period"));
        period_label = new QLabel(QStringLiteral("Period:"), group);
        period_unit = new QLabel(QStringLiteral("s"), group);
        row->addWidget(box);
        row->addWidget(period_label);
        row->addWidget(period);
        row->addWidget(period_unit);
        connect(box, &QCheckBox::toggled, this, [this](bool on) {
            for (QWidget* w : {static_cast<QWidget*>(period), static_cast<QWidget*>(period_label),
                               static_cast<QWidget*>(period_unit)})
                w->setEnabled(on);
            if (loading_) return;
            period->setText(on ? (remembered_period_.isEmpty() ? QStringLiteral("1") : remembered_period_) : QString());
            mark_modified(true);
        });
        connect(period, &QLineEdit::textEdited, this, notify);
        break;
    case kind::device_type:
    case kind::fail_mode:
        combo = new QComboBox(group);
        for (const auto& [text, data] : c_.k == kind::device_type ? device_types() : fail_modes()) combo->addItem(text, data);
        combo->setCurrentIndex(-1);
        row->addWidget(combo);
        connect(combo, qOverload<int>(&QComboBox::activated), this, notify);
        break;
    case kind::switch_cell:
        box = new QCheckBox(c_.caption.get(), group);
        row->addWidget(box);
        connect(box, &QCheckBox::clicked, this, notify);
        break;
    }
    // The items of the panel's dialog.
    switch (c_.k) {
    case kind::broadcast: box->setProperty("dlg_item_id", 1583); break;
    case kind::repetition:
        box->setProperty("dlg_item_id", 3145);
        period_label->setProperty("dlg_item_id", 3146);
        period->setProperty("dlg_item_id", 1066);
        period_unit->setProperty("dlg_item_id", 1496);
        break;
    case kind::device_type: combo->setProperty("dlg_item_id", 3149); break;
    case kind::fail_mode: combo->setProperty("dlg_item_id", 3216); break;
    case kind::switch_cell: box->setProperty("dlg_item_id", 3068); break;
    }
    if (!c_.hint_text.fallback.empty()) {
        row->addStretch(1);
        hint = new enh_text_hint_pic(c_.hint_text.get().toStdWString(), c_.hint_title.get().toStdWString(), 21,
                                     1.618034f, group);
        if (c_.hint_item) hint->setProperty("dlg_item_id", c_.hint_item);
        // The information picture as a 5.5 mm square.
        show_information_icon(*hint);
        if (qobject_cast<QGroupBox*>(group)) {
            // The row keeps the icon's room so no control runs under it;
            // the icon itself goes to the group box's corner.
            row->addSpacing(hint->sizeHint().width());
        } else {
            row->addWidget(hint, 0, Qt::AlignTop | Qt::AlignRight);
        }
    }
    group_box_ = qobject_cast<QGroupBox*>(group);
    group_id_ = group_id;
    OnInitDialog();
}

void expmini_cell_panel::OnInitDialog()
{
    // The broadcast box as wide as its caption plus twice the check-box
    // glyph.
    if (c_.k == kind::broadcast)
        box->setMinimumWidth(measure_text_in_window_font(box, box->text()).width() + 2 * check_box_glyph_width(box));
    // The hint icon in the group box's top right corner, below the caption.
    if (hint && group_box_) new corner_keeper(group_box_, hint);
    // Half the room its host gives, also after the host is resized, with
    // the group box stretched over it; but never narrower than its
    // controls need, so that no caption or entry is cut off where half
    // the room is too little for the program's font.
    layout()->setSizeConstraint(QLayout::SetMinimumSize);
    layout()->activate();
    keep_panel_fitted_to_host(*this, 6, group_id_);
}

bool expmini_cell_panel::has_expander_settings() const
{
    return dynamic_cast<DALIExpanderMini_DeviceSettings*>(get_device_settings()) != nullptr;
}

namespace {
// Bank 2 as an edit image; the changed cell is merged into the settings
// when the adapter closes.
using expmini_bank_adapter = typed_memory_bank_adapter<DALIProxy_AppBank>;
}  // namespace

void expmini_cell_panel::load_from_settings(int)
{
    loading_ = true;
    expmini_bank_adapter adapter(DALIProxy_AppBank::number, get_device_settings());
    const DALIProxy_AppBank* image =
        has_expander_settings() && adapter.is_valid() ? adapter.get_edit_bank(false) : nullptr;
    const std::optional<uint8_t> v = image ? image->get(c_.cell) : std::nullopt;
    switch (c_.k) {
    case kind::broadcast:
        box->setCheckState(!v ? Qt::PartiallyChecked : (*v & 0x80) ? Qt::Checked : Qt::Unchecked);
        box->setEnabled(true);
        break;
    case kind::repetition: {
        const bool on = v && *v >= 1 && *v <= 254;
        box->setChecked(on);
        for (QWidget* w : {static_cast<QWidget*>(period), static_cast<QWidget*>(period_label),
                           static_cast<QWidget*>(period_unit)})
            w->setEnabled(on);
        period->setText(on ? QString::number(*v) : QString());
        if (on) remembered_period_ = period->text();
        break;
    }
    case kind::device_type: {
        const int value = v.value_or(0);
        int at = combo->findData(value);
        if (at < 0) {
            combo->addItem(QStringLiteral("DT%1").arg(value), value);
            at = combo->count() - 1;
        }
        combo->setCurrentIndex(at);
        break;
    }
    case kind::fail_mode: combo->setCurrentIndex(combo->findData(static_cast<int>(v.value_or(0)))); break;
    case kind::switch_cell: box->setChecked(v && *v != 0); break;
    }
    loading_ = false;
}

bool expmini_cell_panel::store_to_settings(int)
{
    expmini_bank_adapter adapter(DALIProxy_AppBank::number, get_device_settings());
    DALIProxy_AppBank* edit = has_expander_settings() && adapter.is_valid() ? adapter.get_edit_bank(true) : nullptr;
    if (!edit) return false;
    DALIProxy_AppBank& image = *edit;
    switch (c_.k) {
    case kind::broadcast: {
        const uint8_t kept = image.get(c_.cell).value_or(0) & 0x7F;
        image.set(c_.cell, static_cast<uint8_t>(kept | (box->checkState() == Qt::Checked ? 0x80 : 0)));
        break;
    }
    case kind::repetition:
        if (box->isChecked()) {
            bool ok = false;
            const uint seconds = period->text().trimmed().toUInt(&ok, 10);
            // No text of its own: the page reports the refused store.
            if (!ok || seconds < 1 || seconds > 254) return false;
            image.set(c_.cell, static_cast<uint8_t>(seconds));
        } else {
            image.set(c_.cell, 255);
        }
        break;
    case kind::device_type:
        image.set(c_.cell, static_cast<uint8_t>(combo->currentIndex() < 0 ? 0 : combo->currentData().toInt()));
        break;
    case kind::fail_mode:
        // Nothing chosen: the stored mode stays and the store is refused;
        // no text of its own, the page reports the refused store.
        if (combo->currentIndex() < 0) return false;
        image.set(c_.cell, static_cast<uint8_t>(combo->currentData().toInt()));
        break;
    case kind::switch_cell: image.set(c_.cell, box->isChecked() ? c_.on : c_.off); break;
    }
    return true;
}

dali2_expander_parameters_panel::dali2_expander_parameters_panel(CommonDeviceMainPage* page, QWidget* parent)
    : base_modular_device_panel(page, parent)
{
    // The empty frame of its template, 414 x 128 dialog units, until the
    // page sizes it; the child panels follow whatever width it then has.
    apply_dialog_template(this, modular_page_template);
    subpage_id = 70;
}

void dali2_expander_parameters_panel::get_panel_list(std::vector<panel_entry>& list)
{
    const std::shared_ptr<CDALIDevice> device = get_device();
    list.insert(list.end(), {{7, 1}, {8, 2}, {23, 3}, {99, 5}, {100, 6}, {102, 7}, {101, 0x14}});
    if (device_supports_feature(device.get(), 137)) list.push_back({103, 9});
    if (device_supports_feature(device.get(), 138)) list.push_back({104, 0x801E});
    if (device_supports_feature(device.get(), 139)) list.push_back({105, 0x801F});
}

expmini_cell_panel::config expmini_panel_config(unsigned id)
{
    using cell = DALIProxy_AppBank::cell;
    using k = expmini_cell_panel::kind;
    static const std::vector<std::pair<int, expmini_cell_panel::config>> panels = {
        {99,
         {k::broadcast, cell::broadcast, {0, L"Broadcast Arc und Config Befehle ignorieren"}, 1, 0,
          {1491, L"Die ausgewählten Geräte ignorieren alle Konfigurations und Arc (DAP) Befehle die Broadcast am Bus "
                 L"gesendet werden."},
          {1490, L"/s26/bBroadcast&nbsp;Befehle&nbsp;Ignorieren////"},
          3089}},
        {100,
         {k::repetition, cell::dap_repetition, {0, L"Wiederholung DAP Befehl"}, 1, 0,
          {1561, L"Der zuletzt gesendete Licht Level Befehl (DAP) wird mit der eingestellten Zeitperiode wiederholt."},
          {1562, L"/s26/bWiederholung DAP Befehl////"},
          3147}},
        {102,
         {k::device_type, cell::device_type, {0, L"DALI Device Type"}, 1, 0,
          {1564, L"Der DALI device type mit dem auf die Abfrage /bQUERY&nbsp;DEVICE&nbsp;TYPE// geantwortet werden soll."},
          {1565, L"/s26/bExpander DALI Device&nbsp;Type////"},
          3151}},
        {101, {k::switch_cell, cell::master_ping, {1563, L"Enable Single Master ping"}, 0xFF, 0}},
        {103, {k::fail_mode, cell::primary_fail, {0, L"Verhalten bei System Fehler eingangsseitig"}}},
        {104,
         {k::switch_cell, cell::group_forwarding, {1791, L"Weiterleiten von Befehlen an DALI Gruppen"}, 1, 0,
          {1787, L"Wenn aktiviert, werden Gruppenbefehle an die DALI Ausgangsseite weitergeletiet (durchgetunnelt), "
                 L"befindet sich der Expander selbst in einer Gruppe werden Befehle an diese Gruppe auf der DALI "
                 L"Ausgangsseite gebroadcastet."},
          {1788, L"/s26/bGruppenbefehle weiterleiten////"}}},
        {105,
         {k::switch_cell, cell::settings_sending, {1792, L"Periodisches Senden von Geräte-Einstellungen"}, 1, 0,
          {1789, L"Wenn aktiviert, können Geräte auf der DALI Ausgangsseite einfach ersetzen werden. Die oben "
                 L"eingegebenen DALI-Geräteeinstellungen (Szenen, Min. Level, Max. Level, Power-On Level, System "
                 L"Failure Level, Fade-Time, Fade-Rate) werden periodisch gesendet (10 Minuten)."},
          {1790, L"/s26/bGeräte-Einstellungen sendung////"}}},
    };
    for (const auto& [panel, config] : panels)
        if (static_cast<unsigned>(panel) == id) return config;
    throw std::out_of_range("no expander cell panel " + std::to_string(id));
}

namespace {
template <class Panel>
void register_cell_panel()
{
    register_panel_factory(Panel::panel_id, [](base_modular_device_panel* m) -> DeviceSubpageInterface* {
        return m ? new Panel(m->parent_page, m) : nullptr;
    });
}
}  // namespace

void install_expander_pages()
{
    register_cell_panel<expmini_broadcast_disable_panel>();
    register_cell_panel<expmini_dap_repetition_panel>();
    register_cell_panel<expmini_master_ping_panel>();
    register_cell_panel<expmini_dali_dev_type_panel>();
    register_cell_panel<d2_expander_primary_fail_mode_panel>();
    register_cell_panel<d2_expander_group_cmds_forwarding_panel>();
    register_cell_panel<d2_expander_dev_settings_sending_panel>();
    modular_subpage_interface<dali2_expander_parameters_panel, 70>::register_factory();
}
