/*
 * Drives the hint balloon, the icons that open it and the layered picture control with synthetic
 * mouse events and pictures made in memory. There is one balloon for the whole program, and the
 * hint mode is global as well, so both outlast a test and the fixture puts them back each time.
 * Placement and item rectangles are checked as plain geometry, while painting is checked by
 * reading pixels of rendered images. Repaints are counted through an event filter, which needs a
 * visible parent and a running event queue.
 */
#include "configurator/ui/hint_pictures.h"
#include "configurator/ui/information_icon.h"
#include "configurator/ui/picture_size.h"
#include "configurator/ui/layered_picture_control.h"
#include "configurator/ui/picture_library.h"
#include "tests/qt_app.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QMouseEvent>

namespace {

// Sets up a library at 96 dpi whose loader answers a single id, and starts each test in hint mode
// 1 with the balloon hidden by the TearDown before it.
struct hint_fixture : ::testing::Test {
    void SetUp() override
    {
        test_app();
        picture_library_services s;
        s.cache_folder = "/nonexistent-ui-test";
        s.dpi_x = s.dpi_y = 96;
        s.load_pictdata = [](int id) -> std::vector<std::uint8_t> {
            // An empty vector stands for a picture that is not there; id 843 gets a 16 x 16 icon
            // encoded as PNG in memory, so no resource file is needed.
            if (id != 843) return {};
            QImage icon = make_argb_bitmap(16, 16, 0xFF3060C0);
            QByteArray bytes;
            QBuffer buffer(&bytes);
            buffer.open(QIODevice::WriteOnly);
            icon.save(&buffer, "PNG");
            return {bytes.begin(), bytes.end()};
        };
        install_picture_library(s);
        set_hint_mode(1);
    }
    void TearDown() override
    {
        // The balloon is a shared instance that no test destroys, so it is hidden here before the
        // library goes; otherwise the next test could find it still visible.
        show_window_no_activate(&BalloonHintDialog::instance(), false);
        set_hint_mode(1);
        uninstall_picture_library();
    }
    static void move_to(QWidget& w, QPoint p)
    {
        // sendEvent hands the event to the widget without looking at what lies under the point, so
        // p may lie outside w. That is how the tests imitate a mouse leaving a widget that holds
        // the capture.
        QMouseEvent e(QEvent::MouseMove, QPointF(p), w.mapToGlobal(QPointF(p)), Qt::NoButton, Qt::NoButton,
                      Qt::NoModifier);
        QCoreApplication::sendEvent(&w, &e);
    }
    static void click(QWidget& w, QPoint p)
    {
        QMouseEvent e(QEvent::MouseButtonPress, QPointF(p), w.mapToGlobal(QPointF(p)), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(&w, &e);
    }
    static shared_picture solid(QSize size, QRgb colour)
    {
        shared_picture p;
        QImage image = make_argb_bitmap(size.width(), size.height(), colour);
        // 96 / 0.0254 is 3779.5 dots per metre, rounded up.
        image.setDotsPerMeterX(3780);  // 96 dpi, the screen's
        image.setDotsPerMeterY(3780);
        p.image = share_image(std::move(image));
        // Pictures made here share one key whatever their size or colour, so a test has to tell
        // them apart by pixels and not by key.
        p.key = sha1_digest("solid");
        return p;
    }
};

}  // namespace

TEST(BalloonPlacement, FlipsAtTheEdgesAndSlidesWithinBounds)
{
    const QRect screen(0, 0, 1920, 1080);
    struct placement_case {
        const char* what;
        QRect anchor;
        int placement;
        int side;
        QPoint position;
        double tip;
    };
    // The balloon is 200 x 100 and its tip sits at 0.1 of the edge, that is 20 pixels along the
    // width or 10 along the height, and points at the anchor's centre. In the first case the
    // centre is x = 510, so the left edge is 510 - 20 = 490 and the top 500 - 100 = 400. Requests
    // and results are numbered differently: request 0 is above, 1 below, 2 left and 3 right, while
    // side 1 is above, 2 right and 3 below.
    const placement_case cases[] = {
        {"room above", {500, 500, 20, 20}, 0, 1, {510 - 20, 400}, 0.1},
        {"top of the screen flips below", {500, 10, 20, 20}, 0, 3, {490, 30}, 0.1},
        {"left edge flips right", {10, 500, 20, 20}, 2, 2, {30, 510 - 10}, 0.1},
        {"below near the bottom flips above", {500, 1050, 20, 20}, 1, 1, {490, 950}, 0.1},
    };
    for (const auto& c : cases) {
        const balloon_place p = place_balloon({200, 100}, c.anchor, c.placement, 0.1, screen);
        EXPECT_EQ(p.side, c.side) << c.what;
        EXPECT_EQ(p.position, c.position) << c.what;
        EXPECT_DOUBLE_EQ(p.tip, c.tip) << c.what;
    }
    // Right of a control near the bottom: slides up, the pointer moving
    // towards 88 % of the edge and no further.
    const balloon_place near = place_balloon({200, 100}, {500, 1000, 20, 20}, 3, 0.1, screen);
    EXPECT_EQ(near.side, 2);
    // The anchor's centre is y = 1010, so the balloon would span 1000 to 1100 and has to rise by
    // 20; the tip moves the same 20 of 100 pixels the other way, from 0.1 to 0.3.
    EXPECT_NEAR(near.tip, 0.1 + (1010 - 10 + 100 - 1080) / 100.0, 1e-9);
    const balloon_place far = place_balloon({200, 100}, {500, 1070, 20, 20}, 3, 0.1, screen);
    // Here the balloon overshoots by 90 pixels, which would put the tip at 1.0, so the limit
    // applies.
    EXPECT_DOUBLE_EQ(far.tip, 0.88);
}

TEST_F(hint_fixture, HoverOpensAndLeavingClosesTheOneBalloon)
{
    auto& balloon = BalloonHintDialog::instance();
    info_hint_pic a(1), b(2);
    a.setGeometry(100, 300, 24, 24);
    b.setGeometry(600, 300, 24, 24);
    a.show(), b.show();
    move_to(a, {5, 5});
    EXPECT_TRUE(balloon.isVisible());
    // The capture is what lets the icon go on receiving moves after the mouse has left it, and so
    // close its balloon.
    EXPECT_TRUE(a.holds_capture());
    EXPECT_EQ(balloon.balloon_id, 1);
    const QPoint first = balloon.pos();
    move_to(a, {6, 6});  // within: the same balloon stays
    EXPECT_EQ(balloon.pos(), first);
    move_to(a, {25, 6});  // one pixel out
    EXPECT_FALSE(balloon.isVisible());
    EXPECT_FALSE(a.holds_capture());
    move_to(b, {5, 5});  // the second picture moves the single window
    EXPECT_TRUE(balloon.isVisible());
    EXPECT_EQ(balloon.balloon_id, 2);
    EXPECT_NE(balloon.pos(), first);
    // Leaving b closes the balloon, so that the check in mode 0 starts from a hidden one.
    move_to(b, {-1, 5});

    set_hint_mode(0);
    move_to(a, {5, 5});
    EXPECT_FALSE(balloon.isVisible());
    // The picture is loaded even with hints off, so the difference between the two grabs below
    // comes from painting and not from a missing picture.
    ASSERT_EQ(a.picture_count(), 1);
    ASSERT_TRUE(a.picture_at(0)->has_image());
    const QImage off = a.grab().toImage();
    set_hint_mode(1);
    const QImage on = a.grab().toImage();
    EXPECT_NE(off, on);  // the icon is painted only with hints on

    set_hint_mode(2);
    info_hint_pic pictured(solid({80, 40}, 0xFF00FF00), 0.5);
    pictured.setGeometry(300, 300, 24, 24);
    pictured.show();
    // In mode 2 a press opens the balloon and the next press on the same icon closes it.
    click(pictured, {5, 5});
    EXPECT_TRUE(balloon.isVisible());
    EXPECT_EQ(balloon.shown_image().size(), QSize(50, 30));  // (80 + 20) x (40 + 20) at half scale
    click(pictured, {5, 5});
    EXPECT_FALSE(balloon.isVisible());
}

TEST_F(hint_fixture, TextHintsFindTheGoldenSizeAndNeedATitle)
{
    const std::wstring text = L"The scene values are written to every selected device after the next save, one "
                              L"device after the other, while the page shows the progress of the transfer.";
    const QSize size = find_text_balloon_size(L"/bScenes//", text, 0);
    EXPECT_GE(size.width(), 250);
    // An assertion and not an expectation, because the height is the divisor in the next check.
    ASSERT_GT(size.height(), 0);
    // The width to height ratio may lie between about 1.27 and 1.97; a balloon 250 wide would thus
    // be roughly 127 to 197 high.
    EXPECT_LT(std::fabs(1.618 - static_cast<double>(size.width()) / size.height()), 0.35);

    // A size of -1 x -1 makes the hint search for its own size with the same result as the direct
    // call; the explicit 300 x 200 further down is kept as given.
    text_hint_pic hint(text, L"/bScenes//", 0, QSize(-1, -1));
    EXPECT_EQ(hint.balloon_size(), size);
    hint.setGeometry(200, 300, 24, 24);
    hint.show();
    hint.show_hint();
    EXPECT_TRUE(BalloonHintDialog::instance().isVisible());
    // Hidden first, so that the last check cannot be misled by the balloon of the titled hint.
    show_window_no_activate(&BalloonHintDialog::instance(), false);
    text_hint_pic untitled(text, L"", 0, QSize(300, 200));
    EXPECT_EQ(untitled.balloon_size(), QSize(300, 200));
    untitled.show_hint();
    EXPECT_FALSE(BalloonHintDialog::instance().isVisible());
}

// An icon whose square is smaller than its picture shows the whole picture
// scaled into the square, not its top-left corner: the information icon and a
// picture control rescaled to its fixed size.
TEST_F(hint_fixture, IconsShowTheirWholePictureInTheirSquare)
{
    info_hint_pic info;
    // The loader's icon is 16 x 16 and the square 12, so an unscaled picture would stick out by 4
    // pixels.
    show_information_icon(info, 12);
    ASSERT_EQ(info.picture_count(), 1) << "the registry gives the information picture";
    CPictureCtrl list;
    list.add_shared_picture(solid({40, 40}, 0xFF0000FF));
    // The size has to be fixed before the rescale, which fits the picture to the size the control
    // has at that moment.
    list.setFixedSize(17, 17);
    list.rescale_current_picture(true);
    // The list type is spelled out because &info and &list are pointers to different classes, from
    // which the compiler cannot deduce a common element type.
    for (const CPictureCtrl* icon : std::initializer_list<const CPictureCtrl*>{&info, &list}) {
        const QSize shown = shown_picture_size(*icon);
        // An empty size would pass both upper limits below, so it is ruled out first.
        EXPECT_FALSE(shown.isEmpty());
        EXPECT_LE(shown.width(), icon->width()) << icon->width();
        EXPECT_LE(shown.height(), icon->height()) << icon->height();
    }
}

TEST_F(hint_fixture, PlaceholdersAreReplaced)
{
    QWidget dialog;
    dialog.resize(300, 200);
    auto* placeholder = new QWidget(&dialog);
    placeholder->setObjectName("1069");
    placeholder->setGeometry(10, 20, 30, 40);
    CPictureCtrl picture;
    picture.add_shared_picture(solid({64, 48}, 0xFF0000FF));
    ASSERT_TRUE(picture.create_over_dlg_item(placeholder, true));
    EXPECT_EQ(picture.parentWidget(), &dialog);
    EXPECT_EQ(picture.objectName(), "1069");
    // The position comes from the placeholder, but the size is the picture's 64 x 48 and not the
    // placeholder's 30 x 40.
    EXPECT_EQ(picture.geometry(), QRect(10, 20, 64, 48));
    // The single child left is the picture: the placeholder must be gone when the call returns,
    // not at some later turn of the event loop.
    EXPECT_EQ(dialog.findChildren<QWidget*>().size(), 1);
    picture.setParent(nullptr);
    picture.set_tooltip("Actual Gear Colour");
    EXPECT_EQ(picture.toolTip(), "Actual Gear Colour");
    EXPECT_FALSE(picture.create_over_dlg_item(nullptr));
}

TEST_F(hint_fixture, LayeredItemsPlaceAndSwitch)
{
    struct rect_case {
        QSize picture;
        QRect placement;
        int flags;
        QRect expected;
    };
    // Fitting 100 x 100 into 100 x 50 halves it to 50 x 50; centring adds (100 - 50) / 2 to x = 10
    // and gives 35, right alignment adds 50 and gives 60. An empty placement means the whole 200 x
    // 80 control. Covering 100 x 100 with a 100 x 50 picture doubles it to 200 x 100, so centring
    // starts at x = -50 and the sides overhang. Without flags the picture keeps its own size at
    // the placement's corner.
    const rect_case cases[] = {
        {{100, 100}, {10, 10, 100, 50}, item_fit | item_centre, {35, 10, 50, 50}},
        {{100, 100}, {10, 10, 100, 50}, item_fit | item_right, {60, 10, 50, 50}},
        {{100, 100}, {0, 0, 0, 0}, item_stretch, {0, 0, 200, 80}},
        {{100, 100}, {0, 0, 0, 0}, item_fit, {0, 0, 80, 80}},
        {{100, 50}, {0, 0, 100, 100}, item_cover | item_centre, {-50, 0, 200, 100}},
        {{30, 20}, {5, 6, 100, 100}, 0, {5, 6, 30, 20}},
    };
    for (const auto& c : cases) {
        const auto r = layered_item_rect(c.picture, c.placement, c.flags, {200, 80});
        ASSERT_TRUE(r.has_value());
        EXPECT_EQ(*r, c.expected) << c.flags;
    }
    // A picture without width has no ratio to scale by, and the answer is no rectangle instead of
    // an empty one.
    EXPECT_FALSE(layered_item_rect({0, 10}, {0, 0, 10, 10}, 0, {10, 10}).has_value());

    adv_picture_ctrl control;
    control.resize(100, 50);
    const int red = control.add_item(solid({100, 50}, 0xFFFF0000), item_stretch | item_visible, {});
    // Stretched over the same area as the red item but not flagged visible, so red shows until
    // green is chosen below.
    const int green = control.add_item(solid({100, 50}, 0xFF00FF00), item_stretch, {});
    const int top = control.add_item(solid({10, 10}, 0xFF0000FF), item_top_layer | item_visible, {0, 0, 10, 10});
    const int lost = control.add_item(solid({10, 10}, 0xFFFFFFFF), 128 | item_visible, {20, 0, 10, 10});
    // A picture without an image is refused with -1 and takes no index.
    EXPECT_EQ(control.add_item(shared_picture{}, 0, {}), -1);
    EXPECT_EQ(control.render().pixel(50, 25), 0xFFFF0000u);
    EXPECT_EQ(control.render().pixel(5, 5), 0xFF0000FFu);   // the top layer over the base
    EXPECT_EQ(control.render().pixel(25, 5), 0xFFFF0000u);  // layer 128 is never drawn
    control.show_exclusive(top);  // a top-layer item: nothing changes
    EXPECT_TRUE(control.item_flags(red) & item_visible);
    // Switching makes green visible, although it was added hidden, and hides the other base item;
    // the top layer keeps its own visibility.
    control.show_exclusive(green);
    EXPECT_FALSE(control.item_flags(red) & item_visible);
    EXPECT_EQ(control.render().pixel(50, 25), 0xFF00FF00u);
    EXPECT_TRUE(control.item_flags(top) & item_visible);
    // An index beyond the items is answered with an empty rectangle or false.
    EXPECT_EQ(control.get_item_rect(99), QRect(0, 0, 0, 0));
    EXPECT_FALSE(control.replace_item_picture(99, solid({1, 1}, 0)));
    (void)lost;
}

// add_text_item appends a black text in its rectangle and answers its index;
// the text is drawn over the pictures.
TEST_F(hint_fixture, AddedTextItemsAreBlackAndDrawnInTheirPlace)
{
    QWidget parent;
    adv_picture_ctrl control(&parent);
    control.resize(100, 50);
    control.add_item(solid({100, 50}, 0xFFFFFFFF), item_stretch | item_visible, {});
    control.set_font_size(40, 700);
    // Texts are numbered apart from pictures: the index is 0 although the control already holds a
    // picture item.
    EXPECT_EQ(control.add_text_item(L"W", {0, 0, 50, 50}, Qt::AlignCenter), 0);
    // An empty text still takes an index, but must leave the right half without ink.
    EXPECT_EQ(control.add_text_item(L"", {50, 0, 50, 50}, Qt::AlignLeft), 1);
    ASSERT_EQ(control.text_items.size(), 2u);
    const layered_text_item& first = control.text_items[0];
    EXPECT_EQ(first.colour & 0xFFFFFF, 0u) << "black";
    EXPECT_EQ(first.text, L"W");
    EXPECT_EQ(first.rect, QRect(0, 0, 50, 50));
    EXPECT_EQ(first.format, int(Qt::AlignCenter));
    const QImage shown = control.render();
    int dark_left = 0, dark_right = 0;
    for (int y = 0; y < 50; ++y)
        for (int x = 0; x < 100; ++x)
            if (qGray(shown.pixel(x, y)) < 64) ++(x < 50 ? dark_left : dark_right);
    EXPECT_GT(dark_left, 0) << "the text is drawn in its rectangle";
    EXPECT_EQ(dark_right, 0);
}

namespace {

// Counts the paint events a widget gets.
struct paint_counter : QObject {
    int paints = 0;
    bool eventFilter(QObject*, QEvent* e) override
    {
        if (e->type() == QEvent::Paint) ++paints;
        // False passes the event on, so the watched widget still paints as usual.
        return false;
    }
};

}  // namespace

// set_text_item appends at the item count (black, no rectangle, one line
// vertically centred), replaces a text below it and repaints only for a new
// text, and leaves a larger index alone; set_text_item_frame sets place,
// alignment and colour the same way.
TEST_F(hint_fixture, TextItemsAreSetByIndex)
{
    QWidget parent;
    parent.resize(120, 60);
    adv_picture_ctrl control(&parent);
    control.resize(100, 50);
    control.set_font_size(20, 400);
    // A hidden widget gets no paint events, so the parent is shown and its first paints are worked
    // off before anything is counted.
    parent.show();
    QCoreApplication::processEvents();

    EXPECT_EQ(control.set_text_item(0, L"12.5 V"), 0);
    ASSERT_EQ(control.text_items.size(), 1u);
    EXPECT_EQ(control.text_items[0].colour, 0xFF000000u);
    EXPECT_EQ(control.text_items[0].text, L"12.5 V");
    EXPECT_TRUE(control.text_items[0].rect.isEmpty());
    EXPECT_EQ(control.text_items[0].format, int(Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine));
    EXPECT_EQ(control.set_text_item(2, L"far"), -1) << "count + 1 adds nothing";
    EXPECT_EQ(control.text_items.size(), 1u);

    paint_counter counter;
    control.installEventFilter(&counter);
    // Works off the repaints still waiting from the calls above, so that the count starts from a
    // quiet control.
    QCoreApplication::processEvents();
    counter.paints = 0;
    EXPECT_EQ(control.set_text_item(0, L"13.0 V"), 0);
    // The queue has to run between the two calls: Qt merges waiting updates into one paint, and a
    // needless second repaint would otherwise go unnoticed.
    QCoreApplication::processEvents();
    EXPECT_EQ(control.set_text_item(0, L"13.0 V"), 0);
    QCoreApplication::processEvents();
    EXPECT_EQ(counter.paints, 1) << "the same text twice repaints once";
    EXPECT_EQ(control.text_items[0].text, L"13.0 V");

    // Index 1 equals the item count, so this appends an item, with an empty text.
    EXPECT_EQ(control.set_text_item_frame(1, {0, 0, 40, 20}, Qt::AlignRight, 0xFF0000FFu), 1);
    ASSERT_EQ(control.text_items.size(), 2u);
    EXPECT_EQ(control.text_items[1].text, L"");
    EXPECT_EQ(control.text_items[1].rect, QRect(0, 0, 40, 20));
    EXPECT_EQ(control.text_items[1].colour, 0xFF0000FFu);
    counter.paints = 0;
    EXPECT_EQ(control.set_text_item_frame(0, {10, 10, 50, 20}, Qt::AlignCenter, 0xFFFF0000u), 0);
    // The queue has not run since the append, so a repaint asked for there merges with this one
    // and the count is still 1.
    QCoreApplication::processEvents();
    EXPECT_EQ(counter.paints, 1);
    EXPECT_EQ(control.text_items[0].rect, QRect(10, 10, 50, 20));
    EXPECT_EQ(control.text_items[0].format, int(Qt::AlignCenter));
    EXPECT_EQ(control.text_items[0].colour, 0xFFFF0000u);
    EXPECT_EQ(control.text_items[0].text, L"13.0 V") << "the frame leaves the text";
    EXPECT_EQ(control.set_text_item_frame(5, {0, 0, 1, 1}, 0, 0), -1);
    EXPECT_EQ(control.text_items.size(), 2u);
}
