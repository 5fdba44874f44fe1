#pragma once
// The DALI-2 dimmer's extended scene functions as the scenes panel sees
// them: bank 10 of the dimmer settings and the settings' extended-scenes
// switch (parameter cell 260).

#include <optional>

class BaseDeviceSettings;

// On when some scene of bank 10 selects an extended function or the switch
// is on; none for settings of another class or while bank 10's records
// have not all been read.
std::optional<bool> dimmer_extended_scenes_state(BaseDeviceSettings* settings);
// The switch takes 1 or 0; nothing for settings of another class.
void store_dimmer_extended_scenes_switch(BaseDeviceSettings* settings, bool on);
// The scene (modulo 16) selects no extended function; nothing while its
// record has not been read.
void clear_dimmer_extended_function(BaseDeviceSettings* settings, unsigned scene);

// Fills dt8_scenes_hooks() with the three calls above.
void install_dimmer_extended_scenes_hooks();
