#pragma once
// What the clock panels share of the clock's settings: the settings class
// they edit, the cells of its work and common banks, and the lookups of the
// edit copy and of the common bank's number. Private to the clock panels.

#include <QString>

#include <cstdint>
#include <optional>
#include <string_view>

#include "configurator/adapters/memory_bank_adapter.h"
#include "configurator/adapters/typed_banks.h"
#include "configurator/io/control/rtc_gear_io.h"
#include "configurator/io/control/rtc_gear_settings.h"
#include "configurator/pages/framework/page_base.h"
#include "configurator/pages/framework/panels.h"

namespace clock_panel_detail {

inline constexpr std::string_view rtc_class = "DALIRTC_DeviceSettings_2";
using bank_edit = typed_memory_bank_adapter<DALI2MemoryBank>;
// The scheduler bank's edits: the same change-tracking adapter over the
// scheduler bank's own image class.
using scheduler_edit = typed_memory_bank_adapter<DALIRTC_SchedulerBank>;

inline constexpr uint8_t daylight_saving_cell = 22;
inline constexpr uint8_t utc_offset_cell = 23;
inline constexpr uint8_t latitude_cell = 12;
inline constexpr uint8_t longitude_cell = 16;
inline constexpr int sun_feature = rtc_gear::common_bank_feature;  // 47: sunrise and sunset, the common bank
inline constexpr int clock_tick_ms = 1000;

inline QString text_of(int id, const wchar_t* fallback) { return QString::fromStdWString(page_text(id, fallback)); }

inline DALIRTC_DeviceSettings_2* rtc_settings_of(const DeviceSubpageInterface& panel)
{
    return dynamic_cast<DALIRTC_DeviceSettings_2*>(panel.get_device_settings());
}

// The common bank's number: work-bank cell 29, when the work bank has it.
inline std::optional<uint8_t> common_bank_number(DALIRTC_DeviceSettings_2* settings)
{
    bank_edit work(rtc_gear::work_bank, settings, rtc_class);
    const base_memory_bank* b = work.is_valid() ? work.get_edit_bank(false) : nullptr;
    if (!b || !b->cells[rtc_gear::common_bank_cell]) return std::nullopt;
    return b->cells[rtc_gear::common_bank_cell].value();
}

}  // namespace clock_panel_detail
