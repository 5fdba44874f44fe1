#pragma once
// The bus steps of the switching gear's page, one pair per tab, run on the
// page's worker with the bus's I/O token held. A read step writes the
// device's settings (and the device's cached gear values), clearing the
// validity bits it owns first, so that nothing of an earlier read counts as
// read again; a write step sends the values of the page's copy that the
// device's settings hold as read (values never read are left alone on the
// device), checks every send and stops at the first that fails, so that a
// write the device did not take is never shown as done.

#include <functional>
#include <string>

class CDALIDevice;
class DALIDT7_DeviceSettings;

namespace dt7_steps {

using progress_step = std::function<void()>;

// What the catalogue says the device has.
struct device_features {
    // The maker's banks 3 and 4 with the broadcast option (and its tab).
    bool maker_extension = false;
    // SYSTEM FAILURE LEVEL is read and written.
    bool system_failure = false;
    // The firmware keeps the system-failure level at MASK: a read that
    // finds another level stores 255 at once, and a write sends 255.
    bool masked_failure_level = false;
};

// QUERY FEATURES when the feature bits are not known yet, and the maker's
// capability word (bank 3 cells 7 and 8) when the device has the extension
// and it is not known yet.
void read_dt7_features(CDALIDevice& device, DALIDT7_DeviceSettings& s, const device_features& features);

// Groups, the sixteen scenes, MAX, MIN, POWER ON, the fades and (with the
// feature) SYSTEM FAILURE LEVEL. A scene or level that stays without answer
// ends the step; a missing MIN LEVEL does not. True when anything of these
// answered, or the thresholds or the maker's options are known from an
// earlier read; skipped names what did not answer.
bool read_gear_parameters(CDALIDevice& device, DALIDT7_DeviceSettings& s, const device_features& features,
                          const progress_step& step, std::wstring& skipped);
// The scenes, then MAX and MIN (gear whose feature bits offer the
// thresholds), POWER ON, fade time, fade rate and SYSTEM FAILURE LEVEL.
// Each frame goes out once; failed names the value the device did not take.
bool write_gear_parameters(CDALIDevice& device, const DALIDT7_DeviceSettings& values,
                           const DALIDT7_DeviceSettings& known, const device_features& features,
                           const progress_step& step, std::wstring& failed);

// The four thresholds (valid only when all four answered), then the switch
// status, gear type and error hold-off time, which do not decide the result.
bool read_thresholds(CDALIDevice& device, DALIDT7_DeviceSettings& s, const progress_step& step);
// The four thresholds, each a configuration command sent twice; nothing
// (and success) for gear whose feature bits do not offer them.
bool write_thresholds(CDALIDevice& device, const DALIDT7_DeviceSettings& values, const DALIDT7_DeviceSettings& known,
                      const progress_step& step);

// "Disable Broadcast for Arc Power and Config Commands", bank 4 cell 3
// bit 4: offered when the device has the extension, its capability word is
// known and has bit 4, and the option word was read.
bool broadcast_option_available(const DALIDT7_DeviceSettings& known, const device_features& features);
// Bank 4 cells 3 and 4; fails without touching the bus while the
// capability word is not known.
bool read_maker_options(CDALIDevice& device, DALIDT7_DeviceSettings& s, const progress_step& step);
// Bank 4 cell 3 alone, with the bank unlocked before and locked after;
// nothing (and success) when the option is not offered.
bool write_maker_options(CDALIDevice& device, const DALIDT7_DeviceSettings& values,
                         const DALIDT7_DeviceSettings& known, const device_features& features);

}  // namespace dt7_steps
