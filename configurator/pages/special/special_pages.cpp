#include "configurator/pages/special/special_pages.h"

#include "configurator/pages/special/doviza_panels.h"

void install_special_pages()
{
    install_doviza_pages();
}
