/*
 * Lets the user edit the program's settings through an options_model. The constructor fills the
 * widgets from settings(), and accept() carries them back and saves the profile. Nothing is
 * written before that, so Cancel leaves the settings untouched.
 */
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QVBoxLayout>

#include "configurator/app/app_dialogs.h"
#include "configurator/profile/profile_settings.h"
#include "configurator/texts/resource_strings.h"

namespace {
QString text(unsigned id) { return QString::fromStdWString(load_resource_string(id)); }
}  // namespace

OptionsDialog::OptionsDialog(QWidget* parent) : QDialog(parent)
{
    setObjectName("options_dialog");
    setWindowTitle(text(resource_id::options_caption));
    auto* layout = new QVBoxLayout(this);
    auto* form = new QFormLayout;
    language = new QComboBox(this);
    // The order is part of the meaning: the index itself is stored as language_entry, 0 for German
    // and 1 for English.
    language->addItem(text(resource_id::language_german));
    language->addItem(text(resource_id::language_english));
    form->addRow(text(resource_id::options_language), language);
    layout->addLayout(form);
    read_on_select = new QCheckBox(text(resource_id::options_read_on_select), this);
    auto_open = new QCheckBox(text(resource_id::options_auto_open), this);
    hints = new QCheckBox(text(resource_id::options_hints), this);
    layout->addWidget(read_on_select);
    layout->addWidget(auto_open);
    layout->addWidget(hints);
    auto* note = new QLabel(text(resource_id::options_note), this);
    note->setWordWrap(true);
    QFont f = note->font();
    f.setPointSizeF(f.pointSizeF() + 1);
    note->setFont(f);
    layout->addWidget(note);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    // accept() is virtual, so OK reaches the override below, which saves before it closes.
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);

    const options_model m = options_model::from_settings(settings());
    language->setCurrentIndex(m.language_entry);
    read_on_select->setChecked(m.read_on_select);
    auto_open->setChecked(m.auto_open_last_file);
    hints->setChecked(m.show_help_hints);
}

// Builds a new model from the widgets alone: an option added to options_model must be read here as
// well, or apply() gets its default. The settings are changed first, then saved, and the dialog
// closes last.
void OptionsDialog::accept()
{
    options_model m;
    m.language_entry = language->currentIndex();
    m.read_on_select = read_on_select->isChecked();
    m.auto_open_last_file = auto_open->isChecked();
    m.show_help_hints = hints->isChecked();
    m.apply(settings());
    save_profile_settings();
    QDialog::accept();
}
