// The 16-bit kernel tables. Every slot is empty until the 16-bit kernels
// are built; a blit onto a 16-bit surface then draws nothing and fails.
#include "blend/blend.hpp"

constexpr KernelTable Kernels16{};
constexpr KernelTable Kernels16Mmx{};
