#include "configurator/pages/clock_radio_bus/clocks/clock_pages.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QSignalBlocker>
#include <QVBoxLayout>
#include <QApplication>
#include <QDateTime>
#include <QPushButton>
#include <QTimeZone>

#include <algorithm>
#include <cmath>
#include <initializer_list>

#include <fmt/format.h>
#include <fmt/xchar.h>

#include "configurator/adapters/adapter_services.h"
#include "configurator/adapters/adapter_utilities.h"
#include "configurator/adapters/memory_bank_adapter.h"
#include "configurator/adapters/rtc_coordinates_adapter.h"
#include "configurator/adapters/typed_banks.h"
#include "configurator/pages/clock_radio_bus/clocks/schedule_list_panel.h"
#include "configurator/pages/clock_radio_bus/clocks/schedule_model.h"
#include "configurator/pages/framework/main_page.h"
#include "configurator/pages/framework/page_base.h"
#include "configurator/pages/framework/panel_templates.h"
#include "configurator/ui/dialog_template.h"
#include "configurator/settings/dali2_control_settings.h"
#include "configurator/tree/internet_lookups.h"
#include "configurator/tree/tree_texts.h"
#include "configurator/ui/hint_pictures.h"
#include "configurator/ui/picture_registry.h"
#include "configurator/ui/message_boxes.h"
#include "configurator/tree/tree_utilities.h"

// Decimal digits only (configurator/ui/control_helpers.h, whose fade-time
// table clashes with the one this unit sees).
bool parse_wstring_uint(const std::wstring& text, std::uint32_t* out);

namespace {

struct utc_choice {
    const char* text;
    int hours;
};
constexpr utc_choice utc_choices[] = {
    {"UTC-12:00 (Baker Island)", -12},  {"UTC-11:00 (Midway islands)", -11}, {"UTC-10:00 (Honolulu)", -10},
    {"UTC-09:00 (Anchorage)", -9},      {"UTC-08:00 (Los Angeles)", -8},     {"UTC-07:00 (Denver)", -7},
    {"UTC-06:00 (Chicago)", -6},        {"UTC-05:00 (New York)", -5},        {"UTC-04:00 (Santo Domingo)", -4},
    {"UTC-03:00 (Rio de Janeiro)", -3}, {"UTC-02:00 (Fernando de Noronha)", -2}, {"UTC-01:00 (Azores)", -1},
    {"UTC (London)", 0},                {"UTC+01:00 (Paris/Berlin)", 1},     {"UTC+02:00 (Cairo)", 2},
    {"UTC+03:00 (Jeddah)", 3},          {"UTC+04:00 (Dubai)", 4},            {"UTC+05:00 (Karachi)", 5},
    {"UTC+06:00 (Dhaka)", 6},           {"UTC+07:00 (Bangkok)", 7},          {"UTC+08:00 (Beijing)", 8},
    {"UTC+09:00 (Tokyo)", 9},           {"UTC+10:00 (Sydney)", 10},          {"UTC+11:00 (Nouméa)", 11},
    {"UTC+12:00 (Wellington)", 12},     {"UTC+13:00 (Nukuʼalofa)", 13},      {"UTC+14:00 (Kiritimati)", 14},
};

constexpr uint8_t powerup_delay_cell = 106, powerup_entry_cell = 107;

// The panel's edits as dialog items by their ids, for the shared number
// reading.
class edit_items : public dialog_item_reader {
public:
    explicit edit_items(const QWidget& dialog) : dialog_(dialog) {}
    std::optional<std::wstring> item_text(int control_id) const override
    {
        for (const QLineEdit* e : dialog_.findChildren<QLineEdit*>())
            if (e->property("dlg_item_id").toInt() == control_id) return e->text().toStdWString();
        return std::nullopt;
    }

private:
    const QWidget& dialog_;
};

QString degrees_text(double v) { return QString::fromStdWString(tree_util::format_double_compact(v, 1e-5)); }

bool supports(const DeviceSubpageInterface& panel, int feature)
{
    const std::shared_ptr<CDALIDevice> d = panel.get_device();
    return d && device_supports_feature(d.get(), feature);
}

void add_dali1_clock_panels(const DeviceSubpageInterface& page, std::vector<panel_entry>& list)
{
    if (supports(page, 45) && supports(page, 44)) list.push_back({62, 1});
    if (supports(page, 47)) list.push_back({63, 2});
}

}  // namespace

// ---- time zone ----

dali2_psrtc_utc_panel::dali2_psrtc_utc_panel(CommonDeviceMainPage* page, QWidget* parent) : default_panel(page, parent)
{
    apply_dialog_template(this, {545});
    auto* outer = new QVBoxLayout(this);
    auto* group = new QGroupBox(QStringLiteral("Zeitzoneneinstellungen"), this);
    group->setProperty("dlg_item_id", 1765);
    outer->addWidget(group);
    auto* layout = new QVBoxLayout(group);
    zone_ = new QComboBox(group);
    zone_->setProperty("dlg_item_id", 1762);
    daylight_saving_ = new QCheckBox(QStringLiteral("Enable Daylight Saving Time Mode"), group);
    daylight_saving_->setProperty("dlg_item_id", 1761);
    layout->addWidget(zone_);
    layout->addWidget(daylight_saving_);
    connect(zone_, &QComboBox::activated, this, [this] { notify_modified(); });
    connect(daylight_saving_, &QCheckBox::clicked, this, [this] { notify_modified(); });
    OnInitDialog();
}

void dali2_psrtc_utc_panel::OnInitDialog()
{
    const QVariant chosen = zone_->currentData();
    zone_->setUpdatesEnabled(false);
    zone_->clear();
    for (const utc_choice& c : utc_choices) zone_->addItem(QString::fromUtf8(c.text), c.hours);
    if (chosen.isValid()) zone_->setCurrentIndex(zone_->findData(chosen));
    zone_->setUpdatesEnabled(true);
}

void dali2_psrtc_utc_panel::load_from_settings(int)
{
    const rtc_coordinates_adapter a(get_device());
    if (!a.is_valid()) return;
    const QSignalBlocker quiet_zone(zone_), quiet_box(daylight_saving_);
    select_utc_offset(a.get_utc_offset().value_or(0));
    const rtc_daylight_saving dst = a.get_daylight_saving();
    daylight_saving_->setChecked(!dst.ok || dst.on);
}

bool dali2_psrtc_utc_panel::store_to_settings(int)
{
    rtc_coordinates_adapter a(get_device());
    if (!a.is_valid()) return false;
    a.set_utc_offset(static_cast<int8_t>(zone_->currentIndex() < 0 ? 0 : zone_->currentData().toInt()));
    a.set_daylight_saving(daylight_saving_->isChecked());
    return true;
}

void dali2_psrtc_utc_panel::disable_controls()
{
    zone_->setEnabled(false);
    daylight_saving_->setEnabled(false);
}

void dali2_psrtc_utc_panel::enable_controls()
{
    zone_->setEnabled(true);
    daylight_saving_->setEnabled(true);
}

void dali2_psrtc_utc_panel::select_utc_offset(int8_t hours)
{
    const int i = zone_->findData(int(hours));
    if (i >= 0) zone_->setCurrentIndex(i);
}

void dali2_psrtc_utc_panel::set_daylight_saving_box(bool on) { daylight_saving_->setChecked(on); }

// ---- coordinates ----

bool rtc_coordinates_panel::lookup_location()
{
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const std::optional<lookups::geolocation_info> place = lookups::get_geolocation();
    QApplication::restoreOverrideCursor();
    // The service's answer is outside input: coordinates out of range are no answer.
    if (!place || !(place->latitude >= -90 && place->latitude < 90) || !(place->longitude >= -180 && place->longitude < 180)) {
        app_message_box(L"Unable to retrieve current location coordinates.", MB_OK | MB_ICONERROR, 0, this);
        return false;
    }
    const time_zone_proposal zone = propose_time_zone(place->timezone, place->offset, QDateTime::currentDateTimeUtc());
    const std::wstring text = location_question_text(place->country, place->region, place->city, place->latitude,
                                                     place->longitude, place->offset, zone);
    if (app_message_box(text, MB_YESNO | MB_ICONQUESTION, 0, this) != IDYES) return false;
    return take_location(place->latitude, place->longitude, zone);
}

bool rtc_coordinates_panel::take_location(double latitude, double longitude, const time_zone_proposal& zone)
{
    if (!(latitude >= -90 && latitude < 90) || !(longitude >= -180 && longitude < 180)) return false;
    latitude_->setText(degrees_text(latitude));
    longitude_->setText(degrees_text(longitude));
    // The page sets its time-zone panel from the proposal (message 1185,
    // wParam 1): the offset in lParam bits 8..15, 1 in bits 0..7 for
    // daylight saving.
    for (QWidget* p = parentWidget(); p; p = p->parentWidget()) {
        if (!dynamic_cast<base_modular_device_panel*>(p)) continue;
        const intptr_t lparam = ((intptr_t(zone.hours) << 8) & 0xFFFF) | (zone.daylight_saving ? 1 : 0);
        QCoreApplication::postEvent(p, new page_notice(schedule_list_changed_message, 1, lparam));
        break;
    }
    notify_modified();
    return true;
}

rtc_coordinates_panel::rtc_coordinates_panel(CommonDeviceMainPage* page, QWidget* parent) : default_panel(page, parent)
{
    apply_dialog_template(this, {546});
    auto* outer = new QVBoxLayout(this);
    auto* group = new QGroupBox(QStringLiteral("Geografische Koordinate "), this);
    group->setProperty("dlg_item_id", 3055);
    outer->addWidget(group);
    auto* grid = new QGridLayout(group);
    latitude_ = new CEdit_new(group);
    longitude_ = new CEdit_new(group);
    latitude_label_ = new QLabel(QStringLiteral("Breitengrad:"), group);
    longitude_label_ = new QLabel(QStringLiteral("Längengrad:"), group);
    latitude_->setProperty("dlg_item_id", 1403);
    longitude_->setProperty("dlg_item_id", 1404);
    latitude_label_->setProperty("dlg_item_id", 2396);
    longitude_label_->setProperty("dlg_item_id", 2397);
    grid->addWidget(latitude_label_, 0, 0);
    grid->addWidget(latitude_, 0, 1);
    grid->addWidget(longitude_label_, 1, 0);
    grid->addWidget(longitude_, 1, 1);
    // The information picture tells what the coordinates are for and, when
    // clicked, looks this PC's place up.
    location_hint_ = new enh_text_hint_pic(
        page_text(1449, L"The geographical coordinates of your location are needed to calculate sunrise and sunset "
                        L"times.\n\n/cc00000ff/iClick here to automatic coordinates discovery.////"),
        page_text(1448, L"/s26/bGeographic coordinates////"), 21, 1.618034f, group);
    location_hint_->setObjectName("location_hint");
    location_hint_->setProperty("dlg_item_id", 3056);
    if (g_picture_registry) location_hint_->add_shared_picture(g_picture_registry->get_cached_bitmap(843));
    location_hint_->setCursor(Qt::PointingHandCursor);
    location_hint_->setFixedSize(20, 20);
    // The click is taken from the control itself: it counts whether or not
    // the picture could be loaded.
    location_hint_->installEventFilter(this);
    grid->addWidget(location_hint_, 0, 2, 2, 1, Qt::AlignTop);
    for (CEdit_new* e : {latitude_, longitude_})
        connect(e, &CEdit_new::user_changed, this, [this] {
            if (!loading_) notify_modified();
        });
}

bool rtc_coordinates_panel::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == location_hint_ && event->type() == QEvent::MouseButtonRelease) {
        const auto* release = static_cast<QMouseEvent*>(event);
        if (release->button() == Qt::LeftButton && location_hint_->rect().contains(release->position().toPoint())) {
            show_window_no_activate(&BalloonHintDialog::instance(), false);
            lookup_location();
        }
    }
    return default_panel::eventFilter(watched, event);
}

void rtc_coordinates_panel::load_from_settings(int)
{
    const rtc_coordinates_adapter a(get_device());
    if (!a.is_valid() || !a.has_coordinates()) return;
    loading_ = true;
    if (const std::optional<rtc_coordinates> c = a.get_coordinates(); c && c->ok) {
        latitude_->set_text_silently(degrees_text(c->latitude).toStdWString().c_str());
        longitude_->set_text_silently(degrees_text(c->longitude).toStdWString().c_str());
    } else {
        latitude_->set_text_silently(L"");
        longitude_->set_text_silently(L"");
    }
    loading_ = false;
}

bool rtc_coordinates_panel::store_to_settings(int)
{
    rtc_coordinates_adapter a(get_device());
    if (!a.is_valid() || !a.has_coordinates()) return true;
    const bool astro = a.astro_times_used();
    const edit_items items(*this);
    double lat = 0, lon = 0;
    std::wstring error;
    // The range checks are written so that a "nan" fails them too.
    if (!dialog_item_to_double(&items, 1403, lat)) error = L"Invalid value of latitude";
    else if (!dialog_item_to_double(&items, 1404, lon)) error = L"Invalid value of longitude";
    else if (!(lat >= -90 && lat < 90)) error = L"Invalid value of latitude (-90°÷90°)";
    else if (!(lon >= -180 && lon < 180)) error = L"Invalid value of longitude (-180°÷180°)";
    if (error.empty()) {
        a.set_coordinates({lat, lon, true});
        return true;
    }
    if (parent_page) parent_page->add_store_error(error);
    if (astro) return false;
    a.clear_coordinates();
    return true;
}

void rtc_coordinates_panel::disable_controls()
{
    for (QWidget* w : std::initializer_list<QWidget*>{latitude_label_, latitude_, longitude_label_, longitude_})
        w->setEnabled(false);
}

void rtc_coordinates_panel::enable_controls()
{
    for (QWidget* w : std::initializer_list<QWidget*>{latitude_label_, latitude_, longitude_label_, longitude_})
        w->setEnabled(true);
}

// ---- power-up ----

d2rtc_seq_powerup_panel::d2rtc_seq_powerup_panel(CommonDeviceMainPage* page, QWidget* parent)
    : default_panel(page, parent)
{
    apply_dialog_template(this, {558});
    auto* outer = new QVBoxLayout(this);
    // The group box fills the panel less 4 dialog units a side.
    const int dx = dialog_units_to_pixels_x(this, 4), dy = dialog_units_to_pixels_y(this, 4);
    outer->setContentsMargins(dx, dy, dx, dy);
    auto* group = new QGroupBox(QStringLiteral("Power Up"), this);
    group->setProperty("dlg_item_id", 2476);
    outer->addWidget(group);
    auto* grid = new QGridLayout(group);
    action_ = new QComboBox(group);
    delay_ = new CEdit_new(group);
    auto* action_label = new QLabel(QStringLiteral("Aktion bei Power Up:"), group);
    auto* delay_label = new QLabel(QStringLiteral("Verzögerung:"), group);
    action_->setProperty("dlg_item_id", 3091);
    delay_->setProperty("dlg_item_id", 1565);
    action_label->setProperty("dlg_item_id", 2926);
    delay_label->setProperty("dlg_item_id", 1972);
    // The label keeps the text the product shows; the store itself takes
    // up to 127 seconds, what bits 0..6 of the power-up cell hold.
    auto* range_label = new QLabel(QStringLiteral("[0…120sec]"), group);
    range_label->setProperty("dlg_item_id", 3092);
    grid->addWidget(action_label, 0, 0);
    grid->addWidget(action_, 0, 1, 1, 2);
    grid->addWidget(delay_label, 1, 0);
    grid->addWidget(delay_, 1, 1);
    grid->addWidget(range_label, 1, 2);
    controls_ = {group, action_label, action_, delay_, delay_label, range_label};
    // A change tells the page, with the panel's dialog (558) in wParam.
    connect(action_, &QComboBox::activated, this, [this] { mark_modified(true, dialog_id); });
    connect(delay_, &CEdit_new::user_changed, this, [this] {
        if (!loading_) mark_modified(true, dialog_id);
    });
    // Half the page's width, also after the page is resized; the group box
    // stretched with it.
    keep_panel_fitted_to_host(*this, 6, 2476);
}

std::vector<std::pair<std::wstring, int>> d2rtc_seq_powerup_panel::get_powerup_choices() const
{
    // Without a sequencer's settings there is nothing to choose, not even "Keiner".
    std::vector<std::pair<std::wstring, int>> out;
    BaseDALI2ControlDeviceSettings* s = clock_settings_of(rtcseq_clock, get_device_settings());
    if (!s) return out;
    out.emplace_back(tree_builtin_text(33), -1);
    for (unsigned b = rtcseq_clock.first_schedule; b <= rtcseq_clock.last_schedule; ++b)
        if (s->has_memory_bank(uint8_t(b)) && schedule_occupied(s->find_bank(uint8_t(b))))
            out.emplace_back(fmt::format(fmt::runtime(tree_builtin_text(0)), b - 8), int(b - 9));
    return out;
}

void d2rtc_seq_powerup_panel::load_from_settings(int)
{
    loading_ = true;
    const int kept = action_->currentIndex() < 0 ? -1 : action_->currentData().toInt();
    {
        const QSignalBlocker quiet(action_);
        action_->clear();
        for (const auto& [text, data] : get_powerup_choices()) action_->addItem(QString::fromStdWString(text), data);
        BaseDALI2ControlDeviceSettings* s = clock_settings_of(rtcseq_clock, get_device_settings());
        // Reselect what was chosen before; nothing chosen (or the item gone) leaves no selection.
        action_->setCurrentIndex(kept == -1 ? -1 : action_->findData(kept));
        enable_controls();
        typed_memory_bank_adapter<dali2_rtc_sequencer::CommonBank> adapter(rtcseq_clock.common_bank, s);
        if (const dali2_rtc_sequencer::CommonBank* edit = s ? adapter.get_edit_bank(false) : nullptr) {
            const base_memory_bank& common = *edit;
            if (common[powerup_delay_cell] && common[powerup_entry_cell]) {
                const uint8_t delay = common[powerup_delay_cell].value();
                delay_->set_int_silently(delay & 0x7F);
                action_->setCurrentIndex(
                    action_->findData((delay & 0x80) ? int(common[powerup_entry_cell].value()) : -1));
            }
        }
    }
    loading_ = false;
}

bool d2rtc_seq_powerup_panel::store_to_settings(int)
{
    BaseDALI2ControlDeviceSettings* s = clock_settings_of(rtcseq_clock, get_device_settings());
    // Bank 8 is stored only when it was read: a bank made up here would carry two cells and nothing else.
    // The cells go in through the adapter's edit image, committed into the
    // settings' bank when the adapter ends.
    typed_memory_bank_adapter<dali2_rtc_sequencer::CommonBank> adapter(rtcseq_clock.common_bank, s);
    dali2_rtc_sequencer::CommonBank* edit = s ? adapter.get_edit_bank(false) : nullptr;
    if (!edit) {
        // A bank that was never read is a refused store with its message,
        // not an exception: nothing above the panels' stores catches one,
        // and it would end the program with the user's edits unsaved.
        if (parent_page) parent_page->add_store_error(tree_builtin_text(3));
        return false;
    }
    base_memory_bank& common = *edit;
    uint8_t delay = common[powerup_delay_cell].value_or(0) & 0x7F;
    uint8_t entry = common[powerup_entry_cell].value_or(0);
    bool start = false;
    const int chosen = action_->currentIndex() < 0 ? -1 : action_->currentData().toInt();
    if (chosen >= 0) {
        // The text is parsed as it stands: decimal digits only, so blanks and signs are refused.
        std::uint32_t value = 0;
        if (!parse_wstring_uint(delay_->text().toStdWString(), &value)) {
            if (parent_page) parent_page->add_store_error(tree_builtin_text(1));
            return false;
        }
        if (value > unsigned(max_delay)) {
            if (parent_page)
                parent_page->add_store_error(fmt::format(fmt::runtime(tree_builtin_text(2)), 0, max_delay));
            return false;
        }
        delay = static_cast<uint8_t>(value);
        entry = static_cast<uint8_t>(chosen);
        start = true;
    }
    common.cells[powerup_delay_cell] = static_cast<uint8_t>(delay | (start ? 0x80 : 0));
    common.cells[powerup_entry_cell] = entry;
    return true;
}

void d2rtc_seq_powerup_panel::disable_controls()
{
    for (QWidget* w : controls_) w->setEnabled(false);
}

void d2rtc_seq_powerup_panel::enable_controls()
{
    for (QWidget* w : controls_) w->setEnabled(true);
}

// ---- pages ----

namespace {

// A time zone for the page's zone panel (message 1185, wParam 1): the signed
// offset in lParam bits 8..15, daylight saving on when bits 0..7 are 1.
void take_zone_notice(base_modular_device_panel& page, const page_notice& n)
{
    if (auto* utc = dynamic_cast<dali2_psrtc_utc_panel*>(page.get_or_create_panel(dali2_psrtc_utc_panel::panel_id).get())) {
        utc->select_utc_offset(static_cast<int8_t>((n.lparam >> 8) & 0xFF));
        utc->set_daylight_saving_box((n.lparam & 0xFF) == 1);
        // A proposal that changes the zone controls is an edit: the page is
        // marked modified, so that leaving it asks instead of dropping the
        // proposed zone unsaved.
        utc->notify_modified();
    }
}

}  // namespace

dali2_psrtc_page::dali2_psrtc_page(CommonDeviceMainPage* page, QWidget* parent) : base_modular_device_panel(page, parent)
{
    subpage_id = page_id;
    // Its template (shared by the clock and bus pages): the room the modular
    // layout places the panels in, 414 x 128 dialog units of Segoe UI 9.
    apply_dialog_template(this, modular_page_template);
}

void dali2_psrtc_page::get_panel_list(std::vector<panel_entry>& list)
{
    list = {{126, 10}, {127, 11}, {128, 12}};
    add_dali1_clock_panels(*this, list);
}

dali2_rtc_sequencer_app_page::dali2_rtc_sequencer_app_page(CommonDeviceMainPage* page, QWidget* parent)
    : base_modular_device_panel(page, parent)
{
    subpage_id = page_id;
    // Its template (shared by the clock and bus pages): the room the modular
    // layout places the panels in, 414 x 128 dialog units of Segoe UI 9.
    apply_dialog_template(this, modular_page_template);
}

bool dali2_psrtc_page::event(QEvent* e)
{
    if (e->type() == QEvent::User + schedule_list_changed_message) {
        const auto* n = dynamic_cast<const page_notice*>(e);
        if (n && n->wparam == 1) {
            try {
                take_zone_notice(*this, *n);
            } catch (const std::runtime_error&) {
                // No time-zone panel on this page: nothing to set.
            }
        }
        return true;
    }
    return base_modular_device_panel::event(e);
}

void dali2_rtc_sequencer_app_page::get_panel_list(std::vector<panel_entry>& list)
{
    list = {{126, 10}, {127, 11}, {166, 12}, {167, 13}};
    add_dali1_clock_panels(*this, list);
}

bool dali2_rtc_sequencer_app_page::event(QEvent* e)
{
    if (e->type() == QEvent::User + schedule_list_changed_message) {
        const auto* n = dynamic_cast<const page_notice*>(e);
        if (n && n->wparam == reload_powerup_panel) {
            try {
                if (auto* up = dynamic_cast<d2rtc_seq_powerup_panel*>(
                        get_or_create_panel(d2rtc_seq_powerup_panel::panel_id).get()))
                    up->load_from_settings(0);
            } catch (const std::runtime_error&) {
                // No power-up panel can be made: nothing to reload.
            }
        } else if (n && n->wparam == 1) {
            take_zone_notice(*this, *n);
        }
        return true;
    }
    return base_modular_device_panel::event(e);
}

void install_dali2_clock_pages()
{
    modular_subpage_interface<dali2_psrtc_page, dali2_psrtc_page::page_id>::register_factory();
    modular_subpage_interface<dali2_rtc_sequencer_app_page, dali2_rtc_sequencer_app_page::page_id>::register_factory();
    panel_variant<dali2_psrtc_utc_panel, dali2_psrtc_utc_panel::panel_id>::register_factory();
    panel_variant<rtc_coordinates_panel, rtc_coordinates_panel::panel_id>::register_factory();
    panel_variant<dali2_psrtc_schedules_list_panel, dali2_psrtc_schedules_list_panel::panel_id>::register_factory();
    panel_variant<d2rtc_seq_powerup_panel, d2rtc_seq_powerup_panel::panel_id>::register_factory();
    panel_variant<d2rtc_seq_schedules_list_panel, d2rtc_seq_schedules_list_panel::panel_id>::register_factory();

    // The time switches answer for themselves; other clocks keep the answer
    // installed before.
    auto before = adapter_services().has_astro_schedules;
    adapter_services().has_astro_schedules = [before](int32_t product, BaseDeviceSettings& s) {
        if (const clock_traits* t = find_clock_traits(product)) {
            const BaseDALI2ControlDeviceSettings* clock = clock_settings_of(*t, &s);
            return clock && uses_astro_time(*t, *clock);
        }
        return before ? before(product, s) : false;
    };
}
