#pragma once
// Registers the device-type pages' panels and dialogs and fills the slots
// the page framework keeps for them. Called once at start-up.
void install_device_type_pages();
