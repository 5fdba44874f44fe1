/*
 * Asks how to start without a bus, on two panels of equal size of which the dialog shows one at a
 * time. The buttons pass a number to request(): 1 slides the second panel in, 2 asks for an
 * interface, 3 rejects the dialog, and 4 to 6 accept it with a choice from 0 to 2. The slide is a
 * row of slide_step() calls posted by slide_timer until the first panel has left. reset_panels()
 * puts the first panel back, at construction and when the visible window loses activation.
 */
#include <QEvent>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QResizeEvent>
#include <QStyle>
#include <QTimer>
#include <QVBoxLayout>

#include "configurator/app/app_dialogs.h"
#include "configurator/texts/resource_strings.h"

namespace {
QString text(unsigned id) { return QString::fromStdWString(load_resource_string(id)); }
constexpr int slide_pixels = 25;
}  // namespace

OfflineStartOptionsDialog::OfflineStartOptionsDialog(QWidget* parent) : QDialog(parent)
{
    setObjectName("offline_start_options");
    setWindowTitle(text(resource_id::offline_start_caption));

    // Neither panel belongs to a layout of the dialog, which would move them back during a slide;
    // size and position are set by hand.
    bus_panel = new QWidget(this);
    bus_panel->setObjectName("bus_selection_panel");
    {
        auto* outer = new QVBoxLayout(bus_panel);
        auto* group = new QGroupBox(bus_panel);
        auto* layout = new QVBoxLayout(group);
        auto* row = new QHBoxLayout;
        auto* picture = new QLabel(group);
        picture->setPixmap(style()->standardIcon(QStyle::SP_DriveNetIcon).pixmap(48, 48));
        auto* hint = new QLabel(text(resource_id::bus_selection_hint), group);
        hint->setWordWrap(true);
        QFont bold = hint->font();
        bold.setBold(true);
        hint->setFont(bold);
        row->addWidget(picture);
        row->addWidget(hint, 1);
        layout->addLayout(row);
        auto* buttons = new QHBoxLayout;
        auto* offline = new QPushButton(text(resource_id::offline_work_button), group);
        offline->setObjectName("offline_work_button");
        auto* choose_bus = new QPushButton(text(resource_id::choose_interface_button), group);
        choose_bus->setObjectName("choose_interface_button");
        buttons->addWidget(offline);
        buttons->addWidget(choose_bus);
        layout->addLayout(buttons);
        outer->addWidget(group);
        connect(offline, &QPushButton::clicked, this, [this] { request(1); });
        connect(choose_bus, &QPushButton::clicked, this, [this] { request(2); });
    }
    options_panel = new QWidget(this);
    options_panel->setObjectName("offline_options_panel");
    {
        auto* outer = new QVBoxLayout(options_panel);
        auto* group = new QGroupBox(text(resource_id::offline_options_group), options_panel);
        auto* layout = new QVBoxLayout(group);
        auto* demo = new QRadioButton(text(resource_id::offline_demo_choice), group);
        auto* project = new QRadioButton(text(resource_id::offline_project_choice), group);
        auto* virtual_bus = new QRadioButton(text(resource_id::offline_virtual_choice), group);
        demo->setObjectName("choice_demo");
        project->setObjectName("choice_project");
        virtual_bus->setObjectName("choice_virtual");
        demo->setChecked(true);
        layout->addWidget(demo);
        layout->addWidget(project);
        layout->addWidget(virtual_bus);
        auto* buttons = new QHBoxLayout;
        buttons->addStretch();
        auto* ok = new QPushButton(tr("OK"), group);
        ok->setObjectName("options_ok");
        ok->setDefault(true);
        auto* cancel = new QPushButton(tr("Cancel"), group);
        cancel->setObjectName("options_cancel");
        buttons->addWidget(ok);
        buttons->addWidget(cancel);
        layout->addLayout(buttons);
        outer->addWidget(group);
        // The demo choice is checked from the start and the radio buttons exclude each other, so
        // one of the three branches applies.
        connect(ok, &QPushButton::clicked, this, [this, demo, project, virtual_bus] {
            if (demo->isChecked()) request(4);
            else if (project->isChecked()) request(5);
            else if (virtual_bus->isChecked()) request(6);
        });
        connect(cancel, &QPushButton::clicked, this, [this] { request(3); });
    }
    // Takes the larger width and the larger height: hints of 300x200 and 260x240 give 300x240.
    // Neither panel is cut off, and each fills the dialog.
    const QSize size = bus_panel->sizeHint().expandedTo(options_panel->sizeHint());
    bus_panel->resize(size);
    options_panel->resize(size);
    setFixedSize(size);
    // The tick runs on the adapter's worker and only posts the step: the
    // panels move on this thread. A step posted after the dialog went away
    // is dropped with it.
    slide_timer = std::make_unique<generic_polling_adapter>(10, [this] {
        QMetaObject::invokeMethod(this, [this] { slide_step(); }, Qt::QueuedConnection);
    });
    // Needs the fixed size set above, because the second panel is parked at width().
    reset_panels();
}

// The timer's function uses this, so it is stopped before the members and the QDialog base go.
OfflineStartOptionsDialog::~OfflineStartOptionsDialog() { slide_timer->stop(); }

void OfflineStartOptionsDialog::request(int what)
{
    switch (what) {
    case 1:
        options_panel->show();
        slide_timer->start();
        break;
    // choose_interface runs from the event loop after the click has been handled, and not at all
    // if the dialog is destroyed before that.
    case 2:
        // The dialog stays while the interface is chosen.
        if (choose_interface) QTimer::singleShot(0, this, [this] { choose_interface(); });
        break;
    case 3: done(QDialog::Rejected); break;
    case 4:
    case 5:
    case 6: {
        // 4, 5 and 6 become 0, 1 and 2, so the project choice, 5, is passed on as 1. The dialog is
        // already closed when choose runs.
        const int choice = what - 4;
        done(QDialog::Accepted);
        if (choose) choose(choice);
        break;
    }
    default: break;
    }
}

void OfflineStartOptionsDialog::slide_step()
{
    // A step posted just before the slide was stopped (or reset) is late.
    if (!slide_timer->is_running()) return;
    // With a panel 410 wide, 16 steps reach -400 and the next would give -425; it is held at -410,
    // so the second panel, which follows the right edge of the first, ends exactly at 0 and the
    // timer stops.
    int left = bus_panel->x() - slide_pixels;
    if (left + bus_panel->width() < 0) left = -bus_panel->width();
    bus_panel->move(left, 0);
    options_panel->move(left + bus_panel->width(), 0);
    if (left + bus_panel->width() <= 0) slide_timer->stop();
}

// Stopping the timer also makes a step that is still queued return early; it would otherwise pull
// the first panel to -25 again.
void OfflineStartOptionsDialog::reset_panels()
{
    slide_timer->stop();
    bus_panel->move(0, 0);
    options_panel->move(width(), 0);
    options_panel->hide();
}

// The reset is done on losing activation, so the first panel is already in place when the window
// becomes active again.
void OfflineStartOptionsDialog::changeEvent(QEvent* event)
{
    // Each activation starts again from the first panel.
    if (event->type() == QEvent::ActivationChange && !isActiveWindow() && isVisible()) reset_panels();
    QDialog::changeEvent(event);
}

// The second panel is parked at the new right edge only while the first one rests at 0. After a
// slide the first is at minus its width, and parking the second would push it out of sight.
void OfflineStartOptionsDialog::resizeEvent(QResizeEvent* event)
{
    QDialog::resizeEvent(event);
    if (!slide_timer->is_running() && bus_panel->x() == 0) options_panel->move(width(), 0);
}
