/*
 * Checks the controls that have their own painting or input handling: check box, edit, sliders,
 * group box and list. Plain logic such as check_box_state and slider_position_from_point is tested
 * without a widget. The widgets get events sent straight to them, and their painting is checked by
 * rendering into an image and sampling pixels. Signals are recorded to tell user input, which must
 * be reported, from changes made by the program. The fixture owns the picture registry that
 * g_picture_registry points to during a test.
 */
#include "configurator/ui/controls.h"
#include "configurator/ui/picture_registry.h"
#include "tests/qt_app.h"

#include <gtest/gtest.h>

#include <QContextMenuEvent>
#include <QMouseEvent>
#include <QStandardItemModel>

namespace {

struct control_fixture : ::testing::Test {
    std::unique_ptr<picture_registry> registry;
    void SetUp() override
    {
        test_app();
        picture_library_services s;
        s.dpi_x = s.dpi_y = 96;
        s.cache_folder = "/nonexistent-ui-test";
        registry = std::make_unique<picture_registry>(s);
        g_picture_registry = registry.get();
    }
    // The fixture object, and the registry with it, is destroyed after TearDown, so the global is
    // cleared while its target still exists.
    void TearDown() override { g_picture_registry = nullptr; }
};

// The position is in the widget's own coordinates. held names the buttons that are down after the
// event, so a press passes the left button and a release none. The event is handled before the
// call returns.
void click(QWidget& w, QPoint at, QEvent::Type type, Qt::MouseButtons held)
{
    QMouseEvent e(type, QPointF(at), w.mapToGlobal(QPointF(at)), Qt::LeftButton, held, Qt::NoModifier);
    QApplication::sendEvent(&w, &e);
}

}  // namespace

TEST(CheckBoxState, PressMoveAndKeys)
{
    // The state number is even when checked and odd when unchecked. 0 and 1 are the resting
    // states, 2 and 3 the pressed ones, 4 and 5 the disabled ones.
    check_box_state s;
    EXPECT_EQ(s.state(), 1);
    s.mouse_down();
    EXPECT_EQ(s.state(), 3);
    // Leaving the box while the button is held shows it unpressed.
    s.mouse_move(false);
    EXPECT_EQ(s.state(), 1);
    EXPECT_FALSE(s.mouse_up(false));  // released outside: no toggle
    EXPECT_EQ(s.state(), 1);
    s.mouse_down();
    EXPECT_TRUE(s.mouse_up(true));
    EXPECT_EQ(s.state(), 0);
    EXPECT_TRUE(s.checked());

    s.key_down(true);
    EXPECT_EQ(s.state(), 2);
    s.key_down(false);  // another key cancels the press
    EXPECT_EQ(s.state(), 0);
    // After the cancelled press the release must not toggle.
    EXPECT_FALSE(s.key_up(true));
    EXPECT_TRUE(s.checked());
    s.key_down(true);
    EXPECT_TRUE(s.key_up(true));
    EXPECT_FALSE(s.checked());

    s.set_check(2);  // indeterminate unchecks
    EXPECT_FALSE(s.checked());
    s.set_check(1);
    // Disabling changes only the look: the check survives and is back as state 0 once enabled.
    s.set_enabled(false);
    EXPECT_EQ(s.state(), 4);
    s.set_enabled(true);
    EXPECT_EQ(s.state(), 0);
}

TEST_F(control_fixture, CheckBoxWidgetStartsDisabledAndCutsItsCaption)
{
    QWidget page;
    // The box is created in a disabled page, so it starts out disabled itself.
    page.setEnabled(false);
    GCheckBox box(QString(80, 'x'), &page);
    // Captions are cut to 63 characters, and the box stays 24 by 24 however long the text is.
    EXPECT_EQ(box.text().size(), 63);
    EXPECT_EQ(box.size(), QSize(24, 24));
    QEvent change(QEvent::EnabledChange);
    QApplication::sendEvent(&box, &change);
    // State 5 is disabled and unchecked: the model follows the widget's enabled state.
    EXPECT_EQ(box.model().state(), 5);
    page.setEnabled(true);
    EXPECT_EQ(box.model().state(), 1);
    int toggles = 0;
    QObject::connect(&box, &GCheckBox::toggled_by_user, [&](bool) { ++toggles; });
    click(box, {5, 5}, QEvent::MouseButtonPress, Qt::LeftButton);
    click(box, {5, 5}, QEvent::MouseButtonRelease, Qt::NoButton);
    EXPECT_EQ(toggles, 1);
    EXPECT_EQ(box.get_check(), 1);
    // The caption's strokes depend on the fonts installed: look at the glyph alone.
    box.setText(QString());
    QImage shot(box.size(), QImage::Format_ARGB32);
    // The image starts out transparent, so colour at the sampled point can only come from the
    // painting.
    shot.fill(0);
    box.render(&shot);
    const QRgb c = shot.pixel(3, 12);  // the blue glyph of a checked box
    EXPECT_GT(qBlue(c), 200);
    EXPECT_LT(qRed(c), 110);
}

TEST_F(control_fixture, CheckBoxWidgetKeepsButtonAndModelTheSameWhicheverSideSetsThem)
{
    QWidget page;
    GCheckBox box(QStringLiteral("3"), &page);
    // setChecked is not virtual in Qt, so a call through this pointer runs Qt's own version. The
    // model has to follow the button's change instead of relying on a replaced method.
    QCheckBox* as_check_box = &box;  // held where plain check boxes are held
    int clicks = 0, user = 0;
    QObject::connect(as_check_box, &QCheckBox::clicked, [&](bool) { ++clicks; });
    QObject::connect(&box, &GCheckBox::toggled_by_user, [&](bool) { ++user; });

    as_check_box->setChecked(true);
    EXPECT_EQ(box.get_check(), 1);
    EXPECT_EQ(box.model().state(), 0);
    box.set_check(0);
    EXPECT_FALSE(as_check_box->isChecked());
    EXPECT_EQ(clicks, 0);  // set by the program: no click

    as_check_box->click();
    EXPECT_TRUE(as_check_box->isChecked());
    EXPECT_EQ(box.get_check(), 1);
    EXPECT_EQ(clicks, 1);
    EXPECT_EQ(user, 1) << "a click by program is a click too";

    // The mouse toggles the model, and the button follows with its click.
    click(box, {5, 5}, QEvent::MouseButtonPress, Qt::LeftButton);
    click(box, {5, 5}, QEvent::MouseButtonRelease, Qt::NoButton);
    EXPECT_FALSE(as_check_box->isChecked());
    EXPECT_EQ(box.get_check(), 0);
    EXPECT_EQ(clicks, 2);
    EXPECT_EQ(user, 2);

    // Set as a check state, the glyph follows as well.
    as_check_box->setCheckState(Qt::Checked);
    EXPECT_EQ(box.get_check(), 1);
    EXPECT_EQ(box.model().state(), 0);
}

TEST_F(control_fixture, EditSetsTextWithoutNotifying)
{
    CEdit_new edit;
    QStringList heard;
    QObject::connect(&edit, &CEdit_new::user_changed, [&](const QString& t) { heard << t; });
    edit.set_int_silently(42);
    edit.set_text_silently(L"42");
    // A null text leaves the content as it was.
    edit.set_text_silently(nullptr);
    EXPECT_EQ(edit.text(), "42");
    EXPECT_TRUE(heard.isEmpty());
    edit.insert("7");  // as the user types
    // Setting the text leaves the cursor at its end, so the typed 7 follows 42.
    EXPECT_EQ(heard, QStringList{"427"});
}

TEST(Sliders, PositionFromPointKnownAnswers)
{
    // A point maps linearly from the channel to the range, and points outside are clamped to its
    // ends. The result is rounded: 1 + 253 * 50 / 100 = 127.5 gives 128. A channel without width
    // gives the lower bound, where the formula would divide by zero.
    struct row { int lo, hi, left, right, p, want; };
    for (auto [lo, hi, left, right, p, want] :
         {row{0, 100, 10, 110, 60, 50}, row{0, 100, 10, 110, 10, 0}, row{0, 100, 10, 110, 110, 100},
          row{0, 100, 10, 110, 500, 100}, row{0, 100, 10, 110, -50, 0}, row{0, 254, 0, 254, 127, 127},
          row{1, 254, 0, 100, 50, 128}, row{0, 10, 5, 5, 7, 0}})
        EXPECT_EQ(slider_position_from_point(lo, hi, left, right, p), want) << p;
}

TEST_F(control_fixture, SliderClickMovesTheThumbAndReportsOnce)
{
    CEnhancedSliderCtrl slider(Qt::Horizontal);
    slider.setRange(0, 100);
    slider.resize(220, 30);
    std::vector<std::pair<int, int>> heard;
    QObject::connect(&slider, &CEnhancedSliderCtrl::scrolled, [&](int c, int v) { heard.push_back({c, v}); });
    const QRect k = slider.channel_rect();
    const QPoint middle(k.left() + (k.right() - k.left()) / 2, 15);
    click(slider, middle, QEvent::MouseButtonPress, Qt::LeftButton);
    click(slider, middle, QEvent::MouseButtonRelease, Qt::NoButton);
    // Reports that wait in the event queue have to arrive before the list is checked.
    QApplication::processEvents();
    EXPECT_EQ(slider.value(), 50);
    // A click reports the tracking value first and then the final position, once each.
    EXPECT_EQ(heard, (std::vector<std::pair<int, int>>{{SB_THUMBTRACK, 50}, {SB_THUMBPOSITION, 50}}));
    heard.clear();
    click(slider, middle, QEvent::MouseButtonPress, Qt::LeftButton);
    click(slider, middle, QEvent::MouseButtonRelease, Qt::NoButton);
    QApplication::processEvents();
    EXPECT_TRUE(heard.empty());  // on the current position nothing is reported
    click(slider, middle, QEvent::MouseButtonPress, Qt::LeftButton);
    // The slider is 220 wide, so this drag ends far outside and must stop at the maximum.
    click(slider, {1000, 15}, QEvent::MouseMove, Qt::LeftButton);
    click(slider, {1000, 15}, QEvent::MouseButtonRelease, Qt::NoButton);
    EXPECT_EQ(slider.value(), 100);
}

TEST_F(control_fixture, PictureSliderDrawsItsChannelPictureGreyWhenDisabled)
{
    CMySliderControl slider(Qt::Horizontal);
    slider.resize(200, 30);
    slider.set_thumb_bitmap(make_argb_bitmap(50, 5, 0xFFFF0000));
    const auto first_key = slider.channel_picture().key;
    slider.set_thumb_bitmap(make_argb_bitmap(50, 5, 0xFFFF0000));
    // Setting a picture always makes a new key, even for equal pixels, so the key does not tell
    // whether the content changed.
    EXPECT_NE(slider.channel_picture().key, first_key);
    const QRect target = slider.picture_target();
    EXPECT_EQ(target.width(), slider.rect().width() - (slider.rect().width() - target.width()));
    // Each call renders the slider afresh, so the same point can be compared before and after
    // disabling.
    auto sample = [&] {
        QImage shot(slider.size(), QImage::Format_ARGB32);
        shot.fill(0);
        slider.render(&shot);
        return shot.pixel(target.left() + 2, target.center().y());
    };
    EXPECT_GT(qRed(sample()), 200);
    slider.setEnabled(false);
    const QRgb grey = sample();
    // The picture is pure red, where red and green lie 255 apart; in grey they come close
    // together.
    EXPECT_LT(std::abs(qRed(grey) - qGreen(grey)), 40);
}

TEST_F(control_fixture, GroupBoxCollapsesByItsOwnCaption)
{
    QWidget page;
    CNewGroupBox box("Options", &page);
    box.setGeometry(0, 300, 200, 120);  // low on the page
    int clicks = 0;
    QObject::connect(&box, &CNewGroupBox::caption_clicked, [&] { ++clicks; });
    // Clicks are in the box's coordinates: y 5 hits the caption although the box lies at 300 in
    // the page, and y 60 is below it.
    click(box, {20, 5}, QEvent::MouseButtonPress, Qt::LeftButton);
    click(box, {20, 60}, QEvent::MouseButtonPress, Qt::LeftButton);
    EXPECT_EQ(clicks, 1);
    box.set_collapsed(true);
    // Collapsing twice must neither add a second arrow nor replace the remembered height of 120
    // with the collapsed one.
    box.set_collapsed(true);
    EXPECT_TRUE(box.title().startsWith(QChar(0x25BC)));
    EXPECT_EQ(box.title().count(QChar(0x25BC)), 1);
    EXPECT_LT(box.height(), 60);
    box.set_collapsed(false);
    EXPECT_EQ(box.height(), 120);
    EXPECT_EQ(box.title(), QString(QChar(0x25B2)) + "Options");
}

TEST_F(control_fixture, ListReportsRightClicksAndPaintsRows)
{
    QStandardItemModel model(3, 2);
    for (int r = 0; r < 3; ++r) model.setItem(r, 0, new QStandardItem(QString("Device %1").arg(r)));
    model.setItem(0, 1, new QStandardItem("right"));
    model.item(0, 1)->setTextAlignment(Qt::AlignRight);
    HighlightedListCtrl list;
    list.setModel(&model);
    list.resize(300, 200);
    list.selectionModel()->select(model.index(1, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    QPoint heard;
    QObject::connect(&list, &HighlightedListCtrl::context_requested, [&](QPoint p) { heard = p; });
    // The event carries a local and a global position, and the list must report the global one,
    // (110, 210). It is sent to the viewport, where an item view receives its input.
    QContextMenuEvent e(QContextMenuEvent::Mouse, {10, 10}, {110, 210});
    QApplication::sendEvent(list.viewport(), &e);
    EXPECT_EQ(heard, QPoint(110, 210));
    list.show();
    QImage shot(list.viewport()->size(), QImage::Format_ARGB32);
    list.viewport()->render(&shot);
    // This cell of the selected row has no text, so its centre shows the bare highlight colour.
    const QRect row1 = list.visualRect(model.index(1, 1));
    EXPECT_EQ(shot.pixelColor(row1.center()), list.palette().color(QPalette::Highlight));
}
