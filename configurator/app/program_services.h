#pragma once
// Everything the configuration program sets up before its first window:
// the classes of the network file, the service tables of the model and the
// message numbers. One place, called once from start-up.

#include <string>
#include <vector>

struct app_ui;
class CDALIPresdanDoc;

// Fills every service that a library of the program offers, and those that
// the application answers itself (language, message boxes, wait cursor).
void install_program_services(const app_ui& ui);
// The IoT gateway's node settings, catalogue identity and address (part of
// the above, kept apart for the tests).
void install_iot_gateway_services();

// What the document is given: the I/O steps find their devices in its
// networks, and its backups are read by the network file library.
void install_document_services(CDALIPresdanDoc& document);

// A service whose subsystem is not part of the program yet, with what it
// answers until then.
struct unfilled_service {
    const char* table;
    const char* service;
    const char* answer;
    const char* filled_by;
};
const std::vector<unfilled_service>& unfilled_services();
