#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QApplication>
#include <QDateTime>
#include <QLineEdit>
#include <QPushButton>
#include <QTimeZone>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <cstdlib>
#include <string>

#include <fmt/format.h>
#include <fmt/xchar.h>

#include "configurator/ui/dialog_template.h"
#include "configurator/adapters/adapter_services.h"
#include "configurator/adapters/rtc_coordinates_adapter.h"
#include "configurator/model/dali_device.h"
#include "configurator/pages/framework/clock_panel_banks.h"
#include "configurator/pages/framework/clock_panels.h"
#include "configurator/ui/dialog_template.h"
#include "configurator/pages/framework/main_page.h"
#include "configurator/tree/tree_utilities.h"
#include "configurator/tree/internet_lookups.h"
#include "configurator/ui/builtin_pictures.h"
#include "configurator/ui/picture_control.h"
#include "configurator/ui/control_helpers.h"
#include "configurator/ui/controls.h"
#include "configurator/adapters/adapter_utilities.h"
#include "configurator/ui/hint_pictures.h"
#include "configurator/ui/message_boxes.h"

// The coordinates panel lives apart from the other clock panels: the
// number parser it needs and the destination lists they use cannot share
// one translation unit.

using namespace clock_panel_detail;

namespace {

constexpr int globe_picture = 36;  // the built-in "globe_icon"

// The globe is the panel's hint picture and the lookup's button at once: it
// is drawn in every hint mode, so that the lookup stays at hand with the
// hints switched off.
constexpr int latitude_item = 1403, longitude_item = 1404;

// The two edits as the dialog's items, for the shared number reading.
class coordinate_items : public dialog_item_reader {
public:
    coordinate_items(const QLineEdit& latitude, const QLineEdit& longitude) : latitude_(latitude), longitude_(longitude) {}
    std::optional<std::wstring> item_text(int control_id) const override
    {
        if (control_id == latitude_item) return latitude_.text().toStdWString();
        if (control_id == longitude_item) return longitude_.text().toStdWString();
        return std::nullopt;
    }

private:
    const QLineEdit& latitude_;
    const QLineEdit& longitude_;
};

class globe_hint_pic : public text_hint_pic {
public:
    using text_hint_pic::text_hint_pic;

protected:
    void paintEvent(QPaintEvent* e) override { CPictureCtrl::paintEvent(e); }
};

}  // namespace

// ---- 63: the coordinates

dali_rtc_coordinates_panel::dali_rtc_coordinates_panel(CommonDeviceMainPage* page, QWidget* parent)
    : default_panel(page, parent)
{
    OnInitDialog();
}

void dali_rtc_coordinates_panel::OnInitDialog()
{
    setObjectName("dali_rtc_coordinates_panel");
    apply_dialog_template(this, {clock_panel_resource::coordinates, 193, 45});
    auto* outer = new QVBoxLayout(this);
    auto* box = new QGroupBox(QString::fromUtf8("Geografische Koordinate "), this);
    box->setProperty("dlg_item_id", 3055);
    outer->addWidget(box);
    // Two columns, label over edit, centred in the left and the right half
    // of the box narrowed by 5 dialog units on each side.
    auto* grid = new QGridLayout(box);
    grid->setContentsMargins(dialog_units_to_pixels_x(this, 5), 0, dialog_units_to_pixels_x(this, 5), 0);
    grid->setColumnStretch(0, 1);
    grid->setColumnStretch(1, 1);
    latitude_label_ = new QLabel(QString::fromUtf8("Breitengrad:"), box);
    longitude_label_ = new QLabel(QString::fromUtf8("Längengrad:"), box);
    grid->addWidget(latitude_label_, 0, 0);
    grid->addWidget(longitude_label_, 0, 1, Qt::AlignLeft);
    latitude_ = new CEdit_new(box);
    longitude_ = new CEdit_new(box);
    latitude_->setObjectName("rtc_latitude");
    longitude_->setObjectName("rtc_longitude");
    latitude_->setProperty("dlg_item_id", latitude_item);
    longitude_->setProperty("dlg_item_id", longitude_item);
    grid->addWidget(latitude_, 1, 0);
    // The globe in the box's top-right corner runs the location lookup: the
    // built-in picture at 5.5 mm square on this screen. The layout places it
    // where a template would keep a stand-in for it, so none is made.
    std::wstring hint_text = page_text(1449, L"The geographical coordinates of your location are needed to calculate "
                                             L"sunrise and sunset times.\n\n/cc00000ff/iClick here to automatic "
                                             L"coordinates discovery.////");
    globe_ = new globe_hint_pic(std::move(hint_text), page_text(1448, L"/s26/bGeographic coordinates////"), 20,
                                QSize(-1, -1), box);
    globe_->setObjectName("rtc_location_lookup");
    globe_->setCursor(Qt::PointingHandCursor);
    const int side = std::max(1, static_cast<int>(std::lround(5.5 / 25.4 * globe_->logicalDpiX())));
    globe_->setFixedSize(side, side);
    shared_picture globe;
    globe_->set_shared_picture_and_fit(draw_builtin_picture(globe, globe_picture, false, QSize(side, side)), true);
    globe_->click_notify = true;
    // In the right column's top cell, right of its label: a column of its
    // own would narrow the right half.
    grid->addWidget(globe_, 0, 1, Qt::AlignRight | Qt::AlignTop);
    connect(globe_, &CPictureCtrl::notify, this, [this] { lookup_location(); });
    grid->addWidget(longitude_, 1, 1);
    connect(latitude_, &QLineEdit::textEdited, this, [this] { notify_modified(); });
    connect(longitude_, &QLineEdit::textEdited, this, [this] { notify_modified(); });
    // 60 dialog units high and half the host's room, beside the time zone;
    // the group fills the panel less 4 units on every side.
    outer->setContentsMargins(dialog_units_to_pixels_x(this, 4), dialog_units_to_pixels_y(this, 4),
                              dialog_units_to_pixels_x(this, 4), dialog_units_to_pixels_y(this, 4));
    setFixedHeight(dialog_units_to_pixels_y(this, 60));
    keep_panel_fitted_to_host(*this, 6, 3055);
}

QLineEdit* dali_rtc_coordinates_panel::latitude() const { return latitude_; }
QLineEdit* dali_rtc_coordinates_panel::longitude() const { return longitude_; }

void dali_rtc_coordinates_panel::disable_controls()
{
    for (QWidget* w : std::initializer_list<QWidget*>{latitude_label_, latitude_, longitude_label_, longitude_})
        w->setEnabled(false);
}

void dali_rtc_coordinates_panel::enable_controls()
{
    for (QWidget* w : std::initializer_list<QWidget*>{latitude_label_, latitude_, longitude_label_, longitude_})
        w->setEnabled(true);
}

void dali_rtc_coordinates_panel::load_from_settings(int)
{
    DALIRTC_DeviceSettings_2* settings = rtc_settings_of(*this);
    const std::optional<uint8_t> number = settings ? common_bank_number(settings) : std::nullopt;
    if (!number) return;
    bank_edit common(*number, settings, rtc_class);
    const base_memory_bank* b = common.is_valid() ? common.get_edit_bank(false) : nullptr;
    const bool known = b && b->has_values(latitude_cell, 8) &&
                       b->get_u32({*number, latitude_cell, 4}, 0) != 0xFFFFFFFFu &&
                       b->get_u32({*number, longitude_cell, 4}, 0) != 0xFFFFFFFFu;
    const QSignalBlocker quiet_latitude(latitude_), quiet_longitude(longitude_);
    if (!known) {
        latitude_->clear();
        longitude_->clear();
        return;
    }
    const auto degrees = [&](uint8_t cell) {
        return static_cast<int32_t>(b->get_u32({*number, cell, 4}, 0)) / 1e6;
    };
    latitude_->setText(QString::fromStdWString(tree_util::format_double_compact(degrees(latitude_cell), 1e-7)));
    longitude_->setText(QString::fromStdWString(tree_util::format_double_compact(degrees(longitude_cell), 1e-7)));
}

bool dali_rtc_coordinates_panel::store_to_settings(int)
{
    DALIRTC_DeviceSettings_2* settings = rtc_settings_of(*this);
    const std::optional<uint8_t> number = settings ? common_bank_number(settings) : std::nullopt;
    if (!number) return true;
    bool sun_entries = false;
    {
        bank_edit scheduler(rtc_gear::scheduler_bank, settings, rtc_class);
        if (const base_memory_bank* s = scheduler.is_valid() ? scheduler.get_edit_bank(false) : nullptr)
            for (const rtc_schedule_entry& e : rtc_scheduler::get_entries(*s))
                sun_entries = sun_entries || e.time_reference() == 1 || e.time_reference() == 2;
    }
    double latitude = 0, longitude = 0;
    const wchar_t* error = nullptr;
    const coordinate_items items(*latitude_, *longitude_);
    if (!dialog_item_to_double(&items, latitude_item, latitude))
        error = L"Invalid value of latitude";
    else if (!dialog_item_to_double(&items, longitude_item, longitude))
        error = L"Invalid value of longitude";
    else if (!(latitude >= -90 && latitude < 90))
        error = L"Invalid value of latitude (-90°÷90°)";
    else if (!(longitude >= -180 && longitude < 180))
        error = L"Invalid value of longitude (-180°÷180°)";

    int8_t zone = 0;
    {
        bank_edit work(rtc_gear::work_bank, settings, rtc_class);
        if (const base_memory_bank* w = work.is_valid() ? work.get_edit_bank(false) : nullptr)
            zone = static_cast<int8_t>(w->cells[utc_offset_cell].value_or(0));
    }
    bank_edit common(*number, settings, rtc_class);
    base_memory_bank* b = common.is_valid() ? common.get_edit_bank(true) : nullptr;
    if (!b) return true;
    if (error) {
        if (parent_page) parent_page->add_store_error(error);
        // Sun-switched entries need the place; others can do without.
        if (sun_entries) return false;
        b->fill_cells(latitude_cell, 0xFF, longitude_cell + 4 - latitude_cell);
        return true;
    }
    // Whole millionths toward zero, where a product a rounding error below a
    // whole number counts as that number: 16.37 degrees is 16,370,000, not
    // the 16,369,999 that plain truncation of its binary value gives.
    b->set_u32(latitude_cell, static_cast<uint32_t>(degrees_to_millionths(latitude)));
    b->set_u32(longitude_cell, static_cast<uint32_t>(degrees_to_millionths(longitude)));
    // The same builder DALIRTC_CommonBank::update_astro_table runs, called
    // with the device's own product: the bank here is the settings' cell image,
    // and a product that keeps a checksum of its table gets that updated too.
    if (const auto& recompute = adapter_services().recompute_astro_table) {
        if (const std::shared_ptr<CDALIDevice> device = get_device()) recompute(device->type, *b, zone);
    }
    return true;
}


bool dali_rtc_coordinates_panel::lookup_location()
{
    show_window_no_activate(&BalloonHintDialog::instance(), false);
    // The wait cursor stays until the lookup has ended, its question
    // included, and goes on every way out.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const struct cursor_restore {
        ~cursor_restore() { QApplication::restoreOverrideCursor(); }
    } restore;
    const std::optional<lookups::geolocation_info> place = lookups::get_geolocation();
    if (!place) {
        app_message_box(L"Unable to retrieve current location coordinates.", MB_OK | MB_ICONERROR, 0, this);
        return false;
    }
    // The standard offset, not the service's offset of this moment: the
    // clock adds the summer hour itself, so a summer offset taken as it is
    // would put the clock an hour ahead all summer (and a winter lookup
    // would leave daylight saving off).
    const time_zone_proposal zone = propose_time_zone(place->timezone, place->offset, QDateTime::currentDateTimeUtc());
    const std::wstring text = location_question_text(place->country, place->region, place->city, place->latitude,
                                                     place->longitude, place->offset, zone);
    if (app_message_box(text, MB_YESNO | MB_ICONQUESTION, 0, this) != IDYES) return false;
    take_location(place->timezone, place->latitude, place->longitude, place->offset);
    return true;
}

std::wstring location_question_text(const std::wstring& country, const std::wstring& region, const std::wstring& city,
                                    double latitude, double longitude, int32_t offset_seconds,
                                    const time_zone_proposal& zone)
{
    std::wstring text = fmt::format(
        L"The retrieved data for your current location:\n\n Country:\t\t{}\n Region:\t\t{}\n City:\t\t{}\n"
        L" Coordinates:\t{:.4f} , {:.4f}\n UTC offset:\t{:+d}\n\n Do You want to use these coordinates and offset?",
        country, region, city, latitude, longitude, int(zone.hours));
    // The clock keeps whole hours only: for a zone whose offset is not a
    // whole hour the proposed offset is cut toward zero, and without this
    // paragraph the user would take a clock that runs off by the rest (half
    // an hour, three quarters) as set right. The question says so before the
    // user takes the offset.
    if (zone.half_hour) {
        const int minutes = std::abs(offset_seconds) / 60;
        text += fmt::format(L"\n\nThe UTC offset of this location is {}{}:{:02d}; the clock keeps whole hours and uses "
                            L"{:+d}: its times are off by the rest.",
                            offset_seconds < 0 ? L'-' : L'+', minutes / 60, minutes % 60, int(zone.hours));
    }
    return text;
}

time_zone_proposal propose_time_zone(const std::string& iana_zone, int32_t offset_seconds, const QDateTime& at)
{
    // The clock keeps its standard offset and, with daylight saving on, adds
    // its hour in summer by itself: the zone's offsets half a year apart give
    // both, whatever the season of the lookup (and for zones whose legal
    // standard time is their summer time, a negative save in winter).
    int32_t standard = offset_seconds;
    time_zone_proposal p;
    const QTimeZone zone(QByteArray::fromStdString(iana_zone));
    if (zone.isValid()) {
        const int year = at.date().year();
        const int january = zone.offsetFromUtc(QDateTime(QDate(year, 1, 15), QTime(12, 0), Qt::UTC));
        const int july = zone.offsetFromUtc(QDateTime(QDate(year, 7, 15), QTime(12, 0), Qt::UTC));
        // The looked-up offset is the service's; the database only tells
        // how far the instant is from the zone's standard time.
        standard = offset_seconds - (zone.offsetFromUtc(at) - std::min(january, july));
        p.daylight_saving = january != july;
    }
    p.hours = static_cast<int8_t>(standard / 3600);
    p.half_hour = standard % 3600 != 0;
    return p;
}

void dali_rtc_coordinates_panel::take_location(const std::string& timezone, double latitude, double longitude,
                                               int32_t offset_seconds)
{
    latitude_->setText(QString::fromStdWString(tree_util::format_double_compact(latitude, 1e-7)));
    longitude_->setText(QString::fromStdWString(tree_util::format_double_compact(longitude, 1e-7)));
    // From the platform's time-zone database; an unknown zone counts as
    // without daylight saving.
    const time_zone_proposal zone = propose_time_zone(timezone, offset_seconds, QDateTime::currentDateTimeUtc());
    const bool daylight_saving = zone.daylight_saving;
    const int8_t hours = zone.hours;
    // The clock page hands the result to its time-zone panel; a host that
    // is not the clock page has the time-zone panel told here.
    const intptr_t result =
        static_cast<intptr_t>(static_cast<uint16_t>(static_cast<uint8_t>(hours) << 8) | (daylight_saving ? 1 : 0));
    QWidget* parent = parentWidget();
    if (parent && parent->objectName() == QLatin1String(rtc_page_object_name)) {
        post_to_parent_window(this, rtc_page_message::location_result, 1, result);
    } else {
        for (QWidget* p = parentWidget(); p; p = p->parentWidget()) {
            auto* modular = dynamic_cast<base_modular_device_panel*>(p);
            if (!modular) continue;
            try {
                if (auto* utc =
                        dynamic_cast<dali_rtc_utc_panel*>(modular->get_or_create_panel(dali_rtc_utc_panel::panel_id).get()))
                    utc->apply_location(hours, daylight_saving);
            } catch (const std::runtime_error&) {
                // No time-zone panel registered: the coordinates alone.
            }
            break;
        }
    }
    // The accepted place changed what the coordinates and the time-zone panel
    // will store: the page is marked modified so that leaving it asks whether
    // to apply them, rather than dropping them without a word.
    notify_modified();
}
