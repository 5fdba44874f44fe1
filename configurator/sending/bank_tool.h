#pragma once
// The memory-bank tool's whole-bank read (its bank-0 write is part of the
// device I/O framework) and the behaviour of its grid, kept apart from
// any window so that the dialog only draws what this model says.

#include <cstdint>
#include <map>
#include <optional>
#include <string>

#include "configurator/model/dali_network.h"
#include "configurator/model/memory_bank.h"

// Tool task results.
inline constexpr int32_t bank_task_done = -1;
inline constexpr int32_t bank_task_failed = -4;

// Reads the whole bank image.id() of the device into image (a quiet-mode
// device session around it when asked). bank_task_done or bank_task_failed.
int32_t read_bank_task(const device_ptr& device, base_memory_bank& image, bool quiet_mode);

// What the tool's grid does with cells, keys and edits.
class mem_bank_grid_model {
public:
    static constexpr uint32_t highlight_colour = 0x00F95809;  // RGB(9, 88, 249) as 0x00BBGGRR
    static constexpr int highlight_weight = 700;
    static constexpr int normal_weight = 400;

    struct highlight_entry {
        uint32_t text_colour = highlight_colour;
        int font_weight = highlight_weight;
    };

    static constexpr uint32_t cell_key(int row, int column)
    {
        return static_cast<uint32_t>(row) << 16 | (static_cast<uint32_t>(column) & 0xFFFF);
    }

    void highlight(int row, int column) { highlights_[cell_key(row, column)] = highlight_entry{}; }
    bool is_highlighted(int row, int column) const { return highlights_.count(cell_key(row, column)) != 0; }
    // The drawing of a cell: text colour (nothing: the grid's own) and weight.
    std::optional<uint32_t> text_colour(int row, int column) const;
    int font_weight(int row, int column) const;
    // Clearing repaints the whole grid; true when the grid must repaint.
    bool clear_highlights();
    size_t highlight_count() const { return highlights_.size(); }

    // Only cells that show text are edited; row 0, columns 0..3 never.
    static bool can_edit(int row, int column, const std::wstring& cell_text);

    enum class key_action {
        edit_with_digit,  // open the editor of the focused row, current column, with the digit
        grid_edit,        // the grid kit's own edit start for the focused cell
        default_handling,
    };
    static key_action on_char(wchar_t character);

    // Starting an edit: the parent's answer to begin-label-edit (1 refuses).
    // The editor's text (upper case, caret at the end) or nothing when the
    // editor closes again.
    struct editor_state {
        std::wstring text;
        size_t caret = 0;
    };
    static std::optional<editor_state> begin_edit(int parent_answer, const std::wstring& text);

private:
    std::map<uint32_t, highlight_entry> highlights_;
};
