#pragma once
// The USB ids of the maker's interfaces in force in the server. They are read
// from the build settings shared with the configuration program
// (common/usb/usb_build_settings.h); tests set their own.

#include <memory>

#include "common/usb/usb_build_settings.h"

namespace server::usb {

using ::usb_ids::load_usb_build_settings;
using ::usb_ids::usb_build_settings;
using ::usb_ids::usb_settings_key;

// The settings in force; replaced as a whole, so readers keep the copy they took.
std::shared_ptr<const usb_build_settings> current_usb_settings();
void set_usb_settings(usb_build_settings settings);

}  // namespace server::usb
