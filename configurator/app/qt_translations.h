#pragma once
// Qt's own texts (the standard buttons of the message boxes, the file and
// print dialogs) in the program's language: German takes Qt's German
// translation from the system's Qt translations, English is Qt's own.

#include <QString>

// The folder of Qt's translations on this system.
QString qt_translations_folder();

// Replaces the Qt translation this function installed before by the one of
// `language_id` (0 German, 1 English). False when German was asked for and
// the system has no German Qt translation (Qt's texts then stay English).
bool install_qt_translations(int language_id, const QString& folder = qt_translations_folder());
