/*
 * Gives the application one fixed palette, so that colours read back from rendered widgets compare
 * as exact values.
 */
#pragma once
// A light desktop scheme with known values, so that system colours resolve to exact numbers.

#include <QApplication>
#include <QPalette>

// Roles not set here keep QPalette's default values. Tests call this from initTestCase, before any
// widget is built.
inline void use_light_scheme() {
    QPalette palette;
    palette.setColor(QPalette::Button, QColor(240, 240, 240));
    palette.setColor(QPalette::Window, QColor(240, 240, 240));
    palette.setColor(QPalette::Base, QColor(255, 255, 255));
    palette.setColor(QPalette::Text, QColor(0, 0, 0));
    palette.setColor(QPalette::WindowText, QColor(0, 0, 0));
    palette.setColor(QPalette::ButtonText, QColor(0, 0, 0));
    palette.setColor(QPalette::Shadow, QColor(100, 100, 100));
    palette.setColor(QPalette::Dark, QColor(160, 160, 160));
    palette.setColor(QPalette::Highlight, QColor(0, 120, 215));
    palette.setColor(QPalette::HighlightedText, QColor(255, 255, 255));
    QApplication::setPalette(palette);
}
