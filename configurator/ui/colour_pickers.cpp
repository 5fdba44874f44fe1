/*
 * Two dialogs for choosing a colour, one over a saturation/value square with a hue slider, the
 * other over a chromaticity diagram. The picture control reports places as packed fractions, which
 * pass through colour_picker_logic and end in the number fields, the marker and the picked
 * callback. Typed numbers go the other way, from the fields to the marker, without calling picked.
 * Each dialog sets writing_ while it fills its own fields, so that its text handlers ignore those
 * changes. Both buttons of a dialog end in done, which calls closed.
 */
#include "configurator/ui/colour_pickers.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSlider>
#include <QVBoxLayout>

#include <cmath>

#include "configurator/ui/colour_utilities.h"
#include "configurator/ui/controls.h"
#include "configurator/ui/picture_control.h"
#include "configurator/ui/picture_registry.h"

namespace {

constexpr int square_size = 200;

QImage hsv_square(double hue, int size)
{
    // The registry draws the square only if it has a conversion service; without one, or if no
    // image results, the loop below computes each pixel.
    if (g_picture_registry && g_picture_registry->services().hsv_to_rgb) {
        shared_picture p;
        g_picture_registry->make_hsv_square(p, hue, size);
        if (p.has_image()) return *p.image;
    }
    QImage image(size, size, QImage::Format_RGB32);
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) {
            const int c = colour_picker_logic::rgb_at(hue, static_cast<double>(x) / size, static_cast<double>(y) / size);
            // Picker colours keep red in the low byte, but qRgb keeps blue there, so the channels
            // are unpacked one by one.
            image.setPixel(x, y, qRgb(c & 0xFF, c >> 8 & 0xFF, c >> 16 & 0xFF));
        }
    return image;
}

// The chromaticity diagram: its axes and grid, and the colours of the
// points when the colour utilities can give them.
QImage chromaticity_picture()
{
    const int w = 400, h = 425;
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(Qt::white);
    // Without this hook the diagram stays white under its grid; picking still works, since xy_at
    // needs no colours.
    const auto& to_rgb = colour_utility_hooks().cie_xy_to_rgb;
    if (to_rgb)
        for (int py = 0; py < h; ++py)
            for (int px = 0; px < w; ++px) {
                const auto p = colour_picker_logic::xy_at(static_cast<double>(px) / w, static_cast<double>(py) / h);
                uint32_t c = 0;
                // The area of xy_at ends slightly below the x axis, at y = 0.9 - 932 / 1035, about
                // -0.0005. A negative y would wrap in the low half of the word, so it is kept out.
                // Points the hook cannot convert stay white.
                if (p && p->x >= 0 && p->y >= 0 && to_rgb(colour_picker_logic::xy_word(p->x, p->y), c))
                    image.setPixel(px, py, qRgb(c & 0xFF, c >> 8 & 0xFF, c >> 16 & 0xFF));
            }
    QPainter painter(&image);
    painter.setPen(QColor(200, 200, 200));
    // The grid uses the inverse of the scale that picking uses, so lines and reported coordinates
    // agree: x = 0.8 gives the fraction 0.949, or 379.6 of 400 pixels.
    for (int i = 0; i <= 8; ++i) {
        const auto a = colour_picker_logic::fractions_of(i / 10.0, 0.0);
        const auto b = colour_picker_logic::fractions_of(i / 10.0, 0.9);
        painter.drawLine(QPointF(a.fx * w, a.fy * h), QPointF(b.fx * w, b.fy * h));
    }
    for (int i = 0; i <= 9; ++i) {
        const auto a = colour_picker_logic::fractions_of(0.0, i / 10.0);
        const auto b = colour_picker_logic::fractions_of(0.8, i / 10.0);
        painter.drawLine(QPointF(a.fx * w, a.fy * h), QPointF(b.fx * w, b.fy * h));
    }
    painter.setPen(Qt::black);
    const auto o = colour_picker_logic::fractions_of(0, 0);
    painter.drawText(QPointF(o.fx * w + 2, o.fy * h - 2), "0");
    painter.drawText(QPointF(o.fx * w - 12, colour_picker_logic::fractions_of(0, 0.9).fy * h + 10), "y");
    painter.drawText(QPointF(colour_picker_logic::fractions_of(0.8, 0).fx * w - 8, o.fy * h + 14), "x");
    return image;
}

// QString::number writes a decimal point whatever the locale, a form that coordinate_of_text can
// read back.
QString four_decimals(double v) { return QString::number(v, 'f', 4); }

}  // namespace

// ---- RGB ----

RGBColourPicker::RGBColourPicker(QWidget* parent, bool embedded) : QDialog(parent)
{
    setObjectName("rgb_colour_picker");
    setWindowTitle("RGB Colour Selection");
    if (embedded) setWindowFlags(Qt::Tool);
    auto* layout = new QVBoxLayout(this);
    auto* top = new QHBoxLayout;
    picture = new CPictureCtrl(this);
    picture->setObjectName("rgb_picture");
    picture->setCursor(Qt::CrossCursor);
    picture->drag_notify = true;
    picture->setFixedSize(square_size, square_size);
    top->addWidget(picture);
    auto* hue = new CMySliderControl(Qt::Vertical, this);
    hue_slider = hue;
    hue_slider->setObjectName("hue_slider");
    hue_slider->setRange(0, 359);
    // Hue 0 at the top, as the channel's colours run.
    hue_slider->setInvertedAppearance(true);
    hue_slider->setFixedSize(24, square_size);
    // The first and last stops are equal because hue is a circle; the slider ends at 359 so that
    // the same hue does not appear twice.
    const std::uint32_t stops[7] = {0xFFFE0000, 0xFFFEFE00, 0xFF00FE00, 0xFF00FEFE, 0xFF0000FE, 0xFFFE00FE, 0xFFFE0000};
    hue->set_thumb_bitmap(picture_registry::make_gradient_bitmap(stops, 7, 20, static_cast<unsigned>(square_size)));
    top->addWidget(hue_slider);
    layout->addLayout(top);
    auto* channels = new QHBoxLayout;
    const char* names[3] = {"R", "G", "B"};
    for (int i = 0; i < 3; ++i) {
        channels->addWidget(new QLabel(names[i], this));
        edits[i] = new QLineEdit(this);
        edits[i]->setObjectName(QString("channel_%1").arg(names[i]));
        edits[i]->setMaxLength(3);
        channels->addWidget(edits[i]);
        connect(edits[i], &QLineEdit::textChanged, this, [this] { edits_changed(); });
    }
    layout->addLayout(channels);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    ok = new QPushButton(tr("OK"), this);
    auto* cancel = new QPushButton(tr("Cancel"), this);
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    layout->addLayout(buttons);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    if (embedded) ok->hide();

    connect(picture, &CPictureCtrl::notify, this, [this](std::uint32_t word, std::uint32_t code) {
        // The low half of the word is the horizontal fraction, the high half the vertical one:
        // 0x0000FFFF is the top right corner, fx = 1 and fy = 0.
        const double fx = (word & 0xFFFF) / 65535.0, fy = (word >> 16) / 65535.0;
        if (code == picture_notify_move) {
            // Written with this-> because the constructor's local variable hue hides the method of
            // that name. Moving only previews the colour in the tooltip; any other code picks it.
            const int c = colour_picker_logic::rgb_at(this->hue(), fx, fy);
            const QString tip = QString("R=%1,G=%2,B=%3").arg(c & 0xFF).arg(c >> 8 & 0xFF).arg(c >> 16 & 0xFF);
            if (tip != last_tip_) picture->set_tooltip(last_tip_ = tip);
            return;
        }
        pick_at(fx, fy);
    });
    connect(hue_slider, &QSlider::valueChanged, this, [this](int h) { hue_moved(h); });
    // The slider has reported no change yet, so the first square must be drawn explicitly.
    redraw_picture();
    if (initial_ >= 0) show_colour(initial_);
}

double RGBColourPicker::hue() const { return hue_slider->value(); }

void RGBColourPicker::set_colour(const int& colour)
{
    // A negative value means no colour: it is remembered, but the view stays as it was.
    initial_ = colour;
    if (colour >= 0) show_colour(colour);
}

void RGBColourPicker::redraw_picture() { picture->set_bitmap(hsv_square(hue(), square_size)); }

void RGBColourPicker::write_edits(int colour)
{
    // setText emits textChanged at once. Without the flag, edits_changed would run after the first
    // field and read the new red together with the old green and blue.
    writing_ = true;
    for (int i = 0; i < 3; ++i) edits[i]->setText(QString::number(colour >> (8 * i) & 0xFF));
    writing_ = false;
}

void RGBColourPicker::show_colour(const int& colour)
{
    current_ = colour;
    write_edits(colour);
    const auto place = colour_picker_logic::place_of(colour);
    if (!place) {
        // Grey has no hue: the slider stays, the marker goes.
        picture->marker_visible = false;
        picture->update();
        return;
    }
    {
        // A reported change would run hue_moved, which recomputes the colour from the old marker
        // and calls picked, although the user picked nothing.
        const QSignalBlocker block(hue_slider);
        // A hue of 359.6 rounds to 360, which the slider would cap at 359; the remainder turns it
        // into 0, the same red.
        hue_slider->setValue(static_cast<int>(std::lround(place->hue)) % 360);
    }
    // Must follow the slider change, since the square is drawn for the slider's value and the
    // blocked signal no longer triggers it.
    redraw_picture();
    marker_fx_ = place->fx;
    marker_fy_ = place->fy;
    picture->set_marker(static_cast<int>(std::lround(place->fx * picture->width())),
                        static_cast<int>(std::lround(place->fy * picture->height())));
    picture->marker_visible = true;
    picture->update();
}

void RGBColourPicker::pick_at(double fx, double fy)
{
    const int colour = colour_picker_logic::rgb_at(hue(), fx, fy);
    // The callback runs first, so while it runs current_, the fields and the marker still hold the
    // previous choice.
    if (picked) picked(colour);
    current_ = colour;
    write_edits(colour);
    marker_fx_ = fx;
    marker_fy_ = fy;
    picture->set_marker(static_cast<int>(std::lround(fx * picture->width())),
                        static_cast<int>(std::lround(fy * picture->height())));
    picture->marker_visible = true;
    picture->update();
}

void RGBColourPicker::hue_moved(int)
{
    redraw_picture();
    // Without a marker yet the top right corner: full saturation and value.
    if (marker_fx_ < 0) {
        marker_fx_ = 1;
        marker_fy_ = 0;
    }
    // The marker keeps its place in the square, so saturation and value stay and only the hue
    // changes. Here, unlike in pick_at, current_ and the fields are already new when picked is
    // called.
    const int colour = colour_picker_logic::rgb_at(hue(), marker_fx_, marker_fy_);
    current_ = colour;
    write_edits(colour);
    if (picked) picked(colour);
    picture->marker_visible = true;
    picture->update();
}

void RGBColourPicker::edits_changed()
{
    if (writing_) return;
    const auto colour = colour_picker_logic::colour_of_texts(edits[0]->text().toStdWString(),
                                                             edits[1]->text().toStdWString(),
                                                             edits[2]->text().toStdWString());
    // Runs at each keystroke. An empty field or a number above 254 leaves the last valid colour
    // showing; a valid set is written back in plain form, so "007" turns into "7".
    if (colour) show_colour(*colour);
}

void RGBColourPicker::done(int result)
{
    // accept and reject both come through here, so closed is called for either result, after the
    // base class has finished the dialog.
    QDialog::done(result);
    if (closed) closed();
}


// ---- XY ----

XYColourPicker::XYColourPicker(QWidget* parent, bool embedded) : QDialog(parent)
{
    setObjectName("xy_colour_picker");
    setWindowTitle("XY Colour Selection");
    if (embedded) setWindowFlags(Qt::Tool);
    auto* layout = new QVBoxLayout(this);
    picture = new CPictureCtrl(this);
    picture->setObjectName("xy_picture");
    picture->setCursor(Qt::CrossCursor);
    picture->drag_notify = true;
    const QImage diagram = chromaticity_picture();
    picture->setFixedSize(diagram.size());
    picture->set_bitmap(diagram);
    layout->addWidget(picture);
    auto* row = new QHBoxLayout;
    auto* x_label = new QLabel("X:", this);
    auto* y_label = new QLabel("Y:", this);
    x_edit = new QLineEdit(this);
    x_edit->setObjectName("x_edit");
    y_edit = new QLineEdit(this);
    y_edit->setObjectName("y_edit");
    row->addWidget(x_label);
    row->addWidget(x_edit);
    row->addWidget(y_label);
    row->addWidget(y_edit);
    row->addStretch();
    ok = new QPushButton(tr("OK"), this);
    auto* close_button = new QPushButton(tr("Close"), this);
    row->addWidget(ok);
    row->addWidget(close_button);
    layout->addLayout(row);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    connect(close_button, &QPushButton::clicked, this, &QDialog::reject);
    connect(x_edit, &QLineEdit::textChanged, this, [this] { edit_changed(true); });
    connect(y_edit, &QLineEdit::textChanged, this, [this] { edit_changed(false); });
    // When embedded, only the picture and the Close button remain, so picked is then the way a
    // choice gets out.
    if (embedded)
        for (QWidget* w : std::initializer_list<QWidget*>{ok, x_label, y_label, x_edit, y_edit}) w->hide();

    connect(picture, &CPictureCtrl::notify, this, [this](std::uint32_t word, std::uint32_t code) {
        const double fx = (word & 0xFFFF) / 65535.0, fy = (word >> 16) / 65535.0;
        const auto p = colour_picker_logic::xy_at(fx, fy);
        // Places in the margin around the diagram have no coordinates: the tooltip keeps its last
        // text and nothing is picked.
        if (!p) return;
        picture->set_tooltip(QString("X=%1,Y=%2").arg(four_decimals(p->x), four_decimals(p->y)));
        if (code != picture_notify_move) pick_at(fx, fy);
    });
}

void XYColourPicker::set_initial_xy(const double& x, const double& y)
{
    // A zero or negative coordinate counts as no starting point and changes nothing. The order
    // matters below, because write_edits reads the members that set_xy stores.
    if (x > 0 && y > 0) {
        set_xy(x, y);
        write_edits();
    }
}

void XYColourPicker::get_xy(double& x, double& y) const
{
    x = x_;
    y = y_;
}

void XYColourPicker::set_xy(const double& x, const double& y)
{
    // The arguments may refer to x_ and y_ themselves, as in the call from pick_at; each member is
    // then just assigned to itself. The fields are left alone, because rewriting them here would
    // turn a half-typed "0.3" into "0.3000".
    x_ = x;
    y_ = y;
    const auto f = colour_picker_logic::fractions_of(x, y);
    // A valid coordinate can still lie off the picture: y = 1 gives (30 - 103.5) / 1063, about
    // -0.07. The point is stored all the same and only its marker is hidden.
    picture->marker_visible = f.fx >= 0 && f.fx <= 1 && f.fy >= 0 && f.fy <= 1;
    if (picture->marker_visible)
        picture->set_marker(static_cast<int>(std::lround(f.fx * picture->width())),
                            static_cast<int>(std::lround(f.fy * picture->height())));
    picture->update();
}

void XYColourPicker::write_edits()
{
    writing_ = true;
    x_edit->setText(four_decimals(x_));
    y_edit->setText(four_decimals(y_));
    writing_ = false;
}

bool XYColourPicker::pick_at(double fx, double fy)
{
    const auto p = colour_picker_logic::xy_at(fx, fy);
    if (!p) return false;
    x_ = p->x;
    y_ = p->y;
    // The fields show four decimals while x_ and y_ keep full precision; writing_ prevents the
    // rounded text from being read back into them.
    write_edits();
    // The members are already set, so a callback that asks get_xy receives the new point; the
    // marker moves only afterwards.
    if (picked) picked(colour_picker_logic::xy_word(x_, y_));
    set_xy(x_, y_);
    return true;
}

void XYColourPicker::edit_changed(bool x_changed)
{
    if (writing_) return;
    const auto v = colour_picker_logic::coordinate_of_text((x_changed ? x_edit : y_edit)->text().toStdWString());
    if (!v) return;
    // Only the edited coordinate is replaced; the other comes from the stored value, not from its
    // field, which may hold unfinished text.
    if (x_changed) set_xy(*v, y_);
    else set_xy(x_, *v);
}

void XYColourPicker::done(int result)
{
    QDialog::done(result);
    if (closed) closed();
}

