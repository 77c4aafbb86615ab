#pragma once
// Time limits of the tests scale with the build: under the address sanitizer
// (scripts/test-sanitize) the same work takes several times as long.

#if defined(__SANITIZE_ADDRESS__)
inline constexpr int kTimeScale = 10;
#else
inline constexpr int kTimeScale = 1;
#endif
