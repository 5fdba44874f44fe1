// Stand-in for the dialogs' text table when that folder is not built: the
// English entries the dialogs of this folder show.
#include <array>

#include "access_library/dialogs/library_texts.h"

namespace ostrevan {
namespace {

const std::array<std::wstring, library_text_count> english{
    L"N", L"IOT Device ID", L"Name", L"Online", L"DALI Bus Interface", L"type",
    L"Select cloud-connected device", L"Search for DALI-Hollin devices", L"Search for DALI-2 Tessaly devices",
    L"Invalid username or password", L"Error parsing server response", L"Request to server failed",
    L"Open request to server failed", L"Unknown response of the IoT server", L"Generic error",
    L"", L"", L"", L"", L"", L"", L"", L"Cancel", L"", L"", L"", L""};
const std::wstring empty;

}  // namespace

const std::wstring& library_text(int index, int32_t) {
    return index >= 0 && index < library_text_count ? english[static_cast<size_t>(index)] : empty;
}
const std::wstring& library_text(int index) { return library_text(index, 0); }
void set_library_language(int32_t) {}
int32_t library_language() { return 0; }
std::wstring cloud_error_text(int code) { return code <= -1 && code >= -6 ? english[static_cast<size_t>(8 - code)] : english[14]; }

}  // namespace ostrevan
