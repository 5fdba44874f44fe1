#include "configurator/ui/message_boxes.h"

#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QProcess>
#include <QUrl>

#include <mutex>

std::atomic<bool> batch_read_active{false};

namespace {

std::mutex services_lock;
string_table_services& services()
{
    static string_table_services s;
    return s;
}

std::atomic<bool> quit_seen{false};

QMessageBox::Icon icon_of(unsigned type)
{
    switch (type & 0xF0) {
    case MB_ICONERROR: return QMessageBox::Critical;
    case MB_ICONQUESTION: return QMessageBox::Question;
    case MB_ICONWARNING: return QMessageBox::Warning;
    case MB_ICONINFORMATION: return QMessageBox::Information;
    default: return QMessageBox::NoIcon;
    }
}

}  // namespace

void install_string_tables(string_table_services s)
{
    std::lock_guard lock(services_lock);
    services() = std::move(s);
}

std::wstring load_resource_string(int id)
{
    string_table_services s;
    {
        std::lock_guard lock(services_lock);
        s = services();
    }
    if (id >= 10000 && id <= 10083) {
        if (!s.catalogue_text) return {};
        return QString::fromStdString(s.catalogue_text(id - 10000)).toStdWString();
    }
    if (id >= 10084 && id <= 57343) return {};
    if (s.language_module)
        if (auto t = s.language_module(id)) return *t;
    if (s.program_module)
        if (auto t = s.program_module(id)) return *t;
    return {};
}

int suppressed_answer(unsigned type)
{
    switch (type & 0x0F) {
    case MB_OK: return IDOK;
    case MB_OKCANCEL: return IDCANCEL;
    default: return IDNO;
    }
}

int app_message_box(const std::wstring& text, unsigned type, unsigned)
{
    if (batch_read_active.load()) {
        std::function<void(const std::wstring&)> log;
        {
            std::lock_guard lock(services_lock);
            log = services().log_suppressed;
        }
        if (log) log(text);
        return suppressed_answer(type);
    }
    QMessageBox box(icon_of(type), QApplication::applicationDisplayName(), QString::fromStdWString(text));
    QMessageBox::StandardButton def = QMessageBox::Ok;
    switch (type & 0x0F) {
    case MB_OKCANCEL: box.setStandardButtons(QMessageBox::Ok | QMessageBox::Cancel); def = QMessageBox::Ok; break;
    case MB_YESNOCANCEL:
        box.setStandardButtons(QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
        def = (type & MB_DEFBUTTON2) ? QMessageBox::No : QMessageBox::Yes;
        break;
    case MB_YESNO:
        box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
        def = (type & MB_DEFBUTTON2) ? QMessageBox::No : QMessageBox::Yes;
        break;
    default: box.setStandardButtons(QMessageBox::Ok); break;
    }
    if ((type & 0x0F) == MB_OKCANCEL && (type & MB_DEFBUTTON2)) def = QMessageBox::Cancel;
    box.setDefaultButton(def);
    switch (box.exec()) {
    case QMessageBox::Yes: return IDYES;
    case QMessageBox::No: return IDNO;
    case QMessageBox::Cancel: return IDCANCEL;
    default: return (type & 0x0F) == MB_OK ? IDOK : IDCANCEL;
    }
}

int app_message_box_id(int string_id, unsigned type, unsigned help_id)
{
    return app_message_box(load_resource_string(string_id), type, help_id);
}

bool is_openable_link(const std::wstring& target)
{
    const QUrl url(QString::fromStdWString(target), QUrl::StrictMode);
    return url.isValid() && (url.scheme() == "http" || url.scheme() == "https") && !url.host().isEmpty();
}

int show_task_dialog(const std::wstring& text, unsigned icon)
{
    QMessageBox box(icon_of(icon), QApplication::applicationDisplayName(), QString::fromStdWString(text));
    box.setTextFormat(Qt::RichText);
    box.setTextInteractionFlags(Qt::TextBrowserInteraction);
    box.setStandardButtons(QMessageBox::Ok);
    if (auto* label = box.findChild<QLabel*>("qt_msgbox_label")) {
        label->setOpenExternalLinks(false);
        QObject::connect(label, &QLabel::linkActivated, [](const QString& link) {
            if (is_openable_link(link.toStdWString())) QProcess::startDetached("xdg-open", {link});
        });
    }
    box.exec();
    return IDOK;
}

int show_task_dialog_id(int string_id, unsigned icon)
{
    return show_task_dialog(load_resource_string(string_id), icon);
}

bool pump_one_message()
{
    static const bool connected = [] {
        if (auto* app = QCoreApplication::instance())
            QObject::connect(app, &QCoreApplication::aboutToQuit, [] { quit_seen = true; });
        return true;
    }();
    (void)connected;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    return !quit_seen.load();
}
