#pragma once

// PX_VECTOR_CLONES before a hot loop's function builds it for the x86-64
// baseline and for processors with SSSE3 and AVX2 as well; the loader picks
// the version the machine runs. The thread sanitizer cannot start before the
// loader's version resolvers run, so its builds take the baseline alone, as
// do other compilers and processors.

#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__) && !defined(__SANITIZE_THREAD__)
#define PX_VECTOR_CLONES __attribute__((target_clones("avx2", "ssse3", "default")))
#else
#define PX_VECTOR_CLONES
#endif
