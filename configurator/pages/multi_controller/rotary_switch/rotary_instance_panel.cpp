/*
 * Builds and runs the form that edits one instance of a DALI-2 control device: enable flag, three
 * groups, event scheme, event filter bits and four timers. The constructor creates the widgets,
 * then OnInitDialog fills the combos and slider ranges. load() and store() fetch the device
 * settings and pass them on to load_instance and store_instance, which translate between widgets
 * and the instance's cells, with instance_ choosing the instance. User edits end in changed(),
 * which marks the page modified unless a load is running. The lists missing_ and typed_ decide
 * which widgets an absent instance disables and which ones instance type 0 hides.
 */
#include "configurator/pages/multi_controller/rotary_switch/rotary_instance_panel.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QSlider>
#include <QVBoxLayout>

#include "configurator/ui/dialog_template.h"
#include "configurator/model/data_array.h"
#include "configurator/pages/framework/page_base.h"
#include "configurator/settings/dali2_control_settings.h"
#include "configurator/ui/controls.h"

namespace rotary_instance {

// Maps a group cell to a row of the group combos, where row 0 is "none" and row n + 1 is group n.
// Cell 0 gives row 1 (iG0) and cell 31 gives row 32; an absent cell or a value from 32 up gives
// row 0.
int group_item(const optional_byte& cell)
{
    return cell.has_value() && cell.value() < 32 ? cell.value() + 1 : 0;
}

// Inverse of group_item for rows 1 to 32. Row 0 and the -1 of an empty selection both become 0xFF,
// so an out-of-range cell such as 40, shown as "none", is stored as 0xFF.
uint8_t group_cell(int item) { return item >= 1 && item <= 32 ? static_cast<uint8_t>(item - 1) : 0xFF; }

}  // namespace rotary_instance

namespace ri = rotary_instance;

namespace {

// Describes one timer line of the form. The slider position is the raw cell value; only the text
// beside it is scaled by step.
struct timer_row {
    const char* caption;
    int caption_id, slider_id, value_id;
    unsigned cell;
    // Limits in slider positions, not in the shown unit: Repeat from 5 to 100 with step 20 reads
    // 100 to 2000 ms.
    int low, high;
    int step;  // shown value per position
    const char* unit;
};
// The row order is shared with timers, timer_values and the cells_of_rows arrays in load_instance
// and store_instance, and load_instance addresses Short and Double as rows 0 and 1. Reordering
// here means changing those places too.
constexpr timer_row timer_rows[4] = {
    {"Short", 1952, 1953, 1954, ri::short_cell, 0, 255, 20, "ms"},
    {"Double", 1955, 1259, 1214, ri::double_cell, 0, 100, 20, "ms"},
    {"Repeat", 1088, 1260, 1215, ri::repeat_cell, 5, 100, 20, "ms"},
    {"Stuck", 1089, 1261, 1216, ri::stuck_cell, 5, 255, 1, "s"},
};

}  // namespace

DALIROT_InstancePanel::DALIROT_InstancePanel(CommonDeviceMainPage* page, QWidget* parent) : panel_base(page, parent)
{
    setObjectName("DALIROT_InstancePanel");
    apply_dialog_template(this, {dialog_id, 369, 222, L"Tahoma", 8});
    auto* outer = new QHBoxLayout(this);
    auto* left = new QVBoxLayout;
    outer->addLayout(left);
    enabled = new QCheckBox(QStringLiteral("Enable Instance"), this);
    enabled->setObjectName("instance_enabled");
    enabled->setProperty("dlg_item_id", 1580);
    left->addWidget(enabled);
    auto* form = new QFormLayout;
    left->addLayout(form);
    const char* group_captions[3] = {"Primary Group:", "Group 1:", "Group 2:"};
    for (size_t i = 0; i < 3; ++i) {
        groups[i] = new QComboBox(this);
        groups[i]->setObjectName(QString("instance_group_%1").arg(i));
        groups[i]->setProperty("dlg_item_id", 1948 + static_cast<int>(i));
        form->addRow(QString::fromLatin1(group_captions[i]), groups[i]);
        missing_.push_back(groups[i]);
    }
    scheme = new QComboBox(this);
    scheme->setObjectName("event_scheme");
    scheme->setProperty("dlg_item_id", 1951);
    auto* scheme_label = new QLabel(QStringLiteral("Event scheme:"), this);
    scheme_label->setProperty("dlg_item_id", 2518);
    form->addRow(scheme_label, scheme);
    // typed_ collects what is hidden for instance type 0, while missing_ collects what is disabled
    // when the settings lack the instance. The scheme combo belongs to both, its label only to
    // typed_.
    typed_.insert(typed_.end(), {scheme_label, scheme});
    missing_.push_back(scheme);

    auto* events = new QGroupBox(QStringLiteral("Event Filters"), this);
    event_box = events;
    events->setProperty("dlg_item_id", 2519);
    auto* event_column = new QVBoxLayout(events);
    // The ids skip 1582, so they can't be computed from the index. The position in this array and
    // in the captions is the bit number in the filter cell.
    static constexpr int filter_ids[8] = {1581, 1583, 1584, 1585, 1586, 1587, 1588, 1589};
    const char* filter_captions[8] = {"Button released",  "Button pressed",    "Short press",     "Double press",
                                      "Long press Start", "Long press Repeat", "Long press Stop", "Button stuck/free"};
    for (size_t b = 0; b < 8; ++b) {
        filters[b] = new QCheckBox(QString::fromLatin1(filter_captions[b]), events);
        filters[b]->setObjectName(QString("event_filter_%1").arg(b));
        filters[b]->setProperty("dlg_item_id", filter_ids[b]);
        event_column->addWidget(filters[b]);
        missing_.push_back(filters[b]);
        connect(filters[b], &QCheckBox::clicked, this, [this] { changed(); });
    }
    left->addWidget(events);
    typed_.push_back(events);
    left->addStretch(1);

    auto* timer_group = new QGroupBox(QStringLiteral("Timers"), this);
    timer_box = timer_group;
    timer_group->setProperty("dlg_item_id", 2520);
    auto* grid = new QGridLayout(timer_group);
    for (size_t r = 0; r < 4; ++r) {
        const timer_row& row = timer_rows[r];
        auto* caption = new QLabel(QString::fromLatin1(row.caption), timer_group);
        caption->setProperty("dlg_item_id", row.caption_id);
        timers[r] = new CEnhancedSliderCtrl(Qt::Horizontal, timer_group);
        timers[r]->setObjectName(QString("timer_%1").arg(r));
        timers[r]->setProperty("dlg_item_id", row.slider_id);
        timer_values[r] = new QLineEdit(timer_group);
        timer_values[r]->setReadOnly(true);
        timer_values[r]->setObjectName(QString("timer_value_%1").arg(r));
        timer_values[r]->setProperty("dlg_item_id", row.value_id);
        timer_values[r]->setMinimumWidth(40);
        auto* unit = new QLabel(QString::fromLatin1(row.unit), timer_group);
        // The units of the four rows are the dialog's items 2521..2524.
        unit->setProperty("dlg_item_id", 2521 + static_cast<int>(r));
        grid->addWidget(caption, static_cast<int>(r), 0);
        grid->addWidget(timers[r], static_cast<int>(r), 1);
        grid->addWidget(timer_values[r], static_cast<int>(r), 2);
        grid->addWidget(unit, static_cast<int>(r), 3);
        // Caption, slider and value of a row are disabled for a missing
        // instance; the unit follows only the instance type (with its box).
        for (QWidget* w : {static_cast<QWidget*>(caption), static_cast<QWidget*>(timers[r]),
                           static_cast<QWidget*>(timer_values[r])})
            missing_.push_back(w);
        // Reacts to valueChanged, which also fires when code moves the slider, so load_instance
        // has to raise loading_ to keep its own setValue calls from marking the page modified. The
        // row index is captured by value because the loop variable is gone when the signal
        // arrives.
        connect(timers[r], &QSlider::valueChanged, this, [this, r] {
            show_timer(r);
            changed();
        });
    }
    outer->addWidget(timer_group, 1);
    typed_.push_back(timer_group);

    connect(enabled, &QCheckBox::clicked, this, [this] { changed(); });
    // activated, like clicked on the check boxes, comes only from user action; filling or
    // selecting from code doesn't reach changed() this way.
    for (QComboBox* c : {groups[0], groups[1], groups[2], scheme})
        connect(c, qOverload<int>(&QComboBox::activated), this, [this] { changed(); });
    // Has to come last, since it works on the combos and sliders created above.
    OnInitDialog();
}

void DALIROT_InstancePanel::OnInitDialog()
{
    enable_theme_dialog_texture_when_themed(this, theme_texture::enable_aero_wizard_tab);
    const wchar_t* schemes[5] = {L"Instanz Adressierung", L"Geräte Adressierung", L"Geräte / Instanz Adressierung",
                                 L"Gerätegruppen Adressierung", L"Instanzgruppen Adressierung"};
    // The index is also stored as item data, which load_instance searches with findData and
    // store_instance writes back to the scheme cell.
    for (int i = 0; i < 5; ++i) scheme->addItem(QString::fromStdWString(page_text(912 + i, schemes[i])), i);
    for (QComboBox* g : groups) {
        // "none" must be added first: group_item and group_cell rely on it being row 0.
        g->addItem(QStringLiteral("none"));
        for (int n = 0; n < 32; ++n) g->addItem(QString::asprintf("iG%d", n));
    }
    for (size_t r = 0; r < 4; ++r) {
        timers[r]->setRange(timer_rows[r].low, timer_rows[r].high);
        // Called explicitly because a slider whose value stays the same under its new range emits
        // no valueChanged, which would leave the text field empty.
        show_timer(r);
    }
}

void DALIROT_InstancePanel::load()
{
    if (auto* s = dynamic_cast<BaseDALI2ControlDeviceSettings*>(get_device_settings())) load_instance(*s);
}

// Returns false when the device settings are absent or of another type; load() does nothing in
// that case.
bool DALIROT_InstancePanel::store()
{
    auto* s = dynamic_cast<BaseDALI2ControlDeviceSettings*>(get_device_settings());
    return s && store_instance(*s);
}

void DALIROT_InstancePanel::changed()
{
    if (!loading_) mark_modified(true);
}

void DALIROT_InstancePanel::show_timer(size_t r)
{
    timer_values[r]->setText(QString::number(timers[r]->value() * timer_rows[r].step));
}

// Shows the cells of the chosen instance. If the settings lack it, the listed controls are
// disabled and keep their previous contents.
void DALIROT_InstancePanel::load_instance(const BaseDALI2ControlDeviceSettings& settings)
{
    const auto it = settings.instances.find(instance_);
    if (it == settings.instances.end()) {
        for (QWidget* w : missing_) w->setEnabled(false);
        return;
    }
    loading_ = true;
    // Controls a missing instance disabled serve the next instance that is
    // there again; left disabled they could never be edited after one such
    // load.
    for (QWidget* w : missing_) w->setEnabled(true);
    const instance_parameters& cells = it->second;
    const optional_byte& type = cells[ri::type_cell];
    // An unknown type leaves the visibility as the previous load set it.
    if (type.has_value())
        for (QWidget* w : typed_) w->setVisible(type.value() != 0);
    // Only 0xFF counts as enabled; other values and an absent cell show unchecked.
    enabled->setChecked(cells[ri::active_cell].has_value() && cells[ri::active_cell].value() == 0xFF);
    for (size_t i = 0; i < 3; ++i) groups[i]->setCurrentIndex(ri::group_item(cells[ri::group_cells[i]]));
    scheme->setCurrentIndex(cells[ri::scheme_cell].has_value() ? scheme->findData(cells[ri::scheme_cell].value()) : -1);
    const bool filter_known = cells.has_values(ri::filter_cell, 4);
    const uint8_t filter = filter_known ? cells[ri::filter_cell].value() : 0;
    // Bit b drives box b: a filter of 0x05 checks "Button released" and "Short press".
    for (size_t b = 0; b < 8; ++b) filters[b]->setChecked(filter_known && (filter >> b & 1));
    if (type.has_value() && type.value() == 1) {
        // The device's own minimum replaces the lower end of the short and
        // double timers. Without one the range's own lower end comes back: a
        // minimum left from the instance shown before would clamp this
        // instance's timer, and the next store would write the clamped value.
        const optional_byte& short_min = cells[ri::short_min_cell];
        const optional_byte& double_min = cells[ri::double_min_cell];
        // The minimum must be set before the value below, as setValue clamps to the current range:
        // with an old minimum of 20, a cell of 10 would show as 20.
        timers[0]->setMinimum(short_min.has_value() ? short_min.value() : timer_rows[0].low);
        timers[1]->setMinimum(double_min.has_value() ? double_min.value() : timer_rows[1].low);
        const unsigned cells_of_rows[4] = {ri::short_cell, ri::double_cell, ri::repeat_cell, ri::stuck_cell};
        for (size_t r = 0; r < 4; ++r) {
            const optional_byte& v = cells[cells_of_rows[r]];
            timers[r]->setValue(v.has_value() ? v.value() : 0);
            show_timer(r);
        }
    }
    loading_ = false;
    // Cleared after the widgets are filled, so that a fresh load counts as unmodified.
    modified = false;
}

// Writes the widgets straight into the cells of the chosen instance, through a reference into the
// settings.
bool DALIROT_InstancePanel::store_instance(BaseDALI2ControlDeviceSettings& settings)
{
    // No instance chosen, or one the device does not have: nothing to
    // store. Writing into it would add an instance to the settings that the
    // device never reported, and a write would send its cells.
    if (instance_ == 255 || !settings.has_instance(instance_)) return true;
    instance_parameters& cells = settings.get_instance_parameters(instance_);
    cells[ri::active_cell] = static_cast<uint8_t>(enabled->isChecked() ? 0xFF : 0);
    for (size_t i = 0; i < 3; ++i) cells[ri::group_cells[i]] = ri::group_cell(groups[i]->currentIndex());
    const optional_byte& type = cells[ri::type_cell];
    // For a known type other than 1 only the enable flag and the groups are written. The timers
    // were not loaded for such an instance, so their sliders may still hold another instance's
    // values.
    if (type.has_value() && type.value() != 1) return true;
    cells[ri::scheme_cell] = static_cast<uint8_t>(scheme->currentIndex() < 0 ? 0 : scheme->currentData().toInt());
    uint8_t filter = 0;
    for (size_t b = 0; b < 8; ++b)
        if (filters[b]->isChecked()) filter = static_cast<uint8_t>(filter | 1u << b);
    cells[ri::filter_cell] = filter;
    // The form offers only the eight bits of the first filter cell; the three cells after it are
    // written as zero, whatever they held.
    for (unsigned c = ri::filter_cell + 1; c <= ri::filter_cell + 3; ++c) cells[c] = 0;
    const unsigned cells_of_rows[4] = {ri::short_cell, ri::double_cell, ri::repeat_cell, ri::stuck_cell};
    for (size_t r = 0; r < 4; ++r) cells[cells_of_rows[r]] = static_cast<uint8_t>(timers[r]->value());
    modified = false;
    return true;
}
