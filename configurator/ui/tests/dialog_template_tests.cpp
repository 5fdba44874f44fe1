#include "configurator/ui/dialog_template.h"
#include "configurator/ui/layout.h"
#include "qt_app.h"

#include <QDialog>
#include <QFontInfo>
#include <QWidget>

#include <gtest/gtest.h>

TEST(DialogTemplate, GivesIdFontAndSizeInTheTemplatesOwnDialogUnits)
{
    test_app();
    QDialog dialog;
    apply_dialog_template(&dialog, {491, 414, 128, L"Segoe UI", 9});
    EXPECT_EQ(get_dialog_template_id(&dialog), 491);
    EXPECT_EQ(dialog.font().family(), QStringLiteral("Segoe UI"));
    EXPECT_EQ(dialog.font().pointSize(), 9);
    // The face is not installed here: a sans face stands in and is really used.
    EXPECT_FALSE(QFontInfo(dialog.font()).family().isEmpty());
    // The size is measured in the dialog units of the template's font.
    EXPECT_EQ(dialog.width(), dialog_units_to_pixels_x(&dialog, 414));
    EXPECT_EQ(dialog.height(), dialog_units_to_pixels_y(&dialog, 128));

    // A side of 0 is left to the window; no face keeps the font.
    QWidget panel;
    panel.resize(333, 77);
    const QFont before = panel.font();
    apply_dialog_template(&panel, {248, 0, 55});
    EXPECT_EQ(panel.width(), 333);
    EXPECT_EQ(panel.height(), dialog_units_to_pixels_y(&panel, 55));
    EXPECT_EQ(panel.font(), before);
    EXPECT_EQ(get_dialog_template_id(nullptr), 0);
    apply_dialog_template(nullptr, {1, 2, 3, L"Tahoma", 8});  // nothing happens
}

TEST(DialogTemplate, ThemedTextureFillsAWindowAndLetsAChildsHostShowThrough)
{
    test_app();
    ASSERT_TRUE(is_app_themed());
    QDialog dialog;
    QWidget child(&dialog);
    EXPECT_TRUE(enable_theme_dialog_texture_when_themed(&dialog));
    EXPECT_EQ(get_theme_dialog_texture(&dialog), 10u);
    EXPECT_TRUE(dialog.autoFillBackground());
    EXPECT_EQ(dialog.backgroundRole(), QPalette::Base);

    child.setAutoFillBackground(true);
    enable_theme_dialog_texture(&child, theme_texture::enable_tab);
    EXPECT_EQ(get_theme_dialog_texture(&child), 6u);
    EXPECT_FALSE(child.autoFillBackground());

    // Disabled again: the plain dialog background.
    enable_theme_dialog_texture(&dialog, theme_texture::disable);
    EXPECT_EQ(dialog.backgroundRole(), QPalette::Window);
    EXPECT_TRUE(dialog.autoFillBackground());
    // Enable without a texture is no texture either.
    enable_theme_dialog_texture(&child, theme_texture::enable);
    EXPECT_EQ(child.backgroundRole(), QPalette::Window);
    EXPECT_FALSE(enable_theme_dialog_texture_when_themed(nullptr));
}
