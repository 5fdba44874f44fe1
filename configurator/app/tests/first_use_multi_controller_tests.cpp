// A new user's walks through the real program: pages of the multi controller families.

#include "configurator/app/tests/first_use_walk.h"
