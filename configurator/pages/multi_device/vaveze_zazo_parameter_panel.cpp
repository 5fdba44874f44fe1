// The lamp parameters of the horticulture luminaire (sub-page 5) and the
// settings helpers its panels share.

#include <QGridLayout>
#include <QWidget>
#include <QLabel>
#include <QLineEdit>

#include <iterator>


#include "configurator/pages/framework/main_page.h"
#include "configurator/ui/dialog_template.h"
#include "configurator/pages/multi_device/vaveze_zazo_panels.h"
#include "configurator/settings/vaveze_zazo_settings.h"

// The cast is checked at run time, so a null pointer and the settings of another device type both
// give null. Load and store test for that before they touch a bank. The result points into the
// object passed in and nothing is copied, so edits made through it land in the caller's settings.
VavezeZazoDeviceSettings* get_vavezezazo_settings(BaseDeviceSettings* settings)
{
    return dynamic_cast<VavezeZazoDeviceSettings*>(settings);
}

// The one table behind the bank-2 rows: the constructor builds a field from each entry, and load
// and store take cell, scale and range from it. Its order is also the display order and must match
// `row_items`, which is looked up by index.
const std::vector<vaveze_zazo_parameter>& vaveze_zazo_parameters()
{
    // Built once on the first call and never changed afterwards. The panel's rows keep pointers to
    // these entries, so the vector must outlive each panel and must not be reallocated.
    static const std::vector<vaveze_zazo_parameter> rows = {
        {"wait_for_light", L"Wait for Light ", L"s", 4, 1, 0, 255, L"Invalid Wait For Light value!"},
        {"restart_time", L"Restart Time ", L"s", 12, 1, 0, 255, L"Invalid Restart Time value!"},
        {"light_difference", L"Light Difference ", L"", 14, 1, 0, 255, L"Invalid Light difference threshold value!"},
        {"fan_off_delay", L"Fan Off Delay ", L"s", 19, 1, 0, 255, L"Invalid Fan Off Delay value!"},
        {"eao_high_time", L"EAO High Time ", L"s", 20, 1, 0, 255, L"Invalid EAO Time High value!"},
        {"eao_low_time", L"EAO Low Time ", L"s", 25, 1, 0, 255, L"Invalid EAO Time Low value!"},
        {"max_temp", L"Max Temp ", L"°C", 21, 1, 0, 255, L"Invalid Max Temp value!"},
        {"mains_start", L"Mains Start ", L"", 22, 1, 0, 255, L"Invalid Mains Start value!"},
        {"max_restarts", L"Max Restarts ", L"", 29, 1, 0, 255, L"Invalid Max Restarts value!"},
        {"eao_low_limit", L"EAO Low Limit ", L"", 31, 1, 0, 255, L"Invalid EAO lower limit value!"},
        {"eao_high_limit", L"EAO High Limit ", L"", 34, 1, 0, 255, L"Invalid EAO high limit value!"},
        {"preheat_time", L"Preheat Time ", L"s", 49, 1, 0, 255, L"Invalid Filament preheating time value!"},
        {"loadm_eao_jumping", L"LoadM: EAO Jumping ", L"", 41, 1, 0, 255, L"Invalid LoadM: EAO Jumping value!"},
        {"loadm_arcing", L"LoadM: Arcing ", L"", 42, 1, 0, 255, L"Invalid LoadM: Arcing value!"},
        {"loadm_current_time", L"LoadM: Current Time ", L"ms", 43, 25, 0, 6375,
         L"Invalid LoadM: Current Time value (0-6375)!"},
        {"loadm_current_limit", L"LoadM: Current Limit ", L"", 44, 1, 0, 255, L"Invalid LoadM: Current Limit value!"},
        {"warm_up_power", L"Warm-Up Power ", L"%", 18, 1, 30, 100, L"Invalid Warm-Up Power value (0, 30 - 100%)!"},
        {"warm_up_time", L"Warm-Up Time ", L"s", 65, 1, 30, 254, L"Invalid Warm-Up Time value (0, 30 - 254s)!"},
        {"filament_power_cal", L"Filament Power Cal ", L"", 23, 1, 0, 255,
         L"Invalid Filament Power Cal value (0, 255)!"},
        {"anode_power_cal", L"Anode Power Cal ", L"", 24, 1, 0, 255, L"Invalid Anode Power Cal value (0, 255)!"},
        {"mains_uv_threshold", L"Mains UV Threshold ", L"", 45, 1, 0, 255, L"Mains UV Threshold value (0, 255)!"},
        {"mains_ov_threshold", L"Mains OV Threshold ", L"", 46, 1, 0, 255, L"Mains OV Threshold value (0, 255)!"},
        {"pfc_uv_threshold", L"PFC UV Threshold ", L"", 47, 1, 0, 255, L"PFC UV Threshold value (0, 255)!"},
        {"pfc_ov_threshold", L"PFC OV Threshold ", L"", 48, 1, 0, 255, L"PFC OV Threshold value (0, 255)!"},
        {"pfc_boost_time", L"PFC Boost Time", L"", 50, 1, 0, 255, L"PFC Boost Time value (0, 255)!"},
        {"load_monitor", L"Load Monitor", L"", 13, 1, 0, 255, L"Load Monitor value (0, 255)!"},
        {"reboot_token_1", L"Reboot Token 1 ", L"", 15, 1, 0, 255, L"Reboot Token 1 value (0, 255)!"},
        {"reboot_token_2", L"Reboot Token 2 ", L"", 16, 1, 0, 255, L"Reboot Token 2 value (0, 255)!"},
        {"filament_0_10", L"0%-10% ", L"", 51, 1, 0, 255, L"Invalid Filament current [0% - 10%] value!"},
        {"filament_11_20", L"11%-20% ", L"", 52, 1, 0, 255, L"Invalid Filament current [11% - 20%] value!"},
        {"filament_21_30", L"21%-30% ", L"", 53, 1, 0, 255, L"Invalid Filament current [21% - 30%] value!"},
        {"filament_31_40", L"31%-40% ", L"", 54, 1, 0, 255, L"Invalid Filament current [31% - 40%] value!"},
        {"filament_41_50", L"41%-50% ", L"", 55, 1, 0, 255, L"Invalid Filament current [41% - 50%] value!"},
        {"filament_51_60", L"51%-60% ", L"", 56, 1, 0, 255, L"Invalid Filament current [51% - 60%] value!"},
        {"filament_61_70", L"61%-70% ", L"", 57, 1, 0, 255, L"Invalid Filament current [61% - 70%] value!"},
        {"filament_71_80", L"71%-80% ", L"", 58, 1, 0, 255, L"Invalid Filament current [71% - 80%] value!"},
        {"filament_81_90", L"81%-90% ", L"", 59, 1, 0, 255, L"Invalid Filament current [81% - 90%] value!"},
        {"filament_91_100", L"91%-100% ", L"", 60, 1, 0, 255, L"Invalid Filament current [91% - 100%] value!"},
    };
    return rows;
}

namespace {
constexpr uint8_t power_setting_cell = 40;
// Kept out of the table because the loops over the table address bank 2, while this cell lies in
// bank 3. It has the same type as the table entries, so the row building, load and store code
// serves both.
const vaveze_zazo_parameter power_setting = {"power_setting", L"Power Setting ", L"%", power_setting_cell, 1, 0, 100,
                                             L"Invalid Power Setting value (0-100)!"};

// The dialog items of each row in table order (label, value field, unit; 0:
// the row has no unit), the power setting last.
constexpr int row_items[][3] = {
    {2400, 2401, 2402}, {2407, 2405, 2406}, {2410, 2408, 0},    {2413, 2411, 2412}, {2416, 2414, 2415},
    {2425, 2423, 2424}, {2419, 2417, 2418}, {2422, 2420, 0},    {2454, 2455, 0},    {2458, 2459, 0},
    {2460, 2461, 0},    {2403, 2404, 2409}, {2462, 2463, 0},    {2464, 2465, 0},    {2466, 2467, 2426},
    {2468, 2469, 0},    {2427, 2428, 2432}, {2429, 2430, 2431}, {2747, 2739, 0},    {2748, 2741, 0},
    {2749, 2742, 0},    {2750, 2743, 0},    {2751, 2744, 0},    {2752, 2746, 0},    {2757, 2758, 0},
    {2759, 2760, 0},    {2753, 2754, 0},    {2755, 2756, 0},    {2470, 2471, 0},    {2472, 2473, 0},
    {2474, 2475, 0},    {2476, 2477, 0},    {2478, 2479, 0},    {2480, 2481, 0},    {2482, 2483, 0},
    {2484, 2485, 0},    {2486, 2487, 0},    {2488, 2489, 0},    {2493, 2434, 2435},
};

// The value typed into a row: nothing when it does not parse as a decimal number.
std::optional<int> parse_decimal(const QLineEdit* edit)
{
    // Blanks around the number are accepted. Empty text, "12.5", "7s" or a number too large for an
    // int give no value, which the store treats like a value out of range.
    bool ok = false;
    const int v = edit->text().trimmed().toInt(&ok, 10);
    return ok ? std::optional<int>(v) : std::nullopt;
}
}  // namespace

// Builds one row for each table entry and then the power row, all through the same lambda. The
// fields stay empty until `load_from_settings` fills them.
VavezeZazoPanel::VavezeZazoPanel(CommonDeviceMainPage* page, QWidget* parent) : subpage(page, parent)
{
    apply_dialog_template(this, {400});
    auto* outer = new QVBoxLayout(this);
    auto* box = new QWidget(this);
    outer->addWidget(box);
    auto* grid = new QGridLayout(box);
    const auto add = [&](const vaveze_zazo_parameter& p, int index) {
        // The row keeps the address of `p`, so `add` may only be given entries with static
        // lifetime, as the table and `power_setting` are. The unit label stays null when the unit
        // text is empty, and later code tests for that.
        row r{&p, new QLabel(QString::fromWCharArray(p.label), box), new QLineEdit(box), nullptr};
        r.edit->setObjectName(QString::fromUtf8(p.name));
        r.edit->setMaximumWidth(70);
        if (*p.unit) r.unit = new QLabel(QString::fromWCharArray(p.unit), box);
        // A row beyond the end of `row_items` is still built, only without dialog item ids. A new
        // table entry therefore needs its ids inserted at the same position, or the rows after it
        // take their neighbour's ids.
        if (index < static_cast<int>(std::size(row_items))) {
            const int* items = row_items[index];
            r.label->setProperty("dlg_item_id", items[0]);
            r.edit->setProperty("dlg_item_id", items[1]);
            if (r.unit && items[2]) r.unit->setProperty("dlg_item_id", items[2]);
        }
        // Twenty rows to a block, each block three grid columns wide (label, field, unit). Index
        // 25 gives column 3 and grid row 5; the power setting, index 38, gives column 3 and grid
        // row 18.
        const int column = (index / 20) * 3;
        grid->addWidget(r.label, index % 20, column);
        grid->addWidget(r.edit, index % 20, column + 1);
        if (r.unit) grid->addWidget(r.unit, index % 20, column + 2);
        // Qt emits `textChanged` for changes made by code as well as by typing, so `loading_`
        // keeps a load or a clear from marking the page as modified. The lambda captures only the
        // panel, not the local row, which is copied on return.
        QObject::connect(r.edit, &QLineEdit::textChanged, this, [this] {
            if (!loading_) notify_modified();
        });
        return r;
    };
    int index = 0;
    for (const vaveze_zazo_parameter& p : vaveze_zazo_parameters()) rows_.push_back(add(p, index++));
    // After the loop `index` equals the table size, which selects the last entry of `row_items`.
    power_row_ = add(power_setting, index);
    power_ = power_row_.edit;
    adjustSize();
}

// Searches the table rows by their parameter name, then tries the power setting. An unknown name
// gives null.
QLineEdit* VavezeZazoPanel::field(const std::string& name) const
{
    for (const row& r : rows_)
        if (name == r.parameter->name) return r.edit;
    return name == power_setting.name ? power_ : nullptr;
}

void VavezeZazoPanel::set_row_enabled(row& r, bool on)
{
    // Focus moves on while the field is still enabled, so the keyboard focus is not left on a
    // field that is about to be disabled.
    if (!on && r.edit->hasFocus()) r.edit->nextInFocusChain()->setFocus();
    r.label->setEnabled(on);
    r.edit->setEnabled(on);
    if (r.unit) r.unit->setEnabled(on);
}

// Shows each cell as cell x scale: a Current Time cell of 4 appears as 100 ms. Without a device or
// with settings of another type the fields stay as they are.
void VavezeZazoPanel::load_from_settings(int)
{
    VavezeZazoDeviceSettings* s = get_vavezezazo_settings(get_device_settings());
    if (!get_device() || !s) return;
    loading_ = true;
    const auto load = [&](row& r, const optional_byte& cell) {
        // A cell without a value gets an empty, disabled field, which tells it apart from a cell
        // that holds 0. The store skips such cells.
        if (cell.has_value()) {
            set_row_enabled(r, true);
            const QString text = QString::number(int(cell.value()) * r.parameter->scale);
            // Setting the text moves the cursor to the end, so a field that already shows the
            // right number is left alone.
            if (r.edit->text() != text) r.edit->setText(text);
        } else {
            r.edit->clear();
            set_row_enabled(r, false);
        }
    };
    for (row& r : rows_) load(r, s->bank2[r.parameter->cell]);
    load(power_row_, s->bank3[power_setting_cell]);
    loading_ = false;
}

// Writes the fields back to the settings object only; nothing here sends to the device. Missing
// device or unsuitable settings count as failure, though no message is added for them.
bool VavezeZazoPanel::store_to_settings(int)
{
    VavezeZazoDeviceSettings* s = get_vavezezazo_settings(get_device_settings());
    if (!get_device() || !s) return false;
    const auto store = [&](const row& r, optional_byte& cell) {
        // A cell with no value counts as stored and stays without one. Its field is empty after a
        // load, so parsing it would refuse the whole page.
        if (!cell.has_value()) return true;
        const vaveze_zazo_parameter& p = *r.parameter;
        const std::optional<int> v = parse_decimal(r.edit);
        // Zero passes even below `low`: Warm-Up Power takes 0 and 30 to 100 but refuses 29.
        // Negative numbers are refused because no row has a `low` under 0.
        if (!v || (*v != 0 && (*v < p.low || *v > p.high))) {
            // The page shows the refusal in its error box (error icon) once
            // the store has stopped; a box of the panel's own would be
            // followed by the page's second, generic error box.
            if (parent_page) parent_page->add_store_error(p.message);
            return false;
        }
        // A value in physical units goes to the nearest device step (40 ms is
        // two 25 ms steps, not one); the range check keeps the result a byte.
        cell = static_cast<uint8_t>((*v + p.scale / 2) / p.scale);
        return true;
    };
    for (const row& r : rows_)
        if (!store(r, s->bank2[r.parameter->cell])) return false;
    return store(power_row_, s->bank3[power_setting_cell]);
}

// Clears the texts as well as disabling the rows, with `loading_` set so that the clearing does
// not count as an edit. The settings keep their values.
void VavezeZazoPanel::disable_controls()
{
    loading_ = true;
    for (row& r : rows_) {
        r.edit->clear();
        set_row_enabled(r, false);
    }
    power_->clear();
    set_row_enabled(power_row_, false);
    loading_ = false;
}

// Enables all rows, including those whose cell has no value, and does not bring the cleared texts
// back. A following `load_from_settings` fills the fields and disables the rows without a value
// again.
void VavezeZazoPanel::enable_controls()
{
    for (row& r : rows_) set_row_enabled(r, true);
    set_row_enabled(power_row_, true);
}
