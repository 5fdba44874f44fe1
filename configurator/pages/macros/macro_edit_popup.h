#pragma once
// The popup in which the user edits the parameters of one macro step chosen
// in a command selection: it shows the step page of the macro type (made
// once per type and kept), and when it loses the activation or the user
// presses Enter it stores the page back into its bytes and tells its owner
// (notice 1181, 435, 1). Escape hides it and keeps the bytes it was given.

#include <QPointer>

#include <map>
#include <memory>
#include <vector>

#include "configurator/pages/framework/popup_dialog.h"
#include "configurator/pages/macros/macro_page.h"

class CPictureCtrl;
class QGroupBox;
class QVBoxLayout;

class MacroEditPopupPanel : public base_popup_dialog {
public:
    static constexpr int dialog_id = 435;

    explicit MacroEditPopupPanel(QWidget* parent);
    ~MacroEditPopupPanel() override;

    void set_macro(int macro_type, const std::vector<uint8_t>& bytes, int option_value);
    void show_at_rect(QWidget* owner, const QRect& anchor);
    void show_at(QWidget* owner, const QPoint& point) override;
    void get_header_texts(std::wstring& title, std::wstring& hint) override;
    bool get_result(int& macro_type, std::vector<uint8_t>& bytes) const;

    macro_step_page* current_page() const { return current_.get(); }
    int page_count() const { return static_cast<int>(pages_.size()); }
    QGroupBox* frame() const { return frame_; }
    // The close mark (control 2975), an information picture.
    CPictureCtrl* close_mark() const { return close_; }
    static constexpr int close_size = 24;
    // The close request: hides, stores the page and tells the owner, unless
    // another window than the popup and the windows it sits in is active.
    void request_close();

protected:
    void changeEvent(QEvent* event) override;
    bool event(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void accept() override;
    void reject() override;

private:
    void show_current_page_only();
    // Popup (w + 57, h + 38), group box at (5, 5) of (w + 16, h + 24), close
    // mark at (w + 25, 10), page at (13, 21), for a page of w x h.
    void lay_out_page();
    void post_close_request();
    // Hides the popup and stores the page into the bytes; false (the popup
    // stays, the bytes unchanged) when the page refuses its entries.
    bool take_page_over();
    bool window_of_popup_active() const;
    // Posts the close notice (1181, 435, 1) to the owner, then forgets it.
    void tell_owner();

    int macro_type_ = 0;
    std::vector<uint8_t> bytes_;
    int option_value_ = 0;
    std::shared_ptr<macro_step_page> current_;
    std::map<int, std::shared_ptr<macro_step_page>> pages_;
    QGroupBox* frame_ = nullptr;
    CPictureCtrl* close_ = nullptr;
    bool close_posted_ = false;
    // The window shown for; none after it was told of the close.
    QPointer<QWidget> owner_;
};
