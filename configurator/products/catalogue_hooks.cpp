/*
 * Each accessor hands out one function-local static, created empty on first call and shared
 * afterwards.
 */
#include "configurator/products/catalogue_hooks.h"

default_configuration_services& default_configuration_hooks()
{
    static default_configuration_services services;
    return services;
}

rotary_mode_services& rotary_mode_hooks()
{
    static rotary_mode_services services;
    return services;
}
