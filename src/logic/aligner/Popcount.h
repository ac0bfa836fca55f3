// Counting a word's ones with the processor's own instruction where it has
// one. Release builds name no processor, so std::popcount compiles to a call
// into the compiler's library: on x86-64 a function marked
// FENDO_POPCOUNT_CLONES is compiled twice, for any processor and for one with
// POPCNT, and the loader picks one by the processor's features as the
// program starts. Elsewhere it is compiled once. What it counts with must be
// inlined into it (FENDO_INLINE), or it is compiled for any processor; clang
// wants it defined before its first call in the file.
#pragma once

#if defined(__x86_64__) && defined(__ELF__) && defined(__GNUC__)
#define FENDO_POPCOUNT_CLONES __attribute__((target_clones("popcnt", "default")))
// Loops over arrays, compiled for the widest vectors the processor has.
#define FENDO_VECTOR_CLONES __attribute__((target_clones("avx512f", "avx2", "default")))
#define FENDO_INLINE __attribute__((always_inline)) inline
#else
#define FENDO_POPCOUNT_CLONES
#define FENDO_VECTOR_CLONES
#define FENDO_INLINE inline
#endif
