#pragma once
// The colour and gear page family: the settings classes of DALI-1 tunable
// white, RGB and RGBW gear, the 0-10 V LED interface, the switching gear
// and the blinds controller (settings factory, archive class list,
// adapters' families, the 0-10 V LED interface's conversion from plain
// gear settings), and their pages. Called once at start-up.
void install_colour_gear_pages();
