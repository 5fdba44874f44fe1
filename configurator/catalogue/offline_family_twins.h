#pragma once
// The twins whose simulated device is made from the article: the composite
// LED dimmer takes its channels and operating types from the article row
// (the catalogue's dimmer articles D1..D35, registered with the simulated
// devices' dimmer table by install_catalogue_dimmer_articles), and the
// identification of the twins that are neither the maker's 24-bit control
// devices nor DALI-2 gear (the DALI-1 expander and clock, the DALI-1 colour
// gear and multi-channel dimmer).

#include <memory>

#include "configurator/catalogue/offline_twins.h"

class SimDeviceInterface;

// Registers the catalogue's LED dimmer articles with the simulated devices.
void install_catalogue_dimmer_articles();

// The composite dimmer of the request, its identity loaded (product code,
// firmware, identification number, address table); null for another class
// name, or for a dimmer row without an article (no channels to simulate:
// the nearest simulated family stands in).
std::unique_ptr<SimDeviceInterface> make_article_twin(const offline_twin_spec& spec,
                                                      const offline_twin_identity& identity);

// Loads the identity into a twin of the maker's DALI-1 devices (short
// address, identification number with its copy, GTIN, firmware) or of the
// DALI-1 ballasts (short address and bank 0); false for another twin.
bool load_dali1_twin_identity(SimDeviceInterface& twin, const offline_twin_spec& spec,
                              const offline_twin_identity& identity);
