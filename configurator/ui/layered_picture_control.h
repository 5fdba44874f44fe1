#pragma once
// A picture control for compound displays (the bus measurement indicators):
// picture items drawn at their own places, one over the other, in a base and
// a top layer, then text items, double-buffered over the parent's
// background. Each item is rendered once at its final size, so a redraw
// only copies prepared images.

#include "configurator/ui/shared_picture.h"

#include <QFont>
#include <QWidget>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// Item flags: bits 0-1 scaling (0 natural, 1 stretch, 2 fit inside, 3
// cover); bits 2-3 vertical alignment (8 bottom, 12 centre); bits 4-5
// horizontal (32 right, 48 centre); bits 6-9 layer (0 base, 64 top, others
// never drawn); bit 10 visible.
inline constexpr int item_stretch = 1, item_fit = 2, item_cover = 3;
inline constexpr int item_bottom = 8, item_middle = 12, item_right = 32, item_centre = 48;
inline constexpr int item_top_layer = 64, item_visible = 1024;

// Where an item of the picture size goes for the placement and flags; an
// empty placement means the client area. Nothing when either is empty.
std::optional<QRect> layered_item_rect(QSize picture, QRect placement, int flags, QSize client);

struct layered_text_item {
    std::uint32_t colour;  // COLORREF, low 24 bits
    std::wstring text;
    QRect rect;
    int format;  // how the text is drawn: Qt alignment and text flags
};

class adv_picture_ctrl : public QWidget {
    Q_OBJECT
public:
    explicit adv_picture_ctrl(QWidget* parent = nullptr);

    // Takes the place of a placeholder widget (geometry, name, visibility).
    bool create_over_dlg_item(QWidget* placeholder);

    int add_item(shared_picture picture, int flags, const QRect& placement);
    int add_item_by_id(int picture_id, int flags, const QRect& placement);
    bool replace_item_picture(int index, shared_picture picture);
    bool replace_item(int index, shared_picture picture, const QRect& placement, int flags);
    QRect get_item_rect(int index) const;
    void set_item_rect(int index, const QRect& r);
    void set_item_visible(int index, bool visible);
    void show_exclusive(int index);
    void set_font_size(int size, int weight);
    // The text items in the control's own font at its own size, with the
    // weight (400 regular, 700 bold).
    void set_font_weight(int weight);
    int item_count() const { return static_cast<int>(items_.size()); }
    int item_flags(int index) const;
    const sha1_digest* item_key(int index) const;

    int cursor_id = -1;
    bool always_erase = false;
    std::uint32_t background_colour = 0;  // red low byte, alpha in the top byte; alpha 0: none
    std::vector<layered_text_item> text_items;
    // Appends a black text item drawn in rect with the alignment; its index.
    int add_text_item(const std::wstring& text, const QRect& rect, int alignment);
    // The alignment of a text item made by set_text_item: one line,
    // vertically centred.
    static constexpr int new_text_alignment = Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine;
    // index equal to the item count appends a black item with the text, an
    // empty rectangle and new_text_alignment; an index below the count
    // replaces that item's text and repaints only when the text differs; a
    // larger index changes nothing (-1). Otherwise the index.
    int set_text_item(unsigned index, const std::wstring& text);
    // index equal to the count appends an item with an empty text and these
    // values; below the count sets that item's rectangle, alignment and
    // colour and repaints; a larger index changes nothing (-1).
    int set_text_item_frame(unsigned index, const QRect& rect, int alignment, std::uint32_t colour);
    int control_id = 0;

    // The picture the control paints now (for the owner's previews).
    QImage render() const;

signals:
    void command(int control_id);

protected:
    void paintEvent(QPaintEvent*) override;
    void mouseReleaseEvent(QMouseEvent*) override;
    void resizeEvent(QResizeEvent*) override;
    void changeEvent(QEvent*) override;

private:
    struct item {
        QRect rect;
        std::shared_ptr<QImage> bitmap;
        sha1_digest key;
        int flags;
    };
    std::optional<item> make_item(const shared_picture& picture, int flags, const QRect& placement) const;
    std::vector<item> items_;
    std::optional<QFont> font_;
};
