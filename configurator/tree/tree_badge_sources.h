#pragma once
// The badge sources of the program's device tree: the catalogue's instance
// and flash queries, and the bus power state and port of a network's
// bus-server interface.

#include "configurator/tree/device_tree_model.h"

tree_badge_sources program_tree_badge_sources();
