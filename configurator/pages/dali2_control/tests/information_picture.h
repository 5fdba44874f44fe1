#pragma once
// The information picture for the page tests.

#include "configurator/ui/tests/test_png.h"

// The program's information picture 843 for a test: its resources are not
// linked here, so a small PNG made on the spot stands for it.
struct information_picture_library : stand_in_picture_library {
    information_picture_library() : stand_in_picture_library(843, 44, 0xFF1F7BD1) {}
};
