/*
 * Stores the data folder in the settings store, syncs it and reports any write failure.
 */
#include "app/registry_mirror.h"

#include <QSettings>

bool write_data_path_mirror(const std::string& to_path) {
    QSettings store("Morvane", "Talvex");
    store.setValue("DataPath", QString::fromStdString(to_path));
    store.sync();
    return store.status() == QSettings::NoError;
}
