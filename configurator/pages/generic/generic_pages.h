#pragma once
// Registers the panels of the generic pages library: the generic DALI
// command panel with its sub-panels, the group folder's page that hosts it,
// the one-button panels and the generic slider and radio panels. Called
// once at start-up.
void install_generic_pages();
