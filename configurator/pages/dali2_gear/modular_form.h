#pragma once
// The DALI-2 gear parameters tabs are made on an empty form of 414 x 128
// dialog units; their panels are then placed by the tab's layout.

#include <QWidget>

#include "configurator/ui/layout.h"

inline void size_to_empty_modular_form(QWidget& tab)
{
    tab.resize(dialog_units_to_pixels_x(&tab, 414), dialog_units_to_pixels_y(&tab, 128));
}
