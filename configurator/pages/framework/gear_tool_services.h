#pragma once
// Fills the gear tool's actual-colour query (gear_tool_hooks()) with the
// colour-gear I/O's report-colour read, so that the tool's poll follows the
// colour of device-type-8 gear as well as its level.

void install_gear_tool_services();
