#pragma once
#include "ui/Language.h"

#include <QString>

// The application style sheet, from the resources.
QString StyleSheet();
