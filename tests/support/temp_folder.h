#pragma once

// A fresh folder under the system's temporary folder, removed with everything in it (symbolic
// links are removed, not followed) when the test ends. Its path ends with '/', as the program's
// folder prefixes do. Header-only, so that tests which do not link the support library can use it.

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <stdexcept>
#include <string>

inline std::string read_file(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

// Writes the bytes to the file, making its folders.
inline void write_file(const std::string& path, const std::string& bytes) {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
}

// Writes head at the start of the file and tail at offset, with a hole of 0 bytes between them that
// takes no disk space: a file of gigabytes for the cost of its two ends.
inline void write_sparse_file(const std::string& path, const std::string& head, std::uintmax_t offset,
                              const std::string& tail) {
    write_file(path, head);
    std::filesystem::resize_file(path, offset);
    std::ofstream(path, std::ios::binary | std::ios::app) << tail;
}

// Every entry below the folder by its relative name, symbolic links not followed: a file's bytes, "/"
// for a folder, "-> target" for a link. Two trees that compare equal hold the same things.
inline std::map<std::string, std::string> folder_tree(const std::string& folder) {
    namespace fs = std::filesystem;
    std::map<std::string, std::string> tree;
    auto base = fs::path(folder);
    if (!base.has_filename())
        base = base.parent_path();
    for (auto it = fs::recursive_directory_iterator(base); it != fs::recursive_directory_iterator(); ++it) {
        const auto name = it->path().lexically_relative(base).string();
        if (it->is_symlink())
            tree[name] = "-> " + fs::read_symlink(it->path()).string();
        else if (it->is_directory())
            tree[name] = "/";
        else
            tree[name] = read_file(it->path().string());
    }
    return tree;
}

class TempFolder {
public:
    TempFolder() {
        std::string pattern = (std::filesystem::temp_directory_path() / "talvex-XXXXXX").string();
        if (mkdtemp(pattern.data()) == nullptr)
            throw std::runtime_error("cannot make the temporary folder " + pattern);
        folder = pattern + "/";
    }
    ~TempFolder() {
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    const std::string& path() const { return folder; }
    std::string operator/(const std::string& name) const { return folder + name; }

    // Writes a file below the folder, making its folders; returns its full name.
    std::string write(const std::string& name, const std::string& contents = "x") const {
        write_file(folder + name, contents);
        return folder + name;
    }

    std::string make_folder(const std::string& name) const {
        std::filesystem::create_directories(folder + name);
        return folder + name + "/";
    }

private:
    std::string folder;
};
