/*
 * Swaps the one Qt translator the program owns. Qt does not take ownership of an installed
 * translator, so the static pointer keeps it alive for as long as it is in use. The old one is
 * removed before anything is loaded, which is why a failed load leaves Qt's texts in English.
 */
#include "configurator/app/qt_translations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QTranslator>

#include <memory>

#include "platform/logging/logger.h"

namespace {

std::unique_ptr<QTranslator>& installed()
{
    static std::unique_ptr<QTranslator> translator;
    return translator;
}

}  // namespace

QString qt_translations_folder() { return QLibraryInfo::path(QLibraryInfo::TranslationsPath); }

bool install_qt_translations(int language_id, const QString& folder)
{
    if (std::unique_ptr<QTranslator>& old = installed()) {
        QCoreApplication::removeTranslator(old.get());
        old.reset();
    }
    if (language_id == 1) return true;
    auto translator = std::make_unique<QTranslator>();
    if (!translator->load(QStringLiteral("qtbase_de"), folder)) {
        logging::warning("no German Qt translation in {}: Qt's own buttons and dialogs stay English",
                         folder.toStdString());
        return false;
    }
    QCoreApplication::installTranslator(translator.get());
    installed() = std::move(translator);
    return true;
}
