/*
 * Owns the program's picture registry and publishes it as g_picture_registry, a plain pointer that
 * is set last, after the drawings and built-in pictures are connected.
 */
#include "configurator/ui/picture_library.h"

#include "configurator/ui/builtin_drawings.h"
#include "configurator/ui/builtin_pictures.h"
#include "configurator/ui/embedded_pictures.h"

#include <memory>

namespace {
std::unique_ptr<picture_registry> installed;
}

picture_registry& install_picture_library(picture_library_services services)
{
    if (!services.load_embedded)
        services.load_embedded = [](int number, bool key_only) {
            shared_picture p;
            return load_embedded_picture(p, number, key_only);
        };
    // The old registry must go before the new one is built, because its destructor also resets
    // globals the new one uses.
    installed.reset();
    installed = std::make_unique<picture_registry>(std::move(services));
    installed->set_drawing_pictures([](std::uint32_t number, bool key_only) {
        shared_picture p;
        return get_builtin_drawing_picture(p, number, key_only);
    });
    register_builtin_pictures(*installed);
    g_picture_registry = installed.get();
    return *installed;
}

void uninstall_picture_library()
{
    installed.reset();
    g_picture_registry = nullptr;
}
