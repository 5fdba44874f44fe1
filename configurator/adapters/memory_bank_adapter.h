#pragma once
// Memory banks of DALI-2 settings by number, and typed bank adapters that
// edit a copy of one bank and commit the changed cells back.
//
// Where each settings class keeps its banks: the DALI-2 dimmer and the
// VavezeZazo family as members (their family hands them out by number),
// DALI-2 gear in their bank map, DALI-2 control devices (and the Doviza C31
// controller) as banks 0 and 1 plus a bank map.

#include <cstdint>
#include <stdexcept>
#include <string_view>

#include "configurator/adapters/settings_adapter.h"
#include "configurator/model/memory_bank.h"

struct memory_bank_adapter : device_settings_adapter {
    memory_bank_adapter(uint8_t bank_number, BaseDeviceSettings* s) : device_settings_adapter(s), bank(bank_number) {}
    bool is_valid() const;
    // The settings' bank of that number; with create a bank the class keeps
    // in a map is made empty when missing. Never throws: null for a number
    // the class does not keep and for any failure of the bank access.
    DALI2MemoryBank* get_settings_bank(uint8_t number, bool create) const;
    DALI2MemoryBank* get_settings_bank(bool create) const { return get_settings_bank(bank, create); }
    // The adapter's own bank, never creating one.
    DALI2MemoryBank* get_existing_settings_bank() const { return get_settings_bank(bank, false); }
    // The bank, created when the class allows it; std::runtime_error
    // "memory bank adapter: bank missing" when there is none.
    DALI2MemoryBank& settings_bank_or_throw() const;
    // For reading: the bank when the settings hold it; null when it is only
    // missing so far (a class that keeps its banks in a map makes it on the
    // first write), read as absent cells; std::runtime_error "memory bank
    // adapter: bank missing" when the class cannot provide it at all, as
    // settings_bank_or_throw would on the write.
    const DALI2MemoryBank* existing_settings_bank_or_throw() const;

    uint8_t bank;
};

// Whether the class keeps memory banks at all (1, 2, 3, 11, 12).
bool is_memory_bank_class(int32_t settings_class);

// Edits a copy of one bank in a typed image and, when it ends (also on the
// unwind path), commits the cells that changed into the settings' bank.
// Cells changed in the settings' bank meanwhile and not touched in the
// edit image keep their new value.
class typed_memory_bank_adapter_base : public memory_bank_adapter {
public:
    // required_class: the family the validity test asks for; empty accepts
    // any class that keeps banks.
    typed_memory_bank_adapter_base(uint8_t bank_number, BaseDeviceSettings* s, base_memory_bank& edit,
                                   std::string_view required_class);
    typed_memory_bank_adapter_base(const typed_memory_bank_adapter_base&) = delete;
    typed_memory_bank_adapter_base& operator=(const typed_memory_bank_adapter_base&) = delete;

    bool is_valid() const;
    // The adapter holds its settings already, or they keep banks and are the
    // real-time clock's settings.
    bool is_clock_settings() const;
    bool is_loaded() const { return loaded_; }
    // Loads on first use; null when the bank cannot be had or the settings
    // are not of the required class.
    base_memory_bank* get_edit_bank_image(bool create);
    void commit_edits();
    // The commit of destructors and unwind paths: never throws.
    void commit_noexcept() noexcept;
    const base_memory_bank& reference_image() const { return reference_; }

    // A typed settings pointer set by a caller makes the adapter valid.
    BaseDeviceSettings* typed_settings = nullptr;

protected:
    ~typed_memory_bank_adapter_base();

private:
    bool loaded_ = false;
    base_memory_bank reference_;
    base_memory_bank& edit_;
    std::string_view required_class_;
};

template <class Image>
class typed_memory_bank_adapter : public typed_memory_bank_adapter_base {
public:
    typed_memory_bank_adapter(uint8_t bank_number, BaseDeviceSettings* s, std::string_view required_class = {})
        : typed_memory_bank_adapter_base(bank_number, s, edit_image_, required_class)
    {
    }
    ~typed_memory_bank_adapter() { commit_noexcept(); }

    Image* get_edit_bank(bool create) { return get_edit_bank_image(create) ? &edit_image_ : nullptr; }
    Image* get_edit_bank_via_copy(bool create) { return get_edit_bank(create); }
    // std::runtime_error "memory bank adapter: bank not available" without a bank.
    Image& edit_bank()
    {
        if (!get_edit_bank(true)) throw std::runtime_error("memory bank adapter: bank not available");
        return edit_image_;
    }
    Image& edit_bank_via_copy() { return edit_bank(); }
    // The edit image of the bank the settings hold, never creating one:
    // std::runtime_error "memory bank adapter: bank not available" when they
    // hold none. For stores that change a part of a bank read from the
    // device: a bank made here would hold only the new cells.
    Image& existing_edit_bank()
    {
        if (!get_edit_bank(false)) throw std::runtime_error("memory bank adapter: bank not available");
        return edit_image_;
    }
    void commit() { commit_edits(); }

private:
    Image edit_image_;
};

// Packs the low bits of value, in order, into the set bit positions of mask
// (ascending); extract_bits is the inverse.
uint8_t deposit_bits(uint8_t value, uint8_t mask);
uint8_t extract_bits(uint8_t stored, uint8_t mask);
