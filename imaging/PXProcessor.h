#pragma once

// Whether the processor runs AVX2 code: the test that chooses the wide
// build of a kernel written for it (the tone engines' row kernels, the face
// detector's cascades) over its plain one, made once.

inline bool PXProcessorHasAvx2()
{
#if defined(__GNUC__) && defined(__x86_64__)
    static const bool yes = [] {
        __builtin_cpu_init();
        return __builtin_cpu_supports("avx2") != 0;
    }();
    return yes;
#else
    return false;
#endif
}
