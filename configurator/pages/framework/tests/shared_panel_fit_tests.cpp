// The shared boxes that many device pages show must fit the property view
// of a 1160 pixel wide main window without sideways scrolling and with no
// caption squeezed.

#include <gtest/gtest.h>

#include <QGridLayout>
#include <QHBoxLayout>
#include <QScrollBar>
#include <QGroupBox>
#include <QLabel>
#include <QScrollArea>
#include <QVBoxLayout>

#include <cctype>
#include <functional>
#include <memory>
#include <string>

#include "configurator/pages/framework/main_page.h"
#include "configurator/pages/framework/page_base.h"
#include "configurator/pages/framework/panel_registry.h"
#include "configurator/pages/framework/panels.h"
#include "configurator/pages/framework/tests/page_fit.h"
#include "configurator/pages/framework/tests/page_test_bench.h"
#include "configurator/ui/controls.h"

namespace {

// The property view's viewport in a main window 1160 pixels wide.
constexpr int view_width_at_1160 = 922;

struct fit_case {
    const char* name;
    std::function<void(QWidget& page)> build;
};

void fill_header(DeviceInfoPage& header)
{
    header.set_name_text(L"LED Dimmer 1 Kanal, tunable white");
    header.set_article_text(std::wstring(L"8201-NFC"));
    header.set_manufacturer_text(L"Presdan");
    header.set_serial_text(int64_t{1234567890});
    header.set_firmware_text(L"2.1.0");
    header.set_device_types_text(L"6, 8");
}

const fit_case cases[] = {
    // Pages that lay out their own controls and place the header above
    // them by hand, leaving room for its height.
    {"device info header placed by hand on a laid-out page",
     [](QWidget& page) {
         auto* column = new QVBoxLayout(&page);
         column->addSpacing(60);
         column->addWidget(new QLabel(QStringLiteral("Betriebsart"), &page));
         column->addStretch();
         auto* header = new DeviceInfoPage(nullptr, &page);
         fill_header(*header);
         header->show();
     }},
    {"device info header in the page's layout",
     [](QWidget& page) {
         auto* column = new QVBoxLayout(&page);
         auto* header = new DeviceInfoPage(nullptr, &page);
         fill_header(*header);
         column->addWidget(header);
         column->addStretch();
     }},
    // A header placed by hand whose texts grow after it was first shown
    // (a read fills them).
    {"device info header placed by hand, filled after it is shown",
     [](QWidget& page) {
         auto* column = new QVBoxLayout(&page);
         column->addSpacing(60);
         column->addStretch();
         auto* header = new DeviceInfoPage(nullptr, &page);
         header->show();
         QApplication::processEvents();
         fill_header(*header);
     }},
    // Group membership: two rows of sixteen numbered buttons "0".."31".
    {"two rows of sixteen group buttons",
     [](QWidget& page) {
         auto* column = new QVBoxLayout(&page);
         auto* box = new QGroupBox(QStringLiteral(" Zugehörigkeit zu Gruppen für DALI-2 Steuergeräte"), &page);
         auto* grid = new QGridLayout(box);
         for (int g = 0; g < 32; ++g) {
             auto* b = new number_button(QString::number(g), box);
             b->setCheckable(true);
             grid->addWidget(b, g / 16, g % 16);
         }
         column->addWidget(box);
         column->addStretch();
     }},
};

class SharedPanelFit : public ::testing::TestWithParam<fit_case> {};

TEST_P(SharedPanelFit, FitsThePropertyViewAt1160Pixels)
{
    page_test_app();
    QScrollArea view;
    view.setFrameShape(QFrame::NoFrame);
    view.setWidgetResizable(true);
    auto* page = new QWidget;
    GetParam().build(*page);
    view.setWidget(page);
    view.resize(view_width_at_1160, 700);
    view.show();
    for (const std::string& fault : page_fit::page_fit_faults(view)) ADD_FAILURE() << fault;
    EXPECT_EQ(view.viewport()->width(), view_width_at_1160);
}

INSTANTIATE_TEST_SUITE_P(Boxes, SharedPanelFit, ::testing::ValuesIn(cases),
                         [](const ::testing::TestParamInfo<fit_case>& info) {
                             std::string n;
                             for (const char* c = info.param.name; *c; ++c)
                                 n += std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
                             return n;
                         });

// A panel that would rather be wider than the property view leaves it (a
// long list, a table) but can do with less.
class wide_asking_widget : public QWidget {
public:
    using QWidget::QWidget;
    QSize sizeHint() const override { return {900, 40}; }
    QSize minimumSizeHint() const override { return {300, 40}; }
};

class wide_asking_panel : public default_panel {
public:
    wide_asking_panel(CommonDeviceMainPage* page, QWidget* parent) : default_panel(page, parent)
    {
        auto* row = new QHBoxLayout(this);
        row->addWidget(new wide_asking_widget(this));
    }
};

// The property view's vertical scroll bar comes when the window gets lower
// than the page: the view narrows by its width, and the page fits its panel
// to the narrower room, so that the view does not scroll sideways, with the
// bar and after it went again.
TEST(PropertyViewWidth, APageFitsItsPanelAgainWhenTheViewsScrollBarComesOrGoes)
{
    page_test_app();
    constexpr unsigned panel_id = 9001;
    register_subpage_factory(panel_id, [](CommonDeviceMainPage* p) -> DeviceSubpageInterface* {
        return p ? new wide_asking_panel(p, p->panel_area()) : nullptr;
    });
    QScrollArea view;
    view.setFrameShape(QFrame::NoFrame);
    view.setWidgetResizable(true);
    auto* page = new CommonDeviceMainPage;
    view.setWidget(page);
    view.resize(view_width_at_1160 + 14, 3000);
    view.show();
    page->set_tabs({{L"Allgemein", static_cast<int>(panel_id)}});
    for (int i = 0; i < 5; ++i) QApplication::processEvents();
    const int tall = view.viewport()->width();
    EXPECT_EQ(view.horizontalScrollBar()->maximum(), 0) << "tall enough, no scroll bar: the panel fits";
    view.resize(view.width(), 300);
    for (int i = 0; i < 5; ++i) QApplication::processEvents();
    ASSERT_LT(view.viewport()->width(), tall) << "the vertical scroll bar narrows the view";
    for (const std::string& fault : page_fit::page_fit_faults(view)) ADD_FAILURE() << "with the scroll bar: " << fault;
    view.resize(view.width(), 3000);
    for (int i = 0; i < 5; ++i) QApplication::processEvents();
    for (const std::string& fault : page_fit::page_fit_faults(view)) ADD_FAILURE() << "without it: " << fault;
}

// A numbered button asks for its caption's room and the frame around it,
// not the style's wide minimum for text buttons.
TEST(NumberButton, AsksForItsCaptionAndNoMore)
{
    page_test_app();
    number_button one(QStringLiteral("1")), wide(QStringLiteral("31"));
    const int caption = wide.fontMetrics().horizontalAdvance(QStringLiteral("31"));
    EXPECT_GT(wide.minimumSizeHint().width(), caption);
    EXPECT_LT(wide.minimumSizeHint().width(), 2 * caption + 24);
    EXPECT_LE(one.sizeHint().width(), wide.sizeHint().width());
    EXPECT_GT(one.sizeHint().width(), one.fontMetrics().horizontalAdvance(QStringLiteral("1")));
}

}  // namespace
