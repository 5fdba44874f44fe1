#pragma once
// One page for the DALI-1 gear with a parameter block: tunable white, RGB,
// RGBW, the 0-10 V LED interface's general values and the switching gear.
// It is the gear-levels page (groups, scenes, levels, fades, direct
// commands, the actual-level poll as bus actions) with the family's colour
// beside each scene and level, and the family's own rows below.
//
// The controls edit a page copy of the device's settings; Read fills the
// device's settings on the worker and the copy after it on the
// user-interface thread, Write stores the controls into the copy, sends
// what the device holds as read (dali1_gear_core.h) and gives the copy to
// the device's settings when the write succeeded. A failed write leaves the
// device's settings marked read-required: what the gear holds is unknown.
// A failed read takes the bar's Write away until a read succeeds.

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QSlider>
#include <QTabWidget>
#include <QVBoxLayout>

#include <array>
#include <chrono>
#include <cmath>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <typeinfo>

#include "configurator/dali/dali_utilities.h"
#include "configurator/model/dali_device.h"
#include "configurator/model/dali_network.h"
#include "configurator/model/frames.h"
#include "configurator/pages/colour_gear/colour_traits.h"
#include "configurator/pages/colour_gear/dali1_gear_core.h"
#include "configurator/pages/device_info/gear_levels.h"
#include "configurator/pages/device_info/gear_levels_page.h"
#include "configurator/pages/framework/bus_action.h"
#include "configurator/pages/framework/page_host.h"
#include "configurator/pages/framework/panel_helpers.h"
#include "configurator/pages/framework/property_view.h"
#include "configurator/sending/device_send.h"
#include "configurator/ui/message_boxes.h"

// What a read that counts tells when values did not answer: the silent
// ones, and where the read ended when the gear fell silent (ended_at
// empty: the read went to its end).
std::wstring partial_read_text(const std::wstring& silent, const std::wstring& ended_at);

template <class Traits>
class dali1_gear_page : public gear_levels_page {
public:
    using settings_t = typename Traits::settings;
    using colour = typename Traits::colour;
    static constexpr size_t columns = Traits::columns;

    explicit dali1_gear_page(QWidget* parent = nullptr) : gear_levels_page(parent)
    {
        setObjectName(Traits::object_name);
        build_colour_rows();
    }

    // The page device's settings; std::runtime_error "missing selected
    // device" without a device, "missing device settings" for settings of
    // another class (unless the page takes them over, adopt_settings).
    settings_t& device_settings() const
    {
        const std::shared_ptr<CDALIDevice> device = get_device();
        if (!device) throw std::runtime_error("missing selected device");
        auto* s = dynamic_cast<settings_t*>(device->settings.get());
        if (!s) s = adopt_settings(*device);
        if (!s) throw std::runtime_error("missing device settings");
        return *s;
    }

    // One scene n read from the gear into s (level, then its colour), and
    // one scene n of values written to the gear; the read and the write
    // run them for the scenes 0 to 15. In a family whose read ends at a
    // silent query, a query that stays unanswered is thrown (DCException).
    static bool read_scene(CDALIDevice& device, settings_t& s, size_t n)
    {
        return dali1_gear_core::read_scene<Traits>(device, s, n);
    }
    static bool write_scene(CDALIDevice& device, const settings_t& values, size_t n)
    {
        return dali1_gear_core::write_scene<Traits>(device, values, n);
    }

    void read_device() override
    {
        set_progress_steps(read_progress_steps());
        try {
            device_settings();
        } catch (const std::runtime_error&) {
            operation_result = 0;
            disable_controls();
            offer_bus_write(this, false);
            on_read_result();
            app_message_box(page_text(448, L"Read device failed!"), MB_OK | MB_ICONERROR, 0, this);
            return;
        }
        partial_.clear();
        read_ended_at_.clear();
        BaseDevicePage::read_device();
        if (closing()) return;
        if (operation_result != 0) {
            try {
                settings_t& s = device_settings();
                uint32_t groups = 0;
                if (s.get_groups(groups) && groups != (get_tree_group_mask() & 0xFFFF)) rebuild_device_tree(0);
                // The copy is replaced here, on the user-interface thread.
                page_copy = s;
            } catch (const std::runtime_error&) {
                operation_result = 0;
            }
        }
        if (operation_result != 0) {
            enable_controls();
            offer_bus_write(this, true);
            on_read_result();
            // A read counts as done when part of the gear's values answered;
            // the silent ones are named, so that the values the page leaves
            // out do not pass for read.
            if (!partial_.empty())
                app_message_box(partial_read_text(partial_, read_ended_at_), MB_OK, 0, this);
            else if (!status_text.empty())
                app_message_box(status_text, MB_OK, 0, this);
        } else {
            disable_controls();
            offer_bus_write(this, false);
            on_read_result();
            app_message_box(status_text.empty() ? page_text(448, L"Read device failed!") : status_text,
                            MB_OK | MB_ICONERROR, 0, this);
        }
        modified = 0;
    }

    int do_read_device() override
    {
        if (!get_network()) throw DCException(-1001);
        if (is_offline()) return 1;
        CDALIDevice& device = get_device_or_throw();
        settings_t& s = device_settings();
        // The progress moves once per value group of the read, through the
        // page's bus action: a group's attempts and DTR frames make no step
        // of their own, so the bar keeps one pace whatever the gear answers.
        const dali1_gear_core::progress_step step = [this] { advance(); };
        // Everything this read fills counts as unknown until it answers,
        // the identification and the family's own values (the primaries
        // among them) included: a bit left from an earlier read would show
        // that read's values, and let Write send them, as if this read had
        // found them, although their query failed or was never reached.
        s.clear_valid_flags(1u << 0 | dali1_gear_core::block_mask<Traits>() | Traits::extra_bits);
        // Identification counts as known only for a device marked by its
        // article as identified (either of the two lowest variant bits).
        if (BaseDevicePage::do_read_device() != 0 && (device.variant_word & 0x3) != 0) s.set_valid_flags(1u << 0);
        // A value that does not answer does not end the read: the later
        // groups are still asked, so that the page shows all the gear gave,
        // and the silent ones are named after the read. Families whose gear
        // must answer the level queries (ends_read_without_answer) end the
        // read there instead, through that query's exception; those whose
        // read ends at a silent query (ends_read_at_silent_query) keep what
        // was read before it, and the read counts by what that holds.
        const dali1_gear_core::read_result r =
            dali1_gear_core::read_block<Traits>(device, s, step, [this, &device] { read_after_fades(device); });
        // Nothing of the block answered: no read.
        if (!block_answered(s)) return 0;
        partial_ = r.skipped;
        read_ended_at_ = r.ended_at;
        s.clear_read_required();
        return 1;
    }

    void on_read_skipped() override
    {
        const std::shared_ptr<CDALIDevice> device = get_device();
        if (!device) return;
        settings_t& s = device_settings();
        constexpr gear_block_bits b = Traits::bits;
        const auto take = [&](size_t bit, auto&& fill) {
            if (s.validity.test(bit)) return;
            fill();
            s.validity.set(bit);
        };
        colour masked;
        masked.fill(Traits::colour_mask);
        // Families that keep their colours on a skipped read leave them as
        // the settings hold them; the others show MASK. A colour whose group
        // is not known was not read (a known group is not filled here), and
        // the node caches no colour: kept, the settings' start value (every
        // channel off) or a colour a failed read left behind would be shown
        // as the gear's and stored with the level on the next Write. MASK
        // shows it as unknown, and a Write then sends no made-up colour.
        constexpr bool keep_colours = keeps_colours_on_skip();
        // The settings report groups only while their group bit is set, and
        // then nothing is filled: an unknown group mask can only come from
        // the node's cached group word.
        take(b.groups, [&] { Traits::groups(s) = static_cast<uint16_t>(device->groups); });
        take(b.scenes, [&] {
            for (size_t n = 0; n < 16; ++n) {
                Traits::scene_level(s, n) = device->scene_levels[n];
                if (!keep_colours) Traits::set_scene_colour(s, n, masked);
            }
        });
        take(b.max, [&] { Traits::max_level(s) = device->max_level; });
        take(b.min, [&] { Traits::min_level(s) = device->min_level; });
        take(b.power_on, [&] {
            Traits::power_on_level(s) = device->level3;
            if (!keep_colours) Traits::set_power_on_colour(s, masked);
        });
        if (fills_system_failure_on_skip() && Traits::reads_system_failure(*device))
            take(b.system_failure, [&] {
                Traits::system_failure_level(s) = device->level2;
                if (!keep_colours) Traits::set_system_failure_colour(s, masked);
            });
        take(b.fade_time, [&] { Traits::fade_time(s) = device->fade_time; });
        take(b.fade_rate, [&] { Traits::fade_rate(s) = device->fade_rate; });
        // The family's own values the node cannot give (the Tc limits).
        if constexpr (requires { Traits::fill_on_skip(*device, s); }) Traits::fill_on_skip(*device, s);
        page_copy = s;
    }

    // Families whose skipped read leaves the system-failure level unknown
    // (neither shown as known nor written) set fills_system_failure_on_skip
    // to false; the others take the node's cached level.
    static constexpr bool fills_system_failure_on_skip()
    {
        if constexpr (requires { Traits::fills_system_failure_on_skip; })
            return Traits::fills_system_failure_on_skip;
        else
            return true;
    }

    static constexpr bool keeps_colours_on_skip()
    {
        if constexpr (requires { Traits::keeps_colours_on_skip; })
            return Traits::keeps_colours_on_skip;
        else
            return false;
    }

    void refresh_page() override
    {
        BaseDevicePage::refresh_page();
        if (!get_device()) return;
        loading_ = true;
        showing_gear_rows_ = true;
        // All rows from the page copy, the values Write sends: after a read
        // it equals the device's settings, and after a failed write the
        // edits not written stay on screen (still marked) instead of being
        // hidden behind values Write would not send.
        show_gear_values(values_of(page_copy));
        showing_gear_rows_ = false;
        show_colours();
        show_actual_level();
        loading_ = false;
    }

    void write_from_controls() override
    {
        if (!store_controls()) return;
        write_device();
        if (closing()) return;
        // The edits a failed write did not bring to the device stay marked,
        // so that leaving the page still asks before they are dropped.
        // Clearing the flag here would lose them without a word.
        if (operation_result != 0) modified = 0;
        // Also after a failure (unless the page keeps its controls as the
        // user left them): the rows show the page copy, which holds the
        // edits just stored, so nothing typed is lost from the screen.
        if (operation_result != 0 || refreshes_after_failed_write()) refresh_page();
    }
    // Whether a write the gear did not take is followed by a refresh (from
    // the page copy, so the edits stay on screen). Pages whose tabs show
    // their controls as the user left them answer false: the controls then
    // stay exactly as they were.
    virtual bool refreshes_after_failed_write() const { return true; }
    // Runs once a read's result is known, before its message is shown, so
    // that what the page shows stands behind the box.
    virtual void on_read_result() {}

    void write_device() override
    {
        set_progress_steps(write_progress_steps());
        BaseDevicePage::write_device();
        if (closing()) return;
        try {
            settings_t& s = device_settings();
            if (operation_result != 0) {
                s.assign(page_copy);
                if (!status_text.empty()) app_message_box(status_text, MB_OK, 0, this);
                return;
            }
            // What the gear holds after a write that broke off is unknown:
            // the frames before the failed one took effect, so the gear may
            // hold part of the write. The next activation reads it again
            // rather than show values the gear no longer holds.
            s.set_read_required();
        } catch (const std::runtime_error&) {
        }
        if (!status_text.empty()) app_message_box(status_text, MB_OK | MB_ICONERROR, 0, this);
    }

    int do_write_device() override
    {
        if (is_offline()) return 1;
        const std::shared_ptr<CDALIDevice> device = get_device();
        if (!device) return 0;
        settings_t known = device_settings();
        restrict_write(known);
        const dali1_gear_core::progress_step step = [this] { advance(); };
        const dali1_gear_core::write_result r = dali1_gear_core::write_block<Traits>(*device, page_copy, known, step);
        if (r.ok) return 1;
        if (r.failed_scene >= 0)
            status_text = page_text(203,
                                    L"Szenen- Programmierung fehlgeschlagen!\n\nDieses Problem kann auch auftreten, "
                                    L"wenn mehrere Geräte dieselbe DALI Adresse haben.");
        else
            // A failed step is told, never left looking like a write that
            // went through.
            status_text = L"The device did not take the " + r.failed_step + L"; the settings were not all written.";
        return 0;
    }

    void disable_controls() override
    {
        gear_levels_page::disable_controls();
        // The level and fade rows too: after a failed read they would show
        // the values of an earlier one.
        for (parameter_row& row : rows)
            for (QWidget* w : {static_cast<QWidget*>(row.label), static_cast<QWidget*>(row.slider),
                               static_cast<QWidget*>(row.edit), static_cast<QWidget*>(row.unit)})
                w->setEnabled(false);
        if (colour_box_) colour_box_->setEnabled(false);
    }

    void enable_controls() override
    {
        gear_levels_page::enable_controls();
        if (colour_box_) colour_box_->setEnabled(true);
    }

    settings_t page_copy;
    // On pages whose tabs are read and written one at a time: the tab whose
    // values the next read, store and write take.
    int current_tab = 0;
    // The colour edits of the scenes, of the power-on and of the
    // system-failure level (none for gear without colour).
    std::array<std::array<QLineEdit*, columns>, 16> scene_colour_edits{};
    std::array<QLineEdit*, columns> power_on_colour_edits{};
    std::array<QLineEdit*, columns> system_failure_colour_edits{};
    // SYSTEM FAILURE LEVEL as a choice of 0 %, 100 % and no change (MASK),
    // on the pages that offer it so (null otherwise).
    QLabel* system_failure_label = nullptr;
    QRadioButton* failure_off = nullptr;
    QRadioButton* failure_full = nullptr;
    QRadioButton* failure_unchanged = nullptr;

protected:
    // Whether enough of the block answered for a read to count (groups,
    // scenes, MAX or the fades).
    virtual bool block_answered(const settings_t& s) const
    {
        return s.validity.test(Traits::bits.groups) || s.validity.test(Traits::bits.scenes) ||
               s.validity.test(Traits::bits.max) || s.validity.test(Traits::bits.fade_time);
    }
    // Whether any value of the block was read: the groups, the scenes, MAX,
    // MIN, the power-on or system-failure level or either fade.
    static bool any_block_value_read(const settings_t& s)
    {
        constexpr gear_block_bits b = Traits::bits;
        for (size_t bit : {b.groups, b.scenes, b.max, b.min, b.power_on, b.system_failure, b.fade_time, b.fade_rate})
            if (s.validity.test(bit)) return true;
        return false;
    }

    // What the page itself reads right after the fades, on the read's worker
    // (the xy page's actual colour); nothing by default.
    virtual void read_after_fades(CDALIDevice& device) { (void)device; }

    // What of the device's settings the write may take as read (a copy
    // the page may narrow).
    virtual void restrict_write(settings_t& known) const { (void)known; }

    // Settings of another class on the device that the page takes over:
    // the page's own settings built from them, now the device's (none: the
    // page takes none).
    virtual settings_t* adopt_settings(CDALIDevice&) const { return nullptr; }

    // Pages with tabs: the shared rows move into a first tab titled
    // general_title of a new tab widget that follows the page's tabs
    // (follow_tabs). The three switch buttons sit in a row above the tabs
    // (buttons; a page may put more before them), each sends its command
    // once as a bus action; the page shows no actual level and sets none.
    // The first tab is general (a new plain widget when none is given). The
    // moved controls carry the dialog item ids of the gear tab (groups
    // 2040 + n, scene rows 1018 + 3n .. 1020 + 3n, the level and fade rows,
    // the system-failure choice 1087, 1802..1804), the switch buttons 1014,
    // 1007, 1005 and the tab control 1175.
    QTabWidget* gear_rows_into_tabs(const QString& general_title, QHBoxLayout*& buttons, QWidget* general = nullptr)
    {
        for (QWidget* w : {static_cast<QWidget*>(recall_max), static_cast<QWidget*>(recall_min),
                           static_cast<QWidget*>(off)})
            take_out_of(rows_layout(), w);
        if (auto* caption = findChild<QLabel*>("actual_level_caption")) caption->hide();
        actual_level->hide();
        set_level_box->hide();
        const std::pair<QPushButton*, uint8_t> switches[] = {{recall_max, 5}, {recall_min, 6}, {off, 0}};
        for (const auto& [button, opcode] : switches) {
            QObject::disconnect(button, &QPushButton::clicked, nullptr, nullptr);
            QObject::connect(button, &QPushButton::clicked, this, [this, op = opcode] { switch_device(op); });
        }
        auto* tabs = new QTabWidget(this);
        if (general)
            general->setParent(tabs);
        else
            general = new QWidget(tabs);
        set_gear_tab_item_ids(tabs);
        auto* general_layout = new QVBoxLayout(general);
        general_layout->setContentsMargins(0, 0, 0, 0);
        move_layout_items(rows_layout(), general_layout);
        tabs->addTab(general, general_title);
        buttons = new QHBoxLayout;
        for (QPushButton* button : {recall_max, recall_min, off}) buttons->addWidget(button);
        buttons->addStretch(1);
        rows_layout()->addLayout(buttons);
        rows_layout()->addWidget(tabs);
        follow_tabs(tabs);
        return tabs;
    }
    void set_gear_tab_item_ids(QTabWidget* tabs)
    {
        const auto set_id = [](QWidget* w, int id) {
            if (w) w->setProperty("dlg_item_id", id);
        };
        set_id(tabs, 1175);
        set_shared_gear_item_ids();
        set_id(system_failure_label, 1087);
        set_id(failure_off, 1802);
        set_id(failure_full, 1803);
        set_id(failure_unchanged, 1804);
    }
    // The dialog item ids of the colour pages' shared controls: those of
    // the gear tab, the system-failure level as a slider row (label 1081,
    // slider 2073, edit 1079, unit 1495), the actual level (caption 1068,
    // edit 1066) and the level to send (slider 1258, edit 1259, its button
    // 1004).
    void set_colour_gear_item_ids()
    {
        const auto set_id = [](QWidget* w, int id) {
            if (w) w->setProperty("dlg_item_id", id);
        };
        set_shared_gear_item_ids();
        const parameter_row& failure = rows[system_failure_row];
        set_id(failure.label, 1081);
        set_id(failure.slider, 2073);
        set_id(failure.edit, 1079);
        set_id(failure.unit, 1495);
        set_id(findChild<QLabel*>("actual_level_caption"), 1068);
        set_id(actual_level, 1066);
        set_id(set_level_slider, 1258);
        set_id(set_level_edit, 1259);
        set_id(set_level, 1004);
    }
    // Groups 2040 + n in box 1000, scene rows 1018 + 3n .. 1020 + 3n in box
    // 1017, the level and fade rows in box 2056 and the switch buttons.
    void set_shared_gear_item_ids()
    {
        const auto set_id = [](QWidget* w, int id) {
            if (w) w->setProperty("dlg_item_id", id);
        };
        set_id(recall_max, 1014);
        set_id(recall_min, 1007);
        set_id(off, 1005);
        set_id(findChild<QGroupBox*>("groups_box"), 1000);
        set_id(findChild<QGroupBox*>("scenes_box"), 1017);
        set_id(findChild<QGroupBox*>("parameters_box"), 2056);
        for (int n = 0; n < 16; ++n) {
            const size_t i = static_cast<size_t>(n);
            set_id(group_boxes[i], 2040 + n);
            set_id(scene_boxes[i], 1018 + 3 * n);
            set_id(scene_edits[i], 1019 + 3 * n);
            set_id(scene_units[i], 1020 + 3 * n);
        }
        // {row, label, slider, edit, unit}; the system-failure row is the
        // choice below.
        const std::array<std::array<int, 5>, 5> row_ids{{{min_row, 1074, 2070, 1212, 1492},
                                                         {max_row, 1071, 2071, 1069, 1493},
                                                         {power_on_row, 1077, 2072, 1075, 1494},
                                                         {fade_time_row, 1084, 2074, 1080, 1490},
                                                         {fade_rate_row, 1086, 2075, 1083, 1491}}};
        for (const std::array<int, 5>& ids : row_ids) {
            const parameter_row& row = rows[static_cast<size_t>(ids[0])];
            set_id(row.label, ids[1]);
            set_id(row.slider, ids[2]);
            set_id(row.edit, ids[3]);
            set_id(row.unit, ids[4]);
        }
    }
    // RECALL MAX LEVEL (5), RECALL MIN LEVEL (6) or OFF (0) once to the
    // device, without answer.
    void switch_device(uint8_t opcode)
    {
        const std::shared_ptr<CDALIDevice> device = get_device();
        if (!device) return;
        post_bus_action<int>(
            this, bus_action::on(*device, "Direct command"),
            [device, opcode](bus_action_progress&) { return device->send_frame(dali16_bit_frame(0xFB, opcode, false)); },
            [](bus_action_outcome<int>) {});
    }

    // Tabs read and written one at a time: leaving a tab with unwritten
    // changes asks whether to write them first, then the tab entered is
    // read (the page's is_device_read_required decides whether the device
    // is asked or its settings are shown as they stand).
    void follow_tabs(QTabWidget* tabs)
    {
        tab_widget_ = tabs;
        QObject::connect(tabs, &QTabWidget::currentChanged, this, [this](int index) { on_tab_changed(index); });
    }
    // The question before a tab with unwritten changes is left: IDYES
    // writes them, IDNO drops them, IDCANCEL stays.
    virtual int ask_save_changes()
    {
        return app_message_box(page_text(618, L"Wollen Sie Ihre Änderungen zu speichern?"),
                               MB_YESNOCANCEL | MB_ICONQUESTION, 0, this);
    }

    // True while the gear rows are shown from the page copy: a disable
    // then meant is that of the gear rows, whichever tab is current.
    bool showing_gear_rows() const { return showing_gear_rows_; }

    // The choice in place of the system-failure slider.
    void use_system_failure_choice()
    {
        parameter_row& slider_row = rows[system_failure_row];
        for (QWidget* w : {static_cast<QWidget*>(slider_row.label), static_cast<QWidget*>(slider_row.slider),
                           static_cast<QWidget*>(slider_row.edit), static_cast<QWidget*>(slider_row.unit)})
            w->hide();
        auto* row = new QHBoxLayout;
        system_failure_label = new QLabel("System\nFailure\nLevel", this);
        failure_off = new QRadioButton("0%", this);
        failure_off->setObjectName("system_failure_off");
        failure_full = new QRadioButton("100%", this);
        failure_full->setObjectName("system_failure_full");
        failure_unchanged = new QRadioButton("No change", this);
        failure_unchanged->setObjectName("system_failure_unchanged");
        row->addWidget(system_failure_label);
        for (QRadioButton* radio : {failure_off, failure_full, failure_unchanged}) {
            row->addWidget(radio);
            QObject::connect(radio, &QRadioButton::clicked, this, [this] { modified = 1; });
        }
        row->addStretch(1);
        if (auto* parameters = findChild<QGroupBox*>("parameters_box"))
            if (auto* grid = qobject_cast<QGridLayout*>(parameters->layout())) grid->addLayout(row, row_count, 0, 1, 4);
    }
    std::array<QWidget*, 4> system_failure_choice_widgets() const
    {
        return {system_failure_label, failure_off, failure_full, failure_unchanged};
    }
    // The page copy's level when known: 0 "0%", 254 "100%", else "No
    // change"; unknown: "No change" (none of the three with
    // uncheck_unknown), the choice off (or hidden).
    void show_system_failure_choice(bool known, bool hide_unknown, bool uncheck_unknown = false)
    {
        if (!failure_off) return;
        for (QWidget* w : system_failure_choice_widgets()) {
            w->setEnabled(known);
            w->setVisible(known || !hide_unknown);
        }
        const uint8_t level = Traits::system_failure_level(page_copy);
        // Exclusive radios cannot all be cleared.
        for (QRadioButton* r : {failure_off, failure_full, failure_unchanged}) r->setAutoExclusive(false);
        failure_off->setChecked(known && level == 0);
        failure_full->setChecked(known && level == 254);
        failure_unchanged->setChecked(known ? (level != 0 && level != 254) : !uncheck_unknown);
        for (QRadioButton* r : {failure_off, failure_full, failure_unchanged}) r->setAutoExclusive(true);
    }
    uint8_t system_failure_choice() const
    {
        return failure_off->isChecked() ? 0 : failure_full->isChecked() ? 254 : 255;
    }
    void take_groups(uint16_t mask) override { page_copy.set_groups(mask); }

    // A second plus the fade time of the device's settings rounded up to
    // whole seconds: how long the gear may take to reach a level or colour
    // just sent, and so how long its actual value is followed at least.
    // The device's settings, not the page copy: a fade time entered but not
    // yet taken by the gear (or refused by a write that broke off) does not
    // change how long the gear fades. Nor the node's cached fade time: a
    // write the gear took renews the settings but not that cache, which
    // would keep the fade time of the last read.
    std::chrono::milliseconds span_with_fade() const
    {
        double fade = 0;
        try {
            const settings_t& held = device_settings();
            if (held.validity.test(Traits::bits.fade_time))
                fade = std::ceil(dali_utilities::DALI::fade_time_to_seconds(Traits::fade_time(held)));
        } catch (const std::runtime_error&) {
            // No device or no settings: no fade known.
        }
        return std::chrono::milliseconds(1000 + 1000 * static_cast<long>(fade));
    }

    // The progress steps of the next read and write.
    virtual int read_progress_steps() const { return Traits::read_steps; }
    virtual int write_progress_steps() const { return Traits::write_steps; }
    // What the last read found without answer (empty: everything answered);
    // a successful read names it to the user. read_ended_at_: the values
    // at which the read ended, the gear silent (empty: it went to its end).
    std::wstring partial_;
    std::wstring read_ended_at_;

    // The controls into the page copy; false (with a message) when an entry
    // is no value.
    virtual bool store_controls()
    {
        gear_level_values values = values_of(page_copy);
        store_gear_values(values);
        constexpr gear_block_bits b = Traits::bits;
        (void)b;
        for (size_t n = 0; n < 16; ++n) Traits::scene_level(page_copy, n) = values.scene_levels[n];
        Traits::max_level(page_copy) = values.max_level;
        Traits::min_level(page_copy) = values.min_level;
        Traits::power_on_level(page_copy) = values.power_on_level;
        // With the choice in place of the slider the page stores the level
        // from the choice, and only where it is known: the hidden slider
        // rests at 0 and would replace a level that is never shown nor sent.
        if (!failure_off) Traits::system_failure_level(page_copy) = values.system_failure_level;
        Traits::fade_time(page_copy) = values.fade_time;
        Traits::fade_rate(page_copy) = values.fade_rate;
        if constexpr (columns > 0) {
            for (size_t n = 0; n < 16; ++n) {
                colour c;
                if (!scene_boxes[n]->isChecked()) {
                    c.fill(Traits::colour_mask);
                } else if (!read_colour(scene_colour_edits[n], c, L"scene " + std::to_wstring(n))) {
                    return false;
                }
                Traits::set_scene_colour(page_copy, n, c);
            }
            colour c;
            if constexpr (requires { Traits::level_colour_value(QString()); }) {
                // Families whose level colours take every entry (MASK for
                // one that is no channel level).
                for (size_t i = 0; i < columns; ++i) c[i] = Traits::level_colour_value(power_on_colour_edits[i]->text());
                Traits::set_power_on_colour(page_copy, c);
                for (size_t i = 0; i < columns; ++i)
                    c[i] = Traits::level_colour_value(system_failure_colour_edits[i]->text());
                Traits::set_system_failure_colour(page_copy, c);
                return true;
            }
            if (!read_colour(power_on_colour_edits, c, L"power-on colour")) return false;
            Traits::set_power_on_colour(page_copy, c);
            if (!read_colour(system_failure_colour_edits, c, L"system-failure colour")) return false;
            Traits::set_system_failure_colour(page_copy, c);
        }
        return true;
    }

    // The family's fields as the rows' values: the traits name each field
    // once, and this one record takes the place of separate group, scene
    // and parameter adapters, so that load and store move the same set.
    gear_level_values values_of(const settings_t& s) const
    {
        using namespace gear_levels;
        constexpr gear_block_bits b = Traits::bits;
        gear_level_values v;
        const std::pair<size_t, uint32_t> map[] = {{b.groups, groups_valid},          {b.scenes, scenes_valid},
                                                   {b.max, max_level_valid},          {b.min, min_level_valid},
                                                   {b.power_on, power_on_level_valid}, {b.system_failure, system_failure_level_valid},
                                                   {b.fade_time, fade_time_valid},    {b.fade_rate, fade_rate_valid}};
        for (const auto& [bit, mask] : map)
            if (s.validity.test(bit)) v.valid |= mask;
        v.groups = Traits::groups(s);
        for (size_t n = 0; n < 16; ++n) v.scene_levels[n] = Traits::scene_level(s, n);
        v.min_level = Traits::min_level(s);
        v.max_level = Traits::max_level(s);
        v.power_on_level = Traits::power_on_level(s);
        v.system_failure_level = Traits::system_failure_level(s);
        v.fade_time = Traits::fade_time(s);
        v.fade_rate = Traits::fade_rate(s);
        return v;
    }

    // The family's own rows go here.
    QVBoxLayout* rows_layout() const { return page_layout(); }

private:
    // Takes widget out of whichever layout under root holds it.
    static bool take_out_of(QLayout* root, QWidget* widget)
    {
        for (int i = 0; i < root->count(); ++i) {
            QLayoutItem* item = root->itemAt(i);
            if (item->widget() == widget) {
                delete root->takeAt(i);
                return true;
            }
            if (item->layout() && take_out_of(item->layout(), widget)) return true;
        }
        return false;
    }

    void on_tab_changed(int index)
    {
        if (index == current_tab || index < 0) return;
        if (is_modified()) {
            const int answer = ask_save_changes();
            if (answer == IDCANCEL) {
                const QSignalBlocker block(tab_widget_);
                tab_widget_->setCurrentIndex(current_tab);
                return;
            }
            // Yes writes the tab being left; No drops its changes.
            if (answer == IDYES) write_from_controls();
            if (closing()) return;
            modified = 0;
        }
        current_tab = index;
        if (tree_rebuild_active) return;
        read_device();
        if (!closing() && operation_result != 0) refresh_page();
    }
    QTabWidget* tab_widget_ = nullptr;
    bool showing_gear_rows_ = false;

    // An entry that is no colour value (a coordinate or channel level with
    // a typo) is refused with a message and nothing is written. Taken as
    // MASK it would silently remove that colour from the scene or level on
    // the gear; an empty entry or "MASK" itself is the way to ask for that.
    bool read_colour(const std::array<QLineEdit*, columns>& edits, colour& out, const std::wstring& what)
    {
        for (size_t i = 0; i < columns; ++i) {
            const std::optional<uint16_t> v = Traits::colour_value(edits[i]->text());
            if (!v) {
                app_message_box(L"The " + what + L" is no colour value: " + edits[i]->text().toStdWString(),
                                MB_OK | MB_ICONERROR, 0, this);
                return false;
            }
            out[i] = *v;
        }
        return true;
    }

    void build_colour_rows()
    {
        if constexpr (columns > 0) {
            colour_box_ = new QGroupBox(QString::fromUtf8(" Szenen- und Pegelfarbe: ") + Traits::colour_caption + " ", this);
            colour_box_->setObjectName("colour_box");
            auto* grid = new QGridLayout(colour_box_);
            for (size_t i = 0; i < columns; ++i) {
                grid->addWidget(new QLabel(Traits::column_heads[i], colour_box_), 0, static_cast<int>(i) + 1);
                grid->addWidget(new QLabel(Traits::column_heads[i], colour_box_), 0, static_cast<int>(columns + i) + 2);
            }
            const auto make_edit = [this](const QString& name) {
                auto* edit = new QLineEdit(colour_box_);
                edit->setObjectName(name);
                connect(edit, &QLineEdit::textEdited, this, [this] { modified = 1; });
                return edit;
            };
            for (size_t n = 0; n < 16; ++n) {
                const int row = static_cast<int>(n % 8) + 1;
                const int first = n < 8 ? 0 : static_cast<int>(columns) + 1;
                grid->addWidget(new QLabel(QString::number(n), colour_box_), row, first);
                for (size_t i = 0; i < columns; ++i) {
                    QLineEdit* edit = make_edit(QString("scene_colour_%1_%2").arg(n).arg(i));
                    scene_colour_edits[n][i] = edit;
                    grid->addWidget(edit, row, first + 1 + static_cast<int>(i));
                }
            }
            grid->addWidget(new QLabel("Power On", colour_box_), 9, 0);
            grid->addWidget(new QLabel("System Fail", colour_box_), 9, static_cast<int>(columns) + 1);
            for (size_t i = 0; i < columns; ++i) {
                power_on_colour_edits[i] = make_edit(QString("power_on_colour_%1").arg(i));
                system_failure_colour_edits[i] = make_edit(QString("system_failure_colour_%1").arg(i));
                grid->addWidget(power_on_colour_edits[i], 9, 1 + static_cast<int>(i));
                grid->addWidget(system_failure_colour_edits[i], 9, static_cast<int>(columns) + 2 + static_cast<int>(i));
            }
            page_layout()->addWidget(colour_box_);
        }
    }

    // Whether the power-on and system-failure colour edits show the held
    // colour while their level is not known (disabled), rather than empty.
    static constexpr bool shows_unread_level_colours()
    {
        if constexpr (requires { Traits::shows_unread_level_colours; })
            return Traits::shows_unread_level_colours;
        else
            return false;
    }

    void show_colours()
    {
        if constexpr (columns > 0) {
            constexpr gear_block_bits b = Traits::bits;
            const auto show = [&](const std::array<QLineEdit*, columns>& edits, const colour& c, bool known,
                                  bool shown_unknown = false) {
                for (size_t i = 0; i < columns; ++i) {
                    edits[i]->setText(known || shown_unknown ? Traits::colour_text(c[i]) : QString());
                    edits[i]->setEnabled(known);
                }
            };
            const bool scenes = page_copy.validity.test(b.scenes);
            for (size_t n = 0; n < 16; ++n) show(scene_colour_edits[n], Traits::scene_colour(page_copy, n), scenes);
            // The write leaves a level colour alone while its level is not
            // known, whatever its edits show.
            show(power_on_colour_edits, Traits::power_on_colour(page_copy), page_copy.validity.test(b.power_on),
                 shows_unread_level_colours());
            show(system_failure_colour_edits, Traits::system_failure_colour(page_copy),
                 page_copy.validity.test(b.system_failure), shows_unread_level_colours());
        }
    }

    QGroupBox* colour_box_ = nullptr;
};

// Page kinds 16 (tunable white), 17 (RGB), 18 (RGBW), 20 (0-10 V LED
// interface), 22 (switching gear) and 28 (xy gear) of the properties bar's host, each
// for the devices whose settings are of its class.
void install_dali1_gear_pages();
