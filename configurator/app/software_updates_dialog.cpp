/*
 * Shows the result of an update check as one tab per name, with a status line, a change log and up
 * to two links below. The dialog holds its own copy of the checker's result, and rebuild_panel
 * derives the visible state from that copy, the current tab and the two known versions. A new
 * check is started by the button and watched by a timer, which swaps the copy, rebuilds the tabs
 * and refreshes the panel. The copy has to be replaced before the tabs change, because tab signals
 * redraw the panel at once.
 */
#include <QApplication>
#include <QDesktopServices>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStyle>
#include <QTabBar>
#include <QThread>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>

#include "configurator/app/app_dialogs.h"
#include "configurator/app/update_check.h"
#include "configurator/profile/app_version.h"
#include "configurator/profile/profile_settings.h"
#include "configurator/texts/resource_strings.h"

namespace {
QString text(unsigned id) { return QString::fromStdWString(load_resource_string(id)); }
}  // namespace

// Keeps only a reference to the checker, which therefore has to outlive the dialog.
SoftwareUpdatesDialog::SoftwareUpdatesDialog(update_checker& checker, QWidget* parent)
    : QDialog(parent), checker_(checker)
{
    setObjectName("software_updates_dialog");
    setWindowTitle(text(resource_id::updates_caption));
    auto* layout = new QVBoxLayout(this);
    tabs = new QTabBar(this);
    layout->addWidget(tabs);
    auto* top = new QHBoxLayout;
    picture = new QLabel(this);
    picture->setPixmap(style()->standardIcon(QStyle::SP_ArrowUp).pixmap(32, 32));
    status = new QLabel(this);
    status->setObjectName("update_status");
    QFont bold = status->font();
    bold.setBold(true);
    status->setFont(bold);
    top->addWidget(picture);
    top->addWidget(status, 1);
    layout->addLayout(top);
    change_log = new QPlainTextEdit(this);
    change_log->setReadOnly(true);
    change_log->setMinimumSize(420, 220);
    layout->addWidget(change_log);
    auto* link_row = new QHBoxLayout;
    // Taken by reference to pointer so that the new label lands in the links array, which
    // rebuild_panel indexes later.
    for (QLabel*& link : links) {
        link = new QLabel(this);
        link->setTextFormat(Qt::RichText);
        // Makes the links clickable. The label is not told to open external links itself, so a
        // click only emits linkActivated and the handler below decides.
        link->setTextInteractionFlags(Qt::TextBrowserInteraction);
        // Opened with the browser, and only https addresses (checked again).
        connect(link, &QLabel::linkActivated, this, [](const QString& url) {
            if (url.startsWith("https://")) QDesktopServices::openUrl(QUrl(url));
        });
        link_row->addWidget(link);
    }
    link_row->addStretch();
    layout->addLayout(link_row);
    auto* buttons = new QDialogButtonBox(this);
    check_button = buttons->addButton(text(resource_id::updates_check), QDialogButtonBox::ActionRole);
    buttons->addButton(text(resource_id::close_button), QDialogButtonBox::RejectRole);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(check_button, &QPushButton::clicked, this, [this] { check(); });
    layout->addWidget(buttons);

    info_ = checker_.result();
    // Without update information the program's own tab says so.
    if (info_.names.empty()) info_.names.push_back(load_resource_string(resource_id::app_title));
    for (const std::wstring& name : info_.names) tabs->addTab(QString::fromStdWString(name));
    // Connected after the first tabs are in place, so adding them does not run rebuild_panel
    // early; the first fill is the direct call below.
    connect(tabs, &QTabBar::currentChanged, this, [this] { rebuild_panel(); });
    QTimer::singleShot(0, this, [this] { rebuild_panel(); });
    rebuild_panel();
}

// Recomputes the whole panel from the current state, so it can be called at any time and
// repeatedly. A version that cannot be determined is passed on as an empty optional, not as
// 0.0.0.0.
void SoftwareUpdatesDialog::rebuild_panel()
{
    int major = 0, minor = 0, build = 0, revision = 0;
    std::optional<std::array<int, 4>> own;
    if (get_program_file_version(major, minor, build, revision)) own = std::array{major, minor, build, revision};
    std::optional<std::array<int, 4>> latest;
    if (settings().latest_version_known) latest = settings().latest_version;
    // Tabs are added in the order of info_.names, so the tab index is also the index into the
    // names. It is -1 while the bar is empty.
    const update_tab_view v = updates_tab(info_, tabs->currentIndex(), own, latest);
    picture->setVisible(v.panel_visible && v.picture_visible);
    status->setVisible(v.panel_visible && v.status_visible);
    change_log->setVisible(v.panel_visible);
    status->setText(QString::fromStdWString(v.status));
    change_log->setPlainText(QString::fromStdWString(v.change_log).replace("\r\n", "\n"));
    change_log->moveCursor(QTextCursor::Start);
    for (size_t i = 0; i < 2; ++i) {
        // With one link in the view, the first label is shown and the second hidden; entries past
        // the second are not displayed.
        const bool shown = v.panel_visible && i < v.links.size();
        links[i]->setVisible(shown);
        // Both parts are escaped so that a quote or an ampersand cannot break the markup. The
        // two-argument arg() fills both places in one pass, so a "%2" inside an address stays as
        // it is.
        if (shown)
            links[i]->setText(QString("<a href=\"%1\">%2</a>")
                                  .arg(QString::fromStdWString(v.links[i].second).toHtmlEscaped(),
                                       QString::fromStdWString(v.links[i].first).toHtmlEscaped()));
    }
}

void SoftwareUpdatesDialog::check()
{
    if (checker_.running()) return;
    check_button->setEnabled(false);
    // The callback is empty because the end of the check is noticed by the timer below, in the
    // dialog's own thread.
    checker_.start([] {});
    // The check runs on its own thread; the dialog looks every 50 ms
    // without blocking the window.
    auto* poll = new QTimer(this);
    connect(poll, &QTimer::timeout, this, [this, poll] {
        if (checker_.running()) return;
        // Deferred, since deleting the timer here would destroy this lambda while it is still
        // running.
        poll->deleteLater();
        info_ = checker_.result();
        // Called before the fallback name is added, so the receiver gets the checker's result
        // unchanged, even with no names in it.
        if (arrived) arrived(info_);
        if (info_.names.empty()) info_.names.push_back(load_resource_string(resource_id::app_title));
        while (tabs->count() > 0) tabs->removeTab(0);
        // Both removing the current tab and adding the first new one emit currentChanged, so
        // rebuild_panel already runs during the swap, against the new info_.
        for (const std::wstring& name : info_.names) tabs->addTab(QString::fromStdWString(name));
        check_button->setEnabled(true);
        rebuild_panel();
    });
    poll->start(50);
}
