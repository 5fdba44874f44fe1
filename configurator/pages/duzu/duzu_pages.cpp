/*
 * Builds the two channel tabs of the DUZU dual-DALI device, brightness and colour temperature, and
 * ties them to memory bank 2. One panel class serves both channels; the channel number picks its
 * rows, ranges and cells. Loading sets the controls from a typed copy of the bank, and storing
 * edits such a copy and commits it beside an unedited snapshot. Load, refill and slider coupling
 * share the loading_ flag, which keeps changes made by the code itself from marking the panel
 * modified. install_duzu_pages registers the tabs and panels and supplies the XML hooks for the
 * same bank.
 */
#include "configurator/pages/duzu/duzu_pages.h"

#include <pugixml.hpp>

#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QSlider>
#include <QVBoxLayout>

#include <utility>

#include "configurator/adapters/memory_bank_adapter.h"
#include "configurator/dali/dali_utilities.h"
#include "configurator/io/control/control_settings.h"
#include "configurator/pages/duzu/duzu_bank.h"
#include "configurator/pages/framework/page_base.h"
#include "configurator/pages/framework/panel_helpers.h"
#include "configurator/pages/framework/panels.h"
#include "configurator/ui/picture_registry.h"

namespace {

// Bank 2 of DUZU settings; null for other classes and without the bank.
DALI2MemoryBank* duzu_bank(BaseDeviceSettings* s)
{
    // Null settings end here too, since a dynamic_cast of null gives null.
    if (!dynamic_cast<DUZUDualDALI_DeviceSettings*>(s)) return nullptr;
    return memory_bank_adapter(HATODD_ConfigBank::default_number, s).get_existing_settings_bank();
}

// Gives a plain bank the named accessors of HATODD_ConfigBank. Empty cells are copied as empty, so
// the has_ checks answer as for the source, and edits to the copy leave the source alone.
HATODD_ConfigBank typed_copy(const DALI2MemoryBank& bank)
{
    HATODD_ConfigBank out;
    for (size_t c = 0; c < memory_bank_cells; ++c) out[c] = bank[c];
    return out;
}

}  // namespace

hdd_channel_panel::hdd_channel_panel(CommonDeviceMainPage* page, QWidget* parent, int ch)
    : default_panel(page, parent), channel(ch)
{
    apply_dialog_template(this, {ch == 0 ? 566 : 567, 0, 0, nullptr, 0});
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    heading = new QLabel(ch == 0 ? QStringLiteral("Intensity / Brightness") : QStringLiteral("Colour Temperature"), this);
    if (g_picture_registry) {
        heading->setFont(g_picture_registry->heading_font);
    } else {
        QFont bold = heading->font();
        bold.setBold(true);
        heading->setFont(bold);
    }
    heading->setProperty("dlg_item_id", 3113);
    outer->addWidget(heading);
    auto* curve = new QGroupBox(QStringLiteral("Dimming Curve"), this);
    curve->setProperty("dlg_item_id", 1961);
    // labels_ gathers the widgets that have no member of their own, so that controls() still
    // reaches them.
    labels_.push_back(curve);
    auto* curve_row = new QHBoxLayout(curve);
    logarithmic = new QRadioButton(QStringLiteral("Logarithmic"), curve);
    linear = new QRadioButton(QStringLiteral("Linear"), curve);
    logarithmic->setProperty("dlg_item_id", 3114);
    linear->setProperty("dlg_item_id", 3104);
    curve_row->addWidget(logarithmic);
    curve_row->addWidget(linear);
    outer->addWidget(curve);
    auto* grid = new QGridLayout;
    outer->addLayout(grid);
    int row = 0;
    if (ch == 0) {
        auto* low_label = new QLabel(QStringLiteral("Low Voltage Behavior:"), this);
        low_label->setProperty("dlg_item_id", 3115);
        labels_.push_back(low_label);
        grid->addWidget(low_label, row, 0);
        low_voltage = new QComboBox(this);
        low_voltage->setProperty("dlg_item_id", 3116);
        grid->addWidget(low_voltage, row++, 1, 1, 3);
    }
    const QString unit = ch == 0 ? QStringLiteral("%") : QStringLiteral("K");
    for (int i = 0; i < 2; ++i) {
        auto* slider = new QSlider(Qt::Horizontal, this);
        auto* edit = new QLineEdit(this);
        // The text is display only: show_values writes it, and a store reads the slider.
        edit->setReadOnly(true);
        const QString caption = ch == 0 ? (i == 0 ? QStringLiteral("MIN Level") : QStringLiteral("MAX Level"))
                                        : (i == 0 ? QStringLiteral("Tc Min") : QStringLiteral("Tc Max"));
        auto* row_label = new QLabel(caption, this);
        auto* unit_label = new QLabel(unit, this);
        // MIN row 3060 / 2070 / 1212 / 3061, MAX row 3062 / 2071 / 1069 / 3063.
        row_label->setProperty("dlg_item_id", i == 0 ? 3060 : 3062);
        slider->setProperty("dlg_item_id", i == 0 ? 2070 : 2071);
        edit->setProperty("dlg_item_id", i == 0 ? 1212 : 1069);
        unit_label->setProperty("dlg_item_id", i == 0 ? 3061 : 3063);
        labels_ << row_label << unit_label;
        grid->addWidget(row_label, row, 0);
        grid->addWidget(slider, row, 1);
        grid->addWidget(edit, row, 2);
        grid->addWidget(unit_label, row++, 3);
        (i == 0 ? min_slider : max_slider) = slider;
        (i == 0 ? min_edit : max_edit) = edit;
    }
    const auto changed = [this] {
        if (!loading_) mark_modified(true, changed_wparam, 0);
    };
    // clicked and activated come only from the user, while a slider's valueChanged also fires on
    // setValue and setRange; slider_moved therefore depends on loading_.
    connect(logarithmic, &QRadioButton::clicked, this, changed);
    connect(linear, &QRadioButton::clicked, this, changed);
    if (low_voltage) connect(low_voltage, qOverload<int>(&QComboBox::activated), this, changed);
    connect(min_slider, &QSlider::valueChanged, this, [this] { slider_moved(true); });
    connect(max_slider, &QSlider::valueChanged, this, [this] { slider_moved(false); });
    // Must come last: it uses both sliders and, on channel 0, the combo box.
    OnInitDialog();
}

void hdd_channel_panel::OnInitDialog()
{
    // Either channel panel takes the full width of its page.
    keep_panel_fitted_to_host(*this, 12);
    // The old flag is put back at the end rather than cleared, so a call made during a load does
    // not end that load's protection. Without the flag, setRange moving a slider from 0 to 1 or
    // 2500 would count as an edit.
    const bool was_loading = std::exchange(loading_, true);
    const int low = channel == 0 ? 1 : 2500, high = channel == 0 ? 254 : 6500;
    for (QSlider* slider : {min_slider, max_slider}) slider->setRange(low, high);
    if (low_voltage) {
        // Refilled, keeping the chosen entry.
        const QVariant chosen = low_voltage->currentData();
        low_voltage->clear();
        low_voltage->addItem(QString::fromStdWString(page_text(1535, L"OFF below 1.5V")), 0);
        low_voltage->addItem(QString::fromStdWString(page_text(1536, L"Min below 1.5V")), 1);
        // Qt selects the first entry when an empty combo box is filled, so "nothing chosen" has to
        // be restored explicitly as -1.
        low_voltage->setCurrentIndex(chosen.isValid() ? low_voltage->findData(chosen) : -1);
    }
    loading_ = was_loading;
}

void hdd_channel_panel::show_values()
{
    if (channel == 0) {
        min_edit->setText(QString::fromStdWString(
            dali_utilities::DALI::arc_power_percent_string(static_cast<uint8_t>(min_slider->value()), false)));
        max_edit->setText(QString::fromStdWString(
            dali_utilities::DALI::arc_power_percent_string(static_cast<uint8_t>(max_slider->value()), false)));
    } else {
        min_edit->setText(QString::number(min_slider->value()));
        max_edit->setText(QString::number(max_slider->value()));
    }
}

// Keeps min <= max by pushing the other slider along: with max at 4000, moving min to 5000 takes
// max to 5000 as well.
void hdd_channel_panel::slider_moved(bool min_moved)
{
    if (loading_) return;
    // The pushed slider's own valueChanged returns at the guard above, so one move refreshes the
    // texts and marks the page once.
    loading_ = true;
    if (min_moved && min_slider->value() > max_slider->value()) max_slider->setValue(min_slider->value());
    if (!min_moved && max_slider->value() < min_slider->value()) min_slider->setValue(max_slider->value());
    loading_ = false;
    show_values();
    mark_modified(true, changed_wparam, 0);
}

void hdd_channel_panel::load_from_settings(int)
{
    const DALI2MemoryBank* bank = duzu_bank(get_device_settings());
    setEnabled(bank != nullptr);
    if (!bank) return;
    const HATODD_ConfigBank b = typed_copy(*bank);
    loading_ = true;
    // Curve codes 2 to 127 have no button, so both stay unchecked, as they do for an empty cell.
    const bool known = b.has_channel_curve(channel) && b.get_channel_curve(channel) <= 1;
    // An auto-exclusive group does not let its checked button be unchecked, so exclusivity is
    // lifted while the "neither" state may have to be shown.
    logarithmic->setAutoExclusive(false);
    linear->setAutoExclusive(false);
    logarithmic->setChecked(known && b.get_channel_curve(channel) == 0);
    linear->setChecked(known && b.get_channel_curve(channel) == 1);
    logarithmic->setAutoExclusive(true);
    linear->setAutoExclusive(true);
    if (channel == 0) {
        // The off level alone decides: 0 selects the OFF entry, 85 the Min entry, and missing
        // cells select nothing. The indices follow the order in which OnInitDialog adds the
        // entries.
        low_voltage->setCurrentIndex(!b.has_off_behaviour() ? -1 : b.get_off_level() != 0 ? 1 : 0);
        // An empty cell leaves its slider where it stood. With loading_ set, neither slider pushes
        // the other.
        if (b.has_min_level()) min_slider->setValue(b.get_min_level());
        if (b.has_max_level()) max_slider->setValue(b.get_max_level());
    } else {
        if (b.has_tc_min()) min_slider->setValue(b.get_tc_min());  // clamped to the slider's range
        if (b.has_tc_max()) max_slider->setValue(b.get_tc_max());
    }
    loading_ = false;
    // Needed because slider_moved returned early throughout the load and left the texts stale.
    show_values();
}

bool hdd_channel_panel::store_to_settings(int)
{
    BaseDeviceSettings* settings = get_device_settings();
    if (!dynamic_cast<DUZUDualDALI_DeviceSettings*>(settings)) return false;
    // Without bank 2 (never read) the panel is disabled and holds nothing
    // the user set: no bank is made for it, since the sliders' resting
    // places and curve 0 would then go to the device as its configuration.
    // Nothing to store is no refusal: the other tabs' edits still go out.
    DALI2MemoryBank* bank = duzu_bank(settings);
    if (!bank) return true;
    const HATODD_ConfigBank snapshot = typed_copy(*bank);
    HATODD_ConfigBank edit = snapshot;
    // The setter keeps bit 7, the inverted flag, which has no control here: a cell of 0x80 stored
    // as linear becomes 0x81.
    edit.set_channel_curve(channel, linear->isChecked() ? 1 : 0);
    if (channel == 0) {
        // The slider range of 1 to 254 makes the cast to a byte lossless; 2500 to 6500 likewise
        // fits the 16-bit Tc cells.
        edit.set_min_level(static_cast<uint8_t>(min_slider->value()));
        edit.set_max_level(static_cast<uint8_t>(max_slider->value()));
        // With no entry chosen, cells 17 and 18 keep what they held.
        if (low_voltage->currentIndex() >= 0) {
            if (low_voltage->currentData().toInt() == 0) {
                edit.set_off_dap(false);
                edit.set_off_level(0);
            } else {
                // "Min" sends the minimum level itself as arc power: with min at 85, bit 0 of cell
                // 17 is cleared and cell 18 becomes 85. The slider never reaches 0, so the next
                // load finds this entry again.
                edit.set_off_dap(true);
                edit.set_off_level(static_cast<uint8_t>(min_slider->value()));
            }
        }
    } else {
        edit.set_tc_min(static_cast<uint16_t>(min_slider->value()));
        edit.set_tc_max(static_cast<uint16_t>(max_slider->value()));
    }
    commit_bank_edits(snapshot, edit, *bank);
    return true;
}

QList<QWidget*> hdd_channel_panel::controls() const
{
    QList<QWidget*> out{heading, logarithmic, linear, min_slider, max_slider, min_edit, max_edit};
    // Null on the colour temperature panel, which has no such row.
    if (low_voltage) out.push_back(low_voltage);
    out << labels_;
    return out;
}
void hdd_channel_panel::disable_controls()
{
    for (QWidget* w : controls()) w->setEnabled(false);
}
void hdd_channel_panel::enable_controls()
{
    // The radio buttons precede their group box in the list; Qt enables them once the box itself
    // is enabled, so the order does no harm.
    for (QWidget* w : controls()) w->setEnabled(true);
}

void duzu_dd_channel_page::load_from_settings(int context)
{
    base_modular_device_panel::load_from_settings(context);
    // The multi-device page's picture notice.
    post_to_multi_device_main_page(this, 1186);
}

void install_duzu_pages()
{
    duzu_settings_hooks().export_element = [](const DALI2MemoryBank& bank2, pugi::xml_node node) {
        export_dual_dali_settings(typed_copy(bank2), node);
    };
    duzu_settings_hooks().import_element = [](pugi::xml_node node, bool brightness, bool colour, DALI2MemoryBank& bank2) {
        // The import works on a copy, so a refused element, such as one with a min of 300, leaves
        // bank2 as it was.
        HATODD_ConfigBank edit = typed_copy(bank2);
        if (!import_dual_dali_settings(node, brightness, colour, edit)) return false;
        // Cells the element did not mention carry their old content back, empty ones included.
        for (size_t c = 0; c < memory_bank_cells; ++c) bank2[c] = edit[c];
        return true;
    };
    // The two channel tabs are made by id through the tab-page registry,
    // which holds every modular tab of the main pages; their child panels
    // come from the panel registry.
    modular_subpage_interface<duzu_dd_channel_1_page, 64>::register_factory();
    modular_subpage_interface<duzu_dd_channel_2_page, 65>::register_factory();
    panel_variant<hdd_channel_1_panel, 84>::register_factory();
    panel_variant<hdd_channel_2_panel, 85>::register_factory();
}
