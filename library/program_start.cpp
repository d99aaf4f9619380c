#include "library/program_start.h"

#include <cerrno>
#include <clocale>
#include <fcntl.h>
#include <unistd.h>

namespace lib {

void open_standard_descriptors() {
    for (int fd = 0; fd <= 2; ++fd) {
        if (fcntl(fd, F_GETFD) != -1 || errno != EBADF)
            continue;
        // open gives the lowest free descriptor: this one, as those below it are open.
        const int opened = ::open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
        if (opened > 2)
            ::close(opened);
    }
}

void use_plain_numbers() {
    std::setlocale(LC_NUMERIC, "C");
}

} // namespace lib
