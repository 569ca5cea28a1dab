// Baud rates without a B-constant. The kernel's termios2 structure and its ioctls live in
// <asm/termbits.h>, which clashes with glibc's <termios.h>; this file includes only the
// kernel header and offers two plain functions to serial_port.cpp.
#include <asm/ioctls.h>
#include <asm/termbits.h>
#include <cerrno>
#include <cstdint>

extern "C" int ioctl(int fd, unsigned long request, ...);

namespace plat::detail {

// Sets input and output rate to `rate` (BOTHER); returns 0 or an errno value.
int SetArbitraryBaudRate(int fd, uint32_t rate) {
  struct termios2 tio {};
  if (ioctl(fd, TCGETS2, &tio) != 0) return errno;
  tio.c_cflag &= ~(CBAUD | (CBAUD << IBSHIFT));
  tio.c_cflag |= BOTHER | (BOTHER << IBSHIFT);
  tio.c_ispeed = rate;
  tio.c_ospeed = rate;
  if (ioctl(fd, TCSETS2, &tio) != 0) return errno;
  return 0;
}

// The output rate in bits per second as the kernel holds it; returns 0 or an errno value.
int GetActualBaudRate(int fd, uint32_t& rate) {
  struct termios2 tio {};
  if (ioctl(fd, TCGETS2, &tio) != 0) return errno;
  rate = tio.c_ospeed;
  return 0;
}

}  // namespace plat::detail
