/*
 * Builds predefined sets of 16 scenes, offers those that fit a gear and shows the selected one in
 * a grid of small panels. build_offer reads the capability flags and the channel counts from the
 * device, offered_scene_sets turns them into a numbered list, and each number travels as item data
 * in the combo box. A change of selection looks the set up by that number, fills the panels and
 * lays them out again. Accepting copies the scenes of the set into the result before the dialog
 * ends, and the hook at the end of the code passes that result to the opener, or nothing when the
 * dialog was cancelled.
 */
#include "configurator/pages/device_types/default_scenes_dialog.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QLabel>
#include <QVBoxLayout>

#include <utility>

#include "configurator/adapters/gear_adapters.h"
#include "configurator/dali/dali_utilities.h"
#include "configurator/io/gear/dali2_led_dimmer_io.h"
#include "configurator/model/dali_device.h"
#include "configurator/settings/extension_settings.h"
#include "configurator/ui/dialog_template.h"
#include "configurator/ui/layout.h"
#include "configurator/ui/picture_control.h"

namespace {

using levels16 = std::array<uint8_t, 16>;

// An entry without a colour: type 0xFF is neither tc nor rgbwaf, so set_scene shows no swatch and
// no kelvin text for it, and show_selected_set takes it as the sign of a set of plain levels.
// Level 255 is MASK, not a brightness.
scene_preset_entry all_ff()
{
    scene_preset_entry e;
    e.level = 255;
    e.colour_type = 0xFF;
    e.colour.fill(0xFF);
    return e;
}

// Only the level differs from the all-0xFF entry, so every scene of such a set stays without a
// colour.
scene_preset_set level_set(const wchar_t* name, const levels16& levels)
{
    scene_preset_set set;
    set.name = name;
    for (size_t n = 0; n < 16; ++n) {
        set.scenes[n] = all_ff();
        set.scenes[n].level = levels[n];
    }
    return set;
}

// The level stays MASK, so the entry carries a colour only. The first six colour bytes are filled
// in the order red, green, blue, white, amber, free colour; set_scene relies on the first three
// for its swatch.
scene_preset_entry rgbw_entry(uint8_t r, uint8_t g, uint8_t b, uint8_t w)
{
    scene_preset_entry e;
    e.level = 255;
    e.colour_type = dt8_colour_type::rgbwaf;
    e.colour.fill(0);
    e.colour[0] = r;
    e.colour[1] = g;
    e.colour[2] = b;
    e.colour[3] = w;
    e.colour[4] = 255;  // amber
    e.colour[5] = 255;  // free colour
    return e;
}

struct rgb {
    uint8_t r, g, b;
};
// The rows run from a bluish red over blue (row 5) and green (row 10) to pure red (row 15). The
// three values of a row add up to 253 or 254, so the mix changes while the sum stays nearly level.
// rgbw_sets uses rows 0 to 10 as well, so a change here shows in both offers.
constexpr rgb rgb_default[16] = {{211, 0, 42},  {169, 0, 84},  {127, 0, 127}, {84, 0, 169},  {42, 0, 211},  {0, 0, 254},
                                 {0, 50, 203},  {0, 101, 152}, {0, 152, 101}, {0, 203, 50},  {0, 254, 0},   {50, 203, 0},
                                 {101, 152, 0}, {152, 101, 0}, {203, 50, 0},  {254, 0, 0}};

// Each scene lies 17 below the one before, 254, 237, 220 and so on down to 16 in scene 14; the
// last step is 16, to end at 0.
scene_preset_set dimming_default()
{
    return level_set(L"Default", {254, 237, 220, 203, 186, 169, 152, 135, 118, 101, 84, 67, 50, 33, 16, 0});
}

scene_preset_set tc_default()
{
    scene_preset_set set;
    set.name = L"Default";
    for (size_t n = 0; n < 16; ++n) {
        scene_preset_entry& e = set.scenes[n];
        e.level = 255;
        e.colour_type = dt8_colour_type::tc;
        e.colour.fill(0);
        // Scene 0 gets 153 mirek (6535 K) and scene 15 gets 153 + 180 = 333 mirek (3003 K), so the
        // scenes grow warmer. The value is stored low byte first: 333 becomes 0x4D, 0x01, and
        // set_scene joins the bytes in the same order.
        const uint16_t mirek = static_cast<uint16_t>(153 + 12 * n);
        e.colour[0] = static_cast<uint8_t>(mirek & 0xFF);
        e.colour[1] = static_cast<uint8_t>(mirek >> 8);
    }
    return set;
}

// White is 255 here, as amber and free colour are, because gear with three channels has no white
// level to set; the RGBW sets give it a real level from 0 to 254.
scene_preset_set rgb_set()
{
    scene_preset_set set;
    set.name = L"Default";
    for (size_t n = 0; n < 16; ++n) {
        set.scenes[n] = rgbw_entry(rgb_default[n].r, rgb_default[n].g, rgb_default[n].b, 255);
    }
    return set;
}

// Two complete sets for gear with white. The first repeats the RGB colours with white at 0, except
// in scenes 11 and 12, which hold green with white and white alone; scenes 13 to 15 equal rows 13
// to 15 of the RGB table again.
std::vector<scene_preset_set> rgbw_sets()
{
    scene_preset_set tavrish;
    tavrish.name = L"Default Tavrish Colour set";
    for (size_t n = 0; n < 11; ++n) tavrish.scenes[n] = rgbw_entry(rgb_default[n].r, rgb_default[n].g, rgb_default[n].b, 0);
    const uint8_t rest[5][4] = {{0, 127, 0, 127}, {0, 0, 0, 254}, {152, 101, 0, 0}, {203, 50, 0, 0}, {254, 0, 0, 0}};
    for (size_t n = 0; n < 5; ++n) tavrish.scenes[11 + n] = rgbw_entry(rest[n][0], rest[n][1], rest[n][2], rest[n][3]);
    scene_preset_set old;
    old.name = L"Old Tavrish Colour set";
    const uint8_t old_values[16][4] = {{0, 0, 0, 254},   {84, 42, 0, 127}, {127, 63, 0, 63}, {170, 73, 0, 12},
                                       {210, 44, 0, 0},  {254, 0, 0, 0},   {220, 0, 26, 0},  {182, 0, 71, 0},
                                       {0, 0, 254, 0},   {0, 20, 235, 0},  {0, 70, 180, 0},  {0, 120, 120, 15},
                                       {0, 250, 10, 0},  {0, 254, 0, 0},   {70, 170, 0, 0},  {112, 112, 0, 30}};
    for (size_t n = 0; n < 16; ++n)
        old.scenes[n] = rgbw_entry(old_values[n][0], old_values[n][1], old_values[n][2], old_values[n][3]);
    return {tavrish, old};
}

// One set belongs to one channel, so a scene has to be read across the sets. With two channels,
// scene 0 lights channel 1, scene 1 channel 2, scene 2 both and scene 3 neither, and the pattern
// repeats every four scenes. A count other than 2 or 3 gets the four-channel sets.
std::vector<scene_preset_set> channel_sets(int channels)
{
    // 254 is the highest level; 255 would be MASK.
    constexpr uint8_t F = 254;
    if (channels == 2)
        return {level_set(L"Default Tavrish Channel 1", {F, 0, F, 0, F, 0, F, 0, F, 0, F, 0, F, 0, F, 0}),
                level_set(L"Default Tavrish Channel 2", {0, F, F, 0, 0, F, F, 0, 0, F, F, 0, 0, F, F, 0})};
    // The on/off sets go through every combination of three channels in eight scenes, then repeat.
    // The single-channel sets hold graded levels that overlap instead: in scene 8 they give R 0, G
    // 235 and B 220.
    if (channels == 3)
        return {level_set(L"Default Tavrish Channel 1", {F, 0, 0, 0, F, F, F, 0, F, 0, 0, 0, F, F, F, 0}),
                level_set(L"Default Tavrish Channel 2", {0, F, 0, F, 0, F, F, 0, 0, F, 0, F, 0, F, F, 0}),
                level_set(L"Default Tavrish Channel 3", {0, 0, F, F, F, 0, F, 0, 0, 0, F, F, F, 0, F, 0}),
                level_set(L"Default Tavrish R single Channel",
                          {247, 239, 229, 213, 189, 0, 0, 0, 0, 0, 0, 195, 220, 235, 246, 254}),
                level_set(L"Default Tavrish G single Channel",
                          {0, 0, 0, 0, 0, 0, 195, 220, 235, 246, 254, 246, 235, 220, 195, 0}),
                level_set(L"Default Tavrish B single Channel",
                          {189, 213, 229, 239, 247, 254, 246, 235, 220, 195, 0, 0, 0, 0, 0, 0})};
    return {level_set(L"Default Tavrish Channel 1", {F, 0, 0, 0, 0, 0, F, F, F, 0, F, F, F, 0, F, 0}),
            level_set(L"Default Tavrish Channel 2", {0, F, 0, 0, 0, F, 0, 0, F, F, 0, F, F, F, F, 0}),
            level_set(L"Default Tavrish Channel 3", {0, 0, F, 0, F, 0, 0, F, 0, F, F, 0, F, F, F, 0}),
            level_set(L"Default Tavrish Channel 4", {0, 0, 0, F, F, F, F, 0, 0, 0, F, F, 0, F, F, 0}),
            level_set(L"Default Tavrish R single Channel",
                      {247, 239, 229, 213, 189, 0, 0, 0, 0, 0, 0, 0, 220, 235, 246, 254}),
            level_set(L"Default Tavrish G single Channel",
                      {0, 0, 0, 0, 0, 0, 195, 220, 235, 246, 254, 229, 235, 220, 195, 0}),
            level_set(L"Default Tavrish B single Channel",
                      {189, 213, 229, 239, 247, 254, 246, 235, 220, 195, 0, 0, 0, 0, 0, 0}),
            level_set(L"Default Tavrish W single Channel", {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 229, 254, 0, 0, 0})};
}

// The sets are taken by value, so the loop may move out of them without touching anything the
// caller keeps.
void append(std::vector<scene_preset_set>& out, std::vector<scene_preset_set> sets)
{
    for (scene_preset_set& s : sets) out.push_back(std::move(s));
}

// The colour settings of the device, null without them.
DALIDT8_DeviceSettings* colour_settings(CDALIDevice& device)
{
    dt8_settings_adapter adapter(device);
    if (!adapter.is_valid()) return nullptr;
    // The cast gives null for settings of another type, so callers test one pointer for both
    // cases.
    return dynamic_cast<DALIDT8_DeviceSettings*>(adapter.get_settings(false));
}

// A feature the gear reported (0 as well while the features are unread).
bool reported(int feature) { return feature != 0; }

}  // namespace

// dimming_only stands alone: it is set only without colour settings. Gear that has them but
// reports neither feature gets 0, which still leads to level sets for one to four channels but to
// an empty offer for other counts.
uint8_t scene_preset_flags(CDALIDevice& device)
{
    const DALIDT8_DeviceSettings* dt8 = colour_settings(device);
    if (!dt8) return scene_preset_flag::dimming_only;
    uint8_t flags = 0;
    if (reported(dt8->supports_tc())) flags |= scene_preset_flag::colour_temperature;
    if (reported(dt8->rgbwaf_channel_count())) flags |= scene_preset_flag::rgbwaf;
    return flags;
}

// The channel count decides first and the flags choose within it. With four channels and both
// colour flags the RGBW sets win, since rgbwaf is tested first; with two channels the rgbwaf flag
// plays no part. Other counts add up what the flags name: both colour flags and four RGBWAF
// channels give three sets, one of colour temperatures and two of RGBW.
std::vector<scene_preset_set> offered_scene_sets(int channel_count, uint8_t flags, int rgbwaf_channels)
{
    using namespace scene_preset_flag;
    std::vector<scene_preset_set> out;
    switch (channel_count) {
    case 1: out.push_back(dimming_default()); break;
    case 2:
        if (flags & colour_temperature) out.push_back(tc_default());
        else append(out, channel_sets(2));
        break;
    case 3:
        if (flags & rgbwaf) out.push_back(rgb_set());
        else append(out, channel_sets(3));
        break;
    case 4:
        if (flags & rgbwaf) append(out, rgbw_sets());
        else if (flags & colour_temperature) out.push_back(tc_default());
        else append(out, channel_sets(4));
        break;
    default:
        if (flags & dimming_only) out.push_back(dimming_default());
        if (flags & colour_temperature) out.push_back(tc_default());
        if (flags & rgbwaf) {
            if (rgbwaf_channels == 3) out.push_back(rgb_set());
            else if (rgbwaf_channels == 4) append(out, rgbw_sets());
        }
        break;
    }
    // The index has to equal the position in the vector: the combo box carries it as item data,
    // and show_selected_set and OnOK use it to address the set.
    for (size_t i = 0; i < out.size(); ++i) out[i].index = static_cast<int>(i);
    return out;
}

std::wstring scene_kelvin_text(uint16_t mirek)
{
    // The division drops the fraction, so 153 mirek reads 6535K. Testing for 0 first avoids a
    // division by zero.
    return std::to_wstring(mirek == 0 ? 0 : 1000000 / mirek) + L"K";
}

// ---- one scene ----

scene_view_panel::scene_view_panel(uint8_t scene, QWidget* parent) : QWidget(parent), scene_index(scene)
{
    setObjectName(QString("scene_view_%1").arg(scene));
    entry.level = 255;
    entry.colour_type = 0xFF;
    entry.colour.fill(0xFF);
    apply_dialog_template(this, {564, 0, 0, nullptr, 0});
    number = new QLabel("N.", this);
    level = new QLabel("MASK", this);
    percent = new QLabel("%", this);
    swatch = new CPictureCtrl(this);
    swatch->setFixedSize(16, 14);
    kelvin = new QLabel("K", this);
    for (QLabel* l : {number, level, percent, kelvin}) l->adjustSize();
    const std::pair<QWidget*, int> ids[] = {{number, 1693}, {level, 1694}, {percent, 1692}, {swatch, 2353}, {kelvin, 2311}};
    for (const auto& [w, id] : ids) w->setProperty("dlg_item_id", id);
    OnInitDialog();
}

void scene_view_panel::OnInitDialog()
{
    swatch->swatch_mode = true;
    number->setText(QString::number(scene_index));  // "{:d}"
    number->adjustSize();
}

// Fills the line and places its parts from left to right, then reports the size so that the dialog
// can fit its grid to the widest panel. The same panel serves one set after another, so the colour
// parts are hidden first and only the one that matches the colour type is shown again.
QSize scene_view_panel::set_scene(const scene_preset_entry& shown)
{
    entry = shown;
    colour_type = shown.colour_type;
    level->setText(shown.level == 255
                       ? QString("MASK")
                       : QString::fromStdWString(dali_utilities::DALI::arc_power_percent_string(shown.level, false)));
    std::vector<QWidget*> visible = {level, percent};
    kelvin->hide();
    swatch->hide();
    if (colour_type == dt8_colour_type::tc) {
        const uint16_t mirek = static_cast<uint16_t>(shown.colour[0] | shown.colour[1] << 8);
        kelvin->setText(QString::fromStdWString(scene_kelvin_text(mirek)));
        visible.push_back(kelvin);
    } else if (colour_type == dt8_colour_type::rgbwaf) {
        // Red goes into the lowest byte and blue into the third: 211, 0, 42 becomes 0x2A00D3.
        swatch->set_fill_colour(static_cast<uint32_t>(shown.colour[0]) | static_cast<uint32_t>(shown.colour[1]) << 8 |
                                    static_cast<uint32_t>(shown.colour[2]) << 16,
                                true);
        visible.push_back(swatch);
    }
    // Two dialog units between neighbours, in the panel's font.
    const int gap = dialog_units_to_pixels_x(this, 2);
    int x = 0;
    int height = 0;
    number->move(0, 0);
    x = number->sizeHint().width() + gap;
    height = number->sizeHint().height();
    for (QWidget* w : visible) {
        w->adjustSize();
        w->move(x, 0);
        w->show();
        x += w->width() + gap;
        height = std::max(height, w->height());
    }
    // Each part adds a gap behind itself, so the last one is taken off again.
    const QSize size(x - gap, height);
    resize(size);
    return size;
}

// ---- the dialog ----

default_scenes_dialog::default_scenes_dialog(std::shared_ptr<CDALIDevice> device, QWidget* parent)
    : QDialog(parent), device_(std::move(device))
{
    setObjectName("default_scenes_dialog");
    apply_dialog_template(this, {379, 0, 0, nullptr, 0});
    setWindowTitle("Scene preset selection");
    // Until OK stores a set, the result holds 16 entries of MASK without a colour rather than
    // undefined values.
    for (scene_preset_entry& e : result) {
        e.level = 255;
        e.colour_type = 0xFF;
        e.colour.fill(0xFF);
    }
    sets = new QComboBox(this);
    sets->setObjectName("scene_sets");
    sets->setProperty("dlg_item_id", 2242);
    sets->setGeometry(10, 10, 360, 24);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(sets, &QComboBox::currentIndexChanged, this, &default_scenes_dialog::show_selected_set);
    resize(380, 360);
    buttons->setGeometry(10, 320, 360, 30);
    // Runs last because it fills the combo box and places the panels by the combo box's geometry.
    OnInitDialog();
}

void default_scenes_dialog::OnInitDialog()
{
    scene_panels.clear();
    // Each panel has an owning pointer in the vector and the dialog as its Qt parent. The vector
    // goes before the QDialog base deletes its children, and a deleted panel leaves its parent's
    // list, so it is not deleted twice.
    for (uint8_t n = 0; n < 16; ++n) {
        scene_panels.push_back(std::make_shared<scene_view_panel>(n, nullptr));
        scene_panels.back()->setParent(this);
        scene_panels.back()->show();
    }
    build_offer();
}

// Without a device the starting values stand, one channel and dimming only, and the offer is the
// single dimming set.
void default_scenes_dialog::build_offer()
{
    int channels = 1;
    int rgbwaf_channels = 0;
    if (device_) {
        capability_flags = scene_preset_flags(*device_);
        channels = get_led_dimmer_channel_count(*device_);
        if (const DALIDT8_DeviceSettings* dt8 = colour_settings(*device_)) rgbwaf_channels = dt8->rgbwaf_channel_count();
    }
    offered_sets = offered_scene_sets(channels, capability_flags, rgbwaf_channels);
    // Clearing and filling the combo box would otherwise call show_selected_set on a half-built
    // list. The block also silences setCurrentIndex, hence the direct call at the end.
    const QSignalBlocker block(sets);
    sets->setUpdatesEnabled(false);
    sets->clear();
    for (const scene_preset_set& set : offered_sets) sets->addItem(QString::fromStdWString(set.name), set.index);
    sets->setUpdatesEnabled(true);
    // An empty offer gives -1; the combo box then has no current data and show_selected_set
    // returns without touching the panels.
    const int first = sets->findData(0);
    sets->setCurrentIndex(first);
    show_selected_set();
}

// Works in two passes: all panels are filled first to find the largest width and height, then each
// is moved, since a column's position depends on that common size.
void default_scenes_dialog::show_selected_set()
{
    const QVariant data = sets->currentData();
    if (!data.isValid()) return;
    const int index = data.toInt();
    if (index < 0 || index >= static_cast<int>(offered_sets.size())) return;
    const scene_preset_set& set = offered_sets[static_cast<size_t>(index)];
    QSize panel_size(0, 0);
    for (size_t n = 0; n < 16; ++n) {
        const QSize s = scene_panels[n]->set_scene(set.scenes[n]);
        panel_size = panel_size.expandedTo(s);
    }
    // The first scene speaks for the whole set: plain levels go into 4 columns of 4 rows, colours
    // into 2 columns of 8.
    columns = set.scenes[0].colour_type == 0xFF ? 4 : 2;
    const int rows = 16 / columns;
    const QRect combo = sets->geometry();
    // The width left over is shared between the columns so that the grid spans the combo box: at
    // 360 pixels, four panels of 60 leave 120, a gap of 40.
    const int gap = columns > 1 ? (combo.width() - columns * panel_size.width()) / (columns - 1) : 0;
    for (int n = 0; n < 16; ++n) {
        // Scenes run down a column before the next begins: with 4 rows, scene 5 stands in column
        // 1, row 1.
        const int column = n / rows;
        const int row = n % rows;
        scene_panels[static_cast<size_t>(n)]->move(combo.left() + column * (panel_size.width() + gap),
                                                   combo.y() + combo.height() + 10 + row * (panel_size.height() + 5));
    }
}

// With nothing selected the index falls back to 0; if the offer is empty too, the range test fails
// and the result keeps its MASK entries.
void default_scenes_dialog::OnOK()
{
    const QVariant data = sets->currentData();
    const int index = data.isValid() ? data.toInt() : 0;
    if (index >= 0 && index < static_cast<int>(offered_sets.size()))
        result = offered_sets[static_cast<size_t>(index)].scenes;
}

// The result has to be stored before the base class ends exec, as the opener reads it right after.
void default_scenes_dialog::accept()
{
    OnOK();
    QDialog::accept();
}

// Has to run before the scenes panel uses the slot. The dialog lives only for the call, so the
// chosen scenes are copied out of it on return.
void install_default_scenes_dialog()
{
    dt8_scenes_hooks().run_default_scenes_dialog =
        [](QWidget* parent, std::shared_ptr<CDALIDevice> device) -> std::optional<std::array<scene_preset_entry, 16>> {
        default_scenes_dialog dialog(std::move(device), parent);
        if (dialog.exec() != QDialog::Accepted) return std::nullopt;
        return dialog.result;
    };
}
