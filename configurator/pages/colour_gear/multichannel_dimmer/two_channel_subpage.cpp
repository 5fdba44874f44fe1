/*
 * Lets the user choose a two-channel dimmer's mode and send direct levels to its two parts. The
 * mode goes round a cycle: a read puts it in the device's settings, fetch_settings copies those to
 * the working copy, and load_from_settings sets the widgets. On the way back store_to_settings
 * takes the chosen mode into the working copy, do_write_device writes it to the bus, and
 * apply_settings returns it to the device's settings. The sliders stand outside that cycle: their
 * positions, 0 to 254, feed the edits and are what the two send buttons put on the bus.
 */
#include "configurator/pages/colour_gear/multichannel_dimmer/two_channel_subpage.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QVBoxLayout>

#include <algorithm>
#include <utility>

#include "configurator/pages/framework/composite_page.h"

#include <cmath>
#include <cstdio>

#include "configurator/dali/dali_utilities.h"
#include "configurator/io/gear_bank_transfer.h"
#include "configurator/model/dali_device.h"
#include "configurator/model/frames.h"
#include "configurator/model/memory_bank.h"
#include "configurator/pages/framework/bus_action.h"
#include "configurator/sending/device_send.h"
#include "configurator/ui/controls.h"
#include "configurator/ui/dialog_template.h"

namespace direct_level {

QString log_text(int position)
{
    const double percent = dali_utilities::DALI::arc_power_to_percent(static_cast<uint8_t>(position));
    char text[32];
    // The curve is so flat at its low end that two decimals would not tell neighbours apart:
    // levels 1 and 2 are 0.100 and 0.103 percent, and both would read "0.10".
    std::snprintf(text, sizeof text, percent < 2.0 ? "%.3f" : "%.2f", percent);
    return text;
}

// Neighbouring positions lie about 0.39 apart, so one decimal is enough to tell them from each
// other: 127 gives 50.0 and 128 gives 50.4.
double linear_share(int position) { return position * 100.0 / 254.0; }

std::optional<int> position_of_share(double percent)
{
    // A percent share turned into a level position is rounded to nearest,
    // never cut off: "3.1" gives 8 (7.87), not 7, so a share shown with one
    // decimal and typed back gives its own position again.
    const double p = std::round(percent * 254.0 / 100.0);
    // The range is tested after rounding, so 100.1 (254.25) still gives 254 while 100.2 (254.51)
    // gives none. Written as a negation, the test also turns away a NaN, which fails both
    // comparisons and must not reach the cast.
    if (!(p >= 0 && p <= 254)) return std::nullopt;
    return static_cast<int>(p);
}

std::optional<int> position_of_percent_text(const QString& text)
{
    bool ok = false;
    const double x = text.trimmed().toDouble(&ok);
    // Empty or half-typed text ends here, so the callers leave their slider where it is.
    if (!ok) return std::nullopt;
    const uint8_t level = dali_utilities::DALI::percent_to_arc_power(x);
    // 255 is no level in DALI (it is MASK), so it serves here as the sign that the percent has no
    // level.
    if (level == 255) return std::nullopt;
    return level;
}

}  // namespace direct_level

// Replaces the places from left to right: "Channel %d Control (A%d)" with {2, 5} becomes "Channel
// 2 Control (A5)".
QString numbered_page_text(int id, const wchar_t* fallback, std::initializer_list<int> numbers)
{
    std::wstring text = page_text(id, fallback);
    size_t from = 0;
    for (int n : numbers) {
        const size_t at = text.find(L"%d", from);
        // A text with fewer places than numbers simply drops the numbers left over; places beyond
        // the last number stay in the text as they are.
        if (at == std::wstring::npos) break;
        const std::wstring digits = std::to_wstring(n);
        text.replace(at, 2, digits);
        // The search goes on behind the digits just put in, so each number takes the next place of
        // the text.
        from = at + digits.size();
    }
    return QString::fromStdWString(text);
}

namespace {

constexpr int mode_control = 0;
// The validity bit that says cwww_mode was really read. While it is clear the mode group stays
// disabled, and neither store_to_settings nor do_write_device does anything with the mode.
constexpr size_t mode_bit = BaseClass0_DeviceSettings::cwww_mode_bit;
constexpr uint8_t mode_bank = 4, mode_cell = 7;

QString one_decimal(double v)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.1f", v);
    return text;
}

}  // namespace

// The lookup is kept and asked again at each use, so the page follows whichever device the host
// has at that moment. It is already called in here, through layout_for_mode, so it must work while
// the page is being built.
DALI2CHDimmersCompositePage::DALI2CHDimmersCompositePage(QWidget* parent, device_lookup device)
    : QWidget(parent), device_(std::move(device))
{
    setObjectName("two_channel_subpage");
    // Its template's id and font (Tahoma 8); the size is the composite page's.
    apply_dialog_template(this, {325, 0, 0, L"Tahoma", 8});
    // Versions are packed with one byte for each number: 0x010600 is 1.6.0 and 0x020500 is 2.5.0.
    gate.set_min_version(mode_control, 0x010600, 289);
    for (int type : {269, 303, 309, 310, 342}) gate.set_min_version(mode_control, 0x020500, type);
    // Until fetch_settings brings in real settings, the working copy holds MASK (255) for each
    // scene, which in DALI means that the gear takes no part in it.
    working.scene_levels.fill(255);

    auto* top = new QVBoxLayout(this);
    mode_box = new QGroupBox("Colour Temperature Mode", this);
    mode_box->setObjectName("mode_box");
    auto* mode_row = new QHBoxLayout(mode_box);
    independent = new QRadioButton("2 Channel Independent", mode_box);
    independent->setObjectName("independent");
    tunable_white_mode = new QRadioButton("Tunable White Mode", mode_box);
    tunable_white_mode->setObjectName("tunable_white_mode");
    mode_row->addWidget(independent);
    mode_row->addWidget(tunable_white_mode);
    // A mode the user picks is a change of the page (leaving it offers to
    // write it, rather than dropping the choice unseen). The groups keep the
    // layout of the mode the part holds until that mode is written and
    // loaded again.
    for (QRadioButton* r : {independent, tunable_white_mode})
        connect(r, &QRadioButton::clicked, this, [this] { modified = true; });
    top->addWidget(mode_box);

    intensity_box = new QGroupBox("Set Intensity", this);
    intensity_box->setObjectName("intensity_box");
    auto* intensity_row = new QHBoxLayout(intensity_box);
    intensity_slider = new CEnhancedSliderCtrl(Qt::Horizontal, intensity_box);
    intensity_slider->setObjectName("intensity_slider");
    // The position is sent unchanged as the level, so the range stops at 254 and leaves out 255,
    // which is MASK.
    intensity_slider->setRange(0, 254);
    intensity_edit = new QLineEdit(intensity_box);
    intensity_edit->setObjectName("intensity_edit");
    set_intensity = new QPushButton(QString::fromUtf8("Übernehmen"), intensity_box);
    set_intensity->setObjectName("set_intensity");
    intensity_row->addWidget(intensity_slider, 1);
    intensity_row->addWidget(intensity_edit);
    auto* intensity_unit = new QLabel("%", intensity_box);
    intensity_row->addWidget(intensity_unit);
    intensity_row->addWidget(set_intensity);
    top->addWidget(intensity_box);

    colour_box = new QGroupBox("Set Colour Temp", this);
    colour_box->setObjectName("colour_box");
    auto* colour_row = new QHBoxLayout(colour_box);
    channel1_label = new QLabel("Channel 1", colour_box);
    channel2_label = new QLabel("Channel 2", colour_box);
    channel1_edit = new QLineEdit(colour_box);
    channel1_edit->setObjectName("channel1_edit");
    colour_slider = new CEnhancedSliderCtrl(Qt::Horizontal, colour_box);
    colour_slider->setObjectName("colour_slider");
    // One position has two readings here: channel 2's level on the DALI curve in independent mode,
    // and channel 2's linear share in tunable white. tunable_white() decides which one the edits
    // show and accept.
    colour_slider->setRange(0, 254);
    colour_edit = new QLineEdit(colour_box);
    colour_edit->setObjectName("colour_edit");
    set_colour = new QPushButton(QString::fromUtf8("Übernehmen"), colour_box);
    set_colour->setObjectName("set_colour");
    channel1_unit = new QLabel("%", colour_box);
    channel1_unit->setObjectName("channel1_unit");
    channel2_unit = new QLabel("%", colour_box);
    channel2_unit->setObjectName("channel2_unit");
    colour_row->addWidget(channel1_label);
    colour_row->addWidget(channel1_edit);
    // In tunable white the slider starts 10 px after channel 1's "%"; in
    // independent mode those controls are hidden and it starts where the
    // intensity slider does. Channel 2's caption keeps its room when hidden,
    // so that the slider's right edge stays.
    auto* slider_cell = new QHBoxLayout;
    slider_cell->setSpacing(10);
    slider_cell->addWidget(channel1_unit);
    slider_cell->addWidget(colour_slider, 1);
    colour_row->addLayout(slider_cell, 1);
    QSizePolicy keep_room = channel2_label->sizePolicy();
    keep_room.setRetainSizeWhenHidden(true);
    channel2_label->setSizePolicy(keep_room);
    colour_row->addWidget(channel2_label);
    colour_row->addWidget(colour_edit);
    colour_row->addWidget(channel2_unit);
    colour_row->addWidget(set_colour);
    top->addWidget(colour_box);
    top->addStretch(1);
    // The dialog item ids of the controls.
    const std::pair<QWidget*, int> ids[] = {
        {mode_box, 1961},       {independent, 1959},     {tunable_white_mode, 1960}, {intensity_box, 1963},
        {intensity_slider, 1238}, {intensity_edit, 1111}, {intensity_unit, 1958},     {set_intensity, 1261},
        {colour_box, 1962},     {channel1_label, 1974},  {channel2_label, 1975},     {channel1_edit, 1112},
        {channel1_unit, 1964},  {colour_slider, 1237},   {colour_edit, 1973},        {channel2_unit, 1957},
        {set_colour, 1260}};
    for (const auto& [widget, id] : ids) widget->setProperty("dlg_item_id", id);

    // A slider rewrites only its own edits: a level typed into the other
    // group stays as the user wrote it.
    connect(intensity_slider, &QSlider::valueChanged, this, [this] { show_intensity_text(); });
    connect(colour_slider, &QSlider::valueChanged, this, [this] { show_colour_texts(); });
    connect(intensity_edit, &QLineEdit::textEdited, this, [this](const QString& t) {
        if (const std::optional<int> p = direct_level::position_of_percent_text(t)) {
            // Without the block, valueChanged would run show_intensity_text and replace the text
            // while the user is still typing it. setText raises no textEdited, so the opposite
            // direction cannot loop either.
            const QSignalBlocker block(intensity_slider);
            intensity_slider->setValue(*p);
        }
    });
    connect(colour_edit, &QLineEdit::textEdited, this, [this](const QString& t) {
        if (updating_edits) return;
        bool ok = false;
        const double x = t.trimmed().toDouble(&ok);
        if (!ok) return;
        const QSignalBlocker block(colour_slider);
        if (tunable_white()) {
            if (const std::optional<int> p = direct_level::position_of_share(x)) colour_slider->setValue(*p);
            updating_edits = true;
            // The two shares add up to 100. The partner is worked out from the typed number, not
            // from the slider: 30 puts the slider at 76 (76.2) and shows "70.0", whereas going by
            // position 76 (29.92) would show "70.1".
            channel1_edit->setText(one_decimal(100 - x));
            updating_edits = false;
        } else if (const std::optional<int> p = direct_level::position_of_percent_text(t)) {
            // In independent mode the text is a percent on the DALI curve, as in the intensity
            // edit, and channel 1's edit is hidden, so there is no partner to update.
            colour_slider->setValue(*p);
        }
    });
    connect(channel1_edit, &QLineEdit::textEdited, this, [this](const QString& t) {
        // Channel 1's share exists in tunable white only; in independent mode its edit is hidden.
        if (updating_edits || !tunable_white()) return;
        bool ok = false;
        const double x = t.trimmed().toDouble(&ok);
        if (!ok) return;
        const QSignalBlocker block(colour_slider);
        // The slider holds channel 2's share, so channel 1's text is turned round first: 70 leaves
        // 30, which is position 76.
        if (const std::optional<int> p = direct_level::position_of_share(100 - x)) colour_slider->setValue(*p);
        updating_edits = true;
        colour_edit->setText(one_decimal(100 - x));
        updating_edits = false;
    });
    // Both buttons send the slider's position, not the text. If an edit holds text that gives no
    // position, the last position that was reached is sent.
    connect(set_intensity, &QPushButton::clicked, this, [this] { send_level(1, intensity_slider->value()); });
    connect(set_colour, &QPushButton::clicked, this, [this] { send_level(2, colour_slider->value()); });
    // Comes last because it hides, shows and titles widgets made above. The sliders have not moved
    // yet and so have raised no valueChanged, which is why the texts are then filled in by hand.
    layout_for_mode(false);
    show_slider_texts();
}

// Null without a device, or when its settings are of another kind; callers must test for it. The
// pointer owns nothing, and the shared_ptr to the device ends with this call, so use it at once
// and do not store it.
BaseClass0_DeviceSettings* DALI2CHDimmersCompositePage::device_settings() const
{
    const std::shared_ptr<CDALIDevice> device = device_ ? device_() : nullptr;
    return device ? dynamic_cast<BaseClass0_DeviceSettings*>(device->settings.get()) : nullptr;
}

bool DALI2CHDimmersCompositePage::is_channel_one() const
{
    const std::shared_ptr<CDALIDevice> device = device_ ? device_() : nullptr;
    return device && device->part_index() == 1;
}

bool DALI2CHDimmersCompositePage::tunable_white() const { return working.cwww_mode != 0; }

// Looks at the first two parts in either order, going by part_index and not by place in the list.
// A channel without a part gives null: send_level then sends nothing, and layout_for_mode leaves
// the address out of the title.
device_ptr DALI2CHDimmersCompositePage::part_of_channel(int channel) const
{
    const std::shared_ptr<CDALIDevice> device = device_ ? device_() : nullptr;
    if (!device) return nullptr;
    const std::vector<device_ptr> parts = device->get_all_device_parts();
    if (!parts.empty() && parts[0]->part_index() == channel) return parts[0];
    if (parts.size() >= 2 && parts[1]->part_index() == channel) return parts[1];
    return nullptr;
}

// Reads the mode into the device's settings, not into the working copy; on_after_read copies it
// over afterwards. True also covers the cases with nothing to read: other settings, firmware too
// old, the channel-2 part, or a mode already known.
bool DALI2CHDimmersCompositePage::do_read_device()
{
    const std::shared_ptr<CDALIDevice> device = device_ ? device_() : nullptr;
    if (!device) return false;
    auto* s = dynamic_cast<BaseClass0_DeviceSettings*>(device->settings.get());
    // The gate answers for the version it was given last, so it has to be told this device's
    // version before it is asked.
    gate.set_device_version(firmware_version_gate::device_version(*device), device->type);
    if (!s || !gate.is_control_supported(mode_control, device->type) || device->part_index() != 1 ||
        s->validity.test(mode_bit))
        return true;
    const std::optional<uint8_t> address = bank_read_address_byte(*device);
    if (!address) return true;
    DALIMemoryBank image(mode_bank);
    const bank_read_status status =
        read_memory_bank_ranges_clipped(*device, image, *address, {mode_bank, mode_cell, 1}, false);
    // A mode read that failed leaves bit 9 clear (the mode group stays
    // disabled and nothing is written for it) and is reported as a failed
    // read, since a read that did not get all the page reads is no success:
    // the page then shows the read as failed and offers no Write, though
    // the other values were read.
    if (!status.ok) return false;
    // A successful read that still left the cell without a value counts as 0, which is the
    // independent mode.
    s->cwww_mode = image[mode_cell].value_or(0);
    s->validity.set(mode_bit);
    return true;
}

// Writes the mode of the working copy, so store_to_settings has to run first. A mode that was
// never read is not written, and that counts as success.
bool DALI2CHDimmersCompositePage::do_write_device()
{
    const std::shared_ptr<CDALIDevice> device = device_ ? device_() : nullptr;
    if (!device) return false;
    if (!working.validity.test(mode_bit)) return true;
    DALIMemoryBank image(mode_bank);
    image[mode_cell] = working.cwww_mode;
    return dali_utilities::DALI::write_memory_bank_range(*device, image, mode_cell, 1, true);
}

bool DALI2CHDimmersCompositePage::store_to_settings()
{
    // The channel-2 part, or a mode not read, has nothing of this page to
    // store, and the host then writes nothing.
    if (!is_channel_one() || !working.validity.test(mode_bit)) return false;
    // From here on tunable_white() answers for the newly chosen mode, while the groups keep their
    // layout until apply_settings loads the page again.
    working.cwww_mode = tunable_white_mode->isChecked() ? 1 : 0;
    return true;
}

void DALI2CHDimmersCompositePage::disable_controls()
{
    // Disabling a group disables the controls inside it as well, so the three boxes are enough.
    for (QWidget* w : {static_cast<QWidget*>(mode_box), static_cast<QWidget*>(intensity_box),
                       static_cast<QWidget*>(colour_box)})
        w->setEnabled(false);
}

void DALI2CHDimmersCompositePage::enable_controls()
{
    for (QWidget* w : {static_cast<QWidget*>(mode_box), static_cast<QWidget*>(intensity_box),
                       static_cast<QWidget*>(colour_box)})
        w->setEnabled(true);
}

// Depends on the device type and firmware alone, through the same gate as the mode, because the
// mode is the only value this page reads or writes itself. The part index plays no role, so both
// channels' parts get the same answer.
int DALI2CHDimmersCompositePage::get_bus_update_buttons()
{
    const std::shared_ptr<CDALIDevice> device = device_ ? device_() : nullptr;
    if (!device) return 2;
    gate.set_device_version(firmware_version_gate::device_version(*device), device->type);
    return gate.is_control_supported(mode_control, device->type) ? 3 : 0;
}

// Overwrites the working copy, and with it a stored mode not yet written. Without suitable
// settings the copy keeps its old content, but the page still counts as unmodified.
void DALI2CHDimmersCompositePage::fetch_settings()
{
    if (BaseClass0_DeviceSettings* s = device_settings(); s && s != &working) {
        working = *s;
    }
    modified = false;
}

void DALI2CHDimmersCompositePage::apply_settings()
{
    // The whole copy goes back, not just the mode, so it must have been fetched from this same
    // device; otherwise another device's values would land in its settings.
    if (BaseClass0_DeviceSettings* s = device_settings(); s && s != &working) {
        *s = working;
    }
    modified = false;
    // The reload makes the groups take the layout of the mode now held in the settings.
    load_from_settings();
}

// Takes the mode from the device's settings, while the slider texts go by the working copy. The
// two agree once fetch_settings or apply_settings has run for this device.
void DALI2CHDimmersCompositePage::load_from_settings()
{
    const std::shared_ptr<CDALIDevice> device = device_ ? device_() : nullptr;
    if (!device) return;
    gate.set_device_version(firmware_version_gate::device_version(*device), device->type);
    const BaseClass0_DeviceSettings* s = device_settings();
    const auto hide_all = [this] {
        mode_box->hide();
        intensity_box->hide();
        colour_box->hide();
    };
    if (!s) return hide_all();
    show_slider_texts();
    if (!gate.is_control_supported(mode_control, device->type)) return hide_all();
    const std::vector<device_ptr> parts = device->get_all_device_parts();
    // With both parts present both level groups show; with one part only the group of its channel
    // does. For another number of parts the groups keep the visibility they had.
    if (parts.size() == 2) {
        intensity_box->show();
        colour_box->show();
    } else if (parts.size() == 1) {
        const bool first = parts[0]->part_index() == 1;
        intensity_box->setVisible(first);
        colour_box->setVisible(!first);
    }
    // This overrides the visibility set just above: the channel-2 part shows no group at all,
    // since the controls of both channels sit on the page of the channel-1 part.
    if (device->part_index() != 1) return hide_all();
    mode_box->show();
    // An auto-exclusive radio button that is checked refuses to be unchecked, so exclusivity is
    // lifted while both are cleared. A mode that was not read then shows neither choice instead of
    // the one left from before.
    independent->setAutoExclusive(false);
    tunable_white_mode->setAutoExclusive(false);
    independent->setChecked(false);
    tunable_white_mode->setChecked(false);
    independent->setAutoExclusive(true);
    tunable_white_mode->setAutoExclusive(true);
    if (s->validity.test(mode_bit)) {
        mode_box->setEnabled(true);
        (s->cwww_mode ? tunable_white_mode : independent)->setChecked(true);
        layout_for_mode(s->cwww_mode != 0);
    } else {
        // Only the mode group is disabled; this branch leaves the level groups alone, as sending a
        // direct level does not need the mode.
        mode_box->setEnabled(false);
        layout_for_mode(false);
    }
}

// Changes titles and visibility only. Slider positions and edit texts stay, so a caller that
// changes the mode has to refresh the texts itself.
void DALI2CHDimmersCompositePage::layout_for_mode(bool tunable)
{
    // The captions name the addresses of the parts only while the device
    // has one or two parts.
    const size_t part_count = [this] {
        const std::shared_ptr<CDALIDevice> device = device_ ? device_() : nullptr;
        return device ? device->get_all_device_parts().size() : 0;
    }();
    const bool named = part_count == 1 || part_count == 2;
    const device_ptr one = named ? part_of_channel(1) : nullptr, two = named ? part_of_channel(2) : nullptr;
    const auto address_of = [](const device_ptr& p) -> std::optional<int> {
        // DALI short addresses run from 0 to 63; anything higher is treated as no address, and the
        // title without "(A…)" is used.
        if (!p || p->short_address > 63) return std::nullopt;
        return p->short_address;
    };
    const std::optional<int> a1 = address_of(one), a2 = address_of(two);
    for (QWidget* w : {static_cast<QWidget*>(channel1_label), static_cast<QWidget*>(channel1_edit),
                       static_cast<QWidget*>(channel1_unit), static_cast<QWidget*>(channel2_label)})
        w->setVisible(tunable);
    if (tunable) {
        colour_box->setTitle(a2 ? numbered_page_text(799, L"Colour Temp Control (A%d)", {*a2})
                                : numbered_page_text(768, L"Colour Temp Control", {}));
        intensity_box->setTitle(a1 ? numbered_page_text(800, L"Intensity Control (A%d)", {*a1})
                                   : numbered_page_text(769, L"Intensity Control", {}));
    } else {
        // Text 801 takes the channel first and the address second: {1, 4} with the fallback gives
        // "Channel 1 Control (A4)".
        intensity_box->setTitle(a1 ? numbered_page_text(801, L"Channel %d Control (A%d)", {1, *a1})
                                   : numbered_page_text(770, L"Channel %d Control", {1}));
        colour_box->setTitle(a2 ? numbered_page_text(801, L"Channel %d Control (A%d)", {2, *a2})
                                : numbered_page_text(770, L"Channel %d Control", {2}));
    }
}

// Needed whenever the mode may have changed without a slider moving, as valueChanged then stays
// silent: position 127 reads "50.0" in tunable white but about "3.12" on the DALI curve.
void DALI2CHDimmersCompositePage::show_slider_texts()
{
    show_intensity_text();
    show_colour_texts();
}

void DALI2CHDimmersCompositePage::show_intensity_text()
{
    updating_edits = true;
    intensity_edit->setText(direct_level::log_text(intensity_slider->value()));
    updating_edits = false;
}

void DALI2CHDimmersCompositePage::show_colour_texts()
{
    updating_edits = true;
    if (tunable_white()) {
        // Position 64 is a share of 25.2, so channel 1 shows "74.8" and channel 2 "25.2".
        const double s = direct_level::linear_share(colour_slider->value());
        channel1_edit->setText(one_decimal(100 - s));
        colour_edit->setText(one_decimal(s));
    } else {
        colour_edit->setText(direct_level::log_text(colour_slider->value()));
    }
    updating_edits = false;
}

// Does nothing when the channel has no part. The handler for the outcome is empty, so the page
// shows no sign of whether the frame went out.
void DALI2CHDimmersCompositePage::send_level(int channel, int level)
{
    const device_ptr part = part_of_channel(channel);
    if (!part) return;
    // A bus action rather than a send from the user-interface thread: it
    // waits for the bus's I/O token, so that the frame never falls between
    // the frames of another sequence running on the bus.
    post_bus_action<int>(
        this, bus_action::on(*part, "Direct arc power"),
        [part, level](bus_action_progress&) {
            // The level fills the low byte, so 127 makes 0xFA7F; the mask keeps it out of the high
            // byte, whose clear lowest bit marks direct arc power in DALI. The action holds its
            // own shared_ptr to the part, which keeps the part alive until the frame is sent.
            return part->send_frame(dali16_bit_frame(static_cast<uint16_t>(0xFA00 | (level & 0xFF)), false));
        },
        [](bus_action_outcome<int>) {});
}

void install_two_channel_subpage()
{
    composite_subpage_entry entry;
    entry.kind = composite_kind::two_channel;
    entry.serves = [](const CDALIDevice& device) {
        // The same six types are given a minimum version by the page's constructor, so a new type
        // has to be added in both places.
        static constexpr int types[] = {269, 289, 303, 309, 310, 342};
        if (std::find(std::begin(types), std::end(types), device.type) == std::end(types)) return false;
        // Parts of another kind of settings get the page too; it then
        // shows none of its groups.
        return !device.is_multichannel_composite();
    };
    entry.make = [](DALICompositePage& host, QWidget* parent) -> QWidget* {
        // The lookup refers to the host by reference, so the page must not outlive it.
        return new DALI2CHDimmersCompositePage(parent, [&host] { return host.get_device(); });
    };
    register_composite_subpage(std::move(entry));
}
