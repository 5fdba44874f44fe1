/*
 * Reads and writes the operating mode and the per-channel parameter tables of a three-channel
 * 0-10V DALI device. Both directions take the mode first, if the device has that feature, and then
 * go through the channels in order. A read carries on past a failed part and marks in the settings
 * what is valid, while a write stops at the first failure. What the device accepted is copied into
 * its held settings along the way.
 */
#include "configurator/io/gear/three_channel_0_10v_io.h"

#include "configurator/adapters/adapter_services.h"
#include "configurator/bus/bus_interface.h"
#include "configurator/io/control/korrel_io.h"
#include "configurator/model/dali_device.h"
#include "configurator/sending/device_send.h"

using settings_t = _3x0_10v_DALI_DeviceSettings;

namespace {

constexpr uint8_t query_parameter_byte = 0xE2, store_parameter_byte = 0xE1;
constexpr int minimum_level_feature = 84, operating_mode_feature = 85;

bool has(const CDALIDevice& d, int f) { return device_supports_feature(&d, f); }


}  // namespace

// Here a is the fixed part and b + 2 the frames of one channel; 23 more are added until the
// identification has been read. With three channels, neither feature and no identification that is
// 5 + 3 * 9 + 23 = 55.
int _3x0_10VDALI_IO::get_read_frame_count(const CDALIDevice& device)
{
    int a = 5, b = 7;
    if (has(device, minimum_level_feature)) {
        b = 8;
        if (has(device, operating_mode_feature)) {
            a = 6;
            b = 11;
        }
    }
    return a + get_3x0_10v_channel_count(device) * (b + 2) + (device.ident_read ? 0 : 23);
}

io_results_t _3x0_10VDALI_IO::read_device(CDALIDevice& device)
{
    // Shares ownership for the whole read, so s stays valid even if device.settings is replaced
    // while frames are being sent.
    const std::shared_ptr<BaseDeviceSettings> keep = device.settings;
    auto* s = dynamic_cast<settings_t*>(keep.get());
    if (!s) return io_wrong_settings;
    bool answered = false, failed = false;
    // The flags are only ever set. Both set gives io_partial, failures alone give
    // io_not_supported: one unread channel after an answered firmware query makes the read
    // partial.
    const auto mark = [&](bool ok) { (ok ? answered : failed) = true; };

    mark(read_korrel_firmware_version(device));
    if (has(device, operating_mode_feature) && device.short_address < 64) {
        // Stays -1 when the send throws a DCException, so an error and a missing answer take the
        // same path below.
        int answer = -1;
        try {
            answer = device.send_frame(korrel_own_frame(query_parameter_byte, std::nullopt, false));
        } catch (const DALIOperationAborted&) {
            // An abort has to end the whole read and must not count as one unanswered query.
            throw;
        } catch (const DCException&) {
        }
        if (answer >= 0 && answer <= 255) {
            s->operating_mode = static_cast<uint8_t>(answer);
            s->validity.set(settings_t::mode_bit);
        } else {
            s->validity.reset(settings_t::mode_bit);
        }
        mark(answer >= 0 && answer <= 255);
    }
    for (int i = 0; i < get_3x0_10v_channel_count(device); ++i) {
        const bool ok = read_korrel_parameter_table(device, s->get_channel_table(static_cast<unsigned>(i)), 0, -1);
        // The channel index doubles as its validity bit; resetting it keeps values of an earlier
        // read from passing as current.
        if (ok) s->validity.set(static_cast<size_t>(i));
        else s->validity.reset(static_cast<size_t>(i));
        mark(ok);
    }
    if (!answered) return io_not_supported;
    return failed ? io_partial : io_success;
}

io_results_t _3x0_10VDALI_IO::write_device(CDALIDevice& device, BaseDeviceSettings& settings)
{
    auto* s = dynamic_cast<settings_t*>(&settings);
    if (!s) return io_wrong_settings;
    auto* held = dynamic_cast<settings_t*>(device.settings.get());
    // When the caller passes the device's own settings there is nothing to copy back.
    if (held == s) held = nullptr;
    const std::shared_ptr<BaseDeviceSettings> keep = device.settings;
    try {
        // Every value the settings hold goes out, also when it still says
        // what was read: the device may have been reset or changed since.
        // An operating mode never read is not sent: 0 is no mode of the device.
        if (has(device, operating_mode_feature) && s->validity.test(settings_t::mode_bit)) {
            // DALI short addresses end at 63. The read skips the mode for such a device, but a
            // write must not report success for a value it did not send.
            if (device.short_address >= 64) return io_command_failed;
            dali25_bit_frame f = korrel_own_frame(store_parameter_byte, s->operating_mode, false);
            f.send_twice = 1;
            const int r = device.send_frame(f);
            if (r != -1 && r != -2 && !(r >= 0 && r <= 255)) return io_command_failed;
            // Recorded at once, so a channel failing later does not lose the mode the device
            // already took.
            if (held) {
                held->operating_mode = s->operating_mode;
                held->validity.set(settings_t::mode_bit);
            }
        }
        for (int i = 0; i < get_3x0_10v_channel_count(device); ++i) {
            const KorrelParameterTable& wanted = s->get_channel_table(static_cast<unsigned>(i));
            // Channels written before the failing one stay written and recorded; nothing is rolled
            // back.
            if (!write_korrel_parameter_table(device, wanted, 0, -1)) return io_command_failed;
            if (held)
                for (size_t c = 0; c < wanted.cells.size(); ++c)
                    if (wanted.cells[c].has_value())
                        held->get_channel_table(static_cast<unsigned>(i)).cells[c] = wanted.cells[c];
        }
    } catch (const DALIOperationAborted&) {
        throw;
    } catch (const std::exception&) {
        return io_device_missing;
    }
    return io_success;
}
