#pragma once
// Connects the network model to the bus interfaces: the model sees the
// interfaces only through its service tables, which this fills with what
// the bus-server interface and the simulated bus answer.

// Installs the network and device-tree services that belong to the bus
// interfaces. Called once at start-up, before any network is built.
void install_bus_services();
