// A device settings file ("*.xds") imported into a device of one family:
// the first byte picks the family, the rest is the file. An import that is
// refused must leave the device's settings, groups and scenes as they were.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>

#include <pugixml.hpp>

#include "configurator/model/settings_import_device.h"
#include "fuzz/fuzz_support.h"
#include "fuzz/quiet_log.h"
#include "fuzz/settings_families.h"

namespace {

std::string settings_text(const CDALIDevice& device)
{
    pugi::xml_document doc;
    pugi::xml_node root = doc.append_child("device");
    device.write_xml(root);
    std::ostringstream out;
    doc.save(out);
    return out.str();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    if (fuzz::settings_families().empty()) std::abort();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1) return 0;
    const auto& families = fuzz::settings_families();
    const fuzz::settings_family& family = families[data[0] % families.size()];
    const auto device = fuzz::family_device(family);
    if (!device->settings) return 0;
    const std::string before = settings_text(*device);
    const fuzz::memory_file file(data + 1, size - 1);
    bool imported = false;
    {
        const settings_import_scope importing(device);
        imported = device->import_xml(file.path().wstring().c_str());
    }
    if (!imported && settings_text(*device) != before) {
        std::fprintf(stderr, "%s: a refused import changed the device's settings\n", family.class_name.c_str());
        std::abort();
    }
    return 0;
}
