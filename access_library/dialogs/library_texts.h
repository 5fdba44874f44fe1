#pragma once
// The texts the library's dialogs show, in German or English, and the one
// language setting that picks between them for the whole library.

#include <cstdint>
#include <string>

namespace ostrevan {

inline constexpr int library_text_count = 27;

// 1 is German; every other value English.
inline constexpr int32_t library_language_german = 1;

// The entry in the given language; an index outside 0..26 gives an empty text.
const std::wstring& library_text(int index, int32_t language);
// The entry in the library language.
const std::wstring& library_text(int index);

// Values above 1 are stored as 0 (English). Thread-safe.
void set_library_language(int32_t language);
int32_t library_language();

// The cloud login's error codes -1..-6 as texts in the library language;
// every other code gives the generic error.
std::wstring cloud_error_text(int code);

}  // namespace ostrevan
