/*
 * Copies numeric object names into a dynamic property; findChildren searches all depths but omits
 * the window itself, which is therefore carried separately.
 */
#include "configurator/pages/shared/item_ids.h"

#include <QWidget>

void carry_item_ids_from_names(QWidget* window)
{
    const auto carry = [](QWidget* w) {
        bool number = false;
        const int id = w->objectName().toInt(&number);
        if (number && id > 0) w->setProperty("dlg_item_id", id);
    };
    carry(window);
    for (QWidget* w : window->findChildren<QWidget*>()) carry(w);
}
