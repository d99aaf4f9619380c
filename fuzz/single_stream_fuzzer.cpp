// Loads any bytes as the compressed single-stream form. Damage must end in an exception of the
// runtime_error family (the stream's end-of-file errors, FileStorageException), never in a crash,
// a read or write outside a buffer or an allocation the input does not back. Inputs are capped at
// 1 MiB. As a package's budget does, the records may take at most 256 times the input's size, so
// that a file claiming records and parameters with no bytes behind their values is refused.

#include "library/io/memory_streams.h"
#include "realtime/compressed/single_stream.h"

#include <cstddef>
#include <cstdint>
#include <stdexcept>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > 1024 * 1024) {
        return -1;
    }
    lib::io::BinaryMemoryInputStream in;
    in.assign(reinterpret_cast<const char*>(data), static_cast<std::int32_t>(size));
    FileStorage storage;
    try {
        load_after_decompressing(storage, in, [size](std::uint64_t record_bytes) {
            if (record_bytes > 256 * static_cast<std::uint64_t>(size))
                throw std::runtime_error("the records would take more than the input may unpack to");
        });
    } catch (const std::runtime_error&) {
    }
    return 0;
}
