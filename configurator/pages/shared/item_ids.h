#pragma once
// Controls named by their dialog ids (a decimal object name) carry the id
// as their dialog id ("dlg_item_id") too, as the other pages' controls do.

class QWidget;

// The window and every widget below it whose object name is a positive
// decimal number.
void carry_item_ids_from_names(QWidget* window);
