/*
 * Lets a property page read and write one device, or the network itself, over the bus while the
 * window stays responsive, and supplies the identity header, address selectors and command combos
 * that pages share. A page is bound by activate, then read_device or write_device takes the bus,
 * shows a modal dialog and lets a worker thread call do_read_device or do_write_device. The
 * outcome comes back in operation_result and status_text, with failed reads rolled back to the
 * earlier settings. Progress travels from the worker as atomics or a locked text plus posted
 * events, which BasePage::event handles on the page's thread. One dialog at a time is registered
 * in current_dialog, and an operation that finds it visible gives up.
 */
#include "configurator/pages/framework/page_base.h"

#include <QCoreApplication>
#include <QEvent>
#include <QCheckBox>
#include <QBoxLayout>
#include <QSpacerItem>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QVBoxLayout>
#include <QLabel>
#include <QLayout>
#include <QPointer>
#include <QPushButton>
#include <QSignalBlocker>
#include <QThread>

#include <future>
#include <stdexcept>
#include <mutex>
#include <thread>

#include <fmt/format.h>

#include "common/protocol/result_codes.h"
#include "common/text/text.h"
#include "configurator/adapters/edit_settings.h"
#include "configurator/addressing/address_combos.h"
#include "configurator/bus/braxmoor.h"
#include "configurator/bus/bus_interface.h"
#include "configurator/bus/io_operation_lock.h"
#include "configurator/catalogue/catalogue_aliases.h"
#include "configurator/catalogue/pictures.h"
#include "configurator/dali/dali_utilities.h"
#include "configurator/gateways/hollin_network.h"
#include "configurator/io/bank_transfer.h"
#include "configurator/io/base_device_io.h"
#include "configurator/io/dali2_device_io.h"
#include "configurator/io/device_commands.h"
#include "configurator/model/base_device_settings.h"
#include "configurator/model/dali_device.h"
#include "configurator/model/dali_network.h"
#include "configurator/model/frames.h"
#include "configurator/pages/framework/bus_action.h"
#include "configurator/profile/profile_settings.h"
#include "configurator/sending/device_send.h"
#include "configurator/sending/network_list.h"
#include "configurator/settings/class0_gear_settings.h"
#include "configurator/settings/dali2_device_settings.h"
#include "configurator/tree/device_tree_model.h"
#include "configurator/ui/control_helpers.h"
#include "configurator/ui/message_boxes.h"
#include "configurator/ui/picture_control.h"
#include "configurator/ui/progress_dialog.h"
#include "platform/logging/logger.h"

// A non-zero value makes the next read go ahead even when reading on selection is off or unwritten
// edits are pending. The read takes the request with exchange(0), so it serves one read, and only
// the value 1 is recorded in last_read_forced.
std::atomic<int> force_device_read{0};
// Changed through set_io_running, which also wakes threads that block in wait() on this atomic. A
// plain assignment would leave such waiters asleep.
std::atomic<bool> device_io_running{false};

namespace {

// Page messages are small numbers, so they are shifted behind QEvent::User to stay clear of Qt's
// built-in event types. With QEvent::User at 1000, message 5 becomes event type 1005.
QEvent::Type event_type(int message) { return static_cast<QEvent::Type>(QEvent::User + message); }

// A wide string cannot be exchanged atomically, so writer and reader both take this lock. The
// posted event carries no text of its own: when two texts are set in quick succession, both events
// show the later one.
std::mutex progress_text_lock;
std::wstring progress_text;
// The dialog of the operation that runs now; read by workers for the
// marquee switch.
std::atomic<CLongOperationProgressDialog*> current_dialog{nullptr};

// Has to be declared after the dialog it registers. Locals end in reverse order, so current_dialog
// is null again before the dialog object is destroyed. An earlier registration is not restored,
// which is why operations refuse to start while another dialog is visible.
class dialog_registration {
public:
    explicit dialog_registration(CLongOperationProgressDialog& dialog) { current_dialog = &dialog; }
    ~dialog_registration() { current_dialog = nullptr; }
};

// The store comes before notify_all, so that a woken waiter sees the new value and does not go
// back to sleep.
void set_io_running(bool on)
{
    device_io_running = on;
    device_io_running.notify_all();
}


// Restores a node's settings when a read fails: the values go back into
// the same object, which pages and adapters point at.
class settings_rollback_guard {
public:
    // The shared pointer keeps the node alive until the rollback, even if the tree drops it during
    // the read. A node without settings gives no snapshot, and then the destructor has nothing to
    // restore.
    explicit settings_rollback_guard(CDALIDevice& node) : node_(node.shared_from_this())
    {
        if (node.settings) saved_ = node.settings->clone();
    }
    ~settings_rollback_guard()
    {
        if (armed_ && saved_ && node_->settings) node_->settings->assign(*saved_);
    }
    // Called once a read has succeeded. On every other way out of the reading function the
    // destructor puts the snapshot back.
    void disarm() { armed_ = false; }

private:
    std::shared_ptr<CDALIDevice> node_;
    std::unique_ptr<BaseDeviceSettings> saved_;
    bool armed_ = true;
};

std::wstring busy_status(const std::string& holder) { return bus_busy_text(holder); }


}  // namespace

// The callbacks stay empty until the host program fills them in, so each use in the pages tests
// the callback before calling it and has a fallback or does nothing. The object comes into being
// at the first call.
page_framework_services& page_services()
{
    static page_framework_services services;
    return services;
}

// The resource string wins and the fallback is used only when the lookup gives an empty text. The
// fallback must not be null, as a wide string is built from it.
std::wstring page_text(int id, const wchar_t* fallback)
{
    std::wstring text = load_resource_string(id);
    return text.empty() ? std::wstring(fallback) : text;
}

std::wstring read_failed_text() { return page_text(5721, L"Das Gerät konnte nicht ausgelesen werden."); }

std::wstring save_failed_text() { return page_text(439, L"An Error occured during saving!"); }

// Tells a specific message, such as a busy bus or a cancelled read, from the general failure text.
// It compares whole strings, so a read that wants to count as generally failed has to use exactly
// what read_failed_text returns.
bool is_own_read_message(const std::wstring& status_text)
{
    return !status_text.empty() && status_text != read_failed_text();
}

CLongOperationProgressDialog* get_long_operation_progress_dialog() { return current_dialog.load(); }

// ---- BasePage ----

BasePage::BasePage(QWidget* parent) : property_page(parent) {}

// A deleteLater is held back by event() while an operation runs, so a count above zero here means
// that the page went another way, for example by a direct delete or with its parent.
BasePage::~BasePage()
{
    if (operations_ > 0) logging::error("a page was destroyed while its operation ran");
}

// A counter rather than a flag, so that overlapping operations release the page with the last one.
// With two running, the end of the first leaves the count at 1 and a pending close goes on
// waiting.
BasePage::operation_scope::operation_scope(BasePage& page) : page_(&page) { ++page.operations_; }

BasePage::operation_scope::~operation_scope()
{
    if (!page_) return;
    // A close that came while the operation ran is carried out now, from
    // the event loop, once the caller has returned.
    if (--page_->operations_ == 0 && page_->close_pending_) page_->deleteLater();
}

// Runs on the page's own thread and is the receiving end of advance, set_text and post_repaint.
// Returning true for DeferredDelete swallows the event, and that is what keeps the object alive,
// because QObject would delete it in its own handler. The last operation_scope then asks for the
// deletion again.
bool BasePage::event(QEvent* e)
{
    if (e->type() == QEvent::DeferredDelete && operations_ > 0) {
        // The worker still uses the page: end it when the operation is over.
        close_pending_ = true;
        hide();
        return true;
    }
    if (e->type() == event_type(page_message::progress_step)) {
        on_progress_step();
        return true;
    }
    if (e->type() == event_type(page_message::progress_text)) {
        std::wstring text;
        {
            // The text is copied out and the lock dropped before the dialog is touched, so a
            // worker calling set_text does not have to wait for the dialog to take the new text.
            std::lock_guard guard(progress_text_lock);
            text = progress_text;
        }
        if (auto* dialog = current_dialog.load()) dialog->set_text(text);
        return true;
    }
    if (e->type() == event_type(page_message::repaint)) {
        update();
        return true;
    }
    return property_page::event(e);
}

// Adds one step to the stored position and shows it as a percentage. With a range of 4 and a
// position of 2 the dialog gets 3 * 100 / 4 = 75. A step past the range starts again at 0, so a
// worker may report more steps than it announced. A range of zero or below gives the marquee,
// which also keeps the division from meeting a zero.
void BasePage::on_progress_step()
{
    CLongOperationProgressDialog* dialog = current_dialog.load();
    const int range = progress_range.load();
    if (range > 0) {
        int position = progress_position.load() + 1;
        if (position > range) position = 0;
        progress_position = position;
        if (dialog) dialog->set_progress(position * 100 / range);
    } else if (dialog && !dialog->is_marquee()) {
        dialog->set_marquee(true);
    }
}

// The id list ends at the first 0, even if count is larger, and a negative count means that only
// the 0 ends it. For {12, 13, 0} with count 1, just id 12 is switched. A null list does nothing.
void BasePage::enable_dialog_items(const int* ids, bool enable, int count)
{
    for (int i = 0; ids && (count < 0 || i < count) && ids[i] != 0; ++i) enable_dlg_item(this, ids[i], enable);
}

// The list ends by the same rules as in enable_dialog_items.
void BasePage::show_dialog_items(const int* ids, bool show, int count)
{
    for (int i = 0; ids && (count < 0 || i < count) && ids[i] != 0; ++i) show_dlg_item(this, ids[i], show);
}

// postEvent may be called from any thread and takes over the event object, so workers can ask for
// a repaint without touching the widget.
void BasePage::post_repaint() { QCoreApplication::postEvent(this, new QEvent(event_type(page_message::repaint))); }

void BasePage::advance() { QCoreApplication::postEvent(this, new QEvent(event_type(page_message::progress_step))); }

// The handler adds one step itself, so the position stored here is the number of steps already
// done. set_position(2) with a range of 4 shows step 3, that is 75 percent.
void BasePage::set_position(int position)
{
    progress_position = position;
    advance();
}

// A negative step count turns the marquee on at once. Zero turns it off here, but the next
// progress step switches it on again, since the handler needs a range above zero to show a
// percentage.
void BasePage::set_range(int steps)
{
    progress_range = steps;
    if (auto* dialog = current_dialog.load()) dialog->set_marquee(steps < 0);
}

// The text is stored before the event is posted. The other way round, the page could handle the
// event first and show the previous text.
void BasePage::set_text(const std::wstring& text)
{
    {
        std::lock_guard guard(progress_text_lock);
        progress_text = text;
    }
    QCoreApplication::postEvent(this, new QEvent(event_type(page_message::progress_text)));
}

namespace {

// Adds the cancel button and runs the dialog. A click does not close the dialog: it sets
// cancel_requested, calls on_cancel to stop the work, and the dialog stays up until the worker
// calls close with its result. The button is disabled at the first click, so on_cancel runs once
// at most. A dialog without a layout still gets the button as its child.
int run_page_dialog(CLongOperationProgressDialog& dialog, std::atomic<bool>& cancel_requested,
                    std::function<void()> on_cancel)
{
    cancel_requested = false;
    auto* cancel = new QPushButton(QString::fromStdWString(page_text(2, L"Abbrechen")), &dialog);
    cancel->setObjectName("cancel_operation");
    if (dialog.layout()) dialog.layout()->addWidget(cancel);
    QObject::connect(cancel, &QPushButton::clicked, &dialog, [&cancel_requested, cancel, on_cancel = std::move(on_cancel)] {
        cancel->setEnabled(false);
        cancel_requested = true;
        on_cancel();
    });
    return dialog.run_modal();
}

}  // namespace

// With a null bus a cancel shows in cancel_requested alone. The work then has to look at that flag
// itself if it is to end early.
int BasePage::run_dialog(CLongOperationProgressDialog& dialog, BaseDALIBusInterface* bus)
{
    return run_page_dialog(dialog, cancel_requested, [bus] {
        // The send in progress ends at its next frame with an abort.
        if (bus) bus->abort_flag = true;
    });
}

int BasePage::run_dialog(CLongOperationProgressDialog& dialog, bus_action_run& run)
{
    return run_page_dialog(dialog, cancel_requested, [&run] { run.cancel(); });
}

// Runs any function on a worker thread behind the progress dialog. The return value is 0 in every
// case, and the function's own result is left in operation_result, which is also 0 when the
// function throws. A steps value of -1 shows the marquee and leaves progress_range as the page had
// it.
int BasePage::run_modal_with_progress(const std::function<int(BasePage*)>& function, const std::wstring& text, int steps)
{
    operation_result = 0;
    status_text.clear();
    progress_position = 0;
    if (steps != -1) progress_range = steps;
    // A second modal dialog is not opened over a visible one. The function is then not run at all,
    // and operation_result stays 0.
    if (auto* running = current_dialog.load(); running && running->isVisible()) return 0;
    operation_scope scope(*this);
    CLongOperationProgressDialog dialog(window());
    dialog.setObjectName("page_progress_dialog");
    dialog_registration registration(dialog);
    dialog.set_marquee(steps == -1);
    dialog.set_text(text);
    // The worker uses the function and the dialog by reference, so both must outlive it.
    // Exceptions are turned into 0 inside the thread, since one that left the thread function
    // would end the program.
    std::jthread worker([this, &function, &dialog] {
        int r = 0;
        try {
            r = function(this);
        } catch (...) {
            r = 0;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        dialog.close(r, true);
    });
    operation_result = run_dialog(dialog, nullptr);
    // The dialog can end its modal loop while the worker is still inside close(). The join makes
    // sure the worker has left the dialog before it is destroyed.
    worker.join();
    return 0;
}

// ---- DeviceInfoPage ----

namespace {

constexpr const wchar_t* maker_name = L"Tavrish";

// The built-in article rows of the header: by device class and internal
// type id (product code -1: any). A row may name the manufacturer too (an
// OEM firm's device). The rows are catalogue data; the lookup order is
// the header's rule.
struct header_article_row {
    int device_class;
    int type;
    int product_code;
    const wchar_t* article;
    const wchar_t* manufacturer;  // null: the maker
};
// Searched from the top, and the first match wins. The two rows of class 5, type 7 differ only in
// the product code: code 2 gives "MS-2", while code 3 matches neither and the built-in lookup
// yields "N/A".
constexpr header_article_row header_article_rows[] = {
    {0, 347, -1, L"PSU 240", nullptr},
    {0, 405, -1, L"LD2-35", nullptr},
    {0, 408, -1, L"LD2-50", nullptr},
    {0, 431, -1, L"LD2-75", nullptr},
    {4, 3, -1, L"PB4", nullptr},
    {5, 7, 1, L"MS-1", nullptr},
    {5, 7, 2, L"MS-2", nullptr},
    {6, 1, -1, L"RM-1", nullptr},
};
// {article number, type id} of the maker's gear without a row; a pair with
// type 0 ends the list.
constexpr std::pair<int32_t, int> header_article_numbers[] = {
    {7101, 7101}, {7205, 7205}, {7310, 7310}, {0, 0},
};
// OEM codes (brand << 8 | 0x02, and 0x0800) to firm names.
constexpr std::pair<uint16_t, const wchar_t*> header_oem_names[] = {
    {0x0202, L"Lumivar"}, {0x0302, L"Orbeline"}, {0x0602, L"Brakeston"}, {0x0800, L"Velmora"},
    {0x0902, L"Quendal"}, {0x0F02, L"Hestrom"}, {0x1402, L"Arcadis Licht"},
};

// Puts one space in front of the text as padding, so "PB4" is shown as " PB4" and an empty text
// stays empty. Setting a label only when its text differs avoids needless layout requests, to
// which the header answers by measuring itself again.
void set_padded(QLabel* label, const std::wstring& text)
{
    const QString shown = text.empty() ? QString() : " " + QString::fromStdWString(text);
    if (label && label->text() != shown) label->setText(shown);
}

}  // namespace

// Works in layers, where each later one may overwrite the earlier: the built-in row, the article
// number list, the OEM code, then the article stored in the device. A gear of type 7205 has no
// row, so the list gives article "7205" and the maker's name, and a valid OEM code 0x0302 then
// changes the manufacturer to "Orbeline". For a device class outside these branches both texts can
// stay unset, so callers have to test them.
device_maker_texts header_maker_texts(const CDALIDevice& d, bool stored_article)
{
    device_maker_texts out;
    // With by_code false the product code is ignored, as control gear is told apart by type alone.
    // Otherwise a row matches when its code is negative or equals the device's code.
    const auto row_for = [&](int device_class, bool by_code) -> const header_article_row* {
        for (const header_article_row& r : header_article_rows)
            if (r.device_class == device_class && r.type == d.type &&
                (!by_code || r.product_code < 0 || r.product_code == d.product_code))
                return &r;
        return nullptr;
    };
    if (d.device_class == device_class::control_gear) {
        out.manufacturer = maker_name;
        if (const header_article_row* r = row_for(0, false)) {
            out.article = r->article;
            if (r->manufacturer) out.manufacturer = r->manufacturer;
        } else {
            out.manufacturer = L"N/A";
            out.article = L"N/A";
            // The end test comes before the comparison, so a device whose own type is 0 does not
            // match the closing pair and keeps "N/A".
            for (const auto& [number, type] : header_article_numbers) {
                if (type == 0) break;
                if (type != d.type) continue;
                out.article = number == 0 ? std::wstring() : std::to_wstring(number);
                out.manufacturer = maker_name;
                break;
            }
        }
    } else if (d.device_class == 4 || d.device_class == 5 || d.device_class == 6) {
        out.manufacturer = maker_name;
        if (const header_article_row* r = row_for(d.device_class, true)) {
            out.article = r->article;
            if (r->manufacturer) out.manufacturer = r->manufacturer;
        } else {
            out.manufacturer = L"N/A";
            out.article = L"N/A";
        }
    }
    const uint32_t oem = static_cast<uint32_t>(d.oem_code);
    if (d.is_valid(device_valid::oem_code)) {
        // An odd code stands for the maker, whatever its high byte holds: 0x0303 shows the maker,
        // 0x0302 the OEM firm. An even code that the list does not hold leaves the manufacturer
        // found so far.
        if (oem & 0x1) {
            out.manufacturer = maker_name;
        } else {
            for (const auto& [code, name] : header_oem_names)
                if (code == (oem & 0xFFFF)) out.manufacturer = name;
        }
    }
    if (stored_article) apply_stored_article(d, out);
    return out;
}

// Replaces the built-in article with the one stored in the device where that can be used, and
// otherwise leaves the text as it came in. The low two bits of the OEM code choose the branch:
// with either set, a number of 0xFFFFFFFF counts as not written and changes nothing.
void apply_stored_article(const CDALIDevice& d, device_maker_texts& out)
{
    const uint32_t oem = static_cast<uint32_t>(d.oem_code);
    const bool own_or_oem = (oem & 0x3) != 0;
    const uint32_t number = static_cast<uint32_t>(d.article_number);
    const std::wstring suffix = utf8_to_wstring(d.article_suffix);
    const bool number_valid = d.is_valid(device_valid::article_number);
    const bool suffix_valid = d.is_valid(device_valid::article_suffix);
    if (own_or_oem && number != 0xFFFFFFFF) {
        // Type 347 keeps its suffix only if it contains "-HS". Number 240 with "-HS2" becomes
        // "240-HS2", while any other suffix is dropped and leaves "240".
        if (d.type == 347) {
            out.article = std::to_wstring(number) + (suffix.find(L"-HS") != std::wstring::npos ? suffix : L"");
        } else if (!(d.device_class == 5 && d.type == 7) && number_valid && suffix_valid) {
            // Two OEM codes have their own article format. Number 1234 with suffix "X" becomes
            // "B1234X" for 0x0602, "0001234X" for 0x0902 and "1234X" for the rest. Class 5, type 7
            // does not come here and keeps the article found by product code.
            switch (oem & 0xFFFF) {
            case 0x0602: out.article = L"B" + std::to_wstring(number) + suffix; break;
            case 0x0902: out.article = utf8_to_wstring(fmt::format("{:07d}", number)) + suffix; break;
            default: out.article = std::to_wstring(number) + suffix; break;
            }
        }
    } else if (!own_or_oem && number_valid) {
        out.article = std::to_wstring(number) + (suffix_valid ? suffix : L"");
    }
}

// Looks at class and type but not at the product code. It can therefore say true for a device,
// such as class 5, type 7 with code 3, for which header_maker_texts finds no row.
bool header_has_article_row(const CDALIDevice& d)
{
    for (const header_article_row& r : header_article_rows)
        if (r.device_class == d.device_class && r.type == d.type) return true;
    return false;
}

// The text is escaped first and the line breaks are replaced afterwards. In the other order the
// inserted tags would be escaped too and show up as plain text. An empty text gives an empty tip,
// which Qt does not display.
QString manufacturing_tip(const std::wstring& production)
{
    if (production.empty()) return {};
    QString lines = QString::fromStdWString(production).toHtmlEscaped();
    lines.replace(QLatin1Char('\n'), QStringLiteral("<br>"));
    // Rich text: the title in bold above the lines, no icon, at most 200 pixels wide.
    return QStringLiteral("<table width=\"200\"><tr><td><b>Manufacturing info</b><br>%1</td></tr></table>").arg(lines);
}

// Gives an empty text when neither of the low two OEM bits is set, or when the week is 53 or more
// and no identification has been read. Year 21, week 7, board 3 and assembly 'B' give "Year:
// 2021", "Week: 7" and "PCB: 3B " on three lines. An assembly value that is no letter is shown as
// a space.
std::wstring header_production_text(const CDALIDevice& d)
{
    if ((static_cast<uint32_t>(d.oem_code) & 0x3) == 0) return {};
    if (!d.ident_read && d.prod_week >= 53) return {};
    const wchar_t letter = (d.assembly >= 'A' && d.assembly <= 'Z') || (d.assembly >= 'a' && d.assembly <= 'z')
                               ? static_cast<wchar_t>(d.assembly)
                               : L' ';
    return L"Year: " + std::to_wstring(2000 + d.prod_year) + L"\nWeek: " + std::to_wstring(d.prod_week) + L"\nPCB: " +
           std::to_wstring(d.pcb) + letter + L" ";
}

// Builds the box in code on top of the dialog template. Two sizes are taken along the way: the
// template's size right after it is applied, before the layout can change it, and the minimum
// width at the very end, when all captions are in place. The first serves fit_when_placed_by_hand,
// the second set_width.
DeviceInfoPage::DeviceInfoPage(BaseDevicePage* owner, QWidget* parent) : QWidget(parent), owner_(owner)
{
    setObjectName("device_info_header");
    apply_dialog_template(this, header_template);
    template_size_ = size();
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    box_ = new QGroupBox(QString::fromUtf8(" Device Info "), this);
    outer->addWidget(box_);
    auto* grid = new QGridLayout(box_);
    grid->setContentsMargins(4, 2, 4, 2);
    // Each logical column takes two grid columns, caption and field. A field added at row 1,
    // column 1 has its caption in grid column 2 and its value in grid column 3.
    const auto add = [&](int row, int column, const QString& caption, QLabel*& field, const char* name) {
        grid->addWidget(new QLabel(caption, box_), row, column * 2);
        field = new QLabel(box_);
        field->setObjectName(name);
        // A long name or article wraps: the box must not push the page past
        // the property view.
        field->setWordWrap(true);
        grid->addWidget(field, row, column * 2 + 1);
    };
    add(0, 0, "Name", name_, "info_name");
    add(1, 0, QString::fromStdWString(page_text(5741, L"Artikelnummer")), article_, "info_article");
    add(2, 0, QString::fromStdWString(page_text(5742, L"Hersteller")), manufacturer_, "info_manufacturer");
    add(3, 0, QString::fromStdWString(page_text(5743, L"Seriennummer")), serial_, "info_serial");
    add(0, 1, "Firmware Ver", firmware_, "info_firmware");
    add(1, 1, "DALI Device Type", types_, "info_device_types");
    grid->addWidget(new QLabel(QString::fromUtf8("Short Address"), box_), 2, 2);
    auto* address_row = new QHBoxLayout;
    address_ = new QComboBox(box_);
    address_->setObjectName("info_address");
    set_ = new QPushButton(QString::fromUtf8("Set"), box_);
    set_->setObjectName("info_set_address");
    set_->setEnabled(false);
    address_row->addWidget(address_);
    address_row->addWidget(set_);
    grid->addLayout(address_row, 2, 3);
    firmware_button_ = new QPushButton(QString::fromUtf8("Firmware update"), box_);
    // The button is built hidden and disabled. Pages that offer a firmware update bring it up
    // through enable_firmware_button.
    firmware_button_->setObjectName("info_firmware_button");
    firmware_button_->setEnabled(false);
    firmware_button_->setVisible(false);
    grid->addWidget(firmware_button_, 3, 3);
    QObject::connect(firmware_button_, &QPushButton::clicked, this, [this] { open_firmware_update(); });
    manufacturer_->setToolTip(QString());
    // A label has no signal for a double click, so the header watches the label's events and opens
    // the firmware update from eventFilter.
    firmware_->installEventFilter(this);
    // The activated signal comes from the user's choice and not from setCurrentIndex, so filling
    // the header in update_from_device does not enable the Set button.
    QObject::connect(address_, &QComboBox::activated, this, [this](int) { on_address_selected(); });
    QObject::connect(set_, &QPushButton::clicked, this, [this] { apply_selected_address(); });
    minimum_width_ = sizeHint().width();
}

bool DeviceInfoPage::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == firmware_ && event->type() == QEvent::MouseButtonDblClick) {
        open_firmware_update();
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

// The base class handles the event first, so that fields and layout are up to date before the
// header is measured. A resize is passed on to the page, whose reserved strip above the rows has
// to match the header's height.
bool DeviceInfoPage::event(QEvent* event)
{
    const bool handled = QWidget::event(event);
    // Its own layout asks again whenever a field's text changes its width.
    if (event->type() == QEvent::Show || event->type() == QEvent::LayoutRequest) fit_when_placed_by_hand();
    if (event->type() == QEvent::Resize && owner_) owner_->follow_device_info_header_height();
    return handled;
}

// Equal minimum and maximum widths are what set_width leaves behind, and such a header keeps its
// fixed width. Fitting would otherwise undo the width the page asked for.
void DeviceInfoPage::fit_when_placed_by_hand()
{
    // In a layout the layout gives the size; a widget outside any layout
    // keeps Qt's default size, which squeezes every caption of the box.
    if (testAttribute(Qt::WA_LaidOut) || minimumWidth() == maximumWidth()) return;
    // Placed by hand it keeps at least its template's size, as the page
    // placing it expects.
    const QSize want = sizeHint().expandedTo(minimumSizeHint()).expandedTo(template_size_);
    // The wrapping labels make the height depend on the width, so the height is asked for at the
    // width that will really be used.
    const int height = hasHeightForWidth() ? std::max(heightForWidth(want.width()), want.height()) : want.height();
    // Resizing only on a difference lets the exchange come to rest: a resize can bring another
    // layout request, which leads back to this method.
    if (size() != QSize(want.width(), height)) resize(want.width(), height);
}

// The tip holds the full name without the padding, for names that are hard to read in the narrow
// field.
void DeviceInfoPage::set_name_text(const std::wstring& text)
{
    set_padded(name_, text);
    name_->setToolTip(QString::fromStdWString(text));
}
void DeviceInfoPage::set_manufacturer_text(const std::wstring& text) { set_padded(manufacturer_, text); }
void DeviceInfoPage::set_device_types_text(const std::wstring& text) { set_padded(types_, text); }
void DeviceInfoPage::set_serial_text(const std::wstring& text) { set_padded(serial_, text); }
void DeviceInfoPage::set_firmware_text(const std::wstring& text) { set_padded(firmware_, text); }
void DeviceInfoPage::set_article_text(const std::wstring& text)
{
    set_padded(article_, text);
    // The tip only while there is something to show.
    article_->setToolTip(QString::fromStdWString(text));
}
void DeviceInfoPage::set_article_text(const std::string& text) { set_article_text(utf8_to_wstring(text)); }

// A width below the one the captions needed at construction is ignored, and the header keeps its
// size. Otherwise the box gets the width and the header 6 pixels more: 400 gives a box of 400 in a
// header of 406.
void DeviceInfoPage::set_width(int width)
{
    if (width < minimum_width_) return;
    box_->setFixedWidth(width);
    setFixedWidth(width + 6);
}

// The value holds major, minor and build in one byte each. 0x010305 is shown as "1.3.5" with the
// build and "1.3" without. A build of 0xFF counts as unknown and is left out, and when all three
// bytes are 0xFF the field shows "?.?".
void DeviceInfoPage::set_firmware_version(int value, bool with_build)
{
    const int major = (value >> 16) & 0xFF, minor = (value >> 8) & 0xFF, build = value & 0xFF;
    std::string text;
    if ((value & 0xFFFFFF) == 0xFFFFFF)
        text = "?.?";
    else if (with_build && build != 0xFF)
        text = fmt::format("{}.{}.{}", major, minor, build);
    else
        text = fmt::format("{}.{}", major, minor);
    set_firmware_text(utf8_to_wstring(text));
}

// Fills the list once and returns at once on later calls. The position of an entry equals its
// address for 0 to 63, and "No Address" can only stand at position 64. update_from_device,
// on_address_selected and apply_selected_address all work by position, so entries must not be
// reordered or left out.
void DeviceInfoPage::fill_address_combo(int device_class)
{
    if (address_->count() > 0) return;
    for (int a = 0; a < 64; ++a) {
        const std::string text = device_class == device_class::control_gear           ? fmt::format("A{}", a)
                                 : device_class == device_class::dali2_control_device ? fmt::format("A{}²", a)
                                                                                      : fmt::format("kA{}", a);
        address_->addItem(QString::fromStdString(text), a);
    }
    if (settings().broadcast_device_address_enable) address_->addItem(QString::fromUtf8("No Address"), 255);
}

// Fills all fields from the document's device and leaves them as they are if the device is gone.
// It sends nothing itself, so it can be called after activation and again after each read.
void DeviceInfoPage::update_from_device()
{
    const std::shared_ptr<CDALIDevice> device = owner_->get_device();
    if (!device) return;
    fill_address_combo(device->device_class);

    std::wstring name;
    if (composite_) {
        device->get_default_name(name, false);
    } else if (const std::shared_ptr<CDALINetwork> net = owner_->get_network()) {
        name = net->get_shared_device_default_name(device);
    }
    set_name_text(name);

    if (!device->is_slave_bridge()) {
        // Packs the low 16 bits of the firmware word above the build byte, the layout
        // set_firmware_version expects: firmware 0x0103 with build 5 gives 0x010305. Control gear
        // shows its build number in any case, other devices only when the setting asks for it.
        const int version = static_cast<int>((static_cast<uint32_t>(device->firmware) & 0xFFFF) << 8 | device->build);
        set_firmware_version(version, settings().show_build_number_of_control_devices ||
                                          device->device_class == device_class::control_gear);
    }

    // Three cases are kept apart: an identification that was not read, one that was read but holds
    // 0xFFFFFFFF as its low word, and a real number.
    if (!device->is_valid(device_valid::ident)) {
        set_serial_text(std::wstring(L"N/A"));
    } else if (device->ident_low == 0xFFFFFFFF) {
        set_serial_text(std::wstring(L"Not written"));
    } else {
        std::wstring serial;
        set_serial_text(device->get_serial_number_text(serial, (static_cast<uint32_t>(device->oem_code) & 0x3) == 0));
    }

    // A read list that names no type shows an empty field, not "N/A".
    if (device->has_device_type_list()) {
        set_device_types_text(device->device_types_text());
    } else {
        set_device_types_text(std::wstring(L"N/A"));
    }

    const device_maker_texts maker = header_maker_texts(*device);
    if (maker.manufacturer) set_manufacturer_text(*maker.manufacturer);
    // A device that tells no article shows none, never the one of the
    // device this header showed before.
    set_article_text(maker.article.value_or(std::wstring()));
    manufacturer_->setToolTip(manufacturing_tip(header_production_text(*device)));

    // Address 255 means none and maps to position 64. If the list was filled without "No Address"
    // it has 64 entries, so position 64 lies outside it and the combo shows no selection.
    const int index = device->short_address == 255 ? 64 : device->short_address & 0x3F;
    set_->setEnabled(false);
    if (composite_ || device->is_slave_bridge()) {
        address_->setCurrentIndex(-1);
        address_->setEnabled(false);
    } else {
        address_->setCurrentIndex(index < address_->count() ? index : -1);
        // Type 346 shows its address here, but with the combo locked.
        address_->setEnabled(device->type != 346);
    }
}

// The order matters: update_from_device may enable the address combo again, so the locking has to
// come after it.
void DeviceInfoPage::show_read_only()
{
    update_from_device();
    address_->setEnabled(false);
    set_->setEnabled(false);
}

void DeviceInfoPage::enable_address_edit() { address_->setEnabled(true); }

// Set is offered only when the choice differs from the present address. For a device without an
// address, picking "No Address" again leaves the button disabled.
void DeviceInfoPage::on_address_selected()
{
    const std::shared_ptr<CDALIDevice> device = owner_->get_device();
    const int index = address_->currentIndex();
    set_->setEnabled(device && index >= 0 && index != (device->short_address == 255 ? 64 : device->short_address));
}

// Handles three moves. Taking the address away, or giving one to a device that has none, changes
// just the stored device and the tree. Moving from one address to another goes through
// change_device_address while a device session is open. Set is disabled at the end, but stays
// enabled if the user declines the warning.
void DeviceInfoPage::apply_selected_address()
{
    const std::shared_ptr<CDALIDevice> device = owner_->get_device();
    if (!device) return;
    const int index = address_->currentIndex();
    if (index < 0) return;
    if (index > 63) {
        device->short_address = 255;
        owner_->rebuild_device_tree(0);
    } else if (device->short_address == 255) {
        // The address given here is not sent to the device. For a device that is online the user
        // is therefore asked first, while an offline one takes the new value without a question.
        if (!device->is_offline() &&
            app_message_box(L"Warning! The device address will not be changed on DALI network! Continue?",
                            MB_YESNO | MB_ICONQUESTION, 0, this) != IDYES)
            return;
        device->short_address = static_cast<uint8_t>(index);
        owner_->rebuild_device_tree(0);
    } else {
        // The other devices stay quiet while the address moves.
        device_io_session session(device, true);
        owner_->change_device_address(index);
    }
    set_->setEnabled(false);
}

void DeviceInfoPage::open_firmware_update()
{
    const std::shared_ptr<CDALIDevice> device = owner_->get_device();
    if (!device || !owner_->get_network()) return;
    // A device of no firmware family has nothing the dialog could load.
    if (get_device_firmware_family(device) == 0) return;
    const auto& open = page_services().open_firmware_update;
    if (open && open(*this, device, device->short_address, 0, default_firmware_confirm_text)) {
        // The update may have changed the identification. With ident_read cleared, the next
        // do_read_device reads it again for devices whose variant bits ask for it.
        device->ident_read = false;
        owner_->post_view_refresh();
    }
}

// A null pointer stands for "no newer version known" and is stored as 0, with which the caption
// keeps its plain text. While the button is not enabled the value is just kept, and
// enable_firmware_button sets the caption later.
void DeviceInfoPage::set_latest_firmware_version(const uint32_t* version)
{
    latest_firmware_ = version ? *version : 0;
    if (firmware_button_enabled_) show_firmware_button_caption();
}

// The button speaks of new firmware only when a latest version is known and the device's firmware
// is lower. Equal versions keep the plain caption.
void DeviceInfoPage::show_firmware_button_caption()
{
    const std::shared_ptr<CDALIDevice> device = owner_->get_device();
    const bool older = device && latest_firmware_ != 0 && static_cast<uint32_t>(device->firmware) < latest_firmware_;
    firmware_button_->setText(QString::fromUtf8(older ? "New firmware availiable" : "Firmware update"));
}

void DeviceInfoPage::enable_firmware_button()
{
    show_firmware_button_caption();
    firmware_button_->setVisible(true);
    firmware_button_->setEnabled(true);
    firmware_button_enabled_ = true;
}

void DeviceInfoPage::disable_firmware_button()
{
    firmware_button_->setEnabled(false);
    firmware_button_->setVisible(false);
    firmware_button_enabled_ = false;
}

// ---- dali_address_selector ----

namespace {

// These values are also the positions in the kind combo, so they must follow the order in which
// attach adds texts 254 to 257.
constexpr int kind_broadcast = 0, kind_group = 1, kind_short = 2, kind_none = 3;

QString combo_string(int id) { return QString::fromStdWString(dali_utilities::combo_text(id)); }

}  // namespace

// Fails without changing anything if the network or the number combo is missing. The kind combo
// may be null, and then the selector deals in short addresses, whose list show_value fills.
bool dali_address_selector::attach(std::shared_ptr<CDALINetwork> net, QComboBox* kinds, QComboBox* numbers,
                                   bool with_none)
{
    if (!net || !numbers) return false;
    kind_combo = kinds;
    number_combo = numbers;
    network = std::move(net);
    if (kind_combo) {
        {
            // With signals blocked, rebuilding the list does not reach the page's slots as if the
            // user had changed the kind.
            const QSignalBlocker block(kind_combo);
            kind_combo->clear();
            for (int id : {254, 255, 256}) kind_combo->addItem(combo_string(id));
            if (with_none) kind_combo->addItem(combo_string(257));
        }
        select_kind();
        fill_number_list();
    }
    return true;
}

// The kind has to be selected first, as fill_number_list takes the kind from the combo. The last
// call is needed because fill_number_list selects a number only when the kind has changed.
void dali_address_selector::show_value()
{
    select_kind();
    fill_number_list();
    select_number();
}

// Turns the two combos back into a DALI address byte. Group 3 becomes 0x80 | 3 << 1 | 1 = 0x87 and
// short address 5 becomes 5 << 1 | 1 = 0x0B. The number list is refreshed first, so that the
// number belongs to the chosen kind, and with no number selected 0 is used.
void dali_address_selector::read_value()
{
    if (!kind_combo || !number_combo) return;
    const int kind = kind_combo->currentIndex();
    fill_number_list();
    const int selected = number_combo->currentIndex();
    const int n = selected < 0 ? 0 : selected;
    switch (kind) {
    case kind_broadcast: address = 0xFF; break;
    case kind_none: address = 0; break;
    case kind_group: address = static_cast<uint8_t>(0x80 | (n & 0x0F) << 1 | 1); break;
    default: address = static_cast<uint8_t>((n & 0x3F) << 1 | 1); break;
    }
    if (kind == kind_group) remembered_group = n & 0x0F;
    if (kind == kind_short) remembered_short = n & 0x3F;
}

// Reads the kind from the address byte: 0 is none, 0xFE and 0xFF are broadcast, 0x80 to 0x9F is a
// group, and any other value is taken as a short address. The number combo is enabled for groups
// and short addresses, since the other kinds have no number.
uint8_t dali_address_selector::select_kind()
{
    if (!kind_combo) {
        if (number_combo) number_combo->setEnabled(true);
        return kind_broadcast;
    }
    int kind = kind_short;
    if (address == 0)
        kind = kind_none;
    else if (address == 0xFE || address == 0xFF)
        kind = kind_broadcast;
    else if (address >= 0x80 && address <= 0x9F)
        kind = kind_group;
    {
        // A kind the combo does not offer ("keine" not asked for) selects
        // nothing.
        const QSignalBlocker block(kind_combo);
        kind_combo->setCurrentIndex(kind < kind_combo->count() ? kind : -1);
    }
    if (number_combo) number_combo->setEnabled(kind == kind_group || kind == kind_short);
    return static_cast<uint8_t>(kind);
}

// Decodes the number from the address byte: 0x87 >> 1 is 0x43, whose low four bits give group 3. A
// number beyond the end of the list falls back to the first entry.
uint8_t dali_address_selector::select_number()
{
    if (!kind_combo) return 0;
    const int kind = kind_combo->currentIndex();
    int number = 0;
    if (kind == kind_group) number = (address >> 1) & 0x0F;
    if (kind == kind_short) number = (address >> 1) & 0x3F;
    // When the user switches the kind, the address byte still belongs to the old one. Going from
    // short address 5 to groups would decode as group 5, so the last number used for groups is
    // taken instead, if there is one.
    if (remember_per_kind) {
        const bool group_byte = address >= 0x80 && address <= 0x9F, short_byte = address != 0 && address < 0x80;
        if (kind == kind_group) {
            if (group_byte) remembered_group = number;
            else if (remembered_group >= 0) number = remembered_group;
        }
        if (kind == kind_short) {
            if (short_byte) remembered_short = number;
            else if (remembered_short >= 0) number = remembered_short;
        }
    }
    if (number_combo) {
        const QSignalBlocker block(number_combo);
        number_combo->setCurrentIndex(number < number_combo->count() ? number : (number_combo->count() > 0 ? 0 : -1));
    }
    return static_cast<uint8_t>(number);
}

// The list is built again only when the kind differs from last_kind, so repeated calls do not
// throw away what the user picked. Broadcast and none leave the number combo empty and disabled.
void dali_address_selector::fill_number_list()
{
    if (!number_combo) return;
    const int kind = kind_combo ? kind_combo->currentIndex() : kind_short;
    if (kind != last_kind) {
        last_kind = kind;
        const QSignalBlocker block(number_combo);
        number_combo->clear();
        if (kind == kind_group) {
            dali_utilities::fill_group_addresses(network, *number_combo);
            number_combo->setEnabled(true);
        } else if (kind == kind_short) {
            dali_utilities::fill_immediate_dev_addresses(network, device_class, *number_combo,
                                                         device_class != 0 ? "(eA%d)" : "(A%d)");
            number_combo->setEnabled(true);
        } else {
            number_combo->setEnabled(false);
        }
        // A new list shows the stored number; an unchanged one keeps what
        // the user chose in it.
        select_number();
    }
}

// ---- command and fade combos ----

namespace {

constexpr int macro_text_ids[9] = {350, 351, 352, 353, 354, 355, 356, 357, 358};
// The text ids are not consecutive, 327 for one is skipped, so each fade time code needs its own
// entry in the table.
constexpr int fade_time_ids[16] = {322, 323, 324, 325, 326, 328, 329, 342, 343, 344, 345, 346, 347, 348, 359, 360};

// A code list ends at its first negative value. A null list counts as empty.
int list_length(const int* codes)
{
    int n = 0;
    for (const int* c = codes; c && *c >= 0; ++c) ++n;
    return n;
}

// Each entry carries 100000 plus its macro number as item data, so macro 3 has 100003 and cannot
// be mistaken for one of the low command codes.
void add_macros(QComboBox& combo)
{
    for (int i = 0; i < 9; ++i) combo.addItem(combo_string(macro_text_ids[i]), 100000 + i + 1);
}

// Codes 0 to 32 have consecutive texts from id 283 on, so code 5 uses text 288. A few special
// codes have texts of their own, and the rest are looked up in the command table.
QString command_code_text(int code)
{
    if (code >= 0 && code <= 32) return combo_string(283 + code);
    switch (code) {
    case page_command_code::dap_mask: return combo_string(361);
    case page_command_code::dap_level: return combo_string(276);
    case page_command_code::add_to_group: return combo_string(813);
    case page_command_code::remove_from_group: return combo_string(814);
    default: break;
    }
    std::wstring name;
    dali_utilities::DALI::get_command_name(code, name);
    // Selection is by position: a code the command table does not name
    // still gets its entry.
    return name.empty() ? QString::number(code) : QString::fromStdWString(name);
}

// One-digit codes get six spaces and two-digit codes five, so both prefixes are nine characters
// long.
QString fade_item(int n, int text_id)
{
    return QString::asprintf(n < 10 ? "[%d]      " : "[%d]     ", n) + combo_string(text_id);
}

void fill_from_ids(QComboBox& combo, int first, int count)
{
    combo.clear();
    for (int i = 0; i < count; ++i) combo.addItem(combo_string(first + i));
}

}  // namespace

// Entries stand in the order of the codes, with the macros behind them. Readers find a code by its
// position, so get_selected_command_code and select_command_code must be given the same list.
void fill_command_combo(QComboBox* combo, const int* codes, bool with_macros)
{
    if (!combo) return;
    combo->clear();
    for (const int* c = codes; c && *c >= 0; ++c) combo->addItem(command_code_text(*c), *c);
    if (with_macros) add_macros(*combo);
}

// Positions inside the code list return the code, and later ones return a macro number counted
// from 1. With five codes, position 6 is macro 6 - 5 + 1 = 2. The macro output is 0 for a plain
// code, and a caller that passes null for it cannot tell macro 2 from code 2. No selection gives
// -1, a null combo 0.
int get_selected_command_code(QComboBox* combo, const int* codes, int* macro)
{
    if (!combo) return 0;
    if (macro) *macro = 0;
    const int selected = combo->currentIndex();
    if (selected < 0) return -1;
    const int n = list_length(codes);
    if (selected < n) return codes[selected];
    const int number = selected - n + 1;
    if (macro) *macro = number;
    return number;
}

int select_command_code(QComboBox* combo, const int* codes, int value, bool is_macro)
{
    if (!combo) return 0;
    const int n = list_length(codes);
    if (is_macro) {
        if (n + value < combo->count()) combo->setCurrentIndex(n + value);
        return value;
    }
    // A code the list does not hold leaves the selection as it was. The value is returned either
    // way, so the return does not say whether it was found.
    for (int i = 0; i < n; ++i)
        if (codes[i] == value) {
            combo->setCurrentIndex(i);
            break;
        }
    return value;
}

// Fixes the layout the two functions below calculate with: position 0 is the level, 1 the mask, 2
// to 10 are codes 0 to 8, 11 to 27 are codes 16 to 32, and macros start at 28. A change here must
// be made in both of them as well.
void fill_switch_command_combo(QComboBox* combo, bool with_macros)
{
    if (!combo) return;
    combo->clear();
    combo->addItem(combo_string(276), page_command_code::dap_level);
    combo->addItem(combo_string(361), page_command_code::dap_mask);
    for (int code = 0; code <= 8; ++code) combo->addItem(combo_string(283 + code), code);
    for (int code = 16; code <= 32; ++code) combo->addItem(combo_string(283 + code), code);
    if (with_macros) add_macros(*combo);
}

// Turns a position back into a code by arithmetic: position 12 is 12 + 5 = code 17, and position
// 29 is macro 29 - 27 = 2. As in get_selected_command_code, only the macro output tells a macro
// from a code.
int get_selected_switch_command_code(QComboBox* combo, int* macro)
{
    if (!combo) return 0;
    if (macro) *macro = 0;
    const int i = combo->currentIndex();
    if (i < 0) return -1;
    if (i == 0) return page_command_code::dap_level;
    if (i == 1) return page_command_code::dap_mask;
    if (i <= 10) return i - 2;
    if (i <= 27) return i + 5;
    if (macro) *macro = i - 27;
    return i - 27;
}

// The reverse of get_selected_switch_command_code: code 17 goes to position 12 and macro 2 to
// position 29. For the level and mask codes the code itself is returned, otherwise the position or
// -1.
int select_switch_command_code(QComboBox* combo, int code, bool is_macro)
{
    if (!combo) return 0;
    if (code == page_command_code::dap_level) {
        combo->setCurrentIndex(0);
        return code;
    }
    if (code == page_command_code::dap_mask) {
        combo->setCurrentIndex(1);
        return code;
    }
    int index = -1;
    if (is_macro) {
        index = code >= 1 ? code + 27 : -1;
    } else if (code >= 0 && code <= 8) {
        index = code + 2;
    } else if (code >= 16 && code <= 32) {
        index = code - 5;
    }
    // A code the list does not hold (9..15, above 32) selects nothing: shown
    // as another command, it would be written back as that one.
    if (index >= combo->count()) index = -1;
    combo->setCurrentIndex(index);
    return index;
}

// DALI commands 1 and 2 are UP and DOWN, which dim at the fade rate rather than over the fade
// time.
bool command_code_uses_fade_rate(int code) { return code == 1 || code == 2; }

// Codes 16 to 31 are the DALI commands for going to scenes 0 to 15, which set a level just as a
// direct level does.
bool command_code_sets_level(int code) { return (code >= 16 && code <= 31) || code == page_command_code::dap_level; }

void fill_combo_from_string_ids(QComboBox* combo, const int* ids)
{
    if (!combo) return;
    combo->clear();
    for (const int* id = ids; id && *id > 0; ++id) combo->addItem(combo_string(*id));
}

// Unlike the fade times, the rate texts have consecutive ids, from 260 for code 0 to 275 for code
// 15.
void fill_fade_rate_combo(QComboBox* combo)
{
    if (!combo) return;
    combo->clear();
    for (int n = 0; n < 16; ++n) combo->addItem(fade_item(n, 260 + n), n);
}

void fill_fade_time_combo(QComboBox* combo)
{
    if (!combo) return;
    combo->clear();
    for (int n = 0; n < 16; ++n) combo->addItem(fade_item(n, fade_time_ids[n]), n);
}

void fill_scene_name_combo(QComboBox* combo)
{
    if (combo) fill_from_ids(*combo, 380, 16);
}

void fill_delay_combo(QComboBox* combo)
{
    if (combo) fill_from_ids(*combo, 410, 16);
}

// Only the low four bits count, so code 18 is treated as 2 and the conversion gets no value above
// 15.
double nominal_fade_time_seconds(unsigned code)
{
    return dali_utilities::DALI::fade_time_to_seconds(static_cast<uint8_t>(code & 15));
}

// ---- firmware_version_gate ----

void firmware_version_gate::add_min_versions(const min_version* table, int variant)
{
    // The table ends at the first row with a negative feature. Rows are written one after the
    // other, so a later row or call for the same feature and variant replaces the earlier minimum.
    if (!table) return;
    for (const min_version* row = table; row->feature >= 0; ++row) min_versions_[variant][row->feature] = row->minimum;
}

void firmware_version_gate::set_min_version(const int& feature, const uint32_t& minimum, const int& variant)
{
    min_versions_[variant][feature] = minimum;
}

// Without its override the feature is judged by versions again. A variant without any overrides is
// left alone.
void firmware_version_gate::clear_feature_override(int feature, int variant)
{
    if (auto it = overrides_.find(variant); it != overrides_.end()) it->second.erase(feature);
}

// An override decides first, whatever the versions say. Otherwise the device's version must be
// known and at least the minimum: 0x010305 passes a minimum of 0x010300, and equality passes too.
// A feature without a minimum entry counts as not supported.
bool firmware_version_gate::is_control_supported(const int& feature, const int& variant) const
{
    if (auto o = overrides_.find(variant); o != overrides_.end())
        if (auto f = o->second.find(feature); f != o->second.end()) return f->second;
    const auto device = device_versions_.find(variant);
    const auto mins = min_versions_.find(variant);
    if (device == device_versions_.end() || mins == min_versions_.end()) return false;
    const auto min = mins->second.find(feature);
    return min != mins->second.end() && min->second <= device->second;
}

// Uses the packing of the header's version field, firmware word above build byte, so minimum
// versions must be given in that form: 1.3 build 5 is 0x010305.
uint32_t firmware_version_gate::device_version(const CDALIDevice& device)
{
    return (static_cast<uint32_t>(device.firmware) & 0xFFFF) << 8 | device.build;
}

// ---- BaseDevicePage ----

BaseDevicePage::BaseDevicePage(QWidget* parent) : BasePage(parent), device_copy(std::make_shared<CDALIDevice>())
{
    // The page is both the Qt parent, which deletes the header, and the owner that the header asks
    // for its device.
    info_header = new DeviceInfoPage(this, this);
    // Where a page neither lays the header out nor moves it, it stands here.
    info_header->move(117, 0);
    info_header->hide();
}

BaseDevicePage::~BaseDevicePage() = default;

// Binds the page to a device id, or to the network itself with id 0. The id has to be set before
// the header is updated, because the header looks up its device through the page. Without an open
// document the call returns false and leaves the earlier binding in place.
bool BaseDevicePage::activate(uint32_t id, std::shared_ptr<CDALINetwork> held)
{
    activated = true;
    settings_replaced = false;
    // Without an open document there is no tree selection to bind to.
    if (!io_document_networks()) return false;
    device_id = id;
    network = held;
    info_header->setVisible(shows_info_header_ && device_id != 0);
    if (device_id != 0) info_header->update_from_device();
    follow_device_info_header_height();
    return true;
}

// The device is looked up by id at each call and not kept, so a page notices when it has left the
// document. Callers therefore have to expect null.
std::shared_ptr<CDALIDevice> BaseDevicePage::get_device() const
{
    if (device_id == 0) return {};
    return find_device_in_networks(device_id);
}

std::shared_ptr<CDALINetwork> BaseDevicePage::get_network_or_throw() const
{
    std::shared_ptr<CDALINetwork> network = get_network();
    if (!network) throw DCException(-1001);
    return network;
}

// The reference is not backed by a shared pointer held by the page. It must not be kept beyond the
// operation that asked for it, or past a removal of the device.
CDALIDevice& BaseDevicePage::get_device_or_throw() const
{
    const std::shared_ptr<CDALIDevice> device = get_device();
    if (!device) throw DCException(-1000);
    // The document keeps the device while the page runs on it.
    return *device;
}

// Besides a missing device, settings of another type also throw, as the cast gives null for them.
BaseClass0_DeviceSettings& BaseDevicePage::get_class0_settings() const
{
    const std::shared_ptr<CDALIDevice> device = get_device();
    if (!device) throw std::runtime_error("missing selected device");
    auto* settings = dynamic_cast<BaseClass0_DeviceSettings*>(device->settings.get());
    if (!settings) throw std::runtime_error("missing device settings");
    // The document keeps the device, and with it its settings, while the
    // page runs on it.
    return *settings;
}

// A bound device that has gone gives null and not the network. Falling back would put the
// network's settings in place of the device's.
std::shared_ptr<CDALIDevice> BaseDevicePage::settings_node() const
{
    if (device_id != 0) return get_device();
    return get_network();
}

// Any level can make the page offline: the program's setting, a missing or offline network, or the
// device itself. A device that is not found does not count as offline by itself.
bool BaseDevicePage::is_offline() const
{
    if (page_services().work_offline && page_services().work_offline()) return true;
    const std::shared_ptr<CDALINetwork> net = get_network();
    if (!net || net->is_offline()) return true;
    const std::shared_ptr<CDALIDevice> device = get_device();
    return device && device->is_offline();
}

namespace {
// Goes down into nested layouts, since the header may sit in a row inside the page's outer layout.
bool layout_holds(const QLayout* layout, const QWidget* widget)
{
    if (!layout) return false;
    for (int i = 0; i < layout->count(); ++i) {
        QLayoutItem* item = layout->itemAt(i);
        if (!item) continue;
        if (item->widget() == widget) return true;
        if (layout_holds(item->layout(), widget)) return true;
    }
    return false;
}

// Keeps the header's left edge in line with a control. It watches the page as well as the control,
// since a move of either can change the distance. As a child of the page it is deleted with it,
// and it is found again among the page's children.
class header_edge_follower : public QObject {
public:
    header_edge_follower(BaseDevicePage& page, QWidget* control) : QObject(&page), page_(page), control_(control)
    {
        control->installEventFilter(this);
        page.installEventFilter(this);
    }
    QWidget* control() const { return control_; }
    // The filter is taken off the old control first, otherwise its events would go on moving the
    // header. The QPointer turns null when the control is deleted, hence the tests.
    void set_control(QWidget* control)
    {
        if (control_) control_->removeEventFilter(this);
        control_ = control;
        if (control_) control_->installEventFilter(this);
    }
    // Control and header may have different parents, so the position goes through global
    // coordinates into those of the header's parent.
    void follow()
    {
        QWidget* header = page_.info_header;
        if (!control_ || !header || !header->parentWidget()) return;
        const int x = header->parentWidget()->mapFromGlobal(control_->mapToGlobal(QPoint(0, 0))).x();
        page_.move_device_info_header(x);
    }
    // Returning false lets the event go on to its receiver, so the follower only listens.
    bool eventFilter(QObject*, QEvent* event) override
    {
        const QEvent::Type t = event->type();
        if (t == QEvent::Move || t == QEvent::Resize || t == QEvent::Show || t == QEvent::LayoutRequest) follow();
        return false;
    }

private:
    BaseDevicePage& page_;
    QPointer<QWidget> control_;
};
}  // namespace

void BaseDevicePage::move_device_info_header(int x)
{
    if (!info_header) return;
    QWidget* parent = info_header->parentWidget();
    if (!parent || !layout_holds(parent->layout(), info_header)) {
        info_header->move(x, 0);
        return;
    }
    // The layout places the box; what lies left of x is margin.
    const QMargins m = info_header->contentsMargins();
    // The margin is what is missing between the header's own left edge and x: for x = 117 and a
    // header at 10 it is 107. An x left of the header gives 0. The margins are set only when they
    // differ, as each change can lead to new layout events and back here.
    const int left = std::max(0, x - info_header->x());
    if (m.left() != left) info_header->setContentsMargins(left, m.top(), m.right(), m.bottom());
}

// One follower serves the page: a second call gives it the new control instead of adding another
// one that would pull the header to a different place.
void BaseDevicePage::move_device_info_header_to_left_edge_of(QWidget* control)
{
    if (!control) return;
    header_edge_follower* follower = nullptr;
    for (QObject* child : children())
        if (auto* found = dynamic_cast<header_edge_follower*>(child)) follower = found;
    if (follower)
        follower->set_control(control);
    else
        follower = new header_edge_follower(*this, control);
    follower->follow();
}

// Works once per page, and later calls do nothing. The column layout takes over the spacer and
// deletes it, so header_room_ is valid only as long as that layout keeps it.
void BaseDevicePage::reserve_device_info_header_room(QBoxLayout* column)
{
    if (!column || !info_header || header_room_) return;
    header_room_ = new QSpacerItem(0, info_header->sizeHint().height(), QSizePolicy::Minimum, QSizePolicy::Fixed);
    column->addSpacerItem(header_room_);
}

void BaseDevicePage::follow_device_info_header_height()
{
    // isVisibleTo(this) is true for a shown header even while the page itself is not yet on
    // screen, so the strip has its right height before the page first appears.
    if (!header_room_ || !info_header) return;
    // A hidden header (no device shown) leaves no blank strip above the rows.
    const int height =
        info_header->isVisibleTo(this) ? std::max(info_header->height(), info_header->sizeHint().height()) : 0;
    if (header_room_->sizeHint().height() == height) return;
    // Qt takes up a spacer's changed size only after the layout has been invalidated, which is why
    // the two calls belong together.
    header_room_->changeSize(0, height, QSizePolicy::Minimum, QSizePolicy::Fixed);
    if (layout()) layout()->invalidate();
}

// A node without settings has nothing to show, so it needs a read too.
bool BaseDevicePage::is_device_read_required()
{
    const std::shared_ptr<CDALIDevice> node = settings_node();
    if (!node || !node->settings) return true;
    return node->settings->is_read_required();
}

void BaseDevicePage::clear_device_read_required()
{
    if (const std::shared_ptr<CDALIDevice> node = settings_node(); node && node->settings)
        node->settings->clear_read_required();
}

// The flags move first, so that on_after_read can tell the first refresh after an activation from
// later ones. The second refresh without a new activate finds shown_after_activation false.
void BaseDevicePage::refresh_page()
{
    shown_after_activation = activated;
    activated = false;
    on_after_read();
    // The identity header shows what the last read found.
    if (device_id != 0 && info_header) info_header->update_from_device();
}

namespace {

// The identification fields a read fills, with their presence bits.
constexpr uint32_t identification_bits = device_valid::version_number | device_valid::build | device_valid::product_code |
                                         device_valid::prod_week | device_valid::prod_year | device_valid::pcb |
                                         device_valid::assembly | device_valid::ident | device_valid::article_number |
                                         device_valid::article_suffix | device_valid::firmware | device_valid::oem_code |
                                         device_valid::gtin | device_valid::part_count | device_valid::part_index;

// Takes over only fields that are valid in the source and sets their valid bits in the target, so
// a partial read does not wipe out values known earlier. The device type list is not part of the
// copy, and the assertion at the end stops the build if its bit gets into the set.
void copy_identification(const CDALIDevice& from, CDALIDevice& to)
{
    const auto take = [&](uint32_t bit, auto member) {
        if (!from.is_valid(bit)) return;
        to.*member = from.*member;
        to.set_valid(bit);
    };
    take(device_valid::version_number, &CDALIDevice::version_number);
    take(device_valid::build, &CDALIDevice::build);
    take(device_valid::product_code, &CDALIDevice::product_code);
    take(device_valid::prod_week, &CDALIDevice::prod_week);
    take(device_valid::prod_year, &CDALIDevice::prod_year);
    take(device_valid::pcb, &CDALIDevice::pcb);
    take(device_valid::assembly, &CDALIDevice::assembly);
    take(device_valid::article_number, &CDALIDevice::article_number);
    take(device_valid::article_suffix, &CDALIDevice::article_suffix);
    take(device_valid::firmware, &CDALIDevice::firmware);
    take(device_valid::oem_code, &CDALIDevice::oem_code);
    take(device_valid::gtin, &CDALIDevice::gtin);
    if (from.is_valid(device_valid::ident)) {
        to.ident_low = from.ident_low;
        to.ident_high = from.ident_high;
        to.set_valid(device_valid::ident);
    }
    if (from.is_valid(device_valid::part_count | device_valid::part_index)) to.features = from.features;
    to.ident_read = from.ident_read;
    static_assert((identification_bits & device_valid::device_types) == 0);
}

// The status text of a bridge that is not in the mode the slave buses need.
std::wstring bridge_mode_status()
{
    return page_text(1648, L"The DALI bridge must be in Tavrish advanced mode in order to access the DALI devices on "
                           L"slave busses.");
}

// Runs a worker body and maps what it throws: an abort is told as such,
// DCException -1002 gives the bridge text, anything else a failure.
template <class Body>
int run_worker_body(Body&& body, bool& aborted, std::wstring& status, const char* what)
{
    // Nothing may leave this function, because an exception escaping the worker thread would end
    // the program. The return value 0 marks the failure. An abort leaves the status text alone, as
    // the caller sets the text for a cancelled operation.
    try {
        return body();
    } catch (const DALIOperationAborted&) {
        aborted = true;
    } catch (const DCException& e) {
        if (e.get_code() == -1002) status = bridge_mode_status();
        // The interface went away under the operation (pulled out, its port
        // gone): say so rather than a bare failure.
        if (e.get_code() == protocol::bus_result::not_connected)
            status = settings().language_id == 0
                         ? L"Die DALI-Schnittstelle antwortet nicht mehr: ist sie noch angeschlossen?"
                         : L"The DALI interface does not answer any more: is it still plugged in?";
        logging::error("{}: bus error {}", what, e.get_code());
    } catch (const std::exception& e) {
        logging::error("{}: {}", what, e.what());
    } catch (...) {
        logging::error("{}: unknown exception", what);
    }
    return 0;
}

}  // namespace

// Refreshes the online state only when the root counts as offline. The error box is shown here, so
// callers just stop when they get false.
bool BaseDevicePage::bring_root_online(CDALIDevice& node)
{
    try {
        if (node.is_root_offline()) node.refresh_online_state();
        return true;
    } catch (...) {
        app_message_box(L"Device show error", MB_OK | MB_ICONERROR, 0, this);
        return false;
    }
}

// A read skipped for being offline counts as done, with result 1. The forced request is dropped as
// well, so it does not hit some later read after the bus has come back.
bool BaseDevicePage::skip_read_when_offline()
{
    if (!is_offline()) return false;
    on_read_skipped();
    operation_result = 1;
    force_device_read = 0;
    return true;
}

// The basic read, run on the worker thread, which pages override to add their own values. Only
// missing device types of control gear make it fail: an identification that cannot be read still
// returns 1.
int BaseDevicePage::do_read_device()
{
    const std::shared_ptr<CDALIDevice> device = get_device();
    if (!device) throw DCException(-1000);
    progress_tracker_scope scope(*device, this);
    if (device->device_class == device_class::control_gear) {
        if (const auto types = io_bus::read_device_types(*device)) device->set_device_type_list(*types);
        else return 0;
    }
    if (device->short_address != 240) {
        // The low two bits of variant_word choose the way: non-zero reads the full identification
        // once and copies it into device_copy, zero reads the identity from memory bank 0 if it is
        // incomplete. Short address 240 skips both.
        const uint32_t kind = device->variant_word & 0x3;
        if (kind != 0 && !device->ident_read) {
            if (device->read_identification(this)) {
                if (!device_copy) device_copy = std::make_shared<CDALIDevice>();
                copy_identification(*device, *device_copy);
            }
        } else if (kind == 0 && !device->is_identification_complete()) {
            device->read_bank0_identity();
        }
    }
    return 1;
}

// Reads the bound device, or the network when no device is found. A read that is skipped on
// purpose reports 1, and one that could not start leaves 0. The checks run before anything is
// shown, then the worker reads while the dialog runs. Only a result other than 0 at the end keeps
// the new settings and clears the need to read.
void BaseDevicePage::read_device()
{
    operation_result = 0;
    status_text.clear();
    progress_position = 0;
    settings_replaced = false;
    const std::shared_ptr<CDALIDevice> device = get_device();
    if (!device) {
        read_network_node();
        return;
    }
    // A type-441 bridge behind another bridge is read through its master.
    if (device->is_behind_bridge() && device->is_type_441_bridge()) {
        operation_result = 1;
        return;
    }
    // The online state is refreshed first, so that the offline test judges the present connection
    // and not an old one.
    if (!bring_root_online(*device) || skip_read_when_offline()) return;
    if (force_device_read == 0) {
        const bool pending = device->settings && device->settings->pending_write;
        const bool on_select = !page_services().read_devices_on_select || page_services().read_devices_on_select();
        // Unwritten edits hold the read back, since it would overwrite them. Without edits the
        // device is read if reading on selection is on, which a missing callback also means, or if
        // its settings ask for it. A forced read passes over all of this.
        if (pending || !(on_select || is_device_read_required())) {
            on_read_skipped();
            operation_result = 1;
            return;
        }
    }
    const bool batch = batch_read_active.load();
    // The snapshot must be taken before the worker starts. The early returns below also pass
    // through the guard, which then merely puts the values just saved back.
    settings_rollback_guard guard(*device);
    // The request is used up here, before the bus is asked for. If the bus turns out to be busy, a
    // forced read has to be requested again.
    last_read_forced = force_device_read.exchange(0) == 1;
    const std::shared_ptr<CDALINetwork> net = get_network();
    if (!net) return;
    // The run holds the bus for this operation until the method ends. When it does not start,
    // holder_name tells which operation has the bus, and that goes into the status text.
    bus_action_run run(bus_action::on(*net, device_read_operation));
    if (!run.started() || !run.bus()) {
        status_text = busy_status(run.holder_name());
        logging::warning("Unable to start device reading, because active I/O operation ({})", run.holder_name());
        return;
    }
    BaseDALIBusInterface* bus = run.bus();
    const page_framework_services& services = page_services();
    if (services.clear_conflicts) services.clear_conflicts(*bus);
    if (auto* running = current_dialog.load(); running && running->isVisible()) return;

    operation_scope scope(*this);
    CLongOperationProgressDialog dialog(window());
    dialog.setObjectName("page_progress_dialog");
    dialog_registration registration(dialog);
    dialog.set_marquee(progress_range <= 0);
    // From here on, each path has to reach the matching call at the end. A return in between would
    // leave threads that wait for device_io_running to fall waiting on.
    set_io_running(true);
    std::promise<int> promise;
    std::future<int> result = promise.get_future();
    bool aborted = false;
    std::wstring worker_status;
    {
        // The worker fills aborted and worker_status by reference without a lock. That works
        // because the surrounding braces end the jthread, whose destructor joins, before either is
        // read below.
        std::jthread worker([this, &run, &promise, &dialog, &aborted, &worker_status, batch] {
            logging::set_thread_name("DALI read");
            int r = 0;
            run.run([&](bus_action_progress&) {
                r = run_worker_body(
                    [this] {
                        // Looked up again: the tree may have changed since the start.
                        const std::shared_ptr<CDALIDevice> node = get_device();
                        if (!node) throw DCException(-1000);
                        // The session encloses the whole do_read_device call, and ends on the
                        // worker thread even if the read throws.
                        device_io_session session(node, true);
                        return do_read_device();
                    },
                    aborted, worker_status, "device read");
            });
            promise.set_value(r);
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            if (!batch) dialog.close(r, true);
        });
        // In a batch the dialog is not run, so the result comes through the future. The loop keeps
        // handling messages while it waits, which the worker's posted progress and repaint events
        // depend on.
        if (!batch) {
            dialog.set_text(page_text(365, L"Geräteparameter werden geladen…"));
            operation_result = run_dialog(dialog, run);
        } else {
            while (result.wait_for(std::chrono::seconds(0)) != std::future_status::ready) pump_one_message();
            operation_result = result.get();
        }
    }
    if (!worker_status.empty()) status_text = worker_status;
    // A cancel wins over a result that still came in: the read counts as failed, and the guard
    // puts the old settings back.
    if (aborted || cancel_requested) {
        operation_result = 0;
        status_text = page_text(5720, L"Der Vorgang wurde abgebrochen.");
    }
    if (services.count_conflicts) {
        // Found conflicts turn even a successful read into a failure, as several devices may have
        // answered at one address, and their text replaces any earlier one. The device stays
        // highlighted until a later count gives zero. An empty optional means that no count was
        // possible and changes nothing.
        if (const std::optional<size_t> conflicts = services.count_conflicts(*bus)) {
            if (*conflicts > 0) {
                status_text = *conflicts == 1 ? page_text(817, L"There is a conflict on the DALI Bus!")
                                              : page_text(819, L"There are multiple conflicts on the DALI Bus!");
                device->node_flags |= node_flag::highlight;
                operation_result = 0;
            } else {
                device->node_flags &= ~node_flag::highlight;
            }
            if (services.repaint_tree) services.repaint_tree();
        }
    }
    // The general failure text fills in only where no more exact message was set above.
    if (operation_result != 0) {
        clear_device_read_required();
        guard.disarm();
    } else if (status_text.empty()) {
        status_text = read_failed_text();
    }
    set_io_running(false);
}

bool BaseDevicePage::node_has_device_io(CDALIDevice& node) const
{
    const page_framework_services& services = page_services();
    if (services.has_device_io) return services.has_device_io(node);
    return services.device_io && services.device_io(node) != nullptr;
}

// Does nothing for other kinds of interface or for one that already has an open port. A result of
// 0 or more is success. Codes -17 to -15 get their own texts under a common title, and the rest a
// general box.
void BaseDevicePage::open_cloud_interface(CDALINetwork& net)
{
    auto* server = dynamic_cast<Braxmoor*>(net.bus_interface.get());
    if (!server || server->port_handle() > 0) return;
    const std::string name = server->cloud_device_id();
    const int r = server->open_with_cloud_token(name, true);
    if (r >= 0) return;
    logging::error("Cloud Connection Error ({})", r);
    std::wstring text;
    switch (r) {
    case -17: text = L"Cloud server error!"; break;
    case -16: text = L"Invalid username or password specified!"; break;
    case -15: text = L"The DALI-2 IOT device " + utf8_to_wstring(name) + L" is not in user cloud devices list!"; break;
    default: app_message_box(L"Error connecting to DOZI-2 DED Adida device", MB_OK, 0, this); return;
    }
    app_message_box_captioned(L"Cloud Connection Error", text, MB_OK | MB_ICONERROR, this);
}

// The counterpart of read_device for the network itself. It runs without a bus_action_run, and so
// it has to clear the abort flag on its own. A missing network, or one without a device io, counts
// as read, with nothing to fetch.
void BaseDevicePage::read_network_node()
{
    const std::shared_ptr<CDALINetwork> net = get_network();
    if (!net) {
        operation_result = 1;
        return;
    }
    if (net->get_node_kind() == node_kind::kirt_cloud_network) {
        open_cloud_interface(*net);
        // A cloud network is read whatever the open gave: its pages show
        // the connection's state.
        operation_result = 1;
    }
    if (!node_has_device_io(*net)) {
        operation_result = 1;
        return;
    }
    // In offline mode no attempt is made to reach the root, and the skip that follows reports the
    // read as done.
    if (!(page_services().work_offline && page_services().work_offline())) {
        if (!bring_root_online(*net)) return;
    }
    if (skip_read_when_offline()) return;
    const bool on_select = !page_services().read_devices_on_select || page_services().read_devices_on_select();
    if (force_device_read == 0 && !on_select && !is_device_read_required()) {
        on_read_skipped();
        operation_result = 1;
        return;
    }
    settings_rollback_guard guard(*net);
    // Taken only after the skip tests, so a read that is skipped for settings that need none does
    // not end a forced request by accident.
    last_read_forced = force_device_read.exchange(0) == 1;
    // The interface's own read takes no token: it talks to the interface,
    // not to the devices on its bus.
    if (auto* running = current_dialog.load(); running && running->isVisible()) return;
    operation_scope scope(*this);
    CLongOperationProgressDialog dialog(window());
    dialog.setObjectName("page_progress_dialog");
    dialog_registration registration(dialog);
    dialog.set_marquee(progress_range <= 0);
    set_io_running(true);
    bool aborted = false;
    std::wstring worker_status;
    {
        std::jthread worker([this, &dialog, &aborted, &worker_status] {
            logging::set_thread_name("Interface read");
            const int r = run_worker_body([this] { return do_read_device(); }, aborted, worker_status, "interface read");
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
            dialog.close(r, true);
        });
        dialog.set_text(L"Reading interface parameters");
        operation_result = run_dialog(dialog, net->bus_interface.get());
    }
    // A cancel sets this flag on the interface, and no bus_action_run clears it here. Left set, it
    // would still be there for the next operation on the same interface.
    if (net->bus_interface) net->bus_interface->abort_flag = false;
    if (aborted || cancel_requested) {
        operation_result = 0;
        status_text = page_text(5720, L"Der Vorgang wurde abgebrochen.");
    }
    if (operation_result != 0) {
        clear_device_read_required();
        guard.disarm();
    }
    set_io_running(false);
}

// Writes the interface's own parameters. The caller has set operation_result to 0, and this stays
// if there is no device io or another dialog is visible.
void BaseDevicePage::write_network_node(CDALINetwork& net)
{
    if (!node_has_device_io(net)) return;
    if (auto* running = current_dialog.load(); running && running->isVisible()) return;
    operation_scope scope(*this);
    CLongOperationProgressDialog dialog(window());
    dialog.setObjectName("page_progress_dialog");
    dialog_registration registration(dialog);
    set_io_running(true);
    bool aborted = false;
    std::wstring worker_status;
    {
        // The lambda holds its own shared pointer, so the network outlives the worker even if the
        // tree lets go of it during the write.
        std::jthread worker([this, held = std::static_pointer_cast<CDALINetwork>(net.shared_from_this()), &dialog, &aborted,
                             &worker_status] {
            logging::set_thread_name("DALI network write");
            const int r = run_worker_body([this] { return do_write_device(); }, aborted, worker_status, "network write");
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
            dialog.close(r, true);
        });
        dialog.set_text(L"Writing interface parameters");
        operation_result = run_dialog(dialog, net.bus_interface.get());
    }
    if (net.bus_interface) net.bus_interface->abort_flag = false;
    set_io_running(false);
    if (aborted || cancel_requested) {
        operation_result = 0;
        status_text = page_text(5720, L"Der Vorgang wurde abgebrochen.");
    }
}

// Writes the bound device, or the network for id 0. Being offline counts as success, as nothing
// can be sent. A device id that is no longer found writes nothing and leaves the result at 0.
void BaseDevicePage::write_device()
{
    operation_result = 0;
    status_text.clear();
    progress_position = 0;
    const page_framework_services& services = page_services();
    const auto repaint = [&] {
        if (services.repaint_tree) services.repaint_tree();
    };
    if (is_offline()) {
        operation_result = 1;
        repaint();
        return;
    }
    const std::shared_ptr<CDALINetwork> net = get_network();
    if (!net) {
        repaint();
        return;
    }
    const std::shared_ptr<CDALIDevice> device = get_device();
    if (!device) {
        if (device_id == 0) write_network_node(*net);
        repaint();
        return;
    }
    // Held in an optional so that the bus can be given back by reset() below, before the status is
    // worked out and the tree refreshed, and not only at the end of the method.
    std::optional<bus_action_run> run;
    run.emplace(bus_action::on(*net, device_write_operation));
    if (!run->started() || !run->bus()) {
        status_text = busy_status(run->holder_name());
        logging::warning("Unable to start device writing, because active I/O operation ({})", run->holder_name());
        return;
    }
    if (auto* running = current_dialog.load(); running && running->isVisible()) {
        repaint();
        return;
    }
    operation_scope scope(*this);
    CLongOperationProgressDialog dialog(window());
    dialog.setObjectName("page_progress_dialog");
    dialog_registration registration(dialog);
    dialog.set_marquee(false);
    set_io_running(true);
    bool aborted = false;
    std::wstring worker_status;
    {
        std::jthread worker([this, device, &run, &dialog, &aborted, &worker_status] {
            logging::set_thread_name("DALI write");
            int r = 0;
            run->run([&](bus_action_progress&) {
                r = run_worker_body(
                    [this, &device] {
                        progress_tracker_scope tracker(*device, this);
                        // The session's end makes the device keep what was written.
                        device_io_session session(device, true, true);
                        const page_framework_services& s = page_services();
                        // A device marked for a full write gets all its values and not just the
                        // page's. The mark is cleared only when that succeeded, so a failed full
                        // write is tried again with the next save.
                        if (s.full_write_pending && s.full_write_pending(*device)) {
                            const int written = do_write_all_device();
                            if (written != 0 && s.clear_full_write_pending) s.clear_full_write_pending(*device);
                            return written;
                        }
                        return do_write_device();
                    },
                    aborted, worker_status, "device write");
            });
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            dialog.close(r, true);
        });
        dialog.set_text(page_text(366, L"Geräteparameter werden gespeichert…"));
        operation_result = run_dialog(dialog, *run);
    }
    set_io_running(false);
    // The abort flag cleared and the token back.
    run.reset();
    if (!worker_status.empty()) status_text = worker_status;
    if (aborted || cancel_requested) {
        operation_result = 0;
        status_text = page_text(5720, L"Der Vorgang wurde abgebrochen.");
    } else if (operation_result == 0 && status_text.empty() && fills_write_failure_text()) {
        status_text = page_text(5722, L"Die Geräteparameter konnten nicht geschrieben werden.");
    }
    // What was written may move the device into other group folders and
    // change its badges: the items are brought in line, not only repainted.
    if (operation_result != 0) refresh_tree_device_items();
    else repaint();
}

// ---- direct operations ----

namespace {

// The token for one short direct operation of the user-interface thread.
bool take_direct_token(io_operation_lock& token, QWidget* parent)
{
    // Does not wait for the bus: if the lock could not be taken when the token was made, the user
    // is told who holds it and the operation is dropped.
    if (token.acquired()) return true;
    app_message_box(busy_status(token.holder_name()), MB_OK | MB_ICONWARNING, 0, parent);
    return false;
}

}  // namespace

// Brings a gear's group membership in line with the boxes and then sets the boxes to what really
// holds. A null box counts as unchecked. Devices other than control gear are ignored with true.
// Offline, only the stored groups change.
bool BaseDevicePage::write_groups_from_checkboxes(const std::array<QCheckBox*, 16>& boxes)
{
    const std::shared_ptr<CDALIDevice> device = get_device();
    if (!device || device->device_class != device_class::control_gear) return true;
    BaseDeviceSettings* settings = device->settings.get();
    uint32_t held = 0;
    const uint16_t old = settings && settings->get_groups(held) ? static_cast<uint16_t>(held) : device->groups;
    uint16_t wanted = 0;
    for (unsigned i = 0; i < 16; ++i)
        if (boxes[i] && boxes[i]->isChecked()) wanted = static_cast<uint16_t>(wanted | 1u << i);
    bool ok = true;
    if (is_offline()) {
        device->groups = wanted;
        if (settings) settings->set_groups(wanted);
    } else {
        // The exclusive or marks the groups to change: old 0x5 and wanted 0x6 give 0x3, so groups
        // 0 and 1 change and group 2 stays. With no difference the bus is not touched.
        const uint16_t changed = static_cast<uint16_t>(wanted ^ old);
        if (changed != 0) {
            io_operation_lock token(*device, "Writing device groups");
            if (!take_direct_token(token, this)) return false;
            // A gear that took only some of the changes holds neither the old
            // groups nor the wanted ones: whatever the write answered, the
            // page shows what the gear gives back (the old groups only when
            // it gives nothing).
            io_bus::write_device_groups(*device, wanted, true);
            const std::optional<uint32_t> back = io_bus::read_device_groups(*device);
            const uint16_t now = back ? static_cast<uint16_t>(*back) : old;
            device->groups = now;
            if (settings) settings->set_groups(now);
        }
        uint32_t current_mask = 0;
        const uint16_t current =
            settings && settings->get_groups(current_mask) ? static_cast<uint16_t>(current_mask) : device->groups;
        for (unsigned i = 0; i < 16; ++i)
            if (boxes[i]) boxes[i]->setChecked((current >> i) & 1);
        // Compares only the groups that were to change, so a difference elsewhere raises no error.
        // With changed 0x3, wanted 0x6 and a gear that reports 0x4, the two sides are 0x2 and 0x0,
        // and the failure is shown.
        if ((changed & wanted) != (changed & current)) {
            app_message_box(L"Unable to set groups!", MB_OK | MB_ICONERROR, 0, this);
            ok = false;
        }
    }
    rebuild_device_tree(1);
    return ok;
}

// An unchanged address returns true without using the bus. The new address becomes visible through
// the tree rebuild, and a failure is shown here, so callers need no message of their own.
bool BaseDevicePage::set_dali24_short_address(uint8_t address)
{
    const std::shared_ptr<CDALIDevice> device = get_device();
    if (!device || !get_network()) return false;
    if (address == device->short_address) return true;
    io_operation_lock token(*device, "Setting the short address");
    if (!take_direct_token(token, this)) return false;
    if (!dali_utilities::DALI::set_dali24_short_address(*device, address)) {
        app_message_box(page_text(831, L"Error setting DALI-2 address."), MB_OK | MB_ICONERROR, 0, this);
        return false;
    }
    // The token goes back before the rebuild, so that whatever the rebuild sets off can take the
    // bus.
    token.release();
    rebuild_device_tree(0);
    return true;
}

// Follows the same steps as set_dali24_short_address, with the command set of the other device
// kind.
bool BaseDevicePage::set_korrel_short_address(uint8_t address)
{
    const std::shared_ptr<CDALIDevice> device = get_device();
    if (!device || !get_network()) return false;
    if (address == device->short_address) return true;
    io_operation_lock token(*device, "Setting the short address");
    if (!take_direct_token(token, this)) return false;
    if (!dali_utilities::DALI::set_korrel_short_address(*device, address)) {
        app_message_box(page_text(449, L"Error setting Korrel address."), MB_OK | MB_ICONERROR, 0, this);
        return false;
    }
    token.release();
    rebuild_device_tree(0);
    return true;
}

// Chooses the way of setting by device class: DALI-2 control devices, control gear, and the rest.
// The first and last report their own failures and still reach the view update, while a failed
// gear returns before the tree is rebuilt.
bool BaseDevicePage::change_short_address(uint8_t address)
{
    const std::shared_ptr<CDALIDevice> device = get_device();
    if (!device || !get_network()) return false;
    bool ok = true;
    if (device->device_class == device_class::dali2_control_device) {
        ok = set_dali24_short_address(address);
    } else if (device->device_class != device_class::control_gear) {
        ok = set_korrel_short_address(address);
    } else {
        if (address != device->short_address) {
            // The token lives only in this block, so the bus is free again before the message box
            // or the tree rebuild.
            io_operation_lock token(*device, "Setting the short address");
            if (!take_direct_token(token, this)) return false;
            ok = dali_utilities::DALI::set_dali16_short_address(*device, address);
        }
        if (!ok) {
            app_message_box(L"Unable to set DALI address of the device", MB_OK | MB_ICONERROR, 0, this);
            return false;
        }
        rebuild_device_tree(0);
    }
    update_device_view();
    return ok;
}

// tree_rebuild_active is true just for the duration of the callback, which tells a selection
// change caused by the rebuild from one made by the user. The device id goes along with the call.
void BaseDevicePage::rebuild_device_tree(int document_flag)
{
    tree_rebuild_active = true;
    if (const auto& rebuild = page_services().rebuild_tree) rebuild(document_flag, device_id);
    tree_rebuild_active = false;
}

// The refresh runs later from the event loop, after the present handler has returned. The lambda
// holds a copy of the callback and no pointer to the page, so it still works if the page has gone
// by then.
void BaseDevicePage::post_view_refresh()
{
    if (const auto& refresh = page_services().view_refresh)
        QMetaObject::invokeMethod(qApp, [refresh] { refresh(); }, Qt::QueuedConnection);
}

uint32_t BaseDevicePage::get_tree_group_mask() const
{
    const std::shared_ptr<CDALIDevice> device = get_device();
    if (!device) return 0;
    if (const auto& mask = page_services().tree_group_mask) return mask(device->id);
    return device_tree_model::device_group_mask(*device);
}

// If the gear does not give its types, the list known so far stays as it is and the result is
// false.
bool BaseDevicePage::refresh_device_types()
{
    const std::shared_ptr<CDALIDevice> device = get_device();
    if (!device || device->device_class != device_class::control_gear || !get_network()) return false;
    io_operation_lock token(*device, "Reading the device types");
    if (!take_direct_token(token, this)) return false;
    const auto types = io_bus::read_device_types(*device);
    if (!types) return false;
    device->set_device_type_list(*types);
    return true;
}

// Finds the top-level gateway that is the page's own network or has it as one of its lines.
// Networks are compared by id, and the list is locked for the whole search because other threads
// may change it.
std::shared_ptr<CDALINetwork> BaseDevicePage::find_parent_gateway() const
{
    const std::shared_ptr<CDALINetwork> own = get_network();
    DALINetworkList* list = io_document_networks();
    if (!own || !list) return nullptr;
    std::lock_guard guard(list->mutex);
    for (const std::shared_ptr<CDALINetwork>& top : list->networks) {
        const auto* gateway = dynamic_cast<const DALIHollin*>(top.get());
        if (!gateway) continue;
        if (top->id == own->id) return top;
        for (const auto& line : gateway->get_lines())
            if (line && line->id == own->id) return top;
    }
    return nullptr;
}

void BaseDevicePage::refresh_tree_device_items()
{
    if (const auto& refresh = page_services().refresh_tree_items) refresh();
}

namespace {

// The node's picture into the control's first place unless it is there.
bool show_node_picture(CPictureCtrl& control, CDALIDevice& node, int kind, bool fit)
{
    // The key is asked for before the picture, so one that the control already shows is not loaded
    // again.
    shared_picture key;
    get_device_picture_key(key, node, kind);
    if (key.key != sha1_digest{} && control.has_picture_at(key, 0)) return true;
    shared_picture picture;
    get_device_picture(picture, node, kind);
    // A node without a picture leaves the control as it is and returns false, so the caller can
    // decide what to show.
    if (!picture.has_image()) return false;
    if (fit) {
        control.set_shared_picture_and_fit(picture, true, 0);
        return true;
    }
    return control.set_shared_picture(picture, 0);
}

}  // namespace

bool BaseDevicePage::set_device_picture(CPictureCtrl& control, int kind, int)
{
    const std::shared_ptr<CDALIDevice> device = get_device();
    return device && show_node_picture(control, *device, kind, false);
}

// Unlike set_device_picture it fits the picture to the control, and it shows the network's picture
// when there is no device.
bool BaseDevicePage::set_device_or_network_picture(CPictureCtrl& control, int kind, int)
{
    if (const std::shared_ptr<CDALIDevice> device = get_device()) return show_node_picture(control, *device, kind, true);
    const std::shared_ptr<CDALINetwork> net = get_network();
    return net && show_node_picture(control, *net, kind, true);
}

// Walks up from the given window to the nearest device page, so that a nested control can ask for
// a rebuild without knowing its page. False means that no parent is such a page.
bool rebuild_tree_from_page(QWidget* window)
{
    for (QWidget* w = window; w; w = w->parentWidget())
        if (auto* page = dynamic_cast<BaseDevicePage*>(w)) {
            page->rebuild_device_tree(0);
            return true;
        }
    return false;
}

int BaseDevicePage::compose_line_address_code(int index) const
{
    const std::shared_ptr<CDALIDevice> device = get_device();
    const std::shared_ptr<CDALINetwork> net = get_network();
    if (!device || !net) return 0;
    return ((net->line_index & 0xF) << 16) | (device->short_address + index * 100);
}

// Types 1 and 3 give fixed bytes. For type 2 the doubling runs past eight bits and the cast drops
// the top bit: address 3 gives 0xC3 * 2 = 0x186, so 0x86. Type 4 doubles a short address, 5
// becoming 10, and anything above 63 turns into 254.
uint8_t BaseDevicePage::dali25_address_byte(int type, int address)
{
    switch (type) {
    case 1: return 254;
    case 2: return static_cast<uint8_t>(((address & 0x0F) | 0xC0) * 2);
    case 3: return 252;
    case 4: return address <= 63 ? static_cast<uint8_t>(address * 2) : 254;
    default: return static_cast<uint8_t>(address);
    }
}

// Returns -99 without a device or network and -98 when the bus is taken, and shows no message, so
// the caller has to tell the user. Other values come from read_dali25_list.
int BaseDevicePage::read_dali25_list_parameter(uint8_t class_byte, dali25_list& list, int type, int address)
{
    const std::shared_ptr<CDALIDevice> device = get_device();
    if (!device || !get_network()) return -99;
    io_operation_lock token(*device, "Reading list parameters");
    if (!token.acquired()) return -98;
    return read_dali25_list(*device, class_byte, dali25_address_byte(type, address), list, [this] { post_progress_message(); });
}

// Uses the same codes as the read, -99 and -98, for a transfer that could not start.
int BaseDevicePage::write_dali25_list_parameter(uint8_t class_byte, const dali25_list& list, int type, int address)
{
    const std::shared_ptr<CDALIDevice> device = get_device();
    if (!device || !get_network()) return -99;
    io_operation_lock token(*device, "Writing list parameters");
    if (!token.acquired()) return -98;
    return write_dali25_list(*device, class_byte, dali25_address_byte(type, address), list, [this] { post_progress_message(); });
}

int BaseDevicePage::read_dali25_list(CDALIDevice& device, uint8_t class_byte, uint8_t a, dali25_list& list,
                                     const std::function<void()>& step)
{
    // The step callback runs after each frame, even a failed one, so the progress display moves at
    // the pace of the bus.
    const auto send = [&](const base_dali_frame& frame) {
        const int r = device.send_frame(frame);
        if (step) step();
        return r;
    };
    const auto query = [&](int command) {
        dali25_bit_frame frame;
        dali25_bit_frame::make_command(frame, class_byte, command, a, true);
        return send(frame);
    };
    // DTR0 selects the list and DTR1 its start: an interface error on
    // either ends the read, as the elements asked then would be another
    // list's.
    int result = send(dali25_bit_frame_dtr0(class_byte, a, list.selector));
    // Results of -1 and -2 let the read go on, as no answer is expected to a frame that only sets
    // a register. Anything lower ends it.
    if (result < -2) return result;
    result = send(dali25_bit_frame_dtr1(class_byte, a, static_cast<uint8_t>(list.start & 0xFF)));
    if (result < -2) return result;
    result = 0;
    // A count of -1 asks the device for the length and stores the answer in the list, so a second
    // read with the same list uses that length without asking.
    if (list.count == -1) {
        result = query(68);
        if (result < 0) return result;
        list.count = result;
    }
    // The queries carry no index: the device moves on by itself, and the order of the answers
    // decides their places. With start 4 and count 3 the values go to 4, 5 and 6, and the vector
    // grows to at least 7. The first negative result ends the loop, keeps the values read so far
    // and is returned. On success the return is the last element's value.
    for (int i = 0; i < list.count && result >= 0; ++i) {
        result = query(67);
        if (result >= 0) {
            const size_t at = static_cast<size_t>(list.start + i);
            if (list.values.size() <= at) list.values.resize(at + 1);
            list.values[at] = static_cast<uint32_t>(result);
        }
    }
    return result;
}

int BaseDevicePage::write_dali25_list(CDALIDevice& device, uint8_t class_byte, uint8_t a, const dali25_list& list,
                                      const std::function<void()>& step)
{
    // None of these frames is answered: "OK" and "no answer" both mean it
    // went out. The first other result ends the write and is returned (0
    // for an answer where none belongs).
    int failure = 1;
    // Wraps each frame of the write, so the steps below can be chained with an early return. The
    // reason for a stop is kept in failure.
    const auto sent = [&](const base_dali_frame& frame) {
        const int r = device.send_frame(frame);
        if (step) step();
        if (io_bus::delivered(r)) return true;
        failure = r < 0 ? r : 0;
        return false;
    };
    const auto command = [&](int number) {
        dali25_bit_frame frame;
        dali25_bit_frame::make_command(frame, class_byte, number, a, false);
        return sent(frame);
    };
    if (!sent(dali25_bit_frame_dtr0(class_byte, a, list.selector))) return failure;
    // With no elements only the list is selected, and that counts as success.
    if (list.count < 1) return 1;
    if (!sent(dali25_bit_frame_dtr1(class_byte, a, static_cast<uint8_t>(list.start & 0xFF)))) return failure;
    dali25_bit_frame raw;
    raw.set_frame(0xFBA500);
    // Command 83 has to go out before the first element and 84 after the last. If any frame in
    // between fails, the method returns without sending 84.
    if (!sent(raw) || !command(83)) return failure;
    for (int i = 0; i < list.count; ++i) {
        const size_t at = static_cast<size_t>(list.start + i);
        // Each value goes out as one byte, so only its low eight bits count. Places beyond the end
        // of the vector are sent as 0: start 4, count 3 and five stored values send values[4],
        // then 0 and 0.
        if (!sent(dali16_bit_frame(0xA3, static_cast<uint8_t>(at < list.values.size() ? list.values[at] : 0), false)))
            return failure;
    }
    return command(84) ? 1 : failure;
}
