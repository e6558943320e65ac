/*
 * Turns a failed array allocation into nullptr, whether starve_buffers forced it or the throwing
 * form threw.
 */
#include "tests/starved_allocation.h"

#include <cstddef>
#include <new>

bool starve_buffers = false;

void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
  if (starve_buffers && size >= 1024) return nullptr;
  try {
    return ::operator new[](size);
  } catch (...) {
    return nullptr;
  }
}
