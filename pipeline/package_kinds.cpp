#include "pipeline/package_kinds.h"

#include "library/fileworks.h"

std::optional<PackageKind> package_kind(std::string_view path) {
    const auto extension = lib::lower_extension(path);
    for (const auto& kind : k_package_kinds) {
        if (extension == kind.extension)
            return kind;
    }
    return std::nullopt;
}
