/*
 * Checks how a file name maps to a realtime kind. realtime_name strips a trailing compression or
 * split-part suffix down to the name the file stands for. realtime_kind_of_any_form then gives the
 * index kind of what is left, or nothing when no realtime extension remains. A second test pins
 * the exact filter string of readable patterns.
 */
#include "realtime/file_kinds.h"

#include <gtest/gtest.h>

namespace {

TEST(FileKinds, EveryFormOfAFileHasTheIndexOfItsKind) {
    const struct {
        const char* name;
        std::optional<IndexKind> index; // nothing: no realtime file
        const char* stands_for;
    } cases[] = {
        {"a/1.realtim", IndexKind::time, "a/1.realtim"},
        {"1.RTM", IndexKind::time, "1.RTM"},
        {"1.tim", IndexKind::time, "1.tim"},
        {"1.realdep", IndexKind::depth, "1.realdep"},
        {"1.Dep", IndexKind::depth, "1.Dep"},
        {"1.reallag", IndexKind::lag_depth, "1.reallag"},
        {"1.ldp", IndexKind::lag_depth, "1.ldp"},
        {"1.realdep.compr1", IndexKind::depth, "1.realdep"},
        {"1.realdep.newcompr1", IndexKind::depth, "1.realdep"},
        {"1.REALLAG.NEWCOMPR1", IndexKind::lag_depth, "1.REALLAG"},
        {"1.realdep.values", IndexKind::depth, "1.realdep"},
        {"1.reallag.depth_cur", IndexKind::lag_depth, "1.reallag"},
        {"1.newcompr1", std::nullopt, "1"},
        {"1.realdep.VALUES", std::nullopt, "1.realdep.VALUES"}, // the split reader would not find it
        {"realdep", std::nullopt, "realdep"},
        {"x.realdep/1.las", std::nullopt, "x.realdep/1.las"},
        {".params", std::nullopt, ".params"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(realtime_name(c.name), c.stands_for);
        const auto kind = realtime_kind_of_any_form(c.name);
        // Presence is asserted before the value is compared, so a case that expects nothing never
        // dereferences an empty optional.
        ASSERT_EQ(kind.has_value(), c.index.has_value());
        if (kind) {
            EXPECT_EQ(kind->index, *c.index);
        }
    }
}

TEST(FileKinds, OnlySectorFilesAreReadAndOfferedToOpen) {
    // Compared as one string, so the order and lower case of the patterns matter; the .tim, .dep
    // and .ldp forms, and the split-part suffixes, have a kind but are not in this list.
    EXPECT_EQ(readable_realtime_patterns(),
              "*.realtim *.rtm *.realdep *.reallag *.compr1 *.newcompr1 *.params");
}

} // namespace
