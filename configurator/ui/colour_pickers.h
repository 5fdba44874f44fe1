#pragma once
// The two colour pickers: an RGB colour in an HSV model (hue slider beside a
// saturation/value square) and a CIE 1931 chromaticity point on the
// chromaticity diagram. Both report every pick to their owner and run either
// embedded (modeless, without OK, in the scene configuration dialog) or as
// ordinary modal dialogs whose result is read after OK.
//
// Their geometry and colour model apart from the views: colour_picker_logic.h.

#include <QDialog>

#include <cstdint>
#include <functional>
#include <optional>

#include "configurator/ui/colour_picker_logic.h"

class CPictureCtrl;
class QLineEdit;
class QPushButton;
class QSlider;


class RGBColourPicker : public QDialog {
public:
    // embedded: modeless child of the owner, without OK.
    RGBColourPicker(QWidget* parent, bool embedded);

    // Before the window shows: the colour it opens with (-1 none).
    void set_colour(const int& colour);
    // Shows a colour: edits, hue slider and marker (hidden for grey).
    void show_colour(const int& colour);
    int current_colour() const { return current_; }
    double hue() const;

    // A press or release at fractions of the picture, as the mouse does.
    void pick_at(double fx, double fy);
    void hue_moved(int hue);

    // Told on every pick (R | G << 8 | B << 16) and when the picker closes.
    std::function<void(int colour)> picked;
    std::function<void()> closed;

    CPictureCtrl* picture = nullptr;
    QSlider* hue_slider = nullptr;
    QLineEdit* edits[3]{};
    QPushButton* ok = nullptr;

protected:
    void done(int result) override;

private:
    void redraw_picture();
    void write_edits(int colour);
    void edits_changed();

    int initial_ = -1;
    int current_ = -1;
    double marker_fx_ = -1, marker_fy_ = -1;
    bool writing_ = false;
    QString last_tip_;
};

class XYColourPicker : public QDialog {
public:
    XYColourPicker(QWidget* parent, bool embedded);

    void set_initial_xy(const double& x, const double& y);
    void get_xy(double& x, double& y) const;
    // Moves the marker there (hidden outside the picture).
    void set_xy(const double& x, const double& y);

    // A press or release at fractions of the picture; false outside the
    // diagram area (nothing happens then).
    bool pick_at(double fx, double fy);

    std::function<void(uint32_t word)> picked;
    std::function<void()> closed;

    CPictureCtrl* picture = nullptr;
    QLineEdit* x_edit = nullptr;
    QLineEdit* y_edit = nullptr;
    QPushButton* ok = nullptr;

protected:
    void done(int result) override;

private:
    void edit_changed(bool x_changed);
    void write_edits();

    double x_ = 0, y_ = 0;
    bool writing_ = false;
};
