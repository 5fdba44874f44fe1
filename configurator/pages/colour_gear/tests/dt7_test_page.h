#pragma once
// The switching gear's page with the catalogue's answers and the question
// on leaving a tab given by the test: the catalogue holds no product with
// the maker's extension or SYSTEM FAILURE LEVEL.

#include "configurator/pages/colour_gear/dt7/dt7_page.h"
#include "configurator/ui/controls.h"
#include "configurator/ui/message_boxes.h"

struct dt7_test_page : DALI_DT7MainPage {
    dt7_steps::device_features features{true, true, false};
    int answer = IDYES;
    int asked = 0;
    dt7_steps::device_features device_features() const override { return features; }
    int ask_save_changes() override
    {
        ++asked;
        return answer;
    }
    using DALI_DT7MainPage::scene_level;
    using DALI_DT7MainPage::partial_;
};
