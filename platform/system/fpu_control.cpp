#include "platform/system/fpu_control.h"

#if defined(__x86_64__) || defined(__i386__)
#include <xmmintrin.h>
#endif

namespace kalvex {

#if defined(__x86_64__) || defined(__i386__)

namespace {

constexpr uint32_t kExceptionMaskBits = 0x3F;
constexpr int kMxcsrMaskShift = 7;
constexpr int kCwRoundingShift = 10;
constexpr int kMxcsrRoundingShift = 13;

}  // namespace

uint16_t Get8087CW() {
  uint16_t controlWord = 0;
  asm volatile("fnstcw %0" : "=m"(controlWord));
  return controlWord;
}

void Set8087CW(uint16_t controlWord) {
  asm volatile("fnclex");  // a pending exception would trap on the next x87 instruction
  asm volatile("fldcw %0" : : "m"(controlWord));
  uint32_t mxcsr = _mm_getcsr();
  mxcsr &= ~((kExceptionMaskBits << kMxcsrMaskShift) | (3u << kMxcsrRoundingShift));
  mxcsr &= ~kExceptionMaskBits;  // clear sticky flags for the same reason
  mxcsr |= (controlWord & kExceptionMaskBits) << kMxcsrMaskShift;
  mxcsr |= ((controlWord >> kCwRoundingShift) & 3u) << kMxcsrRoundingShift;
  _mm_setcsr(mxcsr);
}

#else

// Without an x87 unit the word is kept per thread; exceptions stay masked, the default.
namespace {
thread_local uint16_t currentWord = kMaskedExtendedControlWord;
}

uint16_t Get8087CW() { return currentWord; }
void Set8087CW(uint16_t controlWord) { currentWord = controlWord; }

#endif

}  // namespace kalvex
