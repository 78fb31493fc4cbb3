// Preloaded into gnome-shell by the GNOME fixture: sd_pid_get_user_unit says
// that the process itself runs in a systemd user unit, as it would in a
// desktop session, so that the shell leaves ibus-daemon to systemd instead of
// starting it from a forked child (which hangs it). Every other pid gets
// libsystemd's own answer: mutter crashes when every client seems to run in
// that unit.
#include <dlfcn.h>
#include <sys/types.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

extern "C" __attribute__((visibility("default"))) int sd_pid_get_user_unit(pid_t pid, char** unit) {
  if (unit == nullptr) return -EINVAL;
  if (pid == 0 || pid == getpid()) {
    *unit = strdup("org.gnome.Shell@wayland.service");
    return *unit != nullptr ? 0 : -ENOMEM;
  }
  using Real = int (*)(pid_t, char**);
  static const Real real = reinterpret_cast<Real>(dlsym(RTLD_NEXT, "sd_pid_get_user_unit"));
  return real != nullptr ? real(pid, unit) : -ENODATA;
}
