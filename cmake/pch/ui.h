// Precompiled for targets that link QtWidgets: the core set plus the widget headers that screens,
// controls and their tests include most.
#pragma once

#include "core.h"

#include <QAccessible>
#include <QApplication>
#include <QColor>
#include <QComboBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QIcon>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QVBoxLayout>
#include <QVariantAnimation>
#include <QWidget>
