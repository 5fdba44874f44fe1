// Saves two documents in turn to the file named on the command line until
// it is killed. Prints "saving" once the first save is done.
#include <cstdio>

#include "configurator/document/tests/sample_networks.h"

int main(int argc, char** argv)
{
    if (argc != 2) return 2;
    doc_test::install_services();
    const network_list a{doc_test::sim_network(L"A", 40)};
    const network_list b{doc_test::sim_network(L"B", 41)};
    for (unsigned i = 0;; ++i) {
        save_network_file(argv[1], i % 2 ? b : a);
        if (i == 0) {
            std::puts("saving");
            std::fflush(stdout);
        }
    }
}
