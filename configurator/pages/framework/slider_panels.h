#pragma once
// The level sliders of multi-part DALI-2 gear: a slider, an edit and an
// apply button that set one value of one part straight away (a level, a
// colour temperature, an RGB colour, a white level or a colour level in
// percent), and the two-edit balance slider between two channels. One class
// serves several panel ids; the id fixes the channel and the kind
// (slider_panel_variants). Every send goes through the page's background
// queue, which holds the bus's I/O token for the whole sequence.

#include <QString>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "configurator/pages/framework/panels.h"

class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSlider;
class CMySliderControl;

namespace slider_kind {
inline constexpr unsigned level = 1;
inline constexpr unsigned colour_temperature = 2;
inline constexpr unsigned rgb = 3;
inline constexpr unsigned white = 4;
inline constexpr unsigned vor2ezir = 5;
inline constexpr unsigned colour_percent = 6;
}  // namespace slider_kind

// What the slider panels share: finding the part they work on and sending
// to it.
class slider_panel_base : public default_panel {
public:
    slider_panel_base(CommonDeviceMainPage* page, QWidget* parent, uint8_t channel);

    // The part of the page's device with part number channel + 1; null when
    // the physical device has none.
    std::shared_ptr<CDALIDevice> channel_part() const;
    // The last refusal shown to the user (empty after a queued send).
    const QString& last_error() const { return error_text_; }

    uint8_t channel;

protected:
    // Queues the frames to the part; refused (with a message) for a part
    // without short address: never a broadcast in its stead.
    bool send_to(const std::shared_ptr<CDALIDevice>& target, std::function<void(CDALIDevice&)> send);
    bool send_level_to(const std::shared_ptr<CDALIDevice>& target, uint8_t level);
    // Refuses a level text that is no number (the message is shown by
    // tell_refusal); false.
    bool refuse_level_text();
    // Shows the refusal of the last send in a message box (nothing when the
    // send was not refused).
    void tell_refusal();
    void set_box_title(QGroupBox* box, int string_id, const wchar_t* fallback, const std::shared_ptr<CDALIDevice>& target,
                       bool with_channel);

    QString error_text_;
};

class ActSliderPanel : public slider_panel_base {
public:
    ActSliderPanel(CommonDeviceMainPage* page, QWidget* parent, uint8_t channel, unsigned kind);

    void load_from_settings(int context) override;
    bool store_to_settings(int) override { return true; }
    void show(bool on) override;

    // The part (kinds 1, 2, 5, 6) or the page's device (kinds 3, 4).
    std::shared_ptr<CDALIDevice> target() const;
    // The edit follows the slider.
    void refresh_text();
    // Sends what the edit says; false when nothing was queued.
    bool apply();

    // Slider range, unit and enabled state by the page device's settings.
    void configure();

    QGroupBox* box() const { return box_; }
    QSlider* slider() const;
    // The slider with the picture along its channel.
    CMySliderControl* picture_slider() const { return slider_; }
    QLineEdit* edit() const { return edit_; }
    QLabel* unit() const { return unit_; }
    QPushButton* apply_button() const { return apply_; }

    unsigned kind;

private:
    QGroupBox* box_ = nullptr;
    CMySliderControl* slider_ = nullptr;
    QLineEdit* edit_ = nullptr;
    QLabel* unit_ = nullptr;
    QPushButton* apply_ = nullptr;
};

class BalanceSliderPanel : public slider_panel_base {
public:
    BalanceSliderPanel(CommonDeviceMainPage* page, QWidget* parent, uint8_t channel);

    void load_from_settings(int context) override;
    bool store_to_settings(int) override { return true; }
    void show(bool on) override;
    void configure();

    // Both edits from the slider (channel 1 gets the rest to 100 %).
    void refresh_texts();
    // Typing into one edit moves the slider and fills the other.
    void first_edited(const QString& text);
    void second_edited(const QString& text);
    bool apply();

    QGroupBox* box() const { return box_; }
    // "Channel 1" over the first edit, "Channel 2" over the second.
    QLabel* channel_label(int n) const { return channel_labels_[n & 1]; }
    QSlider* slider() const { return slider_; }
    QLineEdit* first_edit() const { return first_; }
    QLineEdit* second_edit() const { return second_; }
    QPushButton* apply_button() const { return apply_; }

private:
    QGroupBox* box_ = nullptr;
    std::array<QLabel*, 2> channel_labels_{};
    QSlider* slider_ = nullptr;
    QLineEdit* first_ = nullptr;
    QLineEdit* second_ = nullptr;
    QPushButton* apply_ = nullptr;
};

// A percentage 0..100 as a level 0..254 rounded to nearest; 255 (MASK) for
// a text that is no number or lies outside.
uint8_t percent_text_to_level(const QString& text);
// Red, green and blue 0..255 ("255,128,0", spaces or dots between) or
// "#rrggbb"; none for anything else.
std::optional<std::array<uint8_t, 3>> parse_rgb_entry(const QString& text);
// A whole decimal number (the entire text); none otherwise.
std::optional<int> whole_number_text(const QString& text);

// Registers the panels under ids 10..22.
void register_slider_panels();
