#pragma once
// The window part every page of plain DALI gear levels shares: group
// membership, the 16 scene rows (MASK for a scene the gear is not in), the
// MIN, MAX, power-on and system-failure level rows, fade time and rate, the
// direct commands MAX, MIN and OFF with the actual level shown, and a level
// (or the channels' ratio) to send.
//
// A page derived from this one keeps its own page copy of the device's
// settings and moves the plain values between it and the controls through
// gear_level_values; it adds its own rows below these. The direct commands
// and the actual-level poll are bus actions (token held, off the
// user-interface thread); the poll's last answer is kept per page.

#include <array>
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

#include "configurator/pages/device_info/gear_levels.h"
#include "configurator/pages/framework/page_base.h"

class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSlider;
class QTimer;
class QVBoxLayout;

// The plain gear values the rows show, each group of values known by its
// validity mask (gear_levels.h: groups_valid .. fade_rate_valid).
struct gear_level_values {
    uint32_t valid = 0;
    uint16_t groups = 0;
    std::array<uint8_t, 16> scene_levels{};
    uint8_t min_level = 0, max_level = 0, power_on_level = 0, system_failure_level = 0, fade_time = 0, fade_rate = 0;

    // The level fields of a settings class that names them alike (validity
    // is each class's own).
    template <class Settings>
    void take_levels(const Settings& s)
    {
        groups = s.groups;
        scene_levels = s.scene_levels;
        min_level = s.min_level;
        max_level = s.max_level;
        power_on_level = s.power_on_level;
        system_failure_level = s.system_failure_level;
        fade_time = s.fade_time;
        fade_rate = s.fade_rate;
    }
};

class gear_levels_page : public BaseDevicePage {
public:
    explicit gear_levels_page(QWidget* parent = nullptr);
    ~gear_levels_page() override;

    // property_page
    int button_mask() const override { return 3; }
    void bus_command(int command) override;
    bool query_close() override;
    bool activate(uint32_t device_id, std::shared_ptr<CDALINetwork> network) override;
    void disable_controls() override;
    void enable_controls() override;
    // The page answers its changes, so that leaving it with unsaved edits
    // asks instead of dropping them.
    bool is_modified() const override { return modified != 0; }

    // The Write command: the controls into the page copy, then the write.
    virtual void write_from_controls() = 0;

    int standard_fade_scales = 1;
    // Delay rows: the gear has the fine table.
    bool fine_delays = false;
    bool ratio_mode = false;
    bool percent_set_level = false;

    // The rows, for the tests and the layout.
    struct parameter_row {
        QLabel* label = nullptr;
        QSlider* slider = nullptr;
        QLineEdit* edit = nullptr;
        QLabel* unit = nullptr;
    };
    enum row_index { min_row, max_row, power_on_row, system_failure_row, fade_time_row, fade_rate_row, row_count };
    std::array<QCheckBox*, 16> group_boxes{};
    std::array<QCheckBox*, 16> scene_boxes{};
    std::array<QLineEdit*, 16> scene_edits{};
    std::array<QLabel*, 16> scene_units{};
    std::array<parameter_row, row_count> rows{};
    QPushButton* recall_max = nullptr;
    QPushButton* recall_min = nullptr;
    QPushButton* off = nullptr;
    QLineEdit* actual_level = nullptr;
    QLabel* ratio_label = nullptr;
    QGroupBox* set_level_box = nullptr;
    QSlider* set_level_slider = nullptr;
    QLineEdit* set_level_edit = nullptr;
    QLabel* set_level_unit = nullptr;
    QPushButton* set_level = nullptr;
    QTimer* poll_timer = nullptr;

    // The poll's answer before the last, of this page; the poll ends when
    // two ticks give the same level (pages with a poll deadline: at the
    // deadline). It is reset at every start: one answer shared by all pages
    // would let the first answer of a new poll match a level of another
    // gear or an old one, and the poll would stop while the lamp still fades.
    int previous_poll_answer = -1;
    // Sends the command (RECALL MAX LEVEL 5, RECALL MIN LEVEL 6, OFF 0) or
    // the level as direct arc power, then polls the actual level.
    void send_direct_command(uint8_t opcode);
    void send_level(uint8_t level);
    // "Übernehmen": the set-level row's level as direct arc power.
    void send_set_level();
    void poll_actual_level();
    // When the running poll ends (none: when two ticks agree).
    std::optional<std::chrono::steady_clock::time_point> poll_deadline() const { return poll_deadline_; }

protected:
    // The dialog ids every page built on these rows gives them: the setting
    // rows (below) and the direct commands, the actual level and the
    // set-level row.
    void set_shared_dialog_ids();
    // The setting rows' dialog ids alone: groups 1000 with buttons 2040..,
    // scenes 1017 with box, edit and unit from 1018, parameters 2056 with
    // the MIN, MAX, power-on, system-failure, fade time and fade rate rows.
    // For pages whose direct commands stand in for a tools panel of its
    // own, whose ids are not the page's.
    void set_setting_row_dialog_ids();
    // Ends every watch of the page (a page with more watches than the
    // level poll ends those too).
    virtual void stop_watches();
    // The page's own rows go below the shared ones, into this layout.
    QVBoxLayout* page_layout() const { return layout_; }

    // The groups, scenes and the level and fade rows from values; a row
    // whose value is not known is emptied and disabled.
    void show_gear_values(const gear_level_values& values);
    // The controls into values: the scene levels (an entry that cannot be
    // read keeps its level), the four levels and the fades.
    void store_gear_values(gear_level_values& values) const;
    // The level rows' captions and the level group's caption, ratio mode on
    // or off.
    void show_level_captions(const std::array<std::wstring, 4>& captions, const std::wstring& set_caption);
    void show_actual_level();
    void set_scene_unit_texts(const QString& unit);
    // The set-level row in whole percent (slider 0..100, the entry a whole
    // number, 100 at most) instead of arc power levels; what is sent is the
    // arc power level of that percentage. The slider shows the brightness
    // picture (187) along its channel.
    void use_percent_set_level();
    // In percent: the row shows the level's percentage (an unknown level
    // or MASK: position 0, no entry).
    void show_set_level(std::optional<uint8_t> level);

    // What a scene row shows for a level below 255, and the level an entry
    // gives (none: the level stays).
    virtual QString scene_text(uint8_t level) const;
    virtual std::optional<uint8_t> scene_level(const std::wstring& text) const;
    // The text of a level row (MIN to system failure).
    virtual std::wstring level_row_text(int position) const;
    // In ratio mode: whether the set-level row shows and takes the second
    // channel's share in percent ("%.1f" of level * 100 / 254), or the
    // plain level ("%d").
    virtual bool set_level_is_share() const { return true; }
    // How a percentage typed into the set-level row outside ratio mode is
    // taken: by default its level limited to 0..254.
    virtual gear_levels::level_entry_kind percent_entry_kind() const { return gear_levels::level_entry_kind::percent; }
    // The fade rate row down to code 0 ("not app") instead of from 1, so
    // that a stored 0 is shown at its place (it is still sent as 1).
    void let_fade_rate_reach_zero();
    // The entry a checked scene whose edit shows "MASK" gets.
    virtual QString checked_scene_entry() const { return "100"; }
    // Whether scene rows known from a read are left as they stand when the
    // values are shown (none: they show the values).
    virtual bool keeps_scene_rows() const { return false; }
    // Values without the scenes are shown: pages whose other controls follow
    // the scenes disable them all (the default); the groups and the level
    // rows are then set from their own values.
    virtual void show_scenes_unknown() { disable_controls(); }
    // The scene rows unticked, cleared and disabled; with clear false only
    // disabled, their ticks and texts as they stand.
    void disable_scene_rows(bool clear = true);
    // Whether disabling the page also unticks and clears the scene rows
    // (the default) or leaves them as they stand, disabled.
    virtual bool clears_scene_rows_when_disabled() const { return true; }
    // The group buttons changed the device's groups to mask.
    virtual void take_groups(uint16_t mask) = 0;
    // How long after a direct command (after_level false) or a sent level
    // (true) the actual level is polled; none: until two ticks agree.
    virtual std::optional<std::chrono::milliseconds> level_poll_span(bool after_level) const
    {
        (void)after_level;
        return std::nullopt;
    }
    // With a span: whether the poll goes on past it while the level still
    // changes from tick to tick (none: it ends at the span).
    virtual bool polls_until_settled() const { return false; }

    void update_slider_text(int row);
    void update_set_level_text();
    // For pages whose scene levels stand right-aligned in their edits (the
    // shared rows keep the edits' own alignment).
    void align_scene_edits(Qt::Alignment alignment);
    bool loading_ = false;
    // The handlers of a scene box and of a group box; a page may wire its
    // own named handlers to them.
    void on_scene_box(int scene);
    void on_groups_clicked();

private:
    void build_controls();
    void on_level_entry();
    void start_poll(bool after_level);
    QVBoxLayout* layout_ = nullptr;
    std::optional<std::chrono::steady_clock::time_point> poll_deadline_;
};
