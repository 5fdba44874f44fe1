#pragma once
// Registers the Zephal family's panels with the panel registry; called once
// at start-up by the program.

void install_zephal_pages();
