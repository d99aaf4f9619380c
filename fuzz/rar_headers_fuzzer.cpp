// Walks any bytes as the headers of a RAR 4 archive, as 7za does before it extracts one. Every step
// of the walk must move forward, so the walk ends, never reads outside its buffers and finds at
// most one file header per 32 bytes of input. Inputs are capped at 64 KiB.

#include "tests/support/temp_folder.h"
#include "tools/7za/rar_headers.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

constexpr std::size_t k_max_input = 64 * 1024;
constexpr std::size_t k_smallest_file_header = 32;

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > k_max_input)
        return -1;
    static const TempFolder folder;
    const std::string path = folder / "package.rar";
    write_file(path, std::string(reinterpret_cast<const char*>(data), size));
    const auto headers = read_rar_file_headers(path);
    if (headers.size() * k_smallest_file_header > size)
        std::abort();
    return 0;
}
