#include "core/secret_page.h"

#include <sys/mman.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstring>

namespace drune::platform {

SecretPage::SecretPage() {
  void* p = ::mmap(nullptr, kSize, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (p == MAP_FAILED) return;
  bytes_ = static_cast<unsigned char*>(p);
  // Neither a core dump nor a child forked from here gets a copy.
  ::madvise(p, kSize, MADV_DONTDUMP);
  ::madvise(p, kSize, MADV_DONTFORK);
  // The system call itself: the sanitizers' runtime makes mlock() a no-op.
  locked_ = ::syscall(SYS_mlock, p, kSize) == 0;
}

SecretPage::~SecretPage() {
  if (bytes_ == nullptr) return;
  Wipe();
  if (locked_) ::syscall(SYS_munlock, bytes_, kSize);
  ::munmap(bytes_, kSize);
}

void SecretPage::Wipe() {
  if (bytes_ != nullptr) ::explicit_bzero(bytes_, kSize);
  length_ = 0;
}

}  // namespace drune::platform
