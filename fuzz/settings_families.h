#pragma once
// The settings classes of the device families below the pages (or, with
// FUZZ_PAGE_SETTINGS, those the pages register), each with a device kind that
// gets it, for the settings XML targets and their seed writer.

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "configurator/io/control/control_io_services.h"
#include "configurator/io/gear/dt_extension_io.h"
#include "configurator/model/dali_device.h"
#include "configurator/model/device_persistence.h"
#include "configurator/settings/settings_archive_classes.h"
#include "configurator/settings/settings_factory.h"
#include "platform/archive/archive_object.h"

#ifdef FUZZ_PAGE_SETTINGS
#include "configurator/pages/bt40_touch/bt40_settings.h"
#include "configurator/pages/colour_gear/rgb_settings.h"
#include "configurator/pages/colour_gear/tunable_white/cwww_settings.h"
#include "configurator/pages/controllers/circadian/circadian_settings.h"
#include "configurator/pages/multi_device/multichannel_dimmer_settings.h"
#include "configurator/pages/zephal/zephal_receiver_settings.h"
#endif

namespace fuzz {

struct settings_family {
    std::string class_name;
    int device_class;
    int type;
    int firmware;
    // The class is the one a multi-channel composite's parts share: the
    // device is made a composite (a multi-channel type with a known
    // firmware of 3.0 or later).
    bool multichannel_part = false;
};

// Registers the classes as the program does at start-up and lists one
// device kind per registered class, in the factory's order.
inline const std::vector<settings_family>& settings_families()
{
    static const std::vector<settings_family> families = [] {
        platform::archive_class_registry& archive = platform::archive_classes();
        register_model_archive_classes(archive);
        register_settings_archive_classes(archive);
        register_settings_classes(settings_classes());
        install_gear_io_services();
        install_control_device_io(archive);
        persistence_hooks().create_settings = [](const CDALIDevice& device) { return create_device_settings(device); };
#ifdef FUZZ_PAGE_SETTINGS
        // Only the classes the pages register: the others are the settings
        // target's.
        std::vector<std::string> below;
        for (const std::string& name : settings_factory_class_names())
            if (settings_classes().has(name)) below.push_back(name);
        register_bt40_settings(settings_classes(), archive);
        register_rgb_settings(settings_classes(), archive);
        register_cwww_settings(settings_classes(), archive);
        register_circadian_settings(settings_classes(), archive);
        register_multichannel_dimmer_settings(settings_classes(), archive);
        register_zephal_receiver_settings();
#endif
        std::vector<settings_family> found;
        for (const std::string& name : settings_factory_class_names()) {
            if (!settings_classes().has(name)) continue;  // a class of the pages
#ifdef FUZZ_PAGE_SETTINGS
            if (std::find(below.begin(), below.end(), name) != below.end()) continue;
#endif
            bool placed = false;
            for (const int device_class : {0, 4, 5, 6, 257})
                for (int type = 0; type < 512 && !placed; ++type)
                    for (const int firmware : {0, 0x400})
                        if (!placed && device_settings_class_name(device_class, type, firmware, false) == name) {
                            found.push_back({name, device_class, type, firmware});
                            placed = true;
                        }
            // The class the parts of a composite share is found only for one.
            for (int type = 0; type < 512 && !placed; ++type) {
                CDALIDevice probe(type, uint8_t(3), 0);
                probe.firmware = 0x300;
                probe.set_valid(device_valid::firmware);
                if (probe.is_multichannel_composite() && device_settings_class_name(probe) == name) {
                    found.push_back({name, 0, type, 0x300, true});
                    placed = true;
                }
            }
        }
        return found;
    }();
    return families;
}

// A device of the family with its default settings.
inline std::shared_ptr<CDALIDevice> family_device(const settings_family& family)
{
    auto device = std::make_shared<CDALIDevice>(family.type, uint8_t(3), family.device_class);
    device->firmware = family.firmware;
    if (family.multichannel_part) device->set_valid(device_valid::firmware);
    device->settings = create_device_settings_shared(device);
    return device;
}

}  // namespace fuzz
