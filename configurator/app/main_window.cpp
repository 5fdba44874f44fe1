#include "configurator/app/main_window.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMenuBar>
#include <QPushButton>
#include <QSplitter>
#include <QStatusBar>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <filesystem>
#include <fmt/format.h>

#include "configurator/app/app_messages.h"
#include "configurator/app/app_version.h"
#include "configurator/app/message_box.h"
#include "configurator/app/network_export.h"
#include "configurator/app/presdan_document.h"
#include "configurator/app/profile.h"
#include "configurator/app/profile_settings.h"
#include "configurator/app/resource_strings.h"

namespace {

QString text(unsigned id) { return QString::fromStdWString(load_resource_string(id)); }

// A menu text without the shortcut written after its tab.
QString menu_text(unsigned id) { return text(id).section('\t', 0, 0); }

}  // namespace

presdan_main_window::presdan_main_window(CDALIPresdanDoc& doc, application_messages& messages)
    : doc_(doc), messages_(messages)
{
    setObjectName("presdan_main_window");
    setWindowTitle(text(resource_id::app_title));
    build_menus();

    auto* splitter = new QSplitter(this);
    tree_ = new QTreeWidget(splitter);
    tree_->setObjectName("network_tree");
    tree_->setHeaderHidden(true);
    auto* right = new QWidget(splitter);
    auto* right_layout = new QVBoxLayout(right);
    offline_start_ = new QGroupBox(text(resource_id::offline_caption), right);
    offline_start_->setObjectName("offline_start_options");
    auto* offline_layout = new QVBoxLayout(offline_start_);
    auto add_choice = [&](unsigned id, int choice, bool available) {
        auto* button = new QPushButton(text(id), offline_start_);
        button->setEnabled(available);
        connect(button, &QPushButton::clicked, this, [this, choice] { messages_.offline_start(choice); });
        offline_layout->addWidget(button);
    };
    // Opening files needs the network file format, which the program does not read yet.
    add_choice(resource_id::offline_demo, 0, false);
    add_choice(resource_id::offline_open, 1, false);
    add_choice(resource_id::offline_virtual, 2, true);
    right_layout->addWidget(offline_start_);
    right_layout->addStretch();
    splitter->setStretchFactor(0, 1);
    splitter->setStretchFactor(1, 2);
    setCentralWidget(splitter);

    update_notice_ = new QLabel(this);
    update_notice_->hide();
    statusBar()->addPermanentWidget(update_notice_);
    resize(900, 600);
    rebuild_tree();
}

void presdan_main_window::build_menus()
{
    QMenu* file = menuBar()->addMenu(text(resource_id::menu_file));
    QAction* new_document = file->addAction(menu_text(resource_id::command_new));
    new_document->setShortcut(QKeySequence::New);
    connect(new_document, &QAction::triggered, this, [this] { doc_.OnNewDocument(); });
    QAction* export_action = file->addAction(menu_text(resource_id::command_export));
    export_action->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_E));
    connect(export_action, &QAction::triggered, this, [this] { export_networks(); });
    file->addSeparator();
    QAction* quit = file->addAction(menu_text(resource_id::command_exit));
    connect(quit, &QAction::triggered, this, &QWidget::close);

    QMenu* language = menuBar()->addMenu(text(resource_id::menu_language));
    auto* group = new QActionGroup(this);
    for (const auto& choice : {std::pair{resource_id::command_german, 0}, std::pair{resource_id::command_english, 1}}) {
        const unsigned id = choice.first;
        const int language_id = choice.second;
        QAction* a = language->addAction(menu_text(id));
        a->setCheckable(true);
        // The check mark shows the running language, not the one chosen for the next start.
        a->setChecked(settings().language_id == language_id);
        group->addAction(a);
        connect(a, &QAction::triggered, this, [this, language_id] { choose_language(language_id); });
    }

    QMenu* help = menuBar()->addMenu(text(resource_id::menu_help));
    QAction* about = help->addAction(menu_text(resource_id::command_about));
    connect(about, &QAction::triggered, this, [this] { show_about_box(); });
}

void presdan_main_window::rebuild_tree()
{
    tree_->clear();
    std::lock_guard guard(doc_.list.mutex);
    for (const auto& network : doc_.list.networks) {
        std::wstring name = network->name;
        if (network->is_offline()) name += L" (offline)";
        auto* item = new QTreeWidgetItem(tree_, {QString::fromStdWString(name)});
        item->setData(0, Qt::UserRole, network->id);
        for (const auto& device : network->get_children())
            new QTreeWidgetItem(item, {QString::fromStdWString(device->name)});
    }
    tree_->expandAll();
}

void presdan_main_window::show_offline_start_options(bool show) { offline_start_->setVisible(show); }

void presdan_main_window::select_network(uint32_t node_id)
{
    for (int i = 0; i < tree_->topLevelItemCount(); ++i) {
        QTreeWidgetItem* item = tree_->topLevelItem(i);
        if (item->data(0, Qt::UserRole).toUInt() == node_id) tree_->setCurrentItem(item);
    }
}

void presdan_main_window::show_update_notice()
{
    update_notice_->setText(settings().language_id == 0 ? "Eine neuere Version ist verfügbar"
                                                        : "A newer version is available");
    update_notice_->show();
}

void presdan_main_window::choose_language(int id)
{
    profile::write_int(L"Language", L"ID", id);
    app_message_box(load_resource_string(resource_id::restart_for_language), box_icon::information, this);
}

void presdan_main_window::export_networks()
{
    QString filter;
    const QString csv_filter = "DALI Network Database File (*.csv)";
    QString path = QFileDialog::getSaveFileName(nullptr, QString(), QString(),
                                                "SQLite Database files (*.db);;" + csv_filter, &filter);
    if (path.isEmpty()) return;
    if (filter == csv_filter && !path.endsWith(".csv", Qt::CaseInsensitive)) path += ".csv";
    const std::filesystem::path target = path.toStdString();
    if (filter != csv_filter) {
        // The database writer comes with the gateway networks.
        if (std::filesystem::exists(target)) app_message_box(L"Database upgrade is not yet supported!", box_icon::information, this);
        else app_message_box(L"Error creating database file!", box_icon::error, this);
        return;
    }
    QApplication::setOverrideCursor(Qt::WaitCursor);
    std::vector<std::shared_ptr<CDALINetwork>> networks;
    {
        std::lock_guard guard(doc_.list.mutex);
        networks = doc_.list.networks;
    }
    const export_result result = export_networks_csv(networks, target);
    QApplication::restoreOverrideCursor();
    if (result == export_result::open_failed) app_message_box(L"Error trying to open the output file!", box_icon::information, this);
    else if (result == export_result::failed) app_message_box(L"Error exporting data!", box_icon::information, this);
}

void presdan_main_window::show_about_box()
{
    QDialog box(this);
    box.setWindowTitle(text(resource_id::about_caption));
    auto* layout = new QVBoxLayout(&box);
    auto* top = new QHBoxLayout;
    auto* icon = new QLabel(&box);
    icon->setPixmap(windowIcon().pixmap(32, 32));
    top->addWidget(icon);
    int major = 0, minor = 0, build = 0, revision = 0;
    const QString version = get_program_file_version(major, minor, build, revision)
                                ? QString::fromStdString(fmt::format(" V{}.{}.{}{}", major, minor, build, presdan_build_tag))
                                : QString(" V?");
    auto* version_label = new QLabel(version, &box);
    QFont bold = version_label->font();
    bold.setBold(true);
    bold.setPointSize(bold.pointSize() + 1);
    version_label->setFont(bold);
    top->addWidget(version_label);
    top->addStretch();
    layout->addLayout(top);
    layout->addWidget(new QLabel(text(resource_id::about_notice), &box));
    const QString address = QString::fromStdWString(profile::get_string(L"Settings", L"web_address", L""));
    if (address.startsWith("https://")) {
        auto* link = new QLabel(text(resource_id::about_updates) + QString(" <a href=\"%1\">%1</a>").arg(address.toHtmlEscaped()), &box);
        link->setOpenExternalLinks(true);
        layout->addWidget(link);
    }
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok, &box);
    connect(buttons, &QDialogButtonBox::accepted, &box, &QDialog::accept);
    layout->addWidget(buttons);
    box.exec();
}
