#pragma once
// CACEdit: a one-line edit that offers the strings added to it as the user
// types, matched anywhere in the string and without regard to case, in the
// order they were added.

#include <QLineEdit>
#include <QStringList>

class QCompleter;
class QStringListModel;

class CACEdit : public QLineEdit {
    Q_OBJECT
public:
    explicit CACEdit(QWidget* parent = nullptr);

    // Adds one string to the list offered; a string already there is not added twice.
    void add_string(const QString& text);
    void remove_all();
    QStringList strings() const;
    QCompleter* completer_control() const { return completer_; }

private:
    QStringListModel* model_ = nullptr;
    QCompleter* completer_ = nullptr;
};
