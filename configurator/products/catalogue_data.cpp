#include "configurator/products/catalogue_data.h"

#include <array>
#include <utility>

namespace {

using namespace catalogue_article;

constexpr feature_row features[] = {
    // LED dimmers: feature 2 from 4.1.0.
    {2, 359, -1, nullptr, 0, cv(4, 1, 0), 0},
    {2, 363, -1, nullptr, 0, cv(4, 1, 0), 0},
    {2, 364, -1, nullptr, 0, cv(4, 1, 0), 0},
    {2, 365, -1, nullptr, 0, cv(4, 1, 0), 0},
    {2, 385, -1, nullptr, 0, cv(4, 1, 0), 0},
    {2, 386, -1, nullptr, 0, cv(4, 1, 0), 0},
    {2, 387, -1, nullptr, 0, cv(4, 1, 0), 0},
    {3, 359, -1, nullptr, 0, cv(4, 1, 0), 0},
    {4, 359, -1, nullptr, 0, cv(4, 1, 0), 0},
    {1, 360, -1, nullptr, 0, cv(5, 0, 0), 0},
    // The output mode (bank 2 location 14) of the three- and four-channel
    // dimmers, from the same firmware on.
    {1, 361, -1, nullptr, 0, cv(5, 0, 0), 0},
    {1, 362, -1, nullptr, 0, cv(5, 0, 0), 0},
    {1, 369, -1, nullptr, 0, cv(5, 0, 0), 0},
    {1, 370, -1, nullptr, 0, cv(5, 0, 0), 0},
    {1, 371, -1, nullptr, 0, cv(5, 0, 0), 0},
    {1, 372, -1, nullptr, 0, cv(5, 0, 0), 0},
    {1, 373, -1, nullptr, 0, cv(5, 0, 0), 0},
    {1, 374, -1, nullptr, 0, cv(5, 0, 0), 0},
    {1, 375, -1, nullptr, 0, cv(5, 0, 0), 0},
    {6, 360, -1, nullptr, 0, cv(5, 1, 0), 0},
    // Extended scenes (bank 10): the four-channel and the two-channel
    // drivers from 5.3, whose bank 0 names bank 10 from then on.
    {9, 375, -1, nullptr, 0, cv(5, 3, 0), 0},
    {9, 360, -1, nullptr, 0, cv(5, 3, 0), 0},
    // Korrel sensors: feature 12, the article rows ahead of the general rows.
    {12, 5, K(6), nullptr, 0, 0, 0},
    {12, 5, K(5), nullptr, 0, cv(4, 13, 12), 0},
    {12, 5, K(1), "-HS", 0, 0, 0},
    {12, 5, K(1), "-HS100", 0, 0, 0},
    {12, 5, K(1), "-HS140", 0, 0, 0},
    {12, 5, K(1), "-HS700", 0, 0, 0},
    {12, 5, K(9), "-IP65", 0, cv(4, 13, 12), 0},
    {12, 5, K(10), "", 0, cv(4, 13, 12), 0},
    {12, 5, -1, nullptr, 0, cv(3, 15, 0), 0},
    {12, 6, -1, nullptr, 0, cv(3, 15, 0), 0},
    {12, 7, -1, nullptr, 0, cv(3, 15, 0), 0},
    {14, 5, -1, nullptr, 0, cv(4, 0, 0), 0},
    {23, 5, -1, nullptr, 0, cv(4, 0, 0), 0},
    {26, 5, -1, nullptr, 0, cv(4, 0, 0), 0},
    {27, 5, -1, nullptr, 0, cv(4, 0, 0), 0},
    {70, 5, -1, nullptr, 0, cv(3, 0, 0), 0},
    // Rotary generations.
    {34, 384, -1, nullptr, 0, cv(2, 0, 0), 0},
    {35, 384, -1, nullptr, 0, cv(3, 0, 0), 0},
    {37, 384, -1, nullptr, 0, cv(4, 0, 0), 0},
    {38, 408, -1, nullptr, 0, 0, 0},
    {39, 408, -1, nullptr, 0, cv(2, 1, 0), 0},
    {40, 473, -1, nullptr, 0, cv(1, 1, 0), 0},
    // QVSwitch sensor by firmware 5.0 build.
    {114, 426, -1, nullptr, 0, cv(5, 0, 51), 0},
    {115, 426, -1, nullptr, 0, cv(5, 0, 56), 0},
    {116, 426, -1, nullptr, 0, cv(5, 0, 56), 0},
    {117, 426, -1, nullptr, 0, cv(5, 0, 58), 0},
    {118, 426, -1, nullptr, 0, cv(5, 0, 57), 0},
    {119, 426, -1, nullptr, 0, cv(5, 0, 59), 0},
    {120, 426, -1, nullptr, 0, cv(5, 0, 59), 0},
    // DALI real-time clock: time zone and UTC offset from 1.3.0, 28 scheduler
    // entries from 2.0.0, sunrise and sunset with the common bank from 2.3.2.
    {44, 328, -1, nullptr, 0, cv(1, 3, 0), 0},
    {45, 328, -1, nullptr, 0, cv(1, 3, 0), 0},
    {46, 328, -1, nullptr, 0, cv(2, 0, 0), 0},
    {47, 328, -1, nullptr, 0, cv(2, 3, 2), 0},
    // Four-input module name text, touch panel's 17th button and LED bank.
    {92, 376, -1, nullptr, 0, cv(2, 0, 0), 0},
    {104, 413, -1, nullptr, 0, cv(1, 1, 0), 0},
    {105, 413, -1, nullptr, 0, cv(1, 2, 0), 0},
    {126, 431, -1, nullptr, 0, cv(1, 1, 0), 0},
    {128, 434, -1, nullptr, 0, cv(1, 1, 0), 0},
    {129, 434, -1, nullptr, 0, cv(1, 2, 0), 0},
    {135, 443, -1, nullptr, 0, cv(1, 0, 0), 0},
    // Expander mini: hardware codes.
    {137, 440, -1, nullptr, 112, 0, 0},
    {138, 440, -1, nullptr, 117, cv(1, 0, 25), 0},
    {139, 440, -1, nullptr, 119, cv(1, 0, 26), 0},
    {145, 461, -1, nullptr, 0, cv(1, 1, 0), 0},
    {150, 485, -1, nullptr, 0, 0, cv(5, 0, 30)},
    {153, 476, -1, nullptr, 0, cv(1, 1, 0), 0},
    // The rows below give every page and panel that asks for a feature a
    // family of the catalogue that has it (our own values, as the articles).
    // DALI-2 relay modules: power-up delay, time-delayed switching (bank 4)
    // and the line frequency at bank 2 cell 22.
    {133, 443, -1, nullptr, 0, 0, 0},
    {133, 455, -1, nullptr, 0, 0, 0},
    {134, 443, -1, nullptr, 0, 0, 0},
    {134, 455, -1, nullptr, 0, 0, 0},
    {136, 443, -1, nullptr, 0, 0, 0},
    {136, 455, -1, nullptr, 0, 0, 0},
    // Relay and analogue module 485: the line frequency at bank 2 cell 32
    // and the range maximum at cells 17..18.
    {151, 485, -1, nullptr, 0, 0, 0},
    {152, 485, -1, nullptr, 0, 0, 0},
    // TP2 touch panels: the buttons' power-up actions.
    {110, 413, -1, nullptr, 0, 0, 0},
    {110, 468, -1, nullptr, 0, 0, 0},
    // DT6 dim-to-warm gear: the table, the further settings and the
    // system-failure box. The further settings (bank 2 cells 8 to 11) come
    // with firmware 2.0: the 1.1 gear ends its bank 2 at cell 7 and answers
    // neither a read nor a write of them.
    {96, 415, -1, nullptr, 0, 0, 0},
    {97, 415, -1, nullptr, 0, cv(2, 0, 0), 0},
    {98, 415, -1, nullptr, 0, 0, 0},
    // DT7 switching gear: the maker's extension tab and the system-failure
    // level.
    {131, 291, -1, nullptr, 0, 0, 0},
    {131, 292, -1, nullptr, 0, 0, 0},
    {131, 320, -1, nullptr, 0, 0, 0},
    {131, 321, -1, nullptr, 0, 0, 0},
    {131, 322, -1, nullptr, 0, 0, 0},
    {131, 333, -1, nullptr, 0, 0, 0},
    {131, 334, -1, nullptr, 0, 0, 0},
    {132, 291, -1, nullptr, 0, 0, 0},
    {132, 292, -1, nullptr, 0, 0, 0},
    {132, 320, -1, nullptr, 0, 0, 0},
    {132, 321, -1, nullptr, 0, 0, 0},
    {132, 322, -1, nullptr, 0, 0, 0},
    {132, 333, -1, nullptr, 0, 0, 0},
    {132, 334, -1, nullptr, 0, 0, 0},
    // DT5 converters with the maker's extensions (custom range, calibration,
    // inverted PWM).
    {147, 275, -1, nullptr, 0, 0, 0},
    {147, 301, -1, nullptr, 0, 0, 0},
    {147, 324, -1, nullptr, 0, 0, 0},
    {147, 439, -1, nullptr, 0, 0, 0},
    {147, 483, -1, nullptr, 0, 0, 0},
    {147, 485, -1, nullptr, 0, 0, 0},
    // ZR NFC controllers: the start option of function 10, the macro options
    // and the advanced power-up of an input; the multi-input coupler also has
    // analogue inputs. The push-button and four-input couplers keep the
    // simple power-up.
    {106, 383, -1, nullptr, 0, 0, 0},
    {106, 411, -1, nullptr, 0, 0, 0},
    {106, 433, -1, nullptr, 0, 0, 0},
    {106, 435, -1, nullptr, 0, 0, 0},
    {106, 456, -1, nullptr, 0, 0, 0},
    {106, 457, -1, nullptr, 0, 0, 0},
    {107, 411, -1, nullptr, 0, 0, 0},
    {113, 411, -1, nullptr, 0, 0, 0},
    {108, 383, -1, nullptr, 0, 0, 0},
    {108, 411, -1, nullptr, 0, 0, 0},
    {108, 433, -1, nullptr, 0, 0, 0},
    {108, 435, -1, nullptr, 0, 0, 0},
    {108, 456, -1, nullptr, 0, 0, 0},
    {108, 457, -1, nullptr, 0, 0, 0},
    {109, 383, -1, nullptr, 0, 0, 0},
    {109, 411, -1, nullptr, 0, 0, 0},
    {109, 433, -1, nullptr, 0, 0, 0},
    {109, 435, -1, nullptr, 0, 0, 0},
    {109, 456, -1, nullptr, 0, 0, 0},
    {109, 457, -1, nullptr, 0, 0, 0},
    {110, 411, -1, nullptr, 0, 0, 0},
    {110, 435, -1, nullptr, 0, 0, 0},
    {110, 456, -1, nullptr, 0, 0, 0},
    {110, 457, -1, nullptr, 0, 0, 0},
    {127, 383, -1, nullptr, 0, 0, 0},
    {127, 411, -1, nullptr, 0, 0, 0},
    {127, 433, -1, nullptr, 0, 0, 0},
    {127, 435, -1, nullptr, 0, 0, 0},
    {127, 456, -1, nullptr, 0, 0, 0},
    {127, 457, -1, nullptr, 0, 0, 0},
    // The DALI-2 rotary switch (rotary of type 408, its own article): the
    // switch generation with its settings in bank 3 and its operating modes.
    {34, 408, rotary_switch, nullptr, 0, 0, 0},
    {35, 408, rotary_switch, nullptr, 0, 0, 0},
    {36, 408, rotary_switch, nullptr, 0, 0, 0},
    // Rotary NFC units: the rotary panel of the newer generation.
    {41, 473, -1, nullptr, 0, 0, 0},
    // The VYR daylight controller (Korrel class 5, type 13): the general tab
    // and table 3's tail.
    {42, 13, -1, nullptr, 0, 0, 0},
    {43, 13, -1, nullptr, 0, 0, 0},
    // The three-channel 0-10 V converter (Korrel class 5, type 11): the 3 %
    // and the custom minimum conversion, the operating mode.
    {83, 11, -1, nullptr, 0, 0, 0},
    {84, 11, -1, nullptr, 0, 0, 0},
    {85, 11, -1, nullptr, 0, 0, 0},
    // The corridor modules (Korrel class 5, types 12 and 14): synchronisation,
    // power-up command and the extended hold time.
    {99, 12, -1, nullptr, 0, 0, 0},
    {99, 14, -1, nullptr, 0, 0, 0},
    {100, 12, -1, nullptr, 0, 0, 0},
    {100, 14, -1, nullptr, 0, 0, 0},
    {101, 12, -1, nullptr, 0, 0, 0},
    {101, 14, -1, nullptr, 0, 0, 0},
    // The expander pro: primary failure mode, last-DAP repetition and the
    // broadcast block.
    {93, 347, -1, nullptr, 0, 0, 0},
    {94, 347, -1, nullptr, 0, 0, 0},
    {95, 347, -1, nullptr, 0, 0, 0},
    // The DALI-2 phase dimmer: lamp type and calibration presets; the
    // second article has them from firmware 2.0.
    {154, 438, phase_dimmer_presets_later, nullptr, 0, cv(2, 0, 0), 0},
    {154, 438, -1, nullptr, 0, 0, 0},
    // Wireless bridges: the range; the second bridge also its work frequency
    // and slave ids. The first bridge's mode bank holds only the mode up to
    // firmware 1.x, so its range cell (bank 7 cell 5) comes with 2.0.
    {155, 453, -1, nullptr, 0, 0, 0},
    {156, 441, -1, nullptr, 0, cv(2, 0, 0), 0},
    {156, 453, -1, nullptr, 0, 0, 0},
    // LED dimmers: the PWM frequency list of the three- and four-channel
    // composite dimmers, the calibration of the two-channel one, the
    // analogue output of the one-channel extended models.
    {5, 361, -1, nullptr, 0, 0, 0},
    {5, 362, -1, nullptr, 0, 0, 0},
    {7, 360, -1, nullptr, 0, 0, 0},
    {10, 359, -1, nullptr, 0, 0, 0},
    // The analogue output settings (bank 11) of the analogue models.
    {10, 406, -1, nullptr, 0, 0, 0},
    {10, 469, -1, nullptr, 0, 0, 0},
    {10, 470, -1, nullptr, 0, 0, 0},
    // The voltage dimmers of types 469 and 470: the output voltage cell,
    // which their twins keep too.
    {11, 469, -1, nullptr, 0, 0, 0},
    {11, 470, -1, nullptr, 0, 0, 0},
    // Relay module 486 keeps its line frequency at bank 2 cell 20; the
    // analogue module 483 its calibration bytes in bank 4.
    {148, 486, -1, nullptr, 0, 0, 0},
    {149, 483, -1, nullptr, 0, 0, 0},
    // Korrel QV sensors. The presence sensor (type 5): threshold and light
    // control steps, modes, macros, the infrared receiver's second function
    // table, start command, dimming options, power-on level, switch-off
    // times, the corridor function (where feature 27 gives none), scenes and
    // the motion-only switching; the multi-sensor (7) the
    // same without the corridor function; the light sensor (6) its light
    // control.
    {13, 5, -1, nullptr, 0, 0, 0},
    {15, 5, -1, nullptr, 0, 0, 0},
    {16, 5, -1, nullptr, 0, 0, 0},
    {18, 5, -1, nullptr, 0, 0, 0},
    {19, 5, -1, nullptr, 0, 0, 0},
    {20, 5, -1, nullptr, 0, 0, 0},
    {21, 5, -1, nullptr, 0, 0, 0},
    {22, 5, -1, nullptr, 0, 0, 0},
    {24, 5, -1, nullptr, 0, 0, 0},
    {25, 5, -1, nullptr, 0, 0, 0},
    {28, 5, -1, nullptr, 0, 0, 0},
    {29, 5, -1, nullptr, 0, 0, 0},
    {30, 5, -1, nullptr, 0, 0, 0},
    {31, 5, -1, nullptr, 0, 0, 0},
    {32, 5, -1, nullptr, 0, 0, 0},
    {33, 5, -1, nullptr, 0, 0, 0},
    {13, 7, -1, nullptr, 0, 0, 0},
    {15, 7, -1, nullptr, 0, 0, 0},
    {16, 7, -1, nullptr, 0, 0, 0},
    {18, 7, -1, nullptr, 0, 0, 0},
    {19, 7, -1, nullptr, 0, 0, 0},
    {20, 7, -1, nullptr, 0, 0, 0},
    {21, 7, -1, nullptr, 0, 0, 0},
    {22, 7, -1, nullptr, 0, 0, 0},
    {25, 7, -1, nullptr, 0, 0, 0},
    {28, 7, -1, nullptr, 0, 0, 0},
    {29, 7, -1, nullptr, 0, 0, 0},
    {30, 7, -1, nullptr, 0, 0, 0},
    {31, 7, -1, nullptr, 0, 0, 0},
    {32, 7, -1, nullptr, 0, 0, 0},
    {33, 7, -1, nullptr, 0, 0, 0},
    {17, 5, -1, nullptr, 0, 0, 0},
    {17, 7, -1, nullptr, 0, 0, 0},
    {13, 6, -1, nullptr, 0, 0, 0},
    {14, 6, -1, nullptr, 0, 0, 0},
    {16, 6, -1, nullptr, 0, 0, 0},
    {19, 6, -1, nullptr, 0, 0, 0},
    {21, 6, -1, nullptr, 0, 0, 0},
    // Korrel switch couplers (class 5 types 5, 6, 8, 10; class 6 types 1
    // and 2): reactions, power-up and access; the class-6 devices keep their
    // groups themselves.
    {67, 1, -1, nullptr, 0, 0, 0},
    {67, 2, -1, nullptr, 0, 0, 0},
    {68, 1, -1, nullptr, 0, 0, 0},
    {68, 2, -1, nullptr, 0, 0, 0},
    {68, 5, -1, nullptr, 0, 0, 0},
    {68, 6, -1, nullptr, 0, 0, 0},
    {68, 8, -1, nullptr, 0, 0, 0},
    {68, 10, -1, nullptr, 0, 0, 0},
    {69, 1, -1, nullptr, 0, 0, 0},
    {69, 2, -1, nullptr, 0, 0, 0},
    {69, 5, -1, nullptr, 0, 0, 0},
    {69, 6, -1, nullptr, 0, 0, 0},
    {69, 8, -1, nullptr, 0, 0, 0},
    {69, 10, -1, nullptr, 0, 0, 0},
    {76, 1, -1, nullptr, 0, 0, 0},
    {76, 2, -1, nullptr, 0, 0, 0},
    {76, 5, -1, nullptr, 0, 0, 0},
    {76, 6, -1, nullptr, 0, 0, 0},
    {76, 8, -1, nullptr, 0, 0, 0},
    {76, 10, -1, nullptr, 0, 0, 0},
    // BT40 touch panels (Korrel class 5, types 2 and 9, from firmware 4.0):
    // macros, layout pairs, active layout, rotation, commands and display
    // elements.
    {48, 2, -1, nullptr, 0, cv(4, 0, 0), 0},
    {48, 9, -1, nullptr, 0, cv(4, 0, 0), 0},
    {63, 2, -1, nullptr, 0, cv(4, 0, 0), 0},
    {63, 9, -1, nullptr, 0, cv(4, 0, 0), 0},
    {64, 2, -1, nullptr, 0, cv(4, 0, 0), 0},
    {64, 9, -1, nullptr, 0, cv(4, 0, 0), 0},
    {49, 2, -1, nullptr, 0, cv(4, 0, 0), 0},
    {49, 9, -1, nullptr, 0, cv(4, 0, 0), 0},
    {50, 2, -1, nullptr, 0, cv(4, 0, 0), 0},
    {50, 9, -1, nullptr, 0, cv(4, 0, 0), 0},
    {51, 2, -1, nullptr, 0, cv(4, 0, 0), 0},
    {51, 9, -1, nullptr, 0, cv(4, 0, 0), 0},
    {52, 2, -1, nullptr, 0, cv(4, 0, 0), 0},
    {52, 9, -1, nullptr, 0, cv(4, 0, 0), 0},
    {53, 2, -1, nullptr, 0, cv(4, 0, 0), 0},
    {53, 9, -1, nullptr, 0, cv(4, 0, 0), 0},
    {54, 2, -1, nullptr, 0, cv(4, 0, 0), 0},
    {54, 9, -1, nullptr, 0, cv(4, 0, 0), 0},
    {55, 2, -1, nullptr, 0, cv(4, 0, 0), 0},
    {55, 9, -1, nullptr, 0, cv(4, 0, 0), 0},
    {56, 2, -1, nullptr, 0, cv(4, 0, 0), 0},
    {56, 9, -1, nullptr, 0, cv(4, 0, 0), 0},
    {57, 2, -1, nullptr, 0, cv(4, 0, 0), 0},
    {57, 9, -1, nullptr, 0, cv(4, 0, 0), 0},
    {58, 2, -1, nullptr, 0, cv(4, 0, 0), 0},
    {58, 9, -1, nullptr, 0, cv(4, 0, 0), 0},
    {59, 2, -1, nullptr, 0, cv(4, 0, 0), 0},
    {59, 9, -1, nullptr, 0, cv(4, 0, 0), 0},
    {60, 2, -1, nullptr, 0, cv(4, 0, 0), 0},
    {60, 9, -1, nullptr, 0, cv(4, 0, 0), 0},
    {61, 2, -1, nullptr, 0, cv(4, 0, 0), 0},
    {61, 9, -1, nullptr, 0, cv(4, 0, 0), 0},
    {62, 2, -1, nullptr, 0, cv(4, 0, 0), 0},
    {62, 9, -1, nullptr, 0, cv(4, 0, 0), 0},
    {65, 2, -1, nullptr, 0, cv(4, 0, 0), 0},
    {65, 9, -1, nullptr, 0, cv(4, 0, 0), 0},
    {66, 2, -1, nullptr, 0, cv(4, 0, 0), 0},
    {66, 9, -1, nullptr, 0, cv(4, 0, 0), 0},
    // QVSwitch sensors: the pro view, the brightness output and the motion
    // page's panels of the firmware after 5.0.59 (426); the second type
    // keeps the plain tabs but synchronises only.
    {121, 426, -1, nullptr, 0, cv(5, 0, 60), 0},
    {122, 426, -1, nullptr, 0, cv(5, 0, 60), 0},
    {124, 426, -1, nullptr, 0, cv(5, 0, 60), 0},
    {125, 426, -1, nullptr, 0, cv(5, 0, 60), 0},
    {123, 477, -1, nullptr, 0, 0, 0},
    // The DALI-2 USB interface (its network's type 458): the bus power
    // supply's power-up behaviour.
    {157, 458, -1, nullptr, 0, 0, 0},
    // DALI-2 sequencer: the options of the sequence start and the resume
    // flag's companions.
    {127, 434, -1, nullptr, 0, cv(1, 2, 0), 0},
    {130, 434, -1, nullptr, 0, cv(1, 2, 0), 0},
};

constexpr version_override_row overrides[] = {
    {434, -1, nullptr, 0, cv(1, 2, 0)},
    {461, P1, "", 0, cv(1, 1, 3)},
    {474, Q1, "-RTC", 0, cv(1, 0, 4)},
    {417, J1, "-B", 0, cv(1, 0, 7)},
    {411, Z(1), "-NFC", 0, cv(2, 1, 4)},
    {405, -1, nullptr, 0, cv(1, 3, 0)},
    // The two- and four-channel drivers of the extended scenes.
    {360, -1, nullptr, 0, cv(5, 3, 0)},
    {375, -1, nullptr, 0, cv(5, 3, 0)},
};

constexpr hardware_default_row hardware_defaults[] = {
    {409, -1, nullptr, 0x0361},
    {405, -1, nullptr, 0x0261},
    {384, hw_384, nullptr, 0x0462},
    {417, hw_417, nullptr, 0x0561},
};

constexpr std::string_view names[] = {
    "Presdan ZRVL bus power supply",       // 10000
    "Presdan QV2 presence sensor",         // 10001
    "Presdan TP2 touch panel",             // 10002
    "Presdan soft-start module",           // 10003
    "Presdan QVSwitch sensor",             // 10004
    "Presdan wireless group transmitter",  // 10005
    "Presdan wireless group receiver",     // 10006
    "Presdan DALI-2 sequencer",            // 10007
    "Presdan power supply with clock",     // 10008
    "Presdan clock sequencer",             // 10009
    "Presdan ZR multi-input coupler",      // 10010
    "Presdan ZR four-input coupler",       // 10011
    "Presdan ZR compact coupler",          // 10012
    "Presdan ZR push-button coupler",      // 10013
    "Presdan ZR two-line coupler",         // 10014
    "Presdan JT controller",               // 10015
    "Presdan QV Air sensor",               // 10016
    "Presdan ambient sensor",              // 10017
    "Presdan DALI-2 relay module",         // 10018
    "Presdan DALI-2 relay module 8",       // 10019
    "Presdan blind actuator",              // 10020
    "Presdan dim-to-warm LED driver",      // 10021
    "Presdan DT8-to-DT6 converter",        // 10022
    "Zephal BT5 radio module",             // 10023 (radio type code 161 of a bridge's device lists)
    "Presdan real-time clock",             // 10024
    "Presdan circadian controller",        // 10025
    "Presdan expander",                    // 10026
    "Presdan expander pro",                // 10027
    "Presdan rotary NFC button",           // 10028
    "Presdan rotary dimmer NFC",           // 10029
    "Presdan ZR4L one-line coupler",       // 10030
    "Presdan LED driver",                  // 10031 (the simulated gear article)
    "Presdan push-button coupler",         // 10032 (the simulated control device)
    "Presdan presence and light sensor",   // 10033
    "Presdan 0-10 V converter",            // 10034
    "Presdan emergency guard",             // 10035
    "Presdan tunable-white converter",     // 10036 (the simulated DT8-to-DT6 gear article)
    "Presdan two-channel LED dimmer, tunable white",  // 10037 (the simulated composite dimmer)
    "Presdan Korrel switch coupler",       // 10038
    "Presdan Korrel multi-input coupler",  // 10039
    "Presdan Korrel 0-10 V interface",     // 10040
    "Presdan Korrel LCD room controller",  // 10041
    "Presdan Korrel presence sensor",      // 10042
    "Presdan Korrel light sensor",         // 10043
    "Presdan Korrel multi-sensor",         // 10044
    "Presdan Korrel radio receiver",       // 10045
    "Presdan Korrel control device",       // 10046
    "Presdan rotary dimmer",               // 10047
    "Presdan DALI-2 rotary dimmer",        // 10048
    "Presdan ZR4L four-line coupler",      // 10049
    "Presdan ZR4L coupler",                // 10050
    "Presdan DALI-2 rotary switch",        // 10051
    "Presdan KOLM input device",           // 10052
    "Presdan QMTouch panel",               // 10053
    "Presdan SD sequencer",                // 10054
    "Presdan RGBW gear",                   // 10055
    "Presdan xy colour gear",              // 10056
    "Presdan 0-10 V gear",                 // 10057
    "Presdan switching gear",              // 10058
    "Presdan blinds gear",                 // 10059
    "Presdan phase dimmer",                // 10060
    "Presdan LED driver with profile",     // 10061 (no row names it: the Dad drivers take string 664)
    "Presdan multi-channel LED dimmer",    // 10062
    "Presdan DALI-2 phase dimmer",         // 10063
    "Presdan expander mini",               // 10064
    "Presdan DALI-2 radio gear",           // 10065
    "Presdan socket luminaire",            // 10066
    "Presdan motor interface",             // 10067
    "Presdan temperature sensor",          // 10068
    "Presdan DALI-2 LED driver",           // 10069
    "Presdan DALI-2 0-10 V gear",          // 10070
    "Presdan dual DALI interface",         // 10071
    "Presdan connect controller",          // 10072
    "Presdan horticulture LED driver",     // 10073
};

// Korrel devices by class, type and sub-id (-1 any); the first row that
// fits names the device.
constexpr korrel_name_row korrel_names[] = {
    {5, 33, 1015, 10041}, {5, 33, -1, -1},
    {5, 5, -1, 10038},    {5, 6, -1, 10039},  {5, 7, -1, 10045}, {5, 11, -1, 10040},
    {4, 5, -1, 10042},    {4, 6, -1, 10043},  {4, 7, -1, 10044},
    {6, 1, -1, 408},      {6, 2, -1, 408},    {7, 77, -1, 220},
    {catalogue_kind::korrel_input_class, catalogue_kind::kolm_type, -1, 10052},
    {catalogue_kind::korrel_input_class, catalogue_kind::qmtouch_type, -1, 10053},
};

constexpr device_name_row name_rows[] = {
    {249, 947, 0, 0, -1, nullptr},
    {241, 553, 0, 0, -1, nullptr},
    {242, 554, 0, 0, -1, nullptr},
    {243, 555, 0, 0, -1, nullptr},
    {355, 10000, 0, 0, -1, nullptr},
    {412, 10001, 0, 0, -1, nullptr},
    {413, 10002, 0, 0, -1, nullptr},
    {414, 10003, 0, 0, -1, nullptr},
    {426, 10004, 0, 0, -1, nullptr},
    {428, 10005, 0, 0, -1, nullptr},
    {429, 10006, 0, 0, -1, nullptr},
    {434, 10007, 0, 0, -1, nullptr},
    {461, 10008, 0, 0, -1, nullptr},
    {474, 10009, 0, 0, -1, nullptr},
    {411, 10010, 0, 0, -1, nullptr},
    {433, 10011, 0, 0, -1, nullptr},
    {435, 10012, 0, 0, -1, nullptr},
    {383, 10013, 0, 0, -1, nullptr},
    {456, 10013, 0, 0, -1, nullptr},
    {457, 10014, 0, 0, -1, nullptr},
    {417, 10015, 0, 0, -1, nullptr},
    {431, 10016, 0, 0, -1, nullptr},
    {432, 10017, 0, 0, -1, nullptr},
    {443, 10018, 0, 0, -1, nullptr},
    {455, 10019, 0, 0, -1, nullptr},
    {459, 10020, 0x2, 0, -1, nullptr},
    {415, 10021, 0, 0, -1, nullptr},
    {454, 10022, 0, 0, -1, nullptr},
    {405, 10073, 0, 0, -1, nullptr},
    {328, 10024, 0, 0, -1, nullptr},
    {338, 10025, 0, 0, -1, nullptr},
    {347, 10027, 0, 0, -1, nullptr},
    {408, 10051, 0, 0, rotary_switch, nullptr},
    {408, 10029, 0, 0, -1, nullptr},
    {473, 10029, 0, 0, -1, nullptr},
    {472, 10035, 0, 0, -1, nullptr},
    {476, 10034, 0, 0, -1, nullptr},
    {488, 10034, 0, 0, -1, nullptr},
    {catalogue_kind::sequencer_sd_type, 10054, 0, 0, -1, nullptr},
    // The simulated devices' own articles (sim_catalogue), of any type.
    {0, 10031, 0, 0, 7101, nullptr},
    {0, 10032, 0, 0, 7205, nullptr},
    {0, 10033, 0, 0, 7310, nullptr},
    {0, 10036, 0, 0, 7150, nullptr},
    {0, 10037, 0, 0, 7403, nullptr},
    // The further families the offline devices dialog offers, after the
    // simulated devices' own articles.
    {278, 10026, 0, 0, -1, nullptr},
    {250, 10055, 0, 0, -1, nullptr},
    {343, 10056, 0, 0, -1, nullptr},
    {273, 10057, 0, 0, -1, nullptr},
    {291, 10058, 0, 0, -1, nullptr},
    {348, 10059, 0, 0, -1, nullptr},
    {260, 10060, 0, 0, -1, nullptr},
    // The Dad LED drivers are shown under the family's name.
    {335, 664, 0, 0, -1, nullptr},
    {269, 10062, 0, 0, -1, nullptr},
    {438, 10063, 0, 0, -1, nullptr},
    {440, 10064, 0, 0, -1, nullptr},
    {442, 10065, 0, 0, -1, nullptr},
    {427, 10066, 0, 0, -1, nullptr},
    {240, 10067, 0, 0, -1, nullptr},
    {262, 10068, 0, 0, -1, nullptr},
    {251, 10069, 0, 0, -1, nullptr},
    {439, 10070, 0, 0, -1, nullptr},
    {437, 10071, 0, 0, -1, nullptr},
    {452, 10072, 0, 0, -1, nullptr},
};

constexpr std::pair<int, std::wstring_view> strings_de[] = {
    {148, L"unbekanntes DALI Ger\u00E4t"},
    {182, L"Fade Time"},
    {211, L"Somfy MoCo-Interface"},
    {220, L"Korrel Busnetzteil"},
    {279, L"Fluorescent Lamp"},
    {408, L"Korrel Tasterschnittstelle"},
    {471, L"LED Dimmer 2 Kanal"},
    {472, L"LED Dimmer 3 Kanal"},
    {473, L"LED Dimmer 4 Kanal"},
    {529, L"RGB Konstantstrom LED Dimmer"},
    {530, L"RGBW Konstantstrom LED Dimmer"},
    {531, L"LED Dimmer 3 Kanal Konstantstrom"},
    {532, L"LED Dimmer 4 Kanal Konstantstrom"},
    {553, L"Unbekanntes Farbger\u00E4t"},
    {554, L"Unbekanntes TC Ger\u00E4t"},
    {555, L"Unbekanntes RGB Ger\u00E4t"},
    {664, L"DALI Dad"},
    {701, L"LED Dimmer 2 Kanal Konstantstrom"},
    {702, L"LED Dimmer 1 Kanal Konstantstrom"},
    {703, L"Tc LED Dimmer Konstantstrom"},
    {798, L"DALI DT8 XY"},
    {860, L"LED Dimmer 3 Kanal"},
    {865, L"LED Dimmer 1 Kanal"},
    {875, L"LED Dimmer 2 Kanal"},
    {876, L"LED Dimmer 4 Kanal"},
    {882, L"DT8 - Tc"},
    {883, L"Balance&&Dim"},
    {884, L"Vor2Ezir"},
    {885, L"DT6 (Unabh\u00E4ngige Kan\u00E4le)"},
    {886, L"DT8 - RGBWAF"},
    {887, L"Colour&&Dim"},
    {889, L"Tc LED Dimmer"},
    {890, L"RGB LED Dimmer"},
    {891, L"RGBW LED Dimmer"},
    {932, L"DT7 (Unabh\u00E4ngige Kan\u00E4le)"},
    {941, L"25W LED Netzteil 2 Kanal"},
    {943, L"25W Tc LED Netzteil"},
    {947, L"DALI Conflict"},
    {956, L"DT6 LED Netzteil"},
    {979, L"Go Home"},
    {980, L"Sequenzieller Szenenaufruf"},
    {981, L"Dynamische Szene"},
    {982, L"DALI-Reset"},
    {983, L"e-Power ON Level"},
    {984, L"PCA- Kompatibilit\u00E4t"},
    {985, L"Benutzerdefinierte DALI- Befehle"},
    {986, L"Sequenzielle Adressen"},
    {987, L"DT8 COOLER X3"},
    {988, L"DT8 WARMER X3"},
    {989, L"Benutzerdefinierte DALI- Befehle"},
    {990, L"Dynamische Szene"},
    {991, L"Switch On"},
    {992, L"Switch Off"},
    {993, L"Dim Up"},
    {994, L"Colour Temp Warmer"},
    {995, L"Colour Temp Cooler"},
    {996, L"Memory Function Scene X"},
    {997, L"Send RGB"},
    {998, L"Send Tc"},
    {999, L"Send XY Colour"},
    {1000, L"Send RGB-"},
    {1001, L"Send RGB+"},
    {1002, L"Benutzerdefinierte DALI- Befehle"},
    {1024, L"DALI Virtual Bus"},
    {1037, L"15W LED Netzteil 1 Kanal analog"},
    {1116, L"Save Act Level as Scene"},
    {1123, L"Makro ist nicht konfiguriert."},
    {1124, L"Fade Time zur\u00FCcksetzen"},
    {1126, L"Gemeinsame Szenenliste"},
    {1127, L"Umgekehrte Richtung"},
    {1149, L"Verz\u00F6gertes Ausschalten"},
    {1171, L"Unbekanntes RGBW Ger\u00E4t"},
    {1274, L"Multiple Colour Type DT8 Device"},
    {1392, L"Drehtaster Touch"},
    {1450, L"DT8 - RGB"},
    {1567, L"Funkbr\u00FCcke"},
    {1767, L"3W LED Netzteil 1 Kanal"},
    {1857, L"Einzelkanal"},
};

// No image ships; the rows stand so that the candidates are found once an
// image is configured.
constexpr embedded_firmware_entry firmware[] = {
    {274, 26, cv(4, 5, 1), cv(4, 5, 10), 22, cv(4, 5, 11), {}},
    {291, 64, cv(4, 0, 0), cv(4, 5, 10), 36, cv(4, 5, 11), {}},
    {292, 64, cv(4, 0, 0), cv(4, 5, 10), 36, cv(4, 5, 11), {}},
    {320, 64, cv(4, 0, 0), cv(4, 5, 10), 36, cv(4, 5, 11), {}},
    {333, 64, cv(4, 0, 0), cv(4, 5, 10), 36, cv(4, 5, 11), {}},
    {438, 350, cv(5, 0, 0), cv(5, 0, 2), 161, cv(5, 0, 3), {}},
};

constexpr article_type_row article_types[] = {
    {zrvl, nullptr, 355, 257},   {P1, nullptr, 461, 257},     {J1, nullptr, 417, 257},   {A1, "%-INT%", 426, 257},
    {A1, nullptr, 431, 257},     {Y2, nullptr, 430, 257},     {Q1, "%-RTC%", 474, 257},  {Q1, "%-VAR%", 474, 257},
    {Q1, nullptr, 434, 257},     {W(1), nullptr, 426, 257},   {W(2), nullptr, 426, 257}, {W(3), nullptr, 426, 257},
    {W(4), nullptr, 426, 257},   {W(5), nullptr, 426, 257},   {W(6), nullptr, 426, 257}, {W(7), nullptr, 426, 257},
    {W(8), nullptr, 426, 257},   {W(9), nullptr, 426, 257},   {W(10), nullptr, 426, 257},
    {Z(3), nullptr, 411, 257},   {Z(5), nullptr, 435, 257},   {Z(6), nullptr, 411, 257}, {Z(7), nullptr, 433, 257},
    {C1, nullptr, 338, 0},       {T1, nullptr, 415, 0},       {V1, nullptr, 454, 0},     {H1, nullptr, 405, 0},
    {B1, nullptr, 459, 0},       {R4, nullptr, 455, 0},       {E1, nullptr, 347, 0},     {E2, nullptr, 347, 0},
    {softstart, nullptr, 414, 257},  {phase_dimmer_presets_later, nullptr, 438, 0},
    {phase_cut_driver, nullptr, 471, 0}, {analogue_driver, nullptr, 470, 0},
    {two_address_tw_driver, nullptr, 460, 0},
};

constexpr dt7_article_rule dt7_rules[] = {
    {dt7_switch, "1K", 291},          {dt7_switch, "%-2K%", 292},     {dt7_switch, "%-LV%", 320},
    {dt7_switch_relay, "16A", 321},   {dt7_switch_relay, "%-SSR%", 333}, {dt7_switch_relay, "%-HC%", 334},
};

// The phase-cut driver: DT7 (0x91) at delivery, DT4 (0x96) besides, both
// edges; the analogue driver: DT6 (0x90), colour (0x92) and balance and dim
// (0x94).
constexpr led_driver_model driver_models[] = {
    {phase_cut_driver, 471, 4, 7, 133, 0x91, 0x42, 4, true},
    {analogue_driver, 470, 2, 6, 140, 0x90, 0x15, 21, false},
};

constexpr catalogue_picture_row control_pictures[] = {
    {5, 11, korrel_0_10v, "-1-HS", -1, -1000, 3, {{80, 1422}, {-1, -1}, {-1, -1}, {-1, -1}}},
    {5, 11, korrel_0_10v, "-2-HS", -1, -1000, 3, {{80, 1422}, {221, 1503}, {-1, -1}, {-1, -1}}},
    {5, 11, korrel_0_10v, "-3-HS", -1, -1000, 3, {{80, 1422}, {221, 1503}, {355, 1428}, {-1, -1}}},
    {257, 355, -1, nullptr, -1, -1000, -1, {{-1, -1}, {-1, -1}, {-1, -1}, {-1, -1}}},
    {257, 376, -1, nullptr, -1, -1000, 5, {{40, 60}, {140, 60}, {240, 60}, {340, 60}}},
};

constexpr catalogue_picture_row gear_pictures[] = {
    {0, 328, -1, nullptr, -1, -1000, -1, {{-1, -1}, {-1, -1}, {-1, -1}, {-1, -1}}},
    {0, 338, -1, nullptr, -1, -1000, -1, {{-1, -1}, {-1, -1}, {-1, -1}, {-1, -1}}},
    {0, 360, -1, nullptr, -1, -1000, 6, {{60, 150}, {160, 150}, {-1, -1}, {-1, -1}}},
    {0, 360, -1, nullptr, 0x0362, -1000, 7, {{60, 100}, {160, 100}, {-1, -1}, {-1, -1}}},
};

// ---- picture sets: our own small diagrams of the power supply, the
// four-input module and the dimmer generations ----
constexpr uint32_t ink = 0xFF303030, case_grey = 0xFFE6E6E6, bus_blue = 0xFF1E6FB8, led_amber = 0xFFF0A020;

// Origin (0, 0); a transparent first figure gives each diagram its canvas,
// room for the part markers included.
constexpr diagram_bitmap_item origin_0_0[] = {{-2, 0, 0, 0, 0, 0}};
constexpr std::span<const diagram_bitmap_item> canvas_groups[] = {origin_0_0};
constexpr diagram_path_command canvas_400x260 = {3, 0x00FFFFFF, 0, 0, 0, 400, 260};

constexpr diagram_path_command power_supply_paths[] = {
    canvas_400x260,
    {3, case_grey, 0, 20, 20, 360, 200},      // case
    {2, ink, 2, 20, 20, 360, 200},            // outline
    {1, bus_blue, 3, 60, 220, 60, 236},       // bus terminals
    {1, bus_blue, 3, 100, 220, 100, 236},
    {20, 0, 6, 250, 60, 90, 40},              // label frame, current pen
    {5, led_amber, 0, 330, 36, 12, 12},       // operating light
};
constexpr std::span<const diagram_path_command> power_supply_path_groups[] = {power_supply_paths};
constexpr diagram_text_item power_supply_texts[] = {{L"DALI PS", 40, 60, 28, 0, 1, 1, 0, 0, ink}};
constexpr std::span<const diagram_text_item> power_supply_text_groups[] = {power_supply_texts};
constexpr diagram_definition power_supply_diagram{1, power_supply_text_groups, {}, canvas_groups,
                                                  power_supply_path_groups};

constexpr diagram_path_command four_input_paths[] = {
    canvas_400x260,
    {3, case_grey, 0, 10, 10, 380, 160},
    {0, ink, 2, 0, 0, 0, 0},
    {20, 0, 8, 10, 10, 380, 160},
    {6, ink, 2, 40, 170, 40, 200},            // input wires, one polyline each
    {8, ink, 2, 140, 200, 140, 170},
    {6, ink, 2, 240, 170, 240, 200},
    {8, ink, 2, 340, 200, 340, 170},
};
constexpr std::span<const diagram_path_command> four_input_path_groups[] = {four_input_paths};
constexpr diagram_definition four_input_diagram{1, {}, {}, canvas_groups, four_input_path_groups};

constexpr diagram_path_command dimmer_paths_old[] = {
    canvas_400x260,
    {3, case_grey, 0, 20, 20, 360, 120}, {2, ink, 2, 20, 20, 360, 120},
};
constexpr diagram_path_command dimmer_paths[] = {
    canvas_400x260,
    {19, case_grey, 16, 20, 20, 360, 120}, {20, 0, 16, 20, 20, 360, 120},
    {6, led_amber, 0, 300, 40, 340, 40}, {11, 0, 0, 340, 80, 300, 80},
};
constexpr std::span<const diagram_path_command> dimmer_old_groups[] = {dimmer_paths_old};
constexpr std::span<const diagram_path_command> dimmer_groups[] = {dimmer_paths};
constexpr diagram_definition dimmer_old_diagram{1, {}, {}, canvas_groups, dimmer_old_groups};
constexpr diagram_definition dimmer_diagram{1, {}, {}, canvas_groups, dimmer_groups};

constexpr picture_part_position four_inputs[] = {{10, 190}, {110, 190}, {210, 190}, {310, 190}};
constexpr picture_part_position two_channels[] = {{60, 60}, {200, 60}};

// Dimmers made before week 10 of 2024 (or without a production date) show
// the older case.
constexpr picture_set_row picture_sets[] = {
    {355, -1, nullptr, 0, 255, 0, 53, 0xFFFF, {}, 1, 0, &power_supply_diagram, {}},
    {376, -1, nullptr, 0, 5, 0, 53, 0xFFFF, four_inputs, 1, 0, &four_input_diagram, {}},
    {359, -1, nullptr, 0, 255, 24, 10, 0xFFFF, {}, 1, 0, &dimmer_old_diagram, {}},
    {359, -1, nullptr, 0, 255, 0, 53, 0xFFFF, {}, 1, 0, &dimmer_diagram, {}},
    {359, -1, "%-2CH%", 0, 6, 0, 53, 0xFFFF, two_channels, 0, 0, nullptr, {}},
    // Power supplies of type 406 without a suffix and a hardware below 3.a
    // are the older case.
    {406, -1, "", 0, 255, 0, 53, 0x0300, {}, 1, 0, &dimmer_old_diagram, {}},
    {406, -1, nullptr, 0, 255, 0, 53, 0xFFFF, {}, 1, 0, &dimmer_diagram, {}},
};

// 509 the device without a picture of its own, 647 the gear of type 345,
// 848 and 850 the two PLC controllers; the part markers of both picture
// tables as discs of their own colours; 810 a light status LED; the tracks
// of the generic command panel's colour-temperature slider (186, warm at the
// left, cool at the right) and white-level slider (221, dark to white); 880
// the element of the plain-level scene picture (a grey disc).
constexpr pictdata_row pictdata[] = {
    {509, 256, 192, 0, 0xFFE6E6E6, 0xFF606060}, {647, 256, 192, 0, 0xFFE0E8F0, 0xFF506070},
    {848, 256, 192, 0, 0xFFE8EEE0, 0xFF405030}, {850, 256, 192, 0, 0xFFEEE8E0, 0xFF504030},
    {636, 256, 192, 0, 0xFFE8E8F4, 0xFF404070}, {637, 256, 192, 0, 0xFFF4F0E0, 0xFF605020},  // LED drivers
    {531, 40, 40, 1, 0xC000B0F0, 0xFF00709A},   {688, 40, 40, 1, 0xC057F693, 0xFF2F9A5A},
    {690, 40, 40, 1, 0xC0F0A020, 0xFF9A6010},   {691, 40, 40, 1, 0xC0D64545, 0xFF8A2020},
    {562, 40, 40, 1, 0xC0A070F0, 0xFF60409A},   {0x213, 40, 40, 1, 0xC000B0F0, 0xFF00709A},
    {0x2B0, 40, 40, 1, 0xC057F693, 0xFF2F9A5A}, {0x2B2, 40, 40, 1, 0xC0F0A020, 0xFF9A6010},
    {0x2B3, 40, 40, 1, 0xC0D64545, 0xFF8A2020}, {0x232, 40, 40, 1, 0xC0A070F0, 0xFF60409A},
    {810, 16, 16, 1, 0xFFF2F2F2, 0xFF505050},  // the status LED, tinted by its users
    {186, 800, 40, 2, 0xFFFF8A1C, 0xFFB4D2FF}, {221, 800, 40, 2, 0xFF202020, 0xFFFFFFFF},
    // The track of the level sliders, dark to full light.
    {187, 800, 40, 2, 0xFF202020, 0xFFFFF0B0},
    // The tracks of the colour macro's red, green and blue sliders, dark to
    // the full channel.
    {214, 800, 40, 2, 0xFF200000, 0xFFFF0000}, {215, 800, 40, 2, 0xFF002000, 0xFF00FF00},
    {216, 800, 40, 2, 0xFF000020, 0xFF0000FF},
    {880, 60, 60, 1, 0xFFE8E8E8, 0xFF707070},  // a level without colour: the plain-level scene picture
    {843, 44, 44, 3, 0xFF1F7BD1, 0xFFFFFFFF},  // the information icon beside the pages' controls
    {486, 232, 176, 0, 0xFFEAF2F4, 0xFF2F6070},  // the temperature sensor
    {521, 232, 176, 0, 0xFFF2EEF6, 0xFF4A4060},  // the SD sequencer
    // The plain gear's pictures on the device details page: ballasts (180,
    // 177, 178), LED and relay gear, and the two-channel bases the channel
    // marker is drawn on.
    {180, 232, 176, 0, 0xFFF0F0EA, 0xFF505048}, {177, 232, 176, 0, 0xFFEEF0E6, 0xFF4A5040},
    {178, 232, 176, 0, 0xFFF2ECE4, 0xFF584838}, {507, 232, 176, 0, 0xFFE8EEF2, 0xFF3A4C58},
    {483, 232, 176, 0, 0xFFEEE8F2, 0xFF4C3A58}, {506, 232, 176, 0, 0xFFE6F0EC, 0xFF3A5848},
    {510, 232, 176, 0, 0xFFF0EEE4, 0xFF585238}, {481, 232, 176, 0, 0xFFF0E8E8, 0xFF583A3A},
    {513, 232, 176, 0, 0xFFE4ECF0, 0xFF384C58}, {537, 232, 176, 0, 0xFFECECF4, 0xFF40405A},
    {663, 232, 176, 0, 0xFFE8F2EE, 0xFF2F5A48}, {699, 232, 176, 0, 0xFFF2EEE8, 0xFF5A482F},
    {704, 232, 176, 0, 0xFFEEE8F2, 0xFF482F5A}, {698, 232, 176, 0, 0xFFE8EEF2, 0xFF2F485A},
    {697, 232, 176, 0, 0xFFF2E8EE, 0xFF5A2F48}, {664, 232, 176, 0, 0xFFEEF2E8, 0xFF485A2F},
    {670, 232, 176, 0, 0xFFE8F0F2, 0xFF2F505A}, {701, 232, 176, 0, 0xFFF2F0E8, 0xFF5A502F},
    {822, 32, 16, 4, 0xFF1F7BD1, 0xFF2F9A5A},  // the trigger trees' source and target icons
    {621, 242, 316, 6, 0xFFE8E8E8, 0xFF202428},  // the touch panels' front: the BT40 preview's panel, the DALI-1 touch picture's housing
    {1163, 242, 316, 6, 0xFFECECEC, 0xFF2A3038},  // the QMTouch page's panel
    {681, 160, 120, 5, 0xFFF2F4F6, 0xFF2F6070},  // the QV sensor's motion page
    // The QV sensor page's device pictures: the sensor, the light sensor
    // alone, and the products with a housing of their own.
    {167, 232, 176, 5, 0xFFF2F4F6, 0xFF2F6070}, {409, 232, 176, 5, 0xFFF6F4EA, 0xFF6A5A20},
    {657, 232, 176, 5, 0xFFEEF2F6, 0xFF2F4A70}, {806, 232, 176, 5, 0xFFF0F6F0, 0xFF2F6A40},
    {678, 160, 120, 5, 0xFFF4F2EE, 0xFF5A4A2F},  // the corridor function's sensor
    {680, 120, 120, 1, 0xFFFFE9A8, 0xFFB08A1E},  // the QV sensor's light page: a light disc
    {682, 120, 160, 7, 0xFFF4F2F2, 0xFFB03A2E},  // the QV sensor's temperature page: a thermometer
    // The infrared receiver's state beside its mode: idle grey, flagged red.
    {560, 18, 18, 1, 0xFFC8C8C8, 0xFF3C3C3C}, {561, 18, 18, 1, 0xFFDC281E, 0xFF3C3C3C},
    // The seven-key infrared remote with the page's key shown red: key 0 in
    // 181, keys 1 to 6 in 207 to 212.
    {181, 60, 150, 8, 0xFFE4E6EA, 0xFF50545C, 0}, {207, 60, 150, 8, 0xFFE4E6EA, 0xFF50545C, 1},
    {208, 60, 150, 8, 0xFFE4E6EA, 0xFF50545C, 2}, {209, 60, 150, 8, 0xFFE4E6EA, 0xFF50545C, 3},
    {210, 60, 150, 8, 0xFFE4E6EA, 0xFF50545C, 4}, {211, 60, 150, 8, 0xFFE4E6EA, 0xFF50545C, 5},
    {212, 60, 150, 8, 0xFFE4E6EA, 0xFF50545C, 6},
    // The wireless receiver's transmitters: the four-button switch, the
    // four-input module and the twelve-button remote; sized so that the
    // highlight discs fall on their buttons.
    {224, 216, 216, 0, 0xFFF4F4F2, 0xFF505A64}, {519, 290, 184, 0, 0xFFEEF2F4, 0xFF3A5060},
    {458, 264, 660, 0, 0xFFF2F2F6, 0xFF404058},
    // The push-button modules: the 100K input (489) and the front of the
    // four-button module whose button markers stand on its top edge (654).
    {489, 232, 176, 0, 0xFFEEF0F4, 0xFF3A4660}, {654, 237, 120, 0, 0xFFF2F2EE, 0xFF4A4A40},
    // The bus page's icons: beside the bus tools' buttons (684), the
    // firmware update (488), bus power on (720, green) and off (721, grey).
    {684, 48, 48, 9, 0xFF1F7BD1, 0xFFFFFFFF}, {488, 48, 48, 10, 0xFFE8EEF4, 0xFF2F5A8A},
    {720, 16, 16, 1, 0xFF43A047, 0xFF2E7D32}, {721, 16, 16, 1, 0xFF9E9E9E, 0xFF505050},
};

constexpr nameplate_template_row nameplates[] = {
    {5, 11, 480, 1600, 0xFFF4F4F0, 0xFF202020},
    {-1, -1, 400, 240, 0xFFF4F4F0, 0xFF202020},
};

// Interface type 19 is the RS232 interface of device-type id 444.
constexpr const char* rs232_interface_name = "Presdan RS232 DALI interface";

constexpr network_model_row network_models[] = {
    // Multi-line gateways: the second article, then "-B" in the suffix.
    {network_model_key::multi_line_gateway, multi_line_gateway_2, nullptr, -1, "Presdan DALI multi-line gateway 2"},
    {network_model_key::multi_line_gateway, -1, "-B", -1, "Presdan DALI multi-line gateway B"},
    {network_model_key::multi_line_gateway, -1, nullptr, -1, "Presdan DALI multi-line gateway"},
    // Websocket and cloud networks; an unknown article is the first display gateway.
    {network_model_key::websocket_gateway, display_gateway_2, nullptr, -1, "Presdan DALI display gateway 2"},
    {network_model_key::websocket_gateway, ulvo_gateway, nullptr, -1, "Presdan Ulvo gateway"},
    {network_model_key::websocket_gateway, iot_gateway_2, nullptr, -1, "Presdan DALI IoT gateway 2"},
    {network_model_key::websocket_gateway, wlan_gateway, nullptr, -1, "Presdan DALI WLAN gateway"},
    {network_model_key::websocket_gateway, -1, nullptr, -1, "Presdan DALI display gateway"},
    // Interface records by device-type id. The USB interface has no generic
    // row: an unknown suffix is an unknown bus.
    {network_model_key::rs232_interface, -1, nullptr, -1, rs232_interface_name},
    {network_model_key::usb_interface, usb_interface, "-30", -1, "Presdan DALI USB interface 30"},
    {network_model_key::usb_interface, usb_interface, "-30-DO", -1, "Presdan DALI USB interface 30 DO"},
    {network_model_key::usb_interface, usb_interface, "-30-HS", -1, "Presdan DALI USB interface 30 HS"},
    {network_model_key::usb_bootloader, -1, nullptr, -1, "Presdan DALI USB interface (bootloader)"},
    // Interface records by interface type.
    {1, -1, nullptr, -1, "Presdan DALI interface"},
    {2, serial_cable_a, "-DE", -1, "Presdan DSI cable DE"},
    {2, serial_cable_a, "-HS", -1, "Presdan DSI cable HS"},
    {2, serial_cable_a, nullptr, -1, "Presdan DSI cable"},
    {2, serial_cable_b, nullptr, -1, "Presdan DSI cable 2"},
    {2, -1, nullptr, -1, "Presdan serial DALI cable"},
    {3, -1, nullptr, -1, "Presdan DSI extended cable"},
    {4, -1, nullptr, -1, "Presdan DALI radio transceiver"},
    {5, -1, nullptr, -1, "Presdan DALI bus master"},
    {6, -1, nullptr, 2, "Presdan DSI monitor 2"},
    {6, -1, nullptr, -1, "Presdan DSI monitor"},
    {7, -1, nullptr, -1, "Presdan DALI bus monitor cable"},
    {8, -1, nullptr, -1, "Presdan DALI serial interface"},
    {9, -1, nullptr, 2, "Presdan DALI serial interface 2 (rev. 2)"},
    {9, -1, nullptr, -1, "Presdan DALI serial interface 2"},
    {10, -1, nullptr, 2, "Presdan DALI serial interface 3 (rev. 2)"},
    {10, -1, nullptr, -1, "Presdan DALI serial interface 3"},
    {11, -1, nullptr, -1, "Presdan DALI USB interface"},
    {12, -1, nullptr, -1, "Presdan DALI bus monitor"},
    {13, -1, nullptr, -1, "Presdan touch panel interface"},
    {14, -1, nullptr, -1, "Presdan virtual DALI device"},
    {15, -1, nullptr, -1, "Presdan PLC multi-module gateway"},
    {16, -1, nullptr, -1, "Presdan DALI multi-line gateway"},
    {17, -1, nullptr, -1, "Presdan PLC OPC UA server"},
    {18, -1, nullptr, -1, "Presdan DALI display gateway"},
    {19, -1, nullptr, -1, rs232_interface_name},
};

}  // namespace

std::span<const catalogue_picture_row> control_device_picture_rows() { return control_pictures; }
std::span<const catalogue_picture_row> gear_picture_rows() { return gear_pictures; }
std::span<const nameplate_template_row> nameplate_template_rows() { return nameplates; }
std::span<const picture_set_row> picture_set_rows() { return picture_sets; }
std::span<const pictdata_row> pictdata_rows() { return pictdata; }
std::span<const article_type_row> article_type_rows() { return article_types; }
std::span<const dt7_article_rule> dt7_article_rules() { return dt7_rules; }
std::span<const led_driver_model> led_driver_models() { return driver_models; }
const led_driver_model* find_led_driver_model(int32_t article)
{
    for (const led_driver_model& m : driver_models)
        if (m.article == article) return &m;
    return nullptr;
}
std::span<const feature_row> feature_rows() { return features; }
std::span<const version_override_row> version_override_rows() { return overrides; }
std::span<const hardware_default_row> hardware_default_rows() { return hardware_defaults; }
std::span<const device_name_row> device_name_rows() { return name_rows; }
std::span<const std::string_view> product_names() { return names; }
std::span<const korrel_name_row> korrel_name_rows() { return korrel_names; }
std::span<const network_model_row> network_model_rows() { return network_models; }

namespace {
constexpr dali2_product_row dali2_products[] = {
    {catalogue_gtin_n(3), 359, 0x20010, L""},
    {catalogue_gtin_g(1), 376, 0, L""}, {catalogue_gtin_g(2), 376, 0, L""}, {catalogue_gtin_g(3), 376, 0, L""},
    {catalogue_gtin_g(4), 383, 0, L""}, {catalogue_gtin_g(5), 430, 0, L""}, {catalogue_gtin_g(6), 411, 0, L""},
    {catalogue_gtin_g(7), 433, 0, L""}, {catalogue_gtin_g(8), 435, 0, L""}, {catalogue_gtin_g(9), 411, 0, L""},
    {catalogue_gtin_g(10), 456, 0, L""}, {catalogue_gtin_g(11), 457, 0, L""}, {catalogue_gtin_n(1), 455, 0, L""},
    {catalogue_gtin_n(2), 405, 0, L""},
};
}  // namespace
std::span<const dali2_product_row> dali2_product_rows() { return dali2_products; }
std::span<const embedded_firmware_entry> embedded_firmware_rows() { return firmware; }

std::wstring_view catalogue_string_de(int id)
{
    for (const auto& [n, text] : strings_de)
        if (n == id) return text;
    return {};
}

namespace {
constexpr oem_article_row oem_articles[] = {
    {catalogue_gtin_oem(1), 8601},  {catalogue_gtin_oem(2), 8602},  {catalogue_gtin_oem(3), 8603},
    {catalogue_gtin_oem(4), 8604},  {catalogue_gtin_oem(5), 8605},  {catalogue_gtin_oem(6), 8606},
    {catalogue_gtin_oem(7), 8607},  {catalogue_gtin_oem(8), 8608},  {catalogue_gtin_oem(9), 8609},
    {catalogue_gtin_oem(10), 8610}, {catalogue_gtin_oem(11), 8611}, {catalogue_gtin_oem(12), 8612},
};
}  // namespace
std::span<const oem_article_row> oem_article_rows() { return oem_articles; }

namespace {
// Phase dimmer, 0-10 V interface, DT7 switch, the CW/WW converter in two
// firmware generations, and the gear type whose system failure level the
// addressing checks.
constexpr dali1_identification_row dali1_identifications[] = {
    {catalogue_gtin_dali1(1), 0, 0, 260, {0, 0}},
    {catalogue_gtin_dali1(2), 0, 0, 266, {0, 0}},
    {catalogue_gtin_dali1(3), 0, 0, 291, {0, 0}},
    {catalogue_gtin_dali1(4), 0, 0x0201, 242, {0, 0}},
    {catalogue_gtin_dali1(4), 0x0202, 0, 259, {0, 0}},
    {catalogue_gtin_dali1(5), 0, 0, 334, {0, 0}},
};
}  // namespace
std::span<const dali1_identification_row> dali1_identification_rows() { return dali1_identifications; }
