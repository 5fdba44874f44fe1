#pragma once
// The output mode of the maker's DALI-2 LED drivers (bank 2 location 14):
// all channels normalized (0), or, with four channels, red, green and blue
// normalized and the white channel not restricted (1). A three-channel
// driver offers the one choice, which it stores as 1. Online the mode is
// written and read back under the bus token; offline it goes into the
// settings only.

#include <QDialog>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

class CDALIDevice;
class QLabel;
class QPushButton;
class QRadioButton;

class DALI2LD_OutputModeChangeDialog : public QDialog {
public:
    DALI2LD_OutputModeChangeDialog(QWidget* parent, std::shared_ptr<CDALIDevice> device);

    // The dialog's opening: themed background, the warning hidden, the
    // choices of the driver's channel count with its stored mode checked.
    void OnInitDialog();
    // "Set": asks for confirmation where the lamp may take more power, then
    // writes the mode (online) or stores it (offline).
    void OnOK();
    // The mode the checked radio button stands for.
    std::optional<uint8_t> selected_output_mode() const;

    QRadioButton* all_normalized() const { return all_normalized_; }
    QRadioButton* rgb_normalized() const { return rgb_normalized_; }
    QRadioButton* none_restricted() const { return none_restricted_; }
    QPushButton* set_button() const { return set_; }
    QLabel* warning() const { return warning_; }

    // The message boxes (a test answers them).
    std::function<int(const std::wstring& text, unsigned type)> message;

private:
    std::shared_ptr<CDALIDevice> device_;
    int channels_ = 0;
    QRadioButton *all_normalized_ = nullptr, *rgb_normalized_ = nullptr, *none_restricted_ = nullptr;
    QPushButton* set_ = nullptr;
    QLabel* warning_ = nullptr;
};
