#pragma once
// The three-state all/none box of the mask check-box groups (scenes, week
// days): a click steps it unchecked -> checked -> indeterminate, clearing
// the boxes, setting them all, and bringing back the last partial choice.

#include <cstdint>

// The states of the box, in the order a click steps them.
enum class toggle_state { unchecked, checked, indeterminate };

// The rule apart from the widgets.
class mask_toggle_model {
public:
    explicit mask_toggle_model(int bit_count) : full_(bit_count >= 32 ? 0xFFFFFFFFu : (1u << bit_count) - 1) {}

    uint32_t full() const { return full_; }
    uint32_t remembered() const { return remembered_; }
    void remember(uint32_t mask) { remembered_ = mask & full_; }
    // Remembers the mask as given, bits above the boxes included: a mask
    // with such a bit is no "all" and is brought back as its boxes.
    void remember_as_given(uint32_t mask) { remembered_ = mask; }

    // All set: checked; some: indeterminate; none: unchecked.
    toggle_state state_of(uint32_t mask) const;
    static toggle_state next(toggle_state s);

    struct outcome {
        uint32_t boxes;
        toggle_state toggle;
    };
    // The toggle clicked while the boxes hold mask and the toggle shows state.
    outcome click(uint32_t mask, toggle_state state) { return clicked_to(mask, next(state)); }
    // The same, where the box has already stepped on to `now`.
    outcome clicked_to(uint32_t mask, toggle_state now);

private:
    uint32_t full_;
    uint32_t remembered_ = 0;
};
