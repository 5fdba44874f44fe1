/*
 * Shows and edits the operating mode, channel enables, broadcast bits and white points of a
 * multi-channel dimmer, and sends direct levels to its channels. The data are byte images of
 * memory banks with flags telling which are known, held once in the device's settings and once in
 * the page's working copy. A read fills the settings, fetch_settings copies them to the working
 * copy and load_from_settings shows them. On the way back store_to_settings puts the controls into
 * the working copy, do_write_device sends it, and apply_settings makes it the device's settings
 * and removes the parts of unused channels. The write compares both copies, so it has to come
 * before apply_settings.
 */
#include "configurator/pages/colour_gear/multichannel_dimmer/multichannel_subpage.h"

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
#include <QSlider>
#include <QSpacerItem>
#include <QVBoxLayout>

#include <algorithm>
#include <utility>

#include "configurator/dali/dali_utilities.h"
#include "configurator/io/device_commands.h"
#include "configurator/io/gear_bank_transfer.h"
#include "configurator/model/dali_device.h"
#include "configurator/model/dali_network.h"
#include "configurator/model/frames.h"
#include "configurator/model/memory_bank.h"
#include "configurator/pages/framework/bus_action.h"
#include "configurator/pages/colour_gear/multichannel_dimmer/two_channel_subpage.h"
#include "configurator/pages/device_types/dim_to_warm_table_editor.h"
#include "configurator/pages/framework/composite_page.h"
#include "configurator/settings/class0_gear_settings.h"
#include "configurator/ui/controls.h"
#include "configurator/ui/message_boxes.h"

namespace multichannel_images {

// These accessors dereference the image and flag pointers unchecked, so a settings object must
// have them allocated before it gets here.
std::vector<uint8_t>& bank3(MultiChannelDimmer_DeviceSettings& s) { return *s.bank3_image; }
std::vector<uint8_t>& config(MultiChannelDimmer_DeviceSettings& s) { return *s.channel_config_image; }
std::vector<uint8_t>& vor2ezir(MultiChannelDimmer_DeviceSettings& s) { return *s.vor2ezir_image; }
uint32_t flags(const MultiChannelDimmer_DeviceSettings& s) { return *s.image_flags; }
void set_flags(MultiChannelDimmer_DeviceSettings& s, uint32_t value) { *s.image_flags = value; }

// Gives the fallback both when the configuration bank is not known and when its image is too short
// to hold cell k, so callers need no length check of their own.
uint8_t config_byte(const MultiChannelDimmer_DeviceSettings& s, size_t k, uint8_t fallback)
{
    if (!(flags(s) & config_known) || s.channel_config_image->size() <= k) return fallback;
    return (*s.channel_config_image)[k];
}

// Fills in only the images whose known bit is missing, so that values read from the device stay.
// The defaults bit marks the result, and do_read_device looks at it to drop the flags before it
// reads.
void put_defaults(MultiChannelDimmer_DeviceSettings& s, int channels)
{
    uint32_t f = flags(s);
    if (!(f & bank3_known)) {
        // With 14 cells this image is long enough for cell 12, from which do_write_device takes
        // the number of the configuration bank.
        bank3(s) = {0x0D, 0xE5, 0, 0, 0, 0, 0, 0, 0x10, 0, 0, 0, 0x05, 0};
        f |= bank3_known | defaults;
    }
    if (!(f & config_known)) {
        std::vector<uint8_t> c{0x38, 0x12, 0, 0, 0, 0x0F, 0, 0xE4, 0, 0, 0, 0xFF};
        // The four pieces of 12, 21, 4 and 20 cells make 57.
        c.insert(c.end(), 21, 0);
        c.insert(c.end(), 4, 0xFF);
        c.insert(c.end(), 20, 0);
        // One bit for each channel, channel 1 lowest: 2 channels give 3, 4 channels give 15. The
        // clamp keeps the shift in range, so a count of 0 gives an empty mask and more than 4
        // still gives 15.
        c[enable_cell] = static_cast<uint8_t>((1u << std::clamp(channels, 0, 4)) - 1);
        config(s) = c;
        f |= config_known | defaults;
    }
    if (!(f & vor2ezir_known)) {
        vor2ezir(s) = {0x83, 0xE5, 0x00, 0x0B, 0x00, 0x00, 0xCD, 0x0C, 0x00, 0x00, 0x9A, 0x19, 0x00, 0x00, 0x85, 0x2B,
                       0x00, 0x00, 0x3D, 0x4A, 0xB8, 0x1E, 0x29, 0x5C, 0x3D, 0x4A, 0xA3, 0x70, 0x51, 0x78, 0x70, 0x7D,
                       0xEB, 0x91, 0x1E, 0x85, 0x84, 0xAB, 0x70, 0x7D, 0x8F, 0xC2, 0xA3, 0x70, 0xFF, 0xFF, 0x33, 0x33};
        f |= vor2ezir_known | defaults;
    }
    set_flags(s, f);
}

}  // namespace multichannel_images

namespace {

using namespace multichannel_images;
constexpr int vor2ezir_control = 3;

// The Vor2Ezir bank, read whole, as the image keeps it: cell 0 up to and
// including the last accessible cell that cell 0 names. Cell 0 holds the
// number of the bank's last accessible cell, so that cell is part of the
// bank: stopping before it would drop the bank's last byte.
std::vector<uint8_t> whole_image(const DALIMemoryBank& bank)
{
    std::vector<uint8_t> out;
    // Without a value in cell 0 the last cell is -1 and the image stays empty. A cell 0 of 5 gives
    // six bytes, cells 0 to 5; a cell without an answer goes in as 0, so that later cells keep
    // their index.
    const int last = bank[0].has_value() ? bank[0].value() : -1;
    for (int c = 0; c <= last && c < 255; ++c) out.push_back(bank[static_cast<size_t>(c)].value_or(0));
    return out;
}

QString numbered(int id, const wchar_t* fallback, std::initializer_list<int> numbers)
{
    return numbered_page_text(id, fallback, numbers);
}

QString channel_text(int n) { return numbered(707, L"Channel %d", {n}); }

}  // namespace

// The page keeps the lookup, not a device. The methods call it afresh, so they follow the part the
// page shows at that moment, and they have to cope with a null result.
DALIMCHDimmersCompositePageV3::DALIMCHDimmersCompositePageV3(QWidget* parent, device_lookup device)
    : QWidget(parent), device_(std::move(device))
{
    setObjectName("multichannel_subpage");
    // On these device types the Vor2Ezir mode needs at least this firmware version.
    // load_from_settings hides its radio button when the gate refuses, and store_to_settings then
    // does not take the mode even if the button is checked.
    for (int type : {269, 303, 309, 310, 342}) gate.set_min_version(vor2ezir_control, 0x030200, type);
    warn = [this](const std::wstring& text) { app_message_box(text, MB_OK | MB_ICONINFORMATION, 0, this); };

    auto* top = new QVBoxLayout(this);
    mode_box = new QGroupBox("Operating Mode", this);
    mode_box->setObjectName("mode_box");
    auto* mode_row = new QHBoxLayout(mode_box);
    independent = new QRadioButton(QString::fromUtf8("Unabhängige Kanäle"), mode_box);
    independent->setObjectName("independent");
    colour_dim = new QRadioButton("Colour Dim", mode_box);
    colour_dim->setObjectName("colour_dim");
    vor2ezir_mode = new QRadioButton("Vor2Ezir", mode_box);
    vor2ezir_mode->setObjectName("vor2ezir_mode");
    for (QRadioButton* r : {independent, colour_dim, vor2ezir_mode}) {
        mode_row->addWidget(r);
        // A new mode changes only which channels may be switched on; the
        // white points and the Vor2Ezir table follow the mode the device
        // holds, at the next load after the write.
        connect(r, &QRadioButton::clicked, this, [this] {
            modified = true;
            apply_enable_rule();
        });
    }
    top->addWidget(mode_box);

    const auto channel_row = [&](const char* caption, const char* name, std::array<QCheckBox*, 4>& boxes) {
        auto* box = new QGroupBox(caption, this);
        box->setObjectName(name);
        auto* row = new QHBoxLayout(box);
        for (size_t n = 0; n < 4; ++n) {
            boxes[n] = new QCheckBox(channel_text(static_cast<int>(n) + 1), box);
            boxes[n]->setObjectName(QString("%1_%2").arg(name).arg(n + 1));
            row->addWidget(boxes[n]);
            // The clicked signal comes from the user's click and not from setChecked, so
            // load_from_settings can set the boxes without marking the page as modified.
            connect(boxes[n], &QCheckBox::clicked, this, [this] { modified = true; });
        }
        top->addWidget(box);
        return box;
    };
    broadcast_box = channel_row("Disable Broadcast  for Arc and Config", "broadcast_box", broadcast_boxes);
    enable_box = channel_row("Channel Enable", "enable_box", enable_boxes);

    outputs_box = new QGroupBox("Channel Outputs Assignment", this);
    outputs_box->setObjectName("outputs_box");
    auto* outputs_grid = new QGridLayout(outputs_box);
    for (size_t k = 0; k < 4; ++k) {
        auto* combo = new QComboBox(outputs_box);
        combo->setObjectName(QString("output_%1").arg(k + 1));
        for (int c = 1; c <= 4; ++c) combo->addItem(channel_text(c));
        combo->setCurrentIndex(-1);
        output_labels[k] = new QLabel(QString("Output %1:").arg(k + 1), outputs_box);
        outputs_grid->addWidget(output_labels[k], static_cast<int>(k), 0);
        outputs_grid->addWidget(combo, static_cast<int>(k), 1);
        // The activated signal is emitted for a choice by the user only. The setCurrentIndex in
        // assign_output therefore does not start another round of swapping.
        connect(combo, &QComboBox::activated, this, [this, k] { assign_output(k); });
        output_combos[k] = combo;
    }
    outputs_box->hide();
    top->addWidget(outputs_box);

    white_points_box = new QGroupBox("Channel White Points", this);
    white_points_box->setObjectName("white_points_box");
    auto* grid = new QGridLayout(white_points_box);
    for (size_t n = 0; n < 4; ++n) {
        auto* slider = new CEnhancedSliderCtrl(Qt::Horizontal, white_points_box);
        slider->setObjectName(QString("white_point_%1").arg(n + 1));
        slider->setRange(0, 254);
        auto* edit = new QLineEdit(white_points_box);
        edit->setObjectName(QString("white_point_edit_%1").arg(n + 1));
        const int row = static_cast<int>(n);
        white_point_labels[n] = new QLabel(QString("%1:").arg(n + 1), white_points_box);
        grid->addWidget(white_point_labels[n], row, 0);
        grid->addWidget(slider, row, 1);
        grid->addWidget(edit, row, 2);
        // This also runs when the program moves the slider, and sets modified then too;
        // load_from_settings clears the mark again as its last step.
        connect(slider, &QSlider::valueChanged, this, [this, n](int position) {
            white_point_edits[n]->setText(QString::number(position));
            modified = true;
        });
        // A typed white point moves its slider and leaves the text as typed.
        connect(edit, &QLineEdit::textEdited, this, [this, slider](const QString& text) {
            bool ok = false;
            const double x = text.trimmed().toDouble(&ok);
            if (!ok || !(x >= 0 && x < 255)) return;
            // Without the blocker the slider's handler would replace the text under the user's
            // cursor by the whole number.
            const QSignalBlocker block(slider);
            slider->setValue(static_cast<int>(x));
            modified = true;
        });
        white_point_sliders[n] = slider;
        white_point_edits[n] = edit;
    }
    top->addWidget(white_points_box);
    edit_vor2ezir = new QPushButton("Edit Vor2Ezir table", this);
    edit_vor2ezir->setObjectName("edit_vor2ezir");
    edit_vor2ezir->setProperty("dlg_item_id", 2099);
    connect(edit_vor2ezir, &QPushButton::clicked, this, [this] { open_vor2ezir_editor(); });
    top->addWidget(edit_vor2ezir);
    for (size_t n = 0; n < 4; ++n) {
        auto* box = new QGroupBox(n == 1 ? "Set Colour" : "Set Intensity", this);
        box->setObjectName(QString("level_box_%1").arg(n + 1));
        auto* row = new QHBoxLayout(box);
        auto* slider = new CEnhancedSliderCtrl(Qt::Horizontal, box);
        slider->setObjectName(QString("level_slider_%1").arg(n + 1));
        slider->setRange(0, 254);
        auto* edit = new QLineEdit(box);
        edit->setObjectName(QString("level_edit_%1").arg(n + 1));
        auto* button = new QPushButton(QString::fromUtf8("Übernehmen"), box);
        button->setObjectName(QString("level_button_%1").arg(n + 1));
        row->addWidget(slider);
        level_units[n] = new QLabel("%", box);
        row->addWidget(edit);
        row->addWidget(level_units[n]);
        row->addWidget(button);
        if (n == 1) {
            // Tunable white: channel 1's share, then the slider, then
            // channel 2's share.
            share_label = new QLabel("Channel 1", box);
            share_edit = new QLineEdit(box);
            share_edit->setObjectName("share_edit");
            share_unit = new QLabel("%", box);
            channel2_label = new QLabel("Channel 2", box);
            // Each of the three goes in at position 0, so the last one ends up first: label, edit,
            // "%", and then the slider.
            row->insertWidget(0, share_unit);
            row->insertWidget(0, share_edit);
            row->insertWidget(0, share_label);
            // The position is looked up after the insertions above, which have moved the level
            // edit to the right. The label lands between the slider and that edit.
            row->insertWidget(row->indexOf(edit), channel2_label);
            share_gap = new QSpacerItem(0, 0, QSizePolicy::Fixed, QSizePolicy::Minimum);
            row->insertSpacerItem(row->indexOf(share_unit) + 1, share_gap);
            connect(share_edit, &QLineEdit::textEdited, this, [this](const QString& text) {
                // An unknown mode counts as 0, where the channels are independent and there is no
                // share to convert.
                if (updating_edits || channel_mode().value_or(0) == 0) return;
                bool ok = false;
                const double x = text.trimmed().toDouble(&ok);
                if (!ok) return;
                // The slider stands for channel 2's share while this edit holds channel 1's, so
                // the number is turned round: a typed 30 moves the slider to the position of 70
                // and shows 70.0 on the other side.
                if (const std::optional<int> p = direct_level::position_of_share(100 - x)) {
                    // Otherwise show_level_text would run and rewrite the share edit while the
                    // user types in it.
                    const QSignalBlocker block(level_sliders[1]);
                    level_sliders[1]->setValue(*p);
                }
                updating_edits = true;
                level_edits[1]->setText(QString::asprintf("%.1f", 100 - x));
                updating_edits = false;
            });
        }
        connect(slider, &QSlider::valueChanged, this, [this, n] { show_level_text(n); });
        connect(edit, &QLineEdit::textEdited, this, [this, n, slider](const QString& text) {
            if (updating_edits) return;
            const QSignalBlocker block(slider);
            // What the text means depends on the mode and the channel count, and the cases have to
            // match those of show_level_text, or a typed value would come back in another unit.
            // Here it is channel 2's share: 40 puts 60.0 into channel 1's edit.
            if (n == 1 && mixes_two_channels()) {
                bool ok = false;
                const double x = text.trimmed().toDouble(&ok);
                if (!ok) return;
                if (const std::optional<int> p = direct_level::position_of_share(x)) slider->setValue(*p);
                updating_edits = true;
                share_edit->setText(QString::asprintf("%.1f", 100 - x));
                updating_edits = false;
            } else if (n == 1 && mixes_other_count()) {
                // The colour slider's raw position.
                bool ok = false;
                const double x = text.trimmed().toDouble(&ok);
                // A number outside the range is ignored here and the slider stays, whereas the raw
                // level of channel 1 below is clamped.
                if (ok && x >= 0 && x < 255) slider->setValue(static_cast<int>(x));
            } else if (n == 0 && channel_mode() == 2 && channel_count() == 2) {
                // Vor2Ezir on two channels: channel 1's raw level.
                bool ok = false;
                // Whole numbers only, "12.5" is ignored. A number out of range goes to the nearest
                // end: 300 sets 254.
                const long long x = text.trimmed().toLongLong(&ok, 10);
                if (ok) slider->setValue(static_cast<int>(std::clamp<long long>(x, 0, 254)));
            } else if (const std::optional<int> p = direct_level::position_of_percent_text(text)) {
                slider->setValue(*p);
            }
        });
        connect(button, &QPushButton::clicked, this, [this, n] { send_level(static_cast<int>(n) + 1); });
        // The slider starts at 0 and has sent no valueChanged yet, so the matching text is put in
        // by hand.
        edit->setText(direct_level::log_text(0));
        level_boxes[n] = box;
        level_sliders[n] = slider;
        level_edits[n] = edit;
        level_buttons[n] = button;
        top->addWidget(box);
    }
    top->addStretch(1);
    // The dialog item ids of the direct level controls: channels 1..4 have
    // the sliders 1238, 1237, 1243, 1244, the edits 1111, 1990, 1113, 1114
    // and the buttons 1261, 1403, 1262, 1263; channel 1's share in the
    // mixed mode is 1112; the white points are 1239..1242 with 1565..1568.
    static constexpr int slider_ids[] = {1238, 1237, 1243, 1244};
    static constexpr int edit_ids[] = {1111, 1990, 1113, 1114};
    static constexpr int button_ids[] = {1261, 1403, 1262, 1263};
    // The rest of the dialog's items: the mode radios, the two check-box
    // rows (channel 1..4), the output assignment, the white-point labels,
    // the group boxes and the units and names around the level controls.
    static constexpr int broadcast_ids[] = {1583, 1581, 1579, 1582};
    static constexpr int enable_ids[] = {1580, 1584, 1585, 1586};
    static constexpr int output_combo_ids[] = {1999, 1599, 1600, 1601};
    static constexpr int level_box_ids[] = {1963, 1956, 1973, 1976};
    static constexpr int level_unit_ids[] = {2000, 1957, 1960, 1962};
    const std::pair<QWidget*, int> items[] = {
        {share_edit, 1112},
        {mode_box, 1961},     {independent, 1959},      {colour_dim, 1989},  {vor2ezir_mode, 2001},
        {broadcast_box, 1966}, {enable_box, 1965},      {outputs_box, 1967}, {white_points_box, 1968},
        {share_label, 1974},  {channel2_label, 1975},   {share_unit, 1964},
    };
    for (const auto& [w, id] : items)
        if (w) w->setProperty("dlg_item_id", id);
    for (size_t n = 0; n < 4; ++n) {
        level_sliders[n]->setProperty("dlg_item_id", slider_ids[n]);
        level_edits[n]->setProperty("dlg_item_id", edit_ids[n]);
        level_buttons[n]->setProperty("dlg_item_id", button_ids[n]);
        white_point_sliders[n]->setProperty("dlg_item_id", 1239 + static_cast<int>(n));
        white_point_edits[n]->setProperty("dlg_item_id", 1565 + static_cast<int>(n));
        broadcast_boxes[n]->setProperty("dlg_item_id", broadcast_ids[n]);
        enable_boxes[n]->setProperty("dlg_item_id", enable_ids[n]);
        output_combos[n]->setProperty("dlg_item_id", output_combo_ids[n]);
        output_labels[n]->setProperty("dlg_item_id", 1995 + static_cast<int>(n));
        white_point_labels[n]->setProperty("dlg_item_id", 1991 + static_cast<int>(n));
        level_boxes[n]->setProperty("dlg_item_id", level_box_ids[n]);
        level_units[n]->setProperty("dlg_item_id", level_unit_ids[n]);
    }
}

// Reads the working copy, not the radio buttons: a click on another mode does not change how
// levels are shown until store_to_settings has put that mode into the copy. Empty while the
// configuration bank is not known or is too short.
std::optional<uint8_t> DALIMCHDimmersCompositePageV3::channel_mode() const
{
    if (!(flags(working) & config_known) || working.channel_config_image->size() <= mode_cell) return std::nullopt;
    return (*working.channel_config_image)[mode_cell];
}

// An empty mode compares unequal to both numbers, so an unread device does not count as mixing.
bool DALIMCHDimmersCompositePageV3::mixes_two_channels() const
{
    const std::optional<uint8_t> mode = channel_mode();
    return channel_count() == 2 && (mode == 1 || mode == 2);
}

// A missing device has a channel count of 0 and falls on this side too, provided the working copy
// holds mode 1 or 2.
bool DALIMCHDimmersCompositePageV3::mixes_other_count() const
{
    const std::optional<uint8_t> mode = channel_mode();
    return channel_count() != 2 && (mode == 1 || mode == 2);
}

// Writes the text that belongs to the slider's position. It runs for each slider movement and once
// for each channel on a load, because the same position reads differently in another mode.
void DALIMCHDimmersCompositePageV3::show_level_text(size_t n)
{
    updating_edits = true;
    const int position = level_sliders[n]->value();
    if (n == 1 && mixes_two_channels()) {
        // The position gives channel 2's share and channel 1 gets the rest, so the two edits add
        // up to 100: 70.0 here leaves 30.0 there.
        const double share = direct_level::linear_share(position);
        share_edit->setText(QString::asprintf("%.1f", 100 - share));
        level_edits[n]->setText(QString::asprintf("%.1f", share));
    } else if (n == 1 && mixes_other_count()) {
        level_edits[n]->setText(QString::number(position));
    } else if (n == 0) {
        // Channel 1 shows the bare level 0 to 254 in Vor2Ezir mode on two channels, and a
        // percentage otherwise.
        level_edits[n]->setText(channel_mode() == 2 && channel_count() == 2
                                    ? QString::number(position)
                                    : QString::fromStdWString(dali_utilities::DALI::arc_power_percent_string(
                                          static_cast<uint8_t>(position), false)));
    } else {
        level_edits[n]->setText(direct_level::log_text(position));
    }
    updating_edits = false;
}

// Channels count from 1, as part_index does. Null when there is no device or no part has that
// index, which happens once apply_settings has removed the part of a disabled channel.
std::shared_ptr<CDALIDevice> DALIMCHDimmersCompositePageV3::part_of_channel(int channel) const
{
    const std::shared_ptr<CDALIDevice> device = device_ ? device_() : nullptr;
    if (!device) return nullptr;
    for (const device_ptr& part : device->get_all_device_parts())
        if (part->part_index() == channel) return part;
    return nullptr;
}

// Decides which level groups are seen and names them by channel and short address. The mode comes
// from the caller, which takes it from the device's settings, so it is the mode the device is
// known to hold and not an unsaved choice.
void DALIMCHDimmersCompositePageV3::lay_out_channels(uint8_t mode)
{
    const int channels = channel_count();
    // Channel 2's slider starts beside channel 1's share when the two
    // channels mix, else it lines up with channel 1's slider.
    const bool mix = channels == 2 && mode == 1;
    for (QWidget* w : {static_cast<QWidget*>(share_label), static_cast<QWidget*>(share_edit),
                       static_cast<QWidget*>(share_unit), static_cast<QWidget*>(channel2_label)})
        w->setVisible(mix);
    // Beside the share the slider starts 10 pixels after its "%"; the row's
    // own spacing counts towards them. Else the gap takes no room.
    if (QLayout* row = level_boxes[1]->layout()) {
        // A negative spacing counts as 0.
        const int spacing = std::max(static_cast<QBoxLayout*>(row)->spacing(), 0);
        // With a row spacing of 6 the gap gets 4 pixels; from a spacing of 10 on it gets none.
        share_gap->changeSize(mix ? std::max(10 - spacing, 0) : 0, 0, QSizePolicy::Fixed, QSizePolicy::Minimum);
        // A layout does not notice the new size of a spacer item by itself; it has to be
        // invalidated to take it up.
        row->invalidate();
    }
    level_units[0]->setVisible(mode != 2);
    // In mode 1 without exactly two channels the edit shows the slider's raw position, so the
    // percent sign would be wrong.
    level_units[1]->setText(mode == 1 && !mix ? "" : "%");
    for (int n = 1; n <= 4; ++n) {
        QGroupBox* box = level_boxes[static_cast<size_t>(n - 1)];
        const device_ptr part = part_of_channel(n);
        // A part without a short address has no group either: its caption
        // would name no address and its "Übernehmen" could reach it only by
        // broadcast, which would set every channel of the bus instead.
        const bool shown = part && part->short_address < 64 && (mode == 1 ? n <= 2 : mode == 2 ? n == 1 : true);
        // Mode 1 keeps the groups of channels 1 and 2, mode 2 that of channel 1, and other modes
        // one for each channel with an addressed part. Short addresses run from 0 to 63.
        box->setVisible(shown);
        if (!shown) continue;
        const int address = part->short_address;
        if (mode == 1)
            box->setTitle(n == 1          ? numbered(800, L"Intensity Control (A%d)", {address})
                          : channels == 2 ? numbered(799, L"Colour Temp Control (A%d)", {address})
                                          : numbered(802, L"Colour Control (A%d)", {address}));
        else if (mode == 2)
            box->setTitle(numbered(822, L"Vor2Ezir Control (A%d)", {address}));
        else
            box->setTitle(numbered(801, L"Channel %d Control (A%d)", {n, address}));
    }
}

// Keeps the outputs on different channels by giving the channel that became free to the output
// that held the chosen one. From 1, 2, 3, 4, choosing channel 3 for the first output leaves
// channel 1 unheld, so the third output gets it: 3, 2, 1, 4.
void DALIMCHDimmersCompositePageV3::assign_output(size_t k)
{
    const int chosen = output_combos[k]->currentIndex();
    if (chosen < 0) return;
    for (size_t other = 0; other < 4; ++other) {
        // An output without a choice has index -1 and cannot match, since the chosen index is at
        // least 0.
        if (other == k || output_combos[other]->currentIndex() != chosen) continue;
        for (int free = 0; free < 4; ++free) {
            const bool held = std::any_of(output_combos.begin(), output_combos.end(),
                                          [free](const QComboBox* c) { return c->currentIndex() == free; });
            if (held) continue;
            output_combos[other]->setCurrentIndex(free);
            return;
        }
        return;
    }
}

// Sends the slider's raw position to the part of that channel, whatever unit the edit shows. The
// level is taken at the click, so moving the slider while the action waits for the bus does not
// change what goes out.
void DALIMCHDimmersCompositePageV3::send_level(int channel)
{
    const device_ptr part = part_of_channel(channel);
    if (!part) return;
    const int level = level_sliders[static_cast<size_t>(channel - 1)]->value();
    // A bus action rather than a send from the user-interface thread: it
    // waits for the bus's I/O token, so that the frame never falls between
    // the frames of another sequence running on the bus.
    post_bus_action<int>(
        this, bus_action::on(*part, "Direct arc power"),
        [part, level](bus_action_progress&) {
            // The lowest bit of the address byte is clear, which makes the second byte an arc
            // power level and not a command: level 128 gives 0xFA80, level 0 switches the lamp
            // off. The outcome is not shown to the user.
            return part->send_frame(dali16_bit_frame(static_cast<uint16_t>(0xFA00 | (level & 0xFF)), false));
        },
        [](bus_action_outcome<int>) {});
}

// The pointer belongs to the device's settings, so it must not be kept beyond a change of them.
// Null without a device or when the settings are of another kind.
MultiChannelDimmer_DeviceSettings* DALIMCHDimmersCompositePageV3::get_multichannel_settings() const
{
    const std::shared_ptr<CDALIDevice> device = device_ ? device_() : nullptr;
    if (!device) return nullptr;
    if (auto* s = dynamic_cast<MultiChannelDimmer_DeviceSettings*>(device->settings.get())) return s;
    const auto* plain = dynamic_cast<const BaseClass0_DeviceSettings*>(device->settings.get());
    if (!plain) return nullptr;
    // The part still holds plain DALI-1 gear settings: its gear values go over.
    auto converted = std::make_shared<MultiChannelDimmer_DeviceSettings>(*plain);
    // This replaces the object the device holds. Pointers to the plain settings taken before this
    // call no longer point to the device's settings.
    device->settings = converted;
    return converted.get();
}

// Without a device the count is 0, which the callers' tests for two or for more channels do not
// match.
int DALIMCHDimmersCompositePageV3::channel_count() const
{
    const std::shared_ptr<CDALIDevice> device = device_ ? device_() : nullptr;
    return device ? device->part_count() : 0;
}

// ---- the worker's read and write ----

bool DALIMCHDimmersCompositePageV3::do_read_device()
{
    const std::shared_ptr<CDALIDevice> device = device_ ? device_() : nullptr;
    if (!device) return false;
    MultiChannelDimmer_DeviceSettings* s = get_multichannel_settings();
    if (!s) return false;
    // The images may hold the values of put_defaults and not the device's. Cutting the flags down
    // comes first, because a bank 3 still marked as known is not read again below.
    if (flags(*s) & defaults) set_flags(*s, flags(*s) & cleared_by_read);
    gate.set_device_version(firmware_version_gate::device_version(*device), device->type);
    // The part's device-type list taken anew before its banks. The page's own
    // refresh takes the bus token for the user-interface thread; this worker
    // already holds it, so the same read is made here. A failed read leaves
    // the list as it was and does not fail the banks' read.
    if (device->device_class == device_class::control_gear)
        if (const auto types = io_bus::read_device_types(*device)) device->set_device_type_list(*types);
    bool ok = true;
    // Bank 3 comes before the others because its cells 12 and 14 hold the numbers of the banks
    // read next. Once known it is kept, while the configuration bank is read each time.
    if (!(flags(*s) & bank3_known)) {
        DALIMemoryBank image(3);
        if (read_device_memory_bank_ranges_clipped(*device, image, {3, 0, 0})) {
            bank3(*s) = MultiChannelDimmer_DeviceSettings::image_of(image);
            set_flags(*s, flags(*s) | bank3_known);
        } else {
            ok = false;
        }
    }
    if ((flags(*s) & bank3_known) && bank3(*s).size() > 12) {
        const uint8_t bank = bank3(*s)[12];
        DALIMemoryBank image(bank);
        if (read_device_memory_bank_ranges_clipped(*device, image, {bank, 3, 9})) {
            // The parts share this image: the rule of every page of the
            // dimmer, up to the last cell that answered.
            config(*s) = MultiChannelDimmer_DeviceSettings::image_of(image);
            set_flags(*s, flags(*s) | config_known);
        } else {
            // Only the result changes: the image and its flag stay as they were before this
            // attempt.
            ok = false;
        }
    }
    // Only a two-channel device has this table read, and a failure here does not change the
    // result, so the page still works without the table.
    if (channel_count() == 2 && (flags(*s) & bank3_known) && bank3(*s).size() > 14) {
        const uint8_t bank = bank3(*s)[14];
        DALIMemoryBank image(bank);
        // Both cells must have a value before they are compared. Cell 0 has to reach at least four
        // times cell 3 plus 2: with 11 in cell 3 that is 46. A bank too short for this leaves the
        // earlier table in place.
        if (read_whole_device_memory_bank(*device, image) && image[0] && image[3] &&
            image[0].value() >= 4 * image[3].value() + 2) {
            vor2ezir(*s) = whole_image(image);
            set_flags(*s, flags(*s) | vor2ezir_known);
        }
    }
    return ok;
}

bool DALIMCHDimmersCompositePageV3::do_write_device()
{
    const std::shared_ptr<CDALIDevice> device = device_ ? device_() : nullptr;
    if (!device) return false;
    // With an image missing, nothing goes to the bus and the step still counts as done. The length
    // test protects the access to cell 12 on the next line.
    if (!(flags(working) & bank3_known) || !(flags(working) & config_known) || bank3(working).size() <= 12) return true;
    DALIMemoryBank image(bank3(working)[12]);
    const std::vector<uint8_t>& cells = config(working);
    // The whole image is copied into the bank object, but only the range given at the end is sent.
    for (size_t c = 0; c < cells.size() && c < 255; ++c) image[c] = cells[c];
    const MultiChannelDimmer_DeviceSettings* known = get_multichannel_settings();
    // The settings still hold the mode from before this write, so comparing them with the working
    // copy tells a device that stays in mode 1 from one that is being switched to it.
    const bool colour_dim_both = known && config_byte(*known, mode_cell, 0) == 1 && config_byte(working, mode_cell, 0) == 1;
    // Eight cells from mode_cell on go out only when more than two channels stay in mode 1;
    // otherwise four. A device just entering the mode thus keeps the later cells as it has them.
    const int count = channel_count() > 2 && colour_dim_both ? 8 : 4;
    return dali_utilities::DALI::write_memory_bank_range(*device, image, mode_cell, count, true);
}

// ---- settings ----

void DALIMCHDimmersCompositePageV3::prepare_defaults()
{
    const std::shared_ptr<CDALIDevice> device = device_ ? device_() : nullptr;
    if (!device) return;
    gate.set_device_version(firmware_version_gate::device_version(*device), device->type);
    // Gives the page something to show for a device that has not been read; images already known
    // are left alone.
    if (MultiChannelDimmer_DeviceSettings* s = get_multichannel_settings()) put_defaults(*s, channel_count());
}

// Throws away unsaved edits by taking over the device's settings. It has to run before
// load_from_settings, whose level texts depend on the working copy.
void DALIMCHDimmersCompositePageV3::fetch_settings()
{
    if (MultiChannelDimmer_DeviceSettings* s = get_multichannel_settings(); s && s != &working) working = *s;
    modified = false;
}

// Fills the controls from the device's settings. Without a known configuration bank there is
// nothing meaningful to edit, so the groups and the table button are hidden. Without a device the
// controls stay as they are.
void DALIMCHDimmersCompositePageV3::load_from_settings()
{
    const std::shared_ptr<CDALIDevice> device = device_ ? device_() : nullptr;
    if (!device) return;
    gate.set_device_version(firmware_version_gate::device_version(*device), device->type);
    const MultiChannelDimmer_DeviceSettings* s = get_multichannel_settings();
    // Each list of controls that is shown, hidden, enabled or disabled as one
    // is its group box: the box takes its caption and every control in it
    // along. The controls of channels 3 and 4 that sit in several groups
    // are switched together by enable_channel_extras.
    const std::vector<QWidget*> groups{mode_box, broadcast_box, enable_box, outputs_box, white_points_box, edit_vor2ezir};
    if (!s || !(flags(*s) & config_known)) {
        for (QWidget* w : groups) w->hide();
        for (QWidget* w : level_boxes) w->hide();
        return;
    }
    const int channels = channel_count();
    const uint8_t mode = config_byte(*s, mode_cell, 0);
    lay_out_channels(mode);
    // A slider that does not move sends no signal, yet a changed mode needs other texts, so they
    // are written again here. The mode used for them is the one in the working copy.
    for (size_t n = 0; n < 4; ++n) show_level_text(n);
    // Channels 3 and 4 by the count; a count the device family does not
    // have leaves them as they are.
    if (channels >= 2 && channels <= 4) {
        // The index counts from 0, so 2 and 3 are channels 3 and 4.
        enable_channel_extras(2, channels >= 3);
        enable_channel_extras(3, channels >= 4);
    }
    // A device in fixed_mode offers no choice of mode, and store_to_settings leaves its mode cell
    // alone.
    if (mode == fixed_mode) {
        mode_box->hide();
        white_points_box->hide();
    } else {
        mode_box->show();
        white_points_box->setVisible(channels >= 3);
        colour_dim->setText(QString::fromStdWString(channels >= 3 ? page_text(815, L"Colour&&Dim")
                                                                  : page_text(816, L"Tunable White")));
        vor2ezir_mode->setVisible(channels < 3 && gate.is_control_supported(vor2ezir_control, device->type));
    }
    broadcast_box->show();
    enable_box->show();
    outputs_box->hide();
    edit_vor2ezir->hide();
    for (QRadioButton* r : {independent, colour_dim, vor2ezir_mode}) {
        // An exclusive group does not let its checked button be unchecked. Lifting the rule for a
        // moment clears the old choice, so that a mode other than 0, 1 or 2 shows none of the
        // buttons as chosen.
        r->setAutoExclusive(false);
        r->setChecked(false);
        r->setAutoExclusive(true);
    }
    mode_box->setEnabled(true);
    if (mode == 0) independent->setChecked(true);
    if (mode == 1) colour_dim->setChecked(true);
    if (mode == 2) {
        vor2ezir_mode->setChecked(true);
        edit_vor2ezir->show();
    }
    white_points_box->setEnabled(mode == 1);
    // An image too short for the enable cell counts as channel 1 alone enabled. Bit 0 is channel
    // 1, so a mask of 5 checks channels 1 and 3.
    const uint8_t enabled = config_byte(*s, enable_cell, 1), ignoring = config_byte(*s, broadcast_cell, 0);
    for (size_t n = 0; n < 4; ++n) {
        enable_boxes[n]->setChecked(enabled >> n & 1);
        broadcast_boxes[n]->setChecked(ignoring >> n & 1);
    }
    // The four white-point cells are read straight from the image, so its length is tested first;
    // a shorter image leaves the sliders where they were.
    if (const MultiChannelDimmer_DeviceSettings& c = *s; (flags(c) & config_known) && c.channel_config_image->size() > 11)
        for (size_t n = 0; n < 4; ++n) {
            white_point_sliders[n]->setValue((*c.channel_config_image)[first_white_point_cell + n]);
            // The slider sends no signal when its value stays the same, so the text is set here as
            // well. It comes from the slider and not from the cell: a cell of 255 is limited to
            // 254 by the slider's range.
            white_point_edits[n]->setText(QString::number(white_point_sliders[n]->value()));
        }
    // Has to follow the radio buttons, because it asks whether the independent mode is checked.
    apply_enable_rule();
    // Must stay last: moving the white-point sliders above has set the mark through their
    // handlers.
    modified = false;
}

// Switches the single controls and not their boxes. Qt keeps a control disabled in its own right
// when its box is enabled again, so channels the device lacks stay off after enable_controls.
void DALIMCHDimmersCompositePageV3::enable_channel_extras(size_t n, bool on)
{
    for (QWidget* w : {static_cast<QWidget*>(output_labels[n]), static_cast<QWidget*>(output_combos[n]),
                       static_cast<QWidget*>(broadcast_boxes[n]), static_cast<QWidget*>(enable_boxes[n]),
                       static_cast<QWidget*>(white_point_labels[n]), static_cast<QWidget*>(white_point_sliders[n]),
                       static_cast<QWidget*>(white_point_edits[n])})
        w->setEnabled(on);
}

// The user may pick channels only in the independent or the fixed mode; in the other two
// store_to_settings sets the mask itself. The radio button is asked for its unsaved state, so the
// boxes react to the click at once.
void DALIMCHDimmersCompositePageV3::apply_enable_rule()
{
    const MultiChannelDimmer_DeviceSettings* s = get_multichannel_settings();
    const bool fixed = s && (flags(*s) & config_known) && config_byte(*s, mode_cell, 0) == fixed_mode;
    const bool on = fixed || independent->isChecked();
    const int channels = device_ && device_() ? std::min(channel_count(), 4) : 4;
    // Stops at the channel count, so that the boxes enable_channel_extras has switched off for
    // channels 3 and 4 are not switched on again.
    for (int n = 0; n < channels; ++n) enable_boxes[static_cast<size_t>(n)]->setEnabled(on);
}

// Puts the controls into the working copy only; the device's settings stay as they are until
// apply_settings. False means there is nothing to send: either the banks are not known or the user
// has enabled no channel.
bool DALIMCHDimmersCompositePageV3::store_to_settings()
{
    if (!(flags(working) & bank3_known) || !(flags(working) & config_known)) return false;
    std::vector<uint8_t>& c = config(working);
    // A cell beyond the end of the image is skipped, so a device with a short bank does not get
    // cells it never reported.
    const auto set = [&c](size_t k, uint8_t v) {
        if (k < c.size()) c[k] = v;
    };
    const std::shared_ptr<CDALIDevice> device = device_ ? device_() : nullptr;
    uint8_t mode = config_byte(working, mode_cell, 0);
    if (mode != fixed_mode) {
        // Independent is the starting point, so a checked Vor2Ezir button that the firmware gate
        // refuses ends up as mode 0.
        mode = 0;
        if (colour_dim->isChecked())
            mode = 1;
        else if (device && gate.is_control_supported(vor2ezir_control, device->type) && vor2ezir_mode->isChecked())
            mode = 2;
        set(mode_cell, mode);
    }
    // The mode decides the mask here and the check boxes are not asked: mode 1 enables channels 1
    // and 2, which is 3, and mode 2 channel 1 alone, which is 1.
    if (mode == 1) {
        set(enable_cell, 3);
    } else if (mode == 2) {
        set(enable_cell, 1);
    } else {
        // Channels 1 and 4 checked give 1 + 8 = 9.
        uint8_t mask = 0;
        for (size_t n = 0; n < 4; ++n)
            if (enable_boxes[n]->isChecked()) mask = static_cast<uint8_t>(mask | 1u << n);
        if (mask == 0) {
            app_message_box(L"At least one channels should be enabled!", MB_OK | MB_ICONERROR, 0, this);
            return false;
        }
        set(enable_cell, mask);
    }
    uint8_t ignoring = 0;
    for (size_t n = 0; n < 4; ++n)
        if (broadcast_boxes[n]->isChecked()) ignoring = static_cast<uint8_t>(ignoring | 1u << n);
    set(broadcast_cell, ignoring);
    for (size_t n = 0; n < 4; ++n) set(first_white_point_cell + n, static_cast<uint8_t>(white_point_sliders[n]->value()));
    return true;
}

// Makes the written values the device's settings, removes the parts of channels no longer used,
// and shows the page again for a part that is left.
void DALIMCHDimmersCompositePageV3::apply_settings()
{
    std::shared_ptr<CDALIDevice> device = device_ ? device_() : nullptr;
    MultiChannelDimmer_DeviceSettings* s = get_multichannel_settings();
    if (!device || !s) {
        modified = false;
        return;
    }
    const int channels = channel_count();
    // Both modes are taken now, because the assignment further down makes the two copies equal.
    const uint8_t before = config_byte(*s, mode_cell, 0);
    const uint8_t after = config_byte(working, mode_cell, 0);
    // These changes bring back channels whose parts an earlier mode had taken from the tree: more
    // than two channels going from mode 1 to 0, or two channels leaving mode 2. The mark asks for
    // the check at the end.
    if ((channels > 2 && (flags(*s) & config_known) && before == 1 && after == 0) ||
        (channels == 2 && before == 2 && after != 2))
        parts_changed = true;
    if (s != &working) *s = working;
    modified = false;

    // The parts of the channels the mode leaves out go from the tree.
    const uint8_t mode = config_byte(*s, mode_cell, 0);
    const uint8_t mask = config_byte(*s, enable_cell, 1);
    std::shared_ptr<CDALIDevice> first_kept;
    bool own_removed = false, removed = false;
    // Fetched before the loop, since the page's own part may be among those removed.
    const std::shared_ptr<CDALIDevice> node = device->get_parent();
    for (const device_ptr& part : device->get_all_device_parts()) {
        const int channel = part->part_index();
        // The index is tested before the shift, so that a part with index 0 does not shift by a
        // negative count. With mode 1 and mask 3, channels 1 and 2 stay and channel 3 goes.
        const bool stays = (mode != 1 || channel <= 2) && channel >= 1 && (mask >> (channel - 1) & 1);
        if (stays) {
            if (!first_kept) first_kept = part;
            continue;
        }
        if (node) node->remove_sub_device(part, false);
        removed = true;
        if (part == device) own_removed = true;
    }
    if (parent_page) {
        // The page moves to a part that stays before the tree is rebuilt, so that the rebuild does
        // not find it on a removed one.
        if (own_removed && first_kept) parent_page->switch_to_device(first_kept->id);
        if (removed) parent_page->rebuild_device_tree(0);
    }
    // The page goes on with the part it shows now. It loads after the parts
    // have gone: loaded before, it would still show level groups for the
    // removed parts, and after its own part left it would show a part that
    // is no longer in the tree.
    if (own_removed && first_kept) device = device_ ? device_() : first_kept;
    load_from_settings();
    if (parts_changed) {
        // Counts the parts that are in the tree after the removal, asking a kept part if there is
        // one.
        const size_t parts = (first_kept ? first_kept : device)->get_all_device_parts().size();
        // Modes 0 and fixed_mode need a part for each channel, mode 1 at least two. Four channels
        // going from mode 1 to 0 with two parts in the tree get the warning, since the others must
        // be addressed first.
        if (((mode == 0 || mode == fixed_mode) && static_cast<int>(parts) != channels) || (mode == 1 && parts < 2))
            warn(L"Warning! Not all subdevices are presented on DALI bus!\nYou have to address again the DALI network.");
        // Cleared so that the next write does not check again unless it brings such a change
        // itself.
        parts_changed = false;
    }
}

void DALIMCHDimmersCompositePageV3::disable_controls()
{
    outputs_box->setEnabled(false);
    for (QWidget* w : {static_cast<QWidget*>(mode_box), static_cast<QWidget*>(broadcast_box),
                       static_cast<QWidget*>(enable_box), static_cast<QWidget*>(white_points_box)})
        w->setEnabled(false);
    // No direct level for a device whose read failed.
    for (QWidget* w : level_boxes) w->setEnabled(false);
}

void DALIMCHDimmersCompositePageV3::enable_controls()
{
    // The white points are enabled here whatever the mode; a load after this call limits them to
    // mode 1 again.
    for (QWidget* w : {static_cast<QWidget*>(mode_box), static_cast<QWidget*>(broadcast_box),
                       static_cast<QWidget*>(enable_box), static_cast<QWidget*>(white_points_box)})
        w->setEnabled(true);
    // load_from_settings only shows or hides the level groups, so after disable_controls they stay
    // dead until this runs.
    for (QWidget* w : level_boxes) w->setEnabled(true);
}

// Runs the table editor as a modal dialog on the device itself, not on the working copy, so it
// needs both a device and its settings.
void DALIMCHDimmersCompositePageV3::open_vor2ezir_editor()
{
    const std::shared_ptr<CDALIDevice> device = device_ ? device_() : nullptr;
    MultiChannelDimmer_DeviceSettings* s = get_multichannel_settings();
    if (!device || !s) return;
    Vor2EzirTableEditDialog dialog(device, this);
    dialog.exec();
    // Takes the table back from the device's settings whichever way the dialog was closed.
    // Otherwise the next apply_settings would copy the working copy over them with the table from
    // before the edit.
    vor2ezir(working) = vor2ezir(*s);
}

// Registers the page for multi-channel devices and has to run before a composite page looks for a
// subpage of this kind.
void install_multichannel_subpage()
{
    composite_subpage_entry entry;
    entry.kind = composite_kind::multi_channel;
    entry.serves = [](const CDALIDevice& device) {
        if (!device.is_multichannel_composite()) return false;
        // Plain gear settings are accepted too, because get_multichannel_settings converts them at
        // first use.
        return dynamic_cast<const MultiChannelDimmer_DeviceSettings*>(device.settings.get()) ||
               dynamic_cast<const BaseClass0_DeviceSettings*>(device.settings.get());
    };
    entry.make = [](DALICompositePage& host, QWidget* parent) -> QWidget* {
        // The host is held by reference and asked at each lookup, so the page follows a switch to
        // another part; the host has to outlive the page.
        return new DALIMCHDimmersCompositePageV3(parent, [&host] { return host.get_device(); });
    };
    register_composite_subpage(std::move(entry));
}
