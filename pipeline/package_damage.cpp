/*
 * Sorts the errors of unpacking into damage of the package's own bytes and failures that a later
 * attempt may outlive.
 */
#include "pipeline/package_damage.h"

#include "codecs/rzip/exception.h"
#include "realtime/file_storage.h"

bool is_package_damage(const std::exception& error) {
    // A failed write is never damage; it is tested first.
    if (dynamic_cast<const rzip::WriteFailed*>(&error))
        return false;
    return dynamic_cast<const PackageDamaged*>(&error) || dynamic_cast<const rzip::Exception*>(&error) ||
           dynamic_cast<const FileStorageException*>(&error);
}
