#pragma once
// The DALI 16-bit command panel: the view of dali_commands_panel_model, a
// child page of the command selection panel shown for the DALI command
// kind. It sends nothing: the host loads frames into it and asks it for
// the frames to send.

#include <QWidget>

#include <vector>

#include "configurator/app/dali_commands_panel_model.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QSlider;

class dali_commands_panel : public QWidget {
public:
    explicit dali_commands_panel(QWidget* parent = nullptr, int frame = 0xFEFE);

    void set_frame(int frame);
    void set_frames(const std::vector<int>& frames);
    void get_frames(std::vector<int>& frames, bool& repeat);
    void show_panel(bool show);

    dali_commands_panel_model model;

    QLabel* address_label = nullptr;
    QComboBox* kind_combo = nullptr;
    QComboBox* number_combo = nullptr;
    QComboBox* device_type_combo = nullptr;
    QLineEdit* command_number = nullptr;
    QComboBox* command_combo = nullptr;
    QLabel* data_label = nullptr;
    QCheckBox* load_dtr = nullptr;
    QLineEdit* data_edit = nullptr;
    QLabel* radix_label = nullptr;
    QSlider* level_slider = nullptr;
    QLabel* level_text = nullptr;
    QCheckBox* repeat = nullptr;
    QLineEdit* frame_edit = nullptr;

private:
    void rebuild_command_list();
    void rebuild_number_combo();
    // Shows the model in every control without feeding the changes back.
    void show_model();
    void command_chosen();

    bool showing_ = false;
};

// Makes the panel the DALI editor of the command selection panel.
void install_dali_commands_panel();
