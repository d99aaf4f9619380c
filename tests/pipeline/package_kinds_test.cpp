/*
 * Checks package_kind, which finds a package's opener from the last extension of a path's file
 * name in any letter case, and gives nullopt when that extension is not a package's or the name
 * has none. Also checks that each k_package_kinds entry's mask is "*" followed by its extension.
 */
#include "pipeline/package_kinds.h"

#include <gtest/gtest.h>

namespace {

TEST(PackageKinds, KindIsToldByTheLastExtensionInAnyLetterCase) {
    const struct {
        const char* path;
        std::optional<PackageOpener> opener;
    } cases[] = {
        {"in/p.zreg", PackageOpener::rzip},
        {"in/P.ZREG", PackageOpener::rzip},
        {"/a.b/p.Rar", PackageOpener::rar},
        {"p.7Z_REG", PackageOpener::seven_zip},
        {"p.compr_RT", PackageOpener::split_files},
        {"p.rar.zreg", PackageOpener::rzip},
        {"p.zreg.part", std::nullopt},
        {"in.zreg/p", std::nullopt},
        {"p.7z", std::nullopt},
        {"zreg", std::nullopt},
        {"p.realtim", std::nullopt},
    };
    for (const auto& c : cases) {
        const auto kind = package_kind(c.path);
        // Presence is compared first, so a wrong presence stops the case before *c.opener is read
        // on an empty optional.
        ASSERT_EQ(kind.has_value(), c.opener.has_value()) << c.path;
        if (kind) {
            EXPECT_EQ(kind->opener, *c.opener) << c.path;
        }
    }
}

TEST(PackageKinds, EachMaskIsTheStarAndItsExtension) {
    // The mask must be built from the extension itself, e.g. ".zreg" gives "*.zreg".
    for (const auto& kind : k_package_kinds)
        EXPECT_EQ(kind.mask, "*" + std::string(kind.extension));
}

} // namespace
