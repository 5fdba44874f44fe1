/*
 * Keeps the offered strings in a single list model that the completer filters and strings() reads
 * back. Model and completer are children of the edit and are deleted with it.
 */
#include "platform/controls/autocomplete_edit.h"

#include <QCompleter>
#include <QStringListModel>

CACEdit::CACEdit(QWidget* parent) : QLineEdit(parent)
{
    model_ = new QStringListModel(this);
    completer_ = new QCompleter(model_, this);
    completer_->setCompletionMode(QCompleter::PopupCompletion);
    completer_->setCaseSensitivity(Qt::CaseInsensitive);
    completer_->setFilterMode(Qt::MatchContains);
    setCompleter(completer_);
}

void CACEdit::add_string(const QString& text)
{
    QStringList list = model_->stringList();
    // This comparison is case-sensitive, unlike the matching: "Off" and "OFF" can both be listed.
    if (text.isEmpty() || list.contains(text)) return;
    list.push_back(text);
    model_->setStringList(list);
}

void CACEdit::remove_all() { model_->setStringList({}); }

QStringList CACEdit::strings() const { return model_->stringList(); }
