/*
 * Builds the tabs on which a DALI sensor's motion, light, temperature, corridor and scene settings
 * are edited, and converts between what the controls show and the bytes of the sensor's numbered
 * parameter tables. Five tabs share one path: load_from_settings hands the tab's table to
 * load_from_block, and store_to_settings lets store_to_block fill a fresh block, which reaches the
 * working copy if that succeeds. The scene tab goes round the blocks and handles tables 11 and 12
 * itself. Physical values pass through the conversions in qv_page, which round and limit them.
 * Loading ends with the tab's update function, because what is enabled depends on the loaded
 * values and the sensor's features.
 */
#include <QButtonGroup>
#include "configurator/ui/dialog_template.h"
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QVBoxLayout>
#include <QMouseEvent>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <stdexcept>

#include "configurator/adapters/adapter_services.h"
#include "configurator/catalogue/catalogue_aliases.h"
#include "configurator/io/control/qv_sensor_io.h"
#include "configurator/model/dali_device.h"
#include "configurator/model/dali_network.h"
#include "configurator/model/frames.h"
#include "configurator/pages/framework/bus_action.h"
#include "configurator/pages/sensor_input/qv/qv_page.h"
#include "configurator/pages/framework/destination_popups.h"
#include "configurator/dali/dali_utilities.h"
#include "configurator/pages/sensor_input/shared/korrel_rows.h"
#include "configurator/pages/sensor_input/shared/sensor_command.h"
#include "configurator/products/features.h"
#include "configurator/ui/control_helpers.h"
#include "configurator/ui/message_boxes.h"
#include "configurator/ui/picture_control.h"
#include "configurator/ui/picture_registry.h"

namespace {

using S = DALIQV_DeviceSettings;

QString qs(const std::wstring& t) { return QString::fromStdWString(t); }

// The pattern must take exactly one double. A result longer than 31 characters is cut by snprintf,
// never written past the buffer; the values shown here, one decimal and at most a few digits, stay
// far below that.
QString format(const char* pattern, double v)
{
    char text[32];
    std::snprintf(text, sizeof text, pattern, v);
    return QString::fromUtf8(text);
}

std::wstring text_of(const QLineEdit* edit) { return edit->text().toStdWString(); }

// Cells 0 to 3 of a block are the four destination bytes in the tables of all the tabs that use
// blocks. The cells are wider than a byte, so each is narrowed on the way to the destination rows.
std::array<uint8_t, 4> head(const korrel_parameter_block& b)
{
    return {static_cast<uint8_t>(b.values[0]), static_cast<uint8_t>(b.values[1]), static_cast<uint8_t>(b.values[2]),
            static_cast<uint8_t>(b.values[3])};
}

// The inverse of head: a store calls it first, so that the destinations the rows hold now go into
// cells 0 to 3 before the tab adds its own cells behind them.
void put_head(korrel_parameter_block& b, const std::array<uint8_t, 4>& bytes)
{
    for (size_t i = 0; i < 4; ++i) b.values[i] = bytes[i];
}

// A command group's store into two values; false after the error was given
// to the page. A group without a selection gives the bytes it loaded (a
// command or macro number its list has no entry for), which go back as read.
bool store_command(const korrel_command_group* group, korrel_parameter_block& b, size_t value, size_t flags,
                   CommonDeviceMainPage* page)
{
    std::wstring error;
    // An empty result means the group's input could not be turned into a command, and error then
    // holds the text for the user. Both cells are written after this check, so a refused group
    // leaves the block as it was.
    const auto r = group->store(error);
    if (!r) {
        if (page) page->add_store_error(error);
        return false;
    }
    b.values[value] = r->command.value;
    b.values[flags] = r->command.flags;
    return true;
}

// Built once at static initialisation by a lambda that is called on the spot. The ON list offers
// 5, 6 and 8 where the OFF list offers 0; both share 32, 999, 997 and the run from 16 to 31, and
// both end with -1.
const std::vector<int> motion_x_codes = [] {
    std::vector<int> c{32, 999, 997, 5, 6, 8};
    for (int k = 16; k <= 31; ++k) c.push_back(k);
    c.push_back(-1);
    return c;
}();
const std::vector<int> motion_y_codes = [] {
    std::vector<int> c{32, 999, 997, 0};
    for (int k = 16; k <= 31; ++k) c.push_back(k);
    c.push_back(-1);
    return c;
}();

}  // namespace

namespace qv_page {

// Temperatures go to the sensor's nearest step (half degrees for the
// threshold, tenths for the hysteresis and the correction), never cut off,
// as every conversion of a physical value into device units here rounds to
// nearest: 21,8 degrees is the threshold of 22,0 (step 124, not 123), a
// hysteresis or correction of 1,27 is 13 tenths (not 12). Values already
// on a step keep it: 21,5 is 123, 13 is limited to 127. A value halfway
// between two steps goes to the one nearer zero, where cutting off put it
// too: -2,35 stays -23 tenths, as the sensor's users have always seen it.
// An entry made in the sensor's steps, which is what the page shows, comes
// back unchanged.
namespace {
// Splits off the whole steps and looks at what is left: 123.6 leaves 0.6 and becomes 124, while
// -23.5 leaves exactly 0.5 and stays -23. The sign test makes a negative value step away from zero
// as well. The callers limit the physical value before they scale it, which keeps the cast to long
// in range.
long nearest_step(double steps)
{
    const double toward_zero = std::trunc(steps);
    if (std::fabs(steps - toward_zero) <= 0.5) return static_cast<long>(toward_zero);
    return static_cast<long>(toward_zero) + (steps < 0 ? -1 : 1);
}
}  // namespace

temperature_entry temperature_values(double t, double h)
{
    temperature_entry e;
    // The hysteresis is kept as tenths in one byte, so 25.5 is the largest it can hold. It is
    // limited first because the two window checks below use half of it.
    h = std::clamp(h, 0.0, 25.5);
    const double half = h * 0.5;
    // The window is 90 degrees wide and the band at most 25.5, so the two corrections cannot
    // fight: a threshold raised by the first is never lowered below the window by the second.
    if (t - half < -20) t = half - 20;
    if (t + half > 70) t = 70 - half;
    e.hysteresis = static_cast<uint8_t>(std::clamp(nearest_step(h * 10), 0L, 255L));
    // A step is half a degree counted from -40: -20 degrees is step 40, 21.5 is step 123 and 70 is
    // step 220.
    long threshold = std::clamp(nearest_step((t + 40) * 2), 0L, 255L);
    // The switching band stays inside -20..70 degrees in the steps stored
    // too: rounding may not carry its ends past the window.
    const double half_band = e.hysteresis / 20.0;
    // The way back from a step to degrees, so that the loops below test the value the sensor will
    // really hold and not the typed one. Example: 69.8 with a hysteresis of 0.4 just fits, but
    // rounds to step 220, which is 70 degrees and reaches 70.2; the first loop lowers it to 219,
    // or 69.5.
    const auto degrees = [](long step) { return step / 2.0 - 40; };
    // Kept to tell afterwards whether the loops moved the step, as opposed to the plain rounding
    // above.
    const long typed_step = threshold;
    while (threshold > 0 && degrees(threshold) + half_band > 70) --threshold;
    while (threshold < 255 && degrees(threshold) - half_band < -20) ++threshold;
    e.threshold = static_cast<uint8_t>(threshold);
    // The shown value follows the step only when the window forced another one. Plain rounding
    // leaves the typed text alone: 21.8 is stored as step 124 but stays 21.8 in the field until
    // the table is loaded again.
    if (threshold != typed_step) t = degrees(threshold);
    e.shown_threshold = t;
    e.shown_hysteresis = h;
    return e;
}

int8_t temperature_correction_byte(double degrees)
{
    degrees = std::clamp(degrees, -12.8, 12.7);
    return static_cast<int8_t>(std::clamp(nearest_step(degrees * 10), -128L, 127L));
}

// Uses the same half-degree steps as the stored threshold: an answer of 80 is 0 degrees and 123 is
// 21.5. Subtracting 80 here equals the 40 degrees of offset that temperature_values adds before it
// doubles.
std::wstring temperature_text(int answer)
{
    wchar_t text[32];
    std::swprintf(text, 32, L"%0.1f °C", (answer - 80) * 0.5);
    return text;
}

// A physical value turned into device units is rounded to nearest, never cut
// off: in 8-lux steps 1004 lux is stored as 126 (1008 lux, 4 away) and not
// 125 (1000 lux); in 4-lux steps 1003 lux as 251 (1004 lux). Limited to 255.
uint8_t lux_to_steps(double lux, int step_lux)
{
    // Limited before the cast: "1e300" or "nan" are numbers too.
    if (!(lux > 0) || step_lux <= 0) return 0;
    // lround takes a half away from zero, so 12.5 steps become 13, unlike nearest_step, which
    // would give 12. The limit of 255 is applied before rounding, so the result fits the byte. A
    // nan fails the comparison above and ends as 0.
    return static_cast<uint8_t>(std::lround(std::min(lux / step_lux, 255.0)));
}

// The motion threshold likewise goes to the nearest step, as every
// physical value turned into device units does: without 4-lux steps 100 lux
// is 12.5 steps and is stored as 13 (shown again as 104 lux), not cut off
// to 12 (96 lux); 99 lux is 12 (96 lux).
uint8_t motion_threshold_byte(long lux, bool four_lux_steps)
{
    return lux_to_steps(static_cast<double>(lux), four_lux_steps ? 4 : 8);
}

}  // namespace qv_page

// ---- the sub-page base ----

qv_sensor_subpage::qv_sensor_subpage(DALIQVProperties* h, int k, int t)
    : default_panel(h, h->panel_area()), host(h), kind(k), table(t)
{
    // The panel base gives each tab the themed tab texture when the
    // application is themed.
}

// Gives the settings held by the device itself, which is what the load functions show. It throws a
// runtime_error when no device is selected or its settings are of another class, so callers
// outside load_from_settings need their own guard. The reference does not keep the device alive:
// use it at once and do not store it.
DALIQV_DeviceSettings& qv_sensor_subpage::get_qv_device_settings() const
{
    const std::shared_ptr<CDALIDevice> device = host->get_device();
    if (!device) throw std::runtime_error("missing selected device");
    auto* s = dynamic_cast<S*>(device->settings.get());
    if (!s) throw std::runtime_error("missing device settings");
    return *s;
}

// Gives the working copy that a store changes, as opposed to get_qv_device_settings, which reads
// the device's own settings. Changes that lie outside a tab's own table, such as the light control
// mode or the power-on command in table 11, go in through here. It throws under the same
// conditions as its reading counterpart.
DALIQV_DeviceSettings& qv_sensor_subpage::edit_settings() const
{
    if (!host->get_device()) throw std::runtime_error("missing selected device");
    auto* s = dynamic_cast<S*>(get_device_settings());
    if (!s) throw std::runtime_error("missing device settings");
    return *s;
}

// Answers false without a device too, so that the power-up controls, which write table 11, are
// offered and stored only when a selected sensor is known to leave that table free.
bool qv_sensor_subpage::table_11_free() const
{
    const std::shared_ptr<CDALIDevice> device = host->get_device();
    return device && !DALIQVProperties::has_infrared_receiver(*device);
}

// Without a selected device every feature counts as missing. The tabs ask this on load, on store
// and when controls are updated; the same numbers must guard the reading and the writing of a
// cell, or a value would be stored that was never shown.
bool qv_sensor_subpage::feature(int number) const
{
    const std::shared_ptr<CDALIDevice> device = host->get_device();
    return device && device_supports_feature(device.get(), number);
}

// Each tab turns its own table into a block and back: the tab knows its
// table number, and the host only calls load and store on the tab shown.
void qv_sensor_subpage::load_from_settings(int)
{
    try {
        const S& s = get_qv_device_settings();
        korrel_parameter_block block;
        // The block carries the table number of the tab, not of the data found. If the sensor
        // holds no such table yet, no bytes are assigned and load_from_block works on the block as
        // constructed.
        block.table = table;
        if (const auto it = s.tables.find(static_cast<uint32_t>(table)); it != s.tables.end())
            block.assign_bytes(it->second);
        // The flag stands for as long as the controls are being filled by code and not by the
        // user. The catch below clears it as well: a load that threw halfway must not leave the
        // tab in the loading state.
        loading = true;
        load_from_block(block);
        loading = false;
        // Has to come after load_from_block, whose update functions switch controls on by the
        // sensor's features. Applied earlier, the slave mode would be undone by them.
        apply_slave_mode();
    } catch (const std::runtime_error&) {
        loading = false;
    }
}

// Writes the tab into the working copy and returns false when there is nothing to write to or the
// tab refused its input. The bytes of the tab's own table are replaced after store_to_block has
// agreed, so a refused entry leaves that table as it was.
bool qv_sensor_subpage::store_to_settings(int)
{
    S* edit = dynamic_cast<S*>(get_device_settings());
    if (!edit || !host->get_device()) return false;
    korrel_parameter_block block = korrel_parameter_block::for_store(table);
    if (!store_to_block(block)) return false;
    // The index operator creates the table if the sensor's settings did not hold it yet. How many
    // cells reach it follows from the count that store_to_block left in the block.
    parameter_block_to_bytes(block, edit->tables[static_cast<uint32_t>(table)], 0, -1);
    return true;
}

// Ties the live value to visibility: a tab that is hidden stops its poller, so that it does not go
// on asking over the bus, and on_show starts the work again. The scene tab creates no poller,
// hence the test for null.
void qv_sensor_subpage::show(bool on)
{
    DeviceSubpageInterface::show(on);
    if (on) {
        on_show();
    } else if (poller) {
        poller->stop();
    }
}

void qv_sensor_subpage::on_show()
{
    if (destinations) {
        // Binding refills the rows' lists; they then show the destinations
        // they hold (as loaded, or as picked since), not the settings again:
        // a pick not yet stored must survive the tab being shown again.
        destinations->attach(host->get_network());
        destinations->load(destinations->bytes());
    }
    if (poller) poller->on_show();
}

// Collects the widgets that disable_controls, enable_controls and apply_slave_mode switch. Direct
// children are enough, because Qt disables whatever lies inside a disabled group box along with
// it. A control added inside a group therefore needs no entry here, while one that must stay
// untouched has to be put in unlisted_controls.
std::vector<QWidget*> qv_sensor_subpage::all_controls() const
{
    std::vector<QWidget*> out;
    for (QWidget* w : findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        if (std::find(unlisted_controls.begin(), unlisted_controls.end(), w) != unlisted_controls.end()) continue;
        // Here the rows are listed in place of the frame around them, so the frame itself stays
        // enabled and the rows are switched one by one.
        if (w == destinations && !destination_frame_listed) {
            for (QWidget* row : destinations->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) out.push_back(row);
            continue;
        }
        out.push_back(w);
    }
    return out;
}

void qv_sensor_subpage::disable_controls()
{
    for (QWidget* w : all_controls()) w->setEnabled(false);
}

void qv_sensor_subpage::enable_controls()
{
    for (QWidget* w : all_controls()) w->setEnabled(true);
    // Every control is on now, also those the page's rules keep off (a fade
    // combo without its box ticked, a sensor in slave mode). The host enables
    // every tab, not only the one it loads next: loading here puts the rules
    // back on each.
    load_from_settings(0);
}

void qv_sensor_subpage::apply_slave_mode()
{
    if (!slave_mode_applies) return;
    try {
        // A low half of 0 in the mode byte is the slave mode, in which the sensor's settings
        // cannot be edited. Any other value leaves the controls as the load has set them, so 0x10
        // still counts as slave mode and 0x01 does not.
        if ((get_qv_device_settings().mode_byte & 0x0F) != 0) return;
    } catch (const std::runtime_error&) {
        return;
    }
    for (QWidget* w : all_controls()) w->setEnabled(false);
    // Reading the live value changes nothing in the sensor, so it stays available in slave mode.
    // This works because both controls are direct children of the tabs the mode applies to; inside
    // a disabled group box setEnabled(true) would have no effect.
    if (live_box) live_box->setEnabled(true);
    if (live_text) live_text->setEnabled(true);
}

// ---- motion ----

namespace {
constexpr int motion_picture = 681;
constexpr int light_picture = 680;
constexpr int temperature_picture = 682;
// The pages' pictures at their own sizes: a layout gives a picture control
// no size of its own.
constexpr QSize motion_picture_size{160, 120}, light_picture_size{120, 120}, temperature_picture_size{120, 160};
}

// Creates the controls, gives them their ids, connects the edits and sets up the live query, in
// that order: the id table and the connections use the pointers made before them. The tab edits
// table 8, which the two corridor tabs use as well with other meanings for most cells.
DALIQV_MotionProperties::DALIQV_MotionProperties(DALIQVProperties* h) : qv_sensor_subpage(h, qv_page::motion, 8)
{
    setObjectName("DALIQV_MotionProperties");
    apply_dialog_template(this, {191});
    auto* grid = new QGridLayout(this);
    destinations = new korrel_destination_rows(this);
    destinations->changed = [this] { changed(); };
    grid->addWidget(destinations, 0, 0, 2, 1);
    auto* live_row = new QHBoxLayout;
    live_row->addWidget(new QLabel("Aktuellen Zustand", this));
    live_box = new QCheckBox("periodisch abfragen", this);
    live_text = new QLabel("--", this);
    QFont bold = live_text->font();
    bold.setBold(true);
    live_text->setFont(bold);
    live_row->addWidget(live_box);
    live_row->addWidget(live_text);
    grid->addLayout(live_row, 2, 0);
    cmd_x = new korrel_command_group("Cmd X  (ON Cmd)", motion_x_codes, this);
    cmd_y = new korrel_command_group("Cmd Y  (OFF Cmd)", motion_y_codes, this);
    // The motion sensor's flag byte marks a macro number with bit 5; the list
    // has no macro entries, so such a command shows no selection.
    cmd_x->reads_macro_flag = true;
    cmd_y->reads_macro_flag = true;
    cmd_x->changed = [this] { changed(); };
    cmd_y->changed = [this] { changed(); };
    grid->addWidget(cmd_x, 0, 1);
    grid->addWidget(cmd_y, 1, 1);
    auto* delay_row = new QHBoxLayout;
    delay_row->addWidget(new QLabel("delay Y:", this));
    delay_minutes = new QComboBox(this);
    // The index of an entry is its number of minutes, and the index in the seconds list is the
    // quarter of a minute. Load and store calculate with these indexes, so neither list may be
    // sorted or given extra entries. The largest choice, 63 min 45 s, is 63 * 4 + 3 = 255 and just
    // fits the byte.
    for (int m = 0; m <= 63; ++m) delay_minutes->addItem(QString("%1min").arg(m));
    delay_seconds = new QComboBox(this);
    for (int s : {0, 15, 30, 45}) delay_seconds->addItem(QString("%1sec").arg(s));
    delay_row->addWidget(delay_minutes);
    delay_row->addWidget(delay_seconds);
    grid->addLayout(delay_row, 2, 1);
    auto* light = new QGroupBox("Lichtsensor ", this);
    auto* lg = new QGridLayout(light);
    day = new QRadioButton("Cmd X nur senden, wenn Lichtsensor >Schwellwert (d.h. Tag)", light);
    night = new QRadioButton("Cmd X nur senden, wenn Lichtsensor<Schwellwert (d.h. Nacht)", light);
    independent = new QRadioButton("Cmd X ist unabhängig vom Lichtsensor", light);
    lg->addWidget(day, 0, 0, 1, 3);
    lg->addWidget(night, 1, 0, 1, 3);
    lg->addWidget(independent, 2, 0, 1, 3);
    auto* l1 = new QLabel("Schwelle:", light);
    threshold = new QLineEdit(light);
    auto* u1 = new QLabel("Lux", light);
    auto* l2 = new QLabel("Hysterese:", light);
    hysteresis = new QLineEdit(light);
    auto* u2 = new QLabel("Lux", light);
    lg->addWidget(l1, 3, 0);
    lg->addWidget(threshold, 3, 1);
    lg->addWidget(u1, 3, 2);
    lg->addWidget(l2, 4, 0);
    lg->addWidget(hysteresis, 4, 1);
    lg->addWidget(u2, 4, 2);
    // Labels and units are in the list too, so that update_command_controls greys out the whole of
    // both lines and not just their edit fields.
    threshold_controls_ = {l1, threshold, u1, l2, hysteresis, u2};
    grid->addWidget(light, 3, 0, 1, 2);
    red_led = new QCheckBox("rote LED bei Bewegung einschalten", this);
    grid->addWidget(red_led, 4, 0, 1, 2);
    picture = new CPictureCtrl(this);
    picture->setObjectName("qv_motion_picture");
    picture->setFixedSize(motion_picture_size);
    picture->set_picture(motion_picture);
    picture->scale_picture(0, true);
    grid->addWidget(picture, 0, 2, 3, 1, Qt::AlignTop | Qt::AlignHCenter);
    // Pairs each control with its dialog id, kept as a dynamic property on the widget. The
    // children of the command groups are listed singly, since each has an id of its own. The loop
    // below skips a null pointer.
    const std::pair<int, QWidget*> dialog_ids[] = {
        {1180, live_box}, {1181, live_text}, {1141, cmd_x}, {1104, cmd_x->command}, {1125, cmd_x->level_label},
        {1106, cmd_x->level}, {1129, cmd_x->percent_label}, {1107, cmd_x->fade}, {1109, cmd_x->fade_rate},
        {1111, cmd_x->fade_time}, {1142, cmd_y}, {1105, cmd_y->command}, {1130, cmd_y->level_label},
        {1122, cmd_y->level}, {1131, cmd_y->percent_label}, {1108, cmd_y->fade}, {1121, cmd_y->fade_rate},
        {1124, cmd_y->fade_time}, {1197, delay_minutes}, {1198, delay_seconds}, {1508, light}, {1183, day},
        {1184, night}, {1210, independent}, {1224, l1}, {1110, threshold}, {1226, u1}, {1225, l2},
        {1222, hysteresis}, {1227, u2}, {1185, red_led}, {1985, picture}};
    for (const auto& [id, w] : dialog_ids)
        if (w) w->setProperty("dlg_item_id", id);

    // The clicked signal comes from the user and not from setChecked, so filling the buttons
    // during a load neither marks the tab nor runs this. The controls are updated before the
    // change is announced.
    for (QRadioButton* r : {day, night, independent})
        connect(r, &QRadioButton::clicked, this, [this] {
            update_command_controls();
            changed();
        });
    // The red LED, the threshold and the hysteresis are written with the
    // table: a change to them marks the tab, or leaving it would drop the
    // change without asking.
    connect(red_led, &QCheckBox::clicked, this, [this] { changed(); });
    connect(threshold, &QLineEdit::textEdited, this, [this] { changed(); });
    connect(hysteresis, &QLineEdit::textEdited, this, [this] { changed(); });
    // The activated signal is sent for a pick by the user, not for setCurrentIndex. The handler
    // can therefore correct the seconds itself without being called again.
    connect(delay_minutes, &QComboBox::activated, this, [this] { delay_changed(); });
    connect(delay_seconds, &QComboBox::activated, this, [this] { delay_changed(); });

    // One frame is sent per second, and decode gets the answers in the order of the frames, so
    // a[0] is the answer to the single query. The text for no value equals the label's first text,
    // so the display looks the same before the first answer as after a lost one.
    LiveValuePoller::spec spec;
    spec.period_ms = 1000;
    spec.frames = {qv_page::motion_state_query};
    spec.decode = [](const std::vector<int>& a) { return std::to_wstring(a[0]); };
    spec.no_value = L"--";
    spec.operation = "QV motion state";
    poller = new LiveValuePoller(this, host, live_box, live_text, spec);
}

// Runs for the user's picks on either list, after the new index is in place. A delay of 0 that was
// read from the sensor is still shown as it is, since loading does not come through here.
void DALIQV_MotionProperties::delay_changed()
{
    // No delay at all cannot be chosen: the least is 15 s.
    if (delay_minutes->currentIndex() == 0 && delay_seconds->currentIndex() == 0) delay_seconds->setCurrentIndex(1);
    // A changed delay is an edit like any other: leaving the tab asks.
    changed();
}

// Table 8 of a motion sensor: destinations in cells 0 to 3, command X in 4 with its flags in 6,
// command Y in 5 with its flags in 7, the delay in 9, options in 10, and the light threshold and
// hysteresis in 12 and 13. store_to_block must keep to the same cells.
void DALIQV_MotionProperties::load_from_block(const korrel_parameter_block& b)
{
    destinations->load(head(b));
    cmd_x->load(static_cast<uint8_t>(b.values[4]), static_cast<uint8_t>(b.values[6]));
    cmd_y->load(static_cast<uint8_t>(b.values[5]), static_cast<uint8_t>(b.values[7]));
    const QSignalBlocker b1(delay_minutes), b2(delay_seconds);
    // The delay counts quarters of a minute: a byte of 6 gives 6 / 4 = 1 minute and 6 % 4 = entry
    // 2 of the seconds, which is 30.
    delay_minutes->setCurrentIndex(b.values[9] / 4);
    delay_seconds->setCurrentIndex(b.values[9] % 4);
    const int options = b.values[10];
    // Bit 0 restricts command X to the night and bit 1 to the day. If both should be set the night
    // wins, and with neither the command does not depend on the light.
    if (options & 1) night->setChecked(true);
    else if (options & 2) day->setChecked(true);
    else independent->setChecked(true);
    red_led->setChecked(options & 0x40);
    if (feature(13)) {
        // The threshold is stored in steps, of 4 lux with feature 21 and of 8 without: a byte of
        // 126 is shown as 1008 lux in the coarse steps and as 504 in the fine ones. The hysteresis
        // beside it is plain lux.
        threshold->setText(QString::number(b.values[12] * (feature(21) ? 4 : 8)));
        hysteresis->setText(QString::number(b.values[13]));
    } else {
        threshold->clear();
        hysteresis->clear();
    }
    // Comes last because it reads the radio buttons set above to decide whether the threshold
    // fields are usable.
    update_command_controls();
}

// Fills the cells that load_from_block reads. It returns false when a command group refuses its
// input; the X group is asked first, and if it fails the Y group is not asked at all, so the user
// gets one message at a time.
bool DALIQV_MotionProperties::store_to_block(korrel_parameter_block& b)
{
    put_head(b, destinations->bytes());
    if (!store_command(cmd_x, b, 4, 6, host) || !store_command(cmd_y, b, 5, 7, host)) return false;
    b.values[9] = (delay_minutes->currentIndex() * 4 + delay_seconds->currentIndex()) & 0xFF;
    // Sets the whole cell, which also clears the bit of the red LED. That bit is added further
    // down, so the two lines must stay in this order.
    b.values[10] = day->isChecked() ? 2 : night->isChecked() ? 1 : 0;
    if (feature(13)) {
        const bool four = feature(21);
        // A text that is no whole number counts as 0 lux. The step size must be the one used on
        // loading, which is why feature 21 is read once and used for both directions.
        const uint8_t t = qv_page::motion_threshold_byte(sensor_command::parse_integer(text_of(threshold)).value_or(0), four);
        // Shows what was really kept: with 8-lux steps an entry of 100 is stored as 13 and the
        // field changes to 104. Storing the same field again then gives 13 once more.
        threshold->setText(QString::number(t * (four ? 4 : 8)));
        b.values[12] = t;
        // The hysteresis goes into its byte as plain lux without steps, so it is limited to 0 to
        // 255 and the field is corrected along with it. A text that is no number counts as 0.
        long h = sensor_command::parse_integer(text_of(hysteresis)).value_or(0);
        if (h >= 256) {
            h = 255;
            hysteresis->setText("255");
        } else if (h < 0) {
            h = 0;
            hysteresis->setText("0");
        }
        b.values[13] = static_cast<int>(h);
    }
    if (red_led->isChecked()) b.values[10] |= 0x40;
    b.values[11] = 0;
    // A block without a count is given 14, the cells 0 to 13 described at the load. A count that
    // is already set is respected.
    if (b.count < 0) b.count = 14;
    return true;
}

// Applies the rules for what is usable: the command groups decide about their own parts, and the
// threshold lines are on if the sensor has feature 13 and command X depends on the light. Call it
// after every change to the radio buttons or the groups, by code as well as by the user.
void DALIQV_MotionProperties::update_command_controls()
{
    cmd_x->update_controls();
    cmd_y->update_controls();
    const bool on = feature(13) && !independent->isChecked();
    for (QWidget* w : threshold_controls_) w->setEnabled(on);
}

// ---- light ----

DALIQV_LightProperties::DALIQV_LightProperties(DALIQVProperties* h) : qv_sensor_subpage(h, qv_page::light, 9)
{
    // The tab for table 9. Besides the switching commands it edits the constant-light control,
    // whose mode and reference level are not part of the table but separate fields of the
    // settings.
    setObjectName("DALIQV_LightProperties");
    auto* grid = new QGridLayout(this);
    destinations = new korrel_destination_rows(this);
    destinations->changed = [this] { changed(); };
    grid->addWidget(destinations, 0, 0);
    auto* live_row = new QHBoxLayout;
    live_box = new QCheckBox("Aktuellen Lichtwert", this);
    live_text = new QLabel("-- Lux", this);
    live_row->addWidget(live_box);
    live_row->addWidget(live_text);
    grid->addLayout(live_row, 1, 0);

    clc_group = new QGroupBox("Konstantlichtregelung (CLC)", this);
    auto* cg = new QGridLayout(clc_group);
    clc_enable = new QCheckBox("Enable", clc_group);
    cg->addWidget(clc_enable, 0, 0);
    reference_label = new QLabel("Helligkeit Sollwert:", clc_group);
    cg->addWidget(reference_label, 1, 0);
    reference = new QLineEdit(clc_group);
    cg->addWidget(reference, 1, 1);
    reference_unit = new QLabel("Lux", clc_group);
    cg->addWidget(reference_unit, 1, 2);
    dimming_group = new QGroupBox("Temporäres Verhalten bei manuellem Dimmen", clc_group);
    auto* dg = new QVBoxLayout(dimming_group);
    disable_clc = new QRadioButton("Disable CLC", dimming_group);
    track_setpoint = new QRadioButton("Nachführung Sollwert Licht", dimming_group);
    dg->addWidget(disable_clc);
    dg->addWidget(track_setpoint);
    cg->addWidget(dimming_group, 2, 0, 1, 3);
    grid->addWidget(clc_group, 2, 0);

    auto* filter_row = new QHBoxLayout;
    filter_label = new QLabel("Filter rise time:", this);
    filter_label->setObjectName("filter_label");
    filter_row->addWidget(filter_label);
    filter = new QComboBox(this);
    filter_row->addWidget(filter);
    grid->addLayout(filter_row, 3, 0);

    // The threshold and hysteresis lines sit in a widget of their own, so that they can be hidden
    // and disabled together as one entry of switching_controls_. Its margins are set to zero to
    // keep it in line with the rest of the grid.
    auto* sw = new QWidget(this);
    auto* sg = new QGridLayout(sw);
    sg->setContentsMargins(0, 0, 0, 0);
    auto* l1 = new QLabel("Schwelle:", sw);
    threshold = new QLineEdit(sw);
    auto* u1 = new QLabel("Lux", sw);
    auto* l2 = new QLabel("Hysterese:", sw);
    hysteresis = new QLineEdit(sw);
    auto* u2 = new QLabel("Lux", sw);
    sg->addWidget(l1, 0, 0);
    sg->addWidget(threshold, 0, 1);
    sg->addWidget(u1, 0, 2);
    sg->addWidget(l2, 1, 0);
    sg->addWidget(hysteresis, 1, 1);
    sg->addWidget(u2, 1, 2);
    grid->addWidget(sw, 0, 1);
    cmd_x = new korrel_command_group("Cmd X  (ON Cmd)", sensor_command::light_codes(), this);
    cmd_y = new korrel_command_group("Cmd Y  (OFF Cmd)", sensor_command::light_codes(), this);
    cmd_x->changed = [this] { changed(); };
    cmd_y->changed = [this] { changed(); };
    grid->addWidget(cmd_x, 1, 1, 2, 1);
    grid->addWidget(cmd_y, 3, 1, 2, 1);
    invert = new QCheckBox("invertierte Funktion (Cmd X/Cmd Y vertauscht)", this);
    grid->addWidget(invert, 5, 1);
    // The switching picture goes with the switching controls: hidden where
    // the sensor does not switch, disabled under constant-light control.
    picture = new CPictureCtrl(this);
    picture->setObjectName("qv_light_picture");
    picture->setFixedSize(light_picture_size);
    grid->addWidget(picture, 0, 2, 3, 1, Qt::AlignTop | Qt::AlignHCenter);
    switching_controls_ = {sw, cmd_x, cmd_y, invert, picture};
    // The dialog's ids, each on its control.
    const std::pair<int, QWidget*> dialog_ids[] = {
        {1180, live_box}, {1179, live_text}, {1562, clc_group}, {1219, clc_enable}, {1228, reference_label},
        {1110, reference}, {1229, reference_unit}, {2361, dimming_group}, {2362, disable_clc}, {2363, track_setpoint},
        {1563, filter_label}, {1515, filter}, {1222, l1}, {1186, threshold}, {1221, u1}, {1223, l2},
        {1187, hysteresis}, {1220, u2}, {1141, cmd_x}, {1104, cmd_x->command}, {1125, cmd_x->level_label},
        {1106, cmd_x->level}, {1129, cmd_x->percent_label}, {1107, cmd_x->fade}, {1109, cmd_x->fade_rate},
        {1111, cmd_x->fade_time}, {1142, cmd_y}, {1105, cmd_y->command}, {1130, cmd_y->level_label},
        {1122, cmd_y->level}, {1131, cmd_y->percent_label}, {1108, cmd_y->fade}, {1121, cmd_y->fade_rate},
        {1124, cmd_y->fade_time}, {1188, invert}, {1984, picture}};
    for (const auto& [id, w] : dialog_ids)
        if (w) w->setProperty("dlg_item_id", id);

    // Every edit marks the page, so that leaving the tab asks for Write.
    connect(threshold, &QLineEdit::textEdited, this, [this] { changed(); });
    connect(hysteresis, &QLineEdit::textEdited, this, [this] { changed(); });
    connect(reference, &QLineEdit::textEdited, this, [this] { changed(); });
    connect(invert, &QCheckBox::clicked, this, [this] { changed(); });
    connect(filter, &QComboBox::activated, this, [this] { changed(); });
    // The controls are updated first, so that the fields already follow the new choice when the
    // page hears of the change.
    connect(clc_enable, &QCheckBox::clicked, this, [this] {
        update_clc_controls();
        changed();
    });
    for (QRadioButton* r : {disable_clc, track_setpoint})
        connect(r, &QRadioButton::clicked, this, [this] {
            update_clc_controls();
            changed();
        });

    // Has to run after all controls exist, because it uses the picture, the live controls and the
    // filter list. It must run once only: it appends the rise times, and a second call would list
    // them twice.
    OnInitDialog();

    LiveValuePoller::spec spec;
    spec.period_ms = 1500;
    spec.frames = {qv_page::lux_low_query, qv_page::lux_high_query};
    // The light value comes in two answers, the low byte first and then the high byte. Answers of
    // 44 and 1 are 44 + 256 = 300 lux. The order of the frames above and the indexes here belong
    // together.
    spec.decode = [](const std::vector<int>& a) { return std::to_wstring(a[0] + a[1] * 256) + L" Lux"; };
    spec.no_value = L"-- Lux";
    spec.operation = "QV light value";
    poller = new LiveValuePoller(this, host, live_box, live_text, spec);
}

bool DALIQV_LightProperties::OnInitDialog()
{
    // The tab's themed background, picture 680 over its placeholder fitted
    // to it, the light value in a bold copy of the page's font, the live
    // value ticked, and the filter's rise times.
    enable_theme_dialog_texture_when_themed(this, theme_texture::enable_tab);
    picture->set_picture(light_picture);
    picture->scale_picture(0, true);
    QFont bold = live_text->font();
    bold.setBold(true);
    live_text->setFont(bold);
    live_box->setChecked(true);
    // The position in this list is the stored code less 5, so 108ms is code 5 and 3500ms is code
    // 10. Reordering the texts or inserting one would change what existing tables mean on this
    // tab.
    for (const char* t : {"108ms", "218ms", "437ms", "875ms", "1750ms", "3500ms"}) filter->addItem(t);
    return true;
}

// Tells whether this sensor offers the switching commands; two sub-ids do not. Without a device
// the answer is true, which leaves the switching controls in view. Load and store both ask it, so
// that cells that were not shown are not filled from stale controls either.
bool DALIQV_LightProperties::switching() const
{
    const std::shared_ptr<CDALIDevice> device = host->get_device();
    if (!device) return true;
    const int32_t id = korrel_sub_id(*device);
    return id != 1012 && id != 1026;
}

void DALIQV_LightProperties::load_from_block(const korrel_parameter_block& b)
{
    destinations->load(head(b));
    const bool sw = switching();
    // Visibility follows the sensor on every load, as the tab object stays the same when another
    // device is selected. Whether a visible control is enabled is settled later, in
    // update_clc_controls.
    for (QWidget* w : switching_controls_) w->setVisible(sw);
    if (sw) {
        cmd_x->load(static_cast<uint8_t>(b.values[4]), static_cast<uint8_t>(b.values[6]));
        cmd_y->load(static_cast<uint8_t>(b.values[5]), static_cast<uint8_t>(b.values[7]));
        threshold->setText(QString::number(b.values[8] * 4));
        hysteresis->setText(QString::number(b.values[9]));
        invert->setChecked(b.values[10] & 1);
    }
    // The three controls are set from the stored mode in several steps, and the in-between states
    // should reach nobody. The blockers last until the function returns.
    const QSignalBlocker b1(clc_enable), b2(disable_clc), b3(track_setpoint);
    if (feature(14)) {
        const S& s = get_qv_device_settings();
        // The mode counts only if its validity bit is set; a mode that was never read is shown as
        // switched off. Valid modes are 0 for off, 2 for on with the setpoint following manual
        // dimming, and other values for on without that.
        const bool valid = s.validity.test(S::auto_control_bit);
        const uint8_t mode = s.auto_control;
        clc_enable->setChecked(valid && mode != 0);
        track_setpoint->setChecked(valid && mode == 2);
        // Exactly the opposite of the line above, so one of the two buttons is checked after every
        // load, even while the control is switched off.
        disable_clc->setChecked(!(valid && mode == 2));
        // The reference level is kept in steps of 8 lux, so a byte of 63 is shown as 504. Without
        // its validity bit the field stays empty and does not show a level of 0 that nobody set.
        if (s.validity.test(S::reference_level_bit))
            reference->setText(QString::number(s.reference_light_level * 8));
        else
            reference->clear();
    } else {
        reference->clear();
    }
    // Rise-time codes 5..10 are the six entries; any other code shows none.
    loaded_filter_ = static_cast<uint8_t>(b.values[12]);
    // Code 7 becomes index 2, which is 437ms. Codes 4 and 11 give -1 and 6, both outside the list,
    // and so select nothing.
    const int rise_time = b.values[12] - 5;
    filter->setCurrentIndex(feature(16) && rise_time >= 0 && rise_time < filter->count() ? rise_time : -1);
    // Must follow the constant-light controls set above, because the switching controls and the
    // reference field are enabled according to them.
    update_command_controls();
}

// Writes to two places: the switching cells and the filter go into the block for table 9, the
// constant-light control straight into the working copy. The steps that can fail come before the
// first change to the working copy, so a refused command leaves both untouched.
bool DALIQV_LightProperties::store_to_block(korrel_parameter_block& b)
{
    if (!host->get_device()) return false;
    put_head(b, destinations->bytes());
    if (switching()) {
        if (!store_command(cmd_x, b, 4, 6, host) || !store_command(cmd_y, b, 5, 7, host)) return false;
        // 1003 lux is kept as 1004, not 1000 (the edit shows it once the page
        // is refreshed). Only a text whose step lies past the byte is put
        // right at once: 1021 lux is step 255 and keeps its text.
        const long lux = sensor_command::parse_integer(text_of(threshold)).value_or(0);
        // The text is put right when it lies outside the byte: -5 becomes 0, and 1022 lux, which
        // is 255.5 steps and rounds to 256, becomes 1020. The limiting of the stored step itself
        // is done by lux_to_steps below.
        if (lux < 0) threshold->setText("0");
        else if (std::lround(static_cast<double>(lux) / 4) > 255) threshold->setText("1020");
        b.values[8] = qv_page::lux_to_steps(static_cast<double>(lux), 4);
        // The hysteresis is plain lux in one byte, as on the motion tab, and the field is
        // corrected when the entry does not fit.
        long h = sensor_command::parse_integer(text_of(hysteresis)).value_or(0);
        if (h > 255) {
            h = 255;
            hysteresis->setText("255");
        } else if (h < 0) {
            h = 0;
            hysteresis->setText("0");
        }
        b.values[9] = static_cast<int>(h);
        // The inverted function is the sole option this tab writes into cell 10, so the cell is
        // set as a whole.
        b.values[10] = invert->isChecked() ? 1 : 0;
    }
    if (feature(14)) {
        S& edit = edit_settings();
        if (clc_enable->isChecked()) {
            // Mode 2 needs feature 19 as well as the button, since the button may still be checked
            // from another sensor while its group is hidden. In every other case the control is
            // stored as mode 1.
            edit.auto_control = feature(19) && track_setpoint->isChecked() ? 2 : 1;
            edit.validity.set(S::auto_control_bit);
            // 2040 lux is 255 steps of 8, the most the byte can hold. Text that is no number
            // counts as 0.
            const long lux = std::clamp<long>(sensor_command::parse_integer(text_of(reference)).value_or(0), 0, 2040);
            // 13 lux is 16, not 8; 2040 lux is 255.
            edit.reference_light_level = qv_page::lux_to_steps(static_cast<double>(lux), 8);
            edit.validity.set(S::reference_level_bit);
            // Unlike the switching threshold, this field is rewritten at once with the value kept,
            // so an entry of 13 turns into 16.
            reference->setText(QString::number(edit.reference_light_level * 8));
        } else {
            // Switching off is a value of its own: the mode is 0 and its validity bit is set, so
            // that it counts as known and not as never read. The reference level is left as it was
            // and comes back when the control is switched on again.
            edit.auto_control = 0;
            edit.validity.set(S::auto_control_bit);
        }
    }
    // The filter codes are 5..10. With no choice shown (the sensor held a
    // code the list has no entry for) the code goes back as read: neither a
    // rise time the user did not choose nor the code 4 the sensor does not
    // know is sent.
    if (feature(16)) b.values[12] = filter->currentIndex() >= 0 ? filter->currentIndex() + 5 : loaded_filter_;
    b.values[11] = 0;
    if (b.count < 0) b.count = 14;
    return true;
}

// Brings visibility and enabling in line with the sensor's features and the current choices. It
// runs at the end of every load, and so also repairs what enable_controls has switched on across
// the board.
void DALIQV_LightProperties::update_command_controls()
{
    if (switching()) {
        cmd_x->update_controls();
        cmd_y->update_controls();
    }
    clc_group->setVisible(feature(14));
    dimming_group->setVisible(feature(14) && feature(19));
    if (feature(14)) {
        // The group and its two main controls are switched on again here, since an earlier disable
        // may have left them off. update_clc_controls then takes away what the current mode does
        // not allow.
        for (QWidget* w : {static_cast<QWidget*>(clc_group), static_cast<QWidget*>(clc_enable),
                           static_cast<QWidget*>(reference)})
            w->setEnabled(true);
        update_clc_controls();
    }
    filter_label->setEnabled(feature(16));
    filter->setEnabled(feature(16));
}

// Applies the state of the Enable box: with the control on, the dimming choice and normally the
// reference level are usable and the switching controls are off; with it off it is the other way
// round. It reads the controls and not the settings, so it serves user clicks and loads alike.
void DALIQV_LightProperties::update_clc_controls()
{
    const bool on = clc_enable->isChecked();
    const bool f19 = feature(19);
    dimming_group->setVisible(f19);
    dimming_group->setEnabled(on);
    // The firmware's wording (feature 29 picks the pair) is put on the
    // controls once constant-light control is switched on with its
    // dimming behaviour offered; until then they keep the captions they
    // were built with.
    const bool f29 = feature(29);
    // The captions are changed as a set, so that the title, the two buttons and the group around
    // them match. Once changed they stay until the next call in which both conditions hold.
    if (on && f19) {
        if (f29) {
            clc_group->setTitle(qs(page_text(1006, L"Konstantlichtregelung (CLC)")));
            disable_clc->setText(qs(page_text(1007, L"Disable CLC")));
            track_setpoint->setText(qs(page_text(1009, L"Nachführung Sollwert Licht")));
            dimming_group->setTitle(qs(page_text(1003, L"Temporäres Verhalten bei manuellem Dimmen")));
        } else {
            clc_group->setTitle(qs(page_text(1005, L"Automatische Lichtregelung")));
            disable_clc->setText(qs(page_text(1008, L"Fixed")));
            track_setpoint->setText(qs(page_text(1010, L"Auto Adjust")));
            dimming_group->setTitle(qs(page_text(1004, L"Reference Light Level")));
        }
    }
    // With feature 29 the reference level can be entered whenever the control is on. Without it
    // the field is also closed while the setpoint follows manual dimming.
    const bool reference_usable = f29 ? on : on && !(f19 && track_setpoint->isChecked());
    for (QWidget* w : {static_cast<QWidget*>(reference), static_cast<QWidget*>(reference_label),
                       static_cast<QWidget*>(reference_unit)})
        w->setEnabled(reference_usable);
    // Under constant-light control the sensor does not switch.
    for (QWidget* w : switching_controls_) w->setEnabled(!on);
    // The command groups were just enabled as a whole, which says nothing about their level and
    // fade fields. Their own rules are applied again here; while the groups are disabled that is
    // not needed.
    if (!on) {
        cmd_x->update_controls();
        cmd_y->update_controls();
    }
}

// ---- temperature ----

DALIQV_TemperatureProperties::DALIQV_TemperatureProperties(DALIQVProperties* h)
    : qv_sensor_subpage(h, qv_page::temperature, 10)
{
    // The tab for table 10. The temperature correction at the bottom stands apart from the rest:
    // it is not a cell of the table but a value of its own, which its button sends straight to the
    // sensor.
    setObjectName("DALIQV_TemperatureProperties");
    // The temperature tab disables its destination rows, not their frame.
    destination_frame_listed = false;
    auto* grid = new QGridLayout(this);
    destinations = new korrel_destination_rows(this);
    destinations->changed = [this] { changed(); };
    grid->addWidget(destinations, 0, 0, 2, 1);
    auto* live_row = new QHBoxLayout;
    auto* live_caption = new QLabel("Aktuelle Temperatur ", this);
    // The caption is left out of the list of controls, so disabling the tab or entering slave mode
    // does not grey it. The box and the value beside it are listed as usual.
    unlisted_controls.push_back(live_caption);
    live_row->addWidget(live_caption);
    live_box = new QCheckBox("periodisch abfragen", this);
    live_box->setChecked(true);
    live_text = new QLabel("-- °C", this);
    QFont bold = live_text->font();
    bold.setBold(true);
    live_text->setFont(bold);
    live_row->addWidget(live_box);
    live_row->addWidget(live_text);
    grid->addLayout(live_row, 2, 0);
    auto* values = new QGridLayout;
    auto* threshold_label = new QLabel("Schwelle:", this);
    auto* threshold_unit = new QLabel("°C", this);
    auto* hysteresis_label = new QLabel("Hysterese:", this);
    auto* hysteresis_unit = new QLabel("°C", this);
    values->addWidget(threshold_label, 0, 0);
    threshold = new QLineEdit(this);
    values->addWidget(threshold, 0, 1);
    values->addWidget(threshold_unit, 0, 2);
    values->addWidget(hysteresis_label, 1, 0);
    hysteresis = new QLineEdit(this);
    values->addWidget(hysteresis, 1, 1);
    values->addWidget(hysteresis_unit, 1, 2);
    grid->addLayout(values, 3, 0);
    cmd_x = new korrel_command_group("Cmd X  (ON Cmd)", sensor_command::light_codes(), this);
    cmd_y = new korrel_command_group("Cmd Y  (OFF Cmd)", sensor_command::light_codes(), this);
    cmd_x->changed = [this] { changed(); };
    cmd_y->changed = [this] { changed(); };
    grid->addWidget(cmd_x, 0, 1);
    grid->addWidget(cmd_y, 1, 1);
    invert = new QCheckBox("invertierte Funktion (Cmd X/Cmd Y vertauscht)", this);
    grid->addWidget(invert, 2, 1);
    auto* corr = new QHBoxLayout;
    auto* correction_label = new QLabel("Temperatur Korrekturwert (Offset):", this);
    auto* correction_unit = new QLabel("°C", this);
    corr->addWidget(correction_label);
    correction = new QLineEdit(this);
    corr->addWidget(correction);
    corr->addWidget(correction_unit);
    apply_correction = new QPushButton("Wert ändern", this);
    corr->addWidget(apply_correction);
    grid->addLayout(corr, 4, 0, 1, 2);
    picture = new CPictureCtrl(this);
    picture->setObjectName("qv_temperature_picture");
    picture->setFixedSize(temperature_picture_size);
    picture->set_picture(temperature_picture);
    picture->scale_picture(0, true);
    grid->addWidget(picture, 0, 2, 3, 1, Qt::AlignTop | Qt::AlignHCenter);
    const std::pair<int, QWidget*> dialog_ids[] = {
        {1180, live_box},          {1182, live_text},           {1222, threshold_label},     {1186, threshold},
        {1509, threshold_unit},    {1223, hysteresis_label},    {1187, hysteresis},          {1510, hysteresis_unit},
        {1141, cmd_x},             {1104, cmd_x->command},      {1125, cmd_x->level_label},  {1106, cmd_x->level},
        {1129, cmd_x->percent_label}, {1107, cmd_x->fade},      {1109, cmd_x->fade_rate},    {1111, cmd_x->fade_time},
        {1142, cmd_y},             {1105, cmd_y->command},      {1130, cmd_y->level_label},  {1122, cmd_y->level},
        {1131, cmd_y->percent_label}, {1108, cmd_y->fade},      {1121, cmd_y->fade_rate},    {1124, cmd_y->fade_time},
        {1188, invert},            {1511, correction_label},    {1190, correction},          {1512, correction_unit},
        {1002, apply_correction},  {1986, picture}};
    for (const auto& [id, w] : dialog_ids) w->setProperty("dlg_item_id", id);
    // Every edit marks the page, so that leaving it asks for Write.
    connect(threshold, &QLineEdit::textEdited, this, [this] { changed(); });
    connect(hysteresis, &QLineEdit::textEdited, this, [this] { changed(); });
    connect(invert, &QCheckBox::clicked, this, [this] { changed(); });
    // The correction field does not mark the tab as modified, because its value takes effect
    // through this button and not through the next write of the table.
    connect(apply_correction, &QPushButton::clicked, this, [this] { apply_temperature_correction(); });

    LiveValuePoller::spec spec;
    spec.period_ms = 1500;
    spec.frames = {qv_page::temperature_query};
    // The single answer is a temperature in the same half-degree steps as the stored threshold, so
    // both can be compared directly on the tab.
    spec.decode = [](const std::vector<int>& a) { return qv_page::temperature_text(a[0]); };
    spec.no_value = L"-- °C";
    spec.operation = "QV temperature";
    poller = new LiveValuePoller(this, host, live_box, live_text, spec);
}

// Cells 4 to 7 hold the two commands and their flags as on the motion tab. Cell 8 is the threshold
// in half degrees, cell 9 the hysteresis in tenths and bit 0 of cell 10 the inverted function.
void DALIQV_TemperatureProperties::load_from_block(const korrel_parameter_block& b)
{
    destinations->load(head(b));
    cmd_x->load(static_cast<uint8_t>(b.values[4]), static_cast<uint8_t>(b.values[6]));
    cmd_y->load(static_cast<uint8_t>(b.values[5]), static_cast<uint8_t>(b.values[7]));
    // A stored step of 123 is shown as 21.5 and a hysteresis byte of 13 as 1.3. Both texts are
    // exact in one decimal, so an unchanged field is stored as the same byte again.
    threshold->setText(format("%0.1f", (b.values[8] - 80) * 0.5));
    hysteresis->setText(format("%0.1f", b.values[9] / 10.0));
    invert->setChecked(b.values[10] & 1);
    // The correction is kept as an unsigned byte but means a signed one: 246 is -10 tenths and is
    // shown as -1.0. Without the cast it would read 24.6. The call throws if the settings are
    // missing, which load_from_settings catches.
    correction->setText(format("%0.1f", static_cast<int8_t>(get_qv_device_settings().temperature_correction) / 10.0));
    update_command_controls();
}

void DALIQV_TemperatureProperties::update_command_controls()
{
    cmd_x->update_controls();
    cmd_y->update_controls();
}

// Reads both values, lets temperature_values limit them together and writes the two steps. They
// cannot be limited one by one, because the hysteresis decides how close to the ends of the window
// the threshold may lie.
bool DALIQV_TemperatureProperties::store_to_block(korrel_parameter_block& b)
{
    put_head(b, destinations->bytes());
    if (!store_command(cmd_x, b, 4, 6, host) || !store_command(cmd_y, b, 5, 7, host)) return false;
    // An empty or unreadable field counts as 0 degrees. The parser that accepts decimals is used
    // here, whereas the lux fields of the other tabs mostly take whole numbers.
    const double t = sensor_command::parse_decimal(text_of(threshold)).value_or(0);
    const double h = sensor_command::parse_decimal(text_of(hysteresis)).value_or(0);
    const qv_page::temperature_entry e = qv_page::temperature_values(t, h);
    // A field is rewritten when its value was limited or moved, not when it was merely rounded to
    // a step. With 75 and 5 entered the threshold changes to 67.5 and the hysteresis keeps the
    // user's text.
    if (e.shown_hysteresis != h) hysteresis->setText(format("%0.1f", e.shown_hysteresis));
    if (e.shown_threshold != t) threshold->setText(format("%0.1f", e.shown_threshold));
    b.values[8] = e.threshold;
    b.values[9] = e.hysteresis;
    b.values[10] = invert->isChecked() ? 1 : 0;
    b.values[11] = 0;
    // Twelve cells, 0 to 11, make up this table; the count is set here whatever the block came
    // with.
    b.count = 12;
    return true;
}

// Sends the correction at once, apart from the table. Offline it is merely noted in the settings;
// online it is checked for an address and then sent as a bus action, whose outcome arrives later
// in the second callback.
void DALIQV_TemperatureProperties::apply_temperature_correction()
{
    const std::shared_ptr<CDALIDevice> device = host->get_device();
    if (!device) return;
    const double value = sensor_command::parse_decimal(text_of(correction)).value_or(0);
    // The field is limited in the same way as the byte, so that what the user sees is what is
    // sent. The conversion limits on its own and does not depend on these two lines.
    if (value > 12.7) correction->setText("12.7");
    if (value < -12.8) correction->setText("-12.8");
    // The signed tenths travel as an unsigned byte: -1.0 degrees is -10 and is sent as 246.
    const auto byte = static_cast<uint8_t>(qv_page::temperature_correction_byte(value));
    // Without a bus both places are updated: the device's own settings, from which the field is
    // loaded, and the working copy, from which the next store goes on. With just one of them
    // changed the two would disagree about the correction.
    if (host->is_offline()) {
        get_qv_device_settings().temperature_correction = byte;
        edit_settings().temperature_correction = byte;
        return;
    }
    // DALI short addresses run from 0 to 63, so anything from 64 up means that the sensor has
    // none.
    if (device->short_address >= 64) {
        // Without an own address the command would reach every sensor.
        app_message_box(L"Der Sensor hat keine Kurzadresse.", MB_OK | MB_ICONERROR, 0, this);
        return;
    }
    // Sent under the bus's token like every other sequence; a busy bus or a
    // frame that did not go out is told, never passed over as sent.
    post_bus_action<int>(
        this, bus_action::on(*device, "QV temperature correction"),
        [device, byte](bus_action_progress&) {
            // The action holds the device and the byte by value, so it does not depend on the
            // selection or on the text field staying as they were when the button was pressed. The
            // value travels in the frame's data byte beside the command.
            dali25_bit_frame frame;
            frame.set_frame(qv_page::temperature_correction_command);
            frame.dtr = byte;
            return device->send_frame(frame);
        },
        [this](bus_action_outcome<int> outcome) {
            // A busy bus gets a message of its own, as trying again later may help. Any other end
            // than done, or a send result below -2, is told as a failure; a successful send is not
            // announced.
            if (outcome.end == bus_action_end::busy)
                app_message_box(L"Der Bus ist belegt: der Korrekturwert wurde nicht gesendet.", MB_OK | MB_ICONWARNING, 0, this);
            else if (outcome.end != bus_action_end::done || (outcome.value && *outcome.value < -2))
                app_message_box(L"Der Korrekturwert konnte nicht gesendet werden.", MB_OK | MB_ICONERROR, 0, this);
        });
}

// ---- corridor function ----

namespace {

// Takes the list by value and returns it with the codes 16 to 31 and a final -1 added, the same
// ending the motion lists have. Callers give only the codes that differ from group to group.
std::vector<int> with_scenes(std::vector<int> head)
{
    for (int k = 16; k <= 31; ++k) head.push_back(k);
    head.push_back(-1);
    return head;
}

// "Keiner" of the mid-level command, its first item: no command (item data
// -1), kept in the table as the level MASK (255, no command bit).
void name_mask_entry(korrel_command_group* g)
{
    for (int i = 0; i < g->command->count(); ++i)
        if (g->command->itemData(i).toInt() == sensor_command::dap_mask) {
            g->command->setItemText(i, qs(page_text(624, L"Keiner")));
            g->command->setItemData(i, -1);
        }
}

// Entry number and minutes are the same, which the corridor tabs rely on when they split and join
// the time bytes.
void fill_minutes(QComboBox* c)
{
    for (int m = 0; m <= 63; ++m) c->addItem(QString("%1min").arg(m));
}

// The quarters of a minute. Both corridor tabs rename the first entry by
// the minutes once a table is loaded ("5sec" where 0 min 0 s means 5 s).
void fill_seconds(QComboBox* c)
{
    for (int s : {0, 15, 30, 45}) c->addItem(QString("%1sec").arg(s));
}

// The corridor tabs' diagrams, drawn by the program, fitted to one size.
constexpr int corridor_picture = first_code_drawn_id + 2;
constexpr int zera_corridor_picture = first_code_drawn_id + 3;
constexpr QSize corridor_picture_size{432, 160};

// A lux text as the table keeps it (4-lux steps), limited to the byte.
uint8_t lux_quarter(const std::wstring& text) { return qv_page::motion_threshold_byte(sensor_command::parse_integer(text).value_or(0), true); }

}  // namespace

DALIQV_CorridorControlPage::DALIQV_CorridorControlPage(DALIQVProperties* h) : qv_sensor_subpage(h, qv_page::corridor, 8)
{
    // The corridor tab edits table 8 like the motion tab but with three commands, so most cells
    // behind the destinations mean something else. The power-on command is the exception: it is
    // kept in table 11, which the scene tab uses as well.
    setObjectName("DALIQV_CorridorControlPage");
    apply_dialog_template(this, {317});
    // The corridor settings stay editable whatever the sensor's mode, so load_from_settings ends
    // without disabling anything.
    slave_mode_applies = false;
    auto* grid = new QGridLayout(this);
    destinations = new korrel_destination_rows(this);
    destinations->changed = [this] { changed(); };
    grid->addWidget(destinations, 0, 0, 3, 1);
    on_command = new korrel_command_group("On Command (1)", with_scenes({999, 5, 6, 10}), this);
    mid_command = new korrel_command_group("Mid Level Command (3)", with_scenes({997, 999, 5, 6}), this);
    off_command = new korrel_command_group("Off Command (5)", with_scenes({999, 0}), this);
    for (korrel_command_group* g : {on_command, mid_command, off_command}) g->use_dali_command_names();
    name_mask_entry(mid_command);
    // The loop pointer is not captured; each handler updates the whole tab. That keeps the fields
    // that depend on a selection right, and the change is announced after them.
    for (korrel_command_group* g : {on_command, mid_command, off_command})
        g->changed = [this] {
            update_command_controls();
            changed();
        };
    grid->addWidget(on_command, 0, 1);
    grid->addWidget(mid_command, 1, 1);
    grid->addWidget(off_command, 2, 1);

    auto* holds = new QGridLayout;
    auto* hold_label = new QLabel("Hold on time (2):", this);
    holds->addWidget(hold_label, 0, 0);
    hold_minutes = new QComboBox(this);
    hold_seconds = new QComboBox(this);
    auto* second_label = new QLabel("Second level\nHold on time (4):", this);
    holds->addWidget(second_label, 1, 0);
    second_minutes = new QComboBox(this);
    second_seconds = new QComboBox(this);
    for (QComboBox* c : {hold_minutes, second_minutes}) fill_minutes(c);
    for (QComboBox* c : {hold_seconds, second_seconds}) fill_seconds(c);
    holds->addWidget(hold_minutes, 0, 1);
    holds->addWidget(hold_seconds, 0, 2);
    holds->addWidget(second_minutes, 1, 1);
    holds->addWidget(second_seconds, 1, 2);
    grid->addLayout(holds, 3, 1);

    light_group = new QGroupBox("Einschaltschwelle(Lichtsensor)", this);
    auto* lg = new QGridLayout(light_group);
    day = new QRadioButton("Cmd X nur senden, wenn Lichtwert > Schwellwert (d.h. Tag)", light_group);
    night = new QRadioButton("Cmd X nur senden, wenn Lichtwert < Schwellwert (d.h. Nacht)", light_group);
    independent = new QRadioButton(qs(L"Cmd X ist unabhängig vom Lichtsensor"), light_group);
    lg->addWidget(day, 0, 0, 1, 3);
    lg->addWidget(night, 1, 0, 1, 3);
    lg->addWidget(independent, 2, 0, 1, 3);
    auto* l1 = new QLabel("Schwelle:", light_group);
    threshold = new QLineEdit(light_group);
    auto* u1 = new QLabel("Lux", light_group);
    auto* l2 = new QLabel("Hysterese:", light_group);
    hysteresis = new QLineEdit(light_group);
    auto* u2 = new QLabel("Lux", light_group);
    lg->addWidget(l1, 3, 0);
    lg->addWidget(threshold, 3, 1);
    lg->addWidget(u1, 3, 2);
    lg->addWidget(l2, 4, 0);
    lg->addWidget(hysteresis, 4, 1);
    lg->addWidget(u2, 4, 2);
    threshold_controls_ = {l1, threshold, u1, l2, hysteresis, u2};
    // The live value sits inside the light group and so disappears with it on the GL variant,
    // which shows no light settings.
    live_box = new QCheckBox("Aktuellen Lichtwert", light_group);
    live_text = new QLabel("-- Lux", light_group);
    lg->addWidget(live_box, 5, 0);
    lg->addWidget(live_text, 5, 1, 1, 2);
    grid->addWidget(light_group, 3, 0, 2, 1);

    bright_out_group = new QGroupBox(qs(L"Ausschaltschwelle (Lichtsensor) – Bright Out"), this);
    auto* bg = new QGridLayout(bright_out_group);
    retrigger_always = new QRadioButton(qs(L"Nachtriggern durch Bewegung unabhängig vom Lichtwert"), bright_out_group);
    retrigger_below = new QRadioButton("Nachtriggern durch Bewegung nur wenn Lichtwert < Schwellwert", bright_out_group);
    bright_out = new QLineEdit(bright_out_group);
    bg->addWidget(retrigger_always, 0, 0, 1, 3);
    bg->addWidget(retrigger_below, 1, 0, 1, 3);
    auto* bright_out_label = new QLabel("Schwelle:", bright_out_group);
    auto* bright_out_unit = new QLabel("Lux", bright_out_group);
    bg->addWidget(bright_out_label, 2, 0);
    bg->addWidget(bright_out, 2, 1);
    bg->addWidget(bright_out_unit, 2, 2);
    grid->addWidget(bright_out_group, 4, 1);

    power_up_group = new QGroupBox("Power up", this);
    auto* pg = new QGridLayout(power_up_group);
    send_power_on = new QCheckBox("Sende Befehl", power_up_group);
    power_on_command = new korrel_command_group("", with_scenes({999, 5, 0}), power_up_group);
    // Table 11 holds the command and whether it is one, no fade setting;
    // its level keeps its decimals, and a command from elsewhere is kept.
    power_on_command->without_fade = true;
    power_on_command->decimal_level = true;
    power_on_command->whole_text_level = true;
    power_on_command->add_missing_codes = true;
    power_on_command->use_dali_command_names();
    {
        // No command until a load gives one: a sensor without a power-on
        // table is asked to pick one, not sent the list's first entry.
        const QSignalBlocker quiet(power_on_command->command);
        power_on_command->command->setCurrentIndex(-1);
    }
    start_corridor = new QCheckBox("Start Corridor Function (15s,15s)", power_up_group);
    pg->addWidget(send_power_on, 0, 0);
    pg->addWidget(power_on_command, 1, 0);
    pg->addWidget(start_corridor, 2, 0);
    grid->addWidget(power_up_group, 5, 1);
    red_led = new QCheckBox("rote LED bei Bewegung einschalten", this);
    grid->addWidget(red_led, 5, 0);
    // The corridor sequence: on, hold, second level, hold, off.
    picture = new CPictureCtrl(this);
    picture->setObjectName("qv_corridor_picture");
    picture->setFixedSize(corridor_picture_size);
    picture->set_picture(corridor_picture);
    picture->scale_picture(0, true);
    grid->addWidget(picture, 6, 0, 1, 2, Qt::AlignHCenter);

    power_on_command->changed = [this] {
        update_command_controls();
        changed();
    };
    for (QRadioButton* r : {day, night, independent})
        connect(r, &QRadioButton::clicked, this, [this] {
            update_threshold_controls();
            changed();
        });
    // The list is given its base type explicitly because it mixes radio buttons and check boxes,
    // from which no common type would be deduced. All four influence which fields are usable.
    for (QAbstractButton* b : std::initializer_list<QAbstractButton*>{retrigger_always, retrigger_below, send_power_on, start_corridor})
        connect(b, &QAbstractButton::clicked, this, [this] {
            update_command_controls();
            changed();
        });
    // Every edit marks the page, so that leaving it asks for Write.
    connect(red_led, &QCheckBox::clicked, this, [this] { changed(); });
    for (QLineEdit* e : {threshold, hysteresis, bright_out}) connect(e, &QLineEdit::textEdited, this, [this] { changed(); });
    for (QComboBox* c : {hold_seconds, second_seconds}) connect(c, &QComboBox::activated, this, [this] { changed(); });
    // The first entry of the seconds list depends on the minutes, so it is renamed before the
    // change is announced. Picking other seconds needs no such step.
    connect(hold_minutes, &QComboBox::activated, this, [this] {
        update_seconds_first_item(hold_minutes);
        changed();
    });
    connect(second_minutes, &QComboBox::activated, this, [this] {
        update_seconds_first_item(second_minutes);
        changed();
    });

    const std::pair<int, QWidget*> dialog_ids[] = {
        {1891, on_command},             {1885, on_command->command},        {1125, on_command->level_label},
        {1887, on_command->level},      {1129, on_command->percent_label},  {1893, on_command->fade},
        {1894, on_command->fade_time},  {1895, mid_command},                {1886, mid_command->command},
        {1130, mid_command->level_label}, {1888, mid_command->level},       {1131, mid_command->percent_label},
        {1896, mid_command->fade},      {1897, mid_command->fade_time},     {1143, off_command},
        {1113, off_command->command},   {1132, off_command->level_label},   {1123, off_command->level},
        {1133, off_command->percent_label}, {1114, off_command->fade},      {1127, off_command->fade_time},
        {1889, hold_label},             {1899, hold_minutes},               {1900, hold_seconds},
        {1890, second_label},           {1199, second_minutes},             {1200, second_seconds},
        {1508, light_group},            {1183, day},                        {1184, night},
        {1210, independent},            {1224, l1},                         {1110, threshold},
        {1226, u1},                     {1225, l2},                         {1222, hysteresis},
        {1227, u2},                     {2066, bright_out_group},           {2359, retrigger_always},
        {2360, retrigger_below},        {1228, bright_out_label},           {1565, bright_out},
        {2059, bright_out_unit},        {2056, power_up_group},             {2060, send_power_on},
        {1598, power_on_command->command}, {1134, power_on_command->level_label}, {1892, power_on_command->level},
        {1135, power_on_command->percent_label}, {1579, start_corridor},    {1185, red_led},
        {1180, live_box},               {1179, live_text},                  {1958, picture}};
    for (const auto& [id, w] : dialog_ids)
        if (w) w->setProperty("dlg_item_id", id);

    LiveValuePoller::spec spec;
    spec.period_ms = 1500;
    spec.frames = {qv_page::lux_low_query, qv_page::lux_high_query};
    spec.decode = [](const std::vector<int>& a) { return std::to_wstring(a[0] + a[1] * 256) + L" Lux"; };
    spec.no_value = L"-- Lux";
    spec.operation = "QV corridor light value";
    spec.attempts = 3;
    // This tab's query is offered for sensors that support live values at all; the check is made
    // per device, not once when the tab is built.
    spec.offered = [](const CDALIDevice& d) { return korrel_sensor_supports_live_values(d); };
    poller = new LiveValuePoller(this, host, live_box, live_text, spec);
}

void DALIQV_CorridorControlPage::disable_controls()
{
    qv_sensor_subpage::disable_controls();
    // The red LED on motion is not one of the corridor controls the page
    // disables: it stays usable.
    red_led->setEnabled(true);
}

// Without a device the sensor counts as the ordinary variant, so the light controls are not hidden
// for want of a selection.
bool DALIQV_CorridorControlPage::gl_variant() const
{
    const std::shared_ptr<CDALIDevice> device = host->get_device();
    return device && korrel_sensor_is_gl_variant(*device);
}

// Renames the first entry of the seconds list that belongs to the given minutes list. A time byte
// of 0 stands for 5 seconds, so at 0 minutes the entry reads 5sec; from 1 minute on it is a true
// 0. The second hold time with feature 28 is different and reads 0sec there too.
void DALIQV_CorridorControlPage::update_seconds_first_item(QComboBox* minutes)
{
    QComboBox* seconds = minutes == hold_minutes ? hold_seconds : second_seconds;
    const bool zero_minutes = minutes->currentIndex() == 0;
    QString wanted = "0sec";
    if (zero_minutes) wanted = minutes == second_minutes && feature(28) ? "0sec" : "5sec";
    // The text is changed when it differs, and an empty list is left alone. Since just the caption
    // changes and the index is put back, the stored value is the same before and after.
    if (seconds->count() > 0 && seconds->itemText(0) != wanted) {
        const QSignalBlocker block(seconds);
        const int index = seconds->currentIndex();
        seconds->setItemText(0, wanted);
        seconds->setCurrentIndex(index);
    }
}

// Table 8 of a corridor sensor: the three commands in cells 4 to 6 with their flags in 7 to 9, the
// two hold times in 10 and 11, options in 12, the light threshold and hysteresis in 13 and 14 and
// the bright-out threshold in 15. In the options bits 0 and 1 are night and day, 0x08 limits
// re-triggering, 0x10 and 0x20 are the power-up choices and 0x40 is the red LED.
void DALIQV_CorridorControlPage::load_from_block(const korrel_parameter_block& b)
{
    if (!host->get_device()) return;
    destinations->load(head(b));
    on_command->load(static_cast<uint8_t>(b.values[4]), static_cast<uint8_t>(b.values[7]));
    mid_command->load(static_cast<uint8_t>(b.values[5]), static_cast<uint8_t>(b.values[8]));
    off_command->load(static_cast<uint8_t>(b.values[6]), static_cast<uint8_t>(b.values[9]));
    {
        const QSignalBlocker b1(hold_minutes), b2(hold_seconds), b3(second_minutes), b4(second_seconds);
        // Both times count quarters of a minute: 41 is 41 / 4 = 10 minutes and 41 % 4 = entry 1,
        // which is 15 seconds.
        hold_minutes->setCurrentIndex(b.values[10] / 4);
        hold_seconds->setCurrentIndex(b.values[10] % 4);
        second_minutes->setCurrentIndex(b.values[11] / 4);
        second_seconds->setCurrentIndex(b.values[11] % 4);
    }
    // Has to follow the new minutes, since the caption of the first seconds entry depends on them
    // and the blockers above keep the signals back.
    update_seconds_first_item(hold_minutes);
    update_seconds_first_item(second_minutes);
    const int options = b.values[12];
    // On a sensor with an infrared receiver table 11 holds key 9's command:
    // the power-up choice written there would overwrite it, so the group is
    // not offered (table_11_free).
    const bool power_feature = feature(25) && table_11_free();
    power_up_group->setVisible(power_feature);
    if (power_feature) {
        const S& s = get_qv_device_settings();
        const auto it = s.tables.find(11);
        // The first two bytes are the command and its kind. If table 11 is missing or shorter, the
        // power-up controls keep their state and are not filled with bytes that were never read.
        if (it != s.tables.end() && it->second.size() >= 2) {
            // The command bit alone is passed on, because this table keeps no fade setting; other
            // bits of that byte must not be taken for one.
            power_on_command->load(it->second[0], it->second[1] & sensor_command::command_bit);
            send_power_on->setChecked(options & 0x10);
            start_corridor->setChecked(options & 0x20);
        }
    }
    const bool bright = feature(26) && !gl_variant();
    bright_out_group->setVisible(bright);
    if (bright) {
        // The bright-out threshold is kept in steps of 4 lux, so a byte of 100 is shown as 400.
        bright_out->setText(QString::number(b.values[15] * 4));
        (options & 0x08 ? retrigger_below : retrigger_always)->setChecked(true);
    }
    light_group->setVisible(!gl_variant());
    // On the GL variant the light group is hidden and cells 13 and 14 are not shown; the store
    // writes fixed values there. For other sensors the night bit wins if both bits should be set.
    if (!gl_variant()) {
        if (options & 1) night->setChecked(true);
        else if (options & 2) day->setChecked(true);
        else independent->setChecked(true);
        threshold->setText(QString::number(b.values[13] * 4));
        hysteresis->setText(QString::number(b.values[14]));
        update_threshold_controls();
    }
    // Also for the GL variant: its store writes bit 6 from this box, so a
    // box left as it was would clear a red LED the sensor has switched on.
    red_led->setChecked(options & 0x40);
    update_command_controls();
}

// Checks and writes in one pass. Every refused entry ends with false and, apart from a missing
// device, with a message at the page. The block goes to the table when this returns true.
bool DALIQV_CorridorControlPage::store_to_block(korrel_parameter_block& b)
{
    if (!host->get_device()) return false;
    put_head(b, destinations->bytes());
    // A level text that is no number stops the store with a message: the
    // table is not written with a 1 % or 0 % the user never asked for.
    if (!store_command(on_command, b, 4, 7, host) || !store_command(mid_command, b, 5, 8, host) ||
        !store_command(off_command, b, 6, 9, host))
        return false;
    // "Keiner" on the mid level sends no command at all: its flag byte is 0,
    // without the index of the (hidden) fade combo a loaded command left there.
    if (mid_command->selected_code() == sensor_command::dap_mask) b.values[8] = 0;
    // The on level is at least 1 %: a level of 0 would switch the light off.
    if (!(b.values[7] & sensor_command::command_bit) && b.values[4] == 0)
        b.values[4] = sensor_command::level_of_percent_text(L"1").value_or(1);
    // The quarters of both times are joined again: 10 minutes and entry 1 give 41. The caption
    // 5sec of the first entry makes no difference here, as the index counts and not the text.
    b.values[10] = hold_minutes->currentIndex() * 4 + hold_seconds->currentIndex();
    b.values[11] = second_minutes->currentIndex() * 4 + second_seconds->currentIndex();
    int mode = 0;
    if (gl_variant()) {
        // The hidden fields of the GL variant may still hold the values of another sensor, so the
        // two cells get fixed values instead. The mode stays 0, independent of the light.
        b.values[13] = 125;
        b.values[14] = 100;
    } else {
        mode = day->isChecked() ? 2 : night->isChecked() ? 1 : 0;
        // The text goes through whole 4-lux steps and is rewritten: 402 is 100.5 steps, is kept as
        // 101 and is then shown as 404.
        const uint8_t t = lux_quarter(text_of(threshold));
        threshold->setText(QString::number(t * 4));
        b.values[13] = t;
        long h = sensor_command::parse_integer(text_of(hysteresis)).value_or(0);
        if (h > 255) {
            h = 255;
            hysteresis->setText("255");
        } else if (h < 0) {
            h = 0;
            hysteresis->setText("0");
        }
        b.values[14] = static_cast<int>(h);
    }
    // Starts the option cell afresh, so bits for re-triggering and power-up are cleared unless a
    // line below adds them. Those lines must stay behind this one.
    b.values[12] = mode | (red_led->isChecked() ? 0x40 : 0);
    // The same condition as on loading: with the group hidden its boxes do not describe this
    // sensor, and table 11 may hold a command that is not the power-on command.
    if (feature(25) && table_11_free()) {
        if (send_power_on->isChecked()) {
            std::wstring error;
            const auto r = power_on_command->store(error);
            if (!r) {
                host->add_store_error(L"Invalid value for Power-On DAP level!");
                return false;
            }
            // A group without a selection returns what it was loaded with, which other commands
            // accept. Here a missing choice is an error, because the box says that a command is to
            // be sent and none was picked.
            if (!r->selected) {
                host->add_store_error(L"Please select Power-On command from the list!");
                return false;
            }
            const bool is_command = r->command.flags & sensor_command::command_bit;
            // The level as it is kept, so that a second Write sends the same.
            if (!is_command && power_on_command->selected_code() == sensor_command::dap_level) {
                // The level is turned back into its text, so the field shows the percentage that
                // belongs to the stored level and not the typed one.
                std::wstring kept;
                dali_utilities::DALI::arc_power_to_percent_text(r->command.value, kept, false);
                power_on_command->level->setText(qs(kept));
            }
            // Table 11 is changed in the working copy directly, since the block covers table 8
            // alone. The bytes behind the first two belong to others, such as the scene tab's
            // flags in byte 3, so the table is lengthened if it is too short but never cut or
            // replaced.
            std::vector<uint8_t>& t11 = edit_settings().tables[11];
            if (t11.size() < 2) t11.resize(2, 0);
            t11[0] = r->command.value;
            t11[1] = is_command ? 0x40 : 0;
            // The option bit is what makes the sensor's power-on command count as wanted. With the
            // box unticked the bit stays clear and table 11 keeps the command it had.
            b.values[12] |= 0x10;
        }
        if (start_corridor->isChecked()) b.values[12] |= 0x20;
    }
    // Cells 0 to 14 are written in any case. Cell 15 joins them further down, when re-triggering
    // is limited by a bright-out threshold and the count goes up to 16.
    b.count = 15;
    if (feature(26) && !gl_variant()) {
        if (retrigger_below->isChecked()) {
            // The whole text is the number: "400 lux" is told, not read as 400.
            double lux = 0;
            if (!parse_wstring_double(text_of(bright_out), &lux)) {
                host->add_store_error(L"Invalid value for daylight threshold level!");
                return false;
            }
            // The typed value may have decimals: 401.5 lux is 100.375 steps, is kept as 100 and
            // shown as 400. Anything beyond 1020 lux ends at step 255.
            const int t = qv_page::lux_to_steps(lux, 4);
            bright_out->setText(QString::number(t * 4));
            b.values[12] |= 0x08;
            b.values[15] = t;
            b.count = 16;
        }
    } else {
        b.values[15] = 255;
    }
    return true;
}

// The power-on command is usable while its box is ticked, and the bright-out field while
// re-triggering is limited. Both also ask whether the tab itself is enabled, so that an update on
// a disabled tab does not mark them as enabled.
void DALIQV_CorridorControlPage::update_command_controls()
{
    for (korrel_command_group* g : {on_command, mid_command, off_command}) g->update_controls();
    power_on_command->update_controls();
    power_on_command->setEnabled(send_power_on->isChecked() && isEnabled());
    bright_out->setEnabled(retrigger_below->isChecked() && isEnabled());
}

// Without feature 13 the threshold lines are left in the state they have. With it they are on as
// soon as the command depends on day or night.
void DALIQV_CorridorControlPage::update_threshold_controls()
{
    if (!feature(13)) return;
    const bool on = !independent->isChecked();
    for (QWidget* w : threshold_controls_) w->setEnabled(on);
}

// ---- ZERA corridor function ----

DALIQV_ZeraCorridorPage::DALIQV_ZeraCorridorPage(DALIQVProperties* h) : qv_sensor_subpage(h, qv_page::zera, 8)
{
    // This corridor tab also edits table 8, with its own use of the cells: it adds a control mode
    // by motion, light or both, and the second time is a hysteresis. Commands, times and LED keep
    // the cells of the other corridor tab.
    setObjectName("DALIQV_ZeraCorridorPage");
    apply_dialog_template(this, {384});
    // As on the other corridor tab, the sensor's slave mode does not disable these controls.
    slave_mode_applies = false;
    auto* grid = new QGridLayout(this);
    destinations = new korrel_destination_rows(this);
    destinations->changed = [this] { changed(); };
    grid->addWidget(destinations, 0, 0, 2, 1);
    on_command = new korrel_command_group("On (1)", with_scenes({999, 5, 6, 10}), this);
    below_command = new korrel_command_group("Licht < Schwelle:", with_scenes({999, 997, 5, 6}), this);
    // The off command's caption is the label below it, which names it by the mode.
    above_command = new korrel_command_group("", with_scenes({999, 0}), this);
    // The three groups show levels with decimals and level 255 as its text, so that a level read
    // from the sensor survives being shown and stored again.
    for (korrel_command_group* g : {on_command, below_command, above_command}) {
        g->decimal_level = true;
        g->mask_text_level = true;
    }
    // The tab writes the fade bit of a checked box with every command, a
    // MASK level included (the entry below the threshold, or a level of 255
    // read into the other two).
    for (korrel_command_group* g : {on_command, below_command, above_command}) g->fade_bit_on_mask = true;
    on_command->fade_time_caption = "Fade Time (1)";
    above_command->fade_time_caption = "Fade Time (3)";
    for (korrel_command_group* g : {on_command, below_command, above_command})
        g->changed = [this] {
            update_enable_state();
            changed();
        };
    grid->addWidget(on_command, 0, 1);
    grid->addWidget(below_command, 1, 1);
    grid->addWidget(above_command, 3, 1);
    above_label = new QLabel(qs(page_text(1092, L"Licht > Schwelle:")), this);
    grid->addWidget(above_label, 2, 1, Qt::AlignBottom);

    auto* holds = new QGridLayout;
    hold_label = new QLabel("Hold time:", this);
    holds->addWidget(hold_label, 0, 0);
    hold_minutes = new QComboBox(this);
    hold_seconds = new QComboBox(this);
    hysteresis_label = new QLabel("Zeithysterese:", this);
    holds->addWidget(hysteresis_label, 1, 0);
    hysteresis_minutes = new QComboBox(this);
    hysteresis_seconds = new QComboBox(this);
    holds->addWidget(hold_minutes, 0, 1);
    holds->addWidget(hold_seconds, 0, 2);
    holds->addWidget(hysteresis_minutes, 1, 1);
    holds->addWidget(hysteresis_seconds, 1, 2);
    grid->addLayout(holds, 4, 1);

    mode_group = new QGroupBox(this);
    auto* mg = new QVBoxLayout(mode_group);
    motion_and_light = new QRadioButton("Bewegungs- und Lichtsensorgesteuert", mode_group);
    motion_only = new QRadioButton("Nur Bewegungsgesteuert", mode_group);
    light_only = new QRadioButton("Nur Lichtsensorgesteuert", mode_group);
    mg->addWidget(motion_and_light);
    mg->addWidget(motion_only);
    mg->addWidget(light_only);
    grid->addWidget(mode_group, 2, 0);

    auto* light = new QGroupBox("Lichtsensor", this);
    auto* lg = new QGridLayout(light);
    auto* l1 = new QLabel("Schwelle:", light);
    threshold = new QLineEdit(light);
    auto* u1 = new QLabel("Lux", light);
    auto* l2 = new QLabel("Hysterese:", light);
    hysteresis = new QLineEdit(light);
    auto* u2 = new QLabel("Lux", light);
    lg->addWidget(l1, 0, 0);
    lg->addWidget(threshold, 0, 1);
    lg->addWidget(u1, 0, 2);
    lg->addWidget(l2, 1, 0);
    lg->addWidget(hysteresis, 1, 1);
    lg->addWidget(u2, 1, 2);
    live_box = new QCheckBox("Aktuellen Lichtwert", light);
    live_text = new QLabel("-- Lux", light);
    lg->addWidget(live_box, 2, 0);
    lg->addWidget(live_text, 2, 1, 1, 2);
    grid->addWidget(light, 3, 0, 2, 1);
    // The controls that mean something only while the light sensor takes part: the command below
    // the threshold, the threshold lines and the time hysteresis. update_enable_state switches
    // them together; the live value is left out and stays usable.
    light_controls_ = {below_command, l1,         threshold,          u1,
                       l2,            hysteresis, u2,                 hysteresis_label,
                       hysteresis_minutes, hysteresis_seconds};

    bright_out_group = new QGroupBox(qs(L"Ausschaltschwelle (Lichtsensor) – Bright Out"), this);
    auto* bg = new QGridLayout(bright_out_group);
    retrigger_always = new QRadioButton(qs(L"Nachtriggern durch Bewegung unabhängig vom Lichtwert"), bright_out_group);
    retrigger_below = new QRadioButton("Nachtriggern durch Bewegung nur wenn Lichtwert < Schwellwert", bright_out_group);
    bright_out = new QLineEdit(bright_out_group);
    bg->addWidget(retrigger_always, 0, 0, 1, 3);
    bg->addWidget(retrigger_below, 1, 0, 1, 3);
    bg->addWidget(new QLabel("Schwelle:", bright_out_group), 2, 0);
    bg->addWidget(bright_out, 2, 1);
    bg->addWidget(new QLabel("Lux", bright_out_group), 2, 2);
    grid->addWidget(bright_out_group, 5, 1);
    red_led = new QCheckBox("rote LED bei Bewegung einschalten", this);
    grid->addWidget(red_led, 5, 0);
    picture = new CPictureCtrl(this);
    picture->setObjectName("qv_zera_corridor_picture");
    picture->setFixedSize(corridor_picture_size);
    grid->addWidget(picture, 6, 0, 1, 2, Qt::AlignHCenter);

    // The mode and the re-trigger buttons share one handler, since update_enable_state works out
    // everything from the current state of all of them.
    for (QRadioButton* r : {motion_and_light, motion_only, light_only, retrigger_always, retrigger_below})
        connect(r, &QRadioButton::clicked, this, [this] {
            update_enable_state();
            changed();
        });
    // Every edit marks the page, so that leaving it asks for Write.
    connect(red_led, &QCheckBox::clicked, this, [this] { changed(); });
    for (QLineEdit* e : {threshold, hysteresis, bright_out}) connect(e, &QLineEdit::textEdited, this, [this] { changed(); });
    for (QComboBox* c : {hold_seconds, hysteresis_seconds}) connect(c, &QComboBox::activated, this, [this] { changed(); });
    connect(hold_minutes, &QComboBox::activated, this, [this] {
        fix_seconds_label(hold_minutes);
        changed();
    });
    connect(hysteresis_minutes, &QComboBox::activated, this, [this] {
        fix_seconds_label(hysteresis_minutes);
        changed();
    });

    const std::pair<int, QWidget*> dialog_ids[] = {
        {1885, on_command->command},    {1125, on_command->level_label},    {1887, on_command->level},
        {1129, on_command->percent_label}, {1893, on_command->fade},        {1894, on_command->fade_time},
        {1886, below_command->command}, {1130, below_command->level_label}, {1888, below_command->level},
        {1131, below_command->percent_label}, {1897, below_command->fade},  {1898, below_command->fade_time},
        {1113, above_command->command}, {1123, above_command->level},       {1114, above_command->fade},
        {1127, above_command->fade_time}, {2274, above_label},              {1899, hold_minutes},
        {1889, hold_label},             {1890, hysteresis_label},
        {1900, hold_seconds},           {2276, hysteresis_minutes},         {2277, hysteresis_seconds},
        {2512, motion_and_light},       {2513, motion_only},                {1210, light_only},
        {1224, l1},                     {1110, threshold},                  {1226, u1},
        {1225, l2},                     {1222, hysteresis},                 {1227, u2},
        {1180, live_box},               {1179, live_text},                  {2359, retrigger_always},
        {2360, retrigger_below},        {1565, bright_out},                 {1185, red_led},
        {1958, picture}};
    for (const auto& [id, w] : dialog_ids)
        if (w) w->setProperty("dlg_item_id", id);

    LiveValuePoller::spec spec;
    spec.period_ms = 1500;
    spec.frames = {qv_page::lux_low_query, qv_page::lux_high_query};
    spec.decode = [](const std::vector<int>& a) { return std::to_wstring(a[0] + a[1] * 256) + L" Lux"; };
    spec.no_value = L"-- Lux";
    spec.operation = "QV ZERA corridor light value";
    poller = new LiveValuePoller(this, host, live_box, live_text, spec);
    // Fills the time lists and the picture, so it has to come after the controls are created. The
    // first load needs the lists filled, because it selects entries by index.
    OnInitDialog();
}

void DALIQV_ZeraCorridorPage::OnInitDialog()
{
    // The themed tab texture comes with the panel base. The corridor
    // diagram, then the hold-time and hysteresis lists: "%dmin" for 0..63,
    // and "%dsec" for 0, 15, 30, 45; once minutes are loaded the first
    // reads "5sec" at 0 minutes and "0sec" otherwise (fix_seconds_label).
    picture->set_picture(zera_corridor_picture);
    picture->scale_picture(0, true);
    for (QComboBox* c : {hold_minutes, hysteresis_minutes}) fill_minutes(c);
    for (QComboBox* c : {hold_seconds, hysteresis_seconds}) fill_seconds(c);
}

// The counterpart of the other corridor tab's function, without the exception for feature 28: both
// lists show 5sec at 0 minutes. No selection in the minutes counts as 0 minutes as well. The index
// is kept while the caption changes, so the stored time does not move.
void DALIQV_ZeraCorridorPage::fix_seconds_label(QComboBox* minutes)
{
    QComboBox* seconds = minutes == hold_minutes ? hold_seconds : hysteresis_seconds;
    const QString wanted = minutes->currentIndex() > 0 ? "0sec" : "5sec";
    if (seconds->count() > 0 && seconds->itemText(0) != wanted) {
        const QSignalBlocker block(seconds);
        const int index = seconds->currentIndex();
        seconds->setItemText(0, wanted);
        seconds->setCurrentIndex(index);
    }
}

void DALIQV_ZeraCorridorPage::load_from_block(const korrel_parameter_block& b)
{
    // The block holds table 8's cells from 0: its count marks the present
    // ones, and the store's count the cells that replace the table.
    // Cells past the end of a short table leave their controls as they are.
    const int held = std::max(b.count, 0);
    // Every cell is tested against the number of bytes read. For a table of 12 bytes cells 0 to 11
    // count as present, so the commands and times are shown while the LED and the light fields
    // stay as they are.
    const auto present = [held](int cell) { return cell < held; };
    destinations->load(head(b));
    const bool f32 = feature(32), f33 = feature(33);
    mode_group->setVisible(f32);
    if (f32) {
        // Mode 0 is none of the three: no radio is checked.
        for (QRadioButton* r : {motion_and_light, motion_only, light_only}) {
            // In an exclusive set Qt does not let the checked button be unchecked, since one must
            // stay on. Exclusivity is lifted for a moment to clear all three, so that the button
            // of an earlier sensor does not remain checked for mode 0.
            r->setAutoExclusive(false);
            r->setChecked(false);
            r->setAutoExclusive(true);
        }
        // With feature 33 cell 15 is the bright-out threshold, so the mode moves to the two low
        // bits of the option cell 12. Without it the mode has cell 15. The store chooses the cell
        // by the same rule.
        const int cell = f33 ? 12 : 15;
        // If the cell was not read, the mode is taken as 3, motion and light together. Otherwise
        // bit 0 stands for motion and bit 1 for light.
        const int mode = present(cell) ? b.values[static_cast<size_t>(cell)] & 3 : 3;
        if (mode == 3) motion_and_light->setChecked(true);
        else if (mode == 1) motion_only->setChecked(true);
        else if (mode == 2) light_only->setChecked(true);
    }
    // A command needs both its value and its flags; with one of them missing the group is not
    // touched, so a value is never paired with flags that belong to another command.
    const auto load_command = [&](korrel_command_group* g, int value, int flags) {
        if (present(value) && present(flags))
            g->load(static_cast<uint8_t>(b.values[static_cast<size_t>(value)]), static_cast<uint8_t>(b.values[static_cast<size_t>(flags)]));
    };
    load_command(on_command, 4, 7);
    load_command(below_command, 5, 8);
    load_command(above_command, 6, 9);
    if (present(10) && present(11)) {
        const QSignalBlocker b1(hold_minutes), b2(hold_seconds), b3(hysteresis_minutes), b4(hysteresis_seconds);
        // Splits a time cell into minutes and quarters: 7 gives 7 >> 2 = 1 minute and 7 - 4 =
        // entry 3, or 45 seconds. The mask keeps the minutes within the 64 entries of the list.
        const auto put = [](QComboBox* m, QComboBox* s, int cell) {
            const int minutes = (cell >> 2) & 63;
            m->setCurrentIndex(minutes);
            s->setCurrentIndex(cell - 4 * minutes);
        };
        put(hold_minutes, hold_seconds, b.values[10]);
        put(hysteresis_minutes, hysteresis_seconds, b.values[11]);
    }
    fix_seconds_label(hold_minutes);
    fix_seconds_label(hysteresis_minutes);
    if (present(12)) red_led->setChecked(b.values[12] & 0x40);
    if (present(13) && present(14)) {
        threshold->setText(QString::number(b.values[13] * 4));
        hysteresis->setText(QString::number(b.values[14]));
    }
    bright_out_group->setVisible(f33);
    if (f33) {
        if (present(15)) bright_out->setText(QString::number(b.values[15] * 4));
        (present(12) && (b.values[12] & 0x08) ? retrigger_below : retrigger_always)->setChecked(true);
    }
    // The last step, because it reads the mode and re-trigger buttons set above.
    update_enable_state();
}

// Fills table 8 for this variant. The order matters for cells 12 and 15: both get a starting value
// first, then the mode is put into the low bits of one of them, and last the bright-out settings
// are added.
bool DALIQV_ZeraCorridorPage::store_to_block(korrel_parameter_block& b)
{
    put_head(b, destinations->bytes());
    if (!store_command(on_command, b, 4, 7, host) || !store_command(below_command, b, 5, 8, host) ||
        !store_command(above_command, b, 6, 9, host))
        return false;
    // The on level is at least the lowest arc power: 0 would switch the light off.
    if (!(b.values[7] & sensor_command::command_bit) && b.values[4] < 1) b.values[4] = 1;
    b.values[10] = hold_minutes->currentIndex() * 4 + hold_seconds->currentIndex();
    b.values[11] = hysteresis_minutes->currentIndex() * 4 + hysteresis_seconds->currentIndex();
    const uint8_t t = lux_quarter(text_of(threshold));
    threshold->setText(QString::number(t * 4));
    b.values[13] = t;
    long h = sensor_command::parse_integer(text_of(hysteresis)).value_or(0);
    if (h > 255) {
        h = 255;
        hysteresis->setText("255");
    } else if (h < 0) {
        h = 0;
        hysteresis->setText("0");
    }
    b.values[14] = static_cast<int>(h);
    // The starting value of the option cell is bit 0 plus 0x40 for the red LED. If the sensor
    // keeps its mode in this cell, the two low bits are replaced further down.
    b.values[12] = red_led->isChecked() ? 0x41 : 0x01;
    const bool f32 = feature(32), f33 = feature(33);
    // Cell 15 as read: the control mode's other bits and the bright-out
    // threshold stay as the sensor holds them.
    std::optional<uint8_t> read_cell_15;
    {
        // Looks the table up without creating it and takes cell 15 if at least 16 bytes were held.
        // An absent cell stays distinguishable from one that holds 0, which decides about the
        // block's length below.
        const S& held = edit_settings();
        if (const auto it = held.tables.find(static_cast<uint32_t>(table)); it != held.tables.end() && it->second.size() > 15)
            read_cell_15 = it->second[15];
    }
    b.values[15] = f32 || f33 ? read_cell_15.value_or(0) : 255;
    if (f32) {
        // No radio checked (mode 0 as read) writes 0 again.
        const int mode = motion_and_light->isChecked() ? 3 : motion_only->isChecked() ? 1 : light_only->isChecked() ? 2 : 0;
        const size_t cell = f33 ? 12 : 15;
        // Replaces the two mode bits and leaves the other six: a held 0x16 with mode 1 becomes
        // 0x14 | 1 = 0x15.
        b.values[cell] = (b.values[cell] & ~3) | mode;
    }
    if (f33) {
        if (retrigger_below->isChecked()) {
            // Here an unreadable text is an error and not 0, since a threshold of 0 lux would be a
            // real setting the user did not enter. Nothing has reached the table yet when this
            // returns false.
            const std::optional<double> lux = sensor_command::parse_decimal(text_of(bright_out));
            if (!lux) {
                host->add_store_error(L"Invalid value for daylight threshold level!");
                return false;
            }
            // 402 lux is 100.5 steps and is kept as 101, which the field then shows as 404. The
            // step also replaces the value of cell 15 taken over from the sensor above.
            const int v = qv_page::lux_to_steps(*lux, 4);
            bright_out->setText(QString::number(v * 4));
            b.values[15] = v;
            b.values[12] |= 0x08;
            b.count = 16;
        } else {
            // Re-triggering whatever the light leaves the bright-out
            // threshold as read. One never read is not made up: the block
            // then ends before cell 15 and the sensor keeps what it holds.
            b.count = read_cell_15 ? 16 : 15;
        }
        return true;
    }
    b.values[12] &= ~0x08;
    b.count = 16;
    return true;
}

// Works out from the mode whether motion and light take part and enables the controls of each
// side. Without feature 32 there is no mode to choose and both count as taking part.
void DALIQV_ZeraCorridorPage::update_enable_state()
{
    bool motion = true, light = true;
    if (feature(32)) {
        motion = motion_and_light->isChecked() || motion_only->isChecked();
        light = motion_and_light->isChecked() || light_only->isChecked();
    }
    // With motion alone there is no threshold to lie above, so the third command is simply the off
    // command and its label says so. The text is updated even while the tab is disabled.
    const bool off_label = feature(32) && motion_only->isChecked();
    above_label->setText(qs(off_label ? page_text(1091, L"Aus Befehl:") : page_text(1092, L"Licht > Schwelle:")));
    // The enabled states are set while the tab itself is enabled. Otherwise children would be
    // marked here one by one although the tab as a whole is switched off.
    if (isEnabled()) {
        on_command->setEnabled(motion);
        hold_label->setEnabled(motion);
        hold_minutes->setEnabled(motion);
        hold_seconds->setEnabled(motion);
        for (QWidget* w : light_controls_) w->setEnabled(light);
        bright_out->setEnabled(retrigger_below->isChecked());
    }
    // The groups' own rules come after the switching above, so that level and fade fields fit the
    // selected command in the groups that were just enabled.
    for (korrel_command_group* g : {on_command, below_command, above_command}) g->update_controls();
}

// ---- scene behaviour ----

namespace {

// Each entry pairs a text id with its wording. The position is the action code stored in table 12,
// so the captions count from 1 while the codes count from 0: "6 - ..." is code 5. The switches on
// 5 to 8 below rely on this order.
const std::array<std::pair<int, const wchar_t*>, 9> scene_actions = {{
    {1041, L"1 - keine Aktion"},
    {1042, L"2 - CLC und Bewegungsmelder inaktiv"},
    {1043, L"3 - CLC inaktiv, wieder aktiv nach Ablauf der Haltezeit"},
    {1044, L"4 - Zustand: Warte auf Bewegung"},
    {1045, L"5 - Zurück zur Grundeinstellung"},
    {1046, L"6 - Alternative On Command(1) Lichtpegel DAP"},
    {1047, L"7 - Alternative On Command(1) Szene"},
    {1048, L"8 - Alternative CLC Ref light level"},
    {1049, L"9 - Alternativer Wirkbereich"},
}};

// A label that tells a click, for the rows' info texts.
class clickable_label : public QLabel {
public:
    using QLabel::QLabel;
    // A plain callback in place of a Qt signal, so the class needs no meta-object of its own. It
    // may stay empty, in which case a click does nothing.
    std::function<void()> clicked;

protected:
    void mousePressEvent(QMouseEvent*) override
    {
        if (clicked && isEnabled()) clicked();
    }
};

}  // namespace

// The scene tab works on two tables: table 12 holds five bytes for each of the 16 scenes, and byte
// 3 of table 11 the three check boxes. It replaces the base class's load and store, since a block
// covers one table. Between load and store, records keeps every scene's values, also those of
// actions not selected at the moment.
DALIQV_ScenesConfigPage::DALIQV_ScenesConfigPage(DALIQVProperties* h) : qv_sensor_subpage(h, qv_page::scenes, 12)
{
    setObjectName("DALIQV_ScenesConfigPage");
    apply_dialog_template(this, {403});
    auto* outer = new QVBoxLayout(this);
    auto* checks = new QGridLayout;
    use_custom = new QCheckBox("Benutzerdefinierte Einstellungen verwenden", this);
    scene_command = new QCheckBox("Szenenbefehl", this);
    own_address = new QCheckBox("Szenenbefehl an eigene DALI-Adresse", this);
    korrel_address = new QCheckBox(qs(L"Proprietärer Szenenbefehl an Korrel-Adresse"), this);
    // This box informs and cannot be changed: it is ticked and disabled here and is not written to
    // the tables. enable_controls has to disable it again after switching everything on.
    korrel_address->setChecked(true);
    korrel_address->setEnabled(false);
    use_custom->setProperty("dlg_item_id", 100);
    scene_command->setProperty("dlg_item_id", 2052);
    own_address->setProperty("dlg_item_id", 2053);
    korrel_address->setProperty("dlg_item_id", 2054);
    checks->addWidget(use_custom, 0, 0, 1, 3);
    checks->addWidget(scene_command, 1, 0);
    checks->addWidget(own_address, 1, 1);
    checks->addWidget(korrel_address, 1, 2);
    outer->addLayout(checks);
    auto* grid = new QGridLayout;
    for (int s = 0; s < 16; ++s) {
        row& r = rows[size_t(s)];
        r.label = new QLabel(QString("Szene %1:").arg(s), this);
        r.action = new QComboBox(this);
        // The action code goes along as item data, and the code reads that instead of the index.
        // An action is therefore found by its data, and an unknown one selects nothing.
        for (size_t a = 0; a < scene_actions.size(); ++a)
            r.action->addItem(qs(page_text(scene_actions[a].first, scene_actions[a].second)), static_cast<int>(a));
        r.value = new QLineEdit(this);
        r.unit = new QLabel(this);
        auto* info = new clickable_label(this);
        // The row number is captured by value, as the loop variable is gone when the click comes.
        info->clicked = [this, s] { open_popup(s); };
        r.info = info;
        // Row s: label 1910 + s; action, value, unit and info 2431 + 5s on.
        r.label->setProperty("dlg_item_id", 1910 + s);
        r.action->setProperty("dlg_item_id", 2431 + 5 * s);
        r.value->setProperty("dlg_item_id", 2432 + 5 * s);
        r.unit->setProperty("dlg_item_id", 2433 + 5 * s);
        r.info->setProperty("dlg_item_id", 2435 + 5 * s);
        grid->addWidget(r.label, s, 0);
        grid->addWidget(r.action, s, 1);
        grid->addWidget(r.value, s, 2);
        grid->addWidget(r.unit, s, 3);
        grid->addWidget(r.info, s, 4);
        connect(r.action, &QComboBox::activated, this, [this, s](int) { on_action_changed(s); });
        // A typed level or reference is stored by the next Write like a
        // changed action, so it marks the tab modified too: otherwise an
        // edit of the value alone could be left behind unsaved unasked.
        connect(r.value, &QLineEdit::textEdited, this, [this] { changed(); });
    }
    grid->setColumnStretch(4, 1);
    outer->addLayout(grid);
    outer->addStretch(1);
    connect(use_custom, &QCheckBox::clicked, this, [this] {
        apply_custom_switch();
        changed();
    });
    for (QCheckBox* b : {scene_command, own_address}) connect(b, &QCheckBox::clicked, this, [this] { changed(); });
}

// Makes the rest of the tab follow the custom box. Switching it off also unticks the two command
// boxes, so the next store writes their bits as 0; the chosen actions stay in the rows, greyed,
// and are stored as before.
void DALIQV_ScenesConfigPage::apply_custom_switch()
{
    const bool on = use_custom->isChecked();
    if (!on) {
        scene_command->setChecked(false);
        own_address->setChecked(false);
    }
    scene_command->setEnabled(on);
    own_address->setEnabled(on);
    for (row& r : rows)
        for (QWidget* w : {static_cast<QWidget*>(r.label), static_cast<QWidget*>(r.action), static_cast<QWidget*>(r.value),
                           static_cast<QWidget*>(r.unit), static_cast<QWidget*>(r.info)})
            w->setEnabled(on);
}

// Puts an action and the matching value from the scene's record into its row, and notes the action
// in the record. show_row has to follow, since it decides which of the fields are visible.
void DALIQV_ScenesConfigPage::show_value(int s, int action)
{
    row& r = rows[size_t(s)];
    record& rec = records[size_t(s)];
    {
        const QSignalBlocker b(r.action);
        // findData returns -1 for an action code outside the list, which clears the selection.
        // show_row then turns the record's action into 0.
        r.action->setCurrentIndex(r.action->findData(action));
    }
    rec.action = static_cast<uint8_t>(action);
    switch (action) {
    case 5: {
        // The level as the gear pages show it (255 "MASK", two or three
        // decimals below 95 %), so that reading the text back gives the
        // same level: a whole-number percent would move a stored level
        // on every write of an unchanged tab.
        std::wstring text;
        dali_utilities::DALI::arc_power_to_percent_text(rec.level, text, false);
        r.value->setText(qs(text));
        break;
    }
    case 6: {
        std::wstring name;
        dali_utilities::DALI::get_command_name(rec.command, name);
        r.info->setText(qs(name));
        break;
    }
    // The reference is kept in steps of 8 lux: 125 is shown as 1000. read_value goes the other
    // way.
    case 7: r.value->setText(QString::number(rec.reference * 8)); break;
    case 8: r.info->setText(qs(address_list_text(rec.destinations.data(), rec.destinations.size()))); break;
    default: break;
    }
}

// Shows the fields the selected action needs: actions 5 and 7 take a typed value with a unit, 6
// and 8 a text that opens a popup, and the others need neither. It also copies the selected action
// into the record, which changes what a later read_value reads.
void DALIQV_ScenesConfigPage::show_row(int s)
{
    row& r = rows[size_t(s)];
    const int action = r.action->currentIndex() >= 0 ? r.action->currentData().toInt() : -1;
    records[size_t(s)].action = static_cast<uint8_t>(action < 0 ? 0 : action);
    const bool edit = action == 5 || action == 7;
    const bool info = action == 6 || action == 8;
    r.value->setVisible(edit);
    r.unit->setVisible(edit);
    r.unit->setText(action == 5 ? "%" : action == 7 ? "lux" : "");
    r.info->setVisible(info);
}

// Takes the typed text into the record, by the action the record holds and not by the one in the
// list. That lets on_action_changed save the old action's value after the list has already moved
// on.
void DALIQV_ScenesConfigPage::read_value(int s)
{
    row& r = rows[size_t(s)];
    record& rec = records[size_t(s)];
    if (rec.action == 5) {
        rec.level = dali_utilities::DALI::percent_text_to_arc_power(text_of(r.value));
    } else if (rec.action == 7) {
        const std::optional<long> lux = sensor_command::parse_integer(text_of(r.value));
        // A text that is no whole number counts as 125 lux, which is 15.6 steps and so becomes 16,
        // shown as 128 lux.
        rec.reference = qv_page::lux_to_steps(static_cast<double>(lux.value_or(125)), 8);
    }
}

// The order keeps the user's values. read_value still sees the old action and saves its text,
// show_row takes over the new action, and show_value fills in the value held for it. Changing from
// a level to a reference and back therefore brings the level up again.
void DALIQV_ScenesConfigPage::on_action_changed(int s)
{
    changed();
    read_value(s);
    show_row(s);
    show_value(s, records[size_t(s)].action);
}

void DALIQV_ScenesConfigPage::load_from_settings(int)
{
    // No device or settings of another class: the page tells the user.
    const S* s = &get_qv_device_settings();
    loading = true;
    // The device's own settings are read, and both tables are needed: the check boxes come from
    // one and the rows from the other. With either missing the tab is blanked as a whole and not
    // shown half filled.
    const auto t11 = s->tables.find(11), t12 = s->tables.find(12);
    tables_held_ = t11 != s->tables.end() && t12 != s->tables.end();
    if (tables_held_) {
        const std::vector<uint8_t>& b11 = t11->second;
        const std::vector<uint8_t>& b12 = t12->second;
        if (b11.size() > 3) {
            use_custom->setChecked(b11[3] & 1);
            scene_command->setChecked(b11[3] & 2);
            own_address->setChecked(b11[3] & 4);
        }
        for (int scene = 0; scene < 16; ++scene) {
            record& rec = records[size_t(scene)];
            // Starts from the default record, so that values of the scene shown before cannot come
            // back when the user changes the action.
            rec = record{};
            row& r = rows[size_t(scene)];
            const size_t at = size_t(scene) * 5;
            // A scene is shown if all five of its bytes are there. In a table of 12 bytes scenes 0
            // and 1 end at 5 and 10 and fit, while scene 2 would need 15; it and the rest are
            // shown without an action.
            if (at + 5 > b12.size()) {
                r.value->clear();
                r.info->clear();
                for (QWidget* w : {static_cast<QWidget*>(r.value), static_cast<QWidget*>(r.unit), static_cast<QWidget*>(r.info)})
                    w->setVisible(false);
                const QSignalBlocker b(r.action);
                r.action->setCurrentIndex(-1);
                r.action->setEnabled(true);
                continue;
            }
            // The first byte is the action and the next ones its value: one byte for a level, a
            // command or a reference, four for destinations. What is not used by the action stays
            // at the record's default.
            const int action = b12[at];
            switch (action) {
            case 5: rec.level = b12[at + 1]; break;
            case 6: rec.command = b12[at + 1]; break;
            case 7: rec.reference = b12[at + 1]; break;
            case 8:
                for (size_t i = 0; i < 4; ++i) rec.destinations[i] = b12[at + 1 + i];
                break;
            default: break;
            }
            // show_value must come first, since it selects the action that show_row then reads
            // from the list.
            show_value(scene, action);
            show_row(scene);
        }
        // Follows the rows, because it enables or disables all their controls by the custom box,
        // including the action lists switched on above.
        apply_custom_switch();
        // The rows show the stored scenes again: nothing is left to write.
        host->clear_modified_flags();
    } else {
        blank_rows();
    }
    // A page whose read failed refreshes from the stored scenes but stays
    // unusable: the load shows them without turning the rows back on.
    if (controls_off_)
        for (QWidget* w : all_controls()) w->setEnabled(false);
    loading = false;
    apply_slave_mode();
}

// Works in two passes. The first only checks the typed levels and can refuse, the second writes,
// so an unreadable level in the last scene does not leave the earlier ones half stored.
bool DALIQV_ScenesConfigPage::store_to_settings(int)
{
    S* e = dynamic_cast<S*>(get_device_settings());
    // Without the sensor's working copy nothing is stored: reporting
    // success would have the page write the device as if the scenes were in.
    if (!e) return false;
    // A level that is no number is refused before anything is stored: a
    // stand-in of 255 would have the sensor keep the light as it is on that
    // scene, which the user never asked for. "MASK", the text of level 255,
    // stays 255.
    for (int scene = 0; scene < 16; ++scene) {
        const row& r = rows[size_t(scene)];
        // A row is checked when its list is enabled and action 5 is selected. With the custom
        // settings switched off the lists are disabled, and the user is not held up by a text that
        // cannot be edited.
        if (!r.action->isEnabled() || r.action->currentIndex() < 0 || r.action->currentData().toInt() != 5) continue;
        const std::wstring text = text_of(r.value);
        // The conversion gives 255 only for a text it cannot read.
        if (r.value->text().trimmed().compare("MASK", Qt::CaseInsensitive) == 0 ||
            dali_utilities::DALI::percent_text_to_arc_power(text) != 255)
            continue;
        host->add_store_error(L"Ungültiger Lichtpegel \"" + text + L"\" in Szene " + std::to_wstring(scene) +
                              L": bitte eine Zahl von 0 bis 100 eingeben.");
        return false;
    }
    // The tables are looked up and not created: a sensor that holds neither has no scene settings
    // to write, and the store reports success without adding them.
    const auto t11 = e->tables.find(11);
    if (t11 == e->tables.end()) return true;
    std::vector<uint8_t>& b11 = t11->second;
    if (b11.size() < 3) {
        b11.resize(4, 0);
        b11[2] = 0;
    }
    const bool flags = b11.size() > 3;
    if (flags)
        b11[3] = static_cast<uint8_t>((use_custom->isChecked() ? 1 : 0) | (scene_command->isChecked() ? 2 : 0) |
                                      (own_address->isChecked() ? 4 : 0));
    const auto t12 = e->tables.find(12);
    if (t12 == e->tables.end()) return true;
    std::vector<uint8_t>& b12 = t12->second;
    // 16 scenes of 5 bytes make 80. A shorter table is filled up with zeros, which are scenes with
    // action 0, so that the loop below can write every row.
    if (b12.size() < 80) b12.resize(80, 0);
    if (!flags) return true;
    for (int scene = 0; scene < 16; ++scene) {
        row& r = rows[size_t(scene)];
        record& rec = records[size_t(scene)];
        const int action = r.action->currentIndex() >= 0 ? r.action->currentData().toInt() : -1;
        // The record's action must be set before read_value, which chooses by it between the level
        // and the reference.
        rec.action = static_cast<uint8_t>(action < 0 ? 0 : action);
        read_value(scene);
        // Points at the scene's five bytes. The pointer is good for this pass because the table
        // got its full size before the loop and does not grow in it.
        uint8_t* out = &b12[size_t(scene) * 5];
        switch (action) {
        case 5:
            out[0] = 5;
            out[1] = rec.level;
            out[2] = 0;
            break;
        case 6:
            out[0] = 6;
            out[1] = rec.command;
            out[2] = 0x40;
            break;
        // Just the action and the reference are written here, and for actions 0 to 4 the action
        // alone. The remaining bytes of the scene keep what the table held before.
        case 7:
            out[0] = 7;
            out[1] = rec.reference;
            break;
        case 8:
            out[0] = 8;
            for (size_t i = 0; i < 4; ++i) out[1 + i] = rec.destinations[i];
            break;
        case 0: case 1: case 2: case 3: case 4: out[0] = static_cast<uint8_t>(action); break;
        default: out[0] = 0; break;
        }
    }
    return true;
}

// Shows the rows empty and unusable when there is nothing to show, with the first action selected
// as a neutral entry. The blocker keeps the change of the list from being passed on. The records
// are not reset here.
void DALIQV_ScenesConfigPage::blank_rows()
{
    for (row& r : rows) {
        for (QWidget* w : {static_cast<QWidget*>(r.value), static_cast<QWidget*>(r.unit), static_cast<QWidget*>(r.info)})
            w->setVisible(false);
        const QSignalBlocker b(r.action);
        r.action->setCurrentIndex(0);
        r.label->setEnabled(false);
        r.action->setEnabled(false);
    }
    use_custom->setEnabled(false);
    scene_command->setEnabled(false);
    own_address->setEnabled(false);
}

// The flag outlasts this call: a later load still fills the rows but switches all controls off
// again at its end, until enable_controls clears it.
void DALIQV_ScenesConfigPage::disable_controls()
{
    controls_off_ = true;
    blank_rows();
    for (QWidget* w : all_controls()) w->setEnabled(false);
}

// Unlike the base class this does not load the settings again, so edits in the rows survive. The
// rules that switching everything on has overridden are put back by hand: the fixed box, and the
// custom switch if the tables are there.
void DALIQV_ScenesConfigPage::enable_controls()
{
    controls_off_ = false;
    for (QWidget* w : all_controls()) w->setEnabled(true);
    korrel_address->setEnabled(false);
    if (tables_held_) apply_custom_switch();
}

// Opens the editor that fits the row's action, destinations for 8 and scene commands for 6. The
// popup gets the address of the record's own bytes and the info label as its target, so the record
// and the label are the ones belonging to the clicked row.
void DALIQV_ScenesConfigPage::open_popup(int s)
{
    record& rec = records[size_t(s)];
    row& r = rows[size_t(s)];
    if (rec.action == 8) {
        auto p = std::make_shared<DestinationAddressPopupDialog>(this);
        // The popups come borderless; this tab gives both a thin border.
        p->set_thin_border(true);
        p->network = host->get_network();
        p->target = r.info;
        p->set_value(rec.destinations.data());
        // The member holds a reference, so the popup lives on after this function returns. Opening
        // another one replaces it.
        popup = p;
    } else if (rec.action == 6) {
        auto p = std::make_shared<SceneSelectPopupDialog>(this);
        p->set_thin_border(true);
        p->target = r.info;
        p->set_value(&rec.command);
        popup = p;
    } else {
        return;
    }
    // Its right edge at the info text's right, its bottom at the text's top.
    const QPoint corner = r.info->mapToGlobal(QPoint(r.info->width(), 0));
    popup->show_at(this, corner);
}
