#include "configurator/pages/device_info/extended_scene_panel.h"

#include "configurator/pages/framework/main_page.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QSignalBlocker>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <set>

#include "configurator/addressing/address_combos.h"
#include "configurator/ui/dialog_template.h"
#include "configurator/pages/framework/page_base.h"
#include "configurator/settings/dali2_dimmer_settings.h"
#include "configurator/ui/control_helpers.h"

namespace extended_scene {

namespace {
struct duration_table {
    std::vector<int> tenths;
    std::vector<uint8_t> codes;
    duration_table()
    {
        for (int m = 0; m < 16; ++m) add(m, static_cast<uint8_t>(m));
        for (int e = 1; e <= 14; ++e)
            for (int m = 8; m < 16; ++m) add(m << e, static_cast<uint8_t>(e << 4 | m));
    }
    void add(int t, uint8_t code)
    {
        tenths.push_back(t);
        codes.push_back(code);
    }
};
const duration_table& table()
{
    static const duration_table t;
    return t;
}
}  // namespace

const std::vector<int>& durations() { return table().tenths; }

std::optional<uint8_t> code_of(int tenths)
{
    const auto& t = table();
    const auto it = std::lower_bound(t.tenths.begin(), t.tenths.end(), tenths);
    if (it == t.tenths.end() || *it != tenths) return std::nullopt;
    return t.codes[static_cast<size_t>(it - t.tenths.begin())];
}

int tenths_of(uint8_t code)
{
    const unsigned e = std::min(code >> 4, 14);
    return static_cast<int>((code & 15u) << e);
}

bool is_duration_code(uint8_t code)
{
    const unsigned e = code >> 4, m = code & 15u;
    return e == 0 || (e <= 14 && m >= 8);
}

hms split(int tenths) { return {tenths / 36000, tenths % 36000 / 600, tenths % 600}; }

int join(const hms& d) { return d.hours * 36000 + d.minutes * 600 + d.tenths; }

std::vector<int> minutes_for(int hours, bool zero_allowed)
{
    std::set<int> out;
    for (int t : durations())
        if ((t || zero_allowed) && split(t).hours == hours) out.insert(split(t).minutes);
    return {out.begin(), out.end()};
}

std::vector<int> tenths_for(int hours, int minutes, bool zero_allowed)
{
    std::vector<int> out;
    for (int t : durations()) {
        const hms d = split(t);
        if ((t || zero_allowed) && d.hours == hours && d.minutes == minutes) out.push_back(d.tenths);
    }
    return out;
}

}  // namespace extended_scene

using namespace extended_scene;

namespace {

std::optional<int> selected(const QComboBox* list)
{
    if (list->currentIndex() < 0) return std::nullopt;
    return list->currentData().toInt();
}

void fill_minutes(ExtendedScenePanel::duration_lists& l, int hours)
{
    const QSignalBlocker block(l.minutes);
    l.minutes->clear();
    for (int m : minutes_for(hours, l.zero_allowed)) l.minutes->addItem(QString("%1min").arg(m), m);
    l.minutes->setCurrentIndex(-1);
}

void fill_seconds(ExtendedScenePanel::duration_lists& l, int hours, int minutes)
{
    const QSignalBlocker block(l.seconds);
    l.seconds->clear();
    for (int t : tenths_for(hours, minutes, l.zero_allowed)) l.seconds->addItem(QString::asprintf("%.1fs", t / 10.0), t);
    l.seconds->setCurrentIndex(-1);
}

void clear_selection(ExtendedScenePanel::duration_lists& l)
{
    for (QComboBox* c : {l.hours, l.minutes, l.seconds}) {
        const QSignalBlocker block(c);
        c->setCurrentIndex(-1);
    }
}

bool has_selection(const ExtendedScenePanel::duration_lists& l)
{
    return l.hours->currentIndex() >= 0 || l.minutes->currentIndex() >= 0 || l.seconds->currentIndex() >= 0;
}

// The nearest of the 128 durations.
uint8_t nearest_code(int tenths)
{
    const std::vector<int>& all = durations();
    int best = all.front();
    for (int t : all)
        if (std::abs(t - tenths) < std::abs(best - tenths)) best = t;
    return *code_of(best);
}

}  // namespace

int ExtendedScenePanel::read_duration(const duration_lists& lists)
{
    return join({selected(lists.hours).value_or(0), selected(lists.minutes).value_or(0), selected(lists.seconds).value_or(0)});
}

void ExtendedScenePanel::show_duration(duration_lists& lists, int tenths)
{
    if (!code_of(tenths)) {
        clear_selection(lists);
        return;
    }
    const hms d = split(tenths);
    {
        const QSignalBlocker block(lists.hours);
        combo_select_by_data(lists.hours, d.hours, false);
    }
    fill_minutes(lists, d.hours);
    {
        const QSignalBlocker block(lists.minutes);
        combo_select_by_data(lists.minutes, d.minutes, false);
    }
    fill_seconds(lists, d.hours, d.minutes);
    const QSignalBlocker block(lists.seconds);
    combo_select_by_data(lists.seconds, d.tenths, false);
}

ExtendedScenePanel::ExtendedScenePanel(CommonDeviceMainPage* page, unsigned scene, QWidget* parent)
    : panel_base(page, parent), scene_(static_cast<uint8_t>(scene & 15))
{
    setObjectName("ExtendedScenePanel");
    apply_dialog_template(this, {568, 0, 0, nullptr, 0});
    auto* grid = new QGridLayout(this);
    const auto make_lists = [this](bool zero) {
        duration_lists l{new QComboBox(this), new QComboBox(this), new QComboBox(this), zero};
        for (int h = 0; h <= 6; ++h) l.hours->addItem(QString("%1H").arg(h), h);
        l.hours->setCurrentIndex(-1);
        return l;
    };
    const auto place = [grid](int row, duration_lists& l) {
        grid->addWidget(l.hours, row, 1);
        grid->addWidget(l.minutes, row, 2);
        grid->addWidget(l.seconds, row, 3);
    };
    const auto label = [this](const char* text, int id) {
        auto* l = new QLabel(text, this);
        l->setProperty("dlg_item_id", id);
        return l;
    };
    const auto number = [](duration_lists& l, int hours, int minutes, int seconds) {
        l.hours->setProperty("dlg_item_id", hours);
        l.minutes->setProperty("dlg_item_id", minutes);
        l.seconds->setProperty("dlg_item_id", seconds);
    };
    grid->addWidget(label("Scene Fade Time", 3117), 0, 0);
    fade = new QComboBox(this);
    fade->setProperty("dlg_item_id", 2590);
    // Six blanks after every fade time number, the two-digit ones too
    // (the command pages' list has five after those); item data the number.
    dali_utilities::fill_fade_time_combo(*fade, false, 0);
    grid->addWidget(fade, 0, 1, 1, 3);
    grid->addWidget(label("Startverzögerung", 3118), 1, 0);
    start_delay = make_lists(true);
    number(start_delay, 2593, 2592, 2591);
    place(1, start_delay);
    hold_box = new QCheckBox("Haltezeit", this);
    hold_box->setProperty("dlg_item_id", 3069);
    grid->addWidget(hold_box, 2, 0);
    hold = make_lists(false);
    number(hold, 2596, 2595, 2594);
    place(2, hold);
    auto* follow_label = label("Folgebefehl", 3119);
    grid->addWidget(follow_label, 3, 0);
    follow_up = new QComboBox(this);
    follow_up->setProperty("dlg_item_id", 2597);
    follow_up->addItem(QString::fromStdWString(page_text(1539, L"Dimm Off")), dimm_off_item);
    for (int s = 0; s < 16; ++s) {
        const std::wstring fallback = L"Szene " + std::to_wstring(s);
        follow_up->addItem(QString::fromStdWString(page_text(380 + s, fallback.c_str())), s);
    }
    follow_up->setCurrentIndex(-1);
    grid->addWidget(follow_up, 3, 1);
    level_box = new QCheckBox("%", this);
    colour_box = new QCheckBox("RGB", this);
    level_box->setProperty("dlg_item_id", 2688);
    colour_box->setProperty("dlg_item_id", 2689);
    grid->addWidget(level_box, 3, 2);
    grid->addWidget(colour_box, 3, 3);
    auto* second_label = label("second Fade Time", 3120);
    grid->addWidget(second_label, 4, 0);
    second_fade = new QComboBox(this);
    second_fade->setProperty("dlg_item_id", 2601);
    dali_utilities::fill_fade_time_combo(*second_fade, false, 0);
    grid->addWidget(second_fade, 4, 1, 1, 3);
    repeat_box = new QCheckBox("Wiederholung", this);
    repeat_box->setProperty("dlg_item_id", 3071);
    grid->addWidget(repeat_box, 5, 0);
    repeat = make_lists(false);
    number(repeat, 2598, 2599, 2600);
    place(5, repeat);
    follow_controls = {follow_label, follow_up, second_label, second_fade, level_box, colour_box};

    for (QComboBox* c : {fade, second_fade})
        connect(c, qOverload<int>(&QComboBox::currentIndexChanged), this, [this] { changed(); });
    for (duration_lists* l : {&start_delay, &hold, &repeat}) {
        connect(l->hours, qOverload<int>(&QComboBox::currentIndexChanged), this, [this, l] {
            hours_changed(*l);
            changed();
        });
        connect(l->minutes, qOverload<int>(&QComboBox::currentIndexChanged), this, [this, l] {
            minutes_changed(*l);
            changed();
        });
        connect(l->seconds, qOverload<int>(&QComboBox::currentIndexChanged), this, [this] { changed(); });
    }
    for (QCheckBox* box : {hold_box, repeat_box})
        connect(box, &QCheckBox::toggled, this, [this] {
            apply_enabling();
            changed();
        });
    connect(follow_up, qOverload<int>(&QComboBox::currentIndexChanged), this, [this] {
        follow_up_changed();
        apply_enabling();
        changed();
    });
    connect(level_box, &QCheckBox::toggled, this, [this](bool on) {
        if (!on) box_unchecked(level_box, colour_box);
        changed();
    });
    connect(colour_box, &QCheckBox::toggled, this, [this](bool on) {
        if (!on) box_unchecked(colour_box, level_box);
        changed();
    });
    set_extended_enabled(false);
}

DALI2DimmerDeviceSettings* ExtendedScenePanel::dimmer() const
{
    return dynamic_cast<DALI2DimmerDeviceSettings*>(get_device_settings());
}

void ExtendedScenePanel::changed()
{
    if (loading_) return;
    edited_ = true;
    notify_modified();
}

void ExtendedScenePanel::hours_changed(duration_lists& l)
{
    const std::optional<int> minutes = selected(l.minutes), tenths = selected(l.seconds);
    const int hours = selected(l.hours).value_or(0);
    fill_minutes(l, hours);
    {
        const QSignalBlocker block(l.minutes);
        combo_select_by_data(l.minutes, minutes.value_or(0), true);
    }
    fill_seconds(l, hours, selected(l.minutes).value_or(0));
    const QSignalBlocker block(l.seconds);
    combo_select_by_data(l.seconds, tenths.value_or(0), true);
}

void ExtendedScenePanel::minutes_changed(duration_lists& l)
{
    const std::optional<int> tenths = selected(l.seconds);
    fill_seconds(l, selected(l.hours).value_or(0), selected(l.minutes).value_or(0));
    const QSignalBlocker block(l.seconds);
    combo_select_by_data(l.seconds, tenths.value_or(0), true);
}

void ExtendedScenePanel::set_lists_enabled(duration_lists& l, bool on, int& remembered)
{
    if (!on) {
        if (const int t = read_duration(l)) remembered = t;
        clear_selection(l);
    } else if (!has_selection(l)) {
        const bool was = loading_;
        loading_ = true;
        show_duration(l, remembered);
        loading_ = was;
    }
    for (QComboBox* c : {l.hours, l.minutes, l.seconds}) c->setEnabled(on);
}

void ExtendedScenePanel::apply_enabling()
{
    if (!enabled_) return;
    fade->setEnabled(true);
    for (QComboBox* c : {start_delay.hours, start_delay.minutes, start_delay.seconds}) c->setEnabled(true);
    hold_box->setEnabled(true);
    const bool held = hold_box->isChecked();
    repeat_box->setEnabled(held);
    set_lists_enabled(hold, held, remembered_hold_);
    set_lists_enabled(repeat, held && repeat_box->isChecked(), remembered_repeat_);
    for (QWidget* w : follow_controls) w->setEnabled(held);
    const std::optional<int> follow = selected(follow_up);
    const bool scene_chosen = follow && *follow != dimm_off_item;
    level_box->setEnabled(held && scene_chosen);
    colour_box->setEnabled(held && scene_chosen);
}

void ExtendedScenePanel::follow_up_changed()
{
    if (level_box->isChecked() || colour_box->isChecked()) return;
    const QSignalBlocker b1(level_box), b2(colour_box);
    level_box->setChecked(true);
    colour_box->setChecked(true);
}

void ExtendedScenePanel::box_unchecked(QCheckBox*, QCheckBox* other)
{
    // At least one of level and colour stays recalled.
    if (other->isChecked()) return;
    const QSignalBlocker block(other);
    other->setChecked(true);
}

void ExtendedScenePanel::set_extended_enabled(bool on)
{
    enabled_ = on;
    if (!on) {
        for (QWidget* w : findChildren<QWidget*>()) w->setEnabled(false);
        return;
    }
    if (follow_up->currentIndex() < 0) {
        const QSignalBlocker block(follow_up);
        combo_select_by_data(follow_up, dimm_off_item, false);
    }
    for (QWidget* w : findChildren<QWidget*>()) w->setEnabled(true);
    apply_enabling();
}

void ExtendedScenePanel::disable_controls()
{
    for (QWidget* w : findChildren<QWidget*>()) w->setEnabled(false);
}

// A panel its scene row switched off stays disabled: its store keeps only
// "no follow-up" for the scene, so edits offered there would be dropped.
void ExtendedScenePanel::enable_controls() { set_extended_enabled(enabled_); }

namespace {

bool holds_anything(const DALI2DimmerExtendedScenesBank& bank)
{
    for (size_t i = 0; i < DALI2DimmerExtendedScenesBank::size(); ++i)
        if (bank[i].has_value()) return true;
    return false;
}

}  // namespace

void ExtendedScenePanel::load_from_settings(int)
{
    edited_ = false;
    const DALI2DimmerDeviceSettings* d = dimmer();
    if (!d) {
        disable_controls();
        return;
    }
    // The dimmer settings hold bank 10 as a typed member, so the panel
    // edits it there: the bank adapter would give the same cells through
    // the gear family's bank lookup, one more way to fail a store.
    const DALI2DimmerExtendedScenesBank& bank = d->bank10;
    // A scene that holds no record (bank 10 not read, or not this scene's
    // cells) leaves the controls as they are instead of failing the whole
    // page's load; the store refuses a bank that holds nothing read.
    if (!bank.has_record(scene_)) {
        apply_enabling();
        return;
    }
    loading_ = true;
    const uint8_t byte0 = bank[DALI2DimmerExtendedScenesBank::cell(scene_, 0)].value_or(0);
    const uint8_t byte1 = bank[DALI2DimmerExtendedScenesBank::cell(scene_, 1)].value_or(0);
    {
        const QSignalBlocker b1(fade), b2(second_fade);
        const bool fade_used = byte0 & 0x10;
        combo_select_by_data(fade, fade_used ? byte1 & 0x0F : 0, false);
        combo_select_by_data(second_fade, fade_used ? byte1 >> 4 : 0, false);
    }
    const uint8_t kind = byte0 >> 5;
    {
        const QSignalBlocker b1(follow_up), b2(level_box), b3(colour_box);
        if (kind == follow_off) {
            combo_select_by_data(follow_up, dimm_off_item, false);
        } else if (kind >= follow_colour && kind <= follow_both) {
            level_box->setChecked(kind != follow_colour);
            colour_box->setChecked(kind != follow_level);
            combo_select_by_data(follow_up, byte0 & 0x0F, false);
        }
    }
    // A byte that is none of the 128 codes shows no duration, even where its
    // value is that of another code.
    const auto show_code = [](duration_lists& lists, uint8_t code) {
        if (is_duration_code(code))
            show_duration(lists, tenths_of(code));
        else
            clear_selection(lists);
    };
    show_code(start_delay, bank.get_start_delay_raw(scene_).value_or(0));
    const uint8_t hold_code = bank.get_hold_time_raw(scene_).value_or(0);
    const uint8_t repeat_code = bank.get_repeat_time_raw(scene_).value_or(0);
    {
        const QSignalBlocker b1(hold_box), b2(repeat_box);
        hold_box->setChecked(hold_code != 0);
        repeat_box->setChecked(repeat_code != 0);
    }
    if (hold_code) {
        show_code(hold, hold_code);
        if (is_duration_code(hold_code)) remembered_hold_ = tenths_of(hold_code);
    }
    if (repeat_code) {
        show_code(repeat, repeat_code);
        if (is_duration_code(repeat_code)) remembered_repeat_ = tenths_of(repeat_code);
    }
    apply_enabling();
    loading_ = false;
}

bool ExtendedScenePanel::store_to_settings(int)
{
    DALI2DimmerDeviceSettings* d = dimmer();
    if (!d) return false;
    DALI2DimmerExtendedScenesBank& bank = d->bank10;
    // A bank 10 that holds nothing read is no bank of the dimmer's: cells
    // made up here would go to the dimmer with the next write. Untouched,
    // the panel stores nothing and leaves the page's other edits to go out;
    // changed, the store is refused with the reason.
    if (!holds_anything(bank)) {
        if (!edited_) return true;
        if (parent_page) parent_page->add_store_error(L"memory bank adapter: bank not available");
        return false;
    }
    const uint8_t at = DALI2DimmerExtendedScenesBank::cell(scene_, 0);
    const uint8_t old0 = bank[at].value_or(0);
    if (!enabled_) {
        // Switched off: no follow-up; everything else stays.
        bank[at] = static_cast<uint8_t>(old0 & 0x1F);
        return true;
    }
    uint8_t byte0 = 0, byte1 = bank[at + 1u].value_or(0);
    if (const std::optional<int> f = selected(fade)) {
        byte0 |= 0x10;
        byte1 = static_cast<uint8_t>((selected(second_fade).value_or(0) & 0x0F) << 4 | (*f & 0x0F));
    }
    const std::optional<int> follow = selected(follow_up);
    if (!follow || *follow == dimm_off_item) {
        byte0 |= follow_off << 5;
    } else {
        const uint8_t kind = level_box->isChecked() ? (colour_box->isChecked() ? follow_both : follow_level)
                                                    : (colour_box->isChecked() ? follow_colour : follow_none);
        byte0 |= static_cast<uint8_t>(kind << 5 | (*follow & 0x0F));
    }
    bank[at] = byte0;
    bank[at + 1u] = byte1;
    bank.set_start_delay_raw(scene_, nearest_code(read_duration(start_delay)));
    const bool held = hold_box->isChecked();
    bank.set_hold_time_raw(scene_, held ? nearest_code(read_duration(hold)) : 0);
    bank.set_repeat_time_raw(scene_, held && repeat_box->isChecked() ? nearest_code(read_duration(repeat)) : 0);
    return true;
}
