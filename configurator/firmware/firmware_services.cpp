/*
 * Connects the firmware update to the rest of the program at start-up. One function makes the
 * dialog's environment hook return the default environment extended by the profile's switches and
 * the interface callbacks, then reads and installs the firmware values file. The other gives the
 * simulated devices the same variant, target and cipher data the updater uses, so both sides of a
 * simulated update agree on ranges, codes and entry handshake.
 */
#include "configurator/firmware/firmware_services.h"

#include "common/crypto/firmware_secrets.h"
#include "configurator/bus_io/bus_io.h"
#include "configurator/firmware/bootloader_target.h"
#include "configurator/firmware/firmware_download_model.h"
#include "configurator/model/dali_network.h"
#include "configurator/settings/bus_settings.h"
#include "configurator/simulation/sim_device.h"
#include "common/crypto/ciphers.h"
#include "platform/logging/logger.h"

bool install_firmware_services(const updater_switches& switches, const std::filesystem::path& path)
{
    // Installed before the file is looked for, so the switches and callbacks apply even when this
    // function returns false. The switches are captured by value, and each call builds a fresh
    // environment.
    firmware_dialog_hooks().make_environment = [switches] {
        updater_environment env = default_updater_environment();
        env.switches = switches;
        env.interface_identity = [](CDALINetwork& network) -> std::optional<std::pair<std::wstring, int>> {
            const auto* settings = dynamic_cast<const DALIBusSettings*>(network.settings.get());
            // Networks whose settings are of another class have no interface identity to report.
            if (!settings) return std::nullopt;
            return std::pair{settings->interface_name, static_cast<int>(settings->interface_model)};
        };
        env.reread_interface = [](CDALINetwork& network) { DALIBusIO().read_device(network); };
        return env;
    };
    for (const std::string& s : active_expert_switches(switches)) logging::warning("firmware update: expert switch {}", s);

    // An empty path selects the default location; a given path is used as it is, with no fallback
    // to the default.
    const std::filesystem::path file = path.empty() ? default_firmware_secrets_path() : path;
    std::error_code ec;
    if (!std::filesystem::exists(file, ec)) {
        logging::warning("firmware values file {} missing: firmware updates that need its values are refused",
                         file.string());
        return false;
    }
    const auto perms = std::filesystem::status(file, ec).permissions();
    // The mask covers the read, write and execute bits of group and others: mode 0640 triggers the
    // warning, 0600 does not. It is only a warning and loading goes on.
    if (!ec && (perms & (std::filesystem::perms::group_all | std::filesystem::perms::others_all)) !=
                   std::filesystem::perms::none)
        logging::warning("firmware values file {} is readable by other users", file.string());
    // Loaded into a local object first, so a file that fails to load leaves the installed values
    // untouched.
    firmware_secrets secrets;
    const secrets_load_result r = load_firmware_secrets(file, secrets);
    if (!r.ok) {
        logging::error("firmware values file {}: {}", file.string(), r.problem);
        return false;
    }
    install_firmware_secrets(std::move(secrets));
    logging::info("firmware values read from {}", file.string());
    return true;
}

void install_firmware_simulation_hooks()
{
    simulation_services& hooks = simulation_hooks();
    hooks.handshake_bank = [](uint8_t variant) -> std::optional<uint8_t> {
        // An unknown variant gives nullopt rather than bank 0, which would look like a real bank.
        const bootloader_variant v = find_bootloader_variant(variant);
        if (!v.present) return std::nullopt;
        return v.bank;
    };
    // The entry writes the complement of the type byte at the type byte's
    // offset of the handshake bank.
    hooks.entry_code = [](uint8_t entry_offset) -> std::optional<uint8_t> { return static_cast<uint8_t>(~entry_offset); };
    // The same value enter_bootloader sets as operating mode before the handshake; the two have to
    // change together.
    hooks.bootloader_operating_mode = []() -> std::optional<uint8_t> { return uint8_t{0xC5}; };
    // A simulated device's bootloader behaves as the loader's row of its
    // kind says, so that the updater finds in the twin what it expects of
    // the real device.
    hooks.find_bootloader_descriptor = [](uint16_t identification) -> std::optional<bootloader_descriptor> {
        // The interfaces' and gateways' own loaders are no bus device's.
        switch (identification) {
        case 0:
        case target_kind::gateway:
        case target_kind::dali2_usb:
        case target_kind::usb_hid:
        case target_kind::interface_bootloader:
        case target_kind::interface_bootloader_2: return std::nullopt;
        default: break;
        }
        std::optional<bootloader_target> t = find_bootloader_target(identification);
        if (!t) return std::nullopt;
        // A bootloader of the variant table takes its range and code byte
        // from its variant, as the updater does.
        if (t->variant >= 1 && t->variant <= 23)
            if (const bootloader_variant v = find_bootloader_variant(t->variant); v.present) {
                t->start = v.start;
                t->end = v.end;
                t->code_byte = variant_code_byte(t->variant).value_or(t->code_byte);
                t->type_index = t->end - 6;
            }
        bootloader_descriptor d;
        d.identification = identification;
        d.entry_word = t->type_word;
        d.presence_id = t->code_byte;
        d.frame_class = t->class_byte;
        d.image_start = t->start;
        d.image_end = t->end;
        d.loader_offset = t->type_index;
        d.loader_format = t->image_kind;
        d.block_size = t->page_size;
        d.loader_flag_a = t->verify_erase != 0;
        d.loader_flag_b = t->invert_page_index != 0;
        d.bootloader_mode = t->protocol_mode;
        d.loader_flag_c = t->check_type != 0;
        d.kind = t->variant;
        return d;
    };
    hooks.decipher_image_blocks = [](std::vector<uint8_t>& image, uint32_t start, uint32_t end, uint32_t block) {
        // end is exclusive here while decrypt_image_range takes the last address, hence end - 1.
        // The test refuses empty ranges, which would wrap for end 0, and ranges beyond the image.
        if (end <= start || end > image.size()) return false;
        // Pages the updater never sent stay erased and are not deciphered.
        return decrypt_image_range(image.data(), image.size(), start, end - 1, block, image_cipher::xtea, true);
    };
}
