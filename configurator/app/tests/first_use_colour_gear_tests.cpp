// A new user's walks through the real program: pages of the colour gear families.

#include "configurator/app/tests/first_use_walk.h"
