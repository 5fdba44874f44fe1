/*
 * Works out button visibility, positions, sizes and print margins from plain numbers, without
 * touching a widget. The bar and button functions keep no state. The print layout does:
 * count_pages first calls set_margins, then sizes its columns from the text area that call stored.
 */
#include "configurator/pages/framework/property_view_logic.h"

#include <algorithm>
#include <cmath>

bus_update_bar_state bus_update_bar_for_page(int mask, int kind)
{
    bus_update_bar_state s;
    switch (kind) {
    case tree_item_kind::device:
        // Both enable fields stay -1 here, so a device's page mask leaves Read and Write as they
        // are.
        s.bar_visible = true;
        break;
    case tree_item_kind::parts_folder:
    case tree_item_kind::network:
    case tree_item_kind::multi_line_gateway:
    case tree_item_kind::websocket_gateway:
    case tree_item_kind::cloud_gateway:
        s.bar_visible = mask != 0;
        if (mask != 0) {
            s.write_enabled = (mask & 1) ? 1 : 0;
            s.read_enabled = (mask & 2) ? 1 : 0;
        }
        break;
    default:
        s.bar_visible = false;
        break;
    }
    s.presets_visible = (mask & 4) != 0;
    return s;
}

int presets_button_x(int bar_width, int presets_width, int read_width, int write_width, int page_width)
{
    const int r = bar_width - presets_width;
    const int m = read_width + write_width + 18;
    // The page edge wins over the write button: bar 300, presets 60, read and write 80 each, page
    // 230 give r = 240 and m = 178, but x = 170.
    return std::min(std::max(r, m), page_width - presets_width);
}

int properties_bar_height(int view_height, int bar_height, int page_height, int margin)
{
    return std::min(page_height + 2 * margin, view_height - bar_height);
}

int bus_button_height(int text_height, int cell_height)
{
    const int h = 4 + static_cast<int>(text_height * 1.9);
    return h < cell_height ? cell_height + 4 : h;
}

int bus_button_width(int text_width, int cell_width) { return text_width + cell_width + 28; }

print_area print_job_layout::set_margins(int left, int top, int right, int bottom, const print_margins& percent)
{
    margins_ = percent;
    clamped_ = percent;
    clamped_.top = std::min(clamped_.top, 90);
    clamped_.bottom = std::min(clamped_.bottom, 90);
    if (left > right) std::swap(left, right);
    if (top > bottom) std::swap(top, bottom);
    // Dividing first drops the remainder: a width of 1050 gives a unit of 10, so 15 % is 150. An
    // extent below 100 gives no margins at all.
    const int ux = (right - left) / 100, uy = (bottom - top) / 100;
    area_ = {left + clamped_.left * ux, top + clamped_.top * uy, right - clamped_.right * ux,
             bottom - clamped_.bottom * uy};
    return area_;
}

int print_job_layout::count_pages(int left, int top, int right, int bottom)
{
    footer_left = L"Footer Left";
    footer_centre = L"Footer Center";
    footer_right = L"Footer Right";
    header_left.clear();
    header_centre.clear();
    header_right.clear();
    // The braces follow print_margins' order of top, left, right, bottom, so 15 is the left
    // margin. This must precede the columns, which read area_.
    set_margins(left, top, right, bottom, {8, 15, 8, 8});
    column_count = 3;
    const int unit = (area_.right - area_.left) / 100;
    columns_[0] = 10 * unit;
    columns_[1] = 35 * unit;
    columns_[2] = 55 * unit;
    return pages;
}

std::wstring print_footer_page_text(unsigned page, unsigned pages)
{
    return std::to_wstring(page) + L"/" + std::to_wstring(pages);
}
