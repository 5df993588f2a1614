/* The benchmark's cells, made the same way in C and C++: a date, a number, then texts that
   repeat the way a list's texts do. */
#ifndef BENCHDATA_H
#define BENCHDATA_H
#include <stdio.h>

#define BENCH_ROWS 10000
#define BENCH_COLS 21

static inline void bench_cell(int r, int c, char* out, size_t size)
{
    if (r == 0)
        snprintf(out, size, "列%d", c + 1);
    else if (c == 0)
        snprintf(out, size, "2024-03-%02d", r % 28 + 1);
    else if (c == 1)
        snprintf(out, size, "DJ%08d", r);
    else
        snprintf(out, size, "文字%d", (r * 31 + c * 7) % 2000);
}
#endif
