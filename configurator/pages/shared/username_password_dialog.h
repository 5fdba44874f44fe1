#pragma once
// Asks for a user name and a password when a network interface wants to be
// logged in to, with a red line after a refused log-in. The answers come
// back as UTF-8; the password is held only until the caller has taken it,
// and every copy the dialog made is overwritten when it is dropped.

#include <QDialog>

#include <string>

class QLabel;
class QLineEdit;

// Overwrites the string's bytes before it is emptied.
void wipe_secret(std::string& secret);

class UsernamePasswordDialog : public QDialog {
public:
    UsernamePasswordDialog(std::string user_name, bool show_error, QWidget* parent = nullptr);
    ~UsernamePasswordDialog() override;

    const std::string& user_name() const { return user_name_; }
    // Hands the password over and leaves none behind in the dialog.
    std::string take_password();

    QLineEdit* user_edit() const { return user_edit_; }
    QLineEdit* password_edit() const { return password_edit_; }
    QLabel* error_line() const { return error_; }

    // Runs the dialog modally: QDialog::Accepted when the user confirmed,
    // QDialog::Rejected otherwise (the toolkit's OK and Cancel results).
    int DoModal() { return exec(); }

    // The themed background; the error line shown or hidden.
    void OnInitDialog();
    // Both texts as UTF-8 into the results, then closed with OK.
    void OnOK();
    void accept() override;
    void reject() override;

private:
    void clear_password_edit();

    bool show_error_ = false;
    std::string user_name_;
    std::string password_;
    QLabel* error_ = nullptr;
    QLineEdit* user_edit_ = nullptr;
    QLineEdit* password_edit_ = nullptr;
};

// The prompt of the bus access library's log-in (its `credentials_prompt`):
// the dialog, opened with the error line after a refused log-in; false when
// the user cancels.
bool ask_interface_credentials(bool retry, std::string& user, std::string& password, QWidget* parent = nullptr);
