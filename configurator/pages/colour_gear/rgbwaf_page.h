#pragma once
// What the pages of DALI-1 colour gear in RGB and RGBW mode share: the
// shared DALI-1 gear page with the colour channels beside each scene in the
// scene table (a swatch per scene where the family shows one), the
// power-on and system-failure colours beside their levels, the maker's
// default scene colours, the actual colour the gear reports, a colour sent
// with one more ACTIVATE and then followed until it settles, the level
// watch that runs for the fade and on while the level moves, and scenes
// entered in whole percent. The family's traits give the channels, the
// texts and the default colours.

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHideEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

#include <array>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <optional>
#include <utility>

#include "configurator/dali/dali_utilities.h"
#include "configurator/firmware/firmware_download_model.h"
#include "configurator/pages/colour_gear/dali1_gear_page.h"
#include "configurator/pages/colour_gear/gear_bus.h"
#include "configurator/pages/framework/bus_action.h"
#include "configurator/ui/picture_control.h"

namespace rgbwaf_page_parts {

inline constexpr int watch_interval_ms = 500;
inline constexpr uint8_t activate_opcode = 226;
inline constexpr int device_picture_id = 509;

inline CPictureCtrl* make_swatch(QWidget* parent, const QString& name)
{
    auto* swatch = new CPictureCtrl(parent);
    swatch->setObjectName(name);
    swatch->swatch_mode = true;
    swatch->setMinimumSize(24, 18);
    swatch->set_fill_colour(0, false);
    return swatch;
}

inline uint32_t packed(uint8_t red, uint8_t green, uint8_t blue)
{
    return static_cast<uint32_t>(red) | static_cast<uint32_t>(green) << 8 | static_cast<uint32_t>(blue) << 16;
}

// A swatch shows red, green and blue as known only when none is MASK.
inline void show_colour(CPictureCtrl* swatch, uint16_t red, uint16_t green, uint16_t blue)
{
    if (!swatch) return;
    const bool known = red != 255 && green != 255 && blue != 255;
    swatch->set_fill_colour(known ? packed(static_cast<uint8_t>(red), static_cast<uint8_t>(green),
                                           static_cast<uint8_t>(blue))
                                  : 0,
                            known);
    swatch->update();
}

// "%3d" per channel, comma separated, from the low byte up.
inline QString channels_text(uint32_t value, size_t channels)
{
    QString out;
    for (size_t i = 0; i < channels; ++i) {
        if (i) out += ',';
        out += QString::asprintf("%3d", static_cast<int>(value >> (8 * i) & 0xFF));
    }
    return out;
}

}  // namespace rgbwaf_page_parts

template <class Traits>
class rgbwaf_page : public dali1_gear_page<Traits> {
    using base = dali1_gear_page<Traits>;

public:
    using traits_type = Traits;
    using colour = typename Traits::colour;
    static constexpr size_t columns = Traits::columns;
    using base::page_copy;
    using base::scene_boxes;
    using base::scene_colour_edits;
    using base::scene_edits;
    using base::scene_units;

    // with_swatches: a swatch beside each scene and each level colour.
    explicit rgbwaf_page(bool with_swatches) : with_swatches_(with_swatches)
    {
        // The fade rate's lowest position shows "not app" (sent as 1); the
        // level to send is chosen in whole percent.
        this->rows[base::fade_rate_row].slider->setRange(0, 15);
        this->use_percent_set_level();
        build_scene_table();
        build_level_colours();
        build_actual_colour();
        colour_timer = new QTimer(this);
        colour_timer->setSingleShot(true);
        colour_timer->setInterval(rgbwaf_page_parts::watch_interval_ms);
        QObject::connect(colour_timer, &QTimer::timeout, this, [this] { poll_actual_colour(); });
        // The direct commands through the page's own handlers.
        const std::pair<QPushButton*, void (rgbwaf_page::*)()> direct[] = {{this->recall_max, &rgbwaf_page::on_recall_max},
                                                                           {this->recall_min, &rgbwaf_page::on_recall_min},
                                                                           {this->off, &rgbwaf_page::on_off},
                                                                           {this->set_level, &rgbwaf_page::on_set_level}};
        for (const auto& [button, handler] : direct) {
            QObject::disconnect(button, &QPushButton::clicked, nullptr, nullptr);
            QObject::connect(button, &QPushButton::clicked, this, handler);
        }
    }

    // RECALL MAX LEVEL, RECALL MIN LEVEL and OFF once to the gear, then the
    // actual level followed; "Übernehmen" sends the level to set.
    void on_recall_max() { this->send_direct_command(5); }
    void on_recall_min() { this->send_direct_command(6); }
    void on_off() { this->send_direct_command(0); }
    void on_set_level() { this->send_set_level(); }

    // The Write command of the bus update bar: the controls into the page
    // copy, then the write.
    void on_apply_command() { this->write_from_controls(); }
    // The Read command: the device read again (forced), then shown.
    void on_read_command() { base::bus_command(read_command_id); }
    void bus_command(int command) override
    {
        if (command == apply_command_id)
            on_apply_command();
        else if (command == read_command_id)
            on_read_command();
        else
            base::bus_command(command);
    }
    static constexpr int apply_command_id = 155;
    static constexpr int read_command_id = 156;

    // The controls into the page copy; false (with a message) when an entry
    // is no value.
    bool collect_controls() { return this->store_controls(); }

    // The colour a POWER ON or SYSTEM FAILURE LEVEL query leaves the gear
    // to report (QUERY COLOUR VALUE, type RGBWAF, then the channels).
    static std::optional<colour> read_stored_colour(CDALIDevice& device) { return Traits::read_stored_colour(device); }

    // A scene colour edit changed: its swatch follows the edits.
    void on_scene_colour_change(size_t n) { update_scene_swatch(n); }
    // The power-on or system-failure colour edits changed: their swatch follows.
    void on_power_on_colour_change() { update_level_swatches(); }
    void on_system_failure_colour_change() { update_level_swatches(); }

    // The maker's default scene colours that "Load Tavrish Default Values"
    // fills in: every scene checked with MASK as its percent.
    void on_load_defaults()
    {
        for (size_t n = 0; n < 16; ++n) {
            scene_edits[n]->setText("MASK");
            scene_boxes[n]->setChecked(true);
            scene_edits[n]->setEnabled(true);
            scene_units[n]->setEnabled(true);
            for (size_t i = 0; i < columns; ++i) {
                scene_colour_edits[n][i]->setEnabled(true);
                scene_colour_edits[n][i]->setText(QString::number(Traits::default_scene_colours[n][i]));
            }
            update_scene_swatch(n);
        }
        this->modified = 1;
    }

    // The colour to the gear (its temporary colour, then one more
    // ACTIVATE), then the actual colour followed until it settles.
    void send_colour_value(const colour& c)
    {
        const std::shared_ptr<CDALIDevice> device = this->get_device();
        if (!device) return;
        uint32_t value = 0;
        for (size_t i = 0; i < columns; ++i) value |= static_cast<uint32_t>(c[i] & 0xFF) << (8 * i);
        actual_colour = value;
        post_bus_action<bool>(
            this, bus_action::on(*device, "Sending the colour"),
            [device, c](bus_action_progress&) {
                if (!Traits::set_temporary(*device, c)) return false;
                gear_bus::send(*device, rgbwaf_page_parts::activate_opcode, std::nullopt, gear_bus::colour_device_type,
                               false, 1);
                return true;
            },
            [this](bus_action_outcome<bool> outcome) {
                if (outcome.end != bus_action_end::done) return;
                colour_deadline = std::chrono::steady_clock::now() + this->span_with_fade();
                last_colour = 0;
                colour_timer->start();
            });
    }

    // One tick of the colour watch: QUERY ACTUAL LEVEL, then the channels.
    void poll_actual_colour()
    {
        colour_timer->stop();
        // The firmware update owns the bus while its dialog is open.
        if (firmware_dialog_open()) {
            stop_watches();
            return;
        }
        const std::shared_ptr<CDALIDevice> device = this->get_device();
        if (!device) return;
        post_bus_action<std::optional<uint32_t>>(
            this, bus_action::on(*device, "Reading the actual colour").poll(),
            [device](bus_action_progress&) { return Traits::query_actual_colour(*device, true); },
            [this](bus_action_outcome<std::optional<uint32_t>> outcome) {
                // Busy: the tick is tried again.
                if (outcome.end == bus_action_end::busy) {
                    colour_timer->start();
                    return;
                }
                // A gear that stops answering ends the watch.
                if (outcome.end != bus_action_end::done || !outcome.value || !*outcome.value) return;
                const uint32_t value = **outcome.value;
                actual_colour = value;
                show_actual_colour();
                if (std::chrono::steady_clock::now() < colour_deadline || value != last_colour) colour_timer->start();
                last_colour = value;
            });
    }

    // Every read, failed ones too, ends with the picture the device's node
    // gives (a read may have found another type); the family's picture stays
    // when the node has none.
    void read_device() override
    {
        base::read_device();
        if (this->closing() || !device_picture) return;
        this->set_device_or_network_picture(*device_picture, 0, 0);
    }

    void refresh_page() override
    {
        base::refresh_page();
        if (!this->get_device()) return;
        this->loading_ = true;
        const bool scenes = page_copy.validity.test(Traits::bits.scenes);
        for (size_t n = 0; n < 16 && scenes; ++n) show_scene_row(n);
        for (size_t n = 0; n < 16; ++n) update_scene_swatch(n);
        update_level_swatches();
        // The actual colour as the read found it.
        bool known = true;
        for (size_t i = 0; i < columns; ++i)
            known = known && page_copy.validity.test(Traits::settings::channel_levels_bit + i);
        if (known) {
            uint32_t value = 0;
            for (size_t i = 0; i < columns; ++i) value |= static_cast<uint32_t>(page_copy.channel_levels[i]) << (8 * i);
            actual_colour = value;
        }
        show_actual_colour();
        const std::shared_ptr<CDALIDevice> device = this->get_device();
        this->show_set_level(device && device->validity.test_all(device_valid::actual_level)
                                 ? std::optional<uint8_t>(device->actual_level)
                                 : std::nullopt);
        this->loading_ = false;
    }

    // Scene n's row after a read: checked and enabled when the scene holds
    // a level or a colour. Showing a row leaves the modified flag alone: the
    // page is also refreshed after reads that do not clear it afterwards
    // (a read of all devices), and an unchanged page would then ask to
    // write on leaving, and write values nobody edited.
    void show_scene_row(size_t n)
    {
        const bool used = Traits::scene_level(page_copy, n) != 255 ||
                          !dali1_gear_core::is_mask<Traits>(Traits::scene_colour(page_copy, n));
        scene_boxes[n]->setChecked(used);
        scene_edits[n]->setEnabled(used);
        scene_units[n]->setEnabled(used);
        for (QLineEdit* edit : scene_colour_edits[n]) edit->setEnabled(used);
    }

    void disable_controls() override
    {
        base::disable_controls();
        set_colour_edits_enabled(false);
        // The parameter frame with its rows.
        if (auto* box = this->template findChild<QGroupBox*>("parameters_box")) box->setEnabled(false);
    }

    void enable_controls() override
    {
        base::enable_controls();
        set_colour_edits_enabled(true);
        if (auto* box = this->template findChild<QGroupBox*>("parameters_box")) box->setEnabled(true);
    }

    // After a failed read the page copy holds an earlier read, perhaps of
    // another gear of this kind that the page showed before: shown again,
    // its rows would come back enabled as this gear's values. The controls
    // stay as the failed read left them, disabled.
    bool refresh_after_failed_read() const override { return false; }

    // The last actual colour read from the gear or sent (red bits 0..7,
    // green 8..15, blue 16..23, white 24..31; none before the first).
    std::optional<uint32_t> actual_colour;

    std::array<CPictureCtrl*, 16> scene_swatches{};
    CPictureCtrl* power_on_swatch = nullptr;
    CPictureCtrl* system_failure_swatch = nullptr;
    CPictureCtrl* actual_swatch = nullptr;
    CPictureCtrl* device_picture = nullptr;
    QLineEdit* actual_colour_edit = nullptr;
    QPushButton* load_defaults = nullptr;
    QTimer* colour_timer = nullptr;

protected:
    // A read counts when any value of the block was read.
    bool block_answered(const typename base::settings_t& s) const override { return base::any_block_value_read(s); }
    QString scene_text(uint8_t level) const override { return dali1_colour_entry::whole_percent_text(level); }
    // A scene's percent is a whole number; an empty entry is no number and
    // so MASK, as any other text that is none, never level 0, which would
    // switch the light off whenever the scene is called.
    std::optional<uint8_t> scene_level(const std::wstring& entry) const override
    {
        if (entry.empty()) return uint8_t{255};
        return dali1_colour_entry::whole_percent_level(entry);
    }
    // The level watch runs for a second and the fade after a level was
    // set, and on past that while the level still changes.
    std::optional<std::chrono::milliseconds> level_poll_span(bool after_level) const override
    {
        return after_level ? this->span_with_fade() : std::chrono::milliseconds(1000);
    }
    bool polls_until_settled() const override { return true; }
    // Checking a scene leaves its percent as it stands ("MASK" beside a
    // colour, or MASK until the user enters a level).
    QString checked_scene_entry() const override { return "MASK"; }
    // Scenes not read: their rows alone are unticked, emptied and disabled;
    // the groups, the level and fade rows and the level colours follow
    // their own values.
    void show_scenes_unknown() override { this->disable_scene_rows(); }
    // A disabled page keeps its scene rows as they stand, as its other rows.
    bool clears_scene_rows_when_disabled() const override { return false; }
    void stop_watches() override
    {
        colour_timer->stop();
        if (this->poll_timer) this->poll_timer->stop();
    }
    void hideEvent(QHideEvent* event) override
    {
        // Leaving the page ends both watches.
        stop_watches();
        base::hideEvent(event);
    }

    // The actual colour into its edit and swatch (a family shows it in
    // more places).
    virtual void show_actual_colour()
    {
        if (!actual_colour) {
            actual_colour_edit->clear();
            if (actual_swatch) {
                actual_swatch->set_fill_colour(0, false);
                actual_swatch->update();
            }
            return;
        }
        const uint32_t v = *actual_colour;
        actual_colour_edit->setText(rgbwaf_page_parts::channels_text(v, columns));
        if (actual_swatch) {
            actual_swatch->set_fill_colour(v & 0xFFFFFF, true);
            actual_swatch->update();
        }
    }

    void update_scene_swatch(size_t n)
    {
        if (!scene_swatches[n]) return;
        std::array<uint16_t, 3> c{};
        for (size_t i = 0; i < 3; ++i) c[i] = Traits::colour_value(scene_colour_edits[n][i]->text()).value_or(255);
        rgbwaf_page_parts::show_colour(scene_swatches[n], c[0], c[1], c[2]);
    }

    void update_level_swatches()
    {
        const auto show = [](CPictureCtrl* swatch, const std::array<QLineEdit*, columns>& edits) {
            if (!swatch) return;
            rgbwaf_page_parts::show_colour(swatch, Traits::level_colour_value(edits[0]->text()),
                                           Traits::level_colour_value(edits[1]->text()),
                                           Traits::level_colour_value(edits[2]->text()));
        };
        show(power_on_swatch, this->power_on_colour_edits);
        show(system_failure_swatch, this->system_failure_colour_edits);
    }

private:
    void set_colour_edits_enabled(bool on)
    {
        for (auto& edits : scene_colour_edits)
            for (QLineEdit* edit : edits) edit->setEnabled(on);
        for (QLineEdit* edit : this->power_on_colour_edits) edit->setEnabled(on);
        for (QLineEdit* edit : this->system_failure_colour_edits) edit->setEnabled(on);
        if (load_defaults) load_defaults->setEnabled(on);
    }

    void build_scene_table()
    {
        auto* box = this->template findChild<QGroupBox*>("scenes_box");
        auto* grid = box ? qobject_cast<QGridLayout*>(box->layout()) : nullptr;
        if (!grid) return;
        box->setTitle(QString::fromUtf8("     Szenen- Lichtpegel [0..100%], MASK, ") + Traits::colour_caption);
        for (size_t n = 0; n < 16; ++n)
            for (QWidget* w : {static_cast<QWidget*>(scene_boxes[n]), static_cast<QWidget*>(scene_edits[n]),
                               static_cast<QWidget*>(scene_units[n])})
                grid->removeWidget(w);
        // Two halves of eight scenes: check box, percent, "%", the channels
        // and the scene's swatch, under the channels' column heads.
        const int half_columns = 3 + static_cast<int>(columns) + (with_swatches_ ? 1 : 0);
        for (int half = 0; half < 2; ++half)
            for (size_t i = 0; i < columns; ++i) {
                auto* head = new QLabel(Traits::column_heads[i], box);
                head->setObjectName(QString("colour_head_%1").arg(half * static_cast<int>(columns) + static_cast<int>(i)));
                grid->addWidget(head, 0, half * half_columns + 3 + static_cast<int>(i));
            }
        for (size_t n = 0; n < 16; ++n) {
            const int row = static_cast<int>(n % 8) + 1;
            const int first = static_cast<int>(n / 8) * half_columns;
            grid->addWidget(scene_boxes[n], row, first);
            grid->addWidget(scene_edits[n], row, first + 1);
            grid->addWidget(scene_units[n], row, first + 2);
            for (size_t i = 0; i < columns; ++i) {
                grid->addWidget(scene_colour_edits[n][i], row, first + 3 + static_cast<int>(i));
                QObject::connect(scene_colour_edits[n][i], &QLineEdit::textChanged, this,
                                 [this, n] { on_scene_colour_change(n); });
            }
            if (with_swatches_) {
                scene_swatches[n] = rgbwaf_page_parts::make_swatch(box, QString("scene_swatch_%1").arg(n));
                grid->addWidget(scene_swatches[n], row, first + 3 + static_cast<int>(columns));
            }
            // After the shared rows' own handling of the box.
            QObject::connect(scene_boxes[n], &QCheckBox::clicked, this, [this, n] { on_scene_check(n); });
        }
        load_defaults = new QPushButton("Load Tavrish Default Values", box);
        load_defaults->setObjectName("load_defaults");
        grid->addWidget(load_defaults, 9, 0, 1, 2 * half_columns, Qt::AlignLeft);
        QObject::connect(load_defaults, &QPushButton::clicked, this, [this] { on_load_defaults(); });
    }

    void build_level_colours()
    {
        auto* parameters = this->template findChild<QGroupBox*>("parameters_box");
        auto* grid = parameters ? qobject_cast<QGridLayout*>(parameters->layout()) : nullptr;
        if (!grid) return;
        const auto add_row = [&](int row, const char* caption, std::array<QLineEdit*, columns>& edits,
                                 CPictureCtrl*& swatch, const QString& name, void (rgbwaf_page::*on_change)()) {
            auto* line = new QHBoxLayout;
            grid->addWidget(new QLabel(caption, parameters), row, 0);
            grid->addLayout(line, row, 1, 1, 3);
            for (size_t i = 0; i < columns; ++i) {
                line->addWidget(new QLabel(Traits::column_heads[i], parameters));
                line->addWidget(edits[i]);
                QObject::connect(edits[i], &QLineEdit::textChanged, this, on_change);
            }
            if (with_swatches_) {
                swatch = rgbwaf_page_parts::make_swatch(parameters, name);
                line->addWidget(swatch);
            }
            line->addStretch(1);
        };
        add_row(base::row_count, "Power On Colour", this->power_on_colour_edits, power_on_swatch, "power_on_swatch",
                &rgbwaf_page::on_power_on_colour_change);
        add_row(base::row_count + 1, "System Fail Colour", this->system_failure_colour_edits, system_failure_swatch,
                "system_failure_swatch", &rgbwaf_page::on_system_failure_colour_change);
        // The colours now sit with their scenes and levels.
        if (auto* colours = this->template findChild<QGroupBox*>("colour_box")) colours->hide();
    }

    void build_actual_colour()
    {
        device_picture = new CPictureCtrl(this);
        device_picture->setObjectName("device_picture");
        device_picture->setFixedSize(64, 64);
        // The family's picture until the first read shows the device's own.
        device_picture->set_picture(rgbwaf_page_parts::device_picture_id);
        this->rows_layout()->insertWidget(1, device_picture, 0, Qt::AlignLeft);

        auto* actual = new QHBoxLayout;
        actual->addWidget(new QLabel(Traits::actual_caption, this));
        actual_colour_edit = new QLineEdit(this);
        actual_colour_edit->setObjectName("actual_colour");
        actual_colour_edit->setReadOnly(true);
        actual->addWidget(actual_colour_edit);
        actual_swatch = rgbwaf_page_parts::make_swatch(this, "actual_swatch");
        actual->addWidget(actual_swatch);
        actual->addStretch(1);
        this->rows_layout()->addLayout(actual);
    }

    void on_scene_check(size_t clicked)
    {
        (void)clicked;
        // Every scene's edits follow its box and keep what they show: a
        // scene taken again shows MASK until a level or colour is entered,
        // and written so it is removed from the scene, as shown. No level
        // is made up for it. A scene left holds no colour; a scene taken
        // gets its edits back.
        for (size_t n = 0; n < 16; ++n) {
            const bool on = scene_boxes[n]->isChecked();
            for (QLineEdit* edit : scene_colour_edits[n]) {
                if (!on) edit->setText("MASK");
                edit->setEnabled(on);
            }
            update_scene_swatch(n);
        }
    }

    const bool with_swatches_;

public:
    // The colour watch: it runs until this time, and on while the colour
    // still differs from the one before.
    std::chrono::steady_clock::time_point colour_deadline{};
    uint32_t last_colour = 0;
};
