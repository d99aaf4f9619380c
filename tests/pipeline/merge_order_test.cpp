// A well is the union of its packages whatever order they arrive and fail in: random sets of
// overlapping packages of one station, delivered in random orders, some first half-arrived and
// completed later, end with the well file that delivering them in order gives.

#include "realtime/sector_file_append.h"
#include "tests/pipeline/job_fixture.h"
#include "tests/realtime/sector_bytes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <numeric>
#include <random>

namespace {

constexpr char k_name[] = "x.realtim";

struct StationPackage {
    std::vector<std::uint32_t> times;
    bool with_new_param = false; // carries parameter "c" after "a" and "b"
    std::string texts;
};

// Packages whose records lie on one 5 s grid, so that records of two packages are at the same time
// (and then identical: their values follow from the time) or at least 5 s apart. Each starts no
// earlier and ends later than the one before, some records are left out (gaps, never the last), and
// the packages from a random one on bring a new parameter, 0 wherever an earlier package has records.
std::vector<StationPackage> random_packages(std::mt19937& random, bool names_of_their_own) {
    const auto between = [&](int low, int high) {
        return std::uniform_int_distribution<int>(low, high)(random);
    };
    const int count = between(3, 6);
    const int first_with_new_param = between(1, count);
    std::vector<StationPackage> packages(static_cast<std::size_t>(count));
    std::uint32_t start = 1000, end = 1000;
    for (int k = 0; k < count; ++k) {
        start += 5 * static_cast<std::uint32_t>(between(0, 60));
        end = std::max(end + 5 * static_cast<std::uint32_t>(between(1, 40)),
                       start + 5 * static_cast<std::uint32_t>(between(5, 80)));
        auto& package = packages[static_cast<std::size_t>(k)];
        for (auto time = start; time <= end; time += 5)
            if (time == end || between(0, 9) != 0)
                package.times.push_back(time);
        package.with_new_param = k >= first_with_new_param;
        package.texts = "trip=" + std::to_string(k) + "\r\n";
        if (names_of_their_own)
            package.texts += "name" + std::to_string(k) + "=" + std::to_string(k * 7) + "\r\n";
    }
    return packages;
}

std::string package_file(const StationPackage& package, std::uint32_t new_param_from) {
    SectorBytes file;
    file.params(package.with_new_param ? std::vector<std::string>{"a", "b", "c"}
                                       : std::vector<std::string>{"a", "b"});
    for (const auto time : package.times) {
        std::vector<float> values{static_cast<float>(time) * 0.5f, static_cast<float>(time % 97)};
        if (package.with_new_param)
            values.push_back(time > new_param_from ? static_cast<float>(time) * 0.25f : 0.0f);
        file.record(time, values);
    }
    return file.text(package.texts).bytes;
}

// Where the new parameter may have values: after every record of the packages without it.
std::uint32_t new_param_from(const std::vector<StationPackage>& packages) {
    std::uint32_t from = 0;
    for (const auto& package : packages)
        if (!package.with_new_param)
            from = std::max(from, package.times.back());
    return from;
}

struct Delivery {
    JobSandbox sandbox;
    std::vector<std::string> files;

    explicit Delivery(const std::vector<StationPackage>& packages) {
        for (const auto& package : packages)
            files.push_back(package_file(package, new_param_from(packages)));
    }
    std::string package(std::size_t k) const { return "p" + std::to_string(k) + ".zreg"; }
    void deliver(std::size_t k) {
        sandbox.write_package(package(k), {well_description("A", "W"), {k_name, files[k]}});
    }
    // Half of the package arrived: it fails until the rest arrives.
    void deliver_half(std::size_t k) {
        deliver(k);
        const auto path = sandbox.input(package(k));
        std::filesystem::resize_file(path, std::filesystem::file_size(path) / 2);
    }
    void run() { sandbox.run_job(); }
    std::string well_file() const { return read_file(sandbox.data("A/W/") + k_name); }
};

// The well file's parameter and record sectors, and its text values by name.
std::pair<std::string, std::map<std::string, std::string>> records_and_texts(const std::string& path) {
    FileStorage storage;
    storage.open(path);
    std::map<std::string, std::string> texts;
    for (std::int32_t i = 0; i < storage.text_values.count(); ++i)
        texts[storage.text_values.name(i)] = storage.text_values.value(storage.text_values.name(i));
    return {
        read_file(path).substr(0, static_cast<std::size_t>(*records_end_after(path, storage.record_count()))),
        texts};
}

TEST(MergeOrder, AnyOrderOfDeliveryWithFailuresAndRetriesGivesTheWellOfInOrderDelivery) {
    std::mt19937 random(32);
    for (int scenario = 0; scenario < 24; ++scenario) {
        SCOPED_TRACE("scenario " + std::to_string(scenario));
        const bool names_of_their_own = scenario % 2 == 1;
        const auto packages = random_packages(random, names_of_their_own);

        Delivery in_order(packages);
        for (std::size_t k = 0; k < packages.size(); ++k) {
            in_order.deliver(k);
            in_order.run();
        }
        const auto expected_path = in_order.sandbox.data("A/W/") + k_name;

        Delivery shuffled(packages);
        std::vector<std::size_t> order(packages.size());
        std::iota(order.begin(), order.end(), std::size_t{0});
        std::shuffle(order.begin(), order.end(), random);
        std::vector<std::size_t> half_arrived;
        std::string trace;
        for (const auto k : order) {
            if (std::bernoulli_distribution(0.3)(random)) {
                shuffled.deliver_half(k);
                half_arrived.push_back(k);
                trace += " half " + std::to_string(k);
            } else {
                shuffled.deliver(k);
                trace += " " + std::to_string(k);
            }
            // Without the well-file index the merge reads and rewrites the well whole.
            if (std::bernoulli_distribution(0.2)(random))
                std::filesystem::remove(shuffled.sandbox.work_folder() + ".wells");
            shuffled.run();
            if (!half_arrived.empty() && std::bernoulli_distribution(0.5)(random)) {
                shuffled.deliver(half_arrived.front());
                trace += " rest " + std::to_string(half_arrived.front());
                half_arrived.erase(half_arrived.begin());
                shuffled.run();
            }
        }
        for (const auto k : half_arrived) {
            shuffled.deliver(k);
            trace += " rest " + std::to_string(k);
            shuffled.run();
        }
        SCOPED_TRACE("delivered:" + trace);
        EXPECT_EQ(shuffled.sandbox.failed_packages, 0)
            << testing::PrintToString(shuffled.sandbox.observer.report);
        const auto path = shuffled.sandbox.data("A/W/") + k_name;
        // The times and texts first: they show a difference in a few lines.
        ASSERT_EQ(record_times(path), record_times(expected_path));
        const auto [records, texts] = records_and_texts(path);
        const auto [expected_records, expected_texts] = records_and_texts(expected_path);
        EXPECT_EQ(texts, expected_texts);
        EXPECT_TRUE(records == expected_records) << "the parameter or record sectors differ";
        if (!names_of_their_own) {
            EXPECT_TRUE(shuffled.well_file() == in_order.well_file()) << "the text sectors differ";
        }
    }
}

} // namespace
