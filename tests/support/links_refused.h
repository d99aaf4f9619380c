#pragma once

// A file system that refuses hard links (FAT, some network shares), for one call: the call runs on a
// thread of its own on which link and linkat fail with EPERM, whoever runs the test. Header-only.

#include <cerrno>
#include <cstddef>
#include <exception>
#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <stdexcept>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <thread>

#if defined(__x86_64__)
#define TALVEX_TEST_AUDIT_ARCH AUDIT_ARCH_X86_64
#elif defined(__aarch64__)
#define TALVEX_TEST_AUDIT_ARCH AUDIT_ARCH_AARCH64
#endif

// Runs call() where links are refused and returns what it returns; rethrows what it throws.
template <class Call> auto with_links_refused(Call call) {
    decltype(call()) result{};
    std::exception_ptr thrown;
    std::thread([&] {
        sock_filter filter[] = {
            BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, arch)),
            BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, TALVEX_TEST_AUDIT_ARCH, 1, 0),
            BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
            BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
#ifdef SYS_link
            BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SYS_link, 2, 0),
#else
            BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SYS_linkat, 2, 0),
#endif
            BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SYS_linkat, 1, 0),
            BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
            BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | EPERM),
        };
        const sock_fprog program{static_cast<unsigned short>(std::size(filter)), filter};
        // Both bind this thread alone, and end with it.
        if (prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0 ||
            prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program) != 0) {
            thrown = std::make_exception_ptr(std::runtime_error("links could not be refused on this system"));
            return;
        }
        try {
            result = call();
        } catch (...) {
            thrown = std::current_exception();
        }
    }).join();
    if (thrown)
        std::rethrow_exception(thrown);
    return result;
}
