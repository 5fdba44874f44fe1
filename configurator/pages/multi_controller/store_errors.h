#pragma once
// What a tab of these pages tells when the store that leaving it needs is
// refused: the entries the panels put into the page's store-error list are
// shown then, with the tab kept, rather than left for the next Write.

class CommonDeviceMainPage;

// Drops entries left over from an earlier store.
void forget_store_errors(CommonDeviceMainPage* page);
// Shows the entries of the store just refused, if it left any (a panel
// that refused with a message box of its own leaves none).
void show_refused_store_errors(CommonDeviceMainPage* page);
