#include "configurator/app/message_box.h"

#include <QApplication>
#include <QMessageBox>
#include <QThread>

#include "common/text/text.h"
#include "configurator/app/resource_strings.h"
#include "platform/logging/logger.h"

namespace {

bool nobody_can_answer() { return QGuiApplication::platformName() == "offscreen"; }

QMessageBox::Icon qt_icon(box_icon icon)
{
    switch (icon) {
    case box_icon::warning: return QMessageBox::Warning;
    case box_icon::error: return QMessageBox::Critical;
    default: return QMessageBox::Information;
    }
}

// Boxes asked for by other threads are shown by the user-interface thread
// while the asking thread waits.
template <class F>
auto on_ui_thread(F&& f)
{
    using result = decltype(f());
    if (!qApp || QThread::currentThread() == qApp->thread()) return f();
    result r{};
    QMetaObject::invokeMethod(qApp, [&] { r = f(); }, Qt::BlockingQueuedConnection);
    return r;
}

int show_box(const std::wstring& text, box_icon icon, QMessageBox::StandardButtons buttons,
             QMessageBox::StandardButton default_button, QWidget* parent)
{
    logging::log(icon == box_icon::information ? logging::verbosity_info : logging::verbosity_warning,
                 "message box: {}", wstring_to_utf8(text));
    if (!qApp || nobody_can_answer()) return default_button;
    return on_ui_thread([&] {
        QMessageBox box(qt_icon(icon), QString::fromStdWString(load_resource_string(resource_id::app_title)),
                        QString::fromStdWString(text), buttons, parent);
        box.setDefaultButton(default_button);
        return box.exec();
    });
}

}  // namespace

void app_message_box(const std::wstring& text, box_icon icon, QWidget* parent)
{
    show_box(text, icon, QMessageBox::Ok, QMessageBox::Ok, parent);
}

bool app_yes_no_box(const std::wstring& text, box_icon icon, QWidget* parent)
{
    return show_box(text, icon, QMessageBox::Yes | QMessageBox::No, QMessageBox::No, parent) == QMessageBox::Yes;
}
