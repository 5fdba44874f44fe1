/*
 * Finds a memory bank in the settings by number and lets typed adapters edit a copy of it. The
 * first get_edit_bank_image copies the bank into both a reference and an edit image; callers
 * change the edit image, and commit_edits hands both to commit_bank_edits to update the bank.
 * After a commit the next access loads a fresh copy.
 */
#include "configurator/adapters/memory_bank_adapter.h"

#include <stdexcept>

#include "configurator/adapters/settings_bank_access.h"
#include "configurator/model/memory_bank.h"
#include "configurator/settings/dali2_device_settings.h"

namespace sc = settings_class;

bool is_memory_bank_class(int32_t c)
{
    return c == sc::dali2_dimmer || c == sc::vaveze_zazo || c == sc::dali2_gear || c == sc::dali2_control_device ||
           c == sc::doviza_c31;
}

bool memory_bank_adapter::is_valid() const { return is_memory_bank_class(settings_class); }

DALI2MemoryBank* memory_bank_adapter::get_settings_bank(uint8_t number, bool create) const
{
    if (!settings || !is_memory_bank_class(settings_class)) return nullptr;
    try {
        if (settings_class == sc::dali2_dimmer || settings_class == sc::vaveze_zazo) {
            // These families hand out member banks, so create has no effect on this path.
            const settings_family* f = family_of_class(settings_class);
            return f && f->member_bank ? f->member_bank(*settings, number) : nullptr;
        }
        return map_bank_of(*settings, settings_class, number, create);
    } catch (...) {
        return nullptr;
    }
}

DALI2MemoryBank& memory_bank_adapter::settings_bank_or_throw() const
{
    DALI2MemoryBank* b = get_settings_bank(true);
    if (!b) throw std::runtime_error("memory bank adapter: bank missing");
    return *b;
}

// Null means that a later write may still make the bank, so its cells can be read as absent for
// now.
const DALI2MemoryBank* memory_bank_adapter::existing_settings_bank_or_throw() const
{
    if (const DALI2MemoryBank* b = get_existing_settings_bank()) return b;
    // The member banks of the dimmer and VavezeZazo families are never made
    // on demand: one that is not there now is not there for a write either.
    const bool made_on_write = settings_class != sc::dali2_dimmer && settings_class != sc::vaveze_zazo;
    if (settings && is_memory_bank_class(settings_class) && !made_on_write)
        throw std::runtime_error("memory bank adapter: bank missing");
    return nullptr;
}

// The edit image is a member of the derived class and not yet constructed here, so it may only be
// bound, not used. required_class is kept as a view, so its text must outlive the adapter.
typed_memory_bank_adapter_base::typed_memory_bank_adapter_base(uint8_t bank_number, BaseDeviceSettings* s,
                                                               base_memory_bank& edit, std::string_view required_class)
    : memory_bank_adapter(bank_number, s), edit_(edit), required_class_(required_class)
{
}

// No commit can happen here: the derived class has already destroyed the edit image, so its own
// destructor commits.
typed_memory_bank_adapter_base::~typed_memory_bank_adapter_base() = default;

bool typed_memory_bank_adapter_base::is_valid() const
{
    if (typed_settings) return true;
    if (!is_memory_bank_class(settings_class)) return false;
    return required_class_.empty() || settings_is_of(settings, required_class_);
}

bool typed_memory_bank_adapter_base::is_clock_settings() const
{
    if (typed_settings) return true;
    return is_memory_bank_class(settings_class) && settings_is_of(settings, "DALIRTC_DeviceSettings_2");
}

base_memory_bank* typed_memory_bank_adapter_base::get_edit_bank_image(bool create)
{
    // A loaded image is returned as it is, which keeps edits not yet committed.
    if (loaded_) return &edit_;
    // An adapter made for one family hands out no bank of another: a bank of
    // the same number there holds other cells, and edits through the
    // family's layout would change them.
    if (!is_valid()) return nullptr;
    DALI2MemoryBank* bank_image = get_settings_bank(create);
    if (!bank_image) return nullptr;
    reference_ = *bank_image;
    edit_ = *bank_image;
    loaded_ = true;
    return &edit_;
}

void typed_memory_bank_adapter_base::commit_edits()
{
    if (!loaded_) return;
    DALI2MemoryBank* target = get_settings_bank(false);
    // If the bank has gone, nothing is written and the image stays loaded with its edits.
    if (!target) return;
    commit_bank_edits(reference_, edit_, *target);
    loaded_ = false;
}

// An exception leaving a destructor would end the program, so it is swallowed; call commit_edits
// directly to see it.
void typed_memory_bank_adapter_base::commit_noexcept() noexcept
{
    try {
        commit_edits();
    } catch (...) {
    }
}

// With mask 0x38, value 5 (binary 101) sets bits 3 and 5 and gives 0x28. Value bits beyond the
// number of mask bits are dropped.
uint8_t deposit_bits(uint8_t value, uint8_t mask)
{
    uint8_t out = 0;
    unsigned k = 0;
    for (unsigned pos = 0; pos < 8; ++pos)
        if (mask >> pos & 1) {
            if (value >> k & 1) out |= static_cast<uint8_t>(1u << pos);
            ++k;
        }
    return out;
}

// With mask 0x38, stored 0x28 gives 5 again; bits outside the mask are ignored.
uint8_t extract_bits(uint8_t stored, uint8_t mask)
{
    uint8_t out = 0;
    unsigned k = 0;
    for (unsigned pos = 0; pos < 8; ++pos)
        if (mask >> pos & 1) {
            if (stored >> pos & 1) out |= static_cast<uint8_t>(1u << k);
            ++k;
        }
    return out;
}
