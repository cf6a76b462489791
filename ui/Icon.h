#pragma once
#include <QHash>
#include <QPixmap>
#include <QString>

// Small pixmaps shared by the course views: item kinds and the expand/collapse arrows.
namespace Icon {
extern QHash<QString, QPixmap> Icons;
void Init();
}
