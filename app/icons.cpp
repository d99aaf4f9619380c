#include "app/icons.h"

QIcon icon(Picture picture) {
    // The drawings are a resource of the static library, which the linker keeps only when asked.
    static const bool drawings_loaded = [] {
        Q_INIT_RESOURCE(icons);
        return true;
    }();
    (void)drawings_loaded;
    struct Source {
        const char* theme_name;
        const char* own;
    };
    static const Source sources[] = {
        {"application-x-7z-compressed", ":/icons/archive.svg"},
        {"package-x-generic", ":/icons/package.svg"},
        {"edit-copy", ":/icons/copy.svg"},
        {"edit-delete", ":/icons/remove.svg"},
        {"archive-extract", ":/icons/extract.svg"},
        {"drive-harddisk", ":/icons/all_data.svg"},
        {"folder", ":/icons/area.svg"},
        {"", ":/icons/well.svg"}, // no theme draws a well
    };
    const auto& source = sources[static_cast<int>(picture)];
    return QIcon::fromTheme(source.theme_name, QIcon(source.own));
}
