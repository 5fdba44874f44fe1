#pragma once
// What the property view and its two bars decide, apart from the widgets:
// which bus buttons the bus update bar shows for a page and a tree item,
// where its presets button goes, how high the properties bar is, and the
// page frame of a printout.

#include <string>

#include "configurator/tree/tree_item_kinds.h"

// Command ids of the bar's buttons.
namespace bus_command {
inline constexpr int read = 156;
inline constexpr int write = 155;
inline constexpr int presets = 226;
}  // namespace bus_command

// A page's button mask: bit 0 allows Write, bit 1 Read, bit 2 asks for Presets.
// enable/disable masks of the property view: bit 0 Read, bit 1 Write.
struct bus_update_bar_state {
    bool bar_visible = false;
    bool presets_visible = false;
    // Unset: the button keeps its enable state.
    int read_enabled = -1;
    int write_enabled = -1;
};
bus_update_bar_state bus_update_bar_for_page(int page_mask, int item_kind);

// x of the presets button: right-aligned in the bar, never over the write
// button's right end, but never past the page's right edge either.
int presets_button_x(int bar_width, int presets_width, int read_width, int write_width, int page_width);

// Height of the properties bar below a bus update bar of height bar_height:
// its page height plus twice the 8-dialog-unit margin, at most what is left.
int properties_bar_height(int view_height, int bar_height, int page_height, int margin);

// Height and width of a bus button: text height x 1.9 + 4, at least the
// picture cell + 4; text width + cell width + 28.
int bus_button_height(int text_height, int cell_height);
int bus_button_width(int text_width, int cell_width);

// The page frame of a printout in device units.
struct print_margins {
    int top = 0, left = 0, right = 0, bottom = 0;  // percent
};
struct print_area {
    int left = 0, top = 0, right = 0, bottom = 0;
};
class print_job_layout {
public:
    // Stores the percentages (top and bottom clamped to 90) and computes the
    // text area of the drawing rectangle.
    print_area set_margins(int left, int top, int right, int bottom, const print_margins& percent);
    const print_margins& margins() const { return margins_; }
    const print_margins& clamped() const { return clamped_; }

    // The property view's job: margins 8/15/8/8 %, three columns of 10, 35
    // and 55 % of the text width; one page.
    int count_pages(int left, int top, int right, int bottom);
    int column_width(int i) const { return i >= 0 && i < column_count ? columns_[i] : 0; }

    std::wstring header_left, header_centre, header_right;
    std::wstring footer_left, footer_centre, footer_right;
    int column_count = 0;
    int pages = 1;

private:
    print_margins margins_, clamped_;
    print_area area_;
    int columns_[10]{};
};

// The footer texts of page n of m: the title, the date "%d.%m.%Y", "n/m".
std::wstring print_footer_page_text(unsigned page, unsigned pages);
