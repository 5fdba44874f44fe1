#pragma once
// A simulated push-button unit of the maker's extended (Korrel, 25-bit)
// frame scheme, device class byte 5, Korrel type 4: four buttons on one
// device. It takes part in the search and address programming of the base
// and in PHYSICAL SELECTION: while the installer holds a button down
// (`press`), the unit is the selected one, answers QUERY SHORT ADDRESS and
// takes PROGRAM SHORT ADDRESS. Asked with opcode 0xD5 it tells which button
// was pressed last (1..4).
//
// Record of SimKorrelPushButtons (after BaseSimulatedDevice): uint32 version 1 |
//   uint8 last pressed button (0: none yet).

#include <cstdint>

#include "configurator/simulation/sim_dali1_gear.h"

class SimKorrelPushButtons : public BaseSimulatedDevice {
    DALI_DECLARE_SERIAL(SimKorrelPushButtons)
public:
    static constexpr uint32_t archive_version = 1;
    static constexpr int32_t device_class_byte = 5;
    static constexpr uint8_t korrel_type = 4;
    static constexpr uint8_t button_count = 4;
    static constexpr uint8_t firmware_byte = 0x21;

    SimKorrelPushButtons();

    int process_frame(int message, uint32_t data, int flags, int address, int extra) override;
    void Serialize(platform::CArchive& ar) override;

    // The installer holds button b (1..4) down; release() lets it go.
    // Out-of-range buttons are ignored.
    void press(uint8_t button);
    void release() { held = false; }

    uint8_t last_button = 0;
    bool held = false;
    // PHYSICAL SELECTION was sent while the unit was initialising; ends
    // with TERMINATE.
    bool physical_mode = false;

private:
    // The selection special commands while in physical mode: the answer,
    // or -2; `taken` says whether the frame was one of them.
    int physical_selection_frame(int command, uint8_t data, bool& taken);
    int execute(int opcode);
};
