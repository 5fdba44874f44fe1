#pragma once
// Registers the DALI-1 sensor and input pages (the QV sensors' page kind 15
// with its sub-pages, the push-button couplers' page kind 14); called once
// at start-up.
void install_sensor_input_pages();
