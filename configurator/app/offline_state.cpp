/*
 * One flag for the whole program, atomic so threads can share it.
 */
#include "configurator/app/offline_state.h"

std::atomic<bool> work_offline{false};
