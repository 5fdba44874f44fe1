// A command selection whose list offers a macro opens the macro popup for
// it, and the step edited there comes back as the selection's parameter
// bytes, kept per macro type.

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLineEdit>

#include "configurator/pages/framework/command_destination_panels.h"
#include "configurator/pages/framework/page_base.h"
#include "configurator/pages/framework/panels.h"
#include "configurator/pages/macros/macro_edit_popup.h"
#include "configurator/pages/macros/macro_pages.h"
#include "configurator/pages/macros/tests/macro_test_app.h"
#include "configurator/ui/hint_pictures.h"

namespace {

using bytes = std::vector<uint8_t>;

// The window holding the selection, counting its "modified" notices.
class holder : public QWidget {
public:
    int modified = 0;

protected:
    bool event(QEvent* e) override
    {
        if (auto* n = dynamic_cast<page_notice*>(e);
            n && e->type() == QEvent::User + page_message::modified && n->wparam == DALICommandSelectionPanel::dialog_id) {
            ++modified;
            return true;
        }
        return QWidget::event(e);
    }
};

void choose(QComboBox* combo, const QString& text)
{
    const int at = combo->findText(text);
    ASSERT_GE(at, 0) << text.toStdString();
    combo->setCurrentIndex(at);
    emit combo->activated(at);
}

struct selection_bench {
    // Made first: the members below are widgets.
    QApplication& app = macro_test_app();
    selection_bench()
    {
        static const bool once = (install_macro_pages(), true);
        (void)once;
        owner.resize(400, 200);
        owner.show();
        // GO TO SCENE 0, the Switch On macro (type 14) and a type without
        // an editor (10).
        std::vector<command_choice> list;
        list.push_back(command_choice{std::nullopt, 16, std::nullopt});
        list.push_back(command_choice{special_command{0x0E, 14, 0, 0}, std::nullopt, std::nullopt});
        list.push_back(command_choice{special_command{0x0A, 10, 0, 0}, std::nullopt, std::nullopt});
        panel = new DALICommandSelectionPanel(list, 0, &owner);
        panel->show();
    }
    MacroEditPopupPanel* popup() const { return dynamic_cast<MacroEditPopupPanel*>(panel->macro_popup()); }
    holder owner;
    DALICommandSelectionPanel* panel = nullptr;
};

}  // namespace

TEST(CommandSelectionMacro, ThePopupEditsTheSelectedMacroStep)
{
    selection_bench t;
    ASSERT_NE(t.popup(), nullptr) << "the macro pages give every selection its popup";
    EXPECT_FALSE(t.panel->macro_hint()->isVisibleTo(t.panel)) << "nothing selected: no editor";

    choose(t.panel->command_combo(), QStringLiteral("#14"));
    EXPECT_EQ(t.panel->selected_macro_type(), 14);
    EXPECT_TRUE(t.panel->macro_hint()->isVisibleTo(t.panel));
    // A click on the picture opens the popup with the type's page.
    t.panel->macro_hint()->show_popup();
    QCoreApplication::processEvents();
    ASSERT_TRUE(t.popup()->isVisible());
    ASSERT_NE(t.popup()->current_page(), nullptr);
    EXPECT_EQ(t.popup()->frame()->title(), QStringLiteral("Switch On"));

    const int before = t.owner.modified;
    macro_step_page* page = t.popup()->current_page();
    page->control_as<QCheckBox>(1344)->click();
    page->control_as<QComboBox>(1408)->setCurrentIndex(4);
    page->control_as<QLineEdit>(1110)->setText(QStringLiteral("200"));
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QCoreApplication::sendEvent(t.popup(), &enter);
    QCoreApplication::processEvents();
    EXPECT_FALSE(t.popup()->isVisible());

    dali_command_record r;
    ASSERT_TRUE(t.panel->get_command(r));
    EXPECT_EQ(r.kind, 14);
    EXPECT_EQ(r.flags, command_record_flag::parameters);
    EXPECT_EQ(r.parameters, (bytes{200, 1, 4}));
    EXPECT_EQ(t.owner.modified, before + 1) << "the taken-over step tells the holder";

    // Another command and back: the step edited for the type is kept.
    choose(t.panel->command_combo(), QStringLiteral("#10"));
    EXPECT_EQ(t.panel->selected_macro_type(), -1);
    EXPECT_FALSE(t.panel->open_macro_editor()) << "type 10 has no editor";
    choose(t.panel->command_combo(), QStringLiteral("#14"));
    ASSERT_TRUE(t.panel->get_command(r));
    EXPECT_EQ(r.parameters, (bytes{200, 1, 4}));

    // A stored record shows its bytes in the popup; Escape keeps them.
    dali_command_record stored{0x0E, command_record_flag::parameters, {10, 0, 0}, 14};
    t.panel->set_command(stored);
    ASSERT_TRUE(t.panel->open_macro_editor());
    QCoreApplication::processEvents();
    EXPECT_EQ(t.popup()->current_page()->control_as<QLineEdit>(1110)->text(), QStringLiteral("10"));
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QCoreApplication::sendEvent(t.popup(), &escape);
    QCoreApplication::processEvents();
    ASSERT_TRUE(t.panel->get_command(r));
    EXPECT_EQ(r.parameters, (bytes{10, 0, 0}));
}
