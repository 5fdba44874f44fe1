#pragma once
// What the catalogue's twin tests share: the settings classes and catalogue
// services as the program installs them, and the simulated families joined
// to the offline builders as the program joins them.

#include <gtest/gtest.h>

#include "configurator/catalogue/catalogue_services.h"
#include "configurator/catalogue/offline_builders.h"
#include "configurator/settings/settings_factory.h"
#include "configurator/simulation/sim_families.h"

class twin_fixture : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        register_settings_classes(settings_classes());
        install_catalogue_services();
    }
    void SetUp() override
    {
        reset_offline_identification_counter();
        register_simulated_families([](const simulated_twin_request& r) {
            return make_simulated_family(r.class_name, r.parameter, r.identification, r.firmware);
        });
    }
    void TearDown() override { register_simulated_families({}); }
};
