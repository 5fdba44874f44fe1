#pragma once
// The general picture control: a list of picture slots, one shown scaled into
// the window, colour-swatch and level-bar looks, a cross-hair marker, click
// regions, hover and pressed pictures, and a context menu. Input on the
// picture becomes `notify` (the position word and a code) for the owner.

#include "configurator/ui/shared_picture.h"

#include <QWidget>

#include <cstdint>
#include <vector>

struct click_region {
    double x_min, y_min, x_max, y_max;  // percent of the picture rectangle
    std::int32_t id;
    std::int32_t reserved = 0;  // unused, always 0
};

struct menu_item {
    QString text;
    std::int32_t value;  // negative: separator; bit 30: checked
};

inline constexpr std::uint32_t picture_notify_down = 0xFFFE0000;
inline constexpr std::uint32_t picture_notify_move = 0xFFFF0000;
inline constexpr std::uint32_t picture_notify_drag_end = 0xFFFD0000;
inline constexpr std::uint32_t picture_notify_wheel = 0xFFFC0000;

// Relative position over a picture rectangle: 0..65535 across each side, x in
// the low and y in the high 16 bits. With clamp, points beyond the rectangle
// give 0 or 65535. A rectangle one pixel wide or high gives 0 on that axis.
std::uint32_t relative_position_word(int x, int y, const QRect& picture, bool clamp, double* px = nullptr,
                                     double* py = nullptr);
// The first region with x_min < px < x_max and y_min < py < y_max, or null.
const click_region* find_click_region(const std::vector<click_region>& regions, double px, double py);
// The factor and target rectangle that fit a w x h picture into a window.
double fit_picture_scale(QSize window, QSize picture, bool centre_vertically, QRect* target);
// How far a control at origin may grow right and down in a parent of the size
// without touching the other children (their rectangles). Nothing found: the
// empty rectangle at the origin.
QRect find_free_rect(QPoint origin, QSize parent, const std::vector<QRect>& siblings, bool width_first = true);
// Alpha of the white overlay of a swatch (0 when none), never above 255.
int swatch_white_alpha(std::uint32_t fill_colour);

class CPictureCtrl : public QWidget {
    Q_OBJECT
public:
    explicit CPictureCtrl(QWidget* parent = nullptr);

    // Settings the owner sets directly.
    std::uint32_t fill_colour;
    bool fill_colour_known = false;
    bool sunken_edge = false;
    bool swatch_mode = false;
    bool swatch_frame = true;
    bool level_bar = false;
    bool drag_notify = false;
    bool click_notify = false;
    bool raw_coordinates = false;
    bool hover_swap = false;
    bool marker_visible = false;
    double level = 0;
    double zoom = 1.0;
    QPoint picture_offset;
    int control_id = 0;

    // Loading.
    bool set_picture(int picture_id, int index = 0);
    bool set_shared_picture(shared_picture picture, int index = 0);
    bool set_bitmap(QImage bitmap, int index = 0);
    void set_picture_and_fit(int picture_id, bool centre_vertically, int index = 0);
    void set_shared_picture_and_fit(shared_picture picture, bool centre_vertically, int index = 0);
    bool add_picture(int picture_id);
    bool add_shared_picture(shared_picture picture);
    void clear_pictures();
    void remove_all_pictures();
    bool has_picture_at(const shared_picture& picture, int index) const;
    int picture_count() const { return static_cast<int>(pictures_.size()); }
    const shared_picture* picture_at(int index) const;

    // Showing and sizing.
    void show_picture(int index);
    void scale_picture(int index, bool centre_vertically);
    void fit_window_to_picture(int index, bool centre_vertically);
    void select_and_fit(int index, bool centre_vertically);
    void rescale_current_picture(bool centre_vertically) { scale_picture(current_index_, centre_vertically); }
    void refit_current_picture(bool centre_vertically) { fit_window_to_picture(current_index_, centre_vertically); }
    int current_index() const { return current_index_; }
    double fit_scale() const { return fit_scale_; }
    QRect get_current_picture_rect() const;
    int loads() const { return loads_; }

    // Takes the place of a placeholder widget of a dialog: its geometry in
    // the parent, its object name (the control id) and its visibility; the
    // placeholder is deleted. With resize the control gets the size of its
    // first picture at screen resolution. False without placeholder or parent.
    bool create_over_dlg_item(QWidget* placeholder, bool resize = true);
    bool resize_on_create = true;
    // The control's own tooltip, made on the first call with a text; an
    // empty text removes it.
    void set_tooltip(const QString& text, const QString& title = {});

    // Regions, marker, colour, menu.
    void clear_regions() { regions_.clear(); }
    int add_regions(const click_region* regions, int count);
    void set_marker(int x, int y);
    void set_marker_relative(double fx, double fy);
    QPoint marker() const { return marker_; }
    void set_fill_colour(std::uint32_t colour, bool known);
    void set_menu_items(const std::vector<menu_item>& items) { menu_items_ = items; }
    // Runs the command of item i as the menu does (false for i >= 20 or no item).
    bool choose_menu_item(int index);

signals:
    void notify(std::uint32_t position_word, std::uint32_t code);
    void clicked_by_key();
    void menu_chosen(std::int32_t value);

protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent*) override;
    void mouseReleaseEvent(QMouseEvent*) override;
    void mouseMoveEvent(QMouseEvent*) override;
    void wheelEvent(QWheelEvent*) override;
    void enterEvent(QEnterEvent*) override;
    void leaveEvent(QEvent*) override;
    void keyPressEvent(QKeyEvent*) override;
    void keyReleaseEvent(QKeyEvent*) override;
    void contextMenuEvent(QContextMenuEvent*) override;

private:
    void store(int index, shared_picture picture);
    std::uint32_t position_word(QPoint p, bool clamp) const;

    std::vector<shared_picture> pictures_;
    std::vector<QRect> picture_rects_;
    std::vector<click_region> regions_;
    std::vector<menu_item> menu_items_;
    int current_index_ = 0;
    sha1_digest shown_key_;
    double fit_scale_ = 1.0;
    QPoint marker_;
    bool button_down_ = false;
    bool space_down_ = false;
    int loads_ = 0;
};
