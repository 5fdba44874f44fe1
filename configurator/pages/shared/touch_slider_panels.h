#pragma once
// The property panels of the touch panel's slider buttons: orientation and
// direction in one flags byte (bit 0 vertical, bit 1 maximum to minimum),
// and for the colour-temperature sliders the kelvin range as a four-byte
// block (minimum and maximum, 16-bit little-endian, 1000..8000 K).

#include <QWidget>

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class CPictureCtrl;
class QGroupBox;
class QLabel;
class QLineEdit;
class QRadioButton;

// Both panels post page_notice(1185, 482, 0) to the owner (else the parent)
// after a click on a radio button or a picture.
namespace touch_slider {
inline constexpr int notice = 1185;
inline constexpr int template_id = 482;
inline constexpr int lowest_kelvin = 1000, highest_kelvin = 8000;
// Radio position (0..3) <-> flags byte: the two low bits swapped.
constexpr uint8_t position_flags_swap(uint8_t v) { return static_cast<uint8_t>(((v & 1) << 1) | ((v >> 1) & 1)); }
}  // namespace touch_slider

class TPSliderPropertiesPanel : public QWidget {
public:
    explicit TPSliderPropertiesPanel(QWidget* owner);

    void load_slider_properties(uint8_t function_code, uint8_t flags, const std::vector<uint8_t>& range);
    bool store_slider_properties(uint8_t& flags, std::vector<uint8_t>& range);
    void read_slider_flags(uint8_t& flags) const;

    QLineEdit* min_edit() const { return min_; }
    QLineEdit* max_edit() const { return max_; }
    QRadioButton* vertical() const { return vertical_; }
    QRadioButton* horizontal() const { return horizontal_; }
    QRadioButton* min_to_max() const { return min_to_max_; }
    QRadioButton* max_to_min() const { return max_to_min_; }
    bool range_shown() const { return range_shown_; }
    bool orientation_shown() const { return orientation_shown_; }

    // Shows a refusal (replaceable so that a test sees it).
    std::function<void(const std::wstring&)> show_error;

private:
    void notify_owner();

    uint8_t code_ = 0;
    std::vector<uint8_t> range_;
    QWidget* owner_ = nullptr;
    QLineEdit* min_ = nullptr;
    QLineEdit* max_ = nullptr;
    QRadioButton* vertical_ = nullptr;
    QRadioButton* horizontal_ = nullptr;
    QRadioButton* min_to_max_ = nullptr;
    QRadioButton* max_to_min_ = nullptr;
    std::vector<QWidget*> range_controls_;
    std::array<QLabel*, 2> units_{};
    bool range_shown_ = false;
    bool orientation_shown_ = true;
};

class TPRGBSliderPropertiesPanel : public QWidget {
public:
    explicit TPRGBSliderPropertiesPanel(QWidget* owner);

    void load_rgb_slider_properties(uint8_t function_code, uint8_t flags);
    bool read_rgb_slider_flags(uint8_t& flags) const;

    QRadioButton* radio(int position) const { return radios_[static_cast<size_t>(position)]; }
    CPictureCtrl* picture(int position) const { return pictures_[static_cast<size_t>(position)]; }
    void click_picture(int position);

    QSize sizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* e) override;

private:
    void check_position(int position);
    void notify_owner();
    // The pictures' sizes from the places of the controls.
    void size_pictures();

    uint8_t code_ = 0;
    uint8_t flags_ = 0;
    QWidget* owner_ = nullptr;
    QGroupBox* box_ = nullptr;
    std::array<QRadioButton*, 4> radios_{};
    std::array<CPictureCtrl*, 4> pictures_{};
};
