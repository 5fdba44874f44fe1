/*
 * Shows and edits one channel of a multi-channel LED dimmer on top of the shared gear-levels page.
 * A read fills the settings object of the device, which is then copied into page_copy, and the
 * controls are filled from that copy. A write goes the other way, from the controls into page_copy
 * and on to the channel, and reaches the device's settings after success alone. Until then those
 * settings are the known side of the write, whose validity bits decide what is sent. ratio_mode,
 * variant_code and the "No dimensions" tick decide how levels are worded and how typed scene
 * entries are parsed.
 */
#include "configurator/pages/generic/led_dimmer_page.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>
#include <QVBoxLayout>

#include <stdexcept>
#include <typeinfo>

#include "configurator/ui/controls.h"
#include "configurator/ui/dialog_template.h"
#include "configurator/dali/dali_utilities.h"
#include "configurator/model/dali_device.h"
#include "configurator/model/dali_network.h"
#include "configurator/pages/device_info/gear_levels.h"
#include "configurator/pages/framework/page_host.h"
#include "configurator/pages/framework/property_view.h"
#include "configurator/sending/device_send.h"
#include "configurator/settings/class0_gear_settings.h"
#include "configurator/ui/message_boxes.h"
#include "configurator/ui/picture_control.h"

namespace {

using namespace gear_levels;
using DALI = dali_utilities::DALI;
using settings_t = MultiChannelDimmer_DeviceSettings;

constexpr int led_dimmer_kind = 35;
constexpr int led_dimmer_template = 329;
constexpr int progress_steps_read = 27;
constexpr int progress_steps_write = 30;

// The image of bank 0 beside those of bank 3 and the configuration bank.
constexpr uint32_t bank0_known = 0x800;
constexpr uint8_t operating_variant_cell = 4;  // of the configuration bank
// Channel 1 uses bits 0 and 1, channel 4 bits 6 and 7; positions are stored from 0 and counted
// from 1 by channel_position.
constexpr uint8_t channel_position_cell = 7;   // two bits per channel

constexpr uint32_t plain_gear_bits = 0x1FE;

QString q(const std::wstring& text) { return QString::fromStdWString(text); }

// Brings the settings into the form the shared rows work with.
gear_level_values values_of(const settings_t& s)
{
    gear_level_values v;
    // Bits 1 to 8 keep their numbers; the dimmer's own bits, such as the one for the thresholds,
    // do not reach the shared rows.
    for (unsigned b = 1; b <= 8; ++b)
        if (s.validity.test(b)) v.valid |= 1u << b;
    v.take_levels(s);
    return v;
}

// The default image of a bank the channel was not read from: cells not
// named hold 0.
std::vector<uint8_t> default_image(size_t cells, std::initializer_list<std::pair<size_t, uint8_t>> named)
{
    // Each named cell must be below the cell count, as the assignment does not check the index.
    std::vector<uint8_t> image(cells, 0);
    for (const auto& [cell, value] : named) image[cell] = value;
    return image;
}

std::optional<uint8_t> operating_variant(const settings_t& s)
{
    // The size is tested besides the flag: an image can be marked as known and still end before
    // this cell when the bank is short.
    if (!(*s.image_flags & led_dimmer::configuration_known) || s.channel_config_image->size() <= operating_variant_cell)
        return std::nullopt;
    return (*s.channel_config_image)[operating_variant_cell];
}

}  // namespace

LEDDimmerPage::LEDDimmerPage(QWidget* parent) : gear_levels_page(parent)
{
    setObjectName("led_dimmer_page");
    apply_dialog_template(this, {led_dimmer_template, 467, 410, L"Tahoma", 8});
    let_fade_rate_reach_zero();
    device_picture = new CPictureCtrl(this);
    device_picture->setObjectName("device_picture");
    device_picture->setFixedSize(96, 96);
    device_picture->set_picture(placeholder_picture);
    // Under the identity header, above the shared rows.
    page_layout()->insertWidget(1, device_picture, 0, Qt::AlignLeft);
    // The dialog's own caption, until a refresh captions the box by the
    // channel's mode.
    set_level_box->setTitle("Set Colour Temp");
    // Appends its rows to the layout, so the stretch has to follow it to stay below them.
    build_rows();
    page_layout()->addStretch(1);
    // Comes last because an id is put on an existing control; one that is still null would be
    // passed over silently.
    set_dialog_ids();
}

// The ids of dialog 329 on the controls the page has.
void LEDDimmerPage::set_dialog_ids()
{
    const auto id = [](QWidget* w, int value) {
        if (w) w->setProperty("dlg_item_id", value);
    };
    set_shared_dialog_ids();
    id(no_dimensions, 1580);
    id(thresholds_box, 1576);
    // Slider and edit ids alternate while captions and units run on their own: for k = 2 the
    // caption is 1574, the slider 1568, the edit 1569 and the unit 1935.
    for (int k = 0; k < 4; ++k) {
        id(threshold_captions_[size_t(k)], 1572 + k);
        id(threshold_sliders[size_t(k)], 1564 + 2 * k);
        id(threshold_edits[size_t(k)], 1565 + 2 * k);
        id(threshold_units[size_t(k)], 1933 + k);
    }
    id(thresholds_no_dimensions, 1581);
    id(broadcast_disable, 1801);
    id(device_picture, 1205);
}

LEDDimmerPage::~LEDDimmerPage() = default;

void LEDDimmerPage::build_rows()
{
    QVBoxLayout* top = page_layout();
    no_dimensions = new QCheckBox("No dimensions", this);
    no_dimensions->setObjectName("no_dimensions");
    // clicked is emitted for the user's click but not for setChecked. With toggled, the tick set
    // by refresh_page would run the conversion over the scene texts and overwrite the remembered
    // choice.
    connect(no_dimensions, &QCheckBox::clicked, this, [this] { on_no_dimensions(); });
    top->addWidget(no_dimensions);

    thresholds_box = new QGroupBox("Thresholds", this);
    thresholds_box->setObjectName("thresholds_box");
    auto* grid = new QGridLayout(thresholds_box);
    static constexpr const char* captions[] = {"Up Switch-On Threshold", "Up Switch-Off Threshold",
                                               "Down Switch-On Threshold", "Down Switch-Off Threshold"};
    for (size_t k = 0; k < 4; ++k) {
        auto* slider = new CEnhancedSliderCtrl(Qt::Horizontal, thresholds_box);
        slider->setObjectName(QString("threshold_slider_%1").arg(k));
        slider->setRange(0, 255);
        auto* edit = new QLineEdit(thresholds_box);
        edit->setObjectName(QString("threshold_edit_%1").arg(k));
        // A threshold is changed by its slider; the edit just shows the position as text.
        edit->setReadOnly(true);
        auto* unit = new QLabel("%", thresholds_box);
        const int row = static_cast<int>(k);
        threshold_captions_[k] = new QLabel(captions[k], thresholds_box);
        grid->addWidget(threshold_captions_[k], row, 0);
        grid->addWidget(slider, row, 1);
        grid->addWidget(edit, row, 2);
        grid->addWidget(unit, row, 3);
        // setValue in refresh_page emits this signal as well. loading_ then keeps a mere refresh
        // from marking the page as modified, while the text still follows the slider.
        connect(slider, &QSlider::valueChanged, this, [this, k] {
            update_threshold_text(k);
            if (!loading_) modified = 1;
        });
        threshold_sliders[k] = slider;
        threshold_edits[k] = edit;
        threshold_units[k] = unit;
    }
    thresholds_no_dimensions = new QCheckBox("No dimensions", thresholds_box);
    thresholds_no_dimensions->setObjectName("thresholds_no_dimensions");
    grid->addWidget(thresholds_no_dimensions, 4, 0);
    // Changes the notation of the four texts alone; the slider positions stay, so the page does
    // not become modified.
    connect(thresholds_no_dimensions, &QCheckBox::clicked, this, [this] {
        for (size_t k = 0; k < 4; ++k) update_threshold_text(k);
    });
    // Stays hidden until refresh_page finds a dimmer whose operating variant shows thresholds.
    thresholds_box->hide();
    top->addWidget(thresholds_box);

    broadcast_disable = new QCheckBox("Disable Broadcast  for Arc and Config Commands", this);
    broadcast_disable->setObjectName("broadcast_disable");
    // Relies on clicked too: the setChecked of a refresh must not count as an edit.
    connect(broadcast_disable, &QCheckBox::clicked, this, [this] { modified = 1; });
    top->addWidget(broadcast_disable);
}

// ---- settings ----

MultiChannelDimmer_DeviceSettings& LEDDimmerPage::dimmer_settings() const
{
    // Converts nothing, unlike get_dimmer_settings: plain gear settings make it throw. The
    // returned reference does not keep its object alive; it holds as long as the device keeps
    // these settings.
    const std::shared_ptr<CDALIDevice> device = get_device();
    if (!device) throw std::runtime_error("missing selected device");
    auto* settings = dynamic_cast<settings_t*>(device->settings.get());
    if (!settings) throw std::runtime_error("missing device settings");
    return *settings;
}

MultiChannelDimmer_DeviceSettings& LEDDimmerPage::get_dimmer_settings()
{
    const std::shared_ptr<CDALIDevice> device = get_device();
    if (!device) throw std::runtime_error("missing selected device");
    // Settings of the right type are returned as they are, so repeated calls do not lose values
    // already read.
    if (auto* settings = dynamic_cast<settings_t*>(device->settings.get())) return *settings;
    auto* plain = dynamic_cast<BaseClass0_DeviceSettings*>(device->settings.get());
    if (!plain) throw std::runtime_error("missing device settings");
    // A channel the tree made as plain gear: its plain values go over.
    auto taken = std::make_shared<settings_t>(*plain);
    // The device lets go of its former settings object here, so a reference taken from it earlier
    // must not be used any more.
    device->settings = taken;
    return *taken;
}

// ---- read ----

void LEDDimmerPage::read_device()
{
    set_progress_steps(progress_steps_read);
    try {
        // Called for its conversion, the result is not needed: do_read_device uses
        // dimmer_settings, which throws for settings still in the plain form.
        get_dimmer_settings();
    } catch (const std::runtime_error&) {
        operation_result = 0;
        disable_controls();
        offer_bus_write(this, false);
        app_message_box(page_text(448, L"Read device failed!"), MB_OK | MB_ICONERROR, 0, this);
        return;
    }
    BaseDevicePage::read_device();
    // The page may be closing by the time the base read returns; its controls are then left alone
    // and no box is shown.
    if (closing()) return;
    if (operation_result != 0 && get_device()) {
        if (!status_text.empty()) app_message_box(status_text, MB_OK, 0, this);
        try {
            settings_t& settings = dimmer_settings();
            uint32_t groups = 0;
            // Compares the 16 DALI group bits with those the tree was built from. A difference
            // means the channel sits under the wrong group folders, so the tree is built anew.
            if (settings.get_groups(groups) && groups != (get_tree_group_mask() & 0xFFFF)) rebuild_device_tree(0);
            // Looked up again, so that the copy does not depend on the reference above outliving
            // the rebuild of the tree. Without a usable selection this throws and the read ends as
            // failed.
            page_copy = dimmer_settings();
        } catch (const std::runtime_error&) {
            operation_result = 0;
        }
    }
    // Tested a second time because the block above can turn a successful read into a failed one.
    if (operation_result != 0) {
        enable_controls();
        offer_bus_write(this, true);
    } else {
        disable_controls();
        offer_bus_write(this, false);
        app_message_box(status_text.empty() ? page_text(448, L"Read device failed!") : status_text,
                        MB_OK | MB_ICONERROR, 0, this);
    }
    // Reached after success and failure alike; the early returns above leave the flag as it was.
    modified = 0;
}

int LEDDimmerPage::do_read_device()
{
    if (!get_network()) throw DCException(-1001);
    // Offline counts as success without bus traffic: the settings stay as they are and read_device
    // copies them to the page.
    if (is_offline()) return 1;
    CDALIDevice& device = get_device_or_throw();
    settings_t& s = dimmer_settings();
    // The read's progress is the page's own bar, advanced by each step of
    // the read below (the base read's included), for the whole read.
    const led_dimmer::progress_step step = [this] { advance(); };
    // Values filled without a read count for nothing once the channel is
    // read: every validity bit goes, the mark with them. The power at 100 %
    // keeps its value and counts as known again once the read brings the
    // scene levels and the minimum level.
    if (s.filled_without_read()) s.validity.reset();
    step();
    // The identification is marked valid when the base read succeeds and at least one of the two
    // lowest bits of variant_word is set. A failure here does not end the read; the channel's
    // values are still asked for.
    if (BaseDevicePage::do_read_device() != 0 && (device.variant_word & 0x3) != 0)
        s.set_valid_flags(identification_valid);
    firmware_gate.set_device_version(firmware_version_gate::device_version(device), device.type);
    // Works directly on the device's settings. After a failed read their validity bits may
    // therefore be cleared, while page_copy keeps its former state because read_device does not
    // copy then.
    return led_dimmer::read_channel(device, s, step);
}

void LEDDimmerPage::on_read_skipped()
{
    const std::shared_ptr<CDALIDevice> device = get_device();
    if (!device) return;
    settings_t& s = get_dimmer_settings();
    firmware_gate.set_device_version(firmware_version_gate::device_version(*device), device->type);
    // Fills a value whose validity bit is clear and sets the bit. Values known from an earlier
    // read are kept, and a second call changes nothing.
    const auto take = [&](unsigned bit, auto&& fill) {
        if (s.validity.test(bit)) return;
        fill();
        s.set_valid_flags(1u << bit);
    };
    take(1, [&] {
        uint32_t mask = 0;
        s.groups = static_cast<uint16_t>(s.get_groups(mask) ? mask : device->groups);
    });
    take(2, [&] { s.scene_levels = device->scene_levels; });
    take(3, [&] { s.max_level = device->max_level; });
    take(4, [&] { s.min_level = device->min_level; });
    // The device holds these two under numbers: level3 supplies the power-on level and level2 the
    // system-failure level. Exchanging them would swap the two rows on the page.
    take(5, [&] { s.power_on_level = device->level3; });
    take(6, [&] { s.system_failure_level = device->level2; });
    take(7, [&] { s.fade_time = device->fade_time; });
    take(8, [&] { s.fade_rate = device->fade_rate; });
    // Gear without device type 7 does not get the bit here; with the bit clear, the threshold
    // controls stay disabled.
    if (device->supports_device_type(7)) take(led_dimmer::thresholds_bit, [&] { s.switching_thresholds.fill(0xFF); });
    // Set even if nothing had to be filled. The next read on the bus then drops all validity bits,
    // including those of values that were really read before.
    s.validity.set(settings_t::filled_without_read_bit);
    // A known image is left alone. In the default image cell 12 holds 5, which makes bank 5 the
    // configuration bank, and its 14 cells are enough for the size tests on cell 12.
    if (!(*s.image_flags & led_dimmer::bank3_known)) {
        *s.bank3_image = default_image(14, {{0, 0x0D}, {2, 0xFF}, {8, 0x10}, {12, 0x05}, {13, 0x06}});
        *s.image_flags |= led_dimmer::bank3_known;
    }
    if (!(*s.image_flags & bank0_known)) {
        *s.extra_image_a = default_image(17, {{0, 0x10}, {2, 0xFF}, {4, 0x10}});
        *s.image_flags |= bank0_known;
    }
    if (!(*s.image_flags & led_dimmer::configuration_known)) {
        // Cell 7 holds 0xE4, binary 11 10 01 00, which gives channels 1 to 4 the positions 1 to 4.
        // Cells 4 and 6 stay 0: no ratio mode, no thresholds and no channel with broadcast
        // disabled.
        std::vector<uint8_t> image = default_image(57, {{0, 0x38}, {2, 0xFF}, {7, 0xE4}});
        for (size_t c = 33; c <= 40; ++c) image[c] = 0xFF;
        *s.channel_config_image = image;
        *s.image_flags |= led_dimmer::configuration_known;
    }
    // Copied last, so that the page starts with the filled values, their validity bits and the
    // mark.
    page_copy = s;
}

// ---- the rows ----

bool LEDDimmerPage::scenes_as_levels() const { return no_dimensions->isChecked(); }

QString LEDDimmerPage::scene_text(uint8_t level) const
{
    // Ratio mode shows plain levels whatever the tick says; scene_level uses the same condition,
    // so a shown text is parsed in the notation it was written in.
    return scenes_as_levels() || ratio_mode ? QString::number(level) : gear_levels_page::scene_text(level);
}

std::optional<uint8_t> LEDDimmerPage::scene_level(const std::wstring& text) const
{
    // In ratio mode the rows show plain levels as well: read them as such.
    return led_dimmer::scene_level_from_text(text, scenes_as_levels() || ratio_mode);
}

std::wstring LEDDimmerPage::level_row_text(int position) const
{
    // Position 255 is left to the shared wording even in ratio mode, and so is each position under
    // variant code 2. Position 128 in ratio mode with variant code 0 gives "128".
    if (position != 255 && ratio_mode && variant_code != 2) return std::to_wstring(position);
    return gear_levels_page::level_row_text(position);
}

// Both texts stand for the highest arc power level, 254. The choice has to follow the tick: "254"
// parsed as a percentage would be clamped to 100.
QString LEDDimmerPage::checked_scene_entry() const { return scenes_as_levels() ? "254" : "100"; }

void LEDDimmerPage::update_threshold_text(size_t k)
{
    // The slider's range of 0 to 255 lets the position fit the byte it is cast to below.
    const int position = threshold_sliders[k]->value();
    const bool plain = thresholds_no_dimensions->isChecked();
    threshold_edits[k]->setText(plain ? QString::number(position)
                                      : q(DALI::arc_power_percent_string(static_cast<uint8_t>(position), false)));
    threshold_units[k]->setText(plain ? "" : "%");
}

void LEDDimmerPage::on_no_dimensions()
{
    const bool levels = no_dimensions->isChecked();
    // Ratio mode forces the tick, so it must not replace the user's own choice, which refresh_page
    // restores for the next channel outside ratio mode.
    if (!ratio_mode) remembered_no_dimensions_ = levels;
    for (size_t n = 0; n < 16; ++n) {
        if (!scene_boxes[n]->isChecked()) continue;
        // The tick has already changed, but the text is still in the former notation, hence the
        // negation. When the box is being ticked, an entry of 100 is parsed as a percentage, gives
        // level 254 and is shown as 254.
        const std::optional<uint8_t> level =
            led_dimmer::scene_level_from_text(scene_edits[n]->text().toStdWString(), !levels);
        // A text that is no number stays as it was typed.
        if (!level) continue;
        scene_edits[n]->setText(levels ? QString::number(*level) : gear_levels_page::scene_text(*level));
    }
    set_scene_unit_texts(levels ? "" : "%");
}

// The DALI parameter box takes its level and fade rows with it; enabling it
// again leaves each row as the refresh set it (a row without a value stays
// disabled).
void LEDDimmerPage::disable_controls()
{
    gear_levels_page::disable_controls();
    // Found by its object name; if no group box bears that name, nothing happens.
    if (auto* box = findChild<QGroupBox*>("parameters_box")) box->setEnabled(false);
    if (ratio_label) ratio_label->setEnabled(false);
    thresholds_box->setEnabled(false);
    broadcast_disable->setEnabled(false);
}

void LEDDimmerPage::enable_controls()
{
    gear_levels_page::enable_controls();
    if (auto* box = findChild<QGroupBox*>("parameters_box")) box->setEnabled(true);
    if (ratio_label) ratio_label->setEnabled(true);
    // Stays locked in ratio mode, where unticking it would label plain levels with a percent sign.
    no_dimensions->setEnabled(!ratio_mode);
    // This and the next condition look at page_copy, so a read has to copy the settings before it
    // enables the controls.
    thresholds_box->setEnabled(page_copy.validity.test(led_dimmer::thresholds_bit));
    broadcast_disable->setEnabled(*page_copy.image_flags & led_dimmer::configuration_known);
}

void LEDDimmerPage::refresh_page()
{
    BaseDevicePage::refresh_page();
    const std::shared_ptr<CDALIDevice> device = get_device();
    if (!device) return;
    // Held until all controls are filled, because setting the threshold sliders fires their change
    // signal.
    loading_ = true;
    const settings_t& s = page_copy;
    const unsigned channel = led_dimmer::channel_number(*device);
    // The dimmer's variant code is the product code its article gives (2:
    // the tunable-white pair).
    variant_code = device->is_valid(device_valid::product_code) ? device->product_code : 0;
    view = led_dimmer::view_of(channel, operating_variant(s), variant_code);
    ratio_mode = view.ratio_mode;
    // The mode and the tick must be settled before show_gear_values, since scene_text and
    // level_row_text choose the notation by them.
    if (ratio_mode) {
        no_dimensions->setEnabled(false);
        no_dimensions->setChecked(true);
    } else {
        no_dimensions->setEnabled(true);
        // Brings back the user's choice after a channel in ratio mode had forced the tick.
        no_dimensions->setChecked(remembered_no_dimensions_);
    }
    show_level_captions(view.level_captions, view.colour_caption);
    for (int r = min_row; r <= system_failure_row; ++r)
        rows[static_cast<size_t>(r)].unit->setText(ratio_mode ? "" : "%");
    // Differs from the rows above: in ratio mode with variant code 2 the rows carry no unit but
    // this field shows "%"; with another code both are empty.
    set_level_unit->setText(!ratio_mode || variant_code == 2 ? "%" : "");
    set_scene_unit_texts(no_dimensions->isChecked() ? "" : "%");
    show_gear_values(values_of(s));

    thresholds_box->setVisible(view.thresholds_shown);
    const bool thresholds = s.validity.test(led_dimmer::thresholds_bit);
    thresholds_box->setEnabled(thresholds);
    for (size_t k = 0; k < 4; ++k) {
        // Unknown thresholds leave the sliders where they stand; the disabled box tells that these
        // positions are not the channel's.
        if (thresholds) threshold_sliders[k]->setValue(s.switching_thresholds[k]);
        update_threshold_text(k);
    }
    const std::optional<bool> disabled = led_dimmer::broadcast_disabled(s, channel);
    // Without a configuration image the bit is unknown: the box is then unticked and cannot be
    // clicked.
    broadcast_disable->setEnabled(disabled.has_value());
    broadcast_disable->setChecked(disabled.value_or(false));
    show_actual_level();
    show_device_picture();
    loading_ = false;
}

// ---- write ----

void LEDDimmerPage::write_from_controls()
{
    // Starts from the page copy, so a value that store_gear_values does not touch goes back
    // unchanged.
    gear_level_values values = values_of(page_copy);
    store_gear_values(values);
    // Levels and fades are taken over one by one; the groups and the validity bits of page_copy
    // stay as they were.
    page_copy.scene_levels = values.scene_levels;
    page_copy.max_level = values.max_level;
    page_copy.min_level = values.min_level;
    page_copy.power_on_level = values.power_on_level;
    page_copy.system_failure_level = values.system_failure_level;
    page_copy.fade_time = values.fade_time;
    page_copy.fade_rate = values.fade_rate;
    if (page_copy.validity.test(led_dimmer::thresholds_bit))
        for (size_t k = 0; k < 4; ++k) page_copy.switching_thresholds[k] = static_cast<uint8_t>(threshold_sliders[k]->value());
    // Changes this channel's bit in the copied image and has no effect while the image is unknown.
    // The write later takes the wanted state from that image.
    if (const std::shared_ptr<CDALIDevice> device = get_device())
        led_dimmer::set_broadcast_disabled(page_copy, led_dimmer::channel_number(*device), broadcast_disable->isChecked());
    write_device();
    modified = 0;
    // Shown again from the page copy: a scene the channel read back with
    // another level shows the level the channel holds, not the one typed.
    if (!closing()) refresh_page();
}

void LEDDimmerPage::bus_command(int command)
{
    gear_levels_page::bus_command(command);
    // Asks for the repaint after a read or an apply, unless the page is closing once the base has
    // handled the command.
    if ((command == page_command::read || command == page_command::apply) && !closing()) post_repaint();
}

void LEDDimmerPage::write_device()
{
    set_progress_steps(progress_steps_write);
    // do_write_device can return before it sets a new result. A mismatch left from an earlier
    // write would then overwrite a scene level below.
    last_write_ = {};
    BaseDevicePage::write_device();
    // If 200 was sent for scene 3 and the channel answers 180, entry 3 becomes 180, and the
    // refresh after the write shows that value.
    if (last_write_.mismatch_scene >= 0 && last_write_.mismatch_answer)
        page_copy.scene_levels[static_cast<size_t>(last_write_.mismatch_scene)] = *last_write_.mismatch_answer;
    if (closing()) return;
    // The device's settings take over the page's values after a successful write alone. After a
    // failure they keep their former content, even if some values had already reached the channel.
    if (operation_result != 0) {
        try {
            dimmer_settings().assign(page_copy);
        } catch (const std::runtime_error&) {
        }
        // Success can carry a message too, shown here without the error icon; a failure without a
        // text shows no box in this method.
        if (!status_text.empty()) app_message_box(status_text, MB_OK, 0, this);
    } else if (!status_text.empty()) {
        app_message_box(status_text, MB_OK | MB_ICONERROR, 0, this);
    }
}

int LEDDimmerPage::do_write_device()
{
    // Offline counts as written: write_device then stores the page's values in the device's
    // settings without any bus traffic.
    if (is_offline()) return 1;
    const std::shared_ptr<CDALIDevice> device = get_device();
    if (!device) return 0;
    // These are the settings from before the write, as page_copy is assigned to them later; their
    // validity bits decide which values are sent.
    const settings_t& known = dimmer_settings();
    const led_dimmer::progress_step step = [this] { advance(); };
    try {
        last_write_ = led_dimmer::write_channel(*device, page_copy, known, step);
    } catch (const DCException&) {
        return 0;
    }
    if (last_write_.ok) return 1;
    if (last_write_.mismatch_scene >= 0)
        status_text = page_text(203,
                                L"Szenen- Programmierung fehlgeschlagen!\n\nDieses Problem kann auch auftreten, "
                                L"wenn mehrere Geräte dieselbe DALI Adresse haben.");
    else if (last_write_.configuration_unread)
        status_text = L"The configuration of the dimmer could not be read: the broadcast setting was not written.";
    // Thresholds that could not be sent, or a failed store of the configuration cell, get here
    // without a text of their own.
    return 0;
}

// ---- the device picture ----

bool LEDDimmerPage::activate(uint32_t id, std::shared_ptr<CDALINetwork> held)
{
    // No repaint is asked for after the activation's read: the refresh
    // sets the controls, and each control repaints itself when it changes.
    const bool shown = gear_levels_page::activate(id, std::move(held));
    // Runs whatever the activation returned, as long as the page is not closing.
    if (!closing()) show_device_picture();
    return shown;
}

int LEDDimmerPage::channel_position() const
{
    const std::shared_ptr<CDALIDevice> device = get_device();
    // 0 means no device; real positions run from 1 to 4.
    if (!device) return 0;
    const unsigned channel = led_dimmer::channel_number(*device);
    // The device's own settings: the page copy may still be another
    // device's while the page is activated.
    const auto* s = dynamic_cast<const settings_t*>(device->settings.get());
    // The channel number is 1 to 4, so the shift is at most 6. With 0xE4 in the cell, channel 3
    // shifts by 4, gets 0x0E, keeps the low two bits, 2, and ends at position 3.
    if (s && (*s->image_flags & led_dimmer::configuration_known) && s->channel_config_image->size() > channel_position_cell)
        return (((*s->channel_config_image)[channel_position_cell] >> (2 * (channel - 1))) & 0x3) + 1;
    // Without the configuration cell the channel's own number serves as its position.
    return static_cast<int>(channel);
}

void LEDDimmerPage::show_device_picture()
{
    // The device-picture set chooses the dimmer's picture by its product and
    // marks the channel's position; without a picture of the device the
    // placeholder stays.
    if (!get_device() || !set_device_picture(*device_picture, channel_position(), 0))
        if (device_picture->picture_count() == 0) device_picture->set_picture(placeholder_picture);
}

// ---- registration ----

void install_led_dimmer_page()
{
    add_device_page_kind({led_dimmer_kind, led_dimmer_template,
                          [](CDALIDevice& device) {
                              // The null test must stand before typeid, which dereferences the
                              // settings. typeid compares the exact type, so neither plain gear
                              // settings nor a class derived from the dimmer's settings selects
                              // this page.
                              return device.device_class == device_class::control_gear && device.settings &&
                                     typeid(*device.settings) == typeid(MultiChannelDimmer_DeviceSettings);
                          },
                          [] { return static_cast<BaseDevicePage*>(new LEDDimmerPage); },
                          {}});
}
