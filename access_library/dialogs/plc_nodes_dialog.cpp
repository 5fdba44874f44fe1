/*
 * Lets the user edit a list of paths in place and saves it on OK. The constructor fills the list
 * from load_plc_nodes; adding, editing and deleting change just the list widget, and accept is the
 * one place that writes to the registry, so Cancel discards the changes. Key handling keeps Enter
 * and Escape inside a running edit. The list widget is the only copy of the paths while the dialog
 * is open.
 */
#include "access_library/dialogs/plc_nodes_dialog.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

#include "access_library/dialogs/dialog_application.h"
#include "access_library/dialogs/dialog_seams.h"
#include "access_library/dialogs/library_texts.h"
#include "access_library/dialogs/plc_nodes.h"

namespace ostrevan {
namespace {

QListWidgetItem* make_item(const QString& text) {
    auto* item = new QListWidgetItem(text);
    // List items are not editable by default; without this flag editItem could not open an editor
    // on them.
    item->setFlags(item->flags() | Qt::ItemIsEditable);
    return item;
}

QPushButton* plain_button(const QString& text, const char* name, QWidget* parent) {
    auto* button = new QPushButton(text, parent);
    button->setObjectName(QString::fromLatin1(name));
    // Buttons in a QDialog are auto-default unless told otherwise, and Enter would then press
    // whichever has the focus instead of the one default button.
    button->setAutoDefault(false);
    return button;
}

}  // namespace

plc_next_nodes_edit_dialog::plc_next_nodes_edit_dialog(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("plc_next_nodes_edit_dialog"));
    setWindowTitle(QString::fromStdWString(library_text(15)));

    // Widgets created with `this` as parent are deleted by Qt together with the dialog, so the
    // members are plain pointers without cleanup.
    heading_ = new QLabel(QString::fromStdWString(library_text(16)), this);
    heading_->setObjectName(QStringLiteral("heading"));
    list_ = new QListWidget(this);
    list_->setObjectName(QStringLiteral("nodes"));
    list_->setSelectionMode(QAbstractItemView::SingleSelection);
    // The first click on an entry selects it; a further click on the selected entry or the
    // platform's edit key starts the edit.
    list_->setEditTriggers(QAbstractItemView::SelectedClicked | QAbstractItemView::EditKeyPressed);
    heading_->setBuddy(list_);

    add_button_ = plain_button(QStringLiteral("&Add..."), "add", this);
    edit_button_ = plain_button(QStringLiteral("Edit"), "edit", this);
    // Enter outside an edit therefore starts editing the selected entry and does not confirm the
    // dialog.
    edit_button_->setDefault(true);
    delete_button_ = plain_button(QStringLiteral("Delete"), "delete", this);
    ok_button_ = plain_button(QStringLiteral("OK"), "ok", this);
    cancel_button_ = plain_button(QStringLiteral("Cancel"), "cancel", this);

    auto* buttons = new QVBoxLayout;
    for (QPushButton* button : {add_button_, edit_button_, delete_button_}) buttons->addWidget(button);
    buttons->addStretch();
    buttons->addWidget(ok_button_);
    buttons->addWidget(cancel_button_);
    auto* body = new QHBoxLayout;
    body->addWidget(list_, 1);
    body->addLayout(buttons);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(heading_);
    layout->addLayout(body);

    connect(add_button_, &QPushButton::clicked, this, &plc_next_nodes_edit_dialog::add_node);
    connect(edit_button_, &QPushButton::clicked, this, &plc_next_nodes_edit_dialog::edit_node);
    connect(delete_button_, &QPushButton::clicked, this, &plc_next_nodes_edit_dialog::delete_node);
    connect(ok_button_, &QPushButton::clicked, this, &plc_next_nodes_edit_dialog::accept);
    connect(cancel_button_, &QPushButton::clicked, this, &plc_next_nodes_edit_dialog::reject);

    for (const std::string& path : load_plc_nodes()) list_->addItem(make_item(QString::fromStdString(path)));
}

void plc_next_nodes_edit_dialog::add_node() {
    QListWidgetItem* item = make_item(QString::fromLatin1(new_plc_node_text));
    // The item must belong to the list before it can become current or be edited. Its editor opens
    // at once, with the start text ready to be extended.
    list_->addItem(item);
    list_->setCurrentItem(item);
    list_->setFocus();
    list_->editItem(item);
}

void plc_next_nodes_edit_dialog::edit_node() {
    QListWidgetItem* item = list_->currentItem();
    // Qt tracks the current and the selected item separately, so an entry can be current while
    // nothing is selected; the button then does nothing.
    if (!item || !item->isSelected()) return;
    list_->setFocus();
    list_->editItem(item);
    // The caret goes to the end: paths are mostly extended, not replaced.
    for (QLineEdit* editor : list_->viewport()->findChildren<QLineEdit*>()) {
        editor->end(false);
        // The caret is set again on the next pass of the event loop, which undoes a selection made
        // while the editor opens. With the editor as context object, the call is dropped if the
        // editor is deleted first.
        QTimer::singleShot(0, editor, [editor] { editor->end(false); });
    }
}

void plc_next_nodes_edit_dialog::delete_node() {
    QListWidgetItem* item = list_->currentItem();
    if (!item || !item->isSelected()) return;
    // takeItem removes the item from the list and passes its ownership to the caller, which has to
    // delete it.
    delete list_->takeItem(list_->row(item));
}

void plc_next_nodes_edit_dialog::keyPressEvent(QKeyEvent* event) {
    // Enter and Escape that end an in-place edit belong to that edit; they
    // must neither press the default button nor close the dialog.
    const auto editors = list_->viewport()->findChildren<QLineEdit*>();
    // A closed editor can remain a child of the viewport until Qt deletes it, so only a visible
    // one counts as a running edit.
    const bool editing = std::any_of(editors.begin(), editors.end(), [](QLineEdit* e) { return e->isVisible(); });
    if (editing &&
        (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter || event->key() == Qt::Key_Escape)) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

void plc_next_nodes_edit_dialog::accept() {
    std::vector<std::string> paths;
    paths.reserve(static_cast<size_t>(list_->count()));
    // Rows are taken in display order and unfiltered. A path entered twice is stored twice and
    // merged when load_plc_nodes next reads the key.
    for (int i = 0; i < list_->count(); ++i) paths.push_back(list_->item(i)->text().toStdString());
    store_plc_nodes(paths);
    QDialog::accept();
}

int run_plc_nodes_dialog(QWidget* parent) {
    // Qt needs an application object before a widget is created, so the guard comes first and is
    // destroyed after the dialog.
    dialog_application application;
    if (!application.usable()) return QDialog::Rejected;
    plc_next_nodes_edit_dialog dialog(parent);
    return run_modal(dialog);
}

}  // namespace ostrevan
