#pragma once
// The pages of the multi-controller, rotary, phase-dimmer and switch
// families (library configurator_pages_multi_controller), one folder each:
//
//   zr_nfc/        the ZR NFC input tabs and alternate configuration, the
//                  switch's orientation light
//   phase_dimmer/  the DALI-2 phase dimmer's parameters, broadcast,
//                  calibration and operating mode
//   rot_nfc_button/ the rotary NFC button's standard configurations
//   power_supply/  the DALI-2 bus power supply's statistics and commands

// Registers every page and panel of these families; called once at start-up.
void install_multi_controller_pages();
