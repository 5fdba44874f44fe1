#pragma once
// The pictures the program draws by code (picture ids 0x8000 + number):
// indicators, scene-type icons, touch-panel glyphs, wheels and small icons.

#include "configurator/ui/picture_registry.h"

// Numbers that have a recipe here.
bool builtin_picture_known(int number);
// Size (-1, -1) is the natural size; for the wheels 28, 30 and 31 the width
// carries the rotation in degrees. The key holds the size asked for (and the
// rotation of a wheel), so a picture at another size is never taken for the
// one shown.
shared_picture& draw_builtin_picture(shared_picture& out, int number, bool key_only, QSize size);
// Registers the recipes with the registry (ids 0x8000..0xFFFF).
void register_builtin_pictures(picture_registry& registry);

shared_picture& get_tinted_picture(picture_registry& registry, shared_picture& out, const int& id, int tint,
                                   bool key_only);
shared_picture& get_picture_copy(picture_registry& registry, shared_picture& out, const int& id);
const shared_picture& get_cached_marked_bitmap(picture_registry& registry, const int& bitmap_id,
                                               const int& element, int x, int y);

// The 40 colours of the colour wheel and the colour slider.
extern const std::uint32_t touch_palette[40];
