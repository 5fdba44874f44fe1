#pragma once
// Dimmer articles of product data that lives above the simulated devices
// (the device catalogue's LED dimmer rows): registered once at start-up and
// consulted by get_dimmer_variant after the simulation's own rows, so that a
// composite dimmer made for a catalogue article gets its channels and
// operating types.

#include <optional>
#include <span>
#include <string_view>

#include "configurator/simulation/sim_catalogue.h"

struct sim_dimmer_article {
    int32_t article_number;
    const char* marker;  // nullptr: any suffix; else the suffix must hold it
    dimmer_variant variant;
};

// Replaces the registered rows (the rows must outlive every later lookup).
void register_dimmer_articles(std::span<const sim_dimmer_article> rows);
// First registered row of the article whose marker the suffix holds.
std::optional<dimmer_variant> find_registered_dimmer_variant(int32_t article_number, std::string_view suffix);
