/*
 * Fills the pane beside the tree: a bar with the bus buttons on top and a scroll area with the
 * page of the selected item below. show_item gets a page from the installed make_page hook, or the
 * built-in summary page when the hook gives none, puts it in the scroll area and sets the buttons
 * to suit it. A button click comes back through the bar's command callback to the bus_command of
 * the page shown at that moment. Pages in turn switch the buttons through the view's enable and
 * disable calls. The summary page reads a device through its family's I/O object or by plain
 * queries, and the view also prints a header and footer.
 */
#include "configurator/pages/framework/property_view.h"

#include <QApplication>
#include <QDate>
#include <QFormLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPrinter>
#include <QResizeEvent>
#include <QStyle>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <fmt/format.h>
#include <fmt/xchar.h>

#include "configurator/document/presdan_document.h"
#include "configurator/io/bank_transfer.h"
#include "configurator/io/base_device_io.h"
#include "configurator/pages/framework/bus_work.h"
#include "configurator/pages/framework/page_base.h"
#include "configurator/pages/framework/page_host.h"
#include "configurator/texts/resource_strings.h"
#include "configurator/ui/message_boxes.h"
#include "platform/logging/logger.h"
#include "configurator/model/dali_network.h"
#include "configurator/model/frames.h"

// One instance shared by the whole program, made at the first call. It is returned by reference so
// that a caller can install make_page, which show_item looks up anew for every item.
property_page_services& property_page_hooks()
{
    static property_page_services services;
    return services;
}

namespace {

QString text(unsigned id) { return QString::fromStdWString(load_resource_string(id)); }

// 8 vertical dialog units: a dialog unit is an eighth of the font's height.
int dialog_margin(const QWidget* w) { return w->fontMetrics().height(); }

}  // namespace

// ---- bus update bar ----

CDeviceBusUpdateBar::CDeviceBusUpdateBar(QWidget* parent) : QWidget(parent)
{
    setObjectName("bus_update_bar");
    auto make = [this](int id, unsigned caption, unsigned tip, QStyle::StandardPixmap icon) {
        auto* b = new QToolButton(this);
        b->setObjectName(QString("bus_button_%1").arg(id));
        b->setText(text(caption));
        b->setToolTip(text(tip));
        b->setIcon(style()->standardIcon(icon));
        b->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        b->setAutoRaise(true);
        const QSize hint = b->sizeHint();
        const QFontMetrics fm(b->font());
        // The larger of the style's own size hint and the computed button size wins, so a caption
        // is not cut off under a style with tight hints.
        b->resize(std::max(hint.width(), bus_button_width(fm.horizontalAdvance(b->text()), b->iconSize().width())),
                  std::max(hint.height(), bus_button_height(fm.height(), b->iconSize().height())));
        connect(b, &QToolButton::clicked, this, [this, id] {
            // The callback is looked up at the click, so the bar can be built before its owner
            // sets command; until then a click does nothing.
            if (command) command(id);
        });
        return b;
    };
    read_ = make(bus_command::read, resource_id::read_button, resource_id::read_tooltip, QStyle::SP_ArrowDown);
    write_ = make(bus_command::write, resource_id::write_button, resource_id::write_tooltip, QStyle::SP_DialogSaveButton);
    presets_ = make(bus_command::presets, resource_id::presets_button, resource_id::presets_tooltip, QStyle::SP_BrowserReload);
    presets_->hide();
    setFixedHeight(presets_->height() + 10);
    read_->move(8, 0);
    // 18 is the left margin of 8 plus a gap of 10: a Read button 80 wide covers x 8 to 87 and
    // Write starts at 98.
    write_->move(read_->width() + 18, 0);
}

// Resets the bar for a new page. A null page counts as mask 0 and lends the bar's own width for
// placing the presets button.
void CDeviceBusUpdateBar::update_for_page(property_page* page, int item_kind)
{
    const int mask = page ? page->button_mask() : 0;
    page_width_ = page ? page->width() : width();
    read_->move(8, 0);
    write_->move(read_->width() + 18, 0);
    read_->show();
    write_->show();
    const bus_update_bar_state s = bus_update_bar_for_page(mask, item_kind);
    setVisible(s.bar_visible);
    // The enabled states have three values: 1 enables, 0 disables, and a negative one leaves the
    // button as it is, so what a page set while it was being made survives.
    if (s.read_enabled >= 0) read_->setEnabled(s.read_enabled == 1);
    if (s.write_enabled >= 0) write_->setEnabled(s.write_enabled == 1);
    place_presets();
    presets_->setVisible(s.presets_visible);
}

// Bit 1 is Read and bit 2 is Write. A bit that is not set leaves its button alone:
// enable_buttons(2) enables Write and does not touch Read. disable_buttons uses the same bits.
void CDeviceBusUpdateBar::enable_buttons(int mask)
{
    if (mask & 1) read_->setEnabled(true);
    if (mask & 2) write_->setEnabled(true);
}

void CDeviceBusUpdateBar::disable_buttons(int mask)
{
    if (mask & 1) read_->setEnabled(false);
    if (mask & 2) write_->setEnabled(false);
}

void CDeviceBusUpdateBar::resizeEvent(QResizeEvent* event)
{
    place_presets();
    QWidget::resizeEvent(event);
}

void CDeviceBusUpdateBar::place_presets()
{
    // Until a page width is known the bar's own width stands in for it.
    const int page = page_width_ > 0 ? page_width_ : width();
    presets_->move(presets_button_x(width(), presets_->width(), read_->width(), write_->width(), page), 0);
}

// ---- properties bar ----

CDevicePropertiesBar::CDevicePropertiesBar(QWidget* parent) : QScrollArea(parent)
{
    setObjectName("properties_bar");
    setFrameShape(QFrame::NoFrame);
    setWidgetResizable(true);
}

// The old page is taken out before the new one goes in, because QScrollArea::setWidget would
// delete the old widget at once. The scroll area owns the new page from then on.
void CDevicePropertiesBar::show_page(property_page* page)
{
    close_current_page();
    page_ = page;
    if (page_) setWidget(page_);
}

void CDevicePropertiesBar::close_current_page()
{
    if (!page_) return;
    QWidget* old = takeWidget();
    // Deletion waits for the event loop, so a page whose own code led to this call can still
    // return from it.
    if (old) old->deleteLater();
    page_ = nullptr;
}

// ---- property view ----

CDALIPresdanPropView::CDALIPresdanPropView(CDALIPresdanDoc& doc, QWidget* parent) : QWidget(parent), doc_(doc)
{
    setObjectName("property_view");
    // The view must be able to take the focus by click and by Tab for keyReleaseEvent to get F5.
    setFocusPolicy(Qt::StrongFocus);
    properties_ = new CDevicePropertiesBar(this);
    bus_bar_ = new CDeviceBusUpdateBar(this);
    // The page is asked for at each click rather than captured, since show_item replaces it while
    // the bar stays.
    bus_bar_->command = [this](int id) {
        if (property_page* page = properties_->current_page()) page->bus_command(id);
    };
    bus_bar_->hide();
}

// Shows the given record, or the tree's current selection when given is null. With neither, the
// record keeps its default values; kind 0 empties the pane.
void CDALIPresdanPropView::show_item(const tree_item_record* given)
{
    tree_item_record record;
    if (given) {
        record = *given;
    } else if (tree_) {
        record = tree_->selected_record();
    }
    if (record.kind == 0) {
        properties_->show_page(nullptr);
        bus_bar_->update_for_page(nullptr, tree_item_kind::none);
        layout_bars();
        return;
    }
    // A page that stays for the same item (the tree was rebuilt) keeps the
    // buttons it set after its last operation.
    BaseDevicePage* shown_before = shown_device_page(properties_->current_page());
    // Taken before the new page is made, because a page that stays could be bound to another
    // device by then; the comparison further down needs the old id.
    const uint32_t bound_before = shown_before ? shown_before->device_id : 0;
    const bool read_was = bus_bar_->read_button()->isEnabled(), write_was = bus_bar_->write_button()->isEnabled();
    // Both buttons are enabled before the page is made. A page may switch one off while it is
    // created, as make_item_summary_page does with Write, and enabling afterwards would undo that.
    enable_bus_update_buttons(3);
    property_page* page = nullptr;
    if (const auto& make = property_page_hooks().make_page) page = make(record, doc_, *this, properties_);
    if (!page) page = make_item_summary_page(record, doc_, *this, properties_);
    properties_->show_page(page);
    bus_bar_->update_for_page(page, record.kind);
    // The saved button states return only if the same device page is still shown and its device id
    // was the same, and not 0, before the change, in the record and after it. This has to follow
    // update_for_page, which may set the buttons itself.
    if (page && shown_before && shown_device_page(page) == shown_before && bound_before != 0 &&
        bound_before == record.device_id && shown_before->device_id == bound_before) {
        bus_bar_->read_button()->setEnabled(read_was);
        bus_bar_->write_button()->setEnabled(write_was);
    }
    // Comes last because the heights depend on the new page and on whether the bar is now visible.
    layout_bars();
}

// Lets the page veto leaving the item, through query_close. An empty pane has no objection.
bool CDALIPresdanPropView::selection_may_change()
{
    property_page* page = properties_->current_page();
    return !page || page->query_close();
}

void CDALIPresdanPropView::update_device_view()
{
    if (property_page* page = properties_->current_page()) page->update_device_view();
}

void CDALIPresdanPropView::enable_bus_update_buttons(int mask) { bus_bar_->enable_buttons(mask); }
void CDALIPresdanPropView::disable_bus_update_buttons(int mask) { bus_bar_->disable_buttons(mask); }

void CDALIPresdanPropView::post_read_command()
{
    // A zero timer runs once control is back in the event loop. Visibility and enabled state are
    // therefore tested at that time, not at the call, and click() takes the same path as the
    // user's click. With the bar as context object the timer lapses if the bar is destroyed.
    QTimer::singleShot(0, bus_bar_, [this] {
        if (bus_bar_->isVisible() && bus_bar_->read_button()->isEnabled()) bus_bar_->read_button()->click();
    });
}

void CDALIPresdanPropView::post_write_command()
{
    // Deferred like the read: if Write has been switched off by the time the timer fires, nothing
    // is written.
    QTimer::singleShot(0, bus_bar_, [this] {
        if (bus_bar_->isVisible() && bus_bar_->write_button()->isEnabled()) bus_bar_->write_button()->click();
    });
}

void CDALIPresdanPropView::post_refresh()
{
    // Deferred so that a page can ask for its own replacement from inside its code. The null
    // record means the selection at the time the timer fires.
    QTimer::singleShot(0, this, [this] { show_item(nullptr); });
}

void CDALIPresdanPropView::close_current_page() { properties_->close_current_page(); }

// isVisible() is also false while a parent is hidden, so the height counts as 0 until the view
// itself is shown.
int CDALIPresdanPropView::get_bus_update_bar_height() const { return bus_bar_->isVisible() ? bus_bar_->height() : 0; }

void CDALIPresdanPropView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    layout_bars();
}

void CDALIPresdanPropView::keyReleaseEvent(QKeyEvent* event)
{
    // F5 anywhere in the view reads, as the Read button does.
    if (event->key() == Qt::Key_F5 && !event->isAutoRepeat()) {
        // Releases made by key repeat are skipped, so holding F5 down asks for one read.
        post_read_command();
        return;
    }
    QWidget::keyReleaseEvent(event);
}

void CDALIPresdanPropView::layout_bars()
{
    const int bar = get_bus_update_bar_height();
    const property_page* page = properties_->current_page();
    const int page_height = page ? page->sizeHint().height() : 0;
    const int h = page ? properties_bar_height(height(), bar, page_height, dialog_margin(this)) : height() - bar;
    bus_bar_->setGeometry(0, 0, width(), bus_bar_->height());
    // The scroll area gets at least the space left under the bar: in a view 600 high with a bar of
    // 34 that is 566, even if the computed height is smaller. The outer 0 keeps the height from
    // going negative in a very low view.
    properties_->setGeometry(0, bar, width(), std::max(0, std::max(h, height() - bar)));
}

// Returns false when the painter cannot start on the file, for example because the path is not
// writable, or cannot finish it.
bool CDALIPresdanPropView::print_to_pdf(const QString& path)
{
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(path);
    return print(printer);
}

bool CDALIPresdanPropView::print(QPrinter& printer)
{
    // The document name has to be set before the painter begins; later changes do not reach the
    // running job.
    printer.setDocName(text(resource_id::app_title));
    QPainter painter;
    if (!painter.begin(&printer)) return false;
    const QRect page = printer.pageLayout().paintRectPixels(printer.resolution());
    print_job_layout job;
    // The origin is (0, 0) because the painter's coordinates start at the corner of the printable
    // area, not of the paper.
    const int pages = job.count_pages(0, 0, page.width(), page.height());
    const print_area area = job.set_margins(0, 0, page.width(), page.height(), job.margins());

    QFont main_font("Liberation Sans");
    // The font scales with the resolution: 90 pixels at 600 dpi, 180 at 1200. The lower bound of 1
    // is there because the integer division can give 0, which setPixelSize does not accept.
    main_font.setPixelSize(std::max(1, printer.resolution() * 90 / 600));
    painter.setFont(main_font);
    const int h = painter.fontMetrics().height() + painter.fontMetrics().leading();
    // Two text lines high and ending at the top of the print area, so the header lies in the
    // margin.
    const QRect header(area.left, area.top - 2 * h, area.right - area.left, 2 * h);
    painter.drawText(header, Qt::AlignLeft | Qt::AlignVCenter, QString::fromStdWString(job.header_left));
    painter.drawText(header, Qt::AlignHCenter | Qt::AlignVCenter, QString::fromStdWString(job.header_centre));
    painter.drawText(header, Qt::AlignRight | Qt::AlignVCenter, QString::fromStdWString(job.header_right));

    QFont footer_font = main_font;
    painter.setFont(footer_font);
    const int fh = painter.fontMetrics().height() + painter.fontMetrics().leading();
    // Starts one text line below the print area. With area.bottom 6000 and a line height of 110
    // the footer begins at 6110, and the rule drawn below at footer.top() - 5 lies at 6105, in the
    // gap between them.
    const QRect footer(area.left, area.bottom + fh, area.right - area.left, fh);
    job.footer_left = load_resource_string(resource_id::app_title);
    job.footer_centre = QDate::currentDate().toString("dd.MM.yyyy").toStdWString();
    job.footer_right = print_footer_page_text(1, static_cast<unsigned>(pages));
    painter.drawText(footer, Qt::AlignLeft | Qt::AlignVCenter, QString::fromStdWString(job.footer_left));
    painter.drawText(footer, Qt::AlignHCenter | Qt::AlignVCenter, QString::fromStdWString(job.footer_centre));
    painter.drawText(footer, Qt::AlignRight | Qt::AlignVCenter, QString::fromStdWString(job.footer_right));
    QPen rule(Qt::black);
    rule.setWidth(5);
    painter.setPen(rule);
    painter.drawLine(area.left, footer.top() - 5, area.right, footer.top() - 5);
    return painter.end();
}

// ---- summary page ----

namespace {

// -1 stands for no answer; an answered value lies in 0 to 255, so 0 is a real value and
// answer_text shows it as a number, not as a dash.
struct device_readout {
    int status = -1, actual = -1, min = -1, max = -1, device_type = -1;
};

QString answer_text(int v) { return v >= 0 ? QString::number(v) : QString("–"); }

QString summary_text(int id, const wchar_t* german) { return QString::fromStdWString(page_text(id, german)); }

// The answer to QUERY STATUS by the meaning of its bits: on or off first,
// then every other bit that is set, lowest first.
QString gear_status_text(int status)
{
    struct bit_text {
        int bit;
        int id;
        const wchar_t* text;
    };
    // 0x04 is left out of the table because the lamp is named in either state. A status of 0x24
    // gives "Lampe an, Reset-Zustand", and 0x00 gives just "Lampe aus".
    static constexpr bit_text bits[] = {
        {0x01, 5730, L"Betriebsgerätefehler"}, {0x02, 5731, L"Lampenfehler"},
        {0x08, 5733, L"Grenzwertfehler"},      {0x10, 5734, L"Dimmvorgang läuft"},
        {0x20, 5735, L"Reset-Zustand"},        {0x40, 5736, L"keine Kurzadresse"},
        {0x80, 5737, L"Netzunterbrechung erkannt"},
    };
    QStringList parts;
    parts << QString::fromStdWString((status & 0x04) ? page_text(5732, L"Lampe an") : page_text(5738, L"Lampe aus"));
    for (const bit_text& b : bits)
        if (status & b.bit) parts << QString::fromStdWString(page_text(b.id, b.text));
    return parts.join(", ");
}

// The page for items the hook makes no page for. The constructor looks the device up once;
// bus_command reads it and stores the outcome in readout_, read_by_family_ and offline_, from
// which show_readout fills the labels. For an item that is not a device, or whose device is not
// found, there is at most the network row and the read command does nothing.
class item_summary_page : public property_page {
public:
    item_summary_page(const tree_item_record& record, CDALIPresdanDoc& doc, CDALIPresdanPropView& view, QWidget* parent)
        : property_page(parent), record_(record), doc_(doc), view_(view)
    {
        setObjectName("item_summary_page");
        auto* form = new QFormLayout(this);
        auto network = doc_.list.find_network_by_id(record.network_id);
        if (record.kind == tree_item_kind::device && network) {
            // The lock covers the search through the device tree and is released before the rows
            // are built.
            std::lock_guard guard(doc_.list.mutex);
            device_ = network->find_subdevice_recursively([&](const device_ptr& d) { return d->id == record.device_id; });
        }
        if (network) form->addRow(summary_text(5750, L"Netzwerk:"), new QLabel(QString::fromStdWString(network->name), this));
        if (device_) {
            std::wstring name;
            device_->get_display_name(name, 1);
            form->addRow(summary_text(5751, L"Gerät:"), new QLabel(QString::fromStdWString(name), this));
            // Short addresses run from 0 to 63; a larger value means the device has none, and
            // bus_command refuses to read it.
            form->addRow(summary_text(5752, L"Adresse:"), new QLabel(device_->short_address < 64 ? QString("A%1").arg(device_->short_address)
                                                                           : QString("–"),
                                                this));
            status_ = new QLabel(this);
            actual_ = new QLabel(this);
            limits_ = new QLabel(this);
            type_ = new QLabel(this);
            status_->setObjectName("summary_status");
            actual_->setObjectName("summary_actual_level");
            form->addRow(summary_text(5753, L"Status:"), status_);
            form->addRow(summary_text(5754, L"Aktueller Wert:"), actual_);
            form->addRow(summary_text(5755, L"Min / Max:"), limits_);
            form->addRow(summary_text(5756, L"Gerätetyp:"), type_);
            show_readout();
        }
    }

    int button_mask() const override { return device_ ? 2 : 0; }

    // Runs its checks from cheap to costly: command and device, short address, bus interface,
    // online state. Only then does it touch the bus for the read itself, by the family's I/O or by
    // the five queries.
    void bus_command(int command) override
    {
        if (command != bus_command::read || !device_) return;
        if (device_->short_address >= 64) {
            // Never reached by broadcast in its place.
            app_message_box(page_text(5757, L"Das Gerät hat keine Kurzadresse und kann nicht ausgelesen werden."), MB_OK | MB_ICONWARNING, 0, this);
            return;
        }
        auto network = device_->get_network();
        if (!network || !network->bus_interface) return;
        // A device without hardware behind it (an offline device on a real
        // interface, or one without a simulated twin) is never sent to: its
        // family's read would still open a session on the whole bus.
        try {
            // A failed refresh is logged and does not end the command; the check below then uses
            // the state the device already has.
            if (device_->is_root_offline()) device_->refresh_online_state();
        } catch (const std::exception& e) {
            logging::warning("device online state: {}", e.what());
        }
        if (device_->is_offline()) {
            offline_ = true;
            show_readout();
            return;
        }
        offline_ = false;
        // A device whose family has an I/O object is read as its family reads
        // it (identification, banks, settings); the gear queries below only
        // reach control gear, so they serve the devices without one.
        const auto& family_io = page_services().device_io;
        // Both an uninstalled device_io hook and a hook that returns null lead on to the plain
        // queries.
        if (std::shared_ptr<BaseDeviceIO> io = family_io ? family_io(*device_) : nullptr) {
            read_through(*io, *network);
            return;
        }
        // Collected apart from readout_ and copied over after a complete run, so a stopped read
        // leaves the values on the page as they were.
        device_readout result;
        const device_ptr device = device_;
        const work_end end = run_with_progress(
            this, load_resource_string(resource_id::reading_device),
            [&](work_progress& progress) {
                const struct {
                    uint8_t opcode;
                    int* into;
                } queries[] = {{0x90, &result.status}, {0xA0, &result.actual}, {0xA2, &result.min},
                               {0xA1, &result.max}, {0x99, &result.device_type}};
                progress.set_range(static_cast<int>(std::size(queries)));
                int step = 0;
                for (const auto& q : queries) {
                    // Tested before each query, so a stop lets the frame under way finish and
                    // sends no further one.
                    if (progress.stop_token().stop_requested()) return;
                    // An answer outside 0 to 255 is stored as -1 and shows as a dash; the
                    // remaining queries are still sent.
                    const int answer = device->send_frame(dali16_bit_frame(0xFB, q.opcode, true));
                    *q.into = answer >= 0 && answer <= 255 ? answer : -1;
                    progress.set_position(++step);
                }
            },
            network->bus_interface.get(), "device read");
        if (end != work_end::done) return;
        readout_ = result;
        show_readout();
        // A missing status alone counts as a silent device. If just another value is missing, its
        // label shows a dash and no message appears.
        if (result.status < 0) app_message_box(page_text(5758, L"Das Gerät antwortet nicht."), MB_OK | MB_ICONWARNING, 0, this);
    }

    void update_device_view() override { show_readout(); }

private:
    // Reads through the family's I/O object. The outcome starts as failed and changes only when
    // run_io_actions returns, so an exception on the way, also from opening the session, ends as a
    // failed read.
    void read_through(BaseDeviceIO& io, CDALINetwork& network)
    {
        const device_ptr device = device_;
        io_results_t outcome = io_failed;
        const work_end end = run_with_progress(
            this, load_resource_string(resource_id::reading_device),
            [&](work_progress& progress) {
                io.set_progress_tracker(&progress);
                try {
                    // The session lives inside the try block, so it is closed before the tracker
                    // is taken away below, whether the read returned or threw.
                    device_io_session session(device, true);
                    outcome = io.run_io_actions(io_read, *device);
                } catch (const std::exception& e) {
                    logging::warning("device read: {}", e.what());
                    outcome = io_failed;
                } catch (...) {
                    // A step's own exception (a failed send, an abort): the read failed.
                    logging::warning("device read ended by an exception");
                    outcome = io_failed;
                }
                // The progress object belongs to this run, while the I/O object may outlive it.
                // Both catch blocks lead here, so no pointer to the finished progress stays
                // behind.
                io.set_progress_tracker(nullptr);
            },
            network.bus_interface.get(), "device read");
        if (end != work_end::done) return;
        // Partial, empty and not applicable results count as read too; any other outcome is a
        // failure.
        const bool read = outcome == io_success || outcome == io_partial || outcome == io_nothing_to_report ||
                          outcome == io_not_applicable;
        // The level, limit and type values come from the plain queries alone, so after a family
        // read they go back to dashes.
        readout_ = device_readout{};
        read_by_family_ = read ? 1 : 0;
        show_readout();
        // The page is already up to date when the message opens. The last message collected by the
        // I/O object is shown, or a general text if there is none.
        if (!read)
            app_message_box(io.messages.empty() ? read_failed_text() : io.messages.back(), MB_OK | MB_ICONWARNING, 0, this);
    }

    void show_readout()
    {
        // The four labels are made together, so testing one is enough; without a device all are
        // null.
        if (!status_) return;
        // Offline outranks the result of a family read, and that outranks the status byte, so an
        // older result cannot hide that the device is offline now.
        if (offline_) {
            status_->setText(QString::fromUtf8("offline"));
        } else if (read_by_family_ >= 0) {
            status_->setText(read_by_family_ == 1 ? summary_text(5759, L"gelesen") : summary_text(5760, L"nicht gelesen"));
        } else {
            status_->setText(readout_.status >= 0 ? gear_status_text(readout_.status) : QString("–"));
            // The raw byte as two hex digits: status 4 shows as 0x04.
            status_->setToolTip(readout_.status >= 0 ? QString("0x%1").arg(readout_.status, 2, 16, QChar('0')) : QString());
        }
        actual_->setText(answer_text(readout_.actual));
        limits_->setText(answer_text(readout_.min) + " / " + answer_text(readout_.max));
        type_->setText(answer_text(readout_.device_type));
    }

    tree_item_record record_;
    CDALIPresdanDoc& doc_;
    CDALIPresdanPropView& view_;
    // Null unless the record names a device that was found in its network.
    device_ptr device_;
    device_readout readout_;
    // -1 not read through the family's I/O, 0 that read failed, 1 it read.
    int read_by_family_ = -1;
    // Set by the last read command that got as far as the online check, and cleared by the next
    // one that finds the device online.
    bool offline_ = false;
    QLabel* status_ = nullptr;
    QLabel* actual_ = nullptr;
    QLabel* limits_ = nullptr;
    QLabel* type_ = nullptr;
};

}  // namespace

property_page* make_item_summary_page(const tree_item_record& record, CDALIPresdanDoc& doc, CDALIPresdanPropView& view,
                                      QWidget* parent)
{
    // The page belongs to the parent passed in; show_item hands it on to the scroll area.
    auto* page = new item_summary_page(record, doc, view, parent);
    // A summary has nothing to write.
    view.disable_bus_update_buttons(2);
    return page;
}

void offer_bus_write(QWidget* page, bool allowed)
{
    // Climbs from the page's parent, since the scroll area and its viewport lie between a page and
    // the view. The nearest view gets the call; a null page or one outside any view changes
    // nothing. Only Write is switched, Read keeps its state.
    for (QWidget* w = page ? page->parentWidget() : nullptr; w; w = w->parentWidget())
        if (auto* view = dynamic_cast<CDALIPresdanPropView*>(w)) {
            if (allowed)
                view->enable_bus_update_buttons(2);
            else
                view->disable_bus_update_buttons(2);
            return;
        }
}
