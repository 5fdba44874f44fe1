// The auto-complete edit offers what was added, matched anywhere in the
// string and without regard to case, and keeps no duplicates.

#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QApplication>
#include <QCompleter>

#include <cstdlib>

#include "platform/controls/autocomplete_edit.h"

namespace {

// Widgets need a QApplication first, so tests call this before creating one. QApplication keeps
// references to argc and argv, which is why they are static.
QApplication& app()
{
    static int argc = 1;
    static char name[] = "platform_controls_tests";
    static char* argv[] = {name, nullptr};
    // Must precede the constructor, which picks the platform plugin. A value already set wins.
    if (!std::getenv("QT_QPA_PLATFORM")) ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    static QApplication* a = new QApplication(argc, argv);
    return *a;
}

// Drives the completer directly, without key events or a popup. setCurrentRow returns false past
// the last match, which ends the loop, at once when nothing matches.
QStringList offered(CACEdit& edit, const QString& typed)
{
    QCompleter* c = edit.completer_control();
    c->setCompletionPrefix(typed);
    QStringList out;
    for (int row = 0; c->setCurrentRow(row); ++row) out.push_back(c->currentCompletion());
    return out;
}

TEST(AutocompleteEdit, OffersMatchesAnywhereInAddedOrder)
{
    app();
    CACEdit edit;
    // Five strings go in, with OFF twice, so four stay.
    for (const char* s : {"RECALL MAX LEVEL", "RECALL MIN LEVEL", "OFF", "QUERY MAX LEVEL", "OFF"})
        edit.add_string(QString::fromLatin1(s));
    EXPECT_EQ(edit.strings().size(), 4) << "the second OFF is not added";
    EXPECT_EQ(offered(edit, "max"), (QStringList{"RECALL MAX LEVEL", "QUERY MAX LEVEL"}));
    EXPECT_EQ(offered(edit, "Recall"), (QStringList{"RECALL MAX LEVEL", "RECALL MIN LEVEL"}));
    EXPECT_TRUE(offered(edit, "scene").isEmpty());
    edit.remove_all();
    EXPECT_TRUE(edit.strings().isEmpty());
    EXPECT_TRUE(offered(edit, "off").isEmpty());
}

}  // namespace
