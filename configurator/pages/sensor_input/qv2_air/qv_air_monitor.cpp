/*
 * Shows the readings of a QV Air sensor and, while the check box is ticked, polls them over the
 * bus one at a time. find_qv_air_instances maps each displayed quantity to a device instance, and
 * poll_schedule decides which quantity is due. A timer drives tick(), which posts a bus read; its
 * completion reschedules the quantity and passes the raw number to show_value for scaling and
 * colouring. Starting and stopping raise a generation counter, so an answer belonging to an
 * earlier run is dropped. The monitor page itself only lists this one panel, and the install
 * function registers both.
 */
#include "configurator/pages/sensor_input/qv2_air/qv_air_monitor.h"

#include <QCheckBox>
#include <QDateTime>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

#include <fmt/format.h>
#include <fmt/xchar.h>

#include "configurator/adapters/adapter_services.h"
#include "configurator/adapters/instance_adapters.h"
#include "configurator/adapters/polling_adapters.h"
#include "configurator/io/control/qv_air_bank.h"
#include "configurator/model/dali_device.h"
#include "configurator/pages/framework/bus_action.h"
#include "configurator/pages/framework/main_page.h"
#include "configurator/pages/framework/page_lookups.h"
#include "configurator/pages/framework/panel_registry.h"
#include "configurator/pages/dali2_control/control_device/gp_sensor_tables.h"
#include "configurator/pages/special/qv_air_offset_popups.h"
#include "configurator/settings/dali2_control_settings.h"
#include "configurator/ui/dialog_template.h"

namespace qv_air_monitor {

namespace {

// Folds three cases into a null result: an instance number out of range, an instance missing from
// the settings, and a cell that holds no value. The pointer refers into the settings, so it must
// not be kept beyond changes to them.
const optional_byte* instance_cell_of(const BaseDALI2ControlDeviceSettings& s, uint8_t instance, unsigned cell)
{
    const auto it = s.instances.find(instance);
    if (instance > BaseDALI2ControlDeviceSettings::max_instance || it == s.instances.end()) return nullptr;
    const optional_byte& c = it->second[cell];
    return c.has_value() ? &c : nullptr;
}

std::optional<int> instance_type_of(const BaseDALI2ControlDeviceSettings& s, uint8_t instance)
{
    const optional_byte* t = instance_cell_of(s, instance, instance_cell::type);
    if (!t) return std::nullopt;
    return int(t->value());
}


// Halves away from zero, whatever the text formatter would do.
std::wstring with_decimals(double v, int decimals)
{
    // For 21.25 and one decimal, the scaled 212.5 rounds to 213 and gives 21.3. The formatter
    // alone would choose the even neighbour, 21.2.
    const double scale = std::pow(10.0, decimals);
    const double rounded = std::round(v * scale) / scale;
    std::wstring text = fmt::format(L"{:.{}f}", rounded, decimals);
    // A small negative such as -0.04 rounds to negative zero; the sign is cut so that "0.0"
    // appears. The two patterns cover zero and one decimals, the counts used below.
    if (text == L"-0" || text == L"-0.0") text.erase(0, 1);
    return text;
}

}  // namespace

// Walks the instances in ascending order and files each under the quantity it measures. If two
// instances measure the same quantity, the one with the higher number wins, since it overwrites
// the earlier entry.
qv_air_instance_map find_qv_air_instances(const BaseDeviceSettings* settings)
{
    qv_air_instance_map map;
    // Filled first, so that a quantity not found, or settings of another class, reads as
    // no_instance to the callers.
    map.fill(no_instance);
    const auto* s = dynamic_cast<const BaseDALI2ControlDeviceSettings*>(settings);
    if (!s) return map;
    const optional_byte& count = s->parameters[BaseDALI2ControlDeviceSettings::instance_count_cell];
    if (!count.has_value()) return map;
    // The count is a byte from the device and may exceed what is allowed; it is capped at the
    // number of valid instance numbers, 0 to max_instance.
    const unsigned n = std::min<unsigned>(count.value(), BaseDALI2ControlDeviceSettings::max_instance + 1);
    for (unsigned i = 0; i < n; ++i) {
        const uint8_t inst = static_cast<uint8_t>(i);
        const std::optional<int> type = instance_type_of(*s, inst);
        if (!type) continue;
        // Types 3 and 4 name their quantity directly. Types 0 and 31 need cell 65 to tell it and
        // type 6 needs cell 90, each with its own numbering: humidity is 12 in the first and 29 in
        // the second.
        if (*type == 3) {
            map[motion] = inst;
        } else if (*type == 4) {
            map[light] = inst;
        } else if (*type == 0 || *type == 31) {
            const optional_byte* v = instance_cell_of(*s, inst, 65);
            // An empty cell or a code above 16 leaves the instance unmapped, as do the codes in
            // between that have no case.
            if (!v || v->value() > 16) continue;
            switch (v->value()) {
            case 0: map[temperature] = inst; break;
            case 1: map[eco2] = inst; break;
            case 12: map[humidity] = inst; break;
            case 15: map[air_pressure] = inst; break;
            case 16: map[air_quality] = inst; break;
            default: break;
            }
        } else if (*type == 6) {
            const optional_byte* q = instance_cell_of(*s, inst, 90);
            if (!q) continue;
            switch (q->value()) {
            case 26: map[temperature] = inst; break;
            case 29: map[humidity] = inst; break;
            case 31: map[air_pressure] = inst; break;
            case 34: map[eco2] = inst; break;
            case 46: map[air_quality] = inst; break;
            default: break;
            }
        }
    }
    return map;
}

// The categories are those of the sensor's bank (air quality index and
// eCO2 thresholds, texts and swatch colours).
int category_of(quantity q, double value)
{
    // Every quantity other than eco2 is rated on the air quality scale, so callers should pass
    // only eco2 or air_quality.
    return q == eco2 ? ambient_sensor_settings_ns::eco2_category(value)
                     : ambient_sensor_settings_ns::air_quality_category(value);
}

const wchar_t* category_text(int category) { return ambient_sensor_settings_ns::air_category_text(category); }

uint32_t category_colour(quantity q, int category)
{
    // Guards the colour lookups: categories run from 0 to 6, and anything else gets the neutral
    // colour.
    if (category < 0 || category > 6) return no_value_colour;
    return q == eco2 ? ambient_sensor_settings_ns::eco2_colour(category)
                     : ambient_sensor_settings_ns::air_quality_colour(category);
}

poll_schedule::poll_schedule(int64_t start_ms)
{
    // All quantities start out due at the same moment, so the first round goes through them in
    // enum order.
    for (int q = 0; q < quantity_count; ++q) entries_[size_t(q)] = {start_ms, static_cast<quantity>(q)};
}

std::optional<quantity> poll_schedule::due(int64_t now_ms) const
{
    // The entries are kept sorted by due time, so if the front one is still in the future, no
    // other is due either. An entry due exactly now counts as due.
    if (entries_.front().first > now_ms) return std::nullopt;
    return entries_.front().second;
}

void poll_schedule::asked(quantity q, int64_t now_ms)
{
    // The next turn counts from now_ms, not from the old due time, so a delayed poll does not
    // cause a burst of catching up. With an interval of 1000, a quantity asked at 250 is due again
    // at 1250.
    for (auto& e : entries_)
        if (e.second == q) e.first = now_ms + poll_interval_ms[size_t(q)];
    // Stable, so that entries due together keep the order of the quantities.
    std::stable_sort(entries_.begin(), entries_.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
}

namespace {

// The value text of a scaled quantity; empty when it does not scale.
std::wstring scaled_text(const BaseDALI2ControlDeviceSettings& s, uint8_t inst, quantity q, uint32_t raw,
                         std::optional<double>& scaled, std::wstring* unit)
{
    // The adapters take a non-const settings pointer, although here they are used only to scale
    // and format a reading.
    auto* settings = const_cast<BaseDALI2ControlDeviceSettings*>(&s);
    const std::optional<int> type = instance_type_of(s, inst);
    if (!type) return {};
    // An exception from an adapter ends as empty text, which show_value turns into "--", so one
    // unreadable value does not break the polling.
    try {
        if (*type == 0 || *type == 31) {
            const dali24_gen_purpose_nonstd_adapter a(inst, settings);
            double v = 0;
            if (!a.scale_input_value(raw, v)) return {};
            scaled = v;
            switch (q) {
            // The scaled value is in kelvin here: 294.65 becomes 21.5 °C.
            case temperature: return with_decimals(v - 273.15, 1);
            case humidity: return with_decimals(v, 1);
            case air_pressure:
                if (unit) *unit = L"hPa";
                return with_decimals(v, 0);
            default: return with_decimals(v, 0);
            }
        }
        if (*type == 6) {
            // For type 6 the adapter formats the text itself, apart from the pressure case below;
            // temperature gets no kelvin shift here.
            const dali24_gen_purpose_type6_adapter a(inst, settings);
            double v = 0;
            if (!a.scale_input_value(raw, v)) return {};
            scaled = v;
            if (q == air_pressure) {
                const optional_byte* code = instance_cell_of(s, inst, 87);
                // With unit code 16 the value is divided by 100 to give hPa: 101325 becomes
                // 1013.25 and is shown as 1013. The scaled value is changed along with the text so
                // that both agree.
                if (code && code->value() == 16) {
                    if (unit) *unit = L"hPa";
                    scaled = v / 100.0;
                    return with_decimals(v / 100.0, 0);
                }
                // Another unit: the value as the sensor gives it, with the
                // symbol of its unit code (none without the code).
                if (unit) *unit = code ? control_device::get_unit_text(code->value()).first : std::wstring();
            }
            std::wstring text;
            a.format_input_value(text, raw);
            return text;
        }
    } catch (const std::exception&) {
        return {};
    }
    return {};
}

}  // namespace

}  // namespace qv_air_monitor

using namespace qv_air_monitor;

namespace {

// Captions and units are indexed by the quantity enum, so their order must follow it.
const wchar_t* const captions[quantity_count] = {
    L"Bewegungsstatus:", L"Beleuchtungsstärke:", L"Temperatur:", L"Relative Luftfeuchtigkeit:",
    L"Luftdruck:",       L"Luftqualitätsindex:", L"eCO2 (ppm):"};
// Air quality and eCO2 have no unit text because their unit label serves as the coloured swatch.
const wchar_t* const units[quantity_count] = {L"", L"Lx", L"°C", L"%", L"hPa", L"", L""};
const wchar_t* const no_value = L"--";

int64_t monotonic_ms() { return QDateTime::currentMSecsSinceEpoch(); }

QString qs(const std::wstring& s) { return QString::fromStdWString(s); }

}  // namespace

dali_qv_air_view_panel::dali_qv_air_view_panel(CommonDeviceMainPage* page, QWidget* parent) : default_panel(page, parent)
{
    setObjectName("dali_qv_air_view_panel");
    registry_id = panel_id;
    // The dialog's rows are built on a grid below; the template gives the
    // panel its id and font.
    apply_dialog_template(this, {534});
    auto* outer = new QVBoxLayout(this);
    auto* top = new QHBoxLayout;
    top->addStretch(1);
    poll_box = new QCheckBox(QStringLiteral("Werte abfragen"), this);
    top->addWidget(poll_box);
    outer->addLayout(top);
    auto* grid = new QGridLayout;
    outer->addLayout(grid);
    // The grid row equals the enum value. Column 3 stays free for the offset buttons, which is why
    // the state label goes into column 4.
    for (int q = 0; q < quantity_count; ++q) {
        row& r = rows[size_t(q)];
        r.caption = new QLabel(qs(captions[q]), this);
        r.value = new QLineEdit(qs(no_value), this);
        r.value->setReadOnly(true);
        r.unit = new QLabel(qs(units[q]), this);
        r.state = new QLabel(this);
        grid->addWidget(r.caption, q, 0);
        grid->addWidget(r.value, q, 1);
        grid->addWidget(r.unit, q, 2);
        grid->addWidget(r.state, q, 4);
    }
    for (quantity q : {air_quality, eco2}) {
        QLabel* swatch = rows[size_t(q)].unit;
        swatch->setAlignment(Qt::AlignCenter);
        swatch->setMinimumWidth(120);
        // A plain label does not paint its palette background; without this the category colour
        // would stay invisible.
        swatch->setAutoFillBackground(true);
        set_swatch(swatch, std::nullopt, q);
    }
    temperature_offset = new QPushButton(QStringLiteral("Offset"), this);
    humidity_offset = new QPushButton(QStringLiteral("Offset"), this);
    // The enum value doubles as the row number, which puts each button beside the quantity it
    // belongs to.
    grid->addWidget(temperature_offset, temperature, 3);
    grid->addWidget(humidity_offset, humidity, 3);
    grid->setColumnStretch(1, 1);
    outer->addStretch(1);

    timer_ = new QTimer(this);
    // The interval is only how often the schedule is consulted. How often a quantity is read comes
    // from poll_interval_ms.
    timer_->setInterval(50);
    connect(timer_, &QTimer::timeout, this, [this] { tick(); });
    // toggled also fires when the box is changed from code, so box and polling follow each other
    // in that case too.
    connect(poll_box, &QCheckBox::toggled, this, [this](bool on) {
        if (on)
            start_polling();
        else
            stop_polling();
    });
    connect(temperature_offset, &QPushButton::clicked, this, [this] { open_offset_popup(false); });
    connect(humidity_offset, &QPushButton::clicked, this, [this] { open_offset_popup(true); });
    // The dialog ids of the rows: caption, value box, unit (the swatch of
    // the air quality and eCO2 rows), state column.
    static constexpr int row_ids[quantity_count][4] = {{2994, 2995, 0, 2993},    {2998, 2997, 2999, 2996},
                                                       {3002, 3001, 3003, 3000}, {3006, 3005, 3007, 3004},
                                                       {3011, 3010, 3012, 3009}, {3015, 3014, 3016, 3013},
                                                       {3017, 3018, 3020, 3019}};
    // An id of 0 means that no id is set; this concerns the unit label of the motion row.
    for (int q = 0; q < quantity_count; ++q) {
        row& r = rows[size_t(q)];
        QWidget* widgets[4] = {r.caption, r.value, r.unit, r.state};
        for (int k = 0; k < 4; ++k)
            if (row_ids[q][k]) widgets[k]->setProperty("dlg_item_id", row_ids[q][k]);
    }
    poll_box->setProperty("dlg_item_id", 3025);
    temperature_offset->setProperty("dlg_item_id", 3008);
    humidity_offset->setProperty("dlg_item_id", 1003);
    // The whole of the host's width (width code 12).
    keep_panel_fitted_to_host(*this, 12);
    follow_window_enable();
}

// The body runs before the child objects are destroyed, so timer_ still exists and can be stopped.
dali_qv_air_view_panel::~dali_qv_air_view_panel() { stop_polling(); }

void dali_qv_air_view_panel::load_from_settings(int)
{
    const std::shared_ptr<CDALIDevice> device = get_device();
    // Kept so that the end of the method can tell a reload of the same device type from a change
    // to another.
    const int previous_type = last_device_type_;
    last_device_type_ = device ? device->type : -1;
    auto* s = dynamic_cast<BaseDALI2ControlDeviceSettings*>(get_device_settings());
    // Without settings of the control device class there are no instances to look up, so the
    // controls are greyed and the rows are left alone.
    if (!s) {
        disable_controls();
        return;
    }
    enable_controls();
    instances = find_qv_air_instances(s);

    // Type 431 always gets the offset buttons, type 432 only when it lacks feature 126, and no
    // other type gets them.
    const bool offsets = device && (device->type == 431 || (device->type == 432 && !device_supports_feature(device.get(), 126)));
    temperature_offset->setVisible(offsets);
    humidity_offset->setVisible(offsets);

    for (int q = 0; q < quantity_count; ++q) {
        row& r = rows[size_t(q)];
        const uint8_t inst = instances[size_t(q)];
        // The test for no_instance must come first, so that the placeholder is not passed on as an
        // instance number.
        const bool active = inst != no_instance && s->is_instance_active(inst);
        r.state->setText(active ? QStringLiteral("Inst.Enabled") : QStringLiteral("Inst.Disabled"));
        r.value->setText(qs(no_value));
        // Temperature and humidity stay visible, the others only with an instance.
        const bool visible = q == temperature || q == humidity || inst != no_instance;
        for (QWidget* w : {static_cast<QWidget*>(r.caption), static_cast<QWidget*>(r.value),
                           static_cast<QWidget*>(r.unit), static_cast<QWidget*>(r.state)})
            w->setVisible(visible);
    }
    // After a reload of the same type the swatches keep their last colour and text until the next
    // answer; a new type resets them.
    if (previous_type != last_device_type_) {
        set_swatch(rows[air_quality].unit, std::nullopt, air_quality);
        set_swatch(rows[eco2].unit, std::nullopt, eco2);
    }
}

// The panel only displays values, so there is nothing to store and it reports success.
bool dali_qv_air_view_panel::store_to_settings(int) { return true; }

void dali_qv_air_view_panel::disable_controls()
{
    poll_box->setEnabled(false);
    temperature_offset->setEnabled(false);
    humidity_offset->setEnabled(false);
    for (row& r : rows)
        for (QWidget* w : {static_cast<QWidget*>(r.caption), static_cast<QWidget*>(r.value),
                           static_cast<QWidget*>(r.unit), static_cast<QWidget*>(r.state)})
            w->setEnabled(false);
}

void dali_qv_air_view_panel::enable_controls()
{
    poll_box->setEnabled(true);
    temperature_offset->setEnabled(true);
    humidity_offset->setEnabled(true);
    for (row& r : rows)
        for (QWidget* w : {static_cast<QWidget*>(r.caption), static_cast<QWidget*>(r.value),
                           static_cast<QWidget*>(r.unit), static_cast<QWidget*>(r.state)})
            w->setEnabled(true);
}

// Leaving stops the poll but keeps the box ticked, which is how the polling resumes when the panel
// becomes active again.
void dali_qv_air_view_panel::set_active(bool on)
{
    if (!on)
        stop_polling();
    else if (poll_box->isChecked())
        start_polling();
}

bool dali_qv_air_view_panel::polling() const { return timer_->isActive(); }

void dali_qv_air_view_panel::start_polling()
{
    // A second start while running would reset the schedule and disown the request under way, so
    // it is ignored.
    if (polling()) return;
    const std::shared_ptr<CDALIDevice> device = get_device();
    auto* s = dynamic_cast<BaseDALI2ControlDeviceSettings*>(get_device_settings());
    if (!device || !s) return;
    // The instances and their resolutions are taken once: the poll works on
    // its own copy while the user may read or edit the settings meanwhile.
    polled_device_ = device->id;
    polled_instances_ = find_qv_air_instances(s);
    for (int q = 0; q < quantity_count; ++q) {
        const uint8_t inst = polled_instances_[size_t(q)];
        const optional_byte* res = instance_cell_of(*s, inst, instance_cell::resolution);
        // Zero marks a quantity that cannot be read; tick() passes over it.
        resolutions_[size_t(q)] = res ? res->value() : 0;
    }
    clock_start_ms_ = monotonic_ms();
    // Schedule times count from clock_start_ms_, so a start of 0 makes everything due at the first
    // tick.
    schedule_ = std::make_unique<poll_schedule>(0);
    // The new number disowns any answer still to come from an earlier run. Only because of this
    // may in_flight_ be cleared at once.
    ++generation_;
    in_flight_ = false;
    timer_->start();
}

void dali_qv_air_view_panel::stop_polling()
{
    // Does nothing unless the poll is running, so repeated calls, also from the destructor, leave
    // the generation unchanged.
    if (!timer_ || !timer_->isActive()) return;
    timer_->stop();
    ++generation_;
    in_flight_ = false;
}

void dali_qv_air_view_panel::tick()
{
    // One request at a time: while an answer is outstanding, further ticks pass without effect and
    // nothing queues up on the bus.
    if (in_flight_ || !schedule_) return;
    const std::shared_ptr<CDALIDevice> device = get_device();
    // The poll belongs to the device it started on: once the page shows
    // another device (or none), its answers would land under the wrong
    // device's rows, so the poll ends.
    if (!device || device->id != polled_device_) {
        stop_polling();
        return;
    }
    const int64_t now = monotonic_ms() - clock_start_ms_;
    const std::optional<quantity> q = schedule_->due(now);
    if (!q) return;
    const uint8_t inst = polled_instances_[size_t(*q)];
    const uint8_t resolution = resolutions_[size_t(*q)];
    // A quantity without an instance or a resolution keeps its turn but is
    // never asked.
    if (inst > BaseDALI2ControlDeviceSettings::max_instance || resolution == 0) {
        schedule_->asked(*q, now);
        return;
    }
    // A device without a short address is not asked: its frames would reach
    // every control device on the bus.
    if (device->short_address > 63) {
        schedule_->asked(*q, now);
        return;
    }
    // Set before posting, so that no later tick can post a second read.
    in_flight_ = true;
    const unsigned generation = generation_;
    const quantity asked = *q;
    // The reading lambda holds copies and a shared pointer to the device, so it does not depend on
    // the panel's members; the second lambda alone updates the panel.
    post_bus_action<std::optional<uint32_t>>(
        this, bus_action::on(*device, "Polling the QV Air values").poll(),
        [device, inst, resolution](bus_action_progress&) { return read_instance_input_value(*device, inst, resolution); },
        [this, generation, asked](bus_action_outcome<std::optional<uint32_t>> outcome) {
            // Must come first: an answer from an old run must not clear the in_flight_ flag of the
            // current one.
            if (generation != generation_) return;
            in_flight_ = false;
            // The bus was held: the same quantity is asked at the next tick.
            if (outcome.end == bus_action_end::busy || !schedule_) return;
            // The interval counts from the end of the request. A failed read is rescheduled as
            // well, so an instance that does not answer does not hold up the rest; the old value
            // stays on display.
            schedule_->asked(asked, monotonic_ms() - clock_start_ms_);
            if (outcome.end == bus_action_end::done && outcome.value && *outcome.value)
                show_value(asked, static_cast<int64_t>(**outcome.value));
        });
}

void dali_qv_air_view_panel::set_text_if_changed(QLineEdit* box, const std::wstring& text)
{
    const QString t = qs(text);
    // Setting the text anew would drop a selection the user has made in the box, for instance to
    // copy the value, so equal text is skipped.
    if (box->text() != t) box->setText(t);
}

void dali_qv_air_view_panel::set_swatch(QLabel* swatch, std::optional<double> value, quantity q)
{
    // Without a value the category is -1, which leads to the neutral colour, black writing and
    // empty text.
    const int category = value ? category_of(q, *value) : -1;
    const uint32_t colour = value ? category_colour(q, category) : no_value_colour;
    QPalette p = swatch->palette();
    p.setColor(QPalette::Window, QColor::fromRgb(colour));
    // The two highest categories, 5 and 6, get white writing, the others black.
    p.setColor(QPalette::WindowText, category >= 5 ? Qt::white : Qt::black);
    swatch->setPalette(p);
    const QString text = value ? qs(category_text(category)) : QString();
    if (swatch->text() != text) swatch->setText(text);
}

void dali_qv_air_view_panel::show_value(quantity q, int64_t raw)
{
    if (q < 0 || q >= quantity_count) return;
    row& r = rows[size_t(q)];
    if (q == motion) {
        static constexpr const wchar_t* states[] = {L"Vacant no movement", L"Vacant and movement",
                                                    L"Occupied no movement", L"Occupied and movement"};
        // -1 stands for "no value". A number outside 0 to 3 leaves the text unchanged, and 2, for
        // example, shows "Occupied no movement".
        if (raw == -1) set_text_if_changed(r.value, no_value);
        else if (raw >= 0 && raw <= 3) set_text_if_changed(r.value, states[raw]);
        return;
    }
    // Illuminance is shown as the raw number, without going through an adapter.
    if (q == light) {
        set_text_if_changed(r.value, raw == -1 ? std::wstring(no_value) : fmt::format(L"{:d}", raw));
        return;
    }
    std::optional<double> scaled;
    std::wstring text;
    // Starts from the current label, so that a failed scaling leaves the pressure unit as it was.
    std::wstring unit = r.unit->text().toStdWString();
    const auto* s = dynamic_cast<const BaseDALI2ControlDeviceSettings*>(get_device_settings());
    // This is the instance found at the last load, whereas the read itself used the one recorded
    // when polling started.
    const uint8_t inst = instances[size_t(q)];
    if (raw >= 0 && s && inst != no_instance)
        text = scaled_text(*s, inst, q, static_cast<uint32_t>(raw), scaled, q == air_pressure ? &unit : nullptr);
    // scaled_text may have filled scaled before it failed. Clearing it keeps the swatch from
    // showing a category beside "--".
    if (text.empty()) {
        text = no_value;
        scaled.reset();
    }
    set_text_if_changed(r.value, text);
    // Only pressure can change its unit, because it depends on the instance's type and unit code.
    if (q == air_pressure && r.unit->text() != qs(unit)) r.unit->setText(qs(unit));
    if (q == air_quality || q == eco2) set_swatch(r.unit, scaled, q);
}

void dali_qv_air_view_panel::open_offset_popup(bool humidity)
{
    try {
        // A reference to the member, so that a popup created below is kept and reused at the next
        // click.
        std::shared_ptr<qv_air_offset_popup>& popup = humidity ? humidity_popup : temperature_popup;
        QPushButton* button = humidity ? humidity_offset : temperature_offset;
        if (!popup) {
            if (humidity)
                popup = std::make_shared<dali_qv_air_rel_hum_offset_popup>(this);
            else
                popup = std::make_shared<dali_qv_air_temp_offset_popup>(this);
        }
        if (popup->isVisible()) return;
        // Set at each opening, since the popup outlives a change of the device shown by the panel.
        popup->set_device_key(get_device_id());
        // 180 pixels right of the button, top edges level.
        popup->show_at(this, button->mapToGlobal(QPoint(button->width() + 180, 0)));
    } catch (const std::exception&) {
        // The popup is a convenience; a failure leaves the panel as it is.
    }
}

dali_qv_air_monitor_page::dali_qv_air_monitor_page(CommonDeviceMainPage* page, QWidget* parent)
    : base_modular_device_panel(page, parent)
{
    setObjectName("dali_qv_air_monitor_page");
    // Its empty dialog: the room the view panel is first laid out in.
    apply_dialog_template(this, {491, 414, 128, nullptr, 0});
    subpage_id = page_id;
}

// The page has no controls of its own; it names the view panel by id, under which
// install_qv_air_monitor registers the factory.
void dali_qv_air_monitor_page::get_panel_list(std::vector<panel_entry>& list) { list.push_back({dali_qv_air_view_panel::panel_id, 1}); }

void install_qv_air_monitor()
{
    // Two registrations are needed: one creates the page in the main page's panel area, the other
    // creates the view panel that the page lists.
    register_tab_page_factory(dali_qv_air_monitor_page::page_id, [](CommonDeviceMainPage* page) -> DeviceSubpageInterface* {
        return new dali_qv_air_monitor_page(page, page->panel_area());
    });
    register_panel_factory(dali_qv_air_view_panel::panel_id, [](base_modular_device_panel* m) -> DeviceSubpageInterface* {
        return new dali_qv_air_view_panel(m->parent_page, m);
    });
}
