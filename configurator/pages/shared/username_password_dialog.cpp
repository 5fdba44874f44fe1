/*
 * Asks for a user name and a password in a modal dialog and hands both back as UTF-8 strings.
 * ask_interface_credentials builds the dialog, runs it and takes the answers out only after a
 * confirmation. OnOK brings the texts from the edit fields into the members, and take_password
 * then empties the password member. The password field is cleared on confirming, on cancelling and
 * on destruction.
 */
#include "configurator/pages/shared/username_password_dialog.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

#include "configurator/ui/dialog_template.h"
#include "configurator/ui/layout.h"

void wipe_secret(std::string& secret)
{
    // Through a volatile pointer so that the stores are not left out.
    volatile char* p = secret.data();
    // clear() on its own only sets the length to 0 and leaves the characters in the buffer, so the
    // zeros go in first, while size() still gives their number.
    for (size_t i = 0; i < secret.size(); ++i) p[i] = 0;
    secret.clear();
}

UsernamePasswordDialog::UsernamePasswordDialog(std::string user_name, bool show_error, QWidget* parent)
    : QDialog(parent), show_error_(show_error), user_name_(std::move(user_name))
{
    setWindowTitle(QString::fromUtf8("Authentifizierungsinformationen"));
    set_dialog_font(this, L"Tahoma", 8);
    auto* outer = new QVBoxLayout(this);
    auto* box = new QGroupBox(QString::fromUtf8("Geben Sie Ihren Benutzernamen und Ihr Kennwort ein."), this);
    outer->addWidget(box);
    auto* inner = new QVBoxLayout(box);
    error_ = new QLabel(QString::fromUtf8("Der Benutzername oder das Kennwort ist falsch."), box);
    error_->setObjectName("error_line");
    error_->setProperty("dlg_item_id", 2825);
    error_->setAlignment(Qt::AlignCenter);
    error_->setStyleSheet("color: rgb(255, 0, 0); background: transparent;");
    inner->addWidget(error_);
    auto* form = new QFormLayout;
    form->setLabelAlignment(Qt::AlignRight);
    user_edit_ = new QLineEdit(box);
    user_edit_->setObjectName("user_name");
    user_edit_->setProperty("dlg_item_id", 1566);
    password_edit_ = new QLineEdit(box);
    password_edit_->setObjectName("password");
    password_edit_->setProperty("dlg_item_id", 2824);
    password_edit_->setEchoMode(QLineEdit::Password);
    form->addRow(QString::fromUtf8("Benutzername:"), user_edit_);
    form->addRow(QString::fromUtf8("Kennwort:"), password_edit_);
    inner->addLayout(form);
    auto* buttons = new QDialogButtonBox(this);
    QPushButton* ok = buttons->addButton(QString::fromUtf8("OK"), QDialogButtonBox::AcceptRole);
    ok->setDefault(true);
    ok->setProperty("dlg_item_id", 1);
    buttons->addButton(QString::fromUtf8("Abbrechen"), QDialogButtonBox::RejectRole)->setProperty("dlg_item_id", 2);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    outer->addWidget(buttons);
    // The size of its template.
    apply_dialog_template(this, {481, 211, 127, L"Tahoma", 8});
    // Runs last because it sets the visibility of error_, which has to exist by then; DoModal does
    // not call it.
    OnInitDialog();
}

void UsernamePasswordDialog::OnInitDialog()
{
    enable_theme_dialog_texture_when_themed(this);
    error_->setVisible(show_error_);
}

UsernamePasswordDialog::~UsernamePasswordDialog()
{
    // The edit field is a child widget that the QWidget base destructor deletes later, so it can
    // still be reached here.
    clear_password_edit();
    wipe_secret(password_);
}

void UsernamePasswordDialog::clear_password_edit()
{
    if (password_edit_) password_edit_->clear();
}

// The OK button ends up here through the virtual call, so the texts are stored before the dialog
// closes.
void UsernamePasswordDialog::accept() { OnOK(); }

void UsernamePasswordDialog::OnOK()
{
    user_name_ = user_edit_->text().toStdString();
    // Wiped before assign, which may move to a larger buffer and release the old one with its
    // characters still in it.
    wipe_secret(password_);
    QByteArray bytes = password_edit_->text().toUtf8();
    password_.assign(bytes.constData(), static_cast<size_t>(bytes.size()));
    std::fill(bytes.begin(), bytes.end(), '\0');
    clear_password_edit();
    // Needs the qualified name: a plain accept() would be the override, which calls OnOK again
    // without end.
    QDialog::accept();
}

void UsernamePasswordDialog::reject()
{
    clear_password_edit();
    QDialog::reject();
}

std::string UsernamePasswordDialog::take_password()
{
    // Copied before the wipe zeroes the member's own buffer. A second call gives an empty string
    // until OnOK has run again.
    std::string out = password_;
    wipe_secret(password_);
    return out;
}

bool ask_interface_credentials(bool retry, std::string& user, std::string& password, QWidget* parent)
{
    UsernamePasswordDialog dialog(user, retry, parent);
    // After a cancel, user and password keep what the caller passed in.
    if (dialog.DoModal() != QDialog::Accepted) return false;
    user = dialog.user_name();
    wipe_secret(password);
    password = dialog.take_password();
    return true;
}
