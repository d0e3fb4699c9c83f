// 128-bit integers for exact intermediate products. GCC and Clang provide them as an extension.
#pragma once

namespace lattice {
__extension__ typedef __int128 Int128;
__extension__ typedef unsigned __int128 UInt128;
}  // namespace lattice
