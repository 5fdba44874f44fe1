#pragma once
// The information icon beside a page's controls: a hint picture showing the
// registry's information picture (843) as a square.

class info_hint_pic;

// The icon's usual side on the pages: 5.5 mm at the screen's resolution.
int information_icon_side();

// Gives the hint picture the information picture (when the registry is up)
// and makes it a square of `side` pixels (the usual side when not given).
void show_information_icon(info_hint_pic& picture, int side = 0);
