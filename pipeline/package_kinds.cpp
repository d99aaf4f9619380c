/*
 * Looks up a path's package kind in the shared extension table.
 */
#include "pipeline/package_kinds.h"

#include "library/kind_by_extension.h"

std::optional<PackageKind> package_kind(std::string_view path) {
    return lib::kind_by_extension(k_package_kinds, path);
}
