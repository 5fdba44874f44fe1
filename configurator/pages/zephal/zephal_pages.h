#pragma once
// Registers the Zephal family's panels with the panel registry and the
// receiver's settings class with the settings factory; called once at
// start-up by the program.

void install_zephal_pages();
