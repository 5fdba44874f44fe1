/*
 * Looks up texts by id and puts them, or texts given directly, into message boxes. A box request
 * first checks for a running batch, then logs the text, then takes the default answer if nobody
 * can respond, and only then shows a box on the user-interface thread. The installed callbacks are
 * shared by all threads under one lock. Task dialogs take a shorter way, without the batch check
 * or the change of thread, so they must be called on the user-interface thread.
 */
#include "configurator/ui/message_boxes.h"

#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QProcess>
#include <QThread>
#include <QUrl>

#include "common/text/text.h"
#include "platform/logging/logger.h"

#include <mutex>

std::atomic<bool> batch_read_active{false};

namespace {

// Guards services(). Callers copy the callbacks out under the lock and run them after releasing
// it, because a callback that came back here for a text would otherwise block on this
// non-recursive mutex.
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
    // Catalogue ids never fall through to the modules: 10005 asks for index 5 and takes whatever
    // comes back. Ids from 10084 to 57343 give an empty text without asking anyone; the rest go to
    // the modules.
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

int default_answer(unsigned type)
{
    // The low four bits hold the button set. MB_YESNO | MB_DEFBUTTON2 is 0x104, which masks to 4
    // and gives IDNO.
    switch (type & 0x0F) {
    case MB_OKCANCEL: return (type & MB_DEFBUTTON2) ? IDCANCEL : IDOK;
    case MB_YESNOCANCEL:
    case MB_YESNO: return (type & MB_DEFBUTTON2) ? IDNO : IDYES;
    default: return IDOK;
    }
}

namespace {

// Must be asked before on_ui_thread, which uses qApp without a check.
bool nobody_can_answer() { return !qApp || QGuiApplication::platformName() == "offscreen"; }

// Boxes asked for by other threads are shown by the user-interface thread
// while the asking thread waits.
template <class F>
int on_ui_thread(F&& f)
{
    // A blocking queued call to the current thread would wait for itself forever, so the
    // user-interface thread calls directly. Other callers must not hold a lock that this thread
    // needs while they wait.
    if (QThread::currentThread() == qApp->thread()) return f();
    int r = 0;
    QMetaObject::invokeMethod(qApp, [&] { r = f(); }, Qt::BlockingQueuedConnection);
    return r;
}

int show_box(const std::wstring& text, unsigned type, QWidget* parent, const std::wstring& own_caption = {})
{
    std::function<std::wstring()> title;
    {
        std::lock_guard lock(services_lock);
        title = services().box_title;
    }
    QString caption = title ? QString::fromStdWString(title()) : QApplication::applicationDisplayName();
    if (!own_caption.empty()) caption = QString::fromStdWString(own_caption);
    QMessageBox box(icon_of(type), caption, QString::fromStdWString(text), QMessageBox::NoButton, parent);
    switch (type & 0x0F) {
    case MB_OKCANCEL: box.setStandardButtons(QMessageBox::Ok | QMessageBox::Cancel); break;
    case MB_YESNOCANCEL: box.setStandardButtons(QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel); break;
    case MB_YESNO: box.setStandardButtons(QMessageBox::Yes | QMessageBox::No); break;
    default: box.setStandardButtons(QMessageBox::Ok); break;
    }
    // Taken from default_answer so that the preselected button matches the answer given when no
    // box can be shown.
    switch (default_answer(type)) {
    case IDYES: box.setDefaultButton(QMessageBox::Yes); break;
    case IDNO: box.setDefaultButton(QMessageBox::No); break;
    case IDCANCEL: box.setDefaultButton(QMessageBox::Cancel); break;
    default: box.setDefaultButton(QMessageBox::Ok); break;
    }
    switch (box.exec()) {
    case QMessageBox::Yes: return IDYES;
    case QMessageBox::No: return IDNO;
    case QMessageBox::Cancel: return IDCANCEL;
    default: return (type & 0x0F) == MB_OK ? IDOK : IDCANCEL;
    }
}

}  // namespace

int app_message_box(const std::wstring& text, unsigned type, unsigned, QWidget* parent)
{
    // In a batch the text goes to log_suppressed instead of the logger, and no user-interface
    // object is touched.
    if (batch_read_active.load()) {
        std::function<void(const std::wstring&)> log;
        {
            std::lock_guard lock(services_lock);
            log = services().log_suppressed;
        }
        if (log) log(text);
        return suppressed_answer(type);
    }
    const bool serious = (type & 0xF0) == MB_ICONERROR || (type & 0xF0) == MB_ICONWARNING;
    logging::log(serious ? logging::verbosity_warning : logging::verbosity_info, "message box: {}",
                 wstring_to_utf8(text));
    if (nobody_can_answer()) return default_answer(type);
    return on_ui_thread([&] { return show_box(text, type, parent); });
}

int app_message_box_captioned(const std::wstring& caption, const std::wstring& text, unsigned type, QWidget* parent)
{
    if (batch_read_active.load()) {
        std::function<void(const std::wstring&)> log;
        {
            std::lock_guard lock(services_lock);
            log = services().log_suppressed;
        }
        if (log) log(caption + L": " + text);
        return suppressed_answer(type);
    }
    const bool serious = (type & 0xF0) == MB_ICONERROR || (type & 0xF0) == MB_ICONWARNING;
    logging::log(serious ? logging::verbosity_warning : logging::verbosity_info, "message box ({}): {}",
                 wstring_to_utf8(caption), wstring_to_utf8(text));
    if (nobody_can_answer()) return default_answer(type);
    return on_ui_thread([&] { return show_box(text, type, parent, caption); });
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
    // This is the name Qt itself gives the label of the text. With external links switched on, the
    // label would open them itself and not emit linkActivated, so the check on the target would be
    // bypassed.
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
    // Runs on the first call only, so the application object must exist by then; otherwise the
    // quit signal is never connected. Once set, quit_seen stays set and every later call returns
    // false.
    static const bool connected = [] {
        if (auto* app = QCoreApplication::instance())
            QObject::connect(app, &QCoreApplication::aboutToQuit, [] { quit_seen = true; });
        return true;
    }();
    (void)connected;
    // The 10 is a limit in milliseconds for handling events, not a wait: with nothing pending the
    // call returns at once.
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    return !quit_seen.load();
}
