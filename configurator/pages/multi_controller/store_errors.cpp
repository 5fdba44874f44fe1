/*
 * Drains the page's store-error list, either to discard it or to find out whether a refused store
 * left entries worth showing.
 */
#include "configurator/pages/multi_controller/store_errors.h"

#include <string>
#include <vector>

#include "configurator/pages/framework/main_page.h"

void forget_store_errors(CommonDeviceMainPage* page)
{
    if (!page) return;
    // An empty string marks the end of the list, so an empty entry would end the drain early.
    while (!page->pop_store_error().empty()) {
    }
}

void show_refused_store_errors(CommonDeviceMainPage* page)
{
    if (!page) return;
    std::vector<std::wstring> entries;
    for (std::wstring e = page->pop_store_error(); !e.empty(); e = page->pop_store_error()) entries.push_back(std::move(e));
    if (entries.empty()) return;
    // The page shows its list in the order it pops it.
    for (auto it = entries.rbegin(); it != entries.rend(); ++it) page->add_store_error(std::move(*it));
    page->show_store_errors();
}
