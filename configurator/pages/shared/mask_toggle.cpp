/*
 * Derives the box's state from a mask and works out what a click does to the mask. Steps to
 * unchecked or checked first save a non-empty mask, which the step to indeterminate can then
 * restore.
 */
#include "configurator/pages/shared/mask_toggle.h"

toggle_state mask_toggle_model::state_of(uint32_t mask) const
{
    mask &= full_;
    return mask == full_ ? toggle_state::checked : mask ? toggle_state::indeterminate : toggle_state::unchecked;
}

toggle_state mask_toggle_model::next(toggle_state s)
{
    switch (s) {
    case toggle_state::unchecked: return toggle_state::checked;
    case toggle_state::checked: return toggle_state::indeterminate;
    case toggle_state::indeterminate: return toggle_state::unchecked;
    }
    return toggle_state::unchecked;
}

mask_toggle_model::outcome mask_toggle_model::clicked_to(uint32_t mask, toggle_state now)
{
    mask &= full_;
    switch (now) {
    case toggle_state::unchecked:
        if (mask) remembered_ = mask;
        return {0, now};
    case toggle_state::checked:
        if (mask) remembered_ = mask;
        return {full_, now};
    case toggle_state::indeterminate:
        // An empty or full remembered mask is no partial choice, so the step skips indeterminate
        // and clears the boxes.
        if (remembered_ != 0 && remembered_ != full_) return {remembered_ & full_, now};
        return {0, toggle_state::unchecked};
    }
    return {mask, now};
}
