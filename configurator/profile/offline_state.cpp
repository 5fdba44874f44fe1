/*
 * Holds the one process-wide offline flag, which starts cleared at launch.
 */
#include "configurator/profile/offline_state.h"

std::atomic<bool> work_offline{false};
