#pragma once
// A device page's information header as the user sees it over a tab: shown,
// outside the tab control, its text starting at the tab control's left edge.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QPoint>
#include <QTabWidget>
#include <QWidget>

inline void expect_header_heads_the_tab(QWidget* page, QWidget* header, QTabWidget* tabs)
{
    for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
    ASSERT_TRUE(header && header->isVisible());
    EXPECT_FALSE(tabs->isAncestorOf(header));
    const int header_left = header->mapTo(page, QPoint(header->contentsMargins().left(), 0)).x();
    EXPECT_EQ(header_left, tabs->mapTo(page, QPoint(0, 0)).x());
}
