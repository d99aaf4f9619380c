#include "app/icons.h"

#include <array>
#include <iterator>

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
    // Looked up once: a lookup in the theme costs more than showing thousands of list items.
    static const auto icons = [] {
        std::array<QIcon, std::size(sources)> looked_up;
        for (std::size_t i = 0; i < looked_up.size(); ++i)
            looked_up[i] = QIcon::fromTheme(sources[i].theme_name, QIcon(sources[i].own));
        return looked_up;
    }();
    return icons[static_cast<std::size_t>(picture)];
}
