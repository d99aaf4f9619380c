/*
 * Keeps the registry of processed packages: each package path is mapped to its recorded size, so
 * the extraction job can tell a new or changed package from one it has already taken. find, set
 * and remove work on the map in memory. load replaces the map from a file, and save writes it back
 * in the same layout: a zero-ended magic text, a 32-bit version, a count, and then each path
 * followed by its size.
 */
#include "pipeline/files_data_storage.h"

#include "library/durable_file.h"
#include "library/fileworks.h"
#include "library/mapped_file.h"

#include <stdexcept>
#include <sys/stat.h>

namespace {

constexpr const char* k_magic = "FILESDATASTORE";
constexpr std::int32_t k_version = 1;

} // namespace

bool FilesDataStorage::find(const std::string& key, FileData& found) const {
    const auto entry = data.find(key);
    if (entry == data.end())
        return false;
    found = entry->second;
    return true;
}

void FilesDataStorage::set(const std::string& key, FileData value) {
    data[key] = value;
}

void FilesDataStorage::remove(const std::string& key) {
    data.erase(key);
}

void FilesDataStorage::load(const std::string& file_name) {
    // Cleared first, so a missing file, a foreign magic or another version leaves the registry
    // empty.
    data.clear();
    lib::mapped_file file;
    if (!file.open(file_name))
        return;
    std::string magic;
    file.read(magic);
    if (magic != k_magic)
        return;
    std::int32_t version = 0;
    file.read(version);
    if (version != k_version)
        return;
    std::int32_t count = 0;
    file.read(count);
    // Each read leaves its target alone when the item is cut short, so a moving read offset is
    // the only sign that the item was there in full.
    for (std::int32_t i = 0; i < count && file.good(); ++i) {
        std::string key;
        auto offset = file.read_offset();
        file.read(key);
        // A key cut short ends the load, but the entries read before it stay.
        if (file.read_offset() == offset || !file.good())
            return;
        FileData value;
        offset = file.read_offset();
        file.read(value.size);
        if (file.read_offset() == offset)
            return;
        data[key] = value;
    }
}

// Only the low 32 bits of the size are compared, the same bits that package_is_new records.
bool registered_as_it_is(const FilesDataStorage& registry, const std::string& package) {
    FileData recorded;
    return registry.find(package, recorded) &&
           recorded.size == static_cast<std::int32_t>(lib::file_size(package));
}

std::optional<std::string> registry_file_refusal(const std::string& file_name) {
    // Gives nothing when the path is missing, because stat fails, or when it is a regular file; a
    // folder there gets the refusal text.
    struct stat status {};
    if (stat(file_name.c_str(), &status) != 0 || S_ISREG(status.st_mode))
        return std::nullopt;
    return "Реестр обработанных пакетов " + file_name + " не является обычным файлом";
}

bool FilesDataStorage::save(const std::string& file_name, std::string* reason) const {
    if (const auto refusal = registry_file_refusal(file_name)) {
        if (reason != nullptr)
            *reason = *refusal;
        return false;
    }
    std::string bytes;
    const auto put_text = [&bytes](const std::string& text) { bytes.append(text.c_str(), text.size() + 1); };
    const auto put_int32 = [&bytes](std::int32_t value) {
        // Lowest byte first: 1 is written as 01 00 00 00.
        for (int shift = 0; shift < 32; shift += 8)
            bytes += static_cast<char>(static_cast<std::uint32_t>(value) >> shift);
    };
    put_text(k_magic);
    put_int32(k_version);
    put_int32(static_cast<std::int32_t>(data.size()));
    for (const auto& [key, value] : data) {
        put_text(key);
        put_int32(value.size);
    }
    try {
        lib::DurableFile file(file_name);
        file.write(bytes.data(), bytes.size());
        file.commit();
        return true;
    } catch (const std::runtime_error& error) {
        if (reason != nullptr)
            *reason = error.what();
        return false;
    }
}
