#pragma once
// The macro step pages (library configurator_pages_macros): the step
// editors of the macro types, their popup and the message hint window.
// install_macro_pages() is called once at start-up.

void install_macro_pages();
