#pragma once
// What the device tree's item commands do on the model and the bus, apart
// from the widget: resets, address deletion, group membership writes,
// settings export and import, and the frames of localize. Every command
// that sends holds the bus's I/O token for its whole sequence, checks the
// bus results it depends on, and never reaches a device without a short
// address through a broadcast.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "configurator/bus/io_operation_lock.h"
#include "configurator/model/base_device_settings.h"
#include "configurator/model/frames.h"

class BaseDALIBusInterface;
class CDALIDevice;
class CDALINetwork;

// What the tree's commands ask of libraries not in the program yet; every
// slot may stay empty, and the command that needs it is then not offered.
struct tree_command_services {
    // The device catalogue: whether the device's settings offer a return to
    // the delivery state, and that return (true when the device took it).
    std::function<bool(const CDALIDevice&)> can_restore_delivery_state;
    std::function<bool(CDALIDevice&)> restore_delivery_state;
    // The control-device I/O: brings the filters of a master bridge in line
    // with the bridges behind it (true on success). Runs inside the bus's
    // token and a device session.
    std::function<bool(CDALIDevice&)> update_master_bridge_filters;
    // The page shown for the device holds changes not written yet (the
    // settings export refuses then). Unset: no page holds any.
    std::function<bool(const CDALIDevice&)> page_has_unsaved_changes;
};
tree_command_services& tree_command_hooks();

// The bus's I/O token for one direct command: tried every 10 ms for up to
// the given time; released at the end of its scope.
class bus_token : public io_operation_lock {
public:
    bus_token(std::shared_ptr<BaseDALIBusInterface> bus, const std::string& name,
              std::chrono::milliseconds patience = std::chrono::milliseconds(1000))
        : io_operation_lock(std::move(bus), name, io_token_wait{patience})
    {
    }
    bool held() const { return acquired(); }
    // The name of the operation that holds the token when it was refused.
    const std::string& holder() const { return holder_name(); }
};

enum class command_result {
    done,
    no_device,         // the device or its network is gone, or has no bus
    no_short_address,  // refused: the device cannot be reached on its own
    busy,              // another operation holds the bus's token
    bus_failed,        // the device did not confirm (the model follows the bus)
    not_supported,     // the device's class has no such command
};

struct command_outcome {
    command_result result = command_result::done;
    std::string holder;  // with busy: the operation that holds the token
    bool ok() const { return result == command_result::done; }
};

// True when the device has a short address (0..63) that reaches it alone.
bool has_short_address(const CDALIDevice& device);
// The group mask as the tree knows it: the settings' mask when they report
// one, else the device's own group word.
uint32_t device_group_mask(const CDALIDevice& device);

// RESET to the device (gear: command 32; control devices: instruction 16).
command_outcome reset_device(CDALIDevice& device);
// Deletes the device's short address on the bus (gear and control devices),
// checked; the model's address becomes 255 on success.
command_outcome delete_device_address(CDALIDevice& device);
// Writes the group mask to the device, checked by reading it back; the
// model (the device's group word and its settings' groups) takes what the
// device holds afterwards, also on failure when it could be read.
command_outcome write_device_group_mask(CDALIDevice& device, uint32_t mask);
command_outcome add_device_to_group(CDALIDevice& device, int group);
command_outcome remove_device_from_group(CDALIDevice& device, int group);

// The master bridge's filters, inside the token "update master bridge
// filters" and a device session; not_supported without the I/O library.
command_outcome sync_master_bridge_filters(CDALIDevice& device);

// Settings files ("*.xds"): the export reports its failure; the import
// refuses files above the size limit before reading them, and leaves the
// device's settings, groups and scenes untouched when it fails.
inline constexpr std::uintmax_t settings_file_limit = 4 * 1024 * 1024;
bool export_device_settings_file(const CDALIDevice& device, const std::filesystem::path& path);
enum class import_result { done, unreadable, too_large, refused, cancelled };
import_result import_device_settings_file(CDALIDevice& device, const std::filesystem::path& path);
// The import command once the file is chosen: the device is the process-wide
// import target (settings_import_device) while its settings list their
// parameter sections, while the user chooses among them and while the file
// is read; no choice (cancelled) reads nothing. The target is cleared on
// every way out.
using section_chooser =
    std::function<std::optional<std::vector<parameter_section>>(const std::vector<parameter_section>&)>;
import_result import_device_settings(CDALIDevice& device, const std::filesystem::path& path,
                                     const section_chooser& choose_sections);
// A node's settings are exported only when it has them and they are complete.
bool export_node_settings_allowed(const CDALIDevice& node);

// The frames of localize.
namespace localize_frames {
dali16_bit_frame recall_max(uint8_t address_byte);
dali16_bit_frame off(uint8_t address_byte);
dali16_bit_frame recall_min(uint8_t address_byte);
// IDENTIFY DEVICE, a configuration instruction: sent twice.
dali24_bit_frame identify(uint8_t address_byte);
dali24_bit_frame terminate();
// Korrel identification: start (69) and stop (70) to a class and address byte.
dali25_bit_frame korrel_start(uint8_t class_byte, uint8_t address_byte);
dali25_bit_frame korrel_stop(uint8_t class_byte, uint8_t address_byte);
// The class byte a Korrel device identifies under: types 5..7 answer as class 4.
uint8_t korrel_class_byte(const CDALIDevice& device);
inline uint8_t korrel_address(uint8_t short_address) { return static_cast<uint8_t>(2 * short_address); }
inline constexpr uint8_t korrel_broadcast = 254;
// 16-bit address bytes (command form).
inline uint8_t device_address(uint8_t short_address) { return static_cast<uint8_t>(2 * short_address + 1); }
inline uint8_t group_address(int group) { return static_cast<uint8_t>(0x81 + 2 * group); }
inline constexpr uint8_t broadcast = 0xFF;
}  // namespace localize_frames
