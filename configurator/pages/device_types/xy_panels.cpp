/*
 * Builds the two panels that show and edit the levels, fades, colours and white channel of xy
 * gear. Data goes from the settings into the controls by load_from_settings and back by
 * store_to_settings; in between the controls hold the state, and an edit calls the page's changed
 * callback. A loading flag and blocked signals keep a load from looking like an edit. Because the
 * texts and the white slider are coarser than the gear's 16-bit words, the panels remember the
 * loaded words and give them back for controls nobody touched.
 */
#include "configurator/pages/device_types/xy_panels.h"

#include <QEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QSlider>
#include <QVBoxLayout>
#include <QVariant>

#include <algorithm>
#include <cmath>
#include <string>

#include "configurator/dali/dali_utilities.h"
#include "configurator/ui/dialog_template.h"
#include "configurator/pages/device_types/xy_device_settings.h"
#include "configurator/pages/framework/dt8_scenes_panel.h"
#include "configurator/tree/tree_utilities.h"
#include "configurator/ui/control_helpers.h"
#include "configurator/ui/controls.h"
#include "configurator/ui/picture_control.h"

using xy_settings = DALIXY_DeviceSettings;

namespace {

// Blocking the signals also stops the handlers that repaint a swatch, so callers that fill a
// coordinate box must refresh its swatch themselves.
void set_quietly(QLineEdit* edit, const QString& text)
{
    const QSignalBlocker quiet(edit);
    edit->setText(text);
}

// A coordinate box remembers the word it was loaded with: its text has only
// three decimals, and a box the user left as it was gives that word back.
void show_coordinate(QLineEdit* edit, uint16_t word)
{
    set_quietly(edit, format_xy_coordinate(word));
    // The text is read back from the box, so the later comparison is with what the box really
    // holds.
    edit->setProperty("loaded_text", edit->text());
    edit->setProperty("loaded_word", static_cast<unsigned>(word));
}

// Example: 20493 shows as 0.313, and parsing that would give 20513; with the text unchanged the
// remembered 20493 is returned. A box never loaded has no remembered word and is parsed. An
// emptied box no longer matches its loaded text and parses to MASK.
uint16_t coordinate_of(const QLineEdit* edit)
{
    const QVariant loaded = edit->property("loaded_word");
    if (loaded.isValid() && edit->text() == edit->property("loaded_text").toString())
        return static_cast<uint16_t>(loaded.toUInt());
    return parse_xy_coordinate(edit->text());
}

}  // namespace

QString format_xy_coordinate(uint16_t value)
{
    // MASK must be caught first, as 65535 / 65536 would print as 1.000.
    if (value == xy_settings::mask_coordinate) return QStringLiteral("MASK");
    return QString::asprintf("%4.3f", value / 65536.0);
}

void show_xy_colour(CPictureCtrl* swatch, uint32_t xy)
{
    if (!swatch) return;
    tree_util::packed_colour colour = 0;
    // x is the high word and y the low one. A MASK in either half stops the conversion before it
    // runs, and the swatch is then marked as having no colour; the same happens if the conversion
    // itself fails.
    const bool known = (xy >> 16) != 0xFFFF && (xy & 0xFFFF) != 0xFFFF && tree_util::cie_xy_to_rgb(xy, colour);
    swatch->set_fill_colour(known ? colour : 0, known);
    swatch->update();
}

// ---------------------------------------------------------------- DALI Parameters

namespace {

struct row_text {
    const char* label;
    const char* unit;
    // 255 lets a level slider reach MASK; the two limits stop at 254 because they cannot be MASK.
    int maximum;
    // The row is enabled and loaded only if this validity bit is set.
    size_t bit;
    int label_id, slider_id, value_id, unit_id;  // dialog 304
};
// The order must follow the panel's row constants, as the table is indexed by them, and it must
// also match the value list in load_from_settings.
constexpr std::array<row_text, DALIXY_DALIPropertiesPanel::row_count> rows{{
    {"MIN Level", "%", 254, xy_settings::min_bit, 1074, 2070, 1212, 1492},
    {"MAX Level", "%", 254, xy_settings::max_bit, 1071, 2071, 1069, 1493},
    {"Power On Level", "%", 255, xy_settings::power_on_bit, 1077, 2072, 1075, 1494},
    {"System Fail Level", "%", 255, xy_settings::system_failure_bit, 1081, 2073, 1079, 1495},
    {"Fade Time", "s", 15, xy_settings::fade_time_bit, 1084, 2074, 1080, 1490},
    {"Fade Rate", "step/s", 15, xy_settings::fade_rate_bit, 1086, 2075, 1083, 1491},
}};

// Dialog ids of the two colour rows: caption, X label, X box, Y label, Y
// box, swatch.
constexpr std::array<std::array<int, 6>, 2> colour_ids{{{1078, 1813, 1815, 1814, 1816, 1860},
                                                        {1082, 1812, 1817, 1811, 1818, 1861}}};

// The colour rows (0 power-on, 1 system failure) and the level row each sits under.
constexpr std::array<int, 2> colour_level_row{DALIXY_DALIPropertiesPanel::power_on_row,
                                              DALIXY_DALIPropertiesPanel::system_failure_row};

}  // namespace

// Creates the six rows and puts a colour row under the power-on and the system-failure level. The
// controls must all exist before OnInitDialog runs at the end, because it sets ranges and texts on
// them.
DALIXY_DALIPropertiesPanel::DALIXY_DALIPropertiesPanel(QWidget* parent) : QWidget(parent)
{
    apply_dialog_template(this, {304, 0, 0, nullptr, 0});
    auto* grid = new QGridLayout(this);
    int line = 0;
    for (int r = 0; r < row_count; ++r) {
        const row_text& t = rows[static_cast<size_t>(r)];
        labels_[r] = new QLabel(QString::fromUtf8(t.label), this);
        labels_[r]->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        sliders[r] = new CEnhancedSliderCtrl(Qt::Horizontal, this);
        sliders[r]->setObjectName(QStringLiteral("slider_%1").arg(r));
        values[r] = new QLineEdit(this);
        values[r]->setReadOnly(true);
        values[r]->setAlignment(Qt::AlignRight);
        units_[r] = new QLabel(QString::fromUtf8(t.unit), this);
        labels_[r]->setProperty("dlg_item_id", t.label_id);
        sliders[r]->setProperty("dlg_item_id", t.slider_id);
        values[r]->setProperty("dlg_item_id", t.value_id);
        units_[r]->setProperty("dlg_item_id", t.unit_id);
        grid->addWidget(labels_[r], line, 0);
        grid->addWidget(sliders[r], line, 1);
        grid->addWidget(values[r], line, 2);
        grid->addWidget(units_[r], line, 3);
        ++line;
        // The value text follows the slider during a load too; only the callback to the page is
        // held back. The row number is captured by value, as the loop variable is gone when the
        // signal comes.
        connect(sliders[r], &QSlider::valueChanged, this, [this, r] {
            update_value_text(r);
            if (!loading_ && changed) changed();
        });
        // The position found in the list is the colour index: 0 for power-on, 1 for system
        // failure. Other rows have no colour and go on to the next turn.
        const auto colour = std::find(colour_level_row.begin(), colour_level_row.end(), r);
        if (colour == colour_level_row.end()) continue;
        const int c = static_cast<int>(colour - colour_level_row.begin());
        colour_captions_[c] = new QLabel(c == 0 ? QStringLiteral("Power On Colour") : QStringLiteral("System Fail Colour"), this);
        colour_captions_[c]->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        auto* boxes = new QHBoxLayout;
        xy_labels_[c][0] = new QLabel(QStringLiteral("X"), this);
        x_edits[c] = new QLineEdit(this);
        xy_labels_[c][1] = new QLabel(QStringLiteral("Y"), this);
        y_edits[c] = new QLineEdit(this);
        swatches[c] = new CPictureCtrl(this);
        swatches[c]->swatch_mode = true;
        swatches[c]->setMinimumSize(24, 18);
        for (QWidget* w : {static_cast<QWidget*>(xy_labels_[c][0]), static_cast<QWidget*>(x_edits[c]),
                           static_cast<QWidget*>(xy_labels_[c][1]), static_cast<QWidget*>(y_edits[c]),
                           static_cast<QWidget*>(swatches[c])})
            boxes->addWidget(w);
        const std::array<QWidget*, 6> colour_controls{colour_captions_[c], xy_labels_[c][0], x_edits[c],
                                                      xy_labels_[c][1], y_edits[c], swatches[c]};
        for (size_t k = 0; k < colour_controls.size(); ++k)
            colour_controls[k]->setProperty("dlg_item_id", colour_ids[size_t(c)][k]);
        grid->addWidget(colour_captions_[c], line, 0);
        grid->addLayout(boxes, line, 1, 1, 3);
        ++line;
        // textChanged also reports texts set by code, unlike textEdited. Loading and clearing go
        // through set_quietly and do not arrive here.
        for (QLineEdit* edit : {x_edits[c], y_edits[c]})
            connect(edit, &QLineEdit::textChanged, this, [this, c] {
                update_colour_swatch(c);
                if (!loading_ && changed) changed();
            });
    }
    OnInitDialog();
}

void DALIXY_DALIPropertiesPanel::OnInitDialog()
{
    enable_theme_dialog_texture_when_themed(this, theme_texture::enable_tab);
    for (int r = 0; r < row_count; ++r) sliders[r]->setRange(0, rows[static_cast<size_t>(r)].maximum);
    // A new slider already stands at 0, so setting its range raises no valueChanged and the boxes
    // would stay empty without this pass.
    for (int r = 0; r < row_count; ++r) update_value_text(r);
}

QString DALIXY_DALIPropertiesPanel::level_text(int position)
{
    // This comes before the conversion, because 255 is no level on the curve. Positions below 0
    // are treated as 0.
    if (position >= 255) return QStringLiteral("MASK");
    const double percent = dali_utilities::DALI::arc_power_to_percent(static_cast<uint8_t>(std::max(position, 0)));
    // Below 2 percent neighbouring levels differ too little for two decimals, so a third is shown:
    // level 1 is 0.100, level 254 is 100.00.
    return QString::asprintf(percent < 2.0 ? "%.3f" : "%.2f", percent);
}

QString DALIXY_DALIPropertiesPanel::fade_time_text(int code)
{
    // Code 0 is not a time and gets a wording instead; code 4, for example, gives 2.0 seconds.
    if (code == 0) return QStringLiteral("no fade");
    return QString::asprintf("%.1f", dali_utilities::DALI::fade_time_seconds(static_cast<uint8_t>(code)));
}

QString DALIXY_DALIPropertiesPanel::fade_rate_text(int code)
{
    if (code == 0) return QStringLiteral("not app");
    return QString::asprintf("%.1f", dali_utilities::DALI::fade_rate_steps(static_cast<uint8_t>(code)));
}

void DALIXY_DALIPropertiesPanel::update_value_text(int r)
{
    if (r < 0 || r >= row_count) return;
    const int p = sliders[r]->value();
    // The two fade rows have codes with texts of their own; the other four rows are arc power
    // levels.
    values[r]->setText(r == fade_time_row ? fade_time_text(p) : r == fade_rate_row ? fade_rate_text(p) : level_text(p));
}

void DALIXY_DALIPropertiesPanel::update_colour_swatch(int c)
{
    if (c < 0 || c > 1) return;
    // The swatch follows the shown text and not the remembered word, so 20493 is painted as 0.313.
    // The values are held in 32 bits, because shifting a 16-bit word up by 16 would overflow a
    // signed int. A text that is no coordinate becomes MASK and leaves the swatch without a
    // colour.
    const uint32_t x = parse_xy_coordinate(x_edits[c]->text()), y = parse_xy_coordinate(y_edits[c]->text());
    show_xy_colour(swatches[c], x << 16 | y);
}

// Switches a level row and, for the two rows that have one, the colour row below it. Switching off
// also empties the controls, so values of gear loaded earlier do not stay on screen; switching on
// leaves the filling to the caller.
void DALIXY_DALIPropertiesPanel::enable_row(int r, bool on)
{
    if (r < 0 || r >= row_count) return;
    for (QWidget* w : {static_cast<QWidget*>(labels_[r]), static_cast<QWidget*>(sliders[r]),
                       static_cast<QWidget*>(values[r]), static_cast<QWidget*>(units_[r])})
        w->setEnabled(on);
    if (!on) {
        values[r]->clear();
        // The slider rests at its lowest position.
        const QSignalBlocker quiet(sliders[r]);
        // With its signals on, the slider would call update_value_text and fill the box just
        // cleared with 0.000.
        sliders[r]->setValue(sliders[r]->minimum());
    }
    const auto colour = std::find(colour_level_row.begin(), colour_level_row.end(), r);
    if (colour == colour_level_row.end()) return;
    const size_t c = static_cast<size_t>(colour - colour_level_row.begin());
    for (QWidget* w : {static_cast<QWidget*>(colour_captions_[c]), static_cast<QWidget*>(xy_labels_[c][0]),
                       static_cast<QWidget*>(x_edits[c]), static_cast<QWidget*>(xy_labels_[c][1]),
                       static_cast<QWidget*>(y_edits[c]), static_cast<QWidget*>(swatches[c])})
        w->setEnabled(on);
    if (!on) {
        // The remembered word stays on the box, but the empty text no longer matches the loaded
        // one, so a store gives MASK.
        set_quietly(x_edits[c], {});
        set_quietly(y_edits[c], {});
        // Both halves are MASK, which clears the swatch.
        show_xy_colour(swatches[c], 0xFFFFFFFF);
    }
}

void DALIXY_DALIPropertiesPanel::load_from_settings(const DALIXY_DeviceSettings& s)
{
    // Set while the sliders move, so that their valueChanged updates the texts but does not tell
    // the page of an edit.
    loading_ = true;
    // Same order as the row table. Only the low nibble of the fade bytes is used, so 0x13 loads as
    // 3.
    const std::array<int, row_count> field{s.min_level, s.max_level, s.power_on_level, s.system_failure_level,
                                           s.fade_time & 0x0F, s.fade_rate & 0x0F};
    for (int r = 0; r < row_count; ++r) {
        const bool known = s.validity.test(rows[static_cast<size_t>(r)].bit);
        enable_row(r, known);
        if (!known) continue;
        sliders[r]->setValue(field[static_cast<size_t>(r)]);
        // Needed although the slider updates the text itself: a slider already at the loaded value
        // raises no signal. A row that was cleared and is now loaded with 0 would otherwise keep
        // an empty box.
        update_value_text(r);
    }
    const std::array<std::pair<uint16_t, uint16_t>, 2> colours{{{s.power_on_x, s.power_on_y},
                                                                {s.system_failure_x, s.system_failure_y}}};
    for (size_t c = 0; c < 2; ++c) {
        // A colour shares the validity bit of its level row. For an unknown row the boxes were
        // emptied by enable_row and must stay so.
        if (!s.validity.test(rows[static_cast<size_t>(colour_level_row[c])].bit)) continue;
        show_coordinate(x_edits[c], colours[c].first);
        show_coordinate(y_edits[c], colours[c].second);
        // The boxes were filled with their signals blocked, so the swatch has to be refreshed
        // here.
        update_colour_swatch(static_cast<int>(c));
    }
    loading_ = false;
}

void DALIXY_DALIPropertiesPanel::store_to_settings(DALIXY_DeviceSettings& s) const
{
    // Every row is stored, a disabled one as it rests (level 0, its emptied
    // X and Y boxes as MASK). Such a row was never read, so it holds nothing
    // the user saw, and its validity bit stays clear: the gear's write and
    // the list export pass it over.
    const auto level = [&](int r) { return static_cast<uint8_t>(sliders[r]->value()); };
    s.max_level = level(max_row);
    s.min_level = level(min_row);
    s.power_on_level = level(power_on_row);
    // Index 0 is the power-on colour and 1 the system-failure colour, as in colour_level_row. An
    // untouched box gives back the exact word it was loaded with.
    s.power_on_x = coordinate_of(x_edits[0]);
    s.power_on_y = coordinate_of(y_edits[0]);
    s.system_failure_level = level(system_failure_row);
    s.system_failure_x = coordinate_of(x_edits[1]);
    s.system_failure_y = coordinate_of(y_edits[1]);
    s.fade_time = static_cast<uint8_t>(sliders[fade_time_row]->value() & 0x0F);
    s.fade_rate = static_cast<uint8_t>(sliders[fade_rate_row]->value() & 0x0F);
}

// ---------------------------------------------------------------- White Control

namespace {

// One step is about 0.153 percent, or about 100 units of the 16-bit intensity, so most intensities
// have no step of their own.
constexpr int slider_top = 654;

// The slider shows the step at or below the intensity: it is a position on
// screen, the gear's value itself is kept apart (see store_to_settings).
int slider_of_intensity(uint16_t intensity) { return static_cast<int>(uint32_t{intensity} * slider_top / 65535u); }

// The step at or below a typed percentage; the small allowance keeps a
// percentage that lands on a step (50 % is step 327) from falling one short
// through the binary form of the decimal text.
int slider_of_percent(double percent) { return static_cast<int>(std::floor(percent * slider_top / 100.0 + 1e-9)); }

// Rounded to nearest, never cut off: position 327 is 32768 (32767.5).
uint16_t intensity_of_slider(int position)
{
    // lround takes halves away from zero, which makes 32767.5 into 32768. The top position gives
    // exactly 65535, and the cap keeps the result within 16 bits.
    return static_cast<uint16_t>(std::min(65535L, std::lround(position * 65535.0 / slider_top)));
}

std::optional<double> intensity_percent(const QString& text)
{
    double v = 0;
    // The finite test is needed for nan, which is neither below 0 nor above 100 and would pass the
    // range test. Blanks around the number are allowed here, and both 0 and 100 are valid.
    if (!parse_wstring_double(text.trimmed().toStdWString(), &v) || !std::isfinite(v) || v < 0.0 || v > 100.0)
        return std::nullopt;
    return v;
}

}  // namespace

// Here the slider and the intensity text show the same quantity, and text_is_source records which
// of them a store has to believe. The handlers connected below keep that flag and the other
// control in step.
DALIXY_WhitePropertiesPanel::DALIXY_WhitePropertiesPanel(QWidget* parent) : QWidget(parent)
{
    apply_dialog_template(this, {305, 0, 0, nullptr, 0});
    auto* layout = new QVBoxLayout(this);
    auto* mode = new QGroupBox(QStringLiteral("Mode"), this);
    auto* mode_layout = new QVBoxLayout(mode);
    exclusive = new QRadioButton(QStringLiteral("White LED exclusive"), mode);
    mixed = new QRadioButton(QStringLiteral("White LED and RGB LEDs"), mode);
    exclusive->setProperty("dlg_item_id", 1881);
    mixed->setProperty("dlg_item_id", 1882);
    mode_layout->addWidget(exclusive);
    mode_layout->addWidget(mixed);
    layout->addWidget(mode);
    auto* row = new QHBoxLayout;
    auto* intensity_caption = new QLabel(QStringLiteral("White Channel Intensity:"), this);
    intensity_caption->setProperty("dlg_item_id", 1883);
    row->addWidget(intensity_caption);
    intensity = new QLineEdit(this);
    intensity->setProperty("dlg_item_id", 1565);
    intensity->setAlignment(Qt::AlignRight);
    // The panel sees the key presses of this box first, so that Return can apply the text (see
    // eventFilter).
    intensity->installEventFilter(this);
    row->addWidget(intensity);
    row->addWidget(new QLabel(QStringLiteral("%"), this));
    layout->addLayout(row);
    slider = new QSlider(Qt::Horizontal, this);
    slider->setRange(0, slider_top);
    slider->setProperty("dlg_item_id", 1880);
    layout->addWidget(slider);
    auto* area_box = new QGroupBox(QStringLiteral("White area"), this);
    auto* area_grid = new QGridLayout(area_box);
    const char* names[] = {"Ax:", "Ay:", "Bx:", "By:"};
    for (size_t i = 0; i < area.size(); ++i) {
        area_grid->addWidget(new QLabel(QString::fromUtf8(names[i]), area_box), static_cast<int>(i / 2),
                             static_cast<int>(i % 2) * 2);
        area[i] = new QLineEdit(area_box);
        area[i]->setProperty("dlg_item_id", std::array<int, 4>{1567, 1569, 1570, 1571}[i]);
        area_grid->addWidget(area[i], static_cast<int>(i / 2), static_cast<int>(i % 2) * 2 + 1);
        // textEdited comes only from the user's typing, so filling the boxes on load tells the
        // page nothing.
        connect(area[i], &QLineEdit::textEdited, this, [this] {
            if (changed) changed();
        });
    }
    layout->addWidget(area_box);
    // clicked is not raised by setChecked, so loading the mode does not count as an edit.
    for (QRadioButton* r : {exclusive, mixed})
        connect(r, &QRadioButton::clicked, this, [this] {
            if (changed) changed();
        });
    // A moved slider takes over from the text: it rewrites the percentage, 327 / 6.54 giving
    // 50.000, and becomes the source for the store. During a load it does nothing, because the
    // text is then made from the exact intensity.
    connect(slider, &QSlider::valueChanged, this, [this](int position) {
        if (loading_) return;
        set_quietly(intensity, QString::asprintf("%.3f", position / 6.54));
        text_is_source = false;
        if (changed) changed();
    });
    // Typing tells the page at once, but the slider and the source flag follow only when the text
    // is applied, so a half-typed number does not move the slider.
    connect(intensity, &QLineEdit::textEdited, this, [this] {
        if (changed) changed();
    });
    connect(intensity, &QLineEdit::editingFinished, this, [this] { apply_intensity_text(); });
}

bool DALIXY_WhitePropertiesPanel::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == intensity && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        // Both the main Return key and the keypad's Enter apply the text. As the key is then
        // swallowed, the box raises no editingFinished for it, which is why the text is applied
        // directly here.
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            apply_intensity_text();
            return true;  // the key goes no further
        }
    }
    return QWidget::eventFilter(watched, event);
}

void DALIXY_WhitePropertiesPanel::apply_intensity_text()
{
    const std::optional<double> percent = intensity_percent(intensity->text());
    // A text that is no percentage from 0 to 100 stays in the box, but the slider decides: with
    // 120 typed, a store takes the intensity from the slider's present position.
    if (!percent) {
        text_is_source = false;
        return;
    }
    {
        const QSignalBlocker quiet(slider);
        // The signal is blocked because the slider's handler would write the text anew and take
        // the source back. A typed 33.3 goes to step 217 and would be replaced by 33.180.
        slider->setValue(slider_of_percent(*percent));
    }
    text_is_source = true;
}

void DALIXY_WhitePropertiesPanel::load_from_settings(const DALIXY_DeviceSettings& s)
{
    // Without a known white channel the controls and the remembered values stay as they were.
    // store_to_settings makes the same test, so they are not written to such gear.
    if (!s.validity.test(xy_settings::colour_features_bit) || !s.has_white_channel(0)) return;
    loading_ = true;
    // Qt does not let the checked button of an exclusive group be unchecked. With the grouping off
    // for a moment, a mode other than 0 or 1 can leave both buttons clear, and the store then
    // keeps that mode.
    for (QRadioButton* r : {exclusive, mixed}) r->setAutoExclusive(false);
    exclusive->setChecked(s.white_mode == 0);
    mixed->setChecked(s.white_mode == 1);
    for (QRadioButton* r : {exclusive, mixed}) r->setAutoExclusive(true);
    slider->setValue(slider_of_intensity(s.white_intensity));
    // Made from the intensity and not from the slider step. Three decimals of a percent are off by
    // at most 0.33 units, so applying the unedited text rounds back to the same intensity.
    set_quietly(intensity, QString::asprintf("%.3f", s.white_intensity * 100.0 / 65535.0));
    text_is_source = false;
    loaded_intensity = s.white_intensity;
    // Read after the slider was set; the store compares against it to see whether the slider was
    // moved.
    loaded_position = slider->value();
    for (size_t i = 0; i < area.size(); ++i) show_coordinate(area[i], s.white_area[i]);
    loading_ = false;
}

void DALIXY_WhitePropertiesPanel::store_to_settings(DALIXY_DeviceSettings& s) const
{
    // Gear without the white channel shows nothing here and keeps its values.
    if (!s.validity.test(xy_settings::colour_features_bit) || !s.has_white_channel(0)) return;
    // With neither button checked the mode in the settings is left alone.
    if (exclusive->isChecked()) s.white_mode = 0;
    else if (mixed->isChecked()) s.white_mode = 1;
    // The sources are tried in order: an applied percentage, then the loaded intensity if the
    // slider stands where the load put it, then the slider's step. A slider moved away and back
    // therefore also returns the loaded value. The percentage is at most 100, so the result is at
    // most 65535 and fits.
    const std::optional<double> typed = text_is_source ? intensity_percent(intensity->text()) : std::nullopt;
    // The slider has 654 steps for 65536 values: one left where it was
    // loaded keeps the gear's value, or a Read and Write would change it.
    // A percentage turned into the gear's value is rounded to nearest, never
    // cut off, as every physical value in device units ("50" is 32768
    // (32767.5), not the 32767 a cut gives).
    if (typed) s.white_intensity = static_cast<uint16_t>(std::lround(*typed * 65535.0 / 100.0));
    else if (slider->value() == loaded_position) s.white_intensity = loaded_intensity;
    else s.white_intensity = intensity_of_slider(slider->value());
    // As with the other coordinate boxes, a corner left unedited returns its loaded word, and a
    // text that is no coordinate is stored as MASK.
    for (size_t i = 0; i < area.size(); ++i) s.white_area[i] = coordinate_of(area[i]);
}
