#pragma once
// Registers the controller families' pages and panels; called once at
// start-up.
void install_controller_pages();
