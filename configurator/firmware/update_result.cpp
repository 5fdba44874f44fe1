/*
 * Turns the numeric result of a firmware update into the English text shown to the user, by lookup
 * in a fixed table with a general text for the rest.
 */
#include "configurator/firmware/update_result.h"

#include <map>

std::wstring update_result_text(int code)
{
    // Built once, on the first call, and only read afterwards, so worker threads may call this at
    // the same time.
    static const std::map<int, const wchar_t*> texts = {
        {0, L"Data loaded OK."},
        {1, L"Error: Security code could not be verified."},
        {2, L"Error: Device did not leave bootloader."},
        {3, L"Error: FLASH could not be erased."},
        {4, L"Error: Block load failed. Please retry."},
        {5, L"Hex file could not be opened."},
        {6, L"Selected hex file does not match device type."},
        {7, L"Bootloader is not supported."},
        {8, L"Error: Device could not enter the bootloader."},
        {9, L"Error: Device exited the bootloader during the erase."},
        {10, L"Error: Could not connect to the device."},
        {11, L"Error: Erase command failed."},
        {12, L"Error: Error writing block."},
        {13, L"Error: Verify failed."},
        {14, L"Error: EEPROM writing failed."},
        {15, L"Error: EEPROM reading failed."},
        {16, L"Error: Update File format is not correct."},
        {17, L"Error: Update File is not compatible with current device."},
        {18, L"Error: The device is not available."},
        {19, L"Error: Another DALI Bus operation is in progress."},
        {21, L"Error: Unexpected DALI Bus activity."},
        {22, L"Error: Multiple bootloader devices found. Please make sure only one is connected."},
        {23, L"Error: Unable to find bootloader device."},
        {24, L"Error: Unable to open bootloader device."},
        {25, L"Error: getting device info."},
        {26, L"Error: executing bootloader command."},
        {27, L"Error: The updated device cannot be opened after the update."},
        {28, L"Another update is already in progress."},
        {99, L"Unexpected update error."},
    };
    // Codes without an entry get the general text. One of them is 20, which a job over several
    // networks returns: its outcome is in the summary, where this function is called with each
    // network's own code instead. A new result code needs its own row, or the user sees only the
    // general text.
    const auto it = texts.find(code);
    return it != texts.end() ? it->second : L"Load Error. Please retry.";
}
