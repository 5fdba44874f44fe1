/*
 * Builds the modal login dialog, runs it and hands back the user name with the password in
 * protected form. Cancelling, a missing Qt application and a failed protection all return nothing,
 * so the caller cannot tell them apart.
 */
#include "access_library/cloud/credential_prompt.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

#include "access_library/cloud/cloud_login.h"
#include "access_library/cloud/qt_application_scope.h"

namespace ostrevan {
namespace {

// The field sizes of the system prompt this dialog stands in for.
constexpr int max_user_name_chars = 513;
constexpr int max_password_chars = 256;

}  // namespace

std::optional<CloudCredentials> show_credential_prompt(QWidget* parent, const std::string& target) {
    // Must come before the dialog, since a widget needs an application object, and is destroyed
    // after it for the same reason.
    qt_application_scope application;
    if (!application.usable()) return std::nullopt;

    QDialog dialog(parent);
    dialog.setWindowTitle(QStringLiteral("Tavrish Cloud"));
    dialog.setModal(true);
    // The widgets and layouts made with new belong to the dialog through their parent or
    // addLayout, and are deleted with it.
    auto* layout = new QVBoxLayout(&dialog);
    layout->addWidget(new QLabel(QStringLiteral("Please enter Your username and password"), &dialog));
    auto* host = new QLabel(QString::fromUtf8(target.c_str()), &dialog);
    host->setEnabled(false);
    layout->addWidget(host);
    auto* form = new QFormLayout;
    auto* user = new QLineEdit(&dialog);
    user->setObjectName(credential_user_field);
    user->setMaxLength(max_user_name_chars);
    auto* password = new QLineEdit(&dialog);
    password->setObjectName(credential_password_field);
    password->setMaxLength(max_password_chars);
    password->setEchoMode(QLineEdit::Password);
    form->addRow(QStringLiteral("User name:"), user);
    form->addRow(QStringLiteral("Password:"), password);
    layout->addLayout(form);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    layout->addWidget(buttons);
    user->setFocus();

    // exec runs its own event loop until a button or closing the window ends the dialog.
    if (dialog.exec() != QDialog::Accepted) return std::nullopt;

    CloudCredentials credentials;
    credentials.user_name = user->text().toStdWString();
    std::wstring plain = password->text().toStdWString();
    password->clear();
    // The field was cleared first, so on failure plain is the copy left to wipe. The size is in
    // bytes: 10 characters of 4 bytes make 40.
    if (!credentials.password.protect(plain)) {
        wipe(plain.data(), plain.size() * sizeof(wchar_t));
        return std::nullopt;
    }
    return credentials;
}

}  // namespace ostrevan
