#pragma once
// The extended behaviour of one scene of a DALI-2 dimmer (bank 10): scene
// fade time and second fade time, a start delay, a hold time after which a
// follow-up command runs, and a repeat time. The DT8 scene rows make one for
// their scene and switch it on or off.
//
// Durations are the 128 values of the bank's one-byte code: the high nibble
// e an exponent, the low nibble m a mantissa; e = 0 gives m tenths of a
// second, e = 1..14 with m = 8..15 gives m * 2^e tenths. The panel offers
// exactly these, as hours, minutes and tenths of a second.

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "configurator/pages/framework/panels.h"

class QCheckBox;
class QComboBox;
class QLabel;
class DALI2DimmerDeviceSettings;

namespace extended_scene {

// The 128 durations in tenths of a second, ascending, and their codes.
const std::vector<int>& durations();
std::optional<uint8_t> code_of(int tenths);
int tenths_of(uint8_t code);
// One of the 128 duration codes: exponent 0 with any mantissa, or exponent
// 1..14 with mantissa 8..15.
bool is_duration_code(uint8_t code);

struct hms {
    int hours = 0, minutes = 0, tenths = 0;  // tenths within the minute
    bool operator==(const hms&) const = default;
};
hms split(int tenths);
int join(const hms& d);
// The values a list offers for the hours (and minutes) chosen; 0.0 s only
// where zero is allowed (the start delay).
std::vector<int> minutes_for(int hours, bool zero_allowed);
std::vector<int> tenths_for(int hours, int minutes, bool zero_allowed);

// Follow-up kinds of byte 0, bits 7..5.
inline constexpr uint8_t follow_none = 0, follow_off = 1, follow_colour = 2, follow_level = 3, follow_both = 4;
inline constexpr int dimm_off_item = 100;

}  // namespace extended_scene

class ExtendedScenePanel : public panel_base {
public:
    static constexpr int subpage_id = 57;

    ExtendedScenePanel(CommonDeviceMainPage* page, unsigned scene, QWidget* parent);

    void load_from_settings(int context) override;
    // False when the settings are no DALI-2 dimmer's.
    bool store_to_settings(int context) override;
    void disable_controls() override;
    void enable_controls() override;
    int get_subpage_id() const override { return subpage_id; }
    void set_active(bool) override {}
    void set_extended_enabled(bool on);

    // One duration as three lists.
    struct duration_lists {
        QComboBox* hours = nullptr;
        QComboBox* minutes = nullptr;
        QComboBox* seconds = nullptr;
        bool zero_allowed = false;
    };
    // The duration shown (0 for lists without selection).
    static int read_duration(const duration_lists& lists);
    // Nothing selected for a duration that is none of the 128.
    static void show_duration(duration_lists& lists, int tenths);

    QComboBox* fade = nullptr;
    duration_lists start_delay;
    QCheckBox* hold_box = nullptr;
    duration_lists hold;
    QComboBox* follow_up = nullptr;
    QCheckBox* level_box = nullptr;   // "%"
    QCheckBox* colour_box = nullptr;  // "RGB"
    QComboBox* second_fade = nullptr;
    QCheckBox* repeat_box = nullptr;
    duration_lists repeat;
    std::vector<QWidget*> follow_controls;

private:
    DALI2DimmerDeviceSettings* dimmer() const;
    void apply_enabling();
    void changed();
    void hours_changed(duration_lists& lists);
    void minutes_changed(duration_lists& lists);
    void set_lists_enabled(duration_lists& lists, bool on, int& remembered);
    void follow_up_changed();
    void box_unchecked(QCheckBox* box, QCheckBox* other);

    uint8_t scene_;
    bool enabled_ = false;
    int remembered_hold_ = 1;    // 0.1 s
    int remembered_repeat_ = 1;  // 0.1 s
    bool loading_ = false;
    // The user changed one of the panel's controls since the last load.
    bool edited_ = false;
};
