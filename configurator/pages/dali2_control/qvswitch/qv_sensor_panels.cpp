#include "configurator/pages/dali2_control/qvswitch/qv_sensor_panels.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include <algorithm>
#include <optional>
#include <vector>

#include <fmt/format.h>
#include <fmt/xchar.h>

#include "configurator/adapters/control_device_adapters.h"
#include "configurator/addressing/address_combos.h"
#include "configurator/io/control/qvswitch_io.h"
#include "configurator/model/dali_device.h"
#include "configurator/pages/dali2_control/qvswitch/qv_measuring_popup.h"
#include "configurator/pages/framework/page_base.h"
#include "configurator/ui/control_helpers.h"
#include "configurator/ui/dialog_template.h"
#include "configurator/ui/hint_pictures.h"

namespace qvswitch {

namespace {

constexpr uint8_t settings_bank = 3;

// Text 3051 of the own entry: the string table's text with its number
// placeholder ("%u", or "%d" or "{}" of a translation) filled with the own
// short address. Any other brace or percent sign is shown as it stands, so
// no translation can make the panel fail.
std::wstring own_entry_text(unsigned short_address)
{
    std::wstring text = page_text(1426, L"Eigene (DALI Adresse A%u\u00B2)");
    for (const wchar_t* placeholder : {L"%u", L"%d", L"{}"})
        if (const size_t at = text.find(placeholder); at != std::wstring::npos)
            return text.replace(at, 2, std::to_wstring(short_address));
    return text;
}

struct mode_layout {
    size_t range_entry;
    int caption_id;
    const wchar_t* caption;
    // The entry and the bit position of the evaluation mode (none in mode 1).
    int mode_entry;
    unsigned mode_shift;
};

const mode_layout& layout_of(int mode)
{
    static const mode_layout layouts[3] = {
        {2, 1293, L"Bewegungsmelder – Slave Sensor Input – Auswahl der Adressen", -1, 0},
        {40, 1295, L"Konstantlichtregelung – Slave Sensor Input – Auswahl der Adressen", 42, 1},
        {28, 1294, L"Lichtregelung – Slave Sensor Input – Auswahl der Adressen", 31, 6},
    };
    return layouts[mode >= 1 && mode <= 3 ? mode - 1 : 0];
}

std::wstring evaluation_hint_text()
{
    return page_text(1291, L"Auswertungsmethode mehrerer Sensoreingänge: Minimal-, Maximal- oder Mittelwert der "
                           L"ausgewählten Sensorwerte werden für die Auswertung verwendet.");
}
std::wstring evaluation_hint_title() { return page_text(1292, L"/s26/bSensorauswertungsmodus////"); }

DALI2_QVW_DeviceSettings* qvw_of(const DeviceSubpageInterface& panel)
{
    return dynamic_cast<DALI2_QVW_DeviceSettings*>(panel.get_device_settings());
}

// The own sensor does not count on the variant without a light sensor.
bool own_entry_unused(const CDALIDevice& device, int mode) { return device.type == 477 && mode != 1; }

}  // namespace

namespace {

// Both panels are 105 dialog units high, more only when their controls
// need it.
void keep_template_height(QWidget& panel)
{
    const int template_height = DeviceSubpageInterface::dialog_units_to_pixels_y(&panel, 105);
    const int needed = panel.layout() ? panel.layout()->minimumSize().height() : 0;
    panel.setFixedHeight(std::max(template_height, needed));
}

}  // namespace

DALI2_QVSwitch_SensorsPanel::DALI2_QVSwitch_SensorsPanel(CommonDeviceMainPage* page, QWidget* parent, int panel_mode)
    : default_panel(page, parent), mode(panel_mode >= 1 && panel_mode <= 3 ? panel_mode : 1)
{
    apply_dialog_template(this, {517});
    const mode_layout& l = layout_of(mode);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    box = new QGroupBox(QString::fromStdWString(page_text(l.caption_id, l.caption)), this);
    outer->addWidget(box);
    // Without its evaluation row (mode 1) the group box ends below the last
    // row of entries; the panel keeps its height.
    if (mode == 1) outer->addStretch(1);
    auto* column = new QVBoxLayout(box);
    auto* grid = new QGridLayout;
    column->addLayout(grid);
    for (int e = 0; e < 8; ++e) {
        entries[size_t(e)] = new QCheckBox(QString::number(e), box);
        entries[size_t(e)]->setProperty("dlg_item_id", 2056 + e);
        QWidget* second = nullptr;
        if (e == 0) {
            own = new QLabel(box);
            second = own;
        } else {
            addresses[size_t(e - 1)] = new QComboBox(box);
            dali_utilities::fill_dali24_dev_addresses(nullptr, *addresses[size_t(e - 1)]);
            second = addresses[size_t(e - 1)];
            connect(addresses[size_t(e - 1)], QOverload<int>::of(&QComboBox::activated), this, [this] {
                range_known = true;
                notify_modified();
            });
        }
        grid->addWidget(entries[size_t(e)], e % 4, (e / 4) * 2);
        grid->addWidget(second, e % 4, (e / 4) * 2 + 1);
        connect(entries[size_t(e)], &QCheckBox::clicked, this, [this] {
            range_known = true;
            notify_modified();
            apply_enabling_rule();
        });
    }
    auto* row = new QHBoxLayout;
    evaluation_label = new QLabel(QStringLiteral("Sensorauswertungsmodus:"), box);
    evaluation_label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    evaluation = new QComboBox(box);
    evaluation->addItem(QString::fromStdWString(page_text(1298, L"Mittelwert")), 0);
    evaluation->addItem(QString::fromStdWString(page_text(1296, L"Min")), 1);
    evaluation->addItem(QString::fromStdWString(page_text(1297, L"Max")), 2);
    connect(evaluation, QOverload<int>::of(&QComboBox::activated), this, [this] { mode_known = true; });
    info = new enh_text_hint_pic(evaluation_hint_text(), evaluation_hint_title(), 21, 1.618034f, box);
    info->setFixedSize(18, 18);
    row->addStretch(1);
    row->addWidget(evaluation_label);
    row->addWidget(evaluation);
    row->addWidget(info);
    popup = new d2_qv_sensor_value_measuring_popup(this);
    picture = new click_hint_pic(box);
    show_brightness_icon(picture, 7);
    picture->setCursor(Qt::PointingHandCursor);
    picture->set_popup_dialog(std::make_shared<measuring_popup_link>(this, popup));
    row->addWidget(picture);
    column->addLayout(row);
    if (mode == 1)
        for (QWidget* w : {static_cast<QWidget*>(evaluation_label), static_cast<QWidget*>(evaluation),
                           static_cast<QWidget*>(info)})
            w->hide();
    picture->hide();
    box->setProperty("dlg_item_id", 2905);
    own->setProperty("dlg_item_id", 3051);
    for (size_t i = 0; i < addresses.size(); ++i) addresses[i]->setProperty("dlg_item_id", 2867 + int(i));
    evaluation_label->setProperty("dlg_item_id", 2908);
    evaluation->setProperty("dlg_item_id", 2906);
    info->setProperty("dlg_item_id", 2907);
    picture->setProperty("dlg_item_id", 2909);
    // The whole width of the host, the group box stretched over it.
    keep_panel_fitted_to_host(*this, 12);
    keep_template_height(*this);
}

void DALI2_QVSwitch_SensorsPanel::load_from_settings(int)
{
    range_known = false;
    mode_known = false;
    const std::shared_ptr<CDALIDevice> device = get_device();
    DALI2_QVW_DeviceSettings* s = qvw_of(*this);
    if (!device || !s) {
        disable_controls();
        return;
    }
    DALI2MemoryBank& bank = s->get_memory_bank(settings_bank);
    const DALI2_QV_settings_bank_adapter layout(&bank, *device);
    enable_controls();
    const mode_layout& l = layout_of(mode);
    const bool with_popup = device->type != 477 && mode != 1;
    if (l.mode_entry >= 0) {
        const bank_location m = layout.field(static_cast<size_t>(l.mode_entry));
        const optional_byte cell = m.bank == settings_bank ? bank[m.cell] : optional_byte{};
        mode_known = cell.has_value();
        const int v = cell.has_value() ? (cell.value() >> l.mode_shift) & 3 : 0;
        evaluation->setCurrentIndex(evaluation->findData(v));
    } else {
        evaluation->setCurrentIndex(-1);
    }
    const bank_location range = layout.field(l.range_entry);
    if (range.bank == settings_bank && bank.has_values(range.cell, 8)) {
        range_known = true;
        const std::shared_ptr<CDALINetwork> network = get_network();
        for (int e = 0; e < 8; ++e) {
            const uint8_t v = bank[size_t(range.cell + e)].value();
            entries[size_t(e)]->setChecked((v & 0x40) != 0);
            entries[size_t(e)]->setEnabled(true);
            if (e > 0) {
                QComboBox* list = addresses[size_t(e - 1)];
                dali_utilities::fill_dali24_dev_addresses(network, *list);
                list->setCurrentIndex(list->findData(v & 0x3F));
            } else if (own_entry_unused(*device, mode)) {
                entries[0]->setChecked(false);
                entries[0]->setEnabled(false);
                own->clear();
            } else {
                own->setText(QString::fromStdWString(
                    own_entry_text(device->short_address)));
            }
        }
    }
    picture->setVisible(with_popup);
    if (with_popup) popup->set_sensor(device->id, mode == 2 ? 2 : 1);
    apply_enabling_rule();
}

bool DALI2_QVSwitch_SensorsPanel::store_to_settings(int)
{
    const std::shared_ptr<CDALIDevice> device = get_device();
    DALI2_QVW_DeviceSettings* s = qvw_of(*this);
    if (!device || !s) return false;
    try {
        DALI2MemoryBank& bank = s->get_memory_bank(settings_bank);
        const DALI2_QV_settings_bank_adapter layout(&bank, *device);
        const mode_layout& l = layout_of(mode);
        // An evaluation mode never read and never chosen is left alone:
        // writing the "none" made up here (both bits set) would replace, on
        // the next Write, the mode the device holds with one nobody chose.
        // Only what was read or set is written.
        if (l.mode_entry >= 0 && mode_known) {
            const bank_location m = layout.field(static_cast<size_t>(l.mode_entry));
            if (m.bank == settings_bank) {
                const int chosen = evaluation->currentIndex() < 0 ? 3 : evaluation->currentData().toInt() & 3;
                const uint8_t before = bank[m.cell].value_or(0);
                bank[m.cell] = static_cast<uint8_t>((before & ~(3u << l.mode_shift)) | unsigned(chosen) << l.mode_shift);
            }
        }
        if (own_entry_unused(*device, mode)) {
            // The own entry of the variant without a light sensor is out of
            // use, also when the device became one since the load.
            entries[0]->setEnabled(false);
            own->clear();
        }
        // Entries never read and never touched are left alone: writing the
        // made-up rows (address 63, none taking part) would replace, on the
        // next Write, the slave sensor selection the device holds with one
        // nobody chose. Only what was read or set is written.
        if (!range_known) return true;
        const bank_location range = layout.field(l.range_entry);
        if (range.bank != settings_bank) return true;
        for (int e = 0; e < 8; ++e) {
            uint8_t v = 0;
            if (e == 0)
                v = own_entry_unused(*device, mode) ? 0 : static_cast<uint8_t>(device->short_address & 0x3F);
            else
                v = addresses[size_t(e - 1)]->currentIndex() < 0
                        ? 63
                        : static_cast<uint8_t>(addresses[size_t(e - 1)]->currentData().toInt() & 0x3F);
            if (entries[size_t(e)]->isChecked()) v |= 0x40;
            bank[std::min<size_t>(range.cell + e, 254)] = v;
        }
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

void DALI2_QVSwitch_SensorsPanel::disable_controls()
{
    for (int e = 0; e < 8; ++e) {
        enable_window_moving_focus(entries[size_t(e)], false);
        enable_window_moving_focus(e == 0 ? static_cast<QWidget*>(own) : addresses[size_t(e - 1)], false);
    }
    for (QWidget* w : {static_cast<QWidget*>(evaluation_label), static_cast<QWidget*>(evaluation), info})
        enable_window_moving_focus(w, false);
}

// All nineteen controls come back; the next load or check-box click runs
// the enabling rule again.
void DALI2_QVSwitch_SensorsPanel::enable_controls()
{
    // The variant without a light sensor stores its own entry as address 0:
    // a check on a re-enabled box would enter the device at address 0 as a
    // sensor, so the box stays as the load left it.
    const std::shared_ptr<CDALIDevice> device = get_device();
    for (int e = 0; e < 8; ++e) {
        entries[size_t(e)]->setEnabled(e != 0 || !device || !own_entry_unused(*device, mode));
        (e == 0 ? static_cast<QWidget*>(own) : addresses[size_t(e - 1)])->setEnabled(true);
    }
    for (QWidget* w : {static_cast<QWidget*>(evaluation_label), static_cast<QWidget*>(evaluation), info})
        w->setEnabled(true);
}

// A control that loses its enable while it has the focus hands the focus
// on to the next control by itself (setEnabled does that).
void DALI2_QVSwitch_SensorsPanel::apply_enabling_rule()
{
    int checked = 0;
    for (int e = 0; e < 8; ++e) {
        const bool on = entries[size_t(e)]->isChecked();
        checked += on ? 1 : 0;
        if (e == 0)
            own->setEnabled(on);
        else
            addresses[size_t(e - 1)]->setEnabled(on);
    }
    evaluation->setEnabled(checked >= 2 && mode != 1);
}

// ---- 51 environmental quantity ----

namespace {

struct quantity_row {
    int context;
    uint8_t code, bank;
    int caption_id;
    const wchar_t* caption;
};
constexpr quantity_row quantities[4] = {
    {1021, 0, 5, 1840, L"Temperatur Regelung - Slave Sensor Input – Auswahl der Adressen"},
    {1022, 12, 6, 1841, L"Luftfeuchtigkeit Regelung - Slave Sensor Input – Auswahl der Adressen"},
    {1023, 15, 7, 1842, L"Luftdruck Regelung - Slave Sensor Input – Auswahl der Adressen"},
    {1024, 16, 8, 1843, L"Luftqualität Regelung - Slave Sensor Input – Auswahl der Adressen"},
};

const quantity_row* quantity_of(int context)
{
    for (const quantity_row& q : quantities)
        if (q.context == context) return &q;
    return nullptr;
}

std::optional<uint8_t> own_instance_of(BaseDeviceSettings* settings, uint8_t code)
{
    try {
        const dali24_device_parameters_adapter a(settings);
        if (!a.is_valid()) return std::nullopt;
        const std::vector<uint8_t> found = a.find_general_purpose_instances(code);
        if (found.empty()) return std::nullopt;
        return found.front();
    } catch (const std::exception&) {
        return std::nullopt;  // the instance count was never read
    }
}

}  // namespace

dali2_qv_gpi_sensor_agregation_panel::dali2_qv_gpi_sensor_agregation_panel(CommonDeviceMainPage* page, QWidget* parent)
    : default_panel(page, parent)
{
    apply_dialog_template(this, {627});
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    box = new QGroupBox(QString::fromStdWString(page_text(1294, L"Lichtregelung – Slave Sensor Input – Auswahl der Adressen")), this);
    outer->addWidget(box);
    auto* column = new QVBoxLayout(box);
    auto* grid = new QGridLayout;
    column->addLayout(grid);
    for (int e = 0; e < 8; ++e) {
        entries[size_t(e)] = new QCheckBox(QString::number(e), box);
        const int r = e % 4, c = (e / 4) * 3;
        grid->addWidget(entries[size_t(e)], r, c);
        if (e == 0) {
            own = new QLabel(box);
            own_instance = new QLabel(box);
            grid->addWidget(own, r, c + 1);
            grid->addWidget(own_instance, r, c + 2);
        } else {
            QComboBox* list = addresses[size_t(e - 1)] = new QComboBox(box);
            dali_utilities::fill_dali24_dev_addresses(nullptr, *list);
            QComboBox* numbers = instances[size_t(e - 1)] = new QComboBox(box);
            for (int n = 0; n < 32; ++n) numbers->addItem(QString::fromStdWString(fmt::format(L"Instance Nr. {}", n)), n);
            grid->addWidget(list, r, c + 1);
            grid->addWidget(numbers, r, c + 2);
            connect(list, QOverload<int>::of(&QComboBox::activated), this, [this] {
                loaded = true;
                notify_modified();
            });
            connect(numbers, QOverload<int>::of(&QComboBox::activated), this, [this] { loaded = true; });
        }
        connect(entries[size_t(e)], &QCheckBox::clicked, this, [this] {
            loaded = true;
            notify_modified();
            apply_enabling_rule();
        });
    }
    auto* row = new QHBoxLayout;
    row->addStretch(1);
    evaluation_label = new QLabel(QStringLiteral("Sensorauswertungsmodus:"), box);
    evaluation_label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    row->addWidget(evaluation_label);
    evaluation = new QComboBox(box);
    evaluation->addItem(QString::fromStdWString(page_text(1298, L"Mittelwert")), 0);
    evaluation->addItem(QString::fromStdWString(page_text(1296, L"Min")), 1);
    evaluation->addItem(QString::fromStdWString(page_text(1297, L"Max")), 2);
    connect(evaluation, QOverload<int>::of(&QComboBox::activated), this, [this] { loaded = true; });
    row->addWidget(evaluation);
    info = new enh_text_hint_pic(evaluation_hint_text(), evaluation_hint_title(), 21, 1.618034f, box);
    info->setFixedSize(18, 18);
    row->addWidget(info);
    column->addLayout(row);
    box->setProperty("dlg_item_id", 2905);
    for (size_t e = 0; e < entries.size(); ++e) entries[e]->setProperty("dlg_item_id", 2056 + int(e));
    own->setProperty("dlg_item_id", 3051);
    own_instance->setProperty("dlg_item_id", 3052);
    for (size_t i = 0; i < addresses.size(); ++i) {
        addresses[i]->setProperty("dlg_item_id", 2867 + int(i));
        instances[i]->setProperty("dlg_item_id", 2874 + int(i));
    }
    evaluation_label->setProperty("dlg_item_id", 2908);
    evaluation->setProperty("dlg_item_id", 2906);
    info->setProperty("dlg_item_id", 2907);
    keep_panel_fitted_to_host(*this, 12);
    keep_template_height(*this);
}

void dali2_qv_gpi_sensor_agregation_panel::load_from_settings(int context)
{
    loaded = false;
    const std::shared_ptr<CDALIDevice> device = get_device();
    DALI2_QVW_DeviceSettings* s = qvw_of(*this);
    const quantity_row* q = quantity_of(context);
    if (!device || !s || !q) {
        disable_controls();
        return;
    }
    box->setTitle(QString::fromStdWString(page_text(q->caption_id, q->caption)));
    enable_controls();
    const dali2_qv_sensor_ctrl_bank bank(s->get_memory_bank(q->bank));
    evaluation->setCurrentIndex(evaluation->findData(bank[25].has_value() ? bank[25].value() >> 6 : 0));
    const std::shared_ptr<CDALINetwork> network = get_network();
    loaded = bank.has_values(3, 8);
    for (int e = 0; e < 8; ++e) {
        const uint8_t v = bank[size_t(3 + e)].value_or(0);
        entries[size_t(e)]->setChecked((v & 0x40) != 0);
        if (e == 0) {
            own->setText(QString::fromStdWString(
                own_entry_text(device->short_address)));
            // Emptied without such an instance, so that a reload never shows
            // the instance of the device or quantity loaded before.
            const std::optional<uint8_t> n = own_instance_of(s, q->code);
            own_instance->setText(n ? QString::fromStdWString(fmt::format(L"Instance Nr. {:d}", *n)) : QString());
            continue;
        }
        QComboBox* list = addresses[size_t(e - 1)];
        dali_utilities::fill_dali24_dev_addresses(network, *list);
        list->setCurrentIndex(list->findData(v & 0x3F));
        QComboBox* numbers = instances[size_t(e - 1)];
        numbers->setCurrentIndex(numbers->findData(bank[size_t(11 + e)].value_or(0) & 0x1F));
    }
    apply_enabling_rule();
}

bool dali2_qv_gpi_sensor_agregation_panel::store_to_settings(int context)
{
    const std::shared_ptr<CDALIDevice> device = get_device();
    DALI2_QVW_DeviceSettings* s = qvw_of(*this);
    const quantity_row* q = quantity_of(context);
    if (!device || !s || !q) return false;
    // Entries never read and never touched are left alone: writing the
    // made-up rows (address 63, instance 31, evaluation "none") would
    // replace, on the next Write, the sensor selection, instances and mode
    // the device holds with values nobody chose. Only what was read or set
    // is written.
    if (!loaded) return true;
    // Checked before any cell is touched: a refused store leaves the bank as
    // it was, not with the evaluation and the own address already changed.
    const std::optional<uint8_t> own_number = own_instance_of(s, q->code);
    if (!own_number) {
        if (parent_page) parent_page->add_store_error(L"Unknown instance number for own sensor!");
        return false;
    }
    DALI2MemoryBank& bank = s->get_memory_bank(q->bank);
    const int chosen = evaluation->currentIndex() < 0 ? 3 : evaluation->currentData().toInt() & 3;
    bank[25] = static_cast<uint8_t>((bank[25].value_or(0) & 0x3F) | chosen << 6);
    for (int e = 0; e < 8; ++e) {
        uint8_t address = 0, number = 0;
        if (e == 0) {
            address = static_cast<uint8_t>(device->short_address & 0x3F);
            number = *own_number;
        } else {
            const QComboBox* list = addresses[size_t(e - 1)];
            const QComboBox* numbers = instances[size_t(e - 1)];
            address = list->currentIndex() < 0 ? 63 : static_cast<uint8_t>(list->currentData().toInt() & 0x3F);
            number = numbers->currentIndex() < 0 ? 31 : static_cast<uint8_t>(numbers->currentData().toInt() & 0x1F);
        }
        bank[size_t(3 + e)] = static_cast<uint8_t>(address | (entries[size_t(e)]->isChecked() ? 0x40 : 0));
        bank[size_t(11 + e)] = number;
    }
    return true;
}

// The nineteen controls the slave sensor panels share; the instance
// controls follow only the enabling rule.
void dali2_qv_gpi_sensor_agregation_panel::disable_controls()
{
    for (int e = 0; e < 8; ++e) {
        enable_window_moving_focus(entries[size_t(e)], false);
        enable_window_moving_focus(e == 0 ? static_cast<QWidget*>(own) : addresses[size_t(e - 1)], false);
    }
    for (QWidget* w : {static_cast<QWidget*>(evaluation_label), static_cast<QWidget*>(evaluation), info})
        enable_window_moving_focus(w, false);
}

void dali2_qv_gpi_sensor_agregation_panel::enable_controls()
{
    for (int e = 0; e < 8; ++e) {
        entries[size_t(e)]->setEnabled(true);
        (e == 0 ? static_cast<QWidget*>(own) : addresses[size_t(e - 1)])->setEnabled(true);
    }
    for (QWidget* w : {static_cast<QWidget*>(evaluation_label), static_cast<QWidget*>(evaluation), info})
        w->setEnabled(true);
}

// As above: a disabled control hands its focus on by itself.
void dali2_qv_gpi_sensor_agregation_panel::apply_enabling_rule()
{
    int checked = 0;
    for (int e = 0; e < 8; ++e) {
        const bool on = entries[size_t(e)]->isChecked();
        checked += on ? 1 : 0;
        if (e == 0) {
            own->setEnabled(on);
            own_instance->setEnabled(on);
        } else {
            addresses[size_t(e - 1)]->setEnabled(on);
            instances[size_t(e - 1)]->setEnabled(on);
        }
    }
    evaluation->setEnabled(checked > 1);
}

}  // namespace qvswitch
