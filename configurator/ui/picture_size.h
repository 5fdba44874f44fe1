#pragma once
// The size a picture control paints its shown picture at: the picture's
// pixels at the screen's resolution, zoomed. Empty without a picture.

#include <QSize>

class CPictureCtrl;

QSize shown_picture_size(const CPictureCtrl& control);
