#pragma once
// The program's own pictures (the catalogue's picture resources) installed
// for the life of the object, as the program installs them at start-up.

#include "configurator/catalogue/pictures.h"
#include "configurator/ui/picture_library.h"

struct program_pictures {
    program_pictures()
    {
        picture_library_services s;
        s.cache_folder = "/nonexistent-page-test-pictures";
        s.load_pictdata = [](int id) { return catalogue_pictdata(id); };
        install_picture_library(s);
    }
    ~program_pictures() { uninstall_picture_library(); }
    program_pictures(const program_pictures&) = delete;
    program_pictures& operator=(const program_pictures&) = delete;
};
